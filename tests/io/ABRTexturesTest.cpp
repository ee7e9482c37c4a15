// Decoded brush-pack tips and patterns stored as library textures: sizes, kinds, names, the grey
// of RGB patterns, and a failed write that leaves no entry.
#include "engine/io/import/ABRTextures.hpp"

#include "platform/image/Image.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace pemlark::abr {
namespace {

// Feeds hand-built decoded samples to storeTexture and checks the returned entry, the library's
// texture list and the PNG on disk. The helper fills every channel byte with one value, so the
// expected grey is known in advance. Each pass through the cases has its own temporary directory
// and empty library, so the stored texture must be the library's whole list.
SampleRecord record(int64_t width, int64_t height, int channels, uint8_t value, std::string name = "") {
    std::vector<uint8_t> bytes(size_t(width * height * channels), value);
    return SampleRecord{"id", std::move(name), DecodedPixels{width, height, channels, std::move(bytes)}};
}

TEST(ABRTextures, TipsAndPatternsBecomeGreyTexturesOfTheirKind) {
    SampleRecord red = record(2, 1, 4, 0);
    red.pixels.bytes = {255, 0, 0, 17, 255, 0, 0, 17};  // the fourth byte is not read
    struct Case {
        const char* what;
        SampleRecord record;
        BrushTextureType type;
        // The stored size keeps the proportions with the longer side held to 1024: 2000 x 500
        // scaled by 1024 / 2000 gives 1024 x 256, while 1024 x 10 stays as it is.
        Resolution size;
        // Pure red expects 127, its linear luminance 0.2126 encoded back to sRGB; weighting the
        // encoded bytes directly would give a much darker grey.
        uint8_t grey;
    };
    const std::vector<Case> cases = {
        {"a 1 x 1 tip", record(1, 1, 1, 42), BrushTextureType::shape, {1, 1}, 42},
        {"a 2000 x 500 tip", record(2000, 500, 1, 42), BrushTextureType::shape, {1024, 256}, 42},
        {"a 1024 tip kept", record(1024, 10, 1, 42), BrushTextureType::shape, {1024, 10}, 42},
        {"a grey pattern at the exclusive limit", record(1024, 10, 1, 42, "Pat"), BrushTextureType::grain, {1024, 10},
         42},
        {"an RGB pattern as its luminance", red, BrushTextureType::grain, {2, 1}, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDirectory directory;
        Atomic<BrushLibrary> library;
        const auto stored = storeTexture(c.record, c.type, library, directory.path());
        ASSERT_TRUE(stored.value);
        EXPECT_EQ(stored.value->type, c.type);
        EXPECT_EQ(stored.value->name, c.record.name);
        EXPECT_EQ(stored.value->resolution, c.size);
        EXPECT_EQ(library.value().textures, std::vector<BrushTexture>{*stored.value});
        // The file is found by the entry's id, not its name, which is empty in most cases.
        std::ifstream file(directory.path() / (stored.value->id.text() + ".png"), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto decoded = image::decodePNG(std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded->width, c.size.width);
        // One pixel is enough because each sample is uniform; the tolerance of 1 covers rounding.
        EXPECT_NEAR(int(decoded->pixels[0]), int(c.grey), 1);
    }
}

TEST(ABRTextures, AFailedWriteIsItsOwnErrorAndLeavesNoEntry) {
    testing::TempDirectory directory;
    const auto blocker = directory.path() / "Textures";
    // A regular file stands where the texture folder is expected, so nothing can be created below
    // it.
    std::ofstream(blocker) << "not a folder";
    Atomic<BrushLibrary> library;
    EXPECT_EQ(codeOf(storeTexture(record(2, 2, 1, 9), BrushTextureType::shape, library, blocker).error),
              ErrorCode::writeFailed);
    EXPECT_TRUE(library.value().textures.empty());
    // An empty sample with a usable folder fails as an image, which keeps the two error codes
    // apart.
    EXPECT_EQ(codeOf(storeTexture(record(0, 0, 1, 9), BrushTextureType::shape, library, directory.path()).error),
              ErrorCode::imageFailed);
}

}  // namespace
}  // namespace pemlark::abr
