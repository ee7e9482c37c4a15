/*
 * Runs one window: it takes touches, scrolls, hovers, keys and text, finds the responder, view or
 * recogniser each is for, and draws the view tree into a frame buffer. Touch input is hit-tested
 * when a contact begins; the record made then names the recognisers that hear that contact, and
 * they are called before the views. Keys and text start from the first responder unless a
 * presentation covers it, in which case the topmost controller takes the keys. Changes schedule
 * one update on the main queue, which refreshes the menu bar, lays out, composes and passes the
 * damage to the presenter. Handlers may change records, chains and recognisers, so work is mostly
 * collected into local lists first, and delayed callbacks hold the window weakly.
 */
#include "platform/ui/window/Window.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/ui/controls/Control.hpp"
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/controls/MenuBarView.hpp"
#include "platform/ui/controls/ToolTip.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/DisplayLink.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/Responder+Private.hpp"
#include "platform/ui/core/Timer.hpp"
#include "platform/ui/input/GestureRecognizer+Private.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"
#include "platform/ui/input/TextInput.hpp"
#include "platform/ui/layout/LayoutEngine.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/Scene.hpp"
#include "platform/ui/window/ViewController+Private.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark::ui {

namespace {

// Lifted contacts whose recognisers are remembered for late estimated-property updates.
constexpr size_t FINISHED_CONTACTS_KEPT = 64;

// Compares addresses, so a raw pointer can be looked up without making another owner.
template <class T>
bool containsShared(const std::vector<std::shared_ptr<T>>& list, const T* item) {
    return std::any_of(list.begin(), list.end(), [&](const auto& p) { return p.get() == item; });
}

// The cast gives null for a null controller and for one of another class, and both count as no
// notice.
bool isNotice(const std::shared_ptr<ViewController>& controller) {
    const auto alert = std::dynamic_pointer_cast<AlertController>(controller);
    return alert && alert->isNotice();
}

// The controller whose screen takes the keys: the last one presented, by the root's chain or by a
// controller inside a screen (a popover's content presents the brush editor), short of a notice
// (an alert without buttons), which lets presses and keys through to the screen under it.
std::shared_ptr<ViewController> keyTopController(const Window& window) {
    // Starts at the root and climbs until nothing further is presented or the next one is a
    // notice. With a root presenting a sheet and the sheet presenting a notice, the result is the
    // sheet. It is null when the window has no root.
    std::shared_ptr<ViewController> top = window.rootViewController();
    while (top) {
        std::shared_ptr<ViewController> next = top->presentedViewController();
        // What a contained controller presents counts only when the screen itself presents
        // nothing.
        if (!next) next = presentedWithin(*top);
        if (!next || isNotice(next)) break;
        top = std::move(next);
    }
    return top;
}

// The first responder unless a presentation covers it: one in the views of a controller under
// the key controller takes no keys and no text while that is up. One in no controller's views
// (straight in the window) stays.
Responder* uncoveredFirstResponder(const Window& window) {
    // A responder whose chain reaches the key controller is returned at once. Past that test,
    // meeting any controller on the way up means its screen is covered, so the caller gets null
    // and falls back to the key controller.
    Responder* first = Responder::firstResponder(window);
    if (!first || window.isUncovered(*first)) return first;
    for (Responder* r = first; r; r = r->nextResponder())
        if (dynamic_cast<const ViewController*>(r)) return nullptr;
    return first;
}

// The live windows, for changes of the desktop's style.
std::vector<Window*>& liveWindows() {
    // Raw pointers in order of creation. The constructor adds a window and the destructor takes it
    // out, so the last entry is the newest living window, which keyWindow falls back on.
    static std::vector<Window*> windows;
    return windows;
}

// The window made key last, if it still lives.
Window*& keyWindowSlot() {
    static Window* window = nullptr;
    return window;
}

// Light until the host sets another style; setSystemInterfaceStyle keeps unspecified out of it.
UserInterfaceStyle& systemStyle() {
    static UserInterfaceStyle style = UserInterfaceStyle::light;
    return style;
}

}  // namespace

UserInterfaceStyle systemInterfaceStyle() { return systemStyle(); }

void setSystemInterfaceStyle(UserInterfaceStyle style) {
    // Unspecified is turned into light before the comparison, so passing it while the style is
    // light changes nothing and updates no traits.
    if (style == UserInterfaceStyle::unspecified) style = UserInterfaceStyle::light;
    if (style == systemStyle()) return;
    systemStyle() = style;
    for (Window* w : liveWindows()) w->updateTraits(false);
}

// A scale that is zero, negative, infinite or not a number becomes 1. The base view is built
// first, so its layer exists when the compositor is made from it.
Window::Window(graphics::Size size, double screenScale)
    : View({{0, 0}, size}), mScreenScale(screenScale > 0 && std::isfinite(screenScale) ? screenScale : 1),
      mCompositor(std::make_unique<Compositor>(layer())) {
    setContentScaleFactor(mScreenScale);
    mCompositor->setScale(mScreenScale);
    resizeFrameBuffer();
    // Set after the scale and the buffer, so those first settings are not reported through it. The
    // plain this is enough here, as the window owns the compositor.
    mCompositor->setChangeHandler([this] { setNeedsUpdate(); });
    liveWindows().push_back(this);
}

Window::~Window() {
    // The list and the key slot hold raw pointers, so both must drop the window before its memory
    // goes.
    std::erase(liveWindows(), this);
    if (keyWindowSlot() == this) keyWindowSlot() = nullptr;
    forgetFirstResponder(*this);
    // The link and the timers hold the window weakly and would find nothing, but without this they
    // would stay scheduled after it is gone.
    if (mAnimationLink) mAnimationLink->invalidate();
    if (mScrollEndTimer) mScrollEndTimer->invalidate();
    for (auto& [id, record] : mRecords)
        if (record.holdTimer) record.holdTimer->invalidate();
}

