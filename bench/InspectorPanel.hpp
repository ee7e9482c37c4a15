#pragma once
// A property inspector filling a headless 360 × 1400-point panel at the scale given, on a screen
// that hands the inspector the Editor given (none by default), with a manual clock for the
// inspector's animations.
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/Compositor.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/ViewController.hpp"
#include "platform/ui/Window.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <memory>
#include <utility>

namespace pemlark::bench {

class InspectorBenchScreen final : public ui::ViewController, public PropertyInspectorDelegate {
public:
    std::shared_ptr<Editor> getEditor() override { return editor.lock(); }
    std::shared_ptr<ScreensEngine> getEngine() override { return nullptr; }
    std::weak_ptr<Editor> editor;
};

struct InspectorPanel {
    static constexpr graphics::Size SIZE{360, 1400};
    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<InspectorBenchScreen> screen = std::make_shared<InspectorBenchScreen>();
    std::shared_ptr<PropertyInspectorView> inspector;

    explicit InspectorPanel(double scale, std::weak_ptr<Editor> editor = {})
        : window(std::make_shared<ui::Window>(SIZE, scale)) {
        screen->editor = std::move(editor);
        window->setRootViewController(screen);
        inspector = PropertyInspectorView::create({}, screen);
        inspector->delegate = screen;
        const auto& root = screen->view();
        root->addSubview(inspector);
        ui::LayoutConstraint::activate({
            inspector->leftAnchor().constraint(root->leftAnchor()),
            inspector->rightAnchor().constraint(root->rightAnchor()),
            inspector->topAnchor().constraint(root->topAnchor()),
            inspector->bottomAnchor().constraint(root->bottomAnchor()),
        });
        update();
    }
    ~InspectorPanel() { window->setRootViewController(nullptr); }
    InspectorPanel(const InspectorPanel&) = delete;
    InspectorPanel& operator=(const InspectorPanel&) = delete;

    void update() {
        (void)window->update();
        dispatch::drainMainQueue();
        (void)window->update();
    }
    // 20 steps of 30 ms of the clock, each drawn: the panel's animations run to their end.
    void settle() {
        for (int i = 0; i < 20; ++i) {
            testkit::advanceAndDrainSeconds(clock, 0.03);
            (void)window->update();
        }
    }
    [[nodiscard]] size_t bytes() const {
        return size_t(SIZE.width * window->screenScale() * SIZE.height * window->screenScale() * 4);
    }
};

}  // namespace pemlark::bench
