/*
 * Checks the policy pages from the parser up to the screen: literal markup is parsed into a title
 * and blocks, the shipped files go through xmllint and the same parser, and the page controller is
 * presented in a headless window. The fixture supplies that window, the presenting screen and a
 * recording opener, so whether a page went to the browser or was shown locally is read from
 * opener->opened and presentedViewController(). Screen tests call open() before presenting and
 * settle() afterwards, because the work runs on a manual clock that settle() advances.
 */
#include "engine/ui/help/HelpPopover.hpp"
#include "engine/ui/help/PolicyDocument.hpp"
#include "engine/ui/help/PolicyViewController.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "platform/system/Bundle.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/ui/HelpTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using helptest::HelpFakeNetwork;
using helptest::HelpFixture;
using K = PolicyBlock::Kind;
using Policy = PolicyViewController::Policy;

TEST(PolicyDocument, ReadsHeadingsParagraphsListsAndLinks) {
    // White space folds: the line feed and three spaces after "Some" become one space, and " The
    // Title " becomes "The Title". A line feed in the result therefore comes from <br/> alone. The
    // comment and the inline <strong> tags leave no trace in the blocks.
    const auto doc = PolicyDocument::parse(
        "<?xml version=\"1.0\"?><!DOCTYPE html><html><head><title> The  Title </title></head><body>"
        "<!-- a note --><h1>Top</h1><h2>Second &amp; more</h2><h3>Third</h3>"
        "<p>Some\n   <strong>bold</strong> text,<br/>a new line and <a href=\"mailto:a@b.c?x=1&amp;y=2\">a link</a>.</p>"
        "<ul><li>one</li><li>two &#8211; &#x263A;</li></ul><ol><li>first</li><li>second</li></ol></body></html>");
    ASSERT_TRUE(doc.ok()) << doc.error().message;
    EXPECT_EQ(doc->title, "The Title");
    // The second field is the item number: 0 for headings, paragraphs and bullets, and counting
    // from 1 in a numbered list. A link keeps its visible text both in the paragraph and in the
    // link list, where &amp; in its href is already decoded to &.
    const std::vector<PolicyBlock> expected = {
        {K::heading1, 0, "Top", {}},
        {K::heading2, 0, "Second & more", {}},
        {K::heading3, 0, "Third", {}},
        {K::paragraph, 0, "Some bold text,\na new line and a link.", {{"a link", "mailto:a@b.c?x=1&y=2"}}},
        {K::bullet, 0, "one", {}},
        {K::bullet, 0, "two \u2013 \u263A", {}},
        {K::numbered, 1, "first", {}},
        {K::numbered, 2, "second", {}},
    };
    EXPECT_EQ(doc->blocks, expected);
}

