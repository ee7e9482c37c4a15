// The brush stamping operation and the atlas composite on real textures: what each node uploads,
// its pipelines, the weighing of the marks' values (opacity, opacityControl, strength, grain
// depth, pressure, gradation, bleed, mask, wet-mix paint, alpha lock) read back by pixels, the
// atlas segments and that every capture is given back.
#include "tests/render/BrushTestSupport.hpp"

namespace pemlark {
namespace {

using test::Rgba;
using test::RgbaImage;

// The mask loop, the 7-to-57 quad span and the pixels read back below are plain numbers worked out
// for this size, so they have to change together with it.
constexpr Int2 OP_TARGET{64, 64};

// Full coverage everywhere, so the alpha read back depends on the mark's values alone and not on
// where the shape is sampled.
float solidCoverage(int64_t, int64_t) { return 1; }

// The member initialisers hand *this to the texture helpers. That works because the
// RendererFixture base is fully constructed before the members are.
struct BrushOpFixture : test::RendererFixture {
    test::BrushShape solid = test::renderBrushShape(*this, {16, 16}, solidCoverage);
    std::shared_ptr<Texture> white = test::greyTexture(*this, {4, 4}, 1);

    // One 40 × 40 stamp of the solid shape in the middle of the target.
    BrushNode node(const Texture& grain, Rgba color = {1, 0, 0, 1}) {
        return test::brushNode(solid, grain, OP_TARGET, {test::brushMark({32, 32}, {40, 40}, color)});
    }
    BrushNode node(Rgba color = {1, 0, 0, 1}) { return node(*white, color); }

