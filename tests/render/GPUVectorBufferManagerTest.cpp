// The GPU vector buffer manager over a real resource manager and the software GPU: the content
// key, builds and captures, parallel builds sharing owner slots, eviction, the memory pool's
// requests, removeAll while a render still holds handles, and a shape larger than a heap.
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/GPUVectorNode.hpp"
#include "engine/render/GPUVectorOperation.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/gpu/Buffer.hpp"
#include "tests/testkit/TestNumbers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace pemlark {
namespace {

using Cmd = VectorPathCommand;
using Manager = GPUVectorBufferManager;
using Lookup = GPUVectorOperation::GetAndCaptureVectorShapeGPUDataResult;
constexpr int64_t HEAP = Manager::HEAP_BUFFER_LENGTH;

VectorShape squareShape(float size, RGBAColor color = {1, 0, 0, 1}) {
    return VectorShape{VectorPath{{Cmd::moveTo({0, 0}), Cmd::lineTo({size, 0}), Cmd::lineTo({size, size}),
                                   Cmd::lineTo({0, size}), Cmd::closePath()}},
                       Fill::color(color), std::nullopt};
}

struct BufferManagerFixture {
    std::shared_ptr<ResourceManager> resources = ResourceManager::make();
    std::shared_ptr<Manager> manager = std::make_shared<Manager>();
    std::shared_ptr<Manager::DummyResourcePool> pool = std::make_shared<Manager::DummyResourcePool>(manager);
    Atomic<SPool<GPUVectorTempBuffers>> temps{SPool<GPUVectorTempBuffers>(16, [] { return GPUVectorTempBuffers{}; })};

    BufferManagerFixture() { resources->addPool(pool); }

