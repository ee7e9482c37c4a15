// The bone tool on a real editor: the bone pick's rules, the deletion of a bone with its
// children, IK targets and channels renumbered (one undo), taps, a bone's menu left open while
// another rig is selected, bones drawn and posed by drags into the bind pose or as keyframes, and
// binding layers to a bone.
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/tools/bone/BoneTool.hpp"
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/tools/bone/BoneGizmo.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/tools/DrawnPixelsSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace pemlark::test {
namespace {

using Channel = BoneTool::EditableChannel;
using ui::TouchPhase;
constexpr float PI = std::numbers::pi_v<float>;

TEST(BonePick, HandlesBodiesAndTies) {
    // Bone 0 along x from (0, 0), length 100; bone 1 the same bone again; bone 2 along y from
    // (0, 0), length 100. tau 20: handles at 10 from each end.
    const std::vector<BonePose> twin = {{{0, 0}, 0, 100}, {{0, 0}, 0, 100}};
    const std::vector<BonePose> cross = {{{0, 0}, 0, 100}, {{50, -30}, PI / 2, 100}};
    struct Case {
        const char* what;
        std::vector<BonePose> poses;
        Float2 p;
        bool position, scale;
        int64_t index;
        Channel channel;
        Float2 closest;
    };
    const Case cases[] = {
        {"the body of equal bones: the lower index", twin, {50, 5}, true, true, 0, Channel::rotation, {50, 0}},
        {"the position handle of equal bones: the lower index", twin, {10, 1}, true, true, 0, Channel::position, {10, 0}},
        {"the scale handle of equal bones: the lower index", twin, {90, 1}, true, true, 0, Channel::scale, {90, 0}},
        {"a later equal body nearer than the scale handle wins", twin, {92, 0}, true, true, 1, Channel::rotation, {92, 0}},
        {"position editing off: the body", twin, {10, 1}, false, true, 0, Channel::rotation, {10, 0}},
        {"scale editing off: the body", twin, {92, 0}, true, false, 0, Channel::rotation, {92, 0}},
        {"a handle within tau over a farther later body", cross, {12, -3}, true, true, 0, Channel::position, {12, 0}},
        {"the later bone's body nearest", cross, {49, 20}, true, true, 1, Channel::rotation, {50, 20}},
        {"beyond the tip: closest point the tip", twin, {130, 0}, true, true, 0, Channel::rotation, {100, 0}},
    };
    for (const Case& c : cases) {
        const BoneTool::BonePick pick = BoneTool::pickBone(c.p, c.poses, 20, c.position, c.scale, {});
        EXPECT_EQ(pick.index, c.index) << c.what;
        EXPECT_EQ(pick.channel, c.channel) << c.what;
        EXPECT_NEAR(pick.closestPoint.x, c.closest.x, 1e-4f) << c.what;
        EXPECT_NEAR(pick.closestPoint.y, c.closest.y, 1e-4f) << c.what;
        if (pick.index >= 0) EXPECT_EQ(pick.pose, c.poses[size_t(pick.index)]) << c.what;
    }
    // A later body nearer than the best body so far takes the pick even from a handle.
    const std::vector<BonePose> near = {{{0, 0}, 0, 100}, {{11, -50}, PI / 2, 100}};
    EXPECT_EQ(BoneTool::pickBone({10.5f, 3}, near, 20, true, true, {}).index, 1);
    // Only candidates take part; none gives the initial pick.
    const BoneTool::BonePick none = BoneTool::pickBone({50, 0}, twin, 20, true, true, [](int64_t) { return false; });
    EXPECT_EQ(none, BoneTool::BonePick{});
    EXPECT_EQ(BoneTool::pickBone({50, 0}, twin, 20, true, true, [](int64_t i) { return i == 1; }).index, 1);
    // A bone of length 0: both handles at its root.
    const std::vector<BonePose> dot = {{{5, 5}, 0, 0}};
    EXPECT_EQ(BoneTool::pickBone({6, 5}, dot, 20, true, true, {}).channel, Channel::position);
    EXPECT_EQ(BoneTool::pickBone({6, 5}, dot, 20, false, true, {}).channel, Channel::scale);
}

TEST(NewBoneName, FirstFreeNumberFromCountPlusOne) {
    const auto named = [](std::vector<std::string> names) {
        std::vector<Bone> bones;
        for (auto& n : names) bones.push_back(Bone{.name = n});
        return BoneTool::newBoneName(bones);
    };
    EXPECT_EQ(named({}), "B1");
    EXPECT_EQ(named({"B1", "B2", "B4"}), "B5");
    EXPECT_EQ(named({"B4", "B5"}), "B3");
    EXPECT_EQ(named({"arm", "B3", "B4"}), "B5");
}

TEST(BoneKite, FourLinesWidestNearTheRootAndCappedForLongBones) {
    struct Case {
        const char* what;
        Float2 r, t;
        float cap;
        float halfWidth, widestAt;  // the widest point's distance from r
    };
    const Case cases[] = {
        {"a short bone: 6 % wide at 8 % of its length", {0, 0}, {100, 0}, 40, 6, 8},
        {"a long bone: the width capped, the widest point nearer the root", {0, 0}, {1000, 0}, 40, 40, 0.08f * 40 / 0.06f},
        {"a bone of length 0: four lines at the root", {5, 5}, {5, 5}, 40, 0, 0},
    };
    for (const Case& c : cases) {
        const auto lines = BoneGizmo::kite(c.r, c.t, c.cap);
        ASSERT_EQ(lines.size(), 4u) << c.what;
        EXPECT_EQ(lines[0].start, c.r) << c.what;
        EXPECT_EQ(lines[1].end, c.t) << c.what;
        EXPECT_EQ(lines[2].start, c.t) << c.what;
        EXPECT_EQ(lines[3].end, c.r) << c.what;
        const Float2 side = lines[0].end;
        EXPECT_NEAR(std::abs(side.y - c.r.y), c.halfWidth, 1e-3f) << c.what;
        EXPECT_NEAR(side.x - c.r.x, c.widestAt, 1e-2f) << c.what;
        EXPECT_EQ(lines[0].end, lines[1].start) << c.what;
        EXPECT_EQ(lines[2].end, lines[3].start) << c.what;
    }
}

class BoneToolFixture : public PixelTextureFixture {
protected:
    void SetUp() override {
        PixelTextureFixture::SetUp();
        state().selectedAnimationLayer = GUID("paint");
        rig = std::make_shared<BoneEffect>(GUID("rig"));
        clip().layers.add(rig);
        rig->effectTargetId = GUID("paint");
        auto paint = clip().layers[GUID("paint")];
        paint->effects = std::vector<GUID>{rig->id()};
    }
    void TearDown() override {
        rig.reset();
        PixelTextureFixture::TearDown();
    }
    static Bone bone(std::string name, int64_t parent, BonePose pose) {
        Bone b;
        b.name = std::move(name);
        b.parentIndex = parent;
        b.bindPose = pose;
        return b;
    }
    BoneTool& select(BoneToolState::EditMode mode = BoneToolState::EditMode::transform, bool selectEffect = true) {
        ed().setSelectedTool(ToolType::bone);
        if (selectEffect) pemlark::selectEffect(ed(), rig->id());
        BoneTool& tool = ed().toolOf<BoneTool>(ToolType::bone);
        BoneToolState s = tool.state();
        s.editMode = mode;
        tool.setState(s);
        ed().setNeedsRefresh(RefreshFlags::changeToolState | RefreshFlags::changeEffect);
        ed().refresh();
        return tool;
    }
    Float2 toScreen(BoneTool& tool, Float2 skinning) { return *tool.skinningToScreen(*rig) * skinning; }
    Float2 toSkinning(BoneTool& tool, Float2 screenPoint) { return tool.skinningToScreen(*rig)->inverted() * screenPoint; }
    // A drag through skinning-space points: began at the first, changed at each, ended at the last;
    // inside one history group, as the pan recogniser connected to the history holds it.
    void drag(BoneTool& tool, const std::vector<Float2>& points) {
        history().beginEdits();
        dragEvents(tool, points);
        history().endEdits();
    }
    void dragEvents(BoneTool& tool, const std::vector<Float2>& points) {
        ASSERT_TRUE(tool.handlePan(ContinuousInputState::began, toScreen(tool, points.front())));
        for (size_t k = 1; k < points.size(); ++k)
            ASSERT_TRUE(tool.handlePan(ContinuousInputState::changed, toScreen(tool, points[k])));
        ASSERT_TRUE(tool.handlePan(ContinuousInputState::ended, toScreen(tool, points.back())));
    }
    static void setKey(BoneEffect& e, const KeyframeChannel& channel, float value, int64_t frame = 0) {
        if (!e.keyframes) e.keyframes = KeyframeData{};
        KeyframeChannelData data;
        data.insertKeyframe(frame, EasingCurve::linear(), KeyframeSingleValue{value}, 0);
        e.keyframes->set(channel, std::move(data));
    }
    std::vector<std::string> messagesOf(const std::function<void()>& change) {
        std::vector<std::string> got;
        const auto remove = ed().notifications().on<std::string>(std::string(EDITOR_MESSAGE_NOTIFICATION),
                                                                 [&](std::string m) { got.push_back(m); });
        change();
        remove();
        return got;
    }

    std::shared_ptr<BoneEffect> rig;
};

TEST_F(BoneToolFixture, TheToolWorksOnTheSelectedRigInItsTargetsSpace) {
    BoneTool& tool = select();
    EXPECT_EQ(tool.selectedBoneEffect(), rig);
    ASSERT_TRUE(tool.canvas());
    ASSERT_TRUE(tool.skinningToScreen(*rig));
    const Float2 back = toSkinning(tool, toScreen(tool, {7, 9}));
    EXPECT_NEAR(back.x, 7, 1e-3f);
    EXPECT_NEAR(back.y, 9, 1e-3f);
    EXPECT_FALSE(tool.isPipetteCurrentlyAllowed());
}

TEST_F(BoneToolFixture, DeletingABoneReRootsItsChildrenAndRenumbersTheRestInOneStep) {
    // 0 root; 1 child of 0; 2 child of 1 (turned, so its stored pose differs from where it
    // stands); 3 child of 0 reaching for 2; 4 child of 2 reaching for 1. A position is stored in
    // its parent's frame: along the parent in units of its length.
    rig->bones = {bone("B1", -1, {{10, 10}, 0, 20}), bone("B2", 0, {{20, 0}, PI / 2, 10}),
                  bone("B3", 1, {{10, 0}, 0, 5}), bone("B4", 0, {{5, 0}, 0, 5}), bone("B5", 2, {{5, 0}, 0, 3})};
    rig->bones[3].constraints.ikTargetBoneIndex = 2;
    rig->bones[4].constraints.ikTargetBoneIndex = 1;
    for (int64_t i = 0; i < 5; ++i) setKey(*rig, BoneEffect::Channels::ROT(i), float(i));
    const std::vector<Bone> before = rig->bones;
    const KeyframeData keysBefore = *rig->keyframes;
    BoneTool& tool = select(BoneToolState::EditMode::addBones);
    tool.setSelectedBoneIndex(3);
    const auto bind = tool.boneRenderData(*rig);
    ASSERT_TRUE(bind);
    const BonePose b3 = bind->skinningData.bindPose[2].bindPose;  // B3 in skinning space
    EXPECT_NEAR(b3.position.x, 10 + 20 * 20, 1e-3f);
    EXPECT_NEAR(b3.position.y, 10 + 10 * 10, 1e-3f);
    EXPECT_NEAR(b3.rotation, PI / 2, 1e-5f);

    const size_t steps = history().undoStack().size();
    tool.deleteBone(1);
    ASSERT_EQ(rig->bones.size(), 4u);
    const std::vector<std::string> names = {rig->bones[0].name, rig->bones[1].name, rig->bones[2].name, rig->bones[3].name};
    EXPECT_EQ(names, (std::vector<std::string>{"B1", "B3", "B4", "B5"}));
    struct Row {
        int64_t parent, ik;
    };
    const Row rows[] = {{-1, -1}, {-1, -1}, {0, 1}, {1, -1}};
    for (size_t j = 0; j < 4; ++j) {
        EXPECT_EQ(rig->bones[j].parentIndex, rows[j].parent) << rig->bones[j].name;
        EXPECT_EQ(rig->bones[j].constraints.ikTargetBoneIndex, rows[j].ik) << rig->bones[j].name;
    }
    EXPECT_EQ(rig->bones[1].bindPose, b3) << "the former child stays where it stood";
    EXPECT_EQ(rig->bones[3].bindPose, before[4].bindPose) << "a grandchild keeps its parent-relative pose";
    // "brot" of the removed bone gone, later ones one down.
    for (int64_t i = 0; i < 4; ++i) {
        const KeyframeChannelData* data = rig->keyframes->get(BoneEffect::Channels::ROT(i));
        ASSERT_TRUE(data) << i;
        ASSERT_EQ(data->count(), 1) << i;
        EXPECT_EQ(data->floatValues()->at(0), float(i == 0 ? 0 : i + 1)) << i;
    }
    EXPECT_FALSE(rig->keyframes->get(BoneEffect::Channels::ROT(4)));
    EXPECT_EQ(tool.selectedBoneIndex(), 3) << "the selection stays";
    ASSERT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.delete_bone");

    history().undo();
    EXPECT_EQ(rig->bones, before);
    EXPECT_EQ(*rig->keyframes, keysBefore);

    const size_t now = history().undoStack().size();
    tool.deleteBone(7);
    tool.deleteBone(-1);
    EXPECT_EQ(history().undoStack().size(), now) << "an index outside the bones does nothing";
    EXPECT_EQ(rig->bones, before);
}

TEST_F(BoneToolFixture, ATapSelectsTheNearestBoneWithinFortyPointsAndASecondTapOffersItsActions) {
    rig->bones = {bone("B1", -1, {{0, 0}, 0, 60}), bone("B2", -1, {{0, 40}, 0, 60})};
    BoneTool& tool = select(BoneToolState::EditMode::addBones, false);
    // Without a selected effect a tap selects the layer's bone effect and nothing else.
    ASSERT_FALSE(tool.selectedBoneEffect());
    ed().setSelectedLayer(GUID("paint"));
    tool.handleTap(toScreen(tool, {30, 0}));
    EXPECT_EQ(state().selectedEffect, std::optional<GUID>(rig->id()));
    EXPECT_EQ(tool.selectedBoneIndex(), -1);

    tool.handleTap(toScreen(tool, {30, 38}));
    EXPECT_EQ(tool.selectedBoneIndex(), 1);
    tool.handleTap(toScreen(tool, {30, 2}));
    EXPECT_EQ(tool.selectedBoneIndex(), 0);
    EXPECT_EQ(tool.previouslySelectedBoneIndex(), 1);
    // Far from every bone, in screen points.
    const Float2 far = toScreen(tool, {30, 40}) + Float2{0, 45};
    tool.handleTap(far);
    EXPECT_EQ(tool.selectedBoneIndex(), -1);

    tool.setSelectedBoneIndex(0);
    BoneToolState both = tool.state();
    both.positionEditingEnabled = both.scaleEditingEnabled = true;
    tool.setState(both);
    const auto menu = tool.makeBoneActions();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions.size(), 1u);
    std::vector<std::string> titles;
    for (const auto& a : menu->actions[0].actions) titles.push_back(a.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"tools.bone.disable_position_edit", "tools.bone.disable_scale_edit",
                                                "tools.bone.edit_bone_binding", "editor.delete"}));
    EXPECT_EQ(menu->options.accessibilityId, std::optional<std::string>("editor/gizmos/bone/actions"));
    menu->actions[0].actions[1].onPress();
    EXPECT_FALSE(tool.state().scaleEditingEnabled);
    menu->actions[0].actions[3].onPress();
    EXPECT_EQ(rig->bones.size(), 1u);
    tool.setSelectedBoneIndex(5);
    EXPECT_FALSE(tool.makeBoneActions()) << "no actions without a valid bone";
}

