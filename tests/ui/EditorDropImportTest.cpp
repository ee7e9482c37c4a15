// Sound and movie files dropped on the editor of an open project: a WAV made here and a short
// movie made by ffmpeg become clips of the project, stored in its package and placed into the
// current clip as one undo step behind the progress screen; refused kinds, an oversized movie and
// a cancelled import leave nothing behind.
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/WavWriter.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

// The window point at which the tests let go of the dragged files.
constexpr graphics::Point ON_CANVAS{960, 540};

// A sine tone of the length, as 16-bit PCM.
void writeTone(const std::filesystem::path& path, double seconds, double rate, uint32_t channels) {
    // A failed ASSERT returns from this helper only, so the caller goes on, with the failure
    // recorded.
    auto writer = media::WavWriter::create(path, media::AudioStreamDescription::pcm16(rate, channels));
    ASSERT_TRUE(writer.ok());
    // The frame count is cut to a whole number: half a second at 22,050 gives 11,025 frames.
    const auto frames = uint32_t(seconds * rate);
    // The samples are interleaved: frame f of channel c lies at f * channels + c. One second of
    // stereo at 22,050 needs 44,100 of them. The peak of 8000 stays well inside 16 bits.
    std::vector<int16_t> samples(size_t(frames) * channels);
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            samples[size_t(f) * channels + c] = int16_t(8000 * std::sin(2 * M_PI * 440 * f / rate));
    ASSERT_TRUE((*writer)->write(frames, samples.data()).ok());
    ASSERT_TRUE((*writer)->close().ok());
}

// One second of ffmpeg's test picture; false without ffmpeg.
bool writeMovie(const std::filesystem::path& path, int width, int height, const std::string& extra = "") {
    // Also false when the encoding fails, so callers can treat both cases as having no movie.
    if (test::runShell("command -v ffmpeg >/dev/null") != 0) return false;
    // Ten pictures a second for one second, which the tests rely on for the frame rate and the
    // duration. ffmpeg picks the container from the extension of the path, so the same call makes
    // an MP4 or an AVI. The extra text stands before the output path and so acts as output
    // options.
    return test::runShell("ffmpeg -v error -y -f lavfi -i testsrc=size=" + std::to_string(width) + "x" +
                          std::to_string(height) + ":rate=10 -t 1 -c:v mpeg4 " + extra + " " +
                          test::shellQuoted(path.string())) == 0;
}

// The files in the folder, or only those of the extension.
size_t filesIn(const std::filesystem::path& folder, std::string_view extension = {}) {
    // A folder that does not exist counts as empty, so a test can ask for 0 files where an import
    // never got as far as making the folder. Subfolders are not entered, and the extension is
    // given with its dot.
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return 0;
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (extension.empty() || entry.path().extension() == extension) ++n;
    return n;
}

