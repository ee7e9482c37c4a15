/*
 * Each test builds alerts through the static Alert functions against a bare view controller, then
 * checks three things: the texts and buttons of the controller that comes back, what the host is
 * presenting, and how many alerts-disabled notifications were posted. Tapping is simulated with
 * performAction, and time moves only through a manual clock where a delay matters. The on/off
 * switch is static state shared by all tests, so the fixture turns it back on after each one. One
 * table of builder calls is walked twice, with alerts on to tap each button and with alerts off to
 * count notifications. The last tests check the delay conversion by itself and compare title
 * casing with Python's.
 */
#include "engine/toolkit/alerts/Alert.hpp"

#include "engine/foundation/Localization.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/foundation/Graphemes.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using namespace std::chrono_literals;

// The observer captures this, so its registration is kept in a member of the fixture and does not
// outlive the counter it increments.
class AlertBuilders : public ::testing::Test {
protected:
    void SetUp() override {
        // Work left on the main queue by an earlier test runs here, before the observer is added,
        // so it cannot change this test's count.
        dispatch::drainMainQueue();
        observers.add(Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [this] { ++posted; }));
    }
    void TearDown() override {
        // The switch is static and would otherwise stay off for the tests that follow; resetting
        // it here also covers a test that leaves early through a failed ASSERT.
        Alert::alertsEnabled = true;
        dispatch::drainMainQueue();
    }

    std::shared_ptr<ui::ViewController> host = std::make_shared<ui::ViewController>();
    AutoremovedObservers observers;
    int posted = 0;
};

TEST_F(AlertBuilders, AnInformationAlertHasOneOkButtonThatConfirms) {
    int confirmed = 0;
    // With no delay given (nullopt) the alert waits for the user, which is why it gets a button at
    // all; compare the self-closing form, where a number of seconds takes its place.
    const auto alert = Alert::info("Saved", "All is well", std::nullopt, host.get(), [&] { ++confirmed; });
    EXPECT_EQ(host->presentedViewController(), alert);
    EXPECT_EQ(alert->title(), "Saved");
    EXPECT_EQ(alert->message(), "All is well");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0].title, localized("alert.ok"));
    EXPECT_EQ(alert->actions()[0].style, ui::AlertActionStyle::cancel);
    // Performing an action both runs its callback and dismisses the alert, so the host is free
    // again right after it.
    alert->performAction(0);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_EQ(posted, 0);
}

