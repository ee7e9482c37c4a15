/*
 * Steps a scene through its activation states, telling the delegate at each step and mirroring the
 * foreground and background states to Application. connect() has to come first: until then the
 * other state changes return without effect, and disconnect() leads back to that starting point. A
 * scene without a delegate goes through the same states silently. Methods that call the delegate
 * first take a strong reference to the scene, so a callback that drops the last outside one can't
 * destroy it midway.
 */
#include "platform/ui/window/Scene.hpp"

#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/Window.hpp"

namespace pemlark::ui {

// The scene has to live in a shared_ptr, since shared_from_this() throws otherwise; make_shared in
// turn needs the constructor to be public.
std::shared_ptr<WindowScene> WindowScene::make(std::shared_ptr<SceneDelegate> delegate) {
    return std::make_shared<WindowScene>(Passkey{}, std::move(delegate));
}

WindowScene::WindowScene(Passkey, std::shared_ptr<SceneDelegate> delegate) : mDelegate(std::move(delegate)) {}

WindowScene::~WindowScene() = default;

void WindowScene::setWindow(const std::shared_ptr<Window>& window) {
    // The old window is unlinked before the new one is linked; in the reverse order, setting the
    // same window again would end with its link cleared.
    if (auto old = mWindow.lock()) old->setWindowScene({});
    mWindow = window;
    if (window) window->setWindowScene(weak_from_this());
}

void WindowScene::setMinimumSize(graphics::Size size) {
    if (size == mSizeRestrictions.minimumSize) return;
    // Stored before the observers run, so one that reads sizeRestrictions() sees the new size.
    // Writing through sizeRestrictions() directly notifies nobody.
    mSizeRestrictions.minimumSize = size;
    mMinimumSizeObservers.notify(size);
}

Observation WindowScene::observeMinimumSize(std::function<void(const graphics::Size&)> callback) {
    return mMinimumSizeObservers.add(std::move(callback));
}

void WindowScene::setState(SceneActivationState state) {
    mState = state;
    switch (state) {
    case SceneActivationState::foregroundActive: Application::setState(ApplicationState::active); break;
    case SceneActivationState::foregroundInactive: Application::setState(ApplicationState::inactive); break;
    default: Application::setState(ApplicationState::background); break;
    }
}

void WindowScene::connect(const SceneConnectionOptions& options) {
    if (mState != SceneActivationState::unattached) return;
    const auto keep = shared_from_this();
    Application::sceneConnected(keep);
    // Set directly rather than through setState(), so Application's state doesn't change until the
    // scene becomes active below.
    mState = SceneActivationState::foregroundInactive;
    if (mDelegate) mDelegate->sceneWillConnect(*this, options);
    if (mDelegate) mDelegate->sceneWillEnterForeground(*this);
    setState(SceneActivationState::foregroundActive);
    if (mDelegate) mDelegate->sceneDidBecomeActive(*this);
}

void WindowScene::enterBackground() {
    if (mState != SceneActivationState::foregroundActive && mState != SceneActivationState::foregroundInactive) return;
    const auto keep = shared_from_this();
    if (mState == SceneActivationState::foregroundActive) {
        // The delegate hears of resigning while the state is still foregroundActive, but of the
        // background only once that state is set. A scene that is foregroundInactive skips the
        // resigning step.
        if (mDelegate) mDelegate->sceneWillResignActive(*this);
        setState(SceneActivationState::foregroundInactive);
    }
    setState(SceneActivationState::background);
    if (mDelegate) mDelegate->sceneDidEnterBackground(*this);
}

void WindowScene::becomeActive() {
    if (mState == SceneActivationState::foregroundActive || mState == SceneActivationState::unattached) return;
    const auto keep = shared_from_this();
    // Only a scene coming from the background enters the foreground; one that is merely inactive
    // goes straight to active.
    if (mState == SceneActivationState::background) {
        if (mDelegate) mDelegate->sceneWillEnterForeground(*this);
        setState(SceneActivationState::foregroundInactive);
    }
    setState(SceneActivationState::foregroundActive);
    if (mDelegate) mDelegate->sceneDidBecomeActive(*this);
}

void WindowScene::returnToFront() {
    if (mState != SceneActivationState::foregroundActive) return;
    const auto keep = shared_from_this();
    if (mDelegate) mDelegate->sceneDidReturnToFront(*this);
}

void WindowScene::disconnect() {
    if (mState == SceneActivationState::unattached) return;
    const auto keep = shared_from_this();
    // A scene closed while shown goes through the background first.
    enterBackground();
    // Changed before anyone is told, so a disconnect() called from the delegate's callback returns
    // at once instead of reporting twice.
    mState = SceneActivationState::unattached;
    Application::sceneDisconnected(*this);
    if (mDelegate) mDelegate->sceneDidDisconnect(*this);
}

void WindowScene::openURLContexts(const std::vector<OpenURLContext>& contexts) {
    // Not tied to the activation state, unlike the calls above: files reach the delegate in the
    // background too.
    if (contexts.empty() || !mDelegate) return;
    const auto keep = shared_from_this();
    mDelegate->sceneOpenURLContexts(*this, contexts);
}

void WindowScene::coordinateSpaceDidChange(graphics::Rect previousBounds) {
    if (!mDelegate) return;
    const auto keep = shared_from_this();
    mDelegate->windowSceneDidUpdateCoordinateSpace(*this, previousBounds);
}

Responder* WindowScene::nextResponder() const { return Application::delegate().get(); }

namespace Device {
UserInterfaceIdiom userInterfaceIdiom() { return UserInterfaceIdiom::pad; }
// Keep the major number here equal to the one systemMajorVersion() returns; neither is derived
// from the other.
const char* systemVersion() { return "26.0"; }
int systemMajorVersion() { return 26; }
bool isPadAppOnDesktop() { return true; }
}  // namespace Device

}  // namespace pemlark::ui