// A menu left open while another rig is selected (the effects list, a key) acts on no rig: its
// entries stand for the bone of the rig it was opened for, not the bone of that index elsewhere.
TEST_F(BoneToolFixture, ABoneMenuLeftOpenWhileAnotherRigIsSelectedChangesNeither) {
    rig->bones = {bone("B1", -1, {{0, 0}, 0, 60}), bone("B2", -1, {{0, 40}, 0, 60})};
    auto other = std::make_shared<BoneEffect>(GUID("other"));
    clip().layers.add(other);
    other->effectTargetId = GUID("paint");
    other->bones = rig->bones;
    clip().layers[GUID("paint")]->effects = std::vector<GUID>{rig->id(), other->id()};
    BoneTool& tool = select();
    tool.setSelectedBoneIndex(1);
    const auto menu = tool.makeBoneActions();
    ASSERT_TRUE(menu);
    tool.editBoneBinding(1);
    const auto bindings = tool.makeBindingActions(*clip().layers[GUID("paint")]);
    ASSERT_TRUE(bindings);
    tool.setBoneLayerBindingContext(std::nullopt);

    pemlark::selectEffect(ed(), other->id());
    const auto before = rig->bones;
    const size_t steps = history().undoStack().size();
    for (const auto* entries : {&menu->actions[0].actions, &bindings->actions[0].actions})
        for (const auto& entry : *entries)
            if (entry.title != "tools.bone.disable_position_edit" && entry.title != "tools.bone.enable_position_edit" &&
                entry.title != "tools.bone.disable_scale_edit" && entry.title != "tools.bone.enable_scale_edit")
                entry.onPress();
    EXPECT_EQ(rig->bones, before);
    EXPECT_EQ(other->bones, before) << "the other rig keeps its second bone and its bindings";
    EXPECT_EQ(history().undoStack().size(), steps);
    EXPECT_FALSE(tool.boneLayerBindingContext()) << "no binding mode on the other rig";
}