    Result<Manager::BuiltShape> build(const VectorShape& shape, std::optional<Handle<GPUVectorBufferHandleCacheEntry>> slot = {}) {
        return manager->buildShapeGPUData(shape, slot, true, true, temps, *resources, GraphicsDevice::shared());
    }
    // Data of `size` bytes, not written.
    Handle<Manager::BufferEntry> store(int64_t size) {
        const auto handle = manager->createAndCaptureData(
            size,
            [&](const std::shared_ptr<gpu::Buffer>* buffer, std::optional<OffsetAllocator::Allocation> allocation) {
                VectorShapeGPUData d;
                if (buffer) d.vertexBuffer = *buffer, d.allocation = allocation, d.byteCount = size;
                return d;
            },
            *resources, GraphicsDevice::shared());
        EXPECT_TRUE(handle);
        return handle->handle;
    }
    int64_t capturedCount(Handle<Manager::BufferEntry> h) {
        const auto entry = manager->getCapturedBufferEntry(h);
        return entry ? entry->capturedCount : -1;
    }
    int64_t vectorHeapUsage() const { return resources->memoryUsage(ResourceType::vectorHeap); }
};

TEST(GPUVectorBufferManager, ContentKeyHoldsGeometryOnly) {
    PathStroke stroke;
    stroke.color = RGBAColor(0, 0, 0, 1);
    stroke.width = 2;
    const VectorShape base{squareShape(10).path, Fill::color({1, 0, 0, 1}), stroke};
    const auto keyOf = [](const VectorShape& s) { return VectorShapeCacheKey::of(s); };
    const auto with = [&](auto change) {
        VectorShape s = base;
        change(s);
        return s;
    };
    const struct {
        const char* label;
        VectorShape shape;
        bool sameKey;
    } cases[] = {
        {"another fill colour", with([](VectorShape& s) { s.fill = Fill::color({0, 1, 0, 0.5f}); }), true},
        {"a stroke gradient and dash", with([](VectorShape& s) {
             s.stroke->gradient = GradientFill{};
             s.stroke->dash = PathStroke::Dash{1, {2, 3}};
         }),
         true},
        {"no fill", with([](VectorShape& s) { s.fill.reset(); }), true},
        {"another width", with([](VectorShape& s) { s.stroke->width = 3; }), false},
        {"another cap", with([](VectorShape& s) { s.stroke->lineCap = LineCapStyle::round; }), false},
        {"another join", with([](VectorShape& s) { s.stroke->lineJoin = LineJoinStyle::bevel; }), false},
        {"another alignment", with([](VectorShape& s) { s.stroke->alignment = StrokeAlignment::outside; }), false},
        {"no stroke", with([](VectorShape& s) { s.stroke.reset(); }), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(keyOf(c.shape) == keyOf(base), c.sameKey);
        if (c.sameKey) {
            EXPECT_EQ(keyOf(c.shape).hash(), keyOf(base).hash());
        }
    }
    // Commands hash by payload only: a move and a line to one point collide but differ.
    const VectorShape move{VectorPath{{Cmd::moveTo({1, 2})}}, std::nullopt, std::nullopt};
    const VectorShape line{VectorPath{{Cmd::lineTo({1, 2})}}, std::nullopt, std::nullopt};
    EXPECT_EQ(keyOf(move).hash(), keyOf(line).hash());
    EXPECT_FALSE(keyOf(move) == keyOf(line));
    // Negative and positive zero are one key; a NaN coordinate equals itself.
    const VectorShape negativeZero{VectorPath{{Cmd::moveTo({-0.0f, 2})}}, std::nullopt, std::nullopt};
    const VectorShape positiveZero{VectorPath{{Cmd::moveTo({0.0f, 2})}}, std::nullopt, std::nullopt};
    EXPECT_TRUE(keyOf(negativeZero) == keyOf(positiveZero));
    const VectorShape nan{VectorPath{{Cmd::moveTo({0, 0}), Cmd::lineTo({test::NaN, 2})}}, std::nullopt, std::nullopt};
    EXPECT_TRUE(keyOf(nan) == keyOf(nan));
}

TEST(GPUVectorBufferManager, BuildStoresTheTessellationAndCountsCaptures) {
    BufferManagerFixture f;
    const VectorShape shape = squareShape(10);
    const auto built = f.build(shape);
    ASSERT_TRUE(built);
    const VectorShapeGPUData& d = built->data;
    ASSERT_TRUE(d.vertexBuffer && built->heapHandle);
    EXPECT_EQ(d.fillVertexCount, 9);
    EXPECT_EQ(d.byteCount, 16 * 9);
    EXPECT_EQ(d.bufferBaseOffset % 8, 0);
    EXPECT_EQ(d.fillBoundsInModelSpace, Rect(0, 0, 10, 10));
    GPUVectorTempBuffers expected;
    (void)tessellateVectorShape(shape, true, true, expected);
    EXPECT_EQ(std::memcmp(static_cast<std::byte*>(d.vertexBuffer->contents()) + d.bufferBaseOffset,
                          expected.fillVertices.data(), size_t(d.byteCount)),
              0);
    EXPECT_EQ(f.vectorHeapUsage(), HEAP);

    // Found again by content, captured once more; released twice it stays stored.
    const auto cached = f.manager->getCachedHandle(squareShape(10, {0, 0, 1, 1}));
    ASSERT_EQ(cached, built->handle);
    ASSERT_TRUE(f.manager->getAndCaptureBufferEntry(built->handle));
    EXPECT_EQ(f.capturedCount(built->handle), 2);
    const Handle<Manager::BufferEntry> twice[] = {built->handle, built->handle};
    f.manager->release(twice);
    EXPECT_EQ(f.capturedCount(built->handle), 0);
    EXPECT_EQ(f.manager->bufferCount(), 1);

    // A shape without vertices is stored without a heap and still cached.
    const VectorShape lone{VectorPath{{Cmd::moveTo({1, 1})}}, Fill::color({1, 0, 0, 1}), std::nullopt};
    const auto empty = f.build(lone);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->data.vertexBuffer);
    EXPECT_FALSE(empty->heapHandle);
    EXPECT_EQ(f.manager->getCachedHandle(lone), empty->handle);
}

// The Renderer's two passes over one render's nodes, the builds run in parallel.
struct RenderPasses {
    std::vector<std::optional<GPUVectorOperation::OperationRenderData>> slots;
    int64_t builds = 0;
    bool retried = false;
};

RenderPasses runPasses(BufferManagerFixture& f, const std::vector<GPUVectorNode>& nodes) {
    RenderPasses r;
    r.slots.resize(nodes.size());
    std::vector<std::pair<size_t, Lookup>> toBuild;
    bool retry = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
        Lookup l = GPUVectorOperation::getAndCaptureVectorShapeGPUData(nodes[i], *f.manager, int64_t(i), false);
        if (l.kind == Lookup::Kind::success) r.slots[i] = l.data;
        else if (l.kind == Lookup::Kind::notCached) toBuild.emplace_back(i, l);
        else retry = true;
    }
    dispatch::concurrentPerform(toBuild.size(), [&](size_t k) {
        const auto& [i, l] = toBuild[k];
        const GPUVectorNode& node = nodes[i];
        std::optional<Handle<GPUVectorBufferHandleCacheEntry>> slot;
        if (node.cacheHandle) slot = node.cacheHandle->value();
        const auto built = f.manager->buildShapeGPUData(
            node.shape, slot, GPUVectorOperation::buildsFill(node.shape, l.hasVisibleFill, l.hasVisibleStroke),
            l.hasVisibleStroke, f.temps, *f.resources, GraphicsDevice::shared());
        ASSERT_TRUE(built);
        r.slots[i] = GPUVectorOperation::OperationRenderData{built->handle, built->data, built->heapHandle,
                                                             l.hasVisibleFill, l.hasVisibleStroke};
    });
    r.builds = int64_t(toBuild.size());
    if (retry) {
        r.retried = true;
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (r.slots[i]) continue;
            Lookup l = GPUVectorOperation::getAndCaptureVectorShapeGPUData(nodes[i], *f.manager, int64_t(i), true);
            if (l.kind == Lookup::Kind::success) r.slots[i] = l.data;
        }
    }
    return r;
}

