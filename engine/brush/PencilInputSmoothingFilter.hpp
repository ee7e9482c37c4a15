#pragma once
// Input smoothing of a brush stroke: positions and forces averaged over a Gaussian window that
// trails behind the pen, so a stronger setting gives a calmer line that lags further behind; a
// provisional catch-up curve from the last smoothed sample to the pen hides the lag while the
// stroke is drawn, and a last one can close it when the stroke ends. Filtering changes only
// position and force; every other field comes from the raw sample. One per brush context, reset
// at every stroke; used on its brush's thread.
#include "engine/canvas/PencilInput.hpp"
#include "engine/foundation/RingBuffer.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pemlark {

class PencilInputSmoothingFilter {
public:
    static constexpr int64_t RING_CAPACITY = 10;
    // The history starts with this many copies of the first sample, so the line leaves the first
    // point gradually; also the widest window.
    static constexpr int64_t LEADING_COPIES = 1000;

    struct Output {
        std::vector<PencilInput> inputs;
        // Absent exactly when the event brought no predicted inputs.
        std::optional<std::vector<PencilInput>> predictedInputs;
    };

    PencilInputSmoothingFilter();
    PencilInputSmoothingFilter(const PencilInputSmoothingFilter&) = delete;
    PencilInputSmoothingFilter& operator=(const PencilInputSmoothingFilter&) = delete;

    // A new stroke: the strength becomes setting^1.8 (setting 0 to 1); the history and the ring
    // are emptied, keeping their storage.
    void reset(bool catchUpOnFinalize, bool adjustWithSpeed, float setting);
    // The smoothed samples of one event's raw inputs, and the smoothed prediction when the event
    // predicted any (the catch-up curve once enough samples are in, a straight segment to the pen
    // before). Without smoothing both come back unchanged.
    Output add(std::span<const PencilInput> inputs, const std::optional<std::vector<PencilInput>>& predictedInputs);
    // The samples that end the stroke: the catch-up curve to the last raw input, that input alone
    // early in a stroke, or nothing without smoothing or catch-up.
    std::vector<PencilInput> finalize();

    [[nodiscard]] float smoothing() const { return mSmoothing; }
    [[nodiscard]] bool catchUpOnFinalize() const { return mCatchUpOnFinalize; }
    [[nodiscard]] bool adjustWithSpeed() const { return mAdjustWithSpeed; }
    [[nodiscard]] const std::vector<PencilInput>& rawInputs() const { return mRawInputs; }
    [[nodiscard]] const std::vector<float>& rawInputWeights() const { return mRawInputWeights; }
    [[nodiscard]] int64_t realNumberOfInputs() const { return mRealNumberOfInputs; }
    [[nodiscard]] const std::optional<PencilInput>& lastSmoothedInput() const { return mLastSmoothedInput; }
    [[nodiscard]] const RingBuffer<PencilInput>& lastSmoothedInputs() const { return mLastSmoothedInputs; }
    [[nodiscard]] bool isFinalized() const { return mIsFinalized; }

private:
    // The window in samples: the integer part of 1000 · smoothing, at least 1.
    [[nodiscard]] int64_t window() const;
    // The Gaussian weights of the newest u history entries, newest first, before the entries'
    // own weights; they depend on u only, so a stroke computes them once.
    const std::vector<float>& kernel(int64_t u);
    [[nodiscard]] PencilInput smoothedSample(const PencilInput& x, int64_t u);
    // From a (the last smoothed sample) to target in k steps, bent along the recent direction.
    [[nodiscard]] std::vector<PencilInput> catchUpPath(const PencilInput& a, const PencilInput& target, int64_t k) const;

    float mSmoothing = 0;
    bool mCatchUpOnFinalize = true;
    bool mAdjustWithSpeed = true;
    std::vector<PencilInput> mRawInputs;
    std::vector<float> mRawInputWeights;
    int64_t mRealNumberOfInputs = 0;
    std::optional<PencilInput> mLastSmoothedInput;
    RingBuffer<PencilInput> mLastSmoothedInputs{RING_CAPACITY};
    bool mIsFinalized = false;
    std::vector<float> mKernel;
    int64_t mKernelWidth = 0;  // the u mKernel was made for; 0 for none
};

}  // namespace pemlark