// A bone's menu opened on the second of three bones and left open while another door changes the
// rig under it: a bone before it deleted (its index now names the next bone), that deletion
// undone after the menu opened on the next bone. No row changes a bone or a binding, and the
// tool's next refresh closes the menu; with nothing changed Delete takes the bone it was opened on.
TEST_F(BoneToolFixture, ABoneMenuLeftOpenWhileItsRigChangesDeletesNothing) {
    struct Case {
        const char* what;
        bool undoFirst;  // the menu opened after the first bone's deletion
        bool acts;
    };
    const Case cases[] = {
        {"nothing changed", false, true},
        {"the bone before it deleted", false, false},
        {"that deletion undone", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig->bones = {bone("B1", -1, {{0, 0}, 0, 60}), bone("B2", -1, {{0, 40}, 0, 60}), bone("B3", -1, {{0, 80}, 0, 60})};
        BoneTool& tool = select();
        if (c.undoFirst) tool.deleteBone(0);
        tool.setSelectedBoneIndex(c.undoFirst ? 0 : 1);  // B2
        const auto menu = tool.makeBoneActions();
        ASSERT_TRUE(menu);
        const std::shared_ptr<ui::ViewController> presenter = ed().viewController();
        ASSERT_TRUE(presenter);
        const auto shown = present(*presenter, menu, canvas->view(), graphics::Rect{{20, 20}, {0, 0}},
                                   {PopoverArrowDirection::none}, true);
        ASSERT_TRUE(shown && shown->superview());
        if (!c.acts) {
            if (c.undoFirst) {
                pemlark::undo(ed());
            } else {
                tool.deleteBone(0);
            }
        }
        ed().setNeedsRefresh(RefreshFlags::undoOrRedo);
        ed().refresh();
        dispatch::drainMainQueue();
        EXPECT_EQ(!shown->superview() || shown->isBeingDismissed(), !c.acts) << "the menu closes";
        const auto before = rig->bones;
        const size_t steps = history().undoStack().size();
        for (const auto& entry : menu->actions[0].actions)
            if (entry.title == "editor.delete" || entry.title == "tools.bone.edit_bone_binding") entry.onPress();
        tool.setBoneLayerBindingContext(std::nullopt);
        if (c.acts) {
            ASSERT_EQ(rig->bones.size(), 2u);
            EXPECT_EQ(rig->bones[0].name, "B1");
            EXPECT_EQ(rig->bones[1].name, "B3");
        } else {
            EXPECT_EQ(rig->bones, before);
            EXPECT_EQ(history().undoStack().size(), steps);
        }
        ed().refresh();
        dispatch::drainMainQueue();
    }
}

TEST_F(BoneToolFixture, ADragDrawsABoneAndAChildStartsAtItsParentsTipWhenNear) {
    BoneTool& tool = select(BoneToolState::EditMode::addBones);
    const size_t steps = history().undoStack().size();
    drag(tool, {{10, 10}, {20, 10}, {10, 40}});
    ASSERT_EQ(rig->bones.size(), 1u);
    const Bone& first = rig->bones[0];
    EXPECT_EQ(first.name, "B1");
    EXPECT_EQ(first.parentIndex, -1);
    EXPECT_NEAR(first.bindPose.position.x, 10, 1e-3f);
    EXPECT_NEAR(first.bindPose.position.y, 10, 1e-3f);
    EXPECT_NEAR(first.bindPose.scale, 30, 1e-3f) << "set from the last point, not added up";
    EXPECT_NEAR(first.bindPose.rotation, PI / 2, 1e-4f);
    EXPECT_EQ(tool.selectedBoneIndex(), 0);
    ASSERT_EQ(history().undoStack().size(), steps + 1) << "one step per drag";
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.effect_bones");

    // Within 12 points of the tip (10, 40): the child starts exactly there, in its parent's space.
    const Float2 nearTip = toSkinning(tool, toScreen(tool, {10, 40}) + Float2{5, 5});
    history().beginEdits();
    ASSERT_TRUE(tool.handlePan(ContinuousInputState::began, toScreen(tool, nearTip)));
    ASSERT_EQ(rig->bones.size(), 2u);
    EXPECT_EQ(rig->bones[1].name, "B2");
    EXPECT_EQ(rig->bones[1].parentIndex, 0);
    EXPECT_EQ(rig->bones[1].bindPose.scale, 0) << "no length before the first move";
    EXPECT_NEAR(rig->bones[1].bindPose.position.x, 1, 1e-4f) << "the parent's tip: one length along its axis";
    EXPECT_NEAR(rig->bones[1].bindPose.position.y, 0, 1e-3f);
    ASSERT_TRUE(tool.handlePan(ContinuousInputState::changed, toScreen(tool, {30, 40})));
    ASSERT_TRUE(tool.handlePan(ContinuousInputState::ended, toScreen(tool, {30, 40})));
    history().endEdits();
    EXPECT_NEAR(rig->bones[1].bindPose.rotation, -PI / 2, 1e-4f) << "relative to the parent";
    EXPECT_NEAR(rig->bones[1].bindPose.scale, 20, 1e-3f);

    // Farther away: the child starts at the touch point, still below the selected bone.
    tool.setSelectedBoneIndex(0);
    const Float2 away = toSkinning(tool, toScreen(tool, {10, 40}) + Float2{20, 0});
    drag(tool, {away, away + Float2{5, 0}});
    ASSERT_EQ(rig->bones.size(), 3u);
    EXPECT_EQ(rig->bones[2].parentIndex, 0);
    const Float2 root = *tool.boneRenderData(*rig)->boneToSkinningTransforms.begin() * rig->bones[2].bindPose.position;
    EXPECT_NEAR(root.x, away.x, 1e-3f);
    EXPECT_NEAR(root.y, away.y, 1e-3f);

    history().undo();
    history().undo();
    history().undo();
    EXPECT_TRUE(rig->bones.empty());
}

TEST_F(BoneToolFixture, TransformDragsWriteTheBindPoseWithEffectsOffAndKeyframesWithEffectsOn) {
    rig->bones = {bone("B1", -1, {{0, 0}, 0, 100}), bone("B2", 0, {{1, 0}, 0, 50})};
    BoneTool& tool = select();
    editor().mutableEditState().effectsEnabled = false;
    ASSERT_FALSE(effectsEnabled(ed()));
    BoneToolState both = tool.state();
    both.positionEditingEnabled = both.scaleEditingEnabled = true;
    tool.setState(both);
    // The scale handle at 90 along the bone: lengthened by 20.
    std::vector<std::string> messages = messagesOf([&] { drag(tool, {{92, 0}, {102, 0}, {112, 0}}); });
    EXPECT_NEAR(rig->bones[0].bindPose.scale, 120, 1e-3f);
    EXPECT_EQ(messages, std::vector<std::string>{localized("alert.keyframes.editing_bine_pose")}) << "once per drag";
    EXPECT_FALSE(rig->keyframes);
    // The position handle of the child: stored in the parent's space.
    const BonePose childAt = tool.boneRenderData(*rig)->currentPose[1];
    const Float2 handle = BoneTool::boneHandles(childAt, tool.skinningToScreen(*rig)->inverted().transformedLength(20.0f)).position;
    drag(tool, {handle, handle + Float2{0, 10}});
    EXPECT_EQ(tool.selectedBoneIndex(), 1);
    // (120, 10) in skinning space: along the parent (120 long now) in its lengths, across in units.
    EXPECT_NEAR(rig->bones[1].bindPose.position.x, 1, 1e-4f);
    EXPECT_NEAR(rig->bones[1].bindPose.position.y, 10, 1e-4f);

    // The body, grabbed at (60, 0), turned about the root past the negative x axis and back up:
    // the stored rotation follows without a jump of a whole turn.
    tool.setSelectedBoneIndex(0);
    drag(tool, {{60, 0}, {0, 60}, {-60, 1}, {-60, -1}});
    EXPECT_NEAR(rig->bones[0].bindPose.rotation, std::atan2(-1.0f, -60.0f) + 2 * PI, 1e-3f);
    tool.setSelectedBoneIndex(0);

    // Effects on: keyframes at the current frame, the bind pose untouched.
    editor().mutableEditState().effectsEnabled = true;
    rig->bones[0].bindPose.rotation = 0;
    updateClip();
    const std::vector<Bone> bind = rig->bones;
    messages = messagesOf([&] { drag(tool, {{60, 0}, {60, 60}}); });
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(rig->bones, bind);
    ASSERT_TRUE(rig->keyframes);
    const KeyframeChannelData* rot = rig->keyframes->get(BoneEffect::Channels::ROT(0));
    ASSERT_TRUE(rot);
    const int64_t frame = clip().findLocalFrameOfLayer(editor().currentFrame(), *rig);
    ASSERT_EQ(rot->localFrames, std::vector<int64_t>{frame}) << "inserted at the current frame";
    EXPECT_NEAR(rot->floatValues()->at(0), PI / 4, 1e-3f);
}

TEST_F(BoneToolFixture, WithoutClosestPickAndNoSelectionATransformDragChangesNothing) {
    rig->bones = {bone("B1", -1, {{0, 0}, 0, 100})};
    BoneTool& tool = select();
    editor().mutableEditState().effectsEnabled = false;
    BoneToolState s = tool.state();
    s.selectClosestBoneWhenDragging = false;
    tool.setState(s);
    tool.setSelectedBoneIndex(-1);
    const std::vector<Bone> before = rig->bones;
    const size_t steps = history().undoStack().size();
    drag(tool, {{50, 0}, {50, 50}});
    EXPECT_EQ(rig->bones, before);
    EXPECT_EQ(tool.selectedBoneIndex(), -1);
    EXPECT_EQ(history().undoStack().size(), steps);
    // A hidden rig is not dragged; nor in binding mode.
    tool.setSelectedBoneIndex(0);
    rig->visible = false;
    EXPECT_FALSE(tool.handlePan(ContinuousInputState::began, toScreen(tool, {50, 0})));
    rig->visible = true;
    tool.editBoneBinding(0);
    EXPECT_FALSE(tool.handlePan(ContinuousInputState::began, toScreen(tool, {50, 0})));
}

TEST_F(BoneToolFixture, BindingModeChoosesLayersAndEachBindingIsOneStep) {
    rig->bones = {bone("B1", -1, {{0, 0}, 0, 100})};
    auto inside = contentLayer<PixelLayer>("ink");
    inside->name = "Ink";
    BoneTool& tool = select(BoneToolState::EditMode::addBones);
    tool.setSelectedBoneIndex(0);
    tool.editBoneBinding(0);
    ASSERT_TRUE(tool.boneLayerBindingContext());
    EXPECT_EQ(*tool.boneLayerBindingContext(),
              (BoneTool::BoneLayerBindingContext{rig->id(), 0, std::nullopt, true, true}));

    // A first tap on a layer inside the target chooses it and posts its name.
    const auto messages = messagesOf([&] { tool.chooseBindingLayer(*rig, inside.get(), {10, 10}); });
    EXPECT_EQ(tool.boneLayerBindingContext()->selectedLayer, std::optional<GUID>(inside->id()));
    EXPECT_EQ(messages, std::vector<std::string>{inside->name});
    // The chosen layer's actions: inside an animation layer, one for each.
    const auto menu = tool.makeBindingActions(*inside);
    ASSERT_TRUE(menu);
    std::vector<std::string> titles;
    for (const auto& a : menu->actions[0].actions) titles.push_back(a.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"tools.bone.bind_animation_layer_to_bone",
                                                "tools.bone.bind_drawing_layer_to_bone", "alert.cancel"}));
    EXPECT_EQ(menu->options.width, 320);
    const size_t steps = history().undoStack().size();
    menu->actions[0].actions[1].onPress();
    EXPECT_TRUE(rig->bones[0].boundLayers.contains(inside->id()));
    EXPECT_FALSE(tool.boneLayerBindingContext()) << "binding mode ends";
    ASSERT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.effect_bones");

    // Empty canvas clears the choice; unbinding and resetting are one step each.
    tool.editBoneBinding(0);
    tool.chooseBindingLayer(*rig, inside.get(), {10, 10});
    tool.chooseBindingLayer(*rig, nullptr, {10, 10});
    EXPECT_FALSE(tool.boneLayerBindingContext()->selectedLayer);
    EXPECT_EQ(tool.makeBindingActions(*inside)->actions[0].actions[1].title, "tools.bone.unbind_drawing_layer_from_bone");
    tool.toggleLayerBinding(0, GUID("paint"));
    EXPECT_EQ(rig->bones[0].boundLayers.size(), 2u);
    EXPECT_EQ(tool.makeBoneActions()->actions[0].actions[3].title, "tools.bone.reset_bone_binding");
    tool.resetBoneBinding(0);
    EXPECT_TRUE(rig->bones[0].boundLayers.empty());
    EXPECT_EQ(history().undoStack().size(), steps + 3);
    history().undo();
    EXPECT_EQ(rig->bones[0].boundLayers.size(), 2u);

    // A binding context of a bone that is gone ends at the next refresh.
    tool.editBoneBinding(3);
    ed().setNeedsRefresh(RefreshFlags::changeToolState);
    ed().refresh();
    EXPECT_FALSE(tool.boneLayerBindingContext());
}

