// The import's decoding beside the programs a user would otherwise turn to, on the same files,
// one round each: a 6000 x 4000 JPEG decoded and fitted into a 1920 x 1080 layer beside libvips'
// vipsthumbnail to that size; a 500-frame GIF composited frame by frame and decoded as the GIF
// import takes it beside ImageMagick's `convert -coalesce`; a drawing of 5,000 shapes parsed and
// converted to path-layer outlines and fills beside rsvg-convert rendering it; a minute of MP3
// sound converted to WAV, five seconds of 1080p H.264 with sound re-encoded into a QuickTime
// movie (its untagged pictures converted to RGB and back), and five seconds of 720p BT.709 colour
// bars (H.264) kept as a QuickTime movie as decoded, beside the same ffmpeg conversions. The input files are
// made once by ImageMagick and ffmpeg in a temporary folder.
#include "ChildProcess.hpp"
#include "Rounds.hpp"

#include "engine/core/ImageDecoding.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/io/import/SVGShapes.hpp"
#include "engine/media/AudioConverter.hpp"
#include "engine/support/SvgParser.h"
#include "platform/image/GifSource.hpp"
#include "platform/media/MovieExport.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pemlark {
namespace {

const std::filesystem::path& benchRoot() {
    static const std::filesystem::path root = [] {
        auto path = std::filesystem::temp_directory_path() / ("pemlark-import-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return root;
}

bench::ChildRun tool(std::vector<std::string> argv) { return bench::command(benchRoot(), std::move(argv)); }

std::vector<std::byte> bytesOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    return {p, p + text.size()};
}

// The file made once by the command; none when it failed.
std::optional<std::filesystem::path> made(const std::string& name, std::vector<std::string> argv) {
    const std::filesystem::path path = benchRoot() / name;
    if (!std::filesystem::exists(path) && !tool(std::move(argv)).ok) return std::nullopt;
    return path;
}

// One round of our work beside the peer; the ratio of their times.
void besidePeer(benchmark::State& state, const std::function<bool()>& ours, const std::vector<std::string>& peer,
                const char* peerName) {
    bench::Rounds rounds(1);
    for (auto _ : state) {
        bool ok = false;
        rounds.work.push_back(bench::secondsOnce([&] { ok = ours(); }));
        if (!ok) return state.SkipWithError("the import's work failed");
        const bench::ChildRun run = tool(peer);
        if (!run.ok) return state.SkipWithError("the peer program failed");
        rounds.peers[0].push_back(run.seconds);
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["import_ms"] = rounds.workSeconds() * 1e3;
    state.counters[std::string(peerName) + "_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters[std::string("import_vs_") + peerName] = rounds.ratio(0);
}

void jpegToLayerBesideVipsthumbnail(benchmark::State& state) {
    const auto jpeg = made("large.jpg", {"convert", "-size", "6000x4000", "gradient:#204080-#f0c020", "-attenuate", "0.3",
                                         "+noise", "Uniform", "-quality", "90", "large.jpg"});
    if (!jpeg) return state.SkipWithError("ImageMagick could not make the JPEG");
    const std::vector<std::byte> bytes = bytesOf(*jpeg);
    besidePeer(
        state,
        [&] {
            std::optional<PixelPointer<BGRAPixel>> pixels =
                decodeBGRAPixelsFromImage(bytes, std::nullopt, Int2{1920, 1080}, nullptr);
            if (!pixels) return false;
            pixels->deallocate();
            return true;
        },
        {"vipsthumbnail", jpeg->string(), "--size", "1920x1080", "-o", (benchRoot() / "thumb.v").string()}, "vips");
}
BENCHMARK(jpegToLayerBesideVipsthumbnail)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void gifFramesBesideCoalesce(benchmark::State& state) {
    // 500 frames of 320 x 240 that differ from one another in a moving band.
    const auto gif = made("frames.gif", {"convert", "-size", "320x240", "gradient:red-blue", "-duplicate", "499",
                                         "-delay", "4", "-fill", "white", "-draw", "rectangle 0,0 40,240",
                                         "-distort", "SRT", "%[fx:t*0.72]", "-colors", "64", "frames.gif"});
    if (!gif) return state.SkipWithError("ImageMagick could not make the GIF");
    const std::vector<std::byte> bytes = bytesOf(*gif);
    besidePeer(
        state,
        [&] {
            Result<image::GifSource> source = image::GifSource::open(bytes);
            if (!source || source->frameCount() != 500) return false;
            for (int64_t i = 0; i < source->frameCount(); ++i) {
                Result<image::Image> frame = source->frame(i);
                if (!frame) return false;
                std::optional<PixelPointer<BGRAPixel>> pixels = decodeBGRAPixelsFromImage(*frame, {}, nullptr);
                if (!pixels) return false;
                pixels->deallocate();
            }
            return true;
        },
        {"convert", gif->string(), "-coalesce", "null:"}, "convert");
}
BENCHMARK(gifFramesBesideCoalesce)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void svgShapesBesideRsvg(benchmark::State& state) {
    const std::filesystem::path svg = benchRoot() / "shapes.svg";
    if (!std::filesystem::exists(svg)) {
        std::ofstream out(svg);
        out << "<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'>";
        for (int i = 0; i < 5000; ++i) {
            const int x = (i * 37) % 980, y = (i * 53) % 980;
            out << "<path d='M" << x << ' ' << y << " c 5 -8 12 -8 18 0 s 4 12 -6 16 z' fill='#" << std::hex
                << ((i * 2654435761u) & 0xFFFFFF) << std::dec << "' stroke='#000' stroke-width='0.5'/>";
        }
        out << "</svg>";
    }
    const std::vector<std::byte> bytes = bytesOf(svg);
    besidePeer(
        state,
        [&] {
            const Import::SVGDocument image = Import::parseSVG(bytes);
            if (!image) return false;
            size_t subpaths = 0;
            for (const NSVGshape* shape = image->shapes; shape; shape = shape->next) {
                const Path path = svgshapes::path(*shape);
                (void)svgshapes::fill(shape->fill);
                (void)svgshapes::fill(shape->stroke);
                subpaths += svgshapes::overlapFreeOutline(path).subpaths.size();
            }
            return subpaths >= 5000;
        },
        {"rsvg-convert", "-o", (benchRoot() / "shapes.png").string(), svg.string()}, "rsvg");
}
BENCHMARK(svgShapesBesideRsvg)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void mp3ToWavBesideFfmpeg(benchmark::State& state) {
    const auto mp3 = made("song.mp3", {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "sine=frequency=440:sample_rate=44100:duration=60", "-ac", "2", "-b:a", "192k",
                                       "song.mp3"});
    if (!mp3) return state.SkipWithError("ffmpeg could not make the MP3");
    const std::filesystem::path ours = benchRoot() / "ours.wav";
    besidePeer(
        state,
        [&] {
            const bool ok = bool(AudioConverter::convert(*mp3, ours, nullptr, 60.0));
            std::filesystem::remove(ours);
            return ok;
        },
        {"ffmpeg", "-v", "error", "-y", "-i", mp3->string(), "-c:a", "pcm_s16le", (benchRoot() / "peer.wav").string()},
        "ffmpeg");
}
BENCHMARK(mp3ToWavBesideFfmpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The movie kept as a QuickTime movie by the import beside ffmpeg's conversion into peer.mov with
// the options.
void keptBesideFfmpeg(benchmark::State& state, const std::filesystem::path& movie, std::vector<std::string> options) {
    const std::filesystem::path ours = benchRoot() / "ours.mov";
    std::vector<std::string> peer{"ffmpeg", "-v", "error", "-y", "-i", movie.string()};
    peer.insert(peer.end(), options.begin(), options.end());
    peer.push_back((benchRoot() / "peer.mov").string());
    besidePeer(
        state,
        [&] {
            const media::MovieExportOutcome outcome =
                media::MovieExport::run(movie, ours, media::MoviePreset::highestQuality, nullptr, nullptr);
            std::filesystem::remove(ours);
            return outcome.status == media::MovieExportStatus::completed;
        },
        peer, "ffmpeg");
}

void movieToQuickTimeBesideFfmpeg(benchmark::State& state) {
    const auto movie = made("movie.mp4", {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                          "testsrc2=size=1920x1080:rate=30:duration=5", "-f", "lavfi", "-i",
                                          "sine=frequency=440:sample_rate=48000:duration=5", "-c:v", "libx264",
                                          "-pix_fmt", "yuv420p", "-c:a", "aac", "movie.mp4"});
    if (!movie) return state.SkipWithError("ffmpeg could not make the movie");
    keptBesideFfmpeg(state, *movie, {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"});
}
BENCHMARK(movieToQuickTimeBesideFfmpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// BT.709 pictures of the limited range, which the import codes as decoded, beside ffmpeg coding
// them as they are.
void colourBarsToQuickTimeBesideFfmpeg(benchmark::State& state) {
    const auto movie = made("bars.mp4", {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                         "smptehdbars=size=1280x720:rate=30:duration=5", "-c:v", "libx264", "-pix_fmt",
                                         "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                                         "bt709", "-color_range", "tv", "bars.mp4"});
    if (!movie) return state.SkipWithError("ffmpeg could not make the movie");
    keptBesideFfmpeg(state, *movie, {"-c:v", "libx264", "-crf", "16", "-pix_fmt", "yuv420p"});
}
BENCHMARK(colourBarsToQuickTimeBesideFfmpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(pemlark::benchRoot(), ec);
    return 0;
}
