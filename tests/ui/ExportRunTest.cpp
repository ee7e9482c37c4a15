// The export screen's run over a real project's editor screen, headless on the stepped clock: the
// Export button behind the progress screen, the real exporters writing into the export folder,
// the share sheet's "save a copy" answered by a scripted chooser, the unsaved-export question,
// cancelling, failures and their alerts (beside the alert of a save that failed as the screen came
// up), and the folder emptied at the end of every run; every stage a run can be cancelled or taken
// off in ends it and lets the project go.
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/WriteFailure.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/Resources.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/storage/ProjectHolds.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/export/ExportPanel.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "engine/ui/inspector/InputControlCells.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/DocumentPicker.hpp"
#include "platform/ui/window/FileChooser.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/TestShell.hpp"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using E = ExportViewController;
using Paths = std::vector<std::filesystem::path>;

// The desktop's chooser as a user meets it: each request waits until the test answers it.
class HeldFileChooser final : public ui::FileChooser {
public:
    void choose(const ui::FileChooserRequest& request, ui::FileChooserCompletion completion) override {
        requests.push_back(request);
        waiting.push_back(std::move(completion));
    }
    // Answers the oldest request still waiting (empty paths: cancelled).
    void answer(const Paths& paths) {
        ASSERT_FALSE(waiting.empty());
        const ui::FileChooserCompletion completion = std::move(waiting.front());
        waiting.erase(waiting.begin());
        completion(paths);
    }
    std::vector<ui::FileChooserRequest> requests;
    std::vector<ui::FileChooserCompletion> waiting;
};

// Whether the path lies in the exports folder.
bool inExports(const std::filesystem::path& path) {
    return path.string().starts_with(std::filesystem::path(exportsDirectory()).parent_path().string() + "/");
}
// Whether the path is the hidden file beside the named file in the exports folder that its writer
// puts in its place once complete.
bool beingWritten(const std::filesystem::path& path, const std::string& file) {
    return path.parent_path() == std::filesystem::path(exportsDirectory()).parent_path() &&
           path.filename().string().starts_with("." + file + ".");
}

class ExportRunTest : public EditorScreenFixture {
protected:
    void SetUp() override {
        EditorScreenFixture::SetUp();
        chooser = std::make_shared<ui::ScriptedFileChooser>();
        ui::FileChooser::setCurrent(chooser);
        alertObservations.add(Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
            std::string(Alert::ALERTS_DISABLED_NOTIFICATION),
            [this](std::shared_ptr<ui::AlertController> alert) { notifiedAlerts.push_back(std::move(alert)); }));
        saved = test::engineTestRoot() / "chosen";
        std::filesystem::create_directories(saved);
    }
    void TearDown() override {
        exportScreen.reset();
        ui::FileChooser::setCurrent(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(exportsDirectory()).parent_path(), ignored);
        EditorScreenFixture::TearDown();
    }
    Preferences& preferences() const { return *engine->preferences(); }
    // The screen on the tab over the editor screen, its clip six frames long; presented animated,
    // comingUp runs while it moves in (before it has appeared).
    E& show(ExportTab tab, const std::function<void()>& comingUp = {}) {
        PersistentExportSettings stored = preferences().exportSettings();
        stored.exportTab = tab;
        preferences().setExportSettings(stored);
        open({1280, 800});
        AnimationClip& clip = *animationEditor().currentClip();
        auto track = std::make_shared<StandardAnimationLayer>(GUID());
        auto drawing = std::make_shared<AnimationDrawing>(GUID(), track->id(), 1, 6);
        track->drawings = {drawing->id()};
        clip.drawings.add(drawing);
        clip.layers.add(track);
        clip.data.animationLayerOrder.push_back(track->id());
        clip.cachedData.reset();
        exportScreen = std::make_shared<E>();
        exportScreen->initialViewFrame = screen->view()->bounds();
        exportScreen->animationEditor = screen->editor();
        exportScreen->engine = engine;
        exportScreen->currentClipId = clip.id();
        exportScreen->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
        screen->present(exportScreen, bool(comingUp));
        if (comingUp) comingUp();
        settle();
        exportScreen->exportSettings.name = "Loop";
        exportScreen->exportSettings.setResolution({64, 48});
        return *exportScreen;
    }
    // The visible panel's Export button.
    void pressExport() {
        const auto visible = exportScreen->tabbedViewController->currentlyVisibleView();
        ASSERT_TRUE(visible);
        auto* button = dynamic_cast<Button*>(ui::test::findViewByAccessibilityIdentifier(*visible, "export/export"));
        ASSERT_TRUE(button && button->onPress);
        button->onPress();
    }
    [[nodiscard]] std::shared_ptr<ProgressViewController> progressScreen() const {
        return std::dynamic_pointer_cast<ProgressViewController>(exportScreen->presentedViewController());
    }
    // The alert shown over the presenter, if any.
    [[nodiscard]] static std::shared_ptr<ui::AlertController> alertOver(const std::shared_ptr<ui::ViewController>& presenter) {
        return presenter ? std::dynamic_pointer_cast<ui::AlertController>(presenter->presentedViewController()) : nullptr;
    }
    // Steps without waiting on the renderer: a run suspended inside a frame holds a command buffer
    // it has not committed yet.
    bool settleUntil(const std::function<bool()>& done) {
        return testkit::drainUntil([&] {
            testkit::advanceAndDrain(clock, std::chrono::milliseconds(17));
            if (window) window->update();
            return done();
        });
    }
    // No run, nothing over the screen.
    [[nodiscard]] bool idle() const { return !exportScreen->run().progress() && !exportScreen->presentedViewController(); }
    // Whether anything holds the project open: a quit or a leave waits while it does.
    [[nodiscard]] bool projectHeld() const { return animationEditor().editContext()->holds->isHeld(); }
    // The screen on the PSD tab in the mode.
    E& showPSD(PSDExportMode mode) {
        PersistentExportSettings stored = preferences().exportSettings();
        stored.psdExportOptions.mode = mode;
        preferences().setExportSettings(stored);
        return show(ExportTab::psd);
    }
    // The share sheet's picker while it asks.
    [[nodiscard]] std::shared_ptr<ui::DocumentPickerViewController> askingPicker() const {
        const auto progress = progressScreen();
        const auto sheet = progress ? progress->presentedViewController() : nullptr;
        return std::dynamic_pointer_cast<ui::DocumentPickerViewController>(sheet ? sheet->presentedViewController() : nullptr);
    }

    std::shared_ptr<ui::ScriptedFileChooser> chooser;
    std::vector<std::shared_ptr<ui::AlertController>> notifiedAlerts;
    AutoremovedObservers alertObservations;
    std::filesystem::path saved;
    std::shared_ptr<E> exportScreen;
};

