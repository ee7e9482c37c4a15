// The GIF encoder's output is read back with giflib in every test: frame count, size, delays,
// loop count, transparency and the composited pixels must match what was encoded.
#include "engine/support/GifEncoder.h"

#include "engine/support/GifEncoder+Private.hpp"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The member order matters, because cases fill it by position: {128, 0, 1} means threshold 128,
// RGBA input, dithering on. With the default threshold of 0 no alpha value lies below it, so no
// input pixel is expected to be transparent.
struct Settings {
    int32_t threshold = 0;
    int32_t bgra = 0;
    int32_t dither = 1;
    QxfGifSettings gif() const { return {threshold, bgra, dither}; }
};

// One RGBA image (R, G, B, A in memory order).
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // Points at the pixel's red byte; in an image 5 wide, (2, 1) is byte (5 + 2) * 4 = 28.
    // Coordinates are not checked.
    uint8_t* at(int x, int y) { return &rgba[(size_t(y) * width + x) * 4]; }
    const uint8_t* at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

// Every pixel starts opaque, and the other image makers build on this one, so alpha stays 255
// unless withHole clears it.
Image solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    Image img{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.at(x, y);
            p[0] = r, p[1] = g, p[2] = b, p[3] = 255;
        }
    return img;
}

// Smooth ramps in all three channels: far more than 256 colours.
Image gradient(int w, int h, int shift) {
    Image img = solid(w, h, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = img.at(x, y);
            // The last column gets exactly 255. The max with 1 avoids dividing by zero in an image
            // one pixel wide or high.
            p[0] = uint8_t((x * 255) / std::max(1, w - 1));
            p[1] = uint8_t((y * 255) / std::max(1, h - 1));
            p[2] = uint8_t(((x + y + shift) * 7) & 0xFF);
        }
    return img;
}

// A few flat colours in blocks that move with t.
Image blocks(int w, int h, int t) {
    static const uint8_t palette[5][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}};
    Image img = solid(w, h, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Bands are 3 pixels wide and 4 high: for x = 4, y = 5, t = 1 the index is 5 / 3 + 5 /
            // 4 = 2, which is blue.
            const uint8_t* c = palette[((x + t) / 3 + y / 4) % 5];
            uint8_t* p = img.at(x, y);
            p[0] = c[0], p[1] = c[1], p[2] = c[2];
        }
    return img;
}

// The same seed gives the same picture on every run, so a failure can be repeated.
Image noise(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    Image img = solid(w, h, 0, 0, 0);
    for (size_t i = 0; i < img.rgba.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            img.rgba[i + c] = uint8_t(rng());
    return img;
}

// Alpha 0 inside a square hole.
Image withHole(Image img, int x0, int y0, int size) {
    // The hole is cut off at the right and bottom edges, so a size beyond the image is fine, but
    // x0 and y0 must not be negative. Colours under the hole stay as they were; only alpha
    // changes.
    for (int y = y0; y < std::min(img.height, y0 + size); ++y)
        for (int x = x0; x < std::min(img.width, x0 + size); ++x)
            img.at(x, y)[3] = 0;
    return img;
}

// A frame as stored (raster holds its palette indices) beside the picture a viewer would show. The
// transparent value of -1 means no index is transparent, since it equals no raster value.
struct DecodedFrame {
    int delay = 0;
    int disposal = 0;
    int transparent = -1;
    int colorCount = 0;
    std::vector<uint8_t> raster;
    Image composited;  // the canvas as shown for this frame
};

// A loopCount of -1 means no loop block was found, which keeps that case apart from 0, the value
// for looping forever.
struct Decoded {
    int width = 0, height = 0;
    int loopCount = -1;
    std::vector<DecodedFrame> frames;
};

// A read cursor over borrowed bytes; at never passes size.
struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

// Input callback for giflib, which hands back the pointer given to DGifOpen as UserData. Near the
// end it copies only what is left, and the short count tells giflib that the data ran out.
int readFromMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* reader = static_cast<Reader*>(gif->UserData);
    const size_t n = std::min(size_t(length), reader->size - reader->at);
    std::memcpy(out, reader->data + reader->at, n);
    reader->at += n;
    return int(n);
}