TEST(PolicyDocument, ADamagedPageIsAnErrorThatSaysWhere) {
    // `says` is only a fragment looked up in the message, so the wording around it may change
    // without touching the table.
    struct Case {
        const char* label;
        std::string page;
        const char* says;
    };
    // Forty <div> tags are opened and none is closed. The expected error is about the depth, not
    // the missing end tags, so the parser has to check the depth while it opens elements and not
    // wait for the end of the page.
    std::string deepPolicyPage;
    for (int i = 0; i < 40; ++i) deepPolicyPage += "<div>";
    const Case cases[] = {
        {"left open", "<html><body><p>text</body></html>", "closes <p>"},
        {"never closed", "<html><body>", "never closed"},
        {"closed out of turn", "<p><b>x</p></b>", "closes <b>"},
        {"unknown entity", "<p>&nbsp;</p>", "unknown entity &nbsp;"},
        {"bare ampersand", "<p>a & b</p>", "without an entity"},
        {"unsupported element", "<p><script>x</script></p>", "unsupported element <script>"},
        {"unquoted attribute", "<p><a href=x>y</a></p>", "not quoted"},
        {"a block in a block", "<p><p>x</p></p>", "inside a block"},
        {"an item outside a list", "<li>x</li>", "outside a list"},
        {"a tag not closed", "<p", "tag not closed"},
        {"nested too deep", deepPolicyPage, "nested deeper"},
        {"a zero character reference", "<p>&#0;</p>", "unknown entity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto doc = PolicyDocument::parse(c.page);
        // Has to be fatal, because error() is read on the next line. A failure therefore also ends
        // the loop, and later cases do not run.
        ASSERT_FALSE(doc.ok());
        EXPECT_NE(doc.error().message.find(c.says), std::string::npos) << doc.error().message;
    }
}

TEST(PolicyPages, TheFourShippedPagesAreWellFormedAndRead) {
    // `command -v` exits with a status other than 0 when the shell cannot find the program.
    if (test::runShell("command -v xmllint") != 0) PEMLARK_MISSING() << "xmllint (libxml2-utils) is not installed";
    for (Policy p : {Policy::privacy, Policy::tos, Policy::licenses, Policy::imprint}) {
        const auto path = PolicyViewController::localPageURL(p);
        SCOPED_TRACE(path.string());
        std::string out;
        // --noout keeps xmllint from printing the parsed page, and 2>&1 folds its complaints into
        // `out`, which the failure message then shows. The path is quoted because it passes
        // through a shell.
        EXPECT_EQ(test::runShell("xmllint --noout " + test::shellQuoted(path.string()) + " 2>&1", &out), 0) << out;
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        const auto doc = PolicyDocument::parse(text.str());
        ASSERT_TRUE(doc.ok()) << doc.error().message;
        EXPECT_FALSE(doc->title.empty());
        // Calling front() on an empty vector is undefined, so this check must stop the test before
        // the two lines below.
        ASSERT_FALSE(doc->blocks.empty());
        EXPECT_EQ(doc->blocks.front().kind, K::heading1);
        EXPECT_EQ(doc->blocks.front().text, doc->title);
    }
}

TEST(PolicyPages, TheLicencesNameTheLinkedLibrariesAndTheTypeface) {
    std::ifstream in(PolicyViewController::localPageURL(Policy::licenses));
    std::stringstream text;
    text << in.rdbuf();
    const auto doc = PolicyDocument::parse(text.str());
    ASSERT_TRUE(doc.ok());
    std::string all;
    // The line feed between blocks keeps a name from matching across the end of one block and the
    // start of the next. Only block text is searched; the title and the link addresses are not.
    for (const PolicyBlock& b : doc->blocks) all += b.text + "\n";
    for (const char* name : {"Inter", "Cairo", "FreeType", "HarfBuzz", "FFmpeg", "SDL", "SQLite", "simdjson", "zlib",
                             "libpng", "ICU", "GLib"})
        EXPECT_NE(all.find(name), std::string::npos) << name;
}

TEST_F(HelpFixture, OfflineEveryPageIsTheShippedOneAndOnlineThreeOpenInTheBrowser) {
    ui::ViewController& from = open();
    // Both trees hold the same eth0 link, marked up; they differ only in the default route line.
    // The offline status thus comes from the missing route and not from a link that is down.
    const HelpFakeNetwork offline(false), online(true);
    const auto offlineMonitor = offline.monitor(), onlineMonitor = online.monitor();
    // monitor() returns null when the monitor cannot be created, and both pointers are
    // dereferenced right below.
    ASSERT_TRUE(offlineMonitor && onlineMonitor);
    ASSERT_EQ(offlineMonitor->currentStatus(), NetworkStatus::unavailable);
    ASSERT_EQ(onlineMonitor->currentStatus(), NetworkStatus::wifi);
    const std::string site = *Bundle::main().infoString("PemlarkWebsite");

    struct Case {
        const char* label;
        Policy policy;
        const NetworkMonitor* monitor;
        std::optional<std::string> opened;  // none: the shipped page is presented
    };
    // The licences are presented locally with an offline monitor, an online one and none at all;
    // the other three policies follow the monitor, and a null monitor is treated like an online
    // one.
    const Case cases[] = {
        {"privacy offline", Policy::privacy, offlineMonitor.get(), std::nullopt},
        {"terms offline", Policy::tos, offlineMonitor.get(), std::nullopt},
        {"licences offline", Policy::licenses, offlineMonitor.get(), std::nullopt},
        {"imprint offline", Policy::imprint, offlineMonitor.get(), std::nullopt},
        {"privacy online", Policy::privacy, onlineMonitor.get(), site + "/privacy"},
        {"terms online", Policy::tos, onlineMonitor.get(), site + "/terms"},
        {"licences online stay local", Policy::licenses, onlineMonitor.get(), std::nullopt},
        {"imprint online", Policy::imprint, onlineMonitor.get(), site + "/imprint"},
        {"no monitor counts as online", Policy::tos, nullptr, site + "/terms"},
        {"no monitor, licences local", Policy::licenses, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // One recorder serves all the cases, so an address left from the case before would spoil
        // the comparison.
        opener->opened.clear();
        // The result tells the two outcomes apart: null when the address was handed to the opener,
        // otherwise the page that was presented.
        const auto page = presentPolicy(c.policy, from, c.monitor);
        settle();
        if (c.opened) {
            EXPECT_FALSE(page);
            EXPECT_EQ(opener->opened, std::vector<std::string>{*c.opened});
            EXPECT_FALSE(from.presentedViewController());
            continue;
        }
        ASSERT_TRUE(page);
        EXPECT_TRUE(opener->opened.empty());
        EXPECT_EQ(from.presentedViewController(), page);
        ASSERT_TRUE(page->document());
        // Searched from the window and not from the page, which shows that the page's view really
        // is in the window's tree.
        EXPECT_TRUE(ui::test::findViewByAccessibilityIdentifier(*window, policyIdentifier(c.policy)));
        // The page has to be gone before the next case, which may expect `from` to present
        // nothing.
        from.dismiss(false);
        settle();
    }
}

TEST_F(HelpFixture, APageShowsPrivacyUnlessToldDoneClosesItAndItStaysLight) {
    ui::ViewController& from = open();
    // With the dark theme current, the light style checked below cannot have come from the theme;
    // the page must set it itself.
    setCurrentTheme(Theme::dark);
    auto page = std::make_shared<PolicyViewController>();
    from.present(page, false);
    settle();
    EXPECT_EQ(page->policy, Policy::privacy);
    ASSERT_TRUE(page->document());
    EXPECT_EQ(page->document()->title, "Privacy Policy");
    EXPECT_EQ(page->overrideUserInterfaceStyle(), ui::UserInterfaceStyle::light);
    // A link of the page goes to the desktop's opener.
    ui::View* link = ui::test::findViewByAccessibilityIdentifier(*window, "policy.link.0");
    // The lookup gives a null pointer when nothing has the identifier. The cast to a reference
    // that follows throws if the view is not a Button.
    ASSERT_TRUE(link);
    dynamic_cast<Button&>(*link).onPress();
    EXPECT_EQ(opener->opened, std::vector<std::string>{"mailto:support@vantorel.com"});
    // The policy changed after loading changes nothing on the page.
    page->policy = Policy::imprint;
    settle();
    EXPECT_EQ(page->document()->title, "Privacy Policy");
    ASSERT_TRUE(page->doneButton());
    // Calls the handler directly, without a touch, so this covers what Done does and not where the
    // button lies.
    page->doneButton()->onPress();
    settle(40);  // past the dismissal's animation
    EXPECT_FALSE(from.presentedViewController());
    // Done on a page nobody presents does nothing.
    PolicyViewController alone;
    // This page sits on the stack, with no presenter and no shared owner. There is no expectation
    // to check: the test passes by getting through the call.
    alone.closeButtonPressed();
}

TEST_F(HelpFixture, PicturesOfThePagesUnderTheLightAndTheDarkTheme) {
    test::useProgramLook();
    const testing::TempDirectory dir;
    for (const auto& [name, policy, theme] :
         {std::tuple{"policy-licenses-light", Policy::licenses, Theme::light},
          std::tuple{"policy-licenses-dark", Policy::licenses, Theme::dark},
          std::tuple{"policy-privacy-dark", Policy::privacy, Theme::dark}}) {
        SCOPED_TRACE(name);
        setCurrentTheme(theme);
        // Each picture gets a new window and root, so the page presented in the pass before is not
        // in it.
        ui::ViewController& from = open({800, 600});
        // The window takes the theme's style while the page overrides its own to light, so the
        // dark cases picture the page where the two disagree.
        window->setOverrideUserInterfaceStyle(uiStyle(theme));
        auto page = std::make_shared<PolicyViewController>();
        // Must be set before the page is presented, since a change after loading has no effect on
        // what is shown.
        page->policy = policy;
        page->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
        from.present(page, false);
        settle();
        test::expectWindowGolden(*window, test::pictureFolder(dir.path()), "help", name);
    }
}

}  // namespace
}  // namespace pemlark
