// Layered image documents.
// - 100 layers of 512 × 512 raw planes: the read from memory beside a copy of the document's
//   bytes, the import into a new clip of an open project beside a copy of the layers' pixels.
// - A 4096 × 4096 canvas tiled by 100 layers of about 410 × 410 (10 × 10 tiles; 100 full-canvas
//   layers would need 6.7 GB at 8 bits), with alpha, at 8, 16 and 32 bits, run-length or zip with
//   prediction: our read plus each layer's pixels beside MagickCore's BlobToImage of the same bytes,
//   time and peak resident memory of each. The layers hold gradients with noisy cells; the merged
//   image is a flat white plane under the same compression, which MagickCore decodes and our
//   reader leaves alone when the document has layers. MagickCore 6 refuses 32-bit zip with
//   prediction in layers; that row keeps our counters and names the refusal in its label.
// - The decoding of one 4096 × 4096 plane, PackBits and zip with prediction, beside memcpy of the
//   decoded plane.
// - The import of that canvas's 8-bit run-length document from its file into a new project, as a
//   picked file is imported: the rise of the peak resident memory of the read alone and of the
//   whole import, beside the layers' decoded pixels (BGRA, 4 bytes a pixel), and the resident
//   memory (and its peak) of the project it makes once opened by a fresh process with its scene
//   and every texture of its frame loaded, beside the package's size and the decoded pixels.
// The documents, data, cache and temporary folders are redirected into a temporary folder.
#include "ChildProcess.hpp"
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/core/PSDOptions.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/io/psd/PSDChannelPixels.hpp"
#include "engine/io/psd/PSDImport.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/io/psd/PSDWriter.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/StreamReader.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/io/PSDTestDocument.hpp"

#include <benchmark/benchmark.h>
#include <magick/MagickCore.h>
#include <zlib.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::bench {
namespace {

using namespace psd::psdtest;

constexpr int32_t SIDE = 512;
constexpr int LAYERS = 100;

// 100 opaque layers of raw planes, each of its own grey, on a canvas of their size.
Bytes documentBytes() {
    TestDocument d;
    d.width = SIDE, d.height = SIDE;
    for (int i = 0; i < LAYERS; ++i) {
        TestLayer l;
        l.name = "L" + std::to_string(i);
        l.right = SIDE, l.bottom = SIDE;
        for (int16_t c = 0; c < 3; ++c) l.channels.push_back({c, 0, Bytes(size_t(SIDE * SIDE), uint8_t(i + c))});
        d.layers.push_back(std::move(l));
    }
    d.merged = Bytes(size_t(SIDE * SIDE * 3), 0);
    return d.bytes();
}

struct Stage {
    std::shared_ptr<Engine> engine = Engine::make();
    std::shared_ptr<Project> project;
    Bytes bytes = documentBytes();

