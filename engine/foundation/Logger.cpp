/*
 * Filters messages by a level fixed at construction and writes those that pass as one labelled
 * line to the default log. The named methods and log() apply the same ordering, in which a higher
 * value is more severe and none silences everything. Status codes go through the four-character
 * conversion first and then follow the path of ordinary errors.
 */
#include "engine/foundation/Logger.hpp"

#include "platform/system/Bundle.hpp"

namespace pemlark {

Logger::Logger(Level level) : Logger(level, Bundle::main()) {}

Logger::Logger(Level level, const Bundle& bundle)
    : mLevel(level),
      mPointsOfInterest{bundle.identifier().value_or(std::string(DEFAULT_SUBSYSTEM)),
                        std::string(POINTS_OF_INTEREST_CATEGORY)} {}

Logger& Logger::shared() {
    // The language runs this initialiser once even when several threads make the first call
    // together.
    static Logger logger(Level::info);
    return logger;
}

void Logger::write(Level level, std::string_view message) const {
    const std::string_view name = toString(level);
    std::string entry;
    // The 6 counts the four leading spaces and the ": " after the name.
    entry.reserve(6 + name.size() + message.size());
    entry += "    ";
    entry += name;
    entry += ": ";
    entry += message;
    // The entry type is standard for each level; the severity shows only in the text.
    logWrite(LogHandle::defaultLog(), LogType::standard, entry);
}

void Logger::debug(std::string_view message) const {
    if (mLevel == Level::debug) write(Level::debug, message);
}

void Logger::info(std::string_view message) const {
    if (mLevel == Level::debug || mLevel == Level::info) write(Level::info, message);
}

void Logger::warning(std::string_view message) const {
    if (mLevel == Level::debug || mLevel == Level::info || mLevel == Level::warning) write(Level::warning, message);
}

void Logger::error(std::string_view message) const {
    if (mLevel != Level::none) write(Level::error, message);
}

void Logger::error(int32_t status) const {
    // The cast keeps the bit pattern, so a negative status still yields its four bytes.
    if (mLevel != Level::none) write(Level::error, fourCharCodeString(static_cast<uint32_t>(status)));
}

void Logger::log(Level level, std::string_view message) const {
    // The test for none is needed because none is the highest value: log(Level::none, …) on a
    // silenced logger would otherwise pass as 4 >= 4.
    if (mLevel != Level::none && static_cast<int64_t>(level) >= static_cast<int64_t>(mLevel)) write(level, message);
}

std::optional<Logger::Level> levelFromRaw(int64_t raw) {
    // The bounds mirror the first and last enumerators and must move with them.
    if (raw < 0 || raw > 4) return std::nullopt;
    return static_cast<Logger::Level>(raw);
}

std::string_view toString(Logger::Level level) {
    switch (level) {
        case Logger::Level::debug: return "DEBUG";
        case Logger::Level::info: return "INFO";
        case Logger::Level::warning: return "WARNING";
        case Logger::Level::error: return "ERROR";
        case Logger::Level::none: return "";
    }
    return "";
}

LogType systemLogLevel(Logger::Level level) {
    switch (level) {
        case Logger::Level::debug: return LogType::debug;
        case Logger::Level::info:
        case Logger::Level::warning: return LogType::info;
        case Logger::Level::error: return LogType::error;
        case Logger::Level::none: return LogType::standard;
    }
    return LogType::standard;
}

std::string fourCharCodeString(uint32_t code) {
    std::string text;
    text.reserve(8);
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>(code >> shift);
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
        } else {
            // A byte from 0x80 up takes two UTF-8 bytes, hence the reserve of 8 for four of them:
            // 0xE9 becomes 0xC3 0xA9.
            text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

void StandardErrorOutputStream::write(std::string_view text) const { writeStandardError(text); }

}  // namespace pemlark
