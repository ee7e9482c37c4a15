/*
 * Checks how guide settings, the project edit state and its per-clip parts are written to JSON and
 * read back, which stored documents are refused, and which defaults new states get. Most round
 * trips build a state, write it, read it and compare with ==, so they are only as strong as that
 * equality; the onion skin test checks its equality and hash field by field. Hand-written texts
 * stand for documents of earlier versions. The short keys and raw enum numbers in them are the
 * stored form, so changing one affects projects already saved.
 */
#include "engine/model/project/GuidesAndRulerState.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "platform/json/Codec.hpp"

#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace pemlark {
namespace {

TEST(ProjectStateTest, FreshGuideStateRoundTripsAndLeavesDefaultsOut) {
    GuidesAndRulerState state(Float2{1920, 1080});
    const json::Value written = state.toJson();
    // Just the six settings objects are there. The enabled flag, the guide type and other
    // top-level values still have their defaults and are left out.
    EXPECT_EQ(test::keysOf(written), (std::set<std::string>{"grS", "isS", "peS", "elS", "reS", "syS"}));
    const json::Value* grid = written.find("grS");
    ASSERT_NE(grid, nullptr);
    // Leaving out goes by the stored default, not by the default of a new guide. A new grid has
    // size 60 while a missing size reads as 1, so it must be written; op matches its stored
    // default and is absent.
    EXPECT_EQ(grid->find("s")->toInt().valueOr(0), 60);
    EXPECT_EQ(grid->find("op"), nullptr);
    auto read = GuidesAndRulerState::fromJson(written);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, state);
    // The array is indexed by the raw guide type, and 2 is the perspective guide.
    EXPECT_EQ(read->guideSettings[2].perspectiveMode, PerspectiveDrawingGuideMode::twoPoint);

    state.guidesEnabled = true;
    state.guideType = DrawingGuideType::symmetry;
    state.assistedDrawing = false;
    // The type has to be set first, because this call edits the settings of whichever guide is
    // selected at that moment.
    state.updateSelectedGuideSettings([](DrawingGuideSettings& s) { s.symmetryMode = SymmetryDrawingGuideMode::octagon; });
    // Goes through text this time, so printing and parsing are covered as well as the value tree.
    auto again = GuidesAndRulerState::fromJson(test::parsed(state.toJson().dump()));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, state);
    EXPECT_EQ(again->getSelectedGuideSettings().symmetryMode, SymmetryDrawingGuideMode::octagon);
}

