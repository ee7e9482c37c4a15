// The main menu: its tree, the enabling of its commands and what they do.
#include "tests/app/AppTestSupport.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"

#include "engine/foundation/Progress.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/views/NotificationView.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/brushes/BrushEditorViewController.hpp"
#include "engine/ui/library/ProjectConfigurationViewController.hpp"
#include "engine/ui/settings/SettingsViewController.hpp"
#include "platform/system/UrlOpener.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/MenuBarView.hpp"
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <algorithm>
#include <functional>
#include <sstream>

namespace pemlark::apptest {
namespace {

// The order matters: enabledActions walks this list from front to back, so an expected result has
// to name its actions in this order to compare equal. The number after the dot is the ToolType
// value as an integer, so 10 is the crop tool and 8 the gradient tool.
const std::vector<std::string> ALL_ACTIONS{
    "openSettingsFromMenu",  "createNewProjectFromMenu", "closeProjectFromMenu", "backupProjectFromMenu",
    "exportProjectFromMenu", "undoFromMenu",             "redoFromMenu",         "cutFromMenu",
    "copyFromMenu",          "pasteFromMenu",            "deleteFromMenu",       "openAppearanceSettingsFromMenu",
    "openHelpFromMenu",      "zoomInFromMenu",           "zoomOutFromMenu",      "zoomToFitFromMenu",
    "selectToolFromMenu.10", "selectToolFromMenu.8"};

// A menu's children as "title|action|key" for commands and "[" ... "]" around sections.
std::vector<std::string> describe(const ui::MenuElements& children) {
    // Sections are flattened by recursion, so one comparison of string lists checks titles,
    // actions, keys, nesting and order together. An inline section holding Quit comes out as three
    // strings: "[", "Quit Flickmoth|terminate|Ctrl+Q" and "]". An element that is neither a
    // command nor a menu adds nothing.
    std::vector<std::string> out;
    for (const auto& element : children) {
        if (const auto command = std::dynamic_pointer_cast<ui::Command>(element)) {
            // Both bars are written even when a command has no key, so a keyless entry ends in a
            // bare "|", as "backupProjectFromMenu|" does in the File menu's expected list.
            out.push_back(command->title + "|" + command->action + "|" + command->keyEquivalentText());
        } else if (const auto menu = std::dynamic_pointer_cast<ui::Menu>(element)) {
            // The title is kept just for a real submenu. An inline section opens with a bare "[",
            // so a submenu titled Zoom would read "[Zoom" and could not pass for a section.
            out.push_back(menu->displaysInline() ? "[" : "[" + menu->title);
            for (std::string& inner : describe(menu->children)) out.push_back(std::move(inner));
            out.push_back("]");
        }
    }
    return out;
}

// Every command of the tree, depth first.
void collectCommands(const ui::MenuElements& children, std::vector<std::shared_ptr<ui::Command>>& into) {
    // Appends to the list without clearing it, and keeps the tree's own command objects rather
    // than copies. The shared pointers keep the commands alive for as long as the caller holds the
    // list.
    for (const auto& element : children) {
        if (auto command = std::dynamic_pointer_cast<ui::Command>(element)) into.push_back(std::move(command));
        else if (const auto menu = std::dynamic_pointer_cast<ui::Menu>(element)) collectCommands(menu->children, into);
    }
}

// The fixture reads the menu in two ways: menu() looks at the built tree for its shape, while
// validated() and choose() go by a command's action. Tests that need the editor call launch(),
// connect() and openDemo() in that order, since openDemo() picks a project from the start screen.
class AppMenuTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        // The main menu system is one object shared by the tests of a process. Marking it makes
        // each test start from a menu built anew, not from one left by the test before.
        ui::MenuSystem::main().setNeedsRebuild();
    }
    [[nodiscard]] std::shared_ptr<ui::Menu> menu(std::string_view identifier) const {
        // The builder is made just for the lookup and changes nothing in the tree. The result is
        // null for an identifier the tree does not hold, which is how the Format menu's absence is
        // checked; the other callers dereference it at once and so need the menu to exist.
        return ui::MenuBuilder(ui::MenuSystem::main(), ui::MenuSystem::main().menu()).menu(identifier);
    }
    [[nodiscard]] std::vector<std::string> enabledActions() const {
        std::vector<std::string> enabled;
        // An action with no command and an action whose command is disabled are left out alike. A
        // test that has to tell the two apart must look at validated() itself.
        for (const std::string& action : ALL_ACTIONS)
            if (const ui::ValidatedCommand v = validated(action); v.command && !v.command->isDisabled())
                enabled.push_back(action);
        return enabled;
    }
    void openDemo() {
        // Opens the first project the start screen lists, so the list must not be empty. The
        // editor is presented by work that is still pending after the selection, which is why the
        // screens are settled before it is looked for.
        startScreen()->didSelect(listedIds().front());
        settle();
        ASSERT_TRUE(AppDelegate::presentedEditorScreen());
    }
    // The field put over the presented editor with the text, and edited; false when it does not
    // take the focus.
    bool editOverTheEditor(const std::shared_ptr<ui::TextField>& field, std::string_view text) {
        // The cast accepts the editor's controller only if it is a ui::ViewController; with no
        // editor presented, or another kind of controller, the field is left untouched and false
        // is returned. After success the field stays in the editor's view until the caller lets go
        // of its focus and removes it.
        const auto screen = AppDelegate::presentedEditorScreen();
        const auto view =
            screen ? std::dynamic_pointer_cast<ui::ViewController>(screen->editor()->editor()->viewController()) : nullptr;
        if (!view) return false;
        view->view()->addSubview(field);
        field->setText(text);
        return field->becomeFirstResponder();
    }
};

