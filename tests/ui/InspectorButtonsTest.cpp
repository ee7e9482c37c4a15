// The segment, button and button-stack rows, the sub-page row, the shortcut recorder and the
// section separator: layout by label, what a reused cell keeps, removes or adds, which handler a
// press reaches, and the recording of keys.
#include "InspectorTestSupport.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/inspector/Refreshable.hpp"
#include "engine/ui/inspector/ButtonControlCells.hpp"
#include "engine/ui/inspector/SubInspectorControlCells.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/StackView.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

using inspectortest::InspectorHost;

class InspectorButtons : public inspectortest::InspectorTest {
protected:
    // Every call makes a new control. The tests tell controls apart by identity and not by
    // content, so two with equal segments still count as different.
    static std::shared_ptr<SegmentedControl<int64_t>> segments() {
        return SegmentedControl<int64_t>::create({{"One", 1}, {"Two", 2}});
    }
};

// Gives the view's frame in the cell's coordinates, however deeply the view is nested. It reads
// the current layout, so call host.update() first when something has changed.
graphics::Rect inCell(const ui::View& view, const ui::View& cell) { return view.convertToView(view.bounds(), &cell); }

TEST_F(InspectorButtons, SegmentsSitByTheirLabelAndAReusedCellSwapsOnlyAnotherControl) {
    InspectorHost host;
    const auto first = segments();
    const auto row = showOne<SegmentControlCell>(host, SegmentControl{.id = GUID("seg"), .label = "", .control = first});
    ASSERT_TRUE(row);
    host.update();
    EXPECT_EQ(row->bounds().height(), 47);
    EXPECT_TRUE(row->formLabel()->isHidden());
    // 16 is taken as half the control's height, so its top should lie at 7.5: 7.5 + 16 = 23.5, the
    // middle of a cell 47 high.
    EXPECT_EQ(inCell(*first, *row).minY() + 16, 47.0 / 2) << "centred without label";

    const auto labelled = showOne<SegmentControlCell>(host, SegmentControl{.id = GUID("seg2"), .label = "Mode", .control = segments()});
    host.update();
    // The label starts at 10 and the control at 36. With a control 32 high, as the 16 above
    // implies, that ends at 68 and leaves 12 below it.
    EXPECT_EQ(labelled->bounds().height(), 80);
    EXPECT_EQ(inCell(*labelled->formLabel(), *labelled).minY(), 10);
    EXPECT_EQ(inCell(*labelled->control()->control, *labelled).minY(), 36);

    // The same cell for another control object: the old one leaves, the new one is laid out.
    const auto second = segments();
    // The control passed in is a view owned from outside, so the cell has to take the old one out
    // of its tree as well as add the new one.
    row->configure(SegmentControl{.id = GUID("seg3"), .label = "", .control = second});
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(second->superview().get(), row.get());
    // Again with the same object and a label now: the layout stays as it was.
    const auto constraintsBefore = second->constraints().size();
    row->configure(SegmentControl{.id = GUID("seg3"), .label = "Now labelled", .control = second});
    EXPECT_EQ(second->constraints().size(), constraintsBefore);
    // The label's visibility follows each configure(), even when the control's layout is left
    // alone.
    EXPECT_FALSE(row->formLabel()->isHidden());
}

