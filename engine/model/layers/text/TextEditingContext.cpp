/*
 * Applies cut, paste, typing and deletion to text the caller owns, which is read but not changed
 * here. Each edit notes the selection, works on a copy of the string, moves the caret in the
 * context and then hands the copy to commitEdit if it differs. The selection callbacks therefore
 * run before the new text is committed. Selection and marked range count UTF-16 units while the
 * strings are indexed by byte, so positions are resolved against the text before it is cut or
 * extended.
 */
#include "engine/model/layers/text/TextEditingContext.hpp"

#include "engine/foundation/StringIndexing.hpp"
#include "platform/ui/input/Pasteboard.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// The byte position of a UTF-16 index on a character boundary of the text.
std::optional<size_t> resolve(std::string_view text, int64_t index) { return sameIndexUtf16(text, index); }

// Removes the marked range (when present and not empty) or the selection; false when nothing
// could be removed.
bool deleteSelectionOrMarkedText(std::string& text, TextEditingContext& context) {
    const auto& marked = context.markedRange();
    const bool useMarked = marked && !marked->isEmpty();
    const auto& s = context.selection();
    if (s.isCaret() && !useMarked) return false;
    const int64_t lower = useMarked ? marked->lower : s.startIndex;
    const int64_t upper = useMarked ? marked->upper : s.endIndex;
    const auto from = resolve(text, lower);
    const auto to = resolve(text, upper);
    // The order check matters because the length below is an unsigned subtraction: a reversed
    // range would wrap and erase everything up to the end.
    if (!from || !to || *to < *from) return false;
    text.erase(*from, *to - *from);
    context.setSelection(TextEditingContext::Selection::caret(lower));
    context.affinity.reset();
    context.setMarkedRange(std::nullopt);
    return true;
}

void clampCaret(const std::string& text, TextEditingContext& context) {
    const int64_t caret = context.selection().startIndex;
    context.setSelection(TextEditingContext::Selection::caret(std::clamp<int64_t>(caret, 0, utf16Length(text))));
    context.affinity.reset();
}

// Inserts nothing while a range is still selected, which happens when the removal before it could
// not resolve that range. The caret advances by the UTF-16 length of the new text, not by its
// bytes.
void insertAtCaret(std::string& text, std::string_view newText, TextEditingContext& context) {
    if (context.selection().isCaret()) clampCaret(text, context);
    const auto& s = context.selection();
    if (!s.isCaret() || s.endIndex > utf16Length(text)) return;
    const int64_t caret = s.startIndex;
    const auto position = resolve(text, caret);
    if (!position) return;
    text.insert(*position, newText);
    context.setSelection(TextEditingContext::Selection::caret(caret + utf16Length(newText)));
    context.affinity.reset();
}

void deleteCharacterBeforeCaret(std::string& text, TextEditingContext& context) {
    if (!context.selection().isCaret()) return;
    // Read before the clamp, so a caret past the end is only brought back to the end: with 5 units
    // of text, caret 9 becomes 5 and nothing is deleted.
    const int64_t caret = context.selection().startIndex;
    clampCaret(text, context);
    if (caret < 1 || text.empty() || caret > utf16Length(text)) return;
    const auto position = resolve(text, caret);
    if (!position || *position == 0) return;
    const size_t start = previousIndex(text, *position);
    // One character can span several UTF-16 units: deleting an emoji of two units before caret 3
    // leaves the caret at 1.
    const int64_t removed = utf16Length(std::string_view(text).substr(start, *position - start));
    text.erase(start, *position - start);
    context.setSelection(TextEditingContext::Selection::caret(caret - removed));
    context.affinity.reset();
    context.setMarkedRange(std::nullopt);
}

IndexRange selectedRange(const TextEditingContext& context) {
    return {context.selection().startIndex, context.selection().endIndex};
}

// The range from before the edit is exposed in selectionBeforeEdit only while commitEdit runs,
// since the selection itself has already moved. A value that is already set is kept and not
// cleared here.
void commitIfChanged(const std::string& edited, std::string_view original, IndexRange before, TextEditingContext& context) {
    if (edited == original || !context.commitEdit) return;
    const bool own = !context.selectionBeforeEdit;
    if (own) context.selectionBeforeEdit = before;
    context.commitEdit(edited);
    if (own) context.selectionBeforeEdit.reset();
}

}  // namespace

// willChangeSelection runs even when the new selection equals the old one; the render request and
// didChangeSelection follow only a real change, with the new value already stored.
void TextEditingContext::setSelection(Selection selection) {
    if (willChangeSelection) willChangeSelection();
    const bool changed = !(selection == mSelection);
    mSelection = std::move(selection);
    if (!changed) return;
    if (setNeedsRender) setNeedsRender();
    if (didChangeSelection) didChangeSelection();
}

std::optional<int64_t> TextEditingContext::caretIndex() const {
    if (!mSelection.isCaret()) return std::nullopt;
    return mSelection.startIndex;
}

void TextEditingContext::setCaretIndex(std::optional<int64_t> index) {
    if (!index) return;
    setSelection(Selection::caret(*index));
    affinity.reset();
}

void TextEditingContext::setMarkedRange(std::optional<IndexRange> range) {
    mMarkedRange = range;
    if (!range) markedRangeHighlights.reset();
}

void TextEditingContext::resetSelection() {
    setSelection(Selection::caret(mSelection.endIndex));
    affinity.reset();
}

void TextEditingContext::clampCaretIndex(std::string_view text) {
    if (!mSelection.isCaret()) return;
    setSelection(Selection::caret(std::clamp<int64_t>(mSelection.startIndex, 0, utf16Length(text))));
    affinity.reset();
}

void TextEdit::copy(std::string_view text, TextEditingContext& context) {
    const auto& s = context.selection();
    if (s.isCaret()) return;
    const auto from = resolve(text, s.startIndex);
    const auto to = resolve(text, s.endIndex);
    // A range that does not resolve to ordered character boundaries copies the whole text.
    if (!from || !to || *to < *from) {
        ui::Pasteboard::general().setString(std::string(text));
        return;
    }
    ui::Pasteboard::general().setString(std::string(text.substr(*from, *to - *from)));
}

void TextEdit::cut(std::string_view text, TextEditingContext& context) {
    if (context.selection().isCaret()) return;
    copy(text, context);
    const IndexRange before = selectedRange(context);
    std::string edited(text);
    deleteSelectionOrMarkedText(edited, context);
    commitIfChanged(edited, text, before, context);
}

void TextEdit::paste(std::string_view text, TextEditingContext& context) {
    const std::optional<std::string> pasted = ui::Pasteboard::general().string();
    if (!pasted) return;
    insert(*pasted, text, context);
}

// Replaces the marked text, or else the selection: in "hello" with 1 to 3 selected, inserting "X"
// first leaves "hlo" with the caret at 1, then "hXlo" with the caret at 2. Both steps reach
// commitEdit as one edit.
void TextEdit::insert(std::string_view newText, std::string_view text, TextEditingContext& context) {
    const IndexRange before = selectedRange(context);
    std::string edited(text);
    deleteSelectionOrMarkedText(edited, context);
    insertAtCaret(edited, newText, context);
    commitIfChanged(edited, text, before, context);
}

void TextEdit::deleteSingleGraphemeOrSelection(std::string_view text, TextEditingContext& context) {
    const IndexRange before = selectedRange(context);
    std::string edited(text);
    if (!context.markedRange() && context.selection().isCaret()) deleteCharacterBeforeCaret(edited, context);
    else deleteSelectionOrMarkedText(edited, context);
    commitIfChanged(edited, text, before, context);
}

}  // namespace pemlark