TEST_F(AppMenuTest, TheMenusHoldTheAppsCommandsOnly) {
    launch();
    connect();
    // Each menu is compared as a whole, so a command too many, one too few or a changed order
    // fails, not just a missing title. The app's translated titles are looked up with localized(),
    // which keeps the expectation independent of the language.
    EXPECT_EQ(describe(menu(ui::MenuIdentifier::application)->children),
              (std::vector<std::string>{localized("settings") + "|openSettingsFromMenu|Ctrl+,", "[",
                                        "Quit Flickmoth|terminate|Ctrl+Q", "]"}));
    EXPECT_EQ(describe(menu(ui::MenuIdentifier::file)->children),
              (std::vector<std::string>{"[", localized("project_config.title") + "|createNewProjectFromMenu|Ctrl+N", "]",
                                        "[", localized("menu_bar.close_project") + "|closeProjectFromMenu|Ctrl+W", "]",
                                        "[", localized("menu_bar.backup") + "|backupProjectFromMenu|",
                                        localized("export") + "|exportProjectFromMenu|", "]"}));
    EXPECT_EQ(describe(menu(ui::MenuIdentifier::edit)->children),
              (std::vector<std::string>{"[", localized("settings.key.undo") + "|undoFromMenu|",
                                        localized("settings.key.redo") + "|redoFromMenu|", "]", "[",
                                        localized("editor.cut") + "|cutFromMenu|",
                                        localized("editor.copy") + "|copyFromMenu|",
                                        localized("editor.paste") + "|pasteFromMenu|",
                                        localized("editor.delete") + "|deleteFromMenu|", "]"}));
    EXPECT_FALSE(menu(ui::MenuIdentifier::format));
    EXPECT_EQ(describe(menu(ui::MenuIdentifier::view)->children),
              (std::vector<std::string>{"[", "Zoom In|zoomInFromMenu|Ctrl+=", "Zoom Out|zoomOutFromMenu|Ctrl+-",
                                        "Zoom to Fit|zoomToFitFromMenu|Ctrl+0", "]",
                                        localized("settings.tab.appearance") + "|openAppearanceSettingsFromMenu|"}));
    // The numbers are ToolType values and do not follow the menu's order: Transform comes first
    // with 3, Brush third with 0. Renumbering the enum changes these actions even if the menu
    // looks the same. Bone and Mesh have no key, hence the empty end.
    EXPECT_EQ(describe(menu("menu.flickmoth.tools")->children),
              (std::vector<std::string>{
                  "Transform|selectToolFromMenu.3|V", "Selection|selectToolFromMenu.2|M", "Brush|selectToolFromMenu.0|B",
                  "Eraser|selectToolFromMenu.1|E", "Smudge|selectToolFromMenu.9|S", "Fill|selectToolFromMenu.4|G",
                  "Pipette|selectToolFromMenu.5|I", "Text|selectToolFromMenu.6|T", "Path|selectToolFromMenu.7|P",
                  "Crop|selectToolFromMenu.10|C", "Gradient|selectToolFromMenu.8|Shift+G", "Bone|selectToolFromMenu.11|",
                  "Mesh|selectToolFromMenu.12|"}));
    // Both lookups search this one vector, so subtracting their iterators gives a distance in
    // places, and 1 means directly after. Were neither menu found, both would be end() and the
    // distance 0, which fails as well.
    const ui::MenuElements& top = ui::MenuSystem::main().menu()->children;
    const auto at = [&](std::string_view id) {
        return std::find_if(top.begin(), top.end(), [&](const auto& e) {
            const auto m = std::dynamic_pointer_cast<ui::Menu>(e);
            return m && m->identifier == id;
        });
    };
    EXPECT_EQ(at("menu.flickmoth.tools") - at(ui::MenuIdentifier::view), 1) << "the Tools menu follows View";
    const std::vector<std::string> help = describe(menu(ui::MenuIdentifier::help)->children);
    // Needed before end() - 3 is formed below, which would be out of range in a shorter list.
    ASSERT_GE(help.size(), 3u);
    // Just the tail is compared, so entries ahead of the app's own section in the Help menu do not
    // matter, while the help command must stay the last thing in it.
    EXPECT_EQ(std::vector<std::string>(help.end() - 3, help.end()),
              (std::vector<std::string>{"[", localized("help") + "|openHelpFromMenu|", "]"}));
}

TEST_F(AppMenuTest, ContextMenusKeepWhatThePlatformBuilds) {
    launch();
    ui::MenuBuilder builder(ui::MenuSystem::context(), ui::MenuSystem::context().standardMenu());
    // Described before buildMenu runs, because the builder hands the app this same root to change.
    // The strings are copies, so a later change of the tree cannot alter the list it is compared
    // with.
    const std::vector<std::string> before = describe(builder.root()->children);
    app->buildMenu(builder);
    EXPECT_EQ(describe(builder.root()->children), before);
}