TEST_F(InspectorButtons, AButtonCallsTheControlAppliedLastWithItsLookAndAlignment) {
    InspectorHost host;
    std::vector<std::string> presses;
    const auto row = showOne<ButtonControlCell>(host, ButtonControl{.id = GUID("b"), .label = "Reset",
                                                                    .onPress = [&] { presses.push_back("first"); }});
    ASSERT_TRUE(row);
    // The reference is kept through the configure() calls below, so the later checks also rely on
    // the cell keeping this one button and changing its configuration.
    const auto& button = *row->button();
    EXPECT_EQ(button.bounds().height(), 44);
    EXPECT_EQ(button.configuration()->title, "Reset");
    // With no alignment given, the button keeps the insets of the plain configuration.
    EXPECT_EQ(button.configuration()->contentInsets, ui::ButtonConfiguration::plain().contentInsets) << "own insets";

    const auto font = theme::sized(theme::fontPrimaryBold(), 18);
    // The same id and the same cell, with another title, handler, font and alignment. A handler
    // added beside the old one would record "first" as well when the button is tapped.
    row->configure(ButtonControl{.id = GUID("b"), .label = "Export", .onPress = [&] { presses.push_back("second"); },
                                 .font = font, .alignment = ui::ControlContentHorizontalAlignment::leading});
    host.update();
    host.tap(button);
    EXPECT_EQ(presses, std::vector<std::string>{"second"}) << "never an earlier control's handler";
    ASSERT_TRUE(button.configuration()->attributedTitle);
    EXPECT_EQ(button.configuration()->attributedTitle->font, font);
    EXPECT_EQ(button.configuration()->contentInsets, (ui::DirectionalEdgeInsets{})) << "leading: from the edge";
    EXPECT_EQ(button.contentHorizontalAlignment(), ui::ControlContentHorizontalAlignment::leading);

    // Going from leading back to centre must undo the zero insets, or a reused cell would carry
    // over the look of the row it showed before.
    row->configure(ButtonControl{.id = GUID("b"), .label = "Centred", .alignment = ui::ControlContentHorizontalAlignment::center});
    EXPECT_EQ(button.configuration()->contentInsets, ui::ButtonConfiguration::plain().contentInsets);
}

TEST_F(InspectorButtons, AButtonStackReusesItsButtonsAndKeepsItsMargin) {
    InspectorHost host;
    std::vector<std::string> presses;
    // Makes n buttons titled b0, b1 and so on, each recording its own title. The title is captured
    // by value because `name` ends with its pass of the loop, while `presses` outlives the
    // handlers' use.
    const auto buttons = [&](int n) {
        std::vector<ButtonControl> out;
        for (int i = 0; i < n; ++i) {
            const std::string name = "b" + std::to_string(i);
            out.push_back(ButtonControl{.label = name, .onPress = [&presses, name] { presses.push_back(name); }});
        }
        return out;
    };
    const auto row = showOne<ButtonStackControlCell>(host, ButtonStackControl{.margin = 8, .id = GUID("stack"), .buttons = buttons(3)});
    ASSERT_TRUE(row);
    ASSERT_EQ(row->buttons().size(), 3u);
    EXPECT_EQ(row->stackView()->layoutMargins().left, 8);
    EXPECT_EQ(row->stackView()->layoutMargins().right, 8);
    // A refresh applies the row again. The margin has to survive that and must not fall back to a
    // default.
    host.inspector->refresh();
    EXPECT_EQ(row->stackView()->layoutMargins().left, 8) << "after every refresh";
    host.update();
    EXPECT_EQ(inCell(*row->buttons()[0], *row).minX(), 8);
    // Together with the check above, the first button starts at the left margin and the third ends
    // at the right one, so the row fills the width between them.
    EXPECT_EQ(inCell(*row->buttons()[2], *row).maxX(), row->bounds().width() - 8);

    // Remembers the first two buttons so that their identity can be compared after the stack has
    // shrunk and grown again.
    const auto firstTwo = std::vector{row->buttons()[0], row->buttons()[1]};
    row->configure(ButtonStackControl{.id = GUID("stack"), .buttons = buttons(2)});
    EXPECT_EQ(row->buttons().size(), 2u);
    // The third button has to leave the stack view as well as the cell's own list; otherwise it
    // would still take up room on screen.
    EXPECT_EQ(row->stackView()->arrangedSubviews().size(), 2u);
    // Growing from two to four keeps the buttons at positions 0 and 1 and makes only the missing
    // ones.
    row->configure(ButtonStackControl{.id = GUID("stack"), .buttons = buttons(4)});
    ASSERT_EQ(row->buttons().size(), 4u);
    EXPECT_EQ(row->buttons()[0], firstTwo[0]);
    EXPECT_EQ(row->buttons()[1], firstTwo[1]);
    // Lays out the two added buttons before one of them is tapped.
    host.update();
    host.tap(*row->buttons()[3]);
    // A single entry shows that the new button carries its own handler, and that neither the
    // earlier configurations nor the reused buttons answered the tap.
    EXPECT_EQ(presses, std::vector<std::string>{"b3"});
}

