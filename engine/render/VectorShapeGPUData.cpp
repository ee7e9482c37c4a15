// The tessellation of a vector shape into fill, stroke and stroke-circle vertices.
//
// Stroke strips are pairs (+n, −n) along each piece, n the left normal × half the width:
//
//   a+n ───── b+n
//    │ piece  │        joins insert vertices between the end pair of one piece and the start
//   a−n ───── b−n      pair of the next; the strip's connecting triangles form a bevel.
#include "engine/render/VectorShapeGPUData.hpp"

#include "engine/geometry/CubicBezier.hpp"
#include "engine/geometry/VectorShape.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace pemlark {

using gpu::shader::CompositeVertex;

void GPUVectorTempBuffers::clear() {
    fillVertices.clear();
    strokeVertices.clear();
    strokeCircleVertices.clear();
    strokeSubpathIndices.clear();
    quadraticApprox.clear();
    linearApproxPoints.clear();
    tmpSplitBuffer.clear();
}

int64_t VectorShapeTessellation::byteCount(const GPUVectorTempBuffers& b) const {
    if (!fillBounds) return 0;
    return 16 * int64_t(b.fillVertices.size()) + 8 * int64_t(b.strokeVertices.size()) +
           16 * int64_t(b.strokeCircleVertices.size());
}

Rect VectorShapeTessellation::totalBounds() const {
    if (!fillBounds) return {};
    const float h = effectiveStrokeWidth / 2;
    return {fillBounds->origin - Float2(h, h), fillBounds->size + Float2(2 * h, 2 * h)};
}

void appendFillTriangle(std::vector<CompositeVertex>& vertices, Float2 anchor, Float2 b, Float2 c) {
    vertices.push_back({{anchor.x, anchor.y}, {0, 1}});
    vertices.push_back({{b.x, b.y}, {0, 1}});
    vertices.push_back({{c.x, c.y}, {0, 1}});
}

// At parameter t the quadratic's weights turn these uv into (t, t²), so the curve is the line u² =
// v. The chord's midpoint gets (0.5, 0.5), where u² < v, and the (0, 1) of a solid triangle lies
// on that same side.
void appendCurveTriangle(std::vector<CompositeVertex>& vertices, Float2 p0, Float2 p1, Float2 p2) {
    vertices.push_back({{p0.x, p0.y}, {0, 0}});
    vertices.push_back({{p1.x, p1.y}, {0.5f, 0}});
    vertices.push_back({{p2.x, p2.y}, {1, 1}});
}

FillCoverage fillCoverageOf(std::span<const CompositeVertex> vertices) {
    FillCoverage c;
    // Both flags start true and the loop can only clear them, so an empty list, or one of
    // repeated-vertex triangles alone, returns them true with a minAltitude of 0.
    c.oneSided = c.coveredOnce = true;
    c.minAltitude = std::numeric_limits<float>::infinity();
    int sign = 0;
    double sweep = 0;
    std::optional<Float2> anchor, last;
    const auto at = [](const CompositeVertex& v) { return Float2(v.position[0], v.position[1]); };
    for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
        const Float2 a = at(vertices[i]), b = at(vertices[i + 1]), d = at(vertices[i + 2]);
        // The first line of a subpath gives such a triangle, since the fan's anchor is also the
        // line's start. Counting it as flat would clear oneSided for ordinary polygons.
        if (a == b || b == d || a == d) continue;
        const bool curve = vertices[i].uv[1] != 1 || vertices[i + 1].uv[1] != 1 || vertices[i + 2].uv[1] != 1;
        c.curves = c.curves || curve;
        const Double2 ab(double(b.x - a.x), double(b.y - a.y)), ad(double(d.x - a.x), double(d.y - a.y));
        const Double2 bd(double(d.x - b.x), double(d.y - b.y));
        const double twiceArea = ab.x * ad.y - ab.y * ad.x;
        const double longest = std::sqrt(std::max({dot(ab, ab), dot(ad, ad), dot(bd, bd)}));
        // The altitude on the longest side is the least of the three: sides 3, 4 and 5 give a
        // doubled area of 12 and an altitude of 12 / 5 = 2.4.
        c.minAltitude = std::min(c.minAltitude, float(std::fabs(twiceArea) / longest));
        const int s = twiceArea > 0 ? 1 : twiceArea < 0 ? -1 : 0;
        if (s == 0 || (sign != 0 && s != sign)) c.oneSided = false;
        sign = s;
        // A fan: each triangle starts at the anchor where the one before ended.
        if (curve || (anchor && (a != *anchor || b != *last))) c.coveredOnce = false;
        anchor = a, last = d;
        // Adds the angle at the anchor, between 0 and π. A square fanned from one corner gives two
        // triangles of 45°, so its sweep is π / 2 and it can count as covered once.
        sweep += std::atan2(std::fabs(twiceArea), dot(ab, ad));
    }
    c.coveredOnce = c.coveredOnce && c.oneSided && sweep < std::numbers::pi - 1e-3;
    if (!c.oneSided || !std::isfinite(c.minAltitude)) c.minAltitude = 0;
    return c;
}

