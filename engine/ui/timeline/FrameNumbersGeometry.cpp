/*
 * Computes the ruler's cells, labels, cursor and marker geometry from the arguments alone, keeping
 * no state. rulerCellGrouping() chooses how many frames a cell holds; layoutRulerCells() then
 * walks the cells from the scroll offset and asks rulerShowsLabel() about each, which combines
 * rulerLabelSpan() and rulerLabelStep(). The label functions must be given the same grouping and
 * rate as the layout, or text and spacing disagree. The cursor, loop and marker functions can be
 * called on their own and share the same mapping from frames to x.
 */
#include "engine/ui/timeline/FrameNumbersGeometry.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace pemlark::timeline {

namespace {

// A rate this high already groups a whole ruler into one cell; the bound keeps the integer
// conversion defined.
constexpr double MAX_RATE = 1'000'000;

// Counts 1 for 0 to 9, 2 for 10 to 99 and so on; a negative value counts as 0, without its sign.
int64_t decimalDigits(int64_t value) {
    int64_t digits = 1;
    for (value = std::max<int64_t>(value, 0); value >= 10; value /= 10) ++digits;
    return digits;
}

// C++ division truncates toward zero, which would put frame 0 in second 0 together with frame 1.
// Rounding down gives -1 / 24 = -1 instead. The divisor must not be 0; callers pass at least 1.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Replaces a zero, negative or non-finite width by a tiny one, so that it can be divided by.
double usableWidth(double width) {
    return std::isfinite(width) && width > 0 ? width : 0.0001;
}

}  // namespace

// 23.976 becomes 24 and 0.4 becomes 1. NaN has to be caught first, since it would slip past the
// comparison below and into the integer conversion.
int64_t rulerFrameRate(double fps) {
    if (!std::isfinite(fps)) return 1;
    const double rounded = std::round(fps);
    if (rounded < 1) return 1;
    return int64_t(std::min(rounded, MAX_RATE));
}

RulerCellGrouping rulerCellGrouping(double zoomWidth, bool hasTimeline, bool hasEditor, int64_t rate) {
    const double w = usableWidth(zoomWidth);
    if (hasTimeline && hasEditor && w >= RulerMetrics::MIN_CELL_WIDTH) return {1, w};
    if (hasTimeline && !hasEditor) return {1, 80};
    const int64_t r = std::max<int64_t>(rate, 1);
    // The fewest whole seconds that reach the minimum width. At rate 24, frames of 5 points need 1
    // second (24 frames, 120 points); frames of 0.1 points give 20 / 2.4 = 8.3, so 9 seconds (216
    // frames, 21.6 points).
    const double seconds = std::max(std::ceil(RulerMetrics::MIN_CELL_WIDTH / (w * double(r))), 1.0);
    const int64_t frames = int64_t(seconds) * r;
    return {frames, w * double(frames)};
}

int64_t rulerLabelCharacters(int64_t frame, int64_t framesPerCell, int64_t rate) {
    if (framesPerCell < 2) return decimalDigits(frame);
    // Frame 1 opens second 0, hence frame - 1. At rate 24, frame 241 reads "10s": two digits and
    // the letter, so 3.
    return decimalDigits(floorDiv(frame - 1, std::max<int64_t>(rate, 1))) + 1;
}

double rulerLabelSpan(int64_t frame, double cellWidth, int64_t framesPerCell, int64_t rate) {
    if (framesPerCell >= 2 && floorDiv(frame - 1, std::max<int64_t>(rate, 1)) == 0) return 1;
    const double characters = double(rulerLabelCharacters(frame, framesPerCell, rate));
    // Measured in cells, not points: frame 100 in 20-point cells needs (7 * 3 + 60) / 20 = 4.05.
    const double span = (RulerMetrics::LABEL_POINTS_PER_CHARACTER * characters + RulerMetrics::LABEL_PADDING) /
                        usableWidth(cellWidth);
    return std::max(span, 1.0);
}

// Picks from a 1, 2, 4, 8 series for frames or 1, 2, 3, 4 for seconds, and multiplies by ten for
// every four cells of extra span. For single frames, span 4.05 gives 8, and span 6 gives 10 * 2 =
// 20. The result is in frames, so a seconds step is multiplied by the cell's frames.
int64_t rulerLabelStep(double span, int64_t framesPerCell) {
    static constexpr std::array<int64_t, 4> frameSteps{1, 2, 4, 8};
    static constexpr std::array<int64_t, 4> secondSteps{1, 2, 3, 4};
    const double e = std::max(span, 1.0) - 1;
    const auto& table = framesPerCell == 1 ? frameSteps : secondSteps;
    const double decade = std::pow(10.0, std::floor(e / 4));
    const double step = decade * double(table[size_t(int64_t(std::trunc(e)) % 4)]);
    // The cap keeps the conversion to an integer defined when the power grows huge.
    const double frames = std::min(step * double(std::max<int64_t>(framesPerCell, 1)), 1e15);
    return std::max<int64_t>(int64_t(frames), 1);
}

