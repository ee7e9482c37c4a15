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
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/layers/LayerMaskActions.hpp"
#include "engine/ui/layers/LayerPropertyListView.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/controls/PushButton.hpp"

namespace pemlark {

// Feeds the layer column from the current clip and turns its gestures into changes of edit state
// or of the layers themselves. Property selection and hiding write straight to the edit state and
// then ask for a refresh, while visibility and mute go through editing commands. Cells hold no
// layer: their toggles keep a weak controller and a layer id and look both up at each use. The
// rows also take keyframeState, which refresh() builds for keyframe mode and leaves null
// otherwise, and without an editor they come from the hierarchy alone.
LayerRows TimelineViewController::layerRows() {
    const auto e = editor.lock();
    if (!e) return makeLayerRows(layerHierarchy, {.abilities = {.lock = true, .duplicate = true, .swipe = true}});
    return clipLayerRows(layerHierarchy, *e->currentClip(), e->editState(), ClipLayerList::animationLayers,
                         keyframeState.get());
}

// Replaces the selection when deselectOthers is set and otherwise adds the track to it. A null
// track with deselectOthers clears the selection; a null track without it does nothing.
void TimelineViewController::selectProperty(LayersView& list, const GUID& layerId,
                                            const std::optional<KeyframeTrack>& track, bool deselectOthers) {
    const auto e = editor.lock();
    if (!e) return;
    ProjectEditState::TrackSet& selected = e->editState().selectedChannelsOrGroups;
    // A second tap on a selected property row opens its actions at the row's cell.
    if (track && selected.contains(*track)) {
        // Each lookup may give null, for instance when the layer has no cell at the moment. The
        // actions are then not shown, but the selection below still runs.
        const auto layerCell = std::dynamic_pointer_cast<LayerCell>(list.collectionView()->cell(layerId));
        const auto& properties = layerCell ? layerCell->propertiesList() : nullptr;
        if (const auto cell = properties ? properties->collectionView()->cell(LayerPropertyListView::rowId(*track)) : nullptr)
            showPropertyActions(*track, layerId, cell);
    }
    if (deselectOthers) {
        const bool had = !selected.empty();
        selected.clear();
        // Nothing was selected and nothing is to be selected, so the refresh is skipped. If a
        // selection was just cleared, the refresh is still needed to show that.
        if (!track && !had) return;
    } else if (!track) {
        return;
    }
    if (track) selected.insert(*track);
    setNeedsRefresh({RefreshFlags::changeSelection, RefreshFlags::changeProperty, RefreshFlags::changeUILayout,
                     RefreshFlags::changeTimelineLayout});
}

void TimelineViewController::deselectProperty(const GUID&, const std::optional<KeyframeTrack>& track) {
    const auto e = editor.lock();
    if (!e) return;
    if (track) e->editState().selectedChannelsOrGroups.erase(*track);
    setNeedsRefresh({RefreshFlags::changeUILayout, RefreshFlags::changeTimelineLayout});
}

// The same operation with its arguments in the other order, as the layer column passes them.
void TimelineViewController::hideProperty(const GUID& layerId, const KeyframeTrack& track) { hideProperty(track, layerId); }

// Drops the track from the selection before hiding it, so that no hidden row stays selected. The
// selection is one set for the whole edit state, while hidden tracks are kept per layer.
void TimelineViewController::hideProperty(const KeyframeTrack& track, const GUID& layerId) {
    const auto e = editor.lock();
    if (!e) return;
    ProjectEditState& state = e->editState();
    state.selectedChannelsOrGroups.erase(track);
    state.hiddenChannelsOrGroupsPerAnimationLayer[layerId].insert(track);
    setNeedsRefresh({RefreshFlags::changeSelection, RefreshFlags::changeProperty, RefreshFlags::changeUILayout,
                     RefreshFlags::changeTimelineLayout});
}

LayerMaskActions TimelineViewController::maskActions(const BaseLayer& layer, const FlattenedHierarchy* hierarchy,
                                                    Editor& editor) {
    // The callback may outlive this call, so it captures the controller weakly and neither keeps
    // it alive nor dangles.
    const std::weak_ptr<TimelineViewController> timeline = self();
    return makeLayerMaskActions(layer, hierarchy, editor, [timeline](Editor&, const GUID& id) {
        return layerForMaskActions(id, timeline);
    });
}

void TimelineViewController::setLayerVisible(const GUID& id, bool visible) {
    if (const auto e = editor.lock()) changeLayerVisibility(*e, ChangeLayerVisibilityAction{id, visible});
}

// Does nothing if the id is unknown or names a layer that isn't a StandardAnimationLayer. Every
// path after beginEdits reaches endEdits, so an added early return in between would leave the
// history's edit open.
void TimelineViewController::setAudioLayerSoundOn(const GUID& id, bool on) {
    const auto e = editor.lock();
    const auto layer = e ? std::dynamic_pointer_cast<StandardAnimationLayer>(e->currentClip()->layers[id]) : nullptr;
    if (!layer) return;
    const auto history = e->history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.layer_toggle_mute");
    }
    // The toggle speaks of sound and the layer stores mute, so the value is inverted: on = true
    // writes muted = false. The old value is passed along with the new one.
    const bool muted = !on;
    (void)edit<bool>(*e->editor(),
        "", *layer, [](const BaseLayer& l) { return static_cast<const StandardAnimationLayer&>(l).muted; },
        [](BaseLayer& l, const bool& value) { static_cast<StandardAnimationLayer&>(l).muted = value; }, PropertyId("muted"),
        muted, layer->muted);
    layer->lastModifiedDate = Date::now();
    if (history) history->endEdits();
}

