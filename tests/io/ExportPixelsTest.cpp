// The decoded pixels of every export format stay what they were when these hashes were taken:
// squares on whole pixels, a moving circle over them, and a stroked drawing with a text under a
// shadow, each as a movie, a GIF, an image sequence and every still format, at every
// anti-aliasing quality and at another size. Files are decoded by ffmpeg (JPEG by libjpeg). A
// movie's encoder may write other bits on a machine with another core count, so a movie is
// compared with the writer's own movie of the reference frames, whose hash is the one kept.
#include "engine/io/export/GifExporter.hpp"
#include "engine/io/export/ImageExporter.hpp"
#include "engine/io/export/ImageSequenceExporter.hpp"
#include "engine/io/export/VideoExporter.hpp"
#include "platform/image/Image.hpp"
#include "platform/media/VideoWriter.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/testkit/ExportStages.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace pemlark::exporttest {
namespace {

// Runs each row of a case table through the real exporter, decodes the written file back to bytes
// and compares a 64-bit hash of them with the row's text. The fixture builds one scene per stage,
// and the stage's enumerator value picks both the scene and the current clip, so building order
// and enum order have to agree. Stills, GIFs and sequences are hashed from their decoded files.
// Movies take a second path, in which frames rendered by the fixture are hashed and also written
// to a movie of their own for comparison. All rows share one project and one scratch directory, so
// what a row leaves there must not reach the next.
constexpr int64_t PIXELS_FRAMES = 6;

// The values double as scene indices: SetUp fills scene 0 with squares, scene 1 with the circle
// and scene 2 with the drawing. Inserting or reordering a stage means changing SetUp in step.
enum class PixelsStage : uint8_t { squares, circle, drawing };
// The two movie formats go to movieHash, gif and sequence have their own branches in exportedHash,
// and the remaining five are single stills.
enum class PixelsFormat : uint8_t { mp4, mov, gif, sequence, png, jpeg, tiff, bmp, tga };

// An aggregate whose last three members have defaults, so a row names only what differs from high
// quality, 64 by 48 and standard resampling. Members are filled by position: a row that sets
// resampling has to spell out quality and size too.
struct PixelsCase {
    const char* label;
    PixelsStage stage;
    PixelsFormat format;
    const char* hash;  // of the decoded pixels; of the reference frames for movies
    ExportAntialiasingQuality quality = ExportAntialiasingQuality::high;
    Resolution size = {64, 48};
    ExportResamplingBehaviour resampling = ExportResamplingBehaviour::standard;
};

using Q = ExportAntialiasingQuality;
using S = PixelsStage;
using F = PixelsFormat;
// The mp4 and mov rows of one scene hold different hashes because their reference frames differ:
// the mov ones are drawn on clear, the mp4 ones on white. The larger rows scale both sides by 1.5,
// from 64 by 48 to 96 by 72.
const PixelsCase PIXELS_CASES[] = {
    {"squares mp4", S::squares, F::mp4, "e000a51ba58dc725"},
    {"squares mov", S::squares, F::mov, "f8d0def398b2ff25"},
    {"squares gif", S::squares, F::gif, "06a5c96ae7053f25"},
    {"squares sequence", S::squares, F::sequence, "39edafbe0fa80f25"},
    {"squares png", S::squares, F::png, "e8ab79ebd01f5525"},
    {"circle mp4", S::circle, F::mp4, "5757c437335e44fc"},
    {"circle mov", S::circle, F::mov, "4db101c90a2215b8"},
    {"circle gif", S::circle, F::gif, "f0b3dbe8ee9055e4"},
    {"circle sequence", S::circle, F::sequence, "c539f27da4b541da"},
    {"circle png", S::circle, F::png, "e28a0369dc1a690c"},
    {"circle jpeg", S::circle, F::jpeg, "d917ac97166aa251"},
    {"circle tiff", S::circle, F::tiff, "d9e8387746a74d4e"},
    {"circle bmp", S::circle, F::bmp, "548c1e1b7e54447b"},
    {"circle tga", S::circle, F::tga, "8f0fa28a80274548"},
    {"drawing mp4", S::drawing, F::mp4, "a27bbd2109150e11"},
    {"drawing mov", S::drawing, F::mov, "6d0a877a554fb6f5"},
    {"drawing gif", S::drawing, F::gif, "bb4b7eb1b3ed69f0"},
    {"drawing sequence", S::drawing, F::sequence, "718cb61fbd9fb482"},
    {"drawing png", S::drawing, F::png, "73becb98e6c288bc"},
    {"drawing jpeg", S::drawing, F::jpeg, "5bf90a937b4846d7"},
    {"drawing tiff", S::drawing, F::tiff, "ba3c2e2b015eaeb6"},
    {"drawing bmp", S::drawing, F::bmp, "d6df01d370645ede"},
    {"drawing tga", S::drawing, F::tga, "3f18167e42a34526"},
    {"circle sequence best", S::circle, F::sequence, "8214588b9a23b288", Q::best},
    {"circle sequence medium", S::circle, F::sequence, "8b3ac5ad94da92b6", Q::medium},
    {"circle sequence low", S::circle, F::sequence, "0e3ea4b9ab286b46", Q::low},
    {"circle sequence none", S::circle, F::sequence, "e43862873fb2a6a5", Q::none},
    {"drawing sequence best", S::drawing, F::sequence, "f13e5de275f1983b", Q::best},
    {"drawing sequence medium", S::drawing, F::sequence, "849322ec3ba89aa1", Q::medium},
    {"drawing sequence low", S::drawing, F::sequence, "435eea44652cbe1f", Q::low},
    {"drawing sequence none", S::drawing, F::sequence, "b5b7717bcebfea21", Q::none},
    {"drawing gif medium", S::drawing, F::gif, "4f6e3c1fdd49e2d2", Q::medium},
    {"drawing sequence larger", S::drawing, F::sequence, "41f42e8667dc9e08", Q::high, {96, 72}},
    {"drawing mp4 larger", S::drawing, F::mp4, "2321740d0d770552", Q::high, {96, 72}},
    {"drawing sequence nearest", S::drawing, F::sequence, "4ecfa23973b8bf8b", Q::high, {96, 72}, ExportResamplingBehaviour::nearest},
};

// FNV-1a over the bytes: xor first, then multiply, with the unsigned product wrapping modulo 2^64.
// Only bytes enter the hash, not the picture's width or height, and order counts. Empty input
// gives the start value, which still prints as sixteen digits and so is no empty string.
std::string pixelsHash(std::span<const std::byte> bytes) {
    uint64_t h = 14695981039346656037ull;
    for (const std::byte b : bytes) h = (h ^ uint64_t(b)) * 1099511628211ull;
    // Sixteen hex digits and the terminating zero. The zero padding matters, since a hash such as
    // 06a5c96ae7053f25 would otherwise lose its first digit and no longer equal the table's text.
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, h);
    return text;
}

