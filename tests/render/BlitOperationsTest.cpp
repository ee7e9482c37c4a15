// The full-target pass operations on real textures: copies into targets of two formats in one
// render, weighted mixes, FXAA and the eight-source resolve.
#include "tests/testkit/RendererTestSupport.hpp"

#include "engine/render/BlitNodes.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/gpu/Half.hpp"

#include <cmath>
#include <random>

namespace pemlark {
namespace {

using test::RendererFixture;

// The helpers below build and read images of this size only, 16 * 8 * 4 = 512 bytes.
constexpr Int2 BLIT_OPS_SIZE{16, 8};

// The same seed gives the same bytes, so an expected image can be built again without keeping it.
// With opaque set, each fourth byte, the alpha, is 255 and draws no random number.
std::vector<std::byte> blitOpsNoise(uint32_t seed, bool opaque = false) {
    std::mt19937 random(seed);
    std::vector<std::byte> bytes(size_t(BLIT_OPS_SIZE.x * BLIT_OPS_SIZE.y * 4));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte(opaque && i % 4 == 3 ? 255 : random() & 0xFF);
    return bytes;
}

// The bytes must cover the whole texture, four to a pixel.
std::shared_ptr<Texture> blitOpsFilled(RendererFixture& f, const std::vector<std::byte>& bytes) {
    auto t = f.texture(BLIT_OPS_SIZE);
    Texture::write(bytes, *t, std::nullopt, 0);
    return t;
}

std::vector<std::byte> blitOpsBytes(const Texture& t) { return Texture::getPixelData(t, std::nullopt, 0); }

// The same operation object draws into a bgra8 and an rgba16Float target in one render.
TEST(BlitOperations, OneBlitDrawsIntoTargetsOfTwoFormatsInOneRender) {
    RendererFixture f;
    const auto pixels = blitOpsNoise(1);
    const auto source = blitOpsFilled(f, pixels);
    const RenderTarget main = f.target(BLIT_OPS_SIZE);
    const auto wide = f.texture(BLIT_OPS_SIZE, TexturePixelFormat::rgba16);
    RenderQueue queue;
    // The first blit goes to the render's own target, as no other has been set yet. The node
    // between them switches to the wide texture, where the second blit lands.
    queue.push({BlitNode(source->handle()), SetRenderTargetNode(wide->handle(), gpu::LoadAction::load, std::nullopt),
                BlitNode(source->handle())});
    f.renderer->render(queue.graph(), main, RenderMode::editing, false);

    EXPECT_EQ(blitOpsBytes(*main.texture), pixels);
    const auto wideBytes = blitOpsBytes(*wide);
    // Four halves take 8 bytes a pixel against 4 for bgra8.
    ASSERT_EQ(wideBytes.size(), pixels.size() * 2);
    for (size_t p = 0; p < pixels.size() / 4; ++p) {
        for (size_t c = 0; c < 4; ++c) {
            uint16_t half;
            // Copied out byte by byte, because a byte buffer can't portably be read through a
            // pointer to a wider type.
            std::memcpy(&half, wideBytes.data() + (p * 4 + c) * 2, 2);
            // bgra bytes against rgba halves
            const size_t bgra = c == 3 ? 3 : 2 - c;
            // The halves must lie within half an 8-bit level of the source. Red, channel 0, is
            // byte 2 of the source; green stays at 1 and alpha at 3.
            ASSERT_NEAR(gpu::floatFromHalf(half), float(pixels[p * 4 + bgra]) / 255.0f, 0.5f / 255.0f)
                << "pixel " << p << " channel " << c;
        }
    }
}

TEST(BlitOperations, MixBlitWeighsTheSourceAgainstTheTarget) {
    const auto sourcePixels = blitOpsNoise(2), targetPixels = blitOpsNoise(3);
    struct Case {
        const char* label;
        float weight;
    };
    for (const Case& c : {Case{"replaces", 1}, Case{"keeps", 0}, Case{"averages", 0.5f}}) {
        SCOPED_TRACE(c.label);
        // A new fixture and target for each weight, since the mix changes the target it reads.
        RendererFixture f;
        const auto source = blitOpsFilled(f, sourcePixels);
        // The target's old pixels are half of the sum, so the pass must load them and not clear
        // them.
        const RenderTarget main(blitOpsFilled(f, targetPixels), gpu::LoadAction::load);
        RenderQueue queue;
        queue.push(MixBlitNode(source->handle(), c.weight));
        f.renderer->render(queue.graph(), main, RenderMode::editing, false);
        const auto got = blitOpsBytes(*main.texture);
        for (size_t i = 0; i < got.size(); ++i) {
            const float expected = float(sourcePixels[i]) * c.weight + float(targetPixels[i]) * (1 - c.weight);
            // A single rounding to 8 bits is off by at most 0.5; the rest is slack for float
            // arithmetic.
            ASSERT_NEAR(float(got[i]), expected, 0.51f) << "byte " << i;
        }
    }
}

// Weights 1, 1/2, … 1/n over n images drawn into temporaries of the same graph leave their mean.
TEST(BlitOperations, MixBlitsOfTemporariesAccumulateTheirMean) {
    RendererFixture f;
    const RenderTarget main = f.target(BLIT_OPS_SIZE);
    std::vector<std::vector<std::byte>> images;
    RenderQueue queue;
    for (uint32_t i = 0; i < 6; ++i) {
        images.push_back(blitOpsNoise(10 + i));
        const auto source = blitOpsFilled(f, images.back());
        auto temp = std::make_shared<SizedFutureTextureHandle>(BLIT_OPS_SIZE, TexturePixelFormat::bgra8);
        // The order matters: the temporary is created, made the target and filled, then the main
        // target is set again before the mix reads the temporary, and it is released last. The
        // first weight is 1, so whatever the main target held is gone; the second is 1/2, and the
        // sixth adds 1/6 to 5/6 of the mean so far.
        queue.push({CreateTempTargetNode(temp), SetRenderTargetNode(AnyTextureHandle(temp), gpu::LoadAction::load, std::nullopt),
                    BlitNode(source->handle()),
                    SetRenderTargetNode(main.texture->handle(), gpu::LoadAction::load, std::nullopt),
                    MixBlitNode(AnyTextureHandle(temp), 1.0f / float(i + 1)), ReleaseTempTargetNode(temp)});
    }
    f.renderer->render(queue.graph(), main, RenderMode::editing, false);
    const auto got = blitOpsBytes(*main.texture);
    for (size_t b = 0; b < got.size(); ++b) {
        float mean = 0;
        for (const auto& image : images) mean += float(image[b]);
        // A step's rounding adds up to 0.5 and later steps shrink what came before, so after n
        // images the error is at most (n + 1) / 4, which is 1.75 for six.
        ASSERT_NEAR(float(got[b]), mean / float(images.size()), 2.5f) << "byte " << b;  // each step rounds
    }
}

TEST(BlitOperations, FxaaKeepsAFlatImageAndSsaa8ResolvesTheMean) {
    RendererFixture f;
    // The alpha byte gets the same value as the colours, so the checks needn't care about channel
    // order.
    const auto flat = [&](uint8_t value) {
        std::vector<std::byte> bytes(size_t(BLIT_OPS_SIZE.x * BLIT_OPS_SIZE.y * 4), std::byte(value));
        return blitOpsFilled(f, bytes);
    };
    const RenderTarget main = f.target(BLIT_OPS_SIZE);
    const auto resolved = f.texture(BLIT_OPS_SIZE);
    std::array<AnyTextureHandle, 8> sources{flat(0)->handle(), flat(10)->handle(), flat(20)->handle(), flat(30)->handle(),
                                            flat(40)->handle(), flat(50)->handle(), flat(60)->handle(), flat(70)->handle()};
    RenderQueue queue;
    // FXAA draws into the main target, then the target is switched for the resolve.
    queue.push({FXAABlitNode(flat(128)->handle()),
                SetRenderTargetNode(resolved->handle(), gpu::LoadAction::load, std::nullopt), SSAA8BlitNode(sources)});
    f.renderer->render(queue.graph(), main, RenderMode::editing, false);
    // No pixel differs from its neighbours, so FXAA finds no edge and must copy exactly.
    for (const std::byte b : blitOpsBytes(*main.texture)) ASSERT_EQ(int(b), 128);
    // The mean of 0, 10, … 70 is 280 / 8 = 35.
    for (const std::byte b : blitOpsBytes(*resolved)) ASSERT_NEAR(int(b), 35, 1);
}

}  // namespace
}  // namespace pemlark
