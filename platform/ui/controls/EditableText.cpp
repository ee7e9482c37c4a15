/*
 * Holds the text, selection, undo history and input method composition of an editable view,
 * answers position and geometry queries about it, and lays out and draws its lines. Offsets count
 * UTF-16 units of mText, while mBoundaries lists where its characters begin and has to be rebuilt
 * through changed() whenever mText changes. Typing, pasting and deleting go through edit(), which
 * asks permission, records undo and tells the input delegate. A composition changes mText directly
 * and passes through edit() only when it is committed. Caret, hit testing and vertical moves work
 * from the lines editableLines() returns.
 */
#include "platform/ui/controls/EditableText.hpp"

#include "platform/foundation/Graphemes.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/text/Typesetter.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/Timer.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::ui {

namespace {

// A position of any other type counts as offset 0; casting the pointer gives null where casting a
// reference would throw.
int64_t offsetOf(const TextPosition& p) {
    const auto* o = dynamic_cast<const TextOffsetPosition*>(&p);
    return o ? o->offset : 0;
}

Utf16Range rangeOf(const TextRange& r) {
    if (const auto* o = dynamic_cast<const TextOffsetRange*>(&r)) return {o->lower, o->upper - o->lower};
    // The ends of another kind of range are put in order: a start of 7 and an end of 3 give
    // location 3 and length 4.
    const int64_t a = offsetOf(*r.start()), b = offsetOf(*r.end());
    return {std::min(a, b), std::abs(b - a)};
}

// Each snapshot holds the whole text, so this bounds what the undo history can take; edit drops
// the oldest one beyond it.
constexpr size_t UNDO_LIMIT = 100;

}  // namespace

EditableText::EditableText() : mBoundaries{0}, mTokenizer(*this) {}

// The blink timer's callback captures this, so the timer must not outlive the object.
EditableText::~EditableText() { stopBlink(); }

std::string EditableText::text() const { return utf8FromUtf16(mText); }

// Sets the text as the program does, not the user: shouldChangeText is not asked, the delegate is
// not told and no undo step is made. An open composition is dropped, and both histories are
// emptied because their snapshots belong to the text that was replaced.
void EditableText::setText(std::string_view text) {
    mText = utf16FromUtf8(text);
    mMarked.reset();
    mBeforeMarked.reset();
    mUndo.clear();
    mRedo.clear();
    mCoalescing = false;
    changed();
    mAnchor = mCaret = int64_t(mText.size());
    editableNeedsDisplay();
}

// The anchor is the fixed end and the caret the moving one, in either order. Anchor 8 and caret 3
// give location 3 and length 5.
Utf16Range EditableText::selectedRange() const {
    return {std::min(mAnchor, mCaret), std::abs(mCaret - mAnchor)};
}

void EditableText::setSelectedRange(Utf16Range range) {
    // The ends are clamped one by one: in a text of 10 units, location 8 with length 5 selects 8
    // to 10. The caret goes to the second end.
    const int64_t a = clampIndex(range.location), b = clampIndex(range.location + range.length);
    setSelection(a, b, false);
}

std::string EditableText::selectedText() const {
    const Utf16Range r = selectedRange();
    return utf8FromUtf16(std::u16string_view(mText).substr(size_t(r.location), size_t(r.length)));
}

void EditableText::changed() {
    mBoundaries = graphemeBoundaries(mText);
}

int64_t EditableText::clampIndex(int64_t i) const { return std::clamp<int64_t>(i, 0, int64_t(mText.size())); }

// The first boundary strictly after i, by binary search, or the end of the text. An "a", a
// two-unit emoji and a "b" have boundaries 0, 1 and 3: index 1 gives 3, index 2 inside the emoji
// also gives 3, and index 3 gives 4.
int64_t EditableText::nextBoundary(int64_t i) const {
    const auto it = std::upper_bound(mBoundaries.begin(), mBoundaries.end(), size_t(std::max<int64_t>(i, 0)));
    return it == mBoundaries.end() ? int64_t(mText.size()) : int64_t(*it);
}

// The last boundary strictly before i, and 0 at the start. In the same text index 3 gives 1,
// stepping over the whole emoji.
int64_t EditableText::previousBoundary(int64_t i) const {
    const auto it = std::lower_bound(mBoundaries.begin(), mBoundaries.end(), size_t(std::max<int64_t>(i, 0)));
    if (it == mBoundaries.begin()) return 0;
    return int64_t(*std::prev(it));
}

