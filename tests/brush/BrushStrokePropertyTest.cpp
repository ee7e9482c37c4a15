// Properties over seeded strokes of brushes of every kind (dual, symmetry up to octagon, wet,
// shape assist, auto fill, per-stroke grain, masks, predictions), each drawn frame by frame as a
// tool draws it, its nodes run on the software GPU: the rectangles addInputs returns, the holds
// on every texture, and the bytes a seed paints.
#include "tests/testkit/BrushTestSupport.hpp"

#include "engine/brush/BrushStrokeDisplay.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "tests/brush/BrushPixelsTestSupport.hpp"

#include "engine/render/CompositeNodes.hpp"
#include "engine/render/TargetNodes.hpp"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace pemlark::brush_test {
namespace {

// Used by the first two properties; the byte comparison draws three strokes for each seed and sets
// a smaller count of its own.
constexpr int PROPERTY_SEEDS = 12;
// The frame transforms, the guide canvas and the clamp in randomWalk write this size out as
// numbers and must change with it.
constexpr Int2 PROPERTY_SURFACE{96, 96};

// The choices behind one random brush and its stroke. settingsOf, brushOf, setupOf and
// PropertyFixture::stroke each turn a part of them into settings or calls, so a new field has an
// effect only once one of them reads it.
struct StrokeKind {
    bool dual = false;
    std::optional<SymmetryDrawingGuideMode> symmetry;
    bool wet = false, shapeAssist = false, autoFill = false, perStrokeGrain = false, masked = false;
    bool realTime = false, antiAliasing = false, jitter = false;
    float size = 12;

    static StrokeKind random(std::mt19937& g) {
        // The calls below draw from one generator in a fixed order. Adding or moving a draw gives
        // each seed another kind, and another standard library may do so too, since its
        // distributions are free to map the same bits differently.
        auto coin = [&] { return std::uniform_int_distribution<int>(0, 1)(g) == 1; };
        StrokeKind k;
        k.dual = coin();
        const int symmetry = std::uniform_int_distribution<int>(0, 3)(g);
        // 0 means no symmetry; 1, 2 and 3 select mirror, quadrant and octagon at positions 0 to 2
        // of the array.
        if (symmetry > 0)
            k.symmetry = std::array{SymmetryDrawingGuideMode::mirror, SymmetryDrawingGuideMode::quadrant,
                                    SymmetryDrawingGuideMode::octagon}[size_t(symmetry - 1)];
        k.wet = coin();
        k.shapeAssist = coin();
        k.autoFill = coin();
        k.perStrokeGrain = coin();
        k.masked = coin();
        k.realTime = coin();
        k.antiAliasing = coin();
        k.jitter = coin();
        k.size = std::uniform_real_distribution<float>(3, 24)(g);
        return k;
    }
};

// Covers only the fields that are brush settings. Symmetry, mask, size and real-time mode belong
// to the stroke's setup, and the dual brush is added in brushOf.
BrushSettings settingsOf(const StrokeKind& k) {
    BrushSettings s = plainSettings();
    s.antiAliasing = k.antiAliasing;
    s.autoFill = k.autoFill;
    s.wetness = k.wet ? 0.6f : 0;
    s.grainRenderingMode = k.perStrokeGrain ? GrainRenderingMode::perStroke : GrainRenderingMode::perStamp;
    // Jitter is what consumes random numbers from the setup's generator, so brushes that should
    // differ by seed need it switched on.
    if (k.jitter) {
        s.scatter = 0.4f;
        s.sizeJitter = 0.3f;
        s.rotationJitter = 0.5f;
        s.opacityJitter = 0.3f;
    }
    return s;
}

// A random walk over the surface, 240 samples a second.
std::vector<PencilInput> randomWalk(std::mt19937& g, int count) {
    std::uniform_real_distribution<float> turn(-0.6f, 0.6f), force(0.1f, 1.0f);
    std::vector<PencilInput> out;
    // The braces matter: they evaluate x before y, so a seed gives the same starting point with
    // any compiler, which constructor parentheses would not promise.
    Float2 p{std::uniform_real_distribution<float>(20, 76)(g), std::uniform_real_distribution<float>(20, 76)(g)};
    float heading = std::uniform_real_distribution<float>(0, Brush::TWO_PI)(g);
    for (int i = 0; i < count; ++i) {
        out.push_back(pencilAt(p, i / 240.0, force(g)));
        heading += turn(g);
        p = p + Float2(std::cos(heading), std::sin(heading)) * 2.5f;
        // The walk stops 4 pixels short of the edges, yet larger marks still reach over them,
        // since a mark 24 wide extends 12 from its centre. The heading is kept when a point is
        // clamped, so the walk can slide along a border or repeat a point in a corner.
        p = {std::clamp(p.x, 4.0f, 92.0f), std::clamp(p.y, 4.0f, 92.0f)};
    }
    return out;
}

// Predicted samples continuing the last one.
std::vector<PencilInput> prediction(const PencilInput& last) {
    // The guesses go ahead in one fixed direction and seldom match where the walk turns next, so
    // each event has an outdated prediction to replace.
    return {pencilAt(last.position + Float2(3, 1), last.timestamp + 0.005),
            pencilAt(last.position + Float2(6, 3), last.timestamp + 0.01)};
}

// The base class is constructed before the members, which is why their initialisers can already
// ask it for surfaces.
struct PropertyFixture : BrushFixture {
    TextureHandle surfaceHandle = surface(PROPERTY_SURFACE);
    TextureHandle screenHandle = surface(PROPERTY_SURFACE);
    TextureHandle maskHandle = surface(PROPERTY_SURFACE);

