// View controllers in a headless window on the manual clock: the appearance callbacks' order for
// each transition, where a presentation goes by what its presenter shows or is leaving (every
// presentation and dismissal completing), one asked outside a window, sheet and popover
// placement, what closes a presentation from outside, the observations, and alerts as a card
// with their keys.
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/PushButton.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/core/SystemColors.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/ViewController+Private.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::ui {
namespace {

using graphics::Point;
using graphics::Rect;
using graphics::Size;
using namespace std::chrono_literals;

// A controller that writes its appearance and layout callbacks to a log.
class Logged : public ViewController {
public:
    // The log is kept by pointer and must outlive the controller.
    Logged(std::string name, std::vector<std::string>& log) : mName(std::move(name)), mLog(&log) {}
    void viewWillAppear(bool a) override { note("willAppear", a); }
    void viewDidAppear(bool a) override { note("didAppear", a); }
    void viewWillDisappear(bool a) override { note("willDisappear", a); }
    void viewDidDisappear(bool a) override { note("didDisappear", a); }
    // Carries no animation flag, so the entry is the bare name, such as "A.safeArea".
    void viewSafeAreaInsetsDidChange() override { mLog->push_back(mName + ".safeArea"); }
    // Counted apart from the log, so the expected callback lists do not depend on how many layout
    // passes run.
    int layouts = 0;
    void viewDidLayoutSubviews() override { ++layouts; }

private:
    // Builds entries such as "A.willAppear(a)"; the suffix marks an animated transition, so the
    // expected lists check the flag along with the order.
    void note(const char* what, bool animated) { mLog->push_back(mName + "." + what + (animated ? "(a)" : "")); }
    std::string mName;
    std::vector<std::string>* mLog;
};

// The members are public because the case tables hold lambdas that work on the fixture through a
// UiPresentation reference. Tests with tables also call SetUp and TearDown themselves, to give
// each case a new window.
class UiPresentation : public ::testing::Test {
public:
    void SetUp() override {
        // Runs what earlier work left on the main queue before this test's window exists.
        dispatch::drainMainQueue();
        // At scale 1 and with its origin at zero, the window's points can be compared directly
        // with the frames expected in the tests.
        window = std::make_shared<Window>(Size{1000, 800}, 1);
    }
    void TearDown() override {
        // The window goes first, while the log still exists: as a member declared before the log
        // it would otherwise be destroyed after it, and its controllers write there. The drain
        // then runs what the closing queued.
        window.reset();
        dispatch::drainMainQueue();
    }
    // The clock moves first and the queue is drained after, so whatever that moment makes due has
    // run when this returns.
    void step(std::chrono::nanoseconds d) {
        clock.advance(d);
        dispatch::drainMainQueue();
    }
    // Long enough for any transition to end.
    void settle() {
        // Thirty steps of 16 ms make 480 ms. Small steps let work queued by one frame run before
        // the next, which a single long jump would not.
        for (int i = 0; i < 30; ++i) step(16ms);
    }
    std::shared_ptr<Logged> logged(const std::string& name) { return std::make_shared<Logged>(name, log); }
    // Each tap takes a new touch id, so it is not mistaken for part of an earlier touch.
    void tap(Point p) { test::sendTap(*window, ++touchId, p, mediaTime()); }

    dispatch::ManualClock clock;
    std::shared_ptr<Window> window;
    std::vector<std::string> log;
    uint64_t touchId = 0;
};

// Runs each transition in a window of its own and compares the whole log, so a missing, extra or
// misplaced callback fails the case.
TEST_F(UiPresentation, AppearanceOrderPerTransition) {
    using Steps = std::function<void(UiPresentation&)>;
    struct Case {
        const char* name;
        Steps before;  // not logged
        Steps during;
        std::vector<std::string> expected;
    };
    // The root A in the window; B and its child C made on demand.
    static std::shared_ptr<Logged> a, b, c;
    // The controllers are static locals, so the lambdas of the table can use them without
    // capturing anything.
    const auto root = [](UiPresentation& t) {
        a = t.logged("A");
        t.window->setRootViewController(a);
    };
    // Returns a step for the given style. The style is copied into it because the step runs after
    // this call has returned.
    const auto present = [](ModalPresentationStyle style) {
        return [style](UiPresentation& t) {
            b = t.logged("B");
            b->modalPresentationStyle = style;
            a->present(b, true);
            // The step lasts until the animation has ended, so the did callbacks belong to the log
            // compared.
            t.settle();
        };
    };
    // Only the full-screen style takes the presenter off the screen: there both will callbacks
    // come before both did callbacks, the one leaving first each time. A sheet and the
    // over-full-screen style leave A alone, so its name is absent from their lists.
    const Case cases[] = {
        {"the root enters the window", [](UiPresentation&) {}, root, {"A.willAppear", "A.didAppear"}},
        {"the root leaves the window", root, [](UiPresentation& t) { t.window->setRootViewController(nullptr); },
         {"A.willDisappear", "A.didDisappear"}},
        {"presented over the full screen", root, present(ModalPresentationStyle::fullScreen),
         {"A.willDisappear(a)", "B.willAppear(a)", "A.didDisappear(a)", "B.didAppear(a)"}},
        {"presented as a page sheet", root, present(ModalPresentationStyle::pageSheet),
         {"B.willAppear(a)", "B.didAppear(a)"}},
        {"presented over the full screen, the presenter staying", root, present(ModalPresentationStyle::overFullScreen),
         {"B.willAppear(a)", "B.didAppear(a)"}},
        {"a full-screen presentation dismissed",
         [&](UiPresentation& t) {
             root(t);
             // This runs before the log is cleared, so the case sees only the way back, in which A
             // appears again as B goes.
             present(ModalPresentationStyle::fullScreen)(t);
         },
         [](UiPresentation& t) {
             b->dismiss(true);
             t.settle();
         },
         {"B.willDisappear(a)", "A.willAppear(a)", "B.didDisappear(a)", "A.didAppear(a)"}},
        {"a sheet dismissed without animation",
         [&](UiPresentation& t) {
             root(t);
             // A stays on screen under a form sheet, so only B is logged. The dismissal is asked
             // of the presenter, and without animation both callbacks arrive within the call: this
             // case has no settle after it.
             present(ModalPresentationStyle::formSheet)(t);
         },
         [](UiPresentation&) { a->dismiss(false); }, {"B.willDisappear", "B.didDisappear"}},
        {"a child added in the window", root,
         [](UiPresentation& t) {
             // C joins a controller that already shows, so adding its view brings both callbacks
             // at once and without animation.
             c = t.logged("C");
             a->addChild(c);
             a->view()->addSubview(c->view());
             c->didMoveToParent(a.get());
         },
         {"C.willAppear", "C.didAppear"}},
        {"a presented controller's child comes after it", root,
         [](UiPresentation& t) {
             b = t.logged("B");
             c = t.logged("C");
             // The child is in place before the presentation, so it goes through its parent's
             // transition: the same animated flag, each callback right after B's.
             b->addChild(c);
             b->view()->addSubview(c->view());
             c->didMoveToParent(b.get());
             b->modalPresentationStyle = ModalPresentationStyle::formSheet;
             a->present(b, true);
             t.settle();
         },
         {"B.willAppear(a)", "C.willAppear(a)", "B.didAppear(a)", "C.didAppear(a)"}},
        {"a child's container drives it", root,
         [](UiPresentation& t) {
             c = t.logged("C");
             a->addChild(c);
             // C's view is never put under A's here, so the callbacks come from these calls alone.
             // The first flag says whether it is appearing, the second whether it is animated.
             c->beginAppearanceTransition(true, true);
             c->beginAppearanceTransition(true, true);  // changes nothing
             c->endAppearanceTransition();
             c->beginAppearanceTransition(false, false);
             c->endAppearanceTransition();
             (void)t;
         },
         {"C.willAppear(a)", "C.didAppear(a)", "C.willDisappear", "C.didDisappear"}},
    };
    for (const Case& k : cases) {
        // The framework has already run SetUp once; running it again replaces that window, so each
        // case, the first included, starts from a fresh one.
        SetUp();
        k.before(*this);
        // Transitions begun by the preparation must end before the log is cleared, or their late
        // callbacks would count for the case.
        settle();
        log.clear();
        k.during(*this);
        EXPECT_EQ(log, k.expected) << k.name;
        window->setRootViewController(nullptr);
        // Static controllers would outlive the fixture, whose log they point to, and reach into
        // the next case, so they are released here.
        a.reset(), b.reset(), c.reset();
        TearDown();
    }
}

// Follows one full-screen presentation through its animation, looking at the state before the
// clock moves, partway and at the end.
TEST_F(UiPresentation, WillComesAtOnceAndDidOnlyWhenTheAnimationEnds) {
    auto a = logged("A");
    window->setRootViewController(a);
    log.clear();
    auto b = logged("B");
    b->modalPresentationStyle = ModalPresentationStyle::fullScreen;
    bool completed = false;
    a->present(b, true, [&] { completed = true; });
    // No time has passed since the call, so these two entries were written inside it.
    EXPECT_EQ(log, (std::vector<std::string>{"A.willDisappear(a)", "B.willAppear(a)"}));
    EXPECT_TRUE(b->isBeingPresented());
    EXPECT_FALSE(completed);
    // After 100 ms the animation is still running, so neither its start nor a single frame may
    // trigger the completion.
    step(100ms);
    EXPECT_FALSE(completed);
    settle();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(b->isBeingPresented());
    EXPECT_TRUE(b->isAppeared());
    EXPECT_FALSE(a->isAppeared());
    EXPECT_EQ(topViewController(*window), b);
}

// The top of the window's presentations follows what a controller inside a screen presents (a
// popover's content presents the brush editor), and what is presented over that: what the app
// presents from the top shows over all of it.
TEST_F(UiPresentation, TheTopFollowsWhatAChildPresentsAndWhatIsPresentedOverIt) {
    // Root presents Screen; Child sits in Screen and Inner in Child. The search for the top
    // therefore has to go down through contained controllers as well as along presentations.
    auto root = logged("Root"), screen = logged("Screen"), child = logged("Child"), inner = logged("Inner");
    auto shown = logged("Shown"), over = logged("Over");
    window->setRootViewController(root);
    root->present(screen, false);
    screen->addChild(child);
    screen->view()->addSubview(child->view());
    child->didMoveToParent(screen.get());
    child->addChild(inner);
    child->view()->addSubview(inner->view());
    inner->didMoveToParent(child.get());
    EXPECT_EQ(topViewController(*window), screen) << "a child that presents nothing";
    inner->present(shown, false);
    EXPECT_EQ(topViewController(*window), shown) << "what a child's child presents";
    // Asked of the controller found at the top, Over is presented by Shown and not by the root.
    topViewController(*window)->present(over, false);
    EXPECT_EQ(over->presentingViewController(), shown);
    EXPECT_EQ(topViewController(*window), over);
    // Taken down from the top, one at a time; with both gone the search ends at Screen again,
    // since its children present nothing.
    over->dismiss(false);
    shown->dismiss(false);
    settle();
    EXPECT_EQ(topViewController(*window), screen);
}

// Where a presentation goes, by what its presenter is doing: each ends shown where the case says,
// its completion run once, and the presenter free for the next presentation.
TEST_F(UiPresentation, APresentationGoesWhereItCanShowAndAlwaysCompletes) {
    // The root A in the window; B and C made per case; D is presented in the step under test.
    static std::shared_ptr<Logged> a, b, c;
    // Null except in the cases that make a notice, which is what the check further down relies on.
    static std::shared_ptr<AlertController> notice;
    struct Case {
        const char* name;
        std::function<void(UiPresentation&)> before;
        // Asked of this controller.
        std::function<std::shared_ptr<ViewController>()> presenter;
        // D's presenter once everything has settled, and whether D waited for a dismissal to end
        // before it was presented at all.
        std::function<std::shared_ptr<ViewController>()> expectedPresenter;
        bool waits;
    };
    // Without animation and settling, B is fully up when the step returns.
    const auto presentB = [](UiPresentation& t) {
        b = t.logged("B");
        b->modalPresentationStyle = ModalPresentationStyle::formSheet;
        a->present(b, false);
    };
    const auto presentBAndDismissIt = [presentB](UiPresentation& t) {
        presentB(t);
        b->dismiss(true);
        // The dismissal is still under way after 100 ms, which is the state the two waiting cases
        // need.
        t.step(100ms);
    };
    const Case cases[] = {
        {"presenting nothing", [](UiPresentation&) {}, [] { return a; }, [] { return a; }, false},
        {"presenting one that stays: on top of it", presentB, [] { return a; }, [] { return b; }, false},
        {"presenting a chain that stays: on top of its last",
         [presentB](UiPresentation& t) {
             // Gives the chain A, B, C. D is asked of A, which already presents, and so ends up
             // over C.
             presentB(t);
             c = t.logged("C");
             b->present(c, false);
         },
         [] { return a; }, [] { return c; }, false},
        {"its presented one being dismissed: after the dismissal", presentBAndDismissIt, [] { return a; }, [] { return a; },
         true},
        {"itself being dismissed: from its presenter, after the dismissal", presentBAndDismissIt, [] { return b; },
         [] { return a; }, true},
        {"presenting a passing notice: the notice gives way",
         [](UiPresentation&) {
             // This alert has no actions. D takes its place: after settling, D's presenter is A
             // and the notice has none.
             notice = AlertController::make("Imported", "", AlertControllerStyle::alert);
             a->present(notice, false);
         },
         [] { return a; }, [] { return a; }, false},
        {"asked of the notice itself", [](UiPresentation&) {
             // Presented with animation and not settled, so D is asked of a notice that is still
             // moving in.
             notice = AlertController::make("Imported", "", AlertControllerStyle::alert);
             a->present(notice, true);
         },
         [] { return notice; }, [] { return a; }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        // A is made before the case's own preparation, because the presenter functions and the
        // preparation refer to it.
        a = logged("A");
        window->setRootViewController(a);
        k.before(*this);
        // Held by its presenter alone, as an import's progress screen is.
        std::weak_ptr<ViewController> d;
        // Counted apart from the case: a completion that comes late must not outlive its count.
        const auto completions = std::make_shared<int>(0);
        {
            // The strong reference ends with this block. From here D lives only if the
            // presentation, or the request waiting for its turn, holds it, and the weak pointer
            // shows whether that is so.
            auto made = logged("D");
            d = made;
            k.presenter()->present(made, true, [completions] { ++*completions; });
        }
        // The presentation is animated and no time has passed, so a completion here would be too
        // early, even in the cases that need no wait.
        EXPECT_EQ(*completions, 0) << "once it has moved in";
        ASSERT_FALSE(d.expired());
        // The presenter is set within the call unless a dismissal is under way; then D has none
        // until that has ended.
        EXPECT_EQ(d.lock()->presentingViewController() == nullptr, k.waits);
        settle();
        settle();  // a dismissal, then the presentation
        EXPECT_EQ(*completions, 1);
        const auto shown = d.lock();
        ASSERT_TRUE(shown) << "kept by its presenter";
        // The expected presenter is looked up only now, so it names the case's controllers as they
        // stand after settling.
        EXPECT_EQ(shown->presentingViewController(), k.expectedPresenter());
        EXPECT_EQ(topViewController(*window), shown);
        EXPECT_TRUE(shown->isAppeared());
        if (notice) {
            EXPECT_FALSE(notice->presentingViewController()) << "the notice is gone";
        }
        // Its dismissal frees the presenter for the next presentation.
        bool dismissed = false;
        // Without animation the completion runs before the call returns, so it is checked with no
        // settle between.
        shown->dismiss(false, [&] { dismissed = true; });
        EXPECT_TRUE(dismissed);
        auto next = logged("E");
        bool nextCompleted = false;
        // E completing and having the expected presenter shows that the presenter holds on to
        // nothing of D.
        k.expectedPresenter()->present(next, false, [&] { nextCompleted = true; });
        EXPECT_TRUE(nextCompleted);
        EXPECT_EQ(next->presentingViewController(), k.expectedPresenter());
        window->setRootViewController(nullptr);
        // The notice is cleared with the rest; left set, it would make the next case check an
        // alert it never made.
        a.reset(), b.reset(), c.reset(), notice.reset();
        TearDown();
    }
}

// A screen that leaves by itself (a progress screen whose work ended, an answered alert) takes
// only itself: what was presented over it since closes up onto its presenter and stays on screen,
// above what is under it, whichever order they leave in; every presentation and every leave
// completes once, and the root shows again once nothing covers it.
TEST_F(UiPresentation, AScreenLeavingByItselfTakesOnlyItself) {
    // Over the root A, presented in turn (each asked of A, so each goes on top): P1 and P2 full
    // screen as progress screens are, E full screen as the editor, "alert" one with a button.
    using Stack = std::map<std::string, std::shared_ptr<ViewController>>;
    // The names in presented and remaining are keys of the stack, and remaining lists the
    // survivors from the one nearest A upwards. leave must arrange for its callback to run exactly
    // once, when all the leaving is done.
    struct Case {
        const char* name;
        std::vector<std::string> presented;
        // The last one is still moving in when the leave is asked.
        bool lastComing;
        std::function<void(Stack&, std::function<void()>)> leave;
        std::vector<std::string> remaining;  // the chain over A at the end, bottom first
    };
    // Makes a leave in which the named screen withdraws itself with animation. The name is copied,
    // as the step runs long after this call.
    const auto withdraw = [](std::string name) {
        return [name](Stack& s, std::function<void()> done) { s.at(name)->withdraw(true, std::move(done)); };
    };
    // Chains two leaves: the second starts from the first one's completion, and the final callback
    // goes to the second alone, so it still runs once. The stack is captured by reference and must
    // stay alive until both have ended; the loop below keeps it for the whole case.
    const auto then = [](std::function<void(Stack&, std::function<void()>)> first,
                         std::function<void(Stack&, std::function<void()>)> second) {
        return [first, second](Stack& s, std::function<void()> done) {
            first(s, [&s, second, done] { second(s, done); });
        };
    };
    const Case cases[] = {
        {"nothing over it: dismissed", {"P1"}, false, withdraw("P1"), {}},
        {"an alert over a progress screen that ends", {"P1", "alert"}, false, withdraw("P1"), {"alert"}},
        {"the editor over a progress screen that ends", {"P1", "E"}, false, withdraw("P1"), {"E"}},
        {"two progress screens, the lower ending first", {"P1", "P2"}, false, then(withdraw("P1"), withdraw("P2")), {}},
        {"two progress screens, the upper ending first", {"P1", "P2"}, false, then(withdraw("P2"), withdraw("P1")), {}},
        {"the lower of two progress screens under the editor", {"P1", "P2", "E"}, false, withdraw("P1"), {"P2", "E"}},
        {"what is over it still moving in", {"P1", "E"}, true, withdraw("P1"), {"E"}},
        {"what is over it leaving",
         {"P1", "E"},
         false,
         [](Stack& s, std::function<void()> done) {
             // E is already on its way out when P1 withdraws, so it must not be kept as a
             // survivor: the chain over A ends empty.
             s.at("E")->dismiss(true);
             s.at("P1")->withdraw(true, std::move(done));
         },
         {}},
        {"an alert answered under a progress screen",
         {"alert", "P1"},
         false,
         [](Stack& s, std::function<void()> done) {
             // The cast holds because the loop below makes the entry called "alert" as an
             // AlertController. Its OK action has index 0, so the one added here is index 1, and
             // choosing it both dismisses the alert and reports the leave.
             auto& alert = static_cast<AlertController&>(*s.at("alert"));
             alert.addAction({"Again", AlertActionStyle::default_, [done](const AlertAction&) { done(); }});
             alert.performAction(1);
         },
         {"P1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        auto a = logged("A");
        window->setRootViewController(a);
        Stack stack;
        // Counts completions by name. The presentation callbacks refer to it, so it is declared
        // outside the loop that makes them.
        std::map<std::string, int> presentations;
        for (size_t i = 0; i < k.presented.size(); ++i) {
            const std::string& name = k.presented[i];
            std::shared_ptr<ViewController> c;
            if (name == "alert") {
                auto alert = AlertController::make("Import Failed", "The file is damaged.", AlertControllerStyle::alert);
                // The button sets this alert apart from a passing notice, which would give way to
                // the next presentation.
                alert->addAction({"OK", AlertActionStyle::cancel, {}});
                c = alert;
            } else {
                c = logged(name);
                c->modalPresentationStyle = ModalPresentationStyle::fullScreen;
                // The progress screens dissolve while E keeps the default transition, so the
                // closing up is tried with both.
                if (name != "E") c->modalTransitionStyle = ModalTransitionStyle::crossDissolve;
            }
            stack[name] = c;
            // Always asked of A: as it already presents something from the second one on, each
            // goes on top of the chain.
            a->present(c, true, [&presentations, name] { ++presentations[name]; });
            // With lastComing set, only the last one goes without settling. For P1 and E, P1 is
            // fully up and E is still moving when the leave is asked.
            if (!k.lastComing || i + 1 < k.presented.size()) settle();
        }
        int leaves = 0;
        k.leave(stack, [&leaves] { ++leaves; });
        settle();
        settle();  // one leave after another
        EXPECT_EQ(leaves, 1);
        // Looking up a name that never completed yields zero, so a lost completion fails here just
        // as a repeated one does.
        for (const std::string& name : k.presented) EXPECT_EQ(presentations[name], 1) << name;

        std::vector<std::string> chain;
        std::vector<size_t> places;  // of each one's container among the window's subviews
        // Follows the presentations upwards from A, noting each one's name and its position in the
        // window.
        for (auto c = a->presentedViewController(); c; c = c->presentedViewController()) {
            for (const auto& [name, made] : stack)
                if (made == c) chain.push_back(name);
            ASSERT_TRUE(c->view()->window()) << "on screen";
            // Climbs from the controller's view to the ancestor that is a direct child of the
            // window, since only those can be compared by index; a later subview lies above an
            // earlier one.
            std::shared_ptr<View> v = c->view();
            while (v->superview() && v->superview() != window) v = v->superview();
            const auto& subviews = window->subviews();
            places.push_back(size_t(std::find(subviews.begin(), subviews.end(), v) - subviews.begin()));
        }
        EXPECT_EQ(chain, k.remaining);
        // The positions were gathered from the bottom up, so they must not decrease.
        EXPECT_TRUE(std::is_sorted(places.begin(), places.end())) << "each above the one it is presented over";
        if (!chain.empty()) EXPECT_TRUE(stack.at(chain.back())->isAppeared());
        // Whatever is no longer in the chain must be gone in every respect: no presenter, no
        // window, not appeared.
        for (const auto& [name, c] : stack)
            if (std::find(chain.begin(), chain.end(), name) == chain.end()) {
                EXPECT_FALSE(c->presentingViewController()) << name;
                EXPECT_FALSE(c->view()->window()) << name << " is gone";
                EXPECT_FALSE(c->isAppeared()) << name;
            }
        // All the screens but the alert are full screen and take A off the screen. With P2 and E
        // left, A must not be appeared; with only the alert left, or nothing, it must.
        const bool covered = std::any_of(chain.begin(), chain.end(), [](const std::string& n) { return n != "alert"; });
        EXPECT_EQ(a->isAppeared(), !covered) << "the root shows under an alert and when nothing is over it";
        EXPECT_FALSE(a->isBeingPresented() || a->isBeingDismissed());
        // What stays leaves in its turn and frees the root.
        for (size_t i = 0; i < k.remaining.size(); ++i) topViewController(*window)->withdraw(false);
        // One withdrawal for each survivor, from the top down and without animation, has to bring
        // the window back to its root.
        EXPECT_EQ(topViewController(*window), a);
        EXPECT_TRUE(a->isAppeared());
        window->setRootViewController(nullptr);
        TearDown();
    }
}

// Work that ends while its screen's presentation still waits for a dismissal under way: the
// screen never comes up, and its presentation completes when the dismissal ends.
TEST_F(UiPresentation, AScreenWithdrawnWhileItsPresentationWaitsNeverShows) {
    auto a = logged("A");
    window->setRootViewController(a);
    auto b = logged("B");
    a->present(b, false);
    // Starts an animated dismissal and lets no time pass, so the presentation of P has to wait for
    // it.
    b->dismiss(true);
    auto p = logged("P");
    int presented = 0, gone = 0;
    a->present(p, true, [&] { ++presented; });
    // P is withdrawn before its turn comes. That ends at once, but the presentation's own
    // completion still comes, exactly once, after the dismissal.
    p->withdraw(true, [&] { ++gone; });
    EXPECT_EQ(gone, 1) << "at once: it is not up";
    settle();
    settle();
    EXPECT_EQ(presented, 1);
    EXPECT_FALSE(p->presentingViewController());
    EXPECT_FALSE(a->presentedViewController());
    EXPECT_FALSE(p->isAppeared());
    // Having been withdrawn while waiting leaves no mark on P: the same controller can be
    // presented again.
    a->present(p, false);
    EXPECT_EQ(a->presentedViewController(), p) << "asked again, it shows";
}

// With no window there is nothing to animate: presentations are only links between controllers,
// and withdrawing the middle one has to join the two beside it.
TEST_F(UiPresentation, ARecordedScreenLeavingByItselfLeavesWhatIsOverItToShowInTheWindow) {
    // Outside a window: P, then B over it, both recorded.
    auto a = logged("A"), p = logged("P"), b = logged("B");
    a->present(p, true);
    a->present(b, true);
    // Both were asked of A, and the second still went on top of the first: the rule for chains
    // holds outside a window too.
    ASSERT_EQ(b->presentingViewController(), p);
    bool gone = false;
    p->withdraw(true, [&] { gone = true; });
    EXPECT_TRUE(gone) << "at once";
    // B now hangs from A directly, so A entering the window brings up B and never P.
    EXPECT_EQ(b->presentingViewController(), a);
    EXPECT_FALSE(p->presentingViewController());
    window->setRootViewController(a);
    settle();
    EXPECT_EQ(topViewController(*window), b);
    EXPECT_TRUE(b->isAppeared());
    EXPECT_FALSE(p->isAppeared());
}

// Callers may wait on a completion, so it runs even when nothing is presented. The refusals leave
// the presenter links as they were.
TEST_F(UiPresentation, ARefusedPresentationStillCompletesAndChangesNothing) {
    auto a = logged("A");
    window->setRootViewController(a);
    auto b = logged("B");
    a->present(b, false);
    int completions = 0;
    a->present(b, false, [&] { ++completions; });  // already presented
    b->present(a, false, [&] { ++completions; });  // its own presenter: a cycle
    a->present(nullptr, false, [&] { ++completions; });
    // No settle has run, so the three refusals completed inside their calls.
    EXPECT_EQ(completions, 3);
    EXPECT_EQ(a->presentedViewController(), b);
    EXPECT_FALSE(b->presentedViewController());
    EXPECT_FALSE(a->presentingViewController());
    // Dismissing from A takes B and anything over it.
    auto c = logged("C");
    b->present(c, false);
    // Asked of A, the dismissal removes the whole chain above it, C over B included, not just the
    // top screen.
    a->dismiss(false);
    EXPECT_FALSE(a->presentedViewController());
    EXPECT_FALSE(b->presentedViewController());
    EXPECT_FALSE(c->isAppeared());
}

// One animated dismissal is under way while two more are asked for the same screen, once through B
// and once through its presenter.
TEST_F(UiPresentation, ADismissalAskedAgainCompletesWhenTheOneUnderWayEndsAndIsBeingDismissedIsObserved) {
    auto a = logged("A");
    window->setRootViewController(a);
    auto b = logged("B");
    a->present(b, false);
    std::vector<bool> seen;
    const Observation o = b->observeIsBeingDismissed([&](const bool& v) { seen.push_back(v); });
    // The three completions add 1, 10 and 100, so the total tells which of them ran and how often:
    // 111 means each ran once.
    int completions = 0;
    b->dismiss(true, [&] { ++completions; });
    EXPECT_TRUE(b->isBeingDismissed());
    EXPECT_EQ(a->presentedViewController(), b) << "presented until the dismissal ends";
    b->dismiss(true, [&] { completions += 10; });
    // Asking without animation does not cut short the dismissal under way; this one completes with
    // it.
    a->dismiss(false, [&] { completions += 100; });
    EXPECT_EQ(completions, 0) << "not repeated, not at once";
    settle();
    EXPECT_EQ(completions, 111);
    // One change to true and one back to false: the later requests cause no further notice, and
    // the value before the first change is not reported.
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
    EXPECT_FALSE(a->presentedViewController());
    // Nothing to dismiss: at once.
    a->dismiss(true, [&] { completions = -1; });
    // The value was assigned, not added, so it shows that this completion ran within the call.
    EXPECT_EQ(completions, -1);
}

// C waits for B's dismissal, but A leaves the window and is released before that ends. The request
// then has nowhere to go, yet its completion must still run.
TEST_F(UiPresentation, WhatWaitsOnADismissalWhosePresenterWentIsRefusedAndCompletes) {
    auto a = logged("A");
    window->setRootViewController(a);
    auto b = logged("B");
    a->present(b, false);
    b->dismiss(true);
    bool completed = false;
    auto c = logged("C");
    a->present(c, true, [&] { completed = true; });
    window->setRootViewController(nullptr);
    // The window has already let go of A, so this drops the test's own reference to it.
    a.reset();
    settle();
    EXPECT_TRUE(completed);
    EXPECT_FALSE(c->presentingViewController());
}

// Goes through three stages: recorded and dismissed without a window, recorded and then shown as
// the presenter enters one, and recorded but dismissed before that.
TEST_F(UiPresentation, OutsideAWindowAPresentationIsRecordedCompletesAtOnceAndShowsOnceThePresenterAppears) {
    auto a = logged("A"), b = logged("B");
    bool completed = false;
    a->present(b, true, [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_EQ(b->presentingViewController(), a);
    EXPECT_TRUE(log.empty()) << "nothing appears outside a window";
    // Set back to false, so the next check sees the dismissal's completion and not the
    // presentation's.
    completed = false;
    a->dismiss(true, [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_FALSE(a->presentedViewController());

    // Recorded, then the presenter enters the window: it shows there.
    a->present(b, true);
    window->setRootViewController(a);
    settle();
    // A enters as a root, without animation. B follows once A has appeared, and keeps the animated
    // flag it was recorded with.
    EXPECT_EQ(log, (std::vector<std::string>{"A.willAppear", "A.didAppear", "B.willAppear(a)", "B.didAppear(a)"}));
    EXPECT_EQ(topViewController(*window), b);
    a->dismiss(false);
    EXPECT_FALSE(a->presentedViewController());
    // Takes A out of the window again, so that the next presentation is only recorded.
    window->setRootViewController(nullptr);
    // A recorded presentation dismissed before the presenter is in a window never shows.
    a->present(b, false);
    a->dismiss(false);
    // Drops the entries of the earlier stages, so the list below shows only A's second entry and
    // nothing of B.
    log.clear();
    window->setRootViewController(a);
    settle();
    EXPECT_EQ(log, (std::vector<std::string>{"A.willAppear", "A.didAppear"}));
    EXPECT_FALSE(a->presentedViewController());
}

// A sheet whose view presents while it loads, as the library opening its picker does: the
// presentation shows once the sheet is up, and the sheet presents again after it.
class PresentsOnLoad : public Logged {
public:
    using Logged::Logged;
    // Has to be set before the view is first loaded, since it is read only then; left null, the
    // controller presents nothing.
    std::shared_ptr<ViewController> onLoad;

protected:
    void viewDidLoad() override {
        // At this moment the sheet is itself still being presented, so the presentation cannot
        // show straight away.
        if (onLoad) present(onLoad, true);
    }
};

TEST_F(UiPresentation, APresentationAskedWhileThePresenterLoadsShowsOnceItIsUp) {
    auto a = logged("A");
    window->setRootViewController(a);
    auto sheet = std::make_shared<PresentsOnLoad>("S", log);
    sheet->modalPresentationStyle = ModalPresentationStyle::formSheet;
    auto picker = logged("P");
    // Set before the sheet is presented, because that is what loads its view.
    sheet->onLoad = picker;
    log.clear();
    a->present(sheet, true);
    settle();
    settle();  // the sheet, then what it presents
    // The picker's callbacks start only after the sheet's have finished, so the two transitions do
    // not overlap.
    EXPECT_EQ(log, (std::vector<std::string>{"S.willAppear(a)", "S.didAppear(a)", "P.willAppear(a)", "P.didAppear(a)"}));
    EXPECT_EQ(topViewController(*window), picker);
    picker->dismiss(false);
    auto next = logged("N");
    bool completed = false;
    // The presentation made during loading must not leave the sheet marked as busy: with the
    // picker gone, a plain one completes within the call.
    sheet->present(next, false, [&] { completed = true; });
    EXPECT_TRUE(completed);
    EXPECT_EQ(topViewController(*window), next) << "the sheet is not blocked";
}

// Checks the frame calculation on its own for each style, then that a sheet in a real window lands
// on the frame so calculated.
TEST_F(UiPresentation, SheetSizes) {
    struct Case {
        ModalPresentationStyle style;
        Size preferred;
        Rect container;
        UserInterfaceSizeClass sizeClass;
        Rect expected;
    };
    const Rect big{{0, 0}, {1000, 800}};
    // By default a form sheet is 540 × 620 and centred: (1000 − 540) / 2 = 230 and (800 − 620) / 2
    // = 90. A page sheet is 704 wide, starts 20 below the top and reaches the bottom edge; in the
    // container 700 wide the margins leave it 660, and its top is 26 + 20 = 46. In the compact
    // class both styles take the full width and start 10 down. The full-screen styles ignore the
    // preferred size.
    const Case cases[] = {
        {ModalPresentationStyle::formSheet, {0, 0}, big, UserInterfaceSizeClass::regular, {{230, 90}, {540, 620}}},
        {ModalPresentationStyle::formSheet, {400, 300}, big, UserInterfaceSizeClass::regular, {{300, 250}, {400, 300}}},
        // Too big a preference is kept within the margins.
        {ModalPresentationStyle::formSheet, {2000, 2000}, big, UserInterfaceSizeClass::regular, {{20, 20}, {960, 760}}},
        {ModalPresentationStyle::pageSheet, {0, 0}, big, UserInterfaceSizeClass::regular, {{148, 20}, {704, 780}}},
        {ModalPresentationStyle::automatic, {0, 0}, big, UserInterfaceSizeClass::regular, {{148, 20}, {704, 780}}},
        {ModalPresentationStyle::pageSheet, {0, 0}, {{0, 26}, {700, 600}}, UserInterfaceSizeClass::regular,
         {{20, 46}, {660, 580}}},
        {ModalPresentationStyle::formSheet, {0, 0}, {{0, 0}, {500, 700}}, UserInterfaceSizeClass::compact,
         {{0, 10}, {500, 690}}},
        {ModalPresentationStyle::pageSheet, {0, 0}, {{0, 0}, {500, 700}}, UserInterfaceSizeClass::compact,
         {{0, 10}, {500, 690}}},
        {ModalPresentationStyle::fullScreen, {300, 300}, big, UserInterfaceSizeClass::regular, big},
        {ModalPresentationStyle::overFullScreen, {300, 300}, big, UserInterfaceSizeClass::regular, big},
    };
    for (const Case& c : cases) {
        const Rect r = presentationFrame(c.style, c.preferred, c.container, c.sizeClass);
        EXPECT_EQ(r, c.expected) << int(c.style) << " " << c.preferred.width << "×" << c.preferred.height;
    }

    // In the window: the form sheet at its preferred size, centred, with its corner radius.
    auto a = logged("A");
    window->setRootViewController(a);
    auto b = logged("B");
    b->modalPresentationStyle = ModalPresentationStyle::formSheet;
    b->setPreferredContentSize({400, 300});
    b->sheetPresentationController()->preferredCornerRadius = 20;
    a->present(b, false);
    // The update lays out the window, so the frames read below are the final ones.
    window->update();
    EXPECT_EQ(b->view()->bounds().size, (Size{400, 300}));
    // Converting to a null view gives window coordinates, in which the centred card starts at
    // (1000 − 400) / 2 = 300 and (800 − 300) / 2 = 250.
    EXPECT_EQ(b->view()->convertToView(Rect{{0, 0}, {400, 300}}, nullptr), (Rect{{300, 250}, {400, 300}}));
    // A new preference resizes it at the next layout.
    b->setPreferredContentSize({500, 200});
    window->update();
    // Still centred after the change: (1000 − 500) / 2 = 250 and (800 − 200) / 2 = 300.
    EXPECT_EQ(b->view()->convertToView(Rect{{0, 0}, {500, 200}}, nullptr), (Rect{{250, 300}, {500, 200}}));
    // The presentation is the newest subview of the window and therefore the last; the cast gives
    // null if something else lies there.
    const auto container = std::dynamic_pointer_cast<PresentationContainer>(window->subviews().back());
    ASSERT_TRUE(container);
    EXPECT_EQ(container->cardFrame(), (Rect{{250, 300}, {500, 200}}));
}

// A sheet closes by a tap outside it or by Escape unless it is modal. The full-screen styles close
// by neither, even when not modal.
TEST_F(UiPresentation, ModalRefusal) {
    struct Case {
        ModalPresentationStyle style;
        bool modal;
        bool closesByTap;
        bool closesByEscape;
    };
    const Case cases[] = {
        {ModalPresentationStyle::formSheet, false, true, true},
        {ModalPresentationStyle::formSheet, true, false, false},
        {ModalPresentationStyle::pageSheet, false, true, true},
        {ModalPresentationStyle::pageSheet, true, false, false},
        {ModalPresentationStyle::fullScreen, false, false, false},
        {ModalPresentationStyle::overFullScreen, false, false, false},
    };
    for (const Case& c : cases) {
        // Tap and Escape each get a new window, since the first could already have closed the
        // presentation the second is to be tried on.
        for (const bool byTap : {true, false}) {
            SetUp();
            auto a = logged("A");
            window->setRootViewController(a);
            auto b = logged("B");
            b->modalPresentationStyle = c.style;
            b->isModalInPresentation = c.modal;
            a->present(b, false);
            step(16ms);
            // The form sheet starts at x = 230 and the page sheet at 148, so x = 5 misses both.
            // Under the full-screen styles the same point is inside the presented view.
            if (byTap) tap({5, 400});  // outside every sheet
            else window->sendKey(PressPhase::began, Key{KEYBOARD_ESCAPE, "\x1b", std::string(KEY_INPUT_ESCAPE), 0}, false, 0);
            settle();
            const bool closed = a->presentedViewController() == nullptr;
            EXPECT_EQ(closed, byTap ? c.closesByTap : c.closesByEscape)
                << int(c.style) << (c.modal ? " modal" : "") << (byTap ? " tap" : " escape");
            window->setRootViewController(nullptr);
            TearDown();
        }
    }
}

// Places popovers with a controller alone, without a window. The arrow's direction is the way it
// points, so an arrow up means that the popover lies below its source.
TEST_F(UiPresentation, PopoverPlacement) {
    struct Case {
        const char* name;
        Size content;
        Rect source;
        uint8_t permitted;
        PopoverArrowDirection arrow;
        Rect frame;
    };
    const Rect container{{0, 0}, {1000, 800}};
    const double a = PopoverPresentationController::ARROW_LENGTH;
    // The first source is centred at x = 420, so a popover 200 wide starts at 320, one arrow
    // length below y = 70. At the right edge the centre of 975 would put it at 875; a margin of 10
    // stops it at 1000 − 10 − 200 = 790. The one too tall has more room below than above, and its
    // height is cut to end at 790, the same margin from the bottom.
    const Case cases[] = {
        {"below a source at the top", {200, 100}, {{400, 50}, {40, 20}}, POPOVER_ARROW_DIRECTION_ANY,
         POPOVER_ARROW_DIRECTION_UP, {{320, 70 + a}, {200, 100}}},
        {"above a source at the bottom", {200, 100}, {{400, 740}, {40, 20}}, POPOVER_ARROW_DIRECTION_ANY,
         POPOVER_ARROW_DIRECTION_DOWN, {{320, 740 - a - 100}, {200, 100}}},
        {"up refused: above", {200, 100}, {{400, 300}, {40, 20}}, POPOVER_ARROW_DIRECTION_DOWN,
         POPOVER_ARROW_DIRECTION_DOWN, {{320, 300 - a - 100}, {200, 100}}},
        {"to the right of a source at the left", {200, 100}, {{20, 300}, {40, 20}},
         POPOVER_ARROW_DIRECTION_LEFT | POPOVER_ARROW_DIRECTION_RIGHT, POPOVER_ARROW_DIRECTION_LEFT,
         {{60 + a, 260}, {200, 100}}},
        {"to the left of a source at the right", {200, 100}, {{940, 300}, {40, 20}},
         POPOVER_ARROW_DIRECTION_LEFT | POPOVER_ARROW_DIRECTION_RIGHT, POPOVER_ARROW_DIRECTION_RIGHT,
         {{940 - a - 200, 260}, {200, 100}}},
        {"kept inside the margin at the right edge", {200, 100}, {{960, 50}, {30, 20}}, POPOVER_ARROW_DIRECTION_ANY,
         POPOVER_ARROW_DIRECTION_UP, {{790, 70 + a}, {200, 100}}},
        {"too tall for either side: the larger share, shortened", {200, 700}, {{400, 300}, {40, 20}},
         POPOVER_ARROW_DIRECTION_UP | POPOVER_ARROW_DIRECTION_DOWN, POPOVER_ARROW_DIRECTION_UP,
         {{320, 320 + a}, {200, 790 - 320 - a}}},
        {"no arrow permitted: centred on the source", {200, 100}, {{400, 300}, {40, 20}}, POPOVER_ARROW_DIRECTION_NONE,
         POPOVER_ARROW_DIRECTION_NONE, {{320, 260}, {200, 100}}},
    };
    for (const Case& c : cases) {
        PopoverPresentationController p;
        p.permittedArrowDirections = c.permitted;
        // Returns the popover's frame without the arrow's length and records the direction it
        // chose, which is read on the next line.
        const Rect f = p.place(c.content, c.source, container);
        EXPECT_EQ(p.arrowDirection(), c.arrow) << c.name;
        EXPECT_EQ(f, c.frame) << c.name;
    }
}

// Opens the popover in the middle of a touch, as a button acting on press does, and tells that
// touch's end from a later tap outside.
TEST_F(UiPresentation, APopoverPointsAtItsSourceViewAndTheTouchThatOpenedItDoesNotCloseIt) {
    auto a = logged("A");
    window->setRootViewController(a);
    auto button = std::make_shared<View>(Rect{{100, 100}, {40, 30}});
    a->view()->addSubview(button);
    auto b = logged("B");
    b->modalPresentationStyle = ModalPresentationStyle::popover;
    b->setPreferredContentSize({200, 150});
    b->popoverPresentationController()->sourceView = button;
    // Leaves below the button as the only place, so the expected top edge does not depend on a
    // choice between sides.
    b->popoverPresentationController()->permittedArrowDirections = POPOVER_ARROW_DIRECTION_UP;

    // The button's press opens it while the finger is down; the finger lifts over the popover's
    // outside after it showed.
    const double t = mediaTime();
    // The press lands on the button's centre, and its end is sent only once the popover is up.
    // Sent as one tap, it would be over before there was anything to close.
    test::sendTouch(*window, 1, TouchPhase::began, {120, 115}, t);
    a->present(b, true);
    settle();
    test::sendTouch(*window, 1, TouchPhase::ended, {120, 115}, mediaTime());
    settle();
    ASSERT_EQ(a->presentedViewController(), b) << "the touch that opened it";
    EXPECT_EQ(b->popoverPresentationController()->arrowDirection(), POPOVER_ARROW_DIRECTION_UP);
    // The view's whole bounds in window coordinates, which are also what the taps below use.
    const Rect shown = b->view()->convertToView(b->view()->bounds(), nullptr);
    EXPECT_EQ(shown.size, (Size{200, 150}));
    EXPECT_DOUBLE_EQ(shown.minY(), 130 + PopoverPresentationController::ARROW_LENGTH) << "below the button";
    // The button's centre is at x = 120, and half of the width of 200 to the left of it is 20.
    EXPECT_DOUBLE_EQ(shown.minX(), 20) << "centred on the button, kept inside the margin";
    // A tap inside the popover keeps it; one outside closes it.
    tap({shown.minX() + 50, shown.minY() + 50});
    settle();
    EXPECT_EQ(a->presentedViewController(), b);
    // Far outside the popover, which spans x from 20 to 220, and a touch that began after it was
    // shown.
    tap({800, 600});
    settle();
    EXPECT_FALSE(a->presentedViewController());
}

// Covers when observers are called: for a real change only, and only while the observation is
// held.
TEST_F(UiPresentation, ObservationsOfPreferredSizeBoundsAndSafeArea) {
    auto a = logged("A");
    std::vector<Size> sizes;
    Observation o = a->observePreferredContentSize([&](const Size& s) { sizes.push_back(s); });
    a->setPreferredContentSize({100, 50});
    a->setPreferredContentSize({100, 50});  // no change, no call
    a->setPreferredContentSize({10, 5});
    EXPECT_EQ(sizes, (std::vector<Size>{{100, 50}, {10, 5}}));
    // Assigning an empty observation releases the one held, which ends its calls; the size set
    // next therefore leaves the count at two.
    o = Observation();
    a->setPreferredContentSize({1, 1});
    EXPECT_EQ(sizes.size(), 2u) << "a dropped observation hears nothing";

    auto v = std::make_shared<View>(Rect{{0, 0}, {10, 10}});
    std::vector<Rect> bounds;
    const Observation ob = v->observeBounds([&](const Rect& r) { bounds.push_back(r); });
    v->setFrame({{5, 5}, {20, 10}});
    v->setFrame({{7, 7}, {20, 10}});  // moved, same bounds
    v->setBounds({{0, 3}, {20, 10}});
    // Moving the frame without resizing leaves the bounds alone, so three changes give two calls:
    // one for the new size, one for the new origin of y = 3.
    EXPECT_EQ(bounds, (std::vector<Rect>{{{0, 0}, {20, 10}}, {{0, 3}, {20, 10}}}));

    window->setRootViewController(a);
    auto c = logged("C");
    a->addChild(c);
    a->view()->addSubview(c->view());
    c->didMoveToParent(a.get());
    log.clear();
    // Extra insets of the parent also change the child's safe area, and the parent hears of it
    // first. Setting the same insets again reports nothing.
    a->setAdditionalSafeAreaInsets({10, 0, 0, 0});
    a->setAdditionalSafeAreaInsets({10, 0, 0, 0});
    EXPECT_EQ(log, (std::vector<std::string>{"A.safeArea", "C.safeArea"}));
    // Read after the inset changes, so the difference counts just the layout run by the next call.
    const int before = a->layouts;
    a->layoutIfNeeded();
    EXPECT_EQ(a->layouts, before + 1) << "layout callbacks around the view's layout";
}

// Has three parts: how buttons are ordered and laid out for each style, the refusal of a second
// cancel button, and the keys in a real window.
TEST_F(UiPresentation, AlertLayoutAndKeys) {
    struct Case {
        const char* name;
        std::vector<AlertAction> actions;
        AlertControllerStyle style;
        // For each button from the left or the top, the index of its action as added: {1, 2, 0}
        // puts the action added first in the last place.
        std::vector<size_t> order;
        bool sideBySide;
    };
    const auto act = [](const char* title, AlertActionStyle s) { return AlertAction{title, s, {}}; };
    const Case cases[] = {
        {"two: side by side, cancel left",
         {act("OK", AlertActionStyle::default_), act("Cancel", AlertActionStyle::cancel)},
         AlertControllerStyle::alert, {1, 0}, true},
        {"three: stacked, cancel last",
         {act("Cancel", AlertActionStyle::cancel), act("Save", AlertActionStyle::default_),
          act("Delete", AlertActionStyle::destructive)},
         AlertControllerStyle::alert, {1, 2, 0}, false},
        {"one", {act("OK", AlertActionStyle::default_)}, AlertControllerStyle::alert, {0}, false},
        {"an action sheet stacks two", {act("A", AlertActionStyle::default_), act("Cancel", AlertActionStyle::cancel)},
         AlertControllerStyle::actionSheet, {0, 1}, false},
    };
    for (const Case& c : cases) {
        auto alert = AlertController::make("Title", "A message that says what happened.", c.style);
        for (const AlertAction& action : c.actions) alert->addAction(action);
        EXPECT_EQ(alert->buttonOrder(), c.order) << c.name;
        EXPECT_EQ(alert->buttonsSideBySide(), c.sideBySide) << c.name;
        // Laid out without a window: the view's own frame stands in for it, so the card's centre
        // is expected at (500, 400).
        alert->view()->setFrame({{0, 0}, {1000, 800}});
        alert->layoutIfNeeded();
        const auto& buttons = alert->buttons();
        // Must hold before the loop, which uses the button's index on the order list as well.
        ASSERT_EQ(buttons.size(), c.order.size());
        for (size_t k = 0; k < buttons.size(); ++k) {
            EXPECT_EQ(buttons[k]->currentTitle(), c.actions[c.order[k]].title) << c.name;
            if (c.actions[c.order[k]].style == AlertActionStyle::destructive)
                EXPECT_EQ(buttons[k]->currentTitleColor(), systemRedColor()) << c.name;
            // The first button has no neighbour before it to compare with.
            if (k == 0) continue;
            const Rect prev = buttons[k - 1]->frame(), cur = buttons[k]->frame();
            if (c.sideBySide) {
                EXPECT_DOUBLE_EQ(cur.minY(), prev.minY()) << c.name;
                EXPECT_GT(cur.minX(), prev.minX()) << c.name;
            } else {
                // Stacked buttons may touch; the small tolerance allows for rounding in the sums
                // of their heights.
                EXPECT_GT(cur.minY(), prev.maxY() - 1e-9) << c.name;
                EXPECT_DOUBLE_EQ(cur.width(), prev.width()) << c.name;
            }
        }
        const Rect card = alert->card()->frame();
        EXPECT_DOUBLE_EQ(card.width(), AlertController::CARD_WIDTH) << c.name;
        EXPECT_NEAR(card.minX() + card.width() / 2, 500, 1e-9) << c.name;
        EXPECT_NEAR(card.minY() + card.height() / 2, 400, 1e-9) << c.name;
    }
    // A second cancel button is refused.
    auto twice = AlertController::make("T", std::nullopt, AlertControllerStyle::alert);
    twice->addAction(act("Cancel", AlertActionStyle::cancel));
    twice->addAction(act("Also cancel", AlertActionStyle::cancel));
    // The count stays at one because the second cancel action was not added.
    EXPECT_EQ(twice->actions().size(), 1u);

    // Keys: Return chooses the default, Escape cancels; the handler runs after the dismissal.
    struct KeyCase {
        Key key;
        std::string chosen;
    };
    const KeyCase keys[] = {
        {{KEYBOARD_RETURN, "\r", "\r", 0}, "OK"},
        {{KEYBOARD_ESCAPE, "\x1b", std::string(KEY_INPUT_ESCAPE), 0}, "Cancel"},
    };
    for (const KeyCase& k : keys) {
        SetUp();
        auto root = logged("A");
        window->setRootViewController(root);
        std::string chosen;
        bool dismissedBeforeHandler = false;
        auto alert = AlertController::make("Title", std::nullopt, AlertControllerStyle::alert);
        const auto handler = [&](const AlertAction& a) {
            chosen = a.title;
            // Asks the presenter from inside the handler, so the order of the dismissal and the
            // handler is seen at that very moment.
            dismissedBeforeHandler = root->presentedViewController() == nullptr;
        };
        // Cancel is added first and OK second, so Return cannot pass by taking simply the first
        // action.
        alert->addAction({"Cancel", AlertActionStyle::cancel, handler});
        alert->addAction({"OK", AlertActionStyle::default_, handler});
        root->present(alert, true);
        settle();
        window->sendKey(PressPhase::began, k.key, false, mediaTime());
        // The dismissal started by the first press is still running here. The second must neither
        // choose again nor cut it short.
        window->sendKey(PressPhase::began, k.key, false, mediaTime());  // a second press chooses nothing more
        EXPECT_TRUE(chosen.empty()) << "not before the dismissal has ended";
        // Lets the dismissal end, after which the handler may run.
        settle();
        EXPECT_EQ(chosen, k.chosen);
        EXPECT_TRUE(dismissedBeforeHandler);
        window->setRootViewController(nullptr);
        TearDown();
    }
}

// A message taller than the room the window leaves it scrolls between the title and the buttons,
// the card within the window and the scroller at its place; a short one shows whole, without one.
TEST_F(UiPresentation, AnAlertsLongMessageScrollsInsideTheWindow) {
    // The heading and 120 names make 121 lines, more than either tall window can show.
    std::string list = "Not imported:";
    for (int i = 0; i < 120; ++i) list += "\nfile-" + std::to_string(i) + ".png";
    struct Case {
        const char* name;
        std::string message;
        double windowHeight;
        bool scrolls;
    };
    const Case cases[] = {
        {"short: whole, no scroller", "A message that says what happened.", 800, false},
        {"a long list in a tall window", list, 800, true},
        {"a long list in the smallest window", list, 620, true},
        {"a long list in a window too small for any of it", list, 120, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto alert = AlertController::make("Title", c.message, AlertControllerStyle::alert);
        alert->addAction({"OK", AlertActionStyle::cancel, {}});
        // No window is needed: the alert's view takes the height under test, and the layout fits
        // the card into it.
        alert->view()->setFrame({{0, 0}, {1000, c.windowHeight}});
        alert->layoutIfNeeded();
        const auto& scroll = alert->messageScroll();
        ASSERT_TRUE(scroll);
        const Rect shown = scroll->frame();
        // The half point of slack keeps a difference from rounding from counting as overflow in
        // the short message.
        EXPECT_EQ(shown.height() + 0.5 < scroll->contentSize().height, c.scrolls);
        // Searched for inside the card. The scroller must exist in each case: it is hidden when
        // not needed, not left out.
        const View* scroller = test::findViewByAccessibilityIdentifier(*alert->card(), "ui/alert/message/scroller");
        ASSERT_TRUE(scroller);
        EXPECT_EQ(!scroller->isHidden(), c.scrolls);
        const Rect card = alert->card()->frame();
        // The height of 120 is left out, since that window is not expected to hold the whole card.
        if (c.scrolls && c.windowHeight >= 620) {
            EXPECT_GE(card.minY(), 0.0);
            EXPECT_LE(card.maxY(), c.windowHeight);
            // The button stays below the message, inside the card.
            EXPECT_GE(alert->buttons()[0]->frame().minY(), shown.maxY());
            // The button's frame is measured from the card's own corner, so it is compared with
            // the card's height and not with its lower edge in the window.
            EXPECT_LE(alert->buttons()[0]->frame().maxY(), card.height() + 1e-9);
        }
        // The rest moves the message, which needs one that overflows.
        if (!c.scrolls) continue;
        // At the top, then scrolled to the end: the bar runs from the top of the message to its foot.
        EXPECT_NEAR(scroller->frame().minY(), shown.minY(), 1e-9);
        // The bar stands beside the message and does not cover its text.
        EXPECT_GT(scroller->frame().minX(), shown.maxX());
        scroll->setContentOffset(scroll->maximumContentOffset());
        // At the greatest offset the foot of the bar meets the foot of the message.
        EXPECT_NEAR(scroller->frame().maxY(), shown.maxY(), 1e-6);
        // A new layout keeps the offset within the list.
        alert->view()->setFrame({{0, 0}, {1000, c.windowHeight + 40}});
        alert->layoutIfNeeded();
        // The offset was at its greatest before the view grew by 40. If the larger view lowers
        // that limit, the old offset would lie past the end, so the layout has to bring it back.
        EXPECT_LE(scroll->contentOffset().y, scroll->maximumContentOffset().y + 1e-9);
    }
}

// Goes through the real path of a touch, from a point in the window to the action's handler. Both
// actions record their title, so a tap that reached the wrong button would show.
TEST_F(UiPresentation, AlertButtonsAreTappedInTheWindow) {
    auto root = logged("A");
    window->setRootViewController(root);
    std::string chosen;
    auto alert = AlertController::make("Delete the brush?", "It cannot be brought back.", AlertControllerStyle::alert);
    alert->addAction({"Delete", AlertActionStyle::destructive, [&](const AlertAction& a) { chosen = a.title; }});
    alert->addAction({"Cancel", AlertActionStyle::cancel, [&](const AlertAction& a) { chosen = a.title; }});
    root->present(alert, true);
    settle();
    // Brings the layout up to date, so that the button's position read next is where it really
    // lies.
    window->update();
    const auto& right = alert->buttons()[1];  // Delete: the cancel button is on the left
    // The button lies inside the card, while taps are sent in window coordinates, so its bounds
    // are converted first.
    const Rect f = right->convertToView(right->bounds(), nullptr);
    tap({f.minX() + f.width() / 2, f.minY() + f.height() / 2});
    // The handler runs only after the alert's dismissal has ended, so the choice is checked after
    // settling.
    settle();
    EXPECT_EQ(chosen, "Delete");
    EXPECT_FALSE(root->presentedViewController());
}

}  // namespace
}  // namespace pemlark::ui
