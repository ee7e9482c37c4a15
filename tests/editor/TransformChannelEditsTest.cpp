// The undoable keyframe channel rewrites: splitting "pos" into "x" and "y" and joining them back,
// and the migration of a path layer's older whole-path keyframes into per-point channels.
#include "tests/editor/EditorEditsTestSupport.hpp"

#include "engine/editor/toolhost/TransformChannelEdits.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using test::EditorEditsFixture;

// Checks rewrites that swap one set of keyframe channels for another: "pos" against "x" and "y",
// and "lcp" against per-point "cp" and "cr" channels. Each test assigns path->keyframes directly,
// which records nothing, then runs the edit and compares the channels, the number of steps and the
// save and refresh marks. Undo and redo are compared on whole KeyframeData values, so an unrelated
// channel that got lost would fail too.
const KeyframeChannel CHANNEL_POS = KeyframeChannel::channel("pos");
const KeyframeChannel CHANNEL_X = KeyframeChannel::channel("x");
const KeyframeChannel CHANNEL_Y = KeyframeChannel::channel("y");

// The three arguments are parallel: entry k of each describes the same keyframe. Nothing here
// checks that their lengths agree, so the caller must pass equal counts.
KeyframeChannelData transformEditsChannel(std::vector<int64_t> frames, std::vector<EasingCurve> easings,
                                          KeyframeValues values) {
    KeyframeChannelData d;
    d.localFrames = std::move(frames);
    d.easingCurves = std::move(easings);
    d.values = std::move(values);
    return d;
}

// "pos" at frames 0 and 10 with curved handles, and an unrelated "rot".
KeyframeData transformEditsCurvedPosition() {
    KeyframeData k;
    // The two easings differ, so mixing up their order would show, and the handles are non-zero,
    // so a join that drops them can be told from one that keeps them.
    k.set(CHANNEL_POS, transformEditsChannel({0, 10}, {EasingCurve::hold(), EasingCurve::linear()},
                                             KeyframeValues{std::vector<PathControlPoint>{
                                                 {{1, 2}, {-3, 0}, {3, 1}}, {{5, 6}, {0, -2}, {1, 1}}}}));
    k.set(KeyframeChannel::channel("rot"),
          transformEditsChannel({4}, {EasingCurve::linear()}, KeyframeValues{std::vector<float>{0.5f}}));
    return k;
}

class TransformChannelEditsTest : public EditorEditsFixture {
public:
    // Needs at least one recorded step, since it reads the back of the undo stack. A step without
    // a key reads as an empty string.
    [[nodiscard]] std::string lastStepName() const {
        return history().undoStack().back().localizationKey.value_or("");
    }
};

TEST_F(TransformChannelEditsTest, SplitIsOneNamedStepThatUndoesWholeAndRedoesAgain) {
    path->keyframes = transformEditsCurvedPosition();
    // A copy, because the edit changes path->keyframes itself; the state after the split is copied
    // for the same reason and compared after the redo.
    const KeyframeData before = *path->keyframes;

    replacePositionWithXYChannel(*path, ed());
    ASSERT_TRUE(path->keyframes);
    const KeyframeData split = *path->keyframes;
    EXPECT_EQ(split.get(CHANNEL_POS), nullptr);
    const KeyframeChannelData* x = split.get(CHANNEL_X);
    const KeyframeChannelData* y = split.get(CHANNEL_Y);
    ASSERT_TRUE(x && y);
    // The positions (1, 2) and (5, 6) give x the values 1 and 5 and y the values 2 and 6. Frames
    // and easings go to both channels unchanged, while the handles have no place in a channel of
    // floats.
    EXPECT_EQ(*x, transformEditsChannel({0, 10}, {EasingCurve::hold(), EasingCurve::linear()},
                                        KeyframeValues{std::vector<float>{1, 5}}));
    EXPECT_EQ(*y, transformEditsChannel({0, 10}, {EasingCurve::hold(), EasingCurve::linear()},
                                        KeyframeValues{std::vector<float>{2, 6}}));
    EXPECT_NE(split.get(KeyframeChannel::channel("rot")), nullptr);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastStepName(), "action.layer_split_position");
    // These two marks come with a recorded edit on the fixture's editor; the test with the bare
    // editor checks that the save mark stays off there.
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::modifyLayerProperty));
    EXPECT_TRUE(markedForSaving(path->id()));

    undo();
    EXPECT_EQ(path->keyframes, std::optional<KeyframeData>(before));
    redo();
    EXPECT_EQ(path->keyframes, std::optional<KeyframeData>(split));
}

