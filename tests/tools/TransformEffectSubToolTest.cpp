// The transform sub-tool of a perspective or warp effect on a layer the tool cannot move itself
// (an animation layer): when the tool hands it the gizmo, whole-box drags computed from the
// corners at the start of the drag, a hidden effect shown inside the drag's step, a warp's box
// drag writing nothing, a smaller incoming grid, a warp point's menu held to the grid it was opened
// on, and a warp the bones deform refusing the edit.
#include "engine/editor/commands/TimelineState.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/tools/transform/TransformGizmo.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/effects/PerspectiveEffect.hpp"
#include "engine/model/layers/effects/WarpEffect.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/tools/transform/EffectOffsetWriting.hpp"
#include "engine/tools/transform/PerspectiveWarpEffectTransformSubTool.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/tools/TransformToolTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace pemlark::test {
namespace {

using namespace std::chrono_literals;

// Checks first the plain arithmetic that carries the four corners of a box through a transform
// change, then the sub-tool that writes such corners, or a warp grid, into an effect. The fixture
// paints a 40 × 20 pixel layer, effectOfPaint() hangs effects on the animation layer "paint", and
// select() chooses one and refreshes, which has to happen before the sub-tool is read. Edits go in
// as values with a began, changed or ended state and come out in the effect's fields, its
// keyframes and the undo stack. Corners are compared within 1e-5, since they are float quotients
// of the box size.
void expectNear(const PerspectiveTransformOffsets& a, const PerspectiveTransformOffsets& b, const std::string& what) {
    for (int64_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(a[k].x, b[k].x, 1e-5f) << what << ", corner " << k;
        EXPECT_NEAR(a[k].y, b[k].y, 1e-5f) << what << ", corner " << k;
    }
}

// An offset is a share of the box, so {1, 0} is one whole width. The entries belong to the corners
// (0, 0), (1, 0), (0, 1) and (1, 1) in that order, as the half turn shows: the first lands on the
// last, an offset of {1, 1}, and the second lands on the third, an offset of {-1, 1}.
TEST(MovedPerspectiveOffsets, TheBoxCornersGoThroughTheChange) {
    const Rect box({10, 20}, {40, 20});
    PerspectiveTransformOffsets bent;
    // A start other than zero tells whether a change is added to the old offset or replaces it.
    bent.p1 = {0.25f, 0};
    struct Case {
        const char* what;
        Rect bounds;
        PerspectiveTransformOffsets start;
        TransformChange change;
        PerspectiveTransformOffsets expected;
    };
    TransformChange right;
    // 10 of 40 units is 0.25 of the width, so a resting corner gets 0.25 and the bent one goes
    // from 0.25 to 0.5.
    right.newPositionX = 10;
    TransformChange turn;  // half a turn about the box centre
    // Position and pivot are the same point, so that point stays still. It is the centre: 10 + 40
    // / 2 = 30 and 20 + 20 / 2 = 30.
    turn.newPositionX = 30, turn.newPositionY = 30, turn.newPivot = Float2{30, 30};
    turn.newRotation = float(std::numbers::pi);
    TransformChange doubled;  // twice the size about the box origin
    // The corner at x = 50 goes to 10 + 2 × (50 − 10) = 90, which is 40 further and so one width,
    // {1, 0}. The origin is pivot and position at once and keeps {0, 0}.
    doubled.newPositionX = 10, doubled.newPositionY = 20, doubled.newPivot = Float2{10, 20};
    doubled.newScaleX = 2, doubled.newScaleY = 2;
    // The last two rows have a box with no height or no width. An offset is a distance divided by
    // that size, so none can be worked out, and the start is expected back unchanged even though
    // the change would move the box.
    const Case cases[] = {
        {"no change", box, bent, {}, bent},
        {"a quarter of the width to the right", box, bent, right,
         {{0.25f, 0}, {0.5f, 0}, {0.25f, 0}, {0.25f, 0}}},
        {"half a turn swaps opposite corners", box, {}, turn, {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}}},
        {"twice the size about the origin", box, {}, doubled, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
        {"a box of zero height keeps the start", Rect({10, 20}, {40, 0}), bent, right, bent},
        {"a box of zero width keeps the start", Rect({10, 20}, {0, 20}), bent, doubled, bent},
    };
    for (const Case& c : cases) expectNear(movedPerspectiveOffsets(c.start, c.bounds, c.change), c.expected, c.what);
}

// The effects made here target the animation layer and not the pixel layer painted in it. That is
// what brings up the effect sub-tool in place of the transformable-layer one.
class TransformEffectSubToolFixture : public PixelTextureFixture {
protected:
    void SetUp() override {
        // The base comes up first because state() and drawing are used right after it; TearDown
        // goes the other way round and lets go of the layer before the base.
        PixelTextureFixture::SetUp();
        state().selectedAnimationLayer = GUID("paint");
        pixel = painted(*drawing, "pix", 1, IntRect(0, 0, 40, 20));
    }
    void TearDown() override {
        pixel.reset();
        PixelTextureFixture::TearDown();
    }
    // An effect of the animation layer "paint", appended to its list.
    template <class E>
    std::shared_ptr<E> effectOfPaint(const std::string& id) {
        // The tie is made from both ends: the effect names its target, and the layer lists the
        // effect. The list is optional and is created with the first effect; after that, the order
        // of calls is the order of the effects.
        auto effect = std::make_shared<E>(GUID(id));
        clip().layers.add(effect);
        effect->effectTargetId = GUID("paint");
        // Relies on the clip already holding a layer with this id.
        auto paint = clip().layers[GUID("paint")];
        if (!paint->effects) paint->effects = std::vector<GUID>{};
        paint->effects->push_back(effect->id());
        return effect;
    }
    // Returns the editor's own transform tool, so a second call aims the same tool at another
    // effect, and references to its sub-tool taken earlier stay good.
    TransformTool& select(const BaseLayer& effect) {
        ed().setSelectedTool(ToolType::transform);
        ed().setSelectedLayer(pixel->id());
        selectEffect(ed(), effect.id());
        // The flags name the three things set above, the tool, the drawing layer and the effect,
        // for the refresh that follows.
        ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer | RefreshFlags::changeEffect);
        ed().refresh();
        return ed().toolOf<TransformTool>(ToolType::transform);
    }
    // dx is the whole movement since the drag began, not the distance since the last report.
    static ContinuousValue<TransformChange> moveBy(float dx, ContinuousInputState state) {
        TransformChange change;
        change.newPositionX = dx;
        return {change, state};
    }
    // A layer may have no keyframe data at all, lack the channel, or hold the channel with no key
    // in it; all three count as no key.
    static bool hasKey(const BaseLayer& layer, const KeyframeChannel& channel) {
        if (!layer.keyframes) return false;
        const auto it = layer.keyframes->data.find(channel);
        return it != layer.keyframes->data.end() && it->second.count() > 0;
    }

