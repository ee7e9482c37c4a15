// The repair pass that turns the project's groups of vector artwork into vector layers through the
// editor, on a real project of several clips: which groups it converts, the picture staying as it
// was, the history left empty, the changed clips on disk, the editor put back as it started, and
// a clip that cannot be read left alone.
#include "engine/storage/ProjectPaths.hpp"
#include "tests/editor/DrawingCommandsTestSupport.hpp"
#include "tests/testkit/RendererTestSupport.hpp"

#include "engine/core/ExternalSettings.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/editor/repair/ProjectRepair+VectorGroups.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "tests/testkit/MainQueue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace pemlark {
namespace {

// The canvas's pixels of the current frame.
std::vector<test::Bgra> vectorGroupRepairFrame(Canvas& canvas) {
    // The frame is rendered and flushed before the texture is read, so the pixels show the present
    // state and not that of an earlier frame.
    canvas.setNeedsRender(std::nullopt, true, true);
    canvas.tryRenderImmediately(nullptr);
    canvas.flush();
    return test::bgraPixels(*canvas.renderTarget().texture);
}

// Reads in binary so that no byte is translated. A file that cannot be opened gives an empty
// string and no error.
std::string vectorGroupRepairFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Builds groups that hold exactly two shapes, runs the pass to its end, and tells by name and
// shape count whether a group was converted.
class VectorGroupRepairTest : public test::DrawingCommandsFixture {
protected:
    // A group on top of the drawing holding a blue path square and a vector layer with a red one.
    std::shared_ptr<GroupLayer> group(AnimationClip& c, AnimationDrawing& d, const std::string& id) {
        // The id serves as the name too. A converted layer has another id, so converted() can find
        // it only by this name.
        auto g = std::make_shared<GroupLayer>(GUID(id));
        g->name = id;
        g->transform.position = {10, 5};
        // The group joins the drawing before its children are made, because child() copies the
        // group's drawingId and converted() reads it later.
        d.add(*g);
        c.layers.add(g);
        c.markLayerAsAdded(g->id());
        // The path has to be the first child: some cases below cast children[0] to PathLayer
        // without checking its type.
        auto p = child<PathLayer>(c, *g, id + ".p");
        p->path = squareShape({{0, 0}, {6, 4}}).path;
        p->fill = Fill::color({0, 0, 1, 1});
        auto v = child<VectorLayer>(c, *g, id + ".v");
        // One shape here and one from the path make the two that converted() is asked for.
        v->shapes = {squareShape({{4, 2}, {5, 5}})};
        c.markDrawingAsUpdated(d.id());
        return g;
    }
    // Links parent and child both ways, through parentGroupId and the children list. The child
    // goes into the clip but not into the drawing's own list, which holds only the group. New
    // children are appended, so a text child added later comes third.
    template <class L>
    std::shared_ptr<L> child(AnimationClip& c, GroupLayer& g, const std::string& id) {
        auto l = std::make_shared<L>(GUID(id));
        l->drawingId = g.drawingId;
        l->parentGroupId = g.id();
        g.children.push_back(l->id());
        c.layers.add(l);
        c.markLayerAsAdded(l->id());
        return l;
    }
    // Whether the group gave way to a vector layer in its place holding its children's shapes.
    static bool converted(const AnimationClip& c, const GroupLayer& g, size_t shapes) {
        // A group still in the clip was not converted, whatever else its drawing holds.
        if (c.layers[g.id()]) return false;
        const auto d = c.getDrawing(*g.drawingId);
        if (!d) return false;
        // The first vector layer with the group's name decides. The group's own vector child
        // cannot be mistaken for it, since child() neither names it nor lists it in the drawing.
        for (const GUID& id : d->layers)
            if (const auto v = std::dynamic_pointer_cast<VectorLayer>(c.layers[id]); v && v->name == g.name)
                return v->shapes.size() == shapes;
        return false;
    }

