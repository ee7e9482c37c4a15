#pragma once
// The levelled logger over the system log, and small text-output helpers. One shared logger,
// created on first use with level info. Any thread: the level is fixed at creation.
#include "platform/foundation/Log.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {
class Bundle;

class Logger {
public:
    enum class Level : int64_t { debug = 0, info = 1, warning = 2, error = 3, none = 4 };

    // The points-of-interest subsystem where the bundle has no identifier.
    static constexpr std::string_view DEFAULT_SUBSYSTEM = "com.vantorel.pemlark";
    static constexpr std::string_view POINTS_OF_INTEREST_CATEGORY = "PointsOfInterest";

    // Points of interest go under the main bundle's identifier (or DEFAULT_SUBSYSTEM).
    explicit Logger(Level level = Level::info);
    Logger(Level level, const Bundle& bundle);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    static Logger& shared();

    [[nodiscard]] Level level() const { return mLevel; }
    [[nodiscard]] const LogHandle& pointsOfInterest() const { return mPointsOfInterest; }

    // Each writes "    LEVEL: message" to the default log when the level lets it through.
    void debug(std::string_view message) const;
    void info(std::string_view message) const;
    void warning(std::string_view message) const;
    void error(std::string_view message) const;
    // A status code, written as its four-character code.
    void error(int32_t status) const;
    void log(Level level, std::string_view message) const;

private:
    void write(Level level, std::string_view message) const;

    Level mLevel;
    LogHandle mPointsOfInterest;
};

[[nodiscard]] std::optional<Logger::Level> levelFromRaw(int64_t raw);
// "DEBUG", "INFO", "WARNING", "ERROR", "" (none).
[[nodiscard]] std::string_view toString(Logger::Level level);
[[nodiscard]] LogType systemLogLevel(Logger::Level level);

// The four bytes of code, most significant first, each read as a Latin-1 character and written
// as UTF-8: 0x6D703461 gives "mp4a".
[[nodiscard]] std::string fourCharCodeString(uint32_t code);

// Writes texts to standard error as UTF-8, unbuffered, nothing added.
struct StandardErrorOutputStream {
    void write(std::string_view text) const;
};

}  // namespace pemlark