void EditableText::setSelection(int64_t anchor, int64_t caret, bool byUser) {
    anchor = clampIndex(anchor);
    caret = clampIndex(caret);
    // An unchanged selection returns before mCoalescing is cleared, so it does not break a run of
    // typing.
    if (anchor == mAnchor && caret == mCaret) return;
    if (const auto d = inputDelegate()) d->selectionWillChange(this);
    mAnchor = anchor;
    mCaret = caret;
    // Moving the caret ends the run of typing that shares one undo step.
    mCoalescing = false;
    if (const auto d = inputDelegate()) d->selectionDidChange(this);
    if (byUser) selectionDidChangeByEditing();
    editableNeedsDisplay();
    if (View* v = textInputView())
        if (const auto w = v->window()) w->textInputCaretDidChange();
}

// Replaces a range and leaves the caret after the replacement. Returns false with nothing changed
// when shouldChangeText refuses. With coalesce, the change may join the undo step of the one
// before.
bool EditableText::edit(Utf16Range range, std::u16string_view replacement, bool coalesce) {
    range.location = clampIndex(range.location);
    // The length is taken again from the clamped end: in a text of 10 units, location 8 and length
    // 5 leave a length of 2.
    range.length = clampIndex(range.location + range.length) - range.location;
    if (!shouldChangeText(range, utf8FromUtf16(replacement))) return false;
    // The first typed character pushes a snapshot and those after it do not, so typing "abc" is
    // undone in one step. A paste passes false, so it gets its own step and the typing after it
    // starts another.
    if (!(coalesce && mCoalescing)) {
        mUndo.push_back({mText, mAnchor, mCaret});
        if (mUndo.size() > UNDO_LIMIT) mUndo.erase(mUndo.begin());
    }
    // The undone states followed from the text before this edit and no longer fit after it.
    mRedo.clear();
    if (const auto d = inputDelegate()) d->textWillChange(this);
    mText.replace(size_t(range.location), size_t(range.length), replacement);
    changed();
    mAnchor = mCaret = range.location + int64_t(replacement.size());
    mCoalescing = coalesce;
    // The delegate hears this only once text, boundaries and caret agree again, so it may query
    // positions from the call.
    if (const auto d = inputDelegate()) d->textDidChange(this);
    textDidChangeByEditing();
    editableNeedsDisplay();
    if (View* v = textInputView())
        if (const auto w = v->window()) w->textInputCaretDidChange();
    noteActivity();
    return true;
}

void EditableText::selectAll() {
    // Committed first, or the marked range would stay open under the new selection; the length for
    // the selection is read after the commit.
    if (mMarked) unmarkText();
    setSelection(0, int64_t(mText.size()), true);
}

void EditableText::copy() {
    if (selectedRange().length == 0) return;
    Pasteboard::general().setString(selectedText());
}

void EditableText::cut() {
    if (!mEditable || selectedRange().length == 0) return;
    // Read before edit removes it; the pasteboard is written only when the edit was accepted.
    const std::string text = selectedText();
    if (edit(selectedRange(), u"", false)) Pasteboard::general().setString(text);
}

void EditableText::paste() {
    if (!mEditable) return;
    const std::optional<std::string> text = Pasteboard::general().string();
    if (!text || text->empty()) return;
    std::u16string u = utf16FromUtf8(*text);
    // A single line takes the first line of what is pasted.
    if (!isMultiline())
        if (const size_t eol = u.find_first_of(u"\r\n"); eol != std::u16string::npos) u.resize(eol);
    // Committing moves the caret, so the range to replace is read afterwards.
    if (mMarked) unmarkText();
    edit(selectedRange(), u, false);
}

void EditableText::deleteForward() {
    if (mEditable) mKeys.deleteSelectionOrNextCharacter(*this);
}

void EditableText::undo() {
    if (mUndo.empty() || !mEditable) return;
    // Committed first, so the state that restore saves for redo holds the composed text as
    // ordinary text.
    if (mMarked) unmarkText();
    restore(mUndo, mRedo);
}

void EditableText::redo() {
    if (mRedo.empty() || !mEditable) return;
    restore(mRedo, mUndo);
}

// Serves undo and redo with the two stacks swapped: the present state goes onto one and the newest
// snapshot comes off the other. The stack it takes from must not be empty.
void EditableText::restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
    to.push_back({mText, mAnchor, mCaret});
    const Snapshot s = from.back();
    from.pop_back();
    mText = s.text;
    changed();
    mCoalescing = false;
    // Comes after the text is back, because setSelection clamps to the length of mText.
    setSelection(s.anchor, s.caret, true);
    textDidChangeByEditing();
    editableNeedsDisplay();
    noteActivity();
}

