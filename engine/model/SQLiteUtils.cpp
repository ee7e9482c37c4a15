/*
 * Sorts database read errors into kinds, names the files that sit beside a database, copies a
 * database aside for recovery and words fatal errors.
 */
#include "engine/model/SQLiteUtils.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/PrintLine.hpp"
#include "platform/db/DatabaseQueue.hpp"
#include "platform/foundation/Fatal.hpp"

#include <string>

namespace pemlark {
namespace {

// Appends to the whole file name and keeps the extension, so "a.db" with "-journal" becomes
// "a.db-journal".
std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path out = path;
    out += std::string(suffix);
    return out;
}

}  // namespace

DBDecodeKind dbDecodeKindOfReadError(const Error& error) {
    const int32_t code = db::primaryResultCode(error);
    // Tested before the error's own code, so a file that is not a database is reported as such
    // whatever that code is.
    if (code == db::RESULT_NOTADB) return DBDecodeKind::noDB;
    switch (error.code) {
    case ErrorCode::unsupportedVersion:
    case ErrorCode::invalid:
    case ErrorCode::notFound:
    case ErrorCode::truncated:
    case ErrorCode::record:
        return DBDecodeKind::decodeError;
    default:
        break;
    }
    // Reached only by codes the switch does not list. Corruption and the general SQLite error
    // count as decode errors, and anything else, such as a busy database, as a random one.
    if (code == db::RESULT_CORRUPT || code == db::RESULT_ERROR) return DBDecodeKind::decodeError;
    return DBDecodeKind::randomDBError;
}

std::filesystem::path SQLiteUtils::recoveryCopyPath(const std::filesystem::path& database) {
    return withSuffix(database, "._recover");
}

std::filesystem::path SQLiteUtils::missingMarkerPath(const std::filesystem::path& database) {
    return withSuffix(database, "._missing");
}

std::filesystem::path SQLiteUtils::journalPath(const std::filesystem::path& database) {
    return withSuffix(database, "-journal");
}

void SQLiteUtils::preserveDatabaseForRecovery(const std::filesystem::path& database) {
    if (FileIO::fileExists(database)) {
        // An existing recovery copy makes the copy fail and stay.
        const std::filesystem::path copy = recoveryCopyPath(database);
        FileIO::printIfFailed(FileIO::copy(database, copy));
        // SQLite finds a rollback journal by name, so the copy's journal must be named after the
        // copy: "a.db._recover-journal".
        if (FileIO::fileExists(journalPath(database)))
            FileIO::printIfFailed(FileIO::copy(journalPath(database), journalPath(copy)));
        return;
    }
    // With no database to copy, an empty marker file records that it was missing.
    FileIO::printIfFailed(FileIO::safeWrite({}, missingMarkerPath(database)));
}

std::string SQLiteUtils::fatalMessage(const Error& error) {
    if (error.code != ErrorCode::database) return error.message;
    return "sqlite err " + std::to_string(error.libraryCode) + " ext " +
           std::string(db::resultCodeText(error.libraryCode)) + " - " + error.message + " " + error.statement;
}

void SQLiteUtils::fatalDatabaseError(const Error& error) { fatalError(fatalMessage(error)); }

// A failed close is printed and not returned, so the caller carries on either way.
void closeDatabaseConnection(db::DatabaseQueue& queue) {
    if (Status status = queue.close(); !status)
        printLine("Failed to close database connection: " + status.error().message);
}

}  // namespace pemlark