TEST_F(BoneToolFixture, TheGizmoDrawsTheSelectedBoneFirstThenTheOthersThenTheHandles) {
    rig->bones = {bone("B1", -1, {{10, 10}, 0, 40}), bone("B2", 0, {{1, 0}, 0.5f, 20}), bone("B3", -1, {{10, 40}, 0, 0})};
    BoneTool& tool = select();
    BoneToolState both = tool.state();
    both.positionEditingEnabled = both.scaleEditingEnabled = true;
    tool.setState(both);
    editor().mutableEditState().effectsEnabled = false;
    ASSERT_TRUE(tool.gizmo()->superview()) << "on the canvas while a rig is selected";
    const auto nodesOf = [&] {
        RenderQueue queue;
        tool.gizmo()->render(queue);
        std::vector<std::pair<std::string, size_t>> got;  // kind, lines
        for (const AnyRenderNode& node : queue.nodes) {
            if (const auto* line = node.tryAs<LineNode>()) got.emplace_back("lines", line->lines.size());
            else if (node.tryAs<CompositeNode>()) got.emplace_back("sprite", 0);
            else if (node.tryAs<ClearCompositeNode>()) got.emplace_back("fill", 0);
        }
        return got;
    };
    using Nodes = std::vector<std::pair<std::string, size_t>>;
    tool.setSelectedBoneIndex(1);
    EXPECT_EQ(nodesOf(), (Nodes{{"lines", 4}, {"lines", 8}, {"sprite", 0}, {"sprite", 0}}));
    // The picture, to look at: $PEMLARK_SCREENS_DIR/bone-gizmo.png (the canvas alone).
    screen->host->view()->removeFromSuperview();
    writeCanvasPicture("bone-gizmo.png");
    rig->bones[1].constraints.rotationLimits = Bone::Constraints::RotationLimits{-0.5f, 0.5f};
    EXPECT_EQ(nodesOf(), (Nodes{{"lines", 6}, {"lines", 8}, {"sprite", 0}, {"sprite", 0}})) << "two limit lines";
    tool.setSelectedBoneIndex(-1);
    EXPECT_EQ(nodesOf(), (Nodes{{"lines", 12}})) << "no selection, no handles";
    // Binding mode: only the bone being bound, the chosen layer and the bound ones highlighted.
    tool.setSelectedBoneIndex(0);
    auto ink = painted(*drawing, "ink", 1, IntRect(0, 0, 20, 20));
    auto wash = painted(*drawing, "wash", 2, IntRect(30, 30, 20, 20));
    rig->bones[0].boundLayers = {wash->id()};
    tool.editBoneBinding(0);
    tool.chooseBindingLayer(*rig, ink.get(), {0, 0});
    EXPECT_EQ(nodesOf(), (Nodes{{"fill", 0}, {"lines", 4}, {"fill", 0}, {"lines", 4}, {"lines", 4}, {"sprite", 0},
                                {"sprite", 0}}));
    tool.setBoneLayerBindingContext(std::nullopt);
    rig->visible = false;
    EXPECT_TRUE(nodesOf().empty()) << "a hidden rig draws nothing";
    rig->visible = true;
    // No rig selected: the gizmo leaves the canvas.
    state().selectedEffect.reset();
    editor().mutableEditState().selectedEffect.reset();
    ed().setNeedsRefresh(RefreshFlags::changeEffect);
    ed().refresh();
    EXPECT_FALSE(tool.gizmo()->superview());
}