void releaseAll(BufferManagerFixture& f, const RenderPasses& r) {
    std::vector<Handle<Manager::BufferEntry>> handles;
    for (const auto& s : r.slots)
        if (s) handles.push_back(s->handle);
    f.manager->release(handles);
}

// Drawn frame after frame without an owner, a shape that builds nothing (a NaN coordinate) is
// found again instead of adding an entry each frame.
TEST(GPUVectorBufferManager, ShapesThatBuildNothingAreFoundAgain) {
    BufferManagerFixture f;
    GPUVectorNode node;
    node.shape = VectorShape{VectorPath{{Cmd::moveTo({0, 0}), Cmd::lineTo({test::NaN, 5}), Cmd::lineTo({5, 5})}},
                             Fill::color({1, 0, 0, 1}), std::nullopt};
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        const RenderPasses r = runPasses(f, {node});
        ASSERT_TRUE(r.slots[0]);
        EXPECT_FALSE(r.slots[0]->gpuData.vertexBuffer);
        EXPECT_EQ(r.builds, frame == 0 ? 1 : 0);
        releaseAll(f, r);
    }
    EXPECT_EQ(f.manager->bufferCount(), 1);
}

TEST(GPUVectorBufferManager, ParallelBuildsShareOwnerSlots) {
    BufferManagerFixture f;
    std::vector<Manager::CacheHandle> owners;
    for (int i = 0; i < 4; ++i) owners.push_back(f.manager->makeBufferHandle());
    std::vector<GPUVectorNode> nodes;
    for (int copy = 0; copy < 3; ++copy) {
        for (int i = 0; i < 4; ++i) {
            GPUVectorNode n;
            n.shape = squareShape(float(10 + i));
            n.cacheHandle = owners[size_t(i)];
            nodes.push_back(n);
        }
    }
    GPUVectorNode unowned;
    unowned.shape = squareShape(50);
    nodes.push_back(unowned);
    nodes.push_back(unowned);
    GPUVectorNode invisible;
    invisible.shape = squareShape(60, {1, 1, 1, 0});
    nodes.push_back(invisible);

    const RenderPasses first = runPasses(f, nodes);
    EXPECT_TRUE(first.retried);
    EXPECT_EQ(first.builds, 6);  // one per owner, and both equal unowned shapes
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(first.slots[i]);
        EXPECT_EQ(first.slots[i]->gpuData.fillBoundsInModelSpace.width(), nodes[i].shape.path.commands[1].nextTargetPoint({}).x);
    }
    EXPECT_FALSE(first.slots.back());  // nothing shows
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(first.slots[i]->handle, first.slots[i + 4]->handle);
        EXPECT_EQ(f.capturedCount(first.slots[i]->handle), 3);
    }
    releaseAll(f, first);

    // The next frame finds everything in one pass.
    const RenderPasses second = runPasses(f, nodes);
    EXPECT_EQ(second.builds, 0);
    EXPECT_FALSE(second.retried);
    releaseAll(f, second);

    // An owner whose entry was freed meanwhile rebuilds; its slot is requested by the asking node.
    EXPECT_EQ(f.pool->deallocateAll(), HEAP);
    const Lookup l = GPUVectorOperation::getAndCaptureVectorShapeGPUData(nodes[2], *f.manager, 7, false);
    EXPECT_EQ(l.kind, Lookup::Kind::notCached);
    const Lookup again = GPUVectorOperation::getAndCaptureVectorShapeGPUData(nodes[6], *f.manager, 9, false);
    EXPECT_EQ(again.kind, Lookup::Kind::requested);
    EXPECT_EQ(again.gpuNodeIndex, 7);

    // A released owner handle frees its slot.
    const Handle<GPUVectorBufferHandleCacheEntry> slot = owners[0]->value();
    for (auto& n : nodes) n.cacheHandle.reset();
    owners.clear();
    EXPECT_FALSE(f.manager->shapeHandleCache().update([&](auto& s) { return s.isValid(slot); }));
}

