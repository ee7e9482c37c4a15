#pragma once
// Colours as views hold them: a fixed colour, or a dynamic one resolved against the traits of
// the view that draws it (light and dark pairs, the named colours of the bundle's table
// "Colors.json", providers of their own), or a pattern of an image. A view resolves its colours
// when it draws, and again when its traits change; layers hold resolved, fixed colours only.
// Values; main thread only (providers run where they are resolved).
#include "platform/graphics/BitmapContext.hpp"
#include "platform/ui/core/Traits.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark::ui {

class Image;

class Color {
public:
    // Opaque black.
    Color() = default;
    Color(graphics::Color fixed) : mValue(fixed) {}  // NOLINT: a fixed colour is a colour
    Color(double red, double green, double blue, double alpha = 1) : mValue{red, green, blue, alpha} {}
    static Color white(double level, double alpha = 1) { return {level, level, level, alpha}; }
    static Color clear() { return {0, 0, 0, 0}; }

    // Resolved at each draw by the provider.
    static Color dynamic(std::function<Color(const TraitCollection&)> provider);
    // The dark member under the dark style, the light one otherwise (unspecified included).
    static Color pair(Color light, Color dark);
    // A colour of the bundle's table, light and dark; none for a name it lacks.
    static std::optional<Color> named(std::string_view name);
    // The image repeated from the drawing's origin; it resolves to white of the alpha.
    static Color pattern(std::shared_ptr<const Image> image, double alpha = 1);

    [[nodiscard]] graphics::Color resolved(const TraitCollection& traits) const;
    // The same colour (dynamic stays dynamic) with the alpha replaced.
    [[nodiscard]] Color withAlphaComponent(double alpha) const;
    [[nodiscard]] bool isDynamic() const { return mProvider != nullptr; }
    [[nodiscard]] const std::shared_ptr<const Image>& patternImage() const { return mPattern; }

    // Fixed colours compare by value, dynamic ones by their provider.
    bool operator==(const Color& other) const;

private:
    struct Provider;
    graphics::Color mValue;
    std::shared_ptr<const Provider> mProvider;
    std::optional<double> mAlpha;  // replaces the provider's alpha
    std::shared_ptr<const Image> mPattern;
};

// The named colours of the table ("Foreground", "Background 0" ...), for tests and tools.
[[nodiscard]] std::vector<std::string> namedColorNames();
// Reads the table again (after the bundle's folder changed); main thread.
void reloadNamedColors();

}  // namespace pemlark::ui
