#pragma once
// A developer screen for trying the system's own controls: one slider on a white page that
// scrolls through twice the screen's height. Built once when the view loads. Main thread.
#include "platform/ui/window/ViewController.hpp"

namespace pemlark {

class UIElementsPlayground final : public ui::ViewController {
public:
    // Points.
    struct Metrics {
        static constexpr double SLIDER_X = 30, SLIDER_Y = 400, SLIDER_WIDTH = 380, SLIDER_HEIGHT = 31;
        static constexpr double PAGE_HEIGHT_FACTOR = 2;
    };
    [[nodiscard]] bool prefersStatusBarHidden() const { return true; }

protected:
    std::shared_ptr<ui::View> loadView() override;
    void viewDidLoad() override;
};

}  // namespace pemlark