// Drops files through the window or calls the import directly, steps the clock until the import
// has come back, and then looks at the project's resources, its package on disk, the clip and the
// undo history. The accessors go through the open screen and project, so a test must call open()
// first.
class EditorDropImportTest : public EditorScreenFixture {
protected:
    [[nodiscard]] ProjectResources& resources() const {
        return *std::dynamic_pointer_cast<ProjectResources>(project->resources());
    }
    // The handles are copied out inside read(), so the test can go on using them after the access
    // to the shared set has ended.
    [[nodiscard]] std::vector<AudioClipHandle> audioClips() const {
        return resources().audioClips.read(
            [](const auto& set) { return std::vector<AudioClipHandle>(set.begin(), set.end()); });
    }
    [[nodiscard]] std::vector<VideoClipHandle> videos() const {
        return resources().videos.read(
            [](const auto& set) { return std::vector<VideoClipHandle>(set.begin(), set.end()); });
    }
    [[nodiscard]] std::filesystem::path package(const char* folder) const {
        return ProjectPaths::projectFolderPath(project->id()) / folder;
    }
    [[nodiscard]] const HistoryManager& history() const { return *screen->editContext()->history; }
    // Tells only whether the window took the drop. The import goes on afterwards, so its outcome
    // must be awaited with settleUntil().
    [[nodiscard]] bool dropped(const std::filesystem::path& file) {
        return window->sendDrop({ui::DragItem{ui::ItemProvider::forFile(file), nullptr}}, ON_CANVAS) ==
               ui::DropOutcome::performed;
    }
    // Steps the clock until the drop's import has come back and its screen has gone.
    bool settleUntil(const std::function<bool()>& done) {
        // Each round steps the clock by 0.05 s, runs the pending work and updates the window. The
        // condition counts only once no screen is presented, so a result that arrives while the
        // progress screen is still closing keeps the loop going. False means that the wait gave
        // up.
        return testkit::drainUntil([&] {
            testkit::advanceAndDrainSeconds(clock, 0.05);
            window->update();
            return done() && !view().presentedViewController();
        });
    }
    // The titles of the alerts shown while alerts are off.
    std::vector<std::string> alerts;
    // Declared after alerts and therefore destroyed before it, as the callback added in SetUp
    // writes into that vector.
    AutoremovedObservers observers;
    void SetUp() override {
        // An alert without a title is recorded as an empty string, so it still shows up in the
        // count.
        EditorScreenFixture::SetUp();
        observers.add(Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
            std::string(Alert::ALERTS_DISABLED_NOTIFICATION),
            [this](const std::shared_ptr<ui::AlertController>& alert) { alerts.push_back(alert->title().value_or("")); }));
    }
    // One file through the import's entry point behind a progress of the test's, settled.
    std::optional<Error> importedWithDropOptions(const std::filesystem::path& file) {
        // Goes past the window, so no drop is involved, and the error comes back to the caller. An
        // empty return means success only if the callback has run, which the check on the reported
        // flag makes sure of.
        bool reported = false;
        std::optional<Error> failure;
        Import::importFile(file, engine, screen->editor(), nullptr, EditorDropTarget::dropImportOptions(),
                           std::make_shared<Progress>(),
                           [&](std::optional<ImportResult>, std::optional<Error> error) {
                               reported = true;
                               failure = error;
                           });
        EXPECT_TRUE(settleUntil([&] { return reported; }));
        return failure;
    }
    test::TempDir temp;
};

// Follows one sound from the drop to the stored file, the resource record, the layer in the clip,
// the undo step and the saved files.
TEST_F(EditorDropImportTest, ADroppedWavBecomesAStoredAudioClipOnANewAudioLayerAsOneStepBehindTheProgressScreen) {
    open();
    const std::filesystem::path wav = temp.path() / "Tone take 2.wav";
    // The rate is deliberately not the 44,100 of the stored file, so the rate check further down
    // shows that a conversion took place.
    writeTone(wav, 1.0, 22'050, 2);
    const auto clip = animationEditor().currentClip();
    // The counts are taken before the drop, so the checks measure what the import added and not
    // what the opened project holds.
    const size_t layersBefore = clip->layers.count();
    const size_t stepsBefore = history().undoStack().size();

    // The progress screen is looked for before the clock is stepped, as it must be up as soon as
    // the drop is taken.
    ASSERT_TRUE(dropped(wav));
    EXPECT_TRUE(std::dynamic_pointer_cast<ProgressViewController>(view().presentedViewController()))
        << "the import runs behind the progress screen";
    // The wait ends with the banner shown and the progress screen gone, so everything below looks
    // at the finished import.
    ASSERT_TRUE(settleUntil([&] { return !view().banner().notificationView()->isHidden(); })) << "the success banner";
    EXPECT_TRUE(alerts.empty());

    const std::vector<AudioClipHandle> clips = audioClips();
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips.front().fileType(), AudioFileType::wav);
    // Stored as WAV at the converter's rate, with the source's channels.
    const std::filesystem::path stored = ProjectPaths::pathForAudioData(clips.front(), project->id());
    ASSERT_TRUE(std::filesystem::exists(stored)) << stored;
    const auto tracks = media::Asset(stored).tracks(media::MediaType::audio);
    ASSERT_EQ(tracks.size(), 1u);
    ASSERT_TRUE(tracks.front().streamDescription);
    EXPECT_EQ(tracks.front().streamDescription->sampleRate, 44'100);
    EXPECT_EQ(tracks.front().streamDescription->channelsPerFrame, 2u);

    const auto& manager = engine->resourceManager();
    // The capture is paired with the release() further down, once the record has been read.
    const auto record = std::dynamic_pointer_cast<AudioClip>(
        manager->tryGetAndCapture(std::make_shared<AudioClipHandle>(clips.front()), false));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name(), "Tone take 2") << "named by the file without its extension";
    EXPECT_NEAR(record->duration(), 1.0, 0.01);
    ASSERT_TRUE(record->getAudioDataURL());
    // Both paths are normalized as text, so a different spelling of the same place does not fail
    // the comparison.
    EXPECT_EQ(record->getAudioDataURL()->lexically_normal(), stored.lexically_normal());
    manager->release(*record);

    // One new audio layer holding the sound over one second of the 12 fps clip.
    ASSERT_EQ(clip->layers.count(), layersBefore + 2) << "the audio layer and the sound in its drawing";
    std::shared_ptr<StandardAnimationLayer> layer;
    // Only animation layers are in this order list, so the sound inside the drawing is not met
    // here.
    for (const GUID& id : clip->data.animationLayerOrder)
        if (const auto candidate = std::dynamic_pointer_cast<StandardAnimationLayer>(clip->layers[id]);
            candidate && candidate->isAudioLayer)
            layer = candidate;
    ASSERT_TRUE(layer) << "an audio layer in the clip";
    EXPECT_EQ(layer->name, "Tone take 2") << "named after the sound";
    ASSERT_EQ(layer->drawings.size(), 1u);
    const auto drawing = clip->getDrawing(layer->drawings.front());
    ASSERT_TRUE(drawing);
    // Start and end both belong to the drawing, hence the + 1: frames 0 to 11 make 11 - 0 + 1 =
    // 12, one second at 12 fps.
    EXPECT_EQ(drawing->end - drawing->start + 1, 12);
    ASSERT_EQ(history().undoStack().size(), stepsBefore + 1);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.insert_audio");

    // Saved: the clip's record lies beside the sound, and the staged copy is gone.
    manager->waitForAllResourceSaveTasks();
    // The resource files are written by save tasks, so they can be checked only after the wait
    // above. pathForAudio() is the record's file, whereas pathForAudioData() used earlier is the
    // sound itself.
    EXPECT_TRUE(std::filesystem::exists(ProjectPaths::pathForAudio(clips.front().id(), project->id())));
    EXPECT_FALSE(clip->hasChangesSincePersisted());
    EXPECT_EQ(filesIn(LibraryImport::importScratchDir()), 0u);
}

