// After a chain of changes through the brush editor's rows, with strokes drawn on the pad between
// them, the pad's sketch equals one replay of the same strokes (same inputs, same seeds) with the
// final settings on a freshly presented screen: ImageMagick's compare counts no differing pixel.
#include "tests/ui/BrushEditorTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/foundation/SeededRandom.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/ui/brushes/BrushEditorPad.hpp"
#include "engine/ui/brushes/BrushEditorReplayThrottle.hpp"
#include "platform/image/Image.hpp"
#include "tests/testkit/BlobResource.hpp"
#include "tests/testkit/BrushTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using T = Preferences::BrushEditorTab;

struct AgreementStroke {
    Float2 from, to;
};
const std::vector<AgreementStroke>& agreementStrokes() {
    static const std::vector<AgreementStroke> strokes{
        {{80, 90}, {520, 170}}, {{90, 260}, {560, 360}}, {{120, 480}, {420, 620}}, {{600, 120}, {640, 640}}};
    return strokes;
}

class BrushEditorReplayAgreement : public BrushEditorFixture {
protected:
    BrushEditorPad& pad() const { return *brushEditor->pad(); }
    // The k-th stroke through the pad's brush tool, as the stylus gives it, at times of its own
    // (the same on every screen), drawn with the seed given when there is one.
    void drawStroke(size_t k, std::optional<uint64_t> seed = std::nullopt) {
        auto& tool = dynamic_cast<BrushTool&>(*pad().editor()->activeTool());
        if (seed) tool.brushRNG()->setSeed(*seed);
        const AgreementStroke& s = agreementStrokes()[k];
        const double t0 = 10.0 * double(k + 1);
        tool.strokes().pencilInputsDidBegin();
        for (int i = 0; i <= 40; i += 4) {
            PencilInputSet set;
            for (int j = i; j < std::min(41, i + 4); ++j)
                set.inputs.push_back(brush_test::pencilAt(s.from + (s.to - s.from) * (float(j) / 40), t0 + double(j) / 120,
                                                          0.3f + 0.5f * float(j) / 40));
            tool.strokes().didReceive(set);
            pad().editor()->canvasDelegate()->renderPreDisplay(pad().canvas()->renderQueue());
        }
        tool.strokes().pencilInputsDidEnd(false);
        pad().editor()->refresh();
        settle(2);
    }
    // Until the pad has drawn more than `after` replays and the throttle is idle: no replay runs
    // and none waits for its timer (a change made while one ran).
    void waitForReplaysPast(int64_t after) {
        const auto throttle = brushEditor->padArea().replayThrottle();
        for (int i = 0; i < 2000 && (pad().pixelReplayCount() <= after || !throttle->isIdle()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the stamping runs on a worker
            settle(1);
        }
        settle(4);
    }
    // The sketch texture once the queued work has run, as a picture.
    image::Image sketch() {
        auto [size, texels] = sketchTexels();
        if (texels.empty()) return {};
        return image::Image{size.x, size.y, image::PixelOrder::bgra, image::Orientation::up, std::move(texels)};
    }
    static size_t paintedPixels(const image::Image& picture) {
        size_t n = 0;
        for (size_t i = 3; i < picture.pixels.size(); i += 4) n += picture.pixels[i] != std::byte{0};
        return n;
    }
    static std::filesystem::path writePicture(const image::Image& picture, const std::filesystem::path& file) {
        const auto encoded = image::encodePNG(picture);
        EXPECT_TRUE(encoded.ok());
        if (encoded.ok())
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(encoded->data()), std::streamsize(encoded->size()));
        return file;
    }
    template <class C>
    void change(T tab, const std::string& label, float value) {
        const C* slider = row<C>(tab, label);
        ASSERT_TRUE(slider) << label;
        const C copy = *slider;  // a row may rebuild the tabs it lives in
        copy.onChange({value, ContinuousInputState::changed});
        copy.onChange({value, ContinuousInputState::ended});
    }
};