// Gives a handler only for an action that can do something now, such as copy with a selection, and
// null otherwise.
Responder::ActionHandler EditableText::editingHandler(std::string_view action, std::weak_ptr<View> owner) {
    if (!mEditing) return nullptr;
    const auto on = [this, owner](void (EditableText::*member)()) -> Responder::ActionHandler {
        // The lambda holds this as a raw pointer, so owner has to be the view that keeps this text
        // alive: locking it both checks for that and holds it through the call.
        return [this, owner, member](const Command*) {
            if (const auto keep = owner.lock()) (this->*member)();
        };
    };
    const bool selected = selectedRange().length > 0;
    if (action == StandardAction::copy && selected) return on(&EditableText::copy);
    if (action == StandardAction::cut && selected && mEditable) return on(&EditableText::cut);
    if (action == StandardAction::paste && mEditable) return on(&EditableText::paste);
    if (action == StandardAction::delete_ && mEditable && (selected || mCaret < int64_t(mText.size())))
        return on(&EditableText::deleteForward);
    if (action == StandardAction::selectAll) return on(&EditableText::selectAll);
    if (action == StandardAction::undo && canUndo()) return on(&EditableText::undo);
    if (action == StandardAction::redo && canRedo()) return on(&EditableText::redo);
    return nullptr;
}

std::shared_ptr<TextRange> EditableText::layoutLineRange(const TextPosition& position) {
    if (!isMultiline()) return TextOffsetRange::make(0, int64_t(mText.size()));
    const std::vector<Line> lines = editableLines();
    if (lines.empty()) return nullptr;
    const size_t k = lineIndexOf(lines, clampIndex(offsetOf(position)));
    // A line wrapped at a space ends before it: its end is the next line's start.
    const bool wrapped = k + 1 < lines.size() && lines[k + 1].start == lines[k].end && lines[k].end > lines[k].start;
    return TextOffsetRange::make(lines[k].start, wrapped ? previousBoundary(lines[k].end) : lines[k].end);
}

size_t EditableText::lineIndexOf(const std::vector<Line>& lines, int64_t i) {
    // An index where a wrapped line ends is the next line's start.
    for (size_t k = 0; k < lines.size(); ++k)
        if (i >= lines[k].start && i <= lines[k].end &&
            (i < lines[k].end || k + 1 == lines.size() || lines[k + 1].start != i))
            return k;
    return i <= 0 ? 0 : lines.size() - 1;
}

// Keeps the horizontal place: the caret's x is tested against the middle of the target line. Going
// above the first line gives the start of the text, below the last line its end.
int64_t EditableText::verticalMove(int64_t i, int lines) {
    const std::vector<Line> all = editableLines();
    if (all.empty()) return i;
    const int64_t target = int64_t(lineIndexOf(all, i)) + lines;
    if (target < 0) return 0;
    if (target >= int64_t(all.size())) return int64_t(mText.size());
    const graphics::Rect caret = caretRectAt(i);
    const Line& l = all[size_t(target)];
    // caretRectAt centres the caret on its position, so half its width is added back here.
    return indexAt({caret.minX() + CARET_WIDTH / 2, l.top + l.height / 2});
}

// Returns whether the key was taken. Command shortcuts come first, then the keys mKeys handles,
// then Return. A printable key is reported as taken but inserts nothing here.
bool EditableText::handleEditingKey(const Key& key) {
    if (!mEditing) return false;
    const uint32_t mods = key.modifierFlags & KEY_MODIFIER_COMMAND_MASK;
    const bool shift = mods & KEY_MODIFIER_SHIFT;
    // Shift is set apart so that the command test passes with or without it; with z it chooses
    // redo instead of undo.
    const uint32_t others = mods & ~uint32_t(KEY_MODIFIER_SHIFT);
    const std::string& k = key.charactersIgnoringModifiers;
    const Utf16Range sel = selectedRange();
    // Ctrl (command) shortcuts of editing.
    if (others == KEY_MODIFIER_COMMAND) {
        if (k == "c") return copy(), true;
        if (k == "x") return cut(), true;
        if (k == "v") return paste(), true;
        if (k == "z") {
            if (shift) redo();
            else undo();
            return true;
        }
        if (k == "y" && !shift) return redo(), true;
    }
    // The keys every text input takes alike; a move by them is the user's.
    mKeying = true;
    // While mKeying is set, setSelectedTextRange reports its change as the user's; the flag goes
    // off again right after the call.
    const bool taken = mKeys.handle(*this, key);
    mKeying = false;
    if (taken) {
        noteActivity();
        return true;
    }
    if (others != 0 && others != KEY_MODIFIER_ALTERNATE) return false;
    if (key.keyCode == KEYBOARD_RETURN || key.keyCode == KEYPAD_ENTER || k == "\r") {
        // Return during a composition is taken without effect: no line break is inserted and
        // returnPressed is not called.
        if (mMarked) return true;
        if (isMultiline()) {
            if (mEditable) edit(sel, u"\n", false);
        } else {
            returnPressed();
        }
        return true;
    }
    if (k == "\t" || k == KEY_INPUT_ESCAPE || k == KEY_INPUT_PAGE_UP || k == KEY_INPUT_PAGE_DOWN) return false;
    // Typed characters: their text comes from the input method.
    if (!key.characters.empty() && static_cast<unsigned char>(key.characters[0]) >= 0x20 && key.characters != "\x7f")
        return true;
    return false;
}