TEST_F(TransformChannelEditsTest, SplitWithoutKeyframesLeavesEmptyChannelsAndJoinGivesZeroControls) {
    path->keyframes.reset();
    replacePositionWithXYChannel(*path, ed());
    // With nothing to split, the layer still gets keyframe data, with both channels present but
    // empty.
    ASSERT_TRUE(path->keyframes);
    ASSERT_TRUE(path->keyframes->get(CHANNEL_X) && path->keyframes->get(CHANNEL_Y));
    EXPECT_EQ(path->keyframes->get(CHANNEL_X)->count(), 0);
    EXPECT_EQ(steps(), 1u);
    undo();
    // Undo goes back to no keyframe data at all, not to an empty KeyframeData.
    EXPECT_FALSE(path->keyframes);

    // Split curved keyframes, then join: the handles are gone.
    path->keyframes = transformEditsCurvedPosition();
    replacePositionWithXYChannel(*path, ed());
    ASSERT_TRUE(canReplaceXAndYChannelsWithPosition(*path));
    replaceXAndYChannelsWithPosition(*path, ed());
    EXPECT_EQ(steps(), 2u);  // the undone split left the undo stack
    // The join is recorded under the same key as the split, so the name alone does not tell the
    // two steps apart.
    EXPECT_EQ(lastStepName(), "action.layer_split_position");
    EXPECT_EQ(path->keyframes->get(CHANNEL_X), nullptr);
    EXPECT_EQ(path->keyframes->get(CHANNEL_Y), nullptr);
    ASSERT_NE(path->keyframes->get(CHANNEL_POS), nullptr);
    // Frames, easings and coordinates survive the round trip. The controls come back as zero
    // because x and y carried only the coordinates.
    EXPECT_EQ(*path->keyframes->get(CHANNEL_POS),
              transformEditsChannel({0, 10}, {EasingCurve::hold(), EasingCurve::linear()},
                                    KeyframeValues{std::vector<PathControlPoint>{{{1, 2}, {}, {}}, {{5, 6}, {}, {}}}}));
    // Undoing the join brings the split channels back.
    undo();
    // One undo takes back the join alone, so the layer is in its split state again and "pos" is
    // still absent.
    EXPECT_NE(path->keyframes->get(CHANNEL_X), nullptr);
    EXPECT_EQ(path->keyframes->get(CHANNEL_POS), nullptr);
}

