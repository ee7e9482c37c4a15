// GIF encoder: reducing one frame's colours, its colour table, the delta against the previous
// frame and the variable-width LZW compression into sub-blocks.
#include "engine/support/GifEncoder.h"

#include "engine/support/GifEncoder+Private.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace pemlark::gif {
namespace {

// Bits per channel for each total depth; byte 1 always takes the green column.
constexpr uint8_t rdepthsArray[17] = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5};
constexpr uint8_t gdepthsArray[17] = {0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6};
constexpr uint8_t bdepthsArray[17] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5};

// 4x4 ordered dither, scaled to 16 bits.
constexpr uint32_t ditherKernel[16] = {
    0,     32768, 8192,  40960,  //
    49152, 16384, 57344, 24576,  //
    12288, 45056, 4096,  36864,  //
    61440, 28672, 53248, 20480,
};

constexpr int MAX_DEPTH = 16;
constexpr uint32_t MAX_COLORS = 255;          // index 0 is the transparent entry
constexpr size_t FLAG_COUNT = (1u << MAX_DEPTH) + 1;
constexpr int MAX_CODE_COUNT = 4096;
constexpr size_t FRAME_PREFIX_BYTES = 18;     // control extension and image descriptor
constexpr size_t BLOCK_ROOM = 1 + 255 + 1;    // length byte, full block, terminator

struct Layout {
    int b0 = 0, b1 = 0, b2 = 0;  // bits for input bytes 0, 1, 2
    int depth() const { return b0 + b1 + b2; }
};

Layout layoutFor(int depth, bool bgra) {
    return {bgra ? bdepthsArray[depth] : rdepthsArray[depth], gdepthsArray[depth],
            bgra ? rdepthsArray[depth] : bdepthsArray[depth]};
}

uint32_t channelMultiplier(int bits) {
    const float scaled = float(255 - ((1 << (8 - bits)) - 1)) / 255.0f * 257.0f;
    return uint32_t(scaled);
}

const uint8_t* rowAt(const uint8_t* base, ptrdiff_t pitch, int32_t height, int32_t y) {
    if (pitch >= 0)
        return base + ptrdiff_t(y) * pitch;
    return base + ptrdiff_t(height - 1 - y) * -pitch;
}

// Reduces every pixel at one layout. Returns the number of distinct opaque colours, listed in
// colors (room for MAX_COLORS + 1) in order of appearance; stops early (returning more than
// MAX_COLORS) once the layout cannot fit, since that pass is discarded. used[c] flags the colours
// met: all zero on entry for 0 ... 2^depth, and zero again on return.
uint32_t cookFrame(const uint8_t* pixels, ptrdiff_t pitch, int32_t width, int32_t height,
                   Layout layout, const QxfGifSettings& settings, uint32_t* out, uint8_t* used,
                   uint32_t* colors, bool& usesMarker) {
    const uint32_t marker = 1u << layout.depth();
    const uint32_t m0 = channelMultiplier(layout.b0);
    const uint32_t m1 = channelMultiplier(layout.b1);
    const uint32_t m2 = channelMultiplier(layout.b2);
    const int s0 = 16 - layout.b0;
    const int s1 = 16 - layout.b0 - layout.b1;
    const int s2 = 16 - layout.depth();
    const uint32_t mask1 = ((1u << layout.b1) - 1) << layout.b0;
    const uint32_t mask2 = ((1u << layout.b2) - 1) << (layout.b0 + layout.b1);
    const int32_t threshold = settings.alphaThreshold;
    const bool dither = settings.dithering != 0;

    uint32_t count = 0;
    usesMarker = false;
    auto unflag = [&] {
        for (uint32_t i = 0; i < count; ++i)
            used[colors[i]] = 0;
    };
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = rowAt(pixels, pitch, height, y);
        const uint32_t* kernelRow = ditherKernel + (y & 3) * 4;
        for (int32_t x = 0; x < width; ++x, p += 4) {
            uint32_t cooked;
            if (int32_t(p[3]) < threshold) {
                cooked = marker;
                usesMarker = true;
            } else {
                const uint32_t d = dither ? kernelRow[x & 3] : 0;
                const uint32_t u0 = std::min(65535u, p[0] * m0 + (d >> layout.b0));
                const uint32_t u1 = std::min(65535u, p[1] * m1 + (d >> layout.b1));
                const uint32_t u2 = std::min(65535u, p[2] * m2 + (d >> layout.b2));
                cooked = (u0 >> s0) | ((u1 >> s1) & mask1) | ((u2 >> s2) & mask2);
                if (!used[cooked]) {
                    used[cooked] = 1;
                    colors[count] = cooked;
                    if (++count > MAX_COLORS) {
                        unflag();
                        return count;
                    }
                }
            }
            *out++ = cooked;
        }
    }
    unflag();
    return count;
}

