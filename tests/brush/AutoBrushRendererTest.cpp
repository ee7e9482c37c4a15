// Scripted previews on the Engine's renderer and resource manager, with the built-in brushes. The
// stamping of marks is the GPU side's: here a stroke renderer records what the preview's brush
// hands it; vector strokes are drawn for real by the GPU vector operation.
#include "tests/brush/BrushLibraryTestSupport.hpp"

#include "engine/brush/AutoBrushRenderer.hpp"
#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushStrokeRenderer.hpp"
#include "engine/brush/SingleBrushContext.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/geometry/VectorPath.hpp"
#include "engine/model/Path.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/image/Image.hpp"

namespace pemlark::brushlibrarytest {
namespace {

struct PreviewLog {
    std::vector<BrushMark> marks;  // every mark of the stroke, at its end
    int64_t commits = 0;
    int64_t size = 0;
    RGBColor primary, secondary;
    std::optional<float> smoothing;
    bool renderingBrushPreview = false;
};

class PreviewRecordingRenderer final : public BrushStrokeRenderer {
public:
    PreviewRecordingRenderer(std::shared_ptr<PreviewLog> log, std::shared_ptr<ResourceManager> manager)
        : mLog(std::move(log)), mManager(std::move(manager)) {}
    void updateShapeAtlas(const Brush&, SingleBrushContext&) override {}
    void ensureShapeAtlas(const Brush&, SingleBrushContext&) override {}
    [[nodiscard]] Float2 markGeometrySize(const SingleBrushContext&, const BrushMark& mark) const override {
        return mark.size;
    }
    void renderBrushStroke(Brush& brush, RenderQueue&) override {
        mLog->marks = brush.primaryBrush()->stroke->marks;
        mLog->size = brush.size;
        mLog->primary = brush.primaryColor;
        mLog->secondary = brush.secondaryColor;
        mLog->smoothing = brush.primaryBrush()->settings.smoothing;
        mLog->renderingBrushPreview = brush.renderingBrushPreview;
    }
    void commitStroke(Brush&, RenderQueue&, const std::shared_ptr<Texture>&, const IntRect&,
                      const TextureHandle& surfaceHandle, BlendMode) override {
        ++mLog->commits;
        mManager->release(surfaceHandle);
    }
    void renderBrushSurfaceForDisplay(Brush&, RenderQueue&, const TextureHandle&, const AffineTransform&,
                                      const AffineTransform&, const AffineTransform&, float, BlendMode,
                                      TextureFilteringMode) override {}
    void pushSurfaceDisplayNodes(Brush&, const BrushMark&, RenderQueue&, const AffineTransform&, float) override {}

private:
    std::shared_ptr<PreviewLog> mLog;
    std::shared_ptr<ResourceManager> mManager;
};

struct AutoBrushRendererFixture : BrushLibraryFixture {
    std::shared_ptr<PreviewLog> log = std::make_shared<PreviewLog>();