TEST_F(TransformChannelEditsTest, AJoinThatFailsItsTestChangesAndRecordsNothing) {
    const auto floats = [](std::vector<int64_t> frames, std::vector<EasingCurve> easings) {
        // The count is read before frames is moved from on the next line; swapping the two would
        // size the values from an emptied vector.
        std::vector<float> values(frames.size(), 1.0f);
        return transformEditsChannel(std::move(frames), std::move(easings), KeyframeValues{std::move(values)});
    };
    const EasingCurve linear = EasingCurve::linear(), hold = EasingCurve::hold();
    struct Case {
        const char* name;
        std::optional<KeyframeData> keyframes;
    };
    KeyframeData frames, easings, onlyX, wrongType;
    frames.set(CHANNEL_X, floats({0, 5}, {linear, linear}));
    frames.set(CHANNEL_Y, floats({0, 6}, {linear, linear}));
    easings.set(CHANNEL_X, floats({0, 5}, {linear, linear}));
    easings.set(CHANNEL_Y, floats({0, 5}, {linear, hold}));
    onlyX.set(CHANNEL_X, floats({0}, {linear}));
    wrongType.set(CHANNEL_X, floats({0}, {linear}));
    wrongType.set(CHANNEL_Y, transformEditsChannel({0}, {linear}, KeyframeValues{std::vector<int64_t>{1}}));
    // Each case breaks one condition of the join: keyframes exist, x and y share their frames,
    // their easings match, both channels are there, and both hold floats.
    const Case cases[] = {
        {"no keyframes", std::nullopt},
        {"a keyframe of x at a frame y has not", frames},
        {"different easing at one keyframe", easings},
        {"no y", onlyX},
        {"y not of floats", wrongType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        path->keyframes = c.keyframes;
        EXPECT_FALSE(canReplaceXAndYChannelsWithPosition(*path));
        // The join is called although the test above said no, which shows that it makes the check
        // itself and does not rely on its caller.
        replaceXAndYChannelsWithPosition(*path, ed());
        EXPECT_EQ(path->keyframes, c.keyframes);
        EXPECT_EQ(steps(), 0u);
    }
}

TEST_F(TransformChannelEditsTest, WithoutAHistoryOrAnimationEditorTheKeyframesChangeUnrecordedAndUnmarked) {
    Editor::Options options;
    options.pixelLayerSize = {64, 64};
    // The null argument leaves this Editor without an animation editor, yet it edits the same path
    // layer as the fixture's editor does.
    const auto bare = Editor::make(engine, canvas, clip().getLayerResolver(), nullptr, options, EditorState{});
    path->keyframes = transformEditsCurvedPosition();
    replacePositionWithXYChannel(*path, *bare);
    EXPECT_EQ(path->keyframes->get(CHANNEL_POS), nullptr);
    EXPECT_NE(path->keyframes->get(CHANNEL_X), nullptr);
    replaceXAndYChannelsWithPosition(*path, *bare);
    EXPECT_NE(path->keyframes->get(CHANNEL_POS), nullptr);
    // steps() and markedForSaving() ask the fixture, so these checks show that an edit through the
    // bare Editor reaches neither its history nor its save marks.
    EXPECT_EQ(steps(), 0u);
    EXPECT_FALSE(markedForSaving(path->id()));
}

// A square of four points; the keyframe paths vary in size and in their radii.
Path transformEditsSquare(float size, std::optional<float> radiusOfPoint2 = std::nullopt, size_t points = 4) {
    Path p;
    Path::Subpath s;
    const Float2 corners[] = {{0, 0}, {size, 0}, {size, size}, {0, size}};
    // Corners are taken in order, so points = 2 keeps (0, 0) and (size, 0). The count must not
    // exceed four, the length of the array.
    for (size_t k = 0; k < points; ++k) s.controlPoints.push_back({corners[k], {}, {}});
    s.closed = true;
    p.subpaths.push_back(s);
    // The radius is keyed by subpath 0, point 2. Without an entry the migration is expected to
    // write a radius of 0.
    if (radiusOfPoint2) p.cornerRadius[Path::ControlPointIndex{0, 2}] = *radiusOfPoint2;
    return p;
}

TEST_F(TransformChannelEditsTest, MigrationWritesPerPointChannelsAsOneStepThatUndoes) {
    path->path = transformEditsSquare(1);
    KeyframeData older;
    // The three paths differ on purpose of the checks below: the one at frame 5 has radius 3 at
    // point 2, and the one at frame 9 has only points 0 and 1.
    older.set(KeyframeChannel::channel("lcp"),
              transformEditsChannel({0, 5, 9}, {EasingCurve::linear(), EasingCurve::hold(), EasingCurve::linear()},
                                    KeyframeValues{std::vector<Path>{transformEditsSquare(10),
                                                                     transformEditsSquare(20, 3),
                                                                     transformEditsSquare(30, std::nullopt, 2)}}));
    older.set(KeyframeChannel::channel("op"),
              transformEditsChannel({0}, {EasingCurve::linear()}, KeyframeValues{std::vector<float>{1}}));
    path->keyframes = older;

    migrateLegacyPathControlPoints(ed(), *path);
    ASSERT_EQ(steps(), 1u);
    EXPECT_EQ(lastStepName(), "action.layer_path");
    const KeyframeData& now = *path->keyframes;
    EXPECT_EQ(now.get(KeyframeChannel::channel("lcp")), nullptr);
    EXPECT_NE(now.get(KeyframeChannel::channel("op")), nullptr);
    // Points 0 and 1 are in all three keyframe paths; 2 and 3 miss in the last one.
    for (int64_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const KeyframeChannelData* cp = now.get(KeyframeChannel::indexChannel2("cp", 0, k));
        const KeyframeChannelData* cr = now.get(KeyframeChannel::indexChannel2("cr", 0, k));
        ASSERT_TRUE(cp && cr);
        // Points 0 and 1 get frames 0, 5 and 9. Points 2 and 3 get only 0 and 5, as the path at
        // frame 9 lacks them.
        const size_t expected = k < 2 ? 3 : 2;
        EXPECT_EQ(cp->localFrames.size(), expected);
        EXPECT_EQ(cr->localFrames, cp->localFrames);
        // Index 1 is frame 5 for all four points, because every point exists at frames 0 and 5;
        // that lets the checks below use at(1) throughout.
        EXPECT_EQ(cp->easingCurves[1], EasingCurve::hold());
        ASSERT_TRUE(cp->values.as<PathControlPoint>());
        // The radius is left out of the expected square because control points do not hold it;
        // point 2, for example, is just (20, 20) with zero controls.
        EXPECT_EQ(cp->values.as<PathControlPoint>()->at(1),
                  transformEditsSquare(20).subpaths[0].controlPoints[size_t(k)]);
        ASSERT_TRUE(cr->floatValues());
        // Only point 2 has a radius at frame 5. The others still get a keyframe there, with the
        // value 0.
        EXPECT_EQ(cr->floatValues()->at(1), k == 2 ? 3.0f : 0.0f);
    }
    // The paths have a single subpath, so no channel may appear for subpath 1.
    EXPECT_EQ(now.get(KeyframeChannel::indexChannel2("cp", 1, 0)), nullptr);

    undo();
    EXPECT_EQ(path->keyframes, std::optional<KeyframeData>(older));
    redo();
    EXPECT_EQ(path->keyframes->get(KeyframeChannel::channel("lcp")), nullptr);
}

TEST_F(TransformChannelEditsTest, MigrationWithoutOlderPathKeyframesDoesNothing) {
    // An "lcp" channel that holds floats instead of paths is not migrated, and it must stay where
    // it is rather than be dropped.
    KeyframeData notPaths;
    notPaths.set(KeyframeChannel::channel("lcp"),
                 transformEditsChannel({0}, {EasingCurve::linear()}, KeyframeValues{std::vector<float>{1}}));
    for (const std::optional<KeyframeData>& keyframes : {std::optional<KeyframeData>(), std::optional(KeyframeData{}),
                                                         std::optional(notPaths)}) {
        path->keyframes = keyframes;
        migrateLegacyPathControlPoints(ed(), *path);
        EXPECT_EQ(path->keyframes, keyframes);
        EXPECT_EQ(steps(), 0u);
    }
}

}  // namespace
}  // namespace pemlark
