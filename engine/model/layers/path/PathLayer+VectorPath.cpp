// A path layer's geometry as vector path commands: the plain and the rounded conversion, the
// trim of each subpath and the vector shape of the render data. The commands are refilled in
// place, keeping their storage.
#include "engine/model/layers/path/PathLayer.hpp"

#include "engine/foundation/Line.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pemlark {
namespace {

constexpr float CORNER_FULL_TURN = 6.283185f;  // one unit below the float nearest 2π
constexpr float CORNER_HALF_TURN = 3.1415925f;  // one unit below the float nearest π
constexpr float CORNER_MINIMUM_ARC_RADIUS = 0.5f;
constexpr float CORNER_JOIN_TOLERANCE = 0.01f;

using Command = VectorPathCommand;

bool isZero(Float2 v) { return v.x == 0 && v.y == 0; }

// The segment from a to b: a line when both facing handles are zero.
Command segmentCommand(const PathControlPoint& a, const PathControlPoint& b) {
    if (isZero(a.outControl) && isZero(b.inControl)) return Command::lineTo(b.position);
    return Command::curveTo(b.position, a.position + a.outControl, b.position + b.inControl);
}

bool trimsAnything(float startTrim, float endTrim) { return !(startTrim == 0 && endTrim == 1); }

// A rounded corner's arc, its tangent points on both edges and whether it starts where the
// previous corner's arc ended.
struct CornerArc {
    Float2 arcStart, arcEnd, center;
    float startAngle = 0, endAngle = 0;
    float requestedRadius = 0, arcRadius = 0;
    bool joinsPrevious = false;
};

// One subpath of the rounded conversion: its points, which of them are rounded corners and the
// neighbours of each (wrapping round a closed subpath; a closed single point is its own).
class RoundedSubpath {
public:
    RoundedSubpath(const Path& path, int64_t subpathIndex, std::vector<uint8_t>& roundedScratch)
        : mPath(path), mIndex(subpathIndex), mSubpath(path.subpaths[size_t(subpathIndex)]),
          mN(int64_t(mSubpath.controlPoints.size())), mRounded(roundedScratch) {
        mRounded.assign(size_t(mN), 0);
        for (int64_t j = 0; j < mN; ++j) mRounded[size_t(j)] = qualifies(j);
    }

    [[nodiscard]] std::optional<int64_t> previousIndex(int64_t j) const {
        if (j > 0) return j - 1;
        return mSubpath.closed ? std::optional<int64_t>(mN - 1) : std::nullopt;
    }
    [[nodiscard]] std::optional<int64_t> nextIndex(int64_t j) const {
        if (j < mN - 1) return j + 1;
        return mSubpath.closed ? std::optional<int64_t>(0) : std::nullopt;
    }
    [[nodiscard]] bool rounded(std::optional<int64_t> j) const { return j && mRounded[size_t(*j)] != 0; }
    [[nodiscard]] bool allRounded() const {
        return std::all_of(mRounded.begin(), mRounded.end(), [](uint8_t r) { return r != 0; });
    }
    [[nodiscard]] const PathControlPoint& point(int64_t j) const { return mSubpath.controlPoints[size_t(j)]; }
    [[nodiscard]] float requestedRadius(int64_t j) const {
        const auto it = mPath.cornerRadius.find({mIndex, j});
        return it == mPath.cornerRadius.end() ? 0.0f : it->second;
    }

    [[nodiscard]] std::optional<CornerArc> corner(int64_t j) const {
        if (!mRounded[size_t(j)]) return std::nullopt;
        const std::optional<int64_t> p = previousIndex(j), n = nextIndex(j);
        const bool prevRounded = rounded(p), nextRounded = rounded(n);
        const Float2 current = point(j).position;
        const Float2 edgeIn = current - point(*p).position;
        const Float2 edgeOut = point(*n).position - current;
        if (isZero(edgeIn) || isZero(edgeOut)) return std::nullopt;
        const float len1 = length(edgeIn), len2 = length(edgeOut);
        const Float2 d1 = edgeIn / len1, d2 = edgeOut / len2;
        const float maxPrev = prevRounded ? len1 / 2 : len1;
        const float maxNext = nextRounded ? len2 / 2 : len2;
        CornerArc arc;
        arc.requestedRadius = requestedRadius(j);
        const float r = std::min(std::min(maxPrev, arc.requestedRadius), maxNext);
        arc.arcStart = current - d1 * r;
        arc.arcEnd = current + d2 * r;
        const Line line1(arc.arcStart, arc.arcStart + Float2{d1.y, -d1.x});
        const Line line2(arc.arcEnd, arc.arcEnd + Float2{d2.y, -d2.x});
        const std::optional<Float2> center = line2.intersection(line1);
        if (!center) return std::nullopt;
        arc.center = *center;
        arc.arcRadius = length(arc.arcStart - arc.center);
        if (!(arc.arcRadius > CORNER_MINIMUM_ARC_RADIUS)) return std::nullopt;
        arc.joinsPrevious = prevRounded && maxPrev < arc.requestedRadius && std::abs(len1 / 2 - arc.arcRadius) < CORNER_JOIN_TOLERANCE;
        arc.startAngle = std::atan2(arc.arcStart.y - arc.center.y, arc.arcStart.x - arc.center.x);
        arc.endAngle = std::atan2(arc.arcEnd.y - arc.center.y, arc.arcEnd.x - arc.center.x);
        return arc;
    }

