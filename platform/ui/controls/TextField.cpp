/*
 * Lays out and draws one line of editable text and runs the field's editing session. Drawing takes
 * its line from editableLines, which picks the font size and scroll position, and then shortens it
 * with an ellipsis if the field is not being edited. Becoming and resigning first responder open
 * and close the session: the delegate is asked first, then the responder state changes, then the
 * delegate and the actions are told. Those callbacks can run arbitrary code, so the methods hold a
 * reference to the field while they run.
 */
#include "platform/ui/controls/TextField.hpp"

#include "platform/graphics/BitmapContext.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/text/Typesetter.hpp"
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/SystemColors.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::ui {

namespace {

constexpr double BORDER_RADIUS = 5;

// A line wider than the rectangle becomes the head of its text and an ellipsis that fit (the
// ellipsis alone when nothing does), placed by the alignment.
void truncateFieldLine(EditableText::Line& l, const std::u16string& text, const graphics::Rect& r, TextAlignment alignment,
                       graphics::Color color) {
    // A line that already fits keeps its typeset text and position.
    if (!l.typeset || !l.font || l.typeset->bounds().width() <= r.width()) return;
    // Uses the line's own font, so text already shrunk to fit is measured and cut at the smaller
    // size.
    const text::Typesetter t(truncatedLine(text, r.width(), LineBreakMode::byTruncatingTail, l.font), l.font, 0);
    l.typeset = t.createLine({0, t.length()}, color);
    const double w = l.typeset->bounds().width();
    l.x = alignment == TextAlignment::right    ? r.maxX() - w
          : alignment == TextAlignment::center ? r.minX() + (r.width() - w) / 2
                                               : r.minX();
    // An ellipsis wider than the rectangle would give centred or right-aligned text a start left
    // of it; this pins the start to the left edge.
    l.x = std::max(l.x, r.minX());
}

}  // namespace

TextField::TextField(graphics::Rect frame)
    : Control(frame), mFont(text::PlatformFont::systemFont(DEFAULT_FONT_SIZE)), mTextColor(labelColor()) {}

TextField::~TextField() = default;

void TextField::setPlaceholder(std::optional<std::string> placeholder) {
    mPlaceholder = std::move(placeholder);
    setNeedsDisplay();
}

void TextField::setFont(std::shared_ptr<const text::PlatformFont> font) {
    // A null font is ignored, so the measuring code can use mFont without checking it.
    if (!font) return;
    mFont = std::move(font);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void TextField::setAdjustsFontSizeToFitWidth(bool adjusts) {
    if (mAdjustsFontSize == adjusts) return;
    mAdjustsFontSize = adjusts;
    setNeedsDisplay();
}

void TextField::setMinimumFontSize(double size) {
    if (mMinimumFontSize == size) return;
    mMinimumFontSize = size;
    setNeedsDisplay();
}

void TextField::setLeadingTextInset(double inset) {
    // Clamped before the comparison, so a negative inset on a field already at 0 counts as no
    // change.
    inset = std::max(0.0, inset);
    if (mLeadingTextInset == inset) return;
    mLeadingTextInset = inset;
    setNeedsDisplay();
}

void TextField::setTextColor(Color color) {
    mTextColor = color;
    setNeedsDisplay();
}

void TextField::setTextAlignment(TextAlignment alignment) {
    mAlignment = alignment;
    setNeedsDisplay();
}

void TextField::setBorderStyle(TextBorderStyle style) {
    mBorderStyle = style;
    applyBorder();
    setNeedsDisplay();
}

void TextField::applyBorder() {
    // The border is the layer's: a line in the separator colour on the background, rounded for
    // the rounded style.
    const bool bordered = mBorderStyle != TextBorderStyle::none;
    // The style owns the background: choosing none clears the one that was set, and any bordered
    // style replaces it.
    setBackgroundColor(bordered ? std::optional<Color>(systemBackgroundColor()) : std::nullopt);
    layer().setCornerRadius(mBorderStyle == TextBorderStyle::roundedRect ? BORDER_RADIUS : 0);
    layer().setBorderWidth(bordered ? 1 : 0);
    // The layer gets a colour resolved for the current traits, so it has to be set again when they
    // change.
    layer().setBorderColor(resolvedColor(separatorColor()));
}

graphics::Rect TextField::textRect() const {
    const graphics::Rect b = bounds();
    const double inset = mBorderStyle == TextBorderStyle::none ? 0 : TEXT_INSET;
    // The leading inset can take at most the space left between the border insets. A bordered
    // field 200 wide with a leading inset of 60 has text from 67 and 126 wide; at a width of 50
    // the inset is cut to 36 and the text width is 0.
    const double leading = std::min(mLeadingTextInset, std::max(0.0, b.width() - 2 * inset));
    return {{b.minX() + inset + leading, b.minY()}, {std::max(0.0, b.width() - 2 * inset - leading), b.height()}};
}

graphics::Size TextField::intrinsicContentSize() const {
    // The descender is subtracted because it lies below the baseline as a negative number: an
    // ascender of 16, a descender of -4 and no leading give 20, or 28 with a border. editableLines
    // centres the line, so the extra 8 splits evenly above and below.
    const double lineHeight = std::ceil(mFont->ascender() - mFont->descender() + std::max(0.0, mFont->leading()));
    return {-1, lineHeight + (mBorderStyle == TextBorderStyle::none ? 0 : 2 * 4)};
}

graphics::Size TextField::sizeThatFits(graphics::Size size) const {
    const graphics::Size i = intrinsicContentSize();
    return {size.width, i.height};
}

std::vector<EditableText::Line> TextField::editableLines() {
    const graphics::Rect r = textRect();
    const double lineHeight = std::ceil(mFont->ascender() - mFont->descender() + std::max(0.0, mFont->leading()));
    const double top = r.minY() + (r.height() - lineHeight) / 2;
    TextAlignment alignment = mAlignment;
    if (alignment == TextAlignment::natural || alignment == TextAlignment::justified) alignment = TextAlignment::left;
    std::vector<Line> lines = layOutLines(mFont, 0, r.minX(), r.width(), top, alignment, resolvedColor(mTextColor));
    // Shrinking applies only outside editing; during editing the text keeps its full size and
    // scrolls instead.
    if (mAdjustsFontSize && !isEditing() && !lines.empty() && lines.front().typeset) {
        const double width = lines.front().typeset->bounds().width();
        if (width > r.width() && width > 0) {
            // Scales by the overflow and rounds down to half a point: 17-point text 130 wide in a
            // rectangle of 100 gives 13.08, so 13. A minimum of 15 would win here, and text still
            // too wide is left for draw to shorten.
            const double size = std::max(mMinimumFontSize, std::floor(mFont->pointSize() * r.width() / width * 2) / 2);
            if (size < mFont->pointSize()) {
                const auto smaller = mFont->withSize(size);
                // The smaller font has a smaller line height, so the top is worked out again to
                // keep the line centred.
                const double smallerTop = r.minY() +
                    (r.height() - std::ceil(smaller->ascender() - smaller->descender() + std::max(0.0, smaller->leading()))) / 2;
                lines = layOutLines(smaller, 0, r.minX(), r.width(), smallerTop, alignment, resolvedColor(mTextColor));
            }
        }
    }
    keepCaretVisible(lines);
    return lines;
}

void TextField::keepCaretVisible(std::vector<Line>& lines) {
    if (lines.empty() || !lines.front().typeset) return;
    Line& l = lines.front();
    const graphics::Rect r = textRect();
    const double width = l.typeset->bounds().width();
    if (width <= r.width()) {
        // Text that fits drops any old scroll, so the next overflow starts from the left edge.
        mScrollX = 0;
        return;
    }
    // Wide text starts at the left and, while edited, scrolls to keep the caret in the rectangle.
    l.x = r.minX();
    if (!isEditing()) {
        mScrollX = 0;
        return;
    }
    // Follows the end of the selection, which is the caret itself when nothing is selected.
    const double caret = l.typeset->offsetForStringIndex(selectedRange().location + selectedRange().length).first;
    // The scroll carries over between calls and moves only when the caret would leave the
    // rectangle. If CARET_WIDTH were 2, a caret at 150 in a width of 100 would scroll to 52;
    // moving it back to 30 would then scroll to 30.
    if (caret - mScrollX > r.width() - CARET_WIDTH) mScrollX = caret - r.width() + CARET_WIDTH;
    if (caret - mScrollX < 0) mScrollX = caret;
    // Deleting text can leave the old scroll past the end, so it is limited to the overflow plus
    // room for a caret after the last character.
    mScrollX = std::clamp(mScrollX, 0.0, std::max(0.0, width - r.width() + CARET_WIDTH));
    l.x -= mScrollX;
}

void TextField::draw(graphics::BitmapContext& context) {
    const graphics::Rect r = textRect();
    context.saveGState();
    context.beginPath();
    context.addRect(r);
    context.clip(graphics::FillRule::winding);
    // Marked text also hides the placeholder, so the two are never drawn over each other.
    if (utf16Text().empty() && !markedRange() && mPlaceholder && !mPlaceholder->empty()) {
        // The placeholder in the place of the text.
        const text::Typesetter t(*mPlaceholder, mFont, 0);
        const auto line = t.createLine({0, t.length()}, resolvedColor(placeholderTextColor()));
        // Laid out for its baseline, so the placeholder sits at the height typed text will have.
        const std::vector<Line> lines = editableLines();
        double x = r.minX();
        const double w = line->bounds().width();
        if (mAlignment == TextAlignment::center) x = r.minX() + (r.width() - w) / 2;
        else if (mAlignment == TextAlignment::right) x = r.maxX() - w;
        context.saveGState();
        // Flips the y axis for the glyphs, so the baseline is passed negated: one at 24 is given
        // as -24 and lands at 24 again.
        context.concatCTM({1, 0, 0, -1, 0, 0});
        text::drawLine(line->glyphs(), context, {x, -lines.front().baseline});
        context.restoreGState();
    }
    std::vector<Line> lines = editableLines();
    // While editing, the whole line is kept and the clip hides what is scrolled out; an ellipsis
    // would remove text the caret may need to reach.
    if (!isEditing() && !lines.empty()) {
        TextAlignment alignment = mAlignment;
        if (alignment == TextAlignment::natural || alignment == TextAlignment::justified) alignment = TextAlignment::left;
        truncateFieldLine(lines.front(), utf16Text(), r, alignment, resolvedColor(mTextColor));
    }
    drawEditable(context, lines, resolvedColor(mTextColor), resolvedColor(selectionColor()), resolvedColor(tintColor()));
    context.restoreGState();
}

void TextField::layoutSubviews() {
    Control::layoutSubviews();
    // The text's position, size and truncation all depend on the bounds, so a new layout needs a
    // new drawing.
    setNeedsDisplay();
}

void TextField::traitCollectionDidChange(const TraitCollection& previous) {
    Control::traitCollectionDidChange(previous);
    // Skipped for the borderless style, since applyBorder would clear a background set by the
    // caller.
    if (mBorderStyle != TextBorderStyle::none) applyBorder();
    setNeedsDisplay();
}

void TextField::editableNeedsDisplay() { setNeedsDisplay(); }

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !window()) return false;
    // Asked only once the field could really begin, and before any state changes, so a refusal
    // leaves nothing to undo.
    if (const auto d = delegate(); d && !d->textFieldShouldBeginEditing(*this)) return false;
    if (!Control::becomeFirstResponder()) return false;
    // The delegate or an action may drop the last outside reference; this one keeps the field
    // alive until the method returns.
    const std::shared_ptr<View> keep = shared_from_this();
    // Puts the caret at the end, counted in UTF-16 units. A press that starts the editing moves it
    // afterwards.
    setSelectedRange({int64_t(utf16Text().size()), 0});
    beginEditingText();
    if (const auto d = delegate()) d->textFieldDidBeginEditing(*this);
    sendActions(CONTROL_EVENT_EDITING_DID_BEGIN);
    // The window is fetched again because the callbacks above may have taken the field out of it.
    if (const auto w = window()) w->textInputCaretDidChange();
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return Control::resignFirstResponder();
    // A nested call made while the field is still first responder is refused here, so the end of
    // editing is not reported twice.
    if (mEnding) return false;
    if (const auto d = delegate(); d && !d->textFieldShouldEndEditing(*this)) return false;
    const std::shared_ptr<View> keep = shared_from_this();
    mEnding = true;
    const bool resigned = Control::resignFirstResponder();
    // If the base class refuses, the session stays open and no end events go out.
    if (resigned) {
        endEditingText();
        if (const auto d = delegate()) d->textFieldDidEndEditing(*this);
        sendActions(CONTROL_EVENT_EDITING_DID_END);
    }
    mEnding = false;
    return resigned;
}