TEST(ProjectStateTest, GuideSettingsReadDefaultsAndRejectBadDocuments) {
    auto empty = drawingGuideSettingsFromJson(test::parsed("{}"));
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, storedDefaultDrawingGuideSettings());
    EXPECT_EQ(empty->size, 1);
    EXPECT_EQ(empty->opacity, 0.15f);
    DrawingGuideSettings nearBlack = storedDefaultDrawingGuideSettings();
    // So dark a red has the same stored form as black, the default. The key is therefore left out
    // and the colour comes back as exactly 0, not 0.001.
    nearBlack.color = RGBColor(0.001f, 0, 0);
    EXPECT_EQ(drawingGuideSettingsToJson(nearBlack).find("c"), nullptr);
    EXPECT_EQ(drawingGuideSettingsFromJson(drawingGuideSettingsToJson(nearBlack))->color.r(), 0.0f);

    const json::Value full = GuidesAndRulerState(Float2{100, 100}).toJson();
    struct Case {
        const char* label;
        const char* key;
        json::Value value;
        bool remove;
    };
    // One case drops a required object, one gives a guide type just past the last valid number, 5,
    // and one puts text where another type belongs.
    const Case cases[] = {
        {"missing settings object", "peS", json::Value(), true},
        {"guide type out of range", "gT", json::Value(6), false},
        {"wrong type", "gE", json::Value("yes"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        json::Value broken = json::Value::object();
        // Copies member by member in order to skip the key under test. For the other two cases the
        // key is set afterwards, which adds it, since a fresh state leaves both out.
        for (const auto& [k, v] : full.members())
            if (!(c.remove && k == c.key)) broken.set(k, v);
        if (!c.remove) broken.set(c.key, c.value);
        EXPECT_FALSE(GuidesAndRulerState::fromJson(broken).ok());
    }
}

TEST(ProjectStateTest, GuideKindsHaveTheirDefaultsNamesAndSelection) {
    const DrawingGuideSettings ellipse = getDefaultSettings(DrawingGuideType::ellipse, Float2{1920, 1080});
    // The guide sits in the middle of the canvas, at 1920 / 2 and 1080 / 2. Its shape is a square
    // of 324, which is 0.3 of the height.
    EXPECT_EQ(ellipse.origin, Float2(960, 540));
    EXPECT_EQ(ellipse.shapeSize, Float2(324, 324));
    const DrawingGuideSettings perspective = getDefaultSettings(DrawingGuideType::perspective, Float2{1920, 1080});
    // The points scale with the canvas: 384 and 1536 are 0.2 and 0.8 of the width at half height,
    // and the third lies at half the width and 0.8 of the height.
    EXPECT_EQ(perspective.origin, Float2(384, 540));
    EXPECT_EQ(perspective.origin2, Float2(1536, 540));
    EXPECT_EQ(perspective.origin3, Float2(960, 864));

    GuidesAndRulerState state(Float2{1920, 1080});
    state.guideType = DrawingGuideType::ellipse;
    EXPECT_EQ(state.getSelectedGuideSettings(), state.ellipseGuideSettings());
    const GuidesAndRulerState before = state;
    state.updateSelectedGuideSettings([](DrawingGuideSettings& s) { s.opacity = 0.5f; });
    EXPECT_EQ(state.ellipseGuideSettings().opacity, 0.5f);
    // Puts the old ellipse settings back. If the whole state then equals the copy, the update
    // touched no other guide and no other field.
    state.guideSettings[static_cast<size_t>(DrawingGuideType::ellipse)] = before.ellipseGuideSettings();
    EXPECT_EQ(state, before) << "only the selected kind's settings changed";

    EXPECT_EQ(axisCount(SymmetryDrawingGuideMode::mirror), 1);
    EXPECT_EQ(axisCount(SymmetryDrawingGuideMode::quadrant), 2);
    EXPECT_EQ(axisCount(SymmetryDrawingGuideMode::octagon), 4);
    EXPECT_EQ(description(DrawingGuideType::isometric), "Isometric");
    EXPECT_EQ(description(PerspectiveDrawingGuideMode::threePoint), "3-Point");
    EXPECT_EQ(description(SymmetryDrawingGuideMode::octagon), "Octagon");
    EXPECT_EQ(description(RulerType::line), "Straight Edge");
    EXPECT_EQ(drawingGuideTypeFromRaw(5), DrawingGuideType::symmetry);
    // The numbers tried are the first past the end or below zero. The result is empty instead of
    // an enum value that does not exist, which lets the reader refuse the document.
    EXPECT_FALSE(drawingGuideTypeFromRaw(6));
    EXPECT_FALSE(perspectiveDrawingGuideModeFromRaw(3));
    EXPECT_FALSE(symmetryDrawingGuideModeFromRaw(-1));
    EXPECT_FALSE(rulerTypeFromRaw(3));

    // "gT" of 5 reads as the symmetry guide.
    json::Value symmetry = state.toJson();
    symmetry.set("gT", json::Value(5));
    EXPECT_EQ(GuidesAndRulerState::fromJson(symmetry)->guideType, DrawingGuideType::symmetry);
}

TEST(ProjectStateTest, DefaultEditStateIsWrittenWithItsRequiredKeysOnly) {
    const json::Value written = ProjectEditState{}.toJson();
    // The first 41 characters end right before the value of sCL. They fix the order of the keys
    // and show that an empty selection is written as null rather than left out.
    EXPECT_EQ(written.dump().substr(0, 41), R"({"v":6,"cF":1,"sC":null,"sAL":null,"sCL":)");
    EXPECT_EQ(test::keysOf(written), (std::set<std::string>{"v", "cF", "sC", "sAL", "sCL", "oS", "pCS", "exS"}));
    auto read = ProjectEditState::fromJson(written);
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, ProjectEditState{});
}

