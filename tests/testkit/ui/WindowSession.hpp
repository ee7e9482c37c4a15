#pragma once
// A window on a virtual display driven by xdotool as a user would: the program's own window
// (found by its X class, its views read from the UI map it writes) or a window of the test's
// process (known by its native id, its event loop turned while xdotool runs and while a wait
// polls, its views read from its tree). Clicks, drags, keys, typing and screenshots; every wait
// polls a condition until a deadline and says whether it came.
#include "platform/graphics/Geometry.hpp"

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark::ui {
class InteractiveWindow;
class View;
}

namespace pemlark::ui::test {

class WindowSession {
public:
    using Frame = std::array<long, 4>;
    using Frames = std::map<std::string, Frame>;
    // The guard of every wait: only a hung window takes this long.
    static constexpr std::chrono::seconds LIMIT{60};

    // The program's window of the X class on the display; the UI map file it writes.
    WindowSession(std::string display, std::string windowClass, std::filesystem::path uiMap);
    // A window of this process: pump turns its event loop once; views gives its identifiers' frames.
    WindowSession(std::string display, unsigned long windowId, std::function<void()> pump, std::function<Frames()> views);
    // A window of this process the test opened: its views read from its tree, and its frames
    // settled only once its compositor runs no animation.
    WindowSession(std::string display, InteractiveWindow& window, std::function<void()> pump);

    [[nodiscard]] const std::string& display() const { return mDisplay; }
    // Follows the program's window onto another display (a server restarted on another number).
    void setDisplay(std::string display) { mDisplay = std::move(display); }
    [[nodiscard]] const std::filesystem::path& uiMap() const { return mUiMap; }

    // Runs the shell's xdotool commands on the window ("$w" names it); the program's window is
    // moved to the screen's corner first unless told not to (the virtual screen is smaller than
    // it), a window of this process stays where its test put it and turns its loop meanwhile.
    bool run(const std::string& commands, bool toCorner = true) const;
    // One xdotool command line ("xdotool " is prefixed), as run does.
    bool xdotool(const std::string& arguments) const { return run("xdotool " + arguments, false); }
    // Runs the command, then turns or polls until done holds (false after the limit).
    bool drive(const std::string& arguments, const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

    // xdotool's press of the first button at a window point, and moves from one point to another
    // in steps as a hand does, pausing after each.
    [[nodiscard]] static std::string pressAt(graphics::Point at);
    [[nodiscard]] static std::string stepMoves(graphics::Point from, graphics::Point to, int steps, double pause);
    [[nodiscard]] static graphics::Point centreOf(const Frame& frame);
    // The frames in window points of root's views with an identifier, as a program's UI map
    // lists them (hidden views and their subviews left out): the views of a window of this process.
    [[nodiscard]] static Frames framesOf(View& root);

    // Clicks the point (the frame's centre) with a key held when one is named ("ctrl").
    bool click(graphics::Point at, const std::string& held = {}) const;
    bool clickCentre(const Frame& frame, const std::string& held = {}) const;
    // Waits for the view (a prefix of its identifier) to have an area and clicks its centre: a view
    // in the map but not laid out yet (no width or height, at a provisional place) is not clicked.
    bool clickView(std::string_view prefix) const;
    // Drags the first button from one point to another in steps.
    bool drag(graphics::Point from, graphics::Point to, int steps = 16, double pause = 0.02) const;
    // A drag in parts, for what happens between them: presses the first button at the point and
    // holds it until held holds (a lift, a long press; false when it did not come), moves the
    // pointer with the button kept down, and lets the button go where the pointer is.
    bool hold(graphics::Point at, const std::function<bool()>& held, std::chrono::milliseconds limit = LIMIT) const;
    bool moveTo(graphics::Point at) const;
    bool release() const;
    // Turns the wheel over the point by notches: down when positive, up when negative.
    bool scroll(graphics::Point at, int notches) const;
    // Types the keys ("ctrl+z Escape") into the window, activated first.
    bool pressKeys(const std::string& keys) const;
    // Types the text into the window as keys, activated first; a character the display's keymap
    // lacks is first put on a spare key of its own for the display's life.
    bool type(const std::string& text) const;
    // Quits the program by Ctrl+Q, its keys let go on the display even when the window closed
    // between them.
    bool quitByKeys() const;
    // Presses the close button of the program's window as a window manager does (its close
    // request); false when the window is not there.
    bool closeByButton() const;
    // The whole screen as a PNG file, the window at the screen's corner.
    bool screenshot(const std::filesystem::path& file) const;

    // The frames of the views with an identifier, now.
    [[nodiscard]] Frames views() const;
    // Polls until the condition holds (true) or the limit passes (false).
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = LIMIT) const;
    // Waits until a view's identifier starts with the prefix and gives its frame.
    [[nodiscard]] std::optional<Frame> waitForView(std::string_view prefix, std::chrono::milliseconds limit = LIMIT) const;
    // Waits until no identifier starts with the prefix.
    bool waitForViewToGo(std::string_view prefix, std::chrono::milliseconds limit = LIMIT) const;
    // Waits until the view of the exact identifier has a frame that holds; gives it, else none.
    [[nodiscard]] std::optional<Frame> waitForFrame(const std::string& id, const std::function<bool(const Frame&)>& holds,
                                                    std::chrono::milliseconds limit = LIMIT) const;
    // Waits until the frames hold still for a few polls, and for a window the test opened until
    // its compositor runs no animation: a reload, a transition or a slide is over.
    bool waitForSettledMap(std::chrono::milliseconds limit = LIMIT) const;
    // The program's window: waits until the program has looked at its views at rest twice since
    // the call (it sets the map's file time while nothing moves and no scroll's gesture is under
    // way) and found them alike, so what it was sent before has been taken; a busy program is
    // waited for. A window of this process: waitForSettledMap.
    bool waitForProgramAtRest(std::chrono::milliseconds limit = LIMIT) const;

private:
    void pause() const;

    std::string mDisplay;
    std::string mWindowClass;  // empty for a window of this process
    std::string mFindWindow;  // the shell that sets $w
    std::filesystem::path mUiMap;
    std::function<void()> mPump;
    std::function<Frames()> mViews;
    std::function<bool()> mAnimating;  // none unless the test opened the window
};

}  // namespace pemlark::ui::test
