#include "engine/support/GradientStopReduction.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace pemlark {
namespace {

// Half a step of an 8-bit channel: the least error a reduced ramp may have.
constexpr double ROUNDING_TOLERANCE = 0.5;
// Past this every stop lies within the ramp of the first and the last one.
constexpr double WHOLE_RANGE_TOLERANCE = 256.0;
constexpr int TOLERANCE_HALVINGS = 16;

double rampChannel(uint32_t color, int c) { return double((color >> (8 * c)) & 0xFF); }

// The stops of a ramp drawn as straight channels interpolated between neighbouring stops, where
// every left-out stop's channels lie within tolerance of the ramp kept. From each kept stop the
// segment reaches as far as the slopes that pass within tolerance of every stop on the way
// allow; of stops sharing an offset only the first and the last ever show.
std::vector<size_t> simplifiedStops(std::span<const RampStop> stops, double tolerance) {
    std::vector<size_t> kept{0};
    size_t anchor = 0;
    double low[4], high[4];
    bool blocked = false;  // a stop at the anchor's offset differs from it
    const auto restart = [&] {
        std::fill(std::begin(low), std::end(low), -HUGE_VAL);
        std::fill(std::begin(high), std::end(high), HUGE_VAL);
        blocked = false;
    };
    restart();
    for (size_t j = 1; j < stops.size(); ++j) {
        const RampStop& a = stops[anchor];
        const double dx = double(stops[j].offset) - double(a.offset);
        bool reaches = true;
        if (dx > 0) {
            reaches = !blocked;
            for (int c = 0; c < 4 && reaches; ++c) {
                const double slope = (rampChannel(stops[j].color, c) - rampChannel(a.color, c)) / dx;
                reaches = slope >= low[c] && slope <= high[c];
            }
        }
        if (!reaches) {
            kept.push_back(j - 1);
            anchor = j - 1;
            restart();
            --j;  // the stop starts the new segment's search again
            continue;
        }
        // The stop passed on the way to the next candidate.
        for (int c = 0; c < 4; ++c) {
            const double rise = rampChannel(stops[j].color, c) - rampChannel(a.color, c);
            if (dx > 0) {
                low[c] = std::max(low[c], (rise - tolerance) / dx);
                high[c] = std::min(high[c], (rise + tolerance) / dx);
            } else if (std::fabs(rise) > tolerance) {
                blocked = true;
            }
        }
    }
    if (stops.size() > 1) kept.push_back(stops.size() - 1);
    return kept;
}

}  // namespace

std::optional<std::vector<size_t>> drawnStops(std::span<const RampStop> stops) {
    if (stops.size() <= MAX_DRAWN_STOPS) return std::nullopt;
    for (size_t i = 0; i < stops.size(); ++i)
        if (!std::isfinite(stops[i].offset) || (i > 0 && stops[i].offset < stops[i - 1].offset)) return std::nullopt;
    if (std::vector<size_t> exact = simplifiedStops(stops, ROUNDING_TOLERANCE); exact.size() <= MAX_DRAWN_STOPS)
        return exact;
    std::vector<size_t> best = simplifiedStops(stops, WHOLE_RANGE_TOLERANCE);
    double fits = WHOLE_RANGE_TOLERANCE, fails = ROUNDING_TOLERANCE;
    for (int i = 0; i < TOLERANCE_HALVINGS; ++i) {
        const double tolerance = (fits + fails) / 2;
        std::vector<size_t> tried = simplifiedStops(stops, tolerance);
        if (tried.size() <= MAX_DRAWN_STOPS) {
            fits = tolerance;
            best = std::move(tried);
        } else {
            fails = tolerance;
        }
    }
    return best;
}

}  // namespace pemlark
