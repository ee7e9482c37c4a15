/*
 * Checks the engine's error log: logError turns an error into one dated line, prints it to
 * standard output and appends it to the buffer behind errorOutputBuffer. saveErrorLogsIfNecessary
 * then writes that whole buffer to Engine::logFileURL, replacing the file, and leaves the buffer
 * as it was, so a save can be repeated, or retried after a failure. The tests capture standard
 * output around logging to compare or swallow the printed lines.
 */
#include "tests/testkit/EngineTestSupport.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>

namespace pemlark::test {
namespace {

TEST_F(EngineFixture, LogLineCarriesDateMessageAndCode) {
    testing::internal::CaptureStdout();
    engine->logError(Error::io("the disk is full"));
    // An empty message leaves the space after the colon next to the one before the brace, hence
    // the two spaces expected below.
    engine->logError(Error::invalid(""));
    const std::string printed = testing::internal::GetCapturedStdout();

    const std::vector<std::string> lines = engine->errorOutputBuffer().value();
    ASSERT_EQ(lines.size(), 2u);
    const std::regex first(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \+0000: the disk is full \{domain: pemlark, code: 5 \(io\)\})");
    EXPECT_TRUE(std::regex_match(lines[0], first)) << lines[0];
    EXPECT_TRUE(lines[1].ends_with(":  {domain: pemlark, code: 3 (invalid)}")) << lines[1];
    EXPECT_EQ(printed, lines[0] + "\n" + lines[1] + "\n");
}

TEST_F(EngineFixture, SavingWithoutErrorsLeavesTheFileAlone) {
    engine->saveErrorLogsIfNecessary();
    EXPECT_FALSE(std::filesystem::exists(Engine::logDir()));

    writeText(Engine::logFileURL(), "an earlier run");
    engine->saveErrorLogsIfNecessary();
    EXPECT_EQ(fileText(Engine::logFileURL()), "an earlier run");
}

TEST_F(EngineFixture, EverySaveWritesEveryErrorSinceLaunch) {
    writeText(Engine::logFileURL(), "an earlier run");
    testing::internal::CaptureStdout();
    engine->logError(Error::general("first"));
    engine->logError(Error::notFound("second"));
    (void)testing::internal::GetCapturedStdout();
    const std::vector<std::string> lines = engine->errorOutputBuffer().value();
    ASSERT_EQ(lines.size(), 2u);
    // Lines are parted by a blank line, with no newline after the last one.
    const std::string expected = lines[0] + "\n\n" + lines[1];

    engine->saveErrorLogsIfNecessary();
    EXPECT_EQ(fileText(Engine::logFileURL()), expected);
    engine->saveErrorLogsIfNecessary();
    EXPECT_EQ(fileText(Engine::logFileURL()), expected);
    EXPECT_EQ(engine->errorOutputBuffer().value(), lines);  // saving empties nothing
}

TEST_F(EngineFixture, FailedSaveKeepsTheLinesForTheNextOne) {
    // A regular file at the folder's path keeps the log folder from being created, so the save
    // must fail.
    writeText(Engine::logDir(), "a file where the folder belongs");
    testing::internal::CaptureStdout();
    engine->logError(Error::general("kept"));
    const std::string logged = testing::internal::GetCapturedStdout();
    {
        const LoggedLines log;
        engine->saveErrorLogsIfNecessary();
        EXPECT_FALSE(log.messages("ERROR").empty());  // the failure is logged
    }
    EXPECT_EQ(fileText(Engine::logDir()), "a file where the folder belongs");

    std::filesystem::remove(Engine::logDir());
    engine->saveErrorLogsIfNecessary();
    // The printed line ends in a newline and the saved file does not, so one is added before
    // comparing.
    EXPECT_EQ(fileText(Engine::logFileURL()) + "\n", logged);
}

TEST_F(EngineFixture, AnyThreadMayLog) {
    constexpr int THREADS = 8, EACH = 50;
    testing::internal::CaptureStdout();
    {
        // Leaving this block joins the threads, so the buffer is read after the last logError has
        // returned.
        std::vector<std::jthread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < EACH; ++i)
                    engine->logError(Error::general(std::to_string(t) + "/" + std::to_string(i)));
            });
    }
    (void)testing::internal::GetCapturedStdout();
    const std::vector<std::string> lines = engine->errorOutputBuffer().value();
    ASSERT_EQ(lines.size(), size_t(THREADS * EACH));
    std::set<std::string> messages;
    // The date takes 25 characters (10 + 1 + 8 + 1 + 5) and the colon and space two more, so the
    // message starts at 27.
    for (const std::string& line : lines)
        messages.insert(line.substr(27, line.find(" {") - 27));  // after "<date>: "
    EXPECT_EQ(messages.size(), size_t(THREADS * EACH));
    EXPECT_TRUE(messages.contains("7/49"));
}

}  // namespace
}  // namespace pemlark::test
