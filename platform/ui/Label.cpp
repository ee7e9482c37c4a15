/*
 * Paints one line of text in a view. The setters store a value and request redisplay, and draw
 * typesets the line afresh from the text, font, colour and alignment held at that moment, so no
 * measured line has to be kept in step with them.
 */
#include "platform/ui/Label.hpp"

#include "platform/text/PlatformFont.hpp"
#include "platform/text/Typesetter.hpp"

namespace pemlark::ui {

Label::Label(graphics::Rect frame) : View(frame) { setContentMode(ContentMode::redraw); }

void Label::setText(std::string text) {
    if (text == mText) return;
    mText = std::move(text);
    setNeedsDisplay();
}

void Label::setFont(std::shared_ptr<const text::PlatformFont> font) {
    // The font is not compared with the old one, so setting the same font again still requests a
    // redraw.
    mFont = std::move(font);
    setNeedsDisplay();
}

void Label::setTextColor(graphics::Color color) {
    if (color == mTextColor) return;
    mTextColor = color;
    setNeedsDisplay();
}

void Label::setTextAlignment(TextAlignment alignment) {
    if (alignment == mTextAlignment) return;
    mTextAlignment = alignment;
    setNeedsDisplay();
}

Label::~Label() = default;

void Label::draw(graphics::BitmapContext& context) {
    if (!mFont || mText.empty()) return;
    const text::Typesetter typesetter(mText, mFont, 0);
    const auto line = typesetter.createLine({0, typesetter.length()}, mTextColor);
    const graphics::Rect b = bounds();
    const double width = line->bounds().size.width;
    // Text wider than the bounds is not shortened: centred, a 120 wide line in 100 wide bounds
    // starts at -10 and spills 10 over each side.
    const double x = mTextAlignment == TextAlignment::left     ? b.minX()
                     : mTextAlignment == TextAlignment::center ? b.minX() + (b.size.width - width) / 2
                                                               : b.maxX() - width;
    // The line box (ascender over descender) centred on the bounds.
    const double baseline = b.minY() + b.size.height / 2 + (mFont->ascender() + mFont->descender()) / 2;
    context.saveGState();
    context.concatCTM({1, 0, 0, -1, 0, 0});  // lines draw upright in a y-up space
    // The flip negates y, so the baseline is passed negated to land where it was computed: height
    // 40, ascender 12 and descender -4 give 20 + 4 = 24 below the top.
    text::drawLine(line->glyphs(), context, {x, -baseline});
    context.restoreGState();
}

}  // namespace pemlark::ui
