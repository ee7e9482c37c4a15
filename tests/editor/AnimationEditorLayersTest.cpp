// Adding and deleting layers through the animation editor on a real project: defaults, names and
// places of new layers, what a deletion takes along, refusals, and undo and redo restoring the
// clip's stored records exactly.
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/editor/UndoRedoCheck.hpp"

#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/editor/commands/Effects.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/toolhost/EditorAutoMerge.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorSelection.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/layers/effects/MeshEffect.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/tools/mesh/MeshTool.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <map>

namespace pemlark {
namespace {

// Drives layer and effect edits through the editor on an opened clip and checks the stored result,
// the undo steps, the selection and the alerts. A typical test builds its layers, takes record()
// right before the edit under test, makes the edit, and hands that record to expectUndoRedo, so
// the edit has to be the newest undo step at that point. Effect tests derive from this fixture and
// also collect alert titles. Refusal tests compare record() and steps() before and after instead.
// Several tests change clip or state fields directly, which adds no undo step of its own.
class AnimationEditorLayersTest : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
    }

    // What the clip stores: its data, every layer and drawing, and the per-kind counts.
    [[nodiscard]] std::map<std::string, std::string> record() const {
        // The per-kind counts are kept apart from the layers themselves, so they join the record
        // under a key of their own. An undo that restores a layer but not its count then shows up
        // as a difference.
        std::map<std::string, std::string> out = test::storedClipRecords(clip());
        std::string counts;
        for (const int64_t c : clip().layers.typeCounts()) counts += std::to_string(c) + ",";
        out["counts"] = counts;
        return out;
    }
    [[nodiscard]] Editor& ed() const { return *editor().editor(); }
    [[nodiscard]] size_t steps() const { return history().undoStack().size(); }
    // Takes the group before the drawing, while AddLayerAction lists the drawing before the group,
    // so positional arguments must not be copied from one to the other. The default index is the
    // largest int64 and is clamped to the end of the target list. The final false leaves the
    // selection alone.
    GUID add(LayerType type, std::optional<GUID> groupId = std::nullopt, std::optional<GUID> drawingId = std::nullopt,
             int64_t index = std::numeric_limits<int64_t>::max()) {
        const auto id = addLayer(editor(), AddLayerAction{type, {}, drawingId, groupId, index, false});
        EXPECT_TRUE(id);
        // The expectation above does not end the test, so a failed addition still returns an id,
        // one that belongs to no layer.
        return id.value_or(GUID("none"));
    }
    // Gives null both for an id the clip does not hold and for a layer of another kind. Most
    // callers dereference the result at once, so a wrong T crashes rather than fails.
    template <class T>
    [[nodiscard]] std::shared_ptr<T> layer(const GUID& id) const {
        return std::dynamic_pointer_cast<T>(clip().layers[id]);
    }
    // An undo brings back the record before, a redo the record after.
    void expectUndoRedo(const std::map<std::string, std::string>& before) {
        // The record is passed as a callback because it has to be read again after the undo and
        // after the redo.
        test::expectUndoRedo(ed(), before, [this] { return record(); });
    }
    // Each deletion alert shown while alerts are off.
    int alerts = 0;
    // Declared after the counter it increments, so the counter exists before the first
    // notification can arrive.
    NotificationManager::Remover countAlerts =
        Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [this] { ++alerts; });
    // The handler holds a pointer to this fixture. Calling the remover here ends the subscription
    // before the members are destroyed; otherwise a later alert would write into a dead object.
    ~AnimationEditorLayersTest() override { countAlerts(); }
};

// The layers stay in the clip from one kind to the next, so later kinds are added to a longer
// timeline and get higher numbers.
TEST_F(AnimationEditorLayersTest, EachLayerKindIsAddedWithItsDefaultsAndNameAndUndoneExactly) {
    for (const LayerType type : allLayerTypes()) {
        // These kinds are refused by addLayer, as RefusedKindsAndMissingDrawingsLeaveNoTrace shows
        // for one effect, symbols and videos.
        if (isEffect(type) || type == LayerType::symbol || type == LayerType::video) continue;
        SCOPED_TRACE(int(type));
        const auto before = record();
        const size_t stepsBefore = steps();
        // Added without a group, drawing or index, so the layer goes to the end of the timeline.
        const GUID id = add(type);
        const auto made = clip().layers[id];
        ASSERT_TRUE(made);
        EXPECT_EQ(made->type(), type);
        // The expected number is read after the addition and is one less than the timeline's
        // length, but at least 1. With 4 entries, the new one included, the name ends in 3; with a
        // single entry it ends in 1.
        const size_t n = std::max<size_t>(clip().data.animationLayerOrder.size() - 1, 1);
        // A kind that names itself keeps its name; the others are numbered.
        const std::string own = getLayerClass(type).create(GUID("fresh"))->name;
        // Paths count with the word for shapes, all other unnamed kinds with the word for layers.
        // The number comes from the target list and not from how many layers of that kind exist.
        EXPECT_EQ(made->name, !own.empty() ? own
                                           : localized(type == LayerType::path ? "shape" : "layer") + " " +
                                                 std::to_string(n));
        EXPECT_EQ(clip().data.animationLayerOrder.back(), id);
        EXPECT_EQ(steps(), stepsBefore + 1);
        EXPECT_EQ(history().undoStack().back().localizationKey, "action.add_layer");
        // Holds although the layer itself is added unselected: adding one still leaves no channel
        // or channel group selected.
        EXPECT_TRUE(state().selectedChannelsOrGroups.empty());
        expectUndoRedo(before);
    }
    // The pixel size of new content is the project's, 128 × 96.
    const auto group = layer<GroupLayer>(add(LayerType::group));
    // Half of 128 × 96 is (64, 48), so a new group sits at the centre of the content and turns
    // around that same point.
    EXPECT_EQ(group->transform.position, (Float2{64, 48}));
    EXPECT_EQ(group->transform.pivot, (Float2{64, 48}));
    const auto transform = layer<TransformLayer>(add(LayerType::transform));
    // The bounds are a square of side 38.4 centred on the origin: the corner is at minus half the
    // side, -19.2, on both axes.
    EXPECT_EQ(transform->contentBounds, (Rect{{-19.2f, -19.2f}, {38.4f, 38.4f}}));
}