TEST_F(AlertBuilders, ASelfClosingAlertHasNoButtonAndClosesAfterItsWholeMilliseconds) {
    dispatch::ManualClock clock;
    // 1.0009 s is 1000.9 ms, and the fraction is cut off to give 1000. The alert must therefore
    // still be up at 999 ms and be gone one millisecond later. The manual clock is created first
    // so that the closing task is timed by it.
    const auto alert = Alert::info("Imported", "", 1.0009, host.get());
    EXPECT_TRUE(alert->actions().empty());
    EXPECT_EQ(host->presentedViewController(), alert);
    testkit::advanceAndDrain(clock, 999ms);
    EXPECT_EQ(host->presentedViewController(), alert);
    testkit::advanceAndDrain(clock, 1ms);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(AlertBuilders, WithoutAPresenterNothingShowsAndNothingIsPosted) {
    // A null presenter is allowed: the caller still gets a complete alert with its button. No
    // notification goes out either, because alerts are switched on and only the presenter is
    // absent.
    const auto alert = Alert::info("Saved", "", std::nullopt, nullptr);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(posted, 0);
}

TEST_F(AlertBuilders, WhileAlertsAreOffEachBuilderPostsOnceAndStillBuildsItsAlert) {
    Alert::alertsEnabled = false;
    const auto info = Alert::info("Saved", "", std::nullopt, host.get());
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(info->actions().size(), 1u);
    // The presenter is null here and the count still rises to 2, so posting depends on the switch
    // alone and not on whether there was somewhere to show the alert.
    const auto warning = Alert::deleteWarning("the brush", std::nullopt, nullptr, [] {});
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(warning->actions().size(), 2u);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(AlertBuilders, ADeleteWarningNamesTheElementAndAsksForTheItem) {
    // The element name affects only the title, and the item text stands in when it is absent. The
    // message uses the item text in both cases.
    struct Case {
        const char* label;
        std::optional<std::string> elementName;
        std::string shownName;
    };
    const Case cases[] = {
        {"with an element name", std::string("Pencil"), "Pencil"},
        {"without one the item text", std::nullopt, "the brush collection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int deleted = 0;
        const auto alert = Alert::deleteWarning("the brush collection", c.elementName, host.get(), [&] { ++deleted; });
        EXPECT_EQ(alert->title(), formatted(localized("alert.delete_warning.title"), c.shownName));
        EXPECT_EQ(alert->message(), formatted(localized("alert.delete_warning.message"), "the brush collection"));
        ASSERT_EQ(alert->actions().size(), 2u);
        EXPECT_EQ(alert->actions()[0].title, localized("alert.delete"));
        EXPECT_EQ(alert->actions()[0].style, ui::AlertActionStyle::destructive);
        EXPECT_EQ(alert->actions()[1].title, localized("alert.cancel"));
        EXPECT_EQ(alert->actions()[1].style, ui::AlertActionStyle::cancel);
        // Cancel is the second button and has no callback of its own, so the delete counter must
        // stay at 0.
        alert->performAction(1);
        EXPECT_EQ(deleted, 0);
        // The first alert was closed by the cancel tap, so a new one is built to try the delete
        // button; the counter goes from 0 to 1.
        const auto again = Alert::deleteWarning("the brush collection", c.elementName, host.get(), [&] { ++deleted; });
        again->performAction(0);
        EXPECT_EQ(deleted, 1);
    }
}

using Style = ui::AlertActionStyle;
// The defaulted equality lets a whole vector of buttons be compared in one expectation, which
// checks number, order, labels and styles together.
struct ShownButton {
    std::string label;
    Style style;
    bool operator==(const ShownButton&) const = default;
};
std::vector<ShownButton> buttonsOf(const ui::AlertController& alert) {
    std::vector<ShownButton> out;
    for (const auto& a : alert.actions()) out.push_back({a.title, a.style});
    return out;
}

// Every builder, as one table: its buttons in order with labels and styles, and which callback
// each button runs.
struct BuilderCase {
    const char* label;
    // The presenter may be null. The log is taken by reference and kept by the callbacks, so the
    // caller must keep it alive for as long as a button can be tapped.
    std::function<std::shared_ptr<ui::AlertController>(ui::ViewController*, std::vector<std::string>&)> build;
    // An empty list marks the self-closing alert. Otherwise it must have as many entries as runs,
    // because the tap index is used for both.
    std::vector<ShownButton> buttons;
    std::vector<std::string> runs;  // what tapping each button records ("" for nothing)
};
// The localized labels are looked up when the table is built, so the expected texts follow
// whatever language the run uses.
std::vector<BuilderCase> builderCases() {
    const std::string ok = localized("alert.ok"), cancel = localized("alert.cancel"), del = localized("alert.delete");
    // The returned callback holds the log by reference and the word by copy: the word may be a
    // temporary, but the log must outlive the alert.
    const auto record = [](std::vector<std::string>& log, std::string what) {
        return [&log, what] { log.push_back(what); };
    };
    return {
        {"info", [=](ui::ViewController* from, auto& log) { return Alert::info("T", "D", std::nullopt, from, record(log, "confirm")); },
         {{ok, Style::cancel}}, {"confirm"}},
        {"info without a callback", [](ui::ViewController* from, auto&) { return Alert::info("T", "D", std::nullopt, from); },
         {{ok, Style::cancel}}, {""}},
        {"self-closing info", [](ui::ViewController* from, auto&) { return Alert::info("T", "D", 5.0, from); }, {}, {}},
        {"info with two buttons",
         [=](ui::ViewController* from, auto& log) {
             // The two labels are treated differently: the confirm text is shown as given, while
             // the cancel argument is a localization key, so "alert.cancel" appears as its
             // translated text.
             return Alert::info("T", "D", "Keep", "alert.cancel", from, Style::default_, Style::destructive,
                                record(log, "confirm"), record(log, "cancel"));
         },
         {{"Keep", Style::default_}, {cancel, Style::destructive}}, {"confirm", "cancel"}},
        {"info with an untranslated cancel key",
         [=](ui::ViewController* from, auto& log) {
             // A key with no translation is shown as the key itself instead of an empty button. No
             // cancel callback is passed, so tapping the second button records nothing.
             return Alert::info("T", "D", "Keep", "alert.no_such_key", from, Style::default_, Style::cancel,
                                record(log, "confirm"));
         },
         {{"Keep", Style::default_}, {"alert.no_such_key", Style::cancel}}, {"confirm", ""}},
        {"choice of two",
         [=](ui::ViewController* from, auto& log) {
             // The caller names two choices and the builder adds the cancel button last, without a
             // callback.
             return Alert::choice("T", "D", "Merge", "Replace", from, record(log, "merge"), record(log, "replace"));
         },
         {{"Merge", Style::default_}, {"Replace", Style::default_}, {cancel, Style::cancel}}, {"merge", "replace", ""}},
        {"choice of none",
         [](ui::ViewController* from, auto&) {
             // This overload takes the presenter by reference and cannot receive null, so a
             // stand-by controller is used when the table is run without one. It is static so that
             // it still exists after the lambda returns.
             static ui::ViewController fallback;
             return Alert::choice("T", "D", from ? *from : fallback, {});
         },
         {{cancel, Style::cancel}}, {""}},
        {"choice of three",
         [=](ui::ViewController* from, auto& log) {
             static ui::ViewController fallback;
             // The list's order becomes the button order, and cancel follows it, so tap 2 runs "c"
             // and tap 3 runs nothing.
             return Alert::choice("T", "D", from ? *from : fallback,
                                  {{"A", record(log, "a")}, {"B", record(log, "b")}, {"C", record(log, "c")}});
         },
         {{"A", Style::default_}, {"B", Style::default_}, {"C", Style::default_}, {cancel, Style::cancel}},
         {"a", "b", "c", ""}},
        {"warning",
         [=](ui::ViewController* from, auto& log) { return Alert::warning("T", "D", "Erase", from, record(log, "erase")); },
         {{"Erase", Style::destructive}, {cancel, Style::cancel}}, {"erase", ""}},
        {"delete warning",
         [=](ui::ViewController* from, auto& log) {
             return Alert::deleteWarning("the brush", std::nullopt, from, record(log, "delete"));
         },
         {{del, Style::destructive}, {cancel, Style::cancel}}, {"delete", ""}},
    };
}

TEST_F(AlertBuilders, EachBuildersButtonsInOrderWithTheirStylesAndCallbacks) {
    for (const BuilderCase& c : builderCases()) {
        SCOPED_TRACE(c.label);
        // A tap closes the alert, so each button needs a newly built one and an empty log. For the
        // delete warning that means two rounds: tap 0 expects "delete" in the log, tap 1 expects
        // an empty log.
        for (size_t tap = 0; tap < c.buttons.size(); ++tap) {
            std::vector<std::string> log;
            const auto alert = c.build(host.get(), log);
            EXPECT_EQ(buttonsOf(*alert), c.buttons);
            EXPECT_EQ(alert->preferredStyle(), ui::AlertControllerStyle::alert);
            EXPECT_EQ(host->presentedViewController(), alert);
            alert->performAction(tap);
            EXPECT_EQ(host->presentedViewController(), nullptr) << "a tap closes it";
            const std::vector<std::string> expected =
                c.runs[tap].empty() ? std::vector<std::string>{} : std::vector<std::string>{c.runs[tap]};
            EXPECT_EQ(log, expected) << "button " << tap;
        }
        // The self-closing alert has no button to tap, so the loop above never builds it. It is
        // built once here for the notification count and dismissed by hand, leaving the host free
        // for the next case.
        if (c.buttons.empty()) {
            std::vector<std::string> log;
            c.build(host.get(), log);
            host->dismiss(false);
        }
    }
    EXPECT_EQ(posted, 0);
}

TEST_F(AlertBuilders, WhileAlertsAreOffEveryBuilderBuildsShowsNothingAndPostsOnce) {
    Alert::alertsEnabled = false;
    int expected = 0;
    for (const BuilderCase& c : builderCases()) {
        SCOPED_TRACE(c.label);
        // Each case runs with a presenter and with null, and both must post. Ten cases give 20
        // notifications by the end of the loops.
        for (ui::ViewController* from : {host.get(), static_cast<ui::ViewController*>(nullptr)}) {
            std::vector<std::string> log;
            const auto alert = c.build(from, log);
            ++expected;
            EXPECT_EQ(posted, expected);
            EXPECT_EQ(buttonsOf(*alert), c.buttons) << "fully built";
            EXPECT_EQ(host->presentedViewController(), nullptr);
        }
    }
    // A controller built earlier: present shows nothing and posts nothing.
    const auto alert = ui::AlertController::make("T", "D", ui::AlertControllerStyle::alert);
    Alert::present(alert, *host, true);
    EXPECT_EQ(posted, expected);
    EXPECT_EQ(host->presentedViewController(), nullptr);
    // The screens' own alerts still reach scripted runs through the notification.
    Alert::presentOrNotify(alert, *host, true);
    // Unlike present, presentOrNotify does post while alerts are off, taking the count from 20 to
    // 21.
    EXPECT_EQ(posted, expected + 1);
    Alert::alertsEnabled = true;
    // The same controller is used again: the two calls made while alerts were off left it
    // unpresented and usable, and showing it now posts nothing further.
    Alert::present(alert, *host, false);
    EXPECT_EQ(host->presentedViewController(), alert);
    EXPECT_EQ(posted, expected + 1);
}

TEST_F(AlertBuilders, TheSelfClosingTaskIsScheduledWhileAlertsAreOffAndClosesNothingShown) {
    dispatch::ManualClock clock;
    Alert::alertsEnabled = false;
    const auto alert = Alert::info("Imported", "", 0.5, host.get());
    EXPECT_EQ(posted, 1);
    // The local pointer is one owner, so a count of 2 means that exactly one other holds the
    // alert. The host is ruled out because nothing is presented.
    EXPECT_EQ(alert.use_count(), 2) << "held by the scheduled task";
    // 0.5 s is 500 ms, so this step runs the task. It must cope with an alert that was never
    // presented, and must then release it.
    testkit::advanceAndDrain(clock, 500ms);
    EXPECT_EQ(alert.use_count(), 1) << "let go once it ran";
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST(AlertDelay, TheSelfClosingDelayIsWholeMillisecondsSaturating) {
    const double inf = std::numeric_limits<double>::infinity();
    const int64_t most = std::numeric_limits<int64_t>::max();
    // Fractions of a millisecond are dropped (0.0009 s is 0.9 ms, giving 0), and negative values
    // and NaN give 0. The largest int64_t is about 9.22e18, so 9.2e15 s still converts exactly
    // while 9.3e15 s is held at the maximum. The clamp is needed because converting an
    // out-of-range double to an integer is undefined in C++.
    struct Case {
        double seconds;
        int64_t milliseconds;
    };
    const Case cases[] = {
        {1.0009, 1000}, {1, 1000},     {0.0009, 0},   {0, 0},     {-0.5, 0},     {-inf, 0},
        {std::nan(""), 0}, {inf, most}, {1e300, most}, {9.3e15, most}, {9.2e15, 9200000000000000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Alert::autoDismissDelay(c.seconds), c.milliseconds);
    }
}

// python3's str.upper() of the first character followed by the rest, unchanged.
std::string pythonUpperFirst(const std::string& text) {
    std::string out;
    // The text goes in as a quoted argument, so spaces and non-ASCII letters reach Python as one
    // value. sys.stdout.write adds no newline, so the output can be compared without trimming.
    pemlark::test::runShell(
        "python3 -c 'import sys; t=sys.argv[1]; sys.stdout.write(t[:1].upper()+t[1:])' " + pemlark::test::shellQuoted(text),
        &out);
    return out;
}

TEST_F(AlertBuilders, TheDeleteTitleUpperCasesItsFirstCharacterAsPythonDoes) {
    if (pemlark::test::runShell("command -v python3") != 0) PEMLARK_MISSING() << "python3 is needed";
    // A title format that begins with the placeholder gives the name's first character; ŉ and ß
    // become two letters.
    for (const std::string name : {"élan", "ßeta", "ǳ", "1st", "ŉ-apostrophe", "Élan"}) {
        SCOPED_TRACE(name);
        // The casing helper is first tested with a format known to start with the placeholder.
        // "ßeta" must become "SSeta will go", while "1st" and "Élan" come back unchanged.
        EXPECT_EQ(upperCasingFirstCharacter(formatted("%@ will go", name)), pythonUpperFirst(name + " will go"));
        const auto alert = Alert::deleteWarning("the item", name, host.get(), [] {});
        // The localized format may begin with other words than the name, so Python is given the
        // whole formatted title and not just the name.
        EXPECT_EQ(alert->title(), pythonUpperFirst(formatted(localized("alert.delete_warning.title"), name)));
        EXPECT_EQ(alert->message(), formatted(localized("alert.delete_warning.message"), "the item"));
        // The alert was not tapped, so it is dismissed here before the next name presents its own
        // on the same host.
        host->dismiss(false);
    }
    EXPECT_EQ(upperCasingFirstCharacter(formatted("", "élan")), "") << "an empty title stays empty";
}

}  // namespace
}  // namespace pemlark
