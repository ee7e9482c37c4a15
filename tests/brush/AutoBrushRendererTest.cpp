// Scripted previews on the Engine's renderer and resource manager, with the built-in brushes,
// stamped and drawn on the software GPU.
#include "tests/brush/BrushLibraryTestSupport.hpp"

#include "engine/brush/AutoBrushRenderer.hpp"
#include "engine/brush/Brush.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/geometry/VectorPath.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/image/Image.hpp"

namespace pemlark::brushlibrarytest {
namespace {

// Tests take a library brush, change it through brushWith and draw it through render. Both work on
// the engine that SetUp leaves running, so neither may be called before SetUp is done.
struct AutoBrushRendererFixture : BrushLibraryFixture {
    void SetUp() override {
        BrushLibraryFixture::SetUp();
        launch();
    }
    // Built afresh from the engine at each call, so a preview is drawn with the same resource
    // manager, preferences, brush manager and renderer that the engine itself uses.
    AutoBrushRenderer::Services services() const {
        AutoBrushRenderer::Services s;
        s.brush = BrushServices{engine->resourceManager(), engine->preferences(), engine->brushManager()};
        s.renderer = engine->renderer();
        return s;
    }
    // A built-in brush with some of its settings changed, filed as a brush of the library.
    std::shared_ptr<BrushSettingsContainer> brushWith(const std::string& id,
                                                      const std::function<void(BrushSettings&)>& change) {
        // The change is made on the container that is returned, so a test can read the settings
        // back from it after drawing and see whether the preview altered them.
        const auto b = brush(id);
        b->settings()->update(change);
        return b;
    }
    // Captures the brush's resources before drawing and releases them after, in equal number, so a
    // capture count above zero afterwards comes from the renderer. Without a seed the jitter
    // differs from one call to the next.
    std::shared_ptr<image::Image> render(const std::shared_ptr<BrushSettingsContainer>& b, std::optional<uint64_t> seed,
                                         Int2 size = {500, 160}) {
        resources().capture(*b);
        auto image = AutoBrushRenderer::render(b, BrushManager::thumbnailInputPath(), size, services(), seed);
        resources().release(*b);
        return image;
    }
};

using AutoBrushRendererTest = AutoBrushRendererFixture;

// Turns up four random settings at once, so that a different seed shows in the pixels.
void jittery(BrushSettings& s) {
    s.sizeJitter = 0.8f;
    s.scatter = 0.5f;
    s.rotationJitter = 1;
    s.opacityJitter = 0.5f;
}

// The alpha byte of the image at (x, y).
int alphaAt(const image::Image& image, int64_t x, int64_t y) {
    // Rows follow each other without padding, four bytes to a pixel with alpha last: in an image
    // 500 wide, (2, 1) is at (1 * 500 + 2) * 4 + 3 = 2011. Nothing checks the range here, so
    // callers keep x and y inside the image.
    return std::to_integer<int>(image.pixels[size_t((y * image.width + x) * 4 + 3)]);
}

TEST_F(AutoBrushRendererTest, APreviewDrawsTheWholePathInWhiteWithoutSmoothingAtItsSize) {
    // The brush asks for strong smoothing, yet the stroke is looked for below at the path's raw
    // samples.
    const auto pencil = brushWith("pemlark.brush.pencil", [](BrushSettings& s) { s.smoothing = 0.8f; });
    const auto image = render(pencil, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 500);
    EXPECT_EQ(image->height, 160);
    EXPECT_EQ(image->pixels.size(), size_t(500 * 160 * 4));
    // The stroke covers the scripted path from its first sample to its last, in white; the
    // image's corners, far from the path, stay clear.
    const auto& inputs = BrushManager::thumbnailInputPath().inputs;
    for (const PencilInput* sample : {&inputs.front(), &inputs[inputs.size() / 2], &inputs.back()}) {
        // A sample may lie on or past the image's border; clamping keeps the index valid, so an x
        // of 500 is looked up at 499.
        const auto x = std::clamp<int64_t>(int64_t(sample->position.x), 0, 499);
        const auto y = std::clamp<int64_t>(int64_t(sample->position.y), 0, 159);
        int best = 0;
        int64_t bx = x, by = y;
        // Looks for the strongest pixel in the 7 by 7 square around the sample, as a textured
        // stroke may leave the exact pixel clear. At a border the clamp only visits the same
        // pixels again. If all are clear, best stays 0 and the check below fails.
        for (int64_t dy = -3; dy <= 3; ++dy)
            for (int64_t dx = -3; dx <= 3; ++dx) {
                const int64_t px = std::clamp<int64_t>(x + dx, 0, 499), py = std::clamp<int64_t>(y + dy, 0, 159);
                if (alphaAt(*image, px, py) > best) best = alphaAt(*image, px, py), bx = px, by = py;
            }
        EXPECT_GT(best, 0) << "near " << x << ", " << y;
        // In premultiplied white each colour byte equals the alpha, so a half covered pixel reads
        // 128, 128, 128, 128. The first colour byte is the one compared.
        const size_t at = size_t((by * image->width + bx) * 4);
        EXPECT_EQ(image->pixels[at], image->pixels[at + 3]) << "white, premultiplied";
    }
    EXPECT_EQ(alphaAt(*image, 0, 0), 0);
    EXPECT_EQ(alphaAt(*image, 499, 159), 0);
    // The document keeps its own smoothing; nothing of the preview stays captured.
    EXPECT_EQ(pencil->settingsValue().smoothing, 0.8f);
    // A brush with no count and one with a count of zero both pass.
    EXPECT_EQ(resources().captureCount(pencil->id()).value_or(0), 0u);
    // The same brush draws again after its release, down to an image of a single pixel.
    EXPECT_EQ(render(pencil, 0, {1, 1})->width, 1);
}

TEST_F(AutoBrushRendererTest, TheSameSeedRepeatsTheJitterAndNoSeedDoesNot) {
    const auto brush = brushWith("pemlark.brush.basic_round", jittery);
    const auto first = render(brush, 0);
    const auto second = render(brush, 0);
    ASSERT_TRUE(first && second);
    // The whole pixel buffers are compared, so one differing byte would fail the repeat.
    EXPECT_EQ(first->pixels, second->pixels);
    EXPECT_NE(render(brush, 1)->pixels, first->pixels);
    // Each of the two calls has to come by its own jitter; a fixed default seed would make them
    // equal.
    EXPECT_NE(render(brush, std::nullopt)->pixels, render(brush, std::nullopt)->pixels);
}

TEST_F(AutoBrushRendererTest, AVectorStrokeBrushDrawsItsPathAntiAliased) {
    const auto pen = brushWith("pemlark.brush.vector_pen", [](BrushSettings& s) { s.vectorSmoothing = 0; });
    // The sample probed below is not clamped, so its x has to be under 250; a larger one would
    // index into the next row.
    const auto image = render(pen, 0, {250, 160});
    ASSERT_TRUE(image);
    // The lambda hides the function of the same name, so the call inside names the namespace;
    // unqualified, it would refer to the lambda still being defined.
    auto alphaAt = [&](int64_t x, int64_t y) { return brushlibrarytest::alphaAt(*image, x, y); };
    // The stroke is 56 pixels wide around the path, white; far from it nothing is drawn.
    const PencilInput& sample = BrushManager::thumbnailInputPath().inputs[10];
    const auto x = int64_t(sample.position.x), y = int64_t(sample.position.y);
    EXPECT_EQ(alphaAt(x, y), 255);
    EXPECT_EQ(std::to_integer<int>(image->pixels[size_t((y * image->width + x) * 4)]), 255);
    EXPECT_EQ(alphaAt(x, 2), 0);
    EXPECT_EQ(alphaAt(x, 157), 0);
    // Its edge is anti-aliased: a column through the stroke holds partly covered pixels.
    int partial = 0;
    // Adds one for each row whose alpha is from 1 to 254. Two is the least expected, one where the
    // column enters the stroke and one where it leaves.
    for (int64_t row = 0; row < image->height; ++row) partial += alphaAt(x, row) > 0 && alphaAt(x, row) < 255;
    EXPECT_GE(partial, 2);
}

TEST(BrushInputPathTest, ItsTextReadsLikeTheCallThatMakesIt) {
    EXPECT_EQ(BrushInputPath{}.debugDescription(), "BrushInputPath(inputs: [])");
    PencilInput a;
    a.force = 0.5f;
    a.altitude = 1.5707963f;
    a.azimuth = 0.1f;
    a.roll = 0;
    a.position = {10, -2.5f};
    a.screenPosition = {20, 5};
    a.type = ui::TouchType::pencil;
    a.timestamp = 0.25;
    PencilInput b = a;
    b.type = ui::TouchType::indirect;
    // A third has no exact value in binary, so the text shows how many digits a timestamp gets:
    // sixteen, where the float fields get eight at most.
    b.timestamp = 1.0 / 3;
    EXPECT_EQ((BrushInputPath{{a, b}, true}).debugDescription(),
              "BrushInputPath(inputs: [PencilInput(force: 0.5, altitude: 1.5707963, azimuth: 0.1, roll: 0.0, "
              "position: Float2(10.0, -2.5), screenPosition: Float2(20.0, 5.0), type: .pencil, timestamp: 0.25), "
              "PencilInput(force: 0.5, altitude: 1.5707963, azimuth: 0.1, roll: 0.0, position: Float2(10.0, -2.5), "
              "screenPosition: Float2(20.0, 5.0), type: .direct, timestamp: 0.3333333333333333)])");
}

TEST(BrushInputPathTest, ABrushPathBecomesLinesCurvesAndCloses) {
    Path path;
    Path::Subpath open;
    // Each point holds its position, the handle towards the point before and the handle towards
    // the point after, both as offsets. The curve's controls are thus (10, 0) + (2, 2) = (12, 2)
    // and (20, 0) + (-1, 1) = (19, 1). The first two points have no handles between them, which
    // gives a line.
    open.controlPoints = {{{0, 0}, {}, {}}, {{10, 0}, {}, {2, 2}}, {{20, 0}, {-1, 1}, {}}};
    Path::Subpath closed;
    closed.closed = true;
    closed.controlPoints = {{{0, 5}, {}, {}}, {{5, 5}, {}, {}}};
    // The empty subpath in the middle must add no command, not even a move. The closed one draws a
    // line back to its first point before it closes.
    path.subpaths = {open, Path::Subpath{}, closed};
    const VectorPath v = vectorPathOf(path);
    const std::vector<VectorPathCommand> expected{
        VectorPathCommand::moveTo({0, 0}),   VectorPathCommand::lineTo({10, 0}),
        VectorPathCommand::curveTo({20, 0}, {12, 2}, {19, 1}),
        VectorPathCommand::moveTo({0, 5}),   VectorPathCommand::lineTo({5, 5}),
        VectorPathCommand::lineTo({0, 5}),   VectorPathCommand::closePath(),
    };
    EXPECT_EQ(v.commands, expected);
}

}  // namespace
}  // namespace pemlark::brushlibrarytest