TEST_F(AnimationEditorLayersTest, ACameraTakesTheClipResolutionAndGoesLastWhateverTheIndex) {
    // Set to something other than the project's 128 × 96, so the values below can come only from
    // the clip: half of 1280 × 720 is (640, 360).
    clip().resolution = {1280, 720};
    const GUID group = add(LayerType::group);
    const auto before = record();
    // Both the group and index 0 are passed on purpose. Neither may have an effect, since a camera
    // belongs to the timeline and goes behind its last entry.
    const auto id = addLayer(editor(), AddLayerAction{LayerType::camera, {}, std::nullopt, group, 0, false});
    ASSERT_TRUE(id);
    const auto camera = layer<CameraLayer>(*id);
    EXPECT_EQ(camera->resolution, (Resolution{1280, 720}));
    EXPECT_EQ(camera->transform.position, (Float2{640, 360}));
    EXPECT_EQ(camera->transform.pivot, (Float2{640, 360}));
    EXPECT_EQ(clip().data.cameraLayer, id);
    EXPECT_EQ(clip().data.animationLayerOrder.back(), *id);
    // The group asked for stays empty; the camera is not listed in two places.
    EXPECT_TRUE(layer<GroupLayer>(group)->children.empty());
    expectUndoRedo(before);
}

// One record taken up front is compared after all six refusals, so a change left by any one of
// them fails the test.
TEST_F(AnimationEditorLayersTest, RefusedKindsAndMissingDrawingsLeaveNoTrace) {
    const auto before = record();
    const size_t stepsBefore = steps();
    // Effects are made with addEffect, which needs a target layer; the plain call has none and
    // refuses.
    EXPECT_FALSE(addLayer(editor(), AddLayerAction{LayerType::gaussianBlurEffect, {}, {}, {}, 0, true}));
    // Symbols and videos need the clip they show.
    EXPECT_FALSE(addLayer(editor(), AddLayerAction{LayerType::symbol, {}, {}, {}, 0, true}));
    EXPECT_FALSE(addLayer(editor(), AddLayerAction{LayerType::video, {}, {}, {}, 0, true}));
    // The drawing is checked before anything is made: a camera does not become the clip's camera.
    EXPECT_FALSE(addLayer(editor(), AddLayerAction{LayerType::camera, {}, GUID("no drawing"), {}, 0, true}));
    EXPECT_FALSE(addLayer(editor(), AddLayerAction{LayerType::vector, {}, GUID("no drawing"), {}, 0, true}));
    // An unknown group is refused rather than replaced by the timeline.
    EXPECT_FALSE(addLayer(editor(), AddLayerAction{LayerType::vector, {}, {}, GUID("no group"), 0, true}));
    EXPECT_EQ(record(), before);
    EXPECT_EQ(steps(), stepsBefore);
    // A refusal must also close whatever edit it had begun. The step count alone would not show
    // this, because a step is put on the stack when its edit ends.
    EXPECT_FALSE(history().currentEditContext());
}

// An index below zero means the front and one past the end means the end. The number in a name is
// the length of the target list after the addition.
TEST_F(AnimationEditorLayersTest, IndicesAreClampedAndNamesCountTheTarget) {
    const GUID group = add(LayerType::group);
    const GUID first = add(LayerType::vector, group);
    const GUID second = add(LayerType::vector, group);
    const GUID third = add(LayerType::vector, group);
    // Clamped from -5 to 0, so it lands before the three layers that are already there.
    const GUID low = add(LayerType::pixel, group, std::nullopt, -5);
    // The list has 4 entries at this point, so 99 is clamped to 4, which is the end.
    const GUID high = add(LayerType::pixel, group, std::nullopt, 99);
    EXPECT_EQ(layer<GroupLayer>(group)->children, (std::vector<GUID>{low, first, second, third, high}));
    EXPECT_EQ(clip().layers[first]->name, localized("layer") + " 1");
    // The fifth child gets number 5 although only two of the five are pixel layers: the numbering
    // ignores the kind.
    EXPECT_EQ(clip().layers[high]->name, localized("layer") + " 5");
    EXPECT_EQ(clip().layers[high]->parentGroupId, group);

    // The same clamping holds on the timeline, where -1 puts the layer first.
    const auto timelineLow = add(LayerType::vector, std::nullopt, std::nullopt, -1);
    EXPECT_EQ(clip().data.animationLayerOrder.front(), timelineLow);

    // A closure's name is kept.
    const auto named = addLayer(editor(), AddLayerAction{
        LayerType::text, [](BaseLayer& l) { l.name = "Title"; }, {}, {}, 0, false});
    // The closure runs on the new layer, and the numbered default does not overwrite the name it
    // sets.
    EXPECT_EQ(clip().layers[*named]->name, "Title");
}

// AddLayerInDrawingAction names no target. It finds one through the selected timeline layer and
// the current frame, so both have to be set first.
TEST_F(AnimationEditorLayersTest, ContentLayersGoIntoTheDrawingAtTheCurrentFrame) {
    const auto film = addTimelineLayer(clip(), "film", {{1, 4}});
    selectLayer(editor(), film->id(), true);
    editor().setCurrentFrame(2);
    const auto drawing = clip().getDrawing(film->drawings[0]);
    // The drawing may already hold layers, so the size and the number in the name are checked
    // relative to this count.
    const size_t before = drawing->layers.size();

    // The index 99 is clamped to the end, so the three paths stack in the order they are added.
    // The final true selects each new layer.
    const AddLayerInDrawingAction path{LayerType::path, {}, {}, 99, true};
    const auto a = addLayer(editor(), path);
    const auto b = addLayer(editor(), path);
    const auto c = addLayer(editor(), path);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(drawing->layers.size(), before + 3);
    EXPECT_EQ(drawing->layers.back(), *c);
    EXPECT_EQ(clip().layers[*c]->drawingId, drawing->id());
    EXPECT_EQ(clip().layers[*c]->name, localized("shape") + " " + std::to_string(before + 3));
    // Two selections are at work: the content layer becomes the selected layer, while the timeline
    // selection stays on the layer that owns the drawing.
    EXPECT_EQ(ed().selectedLayer(), c);
    EXPECT_EQ(state().selectedAnimationLayer, film->id());

    // At a frame without a drawing one is made first, in the same undo step.
    editor().setCurrentFrame(7);
    const auto recordBefore = record();
    const size_t stepsBefore = steps();
    const auto d = addLayer(editor(), AddLayerInDrawingAction{LayerType::vector, {}, {}, 0, false});
    ASSERT_TRUE(d);
    // The drawing and the layer inside it are one step, so a single undo removes both and leaves
    // no empty drawing behind.
    EXPECT_EQ(steps(), stepsBefore + 1);
    ASSERT_EQ(film->drawings.size(), 2u);
    const auto made = clip().getDrawing(film->drawings[1]);
    EXPECT_EQ(made->start, 7);
    // The new drawing holds exactly the layer asked for, so nothing else is put in when it is made
    // for this purpose.
    EXPECT_EQ(made->layers, (std::vector<GUID>{*d}));
    expectUndoRedo(recordBefore);
}