// Decodes with giflib and composites every frame as a viewer does.
::testing::AssertionResult decode(const uint8_t* bytes, size_t size, Decoded& out) {
    Reader reader{bytes, size};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readFromMemory, &error);
    if (!gif)
        return ::testing::AssertionFailure() << "DGifOpen: " << GifErrorString(error);
    if (DGifSlurp(gif) != GIF_OK) {
        // The error code is fetched first because closing the file frees the structure that holds
        // it.
        const int slurpError = gif->Error;
        DGifCloseFile(gif, &error);
        return ::testing::AssertionFailure() << "DGifSlurp: " << GifErrorString(slurpError);
    }
    out.width = gif->SWidth;
    out.height = gif->SHeight;
    Image canvas{out.width, out.height, std::vector<uint8_t>(size_t(out.width) * out.height * 4, 0)};
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // The loop count spans two neighbouring blocks: the application name, then a sub-block
        // with the id 1 and a 16-bit little-endian count. Stopping at b + 1 keeps the second block
        // in range.
        for (int b = 0; b + 1 < image.ExtensionBlockCount; ++b) {
            const ExtensionBlock& app = image.ExtensionBlocks[b];
            const ExtensionBlock& sub = image.ExtensionBlocks[b + 1];
            if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && sub.ByteCount >= 3 && sub.Bytes[0] == 1)
                out.loopCount = sub.Bytes[1] | (sub.Bytes[2] << 8);
        }
        DecodedFrame frame;
        GraphicsControlBlock gcb{};
        // Without a graphics control block the frame keeps its defaults.
        if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
            frame.delay = gcb.DelayTime;
            frame.disposal = gcb.DisposalMode;
            frame.transparent = gcb.TransparentColor;
        }
        const GifImageDesc& desc = image.ImageDesc;
        // A frame's own colour table takes precedence over the global one.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map) {
            DGifCloseFile(gif, &error);
            return ::testing::AssertionFailure() << "frame " << i << " has no colour table";
        }
        frame.colorCount = map->ColorCount;
        frame.raster.assign(image.RasterBits, image.RasterBits + size_t(desc.Width) * desc.Height);
        // Kept for frames whose disposal asks for the canvas as it was before they were drawn.
        const Image before = canvas;
        for (int y = 0; y < desc.Height; ++y)
            for (int x = 0; x < desc.Width; ++x) {
                const int index = image.RasterBits[size_t(y) * desc.Width + x];
                // Transparent pixels leave the canvas untouched, so earlier frames show through.
                // This is tested before the range check, as such an index needs no colour.
                if (index == frame.transparent)
                    continue;
                if (index >= map->ColorCount) {
                    DGifCloseFile(gif, &error);
                    return ::testing::AssertionFailure() << "index outside the colour table";
                }
                uint8_t* p = canvas.at(desc.Left + x, desc.Top + y);
                p[0] = map->Colors[index].Red;
                p[1] = map->Colors[index].Green;
                p[2] = map->Colors[index].Blue;
                p[3] = 255;
            }
        // Taken before disposal, which takes effect only when the next frame is due.
        frame.composited = canvas;
        if (frame.disposal == DISPOSE_BACKGROUND)
            std::fill(canvas.rgba.begin(), canvas.rgba.end(), 0);
        else if (frame.disposal == DISPOSE_PREVIOUS)
            canvas = before;
        out.frames.push_back(std::move(frame));
    }
    DGifCloseFile(gif, &error);
    return ::testing::AssertionSuccess();
}

// Bits the encoder kept per RGB channel for one frame.
struct Bits {
    // Stored in true red, green, blue order whatever byte order the input had; encode() does the
    // swap.
    int r = 0, g = 0, b = 0;
};

// Largest accepted error per channel: twice the width of one quantisation step, plus 2. With 3
// bits kept that is 2 * 32 + 2 = 66, with 8 bits 2 * 1 + 2 = 4. With 0 bits kept any value passes.
int tolerance(int bits) {
    return bits == 0 ? 255 : 2 * (256 >> bits) + 2;
}