void EditableText::pressAt(graphics::Point point, bool extend) {
    // The commit can change the text, so it has to come before the point is turned into an index.
    if (mMarked) unmarkText();
    const int64_t i = indexAt(point);
    // Kept for the drags that follow: extending holds on to the old anchor, a plain press starts
    // from the pressed index.
    mPressAnchor = extend ? mAnchor : i;
    setSelection(mPressAnchor, i, true);
    noteActivity();
}

void EditableText::dragTo(graphics::Point point) {
    setSelection(mPressAnchor, indexAt(point), true);
    noteActivity();
}

// The protocol.

void EditableText::insertText(std::string_view text) {
    if (!mEditable) return;
    std::u16string u = utf16FromUtf8(text);
    // A single line drops the line breaks and keeps the rest, so "a", a break and "b" become "ab";
    // paste cuts at the first break instead.
    if (!isMultiline()) std::erase_if(u, [](char16_t c) { return c == u'\n' || c == u'\r'; });
    if (mMarked) {
        // The composition ends with this text in its place; refused, the text is as before it.
        const Utf16Range marked = *mMarked;
        const Snapshot before = *mBeforeMarked;
        // Cleared before edit, whose callbacks would otherwise see a marked range that does not
        // fit the text.
        mMarked.reset();
        mBeforeMarked.reset();
        const std::u16string composed = mText;
        // The text from before the composition goes back first, so that edit sees one plain
        // replacement and any undo snapshot it takes holds no half-composed text.
        mText = before.text;
        changed();
        mAnchor = before.anchor;
        mCaret = before.caret;
        // Finds the length of what the composition replaced. If "XY" in "abXYcd" gave way to three
        // composed units, the text went from 6 to 7 units, and 6 - 7 + 3 = 2 is the length of
        // "XY".
        const Utf16Range original{marked.location, int64_t(before.text.size()) - int64_t(composed.size()) + marked.length};
        // On refusal edit reports nothing, yet the composed text has gone from mText, so the
        // notice and the redraw are done here.
        if (!edit(original, u, true)) {
            textDidChangeByEditing();
            editableNeedsDisplay();
        }
        return;
    }
    // One unit, or a pair beginning with a high surrogate, counts as typing and may join the
    // running undo step. A longer insertion gets a step of its own.
    edit(selectedRange(), u, u.size() == 1 || (u.size() == 2 && u[0] >= 0xD800 && u[0] < 0xDC00));
}

void EditableText::deleteBackward() {
    if (!mEditable) return;
    const Utf16Range sel = selectedRange();
    // Without a selection one whole grapheme cluster goes, so a two-unit emoji is deleted at once;
    // at the start of the text nothing happens. Each accepted deletion is its own undo step.
    if (sel.length > 0) edit(sel, u"", false);
    else if (mCaret > 0) edit({previousBoundary(mCaret), mCaret - previousBoundary(mCaret)}, u"", false);
}

std::optional<std::string> EditableText::textInRange(const TextRange& range) {
    Utf16Range r = rangeOf(range);
    // Both ends are clamped, as substr throws for a start beyond the end of the text.
    r.location = clampIndex(r.location);
    r.length = clampIndex(r.location + r.length) - r.location;
    return utf8FromUtf16(std::u16string_view(mText).substr(size_t(r.location), size_t(r.length)));
}

void EditableText::replace(const TextRange& range, std::string_view text) {
    if (!mEditable) return;
    edit(rangeOf(range), utf16FromUtf8(text), false);
}

std::shared_ptr<TextRange> EditableText::selectedTextRange() {
    const Utf16Range r = selectedRange();
    return TextOffsetRange::make(r.location, r.location + r.length);
}

