// Where along the input path marks fall, how position, force, speed and roll are interpolated
// between inputs, and how each mark's size, flow, opacity, rotation, colour, grain, scatter and
// wet mix follow from the settings; the guide and ruler limits; pixel-perfect stashing; the end
// of a stroke.
#include "engine/brush/BrushMarkGenerator.hpp"

#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/foundation/SeededRandom.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/random/RandomSource.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace pemlark {

namespace {

constexpr float PI = Brush::PI;
constexpr float TWO_PI = Brush::TWO_PI;
// Must match the 0x1p-24f factor in randomFloat. A float holds every integer up to 2^24 exactly,
// so no drawn step is lost to rounding.
constexpr uint32_t RANDOM_STEPS_LOG2 = 24;

// Brings an angle to the nearest equivalent between -PI and PI, so 3*PI/2 becomes -PI/2.
// Differences of two angles therefore turn the short way round.
float wrapAngle(float angle) {
    return std::remainder(angle, TWO_PI);
}

// BrushMarkGenerator::applyControls, inlined into the mark loops.
float controlled(std::optional<float> base, std::span<const BrushControl> controls, float value) {
    if (controls.empty()) return value;
    float total = 0, sum = 0;
    for (const BrushControl& control : controls) {
        const float weight = std::fabs(control.weight);
        total += weight;
        sum += control.weight >= 0 ? control.input * control.weight : (1 - control.input) * weight;
    }
    // Without a base the controls scale the value itself. With a base of 1 their inputs are added
    // in their own units, which is how rotation() mixes angles.
    return (1 - total) * value + base.value_or(value) * sum;
}

float larger(Float2 v) {
    return std::max(v.x, v.y);
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// The pixel a position lies in, truncated toward zero; positions far outside any surface are
// held to the 32-bit range.
Int2 truncatedPixel(Float2 p) {
    static constexpr float LIMIT = 2147483520.0f;  // the largest float below 2^31
    auto lane = [](float v) { return static_cast<int64_t>(std::clamp(v, -LIMIT, LIMIT)); };
    return {lane(p.x), lane(p.y)};
}

// Screen travel of held-back inputs after which a guide direction is fixed, in points.
constexpr float GUIDE_DECISION_DISTANCE = 100;

float screenPathLength(std::span<const PencilInput> inputs) {
    float total = 0;
    for (size_t i = 1; i < inputs.size(); ++i) total += distance(inputs[i - 1].screenPosition, inputs[i].screenPosition);
    return total;
}

// Scales a fraction to 16 bits and drops the remainder, so 0.5 becomes 32767.
uint16_t bleedLimit(float fraction) {
    const float v = clamp01(fraction) * 65535.0f;
    // Written as a negated range test so that a value that is not a number fails it too.
    if (!(v >= 0 && v <= 65535.0f)) fatalError("Brush: bleed limit outside 0 to 65535");
    return static_cast<uint16_t>(v);
}

}  // namespace

// The work of one generateMarks call: the values every mark of the call shares, and the steps
// that make one mark.
struct BrushMarkGeneration {
    // The references belong to the caller or to the brush, so this object must not outlive the
    // generateMarks call that builds it.
    BrushMarkGenerator& generator;
    const Brush& brush;
    const BrushStrokeSetup& setup;
    SingleBrushContext& context;
    // The stroke that receives the marks. For prediction it is the context's predicted stroke,
    // while context.stroke stays the real one, so the two must not be swapped below.
    BrushStroke& stroke;
    // Carries force, speed, roll, load and position from one mark to the next and across calls;
    // the caller owns it.
    LastPathData& last;
    const PencilInput& input;
    const BrushSettings& settings;
    // Supplies the base wetness and attack, while their jitter and pressure weights come from
    // settings.
    const BrushSettings& primarySettings;
    const bool predicted;
    const bool hover;
    const BrushMode mode;
    float baseSize = 0;
    float tilt = 0;       // L: 1 for an upright pen, 0 at or below 0.38 rad
    float roll = 0;       // R
    float opacityMax = 1;
    // The bounds of the marks added, kept as corners so each mark costs two min/max.
    Float2 areaMin;
    Float2 areaMax;
    // While false, the two corners mean nothing and area() gives a zero rectangle.
    bool hasArea = false;

    BrushMarkGeneration(BrushMarkGenerator& g, SingleBrushContext& c, BrushStroke& s, LastPathData& l,
                        const PencilInput& i, bool isPredicted, bool isHover)
        : generator(g),
          brush(g.mBrush),
          setup(g.mBrush.setup()),
          context(c),
          stroke(s),
          last(l),
          input(i),
          settings(c.settings),
          primarySettings(g.mBrush.primaryBrush()->settings),
          predicted(isPredicted),
          hover(isHover),
          mode(g.mBrush.brushMode()) {
        baseSize = static_cast<float>(setup.size) *
                   (context.mode == SingleBrushContext::Mode::secondary ? settings.relativeDualBrushSize : 1.0f);
        // The upper end of the tilt range is capped at a right angle, and the floor keeps the
        // division below from dividing by zero. A threshold of 0.5 gives a range of 0.5, so an
        // altitude of 0.63 yields a tilt of 0.25 / 0.5 = 0.5.
        const float range = std::max(std::min(settings.tiltControlThresholdInRadians + 0.38f, PI / 2) - 0.38f, 0.00001f);
        tilt = clamp01((input.altitude - 0.38f) / range);
        roll = wrapAngle(input.azimuth - input.roll);
        if (settings.rollRelativeToStartOfStroke) {
            // Taken from the real stroke even when predicting, so both measure roll from the same
            // first input.
            const auto& inputs = context.stroke->inputs;
            const float start = inputs.empty() ? 0.0f : wrapAngle(inputs.front().azimuth - inputs.front().roll);
            roll = wrapAngle(roll - start);
        }
        // The maximum opacity setting acts here only in pixel mode or while a brush preview is
        // rendered; otherwise the ceiling is 1.
        opacityMax = mode != BrushMode::pixel && !setup.renderingBrushPreview ? 1.0f : settings.maxRelativeOpacity;
    }

