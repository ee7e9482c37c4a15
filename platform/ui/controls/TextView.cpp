/*
 * Lays out, draws and edits wrapped text inside a scrolling view. Touches on the inner content
 * view turn into caret and selection calls on the text view. Changes to font, colour, alignment,
 * inset or traits meet in editableNeedsDisplay, which drops the cached lines; the next layout pass
 * builds them again and sizes the content from them. Edits scroll the caret into view before the
 * delegate hears of them.
 */
#include "platform/ui/controls/TextView.hpp"

#include "platform/graphics/BitmapContext.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/core/SystemColors.hpp"
#include "platform/ui/core/Touch.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::ui {

// The view the text is drawn in: as tall as the text, scrolled by the text view. A press places
// the caret, a drag selects.
class TextViewContent final : public View {
public:
    explicit TextViewContent(TextView& owner) : mOwner(&owner) {}
    void draw(graphics::BitmapContext& context) override {
        TextView& t = *mOwner;
        const std::vector<EditableText::Line> lines = t.editableLines();
        t.drawEditable(context, lines, resolvedColor(t.mTextColor), resolvedColor(selectionColor()), resolvedColor(tintColor()));
    }
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override {
        TextView& t = *mOwner;
        if (touches.empty()) return View::touchesBegan(touches, event);
        // A press first takes focus; if that is refused, by the delegate for instance, the caret
        // stays where it was.
        if (!t.isFirstResponder() && !t.becomeFirstResponder()) return;
        t.pressAt(touches.front()->location(this), false);
    }
    void touchesMoved(const TouchSet& touches, const TouchEvent& event) override {
        if (touches.empty() || !mOwner->isFirstResponder()) return View::touchesMoved(touches, event);
        mOwner->dragTo(touches.front()->location(this));
    }

private:
    TextView* mOwner;  // owns this view
};

TextView::TextView(graphics::Rect frame)
    : ScrollView(frame), mFont(text::PlatformFont::systemFont(DEFAULT_FONT_SIZE)), mTextColor(labelColor()) {}

TextView::~TextView() = default;

std::shared_ptr<TextView> TextView::make(graphics::Rect frame) {
    auto view = std::make_shared<TextView>(frame);
    view->setUp();
    // This cannot move to the constructor: addSubview needs the view's shared pointer, which
    // exists only once make_shared has returned.
    view->mContent = std::make_shared<TextViewContent>(*view);
    view->mContent->setOpaque(false);
    view->addSubview(view->mContent);
    view->setNeedsLayout();
    return view;
}

void TextView::setFont(std::shared_ptr<const text::PlatformFont> font) {
    if (!font) return;
    mFont = std::move(font);
    editableNeedsDisplay();
}

void TextView::setTextColor(Color color) {
    mTextColor = color;
    editableNeedsDisplay();
}

void TextView::setTextAlignment(TextAlignment alignment) {
    mAlignment = alignment;
    editableNeedsDisplay();
}

void TextView::setTextContainerInset(EdgeInsets inset) {
    mInset = inset;
    editableNeedsDisplay();
}

View* TextView::textInputView() { return mContent ? mContent.get() : this; }

// Lays the text out again only when the lines were marked stale or the width changed, so a change
// to any other input must go through editableNeedsDisplay. With a width of 320 and side insets of
// 5, lines start at x = 5 and wrap at 310.
std::vector<EditableText::Line> TextView::editableLines() {
    const double width = bounds().width();
    if (!mLinesValid || mLinesWidth != width) {
        const double wrap = std::max(1.0, width - mInset.left - mInset.right);
        TextAlignment alignment = mAlignment;
        if (alignment == TextAlignment::natural || alignment == TextAlignment::justified) alignment = TextAlignment::left;
        mLines = layOutLines(mFont, wrap, mInset.left, wrap, mInset.top, alignment, resolvedColor(mTextColor));
        mLinesValid = true;
        mLinesWidth = width;
    }
    return mLines;
}

// Layout alone would reuse the old lines, and clearing the flag alone would leave the content at
// its old height, so both are needed.
void TextView::editableNeedsDisplay() {
    mLinesValid = false;
    setNeedsLayout();
    if (mContent) mContent->setNeedsDisplay();
}

void TextView::traitCollectionDidChange(const TraitCollection& previous) {
    ScrollView::traitCollectionDidChange(previous);
    // The lines hold their colour resolved.
    editableNeedsDisplay();
}

