#pragma once
// Why the PSD reader cannot take a document: the payload of an import's PSD error.
#include <cstdint>

namespace pemlark {

struct PSDImportError {
    enum class Kind : uint8_t {
        unsupportedChannelCount,
        unsupportedBitDepth,
        unsupportedColorMode,
        unsupportedImageDataCompression,
    };
    Kind kind = Kind::unsupportedColorMode;
    // The channel count or bit depth the document asked for; 0 for the other kinds.
    int64_t value = 0;
    bool operator==(const PSDImportError&) const = default;
};

}  // namespace pemlark
