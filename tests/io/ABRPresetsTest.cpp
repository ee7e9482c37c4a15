// Brush-pack presets mapped onto brush settings, row by row of the mapping, and the dual brush.
#include "engine/io/import/ABRPresets.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace pemlark::abr {
namespace {

// Builds descriptor dictionaries in memory, runs them through the preset mapping and compares the
// resulting brush settings with defaults changed by hand. Small builders wrap a number or key in
// the Item that a dictionary holds, and the fixture supplies the texture ids and tip sizes that
// the mapping looks up. In the table test both sides begin from presetDefaults(), so the whole
// settings are compared and not just the field a row is about. The dual brush test instead edits
// one preset step by step and checks chosen fields of the result.
Item pct(double value) { return Item{UnitFloat{value, PSDUnitType::percent}}; }
Item px(double value) { return Item{UnitFloat{value, PSDUnitType::pixel}}; }
Item mode(const char* key) { return Item{EnumValue{"BlnM", key}}; }

// "pattern" has an id but no texture in the library, and the contrast row still expects its GUID,
// so the id map alone decides the grain. The two tips need library entries because their sizes
// enter into the spacing.
struct Fixture {
    TextureIds ids = {{"wide", GUID("WIDE")}, {"tall", GUID("TALL")}, {"pattern", GUID("PAT")}};
    BrushLibrary library;
    Fixture() {
        library.textures.push_back(BrushTexture{GUID("WIDE"), "", BrushTextureType::shape, {200, 100}});
        library.textures.push_back(BrushTexture{GUID("TALL"), "", BrushTextureType::shape, {100, 200}});
    }
};

// Two rules in the table are easy to miss. The tool's "Md  " wins over the preset's "BlnM", but a
// key the mapping does not know, such as "Zzzz", falls through to it. Size by pressure is 1 minus
// the minimum diameter: 30 % gives 0.7, and no minimum gives 1.
TEST(ABRPresets, RowsOfTheMapping) {
    struct Case {
        const char* what;
        Dictionary preset;
        std::function<void(BrushSettings&)> expect;  // the defaults changed as the row says
        float tipScale = 1;
    };
    // Two lambdas in the table capture this by reference, so it has to outlive the loop that calls
    // them.
    const std::string hardness0 = "pemlark.brush_texture.shape.hardness_0.0";
    // An empty lambda expects untouched defaults: hardness 150 % acts like 100 %, and a count of
    // infinity or 1e300 is dropped, as converting such a double to an integer is undefined in C++.
    // Switches differ in what their absence means. Scatter and colour dynamics need an explicit
    // true, while the texture rows work without useTexture and are stopped by an explicit false.
    const std::vector<Case> cases = {
        {"only a name", {{"Nm  ", Item{std::string("Soft")}}}, [](BrushSettings& s) { s.name = "Soft"; }},
        {"hardness 100 %", {{"Brsh", Item{Dictionary{{"Hrdn", pct(100)}}}}}, [](BrushSettings&) {}},
        {"hardness 150 %", {{"Brsh", Item{Dictionary{{"Hrdn", pct(150)}}}}}, [](BrushSettings&) {}},
        {"hardness 0 %", {{"Brsh", Item{Dictionary{{"Hrdn", pct(0)}}}}},
         [&](BrushSettings& s) { s.shapeTexture = GUID(hardness0); }, 0.4f},
        {"a tip missing from the map falls back on the hardness",
         {{"Brsh", Item{Dictionary{{"sampledData", Item{std::string("gone")}}, {"Hrdn", pct(0)}}}}},
         [&](BrushSettings& s) { s.shapeTexture = GUID(hardness0); }, 0.4f},
        {"spacing on a wide tip",
         {{"Brsh", Item{Dictionary{{"sampledData", Item{std::string("wide")}}, {"Spcn", pct(25)}}}}},
         [](BrushSettings& s) {
             s.shapeTexture = GUID("WIDE");
             s.spacing = 0.25f;
         }},
        {"spacing on a tall tip",
         {{"Brsh", Item{Dictionary{{"sampledData", Item{std::string("tall")}}, {"Spcn", pct(25)}}}}},
         [](BrushSettings& s) {
             s.shapeTexture = GUID("TALL");
             // The numbers fit a spacing measured against the longer side: 25 % of this tip's
             // width of 100 is 25, and 25 / 200 = 0.125. The wide tip gets 50 / 200 = 0.25.
             s.spacing = 0.125f;
         }},
        {"spacing of 1000 %", {{"Brsh", Item{Dictionary{{"Spcn", pct(1000)}}}}},
         [](BrushSettings& s) { s.spacing = 2; }},
        {"the tool's blend mode first",
         {{"toolOptions", Item{Dictionary{{"Md  ", mode("Mltp")}}}}, {"BlnM", mode("Scrn")}},
         [](BrushSettings& s) { s.blendMode = BlendMode::multiply; }},
        {"an unknown tool blend mode lets the preset's decide",
         {{"toolOptions", Item{Dictionary{{"Md  ", mode("Zzzz")}}}}, {"BlnM", mode("Scrn")}},
         [](BrushSettings& s) { s.blendMode = BlendMode::screen; }},
        {"brightness 75", {{"textureBrightness", Item{int32_t(75)}}},
         [](BrushSettings& s) { s.grainBrightness = 0.5f; }},
        {"brightness 75 inverted", {{"textureBrightness", Item{int32_t(75)}}, {"InvT", Item{true}}},
         [](BrushSettings& s) {
             // Brightness is divided by 150, so 75 gives 0.5, and inverting the texture flips the
             // sign. In the next row -300 would give -2 and is held at -1.
             s.grainBrightness = -0.5f;
             s.grainInverted = true;
         }},
        {"brightness -300", {{"textureBrightness", Item{int32_t(-300)}}},
         [](BrushSettings& s) { s.grainBrightness = -1; }},
        {"contrast -25 and a pattern", {{"textureContrast", Item{int32_t(-25)}},
                                        {"Txtr", Item{Dictionary{{"Idnt", Item{std::string("pattern")}}}}}},
         [](BrushSettings& s) {
             // Negative and positive contrast scale differently: -25 is divided by 50 and gives
             // -0.5, while the 50 of the next row is divided by 100 and gives 0.5.
             s.grainContrast = -0.5f;
             s.grainTexture = GUID("PAT");
         }},
        {"contrast 50", {{"textureContrast", Item{int32_t(50)}}}, [](BrushSettings& s) { s.grainContrast = 0.5f; }},
        {"texture off ignores the texture rows",
         {{"useTexture", Item{false}}, {"InvT", Item{true}},
          {"Txtr", Item{Dictionary{{"Idnt", Item{std::string("pattern")}}}}}},
         [](BrushSettings&) {}},
        {"scatter off leaves scatter alone",
         {{"scatterDynamics", Item{Dictionary{{"jitter", pct(200)}}}}, {"bothAxes", Item{false}},
          {"countDynamics", Item{Dictionary{{"jitter", pct(50)}}}}},
         [](BrushSettings&) {}},
        {"scatter on",
         {{"useScatter", Item{true}}, {"scatterDynamics", Item{Dictionary{{"jitter", pct(200)}}}},
          {"bothAxes", Item{false}}, {"countDynamics", Item{Dictionary{{"jitter", pct(50)}}}}},
         [](BrushSettings& s) {
             // 200 % stays 2, so scatter is not capped at 1. The count jitter hangs on the same
             // useScatter switch, as the row before shows.
             s.scatter = 2;
             s.scatterAllDirections = false;
             s.stampCountJitter = 0.5f;
         }},
        {"size by pressure with a minimum",
         {{"szVr", Item{Dictionary{{"bVTy", Item{int32_t(2)}}}}}, {"minimumDiameter", pct(30)}},
         [](BrushSettings& s) { s.sizePressureControl = 0.7f; }},
        {"size by pressure without a minimum", {{"szVr", Item{Dictionary{{"bVTy", Item{int32_t(2)}}}}}},
         [](BrushSettings& s) { s.sizePressureControl = 1; }},
        {"an angle without angle dynamics", {{"Brsh", Item{Dictionary{{"Angl", Item{UnitFloat{90, PSDUnitType::angle}}}}}}},
         [](BrushSettings&) {}},
        {"an angle with angle dynamics",
         {{"Brsh", Item{Dictionary{{"Angl", Item{UnitFloat{90, PSDUnitType::angle}}}}}},
          {"angleDynamics", Item{Dictionary{{"bVTy", Item{int32_t(6)}}}}}},
         [](BrushSettings& s) {
             // Degrees become radians, so 90 is about 1.5708. The angle counts only because
             // angleDynamics is present; the row before drops the same angle.
             s.baseRotation = 90.0f * 3.1415925f / 180.0f;
             s.rotationBehaviour = 1;
         }},
        {"a count", {{"Cnt ", Item{3.9}}}, [](BrushSettings& s) { s.stampCount = 3; }},
        {"a count that is not finite", {{"Cnt ", Item{std::numeric_limits<double>::infinity()}}},
         [](BrushSettings&) {}},
        {"a count beyond 64 bits", {{"Cnt ", Item{1e300}}}, [](BrushSettings&) {}},
        {"colour dynamics need their switch",
         {{"clVr", Item{Dictionary{{"jitter", pct(50)}}}}, {"H   ", pct(20)}}, [](BrushSettings&) {}},
        {"colour dynamics on",
         {{"useColorDynamics", Item{true}}, {"clVr", Item{Dictionary{{"jitter", pct(50)}}}}, {"H   ", pct(20)}},
         [](BrushSettings& s) {
             s.primarySecondaryJitter = 0.5f;
             s.hueJitter = 0.2f;
         }},
        {"flow from the tool options", {{"toolOptions", Item{Dictionary{{"flow", Item{int32_t(40)}}}}}},
         [](BrushSettings& s) { s.flow = 0.4f; }},
    };
    const Fixture fixture;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs fresh defaults, or a field set by one preset would leak into the next
        // comparison.
        BrushSettings settings = presetDefaults();
        const float tipScale = applyDescriptor(c.preset, settings, fixture.ids, fixture.library);
        BrushSettings expected = presetDefaults();
        c.expect(expected);
        // The tip scale is returned rather than stored in the settings, so the comparison of
        // settings would not notice a wrong one.
        EXPECT_NEAR(tipScale, c.tipScale, 1e-6f);
        EXPECT_EQ(settings, expected);
    }
}

