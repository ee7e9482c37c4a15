#pragma once
// The copy commands into the clipboard. Each successful copy empties the clipboard and fills one
// entry with copies made now (fresh ids, pixel layers sharing their originals' textures, which the
// clipboard co-owns); a copy that finds nothing leaves the clipboard as it was. Nothing enters the
// undo history.
#include "engine/core/Forward.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>

namespace pemlark {

// The selected drawing of a selected audio layer; else the selected animation layers when one
// of them is also a selected content layer; else the selected content layers.
void copy(AnimationEditor& editor);
// Stops without touching the clipboard at a drawing outside a frame-by-frame layer.
void copyDrawings(AnimationEditor& editor, const std::unordered_set<GUID>& drawingIds);
// Groups carry their selected members; camera and background layers are left out.
void copyAnimationLayers(AnimationEditor& editor, const std::unordered_set<GUID>& layerIds);
// Of the current drawing; audio clip layers are left out.
void copyContentLayers(AnimationEditor& editor, const std::unordered_set<GUID>& layerIds);
// The ids' attached effects, each target's in its stacking order, become the clipboard's only
// entry; ids of no attached effect are ignored, and a copy of nothing leaves the clipboard.
void copyEffects(AnimationEditor& editor, const std::unordered_set<GUID>& effectIds);
// Each track's leaf channels with keyframes, in local frames; with a range of absolute frames
// (both ends included) only the keyframes in it, channels without any skipped.
void copyKeyframes(AnimationEditor& editor, const std::unordered_set<KeyframeTrack>& tracks,
                   const std::optional<std::pair<int64_t, int64_t>>& absoluteFrames);
// Always empties the clipboard first.
void copyEasing(AnimationEditor& editor, const EasingCurve& easingCurve);
// The clipboard becomes an owner of the shared texture of each copied pixel layer whose
// original has one.
void addClipboardTextureOwners(AnimationEditor& editor, const DuplicationResult& result, ProjectResources& resources);

}  // namespace pemlark
