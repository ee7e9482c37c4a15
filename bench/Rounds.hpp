#pragma once
// Timing shared by the benchmarks that compare with peers in rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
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
    // One round: the work timed, then each peer in turn.
    void time(const std::function<void()>& ours, std::initializer_list<std::function<void()>> others) {
        work.push_back(secondsOnce(ours));
        size_t p = 0;
        for (const auto& other : others) peers[p++].push_back(secondsOnce(other));
    }
    // Median over rounds of work time / peer time.
    [[nodiscard]] double ratio(size_t p) const {
        std::vector<double> r;
        for (size_t i = 0; i < work.size(); ++i) r.push_back(work[i] / peers[p][i]);
        return median(r);
    }
};

// The counters of the work beside its first peer: both medians in milliseconds, and the ratio.
inline void countMilliseconds(benchmark::State& state, const Rounds& rounds, const char* work, const char* peer,
                              const char* ratio) {
    state.counters[work] = rounds.workSeconds() * 1e3;
    state.counters[peer] = rounds.peerSeconds(0) * 1e3;
    state.counters[ratio] = rounds.ratio(0);
}

// The median and 95th percentile of the latencies (seconds), in milliseconds and in frames of
// 1/60 s (the goal: at most 1).
inline void countFrameLatencies(benchmark::State& state, std::vector<double> latencies) {
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    const double p50 = latencies[latencies.size() / 2], p95 = latencies[latencies.size() * 95 / 100];
    state.counters["p50_ms"] = p50 * 1e3;
    state.counters["p95_ms"] = p95 * 1e3;
    state.counters["x_frame_p50"] = p50 * 60;
    state.counters["x_frame_p95"] = p95 * 60;
}

}  // namespace pemlark::bench
