// libFuzzer target: the GIF encoder over fuzzed sizes, pitches, depths, delays, settings and
// pixels, in memory and file mode. giflib must read every file back with the size and the
// number of frames that were encoded. Any mismatch aborts.
#include "engine/support/GifEncoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Stays active in every build, unlike assert, and prints the broken check to stderr before the
// abort.
void require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "gif encoder fuzz: %s\n", what);
        std::abort();
    }
}

// Once the bytes run out, byte() gives 0 and at stays at size, so even an empty input yields a
// full set of parameters.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
};

// A read position over bytes it does not own; the vector must outlive the giflib handle that reads
// through it.
struct Memory {
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};

// giflib's read callback. It copies at most what is left, so a truncated file gives a short count,
// which giflib reports as an error, and at never passes the end.
int readMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* m = static_cast<Memory*>(gif->UserData);
    const size_t n = std::min(size_t(length), m->bytes->size() - m->at);
    std::memcpy(out, m->bytes->data() + m->at, n);
    m->at += n;
    return int(n);
}

// Shaped like fwrite: the stream is the vector to append to, and the result counts items, not
// bytes.
size_t collect(const void* buffer, size_t size, size_t count, void* stream) {
    auto* out = static_cast<std::vector<uint8_t>*>(stream);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    out->insert(out->end(), bytes, bytes + size * count);
    return count;
}

void checkWithGiflib(const std::vector<uint8_t>& file, int width, int height, int frames) {
    Memory memory{&file};
    int error = 0;
    GifFileType* gif = DGifOpen(&memory, readMemory, &error);
    require(gif != nullptr, "giflib cannot open the file");
    require(DGifSlurp(gif) == GIF_OK, "giflib cannot read the file");
    require(gif->SWidth == width && gif->SHeight == height, "canvas size");
    require(gif->ImageCount == frames, "frame count");
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        require(image.ImageDesc.Width == width && image.ImageDesc.Height == height, "frame size");
        const ColorMapObject* map = image.ImageDesc.ColorMap;
        require(map != nullptr, "local colour table");
        // The frame size was checked above, so width * height indices stay inside the raster.
        for (int p = 0; p < width * height; ++p)
            require(image.RasterBits[p] < map->ColorCount, "index outside the table");
        GraphicsControlBlock gcb{};
        // Every frame, the first included, must carry a control block that names index 0 as
        // transparent.
        require(DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK && gcb.TransparentColor == 0, "control block");
    }
    DGifCloseFile(gif, &error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    // Small canvases keep each input cheap, so that the fuzzer runs thousands a second.
    const int width = 1 + ((in.byte() | (in.byte() << 8)) % 64);
    const int height = 1 + in.byte() % 32;
    const int frames = 1 + in.byte() % 4;
    // The signed cast lets zero and negative depths reach the encoder: byte 0xFB becomes -5.
    const int maxDepth = int8_t(in.byte());
    const int delay = in.byte() | (in.byte() << 8);
    const uint8_t flags = in.byte();
    // 256 is beyond what a byte can hold, so it has its own flag; that case consumes no byte, and
    // the pixels then start one byte earlier.
    const int32_t threshold = flags & 0x80 ? 256 : in.byte();
    const bool bgra = flags & 1;
    const bool dither = flags & 2;
    const int pitchMode = (flags >> 2) % 3;  // tight, padded, bottom-up
    const bool fileMode = flags & 0x20;

    const QxfGifSettings settings{threshold, bgra ? 1 : 0, dither ? 1 : 0};
    const int32_t row = width * 4;
    const int32_t stride = pitchMode == 1 ? row + 8 : row;
    // For width 10 the pitch is 0 when tight, 48 when padded and -40 when bottom-up. The encoder
    // gets the start of the buffer in all three modes.
    const int32_t pitch = pitchMode == 0 ? 0 : pitchMode == 1 ? stride : -stride;
    std::vector<uint8_t> pixels(size_t(stride) * height);
    std::vector<uint8_t> file;
    QxfGifState state{};
    const int begun = fileMode ? qxf_gif_begin_to_file(&state, width, height, settings, collect, &file)
                               : qxf_gif_begin(&state, width, height, settings);
    require(begun == 1, "begin");
    const size_t rest = in.size - std::min(in.size, in.at);
    // With 30 bytes left, frame 1 starts at byte 11 and frame 2 at byte 22, wrapping at the end.
    // With none left, a fixed pattern avoids a modulo by zero.
    for (int f = 0; f < frames; ++f) {
        // Frames draw on the remaining bytes from different offsets; little input repeats.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = rest ? in.data[in.at + (i + size_t(f) * (rest / 3 + 1)) % rest] : uint8_t(i * 7);
        const int ok = fileMode ? qxf_gif_frame_to_file(&state, pixels.data(), delay, maxDepth, pitch)
                                : qxf_gif_frame(&state, pixels.data(), delay, maxDepth, pitch);
        require(ok == 1, "frame");
        // Holds whatever maxDepth was asked for, negative ones included.
        require(state.previousFrame.depth >= 1 && state.previousFrame.depth <= 16 &&
                    state.previousFrame.count <= 255,
                "cooked frame");
    }
    if (fileMode) {
        require(qxf_gif_end_to_file(&state) == 1, "end to file");
    } else {
        QxfGifOutput out = qxf_gif_end(&state);
        require(out.bytes && out.byteCount == out.capacity, "output");
        // Copied before the output is freed, so both modes end with the whole file in the same
        // vector.
        file.assign(out.bytes, out.bytes + out.byteCount);
        qxf_gif_free(&out);
    }
    require(state.listHead == nullptr, "state freed");
    // The size is tested first, which keeps memcmp and back() within the data; 0x3B is the GIF
    // trailer.
    require(file.size() > 33 && std::memcmp(file.data(), "GIF89a", 6) == 0 && file.back() == 0x3B, "file layout");
    checkWithGiflib(file, width, height, frames);
    return 0;
}
