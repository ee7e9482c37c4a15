/*
 * Turns a set of corner or grid offsets into keyframe edits and plain value edits on one effect.
 * Both writeOffsets overloads open an EditGroup first, let prepare make the effect show and work
 * out its local frame, and then send each x and y through editFloat. The warp overload goes on to
 * editPlain for its depths or its whole grid. All of this runs while the group is open, so the
 * visibility change falls in the same group as the offsets.
 */
#include "engine/tools/transform/EffectOffsetWriting.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"
#include "engine/model/layers/effects/PerspectiveEffect.hpp"
#include "engine/model/layers/effects/WarpEffect.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/toolkit/alerts/Alert.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

constexpr const char* ACTION = "action.layer_transform";
constexpr double SKINNED_ALERT_SECONDS = 2.0;

// One edit group for the whole write; closed on every way out.
class EditGroup {
public:
    // Holds the history by shared pointer, so that the begin here and the end in the destructor
    // reach the same object. Without a history both do nothing, and the edits still go ahead
    // ungrouped.
    explicit EditGroup(Editor& editor) : mHistory(editor.history()) {
        if (!mHistory) return;
        (void)mHistory->beginEdits();
        mHistory->setEditName(ACTION);
    }
    ~EditGroup() {
        if (mHistory) mHistory->endEdits();
    }
    // A copy would call endEdits a second time for one beginEdits, so copying is ruled out.
    EditGroup(const EditGroup&) = delete;
    EditGroup& operator=(const EditGroup&) = delete;
    [[nodiscard]] const std::shared_ptr<HistoryManager>& history() const { return mHistory; }

private:
    std::shared_ptr<HistoryManager> mHistory;
};

// The effect made visible and effect rendering on, then the current frame in the effect's own
// frames (0 without an animation editor).
int64_t prepare(BaseLayer& effect, Editor& editor) {
    const std::shared_ptr<AnimationEditor> animation = editor.animationEditor();
    if (!effect.visible && animation) changeLayerVisibility(*animation, ChangeLayerVisibilityAction{effect.id(), true});
    if (!effectsEnabled(editor)) enableEffects(editor);
    if (!animation || !animation->currentClip()) return 0;
    return animation->currentClip()->findLocalFrameOfLayer(animation->currentFrame(), effect);
}

void editFloat(Editor& editor, BaseLayer& effect, int64_t frame, bool autoAdd, const KeyframeChannel& channel,
               float value) {
    // A channel for which the effect has no property is skipped without a message.
    if (const auto ref = effect.getKeyframePropertyRef(channel))
        editKeyframe(editor, "", effect, frame, autoAdd, ref, KeyframeSingleValue{value});
}

// A plain value of the effect, edited in a nested group of its own with an empty name.
template <class V>
void editPlain(Editor& editor, const std::shared_ptr<HistoryManager>& history, WarpEffect& effect,
               std::string_view property, V oldValue, V newValue, std::function<void(WarpEffect&, const V&)> set) {
    // These begin and end calls must stay paired, or the caller's group would not close where its
    // EditGroup ends.
    if (history) {
        (void)history->beginEdits();
        history->setEditName("");
    }
    // The old value has to be a copy taken before applyLayerEdit runs, which the by-value
    // parameters ensure. The setter is handed a BaseLayer, hence the cast; a layer that is no warp
    // effect is left alone.
    auto edit = std::make_shared<EditAction<V>>(
        "", effect.id(), std::move(oldValue), std::move(newValue),
        [set = std::move(set)](BaseLayer& layer, const V& v) {
            if (auto* warp = dynamic_cast<WarpEffect*>(&layer)) set(*warp, v);
        },
        layerEditMergeId(effect.id(), property));
    applyLayerEdit(editor, edit, effect);
    if (history) {
        history->addLayerEdit(edit);
        history->endEdits();
    }
}

bool allZero(const std::vector<float>& values) {
    return std::all_of(values.begin(), values.end(), [](float v) { return v == 0; });
}

}  // namespace

