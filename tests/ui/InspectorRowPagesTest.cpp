// Pages, sheets and popovers opened from inspector rows while the rows are rebuilt under them, over
// a real project's Editor: the IK target's list of a rig left with the bone tools' Back, whose row
// the layer's blend mode takes over, and the library (pushed and as a sheet), the frame-marker
// picker and the colour picker, each opened from a row that is pooled and handed to another row of
// its kind. What such a page reports reaches neither row, and the page closes.
#include "EditorInspectorTestSupport.hpp"
#include "InspectorTestSupport.hpp"
#include "LayerPanelTestSupport.hpp"

#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/FrameMarker.hpp"
#include "engine/toolkit/inspector/LibraryResourceHandle.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/tools/bone/BoneTool.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/inspector/ColorControlCell.hpp"
#include "engine/ui/inspector/DropDownControlCell.hpp"
#include "engine/ui/inspector/FrameMarkerPickerControlCell.hpp"
#include "engine/ui/inspector/LibraryControlCell.hpp"
#include "engine/ui/library/LibraryViewController.hpp"
#include "engine/ui/properties/LayerPropertiesPanel.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using inspectortest::shownPicker;

Bone rigBone(std::string name, int64_t parent) {
    Bone b;
    b.name = std::move(name);
    b.parentIndex = parent;
    b.bindPose = BonePose{{0, 0}, 0, 50};
    return b;
}

class InspectorRowPages : public inspectortest::EditorInspectorFixture {
protected:
    void SetUp() override {
        EditorEditsFixture::SetUp();
        test::useProgramLook();
        makeHost({360, 900});
    }
    // The rows rebuilt twice in one turn: the first rebuild pools the rows it drops, the second
    // hands them to the rows it brings.
    void rebuildTwice(std::vector<InspectorControlGroup> between, std::vector<InspectorControlGroup> after) {
        host->inspector->setControlGroups(std::move(between));
        host->inspector->setControlGroups(std::move(after));
    }
    static std::vector<InspectorControlGroup> one(AnyInspectorControl control) {
        return {InspectorControlGroup(std::vector<AnyInspectorControl>{std::move(control)})};
    }
};

// The whole road of the fault: Properties of an animation layer with a rig of two bones, the IK
// target's list open, the bone tools left with Back while it stays open, the rows rebuilt under it
// (the rig's rows gone, then the layer's rows back) so that the blend mode takes the list's row.
// Two taps on the list's rows change nothing in the project, and the list closes; the blend mode
// row then opens its own list.
TEST_F(InspectorRowPages, TheIKTargetsListLeftOpenAfterTheBoneToolsReachesNothingWhenItsRowGoesToTheBlendMode) {
    const auto walk = addTimelineLayer(clip(), "walk");
    walk->effects = std::vector<GUID>{bones->id()};
    bones->effectTargetId = walk->id();
    bones->bones = {rigBone("B0", -1), rigBone("B1", 0)};
    const BlendMode blendBefore = walk->blendMode;
    state().selectedAnimationLayer = walk->id();
    state().selectedEffect = bones->id();
    ed().setSelectedTool(ToolType::bone);
    ed().toolOf<BoneTool>(ToolType::bone).setSelectedBoneIndex(1);
    const auto panelHost = std::make_shared<test::PanelHost>(editor().editor());
    const auto panel = [&] { return layerPropertyGroups(panelHost, walk->id(), walk->type()); };

    host->show(panel());
    const GUID targetId("bone_ik_trg_bones");
    const auto row = host->cell<DropDownControlCell>(targetId);
    ASSERT_TRUE(row) << "the IK target's row";
    host->tap(*row);
    host->settle();
    const auto list = row->presentedDropdown();
    ASSERT_TRUE(list);
    ASSERT_EQ(host->depth(), 2u);

    // The bone tools' Back, the rows rebuilt as the tool and then the selection change.
    ed().setSelectedTool(ToolType::transform);
    const std::vector<InspectorControlGroup> withoutTheRig = panel();
    deselectEffects(editor(), false);
    rebuildTwice(withoutTheRig, panel());
    ASSERT_TRUE(row->control());
    EXPECT_EQ(row->control()->id, GUID("blend_mode_walk")) << "the list's row now shows the blend mode";

    const size_t stepsBefore = steps();
    for (const int64_t item : {1, 0}) {  // B0, then None
        const auto cell = list->collectionView()->cell(list->rowId(0, item));
        ASSERT_TRUE(cell) << item;
        list->collectionViewProDidTap(*list->collectionView(), *cell);
    }
    EXPECT_EQ(walk->blendMode, blendBefore) << "the layer's blend mode";
    EXPECT_EQ(bones->bones[1].constraints.ikTargetBoneIndex, -1) << "the bone's IK target";
    EXPECT_EQ(steps(), stepsBefore) << "no undo step";

    host->update();
    host->settle();
    EXPECT_EQ(host->depth(), 1u) << "the list closed with its row";
    host->tap(*row);
    host->settle();
    ASSERT_TRUE(row->presentedDropdown());
    EXPECT_NE(row->presentedDropdown(), list) << "the blend mode's own list";
}

