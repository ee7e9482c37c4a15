// AppDelegate: the main menu and its commands on the open project.
#include "app/AppDelegate.hpp"

#include "engine/core/KeyboardShortcut.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/SelectionCut.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectBackups.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/ui/editor/AnimationEditorViewController.hpp"
#include "engine/ui/help/HelpPopover.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/projects/ProjectsViewController.hpp"
#include "platform/system/Bundle.hpp"
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/window/Scene.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"

#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace pemlark {
namespace {

namespace Action {
// These names tie three places together: buildMenu puts them in the commands, validateCommand
// compares them and handlerForAction looks them up. A new row needs its name in all three, unless
// its enabled state never changes.
constexpr std::string_view openSettings = "openSettingsFromMenu";
constexpr std::string_view createNewProject = "createNewProjectFromMenu";
constexpr std::string_view closeProject = "closeProjectFromMenu";
constexpr std::string_view backupProject = "backupProjectFromMenu";
constexpr std::string_view exportProject = "exportProjectFromMenu";
constexpr std::string_view undo = "undoFromMenu";
constexpr std::string_view redo = "redoFromMenu";
constexpr std::string_view cut = "cutFromMenu";
constexpr std::string_view copy = "copyFromMenu";
constexpr std::string_view paste = "pasteFromMenu";
constexpr std::string_view delete_ = "deleteFromMenu";
constexpr std::string_view openAppearanceSettings = "openAppearanceSettingsFromMenu";
constexpr std::string_view openHelp = "openHelpFromMenu";
constexpr std::string_view zoomIn = "zoomInFromMenu";
constexpr std::string_view zoomOut = "zoomOutFromMenu";
constexpr std::string_view zoomToFit = "zoomToFitFromMenu";
// Followed by the tool's raw value.
constexpr std::string_view selectToolPrefix = "selectToolFromMenu.";
}  // namespace Action

using A = KeyboardShortcutEditorAction;

// The editor's current key of a bindable action as a menu's key equivalent.
std::shared_ptr<ui::Command> shortcutCommand(std::string title, std::string action, std::optional<KeyboardShortcut> key) {
    // A missing or invalid key still gives the row, only without a key equivalent, so the command
    // can be chosen from the menu.
    if (!key || !key->isValid()) return ui::Command::make(std::move(title), nullptr, std::move(action));
    return ui::Command::make(std::move(title), nullptr, std::move(action), key->charactersIgnoringModifiers,
                             key->modifiers.toUIKeyModifierFlags().rawValue);
}

// The tools in toolbar order, each with its bindable action; crop and gradient have fixed keys.
struct MenuTool {
    ToolType tool;
    // Empty for a tool whose key cannot be rebound; buildMenu then gives it a fixed key or none.
    std::optional<A> action;
    std::string_view titleKey;
};
// The order here is the order of the rows in the Tools menu. An action's name is made from the
// tool's value and not from its position, so rows can be moved without changing which tool they
// choose.
constexpr MenuTool MENU_TOOLS[] = {
    {ToolType::transform, A::transformTool, "tool.transform"}, {ToolType::selection, A::selectionTool, "tool.selection"},
    {ToolType::brush, A::brushTool, "tool.brush"},             {ToolType::eraser, A::eraserTool, "tool.eraser"},
    {ToolType::smudge, A::smudgeTool, "tool.smudge"},          {ToolType::fill, A::fillTool, "tool.fill"},
    {ToolType::pipette, A::pipetteTool, "tool.pipette"},       {ToolType::text, A::textTool, "tool.text"},
    {ToolType::path, A::pathTool, "tool.path"},                {ToolType::crop, std::nullopt, "tool.crop"},
    {ToolType::gradient, std::nullopt, "tool.gradient"},       {ToolType::bone, std::nullopt, "tool.bone"},
    {ToolType::mesh, std::nullopt, "tool.mesh"},
};


// A key input is paired with the Command modifier, so "n" stands for Command+N; an empty one gets
// no modifier either. Keys with other modifiers, or with none, go through shortcutCommand instead.
std::shared_ptr<ui::Command> command(std::string_view titleKey, std::string_view action, std::string keyInput = {}) {
    const uint32_t modifiers = keyInput.empty() ? ui::KEY_MODIFIER_NONE : ui::KEY_MODIFIER_COMMAND;
    return ui::Command::make(localized(titleKey), nullptr, std::string(action), std::move(keyInput), modifiers);
}

// An untitled inline menu shows its rows as a separate group within the parent menu and not as a
// submenu.
std::shared_ptr<ui::Menu> section(std::string identifier, ui::MenuElements children) {
    return ui::Menu::make("", nullptr, std::move(identifier), ui::MENU_OPTION_DISPLAY_INLINE, std::move(children));
}

// The editor of the presented editor screen while it takes the window's keys. The commands on
// the editor and its project act only then, as the editor's keys do: never while a screen, a
// sheet or an alert covers it (an export under way among them), whatever chose the command.
std::shared_ptr<EditorViewController> uncoveredEditorView() {
    // Any link of this chain can be missing: no window, no presented editor screen, no editor in
    // it, or a view controller of another type. Each gives null, as does an editor that is
    // covered, and the callers take null as a reason to do nothing.
    const auto screen = AppDelegate::presentedEditorScreen();
    const auto editor = screen ? screen->editor() : nullptr;
    const auto view = editor ? std::dynamic_pointer_cast<EditorViewController>(editor->editor()->viewController()) : nullptr;
    return view && view->editorKeyCommands().reachable() ? view : nullptr;
}

std::shared_ptr<AnimationEditorViewController> uncoveredEditorScreen() {
    // The view serves only as the test here; the screen is then looked up again, so a screen
    // returned from here has an editor that takes the window's keys.
    return uncoveredEditorView() ? AppDelegate::presentedEditorScreen() : nullptr;
}

std::shared_ptr<AnimationEditor> uncoveredEditor() {
    const auto screen = uncoveredEditorScreen();
    return screen ? screen->editor() : nullptr;
}

std::shared_ptr<HistoryManager> uncoveredHistory() {
    const auto screen = uncoveredEditorScreen();
    // The edit context is tested separately, because the check for an uncovered editor does not
    // look at it.
    if (!screen || !screen->editContext()) return nullptr;
    return screen->editContext()->history;
}

}  // namespace

