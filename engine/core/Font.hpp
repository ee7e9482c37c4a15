#pragma once
// Fonts as resources (type 10): a font named by its font name, kept at 16 points, made at once
// by the font loader from the installed fonts. Every weight of the system font, upright or
// italic, is reachable through a reserved name: "System Font", one character (a space), and a
// style label ("System Font Bold Italic"). A name no installed font has falls back to the system
// font.
#include "engine/core/BasicResource.hpp"
#include "engine/core/ResourceLoader.hpp"
#include "engine/core/FontHandle.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

namespace text {
class PlatformFont;
}

// Stored through the raw value, (case index + 1) × 100.
enum class FontWeight : uint16_t {
    thin = 100,
    extraLight = 200,
    light = 300,
    normal = 400,
    medium = 500,
    semiBold = 600,
    bold = 700,
    extraBold = 800,
    heavy = 900,
};

inline constexpr std::array<FontWeight, 9> ALL_FONT_WEIGHTS{
    FontWeight::thin,     FontWeight::extraLight, FontWeight::light, FontWeight::normal,   FontWeight::medium,
    FontWeight::semiBold, FontWeight::bold,       FontWeight::extraBold, FontWeight::heavy};

[[nodiscard]] std::optional<FontWeight> fontWeightFromRaw(uint16_t raw);
// The weight of a platform font: its weight trait within 0.005 of a weight's platform constant.
[[nodiscard]] std::optional<FontWeight> fontWeightOf(const text::PlatformFont& font);
// The platform's weight trait constant of the weight.
[[nodiscard]] double platformWeight(FontWeight weight);
// "Thin", "ExtraLight", … "Regular" … "Heavy".
[[nodiscard]] std::string_view labelWord(FontWeight weight);

// Stored through the raw value.
enum class FontStyle : uint8_t { normal = 0, italic = 1 };

inline constexpr std::array<FontStyle, 2> ALL_FONT_STYLES{FontStyle::normal, FontStyle::italic};

[[nodiscard]] std::optional<FontStyle> fontStyleFromRaw(uint8_t raw);

class Font final : public BasicResource {
public:
    static constexpr ResourceType TYPE = ResourceType::font;
    // The typeface name shown for the system font.
    static constexpr std::string_view systemFontTypeface = "System Font";

    // The 18 weights and styles of the system font, in this order; raw values are the labels.
    enum class DummySystemFontStyleLabel : uint8_t {
        normal, italic,
        thin, thinItalic,
        extraLight, extraLightItalic,
        light, lightItalic,
        medium, mediumItalic,
        semiBold, semiBoldItalic,
        bold, boldItalic,
        extraBold, extraBoldItalic,
        heavy, heavyItalic,
    };
    static constexpr size_t DUMMY_SYSTEM_FONT_STYLE_LABEL_COUNT = 18;
    [[nodiscard]] static const std::array<DummySystemFontStyleLabel, 18>& allDummySystemFontStyleLabels();
    // "Regular", "Italic", "Thin", "Thin Italic", …
    [[nodiscard]] static std::string_view rawValue(DummySystemFontStyleLabel label);
    // Exact match with one of the 18 raw values.
    [[nodiscard]] static std::optional<DummySystemFontStyleLabel> dummySystemFontStyleLabelFromRaw(std::string_view raw);
    [[nodiscard]] static DummySystemFontStyleLabel dummySystemFontStyleLabel(FontWeight weight, FontStyle style);
    [[nodiscard]] static FontWeight weightOf(DummySystemFontStyleLabel label);
    [[nodiscard]] static FontStyle styleOf(DummySystemFontStyleLabel label);

    // Never fails: an unknown name falls back to the system font (isFallback).
    Font(GUID id, std::string fontName);

    [[nodiscard]] const std::string& fontName() const { return mFontName; }
    [[nodiscard]] bool isFallback() const { return mIsFallback; }
    [[nodiscard]] bool isSystemFont() const { return mIsSystemFont; }
    // The font at 16 points; null only when no font at all is installed.
    [[nodiscard]] const std::shared_ptr<const text::PlatformFont>& uiFont() const { return mUIFont; }

    // "System Font" for a system font, else the platform font's family name.
    [[nodiscard]] std::string getTypeface() const;
    // A system font's label, else the face name ("Bold Italic"); empty when neither is known.
    [[nodiscard]] std::string getWeightAndStyleLabel() const;

    // The platform font of a reserved system font name at 16 points; none for any other name.
    [[nodiscard]] static std::shared_ptr<const text::PlatformFont> getSystemFont(std::string_view fontName);
    // "System Font " and the label of the weight and style.
    [[nodiscard]] static std::string toDummySystemFontName(FontWeight weight, FontStyle style);
    // The label a reserved name carries: longer than "System Font", beginning with it, one
    // character of any kind, then exactly one of the 18 labels.
    [[nodiscard]] static std::optional<DummySystemFontStyleLabel> getDummySystemFontStyleLabel(std::string_view fontName);
    // The font name the text layer stores for a typeface, weight and style.
    [[nodiscard]] static std::string getFontName(std::string_view typeface, FontWeight weight, FontStyle style);

    // Resource
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    [[nodiscard]] int64_t sizeInBytes() const override { return 0; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    GUID mId;
    std::string mFontName;
    bool mIsFallback = false;
    bool mIsSystemFont = false;
    std::shared_ptr<const text::PlatformFont> mUIFont;
};

// Makes fonts at once; the defaults of every other loader call.
class FontLoader final : public TypedResourceLoader<FontHandle> {
public:
    FontLoader() : TypedResourceLoader("FontLoader::createPartial: the handle is not a FontHandle") {}
    // The font, complete, and a task that only reports the load finished.
    std::optional<PartialResource> createPartial(const std::shared_ptr<const FontHandle>& handle,
                                                 std::optional<int64_t> reusedMemory) override;
};

}  // namespace pemlark
