// Responders in a headless window: the chain up to the application's delegate, the first
// responder, untargeted actions, key commands matched by key and modifiers around a focused
// field, the main menu's builder, its validation along the chain, its bar and key equivalents.
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/Menu.hpp"
#include "platform/ui/controls/MenuBarView.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/Application.hpp"
#include "platform/ui/window/Scene.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::ui {
namespace {

using graphics::Point;
using graphics::Rect;
using graphics::Size;
using namespace std::chrono_literals;

// A key as the interactive window reports it.
Key key(std::string ignoring, uint32_t modifiers = 0, std::string characters = {}) {
    // With no characters given, the key reports the same text with and without its modifiers, as a
    // plain letter does. A shifted key needs both: key("z", CMD | SHIFT, "Z") reports "z" ignoring
    // modifiers and "Z" as typed.
    Key k;
    k.charactersIgnoringModifiers = ignoring;
    k.characters = characters.empty() ? ignoring : characters;
    k.modifierFlags = modifiers;
    return k;
}
// Short names for the case tables. The menu's texts below show how they read on this platform:
// command is Ctrl, control is Super and alternate is Alt.
constexpr uint32_t CMD = KEY_MODIFIER_COMMAND, SHIFT = KEY_MODIFIER_SHIFT, ALT = KEY_MODIFIER_ALTERNATE,
                   CTRL = KEY_MODIFIER_CONTROL;

// A responder view that offers key commands and performs named actions, noting what it did.
class Node : public View {
public:
    // The log is borrowed, not owned: the node keeps its address, so it must stay alive as long as
    // any handler the node gave out can run.
    Node(std::string name, std::vector<std::string>& log) : mName(std::move(name)), mLog(&log) {}
    // Read afresh each time the node is asked, so a test may set them after the node has taken the
    // focus. A command with neither handler nor action gets one that logs "name:title".
    std::vector<KeyCommand> commands;
    // Names of the actions this node can perform. They are looked up at each request, so changing
    // the list changes the answer at the next validation or send, with nothing else to notify.
    std::vector<std::string> actions;
    bool focusable = false;
    // A field: takes the presses of plain characters (its text editing).
    bool editsText = false;

    // Decides whether becomeFirstResponder() succeeds; a node left at the default refuses the
    // focus.
    [[nodiscard]] bool canBecomeFirstResponder() const override { return focusable; }
    [[nodiscard]] std::vector<KeyCommand> keyCommands() override {
        // Works on a copy, so the stored commands stay without handlers. The handlers added here
        // hold a bare pointer to the node, which must outlive them, and their own copy of the
        // title. For a node "outer" and a command titled "z" the log gets "outer:z".
        std::vector<KeyCommand> out = commands;
        for (KeyCommand& c : out)
            if (!c.handler && c.action.empty()) c.handler = [this, title = c.title] { mLog->push_back(mName + ":" + title); };
        return out;
    }
    // Logs and swallows a press that would type one character, and hands on any other. Returning
    // without calling the base is what keeps the press from travelling further up the chain.
    void pressesBegan(const PressSet& presses, const PressesEvent& event) override {
        // Expects at least one press, and one that carries a key; both are dereferenced unchecked.
        const Key& k = *presses.front().key;
        // Shift is taken out of the mask because a shifted letter is still text, while any other
        // modifier in the mask makes the press a shortcut. One byte from the space upwards counts
        // as text: "a" does, "\r" lies below the space, and an arrow's three-byte character is too
        // long.
        if (editsText && (k.modifierFlags & KEY_MODIFIER_COMMAND_MASK & ~KEY_MODIFIER_SHIFT) == 0 &&
            k.characters.size() == 1 && k.characters[0] >= ' ') {
            mLog->push_back(mName + " typed " + k.characters);
            return;
        }
        View::pressesBegan(presses, event);
    }
    // Answers with a handler rather than performing at once, so validation can ask who would
    // perform an action without anything happening. The log entry is "name.action", with a dot,
    // which sets it apart from the colon of a key command. Names not in the list are left to the
    // base class.
    [[nodiscard]] ActionHandler handlerForAction(std::string_view action) override {
        for (const std::string& a : actions)
            if (a == action) return [this, a](const Command*) { mLog->push_back(mName + "." + a); };
        return View::handlerForAction(action);
    }
    // Puts the node's name in the title, so a test can tell which responder validated the command:
    // for "outer" it becomes "Thing (outer)". Other actions pass through untouched.
    void validateCommand(Command& command) override {
        if (command.action == "toggleThing") {
            command.title = "Thing (" + mName + ")";
            command.state = MenuElementState::on;
        }
    }

private:
    std::string mName;
    std::vector<std::string>* mLog;
};

// The application's delegate, the last responder on the chain. It performs one action,
// showSettings, and lets each test edit the main menu through a function of its own.
class Delegate final : public ApplicationDelegate {
public:
    // Must be set before showSettings is performed, since its handler writes through this pointer
    // unchecked. Tests that only look at the chain may leave it null.
    std::vector<std::string>* log = nullptr;
    // Optional: calling an empty std::function throws, so buildMenu checks it first and leaves the
    // standard menus as they are.
    std::function<void(MenuBuilder&)> build;
    void buildMenu(MenuBuilder& builder) override {
        if (build) build(builder);
    }
    // An empty handler says that the action is not performed here. As the chain ends with the
    // delegate, such an action has nobody to perform it.
    [[nodiscard]] ActionHandler handlerForAction(std::string_view action) override {
        if (action == "showSettings") return [this](const Command*) { log->push_back("app.settings"); };
        return {};
    }
};

// Gives each test an 800 by 600 window whose root controller's view holds outer, which in turn
// holds inner. All nodes write to one log, so its order is the order in which things happened.
class UiResponders : public ::testing::Test {
public:
    // Table tests also call this themselves for every case, after the framework's own call, so it
    // has to replace everything it makes and empty the log. The main queue is drained first, so
    // that work left there by an earlier case runs before the log is cleared and not in the middle
    // of the new one.
    void SetUp() override {
        dispatch::drainMainQueue();
        log.clear();
        window = std::make_shared<Window>(Size{800, 600}, 1);
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        outer = std::make_shared<Node>("outer", log);
        inner = std::make_shared<Node>("inner", log);
        // Frames are in the superview's coordinates: inner starts at (10, 110) in the root's view.
        // Outer ends at x 400 and y 400, which leaves room beside it for taps that hit neither
        // node.
        outer->setFrame({{0, 100}, {400, 300}});
        inner->setFrame({{10, 10}, {200, 40}});
        root->view()->addSubview(outer);
        outer->addSubview(inner);
    }
    // The delegate is set for the whole application and would otherwise stay for the next test.
    // The window goes before the last drain, so work queued while it is torn down runs here too.
    // Calling this twice is harmless, as happens after a table test.
    void TearDown() override {
        Application::setDelegate(nullptr);
        window.reset();
        dispatch::drainMainQueue();
    }
    // Sends the beginning of a press only, with no release after it; commands and typing in these
    // tests act on that phase. A held key is the same call with repeat set.
    void press(const Key& k, bool repeat = false) { window->sendKey(PressPhase::began, k, repeat, mediaTime()); }
    // Takes a point in the window's coordinates. The id is raised before use, so each tap is a
    // touch of its own, beginning with 1.
    void tap(Point p) { test::sendTap(*window, ++touchId, p, mediaTime()); }

