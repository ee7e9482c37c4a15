/*
 * Edits the current clip's layers from the timeline, bracketing the work in the history's
 * beginEdits and endEdits when the editor has a history. Adding a layer first works out a parent
 * and an index from the hierarchy, then hands them to addLayer and, for siblings to be grouped, to
 * moveLayer. The Boolean commands look the layer up, give edit a getter, a setter and both values,
 * and stamp the modification date. They return before opening the bracket when the id is not a
 * standard animation layer, so beginEdits and endEdits stay paired.
 */
#include "engine/editor/commands/TimelineLayers.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "platform/foundation/Date.hpp"

#include <algorithm>
#include <vector>

namespace pemlark {

void setStandardAnimationLayerFlag(StandardAnimationLayer& layer, bool StandardAnimationLayer::*flag, bool value) {
    layer.*flag = value;
}

void addLayerNextToSelection(AnimationEditor& editor, const FlattenedHierarchy* hierarchy, LayerType type,
                             const GUID& selectedId) {
    AnimationClip& clip = *editor.currentClip();
    ProjectEditState& state = editor.mutableEditState();
    const auto history = editor.history();
    if (history) (void)history->beginEdits();
    const auto selected = clip.layers[selectedId];
    const std::optional<FlattenedHierarchy::FlattenedIndexDescription> place =
        hierarchy ? hierarchy->getIndexDescription(selectedId) : std::nullopt;
    const std::optional<GUID> parent = place ? place->parent : std::nullopt;
    std::vector<GUID> siblings;
    // Collects the selected layer and the secondary ones that share its parent, in hierarchy
    // order; secondary layers under other parents are left out. Without a secondary selection the
    // list stays empty.
    if (!state.secondarySelectedAnimationLayers.empty() && hierarchy) {
        const std::vector<GUID> all = parent ? hierarchy->hierarchy().getChildren(*parent) : hierarchy->hierarchy().getRootIds();
        for (const GUID& id : all)
            if (id == selectedId || state.secondarySelectedAnimationLayers.contains(id)) siblings.push_back(id);
    }
    const auto group = std::dynamic_pointer_cast<GroupLayer>(selected);
    const bool open = group && hierarchy &&
                      (hierarchy->ignoreGroupCollapsedState() || !hierarchy->hierarchy().isCollapsed(selectedId));
    AddLayerAction action;
    action.layerType = type;
    action.selectNewLayer = true;
    // With two or more siblings selected, even an open group gets the new layer beside it. A new
    // group can then take that open group in as one of the siblings, which it could not do from
    // inside it.
    const bool inside = open && siblings.size() < 2;
    if (inside) {
        action.groupId = selectedId;
        // Child indexes run from 0, so a group of three children gets the new layer at 3, after
        // the last one.
        action.insertionIndex = int64_t(group->children.size());
    } else {
        action.groupId = parent;
        // A selection at sibling index 2 puts the new layer at 3; a selection the hierarchy does
        // not know gives no parent and index 0.
        action.insertionIndex = place ? std::max<int64_t>(0, place->siblingIndex + 1) : 0;
    }
    const std::optional<GUID> added = addLayer(editor, action);
    // Runs after addLayer because the moves need the new group's id. Three siblings get indexes 0,
    // 1 and 2 in it, which keeps their order; nothing is moved if addLayer returned no id.
    if (added && type == LayerType::group && siblings.size() > 1 && !inside) {
        MoveLayerAction move;
        for (size_t i = 0; i < siblings.size(); ++i) move.items.push_back({siblings[i], parent, *added, int64_t(i)});
        moveLayer(editor, move);
        state.secondarySelectedAnimationLayers.clear();
        editor.editor()->setNeedsRefresh(RefreshFlags::changeSelection);
        editor.editor()->setNeedsRefresh(RefreshFlags::changeSecondarySelection);
    }
    if (history) history->endEdits();
}

// The new value comes from what was shown, the old one from the layer itself. With shown false and
// the stored flag already true, true is written again rather than flipped to false.
void toggleStandardLayerFlag(AnimationEditor& editor, const GUID& layerId, bool StandardAnimationLayer::*flag, bool shown,
                             const std::string& actionKey, const std::string& property) {
    const auto layer = std::dynamic_pointer_cast<StandardAnimationLayer>(editor.currentClip()->layers[layerId]);
    if (!layer) return;
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName(actionKey);
    }
    (void)edit<bool>(*editor.editor(),
        "", *layer, [flag](const BaseLayer& l) { return static_cast<const StandardAnimationLayer&>(l).*flag; },
        [flag](BaseLayer& l, const bool& value) { setStandardAnimationLayerFlag(static_cast<StandardAnimationLayer&>(l), flag, value); },
        PropertyId(property), !shown, (*layer).*flag);
    layer->lastModifiedDate = Date::now();
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyLayerProperty);
    if (const auto& canvas = editor.editor()->canvas()) canvas->setNeedsRender(std::nullopt, true, true);
    editor.currentClip()->markLayerAsUpdated(layerId);
    if (history) history->endEdits();
}

void setAudioLayerSoundOn(AnimationEditor& editor, const GUID& layerId, bool on) {
    const auto layer = std::dynamic_pointer_cast<StandardAnimationLayer>(editor.currentClip()->layers[layerId]);
    if (!layer) return;
    const auto history = editor.history();
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.layer_toggle_mute");
    }
    // The stored flag is the inverse of the argument: on = false writes muted = true.
    const bool muted = !on;
    (void)edit<bool>(*editor.editor(),
        "", *layer, [](const BaseLayer& l) { return static_cast<const StandardAnimationLayer&>(l).muted; },
        [](BaseLayer& l, const bool& value) { static_cast<StandardAnimationLayer&>(l).muted = value; }, PropertyId("muted"),
        muted, layer->muted);
    layer->lastModifiedDate = Date::now();
    if (history) history->endEdits();
}

}  // namespace pemlark
