#pragma once
// The property inspector in the form the side panel and the bone panels use: a view holding a
// navigation of pages over its root page, refreshed shown or hidden. After a refresh the top page
// reloads itself when it is Refreshable and not the root; a refresh while hidden pops a top page
// that asks for it. A pushed page that knows its inspector is told. Made with create(); the view
// tree keeps it alive. Main thread only.
#include "platform/ui/View.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

namespace text {
class PlatformFont;
}
namespace ui {
class ViewController;
}
class NavigationController;

struct PropertyInspectorOptions {
    bool showToolbar = false;
    double topContentInset = 0;
    double sectionBackgroundInset = 0;
    double dropdownLeftInset = 0;
    bool alwaysBounce = false;
    double disabledAlpha = 0.5;
    std::shared_ptr<const text::PlatformFont> sectionTitleFont;
};

class PropertyInspectorView final : public ui::View {
    struct Passkey {};

public:
    using Options = PropertyInspectorOptions;
    // The inspector of a parent view controller, which holds its navigation as a child.
    static std::shared_ptr<PropertyInspectorView> create(const Options& options,
                                                         const std::shared_ptr<ui::ViewController>& parent);
    PropertyInspectorView(Passkey, const Options& options);
    ~PropertyInspectorView() override;

    [[nodiscard]] const Options& options() const { return mOptions; }
    [[nodiscard]] const std::shared_ptr<NavigationController>& navigationController() const { return mNavigation; }
    [[nodiscard]] const std::shared_ptr<ui::ViewController>& rootPage() const { return mRoot; }
    // Pushes a page, telling it its inspector when it knows one.
    void push(const std::shared_ptr<ui::ViewController>& page, bool animated);
    void refresh();
    void refreshWhileHidden();
    [[nodiscard]] int64_t refreshCount() const { return mRefreshCount; }
    [[nodiscard]] int64_t hiddenRefreshCount() const { return mHiddenRefreshCount; }
    void layoutSubviews() override;

private:
    void refreshTopPage();

    Options mOptions;
    std::shared_ptr<NavigationController> mNavigation;
    std::shared_ptr<ui::ViewController> mRoot;
    int64_t mRefreshCount = 0, mHiddenRefreshCount = 0;
};

}  // namespace pemlark
