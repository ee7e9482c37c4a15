#include "engine/editor/HierarchyResolvers.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"

namespace pemlark {
namespace {

std::shared_ptr<GroupLayer> hierarchyGroupOf(const std::weak_ptr<AnimationEditor>& editor, const GUID& id) {
    const auto e = editor.lock();
    return e ? std::dynamic_pointer_cast<GroupLayer>(e->currentClip()->layers[id]) : nullptr;
}

}  // namespace

std::vector<GUID> AnimationLayerVisualHierarchyResolver::roots() const {
    const auto e = mEditor.lock();
    return e ? e->currentClip()->data.animationLayerOrder : std::vector<GUID>{};
}

std::vector<GUID> AnimationLayerVisualHierarchyResolver::children(const GUID& id) const {
    const auto group = hierarchyGroupOf(mEditor, id);
    return group ? group->children : std::vector<GUID>{};
}

bool AnimationLayerVisualHierarchyResolver::isCollapsed(const GUID& id) const {
    const auto group = hierarchyGroupOf(mEditor, id);
    return group && group->collapsed;
}

std::vector<GUID> AnimationLayerTransformHierarchyResolver::roots() const {
    const auto e = mEditor.lock();
    return e ? e->currentClip()->data.transformHierarchy.roots : std::vector<GUID>{};
}

std::vector<GUID> AnimationLayerTransformHierarchyResolver::children(const GUID& id) const {
    const auto e = mEditor.lock();
    if (!e) return {};
    const auto& children = e->currentClip()->data.transformHierarchy.children;
    const auto it = children.find(id);
    return it == children.end() ? std::vector<GUID>{} : it->second;
}

std::vector<GUID> DrawingLayerHierarchyResolver::roots() const {
    return mEditor.expired() || !mDrawing ? std::vector<GUID>{} : mDrawing->layers;
}

std::vector<GUID> SelectionHierarchyResolver::roots() const {
    return mEditor.expired() ? std::vector<GUID>{} : mRoots;
}

std::vector<GUID> SelectionHierarchyResolver::children(const GUID& id) const {
    const auto e = mEditor.lock();
    const auto group = hierarchyGroupOf(mEditor, id);
    return group ? AnimationEditor::selectableLayers(group->children, mFrame, e.get()) : std::vector<GUID>{};
}

}  // namespace pemlark