    void SetUp() override {
        BrushLibraryFixture::SetUp();
        launch();
    }
    AutoBrushRenderer::Services services() const {
        AutoBrushRenderer::Services s;
        s.brush = BrushServices{engine->resourceManager(), engine->preferences(), engine->brushManager(), nullptr};
        s.renderer = engine->renderer();
        s.makeStrokeRenderer = [log = log, manager = engine->resourceManager()] {
            return std::make_unique<PreviewRecordingRenderer>(log, manager);
        };
        return s;
    }
    // A built-in brush with some of its settings changed, filed as a brush of the library.
    std::shared_ptr<BrushSettingsContainer> brushWith(const std::string& id,
                                                      const std::function<void(BrushSettings&)>& change) {
        const auto b = brush(id);
        b->settings()->update(change);
        return b;
    }
    std::shared_ptr<image::Image> render(const std::shared_ptr<BrushSettingsContainer>& b, std::optional<uint64_t> seed,
                                         Int2 size = {500, 160}) {
        resources().capture(*b);
        auto image = AutoBrushRenderer::render(b, BrushManager::thumbnailInputPath(), size, services(), seed);
        resources().release(*b);
        return image;
    }
};

using AutoBrushRendererTest = AutoBrushRendererFixture;

void jittery(BrushSettings& s) {
    s.sizeJitter = 0.8f;
    s.scatter = 0.5f;
    s.rotationJitter = 1;
    s.opacityJitter = 0.5f;
}

TEST_F(AutoBrushRendererTest, APreviewDrawsTheWholePathInWhiteWithoutSmoothingAtItsSize) {
    const auto pencil = brushWith("pemlark.brush.pencil", [](BrushSettings& s) { s.smoothing = 0.8f; });
    const auto image = render(pencil, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 500);
    EXPECT_EQ(image->height, 160);
    EXPECT_EQ(image->pixels.size(), size_t(500 * 160 * 4));
    EXPECT_EQ(log->size, 56);
    EXPECT_EQ(log->primary, RGBColor::white);
    EXPECT_EQ(log->secondary, RGBColor::white);
    EXPECT_EQ(log->smoothing, 0.0f);
    EXPECT_TRUE(log->renderingBrushPreview);
    EXPECT_EQ(log->commits, 1);
    ASSERT_FALSE(log->marks.empty());
    // The marks follow the scripted path from its first sample to its last.
    const auto& inputs = BrushManager::thumbnailInputPath().inputs;
    EXPECT_NEAR(log->marks.front().position.x, inputs.front().position.x, 2);
    EXPECT_NEAR(log->marks.back().position.x, inputs.back().position.x, 9);
    // The document keeps its own smoothing; nothing of the preview stays captured.
    EXPECT_EQ(pencil->settingsValue().smoothing, 0.8f);
    EXPECT_EQ(resources().captureCount(pencil->id()).value_or(0), 0u);
    EXPECT_EQ(render(pencil, 0, {1, 1})->width, 1);
    EXPECT_EQ(log->size, 0);
}

TEST_F(AutoBrushRendererTest, TheSameSeedRepeatsTheJitterAndNoSeedDoesNot) {
    const auto brush = brushWith("pemlark.brush.basic_round", jittery);
    const auto first = render(brush, 0);
    const std::vector<BrushMark> seeded = log->marks;
    const auto second = render(brush, 0);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(log->marks, seeded);
    EXPECT_EQ(first->pixels, second->pixels);
    (void)render(brush, 1);
    EXPECT_NE(log->marks, seeded);
    (void)render(brush, std::nullopt);
    const std::vector<BrushMark> unseeded = log->marks;
    (void)render(brush, std::nullopt);
    EXPECT_NE(log->marks, unseeded);
}

TEST_F(AutoBrushRendererTest, AVectorStrokeBrushDrawsItsPathAntiAliased) {
    const auto pen = brushWith("pemlark.brush.vector_pen", [](BrushSettings& s) { s.vectorSmoothing = 0; });
    const auto image = render(pen, 0, {250, 160});
    ASSERT_TRUE(image);
    auto alphaAt = [&](int64_t x, int64_t y) {
        return std::to_integer<int>(image->pixels[size_t((y * image->width + x) * 4 + 3)]);
    };
    // The stroke is 56 pixels wide around the path, white; far from it nothing is drawn.
    const PencilInput& sample = BrushManager::thumbnailInputPath().inputs[10];
    const auto x = int64_t(sample.position.x), y = int64_t(sample.position.y);
    EXPECT_EQ(alphaAt(x, y), 255);
    EXPECT_EQ(std::to_integer<int>(image->pixels[size_t((y * image->width + x) * 4)]), 255);
    EXPECT_EQ(alphaAt(x, 2), 0);
    EXPECT_EQ(alphaAt(x, 157), 0);
    // Its edge is anti-aliased: a column through the stroke holds partly covered pixels.
    int partial = 0;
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
    open.controlPoints = {{{0, 0}, {}, {}}, {{10, 0}, {}, {2, 2}}, {{20, 0}, {-1, 1}, {}}};
    Path::Subpath closed;
    closed.closed = true;
    closed.controlPoints = {{{0, 5}, {}, {}}, {{5, 5}, {}, {}}};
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