// Every pixel shown must be the input within the palette's error, or transparent where the
// input's alpha is below the threshold.
void expectShows(const Image& shown, const Image& input, Bits bits, int threshold) {
    // Stops after five mismatches so that a broken frame does not flood the log.
    int mismatches = 0;
    for (int y = 0; y < input.height && mismatches < 5; ++y)
        for (int x = 0; x < input.width && mismatches < 5; ++x) {
            const uint8_t* in = input.at(x, y);
            const uint8_t* out = shown.at(x, y);
            // For pixels below the threshold only transparency is checked, since their colour is
            // never shown.
            if (in[3] < threshold) {
                if (out[3] != 0) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " should be transparent";
                    ++mismatches;
                }
                continue;
            }
            const int errors[3] = {std::abs(in[0] - out[0]), std::abs(in[1] - out[1]), std::abs(in[2] - out[2])};
            if (out[3] != 255 || errors[0] > tolerance(bits.r) || errors[1] > tolerance(bits.g) ||
                errors[2] > tolerance(bits.b)) {
                ADD_FAILURE() << "pixel " << x << "," << y << " in " << int(in[0]) << "," << int(in[1]) << ","
                              << int(in[2]) << " shown " << int(out[0]) << "," << int(out[1]) << "," << int(out[2])
                              << "," << int(out[3]) << " bits " << bits.r << bits.g << bits.b;
                ++mismatches;
            }
        }
}

// The row layouts to try: rows back to back, rows with filler behind them, and rows stored bottom
// up.
enum class Pitch { tight, padded, flipped };

// The frame's bytes as the encoder reads them, in the settings' byte order and row layout.
struct Layout {
    // The pointer refers into this object's own vector. Moving the object keeps it valid, while a
    // copy would still point into the source's buffer.
    std::vector<uint8_t> bytes;
    const uint8_t* first = nullptr;
    int32_t pitch = 0;
};

Layout layoutFor(const Image& img, bool bgra, Pitch pitch) {
    const int32_t row = img.width * 4;
    // Padded rows get 12 extra bytes, the room of three pixels. For a width of 23 the row is 92
    // bytes and the stride 104.
    const int32_t stride = pitch == Pitch::padded ? row + 12 : row;
    Layout layout;
    // The filler stays visible in the padding, so an encoder that ignored the pitch would read
    // wrong colours instead of plausible ones.
    layout.bytes.assign(size_t(stride) * img.height, 0xCD);
    for (int y = 0; y < img.height; ++y) {
        // When flipped, the image's top row is stored last in memory.
        const int memoryRow = pitch == Pitch::flipped ? img.height - 1 - y : y;
        uint8_t* dst = &layout.bytes[size_t(memoryRow) * stride];
        for (int x = 0; x < img.width; ++x) {
            const uint8_t* p = img.at(x, y);
            dst[x * 4 + 0] = bgra ? p[2] : p[0];
            dst[x * 4 + 1] = p[1];
            dst[x * 4 + 2] = bgra ? p[0] : p[2];
            dst[x * 4 + 3] = p[3];
        }
    }
    layout.first = layout.bytes.data();
    // A pitch of 0 lets the encoder assume tight rows. A negative pitch marks bottom-up rows, and
    // the pointer passed with it is still the lowest address of the buffer, not the address of the
    // top row.
    layout.pitch = pitch == Pitch::tight ? 0 : pitch == Pitch::flipped ? -stride : stride;
    return layout;
}

// The finished file together with the encoder's choices per frame: bits per channel, total depth
// and number of colours used.
struct Encoded {
    std::vector<uint8_t> bytes;
    std::vector<Bits> bits;
    std::vector<int> depths;
    std::vector<int> counts;
};