// Two refusals with different manners: a selected layer that has no drawings is passed over
// silently, a locked one raises an alert.
TEST_F(AnimationEditorLayersTest, AddingInTheDrawingNeedsAnUnlockedFrameByFrameLayer) {
    const auto film = addTimelineLayer(clip(), "film", {{1, 4}});
    const GUID group = add(LayerType::group);
    const AddLayerInDrawingAction action{LayerType::vector, {}, {}, 0, false};
    selectLayer(editor(), group, true);
    EXPECT_FALSE(addLayer(editor(), action));
    selectLayer(editor(), film->id(), true);
    film->locked = true;
    const size_t stepsBefore = steps();
    EXPECT_FALSE(addLayer(editor(), action));
    // The count covers both refusals above, so 1 also proves that the group raised no alert.
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(steps(), stepsBefore);
    // With this switch on, the same action on the same locked layer goes through, so the lock was
    // the one reason for the refusal.
    setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed(), true);
    EXPECT_TRUE(addLayer(editor(), action));
}

// The secondary selection belongs to the primary one. If it outlived the change, the next edit on
// the selection could still reach the old layer.
TEST_F(AnimationEditorLayersTest, SelectingTheNewTimelineLayerResetsTheSecondarySelection) {
    const auto film = addTimelineLayer(clip(), "film");
    state().secondarySelectedAnimationLayers = {film->id()};
    const auto id = addLayer(editor(), AddLayerAction{LayerType::vector, {}, {}, {}, 0, true});
    EXPECT_EQ(state().selectedAnimationLayer, id);
    EXPECT_TRUE(state().secondarySelectedAnimationLayers.empty());
}

// --- Deleting ----------------------------------------------------------------------------------

TEST_F(AnimationEditorLayersTest, DeletingAGroupTakesEverythingInsideAndOneUndoBringsItBack) {
    // The tree is outer > inner > leaf and film, with one drawing holding a vector layer and the
    // other a group with a pixel layer. Deletion therefore has to pass through groups, drawings
    // and groups inside drawings.
    const GUID outer = add(LayerType::group);
    const GUID inner = add(LayerType::group, outer);
    const GUID leaf = add(LayerType::vector, inner);
    // Neither a hidden nor a folded group may stop the deletion from reaching what is inside it.
    layer<GroupLayer>(inner)->visible = false;
    layer<GroupLayer>(inner)->collapsed = true;
    const GUID film = add(LayerType::standard, inner);
    auto& sequence = *layer<StandardAnimationLayer>(film);
    const auto d1 = addDrawing(clip(), sequence, "d1", 1, 2);
    const auto d2 = addDrawing(clip(), sequence, "d2", 3, 4);
    const GUID content = add(LayerType::vector, std::nullopt, d1->id());
    const GUID contentGroup = add(LayerType::group, std::nullopt, d2->id());
    const GUID nested = add(LayerType::pixel, contentGroup);
    const GUID other = add(LayerType::vector);
    // Places a surviving layer under the doomed one in the transform hierarchy, which is separate
    // from the group tree. The layer has to stay while its entry there goes.
    clip().data.transformHierarchy.add(other, &outer, 0);
    // Per-layer view state is keyed by the layer's id, so its entries have to go with the layer or
    // they would outlive it.
    state().hiddenChannelsOrGroupsPerAnimationLayer[outer] = {};
    state().expandedChannelGroupsPerAnimationLayer[outer] = {};
    // Taken after all additions. Of the vector layers, leaf and content are deleted and other
    // stays, which gives the difference of 2 below; nested is a pixel layer and does not count.
    const int64_t vectors = clip().layers.typeCounts()[size_t(LayerType::vector)];

    const auto before = record();
    deleteLayer(editor(), DeleteLayerAction{{outer}});
    for (const GUID& id : {outer, inner, leaf, film, content, contentGroup, nested}) EXPECT_FALSE(clip().layers[id]);
    EXPECT_FALSE(clip().getDrawing(d1->id()));
    EXPECT_FALSE(clip().getDrawing(d2->id()));
    EXPECT_TRUE(clip().layers[other]);
    EXPECT_EQ(clip().layers.typeCounts()[size_t(LayerType::vector)], vectors - 2);
    EXPECT_EQ(std::count(clip().data.animationLayerOrder.begin(), clip().data.animationLayerOrder.end(), outer), 0);
    // The entry is gone although the layer still exists, because its parent in the hierarchy was
    // deleted.
    EXPECT_FALSE(clip().data.transformHierarchy.contains(other));
    EXPECT_FALSE(state().hiddenChannelsOrGroupsPerAnimationLayer.contains(outer));
    EXPECT_FALSE(state().expandedChannelGroupsPerAnimationLayer.contains(outer));
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.delete_layer");
    EXPECT_TRUE(layerAutoMergeEnabled(ed()));
    expectUndoRedo(before);
}

TEST_F(AnimationEditorLayersTest, AChildDeletedWithItsGroupComesBackInsideIt) {
    const GUID group = add(LayerType::group);
    const GUID a = add(LayerType::vector, group);
    const GUID b = add(LayerType::vector, group);
    const auto before = record();
    // The child leaves its group first, then the group goes, in one undo step.
    history().beginEdits();
    // Leaves the group with b alone, so the group's own deletion records a list without a. Undo
    // has to take the two deletions back in reverse order to arrive at a and b again.
    deleteLayer(editor(), DeleteLayerAction{{a}});
    deleteLayer(editor(), DeleteLayerAction{{group}});
    history().endEdits();
    EXPECT_FALSE(clip().layers[group]);
    EXPECT_FALSE(clip().layers[b]);
    expectUndoRedo(before);
    // The check above ends on the redone state, so one more undo is needed to look at the restored
    // group.
    pemlark::undo(ed());
    EXPECT_EQ(layer<GroupLayer>(group)->children, (std::vector<GUID>{a, b}));
}

