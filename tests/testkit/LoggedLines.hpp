#pragma once
// The lines the logger writes to the default log while a LoggedLines lives, from any thread: what
// a test asserts of a failure that is logged rather than printed.
#include "platform/foundation/Log.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::test {

class LoggedLines {
public:
    LoggedLines()
        : mObservation(observeLog([this](const LogEntry& entry) {
              if (entry.log != LogHandle::defaultLog()) return;
              std::lock_guard lock(mMutex);
              mLines.push_back(entry.message);
          })) {}

    // Each line as written: "    ERROR: message".
    [[nodiscard]] std::vector<std::string> lines() const {
        std::lock_guard lock(mMutex);
        return mLines;
    }

    // The messages of the lines of one level ("ERROR", "WARNING", "INFO"), without the level.
    [[nodiscard]] std::vector<std::string> messages(std::string_view level) const {
        const std::string prefix = "    " + std::string(level) + ": ";
        std::vector<std::string> found;
        for (const std::string& line : lines())
            if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
        return found;
    }

    // Every line followed by a newline, as standard error shows them.
    [[nodiscard]] std::string text() const {
        std::string all;
        for (const std::string& line : lines()) all += line + "\n";
        return all;
    }

    // The lines that contain part.
    [[nodiscard]] int count(std::string_view part) const {
        const std::vector<std::string> all = lines();
        return int(std::count_if(all.begin(), all.end(),
                                 [&](const std::string& line) { return line.find(part) != std::string::npos; }));
    }

private:
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
    LogObservation mObservation;  // last: it stops before the lines it fills go
};

}  // namespace pemlark::test
