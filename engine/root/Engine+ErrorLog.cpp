// The in-memory error log of the running app and its file, "Logs/Log.txt" in the documents
// folder.
#include "engine/root/Engine.hpp"
#include "engine/foundation/PrintLine.hpp"

#include "engine/core/FileIO.hpp"
#include "platform/foundation/Result.hpp"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <span>
#include <string_view>

namespace pemlark {
namespace {

// "2024-05-01 09:30:00 +0000": the date in UTC to the second.
std::string dateText(Date date) {
    const double seconds = std::floor(date.timeIntervalSince1970);
    const std::time_t t = std::isfinite(seconds) ? std::time_t(seconds) : 0;
    std::tm utc{};
    if (!gmtime_r(&t, &utc))
        return "0000-00-00 00:00:00 +0000";
    char text[40];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return std::string(text, length);
}

}  // namespace

void Engine::recordError(Atomic<std::vector<std::string>>& buffer, const Error& error) {
    std::string line = dateText(Date::now()) + ": " + error.message + " {domain: pemlark, code: " +
                       std::to_string(int(error.code)) + " (" + std::string(toString(error.code)) + ")}";
    printLine(line);
    buffer.update([&](std::vector<std::string>& lines) { lines.push_back(std::move(line)); });
}

void Engine::logError(const Error& error) { recordError(*mErrorOutputBuffer, error); }

void Engine::saveErrorLogsIfNecessary() {
    const std::vector<std::string> lines = mErrorOutputBuffer->value();
    if (lines.empty())
        return;
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += "\n\n";
        text += lines[i];
    }
    // Creates the folders and replaces the file atomically.
    FileIO::printIfFailed(FileIO::safeWrite(std::as_bytes(std::span(text.data(), text.size())), logFileURL()));
}

}  // namespace pemlark
