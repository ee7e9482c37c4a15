#pragma once
// The pointer a demonstration may show: a chevron pointing down that bobs up by its own height
// and back every second; a rotation of the arrow turns the chevron and its bobbing together. The
// quick-guide screen owns it. Main thread only.
#include "platform/ui/core/View.hpp"

#include <memory>

namespace pemlark {

class UIAnimationLoop;

class IndicatorArrow final : public ui::View {
public:
    static constexpr graphics::Size SIZE{20, 8.5};
    static constexpr double LINE_WIDTH = 4;
    static constexpr double BOB_PERIOD = 1;  // seconds up, and as many back

    static std::shared_ptr<IndicatorArrow> make(graphics::Rect frame);
    explicit IndicatorArrow(graphics::Rect frame);

    [[nodiscard]] const std::shared_ptr<ui::View>& arrowView() const { return mArrowView; }
    [[nodiscard]] const std::shared_ptr<UIAnimationLoop>& animationLoop() const { return mAnimationLoop; }
    // The chevron's place for a phase of 0 to 1: raised by c × its height, c = 0.4 t + 0.6 e(t).
    void applyAnimationPhase(double t);

private:
    std::shared_ptr<ui::View> mArrowView;
    std::shared_ptr<UIAnimationLoop> mAnimationLoop;
};

}  // namespace pemlark
