// The crop of clips and scenes on a real project: the clip switches of a crop of several scenes and
// its one undo step, a symbol's clip cropped alone, an unreadable scene that stops the crop before
// any change, every layer moved so its content stays where it was drawn (groups, rotated groups,
// the transform hierarchy, position keyframes, root bones), and pixel content moved, cut, dropped
// or kept shared, each undone and redone.
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/effects/BoneRig.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/effects/MeshEffect.hpp"
#include "engine/model/layers/transform/TransformLayer.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/tools/crop/CropTool.hpp"
#include "platform/dispatch/MainTask.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/testkit/Files.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace pemlark::test::cropapply {
namespace {

using Owner = SharedTexture::Owner;
using OwnerType = SharedTexture::Owner::OwnerType;

// The largest difference accepted per coordinate between world positions, which come out of float
// matrix products. Values the crop stores directly, such as positions and keyframes, are compared
// exactly instead.
constexpr float EPS = 1e-3f;

// Every test follows the same path: it builds layers in the open clip, runs crop(), then reads the
// result from the clips, the textures and the records of the last undo step. The crop may switch
// clips and leave another editor on the screen, so clip() and editor() are asked for again
// afterwards and not kept across the call.
class CropApplicationTest : public PixelTextureFixture {
protected:
    // Runs the crop of the edited clip to its end; the screen's editor is then the final one.
    void crop(IntRect rect) {
        // The old size has to be read before the task starts, because the crop changes the clip's
        // resolution.
        const Resolution oldResolution = clip().resolution;
        const Resolution newResolution{rect.size.x, rect.size.y};
        // Saving is off when the crop starts, and nothing in this helper turns it on again. The
        // tests that expect it on afterwards therefore check the crop itself, also where it stops
        // early.
        screen->editContext->savingEnabled = false;
        // The crop rectangle is given in the old canvas space and once more as the new canvas at
        // zero: (20, 10, 100, 100) goes along with (0, 0, 100, 100).
        dispatch::MainTask task =
            CropTool::performCrop(screen->editor, canvas, screen->editContext, oldResolution, newResolution, rect,
                                  IntRect(Int2{0, 0}, rect.size), std::make_shared<Progress>());
        // The task needs the main queue, so the test runs that queue until the task is done. A
        // failed assertion here returns from this helper only: the flush is skipped and the
        // calling test goes on.
        ASSERT_TRUE(testkit::drainUntil([&] { return task.isDone(); })) << "the crop ends";
        // Runs what the canvas still has queued, so that textures read after this call hold their
        // final pixels.
        canvas->flush();
    }
    // The first layer's texture shared with the second, then the clip cropped to (20, 10, 100, 100);
    // the first layer's image before the crop.
    LayerImage shareAndCrop(const PixelLayer& first, const PixelLayer& second) {
        // The first layer must already have a texture, as the result of textureOf is dereferenced
        // unchecked. Its owner identifies the existing share that the second owner joins.
        resources().addSharedOwner(*textureOf(first), first.owner(), second.owner());
        const LayerImage image = imageOf(first.id());
        crop(IntRect(20, 10, 100, 100));
        return image;
    }
    // Scenes named after the first one (the project's own), each with its clip cached.
    std::vector<std::shared_ptr<AnimationClip>> addScenes(const std::vector<std::string>& names) {
        // Works on a copy of the project's scene list and sets it once at the end. The result
        // holds only the new clips, so its index 0 is the project's second scene.
        std::vector<AnimationClipHandle> scenes = project->scenes();
        std::vector<std::shared_ptr<AnimationClip>> added;
        for (const std::string& name : names) {
            // New scenes take the size of the clip being edited, so all scenes start with one
            // common resolution that the tests can compare against.
            auto c = engine->animationClips()->createAnimationClip(GUID(name), name, 12, clip().resolution, false, false);
            resources().add(c->getHandle());
            scenes.push_back(c->getHandle());
            added.push_back(c);
        }
        project->setScenes(std::move(scenes));
        return added;
    }
    [[nodiscard]] std::shared_ptr<AnimationClip> clipOf(const AnimationClipHandle& h) const {
        return engine->animationClips()->get(h, project->id());
    }
    // The undo stack must not be empty here. Tests read the step before they undo, since
    // afterwards another step, or none, is the last.
    [[nodiscard]] const UndoActionGroup& lastStep() const { return history().undoStack().back(); }
    template <class R>
    [[nodiscard]] std::vector<std::shared_ptr<R>> recordsOf(const UndoActionGroup& group) const {
        // Picks the actions of type R and keeps their order in the group; the test of the clip
        // switches relies on that order.
        std::vector<std::shared_ptr<R>> out;
        for (const auto& a : group.actions)
            if (auto r = std::dynamic_pointer_cast<R>(a)) out.push_back(std::move(r));
        return out;
    }
    // Where a point of the layer's space lies in the world of its clip at the frame.
    Float2 worldOf(const BaseLayer& layer, Float2 local, int64_t frame = 1) {
        // The layer has to belong to the open clip, whose render data is evaluated for the frame.
        // The set is marked as needing an update first, otherwise one evaluated before the crop
        // could answer with the old placement.
        AnimationClip& c = clip();
        RenderDataSetManager& sets = *engine->renderDataSets();
        const auto set = sets.get(RenderDataSetHandle{c.id(), frame, false, std::nullopt, true});
        sets.setNeedsUpdate(*set, &c.refreshFlags);
        set->updateIfNecessary(editor().renderDataServices(), project->id(), {}, std::nullopt);
        return layer.getLocalToWorld(*set) * local;
    }
    static void expectNear(Float2 a, Float2 b, const std::string& what) {
        EXPECT_NEAR(a.x, b.x, EPS) << what;
        EXPECT_NEAR(a.y, b.y, EPS) << what;
    }
    // A vector layer of the drawing at the position.
    std::shared_ptr<VectorLayer> vectorAt(const std::string& id, Float2 position) {
        auto layer = contentLayer<VectorLayer>(id);
        layer->transform.position = position;
        return layer;
    }
    // Builds a channel with one key every four frames, each with a default curve: {5, 6} gives
    // keys at local frames 0 and 4. Frames, curves and values must stay equally long.
    static KeyframeChannelData floats(std::vector<float> values) {
        KeyframeChannelData d;
        for (size_t i = 0; i < values.size(); ++i) {
            d.localFrames.push_back(int64_t(i) * 4);
            d.easingCurves.emplace_back();
        }
        // Moved only after the loop, which still reads the size of the values.
        d.values.storage = std::move(values);
        return d;
    }
    // Every clip's stored records and every pixel layer's image.
    struct Snapshot {
        // Outer key is the scene's id, the inner map holds that clip's records. Plain values are
        // stored instead of pointers, so a later change to a clip cannot alter a snapshot already
        // taken.
        std::map<std::string, std::map<std::string, std::string>> clips;
        std::map<std::string, LayerImage> images;
        std::map<std::string, Resolution> resolutions;
        Resolution project;
        // Compares all four members exactly, so an undo that is off by one byte of a record or one
        // pixel fails the test.
        bool operator==(const Snapshot&) const = default;
    };
    // Covers the clips in the project's scene list only; a symbol's clip is left out. Each listed
    // scene must have a readable clip, because the result of clipOf is dereferenced.
    Snapshot snapshot() {
        canvas->flush();
        Snapshot s;
        for (const AnimationClipHandle& h : project->scenes()) {
            const auto c = clipOf(h);
            s.clips[h.id.text()] = storedClipRecords(*c);
            s.resolutions[h.id.text()] = c->resolution;
            for (const auto& [id, layer] : c->layers)
                if (layer->type() == LayerType::pixel) s.images[id.text()] = imageOf(id);
        }
        s.project = project->resolution();
        return s;
    }
};

// Goes through crop, undo, redo and undo once from the first scene and once from the middle one.
// The path through the scenes depends on where the crop starts, while the resulting sizes must
// not.
TEST_F(CropApplicationTest, CroppingAnySceneCropsAllScenesInOneStepAndEndsOnIt) {
    addScenes({"second", "third"});
    const GUID first = project->scenes()[0].id;
    struct Case {
        size_t start;
        std::vector<std::string> switches;  // the clips switched to, in order
    };
    // Scenes are visited in project order and the crop then returns to its start. From scene 0 no
    // switch to the first scene is needed, so there are three; from scene 1 the first scene has to
    // be opened too, and the last switch leads from the third back to the second.
    const Case cases[] = {
        {0, {"second", "third", first.text()}},
        {1, {first.text(), "second", "third", "second"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const AnimationClipHandle start = project->scenes()[c.start];
        open(start);
        const Resolution before = clip().resolution;
        // Counted after the scene is opened, so that only what the crop itself adds is measured.
        const size_t steps = history().undoStack().size();
        crop(IntRect(4, 2, 60, 50));

        // An assertion and not an expectation, because the lines below read the last step and
        // would otherwise look at a step that is not the crop's.
        ASSERT_EQ(history().undoStack().size(), steps + 1) << "one step";
        EXPECT_EQ(HistoryManager::getEditName(lastStep()), "action.crop");
        std::vector<std::string> switched;
        for (const auto& s : recordsOf<SwitchToClip>(lastStep())) switched.push_back(s->newClipId.text());
        EXPECT_EQ(switched, c.switches);
        const auto records = recordsOf<CropAction>(lastStep());
        ASSERT_EQ(records.size(), 1u);
        EXPECT_TRUE(records[0]->changeProjectResolution);
        EXPECT_EQ(records[0]->crop.cropRect, IntRect(4, 2, 60, 50));
        EXPECT_EQ(clip().id(), start.id) << "the crop ends on the scene it started on";
        for (const AnimationClipHandle& h : project->scenes()) EXPECT_EQ(clipOf(h)->resolution, (Resolution{60, 50}));
        EXPECT_EQ(project->resolution(), (Resolution{60, 50}));
        // The size for new pixel layers is an option of the editor, held apart from the clip and
        // project resolutions, so it is checked on its own after the crop and after the undo.
        EXPECT_EQ(editor().editor()->options().pixelLayerSize, (Int2{60, 50}));
        EXPECT_EQ(editor().editor()->selectedTool(), ToolType::brush);
        EXPECT_TRUE(screen->editContext->savingEnabled);

        pemlark::undo(*editor().editor());
        // One undo has to reach every scene, including those that are not open.
        for (const AnimationClipHandle& h : project->scenes()) EXPECT_EQ(clipOf(h)->resolution, before);
        EXPECT_EQ(project->resolution(), before);
        EXPECT_EQ(editor().editor()->options().pixelLayerSize, (Int2{before.width, before.height}))
            << "new pixel layers take the canvas size again";
        EXPECT_EQ(clip().id(), start.id);
        pemlark::redo(*editor().editor());
        for (const AnimationClipHandle& h : project->scenes()) EXPECT_EQ(clipOf(h)->resolution, (Resolution{60, 50}));
        // Leaves the project at its full size, so the next case does not crop scenes that are
        // already cropped.
        pemlark::undo(*editor().editor());
    }
}

// Cropping moves the content by minus the crop origin in world space. The view has to move by the
// origin times its scale in return, or the picture would jump on screen.
TEST_F(CropApplicationTest, TheViewKeepsThePictureInPlace) {
    struct Case {
        IntRect crop;
    };
    for (const Case& c : {Case{IntRect(0, 0, 64, 40)}, Case{IntRect(10, 5, 64, 40)}}) {
        SCOPED_TRACE(c.crop.description());
        Transform view;
        view.position = {7, 3};
        view.scale = {2, 2};
        canvas->setWorldFlipToCanvas(view, false, 0);
        crop(c.crop);
        // For the crop at (10, 5) this is (7, 3) + 2 * (10, 5) = (27, 13): the place where the old
        // point (10, 5) was drawn is now where the new world origin is drawn. For the crop at (0,
        // 0) the view stays at (7, 3).
        const Float2 expected = view.position + view.scale * Float2{float(c.crop.origin.x), float(c.crop.origin.y)};
        expectNear(canvas->worldFlipToCanvasTransform().position, expected, "the old point of the crop origin stays put");
        EXPECT_EQ(editor().editor()->selectedTool(), ToolType::brush);
        pemlark::undo(*editor().editor());
    }
}

// A clip outside the project's scene list is cropped without touching the scenes. The record then
// carries no change of project size, and the step contains no clip switch.
TEST_F(CropApplicationTest, ASymbolsClipIsCroppedAloneAndTheProjectKeepsItsSize) {
    const auto inner = engine->animationClips()->createAnimationClip(GUID("inner"), "inner", 12, {64, 48}, false, false);
    // The clip is registered as a resource but never put among the project's scenes; that is what
    // makes it a symbol's clip for the crop.
    resources().add(inner->getHandle());
    const Resolution sceneSize = clip().resolution;
    open(inner->getHandle());
    crop(IntRect(0, 0, 32, 20));
    EXPECT_EQ(inner->resolution, (Resolution{32, 20}));
    EXPECT_EQ(clipOf(project->scenes()[0])->resolution, sceneSize);
    EXPECT_EQ(project->resolution(), sceneSize);
    const auto records = recordsOf<CropAction>(lastStep());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_FALSE(records[0]->changeProjectResolution);
    EXPECT_TRUE(recordsOf<SwitchToClip>(lastStep()).empty());
}

// The crop has to find out that a scene cannot be read before it edits the first one. Otherwise
// some scenes would be cropped and others not, with an undo group left open.
TEST_F(CropApplicationTest, AnUnreadableSceneStopsTheCropBeforeAnyChangeAndSavingIsOnAgain) {
    auto layer = vectorAt("square", {40, 30});
    // Taken before the lost scene joins the list, because snapshot() dereferences the clip of
    // every listed scene and this one has none.
    const Snapshot before = snapshot();
    std::vector<AnimationClipHandle> scenes = project->scenes();
    scenes.push_back(AnimationClipHandle{GUID("lost scene")});
    project->setScenes(scenes);
    const size_t steps = history().undoStack().size();
    crop(IntRect(10, 10, 50, 50));
    EXPECT_EQ(history().undoStack().size(), steps);
    EXPECT_FALSE(history().currentEditContext()) << "no group is left open";
    // The lost scene leaves the list again before the second snapshot, for the same reason the
    // first was taken without it.
    scenes.pop_back();
    project->setScenes(scenes);
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(layer->transform.position, (Float2{40, 30}));
    EXPECT_TRUE(screen->editContext->savingEnabled);
}

// Positions are compared in world space before and after the crop, since what has to change in a
// layer depends on its parents. The stored values are then checked one by one to see which layer
// took the move.
TEST_F(CropApplicationTest, LayersKeepTheirPlaceOnTheContentThroughGroupsAndHierarchies) {
    // A top-level layer at (100, 50) with position keyframes, and one with x and y channels.
    auto top = vectorAt("top", {100, 50});
    // Each key holds a position and two handles. With the crop origin (30, 20), the position (100,
    // 50) becomes (70, 30) and (110, 60) becomes (80, 40), while the handles are relative to the
    // point and keep their values.
    KeyframeChannelData pos;
    pos.localFrames = {0, 6};
    pos.easingCurves = {EasingCurve{}, EasingCurve{}};
    pos.values.storage = std::vector<PathControlPoint>{{{100, 50}, {1, 2}, {3, 4}}, {{110, 60}, {}, {}}};
    top->keyframes = KeyframeData{};
    top->keyframes->set(KeyframeChannel::channel("pos"), pos);
    auto split = vectorAt("split", {0, 0});
    split->keyframes = KeyframeData{};
    // The two channels differ in length, so each must be shifted on its own: x loses 30 and {5, 6}
    // becomes {-25, -24}, y loses 20 and {7} becomes {-13}.
    split->keyframes->set(KeyframeChannel::channel("x"), floats({5, 6}));
    split->keyframes->set(KeyframeChannel::channel("y"), floats({7}));
    // A child of a group turned by 90 degrees, and a parent with a child in the transform hierarchy.
    auto child = vectorAt("in turned group", {10, 0});
    auto turned = group("turned group", {child->id()});
    // The quarter turn makes the group's axes differ from the canvas axes. Subtracting the crop
    // origin from the child's own position would send it the wrong way, and moving both group and
    // child would count the move twice.
    turned->transform.rotation = float(M_PI / 2);
    turned->transform.position = {60, 40};
    // The transform hierarchy links top-level layers.
    const auto topLevel = [&](const std::string& id, Float2 position) {
        // The layer goes into the clip's layer map and into the top-level order as well; being in
        // the map alone would not place it at the top level.
        auto layer = std::make_shared<TransformLayer>(GUID(id));
        layer->transform.position = position;
        clip().layers.add(layer);
        clip().data.animationLayerOrder.push_back(layer->id());
        clip().markLayerAsAdded(layer->id());
        return layer;
    };
    auto parent = topLevel("parent", {20, 20});
    auto linked = topLevel("linked", {5, 5});
    // The parent is added as a root before the child that names it. Their positions add up: 20 + 5
    // gives world (25, 25), and after the crop (-10, 0) + (5, 5) gives (-5, 5), so only the
    // parent's position may change.
    clip().data.transformHierarchy.add(parent->id(), nullptr, 0);
    clip().data.transformHierarchy.add(linked->id(), &parent->id(), 0);
    // As the hierarchy's commands do, every set evaluates the new nesting.
    clip().refreshFlags.allAreDirty = true;

    const std::vector<std::shared_ptr<BaseLayer>> layers{top, split, child, turned, parent, linked};
    std::map<std::string, Float2> before;
    for (const auto& l : layers) before[l->id().text()] = worldOf(*l, {0, 0});
    crop(IntRect(30, 20, 90, 70));

    for (const auto& l : layers)
        expectNear(worldOf(*l, {0, 0}), before[l->id().text()] - Float2{30, 20}, l->id().text() + " moves with the canvas");
    EXPECT_EQ(top->transform.position, (Float2{70, 30}));
    const auto* points = top->keyframes->get(KeyframeChannel::channel("pos"))->values.as<PathControlPoint>();
    EXPECT_EQ((*points)[0], (PathControlPoint{{70, 30}, {1, 2}, {3, 4}})) << "the handles stay";
    EXPECT_EQ((*points)[1].position, (Float2{80, 40}));
    EXPECT_EQ(*split->keyframes->get(KeyframeChannel::channel("x"))->floatValues(), (std::vector<float>{-25, -24}));
    EXPECT_EQ(*split->keyframes->get(KeyframeChannel::channel("y"))->floatValues(), (std::vector<float>{-13}));
    EXPECT_EQ(linked->transform.position, (Float2{5, 5})) << "the hierarchy child moves with its parent";
    // The child's move is recorded as one of no change.
    const auto moves = recordsOf<EditAction<Float2>>(lastStep());
    const auto linkedMove = std::find_if(moves.begin(), moves.end(), [&](const auto& m) { return m->layerId() == linked->id(); });
    ASSERT_NE(linkedMove, moves.end());
    EXPECT_EQ((*linkedMove)->oldValue(), (*linkedMove)->newValue());

    pemlark::undo(*editor().editor());
    EXPECT_EQ(top->transform.position, (Float2{100, 50}));
    EXPECT_EQ((*top->keyframes->get(KeyframeChannel::channel("pos"))->values.as<PathControlPoint>())[0].position,
              (Float2{100, 50}));
    for (const auto& l : layers) expectNear(worldOf(*l, {0, 0}), before[l->id().text()], l->id().text() + " after undo");
}

// A bone's bind position is relative to its parent bone, so shifting a root carries its children
// along. Only roots may take the shift, both in the bind pose and in the position keys.
TEST_F(CropApplicationTest, OnlyRootBonesOfATopLevelRigMove) {
    auto timeline = clip().layers[GUID("paint")];
    auto rig = std::make_shared<BoneEffect>(GUID("rig"));
    rig->effectTargetId = timeline->id();
    Bone root;
    root.bindPose.position = {10, 10};
    Bone child = root;
    child.parentIndex = 0;
    Bone parentAfter = root;  // its parent follows it: a root
    parentAfter.parentIndex = 3;
    Bone last = root;
    last.parentIndex = 1;
    // The order fixes the indices that parentIndex refers to. Bone 1 hangs on 0 and bone 3 on 1,
    // both earlier in the list, while bone 2 names the later bone 3 and is treated as a root.
    rig->bones = {root, child, parentAfter, last};
    rig->keyframes = KeyframeData{};
    // Every bone gets keys in both channels, also the ones that must stay, so a shift applied to
    // too many bones shows up.
    for (int64_t i = 0; i < 4; ++i) {
        rig->keyframes->set(KeyframeChannel::indexChannel("bx", i), floats({1}));
        rig->keyframes->set(KeyframeChannel::indexChannel("by", i), floats({2}));
    }
    clip().layers.add(rig);
    // A rig on a timeline layer inside a group stays: the group moves it.
    auto grouped = addTimelineLayer(clip(), "grouped");
    // No layer with this id exists in the clip; the id alone marks the timeline layer as grouped,
    // which is enough for its rig to be left out.
    grouped->parentGroupId = GUID("some group");
    auto groupedRig = std::make_shared<BoneEffect>(GUID("grouped rig"));
    groupedRig->effectTargetId = grouped->id();
    groupedRig->bones = {root};
    clip().layers.add(groupedRig);

    crop(IntRect(3, 4, 60, 60));
    // The origin (3, 4) takes the roots, bones 0 and 2, from (10, 10) to (7, 6). Bones 1 and 3
    // keep their values.
    const std::vector<Float2> expected{{7, 6}, {10, 10}, {7, 6}, {10, 10}};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rig->bones[i].bindPose.position, expected[i]);
        const bool moved = expected[i] != Float2{10, 10};
        // A root's x key goes from 1 to 1 - 3 and its y key from 2 to 2 - 4, which is why both
        // channels expect -2.
        EXPECT_EQ(rig->keyframes->get(KeyframeChannel::indexChannel("bx", int64_t(i)))->floatValues()->at(0),
                  moved ? -2.f : 1.f);
        EXPECT_EQ(rig->keyframes->get(KeyframeChannel::indexChannel("by", int64_t(i)))->floatValues()->at(0),
                  moved ? -2.f : 2.f);
    }
    EXPECT_EQ(groupedRig->bones[0].bindPose.position, (Float2{10, 10}));
}

// Takes one painted layer through each way a crop can meet its content area, and checks area,
// pixels and records. Undo and redo are then compared with the complete state, not just with the
// layer.
TEST_F(CropApplicationTest, PixelContentIsMovedCutOrDroppedAndUndoneExactly) {
    const IntRect area(10, 10, 100, 100);
    struct Case {
        const char* label;
        IntRect crop;
        IntRect newArea;             // zero: the layer has no texture afterwards
        std::optional<IntRect> cut;  // the record's new area in old space, when cut
    };
    // The content spans 10 to 110 in both directions. In the first case the crop starts at x = 50,
    // which leaves (50, 10, 60, 100) in old space; minus the origin that is (0, 10, 60, 100). In
    // the fourth the crop starts at x = 200, past the content's end, so nothing is left.
    const Case cases[] = {
        {"cut on the left", IntRect(50, 0, 200, 200), IntRect(0, 10, 60, 100), IntRect(50, 10, 60, 100)},
        {"whole, canvas larger", IntRect(0, 0, 500, 500), area, std::nullopt},
        {"whole, moved", IntRect(-5, 3, 300, 300), IntRect(15, 7, 100, 100), std::nullopt},
        {"wholly left of the crop", IntRect(200, 0, 100, 100), IntRect::zero, std::nullopt},
        {"smaller at the origin", IntRect(0, 0, 50, 40), IntRect(10, 10, 40, 30), IntRect(10, 10, 40, 30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto layer = painted(*drawing, std::string("p ") + c.label, 3, area);
        layer->transform.autoUpdatePivot = false;
        const LayerImage image = imageOf(layer->id());
        const Snapshot before = snapshot();
        crop(c.crop);

        const LayerImage after = imageOf(layer->id());
        EXPECT_EQ(after.area, c.newArea);
        const Int2 o = c.crop.origin;
        // Every seventh pixel in both directions is compared. A new pixel p was at p + o before:
        // in the first case (0, 10) must equal the old (50, 10). For dropped content the area is
        // empty and the loop does not run.
        for (int64_t y = 0; y < after.area.size.y; y += 7)
            for (int64_t x = 0; x < after.area.size.x; x += 7) {
                const Int2 p = after.area.origin + Int2{x, y};
                ASSERT_EQ(after.at(p), image.at(p + o)) << "pixel " << p.x << ", " << p.y;
            }
        const auto cuts = recordsOf<PixelLayerTextureEditAction>(lastStep());
        // The shifts are copied out of the record, because the vector that recordsOf returns is
        // gone at the end of this statement.
        const auto shifts = recordsOf<CropAction>(lastStep())[0]->textureShifts;
        if (c.cut) {
            ASSERT_EQ(cuts.size(), 1u);
            EXPECT_EQ(cuts[0]->newLayerContentAreaInOldSpace, *c.cut);
        }
        if (c.newArea == area || c.newArea.size == area.size) {
            ASSERT_EQ(shifts.size(), 1u) << "a move, also of no change, is recorded";
            EXPECT_EQ(shifts[0].oldArea, area);
            EXPECT_EQ(shifts[0].newArea, c.newArea);
        }
        // The pixels stay where they were on the content.
        expectNear(worldOf(*layer, {float(c.newArea.origin.x), float(c.newArea.origin.y)}),
                   Float2{float(c.newArea.origin.x), float(c.newArea.origin.y)},
                   "the layer's pixels sit at their new canvas place");

        pemlark::undo(*editor().editor());
        EXPECT_EQ(snapshot(), before) << "undo gives back every record and pixel";
        pemlark::redo(*editor().editor());
        EXPECT_EQ(imageOf(layer->id()), after);
        pemlark::undo(*editor().editor());
        // Runs after the crop is undone. The layer gives up its texture and leaves the drawing and
        // the clip, so the next case's snapshot and step concern its own layer only.
        resources().removeSharedOwner(layer->owner());
        std::erase(drawing->layers, layer->id());
        clip().layers.remove(layer->id());
    }
    expectNoCaptureLeft();
}

// When all owners of a texture are cropped together, one cut must serve them all. A cut per layer
// would split the share and store the pixels twice.
TEST_F(CropApplicationTest, ATextureSharedOnlyByCroppedLayersStaysSharedAndIsCutOnce) {
    auto scenes = addScenes({"second"});
    auto first = painted(*drawing, "first", 5, IntRect(0, 0, 80, 60));
    // The same texture in a layer of the second scene.
    auto second = std::make_shared<PixelLayer>(GUID("second layer"));
    // The layer keeps its default position, so the crop takes the same part of the texture from it
    // as from the first layer.
    scenes[0]->layers.add(second);
    const LayerImage image = shareAndCrop(*first, *second);

    const auto a = textureOf(*first), b = textureOf(*second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id(), b->id()) << "both keep sharing one texture";
    // The crop at (20, 10) cuts the 80 by 60 content to (20, 10, 60, 50) in old space, which lands
    // at the new origin.
    EXPECT_EQ(a->contentArea, IntRect(0, 0, 60, 50));
    EXPECT_EQ(imageOf(first->id()).pixels, image.crop(IntRect(20, 10, 60, 50)));
    const auto cuts = recordsOf<PixelLayerTextureEditAction>(lastStep());
    ASSERT_EQ(cuts.size(), 1u) << "cut once";
    ASSERT_TRUE(cuts[0]->ownersToKeepShared);
    EXPECT_EQ(cuts[0]->ownersToKeepShared->size(), 2u);
    // The brush, selected after the crop, holds the selected layer: the undo shares the texture anew.
    ASSERT_EQ(editor().editor()->selectedLayer(), first->id());
    pemlark::undo(*editor().editor());

    EXPECT_EQ(textureOf(*first)->id(), textureOf(*second)->id());
    EXPECT_EQ(imageOf(second->id()), image);
}

// Two layers show different parts of one texture, so the cut has to keep the union of both.
// Cutting to what the first layer shows would take pixels away from the second scene.
TEST_F(CropApplicationTest, ATextureSharedAcrossScenesKeepsWhatEveryOwnerShows) {
    auto scenes = addScenes({"second"});
    auto first = painted(*drawing, "first", 5, IntRect(0, 0, 80, 60));
    // The same texture in the second scene, drawn 30 to the right: its left columns stay on the canvas.
    AnimationClip& other = *scenes[0];
    auto d = other.getDrawing(addTimelineLayer(other, "second paint", {{1, 4}})->drawings[0]);
    auto second = std::make_shared<PixelLayer>(GUID("second layer"));
    d->add(*second);
    other.layers.add(second);
    other.markLayerAsAdded(second->id());
    // Texture column 0 now lies at canvas x = 30, to the right of the crop's left edge at 20. This
    // layer therefore still shows all 80 columns, while the first shows only columns 20 to 79.
    second->transform.position = Float2{30, 0};
    const LayerImage image = shareAndCrop(*first, *second);

    const auto a = textureOf(*first), b = textureOf(*second);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->id(), b->id()) << "both keep sharing one texture";
    // The union in old space is (0, 10, 80, 50); minus the origin (20, 10) it is (-20, 0, 80, 50).
    // The negative start is the part that lies off the canvas in the first scene but is seen in
    // the second.
    EXPECT_EQ(b->contentArea, IntRect(-20, 0, 80, 50)) << "cut to what either layer shows";
    EXPECT_EQ(imageOf(second->id()).pixels, image.crop(IntRect(0, 10, 80, 50)));
    pemlark::undo(*editor().editor());
    EXPECT_EQ(imageOf(second->id()), image);
}

// The clipboard owns the texture but is not cropped. Even a crop that cuts nothing changes the
// content area, so the layer has to part from the shared texture in both cases.
TEST_F(CropApplicationTest, ATextureSharedWithTheClipboardIsLeftToTheClipboard) {
    const Owner clipboard{OwnerType::clipboard, GUID("copy")};
    struct Case {
        const char* label;
        IntRect crop;
    };
    for (const Case& c : {Case{"whole", IntRect(-10, 0, 300, 300)}, Case{"cut", IntRect(20, 0, 40, 100)}}) {
        SCOPED_TRACE(c.label);
        auto layer = painted(*drawing, c.label, 9, IntRect(0, 0, 50, 50));
        // Kept by value, so that the id, area and pixels from before the crop can still be
        // compared once the layer has moved to another texture.
        const SharedTexture shared = *textureOf(*layer);
        resources().addSharedOwner(shared, layer->owner(), clipboard);
        crop(c.crop);
        EXPECT_NE(textureOf(*layer)->id(), shared.id()) << "the layer has its own texture";
        EXPECT_EQ(imageOf(clipboard), (LayerImage{shared.contentArea, pixelsOf(shared.texture)}))
            << "the clipboard keeps its texture and area";
        pemlark::undo(*editor().editor());
        // Releases the clipboard's share, because the next case adds the same owner to a new
        // texture.
        resources().removeSharedOwner(clipboard);
    }
}

// Pivot and mesh points are stored in the layer's own space, where the content moves by the full
// crop origin whatever the layer's scale. They must move along or they would sit on other pixels.
TEST_F(CropApplicationTest, ScaledLayersPivotsAndMeshPointsKeepToTheirPixels) {
    auto scaled = painted(*drawing, "scaled", 2, IntRect(0, 0, 40, 40));
    scaled->transform.scale = {2, 2};
    scaled->transform.autoUpdatePivot = false;
    scaled->transform.pivot = Float2{4, 4};
    auto autoPivot = painted(*drawing, "auto pivot", 4, IntRect(20, 20, 40, 40));
    auto mesh = std::make_shared<MeshEffect>(GUID("mesh"));
    mesh->effectTargetId = scaled->id();
    mesh->controlPoints = {{1, 1}, {30, 5}};
    clip().layers.add(mesh);
    // The link is kept in both directions: the mesh names its target layer and the layer lists the
    // mesh among its effects.
    scaled->effects = std::vector<GUID>{mesh->id()};
    const Float2 pixel = worldOf(*scaled, {12, 16});
    crop(IntRect(6, 8, 100, 80));

    expectNear(worldOf(*scaled, Float2{12, 16} - Float2{6, 8}), pixel - Float2{6, 8},
               "a pixel of the scaled layer moves by the crop origin");
    // With the origin (6, 8), the pivot (4, 4) becomes (-2, -4) and the mesh points (1, 1) and
    // (30, 5) become (-5, -7) and (24, -3). None of these is divided by the scale of 2.
    EXPECT_EQ(scaled->transform.pivot, (Float2{-2, -4})) << "the pivot stays on its pixel";
    EXPECT_EQ(mesh->controlPoints, (std::vector<Float2>{{-5, -7}, {24, -3}}));
    bool pivotEdit = false;
    // The cropped step may well hold such an edit for the scaled layer, whose pivot is fixed, so
    // the records are searched for the other layer's id.
    for (const auto& r : recordsOf<EditAction<std::optional<Float2>>>(lastStep()))
        pivotEdit = pivotEdit || r->layerId() == autoPivot->id();
    EXPECT_FALSE(pivotEdit) << "an automatic pivot is set by its own rule";
    pemlark::undo(*editor().editor());

    crop(IntRect(0, 0, 100, 80));
    EXPECT_EQ(mesh->controlPoints, (std::vector<Float2>{{1, 1}, {30, 5}})) << "a crop at the origin moves no point";
}

// Random projects of three scenes: pixel layers (some sharing a texture across scenes, some scaled),
// squares in translated groups, a transform hierarchy. Every kept pixel of every scene renders the
// same after the crop; undo gives back every stored record and texture byte, redo the crop.
class CropPropertyTest : public CropApplicationTest {
protected:
    // Both maps are keyed by the scene's id. The pixels lie row after row, and the width needed to
    // index them is in the sizes.
    struct Frames {
        std::map<std::string, std::vector<uint32_t>> pixels;
        std::map<std::string, Int2> sizes;
    };
    Frames renderScenes() {
        Frames f;
        // Copied before the loop, since open() changes which clip is current. The same scene is
        // opened again at the end, so the caller's next undo or crop starts from where it was.
        const GUID current = clip().id();
        for (const AnimationClipHandle& h : project->scenes()) {
            open(h);
            f.pixels[h.id.text()] = renderClipFrame(*engine, editor(), 1);
            f.sizes[h.id.text()] = Int2{clip().resolution.width, clip().resolution.height};
        }
        open(AnimationClipHandle{current});
        return f;
    }
    // The rectangle must lie wholly inside the frame, as the index is not checked. Pixel (x, y) is
    // found at y * width + x, and the result keeps the same row order with the rectangle's width.
    static std::vector<uint32_t> cut(const std::vector<uint32_t>& frame, Int2 size, IntRect r) {
        std::vector<uint32_t> out;
        for (int64_t y = r.origin.y; y < r.origin.y + r.size.y; ++y)
            for (int64_t x = r.origin.x; x < r.origin.x + r.size.x; ++x) out.push_back(frame[size_t(y * size.x + x)]);
        return out;
    }
    // All choices are drawn from the one generator in a fixed order, so a seed gives the same
    // project on each run. Adding or moving a single draw changes everything drawn after it.
    void buildRandomProject(std::mt19937& rng) {
        const auto scenes = addScenes({"scene 2", "scene 3"});
        std::vector<std::shared_ptr<AnimationClip>> all{editor().currentClip(), scenes[0], scenes[1]};
        const auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
        std::vector<std::shared_ptr<PixelLayer>> firstScenePixels;
        for (size_t k = 0; k < all.size(); ++k) {
            AnimationClip& c = *all[k];
            const std::string tag = "s" + std::to_string(k);
            // The first scene already has its timeline layer from the set-up; the added scenes are
            // empty and get their own.
            auto timeline = k == 0 ? std::static_pointer_cast<StandardAnimationLayer>(c.layers[GUID("paint")])
                                   : addTimelineLayer(c, tag + " paint", {{1, 4}});
            auto d = c.getDrawing(timeline->drawings[0]);
            const int64_t pixelLayers = pick(1, 3);
            for (int64_t i = 0; i < pixelLayers; ++i) {
                auto layer = std::make_shared<PixelLayer>(GUID(tag + " px " + std::to_string(i)));
                d->add(*layer);
                c.layers.add(layer);
                c.markLayerAsAdded(layer->id());
                layer->transform.position = Float2{float(pick(-8, 8)), float(pick(-8, 8))};
                if (pick(0, 3) == 0) layer->transform.scale = {2, 2};
                layer->transform.autoUpdatePivot = pick(0, 1) == 1;
                // About one layer in three of the later scenes reuses a texture of the first
                // scene. The first scene is built first and has at least one pixel layer, so there
                // is a source to pick.
                if (k > 0 && !firstScenePixels.empty() && pick(0, 2) == 0) {
                    const auto& source = firstScenePixels[size_t(pick(0, int64_t(firstScenePixels.size()) - 1))];
                    resources().addSharedOwner(*textureOf(*source), source->owner(), layer->owner());
                } else {
                    // The area may start left of or above the canvas, so content that is partly
                    // invisible before the crop is covered too. The braces fix the order of the
                    // four draws from left to right.
                    const IntRect area{pick(-20, 100), pick(-20, 80), pick(4, 60), pick(4, 50)};
                    const uint32_t seed = uint32_t(pick(1, 1000));
                    resources().addSharedOwner(upload(filled(area, [seed](Int2 p) { return paintColour(p, seed); })),
                                               std::nullopt, layer->owner());
                }
                if (k == 0) firstScenePixels.push_back(layer);
            }
            // Squares in a translated group.
            auto square = addSquare(c, *d, tag + " square", Rect{{float(pick(0, 60)), float(pick(0, 40))}, {16, 12}});
            auto g = std::make_shared<GroupLayer>(GUID(tag + " group"));
            // The square was placed straight into the drawing. It is taken out there and linked to
            // the group from both sides, so that it is drawn once, through the group.
            std::erase(d->layers, square->id());
            square->parentGroupId = g->id();
            g->children = {square->id()};
            g->transform.position = Float2{float(pick(-10, 10)), float(pick(-10, 10))};
            d->add(*g);
            c.layers.add(g);
            c.markLayerAsAdded(g->id());
            // A transform hierarchy of two top-level transform layers.
            auto parent = std::make_shared<TransformLayer>(GUID(tag + " parent"));
            parent->transform.position = Float2{float(pick(0, 40)), float(pick(0, 40))};
            auto child = std::make_shared<TransformLayer>(GUID(tag + " child"));
            child->transform.position = Float2{float(pick(0, 10)), float(pick(0, 10))};
            for (const auto& l : {parent, child}) {
                c.layers.add(l);
                c.data.animationLayerOrder.push_back(l->id());
                c.markLayerAsAdded(l->id());
            }
            c.data.transformHierarchy.add(parent->id(), nullptr, 0);
            c.data.transformHierarchy.add(child->id(), &parent->id(), 0);
            c.refreshFlags.allAreDirty = true;
        }
    }
};

// Each seed compares every scene's rendered frame with the matching cut of its earlier frame, then
// the stored state across undo and redo. Rendering tests what is seen, the snapshots what is
// stored.
TEST_F(CropPropertyTest, KeptPixelsRenderTheSameAndUndoAndRedoAreExact) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Each seed gets a new screen and editor, so the drawing pointer has to be fetched again
        // from the clip now open.
        closeScreen();
        makeScreen();
        open();
        drawing = clip().drawings[GUID("paint.1")];
        buildRandomProject(rng);
        const Resolution old = clip().resolution;
        const auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
        // Only the origin is settled here. The size is drawn next with an upper limit of what
        // remains to the right and below, which keeps the crop inside the canvas, as cut()
        // requires.
        const IntRect rect{pick(0, 40), pick(0, 30), 0, 0};
        const IntRect r(rect.origin, Int2{pick(8, old.width - rect.origin.x), pick(8, old.height - rect.origin.y)});
        const Frames before = renderScenes();
        const Snapshot start = snapshot();
        crop(r);
        const Frames after = renderScenes();
        for (const auto& [id, frame] : after.pixels) {
            SCOPED_TRACE(id);
            // Equal sizes also guarantee that the frame and the expected cut have the same number
            // of pixels, which the shared index below depends on.
            ASSERT_EQ(after.sizes.at(id), r.size);
            // Layers drawn at twice their size resample their texture at places a float apart:
            // their pixels may differ in the last bit of a channel.
            const std::vector<uint32_t> expected = cut(before.pixels.at(id), before.sizes.at(id), r);
            int64_t differing = 0;
            std::string first;
            for (size_t i = 0; i < frame.size(); ++i) {
                // The largest difference over the pixel's four 8-bit channels. Up to 2 is
                // accepted: 120 against 122 passes, 120 against 123 counts. Only the first counted
                // pixel has its x and y noted for the message.
                int worst = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs(int((frame[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)));
                if (worst > 2 && differing++ == 0)
                    first = std::to_string(int64_t(i) % r.size.x) + ", " + std::to_string(int64_t(i) / r.size.x);
            }
            EXPECT_EQ(differing, 0) << "kept pixels render the same; the first differing at " << first << " of crop "
                                    << r.description();
        }
        const Snapshot end = snapshot();
        pemlark::undo(*editor().editor());
        EXPECT_EQ(snapshot(), start);
        pemlark::redo(*editor().editor());
        EXPECT_EQ(snapshot(), end);
        EXPECT_EQ(renderScenes().pixels, after.pixels);
        // Teardown of the seed's project: the next seed starts on a fresh one.
        pemlark::undo(*editor().editor());
        // Iterates over a copy of the handles of all scenes but the first, so that removing
        // resources cannot disturb the loop.
        for (const AnimationClipHandle& h : std::vector(project->scenes().begin() + 1, project->scenes().end()))
            resources().remove(h);
        project->setScenes({project->scenes()[0]});
        // The history still holds steps that refer to the scenes just removed, so it is emptied
        // before the next seed.
        history().reset();
    }
}

// A scaled layer filters the canvas's edge pixels from texels just beyond what it shows: the cut
// keeps them, and the new edge renders as before (to the last bit of a channel).
TEST_F(CropPropertyTest, AScaledLayersEdgePixelsRenderTheSame) {
    auto layer = painted(*drawing, "scaled", 7, IntRect(0, 0, 70, 60));
    layer->transform.scale = {2, 2};
    layer->transform.autoUpdatePivot = false;
    // The scale was written straight into the transform, so the clip is marked for evaluation
    // before the first frame is rendered.
    clip().refreshFlags.allAreDirty = true;
    const Int2 size{clip().resolution.width, clip().resolution.height};
    const std::vector<uint32_t> before = renderClipFrame(*engine, editor(), 1);
    // At an even origin the edge's first pixel centre lies a quarter texel into the first texel shown.
    const IntRect r(8, 6, 50, 40);
    // The first kept column has its centre at 8.5, which is 4.25 in the half-size texture. That
    // lies left of texel 4's centre at 4.5, so linear filtering also reads texel 3, and a cut
    // beginning exactly at texel 4 would change the edge.
    crop(r);
    const std::vector<uint32_t> after = renderClipFrame(*engine, editor(), 1);
    const std::vector<uint32_t> expected = cut(before, size, r);
    ASSERT_EQ(after.size(), expected.size());
    int64_t differing = 0;
    for (size_t i = 0; i < after.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            if (std::abs(int((after[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)) > 2) {
                ++differing;
                // Leaves the channel loop, so a pixel counts once however many of its channels
                // differ.
                break;
            }
    EXPECT_EQ(differing, 0) << "pixels differing from the frame before the crop";
}

// Checked from outside: ImageMagick cuts the frame rendered before the crop to what the frame
// rendered after it shows, and python3's sqlite3 reads the new size from every cropped clip's file.
TEST_F(CropPropertyTest, ImageMagickAndSqliteSeeTheCrop) {
    if (runShell("command -v convert") != 0 || runShell("command -v compare") != 0 || runShell("command -v python3") != 0)
        PEMLARK_MISSING() << "needs ImageMagick's convert and compare and python3";
    std::mt19937 rng(7);
    buildRandomProject(rng);
    // The same numbers appear as text in the convert command and as the size expected from the
    // database, so all three places have to be changed together.
    const IntRect r(12, 9, 70, 50);
    const pemlark::testing::TempDirectory dir;
    // Writes the open clip's first frame with the clip's size at the time of the call, so the same
    // lambda serves before and after the crop.
    const auto frame = [&](const std::string& name) {
        const std::vector<uint32_t> pixels = renderClipFrame(*engine, editor(), 1);
        writeFramePam(dir.path() / (name + ".pam"), std::as_bytes(std::span(pixels)),
                      Int2{clip().resolution.width, clip().resolution.height});
        return dir.path() / (name + ".pam");
    };
    const auto before = frame("before");
    crop(r);
    const auto after = frame("after");
    const auto cutPath = dir.path() / "cut.pam";
    // The repage option drops the offset that ImageMagick otherwise keeps with a cropped image,
    // leaving a plain 70 by 50 picture to compare.
    ASSERT_EQ(runShell("convert " + shellQuoted(before.string()) + " -crop 70x50+12+9 +repage " +
                       shellQuoted(cutPath.string())),
              0);
    std::string printed;
    // The AE metric counts the differing pixels, and the exit status is 0 only when the images
    // match.
    const int status = runShell("compare -metric AE " + shellQuoted(cutPath.string()) + " " +
                                    shellQuoted(after.string()) + " null:",
                                &printed);
    EXPECT_EQ(status, 0) << printed;
    // Reads the leading number of the output. Text without a number would give 0 too, so the
    // status check above is needed to notice a comparison that did not run.
    EXPECT_EQ(std::strtod(printed.c_str(), nullptr), 0.0) << "differing pixels: " << printed;

    // The crop saved every scene: each clip's file holds the new size.
    size_t clipFiles = 0;
    for (const auto& database : testkit::databasesBelow(librarytest::testRoot())) {
        std::string out;
        // Prints one line with width and height for each stored clip, and nothing for a database
        // without the clip table. Such files are skipped below, and a file with two clips would
        // fail the comparison with a single line.
        const std::string script =
            "import json, sqlite3, sys\n"
            "db = sqlite3.connect(sys.argv[1])\n"
            "names = [r[0] for r in db.execute(\"SELECT name FROM sqlite_master WHERE type='table'\")]\n"
            "if 'animationClip' in names:\n"
            "    for (data,) in db.execute('SELECT data FROM animationClip'):\n"
            "        re = json.loads(bytes(data))['re']\n"
            "        print('%dx%d' % (re['w'], re['h']))\n";
        ASSERT_EQ(runShell("python3 -c " + shellQuoted(script) + " " + shellQuoted(database.string()), &out), 0) << out;
        if (out.empty()) continue;
        ++clipFiles;
        EXPECT_EQ(out, "70x50\n") << database.string();
    }
    // Guards against a loop that found no clip file at all, in which case none of the size checks
    // above would have run.
    EXPECT_EQ(clipFiles, 3u) << "three scenes were saved";
}

}  // namespace
}  // namespace pemlark::test::cropapply