TEST_F(AppMenuTest, OnTheStartScreenOnlyNewProjectAndHelpAreEnabled) {
    launch();
    connect();
    // An exact list, not a search for two names: any other action of ALL_ACTIONS enabled without a
    // project would fail here.
    EXPECT_EQ(enabledActions(), (std::vector<std::string>{"createNewProjectFromMenu", "openHelpFromMenu"}));
    ASSERT_TRUE(choose("createNewProjectFromMenu"));
    EXPECT_TRUE(startLibrary()->newItems().presentedConfiguration()) << "the hosted library shows the new-project screen";
}

TEST_F(AppMenuTest, WithAProjectOpenUndoAndRedoFollowTheHistory) {
    launch();
    connect();
    openDemo();
    const auto screen = AppDelegate::presentedEditorScreen();
    // A snapshot of names taken before anything is edited. It does not follow later changes, so
    // the undo and redo checks further down validate their commands again each time.
    std::vector<std::string> enabled = enabledActions();
    EXPECT_EQ(std::count(enabled.begin(), enabled.end(), "createNewProjectFromMenu"), 0);
    EXPECT_EQ(std::count(enabled.begin(), enabled.end(), "undoFromMenu"), 0) << "nothing to undo yet";
    // Counted one by one instead of comparing the whole list, which leaves open whether paste and
    // the commands not named here are enabled.
    for (const char* action : {"openSettingsFromMenu", "closeProjectFromMenu", "backupProjectFromMenu",
                               "exportProjectFromMenu", "cutFromMenu", "copyFromMenu", "deleteFromMenu",
                               "openAppearanceSettingsFromMenu"})
        EXPECT_EQ(std::count(enabled.begin(), enabled.end(), action), 1) << action;

    const int64_t layers = screen->editor()->currentClip()->layers.count();
    // Delete acts on the selection, so a layer has to be selected for the command to remove one.
    // With N layers at the start the count goes to N - 1, back to N on undo and to N - 1 again on
    // redo, and the enabled state of undo and redo is checked between these steps.
    selectAnAnimationLayerToDelete(*screen->editor());
    ASSERT_TRUE(choose("deleteFromMenu"));
    EXPECT_EQ(screen->editor()->currentClip()->layers.count(), layers - 1);
    EXPECT_FALSE(validated("undoFromMenu").command->isDisabled());
    EXPECT_TRUE(validated("redoFromMenu").command->isDisabled());
    ASSERT_TRUE(choose("undoFromMenu"));
    EXPECT_EQ(screen->editor()->currentClip()->layers.count(), layers);
    EXPECT_FALSE(validated("redoFromMenu").command->isDisabled());
    ASSERT_TRUE(choose("redoFromMenu"));
    EXPECT_EQ(screen->editor()->currentClip()->layers.count(), layers - 1);
}

// While a field of the editor is edited, the Edit menu's Cut, Copy and Paste take its letters, as
// its keys do, and leave the layers and the editor's clipboard alone; Copy and Cut wait for
// letters to be selected. Once the field is let go of, they are the editor's again.
TEST_F(AppMenuTest, TheEditMenusClipboardCommandsActOnTheFieldBeingEdited) {
    launch();
    connect();
    openDemo();
    const auto screen = AppDelegate::presentedEditorScreen();
    const auto field = std::make_shared<ui::TextField>(graphics::Rect{{100, 100}, {200, 30}});
    ASSERT_TRUE(editOverTheEditor(field, "Ink"));
    settle();
    // Gives Paste known letters that differ from the field's own, so what was pasted can be told
    // from what was there.
    ui::Pasteboard::general().setString("before");
    const int64_t layers = screen->editor()->currentClip()->layers.count();
    const auto enabled = [&](const char* action) { return !validated(action).command->isDisabled(); };

    // A range is a start and a length: {3, 0} is the caret behind "Ink" with nothing selected.
    // Copy and Cut have nothing to take, while Paste can still insert, giving "Inkbefore".
    field->setSelectedRange({3, 0});
    EXPECT_FALSE(enabled("copyFromMenu")) << "nothing selected";
    EXPECT_FALSE(enabled("cutFromMenu")) << "nothing selected";
    ASSERT_TRUE(choose("pasteFromMenu"));
    EXPECT_EQ(field->text(), "Inkbefore");
    // Selects the three letters of "Ink" in "Inkbefore". Copy has to run before Cut, because Cut
    // takes the letters out and leaves "before".
    field->setSelectedRange({0, 3});
    ASSERT_TRUE(choose("copyFromMenu"));
    EXPECT_EQ(ui::Pasteboard::general().string(), "Ink");
    ASSERT_TRUE(choose("cutFromMenu"));
    EXPECT_EQ(field->text(), "before");
    EXPECT_EQ(screen->editor()->currentClip()->layers.count(), layers) << "no layer cut or pasted";
    // The editor keeps its own Clipboard, apart from the pasteboard the field uses. That it is
    // still empty shows the commands went to the field and did not reach the editor as well.
    const Clipboard& clipboard = screen->editContext()->clipboard;
    EXPECT_TRUE(clipboard.isEmpty()) << "nothing copied of the editor";

    // The focus is given up before the field leaves its view, and the screens are settled before
    // the commands are validated again, so the answer below is the editor's and not the field's.
    ASSERT_TRUE(field->resignFirstResponder());
    field->removeFromSuperview();
    settle();
    EXPECT_TRUE(enabled("copyFromMenu") && enabled("cutFromMenu")) << "the editor's copy and cut, as without a field";
}

