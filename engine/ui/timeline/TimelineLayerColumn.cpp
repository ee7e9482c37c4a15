/*
 * Supplies the layer list with its data and callbacks, and fills each row's cell from the current
 * clip. The closures in the host hold the timeline weakly and lock it at each call, so once it is
 * gone they answer with empty rows or null. A cell's toggle closures lead back into
 * setLayerVisible and setAudioLayerSoundOn, which pass the change to editor commands. No layer
 * pointer is kept: closures carry the GUID and look the layer up in whichever clip is current when
 * they run.
 */
#include "engine/ui/timeline/TimelineLayerColumn.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/TimelineLayers.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeUIState.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayerMaskActions.hpp"
#include "engine/ui/timeline/TimelineLayerActions.hpp"
#include "engine/ui/timeline/TimelinePropertyActions.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/controls/PushButton.hpp"

namespace pemlark {

namespace {

// The current clip's layer for the mask entries; none once the timeline or its editor is gone.
std::shared_ptr<BaseLayer> timelineLayerForMaskActions(const GUID& id, const std::weak_ptr<TimelineViewController>& timeline) {
    const auto t = timeline.lock();
    const auto e = t ? t->editor() : nullptr;
    return e ? e->currentClip()->layers[id] : nullptr;
}

}  // namespace

LayersView::Host TimelineLayerColumn::makeHost() {
    // Captured weakly because the host can be stored for long; a strong capture would keep the
    // timeline alive as long as the host.
    const std::weak_ptr<TimelineViewController> weak = mScreen.self();
    // Each call replaces mRowActions with a new object, and the host returned below gets that same
    // one.
    mRowActions = std::make_shared<ClipLayerRowActions>(
        [weak]() -> std::shared_ptr<Editor> {
            const auto t = weak.lock();
            const auto e = t ? t->editor() : nullptr;
            return e ? e->editor() : nullptr;
        },
        ClipLayerList::animationLayers,
        [weak](LayersView&, LayerCell& cell, const GUID& id) {
            // shared_from_this needs a cell already owned by a shared_ptr, otherwise it throws;
            // the cast restores the LayerCell type that showLayerActions takes.
            if (const auto t = weak.lock())
                t->layerActions().showLayerActions(id, std::static_pointer_cast<LayerCell>(cell.shared_from_this()));
        });
    LayersView::Host host;
    host.rows = [weak] {
        const auto t = weak.lock();
        return t ? t->layerColumn().layerRows() : LayerRows{};
    };
    host.actions = mRowActions;
    host.newLayerActions = [weak] {
        const auto t = weak.lock();
        return t ? t->layerActions().showAddActions() : nullptr;
    };
    host.presenter = [weak]() -> std::shared_ptr<ui::ViewController> { return weak.lock(); };
    host.engine = [weak]() -> std::shared_ptr<ScreensEngine> {
        const auto t = weak.lock();
        return t ? t->screensEngine() : nullptr;
    };
    host.animationEditor = [weak]() -> std::shared_ptr<AnimationEditor> {
        const auto t = weak.lock();
        return t ? t->editor() : nullptr;
    };
    return host;
}

// Without an editor there is no edit state, so the rows come from the hierarchy alone, with just
// the duplicate and swipe abilities set.
LayerRows TimelineLayerColumn::layerRows() const {
    const auto e = mScreen.editor();
    if (!e)
        return makeLayerRows(mScreen.layerHierarchy(), {.abilities = {.duplicate = true, .swipe = true}});
    // The keyframe state goes in as a borrowed raw pointer, which is null when the timeline has no
    // such state.
    return clipLayerRows(mScreen.layerHierarchy(), *e->currentClip(), e->editState(), ClipLayerList::animationLayers,
                         mScreen.keyframeState().get());
}

// The layer and hierarchy are used to build the entries; when one needs a layer later, the lookup
// finds it by id through the timeline and ignores the Editor it is given.
LayerMaskActions TimelineLayerColumn::maskActions(const BaseLayer& layer, const FlattenedHierarchy* hierarchy, Editor& editor) {
    const std::weak_ptr<TimelineViewController> timeline = mScreen.self();
    return makeLayerMaskActions(layer, hierarchy, editor, [timeline](Editor&, const GUID& id) {
        return timelineLayerForMaskActions(id, timeline);
    });
}

void TimelineLayerColumn::setLayerVisible(const GUID& id, bool visible) {
    if (const auto e = mScreen.editor()) changeLayerVisibility(*e, ChangeLayerVisibilityAction{id, visible});
}

void TimelineLayerColumn::setAudioLayerSoundOn(const GUID& id, bool on) {
    // The namespace has to be spelled out: the member of the same name hides the free function
    // inside this class.
    if (const auto e = mScreen.editor()) pemlark::setAudioLayerSoundOn(*e, id, on);
}

void TimelineLayerColumn::configure(LayersView&, LayerCell& cell, const GUID& layerId) {
    const auto e = mScreen.editor();
    const auto layer = e ? e->currentClip()->layers[layerId] : nullptr;
    // With no editor, or an id the current clip doesn't hold, the cell is left exactly as it was.
    if (!layer) return;
    cell.setName(layer->name);
    const auto* standard = layerAs<StandardAnimationLayer>(layer.get());
    const bool audio = standard && standard->isAudioLayer;
    // Clipping counts just for groups and non-audio standard layers. An audio layer whose masking
    // data says clipping still gives false, and so does a transform layer.
    const bool clipping = layer->maskingData.clipping &&
                          (layer->type() == LayerType::group || (layer->type() == LayerType::standard && !audio));
    const std::weak_ptr<TimelineViewController> weak = mScreen.self();
    // This lambda captures by reference, which holds because it runs only within configure. The
    // two closures inside outlive the call, so they copy the weak pointer and the GUID.
    const auto visibility = [&] {
        cell.setQuickAction(LayerCell::QuickActionToggle{
            Icon::layer_controls_visibility_on.image(), Icon::layer_controls_visibility_off.image(),
            [weak, layerId](bool v) {
                if (const auto t = weak.lock()) t->layerColumn().setLayerVisible(layerId, v);
            },
            [weak, layerId] {
                // Read afresh at each query, so the toggle follows changes made elsewhere; a
                // missing timeline, editor or layer reads as off.
                const auto t = weak.lock();
                const auto ed = t ? t->editor() : nullptr;
                const auto l = ed ? ed->currentClip()->layers[layerId] : nullptr;
                return l && l->visible;
            }});
        cell.updateQuickActionVisibility();
    };
    switch (layer->type()) {
        case LayerType::transform:
            cell.set(clipping, false, false, false);
            // Drops any toggle left on the cell by an earlier configure.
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
                        if (const auto t = weak.lock()) t->layerColumn().setAudioLayerSoundOn(layerId, on);
                    },
                    [weak, layerId] {
                        const auto t = weak.lock();
                        const auto ed = t ? t->editor() : nullptr;
                        const auto l = ed ? layerAs<StandardAnimationLayer>(ed->currentClip()->layers[layerId]) : nullptr;
                        // The toggle means sound on, the inverse of the stored flag: muted true
                        // gives off.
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
    // The order of the checks is the order of the icons. A locked drawing layer with onion skin
    // and fill reference gets lock, onion skin, fill.
    std::vector<LayerCell::QuickLookIcon> icons;
    if (layer->locked) icons.push_back({Icon::layer_controls_lock_closed.image(), true});
    if (standard && !audio) {
        if (standard->alphaLock) icons.push_back({Icon::layer_controls_alpha_lock.image(), true});
        if (standard->onionSkinEnabled) icons.push_back({Icon::layer_controls_onion_skin.image(), true});
    }
    if (layer->fillReference) icons.push_back({Icon::tools_fill.image(), true});
    // No icons is passed as nullopt, not as an empty vector. It is set on every run, so icons from
    // an earlier configure don't linger.
    cell.setQuickLookIcons(icons.empty() ? std::nullopt : std::optional(std::move(icons)));
}

}  // namespace pemlark
