#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/RenderDataSet.hpp"
#include "engine/render/CallbackNodes.hpp"
#include "engine/render/RenderContext.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/root/Engine.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "platform/dispatch/Clock.hpp"
#include "tests/thumbnails/ThumbnailTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pemlark {
namespace {

using namespace std::chrono_literals;
using AAQuality = TSSAContext::AAQuality;
using Type = RenderNodeType;

std::vector<Type> pendingRenderNodeTypes(const RenderQueue& queue) {
    std::vector<Type> out;
    for (const AnyRenderNode& n : queue.nodes) out.push_back(n.type());
    return out;
}

// What the render closure and the still-needed check saw; the renders before `readyAfter`
// report skipped video frames.
struct PendingProbe {
    int64_t readyAfter = 0;
    int64_t neededUntil = std::numeric_limits<int64_t>::max();  // still needed for this many checks
    int64_t passes = 0;
    int64_t neededChecks = 0;
};

struct PendingRendering : thumbnailtest::ThumbnailsFixture {
    std::shared_ptr<ThumbnailManager> manager;
    std::shared_ptr<Project> project;
    std::shared_ptr<Texture> texture;

    void SetUp() override {
        ThumbnailsFixture::SetUp();
        dispatch::drainMainQueue();  // this thread is the main thread from here on
        manager = engine->thumbnailManager();
        manager->frameTimer()->invalidate();
        project = makeProject();
        texture = getAndCaptureTexture(resources(), TextureDescriptor::create({8, 4}, TexturePixelFormat::bgra8));
    }
    void TearDown() override {
        engine->renderer()->waitForLastCommandBuffer();
        resources().release(*texture);
        manager.reset();
        ThumbnailsFixture::TearDown();
    }

    ThumbnailManager::PendingRender job(const std::shared_ptr<PendingProbe>& probe, int64_t maxIterations) const {
        ThumbnailManager::PendingRender j;
        j.renderData = std::make_shared<RenderDataSet>(GUID("no-such-clip"), 1, false, std::nullopt, true);
        j.texture = texture;
        j.projectId = project->id();
        j.services = thumbnailtest::StandInEditor(*engine, project, nullptr).services;
        j.maxIterations = maxIterations;
        j.aaQuality = AAQuality::low;
        j.render = [probe](RenderQueue& queue, const TSSAContext::RenderIterationData*) {
            const bool pending = probe->passes++ < probe->readyAfter;
            queue.push(ClearColorNode(RGBAColor{1, 0, 0, 1}));
            queue.push(CallbackNode([pending](RenderContext& c) { c.skippedPendingVideoFrames |= pending; }));
            return false;
        };
        j.thumbnailIsStillNeeded = [probe] { return probe->neededChecks++ < probe->neededUntil; };
        return j;
    }

