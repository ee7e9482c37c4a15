// The text gizmo's text input: typing, deleting and the input method's composition through the
// editing context's edits, positions and ranges as UTF-16 offsets, and their geometry from the
// layout. Every caret the keyboard moves lands on a character (grapheme cluster) boundary.
#include "engine/foundation/StringIndexing.hpp"
#include "engine/tools/text/TextGizmo.hpp"
#include "platform/foundation/Graphemes.hpp"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

namespace {

using OffsetPosition = ui::TextOffsetPosition;
using OffsetRange = ui::TextOffsetRange;

// The cast gives null for a position of another kind, so a caller must test the result before it
// reads the offset.
const OffsetPosition* offsetPositionOf(const ui::TextPosition& p) { return dynamic_cast<const OffsetPosition*>(&p); }
const OffsetRange* offsetRangeOf(const ui::TextRange& r) { return dynamic_cast<const OffsetRange*>(&r); }

// A line runs one way: its direction is that of its first character; none for an empty line.
std::optional<TextDirection> lineDirection(const TextLine& line) { return line.getDirection(line.range.location); }

// The sign is tested before the cast, since a negative offset would wrap to a huge unsigned value.
// The bounds must be sorted for the binary search.
bool isCharacterBoundary(const std::vector<size_t>& bounds, int64_t i) {
    return i >= 0 && std::binary_search(bounds.begin(), bounds.end(), size_t(i));
}

}  // namespace

const std::vector<size_t>& TextGizmo::boundaries() const {
    // The boundaries are kept along with the copy of the text they came from and are worked out
    // again once the text differs. The returned reference is to the cache itself, so its contents
    // change on the first call after an edit.
    if (mBoundariesOf != text()) {
        mBoundariesOf = text();
        mBoundaries = graphemeBoundaries(utf16FromUtf8(mBoundariesOf));
    }
    return mBoundaries;
}

// Moves an offset to a character boundary. With boundaries 0, 1, 3, 4, the offset 2 gives 3 when
// forward and 1 otherwise, while 3 stays as it is. Offsets at or below zero give 0.
int64_t TextGizmo::nearestBoundary(int64_t index, bool forward) const {
    const std::vector<size_t>& b = boundaries();
    if (index <= 0) return 0;
    const auto at = std::lower_bound(b.begin(), b.end(), size_t(index));
    // No boundary lies at or past the offset, so it is cut to the last one, whichever way was
    // asked for.
    if (at == b.end()) return int64_t(b.back());
    if (int64_t(*at) == index || forward) return int64_t(*at);
    return at == b.begin() ? 0 : int64_t(*(at - 1));
}

// Text.

void TextGizmo::insertText(std::string_view inserted) {
    // The text is handed over as a copy, so it stays the same through the edit even if the commit
    // callback refreshes the gizmo's render data.
    TextEdit::insert(inserted, std::string(text()), mContext);
    // A new line can put the caret out of view. The flag is set after the insert, so it is served
    // by a later refresh() that finds the gizmo with keyboard focus.
    if (inserted == "\n") mNeedsFocusOnCaret = true;
}

void TextGizmo::deleteBackward() {
    TextEdit::deleteSingleGraphemeOrSelection(std::string(text()), mContext);
    mNeedsFocusOnCaret = true;
}

// The lower end must lie within the text, but an upper end past it is cut to the length: in a text
// of 5 units, 2..9 reads 2..5. A reversed range, or one that cuts through a character, gives
// nothing.
std::optional<std::string> TextGizmo::textInRange(const ui::TextRange& range) {
    const OffsetRange* r = offsetRangeOf(range);
    const int64_t length = textLength();
    if (!r || r->lower < 0 || r->lower > length) return std::nullopt;
    const int64_t upper = std::clamp<int64_t>(r->upper, 0, length);
    const std::vector<size_t>& b = boundaries();
    if (upper < r->lower || !isCharacterBoundary(b, r->lower) || !isCharacterBoundary(b, upper)) return std::nullopt;
    // Offsets count UTF-16 units while the stored text is UTF-8, so both ends are turned into
    // indexes of the stored string before the cut. An "é" held as one code point is one unit but
    // two bytes.
    const std::optional<size_t> from = sameIndexUtf16(text(), r->lower);
    const std::optional<size_t> to = sameIndexUtf16(text(), upper);
    if (!from || !to) return std::nullopt;
    return text().substr(*from, *to - *from);
}

