#pragma once
// The program's internal copy buffer: one optional entry per kind of copied content, and whether
// it was carried over from another project. A plain value; copies share the entries, which are
// never changed once made. Empty when every entry is absent.
#include "engine/core/EasingCurve.hpp"

#include <memory>

namespace pemlark {

// The entries of the copy commands that fill them.
struct CopiedKeyframes;
struct CopiedContentLayers;
struct CopiedDrawings;
struct CopiedAnimationLayers;
struct CopiedEffects;

struct CopiedEasing {
    EasingCurve easingCurve;
};

struct Clipboard {
    std::shared_ptr<const CopiedKeyframes> copiedKeyframes;
    std::shared_ptr<const CopiedContentLayers> copiedContentLayers;
    std::shared_ptr<const CopiedDrawings> copiedDrawings;
    std::shared_ptr<const CopiedAnimationLayers> copiedAnimationLayers;
    std::shared_ptr<const CopiedEffects> copiedEffects;
    std::shared_ptr<const CopiedEasing> copiedEasing;
    bool isStashed = false;

    [[nodiscard]] bool isEmpty() const {
        return !copiedKeyframes && !copiedContentLayers && !copiedDrawings && !copiedAnimationLayers &&
               !copiedEffects && !copiedEasing;
    }
};

}  // namespace pemlark
