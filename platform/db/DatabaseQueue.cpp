#include "platform/db/DatabaseQueue.hpp"
#include "platform/db/DatabaseQueue+Private.hpp"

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
    const bool readOnly = configuration.readOnly || configuration.untrusted.has_value();
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    sqlite3* handle = nullptr;
    const char* vfs = fileCallsVfsName();
    forgetFileRefusal();
    const int code = sqlite3_open_v2(path.c_str(), &handle, flags, vfs);
    if (code != SQLITE_OK) {
        const int extended = handle ? sqlite3_extended_errcode(handle) : code;
        std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(code);
        sqlite3_close_v2(handle);
        return Error(ErrorCode::database, message + " (opening " + path.string() + ")" + fileRefusalWords(extended),
                     extended, "");
    }
    // Before the header is read: whether the file itself opened for writing, and why not when asked.
    const bool openedForWriting = sqlite3_db_readonly(handle, "main") == 0;
    std::string readOnlyBecause = readOnly || openedForWriting ? std::string() : fileRefusalWords(SQLITE_READONLY);
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, BUSY_TIMEOUT_MS);
    std::unique_ptr<StepBudget> budget;
    if (configuration.untrusted) {
        auto guarded = guardConnection(handle, *configuration.untrusted);
        if (!guarded) {
            sqlite3_close_v2(handle);
            return Error(guarded.error().code, guarded.error().message + " (opening " + path.string() + ")",
                         guarded.error().libraryCode, guarded.error().statement);
        }
        budget = std::move(*guarded);
    }
    std::unique_ptr<Database> database(new Database(handle));
    if (configuration.readCutShort) {
        if (!readOnly) return Error::invalid("DatabaseQueue: a file cut short is read only (opening " + path.string() + ")");
        PEMLARK_TRY(database->execute("PRAGMA writable_schema = ON"));
    }
    // Reading the schema touches the file's header: a file that is not a database fails here.
    PEMLARK_TRY(database->execute("SELECT count(*) FROM sqlite_master"));
    if (configuration.untrusted)
        PEMLARK_TRY(checkUntrusted(*database, *configuration.untrusted));
    if (configuration.prepareDatabase)
        PEMLARK_TRY(configuration.prepareDatabase(*database));
    return std::unique_ptr<DatabaseQueue>(
        new DatabaseQueue(path, std::move(database), openedForWriting, std::move(readOnlyBecause), std::move(budget)));
}

DatabaseQueue::DatabaseQueue(std::filesystem::path path, std::unique_ptr<Database> database, bool openedForWriting,
                             std::string readOnlyBecause, std::unique_ptr<StepBudget> budget)
    : mPath(std::move(path)), mOpenedForWriting(openedForWriting), mReadOnlyBecause(std::move(readOnlyBecause)),
      mBudget(std::move(budget)), mDatabase(std::move(database)) {}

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
        // A write refused because the file opened for reading only says why it did.
        const auto refused = [&](Status status) {
            if (!mReadOnlyBecause.empty() && status.error().code == ErrorCode::database &&
                (status.error().libraryCode & 0xff) == SQLITE_READONLY && !status.error().message.ends_with(mReadOnlyBecause))
                return Status(status.error().reworded(ErrorCode::database, status.error().message + mReadOnlyBecause));
            return status;
        };
        if (Status begun = database.execute("BEGIN IMMEDIATE"); !begun) return refused(std::move(begun));
        if (Status status = body(database); !status) {
            (void)database.execute("ROLLBACK");
            return refused(std::move(status));
        }
        if (Status status = database.execute("COMMIT"); !status) {
            (void)database.execute("ROLLBACK");
            return refused(std::move(status));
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

Status DatabaseQueue::check(bool probeWrites) {
    return inDatabase([&](Database& database) -> Status {
        auto rows = database.fetchRows("PRAGMA quick_check");
        if (!rows)
            return Error(rows.error().code, "the database " + mPath.string() + " is damaged: " + rows.error().message,
                         rows.error().libraryCode, rows.error().statement);
        std::string finding = "no answer";
        if (!rows->empty()) {
            auto first = rows->front().text("quick_check");
            if (!first) return first.error();
            finding = std::move(*first);
        }
        if (rows->size() != 1 || finding != "ok")
            return Error(ErrorCode::database, "the database " + mPath.string() + " is damaged: " + finding,
                         SQLITE_CORRUPT, "PRAGMA quick_check");
        if (!probeWrites || !mOpenedForWriting) return {};
        // A write of page 1 as it stands, rolled back: the library refuses it where the file
        // takes no writes (beginning the transaction alone is not refused once a read has run).
        auto version = database.fetchRow("PRAGMA user_version");
        if (!version) return version.error();
        auto number = *version ? (*version)->integer("user_version") : Result<int64_t>(int64_t(0));
        if (!number) return number.error();
        Status status = database.execute("BEGIN IMMEDIATE");
        if (status) {
            status = database.execute("PRAGMA user_version = " + std::to_string(*number));
            (void)database.execute("ROLLBACK");
        }
        // Only the file's own refusal counts: a journal that cannot be made (a full disk, a folder
        // that takes no files) is the save's to meet and report.
        if (!status && status.error().libraryCode == SQLITE_READONLY)
            return Error(status.error().code,
                         "the database " + mPath.string() + " takes no writes: " + status.error().message,
                         status.error().libraryCode, status.error().statement);
        return {};
    });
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