    Stage() {
        ProjectLibrary& library = engine->projectManager()->library();
        project = library.createProject(
            ProjectConfig{"PSD", {SIDE, SIDE}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
            std::nullopt, true, engine->projectLibraryServices());
        library.openProject(project, engine->projectLibraryServices());
    }
    ~Stage() {
        dispatch::drainMainQueue();
        engine->projectManager()->library().closeProject(*project, engine->projectLibraryServices());
        dispatch::drainMainQueue();
        engine->projectManager()->library().deleteProject(project->id());
    }
    [[nodiscard]] psd::PSDInfo read() const {
        Progress progress;
        auto info = psd::readPSDInfo(bytes.data(), int64_t(bytes.size()), "bench.psd", {}, progress);
        if (!info) std::abort();
        return std::move(info.value());
    }
};

void readHundredLayers(benchmark::State& state) {
    Stage stage;
    Rounds rounds(1);
    std::vector<uint8_t> copy(stage.bytes.size());
    for (auto _ : state) {
        const double seconds = secondsOnce([&] { benchmark::DoNotOptimize(stage.read()); });
        state.SetIterationTime(seconds);
        rounds.work.push_back(seconds);
        rounds.peers[0].push_back(secondsOnce([&] {
            std::memcpy(copy.data(), stage.bytes.data(), copy.size());
            benchmark::DoNotOptimize(copy.data());
        }));
    }
    state.counters["memcpy_ms"] = rounds.peerSeconds(0) * 1000;
    state.counters["ratio_vs_memcpy"] = rounds.ratio(0);
}

void importHundredLayers(benchmark::State& state) {
    Stage stage;
    const psd::PSDInfo info = stage.read();
    Rounds rounds(1);
    const size_t layerBytes = size_t(SIDE * SIDE * 4);
    std::vector<uint8_t> source(layerBytes * LAYERS, 7), copy(layerBytes * LAYERS);
    for (auto _ : state) {
        psd::PSDImportContext context;
        const double seconds = secondsOnce([&] {
            benchmark::DoNotOptimize(psd::importIntoProject(info, nullptr, stage.project, *stage.engine, nullptr, {},
                                                            context, false));
        });
        state.SetIterationTime(seconds);
        rounds.work.push_back(seconds);
        rounds.peers[0].push_back(secondsOnce([&] {
            for (int i = 0; i < LAYERS; ++i)
                std::memcpy(copy.data() + layerBytes * size_t(i), source.data() + layerBytes * size_t(i), layerBytes);
            benchmark::DoNotOptimize(copy.data());
        }));
    }
    state.counters["memcpy_ms"] = rounds.peerSeconds(0) * 1000;
    state.counters["ratio_vs_memcpy"] = rounds.ratio(0);
}

BENCHMARK(readHundredLayers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(importHundredLayers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// ---- The 4096 × 4096 canvas of 100 tiles ----

constexpr int64_t CANVAS = 4096;
constexpr int64_t TILES = 10;  // per side

// A tile's edge: tiles are 409 or 410 pixels wide.
int64_t tileEdge(int64_t k) { return k * CANVAS / TILES; }

// A sample in [0, 1): a gradient per channel and layer, with noise in every other 32-pixel cell.
double tileSample(int64_t x, int64_t y, int64_t channel, int64_t layer) {
    const int64_t ramp = x * (channel + 1) / 4 + y / 2 + layer * 13;
    double v = double(ramp % 256) / 256.0;
    if (((x >> 5) ^ (y >> 5)) & 1) {
        uint32_t h = uint32_t(x * 73856093) ^ uint32_t(y * 19349663) ^ uint32_t(channel * 83492791 + layer);
        h ^= h >> 13, h *= 0x5bd1e995u, h ^= h >> 15;
        v += double(h & 7) / 256.0;
    }
    return v < 1.0 ? v : v - 1.0;
}

// One big-endian sample of the depth, appended.
void appendSample(Bytes& out, double v, int64_t bits) {
    if (bits == 8) {
        out.push_back(uint8_t(v * 255.0 + 0.5));
    } else if (bits == 16) {
        const auto s = uint16_t(v * 65535.0 + 0.5);
        out.push_back(uint8_t(s >> 8)), out.push_back(uint8_t(s));
    } else {
        const auto s = std::bit_cast<uint32_t>(float(v));
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(s >> shift));
    }
}

// Horizontal prediction of each row of width samples, as zip with prediction stores it: byte
// deltas at 8 bits, 16-bit big-endian deltas at 16, and at 32 the row split into its four byte
// planes (most significant first) followed by byte deltas over the whole row.
void predictRows(Bytes& plane, int64_t width, int64_t bits) {
    const int64_t rowBytes = width * bits / 8;
    Bytes shuffled(static_cast<size_t>(rowBytes));
    for (int64_t start = 0; start + rowBytes <= int64_t(plane.size()); start += rowBytes) {
        uint8_t* row = plane.data() + start;
        if (bits == 16) {
            for (int64_t x = width - 1; x > 0; --x) {
                const auto cur = uint16_t(row[2 * x] << 8 | row[2 * x + 1]);
                const auto prev = uint16_t(row[2 * x - 2] << 8 | row[2 * x - 1]);
                const auto d = uint16_t(cur - prev);
                row[2 * x] = uint8_t(d >> 8), row[2 * x + 1] = uint8_t(d);
            }
            continue;
        }
        if (bits == 32) {
            for (int64_t x = 0; x < width; ++x)
                for (int64_t b = 0; b < 4; ++b) shuffled[size_t(b * width + x)] = row[4 * x + b];
            std::memcpy(row, shuffled.data(), size_t(rowBytes));
        }
        for (int64_t i = rowBytes - 1; i > 0; --i) row[i] = uint8_t(row[i] - row[i - 1]);
    }
}

Bytes zlibCompressed(const Bytes& data) {
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), uLong(data.size()), Z_DEFAULT_COMPRESSION) != Z_OK) std::abort();
    out.resize(size);
    return out;
}