TEST(ABRPresets, TheDualBrush) {
    const Fixture fixture;
    const BrushSettings main = presetDefaults();
    // The relative size is the dual's diameter over the main one, 50 / 25 = 2. No useDualBrush key
    // is given, so a missing switch counts as on.
    Dictionary preset = {{"Brsh", Item{Dictionary{{"Dmtr", px(25)}}}},
                         {"dualBrush", Item{Dictionary{{"Brsh", Item{Dictionary{{"Dmtr", px(50)}}}}}}}};
    const auto dual = dualBrush(preset, main, fixture.ids, fixture.library);
    ASSERT_TRUE(dual);
    EXPECT_EQ(dual->relativeDualBrushSize, 2);
    // The descriptor holds nothing but diameters, so this limit and the rotation jitter are not
    // read from it.
    EXPECT_EQ(dual->maxSize, 1024);
    EXPECT_EQ(dual->rotationJitter, 1);

    // This replaces the whole entry, diameter included, leaving just the switch to turn the dual
    // off.
    preset["dualBrush"] = Item{Dictionary{{"useDualBrush", Item{false}}}};
    EXPECT_FALSE(dualBrush(preset, main, fixture.ids, fixture.library));
    // A missing entry means no dual, unlike the empty dictionary further down, which still yields
    // one.
    preset.erase("dualBrush");
    EXPECT_FALSE(dualBrush(preset, main, fixture.ids, fixture.library));
    // Without diameters the dual keeps its relative size of 1.
    preset["dualBrush"] = Item{Dictionary{}};
    EXPECT_EQ(dualBrush(preset, main, fixture.ids, fixture.library)->relativeDualBrushSize, 1);
}

}  // namespace
}  // namespace pemlark::abr