TEST_F(ExportRunTest, TheExportButtonStartsOneRunWhoseFileIsSavedAndTheExportFolderEmptied) {
    show(ExportTab::gif);
    // An earlier run's leftover goes with this run's file.
    std::filesystem::create_directories(exportsDirectory());
    std::ofstream(exportsDirectory() / "earlier.gif") << "old";
    chooser->answers = {Paths{saved / "Loop.gif"}};

    pressExport();
    pressExport();  // a second press while the run starts does nothing
    ASSERT_TRUE(exportScreen->run().progress());
    EXPECT_FALSE(exportScreen->updateTimer->enabled()) << "panels and preview rest during the run";
    const auto progress = progressScreen();
    ASSERT_TRUE(progress) << "the progress screen covers the export screen";
    EXPECT_EQ(progress->taskName(), localized("progress.export"));
    EXPECT_TRUE(progress->canCancel());
    EXPECT_FALSE(progress->autoDismiss) << "it stays up for the share sheet";
    EXPECT_EQ(progress->progress(), exportScreen->run().progress());
    pressExport();

    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    ASSERT_EQ(chooser->requests.size(), 1u) << "one run, one file offered";
    EXPECT_EQ(chooser->requests[0].mode, ui::FileChooserMode::save);
    EXPECT_EQ(chooser->requests[0].suggestedName, "Loop.gif");
    EXPECT_EQ(test::runShell("gifsicle --info " + test::shellQuoted((saved / "Loop.gif").string()) + " >/dev/null"), 0)
        << "the saved copy is a GIF others read";
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory())) << "the folder goes with every file in it";
    // Without the desktop's notifications, an alert that closes itself says where the file went.
    ASSERT_TRUE(settleUntil([&] { return !notifiedAlerts.empty(); }));
    ASSERT_EQ(notifiedAlerts.size(), 1u);
    EXPECT_EQ(notifiedAlerts[0]->title(), localized("export.saved.title"));
    EXPECT_EQ(notifiedAlerts[0]->message(), (saved / "Loop.gif").string());
    EXPECT_TRUE(notifiedAlerts[0]->actions().empty()) << "it closes itself";
    EXPECT_TRUE(exportScreen->updateTimer->enabled());
    EXPECT_TRUE(ed().canvas()->renderTimer()->enabled()) << "the end of a run lets the editor canvas render";
    // The export screen appeared again as the progress screen went: the project still does not save.
    EXPECT_FALSE(animationEditor().editContext()->savingEnabled);
    EXPECT_FALSE(ed().active());

    // The next run takes the choices of its moment.
    exportScreen->exportSettings.name = "Loop 2";
    chooser->answers = {Paths{saved / "second.gif"}};
    pressExport();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    ASSERT_EQ(chooser->requests.size(), 2u);
    EXPECT_EQ(chooser->requests[1].suggestedName, "Loop 2.gif");
    EXPECT_TRUE(std::filesystem::exists(saved / "second.gif"));
}

