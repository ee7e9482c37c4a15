// GPU-side resources: get-and-capture of cached and stored textures, texture-pool reuse over mixed
// sizes, and offset-allocator throughput.
#include "engine/core/EngineTextureFile.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/GPUTexturePool.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/OffsetAllocator.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "platform/foundation/FileCoordination.hpp"
#include "platform/gpu/Heap.hpp"
#include "platform/gpu/PixelFormat.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <unordered_set>

namespace pemlark {
namespace {

// Four Google Benchmark cases measure how GPU resources are fetched, reused and suballocated. The
// two texture cases build a StoredTexture, whose constructor writes an encoded picture to a folder
// of its own and registers a resolver that maps a handle's id to a file there, so the manager can
// load it through the texture loader. One case keeps that texture cached between calls and the
// other evicts it each time. The pool case works with a manager of its own, and the allocator case
// needs no manager at all.
class FolderResolver final : public PersistentResourcePathResolver {
public:
    explicit FolderResolver(std::filesystem::path dir) : mDir(std::move(dir)) {}
    std::optional<std::filesystem::path> persistentReadPathForResource(const ResourceHandle& h) const override {
        return mDir / h.id().text();
    }
    std::optional<std::filesystem::path> persistentWritePathForResource(const ResourceHandle& h) const override {
        return mDir / h.id().text();
    }

private:
    std::filesystem::path mDir;
};

// A manager with the texture loader and one stored 1024 × 1024 bgra8 drawing.
struct StoredTexture {
    // The process id in the name keeps two runs of the benchmark at the same time from writing to
    // or removing each other's folder.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("pemlark-gpu-resource-bench-" + std::to_string(::getpid()));
    std::shared_ptr<ResourceManager> manager = ResourceManager::make();
    std::shared_ptr<TextureLoader> loader = std::make_shared<TextureLoader>(GraphicsDevice::shared());
    std::shared_ptr<TextureHandle> handle =
        std::make_shared<TextureHandle>(GUID("BENCH-DRAWING"), Int2{1024, 1024}, TexturePixelFormat::bgra8);

