/*
 * Checks the two textures an engine supplies itself: the atlas of handle images and the one-row
 * line filter table. The plain tests need no engine; they compare the static atlas description,
 * its quads and the decoded image file with the SLICES table. The fixture tests then look into a
 * running engine's resource manager, to see that both textures are captured once and hold the
 * expected bytes. decodedAtlasFile serves both halves, so the file's layout and the loaded texture
 * are judged against the same pixels.
 */
#include "tests/testkit/EngineTestSupport.hpp"

#include "engine/gpu/Texture.hpp"
#include "engine/root/EnginePersistentPathResolver.hpp"
#include "platform/foundation/FileCoordination.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/image/Image.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace pemlark::test {
namespace {

using Key = Engine::UITextureAtlasKey;

// One expected slice in atlas pixels, measured from the top left. The table's order matters: the
// geometry test compares entry i with the atlas's slice i, and the image test counts pixels by the
// same index.
struct SliceCase {
    Key key;
    int64_t x, y, w, h;
};
// The slices of the atlas image, in key order.
const SliceCase SLICES[] = {
    {Key::handle, 2, 2, 32, 32},
    {Key::pathControlHandle, 36, 2, 32, 32},
    {Key::motionPathControlHandle, 68, 2, 32, 32},
    {Key::motionPathTweenedPosition, 2, 82, 16, 16},
    {Key::gradientHandle, 45, 38, 50, 50},
    {Key::pivotHandle, 2, 40, 32, 32},
    {Key::cropCornerHandle, 102, 2, 48, 48},
    {Key::cropEdgeHandle, 102, 52, 48, 16},
};

image::Image decodedAtlasFile() {
    const Result<std::vector<std::byte>> bytes =
        readFileCoordinated(*EnginePersistentPathResolver().persistentReadPathForResource(Engine::UI_TEXTURE_ATLAS_HANDLE()));
    // EXPECT and an early return, because gtest's ASSERT macros work only in functions returning
    // void. After a failure the caller gets an empty image, which its own checks must reject
    // before reading pixels.
    EXPECT_TRUE(bytes);
    if (!bytes)
        return {};
    Result<image::Image> decoded = image::decode(*bytes);
    EXPECT_TRUE(decoded);
    return decoded ? image::uprightBGRAPixels(*decoded) : image::Image{};
}

// Rows are tightly packed with four bytes a pixel and alpha last, so (102, 2) is read at (2 · 154
// + 102) · 4 + 3 = 1643. The coordinates are not checked.
uint8_t alphaAt(const image::Image& image, int64_t x, int64_t y) {
    return uint8_t(image.pixels[size_t((y * image.width + x) * 4 + 3)]);
}

TEST(EngineAtlas, HandleNamesTheBundleImage) {
    const TextureHandle& handle = Engine::UI_TEXTURE_ATLAS_HANDLE();
    EXPECT_EQ(handle.type(), ResourceType::texture);
    EXPECT_EQ(handle.id(), GUID("com.vantorel.pemlark.ui_textures"));
    EXPECT_EQ(handle.size(), Int2(154, 100));
    EXPECT_EQ(handle.pixelFormat(), TexturePixelFormat::bgra8);
    EXPECT_FALSE(handle.mimapped());
    EXPECT_EQ(&Engine::UI_TEXTURE_ATLAS_HANDLE(), &handle);  // built once
}

TEST(EngineAtlas, GeometriesSelectTheirSlices) {
    const TextureAtlas<Key>& atlas = Engine::UI_TEXTURE_ATLAS();
    EXPECT_EQ(atlas.resolution, (Resolution{154, 100}));
    // The counts are asserted first because the loop indexes the slices by position.
    ASSERT_EQ(atlas.slices.size(), std::size(SLICES));
    ASSERT_EQ(atlas.geometries.size(), std::size(SLICES));
    for (size_t i = 0; i < std::size(SLICES); ++i) {
        const SliceCase& c = SLICES[i];
        SCOPED_TRACE(int64_t(c.key));
        EXPECT_EQ(atlas.slices[i].key, c.key);
        EXPECT_EQ(atlas.slices[i].rect, IntRect(c.x, c.y, c.w, c.h));

        const auto it = atlas.geometries.find(c.key);
        ASSERT_NE(it, atlas.geometries.end());
        const Geometry<CompositeVertex>& g = *it->second;
        EXPECT_EQ(g.primitive(), GraphicsPrimitive::triangleStrip);
        EXPECT_FALSE(g.indices());
        // Pixel edges become fractions of the 154 × 100 atlas. The first slice runs from 2 / 154 ≈
        // 0.013 to 34 / 154 ≈ 0.221 across, and from 0.02 to 0.34 down.
        const float left = float(c.x) / 154.0f, right = float(c.x + c.w) / 154.0f;
        const float top = float(c.y) / 100.0f, bottom = float(c.y + c.h) / 100.0f;
        // A unit square centred on the origin, in strip order: the two triangles share the middle
        // two vertices, so no indices are needed. Positions grow upwards while texture rows grow
        // downwards, hence the lower corners take `bottom`.
        const std::vector<CompositeVertex> expected{{{-0.5f, -0.5f}, {left, bottom}},
                                                    {{-0.5f, 0.5f}, {left, top}},
                                                    {{0.5f, -0.5f}, {right, bottom}},
                                                    {{0.5f, 0.5f}, {right, top}}};
        EXPECT_EQ(g.vertices(), expected);
        // The GPU buffer holds the same vertices.
        ASSERT_TRUE(g.buffer());
        // The length has to be right before memcmp reads four vertices from the buffer.
        ASSERT_EQ(g.buffer()->length(), sizeof(CompositeVertex) * 4);
        EXPECT_EQ(std::memcmp(g.buffer()->contents(), expected.data(), sizeof(CompositeVertex) * 4), 0);
    }
}

TEST(EngineAtlas, ImageHasTheSizeAndKeepsEveryHandleInsideItsSlice) {
    const image::Image atlas = decodedAtlasFile();
    ASSERT_EQ(atlas.width, 154);
    ASSERT_EQ(atlas.height, 100);
    // Right and bottom ends are exclusive, which matters where slices touch: pathControlHandle
    // ends at 36 + 32 = 68, and column 68 already belongs to motionPathControlHandle. No two
    // slices overlap, so the first match is the only one.
    const auto sliceOf = [](int64_t x, int64_t y) -> const SliceCase* {
        for (const SliceCase& c : SLICES)
            if (x >= c.x && x < c.x + c.w && y >= c.y && y < c.y + c.h)
                return &c;
        return nullptr;
    };
    std::array<int64_t, std::size(SLICES)> opaque{};
    for (int64_t y = 0; y < atlas.height; ++y) {
        for (int64_t x = 0; x < atlas.width; ++x) {
            const SliceCase* c = sliceOf(x, y);
            const uint8_t alpha = alphaAt(atlas, x, y);
            // The null test comes first so that the edge tests can use c, and the branch below can
            // rely on it. The first slice covers columns 2 to 33, so columns 2 and 33 must be
            // clear.
            if (!c || x == c->x || y == c->y || x == c->x + c->w - 1 || y == c->y + c->h - 1) {
                // Outside every slice and on the slices' edges: transparent, so nothing bleeds.
                EXPECT_EQ(alpha, 0) << x << ", " << y;
            } else if (alpha == 255) {
                // sliceOf returns a pointer into SLICES, so the difference is the slice's index.
                ++opaque[size_t(c - SLICES)];
            }
        }
    }
    for (size_t i = 0; i < std::size(SLICES); ++i) {
        SCOPED_TRACE(i);
        // Catches a slice left blank or an image drawn elsewhere; partly transparent pixels do not
        // count.
        EXPECT_GT(opaque[i], 20);
    }
}

TEST_F(EngineFixture, AtlasIsLoadedFromTheBundleImageAndStaysCaptured) {
    ResourceManager& manager = *engine->resourceManager();
    const TextureHandle& handle = Engine::UI_TEXTURE_ATLAS_HANDLE();
    EXPECT_EQ(manager.captureCount(handle.id()), 1u);
    const auto texture = std::dynamic_pointer_cast<Texture>(manager.getCapturedResource(handle.id()));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->releasePolicy(), ResourceReleasePolicy::destroyImmediate);
    EXPECT_EQ(texture->size(), Int2(154, 100));
    EXPECT_FALSE(texture->isPlaceholder());
    // The pixels of the PNG, premultiplied, not the magenta stand-in of a missing file.
    const image::Image atlas = decodedAtlasFile();
    EXPECT_EQ(Texture::getPixelData(*texture, std::nullopt, 0), atlas.pixels);
}