// A binding highlight's translucent fill covers the layer its outline runs round: the unit quad
// it is drawn from spans 0 to 1, so its corners go to the outline's corners. The fill lay half a
// rectangle down and right of the layer.
TEST_F(BoneToolFixture, ABindingHighlightsFillLiesUnderItsOutline) {
    rig->bones = {bone("B1", -1, {{10, 10}, 0, 40})};
    BoneTool& tool = select();
    auto ink = painted(*drawing, "ink", 1, IntRect(4, 6, 20, 12));
    tool.setSelectedBoneIndex(0);
    tool.editBoneBinding(0);
    tool.chooseBindingLayer(*rig, ink.get(), {0, 0});
    RenderQueue queue;
    tool.gizmo()->render(queue);
    ASSERT_GE(queue.nodes.size(), 2u);
    const auto* fill = queue.nodes[0].tryAs<ClearCompositeNode>();
    const auto* outline = queue.nodes[1].tryAs<LineNode>();
    ASSERT_TRUE(fill && outline) << "the chosen layer's fill, then its outline";
    ASSERT_EQ(outline->lines.size(), 4u);
    const AffineTransform lineToClip = outline->projection * outline->view;
    const Float2 quadCorners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (size_t k = 0; k < 4; ++k) {
        const Float2 want = lineToClip * outline->lines[k].start;
        const Float2 got = fill->mvp * quadCorners[k];
        EXPECT_NEAR(got.x, want.x, 1e-4f) << "corner " << k;
        EXPECT_NEAR(got.y, want.y, 1e-4f) << "corner " << k;
    }
}

