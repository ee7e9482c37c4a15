// Saving, reopening and tearing down the animation editor on a real project: edits of two clips
// undone across them reach the disk, a change mark alone makes a clip save, saving can be switched
// off, disposal runs once, and the editor follows memory warnings, the pasteboard and nested clips.
#include "tests/editor/AnimationEditorTestSupport.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/effects/EffectLayers.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/video/VideoLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "platform/ui/core/Timer.hpp"
#include "platform/ui/input/Pasteboard.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pemlark {
namespace {

// Adds two helpers to the shared fixture: one reads what a save has written, the other undoes a
// step the way the editor does. The tests edit through clip(), state() and history(), and turn to
// clipOnDisk() when the question is what reached the file and not what the engine holds in memory.
class AnimationEditorLifecycleTest : public test::AnimationEditorFixture {
protected:
    // The clip as its file holds it, read without the engine.
    [[nodiscard]] std::shared_ptr<AnimationClip> clipOnDisk(const GUID& id) const {
        return AnimationClipLoader::load(ProjectPaths::pathForAnimation(id, project->id()), nullptr);
    }
    // Undoes through the Editor of the editor shown, kept alive while the undo switches clips.
    void undo() {
        const std::shared_ptr<Editor> tools = editor().editor();
        pemlark::undo(*tools);
    }
};

TEST_F(AnimationEditorLifecycleTest, EditsOfTwoClipsUndoneAcrossThemAreSavedAndReopenEqual) {
    const GUID a = project->scenes().front().id;
    // A second scene gives the history steps that belong to different clips, which is what forces
    // an undo to switch clips.
    const GUID b = project->addScene("B", SmartSetupWorkflow::traditional, true, clips())->id();

    AnimationEditor& first = open(AnimationClipHandle{a});
    const GUID layerA = clip().data.animationLayerOrder.back();
    changeLayerVisibility(first, {layerA, false});
    // Moving off the starting frame lets the check after the undo tell a restored frame from a
    // default one.
    first.setCurrentFrame(2);
    tryEditorCreateDrawing(first, nullptr);
    ASSERT_TRUE(state().selectedDrawing);
    const GUID drawingA = *state().selectedDrawing;
    // The drawing reaches the disk before it is undone.
    ASSERT_TRUE(first.saveUnsavedChanges());
    ASSERT_TRUE(clipOnDisk(a)->getDrawing(drawingA));

    AnimationEditor& second = open(AnimationClipHandle{b});
    const GUID layerB = clip().data.animationLayerOrder.back();
    changeLayerLock(second, {{layerB}, true});
    // Three steps: hiding layerA, creating drawingA and locking layerB. Neither the frame change
    // nor the save adds one.
    ASSERT_EQ(history().undoStack().size(), 3u);

    // The newest step belongs to the clip shown; the next one switches to its clip first.
    undo();
    EXPECT_TRUE(screen->switches.empty());
    EXPECT_FALSE(clip().layers[layerB]->locked);
    undo();
    EXPECT_EQ(screen->switches, std::vector<GUID>{a});
    EXPECT_EQ(clip().id(), a);
    EXPECT_EQ(state().selectedClip, a);
    // Only the drawing step is taken back here. Hiding layerA is the one step left on the stack,
    // so the layer has to stay hidden, which shows that the undo did not go too far.
    EXPECT_FALSE(clip().getDrawing(drawingA));
    EXPECT_FALSE(clip().layers[layerA]->visible);
    EXPECT_EQ(state().currentFrame, 2);

    // Copied by value before the project is reopened, so the comparison is with the state as it
    // stood and not with the object that reopening replaces.
    const ProjectEditState saved = state();
    reopen();
    EXPECT_EQ(state(), saved);
    open();
    EXPECT_EQ(clip().id(), a);
    EXPECT_FALSE(clip().getDrawing(drawingA));
    EXPECT_FALSE(clip().layers[layerA]->visible);
    // Clip b is not the one shown after reopening, so it is fetched by its handle. The test never
    // saved it by name, and it must still come back with its layer present and unlocked.
    const auto reopenedB = clips().get(AnimationClipHandle{b}, project->id());
    ASSERT_TRUE(reopenedB);
    EXPECT_TRUE(reopenedB->layers[layerB]);
    EXPECT_FALSE(reopenedB->layers[layerB]->locked);
}

// Mend: the history's snapshots mark what they put back without stamping the clip; the clip
// cache skips clips whose modification count has not moved, so a clip holding change marks
// counts as changed.
TEST_F(AnimationEditorLifecycleTest, AChangeMarkedWithoutStampingTheClipIsSaved) {
    AnimationEditor& e = open();
    // Starts from a clip with nothing pending, so that whatever is saved later is due to the mark
    // alone.
    ASSERT_TRUE(e.saveUnsavedChanges());
    ASSERT_FALSE(clip().hasChangesSincePersisted());
    const GUID id = clip().data.animationLayerOrder.back();
    const uint64_t count = clip().modificationCount();
    // Writing the field directly bypasses the editing commands, which leaves the mark on the next
    // line as the only sign of the change.
    clip().layers[id]->name = "renamed";
    clip().markLayerAsUpdated(id);
    // Guards the premise: had marking moved the count, the save below would prove nothing about
    // marks.
    ASSERT_EQ(clip().modificationCount(), count);
    EXPECT_TRUE(clip().hasChangesSincePersisted());

    ASSERT_TRUE(e.saveUnsavedChanges());
    EXPECT_FALSE(clip().hasChangesSincePersisted());
    EXPECT_EQ(clipOnDisk(clip().id())->layers[id]->name, "renamed");
}

// The lock on disk goes true, false, true over the three saves. Each expected value differs from
// the one before, so a save that skipped the undo or the redo would leave the old value in the
// file and fail.
TEST_F(AnimationEditorLifecycleTest, AnUndoAfterASaveIsSavedToo) {
    AnimationEditor& e = open();
    const GUID id = clip().data.animationLayerOrder.back();
    changeLayerLock(e, {{id}, true});
    ASSERT_TRUE(e.saveUnsavedChanges());
    ASSERT_TRUE(clipOnDisk(clip().id())->layers[id]->locked);
    undo();
    ASSERT_TRUE(e.saveUnsavedChanges());
    EXPECT_FALSE(clipOnDisk(clip().id())->layers[id]->locked);
    pemlark::redo(*editor().editor());
    ASSERT_TRUE(e.saveUnsavedChanges());
    EXPECT_TRUE(clipOnDisk(clip().id())->layers[id]->locked);
}

TEST_F(AnimationEditorLifecycleTest, NothingIsSavedWhileSavingIsDisabled) {
    AnimationEditor& e = open();
    ASSERT_TRUE(e.saveUnsavedChanges());
    const GUID id = clip().data.animationLayerOrder.back();
    changeLayerLock(e, {{id}, true});
    const auto resources = project->resources();
    const TextureHandle dropped(GUID("dropped texture"), {4, 4}, TexturePixelFormat::bgra8);
    // Put into the set by hand, since only its move from texturesToDelete to texturesSafeToDelete
    // matters here.
    resources->texturesToDelete.insert(dropped);

    screen->editContext->savingEnabled = false;
    // The refused save must report false, leave the file with the unlocked layer from the first
    // save, and keep the texture waiting.
    EXPECT_FALSE(e.saveUnsavedChanges());
    EXPECT_FALSE(clipOnDisk(clip().id())->layers[id]->locked);
    EXPECT_FALSE(resources->texturesSafeToDelete.contains(dropped));

    // Once a save has recorded their absence, dropped textures may leave the disk.
    screen->editContext->savingEnabled = true;
    // Nothing is edited between the two attempts, so the lock written now is the one the refused
    // save left pending.
    EXPECT_TRUE(e.saveUnsavedChanges());
    EXPECT_TRUE(clipOnDisk(clip().id())->layers[id]->locked);
    EXPECT_TRUE(resources->texturesSafeToDelete.contains(dropped));
}

TEST_F(AnimationEditorLifecycleTest, DisposingRunsOnceAndKeepsTheStoredSelection) {
    AnimationClip& c = *clips().get(project->scenes().front(), project->id());
    const auto layer = addTimelineLayer(c, "L", {{1, 5}});
    const auto content = addSquare(c, *c.getDrawing(layer->drawings[0]), "content");
    auto effect = std::make_shared<SpinEffect>(GUID("effect"));
    effect->effectTargetId = content->id();
    c.layers.add(effect);
    // Chosen before the editor opens, because opening is what derives the selected drawing layer
    // from it, as the assertion below confirms. The effect is selected only afterwards.
    state().selectedAnimationLayer = layer->id();
    AnimationEditor& e = open();
    state().selectedEffect = effect->id();
    ASSERT_EQ(state().selectedDrawingLayer, content->id());
    // Holding the timer here keeps it alive past the disposal, so its validity can still be asked.
    const std::shared_ptr<ui::Timer> timer = backupTimer(e);

    e.endEditingCurrentClipAndDispose();
    EXPECT_TRUE(e.isDisposed());
    EXPECT_EQ(state().selectedDrawingLayer, content->id());
    EXPECT_EQ(state().selectedEffect, effect->id());
    // The editor drops its own selection while the project's edit state keeps the ids, so the same
    // layer and effect can be selected when the project is opened again.
    EXPECT_EQ(e.editor()->selectedLayer(), std::nullopt);
    EXPECT_FALSE(e.editor()->active());
    EXPECT_EQ(canvas->delegate(), nullptr);
    EXPECT_FALSE(timer->isValid());
    EXPECT_TRUE(engine->preferences()->didUpdateEditorState());

    // A second disposal tears nothing down.
    canvas->setDelegate(e.editor()->canvasDelegate());
    e.endEditingCurrentClipAndDispose();
    EXPECT_EQ(canvas->delegate(), std::static_pointer_cast<CanvasDelegate>(e.editor()->canvasDelegate()));
}

TEST_F(AnimationEditorLifecycleTest, AnEditorLetGoUndisposedTearsItselfDown) {
    open();
    std::weak_ptr<AnimationEditor> weak = screen->editor;
    const std::shared_ptr<ui::Timer> timer = backupTimer(*screen->editor);
    // Releases the owning pointer without disposing first. The weak pointer expires only if
    // nothing else, such as the timer or the canvas, still owns the editor.
    screen->editor.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(timer->isValid());
    EXPECT_EQ(canvas->delegate(), nullptr);
}

TEST_F(AnimationEditorLifecycleTest, AMemoryWarningTrimsTheHistoryToTenStepsEachWay) {
    AnimationEditor& e = open();
    const GUID id = clip().data.animationLayerOrder.back();
    // Visibility alternates, hidden for even i and shown for odd i, so no two neighbouring edits
    // ask for the same value and all 16 are recorded.
    for (int i = 0; i < 16; ++i) changeLayerVisibility(e, {id, i % 2 == 1});
    for (int i = 0; i < 3; ++i) undo();
    ASSERT_EQ(history().undoStack().size(), 13u);
    ASSERT_EQ(history().redoStack().size(), 3u);
    // Three undos leave 16 - 3 = 13 steps to undo and 3 to redo. The limit applies to each stack
    // by itself: 13 is cut to 10, while 3 is below it and stays. The sizes are read right after
    // posting, so the trimming has to happen during the post.
    engine->resourceManager()->notifications().post(ResourceManager::EXCEEDED_MEMORY_LIMIT_NOTIFICATION);
    EXPECT_EQ(history().undoStack().size(), 10u);
    EXPECT_EQ(history().redoStack().size(), 3u);
}

TEST_F(AnimationEditorLifecycleTest, AChangedPasteboardWithImagesEmptiesTheInAppClipboard) {
    AnimationEditor& e = open();
    ui::Pasteboard& pasteboard = ui::Pasteboard::general();
    // One pixel of four bytes, the smallest picture that fits its declared size and pixel order.
    const image::Image picture{1, 1, image::PixelOrder::bgra, image::Orientation::up, std::vector<std::byte>(4)};
    struct Case {
        const char* name;
        std::function<void()> change;
        bool emptied;
    };
    const Case cases[] = {
        {"unchanged since last looked at", [] {}, false},
        {"changed to text", [&pasteboard] { pasteboard.setString("text"); }, false},
        {"changed to images", [&pasteboard, &picture] { pasteboard.setImages({picture}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is recorded before the change, so the first case sees equal counts and the
        // other two a moved one. The clipboard is refilled in every round because a case may have
        // emptied it.
        screen->editContext->lastPasteboardChangeCount = pasteboard.changeCount();
        screen->editContext->clipboard.copiedEasing = std::make_shared<CopiedEasing>();
        c.change();
        onReenterForeground(e);
        EXPECT_EQ(screen->editContext->clipboard.isEmpty(), c.emptied);
        // The new count is remembered even when the clipboard is kept, otherwise the same text
        // would count as a change at the next return to the foreground.
        EXPECT_EQ(screen->editContext->lastPasteboardChangeCount, pasteboard.changeCount());
    }
    // The general pasteboard is shared beyond this test, so the picture is not left on it.
    pasteboard.setString(std::nullopt);
}

TEST_F(AnimationEditorLifecycleTest, ASymbolHoldingItsOwnClipIsVisitedOnce) {
    AnimationEditor& e = open();
    const auto inner = clips().createAnimationClip(GUID("inner"), "inner", 12, {128, 96}, false, false);
    // This symbol makes the clip contain itself. A search that did not remember the clips it had
    // entered would go scene, inner, inner and never end.
    inner->layers.add(std::make_shared<SymbolLayer>(AnimationClipHandle{inner->id()}, GUID("inner in itself")));
    clip().layers.add(std::make_shared<SymbolLayer>(AnimationClipHandle{inner->id()}, GUID("inner in scene")));
    EXPECT_FALSE(hasVideoOrAudio(e, clip(), {}));
    EXPECT_FALSE(hasVideoOrAudio(e, *inner, {}));

    inner->layers.add(std::make_shared<VideoLayer>(VideoClipHandle(GUID("clip of the video")), GUID("video")));
    // The video lies one level down, so it is found only by following the symbol from the scene
    // into inner. No clip was created for its handle: the layer's presence is enough.
    EXPECT_TRUE(hasVideoOrAudio(e, clip(), {}));
    // A clip already visited is not entered again.
    EXPECT_FALSE(hasVideoOrAudio(e, clip(), {inner->id()}));
}

TEST_F(AnimationEditorLifecycleTest, ADrawingIsAsOldAsItsNewestContent) {
    AnimationEditor& e = open();
    const auto layer = addTimelineLayer(clip(), "L", {{1, 5}});
    const auto drawing = clip().getDrawing(layer->drawings[0]);
    const auto content = addSquare(clip(), *drawing, "content");
    auto effect = std::make_shared<SpinEffect>(GUID("effect"));
    clip().layers.add(effect);
    // The second id belongs to no layer of the clip, so the search for the newest date has to pass
    // over an effect it cannot find.
    content->effects = std::vector<GUID>{effect->id(), GUID("missing effect")};
    struct Case {
        double drawing, content, effect, expected;
    };
    // The newest date, 30, sits in turn on the drawing, its content and the content's effect.
    // Expecting 30 each time shows that all three are looked at and the maximum wins.
    for (const Case c : {Case{30, 10, 20, 30}, Case{10, 30, 20, 30}, Case{10, 20, 30, 30}}) {
        drawing->lastModifiedDate = Date(c.drawing);
        content->lastModifiedDate = Date(c.content);
        effect->lastModifiedDate = Date(c.effect);
        EXPECT_EQ(lastModifiedDateForClipThumbnail(e, {drawing, nullptr}, clip()), Date(c.expected));
    }
    // Without a drawing there is nothing to date, and the result falls back to the zero date.
    EXPECT_EQ(lastModifiedDateForClipThumbnail(e, {nullptr, nullptr}, clip()), Date(0));
}

}  // namespace
}  // namespace pemlark