    float draw(float lo, float hi) { return generator.randomFloat(lo, hi); }
    // An amount of zero draws nothing. The settings thus decide how many random numbers a mark
    // uses, and the order of draws is part of the result for a seeded or replayed stroke.
    float jitter(float amount) { return amount != 0 ? draw(0, 1) : 0.0f; }

    // Sends the unit vector at the base rotation through the linear part of the screen-to-surface
    // transform and reads its angle back, so the mark follows the surface's orientation.
    float rotation(float directionAngle, float rollWithBase) {
        const float beta = stroke.baseRotation;
        const AffineTransform& t = setup.surfaceTransform.screenToSurfaceTransform;
        float base = std::atan2(t.c * std::cos(beta) + t.d * std::sin(beta), t.a * std::cos(beta) + t.b * std::sin(beta));
        // Flips on both axes amount to a half turn already contained in the transform; only a flip
        // on a single axis gets this extra half turn.
        if (setup.surfaceTransform.flippedX != setup.surfaceTransform.flippedY) base += PI;
        const float jitterAngle = settings.rotationJitter != 0 ? draw(0, TWO_PI) : 0.0f;
        // The weight of the direction loses its sign because stamp() has already used that sign to
        // choose between travel direction and pen azimuth. With this weight at 1 and the others at
        // 0, the base drops out and the mark points exactly along directionAngle.
        const BrushControl controls[] = {{jitterAngle, settings.rotationJitter},
                                           {directionAngle, std::fabs(settings.rotationBehaviour)},
                                           {rollWithBase, settings.rotationRollControl}};
        return controlled(1.0f, controls, base);
    }

    // The result also serves as the starting value of opacity(), so whatever lowers the flow
    // lowers the opacity with it.
    float flow(float pressure, float speed, float rollInput) {
        const BrushControl controls[] = {{jitter(settings.opacityJitter), settings.opacityJitter},
                                           {pressure, settings.flowPressureControl},
                                           {tilt, settings.flowTiltControl},
                                           {speed, settings.flowSpeedControl},
                                           {rollInput, settings.flowRollControl}};
        return clamp01(controlled(std::nullopt, controls, settings.flow));
    }

    float opacity(float pressure, float flowValue) const {
        const BrushControl controls[] = {{pressure, settings.opacityPressureControl}};
        // The minimum is applied last, so it wins where it lies above the maximum.
        return std::max(std::min(controlled(std::nullopt, controls, flowValue), opacityMax),
                        std::max(settings.minRelativeOpacity, 0.0f));
    }

    RGBColor color(float pressure) {
        if (!settings.hasColorDynamics()) return setup.primaryColor;
        const BrushControl controls[] = {{jitter(settings.primarySecondaryJitter), settings.primarySecondaryJitter},
                                           {pressure, settings.primarySecondaryPressureControl}};
        // The share of the primary colour, starting from 1. With a pressure weight of 1 and
        // pressure 0.25 it is 0.25, so the tween runs 0.75 of the way to the secondary colour.
        const float w = controlled(std::nullopt, controls, 1.0f);
        const HSVColor hsv = RGBColor::tween(setup.primaryColor, setup.secondaryColor, 1 - w).toHSV();
        // Jitter is added on top of the channel, from 0 up to the amount. Amounts under 0.0001
        // draw no number.
        auto jitterUpTo = [&](float amount) { return amount >= 0.0001f ? draw(0, amount) : 0.0f; };
        const float jh = jitterUpTo(settings.hueJitter);
        const float js = jitterUpTo(settings.saturationJitter);
        const float jv = jitterUpTo(settings.brightnessJitter);
        // Hue is cyclic, so it wraps where saturation and value clamp: 0.9 plus a jitter of 0.3
        // becomes 2.2, and removing the whole part leaves 0.2.
        const float hue = hsv.hue() + jh + 1;
        return HSVColor(clamp01(hue - std::floor(hue)), clamp01(hsv.saturation() + js), clamp01(hsv.value() + jv))
            .toRGB();
    }

    float grainDepth(float pressure, float speed) {
        // Leaves before any jitter is drawn, so this mode uses no random numbers for grain.
        if (settings.grainRenderingMode == GrainRenderingMode::perStroke) return 1;
        const BrushControl controls[] = {{jitter(settings.grainDepthJitter), settings.grainDepthJitter},
                                           {pressure, settings.grainDepthPressureControl},
                                           {1 - tilt, settings.grainDepthTiltControl},
                                           {speed, settings.grainDepthSpeedControl}};
        return clamp01(controlled(std::nullopt, controls, settings.grainDepth));
    }