TEST(GPUVectorBufferManager, EvictsUncapturedDataOnlyFromSixteenHeaps) {
    BufferManagerFixture f;
    constexpr int64_t BIG = 24 * 1024 * 1024;  // one per heap
    std::vector<Handle<Manager::BufferEntry>> entries;
    for (int i = 0; i < 15; ++i) entries.push_back(f.store(BIG));
    f.manager->release(entries);
    EXPECT_EQ(f.manager->heapCount(), 15);
    // Below 16 heaps a failed first fit adds a heap although uncaptured data would make room.
    entries.push_back(f.store(BIG));
    EXPECT_EQ(f.manager->heapCount(), 16);
    EXPECT_EQ(f.vectorHeapUsage(), 16 * HEAP);
    // From 16 heaps on: 4 × the size is evicted, oldest slots first, skipping captured data
    // (entry 1 and the newest), and the shape goes into the heap the target was met in.
    ASSERT_TRUE(f.manager->getAndCaptureBufferEntry(entries[1]));
    const auto placed = f.store(BIG);
    EXPECT_EQ(f.manager->heapCount(), 16);
    for (int i : {0, 2, 3, 4}) EXPECT_FALSE(f.manager->getCapturedData(entries[size_t(i)])) << i;
    for (int i : {1, 5, 15}) EXPECT_TRUE(f.manager->getCapturedData(entries[size_t(i)])) << i;
    EXPECT_EQ(f.manager->getCapturedBufferEntry(placed)->heapHandle,
              (Handle<Manager::HeapEntry>{4, 0}));
    EXPECT_EQ(f.vectorHeapUsage(), 16 * HEAP);
}

