#pragma once
// A serial database queue: one connection on one file, whose operations run one at a time on
// their caller's thread (callers on other threads wait their turn). Reads run in a read-only
// transaction, writes in one transaction that commits only when the whole body succeeds and is
// rolled back otherwise. Callers that share the file with other code coordinate on its path
// (platform/foundation/FileCoordination.hpp) around the queue's life. Any thread; an operation
// must not call its own queue again.
#include "platform/db/Database.hpp"
#include "platform/db/UntrustedFile.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <atomic>

namespace pemlark::db {

struct StepBudget;

struct Configuration {
    bool readOnly = false;  // opens the file for reading only; a missing file is an error
    // Runs on the connection once it is open (a PRAGMA, say); its failure fails the open.
    std::function<Status(Database&)> prepareDatabase;
    // A file from outside: opened read only under the guards of UntrustedFile.hpp.
    std::optional<UntrustedFile> untrusted;
    // A file cut short, whose header counts more pages than it holds, is read as far as it goes
    // (SQLite's writable schema) instead of failing with SQLITE_CORRUPT; with readOnly only.
    bool readCutShort = false;
};

class DatabaseQueue {
public:
    // Opens the file, creating it unless read-only, and reads its schema: a file that is not a
    // database fails here with SQLITE_NOTADB.
    static Result<std::unique_ptr<DatabaseQueue>> open(const std::filesystem::path& path,
                                                       Configuration configuration = {});
    ~DatabaseQueue();  // closes the connection if close() did not
    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    // body(Database&) gives a Result; so does the operation: body's, or the transaction's error.
    template <class Body>
    auto read(Body&& body) -> std::invoke_result_t<Body&, Database&> {
        return run(Access::read, body);
    }
    template <class Body>
    auto write(Body&& body) -> std::invoke_result_t<Body&, Database&> {
        return run(Access::write, body);
    }
    // No transaction: for statements that refuse one (vacuum) or manage their own.
    template <class Body>
    auto inDatabase(Body&& body) -> std::invoke_result_t<Body&, Database&> {
        return run(Access::plain, body);
    }
    Status vacuum();
    // Whether the file is whole: SQLite's quick check finds nothing wrong and, with probeWrites,
    // it takes a write (one whose header forbids writing does not): a write of the first page as
    // it stands, rolled back, so that the file is left as it was. A file the process could open
    // only for reading is not probed, and a probe that fails for want of room or of a journal's
    // folder passes: neither is a fault of the file, and a save meets and reports them. The
    // error names the file and the first fault found.
    Status check(bool probeWrites);

    // Closes the connection; a failure leaves the queue closed and is returned. Every operation
    // after it fails.
    Status close();

    [[nodiscard]] const std::filesystem::path& path() const { return mPath; }

private:
    enum class Access { read, write, plain };
    DatabaseQueue(std::filesystem::path path, std::unique_ptr<Database> database, bool openedForWriting,
                  std::string readOnlyBecause, std::unique_ptr<StepBudget> budget);
    // The guards of an untrusted file: those set on the connection before its schema is read, then
    // the checks of the schema and the file.
    static Result<std::unique_ptr<StepBudget>> guardConnection(sqlite3* handle, const UntrustedFile& file);
    static Status checkUntrusted(Database& database, const UntrustedFile& file);
    Status perform(Access access, const std::function<Status(Database&)>& body);

    template <class Body>
    auto run(Access access, Body& body) -> std::invoke_result_t<Body&, Database&> {
        using R = std::invoke_result_t<Body&, Database&>;
        std::optional<R> result;
        const Status status = perform(access, [&](Database& database) -> Status {
            result.emplace(body(database));
            if (!result->ok())
                return result->error();
            return {};
        });
        if (!status)
            return R(status.error());
        return std::move(*result);
    }

    std::filesystem::path mPath;
    bool mOpenedForWriting = true;  // false when the file itself could only be opened for reading
    // Why, when asked for writing, it could only be opened for reading: the system's words that
    // end a write's refusal ("attempt to write a readonly database: No space left on device").
    std::string mReadOnlyBecause;
    std::mutex mMutex;
    std::atomic<std::thread::id> mOwner{};
    std::unique_ptr<StepBudget> mBudget;  // the progress handler's; outlives the connection
    std::unique_ptr<Database> mDatabase;  // null once closed
};

}  // namespace pemlark::db