// Which effects a deletion takes is decided by the effect's own target and not just by the lists
// that name it.
TEST_F(AnimationEditorLayersTest, AttachedEffectsGoWithTheirLayerAndComeBackWithIt) {
    const GUID group = add(LayerType::group);
    const GUID inside = add(LayerType::vector, group);
    const GUID kept = add(LayerType::vector);
    // One effect sits on the deleted group and one on a child, so effects have to be collected for
    // the whole subtree.
    const auto onGroup = addEffect(editor(), LayerType::gaussianBlurEffect, *clip().layers[group]);
    const auto onChild = addEffect(editor(), LayerType::dropShadowEffect, *clip().layers[inside]);
    // An effect listed by the group but handed to another layer stays with that layer.
    const auto handedOver = addEffect(editor(), LayerType::spinEffect, *clip().layers[group]);
    ASSERT_TRUE(onGroup && onChild && handedOver);
    // The effect now points at the surviving layer while the deleted group still lists it.
    // Following the group's list blindly would destroy an effect that another layer uses.
    handedOver->effectTargetId = kept;
    clip().layers[kept]->effects = std::vector<GUID>{handedOver->id()};
    const auto before = record();
    deleteLayer(editor(), DeleteLayerAction{{group}});
    EXPECT_FALSE(clip().layers[onGroup->id()]);
    EXPECT_FALSE(clip().layers[onChild->id()]);
    EXPECT_TRUE(clip().layers[handedOver->id()]);
    expectUndoRedo(before);
}

// A lock anywhere in the request stops all of it, so a deletion is never carried out halfway
// because of locks. Hidden layers count as ordinary ones.
TEST_F(AnimationEditorLayersTest, LockedLayersRefuseTheWholeDeletionHiddenOnesDoNot) {
    std::unordered_set<GUID> four;
    for (int i = 0; i < 4; ++i) four.insert(add(LayerType::vector));
    // The set has no order, so this is an arbitrary one of the four; the result must not depend on
    // which layer is the locked one.
    const GUID locked = *four.begin();
    clip().layers[locked]->locked = true;
    const auto before = record();
    const size_t stepsBefore = steps();
    deleteLayer(editor(), DeleteLayerAction{four});
    EXPECT_EQ(record(), before);
    EXPECT_EQ(steps(), stepsBefore);
    // One alert for the whole request, not one for each layer in it.
    EXPECT_EQ(alerts, 1);

    // A content layer of a locked frame-by-frame layer is refused as well.
    const auto film = addTimelineLayer(clip(), "film", {{1, 2}});
    const GUID content = add(LayerType::vector, std::nullopt, film->drawings[0]);
    // The content layer itself is unlocked. The lock is found on the timeline layer that owns its
    // drawing.
    film->locked = true;
    deleteLayer(editor(), DeleteLayerAction{{content}});
    EXPECT_TRUE(clip().layers[content]);
    EXPECT_EQ(alerts, 2);

    setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed(), true);
    // The same four ids as before, the locked one included, now go without an alert.
    deleteLayer(editor(), DeleteLayerAction{four});
    for (const GUID& id : four) EXPECT_FALSE(clip().layers[id]);
    // Switched back so that the hidden layer is deleted under the normal rules; otherwise the
    // switch could be what lets it through.
    setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed(), false);
    const GUID hidden = add(LayerType::vector);
    clip().layers[hidden]->visible = false;
    deleteLayer(editor(), DeleteLayerAction{{hidden}});
    EXPECT_FALSE(clip().layers[hidden]);
    EXPECT_EQ(alerts, 2);
}

// Unlike a locked layer, a background in the request does not stop it: it is left out and the
// others are still deleted.
TEST_F(AnimationEditorLayersTest, TheCameraIsClearedAndTheBackgroundStays) {
    const GUID camera = add(LayerType::camera);
    const GUID vector = add(LayerType::vector);
    std::optional<GUID> background;
    for (const auto& [id, l] : clip().layers)
        if (l->type() == LayerType::background) background = id;
    // The clip may already have a background, and then that one is used; one is added just when
    // the search finds none.
    if (!background) {
        background = add(LayerType::background);
    }
    deleteLayer(editor(), DeleteLayerAction{{camera, vector, *background}});
    // The clip refers to its camera by id as well. That reference has to be cleared, or it would
    // point at a layer that no longer exists.
    EXPECT_FALSE(clip().data.cameraLayer);
    EXPECT_FALSE(clip().layers[camera]);
    EXPECT_TRUE(clip().layers[*background]);
}

// The search for bones starts at the deleted content layer and goes outward: drawing, timeline
// layer, then group. The bindings are removed at the first bone effect found and nowhere further
// out.
TEST_F(AnimationEditorLayersTest, ABoneBindingOfTheDeletedLayerGoesOnlyFromTheNearestBoneEffect) {
    const GUID group = add(LayerType::group);
    const GUID film = add(LayerType::standard, group);
    auto& sequence = *layer<StandardAnimationLayer>(film);
    const auto drawing = addDrawing(clip(), sequence, "d", 1, 4);
    const GUID content = add(LayerType::vector, std::nullopt, drawing->id());
    const GUID kept = add(LayerType::vector, std::nullopt, drawing->id());
    // Attaches a bone effect by hand, with two bones that are both bound to both content layers.
    // This adds no undo step, so the deletion is the newest step when undo is checked.
    const auto rig = [&](const GUID& target, const std::string& id) {
        auto bones = std::make_shared<BoneEffect>(GUID(id));
        bones->effectTargetId = target;
        for (int i = 0; i < 2; ++i) {
            Bone bone;
            bone.boundLayers = {content, kept};
            bones->bones.push_back(bone);
        }
        clip().layers.add(bones);
        clip().layers[target]->effects = std::vector<GUID>{bones->id()};
        return bones;
    };
    // The timeline layer that owns the drawing is closer to the content than the group around it,
    // which makes this the effect that has to change.
    const auto near = rig(film, "near bones");
    const auto far = rig(group, "far bones");

    const auto before = record();
    deleteLayer(editor(), DeleteLayerAction{{content}});
    // Every bone of the near effect loses the deleted layer and keeps its other binding.
    for (const Bone& bone : near->bones) EXPECT_EQ(bone.boundLayers, (std::unordered_set<GUID>{kept}));
    // The outer effect still names the deleted layer; the test pins this so that a wider cleanup
    // would be noticed.
    for (const Bone& bone : far->bones) EXPECT_EQ(bone.boundLayers, (std::unordered_set<GUID>{content, kept}));
    expectUndoRedo(before);
}

// Drawings and groups treat a repeated id differently on removal, and the test fixes both
// behaviours.
TEST_F(AnimationEditorLayersTest, RepeatedIdsLeaveADrawingAltogetherButAGroupOnceAtItsFirstPlace) {
    const auto film = addTimelineLayer(clip(), "film", {{1, 4}});
    const auto drawing = clip().getDrawing(film->drawings[0]);
    const GUID twice = add(LayerType::vector, std::nullopt, drawing->id());
    // The drawing now ends with the same id twice, and both entries have to go.
    drawing->layers.push_back(twice);
    const GUID group = add(LayerType::group);
    const GUID child = add(LayerType::vector, group);
    const GUID sibling = add(LayerType::vector, group);
    // The children are now child, sibling, child. Removing just the first entry leaves sibling,
    // child, as expected below.
    layer<GroupLayer>(group)->children.push_back(child);

    deleteLayer(editor(), DeleteLayerAction{{twice, child}});
    EXPECT_EQ(std::count(drawing->layers.begin(), drawing->layers.end(), twice), 0);
    EXPECT_EQ(layer<GroupLayer>(group)->children, (std::vector<GUID>{sibling, child}));
}

