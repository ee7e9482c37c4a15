// Exports of 240 frames at 1920 × 1080 beside the command-line tools given the same frames. A
// movie as H.264 in MP4 and as ProRes 4444 with alpha in MOV beside ffmpeg encoding the raw BGRA
// frames the exporter renders, with the same encoder settings, and the share of our time that
// rendering and reading the frames back alone take; 100 of the frames as H.264 beside ffmpeg
// reading them as PNGs, at the default and the lowest anti-aliasing quality; the animated GIF
// beside `gifsicle -O3` of an unoptimised GIF of those frames (time and size); the 240 PNGs of an
// image sequence zipped beside `zip -0 -r` (the zipping alone, the whole sequence export as a
// counter). A real drawing (the stage with a moving circle, or with a stroked and filled blob and
// a text under a drop shadow: off whole pixels, the circle takes each anti-aliasing step of every
// frame, the shadowed layer each step's jitter inside its own target) as MP4, GIF and PNG sequence
// beside ffmpeg making the same from the frames the exporter renders, as PNGs. The documents, data, cache and temporary folders are redirected into a temporary folder
// before the first benchmark.
#include "ChildProcess.hpp"
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/io/export/GifExporter.hpp"
#include "engine/io/export/ImageSequenceExporter.hpp"
#include "engine/io/export/VideoExporter.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/Zip.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/ExportFrameSupport.hpp"
#include "tests/testkit/ExportStages.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

constexpr int32_t W = 1920, H = 1080;
constexpr int64_t FRAMES = 240;

const std::filesystem::path& benchRoot() {
    static const std::filesystem::path root = bench::temporaryRoot("pemlark-export-bench");
    return root;
}

// A program run from an argument vector in the bench's folder (by default): its time and whether
// it succeeded.
bench::ChildRun tool(std::vector<std::string> argv, const std::filesystem::path& folder = benchRoot()) {
    return bench::command(folder, std::move(argv));
}

double fileMB(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : double(size) / 1e6;
}

// What a stage holds over its bar and squares.
enum class StageDrawing : uint8_t { none, circle, strokedDrawing };

// A 1920 × 1080 project at 24 fps opened in an engine, its scene's background hidden, with a
// still layer of a wide bar and a frame-by-frame layer whose drawing k, over frame k + 1 alone,
// holds a square 6k pixels to the right: every frame differs from the one before. On top, as
// asked, the test kit's moving circle or its stroked drawing with a text under a shadow.
struct Stage {
    std::shared_ptr<Engine> engine = Engine::make();
    std::shared_ptr<Project> project;
    std::shared_ptr<AnimationClip> clip;

