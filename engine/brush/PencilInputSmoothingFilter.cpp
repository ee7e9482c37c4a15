/*
 * Replaces each raw pen sample with a weighted mean of itself and the samples before it, then
 * draws a curve over the gap this leaves to the pen. reset() comes first in a stroke, as it sets
 * the strength and empties the history; add() then appends to the raw history and its parallel
 * weights, averages through smoothedSample() and notes the result in the ring. catchUpPath() reads
 * that ring for the recent direction, for the live prediction in add() as well as the ending in
 * finalize().
 */
#include "engine/brush/PencilInputSmoothingFilter.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {

namespace {

Float2 directionBetween(Float2 from, Float2 to) {
    const Float2 d = to - from;
    const float len = length(d);
    return len > 0 ? d / len : Float2::zero;
}

}  // namespace

PencilInputSmoothingFilter::PencilInputSmoothingFilter() = default;

void PencilInputSmoothingFilter::reset(bool catchUpOnFinalize, bool adjustWithSpeed, float setting) {
    // The power weakens middling settings: 0.5 becomes about 0.287, a window of 287 samples, while
    // 1 stays 1 and gives 1000.
    mSmoothing = std::pow(setting, 1.8f);
    mCatchUpOnFinalize = catchUpOnFinalize;
    mAdjustWithSpeed = adjustWithSpeed;
    mRawInputs.clear();
    mRawInputWeights.clear();
    mLastSmoothedInputs.removeAll();
    mRealNumberOfInputs = 0;
    mLastSmoothedInput.reset();
    mIsFinalized = false;
}

int64_t PencilInputSmoothingFilter::window() const {
    return std::max<int64_t>(1, static_cast<int64_t>(1000.0f * mSmoothing));
}

const std::vector<float>& PencilInputSmoothingFilter::kernel(int64_t u) {
    if (mKernelWidth == u) return mKernel;
    // The peak sits a quarter window behind the newest sample: for u = 100, e = 25 and f = 50, so
    // z is 0 at j = 25 and 1 at j = 35. For u = 1, u / 2 would be a zero divisor, hence f = 1. The
    // constant factor cancels in smoothedSample(), which divides by the total.
    const int64_t e = u / 4;
    const int64_t f = u <= 1 ? 1 : u / 2;
    mKernel.resize(static_cast<size_t>(u));
    for (int64_t j = 0; j < u; ++j) {
        const float z = 5.0f * static_cast<float>(std::abs(j - e)) / static_cast<float>(f);
        mKernel[static_cast<size_t>(j)] = std::exp(-0.5f * z * z) * 0.3989423f;
    }
    mKernelWidth = u;
    return mKernel;
}

// Needs 1 <= u <= mRawInputs.size() and a weight beside every history entry, since it walks back
// from the newest without checks.
PencilInput PencilInputSmoothingFilter::smoothedSample(const PencilInput& x, int64_t u) {
    const std::vector<float>& g = kernel(u);
    const size_t newest = mRawInputs.size() - 1;
    float total = 0, force = 0;
    Float2 position;
    for (size_t j = 0; j < static_cast<size_t>(u); ++j) {
        const size_t i = newest - j;
        const float w = g[j] * mRawInputWeights[i];
        total += w;
        force += w * mRawInputs[i].force;
        position += mRawInputs[i].position * w;
    }
    if (total == 0) total = 1;
    PencilInput out = x;
    out.force = force / total;
    out.position = position / total;
    return out;
}