TEST(GPUVectorBufferManager, PoolRequestsFreeWholeUncapturedHeaps) {
    BufferManagerFixture f;
    constexpr int64_t BIG = 20 * 1024 * 1024;
    const auto a = f.store(BIG), b = f.store(BIG), c = f.store(BIG);
    EXPECT_EQ(f.manager->heapCount(), 3);
    // Everything captured: nothing to free.
    EXPECT_EQ(f.pool->deallocate(1), 0);
    const Handle<Manager::BufferEntry> ab[] = {a, b};
    f.manager->release(ab);
    // One byte asked: exactly one heap, whatever it still holds.
    EXPECT_EQ(f.pool->deallocate(1), HEAP);
    EXPECT_FALSE(f.manager->getCapturedData(a));
    EXPECT_TRUE(f.manager->getCapturedData(b));
    // Everything: uncaptured entries go, then the heaps left empty; c's heap stays.
    EXPECT_EQ(f.pool->deallocateAll(), HEAP);
    EXPECT_EQ(f.manager->heapCount(), 1);
    EXPECT_TRUE(f.manager->getCapturedData(c));
    // Through the resource manager the freed bytes leave the type's usage.
    const Handle<Manager::BufferEntry> onlyC[] = {c};
    f.manager->release(onlyC);
    EXPECT_EQ(f.vectorHeapUsage(), 3 * HEAP);  // the pool reports, the resource manager subtracts
    f.resources->clearPools();
    EXPECT_EQ(f.vectorHeapUsage(), 2 * HEAP);
    EXPECT_EQ(f.manager->heapCount(), 0);
    // Called while the manager's mutex is held elsewhere (here: inside a store, which holds it),
    // the pool frees nothing rather than wait: the holder may be waiting for the map locks the
    // resource manager holds while it calls the pool.
    const auto freeable = f.store(BIG);
    const Handle<Manager::BufferEntry> onlyFreeable[] = {freeable};
    f.manager->release(onlyFreeable);
    int64_t freedInside = -1;
    (void)f.manager->createAndCaptureData(
        0,
        [&](const std::shared_ptr<gpu::Buffer>*, std::optional<OffsetAllocator::Allocation>) {
            freedInside = f.pool->deallocateAll();
            return VectorShapeGPUData{};
        },
        *f.resources, GraphicsDevice::shared());
    EXPECT_EQ(freedInside, 0);
    EXPECT_EQ(f.pool->deallocateAll(), HEAP);
    // A pool whose manager is gone frees nothing.
    Manager::DummyResourcePool orphan{std::weak_ptr<Manager>()};
    EXPECT_EQ(orphan.deallocate(HEAP), 0);
    EXPECT_EQ(orphan.deallocateAll(), 0);
}

TEST(GPUVectorBufferManager, RemoveAllDuringARenderInFlightLeavesItOnlyStaleHandles) {
    BufferManagerFixture f;
    const auto inFlight = f.build(squareShape(10));
    ASSERT_TRUE(inFlight);
    const std::shared_ptr<gpu::Buffer> bound = inFlight->data.vertexBuffer;
    f.manager->removeAll(*f.resources);
    EXPECT_EQ(f.manager->heapCount(), 0);
    EXPECT_EQ(f.manager->bufferCount(), 0);
    EXPECT_EQ(f.vectorHeapUsage(), 0);
    EXPECT_FALSE(f.manager->getCachedHandle(squareShape(10)));

    // A new render builds into the same slots; the old render's completion must not touch it.
    const auto next = f.build(squareShape(20));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->handle.index, inFlight->handle.index);
    EXPECT_NE(next->handle, inFlight->handle);
    EXPECT_NE(next->heapHandle, inFlight->heapHandle);
    const Handle<Manager::BufferEntry> old[] = {inFlight->handle};
    f.manager->release(old);
    EXPECT_EQ(f.capturedCount(next->handle), 1);
    EXPECT_FALSE(f.manager->getAndCaptureBufferEntry(inFlight->handle));
    // The old render's bound buffer stays readable until it lets go.
    EXPECT_EQ(bound->length(), size_t(HEAP));
}

