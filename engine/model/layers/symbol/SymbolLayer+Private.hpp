#pragma once
// Helpers shared by the symbol layer's files.
#include "engine/core/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <optional>

namespace pemlark {

namespace symbol_layer {

// A frame toward zero as an integer: NaN gives 1, values past the Int range saturate.
[[nodiscard]] int64_t frameToInt(double frame);
// The clip's last globally visible frame, at least 1: the length a symbol loops over. Videos
// count their frames through the resource manager (none: 0 frames).
[[nodiscard]] int64_t loopLength(AnimationClip& clip, ResourceManager* resources);
// The "ti" channel when it holds integer keyframes.
[[nodiscard]] const KeyframeChannelData* timeChannel(const std::optional<KeyframeData>& keyframes);
// Whether a whole number held in a double is odd.
[[nodiscard]] bool isOdd(double wholeNumber);

// The clip frames the layer plays over the local frames elapsed: at the clip's own frame rate
// (c / P a frame), or one a frame.
[[nodiscard]] double playedClipFrames(const SymbolLayer& layer, double elapsed, double clipFps, double parentFps);

// Where free play from the layer's own time starts: the local frame and the clip frame there.
struct FreePlayStart {
    int64_t localFrame = 0;
    int64_t value = 1;
};
// Local frame 0 at `time`, or, with a lead-in at the clip's own frame rate, the lead-in's frames
// earlier at the whole clip frame from which they reach `time` and a fraction.
[[nodiscard]] FreePlayStart freePlayStart(const SymbolLayer& layer, double clipFps, double parentFps);

// What the layer's time, time channel and loop make of a local frame, before property
// modifiers and without the clip's own render data.
struct Playhead {
    std::optional<double> clipFrame;  // none: neither the time channel nor free play sets one
    double timescale = 0;             // with clipFrame
    int64_t localFrame = 0;           // after the time channel's looping
    FreePlayStart start;              // at least 1
    std::optional<int64_t> loopLength;  // while the frame loops over the clip
    bool fixed = false;                 // set by the time channel, not by free play
};
// The embedded clip and the clip holding the layer are none when they cannot be had: free play
// then sets no frame. Videos count their frames through the resource manager.
[[nodiscard]] Playhead playhead(const SymbolLayer& layer, int64_t localFrame, AnimationClip* embedded,
                                const AnimationClip* parent, ResourceManager* resources);

}  // namespace symbol_layer
}  // namespace pemlark
