/*
 * Checks the help menu and what its items do. The device lines and the mail are built from fixed
 * facts and addresses, and the same values feed createHelpPopover, whose items are pressed by
 * group index and judged by what the recording opener received. Handing the facts in keeps the
 * expected strings independent of the machine. Whether the opener can open "mailto" decides if the
 * bug report is in the menu, and with it the index of the items behind it. The fixture turns
 * alerts off, so a test that wants the review question turns them on itself.
 */
#include "engine/ui/help/HelpPopover.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "platform/system/DeviceInfo.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/ui/HelpTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using helptest::HelpFixture;

// The last value is the bundle identifier of the demo edition. helpTestFacts() carries a different
// one, so tests run as the full edition unless they change it.
HelpAddresses helpTestAddresses() {
    return {"https://flickmoth.example", "help@flickmoth.example", "https://flickmoth.example/review",
            "org.example.demo"};
}

// The values differ from field to field, so two fields swapped while a text is built would show up
// in the expected strings. The storage is in bytes and appears as 512GB.
HelpDeviceFacts helpTestFacts() {
    return {"x86_64", "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64", "org.example.full", "Flickmoth", "2.4",
            512'000'000'000, "/home/u/.local/share/flickmoth/Backup", "/home/u/.local/share/flickmoth/Logs/Log.txt"};
}

// Flattens the menu in display order, group by group. While each group holds one action, a
// position in this list is also the group index that tap() takes.
std::vector<std::string> helpMenuTitles(const ActionsPopover& menu) {
    std::vector<std::string> titles;
    for (const auto& g : menu.actions)
        for (const auto& a : g.actions) titles.push_back(a.title);
    return titles;
}

TEST(HelpDevice, TheAppAndStorageLines) {
    const HelpAddresses a = helpTestAddresses();
    struct AppCase {
        const char* label;
        HelpDeviceFacts facts;
        const char* expected;
    };
    HelpDeviceFacts demo = helpTestFacts(), bare = helpTestFacts(), full = helpTestFacts();
    // Matches the demo identifier in the addresses, which makes the line use the fixed name:
    // "Something Else" is ignored and the result is still "Flickmoth 2.4".
    demo.bundleIdentifier = "org.example.demo";
    demo.displayName = "Something Else";
    // A missing name and a missing version each count as empty text, and the space that joins them
    // stays, hence the expected " ".
    bare.displayName.reset();
    bare.version.reset();
    for (const AppCase& c : {AppCase{"full edition", full, "Flickmoth 2.4"},
                             AppCase{"the demo edition is Flickmoth whatever its name", demo, "Flickmoth 2.4"},
                             AppCase{"no name and no version", bare, " "}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(helpAppLine(c.facts, a), c.expected);
    }
    struct StorageCase {
        int64_t bytes;
        const char* expected;
    };
    // The unit is 1,000,000,000 bytes and the rest is cut off, not rounded: one byte short of a
    // unit gives 0GB, and one byte short of 2000 units gives 1999GB. The value -1 is not divided,
    // as that would give 0; it appears as it is.
    for (const StorageCase& c : {StorageCase{999'999'999, "Available Storage Space: 0GB"},
                                 StorageCase{1'000'000'000, "Available Storage Space: 1GB"},
                                 StorageCase{1'999'999'999'999, "Available Storage Space: 1999GB"},
                                 StorageCase{-1, "Available Storage Space: -1GB"}}) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(helpStorageLine(c.bytes), c.expected);
    }
}

TEST(HelpDevice, TheOperatingSystemLineReadsOsRelease) {
    const testing::TempDirectory root;
    // The root is still an empty folder here, so this is the fallback name. The writes below add
    // one file at a time, and their order matters.
    EXPECT_EQ(system::operatingSystemName(root.path().string()), "Linux") << "no os-release";
    // With nothing under etc, the copy in usr/lib is read. PRETTY_NAME is preferred to NAME, and
    // its single quotes are removed.
    root.write("usr/lib/os-release", "NAME=Other\nPRETTY_NAME='From Lib'\n");
    EXPECT_EQ(system::operatingSystemName(root.path().string()), "From Lib");
    // The usr/lib file still exists, so this shows that etc comes first. In the file the inner
    // quotes are written as \" and must come out as plain quotes.
    root.write("etc/os-release", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian \\\"GNU\\\"/Linux 12\"\nID=debian\n");
    EXPECT_EQ(system::operatingSystemName(root.path().string()), "Debian \"GNU\"/Linux 12");
    EXPECT_FALSE(system::kernelRelease().empty());
    // These facts come from the real machine, so only relations can be checked: the kernel release
    // ends the system line after a space, and both paths lie under the documents folder.
    const HelpDeviceFacts now = HelpDeviceFacts::current();
    EXPECT_TRUE(now.operatingSystem.ends_with(" " + system::kernelRelease()));
    EXPECT_EQ(now.backupFolder, (FileIO::documentsDir() / "Backup").string());
    EXPECT_EQ(now.logFile, (FileIO::documentsDir() / "Logs" / "Log.txt").string());
}

TEST(HelpMail, TheBodiesAndTheMailLink) {
    const HelpMail mail = HelpMail::make(helpTestFacts(), helpTestAddresses());
    EXPECT_EQ(mail.recipient, "help@flickmoth.example");
    EXPECT_EQ(mail.subject, "Bug Report");
    // The short body joins the four device values with commas; the long body puts the same four on
    // lines of their own.
    const std::string device =
        "x86_64, Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64, Flickmoth 2.4, Available Storage Space: 512GB";
    EXPECT_EQ(mail.shortBody,
              "Please describe the issue you are experiencing and use an e-mail address that you check regularly. "
              "(Device Information: " + device + ")");
    // 55 lines, then the four lines of the device block without a final line feed.
    EXPECT_EQ(std::count(mail.longBody.begin(), mail.longBody.end(), '\n'), 58);
    EXPECT_TRUE(mail.longBody.starts_with("Please describe the issue you are experiencing:\n  \n\n\n"));
    EXPECT_TRUE(mail.longBody.ends_with("Device Information (Please don't modify):\nx86_64\n"
                                        "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64\nFlickmoth 2.4\n"
                                        "Available Storage Space: 512GB"));
    EXPECT_NE(mail.longBody.find("described here: https://flickmoth.example/handbook/export/project/\n"), std::string::npos);
    EXPECT_NE(mail.longBody.find("please visit\nflickmoth.example/faq\n"), std::string::npos);
    EXPECT_NE(mail.longBody.find("mail attachments to help@flickmoth.example.\n"), std::string::npos);
    // Its steps name this system's places: the library's backups, the log, how to keep what the
    // program prints; none of them is another system's.
    EXPECT_NE(mail.longBody.find("go to the folder /home/u/.local/share/flickmoth/Backup.\n"), std::string::npos);
    EXPECT_NE(mail.longBody.find("log of its errors in /home/u/.local/share/flickmoth/Logs/Log.txt.\n"), std::string::npos);
    EXPECT_NE(mail.longBody.find("flickmoth 2> ~/flickmoth-crash.txt\n"), std::string::npos);
    // A second start only hands its files to the program running and ends: the crash steps quit
    // it first, so that the file holds the run that crashes.
    const size_t quit = mail.longBody.find("2. Quit Flickmoth if it is running");
    EXPECT_NE(quit, std::string::npos);
    EXPECT_LT(quit, mail.longBody.find("start it from a terminal with: flickmoth 2>"));
    for (const char* elsewhere : {"iPad", "Photos app", "Files app", "Apple", "Tap ", "Settings app"})
        EXPECT_EQ(mail.longBody.find(elsewhere), std::string::npos) << elsewhere;

    // The link is optional and is dereferenced from here on.
    ASSERT_TRUE(mail.mailLink);
    EXPECT_TRUE(mail.mailLink->starts_with("mailto:help@flickmoth.example?subject=Bug%20Report&body=Please%20describe"));
    // Spaces have to be written as %20. Reading "+" as a space is a convention of web forms that
    // mailto links do not share.
    EXPECT_EQ(mail.mailLink->find(' '), std::string::npos);
    // The percent sign itself becomes %25, the accented letter becomes its two UTF-8 bytes C3 A9,
    // and # becomes %23, since a bare # would end the query and start a fragment.
    EXPECT_EQ(percentEncodeQuery("a=b&c d%\u00e9#"), "a=b&c%20d%25%C3%A9%23") << "= and & stay, as the link needs";

    // python3's reading of the link gives back the subject and the short body.
    if (test::runShell("command -v python3") != 0) PEMLARK_MISSING() << "python3 is not installed";
    std::string out;
    // parse_qs gives a list for each key, hence the [0]. Each print ends with a line feed, which
    // is why the expected text has one after the short body. The link is quoted for the shell
    // because it contains & and ?.
    ASSERT_EQ(test::runShell("python3 -c 'import sys, urllib.parse as u; q = u.urlsplit(sys.argv[1]); "
                       "d = u.parse_qs(q.query); print(q.scheme, q.path); print(d[\"subject\"][0]); print(d[\"body\"][0])' " +
                           test::shellQuoted(*mail.mailLink),
                       &out),
              0)
        << out;
    EXPECT_EQ(out, "mailto help@flickmoth.example\nBug Report\n" + mail.shortBody + "\n");
}

TEST_F(HelpFixture, TheMenuHasEightItemsWithAMailHandlerAndSevenWithout) {
    // The pointer shares ownership with the fixture's root. The constructor takes `root` by
    // reference and reads it only once open() has assigned the new screen, so the order in which
    // the two arguments are evaluated does not matter.
    const auto presenter = std::shared_ptr<ui::ViewController>(root, &open());
    const std::vector<std::string> seven = {localized("help.handbook"), localized("help.support"),
                                            localized("help.leave_review"), localized("help.privacy"),
                                            localized("help.terms"), localized("help.licenses"),
                                            localized("help.imprint")};
    std::vector<std::string> eight = seven;
    // The report goes in after the handbook and support, at index 2. The review is therefore group
    // 3 in the full menu and group 2 in the shorter one.
    eight.insert(eight.begin() + 2, localized("help.bug_report"));

    auto withMail = createHelpPopover(presenter, helpTestFacts(), helpTestAddresses());
    EXPECT_EQ(helpMenuTitles(*withMail), eight);
    EXPECT_EQ(withMail->options.title, localized("help"));
    EXPECT_EQ(withMail->options.description, "Flickmoth 2.4");
    // One action to a group is what lets the tests reach each item with tap(group, 0).
    for (const auto& g : withMail->actions) EXPECT_EQ(g.actions.size(), 1u);

    // The mail item depends on what the opener says it can open when the menu is created, so the
    // scheme is removed before a second menu is made.
    opener->openableSchemes.erase("mailto");
    auto without = createHelpPopover(presenter, helpTestFacts(), helpTestAddresses());
    EXPECT_EQ(helpMenuTitles(*without), seven);
    // Without a report the review goes straight to the review page.
    without->tap(2, 0);
    EXPECT_EQ(opener->opened, std::vector<std::string>{"https://flickmoth.example/review"});
}

TEST_F(HelpFixture, TheItemsOpenTheirAddressesAndTheReportOpensTheMailLink) {
    const auto presenter = std::shared_ptr<ui::ViewController>(root, &open());
    int notified = 0;
    // Declared after `notified`, so it is destroyed before the counter that its handler refers to.
    AutoremovedObservers observers;
    observers.add(Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++notified; }));
    // Builds a new menu for each press and empties the recorder first, so the result holds the
    // addresses of that press alone. It is returned as a copy, which later clearing does not
    // touch.
    const auto run = [&](size_t group) {
        opener->opened.clear();
        auto menu = createHelpPopover(presenter, helpTestFacts(), helpTestAddresses());
        menu->tap(group, 0);
        settle();
        return opener->opened;
    };
    EXPECT_EQ(run(0), std::vector<std::string>{"https://flickmoth.example/handbook"});
    EXPECT_EQ(run(1), std::vector<std::string>{"https://flickmoth.example/support"});
    const std::vector<std::string> report = run(2);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0], *HelpMail::make(helpTestFacts(), helpTestAddresses()).mailLink);
    // The review with a report possible asks first; with alerts off the notification stands in.
    EXPECT_TRUE(run(3).empty());
    // SetUp turned alerts off, so the question cannot be shown: the press opens nothing and posts
    // the notification once.
    EXPECT_EQ(notified, 1);

    // The report holds its presenter weakly: once it is gone nothing opens.
    auto menu = createHelpPopover(presenter, helpTestFacts(), helpTestAddresses());
    // Group 2 is the report, since the recorder still opens mailto. The handler is copied out so
    // that it can be called without going through the menu.
    const auto report2 = menu->actions[2].actions[0].onPress;
    opener->opened.clear();
    HelpMail mail = HelpMail::make(helpTestFacts(), helpTestAddresses());
    presentProblemReportMail(std::weak_ptr<ui::ViewController>(), mail);
    EXPECT_TRUE(opener->opened.empty());
    // The same action with its presenter still alive. The call with the empty pointer left the
    // recorder empty, so the one address counted below comes from here.
    report2();
    EXPECT_EQ(opener->opened.size(), 1u);
    // A review address that does not form one is ignored.
    HelpAddresses badReview = helpTestAddresses();
    badReview.reviewURL = "not an address";
    opener->opened.clear();
    openStoreReviewPage(badReview);
    badReview.reviewURL.reset();
    openStoreReviewPage(badReview);
    // Covers both calls at once: the address that does not parse and the absent one. The recorder
    // was cleared before the first of them.
    EXPECT_TRUE(opener->opened.empty());
}

