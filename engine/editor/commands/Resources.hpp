#pragma once
// Inserting library resources and imported assets: audio into audio layers, clips and videos as
// symbol layers, images as content layers of a drawing.
#include "engine/editor/Forward.hpp"
#include "engine/editor/commands/ResourceRecords.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

// An audio clip as a segment of an audio layer, a clip or a video as a symbol layer, as one
// step. A resource that cannot be read, or a clip that is the open clip or shows it, refuses
// with an alert and records nothing.
void insertResource(AnimationEditor& editor, const InsertResourceAction& action);
void insertClipAsSymbol(AnimationEditor& editor, AnimationClip& clip);
// Places a new content layer, fitted into the camera frame (else the canvas), into the
// selected drawing or a new drawing-sequence layer.
void importAssetAsDrawing(AnimationEditor& editor, std::shared_ptr<BaseLayer> layer, std::optional<std::string> name,
                          int64_t duration,
                          Float2 origin, Float2 size);
// Puts a new drawing-sequence layer (already in the clip) next to the selected layer.
void placeNewAnimationLayer(AnimationEditor& editor, const std::shared_ptr<BaseLayer>& layer);

}  // namespace pemlark
