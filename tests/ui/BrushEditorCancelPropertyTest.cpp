// Seeded runs of random edits through the brush editor's own rows (sliders, toggles, dropdowns,
// segments, texture pickers and the name on every listed tab, the mode, the dual brush on and
// off, Reset, the dual-brush selector), then Cancel: the brush's document is the one it had
// before the screen opened, but for the modification date Cancel stamps.
#include "tests/ui/BrushEditorTestSupport.hpp"

#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/ui/brushes/DualBrushSelectorView.hpp"
#include "platform/json/Json.hpp"

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

using T = Preferences::BrushEditorTab;

constexpr int EDITS_PER_RUN = 40;
const std::vector<uint32_t>& cancelPropertySeeds() {
    static const std::vector<uint32_t> seeds{1,   2,   3,    5,    8,    13,   21,   34,    55,    89,
                                             144, 233, 377, 610, 987, 1597, 2584, 4181, 6765, 10946};
    return seeds;
}

const std::vector<std::string_view>& builtInShapes() {
    static const std::vector<std::string_view> shapes{"pemlark.brush_texture.shape.round", "pemlark.brush_texture.shape.soft_round",
                                                      "pemlark.brush_texture.shape.bristles", "pemlark.brush_texture.shape.square"};
    return shapes;
}
const std::vector<std::string_view>& builtInGrains() {
    static const std::vector<std::string_view> grains{"pemlark.brush_texture.solid_white", "pemlark.brush_texture.grain.paper",
                                                      "pemlark.brush_texture.grain.watercolor", "pemlark.brush_texture.grain.canvas"};
    return grains;
}

class BrushEditorCancelProperty : public BrushEditorFixture {
protected:
    // The document without the date Cancel stamps.
    static std::string documentWithoutDate(const BrushSettingsContainer& brush) {
        json::Value document = brush.toJson();
        document.set("lMD", json::Value());
        return document.dump();
    }
    static std::string fieldsOf(const std::optional<BrushSettings>& settings) {
        if (!settings) return "none";
        json::Value object = json::Value::object();
        settings->encodeFields(object);
        return object.dump();
    }
    // A brush to start from: pixel, pixel with a dual brush, or vector stroke, with some fields
    // off their defaults so that the rows have something to move away from.
    BrushSettingsHandle startingBrush(std::mt19937& rng) {
        BrushSettings primary = newSettings(rng() % 4 == 3 ? BrushMode::vectorStroke : BrushMode::pixel);
        primary.name = "Start " + std::to_string(rng() % 1000);
        primary.spacing = 0.3f;
        primary.scatter = 0.5f;
        primary.sizeJitter = 0.2f;
        std::optional<BrushSettings> dual;
        if (primary.brushMode == BrushMode::pixel && rng() % 2) {
            dual = newSettings();
            dual->spacing = 0.6f;
            dual->name = "Second";
        }
        return addBrush(primary, dual);
    }
    [[nodiscard]] T randomListedTab(std::mt19937& rng) const {
        const auto& tabs = brushEditor->tabColumn()->visibleTabList();
        return tabs[rng() % tabs.size()];
    }
    // The row of the tab with that id, copied: a row that rebuilds the tabs outlives its call.
    [[nodiscard]] std::optional<AnyInspectorControl> rowWithId(T tab, std::string_view id) const {
        for (const auto& c : controls(tab))
            if (c.id().text() == id) return c;
        return std::nullopt;
    }
    static float randomIn(std::mt19937& rng, float min, float max) {
        // A little past both ends too: the rows clamp.
        const float margin = (max - min) * 0.1f;
        return std::uniform_real_distribution<float>(min - margin, max + margin)(rng);
    }
    // One item of the dropdown's lists, following a pushed list of suboptions.
    static std::string pickFromDropdown(const DropdownControl& dropdown, std::mt19937& rng) {
        std::vector<DropdownControl::Group> groups = dropdown.options ? *dropdown.options
                                                      : dropdown.dynamicOptions ? dropdown.dynamicOptions()
                                                                                : std::vector<DropdownControl::Group>{};
        std::string picked;
        for (int depth = 0; depth < 3; ++depth) {
            std::vector<DropdownControl::Item> items;
            for (const auto& g : groups) items.insert(items.end(), g.items.begin(), g.items.end());
            if (items.empty()) break;
            const DropdownControl::Item item = items[rng() % items.size()];
            picked += (picked.empty() ? "" : " > ") + item.title;
            std::vector<DropdownControl::Group> pushed;
            bool pushedAny = false;
            const DropdownControl::DropdownContext context{[&](std::vector<DropdownControl::Group> next) {
                                                               pushed = std::move(next);
                                                               pushedAny = true;
                                                           },
                                                           [] {}};
            dropdown.onChange(item, context);
            if (!pushedAny) break;
            groups = std::move(pushed);
        }
        return picked;
    }
    // One edit as a user could make it on a row that is shown and enabled; what it was.
    std::string applyToRow(const AnyInspectorControl& row, std::mt19937& rng) {
        const std::string id = row.id().text();
        if (const auto* slider = row.as<SliderControl>()) {
            if (slider->disabledIf && slider->disabledIf()) return {};
            const float value = randomIn(rng, slider->min, slider->max);
            slider->onChange({value, ContinuousInputState::changed});
            if (rng() % 2) slider->onChange({value, ContinuousInputState::ended});
            return "slider " + slider->label + " = " + std::to_string(value);
        }
        if (const auto* toggle = row.as<ToggleControl>()) {
            if (toggle->disabledIf && toggle->disabledIf()) return {};
            const bool on = !toggle->current();
            toggle->onChange(on);
            return "toggle " + id + " = " + (on ? "on" : "off");
        }
        if (const auto* dropdown = row.as<DropdownControl>()) return "dropdown " + id + " = " + pickFromDropdown(*dropdown, rng);
        if (const auto* segment = row.as<SegmentControl>()) {
            if (!segment->control || segment->control->segmentCount() == 0) return {};
            const auto index = int64_t(rng() % segment->control->segmentCount());
            segment->control->setSelectedIndex(index, false, true);
            return "segment " + id + " = " + std::to_string(index);
        }
        if (const auto* button = row.as<ButtonControl>()) {
            if (id != "reset_button") return {};  // sharing leaves the brush as it is (tested on its own)
            button->onPress();
            return "reset";
        }
        if (const auto* picker = row.as<LibraryControl>()) {
            const std::vector<std::string_view>& textures = id == "brush.shape_selector" ? builtInShapes() : builtInGrains();
            const std::string_view texture = textures[rng() % textures.size()];
            picker->onChange(LibraryResourceHandle::resource(LibraryItemType::brushTexture, GUID(std::string(texture))));
            return "texture " + id + " = " + std::string(texture);
        }
        if (const auto* input = row.as<InputControl<std::string>>()) {
            if (!input->onValueChange) return {};
            const std::string name = "Name " + std::to_string(rng() % 100);
            input->onValueChange(name);
            return "name = " + name;
        }
        return {};
    }
    // A tap on one of the selector's two halves.
    std::string tapSelector(std::mt19937& rng) {
        const auto& selector = brushEditor->dualBrushSelectorView();
        if (!selector || !brushEditor->settings()->hasDualBrushSettings()) return {};
        const graphics::Rect bounds = selector->bounds();
        const graphics::Point at{std::uniform_real_distribution<double>(0, std::max(1.0, bounds.size.width))(rng),
                                 std::uniform_real_distribution<double>(0, std::max(1.0, bounds.size.height))(rng)};
        brushEditor->dualBrushSelector().onTap(at);
        return "selector tap";
    }
    // Mostly any row of any listed tab; the rows that rebuild the screen more often than chance.
    std::string randomEdit(std::mt19937& rng) {
        const uint32_t kind = rng() % 20;
        std::optional<AnyInspectorControl> row;
        switch (kind) {
        case 0:
        case 1: row = rowWithId(T::stroke, "brush_mode"); break;
        case 2:
        case 3: row = rowWithId(T::dualBrush, "dual_brush_enabled"); break;
        case 4:
        case 5: row = rowWithId(T::dualBrush, "selected_dual_brush"); break;
        case 6: row = rowWithId(T::general, "reset_button"); break;
        case 7: return tapSelector(rng);
        default: {
            const T tab = randomListedTab(rng);
            const std::vector<AnyInspectorControl> rows = controls(tab);
            if (rows.empty()) return {};
            row = rows[rng() % rows.size()];
        }
        }
        return row ? applyToRow(*row, rng) : std::string();
    }
};