TEST_F(ExportRunTest, ACancelledRunEndsSilentlyAndOnlyAStillImageCannotBeCancelled) {
    struct Case {
        ExportTab tab;
        bool cancellable;
    };
    for (const Case c : {Case{ExportTab::video, true}, Case{ExportTab::gif, true}, Case{ExportTab::imageSequence, true},
                         Case{ExportTab::image, false}}) {
        SCOPED_TRACE(int(c.tab));
        show(c.tab);
        chooser->requests.clear();
        chooser->answers = {Paths{saved / "still.png"}};
        pressExport();
        const auto progress = progressScreen();
        ASSERT_TRUE(progress);
        EXPECT_EQ(progress->canCancel(), c.cancellable);
        progress->cancel();  // nothing for the still image
        ASSERT_TRUE(settleUntil([&] { return idle(); }));
        EXPECT_TRUE(notifiedAlerts.empty()) << "a cancelled export shows no alert";
        EXPECT_FALSE(std::filesystem::exists(exportsDirectory()));
        EXPECT_EQ(chooser->requests.size(), c.cancellable ? 0u : 1u) << "nothing offered after a cancel";
        if (!c.cancellable) {
            EXPECT_EQ(test::runShell("python3 -c 'import sys; assert open(sys.argv[1], \"rb\").read(8) == b\"\\x89PNG\\r\\n\\x1a\\n\"' " +
                                     test::shellQuoted((saved / "still.png").string())),
                      0);
        }
    }
}

// The run's file arrives after the cancel was pressed: nothing is offered and the file goes.
TEST_F(ExportRunTest, AFileArrivingAfterTheCancelIsNotOffered) {
    show(ExportTab::gif);
    chooser->answers = {Paths{saved / "late.gif"}};
    pressExport();
    ASSERT_TRUE(progressScreen());
    ASSERT_TRUE(settleUntil([&] { return progressScreen() && !progressScreen()->isBeingPresented(); }));
    std::filesystem::create_directories(exportsDirectory());
    const std::filesystem::path file = exportsDirectory() / "Loop.gif";
    std::ofstream(file) << "GIF89a";
    exportScreen->run().progress()->cancel();
    exportScreen->run().handleResult(ExportResult{file});
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    EXPECT_TRUE(chooser->requests.empty()) << "nothing offered after a cancel";
    EXPECT_TRUE(notifiedAlerts.empty());
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory()));
}

