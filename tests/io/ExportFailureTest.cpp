// Runs that do not finish: cancelled at seeded points, on a disk that fills (a child process whose
// files cannot grow past a limit, SIGXFSZ ignored; a full tmpfs), into a folder that cannot be
// written. Each gives its error, leaves nothing under the file's name and keeps the progress
// within 0…1; a full exports folder is told as a full disk. Runs whose temporary folder is full are
// whole. And a main-queue timer keeps ticking through a long run.
#include "engine/core/ExternalSettings.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/GifExporter.hpp"
#include "engine/io/export/ImageExporter.hpp"
#include "engine/io/export/ImageSequenceExporter.hpp"
#include "engine/io/export/PSDExporter.hpp"
#include "engine/io/export/ProjectExporter.hpp"
#include "engine/io/export/VideoExporter.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/UserDirectories.hpp"
#include "platform/random/RandomSource.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/PrivateMounts.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <set>
#include <unistd.h>

namespace pemlark::exporttest {
namespace {

class ExportFailureTest : public ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (int64_t k = 0; k < 24; ++k) ranges.emplace_back(k + 1, k + 1);
        addInk(*scene(0), "Ink", ranges);
    }

    // One exporter of each kind that writes a file, the file's name and the errors a failed run
    // may give.
    struct Kind {
        std::string label;
        std::shared_ptr<IExporter> exporter;
        std::string file;
        std::set<ErrorCode> failures;
    };
    std::vector<Kind> kinds(Resolution size) const {
        VideoExportSettings video;
        video.name = "Walk";
        video.fileType = ExportVideoFileType::mov;
        video.includeAlpha = true;
        video.codec = ExportVideoCodec::proRes4444;
        video.lastFrame = 24;
        video.resolution = size;
        GifExportSettings gif;
        gif.name = "Loop";
        gif.lastFrame = 24;
        gif.resolution = size;
        ImageSequenceExportSettings sequence;
        sequence.name = "walk";
        sequence.lastFrame = 24;
        sequence.resolution = size;
        sequence.aaQuality = ExportAntialiasingQuality::none;
        // Every frame of the range as layers, rendered: the PSD keeps the clip's own size.
        PSDExportSettings layered;
        layered.name = "Layers";
        layered.lastFrame = 24;
        layered.psdExportOptions.mode = PSDExportMode::frameTimeline;
        layered.psdExportOptions.rasterizeVectorShapes = true;
        using E = ErrorCode;
        return {{"psd", std::make_shared<PSDExporter>(layered), "Layers.psd", {E::cancelled, E::writeFailed}},
                {"video", std::make_shared<VideoExporter>(video), "Walk.mov", {E::cancelled, E::general, E::encodeFailed}},
                {"gif", std::make_shared<GifExporter>(gif), "Loop.gif", {E::cancelled, E::writeFailed}},
                {"sequence", std::make_shared<ImageSequenceExporter>(sequence), "walk.zip",
                 {E::cancelled, E::writeFailed}},
                {"project", std::make_shared<ProjectExporter>(ProjectExportSettings{project->id(), "Film", nullptr, {}}),
                 "Film.fmproj", {E::cancelled, E::general, E::writeFailed}}};
    }

    void expectFailedCleanly(const Kind& kind, const ExportResult& result) {
        ASSERT_FALSE(result) << kind.label << " wrote " << std::filesystem::file_size(*result);
        EXPECT_TRUE(kind.failures.contains(result.error().code)) << kind.label << " " << result.error().message;
        EXPECT_FALSE(std::filesystem::exists(exportsDirectory() / kind.file)) << kind.label;
        EXPECT_EQ(hiddenExportFiles(), std::vector<std::string>{}) << kind.label;
    }
};

TEST_F(ExportFailureTest, CancelsAtSeededPointsEndTheRunWithNothingUnderItsName) {
    MersenneTwisterRandomSource source(7321);
    for (const Kind& kind : kinds({W, H})) {
        // How many drains a run takes depends on the export queue's pace: a cancel drawn past the
        // end never comes. The first trial's comes before the run starts, as a run whose work ends
        // before the test's first drain (a small project on a busy machine) has none.
        int failedRuns = 0;
        for (int trial = 0; trial < 4; ++trial) {
            const int64_t at = int64_t(uniformBelow(trial == 0 ? 1 : 40, [&] { return source.nextBits(); }));
            SCOPED_TRACE(::testing::Message() << kind.label << " cancelled " << (trial == 0 ? std::string("before the run") : "after " + std::to_string(at) + " drains"));
            progress = std::make_shared<Progress>();
            published->clear();
            publishing = progress->subscribeGlobalValue([values = published](const float& v) { values->push_back(v); });
            int64_t drains = 0;
            if (trial == 0) progress->cancel();
            const ExportResult result = run(*kind.exporter, context(clipsContext({24})), [&] {
                if (drains++ == at) progress->cancel();
            });
            expectProgressWithinUnitRange();
            if (result.ok()) continue;
            ++failedRuns;
            expectFailedCleanly(kind, result);
            // Every kind's, whatever stage it came in (the image sequence's archive among them).
            EXPECT_EQ(result.error().code, ErrorCode::cancelled) << result.error().message;
        }
        EXPECT_GE(failedRuns, 1) << kind.label << " was never cancelled";
    }
}

