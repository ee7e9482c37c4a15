#include "platform/db/DatabaseQueue.hpp"

#include "platform/db/FileCallsVfs.hpp"
#include "platform/foundation/Fatal.hpp"

#include <sqlite3.h>

namespace pemlark::db {

namespace {

// How long a statement waits on another connection's lock of the file before it gives up busy.
constexpr int BUSY_TIMEOUT_MS = 5000;

}  // namespace

Result<std::unique_ptr<DatabaseQueue>> DatabaseQueue::open(const std::filesystem::path& path,
                                                           Configuration configuration) {
    const int flags = (configuration.readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    sqlite3* handle = nullptr;
    const int code = sqlite3_open_v2(path.c_str(), &handle, flags, fileCallsVfsName());
    if (code != SQLITE_OK) {
        const int extended = handle ? sqlite3_extended_errcode(handle) : code;
        std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
        sqlite3_close_v2(handle);
        return Error(ErrorCode::database, message + " (opening " + path.string() + ")", extended, "");
    }
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, BUSY_TIMEOUT_MS);
    std::unique_ptr<Database> database(new Database(handle));
    // Reading the schema touches the file's header: a file that is not a database fails here.
    PEMLARK_TRY(database->execute("SELECT count(*) FROM sqlite_master"));
    if (configuration.prepareDatabase)
        PEMLARK_TRY(configuration.prepareDatabase(*database));
    return std::unique_ptr<DatabaseQueue>(new DatabaseQueue(path, std::move(database)));
}

DatabaseQueue::DatabaseQueue(std::filesystem::path path, std::unique_ptr<Database> database)
    : mPath(std::move(path)), mDatabase(std::move(database)) {}

DatabaseQueue::~DatabaseQueue() = default;

Status DatabaseQueue::perform(Access access, const std::function<Status(Database&)>& body) {
    if (mOwner.load() == std::this_thread::get_id())
        fatalError("DatabaseQueue: an operation called its own queue again");
    std::lock_guard lock(mMutex);
    if (!mDatabase)
        return Error(ErrorCode::database, "the database queue of " + mPath.string() + " is closed", SQLITE_MISUSE, "");
    mOwner.store(std::this_thread::get_id());
    struct Release {
        std::atomic<std::thread::id>& owner;
        ~Release() { owner.store(std::thread::id()); }
    } release{mOwner};
    Database& database = *mDatabase;
    switch (access) {
    case Access::plain: return body(database);
    case Access::write: {
        PEMLARK_TRY(database.execute("BEGIN IMMEDIATE"));
        if (Status status = body(database); !status) {
            (void)database.execute("ROLLBACK");
            return status;
        }
        if (Status status = database.execute("COMMIT"); !status) {
            (void)database.execute("ROLLBACK");
            return status;
        }
        return {};
    }
    case Access::read: {
        // query_only makes every write of the body fail with SQLITE_READONLY.
        PEMLARK_TRY(database.execute("PRAGMA query_only = 1"));
        Status status = database.execute("BEGIN DEFERRED");
        if (status) {
            status = body(database);
            // Nothing was written: ending the transaction either way only releases the snapshot.
            (void)database.execute(status ? "COMMIT" : "ROLLBACK");
        }
        (void)database.execute("PRAGMA query_only = 0");
        return status;
    }
    }
    return {};
}

Status DatabaseQueue::vacuum() {
    return inDatabase([](Database& database) { return database.vacuum(); });
}

Status DatabaseQueue::close() {
    if (mOwner.load() == std::this_thread::get_id())
        fatalError("DatabaseQueue: an operation closed its own queue");
    std::lock_guard lock(mMutex);
    if (!mDatabase)
        return {};
    auto closed = mDatabase->closeHandle();
    mDatabase.reset();
    if (!closed)
        return closed.error();
    return {};
}

}  // namespace pemlark::db
