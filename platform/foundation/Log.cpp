/*
 * Writes log entries to standard error and passes them to the observers in one process-wide list
 * guarded by a mutex. logWrite writes the line first, then copies the list under the lock and
 * calls the observers after releasing it. observeLog ties each entry of the list to an id, which
 * the returned LogObservation uses to remove it.
 */
#include "platform/foundation/Log.hpp"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

struct Registered {
    uint64_t id;
    // Shared so that an observer removed while logWrite is calling its copied list stays alive
    // until that call is over.
    std::shared_ptr<const LogObserver> observer;
};

struct Observers {
    std::mutex mutex;
    // Starts at 1 because an id of 0 marks a LogObservation that holds no registration.
    uint64_t nextId = 1;
    std::vector<Registered> list;
};

Observers& observers() {
    static Observers* instance = new Observers;  // outlives static destructors that still log
    return *instance;
}

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // best effort: nowhere left to report a failing stderr
        }
        // write may take only part of the text; the loop goes on with the rest.
        text.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace

void writeStandardError(std::string_view text) { writeAll(STDERR_FILENO, text); }

std::string_view toString(LogType type) {
    switch (type) {
        case LogType::debug: return "debug";
        case LogType::info: return "info";
        case LogType::standard: return "default";
        case LogType::error: return "error";
        case LogType::fault: return "fault";
    }
    return "default";
}

void logWrite(const LogHandle& log, LogType type, std::string_view message) {
    std::string line;
    // The 5 covers the two brackets, the colon, the space and the newline.
    line.reserve(message.size() + log.subsystem.size() + log.category.size() + 5);
    if (!log.subsystem.empty() || !log.category.empty()) {
        line += '[';
        line += log.subsystem;
        line += ':';
        line += log.category;
        line += "] ";
    }
    line += message;
    if (line.empty() || line.back() != '\n') line += '\n';
    writeAll(STDERR_FILENO, line);

    std::vector<std::shared_ptr<const LogObserver>> current;
    {
        auto& all = observers();
        std::lock_guard lock(all.mutex);
        if (all.list.empty()) return;
        current.reserve(all.list.size());
        // Calling observers under the lock would deadlock as soon as one writes to the log. An
        // observer cancelled after this copy can still receive this entry.
        for (const auto& r : all.list) current.push_back(r.observer);
    }
    const LogEntry entry{log, type, std::string(message)};
    for (const auto& observer : current) (*observer)(entry);
}

LogObservation observeLog(LogObserver observer) {
    auto& all = observers();
    std::lock_guard lock(all.mutex);
    const uint64_t id = all.nextId++;
    all.list.push_back({id, std::make_shared<const LogObserver>(std::move(observer))});
    return LogObservation(id);
}

// The source is left with id 0, so its destructor removes nothing.
LogObservation::LogObservation(LogObservation&& other) noexcept : mId(std::exchange(other.mId, 0)) {}

LogObservation& LogObservation::operator=(LogObservation&& other) noexcept {
    if (this != &other) {
        // Ends the registration held so far before taking over the other.
        cancel();
        mId = std::exchange(other.mId, 0);
    }
    return *this;
}

LogObservation::~LogObservation() { cancel(); }

void LogObservation::cancel() {
    if (mId == 0) return;
    auto& all = observers();
    std::lock_guard lock(all.mutex);
    std::erase_if(all.list, [id = mId](const Registered& r) { return r.id == id; });
    mId = 0;
}

}  // namespace pemlark
