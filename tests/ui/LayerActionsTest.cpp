// The layer column's popovers: which entries a layer row offers for each kind of layer and
// selection, the onion-skin toggle and the add popover's new layers as single undo steps (next to
// the selected layer, inside an open group, a group taking the selected siblings in), the picked
// files' kind reset after a pick, and the layer popover opened by a second tap on the selected row.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "engine/ui/timeline/TimelineLayerActions.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/ui/TimelinePanelFixture.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace pemlark {
namespace {

std::set<std::string> layerEntries(const std::shared_ptr<ActionsPopover>& menu) {
    std::set<std::string> out;
    if (menu)
        for (const auto& g : menu->actions)
            for (const auto& a : g.actions) out.insert(a.title);
    return out;
}

void runLayerEntry(const std::shared_ptr<ActionsPopover>& menu, const std::string& title) {
    ASSERT_TRUE(menu);
    for (const auto& g : menu->actions)
        for (const auto& a : g.actions)
            if (a.title == title) return a.onPress();
    FAIL() << "no entry " << title;
}

class LayerActionsTest : public test::TimelinePanelFixture {
protected:
    template <class L>
    std::shared_ptr<L> addTop(std::shared_ptr<L> layer) {
        clip().layers.add(layer);
        clip().data.animationLayerOrder.push_back(layer->id());
        clip().markLayerAsAdded(layer->id());
        return layer;
    }
    ProjectEditState& state() { return editor().mutableEditState(); }
    std::shared_ptr<LayerCell> rowCell(const std::string& id) {
        const auto list = timeline.lock()->views().layerColumn.lock();
        return list ? std::dynamic_pointer_cast<LayerCell>(list->collectionView()->cell(GUID(id))) : nullptr;
    }
    std::shared_ptr<ActionsPopover> actionsOf(const std::string& id) {
        return timeline.lock()->layerActions().makeLayerActions(GUID(id), rowCell(id));
    }
};

TEST_F(LayerActionsTest, EachKindOfLayerOffersItsEntries) {
    open();
    addTop(std::make_shared<BackgroundLayer>(GUID("bg")));
    addTimelineLayer(clip(), "low", {{1, 4}});
    addTimelineLayer(clip(), "walk", {{1, 4}});
    auto sound = addTimelineLayer(clip(), "sound", {{1, 4}});
    sound->isAudioLayer = true;
    addGroup("G");
    addTop(std::make_shared<CameraLayer>(GUID("cam")));
    state().selectedAnimationLayer = GUID("walk");
    show();

    const std::set<std::string> everyLayer = {"editor.rename", "layer.action.lock"};
    const std::set<std::string> content = {"editor.copy", "editor.duplicate", "layer.action.clear", "editor.delete"};
    const std::set<std::string> drawings = {"layer.action.enable_onion_skin", "layer.action.lock_alpha",
                                            "editor.set_fill_reference", "editor.focus"};
    const std::set<std::string> bySelection = {"layer.action.create_symbol", "layer.action.rasterize"};
    struct Case {
        std::string layer;
        std::vector<std::set<std::string>> present;
        std::set<std::string> absent;
    };
    const Case cases[] = {
        {"bg", {everyLayer, bySelection}, {"editor.copy", "editor.duplicate", "editor.focus", "layer.action.clear", "editor.delete"}},
        {"cam", {everyLayer, {"editor.focus", "layer.action.clear"}}, {"editor.copy", "editor.duplicate", "layer.action.lock_alpha"}},
        {"sound", {everyLayer, content},
         {"layer.action.enable_onion_skin", "editor.focus", "layer.action.lock_alpha", "editor.set_fill_reference",
          "layer.action.hide_mask"}},
        {"G", {everyLayer, content, {"editor.set_fill_reference", "editor.focus"}}, {"layer.action.lock_alpha", "layer.action.enable_onion_skin"}},
        {"walk", {everyLayer, content, drawings, bySelection, {"layer.action.merge_down"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        const auto entries = layerEntries(actionsOf(c.layer));
        for (const auto& set : c.present)
            for (const auto& e : set) EXPECT_TRUE(entries.contains(e)) << e;
        for (const auto& e : c.absent) EXPECT_FALSE(entries.contains(e)) << e;
    }
    // The group has mask entries, the audio layer none (its masking group would hold them).
    EXPECT_GT(actionsOf("G")->actions.size(), actionsOf("sound")->actions.size());

    // The lowest sibling never merges down; without a selected layer no symbol, rasterize or merge.
    state().selectedAnimationLayer = GUID("bg");
    EXPECT_FALSE(layerEntries(actionsOf("walk")).contains("layer.action.merge_down"));
    EXPECT_FALSE(layerEntries(actionsOf("walk")).contains("layer.action.create_symbol")) << "the selected layer is the background";
    state().selectedAnimationLayer.reset();
    const auto none = layerEntries(actionsOf("walk"));
    for (const char* e : {"layer.action.create_symbol", "layer.action.rasterize", "layer.action.merge_down"}) EXPECT_FALSE(none.contains(e)) << e;

    // Hidden rows offer show all; a layer the clip lacks gets no popover.
    state().hiddenChannelsOrGroupsPerAnimationLayer[GUID("walk")] = {{GUID("walk"), KeyframeChannel::channel("rot")}};
    EXPECT_TRUE(layerEntries(actionsOf("walk")).contains("layer.action.show_all_properties"));
    EXPECT_FALSE(timeline.lock()->layerActions().makeLayerActions(GUID("nowhere"), nullptr));
}

TEST_F(LayerActionsTest, TogglesAndLockAreOneNamedStepEach) {
    open();
    auto walk = addTimelineLayer(clip(), "walk", {{1, 4}});
    state().selectedAnimationLayer = GUID("walk");
    show();
    const size_t steps = history().undoStack().size();
    runLayerEntry(actionsOf("walk"), "layer.action.enable_onion_skin");
    EXPECT_TRUE(walk->onionSkinEnabled);
    ASSERT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.layer_toggle_onion_skin");
    EXPECT_TRUE(layerEntries(actionsOf("walk")).contains("layer.action.disable_onion_skin"));
    runLayerEntry(actionsOf("walk"), "layer.action.lock_alpha");
    EXPECT_TRUE(walk->alphaLock);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.layer_toggle_alpha_lock");
    runLayerEntry(actionsOf("walk"), "layer.action.lock");
    EXPECT_TRUE(walk->locked);
    EXPECT_EQ(history().undoStack().size(), steps + 3);
    history().undo();
    history().undo();
    history().undo();
    EXPECT_FALSE(walk->onionSkinEnabled || walk->alphaLock || walk->locked);

    // A toggle built for the state shown sets its opposite even when pressed late.
    const auto menu = actionsOf("walk");
    walk->onionSkinEnabled = true;
    runLayerEntry(menu, "layer.action.enable_onion_skin");
    EXPECT_TRUE(walk->onionSkinEnabled);
}

TEST_F(LayerActionsTest, TheAddPopoverPlacesNewLayersNextToTheSelectedOne) {
    open();
    addTimelineLayer(clip(), "a", {{1, 4}});
    addTimelineLayer(clip(), "b", {{1, 4}});
    addTimelineLayer(clip(), "c", {{1, 4}});
    auto group = addGroup("G");
    TimelineViewController& t = show();
    state().selectedAnimationLayer.reset();
    EXPECT_FALSE(t.layerActions().showAddActions()) << "no selected layer";
    state().selectedAnimationLayer = GUID("a");
    settle();
    auto menu = t.layerActions().showAddActions();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->options.accessibilityId, "timeline/addActionsPopover");
    ASSERT_EQ(menu->actions.size(), 2u);
    EXPECT_EQ(menu->actions[0].actions.front().title, "layer.camera.short");
    const auto order = [&] { return clip().data.animationLayerOrder; };
    const auto at = [&](const std::string& id) {
        const auto o = order();
        return std::find(o.begin(), o.end(), GUID(id)) - o.begin();
    };
    const std::vector<GUID> original = order();

    // A frame-by-frame layer directly above the selected one, as one step.
    const size_t steps = history().undoStack().size();
    runLayerEntry(menu, "layer");
    ASSERT_EQ(order().size(), original.size() + 1);
    const GUID added = order()[at("a") + 1];
    EXPECT_EQ(at("b"), at("a") + 2);
    EXPECT_EQ(clip().layers[added]->type(), LayerType::standard);
    EXPECT_EQ(state().selectedAnimationLayer, added) << "the new layer is selected";
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    history().undo();
    EXPECT_EQ(order(), original);

    // A group with b and c selected takes both in, in order, and clears the secondary selection.
    state().selectedAnimationLayer = GUID("b");
    state().secondarySelectedAnimationLayers = {GUID("c")};
    settle();
    runLayerEntry(t.layerActions().showAddActions(), "layer.group.short");
    const auto made = std::dynamic_pointer_cast<GroupLayer>(clip().layers[state().selectedAnimationLayer.value_or(GUID("b"))]);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->children, (std::vector<GUID>{GUID("b"), GUID("c")}));
    EXPECT_EQ(order()[at("a") + 1], made->id()) << "where b was";
    EXPECT_TRUE(state().secondarySelectedAnimationLayers.empty());
    EXPECT_EQ(history().undoStack().size(), steps + 1) << "add and move are one step";
    history().undo();
    EXPECT_EQ(order(), original);

    // An open group takes the new layer on top of its children; a collapsed one gets it beside.
    state().selectedAnimationLayer = GUID("G");
    state().secondarySelectedAnimationLayers.clear();
    settle();
    runLayerEntry(t.layerActions().showAddActions(), "layer.transform");
    EXPECT_EQ(group->children.size(), 1u);
    EXPECT_EQ(order(), original);
    history().undo();
    group->collapsed = true;
    settle();
    runLayerEntry(t.layerActions().showAddActions(), "layer.transform");
    EXPECT_TRUE(group->children.empty());
    ASSERT_EQ(order().size(), original.size() + 1);
    EXPECT_EQ(order().back(), state().selectedAnimationLayer.value_or(GUID("G"))) << "above the group";

    // With a camera the first entry is the transform layer.
    addTop(std::make_shared<CameraLayer>(GUID("cam")));
    clip().data.cameraLayer = GUID("cam");
    EXPECT_EQ(t.layerActions().showAddActions()->actions[0].actions.front().title, "layer.transform");
}

TEST_F(LayerActionsTest, APickResetsTheKindAndASequenceOfUnreadableFilesAlertsOnce) {
    open();
    addTimelineLayer(clip(), "a", {{1, 4}});
    state().selectedAnimationLayer = GUID("a");
    TimelineViewController& t = show();
    int alerts = 0;
    AutoremovedObservers observers;
    observers.add(Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; }));
    t.layerActions().setPendingImportKind(TimelineLayerActions::FileImportTypeId::imageSequence);
    const size_t layers = clip().data.animationLayerOrder.size();
    t.layerActions().importPickedDocuments({"/nonexistent/1.png", "/nonexistent/2.png", "/nonexistent/3.png"});
    EXPECT_EQ(t.layerActions().pendingImportKind(), TimelineLayerActions::FileImportTypeId::unknown);
    // The progress screen animates in and out on the test clock.
    for (int i = 0; i < 20 && alerts == 0; ++i) settle();
    EXPECT_EQ(alerts, 1) << "one alert for the files that could not be read";
    EXPECT_EQ(clip().data.animationLayerOrder.size(), layers + 1) << "the sequence's layer, without drawings";
    t.layerActions().setPendingImportKind(TimelineLayerActions::FileImportTypeId::audio);
    t.layerActions().importPickedDocuments({});
    EXPECT_EQ(t.layerActions().pendingImportKind(), TimelineLayerActions::FileImportTypeId::unknown) << "also without files";
    // The audio and image choices are alerts: off, each posts the notification. The sound's
    // picture import takes the sound of a movie picked there.
    const int before = alerts;
    std::vector<std::vector<std::string>> offered;
    observers.add(Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
        std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&](const std::shared_ptr<ui::AlertController>& alert) {
            std::vector<std::string> titles;
            for (const ui::AlertAction& action : alert->actions()) titles.push_back(action.title);
            offered.push_back(std::move(titles));
        }));
    t.layerActions().showAddAudioChoices();
    t.layerActions().showAddImageChoices();
    EXPECT_EQ(alerts, before + 2);
    const std::vector<std::vector<std::string>> expected = {
        {localized("alert.add_audio.record"), localized("library.import_from_files"), localized("library.import_from_photos"),
         localized("alert.cancel")},
        {localized("library.import_from_photos"), localized("library.import_from_files"), localized("alert.cancel")},
    };
    EXPECT_EQ(offered, expected);
}

TEST_F(LayerActionsTest, ASecondTapOnTheSelectedRowOpensItsActions) {
    open();
    addTimelineLayer(clip(), "walk", {{1, 4}});
    state().selectedAnimationLayer = GUID("walk");
    show();
    const auto tap = [&] {
        const auto cell = rowCell("walk");
        ASSERT_TRUE(cell);
        const graphics::Point p = cell->convertToView(graphics::Point{cell->bounds().size.width / 2, 25}, nullptr);
        ui::test::sendTouch(*window, 4, ui::TouchPhase::began, p, ui::mediaTime());
        ui::test::sendTouch(*window, 4, ui::TouchPhase::ended, p, ui::mediaTime());
        settle();
    };
    tap();
    EXPECT_TRUE(find("timeline/layer/actions"));
    EXPECT_TRUE(find("actions.editor.rename"));
    snapshot("layer-actions-light", Theme::light);
    snapshot("layer-actions-dark", Theme::dark);
}

}  // namespace
}  // namespace pemlark