TEST(ProjectStateTest, EditStateRoundTripsSelectionsPerClipStatesAndKeptDocuments) {
    ProjectEditState state;
    state.currentFrame = 12;
    state.selectedClip = GUID("C1");
    state.selectedDrawing = GUID("D1");
    state.secondarySelectedAnimationLayers = {GUID("L1"), GUID("L2")};
    state._legacyCollapsedContentLayerGroups = {GUID("G1")};
    state.effectsEnabled = false;
    // The selection is kept per track, a layer together with a channel, so the key itself has to
    // survive the round trip too.
    state.selectedKeyframeIndices[KeyframeTrack{GUID("L1"), KeyframeChannel::channel("pos")}] = {1, 2};
    // Present but holding defaults. It must come back as present, which differs from having no
    // export settings at all.
    state.exportSettings = PerProjectExportSettings{};
    state.perClipState[GUID("C1")] = perClipEditState(SmartSetupWorkflow::keyframing, 24);
    // The index operator creates the state for C2 with its defaults, so one clip with workflow
    // values and one nearly untouched clip are read back together.
    state.perClipState[GUID("C2")].customTimelineHeight = 140.5;
    auto read = ProjectEditState::fromJson(test::parsed(state.toJson().dump()));
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(*read, state);
    const PerClipEditState& keyframing = read->perClipState.at(GUID("C1"));
    // At 24 frames per second, keyframing gives 5 seconds: 24 * 5 = 120 frames. The width shares
    // 960 among 8.5 seconds, and 24 * 8.5 = 204.
    EXPECT_EQ(keyframing.defaultDrawingDuration, 120);
    EXPECT_DOUBLE_EQ(keyframing.singleFrameWidth, 960.0 / 204.0);
    EXPECT_EQ(keyframing.newDrawingStartLocation, NewDrawingStartLocation::firstFrame);
}