TEST_F(BrushEditorReplayAgreement, APadAfterAChainOfChangesEqualsOneReplayWithTheFinalSettingsOnAFreshScreen) {
    if (test::runShell("command -v compare") != 0) PEMLARK_MISSING() << "ImageMagick's compare is not installed";
    // Jitter everywhere, so that a stroke drawn with another seed would show.
    BrushSettings settings = newSettings();
    settings.spacing = 0.2f;
    settings.scatter = 0.6f;
    settings.sizeJitter = 0.4f;
    settings.rotationJitter = 0.5f;
    settings.opacityJitter = 0.3f;
    const BrushSettingsHandle brush = addBrush(settings);
    showBrushEditor(brush, 1280, 800);

    drawStroke(0);
    drawStroke(1);
    change<SliderControl>(T::stroke, "Spacing", 0.35f);
    waitForReplaysPast(0);
    const image::Image first = sketch();
    EXPECT_GT(paintedPixels(first), 1000u) << "the first replay drew the two strokes";
    drawStroke(2);
    change<SliderControl>(T::scatter, "Scatter", 1.4f);
    settle(1);
    change<SliderControl>(T::rotation, "Jitter", 0.9f);
    settle(1);
    change<SliderControl>(T::size, "Jitter", 0.7f);
    const int64_t beforeDual = pad().pixelReplayCount();
    waitForReplaysPast(beforeDual);
    {
        const auto* dual = row<ToggleControl>(T::dualBrush, "dual_brush_enabled");
        ASSERT_TRUE(dual);
        const ToggleControl copy = *dual;
        copy.onChange(true);
    }
    drawStroke(3);
    change<SliderControl>(T::opacity, "Flow", 0.8f);
    change<SliderControl>(T::stroke, "Spacing", 0.25f);
    const int64_t beforeLast = pad().pixelReplayCount();
    waitForReplaysPast(beforeLast);
    EXPECT_GE(pad().pixelReplayCount(), 3) << "a replay after each burst of changes";
    const image::Image chained = sketch();
    EXPECT_GT(paintedPixels(chained), 1000u);
    EXPECT_NE(chained.pixels, first.pixels) << "the changes show on the pad";
    const std::vector<BrushEditorPad::StrokeInputPath> strokes = pad().currentStrokeInputPaths();
    ASSERT_EQ(strokes.size(), agreementStrokes().size());
    const BrushSettings finalPrimary = primary();
    ASSERT_TRUE(brushEditor->settings()->hasDualBrushSettings());
    brushEditor->onDone();
    settle(30);  // the animated dismissal

    // The final settings, the same strokes and seeds, one replay.
    showBrushEditor(brush, 1280, 800);
    ASSERT_EQ(primary(), finalPrimary) << "Done kept the edits";
    for (size_t k = 0; k < strokes.size(); ++k) drawStroke(k, strokes[k].seed);
    ASSERT_EQ(pad().currentStrokeInputPaths(), strokes) << "the same inputs, colours, sizes and seeds";
    bool done = false;
    pad().replay([&] { done = true; });
    for (int i = 0; i < 2000 && (!done || pad().pixelReplayCount() < 1); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // the stamping runs on a worker
        settle(1);
    }
    ASSERT_EQ(pad().pixelReplayCount(), 1);
    const image::Image fresh = sketch();
    ASSERT_EQ(fresh.width, chained.width);
    ASSERT_EQ(fresh.height, chained.height);

    test::TempDir folder;
    const auto a = writePicture(chained, folder / "chained.png");
    const auto b = writePicture(fresh, folder / "fresh.png");
    std::string out;
    const int status = test::runShell("compare -metric AE " + test::shellQuoted(a.string()) + " " +
                                          test::shellQuoted(b.string()) + " null:",
                                      &out);
    EXPECT_EQ(status, 0) << "differing pixels: " << out;
    EXPECT_EQ(out.substr(0, out.find_first_of(" \n")), "0") << out;
}

}  // namespace
}  // namespace pemlark::editorscreentest