// A cancel as an archive is packed stops the ZIP writer part-way: that is the run's cancel (the
// image sequence's, the PSD sequence's and the project's archive alike), never a failed write,
// and nothing is left.
TEST_F(ExportFailureTest, ACancelWhileTheArchiveIsPackedIsTheRunsCancel) {
    PSDExportSettings frames;
    frames.name = "Frames";
    frames.lastFrame = 24;
    frames.psdExportOptions.mode = PSDExportMode::psdSequence;
    std::vector<Kind> archives{{"psd sequence", std::make_shared<PSDExporter>(frames), "Frames.zip", {ErrorCode::cancelled}}};
    for (Kind& kind : kinds({W, H}))
        if (kind.label == "sequence" || kind.label == "project") archives.push_back(std::move(kind));
    for (Kind& kind : archives) {
        SCOPED_TRACE(kind.label);
        kind.failures = {ErrorCode::cancelled};
        progress = std::make_shared<Progress>();
        const std::filesystem::path folder = std::filesystem::path(exportsDirectory()).parent_path();
        const testkit::FileCallTrigger packing(
            testkit::FileCallTrigger::Call::create,
            [&](const std::filesystem::path& path) {
                return path.parent_path() == folder && path.filename().string().starts_with("." + kind.file + ".");
            },
            [p = progress] { p->cancel(); });
        const ExportResult result = run(*kind.exporter, context(clipsContext({24})));
        EXPECT_TRUE(packing.fired()) << "the archive was begun";
        expectFailedCleanly(kind, result);
    }
}

TEST_F(ExportFailureTest, AFolderThatCannotBeWrittenFailsEveryExportWithoutAFile) {
    // A file where the exports folder should be: nothing can be made inside it.
    const std::filesystem::path exports = exportsDirectory().parent_path();
    std::filesystem::remove_all(exports);
    std::ofstream(exports) << "in the way";
    ASSERT_TRUE(std::filesystem::is_regular_file(exports)) << exports;
    for (const Kind& kind : kinds({W, H})) {
        const ExportResult result = run(*kind.exporter, context(clipsContext({24})));
        ASSERT_FALSE(result) << kind.label << " " << (result ? result->string() : "");
        EXPECT_TRUE(kind.failures.contains(result.error().code)) << kind.label << " " << result.error().message;
    }
    // Every still format reports the failed write as such.
    for (const ExportImageFileType type : {ExportImageFileType::png, ExportImageFileType::jpeg, ExportImageFileType::tiff,
                                           ExportImageFileType::bmp, ExportImageFileType::tga}) {
        ImageExportSettings still;
        still.name = "Still";
        still.fileType = type;
        still.resolution = {W, H};
        const ExportResult result = run(ImageExporter(still), context(clipsContext({24})));
        ASSERT_FALSE(result) << toString(type);
        EXPECT_EQ(result.error().code, ErrorCode::writeFailed) << toString(type);
    }
    expectProgressWithinUnitRange();
    std::filesystem::remove(exports);
}

TEST_F(ExportFailureTest, AFullDiskFailsEveryExportWithoutAFileAndAVideoIsNotRetried) {
    // The child runs the disabled test below in a fresh process of this binary, outside the shard
    // this one runs in (it would take its one test for another shard's and run nothing).
    const char* filter = "--gtest_also_run_disabled_tests --gtest_filter=ExportFailureTest.DISABLED_OnAFullDisk";
    const Shell child = shell("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX EXPORT_DISK_FULL_CHILD=1 " + quoted(std::filesystem::read_symlink("/proc/self/exe")) + " " +
                              filter);
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
}

TEST_F(ExportFailureTest, DISABLED_OnAFullDisk) {
    if (!std::getenv("EXPORT_DISK_FULL_CHILD")) GTEST_SKIP() << "run by AFullDiskFailsEveryExport…";
    using Usage = ExternalSettings::Resources::VideoDecoderMemoryUsage;
    ASSERT_EQ(ExternalSettings::Resources::videoDecodingMemoryPressure(), Usage::medium);
    // A dithered veil over the whole canvas: no file of the runs stays small.
    addInk(*scene(0), "Veil", {{1, 24}}, RGBAColor{0.3f, 0.6f, 0.9f, 0.7f}, float(W));
    // Files of this process cannot grow past 16 KiB; a write beyond fails with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    limit.rlim_cur = 16 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    for (const Kind& kind : kinds({512, 384})) {
        const ExportResult result = run(*kind.exporter, context(clipsContext({24})));
        expectFailedCleanly(kind, result);
        if (!result) {
            EXPECT_NE(result.error().code, ErrorCode::cancelled) << kind.label;
        }
    }
    // A disk that takes no more is no shortage of memory: the movie is not tried again behind the
    // failure, and the decoder limit stays.
    EXPECT_EQ(ExternalSettings::Resources::videoDecodingMemoryPressure(), Usage::medium);
    expectProgressWithinUnitRange();
}