void AppDelegate::buildMenu(ui::MenuBuilder& builder) {
    // The base class goes first: the steps below replace, remove or insert beside the menus by
    // identifier, so the standard ones have to be in place.
    ApplicationDelegate::buildMenu(builder);
    // A builder for a system other than the main menu keeps what the base class built, and so does
    // a system version below 26.
    if (ui::Device::systemMajorVersion() < 26 || &builder.system() != &ui::MenuSystem::main()) return;
    builder.replaceChildren(ui::MenuIdentifier::application, [](const ui::MenuElements& standard) {
        // The desktop's quit command (Ctrl+Q) stays after the settings.
        ui::MenuElements children{command("settings", Action::openSettings, ",")};
        // The returned list takes the place of all standard rows, so the quit menu has to be
        // carried over by hand. It is found by its identifier; the other standard elements are
        // dropped.
        for (const auto& element : standard)
            if (const auto menu = std::dynamic_pointer_cast<ui::Menu>(element);
                menu && menu->identifier == ui::MenuIdentifier::quit)
                children.push_back(element);
        return children;
    });
    // The standard File rows are ignored and not carried over. validateCommand enables New only
    // while no project is open and the other three only while one is, so New is never enabled
    // together with them.
    builder.replaceChildren(ui::MenuIdentifier::file, [](const ui::MenuElements&) {
        return ui::MenuElements{
            section("menu.flickmoth.new", {command("project_config.title", Action::createNewProject, "n")}),
            section("menu.flickmoth.close", {command("menu_bar.close_project", Action::closeProject, "w")}),
            section("menu.flickmoth.project", {command("menu_bar.backup", Action::backupProject),
                                               command("export", Action::exportProject)}),
        };
    });
    // These rows are built without key equivalents, unlike the zoom and tool rows. They serve two
    // targets under one name: the text being edited when there is one, otherwise the project's
    // layers and history.
    builder.replaceChildren(ui::MenuIdentifier::edit, [](const ui::MenuElements&) {
        return ui::MenuElements{
            section("menu.flickmoth.history", {command("settings.key.undo", Action::undo),
                                               command("settings.key.redo", Action::redo)}),
            section("menu.flickmoth.edit", {command("editor.cut", Action::cut), command("editor.copy", Action::copy),
                                            command("editor.paste", Action::paste),
                                            command("editor.delete", Action::delete_)}),
        };
    });
    builder.removeMenu(ui::MenuIdentifier::format);
    // The keys are read while the menu is built, so a changed shortcut reaches the rows at the
    // next build. Without an engine there are no preferences to ask, and the lookup gets an empty
    // map of custom keys.
    const KeyboardShortcutMap custom = engine ? engine->preferences()->customShortcuts() : KeyboardShortcutMap{};
    const auto key = [&custom](A action) { return KeyboardShortcut::shortcut(action, custom); };
    builder.replaceChildren(ui::MenuIdentifier::view, [&](const ui::MenuElements&) {
        // Ctrl++ zooms in as well as the key shown.
        return ui::MenuElements{
            section("menu.flickmoth.zoom",
                    {shortcutCommand(localized("settings.key.canvas_zoom_in"), std::string(Action::zoomIn), key(A::canvasZoomIn)),
                     shortcutCommand(localized("settings.key.canvas_zoom_out"), std::string(Action::zoomOut),
                                     key(A::canvasZoomOut)),
                     shortcutCommand(localized("settings.key.canvas_zoom_to_fit"), std::string(Action::zoomToFit),
                                     key(A::canvasZoomToFit))}),
            command("settings.tab.appearance", Action::openAppearanceSettings)};
    });
    ui::MenuElements tools;
    for (const MenuTool& t : MENU_TOOLS) {
        // The tool's number becomes part of the name: a tool with the value 4 gets
        // selectToolFromMenu.4. validateCommand and handlerForAction cut the prefix off again and
        // turn the number back into the tool.
        const std::string action = std::string(Action::selectToolPrefix) + std::to_string(static_cast<int>(t.tool));
        std::optional<KeyboardShortcut> shortcut = t.action ? key(*t.action) : std::nullopt;
        // Crop and gradient have no bindable action, so shortcut is still empty here and gets
        // plain C or Shift+G, whatever the custom keys say. Bone and mesh match neither line and
        // stay without a key.
        if (t.tool == ToolType::crop) shortcut = KeyboardShortcut{{}, "c"};
        if (t.tool == ToolType::gradient) shortcut = KeyboardShortcut{KeyboardModifierKey::shift, "g"};
        tools.push_back(shortcutCommand(localized(t.titleKey), action, shortcut));
    }
    // The View menu is the anchor that puts Tools right after it, so it must not be removed before
    // this step.
    builder.insertSiblingAfter(ui::Menu::make(localized("menu_bar.tools"), nullptr, "menu.flickmoth.tools",
                                              ui::MENU_OPTIONS_NONE, std::move(tools)),
                               ui::MenuIdentifier::view);
    // Added at the end and not as a replacement, so the standard Help rows stay above it.
    builder.insertChildAtEnd(section("menu.flickmoth.help", {command("help", Action::openHelp)}),
                             ui::MenuIdentifier::help);
}

