// Layered image documents:
// - written from pixels: 50 layers of 1920 × 1080 as records with PackBits planes and a merged
//   image, beside ImageMagick writing the same layers as a layered RLE PSD (its process, reading
//   the raw layers, included);
// - a frame-timeline export of a 1920 × 1080 clip of 50 frame-by-frame layers over 60 frames
//   (a 160 × 160 square a drawing, every record rendered; scaled down from 100 frames, over which
//   ImageMagick's run alone took more than two minutes), beside ImageMagick writing the records'
//   pixels the export rendered, at their places, with the merged frame, as a layered RLE PSD; the
//   share of the export that rendering the records and reading them back alone takes;
// - PackBits of one plane beside memcpy of it;
// - the PSD tab's mode change on the export screen (the choice stored, the panels' controls
//   rebuilt, one tick and the dirty redraw) beside a full redraw and a memcpy of the window.
// One run of each, in rounds that take both in turn. The documents, data, cache and temporary
// folders are redirected into a temporary folder before the first benchmark.
#include "ChildProcess.hpp"
#include "ExportScreenSetup.hpp"
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/core/PSDOptions.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/io/export/PSDExporter.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/io/psd/PSDWriter.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/StreamReader.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/FileHandle.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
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
    if (!psd::flush(b, file)) return false;
    const uint64_t section = file.offset().value();
    if (!psd::writeUInt32ToFile(0, b, file) || !psd::writeUInt32ToFile(0, b, file) || !psd::writeUInt16ToFile(0, b, file))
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
        if (!psd::writeLayerRecord(b, records, file, i, {W, H})) return false;
    }
    for (BigEndianDataStream& plane : planes)
        if (!psd::flush(plane, file)) return false;
    if (!psd::patchLayerCount(file, section + 8, int64_t(records.size()), b) ||
        !psd::patchLength32(section + 4, 2, b, file) || !psd::writeUInt32ToFile(0, b, file) ||
        !psd::patchLength32(section, 1, b, file))
        return false;
    b.write(uint16_t(1));
    b.writePadding(4 * H * 2);
    psd::writeMergedImageRLE(layers.back(), H, W, b, 2);
    return psd::flush(b, file).ok();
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
    bench::countMilliseconds(state, rounds, "ours_ms", "magick_ms", "ours_vs_magick");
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
    bench::countMilliseconds(state, rounds, "packbits_ms", "memcpy_ms", "packbits_vs_memcpy");
}
BENCHMARK(packBitsBesideMemcpy)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Scaled down from 100: ImageMagick took 137 s over the 5,000 records of 100 frames.
constexpr int64_t TIMELINE_FRAMES = 60;
constexpr float SQUARE = 160;

// A 1920 × 1080 project at 24 fps opened in an engine, its scene's background hidden, with 50
// frame-by-frame layers of TIMELINE_FRAMES drawings: layer k's drawing f, over frame f alone, holds one square of its own
// colour placed by k and f, so that every record differs from the one before.
struct TimelineStage {
    std::shared_ptr<Engine> engine = Engine::make();
    std::shared_ptr<Project> project;
    std::shared_ptr<AnimationClip> clip;
    std::vector<std::shared_ptr<StandardAnimationLayer>> layers;

    TimelineStage() {
        ProjectLibrary& library = engine->projectManager()->library();
        project = library.createProject(ProjectConfig{"Timeline", {int32_t(W), int32_t(H)}, 24,
                                                      SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
                                        std::nullopt, true, engine->projectLibraryServices());
        library.openProject(project, engine->projectLibraryServices());
        clip = engine->animationClips()->get(project->scenes().front(), project->id());
        for (const auto& [id, layer] : clip->layers) layer->visible = false;
        for (int64_t k = 0; k < LAYERS; ++k) {
            auto layer = std::make_shared<StandardAnimationLayer>(GUID());
            layer->name = "Part " + std::to_string(k + 1);
            clip->layers.add(layer);
            clip->data.animationLayerOrder.push_back(layer->id());
            clip->markLayerAsAdded(layer->id());
            const RGBAColor color{0.2f + 0.015f * float(k), 0.9f - 0.015f * float(k), float(k % 5) / 5.0f, 1};
            for (int64_t f = 1; f <= TIMELINE_FRAMES; ++f) {
                auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), f, f);
                auto shapes = std::make_shared<VectorLayer>(GUID());
                const Float2 o{float(40 + (k % 10) * 180 + f % 7), float(40 + (k / 10) * 200 + f % 11)};
                Path path;
                path.subpaths.push_back({{{o, {}, {}}, {o + Float2{SQUARE, 0}, {}, {}}, {o + Float2{SQUARE, SQUARE}, {}, {}},
                                          {o + Float2{0, SQUARE}, {}, {}}},
                                         true});
                VectorLayerShape shape;
                shape.path = std::move(path);
                shape.fill = Fill::color(color);
                shapes->shapes.push_back(std::move(shape));
                drawing->add(*shapes);
                clip->layers.add(shapes);
                clip->markLayerAsAdded(shapes->id());
                clip->drawings.add(drawing);
                layer->drawings.push_back(drawing->id());
                clip->markDrawingAsAdded(drawing->id());
            }
            clip->markLayerAsUpdated(layer->id());
            layers.push_back(layer);
        }
        // The changes handed to every render data set, as the editor does after an edit: left
        // pending, they would make each record's render update its frame's set again.
        engine->renderDataSets()->setAllNeedUpdate(&clip->refreshFlags);
        clip->cachedData.reset();
        clip->refreshFlags.reset();
    }
    ~TimelineStage() {
        dispatch::drainMainQueue();
        engine->projectManager()->library().closeProject(*project, engine->projectLibraryServices());
        dispatch::drainMainQueue();
        engine->projectManager()->library().deleteProject(project->id());
    }

    [[nodiscard]] ExportContext context() const {
        ExportClipsContext clips;
        clips.currentClipHandle = project->scenes().front();
        clips.lengthOfCurrentClip = TIMELINE_FRAMES;
        clips.absoluteFrameRangesOfAllScenes = {{1, TIMELINE_FRAMES}};
        return ExportContext{engine, project, std::move(clips), std::make_shared<Progress>()};
    }
    // The task driven by the main run loop, which sleeps while nothing is due, to its end.
    template <class Start>
    static void runToEnd(Start start) {
        const dispatch::MainTask task = thenStop(start());
        dispatch::runMainLoop();
    }
    static dispatch::MainTask thenStop(dispatch::MainTask task) {
        co_await task;
        dispatch::stopMainLoop();
    }
};

