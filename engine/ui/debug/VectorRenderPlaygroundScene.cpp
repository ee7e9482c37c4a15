// The playground scene. Every random choice is drawn in a fixed order from one seeded source, so
// that two builds of a kind give equal shapes.
#include "engine/ui/debug/VectorRenderPlaygroundScene.hpp"

#include "engine/editor/ShapePreset.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/values/Path.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/random/RandomSource.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <utility>

namespace pemlark {

namespace {

// Turns a scene kind and a count into vector shapes placed at random. For each shape
// buildPlaygroundScene draws a placement, then whatever the kind itself needs, then a colour
// shade, all from one stream, so adding, dropping or moving a draw changes everything after it.
// Most kinds build a Path that is transformed and converted through PathLayer, while the strokes
// kind writes its commands directly. playgroundAAOffsets stands apart: it uses system random bits,
// so its order can differ from run to run.
constexpr int64_t ANGLE_STEPS = int64_t(1) << 24;
constexpr float TWO_PI = 2 * std::numbers::pi_v<float>;

// The draws of the scene, in the order the shapes take them.
class PlaygroundSceneRandom {
public:
    // The step distribution shares mSource instead of owning a source, so fraction() advances the
    // same stream as the other draws.
    PlaygroundSceneRandom()
        : mSource(std::make_shared<MersenneTwisterRandomSource>(PLAYGROUND_SCENE_SEED)),
          mSteps(mSource, 0, ANGLE_STEPS) {}