    PropertyFixture() {
        // Only the corner square of pixels 81 to 95 in both directions is transparent, 225 of 9216
        // pixels, so masked strokes still have nearly the whole surface to paint on.
        fillTexture(*texture(maskHandle.id()), [](int64_t x, int64_t y) { return x > 80 && y > 80 ? TRANSPARENT : OPAQUE_BLACK; });
    }

    std::shared_ptr<Brush> brushOf(const StrokeKind& k) {
        // The second brush starts from the plain settings, so jitter and wetness of the kind apply
        // to the primary brush alone.
        BrushSettings dual = plainSettings();
        dual.shapeTexture = OTHER_SHAPE_ID;
        dual.blendMode = BlendMode::multiply;
        return k.dual ? this->brush(settingsOf(k), dual) : this->brush(settingsOf(k));
    }
    // What the kind's strokes are drawn with, from one seeded random source.
    BrushStrokeSetup setupOf(const StrokeKind& k, uint64_t seed) {
        BrushStrokeSetup setup;
        // The cast drops the fraction: a kind of size 12.7 is drawn at 12.
        setup.size = int64_t(k.size);
        // Copies of the setup share this generator. A second stroke with the same setup goes on in
        // the random sequence rather than starting it over.
        setup.rng = std::make_shared<SeededRandom>(seed);
        setup.generateRealTimeRenderData = k.realTime;
        setup.showCursor = true;
        if (k.masked) setup.maskTexture = maskHandle;
        if (k.symmetry) {
            setup.guideState = symmetryGuide(*k.symmetry, {96, 96});
        }
        return setup;
    }
    // One canvas frame: the stamps, then the display of the surface on the screen.
    void frame(Brush& brush) {
        // Stamps and display share one queue, with the stamps first, so the screen shows the marks
        // added just before this frame.
        RenderQueue queue;
        brush.strokeRenderer().renderBrushStroke(queue);
        const auto screen = texture(screenHandle.id());
        queue.push(BeginDisplaySegmentNode(std::make_shared<RenderTarget>(screen, gpu::LoadAction::clear)));
        brush.strokeDisplay().renderBrushSurfaceForDisplay(queue, surfaceHandle, AffineTransform(96, 0, 0, 96, 0, 0),
                                           AffineTransform::identity, AffineTransform(2.0f / 96, 0, 0, -2.0f / 96, -1, 1),
                                           1, BlendMode::normal, TextureFilteringMode::linear);
        queue.push(EndDisplaySegmentNode());
        run(queue, screenHandle);
    }

    // A whole stroke, frame by frame: events of 1 to 6 samples with predictions, a shape assist
    // halfway when the kind asks for one; with checkAreas every addInputs rectangle is checked.
    void stroke(Brush& brush, const BrushStrokeSetup& setup, const StrokeKind& k, std::mt19937& g, bool checkAreas) {
        // The walk and the event sizes use the same generator, so equal seeds repeat the samples
        // as well as how they are split into events.
        const std::vector<PencilInput> inputs = randomWalk(g, std::uniform_int_distribution<int>(8, 40)(g));
        brush.beginStroke(surfaceHandle, setup);
        size_t i = 0;
        bool assisted = false;
        while (i < inputs.size()) {
            // At least one sample is left whenever the loop runs, so n is 1 or more and
            // event.back() below is valid.
            const size_t n = std::min(inputs.size() - i, size_t(std::uniform_int_distribution<int>(1, 6)(g)));
            std::vector<PencilInput> event(inputs.begin() + std::ptrdiff_t(i), inputs.begin() + std::ptrdiff_t(i + n));
            i += n;
            // i already counts this event. With 20 samples, the first event to bring it to 11 or
            // more is replaced by an assist over all samples so far, and the flag lets later
            // events go on as ordinary input.
            if (k.shapeAssist && !assisted && i > inputs.size() / 2) {
                (void)brush.addInputsAndRender(setOf(std::vector<PencilInput>(inputs.begin(), inputs.begin() + std::ptrdiff_t(i))),
                                               std::nullopt, brush.setup());
                assisted = true;
            } else {
                addChecked(brush, setOf(event, prediction(event.back())), checkAreas);
            }
            frame(brush);
        }
        RenderQueue queue;
        (void)brush.endStroke(queue);
        run(queue, surfaceHandle);
    }

