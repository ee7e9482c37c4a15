/*
 * Sorts database read errors, keeps damaged files aside under free names and swaps a rebuilt file
 * into a damaged one's place. Both ways of keeping a copy start from the same recovery name and
 * count up from "-2", so an existing copy is passed over. Preserving prints its failures and
 * returns nothing, while rebuilding carries one status through its steps, and the first failure
 * skips the rest up to the clean-up.
 */
#include "engine/model/project/DatabaseRecovery.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Logger.hpp"
#include "platform/db/DatabaseQueue.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/FileCoordination.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace pemlark {
namespace {

std::filesystem::path withSuffix(const std::filesystem::path& path, std::string_view suffix) {
    std::filesystem::path out = path;
    out += std::string(suffix);
    return out;
}

// Whether two files hold the same bytes, read a piece at a time.
bool recoveryCopyMatches(const std::filesystem::path& a, const std::filesystem::path& b) {
    // Any failure here counts as a difference, so the caller makes one more copy rather than
    // dropping a damaged file.
    std::error_code error;
    const auto sizeA = std::filesystem::file_size(a, error);
    if (error) return false;
    const auto sizeB = std::filesystem::file_size(b, error);
    if (error || sizeA != sizeB) return false;
    std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
    std::vector<char> pieceA(1 << 16), pieceB(1 << 16);
    while (inA && inB) {
        inA.read(pieceA.data(), std::streamsize(pieceA.size()));
        inB.read(pieceB.data(), std::streamsize(pieceB.size()));
        if (inA.gcount() != inB.gcount() ||
            !std::equal(pieceA.begin(), pieceA.begin() + inA.gcount(), pieceB.begin()))
            return false;
    }
    // Both streams at their end means every byte was compared; a file that did not open or a read
    // that broke off fails without reaching it. For 70000 bytes the pieces are 65536 and 4464, and
    // the short second read sets eof.
    return inA.eof() && inB.eof();
}

}  // namespace

DBDecodeKind dbDecodeKindOfReadError(const Error& error) {
    const int32_t code = db::primaryResultCode(error);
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
    // SQLITE_BUSY, for one, is not in this list and ends as randomDBError, so a passing lock is
    // not taken for damaged contents.
    if (code == db::RESULT_CORRUPT || code == db::RESULT_ERROR || code == db::RESULT_TOOBIG) return DBDecodeKind::decodeError;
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
        // Each different damage is kept: an earlier copy of the same bytes is enough, another
        // one stays and the new copy takes the next number.
        std::filesystem::path copy = recoveryCopyPath(database);
        // With the plain name and "-2" both holding other bytes, the copy goes to "-3".
        for (int n = 2; fs::itemExists(copy); ++n) {
            if (recoveryCopyMatches(database, copy)) return;
            copy = withSuffix(recoveryCopyPath(database), "-" + std::to_string(n));
        }
        FileIO::printIfFailed(FileIO::copy(database, copy));
        // The journal is named after the copy, since SQLite looks for a rollback journal at the
        // database's name plus "-journal".
        if (FileIO::fileExists(journalPath(database)))
            FileIO::printIfFailed(FileIO::copy(journalPath(database), journalPath(copy)));
        return;
    }
    FileIO::printIfFailed(FileIO::safeWrite({}, missingMarkerPath(database)));
}

Status SQLiteUtils::checkOnOpen(db::DatabaseQueue& queue) {
    return queue.check(FileIO::isWritable(queue.path()));
}

Result<std::filesystem::path> SQLiteUtils::recoverIntoFreshFile(const std::filesystem::path& database,
                                         const std::function<Status(const std::filesystem::path&)>& writeFresh) {
    const std::filesystem::path fresh = temporaryPathBeside(database);
    const auto removeFresh = [&] {
        for (const std::filesystem::path& file : {fresh, journalPath(fresh)})
            if (fs::itemExists(file)) FileIO::printIfFailed(FileIO::deleteFileUncoordinated(file));
    };
    Status status = writeFresh(fresh);
    // Flushed before the rename, or a power loss could leave the database's name on a file whose
    // content never reached the disk.
    if (status) status = fs::syncFile(fresh);
    std::filesystem::path aside = recoveryCopyPath(database);
    if (status) {
        for (int n = 2; fs::itemExists(aside); ++n) {
            std::string suffix = "-";
            suffix += std::to_string(n);
            aside = withSuffix(recoveryCopyPath(database), suffix);
        }
        // A copy, not a move, so the database's name still has a file behind it if the rename
        // fails.
        status = fs::copyItem(database, aside, true);
    }
    if (status) status = fs::renameReplacing(fresh, database);
    removeFresh();  // on success only the fresh file's journal, if its writer left one
    if (!status) return status.error();
    // The rename is a change to the folder and may be lost in a power cut until the folder is
    // flushed.
    PEMLARK_TRY(fs::syncFolder(database.parent_path()));
    return aside;
}

std::string SQLiteUtils::fatalMessage(const Error& error) {
    if (error.code != ErrorCode::database) return error.message;
    return "sqlite err " + std::to_string(error.libraryCode) + " ext " +
           std::string(db::resultCodeText(error.libraryCode)) + " - " + error.message + " " + error.statement;
}

void SQLiteUtils::fatalDatabaseError(const Error& error) { fatalError(fatalMessage(error)); }

void closeDatabaseConnection(db::DatabaseQueue& queue) {
    // The caller gets no status; the log is the only trace of a failed close.
    if (Status status = queue.close(); !status)
        Logger::shared().error("Failed to close database connection: " + status.error().message);
}

}  // namespace pemlark