namespace {

constexpr float PI = std::numbers::pi_v<float>;
constexpr float TWO_PI = 2 * std::numbers::pi_v<float>;
// Pieces of one curve that turn by less than acos(0.96) continue the strip without a join.
constexpr float SMOOTH_TURN_COSINE = 0.96f;
constexpr double MITER_LIMIT = 10;

float curveTolerance(float length) { return std::clamp(length / 1000, 0.001f, 0.05f); }

// The angle a positive (or negative) sweep turns through from start to end, in [0, 2π).
float sweepFrom(float start, float end, bool negative) {
    if (negative) return ((end <= start ? start : start + TWO_PI) - end);
    // At most one turn is added: start 3 and end 1 give 1 + 2π − 3 ≈ 4.28. Start 0 and end 4π stay
    // 4π, which arc() cuts to one turn.
    return ((start <= end ? end : end + TWO_PI) - start);
}

// Walks the path commands once, with the state of the current subpath in mSub. The stroke strip
// grows piece by piece, and join() reads its last pair together with mSub's last direction, so the
// two must be updated in step. Shape and buffers are held by reference and must outlive the
// object.
class Tessellator {
public:
    Tessellator(const VectorShape& shape, bool needsFill, bool needsStroke, GPUVectorTempBuffers& buffers)
        : mShape(shape), mBuffers(buffers), mFill(needsFill), mStroke(needsStroke && shape.stroke) {
        // Without a stroke the width stays 0, so run()'s finiteness test on it passes. An inside
        // stroke of width 3 is built 6 wide, with mHalf 3.
        if (mStroke) {
            const PathStroke& s = *shape.stroke;
            mWidth = s.alignment == StrokeAlignment::center ? s.width : 2 * s.width;
            mHalf = mWidth / 2;
            mJoin = s.lineJoin;
            mCap = s.lineCap;
        }
    }

    VectorShapeTessellation run();

private:
    // Kept so that closePath() can make the join at the subpath's start, which has to wait until
    // the last direction is known.
    struct FirstPiece {
        Float2 direction, normal, start, end;
    };
    struct Subpath {
        Float2 start, current;
        std::optional<Float2> lastDirection, firstDirection;
        Float2 lastPieceStart;
        size_t totalAtBegin = 0;
        size_t strokeAtBegin = 0;
        bool closed = false;
        int64_t commandCount = 0;
        std::optional<FirstPiece> firstPiece;
    };

    std::vector<Float2>& strokes() { return mBuffers.strokeVertices; }
    size_t totalVertices() const {
        return mBuffers.fillVertices.size() + mBuffers.strokeVertices.size() + mBuffers.strokeCircleVertices.size();
    }
    int64_t byteCount() const {
        return 16 * int64_t(mBuffers.fillVertices.size()) + 8 * int64_t(mBuffers.strokeVertices.size()) +
               16 * int64_t(mBuffers.strokeCircleVertices.size());
    }
    size_t strokesInSubpath() const { return mBuffers.strokeVertices.size() - mSub.strokeAtBegin; }
    Float2 normalOf(Float2 d) const { return Float2(d.y, -d.x) * mHalf; }

