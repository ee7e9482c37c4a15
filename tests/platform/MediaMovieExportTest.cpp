// Movies made by ffmpeg re-encoded into QuickTime files, read back by ffprobe: opaque pictures as
// H.264 in the least chroma that keeps their own, pictures with alpha as ProRes 4444 keeping it, a
// quarter-turned movie upright, sound as AAC; a cancelled export and a file that is no movie leave
// nothing under the name.
#include "platform/media/MovieExport.hpp"

#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace pemlark::media {
namespace {

// The joined lookups exit with 0 when the shell finds both tools. Where CI is set in the
// environment, to whatever value, a missing tool is also recorded as a test failure before false
// is returned; elsewhere the caller alone decides what absence means.
bool ffmpegPresent() {
    if (test::runShell("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0) return true;
    if (std::getenv("CI")) ADD_FAILURE() << "ffmpeg or ffprobe is missing";
    return false;
}

// With p=0 the compact report has one line per stream, its fields joined by "|" in ffprobe's own
// order, not the order asked for: pix_fmt is requested before width but printed after height.
// Expected parts that span several fields, such as "width=63|height=47|pix_fmt=yuv444p", rely on
// that order.
std::string probe(const std::filesystem::path& file) {
    std::string out;
    EXPECT_EQ(test::runShell("ffprobe -v error -show_entries stream=codec_type,codec_name,codec_tag_string,pix_fmt,width,"
                             "height:format=format_name -of compact=p=0 " + test::shellQuoted(file.string()),
                             &out),
              0);
    return out;
}

TEST(MediaMovieExport, MoviesComeOutAsQuickTimeFilesOfTheirPreset) {
    if (!ffmpegPresent()) PEMLARK_MISSING() << "no ffmpeg";
    testing::TempDirectory temp;
    struct Case {
        const char* label;
        // Placed between "-y" and the output path, so it carries the inputs as well as the codec
        // choices.
        std::string made;  // ffmpeg's options that write the source
        // The extension also picks the container ffmpeg writes.
        const char* name;
        bool alpha;
        std::vector<std::string> expected;  // in ffprobe's report of the result
    };
    // The order matters: the last case reads the sound.mp4 that the first one wrote. It copies the
    // coded 64x48 pictures and changes only the rotation, so an upright result measures 48x64.
    const Case cases[] = {
        {"opaque MPEG-4 with sound",
         "-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:v mpeg4 "
         "-c:a aac -shortest",
         "sound.mp4", false, {"codec_name=h264", "width=64|height=48", "codec_name=aac", "format_name=mov"}},
        {"pictures with alpha",
         "-f lavfi -i testsrc=size=32x32:rate=10,format=argb -t 1 -c:v qtrle", "alpha.mov", true,
         {"codec_name=prores", "codec_tag_string=ap4h", "pix_fmt=yuva444p"}},
        {"odd sides", "-f lavfi -i testsrc=size=63x47:rate=10 -t 1 -c:v qtrle", "odd.mov", false,
         {"codec_name=h264", "width=63|height=47|pix_fmt=yuv444p"}},
        {"turned a quarter (the first case's movie with a display rotation)",
         "-i " + test::shellQuoted((temp.path() / "sound.mp4").string()) + " -c copy -metadata:s:v:0 rotate=90",
         "turned.mp4", false, {"codec_name=h264", "width=48|height=64"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path source = temp.path() / c.name;
        ASSERT_EQ(test::runShell("ffmpeg -v error -y " + c.made + " " + test::shellQuoted(source.string())), 0);
        // The answer is an optional, so an empty one fails here even where false is expected.
        EXPECT_EQ(MovieExport::pictureHasAlpha(source), c.alpha);
        // The suffix goes after the full name, as in sound.mp4.out.mov, so the export never writes
        // over a source that a later case still needs.
        const std::filesystem::path out = temp.path() / (std::string(c.name) + ".out.mov");
        float last = 0;
        const MovieExportOutcome outcome = MovieExport::run(
            source, out, c.alpha ? MoviePreset::highestQualityWithAlpha : MoviePreset::highestQuality,
            [&](float f) { last = f; }, [] { return false; });
        ASSERT_EQ(outcome.status, MovieExportStatus::completed) << (outcome.error ? outcome.error->message : "");
        // The starting 0 fails if progress is never reported, and the comparison is exact: the
        // final report has to be 1, not merely near it.
        EXPECT_EQ(last, 1.0f);
        const std::string report = probe(out);
        for (const std::string& part : c.expected) EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;
    }
}

// Sources written by libavcodec in each picture format; a turned picture's chroma turns with it.
TEST(MediaMovieExport, CopiesKeepTheChromaOfTheirSource) {
    if (!ffmpegPresent()) PEMLARK_MISSING() << "no ffmpeg";
    testing::TempDirectory temp;
    struct Case {
        const char* label;
        const char* codec;
        const char* pixelFormat;
        int rotation;
        const char* expected;
    };
    // The least sufficient chroma is judged on the upright picture. 4:2:2 halves chroma across;
    // turned by 90 it is halved down instead, which 4:2:2 cannot hold, so 4:4:4 is expected. 4:2:0
    // is halved both ways and survives a turn. 4:1:1 keeps chroma on every row, which 4:2:0 would
    // halve, so it goes to 4:2:2.
    const Case cases[] = {
        {"4:2:0", "libx264", "yuv420p", 0, "pix_fmt=yuv420p"},
        {"4:2:2", "libx264", "yuv422p", 0, "pix_fmt=yuv422p"},
        {"4:4:4", "libx264", "yuv444p", 0, "pix_fmt=yuv444p"},
        {"4:2:2 turned a quarter (chroma halved down once upright)", "libx264", "yuv422p", 90, "pix_fmt=yuv444p"},
        {"4:2:0 turned a quarter", "libx264", "yuv420p", 270, "pix_fmt=yuv420p"},
        {"4:1:1 (chroma quartered across)", "dvvideo", "yuv411p", 0, "pix_fmt=yuv422p"},
        {"RGB", "qtrle", "rgb24", 0, "pix_fmt=yuv444p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        testmedia::VideoSpec spec;
        spec.codec = c.codec;
        spec.pixelFormat = c.pixelFormat;
        spec.rotationDegrees = c.rotation;
        spec.frames = 3;
        spec.textured = true;
        // The DV encoder takes only fixed picture sizes and rates; 720x480 at 30000/1001 is the
        // one that goes with 4:1:1.
        if (spec.codec == "dvvideo") {
            spec.width = 720;
            spec.height = 480;
            spec.fpsNum = 30000;
            spec.fpsDen = 1001;
        }
        // Format and rotation together keep the names apart, as in yuv422p0.mov and yuv422p90.mov.
        const std::filesystem::path source =
            temp.path() / (std::string(c.pixelFormat) + std::to_string(c.rotation) + ".mov");
        ASSERT_TRUE(testmedia::writeVideo(source, spec));
        // Every case exports to this same name, so from the second one on the export has to
        // replace an existing file.
        const std::filesystem::path out = temp.path() / "copy.mov";
        const MovieExportOutcome outcome = MovieExport::run(source, out, MoviePreset::highestQuality, nullptr, nullptr);
        ASSERT_EQ(outcome.status, MovieExportStatus::completed) << (outcome.error ? outcome.error->message : "");
        const std::string report = probe(out);
        EXPECT_NE(report.find("codec_name=h264"), std::string::npos) << report;
        EXPECT_NE(report.find(c.expected), std::string::npos) << report;
    }
}

TEST(MediaMovieExport, ACancelAndAFileThatIsNoMovieLeaveNothing) {
    if (!ffmpegPresent()) PEMLARK_MISSING() << "no ffmpeg";
    testing::TempDirectory temp;
    const std::filesystem::path source = temp.path() / "long.mp4";
    ASSERT_EQ(test::runShell("ffmpeg -v error -y -f lavfi -i testsrc=size=64x48:rate=25 -t 4 -c:v mpeg4 " +
                             test::shellQuoted(source.string())),
              0);
    const std::filesystem::path out = temp.path() / "out.mov";
    int asked = 0;
    // The callback answers false 20 times and true from the 21st ask on. An export of these 100
    // pictures that asked less often would complete and fail the check below.
    const MovieExportOutcome cancelled = MovieExport::run(
        source, out, MoviePreset::highestQuality, nullptr, [&] { return ++asked > 20; });
    EXPECT_EQ(cancelled.status, MovieExportStatus::cancelled);
    const std::filesystem::path garbage = temp.path() / "noise.mp4";
    // The length 12 is given because the text starts with zero bytes, where a plain C string would
    // end. The literal is split after \x18 since the "f" of ftyp would otherwise be read as
    // another hex digit. The result opens like an MP4 file and goes on with 500 bytes of filler;
    // the temporary stream closes at the end of the statement, so the file is complete before the
    // export reads it.
    std::ofstream(garbage, std::ios::binary) << std::string("\0\0\0\x18" "ftypisom", 12) << std::string(500, '\x5a');
    const MovieExportOutcome failed = MovieExport::run(garbage, out, MoviePreset::highestQuality, nullptr, nullptr);
    EXPECT_EQ(failed.status, MovieExportStatus::failed);
    EXPECT_TRUE(failed.error);
    // No answer is expected here, as distinct from false, which means a readable movie without
    // alpha.
    EXPECT_EQ(MovieExport::pictureHasAlpha(garbage), std::nullopt);
    // Neither the name nor a temporary file is left.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
        (void)entry;
        ++files;
    }
    // These are long.mp4 and noise.mp4; an out.mov left by either run would make it 3.
    EXPECT_EQ(files, 2u) << "only the two sources";
}

}  // namespace
}  // namespace pemlark::media
