// The option lists of the properties panel's dropdowns: their groups, order, titles, icons and
// carried values, the enumeration texts, and the loop-mode choice's raw texts.
#include "engine/geometry/PathStroke.hpp"
#include "engine/model/keyframes/PropertyModification.hpp"
#include "engine/model/values/Loop.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/TextDescriptor.hpp"
#include "engine/ui/properties/PropertyOptions.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <any>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

// Bundle icons are drawn from their SVGs by the rasterizer the program installs.
class PropertyOptions : public ::testing::Test {
protected:
    void SetUp() override { test::useProgramLook(); }
};

// Collects the values carried by a group's items, in order. The pointer form of any_cast gives
// null for another type instead of throwing, so a wrong item is reported by its title and skipped,
// and the shorter list then fails the caller's comparison as well.
template <class E>
std::vector<E> dataOf(const DropdownControl::Group& group) {
    std::vector<E> values;
    for (const auto& item : group.items) {
        const E* value = std::any_cast<E>(&item.data);
        EXPECT_NE(value, nullptr) << item.title << " carries no value of the list's type";
        if (value) values.push_back(*value);
    }
    return values;
}

std::vector<std::string> titlesOf(const DropdownControl::Group& group) {
    std::vector<std::string> titles;
    for (const auto& item : group.items) titles.push_back(item.title);
    return titles;
}

TEST_F(PropertyOptions, LayerBlendModesAreTheVisibleModesInSixGroups) {
    using enum BlendMode;
    const DropdownOptions& options = layerBlendModeOptions();
    // Has to be fatal, since the loop below indexes the expected groups by the position in the
    // options.
    ASSERT_EQ(options.size(), 6u);
    const std::vector<std::pair<std::string, std::vector<BlendMode>>> expected{
        {"Normal", {normal}},
        {"Darken", {darken, multiply, colorBurn, linearBurn, darkerColor}},
        {"Lighten", {lighten, screen, colorDodge, add, lighterColor}},
        {"Contrast", {overlay, softLight, hardLight, vividLight, linearLight, pinLight, hardMix}},
        {"Inversion", {difference, exclusion, subtract, divide}},
        {"Component", {hue, saturation, color, luminosity}},
    };
    std::vector<BlendMode> all;
    for (size_t g = 0; g < options.size(); ++g) {
        SCOPED_TRACE(expected[g].first);
        EXPECT_EQ(options[g].title, expected[g].first);
        const std::vector<BlendMode> modes = dataOf<BlendMode>(options[g]);
        EXPECT_EQ(modes, expected[g].second);
        for (const auto& item : options[g].items) {
            const BlendMode* mode = std::any_cast<BlendMode>(&item.data);
            // An item of the wrong type was already reported by dataOf, so here it only must not
            // be dereferenced.
            if (mode) EXPECT_EQ(item.title, description(*mode));
            EXPECT_EQ(item.icon, nullptr);
            EXPECT_EQ(item.font, nullptr);
        }
        // The groups are joined in display order to check them as one sequence, which also catches
        // a mode listed twice or missing.
        all.insert(all.end(), modes.begin(), modes.end());
    }
    // Every case from normal to luminosity but erase, in the enumeration's order.
    std::vector<BlendMode> inOrder;
    // This relies on the enumeration's numeric order: what comes after luminosity is not offered
    // for layers. A mode added before luminosity must therefore also get a place in one of the
    // groups, at the matching position.
    for (BlendMode mode : allBlendModes())
        if (mode != erase && static_cast<int>(mode) <= static_cast<int>(luminosity)) inOrder.push_back(mode);
    // The groups hold 1, 5, 5, 7, 4 and 4 modes.
    EXPECT_EQ(all.size(), 26u);
    EXPECT_EQ(all, inOrder);
    EXPECT_EQ(options[0].items[0].title, "Normal");
    EXPECT_EQ(options[3].items[4].title, "Linear Light");
}

TEST_F(PropertyOptions, BrushBlendModeListsHoldTheirOwnModes) {
    using enum BlendMode;
    struct Case {
        const char* name;
        const DropdownOptions& options;
        std::string title;
        std::vector<BlendMode> modes;
    };
    // Each brush list is one group with an order of its own, not the enumeration's: subtract is
    // second in the first list and eleventh in the second. Both hold linearHeight, which the layer
    // list does not offer, and only the first ends with height.
    const Case cases[] = {
        {"brush", brushBlendModeOptions(), "Blend Mode",
         {multiply, subtract, darken, overlay, colorDodge, colorBurn, linearBurn, hardMix, linearHeight, height}},
        {"dual brush", dualBrushBlendModeOptions(), "Dual Brush Blend Mode",
         {normal, darken, multiply, colorBurn, linearBurn, lighten, colorDodge, overlay, hardMix, difference,
          subtract, divide, linearHeight}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.options.size(), 1u);
        EXPECT_EQ(c.options[0].title, c.title);
        EXPECT_EQ(dataOf<BlendMode>(c.options[0]), c.modes);
        for (const auto& item : c.options[0].items) EXPECT_EQ(item.icon, nullptr);
    }
    EXPECT_EQ(brushBlendModeOptions()[0].items.back().title, "Height");
}

