// The sound of movies made by ffmpeg imported alone: exported as AAC into an M4A file of the
// job's own (its export read back by ffprobe), converted into a WAV clip of the project, the M4A
// file then removed; a movie without sound, the progress layout, the progress screen, and a cancel
// in either stage.
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import+Private.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/media/AudioClip.hpp"
#include "platform/media/AudioExport.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace pemlark {
namespace {

// Makes small movies with ffmpeg, imports only their sound into an open project and inspects what
// the project, the disk and the progress show afterwards. The helpers take the state before an
// import (clips, stored files) and compare it with the state after, because clips pile up in the
// project within a test. Imports finish asynchronously, so a test has to drain the main queue, and
// also step the clock when a progress screen is up, before it reads an outcome. Some tests call
// the importer directly, others go through the front end that adds the screen.
class AudioFromVideoImport : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
        // With this set, importFile takes a movie's sound instead of the movie itself.
        options.importVideosAsAudioFiles = true;
    }
    bool ffmpegPresent() {
        if (test::runShell("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0) return true;
        // Under CI a missing tool fails the test; elsewhere it only returns false and the caller
        // reports the prerequisite as missing.
        if (std::getenv("CI")) ADD_FAILURE() << "ffmpeg or ffprobe is missing";
        return false;
    }
    // The inputs go to the shell unquoted so that one string can hold several ffmpeg arguments;
    // only the output path is quoted. A failed run is recorded, but the path is still returned.
    std::filesystem::path movie(const std::string& name, const std::string& inputs) {
        const std::filesystem::path path = temp.path() / name;
        EXPECT_EQ(test::runShell("ffmpeg -v error -y " + inputs + " " + test::shellQuoted(path.string())), 0);
        return path;
    }
    // A movie of tiny pictures and a tone of the given seconds.
    std::filesystem::path longMovie(int seconds) {
        // One 16 x 16 picture a second keeps even a 600 second movie cheap to make, so its length
        // is nearly all sound to work through.
        return movie("long.mp4", "-f lavfi -i testsrc=size=16x16:rate=1 -f lavfi -i sine=frequency=440:sample_rate=44100 -t " +
                                     std::to_string(seconds) + " -c:v mpeg4 -c:a aac -shortest");
    }
    std::optional<Error> imported(const std::filesystem::path& file, const std::shared_ptr<Progress>& progress) {
        // The outer optional tells whether the completion ran, the inner one whether it carried an
        // error. One level could not tell success from an import that never finished.
        std::optional<std::optional<Error>> outcome;
        Import::importFile(file, engine, screen->editor, nullptr, options, progress,
                           [&](std::optional<ImportResult>, std::optional<Error> error) { outcome = error; });
        EXPECT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
        // If the wait ran out, an error is returned, so a missing completion cannot pass as a
        // success.
        return outcome.value_or(Error::general("no outcome"));
    }
    [[nodiscard]] std::vector<AudioClipHandle> clips() const {
        return project->resources()->audioClips.read(
            [](const auto& set) { return std::vector<AudioClipHandle>(set.begin(), set.end()); });
    }
    // Returns nothing when no clip is new, and the last new one in set order when there are
    // several; a caller that needs exactly one has to check the count separately.
    [[nodiscard]] std::optional<AudioClipHandle> addedSince(const std::vector<AudioClipHandle>& before) const {
        std::optional<AudioClipHandle> added;
        for (const AudioClipHandle& h : clips())
            if (std::find(before.begin(), before.end(), h) == before.end()) added = h;
        return added;
    }
    [[nodiscard]] size_t storedSounds() const {
        const std::filesystem::path folder = ProjectPaths::projectFolderPath(project->id()) / "Audio";
        std::error_code ec;
        // Before the first sound is stored the folder may not exist, which counts as zero.
        if (!std::filesystem::is_directory(folder, ec)) return 0;
        size_t n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) n += entry.is_regular_file();
        return n;
    }
    static std::string probe(const std::filesystem::path& file, const std::string& entries) {
        std::string report;
        // The entries are unquoted, so a caller can append a further option, as the first test
        // does with a second -show_entries. The output format prints bare key=value lines, which
        // the tests search as text.
        EXPECT_EQ(test::runShell("ffprobe -v error -show_entries " + entries + " -of default=nw=1 " +
                                     test::shellQuoted(file.string()),
                                 &report),
                  0);
        return report;
    }
    // The files the imports' sound exports left in the temporary folder.
    static size_t exportsLeft() {
        const std::filesystem::path folder = FileIO::tempDir() / "AudioImport";
        std::error_code ec;
        if (!std::filesystem::is_directory(folder, ec)) return 0;
        // Counts entries of any kind, so a partly written export shows up as well as a complete
        // one.
        return size_t(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
    }

    // The screen's presentation and dismissal move on the stepped clock while the import runs.
    bool finishesWithTheScreen(const std::function<bool()>& done) {
        return testkit::drainUntil([&] {
            // The clock moves one sixtieth of a second before each check; without it a dismissal
            // would stand still and a completion waiting for it would not arrive.
            wait(1.0 / 60);
            return done();
        });
    }

    testing::TempDirectory temp;
    ImportOptions options;
};

TEST_F(AudioFromVideoImport, TheSoundBecomesAWavClipThroughAnAacExport) {
    if (!ffmpegPresent()) PEMLARK_MISSING() << "no ffmpeg";
    struct Case {
        const char* label;
        std::filesystem::path file;
        // Expected in both the AAC export and the stored WAV. The movie with six channels expects
        // 2 in both, so the mix down to stereo happens no later than the export.
        const char* channels;
        // Applies to the export alone, which keeps the movie's rate; the WAV is checked against
        // 44100 in each case.
        const char* exportedRate;
    };
    const Case cases[] = {
        {"an MP4 with AAC stereo sound",
         movie("stereo.mp4", "-f lavfi -i testsrc=size=32x24:rate=10 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                             "-t 1 -c:v mpeg4 -c:a aac -ac 2"),
         "channels=2", "sample_rate=48000"},
        {"a QuickTime movie with 16-bit mono sound at 22.05 kHz",
         movie("mono.mov", "-f lavfi -i testsrc=size=32x24:rate=10 -f lavfi -i sine=frequency=300:sample_rate=22050 "
                           "-t 1 -c:v mpeg4 -c:a pcm_s16le -ac 1"),
         "channels=1", "sample_rate=22050"},
        {"an M4V with six channels of sound, exported as stereo",
         movie("surround.m4v", "-f lavfi -i testsrc=size=32x24:rate=10 -f lavfi -i sine=frequency=500:sample_rate=44100 "
                               "-t 1 -c:v mpeg4 -c:a aac -ac 6 -f mp4"),
         "channels=2", "sample_rate=44100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Taken again for each case, since the clips of earlier cases stay in the project.
        const std::vector<AudioClipHandle> before = clips();
        const size_t sounds = storedSounds();
        EXPECT_EQ(imported(c.file, std::make_shared<Progress>()), std::nullopt);
        const std::optional<AudioClipHandle> added = addedSince(before);
        ASSERT_TRUE(added);
        EXPECT_EQ(added->fileType(), AudioFileType::wav);
        EXPECT_EQ(storedSounds(), sounds + 1);
        // The export path is derived from the new clip's id, so this looks for this very job's
        // file; the next check covers the whole folder.
        EXPECT_FALSE(std::filesystem::exists(importmedia::audioFromVideoExportPath(added->id())));
        EXPECT_EQ(exportsLeft(), 0u) << "the job's export went once converted";

        // The export the import makes, made again to be read.
        const std::filesystem::path again = temp.path() / "again.m4a";
        // The import has already removed its export, so the same exporter is run directly on the
        // movie, with a cancel check that always says no.
        ASSERT_EQ(media::AudioExport::run(c.file, again, {}, [] { return false; }).status,
                  media::MovieExportStatus::completed);
        const std::string exported = probe(again, "stream=codec_name,channels,sample_rate -show_entries format=format_name");
        EXPECT_NE(exported.find("codec_name=aac"), std::string::npos) << exported;
        EXPECT_NE(exported.find(c.channels), std::string::npos) << exported;
        EXPECT_NE(exported.find(c.exportedRate), std::string::npos) << exported;
        // ffprobe names the whole container family in one comma-separated list, so only its start
        // is matched.
        EXPECT_NE(exported.find("format_name=mov,mp4,m4a"), std::string::npos) << exported;

        const std::filesystem::path wav = ProjectPaths::pathForAudioData(*added, project->id());
        EXPECT_EQ(wav.extension(), ".wav");
        const std::string stored = probe(wav, "stream=codec_name,channels,sample_rate:format=format_name,duration");
        EXPECT_NE(stored.find("codec_name=pcm_s16le"), std::string::npos) << stored;
        // The conversion resamples to one rate: the 48000 and 22050 sources both end up at 44100,
        // while the channel count is kept.
        EXPECT_NE(stored.find("sample_rate=44100"), std::string::npos) << stored;
        EXPECT_NE(stored.find(c.channels), std::string::npos) << stored;
        EXPECT_NE(stored.find("format_name=wav"), std::string::npos) << stored;
        const size_t at = stored.find("duration=");
        ASSERT_NE(at, std::string::npos);
        // The 9 skips the length of "duration=", and stod stops at the line's end. Only the format
        // section was asked for a duration, so the first match is the file's. The tolerance leaves
        // room for AAC padding around one second.
        EXPECT_NEAR(std::stod(stored.substr(at + 9)), 1.0, 0.1) << stored;

        const auto& manager = engine->resourceManager();
        const auto clip = std::dynamic_pointer_cast<AudioClip>(manager->getAndCaptureLoadedResource(*added));
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name(), c.file.stem().string()) << "named after the movie";
        // Balances the capture made by getAndCaptureLoadedResource.
        manager->release(*clip);
    }
}

TEST_F(AudioFromVideoImport, AMovieWithoutSoundWritesNothing) {
    if (!ffmpegPresent()) PEMLARK_MISSING() << "no ffmpeg";
    // No audio input is given, so the file holds a video stream only.
    const std::filesystem::path silent = movie("silent.mp4", "-f lavfi -i testsrc=size=32x24:rate=10 -t 1 -c:v mpeg4");
    const std::vector<AudioClipHandle> before = clips();
    auto progress = std::make_shared<Progress>();
    EXPECT_EQ(codeOf(imported(silent, progress)), ErrorCode::videoHasNoAudio);
    EXPECT_EQ(progress->globalValue(), 1.0f) << "an early failure completes the progress";
    EXPECT_EQ(clips(), before);
    EXPECT_EQ(storedSounds(), 0u);
    EXPECT_EQ(exportsLeft(), 0u) << "nothing exported";

    // The front end refuses it before presenting a screen.
    std::optional<std::optional<Error>> outcome;
    Import::importAudioFromVideoWithProgressScreen(silent, "silent", true, screen->editor, screen->host, nullptr, options,
                                                   [&](std::optional<Error> error) { outcome = error; });
    // Nothing drains the queue between the call and this check, so the completion must have run
    // inside the call.
    ASSERT_TRUE(outcome) << "at once";
    EXPECT_EQ(codeOf(*outcome), ErrorCode::videoHasNoAudio);
    EXPECT_EQ(screen->host->presentedViewController(), nullptr);
}

TEST_F(AudioFromVideoImport, TheExportFillsATenthOfTheRangeAndTheConversionTheRest) {
    if (!ffmpegPresent()) PEMLARK_MISSING() << "no ffmpeg";
    const std::filesystem::path file = longMovie(60);
    auto progress = std::make_shared<Progress>();
    std::vector<float> values;
    std::vector<std::string> titles;
    // The title is sampled together with each value, so a title shown only during one stage is
    // still recorded. The subscription must stay alive until the import ends.
    const ObservableSubscription seen = progress->subscribeGlobalValue([&](const float& v) {
        values.push_back(v);
        titles.push_back(progress->title());
    });
    std::optional<std::optional<Error>> outcome;
    const std::vector<AudioClipHandle> before = clips();
    // With no host there is no screen, and the caller's own progress receives the values.
    Import::importAudioFromVideoWithProgressScreen(file, "tone.mp4", false, screen->editor, nullptr, progress, options,
                                                   [&](std::optional<Error> error) { outcome = error; });
    ASSERT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, std::nullopt);
    ASSERT_FALSE(values.empty());
    // The ranges' setup publishes its own values first; from the export's first report on the
    // overall value only grows.
    const auto first = std::find_if(values.begin(), values.end(), [](float v) { return v > 0.0f && v < 0.1f; });
    ASSERT_NE(first, values.end()) << "the export reports below 0.1";
    // Equal neighbours are allowed; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(first, values.end())) << ::testing::PrintToString(values);
    // The conversion fills 0.1 to 1.0, so half of it is 0.1 + 0.9 * 0.5 = 0.55. A jump straight
    // from the export to the end would leave this band empty.
    EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](float v) { return v > 0.15f && v < 0.95f; }))
        << "the conversion reports above it";
    EXPECT_FLOAT_EQ(values.back(), 1.0f);
    EXPECT_NE(std::find(titles.begin(), titles.end(), localized("progress.import.audio")), titles.end());
    EXPECT_TRUE(progress->localRangeStack().empty()) << "every range opened was closed";
    const std::optional<AudioClipHandle> added = addedSince(before);
    ASSERT_TRUE(added);
    const auto& manager = engine->resourceManager();
    const auto clip = std::dynamic_pointer_cast<AudioClip>(manager->getAndCaptureLoadedResource(*added));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "tone.mp4") << "the name is passed on unchanged";
    EXPECT_NEAR(clip->duration(), 60.0, 0.5);
    manager->release(*clip);
}

