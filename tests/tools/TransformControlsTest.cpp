// The transform tool's controls on a real editor: which toolbar groups show for the current
// sub-tool, perspective and warp on a transformable layer through its effects (the alert and
// its actions), the actions a gizmo tap offers, and a transform layer's content box following
// its pivot.
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/layers/effects/PerspectiveEffect.hpp"
#include "engine/model/layers/effects/WarpEffect.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/core/Image.hpp"
#include "engine/tools/transform/ScalingMode.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "engine/tools/transform/TransformableLayerTransformSubTool.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/tools/TransformToolTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::test {
namespace {

// Runs the transform tool inside an editor set up by the base fixture and watches it through what
// it puts out: toolbar groups, alerts, popovers and steps on the undo stack. A typical test makes
// its layers, points the tool at one with use(), acts through the tool or through an action's own
// callback, and then reads the tool, the layer or the history back. Editor state, preferences and
// history are shared by the steps within a test, so later expectations build on earlier ones. The
// titles() helpers turn an alert or a menu group into plain strings, which lets a single
// comparison check wording, order and count.
class TransformControlsFixture : public TransformFixture {
protected:
    static std::vector<std::string> titles(const ui::AlertController& alert) {
        std::vector<std::string> out;
        for (const auto& a : alert.actions()) out.push_back(a.title);
        return out;
    }
    // The titles of one group of a menu; none without the menu or the group.
    static std::vector<std::string> titles(const ActionsPopover* menu, size_t group = 0) {
        std::vector<std::string> out;
        // An index past the last group gives an empty list instead of a read out of range, so a
        // missing group shows up as a failed comparison.
        if (menu && group < menu->actions.size())
            for (const auto& a : menu->actions[group].actions) out.push_back(a.title);
        return out;
    }
};

TEST_F(TransformControlsFixture, GroupsShowForTheCurrentSubTool) {
    auto pixel = painted(*drawing, "pix", 1, IntRect(0, 0, 8, 8));
    TransformTool& tool = use(pixel->id());
    const std::vector<ToolControls> groups = tool.createControls();
    // The count is asserted because groups[1] and the seven-entry lists below depend on it.
    ASSERT_EQ(groups.size(), 7u);
    // Asks enabledIf() of the groups anew at each call, so the one list made before the state
    // change can be read again after it without being rebuilt.
    const auto shown = [&] {
        std::vector<bool> out;
        for (const ToolControls& g : groups) out.push_back(g.enabledIf());
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false, false, false, false, false})) << "the pixel group";
    ASSERT_TRUE(groups[1].expandingToolbarButtons);
    EXPECT_EQ(groups[1].expandingToolbarButtons->size(), 5u) << "snapping, modes, filter, two flips";
    TransformToolState s;
    // With this off, the same pixel layer is handled as a whole layer, so index 0 takes over from
    // index 1 although the selection has not changed.
    s.smartPixelEditModeSwitching = false;
    tool.setState(s);
    ed().refresh();
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false, false, false, false, false})) << "the layer group";
}