PencilInputSmoothingFilter::Output PencilInputSmoothingFilter::add(
    std::span<const PencilInput> inputs, const std::optional<std::vector<PencilInput>>& predictedInputs) {
    Output out;
    if (mSmoothing == 0) {
        // No weights are stored on this path; the strength stays 0 until reset() empties both
        // lists, so smoothedSample() never meets the mismatch.
        mRawInputs.insert(mRawInputs.end(), inputs.begin(), inputs.end());
        out.inputs.assign(inputs.begin(), inputs.end());
        out.predictedInputs = predictedInputs;
        return out;
    }
    const int64_t w = window();
    if (predictedInputs) out.predictedInputs.emplace();
    out.inputs.reserve(inputs.size());

    for (const PencilInput& x : inputs) {
        const bool first = mRawInputs.empty();
        float weight = 1;
        if (!first) {
            if (mAdjustWithSpeed) {
                // Fast samples count less: a step of 4 gives v = 0.5 and weight 0.525, a step of 8
                // or more the floor of 0.05.
                const float v = distance(mRawInputs.back().position, x.position) * 0.125f;
                weight = v > 0 ? 1 - 0.95f * std::min(v, 1.0f) : 1;
            } else {
                weight = 0.5f;
            }
        }
        mRawInputs.push_back(x);
        mRawInputWeights.push_back(weight);
        ++mRealNumberOfInputs;

        if (first) {
            // With the entry just pushed this makes 1000, so a window up to that width is full
            // from the second sample on.
            mRawInputs.insert(mRawInputs.end(), LEADING_COPIES - 1, x);
            mRawInputWeights.insert(mRawInputWeights.end(), LEADING_COPIES - 1, 1.0f);
            out.inputs.push_back(x);
        } else {
            const int64_t u = std::min<int64_t>(w, static_cast<int64_t>(mRawInputs.size()));
            out.inputs.push_back(smoothedSample(x, u));
        }
        mLastSmoothedInput = out.inputs.back();
        mLastSmoothedInputs.add(out.inputs.back());
    }

    if (!predictedInputs) return out;
    const PencilInput* target = nullptr;
    if (!predictedInputs->empty())
        target = &predictedInputs->back();
    else if (!mRawInputs.empty())
        target = &mRawInputs.back();
    if (mLastSmoothedInput && target) {
        const int64_t m = std::min<int64_t>(w, static_cast<int64_t>(mRawInputs.size()));
        // The ring check protects catchUpPath(), which reads two entries back. For a window of 287
        // the curve starts at 14 real inputs and takes 9 steps.
        if (mRealNumberOfInputs >= m / 20 && mLastSmoothedInputs.elements().size() >= 3) {
            out.predictedInputs = catchUpPath(*mLastSmoothedInput, *target, std::max<int64_t>(2, m / 30));
            return out;
        }
    }
    if (!out.inputs.empty() && target) *out.predictedInputs = {out.inputs.back(), *target};
    return out;
}

std::vector<PencilInput> PencilInputSmoothingFilter::catchUpPath(const PencilInput& a, const PencilInput& target,
                                                                 int64_t k) const {
    const PencilInput& q = mLastSmoothedInputs.element(-2);
    const auto held = static_cast<int64_t>(mLastSmoothedInputs.elements().size());
    const PencilInput& oldest = mLastSmoothedInputs.element(-(held - 1));

    const Float2 m = a.position - q.position;
    const float mLength = length(m);
    const Float2 t = mLength > 0 ? m / mLength : Float2::zero;
    const Float2 dir1 = directionBetween(oldest.position, q.position);
    const Float2 dir2 = directionBetween(q.position, target.position);
    const float l = distance(a.position, target.position);

    // With a lag l of 100 and mLength 2, r is 0.25 and speedFactor 0.75. At strength 0.3 and full
    // alignment the control point then lies 0.825 of the lag ahead of a. If a and q coincide, t is
    // zero and the control point is a itself.
    const float r = l / (mLength * 200.0f);
    const float speedFactor = r > 0 ? 1 - std::min(r, 1.0f) : 1;
    const float alignment = (dot(dir1, dir2) + 1) / 2;
    const float reach = l * (mSmoothing + (1 - mSmoothing) * speedFactor * alignment);
    const Float2 control = a.position + t * reach;

    std::vector<PencilInput> path;
    path.reserve(static_cast<size_t>(k) + 1);
    for (int64_t i = 0; i <= k; ++i) {
        // i / k rather than a running sum: the last sample lands exactly on the target.
        const float s = k == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(k);
        // The force stays near that of a for longer than the position does: halfway along, ease is
        // about 0.33.
        const float ease = std::pow(s, 1.6f);
        PencilInput sample = target;
        sample.force = target.force * ease + a.force * (1 - ease);
        sample.position = (1 - s) * ((1 - s) * a.position + s * control) + s * ((1 - s) * a.position + s * target.position);
        path.push_back(sample);
    }
    return path;
}

std::vector<PencilInput> PencilInputSmoothingFilter::finalize() {
    mIsFinalized = true;
    if (mSmoothing <= 0 || !mCatchUpOnFinalize) return {};
    if (mLastSmoothedInput && !mRawInputs.empty() && mLastSmoothedInputs.elements().size() > 2)
        return catchUpPath(*mLastSmoothedInput, mRawInputs.back(), window() / 3);
    if (mRawInputs.empty()) return {};
    return {mRawInputs.back()};
}

}  // namespace pemlark
