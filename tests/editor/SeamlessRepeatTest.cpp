// The seamless texture repeat through the animation editor on a real project: the new layer's
// place, area and selection, pixels whose opposite edges meet, one step, and no capture left.
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "engine/editor/commands/Rasterize.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pemlark {
namespace {

class SeamlessRepeatTest : public test::PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        state().selectedAnimationLayer = GUID("paint");
    }
    // One 8-bit channel of a BGRA word.
    static int channel(uint32_t pixel, int c) { return int((pixel >> (8 * c)) & 0xFF); }
};

TEST_F(SeamlessRepeatTest, TheNewLayerTilesWithoutSeamsAndComesLastSelected) {
    // Blue grows to the right, green downwards: hard seams where the source repeats.
    const IntRect area{{5, 4}, {32, 24}};
    const auto ramp = [&](Int2 p) {
        const uint32_t x = uint32_t(p.x - area.origin.x) * 8, y = uint32_t(p.y - area.origin.y) * 10;
        return 0xFF000000u | (y << 8) | x;
    };
    pixelLayer("below");
    const auto source = pixelLayer("src", filled(area, ramp));
    const size_t stepsBefore = history().undoStack().size();

    seamlessRepeatTexture(editor(), {source->id()});
    ASSERT_EQ(drawing->layers.size(), 3u);
    const GUID made = drawing->layers.back();
    EXPECT_NE(made, source->id());
    EXPECT_EQ(ed().selectedLayer(), made);
    EXPECT_EQ(history().undoStack().size(), stepsBefore + 1);
    const auto layer = std::dynamic_pointer_cast<PixelLayer>(clip().layers[made]);
    ASSERT_TRUE(layer);
    const auto texture = textureOf(*layer);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->contentArea, area);
    EXPECT_EQ(texture->texture.size(), area.size);

    const test::LayerImage got = imageOf(made);
    const int64_t w = area.size.x, h = area.size.y;
    const auto at = [&](int64_t x, int64_t y) { return got.pixels[size_t(y * w + x)]; };
    // Each seam is no rougher than the steps inside the tile (plus a level of rounding).
    int inner = 0;
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x + 1 < w; ++x) inner = std::max(inner, std::abs(channel(at(x, y), 0) - channel(at(x + 1, y), 0)));
    for (int64_t y = 0; y < h; ++y)
        EXPECT_LE(std::abs(channel(at(0, y), 0) - channel(at(w - 1, y), 0)), inner + 1) << "row " << y;
    int innerY = 0;
    for (int64_t y = 0; y + 1 < h; ++y)
        for (int64_t x = 0; x < w; ++x) innerY = std::max(innerY, std::abs(channel(at(x, y), 1) - channel(at(x, y + 1), 1)));
    for (int64_t x = 0; x < w; ++x) {
        EXPECT_LE(std::abs(channel(at(x, 0), 1) - channel(at(x, h - 1), 1)), innerY + 1) << "column " << x;
        EXPECT_EQ(channel(at(x, 0), 3), 255);
    }
    EXPECT_GT(std::abs(channel(ramp(area.origin), 0) - channel(ramp(area.origin + Int2{w - 1, 0}), 0)), 4 * inner)
        << "the source itself has a seam";
    expectNoCaptureLeft();
}

TEST_F(SeamlessRepeatTest, ASourceWithoutPixelsChangesNothing) {
    pixelLayer("empty");
    for (const char* id : {"empty", "paint", "missing"}) {
        SCOPED_TRACE(id);
        seamlessRepeatTexture(editor(), {GUID(id)});
        EXPECT_EQ(drawing->layers.size(), 1u);
        EXPECT_TRUE(history().undoStack().empty());
    }
}

}  // namespace
}  // namespace pemlark