// A field of the app being edited puts a shield over the window, so that a tap elsewhere ends the
// editing, but leaves the window's menu bar in reach: a tap on Edit opens the menu over the field
// still edited, and its Delete row takes the selected letters. The first tap on the bar ended the
// editing, and the next chose Delete for the editor's layers.
TEST_F(AppMenuTest, TheMenuBarStaysInReachOverAFieldBeingEdited) {
    launch();
    connect();
    openDemo();
    const auto screen = AppDelegate::presentedEditorScreen();
    // This is the app's own TextField, which has the shield that hittestBlockView() returns. The
    // plain ui::TextField of the test before is another class, so it would not do here.
    const std::shared_ptr<TextField> field = TextField::make(graphics::Rect{{100, 100}, {200, 30}});
    ASSERT_TRUE(editOverTheEditor(field, "Hello there"));
    settle();
    ASSERT_TRUE(field->hittestBlockView()) << "the shield is up";
    // "Hello there" has eleven letters and spaces, and {8, 3} selects the last three, "ere".
    // Deleting them leaves "Hello th", a result that neither an unchanged field nor an emptied one
    // could give.
    field->setSelectedRange({8, 3});
    const int64_t layers = screen->editor()->currentClip()->layers.count();
    // Each tap gets a number of its own, so two taps in a row are separate touches and not one
    // touch continued.
    uint64_t touch = 0;
    const auto tapAt = [&](graphics::Point p) {
        ui::test::sendTap(*window, ++touch, p, ui::mediaTime());
        settle();
    };
    const auto tapOn = [&](std::string_view id) {
        ui::View* found = ui::test::findViewByAccessibilityIdentifier(*window, id);
        if (!found) return false;
        const graphics::Rect b = found->bounds();
        // The centre is worked out in the view's own coordinates and then converted with no target
        // view, which gives the window coordinates that the tap is sent in.
        tapAt(found->convertToView(graphics::Point{b.width() / 2, b.height() / 2}, nullptr));
        return true;
    };
    ASSERT_TRUE(tapOn("ui/menubar/menu.edit"));
    ASSERT_TRUE(window->menuBar()->isOpen()) << "the Edit menu opened";
    EXPECT_TRUE(field->isFirstResponder()) << "still edited";
    // A menu row's identifier is "ui/menu/" followed by its action. The row can be found because
    // the Edit menu is open, so this tap has to follow the one on the bar.
    ASSERT_TRUE(tapOn("ui/menu/deleteFromMenu"));
    EXPECT_FALSE(window->menuBar()->isOpen());
    EXPECT_EQ(field->text(), "Hello th");
    EXPECT_TRUE(field->isFirstResponder());
    // The layer count was taken before the menu was opened. If Delete had gone to the editor, the
    // field would have kept its letters and this count could have dropped.
    EXPECT_EQ(screen->editor()->currentClip()->layers.count(), layers);
    // A tap beside the field is the shield's: the editing ends.
    tapAt({400, 400});
    EXPECT_FALSE(field->isFirstResponder());
    field->removeFromSuperview();
}

TEST_F(AppMenuTest, TheToolsMenuSelectsEveryToolAndTheViewMenuZooms) {
    launch();
    connect();
    openDemo();
    const auto screen = AppDelegate::presentedEditorScreen();
    const std::shared_ptr<Editor> editor = screen->editor()->editor();
    for (const ToolType tool : {ToolType::crop, ToolType::path, ToolType::transform}) {
        // Built from the enum the same way the menu names its actions, so ToolType::crop gives
        // "selectToolFromMenu.10".
        const std::string action = "selectToolFromMenu." + std::to_string(static_cast<int>(tool));
        SCOPED_TRACE(action);
        ASSERT_TRUE(choose(action));
        EXPECT_EQ(editor->selectedTool(), tool);
        // Validated again after the choice, because the tick belongs to the command's state at
        // validation and not to the choice itself.
        EXPECT_EQ(validated(action).command->state, ui::MenuElementState::on) << "the menu ticks the selected tool";
    }
    // The gradient tool with no gradient in the colour panel comes on without one (a drag paints
    // nothing) and the banner says where gradients are made. Stepped on the clock in place of
    // choose(), whose drain to the end waits out the banner.
    const ui::ValidatedCommand gradient = validated("selectToolFromMenu.8");
    // The target is checked along with the command because performAction is called on it directly
    // in the next step, without choose() in between.
    ASSERT_TRUE(gradient.command && !gradient.command->isDisabled() && gradient.target);
    gradient.target->performAction("selectToolFromMenu.8", gradient.command.get());
    // Ten steps of 0.1 make one second on the test's clock. The window is updated after each step
    // so that the tool change and the banner can take effect, while the banner is still up to be
    // read afterwards.
    for (int i = 0; i < 10; ++i) {
        testkit::advanceAndDrainSeconds(clock, 0.1);
        window->update();
    }
    EXPECT_EQ(editor->selectedTool(), ToolType::gradient);
    const auto view = std::dynamic_pointer_cast<EditorViewController>(editor->viewController());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->banner().notificationView()->label()->text(), localized("tool.gradient.no_gradient"));
    EXPECT_FALSE(view->panels().colorPicker()) << "no colour panel left open to hand the canvas back to the brush";
    // Bone and mesh are entered through their effects.
    EXPECT_TRUE(validated("selectToolFromMenu.11").command->isDisabled());
    EXPECT_TRUE(validated("selectToolFromMenu.12").command->isDisabled());

    // The zoom steps are the editor's key commands (their effect is tested with the editor screen).
    for (const char* zoom : {"zoomInFromMenu", "zoomOutFromMenu", "zoomToFitFromMenu"})
        EXPECT_FALSE(validated(zoom).command->isDisabled()) << zoom;
}