// A red square bound to a bone that a keyframe turns by 0.8 about its root, with effects on: the
// square is drawn turned with the bone, its middle where the bone's turn about the root takes it
// and the bone's kite along that turn, and the binding highlight round the square encloses every
// pixel drawn of it.
TEST_F(BoneToolFixture, TheBoneAndTheBindingHighlightAreWhereTheSkinningDrawsTheLayer) {
    const Float2 root{50, 48};
    rig->bones = {bone("B1", -1, {root, 0, 40})};
    auto square = addSquare(clip(), *drawing, "square", Rect(58, 40, 34, 16));
    rig->bones[0].boundLayers.insert(square->id());
    const float turn = 0.8f;
    setKey(*rig, BoneEffect::Channels::ROT(0), turn);
    editor().mutableEditState().effectsEnabled = true;
    clip().markLayerAsUpdated(rig->id());
    BoneTool& tool = select();
    tool.setSelectedBoneIndex(0);
    tool.editBoneBinding(0);
    tool.chooseBindingLayer(*rig, square.get(), {0, 0});
    updateClip();

    // The square's red pixels as the clip draws the frame.
    const std::vector<Float2> red =
        DrawnPixels({clip().resolution.width, clip().resolution.height},
                    renderClipFrame(*engine, editor(), editor().currentFrame()))
            .centres();
    ASSERT_GT(red.size(), 34u * 16u * 9 / 10);
    Float2 middle{0, 0};
    for (const Float2 p : red) middle += p;
    middle = middle / float(red.size());
    const Float2 expected = AffineTransform::forRotation(turn, root) * Float2{75, 48};
    EXPECT_LT(distance(middle, expected), 0.5f) << "drawn round " << middle.x << ", " << middle.y;

    RenderQueue queue;
    tool.gizmo()->render(queue);
    ASSERT_GE(queue.nodes.size(), 3u);
    const auto* outline = queue.nodes[1].tryAs<LineNode>();
    ASSERT_TRUE(outline && outline->lines.size() == 4u) << "the chosen layer's fill, then its outline";
    const AffineTransform canvasToWorld = canvas->worldToCanvas().inverted();
    std::vector<Float2> corners;
    for (const LineNode::Line& line : outline->lines) corners.push_back(canvasToWorld * (outline->view * line.start));
    const int64_t outside = pointsOutside(red, corners, 1);
    EXPECT_EQ(outside, 0) << "of " << red.size() << " drawn pixels, outside the highlight";

    // The selected bone's kite, after the highlight: from the root to the turned tip.
    const LineNode* kite = nullptr;
    for (size_t k = 2; k < queue.nodes.size() && !kite; ++k) kite = queue.nodes[k].tryAs<LineNode>();
    ASSERT_TRUE(kite && kite->lines.size() >= 2u);
    const Float2 r = canvasToWorld * (kite->view * kite->lines[0].start), t = canvasToWorld * (kite->view * kite->lines[1].end);
    EXPECT_LT(distance(r, root), 1e-2f);
    EXPECT_LT(distance(t, root + Float2{std::cos(turn), std::sin(turn)} * 40), 1e-2f);
}