void EditableText::setSelectedTextRange(const std::shared_ptr<TextRange>& range) {
    if (!range) return;
    const Utf16Range r = rangeOf(*range);
    // The anchor stays where it is when the range still ends there.
    const int64_t lower = r.location, upper = r.location + r.length;
    // With the anchor at 8, a range of 5 to 8 puts the caret at 5, so the next extension moves the
    // lower end. Other ranges get their caret at the upper end.
    if (upper == mAnchor && lower != upper) setSelection(upper, lower, mKeying);
    else setSelection(lower, upper, mKeying);
}

std::shared_ptr<TextRange> EditableText::markedTextRange() {
    if (!mMarked) return nullptr;
    return TextOffsetRange::make(mMarked->location, mMarked->location + mMarked->length);
}

// Puts unfinished input method text into the document. The selected range counts from the start of
// that text, not of the document. Neither shouldChangeText nor the undo history is involved until
// insertText commits it.
void EditableText::setMarkedText(std::optional<std::string_view> text, Utf16Range selected) {
    if (!mEditable) return;
    // Taken only at the first update, so that later ones still lead back to the text before the
    // composition.
    if (!mBeforeMarked) mBeforeMarked = Snapshot{mText, mAnchor, mCaret};
    // The first update replaces the selection, the following ones replace the previous
    // composition.
    const Utf16Range replaced = mMarked ? *mMarked : selectedRange();
    std::u16string u = text ? utf16FromUtf8(*text) : std::u16string();
    if (!isMultiline()) std::erase_if(u, [](char16_t c) { return c == u'\n' || c == u'\r'; });
    if (const auto d = inputDelegate()) d->textWillChange(this);
    mText.replace(size_t(replaced.location), size_t(replaced.length), u);
    changed();
    // Missing and empty text both cancel, which also brings back a selection that the composition
    // had replaced.
    if (u.empty()) {
        // The composition was taken back: the text as before it.
        mMarked.reset();
        mAnchor = mCaret = replaced.location;
        if (mBeforeMarked) {
            mText = mBeforeMarked->text;
            changed();
            mAnchor = mBeforeMarked->anchor;
            mCaret = mBeforeMarked->caret;
        }
        mBeforeMarked.reset();
    } else {
        mMarked = Utf16Range{replaced.location, int64_t(u.size())};
        // For 4 composed units placed at 10, a selected location of 3 with length 5 gives lo 3 and
        // hi 4, so anchor 13 and caret 14. Clamping hi from lo upward keeps the two in order.
        const int64_t lo = std::clamp<int64_t>(selected.location, 0, int64_t(u.size()));
        const int64_t hi = std::clamp<int64_t>(selected.location + selected.length, lo, int64_t(u.size()));
        mAnchor = replaced.location + lo;
        mCaret = replaced.location + hi;
    }
    if (const auto d = inputDelegate()) d->textDidChange(this);
    textDidChangeByEditing();
    editableNeedsDisplay();
    if (View* v = textInputView())
        if (const auto w = v->window()) w->textInputCaretDidChange();
    noteActivity();
}

void EditableText::unmarkText() {
    if (!mMarked) return;
    // The composition is kept as it stands, as if typed.
    const std::u16string composed = mText.substr(size_t(mMarked->location), size_t(mMarked->length));
    // insertText replaces the marked text with the same text through edit, so the commit can be
    // refused and can be undone.
    insertText(utf8FromUtf16(composed));
}

std::shared_ptr<TextPosition> EditableText::beginningOfDocument() { return TextOffsetPosition::make(0); }

std::shared_ptr<TextPosition> EditableText::endOfDocument() { return TextOffsetPosition::make(int64_t(mText.size())); }

std::shared_ptr<TextRange> EditableText::textRange(const TextPosition& from, const TextPosition& to) {
    const int64_t a = clampIndex(offsetOf(from)), b = clampIndex(offsetOf(to));
    // The positions may come in either order; the range runs from the lower to the upper.
    return TextOffsetRange::make(std::min(a, b), std::max(a, b));
}

std::shared_ptr<TextPosition> EditableText::position(const TextPosition& from, int64_t offset) {
    // By characters: the offset counts grapheme clusters.
    int64_t i = clampIndex(offsetOf(from));
    // Running out of text gives null, not the nearest end. With boundaries 0, 1 and 3 in a text of
    // 4 units, two steps from 0 give 3 and four steps give null.
    for (; offset > 0; --offset) {
        if (i >= int64_t(mText.size())) return nullptr;
        i = nextBoundary(i);
    }
    for (; offset < 0; ++offset) {
        if (i <= 0) return nullptr;
        i = previousBoundary(i);
    }
    return TextOffsetPosition::make(i);
}