void Window::setScreenScale(double scale) {
    // Written as a negation so that a scale that is not a number is refused too. Unlike in the
    // constructor, a bad scale leaves the present one in place.
    if (!(scale > 0) || !std::isfinite(scale) || scale == mScreenScale) return;
    // Stored before the buffer is resized, because resizeFrameBuffer multiplies the bounds by it.
    mScreenScale = scale;
    setContentScaleFactor(scale);
    mCompositor->setScale(scale);
    resizeFrameBuffer();
    notifyMovedToWindow();
}

void Window::geometryDidChange() {
    resizeFrameBuffer();
    updateTraits(false);  // the size class follows the width
    layoutContent();
}

// Changes the slot alone; neither this window nor the one that was key is told.
void Window::makeKey() { keyWindowSlot() = this; }

std::shared_ptr<Window> Window::keyWindow() {
    Window* w = keyWindowSlot();
    // Before any window has been made key, or once that one is gone, the newest living window
    // stands in. The result is null without windows, or when no shared pointer owns the one found.
    if (!w && !liveWindows().empty()) w = liveWindows().back();
    if (!w) return nullptr;
    return std::static_pointer_cast<Window>(w->weak_from_this().lock());
}

// The root controller, the menu bar and the presentations.

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == mRootViewController) return;
    // Both members are settled before the old view leaves, so code that runs during its removal
    // and asks for the root already gets the new one.
    const std::shared_ptr<ViewController> old = std::move(mRootViewController);
    mRootViewController = std::move(controller);
    // The old view is taken out only while it still sits directly in this window; one that has
    // been moved elsewhere stays there. An unloaded view is not loaded just to be removed.
    if (old && old->isViewLoaded() && old->view()->superview().get() == this) old->view()->removeFromSuperview();
    if (!mRootViewController) return;
    const std::shared_ptr<View>& v = mRootViewController->view();
    // The frame is set before the view is inserted, so it enters the window at its final size.
    v->setFrame(contentBounds());
    v->setAutoresizingMask(AUTORESIZING_FLEXIBLE_WIDTH | AUTORESIZING_FLEXIBLE_HEIGHT);
    // Index 0 puts it under the menu bar and any presentation that is already up.
    insertSubview(v, 0);
    mRootViewController->layoutIfNeeded();
}

graphics::Rect Window::contentBounds() const {
    const graphics::Rect b{{0, 0}, bounds().size};
    if (!mMenuBar) return b;
    // The bar's height is capped at the window's, so the content height goes down to 0 but not
    // below. Were the bar 24 points high, a window of 800 × 600 would leave content at y 24, 800 ×
    // 576.
    const double h = std::min(MenuBarView::HEIGHT, b.height());
    return {{0, h}, {b.width(), b.height() - h}};
}

void Window::addPresentationContainer(const std::shared_ptr<View>& container) {
    // Containers go just under the bar, so it stays in front of presentations. The superview is
    // checked because the bar must be a sibling to insert below it.
    if (mMenuBar && mMenuBar->superview().get() == this)
        insertSubviewBelow(container, *mMenuBar);
    else
        addSubview(container);
}

// The bar exists as long as the application has a delegate. Its menu is set again when the menu
// system's generation differs from the one noted here, so calling this at each layout costs
// little.
void Window::updateMenuBar() {
    MenuSystem& system = MenuSystem::main();
    const bool wanted = Application::delegate() != nullptr;
    if (!wanted) {
        if (mMenuBar) {
            // An open menu is closed while the bar is still in the window; the content then takes
            // the freed strip in layoutContent.
            mMenuBar->close();
            mMenuBar->removeFromSuperview();
            mMenuBar.reset();
            layoutContent();
        }
        return;
    }
    if (mMenuBar && mMenuGeneration == system.generation()) return;
    const std::shared_ptr<Menu> menu = system.menu();
    // Read after the menu is fetched, so a generation that moves on during the fetch counts as
    // seen and does not set the same menu again at the next call.
    mMenuGeneration = system.generation();
    if (!mMenuBar) {
        mMenuBar = MenuBarView::make(menu);
        addSubview(mMenuBar);
    } else {
        mMenuBar->setMenu(menu);
    }
    layoutContent();
}

// Gives the bar the top strip and the root's view and the presentation containers the rest. It
// must run whenever the bounds change or the bar comes or goes, since contentBounds depends on
// both.
void Window::layoutContent() {
    if (mMenuBar) mMenuBar->setFrame({{0, 0}, {bounds().width(), std::min(MenuBarView::HEIGHT, bounds().height())}});
    const graphics::Rect content = contentBounds();
    // Checked first so that laying out does not load the root's view, nor resize one that now
    // lives under another superview.
    if (mRootViewController && mRootViewController->isViewLoaded() &&
        mRootViewController->view()->superview().get() == this)
        mRootViewController->view()->setFrame(content);
    for (const auto& sub : subviews())
        if (dynamic_cast<PresentationContainer*>(sub.get())) sub->setFrame(content);
}

void Window::layoutSubviews() {
    View::layoutSubviews();
    updateMenuBar();
}

// Responder.

Responder* Window::nextResponder() const {
    // The scene comes next while it lives, else the application's delegate; with neither the
    // result is null and the chain ends at the window.
    if (const auto scene = mScene.lock()) return scene.get();
    return Application::delegate().get();
}

