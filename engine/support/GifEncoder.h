#pragma once
/* Animated GIF89a encoder with a plain C interface.
 *
 * The caller owns a QxfGifState, opens it for a canvas size, hands it one 32-bit frame at a time
 * and ends it. Each frame is cut to at most 255 colours, gets its own colour table and is LZW
 * compressed; pixels unchanged since the previous frame are written as the transparent index.
 * All functions returning int give 1 for success and 0 for failure; any failure frees the state.
 * One state belongs to one thread at a time. */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* How frames are read and reduced; given when a state is opened and kept for all its frames. */
typedef struct QxfGifSettings {
    int32_t alphaThreshold; /* alpha below this is transparent */
    int32_t bgra;           /* 0: bytes are R, G, B, A; else B, G, R, A */
    int32_t dithering;      /* non-zero: 4x4 ordered dither */
} QxfGifSettings;

/* Threshold 0, R, G, B, A bytes, dithering on. */
static const QxfGifSettings QXF_GIF_DEFAULT_SETTINGS = {0, 0, 1};

/* One reduced frame. */
typedef struct QxfCookedFrame {
    uint32_t* pixels; /* width * height reduced colours or the transparent marker */
    int32_t depth;    /* total bits kept, 1 ... 16 */
    int32_t count;    /* distinct opaque reduced colours */
    int32_t rbits;    /* bits kept for input byte 0 */
    int32_t gbits;    /* bits kept for input byte 1 */
    int32_t bbits;    /* bits kept for input byte 2 */
} QxfCookedFrame;

/* One block of output; `size` data bytes follow the structure in the same allocation. */
typedef struct QxfGifBuffer {
    struct QxfGifBuffer* next;
    intptr_t size;
} QxfGifBuffer;

/* Same meaning as fwrite: returns the number of items written. */
typedef size_t (*QxfGifWriteFunc)(const void* buffer, size_t size, size_t count, void* stream);

typedef struct QxfGifState {
    QxfGifWriteFunc fileWriteFunc; /* file variant only */
    void* fileWriteData;
    QxfCookedFrame previousFrame;
    QxfCookedFrame currentFrame;
    int16_t* lzwMem; /* 1,048,576 dictionary entries */
    int32_t lzwCleared; /* leading dictionary entries emptied so far; frames empty more as needed */
    QxfGifBuffer* listHead;
    QxfGifBuffer* listTail;
    int32_t width;
    int32_t height;
    void* customAllocatorContext; /* passed through into the output of qxf_gif_end */
    int32_t framesSubmitted;
    QxfGifSettings settings;
} QxfGifState;

typedef struct QxfGifOutput {
    uint8_t* bytes; /* the whole file; free it with qxf_gif_free */
    size_t byteCount;
    size_t capacity;
    void* allocatorContext;
} QxfGifOutput;

/* Opens the state for a canvas of width x height (1 ... 65535 each). */
int qxf_gif_begin(QxfGifState* state, int32_t width, int32_t height, QxfGifSettings settings);

/* Encodes one frame of width x height 4-byte pixels. delay: hundredths of a second;
 * maxBitDepth: largest total colour depth (clamped into 1 ... 16); pitchInBytes: distance between
 * rows, 0 for width * 4, negative to read the rows bottom-up (pixels still points at the first
 * row in memory). */
int qxf_gif_frame(QxfGifState* state, const void* pixels, int32_t delay, int32_t maxBitDepth,
                  int32_t pitchInBytes);

/* Joins the output into one block ending with the trailer and frees the state. */
QxfGifOutput qxf_gif_end(QxfGifState* state);

/* Frees the bytes of an output and clears it. */
void qxf_gif_free(QxfGifOutput* output);

/* File variant: output goes through writeFunc(…, stream) while encoding proceeds. */
int qxf_gif_begin_to_file(QxfGifState* state, int32_t width, int32_t height, QxfGifSettings settings,
                          QxfGifWriteFunc writeFunc, void* stream);
int qxf_gif_frame_to_file(QxfGifState* state, const void* pixels, int32_t delay,
                          int32_t maxBitDepth, int32_t pitchInBytes);
int qxf_gif_end_to_file(QxfGifState* state);

/* Frees everything the state owns; later calls on it fail or return an empty output. */
void qxf_free_gif_state(QxfGifState* state);

#ifdef __cplusplus
}
#endif
