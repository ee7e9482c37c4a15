// Layered image documents written from pixels: 50 layers of 1920 × 1080 as records with PackBits
// planes and a merged image, beside ImageMagick writing the same layers as a layered RLE PSD (its
// process, reading the raw layers, included); PackBits of one plane beside memcpy of it. One run
// of each, in rounds that take both in turn.
#include "Rounds.hpp"

#include "engine/io/psd/PSDStrings.hpp"
#include "engine/io/psd/PSDWriter.hpp"
#include "engine/storage/StreamReader.hpp"
#include "platform/foundation/FileHandle.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pemlark::bench {
namespace {

constexpr int64_t W = 1920, H = 1080, LAYERS = 50;

// A drawing's layer: transparent but for a band of strokes that moves with the layer.
std::vector<uint8_t> layerPixels(int64_t k) {
    std::vector<uint8_t> bgra(size_t(W * H * 4), 0);
    const int64_t top = (k * 17) % (H - 300);
    for (int64_t y = top; y < top + 300; ++y)
        for (int64_t x = 0; x < W; ++x) {
            if (((x + y + k) / 24) % 3 != 0) continue;
            uint8_t* p = &bgra[size_t((y * W + x) * 4)];
            p[0] = uint8_t(40 + k), p[1] = uint8_t(x / 8), p[2] = uint8_t(y / 5), p[3] = 255;
        }
    return bgra;
}

bool writeOurs(const std::filesystem::path& path, const std::vector<std::vector<uint8_t>>& layers) {
    Result<FileHandle> opened = FileHandle::creatingForWriting(path);
    if (!opened) return false;
    FileHandle file = std::move(opened).value();
    BigEndianDataStream b;
    b.write(psd::fourCC("8BPS"));
    b.write(uint16_t(1));
    b.writePadding(6);
    b.write(uint16_t(4));
    b.write(uint32_t(H));
    b.write(uint32_t(W));
    b.write(uint16_t(8));
    b.write(uint16_t(3));
    b.write(uint32_t(0));
    b.write(uint32_t(0));
    if (psd::flush(b, file)) return false;
    const uint64_t section = file.offset().value();
    if (psd::writeUInt32ToFile(0, b, file) || psd::writeUInt32ToFile(0, b, file) || psd::writeUInt16ToFile(0, b, file))
        return false;
    std::vector<psd::LayerRecordToEncode> records(layers.size());
    std::vector<BigEndianDataStream> planes(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        psd::LayerRecord& r = records[i].record;
        for (const auto id : {psd::LayerRecord::ChannelId::red, psd::LayerRecord::ChannelId::green,
                              psd::LayerRecord::ChannelId::blue, psd::LayerRecord::ChannelId::transparencyMask})
            r.channels.push_back({id, 0, nullptr});
        r.channelCount = 4;
        r.bottom = H, r.right = W;
        r.name = "Layer " + std::to_string(i + 1);
        psd::writeLayerChannelsRLE(layers[i], planes[i], r, W, H);
        if (psd::writeLayerRecord(b, records, file, i, {W, H})) return false;
    }
    for (BigEndianDataStream& plane : planes)
        if (psd::flush(plane, file)) return false;
    if (psd::patchLayerCount(file, section + 8, int64_t(records.size()), b) || psd::patchLength32(section + 4, 2, b, file) ||
        psd::writeUInt32ToFile(0, b, file) || psd::patchLength32(section, 1, b, file))
        return false;
    b.write(uint16_t(1));
    b.writePadding(4 * H * 2);
    psd::writeMergedImageRLE(layers.back(), H, W, b, 2);
    return !psd::flush(b, file);
}

void layersBesideImageMagick(benchmark::State& state) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) return state.SkipWithError("ImageMagick is missing");
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("psd-export-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::vector<std::vector<uint8_t>> layers;
    for (int64_t k = 0; k < LAYERS; ++k) {
        layers.push_back(layerPixels(k));
        std::vector<uint8_t> rgba = layers.back();
        for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
        const std::filesystem::path raw = dir / ("layer" + std::to_string(k) + ".rgba");
        std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(rgba.data()), std::streamsize(rgba.size()));
    }
    // The first image is the document's composite, the others its layers.
    const std::string command = "convert -size " + std::to_string(W) + "x" + std::to_string(H) + " -depth 8 " +
                                "rgba:" + (dir / "layer49.rgba").string() + " -size " + std::to_string(W) + "x" +
                                std::to_string(H) + " -depth 8" + [&] {
                                    std::string s;
                                    for (int64_t k = 0; k < LAYERS; ++k)
                                        s += " rgba:" + (dir / ("layer" + std::to_string(k) + ".rgba")).string();
                                    return s;
                                }() + " -compress RLE " + (dir / "magick.psd").string();
    Rounds rounds(1);
    for (auto _ : state) {
        double ours = secondsOnce([&] {
            if (!writeOurs(dir / "ours.psd", layers)) state.SkipWithError("our writer failed");
        });
        double magick = secondsOnce([&] {
            if (std::system(command.c_str()) != 0) state.SkipWithError("convert failed");
        });
        rounds.work.push_back(ours);
        rounds.peers[0].push_back(magick);
        state.SetIterationTime(ours);
    }
    const double bytes = double(LAYERS * W * H * 4);
    state.counters["ours_ms"] = rounds.workSeconds() * 1e3;
    state.counters["magick_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["ours_vs_magick"] = rounds.ratio(0);
    state.counters["ours_MBps"] = bytes / 1e6 / rounds.workSeconds();
    state.counters["ours_MB"] = double(std::filesystem::file_size(dir / "ours.psd")) / 1e6;
    state.counters["magick_MB"] = double(std::filesystem::file_size(dir / "magick.psd")) / 1e6;
    std::filesystem::remove_all(dir);
}
BENCHMARK(layersBesideImageMagick)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void packBitsBesideMemcpy(benchmark::State& state) {
    const std::vector<uint8_t> bgra = layerPixels(3);
    std::vector<uint8_t> plane(size_t(W * H));
    Rounds rounds(1);
    for (auto _ : state) {
        BigEndianDataStream out;
        out.reserveCapacity(W * H * 2);
        const double packed = secondsOnce([&] {
            for (int64_t y = 0; y < H; ++y) psd::encodeRLERow(out, &bgra[size_t(y * W * 4 + 2)], W, 4);
        });
        const double copied = secondsOnce([&] { std::memcpy(plane.data(), bgra.data(), plane.size()); });
        benchmark::DoNotOptimize(plane.data());
        rounds.work.push_back(packed);
        rounds.peers[0].push_back(copied);
        state.SetIterationTime(packed);
    }
    state.counters["packbits_ms"] = rounds.workSeconds() * 1e3;
    state.counters["memcpy_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["packbits_vs_memcpy"] = rounds.ratio(0);
}
BENCHMARK(packBitsBesideMemcpy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark::bench

BENCHMARK_MAIN();