Responder::ActionHandler Window::handlerForAction(std::string_view action) {
    // The handlers returned hold the window weakly, so one kept by a menu after the window is gone
    // does nothing.
    std::weak_ptr<View> weak = weak_from_this();
    const auto run = [weak](auto member) -> ActionHandler {
        return [weak, member](const Command*) {
            if (auto self = std::static_pointer_cast<Window>(weak.lock())) {
                // The host's hook is read when the action runs, not when it is looked up, so a
                // hook replaced or cleared in between is respected.
                const std::function<void()>& f = self->mHostActions.*member;
                if (f) f();
            }
        };
    };
    // Quitting and closing take the same way through requestClose, so the scene's delegate can
    // refuse either. They are offered without a host hook, whereas minimise and full screen give
    // an empty handler until the host sets theirs.
    if (action == StandardAction::terminate || action == StandardAction::closeWindow)
        return [weak](const Command*) {
            if (auto self = std::static_pointer_cast<Window>(weak.lock())) self->requestClose();
        };
    if (action == StandardAction::minimize && mHostActions.minimize) return run(&HostActions::minimize);
    if (action == StandardAction::toggleFullScreen && mHostActions.toggleFullScreen)
        return run(&HostActions::toggleFullScreen);
    return {};
}

void Window::requestClose() {
    // The delegate may refuse, and then nothing changes. Without a scene or a delegate the close
    // goes ahead.
    if (const auto scene = mScene.lock(); scene && scene->delegate() && !scene->delegate()->windowShouldClose(*scene))
        return;
    // Set before the hook runs, and without a hook too, so the host can also learn of the request
    // by looking at it.
    mCloseRequested = true;
    if (mHostActions.close) mHostActions.close();
}

// Keys.

bool Window::isUncovered(const Responder& responder) const {
    // A presented controller's next responder is its presenter, so a chain that begins in a notice
    // over the key controller still reaches that controller and counts as uncovered. Without a
    // root nothing does.
    const std::shared_ptr<ViewController> top = keyTopController(*this);
    if (!top) return false;
    for (const Responder* r = &responder; r; r = r->nextResponder())
        if (r == top.get()) return true;
    return false;
}

// The order decides which command wins, nearest first. With an uncovered first responder it is
// simply the chain from there; without one, the key controller's children come before it, so their
// commands work though none of them has focus.
std::vector<Responder*> Window::keyCommandResponders() {
    std::vector<Responder*> out;
    const std::shared_ptr<ViewController> top = keyTopController(*this);
    Responder* start = uncoveredFirstResponder(*this);
    if (!start) {
        if (top) {
            // The top controller's descendants, deepest first, then the chain from it.
            std::vector<ViewController*> order;
            // Children are visited last added first, and a controller is listed after its own
            // children. For a top controller with children A (holding A1) and B the list is B, A1,
            // A, then the top controller and its chain.
            const std::function<void(ViewController&)> visit = [&](ViewController& c) {
                for (auto it = c.children().rbegin(); it != c.children().rend(); ++it) visit(**it);
                order.push_back(&c);
            };
            for (auto it = top->children().rbegin(); it != top->children().rend(); ++it) visit(**it);
            out.assign(order.begin(), order.end());
            start = top.get();
        } else {
            start = this;
        }
    }
    // The search keeps a responder that was already listed from being asked for its commands
    // twice.
    for (Responder* r = start; r; r = r->nextResponder())
        if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
    return out;
}

// Does not return null: the window itself is the last resort. sendKey relies on this and uses the
// result unchecked.
Responder* Window::actionChainStart() {
    if (Responder* first = uncoveredFirstResponder(*this)) return first;
    if (const std::shared_ptr<ViewController> top = keyTopController(*this)) return top.get();
    return this;
}

void Window::performKeyCommand(Responder& responder, const KeyCommand& command) {
    if (command.handler) {
        // Copied before the call, so the running function stays alive even if it changes the
        // command it came from. A command with a handler does not send its action as well.
        const auto handler = command.handler;
        handler();
        return;
    }
    if (command.action.empty()) return;
    if (Responder* target = responder.targetForAction(command.action, nullptr)) target->performAction(command.action, nullptr);
}

bool Window::performKeyEquivalent(const Key& key, bool isRepeat) {
    if (!mMenuBar) return false;
    std::vector<std::shared_ptr<Command>> commands;
    // Flattens the menu depth first, in the order shown. The list shares ownership of the
    // commands, so they outlive a menu rebuilt while one of them is validated or performed.
    const std::function<void(const MenuElements&)> collect = [&](const MenuElements& list) {
        for (const auto& e : list) {
            if (auto c = std::dynamic_pointer_cast<Command>(e)) commands.push_back(std::move(c));
            else if (const auto* m = dynamic_cast<const Menu*>(e.get())) collect(m->children);
        }
    };
    collect(mMenuBar->menu()->children);
    for (const auto& c : commands) {
        if (c->keyInput.empty() || c->isHidden()) continue;
        KeyCommand k;
        k.input = c->keyInput;
        k.modifierFlags = c->keyModifierFlags;
        // A held key does not repeat a menu command.
        if (!k.matches(key) || isRepeat) continue;
        // The first visible command with this key decides: without a target, or disabled, the
        // press counts as not handled and later commands with the same key are not tried. What is
        // performed is the validated command.
        const ValidatedCommand v = ui::validateCommand(*c, actionChainStart());
        if (!v.target || v.command->isDisabled()) return false;
        v.target->performAction(v.command->action, v.command.get());
        return true;
    }
    return false;
}