    std::shared_ptr<PixelLayer> pixel;
};

TEST_F(TransformEffectSubToolFixture, TheToolHandsTheGizmoToTheSubToolOfAnAnimationLayersEffect) {
    auto perspective = effectOfPaint<PerspectiveEffect>("persp");
    auto warp = effectOfPaint<WarpEffect>("warp");
    TransformTool& tool = select(*perspective);
    ASSERT_TRUE(tool.currentSubTool());
    ASSERT_EQ(tool.currentSubTool()->type(), TransformSubToolType::perspectiveWarpEffect);
    auto& sub = tool.perspectiveWarpEffectTransformSubTool();
    EXPECT_EQ(sub.effectId(), perspective->id());
    EXPECT_EQ(sub.getScalingMode(), ScalingMode::perspective);
    // The sub-tool has no transform of its own to report; a drag of the box ends up in the
    // effect's corners instead.
    EXPECT_EQ(sub.getTransform(), Transform::identity);
    // Names the effect's target, neither the effect itself nor the selected pixel layer.
    EXPECT_EQ(sub.getTransformedLayerIds(), std::unordered_set<GUID>{GUID("paint")});
    EXPECT_GT(sub.getContentBounds().size.x, 0) << "the animation layer's drawing";
    EXPECT_GT(sub.getContentBounds().size.y, 0);
    // Compares addresses: the gizmo has to report to this very object.
    EXPECT_EQ(tool.transformGizmo()->delegate().get(), &sub);

    // The other effect of the same layer: the sub-tool follows; a blur is not its business.
    select(*warp);
    // The sub-tool is aimed at the new effect and not replaced, so the reference taken above can
    // still be used.
    EXPECT_EQ(tool.currentSubTool().get(), &sub);
    EXPECT_EQ(sub.effectId(), warp->id());
    EXPECT_EQ(sub.getScalingMode(), ScalingMode::warp);
    EXPECT_EQ(sub.getPerspectiveOffsets(), PerspectiveTransformOffsets{}) << "not a perspective";

    // An effect of a layer the tool moves itself stays with the transformable-layer sub-tool.
    auto text = contentLayer<TextLayer>("text");
    // Built by hand because effectOfPaint() would tie the effect to "paint", while this one has to
    // sit on a layer the tool can move.
    auto own = std::make_shared<PerspectiveEffect>(GUID("own"));
    clip().layers.add(own);
    own->effectTargetId = text->id();
    text->effects = std::vector<GUID>{own->id()};
    ed().setSelectedLayer(text->id());
    selectEffect(ed(), own->id());
    ed().setNeedsRefresh(RefreshFlags::changeEffect | RefreshFlags::changeDrawingLayer);
    ed().refresh();
    ASSERT_TRUE(tool.currentSubTool());
    EXPECT_EQ(tool.currentSubTool()->type(), TransformSubToolType::transformableLayer);
    // The object outlives its turn, but lets go of its effect and reports an empty box.
    EXPECT_FALSE(sub.effectId()) << "ended";
    EXPECT_EQ(sub.getContentBounds(), Rect());
}