// What the gizmo draws changes without a touch on the canvas (a row of the hierarchy page, a
// popover's action): every such change draws the canvas at its next display update.
TEST_F(BoneToolFixture, EveryChangeOfWhatTheGizmoDrawsDrawsTheCanvasAtTheNextDisplayUpdate) {
    rig->bones = {bone("B1", -1, {{10, 10}, 0, 40}), bone("B2", 0, {{1, 0}, 0.5f, 20}), bone("B3", -1, {{10, 40}, 0, 30})};
    auto ink = contentLayer<PixelLayer>("ink");
    BoneTool& tool = select();
    ASSERT_TRUE(tool.canvas());
    RenderTimer& timer = *tool.canvas()->renderTimer();
    struct Case {
        const char* change;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"another bone selected", [&] { tool.setSelectedBoneIndex(0); }},
        {"the same bone again", [&] { tool.setSelectedBoneIndex(0); }},
        {"no bone", [&] { tool.setSelectedBoneIndex(-1); }},
        {"binding mode", [&] {
             tool.setSelectedBoneIndex(2);
             tool.editBoneBinding(2);
         }},
        {"a layer chosen", [&] { tool.chooseBindingLayer(*rig, ink.get(), {10, 10}); }},
        {"the chosen layer again, its actions", [&] { tool.chooseBindingLayer(*rig, ink.get(), {10, 10}); }},
        {"binding mode ended", [&] { tool.setBoneLayerBindingContext(std::nullopt); }},
        // The bone's actions: position and scale editing on and off show or hide its handles.
        {"position editing toggled", [&] { tool.makeBoneActions()->actions[0].actions[0].onPress(); }},
        {"scale editing toggled", [&] { tool.makeBoneActions()->actions[0].actions[1].onPress(); }},
    };
    for (const Case& c : cases) {
        timer.setForceRender(false);
        c.run();
        EXPECT_TRUE(timer.forceRender()) << c.change;
    }
}

