/*
 * Packs pixel blocks into engine texture files and unpacks them into a caller's pixel buffer.
 * Writing appends a header, the block as raw or LZ4 bytes and a hash of the uncompressed pixels.
 * Reading checks the magic bytes, version and compression first, then decodePMTX fills the target,
 * either directly or through RowWriter when rows have padding, and compares the hash for versions
 * that carry one. readEngineTextureFile finally turns the status and the number of bytes written
 * into an outcome.
 */
#include "engine/core/EngineTextureFile.hpp"

#include "engine/foundation/Logger.hpp"
#include "platform/compression/Checksum.hpp"
#include "platform/compression/Compression.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

namespace pemlark {
namespace {

// These offsets must match the order in which encodePMTX appends the header: magic, version,
// compression, then width and height in two bytes each.
constexpr size_t VERSION_OFFSET = 4;
constexpr size_t COMPRESSION_OFFSET = 5;

// Copies a stream of pixel bytes into the target's rows, skipping row padding; never past the last
// whole row that fits in the target.
class RowWriter {
public:
    // The target is held by reference, so it has to outlive the writer.
    explicit RowWriter(const PMTXPixelTarget& target) : mTarget(target) {
        const int64_t bpp = gpu::bytesPerPixel(target.pixelFormat);
        // Zero here leaves mRows at zero as well, which turns every write into a no-op.
        mRowBytes = target.width > 0 && bpp > 0 ? target.width * bpp : 0;
        // A stride of zero or less means tightly packed rows.
        mStride = target.bytesPerRow > 0 ? target.bytesPerRow : mRowBytes;
        int64_t rows = 0;
        // The last row needs no padding after it. With 400-byte rows, a stride of 512 and 1424
        // bytes, (1424 - 400) / 512 + 1 gives 3 rows. The size test matters because a buffer of
        // 100 bytes would otherwise yield -300 / 512 + 1 = 1 row and be overrun.
        if (mRowBytes > 0 && target.height > 0 && mStride >= mRowBytes && target.ptr && target.byteCount >= mRowBytes)
            rows = std::min<int64_t>(target.height, (target.byteCount - mRowBytes) / mStride + 1);
        mRows = rows;
    }

    // False once every row is written.
    bool write(std::span<const std::byte> chunk) {
        size_t used = 0;
        // Row and column persist between calls, so chunks may end anywhere. With 400-byte rows, a
        // 1000-byte chunk fills two rows and 200 bytes of the third, where the next chunk
        // continues.
        while (used < chunk.size() && mRow < mRows) {
            const size_t n = std::min<size_t>(size_t(mRowBytes - mColumn), chunk.size() - used);
            std::memcpy(mTarget.ptr + mRow * mStride + mColumn, chunk.data() + used, n);
            used += n;
            mColumn += int64_t(n);
            mWritten += int64_t(n);
            if (mColumn == mRowBytes) {
                mColumn = 0;
                ++mRow;
            }
        }
        return mRow < mRows;
    }

    // The target's rows as one span when no padding lies between them, else empty.
    [[nodiscard]] std::span<std::byte> contiguous() const {
        // A single row counts as contiguous whatever its stride.
        if (mRows == 0 || (mRows > 1 && mStride != mRowBytes)) return {};
        return {mTarget.ptr, size_t(mRows * mRowBytes)};
    }