TEST_F(TransformEffectSubToolFixture, AWholeBoxDragOfAPerspectiveWorksFromTheCornersAtItsStart) {
    auto perspective = effectOfPaint<PerspectiveEffect>("persp");
    perspective->perspective.p1 = {0.1f, 0.2f};
    TransformTool& tool = select(*perspective);
    auto& sub = tool.perspectiveWarpEffectTransformSubTool();
    const Rect box = sub.getContentBounds();
    ASSERT_GT(box.size.x, 0);
    const PerspectiveTransformOffsets start = sub.getPerspectiveOffsets();
    // Both views agree at the start, which allows the later checks to read the effect's field
    // alone.
    ASSERT_EQ(start, perspective->perspective);
    const size_t steps = history().undoStack().size();

    // The expected corners come from those at the start and not from the last report. Reports of
    // 10, 20 and 30 mean shifts of just that much over the width; adding them up would end at 60.
    const auto shifted = [&](const PerspectiveTransformOffsets& from, float dx) {
        PerspectiveTransformOffsets out = from;
        for (int64_t k = 0; k < 4; ++k) out[k].x += dx / box.size.x;
        return out;
    };
    // Three reports of one drag, each the whole movement so far.
    sub.applyTransformChange(moveBy(10, ContinuousInputState::began));
    // Captured on the first report and kept while the drag runs, as the base for the reports that
    // follow.
    EXPECT_EQ(sub.perspectiveOffsetAtStartOfTransformEdits(), start);
    expectNear(perspective->perspective, shifted(start, 10), "first report");
    sub.applyTransformChange(moveBy(20, ContinuousInputState::changed));
    expectNear(perspective->perspective, shifted(start, 20), "second report, not 30");
    // The pivot is relative to the box. The box has moved to the right and the pivot has not, so
    // it now lies left of the middle.
    const auto pivot = sub.getTemporaryRelativePivot();
    ASSERT_TRUE(pivot);
    EXPECT_LT(pivot->x, 0.5f) << "the pivot stays where the box centre was";
    sub.applyTransformChange(moveBy(30, ContinuousInputState::ended));
    expectNear(perspective->perspective, shifted(start, 30), "third report");
    EXPECT_FALSE(sub.perspectiveOffsetAtStartOfTransformEdits()) << "cleared on release";
    // Each report closes a step of its own, so one undo takes back one report and not the whole
    // drag.
    EXPECT_EQ(history().undoStack().size(), steps + 3) << "one step per report, named";
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.layer_transform");

    // A new drag starts from what the third report wrote.
    sub.applyTransformChange(moveBy(10, ContinuousInputState::began | ContinuousInputState::ended));
    // The base was captured afresh: 30 from before plus 10 now.
    expectNear(perspective->perspective, shifted(start, 40), "fourth drag");
    history().undo();
    expectNear(perspective->perspective, shifted(start, 30), "undone");
}