// Here the deletion gives up because the layer names a drawing the clip does not have. The edit
// must still be closed and the refresh requested.
TEST_F(AnimationEditorLayersTest, ADeletionThatStopsAtAMissingDrawingStillRefreshesTheScreen) {
    const GUID stray = add(LayerType::vector);
    clip().layers[stray]->drawingId = GUID("gone");
    // Clears the flags raised by the addition, so the flag found below comes from the deletion.
    ed().refresh();
    deleteLayer(editor(), DeleteLayerAction{{stray}});
    EXPECT_TRUE(clip().layers[stray]);
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::modifyAnimation));
    EXPECT_FALSE(history().currentEditContext());
}

// What is deleted depends on the preference, on which of the two layer selections is set and on
// whether an area selection exists. Each stretch below changes one of these.
TEST_F(AnimationEditorLayersTest, QuickDeleteFollowsThePreference) {
    const auto preferences = engine->preferences();
    const auto film = addTimelineLayer(clip(), "film", {{1, 4}});
    const GUID content = add(LayerType::vector, std::nullopt, film->drawings[0]);
    const GUID audio = add(LayerType::audioClip);

    preferences->setQuickDeleteBehaviour(Preferences::QuickDeleteBehaviour::animationLayer);
    // With the preference on timeline layers and none selected, the call has to do nothing, even
    // though the clip holds layers it could take.
    state().selectedAnimationLayer.reset();
    state().secondarySelectedAnimationLayers.clear();
    const auto before = record();
    quickLayerDelete(editor());
    EXPECT_EQ(record(), before);

    preferences->setQuickDeleteBehaviour(Preferences::QuickDeleteBehaviour::drawingLayer);
    // The audio clip lies on the timeline and in no drawing, so it is no valid choice for the
    // drawing layer preference and stays.
    state().selectedDrawingLayer = audio;
    quickLayerDelete(editor());
    EXPECT_TRUE(clip().layers[audio]);
    state().selectedDrawingLayer = content;
    // An existing selection, even an empty one, protects the layer. The same call deletes it once
    // the selection is removed.
    setSelection(ed(), Selection{});
    quickLayerDelete(editor());
    EXPECT_TRUE(clip().layers[content]);
    setSelection(ed(), std::nullopt);
    quickLayerDelete(editor());
    EXPECT_FALSE(clip().layers[content]);

    preferences->setQuickDeleteBehaviour(Preferences::QuickDeleteBehaviour::animationLayer);
    // Back on the first preference, the timeline layer goes, this time because it is selected.
    state().selectedAnimationLayer = film->id();
    quickLayerDelete(editor());
    EXPECT_FALSE(clip().layers[film->id()]);
}

// --- Undo of snapshot edits ---------------------------------------------------------------------

TEST_F(AnimationEditorLayersTest, UndoKeepsAGroupFoldedAsItIsAndRefreshesTheAnimation) {
    // Whether a group is folded is view state. Undo and redo replace the group's stored values but
    // keep the fold the user sees at that moment.
    const auto group = layer<GroupLayer>(add(LayerType::group));
    history().beginEdits();
    // Has to come before the change: it records the group as it is now, with the old name.
    history().registerModifiedLayer(group, clip());
    group->name = "Renamed";
    history().endEdits();
    // Set after the step has ended, so the step knows nothing of it. The recorded group was
    // unfolded, and restoring that value would unfold it again.
    group->collapsed = true;
    ed().refresh();
    // The history's own undo: the Editor's would run the refresh at once.
    (void)history().undo();
    // Looked up again instead of using the old pointer, because an undo of a snapshot may put
    // another object in the layer's place.
    const auto restored = layer<GroupLayer>(group->id());
    EXPECT_NE(restored->name, "Renamed");
    EXPECT_TRUE(restored->collapsed);
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::modifyAnimation));
    // The opposite fold is set before the redo, so a redo that brought back an earlier folded
    // state would fail too.
    restored->collapsed = false;
    ed().refresh();
    (void)history().redo();
    EXPECT_EQ(layer<GroupLayer>(group->id())->name, "Renamed");
    EXPECT_FALSE(layer<GroupLayer>(group->id())->collapsed);
    EXPECT_TRUE(ed().needsRefreshFlags().contains(RefreshFlags::modifyAnimation));
}

// --- Effects -----------------------------------------------------------------------------------

class AnimationEditorEffectsTest : public AnimationEditorLayersTest {
protected:
    // The titles of the information alerts shown while alerts are off.
    std::vector<std::string> titles;
    // Listens to the same notification as the alert counter but also takes the alert itself. An
    // alert without a title is stored as an empty string, so it still counts in the comparisons.
    NotificationManager::Remover watchTitles = Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
        std::string(Alert::ALERTS_DISABLED_NOTIFICATION),
        [this](const std::shared_ptr<ui::AlertController>& alert) { titles.push_back(alert->title().value_or("")); });
    // Runs before the base destructor, so both handlers are removed while the members they write
    // to still exist.
    ~AnimationEditorEffectsTest() override { watchTitles(); }
};