// Reads the whole file at once. A file that can't be opened gives an empty vector rather than an
// error, so a caller notices only through its own check or through the hash.
std::vector<std::byte> pixelsFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this a variable; without them it would
    // parse as a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {reinterpret_cast<const std::byte*>(bytes.data()), reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size()};
}

// Every picture of the file, as ffmpeg decodes it, in straight RGBA (a GIF's frames as they
// show, one per image of the file); a JPEG's as libjpeg decodes it.
std::vector<std::byte> decodedFile(const std::filesystem::path& file, const std::filesystem::path& scratch) {
    // Only this extension skips ffmpeg; the scratch directory is not used on this branch.
    if (file.extension() == ".jpeg") {
        Result<image::Image> decoded = image::decode(pixelsFileBytes(file));
        EXPECT_TRUE(decoded.ok()) << file;
        // EXPECT_TRUE records the failure but does not leave the function, so the failed result
        // must not be dereferenced here. The caller then hashes no bytes.
        return decoded ? std::move(decoded->pixels) : std::vector<std::byte>{};
    }
    const std::filesystem::path raw = scratch / "decoded.rgba";
    // Passthrough keeps ffmpeg from repeating or dropping frames to reach a constant rate. The
    // output has no headers, just four bytes per pixel, frame after frame: six frames of 64 by 48
    // make 6 * 64 * 48 * 4 = 73728 bytes.
    const Shell decoded = shell("ffmpeg -v error -y -i " + quoted(file) + " -fps_mode passthrough -f rawvideo -pix_fmt rgba " +
                                quoted(raw));
    EXPECT_EQ(decoded.status, 0) << decoded.output;
    std::vector<std::byte> pixels = pixelsFileBytes(raw);
    // Every call writes the same name. Removing the file means that a later call whose ffmpeg run
    // writes nothing reads an empty vector instead of the previous picture.
    std::filesystem::remove(raw);
    return pixels;
}