void Window::sendKey(PressPhase phase, const Key& key, bool isRepeat, double timestamp) {
    // A handler may drop the last owner of the window, so this keeps it alive until the call
    // returns.
    const std::shared_ptr<View> keep = shared_from_this();
    if (mToolTips && phase == PressPhase::began) mToolTips->dismiss();
    Press press{phase, timestamp, key, isRepeat};
    PressesEvent event(timestamp, {press}, key.modifierFlags);
    // Changes and endings of a press go along the responder chain only; commands, menus, Escape
    // and quit react to its beginning.
    if (phase != PressPhase::began) {
        Responder* to = actionChainStart();
        if (phase == PressPhase::ended) to->pressesEnded({press}, event);
        else if (phase == PressPhase::cancelled) to->pressesCancelled({press}, event);
        else to->pressesChanged({press}, event);
        return;
    }
    // Quit stays at hand when the menu no longer offers it, and over an open menu.
    const bool quit = (key.modifierFlags & KEY_MODIFIER_COMMAND_MASK) == KEY_MODIFIER_COMMAND && !isRepeat &&
                      (key.charactersIgnoringModifiers == "q" || key.charactersIgnoringModifiers == "Q");
    // An open menu takes the press and nothing under it hears it. Quit is the exception: it closes
    // the menu and asks for the close directly, without the priority commands and the responders
    // being tried first.
    if (mMenuBar && mMenuBar->isOpen()) {
        if (!quit) {
            mMenuBar->handleKey(key);
            return;
        }
        mMenuBar->close();
        requestClose();
        return;
    }
    // Commands are asked once per press; a handler may change the chain.
    struct Offer {
        Responder* responder;
        KeyCommand command;
    };
    // The offers keep the responders' order, nearest first, and each carries its own copy of the
    // command for both passes below.
    std::vector<Offer> offers;
    for (Responder* r : keyCommandResponders())
        for (KeyCommand& c : r->keyCommands()) offers.push_back({r, std::move(c)});
    // Runs at most one command, the first that matches in the pass. One that does not repeat is
    // passed over for a held key, and the search goes on to the next.
    const auto perform = [&](bool priority) {
        for (const Offer& o : offers) {
            if (o.command.wantsPriorityOverSystemBehavior != priority || !o.command.matches(key)) continue;
            if (isRepeat && !o.command.repeats) continue;
            performKeyCommand(*o.responder, o.command);
            return true;
        }
        return false;
    };
    // Commands with priority run before any responder hears the press. The others wait until it
    // has gone through the whole chain unclaimed, so a responder that uses the key, such as a text
    // field taking a letter, keeps it.
    if (perform(true)) return;
    actionChainStart()->pressesBegan({press}, event);
    if (!event.reachedEndOfChain()) return;
    if (perform(false)) return;
    if (performKeyEquivalent(key, isRepeat)) return;
    // Escape that nothing else took goes to the frontmost presentation, found by walking the
    // subviews from the last. Just that container is asked, and the press is spent whether or not
    // it closes.
    if (key.charactersIgnoringModifiers == KEY_INPUT_ESCAPE && (key.modifierFlags & KEY_MODIFIER_COMMAND_MASK) == 0) {
        for (auto it = subviews().rbegin(); it != subviews().rend(); ++it)
            if (auto* c = dynamic_cast<PresentationContainer*>(it->get())) {
                c->dismissFromOutside();
                return;
            }
    }
    // Reached when neither a responder, a command nor an enabled menu item took the press.
    if (quit) requestClose();
}

// Text input.

void Window::setTextInputHandler(std::function<void(const std::optional<graphics::Rect>&)> handler) {
    mTextInputHandler = std::move(handler);
    // Cleared so that a new handler is not told of an end it saw no beginning of. If a text input
    // already has focus, the next line reports its caret at once.
    mTextInputOn = false;
    firstResponderDidChange();
}

void Window::firstResponderDidChange() {
    auto* input = dynamic_cast<TextInput*>(Responder::firstResponder(*this));
    if (!input) {
        // The handler hears the end once, when focus leaves text input. Moving from one text input
        // to another sends just the new caret, with no end in between.
        if (mTextInputOn && mTextInputHandler) mTextInputHandler(std::nullopt);
        mTextInputOn = false;
        return;
    }
    mTextInputOn = true;
    textInputCaretDidChange();
}

void Window::textInputCaretDidChange() {
    auto* input = dynamic_cast<TextInput*>(Responder::firstResponder(*this));
    if (!input || !mTextInputHandler) return;
    const std::optional<graphics::Rect> caret = input->caretRectInWindow();
    // No value means that text input is off, so an input without a caret sends an empty rectangle
    // and stays on.
    mTextInputHandler(caret.value_or(graphics::Rect{}));
}

void Window::sendText(std::string_view text) {
    // Text goes to an input that no presentation covers, while the caret reports above follow the
    // first responder even when it is covered.
    auto* input = dynamic_cast<TextInput*>(uncoveredFirstResponder(*this));
    if (!input || text.empty()) return;
    const std::shared_ptr<View> keep = shared_from_this();
    input->insertText(text);
}

void Window::sendMarkedText(std::string_view text, int64_t selectionStart, int64_t selectionLength) {
    auto* input = dynamic_cast<TextInput*>(uncoveredFirstResponder(*this));
    if (!input) return;
    const std::shared_ptr<View> keep = shared_from_this();
    // Empty text ends a composition. It is passed on only when there is marked text to clear, so a
    // stray empty message leaves the input alone.
    if (text.empty()) {
        if (input->markedTextRange()) input->setMarkedText(std::nullopt, {});
        return;
    }
    // The selection comes counted in code points and goes on in UTF-16 units. After one emoji that
    // takes two units, a start of 1 becomes 2.
    input->setMarkedText(text, utf16RangeOfCodePoints(text, selectionStart, selectionLength));
}

void Window::resizeFrameBuffer() {
    // An external buffer keeps the size it was given, whatever the window's bounds do.
    if (mExternalBuffer) return;
    const graphics::Rect b = bounds();
    // Points times scale, rounded, and at least one pixel a side. A width of 100.5 points at scale
    // 1.5 is 150.75 and gives 151 pixels; a width of 0 gives 1.
    mCompositor->useOwnBuffer(std::max<int64_t>(1, std::llround(b.width() * mScreenScale)),
                              std::max<int64_t>(1, std::llround(b.height() * mScreenScale)));
}

void Window::setFrameBuffer(std::byte* pixels, int64_t width, int64_t height, int64_t bytesPerRow) {
    // Set first, since resizeFrameBuffer returns early while it is true. A null pointer thus goes
    // back to a buffer of the window's own, sized from its bounds.
    mExternalBuffer = pixels != nullptr;
    if (pixels) mCompositor->useExternalBuffer(pixels, width, height, bytesPerRow);
    else resizeFrameBuffer();
}

