// Executions of render graphs on the software GPU: target nodes and clears read back from real
// textures, render passes, captures, temporary textures and their re-aliasing, mesh buffers and
// the render context ids.
#include "tests/testkit/RendererTestSupport.hpp"

#include "engine/gpu/GPUTexturePool.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/Heap.hpp"
#include "platform/gpu/Texture.hpp"
#include "tests/testkit/WaitableCount.hpp"

#include <cstring>
#include <future>
#include <thread>

namespace pemlark {
namespace {

using test::ProbeNode;
using test::RendererFixture;

using test::BLUE;
using test::RED;

RGBAColor rendererColor(float r, float g, float b) { return RGBAColor(RGBColor(r, g, b), 1); }

TEST(Renderer, TargetNodesAndClearsDrawIntoTheTexturesTheyName) {
    RendererFixture f;
    const RenderTarget main = f.target({16, 12});
    auto temp = std::make_shared<SizedFutureTextureHandle>(Int2{8, 6}, TexturePixelFormat::bgra8);
    GUID tempId;
    RenderQueue queue;
    queue.push({ClearNode(), ClearColorNode(rendererColor(0, 0, 1)), CreateTempTargetNode(temp)});
    queue.push(ProbeNode([&](RenderContext& c) {
        const auto texture = std::dynamic_pointer_cast<Texture>(f.manager->getCapturedResource(*temp->resolvedHandle()));
        ASSERT_TRUE(texture);
        tempId = texture->id();
        EXPECT_EQ(texture->descriptor().storageMode, TextureStorageMode::aliased);
        EXPECT_EQ(texture->mtlTexture()->label(), "tmp render target");
        EXPECT_TRUE(c.capturedResources().contains(tempId));
    }));
    queue.push({SetRenderTargetNode(AnyTextureHandle(temp), gpu::LoadAction::clear, std::nullopt),
                ClearColorNode(rendererColor(0, 1, 0)),
                // Back on the main texture with a scissor rectangle reaching beyond it.
                SetRenderTargetNode(main.texture->handle(), gpu::LoadAction::load, IntRect(4, 4, 100, 100)),
                ClearColorNode(rendererColor(1, 0, 0)), ReleaseTempTargetNode(temp)});
    bool completed = false;
    f.renderer->render(queue.graph(), main, RenderMode::editing, false,
                       [&](const Renderer::RenderCompletionInfo&) { completed = true; });
    f.renderer->waitForLastCommandBuffer();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(temp->isInitialized());

    const auto pixels = test::bgraPixels(*main.texture);
    for (int64_t y = 0; y < 12; ++y)
        for (int64_t x = 0; x < 16; ++x) {
            SCOPED_TRACE(::testing::Message() << x << ", " << y);
            EXPECT_EQ(pixels[size_t(y * 16 + x)], x >= 4 && y >= 4 ? RED : BLUE);
        }
    // The temporary left the pool with the last context that used it.
    EXPECT_FALSE(f.manager->captureCount(tempId).has_value());
    const Renderer::ReusableTexturePool pool = f.renderer->reusableTexturePool().value();
    EXPECT_TRUE(pool.inUseByContexts.empty());
    for (const auto& [key, handles] : pool.reusableTextures) EXPECT_TRUE(handles.empty());
}

TEST(Renderer, AnEmptyGraphStillCompletesWithNothingCounted) {
    // Declared before the fixture, which waits for the GPU: completions use them until the end.
    std::promise<Renderer::RenderCompletionInfo> info;
    RendererFixture f;
    f.renderer->render(RenderGraph{}, f.target({4, 4}), RenderMode::export_, true,
                       [&](const Renderer::RenderCompletionInfo& i) { info.set_value(i); });
    const Renderer::RenderCompletionInfo got = info.get_future().get();
    EXPECT_FALSE(got.skippedPendingVideoFrames);
    EXPECT_EQ(got.totalMemoryUsage, 0);
    f.renderer->renderAsync(RenderGraph{}, f.target({4, 4}), RenderMode::editing).get();
}

TEST(Renderer, ContextIdsCycleThroughEight) {
    RendererFixture f;
    const RenderTarget main = f.target({4, 4});
    std::vector<int64_t> ids;
    for (int i = 0; i < 10; ++i) {
        RenderQueue queue;
        queue.push(ProbeNode([&](RenderContext& c) { ids.push_back(c.id); }));
        f.renderer->render(queue.graph(), main, RenderMode::editing, false);
    }
    EXPECT_EQ(ids, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));
}

// Two live contexts never share an id: the ninth take waits for the first id to come back.
TEST(RenderContextIds, AnIdIsTakenOnlyOnceItsLastContextCompleted) {
    RenderContextIds ids;
    for (int64_t expected = 0; expected < RenderContextIds::COUNT; ++expected) EXPECT_EQ(ids.take(), expected);
    waiting::WaitableCount taken;
    std::atomic<int64_t> ninth{-1};
    std::thread taker([&] {
        ninth = ids.take();
        taken.add();
    });
    ids.giveBack(2);  // not the id the ninth take needs
    EXPECT_FALSE(taken.changesWithin(std::chrono::milliseconds(50)));
    ids.giveBack(0);
    ASSERT_TRUE(taken.waitForAtLeast(1));
    taker.join();
    EXPECT_EQ(ninth.load(), 0);
    EXPECT_TRUE(ids.isInUse(0));
    EXPECT_FALSE(ids.isInUse(2));
}

TEST(Renderer, PassesAreSharedWhileTheTextureAndLoadActionStay) {
    RendererFixture f;
    const RenderTarget main = f.target({8, 8});
    const auto allPixels = [&](std::array<uint8_t, 4> expected) {
        for (const auto& p : test::bgraPixels(*main.texture)) EXPECT_EQ(p, expected);
    };
    {
        // Only the scissor rectangle differs: the pass stays open, its scissor rectangle (none)
        // with it, so the red clear covers the whole target.
        RenderQueue queue;
        queue.push({ClearColorNode(rendererColor(0, 0, 1)),
                    SetRenderTargetNode(main.texture->handle(), gpu::LoadAction::load, IntRect(0, 0, 2, 2)),
                    ClearColorNode(rendererColor(1, 0, 0))});
        f.renderer->render(queue.graph(), main, RenderMode::editing, false);
        allPixels(RED);
    }
    {
        // Another load action opens a new pass, which clears the target.
        RenderQueue queue;
        queue.push({ClearColorNode(rendererColor(0, 0, 1)),
                    SetRenderTargetNode(main.texture->handle(), gpu::LoadAction::clear, std::nullopt),
                    ProbeNode([](RenderContext& c) { (void)c.renderEncoder(); })});
        f.renderer->render(queue.graph(), main, RenderMode::editing, false);
        allPixels({0, 0, 0, 0});
    }
}

TEST(Renderer, ACaptureIsTakenAndCountedOncePerContext) {
    std::promise<int64_t> total;  // before the fixture, which waits for the GPU
    RendererFixture f;
    const RenderTarget main = f.target({8, 8});
    const std::shared_ptr<Texture> source = f.texture({32, 16});
    RenderQueue queue;
    queue.push(ProbeNode([&](RenderContext& c) {
        c.captureTexture(*source);
        c.capture(*source);
        (void)c.getAndCaptureTexture(source->handle(), false);
        EXPECT_EQ(f.manager->captureCount(source->id()), 2u);  // the fixture's and the context's
        EXPECT_EQ(c.totalCapturedResourceMemoryUsageInBytes(), source->descriptor().sizeInBytes());
    }));
    f.renderer->render(queue.graph(), main, RenderMode::editing, false,
                       [&](const Renderer::RenderCompletionInfo& i) { total.set_value(i.totalMemoryUsage); });
    EXPECT_EQ(total.get_future().get(), 32 * 16 * 4);
    EXPECT_EQ(f.manager->captureCount(source->id()), 1u);
}

TEST(Renderer, TemporariesOfTheMainSizeAreSharedOthersAliased) {
    RendererFixture f;
    const RenderTarget main = f.target({40, 30}, TexturePixelFormat::rgba16);
    auto full = std::make_shared<SizedFutureTextureHandle>(Int2{40, 30}, TexturePixelFormat::rgba16);
    auto half = std::make_shared<SizedFutureTextureHandle>(Int2{20, 15}, TexturePixelFormat::rgba16);
    RenderQueue queue;
    queue.push({CreateTempTargetNode(full), CreateTempTargetNode(half)});
    queue.push(ProbeNode([&](RenderContext&) {
        const auto storage = [&](const SizedFutureTextureHandle& h) {
            return std::static_pointer_cast<Texture>(f.manager->getCapturedResource(*h.resolvedHandle()))
                ->descriptor()
                .storageMode;
        };
        EXPECT_EQ(storage(*full), TextureStorageMode::shared);
        EXPECT_EQ(storage(*half), TextureStorageMode::aliased);
    }));
    queue.push({ReleaseTempTargetNode(full), ReleaseTempTargetNode(half)});
    f.renderer->render(queue.graph(), main, RenderMode::editing, false);
}

// A 2000 × 1200 temporary given back and a 1500 × 900 one of the same format taken: the same
// texture, placed again on its heap at the new size; the old GPU texture lives until completion.
TEST(Renderer, AnAliasedTemporaryIsReplacedOnItsHeapAtAnotherSize) {
    RendererFixture f;
    const RenderTarget main = f.target({64, 64});
    auto large = std::make_shared<SizedFutureTextureHandle>(Int2{2000, 1200}, TexturePixelFormat::bgra8);
    auto small = std::make_shared<SizedFutureTextureHandle>(Int2{1500, 900}, TexturePixelFormat::bgra8);
    std::shared_ptr<Texture> first;
    std::weak_ptr<gpu::Texture> oldGpuTexture;
    std::shared_ptr<gpu::Heap> heap;
    RenderQueue queue;
    queue.push(CreateTempTargetNode(large));
    queue.push(ProbeNode([&](RenderContext&) {
        first = std::static_pointer_cast<Texture>(f.manager->getCapturedResource(*large->resolvedHandle()));
        oldGpuTexture = first->mtlTexture();
        ASSERT_TRUE(first->gpuTexture().heap);
        heap = first->gpuTexture().heap->heap;
    }));
    queue.push({ReleaseTempTargetNode(large), CreateTempTargetNode(small)});
    queue.push(ProbeNode([&](RenderContext&) {
        const auto second = std::static_pointer_cast<Texture>(f.manager->getCapturedResource(*small->resolvedHandle()));
        EXPECT_EQ(second, first);
        EXPECT_EQ(second->size(), (Int2{1500, 900}));
        EXPECT_EQ(second->mtlTexture()->width(), 1500u);
        ASSERT_TRUE(second->gpuTexture().heap);
        EXPECT_EQ(second->gpuTexture().heap->heap, heap);
        EXPECT_FALSE(oldGpuTexture.expired());
        EXPECT_NE(second->mtlTexture(), oldGpuTexture.lock());
    }));
    queue.push(ReleaseTempTargetNode(small));
    f.renderer->render(queue.graph(), main, RenderMode::editing, false);
    first.reset();
    EXPECT_TRUE(oldGpuTexture.expired());
}

TEST(Renderer, MeshBuffersOfEqualGeometryAreMadeOncePerRender) {
    RendererFixture f;
    const std::vector<gpu::shader::CompositeVertex> vertices{{{0, 0}, {0, 0}}, {{1, 0}, {1, 0}}, {{0, 1}, {0, 1}}};
    const std::vector<uint16_t> indices{0, 1, 2};
    RenderQueue queue;
    queue.push(ProbeNode([&](RenderContext& c) {
        const auto a = c.getOrCreateMeshEffectBuffer(vertices, indices);
        const auto b = c.getOrCreateMeshEffectBuffer(vertices, indices);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->vertexBuffer, b->vertexBuffer);
        EXPECT_EQ(a->indexBuffer, b->indexBuffer);
        EXPECT_EQ(std::memcmp(a->vertexBuffer->contents(), vertices.data(), vertices.size() * 16), 0);
        const std::vector<uint16_t> other{2, 1, 0};
        const auto d = c.getOrCreateMeshEffectBuffer(vertices, other);
        ASSERT_TRUE(d);
        EXPECT_NE(d->indexBuffer, a->indexBuffer);
        EXPECT_FALSE(c.getOrCreateMeshEffectBuffer({}, indices));
        EXPECT_FALSE(c.getOrCreateMeshEffectBuffer(vertices, {}));
    }));
    f.renderer->render(queue.graph(), f.target({4, 4}), RenderMode::editing, false);
}

