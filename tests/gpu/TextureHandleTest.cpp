/*
 * Checks the JSON form of texture handles, their equality by identifier, and future handles that
 * receive their texture after they are made. The helpers encode and decode through the real codec,
 * so a test compares exact text in one direction and a Result in the other. The future-handle
 * tests share a fixture with a texture pool and take a handle from unresolved to resolved, and
 * through invalidate back again. The last test expects the process to end when a texture does not
 * fit the handle that is to receive it.
 */
#include "tests/gpu/GpuResourceTestSupport.hpp"

#include "engine/gpu/FutureTextureHandle.hpp"
#include "platform/json/Codec.hpp"
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

std::string encoded(const TextureHandle& h) { return json::encode(h).dump(); }

// A parse error is passed on unchanged, so broken JSON and well-formed JSON that describes no
// valid handle both reach the caller as a failed Result.
Result<TextureHandle> decoded(std::string_view text) {
    Result<json::Value> value = json::parse(text);
    if (!value)
        return value.error();
    return TextureHandle::fromJson(*value);
}

// The pf key is left out for bgra8 and is 1, 2 or 3 for the other formats. These numbers are part
// of stored documents, so renumbering the formats would change what existing documents mean.
TEST(TextureHandle, StoredFormKeepsThePixelFormatWhenItIsNotBgra8) {
    struct Case {
        TexturePixelFormat format;
        const char* text;
    };
    const Case cases[] = {
        {TexturePixelFormat::bgra8, R"({"v":1,"id":"T-1","sz":{"x":300,"y":200}})"},
        {TexturePixelFormat::rgba16, R"({"v":1,"id":"T-1","sz":{"x":300,"y":200},"pf":1})"},
        {TexturePixelFormat::rg16Float, R"({"v":1,"id":"T-1","sz":{"x":300,"y":200},"pf":2})"},
        {TexturePixelFormat::r16Float, R"({"v":1,"id":"T-1","sz":{"x":300,"y":200},"pf":3})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(toString(c.format)));
        const TextureHandle handle(GUID("T-1"), {300, 200}, c.format);
        // Comparing the whole text also fixes the order of the keys and the absence of pf for
        // bgra8.
        EXPECT_EQ(encoded(handle), c.text);
        const Result<TextureHandle> back = decoded(c.text);
        ASSERT_TRUE(back) << back.error().message;
        // Handle equality looks at the identifier alone, so this would pass with a wrong size or
        // format; hence the separate checks below.
        EXPECT_EQ(*back, handle);
        EXPECT_EQ(back->id(), GUID("T-1"));
        EXPECT_EQ(back->size(), (Int2{300, 200}));
        EXPECT_EQ(back->pixelFormat(), c.format);
        EXPECT_EQ(back->type(), ResourceType::texture);
        // The stored text has no mipmap entry, so a decoded handle comes back without mipmaps.
        EXPECT_FALSE(back->mimapped());
    }
}

TEST(TextureHandle, DocumentsWithoutAPixelFormatNameBgra8) {
    const Result<TextureHandle> h = decoded(R"({"v":1,"id":"OLD","sz":{"x":8,"y":4}})");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->pixelFormat(), TexturePixelFormat::bgra8);
}