// Follows a movie through its re-encoding to the video record, the clip made for it and the symbol
// layer that shows it, and then imports a turned copy of the same movie.
TEST_F(EditorDropImportTest, ADroppedMovieBecomesAStoredVideoClipShownByASymbolLayer) {
    open();
    const std::filesystem::path movie = temp.path() / "walk cycle.mp4";
    if (!writeMovie(movie, 64, 48)) PEMLARK_MISSING() << "no ffmpeg to make a movie";
    const auto clip = animationEditor().currentClip();
    const size_t stepsBefore = history().undoStack().size();

    ASSERT_TRUE(dropped(movie));
    ASSERT_TRUE(settleUntil([&] { return !view().banner().notificationView()->isHidden(); }));
    EXPECT_TRUE(alerts.empty());

    const std::vector<VideoClipHandle> stored = videos();
    ASSERT_EQ(stored.size(), 1u);
    const std::filesystem::path file = ProjectPaths::pathForVideoData(stored.front().id(), project->id());
    ASSERT_TRUE(std::filesystem::exists(file));
    // Re-encoded as H.264 in a QuickTime movie, as ffprobe reads it.
    std::string probed;
    // ffprobe prints one key=value pair per line, which the searches below rely on. Its format
    // name is a list that begins with mov, so only that beginning is looked for.
    ASSERT_EQ(test::runShell("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height "
                             "-show_entries format=format_name -of default=nw=1 " + test::shellQuoted(file.string()),
                             &probed),
              0);
    EXPECT_NE(probed.find("codec_name=h264"), std::string::npos) << probed;
    EXPECT_NE(probed.find("format_name=mov"), std::string::npos) << probed;
    EXPECT_NE(probed.find("width=64"), std::string::npos) << probed;
    const auto& manager = engine->resourceManager();
    // Captured for reading and released below, after the last check on it.
    const auto video = std::dynamic_pointer_cast<VideoClip>(
        manager->tryGetAndCapture(std::make_shared<VideoClipHandle>(stored.front()), false));
    ASSERT_TRUE(video);
    EXPECT_EQ(video->name(), "walk cycle") << "a movie's name loses its extension";
    EXPECT_EQ(video->resolution().width, 64);
    EXPECT_EQ(video->resolution().height, 48);
    // The rate and length of the test picture, 10 pictures a second for one second, must survive
    // the re-encoding.
    EXPECT_FLOAT_EQ(video->fps(), 10);
    EXPECT_NEAR(video->duration(), 1.0, 0.05);
    manager->release(*video);

    // The video's own clip joined the project under an id that starts with the video's and names
    // a file; a symbol layer shows it in the current clip, and the project saves.
    const bool hasVideoClip = resources().animations.read([&](const auto& animations) {
        // The underscore closes the video's id, so a clip whose id merely starts with the same
        // characters and runs on does not match. fileNameForId() must also give a name, or the
        // clip could not be stored under its id.
        return std::any_of(animations.begin(), animations.end(), [&](const AnimationClipHandle& h) {
            return h.id.text().starts_with(stored.front().id().text() + "_") && FileIO::fileNameForId(h.id.text());
        });
    });
    EXPECT_TRUE(hasVideoClip);
    // The import selects the layer it inserts, so the selection leads to the symbol. The next
    // check ties the symbol's clip to this video by the same id prefix.
    const auto symbol = std::dynamic_pointer_cast<SymbolLayer>(clip->layers[*ed().selectedLayer()]);
    ASSERT_TRUE(symbol) << "the selected layer shows the movie";
    EXPECT_TRUE(symbol->clip.id.text().starts_with(stored.front().id().text() + "_"));
    ASSERT_EQ(history().undoStack().size(), stepsBefore + 1);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.insert_symbol");
    // The project is saved here explicitly, before the file of the movie's clip is looked for.
    const Status saved = ProjectSaves::save(*animationEditor().project(), services());
    EXPECT_TRUE(saved) << saved.error().message;
    EXPECT_TRUE(std::filesystem::exists(ProjectPaths::pathForAnimation(symbol->clip.id, animationEditor().project()->id())))
        << "the movie's clip has its file";

    // Recorded turned a quarter: the clip takes the upright size.
    const std::filesystem::path portrait = temp.path() / "portrait.mp4";
    // The streams are copied and not re-encoded, so the pictures stay 64 × 48 and only the
    // rotation tag is new. The upright 48 × 64 expected below can come only from the import
    // heeding that tag.
    ASSERT_EQ(test::runShell("ffmpeg -v error -y -i " + test::shellQuoted(movie.string()) +
                             " -c copy -metadata:s:v:0 rotate=90 " + test::shellQuoted(portrait.string())),
              0);
    ASSERT_FALSE(importedWithDropOptions(portrait));
    std::vector<VideoClipHandle> both = videos();
    ASSERT_EQ(both.size(), 2u);
    // The order of the set is not relied on: the new video is whichever of the two is not the one
    // stored first.
    const VideoClipHandle turned = both.front() == stored.front() ? both.back() : both.front();
    const auto upright = std::dynamic_pointer_cast<VideoClip>(
        manager->tryGetAndCapture(std::make_shared<VideoClipHandle>(turned.id()), false));
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->resolution().width, 48);
    EXPECT_EQ(upright->resolution().height, 64);
    manager->release(*upright);
}