// Encodes frames in memory mode, recording the depth chosen for each.
Encoded encode(const std::vector<Image>& frames, const std::vector<int>& delays, int maxDepth,
               const Settings& settings, Pitch pitch = Pitch::tight) {
    Encoded result;
    QxfGifState state{};
    EXPECT_EQ(qxf_gif_begin(&state, frames[0].width, frames[0].height, settings.gif()), 1);
    for (size_t i = 0; i < frames.size(); ++i) {
        const Layout layout = layoutFor(frames[i], settings.bgra != 0, pitch);
        EXPECT_EQ(qxf_gif_frame(&state, layout.first, delays[i], maxDepth, layout.pitch), 1);
        // This refers into the state and is overwritten by the next frame, so the values are
        // copied out within the same pass.
        const QxfCookedFrame& cooked = state.previousFrame;
        // With BGRA input the encoder's first channel is really blue, so r and b trade places to
        // match the RGBA images that expectShows compares.
        result.bits.push_back(settings.bgra ? Bits{cooked.bbits, cooked.gbits, cooked.rbits}
                                            : Bits{cooked.rbits, cooked.gbits, cooked.bbits});
        result.depths.push_back(cooked.depth);
        result.counts.push_back(cooked.count);
    }
    QxfGifOutput out = qxf_gif_end(&state);
    EXPECT_NE(out.bytes, nullptr);
    EXPECT_EQ(out.byteCount, out.capacity);
    // The bytes are copied before qxf_gif_free releases them.
    result.bytes.assign(out.bytes, out.bytes + out.byteCount);
    qxf_gif_free(&out);
    // Ending the encoding must leave no buffer chained to the state.
    EXPECT_EQ(state.listHead, nullptr);
    return result;
}

// One encode, decode and compare run; maxDepth may lie outside 1 to 16 to exercise the clamping.
struct RoundTripCase {
    const char* label;
    std::vector<Image> frames;
    int maxDepth;
    Settings settings;
    Pitch pitch = Pitch::tight;
};

// Runs each case through encode() and decode(), then compares every frame shown with its input,
// using the bits the encoder reports as the allowed error.
TEST(GifEncoder, RoundTripsThroughGiflib) {
    std::vector<RoundTripCase> cases;
    cases.push_back({"one pixel", {solid(1, 1, 200, 40, 90)}, 16, {}});
    cases.push_back({"flat blocks moving", {blocks(17, 11, 0), blocks(17, 11, 1), blocks(17, 11, 5)}, 16, {}});
    cases.push_back({"photo, more than 256 colours", {gradient(64, 48, 0), gradient(64, 48, 9)}, 16, {}});
    cases.push_back({"photo without dither", {gradient(64, 48, 0), gradient(64, 48, 3)}, 16, {0, 0, 0}});
    cases.push_back({"BGRA input", {gradient(40, 30, 0), blocks(40, 30, 2)}, 16, {0, 1, 1}});
    cases.push_back({"flipped rows", {gradient(23, 19, 0), blocks(23, 19, 1)}, 12, {}, Pitch::flipped});
    cases.push_back({"padded rows", {blocks(23, 19, 0), gradient(23, 19, 4)}, 12, {}, Pitch::padded});
    cases.push_back({"noise: long codes, dictionary resets", {noise(300, 200, 1), noise(300, 200, 2)}, 8, {0, 0, 0}});
    cases.push_back({"depth 0 clamps to 1", {gradient(16, 16, 0)}, 0, {}});
    cases.push_back({"depth 20 clamps to 16", {blocks(16, 16, 0)}, 20, {}});
    // The hole appears, closes again and finally covers the whole 20 by 20 frame, so pixels change
    // in both directions between visible and transparent.
    cases.push_back({"holes below the threshold",
                     {blocks(20, 20, 0), withHole(blocks(20, 20, 1), 3, 4, 6), blocks(20, 20, 2),
                      withHole(gradient(20, 20, 1), 0, 0, 20)},
                     16, {128, 0, 1}});
    cases.push_back({"first frame with a hole", {withHole(blocks(9, 9, 0), 2, 2, 3), blocks(9, 9, 0)}, 16, {1, 0, 1}});

    for (const RoundTripCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<int> delays;
        // Delays of 3, 10, 17 and so on differ per frame, so swapped or repeated delays are
        // noticed.
        for (size_t i = 0; i < c.frames.size(); ++i)
            delays.push_back(int(3 + 7 * i));
        const Encoded encoded = encode(c.frames, delays, c.maxDepth, c.settings, c.pitch);
        Decoded decoded;
        ASSERT_TRUE(decode(encoded.bytes.data(), encoded.bytes.size(), decoded));
        EXPECT_EQ(decoded.width, c.frames[0].width);
        EXPECT_EQ(decoded.height, c.frames[0].height);
        EXPECT_EQ(decoded.loopCount, 0);
        ASSERT_EQ(decoded.frames.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            SCOPED_TRACE("frame " + std::to_string(i));
            const DecodedFrame& f = decoded.frames[i];
            EXPECT_EQ(f.delay, delays[i]);
            // Index 0 is reserved for transparency even in frames without a hole, which leaves 255
            // of the 256 entries for colours.
            EXPECT_EQ(f.transparent, 0);
            EXPECT_LE(encoded.counts[i], 255);
            EXPECT_GE(encoded.depths[i], 1);
            EXPECT_LE(encoded.depths[i], std::clamp(c.maxDepth, 1, 16));
            expectShows(f.composited, c.frames[i], encoded.bits[i], c.settings.threshold);
        }
    }
}