TEST(ProjectStateTest, ANewClipStartsWithItsWorkflowsDefaults) {
    struct Case {
        SmartSetupWorkflow workflow;
        float fps;
        int64_t duration;
        NewDrawingStartLocation start;
        double frameWidth;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Keyframing takes 5 seconds and drops the fraction: 12.5 gives 62.5 and then 62, 0.3 gives
    // 1.5 and then 1. A result below 1, or one too large for the integer as with 1e30, becomes 1.
    // The width has no such limit, so a rate of 0 gives infinity and -24 a negative width. The
    // traditional rows do not depend on the rate: 24 and 60 give the same.
    const Case cases[] = {
        {SmartSetupWorkflow::traditional, 24, 1, NewDrawingStartLocation::currentFrame, 80},
        {SmartSetupWorkflow::traditional, 60, 1, NewDrawingStartLocation::currentFrame, 80},
        {SmartSetupWorkflow::keyframing, 24, 120, NewDrawingStartLocation::firstFrame, 960.0 / 204.0},
        {SmartSetupWorkflow::keyframing, 12.5f, 62, NewDrawingStartLocation::firstFrame, 960.0 / 106.25},
        {SmartSetupWorkflow::keyframing, 0.3f, 1, NewDrawingStartLocation::firstFrame, 960.0 / (0.3f * 8.5)},
        {SmartSetupWorkflow::keyframing, 0.4f, 2, NewDrawingStartLocation::firstFrame, 960.0 / (0.4f * 8.5)},
        {SmartSetupWorkflow::keyframing, 0, 1, NewDrawingStartLocation::firstFrame, inf},
        {SmartSetupWorkflow::keyframing, -24, 1, NewDrawingStartLocation::firstFrame, 960.0 / -204.0},
        {SmartSetupWorkflow::keyframing, 1e30f, 1, NewDrawingStartLocation::firstFrame, 960.0 / (1e30f * 8.5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.workflow) << " at " << c.fps << " fps");
        const PerClipEditState state = perClipEditState(c.workflow, c.fps);
        EXPECT_EQ(state.defaultWorkflow, c.workflow);
        EXPECT_EQ(state.defaultDrawingDuration, c.duration);
        EXPECT_EQ(state.newDrawingStartLocation, c.start);
        EXPECT_DOUBLE_EQ(state.singleFrameWidth, c.frameWidth);
        EXPECT_FALSE(state.onionSkinEnabled);
        // Holds for both workflows: keyframing changes the duration, start and width, but a new
        // clip still opens in the frame-by-frame timeline.
        EXPECT_EQ(state.timelineMode, TimelineMode::frameByFrame);
    }
    // Kept out of the table because the width is then not a number either, and a comparison with
    // such a value fails even against itself.
    const PerClipEditState nan = perClipEditState(SmartSetupWorkflow::keyframing, std::nanf(""));
    EXPECT_EQ(nan.defaultDrawingDuration, 1) << "a frame rate read from a file never ends the program";
}

TEST(ProjectStateTest, OlderEditStatesAndBrokenOnes) {
    const char* loop = R"({"v":1,"s":null,"e":null,"en":false,"md":0})";
    // In version 4 the onion skin switch, loop, timeline mode and frame width stood at the top
    // level. Reading moves them into the state of the selected clip, here C9.
    const std::string v4 = std::string(R"({"v":4,"cF":3,"sC":"C9","sAL":null,"sCL":null,"oSE":true,"lo":)") +
                           R"({"v":1,"s":2,"e":null,"en":true,"md":1})" +
                           R"(,"tM":1,"sFW":50.0,"cTH":null,"exS":null})";
    auto four = ProjectEditState::fromJson(test::parsed(v4));
    ASSERT_TRUE(four.ok()) << four.error().message;
    ASSERT_EQ(four->perClipState.size(), 1u);
    const PerClipEditState& legacy = four->perClipState.at(GUID("C9"));
    EXPECT_TRUE(legacy.onionSkinEnabled);
    // The loop text starts at 2, has no end, is enabled and has mode 1, the boomerang. Its v is
    // the version of the loop itself, apart from the 4 of the document.
    EXPECT_EQ(legacy.loop, (Loop{2, std::nullopt, true, LoopMode::boomerang}));
    EXPECT_EQ(legacy.timelineMode, TimelineMode::keyframes);
    // The old document has no key for this, so it takes the default.
    EXPECT_EQ(legacy.newDrawingStartLocation, NewDrawingStartLocation::currentFrame);

    // Here nothing is selected, so the clip-level values have no clip to go to and are dropped.
    // The exS object is passed over without an error, although its content is no export settings.
    const std::string v1 = std::string(R"({"v":1,"cF":1,"sC":null,"sAL":null,"sCL":null,"oSE":false,"lo":)") + loop +
                           R"(,"tM":0,"sFW":80.0,"exS":{"x":1}})";
    auto one = ProjectEditState::fromJson(test::parsed(v1));
    ASSERT_TRUE(one.ok()) << one.error().message;
    EXPECT_TRUE(one->perClipState.empty()) << "no selected clip, no per-clip state";
    EXPECT_FALSE(one->exportSettings) << "below version 3 there are no export settings";

    // The first text carries version 7, one above the 6 that is written today. The others leave
    // out a key or give one a shape that does not fit, such as a bare id in pCS or a bare number
    // in sKI.
    const char* refused[] = {
        R"({"v":7,"cF":1,"sC":null,"sAL":null,"sCL":null,"pCS":[],"exS":null})",
        R"({"v":6,"cF":1,"sC":null,"sAL":null,"sCL":null,"exS":null})",
        R"({"v":3,"cF":1,"sC":null,"sAL":null,"sCL":null,"oSE":false,"lo":{},"tM":0,"sFW":80.0,"cTH":null})",
        R"({"v":6,"cF":1,"sC":null,"sAL":null,"sCL":null,"pCS":["C1"],"exS":null})",
        R"({"v":6,"cF":1,"sC":null,"sAL":null,"pCS":[],"exS":null})",
        R"({"v":6,"cF":1,"sC":null,"sAL":null,"sCL":null,"sKI":[1],"pCS":[],"exS":null})",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ProjectEditState::fromJson(test::parsed(text)).ok());
    }
}