TEST_F(AppMenuTest, TheSettingsCommandsOpenTheEditorsSettingsTheAppearanceOneOnItsTab) {
    launch();
    connect();
    openDemo();
    const auto screen = AppDelegate::presentedEditorScreen();
    // Sets a stored tab other than appearance. The plain settings command names no tab and has to
    // open on the stored one, and the appearance command then has something to change.
    app->engine->preferences()->setSettingsTab(Preferences::SettingsTab::tools);
    // The sheet over the editor screen, on the tab it opened on.
    const auto shownSheet = [&]() -> std::optional<GUID> {
        // Settles first, since the sheet is still on its way when choose() returns. An empty
        // result means that no settings sheet is over the editor, or that it has no tabs yet, and
        // so compares unequal to every tab.
        settle();
        const auto sheet = std::dynamic_pointer_cast<SettingsViewController>(screen->presentedViewController());
        if (!sheet || !sheet->tabbedViewController()) return std::nullopt;
        EXPECT_EQ(sheet->modalPresentationStyle, ui::ModalPresentationStyle::formSheet);
        return sheet->tabbedViewController()->selectedTabId();
    };
    ASSERT_TRUE(choose("openSettingsFromMenu"));
    // The counter shows that the command went through the editor's project actions once; the sheet
    // alone would not tell how often it was asked for.
    EXPECT_EQ(screen->projectActions().settingsRequests(), 1);
    EXPECT_EQ(shownSheet(), SettingsViewController::tabId(Preferences::SettingsTab::tools));
    EXPECT_EQ(app->engine->preferences()->settingsTab(), Preferences::SettingsTab::tools);
    // The sheet covers the editor and the commands with it; closed, they are back.
    EXPECT_TRUE(validated("openAppearanceSettingsFromMenu").command->isDisabled());
    // The sheet has to be gone before the next command is chosen, since the check just above shows
    // that command disabled while the sheet is up.
    screen->dismiss(false);
    settle();
    ASSERT_TRUE(choose("openAppearanceSettingsFromMenu"));
    EXPECT_EQ(screen->projectActions().settingsRequests(), 2);
    EXPECT_EQ(shownSheet(), SettingsViewController::tabId(Preferences::SettingsTab::appearance));
    // Opening on the appearance tab also stores it: the preference has moved from tools to
    // appearance, so a later plain settings command would open there.
    EXPECT_EQ(app->engine->preferences()->settingsTab(), Preferences::SettingsTab::appearance);
    screen->dismiss(false);
    settle();
    ASSERT_TRUE(choose("exportProjectFromMenu"));
    EXPECT_EQ(screen->projectActions().exportRequests(), 1);
}

TEST_F(AppMenuTest, NewProjectWhileTheEditorIsUpDoesNothingAndCloseReturnsToTheStartScreen) {
    launch();
    connect();
    openDemo();
    // Performed past the validation, as a stray shortcut would.
    EXPECT_FALSE(startLibrary());
    app->performAction("createNewProjectFromMenu", nullptr);
    ASSERT_TRUE(choose("closeProjectFromMenu"));
    // Closing goes on after the command has returned, so the screen and the opened project are
    // looked at once the editor has gone.
    waitForTheEditorToClose();
    EXPECT_FALSE(AppDelegate::presentedEditorScreen());
    EXPECT_FALSE(library().openedProject());
    // The same exact list as on a fresh start screen, so closing a project leaves none of its
    // commands enabled.
    EXPECT_EQ(enabledActions(), (std::vector<std::string>{"createNewProjectFromMenu", "openHelpFromMenu"}));
}

// New project chosen while the new-project sheet is still closing after its Cancel (the key
// pressed at once) opens the sheet again once the start screen is the top screen; not before.
TEST_F(AppMenuTest, NewProjectRightAfterTheSheetsCancelOpensItOnceTheSheetHasGone) {
    launch();
    connect();
    ASSERT_TRUE(choose("createNewProjectFromMenu"));
    settle();
    const auto library = startLibrary();
    ASSERT_TRUE(library);
    const auto first = library->newItems().presentedConfiguration();
    ASSERT_TRUE(first);
    // Makes sure the configuration the library remembers is also the sheet on screen. The later
    // checks compare the presented controller with this pointer.
    ASSERT_EQ(library->presentedViewController(), first);
    first->cancel();
    // No settle() comes between the cancel and this line, so the sheet is still being dismissed.
    // That is the state the command has to meet; settling here would turn this into an ordinary
    // opening.
    ASSERT_TRUE(first->isBeingDismissed()) << "the sheet slides away";
    // The key at once, before any time passes.
    app->performAction("createNewProjectFromMenu", nullptr);
    // Runs the work already queued, so a command that did not wait for the sheet would show itself
    // now. The presented controller is still the first sheet.
    dispatch::drainMainQueue();
    EXPECT_EQ(library->presentedViewController(), first) << "not over the closing sheet";
    // Lets the dismissal run to its end, after which the waiting command can open its sheet.
    settle();
    const auto second = library->newItems().presentedConfiguration();
    ASSERT_TRUE(second) << "the command was taken once the sheet had gone";
    // The first sheet is still held by this test, so its address cannot have been reused, and a
    // different pointer means a new sheet and not the old one shown again.
    EXPECT_NE(second, first);
    EXPECT_EQ(library->presentedViewController(), second);
}