    // Runs the pass to its end on the main queue.
    void repair() {
        const dispatch::MainTask task =
            convertAllVectorGroupsToVectorLayersIfPossible(manager(), project, screen->editContext, screen->host);
        // The screen slides out on the clock meanwhile.
        testkit::drainUntil([&] {
            // Completion is checked before waiting, so a finished task costs no further frame.
            // Otherwise the clock moves on by a sixtieth of a second, without which the sliding
            // screen would hold the task up.
            if (task.isDone()) return true;
            wait(1.0 / 60);
            return false;
        });
        // A failed assertion here leaves only this helper; the calling test goes on to its own
        // checks.
        ASSERT_TRUE(task.isDone());
    }
    [[nodiscard]] ProjectResources& resources() const {
        return *project->resources();
    }
};

// Each case has a drawing of its own in one animation layer, so a single run judges them together
// and a replacement is found at index 0 of its drawing.
TEST_F(VectorGroupRepairTest, ConvertsTheGroupsOfAnimationDrawingsThatLoseNothing) {
    // Both sets have the same keys and values and differ only in their channel. The group with
    // "op" must stay and the one with "rot" must convert, so the channel decides, not the mere
    // presence of keyframes.
    KeyframeData fade;
    fade.set(KeyframeChannel::channel("op"), KeyframeChannelData{{0, 10}, {EasingCurve::linear(), EasingCurve::linear()},
                                                                 KeyframeValues{std::vector<float>{0, 1}}});
    KeyframeData otherChannel;
    otherChannel.set(KeyframeChannel::channel("rot"), KeyframeChannelData{{0, 10}, {EasingCurve::linear(), EasingCurve::linear()},
                                                                          KeyframeValues{std::vector<float>{0, 1}}});
    // The change is applied once the group and its two children are in the clip, so it can alter
    // the children or add to them.
    struct Case {
        const char* name;
        std::function<void(AnimationClip&, GroupLayer&)> change;
        bool converts;
    };
    const auto firstChild = [](AnimationClip& c, GroupLayer& g) { return c.layers[g.children[0]]; };
    // Entries 1, 2 and 3 (effects, locked, hidden) are looked up by position after the run, so a
    // new case belongs behind them. A hidden group converts while a hidden child prevents it.
    const std::vector<Case> cases = {
        {"plain", [](AnimationClip&, GroupLayer&) {}, true},
        {"with effects",
         [](AnimationClip& c, GroupLayer& g) {
             // The effect and the group refer to each other. The conversion has to carry over the
             // group's list and also point the effect at the new layer; both are checked below.
             auto blur = std::make_shared<GaussianBlurEffect>(GUID(g.name + ".blur"));
             blur->effectTargetId = g.id();
             c.layers.add(blur);
             g.effects = std::vector{blur->id()};
         },
         true},
        {"locked", [](AnimationClip&, GroupLayer& g) { g.locked = true; }, true},
        {"hidden", [](AnimationClip&, GroupLayer& g) { g.visible = false; }, true},
        {"other keyframes", [&](AnimationClip&, GroupLayer& g) { g.keyframes = otherChannel; }, true},
        {"opacity 0.99", [](AnimationClip&, GroupLayer& g) { g.opacity = 0.99f; }, false},
        {"opacity keyframes", [&](AnimationClip&, GroupLayer& g) { g.keyframes = fade; }, false},
        {"multiply", [](AnimationClip&, GroupLayer& g) { g.blendMode = BlendMode::multiply; }, false},
        {"clipping", [](AnimationClip&, GroupLayer& g) { g.maskingData.clipping = true; }, false},
        {"hidden child", [&](AnimationClip& c, GroupLayer& g) { firstChild(c, g)->visible = false; }, false},
        {"text child", [this](AnimationClip& c, GroupLayer& g) { (void)child<TextLayer>(c, g, g.name + ".t"); }, false},
        {"trimmed path",
         [&](AnimationClip& c, GroupLayer& g) { std::static_pointer_cast<PathLayer>(firstChild(c, g))->startTrim = 0.2f; },
         false},
        {"rounded path",
         [&](AnimationClip& c, GroupLayer& g) {
             std::static_pointer_cast<PathLayer>(firstChild(c, g))->path.cornerRadius[{0, 0}] = 1;
         },
         false},
    };
    auto anim = timeline("anim", {});
    std::vector<std::shared_ptr<GroupLayer>> groups;
    for (size_t i = 0; i < cases.size(); ++i) {
        // Drawings follow each other without overlap: case 0 runs from 1 to 2, case 1 from 3 to 4,
        // case 12 from 25 to 26. The empty group's drawing at 40 stays clear of them for up to 19
        // cases.
        const int64_t start = int64_t(i) * 2 + 1;
        auto d = addDrawing(clip(), *anim, "anim." + std::to_string(start), start, start + 1);
        groups.push_back(group(clip(), *d, std::string("g ") + cases[i].name));
        cases[i].change(clip(), *groups.back());
    }
    // An empty group converts too, into an empty vector layer.
    auto emptyDrawing = addDrawing(clip(), *anim, "anim.empty", 40, 41);
    // Built by hand because group() always adds two children. The name is set for converted() to
    // match.
    auto empty = std::make_shared<GroupLayer>(GUID("empty"));
    empty->name = "empty";
    emptyDrawing->add(*empty);
    clip().layers.add(empty);
    // Not in an animation layer's drawing: a group at the top of the clip, and one in a drawing of
    // no animation layer; neither is touched.
    auto topLevel = std::make_shared<GroupLayer>(GUID("top"));
    clip().layers.add(topLevel);
    clip().data.animationLayerOrder.push_back(topLevel->id());
    auto loose = std::make_shared<AnimationDrawing>(GUID("loose"), std::nullopt, 1, 2);
    clip().drawings.add(loose);
    // This group is built just like the plain case, so only its drawing's lack of an animation
    // layer sets it apart.
    auto orphan = group(clip(), *loose, "orphan");
    // The text is taken before the run because the test holds the very objects the pass could
    // change.
    const std::string topBefore = topLevel->toJson().dump(), orphanBefore = orphan->toJson().dump();

    repair();

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Two is the path's shape plus the vector child's.
        EXPECT_EQ(converted(clip(), *groups[i], 2), cases[i].converts);
        if (!cases[i].converts) {
            // Compares pointers: the same group object must still be in the clip, not a copy under
            // its id.
            EXPECT_EQ(clip().layers[groups[i]->id()], groups[i]);
            for (const GUID& id : groups[i]->children) EXPECT_TRUE(clip().layers[id]) << "children stay";
        }
    }
    EXPECT_TRUE(converted(clip(), *empty, 0));
    // Presence is checked apart from content, as the test's own pointer would give the old JSON
    // even if the group had left the clip.
    ASSERT_TRUE(clip().layers[topLevel->id()]);
    EXPECT_EQ(topLevel->toJson().dump(), topBefore);
    ASSERT_TRUE(clip().layers[orphan->id()]);
    EXPECT_EQ(orphan->toJson().dump(), orphanBefore);
    // The converted layer of the group with effects carries them.
    const auto d = clip().getDrawing(*groups[1]->drawingId);
    const auto withEffects = std::dynamic_pointer_cast<VectorLayer>(clip().layers[d->layers.at(0)]);
    ASSERT_TRUE(withEffects);
    // The effect keeps its id, so the list is unchanged, while its target moves from the group to
    // the new layer.
    EXPECT_EQ(withEffects->effects, std::optional(std::vector{GUID(groups[1]->name + ".blur")}));
    EXPECT_EQ(clip().layers[GUID(groups[1]->name + ".blur")]->effectTargetId, std::optional(withEffects->id()));
    // Locks and visibility pass to the vector layer; the lock did not stop the command.
    const auto locked = clip().getDrawing(*groups[2]->drawingId);
    EXPECT_TRUE(clip().layers[locked->layers.at(0)]->locked);
    const auto hidden = clip().getDrawing(*groups[3]->drawingId);
    EXPECT_FALSE(clip().layers[hidden->layers.at(0)]->visible);
    EXPECT_FALSE(allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor().editor()));
}

