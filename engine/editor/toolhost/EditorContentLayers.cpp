// Editor: a new content layer of a requested kind next to the selected layer, or in place of a
// selected placeholder, for the tools and commands that need a layer to draw into.
#include "engine/editor/toolhost/EditorContentLayers.hpp"


#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/VisualLayerHierarchyResolver.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "platform/foundation/Fatal.hpp"
#include "engine/editor/toolhost/EditorPlaceholders.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"

#include <algorithm>

namespace pemlark {

// Finds a reference layer, then either swaps a placeholder for the new layer or works out a parent
// and sibling index and runs an AddLayerInDrawingAction, all between one beginEdits and endEdits.
// isVectorGroupTarget stands apart and only inspects the hierarchy.
std::optional<GUID> addContentLayer(Editor& editor, LayerType type, const AddContentLayerPlacement& placement,
                                            const std::function<void(BaseLayer&)>& configure) {
    const auto animationEditor = editor.animationEditor();
    if (!animationEditor) return std::nullopt;
    const auto history = editor.history();
    if (history) {
        history->beginEdits();
        history->setEditName(AddLayerInDrawingAction::LOCALIZATION_KEY);
    }
    // Every return after beginEdits has to go through this, or the history's edit group stays
    // open.
    const auto finish = [&history](std::optional<GUID> id) {
        if (history) history->endEdits();
        return id;
    };

    if (!selectedAnimationLayerAcceptsDrawing(*animationEditor, 0, true)) ensureDrawingLayerSelected(*animationEditor);
    std::optional<GUID> reference = placement.referenceLayerId ? placement.referenceLayerId : editor.selectedLayer();
    // With nothing to refer to, the delegate is asked for a drawing and the selection is read
    // again. It may still be empty; the layer is then added with no parent at index 0.
    if (!reference) {
        if (const auto delegate = editor.delegate()) delegate->tryEditorCreateDrawing(nullptr);
        reference = editor.selectedLayer();
    }
    const std::shared_ptr<BaseLayer> referenceLayer = reference ? editor.layerResolver()->getLayer(*reference) : nullptr;

    if (referenceLayer && referenceLayer->type() == LayerType::placeholder) {
        const auto placeholder = layerAs<PlaceholderLayer>(referenceLayer);
        if (!placeholder) fatalError("Editor.addContentLayer: a placeholder kind that is no placeholder layer");
        // The new layer takes over the placeholder's id, so ids already held for the placeholder
        // now name the new layer. It is configured before the action that carries it is built.
        const std::shared_ptr<BaseLayer> layer = getLayerClass(type).create(placeholder->id());
        if (configure) configure(*layer);
        replacePlaceholder(editor, std::make_shared<ReplacePlaceholderAction>(*placeholder, layer));
        return finish(placeholder->id());
    }

    std::optional<GUID> parent;
    int64_t index = 0;
    const auto* group = layerAs<GroupLayer>(referenceLayer.get());
    if (referenceLayer && placement.intoGroup && group) {
        parent = group->id();
        // Relative placement into a group appends after its last child; the offset plays no part
        // here.
        index = placement.relativeToReference ? int64_t(group->children.size()) : placement.index;
    } else if (referenceLayer) {
        // Siblings are counted from the bottom, so the default offset of 1 places the new layer
        // directly above the reference: sibling index 2 gives 3. An offset of -1 at index 0 is
        // held at 0. A reference inside a group passes its parent on, so the new layer lands in
        // the same group.
        FlattenedHierarchy hierarchy(std::make_shared<VisualLayerHierarchyResolver>(editor.weak_from_this()), nullptr,
                                     FlattenedHierarchy::Order::bottomToTop, true);
        if (const auto description = hierarchy.getIndexDescription(referenceLayer->id())) {
            if (description->parent) parent = *description->parent;
            index = placement.relativeToReference ? std::max<int64_t>(0, description->siblingIndex + placement.offset)
                                                  : std::max<int64_t>(0, placement.index);
        }
    }

    AddLayerInDrawingAction add;
    add.layerType = type;
    // Not called here: the action carries it, since the layer does not exist yet on this path.
    add.configureNewLayer = configure;
    add.groupId = parent;
    add.insertionIndex = index;
    add.selectNewLayer = true;
    const std::optional<GUID> id = addLayer(*animationEditor, add);
    if (id) editor.setSelectedLayer(*id);
    return finish(id);
}

// A path layer counts only through its parent, so one outside a group is refused at once. The
// allowance for empty groups applies when the group itself is given, not to a path's parent.
bool isVectorGroupTarget(const Editor& editor, const BaseLayer* layer, bool allowEmptyGroup) {
    if (!layer) return false;
    if (layer->type() == LayerType::path) {
        if (!layer->parentGroupId) return false;
        const auto parent = layerAs<GroupLayer>(editor.layerResolver()->getLayer(*layer->parentGroupId));
        return parent && parent->isVectorGroup(*editor.layerResolver());
    }
    if (const auto* group = layerAs<GroupLayer>(layer))
        return group->isVectorGroup(*editor.layerResolver()) || (allowEmptyGroup && group->children.empty());
    return false;
}

}  // namespace pemlark
