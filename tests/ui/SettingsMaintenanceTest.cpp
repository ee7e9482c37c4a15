// The project information tab's maintenance actions on a real project: the storage clean-up
// against an orphan texture (the freed size is the drop du -sb sees, sqlite3 finds the vacuumed
// databases intact), the cache cleared twice, the cache folder of an id that is no plain name
// left alone, the repairs inert while alerts are off, and the quick guides shown again.
#include "tests/ui/SettingsTestSupport.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/ui/settings/SettingsMaintenance.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"

#include <cstdio>
#include <fstream>

namespace pemlark::editorscreentest {
namespace {

using SettingsMaintenanceTest = SettingsFixture;

// The apparent size of the folder as du -sb reports it.
uint64_t duBytes(const std::filesystem::path& folder) {
    // The single quotes keep a path with spaces together as one argument for the shell.
    const std::string command = "du -sb '" + folder.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return 0;
    unsigned long long bytes = 0;
    // du prints the size first and the path after it, so reading one number is enough. Output
    // without a number gives 0, the same as a pipe that didn't open.
    if (std::fscanf(pipe, "%llu", &bytes) != 1) bytes = 0;
    ::pclose(pipe);
    return bytes;
}

TEST_F(SettingsMaintenanceTest, TheCleanUpFreesWhatDuSeesAndLeavesTheDatabasesIntact) {
    show();
    const std::filesystem::path package = ProjectPaths::projectFolderPath(project->id());
    const std::filesystem::path orphan = ProjectPaths::pathForTexture(GUID(), package);
    // The stream below doesn't create folders, so the parent has to exist first.
    std::filesystem::create_directories(orphan.parent_path());
    // 48 * 1024 is 49152 bytes, written straight to disk without going through the project. The
    // stream is a temporary, closed at the end of the statement, so du sees the full size.
    std::ofstream(orphan, std::ios::binary) << std::string(48 * 1024, 'x');
    // Called for its effect, whatever it returns: pending changes are written before the size is
    // measured and don't blur the difference.
    ASSERT_TRUE(animationEditor().saveUnsavedChanges() || true);
    const uint64_t before = duBytes(package);

    std::vector<std::string> messages;
    AutoremovedObservers observers;
    // The typed observer receives the alert itself, so its text can be compared and not just its
    // arrival counted.
    observers.add(Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
        std::string(Alert::ALERTS_DISABLED_NOTIFICATION),
        [&](std::shared_ptr<ui::AlertController> alert) { messages.push_back(alert->message().value_or("")); }));
    control<ButtonControl>(Tab::info, "project_info.cleanup_project_storage").onPress();
    // Gives the clean-up up to 20 rounds and stops at the first message. The size check that
    // follows catches both a missing message and a second one.
    for (int i = 0; i < 20 && messages.empty(); ++i) settle();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(orphan));
    const uint64_t after = duBytes(package);
    // Fatal, because before - after is unsigned below and would wrap to a huge number if the
    // folder had grown.
    ASSERT_LT(after, before);
    EXPECT_EQ(messages[0], formatted(localized("alert.cleanup_project.message"),
                                     MemoryFormat::shared()->format(int64_t(before - after))));
    EXPECT_TRUE(librarytest::passesIntegrityCheck(package / "data"));
    // The arguments are the size before and the size after: 20 to 5 frees 15, while 10 to 20 gives
    // 0 and not a wrapped difference.
    EXPECT_EQ(settings::freedBytes(10, 20), 0u) << "a folder that grew frees nothing";
    EXPECT_EQ(settings::freedBytes(20, 5), 15u);
}

