/*
 * Holds the table of editor actions with their default keys, lays custom shortcuts over those
 * defaults, and turns the result into key commands, display text and JSON. An action's raw value
 * is its row in ACTION_TABLE, so the table, the enum and the action count have to change together.
 * makeKeyCommands follows the longest path: it merges the custom map into a copy of the defaults,
 * walks the actions in raw order and translates the modifiers into platform flags. The shared
 * tables and default map are not written to once built; custom shortcuts come in as arguments.
 */
#include "engine/core/KeyboardShortcut.hpp"

#include "engine/core/StoredForm.hpp"

#include <cctype>

namespace pemlark {
namespace {

using Action = KeyboardShortcutEditorAction;

// The default shortcut of one action and the strings kept with it. The views own nothing, so a row
// may only refer to strings that last as long as the program, such as literals.
struct ActionRow {
    std::string_view settingsKey;
    uint8_t modifiers;
    std::string_view key;
    std::string_view handler;
};

// defaultShortcuts hands these bits to KeyboardModifierKey unchanged as its raw value, so they
// have to agree with the values of command, shift and option there. SHIFT | CMD, for instance, is
// 3.
constexpr uint8_t CMD = 1, SHIFT = 2, OPT = 4;

// Indexed by raw value.
constexpr ActionRow ACTION_TABLE[KEYBOARD_SHORTCUT_EDITOR_ACTION_COUNT] = {
    {"settings.key.undo", CMD, "z", "keyboardUndo"},
    {"settings.key.redo", SHIFT | CMD, "z", "keyboardRedo"},
    {"editor.copy", CMD, "c", "keyboardCopy"},
    {"editor.paste", CMD, "v", "keyboardPaste"},
    {"settings.key.copy_animation_layer", SHIFT | CMD, "c", "keyboardAnimationLayerCopy"},
    {"settings.key.select_all_layers", CMD, "a", "keyboardSelectAll"},
    {"editor.delete", 0, KeyboardShortcut::UIKeyInputDelete, "keyboardDelete"},
    {"editor.duplicate", CMD, "d", "keyboardDuplicate"},
    {"settings.key.prev_frame", 0, ",", "keyboardPreviousFrame"},
    {"settings.key.next_frame", 0, ".", "keyboardNextFrame"},
    {"settings.key.prev_drawing", SHIFT, ",", "keyboardPreviousDrawing"},
    {"settings.key.next_drawing", SHIFT, ".", "keyboardNextDrawing"},
    {"settings.key.play_pause", 0, " ", "keyboardPlayPause"},
    {"settings.key.move_left_1_px", 0, KeyboardShortcut::UIKeyInputLeftArrow, "keyboardMoveLeft"},
    {"settings.key.move_right_1_px", 0, KeyboardShortcut::UIKeyInputRightArrow, "keyboardMoveRight"},
    {"settings.key.move_up_1_px", 0, KeyboardShortcut::UIKeyInputUpArrow, "keyboardMoveUp"},
    {"settings.key.move_down_1_px", 0, KeyboardShortcut::UIKeyInputDownArrow, "keyboardMoveDown"},
    {"settings.key.move_left_10_px", SHIFT, KeyboardShortcut::UIKeyInputLeftArrow, "keyboardMoveLeft10"},
    {"settings.key.move_right_10_px", SHIFT, KeyboardShortcut::UIKeyInputRightArrow, "keyboardMoveRight10"},
    {"settings.key.move_up_10_px", SHIFT, KeyboardShortcut::UIKeyInputUpArrow, "keyboardMoveUp10"},
    {"settings.key.move_down_10_px", SHIFT, KeyboardShortcut::UIKeyInputDownArrow, "keyboardMoveDown10"},
    {"tool.transform", 0, "v", "keyboardTransformTool"},
    {"tool.selection", 0, "m", "keyboardSelectionTool"},
    {"tool.brush", 0, "b", "keyboardBrushTool"},
    {"tool.eraser", 0, "e", "keyboardEraserTool"},
    {"tool.smudge", 0, "s", "keyboardSmudgeTool"},
    {"tool.fill", 0, "g", "keyboardFillTool"},
    {"tool.pipette", 0, "i", "keyboardPipetteTool"},
    {"tool.text", 0, "t", "keyboardTextTool"},
    {"tool.path", 0, "p", "keyboardPathTool"},
    {"settings.key.canvas_zoom_in", CMD, "=", "keyboardCanvasZoomIn"},
    {"settings.key.canvas_zoom_out", CMD, "-", "keyboardCanvasZoomOut"},
    {"settings.key.canvas_zoom_to_fit", CMD, "0", "keyboardCanvasZoomToFit"},
    {"settings.key.canvas_rotate_positive", OPT, "=", "keyboardCanvasRotatePositive"},
    {"settings.key.canvas_rotate_negative", OPT, "-", "keyboardCanvasRotateNegative"},
    {"settings.key.flip_canvas_x", OPT, "h", "keyboardFlipCanvasX"},
    {"settings.key.flip_canvas_y", OPT, "v", "keyboardFlipCanvasY"},
    {"settings.key.toggle_fullscreen", 0, "f", "keyboardToggleFullscreen"},
    {"settings.key.export", CMD, "e", "keyboardExport"},
    {"settings.key.settings", CMD, ",", "keyboardSettings"},
    {"settings.key.toggle_guides", OPT, "g", "keyboardToggleGuides"},
    {"settings.key.toggle_ruler", OPT, "r", "keyboardToggleRulers"},
    {"settings.key.edit_guides", OPT | SHIFT, "g", "keyboardEditGuides"},
    {"settings.key.library", OPT, "l", "keyboardOpenLibrary"},
    {"settings.key.color_picker", OPT, "c", "keyboardOpenColorPicker"},
    {"settings.key.timeline", OPT, "t", "keyboardToggleTimeline"},
    {"settings.key.drawing_layers", OPT, "d", "keyboardToggleDrawingLayers"},
    {"settings.key.properties", OPT, "p", "keyboardToggleProperties"},
    {"settings.key.add_drawing", SHIFT, "a", "keyboardAddDrawing"},
    {"settings.key.duplicate_drawing", SHIFT, "d", "keyboardDuplicateDrawing"},
    {"settings.key.extend_drawing", SHIFT, "e", "keyboardExtendDrawing"},
    {"settings.key.first_frame", OPT | CMD, ",", "keyboardGoToFirstFrame"},
    {"settings.key.last_frame", OPT | CMD, ".", "keyboardGoToLastFrame"},
    {"settings.key.decrease_brush_size", 0, "[", "keyboardDecreaseBrushSize"},
    {"settings.key.increase_brush_size", 0, "]", "keyboardIncreaseBrushSize"},
    {"settings.key.decrease_brush_strength", 0, "{", "keyboardDecreaseBrushStrength"},
    {"settings.key.increase_brush_strength", 0, "}", "keyboardIncreaseBrushStrength"},
    {"settings.key.back", 0, KeyboardShortcut::UIKeyInputEscape, "keyboardBack"},
};

// There is no range check, so the action must be a real enumerator.
const ActionRow& rowOf(Action action) { return ACTION_TABLE[static_cast<int64_t>(action)]; }

// Pairs a modifier of the shortcut with the platform's flag. Both directions of the conversion
// walk MODIFIER_FLAGS, so one row there serves toUIKeyModifierFlags and insert alike.
struct ModifierMapping {
    KeyboardModifierKey member;
    KeyModifierFlags flag;
};
constexpr ModifierMapping MODIFIER_FLAGS[] = {
    {KeyboardModifierKey::command, KeyModifierFlags::command},
    {KeyboardModifierKey::shift, KeyModifierFlags::shift},
    {KeyboardModifierKey::option, KeyModifierFlags::alternate},
    {KeyboardModifierKey::control, KeyModifierFlags::control},
};

// What a key sends and what the user reads for it. A key needs an entry when its input would not
// read well as text, like the space, which would show as nothing.
struct KeyName {
    std::string_view input;
    std::string_view name;
};
constexpr KeyName KEY_NAMES[] = {
    {KeyboardShortcut::UIKeyInputUpArrow, "\u2191"},
    {KeyboardShortcut::UIKeyInputDownArrow, "\u2193"},
    {KeyboardShortcut::UIKeyInputLeftArrow, "\u2190"},
    {KeyboardShortcut::UIKeyInputRightArrow, "\u2192"},
    {KeyboardShortcut::UIKeyInputEscape, "Esc"},
    {KeyboardShortcut::UIKeyInputPageUp, "Page Up"},
    {KeyboardShortcut::UIKeyInputPageDown, "Page Down"},
    {KeyboardShortcut::UIKeyInputHome, "Home"},
    {KeyboardShortcut::UIKeyInputEnd, "End"},
    {KeyboardShortcut::UIKeyInputDelete, "Delete"},
    {" ", "Space"},
};

// "F1" to "F12" for the function-key inputs, else none.
std::optional<std::string> functionKeyName(std::string_view input) {
    const std::string_view prefix = KeyboardShortcut::UIKeyInputFunctionKeyPrefix;
    // The size test also guarantees a character after the prefix, which digits.front() below
    // needs.
    if (input.size() <= prefix.size() || input.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view digits = input.substr(prefix.size());
    // Refusing a leading zero leaves one spelling per key: "5" gives "F5" and "05" gives none. The
    // limit of two digits also keeps n from overflowing.
    if (digits.size() > 2 || digits.front() == '0') return std::nullopt;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    // Two digits can still be out of range: "12" passes, while "13" is refused and description
    // then shows the whole input upper-cased.
    if (n < 1 || n > 12) return std::nullopt;
    return "F" + std::string(digits);
}

// ASCII letters upper-cased; other characters (and every byte of a multi-byte character) kept.
std::string upperCased(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

std::optional<KeyboardShortcutEditorAction> keyboardShortcutEditorActionFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<Action, KEYBOARD_SHORTCUT_EDITOR_ACTION_COUNT>(raw);
}

const std::array<KeyboardShortcutEditorAction, KEYBOARD_SHORTCUT_EDITOR_ACTION_COUNT>&
allKeyboardShortcutEditorActions() {
    // Made once by counting from 0 up to the action count, which is right only while the
    // enumerators have no gaps.
    static const auto all = [] {
        std::array<Action, KEYBOARD_SHORTCUT_EDITOR_ACTION_COUNT> actions{};
        for (int64_t i = 0; i < KEYBOARD_SHORTCUT_EDITOR_ACTION_COUNT; ++i) actions[i] = static_cast<Action>(i);
        return actions;
    }();
    return all;
}

std::string_view settingsKey(KeyboardShortcutEditorAction action) { return rowOf(action).settingsKey; }
std::string_view keyCommandHandler(KeyboardShortcutEditorAction action) { return rowOf(action).handler; }

KeyModifierFlags KeyboardModifierKey::toUIKeyModifierFlags() const {
    KeyModifierFlags flags;
    // Starts from no flags and adds one for each member held, so command and shift together give
    // the union of two flags. A raw bit without a row in MODIFIER_FLAGS adds nothing.
    for (const auto& m : MODIFIER_FLAGS)
        if (contains(m.member)) flags = flags | m.flag;
    return flags;
}

// Only adds: members already in the set stay, even when the given flags lack them. Platform flags
// without a row in the table are ignored. The inner call is the overload that takes a member.
void KeyboardModifierKey::insert(KeyModifierFlags uiKeyModifierFlags) {
    for (const auto& m : MODIFIER_FLAGS)
        if (uiKeyModifierFlags.contains(m.flag)) insert(m.member);
}

size_t KeyboardShortcut::hash() const {
    // The modifiers seed the value and the characters are mixed into it, so the same key with
    // other modifiers normally lands on another hash.
    size_t h = modifiers.hash();
    h ^= std::hash<std::string>{}(charactersIgnoringModifiers) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

std::string KeyboardShortcut::description() const {
    // Modifiers without a key give an empty text and not a dangling "Ctrl+".
    if (charactersIgnoringModifiers.empty()) return {};
    // The in-window menu's names and order: command is the Ctrl key here, control the Super key.
    std::string text;
    // The order of these four tests is the order in the text: SHIFT | CMD with "z" reads
    // "Ctrl+Shift+Z".
    if (modifiers.contains(KeyboardModifierKey::command)) text += "Ctrl+";
    if (modifiers.contains(KeyboardModifierKey::control)) text += "Super+";
    if (modifiers.contains(KeyboardModifierKey::option)) text += "Alt+";
    if (modifiers.contains(KeyboardModifierKey::shift)) text += "Shift+";
    // Special names go first, then function keys, and only then the characters themselves. Taking
    // the last step earlier would show a space as a blank and a function key as its raw input
    // string.
    for (const auto& k : KEY_NAMES)
        if (charactersIgnoringModifiers == k.input) return text + std::string(k.name);
    if (auto f = functionKeyName(charactersIgnoringModifiers)) return text + *f;
    return text + upperCased(charactersIgnoringModifiers);
}

const KeyboardShortcutMap& KeyboardShortcut::defaultShortcuts() {
    // Built on the first call and then shared by const reference; mergedShortcuts copies it before
    // changing anything.
    static const KeyboardShortcutMap defaults = [] {
        KeyboardShortcutMap map;
        for (Action action : allKeyboardShortcutEditorActions()) {
            const ActionRow& row = rowOf(action);
            map.emplace(action, KeyboardShortcut{KeyboardModifierKey{row.modifiers}, std::string(row.key)});
        }
        return map;
    }();
    return defaults;
}

KeyboardShortcutMap KeyboardShortcut::mergedShortcuts(const KeyboardShortcutMap& custom) {
    KeyboardShortcutMap merged = defaultShortcuts();
    // A custom entry replaces the default completely, modifiers and key together, even when its
    // key is empty. Actions missing from custom keep their defaults.
    for (const auto& [action, shortcut] : custom) merged[action] = shortcut;
    return merged;
}

std::optional<KeyboardShortcut> KeyboardShortcut::shortcut(KeyboardShortcutEditorAction action,
                                                           const KeyboardShortcutMap& customShortcuts) {
    // Gives the same answer as a lookup in mergedShortcuts, without copying a map. An empty custom
    // shortcut is returned as it stands and does not fall through to the default.
    if (auto it = customShortcuts.find(action); it != customShortcuts.end()) return it->second;
    const KeyboardShortcutMap& defaults = defaultShortcuts();
    if (auto it = defaults.find(action); it != defaults.end()) return it->second;
    // Every enumerator has a default, so only a value outside the enum's range gets here.
    return std::nullopt;
}

std::vector<KeyCommand> KeyboardShortcut::makeKeyCommands(const KeyboardShortcutMap& customShortcuts) {
    const KeyboardShortcutMap merged = mergedShortcuts(customShortcuts);
    std::vector<KeyCommand> commands;
    commands.reserve(KEYBOARD_SHORTCUT_EDITOR_ACTION_COUNT);
    // Walking the actions instead of the map keeps the commands in raw order, whatever order the
    // map has.
    for (Action action : allKeyboardShortcutEditorActions()) {
        auto it = merged.find(action);
        // A custom shortcut that is not valid has already replaced the default in the merge, so
        // its action gets no command at all and the list ends up shorter than the reserved count.
        // Two actions with the same keys both stay in the list, the lower raw value first.
        if (it == merged.end() || !it->second.isValid()) continue;
        commands.push_back({it->second.charactersIgnoringModifiers, it->second.modifiers.toUIKeyModifierFlags(), action});
    }
    return commands;
}

json::Value KeyboardShortcut::toJson() const {
    json::Value o = json::Value::object();
    // Empty parts are left out, so a shortcut with neither modifiers nor key is written as an
    // empty object.
    if (!modifiers.isEmpty()) o.set("m", json::Value(static_cast<int64_t>(modifiers.rawValue)));
    if (!charactersIgnoringModifiers.empty()) o.set("c", json::Value(charactersIgnoringModifiers));
    return o;
}

Result<KeyboardShortcut> KeyboardShortcut::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "KeyboardShortcut"));
    KeyboardShortcut s;
    // Both keys are optional, to match toJson: an absent one leaves what a new KeyboardShortcut
    // holds, so {"c":"b"} sets the characters alone. Since "m" is the raw modifier number,
    // renumbering the modifiers would change what stored shortcuts mean.
    PEMLARK_TRY(stored::readIfPresent(value, "m", s.modifiers.rawValue));
    PEMLARK_TRY(stored::readIfPresent(value, "c", s.charactersIgnoringModifiers));
    return s;
}

}  // namespace pemlark