void TextField::pressesBegan(const PressSet& presses, const PressesEvent& event) {
    const std::shared_ptr<View> keep = shared_from_this();
    // Only the first press is looked at for an editing key; one the editor handles does not reach
    // the base class.
    if (!presses.empty() && presses.front().key && handleEditingKey(*presses.front().key)) return;
    Control::pressesBegan(presses, event);
}

Responder::ActionHandler TextField::handlerForAction(std::string_view action) {
    // The Edit menu's commands act on the field being edited.
    if (const ActionHandler h = editingHandler(action, weak_from_this())) return h;
    return Control::handlerForAction(action);
}

bool TextField::beginTracking(const Touch& touch, const TouchEvent& event) {
    Control::beginTracking(touch, event);
    // Comes before pressAt because becoming first responder moves the caret to the end, which
    // would undo the pressed position. If editing is refused, the touch is not tracked.
    if (!isFirstResponder() && !becomeFirstResponder()) return false;
    pressAt(touch.location(this), false);
    return true;
}

bool TextField::continueTracking(const Touch& touch, const TouchEvent& event) {
    Control::continueTracking(touch, event);
    dragTo(touch.location(this));
    return true;
}

bool TextField::shouldChangeText(Utf16Range range, std::string_view replacement) {
    if (const auto d = delegate()) return d->shouldChangeCharacters(*this, range, replacement);
    return true;
}

void TextField::textDidChangeByEditing() {
    const std::shared_ptr<View> keep = shared_from_this();
    sendActions(CONTROL_EVENT_EDITING_CHANGED);
}

void TextField::selectionDidChangeByEditing() {
    if (const auto d = delegate()) d->textFieldDidChangeSelection(*this);
}

void TextField::returnPressed() {
    const std::shared_ptr<View> keep = shared_from_this();
    // A refusal skips both the actions and the end of editing, so the field stays first responder.
    if (const auto d = delegate(); d && !d->textFieldShouldReturn(*this)) return;
    sendActions(CONTROL_EVENT_PRIMARY_ACTION_TRIGGERED | CONTROL_EVENT_EDITING_DID_END_ON_EXIT);
    // Return ends the editing, as desktop fields do.
    if (isFirstResponder()) resignFirstResponder();
}

}  // namespace pemlark::ui