void Window::setNeedsUpdate() {
    // Many changes in one turn of the main queue share a single update.
    if (mUpdateScheduled) return;
    mUpdateScheduled = true;
    std::weak_ptr<View> weak = weak_from_this();
    dispatch::Queue::main().async([weak] {
        if (auto self = std::static_pointer_cast<Window>(weak.lock())) {
            // Cleared before the update, so a change made while it runs schedules another instead
            // of being lost.
            self->mUpdateScheduled = false;
            self->update();
        }
    });
}

std::vector<DamageRect> Window::update() {
    // True when the bar should appear or go, or when the menus have changed since it was filled.
    if ((Application::delegate() != nullptr) != (mMenuBar != nullptr) ||
        (mMenuBar && mMenuGeneration != MenuSystem::main().generation()))
        updateMenuBar();
    // An open menu's rows follow what came or went over the window since it opened.
    if (mMenuBar && mMenuBar->isOpen()) mMenuBar->refreshRows();
    if (LayoutEngine::requestCount(*this) != mLayoutSeen) {
        LayoutEngine::layout(*this);
        // Read again after the pass, so requests that the layout itself makes do not cause another
        // one at the next update.
        mLayoutSeen = LayoutEngine::requestCount(*this);
    }
    std::vector<DamageRect> damage = mCompositor->compose(mediaTime());
    // Animations draw a frame at every refresh until they end.
    if (mCompositor->isAnimating()) {
        // Made once and kept. When nothing animates it leaves the run loop but is not invalidated,
        // so the next animation can use it again.
        if (!mAnimationLink) {
            std::weak_ptr<View> weak = weak_from_this();
            mAnimationLink = DisplayLink::make([weak] {
                if (auto self = std::static_pointer_cast<Window>(weak.lock())) self->update();
            });
        }
        mAnimationLink->addToMainRunLoop();
    } else if (mAnimationLink) {
        mAnimationLink->removeFromMainRunLoop();
    }
    // A frame that changed nothing is not presented. The damage is returned as well, for a caller
    // that draws by itself.
    if (!damage.empty() && mPresenter) mPresenter(damage);
    return damage;
}