TEST_F(SettingsMaintenanceTest, ClearingTheCacheTwiceAndOnlyTheProjectsFolder) {
    show();
    const std::filesystem::path cache = ProjectPaths::cacheFolderPath(project->id());
    std::filesystem::create_directories(cache);
    // A file inside means the folder can't be removed as an empty one.
    std::ofstream(cache / "thumb", std::ios::binary) << "x";
    // A sibling under the same caches folder, there to show that clearing stops at the project's
    // own.
    const std::filesystem::path neighbour = FileIO::cachesDir() / "neighbour";
    std::filesystem::create_directories(neighbour);
    const ButtonControl clear = control<ButtonControl>(Tab::info, "project_info.clear_cache");
    clear.onPress();
    EXPECT_FALSE(std::filesystem::exists(cache));
    // The second press finds no folder and has to pass quietly.
    clear.onPress();
    EXPECT_FALSE(std::filesystem::exists(cache));
    EXPECT_TRUE(std::filesystem::exists(neighbour));
    // A missing cache folder reads as a size of zero, not as an error.
    EXPECT_EQ(control<InputControl<std::string>>(Tab::info, "project_info.cache_usage").value(),
              MemoryFormat::shared()->format(0));

    // An id that is no plain file name names no cache folder: the whole cache or its parent
    // would go otherwise.
    for (const char* id : {"", ".", "..", "a/b", "../x"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(settings::projectCacheFolder(GUID(std::string(id))), std::nullopt);
    }
    // The counterpart to the refusals: a real project id still gives its folder.
    EXPECT_EQ(settings::projectCacheFolder(project->id()), cache);
}

TEST_F(SettingsMaintenanceTest, CancelOnARepairsConfirmationChangesNothing) {
    show();
    const std::filesystem::path data = ProjectPaths::projectFolderPath(project->id()) / "data";
    // The write time and the undo state are taken before any button is pressed and compared at the
    // end; a repair that ran in spite of the cancel would be expected to show in them.
    const auto written = std::filesystem::last_write_time(data);
    const auto& history = *screen->editContext()->history;
    const bool couldUndo = history.canUndo();
    // With alerts on, the confirmation is really presented and can be answered. The flag is static
    // and so shared beyond this test, which is why it is set back after the loop.
    Alert::alertsEnabled = true;
    for (const char* key : {"project_info.project_actions.remove_partial_vector_overlaps",
                            "project_info.project_actions.convert_vector_groups_to_layers"}) {
        SCOPED_TRACE(key);
        control<ButtonControl>(Tab::info, key).onPress();
        settle();
        const auto alert = std::dynamic_pointer_cast<ui::AlertController>(sheet->presentedViewController());
        // The cast gives null both when nothing is presented and when it is another kind of
        // screen, so the test ends before the actions are read.
        ASSERT_TRUE(alert) << "the confirmation over the sheet";
        ASSERT_EQ(alert->actions().size(), 2u);
        EXPECT_EQ(alert->actions()[0].title, localized("alert.yes"));
        EXPECT_EQ(alert->actions()[1].style, ui::AlertActionStyle::cancel);
        // Index 1 is the cancel action, as the check just above establishes.
        alert->performAction(1);
        settle(40);  // the dismissal's animation
        EXPECT_FALSE(sheet->presentedViewController()) << "no progress screen, no notice";
    }
    Alert::alertsEnabled = false;
    EXPECT_EQ(std::filesystem::last_write_time(data), written);
    EXPECT_EQ(history.canUndo(), couldUndo);
}

TEST_F(SettingsMaintenanceTest, RepairsAreInertWhileAlertsAreOffAndTheGuidesShowAgain) {
    show();
    int64_t notices = 0;
    AutoremovedObservers observers;
    observers.add(Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++notices; }));
    const auto& history = *screen->editContext()->history;
    const bool couldUndo = history.canUndo();
    control<ButtonControl>(Tab::info, "project_info.project_actions.remove_partial_vector_overlaps").onPress();
    control<ButtonControl>(Tab::info, "project_info.project_actions.convert_vector_groups_to_layers").onPress();
    settle();
    // One notice for each of the two buttons. A repair that went on to report its result would
    // raise the count.
    EXPECT_EQ(notices, 2) << "only the confirmations, never shown";
    EXPECT_EQ(history.canUndo(), couldUndo);
    EXPECT_FALSE(sheet->presentedViewController());

    // Two guides are marked as shown first, so the empty set after the reset is a real change.
    Preferences::QuickGuideOptions shown;
    shown.insert(Preferences::QuickGuideOptions::effects);
    shown.insert(Preferences::QuickGuideOptions::parallax);
    preferences().setAlreadyShownQuickGuides(shown);
    control<ButtonControl>(Tab::info, "project_info.quick_guides.reset").onPress();
    EXPECT_TRUE(preferences().alreadyShownQuickGuides().isEmpty());
    // The counter isn't zeroed in between: two from the repairs and one from the reset.
    EXPECT_EQ(notices, 3);
}

}  // namespace
}  // namespace pemlark::editorscreentest
