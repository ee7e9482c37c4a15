// The layer column's rows and cells and what its gestures run: selection of layers and property
// rows, rename, delete, duplicate, lock, collapse, and the visibility and sound toggles.
#include "engine/ui/timeline/TimelineViewController.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/layers/LayerMaskActions.hpp"
#include "engine/ui/layers/LayerPropertyListView.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/Button.hpp"

namespace pemlark {

std::shared_ptr<FlattenedHierarchy> TimelineViewController::getLayerHierarchy(LayersView&) { return layerHierarchy; }

std::shared_ptr<BaseLayer> TimelineViewController::getLayer(LayersView&, const GUID& id) {
    const auto e = editor.lock();
    return e ? e->currentClip()->layers[id] : nullptr;
}

bool TimelineViewController::canLayerBeParent(LayersView&, const GUID& id) {
    const auto e = editor.lock();
    const auto layer = e ? e->currentClip()->layers[id] : nullptr;
    return layer && layer->type() == LayerType::group;
}

std::optional<GUID> TimelineViewController::getSelectedLayerId(LayersView&) {
    const auto e = editor.lock();
    return e ? e->editState().selectedAnimationLayer : std::nullopt;
}

std::optional<std::unordered_set<GUID>> TimelineViewController::getSecondarySelection(LayersView&) {
    const auto e = editor.lock();
    if (!e) return std::nullopt;
    return e->editState().secondarySelectedAnimationLayers;
}

std::shared_ptr<ui::ViewController> TimelineViewController::getPresentingViewController() { return shared_from_this(); }

std::shared_ptr<ScreensEngine> TimelineViewController::getEngine(LayersView&) { return mEngine.lock(); }

std::shared_ptr<AnimationEditor> TimelineViewController::getAnimationEditor(LayersView&) { return editor.lock(); }

std::unordered_set<KeyframeTrack> TimelineViewController::getSelectedProperties(const GUID& layerId, LayersView&) {
    const auto e = editor.lock();
    if (!e || !keyframeState || !keyframeState->keyframes.contains(layerId)) return {};
    return e->editState().selectedChannelsOrGroups;
}

std::vector<KeyframeTrack> TimelineViewController::getVisiblePropertyIds(const GUID& layerId, LayersView&) {
    if (!editor.lock() || !keyframeState) return {};
    const auto it = keyframeState->keyframes.find(layerId);
    return it == keyframeState->keyframes.end() ? std::vector<KeyframeTrack>{} : it->second.visiblePropertiesOrGroups;
}

std::optional<std::string> TimelineViewController::getNameForProperty(const GUID& layerId, const KeyframeTrack& track,
                                                                      LayersView&) {
    if (!editor.lock() || !keyframeState) return std::nullopt;
    const auto it = keyframeState->keyframes.find(layerId);
    if (it == keyframeState->keyframes.end()) return std::nullopt;
    const auto name = it->second.channelNames.find(track);
    return name == it->second.channelNames.end() ? std::nullopt : std::optional<std::string>(name->second);
}

void TimelineViewController::layersViewSelect(LayersView& list, const std::optional<KeyframeTrack>& track,
                                              const GUID& layerId, bool deselectOthers) {
    const auto e = editor.lock();
    if (!e) return;
    ProjectEditState::TrackSet& selected = e->editState().selectedChannelsOrGroups;
    // A second tap on a selected property row opens its actions at the row's cell.
    if (track && selected.contains(*track)) {
        const auto layerCell = std::dynamic_pointer_cast<LayerCell>(list.collectionView()->cell(layerId));
        const auto& properties = layerCell ? layerCell->propertiesList() : nullptr;
        if (const auto cell = properties ? properties->collectionView()->cell(LayerPropertyListView::rowId(*track)) : nullptr)
            showPropertyActions(*track, layerId, cell);
    }
    if (deselectOthers) {
        const bool had = !selected.empty();
        selected.clear();
        if (!track && !had) return;
    } else if (!track) {
        return;
    }
    if (track) selected.insert(*track);
    setNeedsRefresh({RefreshFlags::changeSelection, RefreshFlags::changeProperty, RefreshFlags::changeUILayout,
                     RefreshFlags::changeTimelineLayout});
}

void TimelineViewController::layersViewDeselect(LayersView&, const std::optional<KeyframeTrack>& track, const GUID&) {
    const auto e = editor.lock();
    if (!e) return;
    if (track) e->editState().selectedChannelsOrGroups.erase(*track);
    setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
}

void TimelineViewController::layersViewHide(LayersView&, const KeyframeTrack& track, const GUID& layerId) {
    hideProperty(track, layerId);
}

void TimelineViewController::hideProperty(const KeyframeTrack& track, const GUID& layerId) {
    const auto e = editor.lock();
    if (!e) return;
    ProjectEditState& state = e->editState();
    state.selectedChannelsOrGroups.erase(track);
    state.hiddenChannelsOrGroupsPerAnimationLayer[layerId].insert(track);
    setNeedsRefresh({RefreshFlags::changeSelection, RefreshFlags::changeProperty, RefreshFlags::changeUILayout,
                     RefreshFlags::changeTimelineLayout});
}

void TimelineViewController::layersViewSelectLayer(LayersView&, const GUID& id, bool secondary) {
    const auto e = editor.lock();
    if (!e) return;
    if (!secondary) {
        e->selectLayer(id, true);
        return;
    }
    e->editState().secondarySelectedAnimationLayers.insert(id);
    setNeedsRefresh({RefreshFlags::changeSelection, RefreshFlags::changeSecondarySelection});
}

void TimelineViewController::layersViewDeselectLayer(LayersView&, const GUID& id) {
    const auto e = editor.lock();
    if (!e || !e->editState().secondarySelectedAnimationLayers.erase(id)) return;
    setNeedsRefresh({RefreshFlags::changeSelection, RefreshFlags::changeSecondarySelection});
}

void TimelineViewController::layersViewRename(LayersView&, const GUID& id, const std::string& name) {
    const auto e = editor.lock();
    const auto layer = e ? e->currentClip()->layers[id] : nullptr;
    if (!layer) return;
    const auto history = e->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.rename_layer");
    }
    (void)e->editor()->edit("", *layer, baseLayerProperties().name, name);
    if (history) history->endEdits();
}