    void addChecked(Brush& brush, const PencilInputSet& set, bool check) {
        // The mark counts and predicted areas are noted first because addInputs changes both; the
        // old values tell which marks are new and which prediction has to be erased.
        std::vector<size_t> before;
        std::vector<Rect> predictedBefore;
        for (const auto& c : brush.contexts().brushes()) {
            before.push_back(c->stroke->marks.size());
            predictedBefore.push_back(c->lastPredictedStrokeArea);
        }
        const Rect dirty = brush.addInputs(set);
        if (!check) return;
        const auto& contexts = brush.contexts().brushes();
        // The loop below indexes the noted values by context, so their number must not change
        // within a stroke. A failure here leaves only this helper, and the stroke goes on.
        ASSERT_EQ(contexts.size(), before.size());
        auto holds = [&](Float2 p) {
            // The slack absorbs float rounding in the rotated corners.
            constexpr float slack = 1e-3f;
            return p.x >= dirty.minX() - slack && p.x <= dirty.maxX() + slack && p.y >= dirty.minY() - slack &&
                   p.y <= dirty.maxY() + slack;
        };
        for (size_t c = 0; c < contexts.size(); ++c) {
            const SingleBrushContext& context = *contexts[c];
            const BrushStroke& stroke = *context.stroke;
            auto checkQuad = [&](const BrushMark& mark, const AffineTransform& into) {
                // Half the drawn size is turned about the origin, moved to the mark and then
                // passed through the given transform. An unturned mark at (40, 40) with a size of
                // 12 by 12 has corners from (34, 34) to (46, 46); turned by 45 degrees they lie
                // about 8.49 from its centre.
                const Float2 half = getMarkUVsAndGeometrySize(mark, *context.shapeAtlas).size * 0.5f;
                const AffineTransform turn = AffineTransform::forRotation(mark.rotation, {0, 0});
                for (const Float2 corner : {Float2(-1, -1), Float2(1, -1), Float2(-1, 1), Float2(1, 1)}) {
                    const Float2 p = into * (mark.position + turn * (half * corner));
                    EXPECT_TRUE(holds(p)) << "context " << c << ": a corner of a new mark at (" << p.x << ", " << p.y
                                          << ") lies outside the rectangle";
                }
            };
            // Marks from earlier events need no redraw, so the check starts at the noted count. A
            // symmetry copy's marks are placed by its stroke's transform, and only the result can
            // be compared with the rectangle.
            for (size_t m = before[c]; m < stroke.marks.size(); ++m)
                checkQuad(stroke.marks[m], context.isSymmetryCopy() ? stroke.symmetryTransform : AffineTransform::identity);
            if (context.predictedStroke)
                for (const BrushMark& mark : context.predictedStroke->marks) checkQuad(mark, AffineTransform::identity);
            const Rect old = predictedBefore[c];
            // An empty area means that nothing was predicted before, and its origin must not be
            // demanded of the rectangle.
            if (old.width() > 0 || old.height() > 0) {
                // Both rectangles are aligned to the axes, so two opposite corners inside mean
                // that the whole old area is inside.
                EXPECT_TRUE(holds(old.origin) && holds(old.maxPoint())) << "context " << c << ": the old prediction";
            }
        }
    }