// The Cancel pressed (the run's progress cancelled, as its button does) at each stage of every
// kind of run that can be cancelled, caught as the stage begins (the file call that begins it):
// the run ends with nothing offered, nothing told, no file left and the project let go, so that a
// quit or a leave goes on.
TEST_F(ExportRunTest, ACancelAtEachStageOfEveryKindEndsTheRunSilentlyAndLetsTheProjectGo) {
    using Call = testkit::FileCallTrigger::Call;
    const auto anyFile = [](const std::filesystem::path& path) { return inExports(path); };
    const auto partial = [](std::string file) {
        return [file](const std::filesystem::path& path) { return beingWritten(path, file); };
    };
    struct Row {
        const char* label;
        ExportTab tab;
        PSDExportMode psd;
        Call call;
        std::function<bool(const std::filesystem::path&)> begins;
    };
    const auto single = PSDExportMode::singleFrame, sequence = PSDExportMode::psdSequence;
    const Row rows[] = {
        {"a movie as its frames render", ExportTab::video, single, Call::create, anyFile},
        {"a movie as its file is finished", ExportTab::video, single, Call::flush, partial("Loop.mp4")},
        {"a GIF as its frames render", ExportTab::gif, single, Call::create, anyFile},
        {"a GIF as its file is finished", ExportTab::gif, single, Call::flush, partial("Loop.gif")},
        {"an image sequence as its pictures are written", ExportTab::imageSequence, single, Call::create, anyFile},
        {"an image sequence as its archive is packed", ExportTab::imageSequence, single, Call::create, partial("Loop.zip")},
        {"a PSD as its document is written", ExportTab::psd, single, Call::create, anyFile},
        {"a PSD as its document is finished", ExportTab::psd, single, Call::flush, partial("Loop.psd")},
        {"a PSD sequence as its documents are written", ExportTab::psd, sequence, Call::create, anyFile},
        {"a PSD sequence as its archive is packed", ExportTab::psd, sequence, Call::create, partial("Loop.zip")},
        {"a project as its package is copied", ExportTab::project, single, Call::create, anyFile},
        {"a project as its package is packed", ExportTab::project, single, Call::create, partial("Loop.fmproj")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        if (row.tab == ExportTab::psd) showPSD(row.psd);
        else show(row.tab);
        chooser->requests.clear();
        chooser->answers = {Paths{saved / "offered"}};
        notifiedAlerts.clear();
        pressExport();
        ASSERT_TRUE(exportScreen->run().progress());
        const testkit::FileCallTrigger cancel(row.call, row.begins, [progress = exportScreen->run().progress()] { progress->cancel(); });
        ASSERT_TRUE(settleUntil([&] { return idle(); }));
        EXPECT_TRUE(cancel.fired()) << "the run reached the stage";
        EXPECT_TRUE(chooser->requests.empty()) << "nothing offered after a cancel";
        EXPECT_TRUE(notifiedAlerts.empty()) << "a cancel tells nothing: " << notifiedAlerts.front()->message().value_or("");
        EXPECT_FALSE(std::filesystem::exists(exportsDirectory()));
        EXPECT_FALSE(projectHeld()) << "the project is let go";
    }
}

// Every step a run can be taken off at, or disturbed in, ends it once and lets the project go:
// the Cancel pressed while the share sheet's chooser asks (which still asks), the run's screens or
// the export screen taken off from under the chooser, the unsaved-export question taken off
// unanswered or answered, the export screen gone while the frames render, and a tab chosen as
// the run starts.
TEST_F(ExportRunTest, ARunTakenOffOrDisturbedAtAnyStepEndsOnceAndLetsTheProjectGo) {
    Alert::alertsEnabled = true;
    const auto held = std::make_shared<HeldFileChooser>();
    ui::FileChooser::setCurrent(held);
    const auto asking = [&] { return settleUntil([&] { return askingPicker() && !held->waiting.empty(); }); };
    const auto question = [&] {
        const auto shown = alertOver(progressScreen());
        return shown && shown->title() == localized("alert.unsaved_export.title") ? shown : nullptr;
    };
    const auto ended = [&] { return settleUntil([&] { return !projectHeld() && (!exportScreen || !exportScreen->run().progress()); }); };
    struct Row {
        const char* label;
        ExportTab tab;
        std::function<void()> steps;
    };
    const Row rows[] = {
        {"the progress screen's Cancel pressed while the chooser asks; then a save", ExportTab::gif,
         [&] {
             ASSERT_TRUE(asking());
             progressScreen()->cancel();
             settle(3);
             ASSERT_TRUE(askingPicker()) << "the chooser still asks";
             EXPECT_TRUE(projectHeld());
             held->answer({saved / "kept.gif"});
             ASSERT_TRUE(ended());
             EXPECT_TRUE(std::filesystem::exists(saved / "kept.gif"));
         }},
        {"the run's screens taken off while the chooser asks; its answer comes late", ExportTab::gif,
         [&] {
             ASSERT_TRUE(asking());
             exportScreen->dismiss(false);
             ASSERT_TRUE(ended());
             held->answer({saved / "late.gif"});
             settle();
             EXPECT_FALSE(std::filesystem::exists(saved / "late.gif")) << "an answer to a sheet gone is dropped";
             EXPECT_TRUE(idle());
         }},
        {"the export screen dismissed while the chooser asks, and gone", ExportTab::gif,
         [&] {
             ASSERT_TRUE(asking());
             screen->dismiss(false);
             exportScreen.reset();
             ASSERT_TRUE(ended());
             held->answer({saved / "gone.gif"});
             settle();
             EXPECT_FALSE(std::filesystem::exists(saved / "gone.gif"));
         }},
        {"the unsaved-export question taken off unanswered", ExportTab::gif,
         [&] {
             ASSERT_TRUE(asking());
             held->answer({});
             ASSERT_TRUE(settleUntil([&] { return question() != nullptr; }));
             exportScreen->dismiss(false);
             ASSERT_TRUE(ended());
             EXPECT_TRUE(idle());
         }},
        {"Export Not Saved, Save, the chooser cancelled, then Discard", ExportTab::project,
         [&] {
             ASSERT_TRUE(asking());
             held->answer({});
             ASSERT_TRUE(settleUntil([&] { return question() != nullptr; }));
             question()->performAction(0);
             ASSERT_TRUE(asking()) << "offered again";
             held->answer({});
             ASSERT_TRUE(settleUntil([&] { return question() != nullptr; }));
             EXPECT_TRUE(projectHeld()) << "the run waits for the answer";
             question()->performAction(1);
             ASSERT_TRUE(ended());
             EXPECT_TRUE(idle());
         }},
        {"the export screen dismissed while its frames render, and gone", ExportTab::video,
         [&] {
             ASSERT_TRUE(settleUntil([&] { return progressScreen() && !progressScreen()->isBeingPresented(); }));
             screen->dismiss(false);
             exportScreen.reset();
             ASSERT_TRUE(ended());
         }},
        {"another tab chosen as the run starts: the run exports the tab it started on", ExportTab::gif,
         [&] {
             exportScreen->tabbedViewController->selectTab(E::tabId(ExportTab::psd));
             ASSERT_TRUE(asking());
             EXPECT_EQ(std::filesystem::path(held->requests.back().suggestedName).extension(), ".gif");
             held->answer({saved / "started.gif"});
             ASSERT_TRUE(ended());
             EXPECT_TRUE(std::filesystem::exists(saved / "started.gif"));
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        show(row.tab);
        held->waiting.clear();
        pressExport();
        row.steps();
        EXPECT_FALSE(projectHeld()) << "the project is let go";
        EXPECT_FALSE(std::filesystem::exists(exportsDirectory()));
        bool quit = false;
        animationEditor().editContext()->holds->whenReleased([&] { quit = true; });
        EXPECT_TRUE(quit) << "a quit goes on";
    }
}

TEST_F(ExportRunTest, AnUnsavedFileIsOfferedUntilItIsSavedOrDiscarded) {
    Alert::alertsEnabled = true;
    show(ExportTab::gif);
    // The chooser cancelled, then a save on the second offer.
    chooser->answers = {Paths{}, Paths{saved / "kept.gif"}};
    pressExport();
    const auto progress = progressScreen();
    ASSERT_TRUE(progress);
    ASSERT_TRUE(settleUntil([&] { return alertOver(progress) != nullptr; })) << "asked over the progress screen";
    std::shared_ptr<ui::AlertController> alert = alertOver(progress);
    EXPECT_EQ(alert->title(), localized("alert.unsaved_export.title"));
    EXPECT_EQ(alert->message(), localized("alert.unsaved_export.message"));
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0].title, localized("alert.save"));
    EXPECT_EQ(alert->actions()[0].style, ui::AlertActionStyle::default_);
    EXPECT_EQ(alert->actions()[1].title, localized("alert.discard"));
    EXPECT_EQ(alert->actions()[1].style, ui::AlertActionStyle::destructive);
    EXPECT_TRUE(exportScreen->run().progress()) << "the run waits for an answer";
    EXPECT_TRUE(std::filesystem::exists(exportsDirectory() / "Loop.gif")) << "the file is kept while asking";
    alert->performAction(0);
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    EXPECT_EQ(chooser->requests.size(), 2u) << "save offered the file again";
    EXPECT_TRUE(std::filesystem::exists(saved / "kept.gif"));
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory()));

    // Discard ends the run and deletes the file. The first run's passing word that it was saved
    // may show over the new run's progress screen before the question does.
    chooser->answers = {Paths{}};
    pressExport();
    const auto question = [&] {
        const auto shown = alertOver(progressScreen());
        return shown && shown->title() == localized("alert.unsaved_export.title") ? shown : nullptr;
    };
    ASSERT_TRUE(settleUntil([&] { return question() != nullptr; }));
    ASSERT_TRUE(std::filesystem::exists(exportsDirectory() / "Loop.gif"));
    question()->performAction(1);
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    EXPECT_EQ(chooser->requests.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory()));
}