std::shared_ptr<TextPosition> EditableText::position(const TextPosition& from, TextLayoutDirection direction, int64_t offset) {
    switch (direction) {
    // Right is forward and left is backward, in line with baseWritingDirection, which reports left
    // to right for all text.
    case TextLayoutDirection::right: return position(from, offset);
    case TextLayoutDirection::left: return position(from, -offset);
    // A single line's up is its start, its down its end.
    case TextLayoutDirection::up:
        return TextOffsetPosition::make(isMultiline() ? verticalMove(clampIndex(offsetOf(from)), -int(offset)) : 0);
    case TextLayoutDirection::down:
        return TextOffsetPosition::make(isMultiline() ? verticalMove(clampIndex(offsetOf(from)), int(offset))
                                                      : int64_t(mText.size()));
    }
    return nullptr;
}

std::strong_ordering EditableText::compare(const TextPosition& a, const TextPosition& b) {
    return offsetOf(a) <=> offsetOf(b);
}

int64_t EditableText::offset(const TextPosition& from, const TextPosition& to) { return offsetOf(to) - offsetOf(from); }

std::shared_ptr<TextPosition> EditableText::positionWithin(const TextRange& range, TextLayoutDirection farthestIn) {
    const Utf16Range r = rangeOf(range);
    const bool end = farthestIn == TextLayoutDirection::right || farthestIn == TextLayoutDirection::down;
    return TextOffsetPosition::make(end ? r.location + r.length : r.location);
}

std::shared_ptr<TextRange> EditableText::characterRangeByExtending(const TextPosition& position, TextLayoutDirection direction) {
    const int64_t i = clampIndex(offsetOf(position));
    const bool forward = direction == TextLayoutDirection::right || direction == TextLayoutDirection::down;
    // At the end of the text going forward, or at its start going backward, the range is empty.
    return forward ? TextOffsetRange::make(i, nextBoundary(i)) : TextOffsetRange::make(previousBoundary(i), i);
}

WritingDirection EditableText::baseWritingDirection(const TextPosition&, TextStorageDirection) {
    return WritingDirection::leftToRight;
}

void EditableText::setBaseWritingDirection(WritingDirection, const TextRange&) {}

// The caret is centred on the edge between two characters, so it starts half its width before it.
// Without a typeset line it stands at the line's x, and without lines it has no height.
graphics::Rect EditableText::caretRectAt(int64_t index) {
    const std::vector<Line> lines = editableLines();
    if (lines.empty()) return {{0, 0}, {CARET_WIDTH, 0}};
    const Line* line = &lines[lineIndexOf(lines, index)];
    double x = line->x;
    if (line->typeset) x += line->typeset->offsetForStringIndex(index).first;
    return {{x - CARET_WIDTH / 2, line->top}, {CARET_WIDTH, line->height}};
}

graphics::Rect EditableText::firstRect(const TextRange& range) {
    const Utf16Range r = rangeOf(range);
    const graphics::Rect a = caretRectAt(r.location);
    const std::vector<Line> lines = editableLines();
    // To the range's end or its first line's end, whichever comes first.
    int64_t end = r.location + r.length;
    for (const Line& l : lines)
        if (r.location >= l.start && r.location <= l.end) end = std::min(end, l.end);
    const graphics::Rect b = caretRectAt(end);
    // Half the caret width is added back to get from the caret to the text edge, and the maximum
    // keeps the width from going negative.
    const double x0 = a.minX() + CARET_WIDTH / 2, x1 = std::max(x0, b.minX() + CARET_WIDTH / 2);
    return {{x0, a.minY()}, {x1 - x0, a.height()}};
}

graphics::Rect EditableText::caretRect(const TextPosition& position) { return caretRectAt(clampIndex(offsetOf(position))); }

std::vector<TextSelectionRect> EditableText::selectionRects(const TextRange& range) {
    const Utf16Range r = rangeOf(range);
    std::vector<TextSelectionRect> out;
    const int64_t lo = r.location, hi = r.location + r.length;
    for (const Line& l : editableLines()) {
        const int64_t a = std::max(lo, l.start), b = std::min(hi, l.end);
        if (a > b || (a == b && r.length > 0 && !(l.start == l.end && a == l.start))) continue;
        double xa = l.x, xb = l.x;
        if (l.typeset) {
            xa += l.typeset->offsetForStringIndex(a).first;
            xb += l.typeset->offsetForStringIndex(b).first;
        }
        TextSelectionRect s;
        s.rect = {{std::min(xa, xb), l.top}, {std::abs(xb - xa), l.height}};
        s.writingDirection = WritingDirection::leftToRight;
        s.containsStart = a == lo;
        s.containsEnd = b == hi;
        out.push_back(s);
    }
    return out;
}

