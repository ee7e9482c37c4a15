#pragma once
// Timing shared by the benchmarks that compare with peers in rounds.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace pemlark::bench {

inline double secondsOnce(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Times of the work and of its peers, taken in turn in each round, so that all see the same
// load of a shared machine; the ratios are medians of each round's ratio.
struct Rounds {
    std::vector<double> work;
    std::vector<std::vector<double>> peers;
    explicit Rounds(size_t peerCount) : peers(peerCount) {}
    [[nodiscard]] double workSeconds() const { return median(work); }
    [[nodiscard]] double peerSeconds(size_t p) const { return median(peers[p]); }
    // Median over rounds of work time / peer time.
    [[nodiscard]] double ratio(size_t p) const {
        std::vector<double> r;
        for (size_t i = 0; i < work.size(); ++i) r.push_back(work[i] / peers[p][i]);
        return median(r);
    }
};

}  // namespace pemlark::bench
