#pragma once
// The levelled system log behind the engine's logger: every entry goes to standard error as one
// line, and to the observers registered with observeLog (tests capture entries this way).
// Any thread; observers run on the thread that writes the entry.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace pemlark {

// Log types, least severe first. `standard` is the system's default type.
enum class LogType : uint8_t { debug, info, standard, error, fault };
[[nodiscard]] std::string_view toString(LogType type);

// A log of one subsystem and category. The default log has neither.
struct LogHandle {
    std::string subsystem;
    std::string category;

    bool operator==(const LogHandle&) const = default;
    static LogHandle defaultLog() { return {}; }
};

struct LogEntry {
    LogHandle log;
    LogType type = LogType::standard;
    std::string message;
};

// Writes one entry: "[subsystem:category] message" (the default log writes the message alone),
// one line on standard error, then hands it to every observer.
void logWrite(const LogHandle& log, LogType type, std::string_view message);

// Writes text to standard error as it is, whole (interrupted writes are resumed); best effort.
void writeStandardError(std::string_view text);

using LogObserver = std::function<void(const LogEntry&)>;

// Keeps an observer registered until it is destroyed. An observer must not register or remove
// observers itself; it may write to the log.
class LogObservation {
public:
    LogObservation() = default;
    LogObservation(LogObservation&& other) noexcept;
    LogObservation& operator=(LogObservation&& other) noexcept;
    LogObservation(const LogObservation&) = delete;
    LogObservation& operator=(const LogObservation&) = delete;
    ~LogObservation();

    void cancel();

private:
    friend LogObservation observeLog(LogObserver observer);
    explicit LogObservation(uint64_t id) : mId(id) {}
    uint64_t mId = 0;
};

[[nodiscard]] LogObservation observeLog(LogObserver observer);

}  // namespace pemlark