// Png is also the answer for the movie, gif and sequence values, but exportedHash handles those
// before it comes here.
ExportImageFileType imageTypeOf(PixelsFormat format) {
    switch (format) {
    case F::jpeg: return ExportImageFileType::jpeg;
    case F::tiff: return ExportImageFileType::tiff;
    case F::bmp: return ExportImageFileType::bmp;
    case F::tga: return ExportImageFileType::tga;
    default: return ExportImageFileType::png;
    }
}

class ExportPixelsTest : public ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        const Int2 page{W, H};
        // Six ranges of a single frame each, from {1, 1} to {6, 6}.
        std::vector<std::pair<int64_t, int64_t>> each;
        for (int64_t f = 1; f <= PIXELS_FRAMES; ++f) each.emplace_back(f, f);
        addInk(*scene(0), "Squares", each);
        // Each addScene has to come before the scene(1) or scene(2) that reads it back. The
        // squares go into all three scenes, so the circle and the drawing are shown together with
        // them.
        addInk(*addScene("Circle"), "Squares", each);
        pemlark::testing::addMovingCircle(*scene(1), page, PIXELS_FRAMES);
        addInk(*addScene("Drawing"), "Squares", each);
        pemlark::testing::addStrokedDrawing(*scene(2), page, PIXELS_FRAMES);
    }

    ExportContext stageContext(PixelsStage stage) {
        ExportClipsContext clips = clipsContext({PIXELS_FRAMES});
        // Points the export at the stage's scene; exportedHash takes its clip with the same index,
        // so the exported scene and the reference scene are one.
        clips.currentClipHandle = project->scenes().at(size_t(stage));
        return context(std::move(clips));
    }

    // The hash of the pixels the case's export decodes to (for a movie, of its reference frames,
    // after checking the movie against the writer's movie of them).
    std::string exportedHash(const PixelsCase& c) {
        // Only the movie branch needs the clip itself, to render reference frames; the others
        // reach the scene through stageContext.
        const std::shared_ptr<AnimationClip> clip = scene(size_t(c.stage));
        switch (c.format) {
        case F::mp4:
        case F::mov: return movieHash(c, clip);
        case F::gif: {
            GifExportSettings s;
            s.name = "Pixels";
            s.lastFrame = PIXELS_FRAMES;
            s.resolution = c.size;
            s.resampling = c.resampling;
            s.aaQuality = c.quality;
            const ExportResult result = run(GifExporter(s), stageContext(c.stage));
            EXPECT_TRUE(result.ok());
            // A failed export gives an empty string, which can't equal a sixteen-digit hash. The
            // row fails and the loop goes on to the next one.
            return result ? pixelsHash(decodedFile(*result, scratch.path())) : "";
        }
        case F::sequence: {
            ImageSequenceExportSettings s;
            s.name = "Pixels";
            s.lastFrame = PIXELS_FRAMES;
            s.resolution = c.size;
            s.resampling = c.resampling;
            s.aaQuality = c.quality;
            const ExportResult result = run(ImageSequenceExporter(s), stageContext(c.stage));
            EXPECT_TRUE(result.ok());
            if (!result) return "";
            const std::filesystem::path unpacked = scratch.path() / "unpacked";
            // An earlier sequence row leaves its images here. They would be counted and hashed
            // with the new ones, and unzip would stop to ask before overwriting a file of the same
            // name.
            std::filesystem::remove_all(unpacked);
            const Shell unzipped = shell("unzip -q " + quoted(*result) + " -d " + quoted(unpacked));
            EXPECT_EQ(unzipped.status, 0) << unzipped.output;
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(unpacked))
                if (entry.is_regular_file()) files.push_back(entry.path());
            // Directory iteration has no defined order, while the hash depends on it. Sorting by
            // path gives frame order because the numbers in the names are zero-padded.
            std::sort(files.begin(), files.end());
            EXPECT_EQ(files.size(), size_t(PIXELS_FRAMES));
            std::vector<std::byte> all;
            for (const std::filesystem::path& file : files) {
                const std::vector<std::byte> pixels = decodedFile(file, scratch.path());
                // The frames are joined and hashed once, so a swapped, missing or repeated frame
                // changes the result.
                all.insert(all.end(), pixels.begin(), pixels.end());
            }
            return pixelsHash(all);
        }
        default: {
            ImageExportSettings s;
            s.name = "Pixels";
            s.fileType = imageTypeOf(c.format);
            // One frame from inside the range of six stands for the still formats.
            s.frame = 4;
            s.resolution = c.size;
            s.resampling = c.resampling;
            s.aaQuality = c.quality;
            // Held fixed because the pixels decoded from a JPEG depend on its compression.
            s.jpegQuality = 0.9f;
            const ExportResult result = run(ImageExporter(s), stageContext(c.stage));
            EXPECT_TRUE(result.ok());
            return result ? pixelsHash(decodedFile(*result, scratch.path())) : "";
        }
        }
    }

    // Exports the movie, then renders the same frames through the fixture and feeds them to a
    // VideoWriter set up alike. Both files are decoded and compared on this machine, and the
    // returned hash covers the frames before encoding, so the encoder has no influence on it.
    std::string movieHash(const PixelsCase& c, const std::shared_ptr<AnimationClip>& clip) {
        VideoExportSettings s;
        s.name = "Pixels";
        s.fileType = c.format == F::mp4 ? ExportVideoFileType::mp4 : ExportVideoFileType::mov;
        s.lastFrame = PIXELS_FRAMES;
        s.resolution = c.size;
        s.resampling = c.resampling;
        s.aaQuality = c.quality;
        // The mov rows cover the path with alpha, as ProRes 4444, and the mp4 rows the opaque one,
        // as H.264. The same settings object later picks the writer's encoder and the background
        // of the reference frames.
        s.includeAlpha = c.format == F::mov;
        s.codec = c.format == F::mov ? ExportVideoCodec::proRes4444 : ExportVideoCodec::h264;
        const ExportResult result = run(VideoExporter(s), stageContext(c.stage));
        EXPECT_TRUE(result.ok());
        if (!result) return "";

        // The writer given the reference frames with the exporter's settings.
        media::VideoWriterSettings w;
        w.container = c.format == F::mp4 ? media::VideoContainer::mp4 : media::VideoContainer::mov;
        w.encoder = VideoExporter::encoderFor(s);
        w.width = int32_t(c.size.width);
        w.height = int32_t(c.size.height);
        w.timeScale = VideoExporter::mediaTimeScale(s.fps);
        // Counted in units of the time scale, which is a hundred times the rate: at 24 frames per
        // second the scale is 2400, and 100 / 2400 is 1/24 second.
        w.frameDuration = 100;
        const std::filesystem::path own = scratch.path() / ("reference." + std::string(fileExtension(s.fileType)));
        Result<std::unique_ptr<media::VideoWriter>> writer = media::VideoWriter::create(own, w);
        EXPECT_TRUE(writer.ok());
        if (!writer) return "";
        std::vector<std::byte> frames;
        for (int64_t f = 1; f <= PIXELS_FRAMES; ++f) {
            const std::vector<std::byte> frame = reference(clip, f, s.supportsAlpha() ? RGBAColor::clear : RGBAColor::white,
                                                           true, c.quality, c.size, c.resampling);
            // Rows are tightly packed, four bytes per pixel. Frame 1 is shown at time 0 and frame
            // 6 at 500, in steps of the frame duration.
            EXPECT_TRUE((*writer)->appendVideoFrame(frame, c.size.width * 4, (f - 1) * 100).ok());
            frames.insert(frames.end(), frame.begin(), frame.end());
        }
        // The writer has to finish before its file is decoded in the next statement.
        EXPECT_TRUE((*writer)->finish().ok());
        // Both calls use the same raw file name, yet their order doesn't matter: each reads its
        // pixels into memory and removes the file before it returns.
        EXPECT_TRUE(decodedFile(*result, scratch.path()) == decodedFile(own, scratch.path()))
            << "the movie decodes to other pixels than the writer's movie of the reference frames";
        return pixelsHash(frames);
    }

    // Lives as long as the fixture, thus through all rows of the one test.
    pemlark::testing::TempDirectory scratch;
};

TEST_F(ExportPixelsTest, EveryFormatDecodesToThePixelsItDidBefore) {
    for (const PixelsCase& c : PIXELS_CASES) {
        // Names the row in the message of any failure below it, including those raised inside
        // exportedHash and decodedFile.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(exportedHash(c), c.hash);
    }
}

}  // namespace
}  // namespace pemlark::exporttest
