/*
 * Runs the logger at each level and compares the messages that observers receive with the exact
 * expected text, then checks the level conversions, the four-character codes and the standard
 * error stream on their own. Most logger tests create a Capture before the calls they judge,
 * because it gathers entries only from its construction onward. The observation is not tied to one
 * Logger: a single Capture sees messages from every logger used while it exists, including the
 * shared one.
 */
#include "engine/foundation/Logger.hpp"

#include "platform/system/Bundle.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

using Level = Logger::Level;
using testing::TempDirectory;

// Collects the messages the logger writes while it lives.
struct Capture {
    // Declared before the observation on purpose: members are destroyed in reverse order, so the
    // observation ends while this vector still exists.
    std::vector<LogEntry> entries;
    // The callback holds this object's address, so a Capture has to stay where it was built; a
    // copy or a move would leave the callback writing to the old object.
    LogObservation observation = observeLog([this](const LogEntry& e) { entries.push_back(e); });
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.message);
        return out;
    }
};

// Which of debug / info / warning / error / log(L) each logger level lets through.
TEST(Logger, FiltersByLevel) {
    // The four flags say whether a call of that severity is expected to produce a message at the
    // given logger level.
    struct Case {
        Level level;
        bool debug, info, warning, error;
    };
    const Case cases[] = {
        {Level::debug, true, true, true, true},
        {Level::info, false, true, true, true},
        {Level::warning, false, false, true, true},
        {Level::error, false, false, false, true},
        {Level::none, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("level ") + std::string(toString(c.level)));
        const Logger logger(c.level);
        // Built anew for each case, so entries from the previous level cannot leak into this
        // comparison.
        Capture capture;
        logger.debug("d");
        logger.info("i");
        logger.warning("w");
        logger.error("e");
        std::vector<std::string> expected;
        // The expected text is four spaces, the level's name, a colon and the message. The pushes
        // follow the order of the calls above, because the comparison is order-sensitive.
        if (c.debug) expected.push_back("    DEBUG: d");
        if (c.info) expected.push_back("    INFO: i");
        if (c.warning) expected.push_back("    WARNING: w");
        if (c.error) expected.push_back("    ERROR: e");
        EXPECT_EQ(capture.messages(), expected);
        for (const auto& e : capture.entries) {
            EXPECT_EQ(e.log, LogHandle::defaultLog());
            EXPECT_EQ(e.type, LogType::standard);
        }
    }
}

TEST(Logger, LogWithALevelWritesAtOrAboveTheLoggersLevel) {
    const Logger warning(Level::warning);
    Capture capture;
    // Info ranks below warning and is dropped. Error ranks above it and warning equals it, so both
    // are written, in call order.
    warning.log(Level::info, "quiet");
    warning.log(Level::error, "loud");
    warning.log(Level::warning, "equal");
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"    ERROR: loud", "    WARNING: equal"}));

    // A logger at none writes nothing, even for a message logged at none, where the levels are
    // equal. The count below therefore stays at the two entries already captured from the other
    // logger.
    const Logger silent(Level::none);
    silent.log(Level::none, "never");
    silent.error(0x41424344);
    EXPECT_EQ(capture.entries.size(), 2u);
}

TEST(Logger, SharedLoggerWritesInfoButNotDebug) {
    Logger& shared = Logger::shared();
    EXPECT_EQ(&shared, &Logger::shared());
    EXPECT_EQ(shared.level(), Level::info);
    Capture capture;
    shared.debug("hidden");
    shared.info("shown");
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"    INFO: shown"}));
}

TEST(Logger, StatusCodesAreWrittenAsFourCharacterCodes) {
    const Logger logger(Level::info);
    Capture capture;
    // The bytes 6D, 70, 34 and 61 are read from the most significant end as m, p, 4 and a.
    logger.error(static_cast<int32_t>(0x6D703461));  // 'mp4a'
    logger.error(-1);                                 // all bytes 0xFF
    EXPECT_EQ(capture.messages(), (std::vector<std::string>{"    ERROR: mp4a", "    ERROR: ÿÿÿÿ"}));
}

TEST(Logger, PointsOfInterestUseTheBundleIdentifierOrTheDefaultSubsystem) {
    TempDirectory withId;
    withId.write("Info.json", R"({"CFBundleIdentifier":"com.example.app"})");
    TempDirectory withoutId;
    // Both bundles get an empty language list; they differ only in whether their directory holds
    // an Info.json with an identifier.
    const Logger identified(Level::info, Bundle(withId.path(), {}));
    const Logger anonymous(Level::info, Bundle(withoutId.path(), {}));
    EXPECT_EQ(identified.pointsOfInterest().subsystem, "com.example.app");
    EXPECT_EQ(anonymous.pointsOfInterest().subsystem, "com.vantorel.pemlark");
    EXPECT_EQ(anonymous.pointsOfInterest().category, "PointsOfInterest");
    // This build's main bundle has no identifier; the shared logger still comes up.
    EXPECT_EQ(Logger::shared().pointsOfInterest().subsystem, "com.vantorel.pemlark");
}

TEST(LoggerLevel, RawValuesDescriptionsAndSystemLevels) {
    struct Case {
        int64_t raw;
        Level level;
        const char* description;
        LogType system;
    };
    // Raw values run from 0 to 4 in order of severity. Two rows are easy to get wrong: warning
    // shares the system type of info, and none has an empty description with the standard type.
    const Case cases[] = {
        {0, Level::debug, "DEBUG", LogType::debug},   {1, Level::info, "INFO", LogType::info},
        {2, Level::warning, "WARNING", LogType::info}, {3, Level::error, "ERROR", LogType::error},
        {4, Level::none, "", LogType::standard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(levelFromRaw(c.raw), c.level);
        EXPECT_EQ(static_cast<int64_t>(c.level), c.raw);
        EXPECT_EQ(toString(c.level), c.description);
        EXPECT_EQ(systemLogLevel(c.level), c.system);
    }
    // The values just outside 0 to 4 give no level instead of being clamped to the nearest one.
    EXPECT_EQ(levelFromRaw(5), std::nullopt);
    EXPECT_EQ(levelFromRaw(-1), std::nullopt);
}

TEST(FourCharCode, ReadsBytesMostSignificantFirstAsLatin1) {
    // The zero code still yields four characters, all NUL, so the expected string is built with an
    // explicit length; a literal would end at its first NUL.
    EXPECT_EQ(fourCharCodeString(0), std::string(4, '\0'));
    EXPECT_EQ(fourCharCodeString(0x41424344), "ABCD");
    EXPECT_EQ(fourCharCodeString(0x6D703461), "mp4a");
    EXPECT_EQ(fourCharCodeString(0xE9204120), "é A ");  // 0xE9 is Latin-1 e-acute
}

TEST(StandardErrorOutputStream, WritesTextUnchanged) {
    ::testing::internal::CaptureStderr();
    // Used only after the capture has begun. The two writes must join with nothing between them,
    // and the only newline is the one in the second text.
    StandardErrorOutputStream stream;
    stream.write("no newline");
    stream.write(" – ünïcode\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "no newline – ünïcode\n");
}

}  // namespace
}  // namespace pemlark