TEST_F(AppMenuTest, TheEditorsLibraryOpensOverItOnTheProjectsClips) {
    launch();
    connect();
    openDemo();
    const auto editorScreen = AppDelegate::presentedEditorScreen();
    editorScreen->openLibrary();
    settle();
    const auto shownLibrary = std::dynamic_pointer_cast<LibraryViewController>(editorScreen->presentedViewController());
    ASSERT_TRUE(shownLibrary) << "presented by the presenter the app installed";
    // The mode is checked as well as the type, since the same library controller class also serves
    // the start screen.
    EXPECT_EQ(shownLibrary->libraryMode(), LibraryMode::clip);
    EXPECT_EQ(shownLibrary->modalPresentationStyle, ui::ModalPresentationStyle::formSheet);
    // What is picked in this library is reported to its delegate, which has to be the client of
    // this very editor screen for the choice to reach the open project.
    EXPECT_EQ(shownLibrary->delegate(), editorScreen->libraryClient());
}

TEST_F(AppMenuTest, HelpShowsTheHelpMenuOverTheTopScreenAndThenOverTheEditor) {
    // The opener is shared by the whole process. A recording one stands in for it during the test,
    // so a link opened from the help menu would not start a browser.
    system::setUrlOpener(std::make_shared<system::RecordingUrlOpener>());
    launch();
    connect();
    // The same steps run on two top screens. The second round opens the project first, so the help
    // menu must then appear over the editor and not over the start screen beneath it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "start screen" : "editor");
        if (round == 1) openDemo();
        ASSERT_TRUE(choose("openHelpFromMenu"));
        settle();
        ui::View* menu = ui::test::findViewByAccessibilityIdentifier(*window, "help.menu");
        ASSERT_TRUE(menu) << "the help menu is shown";
        // The identifier is on the menu's view, not on the popover around it, so the superviews
        // are climbed until one is a Popover. If none is found the walk ends in null.
        ui::View* popover = menu;
        while (popover && !dynamic_cast<Popover*>(popover)) popover = popover->superview().get();
        ASSERT_TRUE(popover);
        // Closed without animation so that the first round leaves nothing over the start screen.
        // The view tree owns both raw pointers, so after this the menu is searched for anew and
        // they are not used again.
        dynamic_cast<Popover&>(*popover).dismiss(false);
        settle();
        EXPECT_FALSE(ui::test::findViewByAccessibilityIdentifier(*window, "help.menu"));
    }
    system::setUrlOpener(nullptr);
}