    StoredTexture() {
        std::filesystem::create_directories(dir);
        manager->registerLoader(loader);
        manager->addResolver(std::make_shared<FolderResolver>(dir));
        // A drawing: a few strokes on transparency, as stored files mostly are.
        std::vector<std::byte> pixels(1024 * 1024 * 4);
        std::mt19937 random(1);
        for (int stroke = 0; stroke < 200; ++stroke) {
            // A stroke starts at column 899 at most and is 100 pixels long, so it ends by column
            // 998 and never runs over into the next row.
            const size_t y = random() % 1024, x0 = random() % 900;
            for (size_t x = x0; x < x0 + 100; ++x)
                for (size_t c = 0; c < 4; ++c)
                    pixels[(y * 1024 + x) * 4 + c] = std::byte(c == 3 ? 255 : random() % 256);
        }
        // The file is named by the handle's id text, the same name FolderResolver returns, which
        // is how the manager finds it.
        const Result<std::vector<std::byte>> file = encodePMTX(pixels, 1024, 1024, gpu::PixelFormat::bgra8Unorm);
        (void)writeFileAtomically(dir / handle->id().text(), *file);
    }
    ~StoredTexture() { std::filesystem::remove_all(dir); }
};

void getAndCaptureCachedTexture(benchmark::State& state) {
    StoredTexture s;
    // The load from the file happens here, ahead of the loop, so the timed calls don't include it.
    const std::shared_ptr<Resource> first = s.manager->getAndCapture(s.handle, false);
    s.manager->release(*first);  // cached: loaded from its file
    for (auto _ : state) {
        const std::shared_ptr<Resource> texture = s.manager->getAndCapture(s.handle, false);
        benchmark::DoNotOptimize(texture.get());
        // Each capture is paired with a release, and both count towards the measured time.
        s.manager->release(*texture);
    }
}
BENCHMARK(getAndCaptureCachedTexture);

void getAndCaptureStoredTexture(benchmark::State& state) {
    StoredTexture s;
    for (auto _ : state) {
        const std::shared_ptr<Resource> texture = s.manager->getAndCapture(s.handle, false);
        benchmark::DoNotOptimize(texture.get());
        // Release, eviction and the wait for save tasks stay off the clock; waiting before timing
        // resumes keeps leftover saves from overlapping the next measured load.
        state.PauseTiming();
        s.manager->release(*texture);
        s.manager->clearCache(std::nullopt);  // unloaded: the next call reads the file again
        s.manager->waitForAllResourceSaveTasks();
        state.ResumeTiming();
    }
    // The rate is in decoded pixels, 4,194,304 bytes an iteration, not in the size of the encoded
    // file.
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 1024 * 4);
}
// Wall time also covers waiting for work on other threads, which the CPU time of this thread would
// miss.
BENCHMARK(getAndCaptureStoredTexture)->Unit(benchmark::kMillisecond)->UseRealTime();

// Scratch textures of mixed sizes and formats taken and given back, as render passes do; the
// counter is the share served from pooled memory.
void texturePoolReuseOfMixedSizes(benchmark::State& state) {
    const std::shared_ptr<ResourceManager> manager = ResourceManager::make();
    const auto loader = std::make_shared<TextureLoader>(GraphicsDevice::shared());
    manager->registerLoader(loader);
    const Int2 sizes[] = {{256, 256}, {512, 512}, {1024, 768}, {333, 200}, {2048, 2048}, {64, 64}};
    const TexturePixelFormat formats[] = {TexturePixelFormat::bgra8, TexturePixelFormat::rgba16};
    const TextureStorageMode modes[] = {TextureStorageMode::shared, TextureStorageMode::gpu, TextureStorageMode::aliased};
    // The fixed seed repeats the same series of draws in every run, over 6 × 2 × 3 = 36 possible
    // descriptors.
    std::mt19937 random(7);
    // Pooled memory keeps its GPU texture; an aliased texture is new, placed in a pooled heap.
    std::unordered_set<const void*> seen;
    int64_t requests = 0, reused = 0;
    std::vector<std::shared_ptr<Texture>> held;
    for (auto _ : state) {
        TextureDescriptor d = TextureDescriptor::create(sizes[random() % 6], formats[random() % 2]);
        d.storageMode = modes[random() % 3];
        const std::shared_ptr<Texture> t = getAndCaptureTexture(*manager, d);
        ++requests;
        const void* memory = t->gpuTexture().heap ? static_cast<const void*>(t->gpuTexture().heap->heap.get())
                                                  : static_cast<const void*>(t->mtlTexture().get());
        // The insert fails when this address was seen before, and that counts as reuse.
        if (!seen.insert(memory).second)
            ++reused;
        held.push_back(t);
        // Up to four textures live at once.
        if (held.size() > 3 || random() % 2) {
            // The oldest goes back first. With three held, a fourth is added and this release
            // brings the count down to three again.
            manager->release(*held.front());
            held.erase(held.begin());
        }
    }
    for (const auto& t : held)
        manager->release(*t);
    manager->waitForAllResourceSaveTasks();
    state.counters["reuse_rate"] = requests ? double(reused) / double(requests) : 0;
    // Read before clearPools, which would otherwise empty what is being measured.
    state.counters["pooled_MB"] = double(loader->gpuTexturePool()->debug_getPooledSize()) / 1e6;
    manager->clearPools();
}
// The first requests find little to reuse, so the rate depends on the number of iterations; fixing
// it keeps runs comparable.
BENCHMARK(texturePoolReuseOfMixedSizes)->Iterations(2000)->UseRealTime();

void offsetAllocatorAllocateAndFree(benchmark::State& state) {
    OffsetAllocator allocator(256 * 1024 * 1024, 131072);
    std::mt19937 random(3);
    std::vector<uint32_t> sizes(4096);
    // Sizes run from 16 to 65,551.
    for (auto& s : sizes)
        s = 16 + random() % 65536;
    std::vector<OffsetAllocator::Allocation> live;
    // Reserved once, and clear() keeps the capacity, so growth of the vector never enters the
    // timed loop.
    live.reserve(sizes.size());
    std::vector<size_t> order(sizes.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Ranges are freed in an order unrelated to their allocation, so free neighbours have to come
    // together in scattered places.
    std::shuffle(order.begin(), order.end(), random);
    for (auto _ : state) {
        for (uint32_t s : sizes)
            if (const auto a = allocator.allocate(s))
                live.push_back(*a);
        // The order holds each index from 0 to 4095 once, so every live allocation is freed
        // exactly once. If only 4000 succeeded, indices 4000 and up are skipped.
        for (size_t i : order)
            if (i < live.size())
                allocator.free(live[i]);
        live.clear();
    }
    // Each size counts twice, for its allocation and its release: 8192 items an iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sizes.size()) * 2);
}
BENCHMARK(offsetAllocatorAllocateAndFree);

}  // namespace
}  // namespace pemlark

// Stands outside the namespaces because it defines the global main.
BENCHMARK_MAIN();
