// Fixed-function blending of spans.
#include "platform/gpu/Rasterizer+Private.hpp"

#include <algorithm>
#include <cstring>

namespace pemlark::gpu {

namespace {

// Fills f with a blend factor for one channel (0-2 colour, 3 alpha) of every pixel.
void factor(BlendFactor bf, int channel, const ColorPlanes& s, const ColorPlanes& d, Rgba constant, uint32_t n,
            float* f) {
    // For channel 3 these are the alpha planes, so sourceColor then gives the same factor as
    // sourceAlpha, and likewise for the destination.
    const float* sc = s.planes()[channel];
    const float* dc = d.planes()[channel];
    const float k = channel == 0 ? constant.r : channel == 1 ? constant.g : channel == 2 ? constant.b : constant.a;
    switch (bf) {
    case BlendFactor::zero: std::fill_n(f, n, 0.0f); return;
    case BlendFactor::one: std::fill_n(f, n, 1.0f); return;
    case BlendFactor::sourceColor: std::copy_n(sc, n, f); return;
    case BlendFactor::oneMinusSourceColor:
        for (uint32_t i = 0; i < n; ++i) f[i] = 1.0f - sc[i];
        return;
    case BlendFactor::sourceAlpha: std::copy_n(s.a, n, f); return;
    case BlendFactor::oneMinusSourceAlpha:
        for (uint32_t i = 0; i < n; ++i) f[i] = 1.0f - s.a[i];
        return;
    case BlendFactor::destinationColor: std::copy_n(dc, n, f); return;
    case BlendFactor::oneMinusDestinationColor:
        for (uint32_t i = 0; i < n; ++i) f[i] = 1.0f - dc[i];
        return;
    case BlendFactor::destinationAlpha: std::copy_n(d.a, n, f); return;
    case BlendFactor::oneMinusDestinationAlpha:
        for (uint32_t i = 0; i < n; ++i) f[i] = 1.0f - d.a[i];
        return;
    case BlendFactor::sourceAlphaSaturated:
        if (channel == 3) {
            std::fill_n(f, n, 1.0f);
        } else {
            // Source alpha 0.75 over destination alpha 0.5 gives min(0.75, 0.5) = 0.5, so the
            // source adds no more than the destination has left.
            for (uint32_t i = 0; i < n; ++i) f[i] = std::min(s.a[i], 1.0f - d.a[i]);
        }
        return;
    case BlendFactor::blendColor: std::fill_n(f, n, k); return;
    case BlendFactor::oneMinusBlendColor: std::fill_n(f, n, 1.0f - k); return;
    case BlendFactor::blendAlpha: std::fill_n(f, n, constant.a); return;
    case BlendFactor::oneMinusBlendAlpha: std::fill_n(f, n, 1.0f - constant.a); return;
    }
}

// Works on one channel, with factors already filled in by factor(). Nothing is clamped here:
// subtract with s = 0.25, d = 0.5 and both factors 1 gives -0.25, which blendSpan clamps if asked
// to.
void combine(BlendOperation op, const float* s, const float* fs, const float* d, const float* fd, uint32_t n, float* r) {
    switch (op) {
    case BlendOperation::add:
        for (uint32_t i = 0; i < n; ++i) r[i] = s[i] * fs[i] + d[i] * fd[i];
        return;
    case BlendOperation::subtract:
        for (uint32_t i = 0; i < n; ++i) r[i] = s[i] * fs[i] - d[i] * fd[i];
        return;
    case BlendOperation::reverseSubtract:
        for (uint32_t i = 0; i < n; ++i) r[i] = d[i] * fd[i] - s[i] * fs[i];
        return;
    case BlendOperation::min:  // min and max ignore the factors
        for (uint32_t i = 0; i < n; ++i) r[i] = std::min(s[i], d[i]);
        return;
    case BlendOperation::max:
        for (uint32_t i = 0; i < n; ++i) r[i] = std::max(s[i], d[i]);
        return;
    }
}

}  // namespace

// Compares the descriptor's values, not their effect: oneMinusSourceColor as the destination alpha
// factor would give the same numbers, yet it fails this test and takes the general path in
// blendSpan.
bool isSourceOver(const RenderPipelineColorAttachmentDescriptor& b) {
    return b.sourceRGBBlendFactor == BlendFactor::one && b.destinationRGBBlendFactor == BlendFactor::oneMinusSourceAlpha &&
           b.sourceAlphaBlendFactor == BlendFactor::one &&
           b.destinationAlphaBlendFactor == BlendFactor::oneMinusSourceAlpha && b.rgbBlendOperation == BlendOperation::add &&
           b.alphaBlendOperation == BlendOperation::add;
}

// With these settings a channel is s * 1 + d * 0, so for finite values the destination has no
// influence on the result.
bool isReplace(const RenderPipelineColorAttachmentDescriptor& b) {
    return b.sourceRGBBlendFactor == BlendFactor::one && b.destinationRGBBlendFactor == BlendFactor::zero &&
           b.sourceAlphaBlendFactor == BlendFactor::one && b.destinationAlphaBlendFactor == BlendFactor::zero &&
           b.rgbBlendOperation == BlendOperation::add && b.alphaBlendOperation == BlendOperation::add;
}

// Blends n pixels of s into d, writing through d's plane pointers although the structs are passed
// by value. n must not exceed MAX_SPAN_LENGTH, the size of the local arrays. A null keep means
// that every pixel is written.
void blendSpan(const RenderPipelineColorAttachmentDescriptor& b, Rgba constant, ColorPlanes s, ColorPlanes d,
               uint32_t n, const uint8_t* keep, bool clamp) {
    // sourceOverSpan takes no mask, so a span with keep goes on to the code below, which holds its
    // results back until the mask is applied.
    if (isSourceOver(b) && !keep) {
        sourceOverSpan(s, d, n, clamp);
        return;
    }
    // This must come before the factors, which derive from these values: a source alpha of 1.5
    // would make 1 - a negative. It works in place, so the caller's source planes change too.
    if (clamp)
        clampSpan(s, n);
    // Results gather here and d stays untouched until the four channels are finished, so factors
    // taken from the destination read its old values.
    float result[4][MAX_SPAN_LENGTH];
    if (isSourceOver(b)) {
        // Premultiplied source-over, the common composite.
        for (int c = 0; c < 4; ++c) {
            const float* sc = s.planes()[c];
            const float* dc = d.planes()[c];
            float* r = result[c];
            // Source 0.25 at alpha 0.5 over destination 0.5 gives 0.25 + 0.5 * 0.5 = 0.5.
            for (uint32_t i = 0; i < n; ++i)
                r[i] = sc[i] + dc[i] * (1.0f - s.a[i]);
        }
    } else {
        float fs[MAX_SPAN_LENGTH], fd[MAX_SPAN_LENGTH];
        for (int c = 0; c < 4; ++c) {
            const bool alpha = c == 3;
            // fs and fd are refilled for each channel, so combine has to use them before the next
            // turn of the loop.
            factor(alpha ? b.sourceAlphaBlendFactor : b.sourceRGBBlendFactor, c, s, d, constant, n, fs);
            factor(alpha ? b.destinationAlphaBlendFactor : b.destinationRGBBlendFactor, c, s, d, constant, n, fd);
            combine(alpha ? b.alphaBlendOperation : b.rgbBlendOperation, s.planes()[c], fs, d.planes()[c], fd, n,
                    result[c]);
        }
    }
    // Clamped inputs can still sum to more than either: 0.75 and 0.5 with both factors one give
    // 1.25.
    if (clamp)
        clampSpan({result[0], result[1], result[2], result[3]}, n);
    for (int c = 0; c < 4; ++c) {
        float* dc = d.planes()[c];
        if (keep) {
            // A zero in keep leaves that pixel's old destination value in place.
            for (uint32_t i = 0; i < n; ++i)
                if (keep[i])
                    dc[i] = result[c][i];
        } else {
            std::copy_n(result[c], n, dc);
        }
    }
}

// Blends into a row of packed texels: sourceOverRowVectors may finish a leading part, and the
// remainder is unpacked, blended by blendSpan and packed again. With fill set, that colour serves
// as the destination and the remainder's old texels are not read.
void blendSpanIntoRow(const RenderPipelineColorAttachmentDescriptor& b, const Rgba& constant, const ColorPlanes& s,
                      PixelFormat format, std::byte* row, const Rgba* fill, uint32_t n, bool clamp) {
    // Counts the pixels finished from the start of the row. With n = 21 and done = 16, rest is 5
    // and texels points at pixel 16; a blend other than source-over starts at 0.
    const uint32_t done = isSourceOver(b) ? sourceOverRowVectors(format, s, row, fill, n, clamp) : 0;
    if (done == n)
        return;
    // The rest goes through planes, as the tile's own storage would.
    const uint32_t rest = n - done;
    std::byte* texels = row + size_t(done) * bytesPerPixel(format);
    alignas(64) float planes[4][MAX_SPAN_LENGTH];
    const ColorPlanes d{planes[0], planes[1], planes[2], planes[3]};
    if (fill) {
        std::fill_n(d.r, rest, fill->r);
        std::fill_n(d.g, rest, fill->g);
        std::fill_n(d.b, rest, fill->b);
        std::fill_n(d.a, rest, fill->a);
    } else {
        convertRowToPlanes(format, texels, rest, d.planes());
    }
    // The source pointers advance by done to line up with d, whose planes begin at the first
    // remaining pixel.
    blendSpan(b, constant, {s.r + done, s.g + done, s.b + done, s.a + done}, d, rest, nullptr, clamp);
    const float* const out[4] = {d.r, d.g, d.b, d.a};
    convertPlanesToRow(format, out, rest, texels);
}

}  // namespace pemlark::gpu
