#pragma once
// What every database file of the program shares: the outcome of reading one, keeping a damaged
// or missing file aside for a later recovery, the end of the program on a database failure that
// cannot be handled, and the closing of a connection. Any thread.
#include "platform/db/Forward.hpp"
#include "platform/foundation/Result.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

namespace pemlark {

// The outcome of reading a database: the decoded value, a database failure of no kind below, a
// file that is no database (older document formats live at the same paths), or a database whose
// contents cannot be used.
enum class DBDecodeKind { success, randomDBError, noDB, decodeError };

// How an error of opening or reading a database sorts: a file that is not a database (SQLITE_NOTADB)
// is noDB; an unsupported or missing version, a stored document that does not decode, a record
// error (a missing row), SQLITE_CORRUPT, SQLITE_ERROR and SQLITE_TOOBIG (a value past the
// connection's length limit) are decodeError; anything else is
// randomDBError.
[[nodiscard]] DBDecodeKind dbDecodeKindOfReadError(const Error& error);

template <class T>
struct DBDecodeResult {
    using Kind = DBDecodeKind;

    Kind kind = Kind::decodeError;
    std::optional<T> value;      // success only
    std::optional<Error> error;  // randomDBError, and decodeError, when there is one

    static DBDecodeResult success(T decoded) { return {Kind::success, std::move(decoded), std::nullopt}; }
    static DBDecodeResult randomDBError(std::optional<Error> e) { return {Kind::randomDBError, std::nullopt, std::move(e)}; }
    static DBDecodeResult noDB() { return {Kind::noDB, std::nullopt, std::nullopt}; }
    static DBDecodeResult decodeError(std::optional<Error> e = std::nullopt) {
        return {Kind::decodeError, std::nullopt, std::move(e)};
    }
    // The outcome of a read that failed with error.
    static DBDecodeResult fromReadError(const Error& e) {
        switch (dbDecodeKindOfReadError(e)) {
        case Kind::noDB: return noDB();
        case Kind::randomDBError: return randomDBError(e);
        default: return decodeError(e);
        }
    }
};

struct SQLiteUtils {
    // The names the recovery gives, for a database file D: D + "._recover" with its journal
    // D + "._recover-journal", and the empty marker D + "._missing" of a file that was not there.
    // D's own rollback journal is D + "-journal" beside it.
    static std::filesystem::path recoveryCopyPath(const std::filesystem::path& database);
    static std::filesystem::path missingMarkerPath(const std::filesystem::path& database);
    static std::filesystem::path journalPath(const std::filesystem::path& database);

    // Copies an existing file (and its rollback journal) to its recovery copy, else writes the
    // missing marker. An earlier recovery copy stays: a file that differs from every one is
    // copied to the next free name (recoveryCopyPath with "-2", "-3"...). Never fails: a failure
    // is printed.
    static void preserveDatabaseForRecovery(const std::filesystem::path& database);

    // The check of a database as it opens (db::DatabaseQueue::check): whether it can be trusted
    // with the edits of the program. Writes are probed only where its folder lets the process
    // write, since elsewhere no save can take them anyway.
    static Status checkOnOpen(db::DatabaseQueue& queue);
    // Puts a fresh file in place of a damaged database, holding what was read from it:
    // writeFresh writes the whole content into a new temporary file beside it; the damaged file
    // is copied aside first (recoveryCopyPath, or that name with "-2", "-3"... when taken) and
    // the fresh file then takes its name in one step, with its folder flushed: the path of the
    // damaged copy. A failure leaves the damaged file in place and removes the fresh one. The
    // caller holds the database's coordination and has closed its connections.
    static Result<std::filesystem::path> recoverIntoFreshFile(const std::filesystem::path& database,
                                       const std::function<Status(const std::filesystem::path&)>& writeFresh);

    // "sqlite err <extended code> ext <code text> - <message> <statement>" for a database error,
    // else the error's message.
    static std::string fatalMessage(const Error& error);
    [[noreturn]] static void fatalDatabaseError(const Error& error);
};

// Closes the queue; a failure prints "Failed to close database connection: " and the reason.
void closeDatabaseConnection(db::DatabaseQueue& queue);

}  // namespace pemlark