    explicit Stage(StageDrawing drawing = StageDrawing::none) {
        ProjectLibrary& library = engine->projectManager()->library();
        project = library.createProject(
            ProjectConfig{"Export", {W, H}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
            std::nullopt, true, engine->projectLibraryServices());
        library.openProject(project, engine->projectLibraryServices());
        clip = engine->animationClips()->get(project->scenes().front(), project->id());
        for (const auto& [id, layer] : clip->layers) layer->visible = false;
        addLayer({{1, FRAMES}}, [](int64_t) { return Float2{80, 760}; }, {1760, 200}, RGBAColor{0.1f, 0.3f, 0.8f, 1});
        std::vector<std::pair<int64_t, int64_t>> each;
        for (int64_t f = 1; f <= FRAMES; ++f) each.emplace_back(f, f);
        addLayer(each, [](int64_t k) { return Float2{float(6 * k), float(120 + 2 * k)}; }, {360, 360},
                 RGBAColor{0.9f, 0.2f, 0.1f, 0.8f});
        if (drawing == StageDrawing::circle) testing::addMovingCircle(*clip, {W, H}, FRAMES);
        if (drawing == StageDrawing::strokedDrawing) testing::addStrokedDrawing(*clip, {W, H}, FRAMES);
    }
    ~Stage() {
        dispatch::drainMainQueue();
        engine->projectManager()->library().closeProject(*project, engine->projectLibraryServices());
        dispatch::drainMainQueue();
        engine->projectManager()->library().deleteProject(project->id());
    }

    template <class Origin>
    void addLayer(const std::vector<std::pair<int64_t, int64_t>>& ranges, Origin origin, Float2 size, RGBAColor color) {
        auto layer = std::make_shared<StandardAnimationLayer>(GUID());
        clip->layers.add(layer);
        clip->data.animationLayerOrder.push_back(layer->id());
        clip->markLayerAsAdded(layer->id());
        for (size_t k = 0; k < ranges.size(); ++k) {
            auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), ranges[k].first, ranges[k].second);
            auto shapeLayer = std::make_shared<VectorLayer>(GUID());
            const Float2 o = origin(int64_t(k));
            Path path;
            path.subpaths.push_back({{{o, {}, {}}, {o + Float2{size.x, 0}, {}, {}}, {o + size, {}, {}},
                                      {o + Float2{0, size.y}, {}, {}}},
                                     true});
            VectorLayerShape shape;
            shape.path = std::move(path);
            shape.fill = Fill::color(color);
            shapeLayer->shapes.push_back(std::move(shape));
            drawing->add(*shapeLayer);
            clip->layers.add(shapeLayer);
            clip->markLayerAsAdded(shapeLayer->id());
            clip->drawings.add(drawing);
            layer->drawings.push_back(drawing->id());
            clip->markDrawingAsAdded(drawing->id());
        }
        clip->markLayerAsUpdated(layer->id());
    }

    ExportContext context() const {
        ExportClipsContext clips;
        clips.currentClipHandle = project->scenes().front();
        clips.lengthOfCurrentClip = FRAMES;
        clips.absoluteFrameRangesOfAllScenes = {{1, FRAMES}};
        return ExportContext{engine, project, std::move(clips), std::make_shared<Progress>()};
    }

    // The export driven by the main run loop, which sleeps while nothing is due, to its end.
    ExportResult run(const IExporter& exporter) const {
        const auto result = std::make_shared<ExportResult>(ExportResult{Error::general("the export did not finish")});
        const dispatch::MainTask task = runThenStop(exporter, context(), result);
        dispatch::runMainLoop();
        return *result;
    }
    static dispatch::MainTask runThenStop(const IExporter& exporter, ExportContext context,
                                          std::shared_ptr<ExportResult> result) {
        const dispatch::MainTask exporting = exporter.export_(std::move(context), std::move(result));
        co_await exporting;
        dispatch::stopMainLoop();
    }

    // The first frames (every one by default) rendered as the exporters render them and read
    // back, appended to raw (BGRA); the seconds this took.
    double renderFrames(RGBAColor background, bool keepPremultiplied, ExportAntialiasingQuality quality,
                        const std::filesystem::path& raw, int64_t frames = FRAMES) const {
        std::ofstream out(raw, std::ios::binary);
        ResourceManager& resources = *engine->resourceManager();
        const std::shared_ptr<Texture> texture = captureExportTexture(resources, {W, H});
        double seconds = 0;
        for (int64_t frame = 1; frame <= frames; ++frame) {
            std::vector<std::byte> pixels;
            ExportFrameRender render;
            render.clip = clip;
            render.frame = frame;
            render.resolution = {W, H};
            render.background = background;
            render.target = texture;
            render.aaQuality = quality;
            render.keepPremultiplied = keepPremultiplied;
            seconds += bench::secondsOnce([&] { pixels = testing::renderedExportFrame(render, engine, *project); });
            out.write(reinterpret_cast<const char*>(pixels.data()), std::streamsize(pixels.size()));
        }
        resources.release(*texture);
        return seconds;
    }
};

// ffmpeg's reading of the raw frames: BGRA at 1920 × 1080, 24 a second.
std::vector<std::string> ffmpegRawInput(const std::filesystem::path& raw) {
    return {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s",
            std::to_string(W) + "x" + std::to_string(H), "-r", "24", "-i", raw.string()};
}