    // Adds the wet-mix entry that goes with one mark, so it has to be called once for each mark
    // placed in a real wet-mixed stroke. A secondary brush still gets its entry, with zero wetness
    // and attack, which keeps the list in step with the marks.
    void appendWetMixMark(float pressure, float rollInput, float load) {
        const bool secondary = context.mode == SingleBrushContext::Mode::secondary;
        float wetness = 0, attack = 0;
        if (!secondary) {
            // Smudging ignores the brush's own wetness and attack: strength 0.5 gives a base
            // wetness of 0.4, and the attack starts from 0.
            const float baseWetness = setup.smudge ? 0.8f * setup.strength : primarySettings.wetness;
            const BrushControl wet[] = {{jitter(settings.wetnessJitter), settings.wetnessJitter},
                                          {pressure, settings.wetnessPressureControl}};
            wetness = std::max(0.0f, controlled(std::nullopt, wet, baseWetness));
            const float baseAttack = setup.smudge ? 0.0f : primarySettings.attack;
            const BrushControl att[] = {{jitter(settings.attackJitter), settings.attackJitter},
                                          {pressure, settings.attackPressureControl},
                                          {1 - tilt, settings.attackTiltControl},
                                          {rollInput, settings.attackRollControl}};
            attack = std::max(0.0f, controlled(std::nullopt, att, baseAttack));
        }
        stroke.wetMixMarks.push_back({load, wetness, attack});
    }

    void appendOptionalData() {
        // The test looks at settings alone, not at the mark, so a stroke's marks either all get an
        // entry or none do.
        if (!(settings.flowGradationTiltControl > 0 || settings.bleedTiltControl > 0)) return;
        // With a bleed control of 1, a flat pen (tilt 0) gives y = 1, f = 0, g = 0.5 and the
        // limits 0.5 and 0.3. An upright pen gives y = 0, f = 1, g = 0 and the limits 0 and 0.5.
        const float y = (1 - tilt) * settings.bleedTiltControl;
        const float f = 1 - y;
        const float g = (1 - f * f) / 2;
        stroke.optionalData.push_back(
            {(1 - tilt) * settings.flowGradationTiltControl, bleedLimit(g), bleedLimit((0.1f * y + f + g) / 2)});
    }

    // Only the first subpath grows here; those of the symmetry copies are rebuilt from it by
    // copyFromSymmetrySource.
    void appendVectorPoint(Float2 position) {
        if (mode != BrushMode::vectorStroke || !generator.mVectorStroke || hover || generator.mVectorStroke->subpaths.empty())
            return;
        generator.mVectorStroke->subpaths.front().controlPoints.push_back({position, {}, {}});
        // Counted so that removePredictedControlPointsFromVectorStroke can take exactly these
        // points off the end before the next real input adds its own.
        if (predicted) ++generator.mPredictedControlPointsCountInVectorStrokePath;
    }

    void addToArea(const BrushMark& mark) {
        const Rect square = generator.markArea(context, mark);
        if (square.size == Float2::zero) return;
        areaMin = hasArea ? min(areaMin, square.origin) : square.origin;
        areaMax = hasArea ? max(areaMax, square.origin + square.size) : square.origin + square.size;
        hasArea = true;
    }
    [[nodiscard]] Rect area() const { return hasArea ? Rect::fromMinMax(areaMin, areaMax) : Rect::zero; }

    // Places the mark that opens a stroke, directly at the input, because there is no earlier
    // point to interpolate from. It then fills the last path data that laterMarks starts from. No
    // colour dynamics, scatter or load fade apply to it.
    void firstMark() {
        stroke.baseRotation = settings.randomBaseRotation ? draw(0, TWO_PI) : settings.baseRotation;
        // A predicted stroke adds the real stroke's base rotation to the roll, since with random
        // rotation its own would be a different draw.
        const float b = predicted ? context.stroke->baseRotation : stroke.baseRotation;
        float angle = rotation(0, roll + b);
        const float rollInput = std::fabs(roll) / PI;
        // The zero direction tells markSize that there is no movement, so size compression leaves
        // the width alone.
        auto [size, offset] = generator.markSize(context, baseSize, input.force, tilt, input.azimuth,
                                             predicted ? last.speed : 0.0f, Float2::zero, rollInput);
        if (hover && larger(size) < Brush::MIN_HOVER_MARK_SIZE)
            size = {Brush::MIN_HOVER_MARK_SIZE, Brush::MIN_HOVER_MARK_SIZE};
        const float f = flow(input.force, 0, rollInput);
        const float o = opacity(input.force, f);
        // A prediction continues from the newest real mark, so it takes over that mark's angle and
        // does not visibly turn.
        if (predicted && !context.stroke->marks.empty()) angle = context.stroke->marks.back().rotation;
        const float grain = grainDepth(input.force, 0);

        // Besides the opacity in the colour's fourth component, the mark stores the ratio of
        // opacity to flow. A flow of zero stores 1 to avoid dividing by zero.
        const BrushMark mark{input.position + offset, size, Float4(setup.primaryColor.rgb, o), angle,
                             f == 0 ? 1.0f : o / f, input.force, grain};
        stroke.marks.push_back(mark);
        stroke.lastPositionOnPath = input.position;
        appendVectorPoint(mark.position);

        last.force = input.force;
        last.position = mark.position;
        last.positionOnPath = input.position;
        last.input = input;
        last.speed = 0;
        last.roll = roll;
        if (!predicted && !hover) {
            if (stroke.wetMixed) appendWetMixMark(input.force, rollInput, last.load);
            // The first real mark has now replayed the numbers recorded while hovering, so it came
            // out like the hover mark. Clearing only after the wet-mix draws makes later marks
            // draw fresh numbers.
            generator.mRandomFloatBuffer.clear();
        }
        appendOptionalData();
        addToArea(mark);
    }

    // The pen state interpolated for one place on the segment, shared by every stamp made there.
    struct Step {
        float t, pressure, speed, roll, halfSize;
        Float2 size, offset, direction;
    };
    // The stretch from the last stamp to the new input. When curved, it is the part of a parabola
    // between parameter t0 and 1, with u as the length of that part.
    struct Segment {
        Float2 from, to, curveStart, k1, k2;
        float t0 = 0, u = 0;
        bool curved = false;
    };

