// Re-parenting bones on a real project: every bone keeps its posed place (through its bind pose
// and, where it is keyed, its pose keyframes), the rig is stored again parents first with its
// parent and IK-target indices and channels renumbered, moves that would break the forest are
// skipped, and one undo step restores bones and keyframes exactly.
#include "tests/editor/EditorEditsTestSupport.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/commands/Hierarchy.hpp"
#include "engine/editor/commands/HierarchyRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <unordered_map>
#include <utility>

namespace pemlark {
namespace {

using KC = KeyframeChannel;
using BoneMove = EditBoneHierarchyAction::Move;

constexpr float HALF_PI_BONES = std::numbers::pi_v<float> / 2;

// Adds rig builders and readers around the fixture's one bone layer, so a test sets a rig, moves
// bones and compares names, parents, poses and keyframes. The helpers are const yet change the
// layer, since they write through the bones pointer.
class BoneHierarchyTest : public test::EditorEditsFixture {
protected:
    // The default parent of -1 makes a root. A parent is given as an index into the stored bone
    // list, so it must match the order in which the test lists its bones.
    static Bone rigBone(const char* name, Float2 position, float rotation, float length, int64_t parent = -1) {
        Bone bone;
        bone.name = name;
        bone.parentIndex = parent;
        bone.bindPose = {position, rotation, length};
        return bone;
    }
    // Replaces the whole channel, so earlier keyframes on it are lost. Keys are appended in the
    // order given, so callers list them by ascending frame.
    void keyChannel(const KC& channel, std::initializer_list<std::pair<int64_t, float>> keys) const {
        if (!bones->keyframes) bones->keyframes = KeyframeData{};
        KeyframeChannelData data;
        for (const auto& [frame, value] : keys)
            data.insertKeyframe(frame, EasingCurve::linear(), KeyframeSingleValue{value}, data.count());
        bones->keyframes->set(channel, std::move(data));
    }
    // Poses come from the layer's own render calculation, so tests compare where bones end up
    // rather than the stored numbers, which a re-parenting is meant to change.
    [[nodiscard]] std::vector<BonePose> posesAt(int64_t frame, bool animated) const {
        BoneEffect::RenderData d;
        bones->calculateRenderData(d, clip(), frame, animated);
        return d.currentPose;
    }
    // The moves, giving each old bone index's new one as a list by old index (empty when none).
    std::vector<int64_t> moveBones(std::vector<BoneMove> moves) const {
        const std::unordered_map<int64_t, int64_t> map = editBoneHierarchy(editor(), {bones->id(), std::move(moves)});
        // Starting at -1 makes an old index that the edit did not report stand out from one that
        // moved to 0. For example {0: 1, 1: 2, 2: 0} becomes the list 1, 2, 0.
        std::vector<int64_t> out(map.size(), -1);
        for (const auto& [old, now] : map)
            if (old >= 0 && size_t(old) < out.size()) out[size_t(old)] = now;
        return out;
    }
    [[nodiscard]] std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Bone& b : bones->bones) out.push_back(b.name);
        return out;
    }
    [[nodiscard]] std::vector<int64_t> parents() const {
        std::vector<int64_t> out;
        for (const Bone& b : bones->bones) out.push_back(b.parentIndex);
        return out;
    }
    // Gives an empty list both when the layer has no keyframes at all and when just this channel
    // has none.
    [[nodiscard]] std::vector<int64_t> framesOf(const KC& channel) const {
        const KeyframeChannelData* data = bones->keyframes ? bones->keyframes->get(channel) : nullptr;
        return data ? data->localFrames : std::vector<int64_t>{};
    }
    // Pose k of before is pose newIndex[k] now.
    static void expectSamePlaces(const std::vector<BonePose>& before, const std::vector<BonePose>& after,
                                 const std::vector<int64_t>& newIndex) {
        // A failed ASSERT leaves this helper, not the calling test; it keeps the loop from
        // indexing past a shorter list. newIndex must hold a valid entry for each old bone.
        ASSERT_EQ(before.size(), after.size());
        for (size_t k = 0; k < before.size(); ++k) {
            SCOPED_TRACE(k);
            const BonePose& now = after[static_cast<size_t>(newIndex[k])];
            // Converting a pose into another parent's space and back rounds, hence the tolerance.
            // Rotation is compared as a plain number, so a result one full turn away would fail.
            EXPECT_NEAR(now.position.x, before[k].position.x, 1e-4f);
            EXPECT_NEAR(now.position.y, before[k].position.y, 1e-4f);
            EXPECT_NEAR(now.rotation, before[k].rotation, 1e-4f);
            EXPECT_NEAR(now.scale, before[k].scale, 1e-4f);
        }
    }
};

