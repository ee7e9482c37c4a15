#pragma once
// The engine texture file: the tag "PMTX", a version byte, a compression byte, the width and the
// height (u16 LE each; version 1 has neither), then the pixels of the texture's level 0, row 0
// first, each row width × the format's bytes per pixel with no gap, normally as an LZ4 stream
// (platform/compression). From version 3 the pixels (uncompressed: width × height × bytes per
// pixel; LZ4: the stream with its end marker) are followed by the XXH64 (seed 0, u64 LE) of the
// decoded pixel bytes; bytes after it are ignored. The file holds neither id nor pixel format:
// the handle that asks for it gives the size and format. Any thread.
//
//   offset 0  "PMTX"   4  version   5  compression   6  width   8  height   10  payload
//   (version 3: the payload ends with the 8-byte checksum)
#include "platform/foundation/Result.hpp"
#include "platform/gpu/PixelFormat.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pemlark {

// The compression byte.
enum class PMTXCompression : uint8_t { uncompressed = 0, lz4 = 1 };
[[nodiscard]] std::optional<PMTXCompression> pmtxCompressionFromRaw(uint8_t raw);

inline constexpr std::array<std::byte, 4> PMTX_MAGIC_BYTES{std::byte{'P'}, std::byte{'M'}, std::byte{'T'},
                                                           std::byte{'X'}};
// Written as 3; 0 to 3 are read.
inline constexpr uint8_t PMTX_VERSION = 3;
inline constexpr PMTXCompression PMTX_DEFAULT_COMPRESSION = PMTXCompression::lz4;
inline constexpr size_t PMTX_HEADER_SIZE = 10;
inline constexpr size_t PMTX_VERSION_1_HEADER_SIZE = 6;
// The checksum after the pixels, from version 3 on.
inline constexpr uint8_t PMTX_FIRST_CHECKSUM_VERSION = 3;
inline constexpr size_t PMTX_CHECKSUM_SIZE = 8;
// Sides are stored in 16 bits.
inline constexpr int64_t PMTX_MAX_SIDE = 65'535;

// True when bytes begin with the tag.
[[nodiscard]] bool isEngineTextureFile(std::span<const std::byte> bytes);

// The file of a width × height level 0 whose tightly packed rows begin pixels (at least
// width × height × bytes per pixel bytes; more are ignored). Fails for a side outside 0 to 65,535,
// a format without a pixel size, too few pixels, or a compression failure.
Result<std::vector<std::byte>> encodePMTX(std::span<const std::byte> pixels, int64_t width, int64_t height,
                                          gpu::PixelFormat pixelFormat,
                                          PMTXCompression compression = PMTX_DEFAULT_COMPRESSION);
// encodePMTX for the texture writer: a failure says "Failed to serialize texture" with the reason.
[[nodiscard]] Result<std::vector<std::byte>> writeEngineTextureFile(
    std::span<const std::byte> pixels, int64_t width, int64_t height, gpu::PixelFormat pixelFormat,
    PMTXCompression compression = PMTX_DEFAULT_COMPRESSION);

// Where decoded pixels go: height rows of width × bytes-per-pixel bytes, bytesPerRow apart (0:
// no padding between rows). Only whole rows inside byteCount are written, and nothing else.
struct PMTXPixelTarget {
    std::byte* ptr = nullptr;
    int64_t byteCount = 0;
    int64_t width = 0;
    int64_t height = 0;
    gpu::PixelFormat pixelFormat = gpu::PixelFormat::bgra8Unorm;
    int64_t bytesPerRow = 0;
};

// Decodes the payload of a file whose version and compression the caller read, into the
// target's rows, starting at row 0. The stored size is not used: the target's size is. A payload
// that covers fewer rows leaves the rest as it was; extra decoded bytes are dropped (from version
// 3 they are decoded all the same, for the checksum). Fails on a header cut short, an unsupported
// version, a damaged LZ4 stream and decoded pixels that do not match the file's checksum, keeping
// the pixels written before the damage (those of a damaged LZ4 block may be partly written).
// bytesWritten, when given, receives the pixel bytes stored.
Status decodePMTX(std::span<const std::byte> file, uint8_t pmtxVersion, PMTXCompression compressionType,
                  const PMTXPixelTarget& into, int64_t* bytesWritten = nullptr);

enum class PMTXReadOutcome : uint8_t {
    notEngineTextureFile,  // no tag: the bytes may be an image
    unsupported,           // a version above 3 or an unknown compression: the target is unchanged
    damaged,               // logged as "Failed to decompress texture data: ..."; pixels so far kept
    partial,               // the payload covered fewer bytes than the target holds
    decoded,               // every row of the target was written
};

// The reader of the texture loader: checks the tag, the version and the compression, decodes into
// the target and logs a damaged file as an error. Never reads or writes past either buffer.
PMTXReadOutcome readEngineTextureFile(std::span<const std::byte> file, const PMTXPixelTarget& into);

}  // namespace pemlark
