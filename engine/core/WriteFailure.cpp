#include "engine/core/WriteFailure.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Localization.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

// The highest errno Linux names.
constexpr int LAST_SYSTEM_CAUSE = 133;

// The errno a database's extended result code stands for, 0 for another refusal.
int databaseCause(int32_t libraryCode) {
    constexpr int32_t PERMISSION = 3, READ_ONLY = 8, IO = 10, FULL = 13, CANNOT_OPEN = 14;
    switch (libraryCode & 0xFF) {
    case PERMISSION: return EACCES;
    case READ_ONLY: return EROFS;
    case IO: return EIO;
    case FULL: return ENOSPC;
    case CANNOT_OPEN: return EACCES;
    default: return 0;
    }
}

// The format with each "%@" replaced by the next argument; what an argument holds is not read
// again (a path may hold "%@").
std::string filledIn(const std::string& format, std::initializer_list<std::string_view> arguments) {
    std::string text;
    size_t from = 0;
    for (const std::string_view argument : arguments) {
        const size_t at = format.find("%@", from);
        if (at == std::string::npos) break;
        text.append(format, from, at - from).append(argument);
        from = at + 2;
    }
    return text.append(format, from, std::string::npos);
}

// The folder's path as text, without the separators it may end with.
std::string withoutTrailingSeparators(const std::filesystem::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// The program's own work and temporary folders.
std::vector<std::string> workFolders() {
    return {withoutTrailingSeparators(FileIO::workDir()), withoutTrailingSeparators(FileIO::tempDir())};
}

// Where in the text the first path into one of the folders starts, and its length (up to the next
// ": " or the end); npos when it names none.
std::pair<size_t, size_t> firstWorkPath(std::string_view text, const std::vector<std::string>& folders) {
    size_t start = std::string_view::npos;
    for (const std::string& folder : folders) {
        for (size_t at = text.find(folder); at != std::string_view::npos; at = text.find(folder, at + 1)) {
            const size_t after = at + folder.size();
            // The folder itself or a path below it, not a longer name beside it.
            if (after < text.size() && text[after] != '/' && text[after] != ':' && text[after] != ' ') continue;
            start = std::min(start, at);
            break;
        }
    }
    if (start == std::string_view::npos) return {start, 0};
    const size_t colon = text.find(": ", start);
    return {start, (colon == std::string_view::npos ? text.size() : colon) - start};
}

}  // namespace

bool isWorkPath(const std::filesystem::path& path) {
    const std::string text = withoutTrailingSeparators(path);
    for (const std::string& folder : workFolders())
        if (text == folder || text.starts_with(folder + "/")) return true;
    return false;
}

std::string withoutWorkPaths(std::string_view text) {
    const std::vector<std::string> folders = workFolders();
    std::string rest(text);
    for (;;) {
        const auto [at, length] = firstWorkPath(rest, folders);
        if (at == std::string::npos) break;
        size_t from = at, to = at + length;
        const bool clause = from == 0 || (from >= 2 && rest.compare(from - 2, 2, ": ") == 0);
        // A clause of its own goes with the joiner after it, else with the one before it; a path
        // inside a clause ("cannot write <path>: …") with the blank before it.
        if (!clause) from -= rest[from - 1] == ' ' ? 1 : 0;
        else if (rest.compare(to, 2, ": ") == 0) to += 2;
        else if (from >= 2) from -= 2;
        rest.erase(from, to - from);
    }
    while (!rest.empty() && rest.back() == ' ') rest.pop_back();
    return rest;
}

int systemCause(const Error& error) {
    if (error.code == ErrorCode::notEnoughSpace) return ENOSPC;
    // The system's words first: a database's refusal of its files ends with them.
    const std::string_view message = error.message;
    const size_t colon = message.rfind(": ");
    const std::string_view last = colon == std::string_view::npos ? message : message.substr(colon + 2);
    for (int code = 1; code <= LAST_SYSTEM_CAUSE; ++code)
        if (last == std::strerror(code)) return code;
    return error.code == ErrorCode::database ? databaseCause(error.libraryCode) : 0;
}

std::string failureReason(const Error& error) {
    if (const int cause = systemCause(error)) return std::strerror(cause);
    if (error.message.empty()) return std::string(toString(error.code));
    return error.message;
}

bool refusesWrites(int cause) {
    switch (cause) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EROFS:
    case EIO:
    case EACCES:
    case EPERM:
    case ENOTDIR: return true;
    default: return false;
    }
}

bool isRefusedWrite(const Error& error) {
    const int cause = systemCause(error);
    if (cause == ENOSPC || cause == EDQUOT || cause == EROFS || cause == EFBIG) return true;
    return error.code == ErrorCode::writeFailed && refusesWrites(cause);
}

std::string folderWriteFailureSentence(int cause, const std::filesystem::path& folder, std::string_view what) {
    const bool full = cause == ENOSPC || cause == EDQUOT;
    if (isWorkPath(folder)) {
        if (full) return filledIn(localized("alert.error.write_failed.no_room_on_disk"), {what});
        return filledIn(localized("alert.error.write_failed.refused_on_disk"), {std::strerror(cause), what});
    }
    if (full) return filledIn(localized("alert.error.write_failed.no_room"), {withoutTrailingSeparators(folder), what});
    return filledIn(localized("alert.error.write_failed.refused"), {withoutTrailingSeparators(folder), std::strerror(cause), what});
}

Error writeFailure(ErrorCode code, std::string message, const Error& cause, const std::filesystem::path& folder,
                   std::string_view what) {
    Error error(code, std::move(message));
    if (!cause.userMessage.empty()) {
        error.userMessage = cause.userMessage;
        error.userTitle = cause.userTitle;
    } else if (isRefusedWrite(cause)) {
        error.userMessage = folderWriteFailureSentence(systemCause(cause), folder, what);
    }
    return error;
}

}  // namespace pemlark
