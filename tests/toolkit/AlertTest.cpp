#include "engine/toolkit/alerts/Alert.hpp"

#include "engine/foundation/Localization.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/AlertController.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace pemlark {
namespace {

using namespace std::chrono_literals;

class AlertBuilders : public ::testing::Test {
protected:
    void SetUp() override {
        dispatch::drainMainQueue();
        observers.add(Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [this] { ++posted; }));
    }
    void TearDown() override {
        Alert::alertsEnabled = true;
        dispatch::drainMainQueue();
    }

    std::shared_ptr<ui::ViewController> host = std::make_shared<ui::ViewController>();
    AutoremovedObservers observers;
    int posted = 0;
};

TEST_F(AlertBuilders, AnInformationAlertHasOneOkButtonThatConfirms) {
    int confirmed = 0;
    const auto alert = Alert::info("Saved", "All is well", std::nullopt, host.get(), [&] { ++confirmed; });
    EXPECT_EQ(host->presentedViewController(), alert);
    EXPECT_EQ(alert->title(), "Saved");
    EXPECT_EQ(alert->message(), "All is well");
    ASSERT_EQ(alert->actions().size(), 1u);
    EXPECT_EQ(alert->actions()[0].title, localized("alert.ok"));
    EXPECT_EQ(alert->actions()[0].style, ui::AlertActionStyle::cancel);
    alert->performAction(0);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(host->presentedViewController(), nullptr);
    EXPECT_EQ(posted, 0);
}

TEST_F(AlertBuilders, ASelfClosingAlertHasNoButtonAndClosesAfterItsWholeMilliseconds) {
    dispatch::ManualClock clock;
    const auto alert = Alert::info("Imported", "", 1.0009, host.get());
    EXPECT_TRUE(alert->actions().empty());
    EXPECT_EQ(host->presentedViewController(), alert);
    testkit::advanceAndDrain(clock, 999ms);
    EXPECT_EQ(host->presentedViewController(), alert);
    testkit::advanceAndDrain(clock, 1ms);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(AlertBuilders, WithoutAPresenterNothingShowsAndNothingIsPosted) {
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
    const auto warning = Alert::deleteWarning("the brush", std::nullopt, nullptr, [] {});
    EXPECT_EQ(posted, 2);
    EXPECT_EQ(warning->actions().size(), 2u);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(AlertBuilders, ADeleteWarningNamesTheElementAndAsksForTheItem) {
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
        alert->performAction(1);
        EXPECT_EQ(deleted, 0);
        const auto again = Alert::deleteWarning("the brush collection", c.elementName, host.get(), [&] { ++deleted; });
        again->performAction(0);
        EXPECT_EQ(deleted, 1);
    }
}

}  // namespace
}  // namespace pemlark