// Planes of height rows, one after the other, as compressed channel data after the code: for
// run-length, the row counts of every plane first, then the rows.
Bytes encodedPlanes(std::vector<Bytes> planes, int64_t width, int64_t height, int64_t bits,
                    psd::PSDCompression compression) {
    if (compression == psd::PSDCompression::zipWithPrediction) {
        Bytes all;
        for (Bytes& plane : planes) {
            predictRows(plane, width, bits);
            all.insert(all.end(), plane.begin(), plane.end());
        }
        return zlibCompressed(all);
    }
    const int64_t rowBytes = width * bits / 8;
    Bytes counts;
    BigEndianDataStream rows;
    for (const Bytes& plane : planes)
        for (int64_t y = 0; y < height; ++y) {
            const size_t before = rows.data.size();
            psd::encodeRLERow(rows, plane.data() + y * rowBytes, rowBytes, 1);
            const size_t count = rows.data.size() - before;
            counts.push_back(uint8_t(count >> 8)), counts.push_back(uint8_t(count));
        }
    return concat({counts, bytesOf(rows)});
}

// The canvas's document at the depth and compression.
Bytes tiledDocument(int64_t bits, psd::PSDCompression compression) {
    TestDocument d;
    d.width = uint32_t(CANVAS), d.height = uint32_t(CANVAS);
    d.depth = uint16_t(bits);
    for (int64_t ty = 0; ty < TILES; ++ty)
        for (int64_t tx = 0; tx < TILES; ++tx) {
            const int64_t index = ty * TILES + tx;
            TestLayer l;
            l.name = "T" + std::to_string(index);
            l.left = int32_t(tileEdge(tx)), l.right = int32_t(tileEdge(tx + 1));
            l.top = int32_t(tileEdge(ty)), l.bottom = int32_t(tileEdge(ty + 1));
            const int64_t w = l.right - l.left, h = l.bottom - l.top;
            for (const int16_t id : {int16_t(-1), int16_t(0), int16_t(1), int16_t(2)}) {
                Bytes plane;
                plane.reserve(size_t(w * h * bits / 8));
                for (int64_t y = 0; y < h; ++y)
                    for (int64_t x = 0; x < w; ++x)
                        appendSample(plane, id < 0 ? 1.0 - 1e-9 : tileSample(l.left + x, l.top + y, id, index), bits);
                l.channels.push_back({id, uint16_t(compression), encodedPlanes({std::move(plane)}, w, h, bits, compression)});
            }
            d.layers.push_back(std::move(l));
        }
    Bytes white;
    for (int64_t i = 0; i < CANVAS * CANVAS; ++i) appendSample(white, 1.0 - 1e-9, bits);
    d.mergedCompression = uint16_t(compression);
    d.merged = encodedPlanes({white, white, white}, CANVAS, CANVAS, bits, compression);
    return d.bytes();
}

// This process's resident memory, in bytes, of the /proc/self/status line starting with key.
size_t statusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stoul(line.substr(std::strlen(key))) * 1024;
    return 0;
}

// The time of work, and the rise of the peak resident memory over what was resident before it.
double secondsAndPeak(const std::function<void()>& work, size_t& peakBytes) {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const size_t before = statusBytes("VmRSS:");
    const double seconds = secondsOnce(work);
    const size_t peak = statusBytes("VmHWM:");
    peakBytes = peak > before ? peak - before : 0;
    return seconds;
}

// Our read as the import needs it: the document, then every layer's pixels.
struct OurDocument {
    psd::PSDInfo info;
    std::vector<std::vector<uint8_t>> pixels;
};