// Whether an effect is taken depends on the pair of target and effect, so the table mixes both: a
// camera refuses a blur but takes a spin effect, and an audio clip refuses spin but takes property
// noise.
TEST_F(AnimationEditorEffectsTest, TargetsRefuseTheKindsTheyDoNotTakeWithoutATrace) {
    const std::string unsupported = localized("alert.effects.layer_doesnt_support_effect_type");
    const std::string secondBones = localized("alert.effects.layer_already_has_bone_effect");
    const GUID film = add(LayerType::standard);
    const GUID camera = add(LayerType::camera);
    const GUID audio = add(LayerType::audioClip);
    const GUID vector = add(LayerType::vector);
    // Serves as a target in the table, since an effect must not carry an effect of its own.
    const auto blur = addEffect(editor(), LayerType::gaussianBlurEffect, *clip().layers[vector]);
    ASSERT_TRUE(blur);
    // Gives the timeline layer its one bone effect, so the bone case in the table is refused for
    // being the second and not for its kind.
    const auto bones = addEffect(editor(), LayerType::boneEffect, *clip().layers[film]);
    ASSERT_TRUE(bones);
    struct Case {
        GUID target;
        LayerType effect;
        const std::string* alert;  // none: accepted
    };
    const std::vector<Case> cases{
        {film, LayerType::spinEffect, &unsupported},
        {film, LayerType::orientAlongMotionPathEffect, &unsupported},
        {camera, LayerType::gaussianBlurEffect, &unsupported},
        {audio, LayerType::spinEffect, &unsupported},
        {blur->id(), LayerType::dropShadowEffect, &unsupported},
        {film, LayerType::boneEffect, &secondBones},
        {camera, LayerType::spinEffect, nullptr},
        {audio, LayerType::propertyNoiseEffect, nullptr},
        {film, LayerType::dropShadowEffect, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.effect)) + " on " + c.target.text());
        titles.clear();
        const auto before = record();
        const size_t stepsBefore = steps();
        // Kept because a refused effect must not disturb the effect selection either.
        const auto selected = state().selectedEffect;
        const auto effect = addEffect(editor(), c.effect, *clip().layers[c.target]);
        EXPECT_FALSE(history().currentEditContext());
        if (c.alert) {
            EXPECT_FALSE(effect);
            // Exactly one alert with the expected title, which tells an unsupported kind from a
            // second bone effect.
            EXPECT_EQ(titles, (std::vector<std::string>{*c.alert}));
            EXPECT_EQ(record(), before);
            EXPECT_EQ(steps(), stepsBefore);
            EXPECT_EQ(state().selectedEffect, selected);
        } else {
            ASSERT_TRUE(effect);
            EXPECT_TRUE(titles.empty());
            EXPECT_EQ(effect->effectTargetId, c.target);
            EXPECT_EQ(clip().layers[c.target]->effects->back(), effect->id());
        }
    }
    // A bone effect whose id no longer resolves does not block a new one.
    clip().layers.remove(bones->id());
    EXPECT_TRUE(addEffect(editor(), LayerType::boneEffect, *clip().layers[film]));
}

