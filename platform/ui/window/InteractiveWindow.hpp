#pragma once
// A window on the screen for the real app, backed by SDL2: it owns a view-tree Window of its size
// and turns SDL's events into that window's input. The tree is composed into the SDL window's
// surface at the desktop's density, where something changed only, and those pixels are shown.
// The mouse is a pencil (force 1, upright), with pressure and tilt from XInput2 where the
// pointing device reports them, and a stylus's barrel buttons are the pencil's tap and squeeze;
// fingers are direct touches. Each pointer delivers one touch event per turn of the event loop,
// with the samples coalesced since the last. Keys go to the window's responders; the input
// method's text is on only while a text input is first responder, its window at the caret.
// Dropped files and text are a drop session at the pointer. The window's scene follows it:
// minimised or hidden the scene goes to the background, restored or shown it is active again,
// closed (or quit) it disconnects, once the scene's delegate lets a close the user asked for go
// on; focus alone changes nothing. Main thread only; one per
// process.
#include "platform/foundation/Result.hpp"
#include "platform/ui/window/Window.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::ui {

class SceneDelegate;
class WindowScene;

class InteractiveWindow {
public:
    struct Options {
        std::string title = "Flickmoth";
        graphics::Size size{1024, 768};  // points, centred
        bool hidden = false;             // for tools that only read it back
        // The scene's delegate (none: one that does nothing), and the files the app was asked
        // to open (the command line), handed over as the scene connects.
        std::shared_ptr<SceneDelegate> sceneDelegate;
        std::vector<std::filesystem::path> openFiles;
        // Opens at placement() of the frame on the display, in place of size: where the window was
        // when it was closed last (points, the desktop's coordinates), else at PREFERRED_FRACTION
        // of the display. Where the display tells no size, at size.
        bool placeOnDisplay = false;
        std::optional<graphics::Rect> frame;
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
    // visibility changes, then composes what changed and shows it. False once the user closed
    // the window.
    bool turn(double timeoutSeconds = 0);
    // Composes what changed into the window's surface and shows those pixels.
    void present();
    // Makes the main run loop sleep in the window system's event wait and take the window's
    // events before it sleeps; the window composes once a turn when something changed, and the
    // loop stops once the window is closed. The caller then runs dispatch::runMainLoop().
    void runOnMainLoop();
    [[nodiscard]] bool isClosed() const { return mClosed; }
    // Closes the window at once, asking nobody (a signal to end): the scene disconnects and turn()
    // answers false.
    void close();
    [[nodiscard]] const std::shared_ptr<WindowScene>& scene() const;
    // Whether the windowing system's text input is on (a text input is first responder).
    [[nodiscard]] bool isTextInputActive() const;

    // The window's frame now, in points and the desktop's coordinates (its content, without the
    // window manager's border); none while it is full screen or minimised.
    [[nodiscard]] std::optional<graphics::Rect> frame() const;
    // The frame a window opens at on a display whose usable area is `usable` (points): the saved
    // frame when it is at least `minimum` large and MINIMUM_VISIBLE points of it lie on the
    // display each way (shrunk to the display when larger, moved onto it when it sticks out),
    // else PREFERRED_FRACTION of the display, centred.
    static constexpr double MINIMUM_VISIBLE = 64;
    static constexpr double PREFERRED_FRACTION = 0.9;
    [[nodiscard]] static graphics::Rect placement(std::optional<graphics::Rect> saved, graphics::Rect usable,
                                                  graphics::Size minimum);

    // Pixels per point of the window.
    [[nodiscard]] double scale() const;
    // Times pixels were shown in the window.
    [[nodiscard]] uint64_t presentCount() const;

    // The desktop's density from GDK_SCALE (a whole number) or, without it, the X resources'
    // Xft.dpi over 96; 1 without either (or for values that make no sense).
    [[nodiscard]] static double densityScale(const char* gdkScale, const char* xResources);

private:
    struct Sdl;
    InteractiveWindow();
    void handle(const void* event);
    void takeEvents(double timeoutSeconds);
    // Sends the contacts' changes taken since the last send.
    void deliverPointers();
    // Composes into the window's surface of its present size; false when it has none.
    bool attachSurface();
    void show(const std::vector<DamageRect>& damage);
    void followTextInput(const std::optional<graphics::Rect>& caret);
    void deliverDrop();

    std::unique_ptr<Sdl> mSdl;
    std::shared_ptr<Window> mWindow;
    bool mClosed = false;
};

}  // namespace pemlark::ui