void TextGizmo::replace(const ui::TextRange& range, std::string_view replacement) {
    const OffsetRange* r = offsetRangeOf(range);
    if (!r) return;
    // An undo gives back the selection the replacement was made from, not the replaced range.
    const TextEditingContext::Selection& s = mContext.selection();
    // The reference follows the live selection, so its ends must be copied here, before select()
    // below overwrites them.
    mContext.selectionBeforeEdit = IndexRange{s.startIndex, s.endIndex};
    if (!r->isEmpty()) select(r->lower, r->upper);
    TextEdit::insert(replacement, std::string(text()), mContext);
    // The commit callback prefers this value to the current selection, so it is cleared, or later
    // edits would report the selection from before this one.
    mContext.selectionBeforeEdit.reset();
}

// Selection and marked text.

std::shared_ptr<ui::TextRange> TextGizmo::selectedTextRange() {
    const TextEditingContext::Selection& s = mContext.selection();
    return OffsetRange::make(s.startIndex, s.endIndex);
}

// A null range, or one of another kind, leaves the selection as it was.
void TextGizmo::setSelectedTextRange(const std::shared_ptr<ui::TextRange>& range) {
    const OffsetRange* r = range ? offsetRangeOf(*range) : nullptr;
    if (!r) return;
    if (r->isEmpty()) {
        collapse(r->lower);
        // The affinity is the line a tap put the caret on. A bare offset names no line, so a value
        // left from an earlier caret must not pick one.
        mContext.affinity.reset();
        restartCaretBlink();
        updateCaretLocation();
        return;
    }
    // An upper end before the lower one is raised to it, so 5..2 would select 5..5 and not a
    // reversed range.
    select(r->lower, std::max(r->lower, r->upper));
    updateSelectionGeometry();
}

std::shared_ptr<ui::TextRange> TextGizmo::markedTextRange() {
    const std::optional<IndexRange>& m = mContext.markedRange();
    if (!m) return nullptr;
    return OffsetRange::make(m->lower, m->upper);
}

void TextGizmo::setMarkedText(std::optional<std::string_view> marked, ui::Utf16Range selected) {
    if (!marked) {
        TextEdit::deleteSingleGraphemeOrSelection(std::string(text()), mContext);
        mContext.setMarkedRange(std::nullopt);
        updateSelectionGeometry();
        return;
    }
    const std::optional<IndexRange>& current = mContext.markedRange();
    // The composition starts where the current one does, or at the selection's start when there is
    // none. It is read before the insert, which can move both.
    const int64_t b = current ? current->lower : mContext.selection().startIndex;
    TextEdit::insert(*marked, std::string(text()), mContext);
    // The inner selection counts from the start of the marked text, so it is checked against the
    // boundaries of that text alone, not of the whole text.
    const std::vector<size_t> inMarked = graphemeBoundaries(utf16FromUtf8(*marked));
    const int64_t r = selected.location, g = selected.length;
    if (g < 0 || !isCharacterBoundary(inMarked, r) || !isCharacterBoundary(inMarked, r + g)) return;
    if (g == 0) {
        collapse(mContext.selection().endIndex);
        mContext.affinity.reset();
    }
    // The inner selection is shifted by the start of the composition. Two units of marked text at
    // 4 with the inner selection at 1, length 1, select 5..6 and mark 4..6.
    select(b + r, b + r + g);
    // A boundary inside the marked text alone need not be one in the whole text, where its first
    // characters can join with what stands before them.
    keepSelectionOnBoundaries();
    mContext.setMarkedRange(IndexRange{b, b + utf16Length(*marked)});
    updateSelectionGeometry();
}

