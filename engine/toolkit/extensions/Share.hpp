#pragma once
// The share sheet for one file: on the desktop, the chooser that saves a copy of it where the
// user says. The sheet being shown is held until its completion runs. Main thread only.
#include <filesystem>
#include <functional>
#include <memory>

namespace pemlark {

namespace ui {
class ActivityViewController;
class ViewController;
}  // namespace ui

class Share {
public:
    Share() = delete;

    // The completion receives the sheet (none once it is gone) and whether the user completed it;
    // a cancel runs it too.
    using Completion = std::function<void(std::shared_ptr<ui::ActivityViewController>, bool completed)>;

    // Presents the sheet for url from the controller, animated, as a form sheet (radius 10; as a
    // popover, without arrows at the centre of the controller's view), and returns it. A second
    // share while one is open replaces the one held; whichever completion runs clears the slot.
    static std::shared_ptr<ui::ActivityViewController> share(const std::filesystem::path& url,
                                                              ui::ViewController& from, Completion onCompletion = {});
    [[nodiscard]] static const std::shared_ptr<ui::ActivityViewController>& currentController();
};

}  // namespace pemlark