// A page that wants to know the inspector showing it.
class ButtonsTestPage final : public ui::ViewController, public InspectorAwareViewController {
public:
    [[nodiscard]] bool dismissesWhenInspectorIsHidden() const override { return false; }
};

TEST_F(InspectorButtons, ASubPageRowPushesANewPageOnEveryTapAndNothingWithoutOne) {
    InspectorHost host;
    int made = 0;
    // Switches the factory between giving a page and giving null, so one row covers both outcomes.
    bool give = true;
    std::shared_ptr<ButtonsTestPage> last;
    const auto row = showOne<SubInspectorControlCell>(host, SubInspectorControl{
        .id = GUID("sub"), .label = "Advanced", .createSubInspector = [&]() -> std::shared_ptr<ui::ViewController> {
            // Counted before the null case returns, so `made` is the number of times the factory
            // was asked and not the number of pages it made.
            ++made;
            if (!give) return nullptr;
            last = std::make_shared<ButtonsTestPage>();
            return last;
        }});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->label()->text(), "Advanced");
    host.tap(*row);
    host.settle();
    // The inspector's first page and the one just pushed.
    EXPECT_EQ(host.depth(), 2u);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->inspector.lock(), host.inspector) << "the page knows its inspector";
    EXPECT_EQ(row->contentBackground()->backgroundColor(), ui::Color::clear()) << "highlight cleared";
    // Holding the first page keeps it alive, so the second cannot be given the same address and
    // the comparison below is a real one.
    const auto firstPage = last;
    // The row lies on the first page, so the pushed one has to go before the row can be tapped
    // again.
    host.inspector->navigationController()->popViewController(false);
    host.settle();
    host.tap(*row);
    host.settle();
    EXPECT_NE(last, firstPage) << "a new page each tap";
    host.inspector->navigationController()->popViewController(false);
    host.settle();

    give = false;
    host.tap(*row);
    host.settle();
    // Two taps that gave a page and one that gave null: the row asks each time and pushes only
    // what it gets, so the depth stays at 1.
    EXPECT_EQ(made, 3);
    EXPECT_EQ(host.depth(), 1u);
    // The highlight must also clear when no page follows the tap.
    EXPECT_EQ(row->contentBackground()->backgroundColor(), ui::Color::clear());
}

