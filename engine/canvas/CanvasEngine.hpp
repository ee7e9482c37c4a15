#pragma once
// What a canvas reaches of the engine: the renderer, the resource manager, the preferences, the
// date the window's size last changed and the image of gizmo handles. The Engine implements it and outlives every canvas, which
// holds it weakly.
#include "platform/foundation/Date.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

class Preferences;
class Renderer;
class ResourceManager;
struct GizmoHandleImage;
enum class GizmoHandleImageKey : int64_t;

class CanvasEngine {
public:
    virtual ~CanvasEngine() = default;

    [[nodiscard]] virtual const std::shared_ptr<Renderer>& renderer() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<ResourceManager>& resourceManager() const = 0;
    [[nodiscard]] virtual std::shared_ptr<Preferences> preferences() const = 0;
    [[nodiscard]] virtual Date lastWindowSizeChangeDate() const = 0;
    // A slice of the interface texture atlas; none where there is no atlas.
    [[nodiscard]] virtual std::optional<GizmoHandleImage> gizmoHandleImage(GizmoHandleImageKey key) const = 0;
    [[nodiscard]] std::optional<GizmoHandleImage> gizmoHandleImage() const;

    // When on, canvas frames execute synchronously on the renderer's queue (the main thread
    // waits). Tests turn it on.
    static inline std::atomic<bool> IS_TESTING{false};
};

}  // namespace pemlark
