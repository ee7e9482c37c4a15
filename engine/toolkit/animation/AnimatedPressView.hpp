#pragma once
// A wrapper that shrinks what it holds while it is pressed (0.15 s, easing out) and springs it
// back on release (0.2 s, damping 0.9); each new press or release starts from where the last left
// the wrapper. A wrapped control tells it of its touches; other touches reach it directly. Main
// thread only.
#include "platform/ui/core/View.hpp"

#include <memory>
#include <utility>

namespace pemlark {

namespace ui {
class Animator;
}

// Outside the class, so that its defaults are complete where the class uses it as a default argument.
struct AnimatedPressViewOptions {
    double pressScale = 0.95;
    bool operator==(const AnimatedPressViewOptions&) const = default;
};

class AnimatedPressView : public ui::View {
public:
    using Options = AnimatedPressViewOptions;
    static constexpr double PRESS_DURATION = 0.15;    // seconds
    static constexpr double RELEASE_DURATION = 0.2;   // seconds
    static constexpr double RELEASE_DAMPING = 0.9;

    AnimatedPressView();
    ~AnimatedPressView() override;

    // A new view of class V and the wrapper around it.
    template <class V, class Wrapper = AnimatedPressView>
    static std::pair<std::shared_ptr<V>, std::shared_ptr<Wrapper>> wrap(const Options& options = {}) {
        auto view = std::make_shared<V>();
        view->setTranslatesAutoresizingMaskIntoConstraints(false);
        auto wrapper = std::make_shared<Wrapper>();
        wrapper->install(view, options);
        return {std::move(view), std::move(wrapper)};
    }
    // The wrapper around an existing view, pinned to its four edges.
    template <class Wrapper = AnimatedPressView>
    static std::pair<std::shared_ptr<ui::View>, std::shared_ptr<Wrapper>> wrap(const std::shared_ptr<ui::View>& view,
                                                                                const Options& options = {}) {
        auto wrapper = std::make_shared<Wrapper>();
        wrapper->install(view, options);
        return {view, std::move(wrapper)};
    }

    void animatePress();
    void animateDepress();

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::TouchEvent& event) override;

    [[nodiscard]] const Options& options() const { return mOptions; }

private:
    void install(const std::shared_ptr<ui::View>& view, const Options& options);
    void replaceAnimator(std::shared_ptr<ui::Animator> animator);

    std::shared_ptr<ui::Animator> mAnimator;
    Options mOptions;
};

}  // namespace pemlark
