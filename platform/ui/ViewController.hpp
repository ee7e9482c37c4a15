#pragma once
// View controllers: each manages one view, made on first use; a parent contains child controllers
// (whose views it places in its own) and a controller presents another modally, over the full
// screen or as a sheet. Headless, presenting adds the presented view to the presenting view's
// window (the whole window for full screen, centred at the preferred size for sheets) and runs
// the completion at once; nothing animates. A parent holds its children and a presenter its
// presented controller; the back references are weak. Main thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/Traits.hpp"
#include "platform/ui/View.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::ui {

enum class ModalPresentationStyle : uint8_t { automatic, fullScreen, overFullScreen, formSheet, pageSheet, popover };

class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    // Windows narrower than this many points have a compact horizontal size class.
    static constexpr double COMPACT_WIDTH_LIMIT = 600;

    ViewController() = default;
    virtual ~ViewController() = default;
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // The view, loaded (loadView, then viewDidLoad) on first use.
    const std::shared_ptr<View>& view();
    [[nodiscard]] bool isViewLoaded() const { return mView != nullptr; }

    // Containment. addChild makes the controller a child (leaving any parent first) and tells it
    // willMoveToParent; the caller adds its view and then calls didMoveToParent. removeFromParent
    // takes the view out of its superview and the controller out of its parent.
    void addChild(const std::shared_ptr<ViewController>& child);
    void removeFromParent();
    virtual void willMoveToParent(ViewController* parent) { (void)parent; }
    virtual void didMoveToParent(ViewController* parent) { (void)parent; }
    [[nodiscard]] std::shared_ptr<ViewController> parent() const { return mParent.lock(); }
    [[nodiscard]] const std::vector<std::shared_ptr<ViewController>>& children() const { return mChildren; }

    // Presentation. A controller presents one controller at a time: presenting while one is
    // presented does nothing (the completion does not run).
    void present(const std::shared_ptr<ViewController>& controller, bool animated,
                 std::function<void()> completion = {});
    // Dismisses what this controller presents, else this controller from its presenter.
    void dismiss(bool animated, std::function<void()> completion = {});
    // Presents animated; when something is presented already, dismisses it first (not animated)
    // and presents in the dismissal's completion.
    void presentAfterDismissingPresented(const std::shared_ptr<ViewController>& controller);
    [[nodiscard]] std::shared_ptr<ViewController> presentedViewController() const { return mPresented; }
    [[nodiscard]] std::shared_ptr<ViewController> presentingViewController() const { return mPresenting.lock(); }
    // Whether the last presentation or dismissal was asked animated.
    [[nodiscard]] bool lastTransitionAnimated() const { return mLastTransitionAnimated; }

    // What containers show for the controller (a back button names the page it returns to).
    std::optional<std::string> title;

    ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::automatic;
    graphics::Size preferredContentSize;
    // The corner radius of the sheet a sheet presentation shows the controller in; none: the
    // system's.
    std::optional<double> sheetPreferredCornerRadius;

    // The set class, else the parent's or presenter's, else compact in a window narrower than
    // COMPACT_WIDTH_LIMIT points and regular otherwise; unspecified outside a window.
    [[nodiscard]] UserInterfaceSizeClass horizontalSizeClass() const;
    void setHorizontalSizeClass(std::optional<UserInterfaceSizeClass> sizeClass) { mHorizontalSizeClass = sizeClass; }

    // The interface style of the controller's views (unspecified: the window's or the parent's).
    [[nodiscard]] UserInterfaceStyle overrideUserInterfaceStyle() const { return mOverrideStyle; }
    void setOverrideUserInterfaceStyle(UserInterfaceStyle style);
    // The traits of the view (loaded first).
    [[nodiscard]] TraitCollection traitCollection();
    // Insets added to the safe area of the view.
    [[nodiscard]] EdgeInsets additionalSafeAreaInsets() const { return mAdditionalSafeAreaInsets; }
    void setAdditionalSafeAreaInsets(EdgeInsets insets);

    // Lays out the view's tree now, this controller's and its children's views included (the
    // view is loaded first); each hears viewWillLayoutSubviews and viewDidLayoutSubviews.
    void layoutIfNeeded();

    // After the view's traits changed.
    virtual void traitCollectionDidChange(const TraitCollection& previous) { (void)previous; }
    // Around the layout of the view's subviews, in each layout pass that lays it out.
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}

protected:
    // A plain view by default.
    virtual std::shared_ptr<View> loadView() { return std::make_shared<View>(); }
    virtual void viewDidLoad() {}

private:
    std::shared_ptr<View> mView;
    std::weak_ptr<ViewController> mParent;
    std::vector<std::shared_ptr<ViewController>> mChildren;
    std::shared_ptr<ViewController> mPresented;
    std::weak_ptr<ViewController> mPresenting;
    std::optional<UserInterfaceSizeClass> mHorizontalSizeClass;
    UserInterfaceStyle mOverrideStyle = UserInterfaceStyle::unspecified;
    EdgeInsets mAdditionalSafeAreaInsets;
    bool mLastTransitionAnimated = false;
};

}  // namespace pemlark::ui
