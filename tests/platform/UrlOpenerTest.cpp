/*
 * Tests how addresses are handed to the desktop's xdg tools, without starting a real browser or
 * mail program. The fixture puts a temporary directory with small shell scripts first on PATH, so
 * the opener runs those scripts and the tests read what they were given or choose what they
 * answer. The last test needs no scripts: it checks how schemes are parsed and how the
 * process-wide opener is replaced.
 */
#include "platform/system/UrlOpener.hpp"

#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "platform/system/Environment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pemlark {
namespace {

// Fake xdg-open and xdg-mime first on PATH: xdg-open writes its arguments, one a line, to a file;
// xdg-mime prints the handler it is given.
class UrlOpenerTest : public ::testing::Test {
protected:
    // The old PATH is kept before it is changed, and stays at the end of the new one because the
    // scripts themselves need tools such as mv.
    void SetUp() override {
        mOldPath = system::environmentValue("PATH");
        system::setEnvironmentValue("PATH", bin.path().string() + ":" + mOldPath.value_or(""));
        // The arguments go to a side file that is then renamed, so the record appears complete at
        // once. A test waiting for it to exist can't read half of it.
        script("xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + record().string() + ".part\n"
                           "mv " + record().string() + ".part " + record().string() + "\n");
    }
    void TearDown() override { system::setEnvironmentValue("PATH", mOldPath); }
    // Writing a script under a name used before replaces it, which lets one test change the
    // answers midway. The mode makes it executable, or PATH lookup would pass it over.
    void script(const std::string& name, const std::string& text) const {
        const auto file = bin.write(name, text);
        ::chmod(file.c_str(), 0755);
    }
    [[nodiscard]] std::filesystem::path record() const { return bin.path() / "opened.txt"; }
    // A missing record reads as an empty string.
    [[nodiscard]] std::string recorded() const {
        std::ifstream in(record());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    testing::TempDirectory bin;

private:
    std::optional<std::string> mOldPath;
};

TEST_F(UrlOpenerTest, XdgOpenGetsTheAddressAsItsOneArgumentWithoutAShell) {
    system::XdgUrlOpener opener;
    // The space, semicolon, ampersand, quotes and $(…) would be split or run if a shell saw them.
    const std::string url = "https://example.org/a b;$(touch x)?q=1&r='2'";
    ASSERT_TRUE(opener.open(url));
    // The script runs in a process of its own, so its record may come some time after open has
    // returned.
    ASSERT_TRUE(testkit::drainUntil([&] { return std::filesystem::exists(record()); }));
    // The script prints one line an argument, so an address split at its space would show as two
    // lines.
    EXPECT_EQ(recorded(), url + "\n");
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));
}

TEST_F(UrlOpenerTest, MailLinksOpenOnlyWithADefaultMailHandler) {
    system::XdgUrlOpener opener;
    // Answers only when the arguments, joined by spaces, are exactly this query; anything else
    // prints nothing and fails.
    script("xdg-mime", "#!/bin/sh\n[ \"$*\" = 'query default x-scheme-handler/mailto' ] && echo thunderbird.desktop\n");
    EXPECT_TRUE(opener.canOpen("mailto:a@b.c?subject=x"));
    EXPECT_TRUE(opener.canOpen("MAILTO:a@b.c"));
    script("xdg-mime", "#!/bin/sh\nexit 0\n");
    EXPECT_FALSE(opener.canOpen("mailto:a@b.c")) << "no handler named";
    // Names a handler but exits with 3: the output counts only if the query succeeded.
    script("xdg-mime", "#!/bin/sh\necho thunderbird.desktop\nexit 3\n");
    EXPECT_FALSE(opener.canOpen("mailto:a@b.c")) << "a failed query";
    // Web addresses don't depend on the mail query, which still fails here.
    EXPECT_TRUE(opener.canOpen("https://example.org"));
    EXPECT_FALSE(opener.canOpen("no scheme")) << "nothing to hand to";
}

TEST(UrlOpener, SchemesAndTheRecordingOpener) {
    struct Case {
        const char* url;
        const char* scheme;
    };
    // The scheme ends at the first colon and comes back in lower case. It must start with a letter
    // and go on with letters, digits, plus, minus or dot; otherwise it is empty.
    for (const Case& c : {Case{"https://x", "https"}, Case{"MailTo:a@b", "mailto"}, Case{"x-y+z.1:q", "x-y+z.1"},
                          Case{":x", ""}, Case{"1a:b", ""}, Case{"a b:c", ""}, Case{"plain", ""}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(system::urlScheme(c.url), c.scheme);
    }
    auto recording = std::make_shared<system::RecordingUrlOpener>(std::set<std::string>{"https"});
    EXPECT_TRUE(recording->canOpen("https://x"));
    EXPECT_FALSE(recording->canOpen("mailto:a@b"));
    system::setUrlOpener(recording);
    EXPECT_EQ(system::urlOpener(), recording);
    EXPECT_TRUE(system::urlOpener()->open("https://x"));
    EXPECT_EQ(recording->opened, std::vector<std::string>{"https://x"});
    // Null brings back the xdg opener. Without this the recording one would stay in place for
    // later tests in the same process.
    system::setUrlOpener(nullptr);
    EXPECT_TRUE(std::dynamic_pointer_cast<system::XdgUrlOpener>(system::urlOpener()));
}

}  // namespace
}  // namespace pemlark