    // Input points outside the bounds (cubic controls, arc figures) are checked here.
    void requireFinite(Float2 p) {
        // One bad coordinate makes the whole shape empty in run(). The point itself is tested, so
        // the outcome does not rest on how min and max treat a NaN.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) mFinite = false;
    }
    void bound(Float2 p) {
        requireFinite(p);
        mMin = min(mMin, p);
        mMax = max(mMax, p);
    }
    void fan(Float2 b, Float2 c) {
        if (mFill) appendFillTriangle(mBuffers.fillVertices, mSub.start, b, c);
    }
    // A drawing command after closePath starts a subpath where the closed one ended.
    void restartIfClosed() {
        if (mSub.closed) startSubpath(mSub.current);
    }

    void startSubpath(Float2 p);
    void finishSubpath();
    void lineTo(Float2 q);
    void quadTo(Float2 c, Float2 q);
    // joinAtStart: the shape's join before the first piece; otherwise the strip continues.
    void cubicTo(const CubicBezier& cubic, bool joinAtStart);
    void arc(const VectorPathCommand::CircleArc& a);
    void oval(Rect r);
    void closePath();

    void addStrokePiece(Float2 a, Float2 b);
    void recordPiece(Float2 a, Float2 b, Float2 d, Float2 n);
    // Emits the flattened pieces from the current point through `points`.
    void emitCurvePieces(const std::vector<Float2>& points, bool& firstPieceOfCommand, bool joinAtStart);
    void flattenQuadratic(const QuadraticBezier& q, float tolerance);
    void join(std::optional<LineJoinStyle> style, Float2 j, Float2 d, Float2 n, float previousLength, float newLength);
    void appendFirstPairAgain(size_t from);
    void halfDisc(Float2 a, Float2 b, Float2 c);