// Pixels that did not change are written as the transparent index 0, so a repeated frame consists
// of zeros only. This works because the first frame stays on the canvas, as its disposal shows.
TEST(GifEncoder, IdenticalFramesBecomeTransparentDelta) {
    const Image frame = gradient(32, 32, 0);
    const Encoded encoded = encode({frame, frame}, {10, 20}, 16, {});
    Decoded decoded;
    ASSERT_TRUE(decode(encoded.bytes.data(), encoded.bytes.size(), decoded));
    ASSERT_EQ(decoded.frames.size(), 2u);
    const std::vector<uint8_t>& second = decoded.frames[1].raster;
    EXPECT_TRUE(std::all_of(second.begin(), second.end(), [](uint8_t i) { return i == 0; }));
    EXPECT_EQ(decoded.frames[0].disposal, DISPOSE_DO_NOT);
    expectShows(decoded.frames[1].composited, frame, encoded.bits[1], 0);
}

// A transparent pixel cannot erase what an earlier frame drew. The frame before the one with the
// hole must therefore clear the canvas, which is why frame 1 carries the background disposal and
// not frame 2.
TEST(GifEncoder, TransparencyAfterAFrameDisposesThePreviousToBackground) {
    const std::vector<Image> frames = {blocks(12, 12, 0), blocks(12, 12, 1), withHole(blocks(12, 12, 2), 4, 4, 4),
                                       blocks(12, 12, 3)};
    const Encoded encoded = encode(frames, {5, 5, 5, 5}, 16, {128, 0, 1});
    Decoded decoded;
    ASSERT_TRUE(decode(encoded.bytes.data(), encoded.bytes.size(), decoded));
    ASSERT_EQ(decoded.frames.size(), 4u);
    const int expected[4] = {DISPOSE_DO_NOT, DISPOSE_BACKGROUND, DISPOSE_DO_NOT, DISPOSE_DO_NOT};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(decoded.frames[size_t(i)].disposal, expected[i]);
    }
    EXPECT_EQ(decoded.frames[2].composited.at(5, 5)[3], 0);  // the hole shows the background
}

// The gradient has too many colours at full depth, so the encoder lowers the depth until at most
// 255 remain.
TEST(GifEncoder, PhotoFrameStepsDownAndTheNextFrameStartsAbove) {
    const Encoded encoded = encode({gradient(64, 64, 0), blocks(64, 64, 0)}, {1, 1}, 16, {0, 0, 0});
    ASSERT_EQ(encoded.depths.size(), 2u);
    EXPECT_LT(encoded.depths[0], 16);
    EXPECT_LE(encoded.counts[0], 255);
    // Five flat colours fit at any depth, so the second frame keeps its starting depth.
    EXPECT_EQ(encoded.depths[1], std::min(16, encoded.depths[0] + 160 / std::max(1, encoded.counts[0])));
    EXPECT_EQ(encoded.counts[1], 5);
}

// One colour plus the transparent index would fit a table of two, but GIF's LZW codes start at a
// minimum size of 2 bits, and the table is sized to match.
TEST(GifEncoder, TwoIndicesUseAFourEntryTable) {
    const Encoded encoded = encode({solid(5, 3, 0, 0, 255)}, {7}, 16, {});
    Decoded decoded;
    ASSERT_TRUE(decode(encoded.bytes.data(), encoded.bytes.size(), decoded));
    ASSERT_EQ(decoded.frames.size(), 1u);
    EXPECT_EQ(decoded.frames[0].colorCount, 4);
    EXPECT_EQ(encoded.counts[0], 1);
}