// Closing a project clears the cache while a render may be building on a worker: every build
// still returns the data it stored, and a later lookup of a cleared entry reads as not cached.
TEST(GPUVectorBufferManager, BuildsRacingARemoveAllKeepTheDataTheyStored) {
    BufferManagerFixture f;
    std::atomic<bool> building{true};
    std::atomic<int64_t> clears{0};
    std::thread clearing([&] {
        while (building.load()) {
            f.manager->removeAll(*f.resources);
            clears.fetch_add(1);
        }
    });
    // Builds go on until the clearing thread has run many times, however the two are scheduled.
    int64_t failures = 0;
    for (int i = 0; (i < 3000 || clears.load() < 200) && failures == 0; ++i) {
        const auto built = f.build(squareShape(float(10 + i % 5)));
        if (!built || !built->data.vertexBuffer || built->data.fillVertexCount == 0) ++failures;
        if (built) {
            const Handle<Manager::BufferEntry> done[] = {built->handle};
            f.manager->release(done);
        }
    }
    building.store(false);
    clearing.join();
    EXPECT_EQ(failures, 0);
    f.manager->removeAll(*f.resources);
    EXPECT_EQ(f.vectorHeapUsage(), 0);
}

TEST(GPUVectorBufferManager, ShapeLargerThanAHeapGetsADedicatedBuffer) {
    BufferManagerFixture f;
    // About 2.3 million fill vertices: 36 MiB.
    std::vector<Cmd> commands{Cmd::moveTo({0, 0})};
    constexpr int LINES = 790'000;
    for (int i = 1; i <= LINES; ++i) {
        const float a = float(i) * 0.001f;
        commands.push_back(Cmd::lineTo({std::cos(a) * float(i) * 0.01f, std::sin(a) * float(i) * 0.01f}));
    }
    const VectorShape big{VectorPath{commands}, Fill::color({1, 0, 0, 1}), std::nullopt};
    const auto small = f.build(squareShape(5));
    const auto built = f.build(big);
    ASSERT_TRUE(built && small);
    const VectorShapeGPUData& d = built->data;
    EXPECT_EQ(d.byteCount, 16 * 3 * int64_t(LINES));
    ASSERT_GT(d.byteCount, HEAP);
    ASSERT_TRUE(d.vertexBuffer);
    EXPECT_GE(int64_t(d.vertexBuffer->length()), d.byteCount);
    EXPECT_EQ(f.manager->heapCount(), 2);
    const int64_t dedicated = int64_t(d.vertexBuffer->length());
    EXPECT_EQ(f.vectorHeapUsage(), HEAP + dedicated);
    EXPECT_EQ(f.manager->heapBytes(), HEAP + dedicated);
    // The last fill vertex landed at the end of the range.
    const auto* last = static_cast<const gpu::shader::CompositeVertex*>(d.vertexBuffer->contents()) + (d.fillVertexCount - 1);
    EXPECT_EQ(last->position[0], commands.back().nextTargetPoint({}).x);

    // Freed like a heap, with its own length.
    const Handle<Manager::BufferEntry> both[] = {built->handle, small->handle};
    f.manager->release(both);
    f.resources->clearPools();
    EXPECT_EQ(f.manager->heapCount(), 0);
    EXPECT_EQ(f.vectorHeapUsage(), 0);
}

TEST(GPUVectorBufferManager, DataBeyondTheShapeLimitIsRefusedWithItsSize) {
    BufferManagerFixture f;
    const int64_t size = Manager::MAX_SHAPE_BYTES + 1;
    bool made = false;
    const auto stored = f.manager->createAndCaptureData(
        size,
        [&](const std::shared_ptr<gpu::Buffer>*, std::optional<OffsetAllocator::Allocation>) {
            made = true;
            return VectorShapeGPUData{};
        },
        *f.resources, GraphicsDevice::shared());
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().code, ErrorCode::invalid);
    EXPECT_NE(stored.error().message.find(std::to_string(size) + " bytes"), std::string::npos) << stored.error().message;
    EXPECT_FALSE(made);
    EXPECT_EQ(f.manager->heapCount(), 0);
    EXPECT_EQ(f.vectorHeapUsage(), 0);
}

}  // namespace
}  // namespace pemlark
