// Undo, redo and rollback: order of records, clip switches, edit states, canvas flushing, the
// rollback of an open group and the naming of steps.
#include "tests/editor/EditorTestSupport.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/history/GenericEdit.hpp"
#include "engine/gpu/BufferHeap.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/TestCanvasEngine.hpp"

namespace pemlark {
namespace {

using test::ToyRecord;
using test::ToyWorld;

// Each pair is a cell and its new value. The frame is set before beginEdits because the group
// remembers the edit state it was opened in, and that is the state undo returns to. Without a name
// the step's key stays unset.
void undoRedoStep(ToyWorld& w, std::initializer_list<std::pair<int64_t, int64_t>> sets, int64_t frame = 1,
                  const char* name = nullptr) {
    w.delegate->state.currentFrame = frame;
    w.history->beginEdits();
    if (name) w.history->setEditName(name);
    for (auto [index, value] : sets) w.append(index, value);
    w.history->endEdits();
}

TEST(HistoryUndoRedo, RecordsAreUndoneNewestFirstAndRedoneInRecordingOrder) {
    ToyWorld w;
    undoRedoStep(w, {{0, 1}, {1, 2}, {2, 3}});
    // The raw pointers stay usable because undo and redo move the same record objects between the
    // stacks without disposing them.
    const auto records = test::toyRecordsOf(w.history->undoStack()[0]);
    ASSERT_TRUE(w.history->undo());
    EXPECT_EQ(w.undone, (std::vector<const ToyRecord*>{records[2], records[1], records[0]}));
    EXPECT_EQ(w.array, std::vector<int64_t>(8, 0));
    ASSERT_EQ(w.history->redoStack().size(), 1u);
    // Undoing runs backwards, but the redo step still lists its records in recording order, so
    // redo can simply walk them forwards.
    EXPECT_EQ(test::toyRecordsOf(w.history->redoStack()[0]), records);
    ASSERT_TRUE(w.history->redo());
    EXPECT_EQ(w.redone, (std::vector<const ToyRecord*>{records[0], records[1], records[2]}));
    EXPECT_EQ(w.array[2], 3);
    for (auto* r : records) EXPECT_EQ(r->disposeCount, 0);
}

TEST(HistoryUndoRedo, UndoThenRedoRestoresTheStepAndTheEditStates) {
    ToyWorld w;
    undoRedoStep(w, {{0, 1}}, 4, "action.one");
    w.delegate->state.currentFrame = 11;  // the editor moved on after the step
    ASSERT_TRUE(w.history->undo());
    EXPECT_EQ(w.delegate->state.currentFrame, 4);
    // This reference points into the redo stack, whose step is taken off by the redo below, so it
    // must not be used after that call.
    const RedoActionGroup& redo = w.history->redoStack()[0];
    EXPECT_EQ(redo.undoEditState.currentFrame, 4);
    // The redo step carries two states: frame 4, where the step began, and frame 11, where the
    // editor stood when undo was called. Redo goes to 11, and the restored undo step keeps 4 for
    // the next undo.
    EXPECT_EQ(redo.newEditState.currentFrame, 11);
    EXPECT_EQ(redo.localizationKey, "action.one");
    ASSERT_TRUE(w.history->redo());
    EXPECT_EQ(w.delegate->state.currentFrame, 11);
    ASSERT_EQ(w.history->undoStack().size(), 1u);
    EXPECT_TRUE(w.history->redoStack().empty());
    const UndoActionGroup& step = w.history->undoStack()[0];
    EXPECT_EQ(step.localizationKey, "action.one");
    EXPECT_EQ(step.tag, HistoryActionTag::standard);
    EXPECT_EQ(step.editState.currentFrame, 4);
    EXPECT_EQ(w.delegate->addedSteps, 1) << "a redone step is not announced as new";
}

TEST(HistoryUndoRedo, RedoKeepsTheRestOfTheRedoStack) {
    ToyWorld w;
    undoRedoStep(w, {{0, 1}});
    undoRedoStep(w, {{1, 1}});
    ASSERT_TRUE(w.history->undo());
    ASSERT_TRUE(w.history->undo());
    // The step undone last is redone first, so only cell 0 is set again and the step for cell 1
    // keeps waiting on the redo stack.
    ASSERT_TRUE(w.history->redo());
    EXPECT_EQ(w.history->undoStack().size(), 1u);
    EXPECT_EQ(w.history->redoStack().size(), 1u);
    EXPECT_EQ(w.array, (std::vector<int64_t>{1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(HistoryUndoRedo, NothingHappensWhileAGroupIsOpenThoughCanUndoSaysYes) {
    ToyWorld w;
    undoRedoStep(w, {{0, 1}});
    w.history->beginEdits();
    // canUndo does not take the open group into account, so callers have to look at the result of
    // undo to know whether anything happened.
    EXPECT_TRUE(w.history->canUndo());
    EXPECT_FALSE(w.history->undo());
    EXPECT_EQ(w.history->undoStack().size(), 1u);
    EXPECT_EQ(w.array[0], 1);
    w.history->endEdits();
    ASSERT_TRUE(w.history->undo());
    w.history->beginEdits();
    EXPECT_TRUE(w.history->canRedo());
    EXPECT_FALSE(w.history->redo());
    // Closing a group without records pushes no step and leaves the redo stack alone, which is why
    // the next redo still succeeds.
    w.history->endEdits();
    EXPECT_TRUE(w.history->redo());
    EXPECT_FALSE(w.history->redo()) << "an empty redo stack";
}

TEST(HistoryUndoRedo, AStepOfAnotherClipSwitchesThereFirst) {
    ToyWorld w;
    w.delegate->state.selectedClip = GUID("clip A");
    undoRedoStep(w, {{0, 1}}, 3);
    w.delegate->state.selectedClip = GUID("clip B");
    // The replacement callback logs the clip selected at the moment it runs. The expected log thus
    // fixes the whole order: switch the clip, undo the records, and only then apply the step's
    // edit state.
    w.history->register_(test::TOY_SET, HistoryManager::wrapU<ToyRecord>([&](const std::shared_ptr<ToyRecord>& r) {
                             w.delegate->calls.push_back("undo in " + w.delegate->state.selectedClip->text());
                             return r;
                         }));
    ASSERT_TRUE(w.history->undo());
    EXPECT_EQ(w.delegate->calls, (std::vector<std::string>{"switch clip A", "undo in clip A", "state 3"}));
}

TEST(HistoryUndoRedo, RollbackUndoesOnlyTheLatestRecordsForGood) {
    ToyWorld w;
    w.delegate->state.currentFrame = 2;
    w.history->beginEdits();
    w.history->setEditName("action.paste");
    // Cells 0 to 4 receive the values 1 to 5, so the array shows which records are still in
    // effect.
    for (int64_t i = 0; i < 5; ++i) w.append(i, i + 1);
    w.delegate->state.currentFrame = 8;
    // The first argument is the number of records to keep, not the number to undo. Of five records
    // the last two are undone and disposed at once instead of going to the redo stack; the group
    // stays open with its name.
    EXPECT_TRUE(w.history->rollbackCurrentEdits(3, false));
    EXPECT_EQ(w.array, (std::vector<int64_t>{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_EQ(w.delegate->state.currentFrame, 2) << "the group's previous state";
    EXPECT_EQ(w.made[4]->disposeCount, 1);
    EXPECT_EQ(w.made[3]->disposeCount, 1);
    EXPECT_EQ(w.made[2]->disposeCount, 0);
    EXPECT_EQ(w.delegate->undidCurrentEdits, 1);
    const auto& context = *w.history->currentEditContext();
    EXPECT_EQ(context.edits.size(), 3u);
    EXPECT_EQ(context.localizationKey, "action.paste");
    // Exactly three records are left, so there is nothing to roll back: the result is false and
    // the delegate is not told again.
    EXPECT_FALSE(w.history->rollbackCurrentEdits(3, false)) << "nothing beyond the first three";
    EXPECT_EQ(w.delegate->undidCurrentEdits, 1);
    // Going down to zero empties the group without closing it. The context is still there
    // afterwards, and endEdits is still needed, though it pushes no step.
    EXPECT_TRUE(w.history->rollbackCurrentEdits(0, true));
    EXPECT_EQ(w.array, std::vector<int64_t>(8, 0));
    EXPECT_TRUE(w.history->currentEditContext()->edits.empty());
    w.history->endEdits();
    EXPECT_TRUE(w.history->undoStack().empty());
    EXPECT_FALSE(w.history->rollbackCurrentEdits(0, true)) << "no group open";
    // Over both rollbacks each of the five records is disposed exactly once.
    for (const auto& r : w.made) EXPECT_EQ(r->disposeCount, 1);
}

TEST(HistoryUndoRedo, StepNames) {
    struct Case {
        const char* label;
        // Unset lets the record keys decide, while a set key wins without looking at them.
        std::optional<std::string> groupKey;
        std::vector<std::string> recordKeys;
        std::string expected;
    };
    const Case cases[] = {
        {"the group's key", "action.group", {"action.record"}, "action.group"},
        {"an empty group key counts", "", {"action.record"}, ""},
        {"first non-empty record key", std::nullopt, {"", "action.add_layer", "action.other"}, "action.add_layer"},
        {"no keys at all", std::nullopt, {"", ""}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An undo and a redo group get the same key and the same records, so one table checks both
        // overloads of getEditName.
        UndoActionGroup group;
        group.localizationKey = c.groupKey;
        RedoActionGroup redo;
        redo.localizationKey = c.groupKey;
        for (const auto& key : c.recordKeys) {
            auto r = std::make_shared<ToyRecord>(test::TOY_SET, 0, 0, 0);
            r->name = key;
            group.actions.push_back(r);
            redo.actions.push_back(r);
        }
        EXPECT_EQ(HistoryManager::getEditName(group), c.expected);
        EXPECT_EQ(HistoryManager::getEditName(redo), c.expected);
    }
}

// A canvas over a small target of a real renderer.
// A canvas of a headless window, drawn by a real renderer.
struct UndoRedoCanvasFixture {
    // The members are already built when this body runs, so the flag is set after engine, window
    // and view exist but before canvas() makes a canvas.
    UndoRedoCanvasFixture() {
        CanvasEngine::IS_TESTING = true;
        window->addSubview(view);
    }
    ~UndoRedoCanvasFixture() {
        // Queued main-queue work has to run before the flag is cleared, while the members it may
        // use are still alive; they are destroyed only after this body. The flag is static and
        // would otherwise stay set for later tests.
        dispatch::drainMainQueue();
        CanvasEngine::IS_TESTING = false;
    }
    std::shared_ptr<Canvas> canvas() { return Canvas::make(view, engine, {}); }

    std::shared_ptr<test::TestCanvasEngine> engine = std::make_shared<test::TestCanvasEngine>();
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(graphics::Size{8, 8}, 1);
    std::shared_ptr<ui::MetalView> view =
        std::make_shared<ui::MetalView>(graphics::Rect{{0, 0}, {8, 8}}, GraphicsDevice::shared().device().value());
};

TEST(HistoryUndoRedo, TheCanvasIsFlushedBetweenRecordsOnceMoreThan100NodesWait) {
    UndoRedoCanvasFixture f;
    struct Case {
        size_t pending;  // nodes each callback adds
        std::vector<size_t> seen;  // nodes waiting as each callback starts: undo twice, redo twice
        size_t left;
    };
    // 100 waiting nodes are kept, 150 are flushed; 101 after any callback are.
    const Case cases[] = {{50, {0, 50, 100, 0}, 50}, {101, {0, 0, 0, 0}, 0}};
    // Traced with 50 nodes per callback: the undos start at 0 and 50 and leave 100, which is not
    // yet over the limit. The first redo starts at 100 and reaches 150, which is flushed, so the
    // second starts at 0 and leaves 50. With 101 each callback goes over the limit alone, so each
    // starts at 0 and nothing is left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending);
        ToyWorld w;
        // Each case gets a canvas of its own, so the 50 nodes left by the first do not count in
        // the second.
        w.delegate->canvas = f.canvas();
        undoRedoStep(w, {{0, 1}, {1, 1}});
        std::vector<size_t> seen;
        auto pushNodes = [&, pending = c.pending](auto& r) {
            // The queue is measured before anything is added, so each entry shows whether a flush
            // followed the previous callback.
            seen.push_back(w.delegate->canvas->renderQueue().nodes.size());
            for (size_t i = 0; i < pending; ++i) w.delegate->canvas->renderQueue().push(ClearNode());
            return r;
        };
        // Undo and redo callbacks are kept separately for a type, so both must be replaced; the
        // generic lambda serves either wrapper.
        w.history->register_(test::TOY_SET, HistoryManager::wrapU<ToyRecord>(pushNodes));
        w.history->register_(test::TOY_SET, HistoryManager::wrapR<ToyRecord>(pushNodes));
        ASSERT_TRUE(w.history->undo());
        ASSERT_TRUE(w.history->redo());
        EXPECT_EQ(seen, c.seen);
        EXPECT_EQ(w.delegate->canvas->renderQueue().nodes.size(), c.left);
    }
}

TEST(HistoryUndoRedoDeathTest, ARecordWithoutCallbacksEndsTheProgram) {
    // GoogleTest restores its flags after each test, so a death test has to choose this style for
    // itself.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Recording a step needs no callback; the lookup happens in undo, so removing the callbacks
    // after the step was pushed is enough to reach the failure.
    EXPECT_DEATH(
        {
            ToyWorld w;
            undoRedoStep(w, {{0, 1}});
            w.history->deregisterAllCallbacks();
            (void)w.history->undo();
        },
        "no undo callback for record type 100");
    // register_ receives only a type number and a callback, so the mismatch between GenericEdit
    // and the stored ToyRecord can surface only when undo passes the record to the wrapper.
    EXPECT_DEATH(
        {
            ToyWorld w;
            undoRedoStep(w, {{0, 1}});
            w.history->register_(test::TOY_SET, HistoryManager::wrapU<GenericEdit>(
                                                    [](const std::shared_ptr<GenericEdit>& e) { return e; }));
            (void)w.history->undo();
        },
        "another class");
}

}  // namespace
}  // namespace pemlark
