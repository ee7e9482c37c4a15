// GIF encoder: state lifecycle, the file header, joining the output and the file variant.
#include "engine/support/GifEncoder.h"

#include "engine/support/GifEncoder+Private.hpp"

#include <cstring>
#include <memory>
#include <new>

namespace pemlark::gif {

// Takes the structure and its data area in one allocation, so bufferData finds the bytes directly
// after the structure. The capacity is not recorded; whoever fills the buffer must track it and
// set size afterwards.
BufferPtr makeBuffer(size_t capacity) {
    auto* bytes = new (std::nothrow) std::byte[sizeof(QxfGifBuffer) + capacity];
    if (!bytes)
        return nullptr;
    auto* buffer = reinterpret_cast<QxfGifBuffer*>(bytes);
    buffer->next = nullptr;
    buffer->size = 0;
    return BufferPtr(buffer);
}

// The memory was allocated as a std::byte array, so it must be deleted as one. Null is accepted
// and does nothing.
void freeBuffer(QxfGifBuffer* buffer) {
    const std::unique_ptr<std::byte[]> owner(reinterpret_cast<std::byte*>(buffer));
}

// Takes ownership of the buffer. List order is file order, and the tail must be the newest block
// because encodeFrame patches the disposal byte there.
void appendBuffer(QxfGifState& state, QxfGifBuffer* buffer) {
    buffer->next = nullptr;
    if (state.listTail)
        state.listTail->next = buffer;
    else
        state.listHead = buffer;
    state.listTail = buffer;
}

namespace {

// Low byte first, as GIF stores its numbers: 500 (0x01F4) becomes F4 01.
void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

// Fills exactly HEADER_BYTES: 13 bytes of signature and screen description, then the 19-byte
// looping extension.
void writeHeader(uint8_t* p, int32_t width, int32_t height) {
    std::memcpy(p, "GIF89a", 6);
    put16(p + 6, uint32_t(width));
    put16(p + 8, uint32_t(height));
    p[10] = 0x70;  // no global colour table, 8-bit colour resolution
    p[11] = 0;     // background index
    p[12] = 0;     // aspect ratio not given
    p[13] = 0x21;  // application extension
    p[14] = 0xFF;
    p[15] = 0x0B;
    std::memcpy(p + 16, "NETSCAPE2.0", 11);
    p[27] = 0x03;
    p[28] = 0x01;
    put16(p + 29, 0);  // loop forever
    p[31] = 0x00;
}

// Resetting the frame clears its pointer, so freeing it a second time does nothing.
void freeCookedFrame(QxfCookedFrame& frame) {
    const std::unique_ptr<uint32_t[]> owner(frame.pixels);
    frame = QxfCookedFrame{};
}

template <class T>
std::unique_ptr<T[]> allocateArray(size_t count) {
    // Elements stay uninitialised and a failed allocation gives null instead of throwing.
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

}  // namespace
}  // namespace pemlark::gif

using namespace pemlark::gif;

// Releases what the state owns but not the state structure, which belongs to the caller. Every
// owning pointer is cleared, so a repeated call finds nothing to free.
extern "C" void qxf_free_gif_state(QxfGifState* state) {
    if (!state)
        return;
    freeCookedFrame(state->previousFrame);
    freeCookedFrame(state->currentFrame);
    const std::unique_ptr<int16_t[]> dictionary(state->lzwMem);
    state->lzwMem = nullptr;
    QxfGifBuffer* buffer = state->listHead;
    while (buffer) {
        // The link lives inside the buffer about to be freed, so it must be read first.
        QxfGifBuffer* next = buffer->next;
        freeBuffer(buffer);
        buffer = next;
    }
    state->listHead = nullptr;
    state->listTail = nullptr;
}

// Overwrites the state's pointers without freeing them, so a state still in use must be ended or
// freed before it is opened again.
extern "C" int qxf_gif_begin(QxfGifState* state, int32_t width, int32_t height, QxfGifSettings settings) {
    if (!state)
        return 0;
    state->settings = settings;
    state->width = width;
    state->height = height;
    // A zero gbits matches no encoded frame, which keeps at least 1, so the first frame is never
    // compared with the uninitialised previous pixels. Zero depth and count also make that frame
    // start at its full maxBitDepth.
    state->previousFrame = QxfCookedFrame{};
    state->currentFrame = QxfCookedFrame{};
    state->lzwMem = nullptr;
    state->lzwCleared = 0;
    state->listHead = nullptr;
    state->listTail = nullptr;
    state->framesSubmitted = 0;
    // Checked after the reset, so a refused state has a null listHead, which later calls reject.
    if (width < 1 || height < 1 || width > MAX_SIDE || height > MAX_SIDE)
        return 0;

    // Multiplied as size_t because 65535 x 65535 does not fit in int32_t.
    const size_t pixelCount = size_t(width) * size_t(height);
    std::unique_ptr<int16_t[]> dictionary = allocateArray<int16_t>(LZW_ENTRIES);
    std::unique_ptr<uint32_t[]> previous = allocateArray<uint32_t>(pixelCount);
    std::unique_ptr<uint32_t[]> current = allocateArray<uint32_t>(pixelCount);
    BufferPtr header = makeBuffer(HEADER_BYTES);
    // Nothing has been released into the state yet, so the unique_ptrs free whatever was
    // allocated.
    if (!dictionary || !previous || !current || !header)
        return 0;
    // Left uninitialised: a frame empties the part it can reach before using it (small frames
    // reach a small part), and afterwards empties again exactly the entries it filled.
    state->lzwMem = dictionary.release();
    state->previousFrame.pixels = previous.release();
    state->currentFrame.pixels = current.release();
    header->size = intptr_t(HEADER_BYTES);
    writeHeader(bufferData(header.get()), width, height);
    appendBuffer(*state, header.release());
    return 1;
}

// Sums the sizes first, then copies the blocks in order: the 32-byte header, one 100-byte frame
// and the trailer give 133 bytes. The state is freed even when the joined block cannot be
// allocated, and the output then has null bytes.
extern "C" QxfGifOutput qxf_gif_end(QxfGifState* state) {
    QxfGifOutput output{};
    if (!state || !state->listHead)
        return output;
    output.allocatorContext = state->customAllocatorContext;
    size_t total = 1;  // trailer
    for (QxfGifBuffer* b = state->listHead; b; b = b->next)
        total += size_t(b->size);
    uint8_t* bytes = allocateArray<uint8_t>(total).release();
    if (bytes) {
        size_t at = 0;
        for (QxfGifBuffer* b = state->listHead; b; b = b->next) {
            std::memcpy(bytes + at, bufferData(b), size_t(b->size));
            at += size_t(b->size);
        }
        bytes[at] = 0x3B;
        output.bytes = bytes;
        output.byteCount = total;
        output.capacity = total;
    }
    qxf_free_gif_state(state);
    return output;
}

extern "C" void qxf_gif_free(QxfGifOutput* output) {
    if (!output)
        return;
    const std::unique_ptr<uint8_t[]> owner(output->bytes);
    output->bytes = nullptr;
    output->byteCount = 0;
    output->capacity = 0;
}

extern "C" int qxf_gif_begin_to_file(QxfGifState* state, int32_t width, int32_t height,
                                     QxfGifSettings settings, QxfGifWriteFunc writeFunc, void* stream) {
    if (!state)
        return 0;
    // Stored before opening, since qxf_gif_begin leaves both fields alone.
    state->fileWriteFunc = writeFunc;
    state->fileWriteData = stream;
    if (!writeFunc) {
        // Nothing could ever be delivered: refuse, leaving a state every later call rejects.
        state->listHead = nullptr;
        state->listTail = nullptr;
        state->previousFrame = QxfCookedFrame{};
        state->currentFrame = QxfCookedFrame{};
        state->lzwMem = nullptr;
        state->lzwCleared = 0;
        return 0;
    }
    return qxf_gif_begin(state, width, height, settings);
}

// Each successful call adds one block and writes the oldest: the first frame sends out the header,
// the second sends out the first frame. Memory thus holds one finished frame between calls.
extern "C" int qxf_gif_frame_to_file(QxfGifState* state, const void* pixels, int32_t delay,
                                     int32_t maxBitDepth, int32_t pitchInBytes) {
    if (!qxf_gif_frame(state, pixels, delay, maxBitDepth, pitchInBytes))
        return 0;
    if (!state->fileWriteFunc) {
        qxf_free_gif_state(state);
        return 0;
    }
    // The newest frame stays: the next one may still change its disposal byte.
    QxfGifBuffer* oldest = state->listHead;
    // The block is passed as a single item, so the result is 1 or, for an incomplete write, 0.
    const size_t written =
        state->fileWriteFunc(bufferData(oldest), size_t(oldest->size), 1, state->fileWriteData);
    if (written == 0) {
        qxf_free_gif_state(state);
        return 0;
    }
    state->listHead = oldest->next;
    if (!state->listHead)
        state->listTail = nullptr;
    freeBuffer(oldest);
    return 1;
}

// Sends the block still held back, plus the trailer, in one last write. The state is already freed
// by then, so it is finished whether or not that write succeeds.
extern "C" int qxf_gif_end_to_file(QxfGifState* state) {
    if (!state || !state->listHead)
        return 0;
    QxfGifWriteFunc writeFunc = state->fileWriteFunc;
    void* stream = state->fileWriteData;
    QxfGifOutput output = qxf_gif_end(state);
    if (!output.bytes || !writeFunc)
        return 0;
    const size_t written = writeFunc(output.bytes, output.byteCount, 1, stream);
    qxf_gif_free(&output);
    return written > 0 ? 1 : 0;
}
