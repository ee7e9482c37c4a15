// Seeded random rebuilds of the inspector: ids kept, order shuffled, kinds changed under the same
// id, controls added and dropped, the list scrolled. After every rebuild each visible cell is of
// its control's kind and shows its current state; a cell made or reused for a control now reports
// to the control of this rebuild only, a cell kept in place for the same id and kind to the one it
// was configured with (the inspector reconfigures only dropdown rows); no slider keeps the
// configuration of another control.
#include "InspectorTestSupport.hpp"

#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/Toggle.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/inspector/DropDownControlCell.hpp"
#include "engine/ui/inspector/InputControlCells.hpp"
#include "engine/ui/inspector/SliderControlCell.hpp"
#include "engine/ui/inspector/ToggleControlCells.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using inspectortest::InspectorHost;

// The kind is drawn as a number below 5 and cast to this enum, so a new entry needs that range
// widened as well. The two slider entries use the same cell class and differ only in whether the
// control has a configure callback.
enum class PropertyKind { slider, snappySlider, toggle, input, dropdown };

// The state the controls read through their callbacks: number for sliders and inputs, on for
// toggles, choice for dropdowns. All three are redrawn whenever the slot takes part in a round,
// whatever its kind.
struct PropertySlot {
    float number = 0;
    bool on = false;
    std::string choice;
};

// Who a callback belongs to: the slot and the rebuild that made the control.
struct PropertyReport {
    int slot;
    int round;
};