namespace {

// The text being edited (a text field, the canvas text) where the menu's commands start, none
// under a screen that covers it: it takes the Edit menu's rows as it takes their keys, in place
// of the editor's layers and history. Every edited text selects all.
ui::Responder* editedText() {
    // The result is a plain pointer that owns nothing, and the window reference held here ends on
    // return. Callers use it at once and must not keep it for later.
    const std::shared_ptr<ui::Window> window = AppDelegate::appWindow();
    ui::Responder* first = window ? window->actionChainStart() : nullptr;
    return first && first->handlerForAction(ui::StandardAction::selectAll) ? first : nullptr;
}

// The standard action of an edited text that the Edit menu's row stands for; none for others.
std::optional<std::string_view> textActionOf(std::string_view action) {
    // Just the six rows of the Edit menu are translated. A new row that an edited text should take
    // has to be added here as well, or it would act on the project while the user is typing.
    if (action == Action::undo) return ui::StandardAction::undo;
    if (action == Action::redo) return ui::StandardAction::redo;
    if (action == Action::cut) return ui::StandardAction::cut;
    if (action == Action::copy) return ui::StandardAction::copy;
    if (action == Action::paste) return ui::StandardAction::paste;
    if (action == Action::delete_) return ui::StandardAction::delete_;
    return std::nullopt;
}

// The Edit menu's row as the edited text's standard action; false without an edited text or
// for another row.
bool editTheText(std::string_view action) {
    // The name is translated first, so for a row outside the Edit menu the window's action chain
    // is not looked at.
    const std::optional<std::string_view> standard = textActionOf(action);
    ui::Responder* text = standard ? editedText() : nullptr;
    if (!text) return false;
    // A text that has no handler for the action still counts as having taken it: nothing happens
    // and the result is true. Otherwise a Delete the text cannot carry out would fall through and
    // delete a layer.
    if (const ui::Responder::ActionHandler handler = text->handlerForAction(*standard)) handler(nullptr);
    return true;
}

}  // namespace