TEST_F(InspectorButtons, TheShortcutRowRecordsKeysAndDeletesCustomOrDefaultShortcuts) {
    InspectorHost host;
    // `current` and `custom` stand in for the store of shortcuts: the row reads them through
    // `value` and changes them only through `onValueChange`.
    KeyboardShortcut current{KeyboardModifierKey::command, "l"};
    bool custom = false;
    std::vector<std::optional<KeyboardShortcut>> heard;
    const auto row = showOne<KeyboardShortcutControlCell>(host, KeyboardShortcutControl{
        .id = GUID("key"), .label = "Layers", .value = [&] { return KeyboardShortcutControl::Value{current, custom}; },
        .onValueChange = [&](const std::optional<KeyboardShortcut>& s) {
            heard.push_back(s);
            // Three reports are told apart here. A valid shortcut is custom; no value at all
            // restores the default, command and l; an empty shortcut is a value but not valid, so
            // it is stored without counting as custom.
            custom = s && s->isValid();
            current = s.value_or(KeyboardShortcut{KeyboardModifierKey::command, "l"});
        }});
    ASSERT_TRUE(row);
    // The keys below are sent through the window, so it is made the key window first.
    host.window->makeKey();
    const auto& label = *row->shortcutLabel();
    EXPECT_EQ(label.text(), current.description());
    EXPECT_EQ(label.textColor(), theme::colors().formLabelColor);

    host.tap(*row);
    ASSERT_TRUE(row->isRecording());
    EXPECT_EQ(label.text(), "Press a key…");
    // Hidden for as long as the row records, and shown again once a shortcut has been taken.
    EXPECT_TRUE(row->deleteCustomShortcutButton()->isHidden());
    host.tap(*row);
    EXPECT_FALSE(row->isRecording()) << "a second tap ends recording";
    EXPECT_TRUE(heard.empty()) << "without reporting";

    host.tap(*row);
    // A modifier's own key press has no characters, so there is nothing to bind yet and the row
    // goes on waiting.
    const ui::Key shift{225, "", "", ui::KEY_MODIFIER_SHIFT};
    host.window->sendKey(ui::PressPhase::began, shift, false, 10);
    EXPECT_TRUE(row->isRecording()) << "modifiers alone record nothing";
    EXPECT_TRUE(heard.empty());
    // The key carries both "K" and "k". The shortcut takes the lower-case one and keeps shift as a
    // modifier, so shift is not counted twice.
    host.window->sendKey(ui::PressPhase::began, ui::Key{14, "K", "k", ui::KEY_MODIFIER_SHIFT}, false, 10.1);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (KeyboardShortcut{KeyboardModifierKey::shift, "k"}));
    EXPECT_FALSE(row->isRecording());
    // The label shows the reported shortcut without a call to refresh(), so the row reads its
    // value again when recording ends.
    EXPECT_EQ(label.text(), heard[0]->description());
    EXPECT_EQ(label.textColor(), theme::colors().accent) << "a custom shortcut";
    EXPECT_FALSE(row->deleteCustomShortcutButton()->isHidden());

    // Emptied so that the counts below start from the deletions alone.
    heard.clear();
    // The delete button has only just become visible and needs a layout before it is tapped.
    host.update();
    host.tap(*row->deleteCustomShortcutButton());
    ASSERT_EQ(heard.size(), 1u);
    // No value means "back to the default": the handler above then sets `custom` to false and
    // `current` to command and l.
    EXPECT_FALSE(heard[0]) << "a custom shortcut is removed";
    EXPECT_FALSE(row->isRecording()) << "the delete button does not start recording";
    // Reads the value again after the deletion, and the text loses the accent colour because the
    // shortcut is no longer custom.
    host.inspector->refresh();
    EXPECT_EQ(label.textColor(), theme::colors().formLabelColor);
    host.tap(*row->deleteCustomShortcutButton());
    ASSERT_EQ(heard.size(), 2u);
    // The same button now meets a default, so it reports an empty shortcut and not the absent
    // value from before. An absent value would only bring the default back.
    EXPECT_EQ(heard[1], KeyboardShortcut{}) << "a default is unbound by an empty shortcut";
    host.inspector->refresh();
    EXPECT_EQ(label.text(), KeyboardShortcut{}.description());
}

TEST_F(InspectorButtons, ASeparatorMakesItsLineOnFirstNeedAndHidesItAfter) {
    InspectorHost host;
    const auto row = showOne<SectionSeparatorControlCell>(host, SectionSeparatorControl{.id = GUID("sep"), .titleLabel = "Text"});
    ASSERT_TRUE(row);
    host.update();
    // The line view is made when a configuration first asks for it, so callers have to expect null
    // until then.
    EXPECT_FALSE(row->separatorLineView()) << "no line asked for yet";
    ASSERT_TRUE(row->titleLabel());
    EXPECT_EQ(row->titleLabel()->text(), "Text");
    EXPECT_EQ(inCell(*row->titleLabel(), *row).minY(), 8);

    // Gives no title this time. The label stays in the cell with empty text, where removing it
    // would make titleLabel() null for the check below.
    row->configure(SectionSeparatorControl{.id = GUID("sep2"), .showSeparatorLine = true});
    host.update();
    ASSERT_TRUE(row->separatorLineView());
    EXPECT_FALSE(row->separatorLineView()->isHidden());
    EXPECT_EQ(inCell(*row->separatorLineView(), *row).minY(), 0);
    EXPECT_EQ(inCell(*row->separatorLineView(), *row).height(), 2);
    EXPECT_EQ(row->titleLabel()->text(), "") << "no title, the label kept";
    // Kept to show that the next configure() hides this very view and neither removes it nor makes
    // another.
    const auto line = row->separatorLineView();
    // Leaves showSeparatorLine at its default, which is off. A reused cell must act on that, or
    // the line of the row before would stay visible.
    row->configure(SectionSeparatorControl{.id = GUID("sep3"), .titleLabel = "Again"});
    EXPECT_EQ(row->separatorLineView(), line);
    EXPECT_TRUE(line->isHidden());
}

}  // namespace
}  // namespace pemlark