int64_t EditableText::indexAt(graphics::Point p) {
    const std::vector<Line> lines = editableLines();
    if (lines.empty()) return 0;
    // A point above the text stays with the first line and one below it goes to the last;
    // otherwise the first line whose bottom lies below the point is taken.
    const Line* line = &lines.front();
    if (p.y >= lines.back().top + lines.back().height) line = &lines.back();
    else
        for (const Line& l : lines)
            if (p.y < l.top + l.height) {
                line = &l;
                break;
            }
    if (!line->typeset) return line->start;
    // The typeset line counts in its own string range, so that range's start is taken off and the
    // line's start added.
    const int64_t i = line->start + line->typeset->stringIndexForPosition(p.x - line->x) - line->typeset->stringRange().location;
    // Onto a character boundary.
    const int64_t c = std::clamp<int64_t>(i, line->start, line->end);
    // Searching from c + 1 finds c itself when c is a boundary. At the end of the text the search
    // starts from c, and the choice below then comes back to the end.
    const int64_t before = previousBoundary(c + 1 > int64_t(mText.size()) ? c : c + 1);
    // Within a cluster the nearer edge in units wins, the later one on a tie: with boundaries 1
    // and 3 and c at 2, both are 1 away and the result is 3.
    return before == c ? c : (c - before < nextBoundary(before) - c ? before : nextBoundary(before));
}

std::shared_ptr<TextPosition> EditableText::closestPosition(graphics::Point point) { return TextOffsetPosition::make(indexAt(point)); }

std::shared_ptr<TextPosition> EditableText::closestPosition(graphics::Point point, const TextRange& within) {
    const Utf16Range r = rangeOf(within);
    return TextOffsetPosition::make(std::clamp<int64_t>(indexAt(point), r.location, r.location + r.length));
}

std::shared_ptr<TextRange> EditableText::characterRange(graphics::Point point) {
    const int64_t i = indexAt(point);
    // No character follows the end of the text, so the one before it is given; in an empty text
    // the range is empty.
    if (i >= int64_t(mText.size())) return TextOffsetRange::make(previousBoundary(i), i);
    return TextOffsetRange::make(i, nextBoundary(i));
}

// Editing and the caret.

void EditableText::beginEditingText() {
    if (mEditing) return;
    // Set before noteActivity, which starts the blinking only while editing.
    mEditing = true;
    noteActivity();
}

void EditableText::endEditingText() {
    if (!mEditing) return;
    // The commit can run noteActivity and so start the blink timer again; stopping it has to come
    // afterwards.
    if (mMarked) unmarkText();
    mEditing = false;
    stopBlink();
    editableNeedsDisplay();
}

// Shows the caret at once and puts off the moment when blinking ends.
void EditableText::noteActivity() {
    mLastActivity = mediaTime();
    mCaretOn = true;
    if (mEditing) restartBlink();
    editableNeedsDisplay();
}

bool EditableText::isCaretBlinking() const { return mBlink && mBlink->isValid(); }

void EditableText::restartBlink() {
    // A running timer is kept, since it compares with mLastActivity at each tick and so sees the
    // new time.
    if (mBlink && mBlink->isValid()) return;
    // The timer holds the text weakly through its view.
    View* view = textInputView();
    if (!view) return;
    std::weak_ptr<View> weak = view->weak_from_this();
    // The captured this is touched only after the view has been locked, which relies on that view
    // keeping the text alive.
    mBlink = Timer::scheduledTimer(CARET_BLINK_INTERVAL, true, [weak, this](Timer& t) {
        const auto v = weak.lock();
        if (!v) {
            t.invalidate();
            return;
        }
        if (mediaTime() - mLastActivity >= CARET_BLINK_LIMIT) {
            // Still after ten seconds: shown, and no more blinking.
            mCaretOn = true;
            // The timer is no longer valid after this, so the next activity while editing
            // schedules a new one.
            t.invalidate();
        } else {
            mCaretOn = !mCaretOn;
        }
        editableNeedsDisplay();
    });
}

void EditableText::stopBlink() {
    if (mBlink) mBlink->invalidate();
    mBlink.reset();
}

// Lines and drawing.