void AppDelegate::validateCommand(ui::Command& command) {
    // Without an engine there is no project to ask about, and the command keeps its state. The
    // same goes for a command that matches no branch below, such as the one for help.
    if (!engine) return;
    const bool projectOpen = engine->projectManager()->library().openedProject() != nullptr;
    // Changes the disabled bit alone, so the command's other attributes survive. The cast is there
    // because ~ gives a wider integer than the attributes hold.
    const auto setEnabled = [&](bool enabled) {
        if (enabled)
            command.attributes &= static_cast<uint8_t>(~ui::MENU_ELEMENT_ATTRIBUTE_DISABLED);
        else
            command.attributes |= ui::MENU_ELEMENT_ATTRIBUTE_DISABLED;
    };
    const std::string_view action = command.action;
    if (const std::optional<std::string_view> standard = textActionOf(action))
        if (ui::Responder* text = editedText()) {
            // An edited text decides alone, and the return keeps the project's tests from
            // overriding it. While a text is edited, Undo follows the text's own undo even if the
            // project's history has steps to take back.
            setEnabled(static_cast<bool>(text->handlerForAction(*standard)));
            return;
        }
    if (action == Action::openSettings || action == Action::openAppearanceSettings || action == Action::closeProject ||
        action == Action::backupProject || action == Action::exportProject || action == Action::cut ||
        action == Action::copy || action == Action::delete_) {
        // An open project is not enough, since a sheet or an alert may cover its editor. The
        // handlers make the uncovered test again when they run, because a screen can appear
        // between this check and the choice of the row.
        setEnabled(projectOpen && uncoveredEditorScreen());
    } else if (action == Action::undo || action == Action::redo) {
        const std::shared_ptr<HistoryManager> history = uncoveredHistory();
        // One history answers for both rows; when there is none, because the editor is covered or
        // has no edit context, both are disabled.
        setEnabled(projectOpen && history && (action == Action::undo ? history->canUndo() : history->canRedo()));
    } else if (action == Action::paste) {
        const std::shared_ptr<AnimationEditor> editor = uncoveredEditor();
        // The editor comes first in the test because canPaste takes a reference and needs a real
        // one.
        setEnabled(editor && canPaste(*editor));
    } else if (action == Action::createNewProject) {
        // The opposite of the project commands: a new project is started from the start screen, so
        // an open project turns the row off.
        setEnabled(!projectOpen);
    } else if (action == Action::zoomIn || action == Action::zoomOut || action == Action::zoomToFit) {
        setEnabled(uncoveredEditorView() != nullptr);
    } else if (action.starts_with(Action::selectToolPrefix)) {
        const auto view = uncoveredEditorView();
        const std::string_view raw = action.substr(Action::selectToolPrefix.size());
        // For selectToolFromMenu.3 the rest is 3. It is copied into a string because atoi needs a
        // terminating zero, which a string_view does not promise. An empty rest is sorted out
        // beforehand, since atoi would read it as 0 and 0 might be taken for a tool.
        const std::optional<ToolType> tool = raw.empty() ? std::nullopt : toolTypeFromRaw(std::atoi(std::string(raw).c_str()));
        // The bone and mesh tools are entered through their effects.
        bool enabled = view && tool;
        // For the other tools an uncovered editor and a known tool are enough. Testing enabled
        // first also makes sure that view is not null before it is used.
        if (enabled && tool == ToolType::bone) enabled = view->toolbars().isInBoneMode();
        if (enabled && tool == ToolType::mesh) enabled = view->toolbars().isInMeshMode();
        setEnabled(enabled);
        const auto editor = view ? view->editor() : nullptr;
        // Set on every validation, so the mark leaves the tool used before as well as reaching the
        // new one. It does not depend on enabled: with no uncovered editor, all tool rows show
        // off.
        command.state = editor && tool && editor->selectedTool() == tool ? ui::MenuElementState::on : ui::MenuElementState::off;
    }
}