void TimelineViewController::layersViewDelete(LayersView&, const GUID& id, const std::optional<GUID>&) {
    if (const auto e = editor.lock()) deleteLayer(*e, DeleteLayerAction{{id}});
}

void TimelineViewController::layersViewDuplicate(LayersView&, const GUID& id, const std::optional<GUID>&) {
    if (const auto e = editor.lock()) duplicateLayer(*e, DuplicateLayerAction{{id}});
}

void TimelineViewController::layersViewMove(LayersView&, const std::vector<LayersViewMoveItem>& items) {
    const auto e = editor.lock();
    if (!e) return;
    MoveLayerAction action;
    for (const LayersViewMoveItem& item : items) action.items.push_back({item.layer, item.fromParent, item.intoParent, item.toIndex});
    moveLayer(*e, action);
}

void TimelineViewController::layersViewUpdateLayerLocked(LayersView&, const GUID& id, bool locked) {
    if (const auto e = editor.lock()) changeLayerLock(*e, ChangeLayerLockAction{{id}, locked});
}

void TimelineViewController::layersViewUpdateLayerCollapsed(LayersView&, const GUID& id, bool collapsed) {
    const auto e = editor.lock();
    if (!e) return;
    const auto group = std::dynamic_pointer_cast<GroupLayer>(e->currentClip()->layers[id]);
    if (!group) return;
    // Outside undo: the collapsed state of a group is how it is shown.
    group->collapsed = collapsed;
    e->currentClip()->markLayerAsUpdated(id);
    e->currentClip()->setLastModifiedDate(Date::now());
    setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout, RefreshFlags::groupCollapseChanged});
}

void TimelineViewController::presentLayerActions(LayersView&, LayerCell& cell, const GUID& id) {
    showLayerActions(id, std::static_pointer_cast<LayerCell>(cell.shared_from_this()));
}

std::shared_ptr<ActionsPopover> TimelineViewController::getNewLayerActionsPopover(LayersView&) { return showAddActions(); }

LayerMaskActions TimelineViewController::maskActions(const BaseLayer& layer, const FlattenedHierarchy* hierarchy,
                                                    Editor& editor) {
    const std::weak_ptr<TimelineViewController> timeline = self();
    return makeLayerMaskActions(layer, hierarchy, editor, [timeline](Editor&, const GUID& id) {
        return layerForMaskActions(id, timeline);
    });
}

