// The pixel fill's CPU stages at 2048² and 4096² on opaque line art (strokes of random circles and
// lines on white): the scanline flood fill alone and with gap closing, beside OpenCV's floodFill
// (4-connected, the same per-channel tolerance) on the same pixels and a memcpy of the image's
// bytes.
#include "bench/Rounds.hpp"
#include "engine/tools/fill/FillUtils.hpp"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace pemlark {
namespace {

// Used for both fills: passed to FillUtils, and as the lower and upper tolerance of each channel
// in OpenCV.
constexpr uint8_t FILL_THRESHOLD = 10;
constexpr int64_t FILL_MAX_GAP = 40;

// Black strokes 3 pixels wide, each broken by a few short gaps, over white.
std::vector<BGRAPixel> lineArt(int64_t side) {
    // Rows follow one another without padding, so pixel (x, y) is at y * side + x.
    std::vector<BGRAPixel> pixels(size_t(side * side), BGRAPixel{255, 255, 255, 255});
    // The fixed seed repeats the same random sequence, so runs with the same side and standard
    // library fill the same picture.
    std::mt19937 random(11);
    // Stamps a 3 × 3 black block around the point. Pixels beyond the border are skipped, so
    // circles and lines may run off the image.
    const auto dot = [&](double x, double y) {
        for (int64_t dy = -1; dy <= 1; ++dy)
            for (int64_t dx = -1; dx <= 1; ++dx) {
                const int64_t px = int64_t(x) + dx, py = int64_t(y) + dy;
                if (px >= 0 && py >= 0 && px < side && py < side) pixels[size_t(py * side + px)] = BGRAPixel{0, 0, 0, 255};
            }
    };
    std::uniform_real_distribution<double> at(0, double(side)), radius(double(side) / 40, double(side) / 6);
    for (int i = 0; i < 40; ++i) {
        const double cx = at(random), cy = at(random), r = radius(random);
        // The circumference is about 6.28 r, so 8 r steps put the samples about 0.79 pixels apart
        // and the stamps overlap into an unbroken line. A radius of 100 gives 800 steps.
        const int steps = int(r * 8);
        for (int s = 0; s < steps; ++s) {
            // Six skipped samples leave about 5.5 pixels between the centres of the stamps on
            // either side; the stamps themselves cover part of that.
            if (s % 400 < 6) continue;  // a gap
            const double a = 2 * M_PI * s / steps;
            dot(cx + r * std::cos(a), cy + r * std::sin(a));
        }
        const double x0 = at(random), y0 = at(random), x1 = at(random), y1 = at(random);
        // About one sample per pixel of length. A line shorter than one pixel gives 0, and the
        // loop with its division by length never runs.
        const int length = int(std::hypot(x1 - x0, y1 - y0));
        for (int s = 0; s < length; ++s)
            if (s % 300 >= 5) dot(x0 + (x1 - x0) * s / length, y0 + (y1 - y0) * s / length);
    }
    return pixels;
}

// The view borrows the vector's memory: the vector must outlive it and must not be reallocated
// while it is in use.
PixelPointer<BGRAPixel> viewOf(std::vector<BGRAPixel>& pixels, int64_t side) {
    PixelPointer<BGRAPixel> p;
    p.ptr = pixels.data();
    p.width = p.height = side;
    return p;
}

void floodFill(benchmark::State& state) {
    const int64_t side = state.range(0);
    const bool closeGaps = state.range(1) == 1;
    const std::vector<BGRAPixel> art = lineArt(side);
    // A white seed of the largest region: the image's centre moved to the nearest white pixel.
    Int2 seed{side / 2, side / 2};
    while (!(art[size_t(seed.y * side + seed.x)] == BGRAPixel{255, 255, 255, 255})) ++seed.x;
    // Neither white nor black, the only colours in the art, so counting this colour afterwards
    // counts just the filled pixels.
    const BGRAPixel fill{0, 0, 255, 255};

    std::vector<BGRAPixel> work(art.size()), mask(art.size());
    cv::Mat bgr(static_cast<int>(side), static_cast<int>(side), CV_8UC3);
    std::vector<std::byte> copy(art.size() * 4);
    bench::Rounds rounds(2);
    int64_t filled = 0;
    for (auto _ : state) {
        // The fill overwrites its input, so each round starts from an untouched copy, made outside
        // the timing.
        work = art;
        const double ours = bench::secondsOnce([&] {
            std::optional<PixelPointer<BGRAPixel>> maskView;
            if (closeGaps) {
                // Clearing the mask is inside the timing because gap closing needs a fresh one for
                // every fill. detectGaps must run before scanlineFill, which takes the mask as its
                // last argument; without gap closing that argument stays empty.
                std::fill(mask.begin(), mask.end(), BGRAPixel{0, 0, 0, 255});
                FillUtils::detectGaps(viewOf(work, side), viewOf(mask, side), seed, FILL_THRESHOLD, FILL_MAX_GAP);
                maskView = viewOf(mask, side);
            }
            const IntRect box = FillUtils::scanlineFill(viewOf(work, side), seed, fill, FILL_THRESHOLD, maskView);
            benchmark::DoNotOptimize(box);
        });
        // cv::floodFill also paints over its input, so the image is rebuilt each round, without
        // alpha. Indexing from row 0 works because a newly allocated Mat stores its rows
        // contiguously.
        for (int64_t i = 0; i < side * side; ++i) {
            uint8_t* p = bgr.ptr<uint8_t>(0) + i * 3;
            p[0] = art[size_t(i)].b, p[1] = art[size_t(i)].g, p[2] = art[size_t(i)].r;
        }
        // The fixed range compares each pixel with the seed, not with its neighbour, and the 4
        // selects connectivity through edges only.
        const double theirs = bench::secondsOnce([&] {
            const cv::Scalar tolerance(FILL_THRESHOLD, FILL_THRESHOLD, FILL_THRESHOLD);
            cv::floodFill(bgr, cv::Point(int(seed.x), int(seed.y)), cv::Scalar(255, 0, 0), nullptr, tolerance, tolerance,
                          4 | cv::FLOODFILL_FIXED_RANGE);
        });
        const double copied = bench::secondsOnce([&] {
            std::memcpy(copy.data(), art.data(), copy.size());
            benchmark::ClobberMemory();
        });
        // Only the project's own fill becomes the benchmark's reported time; both peers appear in
        // the counters alone.
        state.SetIterationTime(ours);
        rounds.work.push_back(ours);
        rounds.peers[0].push_back(theirs);
        rounds.peers[1].push_back(copied);
        // Restarted each round, so the counter reports the last fill and not the sum of the three.
        filled = 0;
        for (const BGRAPixel& p : work) filled += p == fill;
    }
    state.SetLabel(closeGaps ? "with gap closing" : "plain");
    state.counters["filled_pixels"] = double(filled);
    state.counters["opencv_ms"] = rounds.peerSeconds(0) * 1000;
    state.counters["memcpy_ms"] = rounds.peerSeconds(1) * 1000;
    state.counters["ratio_vs_opencv"] = rounds.ratio(0);
    state.counters["ratio_vs_memcpy"] = rounds.ratio(1);
}

// The first argument is the side in pixels, the second switches gap closing on.
BENCHMARK(floodFill)
    ->Args({2048, 0})
    ->Args({2048, 1})
    ->Args({4096, 0})
    ->Args({4096, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