OurDocument readWithPixels(const Bytes& bytes) {
    Progress progress;
    auto info = psd::readPSDInfo(bytes.data(), int64_t(bytes.size()), "bench.psd", {}, progress);
    if (!info) std::abort();
    OurDocument out{std::move(info.value()), {}};
    for (const psd::LayerRecord& record : out.info.layers) {
        psd::ComponentOrder order{-1, -1, -1, -1};
        int64_t mask = -1;
        for (size_t i = 0; i < record.channels.size(); ++i) switch (record.channels[i].id) {
            case psd::LayerRecord::ChannelId::blue: order[0] = int64_t(i); break;
            case psd::LayerRecord::ChannelId::green: order[1] = int64_t(i); break;
            case psd::LayerRecord::ChannelId::red: order[2] = int64_t(i); break;
            case psd::LayerRecord::ChannelId::transparencyMask: order[3] = int64_t(i); break;
            case psd::LayerRecord::ChannelId::userSuppliedMask: mask = int64_t(i); break;
            default: break;
            }
        std::vector<uint8_t>& pixels = out.pixels.emplace_back(size_t((record.right - record.left) *
                                                                      (record.bottom - record.top) * 4));
        psd::makeLayerPixels(pixels, record, 4, out.info, order, mask);
    }
    return out;
}

void startMagick() {
    static const bool started = [] {
        MagickCoreGenesis("psd_bench", MagickFalse);
        return true;
    }();
    (void)started;
}

// Our read with pixels beside MagickCore reading the same bytes. Where MagickCore refuses the
// document, the row keeps our counters and names MagickCore's reason in its label.
void readTiledCanvas(benchmark::State& state) {
    const int64_t bits = state.range(0);
    const auto compression = psd::PSDCompression(state.range(1));
    std::string label = "4096² canvas, 100 tiles of 410², " + std::to_string(bits) + " bits, " +
                        (compression == psd::PSDCompression::rle ? "RLE" : "zip with prediction");
    startMagick();
    const Bytes bytes = tiledDocument(bits, compression);
    Rounds rounds(1);
    size_t oursPeak = 0, magickPeak = 0, magickImages = 0;
    std::string magickFailure;
    for (auto _ : state) {
        std::optional<OurDocument> ours;
        const double seconds = secondsAndPeak([&] { ours = readWithPixels(bytes); }, oursPeak);
        if (ours->info.layers.size() != size_t(TILES * TILES)) std::abort();
        // A pixel of the last tile, so that a wrong encoder cannot pass for a fast decoder.
        const int64_t last = TILES * TILES - 1, x = 37, y = 101;
        const int64_t tileWidth = CANVAS - tileEdge(TILES - 1);
        Bytes sample;
        appendSample(sample, tileSample(tileEdge(TILES - 1) + x, tileEdge(TILES - 1) + y, 0, last), bits);
        const int red = ours->pixels[size_t(last)][size_t((y * tileWidth + x) * 4 + 2)];
        if (std::abs(red - int(psd::sampleByte(sample, 0, bits).value_or(0))) > 1) std::abort();
        ours.reset();
        state.SetIterationTime(seconds);
        rounds.work.push_back(seconds);

        ImageInfo* imageInfo = AcquireImageInfo();
        ExceptionInfo* exception = AcquireExceptionInfo();
        Image* images = nullptr;
        const double magickSeconds = secondsAndPeak(
            [&] { images = BlobToImage(imageInfo, bytes.data(), bytes.size(), exception); }, magickPeak);
        if (images) {
            rounds.peers[0].push_back(magickSeconds);
            magickImages = GetImageListLength(images);
            DestroyImageList(images);
        } else {
            magickFailure = exception->reason ? exception->reason : "no image";
        }
        DestroyExceptionInfo(exception);
        DestroyImageInfo(imageInfo);
    }
    state.counters["document_mb"] = double(bytes.size()) / 1e6;
    state.counters["ours_ms"] = rounds.workSeconds() * 1e3;
    state.counters["ours_peak_mb"] = double(oursPeak) / 1e6;
    if (magickFailure.empty()) {
        state.counters["magick_ms"] = rounds.peerSeconds(0) * 1e3;
        state.counters["ratio"] = rounds.ratio(0);
        state.counters["magick_peak_mb"] = double(magickPeak) / 1e6;
        state.counters["magick_images"] = double(magickImages);
    } else {
        label += "; MagickCore refuses it: " + magickFailure;
    }
    state.SetLabel(label);
}

