/*
 * Packs bytes into a stream of tagged LZ4 blocks and unpacks it again. The encoder cuts the input
 * into blocks of at most LZ4_BLOCK_SIZE, writes each one compressed or, where that saves nothing,
 * raw, and finishes with an end tag. A compressed block may refer up to 64 KiB back into earlier
 * blocks, so a stream has to be decoded in order from its start. Both lz4Decode overloads end in
 * lz4DecodeInto, which hands each decoded block to a sink and finds the earlier bytes in the
 * caller's buffer or, once a block does not fit there, in a History.
 */
#include "platform/compression/Compression.hpp"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace pemlark::compression {
namespace {

// The tags have no terminating zero. A compressed block goes on with its decoded size, its encoded
// size and the LZ4 data; a raw block with its size and the bytes; the end tag stands alone.
constexpr char COMPRESSED_TAG[4] = {'b', 'v', '4', '1'};
constexpr char RAW_TAG[4] = {'b', 'v', '4', '-'};
constexpr char END_TAG[4] = {'b', 'v', '4', '$'};
constexpr size_t COMPRESSED_HEADER_SIZE = 12;
constexpr size_t RAW_HEADER_SIZE = 8;
// How far back a compressed block may refer.
constexpr size_t HISTORY_SIZE = 64 * 1024;
// An LZ4 block expands at most about 255-fold; a stated size beyond this cannot be real.
constexpr uint64_t MAX_EXPANSION = 255;

void appendTag(std::vector<std::byte>& out, const char (&tag)[4]) {
    const auto* p = reinterpret_cast<const std::byte*>(tag);
    out.insert(out.end(), p, p + 4);
}

// Least significant byte first, whatever the host's byte order: 258 is written as 02 01 00 00.
// readU32 is the inverse.
void appendU32(std::vector<std::byte>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(std::byte((v >> (8 * i)) & 0xFF));
}

uint32_t readU32(const std::byte* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool hasTag(const std::byte* p, const char (&tag)[4]) { return std::memcmp(p, tag, 4) == 0; }

Error damaged(size_t block, size_t offset, const std::string& what) {
    return Error::invalid("lz4 stream: block " + std::to_string(block) + " at offset " + std::to_string(offset) +
                          ": " + what);
}

// Has an error code of its own, so a caller can tell input that ends too early from input that is
// wrong.
Error cutShort(size_t block, size_t offset, const std::string& what) {
    return Error::truncated("lz4 stream: block " + std::to_string(block) + " at offset " +
                            std::to_string(offset) + ": " + what);
}

// The decoded bytes of the last blocks, kept so that the next compressed block can refer to them.
// The block space is not zero-filled: a stated size that the block does not deliver costs only
// address space.
class History {
public:
    // Room for a block of size bytes right after the history, or null when memory runs out; valid
    // until the next call.
    std::byte* blockSpace(size_t size) {
        // At least one byte is asked for, so an empty block on an empty history still gets a real
        // pointer and null means out of memory alone.
        const size_t need = std::max<size_t>(mSize + size, 1);
        if (mCapacity < need) {
            std::unique_ptr<std::byte[]> bigger;
            try {
                bigger = std::make_unique_for_overwrite<std::byte[]>(need);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            // Only the history moves over; a block still being written behind it is not carried
            // along.
            if (mSize > 0) std::memcpy(bigger.get(), mBuffer.get(), mSize);
            mBuffer = std::move(bigger);
            mCapacity = need;
        }
        return mBuffer.get() + mSize;
    }
    [[nodiscard]] const std::byte* data() const { return mBuffer.get(); }
    [[nodiscard]] size_t size() const { return mSize; }

    // The block of size bytes just decoded into blockSpace() joins the history.
    void commitBlock(size_t size) { keepLast(mSize + size); }

    // A raw block joins the history; false when memory runs out.
    bool append(std::span<const std::byte> bytes) {
        if (bytes.empty()) return true;
        // Nothing can refer further back than this, so of a raw block of 100,000 bytes only the
        // last 65,536 are copied.
        const std::span<const std::byte> kept = bytes.size() > HISTORY_SIZE ? bytes.last(HISTORY_SIZE) : bytes;
        std::byte* space = blockSpace(kept.size());
        if (!space) return false;
        if (!kept.empty()) std::memcpy(space, kept.data(), kept.size());
        keepLast(mSize + kept.size());
        return true;
    }

private:
    // Slides the newest 64 KiB to the front of the buffer, so that the next block again lies right
    // behind its history. With a total of 100,000 the bytes from 34,464 on move to 0; source and
    // target overlap, hence memmove.
    void keepLast(size_t total) {
        const size_t keep = std::min(total, HISTORY_SIZE);
        if (keep < total) std::memmove(mBuffer.get(), mBuffer.get() + (total - keep), keep);
        mSize = keep;
    }

    std::unique_ptr<std::byte[]> mBuffer;
    size_t mCapacity = 0;
    // Bytes of history at the front of mBuffer, at most HISTORY_SIZE between calls; the rest up to
    // mCapacity is scratch space.
    size_t mSize = 0;
};

}  // namespace

// Appends to out; after an error the blocks written so far stay in it. Empty input gives the end
// tag alone. Ten distinct bytes would take 11 as an LZ4 block (a token and ten literals), so they
// go raw: 8 + 10 + 4 = 22 bytes.
Status lz4Encode(std::span<const std::byte> input, std::vector<std::byte>& out) {
    // Room for the worst case of a full block, so no block can fail for lack of scratch space.
    const int bound = LZ4_compressBound(int(LZ4_BLOCK_SIZE));
    std::vector<char> scratch(static_cast<size_t>(bound));
    // Each block is compressed against the input before it (up to 64 KiB back), which lies right
    // before it in memory; a block stored raw is history for the next one all the same.
    std::unique_ptr<LZ4_stream_t, decltype(&LZ4_freeStream)> stream(LZ4_createStream(), &LZ4_freeStream);
    if (!stream) return Error{ErrorCode::outOfMemory, "lz4 stream: out of memory"};
    out.reserve(out.size() + input.size() / 4 + 64);
    size_t offset = 0;
    while (offset < input.size()) {
        const size_t n = std::min(LZ4_BLOCK_SIZE, input.size() - offset);
        const char* src = reinterpret_cast<const char*>(input.data() + offset);
        // The stream remembers where earlier input lies and reads it again, so input must stay in
        // place for the whole loop. The scratch space can be reused, as each result is copied out
        // first.
        const int encoded = LZ4_compress_fast_continue(stream.get(), src, scratch.data(), int(n), bound, 1);
        if (encoded <= 0) return Error::general("lz4 stream: the block at offset " + std::to_string(offset) +
                                                " could not be compressed");
        if (size_t(encoded) < n) {
            appendTag(out, COMPRESSED_TAG);
            appendU32(out, uint32_t(n));
            appendU32(out, uint32_t(encoded));
            const auto* p = reinterpret_cast<const std::byte*>(scratch.data());
            out.insert(out.end(), p, p + encoded);
        } else {
            appendTag(out, RAW_TAG);
            appendU32(out, uint32_t(n));
            out.insert(out.end(), input.begin() + std::ptrdiff_t(offset), input.begin() + std::ptrdiff_t(offset + n));
        }
        offset += n;
    }
    appendTag(out, END_TAG);
    return {};
}

Status lz4Decode(std::span<const std::byte> input, const ChunkSink& sink) {
    return lz4DecodeInto(input, {}, sink);
}

// Succeeds at the end tag, at input that stops exactly between two blocks, and when the sink
// returns false; streamSize becomes non-zero only in the first case. The sink's spans point into
// out, into input (raw blocks that are not placed in out) or into the history, where later blocks
// overwrite them.
Status lz4DecodeInto(std::span<const std::byte> input, std::span<std::byte> out, const ChunkSink& sink,
                     size_t* streamSize) {
    if (streamSize) *streamSize = 0;
    // Blocks decode straight into out while they fit, referring to the bytes before them there;
    // from the first block that does not fit, into the history.
    size_t inOut = 0;
    bool direct = !out.empty();
    History history;
    // Switches from out to the history for good, carrying over the last 64 KiB. A later block goes
    // to the history even if it would fit, since out no longer holds the bytes just before it.
    auto leaveOut = [&]() -> bool {
        direct = false;
        return history.append(std::span<const std::byte>(out.data(), inOut));
    };
    size_t offset = 0;
    for (size_t block = 0;; ++block) {
        // Cannot wrap: offset moves only past blocks whose full size was checked against left.
        const size_t left = input.size() - offset;
        if (left == 0) return {};  // never finished: accepted as far as it goes
        if (left < 4) return cutShort(block, offset, "the block tag is cut short");
        const std::byte* p = input.data() + offset;
        if (hasTag(p, END_TAG)) {
            if (streamSize) *streamSize = offset + 4;
            return {};
        }
        if (hasTag(p, RAW_TAG)) {
            if (left < RAW_HEADER_SIZE) return cutShort(block, offset, "the raw block header is cut short");
            const uint32_t size = readU32(p + 4);
            // A raw block cut short still yields what it has: with 100 bytes stated and 50 left,
            // the sink gets 50 and the call then fails as truncated. A compressed block in that
            // state yields nothing.
            const size_t available = std::min<size_t>(size, left - RAW_HEADER_SIZE);
            std::span<const std::byte> raw(p + RAW_HEADER_SIZE, available);
            const bool inPlace = direct && size <= out.size() - inOut;
            if (direct && !inPlace && !leaveOut()) return Error{ErrorCode::outOfMemory, "lz4 stream: out of memory"};
            if (inPlace) {
                if (available > 0) std::memcpy(out.data() + inOut, raw.data(), available);
                raw = std::span<const std::byte>(out.data() + inOut, available);
                inOut += available;
            }
            if (!sink(raw)) return {};
            if (available < size)
                return cutShort(block, offset, "the raw block holds " + std::to_string(available) + " of " +
                                                   std::to_string(size) + " bytes");
            if (!inPlace && !history.append(raw)) return Error{ErrorCode::outOfMemory, "lz4 stream: out of memory"};
            offset += RAW_HEADER_SIZE + size;
            continue;
        }
        if (!hasTag(p, COMPRESSED_TAG)) return damaged(block, offset, "unknown block tag");
        if (left < COMPRESSED_HEADER_SIZE) return cutShort(block, offset, "the block header is cut short");
        const uint32_t decodedSize = readU32(p + 4);
        const uint32_t encodedSize = readU32(p + 8);
        if (encodedSize > left - COMPRESSED_HEADER_SIZE)
            return cutShort(block, offset, "the block needs " + std::to_string(encodedSize) + " bytes, " +
                                               std::to_string(left - COMPRESSED_HEADER_SIZE) + " remain");
        // Refuses such sizes before any memory is asked for: 10 encoded bytes can state at most
        // 2,550 decoded ones. The last limit also keeps decodedSize within int for the call below.
        if (encodedSize == 0 || uint64_t(decodedSize) > uint64_t(encodedSize) * MAX_EXPANSION ||
            decodedSize > uint32_t(LZ4_MAX_INPUT_SIZE))
            return damaged(block, offset, "impossible block sizes");
        const char* src = reinterpret_cast<const char*>(p + COMPRESSED_HEADER_SIZE);
        std::byte* dst = nullptr;
        const std::byte* dictionary = nullptr;
        size_t dictionarySize = 0;
        if (direct && decodedSize <= out.size() - inOut) {
            // The dictionary is the output right before dst, so references reach into earlier
            // blocks without a copy.
            dst = out.data() + inOut;
            dictionarySize = std::min(inOut, HISTORY_SIZE);
            dictionary = dst - dictionarySize;
        } else {
            if (direct && !leaveOut()) return Error{ErrorCode::outOfMemory, "lz4 stream: out of memory"};
            dst = history.blockSpace(decodedSize);
            if (!dst)
                return Error{ErrorCode::outOfMemory, "lz4 stream: block " + std::to_string(block) + " needs " +
                                                         std::to_string(decodedSize) + " bytes, out of memory"};
            // Read after blockSpace(), which may have moved the buffer. Here too the dictionary
            // ends exactly where dst begins.
            dictionary = history.data();
            dictionarySize = history.size();
        }
        const int got = LZ4_decompress_safe_usingDict(src, reinterpret_cast<char*>(dst), int(encodedSize),
                                                      int(decodedSize), reinterpret_cast<const char*>(dictionary),
                                                      int(dictionarySize));
        if (got < 0 || uint32_t(got) != decodedSize) return damaged(block, offset, "corrupt compressed block");
        if (direct) inOut += decodedSize;
        if (!sink(std::span<const std::byte>(dst, decodedSize))) return {};
        // Has to follow the sink call: committing may slide the buffer and overwrite the bytes
        // that dst points at.
        if (!direct) history.commitBlock(decodedSize);
        offset += COMPRESSED_HEADER_SIZE + encodedSize;
    }
}

Result<std::vector<std::byte>> lz4Decode(std::span<const std::byte> input, size_t maxOutputSize) {
    std::vector<std::byte> out;
    bool tooLarge = false;
    Status status = lz4Decode(input, [&](std::span<const std::byte> chunk) {
        // out never grows beyond maxOutputSize, so the subtraction cannot wrap. With a limit of
        // 100 and 80 bytes held, a chunk of 30 is refused whole.
        if (chunk.size() > maxOutputSize - out.size()) {
            tooLarge = true;
            return false;
        }
        out.insert(out.end(), chunk.begin(), chunk.end());
        return true;
    });
    // Tested before status, because the decoder reports success when a sink stops it.
    if (tooLarge)
        return Error::invalid("lz4 stream: decodes to more than " + std::to_string(maxOutputSize) + " bytes");
    if (!status) return status.error();
    return out;
}

}  // namespace pemlark::compression