TEST_F(AudioFromVideoImport, ACancelInEitherStageLeavesNothing) {
    if (!ffmpegPresent()) PEMLARK_MISSING() << "no ffmpeg";
    // Ten minutes of sound keep the job busy long enough for a cancel to land inside either stage.
    const std::filesystem::path file = longMovie(600);
    struct Case {
        const char* label;
        float after;   // cancelled at the first overall value above it
        float before;  // and below this one
    };
    const Case cases[] = {
        {"during the export", 0.0f, 0.1f},
        {"during the conversion", 0.1f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<AudioClipHandle> before = clips();
        const size_t sounds = storedSounds();
        auto progress = std::make_shared<Progress>();
        // Stays negative if no value fell between the bounds, and then the comparison with c.after
        // below fails.
        float cancelledAt = -1;
        const ObservableSubscription cancelling = progress->subscribeGlobalValue([&](const float& v) {
            // Both bounds are exclusive: 0.05 cancels the first case, and exactly 0.1 belongs to
            // neither. The test on cancelledAt makes the cancel happen once.
            if (cancelledAt < 0 && v > c.after && v < c.before) {
                cancelledAt = v;
                progress->cancel();
            }
        });
        EXPECT_EQ(codeOf(imported(file, progress)), ErrorCode::cancelled);
        EXPECT_GT(cancelledAt, c.after);
        EXPECT_EQ(clips(), before) << "no clip";
        EXPECT_EQ(storedSounds(), sounds) << "nothing left in Audio/";
        EXPECT_EQ(exportsLeft(), 0u) << "neither the export nor a partial one";
    }
}

TEST_F(AudioFromVideoImport, TheProgressScreenIsDismissedBeforeTheCompletion) {
    if (!ffmpegPresent()) PEMLARK_MISSING() << "no ffmpeg";
    const std::filesystem::path file = longMovie(5);
    const std::vector<AudioClipHandle> before = clips();
    std::shared_ptr<ui::ViewController> shown;
    std::optional<std::optional<Error>> outcome;
    // Starts as true so that only a completion that saw no presented screen can clear it.
    bool presentedAtCompletion = true;
    Import::importAudioFromVideoWithProgressScreen(file, "tone", false, screen->editor, screen->host, nullptr, options,
                                                   [&](std::optional<Error> error) {
                                                       // Has to be read inside the completion; read later,
                                                       // it could not show which of the two came first.
                                                       presentedAtCompletion =
                                                           screen->host->presentedViewController() != nullptr;
                                                       outcome = error;
                                                   });
    // Read right after the call with nothing drained, so the screen must already be presented when
    // the call returns.
    shown = screen->host->presentedViewController();
    const auto progressScreen = std::dynamic_pointer_cast<ProgressViewController>(shown);
    ASSERT_TRUE(progressScreen) << "a progress screen is presented while it runs";
    EXPECT_EQ(progressScreen->taskName(), localized("progress.import.audio"));
    EXPECT_TRUE(progressScreen->canCancel());
    ASSERT_TRUE(finishesWithTheScreen([&] { return outcome.has_value(); }));
    EXPECT_EQ(*outcome, std::nullopt);
    EXPECT_FALSE(presentedAtCompletion);
    EXPECT_TRUE(addedSince(before));

    // Its cancel action ends the import with nothing added.
    const std::vector<AudioClipHandle> after = clips();
    // Without the reset the next wait would end at once on the first import's outcome.
    outcome.reset();
    Import::importAudioFromVideoWithProgressScreen(file, "tone", false, screen->editor, screen->host, nullptr, options,
                                                   [&](std::optional<Error> error) { outcome = error; });
    const auto second = std::dynamic_pointer_cast<ProgressViewController>(screen->host->presentedViewController());
    ASSERT_TRUE(second);
    // Goes through the screen's own action rather than a progress object, since the test passed
    // none in.
    second->cancel();
    ASSERT_TRUE(finishesWithTheScreen([&] { return outcome.has_value(); }));
    EXPECT_EQ(codeOf(*outcome), ErrorCode::cancelled);
    EXPECT_EQ(clips(), after);
}

}  // namespace
}  // namespace pemlark