TEST_F(TransformEffectSubToolFixture, AHiddenPerspectiveIsShownAndEffectsTurnedOnInsideTheDragsStep) {
    auto perspective = effectOfPaint<PerspectiveEffect>("persp");
    perspective->visible = false;
    TransformTool& tool = select(*perspective);
    auto& sub = tool.perspectiveWarpEffectTransformSubTool();
    EXPECT_EQ(sub.getPerspectiveOffsets(), PerspectiveTransformOffsets{}) << "hidden: the rest corners";
    // Gives the drag a second switch to put right, besides the effect's own visibility.
    disableEffects(ed());
    ASSERT_FALSE(effectsEnabled(ed()));
    // Counted after the effects were turned off, so a step made by that would not be taken for the
    // drag's.
    const size_t steps = history().undoStack().size();
    PerspectiveTransformOffsets corners;
    corners.p2 = {0.1f, -0.1f};
    sub.applyPerspectiveOffsets({corners, ContinuousInputState::began | ContinuousInputState::ended});
    EXPECT_TRUE(perspective->visible);
    EXPECT_TRUE(effectsEnabled(ed()));
    EXPECT_EQ(perspective->perspective, corners);
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    history().undo();
    EXPECT_FALSE(perspective->visible) << "the same step";
    EXPECT_EQ(perspective->perspective, PerspectiveTransformOffsets{});
}

TEST_F(TransformEffectSubToolFixture, AWarpTakesNoBoxDragAndReadsASmallerGridOnlyWhereItHasPoints) {
    auto warp = effectOfPaint<WarpEffect>("warp");
    TransformTool& tool = select(*warp);
    auto& sub = tool.perspectiveWarpEffectTransformSubTool();
    const size_t steps = history().undoStack().size();
    // Both ends of a drag are sent, so neither the press nor the release may leave a capture or a
    // step behind.
    sub.applyTransformChange(moveBy(10, ContinuousInputState::began));
    EXPECT_FALSE(sub.perspectiveOffsetAtStartOfTransformEdits()) << "no capture for a warp";
    sub.applyTransformChange(moveBy(20, ContinuousInputState::ended));
    EXPECT_EQ(history().undoStack().size(), steps) << "a warp's whole-box drag writes nothing";
    // A new warp holds a 4 × 4 grid. The indices used further down build on this: point (i, j)
    // lies at i + 4 × j.
    EXPECT_EQ(warp->warp, WarpTransformOffsets::identityGrid(4, 4));

    // A 2 × 2 grid into the 4 × 4 effect while keyframing: keys for the four points both hold,
    // read by the small grid's width; the grid's size is then a plain value.
    engine->preferences()->setAutoAddKeyframes(true);
    // Together with the preference above, this puts the editor in the state where edited points
    // become keys.
    setTimelineMode(editor(), TimelineMode::keyframes);
    WarpTransformOffsets small = WarpTransformOffsets::identityGrid(2, 2);
    // Each point gets an x of its own, from 0.01 to 0.04, so a point read from the wrong index
    // gives itself away by its value.
    for (size_t k = 0; k < 4; ++k) small.offsets[k] = {0.01f * float(k + 1), -0.02f};
    sub.applyWarpOffsets({small, ContinuousInputState::ended});
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    for (int64_t i = 0; i < 4; ++i)
        for (int64_t j = 0; j < 4; ++j) {
            // Of the effect's 16 points, four have a partner in the small grid; the other twelve
            // must get no key.
            const bool both = i < 2 && j < 2;
            EXPECT_EQ(hasKey(*warp, KeyframeChannel::indexChannel2("cx", i, j)), both) << i << ", " << j;
        }
    const KeyframeChannelData& x11 = warp->keyframes->data.at(KeyframeChannel::indexChannel2("cx", 1, 1));
    ASSERT_TRUE(x11.floatValues());
    // Index 3 of the small grid holds 0.01 × (3 + 1) = 0.04. With the effect's width the index
    // would be 1 + 1 × 4 = 5, past the end of the four points.
    EXPECT_EQ(x11.floatValues()->front(), 0.04f) << "index 1 + 1 × 2";
    EXPECT_EQ(warp->warp, small);
    // One undo takes back the keys and the grid's plain size together.
    history().undo();
    EXPECT_EQ(warp->warp, WarpTransformOffsets::identityGrid(4, 4));
    EXPECT_FALSE(hasKey(*warp, KeyframeChannel::indexChannel2("cx", 1, 1)));
}

