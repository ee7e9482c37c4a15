#pragma once
// A Gaussian blur of a whole texture into another one, encoded into a command buffer like any
// GPU work. Samples beyond the edges repeat the edge texels (clamp to edge). The blur is
// separable (a horizontal then a vertical pass, in float) and runs on the worker pool. Small
// radii convolve with the weights; from RECURSIVE_RADIUS on, a recursive filter whose cost does
// not grow with the radius stands in for the convolution: a fourth-order fit of the Gaussian,
// run forward and backward, within 0.6% of the full scale of the convolution for any image
// (0.2% for hard edges). Any thread; encode from one thread at a time per command buffer.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pemlark::gpu {

class CommandBuffer;
enum class PixelFormat : uint16_t;
class Texture;

class GaussianBlur {
public:
    // Radii from which the recursive filter stands in for the convolution.
    static constexpr int RECURSIVE_RADIUS = 16;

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
// Two second-order sections, each run forward (causal) and backward (anticausal) over a line of
// RGBA pixels; the four outputs add up to the blurred line. Beyond its ends the line repeats its
// end pixels, which starts each section at its steady response.
struct RecursiveFilter {
    float a[2] = {}, b[2] = {};  // causal: y[n] = a x[n] + b x[n-1] - p y[n-1] - q y[n-2]
    float c[2] = {}, e[2] = {};  // anticausal: y[n] = c x[n+1] + e x[n+2] - p y[n+1] - q y[n+2]
    float p[2] = {}, q[2] = {};
    float causalGain[2] = {}, anticausalGain[2] = {};  // steady outputs for a constant 1
    static RecursiveFilter gaussian(float sigma);
};
// How far the filter's response to a line's non-zero inputs reaches: past the last non-zero
// input (forward) or before the first (backward), every output of a line whose inputs are at
// most `magnitude` in size stays within `bound` from `reach` pixels on. Beyond a line's
// non-zero inputs both sections start from zero, so the filter run over those inputs and that
// many pixels round them gives the whole line's outputs bit for bit (zeros' signs aside).
class RecursiveReach {
public:
    // Lengths up to limit; past it, none.
    RecursiveReach(const RecursiveFilter& f, size_t limit);
    // The pixels, or limit + 1 when the response does not fall to the bound within limit
    // (a magnitude that is not finite included).
    [[nodiscard]] size_t reach(float magnitude, float bound) const;
    // A bound of the outputs' magnitude for inputs of magnitude 1 (infinite without one).
    [[nodiscard]] double gain() const { return mGain; }

private:
    std::vector<double> mBound;  // of the outputs k pixels on, per unit input; non-increasing
    double mGain = 0;
};
// lineGroup() lines (at most 4) of count RGBA pixels filtered along their length, in place, a
// pixel of each line to a vector; scratch holds lineGroup() * count * 4 floats. lineGroup() is
// 0 where there are no vectors for it (use the reference).
size_t lineGroup();
void recursiveLines(float* const* lines, float* scratch, size_t count, const RecursiveFilter& f);
// Columns of COLUMN_BLOCK pixels filtered down their height: in holds RGBA halves, rows
// inStride halves apart; out receives RGBA floats, rows COLUMN_BLOCK pixels apart.
inline constexpr size_t COLUMN_BLOCK = 16;
void recursiveColumns(const uint16_t* in, size_t inStride, size_t height, float* out, const RecursiveFilter& f);
// The same, and the first count pixels of each row on into texels of format, rows texelStride
// bytes apart (the bits of rgbaToRows).
void recursiveColumnsInto(const uint16_t* in, size_t inStride, size_t height, float* out, const RecursiveFilter& f,
                          PixelFormat format, size_t count, std::byte* texels, size_t texelStride);
// Rows of count pixels between texels and interleaved RGBA floats (the bits of the plane
// conversions), and count floats to and from halves (floats beyond the half range clamp to its
// largest finite values).
void rowToRgba(PixelFormat format, const std::byte* texels, size_t count, float* rgba);
void rgbaToRow(PixelFormat format, const float* rgba, size_t count, std::byte* texels);
// The same for `rows` rows, rgbaStride floats and texelStride bytes apart.
void rgbaToRows(PixelFormat format, const float* rgba, size_t rgbaStride, size_t count, size_t rows, std::byte* texels,
                size_t texelStride);
void toHalves(const float* in, size_t count, uint16_t* out);
void fromHalves(const uint16_t* in, size_t count, float* out);
// out[i] = w[0] in[i + r] + sum over k of w[k] (in[i + r - k] + in[i + r + k]), i < n.
void horizontal(const float* in, float* out, size_t n, const float* weights, int radius);
// out[i] = w[0] rows[r][i] + sum over k of w[k] (rows[r - k][i] + rows[r + k][i]).
void vertical(const float* const* rows, float* out, size_t n, const float* weights, int radius);
// The same for four planes at once, plane c at in + c * inStride, out + c * outStride and
// rows[k] + c * rowStride (radius below MAX_PLANES_RADIUS).
inline constexpr int MAX_PLANES_RADIUS = 32;
void horizontalPlanes(const float* in, size_t inStride, float* out, size_t outStride, size_t n, const float* weights,
                      int radius);
void verticalPlanes(const float* const* rows, size_t rowStride, float* out, size_t outStride, size_t n,
                    const float* weights, int radius);
namespace reference {
void horizontal(const float* in, float* out, size_t n, const float* weights, int radius);
void vertical(const float* const* rows, float* out, size_t n, const float* weights, int radius);
// One line of count RGBA pixels, rows of pixels `stride` floats apart (4 for a row).
void recursiveLine(float* rgba, size_t count, size_t stride, const RecursiveFilter& f);
}  // namespace reference
}  // namespace blur_detail

}  // namespace pemlark::gpu
