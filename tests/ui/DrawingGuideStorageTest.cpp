// The drawing-guide settings as the saved project keeps them: after Done and after Cancel the
// project's "gS" row, taken by sqlite3 and read by python3's json, holds what the panel left.
#include "LayerPanelTestSupport.hpp"

#include "engine/editor/toolhost/EditorGuides.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/properties/DrawingGuideSettingsPanel.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Works the controls through the panel as a user would, then saves and reads the project's file
// with outside programs, so the check does not lean on the engine's own loading code.
class DrawingGuideStorage : public test::LayerPanelFixture {
protected:
    void SetUp() override {
        LayerPanelFixture::SetUp();
        editDrawingGuideSettings(ed());  // the state made, the guide on, the copy for Cancel taken
        ASSERT_TRUE(drawingGuidesState(ed()));
    }
    // Builds the panel on each call, so the control fits the state as it is now, and returns a
    // copy because the groups are temporary. C must be the real type of the control with that id,
    // since the cast is dereferenced unchecked.
    template <class C>
    [[nodiscard]] C control(const std::string& id) const {
        for (const auto& g : showDrawingGuideSettings(weakHost()))
            for (const AnyInspectorControl& c : g.controls)
                if (c.id() == GUID(id)) return *c.as<C>();
        ADD_FAILURE() << "no control " << id;
        return C{};
    }
    // Enabled, type and grid size of the saved "gS" row.
    [[nodiscard]] std::string saved() const {
        // The save must come first, because sqlite3 reads the file and not the editor's memory. A
        // key absent from the JSON prints its default: False, 0 or 1.
        EXPECT_TRUE(editor().saveUnsavedChanges());
        const std::filesystem::path data = ProjectPaths::projectFolderPath(project->id()) / "data";
        const std::string command =
            "sqlite3 " + test::shellQuoted(data.string()) +
            " \"SELECT CAST(value AS TEXT) FROM meta_d WHERE key = 'gS'\" | python3 -c " +
            test::shellQuoted("import json, sys\n"
                              "g = json.load(sys.stdin)\n"
                              "print(g.get('gE', False), g.get('gT', 0), g['grS'].get('s', 1))\n");
        std::string out;
        EXPECT_EQ(test::runShell(command, &out), 0) << out;
        return out;
    }
    // Passes the value as the dropdown's item data, so it must have the enum type the control
    // expects.
    void choose(const std::string& id, std::any value) const {
        control<DropdownControl>(id).onChange(item(std::move(value)), DropdownControl::DropdownContext{});
    }
};

// The first session is kept and gives the row its values. The second changes the type and the
// switch and is cancelled, so the row must read the same again.
TEST_F(DrawingGuideStorage, TheSavedRowHoldsWhatDoneKeptAndWhatCancelPutBack) {
    choose("drawing_guide_type", DrawingGuideType::grid);
    control<SliderControl>("drawing_guide_size").onChange(ContinuousValue<float>{33, ContinuousInputState::changed});
    control<ButtonStackControl>("done_or_cancel_editing_drawing_guide_settings").buttons[1].onPress();  // Done
    EXPECT_FALSE(isEditingGuideAndRulerSettings(ed()));
    // Guide on, the grid as type 0 and size 33. The line break is the one that print adds.
    EXPECT_EQ(saved(), "True 0 33\n");

    editDrawingGuideSettings(ed());
    choose("drawing_guide_type", DrawingGuideType::ellipse);
    control<ToggleControl>("drawing_guides_enabled").onChange(false);
    control<ButtonStackControl>("done_or_cancel_editing_drawing_guide_settings").buttons[0].onPress();  // Cancel
    EXPECT_FALSE(isEditingGuideAndRulerSettings(ed()));
    // The size was not touched in the second session, so True and 0 are the values that Cancel had
    // to put back.
    EXPECT_EQ(saved(), "True 0 33\n");
    EXPECT_EQ(steps(), 0u) << "no guide edit is an undo step";
}

}  // namespace
}  // namespace pemlark