    // Runs the main queue until the task ends, stepping the clock 16 ms whenever it is idle.
    bool runWithClock(const dispatch::MainTask& task, dispatch::ManualClock& clock) const {
        const auto limit = std::chrono::steady_clock::now() + 10s;
        while (!task.isDone()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            if (dispatch::drainMainQueue() == 0) {
                clock.advance(16ms);
                std::this_thread::yield();
            }
        }
        return true;
    }
};

TEST_F(PendingRendering, LowQualityBracketsThePassAndWrapsItInFXAAOnlyWhenAsked) {
    const std::vector<Type> plain{Type::beginDisplaySegment, Type::setRenderTarget, Type::clear, Type::clearColor,
                                  Type::endDisplaySegment};
    const std::vector<Type> fxaa{Type::beginDisplaySegment, Type::setRenderTarget, Type::clear,
                                 Type::beginDisplaySegment, Type::clearColor,      Type::endDisplaySegment,
                                 Type::setRenderTarget,     Type::fxaaBlit,        Type::releaseTempTarget,
                                 Type::endDisplaySegment};
    for (const bool asksForAA : {false, true}) {
        SCOPED_TRACE(asksForAA);
        RenderQueue queue;
        ThumbnailManager::fillThumbnailRenderQueue(AAQuality::low, texture, queue,
                                                   [&](RenderQueue& q, const TSSAContext::RenderIterationData* pass) {
                                                       EXPECT_EQ(pass, nullptr);
                                                       q.push(ClearColorNode(RGBAColor::white));
                                                       return asksForAA;
                                                   });
        EXPECT_EQ(pendingRenderNodeTypes(queue), asksForAA ? fxaa : plain);
        if (asksForAA) {
            const auto& inner = queue.nodes[3].as<BeginDisplaySegmentNode>();
            EXPECT_EQ(inner.targetSize, texture->size());
            EXPECT_TRUE(inner.futureTargetNeedsInitialization);
        }
    }
}

TEST_F(PendingRendering, OtherQualitiesRunTheSupersamplingPasses) {
    int64_t passes = 0;
    RenderQueue queue;
    ThumbnailManager::fillThumbnailRenderQueue(AAQuality::high, texture, queue,
                                               [&](RenderQueue& q, const TSSAContext::RenderIterationData* pass) {
                                                   EXPECT_NE(pass, nullptr);
                                                   ++passes;
                                                   q.push(ClearColorNode(RGBAColor::white));
                                                   return true;
                                               });
    EXPECT_EQ(passes, TSSAContext::maxSteps(AAQuality::high));

    // A pass that adds nothing of its own leaves too few nodes to submit.
    dispatch::ManualClock clock;
    auto probe = std::make_shared<PendingProbe>();
    ThumbnailManager::PendingRender j = job(probe, 16);
    j.aaQuality = AAQuality::none;
    j.render = [probe](RenderQueue&, const TSSAContext::RenderIterationData*) { return ++probe->passes, false; };
    auto completed = std::make_shared<bool>(false);
    const dispatch::MainTask task = manager->renderThumbnailWithPotentiallyPendingResources(j, completed);
    EXPECT_TRUE(task.isDone());  // nothing was submitted
    EXPECT_TRUE(*completed);
    EXPECT_EQ(probe->passes, 1);
    EXPECT_EQ(probe->neededChecks, 0);
}

TEST_F(PendingRendering, RendersAgainUntilNoVideoFrameIsPendingTheAttemptsRunOutOrNobodyWantsIt) {
    struct Case {
        const char* label;
        int64_t readyAfter, neededUntil, maxIterations;
        int64_t renders, checks;
        bool completed;
    };
    constexpr int64_t NEVER = 1000, ALWAYS = 1000;
    const Case cases[] = {
        {"no video", 0, ALWAYS, 16, 1, 1, true},
        {"the frame decodes during the third wait", 3, ALWAYS, 16, 4, 4, true},
        {"a frame never ready", NEVER, ALWAYS, 16, 16, 16, false},
        {"the cell scrolls away during the second attempt", NEVER, 1, 16, 2, 2, false},
        {"no longer wanted after a complete render", 0, 0, 16, 1, 1, true},
        {"one attempt", NEVER, ALWAYS, 1, 1, 1, false},
        {"no attempts", 0, ALWAYS, 0, 0, 0, false},
        {"negative attempts", 0, ALWAYS, -3, 0, 0, false},
    };
    dispatch::ManualClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto probe = std::make_shared<PendingProbe>(PendingProbe{c.readyAfter, c.neededUntil});
        auto completed = std::make_shared<bool>(!c.completed);
        const dispatch::MainTask task =
            manager->renderThumbnailWithPotentiallyPendingResources(job(probe, c.maxIterations), completed);
        ASSERT_TRUE(runWithClock(task, clock));
        EXPECT_EQ(probe->passes, c.renders);
        EXPECT_EQ(probe->neededChecks, c.checks);
        EXPECT_EQ(*completed, c.completed);
    }
    // The last render reached the texture.
    engine->renderer()->waitForLastCommandBuffer();
    const std::vector<std::byte> pixels = Texture::getPixelData(*texture, std::nullopt, 0);
    ASSERT_EQ(pixels.size(), 8u * 4u * 4u);
    EXPECT_EQ(std::to_integer<int>(pixels[2]), 255);  // red, in BGRA
    EXPECT_EQ(std::to_integer<int>(pixels[0]), 0);
}

TEST_F(PendingRendering, CancellingCutsTheWaitsShortButNotTheLoop) {
    dispatch::ManualClock clock;  // never stepped: every wait ends through the cancellation
    auto probe = std::make_shared<PendingProbe>(PendingProbe{1000});
    auto completed = std::make_shared<bool>(true);
    const dispatch::MainTask task = manager->renderThumbnailWithPotentiallyPendingResources(job(probe, 3), completed);
    task.cancel();
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (!task.isDone() && std::chrono::steady_clock::now() < limit)
        if (dispatch::drainMainQueue() == 0) std::this_thread::yield();
    ASSERT_TRUE(task.isDone());
    EXPECT_EQ(probe->passes, 3);
    EXPECT_FALSE(*completed);
}

}  // namespace
}  // namespace pemlark