// Ends the composition and keeps its text, with the caret at the end of what was marked. With
// nothing marked, a selection still collapses to its end.
void TextGizmo::unmarkText() {
    if (const std::optional<IndexRange> m = mContext.markedRange()) {
        collapse(m->upper);
        mContext.affinity.reset();
    }
    collapse(mContext.selection().endIndex);
    mContext.affinity.reset();
    mContext.setMarkedRange(std::nullopt);
}

// Positions and ranges.

std::shared_ptr<ui::TextPosition> TextGizmo::beginningOfDocument() { return OffsetPosition::make(0); }

std::shared_ptr<ui::TextPosition> TextGizmo::endOfDocument() { return OffsetPosition::make(textLength()); }

// The two positions may come in either order, and the range runs from the smaller offset to the
// larger.
std::shared_ptr<ui::TextRange> TextGizmo::textRange(const ui::TextPosition& from, const ui::TextPosition& to) {
    const OffsetPosition* a = offsetPositionOf(from);
    const OffsetPosition* b = offsetPositionOf(to);
    if (!a || !b) return nullptr;
    return OffsetRange::make(std::min(a->offset, b->offset), std::max(a->offset, b->offset));
}

// Moves by UTF-16 units and does not round to a character, so the result may fall inside one. Both
// 0 and the text's length are valid results; anything outside them gives null.
std::shared_ptr<ui::TextPosition> TextGizmo::position(const ui::TextPosition& from, int64_t offset) {
    const OffsetPosition* p = offsetPositionOf(from);
    if (!p) return nullptr;
    const int64_t v = p->offset + offset;
    if (v < 0 || v > textLength()) return nullptr;
    return OffsetPosition::make(v);
}

std::shared_ptr<ui::TextPosition> TextGizmo::position(const ui::TextPosition& from, ui::TextLayoutDirection direction,
                                                      int64_t k) {
    const OffsetPosition* pos = offsetPositionOf(from);
    if (!pos) return nullptr;
    const int64_t p = pos->offset;
    if (!mRenderData.layoutData || mRenderData.layoutData->lines.empty()) return OffsetPosition::make(p);
    const TextLayoutData& layout = *mRenderData.layoutData;
    // An offset where one line wraps into the next belongs to both, and the affinity tells which
    // of them the caret shows on.
    const std::optional<size_t> line = lineOfIndex(layout, p, mContext.affinity);
    if (!line) return OffsetPosition::make(p);
    using D = ui::TextLayoutDirection;
    if (direction == D::right || direction == D::left) {
        const LineCaret c = lineCaretOffsets(layout.lines[*line], p, 0);
        // A caret past the line's runs (at its end) steps as the line runs.
        const std::optional<TextDirection> d = c.direction ? c.direction : lineDirection(layout.lines[*line]);
        // Left and right are directions on the screen. In a right-to-left line a step right lowers
        // the offset, and a step left turns the sign once more: from 5, one step left gives 6.
        int64_t s = d == TextDirection::rightToLeft ? -k : k;
        // Where the primary and secondary carets stand apart, two directions meet at this offset,
        // and the step is taken the other way round.
        if (c.primary.x != c.secondary.x) s = -s;
        if (direction == D::left) s = -s;
        const int64_t q = p + s;
        if (q < 0 || q > textLength()) return nullptr;
        // A step into a character goes on to its far end.
        return OffsetPosition::make(q == p ? q : nearestBoundary(q, q > p));
    }
    if (direction == D::up || direction == D::down) {
        const int64_t target = int64_t(*line) + (direction == D::up ? -k : k);
        // Moving above the first line or below the last gives null and not the nearest line.
        if (target < 0 || target >= int64_t(layout.lines.size())) return nullptr;
        const TextRange& here = layout.lines[*line].range;
        const TextRange& there = layout.lines[size_t(target)].range;
        // The column is a count of units from the line's start, not a distance on the screen. It
        // stops one short of the target's length, so that the caret stays on that line: column 8
        // on a line of 5 units starting at 20 gives 24. An empty line gives its start.
        const int64_t column = std::max<int64_t>(std::min(p - here.location, there.length - 1), 0);
        // A column inside a character rounds down to its start.
        return OffsetPosition::make(nearestBoundary(there.location + column, false));
    }
    return OffsetPosition::make(p);
}