// Expands a channel's k bits to 8 by repeating them.
uint8_t expandChannel(uint32_t bits, int k) {
    if (k == 0)
        return 0;
    const uint32_t t = bits << (8 - k);
    return uint8_t(t | (t >> k) | (t >> (2 * k)) | (t >> (3 * k)));
}

// Packs codes least significant bit first into 255-byte sub-blocks. The buffer grows whenever a
// new sub-block could not be completed within its capacity, so it is never written past.
class SubBlockWriter {
public:
    SubBlockWriter(BufferPtr buffer, size_t capacity, size_t used)
        : mBuffer(std::move(buffer)), mData(bufferData(mBuffer.get())), mCapacity(capacity), mPos(used) {
        startBlock();
    }

    bool failed() const { return mFailed; }
    size_t size() const { return mPos; }
    // The buffer, trimmed to the bytes written; null when memory ran out.
    BufferPtr take() {
        BufferPtr trimmed = makeBuffer(mPos);
        if (!trimmed)
            return nullptr;
        std::memcpy(bufferData(trimmed.get()), mData, mPos);
        trimmed->size = intptr_t(mPos);
        mBuffer.reset();
        mData = nullptr;
        return trimmed;
    }

    void put(uint32_t code, int width) {
        mBits |= uint64_t(code) << mBitCount;
        mBitCount += width;
        while (mBitCount >= 8) {
            emit(uint8_t(mBits & 0xFF));
            mBits >>= 8;
            mBitCount -= 8;
        }
    }

    // Flushes the last bits, then closes the data with the block terminator.
    void finish() {
        if (mBitCount > 0)
            emit(uint8_t(mBits & 0xFF));
        mBits = 0;
        mBitCount = 0;
        if (mFailed)
            return;
        if (mBlockLength > 0) {
            mData[mBlockStart] = uint8_t(mBlockLength);
            mData[mPos++] = 0x00;
        } else {
            mData[mBlockStart] = 0x00;  // the terminator takes the empty block's length byte
        }
    }

private:
    void emit(uint8_t byte) {
        if (mFailed)
            return;
        mData[mPos++] = byte;
        if (++mBlockLength == 255) {
            mData[mBlockStart] = 255;
            startBlock();
        }
    }

    void startBlock() {
        if (mCapacity - mPos < BLOCK_ROOM && !grow(mPos + BLOCK_ROOM)) {
            mFailed = true;
            return;
        }
        mBlockStart = mPos++;
        mBlockLength = 0;
    }

    bool grow(size_t needed) {
        const size_t capacity = std::max(needed, mCapacity + mCapacity / 2);
        BufferPtr grown = makeBuffer(capacity);
        if (!grown)
            return false;
        std::memcpy(bufferData(grown.get()), mData, mPos);
        mBuffer = std::move(grown);
        mData = bufferData(mBuffer.get());
        mCapacity = capacity;
        return true;
    }

    BufferPtr mBuffer;
    uint8_t* mData;
    size_t mCapacity;
    size_t mPos;
    size_t mBlockStart = 0;
    int mBlockLength = 0;
    uint64_t mBits = 0;
    int mBitCount = 0;
    bool mFailed = false;
};

// GIF's LZW over the frame's indices. The dictionary holds 4096 x n entries: [prefix * n + index]
// is the code of prefix followed by index, -1 when empty. Only the entries this frame fills are
// emptied again, so the table is all -1 between frames.
constexpr uint32_t clearCodeFor(int tableBits) { return 1u << tableBits; }

