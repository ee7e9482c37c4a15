#pragma once
// A Gaussian blur of a whole texture into another one, encoded into a command buffer like any
// GPU work. Samples beyond the edges repeat the edge texels (clamp to edge). The blur is
// separable (a horizontal then a vertical pass, in float) and runs on the worker pool in
// strips. Any thread; encode from one thread at a time per command buffer.
#include <cstddef>
#include <memory>
#include <vector>

namespace pemlark::gpu {

class CommandBuffer;
class Texture;

class GaussianBlur {
public:
    // sigma in pixels; 0 or less copies the source.
    explicit GaussianBlur(float sigma);

    [[nodiscard]] float sigma() const { return mSigma; }
    // Taps on each side of the centre: ceil(3 sigma).
    [[nodiscard]] int radius() const { return int(mWeights.size()) - 1; }
    // Weights of offsets 0 .. radius; the full kernel sums to 1.
    [[nodiscard]] const std::vector<float>& weights() const { return mWeights; }

    // Blurs source into destination (same size, colour formats, single-sample; the formats
    // may differ). The source may be the destination.
    void encode(CommandBuffer& commandBuffer, std::shared_ptr<Texture> source, std::shared_ptr<Texture> destination) const;

private:
    float mSigma;
    std::vector<float> mWeights;
};

namespace blur_detail {
// out[i] = w[0] in[i + r] + sum over k of w[k] (in[i + r - k] + in[i + r + k]), i < n.
void horizontal(const float* in, float* out, size_t n, const float* weights, int radius);
// out[i] = w[0] rows[r][i] + sum over k of w[k] (rows[r - k][i] + rows[r + k][i]).
void vertical(const float* const* rows, float* out, size_t n, const float* weights, int radius);
namespace reference {
void horizontal(const float* in, float* out, size_t n, const float* weights, int radius);
void vertical(const float* const* rows, float* out, size_t n, const float* weights, int radius);
}  // namespace reference
}  // namespace blur_detail

}  // namespace pemlark::gpu
