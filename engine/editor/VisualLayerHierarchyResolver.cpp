/*
 * Answers each question about the layer tree from the live model: the weak editor is locked on
 * every call, nothing is cached, and the id lists returned are copies. Roots come from a drawing,
 * while children and the collapsed flag come from a group looked up by id.
 */
#include "engine/editor/VisualLayerHierarchyResolver.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

namespace pemlark {
namespace {

// Null both when the editor is gone and when the id names no group, so callers treat either as a
// leaf.
std::shared_ptr<GroupLayer> visualResolverGroupOf(const std::weak_ptr<Editor>& editor, const GUID& id) {
    const auto e = editor.lock();
    return e ? layerAs<GroupLayer>(e->layerResolver()->getLayer(id)) : nullptr;
}

}  // namespace

std::vector<GUID> VisualLayerHierarchyResolver::getRootIds() const {
    const auto editor = mEditor.lock();
    if (!editor) return {};
    // Tested instead of the weak pointer itself, so a fixed drawing that has gone yields an empty
    // list rather than falling through to the delegate's drawing.
    if (mHasDrawing) {
        const auto drawing = mDrawing.lock();
        return drawing ? drawing->layers : std::vector<GUID>{};
    }
    const auto delegate = editor->delegate();
    const auto drawing = delegate ? delegate->getDrawing(*editor) : nullptr;
    return drawing ? drawing->layers : std::vector<GUID>{};
}

std::vector<GUID> VisualLayerHierarchyResolver::getChildren(const GUID& id) const {
    const auto group = visualResolverGroupOf(mEditor, id);
    return group ? group->children : std::vector<GUID>{};
}

bool VisualLayerHierarchyResolver::isCollapsed(const GUID& id) const {
    const auto group = visualResolverGroupOf(mEditor, id);
    return group && group->collapsed;
}

}  // namespace pemlark