void TimelineViewController::setLayerVisible(const GUID& id, bool visible) {
    if (const auto e = editor.lock()) changeLayerVisibility(*e, ChangeLayerVisibilityAction{id, visible});
}

void TimelineViewController::setAudioLayerSoundOn(const GUID& id, bool on) {
    const auto e = editor.lock();
    const auto layer = e ? std::dynamic_pointer_cast<StandardAnimationLayer>(e->currentClip()->layers[id]) : nullptr;
    if (!layer) return;
    const auto history = e->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.layer_toggle_mute");
    }
    const bool muted = !on;
    (void)e->editor()->edit<bool>(
        "", *layer, [](const BaseLayer& l) { return static_cast<const StandardAnimationLayer&>(l).muted; },
        [](BaseLayer& l, const bool& value) { static_cast<StandardAnimationLayer&>(l).muted = value; }, PropertyId("muted"),
        muted, layer->muted);
    layer->lastModifiedDate = Date::now();
    if (history) history->endEdits();
}

void TimelineViewController::configure(LayersView&, LayerCell& cell, const GUID& layerId) {
    const auto e = editor.lock();
    const auto layer = e ? e->currentClip()->layers[layerId] : nullptr;
    if (!layer) return;
    cell.setName(layer->name);
    const auto* standard = dynamic_cast<const StandardAnimationLayer*>(layer.get());
    const bool audio = standard && standard->isAudioLayer;
    const bool clipping = layer->maskingData.clipping &&
                          (layer->type() == LayerType::group || (layer->type() == LayerType::standard && !audio));
    const std::weak_ptr<TimelineViewController> weak = self();
    const auto visibility = [&] {
        cell.setQuickAction(LayerCell::QuickActionToggle{
            Icon::layer_controls_visibility_on.image(), Icon::layer_controls_visibility_off.image(),
            [weak, layerId](bool v) {
                if (const auto t = weak.lock()) t->setLayerVisible(layerId, v);
            },
            [weak, layerId] {
                const auto t = weak.lock();
                const auto ed = t ? t->editor.lock() : nullptr;
                const auto l = ed ? ed->currentClip()->layers[layerId] : nullptr;
                return l && l->visible;
            }});
        cell.updateQuickActionVisibility();
    };
    switch (layer->type()) {
        case LayerType::transform:
            cell.set(clipping, false, false, false);
            cell.setQuickAction(std::nullopt);
            cell.updateQuickActionVisibility();
            break;
        case LayerType::standard:
            cell.set(clipping, false, false, false);
            if (!audio) {
                visibility();
            } else {
                cell.setQuickAction(LayerCell::QuickActionToggle{
                    Icon::layer_controls_sound_on.image(), Icon::layer_controls_sound_off.image(),
                    [weak, layerId](bool on) {
                        if (const auto t = weak.lock()) t->setAudioLayerSoundOn(layerId, on);
                    },
                    [weak, layerId] {
                        const auto t = weak.lock();
                        const auto ed = t ? t->editor.lock() : nullptr;
                        const auto l = ed ? std::dynamic_pointer_cast<StandardAnimationLayer>(ed->currentClip()->layers[layerId]) : nullptr;
                        return l && !l->muted;
                    }});
                cell.updateQuickActionVisibility();
            }
            break;
        case LayerType::group:
            cell.set(clipping, true, true, false);
            cell.primaryThumbnail().set(Icon::layer_controls_folder_38.image());
            cell.primaryThumbnail().set(LayerCell::Thumbnail::Style::icon);
            visibility();
            break;
        default:
            cell.set(clipping, false, false, false);
            visibility();
            break;
    }
    std::vector<LayerCell::QuickLookIcon> icons;
    if (layer->locked) icons.push_back({Icon::layer_controls_lock_closed.image(), true});
    if (standard && !audio) {
        if (standard->alphaLock) icons.push_back({Icon::layer_controls_alpha_lock.image(), true});
        if (standard->onionSkinEnabled) icons.push_back({Icon::layer_controls_onion_skin.image(), true});
    }
    if (layer->fillReference) icons.push_back({Icon::tools_fill.image(), true});
    cell.setQuickLookIcons(icons.empty() ? std::nullopt : std::optional(std::move(icons)));
}

}  // namespace pemlark