// One rendered record: straight RGBA of its content and where it lies.
struct RenderedRecord {
    int64_t left = 0, top = 0, width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

// Every record rendered alone as the export renders it (the drawing at its frame, its content's
// bounds, its pixels read back), then the merged frame; the seconds this took, straightening and
// copying out left untimed.
dispatch::MainTask renderTimelineRecords(const TimelineStage& stage, std::vector<RenderedRecord>& records,
                                         std::vector<uint8_t>& merged, double& seconds) {
    ImageExportSettings settings;
    settings.fileType = ExportImageFileType::png;
    settings.range = ExportClipRange::currentClip;
    settings.resolution = {int32_t(W), int32_t(H)};
    settings.resampling = ExportResamplingBehaviour::standard;
    settings.jpegQuality = 1;
    settings.aaQuality = ExportAntialiasingQuality::high;
    ResourceManager& resources = *stage.engine->resourceManager();
    const auto straightRGBA = [](std::vector<std::byte>& pixels) {
        std::vector<uint8_t> rgba(pixels.size());
        for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
            const BGRAPixel p = BGRAPixel{uint8_t(pixels[i]), uint8_t(pixels[i + 1]), uint8_t(pixels[i + 2]),
                                          uint8_t(pixels[i + 3])}.unpremultiplied();
            rgba[i] = p.r, rgba[i + 1] = p.g, rgba[i + 2] = p.b, rgba[i + 3] = p.a;
        }
        return rgba;
    };
    for (int64_t f = 1; f <= TIMELINE_FRAMES; ++f)
        for (const auto& layer : stage.layers) {
            settings.frame = f;
            const auto start = std::chrono::steady_clock::now();
            const auto texture = std::make_shared<std::shared_ptr<Texture>>();
            const dispatch::MainTask rendering =
                exportToTextureOnCurrentThread(stage.context(), settings, layer->drawings[size_t(f - 1)], std::nullopt, texture);
            co_await rendering;
            if (!*texture) co_return;
            const IntRect content = Texture::calculateContentBounds(**texture, std::nullopt);
            std::vector<std::byte> pixels = Texture::getPixelData(**texture, content, 0);
            resources.release(**texture);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            records.push_back({content.origin.x, content.origin.y, content.size.x, content.size.y, straightRGBA(pixels)});
        }
    settings.fileType = ExportImageFileType::tga;
    settings.frame = 1;
    const auto start = std::chrono::steady_clock::now();
    const auto texture = std::make_shared<std::shared_ptr<Texture>>();
    const dispatch::MainTask rendering =
        exportToTextureOnCurrentThread(stage.context(), settings, std::nullopt, std::nullopt, texture);
    co_await rendering;
    if (!*texture) co_return;
    std::vector<std::byte> pixels = Texture::getPixelData(**texture, std::nullopt, 0);
    resources.release(**texture);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    merged = straightRGBA(pixels);
}