TEST(GifEncoder, FileHeaderAndOneByOneFrameBytes) {
    const Encoded encoded = encode({solid(1, 1, 255, 255, 255)}, {0x1234}, 16, {});
    // Signature (6 bytes), screen descriptor (7) and loop extension (19). In the packed byte 0x70
    // the top bit is clear, so there is no global colour table and each frame must bring its own.
    const uint8_t header[32] = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x70, 0, 0, 0x21, 0xFF, 0x0B,
                                'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    ASSERT_GT(encoded.bytes.size(), 32u + 18u + 12u);
    EXPECT_EQ(std::vector<uint8_t>(encoded.bytes.begin(), encoded.bytes.begin() + 32),
              std::vector<uint8_t>(header, header + 32));
    // The frame starts with 8 bytes of graphics control and a 10-byte image descriptor, followed
    // by 4 colours of 3 bytes each.
    const uint8_t* frame = encoded.bytes.data() + 32;
    EXPECT_EQ(frame[3], 0x05);                   // do not dispose, transparent index given
    EXPECT_EQ(frame[4] | (frame[5] << 8), 0x1234);
    // The low bits hold the exponent less one: 1 stands for 2^(1 + 1) = 4 entries.
    EXPECT_EQ(frame[17], 0x80 | 1);              // local table of four entries
    const uint8_t* lzw = frame + 18 + 12;
    EXPECT_EQ(lzw[0], 2);                        // minimum code size
    // Clear (4), index 1, end (5), three bits each: one sub-block of two bytes.
    EXPECT_EQ(lzw[1], 2);
    // Codes are packed from the lowest bit up: 4 + 8 + 320 = 332, whose low byte is 76. The end
    // code straddles the two bytes, and its top bit lands in the second as 5 >> 2 = 1.
    EXPECT_EQ(lzw[2], uint8_t(4 | (1 << 3) | (5 << 6)));
    EXPECT_EQ(lzw[3], uint8_t(5 >> 2));
    EXPECT_EQ(lzw[4], 0);
    EXPECT_EQ(encoded.bytes.back(), 0x3B);
    // The 5 covers the code size, the block length, two data bytes and the block terminator; the 1
    // is the trailer. Together that makes 68 bytes.
    EXPECT_EQ(encoded.bytes.size(), size_t(32 + 18 + 12 + 5 + 1));
}

// Encodes the same noise with a reserve of 0 and with the regular one. Growing the buffer midway
// must not alter a single byte.
TEST(GifEncoder, BufferGrowsFromATinyReserve) {
    const Settings settings{0, 0, 0};
    const Image frame = noise(97, 61, 7);
    auto run = [&](bool tiny) {
        QxfGifState state{};
        EXPECT_EQ(qxf_gif_begin(&state, frame.width, frame.height, settings.gif()), 1);
        const size_t reserve = tiny ? 0 : pemlark::gif::frameReserve(frame.width, frame.height);
        EXPECT_EQ(pemlark::gif::encodeFrame(&state, frame.rgba.data(), 4, 8, 0, reserve), 1);
        QxfGifOutput out = qxf_gif_end(&state);
        std::vector<uint8_t> bytes(out.bytes, out.bytes + out.byteCount);
        qxf_gif_free(&out);
        return bytes;
    };
    const std::vector<uint8_t> grown = run(true);
    EXPECT_EQ(grown, run(false));
    Decoded decoded;
    ASSERT_TRUE(decode(grown.data(), grown.size(), decoded));
    ASSERT_EQ(decoded.frames.size(), 1u);
    // The 8 bits asked for, split 3 + 3 + 2, allow errors of 66 in red and green and 130 in blue.
    expectShows(decoded.frames[0].composited, frame, {3, 3, 2}, 0);
}

// Records each write separately. failOnCall counts from 0, and -1 matches no call.
struct Collector {
    std::vector<std::vector<uint8_t>> writes;
    int failOnCall = -1;
};