    // One stamp at the step's path parameter; false when the path position is not a number.
    bool stamp(const Segment& segment, const Step& step) {
        Float2 onPath = segment.from + (segment.to - segment.from) * step.t;
        if (segment.curved) {
            // Maps the step into the curve's later part. The cap holds a step beyond the end,
            // which a fast-growing mark can cause, at the target.
            const float s = std::min(segment.t0 + segment.u * step.t, 1.0f);
            onPath = segment.curveStart + segment.k1 * s + segment.k2 * (s * s);
        }
        if (std::isnan(onPath.x) || std::isnan(onPath.y)) return false;
        // Points between two inputs can leave the guide even when both ends lie on it, so they are
        // projected again. The ends themselves are limitInputs' work.
        if (step.t > 0 && step.t < 1 && setup.guideState && context.guideDirectionLimit)
            onPath = remapPositionToGuide(onPath, *context.guideDirectionLimit);

        Float2 position = onPath + step.offset;
        if (settings.scatter > 0) {
            const float control = settings.scatterPressureControl;
            const float spread = step.halfSize * settings.scatter;
            // The control's share of the spread follows pressure and the rest is constant. Half
            // size 10 and scatter 0.5 give a spread of 5; with control 0.4 and pressure 0.5 the
            // reach is 1 + 3 = 4.
            const float r = (control >= 0 ? step.pressure : 1 - step.pressure) * spread * std::fabs(control) +
                            spread * (1 - std::fabs(control));
            if (r >= 0.0001f) {
                // The first offset is across the direction of travel; the second, along it, costs
                // one more draw.
                position += Float2(step.direction.y, -step.direction.x) * draw(-r, r);
                if (settings.scatterAllDirections) position += step.direction * draw(-r, r);
            }
        }

        const float load = last.load;
        float k = 1;
        // A dry stroke fades out smoothly once its load falls below 0.2: a load of 0.1 gives a
        // factor of 0.5. A wet-mixed stroke hands the load on in its wet-mix entry instead.
        if (!stroke.wetMixed) {
            const float x = clamp01(load / 0.2f);
            k = x * x * (3 - 2 * x);
        }
        const float rollInput = std::fabs(step.roll) / PI;
        k *= flow(step.pressure, step.speed, rollInput);
        float o = opacity(step.pressure, k);
        const float side = larger(step.size);
        // Thin antialiased marks are strengthened as they shrink: side 4 gives a factor of 1, side
        // 2.5 gives 2.5, and side 1 reaches the cap of 6. This comes after opacity(), so the
        // limits applied there do not bound the result.
        if (side < 4 && settings.antiAliasing) {
            const float c = 1 - (side - 1) / 3;
            o *= std::min(6.0f, std::max(1.0f, 6 * c * c + 1));
        }
        // A positive behaviour turns the mark along the travel, any other value along the pen's
        // azimuth.
        const float directionAngle = settings.rotationBehaviour > 0 ? std::atan2(step.direction.y, step.direction.x)
                                                                     : input.azimuth;
        const float angle = rotation(directionAngle, step.roll + stroke.baseRotation);
        const RGBColor rgb = color(step.pressure);
        const float grain = grainDepth(step.pressure, step.speed);
        BrushMark mark{position, step.size, Float4(rgb.rgb, o), angle, k == 0 ? 1.0f : o / k,
                       step.pressure * load, grain};

        // A held-back mark counts as handled, yet skips all bookkeeping below. last.position
        // therefore stays at the last pixel really placed, which the corner test depends on.
        if (settings.pixelPerfect && !predicted && mode == BrushMode::pixel && side <= 1.1f &&
            !holdBackCornerPixel(mark, onPath))
            return true;

        stroke.marks.push_back(mark);
        if (stroke.wetMixed && !predicted) appendWetMixMark(step.pressure, rollInput, load);
        appendVectorPoint(mark.position);
        appendOptionalData();

        stroke.lastPositionOnPath = onPath;
        // Kept without the load factor that the mark's own force carries, as the next segment
        // interpolates pen pressure from it.
        last.force = step.pressure;
        last.position = mark.position;
        last.positionOnPath = onPath;
        last.speed = step.speed;
        last.roll = step.roll;
        last.input = input;
        // Each mark uses up load in proportion to its opacity. With fall-off 0.5 and opacity 1,
        // phi is 0.5 and the load is multiplied by 0.995 * 0.5 + 0.5 = 0.9975. A full load without
        // fall-off is left untouched.
        if (load != 1 || settings.fallOff != 0) {
            const float phi = o * (settings.fallOff != 0 ? settings.fallOff : 1.0f);
            last.load = load * ((0.999f - 0.008f * settings.fallOff) * phi + (1 - phi));
        }
        addToArea(mark);
        return true;
    }

