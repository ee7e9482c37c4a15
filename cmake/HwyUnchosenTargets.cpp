// Prints, as a CMake list, the Highway targets the files of this machine's sanitizer build need not
// compile, and whether they may take SSE4 as their baseline. The dispatch chooses the best target
// the machine supports; Highway also compiles its baseline (static) target, EMU128 unless the
// compiler is told more. Where the machine runs SSE4 or better, SSE4 serves as that baseline and
// every other target but the chosen one is left out.
#include <hwy/targets.h>

#include <cstdint>
#include <cstdio>

int main() {
    const int64_t compiled = HWY_TARGETS;
    const int64_t supported = hwy::SupportedTargets() & compiled;
    const int64_t chosen = supported & -supported;
    // Lower bits are the better targets.
    const bool sse4Baseline = chosen != 0 && chosen <= HWY_SSE4;
    const int64_t kept = chosen | (sse4Baseline ? HWY_SSE4 : int64_t(HWY_STATIC_TARGET));
    std::printf("%lld;%d", static_cast<long long>(compiled & ~kept), sse4Baseline ? 1 : 0);
    return 0;
}