TEST_F(ExportRunTest, AFailedRunDismissesTheProgressScreenAndThenSaysSo) {
    Alert::alertsEnabled = true;
    show(ExportTab::gif);
    // A file where the export folder belongs: nothing can be written there.
    const std::filesystem::path folder = std::filesystem::path(exportsDirectory()).parent_path();
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "in the way";
    pressExport();
    ASSERT_TRUE(settleUntil([&] { return alertOver(exportScreen) != nullptr; }));
    const auto alert = alertOver(exportScreen);
    EXPECT_EQ(alert->title(), localized("alert.error.failed_export.title"));
    EXPECT_EQ(alert->message(), std::string("The disk cannot be written (") + std::strerror(ENOTDIR) + "): " +
                                    localized("export.failed.file.gif") + " could not be written.")
        << "the disk that cannot be written, and why, never the program's work folder";
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0].title, localized("alert.ok"));
    EXPECT_EQ(alert->actions()[0].style, ui::AlertActionStyle::cancel);
    EXPECT_FALSE(exportScreen->run().progress());
    EXPECT_TRUE(chooser->requests.empty()) << "a failure is never offered as a file";
    EXPECT_TRUE(exportScreen->updateTimer->enabled());
    alert->performAction(0);
    ASSERT_TRUE(settleUntil([&] { return idle(); }));

    // Every error's alert has a sentence, but a cancel's, which has none: the layer limit's own,
    // a disk full, the encoder's reason, a range with nothing in it, the error's own sentence,
    // and for the rest the system's reason, else the error's message; a path into the program's
    // work folders is left out wherever the error names one.
    Alert::alertsEnabled = false;
    struct Case {
        const char* label;
        Error error;
        std::optional<std::string> message;  // none: no alert
    };
    const std::string reason = "video writer: the encoder refused 641 x 480";
    const std::string unknown = localized("alert.error.failed_export.unknown");
    Error worded(ErrorCode::writeFailed, reason);
    worded.userMessage = "A sentence of its own.";
    const Case cases[] = {
        {"cancelled", Error(ErrorCode::cancelled, reason), std::nullopt},
        {"no reason of the system's", Error(ErrorCode::general, reason), formatted(unknown, reason)},
        {"a write without the system's reason", Error(ErrorCode::writeFailed, reason), formatted(unknown, reason)},
        {"a name the system refused",
         Error(ErrorCode::writeFailed, "FileHandle: cannot create /x/.Loop.gif.1-0.partial: File name too long"),
         "The file could not be made: File name too long"},
        {"a full disk", Error(ErrorCode::writeFailed, "GIF export: cannot write /x/Loop.gif: No space left on device"),
         "There is no room left on the disk: the GIF could not be written."},
        {"a failure naming an exported file",
         Error(ErrorCode::writeFailed, "image sequence export: " + (exportsDirectory() / "Unnamed.zip").string() + ": invalidFormat"),
         formatted(unknown, "image sequence export: invalidFormat")},
        {"a failure naming a work file last",
         Error(ErrorCode::general, "backup: the copy " + (FileIO::workDir() / "Exports" / "3F2A").string()),
         formatted(unknown, "backup: the copy")},
        {"the encoder's refusal naming its file",
         Error(ErrorCode::encodeFailed, "video writer: cannot write the header of " + (exportsDirectory() / ".Loop.mp4.9-0.partial").string() +
                                            ": Invalid data found when processing input"),
         formatted(localized("alert.error.failed_export.writer"),
                   "video writer: cannot write the header of: Invalid data found when processing input")},
        {"nothing to export", Error(ErrorCode::nothingToExport, reason), localized("alert.error.failed_export.nothing")},
        {"past the layers of a PSD", Error(ErrorCode::exceededLayerLimit, reason),
         localized("alert.error.failed_export.psd_layer_limit_exceeded")},
        {"the encoder's refusal", Error(ErrorCode::encodeFailed, reason),
         formatted(localized("alert.error.failed_export.writer"), reason)},
        {"its own sentence", worded, "A sentence of its own."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        notifiedAlerts.clear();
        exportScreen->run().showFailedAlert(c.error);
        ASSERT_EQ(notifiedAlerts.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(notifiedAlerts[0]->message(), *c.message);
            EXPECT_EQ(notifiedAlerts[0]->message().value_or("").find(".work"), std::string::npos);
        }
    }
}

