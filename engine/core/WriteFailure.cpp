#include "engine/core/WriteFailure.hpp"

#include "engine/foundation/Localization.hpp"

#include <cerrno>
#include <cstring>
#include <initializer_list>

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

std::string folderText(const std::filesystem::path& folder) {
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

int systemCause(const Error& error) {
    if (error.code == ErrorCode::notEnoughSpace) return ENOSPC;
    if (error.code == ErrorCode::database)
        if (const int cause = databaseCause(error.libraryCode)) return cause;
    const std::string_view message = error.message;
    const size_t colon = message.rfind(": ");
    const std::string_view last = colon == std::string_view::npos ? message : message.substr(colon + 2);
    for (int code = 1; code <= LAST_SYSTEM_CAUSE; ++code)
        if (last == std::strerror(code)) return code;
    return 0;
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
    if (cause == ENOSPC || cause == EDQUOT)
        return filledIn(localized("alert.error.write_failed.no_room"), {folderText(folder), what});
    return filledIn(localized("alert.error.write_failed.refused"), {folderText(folder), std::strerror(cause), what});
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