    const VectorShape& mShape;
    GPUVectorTempBuffers& mBuffers;
    const bool mFill;
    const bool mStroke;
    float mWidth = 0, mHalf = 0;
    LineJoinStyle mJoin = LineJoinStyle::miter;
    LineCapStyle mCap = LineCapStyle::butt;
    // Inside out at first, so the first point sets both corners. When no point comes they stay
    // infinite and run() reports no bounds.
    Float2 mMin{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    Float2 mMax{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    bool mFinite = true;
    bool mTooLarge = false;
    Subpath mSub;
};

VectorShapeTessellation Tessellator::run() {
    mBuffers.clear();
    const auto& commands = mShape.path.commands;
    for (size_t i = 0; i < commands.size(); ++i) {
        std::visit(
            [&](const auto& c) {
                using C = std::decay_t<decltype(c)>;
                if constexpr (std::is_same_v<C, VectorPathCommand::MoveTo>) {
                    startSubpath(c.point);
                } else if constexpr (std::is_same_v<C, VectorPathCommand::LineTo>) {
                    restartIfClosed();
                    lineTo(c.point);
                } else if constexpr (std::is_same_v<C, VectorPathCommand::QuadCurveTo>) {
                    restartIfClosed();
                    quadTo(c.c, c.point);
                } else if constexpr (std::is_same_v<C, VectorPathCommand::CurveTo>) {
                    restartIfClosed();
                    requireFinite(c.c1);
                    requireFinite(c.c2);
                    cubicTo(CubicBezier(mSub.current, c.c1, c.c2, c.point), true);
                    // cubicTo() does not count commands, because arc() and oval() call it several
                    // times for one command.
                    ++mSub.commandCount;
                } else if constexpr (std::is_same_v<C, VectorPathCommand::CircleArc>) {
                    restartIfClosed();
                    requireFinite(c.center);
                    requireFinite({c.radius, c.startAngle});
                    requireFinite({c.endAngle, 0});
                    arc(c);
                } else if constexpr (std::is_same_v<C, VectorPathCommand::Oval>) {
                    requireFinite(c.inRect.origin);
                    requireFinite(c.inRect.size);
                    oval(c.inRect);
                } else {
                    closePath();
                }
            },
            commands[i].value);
        // One command adds a bounded number of vertices; past the limit the build stops.
        if (byteCount() > VectorShapeTessellation::MAX_BYTES) {
            mTooLarge = true;
            break;
        }
    }
    if (mStroke && !mTooLarge) finishSubpath();

    VectorShapeTessellation result;
    // Tested again because finishSubpath() may have appended caps after the last check in the
    // loop.
    result.tooLarge = mTooLarge || byteCount() > VectorShapeTessellation::MAX_BYTES;
    const bool finite = !result.tooLarge && mFinite && std::isfinite(mMax.x) && std::isfinite(mMax.y) && std::isfinite(mMin.x) &&
                        std::isfinite(mMin.y) && std::isfinite(mWidth);
    if (finite) {
        result.fillBounds = Rect::fromMinMax(mMin, mMax);
        result.effectiveStrokeWidth = mStroke ? mWidth : 0;
    } else {
        mBuffers.fillVertices.clear();
        mBuffers.strokeVertices.clear();
        mBuffers.strokeCircleVertices.clear();
        mBuffers.strokeSubpathIndices.clear();
    }
    return result;
}

void Tessellator::startSubpath(Float2 p) {
    // Caps must go out before mSub is replaced, since they need its directions and strip start. On
    // the first call the default mSub has no commands and no direction, so finishing it adds
    // nothing.
    if (mStroke && !mSub.closed) finishSubpath();
    mSub = Subpath{};
    mSub.start = mSub.current = mSub.lastPieceStart = p;
    mSub.totalAtBegin = totalVertices();
    mSub.strokeAtBegin = strokes().size();
    auto& subpaths = mBuffers.strokeSubpathIndices;
    const auto s = int64_t(strokes().size());
    // Entries appear only once a later strip is needed. If the first subpath left 4 stroke
    // vertices, the next start records {0, 0} and then {32, 4}. From then on a move that draws
    // nothing also leaves an entry, for an empty strip.
    if (s > 0 && subpaths.empty()) subpaths.push_back({0, 0});
    if (!subpaths.empty()) subpaths.push_back({8 * s, s});
    bound(p);
}

void Tessellator::finishSubpath() {
    if (!mStroke || mSub.closed) return;
    const Float2 p = mSub.current;
    // The commands appended nothing to any of the three lists. One pair then gives the caps a
    // first and a last pair to work from, with (1, 0) as direction because no piece supplied one.
    // Two vertices form no triangle in a strip, so with butt caps nothing shows.
    if (mSub.commandCount >= 1 && totalVertices() == mSub.totalAtBegin) {
        strokes().push_back(p + Float2(0, mHalf));
        strokes().push_back(p - Float2(0, mHalf));
        if (!mSub.firstDirection) mSub.firstDirection = Float2(1, 0);
        if (!mSub.lastDirection) mSub.lastDirection = Float2(1, 0);
    }
    if (!mSub.lastDirection || mCap == LineCapStyle::butt) return;
    auto& s = strokes();
    auto& circles = mBuffers.strokeCircleVertices;
    if (mCap == LineCapStyle::round) {
        // The start cap faces backwards, hence the negated direction. When one pair is both first
        // and last, the two half discs make a full disc.
        if (mSub.firstDirection && strokesInSubpath() >= 2)
            halfDisc(s[mSub.strokeAtBegin], s[mSub.strokeAtBegin + 1], -*mSub.firstDirection);
        if (s.size() >= 2) halfDisc(s[s.size() - 2], s[s.size() - 1], *mSub.lastDirection);
        return;
    }
    // Square caps: quads half a width beyond each end, wholly covered (uv 0).
    const auto push = [&](Float2 v) { circles.push_back({{v.x, v.y}, {0, 0}}); };
    if (mSub.firstDirection && strokesInSubpath() >= 2) {
        const Float2 ls = *mSub.firstDirection * mHalf, ns(ls.y, -ls.x);
        const Float2 a = s[mSub.strokeAtBegin], b = s[mSub.strokeAtBegin + 1], st = mSub.start;
        for (Float2 v : {st - ls + ns, b, a, st - ls + ns, b, st - ls - ns}) push(v);
    }
    if (s.size() >= 2) {
        const Float2 le = *mSub.lastDirection * mHalf, ne(le.y, -le.x);
        const Float2 a = s[s.size() - 2], b = s[s.size() - 1];
        for (Float2 v : {p + le + ne, b, a, p + le + ne, b, p + le - ne}) push(v);
    }
}

// Two triangles cover the rectangle from a and b to mHalf beyond them along c. The second uv part
// runs from 0 on the line a–b to 1 at the far side, the first from −1 to 1, so uv length ≤ 1 cuts
// out the half disc. c must have unit length for it to be round.
void Tessellator::halfDisc(Float2 a, Float2 b, Float2 c) {
    auto& circles = mBuffers.strokeCircleVertices;
    const Float2 ac = a + c * mHalf, bc = b + c * mHalf;
    circles.push_back({{ac.x, ac.y}, {-1, 1}});
    circles.push_back({{b.x, b.y}, {1, 0}});
    circles.push_back({{a.x, a.y}, {-1, 0}});
    circles.push_back({{ac.x, ac.y}, {-1, 1}});
    circles.push_back({{b.x, b.y}, {1, 0}});
    circles.push_back({{bc.x, bc.y}, {1, 1}});
}

void Tessellator::recordPiece(Float2 a, Float2 b, Float2 d, Float2 n) {
    if (!mSub.firstPiece) mSub.firstPiece = FirstPiece{d, n, a, b};
    if (!mSub.firstDirection) mSub.firstDirection = d;
    mSub.lastDirection = d;
    mSub.lastPieceStart = a;
}

void Tessellator::addStrokePiece(Float2 p, Float2 q) {
    // A zero-length piece has no direction to normalize, so it leaves the strip and the recorded
    // state as they were.
    if (q == p) return;
    const Float2 d = normalize(q - p), n = normalOf(d);
    join(mJoin, p, d, n, distance(mSub.lastPieceStart, p), distance(p, q));
    auto& s = strokes();
    // From (0, 0) to (10, 0) with mHalf 1, n is (0, −1) and the strip gains (0, −1), (0, 1), (10,
    // −1), (10, 1). join() and the caps rely on the last two vertices being the +n and −n of the
    // latest end point.
    s.push_back(p + n);
    s.push_back(p - n);
    s.push_back(q + n);
    s.push_back(q - n);
    // Recorded only after join() has run, because join() must still see the previous piece's
    // direction.
    recordPiece(p, q, d, n);
}

void Tessellator::lineTo(Float2 q) {
    const Float2 p = mSub.current;
    fan(p, q);
    if (mStroke) addStrokePiece(p, q);
    bound(q);
    mSub.current = q;
    ++mSub.commandCount;
}

void Tessellator::flattenQuadratic(const QuadraticBezier& q, float tolerance) {
    q.approximateAsLines(tolerance, mBuffers.linearApproxPoints, mBuffers.tmpSplitBuffer);
    for (Float2 point : mBuffers.linearApproxPoints) bound(point);
}

void Tessellator::emitCurvePieces(const std::vector<Float2>& points, bool& firstPieceOfCommand, bool joinAtStart) {
    Float2 a = mSub.current;
    auto& s = strokes();
    for (Float2 b : points) {
        if (b == a) continue;
        const Float2 d = normalize(b - a), n = normalOf(d);
        bool joined = false;
        // The flag belongs to the caller, so it survives the several calls cubicTo() makes, one
        // per quadratic, and the shape's own join is made at most once per command.
        if (firstPieceOfCommand) {
            if (joinAtStart) {
                join(mJoin, a, d, n, distance(mSub.lastPieceStart, a), distance(a, b));
                joined = true;
            }
            firstPieceOfCommand = false;
        } else if (mSub.lastDirection && dot(d, *mSub.lastDirection) < SMOOTH_TURN_COSINE) {
            // A sharp bend inside one curve, more than about 16°, is rounded whatever the shape's
            // join style is.
            join(LineJoinStyle::round, a, d, n, distance(mSub.lastPieceStart, a), distance(a, b));
            joined = true;
        }
        // A joined piece needs its own start pair after the join's vertices; a smooth one reuses
        // the previous end pair. Three smooth pieces opening a subpath therefore make 2 + 3 × 2 =
        // 8 vertices.
        if (joined || strokesInSubpath() == 0) {
            s.push_back(a + n);
            s.push_back(a - n);
        }
        s.push_back(b + n);
        s.push_back(b - n);
        recordPiece(a, b, d, n);
        a = b;
    }
    mSub.current = a;
}

void Tessellator::quadTo(Float2 c, Float2 q) {
    const Float2 p = mSub.current;
    fan(p, q);
    if (mFill) appendCurveTriangle(mBuffers.fillVertices, p, c, q);
    if (mStroke) {
        const QuadraticBezier quad(p, c, q);
        flattenQuadratic(quad, curveTolerance(quad.approximatedLength()) / 4);
        bool first = true;
        emitCurvePieces(mBuffers.linearApproxPoints, first, true);
    }
    // The control point is bounded too, so the box holds the curve but may be larger: (0, 0), (5,
    // 10), (10, 0) gives a height of 10 where the curve reaches 5.
    bound(c);
    bound(q);
    mSub.current = q;
    ++mSub.commandCount;
}

// The cubic must start at the current point: stroke pieces begin at mSub.current while the fill
// uses the cubic's own p0, and a gap would set the two apart.
void Tessellator::cubicTo(const CubicBezier& cubic, bool joinAtStart) {
    const float t = curveTolerance(cubic.weightedChordAndControlLength());
    auto& quads = mBuffers.quadraticApprox;
    quads.clear();
    cubic.approximateAsQuadratics(quads, t, 20);
    if (mFill) {
        for (const QuadraticBezier& q : quads) {
            appendFillTriangle(mBuffers.fillVertices, mSub.start, q.p0, q.p2);
            appendCurveTriangle(mBuffers.fillVertices, q.p0, q.p1, q.p2);
            bound(q.p1);
        }
    }
    if (mStroke) {
        bool first = true;
        for (const QuadraticBezier& q : quads) {
            flattenQuadratic(q, t / 4);
            emitCurvePieces(mBuffers.linearApproxPoints, first, joinAtStart);
        }
    }
    bound(cubic.p3);
    mSub.current = cubic.p3;
}

void Tessellator::arc(const VectorPathCommand::CircleArc& a) {
    float sweep = sweepFrom(a.startAngle, a.endAngle, a.negativeDirection);
    // Returns before the command is counted, so an empty arc does not by itself make a subpath
    // show caps.
    if (sweep == 0 || std::isnan(sweep)) return;
    sweep = std::min(std::fabs(sweep), TWO_PI);  // a full turn at most
    const float sigma = a.negativeDirection ? -1.0f : 1.0f;
    // The sweep in quarter turns: 3π/4 gives u = 1.5, so two pieces, the last cut at fraction 0.5.
    // A whole number leaves fraction 0, which stands for a complete last quarter and becomes 1.
    const float u = sweep * 2 / PI;
    const int pieces = std::min(int(std::ceil(u)), 4);
    float fraction = u - std::floor(u);
    if (fraction == 0) fraction = 1;
    const float cosA = std::cos(a.startAngle), sinA = std::sin(a.startAngle);
    const auto map = [&](Float2 p) {
        // Rotates a unit-circle point by the start angle; sigma −1 mirrors it first, so the
        // quarters run the other way. With start angle 0 and sigma −1, (0, 1) lands at the centre
        // plus (0, −radius).
        return a.center + Float2(p.x * cosA - sigma * p.y * sinA, p.x * sinA + sigma * p.y * cosA) * a.radius;
    };
    const float endAngle = a.startAngle + sigma * sweep;
    const Float2 end = a.center + Float2(std::cos(endAngle), std::sin(endAngle)) * a.radius;
    const auto& quarters = CubicBezier::unitCircle();
    for (int i = 0; i < pieces; ++i) {
        const CubicBezier& unit = quarters[size_t(i)];
        CubicBezier piece(map(unit.p0), map(unit.p1), map(unit.p2), map(unit.p3));
        if (i == pieces - 1) {
            if (fraction <= 0.0001f) break;
            if (fraction < 1) piece = piece.split(fraction).first;
            // Cutting by curve parameter only approximates cutting by angle, so the exact end
            // point is put in, and the next command starts from it.
            piece.p3 = end;
        }
        // The first piece starts at the current point instead of the arc's computed start; no
        // connecting line is added.
        if (i == 0) piece.p0 = mSub.current;
        cubicTo(piece, i == 0);
    }
    ++mSub.commandCount;
}

void Tessellator::oval(Rect r) {
    const auto cubics = CubicBezier::approximateEllipse(r.center(), r.width(), r.height());
    startSubpath(cubics[0].p0);
    for (size_t i = 0; i < cubics.size(); ++i) {
        CubicBezier c = cubics[i];
        c.p0 = mSub.current;
        cubicTo(c, false);
    }
    // Repeating the first pair joins the ring's end to its start. Marking the subpath closed then
    // keeps finishSubpath() from adding caps.
    if (mStroke) appendFirstPairAgain(mSub.strokeAtBegin);
    mSub.closed = true;
    ++mSub.commandCount;
}

void Tessellator::appendFirstPairAgain(size_t from) {
    auto& s = strokes();
    if (s.size() < from + 2) return;
    const Float2 a = s[from], b = s[from + 1];
    s.push_back(a);
    s.push_back(b);
}

void Tessellator::closePath() {
    if (mSub.closed) return;
    // The fill needs nothing here: the closing fan triangle would be (start, p, start), which
    // covers no area.
    if (mStroke) {
        const Float2 p = mSub.current, st = mSub.start;
        const float g = distance(p, st);
        bool skipStartJoin = false;
        if (!mSub.firstDirection || !mSub.lastDirection) {
            if (g >= 0.001f * mWidth) addStrokePiece(p, st);
        } else if (g < 0.001f * mWidth) {
            const Float2 f = *mSub.firstDirection, l = *mSub.lastDirection;
            // The path already meets its start to within a thousandth of the width. A sine below
            // 0.05, about 3°, with a dot product that is not negative means the ends run smoothly
            // into each other and need no join.
            if (std::fabs(cross(f, l)) < 0.05f && dot(f, l) >= 0) skipStartJoin = true;
        } else {
            addStrokePiece(p, st);
        }
        if (!skipStartJoin && mSub.firstPiece) {
            const FirstPiece first = *mSub.firstPiece;
            // Comes after any closing piece, since it inserts vertices behind the last pair. The
            // repeated first pair then follows them and completes the strip.
            join(mJoin, first.start, first.direction, first.normal, distance(mSub.lastPieceStart, st),
                 distance(first.start, first.end));
        }
        mSub.firstPiece.reset();
        const auto& subpaths = mBuffers.strokeSubpathIndices;
        appendFirstPairAgain(subpaths.empty() ? 0 : size_t(subpaths.back().totalStrokeVertexCountOfPreviousSubpaths));
    }
    mSub.closed = true;
    ++mSub.commandCount;
}

// Intersection of the lines p + s·u and q + t·v; none when parallel.
std::optional<Double2> intersectLines(Double2 p, Double2 u, Double2 q, Double2 v) {
    // Crossing p + s·u = q + t·v with v removes t and leaves s = (w × v) / (u × v). For p (0, 0),
    // u (1, 0), q (5, −3) and v (0, 1), s is 5 and the point (5, 0).
    const double det = u.x * v.y - u.y * v.x;
    if (det == 0 || !std::isfinite(det)) return std::nullopt;
    const Double2 w = q - p;
    const double s = (w.x * v.y - w.y * v.x) / det;
    return p + u * s;
}

void Tessellator::join(std::optional<LineJoinStyle> style, Float2 j, Float2 d, Float2 n, float previousLength,
                       float newLength) {
    auto& s = strokes();
    if (!style || strokesInSubpath() < 2 || !mSub.lastDirection || (d.x == 0 && d.y == 0)) return;
    const Float2 last = *mSub.lastDirection;
    const float shorter = std::min(previousLength, newLength);
    // Positive when the path turns toward −n, which makes +n the outer side.
    const float turn = last.x * d.y - last.y * d.x;
    const bool narrow = shorter < mHalf;
    // The last pair: +n at size − 2, −n at size − 1.
    const Float2 lastPlus = s[s.size() - 2], lastMinus = s[s.size() - 1];
    // After these pushes the last two vertices are the previous piece's outer end vertex and j,
    // whichever way the path turns: +, −, +, j for turn > 0 and +, −, j otherwise. The round case
    // below takes its starting rim point from that order.
    if (narrow) {
        if (*style == LineJoinStyle::bevel) return;
        // The strip pivots through the join point.
        if (turn > 0) s.push_back(lastPlus);
        s.push_back(j);
    }
    switch (*style) {
    case LineJoinStyle::miter: {
        const Float2 previousOuter = turn > 0 ? lastPlus : lastMinus;
        const Float2 previousInner = narrow && turn > 0 ? j : (turn > 0 ? lastMinus : lastPlus);
        const Float2 newOuter = turn > 0 ? j + n : j - n;
        const Float2 newInner = turn > 0 ? j - n : j + n;
        const Double2 lastD(last), dd(d);
        const auto outer = intersectLines(Double2(previousOuter), lastD, Double2(newOuter), dd);
        const auto inner = intersectLines(Double2(previousInner), lastD, Double2(newInner), dd);
        if (!outer || !inner) return;
        // With width 2 and a turn from (1, 0) to (0, 1) at (10, 0), outer is (11, −1) and inner
        // (9, 1); 2.83 / 2 ≈ 1.41 is within the limit and the tip is added. Parallel lines or a
        // ratio over 10 add nothing and leave the bevel.
        if (mWidth > 0 && length(*outer - *inner) / double(mWidth) <= MITER_LIMIT) s.push_back(Float2(*outer));
        return;
    }
    case LineJoinStyle::round: {
        auto& circles = mBuffers.strokeCircleVertices;
        if (!narrow) {
            // A square of side 2h around j whose uv reach ±1 at its edges, so the circle of uv
            // length 1 has radius h. It covers all sides of the corner, so the direction of the
            // turn does not matter.
            const float h = mHalf;
            const auto push = [&](float x, float y, float u, float v) { circles.push_back({{x, y}, {u, v}}); };
            push(j.x - h, j.y - h, -1, -1);
            push(j.x + h, j.y + h, 1, 1);
            push(j.x - h, j.y + h, -1, 1);
            push(j.x - h, j.y - h, -1, -1);
            push(j.x + h, j.y + h, 1, 1);
            push(j.x + h, j.y - h, 1, -1);
            return;
        }
        // An arc fan inside the strip, from the previous outer vertex round to the new one.
        const Float2 A = turn > 0 ? j + n : j - n;
        const Float2 P = s[s.size() - 2];
        const float a1 = std::atan2(A.y - j.y, A.x - j.x);
        const float a0 = std::atan2(P.y - j.y, P.x - j.x);
        const float sweep = turn > 0 ? ((a0 <= a1 ? a1 : a1 + TWO_PI) - a0) : ((a1 <= a0 ? a0 : a0 + TWO_PI) - a1);
        if (sweep == 0 || std::isnan(sweep)) return;
        const float r = distance(P, j);
        float e = TWO_PI * r / 1000;
        if (e <= 0.001f) e = 0.001f;
        else if (e > 0.05f) e = 0.05f;
        // A chord spanning 2·theta strays at most e from its arc, as cos(theta) = 1 − e / r. With
        // r = 1, e is about 0.0063, theta 0.112 and m about 28 chords to a full turn; a half turn
        // then gives f ≈ 14, and step is 2·theta.
        const float theta = std::acos(1 - e / r);
        float m = PI / theta;
        // A radius below 0.0005 makes e / r exceed 2 and acos return NaN; 50 chords to a turn are
        // used then.
        if (!std::isfinite(m)) m = 50;
        const float f = std::fabs(sweep) * 0.5f * m / PI;
        const float step = std::fabs(sweep) / f;
        const float sign = turn > 0 ? 1.0f : -1.0f;
        const auto steps = int64_t(std::floor(f));
        for (int64_t i = 0; i < steps; ++i) {
            const float angle = a0 + sign * float(i) * step;
            // Going back to j after each rim point turns the strip into a fan: rim, j, next rim is
            // a sector, and the triangle in between has no area.
            s.push_back(j + Float2(std::cos(angle), std::sin(angle)) * r);
            s.push_back(j);
        }
        // The new outer vertex is placed exactly instead of by angle. With f below 1 the loop adds
        // nothing and this pair alone spans the turn.
        s.push_back(A);
        s.push_back(j);
        return;
    }
    case LineJoinStyle::bevel:
        return;
    }
}

}  // namespace

VectorShapeTessellation tessellateVectorShape(const VectorShape& shape, bool needsFill, bool needsStroke,
                                              GPUVectorTempBuffers& buffers) {
    return Tessellator(shape, needsFill, needsStroke, buffers).run();
}

}  // namespace pemlark
