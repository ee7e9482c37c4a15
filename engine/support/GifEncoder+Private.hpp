#pragma once
// Shared by the GifEncoder+ files only.
#include "engine/support/GifEncoder.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pemlark::gif {

inline constexpr int32_t MAX_SIDE = 65535;           // GIF stores sizes in 16 bits
inline constexpr size_t LZW_ENTRIES = size_t(1) << 20; // 4096 codes x 256 indices
inline constexpr size_t HEADER_BYTES = 32;

inline uint8_t* bufferData(QxfGifBuffer* buffer) {
    return reinterpret_cast<uint8_t*>(buffer + 1);
}

// The state's buffers, dictionary and pixel planes are raw pointers of the C structure. Each is
// made in a unique_ptr (null when memory runs out), released into the state, and taken back by
// freeBuffer or qxf_free_gif_state.
void freeBuffer(QxfGifBuffer* buffer);
struct BufferDeleter {
    void operator()(QxfGifBuffer* buffer) const { freeBuffer(buffer); }
};
using BufferPtr = std::unique_ptr<QxfGifBuffer, BufferDeleter>;
// Room for `capacity` data bytes; size 0, next null.
BufferPtr makeBuffer(size_t capacity);

// Appends a finished buffer to the state's list.
void appendBuffer(QxfGifState& state, QxfGifBuffer* buffer);

// The frame buffer's initial reserve: 32 + 768 + width * height * 3 / 2 bytes.
size_t frameReserve(int32_t width, int32_t height);

// qxf_gif_frame with the frame buffer first reserved for `capacity` bytes (at least its fixed
// header bytes); the buffer grows whenever the compressed data needs more.
int encodeFrame(QxfGifState* state, const void* pixels, int32_t delay, int32_t maxBitDepth,
                int32_t pitchInBytes, size_t capacity);

}  // namespace pemlark::gif