// The library's disk full as the export screen comes up: the autosave that meets it before the
// screen has appeared (the project is not saved while it is up) says over it that the project is
// not saved and why; once that is answered, the export fails and its own alert says why. Neither
// alert takes the other's place, and each names the full disk.
TEST_F(ExportRunTest, ASaveThatFailsAsTheScreenComesUpAndTheExportThatFailsAreEachTold) {
    Alert::alertsEnabled = true;
    ASSERT_TRUE(inExports(exportsDirectory() / "a") && exportsDirectory().string().starts_with(FileIO::documentsDir().string()))
        << "the export folder is on the library's disk";
    std::optional<testkit::FaultyFileSystem> full;
    show(ExportTab::image, [&] {
        full.emplace(testkit::FaultyFileSystem::fullUnder(FileIO::documentsDir()));
        ASSERT_TRUE(screen->autosave());
        screen->autosave()->tick();
    });
    ASSERT_TRUE(screen->unsavedBecause()) << "the autosave met the full disk";
    const std::shared_ptr<ui::AlertController> notSaved = alertOver(exportScreen);
    ASSERT_TRUE(notSaved) << "told over the export screen";
    EXPECT_EQ(notSaved->title(), localized("alert.save_failed.title"));
    EXPECT_TRUE(notSaved->message().value_or("").starts_with(std::string(std::strerror(ENOSPC)) + ": "))
        << notSaved->message().value_or("");
    screen->autosave()->tick();
    EXPECT_EQ(alertOver(exportScreen), notSaved) << "a save while the screen is up adds nothing";
    notSaved->performAction(1);  // OK
    ASSERT_TRUE(settleUntil([&] { return !alertOver(exportScreen); }));

    pressExport();
    ASSERT_TRUE(settleUntil([&] { return !exportScreen->run().progress() && alertOver(exportScreen) != nullptr; }));
    const std::shared_ptr<ui::AlertController> failed = alertOver(exportScreen);
    EXPECT_EQ(failed->title(), localized("alert.error.failed_export.title"));
    EXPECT_EQ(failed->message(), "There is no room left on the disk: " + localized("export.failed.file.image") +
                                     " could not be written.");
    EXPECT_EQ(failed->actions().size(), 1u);
    failed->performAction(0);
    full.reset();
    ASSERT_TRUE(settleUntil([&] { return idle(); }));
    EXPECT_FALSE(projectHeld());
}