// Measures for a width that may differ from the current one, so it leaves the cached lines alone.
// Empty text still counts as one line. Three lines of 21 with insets of 8 above and below give 3 *
// 21 + 16 = 79.
graphics::Size TextView::sizeThatFits(graphics::Size size) const {
    auto& self = const_cast<TextView&>(*this);
    const double lineHeight = std::ceil(mFont->ascender() - mFont->descender() + std::max(0.0, mFont->leading()));
    const double wrap = std::max(1.0, size.width - mInset.left - mInset.right);
    const std::vector<Line> lines =
        self.layOutLines(mFont, wrap, mInset.left, wrap, mInset.top, TextAlignment::left, resolvedColor(mTextColor));
    return {size.width, mInset.top + mInset.bottom + std::max<double>(1, double(lines.size())) * lineHeight};
}

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (!mContent) return;
    const std::vector<Line> lines = editableLines();
    const double bottom = lines.empty() ? mInset.top : lines.back().top + lines.back().height;
    // The content is never shorter than the view, so a press below the last line still lands on
    // it. In a view 200 tall with a bottom inset of 8, text ending at 50 gives 200 and text ending
    // at 300 gives 308.
    const graphics::Size content{bounds().width(), std::max(bounds().height(), bottom + mInset.bottom)};
    if (mContent->frame().size != content) mContent->setFrame({{0, 0}, content});
    setContentSize(content);
    mContent->setNeedsDisplay();
}

void TextView::scrollCaretVisible() {
    if (!mContent) return;
    // The caret rectangle and the content size must match the current text before an offset is
    // worked out.
    layoutIfNeeded();
    const Utf16Range sel = selectedRange();
    const graphics::Rect caret = caretRect(*TextOffsetPosition::make(sel.location + sel.length));
    graphics::Point offset = contentOffset();
    // With a view 100 tall, a bottom inset of 8 and a caret ending at 150, an offset of 0 becomes
    // 58. The top is tested second, so it wins when both edges cannot fit.
    if (caret.maxY() + mInset.bottom > offset.y + bounds().height()) offset.y = caret.maxY() + mInset.bottom - bounds().height();
    if (caret.minY() - mInset.top < offset.y) offset.y = std::max(0.0, caret.minY() - mInset.top);
    if (offset != contentOffset()) setContentOffset(offset);
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder() || !window()) return false;
    // The delegate is asked only for an editable view; one that is just selectable takes focus
    // without a question.
    if (const auto d = delegate(); d && isEditable() && !d->textViewShouldBeginEditing(*this)) return false;
    if (!ScrollView::becomeFirstResponder()) return false;
    // A delegate callback may drop the last outside reference; this one keeps the view alive until
    // the method returns.
    const std::shared_ptr<View> keep = shared_from_this();
    beginEditingText();
    if (const auto d = delegate(); d && isEditable()) d->textViewDidBeginEditing(*this);
    if (const auto w = window()) w->textInputCaretDidChange();
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return ScrollView::resignFirstResponder();
    if (const auto d = delegate(); d && isEditable() && !d->textViewShouldEndEditing(*this)) return false;
    const std::shared_ptr<View> keep = shared_from_this();
    if (!ScrollView::resignFirstResponder()) return false;
    endEditingText();
    if (const auto d = delegate(); d && isEditable()) d->textViewDidEndEditing(*this);
    return true;
}

void TextView::pressesBegan(const PressSet& presses, const PressesEvent& event) {
    const std::shared_ptr<View> keep = shared_from_this();
    // Only the first press is tried as an editing key, and a handled key does not reach the scroll
    // view.
    if (!presses.empty() && presses.front().key && handleEditingKey(*presses.front().key)) return;
    ScrollView::pressesBegan(presses, event);
}

Responder::ActionHandler TextView::handlerForAction(std::string_view action) {
    if (!isEditingText()) return ScrollView::handlerForAction(action);
    if (const ActionHandler h = editingHandler(action, weak_from_this())) return h;
    return ScrollView::handlerForAction(action);
}

bool TextView::shouldChangeText(Utf16Range range, std::string_view replacement) {
    if (const auto d = delegate()) return d->shouldChangeText(*this, range, replacement);
    return true;
}

void TextView::textDidChangeByEditing() {
    const std::shared_ptr<View> keep = shared_from_this();
    scrollCaretVisible();
    if (const auto d = delegate()) d->textViewDidChange(*this);
}

void TextView::selectionDidChangeByEditing() {
    scrollCaretVisible();
    if (const auto d = delegate()) d->textViewDidChangeSelection(*this);
}

}  // namespace pemlark::ui
