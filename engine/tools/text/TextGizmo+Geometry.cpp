// The text gizmo's geometry from the layout: the line of an index with the caret's line
// preference, caret points (split where runs of opposite direction meet), the position nearest
// to a point, the highlight rectangles of a range, and the selection handles placed on them and
// dragged, with the end a drag keeps in place as the keys' anchor.
#include "engine/tools/text/TextGizmo.hpp"

#include "engine/canvas/Canvas.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pemlark {

namespace {

// A missing direction counts as left to right, so only an explicit right-to-left swaps the caret
// sides below.
bool textIsLeftToRight(const std::optional<TextDirection>& d) { return d != TextDirection::rightToLeft; }

Float2 geometryPoint(const std::pair<float, float>& p) { return {p.first, p.second}; }
std::pair<float, float> geometryPair(Float2 p) { return {p.x, p.y}; }

// The highlight between two caret points of one line.
Rect textHighlightBetween(Float2 p, Float2 q, float lineHeight) { return Rect(std::min(p.x, q.x), p.y, std::abs(q.x - p.x), lineHeight); }

// Half-open: a line at 5 with length 3 holds 5 to 7, and 8 belongs to the next line. An empty
// range holds nothing, and the end of the text is held by no line, so callers handle that index
// themselves.
bool textLineHolds(const TextRange& r, int64_t x) { return r.location <= x && x < r.location + r.length; }

// The end of the selection a handle's drag keeps in place: the one that is not the dragged end
// (tempCaretIndex), else the start.
int64_t fixedSelectionEnd(const TextEditingContext::Selection& s) {
    // With 3..8 selected and 8 being dragged this gives 3; with 3 being dragged it gives 8. When
    // both ends meet, either branch gives the same index.
    return !s.tempCaretIndex || *s.tempCaretIndex != s.startIndex ? s.startIndex : s.endIndex;
}

// start and end are the caret points where the stretch logically begins and ends, for the handles.
// In right-to-left text start may lie to the right of end.
struct TextHighlightSegment {
    std::vector<Rect> rects;
    Float2 start, end;
};

// One line's stretch s..e: one rectangle, or two where a run boundary splits it.
TextHighlightSegment textHighlightSegment(const TextLine& line, int64_t s, int64_t e, const TextGizmo::LineCaret& from, Float2 pe, Float2 se,
                float y, float lineHeight) {
    std::optional<TextGizmo::LineCaret> boundary;
    // Scans back from e for the last index whose two caret positions differ in x, and looks no
    // further, so a stretch is cut at one boundary at most. An empty stretch has nothing to cut.
    if (e > s)
        for (int64_t idx = e; idx >= s; --idx) {
            const TextGizmo::LineCaret c = TextGizmo::lineCaretOffsets(line, idx, y);
            if (c.primary.x == c.secondary.x) continue;
            if (c.direction) boundary = c;
            break;
        }
    const bool ltrStart = textIsLeftToRight(from.direction);
    if (!boundary) {
        const Float2 start = ltrStart ? from.primary : from.secondary;
        const Float2 end = ltrStart ? se : pe;
        return {{textHighlightBetween(start, end, lineHeight)}, start, end};
    }
    const bool ltrBoundary = textIsLeftToRight(boundary->direction);
    // The near point closes the rectangle that begins at s, the far point opens the one that
    // finishes at e. Which caret side is which depends on the direction at the boundary.
    const Float2 nearPoint = ltrBoundary ? boundary->secondary : boundary->primary;
    const Float2 farPoint = ltrBoundary ? boundary->primary : boundary->secondary;
    const Float2 start = ltrStart ? from.secondary : from.primary;
    const Float2 end = ltrBoundary ? pe : se;
    // A boundary exactly at s makes start equal the near point, so the first rectangle has no
    // width and the start moves to the far point, where the visible highlight begins. A boundary
    // at e moves the end to the near point in the same way.
    return {{textHighlightBetween(start, nearPoint, lineHeight), textHighlightBetween(farPoint, end, lineHeight)},
            start == nearPoint ? farPoint : start, end == farPoint ? nearPoint : end};
}

}  // namespace

std::optional<size_t> TextGizmo::lineOfIndex(const TextLayoutData& layout, int64_t index,
                                             std::optional<int64_t> linePreference) {
    const size_t n = layout.lines.size();
    if (n == 0) return std::nullopt;
    for (size_t i = 0; i + 1 < n; ++i) {
        const TextRange& r = layout.lines[i].range;
        if (textLineHolds(r, index) || (index == r.location + r.length && linePreference == int64_t(i))) return i;
    }
    return n - 1;
}

TextGizmo::LineCaret TextGizmo::lineCaretOffsets(const TextLine& line, int64_t index, float y) {
    LineCaret c;
    double primary = line.frame.minX(), secondary = primary;
    // Without a typeset line both positions stay at the frame's left edge, so the caret never
    // looks split there.
    if (line.typesetLine) std::tie(primary, secondary) = line.getOffsetFor(index);
    c.primary = {float(primary), y};
    c.secondary = {float(secondary), y};
    c.direction = line.getDirection(index);
    return c;
}