// The export's MB/s counts the straight pixels of its records' content and of the merged image.
void frameTimelineBesideImageMagick(benchmark::State& state) {
    if (std::system("command -v convert >/dev/null 2>&1") != 0) return state.SkipWithError("ImageMagick is missing");
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("psd-timeline-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const TimelineStage stage;
    std::vector<RenderedRecord> records;
    std::vector<uint8_t> merged;
    double renderSeconds = 0;
    TimelineStage::runToEnd([&] { return renderTimelineRecords(stage, records, merged, renderSeconds); });
    if (records.size() != size_t(LAYERS * TIMELINE_FRAMES) || merged.size() != size_t(W * H * 4))
        return state.SkipWithError("the records did not render");
    // ImageMagick's input: the merged frame first (the composite), then each record at its place.
    const std::string canvas = std::to_string(W) + "x" + std::to_string(H);
    std::vector<std::string> argv{"convert", "-size", canvas, "-depth", "8", "rgba:" + (dir / "merged.rgba").string()};
    std::ofstream(dir / "merged.rgba", std::ios::binary)
        .write(reinterpret_cast<const char*>(merged.data()), std::streamsize(merged.size()));
    double pixelBytes = double(merged.size());
    for (size_t i = 0; i < records.size(); ++i) {
        const RenderedRecord& r = records[i];
        const std::filesystem::path raw = dir / ("record" + std::to_string(i) + ".rgba");
        std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(r.rgba.data()), std::streamsize(r.rgba.size()));
        argv.insert(argv.end(), {"-size", std::to_string(r.width) + "x" + std::to_string(r.height), "-page",
                                 canvas + "+" + std::to_string(r.left) + "+" + std::to_string(r.top), "rgba:" + raw.string()});
        pixelBytes += double(r.rgba.size());
    }
    argv.insert(argv.end(), {"-compress", "RLE", (dir / "magick.psd").string()});
    records.clear();

    PSDExportSettings settings;
    settings.name = "Timeline";
    settings.firstFrame = 1;
    settings.lastFrame = TIMELINE_FRAMES;
    settings.frameForStaticExport = 1;
    settings.psdExportOptions.mode = PSDExportMode::frameTimeline;
    settings.psdExportOptions.rasterizeVectorShapes = true;
    const PSDExporter exporter(settings);
    Rounds rounds(1);
    double exportMB = 0;
    for (auto _ : state) {
        const auto result = std::make_shared<ExportResult>(ExportResult{Error::general("the export did not finish")});
        const double ours = secondsOnce([&] {
            TimelineStage::runToEnd([&] { return exporter.export_(stage.context(), result); });
        });
        if (!result->ok()) return state.SkipWithError("the export failed");
        exportMB = double(std::filesystem::file_size(**result)) / 1e6;
        std::filesystem::remove(**result);
        const ChildRun magick = command(dir, argv);
        if (!magick.ok) return state.SkipWithError("convert failed");
        rounds.work.push_back(ours);
        rounds.peers[0].push_back(magick.seconds);
        state.SetIterationTime(ours);
    }
    bench::countMilliseconds(state, rounds, "export_ms", "magick_ms", "export_vs_magick");
    state.counters["export_MBps"] = pixelBytes / 1e6 / rounds.workSeconds();
    state.counters["render_readback_ms"] = renderSeconds * 1e3;
    state.counters["render_share"] = renderSeconds / rounds.workSeconds();
    // What the export takes beyond rendering (planning, encoding, writing).
    state.counters["beyond_render_vs_magick"] = (rounds.workSeconds() - renderSeconds) / rounds.peerSeconds(0);
    state.counters["export_MB"] = exportMB;
    state.counters["magick_MB"] = double(std::filesystem::file_size(dir / "magick.psd")) / 1e6;
    std::filesystem::remove_all(dir);
}
BENCHMARK(frameTimelineBesideImageMagick)
    ->Name("frame_timeline_50_layers_x_60_frames_scaled_from_100_beside_magick")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The PSD tab's mode changed between a single frame and a frame timeline (the range group
// differs, so every panel's controls are rebuilt), one tick and the dirty redraw; beside a full
// redraw and a memcpy of the window.
void psdModeChangeTick(benchmark::State& state) {
    OpenExportScreen open;
    open.exportScreen->tabbedViewController->selectTab(ExportViewController::tabId(ExportTab::psd));
    open.tick();
    open.settle();
    const std::vector<InspectorControlGroup> groups = open.exportScreen->controls().makeControlGroups(ExportTab::psd);
    const DropdownControl* mode = nullptr;
    for (const InspectorControlGroup& group : groups)
        for (const AnyInspectorControl& control : group.controls)
            if (control.id() == GUID(std::string("psd_export_mode"))) mode = control.as<DropdownControl>();
    if (!mode || !mode->options || (*mode->options)[0].items.size() < 2) return state.SkipWithError("no PSD mode dropdown");
    const std::vector<DropdownControl::Item>& items = (*mode->options)[0].items;
    size_t next = 0;
    changeTickBesideRedraw(state, open, [&] {
        next = 1 - next;  // the frame timeline, then the single frame again
        mode->onChange(items[next], {});
    });
}
BENCHMARK(psdModeChangeTick)->Name("export_screen/psd_mode_change_tick")->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pemlark::bench

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "psd-export-bench"); }