    [[nodiscard]] int64_t written() const { return mWritten; }
    [[nodiscard]] bool complete() const { return mRow == mRows && mRows == mTarget.height && mRows > 0; }

private:
    const PMTXPixelTarget& mTarget;
    int64_t mRowBytes = 0;
    int64_t mStride = 0;
    int64_t mRows = 0;
    int64_t mRow = 0;
    int64_t mColumn = 0;
    int64_t mWritten = 0;
};

// Stores the low byte first, so 300 becomes 0x2C, 0x01. Higher bits are dropped, which is why
// encodePMTX limits the sides beforehand.
void appendU16(std::vector<std::byte>& out, int64_t v) {
    out.push_back(std::byte(v & 0xFF));
    out.push_back(std::byte((v >> 8) & 0xFF));
}

void appendU64(std::vector<std::byte>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(std::byte((v >> (8 * i)) & 0xFF));
}

uint64_t readU64(const std::byte* p) {
    uint64_t v = 0;
    // Each byte is widened before the shift, or its bits would be lost. The caller must provide
    // eight readable bytes.
    for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
    return v;
}

}  // namespace

std::optional<PMTXCompression> pmtxCompressionFromRaw(uint8_t raw) {
    if (raw > 1) return std::nullopt;
    return PMTXCompression(raw);
}

bool isEngineTextureFile(std::span<const std::byte> bytes) {
    // The size test comes first so that a short file isn't read past its end.
    return bytes.size() >= PMTX_MAGIC_BYTES.size() &&
           std::equal(PMTX_MAGIC_BYTES.begin(), PMTX_MAGIC_BYTES.end(), bytes.begin());
}

Result<std::vector<std::byte>> encodePMTX(std::span<const std::byte> pixels, int64_t width, int64_t height,
                                          gpu::PixelFormat pixelFormat, PMTXCompression compression) {
    // The sides must fit the two-byte header fields. Checking them before the multiplication below
    // also keeps the block size from overflowing.
    if (width < 0 || width > PMTX_MAX_SIDE || height < 0 || height > PMTX_MAX_SIDE)
        return Error::invalid("engine texture file: size " + std::to_string(width) + " x " + std::to_string(height) +
                              " outside 0...65535");
    const int64_t bpp = gpu::bytesPerPixel(pixelFormat);
    if (bpp == 0)
        return Error::invalid("engine texture file: pixel format " + std::string(gpu::toString(pixelFormat)) +
                              " has no pixel size");
    const int64_t blockBytes = width * height * bpp;
    // Surplus input is allowed and ignored: a 2 x 2 texture with 4 bytes per pixel uses the first
    // 16 bytes.
    if (int64_t(pixels.size()) < blockBytes)
        return Error::invalid("engine texture file: " + std::to_string(pixels.size()) + " pixel bytes for a " +
                              std::to_string(width) + " x " + std::to_string(height) + " texture of " +
                              std::to_string(blockBytes) + " bytes");
    const std::span<const std::byte> block = pixels.first(size_t(blockBytes));

    std::vector<std::byte> out(PMTX_MAGIC_BYTES.begin(), PMTX_MAGIC_BYTES.end());
    // Exact for raw pixels. For LZ4, a quarter of the block plus 64 is only an estimate that saves
    // reallocations.
    out.reserve(PMTX_HEADER_SIZE + PMTX_CHECKSUM_SIZE +
                size_t(compression == PMTXCompression::lz4 ? blockBytes / 4 + 64 : blockBytes));
    out.push_back(std::byte(PMTX_VERSION));
    out.push_back(std::byte(compression));
    appendU16(out, width);
    appendU16(out, height);
    if (compression == PMTXCompression::lz4) {
        PEMLARK_TRY(compression::lz4Encode(block, out));
    } else {
        out.insert(out.end(), block.begin(), block.end());
    }
    // Hashing the pixels before compression lets the reader check its decoded output in the same
    // way for both storage kinds.
    appendU64(out, compression::xxh64(block));
    return out;
}

Result<std::vector<std::byte>> writeEngineTextureFile(std::span<const std::byte> pixels, int64_t width, int64_t height,
                                                      gpu::PixelFormat pixelFormat, PMTXCompression compression) {
    Result<std::vector<std::byte>> file = encodePMTX(pixels, width, height, pixelFormat, compression);
    if (!file) return Error(file.error().code, "Failed to serialize texture: " + file.error().message);
    return file;
}

// The magic bytes aren't checked here; that is left to the caller. Pixels reach the target before
// the checksum is compared, so after an error the target may already be partly or fully
// overwritten, with bytesWritten above zero.
Status decodePMTX(std::span<const std::byte> file, uint8_t pmtxVersion, PMTXCompression compressionType,
                  const PMTXPixelTarget& into, int64_t* bytesWritten) {
    if (bytesWritten) *bytesWritten = 0;
    if (pmtxVersion > PMTX_VERSION)
        return Error::unsupportedVersion("engine texture file: version " + std::to_string(pmtxVersion));
    const size_t headerSize = pmtxVersion == 1 ? PMTX_VERSION_1_HEADER_SIZE : PMTX_HEADER_SIZE;
    if (file.size() < headerSize)
        return Error::truncated("engine texture file: " + std::to_string(file.size()) + " bytes, the header needs " +
                                std::to_string(headerSize));
    const std::span<const std::byte> payload = file.subspan(headerSize);
    // From version 3 the pixel block is followed by its checksum, which covers every decoded
    // byte, also those past the target's rows.
    const bool checked = pmtxVersion >= PMTX_FIRST_CHECKSUM_VERSION;
    compression::Xxh64 checksum;
    size_t checksumAt = 0;  // in payload
    RowWriter writer(into);
    Status status;
    if (compressionType == PMTXCompression::uncompressed) {
        std::span<const std::byte> pixels = payload;
        // The raw pixels must be cut off before the trailing checksum. The header holds no pixel
        // format, so the length comes from its sides and the target's format: 4 x 2 pixels of 4
        // bytes put the checksum at payload offset 32.
        if (checked) {
            const int64_t width = int64_t(file[6]) | int64_t(file[7]) << 8;
            const int64_t height = int64_t(file[8]) | int64_t(file[9]) << 8;
            const size_t blockBytes = size_t(width * height * gpu::bytesPerPixel(into.pixelFormat));
            pixels = payload.first(std::min(blockBytes, payload.size()));
            checksum.update(pixels);
            // This is the full block length even when the payload is shorter, so that the test
            // near the end reports the file as truncated.
            checksumAt = blockBytes;
        }
        (void)writer.write(pixels);
        if (bytesWritten) *bytesWritten = writer.written();
    } else if (const std::span<std::byte> rows = writer.contiguous(); !rows.empty()) {
        // Blocks decode in place; only a block that runs past the last row is copied.
        const auto inRows = [&](const std::byte* p) {
            // The addresses are compared as integers because ordering pointers into unrelated
            // buffers is unspecified in C++.
            return uintptr_t(p) >= uintptr_t(rows.data()) && uintptr_t(p) < uintptr_t(rows.data() + rows.size());
        };
        size_t filled = 0;
        status = compression::lz4DecodeInto(
            payload, rows,
            [&](std::span<const std::byte> chunk) {
                if (checked) checksum.update(chunk);
                // With a checksum, the callback keeps returning true after the rows are full, so
                // that the remaining decoded bytes are hashed too.
                if (chunk.empty()) return checked || filled < rows.size();
                if (inRows(chunk.data())) {
                    filled += chunk.size();
                } else {
                    // Copies only what still fits: with 100 bytes of rows and 90 filled, a 64-byte
                    // chunk contributes 10.
                    const size_t n = std::min(chunk.size(), rows.size() - filled);
                    if (n > 0) std::memcpy(rows.data() + filled, chunk.data(), n);
                    filled += n;
                }
                return checked || filled < rows.size();
            },
            &checksumAt);
        if (bytesWritten) *bytesWritten = int64_t(filled);
    } else {
        status = compression::lz4DecodeInto(
            payload, {},
            [&](std::span<const std::byte> chunk) {
                if (checked) checksum.update(chunk);
                // The write has to stand first. With the operands swapped, a checked file would
                // short-circuit and no pixel would be stored.
                return writer.write(chunk) || checked;
            },
            &checksumAt);
        if (bytesWritten) *bytesWritten = writer.written();
    }
    if (!status || !checked) return status;
    // The offset is compared with the size before the subtraction, which would wrap around in
    // unsigned arithmetic.
    if (checksumAt == 0 || checksumAt > payload.size() || payload.size() - checksumAt < PMTX_CHECKSUM_SIZE)
        return Error::truncated("engine texture file: the pixels end before their checksum");
    if (checksum.digest() != readU64(payload.data() + checksumAt))
        return Error::invalid("engine texture file: the decoded pixels do not match the file's checksum");
    return {};
}

PMTXReadOutcome readEngineTextureFile(std::span<const std::byte> file, const PMTXPixelTarget& into) {
    if (!isEngineTextureFile(file)) return PMTXReadOutcome::notEngineTextureFile;
    // Matching magic bytes don't guarantee that the version and compression bytes exist.
    if (file.size() <= COMPRESSION_OFFSET) {
        Logger::shared().error("Failed to decompress texture data: engine texture file of " +
                               std::to_string(file.size()) + " bytes ends inside its header");
        return PMTXReadOutcome::damaged;
    }
    const uint8_t version = uint8_t(file[VERSION_OFFSET]);
    const std::optional<PMTXCompression> compression = pmtxCompressionFromRaw(uint8_t(file[COMPRESSION_OFFSET]));
    // Returns before decoding, so the target stays untouched and nothing is logged.
    if (version > PMTX_VERSION || !compression) return PMTXReadOutcome::unsupported;
    int64_t written = 0;
    const Status status = decodePMTX(file, version, *compression, into, &written);
    if (!status) {
        Logger::shared().error("Failed to decompress texture data: " + status.error().message);
        return PMTXReadOutcome::damaged;
    }
    const int64_t bpp = gpu::bytesPerPixel(into.pixelFormat);
    // A file or buffer with too few rows gives partial: 100 x 10 pixels of 4 bytes need 4000, but
    // 8 rows give 3200. The test for more than zero keeps an empty target from counting as
    // decoded.
    return written > 0 && written == into.width * into.height * bpp ? PMTXReadOutcome::decoded
                                                                     : PMTXReadOutcome::partial;
}

}  // namespace pemlark