    // Uniform in [lo, hi], both ends reachable.
    float uniform(float lo, float hi) {
        // Worked in double, which holds all 32 bits exactly; a float would round them before
        // scaling. Bits of 0 give lo and UINT32_MAX gives hi.
        const double unit = double(mSource->nextBits()) / double(UINT32_MAX);
        return float(double(lo) + (double(hi) - double(lo)) * unit);
    }
    Float2 uniform2(float lo, float hi) {
        // x takes the first draw and y the second; exchanging them would give another scene from
        // the same seed.
        const float x = uniform(lo, hi);
        return {x, uniform(lo, hi)};
    }
    // k / 2^24 for k uniform in 0 … 2^24.
    float fraction() { return float(mSteps.nextInt()) / float(ANGLE_STEPS); }
    // Gives 0 to bound - 1. The bound must be positive: the unsigned cast would turn a negative
    // one into a huge range.
    int64_t below(int64_t bound) { return int64_t(uniformBelow(uint64_t(bound), [&] { return mSource->nextBits(); })); }
    bool coin() { return mSource->nextBool(); }

private:
    std::shared_ptr<MersenneTwisterRandomSource> mSource;
    RandomDistribution mSteps;
};

// The handles are relative to the position, which is why closedSubpath adds its offset to the
// position alone.
struct EdgeCasePoint {
    Float2 position, in, out;
};

struct EdgeCaseSubpath {
    Float2 offset;
    std::vector<EdgeCasePoint> points;
};

// The twelve-point "S" shapes: handles on every other point, the same six values out and in.
std::vector<EdgeCasePoint> sCurve(const std::array<Float2, 12>& positions) {
    // Points 2k and 2k + 1 share entry k: point 2 leaves and point 3 arrives with (-30, 0). The
    // other handles stay zero, so curved and straight segments alternate round the outline.
    constexpr std::array<Float2, 6> HANDLES{Float2(10, 0), Float2(-30, 0), Float2(10, 0),
                                            Float2(-10, 0), Float2(30, 0), Float2(-10, 0)};
    std::vector<EdgeCasePoint> points;
    for (size_t i = 0; i < positions.size(); ++i) {
        EdgeCasePoint p{positions[i], {}, {}};
        if (i % 2 == 0) p.out = HANDLES[i / 2];
        else p.in = HANDLES[i / 2];
        points.push_back(p);
    }
    return points;
}

const std::vector<EdgeCaseSubpath>& edgeCaseSubpaths() {
    static const std::vector<EdgeCaseSubpath> subpaths = [] {
        // Two points are enough for a closed ring: handles of 50 to either side bulge it from x =
        // 12.5 to 87.5. It is used twice below, once around a smaller loop and once with a half
        // loop whose curved side coincides with its left edge.
        const std::vector<EdgeCasePoint> bigLoop{{{50, 0}, {-50, 0}, {50, 0}}, {{50, 100}, {50, 0}, {-50, 0}}};
        return std::vector<EdgeCaseSubpath>{
            {{0, 0},
             sCurve({Float2(90, 20), {90, 0}, {30, 0}, {30, 60}, {70, 60}, {70, 80}, {10, 80}, {10, 100}, {70, 100},
                     {70, 40}, {30, 40}, {30, 20}})},
            {{120, 0},
             sCurve({Float2(90, 20), {90, 0}, {60, 0}, {60, 60}, {80, 60}, {80, 80}, {10, 80}, {10, 100}, {40, 100},
                     {40, 40}, {30, 40}, {30, 20}})},
            {{0, 120}, bigLoop},
            {{0, 120}, {{{50, 30}, {-30, 0}, {30, 0}}, {{50, 70}, {30, 0}, {-30, 0}}}},
            {{120, 120}, bigLoop},
            {{120, 120}, {{{50, 0}, {-50, 0}, {0, 0}}, {{50, 100}, {0, 0}, {-50, 0}}}},
            {{250, 180}, {{{0, 0}, {}, {}}, {{100, 0}, {}, {}}, {{100, 1}, {}, {}}, {{0, 1}, {}, {}}}},
        };
    }();
    return subpaths;
}

Path::Subpath closedSubpath(const std::vector<EdgeCasePoint>& points, Float2 offset) {
    Path::Subpath s;
    s.closed = true;
    for (const EdgeCasePoint& p : points) s.controlPoints.push_back({p.position + offset, p.in, p.out});
    return s;
}

// The path through t, converted whole (trim 0 to 1), appended to `into`.
void appendConverted(Path path, const AffineTransform& t, VectorPath& into) {
    // Transforms the by-value copy, so the caller's path stays as it was.
    path.transformInPlace(t);
    VectorPath converted;
    PathLayer::calculateVectorPathWithoutCornerRadius(path, 0, 1, converted);
    // Appends instead of assigning, so that the seven edge-case subpaths collect in one shape and
    // are filled together.
    into.commands.insert(into.commands.end(), converted.commands.begin(), converted.commands.end());
}

Path pathOf(Path::Subpath subpath) {
    Path p;
    p.subpaths.push_back(std::move(subpath));
    return p;
}

}  // namespace

// Each call starts a fresh source, so a longer scene begins with the same shapes as a shorter one
// of its kind. A count of zero gives an empty scene.
std::vector<VectorShape> buildPlaygroundScene(PlaygroundSceneContentsType type, int64_t shapeCount) {
    PlaygroundSceneRandom random;
    std::vector<VectorShape> shapes;
    AffineTransform previous;
    for (int64_t k = 0; k < shapeCount; ++k) {
        const Float2 p = random.uniform2(-2000, 3000);
        const float theta = random.fraction() * TWO_PI;
        const Float2 s = random.uniform2(0.01f, 3);
        // The determinant is s.x * s.y, and both factors are at least 0.01, so no shape collapses
        // to a line or point.
        const AffineTransform t(s.x * std::cos(theta), -s.y * std::sin(theta), s.x * std::sin(theta),
                                s.y * std::cos(theta), p.x, p.y);
        VectorShape shape;
        switch (type) {
        case PlaygroundSceneContentsType::heart: {
            const auto& preset = shapePreset(ShapePresetType::heart);
            if (!preset) fatalError("VectorRenderPlayground: no heart shape preset");
            appendConverted(preset->path(), t, shape.path);
            break;
        }
        case PlaygroundSceneContentsType::randomShapes: {
            // 0 to 27 plus 3 gives 3 to 30 points, never fewer than a triangle.
            const int64_t n = random.below(28) + 3;
            Path::Subpath subpath;
            subpath.closed = true;
            for (int64_t i = 0; i < n; ++i) {
                const float phi = float(i) / float(n) * TWO_PI;
                PathControlPoint point;
                // Points go round a circle of radius 50 about (50, 50), then move up to 20 on each
                // axis. With n = 4 and i = 1 the angle is a quarter turn, giving (50, 100) before
                // the shift.
                point.position = Float2(std::cos(phi), std::sin(phi)) * 50.0f + Float2(50, 50) + random.uniform2(-20, 20);
                // The two coordinates are drawn only if the coin allows it, so the number of draws
                // varies from point to point and shifts all later ones.
                if (random.coin()) point.inControl = random.uniform2(-10, 10);
                if (random.coin()) point.outControl = random.uniform2(-10, 10);
                subpath.controlPoints.push_back(point);
            }
            appendConverted(pathOf(std::move(subpath)), t, shape.path);
            break;
        }
        case PlaygroundSceneContentsType::edgeCases:
            for (const EdgeCaseSubpath& e : edgeCaseSubpaths())
                appendConverted(pathOf(closedSubpath(e.points, e.offset)), t, shape.path);
            break;
        case PlaygroundSceneContentsType::strokes:
            // No Path is involved, so each point is transformed by hand. The stroke width set
            // below is not, and stays 10 whatever the shape's scale.
            shape.path.commands = {
                VectorPathCommand::moveTo(t * Float2(0, 50)),
                VectorPathCommand::lineTo(t * Float2(50, 50)),
                VectorPathCommand::curveTo(t * Float2(50, 0), t * Float2(100, 50), t * Float2(100, 0)),
                VectorPathCommand::curveTo(t * Float2(50, 100), t * Float2(20, 0), t * Float2(40, 50)),
            };
            break;
        case PlaygroundSceneContentsType::coincidentEdges: {
            // Odd shapes put the small loop inside the even shape before them.
            const bool even = k % 2 == 0;
            const std::vector<EdgeCasePoint> loop =
                even ? std::vector<EdgeCasePoint>{{{50, 0}, {-50, 0}, {50, 0}}, {{50, 100}, {50, 0}, {-50, 0}}}
                     : std::vector<EdgeCasePoint>{{{50, 30}, {-30, 0}, {30, 0}}, {{50, 70}, {30, 0}, {-30, 0}}};
            appendConverted(pathOf(closedSubpath(loop, {0, 0})), even ? t : previous, shape.path);
            break;
        }
        }
        // Set after the switch, so that an odd shape finds the transform of the one before it:
        // shape 5 lies where shape 4 does. Shape 0 is even, so the initial value is never used.
        previous = t;
        // Ranges from -0.1 to 0.1, giving red 0.04 to 0.24, green 0.34 to 0.54 and blue 0.4 to
        // 0.6. It is drawn even for the white kind, which keeps the stream in step with the other
        // kinds.
        const float w = random.fraction() * 0.2f - 0.1f;
        const RGBColor color = type == PlaygroundSceneContentsType::coincidentEdges
                                   ? RGBColor::white
                                   : RGBColor(w + 0.14f, w + 0.44f, w + 0.5f);
        if (type == PlaygroundSceneContentsType::strokes) {
            PathStroke stroke;
            stroke.color = RGBAColor(color, 0.5f);
            stroke.width = 10;
            stroke.lineCap = LineCapStyle::round;
            stroke.lineJoin = LineJoinStyle::round;
            stroke.alignment = StrokeAlignment::center;
            shape.stroke = stroke;
        } else {
            shape.fill = Fill::color(RGBAColor(color, 1));
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

// Gives the centre followed by 16 points on a circle of radius 0.5, spaced a sixteenth of a turn
// apart: i = 4 gives (0, 0.5) before the shuffle. Shuffling keeps successive steps from walking
// round the circle, which would pull a half-finished accumulation to one side.
std::array<Float2, PLAYGROUND_AA_STEPS> playgroundAAOffsets() {
    std::array<Float2, PLAYGROUND_AA_STEPS - 1> circle;
    for (size_t i = 0; i < circle.size(); ++i) {
        const float theta = float(i) / float(circle.size()) * TWO_PI;
        circle[i] = Float2(std::cos(theta), std::sin(theta)) * 0.5f;
    }
    // Fisher–Yates on the system's unseeded bits.
    for (size_t i = circle.size() - 1; i > 0; --i)
        std::swap(circle[i], circle[uniformBelow(i + 1, [] { return systemRandomBits(); })]);
    std::array<Float2, PLAYGROUND_AA_STEPS> offsets;
    // Stays outside the shuffle because step 0 is copied to the canvas whole, so the first image
    // after a reset is unshifted.
    offsets[0] = Float2(0, 0);
    std::copy(circle.begin(), circle.end(), offsets.begin() + 1);
    return offsets;
}

}  // namespace pemlark
