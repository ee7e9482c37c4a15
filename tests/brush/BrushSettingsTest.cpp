/*
 * Checks how brush settings are read from and written to JSON, without the version, id and date of
 * a whole document. Text is parsed and decoded for a given document version, and settings are
 * encoded into an object and decoded again. Out-of-range numbers are clamped, while a wrong type
 * or an unknown enum value fails the whole read. The remaining tests cover colour dynamics, the
 * vector modes and the stored form of brush textures.
 */
#include "engine/brush/BrushSettings.hpp"
#include "engine/gpu/TextureHandle.hpp"

#include "platform/json/Json.hpp"
#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace pemlark::brush_settings_test {
namespace {

// The base for the comparisons in this file. Tests that need other values copy it and change the
// copy.
const BrushSettings DEFAULTS{GUID(BrushSettings::DEFAULT_SHAPE_TEXTURE), GUID(BrushSettings::DEFAULT_GRAIN_TEXTURE)};

// A parse error is returned the same way as a decoding error, so a test that expects failure
// cannot tell which step refused the text. The version is passed beside the fields because it is
// not one of them.
Result<BrushSettings> read(std::string_view text, int64_t version = 3) {
    auto v = json::parse(text);
    if (!v) return v.error();
    return BrushSettings::decodeFields(*v, version);
}

// Encoding adds keys to an object supplied by the caller, which lets a document place keys of its
// own around the settings.
json::Value written(const BrushSettings& s) {
    json::Value o = json::Value::object();
    s.encodeFields(o);
    return o;
}

TEST(BrushSettingsReading, OnlyANameGivesTheDefaultsPerVersion) {
    auto current = read(R"({"name":"Ink"})");
    ASSERT_TRUE(current) << current.error().message;
    BrushSettings expected = DEFAULTS;
    expected.name = "Ink";
    EXPECT_EQ(*current, expected);
    EXPECT_TRUE(current->pixelPerfect);
    // In version 3 the missing smoothing gives the default itself, unlike in the older versions
    // below.
    EXPECT_EQ(current->smoothing, 0.1f);

    // Below version 3 the smoothing is converted, even when the key is missing: the default
    // arrives as about 0.0970 in version 1 instead of 0.1, and a stored 1 arrives as about 0.3486
    // in version 2. The tolerance covers the rounding of these figures.
    auto v1 = read(R"({"name":"Ink","pixelPerfect":true})", 1);
    ASSERT_TRUE(v1);
    EXPECT_FALSE(v1->pixelPerfect) << "not read below version 2";
    EXPECT_NEAR(v1->smoothing, 0.0970, 1e-4);
    auto v2 = read(R"({"name":"Ink","smoothing":1})", 2);
    ASSERT_TRUE(v2);
    EXPECT_TRUE(v2->pixelPerfect);
    EXPECT_NEAR(v2->smoothing, 0.3486, 1e-4);
}

TEST(BrushSettingsReading, RangedValuesAreClamped) {
    struct Case {
        const char* json;
        // A pointer to the member lets one loop check different fields, with the JSON key and the
        // field stated side by side.
        float BrushSettings::*member;
        float expected;
    };
    // Most rows give a value outside the range and expect the nearest bound, such as a spacing of
    // 5 read as 2. The others mark differences between fields: a negative size control is kept
    // while the primary to secondary one stops at 0, and opacityTiltControl and defaultSize are
    // keys whose fields have other names. A bleedPressureControl in the text is not read at all,
    // so 0 remains.
    const Case floats[] = {
        {R"("spacing":5)", &BrushSettings::spacing, 2},
        {R"("spacing":-1)", &BrushSettings::spacing, 0},
        {R"("grainScale":0)", &BrushSettings::grainScale, 0.1f},
        {R"("flow":0)", &BrushSettings::flow, 0.01f},
        {R"("baseRotation":7)", &BrushSettings::baseRotation, 6.283185f},
        {R"("primarySecondaryPressureControl":-0.5)", &BrushSettings::primarySecondaryPressureControl, 0},
        {R"("sizePressureControl":-0.5)", &BrushSettings::sizePressureControl, -0.5f},
        {R"("opacityTiltControl":0.25)", &BrushSettings::flowTiltControl, 0.25f},
        {R"("defaultSize":3)", &BrushSettings::relativeDefaultSize, 1},
        {R"("relativeDualBrushSize":3.5)", &BrushSettings::relativeDualBrushSize, 3.5f},
        {R"("tiltControlThresholdInRadians":2)", &BrushSettings::tiltControlThresholdInRadians, 2},
        {R"("bleedPressureControl":0.5)", &BrushSettings::bleedPressureControl, 0},
    };
    for (const Case& c : floats) {
        // Adds the required name, giving for example {"name":"n","spacing":5}. Without it the read
        // would fail before the range mattered.
        auto s = read(std::string(R"({"name":"n",)") + c.json + "}");
        ASSERT_TRUE(s) << c.json << ": " << s.error().message;
        EXPECT_FLOAT_EQ((*s).*c.member, c.expected) << c.json;
    }
    struct IntCase {
        const char* json;
        int64_t BrushSettings::*member;
        int64_t expected;
    };
    // Integers are clamped at both ends like the floats: a stamp count of 0 becomes 1 and 11
    // becomes 10.
    const IntCase ints[] = {{R"("stampCount":0)", &BrushSettings::stampCount, 1},
                            {R"("stampCount":11)", &BrushSettings::stampCount, 10},
                            {R"("minSize":0)", &BrushSettings::minSize, 1},
                            {R"("maxSize":6000)", &BrushSettings::maxSize, 5000}};
    for (const IntCase& c : ints) {
        auto s = read(std::string(R"({"name":"n",)") + c.json + "}");
        ASSERT_TRUE(s) << c.json;
        EXPECT_EQ((*s).*c.member, c.expected) << c.json;
    }
}

TEST(BrushSettingsReading, FailuresFailTheWholeRead) {
    // Clamping does not extend to these: a missing name, enum values outside their set, text for a
    // number, a number for a boolean, a fraction for an integer, a wrong type inside the nested
    // options, and an array in place of the object.
    for (const char* bad : {R"({"spacing":1})", R"({"name":"n","brushMode":3})", R"({"name":"n","grainRenderingMode":2})",
                            R"({"name":"n","vectorLineCap":7})", R"({"name":"n","blendMode":29})",
                            R"({"name":"n","spacing":"wide"})", R"({"name":"n","antiAliasing":1})",
                            R"({"name":"n","stampCount":1.5})", R"({"name":"n","smoothingOptions":{"g":3}})", "[]"}) {
        EXPECT_FALSE(read(bad)) << bad;
    }
    // The blend modes have a gap: 29 is refused above, yet 200 is a valid value.
    auto passthrough = read(R"({"name":"n","blendMode":200,"spacing":null})");
    ASSERT_TRUE(passthrough);
    EXPECT_EQ(passthrough->blendMode, BlendMode::passthrough);
    EXPECT_EQ(passthrough->spacing, 0.1f) << "null keeps the default";
}

TEST(BrushSettingsWriting, KeysLeftOutAtTheirDefaultsAndRoundTrip) {
    const json::Value plain = written(DEFAULTS);
    // The last three keys are never written, whatever their value, as the end of this test shows.
    // The others are left out only while they have their defaults.
    for (const char* absent : {"tiltControlThresholdInRadians", "rollRelativeToStartOfStroke", "brushMode", "sizeRollControl",
                               "sizeCompression", "sizeTiltControlHorizStretch", "sizeTiltControlShift",
                               "relativeDualBrushSize", "flowRollControl", "bleedTiltControl", "rotationRollControl",
                               "attackRollControl", "linearInterpolation", "bleedPressureControl", "debugA"})
        EXPECT_FALSE(plain.contains(absent)) << absent;
    // The nested options are written even when nothing in them differs from the defaults, as an
    // empty object.
    EXPECT_EQ(plain.find("smoothingOptions")->dump(), "{}");
    // Pins the number of keys written for default settings. A new field that is written at its
    // default changes this count, and the number has to be updated with it.
    EXPECT_EQ(plain.size(), 72u);
    auto back = BrushSettings::decodeFields(plain, 3);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, DEFAULTS);