TEST(TextureHandle, DamagedStoredFormsAreErrors) {
    struct Case {
        const char* label;
        const char* text;
        ErrorCode code;
        // Text the error message must contain, which is the key at fault. An empty string is found
        // in any message, so those cases check the error code alone.
        const char* names;
    };
    const Case cases[] = {
        {"newer version", R"({"v":2,"id":"A","sz":{"x":1,"y":1}})", ErrorCode::unsupportedVersion, ""},
        {"no version", R"({"id":"A","sz":{"x":1,"y":1}})", ErrorCode::notFound, "v"},
        {"no id", R"({"v":1,"sz":{"x":1,"y":1}})", ErrorCode::notFound, "id"},
        {"no size", R"({"v":1,"id":"A"})", ErrorCode::notFound, "sz"},
        {"zero size", R"({"v":1,"id":"A","sz":{"x":0,"y":1}})", ErrorCode::invalid, "sz"},
        {"negative size", R"({"v":1,"id":"A","sz":{"x":5,"y":-1}})", ErrorCode::invalid, "sz"},
        {"huge size", R"({"v":1,"id":"A","sz":{"x":100000,"y":1}})", ErrorCode::invalid, "sz"},
        {"unknown format", R"({"v":1,"id":"A","sz":{"x":1,"y":1},"pf":9})", ErrorCode::invalid, "pf"},
        {"not an object", R"([1,2])", ErrorCode::invalid, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<TextureHandle> h = decoded(c.text);
        ASSERT_FALSE(h);
        EXPECT_EQ(h.error().code, c.code) << h.error().message;
        EXPECT_NE(h.error().message.find(c.names), std::string::npos) << h.error().message;
    }
    const Result<TextureHandle> newer = decoded(R"({"v":2,"id":"A","sz":{"x":1,"y":1}})");
    ASSERT_FALSE(newer);
    // The message gives the version found and then the highest one supported.
    EXPECT_EQ(newer.error().message, "Unsupported version: 2 > 1");
}

TEST(TextureHandle, EqualByIdentifierAlone) {
    const TextureHandle a(GUID("same"), {8, 8}, TexturePixelFormat::bgra8);
    // Differs from the first handle in size, format and mipmap flag, yet must be equal to it and
    // hash alike.
    const TextureHandle b(GUID("same"), {16, 4}, TexturePixelFormat::r16Float, true);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_NE(a, TextureHandle(GUID("other"), {8, 8}, TexturePixelFormat::bgra8));
    EXPECT_TRUE(b.mimapped());
    // A plain handle needs no resolving and answers with itself.
    EXPECT_EQ(a.resolvedHandle(), a);
}

struct FutureHandleTest : ::testing::Test {
    // GoogleTest builds a new fixture for each test, so no pooled memory carries over. Textures
    // held in a test's local variables are gone before the pool is destroyed.
    GPUTexturePool pool{GraphicsDevice::shared()};
    std::shared_ptr<Texture> texture(Int2 size, TexturePixelFormat format) {
        return test::makeTexture(pool, TextureDescriptor::create(size, format));
    }
};

TEST_F(FutureHandleTest, ResolvingKeepsTheFutureHandlesOwnId) {
    const auto t = texture({256, 256}, TexturePixelFormat::bgra8);
    SizedFutureTextureHandle future({256, 256}, TexturePixelFormat::bgra8);
    EXPECT_FALSE(future.isInitialized());
    EXPECT_EQ(future.resolvedHandle(), std::nullopt);
    EXPECT_NE(future.id(), t->id());
    EXPECT_EQ(future.type(), ResourceType::texture);
    // Copied before initialize, so that the later comparison would notice if resolving replaced
    // the handle's own identifier with that of the texture.
    const GUID id = future.id();
    future.initialize(*t);
    EXPECT_TRUE(future.isInitialized());
    ASSERT_TRUE(future.resolvedHandle());
    EXPECT_EQ(future.resolvedHandle()->id(), t->id());
    EXPECT_EQ(future.resolvedHandle()->size(), (Int2{256, 256}));
    EXPECT_EQ(future.id(), id);
    // Seen through the sized view.
    const SizedTextureHandle& sized = future;
    // Through the base type the handle reports its declared size and format together with its own
    // identifier, not the texture's.
    EXPECT_EQ(sized.size(), (Int2{256, 256}));
    EXPECT_EQ(sized.pixelFormat(), TexturePixelFormat::bgra8);
    EXPECT_EQ(sized.id(), id);
}

TEST_F(FutureHandleTest, InvalidateThenResolveAnew) {
    UnsizedFutureTextureHandle future;
    const TextureHandle first(GUID("first"), {4, 4}, TexturePixelFormat::bgra8);
    const TextureHandle second(GUID("second"), {2, 2}, TexturePixelFormat::rgba16);
    // initialize returns the handle itself, so calls can be chained.
    EXPECT_EQ(&future.initialize(first), &future);
    EXPECT_EQ(future.resolvedHandle(), first);
    future.invalidate();
    EXPECT_FALSE(future.isInitialized());
    future.initialize(second);
    EXPECT_EQ(future.resolvedHandle()->id(), GUID("second"));
    EXPECT_EQ(future.resolvedHandle()->pixelFormat(), TexturePixelFormat::rgba16);
    // An unsized handle takes any texture; a handle of another size may be given unchecked.
    const auto t = texture({3, 5}, TexturePixelFormat::r16Float);
    // The handle is still resolved to the second one here: initializing again replaces the target
    // without an invalidate in between.
    future.initialize(*t);
    EXPECT_EQ(future.resolvedHandle()->size(), (Int2{3, 5}));
    SizedFutureTextureHandle sized({1, 1}, TexturePixelFormat::bgra8);
    // Given a handle instead of a texture, initialize makes no comparison: a 1 × 1 bgra8 handle
    // accepts a 2 × 2 rgba16 one. The overload that takes a texture ends the process on such a
    // mismatch.
    sized.initialize(second);
    EXPECT_EQ(sized.resolvedHandle(), second);
}

TEST_F(FutureHandleTest, AnyTextureHandleHoldsEitherKind) {
    const AnyTextureHandle plain(TextureHandle(GUID("A"), {1, 1}, TexturePixelFormat::bgra8));
    ASSERT_TRUE(plain.textureHandle());
    EXPECT_FALSE(plain.unsizedFutureTextureHandle());
    const auto future = std::make_shared<UnsizedFutureTextureHandle>();
    const AnyTextureHandle later(future);
    ASSERT_TRUE(later.unsizedFutureTextureHandle());
    // The same shared object comes back, so resolving the future handle later is visible through
    // the AnyTextureHandle as well.
    EXPECT_EQ(*later.unsizedFutureTextureHandle(), future);
}

TEST_F(FutureHandleTest, ASizedHandleRefusesAnotherSizeOrFormat) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The size matches and the format alone differs, yet the message speaks of the size; one check
    // covers both.
    const auto otherFormat = texture({256, 256}, TexturePixelFormat::rgba16);
    const auto otherSize = texture({256, 255}, TexturePixelFormat::bgra8);
    SizedFutureTextureHandle future({256, 256}, TexturePixelFormat::bgra8);
    // The statement runs in a child process, so the handle in this process remains unresolved for
    // the second check.
    EXPECT_DEATH(future.initialize(*otherFormat), "Handle size needs to match the texture size!");
    EXPECT_DEATH(future.initialize(*otherSize), "Handle size needs to match the texture size!");
}

}  // namespace
}  // namespace pemlark
