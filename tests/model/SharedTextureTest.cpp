/*
 * Checks how shared textures and their owners compare, hash and travel through their stored form.
 * Textures come from one small builder, so a test states just the parts it varies. The stored-form
 * test encodes a value, looks at its keys, decodes it again and then walks a table of texts that
 * must be refused, each with its error code. Ids come from short readable texts, so equal texts
 * mean equal ids.
 */
#include "engine/model/values/SharedTexture.hpp"

#include "platform/json/Codec.hpp"
#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace pemlark::shared_texture_test {
namespace {

using test::g;
using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;

SharedTexture sharedTextureOf(const char* id, IntRect area, Int2 size = {4, 4},
                              TexturePixelFormat format = TexturePixelFormat::bgra8) {
    return SharedTexture{TextureHandle(g(id), size, format), area};
}

TEST(SharedTexture, EqualityAndHashFollowTheTextureIdAndArea) {
    const SharedTexture base = sharedTextureOf("t", {1, 2, 3, 4});
    // Size and format both differ from the defaults of 4 by 4 and bgra8, so the equality below
    // holds only if neither takes part in comparing or hashing.
    const SharedTexture otherSize = sharedTextureOf("t", {1, 2, 3, 4}, {9, 9}, TexturePixelFormat::rgba16);
    EXPECT_EQ(base, otherSize);
    EXPECT_EQ(base.hash(), otherSize.hash());
    EXPECT_EQ(base.id(), g("t"));
    // Each variant changes one thing against the base: the last number of the area, its first
    // number, or the texture id.
    for (const SharedTexture& different : {sharedTextureOf("t", {1, 2, 3, 5}), sharedTextureOf("t", {0, 2, 3, 4}),
                                           sharedTextureOf("u", {1, 2, 3, 4})})
        EXPECT_NE(base, different);

    const Owner layer{OwnerType::layer, g("x")};
    const Owner clipboard{OwnerType::clipboard, g("x")};
    EXPECT_NE(layer, clipboard);
    // The third owner repeats the first by value, so three insertions leave two entries. That
    // needs equality and hash to agree on both type and id.
    std::unordered_set<Owner> owners{layer, clipboard, Owner{OwnerType::layer, g("x")}};
    EXPECT_EQ(owners.size(), 2u);
}

TEST(SharedTexture, StoredFormsCarryTheirKeysAndRejectNewerVersions) {
    const SharedTexture texture = sharedTextureOf("t", {1, 2, 3, 4});
    const json::Value encoded = texture.toJson();
    EXPECT_EQ(test::keysOf(encoded), (std::set<std::string>{"v", "tx", "cA"}));
    EXPECT_EQ(*encoded.find("v"), json::Value(1));
    EXPECT_EQ(SharedTexture::fromJson(encoded).value(), texture);
    const Owner history{OwnerType::history, g("layer##token")};
    const json::Value owner = history.toJson();
    EXPECT_EQ(test::keysOf(owner), (std::set<std::string>{"v", "t", "l"}));
    // The owner type is stored as a plain number, 2 for history, so renumbering the enum would
    // change what existing records mean.
    EXPECT_EQ(*owner.find("t"), json::Value(2));
    EXPECT_EQ(Owner::fromJson(owner).value(), history);
    writeRecordForCheck("sharedTexture", encoded);

    struct Case {
        const char* label;
        const char* text;
        bool owner;
        ErrorCode code;
    };
    const Case cases[] = {
        {"texture v2", R"({"v":2,"tx":{"v":1,"id":"t","sz":{"x":1,"y":1}},"cA":{"o":{"x":0,"y":0},"s":{"x":1,"y":1}}})",
         false, ErrorCode::unsupportedVersion},
        {"texture without cA", R"({"v":1,"tx":{"v":1,"id":"t","sz":{"x":1,"y":1}}})", false, ErrorCode::notFound},
        {"owner v2", R"({"v":2,"t":1,"l":"x"})", true, ErrorCode::unsupportedVersion},
        {"owner type 4", R"({"v":1,"t":4,"l":"x"})", true, ErrorCode::invalid},
        {"owner type negative", R"({"v":1,"t":-1,"l":"x"})", true, ErrorCode::invalid},
        {"owner without l", R"({"v":1,"t":1})", true, ErrorCode::notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const json::Value value = test::parsed(c.text);
        // The error is taken without first asking whether decoding failed, so a row belongs here
        // only if its text is refused.
        const Error error = c.owner ? Owner::fromJson(value).error() : SharedTexture::fromJson(value).error();
        EXPECT_EQ(error.code, c.code) << error.message;
    }
}

}  // namespace
}  // namespace pemlark::shared_texture_test