    // Declared first, so it is built before the window and the views and destroyed after them.
    dispatch::ManualClock clock;
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
    std::shared_ptr<Node> outer, inner;
    std::vector<std::string> log;
    uint64_t touchId = 0;
};

TEST_F(UiResponders, TheChainRunsUpTheViewsThroughControllersAndPresentersToTheDelegate) {
    auto delegate = std::make_shared<Delegate>();
    Application::setDelegate(delegate);
    // The scene's own delegate does not appear in the expected chains: after the scene comes the
    // application's delegate.
    auto scene = WindowScene::make(std::make_shared<SceneDelegate>());
    scene->setWindow(window);
    auto presented = std::make_shared<ViewController>();
    presented->modalPresentationStyle = ModalPresentationStyle::formSheet;
    root->present(presented, false);
    auto field = std::make_shared<Node>("field", log);
    presented->view()->addSubview(field);

    struct Case {
        const char* name;
        Responder* from;
        std::vector<Responder*> chain;
    };
    // A presented controller is followed by the one that presented it, not by its view's
    // superview. So the chain from the field goes from the presented controller straight to root
    // and leaves out root's view, outer and inner.
    const Case cases[] = {
        {"a view in the root", inner.get(),
         {inner.get(), outer.get(), root->view().get(), root.get(), window.get(), scene.get(), delegate.get()}},
        {"a view in a presented controller", field.get(),
         {field.get(), presented->view().get(), presented.get(), root.get(), window.get(), scene.get(), delegate.get()}},
    };
    for (const Case& c : cases) {
        std::vector<Responder*> chain;
        // Follows nextResponder() until it is null, so the comparison covers the order and the end
        // of the chain as well as its members.
        for (Responder* r = c.from; r; r = r->nextResponder()) chain.push_back(r);
        EXPECT_EQ(chain, c.chain) << c.name;
    }
    // Taking the window out of its scene removes that one link; the window is then followed by the
    // delegate directly.
    scene->setWindow(nullptr);
    std::vector<Responder*> chain;
    for (Responder* r = window.get(); r; r = r->nextResponder()) chain.push_back(r);
    EXPECT_EQ(chain, (std::vector<Responder*>{window.get(), delegate.get()})) << "without a scene";
    root->dismiss(false);
}

TEST_F(UiResponders, OneFirstResponderPerWindowAndUntargetedActionsStartThere) {
    inner->focusable = true;
    outer->actions = {"copy"};
    inner->actions = {"paste"};
    // Outer is not focusable yet, so the request is refused and the window still has no first
    // responder.
    EXPECT_FALSE(outer->becomeFirstResponder()) << "it cannot";
    ASSERT_TRUE(inner->becomeFirstResponder());
    EXPECT_TRUE(inner->isFirstResponder());
    EXPECT_EQ(Responder::firstResponder(*window), inner.get());

    // With a null target the search starts at the first responder, inner. It performs paste
    // itself; copy is found one step up, at outer; cut is found nowhere, so the call returns false
    // and logs nothing. The later call that names inner as target climbs to outer in the same way,
    // which makes the second "outer.copy".
    EXPECT_TRUE(sendAction("paste", nullptr, nullptr, window.get()));
    EXPECT_TRUE(sendAction("copy", nullptr, nullptr, window.get())) << "on along the chain";
    EXPECT_FALSE(sendAction("cut", nullptr, nullptr, window.get()));
    EXPECT_TRUE(sendAction("copy", inner.get(), nullptr)) << "a target passes it on";
    EXPECT_EQ(log, (std::vector<std::string>{"inner.paste", "outer.copy", "outer.copy"}));

    // Another takes over; a first responder leaving the window is one no more.
    outer->focusable = true;
    ASSERT_TRUE(outer->becomeFirstResponder());
    EXPECT_FALSE(inner->isFirstResponder());
    // The focus is not handed on to another view when its holder leaves. Inner goes along as
    // outer's subview, so neither node is on the window's chain from here on.
    outer->removeFromSuperview();
    EXPECT_EQ(Responder::firstResponder(*window), nullptr);
    // Without a first responder, untargeted actions start at the top controller.
    log.clear();
    // A shared action is registered by name for responders in general and is told which one it
    // runs for. Comparing that address with root shows where the search began.
    Responder::registerSharedAction("sharedThing", [&](Responder& r, const Command*) {
        log.push_back(&r == root.get() ? "root got it" : "someone else");
    });
    EXPECT_TRUE(sendAction("sharedThing", nullptr, nullptr, window.get()));
    EXPECT_EQ(log, (std::vector<std::string>{"root got it"}));
}

TEST_F(UiResponders, KeyMatchingWithAFocusedField) {
    struct Case {
        const char* name;
        bool focused;              // inner (an editing field) is first responder, else outer (no field)
        KeyCommand command;        // offered by outer
        Key pressed;
        bool repeat;
        std::vector<std::string> expected;
    };
    // Builds a command without handler or action, so the node's logging handler is filled in. The
    // title equals the input, which makes the expected entry "outer:" and the input.
    const auto cmd = [](std::string input, uint32_t mods, bool priority = false, bool repeats = true) {
        KeyCommand c;
        c.input = input;
        c.modifierFlags = mods;
        c.title = input;
        c.wantsPriorityOverSystemBehavior = priority;
        c.repeats = repeats;
        return c;
    };
    // Shift counts unless the command's input is itself the shifted character. Ctrl+Shift+[ types
    // "{" and matches "{" with command alone, since "{" already implies Shift; Ctrl+Shift+Z does
    // not match "z" with command alone. Outer offers the command in every case, so with inner
    // focused the match is found up the chain. A bare letter reaches the field before such a
    // command, unless the command asks for priority.
    const Case cases[] = {
        {"Ctrl+Z is command-z", true, cmd("z", CMD), key("z", CMD), false, {"outer:z"}},
        {"Shift+Ctrl+Z is not command-z", true, cmd("z", CMD), key("z", CMD | SHIFT, "Z"), false, {}},
        {"Shift+Ctrl+Z is shift-command-z", true, cmd("z", CMD | SHIFT), key("z", CMD | SHIFT, "Z"), false, {"outer:z"}},
        {"Alt is alternate", true, cmd("x", ALT), key("x", ALT), false, {"outer:x"}},
        {"Super is control", true, cmd("x", CTRL), key("x", CTRL), false, {"outer:x"}},
        {"a shifted character implies Shift", true, cmd("{", CMD), key("[", CMD | SHIFT, "{"), false, {"outer:{"}},
        {"a shifted character without Shift does not match", true, cmd("{", CMD), key("[", CMD, "["), false, {}},
        {"a plain letter goes to the field first", true, cmd("a", 0), key("a"), false, {"inner typed a"}},
        {"with priority it comes before the field", true, cmd("a", 0, true), key("a"), false, {"outer:a"}},
        {"without a field the command takes the letter", false, cmd("a", 0), key("a"), false, {"outer:a"}},
        {"a named input", true, cmd(std::string(KEY_INPUT_UP_ARROW), 0), key(std::string(KEY_INPUT_UP_ARROW), 0, "\xef\x9c\x80"),
         false, {"outer:UIKeyInputUpArrow"}},
        {"a held key repeats", true, cmd("]", CMD), key("]", CMD), true, {"outer:]"}},
        {"unless the command does not repeat", true, cmd("]", CMD, false, false), key("]", CMD), true, {}},
    };
    for (const Case& c : cases) {
        // A new window and new nodes for each case, so neither focus nor commands carry over. The
        // matching TearDown ends the loop's body; if an ASSERT leaves early, the framework's own
        // call cleans up instead.
        SetUp();
        inner->focusable = true;
        inner->editsText = true;
        outer->focusable = true;
        ASSERT_TRUE(c.focused ? inner->becomeFirstResponder() : outer->becomeFirstResponder());
        // Set after the focus was taken: the window asks for the commands when a key is pressed,
        // not when the focus changes.
        outer->commands = {c.command};
        press(c.pressed, c.repeat);
        EXPECT_EQ(log, c.expected) << c.name;
        TearDown();
    }
}

// A controller that offers Ctrl+1, noting its name when it is pressed.
class Offering : public ViewController {
public:
    // As with Node, the log is borrowed and must outlive the controller's handlers.
    Offering(std::string name, std::vector<std::string>& log) : mName(std::move(name)), mLog(&log) {}
    // Each controller of this class offers the same key, so the one name that lands in the log
    // tells which of them was asked first.
    std::vector<KeyCommand> keyCommands() override {
        KeyCommand k;
        k.input = "1";
        k.modifierFlags = KEY_MODIFIER_COMMAND;
        k.handler = [this] { mLog->push_back(mName); };
        return {k};
    }

private:
    std::string mName;
    std::vector<std::string>* mLog;
};

TEST_F(UiResponders, WithoutAFirstResponderTheTopControllersDescendantsOfferTheirCommandsFirst) {
    // A child controller of the root offers Ctrl+1; so does the root: the child's wins.
    auto top = std::make_shared<Offering>("root", log);
    auto child = std::make_shared<Offering>("child", log);
    // Replaces the fixture's root, so outer and inner are no longer in the window and cannot
    // answer the key.
    window->setRootViewController(top);
    // The containment steps in their order: the child is added to the parent, its view goes into
    // the parent's view, and then it is told that the move is done.
    top->addChild(child);
    top->view()->addSubview(child->view());
    child->didMoveToParent(top.get());
    const std::vector<Responder*> order = window->keyCommandResponders();
    // Stops the test before the fixed positions are read if the list is too short.
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order[0], child.get());
    EXPECT_EQ(order[1], top.get());
    press(key("1", CMD));
    // One entry, not two: the search ends at the first command that matches, so the root's own
    // never runs.
    EXPECT_EQ(log, (std::vector<std::string>{"child"}));
}