template <bool Delta>
void compress(const uint32_t* cooked, const uint32_t* previous, const uint8_t* indexOf, size_t count,
              uint32_t n, int tableBits, int16_t* dictionary, SubBlockWriter& out) {
    const uint32_t clearCode = clearCodeFor(tableBits);
    const uint32_t firstFree = clearCode + 2;
    uint32_t filled[MAX_CODE_COUNT];  // dictionary slot of each code that was stored
    uint32_t nextCode = firstFree;

    auto indexAt = [&](size_t i) -> uint32_t {
        if (Delta && cooked[i] == previous[i])
            return 0;
        return indexOf[cooked[i]];
    };
    auto emptyDictionary = [&] {
        for (uint32_t code = firstFree; code < nextCode; ++code)
            dictionary[filled[code]] = -1;
    };

    out.put(clearCode, tableBits + 1);
    uint32_t prefix = indexAt(0);
    for (size_t i = 1; i < count; ++i) {
        const uint32_t index = indexAt(i);
        const uint32_t slot = prefix * n + index;
        const int16_t entry = dictionary[slot];
        if (entry >= 0) {
            prefix = uint32_t(entry);
            continue;
        }
        const int width = std::bit_width(nextCode - 1);
        out.put(prefix, width);
        if (nextCode < MAX_CODE_COUNT) {
            dictionary[slot] = int16_t(nextCode);
            filled[nextCode] = slot;
            ++nextCode;
        } else {
            out.put(clearCode, width);
            emptyDictionary();
            nextCode = firstFree;
        }
        prefix = index;
    }
    out.put(prefix, std::min(12, int(std::bit_width(nextCode - 1))));
    out.put(clearCode + 1, std::min(12, int(std::bit_width(nextCode))));
    emptyDictionary();
    out.finish();
}

}  // namespace

size_t frameReserve(int32_t width, int32_t height) {
    return 32 + 768 + size_t(width) * size_t(height) * 3 / 2;
}

