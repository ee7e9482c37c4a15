// Lifetimes of pooled temporaries across overlapping command buffers: many asynchronous renders
// share temporaries while completion handlers are held back, and every texture memory the
// renderer gives up is poisoned at once. The GPU is held at first, so that the first renders
// encode while none of them has executed. No render may read poison.
#include "tests/testkit/RendererTestSupport.hpp"

#include "engine/render/BlitNodes.hpp"
#include "engine/render/TargetNodes.hpp"
#include "tests/testkit/WaitableCount.hpp"

#include <future>

namespace pemlark {
namespace {

using test::ProbeNode;
using test::RendererFixture;

constexpr Int2 LIFETIMES_SIZE{32, 32};
constexpr int64_t LIFETIMES_RENDERS = 24;
constexpr std::array<uint8_t, 4> LIFETIMES_POISON{255, 0, 255, 255};

std::array<uint8_t, 4> lifetimesBgra(const RGBAColor& c) {
    const auto q = [](float v) { return uint8_t(std::lround(v * 255)); };
    return {q(c.rgb.b()), q(c.rgb.g()), q(c.rgb.r()), q(c.a)};
}

// Takes every freed texture memory of the descriptor the pool holds, fills it with poison and
// gives it back.
void poisonFreedMemory(ResourceManager& manager, const TextureDescriptor& d) {
    std::vector<std::shared_ptr<Texture>> taken;
    for (int i = 0; i < 4; ++i) {
        auto t = getAndCaptureTexture(manager, d);
        std::vector<std::byte> bytes(size_t(d.size.x * d.size.y * 4));
        for (size_t p = 0; p < bytes.size(); ++p) bytes[p] = std::byte(LIFETIMES_POISON[p % 4]);
        Texture::write(bytes, *t, std::nullopt, 0);
        t->setReleasePolicy(ResourceReleasePolicy::unload);
        taken.push_back(std::move(t));
    }
    for (const auto& t : taken) manager.release(*t);
}

TEST(RendererLifetimes, OverlappingRendersSharingTemporariesNeverReadFreedMemory) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    waiting::WaitableCount completions;
    RendererFixture f;  // after what the completions use: it waits for the GPU
    TextureDescriptor aliased = TextureDescriptor::create({16, 16}, TexturePixelFormat::bgra8);
    aliased.storageMode = TextureStorageMode::aliased;
    const TextureDescriptor shared = TextureDescriptor::create(LIFETIMES_SIZE, TexturePixelFormat::bgra8);

    test::holdGpuUntil(released);  // the first renders encode while nothing executes
    std::vector<RenderTarget> mains;
    std::vector<std::pair<RGBAColor, RGBAColor>> colors;
    for (int64_t i = 0; i < LIFETIMES_RENDERS; ++i) {
        const float t = float(i) / float(LIFETIMES_RENDERS);
        colors.emplace_back(RGBAColor(RGBColor(t, 0.5f, 1 - t), 1), RGBAColor(RGBColor(1 - t, t, 0.25f), 1));
        mains.push_back(f.target(LIFETIMES_SIZE));
        auto full = std::make_shared<SizedFutureTextureHandle>(LIFETIMES_SIZE, TexturePixelFormat::bgra8);
        auto small = std::make_shared<SizedFutureTextureHandle>(Int2{16, 16}, TexturePixelFormat::bgra8);
        const TextureHandle main = mains.back().texture->handle();
        RenderQueue queue;
        queue.push({CreateTempTargetNode(full), SetRenderTargetNode(AnyTextureHandle(full), gpu::LoadAction::clear, std::nullopt),
                    ClearColorNode(colors.back().first), CreateTempTargetNode(small),
                    SetRenderTargetNode(AnyTextureHandle(small), gpu::LoadAction::clear, std::nullopt),
                    ClearColorNode(colors.back().second),
                    SetRenderTargetNode(main, gpu::LoadAction::load, std::nullopt), BlitNode(AnyTextureHandle(full)),
                    // An empty pass on the full temporary, so that the scissored pass below is a new one.
                    SetRenderTargetNode(AnyTextureHandle(full), gpu::LoadAction::load, std::nullopt),
                    ProbeNode([](RenderContext& c) { (void)c.renderEncoder(); }),
                    SetRenderTargetNode(main, gpu::LoadAction::load, IntRect(0, 0, 8, 8)),
                    BlitNode(AnyTextureHandle(small)), ReleaseTempTargetNode(full), ReleaseTempTargetNode(small)});
        f.renderer->render(queue.graph(), mains.back(), RenderMode::editing, true,
                           [&, i](const Renderer::RenderCompletionInfo&) {
                               if (i < 3) released.wait();  // the first completions are held back
                               poisonFreedMemory(*f.manager, shared);
                               poisonFreedMemory(*f.manager, aliased);
                               completions.add();
                           });
    }
    release.set_value();
    ASSERT_TRUE(completions.waitForAtLeast(LIFETIMES_RENDERS));
    f.renderer->waitForLastCommandBuffer();

    for (int64_t i = 0; i < LIFETIMES_RENDERS; ++i) {
        SCOPED_TRACE(::testing::Message() << "render " << i);
        const auto pixels = test::bgraPixels(*mains[size_t(i)].texture);
        const auto full = lifetimesBgra(colors[size_t(i)].first), small = lifetimesBgra(colors[size_t(i)].second);
        for (int64_t y = 0; y < LIFETIMES_SIZE.y; ++y)
            for (int64_t x = 0; x < LIFETIMES_SIZE.x; ++x) {
                const auto& p = pixels[size_t(y * LIFETIMES_SIZE.x + x)];
                const auto& expected = x < 8 && y < 8 ? small : full;
                for (size_t c = 0; c < 4; ++c) ASSERT_NEAR(p[c], expected[c], 1) << x << ", " << y;
            }
    }
    const Renderer::ReusableTexturePool pool = f.renderer->reusableTexturePool().value();
    EXPECT_TRUE(pool.inUseByContexts.empty());
    for (const auto& [key, handles] : pool.reusableTextures) EXPECT_TRUE(handles.empty());
}

}  // namespace
}  // namespace pemlark
