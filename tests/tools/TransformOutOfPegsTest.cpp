// An onion-skin offset's out-of-peg transform edited with the transform tool on a real editor:
// the box around the drawings shown at that offset (or the fallback square), which layers take
// part, each change written into the onion-skin settings at the offset's place, the modes shown,
// and the end of the edit.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/tools/transform/OutOfPegsEditTransformSubTool.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark::test {
namespace {

// Drives the out-of-peg edit of the transform tool through a real editor and reads the results
// back from the onion-skin settings. The fixture lays four drawings end to end, with squares at
// distinct places, so a content box shows which drawing was found. Each test enters the edit
// through the same helper: store an identity at the offset, set the index on the tool, select the
// tool, then refresh. Ending the edit clears the index, and the tool leaves the sub-tool at the
// refresh that follows.
class OutOfPegsFixture : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        paint = layerAs<StandardAnimationLayer>(clip().layers[GUID("paint")]);
        // Drawings of four frames each from frame 1; each holds a square of its own place.
        addSquare(clip(), *drawing, "sq1", Rect(0, 0, 10, 10));
        // The place follows from the start frame: 5 gives (20, 5), 9 gives (36, 9) and 13 gives
        // (52, 13), so no two boxes can be mistaken for each other.
        for (const int64_t start : {5, 9, 13}) {
            auto d = addDrawing(clip(), *paint, "paint." + std::to_string(start), start, start + 3);
            addSquare(clip(), *d, "sq" + std::to_string(start), Rect(float(start) * 4, float(start), 10, 10));
        }
        state().selectedAnimationLayer = GUID("paint");
        // Frame 5 leaves one drawing before the current one and two after it, so offset -2 has
        // nothing to show although the lists reach that far.
        editor().setCurrentFrame(5);
        OnionSkin& skin = state().onionSkin;
        skin.before = 2;
        skin.after = 2;
        skin.mode = OnionSkin::Mode::drawings;
        // This is a copy: the enabled flag reaches the editor only when the state is set back.
        PerClipEditState perClip = editor().perClipEditState();
        perClip.onionSkinEnabled = true;
        editor().setPerClipEditState(perClip);
    }
    void TearDown() override {
        // The layer is let go before the base fixture tears down, since a member of this class
        // would otherwise hold it until the fixture object is destroyed.
        paint.reset();
        PixelTextureFixture::TearDown();
    }
    // What the onion-skin panel does: the identity at the offset, the index, the transform tool.
    TransformTool& edit(int64_t offset) {
        state().onionSkin.setOutOfPegTransform(offset, AffineTransform::identity);
        TransformTool& tool = ed().toolOf<TransformTool>(ToolType::transform);
        tool.editOutOfPegTransformAtIndex = offset;
        ed().setSelectedTool(ToolType::transform);
        ed().setNeedsRefresh(RefreshFlags::onionSkinChanged | RefreshFlags::changeToolState);
        ed().refresh();
        EXPECT_TRUE(tool.currentSubTool());
        if (tool.currentSubTool()) EXPECT_EQ(tool.currentSubTool()->type(), TransformSubToolType::outOfPegs);
        return tool;
    }
    std::shared_ptr<StandardAnimationLayer> paint;
};

