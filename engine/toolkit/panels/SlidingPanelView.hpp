#pragma once
// A panel at one edge of its parent, mostly or wholly outside it, that slides in to show itself
// and back out to hide. Its place is one constraint whose constant switches between a collapsed
// and an expanded value; the slides animate it with a spring or a timing curve. The parent holds
// the panel; the panel holds its constraints and its last animator. Main thread only.
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class LayoutConstraint;
}

enum class SlidingState : uint8_t { collapsed, expanded };
// The way the panel moves to come into view.
enum class SlidingDirection : uint8_t { left, right, up, down };
// −1 for left and up, +1 for right and down.
[[nodiscard]] constexpr double sign(SlidingDirection d) {
    return d == SlidingDirection::left || d == SlidingDirection::up ? -1 : 1;
}

// A timing curve, or a spring of a damping ratio.
struct SlidingAnimationType {
    bool isSpring = true;
    ui::AnimationCurve curve = ui::AnimationCurve::easeInOut;
    double dampingRatio = 0.8;
    static SlidingAnimationType curved(ui::AnimationCurve c) { return {false, c, 0}; }
    static SlidingAnimationType spring(double ratio) { return {true, ui::AnimationCurve::easeInOut, ratio}; }
};

struct SlidingPanelOptions {
    double fixedDimension = 200;  // along the sliding axis: the width of a left or right panel
    double flexibleDimensionLeadingInset = 0;   // from the parent's top (left, right) or left (up, down)
    double flexibleDimensionTrailingInset = 0;  // from the parent's bottom or right
    double collapsedMargin = 0;                 // how far the collapsed panel reaches into the parent
    std::optional<double> slidingDistance;      // none: fixedDimension
    SlidingDirection slideOutDirection = SlidingDirection::up;
    double slidingDuration = 0.3;  // seconds
    SlidingAnimationType animationType = SlidingAnimationType::spring(0.8);
};

class SlidingPanelView : public ui::View {
public:
    using Options = SlidingPanelOptions;
    using Completion = std::function<void()>;

    // Makes a panel of the class, adds it to the parent and installs it with the options.
    template <class Panel = SlidingPanelView>
    static std::shared_ptr<Panel> add(const std::shared_ptr<ui::View>& parent, const Options& options) {
        auto panel = std::make_shared<Panel>();
        panel->setTranslatesAutoresizingMaskIntoConstraints(false);
        parent->addSubview(panel);
        panel->install(*parent, options);
        return panel;
    }

    SlidingPanelView();
    ~SlidingPanelView() override;

    [[nodiscard]] SlidingState slidingState() const { return mSlidingState; }
    // A different state calls onSlidingStateWillChange first; nothing moves.
    void setSlidingState(SlidingState state);
    std::function<void()> onSlidingStateWillChange;

    [[nodiscard]] const Options& options() const { return mOptions; }
    [[nodiscard]] double collapsedConstant() const { return mCollapsedConstant; }
    [[nodiscard]] double expandedConstant() const { return mExpandedConstant; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& slidingConstraint() const { return mSliding; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& dimensionConstraint() const { return mDimension; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& leadingConstraint() const { return mLeading; }
    [[nodiscard]] const std::shared_ptr<ui::LayoutConstraint>& trailingConstraint() const { return mTrailing; }
    [[nodiscard]] const std::shared_ptr<ui::Animator>& animator() const { return mAnimator; }
    // From the start of a slide until its animator completes.
    [[nodiscard]] bool isAnimating() const { return mAnimating; }

    // Installs the panel again (new constraints) with the options; nothing without a superview.
    virtual void refresh(const Options& options);
    // To the expanded place, animated or at once; the completion runs after the move.
    virtual void present(bool animated, Completion completion = {});
    // To the collapsed place, animated.
    virtual void dismiss(Completion completion = {});
    // present (animated) when collapsed, else dismiss.
    virtual void toggle(Completion completion = {});
    // A new fixedDimension and, optionally, sliding distance; an expanded panel moves to its new
    // place. Nothing at all (not even the completion) when neither changes.
    virtual void resize(double fixedDimension, std::optional<double> newSlidingDistance, bool animated,
                        Completion completion = {});

    // Runs change (which sets the sliding constant and lays the parent out) as a slide; the
    // completion runs only when the slide reaches its end.
    void slide(std::function<void()> change, Completion completion = {});

private:
    void install(ui::View& parent, const Options& options);
    void moveTo(double constant, bool animated, Completion completion);

    SlidingState mSlidingState = SlidingState::collapsed;
    Options mOptions;
    double mCollapsedConstant = 0, mExpandedConstant = 0;
    std::shared_ptr<ui::LayoutConstraint> mSliding, mDimension, mLeading, mTrailing;
    std::shared_ptr<ui::Animator> mAnimator;
    bool mAnimating = false;
};

}  // namespace pemlark