// A field focused under a presentation takes neither keys nor the chain's actions while it is up,
// whether the root or a controller inside it presented, and has them back once it has gone; a
// notice (an alert without buttons) lets them through to the screen under it, to its focused
// field and, with none, to its child controllers.
TEST_F(UiResponders, AFieldUnderAPresentationTakesNoKeysAndANoticeLetsThemThrough) {
    // Who is expected to be asked first for an untargeted action: the focused field, the
    // controller presented on top, or the root.
    enum class Start { field, cover, root };
    struct Case {
        const char* name;
        bool notice;     // an alert without buttons, else a sheet offering Ctrl+1
        bool byChild;    // presented by the root's child controller, else by the root
        bool focused;    // the root's field has the focus, else nothing has
        std::vector<std::string> expected;  // after Ctrl+1 and "a"
        Start start;     // of the untargeted actions
    };
    // Two keys are pressed in each case. Under a sheet Ctrl+1 gives "sheet" and "a" gives nothing,
    // though the field had the focus. Under a notice the field gets both, "inner:1" and then
    // "inner typed a". Without focus the last case shows a difference: keys are offered to the
    // child controller first, while actions start at the root.
    const Case cases[] = {
        {"a sheet over the focused field", false, false, true, {"sheet"}, Start::cover},
        {"a sheet the root's child presents over the focused field", false, true, true, {"sheet"}, Start::cover},
        {"a sheet the root's child presents", false, true, false, {"sheet"}, Start::cover},
        {"a notice over the focused field", true, false, true, {"inner:1", "inner typed a"}, Start::field},
        {"a notice over the root's child controller", true, false, false, {"child"}, Start::root},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        inner->focusable = true;
        inner->editsText = true;
        // Has no handler, so inner's logging one is used and the entry is "inner:1".
        KeyCommand one;
        one.input = "1";
        one.modifierFlags = CMD;
        one.title = "1";
        inner->commands = {one};
        auto child = std::make_shared<Offering>("child", log);
        root->addChild(child);
        root->view()->addSubview(child->view());
        child->didMoveToParent(root.get());
        if (c.focused) ASSERT_TRUE(inner->becomeFirstResponder());
        std::shared_ptr<ViewController> over;
        if (c.notice) {
            // No action is added to the alert, and that is what makes it a notice here.
            over = AlertController::make("Imported", "", AlertControllerStyle::alert);
        } else {
            over = std::make_shared<Offering>("sheet", log);
            over->modalPresentationStyle = ModalPresentationStyle::formSheet;
        }
        // Presenting from the child must cover the whole window just as presenting from the root
        // does; the check after it makes sure that the child itself counts as the presenter.
        ViewController& presenter = c.byChild ? *child : *root;
        presenter.present(over, false);
        ASSERT_EQ(over->presentingViewController().get(), &presenter);
        press(key("1", CMD));
        press(key("a"));
        EXPECT_EQ(log, c.expected);
        // The casts give the three branches one pointer type; a conditional expression cannot join
        // a Node* and a ViewController* by itself.
        EXPECT_EQ(window->actionChainStart(), c.start == Start::field ? static_cast<Responder*>(inner.get())
                                              : c.start == Start::cover ? static_cast<Responder*>(over.get())
                                                                        : static_cast<Responder*>(root.get()));
        // The field and the child controller share one fate, covered by a sheet and not by a
        // notice, while what is presented is itself uncovered in both cases.
        EXPECT_EQ(window->isUncovered(*inner), c.notice);
        EXPECT_EQ(window->isUncovered(*child), c.notice);
        EXPECT_TRUE(window->isUncovered(*over));
        presenter.dismiss(false);
        // Runs what the dismissal may have left on the main queue before the state after it is
        // checked.
        dispatch::drainMainQueue();
        ASSERT_FALSE(presenter.presentedViewController());
        EXPECT_TRUE(window->isUncovered(*inner));
        // The focus is not requested again: if inner had it before the presentation, it answers
        // Ctrl+1 once more, otherwise the child does.
        log.clear();
        press(key("1", CMD));
        EXPECT_EQ(log, (std::vector<std::string>{c.focused ? "inner:1" : "child"})) << "the keys are back";
        TearDown();
    }
}