TEST_F(HelpFixture, WithAlertsOnTheReviewAsksWithTheReportTheReviewAndCancel) {
    const auto presenter = std::shared_ptr<ui::ViewController>(root, &open());
    Alert::alertsEnabled = true;
    auto menu = createHelpPopover(presenter, helpTestFacts(), helpTestAddresses());
    // Group 3 is the review while the report is in the menu. With no mail handler it would be
    // group 2 and would open its page without asking.
    menu->tap(3, 0);
    settle();
    const auto alert = std::dynamic_pointer_cast<ui::AlertController>(presenter->presentedViewController());
    // The cast gives null both when nothing is presented and when the presented screen is not an
    // alert.
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localized("help.review_confirmation.title"));
    EXPECT_EQ(alert->message(), localized("help.review_confirmation.description"));
    std::vector<std::string> titles;
    for (const auto& action : alert->actions()) titles.push_back(action.title);
    // The parentheses around the vector are needed: the preprocessor does not treat braces as
    // grouping, so the commas inside would split it into several macro arguments.
    EXPECT_EQ(titles, (std::vector<std::string>{localized("help.bug_report"), localized("help.leave_review"),
                                                localized("alert.cancel")}));
    Alert::alertsEnabled = false;
}

TEST_F(HelpFixture, PicturesOfTheMenuWithAndWithoutTheReportInLightAndDark) {
    test::useProgramLook();
    const testing::TempDirectory dir;
    for (Theme theme : {Theme::light, Theme::dark}) {
        for (bool mail : {true, false}) {
            setCurrentTheme(theme);
            const auto presenter = std::shared_ptr<ui::ViewController>(root, &open({700, 560}));
            window->setOverrideUserInterfaceStyle(uiStyle(theme));
            // The opener lives through all four passes, and the pass without mail removes the
            // scheme. It must be put back here, or the dark theme would never get its menu of
            // eight.
            if (mail) opener->openableSchemes.insert("mailto");
            else opener->openableSchemes.erase("mailto");
            auto menu = createHelpPopover(presenter, helpTestFacts(), helpTestAddresses());
            ASSERT_TRUE(pemlark::present(*presenter, menu, window, std::nullopt, {PopoverArrowDirection::none}, true));
            // Thirty refreshes of 17 ms move the clock on by 510 ms, against 102 ms for the
            // default six, which leaves the menu more time to come to rest before the picture.
            settle(30);
            // The name is put together from the two loop values, for example help-menu-seven-dark,
            // so each of the four passes has its own picture.
            test::expectWindowGolden(*window, test::pictureFolder(dir.path()), "help",
                                     std::string("help-menu-") + (mail ? "eight" : "seven") +
                                         (theme == Theme::light ? "-light" : "-dark"));
        }
    }
}

}  // namespace
}  // namespace pemlark