// Checks one enumeration's dropdown from its type alone: a single group with the given title,
// whose items carry the cases in order and are titled by description(). The titles are also given
// as plain text, so that a wrong description() cannot agree with itself.
template <class E>
void expectEnumList(const char* title, const std::vector<E>& cases, const std::vector<std::string>& titles) {
    SCOPED_TRACE(title);
    const DropdownOptions& options = dropdownOptions<E>();
    // Compares addresses, not contents: both calls must return the same list object.
    EXPECT_EQ(&options, &dropdownOptions<E>()) << "a second call builds a second list";
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].title, title);
    EXPECT_EQ(dataOf<E>(options[0]), cases);
    EXPECT_EQ(titlesOf(options[0]), titles);
    for (size_t i = 0; i < options[0].items.size(); ++i) {
        const auto& item = options[0].items[i];
        EXPECT_EQ(item.title, description(cases[i]));
        // Loop modes are shown without icons. With if constexpr, the branch that calls icon() is
        // not compiled for that type.
        if constexpr (!std::is_same_v<E, DummyLoopMode>) {
            ASSERT_NE(item.icon, nullptr) << item.title;
            // Pointers are compared, so an equal picture drawn a second time would fail.
            EXPECT_EQ(item.icon, icon(cases[i])) << "the icon is made once and shared";
        } else {
            EXPECT_EQ(item.icon, nullptr);
        }
    }
}

TEST_F(PropertyOptions, EnumerationListsCarryTheirCasesTitlesAndIcons) {
    expectEnumList<DummyLoopMode>("Loop Mode", {DummyLoopMode::none, DummyLoopMode::normal, DummyLoopMode::boomerang},
                                  {"None", "Normal", "Boomerang"});
    expectEnumList<StrokeAlignment>("Alignment",
                                    {StrokeAlignment::inside, StrokeAlignment::center, StrokeAlignment::outside},
                                    {"Inside", "Center", "Outside"});
    expectEnumList<LineJoinStyle>("Join Style", {LineJoinStyle::miter, LineJoinStyle::round, LineJoinStyle::bevel},
                                  {"Miter", "Round", "Bevel"});
    expectEnumList<LineCapStyle>("Cap Style", {LineCapStyle::butt, LineCapStyle::round, LineCapStyle::square},
                                 {"Butt", "Round", "Square"});
    // Three distinct pictures per enumeration.
    EXPECT_NE(icon(LineCapStyle::butt), icon(LineCapStyle::round));
    EXPECT_NE(icon(StrokeAlignment::inside), icon(StrokeAlignment::outside));
}

TEST_F(PropertyOptions, DescriptionsOfTheOtherEnumerations) {
    EXPECT_EQ(description(TextAlignment::left), "Left");
    EXPECT_EQ(description(TextAlignment::center), "Center");
    EXPECT_EQ(description(TextAlignment::right), "Right");
    EXPECT_EQ(description(PropertyModificationOperation::replace), "Replace");
    EXPECT_EQ(description(PropertyModificationOperation::add), "Add");
    EXPECT_EQ(description(PropertyModificationOperation::multiply), "Multiply");
    // LoopMode gets its text from displayName, while the enumerations above use description.
    EXPECT_EQ(displayName(LoopMode::boomerang), "Boomerang");
}

TEST_F(PropertyOptions, LoopChoiceIsMadeOnlyFromItsThreeKeys) {
    // The match is exact: a trailing blank, capitals, the bare prefix and the displayed title each
    // give no choice. For the three accepted keys the loop below also goes back, from the choice
    // to the same text.
    const std::vector<std::pair<std::string, std::optional<DummyLoopMode>>> cases{
        {"editor.enum.loop_modes.none", DummyLoopMode::none},
        {"editor.enum.loop_modes.normal", DummyLoopMode::normal},
        {"editor.enum.loop_modes.boomerang", DummyLoopMode::boomerang},
        {"editor.enum.loop_modes", std::nullopt},
        {"editor.enum.loop_modes.none ", std::nullopt},
        {"EDITOR.ENUM.LOOP_MODES.NONE", std::nullopt},
        {"None", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(dummyLoopModeFromRaw(text), expected);
        if (expected) EXPECT_EQ(rawValue(*expected), text);
    }
    // None is not a LoopMode of its own but the absence of one, so the conversion gives an empty
    // optional, and the way back has to turn that into none again.
    EXPECT_EQ(loopMode(DummyLoopMode::none), std::nullopt);
    EXPECT_EQ(loopMode(DummyLoopMode::normal), LoopMode::normal);
    EXPECT_EQ(loopMode(DummyLoopMode::boomerang), LoopMode::boomerang);
    for (DummyLoopMode mode : {DummyLoopMode::none, DummyLoopMode::normal, DummyLoopMode::boomerang})
        EXPECT_EQ(dummyLoopMode(loopMode(mode)), mode);
}

TEST_F(PropertyOptions, ListsFirstUsedFromSeveralThreadsAreOneList) {
    // Four threads times seven lists, sized before any thread starts so that the storage never
    // moves. Thread t writes only slots t * 7 to t * 7 + 6, thread 2 for example 14 to 20, so the
    // writes need no lock.
    std::vector<const DropdownOptions*> seen(4 * 7, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&seen, t] {
            // Every thread asks for the lists in the same order, which makes their calls for one
            // list likely to meet.
            const DropdownOptions* lists[] = {&layerBlendModeOptions(), &brushBlendModeOptions(),
                                              &dualBrushBlendModeOptions(), &dropdownOptions<DummyLoopMode>(),
                                              &dropdownOptions<StrokeAlignment>(), &dropdownOptions<LineJoinStyle>(),
                                              &dropdownOptions<LineCapStyle>()};
            for (int i = 0; i < 7; ++i) seen[t * 7 + i] = lists[i];
        });
    // The threads write into a local by reference, so all of them must have ended before the
    // results are read or the test returns.
    for (auto& thread : threads) thread.join();
    // The first thread's seven addresses are the measure for the other three; a list built twice
    // would show up as a different address.
    for (int t = 1; t < 4; ++t)
        for (int i = 0; i < 7; ++i) EXPECT_EQ(seen[t * 7 + i], seen[i]);
}

}  // namespace
}  // namespace pemlark