// A warp point's menu opened on a point of one warp and left open while what is under it changes:
// another warp of the layer chosen (the tool's one gizmo now edits it), an undo of a bend made
// before the menu opened, another tool chosen. No row writes either grid, and the gizmo's next
// refresh closes the menu; with nothing changed the menu stays and each row is one step on its
// point.
TEST_F(TransformEffectSubToolFixture, AWarpPointsMenuLeftOpenActsOnNothingOnceItsGridChanges) {
    struct Case {
        const char* what;
        // True where the menu must stay up and its rows must write; false where it must close and
        // write nothing.
        bool acts;
        std::function<void(const WarpEffect& other)> change;
    };
    const std::vector<Case> cases{
        {"nothing changed", true, [](const WarpEffect&) {}},
        {"another warp chosen", false, [this](const WarpEffect& other) { select(other); }},
        {"the bend before it undone", false, [this](const WarpEffect&) { pemlark::undo(ed()); }},
        {"another tool chosen", false,
         [this](const WarpEffect&) {
             ed().setSelectedTool(ToolType::brush);
             ed().setNeedsRefresh(RefreshFlags::changeToolState);
         }},
    };
    const float depths[] = {-0.2f, 0.0f, 0.2f};  // front, middle, back
    int made = 0;
    // Four cases by three rows make twelve runs within one fixture. The effects pile up on
    // "paint", so each run numbers its own pair to keep the ids apart.
    for (const Case& c : cases)
        for (size_t row = 0; row < 3; ++row) {
            SCOPED_TRACE(::testing::Message() << c.what << ", row " << row);
            const std::string n = std::to_string(made++);
            auto warp = effectOfPaint<WarpEffect>("warp" + n);
            auto other = effectOfPaint<WarpEffect>("other" + n);
            TransformTool& tool = select(*warp);
            auto& sub = tool.perspectiveWarpEffectTransformSubTool();
            ASSERT_EQ(sub.getScalingMode(), ScalingMode::warp);
            WarpTransformOffsets bent = warp->warp;
            bent.offsets[5] = {0.05f, 0};
            // This is the step that the undo case takes back later; in the other cases it just
            // leaves the grid bent.
            sub.applyWarpOffsets({bent, ContinuousInputState::began | ContinuousInputState::ended});
            ed().setNeedsRefresh(RefreshFlags::modifyLayerProperty);
            ed().refresh();
            const std::shared_ptr<TransformGizmo> gizmo = tool.transformGizmo();
            ASSERT_TRUE(gizmo->isEditingWarp());
            ASSERT_GE(gizmo->warpHandles().size(), 16u);
            // Handle 6 is the point (2, 1), as 2 + 1 × 4 = 6. It is not the bent point 5, so a
            // depth found there can only come from the row pressed.
            const auto menu = gizmo->makeWarpPointActions(*gizmo->warpHandles()[6]);
            ASSERT_EQ(menu->actions.size(), 1u);
            ASSERT_EQ(menu->actions[0].actions.size(), 3u);
            const std::shared_ptr<ui::ViewController> presenter = ed().viewController();
            ASSERT_TRUE(presenter);
            // Really presented, from the handle of the point, because its closing can be watched
            // only on a popover that is up.
            const auto shown =
                present(*presenter, menu, gizmo->warpHandles()[6], std::nullopt, {PopoverArrowDirection::none}, true);
            ASSERT_TRUE(shown && shown->superview());

            c.change(*other);
            // The refresh lets the gizmo notice the change; draining the main queue then runs what
            // was posted there before the menu is looked at.
            ed().refresh();
            dispatch::drainMainQueue();
            // A dismissal may still be under way, so being dismissed counts as closed just as
            // being off the superview does.
            EXPECT_EQ(!shown->superview() || shown->isBeingDismissed(), !c.acts) << "the menu closes";
            // Copied after the change, since the undo case has altered a grid by then; what
            // follows measures the row alone.
            const WarpTransformOffsets before = warp->warp, otherBefore = other->warp;
            const size_t steps = history().undoStack().size();
            // Pressed even where the popover has closed: menu still holds the actions, so a late
            // press must find out by itself that its grid is no longer the one it was opened on.
            menu->actions[0].actions[row].onPress();
            if (c.acts) {
                // The middle row counts as well: it leaves the depth at 0 and is a step all the
                // same.
                EXPECT_EQ(history().undoStack().size(), steps + 1);
                EXPECT_EQ(warp->warp.zOffsets.at(6), depths[row]);
                // The middle of a flat grid writes no depths.
                if (depths[row] != 0) {
                    EXPECT_TRUE(warp->warp.hasCustomZOffset.at(6));
                }
            } else {
                EXPECT_EQ(warp->warp, before);
                EXPECT_EQ(history().undoStack().size(), steps);
            }
            // Holds in all the cases, even where the other warp is the one being edited now.
            EXPECT_EQ(other->warp, otherBefore);
            // Works off what is pending, so nothing from this run reaches the effects of the next.
            ed().refresh();
            dispatch::drainMainQueue();
        }
}