    // Pixel perfect: keeps the newest one-pixel mark back and drops it when it turns out to be the
    // corner of an L between the last placed pixel and the next. False when nothing is placed;
    // true with mark replaced by the stashed mark to place. The path goes on from onPath, the
    // newest stamp's, so the stroke does not fall behind the pen.
    bool holdBackCornerPixel(BrushMark& mark, Float2 onPath) {
        const Int2 pixel = truncatedPixel(mark.position);
        // Centred before it is stashed, so the mark already sits on its pixel when it is placed
        // later.
        mark.position = Float2(static_cast<float>(pixel.x) + 0.5f, static_cast<float>(pixel.y) + 0.5f);
        const BrushStashedMark incoming{pixel, mark, onPath};
        // Lives in the generator because the next pixel may only arrive with a later input.
        std::optional<BrushStashedMark>& stash = generator.mStashedMark;
        // Further stamps in the held pixel only refresh the stash, so a slow pen does not place
        // that pixel repeatedly.
        if (!stash || stash->pixel == pixel) {
            stash = incoming;
            return false;
        }
        const Int2 lastPixel = truncatedPixel(last.position);
        const Int2 held = stash->pixel;
        // With the last pixel at (0,0) and (1,0) held, an incoming (1,1) is diagonal to the last
        // and the held pixel is dropped. An incoming (2,0) is not diagonal, so the held one is
        // placed.
        const bool diagonal = std::abs(lastPixel.x - pixel.x) == 1 && std::abs(lastPixel.y - pixel.y) == 1;
        const bool corner = (held.x == lastPixel.x || held.y == lastPixel.y) && (held.x == pixel.x || held.y == pixel.y);
        if (diagonal && corner) {
            stash = incoming;
            return false;
        }
        mark = stash->mark;
        stash = incoming;
        return true;
    }

    // Walks from the last stamp to the new input, spacing stamps by the size of the marks.
    // Whatever is left at the end, being shorter than a step, is not lost: the start point moves
    // only when a mark is placed, so the next input covers it again.
    void laterMarks() {
        if (!last.input) fatalError("Brush: a stroke with marks has no last input");
        const float quantum = input.type == ui::TouchType::pencil ? 4.0f : 8.0f;
        // Measured from the last input that placed a mark, as last.input changes only then; the
        // displacement below spans the same stretch.
        const auto elapsed = static_cast<float>((input.timestamp - last.input->timestamp) * 1000.0);
        // Rounds the time to whole steps of 4 ms for a pencil and 8 ms for other touches, which
        // evens out timestamp noise: 9.1 ms from a pencil counts as 8.
        const float dt = std::round(elapsed / quantum) * quantum;
        const Float2 target = input.position;
        const Float2 displacement = target - last.positionOnPath;
        const float moved = length(displacement);
        const Float2 direction = moved > 0 ? displacement / moved : Float2::zero;
        const float lastSpeed = last.speed;
        // A time that rounds to zero keeps the previous speed, which also avoids dividing by zero.
        // Otherwise 40 units in 8 ms give 0.5, and the result is held to 3.
        const float speed = dt < quantum / 2 ? lastSpeed : std::clamp(moved / dt / 10, 0.0f, 3.0f);
        // A fifth of the new speed enters with each update: from 1, a measured 0.5 gives 0.9.
        const float smoothedSpeed = 0.8f * lastSpeed + (1 - 0.8f) * speed;

        Segment segment;
        segment.from = stroke.lastPositionOnPath;
        segment.to = target;
        const float d = distance(segment.from, target);
        // A segment of no or of unmeasurable length places nothing.
        if (!(d > 0) || !std::isfinite(d)) return;

        // A prediction holding a single input has no history of its own for a curve, so it borrows
        // the real stroke's. The current input is not in the list yet; generateMarks appends it
        // afterwards.
        const std::vector<PencilInput>& previous =
            predicted && stroke.inputs.size() == 1 ? context.stroke->inputs : stroke.inputs;
        // Without two earlier inputs the target is mirrored through the start, which makes the
        // three points collinear and the segment straight.
        const Float2 c = previous.size() >= 2 ? previous[previous.size() - 2].position : 2.0f * segment.from - target;
        const float a = distance(segment.from, c);
        const float b = distance(target, segment.from);
        const float total = std::max(a + b, 0.000001f);
        // The start point gets its parameter from the share of the distance that lies before it,
        // so uneven input spacing does not distort the curve.
        segment.t0 = a / total;
        segment.u = b / total;
        // Bends only segments of at least 5 units whose neighbour has a comparable length. Keeping
        // u between 0.2 and 0.8 also keeps t0 away from 0 and 1, where the division below would
        // fail.
        segment.curved = b >= 5 && !settings.linearInterpolation && std::fabs(segment.u - 0.5f) <= 0.3f;
        if (segment.curved) {
            segment.curveStart = c;
            // Solves for the parabola that passes through c at 0, the segment's start at t0 and
            // the target at 1.
            segment.k2 = (segment.from - c - (target - c) * segment.t0) / (segment.t0 * (segment.t0 - 1));
            segment.k1 = (target - c) - segment.k2;
        }

        // The values at the start of the segment; the stamps interpolate from them.
        const float lastForce = last.force;
        const float lastRoll = last.roll;
        float half = larger(stroke.marks.back().size) / 2;
        // An estimate of one step as a fraction of the segment. The pen values must be read at the
        // coming stamp, but its exact distance depends on its size, which in turn depends on those
        // values.
        const float firstStep = std::min(std::max(1.0f, settings.spacing * 2 * half) / d, 1.0f);
        float t = 0;
        while (t < 1) {
            const float s = t + firstStep;
            Step step{};
            // Predicted steps hold the last speed and take the newest roll at once rather than
            // easing toward them.
            if (predicted) {
                step.speed = lastSpeed;
                step.roll = roll;
            } else {
                step.speed = smoothedSpeed * s + lastSpeed * (1 - s);
                // Interpolates the wrapped difference, so a roll crossing from just under PI to
                // just over -PI does not spin all the way back.
                step.roll = wrapAngle(lastRoll + wrapAngle(roll - lastRoll) * s);
            }
            step.pressure = lastForce * (1 - s) + input.force * s;
            step.direction = direction;
            std::tie(step.size, step.offset) = generator.markSize(context, baseSize, step.pressure, tilt, input.azimuth,
                                                              step.speed, direction, std::fabs(step.roll) / PI);
            step.halfSize = larger(step.size) / 2;

            // The gap is the spacing times the mean diameter of the two neighbouring marks, and at
            // least one unit. Spacing 0.25 with half sizes 8 and 12 gives 5 units, or 0.1 of a
            // segment 50 long.
            const float e = std::max(1.0f, settings.spacing * (half + step.halfSize)) / d;
            if (!std::isfinite(e)) break;
            const float next = t + e;
            if (!(next > t)) break;  // a step too small to advance along a very long segment
            // A short move during which the mark grew by a quarter of the brush size still stamps.
            const bool grew = d < 3 && (2 * step.halfSize - 2 * half) / baseSize >= 0.25f;
            if (next > 1 && !grew) break;
            t = next;
            half = step.halfSize;
            step.t = t;

            const int64_t count = stampCount(step.pressure);
            for (int64_t i = 0; i < count; ++i)
                if (!stamp(segment, step)) break;
        }
    }