// Each refused file must come back with its own error code and leave the layers, the history, the
// resources and the package folders as they were.
TEST_F(EditorDropImportTest, RefusedSoundsAndMoviesLeaveNothingInTheProject) {
    open();
    const std::filesystem::path ogg = temp.path() / "song.ogg";
    std::ofstream(ogg, std::ios::binary) << "OggS" << std::string(200, '\x01');
    const std::filesystem::path broken = temp.path() / "broken.wav";
    std::ofstream(broken, std::ios::binary) << "RIFF\x24\x00\x00\x00WAVEjunk" << std::string(200, '\x07');
    const std::filesystem::path wide = temp.path() / "wide.mp4";
    // The two widths lie on either side of the limit: 4100 is refused and 4096 is taken. A height
    // of 16 keeps the encoding small.
    const bool haveMovie = writeMovie(wide, 4100, 16);
    const std::filesystem::path widest = temp.path() / "widest.mp4";
    const std::filesystem::path avi = temp.path() / "refused.avi";
    const bool haveAvi = writeMovie(avi, 64, 48);
    const bool haveWidest = haveMovie && writeMovie(widest, 4096, 16);

    // One refused file: the name shown in a failure's trace, its path and the error expected for
    // it.
    struct Row {
        const char* name;
        std::filesystem::path file;
        ErrorCode error;
    };
    std::vector<Row> rows{{"an Ogg sound", ogg, ErrorCode::refusedFileKind},
                          {"a WAV without sound data", broken, ErrorCode::unsupportedFileType}};
    // The movie rows join only when ffmpeg could make their files. The two sound rows run in any
    // case.
    if (haveMovie) rows.push_back({"a movie 4100 wide", wide, ErrorCode::unsupportedVideoResolution});
    if (haveAvi) rows.push_back({"an AVI movie", avi, ErrorCode::refusedFileKind});
    const auto clip = animationEditor().currentClip();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Counted again for each row, so a row that left something behind does not shift the
        // numbers of the next.
        const size_t layers = clip->layers.count();
        const size_t steps = history().undoStack().size();
        EXPECT_EQ(codeOf(importedWithDropOptions(row.file)), row.error);
        EXPECT_EQ(clip->layers.count(), layers);
        EXPECT_EQ(history().undoStack().size(), steps);
        EXPECT_TRUE(audioClips().empty());
        EXPECT_TRUE(videos().empty());
        // Every file in the folder counts here, records as well as media, so a half-finished
        // import would show too.
        EXPECT_EQ(filesIn(package("Audio")), 0u);
        EXPECT_EQ(filesIn(package("Videos")), 0u);
    }
    // This has to follow the loop, because the rows above expect the project to have no videos and
    // this import adds one.
    if (haveWidest) {
        EXPECT_FALSE(importedWithDropOptions(widest)) << "4096 is still taken";
        EXPECT_EQ(videos().size(), 1u);
    }

    // Dropped, a refused file is told by the import's error alert, and no banner shows.
    ASSERT_TRUE(dropped(ogg));
    // The window takes the drop of a refused file too, and the refusal comes later as an alert, so
    // the test waits for it.
    ASSERT_TRUE(settleUntil([&] { return !alerts.empty(); }));
    // Exactly one title: the direct imports above handed their errors to the callback and raised
    // no alert.
    EXPECT_EQ(alerts, std::vector<std::string>{localized("alert.error.failed_import.title")});
    EXPECT_TRUE(view().banner().notificationView()->isHidden());
}

