#pragma once
// What an import reports: the created item's id with remarks for the user, or an error.
#include "engine/foundation/GUID.hpp"
#include "engine/io/psd/PSDImportError.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

// A finished, localised sentence shown to the user as it is.
struct ImportNote {
    std::string userMessage;
    bool operator==(const ImportNote&) const = default;
};

struct ImportResult {
    std::optional<GUID> id;
    std::vector<ImportNote> notes;
    bool operator==(const ImportResult&) const = default;
};

// One case of why an import failed; the PSD case carries the reader's reason.
struct ImportError {
    enum class Kind : uint8_t {
        psdError,
        unsupportedFileType,
        unsupportedVideoResolution,
        pixelDecodeError,
        importCancelled,
        missingEditor,
        readFailed,
        missingPermission,
        iCloudNotDownloaded,
        videoHasNoAudio,
        miscellaneous,
    };
    Kind kind = Kind::miscellaneous;
    // Only for psdError.
    PSDImportError psd;

    static ImportError psdError(PSDImportError reason) { return {Kind::psdError, reason}; }
    static const ImportError unsupportedFileType;
    static const ImportError unsupportedVideoResolution;
    static const ImportError pixelDecodeError;
    static const ImportError importCancelled;
    static const ImportError missingEditor;
    static const ImportError readFailed;
    static const ImportError missingPermission;
    static const ImportError iCloudNotDownloaded;
    static const ImportError videoHasNoAudio;
    static const ImportError miscellaneous;
    bool operator==(const ImportError&) const = default;
};
inline constexpr ImportError ImportError::unsupportedFileType{Kind::unsupportedFileType, {}};
inline constexpr ImportError ImportError::unsupportedVideoResolution{Kind::unsupportedVideoResolution, {}};
inline constexpr ImportError ImportError::pixelDecodeError{Kind::pixelDecodeError, {}};
inline constexpr ImportError ImportError::importCancelled{Kind::importCancelled, {}};
inline constexpr ImportError ImportError::missingEditor{Kind::missingEditor, {}};
inline constexpr ImportError ImportError::readFailed{Kind::readFailed, {}};
inline constexpr ImportError ImportError::missingPermission{Kind::missingPermission, {}};
inline constexpr ImportError ImportError::iCloudNotDownloaded{Kind::iCloudNotDownloaded, {}};
inline constexpr ImportError ImportError::videoHasNoAudio{Kind::videoHasNoAudio, {}};
inline constexpr ImportError ImportError::miscellaneous{Kind::miscellaneous, {}};

// The outcome of one file of several: notes only when the file was imported.
struct AssetImportResult {
    std::filesystem::path url;
    std::optional<GUID> id;
    std::optional<std::vector<ImportNote>> notes;
    std::optional<ImportError> error;
};

}  // namespace pemlark