// A page opened from a row (A), the rows rebuilt so that A's row is pooled and handed to another
// row of its kind (B), then the page reports a pick: neither A nor B hears it, and the page
// closes once the rebuild is over.
TEST_F(InspectorRowPages, APageWhoseRowWasHandedToAnotherRowReachesNeitherAndCloses) {
    auto marked = std::make_shared<SymbolLayer>(AnimationClipHandle{GUID("inner")}, GUID("marked"));
    auto other = std::make_shared<SymbolLayer>(AnimationClipHandle{GUID("inner")}, GUID("other"));
    clip().layers.add(marked);
    clip().layers.add(other);
    std::vector<std::string> heard;
    const auto library = [&heard](const std::string& id, bool sheet) {
        return LibraryControl{.id = GUID(id), .label = id, .presentAsSheet = sheet, .current = [] { return std::string(); },
                              .onChange = [&heard, id](const LibraryResourceHandle&) { heard.push_back(id + " picked"); },
                              .onDisappeared = [&heard, id] { heard.push_back(id + " gone"); }};
    };
    const auto colour = [&heard](const std::string& id) {
        return ColorControl{.id = GUID(id), .label = id, .current = [] { return Fill::color(RGBAColor::white); },
                            .onChange = [&heard, id](const ContinuousValue<Fill>&) { heard.push_back(id + " coloured"); }};
    };
    const auto top = [this]() -> std::shared_ptr<ui::ViewController> {
        return host->inspector->navigationController()->viewControllers().back();
    };
    const auto pushedOrSheet = [this](ui::ViewController& page) {
        const auto& stack = host->inspector->navigationController()->viewControllers();
        return std::any_of(stack.begin(), stack.end(), [&](const auto& c) { return c.get() == &page; }) ||
               host->root().presentedViewController().get() == &page;
    };
    struct Case {
        const char* name;
        AnyInspectorControl a, b;
        // Opens the page from the row and gives it.
        std::function<std::shared_ptr<ui::ViewController>(InspectorControlCell&)> open;
        // What the page reports of a pick.
        std::function<void(InspectorControlCell&, ui::ViewController&)> pick;
        std::function<bool(ui::ViewController&)> shown;
    };
    const auto openLibrary = [&](InspectorControlCell& row) {
        static_cast<LibraryControlCell&>(row).openLibrary();
        host->settle();
        const auto sheet = host->root().presentedViewController();
        return sheet ? sheet : top();
    };
    const auto pickResource = [](InspectorControlCell& row, ui::ViewController& page) {
        static_cast<LibraryControlCell&>(row).didSelect(static_cast<LibraryViewController&>(page),
                                                        LibraryResourceHandle::animation(GUID("clip")));
    };
    const std::vector<Case> cases = {
        {"the library pushed", library("a", false), library("b", false), openLibrary, pickResource, pushedOrSheet},
        {"the library as a sheet", library("a", true), library("b", true), openLibrary, pickResource, pushedOrSheet},
        {"the frame-marker picker", FrameMarkerPickerControl{GUID("a"), marked->id()},
         FrameMarkerPickerControl{GUID("b"), other->id()},
         [&](InspectorControlCell& row) -> std::shared_ptr<ui::ViewController> {
             static_cast<FrameMarkerPickerControlCell&>(row).openPicker();
             host->settle();
             return top();
         },
         [](InspectorControlCell& row, ui::ViewController& page) {
             LibraryResourceHandle marker = LibraryResourceHandle::resource(LibraryItemType::frameMarker, GUID("inner"));
             marker.marker = FrameMarker{2, 4, "walk", std::nullopt, false};
             static_cast<FrameMarkerPickerControlCell&>(row).didSelect(static_cast<LibraryViewController&>(page), marker);
         },
         pushedOrSheet},
        {"the colour picker", colour("a"), colour("b"),
         [&](InspectorControlCell& row) -> std::shared_ptr<ui::ViewController> {
             host->tap(*static_cast<ColorControlCell&>(row).toolbar()->groups().front()->items.front()->type.button);
             host->settle();
             return shownPicker(*host->screen);
         },
         [](InspectorControlCell&, ui::ViewController& page) {
             static_cast<ColorPickerViewController&>(page).delegate()->colorPickerDidSelectPrimaryColor(
                 {ColorInfo{RGBAColor::black, std::nullopt}, ContinuousInputState::began | ContinuousInputState::ended});
         },
         [](ui::ViewController& page) { return page.isViewLoaded() && page.view()->window() != nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        makeHost({360, 900});
        host->show(one(c.a));
        const auto row = host->cell<InspectorControlCell>(GUID("a"));
        ASSERT_TRUE(row);
        const auto page = c.open(*row);
        ASSERT_TRUE(page);
        ASSERT_TRUE(c.shown(*page)) << "open";

        const size_t stepsBefore = steps();
        rebuildTwice({}, one(c.b));
        ASSERT_EQ(host->cell<InspectorControlCell>(GUID("b")), row) << "the row handed to the other control";
        c.pick(*row, *page);
        EXPECT_EQ(heard, std::vector<std::string>{}) << "neither row's control";
        EXPECT_EQ(steps(), stepsBefore);
        EXPECT_FALSE(marked->keyframes || other->keyframes) << "no marker applied";

        host->update();
        host->settle();
        EXPECT_FALSE(c.shown(*page)) << "closed with its row";
        EXPECT_EQ(host->depth(), 1u);
        EXPECT_EQ(heard, std::vector<std::string>{}) << "nor told of its going";
        host.reset();
    }
}

}  // namespace
}  // namespace pemlark
