#pragma once
// A stack of view controllers, the top one shown full size. A push slides the new page in from
// the right while the one below moves half a width left; a pop slides it back out. A back button
// at the top left names the page below and pops; it is hidden on the root page (when asked) and
// the pages lay out below it through the top safe-area inset. Main thread only.
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>
#include <vector>

namespace pemlark {

class Button;
class NavigationController;

class NavigationControllerDelegate {
public:
    virtual ~NavigationControllerDelegate() = default;
    // Before controller becomes the top one.
    virtual void navigationController(NavigationController& navigation, ui::ViewController& controller,
                                      bool animated) = 0;
};

class NavigationController : public ui::ViewController {
public:
    static constexpr double TRANSITION_DURATION = 0.25;  // seconds
    static constexpr double BACK_BUTTON_INSET = 50;       // top safe-area inset while it shows
    static constexpr double TITLE_SLIDE = 100;            // points the back title slides in by

    std::weak_ptr<NavigationControllerDelegate> delegate;
    // Kept for owners; the controller shows no bar either way.
    bool isNavigationBarHidden = false;
    // When false, popping back to the root page hides the back button.
    bool showBackButtonOnRootView = true;

    [[nodiscard]] const ui::Color& backButtonTintColor() const { return mBackButtonTintColor; }
    void setBackButtonTintColor(ui::Color color);

    // Bottom first.
    [[nodiscard]] const std::vector<std::shared_ptr<ui::ViewController>>& viewControllers() const {
        return mViewControllers;
    }
    // Replaces the stack: the old pages leave, the new ones are pushed in order without animation.
    virtual void setViewControllers(const std::vector<std::shared_ptr<ui::ViewController>>& controllers,
                                    bool animated);
    // A running transition is finished first.
    virtual void pushViewController(const std::shared_ptr<ui::ViewController>& controller, bool animated);
    // Nothing with one page or none: the root stays.
    virtual void popViewController(bool animated);
    // Pops every page above controller, the top one as popViewController does and those between
    // at once; nothing when controller is not in the stack or is on top.
    void popToViewController(const ui::ViewController& controller, bool animated);

    // Made when the view loads.
    [[nodiscard]] const std::shared_ptr<Button>& backButton() const { return mBackButton; }
    [[nodiscard]] const std::shared_ptr<ui::Animator>& animator() const { return mAnimator; }

    ~NavigationController() override;

protected:
    void viewDidLoad() override;

private:
    void tellDelegate(ui::ViewController& controller, bool animated);
    void finishTransition();
    void updateSafeAreaInset();
    void removeController(ui::ViewController& controller);

    ui::Color mBackButtonTintColor = ui::Color::white(0.5);
    std::vector<std::shared_ptr<ui::ViewController>> mViewControllers;
    std::shared_ptr<Button> mBackButton;
    std::shared_ptr<ui::Animator> mAnimator;
};

}  // namespace pemlark