// The names a user types into the save chooser, as the chooser answers them: it shows the
// suggested name "Loop.fmproj" with "Loop" preselected, so what is typed over it keeps
// ".fmproj" after it, and what replaces the whole field does not. Each through a real project
// export: the package lands under the name meant, a file the chooser did not ask to replace is
// kept, and nothing else is written.
TEST_F(ExportRunTest, ANameTypedInTheSaveChooserGetsTheExtensionOnceAndAFolderTheSuggestedName) {
    if (test::runShell("command -v unzip >/dev/null") != 0) PEMLARK_MISSING() << "unzip is not installed";
    const std::filesystem::path into = saved / "typed names";
    std::filesystem::remove_all(into);
    std::filesystem::create_directories(into / "typed folder");
    std::filesystem::create_directories(into / "chosen folder");
    std::ofstream(into / "Taken.fmproj") << "kept";
    std::ofstream(into / "Replaced.fmproj") << "old";
    struct Case {
        const char* label;
        std::filesystem::path answer;  // relative to the folder
        std::filesystem::path written;
    };
    const Case cases[] = {
        {"typed with the extension over the preselected name", "Demo export.fmproj.fmproj", "Demo export.fmproj"},
        {"typed without it over the preselected name", "Walk.fmproj", "Walk.fmproj"},
        {"typed without it over the whole field", "Run", "Run.fmproj"},
        {"the other case typed over the preselected name", "Upper.FMPROJ.fmproj", "Upper.FMPROJ"},
        {"the other case over the whole field", "Shout.FmProj", "Shout.FmProj"},
        {"a folder typed over the preselected name", "typed folder/.fmproj", "typed folder/Loop.fmproj"},
        {"a folder chosen", "chosen folder", "chosen folder/Loop.fmproj"},
        {"a name with dots over the preselected name", "v1.2 final.fmproj", "v1.2 final.fmproj"},
        {"a name with dots over the whole field", "scene.v2", "scene.v2.fmproj"},
        {"a name with dots and the extension over the preselected name", "take.3.fmproj.fmproj", "take.3.fmproj"},
        {"a name taken once the extension is added: numbered, the file kept", "Taken", "Taken 2.fmproj"},
        {"a file the chooser asked to replace", "Replaced.fmproj", "Replaced.fmproj"},
    };
    show(ExportTab::project);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        chooser->answers = {Paths{into / c.answer}};
        pressExport();
        ASSERT_TRUE(settleUntil([&] { return idle(); }));
        EXPECT_EQ(chooser->requests.back().suggestedName, "Loop.fmproj");
        EXPECT_EQ(exportScreen->run().saved(), Paths{into / c.written});
        EXPECT_EQ(test::runShell("unzip -tq " + test::shellQuoted((into / c.written).string()) + " >/dev/null"), 0)
            << "a whole package";
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(into))
        names.push_back(std::filesystem::relative(e.path(), into).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Demo export.fmproj", "Replaced.fmproj", "Run.fmproj", "Shout.FmProj",
                                               "Taken 2.fmproj", "Taken.fmproj", "Upper.FMPROJ", "Walk.fmproj",
                                               "chosen folder", "chosen folder/Loop.fmproj", "scene.v2.fmproj",
                                               "take.3.fmproj", "typed folder", "typed folder/Loop.fmproj",
                                               "v1.2 final.fmproj"}))
        << "no hidden \".fmproj\", no doubled extension, nothing beside";
    std::ifstream taken(into / "Taken.fmproj");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(taken), {}), "kept");
}