    // The commands that arrive at point j: to its arc (a line first unless it joins the
    // previous arc) or to the point itself.
    void emitEntry(int64_t j, const std::optional<CornerArc>& arc, std::vector<Command>& out,
                   PathCornerRadiusInfo& info) const {
        if (arc) {
            if (arc->arcRadius < arc->requestedRadius) info.reducedCornerRadius[{mIndex, j}] = arc->arcRadius;
            if (!arc->joinsPrevious) out.push_back(Command::lineTo(arc->arcStart));
            const float e = arc->endAngle >= arc->startAngle ? arc->endAngle : arc->endAngle + CORNER_FULL_TURN;
            const bool negative = e - arc->startAngle >= CORNER_HALF_TURN;  // the shorter way round
            out.push_back(Command::circleArc(arc->center, arc->arcRadius, arc->startAngle, arc->endAngle, negative));
            return;
        }
        const int64_t p = *previousIndex(j);
        const PathControlPoint& previous = point(p);
        const PathControlPoint& current = point(j);
        // The line after a rounded corner ignores the point's incoming handle.
        if ((isZero(previous.outControl) && isZero(current.inControl)) || rounded(p))
            out.push_back(Command::lineTo(current.position));
        else
            out.push_back(Command::curveTo(current.position, previous.position + previous.outControl,
                                           current.position + current.inControl));
    }

    [[nodiscard]] int64_t count() const { return mN; }
    [[nodiscard]] bool closed() const { return mSubpath.closed; }

private:
    // Two neighbours, no handles and a stored radius above 0.
    [[nodiscard]] uint8_t qualifies(int64_t j) const {
        if (!previousIndex(j) || !nextIndex(j)) return 0;
        const PathControlPoint& p = point(j);
        if (!isZero(p.inControl) || !isZero(p.outControl)) return 0;
        return requestedRadius(j) > 0 ? 1 : 0;
    }

    const Path& mPath;
    int64_t mIndex;
    const Path::Subpath& mSubpath;
    int64_t mN;
    std::vector<uint8_t>& mRounded;
};

}  // namespace

void PathLayer::calculateVectorPathWithoutCornerRadius(const Path& path, float startTrim, float endTrim,
                                                       VectorPath& result) {
    std::vector<Command>& out = result.commands;
    out.clear();
    const bool trimmed = trimsAnything(startTrim, endTrim);
    for (const Path::Subpath& subpath : path.subpaths) {
        const auto& points = subpath.controlPoints;
        if (points.empty()) continue;
        const int64_t start = int64_t(out.size());
        out.push_back(Command::moveTo(points[0].position));
        for (size_t j = 0; j + 1 < points.size(); ++j) out.push_back(segmentCommand(points[j], points[j + 1]));
        if (subpath.closed) {
            if (points.size() > 1) out.push_back(segmentCommand(points.back(), points[0]));
            out.push_back(Command::closePath());
        }
        if (trimmed) trim(subpath.closed, startTrim, endTrim, result, start);
    }
}