// ffmpeg given its input and the writer's settings: the encoder's defaults, BT.709 matrix in
// limited range, the sRGB transfer tag, swscale's accurate bicubic conversion with full chroma
// interpolation.
std::vector<std::string> ffmpegMovie(std::vector<std::string> input, const std::vector<std::string>& codec,
                                     const std::filesystem::path& out) {
    std::vector<std::string> argv = std::move(input);
    argv.insert(argv.end(), {"-vf", "scale=out_color_matrix=bt709:out_range=tv:flags=bicubic+accurate_rnd+full_chroma_int"});
    argv.insert(argv.end(), codec.begin(), codec.end());
    argv.insert(argv.end(), {"-color_primaries", "bt709", "-colorspace", "bt709", "-color_trc", "iec61966-2-1",
                             "-color_range", "tv", out.string()});
    return argv;
}

// Rounds of the export beside the peer program, in turn; the size of the exported file. False
// (the benchmark skipped) when either fails.
bool exportBesidePeer(benchmark::State& state, const Stage& stage, const IExporter& exporter,
                      const std::vector<std::string>& peer, bench::Rounds& rounds, double& exportMB) {
    for (auto _ : state) {
        ExportResult result{Error::general("the export did not finish")};
        rounds.work.push_back(bench::secondsOnce([&] { result = stage.run(exporter); }));
        if (!result.ok()) {
            state.SkipWithError("the export failed");
            return false;
        }
        exportMB = fileMB(*result);
        std::filesystem::remove(*result);
        const bench::ChildRun run = tool(peer);
        if (!run.ok) {
            state.SkipWithError("the peer program failed");
            return false;
        }
        rounds.peers[0].push_back(run.seconds);
        state.SetIterationTime(rounds.work.back());
    }
    return true;
}

void movieBesideFfmpeg(benchmark::State& state, ExportVideoFileType type, ExportVideoCodec codec, bool alpha,
                       const std::vector<std::string>& ffmpegCodec) {
    const Stage stage;
    const std::filesystem::path raw = benchRoot() / "frames.bgra";
    const std::filesystem::path peerOut = benchRoot() / ("ffmpeg." + std::string(fileExtension(type)));
    VideoExportSettings settings;
    settings.name = "Bench";
    settings.fileType = type;
    settings.firstFrame = 1;
    settings.lastFrame = FRAMES;
    settings.resolution = {W, H};
    settings.fps = 24;
    settings.includeAlpha = alpha;
    settings.codec = codec;
    const VideoExporter exporter(settings);
    const RGBAColor background = settings.supportsAlpha() ? RGBAColor::clear : RGBAColor::white;
    // The writer takes premultiplied pixels and straightens them; ffmpeg is handed straight ones.
    const double renderSeconds = stage.renderFrames(background, !alpha, settings.aaQuality, raw);
    bench::Rounds rounds(1);
    double ownMB = 0;
    if (!exportBesidePeer(state, stage, exporter, ffmpegMovie(ffmpegRawInput(raw), ffmpegCodec, peerOut), rounds, ownMB)) return;
    bench::countMilliseconds(state, rounds, "export_ms", "ffmpeg_ms", "export_vs_ffmpeg");
    state.counters["render_readback_ms"] = renderSeconds * 1e3;
    state.counters["render_share"] = renderSeconds / rounds.workSeconds();
    // What the export takes beyond rendering (encoding that does not overlap it, muxing, writing).
    state.counters["beyond_render_vs_ffmpeg"] = (rounds.workSeconds() - renderSeconds) / rounds.peerSeconds(0);
    state.counters["export_MB"] = ownMB;
    state.counters["ffmpeg_MB"] = fileMB(peerOut);
    std::filesystem::remove(raw);
    std::filesystem::remove(peerOut);
}

