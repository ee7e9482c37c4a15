// The transform tool's rules on a real editor: which sub-tool the selection asks for, the layers a
// multiple selection transforms, locked layers, the flip, the reset of a pixel layer's transform
// and the temporary pivot.
#include "engine/core/Preferences.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/tools/transform/PixelLayerTransformSubTool.hpp"
#include "engine/tools/transform/TransformSubTool.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/random/RandomSource.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::test {
namespace {

// Builds a real editor with one animation layer selected, then checks the decisions the transform
// tool takes before or around an edit instead of the pixels it writes. The tests paint layers into
// the drawing, enter the tool through the fixture's helper and ask it directly for its sub-tool,
// its layers, its effect support or its pivot. Two of them run tables of cases over one shared
// tool and shared layers, so a row has to put selection, tool state and keyframes back before it
// asks. The flip test needs no tool at all and works on plain transforms.
class TransformRulesFixture : public PixelTextureFixture {
protected:
    void SetUp() override {
        // The base set-up has to run first, since the state written on the next line belongs to
        // the editor it prepares.
        PixelTextureFixture::SetUp();
        state().selectedAnimationLayer = GUID("paint");
    }
    TransformTool& use(const std::optional<GUID>& layer) {
        chooseTool(ToolType::transform, layer);
        return ed().toolOf<TransformTool>(ToolType::transform);
    }
    static void keyframe(BaseLayer& layer, const std::string& channel) {
        // Created only when absent, so a second call for another channel adds to the same data and
        // does not drop the first channel. The reset test relies on this when it keyframes \"rot\"
        // and then \"op\".
        if (!layer.keyframes) layer.keyframes = KeyframeData{};
        layer.keyframes->data[KeyframeChannel::channel(channel)].insertKeyframe(1, EasingCurve::linear(),
                                                                               KeyframeSingleValue{0.5f}, 0);
    }
};

TEST_F(TransformRulesFixture, TheSelectionChoosesTheSubTool) {
    using T = TransformSubToolType;
    auto pixel = painted(*drawing, "pix", 1, IntRect(0, 0, 8, 8));
    auto vector = contentLayer<VectorLayer>("vec");
    TransformTool& tool = use(pixel->id());
    Selection area;
    area.areas.push_back(SelectionRect{true, Rect(0, 0, 4, 4)});
    struct Case {
        const char* label;
        std::shared_ptr<BaseLayer> layer;
        bool selectionArea;
        bool smart;
        const char* keyframed;  // a transform channel with a keyframe, or none
        // An empty value means that the tool offers no sub-tool for the layer, as for the
        // animation layer in the last row.
        std::optional<T> expected;
    };
    // Read in order, the rows give the precedence for a pixel layer: a selection area wins even
    // over a \"pos\" keyframe, then a transform keyframe or disabled smart switching leads to the
    // whole-layer sub-tool, and only then do the pixels themselves move.
    const Case cases[] = {
        {"a vector layer", vector, false, true, nullptr, T::transformableLayer},
        {"a vector layer with a selection area", vector, true, true, nullptr, T::pathEdit},
        {"a pixel layer, smart switching", pixel, false, true, nullptr, T::pixelLayer},
        {"a pixel layer with a rotation keyframe", pixel, false, true, "rot", T::transformableLayer},
        {"a pixel layer, no smart switching", pixel, false, false, nullptr, T::transformableLayer},
        {"a keyframed pixel layer with a selection area", pixel, true, true, "pos", T::pixelLayer},
        {"an animation layer", clip().layers[GUID("paint")], false, true, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setSelection(ed(), c.selectionArea ? std::optional(area) : std::nullopt);
        TransformToolState s;
        s.smartPixelEditModeSwitching = c.smart;
        tool.setState(s);
        // The pixel rows share one layer. Without this reset the \"rot\" keyframe of the fourth
        // row would still be there in the fifth, which expects the same sub-tool and would then
        // pass without testing the smart switching flag.
        c.layer->keyframes.reset();
        if (c.keyframed) keyframe(*c.layer, c.keyframed);
        // The layer is passed in, so the answer does not depend on which layer is selected; the
        // tool stays on the pixel layer throughout the loop.
        EXPECT_EQ(tool.subToolType(*c.layer), c.expected);
    }
}

// What the effects guide tells: drawing tools hide the preview of effects, the transform tool
// shows it, except while it moves the pixels of a pixel layer.
TEST_F(TransformRulesFixture, TheTransformToolShowsEffectsExceptWhileItMovesPixels) {
    auto pixel = painted(*drawing, "pix", 1, IntRect(0, 0, 8, 8));
    auto vector = contentLayer<VectorLayer>("vec");
    Selection area;
    area.areas.push_back(SelectionRect{true, Rect(0, 0, 4, 4)});
    struct Case {
        const char* label;
        std::shared_ptr<BaseLayer> layer;
        bool selectionArea, smart;
        bool effectsShown;
    };
    // The last row has smart switching off and still hides the effects, because a selection area
    // alone is enough to make the tool move pixels.
    const Case cases[] = {
        {"a vector layer", vector, false, true, true},
        {"a pixel layer moved as a whole", pixel, false, false, true},
        {"a pixel layer's pixels, by smart switching", pixel, false, true, false},
        {"a pixel layer's selected pixels", pixel, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        setSelection(ed(), c.selectionArea ? std::optional(area) : std::nullopt);
        TransformToolState s;
        s.smartPixelEditModeSwitching = c.smart;
        // The state is set while the tool may not be the running one: toolOf reaches it by type,
        // and the tool is entered only at the end of the row.
        ed().toolOf<TransformTool>(ToolType::transform).setState(s);
        // Going through the brush makes the transform tool be entered afresh in this row, with the
        // new selection and state, and proves on the way that a drawing tool gives the opposite
        // answer.
        ed().setSelectedTool(ToolType::brush);
        ed().refresh();
        ASSERT_TRUE(ed().activeTool());
        EXPECT_FALSE(ed().activeTool()->supportsEffects()) << "the brush hides them";
        const TransformTool& tool = use(c.layer->id());
        EXPECT_EQ(tool.supportsEffects(), c.effectsShown);
    }
    setSelection(ed(), std::nullopt);
}

TEST_F(TransformRulesFixture, MultipleSelectionsAndLockedLayers) {
    auto a = painted(*drawing, "a", 1, IntRect(0, 0, 8, 8));
    auto b = painted(*drawing, "b", 2, IntRect(8, 8, 8, 8));
    TransformTool& tool = use(a->id());
    EXPECT_EQ(tool.getLayersToTransform().first.size(), 1u);
    // Primary and secondary selection are written straight into the state, without a refresh;
    // getLayersToTransform must therefore read them when it is called.
    state().selectedDrawingLayer = a->id();
    state().secondarySelectedDrawingLayers = {b->id()};
    const auto [layers, refused] = tool.getLayersToTransform();
    EXPECT_EQ(layers.size(), 2u);
    EXPECT_FALSE(refused);

    // One locked layer blocks the whole multiple selection, and the single one.
    b->locked = true;
    const auto [none, info] = tool.getLayersToTransform();
    EXPECT_TRUE(none.empty());
    ASSERT_TRUE(info);
    // The refusal names the layer that caused it, here the secondary one, although the primary
    // layer is unlocked.
    EXPECT_EQ(info->id, b->id());
    state().secondarySelectedDrawingLayers.clear();
    ed().setSelectedLayer(b->id());
    EXPECT_TRUE(tool.getLayersToTransform().first.empty());
    // The sub-tool is chosen again during a refresh that carries this flag. Until then the lock
    // and the new selection show only in getLayersToTransform.
    ed().setNeedsRefresh(RefreshFlags::changeDrawingLayer);
    ed().refresh();
    EXPECT_FALSE(tool.currentSubTool()) << "nothing to transform";
}

TEST_F(TransformRulesFixture, ARefreshOfTheSelectionAloneKeepsTheSubTool) {
    auto a = painted(*drawing, "a", 1, IntRect(0, 0, 8, 8));
    TransformTool& tool = use(a->id());
    // Held as a shared pointer across the refresh, so the old sub-tool stays alive and a newly
    // made one could not appear at the same address and pass the comparison.
    const std::shared_ptr<TransformSubTool> current = tool.currentSubTool();
    ASSERT_TRUE(current);
    // An uncommitted move of 3 serves as a marker: if the refresh ended and restarted the
    // sub-tool, the offset would be lost even with the same object in place.
    tool.pixelLayerTransformSubTool().setTemporaryTransform(Transform{{3, 0}}, std::nullopt);
    ed().setNeedsRefresh(RefreshFlags::changeSelection);
    ed().refresh();
    EXPECT_EQ(tool.currentSubTool(), current);
    EXPECT_EQ(tool.pixelLayerTransformSubTool().temporaryTransform().position, (Float2{3, 0}));
}

TEST_F(TransformRulesFixture, FlipsMirrorAboutThePivotAndTwiceAreTheIdentity) {
    struct Case {
        const char* label;
        std::optional<Float2> pivot;
        std::optional<Float2> temporaryPivot;
        Float2 scale;
        Float2 position;  // after the flip, from (10, 20)
    };
    const Rect bounds(0, 0, 40, 30);
    // Worked example for the first row: the centre of the 40 by 30 box is (20, 15), which lies at
    // (30, 35) in the parent. Mirroring x about 30 sends the position from 10 to 50, and the box
    // still covers 10 to 50. In the second row y goes from 20 to 2 * 35 - 20 = 50. In the last two
    // rows the mirror axis runs through the position, which therefore stays.
    const Case cases[] = {
        {"horizontal about the content centre", std::nullopt, std::nullopt, {-1, 1}, {50, 20}},
        {"vertical about the content centre", std::nullopt, std::nullopt, {1, -1}, {10, 50}},
        {"horizontal about a temporary pivot at the origin", std::nullopt, Float2{0, 0}, {-1, 1}, {10, 20}},
        {"horizontal about the pivot", Float2{5, 5}, std::nullopt, {-1, 1}, {10, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Transform t;
        t.position = {10, 20};
        t.pivot = c.pivot;
        const Transform flipped = flippedTransform(t, AffineTransform::identity, bounds, c.temporaryPivot, c.scale);
        EXPECT_NEAR(flipped.position.x, c.position.x, 1e-4f);
        EXPECT_NEAR(flipped.position.y, c.position.y, 1e-4f);
        EXPECT_NEAR(flipped.rotation, 0, 1e-6f);
        EXPECT_EQ(flipped.scale, c.scale);
    }
    // Seeded: flipping twice gives the transform back, for turned and scaled layers under a moved
    // parent (a turned parent mirrors along its own axis, so it is left out).
    MersenneTwisterRandomSource source(57);
    // Dividing by 2 to the 32nd scales a 32-bit draw to the range from 0 to 1. The fixed seed
    // makes a failing trial number reproducible.
    const auto unit = [&] { return float(double(source.nextBits()) / 4294967296.0); };
    for (int trial = 0; trial < 50; ++trial) {
        SCOPED_TRACE(trial);
        Transform t;
        t.position = {unit() * 100, unit() * 100};
        t.rotation = unit() * 6;
        // The scale lies between 0.5 and 1.5 and so never reaches zero, which would collapse the
        // matrix and leave nothing to flip back.
        t.scale = {0.5f + unit(), 0.5f + unit()};
        const AffineTransform parent{1, 0, 0, 1, unit() * 50, unit() * 50};
        // Odd trials flip horizontally and even ones vertically, so both axes get 25 trials.
        const Float2 s = trial % 2 ? Float2{-1, 1} : Float2{1, -1};
        const Transform twice = flippedTransform(flippedTransform(t, parent, bounds, std::nullopt, s), parent, bounds,
                                                 std::nullopt, s);
        // The matrices are compared and not the fields, since different fields can describe the
        // same placement: a half turn with both scales negated gives the same matrix as no turn at
        // all.
        const AffineTransform a = t.getAffineTransform(), b = twice.getAffineTransform();
        for (const auto& [x, y] : {std::pair{a.a, b.a}, {a.b, b.b}, {a.c, b.c}, {a.d, b.d}, {a.tx, b.tx}, {a.ty, b.ty}})
            EXPECT_NEAR(x, y, 1e-3f);
    }
}

TEST_F(TransformRulesFixture, ResettingAKeyframedPixelLayerIsOneStep) {
    auto layer = painted(*drawing, "pix", 1, IntRect(0, 0, 8, 8));
    layer->transform.position = {12, 7};
    layer->transform.rotation = 0.5f;
    keyframe(*layer, "rot");
    // A channel outside the transform, there to show that the reset removes keyframes selectively.
    keyframe(*layer, "op");
    TransformTool& tool = use(layer->id());
    const size_t before = history().undoStack().size();
    tool.resetPixelLayerTransform();
    // The reset changes the layer's transform and also its keyframes; both must land in a single
    // undo group, or one undo would restore only half of it.
    EXPECT_EQ(history().undoStack().size(), before + 1);
    EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.reset_transform");
    EXPECT_EQ(layer->transform.rotation, 0);
    ASSERT_TRUE(layer->keyframes);
    EXPECT_FALSE(layer->keyframes->data.contains(KeyframeChannel::channel("rot")));
    EXPECT_TRUE(layer->keyframes->data.contains(KeyframeChannel::channel("op"))) << "only transform channels";
    pemlark::undo(ed());
    EXPECT_EQ(layer->transform.rotation, 0.5f);
    EXPECT_TRUE(layer->keyframes->data.contains(KeyframeChannel::channel("rot")));
}

TEST_F(TransformRulesFixture, TheTemporaryPivotFollowsThePreferenceInBoxModes) {
    auto layer = painted(*drawing, "pix", 1, IntRect(0, 0, 8, 8));
    const std::shared_ptr<Preferences> preferences = ed().engine()->preferences();
    // Switched on before the tool is entered, so that the pivot is already there when the sub-tool
    // starts.
    preferences->setShowTemporaryPivotsInTransformTool(true);
    TransformTool& tool = use(layer->id());
    EXPECT_EQ(tool.currentSubTool()->type(), TransformSubToolType::pixelLayer);
    // The pivot is relative to the box: (0.5, 0.5) is its centre, whatever the size of the
    // content.
    EXPECT_EQ(tool.temporaryRelativePivot, (Float2{0.5f, 0.5f}));
    tool.scalingMode = ScalingMode::perspective;
    // The mode is written directly into the field, so the pivot has to be updated by hand;
    // perspective mode then has none, even with the preference on.
    tool.updateTemporaryRelativePivot();
    EXPECT_FALSE(tool.temporaryRelativePivot);
    preferences->setShowTemporaryPivotsInTransformTool(false);
}

}  // namespace
}  // namespace pemlark::test