int encodeFrame(QxfGifState* state, const void* pixels, int32_t delay, int32_t maxBitDepth,
                int32_t pitchInBytes, size_t requestedCapacity) {
    if (!state || !state->listHead)
        return 0;
    if (!pixels) {
        qxf_free_gif_state(state);
        return 0;
    }
    const int32_t width = state->width;
    const int32_t height = state->height;
    const size_t pixelCount = size_t(width) * size_t(height);
    const ptrdiff_t pitch = pitchInBytes == 0 ? ptrdiff_t(width) * 4 : ptrdiff_t(pitchInBytes);
    maxBitDepth = std::clamp(maxBitDepth, int32_t(1), int32_t(MAX_DEPTH));
    QxfCookedFrame& previous = state->previousFrame;
    QxfCookedFrame& current = state->currentFrame;

    // Start near the previous frame's depth and step down until at most 255 colours remain.
    int depth = std::min(maxBitDepth, previous.depth + 160 / std::max(1, previous.count));
    uint8_t used[FLAG_COUNT];
    std::memset(used, 0, (size_t(1) << depth) + 1);
    uint32_t colors[MAX_COLORS + 1];
    bool usesMarker = false;
    Layout layout;
    uint32_t colorCount = 0;
    for (;;) {
        layout = layoutFor(depth, state->settings.bgra != 0);
        colorCount = cookFrame(static_cast<const uint8_t*>(pixels), pitch, width, height, layout,
                               state->settings, current.pixels, used, colors, usesMarker);
        if (colorCount <= MAX_COLORS || depth == 1)
            break;
        --depth;
    }
    current.depth = depth;
    current.count = int32_t(colorCount);
    current.rbits = layout.b0;
    current.gbits = layout.b1;
    current.bbits = layout.b2;

    // Colour table: index 0 stays transparent black, used colours follow in increasing order.
    const uint32_t marker = 1u << depth;
    uint8_t indexOf[FLAG_COUNT];
    uint8_t table[256 * 3] = {};
    const bool bgra = state->settings.bgra != 0;
    std::sort(colors, colors + colorCount);
    uint32_t next = 1;
    for (uint32_t i = 0; i < colorCount; ++i) {
        const uint32_t c = colors[i];
        const uint8_t c0 = expandChannel(c & ((1u << layout.b0) - 1), layout.b0);
        const uint8_t c1 = expandChannel((c >> layout.b0) & ((1u << layout.b1) - 1), layout.b1);
        const uint8_t c2 =
            expandChannel((c >> (layout.b0 + layout.b1)) & ((1u << layout.b2) - 1), layout.b2);
        uint8_t* entry = table + next * 3;
        entry[0] = bgra ? c2 : c0;
        entry[1] = c1;
        entry[2] = bgra ? c0 : c2;
        indexOf[c] = uint8_t(next++);
    }
    indexOf[marker] = 0;
    const uint32_t n = next;
    const int tableBits = std::max(2, int(std::bit_width(n - 1)));
    const size_t tableSize = size_t(1) << tableBits;

    const size_t capacity =
        std::max(requestedCapacity, FRAME_PREFIX_BYTES + tableSize * 3 + 1 + BLOCK_ROOM);
    BufferPtr buffer = makeBuffer(capacity);
    if (!buffer) {
        qxf_free_gif_state(state);
        return 0;
    }
    uint8_t* p = bufferData(buffer.get());
    const uint16_t delay16 = uint16_t(delay);
    const uint8_t frameHeader[FRAME_PREFIX_BYTES] = {
        0x21, 0xF9, 0x04, 0x05,  // control extension: do not dispose, transparent index given
        uint8_t(delay16 & 0xFF), uint8_t(delay16 >> 8),
        0x00,  // transparent index
        0x00,
        0x2C,  // image descriptor
        0, 0, 0, 0,
        uint8_t(width & 0xFF), uint8_t((width >> 8) & 0xFF),
        uint8_t(height & 0xFF), uint8_t((height >> 8) & 0xFF),
        uint8_t(0x80 | (tableBits - 1)),
    };
    std::memcpy(p, frameHeader, FRAME_PREFIX_BYTES);
    std::memcpy(p + FRAME_PREFIX_BYTES, table, tableSize * 3);
    size_t used0 = FRAME_PREFIX_BYTES + tableSize * 3;
    p[used0++] = uint8_t(tableBits);

    // Transparent areas must show the background, not the previous frame.
    if (usesMarker && state->framesSubmitted > 0)
        bufferData(state->listTail)[3] = 0x09;

    // Slots are prefix * n + index with prefix below the first free code plus the codes this
    // frame can add (one per pixel at most, 4096 in all).
    const size_t reach =
        std::min(size_t(MAX_CODE_COUNT), size_t(clearCodeFor(tableBits)) + 2 + pixelCount) * n;
    if (reach > size_t(state->lzwCleared)) {
        std::memset(state->lzwMem + state->lzwCleared, 0xFF,
                    (reach - size_t(state->lzwCleared)) * sizeof(int16_t));
        state->lzwCleared = int32_t(reach);
    }

    const bool delta = !usesMarker && previous.rbits == current.rbits &&
                       previous.gbits == current.gbits && previous.bbits == current.bbits;
    SubBlockWriter writer(std::move(buffer), capacity, used0);
    if (delta)
        compress<true>(current.pixels, previous.pixels, indexOf, pixelCount, n, tableBits,
                       state->lzwMem, writer);
    else
        compress<false>(current.pixels, previous.pixels, indexOf, pixelCount, n, tableBits,
                        state->lzwMem, writer);
    BufferPtr written = writer.failed() ? nullptr : writer.take();
    if (!written) {
        qxf_free_gif_state(state);
        return 0;
    }
    appendBuffer(*state, written.release());
    std::swap(state->previousFrame, state->currentFrame);
    ++state->framesSubmitted;
    return 1;
}

}  // namespace pemlark::gif

extern "C" int qxf_gif_frame(QxfGifState* state, const void* pixels, int32_t delay,
                             int32_t maxBitDepth, int32_t pitchInBytes) {
    if (!state)
        return 0;
    return pemlark::gif::encodeFrame(state, pixels, delay, maxBitDepth, pitchInBytes,
                                     pemlark::gif::frameReserve(state->width, state->height));
}
