/*
 * Builds small audio chunks in memory, has them rendered and reads the resulting pixels back as
 * bar heights. The handles come from a stub clip, the tests make chunks from them and fill in
 * samples, and the renderer fetches and gives back those chunks through two closures that count
 * every call. The counts and the recorded order let a test check how the renderer treats chunks as
 * well as what it draws. A last test fills rectangles on a bitmap context directly, without the
 * renderer.
 */
#include "engine/media/WaveformRenderer.hpp"

#include "engine/media/AudioChunk.hpp"
#include "platform/graphics/BitmapContext.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace pemlark {
namespace {

constexpr int64_t FRAMES_PER_CHUNK = AudioChunkHandle::FRAMES_PER_CHUNK;

class Clip final : public AudioChunkProvider {
public:
    double duration() const override { return 20; }
    std::optional<std::filesystem::path> getAudioDataURL() const override { return std::nullopt; }
};

// Chunks kept by the test and the bookkeeping of the renderer's closures.
struct Chunks {
    std::vector<std::shared_ptr<AudioChunk>> all;
    // The counters include lookups that find nothing, because they change before the search
    // starts.
    int held = 0, mostHeld = 0, captures = 0, releases = 0;
    // Chunk positions in the order of capture: a chunk starting at frame FRAMES_PER_CHUNK is
    // recorded as 1.
    std::vector<int64_t> order;