// The span is worked out for each frame, so the spacing widens as numbers get longer: in 20-point
// single-frame cells, labels come every 4 frames below 100 and every 8 from there on. At a span of
// 4.05, frames up to 2 away from the current one stay blank.
bool rulerShowsLabel(int64_t frame, double cellWidth, int64_t framesPerCell, int64_t rate, int64_t currentFrame) {
    const double span = rulerLabelSpan(frame, cellWidth, framesPerCell, rate);
    if (std::abs(double(currentFrame - frame)) < span / 2) return false;
    const int64_t step = rulerLabelStep(span, framesPerCell);
    // Frame labels fall on multiples of the step (8, 16, 24), second labels on the first frame of
    // a second (1, 25, 49 at rate 24).
    return framesPerCell < 2 ? frame % step == 0 : (frame - 1) % step == 0;
}

std::string rulerLabelText(int64_t frame, int64_t framesPerCell, int64_t rate) {
    if (framesPerCell < 2) return std::to_string(frame);
    return std::to_string(floorDiv(frame - 1, std::max<int64_t>(rate, 1))) + "s";
}

// Scrolling can cut a cell at either edge, so more cells are needed than fit exactly: 1000 points
// of 120-point cells give 9 + 2 = 11. The negated test also catches a NaN width.
int64_t rulerCellCount(double rulerWidth, double widthPerCell) {
    if (!(widthPerCell > 0) || !std::isfinite(rulerWidth) || rulerWidth <= 0) return 2;
    return int64_t(std::ceil(rulerWidth / widthPerCell)) + 2;
}

// With 10-point frames, an 800-point ruler shows 80; a 50-frame clip therefore gets 80 + 40
// frames, 1200 points.
double rulerContentWidth(double rulerWidth, double zoomWidth, int64_t lastFrameOfClip) {
    const double w = usableWidth(zoomWidth);
    const double visible = std::isfinite(rulerWidth) && rulerWidth > 0 ? std::ceil(rulerWidth / w) : 0;
    const double frames = std::max(visible, double(lastFrameOfClip));
    return w * (frames + 40);
}

std::vector<RulerCell> layoutRulerCells(const RulerLayoutInput& in) {
    const double wpc = in.grouping.widthPerCell;
    if (!(wpc > 0)) return {};
    const int64_t fpc = in.grouping.framesPerCell;
    // The first cell at or left of the offset, never before frame 1. With offset 250, inset 1 and
    // 120-point cells of 24 frames, floor(249 / 120) = 2: the first cell starts at x 241 and shows
    // frame 49.
    const int64_t firstCell = int64_t(std::max(std::floor((in.contentOffsetX - in.contentLeftInset) / wpc), 0.0));
    const int64_t firstFrameIndex = firstCell * fpc;
    const bool shortTick = (wpc < 120 && fpc > 1) || wpc < 40;
    std::vector<RulerCell> cells;
    // A negative count is raised to 0 first; converted to size_t it would ask for an enormous
    // reserve.
    cells.reserve(size_t(std::max<int64_t>(in.cellCount, 0)));
    for (int64_t i = 0; i < in.cellCount; ++i) {
        RulerCell c;
        c.frame = {{in.contentLeftInset + wpc * double(firstCell + i), in.markerAreaHeight}, {wpc, RulerMetrics::CELL_HEIGHT}};
        c.frameNumber = i * fpc + firstFrameIndex + 1;
        c.showsLabel = rulerShowsLabel(c.frameNumber, wpc, fpc, in.rate, in.currentFrame);
        c.tickTop = shortTick ? RulerMetrics::SHORT_TICK_TOP : RulerMetrics::LONG_TICK_TOP;
        cells.push_back(c);
    }
    return cells;
}

// With one frame per cell, frames 1, 5, 9 and so on are full strength whether labelled or not;
// grouped cells follow their label.
double rulerTickOpacity(int64_t frame, int64_t framesPerCell, bool showsLabel) {
    if (framesPerCell == 1) return (frame - 1) % 4 == 0 ? 1.0 : 0.5;
    return showsLabel ? 1.0 : 0.5;
}

