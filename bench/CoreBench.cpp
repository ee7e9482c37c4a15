// Engine texture files of 2048 x 2048 and 4096 x 4096 bgra8 layers, written and read, compressed
// and not, in MB/s of pixels, with the compression ratio of a typical drawing (mostly transparent,
// with strokes) beside the lz4 library's default frame compression of the same bytes; and the
// latency of get-and-capture for a cached and an uncached resource (a CPU blob read from a file).
// pmtxVersusLz4 sets the file beside the lz4 tool's `lz4 -1` and liblz4's frame decoding.
#include "engine/core/EngineTextureFile.hpp"
#include "engine/core/ResourceManager.hpp"

#include <benchmark/benchmark.h>
#include <lz4frame.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <vector>

using namespace pemlark;

namespace {

using Bytes = std::vector<std::byte>;

// Transparent, with a few hundred anti-aliased strokes of varying colour.
const Bytes& drawing(int64_t side) {
    // One entry per side, filled on the first request and shared by the benchmarks that ask for
    // that size. Inserting into a std::map does not move its other elements, so a reference
    // returned for 2048 stays valid after 4096 is added.
    static std::map<int64_t, Bytes> cache;
    Bytes& pixels = cache[side];
    if (!pixels.empty()) return pixels;
    // The product is taken in int64_t before the cast: 2048 gives 16,777,216 bytes and 4096 gives
    // 67,108,864. Zero bytes mean transparent black, the background that the strokes are painted
    // over.
    pixels.assign(size_t(side * side * 4), std::byte{0});
    // Seeding with the side makes the strokes of a given size the same in each run, so compression
    // ratios can be compared between runs.
    std::mt19937 random{static_cast<uint32_t>(side)};
    // 256 strokes at 2048 and 512 at 4096. The strokes double while the area grows fourfold, so
    // the larger drawing is emptier and its ratio is not directly comparable with the smaller
    // one's.
    const int strokes = int(side / 8);
    for (int s = 0; s < strokes; ++s) {
        double x = double(random() % uint32_t(side)), y = double(random() % uint32_t(side));
        // The remainder is 0 to 627, so the angle runs from 0 to 6.27 radians, just under a full
        // turn.
        const double angle = double(random() % 628) / 100.0;
        const uint8_t b = uint8_t(random()), g = uint8_t(random()), r = uint8_t(random());
        const int length = 50 + int(random() % 400);
        for (int step = 0; step < length; ++step) {
            // Each step advances one pixel along a heading that turns by 0.01 radians, so a stroke
            // follows an arc of about 100 pixels' radius. Its length is 50 to 449 steps.
            x += std::cos(angle + step * 0.01);
            y += std::sin(angle + step * 0.01);
            // Stamps a 5 x 5 brush at each step. The 12 pixels with |dx| + |dy| of 3 or more get
            // alpha 96, the other 13 get 255. Stamps overwrite rather than blend, so where they
            // overlap the last one wins.
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int64_t px = int64_t(x) + dx, py = int64_t(y) + dy;
                    // A stroke may start at the border or wander out of the drawing. Its outside
                    // pixels are dropped one by one, and the stroke goes on because it may come
                    // back in.
                    if (px < 0 || py < 0 || px >= side || py >= side) continue;
                    const int edge = std::abs(dx) + std::abs(dy);
                    const uint8_t a = uint8_t(edge >= 3 ? 96 : 255);
                    std::byte* p = &pixels[size_t((py * side + px) * 4)];
                    // Colour is stored premultiplied by alpha, in b, g, r, a order. The product is
                    // computed as int and cannot overflow: a blue of 200 at the edge becomes 200 *
                    // 96 / 255 = 75.
                    p[0] = std::byte(b * a / 255);
                    p[1] = std::byte(g * a / 255);
                    p[2] = std::byte(r * a / 255);
                    p[3] = std::byte(a);
                }
        }
    }
    return pixels;
}

// Times encoding alone: the drawing is made before the loop, while allocating the returned file is
// part of each iteration. The input does not change, so the size left by the last iteration stands
// for the run.
void writeFile(benchmark::State& state, PMTXCompression compression) {
    const int64_t side = state.range(0);
    const Bytes& pixels = drawing(side);
    size_t fileSize = 0;
    for (auto _ : state) {
        Result<Bytes> file = encodePMTX(pixels, side, side, gpu::PixelFormat::bgra8Unorm, compression);
        fileSize = file->size();
        benchmark::DoNotOptimize(file->data());
    }
    // Throughput counts the pixel bytes, not the file's, so compressed and uncompressed runs share
    // one scale. The ratio below is pixels over file: 4 means the file is a quarter of the pixels.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
    state.counters["ratio"] = double(pixels.size()) / double(fileSize);
}

