#pragma once
// The Editor's keyframed properties at a local frame (EditorKeyframes.cpp; splitKeyframes in
// commands/Drawings.cpp): the channel's keyframe at the frame changes, or one is inserted; a
// channel without keyframes changes its plain value unless autoAddKeyframe. Each is one undoable
// edit. Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/keyframes/KeyframeChannel.hpp"
#include "engine/model/keyframes/KeyframeValue.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace pemlark {

// Whether a change at the playhead adds a keyframe: the preference is on and the timeline shows
// keyframes.
[[nodiscard]] bool shouldAutoAddKeyframes(const Editor& editor);
void editKeyframe(Editor& editor, std::string_view name, BaseLayer& layer, int64_t frame, bool autoAddKeyframe,
                  const std::shared_ptr<const KeyframePropertyRef>& property, const KeyframeSingleValue& newValue);
// Drops the layer's per-point channels ("cp" and "cr"), as one undoable edit of its
// keyframes, when it has any: after its control points were replaced they name other points.
void removePathPointKeyframeChannels(Editor& editor, BaseLayer& layer);
// Drops one channel of the layer's keyframes, as one undoable edit of its keyframes, when it
// has it.
void removeKeyframeChannel(Editor& editor, BaseLayer& layer, const KeyframeChannel& channel);
// Always a keyframe; the index edited, or where the new keyframe went.
int64_t editOnlyKeyframes(Editor& editor, std::string_view name, BaseLayer& layer, int64_t localFrame,
                          const KeyframeChannel& channel, const std::shared_ptr<const KeyframePropertyRef>& property,
                          const KeyframeSingleValue& newValue, const KeyframeChannelData* existingKeyframes = nullptr);
void editAllKeyframes(Editor& editor, std::string_view name, BaseLayer& layer, int64_t currentFrame,
                      bool autoAddKeyframe, const std::shared_ptr<const KeyframePropertyRef>& property,
                      const std::function<KeyframeSingleValue(const KeyframeSingleValue&)>& editValue);
// The keyframes within the closed range of local frames.
void removeKeyframes(Editor& editor, BaseLayer& layer, const KeyframeChannel& channel, int64_t firstLocalFrame,
                     int64_t lastLocalFrame);
void pasteKeyframeValues(Editor& editor, BaseLayer& layer, const KeyframeChannel& channel,
                         const KeyframeChannelData& keyframes, int64_t pasteAt);
// Re-bases the keyframes of a layer copied at a drawing split at offset: each channel but
// the one given starts with the tweened value at the offset on local frame 0.
void splitKeyframes(Editor& editor, BaseLayer& layer, int64_t offset, const std::optional<KeyframeChannel>& channel);

}  // namespace pemlark
