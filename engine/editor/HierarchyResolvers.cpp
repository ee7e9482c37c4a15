/*
 * Answers questions about the layer tree from the editor's current clip at the moment of the call;
 * nothing is cached, so a change of clip or grouping shows in the next call. Each resolver locks
 * its weak editor first and falls back to an empty list. The selection resolver passes a group's
 * children through the free function at the end, which replaces timeline layers by their drawing's
 * content.
 */
#include "engine/editor/HierarchyResolvers.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <algorithm>
#include <unordered_set>

namespace pemlark {
namespace {

// Null once the editor is gone, which the callers read as no children and not collapsed.
std::shared_ptr<GroupLayer> hierarchyGroupOf(const std::weak_ptr<AnimationEditor>& editor, const GUID& id) {
    const auto e = editor.lock();
    return e ? layerAs<GroupLayer>(e->currentClip()->layers[id]) : nullptr;
}

}  // namespace

std::vector<GUID> AnimationLayerVisualHierarchyResolver::getRootIds() const {
    const auto e = mEditor.lock();
    return e ? e->currentClip()->data.animationLayerOrder : std::vector<GUID>{};
}

std::vector<GUID> AnimationLayerVisualHierarchyResolver::getChildren(const GUID& id) const {
    const auto group = hierarchyGroupOf(mEditor, id);
    return group ? group->children : std::vector<GUID>{};
}

bool AnimationLayerVisualHierarchyResolver::isCollapsed(const GUID& id) const {
    const auto group = hierarchyGroupOf(mEditor, id);
    return group && group->collapsed;
}

std::vector<GUID> AnimationLayerTransformHierarchyResolver::getRootIds() const {
    const auto e = mEditor.lock();
    return e ? e->currentClip()->data.transformHierarchy.roots : std::vector<GUID>{};
}

std::vector<GUID> AnimationLayerTransformHierarchyResolver::getChildren(const GUID& id) const {
    const auto e = mEditor.lock();
    if (!e) return {};
    const auto& children = e->currentClip()->data.transformHierarchy.children;
    const auto it = children.find(id);
    return it == children.end() ? std::vector<GUID>{} : it->second;
}

// Only the drawing is read, but the editor is tested too, so that roots vanish together with the
// children, which come from its clip.
std::vector<GUID> DrawingLayerHierarchyResolver::getRootIds() const {
    return mEditor.expired() || !mDrawing ? std::vector<GUID>{} : mDrawing->layers;
}

std::vector<GUID> SelectionHierarchyResolver::getRootIds() const {
    return mEditor.expired() ? std::vector<GUID>{} : mRoots;
}

// Holding the editor in a local keeps it alive through the call: a group found here implies that
// the pointer passed on is not null.
std::vector<GUID> SelectionHierarchyResolver::getChildren(const GUID& id) const {
    const auto e = mEditor.lock();
    const auto group = hierarchyGroupOf(mEditor, id);
    return group ? selectableLayers(group->children, mFrame, e.get()) : std::vector<GUID>{};
}

std::vector<GUID> selectableLayers(const std::vector<GUID>& ids, int64_t frame,
                                   const AnimationEditor* editor) {
    if (!editor) return ids;
    const AnimationClip& clip = *editor->currentClip();
    const auto expands = [&clip](const GUID& id) {
        const auto layer = clip.layers[id];
        return layer && (layer->type() == LayerType::group || layer->type() == LayerType::standard);
    };
    // With no group or timeline layer among them the ids are already the answer, in their order.
    if (std::none_of(ids.begin(), ids.end(), expands)) return ids;

    std::vector<GUID> result;
    std::vector<GUID> work(ids.rbegin(), ids.rend());  // the back is the front of the work list
    std::vector<size_t> marks;
    std::unordered_set<GUID> onPath;  // groups being expanded: a group inside itself ends there
    while (!work.empty()) {
        // A copy, because the pops and inserts below would invalidate a reference into the vector.
        const GUID id = work.back();
        const auto layer = clip.layers[id];
        if (!layer) {
            work.pop_back();
            continue;
        }
        if (layer->type() == LayerType::standard) {
            work.pop_back();
            // The timeline layer itself is never listed. Its drawing's layers take its place,
            // pushed in reverse so that the first is handled next; without a drawing at the frame
            // nothing replaces it.
            if (const auto drawing = exposedDrawing(*editor, static_cast<const StandardAnimationLayer&>(*layer), frame))
                work.insert(work.end(), drawing->layers.rbegin(), drawing->layers.rend());
        } else if (layer->type() == LayerType::group) {
            // The top mark is the list's size when its group was opened, so reaching that size
            // again means the members are used up and the group is back on top. Group G with A and
            // B: mark 1, size 3 after the push, back to 1 after A and B, giving A, B, G. This test
            // must precede the one on onPath, which still contains G and would drop it.
            if (!marks.empty() && marks.back() == work.size()) {
                marks.pop_back();
                onPath.erase(id);
                work.pop_back();
                result.push_back(id);
            } else if (onPath.contains(id)) {
                work.pop_back();
            } else {
                marks.push_back(work.size());
                onPath.insert(id);
                const auto& children = static_cast<const GroupLayer&>(*layer).children;
                work.insert(work.end(), children.rbegin(), children.rend());
            }
        } else {
            work.pop_back();
            result.push_back(id);
        }
    }
    return result;
}

}  // namespace pemlark