// Encodes once outside the timing, then decodes the same file into the same buffer on each
// iteration, so neither encoding nor allocating the destination is measured.
void readFile(benchmark::State& state, PMTXCompression compression) {
    const int64_t side = state.range(0);
    const Bytes& pixels = drawing(side);
    const Bytes file = *encodePMTX(pixels, side, side, gpu::PixelFormat::bgra8Unorm, compression);
    Bytes texture(pixels.size());
    // The target holds a raw pointer into texture, so texture must keep its size and outlive the
    // target's last use.
    const PMTXPixelTarget target{texture.data(), int64_t(texture.size()), side, side, gpu::PixelFormat::bgra8Unorm, 0};
    for (auto _ : state) {
        const PMTXReadOutcome outcome = readEngineTextureFile(file, target);
        // SkipWithError marks the run as failed and stops further iterations, but it does not
        // return: the rest of this iteration and the code after the loop still run.
        if (outcome != PMTXReadOutcome::decoded) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(texture.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}

// BENCHMARK registers a function that takes only the state and reports it under its name, so each
// compression needs its own wrapper. The Arg values below arrive as state.range(0), the side.
void pmtxWriteLz4(benchmark::State& s) { writeFile(s, PMTXCompression::lz4); }
void pmtxWriteUncompressed(benchmark::State& s) { writeFile(s, PMTXCompression::uncompressed); }
void pmtxReadLz4(benchmark::State& s) { readFile(s, PMTXCompression::lz4); }
void pmtxReadUncompressed(benchmark::State& s) { readFile(s, PMTXCompression::uncompressed); }
BENCHMARK(pmtxWriteLz4)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(pmtxWriteUncompressed)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(pmtxReadLz4)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(pmtxReadUncompressed)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

// The baseline: the lz4 library's frame format with its default preferences.
void lz4FrameCompress(benchmark::State& state) {
    const Bytes& pixels = drawing(state.range(0));
    // The bound covers the worst case for the default preferences, which nullptr selects. The
    // bound and the compression must use the same preferences, or the buffer could be too small.
    Bytes out(LZ4F_compressFrameBound(pixels.size(), nullptr));
    size_t size = 0;
    for (auto _ : state) {
        size = LZ4F_compressFrame(out.data(), out.size(), pixels.data(), pixels.size(), nullptr);
        // LZ4F returns its errors as size_t values, so the result has to be tested before it
        // counts as a length.
        if (LZ4F_isError(size)) state.SkipWithError(LZ4F_getErrorName(size));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
    state.counters["ratio"] = double(pixels.size()) / double(size);
}

void lz4FrameDecompress(benchmark::State& state) {
    const Bytes& pixels = drawing(state.range(0));
    Bytes frame(LZ4F_compressFrameBound(pixels.size(), nullptr));
    // Cuts the buffer from the worst-case bound to the frame's real length, because frame.size()
    // is later passed as the number of input bytes.
    frame.resize(LZ4F_compressFrame(frame.data(), frame.size(), pixels.data(), pixels.size(), nullptr));
    Bytes out(pixels.size());
    LZ4F_dctx* context = nullptr;
    (void)LZ4F_createDecompressionContext(&context, LZ4F_VERSION);
    for (auto _ : state) {
        // Both sizes are in-out arguments: capacity and available input on entry, bytes written
        // and consumed on return. They must be set again on each iteration.
        size_t outSize = out.size(), inSize = frame.size();
        // One context serves all iterations. The reset makes it expect the start of a new frame,
        // whatever state the previous call left.
        LZ4F_resetDecompressionContext(context);
        const size_t result = LZ4F_decompress(context, out.data(), &outSize, frame.data(), &inSize, nullptr);
        if (LZ4F_isError(result) || outSize != pixels.size()) state.SkipWithError("lz4 frame");
        benchmark::DoNotOptimize(out.data());
    }
    LZ4F_freeDecompressionContext(context);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
BENCHMARK(lz4FrameCompress)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(lz4FrameDecompress)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

// The bytes of `lz4 -1` (the lz4 tool, when installed) for pixels; 0 when the tool cannot run.
size_t lz4ToolSize(const Bytes& pixels) {
    // The process id keeps two benchmark runs at the same time from overwriting each other's file.
    const auto path = std::filesystem::temp_directory_path() / ("pemlark-core-bench-pixels-" + std::to_string(::getpid()));
    {
        // The inner block closes the stream, which flushes it, before the tool opens the file.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
    }
    size_t size = 0;
    // With -c the compressed bytes go to standard output, so they can be counted through the pipe
    // and no second file is left behind. The quotes keep a temporary path with spaces as one
    // argument.
    if (FILE* tool = ::popen(("lz4 -1 -c -q '" + path.string() + "' 2>/dev/null").c_str(), "r")) {
        char buffer[1 << 16];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, tool)) > 0;) size += n;
        // The output is read to its end before pclose, so the tool is not stopped halfway through
        // writing. A non-zero status, which includes the shell's answer for a command it cannot
        // find, turns the count into 0.
        if (::pclose(tool) != 0) size = 0;
    }
    std::filesystem::remove(path);
    return size;
}

// The engine texture file of a drawing beside its peers on the same pixels, in one run:
// size_vs_lz4_1 is the file's bytes over those of `lz4 -1`; read_vs_lz4f is the time of reading
// the file into a texture over that of liblz4's frame decompression (default preferences) of the
// pixels, the two timed alternately; unchecked_vs_lz4f reads the same file marked as version 2,
// whose trailing checksum is ignored: the decoding alone, and what the checksum adds.
void pmtxVersusLz4(benchmark::State& state) {
    const int64_t side = state.range(0);
    const Bytes& pixels = drawing(side);
    const Bytes file = *encodePMTX(pixels, side, side, gpu::PixelFormat::bgra8Unorm, PMTXCompression::lz4);
    Bytes unchecked = file;
    unchecked[4] = std::byte{2};
    const size_t toolSize = lz4ToolSize(pixels);
    // After this the loop makes no iterations but the code below it still runs, so the counters
    // guard against dividing by zero.
    if (toolSize == 0) state.SkipWithError("the lz4 tool did not run");
    Bytes frame(LZ4F_compressFrameBound(pixels.size(), nullptr));
    frame.resize(LZ4F_compressFrame(frame.data(), frame.size(), pixels.data(), pixels.size(), nullptr));
    Bytes texture(pixels.size()), out(pixels.size());
    const PMTXPixelTarget target{texture.data(), int64_t(texture.size()), side, side, gpu::PixelFormat::bgra8Unorm, 0};
    LZ4F_dctx* context = nullptr;
    (void)LZ4F_createDecompressionContext(&context, LZ4F_VERSION);
    std::chrono::steady_clock::duration ours{}, peer{}, decodingAlone{};
    for (auto _ : state) {
        // Each iteration times three decodes back to back, so slow changes in machine speed fall
        // on all of them alike. The benchmark's own time covers the three together; the counters
        // hold the separate comparison.
        const auto before = std::chrono::steady_clock::now();
        if (readEngineTextureFile(unchecked, target) != PMTXReadOutcome::decoded) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(texture.data());
        decodingAlone += std::chrono::steady_clock::now() - before;
        const auto start = std::chrono::steady_clock::now();
        if (readEngineTextureFile(file, target) != PMTXReadOutcome::decoded) state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(texture.data());
        const auto middle = std::chrono::steady_clock::now();
        size_t outSize = out.size(), inSize = frame.size();
        LZ4F_resetDecompressionContext(context);
        const size_t result = LZ4F_decompress(context, out.data(), &outSize, frame.data(), &inSize, nullptr);
        if (LZ4F_isError(result) || outSize != pixels.size()) state.SkipWithError("lz4 frame");
        benchmark::DoNotOptimize(out.data());
        const auto end = std::chrono::steady_clock::now();
        ours += middle - start;
        peer += end - middle;
    }
    LZ4F_freeDecompressionContext(context);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
    state.counters["file_bytes"] = double(file.size());
    state.counters["lz4_1_bytes"] = double(toolSize);
    state.counters["size_vs_lz4_1"] = toolSize ? double(file.size()) / double(toolSize) : 0;
    // Both durations are sums over the same iterations, so the count cancels out. With 12 ms for
    // the file and 8 ms for the frame the value is 1.5; below 1 the file reads faster.
    state.counters["read_vs_lz4f"] = peer.count() ? double(ours.count()) / double(peer.count()) : 0;
    state.counters["unchecked_vs_lz4f"] = peer.count() ? double(decodingAlone.count()) / double(peer.count()) : 0;
}
BENCHMARK(pmtxVersusLz4)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

// The type the blobs below are filed under.
constexpr ResourceType BLOB_TYPE = ResourceType::colorPalette;

// A CPU blob read from a file, for the manager without a GPU.
class Blob final : public Resource {
public:
    Blob(GUID id, Bytes data) : mId(std::move(id)), mData(std::move(data)) {}
    const GUID& id() const override { return mId; }
    ResourceType type() const override { return BLOB_TYPE; }
    ResourceReleasePolicy releasePolicy() const override { return mPolicy; }
    void setReleasePolicy(ResourceReleasePolicy policy) override { mPolicy = policy; }
    Date lastModifiedDate() const override { return {}; }
    std::optional<Date> lastPersistedDate() const override { return Date{}; }
    void setLastPersistedDate(std::optional<Date>) override {}
    // This count and the persisted one are both 0, and both dates are a default Date, so a blob
    // reports itself as already persisted and unmodified.
    uint64_t modificationCount() const override { return 0; }
    std::optional<uint64_t> persistedModificationCount() const override { return 0; }
    int64_t sizeInBytes() const override { return int64_t(mData.size()); }
    std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    GUID mId;
    Bytes mData;
    ResourceReleasePolicy mPolicy = ResourceReleasePolicy::cache;
};

class BlobHandle final : public ResourceHandle {
public:
    explicit BlobHandle(GUID id) : mId(std::move(id)) {}
    const GUID& id() const override { return mId; }
    ResourceType type() const override { return BLOB_TYPE; }

private:
    GUID mId;
};

// Defined after BlobHandle because make_shared needs the complete type. Each call makes a new
// handle, equal to the others in id and type.
std::shared_ptr<const ResourceHandle> Blob::getHandle() const { return std::make_shared<BlobHandle>(mId); }

class BlobLoader final : public ResourceLoader {
public:
    explicit BlobLoader(ResourceReleasePolicy policy) : mPolicy(policy) {}
    ResourceType type() const override { return BLOB_TYPE; }
    // Matches the 4096 bytes that getAndCapture writes to the file; change the two together.
    int64_t getRequiredMemory(const ResourceHandle&) const override { return 4096; }
    std::shared_ptr<Resource> create(std::vector<std::byte>& data, const ResourceHandle& handle,
                                     std::shared_ptr<Resource>, std::optional<int64_t>) override {
        // Takes over the bytes by moving them, so the caller's vector no longer holds them. The
        // policy is then set before the blob is handed out, because a new Blob starts with cache.
        auto blob = std::make_shared<Blob>(handle.id(), std::move(data));
        blob->setReleasePolicy(mPolicy);
        return blob;
    }

private:
    ResourceReleasePolicy mPolicy;
};

class FolderResolver final : public PersistentResourcePathResolver {
public:
    explicit FolderResolver(std::filesystem::path folder) : mFolder(std::move(folder)) {}
    std::optional<std::filesystem::path> persistentReadPathForResource(const ResourceHandle& h) const override {
        // The id's text is the file name, so the handle "blob" resolves to the file blob in the
        // folder. The path is returned without checking that the file exists.
        return mFolder / h.id().text();
    }
    std::optional<std::filesystem::path> persistentWritePathForResource(const ResourceHandle& h) const override {
        return mFolder / h.id().text();
    }

private:
    std::filesystem::path mFolder;
};

// cached: the resource stays in the cache between gets; uncached: each release drops it, so
// every get reads the 4 KiB file on a streaming thread.
void getAndCapture(benchmark::State& state, ResourceReleasePolicy policy) {
    const auto folder = std::filesystem::temp_directory_path() / ("pemlark-core-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    {
        std::ofstream out(folder / "blob", std::ios::binary);
        const std::string data(4096, 'b');
        out.write(data.data(), std::streamsize(data.size()));
    }
    auto manager = ResourceManager::make();
    manager->registerLoader(std::make_shared<BlobLoader>(policy));
    manager->addResolver(std::make_shared<FolderResolver>(folder));
    const ResourceHandlePtr handle = std::make_shared<BlobHandle>(GUID("blob"));
    // One untimed get and release first. Under the cache policy this loads the blob, so the timed
    // gets find it there; under destroyImmediate the timed gets still start without it.
    manager->release(manager->getAndCapture(handle, false));
    for (auto _ : state) {
        std::shared_ptr<Resource> resource = manager->getAndCapture(handle, false);
        benchmark::DoNotOptimize(resource.get());
        // Each capture is matched by one release. For the uncached run this release is what makes
        // the next get load the file again.
        manager->release(*resource);
    }
    // Order matters: pending saves finish, then the manager goes, and only then is the folder
    // deleted, so that its files are not removed while the manager may still use them.
    manager->waitForAllResourceSaveTasks();
    manager.reset();
    std::filesystem::remove_all(folder);
}

void getAndCaptureCached(benchmark::State& s) { getAndCapture(s, ResourceReleasePolicy::cache); }
void getAndCaptureUncached(benchmark::State& s) { getAndCapture(s, ResourceReleasePolicy::destroyImmediate); }
BENCHMARK(getAndCaptureCached)->Unit(benchmark::kMicrosecond);
BENCHMARK(getAndCaptureUncached)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
