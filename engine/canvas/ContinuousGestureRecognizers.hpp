#pragma once
// The program's continuous recognisers: platform recognisers that carry a closure and bracket each
// gesture in one history edit group, opened at its first action and closed at the first action
// whose state is neither began nor changed. Made with std::make_shared; each is the target of its
// own action. Main thread only.
#include "engine/canvas/ContinuousGesture.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"
#include "platform/ui/input/SwipeRecognizer.hpp"

#include <any>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class View;
}

// The interface's tap: the platform's tap calling a closure. A finger contact larger than
// UIGlobals allows (a palm) fails it at once; stylus and indirect touches always count.
class TapGestureRecognizer : public ui::TapRecognizer {
public:
    using OnTap = std::function<void(TapGestureRecognizer&)>;

    explicit TapGestureRecognizer(OnTap onTap = {});
    // A closure that does not look at the recogniser.
    explicit TapGestureRecognizer(std::function<void()> onTap);

    OnTap onTap;

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
};

class PanGestureRecognizer : public ContinuousGesture<ui::PanRecognizer> {
public:
    using OnPan = std::function<void(PanGestureRecognizer&)>;

    explicit PanGestureRecognizer(OnPan onPan = {});
    // A closure that does not look at the recogniser.
    explicit PanGestureRecognizer(std::function<void()> onPan);

    std::optional<ui::TouchType> touchType;
    OnPan onPan;
    // In the recogniser's view, where the first touch of the gesture came down.
    graphics::Point firstTouchLocation;
    // Scratch storage of the closure for one gesture; cleared when the gesture is over.
    std::any tempData;

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;

private:
    void handleAction();
};

class HoverGestureRecognizer : public ContinuousGesture<ui::HoverRecognizer> {
public:
    using OnChange = std::function<void(HoverGestureRecognizer&)>;

    explicit HoverGestureRecognizer(OnChange onChange = {});

    OnChange onChange;
    std::any tempData;

    // Scales viewToScale (or view, once viewToScale is gone) to 1.08 while a stylus hovers over
    // view, back to the identity after; both held weakly. The recogniser is added to view.
    static std::shared_ptr<HoverGestureRecognizer> addHoverScaleEffect(const std::shared_ptr<ui::View>& view,
                                                                      const std::shared_ptr<ui::View>& viewToScale);
    static constexpr double HOVER_SCALE = 1.08;

private:
    void handleAction();
};

// A press that must stay one touch: a second touch fails it, and for
// SOONEST_RECOGNIZE_AFTER_FAILURE seconds after a failure no new press starts.
class SinglePressAndDragRecognizer : public ContinuousGesture<ui::LongPressRecognizer> {
public:
    using OnDrag = std::function<void(SinglePressAndDragRecognizer&)>;
    static constexpr double SOONEST_RECOGNIZE_AFTER_FAILURE = 0.2;  // seconds

    explicit SinglePressAndDragRecognizer(OnDrag onDrag = {});

    int64_t numberOfTrackedTouches = 0;
    // Media-clock seconds of the last failure; long ago at first.
    double lastFailDate = -std::numeric_limits<double>::infinity();
    OnDrag onDrag;

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesMoved(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void reset() override;

private:
    void handleAction();
};

// The program's pinch recogniser, with the family's edit group.
class PinchGestureRecognizer : public ContinuousGesture<ui::PinchRecognizer> {
public:
    using OnPinch = std::function<void(PinchGestureRecognizer&)>;

    explicit PinchGestureRecognizer(OnPinch onPinch = {});

    OnPinch onPinch;
    std::any tempData;

private:
    void handleAction();
};

// The program's swipe recogniser: its closure runs when the swipe is recognised.
class SwipeGestureRecognizer : public ContinuousGesture<ui::SwipeRecognizer> {
public:
    explicit SwipeGestureRecognizer(std::function<void()> onSwipe = {});

    std::function<void()> onSwipe;
};

// The program's long-press recogniser, with the family's edit group. It keeps the facts of the
// touch that started its sequence, and a tap-then-press (numberOfTapsRequired) fails when the
// press lands more than maxDoubleTapDistance from the tap.
class LongPressGestureRecognizer : public ContinuousGesture<ui::LongPressRecognizer> {
public:
    using OnChange = std::function<void(LongPressGestureRecognizer&)>;

    explicit LongPressGestureRecognizer(OnChange onChange = {});
    // A closure that does not look at the recogniser.
    explicit LongPressGestureRecognizer(std::function<void()> onChange);

    // The type of the latest touch down; none before any, or when that event carried none.
    std::optional<ui::TouchType> touchType;
    OnChange onChange;
    double maxDoubleTapDistance = std::numeric_limits<double>::infinity();  // points
    // Media-clock seconds and view location of the first touch of the sequence; the creation time
    // and (0, 0) until then.
    double firstTouchDate;
    graphics::Point firstTouchLocation;
    // Scratch storage of the closure for one gesture; cleared when the gesture is over.
    std::any tempData;

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;

private:
    void handleAction();
};

}  // namespace pemlark