TEST_F(UiResponders, TheMenuBuilderEditsTheStandardMenus) {
    auto delegate = std::make_shared<Delegate>();
    delegate->log = &log;
    // Each edit names a menu by its identifier. Together they put the settings into the
    // application menu, drop the format menu, place Canvas after the view menu, extend help and
    // replace the window menu.
    delegate->build = [](MenuBuilder& b) {
        b.insertChildAtStart(Menu::make("", nullptr, "app.settings", MENU_OPTION_DISPLAY_INLINE,
                                        {Command::make("Settings…", nullptr, "showSettings", ",", KEY_MODIFIER_COMMAND)}),
                             MenuIdentifier::application);
        b.removeMenu(MenuIdentifier::format);
        b.insertSiblingAfter(Menu::make("Canvas", nullptr, "app.canvas", 0,
                                        {Command::make("Thing", nullptr, "toggleThing", "t", KEY_MODIFIER_COMMAND),
                                         Menu::make("", nullptr, "app.canvas.zoom", MENU_OPTION_DISPLAY_INLINE,
                                                    {Command::make("Zoom In", nullptr, "zoomIn", "=", KEY_MODIFIER_COMMAND),
                                                     Command::make("Nobody", nullptr, "nobodyDoesThis")})}),
                             MenuIdentifier::view);
        // The function gets the present children and returns the new list. It copies them and
        // appends, so the standard help entries stay.
        b.replaceChildren(MenuIdentifier::help, [](const MenuElements& old) {
            MenuElements out = old;
            out.push_back(Command::make("Guide", nullptr, "showGuide"));
            return out;
        });
        // The new menu takes over the old identifier, so it is still found as "menu.window" in the
        // list checked below.
        b.replaceMenu(MenuIdentifier::window,
                      Menu::make("Window", nullptr, std::string(MenuIdentifier::window), 0,
                                 {Command::make("Minimize", nullptr, std::string(StandardAction::minimize), "m",
                                                KEY_MODIFIER_COMMAND)}));
        // An identifier that matches nothing is ignored and does not stop the build.
        b.removeMenu("no.such.menu");  // nothing
    };
    // Set before the menu is asked for, since the application menu takes its title from it.
    MenuSystem::main().applicationName = "Flickmoth";
    Application::setDelegate(delegate);
    const std::shared_ptr<Menu> menu = MenuSystem::main().menu();
    std::vector<std::string> top;
    // The cast is unchecked and relies on every child of the main menu being a menu, not a
    // command.
    for (const auto& e : menu->children) top.push_back(std::static_pointer_cast<Menu>(e)->identifier);
    EXPECT_EQ(top, (std::vector<std::string>{"menu.application", "menu.file", "menu.edit", "menu.view", "app.canvas",
                                             "menu.window", "menu.help"}));
    EXPECT_EQ(menu->children[0]->title, "Flickmoth");
    // Here the builder serves only to look up commands and menus in the finished tree.
    MenuBuilder b(MenuSystem::main(), menu);
    const auto quit = b.command(StandardAction::terminate);
    ASSERT_TRUE(quit);
    // Command is shown as Ctrl and control as Super, the letter in upper case, with the modifiers
    // before it in a fixed order: "z" with command and shift gives "Ctrl+Shift+Z".
    EXPECT_EQ(quit->keyEquivalentText(), "Ctrl+Q");
    EXPECT_EQ(b.command("showSettings")->keyEquivalentText(), "Ctrl+,");
    EXPECT_EQ(Command::make("R", nullptr, "r", "z", KEY_MODIFIER_COMMAND | KEY_MODIFIER_SHIFT)->keyEquivalentText(),
              "Ctrl+Shift+Z");
    EXPECT_EQ(Command::make("R", nullptr, "r", "x", KEY_MODIFIER_CONTROL | KEY_MODIFIER_ALTERNATE)->keyEquivalentText(),
              "Super+Alt+X");
    // The rows of a drop-down: sections between separators.
    const std::vector<MenuRow> rows = menuRows(*b.menu("app.canvas"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].command->action, "toggleThing");
    EXPECT_TRUE(rows[1].separatorBefore) << "an inline section";
    EXPECT_EQ(rows[2].command->action, "nobodyDoesThis");
    // The window shows the bar with the menus' titles and lays its content below.
    window->update();
    ASSERT_TRUE(window->menuBar());
    EXPECT_EQ(root->view()->frame(), (Rect{{0, MenuBarView::HEIGHT}, {800, 600 - MenuBarView::HEIGHT}}));
    // A presented screen lies below the bar: nothing of it that reaches above its box covers the menus.
    root->present(std::make_shared<ViewController>(), false);
    window->update();
    const auto& views = window->subviews();
    // Gives the position of the first match, or the number of views if there is none; the check on
    // the container below rules out that second case.
    const auto indexOf = [&](const auto& match) { return std::find_if(views.begin(), views.end(), match) - views.begin(); };
    const auto container = indexOf([](const auto& v) { return v->accessibilityIdentifier() == "ui/presentation"; });
    ASSERT_LT(container, static_cast<std::ptrdiff_t>(views.size()));
    // Later subviews are drawn over earlier ones, so a smaller index for the container means that
    // the bar lies on top.
    EXPECT_LT(container, indexOf([&](const auto& v) { return v == window->menuBar(); }));
}

