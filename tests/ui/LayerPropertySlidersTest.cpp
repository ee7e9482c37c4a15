// The panel's keyframed sliders on a real project: the corner radius of a path's control points
// (which points a change reaches, per-point and whole-path keyframes, the value shown at a frame,
// points gone from the path) and a text layer's size, colours, stroke, spacing and trim and a
// symbol's time (mappings between shown and stored values, tweened readers, keyframes at the
// frame, the pivot following the text inside one step), with fallbacks once the layer is gone.
#include "LayerPanelTestSupport.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/commands/TimelineState.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/root/Engine.hpp"
#include "engine/ui/properties/CornerRadiusControl.hpp"
#include "engine/ui/properties/TextAndTimeControls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using Index = Path::ControlPointIndex;

// Checks the keyframed sliders by calling their apply and read functions with a frame provider,
// then looking at the stored fields, the keyframe channels and the undo steps. SetUp gives the
// path seven control points in two subpaths and turns automatic keys off, and a test that needs
// keys turns them on or writes a channel directly with key. The selected tool and point selection
// are shared editor state that decides which points a radius change reaches, so they must be set
// before the call. Stored values are read from the layer, while tweened ones depend on the frame
// handed in.
class LayerPropertySliders : public test::LayerPanelFixture {
protected:
    // The base fixture has to be set up first, since everything here uses its engine, editor and
    // path layer. The preferences are fixed so that the keys found later are just those a test
    // asked for, with linear easing between them.
    void SetUp() override {
        LayerPanelFixture::SetUp();
        engine->preferences()->setAddKeyframeOnFirstFrame(false);
        engine->preferences()->setDefaultEasingCurve(EasingCurve::linear());
        autoKeyframes(false, TimelineMode::keyframes);
        // Two subpaths of 3 and 4 points, as evaluated at the current frame.
        Path p;
        p.subpaths.push_back({{{{0, 0}, {}, {}}, {{10, 0}, {}, {}}, {{10, 10}, {}, {}}}, true});
        p.subpaths.push_back({{{{20, 0}, {}, {}}, {{30, 0}, {}, {}}, {{30, 10}, {}, {}}, {{20, 10}, {}, {}}}, true});
        // The same path goes into the layer and into the current render data, so the stored and
        // the evaluated path agree on which points exist.
        path->path = p;
        evaluate(p);
        // With the brush and no selection area a radius change goes to the whole path, so a test
        // of selected points has to switch to the path tool.
        ed().setSelectedTool(ToolType::brush);
    }
    // Per-point radii need both conditions before they are keyed, the preference and the keyframe
    // timeline mode, so the two are set together.
    void autoKeyframes(bool on, TimelineMode mode) {
        engine->preferences()->setAutoAddKeyframes(on);
        setTimelineMode(editor(), mode);
    }
    void evaluate(const Path& p) {
        editor().currentRenderData().withRenderData<PathLayer::RenderData>(
            path->id(), [&](PathLayer::RenderData& d) { d.path = p; });
    }
    void selectPoints(std::initializer_list<Index> points) {
        state().selectedPathControlPoints = std::unordered_set<Index>(points);
    }
    // The radii are a sparse map, and a point without an entry counts as 0. A missing entry and a
    // stored zero look the same here, so a test that must tell them apart asks the map with
    // contains.
    [[nodiscard]] float radius(int64_t i, int64_t j) const {
        const auto found = path->path.cornerRadius.find({i, j});
        return found == path->path.cornerRadius.end() ? 0.0f : found->second;
    }
    // Flattens the radii in order of subpath and then point: places 0 to 2 are the first subpath
    // and 3 to 6 the second, so point (1, 2) is at place 3 + 2 = 5.
    [[nodiscard]] std::vector<float> radii() const {
        std::vector<float> out;
        for (int64_t j = 0; j < 3; ++j) out.push_back(radius(0, j));
        for (int64_t j = 0; j < 4; ++j) out.push_back(radius(1, j));
        return out;
    }
    // Writes a channel straight into the layer, without a step, creating the keyframe set if there
    // is none. Frames and values must be of equal length. The easings are filled before the frames
    // are moved away, as their number is taken from the frames.
    template <class L>
    static void key(L& layer, KeyframeChannel channel, std::vector<int64_t> frames, KeyframeValues values,
                    std::vector<EasingCurve> easings = {}) {
        if (easings.empty()) easings.assign(frames.size(), EasingCurve::linear());
        if (!layer.keyframes) layer.keyframes.emplace();
        layer.keyframes->set(channel, KeyframeChannelData{std::move(frames), std::move(easings), std::move(values)});
    }
    // The frame is captured by value, so the provider stays valid after this call returns.
    static LocalFrameProvider at(int64_t frame) {
        return [frame] { return frame; };
    }
    std::shared_ptr<SymbolLayer> addSymbol(const std::string& id) {
        auto symbol = std::make_shared<SymbolLayer>(AnimationClipHandle{GUID("inner")}, GUID(id));
        clip().layers.add(symbol);
        clip().markLayerAsAdded(symbol->id());
        return symbol;
    }
};

