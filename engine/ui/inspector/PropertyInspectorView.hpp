#pragma once
// The inspector a settings screen embeds, in the least form the side panel and the bone panels
// use: a navigation stack over a root page, refreshed shown or hidden. After a refresh the top page
// reloads itself when it is Refreshable and not the root; a refresh while hidden closes a top page
// that asks for it. The stack is a child of the screen's controller. Made with create; main
// thread only.
#include "engine/toolkit/navigation/NavigationController.hpp"
#include "platform/ui/View.hpp"

#include <functional>
#include <memory>

namespace pemlark {

namespace text {
class PlatformFont;
}
namespace ui {
class Label;
}

class PropertyInspectorView final : public ui::View {
    struct Passkey {};

public:
    struct Options {
        bool showToolbar = true;
        double topContentInset = 15;
        // Left and right inset of section backgrounds and of cells' content backgrounds.
        double sectionBackgroundInset = 7;
        double dropdownLeftInset = 0;
        bool alwaysBounce = true;
        // The alpha of a control whose disabling condition holds.
        double disabledAlpha = 0.3;
        std::shared_ptr<const text::PlatformFont> sectionTitleFont;
        // Applied to every cell's label.
        std::function<void(ui::Label&)> styleLabel;
    };

    static std::shared_ptr<PropertyInspectorView> create(Options options, ui::ViewController& parent);
    explicit PropertyInspectorView(Passkey);
    ~PropertyInspectorView() override;

    [[nodiscard]] const Options& options() const { return mOptions; }
    [[nodiscard]] const std::shared_ptr<NavigationController>& navigationController() const { return mNavigationController; }
    void refresh();
    // Instead of refresh while the inspector is off screen: closes a page that asks for it.
    void refreshWhileHidden();
    void layoutSubviews() override;

private:
    Options mOptions;
    std::shared_ptr<NavigationController> mNavigationController;
    std::shared_ptr<ui::ViewController> mRoot;
};

}  // namespace pemlark