void writeOffsets(PerspectiveEffect& effect, const PerspectiveTransformOffsets& offsets, Editor& editor) {
    const EditGroup group(editor);
    const int64_t frame = prepare(effect, editor);
    const bool autoAdd = shouldAutoAddKeyframes(editor);
    for (int64_t i = 0; i < 4; ++i) {
        editFloat(editor, effect, frame, autoAdd, KeyframeChannel::indexChannel("cx", i), offsets[i].x);
        editFloat(editor, effect, frame, autoAdd, KeyframeChannel::indexChannel("cy", i), offsets[i].y);
    }
}

void writeOffsets(WarpEffect& effect, const WarpTransformOffsets& offsets, Editor& editor) {
    const EditGroup group(editor);
    const std::shared_ptr<AnimationEditor> animation = editor.animationEditor();
    // Tested before prepare, so a refused write neither shows the effect nor turns effects on. The
    // group is already open and closes empty. Without an animation editor the test is skipped.
    if (animation && effect.isSkinned(animation->currentRenderData())) {
        (void)Alert::info(localized("alert.transform_skinned_warp.title"), localized("alert.transform_skinned_warp.message"),
                          SKINNED_ALERT_SECONDS, editor.viewController().get());
        return;
    }
    const int64_t frame = prepare(effect, editor);
    const bool autoAdd = shouldAutoAddKeyframes(editor);
    // With an animation editor the grid size comes from the warp in the current render data, else
    // from the stored one. Only its width and height are used.
    const WarpTransformOffsets current = animation ? effect.currentWarp(animation->currentRenderData()) : effect.warp;
    // The effect's own grid, read from the incoming one by its own width; a point it lacks is left.
    if (offsets.width < current.width || offsets.height < current.height ||
        int64_t(offsets.offsets.size()) < offsets.width * offsets.height)
        Logger::shared().warning("writeOffsets: the warp grid of " + std::to_string(offsets.width) + " x " +
                                 std::to_string(offsets.height) + " is smaller than effect " + effect.id().text() +
                                 "'s " + std::to_string(current.width) + " x " + std::to_string(current.height) +
                                 "; only the points both hold are written");
    for (int64_t i = 0; i < current.width; ++i)
        for (int64_t j = 0; j < current.height; ++j) {
            // The incoming list runs row by row: with offsets.width 4, point (1, 2) is at 1 + 2 *
            // 4 = 9, whatever the effect's own width.
            const int64_t k = i + j * offsets.width;
            // The column needs its own test, since a column past the width would still give a
            // valid index in the next row: at width 4, (4, 0) gives 4, which is point (0, 1).
            if (i >= offsets.width || j >= offsets.height || k < 0 || k >= int64_t(offsets.offsets.size())) continue;
            const Float2 o = offsets.offsets[size_t(k)];
            editFloat(editor, effect, frame, autoAdd, KeyframeChannel::indexChannel2("cx", i, j), o.x);
            editFloat(editor, effect, frame, autoAdd, KeyframeChannel::indexChannel2("cy", i, j), o.y);
        }
    // Compared with the stored grid, not the one in current. At equal size only the depths and
    // their flags are left to write, and the function ends here when both depth lists are zero; at
    // another size the whole warp is replaced.
    if (offsets.width == effect.warp.width && offsets.height == effect.warp.height) {
        if (allZero(offsets.zOffsets) && allZero(effect.warp.zOffsets)) return;
        editPlain<std::vector<float>>(editor, group.history(), effect, "warp.zOffsets", effect.warp.zOffsets,
                                      offsets.zOffsets,
                                      [](WarpEffect& w, const std::vector<float>& v) { w.warp.zOffsets = v; });
        editPlain<std::vector<bool>>(editor, group.history(), effect, "warp.hasCustomZOffset",
                                     effect.warp.hasCustomZOffset, offsets.hasCustomZOffset,
                                     [](WarpEffect& w, const std::vector<bool>& v) { w.warp.hasCustomZOffset = v; });
    } else {
        editPlain<WarpTransformOffsets>(editor, group.history(), effect, "warp", effect.warp, offsets,
                                        [](WarpEffect& w, const WarpTransformOffsets& v) { w.warp = v; });
    }
}

}  // namespace pemlark