void h264BesideFfmpeg(benchmark::State& state) {
    movieBesideFfmpeg(state, ExportVideoFileType::mp4, ExportVideoCodec::h264, false,
                      {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
}
BENCHMARK(h264BesideFfmpeg)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// 100 frames as H.264 in MP4 beside ffmpeg encoding the same frames read from PNG files (which
// ffmpeg writes from the frames the exporter renders, untimed), at the default anti-aliasing
// quality (Arg 0) and the lowest (Arg 1).
void h264BesideFfmpegFromPngs(benchmark::State& state) {
    constexpr int64_t SHORT_FRAMES = 100;
    const Stage stage;
    const std::filesystem::path raw = benchRoot() / "short.bgra", pictures = benchRoot() / "short-pngs";
    const std::filesystem::path peerOut = benchRoot() / "ffmpeg-from-pngs.mp4";
    VideoExportSettings settings;
    settings.name = "Bench";
    settings.fileType = ExportVideoFileType::mp4;
    settings.firstFrame = 1;
    settings.lastFrame = SHORT_FRAMES;
    settings.resolution = {W, H};
    settings.fps = 24;
    settings.codec = ExportVideoCodec::h264;
    if (state.range(0) == 1) settings.aaQuality = ExportAntialiasingQuality::none;
    state.SetLabel(state.range(0) == 0 ? "default quality" : "lowest quality");
    const VideoExporter exporter(settings);
    const double renderSeconds = stage.renderFrames(RGBAColor::white, true, settings.aaQuality, raw, SHORT_FRAMES);
    std::filesystem::create_directories(pictures);
    const std::string pattern = (pictures / "%03d.png").string();
    std::vector<std::string> toPngs = ffmpegRawInput(raw);
    toPngs.push_back(pattern);
    if (!tool(std::move(toPngs)).ok) return state.SkipWithError("ffmpeg could not write the PNGs");
    std::filesystem::remove(raw);
    bench::Rounds rounds(1);
    double ownMB = 0;
    const std::vector<std::string> peer =
        ffmpegMovie({"ffmpeg", "-v", "error", "-y", "-framerate", "24", "-i", pattern},
                    {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, peerOut);
    if (!exportBesidePeer(state, stage, exporter, peer, rounds, ownMB)) return;
    bench::countMilliseconds(state, rounds, "export_ms", "ffmpeg_from_pngs_ms", "export_vs_ffmpeg_from_pngs");
    state.counters["render_readback_ms"] = renderSeconds * 1e3;
    state.counters["render_share"] = renderSeconds / rounds.workSeconds();
    state.counters["export_MB"] = ownMB;
    state.counters["ffmpeg_MB"] = fileMB(peerOut);
    std::filesystem::remove_all(pictures);
    std::filesystem::remove(peerOut);
}
BENCHMARK(h264BesideFfmpegFromPngs)->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void proRes4444BesideFfmpeg(benchmark::State& state) {
    movieBesideFfmpeg(state, ExportVideoFileType::mov, ExportVideoCodec::proRes4444, true,
                      {"-c:v", "prores_ks", "-profile:v", "4444", "-alpha_bits", "16", "-pix_fmt", "yuva444p10le",
                       "-tag:v", "ap4h"});
}
BENCHMARK(proRes4444BesideFfmpeg)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

void gifBesideGifsicle(benchmark::State& state) {
    const Stage stage;
    const std::filesystem::path raw = benchRoot() / "gif.bgra";
    const std::filesystem::path plain = benchRoot() / "unoptimised.gif";
    const std::filesystem::path optimised = benchRoot() / "gifsicle.gif";
    GifExportSettings settings;
    settings.name = "Bench";
    settings.firstFrame = 1;
    settings.lastFrame = FRAMES;
    settings.resolution = {W, H};
    settings.fps = 24;
    const GifExporter exporter(settings);
    const double renderSeconds = stage.renderFrames(RGBAColor::clear, false, settings.aaQuality, raw);
    // Every frame whole, one palette for all of them, no frame differencing.
    std::vector<std::string> unoptimised = ffmpegRawInput(raw);
    unoptimised.insert(unoptimised.end(), {"-vf", "split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse",
                                           "-gifflags", "0", plain.string()});
    if (!tool(std::move(unoptimised)).ok) return state.SkipWithError("ffmpeg could not write the unoptimised GIF");
    std::filesystem::remove(raw);
    bench::Rounds rounds(1);
    double ownMB = 0;
    if (!exportBesidePeer(state, stage, exporter, {"gifsicle", "-O3", plain.string(), "-o", optimised.string()}, rounds,
                          ownMB))
        return;
    bench::countMilliseconds(state, rounds, "export_ms", "gifsicle_O3_ms", "export_vs_gifsicle_O3");
    state.counters["render_readback_ms"] = renderSeconds * 1e3;
    state.counters["render_share"] = renderSeconds / rounds.workSeconds();
    state.counters["export_MB"] = ownMB;
    state.counters["unoptimised_MB"] = fileMB(plain);
    state.counters["gifsicle_O3_MB"] = fileMB(optimised);
    state.counters["export_vs_gifsicle_O3_size"] = ownMB / fileMB(optimised);
    std::filesystem::remove(plain);
    std::filesystem::remove(optimised);
}
BENCHMARK(gifBesideGifsicle)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// 100 frames of a real drawing (Arg 0: 1 the moving circle, 2 the stroked drawing) exported as
// (Arg 1) 0 MP4 (H.264), 1 GIF, 2 a zipped PNG sequence, beside ffmpeg making the same from the
// frames the exporter renders, as PNG files (written untimed): H.264 with the writer's settings,
// a GIF of one palette made of every frame (palettegen, paletteuse), or PNG files zipped by
// `zip -0 -r`.
void realDrawingBesideFfmpegFromPngs(benchmark::State& state) {
    constexpr int64_t DRAWING_FRAMES = 100;
    const auto drawing = StageDrawing(state.range(0));
    const int64_t format = state.range(1);
    const Stage stage(drawing);
    const std::filesystem::path raw = benchRoot() / "drawing.bgra", pictures = benchRoot() / "drawing-pngs";
    const std::filesystem::path peerFolder = benchRoot() / "ffmpeg-pngs";
    const char* formats[] = {"mp4", "gif", "png sequence"};
    state.SetLabel(std::string(drawing == StageDrawing::circle ? "circle " : "stroked drawing ") + formats[format]);

    std::unique_ptr<IExporter> exporter;
    RGBAColor background = RGBAColor::clear;
    bool keepPremultiplied = false;
    ExportAntialiasingQuality quality = ExportAntialiasingQuality::high;
    if (format == 0) {
        VideoExportSettings settings;
        settings.name = "Bench";
        settings.firstFrame = 1;
        settings.lastFrame = DRAWING_FRAMES;
        settings.resolution = {W, H};
        settings.codec = ExportVideoCodec::h264;
        quality = settings.aaQuality;
        background = RGBAColor::white;
        keepPremultiplied = true;
        exporter = std::make_unique<VideoExporter>(settings);
    } else if (format == 1) {
        GifExportSettings settings;
        settings.name = "Bench";
        settings.firstFrame = 1;
        settings.lastFrame = DRAWING_FRAMES;
        settings.resolution = {W, H};
        quality = settings.aaQuality;
        exporter = std::make_unique<GifExporter>(settings);
    } else {
        ImageSequenceExportSettings settings;
        settings.name = "Bench";
        settings.firstFrame = 1;
        settings.lastFrame = DRAWING_FRAMES;
        settings.resolution = {W, H};
        quality = settings.aaQuality;
        exporter = std::make_unique<ImageSequenceExporter>(settings);
    }
    // ffmpeg is handed straight alpha, as the PNG files of a sequence hold it.
    const double renderSeconds = stage.renderFrames(background, keepPremultiplied, quality, raw, DRAWING_FRAMES);
    std::filesystem::create_directories(pictures);
    const std::string pattern = (pictures / "%03d.png").string();
    std::vector<std::string> toPngs = ffmpegRawInput(raw);
    toPngs.push_back(pattern);
    if (!tool(std::move(toPngs)).ok) return state.SkipWithError("ffmpeg could not write the PNGs");
    std::filesystem::remove(raw);
    const std::vector<std::string> input{"ffmpeg", "-v", "error", "-y", "-framerate", "24", "-i", pattern};
    const std::filesystem::path peerOut = benchRoot() / (format == 0 ? "ffmpeg.mp4" : "ffmpeg.gif");
    const std::filesystem::path peerZip = benchRoot() / "ffmpeg-pngs.zip";

    bench::Rounds rounds(1);
    double ownMB = 0, peerMB = 0;
    for (auto _ : state) {
        ExportResult result{Error::general("the export did not finish")};
        rounds.work.push_back(bench::secondsOnce([&] { result = stage.run(*exporter); }));
        if (!result.ok()) return state.SkipWithError("the export failed");
        ownMB = fileMB(*result);
        std::filesystem::remove(*result);
        bench::ChildRun peer;
        if (format == 0) {
            peer = tool(ffmpegMovie(input, {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, peerOut));
            peerMB = fileMB(peerOut);
        } else if (format == 1) {
            std::vector<std::string> argv = input;
            argv.insert(argv.end(), {"-vf", "split[a][b];[a]palettegen=reserve_transparent=1[p];[b][p]paletteuse",
                                     peerOut.string()});
            peer = tool(std::move(argv));
            peerMB = fileMB(peerOut);
        } else {
            std::filesystem::remove_all(peerFolder);
            std::filesystem::create_directories(peerFolder / "Bench");
            std::vector<std::string> argv = input;
            argv.push_back((peerFolder / "Bench" / "Bench_%04d.png").string());
            peer = tool(std::move(argv));
            if (peer.ok) {
                const bench::ChildRun zipped = tool({"zip", "-q", "-0", "-r", peerZip.string(), "Bench"}, peerFolder);
                peer.ok = zipped.ok;
                peer.seconds += zipped.seconds;
                peerMB = fileMB(peerZip);
                std::filesystem::remove(peerZip);
            }
        }
        if (!peer.ok) return state.SkipWithError("the peer failed");
        std::filesystem::remove(peerOut);
        rounds.peers[0].push_back(peer.seconds);
        state.SetIterationTime(rounds.work.back());
    }
    bench::countMilliseconds(state, rounds, "export_ms", "ffmpeg_from_pngs_ms", "export_vs_ffmpeg_from_pngs");
    state.counters["render_readback_ms"] = renderSeconds * 1e3;
    state.counters["render_share"] = renderSeconds / rounds.workSeconds();
    state.counters["export_MB"] = ownMB;
    state.counters["ffmpeg_MB"] = peerMB;
    std::filesystem::remove_all(pictures);
    std::filesystem::remove_all(peerFolder);
}
BENCHMARK(realDrawingBesideFfmpegFromPngs)
    ->ArgsProduct({{1, 2}, {0, 1, 2}})
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void pngSequenceBesideZip0(benchmark::State& state) {
    const Stage stage;
    ImageSequenceExportSettings settings;
    settings.name = "Bench";
    settings.firstFrame = 1;
    settings.lastFrame = FRAMES;
    settings.resolution = {W, H};
    const ImageSequenceExporter exporter(settings);
    const std::filesystem::path pictures = benchRoot() / "pngs";
    const std::filesystem::path ownZip = benchRoot() / "own.zip", peerZip = benchRoot() / "zip0.zip";
    ExportResult result{Error::general("the export did not finish")};
    const double sequenceSeconds = bench::secondsOnce([&] { result = stage.run(exporter); });
    if (!result.ok()) return state.SkipWithError("the export failed");
    std::filesystem::create_directories(pictures);
    if (!tool({"unzip", "-q", result->string(), "-d", (pictures / "Bench").string()}).ok)
        return state.SkipWithError("unzip failed");
    const double sequenceMB = fileMB(*result);
    std::filesystem::remove(*result);
    bench::Rounds rounds(1);
    for (auto _ : state) {
        Progress progress;
        bool zipped = false;
        rounds.work.push_back(bench::secondsOnce(
            [&] { zipped = Zip::zip(pictures / "Bench", ownZip, true, &progress).ok(); }));
        if (!zipped) return state.SkipWithError("the zip failed");
        std::filesystem::remove(ownZip);
        const bench::ChildRun peer = tool({"zip", "-q", "-0", "-r", peerZip.string(), "Bench"}, pictures);
        if (!peer.ok) return state.SkipWithError("zip failed");
        rounds.peers[0].push_back(peer.seconds);
        std::filesystem::remove(peerZip);
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["sequence_export_ms"] = sequenceSeconds * 1e3;
    state.counters["archive_MB"] = sequenceMB;
    bench::countMilliseconds(state, rounds, "zip_ms", "zip_0_r_ms", "zip_vs_zip_0_r");
    std::filesystem::remove_all(pictures);
}
BENCHMARK(pngSequenceBesideZip0)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInUserFolders(argc, argv, pemlark::benchRoot()); }
