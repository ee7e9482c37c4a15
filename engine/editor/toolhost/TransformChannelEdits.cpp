/*
 * Rewrites the channel layout of a layer's keyframes by computing a complete new keyframe set and
 * storing it with one property edit. The public functions differ only in the model helper that
 * computes the set and in the name of the step; all of them write through the same local helper.
 * The join and the path migration may yield no set, and then they return before any edit.
 */
#include "engine/editor/toolhost/TransformChannelEdits.hpp"

#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/legacy/PathLayer+LegacyKeyframes.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"

#include <string_view>

namespace pemlark {
namespace {

constexpr std::string_view SPLIT_POSITION_ACTION = "action.layer_split_position";
constexpr std::string_view PATH_ACTION = "action.layer_path";

// The layer's keyframes replaced as one step, merged per layer with other edits of its keyframes.
void commitLayerKeyframes(Editor& editor, BaseLayer& layer, std::string_view name, KeyframeData keyframes) {
    // The property is optional, so the set is wrapped: even an empty set is stored as a value, not
    // as "no keyframes".
    edit(editor, name, layer, baseLayerProperties().keyframes, std::optional<KeyframeData>(std::move(keyframes)));
}

}  // namespace

void replacePositionWithXYChannel(BaseLayer& layer, Editor& editor) {
    commitLayerKeyframes(editor, layer, SPLIT_POSITION_ACTION, splitPositionIntoXY(layer.keyframes));
}

bool canReplaceXAndYChannelsWithPosition(const BaseLayer& layer) {
    // The keyframes as argument select the model's overload; passing the layer would call this
    // function again.
    return pemlark::canReplaceXAndYChannelsWithPosition(layer.keyframes);
}

void replaceXAndYChannelsWithPosition(BaseLayer& layer, Editor& editor) {
    std::optional<KeyframeData> joined = joinXYIntoPosition(layer.keyframes);
    // The join itself reports whether it is possible, so a caller need not ask
    // canReplaceXAndYChannelsWithPosition first.
    if (!joined) return;
    commitLayerKeyframes(editor, layer, SPLIT_POSITION_ACTION, std::move(*joined));
}

void migrateLegacyPathControlPoints(Editor& editor, PathLayer& layer) {
    // The current path is only read here, as input to the conversion; the edit below writes the
    // keyframes alone.
    std::optional<KeyframeData> migrated = migrateLegacyPathKeyframes(layer.keyframes, layer.path);
    if (!migrated) return;
    commitLayerKeyframes(editor, layer, PATH_ACTION, std::move(*migrated));
}

}  // namespace pemlark
