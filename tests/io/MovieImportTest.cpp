// Movies made by ffmpeg and libavcodec imported through the entry point: stored in the project's
// "Videos/" as QuickTime movies that ffprobe reads (H.264, or ProRes 4444 for a movie with alpha)
// whose pictures stay close to ffmpeg's own decode of the source, colour edges and chroma included,
// and whose colour planes are coded as finely in 4:4:4 and 4:2:2 as in 4:2:0; a cancel in the
// middle of the export leaves no movie there and no clip in the project; a copy that finds no room
// on the project's disk says so, not that the file is damaged.
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/PrivateMounts.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pemlark {
namespace {

class MovieImport : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
    }
    bool ffmpegPresent() {
        if (test::runShell("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0) return true;
        if (std::getenv("CI")) ADD_FAILURE() << "ffmpeg or ffprobe is missing";
        return false;
    }
    std::filesystem::path movie(const std::string& name, const std::string& options) {
        const std::filesystem::path path = temp.path() / name;
        EXPECT_EQ(test::runShell("ffmpeg -v error -y " + options + " " + test::shellQuoted(path.string())), 0);
        return path;
    }
    std::optional<Error> imported(const std::filesystem::path& file, const std::shared_ptr<Progress>& progress,
                                        const std::function<void()>& whileRunning = nullptr) {
        std::optional<std::optional<Error>> outcome;
        Import::importFile(file, engine, screen->editor, nullptr, {}, progress,
                           [&](std::optional<ImportResult>, std::optional<Error> error) { outcome = error; });
        if (whileRunning) whileRunning();
        EXPECT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(Error::general("no outcome"));
    }
    [[nodiscard]] std::vector<VideoClipHandle> videos() const {
        return project->resources()->videos.read(
            [](const auto& set) { return std::vector<VideoClipHandle>(set.begin(), set.end()); });
    }
    // The movie the file's import stored, as the project keeps it; empty when none was added.
    std::filesystem::path importedMovie(const std::filesystem::path& file) {
        const std::vector<VideoClipHandle> before = videos();
        EXPECT_EQ(imported(file, std::make_shared<Progress>()), std::nullopt);
        const std::vector<VideoClipHandle> stored = videos();
        EXPECT_EQ(stored.size(), before.size() + 1);
        for (const VideoClipHandle& h : stored)
            if (std::find(before.begin(), before.end(), h) == before.end())
                return ProjectPaths::pathForVideoData(h.id(), project->id());
        return {};
    }
    // Every picture of the movie as ffmpeg decodes it by default, BGRA frame after frame.
    std::vector<std::byte> ffmpegPictures(const std::filesystem::path& file) {
        const std::filesystem::path raw = temp.path() / "pictures.bgra";
        std::string report;
        EXPECT_EQ(test::runShell("ffmpeg -v error -y -i " + test::shellQuoted(file.string()) +
                                     " -f rawvideo -pix_fmt bgra " + test::shellQuoted(raw.string()),
                                 &report),
                  0)
            << report;
        std::ifstream in(raw, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        const auto* p = reinterpret_cast<const std::byte*>(bytes.data());
        return {p, p + bytes.size()};
    }
    // The PSNR of the movie's Y', Cb and Cr planes against the reference's of the same chroma
    // over every frame, as ffmpeg's psnr filter gives it; none when it does not run.
    std::optional<std::array<double, 3>> planePsnr(const std::filesystem::path& file, const std::filesystem::path& reference) {
        std::string report;
        if (test::runShell("ffmpeg -hide_banner -nostats -i " + test::shellQuoted(file.string()) + " -i " +
                               test::shellQuoted(reference.string()) + " -lavfi psnr -f null - 2>&1",
                           &report) != 0)
            return std::nullopt;
        const size_t line = report.find("PSNR y:");
        if (line == std::string::npos) return std::nullopt;
        std::array<double, 3> out{};
        const char* keys[] = {"y:", "u:", "v:"};
        for (size_t i = 0; i < 3; ++i) {
            const size_t at = report.find(keys[i], line);
            if (at == std::string::npos) return std::nullopt;
            out[i] = std::strtod(report.c_str() + at + 2, nullptr);
        }
        return out;
    }
    [[nodiscard]] size_t storedMovies() const {
        const std::filesystem::path folder = ProjectPaths::projectFolderPath(project->id()) / "Videos";
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) return 0;
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) n += entry.is_regular_file();
        return n;
    }
    testing::TempDirectory temp;
};

TEST_F(MovieImport, MoviesAreStoredAsQuickTimeMoviesOfTheirKind) {
    if (!ffmpegPresent()) PEMLARK_MISSING() << "no ffmpeg";
    struct Case {
        const char* label;
        std::filesystem::path file;
        const char* codec;
    };
    const Case cases[] = {
        {"an MP4 of MPEG-4 pictures", movie("plain.mp4", "-f lavfi -i testsrc=size=64x48:rate=10 -t 1 -c:v mpeg4"),
         "codec_name=h264"},
        {"a QuickTime movie with alpha", movie("alpha.mov", "-f lavfi -i testsrc=size=32x32:rate=10,format=argb -t 1 -c:v qtrle"),
         "codec_tag_string=ap4h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path stored = importedMovie(c.file);
        ASSERT_TRUE(std::filesystem::exists(stored));
        std::string report;
        ASSERT_EQ(test::runShell("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,codec_tag_string "
                                 "-show_entries format=format_name -of default=nw=1 " + test::shellQuoted(stored.string()),
                                 &report),
                  0);
        EXPECT_NE(report.find(c.codec), std::string::npos) << report;
        EXPECT_NE(report.find("format_name=mov"), std::string::npos) << report;
    }
}

// Lines one pixel thick, across and down, in saturated colours over grey and white, moving a pixel
// a frame: colour that a halved chroma plane cannot hold.
testmedia::Rgb thinColourLines(int x, int y, int frame) {
    const testmedia::Rgb lines[] = {{0, 255, 255}, {255, 0, 255}, {255, 40, 0}, {20, 200, 40}};
    if ((y + frame) % 6 == 0) return lines[size_t((x / 64 + y / 6) % 4)];
    if ((x + frame) % 10 == 0) return lines[size_t((y / 48 + x / 10 + 1) % 4)];
    return (x / 32 + y / 32) % 2 == 0 ? testmedia::Rgb{235, 235, 235} : testmedia::Rgb{110, 110, 120};
}

// Test pictures coded losslessly in each colour and chroma; the stored movie is coded again with
// loss, so it keeps each picture within the case's PSNR of ffmpeg's decode of the source only when
// its colour edges stay in place, neither smeared nor ringing, its chroma planes as sharp as the
// source's, and (BT.709 pictures of the limited range) its planes coded as decoded, not rounded
// and clipped through RGB.
TEST_F(MovieImport, StoredPicturesFollowFfmpegsDecodeOfTheSource) {
    if (!ffmpegPresent()) PEMLARK_MISSING() << "no ffmpeg";
    struct Case {
        const char* label;
        const char* name;
        int width, height;
        std::string coding;  // ffmpeg's options that code its test picture; empty: the writer below
        std::string pixelFormat = "yuv420p";  // of the thin colour lines written by libavcodec
        bool bt709 = false;
        double psnr = 40.0;
    };
    const Case cases[] = {
        {"HD, BT.709", "709.mp4", 1280, 720,
         "-pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv", "", false, 52.0},
        {"HD, untagged", "untagged.mp4", 1280, 720, "-pix_fmt yuv420p"},
        {"SD, BT.601", "601.mp4", 160, 120,
         "-vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p -colorspace smpte170m -color_primaries smpte170m "
         "-color_trc smpte170m -color_range tv"},
        {"full range", "full.mp4", 160, 120, "-pix_fmt yuvj420p -color_range pc"},
        // Lines one pixel thick lose more to the coding (31.7 to 37 dB) but far less than to
        // chroma halved again (15.5 to 17.2 dB).
        {"1080p 4:2:2, BT.709", "422.mov", 1920, 1080, "", "yuv422p", true, 32.0},
        {"4:4:4, untagged", "444.mov", 640, 360, "", "yuv444p", false, 29.0},
        {"4:4:4 of odd sides, BT.709", "444-odd.mov", 641, 361, "", "yuv444p", true, 29.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::path source = temp.path() / c.name;
        if (!c.coding.empty()) {
            const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
            source = movie(c.name, "-f lavfi -i testsrc=size=" + size + ":rate=10 -frames:v 2 " + c.coding +
                                       " -c:v libx264 -preset ultrafast -qp 0");
        } else {
            testmedia::VideoSpec spec;
            spec.width = c.width;
            spec.height = c.height;
            spec.fpsNum = 10;
            spec.frames = 2;
            spec.pixelFormat = c.pixelFormat;
            spec.bt709 = c.bt709;
            spec.picture = thinColourLines;
            ASSERT_TRUE(testmedia::writeVideo(source, spec));
        }
        const std::vector<std::byte> expected = ffmpegPictures(source);
        const std::vector<std::byte> kept = ffmpegPictures(importedMovie(source));
        const size_t frameBytes = size_t(c.width) * size_t(c.height) * 4;
        ASSERT_EQ(expected.size(), frameBytes * 2);
        ASSERT_EQ(kept.size(), expected.size());
        for (size_t at = 0; at < expected.size(); at += frameBytes)
            EXPECT_GE(exporttest::psnr(std::span(kept).subspan(at, frameBytes), std::span(expected).subspan(at, frameBytes)),
                      c.psnr)
                << "picture " << at / frameBytes;
    }
}

// The moving shapes of ffmpeg's second test picture under colour noise, coded losslessly in each
// chroma (BT.709, limited range: the import codes their planes as decoded) and imported at one
// rate factor: the copy of the 4:4:4 movie keeps its colour planes as finely as the 4:2:0
// copy keeps its own, by ffmpeg's PSNR of each colour plane against the source's, and in the
// chroma of its source.
TEST_F(MovieImport, EveryChromaKeepsItsColourPlanesAsFinelyAs420) {
    if (!ffmpegPresent()) PEMLARK_MISSING() << "no ffmpeg";
    struct Case {
        const char* label;
        const char* pixelFormat;
    };
    const Case cases[] = {{"4:2:0", "yuv420p"}, {"4:2:2", "yuv422p"}, {"4:4:4", "yuv444p"}};
    std::map<std::string, double> coarsest;  // the lower of the two colour planes' PSNR, by case
    std::string figures;                      // every plane's PSNR and the copy's size, for a failure
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path source =
            movie(std::string(c.pixelFormat) + ".mov",
                  "-f lavfi -i testsrc2=size=320x180:rate=10,noise=c1s=12:c2s=12:allf=t -frames:v 10 -pix_fmt " +
                      std::string(c.pixelFormat) +
                      " -colorspace bt709 -color_primaries bt709 -color_trc bt709 -color_range tv"
                      " -c:v libx264 -preset ultrafast -qp 0");
        const std::filesystem::path copy = importedMovie(source);
        ASSERT_FALSE(copy.empty());
        std::string report;
        ASSERT_EQ(test::runShell("ffprobe -v error -select_streams v:0 -show_entries stream=pix_fmt -of default=nw=1 " +
                                     test::shellQuoted(copy.string()),
                                 &report),
                  0);
        EXPECT_EQ(report, "pix_fmt=" + std::string(c.pixelFormat) + "\n") << "the copy keeps the chroma";
        const std::optional<std::array<double, 3>> planes = planePsnr(copy, source);
        ASSERT_TRUE(planes);
        figures += std::string(c.label) + ": Y' " + std::to_string((*planes)[0]) + " dB, Cb " +
                   std::to_string((*planes)[1]) + " dB, Cr " + std::to_string((*planes)[2]) + " dB, " +
                   std::to_string(std::filesystem::file_size(copy)) + " bytes\n";
        coarsest[c.label] = std::min((*planes)[1], (*planes)[2]);
    }
    // 4:4:4's colour planes are coded as finely as 4:2:0's; 4:2:2's lose a little more at one
    // quantiser (about 1 dB); colour planes quantised six steps coarser (twice the step) lose 5 dB.
    EXPECT_GE(coarsest["4:4:4"], coarsest["4:2:0"] - 0.4) << figures;
    EXPECT_GE(coarsest["4:2:2"], coarsest["4:2:0"] - 1.5) << figures;
}

TEST_F(MovieImport, ACancelDuringTheExportLeavesNoMovie) {
    if (!ffmpegPresent()) PEMLARK_MISSING() << "no ffmpeg";
    const std::filesystem::path file =
        movie("long.mp4", "-f lavfi -i testsrc=size=320x240:rate=30 -t 20 -c:v mpeg4 -q:v 2");
    const size_t movies = storedMovies();
    const size_t clips = videos().size();
    auto progress = std::make_shared<Progress>();
    // Cancelled once the export has reported its first percent.
    const std::optional<Error> error = imported(file, progress, [&] {
        EXPECT_TRUE(testkit::drainUntil([&] { return progress->globalValue() > 0.0f; }));
        progress->cancel();
    });
    EXPECT_EQ(codeOf(error), ErrorCode::cancelled);
    EXPECT_EQ(storedMovies(), movies) << "nothing left in Videos/";
    EXPECT_EQ(videos().size(), clips);
}

// The project's disk without room for the import's copy (as root, a full tmpfs where the package
// keeps its movies and its sounds): the import fails telling that folder, never that the file is
// damaged, and nothing of the copy stays.
TEST_F(MovieImport, ACopyThatFindsNoRoomIsToldAsAFullFolderNotAsDamage) {
    if (!ffmpegPresent()) PEMLARK_MISSING() << "no ffmpeg";
    if (!testkit::runsHereInPrivateMounts()) return;
    const std::filesystem::path package = ProjectPaths::projectFolderPath(project->id());
    struct Case {
        const char* label;
        std::filesystem::path file;
        const char* folder;
        const char* what;
    };
    const Case cases[] = {
        {"a movie", movie("walk.mp4", "-f lavfi -i testsrc=size=320x240:rate=30 -t 2 -c:v mpeg4 -q:v 2"), "Videos",
         "import.failed.file.movie"},
        {"a sound", movie("tone.wav", "-f lavfi -i sine=frequency=440:duration=2"), "Audio", "import.failed.file.sound"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::filesystem::path folder = package / c.folder;
        testkit::mountFullTmpfs(folder);
        const size_t clips = videos().size() + project->resources()->audioClips.value().size();
        const std::optional<Error> error = imported(c.file, std::make_shared<Progress>());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, ErrorCode::writeFailed) << error->message;
        EXPECT_EQ(error->userMessage,
                  "There is no room left in " + folder.string() + ": " + localized(c.what) + " could not be written.")
            << error->message;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"filler"}) << "nothing of the copy stays";
        EXPECT_EQ(videos().size() + project->resources()->audioClips.value().size(), clips);
        testkit::unmount(folder);
    }
}

}  // namespace
}  // namespace pemlark
