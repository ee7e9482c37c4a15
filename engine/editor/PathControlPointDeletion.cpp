/*
 * Removes control points from paths in two ways: as a pure function that returns an edited copy,
 * and as an undoable edit of a path layer. Both sort the indices in descending order and take the
 * points out one by one. The layer edit branches on the whole-path channel: with one, the
 * evaluated path is edited and handed to setPathKeyframe; without, the stored path and a copy of
 * the layer's keyframes are changed in step and written back.
 */
#include "engine/editor/PathControlPointDeletion.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditKeyframeAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "platform/foundation/Date.hpp"

#include <algorithm>
#include <vector>

namespace pemlark {

Path pathWithoutControlPoints(const Path& path, std::span<const Path::ControlPointIndex> points) {
    std::vector<Path::ControlPointIndex> sorted(points.begin(), points.end());
    // From the back, so that the indices still to go keep naming their points.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    // A repeated index would remove a second point: after {0, 2} goes, the old point 3 sits at {0,
    // 2}.
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    Path edited = path;
    std::vector<bool> touched(edited.subpaths.size(), false);
    for (const auto& index : sorted) {
        if (index.subpathIndex < 0 || size_t(index.subpathIndex) >= edited.subpaths.size()) continue;
        touched[size_t(index.subpathIndex)] = true;
        edited.removeControlPointAt(index.subpathIndex, index.pointIndex);
    }
    Path out;
    std::vector<int64_t> newIndex(edited.subpaths.size(), -1);
    for (size_t i = 0; i < edited.subpaths.size(); ++i) {
        // A short subpath is dropped only when the request named it, so an untouched one-point
        // subpath passes through. Its newIndex entry stays -1 when dropped.
        if (touched[i] && edited.subpaths[i].controlPoints.size() < 2) continue;
        newIndex[i] = int64_t(out.subpaths.size());
        out.subpaths.push_back(edited.subpaths[i]);
    }
    // Radii are keyed by subpath and point, so they follow the renumbering: with subpath 1 of
    // three dropped, newIndex is {0, -1, 1}, a radius at {2, 3} moves to {1, 3} and one at {1, 0}
    // is left out.
    for (const auto& [index, radius] : edited.cornerRadius) {
        if (index.subpathIndex < 0 || size_t(index.subpathIndex) >= newIndex.size()) {
            out.cornerRadius[index] = radius;
            continue;
        }
        if (const int64_t to = newIndex[size_t(index.subpathIndex)]; to >= 0)
            out.cornerRadius[{to, index.pointIndex}] = radius;
    }
    return out;
}

namespace {

constexpr std::string_view PATH_EDIT_NAME = "action.layer_path";

// Opens one edit group of the editor's history for its scope.
class PathEditGroup {
public:
    explicit PathEditGroup(Editor& editor) : mHistory(editor.history()) {
        if (!mHistory) return;
        mHistory->beginEdits();
        mHistory->setEditName(PATH_EDIT_NAME);
    }
    // A copy would call endEdits a second time for one beginEdits.
    PathEditGroup(const PathEditGroup&) = delete;
    PathEditGroup& operator=(const PathEditGroup&) = delete;
    ~PathEditGroup() {
        if (mHistory) mHistory->endEdits();
    }

private:
    std::shared_ptr<HistoryManager> mHistory;
};

const KeyframeChannel& wholePathChannel() {
    static const KeyframeChannel channel = KeyframeChannel::channel("lcp");
    return channel;
}

}  // namespace

void setPathKeyframe(Editor& editor, PathLayer& layer, const Path& path) {
    const std::shared_ptr<AnimationEditor> ae = editor.animationEditor();
    // Without an animation editor, or with no current local frame, the keyframe goes to frame 0.
    const int64_t frame = ae ? ae->currentLocalFrame().value_or(0) : 0;
    const PathEditGroup group(editor);
    const KeyframeChannelData* channel = layer.keyframes ? layer.keyframes->get(wholePathChannel()) : nullptr;
    // The insertion index is the end unless a later keyframe is found. With keyframes at 1, 10 and
    // 20, frame 12 stops at k = 2 and inserts there, frame 25 keeps 3, and frame 10 edits k = 1
    // instead. The early break relies on the frames being in ascending order.
    int64_t at = channel ? channel->count() : 0;
    if (channel)
        for (int64_t k = 0; k < channel->count(); ++k) {
            if (channel->localFrames[size_t(k)] == frame) {
                EditKeyframeAction::edit(PATH_EDIT_NAME, layer, wholePathChannel(),
                                         KeyframeOperation::edit(k, KeyframeSingleValue{path}), editor);
                editor.setNeedsRefresh(RefreshFlags::modifyLayerProperty);
                layerDidChange(editor, layer);
                return;
            }
            if (channel->localFrames[size_t(k)] > frame) {
                at = k;
                break;
            }
        }
    EasingCurve easing = EasingCurve::linear();
    if (const std::shared_ptr<Preferences> preferences = editor.engine() ? editor.engine()->preferences() : nullptr)
        easing = preferences->defaultEasingCurve();
    EditKeyframeAction::edit(PATH_EDIT_NAME, layer, wholePathChannel(),
                             KeyframeOperation::insert(at, frame, easing, KeyframeSingleValue{path}), editor);
    editor.setNeedsRefresh(RefreshFlags::modifyAnimation | RefreshFlags::modifyLayerProperty);
    layerDidChange(editor, layer);
}

void deletePathControlPoints(Editor& editor, PathLayer& layer, std::span<const Path::ControlPointIndex> indices) {
    const std::shared_ptr<AnimationEditor> ae = editor.animationEditor();
    // Checked before the group opens, so a refused deletion returns with history and layer
    // untouched.
    if (ae && !allowAllEditsRegardlessOfLayerLockedStateOrVisibility(editor) &&
        disallowedEditInfo(*ae, std::nullopt, layer.id(), true))
        return;
    std::vector<Path::ControlPointIndex> sorted(indices.begin(), indices.end());
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    // Stays open to the end of the function, so the pivot adjustment falls in the same group;
    // setPathKeyframe opens its own group inside this one.
    const PathEditGroup group(editor);
    const auto valid = [](const Path& p, const Path::ControlPointIndex& i) {
        return i.subpathIndex >= 0 && size_t(i.subpathIndex) < p.subpaths.size() && i.pointIndex >= 0 &&
               size_t(i.pointIndex) < p.subpaths[size_t(i.subpathIndex)].controlPoints.size();
    };

    if (layer.keyframes && layer.keyframes->get(wholePathChannel())) {
        // The keyframe stores a complete path, so the base is the path evaluated at the current
        // render data; without an animation editor it is the stored path.
        Path path = ae ? layer.getPath(ae->currentRenderData()) : layer.path;
        for (const Path::ControlPointIndex& i : sorted)
            if (valid(path, i)) path.removeControlPointAt(i.subpathIndex, i.pointIndex);
        setPathKeyframe(editor, layer, path);
    } else {
        Path path = layer.path;
        // Edited as a copy and written back only if a channel removal reported a change.
        std::optional<KeyframeData> keyframes = layer.keyframes;
        bool channelsChanged = false;
        const KeyframeData::Names names{"cp", "cr"};
        for (const Path::ControlPointIndex& i : sorted) {
            if (!valid(path, i)) continue;
            path.removeControlPointAt(i.subpathIndex, i.pointIndex);
            // One remaining point keeps the subpath here, unlike in pathWithoutControlPoints,
            // which needs two.
            if (!path.subpaths[size_t(i.subpathIndex)].controlPoints.empty()) {
                // The |= operator evaluates its right side even when the flag is already true, so
                // each removal runs; || would skip the later ones.
                if (keyframes) channelsChanged |= keyframes->removeIndexChannels2DAndShiftOthers(names, i.subpathIndex, i.pointIndex);
                continue;
            }
            // Later subpaths slide down by one, which leaves the indices still to come correct: in
            // descending order they name earlier subpaths.
            path.subpaths.erase(path.subpaths.begin() + i.subpathIndex);
            // The radii of the later subpaths follow their points.
            std::unordered_map<Path::ControlPointIndex, float, Path::ControlPointIndexHash> radii;
            // Map keys cannot be changed in place, so a new map is filled: when subpath 1 goes,
            // {2, 0} becomes {1, 0}, {0, 3} stays and the entries of subpath 1 are dropped.
            for (const auto& [index, radius] : path.cornerRadius)
                if (index.subpathIndex != i.subpathIndex)
                    radii.insert_or_assign(index.subpathIndex > i.subpathIndex
                                               ? Path::ControlPointIndex{index.subpathIndex - 1, index.pointIndex}
                                               : index,
                                           radius);
            path.cornerRadius = std::move(radii);
            if (keyframes) channelsChanged |= keyframes->removeIndexChannels2DAndShiftOthers(names, i.subpathIndex);
        }
        (void)pemlark::edit(editor, PATH_EDIT_NAME, layer, pathLayerProperties().path, path);
        layer.lastModifiedDate = Date::now();
        if (channelsChanged) (void)pemlark::edit(editor, PATH_EDIT_NAME, layer, baseLayerProperties().keyframes, keyframes);
    }
    if (ae) {
        (void)autoAdjustPivot(*ae, AutoAdjustPivotAction{layer.id(), std::nullopt}, true);
        auto& selected = ae->mutableEditState().selectedPathControlPoints;
        for (const Path::ControlPointIndex& i : sorted) selected.erase(i);
    }
}

}  // namespace pemlark