TEST_F(BrushEditorCancelProperty, RandomEditsThenCancelGiveBackBothSettings) {
    for (const uint32_t seed : cancelPropertySeeds()) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        const BrushSettingsHandle brush = startingBrush(rng);
        showBrushEditor(brush, 1280, 800);
        const std::shared_ptr<BrushSettingsContainer> container = brushEditor->settings();
        ASSERT_TRUE(container);
        const std::string document = documentWithoutDate(*container);
        const std::string primaryBefore = fieldsOf(container->settingsValue());
        const std::string dualBefore = fieldsOf(container->dualBrushSettingsValue());

        std::ostringstream log;
        bool changedAny = false;
        for (int i = 0; i < EDITS_PER_RUN; ++i) {
            const std::string edit = randomEdit(rng);
            if (!edit.empty()) log << i << ": " << edit << "\n";
            changedAny = changedAny || documentWithoutDate(*container) != document;
            if (rng() % 4 == 0) settle(1);  // the throttle's replay now and then
        }
        EXPECT_TRUE(changedAny) << log.str();
        settle(4);
        brushEditor->onCancel();
        for (int i = 0; i < 60 && screen->presentedViewController(); ++i) settle(1);  // the animated dismissal
        EXPECT_FALSE(screen->presentedViewController()) << "Cancel closes the screen";

        EXPECT_EQ(fieldsOf(container->settingsValue()), primaryBefore) << log.str();
        EXPECT_EQ(fieldsOf(container->dualBrushSettingsValue()), dualBefore) << log.str();
        EXPECT_EQ(documentWithoutDate(*container), document) << log.str();
        closeBrushEditor();
        if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace pemlark::editorscreentest
