#pragma once
#include "engine/foundation/GUID.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

class AnimationEditor;

// What the ruler asks of the timeline.
class FrameNumbersViewDelegate {
public:
    virtual ~FrameNumbersViewDelegate() = default;
    [[nodiscard]] virtual std::shared_ptr<AnimationEditor> rulerEditor() const = 0;
    // Makes the frame of the layer current.
    virtual void select(const GUID& layerId, int64_t frame) = 0;
    // None clears; neither goes to the undo history.
    virtual void setLoopStart(std::optional<int64_t> frame) = 0;
    virtual void setLoopEnd(std::optional<int64_t> frame) = 0;
};

}  // namespace pemlark
