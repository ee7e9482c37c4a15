#pragma once
// Views that shape hit testing: a passthrough view whose bare background lets touches through to
// what lies behind it (its subviews still take them), and a blocking shield that swallows every
// touch but those on one chosen view. Main thread only.
#include "platform/ui/core/View.hpp"

#include <memory>

namespace pemlark {

class HittestPassthroughView : public ui::View {
public:
    using ui::View::View;
    // The platform's answer, or none when that is this view itself.
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(graphics::Point p, const ui::Event* event = nullptr) override;
};

class HittestBlockingView : public ui::View {
public:
    using ui::View::View;
    // Touches on it pass to the views behind the shield.
    std::weak_ptr<ui::View> passthroughView;

    // None over the pass-through view, else the shield itself, for every point (its own bounds
    // are not consulted).
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(graphics::Point p, const ui::Event* event = nullptr) override;
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

private:
    [[nodiscard]] bool overPassthrough(graphics::Point p, const ui::Event* event) const;
};

// A view backed by a layer of kind T (a gradient strip on a GradientLayer).
template <class T>
class CALayerView : public ui::View {
public:
    explicit CALayerView(graphics::Rect frame = {}) : ui::View(frame, std::make_shared<T>()) {}
    [[nodiscard]] T& typedLayer() const { return static_cast<T&>(layer()); }
};

}  // namespace pemlark
