#pragma once
// The window scene: the one desktop window's life as the app sees it, told to its delegate.
// Connected, it becomes active; minimised or hidden it resigns active, then enters the
// background; restored it enters the foreground and becomes active again; closed it
// disconnects. Focus moving to another window changes none of that; the focus coming back, as
// another program's copy to the desktop's clipboard, is a return to the front. Files the desktop
// opens with the app (the command line, a drop no view took) go to the delegate. Its size
// restrictions hold the window's minimum size. Main thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/core/Observation.hpp"
#include "platform/ui/core/Responder.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark::ui {

class Window;
class WindowScene;

enum class SceneActivationState : int8_t { unattached = -1, foregroundActive = 0, foregroundInactive = 1, background = 2 };

// A file handed to the app.
struct OpenURLContext {
    std::filesystem::path url;
};

struct SceneConnectionOptions {
    std::vector<OpenURLContext> urlContexts;
};

class SceneDelegate : public Responder {
public:
    virtual void sceneWillConnect(WindowScene& scene, const SceneConnectionOptions& options) { (void)scene, (void)options; }
    virtual void sceneDidDisconnect(WindowScene& scene) { (void)scene; }
    // A close the user asked for (the window's close button, the quit and close commands): false
    // keeps the window open, and the delegate may ask the window again later
    // (Window::requestClose). A close the user cannot answer (a signal) does not ask.
    virtual bool windowShouldClose(WindowScene& scene) { return (void)scene, true; }
    virtual void sceneWillEnterForeground(WindowScene& scene) { (void)scene; }
    virtual void sceneDidBecomeActive(WindowScene& scene) { (void)scene; }
    virtual void sceneWillResignActive(WindowScene& scene) { (void)scene; }
    virtual void sceneDidEnterBackground(WindowScene& scene) { (void)scene; }
    // The active window comes back to the front of the desktop: it took the focus again from
    // another window, or another program took the desktop's clipboard. What the user did
    // elsewhere meanwhile (a picture copied) is to be looked at again.
    virtual void sceneDidReturnToFront(WindowScene& scene) { (void)scene; }
    virtual void sceneOpenURLContexts(WindowScene& scene, const std::vector<OpenURLContext>& contexts) {
        (void)scene, (void)contexts;
    }
    // After the window's size changed, with the bounds it had.
    virtual void windowSceneDidUpdateCoordinateSpace(WindowScene& scene, graphics::Rect previousBounds) {
        (void)scene, (void)previousBounds;
    }
};

class WindowScene : public Responder, public std::enable_shared_from_this<WindowScene> {
    struct Passkey {};

public:
    // The delegate is held strongly (the app has no other owner for it).
    static std::shared_ptr<WindowScene> make(std::shared_ptr<SceneDelegate> delegate);
    WindowScene(Passkey, std::shared_ptr<SceneDelegate> delegate);
    ~WindowScene() override;

    [[nodiscard]] SceneActivationState activationState() const { return mState; }
    [[nodiscard]] const std::shared_ptr<SceneDelegate>& delegate() const { return mDelegate; }
    [[nodiscard]] std::shared_ptr<Window> window() const { return mWindow.lock(); }
    void setWindow(const std::shared_ptr<Window>& window);

    // The window may not be made smaller than this (points); the host applies it.
    struct SizeRestrictions {
        graphics::Size minimumSize;
    };
    [[nodiscard]] SizeRestrictions& sizeRestrictions() { return mSizeRestrictions; }
    void setMinimumSize(graphics::Size size);
    [[nodiscard]] Observation observeMinimumSize(std::function<void(const graphics::Size&)> callback);

    // The host's reports. connect: will connect, then enter the foreground and become active.
    void connect(const SceneConnectionOptions& options);
    // Minimised or hidden: resign active, then the background; nothing when not active.
    void enterBackground();
    // Restored or shown: enter the foreground and become active; nothing when active already.
    void becomeActive();
    // The focus back from another window, or the clipboard taken by another program: an active
    // scene's delegate hears of it; nothing otherwise.
    void returnToFront();
    // Closed: resign active and enter the background if shown, then disconnect (once).
    void disconnect();
    void openURLContexts(const std::vector<OpenURLContext>& contexts);
    void coordinateSpaceDidChange(graphics::Rect previousBounds);

    // Responder: the application's delegate comes next.
    [[nodiscard]] Responder* nextResponder() const override;

private:
    void setState(SceneActivationState state);
    std::shared_ptr<SceneDelegate> mDelegate;
    std::weak_ptr<Window> mWindow;
    SceneActivationState mState = SceneActivationState::unattached;
    SizeRestrictions mSizeRestrictions;
    ObserverList<graphics::Size> mMinimumSizeObservers;
};

// The device the screens are laid out for: a tablet-idiom app running on a desktop, on system
// version 26.
enum class UserInterfaceIdiom : uint8_t { unspecified, phone, pad, mac };
namespace Device {
[[nodiscard]] UserInterfaceIdiom userInterfaceIdiom();
[[nodiscard]] const char* systemVersion();
[[nodiscard]] int systemMajorVersion();
// A tablet app on a desktop: true here.
[[nodiscard]] bool isPadAppOnDesktop();
}  // namespace Device

}  // namespace pemlark::ui
