// The keyboard tab: every bindable action's shortcut, recorded, cleared and reset; a shortcut
// another action uses is refused.
#include "engine/ui/settings/SettingsTabs.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/ui/controls/Menu.hpp"

#include <utility>

namespace pemlark::settings {
namespace {

using A = KeyboardShortcutEditorAction;

// Seconds the reset's notice stays.
constexpr double SETTINGS_SHORTCUTS_RESET_NOTICE = 1.2;

// The title is a view, not a string of its own. The table below gives it literals, which last as
// long as the program; a key built at run time would need an owner that lives as long as the
// table.
struct ShortcutGroup {
    std::optional<std::string_view> titleKey;
    std::vector<A> actions;
};

// The table fixes the order of the sections and of the rows in them. An action left out gets no
// row, but it still takes part in the conflict check as long as allKeyboardShortcutEditorActions()
// lists it.
const std::vector<ShortcutGroup>& shortcutGroups() {
    static const std::vector<ShortcutGroup> groups{
        {std::nullopt, {A::undo, A::redo}},
        {std::nullopt, {A::copy, A::paste, A::copyAnimationLayer}},
        {std::nullopt, {A::selectAll, A::delete_, A::duplicate, A::addDrawing, A::duplicateDrawing, A::extendDrawing}},
        {std::nullopt,
         {A::goToPreviousFrame, A::goToNextFrame, A::goToPreviousDrawing, A::goToNextDrawing, A::goToFirstFrame,
          A::goToLastFrame, A::playPause}},
        {std::nullopt,
         {A::moveLeft1Px, A::moveRight1Px, A::moveUp1Px, A::moveDown1Px, A::moveLeft10Px, A::moveRight10Px, A::moveUp10Px,
          A::moveDown10Px}},
        {"tools",
         {A::transformTool, A::selectionTool, A::brushTool, A::eraserTool, A::smudgeTool, A::fillTool, A::pipetteTool,
          A::textTool, A::pathTool}},
        {std::nullopt, {A::decreaseBrushSize, A::increaseBrushSize, A::decreaseBrushStrength, A::increaseBrushStrength}},
        {std::nullopt,
         {A::export_, A::settings, A::openLibrary, A::toggleGuides, A::toggleRulers, A::editGuides, A::toggleFullscreen,
          A::openColorPicker, A::toggleDrawingLayers, A::toggleProperties, A::toggleTimeline, A::back}},
        {std::nullopt,
         {A::canvasZoomIn, A::canvasZoomOut, A::canvasZoomToFit, A::canvasRotatePositive, A::canvasRotateNegative,
          A::flipCanvasX, A::flipCanvasY}},
    };
    return groups;
}

// An action may have no default at all, so callers have to handle an empty result as a normal
// answer.
std::optional<KeyboardShortcut> defaultShortcut(A action) {
    const KeyboardShortcutMap& defaults = KeyboardShortcut::defaultShortcuts();
    if (const auto it = defaults.find(action); it != defaults.end()) return it->second;
    return std::nullopt;
}

// The editor screen's key commands from the stored shortcuts, and the main menu built again: its
// zoom and tool commands take the editor's keys as their key equivalents, which would otherwise
// still show and answer the keys of before.
void rebuildKeyCommands(SettingsViewController& screen, const Preferences& preferences) {
    // Marked before the tests below, so the menu is rebuilt even when there is no editor or its
    // screen does not exist yet.
    ui::MenuSystem::main().setNeedsRebuild();
    const std::shared_ptr<Editor> editor = screen.getEditor();
    if (!editor) return;
    if (const std::shared_ptr<EditorScreen>& view = editor->viewController())
        view->makeKeyCommands(preferences.customShortcuts());
}

void showDuplicateAlert(SettingsViewController& screen, const KeyboardShortcut& candidate, A other, bool recorded) {
    const std::string format = localized(recorded ? "alert.shortcuts.duplicate_shortcut.description"
                                                  : "alert.shortcuts.duplicate_default_shortcut.description");
    // The format is filled in two passes, first with the key combination, then with the name of
    // the action that already holds it. The recorded flag chose between the text for keys just
    // pressed and the one for a default that cannot come back.
    const std::string message =
        formatted(formatted(format, candidate.description()), localized(pemlark::settingsKey(other)));
    (void)Alert::info(localized("alert.shortcuts.duplicate_shortcut.title"), message, std::nullopt, &screen);
}

// A change of one row; none clears a custom shortcut, an empty one clears the default.
void changeShortcut(const Screen& weak, A action, std::optional<KeyboardShortcut> value) {
    // The change is made on a copy of the custom map and stored once, near the end, so a refused
    // shortcut leaves the stored map untouched.
    const auto screen = weak.lock();
    if (!screen || !screen->animationEditor()) return;
    const std::shared_ptr<Preferences> preferences = screen->preferences();
    if (!preferences) return;
    KeyboardShortcutMap custom = preferences->customShortcuts();
    const std::optional<KeyboardShortcut> fallback = defaultShortcut(action);
    // The check covers the keys that would take effect: the recorded ones, or the default when the
    // custom shortcut is being dropped. A value that is present but not valid clears the row and
    // skips the check, as it can clash with nothing.
    if (!value || value->isValid()) {
        const std::optional<KeyboardShortcut> candidate = value ? value : fallback;
        if (candidate) {
            // In raw order, so that the same conflict is named every time.
            const KeyboardShortcutMap merged = KeyboardShortcut::mergedShortcuts(custom);
            std::optional<A> conflict;
            for (const A other : allKeyboardShortcutEditorActions()) {
                // The action's own entry is passed over; otherwise recording the keys it already
                // has would count as a conflict with itself.
                if (other == action) continue;
                const auto it = merged.find(other);
                if (it != merged.end() && it->second == *candidate) {
                    conflict = other;
                    break;
                }
            }
            if (conflict) {
                showDuplicateAlert(*screen, *candidate, *conflict, value.has_value());
                // Needed here as well, because the return below skips the refresh at the end and
                // the row has to show the stored shortcut again.
                screen->refresh(false);
                // Recorded keys are simply refused. A return to the default goes on with an empty
                // shortcut instead: if this action's default is X and another action now uses X,
                // the row ends up blank and X stays with the other action.
                if (value) return;
                value = KeyboardShortcut{};
            }
        }
    }
    // The custom map keeps only departures from the defaults. Recording the default keys again
    // therefore removes the entry, and the row counts as not customised; an empty shortcut is
    // kept, since it is what holds a default back.
    if (!value || (fallback && *value == *fallback))
        custom.erase(action);
    else
        custom.insert_or_assign(action, *value);
    // Stored before the rebuild, which reads the custom shortcuts back from the preferences and
    // would otherwise install the previous keys.
    preferences->setCustomShortcuts(std::move(custom));
    rebuildKeyCommands(*screen, *preferences);
    screen->refresh(false);
}

AnyInspectorControl shortcutControl(const Screen& screen, A action) {
    KeyboardShortcutControl control;
    // The id comes from the action's number, so a row has the same id each time the tab is built.
    // Renumbering the enumeration changes the ids.
    control.id = GUID("shortcut_" + std::to_string(int64_t(action)));
    control.label = localized(pemlark::settingsKey(action));
    // Looked up afresh at each call: the custom entry, then the default, then nothing. A custom
    // entry wins even when it is empty, which is how a cleared default stays cleared. The flag
    // tells a custom shortcut from a default.
    control.value = [screen, action]() -> KeyboardShortcutControl::Value {
        const auto s = screen.lock();
        const auto preferences = s ? s->preferences() : nullptr;
        if (!preferences) return {};
        const KeyboardShortcutMap custom = preferences->customShortcuts();
        if (const auto it = custom.find(action); it != custom.end()) return {it->second, true};
        if (const auto fallback = defaultShortcut(action)) return {*fallback, false};
        return {};
    };
    control.onValueChange = [screen, action](const std::optional<KeyboardShortcut>& value) {
        changeShortcut(screen, action, value);
    };
    return control;
}

}  // namespace

std::vector<InspectorControlGroup> keyboardTabGroups(const Screen& screen) {
    std::vector<InspectorControlGroup> groups;
    for (const ShortcutGroup& g : shortcutGroups()) {
        std::vector<AnyInspectorControl> rows;
        for (const A action : g.actions) rows.push_back(shortcutControl(screen, action));
        InspectorControlGroup group(std::move(rows));
        // Groups without a key keep the title they were constructed with; in the table only the
        // tools have one.
        if (g.titleKey) group.title = localized(*g.titleKey);
        groups.push_back(std::move(group));
    }
    groups.push_back(InspectorControlGroup({settingsButton(
        screen, "reset_keyboard_shortcuts", "editor.reset", [](SettingsViewController& s) {
            // An empty map is a full reset, since an action without a custom entry falls back to
            // its default. It has to come before the rebuild and the refresh, as both read the
            // stored shortcuts.
            s.setPreference([](Preferences& p) { p.setCustomShortcuts({}); });
            // The open editor answers the defaults at once.
            if (const auto preferences = s.preferences()) rebuildKeyCommands(s, *preferences);
            (void)Alert::info(localized("alert.shortcuts.reset"), "", SETTINGS_SHORTCUTS_RESET_NOTICE, &s);
            s.refresh(false);
        })}));
    return groups;
}

}  // namespace pemlark::settings
