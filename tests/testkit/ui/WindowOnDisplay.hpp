#pragma once
// A real window opened on a virtual display, as the window sessions driven by xdotool open it:
// SDL's X11 driver on that display, one pixel per point.
#include "platform/system/Environment.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"

#include <cstdlib>
#include <memory>

namespace pemlark::ui::test {

// Opens the window on the display, which becomes the process's DISPLAY.
inline Result<std::unique_ptr<InteractiveWindow>> openWindowOn(const VirtualDisplay& display,
                                                               const InteractiveWindow::Options& options) {
    system::setProcessEnvironmentValue("DISPLAY", display.name().c_str());
    system::setProcessEnvironmentValue("SDL_VIDEODRIVER", "x11");
    system::setProcessEnvironmentValue("GDK_SCALE", "1");
    Result<std::unique_ptr<InteractiveWindow>> opened = InteractiveWindow::open(options);
    system::setProcessEnvironmentValue("GDK_SCALE", std::nullopt);
    return opened;
}

}  // namespace pemlark::ui::test
