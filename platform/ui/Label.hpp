#pragma once
// A view that shows one line of text in a font and colour, aligned within its bounds and centred
// vertically, drawn with Cairo through the text layer. Main thread only.
#include "platform/graphics/BitmapContext.hpp"
#include "platform/ui/View.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace pemlark::text {
class PlatformFont;
}

namespace pemlark::ui {

enum class TextAlignment : uint8_t { left, center, right };

class Label : public View {
public:
    explicit Label(graphics::Rect frame = {});
    ~Label() override;

    [[nodiscard]] const std::string& text() const { return mText; }
    void setText(std::string text);
    // None draws nothing.
    [[nodiscard]] const std::shared_ptr<const text::PlatformFont>& font() const { return mFont; }
    void setFont(std::shared_ptr<const text::PlatformFont> font);
    [[nodiscard]] const graphics::Color& textColor() const { return mTextColor; }
    void setTextColor(graphics::Color color);
    [[nodiscard]] TextAlignment textAlignment() const { return mTextAlignment; }
    void setTextAlignment(TextAlignment alignment);

    void draw(graphics::BitmapContext& context) override;

private:
    std::string mText;
    std::shared_ptr<const text::PlatformFont> mFont;
    graphics::Color mTextColor{0, 0, 0, 1};
    TextAlignment mTextAlignment = TextAlignment::left;
};

}  // namespace pemlark::ui
