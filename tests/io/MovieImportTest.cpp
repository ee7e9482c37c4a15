// Movies made by ffmpeg imported through the entry point: stored in the project's "Videos/" as
// QuickTime movies that ffprobe reads (H.264, or ProRes 4444 for a movie with alpha); a cancel in
// the middle of the export leaves no movie there and no clip in the project.
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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
        const std::vector<VideoClipHandle> before = videos();
        EXPECT_EQ(imported(c.file, std::make_shared<Progress>()), std::nullopt);
        const std::vector<VideoClipHandle> stored = videos();
        ASSERT_EQ(stored.size(), before.size() + 1);
        std::optional<VideoClipHandle> added;
        for (const VideoClipHandle& h : stored)
            if (std::find(before.begin(), before.end(), h) == before.end()) added = h;
        ASSERT_TRUE(added);
        ASSERT_TRUE(std::filesystem::exists(ProjectPaths::pathForVideoData(added->id(), project->id())));
        std::string report;
        ASSERT_EQ(test::runShell("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,codec_tag_string "
                                 "-show_entries format=format_name -of default=nw=1 " +
                                     test::shellQuoted(ProjectPaths::pathForVideoData(added->id(), project->id()).string()),
                                 &report),
                  0);
        EXPECT_NE(report.find(c.codec), std::string::npos) << report;
        EXPECT_NE(report.find("format_name=mov"), std::string::npos) << report;
    }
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

}  // namespace
}  // namespace pemlark
