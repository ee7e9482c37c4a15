// The blur operations. The render blurs run two passes through an intermediate texture shaped
// like the current target: horizontally into it, vertically back onto the target, which is then
// loaded by the next encoder. The device blur encodes its gaussian kernel twice, target to
// intermediate and back.
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/RenderPipelineState.hpp"
#include "engine/gpu/ShaderLib.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/render/BlurNodes.hpp"
#include "engine/render/EffectOperations.hpp"
#include "engine/render/EncoderBytes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/Renderer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/EffectShaderTypes.hpp"
#include "platform/gpu/GaussianBlur.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Shader.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace pemlark {

using gpu::shader::BlurUniforms;
using gpu::shader::GaussianBlurUniforms;

// Adjusts a pipeline descriptor for a pass that has a single colour attachment and no depth: a
// pipeline's attachment formats must agree with those of the pass it draws in.
void onlyAttachmentZero(gpu::RenderPipelineDescriptor& d) {
    d.colorAttachments[1].pixelFormat = gpu::PixelFormat::invalid;
    d.colorAttachments[2].pixelFormat = gpu::PixelFormat::invalid;
    d.depthAttachmentPixelFormat = gpu::PixelFormat::invalid;
}

namespace {

// The tile grid of the device's rasteriser: spans start at its left edges or at a scissor's.
constexpr int64_t BLUR_SPAN_ALIGNMENT = gpu::TILE_WIDTH;
// Regions are gathered in horizontal bands of this height, counted from the target's top.
constexpr int64_t BLUR_BAND_HEIGHT = gpu::TILE_HEIGHT;

// The pass only has colour attachment 0.

class TwoPassBlurOperation : public RenderOperation {
protected:
    // The load action is for the intermediate. With dontCare its old content is undefined, so the
    // first pass must write every texel that the second will read.
    TwoPassBlurOperation(const char* name, gpu::LoadAction firstPassLoadAction)
        : mName(name), mFirstPassLoadAction(firstPassLoadAction) {}

    // Blurs the current target through an intermediate of `size` (uniforms per pass). With
    // regions, the first pass draws only within `first regions` and the second only within
    // `second regions` of the target, its own scissor kept.
    template <class Uniforms>
    void encode(RenderContext& context, const std::shared_ptr<Shader>& shader, Int2 size, const Uniforms& first,
                const Uniforms& second, const std::vector<IntRect>* firstRegions = nullptr,
                const std::vector<IntRect>* secondRegions = nullptr) {
        const std::shared_ptr<Texture> target = context.renderTarget.texture;
        const TexturePixelFormat format = target->descriptor().pixelFormat;
        TextureDescriptor descriptor = intermediateTextureDescriptor(context, format);
        descriptor.size = size;
        const std::shared_ptr<Texture> intermediate = context.takeReusableTexture(descriptor);
        // The target is about to be sampled, so the encoder drawing into it has to end first; a
        // command buffer also takes only one open encoder at a time.
        context.endEncoding();

        const gpu::PixelFormat pixelFormat = context.renderTarget.pixelFormat();
        // This pipeline differs from the second one only in its attachments, which is why two are
        // kept: the second pass draws in the context's own encoder, the first in a pass made here.
        RenderPipelineState::getOrCreate(mFirstPassPSO, mName, shader, std::nullopt, pixelFormat, 1, &onlyAttachmentZero);
        {
            const auto e1 = makeIntermediatePass(context, intermediate->mtlTexture(), mFirstPassLoadAction);
            setFragmentBytes(*e1, first, 0);
            e1->setFragmentTexture(target->mtlTexture(), 0);
            if (firstRegions) drawWithin(*e1, *mFirstPassPSO, *firstRegions, IntRect(Int2::zero, size));
            else drawFullTargetQuad(*e1, *mFirstPassPSO);
            e1->endEncoding();
        }

        RenderPipelineState::getOrCreate(mSecondPassPSO, mName, shader, std::nullopt, pixelFormat, 1);
        // Set before renderEncoder() opens the new encoder, so that pixels outside the regions or
        // the target's scissor keep their content.
        context.renderTarget.loadAction = gpu::LoadAction::load;
        gpu::RenderCommandEncoder& e2 = context.renderEncoder();
        setFragmentBytes(e2, second, 0);
        e2.setFragmentTexture(intermediate->mtlTexture(), 0);
        if (secondRegions) {
            const Int2 targetSize = target->descriptor().size;
            // The scissor is cut to the texture because scissorOf() converts to unsigned and a
            // rectangle reaching past an edge would give wrong numbers.
            const IntRect bounds = context.renderTarget.scissorRect
                                       ? context.renderTarget.scissorRect->intersect(IntRect(Int2::zero, targetSize))
                                       : IntRect(Int2::zero, targetSize);
            drawWithin(e2, *mSecondPassPSO, *secondRegions, bounds);
            // drawWithin() leaves the last region's scissor set; later draws on this encoder need
            // the target's full bounds again.
            e2.setScissorRect(scissorOf(bounds));
        } else {
            drawFullTargetQuad(e2, *mSecondPassPSO);
        }
        // The texture may be handed out again from here on, so both passes must have been encoded
        // by now.
        context.returnReusableTexture(intermediate);
    }

