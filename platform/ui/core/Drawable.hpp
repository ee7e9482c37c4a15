#pragma once
// A drawable of the display: a texture the display shows once it is presented. The display is
// hardware; a view (or a test) gives its drawables through this interface.
#include "platform/graphics/Geometry.hpp"
#include "platform/gpu/Forward.hpp"

#include <memory>
#include <optional>

namespace pemlark::ui {

class Drawable {
public:
    virtual ~Drawable() = default;
    // The texture the frame draws into.
    [[nodiscard]] virtual const std::shared_ptr<gpu::Texture>& texture() const = 0;
    // Shows the texture. Called once, on the GPU thread, after the command buffer that asked
    // for it has executed.
    virtual void present() = 0;
    // What of the texture differs from the picture presented before it, in texture pixels; none
    // (the default): all of it. Set before the frame is committed; a display may show only that.
    virtual void setChangedRegion(std::optional<graphics::Rect> changed) { (void)changed; }
};

}  // namespace pemlark::ui
