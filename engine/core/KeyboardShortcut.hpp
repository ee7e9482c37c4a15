#pragma once
// Keyboard shortcuts of the editor's 58 bindable actions: the shortcut value and its stored form,
// the modifier set, the actions with their localisation keys and defaults, the readable text, the
// merge of the user's rebindings over the defaults and the key commands of the editor screen.
// Values; any thread.
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pemlark {

// The platform's modifier flags of a key event, as the user-interface layer reports them.
struct KeyModifierFlags {
    uint32_t rawValue = 0;

    static const KeyModifierFlags alphaShift;  // caps lock
    static const KeyModifierFlags shift;
    static const KeyModifierFlags control;
    static const KeyModifierFlags alternate;
    static const KeyModifierFlags command;
    static const KeyModifierFlags numericPad;

    bool operator==(const KeyModifierFlags&) const = default;
    [[nodiscard]] constexpr bool contains(KeyModifierFlags f) const { return (rawValue & f.rawValue) == f.rawValue; }
    constexpr KeyModifierFlags operator|(KeyModifierFlags f) const { return {rawValue | f.rawValue}; }
};

inline constexpr KeyModifierFlags KeyModifierFlags::alphaShift{1u << 16};
inline constexpr KeyModifierFlags KeyModifierFlags::shift{1u << 17};
inline constexpr KeyModifierFlags KeyModifierFlags::control{1u << 18};
inline constexpr KeyModifierFlags KeyModifierFlags::alternate{1u << 19};
inline constexpr KeyModifierFlags KeyModifierFlags::command{1u << 20};
inline constexpr KeyModifierFlags KeyModifierFlags::numericPad{1u << 21};

// The modifiers of a shortcut, an option set stored as its raw number.
struct KeyboardModifierKey {
    uint8_t rawValue = 0;

    static const KeyboardModifierKey command;
    static const KeyboardModifierKey shift;
    static const KeyboardModifierKey option;
    static const KeyboardModifierKey control;

    bool operator==(const KeyboardModifierKey&) const = default;
    [[nodiscard]] size_t hash() const { return std::hash<uint8_t>{}(rawValue); }
    [[nodiscard]] constexpr bool isEmpty() const { return rawValue == 0; }
    [[nodiscard]] constexpr bool contains(KeyboardModifierKey m) const { return (rawValue & m.rawValue) == m.rawValue; }
    constexpr KeyboardModifierKey operator|(KeyboardModifierKey m) const {
        return {static_cast<uint8_t>(rawValue | m.rawValue)};
    }
    void insert(KeyboardModifierKey m) { rawValue = static_cast<uint8_t>(rawValue | m.rawValue); }

    // The union of the platform flags of the members.
    [[nodiscard]] KeyModifierFlags toUIKeyModifierFlags() const;
    // Adds each member whose platform flag is in flags; caps lock and numeric pad are ignored.
    void insert(KeyModifierFlags uiKeyModifierFlags);
};

inline constexpr KeyboardModifierKey KeyboardModifierKey::command{1};
inline constexpr KeyboardModifierKey KeyboardModifierKey::shift{2};
inline constexpr KeyboardModifierKey KeyboardModifierKey::option{4};
inline constexpr KeyboardModifierKey KeyboardModifierKey::control{8};

// The bindable editor actions; raw values 0 to 57, stored as that number. `delete` and `export`
// are C++ keywords and carry a trailing underscore.
enum class KeyboardShortcutEditorAction : int64_t {
    undo, redo, copy, paste, copyAnimationLayer, selectAll, delete_, duplicate,
    goToPreviousFrame, goToNextFrame, goToPreviousDrawing, goToNextDrawing, playPause,
    moveLeft1Px, moveRight1Px, moveUp1Px, moveDown1Px,
    moveLeft10Px, moveRight10Px, moveUp10Px, moveDown10Px,
    transformTool, selectionTool, brushTool, eraserTool, smudgeTool, fillTool, pipetteTool, textTool, pathTool,
    canvasZoomIn, canvasZoomOut, canvasZoomToFit, canvasRotatePositive, canvasRotateNegative,
    flipCanvasX, flipCanvasY, toggleFullscreen, export_, settings,
    toggleGuides, toggleRulers, editGuides, openLibrary, openColorPicker,
    toggleTimeline, toggleDrawingLayers, toggleProperties,
    addDrawing, duplicateDrawing, extendDrawing, goToFirstFrame, goToLastFrame,
    decreaseBrushSize, increaseBrushSize, decreaseBrushStrength, increaseBrushStrength, back,
};

inline constexpr int64_t KEYBOARD_SHORTCUT_EDITOR_ACTION_COUNT = 58;

[[nodiscard]] std::optional<KeyboardShortcutEditorAction> keyboardShortcutEditorActionFromRaw(int64_t raw);
// Every action in raw order.
[[nodiscard]] const std::array<KeyboardShortcutEditorAction, KEYBOARD_SHORTCUT_EDITOR_ACTION_COUNT>&
allKeyboardShortcutEditorActions();
// The localisation key under which the keyboard settings show the action.
[[nodiscard]] std::string_view settingsKey(KeyboardShortcutEditorAction action);
// The editor screen's handler of the action's key command ("keyboardUndo").
[[nodiscard]] std::string_view keyCommandHandler(KeyboardShortcutEditorAction action);

struct KeyboardShortcut;
using KeyboardShortcutMap = std::unordered_map<KeyboardShortcutEditorAction, KeyboardShortcut>;

// A platform key command of the editor screen: the input, its flags and the action whose handler
// it sends.
struct KeyCommand {
    std::string input;
    KeyModifierFlags modifierFlags;
    KeyboardShortcutEditorAction action = KeyboardShortcutEditorAction::undo;

    bool operator==(const KeyCommand&) const = default;
    [[nodiscard]] std::string_view handler() const { return keyCommandHandler(action); }
};

// A key with its modifiers. The key is the input as the platform reports it for key commands:
// the characters typed without modifiers ("z", ",") or a named input (UIKeyInputUpArrow and the
// other constants below); empty means no key.
struct KeyboardShortcut {
    KeyboardModifierKey modifiers;
    std::string charactersIgnoringModifiers;

    static constexpr std::string_view UIKeyInputUpArrow = "UIKeyInputUpArrow";
    static constexpr std::string_view UIKeyInputDownArrow = "UIKeyInputDownArrow";
    static constexpr std::string_view UIKeyInputLeftArrow = "UIKeyInputLeftArrow";
    static constexpr std::string_view UIKeyInputRightArrow = "UIKeyInputRightArrow";
    static constexpr std::string_view UIKeyInputEscape = "UIKeyInputEscape";
    static constexpr std::string_view UIKeyInputPageUp = "UIKeyInputPageUp";
    static constexpr std::string_view UIKeyInputPageDown = "UIKeyInputPageDown";
    static constexpr std::string_view UIKeyInputHome = "UIKeyInputHome";
    static constexpr std::string_view UIKeyInputEnd = "UIKeyInputEnd";
    static constexpr std::string_view UIKeyInputDelete = "UIKeyInputDelete";
    // "UIKeyInputF1" to "UIKeyInputF12".
    static constexpr std::string_view UIKeyInputFunctionKeyPrefix = "UIKeyInputF";

    bool operator==(const KeyboardShortcut&) const = default;
    // The modifiers' raw value, then the key.
    [[nodiscard]] size_t hash() const;
    [[nodiscard]] bool isValid() const { return !charactersIgnoringModifiers.empty(); }
    // The names of the menus: "Ctrl+", "Super+", "Alt+", "Shift+" as present, then the key's name
    // ("Esc", "←", "F5", "Space") or the key with its ASCII letters upper-cased ("Ctrl+Shift+Z");
    // empty without a key.
    [[nodiscard]] std::string description() const;

    // The default of every action; built once, on first use (thread-safe), never changed.
    static const KeyboardShortcutMap& defaultShortcuts();
    // The defaults with every entry of custom put over them; a user entry always wins, also an
    // empty one.
    static KeyboardShortcutMap mergedShortcuts(const KeyboardShortcutMap& custom);
    // The user's entry (even an empty one), else the default, else none.
    static std::optional<KeyboardShortcut> shortcut(KeyboardShortcutEditorAction action,
                                                    const KeyboardShortcutMap& customShortcuts);
    // The editor screen's key commands, in action order, without the actions that have no key;
    // the screen replaces its former list with them.
    static std::vector<KeyCommand> makeKeyCommands(const KeyboardShortcutMap& customShortcuts);

    // {"m": modifiers unless empty, "c": key unless empty}.
    [[nodiscard]] json::Value toJson() const;
    static Result<KeyboardShortcut> fromJson(const json::Value& value);
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::KeyboardModifierKey> {
    size_t operator()(const pemlark::KeyboardModifierKey& m) const noexcept { return m.hash(); }
};
template <>
struct std::hash<pemlark::KeyboardShortcut> {
    size_t operator()(const pemlark::KeyboardShortcut& s) const noexcept { return s.hash(); }
};