    // The holds of every loaded texture.
    std::unordered_map<GUID, uint32_t> textureHolds() {
        // The ids are collected first and counted after forEach has returned, so captureCount is
        // not called from within the walk.
        std::vector<GUID> ids;
        manager->forEach(ResourceType::texture,
                         [&](const std::shared_ptr<Resource>& r, const ResourceManager::ResourceAccessContext&) {
                             ids.push_back(r->id());
                         });
        std::unordered_map<GUID, uint32_t> holds;
        for (const GUID& id : ids) holds[id] = manager->captureCount(id).value_or(0);
        return holds;
    }
};

TEST(BrushStrokeProperty, AddInputsRectanglesHoldTheNewQuadsAndTheOldPrediction) {
    for (int seed = 1; seed <= PROPERTY_SEEDS; ++seed) {
        SCOPED_TRACE(seed);
        // With parentheses this line would declare a function named g that takes a parameter
        // called seed; the braces make it a generator.
        std::mt19937 g{uint32_t(seed)};
        StrokeKind k = StrokeKind::random(g);
        // An assist replaces the existing marks through addInputsAndRender, which this check does
        // not cover, so the kinds here go without it.
        k.shapeAssist = false;
        PropertyFixture f;
        auto brush = f.brushOf(k);
        const BrushStrokeSetup setup = f.setupOf(k, uint64_t(seed));
        f.stroke(*brush, setup, k, g, true);
    }
}

TEST(BrushStrokeProperty, EveryTextureHoldIsGivenBackOnce) {
    for (int seed = 1; seed <= PROPERTY_SEEDS; ++seed) {
        SCOPED_TRACE(seed);
        // The offset gives this property other kinds and walks than the one above gets from the
        // same seeds.
        std::mt19937 g(uint32_t(seed) + 1000);
        const StrokeKind k = StrokeKind::random(g);
        SCOPED_TRACE(std::string("dual ") + (k.dual ? "1" : "0") + ", symmetry " +
                     (k.symmetry ? std::to_string(int(*k.symmetry)) : "-") + ", wet " + (k.wet ? "1" : "0") +
                     ", assist " + (k.shapeAssist ? "1" : "0"));
        PropertyFixture f;
        // Taken after the fixture has made its surfaces and before the brush exists, so whatever
        // is added later is owed to the brush and its strokes.
        const auto baseline = f.textureHolds();
        auto brush = f.brushOf(k);
        const BrushStrokeSetup setup = f.setupOf(k, uint64_t(seed));
        // The second stroke starts with the contexts left by the first, which shows a hold that is
        // kept or returned twice between strokes.
        for (int strokes = 0; strokes < 2; ++strokes) {
            f.stroke(*brush, setup, k, g, false);
            for (const auto& context : brush->contexts().brushes()) EXPECT_FALSE(context->strokeTexture);
            EXPECT_EQ(f.captures(f.surfaceHandle.id()), baseline.at(f.surfaceHandle.id()));
        }
        // Between strokes a hovering pencil is shown and drawn.
        (void)brush->setHoverStrokeInput(pencilAt({40, 40}, 1), setup);
        RenderQueue hover;
        brush->strokeDisplay().drawHoverPreview(hover, 1, AffineTransform::identity, AffineTransform::identity);
        // The hover nodes are run as well, so that no hold of theirs is still pending at the final
        // count.
        f.run(hover, f.screenHandle);

        brush.reset();
        // A texture loaded since the baseline may stay loaded but must have no holds left, and the
        // others must be back at their earlier count exactly, so a hold returned twice fails as
        // surely as one kept.
        for (const auto& [id, holds] : f.textureHolds()) {
            const auto found = baseline.find(id);
            EXPECT_EQ(holds, found == baseline.end() ? 0u : found->second) << id.text();
        }
    }
}

TEST(BrushStrokeProperty, EqualInputsAndSeedsPaintEqualBytes) {
    // One generator serves all the rounds, so the kind of a later seed depends on the rounds
    // before it; running seed 4 alone would draw another kind.
    std::mt19937 kinds(7);
    for (int seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        StrokeKind k = StrokeKind::random(kinds);
        k.jitter = true;
        k.shapeAssist = false;
        std::vector<Pixels> pictures;
        // The first two runs are meant to match and the third differs from them only in the seed
        // of the brush. Each has a fixture of its own, so no texture or paint load carries over.
        for (const uint64_t brushSeed : {uint64_t(seed), uint64_t(seed), uint64_t(seed) + 100}) {
            PropertyFixture f;
            auto brush = f.brushOf(k);
            const BrushStrokeSetup setup = f.setupOf(k, brushSeed);
            std::mt19937 g{uint32_t(seed)};  // the same samples and events each time
            f.stroke(*brush, setup, k, g, false);
            // The pixels are read out before the fixture goes at the end of the round.
            pictures.emplace_back(*f.texture(f.surfaceHandle.id()));
        }
        EXPECT_EQ(pictures[0].values, pictures[1].values);
        int64_t painted = 0;
        // Counts the pixels with any alpha, since two empty pictures would be equal too and prove
        // nothing.
        for (const auto& v : pictures[0].values) painted += v[3] != 0;
        EXPECT_GT(painted, 0) << "the stroke reaches the surface";
        // This guards the comparison from the other side: if the brush ignored its seed, the first
        // two pictures would match for the wrong reason.
        EXPECT_GT(pictures[0].differences(pictures[2]), 0) << "another seed jitters the marks otherwise";
    }
}

}  // namespace
}  // namespace pemlark::brush_test
