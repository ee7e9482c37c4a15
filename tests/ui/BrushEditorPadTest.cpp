// The brush editor's preview pad on a real brush and the software GPU: strokes drawn with the
// brush tool land in the sketch layer and are recorded with their own seeds, a settings change
// replays them into the sketch texture, Clear forgets them, a new size wipes the pad, and a replay
// that finishes after its texture was released draws nothing, and the stroke after the Dual Brush
// switch is drawn as switched. Vector strokes keep a path layer each, stay drawn after they end,
// and a change refits them into their own layers.
#include "tests/ui/BrushEditorTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/window/Window.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/ui/brushes/BrushEditorMetrics.hpp"
#include "engine/ui/brushes/BrushEditorPad.hpp"
#include "engine/ui/brushes/BrushEditorReplayThrottle.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "tests/testkit/BrushTestSupport.hpp"

#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstring>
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
        tool.strokes().pencilInputsDidBegin();
        const double t0 = ui::mediaTime();
        for (int i = 0; i <= 40; i += 4) {
            PencilInputSet set;
            for (int j = i; j < std::min(41, i + 4); ++j)
                set.inputs.push_back(brush_test::pencilAt(a + (b - a) * (float(j) / 40), t0 + double(j) / 120, 0.6f));
            tool.strokes().didReceive(set);
            pad().editor()->canvasDelegate()->renderPreDisplay(pad().canvas()->renderQueue());
        }
        tool.strokes().pencilInputsDidEnd(false);
        pad().editor()->refresh();
        settle(2);
    }
    // The sketch texture's pixels once the queued work has run.
    std::vector<uint32_t> sketchPixels() {
        const auto texels = sketchTexels().second;
        std::vector<uint32_t> out(texels.size() / 4);
        std::memcpy(out.data(), texels.data(), texels.size());
        return out;
    }
    // The throttle's timer, then the replay on the export queue and its main-queue step.
    void waitForReplays(int64_t count) {
        settle(4);
        for (int i = 0; i < 2000 && pad().pixelReplayCount() + pad().droppedReplayCount() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the stamping runs on a worker
            settle(1);
        }
    }
    // Until the pad has run that many vector replays.
    void waitForVectorReplays(int64_t count) {
        settle(4);
        for (int i = 0; i < 2000 && pad().vectorReplayCount() < count; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the stamping runs on a worker
            settle(1);
        }
        settle(4);
    }
    // The window once the pad's queued work has run.
    image::Image padShot() {
        for (int i = 0; i < 3; ++i) {
            settle(2);
            pad().canvas()->flush();
            engine->renderer()->waitForLastCommandBuffer();
        }
        window->update();
        return window->snapshot();
    }
    // Pixels of the pad (right of the inspector, from the row given down) that differ clearly
    // between the two shots.
    static size_t changedPadPixels(const image::Image& a, const image::Image& shot, int64_t fromRow = 0) {
        const int64_t left = int64_t(brusheditor::CATEGORY_WIDTH + brusheditor::OPTIONS_WIDTH);
        size_t dark = 0;
        for (int64_t y = fromRow; y < shot.height; ++y)
            for (int64_t x = left + 10; x < shot.width; ++x) {
                const size_t at = size_t((y * shot.width + x) * 4);
                for (size_t c = 0; c < 3; ++c)
                    if (std::abs(std::to_integer<int>(shot.pixels[at + c]) - std::to_integer<int>(a.pixels[at + c])) > 40) {
                        ++dark;
                        break;
                    }
            }
        return dark;
    }
    // The same inputs and seed give the same centre line, up to the float noise of the refit.
    static void expectSameLine(const Path& replayed, const Path& live) {
        ASSERT_EQ(replayed.subpaths.size(), live.subpaths.size());
        for (size_t k = 0; k < live.subpaths.size(); ++k) {
            const auto& a = replayed.subpaths[k].controlPoints;
            const auto& b = live.subpaths[k].controlPoints;
            ASSERT_FALSE(a.empty());
            ASSERT_FALSE(b.empty());
            EXPECT_NEAR(a.front().position.x, b.front().position.x, 2);
            EXPECT_NEAR(a.front().position.y, b.front().position.y, 2);
            EXPECT_NEAR(a.back().position.x, b.back().position.x, 2);
            EXPECT_NEAR(a.back().position.y, b.back().position.y, 2);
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
    EXPECT_EQ(brushEditor->inspectorHost()->getEditor(), pad().editor());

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

    const auto throttle = brushEditor->padArea().replayThrottle();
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

// The Dual Brush switch turned off or on between two strokes on the pad: the stroke after it is
// drawn with the brush as switched, pixel for pixel the stroke a fresh screen of the saved brush
// draws with the same inputs and seed, not with the brush the pad had loaded for the stroke before.
TEST_F(BrushEditorPadTest, TheStrokeAfterTheDualBrushSwitchIsDrawnWithTheBrushAsSwitched) {
    // A dual brush of far-apart dots, which marks every stroke it takes part in.
    BrushSettings dots = newSettings();
    dots.spacing = 1.5f;
    dots.relativeDualBrushSize = 0.4f;
    constexpr uint64_t SEED = 77;
    // The stroke before the switch stays above this row of the window, the one after it below.
    constexpr int64_t LOWER = 420;
    const Float2 from{100, 560}, to{500, 600};
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "switched on" : "switched off");
        const BrushSettingsHandle brush = addBrush(newSettings(), on ? std::nullopt : std::optional(dots));
        showBrushEditor(brush, 1280, 800);
        const image::Image empty = padShot();
        stroke({100, 100}, {400, 150});
        const ToggleControl* toggle = row<ToggleControl>(T::dualBrush, "dual_brush_enabled");
        ASSERT_TRUE(toggle);
        const ToggleControl dual = *toggle;  // the switch rebuilds the tabs it lives in
        dual.onChange(on);
        ASSERT_EQ(brushEditor->settings()->hasDualBrushSettings(), on);
        waitForReplays(1);
        pad().brushTool()->brushRNG()->setSeed(SEED);
        stroke(from, to);
        const image::Image switched = padShot();
        ASSERT_GT(changedPadPixels(empty, switched, LOWER), 500u) << "the stroke shows";
        brushEditor->onDone();
        settle(30);

        showBrushEditor(brush, 1280, 800);
        pad().brushTool()->brushRNG()->setSeed(SEED);
        stroke(from, to);
        EXPECT_EQ(changedPadPixels(switched, padShot(), LOWER), 0u);
        closeBrushEditor();
    }
}

