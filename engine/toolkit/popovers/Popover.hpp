#pragma once
// The program's popover: a view hosting a content controller next to a source view, with a drawn
// arrow at the source, opened on the side where it shows most, kept inside the host's margins
// and safe area, following size changes, closing on a tap elsewhere or on the in-process dismiss
// request; chosen views stay touchable while it is open, and it can be torn off into a floating
// panel. The host controller's view owns it; it holds its content and source. Main thread only.
#include "engine/core/Theme+Refresh.hpp"
#include "engine/toolkit/popovers/PopoverOutline.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/Color.hpp"
#include "platform/ui/core/Observation.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pemlark {

class Button;
class PanGestureRecognizer;

namespace ui {
class Animator;
class ShapeLayer;
class ViewController;
}  // namespace ui

// A view that stays touchable while a popover is open.
struct PopoverHittestPassthroughView {
    std::shared_ptr<ui::View> view;
    bool consumeTouchesOnSubviews = false;
};

// Told when its popover is torn off into a floating panel.
class FloatingPanelViewController {
public:
    virtual ~FloatingPanelViewController() = default;
    virtual void switchToFloatingPanel() = 0;
};

class Popover : public ui::View, public ThemeRefreshing {
public:
    using ArrowDirection = PopoverArrowDirection;
    static constexpr std::string_view REQUEST_DISMISS_NOTIFICATION = "com.vantorel.pemlark.editor.requestPopoverDismiss";

    struct Options {
        ui::EdgeInsets popoverLayoutMargins{10, 10, 10, 10};
        std::optional<ui::EdgeInsets> parentSafeAreaOverride;
        // Earlier ones win ties.
        std::vector<ArrowDirection> permittedArrowDirections{ArrowDirection::down, ArrowDirection::up,
                                                             ArrowDirection::left, ArrowDirection::right,
                                                             ArrowDirection::none};
        double cornerRadius = 14;
        bool showOutline = true;
        std::optional<std::vector<PopoverHittestPassthroughView>> hittestPassthroughViews;
        bool consumesTapForDismiss = true;
        bool alwaysConsumeTouchOnSourceView = true;
        bool dismissOnTap = true;
        bool dismissAnimatedOnTap = true;
        double arrowSize = 14;
        double animationDuration = 0.08;  // seconds
        bool keepsOriginDuringResize = false;
        std::optional<ui::Color> backgroundColor;  // none: the theme's panel background
        bool showDarkeningBackground = false;
        bool presentAsNativePopover = false;
        bool canBeFloatingPanel = false;
        std::optional<double> floatingPanelCloseButtonCenterY;
    };

    Popover();
    // With its content.
    explicit Popover(std::shared_ptr<ui::ViewController> content);
    ~Popover() override;

    std::shared_ptr<ui::ViewController> viewController;
    // The view it points at, held weakly: it is often the presenter's view or the window, which
    // hold the popover while it shows.
    std::weak_ptr<ui::View> sourceView;
    std::optional<graphics::Rect> sourceRect;  // none: the source's bounds
    Options options;
    std::function<void()> willDismiss;

    [[nodiscard]] bool isBeingDismissed() const { return mBeingDismissed; }
    [[nodiscard]] const std::optional<graphics::Point>& floatingPanelOrigin() const { return mFloatingPanelOrigin; }
    [[nodiscard]] ArrowDirection arrowDirection() const { return mArrowDirection; }
    [[nodiscard]] bool drawsArrow() const { return mDrawArrow; }
    [[nodiscard]] const std::shared_ptr<ui::ShapeLayer>& shapeLayer() const { return mShapeLayer; }
    [[nodiscard]] const std::shared_ptr<Button>& panelCloseButton() const { return mPanelCloseButton; }

    void setUp();
    void refreshPopoverSizeAndPosition(bool keepOrigin);
    void refreshTheme() override;
    // Once: willDismiss, then a fade (animated) and removal.
    void dismiss(bool animated);
    void didReceiveDismissNotification();

    [[nodiscard]] std::shared_ptr<ui::View> hitTest(graphics::Point p, const ui::Event* event = nullptr) override;
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

private:
    void animate(std::function<void()> animations, std::function<void()> completion);
    void remove();
    void handlePanelDrag(PanGestureRecognizer& rec);
    void makeFloatingPanelControls();

    bool mBeingDismissed = false;
    ui::Observation mSizeChangeObservation, mWindowSizeChangeObservation, mParentDismissObservation;
    std::function<void()> mRemoveDismissObserver;
    std::shared_ptr<ui::ShapeLayer> mShapeLayer;
    std::shared_ptr<ui::Animator> mAnimator;
    std::shared_ptr<PanGestureRecognizer> mPanelDragRec;
    std::shared_ptr<Button> mPanelCloseButton;
    std::optional<graphics::Point> mFloatingPanelOrigin;
    double mSystemUptimeAtPopoverSetup = 0;
    mutable bool mCheckingPassthroughViewHittest = false;
    ArrowDirection mArrowDirection = ArrowDirection::none;
    bool mDrawArrow = false;
};

// Shows the popover from the presenter (the content becomes a child of the presenter, or of its
// nearest ancestor whose view is as large as the window); nothing without a window. A popover
// pointing at a collection cell, or at a view in one, is the cell's opened page: pooling the cell
// closes it.
void present(ui::ViewController& presenter, const std::shared_ptr<Popover>& popover, bool animated);
// Called by a content controller: closes the popover around its view, else dismisses it.
void dismissPopover(ui::ViewController& content, bool animated);

}  // namespace pemlark