// A choice from a picker of the toolbar shows on its button at once, icon and label: the
// scaling mode and the resizing filter of the pixel group, chosen through their menus.
TEST_F(TransformControlsFixture, APickedModeOrFilterShowsOnItsButton) {
    auto pixel = painted(*drawing, "pix", 1, IntRect(0, 0, 8, 8));
    TransformTool& tool = use(pixel->id());
    const std::vector<ToolControls> groups = tool.createControls();
    ASSERT_TRUE(groups.size() > 1 && groups[1].expandingToolbarButtons);
    // Refers into groups, which therefore has to outlive it; the assertion above has checked the
    // buttons before they are dereferenced.
    const auto& items = *groups[1].expandingToolbarButtons;
    const std::shared_ptr<ui::ViewController> host = std::static_pointer_cast<ui::ViewController>(ed().viewController());
    ASSERT_TRUE(host);
    // Finds the open menu among the host's children. It returns the first one it meets, so a menu
    // left over from an earlier case would hide the new one.
    const auto shownMenu = [&]() -> std::shared_ptr<ActionsPopover> {
        for (const auto& child : host->children())
            if (auto menu = std::dynamic_pointer_cast<ActionsPopover>(child)) return menu;
        return nullptr;
    };
    struct Case {
        const char* name;
        size_t item;    // in the pixel group: snapping, modes, filter, the flips
        size_t choice;  // in the menu
        // These are views, so the text that iconName and labelKey return must outlive the table.
        std::string_view icon, label;
        // Called after the press; it captures the tool by reference and so reads the value of that
        // moment, not the one from when the table was built.
        std::function<bool()> chosen;
    };
    // Item and choice are positions: item 1 with choice 2 is the perspective row of the modes
    // menu, item 2 with choice 0 the nearest-neighbour row of the filter menu. Reordering either
    // menu or the pixel group means changing these numbers.
    const Case cases[] = {
        {"the scaling mode", 1, 2, iconName(ScalingMode::perspective), labelKey(ScalingMode::perspective),
         [&] { return tool.scalingMode == ScalingMode::perspective; }},
        {"the resizing filter", 2, 0, iconName(TransformToolState::ResizingFilter::nearestNeighbor),
         labelKey(TransformToolState::ResizingFilter::nearestNeighbor),
         [&] { return tool.state().resizingFilter == TransformToolState::ResizingFilter::nearestNeighbor; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto button = std::dynamic_pointer_cast<SingleToolbarButton>(items[c.item]);
        ASSERT_TRUE(button);
        button->press();
        const std::shared_ptr<ActionsPopover> menu = shownMenu();
        // Tested from left to right, so a missing menu, an empty menu or a short group stops the
        // test before the row is indexed.
        ASSERT_TRUE(menu && !menu->actions.empty() && c.choice < menu->actions[0].actions.size());
        menu->actions[0].actions[c.choice].onPress();
        // The tool's own value is checked first; without it, a matching title or icon would say
        // nothing about the choice having been taken.
        ASSERT_TRUE(c.chosen());
        // No refresh runs between the choice and this check, so the button has to be brought up to
        // date by the choice itself.
        EXPECT_EQ(button->title(), localized(c.label));
        ASSERT_TRUE(button->imageView()->image());
        // Compares pixels and not image objects, so a newly made image of the same icon counts as
        // equal.
        EXPECT_EQ(button->imageView()->image()->pixels(), Icon{c.icon}.image()->pixels()) << "the choice's icon";
        // Takes the menu off the host; otherwise shownMenu() would find it again in the next case
        // and the filter's row would be pressed in the modes menu.
        menu->removeFromParent();
    }
}

TEST_F(TransformControlsFixture, PerspectiveAndWarpOfALayerGoThroughItsEffects) {
    auto text = contentLayer<TextLayer>("text");
    TransformTool& tool = use(text->id());
    ASSERT_TRUE(tool.currentSubTool());
    ASSERT_EQ(tool.currentSubTool()->type(), TransformSubToolType::transformableLayer);

    // Without a warp effect: an alert with "add effect" and "cancel"; the mode waits.
    const std::shared_ptr<ui::AlertController> alert = alertPostedBy([&] { tool.setScalingMode(ScalingMode::warp); });
    ASSERT_TRUE(alert);
    EXPECT_EQ(titles(*alert), (std::vector<std::string>{localized("alert.transform_add_effect"), localized("alert.cancel")}));
    EXPECT_EQ(tool.scalingMode, ScalingMode::uniform);

    // Adding the effect sets the mode and says so.
    std::string message;
    // The listener writes into the local message, and the returned function unsubscribes it. It is
    // called right after the action, so no later message can overwrite the one under test or write
    // to a variable that is gone.
    const auto remove = ed().notifications().on<std::string>(std::string(EDITOR_MESSAGE_NOTIFICATION),
                                                             [&](std::string m) { message = m; });
    // Index 0 is "add effect", as the title list above has fixed; the handler gets its own action
    // as argument.
    alert->actions()[0].handler(alert->actions()[0]);
    remove();
    EXPECT_EQ(tool.scalingMode, ScalingMode::warp);
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(TransformableLayerTransformSubTool::findEffect(*text, ed(), LayerType::warpEffect));

    // The gizmo shows the effect's evaluated grid while it is visible, the rest grid once hidden.
    const std::shared_ptr<BaseLayer> warp = TransformableLayerTransformSubTool::findEffect(*text, ed(), LayerType::warpEffect);
    // Writes to the evaluated render data and leaves the effect's own grid alone. A moved point 5
    // in the next check can therefore only have been read from the evaluated values.
    editor().currentRenderData().withRenderData<WarpEffect::RenderData>(
        warp->id(), [](WarpEffect::RenderData& d) { d.warp.offsets[5] = {0.1f, 0}; });
    TransformableLayerTransformSubTool& sub = tool.transformableLayerTransformSubTool();
    EXPECT_EQ(sub.getWarpOffsets().offsets[5], (Float2{0.1f, 0}));
    // Only the flag changes; the render data still holds the moved point, so the rest grid that
    // follows is due to the visibility alone.
    warp->visible = false;
    EXPECT_EQ(sub.getWarpOffsets(), restWarpGrid());
    warp->visible = true;

    // With the effect there, the mode changes at once; a pixel layer's alert also offers its contents.
    EXPECT_FALSE(alertPostedBy([&] { tool.setScalingMode(ScalingMode::warp); }));
    auto pixel = painted(*drawing, "pix", 1, IntRect(0, 0, 8, 8));
    TransformToolState s;
    // Set before use(), so that the pixel layer comes up with the transformable-layer sub-tool,
    // where perspective goes through an effect and an alert is needed.
    s.smartPixelEditModeSwitching = false;
    tool.setState(s);
    TransformTool& again = use(pixel->id());
    ASSERT_EQ(again.currentSubTool()->type(), TransformSubToolType::transformableLayer);
    const auto pixelAlert = alertPostedBy([&] { again.setScalingMode(ScalingMode::perspective); });
    ASSERT_TRUE(pixelAlert);
    EXPECT_EQ(pixelAlert->actions().size(), 3u);
    // Index 1 is the choice that enters the contents, the one action more than the two a text
    // layer gets.
    pixelAlert->actions()[1].handler(pixelAlert->actions()[1]);
    EXPECT_TRUE(selection(ed())) << "editing the contents selects them all";
    // The mode asked for before the alert is taken up by this choice too, not just by adding an
    // effect.
    EXPECT_EQ(again.scalingMode, ScalingMode::perspective);
}

TEST_F(TransformControlsFixture, GizmoOffsetsOfALayerAreWrittenIntoItsEffectsAsOneStepEach) {
    auto text = contentLayer<TextLayer>("text");
    TransformTool& tool = use(text->id());
    TransformableLayerTransformSubTool& sub = tool.transformableLayerTransformSubTool();
    // Gives the name of the newest step, or an empty string for an empty stack, on which back()
    // must not be called.
    const auto stepName = [&] {
        return history().undoStack().empty() ? std::string() : HistoryManager::getEditName(history().undoStack().back());
    };
    // Without an effect nothing is written.
    const size_t before = history().undoStack().size();
    // Not even an empty step may appear, or one undo would seem to do nothing.
    sub.applyPerspectiveOffsets({PerspectiveTransformOffsets{}, ContinuousInputState::ended});
    EXPECT_EQ(history().undoStack().size(), before);

    // Perspective: a hidden effect is shown in the same step as its four corners.
    const auto addPerspective = alertPostedBy([&] { tool.setScalingMode(ScalingMode::perspective); });
    ASSERT_TRUE(addPerspective);
    addPerspective->actions()[0].handler(addPerspective->actions()[0]);
    const auto perspective =
        layerAs<PerspectiveEffect>(TransformableLayerTransformSubTool::findEffect(*text, ed(), LayerType::perspectiveEffect));
    ASSERT_TRUE(perspective);
    // Hidden directly on the model, outside the history, so the undo below can bring this state
    // back only through the drag's own step.
    perspective->visible = false;
    PerspectiveTransformOffsets corners;
    corners.p1 = {0.1f, 0.05f};
    corners.p3 = {-0.2f, 0};
    // Counted after the effect was added, so that any step made by adding it is not taken for the
    // drag's.
    const size_t steps = history().undoStack().size();
    // Both states in one report make a whole drag, pressed and released at once.
    sub.applyPerspectiveOffsets({corners, ContinuousInputState::began | ContinuousInputState::ended});
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(stepName(), "action.layer_transform");
    EXPECT_TRUE(perspective->visible);
    EXPECT_EQ(perspective->perspective, corners);
    EXPECT_EQ(currentEditState(ed()).selectedEffect, perspective->id());
    // A single undo has to take back both the corners and the visibility; had they been two steps,
    // one of them would still be in place.
    ASSERT_TRUE(history().undo());
    EXPECT_FALSE(perspective->visible);
    EXPECT_EQ(perspective->perspective, PerspectiveTransformOffsets{});

    // Warp: its points as keyframe values, no depth edit while every depth stays 0.
    const auto addWarp = alertPostedBy([&] { tool.setScalingMode(ScalingMode::warp); });
    ASSERT_TRUE(addWarp);
    addWarp->actions()[0].handler(addWarp->actions()[0]);
    const auto warp = layerAs<WarpEffect>(TransformableLayerTransformSubTool::findEffect(*text, ed(), LayerType::warpEffect));
    ASSERT_TRUE(warp);
    // A copy: changes to it reach the effect only through applyWarpOffsets.
    WarpTransformOffsets grid = warp->warp;
    // Points are stored width by width, so (1, 2) lies at 1 + 2 × width, which is 9 for a width of
    // 4. Reading the width from the grid keeps the index right for other sizes.
    grid.offsets[size_t(1 + 2 * grid.width)] = {0.2f, 0.1f};
    const size_t warpSteps = history().undoStack().size();
    sub.applyWarpOffsets({grid, ContinuousInputState::ended});
    EXPECT_EQ(history().undoStack().size(), warpSteps + 1);
    EXPECT_EQ(warp->warp.offsets[size_t(1 + 2 * grid.width)], (Float2{0.2f, 0.1f}));
    EXPECT_EQ(warp->warp.zOffsets, grid.zOffsets);

    // Depths are plain values of the same step.
    grid.zOffsets[3] = 0.5f;
    // Depth and flag are set together for index 3, and both have to arrive in the effect.
    grid.hasCustomZOffset[3] = true;
    // The grid goes in again with its point offsets as before, so the depth and its flag are all
    // that this step adds.
    sub.applyWarpOffsets({grid, ContinuousInputState::ended});
    EXPECT_EQ(history().undoStack().size(), warpSteps + 2);
    EXPECT_EQ(warp->warp.zOffsets[3], 0.5f);
    EXPECT_TRUE(warp->warp.hasCustomZOffset[3]);
    // Takes back just the second of the two warp steps: depth 3 goes from 0.5 to 0, while the
    // moved point belongs to the first.
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(warp->warp.zOffsets[3], 0.0f);
    EXPECT_EQ(warp->warp.offsets[size_t(1 + 2 * grid.width)], (Float2{0.2f, 0.1f})) << "the earlier step stays";
}

TEST_F(TransformControlsFixture, TheGizmoTapOffersPivotActions) {
    auto pixel = painted(*drawing, "pix", 1, IntRect(0, 0, 8, 8));
    TransformTool& tool = use(pixel->id());
    const std::shared_ptr<Preferences> preferences = ed().engine()->preferences();
    // Both preferences decide which rows the menu has, so they are fixed here and not left to
    // their defaults.
    preferences->setShowTemporaryPivotsInTransformTool(false);
    preferences->setPivotEditingEnabled(false);
    // The popover lives until the end of the full expression, so the raw pointer stays valid while
    // titles() copies the strings.
    EXPECT_EQ(titles(tool.makeActionsPopover().get()),
              (std::vector<std::string>{localized("tools.transform.enable_temporary_pivot")}));
    // Assigned directly, past setScalingMode and anything it might put up, because only the menu's
    // reaction to the mode matters here.
    tool.scalingMode = ScalingMode::perspective;
    EXPECT_NE(titles(tool.makeActionsPopover().get()).front(), localized("tools.transform.enable_temporary_pivot"))
        << "no temporary pivot in perspective";
    tool.scalingMode = ScalingMode::uniform;

    // Turning the temporary pivot on turns pivot editing on too.
    const auto menu = tool.makeActionsPopover();
    menu->actions[0].actions[0].onPress();
    ed().refresh();
    EXPECT_TRUE(preferences->showTemporaryPivotsInTransformTool());
    EXPECT_TRUE(preferences->pivotEditingEnabled());
    // The pivot is relative to the box, so it starts out at the box's centre.
    EXPECT_EQ(tool.temporaryRelativePivot, (Float2{0.5f, 0.5f}));
    // The menu has grown from one row to two, and the temporary pivot's row has moved from index 0
    // to index 1; code that presses rows by number has to allow for that.
    const auto on = titles(tool.makeActionsPopover().get());
    EXPECT_EQ(on, (std::vector<std::string>{localized("tools.transform.disable_pivot_edit"),
                                            localized("tools.transform.disable_temporary_pivot")}));
    // The preferences belong to the engine and not to the tool, so they are put back to the values
    // the test began with.
    preferences->setShowTemporaryPivotsInTransformTool(false);
    preferences->setPivotEditingEnabled(false);
}

TEST_F(TransformControlsFixture, TheLayerActionsOfferAMergeDownAboveTheFirstLayer) {
    auto first = painted(*drawing, "first", 1, IntRect(0, 0, 8, 8));
    auto second = painted(*drawing, "second", 2, IntRect(0, 0, 8, 8));
    state().selectedDrawing = drawing->id();
    const auto layerGroup = [&](const GUID& id) {
        TransformTool& tool = use(id);
        // Chosen again after use() and right before the menu is made, so the offer does not depend
        // on which drawing use() leaves selected.
        state().selectedDrawing = drawing->id();
        const auto menu = tool.makeActionsPopover();
        // The pixel sub-tool offers the temporary pivot first, then the layer's actions.
        return titles(menu.get(), 1);
    };
    EXPECT_EQ(layerGroup(first->id()), (std::vector<std::string>{localized("editor.duplicate")}));
    // The upper layer has one beneath it to merge into; the lowest has none, so its list ends at
    // duplicate.
    EXPECT_EQ(layerGroup(second->id()),
              (std::vector<std::string>{localized("editor.duplicate"), localized("layer.action.merge_down")}));
}

// A gizmo tap whose press began before the last tap's actions came up (the run of taps it ended
// reported the last tap then) shows the actions of what is selected now in their place: one
// popover of actions, never two over each other.
TEST_F(TransformControlsFixture, TheActionsOfALaterTapTakeThePlaceOfThoseShown) {
    auto first = painted(*drawing, "first", 1, IntRect(0, 0, 8, 8));
    auto second = painted(*drawing, "second", 2, IntRect(0, 0, 8, 8));
    const std::shared_ptr<ui::ViewController> host = std::static_pointer_cast<ui::ViewController>(ed().viewController());
    ASSERT_TRUE(host);
    // Collects all the popovers instead of stopping at the first, so two lying over each other
    // would be counted as 2.
    const auto shownMenus = [&] {
        std::vector<std::shared_ptr<ActionsPopover>> menus;
        for (const auto& child : host->children())
            if (auto menu = std::dynamic_pointer_cast<ActionsPopover>(child)) menus.push_back(std::move(menu));
        return menus;
    };
    TransformTool& tool = use(first->id());
    state().selectedDrawing = drawing->id();
    tool.showActions();
    ASSERT_EQ(shownMenus().size(), 1u);
    // The first menu is left open here, so the second showActions() meets it still among the
    // host's children.
    use(second->id());
    state().selectedDrawing = drawing->id();
    // Goes through the reference from the first use(): the tool is the same, just the layer it
    // works on has changed.
    tool.showActions();
    const auto menus = shownMenus();
    ASSERT_EQ(menus.size(), 1u) << "the first tap's actions gave way";
    // "Merge down" is offered for the upper layer alone, so its presence proves that the menu left
    // is the later one.
    EXPECT_EQ(titles(menus.front().get(), 1),
              (std::vector<std::string>{localized("editor.duplicate"), localized("layer.action.merge_down")}))
        << "the second layer's actions";
    menus.front()->removeFromParent();
}

TEST_F(TransformControlsFixture, ATransformLayersBoxFollowsItsPivot) {
    auto layer = contentLayer<TransformLayer>("tl");
    layer->contentBounds = Rect(0, 0, 40, 20);
    TransformTool& tool = use(layer->id());
    ASSERT_TRUE(tool.currentSubTool());
    TransformChange change;
    // Only the pivot is set; the rest of the change stays unset, so the box's move has no other
    // cause.
    change.newPivot = Float2{100, 50};
    // Here the caller opens, names and closes the step. The calls of applyPerspectiveOffsets and
    // applyWarpOffsets above do without this and still make a step of their own.
    history().beginEdits();
    history().setEditName("action.layer_transform");
    tool.transformableLayerTransformSubTool().applyTransformChange({change, ContinuousInputState::began | ContinuousInputState::ended});
    history().endEdits();
    // The box is centred on the pivot with its size kept: 100 − 40 / 2 = 80 and 50 − 20 / 2 = 40.
    EXPECT_EQ(layer->contentBounds, Rect(80, 40, 40, 20));
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.layer_transform");
    pemlark::undo(ed());
    EXPECT_EQ(layer->contentBounds, Rect(0, 0, 40, 20));
}

TEST_F(TransformControlsFixture, ADoubleTapEntersWhatTheLayerHolds) {
    auto text = contentLayer<TextLayer>("text");
    TransformTool& tool = use(text->id());
    tool.transformableLayerTransformSubTool().handleDoubleTap(std::nullopt);
    EXPECT_EQ(ed().selectedTool(), ToolType::text) << "a text layer: the text tool";

    auto child = painted(*drawing, "child", 1, IntRect(0, 0, 8, 8));
    auto withChild = group("g", {child->id()});
    auto empty = group("e", {});
    // use() is called anew for each layer, because the double tap before it may have changed both
    // the tool and the selection.
    TransformTool& again = use(empty->id());
    again.transformableLayerTransformSubTool().handleDoubleTap(std::nullopt);
    EXPECT_EQ(ed().selectedLayer(), empty->id()) << "an empty group does nothing";
    // The group itself is selected first, so only the double tap can bring the selection to its
    // child.
    TransformTool& third = use(withChild->id());
    third.transformableLayerTransformSubTool().handleDoubleTap(std::nullopt);
    EXPECT_EQ(ed().selectedLayer(), child->id()) << "a group in a drawing: its first child";
}

}  // namespace
}  // namespace pemlark::test
