// Brush textures from pictures: grey, luminance and alpha pictures fitted below the library's
// side, and their storing: the entry and its grey PNG file, or neither when the file cannot be
// written.
#include "engine/io/import/BrushTextureImport.hpp"

#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace pemlark {
namespace {

// Each pixel is four bytes in the order blue, green, red, alpha, with no padding between rows. The
// arguments come in that same order, so 0, 0, 255, 255 is opaque red, not blue.
image::Image filled(int64_t width, int64_t height, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    image::Image picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(size_t(width * height * 4));
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i] = std::byte(b);
        picture.pixels[i + 1] = std::byte(g);
        picture.pixels[i + 2] = std::byte(r);
        picture.pixels[i + 3] = std::byte(a);
    }
    return picture;
}

TEST(BrushTextureImport, PicturesAreGreyAndFitBelowTheLimit) {
    image::Image silhouette = filled(4, 1, 0, 0, 0, 0);
    // Byte 7 is the alpha of pixel 1 (4 + 3). Its colour bytes stay 0 like the others', so alpha
    // alone tells it apart.
    silhouette.pixels[7] = std::byte(255);  // the second pixel opaque black
    struct Case {
        const char* what;
        image::Image image;
        int64_t width, height;
        uint8_t first;  // the first pixel's grey
    };
    // Red gives 127 and blue 77, where a plain average of the channels would give 85 for both: the
    // channels are weighted.
    const std::vector<Case> cases = {
        {"a colour photo scaled by half", filled(2048, 1024, 0, 0, 255, 255), 1024, 512, 127},
        {"grey at the limit is redrawn to fit", filled(1024, 1024, 90, 90, 90, 255), 1024, 1024, 90},
        {"grey below the limit kept as it is", filled(1023, 1023, 90, 90, 90, 255), 1023, 1023, 90},
        {"colour below the limit at its own size", filled(1023, 1023, 255, 0, 0, 255), 1023, 1023, 77},
        {"a clear background gives a white silhouette", silhouette, 4, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto picture = makeBrushTextureImage(c.image);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->width, c.width);
        EXPECT_EQ(picture->height, c.height);
        EXPECT_NEAR(int(picture->pixels[0]), int(c.first), 1);
    }
    // Grey comes from alpha here, as the colours, all black, would give four zeros. The loop has
    // already asserted a result for this picture, so it can be dereferenced.
    EXPECT_EQ(makeBrushTextureImage(silhouette)->pixels, (std::vector<uint8_t>{0, 255, 0, 0}));
    EXPECT_FALSE(makeBrushTextureImage(image::Image{}));

    // Tips are fitted only when larger than the side.
    const auto tip = fittedBrushTextureImage(image::GreyImage{2000, 500, std::vector<uint8_t>(2000 * 500, 3)});
    // The longer side sets the scale: 1024 / 2000 = 0.512, and 500 × 0.512 = 256.
    EXPECT_EQ(tip.width, 1024);
    EXPECT_EQ(tip.height, 256);
    EXPECT_EQ(fittedBrushTextureImage(image::GreyImage{1024, 1, std::vector<uint8_t>(1024, 3)}).width, 1024);
}

TEST(BrushTextureImport, StoringAddsTheEntryAndItsGreyFile) {
    testing::TempDirectory directory;
    // Neither folder exists yet; storing has to make both levels.
    const auto textures = directory.path() / "Brushes" / "Textures";
    Atomic<BrushLibrary> library;
    const image::GreyImage picture{3, 2, {0, 50, 100, 150, 200, 250}};
    const Result<BrushTexture> first = storeBrushTexture(library, textures, picture, "", BrushTextureType::shape);
    const Result<BrushTexture> second = storeBrushTexture(library, textures, picture, "Grain", BrushTextureType::grain);
    ASSERT_TRUE(first && second);
    // The same picture stored twice must get two ids, since the id names the file and a shared one
    // would let the second overwrite the first.
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(second->name, "Grain");
    EXPECT_EQ(second->resolution, (Resolution{3, 2}));
    EXPECT_EQ(library.value().textures, (std::vector<BrushTexture>{*first, *second}));

    const auto file = textures / (first->id.text() + ".png");
    std::string out;
    ASSERT_EQ(test::runShell("identify -format '%wx%h %[channels] %z' " + test::shellQuoted(file.string()), &out), 0)
        << out;
    EXPECT_EQ(out, "3x2 gray 8");
}

TEST(BrushTextureImport, AFailedWriteLeavesNoEntry) {
    testing::TempDirectory directory;
    const auto blocker = directory.path() / "Textures";
    // A regular file in the folder's place makes the write fail even for root, whom permission
    // bits would not stop.
    std::ofstream(blocker) << "a file where the folder should be";
    Atomic<BrushLibrary> library;
    const Result<BrushTexture> stored =
        storeBrushTexture(library, blocker, image::GreyImage{1, 1, {9}}, "tip", BrushTextureType::shape);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().code, ErrorCode::writeFailed);
    EXPECT_TRUE(library.value().textures.empty());
    // An empty picture cannot be encoded: nothing is added.
    const Result<BrushTexture> empty = storeBrushTexture(library, blocker, image::GreyImage{}, "", BrushTextureType::shape);
    ASSERT_FALSE(empty);
    // The blocker is still in place, yet the error is the encoder's: encoding comes before the
    // step that needs the folder.
    EXPECT_EQ(empty.error().code, ErrorCode::encodeFailed);
    EXPECT_TRUE(library.value().textures.empty());
}

}  // namespace
}  // namespace pemlark