    // The centre pixel after the nodes are drawn onto a target of the fill.
    Rgba centre(std::vector<AnyRenderNode> nodes, Rgba fill = {0, 0, 0, 0}) {
        // A new target for each call keeps one case from showing through in the next, while the
        // nodes of a single call are drawn in order over one another. That is how the tests below
        // build up several stamps.
        const auto target = test::rgbaTexture(*this, RgbaImage(OP_TARGET, fill));
        test::renderInto(*this, target, std::move(nodes));
        return test::readRgba(*target).at(32, 32);
    }
    // The renderer's operations are indexed by node type. The cast to a reference throws
    // std::bad_cast if another kind of operation sits in the brush slot, so a wrong table fails
    // loudly instead of returning a null pointer.
    BrushOperation& operation() { return dynamic_cast<BrushOperation&>(*renderer->operations()[size_t(RenderNodeType::brush)]); }
};

// Compares premultiplied colours. The checks are non-fatal, so a wrong colour reports each channel
// that is off. A tolerance of 0 demands equal values.
void expectBrushColor(const Rgba& got, const Rgba& expected, float tolerance = 2e-3f) {
    for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(got[c], expected[c], tolerance) << "channel " << c;
}

// Nothing is drawn here: brushStamp and the two uniform functions work from the node alone, so
// handles with fresh GUIDs and no textures behind them are enough.
TEST(BrushNode, StampUploadsGrownQuadsAndTheirSegments) {
    const BrushTextureAtlas padded = BrushTextureAtlas::forShape({16, 16}, {false, false, true});
    BrushNode node(TextureHandle(GUID(), {1, 1}, TexturePixelFormat::bgra8), TextureHandle(GUID(), {1, 1}, TexturePixelFormat::bgra8),
                   padded, {test::brushMark({5, 5}, {0.4f, 0.4f}, {1, 1, 1, 1}), test::brushMark({9, 9}, {10, 10}, {1, 1, 1, 1})});
    const BrushStamp stamp = brushStamp(node);
    ASSERT_EQ(stamp.marks.size(), 2u);
    ASSERT_EQ(stamp.uvs.size(), 12u);
    // Side 1 for 0.4; a 10-pixel mark from the 10-pixel segment covers 14 with padding 2.
    std::vector<Float2> expected;
    // The coordinates are appended in the order of the marks, so segments swapped between the two
    // marks would fail the comparison.
    padded.getUVs(1, true).add(expected);
    padded.getUVs(10, true).add(expected);
    EXPECT_EQ(stamp.uvs, expected);
    // A quad grows by the ratio of the padded segment to the bare one. Side 1 with padding 2 on
    // both ends is 5 wide, so 0.4 × 5 / 1 = 2; the second mark gets 10 × 14 / 10 = 14.
    EXPECT_FLOAT_EQ(stamp.marks[0].size.x, 2.0f);
    EXPECT_FLOAT_EQ(stamp.marks[1].size.x, 14.0f);
    // The quad grows about the mark's centre, so its position must not move.
    EXPECT_FLOAT_EQ(stamp.marks[1].position.x, 9.0f);
    EXPECT_FLOAT_EQ(node.marks[1].size.x, 10.0f);  // the node keeps its own marks

    node.invertShape = true;
    node.strength = 0.25f;
    node.grainUniforms.grainScale = 3;
    // The six numbers fill three columns of two: (2, 0), (0, -2) and the translation (-1, 1). The
    // check of columns[2].x below would read 0 from a transposed matrix.
    node.projection = {2, 0, 0, -2, -1, 1};
    const auto u = brushStrokeUniforms(node);
    EXPECT_EQ(u.invertShape, 1.0f);
    EXPECT_EQ(u.numberOfMarks, 2u);
    EXPECT_EQ(u.strength, 0.25f);
    EXPECT_EQ(u.grainUniforms.grainScale, 3.0f);
    EXPECT_EQ(u.projection.columns[1].y, -2.0f);
    EXPECT_EQ(u.projection.columns[2].x, -1.0f);
    // Read before maskTransform is assigned: a node without one has to upload a scale of 1, not
    // zeros, or the mask would collapse to a single point.
    EXPECT_EQ(brushMaskUniforms(node).maskTransform.columns[0].x, 1.0f);
    node.maskTransform = AffineTransform{0.5f, 0, 0, 0.5f, 3, 4};
    EXPECT_EQ(brushMaskUniforms(node).maskTransform.columns[2].y, 4.0f);
}

TEST(BrushOperation, PipelinesFollowTheFunctionConstants) {
    BrushOpFixture f;
    BrushNode first = f.node();
    // Set explicitly so that the two nodes differ in exactly one constant, whatever the helper's
    // default is.
    first.alphaLock = false;
    BrushNode locked = first;
    locked.alphaLock = true;
    // Three draws with two distinct keys: the third node has the first one's key and must find its
    // pipeline again, which leaves two entries in the map.
    f.centre({first, locked, first});
    EXPECT_EQ(f.operation().pipelineStates().size(), 2u);
    EXPECT_TRUE(f.operation().pipelineStates().count(BrushFunctionConstants::of(first)));
    EXPECT_TRUE(f.operation().pipelineStates().count(BrushFunctionConstants::of(locked)));

    const struct {
        const char* label;
        std::function<void(BrushNode&)> change;
        // Each key names only the constant that its change touches. Comparing whole keys therefore
        // also proves that the other constants kept their defaults.
        BrushFunctionConstants key;
    } cases[] = {
        {"plain", [](BrushNode&) {}, {}},
        {"masked", [&](BrushNode& n) { n.maskTexture = AnyTextureHandle(f.white->handle()); }, {.masked = true}},
        {"wet", [](BrushNode& n) { n.wetMix = true; }, {.wetMix = true}},
        {"per stroke", [](BrushNode& n) { n.grainRenderinMode = GrainRenderingMode::perStroke; },
         {.grainRenderingMode = GrainRenderingMode::perStroke}},
        {"height", [](BrushNode& n) { n.grainBlendMode = BlendMode::height; }, {.grainBlendMode = BlendMode::height}},
        {"optional data", [](BrushNode& n) { n.markOptionalData = std::vector<BrushMarkOptionalData>(1); },
         {.optionalData = true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BrushNode n = f.node();
        c.change(n);
        EXPECT_EQ(BrushFunctionConstants::of(n), c.key);
    }
    // A node without optional data is drawn by the pipeline specialised without it.
    EXPECT_FALSE(BrushFunctionConstants::of(first).optionalData);
    // A hash map would still work if these two collided. The check shows that alphaLock takes part
    // in the hash.
    EXPECT_NE(BrushFunctionConstants::of(first).hash(), BrushFunctionConstants::of(locked).hash());
}

TEST(BrushOperation, NodeWithoutMarksDrawsNothing) {
    BrushOpFixture f;
    BrushNode empty = f.node();
    empty.marks.clear();
    // Tolerance 0 is possible because 0 and 0.5 are exact in floating point and nothing may be
    // blended over them.
    expectBrushColor(f.centre({empty}, {0, 0.5f, 0, 0.5f}), {0, 0.5f, 0, 0.5f}, 0);
    // No entry was made either, so the operation leaves an empty node before it looks up or builds
    // a pipeline.
    EXPECT_TRUE(f.operation().pipelineStates().empty());
}

// Stamps of a solid shape at the target's centre, where its coverage is 1.
TEST(BrushOperation, OpacityBuildsUpToTheCeilingOfOpacityControl) {
    BrushOpFixture f;
    const struct {
        const char* label;
        float opacity, opacityControl;
        int stamps;
        // Expected alpha is min(1 - (1 - opacity)^stamps, opacityControl). At opacity 0.5, two
        // stamps reach 0.75 and three 0.875; a ceiling of 0.6 cuts the second stamp to 0.6 and the
        // third adds nothing.
        float alpha;
    } cases[] = {
        {"one stamp lays its opacity", 0.5f, 1, 1, 0.5f},
        {"stamps build up", 0.5f, 1, 2, 0.75f},
        {"the ceiling stops the build-up", 0.5f, 0.6f, 2, 0.6f},
        {"and holds", 0.5f, 0.6f, 3, 0.6f},
        {"a ceiling above the opacity", 0.2f, 0.9f, 1, 0.2f},
        {"opacityControl above 1 caps nothing", 0.5f, 2, 3, 0.875f},
        {"opacityControl 0 lays nothing", 0.5f, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The mark's colour is given straight, with the opacity as its alpha, but the target holds
        // premultiplied colour. That is why blue is expected to equal alpha.
        BrushNode node = f.node({0, 0, 1, c.opacity});
        node.marks[0].opacityControl = c.opacityControl;
        // The stamps are separate nodes with one mark each, so the ceiling has to hold against
        // what is already in the target, not just within one node.
        std::vector<AnyRenderNode> nodes(size_t(c.stamps), node);
        expectBrushColor(f.centre(nodes), {0, 0, c.alpha, c.alpha});
    }
}

TEST(BrushOperation, StrengthWeighsOnlyWetStampsAndAlphaLockKeepsTheSurfaceAlpha) {
    BrushOpFixture f;
    // Premultiplied: half-transparent, with green at 0.25. Having both colour and partial alpha
    // lets source-over and source-atop give different results.
    const Rgba under{0, 0.25f, 0, 0.5f};
    const struct {
        const char* label;
        bool wet, lock;
        float opacity, strength;
        // Source-over at 0.5 gives green 0.25 × 0.5 = 0.125 and alpha 0.5 + 0.5 × 0.5 = 0.75. Wet
        // at strength 0.25 the source alpha is 1 × 0.25, so alpha is 0.25 + 0.5 × 0.75 = 0.625.
        // With wet alpha lock the red is scaled by the surface's alpha, 0.5 × 0.5 = 0.25, and
        // alpha stays 0.5.
        Rgba expected;
    } cases[] = {
        // Dry stamps land in a stroke texture whose commit applies strength and alpha lock.
        {"dry", false, false, 0.5f, 0.25f, {0.5f, 0.125f, 0, 0.75f}},
        {"dry with alpha lock", false, true, 0.5f, 1, {0.5f, 0.125f, 0, 0.75f}},
        {"wet, strength 0.25", true, false, 1, 0.25f, {0.25f, 0.1875f, 0, 0.625f}},
        // Source-atop: the colour lands on the surface's alpha, which stays.
        {"wet with alpha lock", true, true, 0.5f, 1, {0.25f, 0.125f, 0, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BrushNode node = f.node({1, 0, 0, c.opacity});
        node.wetMix = c.wet;
        node.alphaLock = c.lock;
        node.strength = c.strength;
        expectBrushColor(f.centre({node}, under), c.expected);
    }
}

TEST(BrushOperation, GrainDepthAndBlendModeWeighTheStamp) {
    BrushOpFixture f;
    // One grey over the whole texture, so the grain's scale, offset and filtering cannot affect
    // the result.
    const auto grey = test::greyTexture(f, {8, 8}, 0.25f);
    const struct {
        const char* label;
        GrainRenderingMode mode;
        BlendMode blend;
        // Depth fades the grain in: 1 - depth × (1 - grain), so half depth gives 1 - 0.5 × 0.75 =
        // 0.625. Brightness is added to the grain, 0.25 + 0.25 = 0.5. Contrast ½ gives 0.5 - 0.25
        // × 3 = -0.25, which is clamped to 0.
        float depth, pressure, brightness, contrast;
        bool invert;
        // Pressure enters only in the height rows: height takes the larger of press and grain,
        // max(0.6, 0.25) = 0.6 and max(0.1, 0.25) = 0.25, while linear height adds them, 0.6 +
        // 0.25 = 0.85. Difference is 1 - 0.25 = 0.75.
        float coverage;
    } cases[] = {
        {"multiply at full depth", GrainRenderingMode::perStamp, BlendMode::multiply, 1, 1, 0, 0, false, 0.25f},
        {"half depth", GrainRenderingMode::perStamp, BlendMode::multiply, 0.5f, 1, 0, 0, false, 0.625f},
        {"no depth", GrainRenderingMode::perStamp, BlendMode::multiply, 0, 1, 0, 0, false, 1},
        {"per stroke leaves it to the commit", GrainRenderingMode::perStroke, BlendMode::multiply, 1, 1, 0, 0, false, 1},
        {"pressure does not weigh multiply", GrainRenderingMode::perStamp, BlendMode::multiply, 1, 0.3f, 0, 0, false, 0.25f},
        {"normal", GrainRenderingMode::perStamp, BlendMode::normal, 1, 1, 0, 0, false, 0.25f},
        {"inverted", GrainRenderingMode::perStamp, BlendMode::multiply, 1, 1, 0, 0, true, 0.75f},
        {"brightness", GrainRenderingMode::perStamp, BlendMode::multiply, 1, 1, 0.25f, 0, false, 0.5f},
        {"contrast ½ triples the spread about ½", GrainRenderingMode::perStamp, BlendMode::multiply, 1, 1, 0, 0.5f, false, 0},
        {"contrast -½ thirds it", GrainRenderingMode::perStamp, BlendMode::multiply, 1, 1, 0, -0.5f, false, 0.5f - 0.25f / 3},
        {"height: the press fills the grain", GrainRenderingMode::perStamp, BlendMode::height, 1, 0.6f, 0, 0, false, 0.6f},
        {"height below the grain", GrainRenderingMode::perStamp, BlendMode::height, 1, 0.1f, 0, 0, false, 0.25f},
        {"linear height adds", GrainRenderingMode::perStamp, BlendMode::linearHeight, 1, 0.6f, 0, 0, false, 0.85f},
        {"screen onto full paint", GrainRenderingMode::perStamp, BlendMode::screen, 1, 1, 0, 0, false, 1},
        {"difference", GrainRenderingMode::perStamp, BlendMode::difference, 1, 1, 0, 0, false, 0.75f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BrushNode node = f.node(*grey, {1, 1, 1, 1});
        node.grainRenderinMode = c.mode;
        node.grainBlendMode = c.blend;
        node.marks[0].grainDepth = c.depth;
        node.marks[0].pressure = c.pressure;
        node.grainUniforms.grainBrightness = c.brightness;
        node.grainUniforms.grainContrast = c.contrast;
        node.grainUniforms.invertGrain = c.invert ? 1 : 0;
        // The mark is opaque white, so in premultiplied form the coverage appears unchanged in all
        // four channels.
        const float a = c.coverage;
        expectBrushColor(f.centre({node}), {a, a, a, a}, 4e-3f);
    }
}

TEST(BrushOperation, GradationAndBleedReshapeTheCoverage) {
    BrushOpFixture f;
    // Gradation fades the stamp down its own y axis, from its drawn quad's top to its bottom:
    // the 40-pixel mark is drawn from the 16-pixel segment, padding grows its quad to 50.
    for (const float rotation : {0.0f, 1.5707963f}) {
        SCOPED_TRACE(rotation);
        BrushNode node = f.node({1, 1, 1, 1});
        node.marks[0].rotation = rotation;
        // The first value is the gradation, here full. The other two are the bleed bounds as
        // 16-bit fractions: 0 and 32768, about 0.5, are the pair that the bleed cases below show
        // to leave coverage as it is.
        node.markOptionalData = std::vector<BrushMarkOptionalData>{{1, 0, 32768}};
        const auto target = test::rgbaTexture(f, RgbaImage(OP_TARGET));
        test::renderInto(f, target, {node});
        const RgbaImage got = test::readRgba(*target);
        // The quad spans 7 to 57 and the mark itself 12 to 52, so these pixels lie inside the
        // solid shape and only the gradation weighs them. Unrotated, pixel 15 gives 1 - (15.5 - 7)
        // / 50 = 0.83 and pixel 49 gives 0.15.
        for (const int64_t along : {15, 32, 49}) {
            // A quarter turn carries the mark's top to the right.
            const float expected = rotation == 0 ? 1 - (float(along) + 0.5f - 7) / 50 : 1 - (57 - float(along) - 0.5f) / 50;
            const Rgba& pixel = rotation == 0 ? got.at(32, along) : got.at(along, 32);
            EXPECT_NEAR(pixel[3], expected, 0.01f) << along;
        }
    }
    const auto grain = test::greyTexture(f, {8, 8}, 0.6f);
    const struct {
        const char* label;
        // The rows fit (grain - edge) / width with edge = lower × (1 - pressure) and width = 2 ×
        // upper × (1 - edge). At half press the edge is 0.25 and the width 0.6 × 0.75 = 0.45. With
        // lower 0 and upper 0.5 the width is 1, so the grain passes unchanged.
        float lower, upper, pressure, coverage;
    } cases[] = {
        {"no bleed leaves it", 0, 0.5f, 0, 0.6f},
        {"full bleed at a light press thresholds", 0.5f, 0.3f, 0, (0.6f - 0.5f) / 0.3f},
        {"full bleed at a full press fills", 0.5f, 0.3f, 1, 1},
        {"half press", 0.5f, 0.3f, 0.5f, (0.6f - 0.25f) / 0.45f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        BrushNode node = f.node(*grain, {1, 1, 1, 1});
        node.marks[0].pressure = c.pressure;
        node.marks[0].grainDepth = 1;
        // Gradation 0 keeps the fade out of these cases. The bounds are rounded to 16 bits rather
        // than truncated; 0.5 becomes 32768, the literal used above.
        node.markOptionalData = std::vector<BrushMarkOptionalData>{
            {0, uint16_t(std::lround(c.lower * 65535)), uint16_t(std::lround(c.upper * 65535))}};
        const float a = std::min(c.coverage, 1.0f);
        expectBrushColor(f.centre({node}), {a, a, a, a}, 5e-3f);
    }
}

TEST(BrushOperation, MaskAndInvertedShapeLimitTheStamp) {
    BrushOpFixture f;
    {
        // A mask of the target's size, opaque on its left half.
        RgbaImage mask(OP_TARGET);
        // Only alpha is set and the colour stays black, so a full green stamp on the left shows
        // that the mask weighs by its alpha.
        for (int64_t y = 0; y < 64; ++y)
            for (int64_t x = 0; x < 32; ++x) mask.at(x, y) = {0, 0, 0, 1};
        const auto maskTexture = test::rgbaTexture(f, mask);
        BrushNode node = f.node({0, 1, 0, 1});
        node.maskTexture = AnyTextureHandle(maskTexture->handle());
        const auto target = test::rgbaTexture(f, RgbaImage(OP_TARGET));
        test::renderInto(f, target, {node});
        const RgbaImage got = test::readRgba(*target);
        // Pixels 20 and 44 both lie within the stamp's span of 12 to 52, so the mask alone makes
        // them differ.
        expectBrushColor(got.at(20, 32), {0, 1, 0, 1});
        expectBrushColor(got.at(44, 32), {0, 0, 0, 0});
        // Moved through maskTransform, the opaque half covers the whole stamp.
        node.maskTransform = AffineTransform{0.25f, 0, 0, 1, 0, 0};
        // Scaled by 0.25 in x, the stamp's span of 12 to 52 looks up the mask at 3 to 13, well
        // inside the opaque half that ends at 32. The new target rules out paint left from the
        // first draw.
        const auto moved = test::rgbaTexture(f, RgbaImage(OP_TARGET));
        test::renderInto(f, moved, {node});
        expectBrushColor(test::readRgba(*moved).at(44, 32), {0, 1, 0, 1});
    }
    {
        // A ring: inverted, the stamp covers the hole and leaves the ring and the padding.
        const test::BrushShape ring = test::renderBrushShape(f, {16, 16}, [](int64_t x, int64_t y) {
            return x >= 4 && x < 12 && y >= 4 && y < 12 ? 0.0f : 1.0f;
        });
        // The 32-pixel mark spans 16 to 48, two pixels for each shape texel, so the hole in texels
        // 4 to 11 covers pixels 24 to 39. Pixels 19 and 45 read below therefore fall on the ring.
        BrushNode node = test::brushNode(ring, *f.white, OP_TARGET, {test::brushMark({32, 32}, {32, 32}, {1, 1, 1, 1})});
        node.invertShape = true;
        const auto target = test::rgbaTexture(f, RgbaImage(OP_TARGET));
        test::renderInto(f, target, {node});
        const RgbaImage got = test::readRgba(*target);
        expectBrushColor(got.at(32, 32), {1, 1, 1, 1}, 5e-3f);
        expectBrushColor(got.at(19, 32), {0, 0, 0, 0}, 5e-3f);
        expectBrushColor(got.at(32, 45), {0, 0, 0, 0}, 5e-3f);
        // Inversion turns missing coverage into paint, so the empty padding has to be left out
        // explicitly. Otherwise the grown quad would show as a solid frame around the mark.
        expectBrushColor(got.at(14, 32), {0, 0, 0, 0}, 0);  // the padding ring outside the mark
    }
}

TEST(BrushOperation, WetStampsMixThePaintOfTheRunFromBeforeToJustPickedUp) {
    BrushOpFixture f;
    // Each texture has one colour, so it does not matter where a mark samples it. Neither contains
    // green, so the marks' own colour would stand out if it leaked into the mix.
    RgbaImage red({256, 256}, {1, 0, 0, 1}), blue({256, 256}, {0, 0, 1, 1});
    const auto before = test::rgbaTexture(f, red);
    const auto next = test::rgbaTexture(f, blue);
    BrushNode node = test::brushNode(f.solid, *f.white, OP_TARGET,
                                     {test::brushMark({10, 32}, {12, 12}, {0, 1, 0, 1}),
                                      test::brushMark({32, 32}, {12, 12}, {0, 1, 0, 1}),
                                      test::brushMark({54, 32}, {12, 12}, {0, 1, 0, 1})});
    node.wetMix = true;
    node.colorTexture = before->handle();
    node.nextColorTexture = next->handle();
    const auto target = test::rgbaTexture(f, RgbaImage(OP_TARGET));
    test::renderInto(f, target, {node});
    const RgbaImage got = test::readRgba(*target);
    expectBrushColor(got.at(10, 32), {1, 0, 0, 1});
    // The middle of three marks is halfway through the run and takes half of each texture; the
    // first takes only colorTexture and the last only nextColorTexture.
    expectBrushColor(got.at(32, 32), {0.5f, 0, 0.5f, 1});
    expectBrushColor(got.at(54, 32), {0, 0, 1, 1});
    // Without colour textures a wet stamp lays the mark's colour.
    node.colorTexture.reset();
    // Both have to be cleared for this case. The centre pixel is then covered by the middle mark,
    // whose green shows again.
    node.nextColorTexture.reset();
    expectBrushColor(f.centre({node}), {0, 1, 0, 1});
}

// The fragment stage finds each mark's own values also past 65,536 marks in one node.
TEST(BrushOperation, MarksPastSixteenBitsStampTheirOwnColour) {
    BrushOpFixture f;
    BrushNode node = f.node({0, 0, 1, 1});
    // Far outside the target, so these marks only fill up the count and leave no pixel.
    const BrushMark away = test::brushMark({-100, -100}, {4, 4}, {0, 1, 0, 1});
    node.marks.assign(70000, away);
    node.marks.back() = test::brushMark({32, 32}, {40, 40}, {1, 0, 0, 1});
    // A decoy: the last mark has index 69999, which cut to 16 bits is 69999 - 65536 = 4463, the
    // index set here. A truncated index would paint the centre blue instead of red.
    node.marks[70000 - 65536 - 1] = test::brushMark({-50, -50}, {4, 4}, {0, 0, 1, 1});
    expectBrushColor(f.centre({node}), {1, 0, 0, 1});
}

TEST(BrushOperation, EveryCaptureIsGivenBack) {
    BrushOpFixture f;
    const auto grain = test::greyTexture(f, {8, 8}, 0.5f);
    const auto paint = test::rgbaTexture(f, RgbaImage({16, 16}, {1, 1, 1, 1}));
    const auto mask = test::rgbaTexture(f, RgbaImage(OP_TARGET, {0, 0, 0, 1}));
    BrushNode node = f.node(*grain);
    node.wetMix = true;
    node.colorTexture = paint->handle();
    // The same texture fills both paint slots, so its captures must balance even when one node
    // names it twice.
    node.nextColorTexture = paint->handle();
    node.maskTexture = AnyTextureHandle(mask->handle());
    const std::shared_ptr<Texture> textures[] = {f.solid.atlasTexture, f.solid.shape, grain, paint, mask};
    // The baseline is taken with the node already built: the handles it carries add no capture of
    // their own.
    for (const auto& t : textures) EXPECT_EQ(f.manager->captureCount(t->id()), 1u);
    BrushNode withData = node;
    withData.markOptionalData = std::vector<BrushMarkOptionalData>{{0.5f, 0, 32768}};
    // The node with optional data uses a second pipeline variant, and the composite reads the
    // shape texture too, so the three nodes together use each texture in the list.
    f.centre({node, withData, BrushAtlasCompositeNode(f.solid.atlas, f.solid.shape->handle(), false, false, true)});
    for (const auto& t : textures) EXPECT_EQ(f.manager->captureCount(t->id()), 1u);
    // The heaps the stamps were written into went back to the pool: the next render takes them
    // again instead of adding more. A released heap reaches the pool through the manager's
    // unloading task, so the test waits for those first.
    f.manager->waitForAllResourceSaveTasks();
    const int64_t heapBytes = f.manager->memoryUsage(ResourceType::bufferHeap);
    // Without this the comparison at the end would also pass if no heap had been used at all.
    EXPECT_GT(heapBytes, 0);
    // The same two stamps as in the first render, so the heaps returned to the pool are enough and
    // usage must not grow.
    f.centre({node, withData});
    EXPECT_EQ(f.manager->memoryUsage(ResourceType::bufferHeap), heapBytes);
}

// The atlas composite on a 2:1 shape with a marked left end: each segment holds the shape fitted
// across its width, mirrored by flipX, with alpha 1 inside the fitted rectangle and nothing in the
// padding ring.
TEST(BrushAtlasCompositeOperation, SegmentsHoldTheFittedShapeAndThePaddingStaysClear) {
    test::RendererFixture f;
    // The left quarter is bright and the rest dim but not zero, so a mirrored segment can be told
    // from a plain one and the dim part from empty atlas.
    const auto leftEnd = [](int64_t x, int64_t) { return x < 16 ? 1.0f : 0.25f; };
    for (const bool flipX : {false, true}) {
        SCOPED_TRACE(flipX ? "flipped" : "plain");
        const test::BrushShape s = test::renderBrushShape(f, {64, 32}, leftEnd, true, flipX);
        const RgbaImage atlas = test::readPixels(*s.atlasTexture);
        const BrushTextureUVs& uvs = s.atlas.getUVs(64, false);
        // At segment size 64 the 64 × 32 shape is copied without scaling to rows 16 to 47. The
        // offsets below count on that, so another size stops the test here.
        ASSERT_EQ(uvs.segmentSize, 64);
        // The segment's corner is stored as a fraction of the atlas. Rounding recovers the pixel,
        // where truncation could land one short after a floating-point error.
        const int64_t x0 = std::lround(uvs.topLeft.x * float(s.atlas.size.x));
        const int64_t y0 = std::lround(uvs.topLeft.y * float(s.atlas.size.y));
        // Rows 0-15 and 48-63 lie outside the fitted 64 × 32 rectangle.
        expectBrushColor(atlas.at(x0 + 30, y0 + 5), {0, 0, 0, 0}, 0);
        expectBrushColor(atlas.at(x0 + 30, y0 + 58), {0, 0, 0, 0}, 0);
        const Rgba marked{1, 1, 1, 1}, rest{0.25f, 0.25f, 0.25f, 1};
        // The bright quarter takes up columns 0 to 15, or 48 to 63 when flipped, so columns 4 and
        // 60 swap values. Column 40 below is dim either way.
        expectBrushColor(atlas.at(x0 + 4, y0 + 32), flipX ? rest : marked, 2.5f / 255);
        expectBrushColor(atlas.at(x0 + 60, y0 + 32), flipX ? marked : rest, 2.5f / 255);
        expectBrushColor(atlas.at(x0 + 40, y0 + 20), rest, 2.5f / 255);
        // Outside every segment the atlas is clear.
        std::vector<bool> inSegment(size_t(s.atlas.size.x * s.atlas.size.y), false);
        // The segments are marked without their padding, so the padding rings count as outside and
        // are checked for zero alpha as well.
        for (const auto& u : s.atlas.uvs) {
            const int64_t sx = std::lround(u.topLeft.x * float(s.atlas.size.x)), sy = std::lround(u.topLeft.y * float(s.atlas.size.y));
            for (int64_t y = sy; y < sy + u.segmentSize; ++y)
                for (int64_t x = sx; x < sx + u.segmentSize; ++x) inSegment[size_t(y * s.atlas.size.x + x)] = true;
        }
        for (int64_t y = 0; y < s.atlas.size.y; ++y)
            for (int64_t x = 0; x < s.atlas.size.x; ++x)
                if (!inSegment[size_t(y * s.atlas.size.x + x)]) {
                    // A fatal check, so one stray segment reports its first pixel and ends the
                    // test instead of printing thousands of failures.
                    ASSERT_EQ(atlas.at(x, y)[3], 0.0f) << x << ", " << y;
                }
    }
}

// Minified segments average exactly the shape under each pixel; without anti-aliasing they take
// the texel under each pixel's centre.
TEST(BrushAtlasCompositeOperation, MinifiedSegmentsAverageTheShapeOrPointSampleIt) {
    test::RendererFixture f;
    const auto leftHalf = [](int64_t x, int64_t) { return x < 32 ? 1.0f : 0.0f; };
    for (const bool antialiased : {true, false}) {
        SCOPED_TRACE(antialiased ? "anti-aliased" : "plain");
        const test::BrushShape s = test::renderBrushShape(f, {64, 64}, leftHalf, antialiased);
        const RgbaImage atlas = test::readPixels(*s.atlasTexture);
        for (const int64_t side : {57, 51, 45, 22, 7}) {
            SCOPED_TRACE(side);
            const BrushTextureUVs& uvs = s.atlas.getUVs(side, false);
            // The side must exist exactly in the atlas. A neighbouring segment would make the
            // footprint below wrong.
            ASSERT_EQ(uvs.segmentSize, side);
            const int64_t x0 = std::lround(uvs.topLeft.x * float(s.atlas.size.x));
            const int64_t y0 = std::lround(uvs.topLeft.y * float(s.atlas.size.y));
            // How many shape pixels lie under one atlas pixel across: 64 / 7 is about 9.14 at the
            // smallest side.
            const float footprint = 64.0f / float(side);
            for (int64_t x = 0; x < side; ++x) {
                const float left = float(x) * footprint;
                // Anti-aliased, this is the share of the footprint left of the edge at 32. At side
                // 7, pixel 3 starts at 27.43 and gets 4.57 / 9.14 = 0.5. Point sampling looks at
                // the centre only: at side 22, pixel 10 has it at 30.5 and gives 1, pixel 11 at
                // 33.5 gives 0.
                const float expected = antialiased ? std::clamp((32 - left) / footprint, 0.0f, 1.0f)
                                                   : (left + footprint / 2 < 32 ? 1.0f : 0.0f);
                // The shape does not vary with y, so one row through the middle stands for the
                // whole segment.
                const Rgba& pixel = atlas.at(x0 + x, y0 + side / 2);
                EXPECT_NEAR(pixel[0], expected, 1.5f / 255) << x;
                // Alpha is 1 even where the shape is empty: it marks the fitted rectangle, which
                // for a square shape fills the segment, while the coverage is in the colour
                // channels.
                EXPECT_EQ(pixel[3], 1.0f) << x;
            }
        }
    }
}

}  // namespace
}  // namespace pemlark