// The inputs become touches first, then one event; recognisers hear it, held touches are settled,
// views hear it, and lifted contacts are marked last. Later steps read the records that earlier
// ones changed, so the order matters.
void Window::sendTouches(double timestamp, std::span<const TouchInput> inputs) {
    if (mToolTips) mToolTips->dismiss();
    const auto self = std::static_pointer_cast<Window>(shared_from_this());
    std::vector<TouchEvent::Entry> entries;
    std::vector<uint64_t> changed;
    uint32_t modifierFlags = 0;
    // The touches that begin, with their records, entered once the runs of taps they end are settled.
    std::vector<std::pair<uint64_t, TouchRecord>> begun;
    for (const TouchInput& in : inputs) {
        // An input without samples is dropped, as is a second one for the same contact in one
        // call; the first stands.
        if (in.samples.empty() || std::find(changed.begin(), changed.end(), in.identifier) != changed.end()) continue;
        const TouchSample& last = in.samples.back();
        auto it = mRecords.find(in.identifier);
        std::shared_ptr<Touch> touch;
        if (in.phase == TouchPhase::began) {
            if (it != mRecords.end()) {
                // A contact that is still down cannot begin again. A lifted one whose identifier
                // returns is forgotten first, in mFinished too, or the clean-up of old contacts
                // would later erase the new record.
                if (it->second.down) continue;
                std::erase(mFinished, in.identifier);
                mRecords.erase(it);
            }
            const Event hitEvent(EventType::touches, timestamp);
            const std::shared_ptr<View> hit = hitTest(last.preciseLocation, &hitEvent);
            touch = std::make_shared<Touch>(in.identifier, TouchPhase::began, last, hit, self, mScreenScale, in.buttonMask);
            TouchRecord record{touch, {}, false, true};
            // A single tap on an enabled control is the control's: the taps of the views around it
            // leave it alone.
            bool onControl = false;
            // Walks from the view hit up to the window, so recognisers are listed innermost first,
            // and that is the order they are called in.
            for (View* v = hit.get(); v; v = v->superview().get()) {
                for (const auto& r : v->gestureRecognizers()) {
                    if (!r->isEnabled() || !r->allows(last.type) || !r->allowsButtons(in.buttonMask)) continue;
                    // Only single taps are left out. A double tap on a surrounding view still
                    // receives the touch.
                    if (const auto* tap = dynamic_cast<const TapRecognizer*>(r.get());
                        onControl && tap && tap->numberOfTapsRequired == 1)
                        continue;
                    if (auto d = r->delegate(); d && !d->gestureRecognizerShouldReceive(*r, *touch)) continue;
                    record.recognizers.push_back(r);
                    // One recogniser that delays is enough to keep the touch from its view until
                    // it settles or the hold time runs out.
                    if (r->delaysTouchesBegan()) record.held = true;
                }
                // Set after the control's own recognisers were listed, so they still get the touch
                // and just those of the views above it are affected. A disabled control does not
                // claim the tap.
                if (const auto* control = dynamic_cast<const Control*>(v); control && control->isEnabled()) onControl = true;
            }
            if (record.held) {
                // The timer remembers the identifier and looks the record up again, since the
                // record may be gone by then. When it fires, the view gets its touch though the
                // recognisers are still undecided.
                std::weak_ptr<View> weak = weak_from_this();
                const uint64_t id = in.identifier;
                record.holdTimer = Timer::scheduledTimer(GestureRecognizer::TOUCHES_BEGAN_DELAY, false, [weak, id](Timer&) {
                    if (auto window = std::static_pointer_cast<Window>(weak.lock())) window->releaseHeldTouch(id);
                });
            }
            begun.emplace_back(in.identifier, std::move(record));
        } else {
            // Moves and ends of a contact that is unknown or already lifted are ignored.
            if (it == mRecords.end() || !it->second.down) continue;
            touch = it->second.touch;
            // The contact keeps one touch object for its whole life, updated to the latest sample;
            // the coalesced and predicted samples are separate snapshots.
            touch->update(in.phase, last);
        }
        TouchEvent::Entry entry{touch, {}, std::nullopt};
        for (const TouchSample& s : in.samples) entry.coalesced.push_back(touch->snapshot(in.phase, s));
        if (in.predicted) {
            // Made even for an empty list, so no prediction and a prediction without samples stay
            // distinct.
            entry.predicted.emplace();
            for (const TouchSample& s : *in.predicted) entry.predicted->push_back(touch->snapshot(TouchPhase::moved, s));
        }
        entries.push_back(std::move(entry));
        changed.push_back(in.identifier);
        modifierFlags |= in.modifierFlags;
    }
    // Nothing usable came, so no event is made and the last one stays in place.
    if (changed.empty()) return;
    // Runs of taps the new touches do not continue (they reach none of it, or come too late or too
    // far) end, and are settled before any recogniser hears of these touches: a single tap that
    // waited for them is not taken for a rival of theirs, and, reset, it gets them as a new tap.
    if (!begun.empty()) {
        std::vector<GestureArena::Reach> reaches;
        for (const auto& [id, record] : begun) reaches.emplace_back(record.touch, record.recognizers);
        GestureArena::touchesBegan(reaches, timestamp);
        for (auto& [id, record] : begun) mRecords.emplace(id, std::move(record));
    }
    // Opened once the earlier taps are settled and kept to the end of the call, so it spans both
    // the recognisers and the views.
    GestureArena::Scope scope;
    // Contacts that are down but not in this input join the event as stationary. Their entries
    // have no coalesced samples, which is how deliverToViews knows to pass over them.
    for (auto& [id, record] : mRecords) {
        if (!record.down || std::find(changed.begin(), changed.end(), id) != changed.end()) continue;
        record.touch->update(TouchPhase::stationary, record.touch->sample());
        entries.push_back({record.touch, {}, std::nullopt});
    }
    const auto event = std::make_shared<TouchEvent>(timestamp, std::move(entries), modifierFlags);
    // Kept because a touch cancelled or released later, outside an event, still has to hand the
    // view one.
    mLastEvent = event;

    // Recognisers first, in the order the contacts list them.
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    for (uint64_t id : changed)
        for (const auto& w : mRecords[id].recognizers)
            if (auto r = w.lock(); r && !containsShared(recognizers, r.get())) recognizers.push_back(std::move(r));
    for (const auto& r : recognizers) {
        TouchSet began, moved, ended, cancelled;
        for (uint64_t id : changed) {
            const TouchRecord& record = mRecords[id];
            // Looked up again for each recogniser, because one called earlier may have led to this
            // one being detached.
            const bool listed = std::any_of(record.recognizers.begin(), record.recognizers.end(),
                                            [&](const auto& w) { return w.lock() == r; });
            if (!listed) continue;
            switch (record.touch->phase()) {
            case TouchPhase::began: began.push_back(record.touch); break;
            case TouchPhase::moved: moved.push_back(record.touch); break;
            case TouchPhase::stationary: break;
            case TouchPhase::ended: ended.push_back(record.touch); break;
            case TouchPhase::cancelled: cancelled.push_back(record.touch); break;
            }
        }
        GestureArena::setWindow(*r, self);
        GestureArena::setModifierFlags(*r, modifierFlags);
        GestureArena::setEventTimestamp(*r, event->timestamp());
        // Asked before each call, since the call before may have disabled the recogniser or
        // finished its gesture.
        const auto receives = [&] { return r->isEnabled() && !GestureArena::isDone(*r); };
        // One that is done (a tap waiting for others to fail) keeps the touches of its own gesture.
        if (!GestureArena::isDone(*r))
            for (const auto& t : began) GestureArena::addTouch(*r, t);
        if (!began.empty() && receives()) r->touchesBegan(began, *event);
        if (!moved.empty() && receives()) r->touchesMoved(moved, *event);
        if (!ended.empty() && receives()) r->touchesEnded(ended, *event);
        // Taken away after touchesEnded, so the recogniser still has the touch while it decides,
        // and taken away even when it was not called.
        for (const auto& t : ended) GestureArena::removeTouch(*r, *t);
        if (!cancelled.empty() && receives()) r->touchesCancelled(cancelled, *event);
        for (const auto& t : cancelled) GestureArena::removeTouch(*r, *t);
    }
    // Comes before the views are served, so a quick tap that was held gets its beginning here and
    // its end from deliverToViews in the same event.
    releaseSettledHeldTouches();
    deliverToViews(*event);
    for (uint64_t id : changed) {
        TouchRecord& record = mRecords[id];
        const TouchPhase phase = record.touch->phase();
        if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) {
            // Marked after delivery, because cancelTouchesInViews skips contacts that are no
            // longer down. The record stays for late updates.
            record.down = false;
            mFinished.push_back(id);
        }
    }
    forgetFinishedContacts();
}

