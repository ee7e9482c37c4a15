// The layer properties panel:
// - a text layer's font lists as its typeface and style dropdowns gather them (the installed fonts
//   listed afresh through fontconfig, each family's item face opened), beside `fc-list : family`
//   run as a child process listing the same fonts (goal at most 1);
// - a text layer's whole panel built as at a selection (fontconfig included), beside the same
//   `fc-list` (goal at most 1);
// - a frame change with the panel shown: every value read again at the new frame without a
//   rebuild and the dirty redraw, beside a full redraw of the panel and a memcpy of its pixels;
// - one step of an opacity drag from the change to the panel presented, against 1/60 s (goal at
//   most 1).
// Ratios are medians of the rounds' ratios.
#include "bench/ChildProcess.hpp"
#include "bench/DamagedChange.hpp"
#include "bench/EditorBenchSetup.hpp"
#include "bench/Rounds.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"
#include "engine/ui/properties/LayerPropertiesPanel.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/ui/properties/FontPickers.hpp"
#include "tests/ui/InspectorTestSupport.hpp"
#include "platform/text/PlatformFont.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

using namespace pemlark;
using bench::Rounds;
using bench::secondsOnce;

void fontLists(benchmark::State& state) {
    Rounds rounds(1);
    size_t families = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            // As at a fresh panel build after a font import: nothing of the last listing kept.
            text::PlatformFont::invalidateInstalledFonts();
            const std::vector<DropdownControl::Group> groups = typefaceOptions();
            families = groups.empty() ? 0 : groups.front().items.size();
            for (const auto& item : groups.front().items) benchmark::DoNotOptimize(item.font.get());
            benchmark::DoNotOptimize(text::PlatformFont::fontNames("Inter"));
        }));
        const bench::ChildRun peer = bench::command(std::filesystem::current_path(), {"fc-list", ":", "family"});
        rounds.peers[0].push_back(peer.seconds);
    }
    state.counters["families"] = double(families);
    state.counters["ours_ms"] = rounds.workSeconds() * 1e3;
    state.counters["fc_list_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["x_fc_list"] = rounds.ratio(0);  // goal: at most 1
}
BENCHMARK(fontLists)->Name("properties/font_lists")->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();


// ---- the panel over a real project ------------------------------------------------------------

// The screen's side of the panel: the bench editor's Editor, and the inspector's delegate.
class PanelBenchHost final : public LayerPropertiesHost {
public:
    explicit PanelBenchHost(std::weak_ptr<Editor> e) : editor(std::move(e)) {}
    [[nodiscard]] std::shared_ptr<Editor> getEditor() const override { return editor.lock(); }
    std::weak_ptr<Editor> editor;
};

// A text layer keyed over 24 frames on the bench project, its panel shown in a 360-point
// inspector at scale 2.
struct PanelBench {
    bench::RefreshBenchEditor editor{1};
    std::shared_ptr<TextLayer> text = std::make_shared<TextLayer>(GUID("BENCHTEXT"));
    std::shared_ptr<PanelBenchHost> host = std::make_shared<PanelBenchHost>(editor.editor->editor());
    inspectortest::InspectorHost panel{{360, 1400}, {}, 2};

    PanelBench() {
        panel.screen->editor = editor.editor->editor();
        AnimationClip& clip = *editor.editor->currentClip();
        text->text = "Flickmoth";
        text->keyframes.emplace();
        for (const char* channel : {"fs", "lis", "les", "sw", "et", "op", "rot"})
            text->keyframes->set(KeyframeChannel::channel(channel),
                                 KeyframeChannelData{{0, 23}, {EasingCurve::linear(), EasingCurve::linear()},
                                                     KeyframeValues{std::vector<float>{0.2f, 0.8f}}});
        clip.layers.add(text);
        panel.inspector->setControlGroups(groups());
        panel.update();
    }
    [[nodiscard]] std::vector<InspectorControlGroup> groups() const {
        return layerPropertyGroups(host, text->id(), LayerType::text);
    }
};

// A text layer's whole panel as the editor screen builds it at a selection (the font lists read
// afresh through fontconfig, as after a font import), beside `fc-list : family` (goal at most 1).
void textPanelBuild(benchmark::State& state) {
    PanelBench p;
    Rounds rounds(1);
    size_t controls = 0;
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] {
            text::PlatformFont::invalidateInstalledFonts();
            const std::vector<InspectorControlGroup> groups = p.groups();
            controls = 0;
            for (const auto& g : groups) controls += g.controls.size();
            benchmark::DoNotOptimize(groups.data());
        }));
        rounds.peers[0].push_back(bench::command(std::filesystem::current_path(), {"fc-list", ":", "family"}).seconds);
    }
    state.counters["controls"] = double(controls);
    state.counters["build_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_fc_list"] = rounds.ratio(0);
}
BENCHMARK(textPanelBuild)->Name("properties/text_panel_build")->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame change with the panel shown: every value read again at the new frame by the inspector's
// refresh (no rebuild) and the dirty redraw, beside a full redraw of the panel and beside a memcpy
// of its pixels.
void frameChange(benchmark::State& state) {
    PanelBench p;
    int64_t frame = 1;
    bench::compareWithFullRedrawAndMemcpy(state, *p.panel.window, [&] {
        frame = frame % 24 + 1;
        p.editor.editor->setCurrentFrame(frame);
        p.panel.inspector->refresh();
        (void)p.panel.window->update();
    }, "x_memcpy_panel", "frame_change_ms");
}
BENCHMARK(frameChange)->Name("properties/frame_change")->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of an opacity drag, from the slider's change to the panel presented: the keyed edit in
// the drag's open group, the inspector's refresh and redraw, against one display frame (1/60 s,
// goal at most 1).
void opacityDragStep(benchmark::State& state) {
    PanelBench p;
    const std::vector<InspectorControlGroup> groups = p.groups();
    const SliderControl* opacity = nullptr;
    for (const auto& g : groups)
        for (const auto& c : g.controls)
            if (c.id().text() == "opacity_" + p.text->id().text()) opacity = c.as<SliderControl>();
    if (!opacity) {
        state.SkipWithError("no opacity slider");
        return;
    }
    p.editor.history->beginEdits();
    float value = 0.5f;
    Rounds rounds(0);
    for (auto _ : state) {
        value = value > 0.9f ? 0.1f : value + 0.01f;
        rounds.work.push_back(secondsOnce([&] {
            opacity->onChange({value, ContinuousInputState::changed});
            p.panel.inspector->refresh();
            (void)p.panel.window->update();
        }));
    }
    p.editor.history->endEdits();
    state.counters["step_ms"] = rounds.workSeconds() * 1e3;
    state.counters["x_display_frame"] = rounds.workSeconds() * 60;
}
BENCHMARK(opacityDragStep)->Name("properties/opacity_drag_step")->Iterations(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "pemlark-properties-bench"); }