TEST_F(UiResponders, MenuValidationAlongTheChain) {
    auto delegate = std::make_shared<Delegate>();
    delegate->log = &log;
    Application::setDelegate(delegate);
    // Only outer performs the action. Inner reaches it through the chain when focused, but a
    // search from the root controller goes upwards and does not come down to outer.
    outer->actions = {"toggleThing"};
    inner->focusable = true;
    const auto thing = Command::make("Thing", nullptr, "toggleThing");
    struct Case {
        const char* name;
        std::string action;
        bool focused;
        Responder* target;
        bool disabled;
        std::string title;
    };
    // An action without a performer comes back disabled, with a null target and its title
    // unchanged. The delegate and the window perform theirs without touching the title; outer is
    // the one that rewrites it, to "Thing (outer)".
    const Case cases[] = {
        {"performed by a view on the chain from the field", "toggleThing", true, outer.get(), false, "Thing (outer)"},
        {"no first responder: from the top controller, which cannot", "toggleThing", false, nullptr, true, "Thing"},
        {"performed by the application's delegate", "showSettings", false, delegate.get(), false, "Thing"},
        {"nobody performs it", "nobodyDoesThis", true, nullptr, true, "Thing"},
        {"the window closes", std::string(StandardAction::closeWindow), true, window.get(), false, "Thing"},
    };
    for (const Case& c : cases) {
        // The cases share one window, so the focus is set or given up each time and does not
        // depend on the case before.
        if (c.focused) ASSERT_TRUE(inner->becomeFirstResponder());
        else inner->resignFirstResponder();
        auto command = Command::make("Thing", nullptr, c.action);
        // Validation returns its findings on a command of its own. The menu's command can
        // therefore be validated again later from a different start without keeping an old title
        // or state.
        const ValidatedCommand v = validateCommand(*command, window->actionChainStart());
        EXPECT_EQ(v.target, c.target) << c.name;
        EXPECT_EQ(v.command->isDisabled(), c.disabled) << c.name;
        EXPECT_EQ(v.command->title, c.title) << c.name;
        EXPECT_EQ(command->title, "Thing") << "the menu's own command is left as it is";
    }
}