// Several files in one drop are one batch: the good one comes in behind the progress screen, and
// once it has gone one account names the files that did not, the item that gave no readable file
// with them; nothing is told over the progress screen.
TEST_F(EditorDropImportTest, SeveralDroppedFilesAreOneBatchToldInOneAccountAfterTheProgressScreen) {
    // The four files give one success and three different failures: an unsupported kind, an item
    // with no file behind it and a refused kind.
    open();
    const std::filesystem::path wav = temp.path() / "Tone.wav";
    writeTone(wav, 0.5, 22'050, 1);
    const std::filesystem::path text = temp.path() / "notes.txt";
    std::ofstream(text) << "only words";
    const std::filesystem::path ogg = temp.path() / "song.ogg";
    std::ofstream(ogg, std::ios::binary) << "OggS" << std::string(200, '\x01');
    // This file is never written, so its item has a name but nothing to read.
    const std::filesystem::path gone = temp.path() / "gone.wav";
    std::vector<std::string> messages;
    bool toldOverProgress = false;
    // A second observer beside the fixture's, which records only titles. This one keeps the
    // messages and notes whether a progress screen was still presented when an alert came. Once
    // set, the flag stays set.
    observers.add(Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
        std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&](const std::shared_ptr<ui::AlertController>& alert) {
            messages.push_back(alert->message().value_or(""));
            toldOverProgress = toldOverProgress ||
                               std::dynamic_pointer_cast<ProgressViewController>(view().presentedViewController());
        }));
    std::vector<ui::DragItem> items;
    // The good file stands between failing ones, so a failure before it must not stop the batch.
    for (const auto& file : {text, wav, gone, ogg}) items.push_back({ui::ItemProvider::forFile(file), nullptr});
    ASSERT_EQ(window->sendDrop(items, ON_CANVAS), ui::DropOutcome::performed);
    EXPECT_TRUE(alerts.empty()) << "the unreadable item waits for the batch's end";
    // Waits for the first alert with no screen left over the editor. The comparison below then
    // allows that one alert and no more.
    ASSERT_TRUE(settleUntil([&] { return !alerts.empty(); }));
    EXPECT_FALSE(toldOverProgress);
    ASSERT_EQ(alerts, std::vector<std::string>{localized("alert.import.batch.not_all_imported")});
    const std::string& told = messages.front();
    // The inner call puts in the 1 that came in and the outer one the 4 that were dropped. The
    // file that could not be read counts among the four.
    EXPECT_NE(told.find(formatted(formatted(localized("alert.import.batch.count"), "1"), "4")), std::string::npos) << told;
    // The message groups the files by reason: the reason's text, then a line with a bullet and the
    // name for each file. Searching for both together shows that a name stands under its own
    // reason.
    EXPECT_NE(told.find(localized("alert.error.failed_import.read_failed") + "\n\u2022 gone.wav"), std::string::npos) << told;
    EXPECT_NE(told.find(localized("alert.error.failed_import.unsupported_or_corrupted") + "\n\u2022 notes.txt"),
              std::string::npos)
        << told;
    // The text for a refused kind also names the kind, so it is filled in with Ogg before the
    // search.
    EXPECT_NE(told.find(formatted(localized("alert.error.failed_import.refused_kind"), "Ogg") + "\n\u2022 song.ogg"),
              std::string::npos)
        << told;
    EXPECT_EQ(told.find("Tone.wav"), std::string::npos) << "what came in is only counted";
    EXPECT_EQ(audioClips().size(), 1u) << "the good file came in";
    EXPECT_TRUE(view().banner().notificationView()->isHidden()) << "no word of success over a failure";
    // The staged copies must be gone for the failed files as well as for the good one.
    EXPECT_EQ(filesIn(LibraryImport::importScratchDir()), 0u);
}