    int64_t stampCount(float pressure) {
        if (mode == BrushMode::vectorStroke) return 1;
        // Drawn before the scatter test below, so switching scatter off does not change how many
        // numbers a step consumes.
        const float jitterCount = settings.stampCountJitter != 0 ? draw(0, 10) : 0.0f;
        const BrushControl controls[] = {{jitterCount, settings.stampCountJitter},
                                           {pressure, settings.stampCountPressureControl}};
        // A count of 4 with a pressure weight of 1 and pressure 0.5 gives 2. Fractions are cut
        // off, and the final count is at least 1.
        const float value = controlled(std::nullopt, controls, static_cast<float>(settings.stampCount));
        if (!(std::fabs(value) < 2147483648.0f)) fatalError("Brush: stamp count outside the integer range");
        // Without scatter, all stamps of a step would land on the same position, so one is enough.
        if (settings.scatter == 0) return 1;
        return std::max<int64_t>(1, static_cast<int64_t>(value));
    }
};

float BrushMarkGenerator::applyControls(std::optional<float> base, std::span<const BrushControl> controls,
                                         float value) {
    return controlled(base, controls, value);
}

float BrushMarkGenerator::randomFloat(float lo, float hi) {
    // Replayed numbers are returned as recorded, whatever range is asked for now. A replay is thus
    // only meaningful when it makes the same draws in the same order as the recording.
    if (mCurrentRandomFloatBufferIndex < static_cast<int64_t>(mRandomFloatBuffer.size()))
        return mRandomFloatBuffer[static_cast<size_t>(mCurrentRandomFloatBufferIndex++)];
    constexpr uint32_t TOP = uint32_t{1} << RANDOM_STEPS_LOG2;
    // Only real marks advance the seeded generator. Predictions use system randomness, so however
    // many are made, the seeded stroke comes out the same.
    const uint32_t r = mBrush.setup().rng && !mDrawingPredicted
                           ? uniformBelow(uint64_t{TOP} + 1, [this] { return static_cast<uint32_t>(mBrush.setup().rng->nextInt()); })
                           : uniformBelow(uint64_t{TOP} + 1, systemRandomBits);
    // There are 2^24 + 1 possible steps and the top one returns hi exactly, so both ends of the
    // range can occur.
    const float value = r == TOP ? hi : lo + (hi - lo) * static_cast<float>(r) * 0x1p-24f;
    // Predicted marks never enter the replay buffer.
    if (mBufferNewRandomFloats && !mDrawingPredicted) {
        mRandomFloatBuffer.push_back(value);
        // Moves past the number just recorded; otherwise the next draw would read it back instead
        // of making a new one.
        ++mCurrentRandomFloatBufferIndex;
    }
    return value;
}

std::pair<Float2, Float2> BrushMarkGenerator::markSize(const SingleBrushContext& context, float baseSize, float pressure,
                                                       float tilt, float azimuth, float speed, Float2 direction,
                                                       float roll) {
    const BrushSettings& s = context.settings;
    const BrushControl controls[] = {{s.sizeJitter != 0 ? randomFloat(0, 1) : 0.0f, s.sizeJitter},
                                {pressure, s.sizePressureControl},
                                {speed, s.sizeSpeedControl},
                                {roll, s.sizeRollControl}};
    float size = controlled(std::nullopt, controls, baseSize);
    // Below the floor (or not a number) gives the floor; above the ceiling the ceiling, which also
    // wins when a document's floor lies above it.
    const auto floor = static_cast<float>(std::max<int64_t>(s.minSize, 1));
    size = std::min(size >= floor ? size : floor, static_cast<float>(s.maxSize));

    // Zero for an upright pen and 1 for a flat one, rising slowly at first: a tilt of 0.5 gives
    // about 0.15.
    const float tau = std::pow(1 - tilt, 2.7f);
    // A flat pen with full tilt control widens the mark tenfold. With size 10 and control 0.5 the
    // flat width is 5 + 50 = 55.
    float width = size * (1 - tau) + tau * ((1 - s.sizeTiltControl) * size + s.sizeTiltControl * size * 10);
    Float2 offset;
    if (width > 1.1f * size) {
        const Float2 pointing(std::cos(azimuth), std::sin(azimuth));
        // Moving along the pen's azimuth draws the width back toward the plain size, by up to 80
        // percent: 55 shrinks to 8 + 11 = 19. Cubing makes this fade quickly as the movement turns
        // sideways.
        if (s.sizeCompression) {
            const float along = std::fabs(pointing.x * direction.x + pointing.y * direction.y);
            const float k = along * along * along;
            width = size * 0.8f * k + width * (1 - 0.8f * k);
        }
        // Moves the mark by half its extra width, so the near edge stays where the unstretched
        // mark had it. Size 10 and width 55 give a shift of 22.5.
        if (s.sizeTiltControlShift) offset = pointing * (std::max(width - size, 0.0f) / 2);
    }
    if (!std::isfinite(width) || !std::isfinite(size)) fatalError("Brush: mark size is not finite");
    return {s.sizeTiltControlOnlyHorizontalStretch ? Float2(width, size) : Float2(width, width), offset};
}

// Adds the marks that one input causes and returns the area they cover, or a zero rectangle when
// there are none. An empty stroke gets its opening mark; any other continues along the path from
// lastPathData. Predicted and hover strokes are recognised by identity, so callers must pass the
// context's or the brush's own stroke object, not a copy.
Rect BrushMarkGenerator::generateMarks(const PencilInput& input, SingleBrushContext& context, BrushStroke& stroke,
                                       LastPathData& lastPathData) {
    const bool predicted = context.predictedStroke.get() == &stroke;
    const bool hover = mBrush.dummyHoverStroke().get() == &stroke;
    if (!predicted) {
        // Must come before new points are added, because predicted points are removed from the end
        // of the path.
        removePredictedControlPointsFromVectorStroke();
        // Restarts the replay for each real or hover input, while only hovering records new
        // numbers. Repeated hover marks thereby keep the same random look.
        mCurrentRandomFloatBufferIndex = 0;
        mBufferNewRandomFloats = hover;
    }
    // Needed before any mark is made, since markArea measures marks through the atlas.
    mBrush.strokeRenderer().ensureShapeAtlas(context);
    // Tells randomFloat to leave the seed and the replay buffer alone; it is reset as soon as the
    // marks are done.
    mDrawingPredicted = predicted;
    const size_t marksBefore = stroke.marks.size();
    BrushMarkGeneration generation(*this, context, stroke, lastPathData, input, predicted, hover);
    if (stroke.marks.empty())
        generation.firstMark();
    else
        generation.laterMarks();
    mDrawingPredicted = false;
    // Gets the earlier mark count so that an input that placed nothing can be told apart.
    stroke.appendInputIfMarksAdded(input, marksBefore);
    return generation.area();
}

void BrushMarkGenerator::finishContextStroke(SingleBrushContext& context) {
    std::vector<PencilInput> remaining = context.inputFilter.finalize();
    // No prediction is wanted any more, and the final flag makes a still undecided guide release
    // its held-back inputs.
    limitInputs(context, remaining, nullptr, true);
    // A symmetry copy makes no marks of its own, so its source has to be finished before it for
    // the copy to be complete.
    if (SingleBrushContext* source = mBrush.contexts().symmetrySource(context)) {
        copyFromSymmetrySource(context, *source);
        return;
    }
    for (const PencilInput& input : remaining) generateMarks(input, context, *context.stroke, context.lastPathData);
    BrushStroke& stroke = *context.stroke;
    if (context.settings.autoFill && !stroke.inputs.empty() &&
        (mBrush.brushMode() == BrushMode::vectorStroke || context.strokeTexture)) {
        // Copied because generateMarks can append to stroke.inputs, which could move the element a
        // reference points to. Stamping back to the first input closes the outline.
        const PencilInput first = stroke.inputs.front();
        generateMarks(first, context, stroke, context.lastPathData);
        if (mVectorStroke && !mVectorStroke->subpaths.empty()) mVectorStroke->subpaths.front().closed = true;
    }
    placeStashedMarkAtStrokeEnd(context);
}

// The pixel a pixel-perfect stroke still holds back is its last one: placed when the stroke ends,
// so the line reaches the pen.
void BrushMarkGenerator::placeStashedMarkAtStrokeEnd(SingleBrushContext& context) {
    if (!mStashedMark) return;
    // Empties the stash while taking it, so a second call places nothing.
    const BrushStashedMark stashed = *std::exchange(mStashedMark, std::nullopt);
    BrushStroke& stroke = *context.stroke;
    if (stroke.marks.empty()) return;
    stroke.marks.push_back(stashed.mark);
    // The stashed mark has no entries of its own in the parallel lists, so the last ones are
    // repeated to keep those lists as long as the marks.
    if (stroke.wetMixed && !stroke.wetMixMarks.empty()) stroke.wetMixMarks.push_back(stroke.wetMixMarks.back());
    if (!stroke.optionalData.empty()) stroke.optionalData.push_back(stroke.optionalData.back());
    stroke.lastPositionOnPath = stashed.positionOnPath;
    context.lastPathData.position = stashed.mark.position;
    context.lastPathData.positionOnPath = stashed.positionOnPath;
}

// ---- inputs, symmetry copies and the vector stroke -------------------------------------------

AffineTransform BrushMarkGenerator::surfaceToScreen() const {
    const BrushStrokeSetup& setup = mBrush.setup();
    return setup.canvasToScreen * setup.surfaceTransform.screenToSurfaceTransform.inverted();
}

// Projects inputs onto a ruler or guide direction, which is fixed once and then holds for the
// context. Until a guide direction is fixed, inputs are held back and the caller receives an empty
// list, so no real marks appear in the meantime.
void BrushMarkGenerator::limitInputs(SingleBrushContext& context, std::vector<PencilInput>& inputs,
                                     std::optional<std::vector<PencilInput>>* predicted, bool strokeEnds) {
    const BrushStrokeSetup& setup = mBrush.setup();
    if (setup.guideState) {
        const GuidesAndRulerState& state = *setup.guideState;
        const AffineTransform& worldToSurface = setup.worldToSurface;
        if (state.rulerEnabled && !context.guideDirectionLimit && context.checkForRulerLimit) {
            if (std::optional<GuideLimit> answer =
                    determineRulerDirectionLimit(state, inputs, worldToSurface, surfaceToScreen())) {
                // Any answer ends the search, including the answer that no ruler applies; without
                // an answer the next inputs are tried.
                context.checkForRulerLimit = false;
                if (!answer->isNone()) context.guideDirectionLimit = std::move(*answer);
            }
        }
        if (state.guidesEnabled && state.assistedDrawing && state.guideType != DrawingGuideType::symmetry &&
            !context.guideDirectionLimit) {
            std::vector<PencilInput>& stash = context.stashedInputs;
            // Inputs collect over several calls, and the distance test below measures all of them
            // together.
            stash.insert(stash.end(), inputs.begin(), inputs.end());
            inputs.clear();
            // At the end of the stroke the held-back inputs decide whatever their length.
            if (strokeEnds || screenPathLength(stash) >= GUIDE_DECISION_DISTANCE) {
                context.guideDirectionLimit = determineGuideDirectionLimit(state, stash, worldToSurface);
                // Releases everything held back at once, so the stroke still starts at its first
                // input.
                inputs.swap(stash);
                stash.clear();
            } else if (predicted) {
                // Works on a copy, because the direction shown is provisional and the held inputs
                // must stay as drawn for the final decision.
                std::vector<PencilInput> shown = stash;
                if (shown.size() >= 2) remapInputsToGuide(shown, determineGuideDirectionLimit(state, shown, worldToSurface));
                *predicted = std::move(shown);
            }
        }
    }
    // Also catches the inputs released just above, so they are on the guide before marks are made
    // from them.
    if (context.guideDirectionLimit) {
        remapInputsToGuide(inputs, *context.guideDirectionLimit);
        if (predicted && *predicted) remapInputsToGuide(**predicted, *context.guideDirectionLimit);
    }
}

// Replaces the copy's stroke and path data with the source's. The subpath is taken afresh and then
// transformed, so repeated calls do not apply the transform twice.
void BrushMarkGenerator::copyFromSymmetrySource(SingleBrushContext& copy, const SingleBrushContext& source) {
    source.stroke->copyInto(*copy.stroke);
    copy.lastPathData = source.lastPathData;
    if (!mVectorStroke || mVectorStroke->subpaths.empty()) return;
    // Subpath 0 belongs to the source, so copy 0 uses subpath 1. The copy must have its symmetry
    // index set.
    const auto index = static_cast<size_t>(*copy.symmetryBrushIndex + 1);
    if (index >= mVectorStroke->subpaths.size()) fatalError("Brush: vector stroke without the subpath of a symmetry copy");
    Path::Subpath& subpath = mVectorStroke->subpaths[index];
    subpath = mVectorStroke->subpaths.front();
    subpath.transformInPlace(copy.stroke->symmetryTransform);
}

Rect BrushMarkGenerator::markArea(const SingleBrushContext& context, const BrushMark& mark) const {
    const Float2 geometry = markGeometrySize(context, mark);
    // The diagonal of a square around the longer side, so the area holds the mark at any rotation:
    // 100 by 40 gives a square of about 141.
    const float side = 1.4142135f * std::max(geometry.x, geometry.y);
    return Rect::fromCenter(mark.position, {side, side});
}

Float2 BrushMarkGenerator::markGeometrySize(const SingleBrushContext& context, const BrushMark& mark) const {
    if (!context.shapeAtlas) return mark.size;
    return getMarkUVsAndGeometrySize(mark, *context.shapeAtlas).size;
}

// The recorded random numbers are left alone on purpose of the replay: the first mark of the new
// stroke still needs those drawn while hovering.
void BrushMarkGenerator::resetForStroke() {
    mStashedMark.reset();
    mVectorStroke.reset();
    mPredictedControlPointsCountInVectorStrokePath = 0;
}

// Needs one subpath for the source plus one for each symmetry copy; replaceVectorStroke writes to
// the first without checking that it exists.
void BrushMarkGenerator::beginVectorStroke(size_t subpathCount) {
    Path path;
    path.subpaths.resize(subpathCount);
    mVectorStroke = std::move(path);
}

void BrushMarkGenerator::replaceVectorStroke(const Path::Subpath& fitShape) {
    if (!mVectorStroke) return;
    mVectorStroke->subpaths.front() = fitShape;
    const std::vector<BrushSymmetryPair>& pairs = mBrush.contexts().symmetryBrushes();
    // Bounded by both lists, as there may be more symmetry pairs than subpaths prepared, or fewer.
    for (size_t k = 0; k < pairs.size() && k + 1 < mVectorStroke->subpaths.size(); ++k) {
        Path::Subpath copy = fitShape;
        copy.transformInPlace(pairs[k].primary->stroke->symmetryTransform);
        mVectorStroke->subpaths[k + 1] = std::move(copy);
    }
}

void BrushMarkGenerator::removePredictedControlPointsFromVectorStroke() {
    if (mVectorStroke && !mVectorStroke->subpaths.empty() && mPredictedControlPointsCountInVectorStrokePath > 0) {
        auto& points = mVectorStroke->subpaths.front().controlPoints;
        // Limits the removal to the points present, so a path that was replaced by a shorter one
        // is not erased past its beginning.
        const auto n = std::min(points.size(), static_cast<size_t>(mPredictedControlPointsCountInVectorStrokePath));
        points.erase(points.end() - static_cast<std::ptrdiff_t>(n), points.end());
    }
    // Cleared even when nothing was removed, so an old count cannot take real points off a later
    // path.
    mPredictedControlPointsCountInVectorStrokePath = 0;
}

}  // namespace pemlark