PathCornerRadiusInfo PathLayer::calculateVectorPathWithCornerRadius(const Path& path, float startTrim, float endTrim,
                                                                    VectorPath& result) {
    std::vector<Command>& out = result.commands;
    out.clear();
    PathCornerRadiusInfo info;
    info.allCornersAreRounded = !path.subpaths.empty();
    const bool trimmed = trimsAnything(startTrim, endTrim);
    std::vector<uint8_t> roundedScratch;
    for (int64_t i = 0; i < int64_t(path.subpaths.size()); ++i) {
        if (path.subpaths[size_t(i)].controlPoints.empty()) continue;
        const RoundedSubpath subpath(path, i, roundedScratch);
        const int64_t start = int64_t(out.size());
        const std::optional<CornerArc> first = subpath.corner(0);
        out.push_back(Command::moveTo(first ? first->arcEnd : subpath.point(0).position));
        for (int64_t j = 1; j < subpath.count(); ++j) subpath.emitEntry(j, subpath.corner(j), out, info);
        if (subpath.closed()) {
            subpath.emitEntry(0, first, out, info);
            out.push_back(Command::closePath());
        }
        if (trimmed) trim(subpath.closed(), startTrim, endTrim, result, start);
        info.allCornersAreRounded = info.allCornersAreRounded && subpath.allRounded();
    }
    return info;
}

void PathLayer::trim(bool closed, float startTrim, float endTrim, VectorPath& vectorPath, int64_t startIndexToReplace) {
    std::vector<Command>& commands = vectorPath.commands;
    const int64_t count = int64_t(commands.size());
    if (!trimsAnything(startTrim, endTrim) || startIndexToReplace < 0 || startIndexToReplace >= count) return;
    // NaN trims count as 0 at the start and as an empty range at the end.
    const float s = startTrim > 0 ? std::min(startTrim, 1.0f) : 0.0f;
    const float e = endTrim > s ? std::min(endTrim, 1.0f) : s;
    const auto first = commands.begin() + startIndexToReplace;
    if (s >= e) {
        commands.erase(first, commands.end());
        return;
    }

    // Measure: the first command's target is the current point it starts from.
    const Float2 subpathStart = commands[size_t(startIndexToReplace)].nextTargetPoint(Float2::zero);
    float total = 0;
    {
        Float2 current = subpathStart;
        for (int64_t k = startIndexToReplace; k < count; ++k) {
            total += commands[size_t(k)].calculateLength(current);
            current = commands[size_t(k)].nextTargetPoint(current);
        }
    }
    const float S = s * total, E = e * total;

    // Keep the stretches in [S, E], writing each over the commands already read: a command gives
    // at most one stretch, so the write position never passes the read position.
    const int64_t last = closed ? count - 1 : count;  // a closed subpath's closePath is dropped
    int64_t write = startIndexToReplace + 1;
    std::optional<Float2> trimmedStart;
    Float2 current = subpathStart;
    float m = commands[size_t(startIndexToReplace)].calculateLength(current);
    for (int64_t k = startIndexToReplace + 1; k < last; ++k) {
        const Command command = commands[size_t(k)];
        const float o = command.calculateLength(current);
        const Float2 next = command.nextTargetPoint(current);
        std::optional<Command> kept;
        if (m < S && S < m + o) {
            const float t = (S - m) / o;
            const auto [before, after] = command.split(t, current);
            const Float2 splitPoint = before.nextTargetPoint(current);
            kept = after;
            if (m < E && E < m + o) kept = after.split((E - (m + o * t)) / (o * (1 - t)), splitPoint).first;
            if (!trimmedStart) trimmedStart = splitPoint;
        } else if (m < E && E < m + o) {
            kept = command.split((E - m) / o, current).first;
            if (!trimmedStart) trimmedStart = current;
        } else if (S <= m && m < E) {
            kept = command;
            if (!trimmedStart) trimmedStart = current;
        }
        if (kept) commands[size_t(write++)] = *kept;
        m += o;
        current = next;
    }
    commands[size_t(startIndexToReplace)] = Command::moveTo(trimmedStart.value_or(subpathStart));
    commands.resize(size_t(write));
}

void KindRenderData<LayerType::path>::updateVectorShape() {
    if (!vectorShape) vectorShape.emplace();
    VectorShape& shape = *vectorShape;
    if (path.subpaths.empty()) {
        shape.path.commands.clear();
        shape.fill.reset();
        shape.stroke.reset();
        return;
    }
    PathStroke stroke = PathStroke::of(strokeColor, strokeWidth, capStyle, joinStyle, strokeAlignment);
    if (path.hasAnyCornerRadius()) {
        cornerRadiusInfo = PathLayer::calculateVectorPathWithCornerRadius(path, startTrim, endTrim, shape.path);
        if (!cornerRadiusInfo->allCornersAreRounded) stroke.lineJoin = LineJoinStyle::round;
    } else {
        PathLayer::calculateVectorPathWithoutCornerRadius(path, startTrim, endTrim, shape.path);
        cornerRadiusInfo.reset();
    }
    shape.fill = fill;
    shape.stroke = std::move(stroke);
}

}  // namespace pemlark