void Window::deliverToViews(const TouchEvent& event) {
    struct Group {
        std::shared_ptr<View> view;
        TouchSet touches[4];  // began, moved, ended, cancelled
    };
    // One group a view, so a view with two moving fingers gets them in one call. The groups are
    // complete before any view is called, and they keep the views alive while handlers change the
    // tree.
    std::vector<Group> groups;
    for (const TouchEvent::Entry& e : event.entries()) {
        if (e.coalesced.empty()) continue;  // stationary
        const auto& record = mRecords[e.touch->identifier()];
        auto view = e.touch->view();
        // Views take primary presses only.
        if (record.cancelledInView || record.held || !view || (e.touch->buttonMask() & EVENT_BUTTON_MASK_SECONDARY)) continue;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.view == view; });
        if (g == groups.end()) g = groups.insert(groups.end(), Group{view, {}});
        switch (e.touch->phase()) {
        case TouchPhase::began: g->touches[0].push_back(e.touch); break;
        case TouchPhase::moved: g->touches[1].push_back(e.touch); break;
        case TouchPhase::stationary: break;
        case TouchPhase::ended: g->touches[2].push_back(e.touch); break;
        case TouchPhase::cancelled: g->touches[3].push_back(e.touch); break;
        }
    }
    for (const Group& g : groups) {
        if (!g.touches[0].empty()) g.view->touchesBegan(g.touches[0], event);
        if (!g.touches[1].empty()) g.view->touchesMoved(g.touches[1], event);
        if (!g.touches[2].empty()) g.view->touchesEnded(g.touches[2], event);
        if (!g.touches[3].empty()) g.view->touchesCancelled(g.touches[3], event);
    }
}

void Window::cancelTouchesInViews(const TouchSet& touches) {
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> groups;
    for (const auto& t : touches) {
        auto it = mRecords.find(t->identifier());
        if (it == mRecords.end() || it->second.cancelledInView || !it->second.down) continue;
        // Lasts for the rest of the contact: deliverToViews skips it from now on, so the view
        // hears the cancellation and no end after it.
        it->second.cancelledInView = true;
        if (it->second.held) {
            // The view never heard of the touch: nothing to cancel.
            it->second.held = false;
            if (it->second.holdTimer) it->second.holdTimer->invalidate();
            continue;
        }
        auto view = t->view();
        if (!view) continue;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& x) { return x.first == view; });
        if (g == groups.end()) g = groups.insert(groups.end(), {view, {}});
        g->second.push_back(t);
    }
    if (!mLastEvent) return;
    // Called after the marks are set, so a view that causes another cancellation of the same
    // touches finds nothing left to cancel.
    for (const auto& [view, set] : groups) view->touchesCancelled(set, *mLastEvent);
}

void Window::releaseHeldTouch(uint64_t identifier) {
    const auto it = mRecords.find(identifier);
    // The timer and the settling pass may both come here; whichever is second finds the touch no
    // longer held and does nothing.
    if (it == mRecords.end() || !it->second.held) return;
    TouchRecord& record = it->second;
    record.held = false;
    if (record.holdTimer) record.holdTimer->invalidate();
    record.holdTimer.reset();
    const auto view = record.touch->view();
    // A touch cancelled meanwhile, without a view, or from a secondary press is let go without the
    // view being told.
    if (record.cancelledInView || !view || !mLastEvent || (record.touch->buttonMask() & EVENT_BUTTON_MASK_SECONDARY))
        return;
    view->touchesBegan({record.touch}, *mLastEvent);
}

void Window::releaseSettledHeldTouches() {
    // Gathered first and released after the loop, because a release calls the view, whose handler
    // may change the records.
    std::vector<uint64_t> release;
    for (const auto& [id, record] : mRecords) {
        if (!record.held) continue;
        const TouchPhase phase = record.touch->phase();
        bool waiting = false, recognized = false;
        for (const auto& w : record.recognizers) {
            const auto r = w.lock();
            // Recognisers that do not delay, are disabled or are done have no say in whether the
            // touch is held.
            if (!r || !r->delaysTouchesBegan() || !r->isEnabled() || GestureArena::isDone(*r)) continue;
            const auto state = r->state();
            if (state == GestureRecognizer::State::possible) waiting = true;
            if (state == GestureRecognizer::State::began || state == GestureRecognizer::State::changed ||
                state == GestureRecognizer::State::ended)
                recognized = true;  // the view will never hear of it
        }
        // Undecided recognisers keep the touch held while it is down, but not once it has ended. A
        // finger lifted before a pan begins therefore still reaches the view as a tap; one whose
        // pan has begun does not.
        if (!recognized && (!waiting || phase == TouchPhase::ended)) release.push_back(id);
    }
    for (uint64_t id : release) releaseHeldTouch(id);
}

void Window::sendScroll(const ScrollInput& input) {
    if (mToolTips) mToolTips->dismiss();
    const auto self = std::static_pointer_cast<Window>(shared_from_this());
    const Event hitEvent(EventType::scroll, input.timestamp);
    const std::shared_ptr<View> hit = hitTest(input.location, &hitEvent);
    // Goes from the view hit outwards. At each view its own scrollWheel comes before its
    // recognisers, and the first taker ends the search.
    for (View* v = hit.get(); v; v = v->superview().get()) {
        if (v->scrollWheel(input)) {
            endScroll();
            return;
        }
        for (const auto& candidate : v->gestureRecognizers()) {
            if (!candidate->isEnabled() || !candidate->acceptsScroll(input)) continue;
            const std::shared_ptr<GestureRecognizer> r = candidate;  // its actions may change the view's list
            // The scroll under way ends before mLastScroll is replaced, so the old recogniser ends
            // with its own last input and not with the new one's.
            if (mScrolling.lock() != r) endScroll();
            mScrolling = r;
            mLastScroll = input;
            GestureArena::setWindow(*r, self);
            moveScroll(*r, input);
            // Started again at every step, so the scroll ends once no step has come for
            // SCROLL_END_DELAY.
            if (mScrollEndTimer) mScrollEndTimer->invalidate();
            std::weak_ptr<View> weak = weak_from_this();
            mScrollEndTimer = Timer::scheduledTimer(GestureRecognizer::SCROLL_END_DELAY, false, [weak](Timer&) {
                if (auto window = std::static_pointer_cast<Window>(weak.lock())) window->endScroll();
            });
            return;
        }
    }
}

