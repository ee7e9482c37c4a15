// The export choices one project keeps in its edit state.
#include "engine/core/PersistentExportSettings.hpp"
#include "platform/json/Json.hpp"

#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

namespace pemlark::test {
namespace {

// Five keys are written even when empty, four of them as null; "vC" is left out until a codec is
// set, so absence has two forms on disk.
TEST(PerProjectExportSettings, EncodesAbsentFieldsAsNullExceptTheCodec) {
    EXPECT_EQ(PerProjectExportSettings{}.toJson().dump(), R"({"v":1,"re":null,"cI":null,"iA":null,"iT":null})");

    PerProjectExportSettings s;
    s.resolution = Resolution{1280, 720};
    s.clipIdForResolution = GUID("clip");
    s.includeAudio = false;
    s.includeTransparency = true;
    s.videoCodec = ExportVideoCodec::proRes4444;
    const json::Value doc = s.toJson();
    // The codec is stored as its raw number, not as a name.
    EXPECT_EQ(doc.find("vC")->dump(), "2");
    const auto back = PerProjectExportSettings::fromJson(doc);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, s);
}

TEST(PerProjectExportSettings, Decoding) {
    struct Case {
        const char* text;
        bool ok;
    };
    // An absent "iT" or "vC" reads as unset, but "re" and "iA" have to be present even if null.
    // Codec numbers are checked against the known cases, so 3 fails the whole read.
    const Case cases[] = {
        {R"({"v":1,"re":null,"cI":null,"iA":true})", true},  // "iT" and "vC" may be missing
        {R"({"v":1,"re":null,"cI":null})", false},           // "iA" is required, null or not
        {R"({"v":1,"cI":null,"iA":null})", false},
        {R"({"v":1,"re":null,"cI":null,"iA":null,"vC":3})", false},  // no such codec
        {R"({"v":1,"re":null,"cI":null,"iA":null,"vC":null})", true},
        {R"({"v":1,"re":{"w":4,"h":2},"cI":"A","iA":null,"iT":false,"vC":1})", true},
        {R"([1])", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto s = PerProjectExportSettings::fromJson(parsed(c.text));
        EXPECT_EQ(bool(s), c.ok) << (s ? "" : s.error().message);
    }
    // A missing key leaves its optional empty, which is distinct from a stored false.
    const auto partial = PerProjectExportSettings::fromJson(parsed(R"({"v":1,"re":null,"cI":null,"iA":true})"));
    EXPECT_FALSE(partial->includeTransparency);
    EXPECT_FALSE(partial->videoCodec);
    EXPECT_EQ(partial->includeAudio, true);

    // The required keys are there, so the refusal can come from the version alone.
    const auto newer = PerProjectExportSettings::fromJson(parsed(R"({"v":2,"re":null,"cI":null,"iA":null})"));
    ASSERT_FALSE(newer);
    EXPECT_NE(newer.error().message.find("Unsupported version: 2 > 1"), std::string::npos) << newer.error().message;
}

}  // namespace
}  // namespace pemlark::test