TEST(Renderer, WarpMeshIndexBuffersReturnToThePoolAtCompletion) {
    RendererFixture f;
    std::shared_ptr<gpu::Buffer> taken;
    RenderQueue queue;
    queue.push(ProbeNode([&](RenderContext& c) {
        Renderer::WarpMeshIndexBuffer& buffer = c.takeWarpMeshIndexBuffer();
        EXPECT_EQ(buffer.buffer->length(), Renderer::WarpMeshIndexBuffer::BYTE_LENGTH);
        EXPECT_FALSE(buffer.zOffsets);
        buffer.zOffsets = std::vector<float>{0.5f};
        taken = buffer.buffer;
    }));
    f.renderer->render(queue.graph(), f.target({4, 4}), RenderMode::editing, false);
    f.renderer->warpMeshIndexBufferPool().update([&](SPool<Renderer::WarpMeshIndexBuffer>& pool) {
        ASSERT_EQ(pool.pooledElements().size(), 1u);
        EXPECT_EQ(pool.pooledElements()[0].buffer, taken);
        EXPECT_EQ(pool.pooledElements()[0].zOffsets, std::vector<float>{0.5f});
    });
}

}  // namespace
}  // namespace pemlark

namespace pemlark {
namespace {

using test::ProbeNode;
using test::RendererFixture;

// Counts the nodes the Renderer hands to one slot.
class RendererCountingOperation final : public RenderOperation {
public:
    explicit RendererCountingOperation(std::vector<RenderNodeType>& log) : mLog(log) {}
    void render(const AnyRenderNode& node, RenderContext&) override { mLog.push_back(node.type()); }

private:
    std::vector<RenderNodeType>& mLog;
};

TEST(Renderer, OnlyTheLastOfARunOfClearsIsEncoded) {
    RendererFixture f;
    std::vector<RenderNodeType> log;
    for (RenderNodeType t : {RenderNodeType::clear, RenderNodeType::clearColor, RenderNodeType::compositeGroup})
        f.renderer->operations()[size_t(t)] = std::make_shared<RendererCountingOperation>(log);
    const RGBAColor red(RGBColor(1, 0, 0), 1);
    RenderQueue queue;
    queue.push({ClearNode(), ClearColorNode(red), ProbeNode([&](RenderContext&) { log.push_back(RenderNodeType::callback); }),
                ClearColorNode(red), ClearNode(), CompositeGroupNode(), ClearNode()});
    f.renderer->render(queue.graph(), f.target({4, 4}), RenderMode::editing, false);
    // A group reaching the encoder draws nothing; a clear that is the last node is encoded.
    EXPECT_EQ(log, (std::vector<RenderNodeType>{RenderNodeType::clearColor, RenderNodeType::callback,
                                                RenderNodeType::clear, RenderNodeType::clear}));
}

TEST(Renderer, AScissorRectangleOutsideTheTargetDrawsNothing) {
    RendererFixture f;
    const RenderTarget main = f.target({16, 12});
    auto other = f.texture({4, 4});
    RenderQueue queue;
    queue.push({SetRenderTargetNode(other->handle(), gpu::LoadAction::load, std::nullopt), ClearNode(),
                SetRenderTargetNode(main.texture->handle(), gpu::LoadAction::load, IntRect(20, 3, 8, 8)),
                ClearColorNode(RGBAColor(RGBColor(1, 0, 0), 1))});
    f.renderer->render(queue.graph(), main, RenderMode::editing, false);
    for (const auto& p : test::bgraPixels(*main.texture)) ASSERT_EQ(p, (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

// After the second asynchronous commit the executor waits for the first command buffer, whose
// completion is held back here: the third render does not start encoding until it is let go.
TEST(Renderer, TheExecutorWaitsForTheOlderOfTwoAsynchronousCommandBuffers) {
    // Declared before the fixture, which waits for the GPU: completions use them until the end.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    waiting::WaitableCount encoded, completed;
    RendererFixture f;
    const RenderTarget main = f.target({4, 4});
    const auto counted = [&] {
        RenderQueue queue;
        queue.push(ProbeNode([&](RenderContext&) { encoded.add(); }));
        return queue.graph();
    };
    f.renderer->render(counted(), main, RenderMode::editing, true, [&](const Renderer::RenderCompletionInfo&) {
        released.wait();
        completed.add();
    });
    for (int i = 0; i < 2; ++i)
        f.renderer->render(counted(), main, RenderMode::editing, true,
                           [&](const Renderer::RenderCompletionInfo&) { completed.add(); });
    ASSERT_TRUE(encoded.waitForAtLeast(2));
    EXPECT_FALSE(encoded.changesWithin(std::chrono::milliseconds(50)));
    EXPECT_EQ(encoded.value(), 2);
    release.set_value();
    ASSERT_TRUE(completed.waitForAtLeast(3));
    EXPECT_EQ(encoded.value(), 3);
    f.renderer->waitForLastCommandBuffer();
    EXPECT_EQ(f.renderer->inFlightCommandBufferCount(), 0);
}

// A lane's renders complete while the shared queue is held, and take no temporary that a context
// of the shared queue, still in flight, gave back (they would draw into it at the same time);
// a later render of the lane takes the one its lane gave back, as it executes after it.
TEST(Renderer, LanesRenderBesideTheSharedQueueWithoutItsTemporariesInFlight) {
    // Declared before the fixture, which waits for the GPU: completions use them until the end.
    std::promise<void> releaseShared, releaseLane;
    std::shared_future<void> sharedReleased = releaseShared.get_future().share();
    std::shared_future<void> laneReleased = releaseLane.get_future().share();
    waiting::WaitableCount encoded, sharedDone, laneDone;
    RendererFixture f;
    const RenderTarget main = f.target({32, 32});
    std::vector<GUID> taken;  // in encoding order
    const auto graph = [&] {
        auto temp = std::make_shared<SizedFutureTextureHandle>(Int2{8, 8}, TexturePixelFormat::bgra8);
        RenderQueue queue;
        queue.push({CreateTempTargetNode(temp), ProbeNode([&, temp](RenderContext&) {
                        taken.push_back(temp->resolvedHandle()->id());
                        encoded.add();
                    }),
                    ReleaseTempTargetNode(temp)});
        return queue.graph();
    };
    test::holdGpuUntil(sharedReleased);
    f.renderer->render(graph(), main, RenderMode::editing, true,
                       [&](const Renderer::RenderCompletionInfo&) { sharedDone.add(); });
    const std::shared_ptr<RenderLane> lane = f.renderer->makeLane();
    auto hold = lane->commandQueue()->makeCommandBuffer();
    hold->addCompletedHandler([laneReleased](gpu::CommandBuffer&) { laneReleased.wait(); });
    hold->commit();
    for (int i = 0; i < 2; ++i)
        f.renderer->renderInLane(lane, graph(), main, RenderMode::export_,
                                 [&](const Renderer::RenderCompletionInfo&) { laneDone.add(); });
    ASSERT_TRUE(encoded.waitForAtLeast(3));
    releaseLane.set_value();
    ASSERT_TRUE(laneDone.waitForAtLeast(2));
    EXPECT_EQ(sharedDone.value(), 0);
    releaseShared.set_value();
    ASSERT_TRUE(sharedDone.waitForAtLeast(1));
    f.renderer->waitForLastCommandBuffer();
    EXPECT_EQ(f.renderer->inFlightCommandBufferCount(), 0);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_NE(taken[1], taken[0]) << "the shared queue's temporary, still in flight, was taken";
    EXPECT_EQ(taken[2], taken[1]) << "the lane's own temporary was not taken again";
}

// A temporary given back by one context and taken by the next before the first completes stays
// pooled until both have completed. The GPU is held so that the first command buffer cannot
// complete before the second render has taken the texture.
TEST(Renderer, ATemporarySharedByOverlappingContextsLeavesThePoolWithTheLast) {
    // Declared before the fixture, which waits for the GPU: completions use them until the end.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    waiting::WaitableCount completed, secondEncoded;
    RendererFixture f;
    const RenderTarget main = f.target({32, 32});
    std::optional<TextureHandle> first;
    std::vector<int64_t> usersAtFirstCompletion;
    const auto users = [&](const TextureHandle& h) {
        std::vector<int64_t> ids;
        const auto pool = f.renderer->reusableTexturePool().value();
        if (const auto it = pool.inUseByContexts.find(h); it != pool.inUseByContexts.end())
            for (int64_t id = 0; id < RenderContextIds::COUNT; ++id)
                if (it->second.contextIds.get(id)) ids.push_back(id);
        return ids;
    };
    const auto graph = [&](bool isFirst) {
        auto temp = std::make_shared<SizedFutureTextureHandle>(Int2{8, 8}, TexturePixelFormat::bgra8);
        RenderQueue queue;
        queue.push(CreateTempTargetNode(temp));
        queue.push(ProbeNode([&, temp, isFirst](RenderContext&) {
            if (isFirst) {
                first = temp->resolvedHandle();
            } else {
                EXPECT_EQ(temp->resolvedHandle()->id(), first->id());
                secondEncoded.add();
            }
        }));
        queue.push(ReleaseTempTargetNode(temp));
        return queue.graph();
    };
    test::holdGpuUntil(released);
    f.renderer->render(graph(true), main, RenderMode::editing, true, [&](const Renderer::RenderCompletionInfo&) {
        usersAtFirstCompletion = users(*first);
        completed.add();
    });
    f.renderer->render(graph(false), main, RenderMode::editing, true,
                       [&](const Renderer::RenderCompletionInfo&) { completed.add(); });
    ASSERT_TRUE(secondEncoded.waitForAtLeast(1));
    release.set_value();
    ASSERT_TRUE(completed.waitForAtLeast(2));
    f.renderer->waitForLastCommandBuffer();
    EXPECT_EQ(usersAtFirstCompletion, std::vector<int64_t>{1});
    EXPECT_TRUE(users(*first).empty());
    EXPECT_FALSE(f.manager->captureCount(first->id()).has_value());
}

}  // namespace
}  // namespace pemlark
