// The layer properties panel:
// - a text layer's font lists as its typeface and style dropdowns gather them (the installed fonts
//   listed afresh through fontconfig, each family's item face opened), beside `fc-list : family`
//   run as a child process listing the same fonts (goal at most 1).
// Ratios are medians of the rounds' ratios.
#include "bench/ChildProcess.hpp"
#include "bench/Rounds.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/ui/properties/FontPickers.hpp"
#include "platform/text/PlatformFont.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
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

}  // namespace

BENCHMARK_MAIN();