// The inverse of the cell layout: with inset 1 and 10-point frames, x 25 gives floor(2.4) + 1 =
// frame 3. A non-finite result counts as frame 1, and the clamp keeps the conversion in range.
int64_t rulerFrameAtX(double x, double contentLeftInset, double widthPerFrame) {
    const double f = std::floor((x - contentLeftInset) / usableWidth(widthPerFrame));
    if (!std::isfinite(f)) return 1;
    return int64_t(std::clamp(f, -1e15, 1e15)) + 1;
}

// For 10-point frames and a 20-point label of 2 characters the candidates are 12, 32, 27 and 30,
// so 32 wins. Including the foot's width keeps the tab from being narrower than its foot.
double playCursorWidth(double widthPerFrame, double labelWidth, int64_t labelCharacters) {
    const double d = widthPerFrame + 2;
    const double chars = double(labelCharacters + 1);
    return std::max(d, std::max({labelWidth + 12, 9 * chars, 30.0}));
}

// The foot is centred under the tab: at width 32 with 10-point frames it runs from x 10 to 22.
std::vector<PlayCursorCorner> playCursorOutline(double width, double height, double widthPerFrame) {
    const double d = widthPerFrame + 2;
    const double shoulder = 0.8 * height;
    return {
        {{0, 0}, 4},
        {{width, 0}, 4},
        {{width, shoulder}, 3.2},
        {{(width + d) / 2, height}, 0},
        {{(width - d) / 2, height}, 0},
        {{0, shoulder}, 3.2},
    };
}

// The container starts half the reach left of the ruler, so the tab may overhang there without
// being clipped, and its right edge is the ruler's. The cursor's x is shifted back by the same
// amount. Narrow example: inset 1, 5-point frames, frame 1, no scroll, tab 30. The container
// starts at -15 and the cursor at 1 inside it, so the tab spans -14 to 16, centred on the frame's
// left edge at 1.
PlayCursorPlacement placePlayCursor(double leftContentInset, double widthPerFrame, int64_t currentFrame,
                                    double contentOffsetX, double cursorWidth, bool narrow, double rulerWidth,
                                    double markerAreaHeight) {
    const double w = widthPerFrame;
    const double centre = leftContentInset + w * double(currentFrame - 1) - contentOffsetX + w / 2;
    const double shift = narrow ? -w / 2 : 0;
    const double x = centre + shift - cursorWidth / 2;
    const double reach = narrow ? cursorWidth : cursorWidth - w;
    PlayCursorPlacement p;
    p.container = {{-reach / 2, markerAreaHeight}, {reach / 2 + rulerWidth, RulerMetrics::CELL_HEIGHT}};
    p.cursor = {{x + reach / 2, 0}, {cursorWidth, RulerMetrics::CELL_HEIGHT}};
    return p;
}

// 3-point frames give 2; above 8 points a frame the threshold is 0 and only an exact hit matches.
int64_t cursorSnapThreshold(double zoomWidth) {
    return int64_t(std::trunc(RulerMetrics::SNAP_REACH / usableWidth(zoomWidth)));
}

int64_t snappedFrame(int64_t frame, const std::optional<CursorSnappingContext>& snapping) {
    if (!snapping || snapping->snapFrames.empty()) return frame;
    // The list order decides, not the distance: with threshold 2 and candidates 10 then 13, frame
    // 12 snaps to 10.
    for (const int64_t s : snapping->snapFrames)
        if (std::abs(s - frame) <= snapping->frameThreshold) return std::max<int64_t>(s, 1);
    return frame;
}

std::optional<graphics::Rect> loopBandFrame(bool enabled, std::optional<int64_t> start, std::optional<int64_t> end,
                                            int64_t lastFrameOfClip, double contentLeftInset, double widthPerFrame,
                                            double markerAreaHeight, double rulerHeight) {
    if (!enabled) return std::nullopt;
    const int64_t s = start.value_or(1);
    const int64_t e = end.value_or(lastFrameOfClip);
    const double x = contentLeftInset + widthPerFrame * double(s - 1);
    // The end frame is included, so the band reaches its right edge: frames 3...5 at 10 points
    // with inset 1 run from 21 to 51. An end before the start gives width 0.
    const double width = contentLeftInset + widthPerFrame * double(e) - x;
    return graphics::Rect{{x, markerAreaHeight}, {std::max(width, 0.0), rulerHeight}};
}