// Has the shape of fwrite and returns the number of items, so 0 signals failure. A refused call is
// not recorded, so the size stays at failOnCall and later calls fail as well.
size_t collect(const void* buffer, size_t size, size_t count, void* stream) {
    auto* c = static_cast<Collector*>(stream);
    if (int(c->writes.size()) == c->failOnCall)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    c->writes.emplace_back(bytes, bytes + size * count);
    return count;
}

// Writing to a callback must give the same bytes as memory mode. Output lags by one frame, in
// keeping with the disposal rule above: a frame's disposal can depend on the frame that follows.
TEST(GifEncoder, FileVariantWritesTheSameBytesPiecewise) {
    const std::vector<Image> frames = {gradient(30, 20, 0), withHole(blocks(30, 20, 1), 1, 1, 5), blocks(30, 20, 2)};
    const Encoded memory = encode(frames, {2, 4, 6}, 16, {64, 0, 1});

    Collector collector;
    QxfGifState state{};
    ASSERT_EQ(qxf_gif_begin_to_file(&state, 30, 20, Settings{64, 0, 1}.gif(), collect, &collector), 1);
    // Starting writes nothing; the header goes out with the first frame.
    EXPECT_TRUE(collector.writes.empty());
    const int delays[3] = {2, 4, 6};
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(qxf_gif_frame_to_file(&state, frames[i].rgba.data(), delays[i], 16, 0), 1);
        EXPECT_EQ(collector.writes.size(), i + 1);  // the header, then each frame one call late
    }
    EXPECT_EQ(collector.writes[0].size(), 32u);
    // Sends the last frame, still held back, and the trailer.
    ASSERT_EQ(qxf_gif_end_to_file(&state), 1);
    std::vector<uint8_t> joined;
    for (const auto& w : collector.writes)
        joined.insert(joined.end(), w.begin(), w.end());
    EXPECT_EQ(joined, memory.bytes);
    EXPECT_EQ(state.listHead, nullptr);
}

// Settings belong to the state: two encodings with different settings, frame by frame in
// turn, each give the bytes they give alone.
TEST(GifEncoder, InterleavedStatesKeepTheirOwnSettings) {
    const std::vector<Image> frames = {gradient(16, 12, 0), withHole(gradient(16, 12, 3), 2, 2, 4)};
    const Settings settings[2] = {{0, 0, 1}, {128, 1, 0}};
    // Both states are open at once. Settings shared between them would let the second begin call
    // change the first encoding.
    QxfGifState states[2] = {};
    for (int k = 0; k < 2; ++k)
        ASSERT_EQ(qxf_gif_begin(&states[k], 16, 12, settings[k].gif()), 1);
    for (const Image& frame : frames)
        for (int k = 0; k < 2; ++k) {
            const Layout layout = layoutFor(frame, settings[k].bgra != 0, Pitch::tight);
            ASSERT_EQ(qxf_gif_frame(&states[k], layout.first, 5, 16, layout.pitch), 1);
        }
    for (int k = 0; k < 2; ++k) {
        QxfGifOutput out = qxf_gif_end(&states[k]);
        const std::vector<uint8_t> bytes(out.bytes, out.bytes + out.byteCount);
        qxf_gif_free(&out);
        // The reference is a separate run of encode() with the same settings.
        EXPECT_EQ(bytes, encode(frames, {5, 5}, 16, settings[k]).bytes) << "state " << k;
    }
}

TEST(GifEncoder, FileVariantWithoutFramesWritesHeaderAndTrailerInOneCall) {
    Collector collector;
    QxfGifState state{};
    ASSERT_EQ(qxf_gif_begin_to_file(&state, 4, 4, QXF_GIF_DEFAULT_SETTINGS, collect, &collector), 1);
    ASSERT_EQ(qxf_gif_end_to_file(&state), 1);
    ASSERT_EQ(collector.writes.size(), 1u);
    // The header and the trailer; giflib itself refuses a file without any image.
    ASSERT_EQ(collector.writes[0].size(), 33u);
    EXPECT_EQ(std::memcmp(collector.writes[0].data(), "GIF89a", 6), 0);
    EXPECT_EQ(collector.writes[0].back(), 0x3B);
}