// The other exports take the same save chooser: a folder gets the suggested name, and the
// extension typed over the preselected name, in capitals, is kept once.
TEST_F(ExportRunTest, EveryExportOfTheScreenNamesItsFileAsTheProjectExportDoes) {
    for (const ExportTab tab : {ExportTab::video, ExportTab::gif, ExportTab::image, ExportTab::imageSequence, ExportTab::psd}) {
        SCOPED_TRACE(int(tab));
        const std::filesystem::path folder = saved / ("tab " + std::to_string(int(tab)));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        show(tab);
        chooser->answers = {Paths{folder}};
        pressExport();
        ASSERT_TRUE(settleUntil([&] { return idle(); }));
        const std::filesystem::path suggested = chooser->requests.back().suggestedName;
        ASSERT_FALSE(suggested.extension().empty()) << suggested;
        EXPECT_EQ(exportScreen->run().saved(), Paths{folder / suggested});
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / suggested));

        std::string upper = suggested.extension().string();
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return char(std::toupper(ch)); });
        chooser->answers = {Paths{folder / ("Shot" + upper + suggested.extension().string())}};
        pressExport();
        ASSERT_TRUE(settleUntil([&] { return idle(); }));
        EXPECT_EQ(exportScreen->run().saved(), Paths{folder / ("Shot" + upper)});
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++files;
        EXPECT_EQ(files, 2u) << "the two files and nothing beside";
    }
}

// The project changed just before Export was pressed, before the editor had told anyone: the
// panel shows the range the run then writes, the movie holds exactly its frames.
TEST_F(ExportRunTest, AnExportRightAfterTheProjectChangedWritesTheRangeOnScreen) {
    if (test::runShell("command -v ffprobe >/dev/null") != 0) PEMLARK_MISSING() << "ffprobe is needed (scripts/install-deps)";
    show(ExportTab::video);
    const auto walk = clips().createAnimationClip(GUID(), std::string("Walk"), 12, {64, 48}, false, false);
    std::dynamic_pointer_cast<ProjectResources>(project->resources())->add(AnimationClipHandle{walk->id()});
    auto track = std::make_shared<StandardAnimationLayer>(GUID());
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), track->id(), 1, 24);
    track->drawings = {drawing->id()};
    walk->drawings.add(drawing);
    walk->layers.add(track);
    walk->data.animationLayerOrder.push_back(track->id());
    const auto shownFrames = [&] {
        auto* cell = dynamic_cast<DualInputControlCell<int64_t>*>(
            ui::test::findViewByAccessibilityIdentifier(*exportScreen->panel(ExportTab::video), "inspector.frame_range"));
        return cell ? cell->leftInput()->input()->text() + "-" + cell->rightInput()->input()->text() : std::string("none");
    };
    ASSERT_EQ(shownFrames(), "1-6");
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* shown;
        int frames;
    };
    const Case cases[] = {
        {"a clip inserted: the untouched range spans the longer scene",
         [&] { insertResource(animationEditor(), {"action.insert_symbol", AnimationClipHandle{walk->id()}}); }, "1-24", 24},
        {"undone: the range the user set is clamped into the shorter scene",
         [&] {
             exportScreen->exportSettings.chooseFirstFrame(3);
             exportScreen->exportSettings.chooseLastFrame(20);
             undo(ed());
         },
         "3-6", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = saved / (std::to_string(c.frames) + ".mp4");
        chooser->answers = {Paths{file}};
        c.change();
        pressExport();
        EXPECT_EQ(shownFrames(), c.shown) << "on screen as the run starts";
        ASSERT_TRUE(settleUntil([&] { return idle(); }));
        ASSERT_TRUE(std::filesystem::exists(file));
        std::string counted;
        ASSERT_EQ(test::runShell("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                                 "-of csv=p=0 " + test::shellQuoted(file.string()),
                                 &counted),
                  0)
            << counted;
        EXPECT_EQ(std::stoi(counted), c.frames);
    }
}

TEST_F(ExportRunTest, AResultArrivingAfterTheScreenWentIsDropped) {
    show(ExportTab::gif);
    chooser->answers = {Paths{saved / "late.gif"}};
    pressExport();
    ASSERT_TRUE(progressScreen());
    // The progress screen shows: the run starts; the screen goes before the result arrives.
    ASSERT_TRUE(settleUntil([&] { return progressScreen() && !progressScreen()->isBeingPresented(); }));
    screen->dismiss(false);
    const std::weak_ptr<E> gone = exportScreen;
    exportScreen.reset();
    ASSERT_TRUE(settleUntil([&] { return gone.expired(); }));
    int steps = 0;
    ASSERT_TRUE(settleUntil([&] { return ++steps >= 120; }));
    EXPECT_TRUE(chooser->requests.empty()) << "no share sheet";
    EXPECT_TRUE(notifiedAlerts.empty()) << "no alert";
}

}  // namespace
}  // namespace pemlark::editorscreentest
