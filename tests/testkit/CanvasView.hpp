#pragma once
// The view a test's canvas draws in: a Metal view of the size at the window's origin, on the
// shared graphics device, added to the window.
#include "engine/gpu/GraphicsDevice.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/window/Window.hpp"

#include <memory>

namespace pemlark::test {

inline std::shared_ptr<ui::MetalView> addCanvasView(ui::Window& window, graphics::Size size) {
    auto view = std::make_shared<ui::MetalView>(graphics::Rect{{0, 0}, size}, GraphicsDevice::shared().device().value());
    window.addSubview(view);
    return view;
}

}  // namespace pemlark::test