std::optional<TextGizmo::CaretLocation> TextGizmo::caretLocation(const TextLayoutData& layout, int64_t index,
                                                                 std::optional<int64_t> linePreference) {
    const std::optional<size_t> l = lineOfIndex(layout, index, linePreference);
    if (!l) return std::nullopt;
    const TextLine& line = layout.lines[*l];
    const auto y = float(line.frame.minY());
    const LineCaret c = lineCaretOffsets(line, index, y);
    // The layout's line height sets the caret's length, so the second pair of points is the first
    // moved straight down in layer space.
    const Float2 down{0, layout.lineHeight};
    return CaretLocation{{c.primary, c.secondary, c.direction}, {c.primary + down, c.secondary + down, c.direction}};
}

TextGizmo::IndexOnLine TextGizmo::closestIndexInLayer(const TextLayoutData& layout, Float2 p) {
    const Rect& b = layout.textBounds;
    // std::clamp needs its upper bound no smaller than its lower one; the inner max keeps that
    // true for bounds of negative size.
    p.x = std::clamp(p.x, b.minX(), std::max(b.minX(), b.maxX()));
    p.y = std::clamp(p.y, b.minY(), std::max(b.minY(), b.maxY()));
    const auto n = int64_t(layout.lines.size());
    if (n == 0) return {0, 0};
    const float row = std::trunc(p.y / std::max(layout.lineSpacing, 1.0f));
    const int64_t line = std::isfinite(row) ? std::clamp<int64_t>(int64_t(std::clamp(row, -1.0f, float(n))), 0, n - 1) : 0;
    const TextLine& l = layout.lines[size_t(line)];
    if (!l.typesetLine) return {l.range.location, line};
    // The line's query subtracts its own start and steps back over a closing line break.
    return {l.getStringIndex({p.x, p.y}), line};
}

// Expects a <= b. None means the layout has no line for b, while a default geometry means that no
// line holds a, as when a is the end of the text. Points are at the top of their lines, in layer
// space.
std::optional<TextGizmo::SelectionGeometry> TextGizmo::selectionGeometry(int64_t a, int64_t b,
                                                                         const TextLayoutData& layout,
                                                                         int64_t textLength) {
    const std::vector<TextLine>& lines = layout.lines;
    std::optional<size_t> startLine, endLine;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Tested before b, since finding b ends the loop and both may be on the same line.
        if (!startLine && textLineHolds(lines[i].range, a)) startLine = i;
        if (textLineHolds(lines[i].range, b)) {
            endLine = i;
            break;
        }
        if (i + 1 == lines.size()) {
            // The end of the text falls past the last line's half-open range but still belongs to
            // that line. A smaller b found nowhere means the layout does not cover the text, so
            // there is no geometry.
            if (b < textLength) return std::nullopt;
            endLine = i;
        }
    }
    if (!endLine) return std::nullopt;
    if (!startLine) return SelectionGeometry{};

    const float h = layout.lineHeight;
    const TextLine& first = lines[*startLine];
    const auto y0 = float(first.frame.minY());
    const LineCaret start = lineCaretOffsets(first, a, y0);
    const bool oneLine = *endLine == *startLine;
    const int64_t d = oneLine ? b : first.range.location + first.range.length;
    const LineCaret dEnd = lineCaretOffsets(first, d, y0);
    TextHighlightSegment head = textHighlightSegment(first, a, d, start, dEnd.primary, dEnd.secondary, y0, h);

    SelectionGeometry g;
    g.startPoint = head.start;
    g.endPoint = head.end;
    g.rects = std::move(head.rects);
    if (!oneLine) {
        const TextLine& last = lines[*endLine];
        const auto yn = float(last.frame.minY());
        // One rectangle covers all the lines strictly between. With a spacing of 20, a first line
        // at 0 and a last line at 60, it reaches from 20 to 60.
        if (*endLine - *startLine >= 2)
            g.rects.push_back(Rect(0, y0 + layout.lineSpacing, layout.textBounds.size.x, yn - (y0 + layout.lineSpacing)));
        const int64_t f = last.range.location;
        const LineCaret from = lineCaretOffsets(last, f, yn);
        const LineCaret to = lineCaretOffsets(last, b, yn);
        TextHighlightSegment tail = textHighlightSegment(last, f, b, from, to.primary, to.secondary, yn, h);
        g.rects.insert(g.rects.end(), tail.rects.begin(), tail.rects.end());
        g.endPoint = tail.end;
    }
    // A caret keeps its start and end points but has no highlight.
    if (a == b) g.rects.clear();
    return g;
}

std::optional<TextGizmo::CaretLocation> TextGizmo::caretLocation(int64_t index) const {
    if (!mRenderData.layoutData) return std::nullopt;
    // The context's affinity serves as the line preference, which decides the line for an index
    // shared by two.
    return caretLocation(*mRenderData.layoutData, index, mContext.affinity);
}

