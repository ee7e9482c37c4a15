// Per-pixel arithmetic over whole buffers, against a plain copy of the same bytes.
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/foundation/PixelPointer.hpp"
#include "engine/foundation/SeededRandom.hpp"

#include <benchmark/benchmark.h>

#include <cstring>

using namespace pemlark;

namespace {

// Fills pairs of square buffers with seeded noise, repeats one operation over them and counts the
// bytes of one buffer per pass, so each rate compares directly with the copy's. The four
// arithmetic benchmarks share one loop and differ only in the operation they pass in. The buffers
// are not freed on leaving scope here, so each benchmark ends by deallocating both of its own.
constexpr int64_t SIZE = 2048;

PixelPointer<BGRAPixel> noise(uint64_t seed) {
    PixelPointer<BGRAPixel> p(SIZE, SIZE);
    ArbitraryRandomNumberGenerator g(seed);
    for (int64_t i = 0; i < SIZE * SIZE; ++i) {
        // One random number supplies all four channels, eight bits each from the lowest up:
        // 0x44332211 gives 0x11, 0x22, 0x33 and 0x44 in argument order.
        const auto w = static_cast<uint32_t>(g.next());
        BGRAPixel px(static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w >> 16),
                     static_cast<uint8_t>(w >> 24));
        p.ptr[i] = px.premultiplied();
    }
    return p;
}

void copyBaseline(benchmark::State& s) {
    auto src = noise(1), dst = noise(2);
    for (auto _ : s) {
        std::memcpy(static_cast<void*>(dst.ptr), src.ptr, static_cast<size_t>(src.byteCount()));
        benchmark::ClobberMemory();
    }
    s.SetBytesProcessed(s.iterations() * src.byteCount());
    src.deallocate();
    dst.deallocate();
}

template <class Op>
void perPixel(benchmark::State& s, Op op) {
    auto src = noise(1), dst = noise(2);
    const int64_t n = src.width * src.height;
    for (auto _ : s) {
        BGRAPixel* __restrict out = dst.ptr;
        const BGRAPixel* __restrict in = src.ptr;
        // out is both an input and the result, so composite and mixRGB start each pass from the
        // previous pass's output, not from fresh noise.
        for (int64_t i = 0; i < n; ++i) out[i] = op(out[i], in[i]);
        benchmark::ClobberMemory();
    }
    s.SetBytesProcessed(s.iterations() * src.byteCount());
    src.deallocate();
    dst.deallocate();
}

void premultiply(benchmark::State& s) {
    perPixel(s, [](BGRAPixel, BGRAPixel p) { return p.premultiplied(); });
}
void unpremultiply(benchmark::State& s) {
    perPixel(s, [](BGRAPixel, BGRAPixel p) { return p.unpremultiplied(); });
}
void composite(benchmark::State& s) {
    perPixel(s, [](BGRAPixel bottom, BGRAPixel top) { return BGRAPixel::composite(bottom, top); });
}
void mixRGB(benchmark::State& s) {
    perPixel(s, [](BGRAPixel a, BGRAPixel b) { return BGRAPixel::mixRGB(a, b, 0.3f); });
}

void compareBuffers(benchmark::State& s) {
    // Equal seeds give equal contents, so no mismatch can settle the comparison early.
    auto a = noise(1), b = noise(1);
    for (auto _ : s) benchmark::DoNotOptimize(a == b);
    s.SetBytesProcessed(s.iterations() * a.byteCount());
    a.deallocate();
    b.deallocate();
}

}  // namespace

BENCHMARK(copyBaseline);
BENCHMARK(premultiply);
BENCHMARK(unpremultiply);
BENCHMARK(composite);
BENCHMARK(mixRGB);
BENCHMARK(compareBuffers);
BENCHMARK_MAIN();
