// The keyboard tab over a real editor screen: the 58 rows in their groups with stable ids, and
// recording, clearing and resetting shortcuts as a table of cases, each checking what is stored,
// what the row shows, the alert and the editor screen's key commands.
#include "tests/ui/SettingsTestSupport.hpp"

#include "engine/foundation/NotificationManager.hpp"
#include "engine/ui/editor/EditorViewController.hpp"
#include "engine/ui/inspector/SubInspectorControlCells.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ScrollView.hpp"

#include <functional>
#include <set>

namespace pemlark::editorscreentest {
namespace {

using A = KeyboardShortcutEditorAction;
using SettingsKeyboardTest = SettingsFixture;

// The modifiers are passed as raw bits, so key(1, "k") is the letter k with the modifier of value
// 1. It keeps the case table below short.
KeyboardShortcut key(uint8_t modifiers, std::string characters) {
    return {KeyboardModifierKey{modifiers}, std::move(characters)};
}

TEST_F(SettingsKeyboardTest, EveryActionOnceWithItsStableId) {
    show();
    const auto& tab = groups(Tab::keyboard);
    // Checked fatally because the lines below index tab[5] and take tab.back().
    ASSERT_EQ(tab.size(), 10u);
    std::set<std::string> ids;
    size_t rows = 0;
    // The last group holds the reset button instead of shortcut rows, so the loop stops one short:
    // of the groups 0 to 9 it visits 0 to 8. Written as g + 1 < size, the bound can't wrap the way
    // size - 1 would on an empty list.
    for (size_t g = 0; g + 1 < tab.size(); ++g)
        for (const AnyInspectorControl& c : tab[g].controls) {
            // The cast gives null for a control of another kind, so a stray control in a shortcut
            // group ends the test here before row is used.
            const auto* row = c.as<KeyboardShortcutControl>();
            ASSERT_TRUE(row);
            ids.insert(row->id.text());
            ++rows;
        }
    EXPECT_EQ(rows, 58u);
    // The set drops duplicates, so 58 ids for 58 rows means that no two rows share one.
    EXPECT_EQ(ids.size(), 58u);
    EXPECT_EQ(tab[5].title, localized("tools"));
    const auto& first = *tab[0].controls[0].as<KeyboardShortcutControl>();
    // Distinct ids are not enough: this one and shortcut_12 below are spelled out, so renumbering
    // the rows fails even when the ids stay unique.
    EXPECT_EQ(first.id, GUID(std::string("shortcut_0")));
    EXPECT_EQ(first.label, localized("settings.key.undo"));
    EXPECT_EQ(first.value().shortcut.description(), "Ctrl+Z");
    EXPECT_EQ(control<KeyboardShortcutControl>(Tab::keyboard, "settings.key.play_pause").id,
              GUID(std::string("shortcut_12")));
    EXPECT_EQ(tab.back().controls[0].id(), GUID(std::string("reset_keyboard_shortcuts")));
}

// Scrolled through at the size the pictures draw the tab, every row shows its action's name and
// its shortcut whole, the shortcut on one line: the shortcut keeps to its text and the name takes
// the rest of the row.
TEST_F(SettingsKeyboardTest, EveryRowShowsItsWholeNameAndShortcut) {
    // This test reads laid-out views and not the control models, so the keyboard tab has to be the
    // one on screen.
    preferences().setSettingsTab(Tab::keyboard);
    show({760, 760});
    settle(12);
    std::vector<std::shared_ptr<KeyboardShortcutControlCell>> cells;
    std::shared_ptr<ui::ScrollView> list;
    // A std::function, since the lambda has to call itself by name. The walk doesn't descend into
    // a shortcut cell once it finds one, and it leaves out hidden cells.
    const std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
        if (const auto cell = std::dynamic_pointer_cast<KeyboardShortcutControlCell>(view)) {
            if (!cell->isHidden()) cells.push_back(cell);
            return;
        }
        for (const auto& child : view->subviews()) walk(child);
    };
    // Refills cells from the current view tree and returns a copy, so the loop further down
    // iterates over its own list.
    const auto shownCells = [&] {
        cells.clear();
        walk(sheet->view());
        return cells;
    };
    // The scroll view the rows lie in.
    ASSERT_FALSE(shownCells().empty());
    // The call just above left its result in cells. From the first cell this climbs the superviews
    // and stops at the nearest one that is a scroll view; the cast leaves list null for the
    // others.
    for (auto v = cells.front()->superview(); v && !list; v = v->superview()) list = std::dynamic_pointer_cast<ui::ScrollView>(v);
    ASSERT_TRUE(list);
    std::set<std::string> seen;
    // Half a visible height for a step makes neighbouring stops overlap, so no row falls between
    // two of them.
    const double step = list->bounds().size.height / 2;
    // The bound runs one step past the content and the offset is clamped to the last full page.
    // With 1000 points of content in a view of 400, y goes 0, 200 and so on to 1000, while the
    // offset goes 0, 200, 400 and then stays at 600. Content shorter than the view keeps the
    // offset at 0.
    for (double y = 0; y < list->contentSize().height + step; y += step) {
        list->setContentOffset({0, std::min(y, std::max(0.0, list->contentSize().height - list->bounds().size.height))});
        settle();
        for (const auto& cell : shownCells()) {
            const auto name = cell->label();
            ASSERT_TRUE(name && cell->shortcutLabel());
            // A cell without a name is neither measured nor counted as seen.
            if (name->text().empty()) continue;
            // Overlapping stops meet the same row more than once; the set counts it once by its
            // name. The final 58 therefore also needs the names to differ.
            seen.insert(name->text());
            const ui::Label::TextLayout named = name->layoutText();
            EXPECT_FALSE(named.truncated) << name->text() << " shows as "
                                          << (named.lines.empty() ? "" : named.lines.back().text) << " in "
                                          << name->bounds().size.width << " points";
            const ui::Label::TextLayout shortcut = cell->shortcutLabel()->layoutText();
            EXPECT_FALSE(shortcut.truncated) << name->text() << ": " << cell->shortcutLabel()->text();
            EXPECT_EQ(shortcut.lines.size(), 1u) << name->text() << ": " << cell->shortcutLabel()->text() << " on one line";
        }
    }
    EXPECT_EQ(seen.size(), 58u) << "every row was seen";
}

// Each case sets a starting map, sends one change through the row's onValueChange and compares
// four results: the stored entry, the alert count, the row's custom flag and the editor's key
// command.
TEST_F(SettingsKeyboardTest, RecordingClearingAndResettingShortcuts) {
    struct Step {
        A action;
        std::optional<KeyboardShortcut> value;  // none: the clear button on a custom shortcut
    };
    struct Case {
        const char* name;
        KeyboardShortcutMap before;
        Step step;
        std::optional<KeyboardShortcut> storedAfter;  // none: no custom entry
        bool alert;
        std::optional<KeyboardShortcut> command;  // the key command of the action; none: no command
    };
    // Read from the default table and not spelled out, so the cases hold if a default is changed.
    // at() throws if the action has no default.
    const KeyboardShortcut exportDefault = KeyboardShortcut::defaultShortcuts().at(A::export_);
    const KeyboardShortcut undoDefault = KeyboardShortcut::defaultShortcuts().at(A::undo);
    // Two kinds of nothing matter here. In storedAfter, nullopt means no entry, so the default
    // applies, while KeyboardShortcut{} is a stored entry that switches the action's command off.
    // Clearing shows both: with export on a custom k and its default free, the entry goes and the
    // default returns; with undo holding export's default, falling back would clash, so an empty
    // shortcut is stored and an alert is raised.
    const Case cases[] = {
        {"a free shortcut is stored", {}, {A::export_, key(1, "k")}, key(1, "k"), false, key(1, "k")},
        {"the action's own default removes the entry", {{A::export_, key(1, "k")}}, {A::export_, exportDefault},
         std::nullopt, false, exportDefault},
        {"another action's default is refused", {}, {A::export_, undoDefault}, std::nullopt, true, exportDefault},
        {"another action's custom shortcut is refused", {{A::undo, key(1, "k")}}, {A::export_, key(1, "k")},
         std::nullopt, true, exportDefault},
        {"after the other is rebound it is free", {{A::undo, key(1, "j")}}, {A::export_, key(1, "k")}, key(1, "k"),
         false, key(1, "k")},
        {"clearing a custom shortcut whose default is taken leaves none",
         {{A::export_, key(1, "k")}, {A::undo, exportDefault}}, {A::export_, std::nullopt}, KeyboardShortcut{}, true,
         std::nullopt},
        {"clearing the default stores an empty shortcut unchecked", {}, {A::export_, KeyboardShortcut{}},
         KeyboardShortcut{}, false, std::nullopt},
        {"clearing a custom shortcut whose default is free", {{A::export_, key(1, "k")}}, {A::export_, std::nullopt},
         std::nullopt, false, exportDefault},
    };
    show();
    int64_t alerts = 0;
    // Declared after alerts, so it is destroyed first and the counter outlives the closure that
    // refers to it.
    AutoremovedObservers observers;
    observers.add(Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences().setCustomShortcuts(c.before);
        // The stored map and the editor's commands are both put into the case's starting state, so
        // nothing left by the case before can decide the result.
        view().makeKeyCommands(c.before);
        // Zeroed after the setup, so the count covers the row's change alone.
        alerts = 0;
        const KeyboardShortcutControl row =
            control<KeyboardShortcutControl>(Tab::keyboard, std::string(settingsKey(c.step.action)));
        row.onValueChange(c.step.value);
        const KeyboardShortcutMap after = preferences().customShortcuts();
        const auto entry = after.find(c.step.action);
        EXPECT_EQ(entry != after.end() ? std::optional(entry->second) : std::nullopt, c.storedAfter);
        EXPECT_EQ(alerts, c.alert ? 1 : 0);
        // A stored empty shortcut counts as custom too: the case that clears the default expects
        // true here.
        EXPECT_EQ(row.value().isCustomShortcut, c.storedAfter.has_value());
        // The editor screen's commands follow at once.
        std::optional<KeyboardShortcut> command;
        // An action with no command leaves the optional empty, which is what the cleared cases
        // expect. The flags go through KeyboardModifierKey so that the result compares with the
        // shortcuts in the table.
        for (const KeyCommand& k : view().editorKeyCommands().storedKeyCommands())
            if (k.action == c.step.action) {
                KeyboardModifierKey modifiers;
                modifiers.insert(k.modifierFlags);
                command = KeyboardShortcut{modifiers, k.input};
            }
        EXPECT_EQ(command, c.command);
    }

    // The reset: every row on its default, none custom, and the commands of the defaults.
    preferences().setCustomShortcuts({{A::export_, key(1, "k")}, {A::undo, KeyboardShortcut{}}});
    alerts = 0;
    // The map starts with one rebound action and one switched off, so the reset has both kinds of
    // entry to remove. It raises a single alert.
    control<ButtonControl>(Tab::keyboard, "editor.reset").onPress();
    EXPECT_TRUE(preferences().customShortcuts().empty());
    EXPECT_EQ(alerts, 1);
    // The whole list is compared with one built from an empty map, so a command surviving from
    // either custom entry would fail.
    EXPECT_EQ(view().editorKeyCommands().storedKeyCommands(), KeyboardShortcut::makeKeyCommands({}));
    for (const InspectorControlGroup& g : groups(Tab::keyboard))
        for (const AnyInspectorControl& c : g.controls)
            if (const auto* row = c.as<KeyboardShortcutControl>()) EXPECT_FALSE(row->value().isCustomShortcut);

    // Without the sheet nothing changes.
    const KeyboardShortcutControl row = control<KeyboardShortcutControl>(Tab::keyboard, "settings.key.undo");
    closeSheet();
    // The row is a copy taken while the sheet was up, so its callbacks can still be called after
    // the sheet is closed and this pointer dropped. Then a change stores nothing, and value()
    // gives an empty shortcut, not undo's default.
    sheet.reset();
    row.onValueChange(key(1, "q"));
    EXPECT_TRUE(preferences().customShortcuts().empty());
    EXPECT_EQ(row.value().shortcut, KeyboardShortcut{});
}

}  // namespace
}  // namespace pemlark::editorscreentest
