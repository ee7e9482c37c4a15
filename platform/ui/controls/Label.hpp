#pragma once
// A view that shows text in a font and colour: one line or several (wrapped at word breaks, or
// anywhere), the last one truncated at its head, middle or tail (or clipped) when the text does
// not fit, aligned within the bounds and centred vertically; a single line can shrink its font
// down to a minimum scale to fit the width. Its intrinsic size is the text's (wrapped at the
// preferred width). Drawn with Cairo through the text layer. Main thread only.
#include "platform/graphics/BitmapContext.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::text {
class PlatformFont;
}

namespace pemlark::ui {

// Natural is left, right under a right-to-left layout; justified lines are set as natural.
enum class TextAlignment : uint8_t { left, center, right, natural, justified };
enum class LineBreakMode : uint8_t {
    byWordWrapping, byCharWrapping, byClipping, byTruncatingHead, byTruncatingTail, byTruncatingMiddle,
};

// Text with attributes for the whole of it; unset ones come from the view.
struct AttributedString {
    std::string string;
    std::shared_ptr<const text::PlatformFont> font;
    std::optional<Color> foregroundColor;
    double kern = 0;  // points after every glyph
    bool operator==(const AttributedString&) const = default;
};

// A single line of text as the font sets it within width: all of it when it fits, else cut with
// an ellipsis at its head, middle or tail as mode says (the tail for the other modes), the
// ellipsis alone when nothing else fits.
[[nodiscard]] std::string truncatedLine(const std::u16string& text, double width, LineBreakMode mode,
                                        const std::shared_ptr<const text::PlatformFont>& font, double kern = 0);

class Label : public View {
public:
    // The font labels have unless set: the system font at 17 points.
    static std::shared_ptr<const text::PlatformFont> defaultFont();

    explicit Label(graphics::Rect frame = {});
    ~Label() override;

    [[nodiscard]] const std::string& text() const { return mText; }
    // Clears the attributed text.
    void setText(std::string text);
    [[nodiscard]] const std::optional<AttributedString>& attributedText() const { return mAttributed; }
    void setAttributedText(std::optional<AttributedString> text);
    [[nodiscard]] const std::shared_ptr<const text::PlatformFont>& font() const { return mFont; }
    // None: the default font.
    void setFont(std::shared_ptr<const text::PlatformFont> font);
    [[nodiscard]] const Color& textColor() const { return mTextColor; }
    void setTextColor(Color color);
    [[nodiscard]] TextAlignment textAlignment() const { return mTextAlignment; }
    void setTextAlignment(TextAlignment alignment);
    // 0: as many as the text needs (and the bounds hold).
    [[nodiscard]] int64_t numberOfLines() const { return mNumberOfLines; }
    void setNumberOfLines(int64_t lines);
    [[nodiscard]] LineBreakMode lineBreakMode() const { return mLineBreakMode; }
    void setLineBreakMode(LineBreakMode mode);
    [[nodiscard]] bool adjustsFontSizeToFitWidth() const { return mAdjustsFontSize; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    // The smallest share of the font's size a shrinking label goes down to (0: it does not).
    [[nodiscard]] double minimumScaleFactor() const { return mMinimumScaleFactor; }
    void setMinimumScaleFactor(double factor);
    // The width a multi-line label wraps at for its intrinsic size (0: its bounds' width).
    [[nodiscard]] double preferredMaxLayoutWidth() const { return mPreferredMaxLayoutWidth; }
    void setPreferredMaxLayoutWidth(double width);
    [[nodiscard]] bool isEnabled() const { return mEnabled; }
    // A disabled label draws its text at a third of its alpha.
    void setEnabled(bool enabled);

    // One line as laid out in the bounds: its text (with any ellipsis), its width, the x where
    // it starts and its baseline.
    struct LaidOutLine {
        std::string text;
        double width = 0;
        double x = 0;
        double baseline = 0;
    };
    struct TextLayout {
        std::vector<LaidOutLine> lines;
        double fontSize = 0;      // after any shrinking
        double lineHeight = 0;
        bool truncated = false;
    };
    // The text laid out in a rectangle (the bounds by default).
    [[nodiscard]] TextLayout layoutText(std::optional<graphics::Rect> in = std::nullopt) const;

    [[nodiscard]] graphics::Size intrinsicContentSize() const override;
    [[nodiscard]] graphics::Size sizeThatFits(graphics::Size size) const override;
    void draw(graphics::BitmapContext& context) override;

private:
    [[nodiscard]] const std::string& displayedString() const { return mAttributed ? mAttributed->string : mText; }
    [[nodiscard]] std::shared_ptr<const text::PlatformFont> effectiveFont() const;
    [[nodiscard]] double kern() const { return mAttributed ? mAttributed->kern : 0; }
    void changed();

    // The last sizes measured, by what they were measured from: layout asks a label its size at
    // every solve, and typesetting it anew each time costs more than the solve.
    struct Measured {
        std::string text;
        std::shared_ptr<const text::PlatformFont> font;
        double kern = 0, width = 0, scale = 0;
        int64_t lines = 0;
        LineBreakMode mode = LineBreakMode::byTruncatingTail;
        graphics::Size size;
    };
    mutable Measured mMeasured[2];
    mutable uint8_t mNextMeasured = 0;

    std::string mText;
    std::optional<AttributedString> mAttributed;
    std::shared_ptr<const text::PlatformFont> mFont;
    Color mTextColor{0, 0, 0, 1};
    TextAlignment mTextAlignment = TextAlignment::natural;
    int64_t mNumberOfLines = 1;
    LineBreakMode mLineBreakMode = LineBreakMode::byTruncatingTail;
    bool mAdjustsFontSize = false;
    double mMinimumScaleFactor = 0;
    double mPreferredMaxLayoutWidth = 0;
    bool mEnabled = true;
};

}  // namespace pemlark::ui
