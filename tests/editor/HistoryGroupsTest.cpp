// Edit groups: nesting, naming, committing, flushing, pushing, merging and the recording rules.
#include "tests/editor/EditorTestSupport.hpp"

#include "engine/editor/history/GenericEdit.hpp"

namespace pemlark {
namespace {

using test::ToyRecord;
using test::ToyWorld;

// Drives the history with toy records that set array elements, and reads back its stacks, its open
// group and the delegate's counters. Records gather in the open group, where neighbours with equal
// merge keys may fold together; the outermost endEdits or a flush turns them into an undo step.
// Pushing a step that has records disposes what could still be redone. The tests also cover
// recording with no group, during a callback and without a delegate.
TEST(HistoryGroups, OnlyTheOutermostEndPushesOneStepWithEveryRecord) {
    ToyWorld w;
    w.delegate->state.currentFrame = 7;
    EXPECT_EQ(w.history->beginEdits(), 0);
    w.append(0, 1);
    EXPECT_EQ(w.history->beginEdits(), 1) << "a nested group reports the records so far";
    // The frame changes from 7 to 9 while the group is open, so a step that took its state at the
    // nested begin or at the end would carry 9.
    w.delegate->state.currentFrame = 9;
    w.append(1, 2);
    w.history->endEdits();
    EXPECT_TRUE(w.history->undoStack().empty());
    EXPECT_EQ(w.delegate->endedContinuousEdits, 0);
    w.history->endEdits();
    ASSERT_EQ(w.history->undoStack().size(), 1u);
    const UndoActionGroup& step = w.history->undoStack()[0];
    EXPECT_EQ(step.actions.size(), 2u);
    EXPECT_EQ(step.editState.currentFrame, 7) << "the state from before the group's first change";
    EXPECT_EQ(step.tag, HistoryActionTag::standard);
    EXPECT_EQ(w.delegate->addedSteps, 1);
    EXPECT_EQ(w.delegate->endedContinuousEdits, 1);
    EXPECT_FALSE(w.history->currentEditContext());
}

TEST(HistoryGroups, AnEmptyGroupPushesNothingButStillEnds) {
    ToyWorld w;
    w.history->beginEdits();
    w.history->setEditName("action.nothing");
    w.history->endEdits();
    EXPECT_TRUE(w.history->undoStack().empty());
    EXPECT_EQ(w.delegate->addedSteps, 0);
    EXPECT_EQ(w.delegate->endedContinuousEdits, 1);
    w.history->endEdits();  // no group: nothing
    EXPECT_EQ(w.delegate->endedContinuousEdits, 1);
}

TEST(HistoryGroups, TheFirstNameWinsAndANameWithoutGroupIsLost) {
    ToyWorld w;
    w.history->setEditName("action.lost");
    w.history->beginEdits();
    w.history->setEditName("action.first");
    w.history->beginEdits();
    w.history->setEditName("action.second");
    w.append(0, 1);
    w.history->endEdits();
    w.history->endEdits();
    ASSERT_EQ(w.history->undoStack().size(), 1u);
    EXPECT_EQ(w.history->undoStack()[0].localizationKey, "action.first");
}

TEST(HistoryGroups, NothingIsRecordedWhileCallbacksRun) {
    ToyWorld w;
    w.history->beginEdits();
    w.append(0, 1);
    w.history->endEdits();
    // An undo callback that edits through the ordinary recording paths.
    int64_t nestedBegin = -1;
    // The callback makes calls that would record in ordinary use, then restores the element itself
    // and returns the record so that it can be redone. Were the calls not ignored, the undo would
    // leave a new step behind.
    w.history->register_(test::TOY_SET, HistoryManager::wrapU<ToyRecord>([&](const std::shared_ptr<ToyRecord>& r) {
                             nestedBegin = w.history->beginEdits();
                             w.history->setEditName("action.inner");
                             w.append(1, 5);
                             w.history->addAction(w.marker());
                             w.history->endEdits();
                             w.array[0] = r->oldValue;
                             return r;
                         }));
    ASSERT_TRUE(w.history->undo());
    // During a callback beginEdits returns 0 and opens no group, so the matching endEdits has
    // nothing to close or push.
    EXPECT_EQ(nestedBegin, 0);
    EXPECT_FALSE(w.history->currentEditContext());
    EXPECT_TRUE(w.history->undoStack().empty());
    EXPECT_EQ(w.history->redoStack().size(), 1u);
    // The delegate is not told of the ignored tool action either.
    EXPECT_EQ(w.delegate->toolInternalActions, 0);
}

// The merge rule over a chain of records of one group.
struct MergeCase {
    const char* label;
    // The three lists run in parallel: entry i describes the i-th record added. The loop counts by
    // this one, so the others must be as long.
    std::vector<MergeId> keys;
    std::vector<int64_t> types;
    // A record's answer when a later one wants to merge into it; the last record of a chain is
    // never asked.
    std::vector<bool> accepts;
    size_t recordsInStep;
};

TEST(HistoryGroups, MergeRuleTable) {
    const MergeId k = MergeId::custom(42);
    // Each record is compared with the latest candidate only. With types 100, 101, 101 the second
    // record cannot join the first and becomes the candidate, then takes in the third, which
    // leaves two records.
    const MergeCase cases[] = {
        {"same key and type, accepted", {k, k, k}, {100, 100, 100}, {true, true, true}, 1},
        {"refused: both stay, the refuser becomes the candidate", {k, k, k}, {100, 100, 100}, {false, true, true}, 2},
        {"equal keys, other types never merge", {k, k}, {100, 101}, {true, true}, 2},
        {"the later type replaces the candidate", {k, k, k}, {100, 101, 101}, {true, true, true}, 2},
        {"none never merges", {MergeId::none(), MergeId::none()}, {100, 100}, {true, true}, 2},
        {"custom and type keys of one payload differ", {k, MergeId::type(42)}, {100, 100}, {true, true}, 2},
    };
    for (const MergeCase& c : cases) {
        SCOPED_TRACE(c.label);
        ToyWorld w;
        w.history->beginEdits();
        std::vector<std::shared_ptr<ToyRecord>> records;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            // The values run on, 0 to 1, 1 to 2 and so on, all for element 0, as successive
            // changes would.
            auto r = std::make_shared<ToyRecord>(c.types[i], 0, int64_t(i), int64_t(i + 1));
            r->key = c.keys[i];
            r->acceptsMerges = c.accepts[i];
            // Keeps the records alive after the history drops the merged ones, so their dispose
            // counts can still be read.
            records.push_back(r);
            w.history->addMergeableAction(r);
        }
        w.history->endEdits();
        ASSERT_EQ(w.history->undoStack().size(), 1u);
        EXPECT_EQ(w.history->undoStack()[0].actions.size(), c.recordsInStep);
        for (const auto& r : records) EXPECT_EQ(r->disposeCount, 0) << "a merged record is dropped undisposed";
    }
}

TEST(HistoryGroups, AChainMergesIntoItsFirstRecordAndACandidateNeverCrossesAFlush) {
    ToyWorld w;
    const MergeId key = MergeId::custom(3);
    w.history->beginEdits();
    auto first = w.set(3, 1, key);
    w.history->addLayerEdit(first);
    w.history->addLayerEdit(w.set(3, 2, key));
    w.history->addLayerEdit(w.set(3, 3, key));
    // The first record now spans all three changes: its new value moved from 1 to 3 through two
    // merges.
    EXPECT_EQ(first->newValue, 3);
    EXPECT_EQ(first->mergedCount, 2);
    // The flush pushes the merged record as a step and forgets it as a candidate. The next record
    // has the same key but begins the second step, with 3 as its old value.
    w.history->flushCurrentEdits();
    auto afterFlush = w.set(3, 4, key);
    w.history->addLayerEdit(afterFlush);
    w.history->endEdits();
    ASSERT_EQ(w.history->undoStack().size(), 2u);
    EXPECT_EQ(w.history->undoStack()[1].actions[0], afterFlush);
    EXPECT_EQ(afterFlush->oldValue, 3);
}

TEST(HistoryGroups, FlushKeepsDepthAndNameAndRestartsTheState) {
    ToyWorld w;
    w.delegate->state.currentFrame = 2;
    w.history->beginEdits();
    // Opens a second level so that the flush has a depth to keep; two endEdits calls are still
    // needed afterwards.
    w.history->beginEdits();
    w.history->setEditName("action.stroke");
    w.history->addAction(w.marker());
    w.delegate->state.currentFrame = 5;
    w.history->flushCurrentEdits();
    const auto& context = *w.history->currentEditContext();
    EXPECT_EQ(context.beginEditsCount, 2);
    EXPECT_EQ(context.localizationKey, "action.stroke");
    EXPECT_EQ(context.tag, HistoryActionTag::standard);
    // The state is taken anew at the flush. The flushed step keeps frame 2 and the next step
    // starts from 5.
    EXPECT_EQ(context.previousEditState->currentFrame, 5);
    EXPECT_TRUE(context.edits.empty());
    ASSERT_EQ(w.history->undoStack().size(), 1u);
    // The marker made the flushed group tool-internal, but the group that goes on is back to the
    // standard tag.
    EXPECT_EQ(w.history->undoStack()[0].tag, HistoryActionTag::toolInternal);
    EXPECT_EQ(w.history->undoStack()[0].editState.currentFrame, 2);
    w.append(0, 1);
    w.history->endEdits();
    w.history->endEdits();
    ASSERT_EQ(w.history->undoStack().size(), 2u);
    EXPECT_EQ(w.history->undoStack()[1].editState.currentFrame, 5);
    EXPECT_EQ(w.history->undoStack()[1].localizationKey, "action.stroke");
}

TEST(HistoryGroups, PushingDisposesTheRedoStackButAnEmptyStepChangesNothing) {
    ToyWorld w;
    w.pushSteps(3, 10);
    // Undoing twice leaves record 0 on the undo stack and records 1 and 2 on the redo stack, the
    // two that the later push has to dispose.
    ASSERT_TRUE(w.history->undo());
    ASSERT_TRUE(w.history->undo());
    ASSERT_EQ(w.history->redoStack().size(), 2u);
    // A step without actions must not cost the user the redo stack, so nothing is disposed or
    // added.
    w.history->push(UndoActionGroup{});
    EXPECT_EQ(w.history->redoStack().size(), 2u);
    EXPECT_EQ(w.history->undoStack().size(), 1u);

    const int contexts = w.delegate->disposeContexts;
    w.history->beginEdits();
    w.append(7, 1);
    w.history->endEdits();
    EXPECT_TRUE(w.history->redoStack().empty());
    EXPECT_EQ(w.delegate->disposeContexts, contexts + 1) << "one context for the whole batch";
    EXPECT_EQ(w.made[0]->disposeCount, 0);
    EXPECT_EQ(w.made[1]->disposeCount, 1);
    EXPECT_EQ(w.made[2]->disposeCount, 1);
    // Record 3 is the newly appended one and is live on the undo stack.
    EXPECT_EQ(w.made[3]->disposeCount, 0);
}

TEST(HistoryGroups, AddActionMarksTheGroupToolInternalEvenWithoutAnAction) {
    ToyWorld w;
    w.history->beginEdits();
    // The tag and the delegate's counter change before the action matters, so null still marks the
    // group while its list stays empty.
    w.history->addAction(nullptr);
    EXPECT_EQ(w.history->currentEditContext()->tag, HistoryActionTag::toolInternal);
    EXPECT_EQ(w.delegate->toolInternalActions, 1);
    EXPECT_TRUE(w.history->currentEditContext()->edits.empty());
    w.history->addAction(w.marker());
    w.history->endEdits();
    ASSERT_EQ(w.history->undoStack().size(), 1u);
    EXPECT_EQ(w.history->undoStack()[0].tag, HistoryActionTag::toolInternal);
    EXPECT_EQ(w.delegate->toolInternalActions, 2);
    // Without a group the delegate still hears of it; nothing is kept.
    w.history->addAction(w.marker());
    EXPECT_EQ(w.delegate->toolInternalActions, 3);
    EXPECT_EQ(w.history->undoStack().size(), 1u);
}

TEST(HistoryGroups, RecordsOutsideAGroupAreDropped) {
    ToyWorld w;
    w.history->appendAction(w.set(0, 1));
    w.history->addMergeableAction(w.set(0, 2, MergeId::custom(1)));
    w.history->addLayerEdit(w.set(0, 3));
    // The key equals that of the mergeable record two lines up. Merging fails because that record
    // was dropped and never became a candidate.
    EXPECT_FALSE(w.history->tryMerge(w.set(0, 4, MergeId::custom(1))));
    EXPECT_TRUE(w.history->undoStack().empty());
    EXPECT_FALSE(w.history->currentEditContext());
}

TEST(HistoryGroups, LayerEditsGoIntoTheGroupsGenericEdit) {
    ToyWorld w;
    w.history->beginEdits();
    w.history->setClipBeingEdited(GUID("clip"));
    auto first = w.set(0, 1);
    // With a clip bound, the first layer edit creates the generic edit and the second finds it
    // there.
    w.history->addLayerEdit(first);
    w.history->addLayerEdit(w.set(1, 1));
    const auto& context = *w.history->currentEditContext();
    ASSERT_TRUE(context.genericEdit);
    EXPECT_EQ(context.genericEdit->clipId, GUID("clip"));
    EXPECT_EQ(context.edits.size(), 1u) << "one generic edit, made once";
    EXPECT_EQ(context.genericEdit->layerEdits.size(), 2u);
    // A plain record goes into the group beside it.
    w.history->appendAction(w.set(2, 1));
    EXPECT_EQ(context.edits.size(), 2u);
    w.history->endEdits();

    // A generic edit without a bound clip still takes layer edits.
    w.history->beginEdits();
    // No clip is bound in this new group, so the generic edit is asked for explicitly and its clip
    // id stays empty.
    w.history->ensureGenericEdit();
    w.history->addLayerEdit(w.set(3, 1));
    EXPECT_EQ(w.history->currentEditContext()->genericEdit->layerEdits.size(), 1u);
    EXPECT_FALSE(w.history->currentEditContext()->genericEdit->clipId);
    // After the reset the existing generic edit takes no more layer edits, so the group grows from
    // one entry to two.
    w.history->resetMergeData();
    w.history->addLayerEdit(w.set(4, 1));
    EXPECT_EQ(w.history->currentEditContext()->edits.size(), 2u) << "after a reset the edit goes beside it";
    w.history->endEdits();
}

TEST(HistoryGroups, RequiringAnEditorFlushStartsAFlushingGenericEditOnce) {
    ToyWorld w;
    w.history->beginEdits();
    w.history->ensureGenericEdit();
    // The unflagged generic edit is left as it was and a flagged one starts after it. The second
    // call finds the flag already set and adds nothing, which gives two edits, not three.
    w.history->markRequiresEditorFlush();
    w.history->markRequiresEditorFlush();
    const auto& edits = w.history->currentEditContext()->edits;
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_FALSE(dynamic_cast<GenericEdit&>(*edits[0]).requiresEditorFlush);
    EXPECT_TRUE(dynamic_cast<GenericEdit&>(*edits[1]).requiresEditorFlush);
    w.history->endEdits();
}

TEST(HistoryGroups, GestureContextBracketsOneGestureInOneGroup) {
    ToyWorld w;
    HistoryManager::ContinuousGestureHistoryContext gesture;
    gesture.connect(w.history);
    ToyWorld other;
    // A second connect is ignored while the first history is alive. The context holds it weakly,
    // so it must be locked to compare.
    gesture.connect(other.history);
    EXPECT_EQ(gesture.history.lock(), w.history) << "kept only while none is kept";
    // Three calls report that the gesture goes on and the fourth that it ended. The group opened
    // by the first call stays open until then, so four appends make one step.
    for (bool ongoing : {true, true, true, false}) {
        gesture.willHandleAction();
        w.append(0, w.array[0] + 1);
        gesture.didHandleAction(ongoing);
    }
    ASSERT_EQ(w.history->undoStack().size(), 1u);
    EXPECT_EQ(w.history->undoStack()[0].actions.size(), 4u);
    EXPECT_FALSE(w.history->currentEditContext());
}

TEST(HistoryGroupsDeathTest, RecordingThatNeedsTheDelegateEndsTheProgramWithoutIt) {
    // In this style the death test runs the program afresh in a child process up to the statement,
    // instead of going on from a fork of the running one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement runs in the child, so the history is built inside it, and the child's error
    // output must match the given text.
    EXPECT_DEATH(
        {
            auto history = std::make_shared<HistoryManager>(nullptr, nullptr, std::weak_ptr<HistoryManagerDelegate>());
            history->beginEdits();
            history->appendAction(std::make_shared<ToyRecord>(test::TOY_SET, 0, 0, 1));
            history->endEdits();
        },
        "no delegate");
    // Opening and closing an empty group tolerate its absence.
    auto history = std::make_shared<HistoryManager>(nullptr, nullptr, std::weak_ptr<HistoryManagerDelegate>());
    // The weak delegate is empty from the start. With no record there is no step to push, so the
    // group can close without it.
    history->beginEdits();
    history->endEdits();
    EXPECT_TRUE(history->undoStack().empty());
}

}  // namespace
}  // namespace pemlark