ui::Responder::ActionHandler AppDelegate::handlerForAction(std::string_view action) {
    using Handler = std::function<void(AppDelegate&)>;
    // Built on the first call and shared by later ones. The keys are views of the string constants
    // above, which last as long as the program. The handlers get the delegate as an argument and
    // capture nothing, so the map is tied to no particular delegate.
    static const std::unordered_map<std::string_view, Handler> handlers{
        {Action::openSettings,
         [](AppDelegate&) {
             if (const auto screen = uncoveredEditorScreen()) screen->openSettings(std::nullopt);
         }},
        {Action::openAppearanceSettings,
         [](AppDelegate& app) {
             const auto screen = uncoveredEditorScreen();
             if (!screen) return;
             // Stored before the settings open, so that a settings screen reading the tab as it
             // opens finds appearance there.
             if (app.engine) app.engine->preferences()->setSettingsTab(Preferences::SettingsTab::appearance);
             screen->openSettings(std::nullopt);
         }},
        {Action::createNewProject,
         [](AppDelegate&) {
             const std::shared_ptr<ui::Window> window = appWindow();
             if (!window) return;
             // The start screen presenting no screen of its own (the editor): a sheet of its
             // library, one that closes among them, takes the new one in its turn.
             const auto projects = std::dynamic_pointer_cast<ProjectsViewController>(window->rootViewController());
             // With another kind of root controller the cast gives null and nothing happens. The
             // test for a presented screen holds even if the command arrives without a validation
             // before it.
             if (projects && !projects->presentedViewController()) projects->configureNewProject();
         }},
        {Action::closeProject,
         [](AppDelegate&) {
             if (const auto screen = uncoveredEditorScreen()) screen->goToProjects();
         }},
        {Action::backupProject,
         [](AppDelegate& app) {
             const auto screen = uncoveredEditorScreen();
             // A handler can run without validateCommand having been called, so each pointer the
             // backup needs is tested here.
             if (!app.engine || !screen || !screen->editor()) return;
             app.engine->projectManager()->backups().backupProject(screen->editor()->project(), screen->services());
         }},
        {Action::exportProject,
         [](AppDelegate&) {
             if (const auto screen = uncoveredEditorScreen()) screen->openExportDialog();
         }},
        {Action::undo,
         [](AppDelegate&) {
             // Reached only when no text is being edited: the wrapper at the end of this function
             // offers the action to the text first. The same holds for the redo, cut, copy, paste
             // and delete handlers below.
             if (const auto editor = uncoveredEditor()) pemlark::undo(*editor->editor());
         }},
        {Action::redo,
         [](AppDelegate&) {
             if (const auto editor = uncoveredEditor()) pemlark::redo(*editor->editor());
         }},
        {Action::cut,
         [](AppDelegate&) {
             if (const auto editor = uncoveredEditor()) cutWhatIsSelected(*editor);
         }},
        {Action::copy,
         [](AppDelegate&) {
             if (const auto editor = uncoveredEditor()) copyWhatIsSelected(*editor);
         }},
        {Action::paste,
         [](AppDelegate&) {
             if (const auto editor = uncoveredEditor()) paste(*editor);
         }},
        {Action::delete_,
         [](AppDelegate&) {
             if (const auto editor = uncoveredEditor()) quickLayerDelete(*editor);
         }},
        {Action::zoomIn,
         [](AppDelegate&) {
             // Runs the editor's own key command, so the row and the shortcut do the same thing.
             if (const auto view = uncoveredEditorView()) view->editorKeyCommands().perform(A::canvasZoomIn);
         }},
        {Action::zoomOut,
         [](AppDelegate&) {
             if (const auto view = uncoveredEditorView()) view->editorKeyCommands().perform(A::canvasZoomOut);
         }},
        {Action::zoomToFit,
         [](AppDelegate&) {
             if (const auto view = uncoveredEditorView()) view->editorKeyCommands().perform(A::canvasZoomToFit);
         }},
        {Action::openHelp,
         [](AppDelegate&) {
             const std::shared_ptr<ui::Window> window = appWindow();
             // Help does not ask for an uncovered editor as most commands here do. It opens over
             // whichever screen is topmost, so it also works on the start screen and above a
             // sheet.
             const std::shared_ptr<ui::ViewController> top = window ? ui::topViewController(*window) : nullptr;
             if (!top) return;
             (void)pemlark::present(*top, createHelpPopover(top), window, std::nullopt, {PopoverArrowDirection::none},
                                    true);
         }},
    };
    // Tool rows are handled apart from the map, because their names end in a number and are not
    // among its keys.
    if (action.starts_with(Action::selectToolPrefix)) {
        const std::string raw(action.substr(Action::selectToolPrefix.size()));
        const std::optional<ToolType> tool = raw.empty() ? std::nullopt : toolTypeFromRaw(std::atoi(raw.c_str()));
        // A missing number, or one that stands for no tool, is treated like any unknown action and
        // left to the base class.
        if (!tool) return ApplicationDelegate::handlerForAction(action);
        // The tool is fixed now, but the editor is looked up when the row is chosen, so the
        // handler stays usable while projects open and close.
        return [tool = *tool](const ui::Command*) {
            if (const auto view = uncoveredEditorView()) view->editorKeyCommands().chooseTool(tool);
        };
    }
    // The handler keeps the map's own key and not the parameter, whose text may be gone by the
    // time the row is chosen. It holds the delegate as a plain pointer, so it must not be called
    // after the delegate is destroyed.
    if (const auto found = handlers.find(action); found != handlers.end())
        return [this, action = found->first, handler = found->second](const ui::Command*) {
            // The edited text has the first say for every action in the map; for rows outside the
            // Edit menu editTheText gives false, and the handler runs directly.
            if (!editTheText(action)) handler(*this);
        };
    return ApplicationDelegate::handlerForAction(action);
}

}  // namespace pemlark