    // The rectangle must already be clipped to its texture: a negative coordinate would wrap to a
    // huge unsigned one.
    static gpu::ScissorRect scissorOf(const IntRect& r) {
        return {uint32_t(r.x()), uint32_t(r.y()), uint32_t(r.width()), uint32_t(r.height())};
    }

    // The full-target quad drawn once for each region, clipped to bounds.
    static void drawWithin(gpu::RenderCommandEncoder& encoder, const RenderPipelineState& pipeline,
                           const std::vector<IntRect>& regions, const IntRect& bounds) {
        // Regions may overlap. Each pass reads one texture and writes the other without blending,
        // so a pixel drawn twice gets the same value twice.
        for (const IntRect& region : regions) {
            const IntRect r = region.intersect(bounds);
            if (r.width() <= 0 || r.height() <= 0) continue;
            encoder.setScissorRect(scissorOf(r));
            drawFullTargetQuad(encoder, pipeline);
        }
    }

    static Int2 targetSize(const RenderContext& context) { return context.renderTarget.texture->descriptor().size; }

private:
    const char* mName;
    gpu::LoadAction mFirstPassLoadAction;
    std::shared_ptr<RenderPipelineState> mFirstPassPSO, mSecondPassPSO;
};

// Both passes use one shader and differ only in the offset, which is the radius as a fraction of
// the texture's side: radius 8 on a width of 400 gives 0.02 across and 0 down.
class BoxBlurOperation final : public TwoPassBlurOperation {
public:
    BoxBlurOperation() : TwoPassBlurOperation("box blur", gpu::LoadAction::load) {}
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const float r = any.as<BoxBlurNode>().radius;
        const Int2 size = targetSize(context);
        encode(context, ShaderLib::boxBlur9(), size, BlurUniforms{{r / float(size.x), 0}},
               BlurUniforms{{0, r / float(size.y)}});
    }
};

}  // namespace