TEST_F(EngineFixture, LineFilterTextureHoldsBothTables) {
    const std::array<int, 32> tableA{0,   5,   9,   15,  21,  28,  36,  43,  52,  61,  70,
                                     79,  88,  98,  107, 117, 128, 138, 147, 158, 167, 176,
                                     185, 194, 203, 112, 119, 127, 233, 240, 245, 250};
    const std::array<int, 32> tableB{0,  1,  4,   6,   9,   12,  16,  20,  24,  29,  34,
                                     40, 46, 53,  60,  68,  76,  85,  95,  105, 115, 126,
                                     137, 149, 161, 174, 187, 200, 214, 227, 241, 255};
    // A copy, since making the second engine below changes what LINE_FILTERS_HANDLE returns.
    const TextureHandle handle = Engine::LINE_FILTERS_HANDLE().value();
    EXPECT_EQ(handle.type(), ResourceType::texture);
    EXPECT_EQ(handle.size(), Int2(32, 1));
    EXPECT_EQ(handle.pixelFormat(), TexturePixelFormat::bgra8);
    EXPECT_FALSE(handle.mimapped());

    ResourceManager& manager = *engine->resourceManager();
    EXPECT_EQ(manager.captureCount(handle.id()), 1u);
    const auto texture = std::dynamic_pointer_cast<Texture>(manager.getCapturedResource(handle.id()));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->descriptor(), TextureDescriptor::create({32, 1}, TexturePixelFormat::bgra8));

    const std::vector<std::byte> pixels = Texture::getPixelData(*texture, std::nullopt, 0);
    ASSERT_EQ(pixels.size(), 128u);
    for (size_t i = 0; i < 32; ++i) {
        SCOPED_TRACE(i);
        // In bgra8 the first byte is blue and the second green, so table A sits in blue and table
        // B in green, with red and alpha left at zero. 32 pixels of four bytes make the 128 above.
        EXPECT_EQ(int(pixels[i * 4]), tableA[i]);
        EXPECT_EQ(int(pixels[i * 4 + 1]), tableB[i]);
        EXPECT_EQ(int(pixels[i * 4 + 2]), 0);
        EXPECT_EQ(int(pixels[i * 4 + 3]), 0);
    }
    // Each engine names its own texture.
    const std::shared_ptr<Engine> second = Engine::make();
    const TextureHandle secondHandle = Engine::LINE_FILTERS_HANDLE().value();
    EXPECT_NE(secondHandle.id(), handle.id());
    EXPECT_EQ(second->resourceManager()->captureCount(secondHandle.id()), 1u);
}

}  // namespace
}  // namespace pemlark::test