// Cancels one import under way, then imports the same file twice to show that the cancel left
// nothing that gets in the way.
TEST_F(EditorDropImportTest, ACancelledSoundImportRemovesItsStoredFileAndAddsNoClip) {
    open();
    const std::filesystem::path wav = temp.path() / "long.wav";
    // Three seconds of sound give the conversion more to do than the shorter tones of the other
    // tests.
    writeTone(wav, 3.0, 44'100, 1);
    const auto clip = animationEditor().currentClip();
    const size_t layers = clip->layers.count();
    auto progress = std::make_shared<Progress>();
    std::optional<std::vector<AssetImportResult>> results;
    // The batch entry point reports a list with one result per file, where importFile() reports a
    // single result and error.
    Import::importFiles({wav}, engine, screen->editor(), nullptr, progress, EditorDropTarget::dropImportOptions(),
                        [&](std::vector<AssetImportResult> r) { results = std::move(r); });
    // The conversion has left the main thread; the cancel reaches it there.
    progress->cancel();
    // A cancelled import still calls back, so the wait ends in the normal way and the result
    // carries the cancelled code.
    ASSERT_TRUE(settleUntil([&] { return results.has_value(); }));
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ(codeOf(results->front().error), ErrorCode::cancelled);
    EXPECT_TRUE(audioClips().empty());
    // No extension is given, so neither a sound nor a record may be left in the folder.
    EXPECT_EQ(filesIn(package("Audio")), 0u);
    EXPECT_EQ(clip->layers.count(), layers);

    // The same file again, uncancelled, twice: two clips, two stored files.
    for (int i = 0; i < 2; ++i) {
        // Emptied first, or the wait below would end at once on the results of the round before.
        results.reset();
        // Each round gets a progress of its own, since the one used above is already cancelled.
        Import::importFiles({wav}, engine, screen->editor(), nullptr, std::make_shared<Progress>(),
                            EditorDropTarget::dropImportOptions(),
                            [&](std::vector<AssetImportResult> r) { results = std::move(r); });
        ASSERT_TRUE(settleUntil([&] { return results.has_value(); }));
        EXPECT_FALSE(results->front().error);
    }
    EXPECT_EQ(audioClips().size(), 2u);
    // The second import must not overwrite the first although the source name is the same. Only
    // .wav files are counted, because the clips' records lie in this folder too.
    EXPECT_EQ(filesIn(package("Audio"), ".wav"), 2u);
}

}  // namespace
}  // namespace pemlark::editorscreentest
