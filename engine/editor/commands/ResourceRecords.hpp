#pragma once
// The parameters of inserting a library resource (Resources.hpp): an audio clip, a video or a
// clip, and where an audio clip goes.
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"

#include <string>
#include <variant>

namespace pemlark {

struct InsertResourceAction {
    struct Audio {
        AudioClipHandle handle;
        bool addAudioClipToCurrentAudioLayerIfPossible = false;
    };
    std::string localizationKey;
    std::variant<Audio, VideoClipHandle, AnimationClipHandle> handle;
};

}  // namespace pemlark
