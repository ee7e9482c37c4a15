#pragma once
// The tooltips of a window: the text of the view under a resting mouse pointer (the nearest view
// up from the one hit that has one), shown in a small box below the pointer after DELAY seconds
// of the dispatch clock, and taken away when the pointer leaves that view or a touch, a key or a
// scroll comes. The window owns one. Main thread only.
#include "platform/graphics/Geometry.hpp"

#include <memory>
#include <string>

namespace pemlark::ui {

class Label;
class Timer;
class View;
class Window;

class ToolTipPresenter {
public:
    static constexpr double DELAY = 0.6;             // seconds the pointer rests first
    static constexpr double POINTER_CLEARANCE = 20;  // points between the pointer and the box
    static constexpr double MAXIMUM_WIDTH = 320;     // points; longer texts wrap

    explicit ToolTipPresenter(Window& window);  // the window owns it
    ~ToolTipPresenter();
    ToolTipPresenter(const ToolTipPresenter&) = delete;
    ToolTipPresenter& operator=(const ToolTipPresenter&) = delete;

    // The pointer rests over hit (none: over nothing) at location (window points).
    void pointerMoved(const std::shared_ptr<View>& hit, graphics::Point location);
    // Takes the tip away; it does not come back for that view until the pointer has left it.
    void dismiss();
    // The box while it shows.
    [[nodiscard]] std::shared_ptr<Label> shownTip() const;

private:
    void show();

    Window& mWindow;
    std::weak_ptr<View> mOver;       // the view whose tip is due or shown
    std::weak_ptr<View> mDismissed;  // the view whose tip was taken away, until the pointer leaves it
    std::string mText;
    graphics::Point mLocation;
    std::shared_ptr<Timer> mTimer;
    std::shared_ptr<Label> mTip;
};

}  // namespace pemlark::ui
