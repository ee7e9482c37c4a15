#pragma once
// The capture of model changes inside an animator's animations: layers report each animatable
// property before it changes. Read by the ui layer's own files.
#include "platform/ui/core/Layer.hpp"

namespace pemlark::ui::detail {

class AnimationCapture {
public:
    virtual ~AnimationCapture() = default;
    // Before the model value of the property changes (the presented value is still the old).
    virtual void willChange(Layer& layer, AnimatableProperty property) = 0;
};

// The capture of the animations block that runs now, if any (main thread).
AnimationCapture*& currentAnimationCapture();

inline void willAnimatableChange(Layer& layer, AnimatableProperty property) {
    if (AnimationCapture* c = currentAnimationCapture(); c && !Transaction::disableActions()) c->willChange(layer, property);
}

}  // namespace pemlark::ui::detail
