#pragma once
// The root of a view tree on a screen, and the way input reaches the tree. Touch input comes as
// events of touch inputs (a contact's coalesced samples and its predictions); the window finds
// the view each contact began on, gives the touches to the gesture recognisers of that view and
// its superviews, then to the view itself, and has the recognisers settle the gesture. Stylus
// hovers go to the hover recognisers under them; estimated-property updates to the recognisers
// and views that got the touch. Headless, tests build the inputs and read the screen back with
// snapshot(); an interactive window turns the windowing system's events into the same inputs.
// The window holds its root view controller (its view fills the content area, below the menu
// bar that shows the main menu once the application has a delegate) and the containers of
// presentations above it. Keys reach the first responder's chain with the key commands around
// it, text from the input method the first responder's text input. Main thread only.
#include "platform/foundation/Result.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/core/DamageRect.hpp"
#include "platform/ui/core/View.hpp"
#include "platform/ui/input/Drop.hpp"
#include "platform/ui/input/GestureRecognizer.hpp"
#include "platform/ui/input/Pencil.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <functional>
#include <unordered_map>
#include <vector>

namespace pemlark::ui {

// One contact's part of a touch event.
struct TouchInput {
    uint64_t identifier = 0;
    TouchPhase phase = TouchPhase::moved;
    // Oldest first; the last is the contact's new state. Never empty.
    std::vector<TouchSample> samples;
    // The device's prediction of the next samples; none when it gave no answer.
    std::optional<std::vector<TouchSample>> predicted;
    // The mouse buttons of a press (EventButtonMask; read when the contact begins) and the
    // keyboard's modifiers (KeyModifierFlags) held.
    uint8_t buttonMask = EVENT_BUTTON_MASK_NONE;
    uint32_t modifierFlags = 0;
};

// A corrected sample: the update of a sample delivered before with the same update index.
struct TouchUpdate {
    uint64_t identifier = 0;
    TouchSample sample;
};

class Compositor;
class DisplayLink;
class MenuBarView;
class Timer;
class ToolTipPresenter;
class ViewController;
class WindowScene;

class Window final : public View {
public:
    // A window of the size in points on a screen of scale pixels per point.
    Window(graphics::Size size, double screenScale);
    ~Window() override;

    [[nodiscard]] double screenScale() const { return mScreenScale; }
    // A new density (the window moved to another screen): everything is drawn again.
    void setScreenScale(double scale);

    // Delivers one touch event. Inputs of unknown contacts (a move of a contact that never began)
    // and further begins of a contact that is down are ignored. A contact pressed with the
    // secondary button reaches only the recognisers that require that button, never the views;
    // the event's modifiers are those of its inputs.
    void sendTouches(double timestamp, std::span<const TouchInput> inputs);
    void sendEstimatedPropertiesUpdate(std::span<const TouchUpdate> updates);
    void sendHover(const HoverSample& hover);
    // Delivers one step of a wheel or touchpad scroll (see ScrollInput): to the nearest view under
    // the pointer whose scrollWheel takes it, else to the nearest recogniser that accepts it.
    void sendScroll(const ScrollInput& input);
    // Whether a scroll's gesture is under way: its end, SCROLL_END_DELAY after its last step, is
    // still to come.
    [[nodiscard]] bool isScrolling() const { return !mScrolling.expired(); }
    // The contacts that are down.
    [[nodiscard]] TouchSet activeTouches() const;

    // The root view controller: its view fills the content area and follows its size.
    void setRootViewController(std::shared_ptr<ViewController> controller);
    [[nodiscard]] const std::shared_ptr<ViewController>& rootViewController() const { return mRootViewController; }
    // The bounds less the menu bar.
    [[nodiscard]] graphics::Rect contentBounds() const;
    // Puts a presentation's container above the content (below an open menu).
    void addPresentationContainer(const std::shared_ptr<View>& container);
    // The scene the window belongs to, if any.
    [[nodiscard]] std::shared_ptr<WindowScene> windowScene() const { return mScene.lock(); }
    void setWindowScene(std::weak_ptr<WindowScene> scene) { mScene = std::move(scene); }

    // The key window gets key presses and untargeted actions: the one made key last that still
    // lives, else the newest live window.
    void makeKey();
    [[nodiscard]] static std::shared_ptr<Window> keyWindow();

    // Responder: the scene (and so the application's delegate) comes next. The window performs
    // the standard window actions (quit, close, minimise, full screen) through its host.
    [[nodiscard]] Responder* nextResponder() const override;
    [[nodiscard]] ActionHandler handlerForAction(std::string_view action) override;
    struct HostActions {
        std::function<void()> close;
        std::function<void()> minimize;
        std::function<void()> toggleFullScreen;
    };
    void setHostActions(HostActions actions) { mHostActions = std::move(actions); }
    // Asks the host to close the window (the quit and close commands, the close button) once the
    // scene's delegate lets it (windowShouldClose); headless, only recorded.
    void requestClose();
    [[nodiscard]] bool isCloseRequested() const { return mCloseRequested; }

    // A key going down (again while held: a repeat) or up. Down: the key commands that want
    // priority along the chain, then the first responder's presses (text editing), then the
    // other key commands, then the main menu's key equivalents, then Escape closes the top
    // popover or sheet. Without a first responder the chain starts at the top view controller,
    // whose descendants' key commands come first. The top is the last controller presented, by
    // the root's chain or by a controller inside a screen, short of a notice (an alert without
    // buttons); a first responder under it (not isUncovered) counts as none while it is up.
    void sendKey(PressPhase phase, const Key& key, bool isRepeat, double timestamp);
    // The responders whose key commands a press meets, in order.
    [[nodiscard]] std::vector<Responder*> keyCommandResponders();
    // Whether the keys go to the responder's screen: it lies in the views of the last controller
    // presented (by the root's chain or by a controller inside a screen), short of a notice.
    [[nodiscard]] bool isUncovered(const Responder& responder) const;
    // Where untargeted actions and menu validation start: the first responder, else the top
    // view controller, else the window (as for the keys).
    [[nodiscard]] Responder* actionChainStart();