// The temporary folder with no room left, as a small one in memory fills up: through the
// file-system seam, and (as root) as a real tmpfs at TMPDIR holding the process's own folder.
// Every kind is written whole into the exports folder, which lies on the library's disk.
TEST_F(ExportFailureTest, AFullTemporaryFolderLeavesEveryExportWhole) {
    const auto everyKindIsWritten = [&] {
        for (const Kind& kind : kinds({W, H})) {
            const ExportResult result = run(*kind.exporter, context(clipsContext({24})));
            ASSERT_TRUE(result) << kind.label << " " << result.error().message;
            EXPECT_EQ(*result, exportsDirectory() / kind.file) << kind.label;
            EXPECT_GT(std::filesystem::file_size(*result), 0u) << kind.label;
        }
        EXPECT_EQ(exportsDirectory().lexically_relative(FileIO::documentsDir()).begin()->string(), ".work");
    };
    if (!testkit::inPrivateMounts()) {
        SCOPED_TRACE("the seam refuses every write in the temporary folder");
        testkit::FaultyFileSystem full(testkit::FaultyFileSystem::fullUnder(FileIO::tempDir()));
        everyKindIsWritten();
    }
    if (!testkit::runsHereInPrivateMounts()) return;
    SCOPED_TRACE("a full tmpfs at TMPDIR");
    testkit::mountFullTmpfs(systemTemporaryDirectory(), {FileIO::tempDir()});
    everyKindIsWritten();
}

// The exports folder itself without room (the library's disk full, as root a real tmpfs): every
// kind fails without a file, and the failure says that the disk is full, in one sentence that
// names none of the program's work folders.
TEST_F(ExportFailureTest, AFullExportsFolderIsToldAsAFullDisk) {
    if (!testkit::runsHereInPrivateMounts()) return;
    testkit::mountFullTmpfs(FileIO::workDir());
    for (const Kind& kind : kinds({W, H})) {
        const ExportResult result = run(*kind.exporter, context(clipsContext({24})));
        expectFailedCleanly(kind, result);
        if (result) continue;
        EXPECT_EQ(exportFailureSentence(result.error(), "the file"), "There is no room left on the disk: the file could not be written.")
            << kind.label << ": " << result.error().message;
    }
}

TEST_F(ExportFailureTest, AMainQueueTimerKeepsTickingThroughA240FrameExport) {
    dispatch::ManualClock clock;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (int64_t k = 0; k < 240; ++k) ranges.emplace_back(k + 1, k + 1);
    addInk(*scene(0), "Long", ranges, RGBAColor{0, 1, 0, 1});
    VideoExportSettings s;
    s.name = "Long";
    s.lastFrame = 240;
    s.resolution = {W, H};
    s.aaQuality = ExportAntialiasingQuality::none;
    // Every 10 ms of the stepped clock the timer notes the progress it sees.
    const auto seen = std::make_shared<std::vector<float>>();
    const auto ticking = std::make_shared<bool>(true);
    const auto tick = std::make_shared<std::function<void()>>();
    *tick = [seen, ticking, tick, p = progress] {
        if (!*ticking) return;
        seen->push_back(p->value());
        dispatch::Queue::main().asyncAfter(std::chrono::milliseconds(10), *tick);
    };
    dispatch::Queue::main().asyncAfter(std::chrono::milliseconds(10), *tick);
    size_t steps = 0;
    const ExportResult result = run(VideoExporter(s), context(clipsContext({240})), [&] {
        clock.advance(std::chrono::milliseconds(10));
        ++steps;
    });
    *ticking = false;
    ASSERT_TRUE(result.ok());
    // A tick at every step of the clock, and ticks that saw the export under way: a main queue
    // held by the export would see nothing between 0 and 1. How many steps the export lasts, and
    // how many distinct values the ticks see, depend on how far the export's threads get between
    // two of them, which a loaded machine changes (with several frames rendering at once, progress
    // moves in steps of a few frames), so a few are asked, not one per frame.
    EXPECT_GE(seen->size() + 1, steps);
    std::set<float> between;
    for (const float v : *seen)
        if (v > 0 && v < 1) between.insert(v);
    EXPECT_GE(between.size(), 3u);
    dispatch::drainMainQueue();
    *tick = nullptr;
}

}  // namespace
}  // namespace pemlark::exporttest
