#pragma once
// LZ4 streams in the block framing of the platform's compression library, raw deflate, and
// inflate of zlib streams.
// Any thread; no shared state.
//
// An LZ4 stream is a sequence of blocks, each one of
//   "bv41" decoded size (u32 LE) encoded size (u32 LE) <LZ4 block of encoded size bytes>
//   "bv4-" size (u32 LE) <size raw bytes>
// ended by "bv4$". A compressed block may refer to the last 64 KiB decoded before it.
#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace pemlark::compression {

// Largest block the encoder writes; readers accept any size.
inline constexpr size_t LZ4_BLOCK_SIZE = 64 * 1024;

// Appends the LZ4 stream of input, with its end marker, to out. Each block may refer to the 64 KiB
// of input before it; blocks that do not shrink are stored raw. Fails only when the library
// refuses a block or memory runs out.
Status lz4Encode(std::span<const std::byte> input, std::vector<std::byte>& out);

// Receives decoded bytes in stream order; returns false when it wants no more.
using ChunkSink = std::function<bool(std::span<const std::byte> chunk)>;

// Decodes an LZ4 stream block by block into sink. Decoding ends at the end marker, at the end of
// input (a stream that was never finished is accepted as far as it goes) or when sink returns
// false. A damaged block (unknown tag, a header or block cut short, a block that does not decode
// to its stated size) fails after the blocks before it were delivered.
Status lz4Decode(std::span<const std::byte> input, const ChunkSink& sink);

// lz4Decode that decodes each block straight into its place in out, after the blocks before it,
// while it fits; sink sees every chunk, those in out where they lie. From the first block that
// does not fit in what is left of out, chunks come from a buffer of the decoder's own and out is
// not written again. A block that fails to decode may have written into its place in out.
// streamSize, when given, receives the bytes of input up to and with the end marker, or 0 when
// decoding ended without reaching one.
Status lz4DecodeInto(std::span<const std::byte> input, std::span<std::byte> out, const ChunkSink& sink,
                     size_t* streamSize = nullptr);

// The whole decoded stream; fails when it would exceed maxOutputSize bytes.
Result<std::vector<std::byte>> lz4Decode(std::span<const std::byte> input, size_t maxOutputSize);

// Raw deflate (no zlib header or checksum); level 0-9, or -1 for zlib's default.
Result<std::vector<std::byte>> deflate(std::span<const std::byte> input, int level = -1);

// Raw inflate of a complete deflate stream; fails on damaged data, on a stream cut short and
// when the output would exceed maxOutputSize bytes. Bytes after the stream's end are ignored.
Result<std::vector<std::byte>> inflate(std::span<const std::byte> input, size_t maxOutputSize);

// Inflates a zlib stream (header and checksum) into destination until the stream ends or
// destination is full; input left over after that is ignored. Fails on damaged data and on input
// that ends before destination is full (destination then holds the bytes decoded so far), and
// with ErrorCode::general when zlib cannot start.
Status zlibInflate(std::span<const std::byte> input, std::span<std::byte> destination);

// zlib's CRC-32 of bytes, going on from crc (0 to start).
[[nodiscard]] uint32_t crc32(std::span<const std::byte> bytes, uint32_t crc = 0);

// Raw inflate fed in pieces; the output goes to a sink in chunks of at most RAW_INFLATE_CHUNK
// bytes. One stream per object; any thread, one at a time.
inline constexpr size_t RAW_INFLATE_CHUNK = 64 * 1024;
class RawInflater {
public:
    // Fails with ErrorCode::general when zlib cannot start.
    static Result<RawInflater> create();
    RawInflater(RawInflater&&) noexcept;
    RawInflater& operator=(RawInflater&&) noexcept;
    ~RawInflater();

    // Inflates the next piece of input into sink. Fails on damaged data, on input after the end of
    // the stream and when sink returns false (ErrorCode::cancelled).
    Status write(std::span<const std::byte> input, const ChunkSink& sink);
    // Whether the stream's last block has been read.
    [[nodiscard]] bool finished() const;

    struct State;

private:
    explicit RawInflater(std::unique_ptr<State> state);
    std::unique_ptr<State> mState;
};

}  // namespace pemlark::compression