TEST(ProjectStateTest, OnionSkinEqualityAndHashSeeEveryField) {
    const OnionSkin base;
    struct Case {
        const char* field;
        std::function<void(OnionSkin&)> change;
    };
    // Each row has to set a value that differs from the default, or the inequality below fails.
    // Changing a default in OnionSkin can therefore mean changing its row, and a new field needs a
    // row of its own. The index 4 relies on the default lists having at least five items.
    const Case cases[] = {
        {"before", [](OnionSkin& s) { s.before = 2; }},
        {"after", [](OnionSkin& s) { s.after = 1; }},
        {"beforeColor", [](OnionSkin& s) { s.beforeColor = RGBColor(0, 0, 1); }},
        {"afterColor", [](OnionSkin& s) { s.afterColor = RGBColor(0, 0, 1); }},
        {"mode", [](OnionSkin& s) { s.mode = OnionSkin::Mode::frames; }},
        {"order", [](OnionSkin& s) { s.order = OnionSkin::Order::front; }},
        {"tintMode", [](OnionSkin& s) { s.tintMode = OnionSkin::TintMode::originalColor; }},
        {"loop", [](OnionSkin& s) { s.loop = true; }},
        {"beforeOpacities", [](OnionSkin& s) { s.beforeOpacities[4] = 0.01f; }},
        {"afterOpacities", [](OnionSkin& s) { s.afterOpacities.pop_back(); }},
        {"linkOpacitySliders", [](OnionSkin& s) { s.linkOpacitySliders = false; }},
        {"outOfPegsEnabled", [](OnionSkin& s) { s.outOfPegsEnabled = true; }},
        {"beforeOutOfPegTransforms", [](OnionSkin& s) { s.beforeOutOfPegTransforms[0] = AffineTransform(); }},
        {"afterOutOfPegTransforms", [](OnionSkin& s) { s.afterOutOfPegTransforms[4] = AffineTransform(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        OnionSkin changed = base;
        c.change(changed);
        EXPECT_NE(changed, base);
        // Hashes of different values may collide in general. For these fixed changes a difference
        // is expected, which catches a field left out of the hash.
        EXPECT_NE(changed.hash(), base.hash());
        OnionSkin same = base;
        // Applies the same change to a second copy, so two objects built separately must compare
        // equal and then hash equally, as hashed containers require.
        c.change(same);
        EXPECT_EQ(same, changed);
        EXPECT_EQ(same.hash(), changed.hash());
    }
}

TEST(ProjectStateTest, SelectionSetsJoinThePrimarySelection) {
    ProjectEditState state;
    state.secondarySelectedAnimationLayers = {GUID("A"), GUID("B")};
    // With no primary layer selected, the result is the secondary set as it stands, with no empty
    // id added.
    EXPECT_EQ(state.getSelectedAnimationLayers(), state.secondarySelectedAnimationLayers);
    state.selectedAnimationLayer = GUID("A");
    // A is now both primary and secondary and counts once, so the size stays 2.
    EXPECT_EQ(state.getSelectedAnimationLayers().size(), 2u);
    EXPECT_TRUE(state.isAnimationLayerSelected(GUID("B")));
    // The same id asked for as a drawing layer is not selected: the two kinds of layer have
    // separate selections.
    EXPECT_FALSE(state.isDrawingLayerSelected(GUID("A")));
}

}  // namespace
}  // namespace pemlark
