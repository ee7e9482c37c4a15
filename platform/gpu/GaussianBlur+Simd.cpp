// Vectorised convolution rows of the Gaussian blur.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/gpu/GaussianBlur+Simd.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/highway.h>

#include "platform/gpu/GaussianBlur.hpp"

HWY_BEFORE_NAMESPACE();
namespace pemlark::gpu::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Four vectors at a time: independent sums hide the latency of the multiply-adds.
size_t HorizontalRow(const float* HWY_RESTRICT in, float* HWY_RESTRICT out, size_t n, const float* weights, int r) {
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + 4 * lanes <= n; i += 4 * lanes) {
        const float* c = in + i + size_t(r);
        const auto w0 = hn::Set(d, weights[0]);
        auto s0 = hn::Mul(w0, hn::LoadU(d, c));
        auto s1 = hn::Mul(w0, hn::LoadU(d, c + lanes));
        auto s2 = hn::Mul(w0, hn::LoadU(d, c + 2 * lanes));
        auto s3 = hn::Mul(w0, hn::LoadU(d, c + 3 * lanes));
        for (int k = 1; k <= r; ++k) {
            const auto w = hn::Set(d, weights[k]);
            s0 = hn::MulAdd(w, hn::Add(hn::LoadU(d, c - k), hn::LoadU(d, c + k)), s0);
            s1 = hn::MulAdd(w, hn::Add(hn::LoadU(d, c + lanes - k), hn::LoadU(d, c + lanes + k)), s1);
            s2 = hn::MulAdd(w, hn::Add(hn::LoadU(d, c + 2 * lanes - k), hn::LoadU(d, c + 2 * lanes + k)), s2);
            s3 = hn::MulAdd(w, hn::Add(hn::LoadU(d, c + 3 * lanes - k), hn::LoadU(d, c + 3 * lanes + k)), s3);
        }
        hn::StoreU(s0, d, out + i);
        hn::StoreU(s1, d, out + i + lanes);
        hn::StoreU(s2, d, out + i + 2 * lanes);
        hn::StoreU(s3, d, out + i + 3 * lanes);
    }
    for (; i + lanes <= n; i += lanes) {
        const float* c = in + i + size_t(r);
        auto sum = hn::Mul(hn::Set(d, weights[0]), hn::LoadU(d, c));
        for (int k = 1; k <= r; ++k)
            sum = hn::MulAdd(hn::Set(d, weights[k]), hn::Add(hn::LoadU(d, c - k), hn::LoadU(d, c + k)), sum);
        hn::StoreU(sum, d, out + i);
    }
    return i;
}

size_t VerticalRow(const float* const* rows, float* HWY_RESTRICT out, size_t n, const float* weights, int r) {
    const hn::ScalableTag<float> d;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + 4 * lanes <= n; i += 4 * lanes) {
        const auto w0 = hn::Set(d, weights[0]);
        const float* m = rows[r] + i;
        auto s0 = hn::Mul(w0, hn::LoadU(d, m));
        auto s1 = hn::Mul(w0, hn::LoadU(d, m + lanes));
        auto s2 = hn::Mul(w0, hn::LoadU(d, m + 2 * lanes));
        auto s3 = hn::Mul(w0, hn::LoadU(d, m + 3 * lanes));
        for (int k = 1; k <= r; ++k) {
            const auto w = hn::Set(d, weights[k]);
            const float* a = rows[r - k] + i;
            const float* b = rows[r + k] + i;
            s0 = hn::MulAdd(w, hn::Add(hn::LoadU(d, a), hn::LoadU(d, b)), s0);
            s1 = hn::MulAdd(w, hn::Add(hn::LoadU(d, a + lanes), hn::LoadU(d, b + lanes)), s1);
            s2 = hn::MulAdd(w, hn::Add(hn::LoadU(d, a + 2 * lanes), hn::LoadU(d, b + 2 * lanes)), s2);
            s3 = hn::MulAdd(w, hn::Add(hn::LoadU(d, a + 3 * lanes), hn::LoadU(d, b + 3 * lanes)), s3);
        }
        hn::StoreU(s0, d, out + i);
        hn::StoreU(s1, d, out + i + lanes);
        hn::StoreU(s2, d, out + i + 2 * lanes);
        hn::StoreU(s3, d, out + i + 3 * lanes);
    }
    for (; i + lanes <= n; i += lanes) {
        auto sum = hn::Mul(hn::Set(d, weights[0]), hn::LoadU(d, rows[r] + i));
        for (int k = 1; k <= r; ++k)
            sum = hn::MulAdd(hn::Set(d, weights[k]), hn::Add(hn::LoadU(d, rows[r - k] + i), hn::LoadU(d, rows[r + k] + i)),
                             sum);
        hn::StoreU(sum, d, out + i);
    }
    return i;
}

}  // namespace pemlark::gpu::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pemlark::gpu::blur_detail {

HWY_EXPORT(HorizontalRow);
HWY_EXPORT(VerticalRow);

void horizontal(const float* in, float* out, size_t n, const float* weights, int radius) {
    const size_t done = HWY_DYNAMIC_DISPATCH(HorizontalRow)(in, out, n, weights, radius);
    reference::horizontal(in + done, out + done, n - done, weights, radius);
}

void vertical(const float* const* rows, float* out, size_t n, const float* weights, int radius) {
    const size_t done = HWY_DYNAMIC_DISPATCH(VerticalRow)(rows, out, n, weights, radius);
    if (done == n)
        return;
    std::vector<const float*> shifted(rows, rows + 2 * radius + 1);
    for (auto& row : shifted)
        row += done;
    reference::vertical(shifted.data(), out + done, n - done, weights, radius);
}

}  // namespace pemlark::gpu::blur_detail
#endif
