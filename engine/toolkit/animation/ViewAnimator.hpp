#pragma once
// View animations that can be started, stopped at any time and followed as a batch:
// ViewAnimator, a property animator that reports its end once per start to a ViewAnimatorGroup;
// the group, a counter of running animators whose completions run when it falls to zero; and
// TargetViewAnimator, which moves a view's centre towards a target point at every display
// refresh with exponential smoothing. Both animators are ViewAnimating, so an owner can keep
// either in one field. A ViewAnimator holds its group and, while it runs, itself; a started
// TargetViewAnimator is held by its display link until it is stopped. Main thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/Animator.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pemlark {

namespace ui {
class DisplayLink;
class View;
}  // namespace ui

class ViewAnimating {
public:
    virtual ~ViewAnimating() = default;
    virtual void startAnimation() = 0;
    virtual void stopAnimation(bool withoutFinishing) = 0;
};

class ViewAnimatorGroup {
public:
    // Run, in the order added, each time the counter falls to zero or below; they stay registered.
    std::vector<std::function<void()>> completions;
    // Animators started in the group and not yet signalled.
    int64_t counter = 0;

    // Appends a completion; the group itself, for chaining.
    ViewAnimatorGroup& addCompletion(std::function<void()> completion);
};

class ViewAnimator final : public ViewAnimating, public std::enable_shared_from_this<ViewAnimator> {
    struct Passkey {};

public:
    static std::shared_ptr<ViewAnimator> make(double duration, ui::AnimationCurve curve,
                                              std::function<void()> animations = {});
    static std::shared_ptr<ViewAnimator> make(double duration, ui::TimingFunction curve,
                                              std::function<void()> animations = {});
    // A spring that settles within the duration.
    static std::shared_ptr<ViewAnimator> make(double duration, double dampingRatio,
                                              std::function<void()> animations = {});
    ViewAnimator(Passkey, std::shared_ptr<ui::Animator> animator);

    [[nodiscard]] const std::shared_ptr<ViewAnimatorGroup>& group() const { return mGroup; }
    [[nodiscard]] bool alreadySignalled() const { return mAlreadySignalled; }
    // The platform animator: animations, completions, finishing, fraction and state.
    [[nodiscard]] ui::Animator& animator() const { return *mAnimator; }

    // Joins the group (leaving any other) and signals it once the animator ends, however it
    // ends; completions added before run before the signal.
    void add(const std::shared_ptr<ViewAnimatorGroup>& group);
    // Counts the animator in its group, then starts it.
    void startAnimation() override;
    // Stops the platform animator, then signals the group: a stop counts as the end.
    void stopAnimation(bool withoutFinishing) override;

private:
    void signalGroupCompletion();

    std::shared_ptr<ui::Animator> mAnimator;
    std::shared_ptr<ViewAnimatorGroup> mGroup;
    bool mAlreadySignalled = false;
    std::shared_ptr<ViewAnimator> mSelf;  // while it runs
};

class TargetViewAnimator final : public ViewAnimating, public std::enable_shared_from_this<TargetViewAnimator> {
public:
    // delay: the share of the current position kept each frame (0 jumps at the next frame).
    TargetViewAnimator(const std::shared_ptr<ui::View>& view, graphics::Point target, double delay);
    ~TargetViewAnimator() override;

    graphics::Point target;
    double delay;
    [[nodiscard]] std::shared_ptr<ui::View> view() const { return mView.lock(); }
    [[nodiscard]] const std::shared_ptr<ui::DisplayLink>& displayLink() const { return mDisplayLink; }

    // Follows the target at every display refresh (60 a second) until stopped.
    void startAnimation() override;
    // Stops following; without withoutFinishing the view jumps to the target.
    void stopAnimation(bool withoutFinishing) override;
    // One frame: the centre moves towards the target.
    void update();

private:
    std::weak_ptr<ui::View> mView;
    std::shared_ptr<ui::DisplayLink> mDisplayLink;
};

}  // namespace pemlark