void Window::moveScroll(GestureRecognizer& recognizer, const ScrollInput& input) {
    using State = GestureRecognizer::State;
    if (recognizer.state() == State::possible) {
        // Settled alone, so that the targets hear the beginning before the step.
        GestureArena::Scope scope;
        recognizer.scrollBegan(input);
    }
    // A target may have cancelled it as it began, or the arena failed it.
    if (recognizer.state() != State::began && recognizer.state() != State::changed) return;
    GestureArena::Scope scope;
    // The first input both begins the gesture and moves it, so its distance is not lost.
    recognizer.scrollMoved(input);
}

void Window::endScroll() {
    if (mScrollEndTimer) mScrollEndTimer->invalidate();
    mScrollEndTimer.reset();
    const auto r = mScrolling.lock();
    // Cleared before the recogniser is told, so an endScroll called from its actions finds nothing
    // to end. Calling this with no scroll under way is harmless.
    mScrolling.reset();
    if (!r) return;
    GestureArena::Scope scope;
    r->scrollEnded(mLastScroll);
}

void Window::detach(const GestureRecognizer& recognizer) {
    // Contacts already down stop reaching the recogniser. Entries whose recogniser no longer
    // exists are swept out at the same time.
    for (auto& [id, record] : mRecords)
        std::erase_if(record.recognizers, [&](const std::weak_ptr<GestureRecognizer>& w) {
            auto r = w.lock();
            return !r || r.get() == &recognizer;
        });
}

void Window::forgetFinishedContacts() {
    // Forgets the oldest first: when a 65th contact has lifted, the first one's record goes, and
    // updates for it are then ignored.
    while (mFinished.size() > FINISHED_CONTACTS_KEPT) {
        mRecords.erase(mFinished.front());
        mFinished.erase(mFinished.begin());
    }
}

TouchSet Window::activeTouches() const {
    TouchSet out;
    for (const auto& [id, record] : mRecords)
        if (record.down) out.push_back(record.touch);
    // Sorted by identifier, so the result does not depend on how the records are stored.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->identifier() < b->identifier(); });
    return out;
}

void Window::sendEstimatedPropertiesUpdate(std::span<const TouchUpdate> updates) {
    GestureArena::Scope scope;
    std::vector<std::pair<std::shared_ptr<GestureRecognizer>, TouchSet>> toRecognizers;
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> toViews;
    for (const TouchUpdate& u : updates) {
        auto it = mRecords.find(u.identifier);
        // Lifted contacts still have a record for a while, so an update that arrives after the end
        // is delivered; one for a forgotten contact is dropped.
        if (it == mRecords.end()) continue;
        const TouchRecord& record = it->second;
        // The better values travel in a snapshot that carries the contact's present phase.
        const auto updated = record.touch->snapshot(record.touch->phase(), u.sample);
        for (const auto& w : record.recognizers) {
            auto r = w.lock();
            if (!r || !r->isEnabled()) continue;
            auto g = std::find_if(toRecognizers.begin(), toRecognizers.end(), [&](const auto& x) { return x.first == r; });
            if (g == toRecognizers.end()) g = toRecognizers.insert(toRecognizers.end(), {r, {}});
            g->second.push_back(updated);
        }
        if (auto view = record.touch->view(); view && !record.cancelledInView) {
            auto g = std::find_if(toViews.begin(), toViews.end(), [&](const auto& x) { return x.first == view; });
            if (g == toViews.end()) g = toViews.insert(toViews.end(), {view, {}});
            g->second.push_back(updated);
        }
    }
    // Sent after all updates are sorted, so each receiver gets its touches in one call,
    // recognisers before views.
    for (const auto& [r, set] : toRecognizers) r->touchesEstimatedPropertiesUpdated(set);
    for (const auto& [view, set] : toViews) view->touchesEstimatedPropertiesUpdated(set);
}

void Window::sendHover(const HoverSample& hover) {
    GestureArena::Scope scope;
    const auto self = std::static_pointer_cast<Window>(shared_from_this());
    std::vector<std::shared_ptr<GestureRecognizer>> under;
    // Made at the first hover, so a window that sees touches alone has none; the other senders
    // check for that.
    if (!mToolTips) mToolTips = std::make_unique<ToolTipPresenter>(*this);
    if (hover.phase == HoverSample::Phase::ended) mToolTips->pointerMoved(nullptr, hover.location);
    if (hover.phase == HoverSample::Phase::moved) {
        const Event hitEvent(EventType::hover, hover.timestamp);
        const std::shared_ptr<View> hit = hitTest(hover.location, &hitEvent);
        mToolTips->pointerMoved(hit, hover.location);
        for (View* v = hit.get(); v; v = v->superview().get())
            for (const auto& r : v->gestureRecognizers())
                if (r->acceptsHover() && r->isEnabled() && r->allows(hover.type)) under.push_back(r);
    }
    // Those the pointer left hear the end before the others hear the move. When the hover itself
    // ends, the list under the pointer is empty, so every recogniser that was hovering hears it.
    for (const auto& w : mHovering)
        if (auto r = w.lock(); r && !containsShared(under, r.get())) r->hoverEnded(hover);
    for (const auto& r : under) {
        // True for a recogniser that was not under the pointer at the last hover, and so for each
        // one at the first.
        const bool entered = std::none_of(mHovering.begin(), mHovering.end(), [&](const auto& w) { return w.lock() == r; });
        GestureArena::setWindow(*r, self);
        r->hoverMoved(hover, entered);
    }
    mHovering.assign(under.begin(), under.end());
}

// Snapshots.

image::Image Window::snapshot() {
    // Brings menus, layout and drawing up to date before the image is taken. It is a full update,
    // so the presenter may be called as well.
    update();
    return mCompositor->image();
}

Result<std::vector<std::byte>> Window::snapshotPNG() { return image::encodePNG(snapshot()); }

}  // namespace pemlark::ui