// Returns two lists of equal length: entry i of the vertical list is what the second pass draws,
// and entry i of the horizontal list is what the first pass must have written for it. Each
// rectangle is grown by the reach, entered as a run of columns in the bands it touches, and merged
// there with its neighbours, so that no pixel is in two vertical regions.
GaussianBlurRegions gaussianBlurRegions(const std::vector<IntRect>& changingWithin, float radius, Int2 size,
                                        bool wholeTexelTaps) {
    // With fractional tap spacing the sampled values can depend on where a span starts, so runs
    // then begin at a tile's left edge, as they do when the whole target is drawn. Were a tile 16
    // wide, a run from 28 would start at 28 - 28 % 16 = 16.
    const int64_t alignment = wholeTexelTaps ? 1 : BLUR_SPAN_ALIGNMENT;
    // A tap reads at most the radius away, and its linear filter one texel further; one more for
    // rounding.
    const int64_t reach = int64_t(std::ceil(std::min(radius, float(std::max(size.x, size.y))))) + 2;
    // Rounded up so that a partial band at the bottom counts: with bands of 32, a height of 100
    // gives (100 + 31) / 32 = 4 bands, the last one 4 high.
    const int64_t bands = (size.y + BLUR_BAND_HEIGHT - 1) / BLUR_BAND_HEIGHT;
    std::vector<std::vector<std::pair<int64_t, int64_t>>> runs(size_t(std::max<int64_t>(bands, 0)));
    for (const IntRect& r : changingWithin) {
        // Ends are exclusive. A radius of 2.5 gives a reach of 3 + 2 = 5, so a rectangle at x 40
        // with width 20 covers 35 to 65, cut at the target's edges.
        const int64_t x0 = std::max<int64_t>(r.x() - reach, 0), x1 = std::min(r.x() + r.width() + reach, size.x);
        const int64_t y0 = std::max<int64_t>(r.y() - reach, 0), y1 = std::min(r.y() + r.height() + reach, size.y);
        // Drops rectangles too far outside the target to affect it. The loop below relies on this,
        // as y1 - 1 must not lie before y0.
        if (x0 >= x1 || y0 >= y1) continue;
        // The last row is y1 - 1: with bands of 32, rows 20 to 64 touch bands 0 and 1 but not band
        // 2.
        for (int64_t band = y0 / BLUR_BAND_HEIGHT; band <= (y1 - 1) / BLUR_BAND_HEIGHT; ++band)
            runs[size_t(band)].emplace_back(x0 - x0 % alignment, x1);
    }
    GaussianBlurRegions out;
    for (int64_t band = 0; band < bands; ++band) {
        auto& row = runs[size_t(band)];
        // Sorted by left edge, the runs can be merged in a single sweep.
        std::sort(row.begin(), row.end());
        const int64_t y = band * BLUR_BAND_HEIGHT, height = std::min(BLUR_BAND_HEIGHT, size.y - y);
        for (size_t i = 0; i < row.size();) {
            auto [x0, x1] = row[i];
            // Joins runs that overlap or touch, and the maximum keeps a long run from being
            // shortened by one inside it. Runs 0 to 20, 16 to 40 and 48 to 60 become 0 to 40 and
            // 48 to 60.
            for (++i; i < row.size() && row[i].first <= x1; ++i) x1 = std::max(x1, row[i].second);
            // The whole height of the band is drawn even if the change touches a few rows of it;
            // the blur leaves uniform content as it is, so the extra rows do no harm.
            out.vertical.emplace_back(x0, y, x1 - x0, height);
            // The second pass reads the first one's output up to the reach above and below, and
            // the linear filter one texel to the right at no weight.
            const int64_t top = std::max<int64_t>(y - reach, 0);
            // The gaussian's intermediate starts with undefined content, so a region too small
            // here would let garbage into the second pass. With a reach of 5, a band from 32 to 64
            // needs rows 27 to 69, a height of 42, unless the target ends sooner.
            out.horizontal.emplace_back(x0, top, std::min(x1 + 1, size.x) - x0,
                                        std::min(y + height + reach, size.y) - top);
        }
    }
    // Both lists are empty when no rectangle comes near the target; the passes then draw nothing
    // and the target keeps its content.
    return out;
}

namespace {

// The direction is a step of one texel along one axis in texture coordinates, so size must be that
// of the textures being sampled; radius and taps stay in pixels.
GaussianBlurUniforms gaussianPass(float radius, float tapCount, bool horizontal, Int2 size) {
    GaussianBlurUniforms u;
    u.radius = radius;
    u.tapCount = tapCount;
    u.direction = horizontal ? gpu::shader::float2{1 / float(size.x), 0} : gpu::shader::float2{0, 1 / float(size.y)};
    return u;
}

class GaussianBlurOperation final : public TwoPassBlurOperation {
public:
    // The old content of the intermediate can be dropped because the first pass covers either all
    // of it or every region the second pass reads.
    GaussianBlurOperation() : TwoPassBlurOperation("gaussian blur", gpu::LoadAction::dontCare) {}
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const auto& node = any.as<GaussianBlurNode>();
        // Zero taps means a spacing of exactly one pixel, even for a fractional radius: 7.5 / 7.5
        // = 1.
        const float taps = node.taps == 0 ? node.radius : float(node.taps);
        const Int2 size = targetSize(context);
        const GaussianBlurUniforms first = gaussianPass(node.radius, taps, true, size);
        const GaussianBlurUniforms second = gaussianPass(node.radius, taps, false, size);
        // The negated comparison also catches NaN, which could not be converted to a whole reach.
        // Zero, negative and non-finite radii all take the path without regions.
        if (node.changingWithin.empty() || !(node.radius > 0) || !std::isfinite(node.radius)) {
            encode(context, ShaderLib::gaussianBlur(), size, first, second);
            return;
        }
        // Taps a whole number of texels apart read whole texels from wherever a span starts.
        const float spacing = node.radius / taps;
        // A radius of 12 with 6 taps has a spacing of 2, so runs may start at any pixel; with 8
        // taps it is 1.5 and they are aligned to tiles.
        const GaussianBlurRegions regions =
            gaussianBlurRegions(node.changingWithin, node.radius, size, std::floor(spacing) == spacing);
        encode(context, ShaderLib::gaussianBlur(), size, first, second, &regions.horizontal, &regions.vertical);
    }
};

