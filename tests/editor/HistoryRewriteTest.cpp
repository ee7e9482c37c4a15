// Reset, trimming and the rewritings of tool-internal steps.
#include "tests/editor/EditorTestSupport.hpp"

namespace pemlark {
namespace {

using test::ToyRecord;
using test::ToyWorld;

// Pushes a step straight onto the stack; its records are named by letter so a stack reads as text.
void rewriteStep(ToyWorld& w, HistoryActionTag tag, const std::vector<std::pair<char, int64_t>>& records) {
    // The tag is not passed on: a group turns out tool-internal because its records arrive through
    // addAction, and standard when they arrive through appendAction. TOY_SET records raise cell 0
    // by one, so undoing them has a visible effect, while other types are bare markers given the
    // wanted type and letter.
    w.history->beginEdits();
    for (auto [letter, type] : records) {
        auto r = type == test::TOY_SET ? w.set(0, w.array[0] + 1) : w.marker();
        r->recordType = type;
        r->name = std::string(1, letter);
        if (tag == HistoryActionTag::toolInternal)
            w.history->addAction(r);
        else
            w.history->appendAction(r);
    }
    // With no records the loop never reaches addAction, so this null call is all that tells the
    // history that the group is tool-internal.
    if (records.empty() && tag == HistoryActionTag::toolInternal) w.history->addAction(nullptr);
    w.history->endEdits();
}

// "standard:A,B|internal:C" for the undo stack.
template <class Stack>
std::string rewriteText(const Stack& stack) {
    // Steps come out in stack order. For the undo stack that is oldest first; for the redo stack
    // the rightmost step is the next one to be redone.
    std::string out;
    for (const auto& group : stack) {
        if (!out.empty()) out += "|";
        out += group.tag == HistoryActionTag::toolInternal ? "internal:" : "standard:";
        bool first = true;
        for (const auto& action : group.actions) {
            if (!first) out += ",";
            out += action->localizationKey();
            first = false;
        }
    }
    return out;
}

// The rewritings are told to drop the crop type; the pixel type stands for records that have to
// survive in the same step.
constexpr int64_t REWRITE_CROP = 10;
constexpr int64_t REWRITE_PIXEL = 4;

TEST(HistoryRewrite, TrimmingKeepsTheStepsNearestThePresent) {
    ToyWorld w(32);
    w.pushSteps(28, 1);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(w.history->undo());
    // Undoing three of the 28 steps leaves 25 to undo and 3 to redo. The limit counts for each
    // stack separately: the undo stack loses records 0 to 14 and keeps 15 to 24, while the three
    // redo steps stay, 13 steps in total.
    w.history->trimHistory(10);
    EXPECT_EQ(w.history->undoStack().size(), 10u);
    EXPECT_EQ(w.history->redoStack().size(), 3u);
    for (int64_t i = 0; i < 28; ++i) EXPECT_EQ(w.made[size_t(i)]->disposeCount, i < 15 ? 1 : 0) << i;
    EXPECT_EQ(test::toyRecordsOf(w.history->undoStack().front())[0], w.made[15].get());

    // The undos pushed records 27, 26 and 25 in that order, so 25 is next to be redone and a limit
    // of 2 removes 27 from the front.
    w.history->trimHistory(2);
    EXPECT_EQ(w.history->redoStack().size(), 2u);
    EXPECT_EQ(w.made[27]->disposeCount, 1) << "the redo step farthest from being redone goes first";
    EXPECT_EQ(w.made[25]->disposeCount, 0);

    // A limit of zero empties both stacks. The count of exactly 1 for each record also shows that
    // no trimming disposes a record that an earlier one already dropped.
    w.history->trimHistory(0);
    EXPECT_TRUE(w.history->undoStack().empty());
    EXPECT_TRUE(w.history->redoStack().empty());
    for (const auto& r : w.made) EXPECT_EQ(r->disposeCount, 1);
}

TEST(HistoryRewrite, ResetDisposesEverythingAndLeavesTheOpenGroup) {
    ToyWorld w;
    w.pushSteps(3, 1);
    ASSERT_TRUE(w.history->undo());
    w.history->beginEdits();
    auto open = w.append(5, 1);
    // Three steps of one record each are about to go, two from the undo stack and one from the
    // redo stack. Only two more contexts are expected, which fits one per stack and rules out one
    // per step.
    const int contexts = w.delegate->disposeContexts;
    w.history->reset();
    EXPECT_EQ(w.delegate->disposeContexts, contexts + 2);
    EXPECT_TRUE(w.history->undoStack().empty());
    EXPECT_TRUE(w.history->redoStack().empty());
    EXPECT_EQ(open->disposeCount, 0);
    // The group opened before the reset is still valid, so closing it pushes its record as the
    // only step of the emptied stack.
    w.history->endEdits();
    ASSERT_EQ(w.history->undoStack().size(), 1u);
    EXPECT_EQ(w.history->undoStack()[0].actions[0], open);
}

TEST(HistoryRewrite, CropRewritingDropsOnlyTheListedTypesOfToolInternalSteps) {
    ToyWorld w;
    // Undo looks up a callback by record type and ends the program when there is none, so the two
    // extra types must be registered before the undos below.
    w.registerToyCallbacks({REWRITE_CROP, REWRITE_PIXEL});
    rewriteStep(w, HistoryActionTag::standard, {{'A', test::TOY_SET}});
    rewriteStep(w, HistoryActionTag::toolInternal, {{'c', REWRITE_CROP}, {'d', REWRITE_CROP}, {'P', REWRITE_PIXEL}});
    rewriteStep(w, HistoryActionTag::toolInternal, {{'e', REWRITE_CROP}});
    // A tool-internal redo step with a crop record, and an ordinary one.
    rewriteStep(w, HistoryActionTag::standard, {{'B', test::TOY_SET}});
    rewriteStep(w, HistoryActionTag::toolInternal, {{'f', REWRITE_CROP}, {'G', REWRITE_PIXEL}});
    // The two undos move the newest steps over, first f,G and then B, so both stacks hold a
    // tool-internal step to rewrite.
    ASSERT_TRUE(w.history->undo());
    ASSERT_TRUE(w.history->undo());
    ASSERT_EQ(rewriteText(w.history->redoStack()), "internal:f,G|standard:B");
    UndoActionGroup merged;
    merged.editState = w.delegate->state;
    // With false, each tool-internal step is filtered by itself: c,d,P shrinks to P, e loses its
    // only record and vanishes, and f,G shrinks to G on the redo stack. The survivors become
    // standard steps and keep their places.
    w.history->replaceToolInternalEdits({REWRITE_CROP}, false, merged);
    EXPECT_EQ(rewriteText(w.history->undoStack()), "standard:A|standard:P");
    EXPECT_EQ(rewriteText(w.history->redoStack()), "standard:G|standard:B");
    int disposed = 0;
    for (const auto& r : w.made) {
        EXPECT_EQ(r->disposeCount, r->recordType == REWRITE_CROP ? 1 : 0) << r->name;
        disposed += r->disposeCount;
    }
    // The four are c, d, e and f, each disposed once although they came from different steps and
    // stacks.
    EXPECT_EQ(disposed, 4);
}

TEST(HistoryRewrite, MergeAllRewritingFoldsEverythingFromTheFirstToolInternalStep) {
    ToyWorld w;
    w.registerToyCallbacks({REWRITE_CROP});
    rewriteStep(w, HistoryActionTag::standard, {{'A', test::TOY_SET}});
    rewriteStep(w, HistoryActionTag::toolInternal, {{'t', REWRITE_CROP}, {'T', test::TOY_SET}});
    rewriteStep(w, HistoryActionTag::standard, {{'B', test::TOY_SET}, {'b', REWRITE_CROP}});
    rewriteStep(w, HistoryActionTag::toolInternal, {{'U', test::TOY_SET}});
    rewriteStep(w, HistoryActionTag::standard, {{'R', test::TOY_SET}});
    ASSERT_TRUE(w.history->undo());  // R becomes a redo step
    UndoActionGroup merged;
    merged.localizationKey = "action.layer_transform";
    merged.editState.currentFrame = 42;
    // With true, folding starts at the first tool-internal step, so A stays a step of its own. Of
    // t,T only T survives, then B,b and U follow in recording order, all in one standard step that
    // takes its key and edit state from the group passed in.
    w.history->replaceToolInternalEdits({REWRITE_CROP}, true, merged);
    EXPECT_EQ(rewriteText(w.history->undoStack()), "standard:A|standard:T,B,b,U")
        << "records of listed types in ordinary steps stay";
    EXPECT_EQ(w.history->undoStack()[1].localizationKey, "action.layer_transform");
    EXPECT_EQ(w.history->undoStack()[1].editState.currentFrame, 42);
    // Filtering step by step keeps redo steps, but folding gives them up, so R is disposed along
    // with t.
    EXPECT_TRUE(w.history->redoStack().empty());
    for (const auto& r : w.made) EXPECT_EQ(r->disposeCount, (r->name == "t" || r->name == "R") ? 1 : 0) << r->name;
}

TEST(HistoryRewrite, RewritingsThatLeaveNothing) {
    struct Case {
        const char* label;
        bool mergeAll;
        std::vector<std::vector<std::pair<char, int64_t>>> internalSteps;
        std::string expected;
    };
    // In the first case both internal steps end up empty, and no empty merged step may be pushed
    // in their place. In the last case there is no internal step, so folding has nowhere to start.
    const Case cases[] = {
        {"mergeAll with nothing surviving leaves no merged step", true, {{{'x', REWRITE_CROP}}, {}}, "standard:A"},
        {"an emptied step is dropped", false, {{{'x', REWRITE_CROP}}}, "standard:A"},
        {"an ordinary step before the first internal one is never touched", true, {}, "standard:A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ToyWorld w;
        // A has the listed type itself, so a rewriting that also filtered ordinary steps would
        // show up as a missing A. Nothing is undone here, so no callbacks are registered.
        rewriteStep(w, HistoryActionTag::standard, {{'A', REWRITE_CROP}});
        for (const auto& step : c.internalSteps) rewriteStep(w, HistoryActionTag::toolInternal, step);
        w.history->replaceToolInternalEdits({REWRITE_CROP}, c.mergeAll, UndoActionGroup{});
        EXPECT_EQ(rewriteText(w.history->undoStack()), c.expected);
    }
}

TEST(HistoryRewrite, ReplaceHistoryDisposesWhatTheRewritingReportsAndAWholeDroppedRedoStack) {
    ToyWorld w;
    w.pushSteps(4, 1);
    ASSERT_TRUE(w.history->undo());
    ASSERT_TRUE(w.history->undo());
    // Keep the newest undo step, report the oldest as removed, move the second one into it.
    w.history->replaceHistory([](std::vector<UndoActionGroup>& undo, std::vector<RedoActionGroup>& redo) {
        HistoryManager::HistoryReplaceResult result;
        // After two undos the undo stack holds records 0 and 1, and the redo stack 3 and then 2.
        // The callback disposes nothing itself: it lists records 0 and 3 as removed, and
        // replaceHistory disposes what is listed.
        result.removedUndoActions = undo[0].actions;
        UndoActionGroup kept = std::move(undo[1]);
        result.undoStack.push_back(std::move(kept));
        result.redoStack.push_back(std::move(redo[1]));
        result.removedRedoActions = redo[0].actions;
        return result;
    });
    EXPECT_EQ(w.history->undoStack().size(), 1u);
    EXPECT_EQ(w.history->redoStack().size(), 1u);
    EXPECT_EQ(w.made[0]->disposeCount, 1);
    EXPECT_EQ(w.made[1]->disposeCount, 0);
    EXPECT_EQ(w.made[2]->disposeCount, 0);
    EXPECT_EQ(w.made[3]->disposeCount, 1);

    // An empty redo stack with nothing reported drops the old redo stack whole.
    w.history->replaceHistory([](std::vector<UndoActionGroup>& undo, std::vector<RedoActionGroup>&) {
        // The undo stack is handed back whole, so record 1 must stay alive. Record 2 is neither
        // kept nor reported, and its disposal is left to replaceHistory.
        HistoryManager::HistoryReplaceResult result;
        result.undoStack = std::move(undo);
        return result;
    });
    EXPECT_TRUE(w.history->redoStack().empty());
    EXPECT_EQ(w.made[2]->disposeCount, 1);
    EXPECT_EQ(w.made[1]->disposeCount, 0);
}

}  // namespace
}  // namespace pemlark