TEST_F(UiResponders, TheMenuBarOpensValidatesAndPerformsAndKeyEquivalentsAreShortcuts) {
    auto delegate = std::make_shared<Delegate>();
    delegate->log = &log;
    delegate->build = [](MenuBuilder& b) {
        b.insertSiblingAfter(Menu::make("Canvas", nullptr, "app.canvas", 0,
                                        {Command::make("Thing", nullptr, "toggleThing", "t", KEY_MODIFIER_COMMAND),
                                         Command::make("Nobody", nullptr, "nobodyDoesThis", "n", KEY_MODIFIER_COMMAND)}),
                             MenuIdentifier::view);
        b.insertChildAtStart(Menu::make("", nullptr, "app.settings", MENU_OPTION_DISPLAY_INLINE,
                                        {Command::make("Settings…", nullptr, "showSettings", ",", KEY_MODIFIER_COMMAND)}),
                             MenuIdentifier::application);
    };
    Application::setDelegate(delegate);
    outer->actions = {"toggleThing"};
    inner->focusable = true;
    ASSERT_TRUE(inner->becomeFirstResponder());
    // The delegate is in place before this update, so the bar is built with the Canvas menu in it.
    window->update();
    const auto& bar = window->menuBar();
    ASSERT_TRUE(bar);
    bar->open("app.canvas");
    ASSERT_TRUE(bar->isOpen());
    ASSERT_EQ(bar->shownRows().size(), 2u);
    // The rows are validated as the menu opens, starting from the focused inner: outer performs
    // the first and names itself in the title, and nobody performs the second.
    EXPECT_EQ(bar->shownRows()[0].validated.command->title, "Thing (outer)");
    EXPECT_TRUE(bar->shownRows()[1].validated.command->isDisabled());
    // Keys while open: Down, Return performs the highlighted row.
    press(key(std::string(KEY_INPUT_DOWN_ARROW)));
    press(key("\r"));
    EXPECT_EQ(log, (std::vector<std::string>{"outer.toggleThing"}));
    EXPECT_FALSE(bar->isOpen());
    // A click on a title and then on a row.
    window->update();
    // Searches depth first and returns the first view with the identifier, or null. It is a
    // std::function because the lambda calls itself and needs a name to do so.
    const std::function<std::shared_ptr<View>(const std::shared_ptr<View>&, std::string_view)> find =
        [&](const std::shared_ptr<View>& v, std::string_view id) -> std::shared_ptr<View> {
        if (v->accessibilityIdentifier() == id) return v;
        for (const auto& s : v->subviews())
            if (auto f = find(s, id)) return f;
        return nullptr;
    };
    const auto title = find(window, "ui/menubar/app.canvas");
    ASSERT_TRUE(title);
    // Converting to a null view gives window coordinates, which is what a tap takes. The point
    // lies five units inside the corner, clear of the edge.
    const Rect tf = title->convertToView(title->bounds(), nullptr);
    tap({tf.minX() + 5, tf.minY() + 5});
    ASSERT_TRUE(bar->isOpen());
    // The rows of the drop-down are looked up as views, so the window is updated first to have
    // them in place.
    window->update();
    const auto row = find(window, "ui/menu/toggleThing");
    ASSERT_TRUE(row);
    const Rect rf = row->convertToView(row->bounds(), nullptr);
    tap({rf.minX() + 5, rf.minY() + 5});
    EXPECT_FALSE(bar->isOpen());
    EXPECT_EQ(log, (std::vector<std::string>{"outer.toggleThing", "outer.toggleThing"}));
    // A disabled row does nothing; a tap outside closes the drop-down.
    bar->open("app.canvas");
    window->update();
    const auto nobody = find(window, "ui/menu/nobodyDoesThis");
    ASSERT_TRUE(nobody);
    const Rect nf = nobody->convertToView(nobody->bounds(), nullptr);
    // The tap lands on the row itself, not outside it, so the menu stays open although nothing is
    // performed.
    tap({nf.minX() + 5, nf.minY() + 5});
    EXPECT_TRUE(bar->isOpen());
    // A point far from the bar and the drop-down, and to the right of outer and below it.
    tap({700, 500});
    EXPECT_FALSE(bar->isOpen());
    // Key equivalents act as shortcuts; a disabled one does nothing; Ctrl+Q closes the window.
    log.clear();
    // The menu is closed now, and the equivalents still take the path of a click: Ctrl+T is
    // performed by outer up the chain, Ctrl+, by the delegate, and Ctrl+N by nobody, so it leaves
    // no entry.
    press(key("t", CMD));
    press(key(",", CMD));
    press(key("n", CMD));
    EXPECT_EQ(log, (std::vector<std::string>{"outer.toggleThing", "app.settings"}));
    EXPECT_FALSE(window->isCloseRequested());
    // Quit comes from the standard menus, which the delegate only added to.
    press(key("q", CMD));
    EXPECT_TRUE(window->isCloseRequested());
}