TEST_F(VectorGroupRepairTest, EveryClipIsVisitedSavedAndTheEditorComesBackAsItWas) {
    // The setting is shared by the whole process. Its value is kept so it can be put back once
    // both frames, drawn with it off, have been compared.
    const bool highQuality = ExternalSettings::Quality::highQualityAAInEditor;
    ExternalSettings::Quality::highQualityAAInEditor = false;
    showWorldAsCanvasPixels();
    // The starting clip, shown at frame 3 of its first drawing.
    const GUID first = clip().id();
    // The drawings are named after their first frames, hence "anim.1" and "anim.7". Frame 3 falls
    // in the first.
    auto anim = timeline("anim", {{1, 6}, {7, 9}});
    auto shown = group(clip(), *drawing("anim.1"), "shown");
    // Together with the position set by group(), this gives the group a full transform, and the
    // pixel comparison would show any part of it lost in the conversion.
    shown->transform.rotation = 0.3f;
    shown->transform.scale = {1.5f, 1.5f};
    auto kept = group(clip(), *drawing("anim.7"), "kept");
    kept->blendMode = BlendMode::multiply;
    // A second scene with a locked group and one with a text child.
    const auto added = addClip(editor(), std::make_shared<AddAnimationClipAction>(std::nullopt, std::nullopt));
    ASSERT_TRUE(added->newClipHandle);
    const AnimationClipHandle secondHandle = *added->newClipHandle;
    // The test looks at this same object after the run, so the pass has to edit the loaded clip
    // and not a separate copy.
    const auto second = engine->animationClips()->get(secondHandle, project->id());
    ASSERT_TRUE(second);
    auto other = addTimelineLayer(*second, "other", {{2, 5}});
    auto locked = group(*second, *second->getDrawing(GUID("other.2")), "locked");
    locked->locked = true;
    // It shares a drawing with the locked group, so refusing one group must not keep its neighbour
    // from converting.
    auto texted = group(*second, *second->getDrawing(GUID("other.2")), "texted");
    (void)child<TextLayer>(*second, *texted, "texted.t");
    // A clip whose database is damaged.
    const GUID damaged("damaged");
    const std::filesystem::path damagedFile = ProjectPaths::pathForAnimation(damaged, project->id());
    std::filesystem::create_directories(damagedFile.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the next line reads them.
    std::ofstream(damagedFile, std::ios::binary) << "not a clip database";
    const std::string damagedBytes = vectorGroupRepairFileBytes(damagedFile);
    resources().animations.update([&](auto& set) { set.insert(AnimationClipHandle{damaged}); });

    // Adding the second clip must not have moved the editor to it, or the frames and state
    // compared later would belong to the wrong clip.
    ASSERT_EQ(editor().currentClip()->id(), first);
    selectLayer(editor(), anim->id(), true);
    editor().setCurrentFrame(3);
    editor().setEditorActive(true);
    const auto before = vectorGroupRepairFrame(*canvas);
    // More than 100 pixels must differ from the first one; otherwise two blank frames would pass
    // as an unchanged picture.
    ASSERT_GT(std::count_if(before.begin(), before.end(), [&](const test::Bgra& p) { return p != before[0]; }), 100)
        << "the group draws";

    // Started directly and not through repair(), because the state between the start and the first
    // suspension is examined before the main queue runs.
    const dispatch::MainTask task =
        convertAllVectorGroupsToVectorLayersIfPossible(manager(), project, screen->editContext, screen->host);
    // Suspended at its start: the screen is up, the editor inactive and saving off.
    const auto progressScreen = std::dynamic_pointer_cast<ProgressViewController>(screen->host->presentedViewController());
    ASSERT_TRUE(progressScreen);
    EXPECT_EQ(progressScreen->taskName(), "Converting vector groups to layers");
    EXPECT_FALSE(progressScreen->autoDismiss);
    EXPECT_FALSE(progressScreen->canCancel());
    EXPECT_FALSE(editor().editor()->active());
    EXPECT_FALSE(screen->editContext->savingEnabled);
    // The screen slides out on the clock meanwhile.
    testkit::drainUntil([&] {
        if (task.isDone()) return true;
        wait(1.0 / 60);
        return false;
    });
    ASSERT_TRUE(task.isDone());

    EXPECT_FALSE(screen->host->presentedViewController()) << "the screen is dismissed";
    // The progress ends full although one of the clips could not be read.
    EXPECT_EQ(progressScreen->shownValue(), 1);
    EXPECT_EQ(editor().currentClip()->id(), first);
    EXPECT_EQ(editor().currentFrame(), 3);
    EXPECT_TRUE(editor().editor()->active());
    EXPECT_TRUE(screen->editContext->savingEnabled);
    // Adding a clip leaves an undo step, as the next test asserts, so an empty stack means the
    // history was reset and not just that the conversions went unrecorded.
    EXPECT_TRUE(history().undoStack().empty());
    EXPECT_TRUE(history().redoStack().empty());
    // The editor is back on the first clip by now, so the recorded switches are the evidence that
    // it went to the second.
    EXPECT_TRUE(std::find(screen->switches.begin(), screen->switches.end(), secondHandle.id) != screen->switches.end())
        << "the editor showed the second clip";

    EXPECT_TRUE(converted(clip(), *shown, 2));
    EXPECT_FALSE(converted(clip(), *kept, 2));
    EXPECT_TRUE(converted(*second, *locked, 2));
    // With the text there are three children. The next line confirms that the group itself is
    // still there.
    EXPECT_FALSE(converted(*second, *texted, 3));
    EXPECT_TRUE(second->layers[texted->id()]);
    // The comparison is exact, pixel by pixel, with no tolerance.
    EXPECT_EQ(vectorGroupRepairFrame(*canvas), before) << "the converted layer draws what the group drew";
    // The placeholder for an unreadable clip must not be saved over its file.
    EXPECT_EQ(vectorGroupRepairFileBytes(damagedFile), damagedBytes);
    ExternalSettings::Quality::highQualityAAInEditor = highQuality;

    // The clips on disk as they are in memory, read by a fresh engine.
    const auto firstStored = test::storedClipRecords(clip());
    const auto secondStored = test::storedClipRecords(*second);
    // A new engine has loaded no clips and must read the files, whereas the fixture's engine could
    // answer with the clips it already holds.
    const auto fresh = Engine::make();
    const auto firstRead = fresh->animationClips()->get(AnimationClipHandle{first}, project->id());
    const auto secondRead = fresh->animationClips()->get(secondHandle, project->id());
    ASSERT_TRUE(firstRead);
    ASSERT_TRUE(secondRead);
    EXPECT_EQ(test::storedClipRecords(*firstRead), firstStored);
    EXPECT_EQ(test::storedClipRecords(*secondRead), secondStored);
    const auto damagedRead = fresh->animationClips()->get(AnimationClipHandle{damaged}, project->id());
    ASSERT_TRUE(damagedRead);
    EXPECT_EQ(damagedRead->name(), "Clip failed to load") << "the damaged clip stands as a placeholder";
    (void)other;
}

TEST_F(VectorGroupRepairTest, WithoutClipsTheEditorAndItsStateComeBack) {
    auto anim = timeline("anim", {{1, 6}});
    selectLayer(editor(), anim->id(), true);
    editor().setCurrentFrame(4);
    // The opposite of the test above: restoring must bring back the earlier state, not simply
    // switch the editor on.
    editor().setEditorActive(false);
    (void)addClip(editor(), std::make_shared<AddAnimationClipAction>(std::nullopt, std::nullopt));
    // Without a step to begin with, the empty history after the run would prove nothing.
    ASSERT_FALSE(history().undoStack().empty());
    const GUID first = clip().id();
    // This empties only the project's set of clips; the editor keeps showing the one it has open.
    resources().animations.update([](auto& set) { set.clear(); });

    repair();

    EXPECT_FALSE(screen->host->presentedViewController());
    EXPECT_TRUE(history().undoStack().empty()) << "the history is reset";
    EXPECT_TRUE(screen->editContext->savingEnabled);
    EXPECT_EQ(editor().currentClip()->id(), first);
    EXPECT_EQ(editor().currentFrame(), 4);
    EXPECT_FALSE(editor().editor()->active()) << "an inactive editor stays inactive";
}

TEST_F(VectorGroupRepairTest, WithoutAnEditorOnlyTheScreenComesAndGoes) {
    auto anim = timeline("anim", {{1, 6}});
    auto g = group(clip(), *drawing("anim.1"), "g");
    (void)addClip(editor(), std::make_shared<AddAnimationClipAction>(std::nullopt, std::nullopt));
    // The added clip gives the history something that a reset would remove, so an equal count
    // shows that none took place.
    const size_t steps = history().undoStack().size();
    // Only the context's reference is dropped. The fixture still reaches the clip and its history
    // for the checks after the run.
    screen->editContext->currentEditor.reset();

    repair();

    EXPECT_FALSE(screen->host->presentedViewController());
    EXPECT_TRUE(screen->editContext->savingEnabled);
    EXPECT_EQ(history().undoStack().size(), steps) << "the history is untouched";
    EXPECT_EQ(clip().layers[g->id()], g) << "nothing is converted";
    (void)anim;
}

TEST_F(VectorGroupRepairTest, SettingTheCurrentEditorActiveReachesItsToolHost) {
    ProjectEditContext& context = *screen->editContext;
    // Repeating true shows that the call sets the state and does not toggle it; the list also
    // covers switching on and switching off.
    for (const bool active : {false, true, true, false}) {
        context.setCurrentEditorActive(active);
        EXPECT_EQ(editor().editor()->active(), active);
    }
    context.currentEditor.reset();
    context.setCurrentEditorActive(true);  // nothing to set
    // The loop ended on false, so a call that still reached the tool host would show here as true.
    EXPECT_FALSE(editor().editor()->active());
}

}  // namespace
}  // namespace pemlark