int64_t markerLabelWidthInFrames(std::string_view comment, double zoomWidth) {
    int64_t characters = 0;
    // Counts UTF-8 characters by skipping continuation bytes, whose top two bits are 10; a
    // two-byte letter counts once.
    for (const char c : comment) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return int64_t(std::min(std::ceil(11.0 * double(characters) / usableWidth(zoomWidth)), 1e15));
}

// With offset 0, width 100, inset 1 and 10-point frames the result is 1...10: the start falls in
// the inset and is raised to the first frame.
std::optional<std::pair<int64_t, int64_t>> rulerVisibleFrames(double contentOffsetX, double width, double contentLeftInset,
                                                              double zoomWidth) {
    const double w = usableWidth(zoomWidth);
    const double first = std::floor((contentOffsetX - contentLeftInset) / w);
    const double last = std::floor((contentOffsetX + width - contentLeftInset) / w);
    if (!std::isfinite(first) || !std::isfinite(last) || first > std::max(last, 0.0)) return std::nullopt;
    return std::pair<int64_t, int64_t>{int64_t(std::clamp(std::max(first, 0.0), 0.0, 1e15)) + 1,
                                       int64_t(std::clamp(std::max(last, 0.0), 0.0, 1e15)) + 1};
}

std::vector<size_t> visibleMarkerRun(std::span<const RulerMarker> sorted, int64_t first, int64_t last) {
    const auto meets = [&](const RulerMarker& m) { return m.endFrame >= first && m.startFrame <= last; };
    // Tells whether a comment runs into view: one from frame 12 covering 10 frames reaches 22,
    // which meets a view starting at 20.
    const auto reaches = [&](size_t k) {
        return k < sorted.size() && sorted[k].startFrame + sorted[k].labelFrames >= first;
    };
    std::vector<size_t> run;
    size_t k = 0;
    while (k < sorted.size() && !meets(sorted[k])) ++k;
    if (k < sorted.size()) {
        // The earlier marker goes in first, so the positions stay in ascending order.
        if (k > 0 && reaches(k - 1)) run.push_back(k - 1);
        for (; k < sorted.size() && meets(sorted[k]); ++k) run.push_back(k);
    } else if (!sorted.empty() && reaches(sorted.size() - 1)) {
        run.push_back(sorted.size() - 1);
    }
    return run;
}

std::optional<double> markerLabelLimit(int64_t startFrame, std::optional<int64_t> nextStart, double widthPerFrame) {
    if (!nextStart) return std::nullopt;
    return double(*nextStart - startFrame) * widthPerFrame;
}

// The view starts 8 points left of the marker's first frame. Single example: frame 3 at 10 points,
// next marker at 6, fit 50, inset 9. The label is held to 30, the width is 38 and x is 20 + 9 - 8
// = 21.
MarkerViewLayout layoutMarkerView(int64_t startFrame, int64_t endFrame, std::optional<int64_t> nextStart,
                                  double widthPerFrame, double leftInset, double fitWidth) {
    const double w = widthPerFrame;
    const double m = double(startFrame - 1) * w;
    const double span = double(endFrame - startFrame + 1) * w;
    MarkerViewLayout out;
    out.single = startFrame == endFrame;
    if (out.single) {
        const std::optional<double> limit = markerLabelLimit(startFrame, nextStart, w);
        // The one-frame minimum is applied last, so it wins over a closer limit or a shorter
        // comment.
        out.labelWidth = std::max(w, limit ? std::min(*limit, fitWidth) : fitWidth);
        out.labelCentred = true;
    } else {
        out.labelWidth = span;
        out.labelCentred = false;
    }
    const double width = std::max(std::max(span, out.labelWidth) + 8, 20.0);
    out.frame = {{m + leftInset - 8, 0}, {width, 20}};
    return out;
}

std::vector<PlayCursorCorner> singleFrameMarkerOutline() {
    return {{{0, 0}, 3}, {{16, 0}, 3}, {{16, 7}, 1}, {{8, 16}, 1}, {{0, 7}, 1}};
}

// A bar with a pointed leg at each end, tips at x 8 and p + 8; p = 100 gives 116 points in all.
// Drawn from the origin of the view that layoutMarkerView() places, the left tip meets the first
// frame's left edge.
std::vector<PlayCursorCorner> rangeMarkerOutline(double p) {
    return {{{0, 0}, 3}, {{p + 16, 0}, 3}, {{p + 16, 7}, 1}, {{p + 8, 16}, 1},
            {{p + 8, 3}, 1}, {{8, 3}, 1},    {{8, 16}, 1},      {{0, 7}, 1}};
}

}  // namespace pemlark::timeline