// While a screen, a sheet or an alert covers the editor, as an export under way does, its keys do
// not reach it and no command of the menu acts on it or its project: each one is disabled, and
// performed all the same (a key equivalent, a menu opened before the cover came) or typed as its
// key, it changes nothing. Quit and Help stay. Once the cover has gone the commands act again.
TEST_F(AppMenuTest, NoCommandActsOnTheEditorOrItsProjectWhileAScreenCoversIt) {
    launch();
    connect();
    openDemo();
    const auto screen = AppDelegate::presentedEditorScreen();
    const std::shared_ptr<AnimationEditor> editor = screen->editor();
    const auto view = std::dynamic_pointer_cast<EditorViewController>(editor->editor()->viewController());
    ASSERT_TRUE(view);
    // Two layers added and one of them taken back: both undo and redo have a step to take.
    const int64_t layers = editor->currentClip()->layers.count();
    // With L layers at the start the two additions give L + 2 and the undo below brings back L +
    // 1, leaving a step in each direction. Without both, performing undo or redo under a cover
    // could change nothing for lack of a step and would prove nothing.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(addAnimationLayerAboveSelection(*editor, false, nullptr));
    settle();
    ASSERT_TRUE(choose("undoFromMenu"));
    ASSERT_EQ(editor->currentClip()->layers.count(), layers + 1);
    std::vector<std::shared_ptr<ui::Command>> commands;
    // Taken from the tree and not from ALL_ACTIONS, so a command added to the menu later is tried
    // under every cover without being listed here.
    collectCommands(ui::MenuSystem::main().menu()->children, commands);
    const auto enabledNow = [&] {
        std::vector<std::string> enabled;
        for (const auto& command : commands)
            if (const ui::ValidatedCommand v = validated(command->action); v.command && !v.command->isDisabled())
                enabled.push_back(command->action);
        return enabled;
    };
    // The baseline for what has to come back after each cover. Its names are in the tree's order,
    // as in each later call, so the lists can be compared directly.
    const std::vector<std::string> uncovered = enabledNow();
    // Guards the checks that follow: if these were disabled over the bare editor already, finding
    // them disabled under a cover would mean nothing.
    for (const char* action : {"undoFromMenu", "redoFromMenu", "closeProjectFromMenu", "openSettingsFromMenu",
                               "exportProjectFromMenu", "zoomInFromMenu", "selectToolFromMenu.0"})
        ASSERT_EQ(std::count(uncovered.begin(), uncovered.end(), action), 1) << action << " is enabled over the editor";
    // Counts the entries below the backup folder, directories included, since what matters is that
    // the number stays the same. If the folder does not exist the error code is set, the loop does
    // not run and the count is 0.
    const auto backupsMade = [] {
        std::error_code ec;
        int64_t n = 0;
        for (auto it = std::filesystem::recursive_directory_iterator(ProjectPaths::rootBackupDir(), ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            ++n;
        return n;
    };
    // What the commands could change, and the screen the keys go to.
    const auto state = [&] {
        // The whole state is put into one labelled string, so a single comparison covers it and a
        // failure prints which part moved. Something a new command can change has to be added here
        // to be noticed.
        const std::shared_ptr<HistoryManager>& history = screen->editContext()->history;
        const Transform& onCanvas = editor->canvas()->worldFlipToCanvasTransform();
        std::ostringstream out;
        out << "project " << (library().openedProject() ? library().openedProject()->id().text() : "none") << ", keys to "
            << window->actionChainStart() << ", layers " << editor->currentClip()->layers.count() << ", undo "
            << history->canUndo() << ", redo " << history->canRedo() << ", tool "
            << int(editor->editor()->selectedTool().value_or(ToolType::brush)) << ", zoom " << onCanvas.scale.x << " at "
            << onCanvas.position.x << " " << onCanvas.position.y << ", selected layer "
            << editor->editState().selectedAnimationLayer.value_or(GUID()).text() << ", alerts " << alerts.size()
            << ", backups " << backupsMade() << ", settings tab " << int(app->engine->preferences()->settingsTab())
            << ", settings opened " << screen->projectActions().settingsRequests() << ", exports opened "
            << screen->projectActions().exportRequests();
        return out.str();
    };
    // Presents without animation and settles, then returns the presented controller so that a
    // cover can pass it on as its own result.
    const auto presentOver = [&](ui::ViewController& under, std::shared_ptr<ui::ViewController> over) {
        under.present(over, false);
        settle();
        return over;
    };
    uint64_t touch = 0;
    // A tap on the centre of the view of the identifier, then the screens settled.
    const auto tap = [&](std::string_view id) {
        ui::View* found = ui::test::findViewByAccessibilityIdentifier(*window, id);
        if (!found) return false;
        const graphics::Rect b = found->bounds();
        ui::test::sendTap(*window, ++touch, found->convertToView(graphics::Point{b.width() / 2, b.height() / 2}, nullptr),
                          ui::mediaTime());
        settle();
        return true;
    };
    // Declared outside the covers because the last of them creates it and the loop's end removes
    // it. It stays null for the covers before that.
    std::shared_ptr<ui::TextField> field;
    // A way of covering the editor. present() opens it and returns the controller on top, or null
    // if it could not be opened, which ends the test at the loop's first assertion.
    struct Cover {
        const char* name;
        std::function<std::shared_ptr<ui::ViewController>()> present;
    };
    // The lambdas hold references to the locals above, and each runs when its turn comes in the
    // loop, with the cover before it already taken away.
    const Cover covers[] = {
        {"the export screen",
         [&] {
             screen->openExportDialog();
             settle();
             return screen->presentedViewController();
         }},
        {"the progress of an export",
         [&]() -> std::shared_ptr<ui::ViewController> {
             screen->openExportDialog();
             settle();
             const auto exporting = screen->presentedViewController();
             if (!exporting) return nullptr;
             // Two screens deep: the progress lies over the export screen, which lies over the
             // editor. The editor must count as covered although the topmost controller is not the
             // one it presented itself.
             return presentOver(*exporting, ProgressViewController::create(localized("progress.export"),
                                                                          std::make_shared<Progress>(), [] {}));
         }},
        {"the settings",
         [&] {
             screen->openSettings(std::nullopt);
             settle();
             return screen->presentedViewController();
         }},
        {"the brush editor, opened from the brush library's popover",
         [&]() -> std::shared_ptr<ui::ViewController> {
             // Goes the user's way, by the tool button and then the popover's edit button, so the
             // popover of the brush library is still there beneath when the brush editor shows.
             if (!tap("editor/tool/brush") || !tap("brush_library/edit")) return nullptr;
             ui::View* done = ui::test::findViewByAccessibilityIdentifier(*window, "brush_editor/done");
             BrushEditorViewController* editing = nullptr;
             // Climbs the responder chain from the Done button until it meets the brush editor's
             // controller. If the button was not found the loop does not run and null is returned.
             for (ui::Responder* r = done; r && !editing; r = r->nextResponder())
                 editing = dynamic_cast<BrushEditorViewController*>(r);
             return editing ? editing->shared_from_this() : nullptr;
         }},
        {"the library",
         [&] {
             screen->openLibrary();
             settle();
             return screen->presentedViewController();
         }},
        {"an alert",
         [&] {
             auto alert = ui::AlertController::make("Title", "Message", ui::AlertControllerStyle::alert);
             // The button is what makes this alert a cover. The alert without buttons further down
             // lets the keys through to the editor.
             alert->addAction({"OK", ui::AlertActionStyle::default_, nullptr});
             return presentOver(*screen, alert);
         }},
        {"the export screen over a field of the editor that has the focus",
         [&]() -> std::shared_ptr<ui::ViewController> {
             field = std::make_shared<ui::TextField>();
             view->view()->addSubview(field);
             // The field takes the focus before the export screen opens, so there is a focused
             // responder below the cover to which keys and the Edit menu's commands could still
             // go.
             if (!field->becomeFirstResponder()) return nullptr;
             screen->openExportDialog();
             settle();
             return screen->presentedViewController();
         }},
    };
    for (const Cover& cover : covers) {
        SCOPED_TRACE(cover.name);
        const std::shared_ptr<ui::ViewController> shown = cover.present();
        ASSERT_TRUE(shown);
        // Shows that the controller is really presented; a controller merely created would leave
        // the editor uncovered and the checks below without meaning.
        ASSERT_TRUE(shown->presentingViewController());
        EXPECT_FALSE(view->editorKeyCommands().reachable());
        // Exactly these two, in the tree's order: Quit from the application menu near the front,
        // Help at the end.
        EXPECT_EQ(enabledNow(), (std::vector<std::string>{"terminate", "openHelpFromMenu"}));
        // Read once the cover is up, so the opening of the cover itself, which raises the export
        // or settings counter in some cases, is already part of it.
        const std::string before = state();
        for (const auto& command : commands) {
            // Quit is the platform's: it would end the run.
            if (command->action == "terminate") continue;
            SCOPED_TRACE(command->action);
            // Called on the app directly, since the command is disabled here and the point is that
            // the action refuses by itself, whatever the menu shows.
            app->performAction(command->action, command.get());
            settle();
            // Commands without a key are done at this point. For the others the key goes through
            // the window, which is a different path from the call above and has to be refused on
            // its own.
            if (!command->keyInput.empty()) {
                ui::Key key;
                key.characters = key.charactersIgnoringModifiers = command->keyInput;
                key.modifierFlags = command->keyModifierFlags;
                // Press and release are both sent, so that no key is left held down for the next
                // command.
                window->sendKey(ui::PressPhase::began, key, false, 0);
                window->sendKey(ui::PressPhase::ended, key, false, 0);
                settle();
            }
            // Stops at the first difference, because every later command is compared with the same
            // earlier state and would fail too, hiding the one that caused it.
            ASSERT_EQ(state(), before);
        }
        (screen->presentedViewController() ? *screen : *shown->presentingViewController()).dismiss(false);
        settle();
        // The brush editor was opened from a popover that outlasts it. While it was left open the
        // next cover would not start from the bare editor.
        if (ui::test::findViewByAccessibilityIdentifier(*window, "brush_library/edit")) view->dismissPopoversAndKeyboard();
        settle();
        // The cover has to be gone before the next two checks, which ask whether the editor has
        // its keys and its commands again.
        ASSERT_FALSE(shown->presentingViewController());
        EXPECT_TRUE(view->editorKeyCommands().reachable());
        // A field still edited would take the Edit menu's clipboard commands.
        if (field) {
            field->resignFirstResponder();
            field->removeFromSuperview();
        }
        // Compared with the whole baseline, so a command that stayed disabled and one newly
        // enabled would both fail, after each cover and not just after the last.
        EXPECT_EQ(enabledNow(), uncovered) << "the commands are back with the editor";
    }
    // A notice (an alert without buttons, as an import's word) lets the keys through to the editor,
    // and a popover of the editor's own (its colour panel) leaves them with it: the commands stay.
    const auto notice = presentOver(*screen, ui::AlertController::make("Imported", "", ui::AlertControllerStyle::alert));
    // Confirms that the notice really is the top screen; otherwise the commands would be enabled
    // simply because nothing lay over the editor.
    ASSERT_EQ(ui::topViewController(*window), notice);
    EXPECT_TRUE(view->editorKeyCommands().reachable());
    EXPECT_EQ(enabledNow(), uncovered) << "under a notice";
    // Export acts under it: the export screen opens, the notice giving way.
    const uint64_t exportsOpened = screen->projectActions().exportRequests();
    ASSERT_TRUE(choose("exportProjectFromMenu"));
    EXPECT_EQ(screen->projectActions().exportRequests(), exportsOpened + 1);
    EXPECT_FALSE(notice->presentingViewController()) << "the notice gave way";
    // This closes the export screen that took the notice's place, so the colour panel is opened
    // over the bare editor.
    screen->dismiss(false);
    settle();
    view->panels().toggleColorPicker();
    settle();
    ASSERT_TRUE(view->panels().colorPicker());
    EXPECT_EQ(enabledNow(), uncovered) << "under the colour panel";
    // The redo step left at the start is still there: L + 1 layers become L + 2. Had an undo, a
    // redo or a new edit got through under a cover, the count would not come out so.
    ASSERT_TRUE(choose("redoFromMenu"));
    EXPECT_EQ(editor->currentClip()->layers.count(), layers + 2) << "the history was kept whole under the covers";
}

TEST_F(AppMenuTest, WithoutAnEngineNoCommandIsChanged) {
    // connect() without launch() leaves the app with no engine, which is the case under test here.
    connect();
    ui::Command command;
    command.action = "createNewProjectFromMenu";
    // Starts out disabled, for an action that is enabled on the start screen of a running app.
    // Validation that went on without an engine and enabled it would show in the check below.
    command.attributes = ui::MENU_ELEMENT_ATTRIBUTE_DISABLED;
    app->validateCommand(command);
    EXPECT_TRUE(command.isDisabled());
}

}  // namespace
}  // namespace pemlark::apptest