// Effects need a group to be drawn as a unit, so adding one turns passthrough into normal
// blending. Undo has to bring back the blend mode together with the effect list.
TEST_F(AnimationEditorEffectsTest, ANewEffectGoesLastIsSelectedAndIsUndoneWithTheGroupsBlendMode) {
    const auto group = layer<GroupLayer>(add(LayerType::group));
    ASSERT_EQ(group->blendMode, BlendMode::passthrough);
    const auto first = addEffect(editor(), LayerType::gaussianBlurEffect, *group);
    state().secondarySelectedEffects = {first->id()};
    // Adding the first effect has already changed the mode. It is set back so that the second
    // addition has something to change and the record holds passthrough.
    group->blendMode = BlendMode::passthrough;
    const auto before = record();
    const size_t stepsBefore = steps();
    const auto second = addEffect(editor(), LayerType::dropShadowEffect, *group);
    EXPECT_EQ(steps(), stepsBefore + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.add_effect");
    // Order in the list is the order of addition, with the new effect behind the existing one.
    EXPECT_EQ(group->effects, (std::vector<GUID>{first->id(), second->id()}));
    EXPECT_EQ(group->blendMode, BlendMode::normal);
    EXPECT_EQ(state().selectedEffect, second->id());
    EXPECT_TRUE(state().secondarySelectedEffects.empty());
    expectUndoRedo(before);
}

// The camera is made within the same step as the effect, so one undo removes both.
TEST_F(AnimationEditorEffectsTest, AParallaxEffectBringsACameraWhenTheClipHasNone) {
    const GUID vector = add(LayerType::vector);
    // Makes sure the clip has no camera whatever it was opened with.
    clip().data.cameraLayer.reset();
    const auto selected = state().selectedAnimationLayer;
    const auto before = record();
    addEffect(editor(), LayerType::parallaxEffect, *clip().layers[vector]);
    ASSERT_TRUE(clip().data.cameraLayer);
    EXPECT_EQ(clip().layers[*clip().data.cameraLayer]->type(), LayerType::camera);
    // The camera is a by-product and must not take the timeline selection away from the user.
    EXPECT_EQ(state().selectedAnimationLayer, selected);
    const GUID camera = *clip().data.cameraLayer;
    // A second parallax effect finds the camera already there and uses it; the count of 1 proves
    // that no other was made.
    addEffect(editor(), LayerType::parallaxEffect, *clip().layers[vector]);
    EXPECT_EQ(clip().data.cameraLayer, camera);
    EXPECT_EQ(clip().layers.typeCounts()[size_t(LayerType::camera)], 1);
    // Takes back the second effect, so the newest step is again the one that made the camera,
    // which is the step the record was taken for.
    pemlark::undo(ed());
    expectUndoRedo(before);
}

TEST_F(AnimationEditorEffectsTest, DeletingAnEffectDetachesItAndClearsTheSelection) {
    const GUID vector = add(LayerType::vector);
    const auto blur = addEffect(editor(), LayerType::gaussianBlurEffect, *clip().layers[vector]);
    const auto shadow = addEffect(editor(), LayerType::dropShadowEffect, *clip().layers[vector]);
    // One effect is the primary selection and the other the secondary one. Deleting the primary
    // clears both, although the second effect still exists.
    state().selectedEffect = blur->id();
    state().secondarySelectedEffects = {shadow->id()};
    const auto before = record();
    deleteEffect(editor(), blur->id());
    EXPECT_FALSE(clip().layers[blur->id()]);
    // The id leaves the target's list as well, so no dead reference remains there.
    EXPECT_EQ(clip().layers[vector]->effects, (std::vector<GUID>{shadow->id()}));
    EXPECT_FALSE(state().selectedEffect);
    EXPECT_TRUE(state().secondarySelectedEffects.empty());
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.delete_effect");
    expectUndoRedo(before);

    // An effect whose target is gone, or an id that is no effect, does nothing at all.
    shadow->effectTargetId = GUID("gone");
    const auto stale = record();
    const size_t stepsBefore = steps();
    // Three ids that do nothing for different reasons: an effect with a missing target, a layer
    // that is no effect, and an id the clip does not hold.
    deleteEffect(editor(), shadow->id());
    deleteEffect(editor(), vector);
    deleteEffect(editor(), GUID("nothing"));
    EXPECT_EQ(record(), stale);
    EXPECT_EQ(steps(), stepsBefore);
}

// A selected effect comes before the selected layer, but just when the effect is unlocked.
TEST_F(AnimationEditorEffectsTest, QuickDeleteTakesTheSelectedEffectUnlessItIsLocked) {
    engine->preferences()->setQuickDeleteBehaviour(Preferences::QuickDeleteBehaviour::drawingLayer);
    const GUID vector = add(LayerType::vector);
    const auto blur = addEffect(editor(), LayerType::gaussianBlurEffect, *clip().layers[vector]);
    state().selectedEffect = blur->id();
    state().selectedDrawingLayer = vector;
    blur->locked = true;
    // This switch lets locked layers be edited, yet quick delete still looks at the effect's own
    // lock and passes over it.
    setAllowAllEditsRegardlessOfLayerLockedStateOrVisibility(ed(), true);
    quickLayerDelete(editor());
    // The locked effect falls through to the selected layer, which takes its effects along.
    EXPECT_FALSE(clip().layers[vector]);
    blur->locked = false;
    pemlark::undo(ed());
    // The selection is set again because the deletion took the effect away and the next call
    // depends on it.
    state().selectedEffect = blur->id();
    // The effect comes back as it was when deleted, locked, and possibly as another object, so it
    // is unlocked through the clip.
    clip().layers[blur->id()]->locked = false;
    quickLayerDelete(editor());
    EXPECT_FALSE(clip().layers[blur->id()]);
    // The layer stays this time although it is still there to be chosen, which shows that the
    // effect took precedence.
    EXPECT_TRUE(clip().layers[vector]);
}


// These effects have nothing to drag on the canvas, so selecting one clears the active tool
// instead of leaving one that does not apply.
TEST_F(AnimationEditorLayersTest, SelectingAnImageEffectLeavesNoToolActive) {
    const GUID vector = add(LayerType::vector);
    const LayerType imageEffects[] = {LayerType::gaussianBlurEffect, LayerType::dropShadowEffect,
                                      LayerType::pixelateEffect,     LayerType::chromaKeyEffect,
                                      LayerType::adjustmentsEffect,  LayerType::sharpnessEffect,
                                      LayerType::halftoneEffect,     LayerType::strokeEffect};
    std::vector<GUID> added;
    for (const LayerType type : imageEffects) {
        SCOPED_TRACE(int(type));
        // Set again in each round; otherwise the cleared tool from the round before would satisfy
        // the check.
        ed().setSelectedTool(ToolType::transform);
        const auto effect = addEffect(editor(), type, *clip().layers[vector]);
        ASSERT_TRUE(effect);
        EXPECT_EQ(state().selectedEffect, effect->id());
        EXPECT_EQ(ed().selectedTool(), std::nullopt);
        added.push_back(effect->id());
    }
    // Selecting one again from another selection does the same, and so does a modifier.
    ed().setSelectedTool(ToolType::transform);
    // The first effect added is by now not the selected one, so this is a real change of
    // selection.
    selectEffect(ed(), added.front());
    EXPECT_EQ(ed().selectedTool(), std::nullopt);
    ed().setSelectedTool(ToolType::transform);
    const auto spin = addEffect(editor(), LayerType::spinEffect, *clip().layers[vector]);
    ASSERT_TRUE(spin);
    EXPECT_EQ(ed().selectedTool(), std::nullopt);
}

// Tool and mode have to follow the effect together: the right tool in the wrong mode would edit a
// different kind of deformation.
TEST_F(AnimationEditorLayersTest, SelectingADeformationSelectsTheToolAndModeThatEditIt) {
    const GUID pixel = add(LayerType::pixel);
    // References to the live tools, so the modes read below are always the current ones.
    const auto& transform = ed().toolOf<TransformTool>(ToolType::transform);
    const auto& meshTool = ed().toolOf<MeshTool>(ToolType::mesh);
    // Starts from an unrelated tool and an existing selection, so both the switch and the clearing
    // can be seen.
    ed().setSelectedTool(ToolType::brush);
    setSelection(ed(), Selection{});
    const auto perspective = addEffect(editor(), LayerType::perspectiveEffect, *clip().layers[pixel]);
    ASSERT_TRUE(perspective);
    EXPECT_EQ(ed().selectedTool(), ToolType::transform);
    EXPECT_EQ(transform.scalingMode, ScalingMode::perspective);
    EXPECT_FALSE(selection(ed())) << "the selection is cleared first";

    // With the transform tool already selected, the mode still follows the effect.
    const auto warp = addEffect(editor(), LayerType::warpEffect, *clip().layers[pixel]);
    ASSERT_TRUE(warp);
    EXPECT_EQ(ed().selectedTool(), ToolType::transform);
    EXPECT_EQ(transform.scalingMode, ScalingMode::warp);
    // No tool changes here, just the mode. Code that reacts to a change of tool alone would leave
    // the warp mode in place.
    selectEffect(ed(), perspective->id());
    EXPECT_EQ(transform.scalingMode, ScalingMode::perspective);

    // A mesh of 2 points gets points added; one of 3 is transformed, and the selection stays.
    const auto mesh = addEffect(editor(), LayerType::meshEffect, *clip().layers[pixel]);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(ed().selectedTool(), ToolType::mesh);
    // A new mesh begins with too few points to deform anything, so the tool opens in the mode that
    // adds them.
    EXPECT_EQ(meshTool.state().editMode, MeshToolState::EditMode::add);
    auto& points = dynamic_cast<MeshEffect&>(*clip().layers[mesh->id()]).controlPoints;
    // Three points span a triangle, which is enough for the mesh tool to start in its transform
    // mode instead.
    points = {{0, 0}, {10, 0}, {0, 10}};
    setSelection(ed(), Selection{});
    // Moves the selection away from the mesh so that choosing it again below is a change. It also
    // shows that a warp clears the selection.
    selectEffect(ed(), warp->id());
    EXPECT_FALSE(selection(ed()));
    setSelection(ed(), Selection{});
    selectEffect(ed(), mesh->id());
    EXPECT_EQ(ed().selectedTool(), ToolType::mesh);
    EXPECT_EQ(meshTool.state().editMode, MeshToolState::EditMode::transform);
    EXPECT_TRUE(selection(ed()));
    EXPECT_EQ(transform.scalingMode, ScalingMode::warp) << "the transform tool keeps its mode";
}

// The bone and mesh tools edit the selected effect of their kind: once no effect is left for
// them, whichever way it went, the next refresh selects the transform tool, as the effect mode's
// back button does; a tool left behind would show in no toolbar group and take no drag.
TEST_F(AnimationEditorEffectsTest, TheBoneAndMeshToolsGiveWayToTheTransformToolOnceTheirEffectIsGone) {
    // With this preference the quick delete case takes the selected effect.
    engine->preferences()->setQuickDeleteBehaviour(Preferences::QuickDeleteBehaviour::drawingLayer);
    // Each case is one way to lose the effect. The callback gets the target layer and the effect,
    // and leaves the refresh to the loop, since the tool is changed there.
    struct Case {
        const char* name;
        std::function<void(const GUID& target, const GUID& effect)> remove;
        bool boneToolStays = false;  // the selected layer still carries the bone effect
    };
    const Case cases[] = {
        {"deleted", [this](const GUID&, const GUID& fx) { deleteEffect(editor(), fx); }},
        {"quick delete", [this](const GUID&, const GUID&) { quickLayerDelete(editor()); }},
        {"its addition undone", [this](const GUID&, const GUID&) { pemlark::undo(ed()); }},
        {"its layer deleted", [this](const GUID& target, const GUID&) { deleteLayer(editor(), DeleteLayerAction{{target}}); }},
        {"another layer selected", [this](const GUID&, const GUID&) { selectLayer(editor(), add(LayerType::vector), true); }},
        {"deselected on its selected layer", [this](const GUID&, const GUID&) {
             deselectEffects(editor(), false);
             ed().setNeedsRefresh(RefreshFlags::changeEffect);
         },
         true},
    };
    // Both kinds run through all six cases, which makes twelve rounds.
    for (const auto& [kind, tool] : {std::pair{LayerType::boneEffect, ToolType::bone}, {LayerType::meshEffect, ToolType::mesh}})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (tool == ToolType::bone ? ", bones" : ", mesh"));
            // A fresh layer for each round, so no effect from an earlier round can keep a tool
            // alive. The brush is chosen first so that the switch to the effect's tool is visible.
            const GUID target = add(LayerType::vector);
            selectLayer(editor(), target, true);
            ed().setSelectedTool(ToolType::brush);
            const auto effect = addEffect(editor(), kind, *clip().layers[target]);
            ASSERT_TRUE(effect);
            // A refresh while the effect is still selected must not take the tool away, which
            // guards against giving way too early.
            ed().refresh();
            ASSERT_EQ(ed().selectedTool(), tool) << "the effect's tool while it is selected";
            c.remove(target, effect->id());
            ed().refresh();
            // The bone tool stays when just the effect is deselected but its layer still carries
            // bones. The mesh tool has no such exception and gives way in that case too.
            const bool stays = c.boneToolStays && tool == ToolType::bone;
            EXPECT_EQ(ed().selectedTool(), stays ? tool : ToolType::transform);
        }
    // Other tools stay without an effect.
    ed().setSelectedTool(ToolType::brush);
    // The refresh replaces just the two tools that depend on an effect; the brush works without
    // one.
    ed().refresh();
    EXPECT_EQ(ed().selectedTool(), ToolType::brush);
}