class DownsampleBlurOperation final : public TwoPassBlurOperation {
public:
    static constexpr int64_t DOWNSAMPLE_FACTOR = 1;
    DownsampleBlurOperation() : TwoPassBlurOperation("downsample blur", gpu::LoadAction::load) {}
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const float r = any.as<DownsampleBlurNode>().radius;
        const Int2 full = targetSize(context);
        // The division rounds down, so the minimum of 1 keeps a small target from asking for an
        // empty texture: at a factor of 4, a side of 3 would become 0.
        const Int2 size{std::max<int64_t>(full.x / DOWNSAMPLE_FACTOR, 1), std::max<int64_t>(full.y / DOWNSAMPLE_FACTOR, 1)};
        // Passing the radius as the tap count spaces the taps one pixel apart.
        encode(context, ShaderLib::gaussianBlur(), size, gaussianPass(r, r, true, size), gaussianPass(r, r, false, size));
    }
};

// The device's gaussian kernel, made for each node under the device's mutex.
class MPSBlurOperation final : public RenderOperation {
public:
    void render(const AnyRenderNode& any, RenderContext& context) override {
        const float r = any.as<MPSBlurNode>().radius;
        const std::shared_ptr<Texture> target = context.renderTarget.texture;
        const std::shared_ptr<Texture> intermediate =
            context.takeReusableTexture(intermediateTextureDescriptor(context, target->descriptor().pixelFormat));
        // The kernel encodes into the command buffer itself, so no render encoder may be open.
        context.endEncoding();
        // A radius of 10 gives a sigma of 2.7. Variances add when gaussians follow each other, so
        // the two runs together act like one of 2.7 × √2, about 3.8.
        const float sigma = r * 0.54f * 0.5f;
        context.renderer->device().device().update([&](std::shared_ptr<gpu::Device>&) {
            const gpu::GaussianBlur kernel(sigma);
            // The first run leaves its result in the intermediate and the second brings it back to
            // the target. The kernel receives textures only, so the target's scissor does not
            // limit this blur.
            kernel.encode(*context.commandBuffer, target->mtlTexture(), intermediate->mtlTexture());
            kernel.encode(*context.commandBuffer, intermediate->mtlTexture(), target->mtlTexture());
        });
        // The next encoder on the target has to load the blurred pixels, not clear or discard
        // them.
        context.renderTarget.loadAction = gpu::LoadAction::load;
        context.returnReusableTexture(intermediate);
    }
};

}  // namespace

// The one operation registered for a type serves all its nodes, so the pipelines held by the
// render blurs outlast a single draw.
void registerBlurOperations(RenderOperationTable& table) {
    table[size_t(RenderNodeType::gaussianBlur)] = std::make_shared<GaussianBlurOperation>();
    table[size_t(RenderNodeType::boxBlur)] = std::make_shared<BoxBlurOperation>();
    table[size_t(RenderNodeType::downsampleBlur)] = std::make_shared<DownsampleBlurOperation>();
    table[size_t(RenderNodeType::mpsBlur)] = std::make_shared<MPSBlurOperation>();
}

}  // namespace pemlark