// Sets the cell up from the layer's current state. Quick action and icons are assigned in every
// case, even when there are none, so nothing remains from an earlier configuration of the same
// cell. An unknown layer leaves the cell untouched.
void TimelineViewController::configure(LayersView&, LayerCell& cell, const GUID& layerId) {
    const auto e = editor.lock();
    const auto layer = e ? e->currentClip()->layers[layerId] : nullptr;
    if (!layer) return;
    cell.setName(layer->name);
    const auto* standard = dynamic_cast<const StandardAnimationLayer*>(layer.get());
    const bool audio = standard && standard->isAudioLayer;
    // Audio layers and types other than group and standard are reported as not clipping, whatever
    // their masking data says.
    const bool clipping = layer->maskingData.clipping &&
                          (layer->type() == LayerType::group || (layer->type() == LayerType::standard && !audio));
    const std::weak_ptr<TimelineViewController> weak = self();
    // Captures the locals by reference, which holds only because it is called within this method.
    // The two closures it hands to the cell live longer and so capture the weak controller and the
    // id by value.
    const auto visibility = [&] {
        cell.setQuickAction(LayerCell::QuickActionToggle{
            Icon::layer_controls_visibility_on.image(), Icon::layer_controls_visibility_off.image(),
            [weak, layerId](bool v) {
                if (const auto t = weak.lock()) t->setLayerVisible(layerId, v);
            },
            [weak, layerId] {
                const auto t = weak.lock();
                const auto ed = t ? t->editor.lock() : nullptr;
                // Looked up on each query, so the toggle follows undo and other edits, and a layer
                // that has since been deleted reads as off.
                const auto l = ed ? ed->currentClip()->layers[layerId] : nullptr;
                return l && l->visible;
            }});
        cell.updateQuickActionVisibility();
    };
    switch (layer->type()) {
        // Transform layers get no toggle; nullopt clears the one the cell may have had.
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
                        // On means audible, the inverse of the stored flag, matching the inversion
                        // in setAudioLayerSoundOn.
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
    // Icons appear in the order they are pushed. A locked group used as fill reference shows two,
    // lock then fill; alpha lock and onion skin are looked at only for standard layers without
    // audio.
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
