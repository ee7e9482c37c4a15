#include "platform/foundation/Result.hpp"

namespace pemlark {

std::string_view toString(ErrorCode code) {
    switch (code) {
    case ErrorCode::general: return "general";
    case ErrorCode::notFound: return "notFound";
    case ErrorCode::truncated: return "truncated";
    case ErrorCode::invalid: return "invalid";
    case ErrorCode::unsupportedVersion: return "unsupportedVersion";
    case ErrorCode::io: return "io";
    case ErrorCode::cancelled: return "cancelled";
    case ErrorCode::outOfMemory: return "outOfMemory";
    case ErrorCode::unsupported: return "unsupported";
    case ErrorCode::database: return "database";
    case ErrorCode::record: return "record";
    case ErrorCode::unreadableSource: return "unreadableSource";
    case ErrorCode::decompressionFailed: return "decompressionFailed";
    case ErrorCode::unsupportedCompression: return "unsupportedCompression";
    case ErrorCode::overlappingEntries: return "overlappingEntries";
    case ErrorCode::tooManyEntries: return "tooManyEntries";
    case ErrorCode::beyondSizeLimit: return "beyondSizeLimit";
    case ErrorCode::notEnoughSpace: return "notEnoughSpace";
    case ErrorCode::underSymbolicLink: return "underSymbolicLink";
    case ErrorCode::nothingToExport: return "nothingToExport";
    case ErrorCode::writeFailed: return "writeFailed";
    case ErrorCode::exceededLayerLimit: return "exceededLayerLimit";
    case ErrorCode::unsupportedColorMode: return "unsupportedColorMode";
    case ErrorCode::unsupportedFileType: return "unsupportedFileType";
    case ErrorCode::imageFailed: return "imageFailed";
    case ErrorCode::encodeFailed: return "encodeFailed";
    case ErrorCode::unsupportedVideoResolution: return "unsupportedVideoResolution";
    case ErrorCode::videoHasNoAudio: return "videoHasNoAudio";
    case ErrorCode::missingPermission: return "missingPermission";
    case ErrorCode::missingEditor: return "missingEditor";
    case ErrorCode::unsupportedChannelCount: return "unsupportedChannelCount";
    case ErrorCode::unsupportedBitDepth: return "unsupportedBitDepth";
    case ErrorCode::refusedFileKind: return "refusedFileKind";
    case ErrorCode::pastLimit: return "pastLimit";
    }
    return "unknown";
}

Error::Error(ErrorCode code, std::string message) : code(code), message(std::move(message)) {}

Error::Error(ErrorCode code, std::string message, int32_t libraryCode, std::string statement)
    : code(code), message(std::move(message)), libraryCode(libraryCode), statement(std::move(statement)) {}

}  // namespace pemlark
