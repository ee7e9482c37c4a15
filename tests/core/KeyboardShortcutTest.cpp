/*
 * Pins the built-in shortcut table, the display and stored forms of a shortcut, and how custom
 * bindings are laid over the defaults. Shortcuts are built from a raw modifier number and a key
 * string, so the same number can be checked against platform flags, JSON and display text. Custom
 * entries run from a sparse map through merging or lookup into the list of key commands. An entry
 * with an empty key is kept while merging and drops the action's command at the end, which is how
 * a default is switched off.
 */
#include "engine/core/KeyboardShortcut.hpp"

#include "engine/foundation/Localization.hpp"
#include "platform/json/Json.hpp"

#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace pemlark::test {
namespace {

using Action = KeyboardShortcutEditorAction;
using M = KeyboardModifierKey;

// Bit 1 is command, 2 shift, 4 alternate and 8 control, so 3 means command with shift and 15 all
// four. The key is compared as written, letter case included.
KeyboardShortcut sc(uint8_t modifiers, std::string key) { return {M{modifiers}, std::move(key)}; }

using test::parsed;

TEST(KeyboardShortcut, DefaultTableCoversEveryActionWithDistinctShortcuts) {
    const auto& defaults = KeyboardShortcut::defaultShortcuts();
    ASSERT_EQ(defaults.size(), 58u);
    // Needs the hash and equality of KeyboardShortcut to agree; insert() reports false when an
    // equal shortcut is already in the set, which is how a default shared by two actions shows up.
    std::unordered_set<KeyboardShortcut> seen;
    for (Action action : allKeyboardShortcutEditorActions()) {
        SCOPED_TRACE(static_cast<int>(action));
        ASSERT_TRUE(defaults.contains(action));
        EXPECT_TRUE(defaults.at(action).isValid());
        EXPECT_TRUE(seen.insert(defaults.at(action)).second) << "two actions share a default";
        EXPECT_FALSE(settingsKey(action).empty());
        EXPECT_EQ(keyCommandHandler(action).substr(0, 8), "keyboard");
    }
    // The table is built once and shared.
    EXPECT_EQ(&KeyboardShortcut::defaultShortcuts(), &defaults);
}

// Spot checks tie an action to its modifiers, key, settings key and handler name. Delete and the
// path tool have settings keys outside the "settings.key." pattern, so the keys can't be derived
// from a common prefix.
TEST(KeyboardShortcut, DefaultTableRows) {
    struct Case {
        Action action;
        uint8_t modifiers;
        std::string_view key;
        std::string_view settingsKey;
        std::string_view handler;
    };
    const Case cases[] = {
        {Action::undo, 1, "z", "settings.key.undo", "keyboardUndo"},
        {Action::redo, 3, "z", "settings.key.redo", "keyboardRedo"},
        {Action::copyAnimationLayer, 3, "c", "settings.key.copy_animation_layer", "keyboardAnimationLayerCopy"},
        {Action::delete_, 0, "UIKeyInputDelete", "editor.delete", "keyboardDelete"},
        {Action::playPause, 0, " ", "settings.key.play_pause", "keyboardPlayPause"},
        {Action::moveDown10Px, 2, "UIKeyInputDownArrow", "settings.key.move_down_10_px", "keyboardMoveDown10"},
        {Action::pathTool, 0, "p", "tool.path", "keyboardPathTool"},
        {Action::export_, 1, "e", "settings.key.export", "keyboardExport"},
        {Action::toggleRulers, 4, "r", "settings.key.toggle_ruler", "keyboardToggleRulers"},
        {Action::editGuides, 6, "g", "settings.key.edit_guides", "keyboardEditGuides"},
        {Action::goToFirstFrame, 5, ",", "settings.key.first_frame", "keyboardGoToFirstFrame"},
        {Action::increaseBrushStrength, 0, "}", "settings.key.increase_brush_strength",
         "keyboardIncreaseBrushStrength"},
        {Action::back, 0, "UIKeyInputEscape", "settings.key.back", "keyboardBack"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settingsKey);
        EXPECT_EQ(KeyboardShortcut::defaultShortcuts().at(c.action), sc(c.modifiers, std::string(c.key)));
        EXPECT_EQ(settingsKey(c.action), c.settingsKey);
        EXPECT_EQ(keyCommandHandler(c.action), c.handler);
    }
    // Raw values are stored in preferences files, so the last of the 58 actions has to stay at 57;
    // inserting one earlier in the enum would shift saved bindings to other actions.
    EXPECT_EQ(static_cast<int64_t>(Action::back), 57);
}

TEST(KeyboardShortcut, EveryActionNameHasAnEnglishText) {
    for (Action action : allKeyboardShortcutEditorActions()) {
        SCOPED_TRACE(settingsKey(action));
        EXPECT_TRUE(localizedString(settingsKey(action), "en"));
    }
}

// Valid raw values run from 0 to 57. One past the end and a negative number give no action instead
// of an out-of-range enum value.
TEST(KeyboardShortcut, ActionsFromRawValues) {
    EXPECT_EQ(keyboardShortcutEditorActionFromRaw(0), Action::undo);
    EXPECT_EQ(keyboardShortcutEditorActionFromRaw(38), Action::export_);
    EXPECT_EQ(keyboardShortcutEditorActionFromRaw(57), Action::back);
    EXPECT_FALSE(keyboardShortcutEditorActionFromRaw(58));
    EXPECT_FALSE(keyboardShortcutEditorActionFromRaw(-1));
}

TEST(KeyboardShortcut, Descriptions) {
    struct Case {
        const char* label;
        KeyboardShortcut shortcut;
        std::string_view text;
    };
    // The command bit prints as Ctrl and the control bit as Super, so 3 with "z" gives
    // Ctrl+Shift+Z. A missing key blanks the whole text, modifiers included. F12 has a name of its
    // own, while F13 falls through to plain upper-casing of its raw string.
    const Case cases[] = {
        {"redo", sc(3, "z"), "Ctrl+Shift+Z"},
        {"edit guides", sc(6, "g"), "Alt+Shift+G"},
        {"space", sc(0, " "), "Space"},
        {"shift arrow", sc(2, "UIKeyInputLeftArrow"), "Shift+\u2190"},
        {"all modifiers in fixed order", sc(15, "x"), "Ctrl+Super+Alt+Shift+X"},
        {"modifiers without a key", sc(15, ""), ""},
        {"escape", sc(0, "UIKeyInputEscape"), "Esc"},
        {"delete", sc(0, "UIKeyInputDelete"), "Delete"},
        {"page down", sc(1, "UIKeyInputPageDown"), "Ctrl+Page Down"},
        {"home and end", sc(0, "UIKeyInputHome"), "Home"},
        {"function key", sc(0, "UIKeyInputF12"), "F12"},
        {"not a function key", sc(0, "UIKeyInputF13"), "UIKEYINPUTF13"},
        {"punctuation unchanged", sc(1, ","), "Ctrl+,"},
        {"letters upper-cased", sc(0, "ab"), "AB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.shortcut.description(), c.text);
    }
}

TEST(KeyboardShortcut, EqualityAndHashCompareModifiersAndExactKey) {
    EXPECT_NE(sc(0, "v"), sc(0, "V"));
    EXPECT_NE(sc(1, "v"), sc(0, "v"));
    EXPECT_EQ(sc(5, "v"), sc(5, "v"));
    EXPECT_EQ(sc(5, "v").hash(), sc(5, "v").hash());
    // Modifiers alone do not make a shortcut valid; a key is needed.
    EXPECT_FALSE(sc(3, "").isValid());
}

TEST(KeyboardShortcut, PlatformModifierFlags) {
    M m;
    m.insert(KeyModifierFlags::command | KeyModifierFlags::alternate);
    EXPECT_EQ(m.rawValue, 5);
    // Caps lock and the numeric pad are not modifiers of a shortcut.
    M other;
    other.insert(KeyModifierFlags::alphaShift | KeyModifierFlags::numericPad | KeyModifierFlags::shift);
    EXPECT_EQ(other.rawValue, 2);
    const KeyModifierFlags all = M{15}.toUIKeyModifierFlags();
    EXPECT_EQ(all, KeyModifierFlags::command | KeyModifierFlags::shift | KeyModifierFlags::alternate |
                       KeyModifierFlags::control);
    EXPECT_EQ(M{}.toUIKeyModifierFlags(), KeyModifierFlags{});
    // Runs through the 16 combinations of the four bits, so a flag mapped to a different bit in
    // one direction fails here.
    for (uint8_t raw = 0; raw < 16; ++raw) {
        M back;
        back.insert(M{raw}.toUIKeyModifierFlags());
        EXPECT_EQ(back.rawValue, raw);
    }
}

TEST(KeyboardShortcut, MergeAndLookup) {
    EXPECT_EQ(KeyboardShortcut::mergedShortcuts({}), KeyboardShortcut::defaultShortcuts());

    // One entry rebinds an action and the other blanks one. Merging keeps the size at 58 because
    // entries replace defaults by action; the blank stays in the map as a value and isn't swapped
    // back for the default.
    const KeyboardShortcutMap custom = {{Action::export_, sc(1, "k")}, {Action::playPause, sc(0, "")}};
    const KeyboardShortcutMap merged = KeyboardShortcut::mergedShortcuts(custom);
    EXPECT_EQ(merged.size(), 58u);
    EXPECT_EQ(merged.at(Action::export_), sc(1, "k"));
    EXPECT_EQ(merged.at(Action::playPause), sc(0, ""));
    EXPECT_EQ(merged.at(Action::undo), sc(1, "z"));

    EXPECT_EQ(KeyboardShortcut::shortcut(Action::export_, custom), sc(1, "k"));
    EXPECT_EQ(KeyboardShortcut::shortcut(Action::playPause, custom), sc(0, ""));  // the empty entry wins
    EXPECT_EQ(KeyboardShortcut::shortcut(Action::redo, custom), sc(3, "z"));
}

TEST(KeyboardShortcut, KeyCommands) {
    const std::vector<KeyCommand> defaults = KeyboardShortcut::makeKeyCommands({});
    ASSERT_EQ(defaults.size(), 58u);
    // Commands come out in raw-value order, which is what lets defaults[1] below stand for redo.
    for (size_t i = 0; i < defaults.size(); ++i) EXPECT_EQ(static_cast<size_t>(defaults[i].action), i);
    EXPECT_EQ(defaults[1].input, "z");
    EXPECT_EQ(defaults[1].modifierFlags, KeyModifierFlags::shift | KeyModifierFlags::command);
    EXPECT_EQ(defaults[1].handler(), "keyboardRedo");

    // ⌘K exports instead of ⌘E, and no command answers ⌘E any more.
    const auto rebound = KeyboardShortcut::makeKeyCommands({{Action::export_, sc(1, "k")}});
    ASSERT_EQ(rebound.size(), 58u);
    for (const auto& command : rebound) {
        EXPECT_FALSE(command.input == "e" && command.modifierFlags == KeyModifierFlags::command);
        if (command.action == Action::export_) {
            EXPECT_EQ(command.input, "k");
        }
    }

    // An empty entry takes the action's command away.
    const auto withoutPlay = KeyboardShortcut::makeKeyCommands({{Action::playPause, sc(0, "")}});
    ASSERT_EQ(withoutPlay.size(), 57u);
    for (const auto& command : withoutPlay) EXPECT_NE(command.action, Action::playPause);
}

TEST(KeyboardShortcut, StoredForm) {
    struct Case {
        const char* label;
        KeyboardShortcut shortcut;
        std::string_view json;
    };
    // A field at its empty value is left out: no modifiers drops "m", no key drops "c", and both
    // give an empty object that still reads back as an empty shortcut. The 9 is command plus
    // control, 1 + 8.
    const Case cases[] = {
        {"no modifiers", sc(0, "b"), R"({"c":"b"})"},
        {"empty", sc(0, ""), R"({})"},
        {"modifiers only", sc(9, ""), R"({"m":9})"},
        {"both", sc(3, "UIKeyInputUpArrow"), R"({"m":3,"c":"UIKeyInputUpArrow"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.shortcut.toJson().dump(), c.json);
        auto back = KeyboardShortcut::fromJson(parsed(c.json));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c.shortcut);
    }
}

TEST(KeyboardShortcut, StoredFormRejectsWrongTypes) {
    // The modifiers must be a whole number that fits in eight bits: 256 is refused, not wrapped to
    // 0, and 1.5 is not truncated.
    for (std::string_view text : {R"({"m":"1"})", R"({"c":5})", R"({"m":1.5})", R"({"m":256})", R"([])", R"("x")"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(KeyboardShortcut::fromJson(parsed(text)));
    }
}

}  // namespace
}  // namespace pemlark::test
