// Retiming drawing edges, shifting the keyframes of retimed group members, and planning and
// dropping drags of drawings on the timeline, on a real project.
#include "tests/editor/DrawingCommandsTestSupport.hpp"

#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/commands/DrawingMoves.hpp"
#include "engine/editor/commands/Drawings.hpp"
#include "engine/editor/commands/Keyframes.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace pemlark {
namespace {

using test::Ranges;
using Move = DrawingsMoveData::Move;

// Changes the timing and place of drawings on the timeline and checks the resulting frame ranges,
// whose ends are inclusive. A retime is a single call with relative changes to the start and end.
// A drag has two stages: hovering fills a DrawingsMoveData with planned moves, and moveDrawings
// applies that map later, when the clip may already have changed. Rows are numbers in a flattened
// hierarchy, so layers have to be in place before items are built from them.
class DrawingRetimeTest : public test::DrawingCommandsFixture {
protected:
    void retime(const std::vector<GUID>& drawings, const GUID& layer, int64_t startChange, int64_t endChange) {
        RetimeDrawingAction action;
        for (const GUID& id : drawings) action.drawings.push_back({id, layer});
        action.startFrameChange = startChange;
        action.endFrameChange = endChange;
        tryRetimeDrawings(editor(), action);
    }
};

TEST_F(DrawingRetimeTest, EdgesGrowIntoFreeFramesOrPushTheirNeighboursOnAMagneticTimeline) {
    struct Case {
        const char* name;
        Ranges layout;
        bool magnetic;
        // Together with the layer's name these starts form the drawing ids, so they refer to the
        // layout before the retime.
        std::vector<int64_t> retimed;  // the starts of the retimed drawings, in the order given
        int64_t startChange;
        int64_t endChange;
        Ranges expected;
    };
    // Two cases traced: growing 5-9 by five frames asks for an end at 14. Without the magnetic
    // timeline it stops at 11, just before the neighbour at 12. With it the end reaches 14 and the
    // neighbour 12-14 moves to 15-17, keeping its three frames.
    const Case cases[] = {
        {"end into the gap only", {{5, 9}, {12, 14}}, false, {5}, 0, 5, {{5, 11}, {12, 14}}},
        {"end keeps one frame", {{5, 9}, {12, 14}}, false, {5}, 0, -10, {{5, 5}, {12, 14}}},
        {"end pushes past the gap", {{5, 9}, {12, 14}}, true, {5}, 0, 5, {{5, 14}, {15, 17}}},
        {"end leaves a distant neighbour", {{5, 9}, {12, 14}}, true, {5}, 0, -2, {{5, 7}, {12, 14}}},
        {"end pulls a touching neighbour", {{5, 9}, {10, 14}}, true, {5}, 0, -2, {{5, 7}, {8, 12}}},
        {"start shrinks the previous", {{3, 4}, {5, 9}}, true, {5}, -1, 0, {{3, 3}, {4, 9}}},
        {"start lets the previous follow", {{3, 4}, {5, 9}}, true, {5}, 2, 0, {{3, 6}, {7, 9}}},
        {"start refused by the previous", {{3, 4}, {5, 9}}, false, {5}, -1, 0, {{3, 4}, {5, 9}}},
        {"start leaves the previous", {{3, 4}, {5, 9}}, false, {5}, 2, 0, {{3, 4}, {7, 9}}},
        {"start stops at frame 1", {{4, 6}}, true, {4}, -10, 0, {{1, 6}}},
        {"starts in timeline order", {{2, 4}, {6, 9}}, false, {6, 2}, -1, 0, {{1, 4}, {5, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Layers of earlier cases stay in the clip, and drawing ids come from the layer's name. A
        // name of its own for each case keeps two drawings that start at 5 from sharing an id.
        const std::string name = std::string("L ") + c.name;
        const auto layer = timeline(name, c.layout);
        state().magneticTimeline = c.magnetic;
        std::vector<GUID> ids;
        for (const int64_t start : c.retimed) ids.push_back(GUID(name + "." + std::to_string(start)));
        const size_t count = steps();
        retime(ids, layer->id(), c.startChange, c.endChange);
        EXPECT_EQ(ranges(*layer), c.expected);
        // A refused retime has nothing to take back, so the checks of the step and its undo apply
        // only where the layout changes.
        if (c.expected == c.layout) continue;
        EXPECT_EQ(steps(), count + 1);
        EXPECT_EQ(HistoryManager::getEditName(history().undoStack().back()), "action.retime_drawing");
        undo();
        EXPECT_EQ(ranges(*layer), c.layout);
    }
}

TEST_F(DrawingRetimeTest, ALockedLayerRefusesTheRetimeWithoutAStep) {
    const auto layer = timeline("L", {{5, 9}});
    layer->locked = true;
    retime({GUID("L.5")}, layer->id(), 0, 3);
    EXPECT_EQ(ranges(*layer), (Ranges{{5, 9}}));
    // Zero is the right count because timeline() builds its layer without recording a step.
    EXPECT_EQ(steps(), 0u);
}

TEST_F(DrawingRetimeTest, ShiftingKeyframesDropsThoseBeforeTheStart) {
    const auto layer = timeline("L", {{1, 10}});
    auto content = addSquare(clip(), *drawing("L.1"), "content");
    KeyframeChannelData channel;
    // Each value equals its frame, so the value that survives tells which keyframe it was. Shifted
    // by -3, frames 0, 2 and 5 become -3, -1 and 2, and only the last, with value 5, is still at
    // or after local frame 0.
    for (const int64_t frame : {0, 2, 5})
        channel.insertKeyframe(frame, EasingCurve::linear(), KeyframeSingleValue{float(frame)}, channel.count());
    content->keyframes = KeyframeData{};
    content->keyframes->set(KeyframeChannel::channel("op"), channel);
    // The body is called directly here, so the test opens and closes the edits itself to give undo
    // a step to take back.
    history().beginEdits();
    retimeGroupLayerBody(*content, -3, *editor().editor());
    history().endEdits();
    const KeyframeChannelData* op = content->keyframes->get(KeyframeChannel::channel("op"));
    EXPECT_EQ(op->localFrames, std::vector<int64_t>{2});
    EXPECT_EQ(*op->floatValues(), std::vector<float>{5});
    undo();
    // Looked up again instead of read through op, whose pointer need not outlive the undo.
    EXPECT_EQ(content->keyframes->get(KeyframeChannel::channel("op"))->localFrames, (std::vector<int64_t>{0, 2, 5}));
}

class DrawingMovesTest : public test::DrawingCommandsFixture {
protected:
    // The timeline's rows as the timeline lists them.
    FlattenedHierarchy& rows() {
        // Replaces the previous hierarchy, so a reference from an earlier call to rows() is
        // dangling after the next one. The member keeps the newest alive for the caller.
        hierarchy = std::make_unique<FlattenedHierarchy>(
            std::make_shared<AnimationLayerVisualHierarchyResolver>(screen->editor), nullptr,
            FlattenedHierarchy::Order::bottomToTop, false);
        return *hierarchy;
    }
    int64_t row(const StandardAnimationLayer& layer) {
        const auto& nodes = rows().nodes();
        const auto it =
            std::find_if(nodes.begin(), nodes.end(), [&](const FlatHierarchyNode& n) { return n.id == layer.id(); });
        // Row 0 is the top of the timeline. A layer that is not listed gives the number of nodes,
        // one past the last row.
        return int64_t(it - nodes.begin());
    }
    // The row is looked up while the item is built. A layer added on top later would shift the
    // numbers and leave the item pointing at the wrong row.
    DrawingsMoveData::DragItemData item(const std::string& drawing, const StandardAnimationLayer& layer) {
        return {GUID(drawing), layer.id(), {0, row(layer)}, 0};
    }
    // Moves the planned drag to hover at frame over the layer's row. The row is looked up first:
    // each lookup rebuilds the hierarchy the plan reads.
    void hover(int64_t frame, const StandardAnimationLayer& over, bool magnetic, DrawingsMoveData& data) {
        const int64_t r = row(over);
        updateMoveData(editor(), frame, r, magnetic, rows(), data);
    }
    // Plans a drag of the items (the first under the finger) hovering at frame over the layer's row.
    DrawingsMoveData drag(std::vector<DrawingsMoveData::DragItemData> items, const StandardAnimationLayer& over,
                          int64_t frame, bool magnetic) {
        DrawingsMoveData data(std::move(items), 0);
        hover(frame, over, magnetic, data);
        return data;
    }

    std::unique_ptr<FlattenedHierarchy> hierarchy;
};

TEST_F(DrawingMovesTest, ADragLandsInAGapLongEnoughAndTheReferenceSnapsBackBeforeTheNextDrawing) {
    const auto source = timeline("S", {{20, 22}});
    const auto target = timeline("T", {{1, 4}, {10, 12}});
    const auto narrow = timeline("N", {{1, 4}, {7, 12}});
    const int64_t t = row(*target);
    struct Case {
        std::shared_ptr<StandardAnimationLayer> over;
        int64_t frame;
        std::optional<int64_t> toFrame;
    };
    // The dragged drawing is three frames long and the target's gap is 5 to 9. At 6 it fits as
    // 6-8. At 9 it would run into the drawing at 10, so it snaps back to 7-9. The narrow row has
    // only 5 and 6 free, and frame 0 lies before the timeline's first frame, so both give no move.
    for (const Case& c : {Case{target, 6, 6}, Case{target, 9, 7}, Case{narrow, 5, std::nullopt}, Case{target, 0, std::nullopt}}) {
        SCOPED_TRACE(::testing::Message() << c.over->name << " at " << c.frame);
        const auto data = drag({item("S.20", *source)}, *c.over, c.frame, false);
        if (!c.toFrame) {
            EXPECT_TRUE(data.moves.empty());
            continue;
        }
        ASSERT_EQ(data.moves.size(), 1u);
        EXPECT_EQ(data.moves.at(GUID("S.20")), (Move{source->id(), target->id(), t, *c.toFrame}));
    }
    // Dropped: the drawing changes layers as one step.
    const auto data = drag({item("S.20", *source)}, *target, 6, false);
    moveDrawings(editor(), {data.moves});
    EXPECT_EQ(ranges(*target), (Ranges{{1, 4}, {6, 8}, {10, 12}}));
    EXPECT_TRUE(source->drawings.empty());
    // The layer's list and the drawing's layerId describe the same link, so the drop and its undo
    // must change them together.
    EXPECT_EQ(drawing("S.20")->layerId, target->id());
    undo();
    EXPECT_EQ(ranges(*source), (Ranges{{20, 22}}));
    EXPECT_EQ(ranges(*target), (Ranges{{1, 4}, {10, 12}}));
    EXPECT_EQ(drawing("S.20")->layerId, source->id());
}

TEST_F(DrawingMovesTest, OnAMagneticTimelineADropPushesTheNextDrawingUntilAGapAbsorbsIt) {
    const auto source = timeline("S", {{20, 22}});
    const auto target = timeline("T", {{1, 5}, {6, 8}, {12, 15}});
    const auto data = drag({item("S.20", *source)}, *target, 6, true);
    const int64_t t = row(*target);
    // S.20 takes 6-8 and pushes T.6 to 9-11. That just fills the gap before 12, so T.12 needs no
    // move. The pushed neighbour appears in the plan as a move within its own row.
    ASSERT_EQ(data.moves.size(), 2u);
    EXPECT_EQ(data.moves.at(GUID("S.20")), (Move{source->id(), target->id(), t, 6}));
    EXPECT_EQ(data.moves.at(GUID("T.6")), (Move{target->id(), target->id(), t, 9}));
    moveDrawings(editor(), {data.moves});
    EXPECT_EQ(ranges(*target), (Ranges{{1, 5}, {6, 8}, {9, 11}, {12, 15}}));
    // The list follows timeline order, so the newcomer is inserted between its neighbours and not
    // appended.
    EXPECT_EQ(target->drawings[1], GUID("S.20"));
}

TEST_F(DrawingMovesTest, MovingADrawingOutOfItsRowClosesTheHoleItLeaves) {
    const auto layer = timeline("L", {{1, 2}, {3, 4}, {5, 7}});
    const auto data = drag({item("L.3", *layer)}, *layer, 6, true);
    moveDrawings(editor(), {data.moves});
    // Taking out 3-4 lets the three-frame drawing from 5-7 slide forward to 3-5, and the moved
    // drawing then lands at 6-7 behind it.
    EXPECT_EQ(ranges(*layer), (Ranges{{1, 2}, {3, 5}, {6, 7}}));
    EXPECT_EQ(layer->drawings.back(), GUID("L.3"));
}

TEST_F(DrawingMovesTest, AHoverWhereTheItemIsIsAnIdentityMoveAndARepeatedHoverChangesNothing) {
    const auto layer = timeline("L", {{3, 4}, {8, 9}});
    auto data = drag({item("L.3", *layer)}, *layer, 3, false);
    EXPECT_TRUE(data.isIdentityMove);
    EXPECT_TRUE(data.moves.empty());

    hover(5, *layer, false, data);
    EXPECT_FALSE(data.isIdentityMove);
    ASSERT_EQ(data.moves.size(), 1u);
    // Emptying the plan by hand makes a second planning visible: a hover at the same frame and row
    // must return early, or it would fill the moves again.
    data.moves.clear();
    hover(5, *layer, false, data);
    EXPECT_TRUE(data.moves.empty());
}

TEST_F(DrawingMovesTest, ItemsFromTwoRowsKeepTheirRowDistance) {
    const auto a = timeline("A", {{1, 2}});
    const auto b = timeline("B", {{1, 2}});
    const auto c = timeline("C", {});
    // The empty row D is needed as a destination, because B's drawing also goes up two rows when
    // A's drawing hovers over C.
    const auto d = timeline("D", {});
    // Rows top to bottom: D, C, B, A. Hovering C with A's drawing moves both two rows.
    ASSERT_EQ(row(*a) - row(*c), 2);
    const auto data = drag({item("A.1", *a), item("B.1", *b)}, *c, 5, false);
    ASSERT_EQ(data.moves.size(), 2u);
    EXPECT_EQ(data.moves.at(GUID("A.1")), (Move{a->id(), c->id(), row(*c), 5}));
    EXPECT_EQ(data.moves.at(GUID("B.1")), (Move{b->id(), d->id(), row(*d), 5}));
}

TEST_F(DrawingMovesTest, ALockedLayerMakesTheDragInertAfterOneAlert) {
    const auto source = timeline("S", {{1, 2}});
    const auto target = timeline("T", {});
    source->locked = true;
    auto data = drag({item("S.1", *source)}, *target, 5, false);
    EXPECT_FALSE(data.moveIsAllowed);
    EXPECT_TRUE(data.alreadyCheckedLayerLockStatus);
    // Unlocking in the middle of the drag does not revive it, as the verdict is kept in the drag's
    // own data and the lock is not checked again.
    source->locked = false;
    hover(6, *target, false, data);
    EXPECT_TRUE(data.moves.empty());
}

TEST_F(DrawingMovesTest, ADropOnAPlanMadeBeforeAnUndoSkipsWhatIsGone) {
    state().magneticTimeline = false;
    const auto layer = timeline("L", {{1, 2}});
    AddDrawingAction added(layer->id(), 5, AddDrawingAction::ContentMode::empty());
    pemlark::addDrawing(editor(), added, false);
    // A copy of the id and not a reference, since the undo below takes this entry out of the
    // layer's list.
    const GUID fresh = layer->drawings[1];
    const auto data = drag({item("L.1", *layer), item(fresh.text(), *layer)}, *layer, 10, false);
    ASSERT_EQ(data.moves.size(), 2u);
    // Undo in the middle of the drag takes the new drawing away; the drop still moves the other.
    undo();
    ASSERT_FALSE(clip().getDrawing(fresh));
    moveDrawings(editor(), {data.moves});
    EXPECT_EQ(ranges(*layer), (Ranges{{10, 11}}));
    // A plan whose drawing left its layer meanwhile is skipped as well.
    MoveDrawingsAction stale;
    // The move names a source layer that is not the one holding L.1, so the drawing stays at 10-11
    // and does not go to frame 3.
    stale.moves[GUID("L.1")] = {GUID("elsewhere"), layer->id(), 0, 3};
    moveDrawings(editor(), stale);
    EXPECT_EQ(ranges(*layer), (Ranges{{10, 11}}));
}

TEST_F(DrawingMovesTest, AfterADropNoTwoDrawingsOfATouchedLayerOverlap) {
    const auto layer = timeline("L", {{1, 2}, {5, 6}, {7, 9}});
    MoveDrawingsAction action;
    // Written by hand without a plan, so nothing has made room: the two-frame drawing is sent to
    // 5-6, where another already lies, and the drop itself has to resolve the overlap.
    action.moves[GUID("L.1")] = {layer->id(), layer->id(), row(*layer), 5};
    moveDrawings(editor(), action);
    const Ranges r = ranges(*layer);
    ASSERT_EQ(r.size(), 3u);
    // Strictly greater, because both ends are inclusive and an equal frame would belong to two
    // drawings.
    for (size_t i = 1; i < r.size(); ++i) EXPECT_GT(r[i].first, r[i - 1].second);
    EXPECT_TRUE(std::is_sorted(r.begin(), r.end()));
}

}  // namespace
}  // namespace pemlark
