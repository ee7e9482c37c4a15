// The crop tool on the editor screen of a real project in a headless window: choosing it slides
// the layer list away and shows its inspector, its veil and gizmo lie on the canvas, and an edit
// in the inspector moves them. Pictures in light and dark.
#include "tests/ui/EditorScreenTestSupport.hpp"

#include "engine/tools/crop/CropTool.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/inspector/InputControlCells.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "engine/ui/panels/LayersPanelView.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark::editorscreentest {
namespace {

class CropToolScreenTest : public EditorScreenFixture {};

TEST_F(CropToolScreenTest, ChoosingTheToolShowsItsInspectorAndItsGizmoOnTheCanvas) {
    (void)test::useProgramLook();
    open({1280, 800});
    ed().setSelectedTool(ToolType::crop);
    ed().setNeedsRefresh(RefreshFlags::changeToolState);
    ed().refresh();
    settle(30);
    CropTool& tool = ed().toolOf<CropTool>(ToolType::crop);
    EXPECT_TRUE(view().panels().propertiesContainerExpanded()) << "the tool's inspector slides in";
    EXPECT_FALSE(view().panels().layersContainerExpanded()) << "the layer list slides away";
    const auto panel = view().panels().layersPanel();
    ASSERT_TRUE(panel && panel->inspector() && panel->inspector()->inspector());
    const auto& groups = panel->inspector()->inspector()->controlGroups();
    ASSERT_EQ(groups.size(), 2u) << "the crop group and the apply button";
    EXPECT_EQ(groups[1].controls[0].id(), GUID("crop_apply"));

    const pemlark::testing::TempDirectory pictures;
    const auto dir = test::pictureFolder(pictures.path());
    std::vector<std::byte> whole[2];
    for (const Theme theme : THEME_ALL_CASES) {
        setTheme(theme);
        const std::string name = std::string("crop-tool-whole-") + (theme == Theme::dark ? "dark" : "light");
        test::writeWindowPicture(*window, dir, name);
        whole[theme == Theme::dark] = writePNG(name);
    }
    EXPECT_NE(whole[0], whole[1]) << "light and dark differ";

    tool.setCrop(Crop{IntRect(80, 60, 400, 240)});
    ed().refresh();
    settle(10);
    for (const Theme theme : THEME_ALL_CASES) {
        setTheme(theme);
        const std::string name = std::string("crop-tool-region-") + (theme == Theme::dark ? "dark" : "light");
        test::writeWindowPicture(*window, dir, name);
        EXPECT_NE(writePNG(name), whole[theme == Theme::dark]) << "the chosen region is drawn";
    }
}

// Sizes typed into the inspector's fields as a user does: a side is at least one pixel, so 0 × 0
// gives a crop of 1 × 1 that the fields show; the origin takes any whole number.
TEST_F(CropToolScreenTest, ATypedSizeOfNothingIsOnePixelEachWay) {
    open({1280, 800});
    ed().setSelectedTool(ToolType::crop);
    ed().setNeedsRefresh(RefreshFlags::changeToolState);
    ed().refresh();
    settle(30);
    CropTool& tool = ed().toolOf<CropTool>(ToolType::crop);
    const auto panel = view().panels().layersPanel();
    ASSERT_TRUE(panel && panel->inspector() && panel->inspector()->inspector());
    const auto& collection = *panel->inspector()->inspector()->collectionView();
    const auto size = std::dynamic_pointer_cast<DualInputControlCell<int64_t>>(collection.cell(GUID("crop_size")));
    const auto origin = std::dynamic_pointer_cast<DualInputControlCell<int64_t>>(collection.cell(GUID("crop_origin")));
    ASSERT_TRUE(size && origin);
    const auto typeInto = [&](LabelledInputView& field, const std::string& text) {
        ASSERT_TRUE(field.input()->becomeFirstResponder());
        field.input()->setText(text);
        field.input()->resignFirstResponder();
        ed().refresh();
    };
    typeInto(*size->leftInput(), "0");
    typeInto(*size->rightInput(), "-40");
    typeInto(*origin->leftInput(), "-12.5");
    EXPECT_EQ(tool.getCrop(), (Crop{IntRect(-13, 0, 1, 1)}));
    EXPECT_EQ(size->leftInput()->input()->text(), "1");
    EXPECT_EQ(size->rightInput()->input()->text(), "1");
    EXPECT_EQ(origin->leftInput()->input()->text(), "-13");
    typeInto(*size->leftInput(), "1e6");
    EXPECT_EQ(tool.getCrop().cropRect.size, (Int2{4096, 1}));
}

}  // namespace
}  // namespace pemlark::editorscreentest