    BrushSettings changed = DEFAULTS;
    changed.name = "Wet round";
    changed.brushMode = BrushMode::vectorStroke;
    changed.rollRelativeToStartOfStroke = true;
    changed.sizeRollControl = -0.25f;
    changed.sizeTiltControlShift = true;
    changed.relativeDualBrushSize = 2.5f;
    changed.smoothingOptions.showGap = true;
    changed.stampCount = 4;
    changed.grainBlendMode = BlendMode::overlay;
    changed.vectorLineJoin = LineJoinStyle::bevel;
    changed.shapeTexture = GUID("custom-shape");
    changed.wetness = 0.75f;
    const json::Value text = written(changed);
    EXPECT_EQ(text.find("smoothingOptions")->dump(), R"({"g":true})");
    // Goes through text instead of decoding the object directly, so the printing and parsing of
    // the numbers is part of the round trip.
    auto again = BrushSettings::decodeFields(*json::parse(text.dump()), 3);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(*again, changed);

    // These three fields exist in memory only. Starting from the changed settings means that the
    // result must equal those, with the three back at their defaults and nothing else lost.
    BrushSettings unstored = changed;
    unstored.linearInterpolation = true;
    unstored.debugA = 0.7f;
    unstored.bleedPressureControl = 0.3f;
    auto dropped = BrushSettings::decodeFields(written(unstored), 3);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(*dropped, changed);
}