TEST_F(BoneHierarchyTest, ReparentedBonesKeepTheirPosedPlaces) {
    struct Case {
        const char* name;
        // A move lists the bone, the parent it leaves, the parent it goes to and its place among
        // the new siblings. Both parents are old indices, and nullopt stands for the top level.
        BoneMove move;
        bool independent;  // bone 1 rotates on its own
        std::vector<std::string> names;
        std::vector<int64_t> parents;
        std::vector<int64_t> newIndex;  // of old bones 0 to 3
    };
    const Case cases[] = {
        {"under a bone of another tree", {1, std::nullopt, 2, 0}, false, {"a", "c", "b", "d"}, {-1, 0, 1, 2}, {0, 2, 1, 3}},
        {"independent under a turned bone", {1, std::nullopt, 2, 0}, true, {"a", "c", "b", "d"}, {-1, 0, 1, 2}, {0, 2, 1, 3}},
        {"to the top level", {2, 0, std::nullopt, 0}, false, {"c", "a", "b", "d"}, {-1, -1, -1, 2}, {1, 2, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rig is set anew for each case because the previous move reordered it. Bone d hangs
        // under b, so moving b also checks that a carried child keeps its place.
        bones->bones = {rigBone("a", {10, 5}, 0.4f, 8), rigBone("b", {-3, 7}, -0.6f, 4),
                        rigBone("c", {1, 0.5f}, 0.3f, 3, 0), rigBone("d", {1, 0}, 0.2f, 2, 1)};
        bones->bones[1].constraints.independentRotation = c.independent;
        // Must be read before the move, which rewrites the bind poses in place.
        const std::vector<BonePose> before = posesAt(1, false);
        // The move itself runs inside this expectation; the checks after it read its result. In
        // the first case the order a, c, b, d puts old bone 1 at 2 and old bone 2 at 1, giving 0,
        // 2, 1, 3.
        EXPECT_EQ(moveBones({c.move}), c.newIndex) << "the new indices it gives";
        EXPECT_EQ(names(), c.names);
        EXPECT_EQ(parents(), c.parents);
        expectSamePlaces(before, posesAt(1, false), c.newIndex);
        if (c.independent) {
            // Bone b is now at index 2. As it rotates on its own, its stored angle stays -0.6
            // instead of having the turns of a (0.4) and c (0.3) taken off.
            EXPECT_NEAR(bones->bones[2].bindPose.rotation, -0.6f, 1e-5f) << "its world rotation";
        }
    }
}

TEST_F(BoneHierarchyTest, BonesAreStoredParentsFirstWithTheirIndicesAndChannelsRenumbered) {
    bones->bones = {rigBone("a", {0, 0}, 0, 1), rigBone("b", {5, 0}, 0, 1), rigBone("c", {0, 5}, 0, 1),
                    rigBone("d", {1, 0}, 0, 1, 1)};
    // Targets are stored as indices, so they must follow the bones they name: b aims at c, d aims
    // at a, and c aims at an index the rig does not have.
    bones->bones[1].constraints.ikTargetBoneIndex = 2;
    bones->bones[2].constraints.ikTargetBoneIndex = 9;  // no such bone
    bones->bones[3].constraints.ikTargetBoneIndex = 0;
    keyChannel(BoneEffect::Channels::SCALE(0), {{3, 2}});
    keyChannel(BoneEffect::Channels::SCALE(2), {{3, 4}});
    keyChannel(BoneEffect::Channels::SCALE(7), {{3, 6}});  // no such bone: stays

    // a goes under d: the roots b and c first, then d, then a.
    EXPECT_EQ(moveBones({{0, std::nullopt, 3, 0}}), (std::vector<int64_t>{3, 0, 1, 2}));
    EXPECT_EQ(names(), (std::vector<std::string>{"b", "c", "d", "a"}));
    // Parent links use the new order: d still hangs under b, now 0, and a hangs under d, now 2.
    EXPECT_EQ(parents(), (std::vector<int64_t>{-1, -1, 0, 2}));
    std::vector<int64_t> targets;
    for (const Bone& b : bones->bones) targets.push_back(b.constraints.ikTargetBoneIndex);
    // In the new order b, c, d, a: b's target c went from 2 to 1, c's target 9 became -1 for none,
    // d's target a went from 0 to 3, and a never had one.
    EXPECT_EQ(targets, (std::vector<int64_t>{1, -1, 3, -1}));
    EXPECT_EQ(framesOf(BoneEffect::Channels::SCALE(3)), std::vector<int64_t>{3});
    // The values show which bone's keys went where: a's 2 moved from channel 0 to 3, and c's 4
    // from channel 2 to 1.
    EXPECT_EQ(bones->keyframes->getTweenedKeyframe<float>(BoneEffect::Channels::SCALE(3), 3), 2.0f);
    EXPECT_EQ(bones->keyframes->getTweenedKeyframe<float>(BoneEffect::Channels::SCALE(1), 3), 4.0f);
    EXPECT_EQ(bones->keyframes->getTweenedKeyframe<float>(BoneEffect::Channels::SCALE(7), 3), 6.0f);
    // Indices 0 and 2 now belong to b and d, which had no keys. Keys left behind here would scale
    // the wrong bones.
    EXPECT_TRUE(framesOf(BoneEffect::Channels::SCALE(0)).empty());
    EXPECT_TRUE(framesOf(BoneEffect::Channels::SCALE(2)).empty());
}

TEST_F(BoneHierarchyTest, AKeyedBoneIsRekeyedWhereItsPositionOrRotationIsKeyed) {
    // With this on, a channel that gets its first keyframe also gets one at frame 0, which is
    // where the 0 in the position frames below comes from.
    engine->preferences()->setAddKeyframeOnFirstFrame(true);
    bones->bones = {rigBone("arm", {0, 0}, HALF_PI_BONES, 10), rigBone("hand", {5, 5}, 0, 2)};
    // The future parent is itself animated, so the hand needs a different local pose at frame 4
    // than at frame 8; one fixed offset could not keep both places.
    keyChannel(BoneEffect::Channels::ROT(0), {{4, HALF_PI_BONES}, {8, HALF_PI_BONES + 0.3f}});
    keyChannel(BoneEffect::Channels::ROT(1), {{4, 0}, {8, 0.5f}});
    // Length keys sit at frames 2 and 9, away from the rotation keys, so a rekeying wrongly driven
    // by them would show up as extra position frames.
    keyChannel(BoneEffect::Channels::SCALE(1), {{2, 3}, {9, 4}});
    const std::vector<BonePose> atRest = posesAt(1, false);
    const std::vector<BonePose> at4 = posesAt(4, true);
    const std::vector<BonePose> at8 = posesAt(8, true);

    moveBones({{1, std::nullopt, 0, 0}});
    ASSERT_EQ(parents(), (std::vector<int64_t>{-1, 0}));
    expectSamePlaces(atRest, posesAt(1, false), {0, 1});
    // Places are compared at the keyed frames 4 and 8. Between them values are tweened in the new
    // parent's space, so the test makes no claim there.
    expectSamePlaces(at4, posesAt(4, true), {0, 1});
    expectSamePlaces(at8, posesAt(8, true), {0, 1});
    // The rotation is rewritten at its own keyframes; the position gains keyframes there, and
    // one at frame 0 with its old value, since it had none.
    EXPECT_EQ(framesOf(BoneEffect::Channels::ROT(1)), (std::vector<int64_t>{4, 8}));
    EXPECT_EQ(framesOf(BoneEffect::Channels::POSX(1)), (std::vector<int64_t>{0, 4, 8}));
    EXPECT_EQ(framesOf(BoneEffect::Channels::POSY(1)), (std::vector<int64_t>{0, 4, 8}));
    EXPECT_EQ(bones->keyframes->getTweenedKeyframe<float>(BoneEffect::Channels::POSX(1), 0), 5.0f);
    EXPECT_EQ(framesOf(BoneEffect::Channels::SCALE(1)), (std::vector<int64_t>{2, 9})) << "the length is not rekeyed";
    EXPECT_EQ(bones->keyframes->getTweenedKeyframe<float>(BoneEffect::Channels::SCALE(1), 2), 3.0f);
    EXPECT_TRUE(framesOf(BoneEffect::Channels::POSX(0)).empty()) << "the parent did not move";
}

TEST_F(BoneHierarchyTest, NothingToMoveRecordsNoStep) {
    bones->bones = {rigBone("a", {0, 0}, 0, 1), rigBone("b", {1, 0}, 0, 1, 0)};
    const std::vector<Bone> rig = bones->bones;
    const size_t before = steps();
    struct Case {
        const char* name;
        GUID effect;
        std::vector<BoneMove> moves;
    };
    // In this rig of two bones, the last case names a bone 2 that does not exist and puts bone 0
    // under itself, so no move is left to do.
    const Case cases[] = {
        {"no move", bones->id(), {}},
        {"no such layer", GUID("missing"), {{1, 0, std::nullopt, 0}}},
        {"not a bone effect", path->id(), {{1, 0, std::nullopt, 0}}},
        {"only moves that are skipped", bones->id(), {{2, std::nullopt, 0, 0}, {0, std::nullopt, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Calls the command directly because the layer id varies here, while moveBones uses the
        // fixture's bone layer.
        EXPECT_TRUE(editBoneHierarchy(editor(), {c.effect, c.moves}).empty()) << "no new indices";
        EXPECT_EQ(steps(), before);
        EXPECT_EQ(bones->bones, rig);
    }
}

TEST_F(BoneHierarchyTest, MovesThatWouldBreakTheForestAreSkipped) {
    // A chain, a over b over c, so putting a under c would close a loop.
    bones->bones = {rigBone("a", {0, 0}, 0.5f, 4), rigBone("b", {1, 0}, 0.5f, 3, 0), rigBone("c", {1, 0}, 0.5f, 2, 1)};
    const std::vector<BonePose> before = posesAt(1, false);
    const size_t stepsBefore = steps();
    // Bad and good moves share one list to show that a bad one is skipped by itself: the last move
    // is still carried out, and the whole list makes one step.
    moveBones({
        {0, std::nullopt, 2, 0},           // under its grandchild
        {1, 0, 1, 0},                      // under itself
        {2, 1, 7, 0},                      // under no bone
        {-1, std::nullopt, std::nullopt, 0},  // no bone
        {5, std::nullopt, 0, 0},           // no bone
        {2, 1, std::nullopt, 0},           // to the top: kept
    });
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"c", "a", "b"}));
    EXPECT_EQ(parents(), (std::vector<int64_t>{-1, -1, 1}));
    // c went to place 0 of the top level, pushing a to 1 and b to 2, where b still follows its
    // parent.
    expectSamePlaces(before, posesAt(1, false), {1, 2, 0});

    // Stored parent links out of order are roots, as the rig is posed: no bone is lost.
    bones->bones = {rigBone("a", {3, 0}, 0, 4, 2), rigBone("b", {0, 3}, 0, 1, 1), rigBone("c", {1, 0}, 0.2f, 2, 0)};
    // Here a names the later bone 2 as its parent and b names itself, so both are posed as roots;
    // c under a is the one usable link.
    const std::vector<BonePose> stored = posesAt(1, false);
    // Place 9 is past the end of the top level, so c simply goes last and the order does not
    // change.
    moveBones({{2, 0, std::nullopt, 9}});
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
    // The unusable links of a and b are written back as -1, matching how they were posed.
    EXPECT_EQ(parents(), (std::vector<int64_t>{-1, -1, -1}));
    expectSamePlaces(stored, posesAt(1, false), {0, 1, 2});
}

TEST_F(BoneHierarchyTest, OneUndoRestoresBonesAndKeyframesAndRedoReappliesThem) {
    bones->bones = {rigBone("a", {0, 0}, 0.3f, 4), rigBone("b", {2, 2}, 0, 3), rigBone("c", {1, 0}, 0.1f, 1, 1)};
    bones->bones[2].constraints.ikTargetBoneIndex = 0;
    keyChannel(BoneEffect::Channels::POSX(1), {{2, 2}, {6, 4}});
    keyChannel(BoneEffect::Channels::SCALE(2), {{2, 1}});
    // These are copies; the edit and the undo both change the layer's own lists.
    const std::vector<Bone> rigBefore = bones->bones;
    const KeyframeData keysBefore = *bones->keyframes;
    const size_t stepsBefore = steps();

    moveBones({{0, std::nullopt, 2, 0}});  // a goes under c: b, c, a
    ASSERT_EQ(names(), (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, std::optional<std::string>("action.edit_bone_hierarchy"));
    const std::vector<Bone> rigAfter = bones->bones;
    const KeyframeData keysAfter = *bones->keyframes;
    // Guards the undo check below, which would prove nothing if the move had left the keyframes
    // alone. Here b's keys move from index 1 to 0 and c's from 2 to 1.
    ASSERT_NE(keysAfter, keysBefore);

    undo();
    // Exact equality, without a tolerance: undo must bring back the stored values, not recompute
    // them by a move the other way, which would round.
    EXPECT_EQ(bones->bones, rigBefore);
    EXPECT_EQ(bones->keyframes, std::optional<KeyframeData>(keysBefore));
    redo();
    EXPECT_EQ(bones->bones, rigAfter);
    EXPECT_EQ(bones->keyframes, std::optional<KeyframeData>(keysAfter));
}

}  // namespace
}  // namespace pemlark