// Positions of another kind compare as equal, and offset() gives 0 for them, so neither result
// proves that two positions are the same.
std::strong_ordering TextGizmo::compare(const ui::TextPosition& a, const ui::TextPosition& b) {
    const OffsetPosition* x = offsetPositionOf(a);
    const OffsetPosition* y = offsetPositionOf(b);
    if (!x || !y) return std::strong_ordering::equal;
    return x->offset <=> y->offset;
}

int64_t TextGizmo::offset(const ui::TextPosition& from, const ui::TextPosition& to) {
    const OffsetPosition* a = offsetPositionOf(from);
    const OffsetPosition* b = offsetPositionOf(to);
    return a && b ? b->offset - a->offset : 0;
}

std::shared_ptr<ui::TextPosition> TextGizmo::positionWithin(const ui::TextRange& range, ui::TextLayoutDirection farthestIn) {
    const OffsetRange* r = offsetRangeOf(range);
    if (!r) return nullptr;
    using D = ui::TextLayoutDirection;
    if (farthestIn == D::up) return OffsetPosition::make(r->lower);
    if (farthestIn != D::left && farthestIn != D::right) return OffsetPosition::make(r->upper);
    const bool left = farthestIn == D::left;
    std::optional<TextDirection> d;
    // The range's first character is on the line that holds it, whatever line the caret shows on.
    if (mRenderData.layoutData)
        if (const std::optional<size_t> line = lineOfIndex(*mRenderData.layoutData, r->lower, std::nullopt))
            d = mRenderData.layoutData->lines[*line].getDirection(r->lower);
    // With no layout, line or direction to go by, the range is read as left to right.
    if (!d) return OffsetPosition::make(left ? r->lower : r->upper);
    // The lower end is the left one in left-to-right text and the right one in right-to-left text.
    // So right-to-left with right, or left-to-right with left, gives the lower end, and the other
    // two pairs the upper.
    return OffsetPosition::make((*d == TextDirection::rightToLeft) != left ? r->lower : r->upper);
}

std::shared_ptr<ui::TextRange> TextGizmo::characterRangeByExtending(const ui::TextPosition& position,
                                                                    ui::TextLayoutDirection direction) {
    const OffsetPosition* p = offsetPositionOf(position);
    if (!p) return nullptr;
    using D = ui::TextLayoutDirection;
    const int64_t length = textLength();
    // The position is held within the text, so one past the end gives an empty range there.
    if (direction == D::right || direction == D::down) return OffsetRange::make(std::min(p->offset, length), length);
    if (direction == D::left || direction == D::up) return OffsetRange::make(0, std::max<int64_t>(p->offset, 0));
    return nullptr;
}

ui::WritingDirection TextGizmo::baseWritingDirection(const ui::TextPosition& position, ui::TextStorageDirection) {
    const OffsetPosition* p = offsetPositionOf(position);
    // Natural stands for "not known": it is the answer too when no line holds the position, or
    // when the line is empty.
    if (!p || !mRenderData.layoutData) return ui::WritingDirection::natural;
    const std::optional<size_t> line = lineOfIndex(*mRenderData.layoutData, p->offset, mContext.affinity);
    if (!line) return ui::WritingDirection::natural;
    // The line's, as positionWithin reads it for the line's range (at its first character): a
    // caret at the line's end, past its runs, has it too.
    const std::optional<TextDirection> d = lineDirection(mRenderData.layoutData->lines[*line]);
    if (!d) return ui::WritingDirection::natural;
    return *d == TextDirection::rightToLeft ? ui::WritingDirection::rightToLeft : ui::WritingDirection::leftToRight;
}