std::vector<EditableText::Line> EditableText::layOutLines(const std::shared_ptr<const text::PlatformFont>& font,
                                                          double wrapWidth, double left, double alignWidth, double top,
                                                          TextAlignment alignment, graphics::Color color) {
    std::vector<Line> lines;
    const double ascent = font->ascender(), descent = -font->descender();
    // The descender was negated into a depth below the baseline, and a negative leading counts as
    // none. Ascent 11.2, depth 2.9 and no leading give 14.1, rounded up to 15.
    const double lineHeight = std::ceil(ascent + descent + std::max(0.0, font->leading()));
    const std::string utf8 = utf8FromUtf16(mText);
    const text::Typesetter typesetter(utf8, font, 0);
    // The typesetter's positions are used as indexes into mText, so they have to count UTF-16
    // units although it is given UTF-8.
    const int64_t n = typesetter.length();
    int64_t start = 0;
    double y = top;
    const auto place = [&](int64_t s, int64_t e) {
        Line l;
        l.start = s;
        l.end = e;
        l.top = y;
        l.height = lineHeight;
        // What the line height has beyond ascent and descent is split evenly above and below: at
        // height 15, ascent 11.2 and descent 2.9 the baseline is 11.65 below the top.
        l.baseline = y + ascent + (lineHeight - ascent - descent) / 2;
        l.typeset = typesetter.createLine({s, e - s}, color);
        l.font = font;
        const double w = l.typeset->bounds().width();
        l.x = left;
        if (alignment == TextAlignment::center) l.x = left + (alignWidth - w) / 2;
        else if (alignment == TextAlignment::right) l.x = left + alignWidth - w;
        lines.push_back(std::move(l));
        y += lineHeight;
    };
    // An empty text still gets one line, which gives the caret a place and a height.
    if (n == 0) {
        place(0, 0);
        return lines;
    }
    while (start < n) {
        // A wrap width of zero or less means no wrapping, and lines then end only at hard breaks.
        int64_t length = wrapWidth > 0 ? typesetter.suggestLineBreak(start, wrapWidth) : n - start;
        if (wrapWidth <= 0) {
            // Unwrapped: still one line per hard break.
            for (int64_t i = start; i < n; ++i)
                if (mText[size_t(i)] == u'\n' || mText[size_t(i)] == u'\r') {
                    length = i - start + 1;
                    break;
                }
        }
        // A length of zero would keep the loop at the same start, so the rest of the text becomes
        // one line.
        if (length <= 0) length = n - start;
        int64_t end = start + length;
        // The separator belongs to no line's text.
        int64_t textEnd = end;
        while (textEnd > start && (mText[size_t(textEnd - 1)] == u'\n' || mText[size_t(textEnd - 1)] == u'\r')) --textEnd;
        // For "ab", a line break and "cd" this places 0 to 2 and the next line starts at 3. If the
        // text ends after the break, the line below adds 3 to 3, where the caret can stand.
        place(start, textEnd);
        start = end;
        if (start == n && textEnd != end) place(n, n);  // an empty last line after a separator
    }
    return lines;
}

void EditableText::drawEditable(graphics::BitmapContext& context, const std::vector<Line>& lines, graphics::Color textColor,
                                graphics::Color selectionColor, graphics::Color caretColor) {
    // The order of drawing is the stacking: selection behind the glyphs, then the composition's
    // underline, then the caret.
    const Utf16Range sel = selectedRange();
    if (sel.length > 0 && mEditing) {
        context.setFillColor(selectionColor);
        std::vector<graphics::Rect> rects;
        // Empty lines within the selection come back with no width and are left out of the fill.
        for (const TextSelectionRect& s : selectionRects(*TextOffsetRange::make(sel.location, sel.location + sel.length)))
            if (s.rect.width() > 0) rects.push_back(s.rect);
        context.fill(rects);
    }
    context.saveGState();
    // Flips the vertical axis for the glyphs, which is why the baseline is passed negated; the
    // saved state is restored before the underline and the caret are drawn in the view's own
    // coordinates.
    context.concatCTM({1, 0, 0, -1, 0, 0});
    for (const Line& l : lines)
        if (l.typeset) text::drawLine(l.typeset->glyphs(), context, {l.x, -l.baseline});
    context.restoreGState();
    if (mMarked) {
        // The composition underlined.
        context.setFillColor(textColor);
        std::vector<graphics::Rect> rects;
        for (const TextSelectionRect& s : selectionRects(*TextOffsetRange::make(mMarked->location, mMarked->location + mMarked->length)))
            rects.push_back({{s.rect.minX(), s.rect.maxY() - 2}, {s.rect.width(), 1}});
        context.fill(rects);
    }
    // With a range selected there is no caret; the highlight shows where the selection is.
    if (isCaretShown() && sel.length == 0) {
        context.setFillColor(caretColor);
        const graphics::Rect c = caretRectAt(mCaret);
        context.fill(std::vector<graphics::Rect>{c});
    }
}

}  // namespace pemlark::ui