    // Text from the input method, for the first responder's text input (none under a
    // presentation, as for the keys): committed text, and the
    // composition (marked text) with its selected range in code points of the text (an empty
    // text: the composition ended).
    void sendText(std::string_view text);
    void sendMarkedText(std::string_view text, int64_t selectionStart, int64_t selectionLength);
    // The host's text input hears the caret's rectangle (window points) while a text input is
    // first responder, and none once no text input is.
    void setTextInputHandler(std::function<void(const std::optional<graphics::Rect>&)> handler);
    // Text inputs and responders report changes.
    void textInputCaretDidChange();
    void firstResponderDidChange();

    // A drop from another program at the location (window points): the drop interactions of
    // the views under it, frontmost first, else the scene opens its files (see Drop.hpp).
    DropOutcome sendDrop(std::vector<DragItem> items, graphics::Point location);
    // The pencil's barrel buttons, for the enabled pencil interactions of the window's views.
    void sendPencilTap(const PencilTap& tap);
    void sendPencilSqueeze(const PencilSqueeze& squeeze);

    // The bar of the main menu, while shown.
    [[nodiscard]] const std::shared_ptr<MenuBarView>& menuBar() const { return mMenuBar; }

    // Once a turn of the main run loop after something changed (and at every refresh while
    // animations run), the window lays out what asked for it, redraws the backing stores that
    // need it and composes the damage into its pixels, then hands the damage to its presenter.
    // setNeedsUpdate asks for that turn; update does it now and gives the damage (none when
    // nothing changed).
    void setNeedsUpdate();
    std::vector<DamageRect> update();
    // Called after each composition that drew something, with the damage (the window system's
    // window shows those pixels).
    void setPresenter(std::function<void(const std::vector<DamageRect>&)> presenter) { mPresenter = std::move(presenter); }
    [[nodiscard]] Compositor& compositor() { return *mCompositor; }
    // Composes into the caller's pixels (the window system's surface) from now on, or into
    // pixels of the window's own (null).
    void setFrameBuffer(std::byte* pixels, int64_t width, int64_t height, int64_t bytesPerRow);

    // The composed pixels after an update, at the screen's scale. Premultiplied BGRA.
    [[nodiscard]] image::Image snapshot();
    [[nodiscard]] Result<std::vector<std::byte>> snapshotPNG();

    void layoutSubviews() override;

protected:
    void geometryDidChange() override;

private:
    friend class GestureArena;
    friend void setSystemInterfaceStyle(UserInterfaceStyle style);
    struct TouchRecord {
        std::shared_ptr<Touch> touch;
        std::vector<std::weak_ptr<GestureRecognizer>> recognizers;
        bool cancelledInView = false;
        bool down = true;
        // The view has not heard of the touch yet: a recogniser delays its began.
        bool held = false;
        std::shared_ptr<Timer> holdTimer;
    };
    // The view under a held touch hears its began now.
    void releaseHeldTouch(uint64_t identifier);
    // Releases held touches whose delaying recognisers have failed or that lifted.
    void releaseSettledHeldTouches();
    // A step to the recogniser that takes the scroll: the first begins its gesture, as touches
    // do, before the step moves it.
    void moveScroll(GestureRecognizer& recognizer, const ScrollInput& input);
    void endScroll();
    // The recogniser leaves every contact's list: it gets no more of those touches.
    void detach(const GestureRecognizer& recognizer);
    // Cancels the touches for their views once a recogniser that cancels them has recognised.
    void cancelTouchesInViews(const TouchSet& touches);
    void deliverToViews(const TouchEvent& event);
    void forgetFinishedContacts();

    void resizeFrameBuffer();
    // The menu bar shown, hidden or rebuilt to follow the main menu.
    void updateMenuBar();
    void layoutContent();
    void performKeyCommand(Responder& responder, const KeyCommand& command);
    bool performKeyEquivalent(const Key& key, bool isRepeat);

    double mScreenScale;
    std::unique_ptr<Compositor> mCompositor;
    std::function<void(const std::vector<DamageRect>&)> mPresenter;
    std::shared_ptr<DisplayLink> mAnimationLink;
    bool mUpdateScheduled = false;
    bool mExternalBuffer = false;
    uint64_t mLayoutSeen = 0;
    std::unordered_map<uint64_t, TouchRecord> mRecords;  // down, and the last contacts that lifted
    std::vector<uint64_t> mFinished;                      // identifiers of lifted contacts, oldest first
    std::shared_ptr<TouchEvent> mLastEvent;
    std::vector<std::weak_ptr<GestureRecognizer>> mHovering;
    std::unique_ptr<ToolTipPresenter> mToolTips;  // made at the first hover
    // The recogniser of the scroll under way, its last step and the timer that ends it.
    std::weak_ptr<GestureRecognizer> mScrolling;
    ScrollInput mLastScroll;
    std::shared_ptr<Timer> mScrollEndTimer;

    std::shared_ptr<ViewController> mRootViewController;
    std::shared_ptr<MenuBarView> mMenuBar;
    uint64_t mMenuGeneration = 0;
    std::weak_ptr<WindowScene> mScene;
    HostActions mHostActions;
    bool mCloseRequested = false;
    std::function<void(const std::optional<graphics::Rect>&)> mTextInputHandler;
    bool mTextInputOn = false;
};

}  // namespace pemlark::ui
