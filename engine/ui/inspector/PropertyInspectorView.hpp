#pragma once
// The inspector a settings screen embeds: an optional title toolbar over a navigation stack whose
// root is the inspector proper (InspectorViewController), so that a control can push a list, a
// library or a nested page and the user can go back. The screen is its delegate and gives the
// cells its Editor and engine; it hands over its groups with setControlGroups after every change.
// The screen owns the view; the view owns its toolbar, stack and root controller; the stack is a
// child of the screen's controller. Made with create; main thread only.
#include "engine/core/Theme+Metrics.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/navigation/NavigationController.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

namespace text {
class PlatformFont;
}
namespace ui {
class Label;
}
class Editor;
class InspectorViewController;
class ScreensEngine;
class Toolbar;

class PropertyInspectorDelegate {
public:
    virtual ~PropertyInspectorDelegate() = default;
    // For cells that edit through the editor or record undo steps; none on screens without one.
    [[nodiscard]] virtual std::shared_ptr<Editor> getEditor() = 0;
    [[nodiscard]] virtual std::shared_ptr<ScreensEngine> getEngine() = 0;
    // The stack is about to show the root again.
    virtual void inspectorWillHideNavigationBar() {}
    // A page was pushed.
    virtual void inspectorWillShowNavigationBar() {}
};

class PropertyInspectorView final : public ui::View, public NavigationControllerDelegate {
    struct Passkey {};

public:
    struct Options {
        Options();
        // Also makes the root controller's toolbarHeight 50 (else 0).
        bool showToolbar = true;
        double topContentInset = 15;
        // Left and right inset of section backgrounds and of cells' content backgrounds.
        double sectionBackgroundInset = 7;
        double dropdownLeftInset = 0;
        bool alwaysBounce = true;
        // The alpha of a control whose disabling condition holds.
        double disabledAlpha = 0.3;
        std::shared_ptr<const text::PlatformFont> sectionTitleFont;  // semibold 16
        // Applied to every cell's label.
        std::function<void(ui::Label&)> styleLabel;
    };

    static constexpr double TOOLBAR_HEIGHT = theme::TOOLBAR_HEIGHT;

    // The stack becomes a child of parent when one is given.
    static std::shared_ptr<PropertyInspectorView> create(Options options, const std::shared_ptr<ui::ViewController>& parent);
    explicit PropertyInspectorView(Passkey);
    ~PropertyInspectorView() override;

    std::weak_ptr<PropertyInspectorDelegate> delegate;

    [[nodiscard]] const Options& options() const { return mOptions; }
    [[nodiscard]] const std::shared_ptr<Toolbar>& toolbar() const { return mToolbar; }
    [[nodiscard]] const std::shared_ptr<NavigationController>& navigationController() const { return mNavigationController; }
    [[nodiscard]] const std::shared_ptr<InspectorViewController>& inspector() const { return mInspector; }
    [[nodiscard]] std::shared_ptr<ui::ViewController> rootPage() const;
    // How often refresh and refreshWhileHidden ran.
    [[nodiscard]] int64_t refreshCount() const { return mRefreshCount; }
    [[nodiscard]] int64_t hiddenRefreshCount() const { return mHiddenRefreshCount; }

    // Stores both lists in the root controller and refreshes; no secondary list hides the tabs.
    void setControlGroups(std::vector<InspectorControlGroup> primary,
                          std::optional<std::vector<InspectorControlGroup>> secondary = std::nullopt);
    // The toolbar, then the root controller.
    void refresh();
    // Instead of refresh while the inspector is off screen: closes a page that asks for it.
    void refreshWhileHidden();

    // Pushes a page, telling it its inspector when it knows one (as the root's pushSubInspector).
    void push(const std::shared_ptr<ui::ViewController>& page, bool animated);
    // The stack shows a pushed page: the bar appears and the title toolbar hides.
    void didPushSubInspector();
    void navigationController(NavigationController& navigation, ui::ViewController& controller, bool animated) override;

private:
    Options mOptions;
    std::shared_ptr<Toolbar> mToolbar;
    std::shared_ptr<NavigationController> mNavigationController;
    std::shared_ptr<InspectorViewController> mInspector;
    int64_t mRefreshCount = 0, mHiddenRefreshCount = 0;
};

}  // namespace pemlark