TEST(GifEncoder, FailuresFreeTheStateAndLaterCallsFail) {
    const Image frame = blocks(8, 8, 0);
    {
        SCOPED_TRACE("a failing write");
        Collector collector;
        // Call 0 is the header, written during the first frame call. The second frame call then
        // tries to write the first frame and fails.
        collector.failOnCall = 1;
        QxfGifState state{};
        ASSERT_EQ(qxf_gif_begin_to_file(&state, 8, 8, QXF_GIF_DEFAULT_SETTINGS, collect, &collector), 1);
        EXPECT_EQ(qxf_gif_frame_to_file(&state, frame.rgba.data(), 1, 16, 0), 1);
        EXPECT_EQ(qxf_gif_frame_to_file(&state, frame.rgba.data(), 1, 16, 0), 0);
        EXPECT_EQ(state.listHead, nullptr);
        EXPECT_EQ(state.lzwMem, nullptr);
        // After a failure the state holds no buffers, and further calls must report 0 instead of
        // using them.
        EXPECT_EQ(qxf_gif_frame_to_file(&state, frame.rgba.data(), 1, 16, 0), 0);
        EXPECT_EQ(qxf_gif_end_to_file(&state), 0);
        EXPECT_EQ(collector.writes.size(), 1u);  // the header stays written
    }
    {
        SCOPED_TRACE("sizes a GIF cannot hold");
        // GIF stores width and height in 16 bits, so 65,535 is the limit and 65,536 the first size
        // too large. Zero and negative sizes are refused as well.
        const int32_t sizes[][2] = {{0, 5}, {5, 0}, {-3, 4}, {65536, 1}, {1, 70000}};
        for (const auto& size : sizes) {
            QxfGifState state{};
            EXPECT_EQ(qxf_gif_begin(&state, size[0], size[1], QXF_GIF_DEFAULT_SETTINGS), 0);
            EXPECT_EQ(qxf_gif_frame(&state, frame.rgba.data(), 1, 16, 0), 0);
            // Ending a state that never started gives an empty output rather than a file without
            // content.
            QxfGifOutput out = qxf_gif_end(&state);
            EXPECT_EQ(out.bytes, nullptr);
            EXPECT_EQ(out.byteCount, 0u);
        }
    }
    {
        SCOPED_TRACE("no pixels, no state, no write function");
        QxfGifState state{};
        ASSERT_EQ(qxf_gif_begin(&state, 8, 8, QXF_GIF_DEFAULT_SETTINGS), 1);
        // A missing picture counts as a failure like any other and releases the state.
        EXPECT_EQ(qxf_gif_frame(&state, nullptr, 1, 16, 0), 0);
        EXPECT_EQ(state.listHead, nullptr);
        EXPECT_EQ(qxf_gif_frame(nullptr, frame.rgba.data(), 1, 16, 0), 0);
        EXPECT_EQ(qxf_gif_begin(nullptr, 8, 8, QXF_GIF_DEFAULT_SETTINGS), 0);
        QxfGifState fileState{};
        EXPECT_EQ(qxf_gif_begin_to_file(&fileState, 8, 8, QXF_GIF_DEFAULT_SETTINGS, nullptr, nullptr), 0);
        EXPECT_EQ(qxf_gif_frame_to_file(&fileState, frame.rgba.data(), 1, 16, 0), 0);
        qxf_gif_free(nullptr);
    }
}

TEST(GifEncoder, OutputCarriesTheAllocatorContext) {
    int marker = 0;
    QxfGifState state{};
    // Must be set before the encoding begins. The pointer travels through the state into the
    // output, which outlives the state's own buffers.
    state.customAllocatorContext = &marker;
    ASSERT_EQ(qxf_gif_begin(&state, 2, 2, QXF_GIF_DEFAULT_SETTINGS), 1);
    QxfGifOutput out = qxf_gif_end(&state);
    EXPECT_EQ(out.allocatorContext, &marker);
    EXPECT_EQ(out.byteCount, 33u);
    qxf_gif_free(&out);
    // Freeing also clears the pointer, so the output no longer refers to released memory.
    EXPECT_EQ(out.bytes, nullptr);
}

}  // namespace