TEST_F(TransformEffectSubToolFixture, AWarpTheBonesDeformRefusesTheEditWithASelfClosingAlert) {
    // A rig whose bones all move by (5, 7) and the warp after it: the warp takes the bones.
    auto rig = effectOfPaint<BoneEffect>("rig");
    auto warp = effectOfPaint<WarpEffect>("warp");
    for (int i = 0; i < 2; ++i) {
        Bone bone;
        bone.bindPose = {{float(20 * i), 10}, 0, 20};
        rig->bones.push_back(bone);
        if (!rig->keyframes) rig->keyframes = KeyframeData{};
        // Bone 0 gets the keys 5 and 17, bone 1 the keys 25 and 17. Against bind poses at (0, 10)
        // and (20, 10), both move by (5, 7).
        for (const auto& [channel, value] : {std::pair{BoneEffect::Channels::POSX(i), float(20 * i) + 5},
                                            std::pair{BoneEffect::Channels::POSY(i), 17.0f}}) {
            KeyframeChannelData data;
            data.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{value}, 0);
            rig->keyframes->set(channel, std::move(data));
        }
    }
    AnimationEditor& ae = editor();
    updateClip();
    // Shows that the rig has taken hold in the evaluated data; without this, a missing refusal
    // could be the fault of the setup.
    ASSERT_TRUE(warp->isSkinned(ae.currentRenderData()));

    TransformTool& tool = select(*warp);
    auto& sub = tool.perspectiveWarpEffectTransformSubTool();
    const size_t steps = history().undoStack().size();
    WarpTransformOffsets grid = warp->warp;
    // Index 5 is the point (1, 1), the one whose channel is looked up after the refusal.
    grid.offsets[5] = {0.2f, 0.1f};
    const std::shared_ptr<ui::AlertController> alert =
        alertPostedBy([&] { sub.applyWarpOffsets({grid, ContinuousInputState::ended}); });
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localized("alert.transform_skinned_warp.title"));
    // With no button to press, the alert depends on the timer checked below to go away.
    EXPECT_TRUE(alert->actions().empty()) << "no buttons";
    EXPECT_EQ(history().undoStack().size(), steps) << "no step";
    EXPECT_FALSE(hasKey(*warp, KeyframeChannel::indexChannel2("cx", 1, 1)));
    EXPECT_EQ(warp->warp, WarpTransformOffsets::identityGrid(4, 4));
    // The test's own pointer keeps the alert alive throughout, so its closing is seen in the
    // count: one holder fewer once it has been let go.
    const long held = alert.use_count();
    // Moves the test clock to one millisecond short of the limit; the next call completes 1999 + 1
    // = 2000 ms, which pins the closing time from both sides.
    testkit::advanceAndDrain(clock, 1999ms);
    EXPECT_EQ(alert.use_count(), held) << "still up";
    testkit::advanceAndDrain(clock, 1ms);
    EXPECT_EQ(alert.use_count(), held - 1) << "closed by itself after 2 s";
}

}  // namespace
}  // namespace pemlark::test