TEST(BrushSettings, ColourDynamicsAndVectorModes) {
    EXPECT_FALSE(DEFAULTS.hasColorDynamics());
    BrushSettings s = DEFAULTS;
    // The sign does not matter to this check: a negative control counts as colour dynamics too,
    // although reading from JSON would clamp it to 0.
    s.primarySecondaryPressureControl = -0.5f;
    EXPECT_TRUE(s.hasColorDynamics());
    // Starts again from the defaults so that the small hue jitter alone has to turn the answer.
    s = DEFAULTS;
    s.hueJitter = 0.01f;
    EXPECT_TRUE(s.hasColorDynamics());
    EXPECT_FALSE(isVector(BrushMode::pixel));
    EXPECT_TRUE(isVector(BrushMode::vectorShape));
    EXPECT_TRUE(isVector(BrushMode::vectorStroke));
}

TEST(BrushTextures, StoredFormAndHandle) {
    const BrushTexture t{GUID("pemlark.brush_texture.shape.round"), "Round", BrushTextureType::shape, {256, 128}};
    const json::Value stored = t.toJson();
    // The whole set of keys is compared, so an additional key fails the test just as a missing one
    // does.
    EXPECT_EQ(test::keysOf(stored), (std::set<std::string>{"v", "id", "name", "ty", "rs"}));
    auto back = BrushTexture::fromJson(*json::parse(stored.dump()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
    const TextureHandle handle = t.textureHandle();
    EXPECT_EQ(handle.id(), t.id);
    EXPECT_EQ(handle.size(), (Int2{256, 128}));
    // The pixel format and the mipmaps are not among the stored keys. The handle gets them from
    // the texture's code and only the id and size from its data.
    EXPECT_EQ(handle.pixelFormat(), TexturePixelFormat::bgra8);
    EXPECT_TRUE(handle.mimapped());

    // A newer version, a missing name, a type outside the known ones and a missing size.
    for (const char* bad : {R"({"v":2,"id":"a","name":"b","ty":0,"rs":{"w":1,"h":1}})", R"({"v":1,"id":"a","ty":0,"rs":{"w":1,"h":1}})",
                            R"({"v":1,"id":"a","name":"b","ty":2,"rs":{"w":1,"h":1}})", R"({"v":1,"id":"a","name":"b","ty":0})"}) {
        // Keeps anything the failing read prints out of the test output. GoogleTest allows one
        // capture of stdout at a time, so each must be ended before the next pass of the loop
        // begins one.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(BrushTexture::fromJson(*json::parse(bad))) << bad;
        testing::internal::GetCapturedStdout();
    }
}

}  // namespace
}  // namespace pemlark::brush_settings_test
