/*
 * Checks the preferences object: its defaults, the raw numbers and short key strings it is stored
 * under, and the members that compute something instead of merely holding a value. Tests that need
 * an object build their own; the touch radius limit in UIGlobals is shared by the whole process,
 * so its test clears it at the end. The pressure curve is tested first through the cache in the
 * preferences and then directly, where makeEvaluationData has to prepare the coefficients before
 * evaluate can use them. The last test encodes to JSON and decodes again while a second thread
 * keeps changing fields.
 */
#include "engine/core/Preferences.hpp"

#include "engine/core/UIGlobals.hpp"
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace pemlark::test {
namespace {

using P = Preferences;

ProjectConfig config(std::string name, int64_t w, int64_t h, float fps,
                     SmartSetupWorkflow workflow = SmartSetupWorkflow::traditional) {
    ProjectConfig c;
    c.name = std::move(name);
    c.resolution = {w, h};
    c.fps = fps;
    c.workflow = workflow;
    return c;
}

// Reduces the list to names in their order, so one comparison covers both which configs are left
// and how they are sorted. Configs in a case therefore need different names, even where size and
// fps are equal.
std::vector<std::string> names(const std::vector<ProjectConfig>& configs) {
    std::vector<std::string> out;
    for (const auto& c : configs) out.push_back(c.name);
    return out;
}

TEST(Preferences, FreshInstanceHasTheDefaults) {
    const P p;
    EXPECT_EQ(p.colorPickerTab(), P::ColorPickerTab::classic);
    EXPECT_EQ(p.settingsTab(), P::SettingsTab::general);
    // The raw number is pinned besides the enumerator, since renumbering the enumeration would
    // leave the check above passing.
    EXPECT_EQ(static_cast<int64_t>(p.settingsTab()), 0);
    EXPECT_EQ(p.librarySortOption(), P::LibrarySortOption::lastModified);
    EXPECT_EQ(static_cast<int64_t>(p.librarySortOption()), 1);
    EXPECT_TRUE(p.recentProjectConfigs().empty());
    EXPECT_TRUE(p.playAudioWhileScrubbing());
    EXPECT_TRUE(p.splitDrawingsWhenAddingNewDrawings());
    EXPECT_TRUE(p.autoAddKeyframes());
    EXPECT_TRUE(p.addKeyframeOnFirstFrame());
    EXPECT_EQ(p.defaultEasingCurve(), EasingCurve::linear());
    EXPECT_EQ(p.animationLayerMergeBehaviour(),
              P::AnimationLayerMergeBehaviour::keepOnlyAnimatedLayersSeparateIfPossible);
    EXPECT_EQ(p.effectRenderQuality(), EffectRenderQuality::high);
    EXPECT_TRUE(p.mergeVectorBrushStrokes());
    EXPECT_FALSE(p.customBrushPressureCurve());
    EXPECT_EQ(p.minimumBrushSmoothing(), 0.0f);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(p.importSettings(), (P::GeneralImportSettings{true, false}));
    EXPECT_EQ(p.psdImportSettings(), PSDImportOptions{});
    EXPECT_EQ(p.appearance(), P::Appearance::defaultValue);
    EXPECT_EQ(p.appearance().boneSelectedColor.rI(), 77);
    EXPECT_EQ(p.gestures().pageFlipOptions, PageFlipOptions{});
    EXPECT_EQ(p.gestures().autoShapeHoldDuration, 0.6);
    EXPECT_TRUE(p.customShortcuts().empty());
    EXPECT_EQ(p.editorState(), EditorState::defaultState());
    EXPECT_TRUE(p.alreadyShownQuickGuides().isEmpty());
    EXPECT_TRUE(p.followCameraDuringPlayback());
    EXPECT_FALSE(p.onionSkin());
    EXPECT_EQ(p.backup(), (P::BackupSettings{true, 20, 1440, 2}));
    // The flag goes up when setEditorState is called, so an instance with nothing but defaults
    // must not report an update.
    EXPECT_FALSE(p.didUpdateEditorState());

    const PersistentExportSettings e = p.exportSettings();
    EXPECT_EQ(e.exportTab, ExportTab::video);
    EXPECT_EQ(e.imageFileType, ExportImageFileType::png);
    EXPECT_EQ(e.gifBitDepth, 16);
    EXPECT_EQ(e.aaQuality, ExportAntialiasingQuality::high);
    EXPECT_EQ(e.psdExportOptions, PSDExportOptions{});
}

TEST(Preferences, EnumerationRawValues) {
    EXPECT_EQ(static_cast<int64_t>(P::SettingsTab::tools), 6);
    EXPECT_EQ(settingsTabFromRaw(6), P::SettingsTab::tools);
    EXPECT_EQ(settingsTabFromRaw(3), P::SettingsTab::info);
    // A number without an enumerator gives an empty result, not an unnamed enumeration value.
    EXPECT_FALSE(settingsTabFromRaw(8));
    // The order of this list is independent of the raw values: tools has raw value 6 but stands at
    // index 1. An index into the list must not be converted as if it were a raw value.
    EXPECT_EQ(P::settingsTabAllCases.front(), P::SettingsTab::general);
    EXPECT_EQ(P::settingsTabAllCases[1], P::SettingsTab::tools);
    EXPECT_EQ(brushEditorTabFromRaw(10), P::BrushEditorTab::general);
    EXPECT_FALSE(brushEditorTabFromRaw(11));
    EXPECT_FALSE(colorPickerTabFromRaw(-1));
    EXPECT_FALSE(libraryTabFromRaw(5));
    EXPECT_FALSE(effectRenderQualityFromRaw(4));
}

TEST(Preferences, CodingKeysAreExactlyTheFileKeys) {
    int count = 0;
    // Sends every key to its string and back. Two keys sharing one string would fail here, because
    // the string can lead back to just one of them.
    for (int i = 0; i < P::CODING_KEY_COUNT; ++i) {
        const auto key = static_cast<P::CodingKey>(i);
        EXPECT_EQ(preferencesCodingKeyFromString(toString(key)), key);
        ++count;
    }
    EXPECT_EQ(count, 41);
    EXPECT_EQ(toString(P::CodingKey::keyframeVisibility), "oSKSL");
    EXPECT_EQ(toString(P::CodingKey::backup), "bU");
    for (std::string_view other : {"", "V", "x", "flipCanvasX", "0", "cs"})
        EXPECT_FALSE(preferencesCodingKeyFromString(other));
}

// remember first removes every entry with the same resolution and fps, then puts the new config in
// front and keeps four. With E, A, B, C in the list, F at 1280x720 and 30 fps pushes out B and
// gives F, E, A, C; nothing falls off the end, as the removal already made room. Without a match,
// E in front of A, B, C, D makes five, and D at the end is dropped.
TEST(Preferences, RememberKeepsFourMostRecentDistinctConfigs) {
    const ProjectConfig A = config("A", 1920, 1080, 24), B = config("B", 1280, 720, 30), C = config("C", 800, 600, 12),
                        D = config("D", 2048, 2048, 24), E = config("E", 640, 480, 60);
    struct Case {
        const char* label;
        std::vector<ProjectConfig> before;
        ProjectConfig remembered;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {"full list drops the oldest", {A, B, C, D}, E, {"E", "A", "B", "C"}},
        {"same size and fps replaces, name and workflow ignored",
         {E, A, B, C},
         config("F", 1280, 720, 30, SmartSetupWorkflow::keyframing),
         {"F", "E", "A", "C"}},
        {"two matches both go", {A, config("A2", 1920, 1080, 24), B}, config("G", 1920, 1080, 24), {"G", "B"}},
        {"other fps kept", {A}, config("H", 1920, 1080, 25), {"H", "A"}},
        {"empty list", {}, A, {"A"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        P p;
        // Set directly, so that a case can start with two equal configs in the list, a state that
        // remember does not build by itself.
        p.setRecentProjectConfigs(c.before);
        p.remember(c.remembered);
        EXPECT_EQ(names(p.recentProjectConfigs()), c.after);
    }
}

// Below the threshold the expected limits follow 40 + 50 * sensitivity, with negative values taken
// as 0: 0.25 gives 40 + 12.5 = 52.5, and -2 gives 40. From 0.999 upwards there is no limit at all,
// which an empty optional expresses.
TEST(Preferences, TouchSensitivitySetsTheRadiusLimit) {
    struct Case {
        float sensitivity;
        std::optional<double> limit;
    };
    const Case cases[] = {
        {1.0f, std::nullopt}, {0.999f, std::nullopt}, {5.0f, std::nullopt}, {0.25f, 52.5},
        {0.5f, 65.0},         {0.0f, 40.0},           {-2.0f, 40.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sensitivity);
        P p;
        auto g = p.gestures();
        g.touchSensitivity = c.sensitivity;
        p.setGestures(g);
        // No case expects 123, so a refresh that did nothing would be noticed, also where the
        // limit has to disappear. Setting it after setGestures makes the refresh alone answer for
        // the result.
        UIGlobals::setTouchMajorRadiusLimit(123.0);
        p.refreshTouchMajorRadiusLimit();
        const auto limit = UIGlobals::touchMajorRadiusLimit();
        // Stops when just one side has a limit, so the comparison below never reads an empty
        // optional.
        ASSERT_EQ(limit.has_value(), c.limit.has_value());
        if (limit) {
            EXPECT_NEAR(*limit, *c.limit, 1e-4);
        }
    }
    UIGlobals::setTouchMajorRadiusLimit(std::nullopt);
}

// The coefficients are built on the first read, kept for later reads and dropped by the setter.
// The cached getter shows what is kept without building anything.
TEST(Preferences, PressureCurveEvaluationDataIsCachedUntilTheCurveIsSet) {
    P p;
    EXPECT_FALSE(p.customBrushPressureCurveEvaluationData());
    EXPECT_FALSE(p.cachedCustomBrushPressureCurveEvaluationData());

    p.setCustomBrushPressureCurve(CubicSplineControlCurve{});  // (0, 0), (1, 1)
    auto data = p.customBrushPressureCurveEvaluationData();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->ks.size(), 4u);  // two points + 2
    // For the line from (0, 0) to (1, 1) the end slopes solve 2 k0 + k1 = 3 and k0 + 2 k1 = 3, so
    // both are 1.
    EXPECT_NEAR(data->ks[0], 1.0f, 1e-6);
    EXPECT_NEAR(data->ks[1], 1.0f, 1e-6);
    EXPECT_EQ(data->ks[2], 0.0f);
    EXPECT_TRUE(p.cachedCustomBrushPressureCurveEvaluationData());

    // Setting the same curve drops the cache; the next read builds it again.
    p.setCustomBrushPressureCurve(p.customBrushPressureCurve());
    EXPECT_FALSE(p.cachedCustomBrushPressureCurveEvaluationData());
    EXPECT_EQ(p.customBrushPressureCurveEvaluationData(), data);

    // Removing the curve must take its coefficients along, or a read would still return those of
    // the old curve.
    p.setCustomBrushPressureCurve(std::nullopt);
    EXPECT_FALSE(p.customBrushPressureCurveEvaluationData());
}

TEST(Preferences, PressureCurveSlopes) {
    // Through (0, 0), (0.5, 0.8), (1, 1) the natural spline rises steeply, then flattens:
    // 4 k0 + 2 k1 = 9.6, 2 k0 + 8 k1 + 2 k2 = 12, 2 k1 + 4 k2 = 2.4.
    CubicSplineControlCurve three{{{0, 0}, {0.5f, 0.8f}, {1, 1}}};
    // The caller sizes the buffer before the call: one entry per control point plus two, here 3 +
    // 2 = 5.
    CubicSplitControlCurveEvaluationData data{std::vector<float>(5, 0.0f)};
    three.makeEvaluationData(data);
    // Put into the three equations, these slopes give 7.6 + 2 = 9.6, 3.8 + 8 + 0.2 = 12 and 2 +
    // 0.4 = 2.4.
    EXPECT_NEAR(data.ks[0], 1.9f, 1e-5);
    EXPECT_NEAR(data.ks[1], 1.0f, 1e-5);
    EXPECT_NEAR(data.ks[2], 0.1f, 1e-5);

    // Coincident x values leave their infinite coefficients out: every slope stays finite.
    CubicSplineControlCurve duplicate{{{0, 0}, {0.5f, 0.2f}, {0.5f, 0.6f}, {1, 1}}};
    CubicSplitControlCurveEvaluationData d2{std::vector<float>(6, 0.0f)};
    duplicate.makeEvaluationData(d2);
    for (float k : d2.ks) EXPECT_TRUE(std::isfinite(k));

    // Fewer than two points compute nothing.
    CubicSplineControlCurve one{{{0.3f, 0.7f}}};
    // Filled with 9 instead of 0, so that writing zeros would also count as a change.
    CubicSplitControlCurveEvaluationData d1{std::vector<float>(3, 9.0f)};
    one.makeEvaluationData(d1);
    EXPECT_EQ(d1.ks, std::vector<float>(3, 9.0f));
}

TEST(Preferences, PressureCurveEvaluation) {
    auto dataFor = [](const CubicSplineControlCurve& curve) {
        CubicSplitControlCurveEvaluationData data{std::vector<float>(curve.controlPoints.size() + 2, 0.0f)};
        curve.makeEvaluationData(data);
        return data;
    };
    const CubicSplineControlCurve identity;
    const auto identityData = dataFor(identity);
    // Steps of 0.125 are exact in binary floating point, so the loop really reaches 1.0 and tests
    // the right end too.
    for (float x = 0; x <= 1.0f; x += 0.125f) EXPECT_NEAR(identity.evaluate(identityData, x), x, 1e-6) << x;

    const CubicSplineControlCurve three{{{0, 0}, {0.5f, 0.8f}, {1, 1}}};
    const auto threeData = dataFor(three);
    EXPECT_NEAR(three.evaluate(threeData, 0.5f), 0.8f, 1e-6);
    // Outside the control points the curve does not extrapolate: it holds the y of the nearest end
    // point, 0 on the left and 1 on the right.
    EXPECT_EQ(three.evaluate(threeData, -0.2f), 0.0f);
    EXPECT_EQ(three.evaluate(threeData, 1.3f), 1.0f);
    float previous = 0;
    // Starts one step in, because the curve is 0 at x = 0 and the first strict comparison is
    // already against 0.
    for (float x = 0.02f; x < 1; x += 0.02f) {
        const float y = three.evaluate(threeData, x);
        EXPECT_GT(y, previous) << "a smooth rise at " << x;
        previous = y;
    }

    // With no points the input comes back unchanged, even outside 0 to 1; with one point the
    // result is that point's y for the x tried. Neither case needs coefficients, hence the empty
    // data.
    const CubicSplineControlCurve none{{}};
    EXPECT_EQ(none.evaluate({}, -3.5f), -3.5f);
    const CubicSplineControlCurve one{{{0.3f, 0.7f}}};
    EXPECT_EQ(one.evaluate({}, 0.9f), 0.7f);

    const CubicSplineControlCurve duplicate{{{0, 0}, {0.5f, 0.2f}, {0.5f, 0.6f}, {1, 1}}};
    const auto duplicateData = dataFor(duplicate);
    // The range runs past both ends and across x = 0.5, where the segment between the two middle
    // points has no width to divide by.
    for (float x = -0.1f; x <= 1.1f; x += 0.05f) EXPECT_TRUE(std::isfinite(duplicate.evaluate(duplicateData, x))) << x;
}

TEST(Preferences, EditorStateAndQuickGuides) {
    P p;
    EditorState state;
    state.snappingEnabled = false;
    p.setEditorState(state);
    EXPECT_TRUE(p.didUpdateEditorState());
    EXPECT_FALSE(p.editorState().snappingEnabled);

    p.setAlreadyShownQuickGuides(P::QuickGuideOptions{P::QuickGuideOptions::effects.rawValue |
                                                      P::QuickGuideOptions::parallax.rawValue});
    // Each option is a bit, and the two together make 8 + 2 = 10.
    EXPECT_EQ(p.alreadyShownQuickGuides().rawValue, 10);
    p.resetAllQuickGuides();
    EXPECT_EQ(p.alreadyShownQuickGuides().rawValue, 0);
}

// The saving thread encodes while the main thread changes fields: every snapshot is whole.
TEST(Preferences, EncodingWhileAnotherThreadChangesFields) {
    P p;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done.load(); ++i) {
            // Reading, changing and setting back are separate steps. No update is lost, because
            // this is the one thread that writes.
            auto g = p.gestures();
            g.touchSensitivity = static_cast<float>(i % 7) / 7.0f;
            p.setGestures(g);
            // Nine widths take turns while the list holds four, so the new config never matches
            // one still listed: once the list is full, each call both inserts and drops an entry.
            p.remember(config(std::to_string(i), 100 + i % 9, 100, 24));
            auto s = p.customShortcuts();
            s[KeyboardShortcutEditorAction::export_] = {KeyboardModifierKey{1}, std::to_string(i % 10)};
            p.setCustomShortcuts(std::move(s));
        }
    });
    for (int i = 0; i < 300; ++i) {
        const json::Value doc = p.toJson();
        // Decoding is the check for a whole snapshot: a half-changed one could show up as a
        // decoding error or as a list over its maximum.
        auto back = P::fromJson(doc);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_LE((*back)->recentProjectConfigs().size(), P::MAX_RECENT_PROJECT_CONFIGS);
    }
    // Has to come before join, since the writer loops until it sees the flag.
    done = true;
    writer.join();
}

}  // namespace
}  // namespace pemlark::test