TEST_F(OutOfPegsFixture, TheBoxSurroundsTheOffsetsDrawingAndEachChangeGoesToItsPlace) {
    struct Case {
        int64_t offset;
        Rect box;                  // the square of the drawing shown at the offset
        bool before;               // which list holds the offset
        size_t index;              // and where
    };
    // Offsets count drawings from the one at frame 5: -1 is the drawing of frame 1, 1 that of
    // frame 9 and 2 that of frame 13. The nearest offset on either side sits at index 0, so 2 goes
    // to index 1 of the after list.
    const Case cases[] = {
        {-1, Rect(0, 0, 10, 10), true, 0},
        {1, Rect(36, 9, 10, 10), false, 0},
        {2, Rect(52, 13, 10, 10), false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        TransformTool& tool = edit(c.offset);
        OutOfPegsEditTransformSubTool& sub = tool.outOfPegsTransformSubTool();
        EXPECT_EQ(sub.getContentBounds(), c.box);
        EXPECT_EQ(sub.getTransform(), Transform::identity);
        ASSERT_TRUE(tool.transformGizmo()->superview()) << "the gizmo shows the box";

        // Only the position fields are set here and only the rotation below, so the second change
        // shows that unset fields keep what the first one left.
        TransformChange move;
        move.newPositionX = 7;
        move.newPositionY = -3;
        sub.applyTransformChange({move, ContinuousInputState::changed});
        TransformChange turn;
        turn.newRotation = 0.5f;
        sub.applyTransformChange({turn, ContinuousInputState::ended});
        EXPECT_EQ(sub.getTransform().position, (Float2{7, -3})) << "a turn alone keeps the position";
        EXPECT_EQ(sub.getTransform().scale, (Float2{1, 1}));
        const OnionSkin& skin = state().onionSkin;
        const auto& list = c.before ? skin.beforeOutOfPegTransforms : skin.afterOutOfPegTransforms;
        ASSERT_TRUE(list[c.index]);
        // The settings hold an affine matrix, not a Transform, so the expected value is built from
        // both changes together: position (7, -3) and rotation 0.5.
        EXPECT_EQ(*list[c.index], (Transform{{7, -3}, 0.5f}.getAffineTransform()));
        EXPECT_EQ(skin.getOutOfPegTransform(c.offset), list[c.index]);

        // Ending keeps the transform and clears the index; the tool then leaves the sub-tool.
        tool.endCurrentSubTool();
        EXPECT_FALSE(tool.editOutOfPegTransformAtIndex);
        EXPECT_EQ(state().onionSkin.getOutOfPegTransform(c.offset), list[c.index]);
        ed().refresh();
        EXPECT_FALSE(tool.currentSubTool() && tool.currentSubTool()->type() == TransformSubToolType::outOfPegs);
        // Empties the place again, so that no transform from this case is left for the next.
        state().onionSkin.setOutOfPegTransform(c.offset, std::nullopt);
    }
}

TEST_F(OutOfPegsFixture, WhichLayersTakePartAndTheFallbackSquare) {
    // Its drawing of frames 1 to 4 is the one at offset -1 from frame 5, level with the first
    // drawing of the paint layer but with a square far away from that one.
    auto other = addTimelineLayer(clip(), "other", {{1, 4}, {5, 8}});
    addSquare(clip(), *clip().drawings[GUID("other.1")], "far", Rect(100, 80, 10, 10));
    struct Case {
        const char* label;
        int64_t offset;
        bool otherOnionSkin;
        bool paintVisible;
        Rect box;
    };
    const Rect fallback = outOfPegFallbackBounds(ed().options().pixelLayerSize);
    // When both layers take part the box is the union of their squares: (0, 0) to (10, 10) and
    // (100, 80) to (110, 90) give a 110 x 90 box from the origin. With the paint layer hidden only
    // the far square is left, even though the hidden layer is the selected one.
    const Case cases[] = {
        {"only the selected layer without onion skin of its own", -1, false, true, Rect(0, 0, 10, 10)},
        {"another layer with onion skin joins", -1, true, true, Rect(0, 0, 110, 90)},
        {"a hidden layer never does", -1, true, false, Rect(100, 80, 10, 10)},
        {"nothing at the offset: the fallback square", -2, false, true, fallback},
        {"an offset beyond the lists", 7, false, true, fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        other->onionSkinEnabled = c.otherOnionSkin;
        paint->visible = c.paintVisible;
        // Cases that share offset -1 don't disturb each other, since the helper writes the
        // identity over the (3, 3) left by the case before.
        TransformTool& tool = edit(c.offset);
        OutOfPegsEditTransformSubTool& sub = tool.outOfPegsTransformSubTool();
        EXPECT_EQ(sub.getContentBounds(), c.box);
        // Offset 7 lies past the two places on its side, so writing there must store nothing and
        // must not fail.
        sub.setTemporaryTransform(Transform{{3, 3}}, std::nullopt);
        if (c.offset == 7) EXPECT_FALSE(state().onionSkin.getOutOfPegTransform(7)) << "ignored beyond the lists";
        tool.endCurrentSubTool();
        ed().refresh();
    }
    // The fallback is a square at the origin. For 128 x 96 its side is 24, a quarter of the
    // shorter side; for 2000 x 4000 it is 200, well under a quarter; a zero width gives an empty
    // square.
    const Int2 sizes[] = {{128, 96}, {2000, 4000}, {0, 10}};
    const float sides[] = {24, 200, 0};
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(outOfPegFallbackBounds(sizes[i]), Rect(0, 0, sides[i], sides[i]));
}

// Drawings at frames 1 and 6 only, at frame 6: counted in drawings, the empty frames between
// them are the copy before the current one, so the drawing of frame 1 is two before it. Its
// offset's box goes around it; the offset of the empty frames shows nothing and has the fallback.
TEST_F(OutOfPegsFixture, EmptyFramesBeforeTheCurrentDrawingAreTheNearestCopy) {
    auto gapped = addTimelineLayer(clip(), "gapped", {{1, 1}, {6, 6}});
    addSquare(clip(), *clip().drawings[GUID("gapped.1")], "first", Rect(30, 20, 16, 12));
    addSquare(clip(), *clip().drawings[GUID("gapped.6")], "sixth", Rect(80, 50, 10, 10));
    state().selectedAnimationLayer = gapped->id();
    editor().setCurrentFrame(6);
    // Two before, the current one and two after make five slots, and an offset's slot is the
    // offset plus 2: -2 is slot 0 and -1 is slot 1. The size is asserted first because the lines
    // below index into the result.
    const StandardAnimationLayer::OnionSkinSlots slots = gapped->collectOnionSkinDrawings(6, 2, 2, false, clip());
    ASSERT_EQ(slots.size(), 5u);
    EXPECT_FALSE(slots[1]) << "offset -1: the empty frames 2 to 5";
    ASSERT_TRUE(slots[0]);
    EXPECT_EQ(slots[0]->drawingId, GUID("gapped.1"));

    struct Case {
        int64_t offset;
        Rect box;
    };
    // The box must agree with the slots above: the empty slot of -1 gives the fallback, the filled
    // slot of -2 the square of the first drawing.
    const Case cases[] = {
        {-1, outOfPegFallbackBounds(ed().options().pixelLayerSize)},
        {-2, Rect(30, 20, 16, 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        TransformTool& tool = edit(c.offset);
        OutOfPegsEditTransformSubTool& sub = tool.outOfPegsTransformSubTool();
        EXPECT_EQ(sub.getContentBounds(), c.box);
        TransformChange move;
        move.newPositionX = 40;
        sub.applyTransformChange({move, ContinuousInputState::ended});
        // Holds for offset -1 as well: an offset that shows no drawing can still be given a
        // transform. Y was never set, so it stays 0.
        EXPECT_EQ(state().onionSkin.getOutOfPegTransform(c.offset), (Transform{{40, 0}}.getAffineTransform()));
        tool.endCurrentSubTool();
        ed().refresh();
        state().onionSkin.setOutOfPegTransform(c.offset, std::nullopt);
    }
}

TEST_F(OutOfPegsFixture, PerspectiveAndWarpShowAsUniformAndOnlyAnEnabledOnionSkinStartsIt) {
    TransformTool& tool = edit(1);
    OutOfPegsEditTransformSubTool& sub = tool.outOfPegsTransformSubTool();
    // The mode is set on the tool and read through the sub-tool: freeform comes through as it is,
    // while perspective and warp are reported as uniform.
    for (const ScalingMode mode : {ScalingMode::perspective, ScalingMode::warp, ScalingMode::freeform}) {
        tool.scalingMode = mode;
        EXPECT_EQ(sub.getScalingMode(), mode == ScalingMode::freeform ? ScalingMode::freeform : ScalingMode::uniform);
    }
    tool.scalingMode = ScalingMode::uniform;
    tool.endCurrentSubTool();
    ed().refresh();

    PerClipEditState perClip = editor().perClipEditState();
    perClip.onionSkinEnabled = false;
    editor().setPerClipEditState(perClip);
    // The end of the edit cleared the index, so it is set again while the transform tool is still
    // selected. That leaves the disabled onion skin as the reason the edit doesn't start.
    tool.editOutOfPegTransformAtIndex = 1;
    ed().setNeedsRefresh(RefreshFlags::onionSkinChanged | RefreshFlags::changeToolState);
    ed().refresh();
    // The tool may have no sub-tool or another one here; the null test comes first so that the
    // type is read only when there is one.
    EXPECT_FALSE(tool.currentSubTool() && tool.currentSubTool()->type() == TransformSubToolType::outOfPegs)
        << "no out-of-peg edit while the clip shows no onion skin";
}

}  // namespace
}  // namespace pemlark::test