TextGizmo::IndexOnLine TextGizmo::closestIndex(Float2 viewPoint) const {
    if (!mRenderData.layoutData) return {0, 0};
    // A text squashed flat has no place under the point: the caret's stays.
    const std::optional<AffineTransform> toLayer = layerToScreen().inverse();
    if (!toLayer) return {mContext.selection().startIndex, mContext.affinity.value_or(0)};
    return closestIndexInLayer(*mRenderData.layoutData, *toLayer * viewPoint);
}

void TextGizmo::updateSelectionGeometry() {
    TextEditingContext::Selection s = mContext.selection();
    if (!mRenderData.layoutData) {
        s.selectionHighlightRects.reset();
        mContext.setSelection(std::move(s));
        return;
    }
    const TextLayoutData& layout = *mRenderData.layoutData;
    const int64_t length = textLength();
    // The results are stored in the context first, because placing the handles reads the points
    // and rectangles back from there.
    if (const std::optional<SelectionGeometry> g = selectionGeometry(s.startIndex, s.endIndex, layout, length)) {
        s.startPoint = geometryPair(g->startPoint);
        mContext.setSelection(s);
        s.endPoint = geometryPair(g->endPoint);
        mContext.setSelection(s);
        s.selectionHighlightRects = g->rects;
        mContext.setSelection(s);
        if (mSelectionStartHandle) mSelectionStartHandle->setHidden(false);
        if (mSelectionEndHandle) mSelectionEndHandle->setHidden(false);
        placeSelectionHandles();
    } else {
        // The layout cannot show this selection, so it shrinks to its start, and the line
        // preference is dropped with it.
        collapse(s.startIndex);
        mContext.affinity.reset();
    }
    if (const std::optional<IndexRange>& marked = mContext.markedRange())
        if (const std::optional<SelectionGeometry> g =
                selectionGeometry(marked->lower, std::max(marked->lower, marked->upper), layout, length);
            g && !g->rects.empty())
            mContext.markedRangeHighlights = g->rects;
}

void TextGizmo::placeSelectionHandles() {
    const TextEditingContext::Selection& s = mContext.selection();
    if (!mRenderData.layoutData || s.isCaret() || !s.selectionHighlightRects || s.selectionHighlightRects->empty() ||
        !mSelectionStartHandle || !mSelectionEndHandle)
        return;
    const AffineTransform toScreen = layerToScreen();
    // Only the rotation goes into the handle's transform. The zoom goes into its height instead,
    // so at zoom 2 a line height of 20 gives a handle 40 tall while its width stays fixed.
    const float angle = toScreen.decompose().rotation;
    const graphics::AffineTransform turn{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0};
    const std::vector<Rect>& rects = *s.selectionHighlightRects;
    const double height = toScreen.transformedLength(mRenderData.layoutData->lineHeight);
    const auto place = [&](TextSelectionHandle& handle, Float2 point, float rectHeight) {
        handle.setTransform(turn);
        handle.setBounds({{0, 0}, {TextSelectionHandle::WIDTH, height}});
        // The stored point is the caret's top, so half the height is added in layer space, before
        // the transform, which keeps the handle centred on a rotated line.
        const Float2 centre = toScreen * (point + Float2{0, rectHeight / 2});
        handle.setCenter({centre.x, centre.y});
    };
    place(*mSelectionStartHandle, geometryPoint(s.startPoint), rects.front().size.y);
    place(*mSelectionEndHandle, geometryPoint(s.endPoint), rects.back().size.y);
}

void TextGizmo::selectionHandleDragged(TextSelectionHandle& handle) {
    const int64_t i = closestIndex(handle.dragLocation()).index;
    TextEditingContext::Selection s = mContext.selection();
    if (handle.dragState().isBegan()) {
        // Records which end is moving, so the other one stays fixed for the rest of the drag.
        s.tempCaretIndex = handle.idX != 0 ? s.endIndex : s.startIndex;
        mContext.setSelection(s);
    }
    const int64_t fixed = fixedSelectionEnd(s);
    // Ordering the ends lets a handle cross the other: from 3..8, dragging the end to 1 gives 1..3
    // with 1 as the moving index, so the next event still finds 3 as the fixed end. The new
    // selection has no points or rectangles until the update below fills them in.
    TextEditingContext::Selection next{std::min(fixed, i), std::max(fixed, i)};
    next.tempCaretIndex = i;
    mContext.setSelection(next);
    updateSelectionGeometry();
    placeSelectionHandles();
}

std::shared_ptr<ui::TextPosition> TextGizmo::selectionAnchor() {
    const TextEditingContext::Selection& s = mContext.selection();
    if (!s.tempCaretIndex) return nullptr;
    // While panning selects, the stored index is itself the anchor; otherwise it is the moving
    // end, and the anchor is the opposite one.
    return ui::TextOffsetPosition::make(mPanSelects ? *s.tempCaretIndex : fixedSelectionEnd(s));
}

}  // namespace pemlark