TEST_F(LayerPropertySliders, ACornerRadiusReachesTheSelectedPointsOnlyWithThePathToolOrASelectionArea) {
    struct Case {
        const char* name;
        ToolType tool;
        bool selectionArea;
        std::vector<Index> selected;
        std::vector<float> expected;
        size_t records;
    };
    // The second and fourth cases select the same two points and differ only in the tool: the path
    // tool changes places 1 and 5, the brush all seven. The record count is the number of points
    // reached.
    const Case cases[] = {
        {"nothing selected", ToolType::brush, false, {}, {6, 6, 6, 6, 6, 6, 6}, 7},
        {"path tool", ToolType::path, false, {{0, 1}, {1, 2}}, {0, 6, 0, 0, 0, 6, 0}, 2},
        {"selection area", ToolType::brush, true, {{1, 3}}, {0, 0, 0, 0, 0, 0, 6}, 1},
        {"another tool", ToolType::brush, false, {{0, 1}, {1, 2}}, {6, 6, 6, 6, 6, 6, 6}, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before ended with a redo and left its radii in the path, so they are cleared
        // directly for a fresh start.
        path->path.cornerRadius.clear();
        ed().setSelectedTool(c.tool);
        // A default Selection is enough, because it is the presence of an area that counts here.
        // The empty optional also removes the area of an earlier case.
        setSelection(ed(), c.selectionArea ? std::optional<Selection>(Selection{}) : std::nullopt);
        state().selectedPathControlPoints = std::unordered_set<Index>(c.selected.begin(), c.selected.end());
        const size_t before = steps();
        applyCornerRadius(weakHost(), 6, path->id(), at(0));
        EXPECT_EQ(radii(), c.expected);
        ASSERT_EQ(steps(), before + 1) << "one step for every point reached";
        EXPECT_EQ(lastStepName(), CORNER_RADIUS_EDIT_NAME);
        EXPECT_EQ(lastStepRecords(), c.records);
        // The keyframe set may be absent or present but empty, and both count as having no keys.
        EXPECT_FALSE(path->keyframes && path->keyframes->hasNonEmptyKeyframes()) << "no keys without auto-keying";
        undo();
        EXPECT_EQ(radii(), std::vector<float>(7, 0.0f));
        redo();
        EXPECT_EQ(radii(), c.expected);
    }
}

// NaN compares false with every number, so a clamp with its operands the wrong way round would let
// it through.
TEST_F(LayerPropertySliders, ACornerRadiusBelowZeroOrNotANumberIsZero) {
    for (const float v : {-3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        path->path.cornerRadius.clear();
        // The radius of 4 shows that zero is really written; a change that was merely ignored
        // would leave it standing.
        path->path.cornerRadius[{0, 0}] = 4;
        applyCornerRadius(weakHost(), v, path->id(), at(0));
        EXPECT_EQ(radii(), std::vector<float>(7, 0.0f)) << v;
    }
}

// The points are handled in order of subpath and then point, whatever order the set gives them in.
// The first missing one ends the loop, but what was already written stays and is still one step.
TEST_F(LayerPropertySliders, APerPointChangeEndsAtTheFirstSelectedPointMissingFromThePath) {
    ed().setSelectedTool(ToolType::path);
    // In ascending order: (0, 1) exists, (0, 7) does not, (1, 0) is never reached.
    selectPoints({{1, 0}, {0, 7}, {0, 1}});
    applyCornerRadius(weakHost(), 2, path->id(), at(0));
    EXPECT_EQ(radii(), (std::vector<float>{0, 2, 0, 0, 0, 0, 0}));
    // The missing point reads as 0 either way, so only the map can show that no entry was made for
    // it.
    EXPECT_FALSE(path->path.cornerRadius.contains({0, 7}));
    EXPECT_EQ(lastStepRecords(), 1u);
    // The group was closed: the next change is a step of its own.
    const size_t before = steps();
    applyCornerRadius(weakHost(), 3, path->id(), at(0));
    EXPECT_EQ(steps(), before + 1);
}

TEST_F(LayerPropertySliders, PerPointRadiiAreKeyedOnlyWhenKeysAreAddedAutomaticallyInKeyframeMode) {
    ed().setSelectedTool(ToolType::path);
    selectPoints({{0, 1}});
    // Automatic keys are on but the timeline is in frame-by-frame mode, so the radius is stored in
    // the path and no channel appears.
    autoKeyframes(true, TimelineMode::frameByFrame);
    applyCornerRadius(weakHost(), 4, path->id(), at(7));
    EXPECT_EQ(radius(0, 1), 4);
    EXPECT_FALSE(path->keyframes && path->keyframes->get(KeyframeChannel::indexChannel2("cr", 0, 1)));

    autoKeyframes(true, TimelineMode::keyframes);
    applyCornerRadius(weakHost(), 9, path->id(), at(7));
    // Each point has a channel of its own, named by its subpath and point index, so the key for
    // (0, 1) leaves the other points without one.
    const KeyframeChannelData* cr = path->keyframes ? path->keyframes->get(KeyframeChannel::indexChannel2("cr", 0, 1))
                                                    : nullptr;
    ASSERT_TRUE(cr);
    // Frame 7 is the sole key, with no companion on the first frame, in line with the preference
    // switched off in SetUp.
    EXPECT_EQ(cr->localFrames, (std::vector<int64_t>{7}));
    EXPECT_EQ(*cr->floatValues(), (std::vector<float>{9}));
}

TEST_F(LayerPropertySliders, TheRadiusShownIsThatOfTheFirstSelectedPointAtTheFrame) {
    path->path.cornerRadius[{0, 0}] = 3;
    path->path.cornerRadius[{1, 1}] = 8;
    EXPECT_EQ(cornerRadiusValue(weakHost(), path->id(), at(0)), 3) << "point (0, 0) without a selection";
    // The brush is still the tool here, yet the selection counts: the reader follows the selected
    // points where the writer would change the whole path. The points are listed in reverse to
    // show that their order is sorted out first.
    selectPoints({{1, 2}, {1, 1}});
    EXPECT_EQ(cornerRadiusValue(weakHost(), path->id(), at(0)), 8) << "(1, 1) comes first";

    selectPoints({{0, 1}});
    // The stored radius of this point is 0, so the 5 found halfway between the keys 0 and 10 can
    // only come from the channel.
    key(*path, KeyframeChannel::indexChannel2("cr", 0, 1), {0, 10}, KeyframeValues{std::vector<float>{0, 10}});
    EXPECT_FLOAT_EQ(cornerRadiusValue(weakHost(), path->id(), at(5)), 5);
    EXPECT_EQ(cornerRadiusValue(weakHost(), text->id(), at(5)), 0) << "not a path layer";
    host.reset();
    EXPECT_EQ(cornerRadiusValue(weakHost(), path->id(), at(5)), 0);
    applyCornerRadius(weakHost(), 1, path->id(), at(5));
    EXPECT_EQ(radius(0, 0), 3);
}

// When the path as a whole is keyframed, its radii live inside the keyed paths. Reading tweens the
// path first, and writing puts a complete path at the frame in place of a per-point key.
TEST_F(LayerPropertySliders, AWholePathKeyframedRadiusIsReadAndWrittenInThePathAtTheFrame) {
    Path start = path->path;
    Path end = path->path;
    start.cornerRadius[{0, 2}] = 0;
    end.cornerRadius[{0, 2}] = 10;
    // Moves point (0, 1) from x 10 to x 20 between the keys, so the shape at frame 5 differs from
    // both ends and shows where the new key got its path.
    end.subpaths[0].controlPoints[1].position = {20, 0};
    key(*path, KeyframeChannel::channel("lcp"), {0, 10}, KeyframeValues{std::vector<Path>{start, end}});
    ed().setSelectedTool(ToolType::path);
    selectPoints({{0, 2}, {4, 4}});
    EXPECT_FLOAT_EQ(cornerRadiusValue(weakHost(), path->id(), at(5)), 5);

    // Keys are always added in the whole path, the missing point skipped.
    applyCornerRadius(weakHost(), 7, path->id(), at(5));
    // Auto-keying is off in this test, yet a key is added at frame 5. It is one record because the
    // whole path is a single value of one channel.
    EXPECT_EQ(lastStepRecords(), 1u);
    const KeyframeChannelData* lcp = path->keyframes->get(KeyframeChannel::channel("lcp"));
    ASSERT_EQ(lcp->localFrames, (std::vector<int64_t>{0, 5, 10}));
    // Index 1 is the new key at frame 5, between the ones at 0 and 10.
    const Path keyed = *lcp->getValue(1)->as<Path>();
    EXPECT_EQ(keyed.cornerRadius.at({0, 2}), 7);
    EXPECT_FALSE(keyed.cornerRadius.contains({4, 4}));
    // Halfway between 10 and 20. Copying the stored path instead would give 10 and bend the
    // animation.
    EXPECT_FLOAT_EQ(keyed.subpaths[0].controlPoints[1].position.x, 15) << "the path as tweened at the frame";
    EXPECT_FALSE(path->keyframes->get(KeyframeChannel::indexChannel2("cr", 0, 2)));
    undo();
    // Undo removes the added key itself, not just the radius in it.
    EXPECT_EQ(path->keyframes->get(KeyframeChannel::channel("lcp"))->count(), 2);
}

TEST_F(LayerPropertySliders, TextSlidersMapBetweenShownAndStoredValues) {
    struct Case {
        TextLayerSlider slider;
        float moved;
        float stored;
        std::function<float()> read;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The stroke slider shows five times the stored width, so 0.5 is stored as 0.1. Font size has
    // a floor of 0.1, stroke width one of 0 and the trim a ceiling of 1, while NaN as line spacing
    // becomes 0.
    const Case cases[] = {
        {TextLayerSlider::fontSize, 40, 40, [&] { return text->fontSize; }},
        {TextLayerSlider::fontSize, 0, 0.1f, [&] { return text->fontSize; }},
        {TextLayerSlider::strokeWidth, 0.5f, 0.1f, [&] { return text->strokeWidth; }},
        {TextLayerSlider::strokeWidth, -1, 0, [&] { return text->strokeWidth; }},
        {TextLayerSlider::lineSpacing, nan, 0, [&] { return text->lineSpacing; }},
        {TextLayerSlider::lineSpacing, 1.5f, 1.5f, [&] { return text->lineSpacing; }},
        {TextLayerSlider::letterSpacing, -1, -0.2f, [&] { return text->letterSpacing; }},
        {TextLayerSlider::endTrim, 1.5f, 1, [&] { return text->endTrim; }},
        {TextLayerSlider::endTrim, 0.25f, 0.25f, [&] { return text->endTrim; }},
    };
    // The cases run on one text layer without undo between them, so a later case of the same
    // slider starts from what the earlier one stored.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(editName(c.slider)) + " " + std::to_string(c.moved));
        const size_t before = steps();
        applyTextLayerSlider(weakHost(), {c.moved, ContinuousInputState::changed}, text->id(), c.slider, at(0));
        EXPECT_FLOAT_EQ(c.read(), c.stored);
        ASSERT_EQ(steps(), before + 1);
        EXPECT_EQ(lastStepName(), editName(c.slider));
    }
    text->strokeWidth = 0.04f;
    // The same factor the other way: 0.04 stored is shown as 0.04 × 5 = 0.2.
    EXPECT_FLOAT_EQ(textLayerSliderValue(weakHost(), text->id(), TextLayerSlider::strokeWidth, at(0)), 0.2f);
}

TEST_F(LayerPropertySliders, TextReadersShowTheTweenedValueAndWritersKeyAtTheFrame) {
    // Frame 5 is halfway from 20 to 40, which gives 30 with linear easing.
    key(*text, KeyframeChannel::channel("fs"), {0, 10}, KeyframeValues{std::vector<float>{20, 40}});
    EXPECT_FLOAT_EQ(textLayerSliderValue(weakHost(), text->id(), TextLayerSlider::fontSize, at(5)), 30);
    // Both keys hold the same red, so the expected colour does not depend on how colours are
    // blended.
    key(*text, KeyframeChannel::channel("co"), {0, 10},
        KeyframeValues{std::vector<RGBAColor>{{1, 0, 0, 1}, {1, 0, 0, 1}}});
    EXPECT_EQ(textLayerColorValue(weakHost(), text->id(), TextLayerColor::fill, at(5)), Fill::color({1, 0, 0, 1}));

    autoKeyframes(true, TimelineMode::keyframes);
    applyTextLayerSlider(weakHost(), {1.25f, ContinuousInputState::changed}, text->id(), TextLayerSlider::lineSpacing,
                         at(12));
    const KeyframeChannelData* lis = text->keyframes->get(KeyframeChannel::channel("lis"));
    ASSERT_TRUE(lis);
    // The channel did not exist before, so the change has to create it, and its only key is at the
    // frame the provider gave and not at the current one.
    EXPECT_EQ(lis->localFrames, (std::vector<int64_t>{12}));
    EXPECT_EQ(lastStepName(), "action.layer_line_spacing");

    // A colour is keyed too; a gradient is ignored.
    applyTextLayerColor(weakHost(), {Fill::color({0, 0, 1, 1}), ContinuousInputState::ended}, text->id(),
                        TextLayerColor::stroke, at(3));
    EXPECT_EQ(text->keyframes->get(KeyframeChannel::channel("sc"))->localFrames, (std::vector<int64_t>{3}));
    // Colour channels hold plain colours, so a gradient has nothing it could be stored as and
    // makes no step.
    const size_t before = steps();
    applyTextLayerColor(weakHost(), {Fill::gradient({}), ContinuousInputState::ended}, text->id(),
                        TextLayerColor::fill, at(3));
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(textLayerColorValue(weakHost(), text->id(), TextLayerColor::fill, at(3)), Fill::color({1, 0, 0, 1}));
}

TEST_F(LayerPropertySliders, ADragOfTheFontSizeIsOneStepWithThePivotFollowing) {
    text->text = "Flick";
    text->fontSize = 20;
    text->transform.autoUpdatePivot = true;
    // Starting off centre also makes undo stricter: a pivot worked out again from the text would
    // not come back to (5, 5).
    text->transform.pivot = Float2{5, 5};  // away from the text's centre
    const Transform before = text->transform;
    const size_t stepsBefore = steps();
    // The open group gathers the three moves and the pivot changes that go with them. Without it
    // each move would be a step of its own, as the slider cases above show.
    begin();  // the slider's drag
    for (const float v : {25.0f, 32.0f, 40.0f})
        applyTextLayerSlider(weakHost(), {v, ContinuousInputState::changed}, text->id(), TextLayerSlider::fontSize,
                             at(0));
    end();
    EXPECT_EQ(text->fontSize, 40);
    ASSERT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(lastStepName(), "action.layer_font_size");
    const Transform after = text->transform;
    EXPECT_NE(after.pivot, before.pivot) << "the pivot moved with the text's extent";
    undo();
    EXPECT_EQ(text->fontSize, 20);
    // The whole transform is compared, so the pivot has to return to its value from before the
    // first move, not to the one left by the second.
    EXPECT_EQ(text->transform, before);
    redo();
    EXPECT_EQ(text->transform, after);
}

TEST_F(LayerPropertySliders, ASymbolsTimeIsAWholeFrameFromOne) {
    const auto symbol = addSymbol("symbol");
    struct Case {
        float moved;
        int64_t stored;
    };
    // The fraction is cut off, not rounded, and the result is held at 1 or above: 2.7 becomes 2,
    // and 0.5 becomes 0 and then 1. 1e30 does not fit into an int64_t, and converting it directly
    // would be undefined behaviour, so it has to be capped first.
    const Case cases[] = {{1.9f, 1},
                          {2.7f, 2},
                          {0.5f, 1},
                          {-40, 1},
                          {std::numeric_limits<float>::quiet_NaN(), 1},
                          {1e30f, std::numeric_limits<int64_t>::max()}};
    for (const Case& c : cases) {
        applySymbolTime(weakHost(), {c.moved, ContinuousInputState::changed}, symbol->id(), at(0));
        EXPECT_EQ(symbol->time, c.stored) << c.moved;
        EXPECT_EQ(lastStepName(), SYMBOL_TIME_EDIT_NAME);
    }
    key(*symbol, KeyframeChannel::channel("ti"), {0, 10}, KeyframeValues{std::vector<int64_t>{1, 4}});
    std::vector<float> shown;
    // Between 1 at frame 0 and 4 at frame 10 the even frames tween to 1, 1.6, 2.2, 2.8, 3.4 and 4,
    // and cutting off the fractions gives the values expected below.
    for (int64_t f = 0; f <= 10; f += 2) shown.push_back(symbolTimeValue(weakHost(), symbol->id(), at(f)));
    EXPECT_EQ(shown, (std::vector<float>{1, 1, 2, 2, 3, 4}));
}

// The fallbacks differ from slider to slider, and a layer of another class gets the same treatment
// as an id that names nothing.
TEST_F(LayerPropertySliders, TextAndTimeShowTheirFallbacksWithoutTheLayer) {
    const GUID gone("gone");
    EXPECT_EQ(textLayerSliderValue(weakHost(), gone, TextLayerSlider::fontSize, at(0)), 1);
    EXPECT_EQ(textLayerSliderValue(weakHost(), path->id(), TextLayerSlider::strokeWidth, at(0)), 5);
    EXPECT_EQ(textLayerSliderValue(weakHost(), gone, TextLayerSlider::letterSpacing, at(0)), 1);
    EXPECT_EQ(textLayerSliderValue(weakHost(), gone, TextLayerSlider::endTrim, at(0)), 0);
    EXPECT_EQ(textLayerColorValue(weakHost(), gone, TextLayerColor::fill, at(0)), Fill::color(RGBAColor::clear));
    // Zero lies outside the range a symbol's time can have, which starts at 1.
    EXPECT_EQ(symbolTimeValue(weakHost(), text->id(), at(0)), 0);
    const size_t before = steps();
    // These two ids name real layers of the wrong class, while the call after the reset has the
    // right class but no host, so both reasons for ignoring a change are covered.
    applyTextLayerSlider(weakHost(), {9, ContinuousInputState::changed}, path->id(), TextLayerSlider::fontSize, at(0));
    applySymbolTime(weakHost(), {9, ContinuousInputState::changed}, text->id(), at(0));
    host.reset();
    applyTextLayerSlider(weakHost(), {9, ContinuousInputState::changed}, text->id(), TextLayerSlider::fontSize, at(0));
    EXPECT_EQ(steps(), before);
    EXPECT_NE(text->fontSize, 9);
}

// The provider holds the editor weakly and may be called after the editor is gone, so it has to
// give a frame in that case too. An editor without a current local frame also counts as frame 0.
TEST_F(LayerPropertySliders, TheLocalFrameFollowsTheAnimationEditorAndIsZeroWithoutIt) {
    const LocalFrameProvider frame = currentLocalFrameOrZero(editor().editor());
    EXPECT_EQ(frame(), editor().currentLocalFrame().value_or(0));
    EXPECT_EQ(currentLocalFrameOrZero(std::weak_ptr<Editor>{})(), 0);
}

}  // namespace
}  // namespace pemlark
