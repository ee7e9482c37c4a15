// The brush editor's preview pad on a real brush and the software GPU: strokes drawn with the
// brush tool land in the sketch layer and are recorded with their own seeds, a settings change
// replays them into the sketch texture, Clear forgets them, a new size wipes the pad, and a replay
// that finishes after its texture was released draws nothing.
#include "tests/ui/BrushEditorTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/ui/brushes/BrushEditorPad.hpp"
#include "engine/ui/brushes/BrushEditorReplayThrottle.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/testkit/BrushTestSupport.hpp"

#include <chrono>
#include <cstdint>
#include <thread>
#include <set>
#include <span>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using T = Preferences::BrushEditorTab;

class BrushEditorPadTest : public BrushEditorFixture {
protected:
    BrushEditorPad& pad() const { return *brushEditor->pad(); }
    // A stroke from a to b through the pad's brush tool, as the stylus gives it.
    void stroke(Float2 a, Float2 b) {
        auto& tool = dynamic_cast<BrushTool&>(*pad().editor()->activeTool());
        tool.pencilInputsDidBegin();
        const double t0 = ui::mediaTime();
        for (int i = 0; i <= 40; i += 4) {
            PencilInputSet set;
            for (int j = i; j < std::min(41, i + 4); ++j)
                set.inputs.push_back(brush_test::pencilAt(a + (b - a) * (float(j) / 40), t0 + double(j) / 120, 0.6f));
            tool.didReceive(set);
            pad().editor()->renderPreDisplay(pad().canvas()->renderQueue());
        }
        tool.pencilInputsDidEnd(false);
        pad().editor()->refresh();
        settle(2);
    }
    // The sketch texture's pixels once the queued work has run.
    std::vector<uint32_t> sketchPixels() {
        settle(4);
        pad().canvas()->flush();
        engine->renderer()->waitForLastCommandBuffer();
        const auto texture = pad().sketchTexture();
        if (!texture) return {};
        const auto t = engine->resourceManager()->tryGetAndCapture(std::make_shared<TextureHandle>(texture->texture), false);
        if (!t) return {};
        std::vector<uint32_t> out(size_t(t->size().x * t->size().y));
        Texture::getPixelData(*t, std::nullopt, 0, std::as_writable_bytes(std::span(out)));
        engine->resourceManager()->release(*t);
        return out;
    }
    // The throttle's timer, then the replay on the export queue and its main-queue step.
    void waitForReplays(int64_t count) {
        settle(4);
        for (int i = 0; i < 200 && pad().pixelReplayCount() + pad().droppedReplayCount() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the stamping runs on a worker
            settle(1);
        }
    }
    static size_t painted(const std::vector<uint32_t>& pixels) {
        return size_t(std::count_if(pixels.begin(), pixels.end(), [](uint32_t p) { return p != 0; }));
    }
};

TEST_F(BrushEditorPadTest, StrokesAreRecordedWithTheirSeedsAndReplayedIntoTheSketchAfterAChange) {
    showBrushEditor(addBrush(newSettings()), 1280, 800);
    ASSERT_TRUE(brushEditor->pad());
    const auto texture = pad().sketchTexture();
    ASSERT_TRUE(texture) << "the first layout made the sketch texture";
    EXPECT_EQ(texture->texture.size(), pad().canvas()->size());
    EXPECT_EQ(pad().sketchPathLayers().size(), 1u) << "Clear left one fresh path layer";
    EXPECT_EQ(pad().editor()->selectedLayer(), pad().sketchPathLayers().front()->id()) << "Clear selects it";
    EXPECT_EQ(brushEditor->getEditor(), pad().editor());

    stroke({100, 100}, {400, 200});
    stroke({100, 300}, {400, 400});
    stroke({100, 500}, {400, 600});
    const auto& strokes = pad().currentStrokeInputPaths();
    ASSERT_EQ(strokes.size(), 3u);
    std::set<uint64_t> seeds;
    for (const auto& s : strokes) {
        EXPECT_FALSE(s.path.inputs.empty());
        seeds.insert(s.seed);
    }
    EXPECT_EQ(seeds.size(), 3u) << "each stroke has its own seed";
    EXPECT_EQ(pad().editor()->selectedLayer(), pad().sketchLayer()->id()) << "a pixel brush draws into the sketch layer";
    EXPECT_TRUE(pad().brushTool()->drawsPixels());
    EXPECT_EQ(painted(sketchPixels()), 0u) << "the pad's own strokes stay in the tool's surface";

    const auto throttle = brushEditor->replayThrottle();
    row<SliderControl>(T::stroke, "Spacing")->onChange({0.05f, ContinuousInputState::ended});
    waitForReplays(1);
    EXPECT_EQ(throttle->runCount(), 1);
    EXPECT_EQ(pad().droppedReplayCount(), 0);
    EXPECT_EQ(pad().pixelReplayCount(), 1);
    const std::vector<uint32_t> replayed = sketchPixels();
    EXPECT_GT(painted(replayed), 100u) << "the three strokes drawn again";
    settle(6);
    (void)writePNG("brush-editor-pad-replayed");  // with PEMLARK_SCREENS_DIR set

    // The same strokes with the same seeds give the same pixels again.
    row<SliderControl>(T::stroke, "Spacing")->onChange({0.05f, ContinuousInputState::ended});
    waitForReplays(2);
    EXPECT_EQ(sketchPixels(), replayed);

    brushEditor->onClear();
    EXPECT_TRUE(pad().currentStrokeInputPaths().empty());
    EXPECT_EQ(painted(sketchPixels()), 0u);
    EXPECT_EQ(pad().sketchPathLayers().size(), 1u);
}

TEST_F(BrushEditorPadTest, AReplayFinishingAfterItsTextureWasReleasedDrawsNothing) {
    showBrushEditor(addBrush(newSettings()), 1280, 800);
    stroke({100, 100}, {400, 200});
    bool done = false;
    pad().replay([&] { done = true; });
    pad().releaseSketchTexture();
    for (int i = 0; i < 200 && !done; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the stamping runs on a worker
        settle(1);
    }
    EXPECT_TRUE(done) << "the completion always runs";
    EXPECT_EQ(pad().droppedReplayCount(), 1);
    EXPECT_EQ(pad().pixelReplayCount(), 0);
}

TEST_F(BrushEditorPadTest, ANewSizeWipesThePad) {
    const BrushSettingsHandle brush = addBrush(newSettings());
    showBrushEditor(brush, 1280, 800);
    stroke({100, 100}, {400, 200});
    ASSERT_EQ(pad().currentStrokeInputPaths().size(), 1u);
    const Int2 before = pad().sketchTexture()->texture.size();
    brushEditor->view()->setFrame({{0, 0}, {1100, 700}});
    settle(8);
    ASSERT_TRUE(pad().sketchTexture());
    EXPECT_NE(pad().sketchTexture()->texture.size(), before);
    EXPECT_EQ(pad().sketchTexture()->texture.size(), pad().canvas()->size());
    EXPECT_TRUE(pad().currentStrokeInputPaths().empty());
}

}  // namespace
}  // namespace pemlark::editorscreentest
