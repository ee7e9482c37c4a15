/*
 * Opens an editor screen, has it present the settings sheet and keeps a shared pointer to that
 * sheet for the tests. Lookups go from a tab to its groups in the sheet's tabbed inspector, and
 * from there to a control by type and localized label. They read the sheet's current groups, so
 * show() or presentSheet() must run first, and references they return last no longer than those
 * groups.
 */
#pragma once
// The settings sheet presented by a real project's editor screen, headless on the stepped clock,
// and lookups of its tabs' groups and controls.
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/TabbedInspectorView.hpp"
#include "engine/ui/settings/SettingsViewController.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::editorscreentest {

using S = SettingsViewController;
using Tab = Preferences::SettingsTab;

class SettingsFixture : public EditorScreenFixture {
public:
    // The sheet is let go before the base class takes down what it was presented on.
    void TearDown() override {
        sheet.reset();
        EditorScreenFixture::TearDown();
    }
    Preferences& preferences() const { return *engine->preferences(); }
    // The editor screen in a window of the size, and the sheet it presents.
    S& show(graphics::Size size = {1280, 800}, std::optional<std::string> focus = std::nullopt) {
        open(size);
        return presentSheet(std::move(focus));
    }
    S& presentSheet(std::optional<std::string> focus = std::nullopt) {
        screen->openSettings(focus);
        settle();
        sheet = std::dynamic_pointer_cast<S>(screen->presentedViewController());
        EXPECT_TRUE(sheet) << "the sheet is presented over the editor screen";
        return *sheet;
    }
    // Leaves the sheet member set: a test that wants the sheet destroyed must reset it as well.
    void closeSheet() {
        screen->dismiss(false);
        settle();
    }
    [[nodiscard]] const std::vector<InspectorControlGroup>& groups(Tab tab) const {
        return sheet->tabbedInspector()->tabs.at(S::tabId(tab));
    }
    // Untitled groups appear as "-", so they keep their place in the list.
    [[nodiscard]] std::vector<std::string> titles(Tab tab) const {
        std::vector<std::string> out;
        for (const InspectorControlGroup& g : groups(tab)) out.push_back(g.title.value_or("-"));
        return out;
    }
    // The control labelled with the key's text in the tab, as its type.
    template <class C>
    [[nodiscard]] const C& control(Tab tab, std::string_view labelKey) const {
        const std::string label = localized(labelKey);
        // Type and label must both match, and the first match wins.
        for (const InspectorControlGroup& g : groups(tab))
            for (const AnyInspectorControl& c : g.controls)
                if (const C* typed = c.as<C>(); typed && typed->label == label) return *typed;
        // The failure doesn't stop the test, so a static empty control is returned to keep the
        // reference valid.
        ADD_FAILURE() << "no control " << labelKey;
        static const C NONE{};
        return NONE;
    }
    template <class E>
    [[nodiscard]] std::shared_ptr<SegmentedControl<E>> segments(Tab tab, std::string_view labelKey) const {
        // Null when E isn't the type the row's segments were made with.
        return std::dynamic_pointer_cast<SegmentedControl<E>>(control<SegmentControl>(tab, labelKey).control);
    }
    [[nodiscard]] std::optional<GUID> selectedTab() const { return sheet->tabbedViewController()->selectedTabId(); }

    std::shared_ptr<S> sheet;
};

}  // namespace pemlark::editorscreentest
