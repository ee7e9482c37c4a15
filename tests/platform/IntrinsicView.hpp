#pragma once
// A view with an intrinsic size of the test's choosing, for the layout tests.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/View.hpp"

namespace pemlark::ui::test {

class IntrinsicView final : public View {
public:
    explicit IntrinsicView(graphics::Size intrinsic) : View(graphics::Rect{}), mIntrinsic(intrinsic) {}
    [[nodiscard]] graphics::Size intrinsicContentSize() const override { return mIntrinsic; }
    void setIntrinsic(graphics::Size s) {
        mIntrinsic = s;
        invalidateIntrinsicContentSize();
    }

private:
    graphics::Size mIntrinsic;
};

}  // namespace pemlark::ui::test