// Geometry.

graphics::Rect TextGizmo::caretRect(const ui::TextPosition& position) {
    const OffsetPosition* p = offsetPositionOf(position);
    const std::optional<CaretLocation> l = p ? caretLocation(p->offset) : std::nullopt;
    if (!l) return {};
    const Rect r(l->top.primary, l->bottom.primary - l->top.primary);
    // The caret is found in the layer's space, and the inverse of the screen-to-layer matrix takes
    // it to the view. For turned text the result is the upright box around the leaning caret.
    return r.aabbAfterTransform(mScreenToLayer.inverted()).cgRect();
}

graphics::Rect TextGizmo::firstRect(const ui::TextRange& range) {
    const OffsetRange* r = offsetRangeOf(range);
    if (!r) return {};
    const std::optional<CaretLocation> lo = caretLocation(r->lower);
    const std::optional<CaretLocation> hi = caretLocation(r->upper);
    // Both ends need a place in the layout, or the result is an empty rectangle.
    if (!lo || !hi) return {};
    const Float2 origin = lo->top.primary;
    const Rect rect(origin, Float2{hi->bottom.secondary.x, lo->bottom.primary.y} - origin);
    const AffineTransform toView = mScreenToLayer.inverted();
    const Float2 far = rect.origin + rect.size;
    // The four corners are mapped one by one and boxed afterwards, because a turned or skewed
    // rectangle is not upright in the view.
    return Rect::aabbOf(toView * origin, toView * Float2{far.x, origin.y}, toView * far, toView * Float2{origin.x, far.y})
        .cgRect();
}

std::shared_ptr<ui::TextPosition> TextGizmo::closestPosition(graphics::Point point) {
    return OffsetPosition::make(closestIndex({float(point.x), float(point.y)}).index);
}

std::shared_ptr<ui::TextPosition> TextGizmo::closestPosition(graphics::Point, const ui::TextRange& within) {
    return within.start();
}

ui::TextInputTokenizer& TextGizmo::tokenizer() {
    // The tokenizer is built on first use and owned by the gizmo it works on, so the reference
    // returned is good as long as the gizmo lives.
    if (!mTokenizer) mTokenizer = std::make_unique<ui::TextInputStringTokenizer>(*this);
    return *mTokenizer;
}

std::optional<graphics::Rect> TextGizmo::caretRectInWindow() {
    const std::optional<IndexRange>& m = mContext.markedRange();
    const TextEditingContext::Selection& s = mContext.selection();
    // While the input method composes, the whole composition is measured, and otherwise the
    // selection, which may be a bare caret.
    const graphics::Rect r = m ? firstRect(OffsetRange(m->lower, m->upper)) : firstRect(OffsetRange(s.startIndex, s.endIndex));
    return convertToView(r, nullptr);
}

std::shared_ptr<ui::TextRange> TextGizmo::layoutLineRange(const ui::TextPosition& position) {
    const OffsetPosition* p = offsetPositionOf(position);
    if (!p || !mRenderData.layoutData) return nullptr;
    const TextLayoutData& layout = *mRenderData.layoutData;
    const std::optional<size_t> line = lineOfIndex(layout, p->offset, mContext.affinity);
    if (!line) return nullptr;
    const TextRange& r = layout.lines[*line].range;
    const int64_t end = r.location + r.length;
    // The last line has no line after it to be confused with, so its range runs to its very end.
    if (*line + 1 == layout.lines.size()) return OffsetRange::make(r.location, end);
    return OffsetRange::make(r.location, std::max(r.location, nearestBoundary(end - 1, false)));
}

}  // namespace pemlark