TEST_F(BrushEditorPadTest, AReplayFinishingAfterItsTextureWasReleasedDrawsNothing) {
    showBrushEditor(addBrush(newSettings()), 1280, 800);
    stroke({100, 100}, {400, 200});
    bool done = false;
    pad().replay([&] { done = true; });
    pad().releaseSketchTexture();
    for (int i = 0; i < 2000 && !done; ++i) {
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

TEST_F(BrushEditorPadTest, VectorStrokesKeepTheirOwnPathLayersStayDrawnAndAChangeRefitsThemInPlace) {
    BrushSettings settings = newSettings(BrushMode::vectorStroke);
    settings.autoFill = false;
    settings.vectorLineJoin = LineJoinStyle::miter;
    showBrushEditor(addBrush(settings), 1280, 800);
    ASSERT_TRUE(brushEditor->pad());
    EXPECT_FALSE(isHistoryEnabled(*pad().editor())) << "nothing on the pad can be undone";
    const image::Image before = padShot();

    stroke({100, 100}, {400, 200});
    stroke({100, 300}, {400, 400});
    stroke({100, 500}, {400, 600});
    ASSERT_EQ(pad().currentStrokeInputPaths().size(), 3u);
    const std::vector<std::shared_ptr<PathLayer>> layers = pad().sketchPathLayers();
    ASSERT_EQ(layers.size(), 4u) << "a layer per stroke and a fresh one";
    std::vector<Path> live;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(layers[i]->path.subpaths.empty()) << i;
        live.push_back(layers[i]->path);
    }
    EXPECT_TRUE(layers[3]->path.subpaths.empty());
    EXPECT_EQ(pad().editor()->selectedLayer(), layers[3]->id()) << "the next stroke's layer";
    EXPECT_GT(changedPadPixels(before, padShot()), 200u) << "the ended strokes stay on the pad";
    settle(6);
    (void)writePNG("brush-editor-pad-vector");  // with PEMLARK_SCREENS_DIR set

    // A change of join and fill: every stroke refitted into its own layer, the fresh one untouched.
    settings = primary();
    settings.autoFill = true;
    settings.vectorLineJoin = LineJoinStyle::round;
    settings.vectorLineCap = LineCapStyle::round;
    brushEditor->settings()->settings()->set(settings);
    brushEditor->brushDidChange();
    waitForVectorReplays(1);
    ASSERT_EQ(pad().vectorReplayCount(), 1);
    EXPECT_EQ(pad().pixelReplayCount(), 0);
    EXPECT_EQ(pad().pendingFlushNodeCount(), 0u) << "the vector replay leaves nothing for a later pixel replay";
    ASSERT_EQ(pad().sketchPathLayers(), layers);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& stroke = pad().currentStrokeInputPaths()[i];
        ASSERT_EQ(layers[i]->path.subpaths.size(), 1u);
        EXPECT_TRUE(layers[i]->path.subpaths[0].closed) << "an auto-filled line is closed";
        EXPECT_EQ(layers[i]->joinStyle, LineJoinStyle::round);
        EXPECT_EQ(layers[i]->capStyle, LineCapStyle::round);
        EXPECT_EQ(layers[i]->fill, Fill::color(RGBAColor(stroke.secondaryColor, stroke.strength)));
    }
    EXPECT_TRUE(layers[3]->path.subpaths.empty());
    EXPECT_EQ(layers[3]->joinStyle, LineJoinStyle::miter) << "no stroke of its own";

    // Drawn behind: the layers reversed, each stroke still paired with its own layer.
    settings = primary();
    settings.drawBehind = true;
    settings.autoFill = false;
    brushEditor->settings()->settings()->set(settings);
    brushEditor->inspectorHost()->reverseSketchPathLayers();
    brushEditor->brushDidChange();
    waitForVectorReplays(2);
    ASSERT_EQ(pad().vectorReplayCount(), 2);
    EXPECT_EQ(pad().sketchPathLayers().back(), layers.front()) << "the first stroke's layer is now the last of the list";
    for (size_t i = 0; i < 3; ++i) {
        expectSameLine(layers[i]->path, live[i]);
        EXPECT_EQ(layers[i]->fill, Fill::color(RGBAColor::clear)) << i;
    }

    brushEditor->onClear();
    EXPECT_TRUE(pad().currentStrokeInputPaths().empty());
    EXPECT_EQ(pad().sketchPathLayers().size(), 1u);
    EXPECT_LT(changedPadPixels(before, padShot()), 50u) << "Clear takes the strokes off the pad";
}

TEST_F(BrushEditorPadTest, AVectorShapeBrushsPadIsNotReplayed) {
    showBrushEditor(addBrush(newSettings(BrushMode::vectorShape)), 1280, 800);
    stroke({100, 100}, {400, 200});
    const auto throttle = brushEditor->padArea().replayThrottle();
    BrushSettings settings = primary();
    settings.spacing = 0.3f;
    brushEditor->settings()->settings()->set(settings);
    brushEditor->brushDidChange();
    settle(20);
    EXPECT_EQ(throttle->runCount(), 1);
    EXPECT_EQ(pad().vectorReplayCount(), 0);
    EXPECT_EQ(pad().pixelReplayCount() + pad().droppedReplayCount(), 0);
}

}  // namespace
}  // namespace pemlark::editorscreentest
