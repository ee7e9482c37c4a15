/*
 * Carries the reason an import failed as a small value that is compared whole. Plain reasons are
 * shared constants, one per kind, while a PSD refusal is built through psdError, which wraps a
 * PSDImportError. Equality covers the kind and the PSD part alike.
 */
#pragma once
// Why an import failed; a PSD document's refusal carries the reader's reason.
#include <cstdint>

namespace pemlark {

struct PSDImportError {
    enum class Kind : uint8_t {
        unsupportedChannelCount,
        unsupportedBitDepth,
        unsupportedColorMode,
        unsupportedImageDataCompression,
    };
    // Also what the psd part of the plain constants holds, since they are built with {}; it means
    // something only when the outer kind is psdError.
    Kind kind = Kind::unsupportedColorMode;
    // The channel count or bit depth the document asked for; 0 for the other kinds.
    int64_t value = 0;
    // The number counts too: a refusal of bit depth 16 is not equal to one of bit depth 32.
    bool operator==(const PSDImportError&) const = default;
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
    // Declared but not defined here, because the struct is still incomplete inside its own body;
    // the definitions follow it.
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
// inline gives the constants one definition however many source files include the header. An error
// of the same kind built with another psd value would not compare equal to them.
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

}  // namespace pemlark
