/*
 * Reads and writes the corner radii of a path layer for its slider. Both functions resolve the
 * layer, take the sorted point selection from the animation editor, and try the whole-path channel
 * before the per-point channels; that order must stay the same in both, or the slider would show a
 * value other than the one it changes. Reading falls back to the radii stored in the layer's path,
 * while writing takes its points from the path in the current render data. A write is wrapped in
 * one history group, whatever the number of points.
 */
#include "engine/ui/properties/CornerRadiusControl.hpp"

#include "engine/core/ToolType.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/ui/properties/LayerPropertiesHost+Resolve.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace pemlark {
namespace {

using CornerIndex = Path::ControlPointIndex;

const KeyframeChannel& wholePathRadiusChannel() {
    static const KeyframeChannel channel = KeyframeChannel::channel("lcp");
    return channel;
}

// Each point has its own channel: point 3 of subpath 1 uses "cr" with the indices 1 and 3. The
// indices are part of the key, so a radius belongs to a position in the path.
KeyframeChannel pointRadiusChannel(const CornerIndex& index) {
    return KeyframeChannel::indexChannel2("cr", index.subpathIndex, index.pointIndex);
}

// The selected control points in ascending (subpath, point) order; none without the editors.
std::vector<CornerIndex> selectedCornerPoints(const Editor& editor) {
    const auto animationEditor = editor.animationEditor();
    if (!animationEditor) return {};
    const auto& selected = animationEditor->editState().selectedPathControlPoints;
    std::vector<CornerIndex> out(selected.begin(), selected.end());
    // Sorting makes front() the lowest point whatever order the selection was made in: of (1, 0),
    // (0, 4) and (0, 2), the slider shows (0, 2).
    std::sort(out.begin(), out.end());
    return out;
}

// The map need not hold every point; one without an entry has radius 0.
float cornerRadiusOf(const Path& path, const CornerIndex& index) {
    const auto found = path.cornerRadius.find(index);
    return found == path.cornerRadius.end() ? 0.0f : found->second;
}

// The subpath index is proven in range before it is used to reach the control points, so the order
// of these tests matters.
bool cornerPointExists(const Path& path, const CornerIndex& index) {
    if (index.subpathIndex < 0 || index.pointIndex < 0) return false;
    if (size_t(index.subpathIndex) >= path.subpaths.size()) return false;
    return size_t(index.pointIndex) < path.subpaths[size_t(index.subpathIndex)].controlPoints.size();
}

// Lists points in the same ascending order as the selection: subpaths of 2 and 1 points give (0,
// 0), (0, 1), (1, 0).
std::vector<CornerIndex> everyCornerPoint(const Path& path) {
    std::vector<CornerIndex> out;
    for (size_t i = 0; i < path.subpaths.size(); ++i)
        for (size_t j = 0; j < path.subpaths[i].controlPoints.size(); ++j) out.push_back({int64_t(i), int64_t(j)});
    return out;
}

// Nothing comes back when the layer has no keyframes or the lookup finds no path value; callers
// take that as the sign to use the per-point channels.
std::optional<Path> wholePathValueAt(const PathLayer& layer, int64_t frame) {
    if (!layer.keyframes) return std::nullopt;
    return layer.keyframes->getTweenedKeyframe<Path>(wholePathRadiusChannel(), frame);
}

}  // namespace

float cornerRadiusValue(const WeakLayerPropertiesHost& host, const GUID& layerId, const LocalFrameProvider& localFrame) {
    const ResolvedLayer<PathLayer> r = resolveLayer<PathLayer>(host, layerId);
    if (!r) return 0;
    const std::vector<CornerIndex> selected = selectedCornerPoints(*r.editor);
    const CornerIndex index = selected.empty() ? CornerIndex{0, 0} : selected.front();
    // Asked for once, so that both lookups below use the same frame.
    const int64_t frame = localFrame();
    // A whole-path value wins even when it has no entry for this point; the result is then 0, and
    // the point's own channel is not consulted.
    if (const std::optional<Path> whole = wholePathValueAt(*r.layer, frame)) return cornerRadiusOf(*whole, index);
    if (r.layer->keyframes)
        if (const std::optional<float> v = r.layer->keyframes->getTweenedKeyframe<float>(pointRadiusChannel(index), frame))
            return *v;
    return cornerRadiusOf(r.layer->path, index);
}

void applyCornerRadius(const WeakLayerPropertiesHost& host, float value, const GUID& layerId,
                       const LocalFrameProvider& localFrame) {
    const ResolvedLayer<PathLayer> r = resolveLayer<PathLayer>(host, layerId);
    const auto animationEditor = r ? r.editor->animationEditor() : nullptr;
    if (!animationEditor) return;
    Editor& editor = *r.editor;
    PathLayer& layer = *r.layer;
    // Takes a copy of the path as currently evaluated, before any edit is made, so the list of
    // points stays fixed while the loop below writes keyframes.
    const Path evaluated = animationEditor->currentRenderData().withRenderData<PathLayer::RenderData>(
        layer.id(), [](PathLayer::RenderData& d) { return d.path; });
    const float radius = value >= 0 ? value : 0.0f;
    const std::vector<CornerIndex> selected = selectedCornerPoints(editor);
    const bool onlySelected =
        (editor.selectedTool() == ToolType::path || selection(editor).has_value()) && !selected.empty();
    // Both ways out below this line call endLayerEditGroup, and a new return added in between must
    // do so too. The early returns above come before the group is opened, so they have nothing to
    // close.
    if (const auto history = editor.history()) history->beginEdits();

    if (std::optional<Path> whole = wholePathValueAt(layer, localFrame())) {
        // All radii are changed in the local copy first, so the whole path is written as a single
        // keyframe, not one for each point.
        for (const CornerIndex& index : onlySelected ? selected : everyCornerPoint(*whole))
            if (cornerPointExists(*whole, index)) whole->cornerRadius.insert_or_assign(index, radius);
        editKeyframe(editor, CORNER_RADIUS_EDIT_NAME, layer, localFrame(), true,
                            layer.getKeyframePropertyRef(wholePathRadiusChannel()), KeyframeSingleValue{std::move(*whole)});
        endLayerEditGroup(host);
        return;
    }
    // Read once before the loop, so every point in this change is keyed by the same rule.
    const bool autoAdd = shouldAutoAddKeyframes(editor);
    for (const CornerIndex& index : onlySelected ? selected : everyCornerPoint(evaluated)) {
        if (!cornerPointExists(evaluated, index)) break;
        editKeyframe(editor, CORNER_RADIUS_EDIT_NAME, layer, localFrame(), autoAdd,
                            layer.getKeyframePropertyRef(pointRadiusChannel(index)), KeyframeSingleValue{radius});
    }
    endLayerEditGroup(host);
}

}  // namespace pemlark