class BoneToolInputFixture : public BoneToolFixture {
protected:
    void SetUp() override {
        BoneToolFixture::SetUp();
        // Touches land on the canvas, not on the screen's empty host view above it.
        screen->host->view()->removeFromSuperview();
    }
};

TEST_F(BoneToolInputFixture, AFingerDragThroughTheWindowDrawsABoneAsOneStep) {
    BoneTool& tool = select(BoneToolState::EditMode::addBones);
    const size_t steps = history().undoStack().size();
    const Float2 a{10, 10}, b{40, 30};
    fingerDrag(a, b);
    ASSERT_EQ(rig->bones.size(), 1u);
    const Float2 root = toScreen(tool, rig->bones[0].bindPose.position);
    const Float2 tip = toScreen(tool, boneEndPoint(rig->bones[0].bindPose.position, rig->bones[0].bindPose.rotation,
                                                 rig->bones[0].bindPose.scale));
    EXPECT_NEAR(distance(tip, b), 0, 0.5f) << "the tip under the finger";
    EXPECT_LT(distance(root, a), 12.0f) << "the root where the pan began (within its hysteresis)";
    ASSERT_EQ(history().undoStack().size(), steps + 1) << "one gesture, one step";
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.effect_bones");
    // A tap on it selects it (it is selected already: the actions would open).
    tool.setSelectedBoneIndex(-1);
    touch(2, TouchPhase::began, (root + tip) * 0.5f);
    wait(1.0 / 60);
    touch(2, TouchPhase::ended, (root + tip) * 0.5f);
    wait(0.5);
    EXPECT_EQ(tool.selectedBoneIndex(), 0);
}

}  // namespace
}  // namespace pemlark::test