// An open drop-down follows the chain as the window updates: a row off when it opened (a screen
// covered what performs it) is on once that has gone and a click performs it; a row on when it
// opened is off once nothing performs it, and a click does nothing.
TEST_F(UiResponders, AnOpenMenusRowsFollowTheChainAsItChanges) {
    auto delegate = std::make_shared<Delegate>();
    delegate->log = &log;
    delegate->build = [](MenuBuilder& b) {
        b.insertSiblingAfter(Menu::make("Canvas", nullptr, "app.canvas", 0, {Command::make("Thing", nullptr, "toggleThing")}),
                             MenuIdentifier::view);
    };
    Application::setDelegate(delegate);
    inner->focusable = true;
    ASSERT_TRUE(inner->becomeFirstResponder());
    window->update();
    const auto& bar = window->menuBar();
    ASSERT_TRUE(bar);
    // Returns false when the row is missing so that the caller can assert on it: ASSERT macros
    // return without a value and cannot be used in a lambda that gives a bool.
    const auto clickThing = [&] {
        window->update();
        const View* row = test::findViewByAccessibilityIdentifier(*window, "ui/menu/toggleThing");
        if (!row) return false;
        const Rect f = row->convertToView(row->bounds(), nullptr);
        tap({f.minX() + 5, f.minY() + 5});
        return true;
    };
    struct Case {
        const char* name;
        bool onWhenOpened, onNow;
    };
    const Case cases[] = {{"off when opened, on now", false, true}, {"on when opened, off now", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        // Set before the menu opens, so the first validation sees this list and the update further
        // down sees the other one.
        outer->actions = c.onWhenOpened ? std::vector<std::string>{"toggleThing"} : std::vector<std::string>{};
        bar->open("app.canvas");
        ASSERT_EQ(bar->shownRows().size(), 1u);
        EXPECT_EQ(bar->shownRows()[0].validated.command->isDisabled(), !c.onWhenOpened);
        // Nothing tells the window of this change; the update alone has to validate the open rows
        // again.
        outer->actions = c.onNow ? std::vector<std::string>{"toggleThing"} : std::vector<std::string>{};
        window->update();
        EXPECT_EQ(bar->shownRows()[0].validated.command->isDisabled(), !c.onNow) << "as the window updated";
        ASSERT_TRUE(clickThing());
        // In the first case the click performs the action and closes the menu. In the second the
        // row has gone off in the meantime, so the log stays empty and the menu open.
        EXPECT_EQ(log, c.onNow ? std::vector<std::string>{"outer.toggleThing"} : std::vector<std::string>{});
        EXPECT_EQ(bar->isOpen(), !c.onNow) << "a row that is off leaves the menu open";
        // Needed after the second case, where the menu is still open; after the first it is closed
        // already and this changes nothing.
        bar->close();
    }
}

TEST_F(UiResponders, CtrlQClosesTheWindowWithoutAMenu) {
    bool closed = false;
    // Of the three host actions only the first, closing, is given; the others stay empty.
    window->setHostActions({[&] { closed = true; }, {}, {}});
    // The repeat comes first, while closed is still false, so a window closed by a held key would
    // show here.
    press(key("q", CMD), true);
    EXPECT_FALSE(closed) << "not on a repeat";
    press(key("q", CMD));
    EXPECT_TRUE(closed);
}

TEST_F(UiResponders, TheSceneLifeCycleAndItsDelegate) {
    // Turns each callback into a short word, so that a step's calls can be compared as one list,
    // order included.
    class Recording final : public SceneDelegate {
    public:
        std::vector<std::string> calls;
        void sceneWillConnect(WindowScene&, const SceneConnectionOptions& o) override {
            // Adds the number of URLs handed over on connecting: "connect 1" for a single file.
            calls.push_back("connect " + std::to_string(o.urlContexts.size()));
        }
        void sceneDidDisconnect(WindowScene&) override { calls.push_back("disconnect"); }
        void sceneWillEnterForeground(WindowScene&) override { calls.push_back("foreground"); }
        void sceneDidBecomeActive(WindowScene&) override { calls.push_back("active"); }
        void sceneWillResignActive(WindowScene&) override { calls.push_back("resign"); }
        void sceneDidEnterBackground(WindowScene&) override { calls.push_back("background"); }
        void sceneDidReturnToFront(WindowScene&) override { calls.push_back("front"); }
        void sceneOpenURLContexts(WindowScene&, const std::vector<OpenURLContext>& c) override {
            // Notes the first URL only and needs the list to have one.
            calls.push_back("open " + c.front().url.string());
        }
    };
    auto d = std::make_shared<Recording>();
    auto scene = WindowScene::make(d);
    scene->setWindow(window);
    EXPECT_EQ(window->windowScene(), scene);
    struct Step {
        const char* name;
        std::function<void()> run;
        std::vector<std::string> calls;
        SceneActivationState state;
    };
    // The steps build on each other: each starts in the state the one before left, so their order
    // matters. A step that changes nothing makes no calls. Disconnecting an active scene first
    // takes it through "resign" and "background", and coming to the front is reported only while
    // the scene is in the foreground.
    const Step steps[] = {
        {"connected", [&] { scene->connect({{{"/tmp/a.fmproj"}}}); }, {"connect 1", "foreground", "active"},
         SceneActivationState::foregroundActive},
        {"back to the front", [&] { scene->returnToFront(); }, {"front"}, SceneActivationState::foregroundActive},
        {"minimised", [&] { scene->enterBackground(); }, {"resign", "background"}, SceneActivationState::background},
        {"minimised again", [&] { scene->enterBackground(); }, {}, SceneActivationState::background},
        {"to the front while minimised", [&] { scene->returnToFront(); }, {}, SceneActivationState::background},
        {"restored", [&] { scene->becomeActive(); }, {"foreground", "active"}, SceneActivationState::foregroundActive},
        {"restored again", [&] { scene->becomeActive(); }, {}, SceneActivationState::foregroundActive},
        {"a file opened", [&] { scene->openURLContexts({{"/tmp/b.png"}}); }, {"open /tmp/b.png"},
         SceneActivationState::foregroundActive},
        {"closed", [&] { scene->disconnect(); }, {"resign", "background", "disconnect"}, SceneActivationState::unattached},
        {"closed again", [&] { scene->disconnect(); }, {}, SceneActivationState::unattached},
        {"to the front once closed", [&] { scene->returnToFront(); }, {}, SceneActivationState::unattached},
    };
    for (const Step& s : steps) {
        // Cleared before each step, so the list holds that step's calls alone.
        d->calls.clear();
        s.run();
        EXPECT_EQ(d->calls, s.calls) << s.name;
        EXPECT_EQ(scene->activationState(), s.state) << s.name;
    }
    std::vector<Size> sizes;
    // The list ends with a single size: starting to observe reports nothing by itself, and setting
    // the minimum reports once. The scene is already disconnected here and still passes it on.
    const Observation o = scene->observeMinimumSize([&](const Size& s) { sizes.push_back(s); });
    scene->setMinimumSize({640, 480});
    EXPECT_EQ(scene->sizeRestrictions().minimumSize, (Size{640, 480}));
    EXPECT_EQ(sizes, (std::vector<Size>{{640, 480}}));
    EXPECT_EQ(Device::userInterfaceIdiom(), UserInterfaceIdiom::pad);
    EXPECT_EQ(Device::systemMajorVersion(), 26);
    EXPECT_TRUE(Device::isPadAppOnDesktop());
    Application::setState(ApplicationState::active);  // as the other tests expect it
}

TEST_F(UiResponders, MemoryWarningsOncePerCrossing) {
    // The gate remembers whether it has warned, so one gate takes all samples in order.
    MemoryWarningGate gate;
    const uint64_t budget = 1000;
    struct Sample {
        uint64_t available;
        bool warns;
    };
    // With a budget of 1000, 100 left is still enough and 99 warns. At 50 it has warned already;
    // 120 is not enough of a recovery, so 90 stays silent. 151 is, so the next 99 warns again,
    // while the 100 between them does not.
    const Sample samples[] = {{500, false}, {101, false}, {99, true}, {50, false}, {120, false}, {90, false},
                              {151, false}, {100, false}, {99, true}};
    for (const Sample& s : samples) EXPECT_EQ(gate.update(s.available, budget), s.warns) << s.available;
    // A fresh gate, so the silence comes from the zero budget and not from an earlier warning.
    EXPECT_FALSE(MemoryWarningGate().update(0, 0)) << "no budget, no warnings";
}

}  // namespace
}  // namespace pemlark::ui