// Every control carries its round twice, in its label ("r12") and in the values captured by its
// callback. A visible cell is checked by reading the label, firing the callback and comparing the
// two, which shows whether its text and its callback come from the same control.
TEST(InspectorProperty, RandomRebuildsKeepEveryCellOnItsOwnControl) {
    dispatch::drainMainQueue();
    test::useProgramLook();
    // Each seed starts with a new host and new slots, and the seed and round traces name the
    // failing case.
    for (const uint32_t seed : {1u, 7u, 2024u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        InspectorHost host({360, 520});
        constexpr int SLOTS = 30;
        // Sized once and never resized, because the controls' callbacks hold references to its
        // elements, and a cell kept from an earlier round goes on reading through them.
        std::vector<PropertySlot> slots(SLOTS);
        std::vector<PropertyReport> reports;
        std::vector<PropertyKind> kinds(SLOTS);
        // The kind of every slot at every rebuild; each control's label names its rebuild.
        std::vector<std::vector<PropertyKind>> kindAt(SLOTS);
        const std::vector<DropdownControl::Group> choices{{std::nullopt, {{.title = "alpha"}, {.title = "beta"}, {.title = "gamma"}}}};

        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            std::vector<int> order(SLOTS);
            for (int i = 0; i < SLOTS; ++i) order[size_t(i)] = i;
            std::shuffle(order.begin(), order.end(), random);
            // Between 0 and 7 entries are cut, leaving 23 to 30 controls. The cut follows the
            // shuffle, so the slots left out vary from round to round.
            order.resize(size_t(SLOTS - int(random() % 8)));
            std::vector<AnyInspectorControl> controls;
            for (const int i : order) {
                PropertySlot& s = slots[size_t(i)];
                s.number = float(random() % 100) / 100.0f;
                s.on = random() % 2 == 0;
                s.choice = choices[0].items[random() % 3].title;
                kinds[size_t(i)] = PropertyKind(random() % 5);
                // A slot may have been left out of earlier rounds. The resize fills those gaps
                // with the enum's zero value, slider, so that the round number can be used
                // directly as the index.
                kindAt[size_t(i)].resize(size_t(round + 1));
                kindAt[size_t(i)][size_t(round)] = kinds[size_t(i)];
                const GUID id("slot" + std::to_string(i));
                // The slot and round are captured by value, so a callback that survives into later
                // rounds still names the round that made it. The list of reports is shared by
                // reference.
                const auto report = [&reports, i, round] { reports.push_back({i, round}); };
                switch (kinds[size_t(i)]) {
                    case PropertyKind::slider:
                    case PropertyKind::snappySlider: {
                        // The value is read from the slot at the time of the call. A cell kept
                        // from round 5 must therefore show the number drawn in round 8, although
                        // its label still says r5.
                        SliderControl c{.id = id, .label = "r" + std::to_string(round), .current = [&s] { return s.number; },
                                        .onChange = [report](const ContinuousValue<float>&) { report(); }};
                        // Only this kind sets snap values. A plain slider gives no configure
                        // callback, so a reused cell that was not reset would show up by still
                        // having them.
                        if (kinds[size_t(i)] == PropertyKind::snappySlider)
                            c.configure = [](Slider& slider) { slider.snapping.snapValues = std::vector<float>{0.5f}; };
                        controls.push_back(c);
                        break;
                    }
                    case PropertyKind::toggle:
                        controls.push_back(ToggleControl{.id = id, .label = "r" + std::to_string(round), .current = [&s] { return s.on; },
                                                         .onChange = [report](bool) { report(); }});
                        break;
                    case PropertyKind::input:
                        controls.push_back(InputControl<float>{.id = id, .label = "r" + std::to_string(round), .value = [&s] { return s.number; },
                                                               .onValueChange = [report](const float&) { report(); }});
                        break;
                    case PropertyKind::dropdown:
                        controls.push_back(DropdownControl{.id = id, .label = "r" + std::to_string(round), .current = [&s] { return s.choice; },
                                                           .onChange = [report](const DropdownControl::Item&,
                                                                                const DropdownControl::DropdownContext&) { report(); },
                                                           .options = choices});
                        break;
                }
            }
            // Split into groups of random sizes.
            std::vector<InspectorControlGroup> groups;
            for (size_t at = 0; at < controls.size();) {
                // Draws 1 to 6 but takes no more than is left: with 2 controls remaining and a
                // draw of 5, the last group gets 2. It is at least 1, so the loop ends.
                const size_t n = std::min(controls.size() - at, size_t(1 + random() % 6));
                groups.emplace_back("Group " + std::to_string(groups.size()), nullptr, 0, std::function<void(ui::View&)>{},
                                    std::vector<AnyInspectorControl>(controls.begin() + long(at), controls.begin() + long(at + n)));
                at += n;
            }
            host.show(std::move(groups));
            const auto scroll = host.collection().scrollView();
            // Held at zero when the content is shorter than the view. With a content height of
            // 1500 and a view height of 500, maxY is 1000, and a draw of 50 scrolls to 500.
            const double maxY = std::max(0.0, scroll->contentSize().height - scroll->bounds().height());
            scroll->setContentOffset({0, maxY * double(random() % 100) / 100.0});
            // Lays out again after the scroll, before the cells are read below.
            host.update();

            // Without a visible cell the loop below would pass without checking anything.
            ASSERT_FALSE(host.collection().cells().empty());
            for (const auto& [id, cell] : host.collection().cells()) {
                // Skips the four letters of "slot", so "slot17" gives 17.
                const int i = std::stoi(id.text().substr(4));
                const PropertySlot& s = slots[size_t(i)];
                SCOPED_TRACE(id.text());
                // Emptied for each cell, so that the single report expected at the end can only
                // come from the callback fired for this one.
                reports.clear();
                // The rebuild whose control the cell holds: this one, or an earlier one whose cell
                // the collection kept in place for the same id and cell class.
                int configured = -1;
                switch (kinds[size_t(i)]) {
                    case PropertyKind::slider:
                    case PropertyKind::snappySlider: {
                        const auto row = std::dynamic_pointer_cast<SliderControlCell>(cell);
                        ASSERT_TRUE(row) << "a slider's cell";
                        EXPECT_EQ(row->slider()->slider()->value(), s.number);
                        // The label "r12" gives 12, the round whose control configured this cell.
                        configured = std::stoi(row->slider()->label()->text().substr(1));
                        // Compared with the kind in the configuring round, not the present one. If
                        // the slot was a plain slider in round 5 and a snapping one in round 6, a
                        // cell kept from round 5 must still have no snap values.
                        EXPECT_EQ(row->slider()->slider()->snapping.snapValues.has_value(),
                                  kindAt[size_t(i)][size_t(configured)] == PropertyKind::snappySlider)
                            << "the configuration of the control it holds";
                        // Called directly, as a drag would do. The control's callback only records
                        // a report, so the 0.3 does not reach the slot.
                        row->slider()->onValueChanged({0.3f, ContinuousInputState::began});
                        break;
                    }
                    case PropertyKind::toggle: {
                        const auto row = std::dynamic_pointer_cast<ToggleControlCell>(cell);
                        ASSERT_TRUE(row) << "a toggle's cell";
                        EXPECT_EQ(row->toggle()->isOn(), s.on);
                        configured = std::stoi(row->label()->text().substr(1));
                        row->toggle()->onValueChanged(!s.on);
                        break;
                    }
                    case PropertyKind::input: {
                        const auto row = std::dynamic_pointer_cast<InputControlCell<float>>(cell);
                        ASSERT_TRUE(row) << "an input's cell";
                        LabelledInputValue<float> expected;
                        // The expected text is formatted by the input's own value type from the
                        // same number, so the test does not repeat the formatting rules.
                        expected.getValue = [&] { return s.number; };
                        EXPECT_EQ(row->input()->input()->text(), expected.shownText());
                        configured = std::stoi(row->input()->label().substr(1));
                        row->input()->onValueChanged(1.0f);
                        break;
                    }
                    case PropertyKind::dropdown: {
                        const auto row = std::dynamic_pointer_cast<DropDownControlCell>(cell);
                        ASSERT_TRUE(row) << "a dropdown's cell";
                        EXPECT_EQ(row->valueLabel()->text(), s.choice);
                        configured = std::stoi(row->label()->text().substr(1));
                        // Stricter than for the other kinds, which may still hold an earlier
                        // round's control.
                        EXPECT_EQ(configured, round) << "dropdown rows are configured at every reload";
                        // Through the list the row opens: a list it does not present reaches nothing.
                        row->presentDropdown();
                        ASSERT_TRUE(row->presentedDropdown());
                        row->presentedDropdown()->onChange(choices[0].items[0]);
                        break;
                    }
                }
                // None would mean a lost callback, two that an earlier control is still attached.
                // It also guards the reads of reports[0].
                ASSERT_EQ(reports.size(), 1u) << "one report";
                EXPECT_EQ(reports[0].slot, i) << "to its own control";
                EXPECT_EQ(reports[0].round, configured) << "to the control the cell shows";
                if (configured != round) {
                    // Kept: the same cell class for this id in every rebuild since.
                    const auto cellClass = [](PropertyKind k) { return k == PropertyKind::snappySlider ? PropertyKind::slider : k; };
                    // With a cell configured in round 5 and now at round 8, rounds 5 to 8 are all
                    // checked. A change between the two slider kinds is allowed, any other change
                    // should have replaced the cell.
                    for (int r = configured; r <= round; ++r) {
                        ASSERT_LT(size_t(r), kindAt[size_t(i)].size());
                        EXPECT_EQ(cellClass(kindAt[size_t(i)][size_t(r)]), cellClass(kinds[size_t(i)]));
                    }
                }
            }
            // Takes away the lists the dropdown rows opened in this round, so the next rebuild
            // starts from the root page.
            host.inspector->navigationController()->popToViewController(host.root(), false);
        }
    }
}

}  // namespace
}  // namespace pemlark