    // Both closures capture this, so the Chunks object must stay in place and alive until the
    // render call returns.
    WaveformRenderer::GetAndCaptureChunk get() {
        return [this](const AudioChunkHandle& h) {
            ++captures;
            mostHeld = std::max(mostHeld, ++held);
            for (const auto& c : all)
                if (c->id() == h.id()) {
                    order.push_back(c->startFrame() / FRAMES_PER_CHUNK);
                    return c;
                }
            return std::shared_ptr<AudioChunk>();
        };
    }
    WaveformRenderer::ReleaseChunk release() {
        return [this](const std::shared_ptr<AudioChunk>&) {
            ++releases;
            --held;
        };
    }
};

// The frame range includes its last frame, so a count of 2 ends at 2 * FRAMES_PER_CHUNK - 1 and
// gives two chunks. The GUID is the same on every call, which lets chunks made from one call be
// found by the handles of another.
std::vector<AudioChunkHandle> handles(int64_t count) {
    return Clip().getChunkHandles({AudioChunkParentClipType::audio, GUID("W"), {0, count * FRAMES_PER_CHUNK - 1}, {}});
}

// Fills the chunk's first frames with samples alternating between low and high.
void fill(AudioChunk& chunk, int64_t frames, int16_t low, int16_t high) {
    AudioBuffer& b = chunk.audioBuffer();
    for (int64_t f = 0; f < frames; ++f) {
        // Each frame holds two interleaved samples, both given the same value: frame 3 is odd and
        // writes high to indexes 6 and 7.
        b.samples()[2 * f] = (f % 2) ? high : low;
        b.samples()[2 * f + 1] = (f % 2) ? high : low;
    }
    b.setValidFrameCount(frames);
}

// Heights of the white bars, column by column (0 for none).
std::vector<int64_t> barHeights(const image::Image& image) {
    std::vector<int64_t> heights(static_cast<size_t>(image.width), 0);
    // Pixels are four bytes with alpha last. In an image 10 wide, the alpha of column 3, row 2 is
    // byte (2 * 10 + 3) * 4 + 3 = 95. Only full alpha counts, so a partly covered pixel would not
    // add to the height.
    for (int64_t x = 0; x < image.width; ++x)
        for (int64_t y = 0; y < image.height; ++y)
            if (image.pixels[static_cast<size_t>((y * image.width + x) * 4 + 3)] == std::byte{255}) ++heights[x];
    return heights;
}

TEST(WaveformRenderer, NothingToDrawGivesNoImage) {
    Chunks chunks;
    EXPECT_FALSE(WaveformRenderer::render({}, {}, chunks.get(), chunks.release()));
    EXPECT_EQ(chunks.captures, 0);
    // One chunk still decoding: captured, released, no image.
    for (const auto& h : handles(1)) chunks.all.push_back(std::make_shared<AudioChunk>(h));
    WaveformRenderer::Options options;
    options.lastFrame = FRAMES_PER_CHUNK - 1;
    EXPECT_FALSE(WaveformRenderer::render(options, handles(1), chunks.get(), chunks.release()));
    EXPECT_EQ(chunks.captures, 1);
    // Captures and releases must balance even when the render yields no image.
    EXPECT_EQ(chunks.releases, 1);
}

TEST(WaveformRenderer, BarHeightsFollowThePeakToPeakSpan) {
    struct Case {
        const char* label;
        int16_t low, high;
        int64_t height, top;
    };
    // Full range asks for 90 points and half range for half of that, 45. In an image 50 high the
    // 45-point bar leaves five rows over, two above and three below, hence a top of 2.
    const Case cases[] = {{"half range", -16384, 16383, 45, 2}, {"full range", -32768, 32767, 50, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Chunks chunks;
        for (const auto& h : handles(1)) chunks.all.push_back(std::make_shared<AudioChunk>(h));
        fill(*chunks.all[0], FRAMES_PER_CHUNK, c.low, c.high);
        WaveformRenderer::Options options;
        options.width = 10;
        options.lastFrame = 999;  // 200 interleaved samples a column, every one read
        const auto image = WaveformRenderer::render(options, handles(1), chunks.get(), chunks.release());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 10);
        EXPECT_EQ(image->height, 50);
        const auto heights = barHeights(*image);
        for (const int64_t h : heights) EXPECT_EQ(h, c.height);  // a 90-point bar is clipped to 50
        // The bar is centred: its first row.
        const auto alpha = [&](int64_t x, int64_t y) { return image->pixels[static_cast<size_t>((y * 10 + x) * 4 + 3)]; };
        EXPECT_EQ(alpha(0, c.top), std::byte{255});
        // A bar starting at row 0 has no row above it, and the index would go negative.
        if (c.top > 0) {
            EXPECT_EQ(alpha(0, c.top - 1), std::byte{0});
        }
        // A row is 10 pixels of 4 bytes, so top * 40 is the first colour byte of column 0 in the
        // bar's first row.
        EXPECT_EQ(image->pixels[0 + static_cast<size_t>(c.top * 40)], std::byte{255});  // white
    }
}

TEST(WaveformRenderer, GapsPartlyDecodedChunksAndChunkOrder) {
    Chunks chunks;
    for (const auto& h : handles(2)) chunks.all.push_back(std::make_shared<AudioChunk>(h));
    fill(*chunks.all[0], FRAMES_PER_CHUNK / 2, -10000, 10000);  // half of the first chunk decoded
    fill(*chunks.all[1], FRAMES_PER_CHUNK, -10000, 10000);

    // Width 10, gap 1: bars in the even columns only.
    WaveformRenderer::Options gapped;
    gapped.width = 10;
    gapped.gap = 1;
    gapped.lastFrame = 9999;
    const auto a = WaveformRenderer::render(gapped, handles(1), chunks.get(), chunks.release());
    ASSERT_TRUE(a);
    const auto ha = barHeights(*a);
    for (int64_t x = 0; x < 10; ++x) EXPECT_EQ(ha[x] > 0, x % 2 == 0) << x;

    // One chunk with its first half decoded: bars in the first half of the columns.
    WaveformRenderer::Options half;
    half.width = 20;
    half.lastFrame = FRAMES_PER_CHUNK - 1;
    const auto b = WaveformRenderer::render(half, {handles(1)[0]}, chunks.get(), chunks.release());
    ASSERT_TRUE(b);
    const auto hb = barHeights(*b);
    // Twenty columns span the whole chunk, so the decoded half ends where column 10 begins.
    for (int64_t x = 0; x < 20; ++x) EXPECT_EQ(hb[x] > 0, x < 10) << x;

    // Two chunks given in descending order: drawn first to second, one held at a time.
    chunks.order.clear();
    auto reversed = handles(2);
    std::reverse(reversed.begin(), reversed.end());
    WaveformRenderer::Options both;
    both.width = 40;
    both.lastFrame = 2 * FRAMES_PER_CHUNK - 1;
    const auto c = WaveformRenderer::render(both, reversed, chunks.get(), chunks.release());
    ASSERT_TRUE(c);
    EXPECT_EQ(chunks.order, (std::vector<int64_t>{0, 1}));
    // mostHeld is not reset between renders, so this covers all three of them.
    EXPECT_EQ(chunks.mostHeld, 1);
    EXPECT_EQ(chunks.held, 0);
    const auto hc = barHeights(*c);
    // Each chunk gets 20 of the 40 columns. The first is decoded only halfway, which leaves
    // columns 10 to 19 empty.
    for (int64_t x = 0; x < 40; ++x) EXPECT_EQ(hc[x] > 0, x < 10 || x >= 20) << x;
}

TEST(BitmapContext, FillsRectanglesAndRefusesBadSizes) {
    auto context = graphics::BitmapContext::make(8, 4);
    ASSERT_TRUE(context);
    (*context)->setFillColor(graphics::Color::white());
    // The second rectangle reaches past the surface on three sides and is cut to columns 6 and 7
    // over the full height. The one with a NaN width must draw nothing, which pixel (0, 0) shows.
    const graphics::Rect rects[] = {{{1, 1}, {2, 2}}, {{6, -5}, {4, 100}}, {{0, 0}, {NAN, 1}}};
    (*context)->fill(rects);
    const image::Image image = (*context)->makeImage();
    ASSERT_EQ(image.pixels.size(), 8u * 4 * 4);
    const auto at = [&](int x, int y) { return image.pixels[static_cast<size_t>((y * 8 + x) * 4)]; };
    EXPECT_EQ(at(1, 1), std::byte{255});
    EXPECT_EQ(at(2, 2), std::byte{255});
    // The 2 by 2 rectangle at (1, 1) ends before column 3 and row 3.
    EXPECT_EQ(at(3, 3), std::byte{0});
    EXPECT_EQ(at(7, 0), std::byte{255});  // clipped to the surface
    EXPECT_EQ(at(0, 0), std::byte{0});
    for (const auto& [w, h] : {std::pair<int64_t, int64_t>{0, 5}, {5, -1}, {40000, 1}})
        EXPECT_FALSE(graphics::BitmapContext::make(w, h));
}

}  // namespace
}  // namespace pemlark