// A pixel layer removed and added again in one step, and perhaps removed once more: dropping the
// step, done or undone, lets go of its texture only when the layer is gone in the state it left.
TEST_F(AnimationEditorLayersTest, APixelLayerRemovedAndAddedAgainInOneStepKeepsItsTextureWhenTheStepIsDropped) {
    struct Case {
        const char* label;
        // The two flags decide the outcome: the layer is gone only when it was removed once more
        // and the step was not undone, which is the single row that loses its texture.
        bool removedOnceMore;
        bool undone;
        bool keepsTexture;
    };
    const Case cases[] = {
        {"removed and added again", false, false, true},
        {"removed and added again, undone", false, true, true},
        {"removed, added again and removed", true, false, false},
        {"removed, added again and removed, undone", true, true, true},
    };
    const SharedTexture texture{TextureHandle(GUID("held pixels"), {4, 4}, TexturePixelFormat::bgra8), IntRect{0, 0, 4, 4}};
    ProjectResources& resources = *project->resources();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const GUID film = add(LayerType::standard);
        const auto drawing = addDrawing(clip(), *layer<StandardAnimationLayer>(film), std::string(c.label), 1, 4);
        const GUID pixels = add(LayerType::pixel, std::nullopt, drawing->id());
        // Keeps the layer alive after its removal so that the very same object, with the same id,
        // can be added again.
        const std::shared_ptr<BaseLayer> made = clip().layers[pixels];
        // Makes the layer an owner of the texture by hand; the ownership is what dropping the step
        // may release.
        resources.addSharedOwner(texture, std::nullopt, {SharedTexture::Owner::OwnerType::layer, pixels});
        const auto owned = [&] { return resources.sharedTextures.value().contains({SharedTexture::Owner::OwnerType::layer, pixels}); };

        // The outer edit gathers the removal, the addition and the optional second removal into
        // one undo step.
        history().beginEdits();
        deleteLayer(editor(), DeleteLayerAction{{pixels}});
        ASSERT_FALSE(clip().layers[pixels]);
        // The addition is done by hand: the drawing's list, the layer's link back to the drawing,
        // the clip's store and last the history. Leaving out one of them would give a layer that
        // is only partly in the clip.
        drawing->layers.push_back(pixels);
        made->drawingId = drawing->id();
        clip().layers.add(made);
        history().registerAddedLayer(made, clip(), false);
        if (c.removedOnceMore) deleteLayer(editor(), DeleteLayerAction{{pixels}});
        history().endEdits();
        // Counts the snapshot records in the newest step. With fewer than two, the removal and the
        // addition would have been merged and the case would no longer test what it is meant to.
        size_t generic = 0;
        for (const auto& action : history().undoStack().back().actions)
            if (std::dynamic_pointer_cast<GenericEdit>(action)) ++generic;
        EXPECT_GE(generic, 2u) << "the removal and the addition are snapshot records of their own";
        if (c.undone) undo(ed());
        // Confirms the premise of the table: the texture is to be kept exactly when the layer
        // exists in the state just before the history is dropped.
        EXPECT_EQ(bool(clip().layers[pixels]), c.keepsTexture);

        // Drops the steps, done and undone alike, and this is when they let go of what they were
        // holding.
        history().reset();
        EXPECT_EQ(owned(), c.keepsTexture);
        // Losing the owner and being queued for deletion go together: a kept texture must not be
        // in the queue, a released one must be.
        EXPECT_EQ(resources.texturesToDelete.contains(texture.texture), !c.keepsTexture);
        // All rounds share one texture, so the owner and the queue are cleared here. Otherwise an
        // owner left from the first round could still hold the texture in the third, where it has
        // to be released.
        if (c.keepsTexture) resources.removeSharedOwner({SharedTexture::Owner::OwnerType::layer, pixels});
        resources.texturesToDelete.clear();
    }
}

}  // namespace
}  // namespace pemlark
