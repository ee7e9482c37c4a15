#pragma once
// A window on the screen for the real app, backed by SDL2: it owns a view-tree Window of its size
// and turns SDL's events into that window's input, and shows the tree (Cairo drawing and the GPU
// views' presented drawables) on screen. The mouse is a pencil (force 1, upright), with pressure
// and tilt from XInput2 where the pointing device reports them; fingers are direct touches. Each
// pointer delivers one touch event per turn of the event loop, with the samples coalesced since
// the last. Main thread only; one per process.
#include "platform/foundation/Result.hpp"
#include "platform/ui/Window.hpp"

#include <memory>
#include <string>

namespace pemlark::ui {

class DisplayLink;

class InteractiveWindow {
public:
    struct Options {
        std::string title = "Flickmoth";
        graphics::Size size{1024, 768};  // points
        bool hidden = false;             // for tools that only read it back
    };

    // Opens the window; an error when there is no display or SDL cannot make a window there.
    static Result<std::unique_ptr<InteractiveWindow>> open(const Options& options);
    ~InteractiveWindow();
    InteractiveWindow(const InteractiveWindow&) = delete;
    InteractiveWindow& operator=(const InteractiveWindow&) = delete;

    // The root of the view tree shown in the window.
    [[nodiscard]] const std::shared_ptr<Window>& window() const { return mWindow; }
    // The window system's id of the window (the X11 window), 0 where there is none.
    [[nodiscard]] uint64_t nativeWindowId() const;

    // One turn of the event loop: takes every waiting event (waiting up to timeoutSeconds for the
    // first when none waits), delivers the pointers' touch events, follows size, focus and
    // visibility changes, then presents the tree. False once the user closed the window.
    bool turn(double timeoutSeconds = 0);
    // Draws the view tree into the window.
    void present();
    // Runs turn() at every display refresh of the main run loop; the loop stops once the window
    // is closed. The caller then runs dispatch::runMainLoop().
    void runOnMainLoop();
    [[nodiscard]] bool isClosed() const { return mClosed; }

private:
    struct Sdl;
    InteractiveWindow();
    void handle(const void* event);
    void readStylus();

    std::unique_ptr<Sdl> mSdl;
    std::shared_ptr<Window> mWindow;
    std::shared_ptr<DisplayLink> mLink;
    bool mClosed = false;
};

}  // namespace pemlark::ui
