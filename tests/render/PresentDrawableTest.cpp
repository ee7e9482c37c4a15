// Presenting drawables: the render pass open before the present node ends, and the drawable is
// shown after the command buffer has executed, with everything drawn into it.
#include "tests/testkit/RendererTestSupport.hpp"

#include "engine/render/TargetNodes.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/ui/core/Drawable.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using test::Bgra;
using test::ProbeNode;
using test::RendererFixture;

// Stands in for a display's drawable: records, at presentation, what its texture shows.
class PresentFakeDrawable final : public ui::Drawable {
public:
    // Keeps references to the log and its lock, so both must outlive the drawable. The tests
    // declare them first, which means they are destroyed last.
    PresentFakeDrawable(std::string name, std::shared_ptr<gpu::Texture> texture, std::vector<std::string>& log,
                        std::mutex& logLock)
        : mName(std::move(name)), mTexture(std::move(texture)), mLog(log), mLogLock(logLock) {}

    [[nodiscard]] const std::shared_ptr<gpu::Texture>& texture() const override { return mTexture; }
    // Copies the texture at the moment of presentation, so later drawing cannot change what the
    // test compares. Rows are w * 4 bytes, four per Bgra pixel. The lock covers the log and the
    // stored pixels because the callbacks may run on another thread than the test.
    void present() override {
        const uint32_t w = mTexture->width(), h = mTexture->height();
        std::vector<Bgra> pixels(size_t(w) * h);
        mTexture->getBytes(pixels.data(), w * 4, gpu::Region::make2D(0, 0, w, h), 0);
        const std::lock_guard lock(mLogLock);
        shown = std::move(pixels);
        mLog.push_back("present " + mName);
    }

    // Empty until present() runs, so a drawable that was not presented fails the size check in
    // expectAllPixels.
    std::vector<Bgra> shown;

private:
    std::string mName;
    std::shared_ptr<gpu::Texture> mTexture;
    std::vector<std::string>& mLog;
    std::mutex& mLogLock;
};

RGBAColor presentOpaque(float r, float g, float b) { return RGBAColor(RGBColor(r, g, b), 1); }

// The size is checked first so that an empty or short readback cannot pass. ASSERT stops at the
// first wrong pixel, and the trace gives its index.
void expectAllPixels(const std::vector<Bgra>& pixels, Bgra expected, size_t count) {
    ASSERT_EQ(pixels.size(), count);
    for (size_t i = 0; i < pixels.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(pixels[i], expected);
    }
}

// Two targets are cleared and presented in one render call. The probe between them sees the state
// the first present node leaves behind, and the second target then has to open a pass of its own.
TEST(PresentDrawable, PresentsAfterExecutionWithEverythingDrawnAndLaterDrawsOpenANewPass) {
    std::vector<std::string> log;
    std::mutex logLock;
    RendererFixture f;
    const RenderTarget main = f.target({8, 4});
    const std::shared_ptr<Texture> second = f.texture({4, 4});
    auto first = std::make_shared<PresentFakeDrawable>("first", main.texture->mtlTexture(), log, logLock);
    auto other = std::make_shared<PresentFakeDrawable>("second", second->mtlTexture(), log, logLock);

    // Starts as true so that the test also fails if the probe does not run.
    bool encoderOpenAfterPresent = true;
    RenderQueue queue;
    queue.push({ClearColorNode(presentOpaque(0, 0, 1)), PresentDrawableNode(first)});
    queue.push(ProbeNode([&](RenderContext& c) { encoderOpenAfterPresent = c.hasOpenEncoder(); }));
    queue.push({SetRenderTargetNode(second->handle(), gpu::LoadAction::load, std::nullopt),
                ClearColorNode(presentOpaque(1, 0, 0)), PresentDrawableNode(other)});
    f.renderer->render(queue.graph(), main, RenderMode::editing, false, [&](const Renderer::RenderCompletionInfo&) {
        const std::lock_guard lock(logLock);
        log.push_back("completion");
    });
    f.renderer->waitForLastCommandBuffer();

    EXPECT_FALSE(encoderOpenAfterPresent);
    // Taken only after the wait: present() and the completion handler lock the same mutex, so
    // holding it while waiting would block them.
    const std::lock_guard lock(logLock);
    EXPECT_EQ(log, (std::vector<std::string>{"present first", "present second", "completion"}));
    expectAllPixels(first->shown, test::BLUE, 8 * 4);
    expectAllPixels(other->shown, test::RED, 4 * 4);
}

// Nothing is drawn before the present node, so the green uploaded beforehand must come through
// unchanged. A pass that cleared the texture would show up in the pixels.
TEST(PresentDrawable, WithNoOpenEncoderOnlyPresents) {
    std::vector<std::string> log;
    std::mutex logLock;
    RendererFixture f;
    const RenderTarget main = f.target({4, 2});
    std::vector<Bgra> green(8, test::GREEN);
    // Uploads 4 x 2 = 8 pixels with a row stride of 4 pixels * 4 bytes = 16.
    main.texture->mtlTexture()->replaceRegion(gpu::Region::make2D(0, 0, 4, 2), 0, green.data(), 4 * 4);
    auto drawable = std::make_shared<PresentFakeDrawable>("only", main.texture->mtlTexture(), log, logLock);

    bool encoderOpen = true;
    RenderQueue queue;
    queue.push(PresentDrawableNode(drawable));
    queue.push(ProbeNode([&](RenderContext& c) { encoderOpen = c.hasOpenEncoder(); }));
    f.renderer->render(queue.graph(), main, RenderMode::editing, false, [](const Renderer::RenderCompletionInfo&) {});
    f.renderer->waitForLastCommandBuffer();

    EXPECT_FALSE(encoderOpen);
    const std::lock_guard lock(logLock);
    EXPECT_EQ(log, std::vector<std::string>{"present only"});
    expectAllPixels(drawable->shown, test::GREEN, 8);
}

}  // namespace
}  // namespace pemlark