BENCHMARK(readTiledCanvas)
    ->ArgNames({"bits", "compression"})
    ->ArgsProduct({{8, 16, 32}, {int64_t(psd::PSDCompression::rle), int64_t(psd::PSDCompression::zipWithPrediction)}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// One 4096 × 4096 channel decoded beside memcpy of its decoded bytes.
void decodePlane(benchmark::State& state) {
    const int64_t bits = state.range(0);
    const auto compression = psd::PSDCompression(state.range(1));
    state.SetLabel("4096² plane, " + std::to_string(bits) + " bits, " +
                   (compression == psd::PSDCompression::rle ? "PackBits" : "zip with prediction"));
    Bytes plane;
    plane.reserve(size_t(CANVAS * CANVAS * bits / 8));
    for (int64_t y = 0; y < CANVAS; ++y)
        for (int64_t x = 0; x < CANVAS; ++x) appendSample(plane, tileSample(x, y, 0, 0), bits);
    const size_t decodedBytes = plane.size();
    BigEndianDataStream channel;
    channel.write(uint16_t(compression));
    append(channel, encodedPlanes({std::move(plane)}, CANVAS, CANVAS, bits, compression));
    const Bytes stored = bytesOf(channel);

    psd::PSDInfo info;
    info.bitsPerChannel = bits;
    psd::LayerRecord record;
    record.right = CANVAS, record.bottom = CANVAS;
    record.channelCount = 1;
    Rounds rounds(1);
    std::vector<uint8_t> source(decodedBytes, 7), copy(decodedBytes);
    for (auto _ : state) {
        record.channels = {{psd::LayerRecord::ChannelId::red, int64_t(stored.size()),
                            std::make_shared<psd::LayerRecord::ChannelData>()}};
        StreamReader reader(BigEndianPointerStream(stored.data(), int64_t(stored.size())));
        const double seconds = secondsOnce([&] {
            if (psd::readLayerChannelData(reader, record, info, false)) std::abort();
        });
        if (record.channels[0].data->bytes->size() != decodedBytes) std::abort();
        state.SetIterationTime(seconds);
        rounds.work.push_back(seconds);
        rounds.peers[0].push_back(secondsOnce([&] {
            std::memcpy(copy.data(), source.data(), decodedBytes);
            benchmark::DoNotOptimize(copy.data());
        }));
    }
    state.counters["stored_mb"] = double(stored.size()) / 1e6;
    state.counters["memcpy_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["ratio_vs_memcpy"] = rounds.ratio(0);
}

BENCHMARK(decodePlane)
    ->ArgNames({"bits", "compression"})
    ->Args({8, int64_t(psd::PSDCompression::rle)})
    ->Args({8, int64_t(psd::PSDCompression::zipWithPrediction)})
    ->Args({16, int64_t(psd::PSDCompression::zipWithPrediction)})
    ->Args({32, int64_t(psd::PSDCompression::zipWithPrediction)})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

// Run as `psd_bench --open-project <id> <report file>` with the user's folders of the run that
// made the project: a fresh engine opens it from the library, loads its scene and every texture
// its frame draws, and writes the rise of its resident memory over the engine's own to the file,
// then that of its peak.
constexpr std::string_view OPEN_PROJECT = "--open-project";

int openProjectAndReport(const GUID& id, const std::filesystem::path& report) {
    auto engine = Engine::make();
    ProjectLibrary& library = engine->projectManager()->library();
    library.loadProjects();
    const std::shared_ptr<Project> project = library.getProject(id);
    if (!project) return 1;
    dispatch::drainMainQueue();
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const size_t before = statusBytes("VmRSS:");
    library.openProject(project, engine->projectLibraryServices());
    const auto scene = engine->animationClips()->get(project->scenes().front(), project->id());
    if (!scene) return 1;
    std::vector<std::shared_ptr<Texture>> textures;
    for (const auto& [layerId, layer] : scene->layers)
        if (const auto pixels = std::dynamic_pointer_cast<PixelLayer>(layer))
            if (const std::optional<SharedTexture> texture = pixels->getTexture(*project->resources()))
                textures.push_back(std::dynamic_pointer_cast<Texture>(
                    engine->resourceManager()->getAndCapture(std::make_shared<TextureHandle>(texture->texture), false)));
    if (textures.size() != size_t(TILES * TILES) || std::ranges::count(textures, nullptr) > 0) return 1;
    dispatch::drainMainQueue();
    const size_t after = statusBytes("VmRSS:"), peak = statusBytes("VmHWM:");
    std::ofstream(report) << (after > before ? after - before : 0) << ' ' << (peak > before ? peak - before : 0);
    for (const auto& texture : textures) engine->resourceManager()->release(texture);
    library.closeProject(*project, engine->projectLibraryServices());
    return 0;
}

struct Opened {
    size_t rise = 0, peakRise = 0;
};

// The resident rises of opening the library's project in a fresh process; none on a failure.
std::optional<Opened> openedInAFreshProcess(const GUID& id) {
    const std::filesystem::path report = std::filesystem::temp_directory_path() / "opened.txt";
    const ChildRun run = command(std::filesystem::temp_directory_path(),
                                 {"/proc/self/exe", std::string(OPEN_PROJECT), id.text(), report.string()});
    Opened opened;
    if (!run.ok || !(std::ifstream(report) >> opened.rise >> opened.peakRise)) return std::nullopt;
    std::filesystem::remove(report);
    return opened;
}

// The canvas's 8-bit run-length document imported from its file into a new project: the file
// read into memory and the document read (as the import does off the main thread), then its
// conversion, saved; measured once each.
void importTiledCanvasIntoNewProject(benchmark::State& state) {
    const Bytes bytes = tiledDocument(8, psd::PSDCompression::rle);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "tiled.psd";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const double decodedBytes = double(CANVAS) * double(CANVAS) * 4;
    auto engine = Engine::make();
    size_t readPeak = 0, importPeak = 0, openRise = 0, openPeak = 0;
    double packageBytes = 0;
    for (auto _ : state) {
        std::optional<GUID> made;
        const auto readFile = [&] {
            std::ifstream in(file, std::ios::binary);
            return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        const double readSeconds = secondsAndPeak(
            [&] {
                const std::vector<uint8_t> data = readFile();
                Progress progress;
                auto info = psd::readPSDInfo(data.data(), int64_t(data.size()), "tiled.psd", {}, progress);
                if (!info) std::abort();
            },
            readPeak);
        const double importSeconds = secondsAndPeak(
            [&] {
                std::vector<std::byte> picked(size_t(std::filesystem::file_size(file)));
                std::ifstream(file, std::ios::binary)
                    .read(reinterpret_cast<char*>(picked.data()), std::streamsize(picked.size()));
                bool done = false;
                Import::startPSDImportTask(std::move(picked), "tiled", engine, nullptr, std::make_shared<Progress>(),
                                           [&](std::optional<ImportResult> result, std::optional<Error>) {
                                               if (!result || !result->id) std::abort();
                                               made = result->id;
                                               done = true;
                                           });
                while (!done)
                    if (dispatch::drainMainQueue() == 0) ::usleep(1000);
            },
            importPeak);
        state.SetIterationTime(importSeconds);
        state.counters["read_ms"] = readSeconds * 1e3;
        ProjectLibrary& library = engine->projectManager()->library();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(ProjectPaths::projectFolderPath(*made)))
            if (entry.is_regular_file()) packageBytes += double(entry.file_size());
        const std::optional<Opened> opened = openedInAFreshProcess(*made);
        if (!opened) std::abort();
        openRise = opened->rise;
        openPeak = opened->peakRise;
        library.deleteProject(*made);
    }
    std::filesystem::remove(file);
    state.counters["file_mb"] = double(bytes.size()) / 1e6;
    state.counters["decoded_mb"] = decodedBytes / 1e6;
    state.counters["read_peak_mb"] = double(readPeak) / 1e6;
    state.counters["import_peak_mb"] = double(importPeak) / 1e6;
    state.counters["import_peak_vs_decoded"] = double(importPeak) / decodedBytes;
    state.counters["package_mb"] = packageBytes / 1e6;
    state.counters["opened_resident_mb"] = double(openRise) / 1e6;
    state.counters["opened_vs_package"] = packageBytes > 0 ? double(openRise) / packageBytes : 0;
    state.counters["open_peak_mb"] = double(openPeak) / 1e6;
    state.counters["opened_vs_decoded"] = double(openRise) / decodedBytes;
}

BENCHMARK(importTiledCanvasIntoNewProject)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace pemlark::bench

int main(int argc, char** argv) {
    if (argc == 4 && argv[1] == pemlark::bench::OPEN_PROJECT)
        return pemlark::bench::openProjectAndReport(pemlark::GUID(argv[2]), argv[3]);
    return pemlark::bench::runBenchmarksInUserFolders(
        argc, argv, std::filesystem::temp_directory_path() / ("pemlark-psd-bench-" + std::to_string(::getpid())));
}
