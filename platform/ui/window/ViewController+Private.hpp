#pragma once
// The container a presentation shows in: it covers the window's content area above everything
// and holds a dimming view (sheets), the card the presented view sits in (a sheet's rounded
// card, a popover's outline with its arrow; none over the full screen) and the presented view.
// A tap outside the card closes a popover, and a sheet unless it is modal in presentation.
// Read by the ui layer's own files. Main thread only.
#include "platform/ui/window/ViewController.hpp"

#include <functional>
#include <memory>

namespace pemlark::ui {

class Animator;
class Window;

// The frame of a sheet or full-screen presentation in the container (window coordinates): full
// screen and over full screen fill it; a form sheet is centred at the preferred size (else
// FORM_SHEET_SIZE) within SHEET_MARGIN of every edge; a page sheet is up to PAGE_SHEET_WIDTH
// wide, SHEET_MARGIN below the top and down to the bottom. In a compact width both sheets take
// the whole width, COMPACT_SHEET_TOP below the top.
inline constexpr graphics::Size FORM_SHEET_SIZE{540, 620};
inline constexpr double PAGE_SHEET_WIDTH = 704;
inline constexpr double SHEET_MARGIN = 20;
inline constexpr double COMPACT_SHEET_TOP = 10;
[[nodiscard]] graphics::Rect presentationFrame(ModalPresentationStyle style, graphics::Size preferred,
                                               graphics::Rect container, UserInterfaceSizeClass sizeClass);

// What a controller among the descendants of the controller presents (a popover's content presents
// the brush editor), the front one first; none when none presents.
[[nodiscard]] std::shared_ptr<ViewController> presentedWithin(const ViewController& controller);

class PresentationContainer final : public View {
public:
    // Made and added to the window over its content area, the presented view in place.
    static std::shared_ptr<PresentationContainer> make(const std::shared_ptr<ViewController>& presented, Window& window);
    PresentationContainer(const std::shared_ptr<ViewController>& presented, ModalPresentationStyle style);

    [[nodiscard]] ModalPresentationStyle style() const { return mStyle; }
    // The card's frame in the container (the presented view's for full screen).
    [[nodiscard]] graphics::Rect cardFrame() const;
    // Escape or a tap outside closes it (popovers; sheets unless modal in presentation).
    [[nodiscard]] bool dismissesFromOutside() const;
    void dismissFromOutside();

    // Moves the presentation in or out on an animator, then calls done.
    void animateIn(std::function<void()> done);
    void animateOut(std::function<void()> done);

    void layoutSubviews() override;
    [[nodiscard]] std::shared_ptr<View> hitTest(graphics::Point p, const Event* event) override;
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override;
    void touchesMoved(const TouchSet&, const TouchEvent&) override {}
    void touchesEnded(const TouchSet&, const TouchEvent&) override {}
    void touchesCancelled(const TouchSet&, const TouchEvent&) override {}

private:
    void place();
    std::weak_ptr<ViewController> mPresented;
    ModalPresentationStyle mStyle;
    std::shared_ptr<View> mDimming;  // sheets
    std::shared_ptr<View> mCard;     // sheets and popovers: holds mClip
    std::shared_ptr<View> mClip;     // rounded, holds the presented view
    std::shared_ptr<Animator> mAnimator;
    Observation mSizeObservation;
    double mPresentedAt = 0;  // media time; a touch that began before does not dismiss
};

}  // namespace pemlark::ui
