// The keyframe rows of keyframe mode: where the diamond cells sit in discrete and continuous
// display, the highlight bands of selected rows, the property row under a y, and over a real editor
// the selection kept in step with the project (taps, second taps that ask for the keyframe actions,
// the rubber band, a changed keyframe count) and the touch area left of the rows.
#include "engine/ui/timeline/LayerKeyframesView.hpp"

#include "engine/canvas/EditHistory.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/KeyframeRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/panels/SlidingPanelView.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/timeline/FrameNumbersView.hpp"
#include "engine/ui/timeline/KeyframeRowsGeometry.hpp"
#include "engine/ui/timeline/TimelineFrameActions.hpp"
#include "engine/ui/timeline/TimelineTaps.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/ui/TimelinePanelFixture.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using namespace timeline;

// Builds a channel from the name alone; the indexed kind comes from KeyframeChannel::indexChannel
// instead.
KeyframeChannel plainChannel(const std::string& name) { return KeyframeChannel::channel(name); }

// The expected cells follow two rules. Discrete display centres the cell in its column, which
// starts at (frame - 1) * width; continuous display centres it on that column's left edge. The
// cell is as wide as the column but not narrower than the diamond's diagonal, so frame 5 at width
// 18 in continuous display starts at 4 * 18 - 9 = 63, while at width 10 the cell is d wide and
// overlaps its neighbours.
TEST(KeyframeRowsGeometry, CellsFillTheirColumnOrCentreOnItsLeftEdge) {
    // The row counts from 0 and the frame from 1, so frame 1 of row 0 touches the origin.
    struct Case {
        int64_t frame, row;
        double width;
        bool continuous;
        graphics::Rect cell;
    };
    const double d = KeyframeRowsMetrics::DIAMOND_DIAGONAL;
    const Case cases[] = {
        {3, 0, 80, false, {{160, 0}, {80, 30}}},
        {3, 2, 20, false, {{40, 60}, {20, 30}}},
        {1, 0, 10, true, {{-d / 2, 0}, {d, 30}}},
        {4, 1, 10, true, {{30 - d / 2, 30}, {d, 30}}},
        {1, 0, 18, true, {{-9, 0}, {18, 30}}},
        {5, 0, 18, true, {{-9 + 18 * 4, 0}, {18, 30}}},
        {2, 0, 12, false, {{12 + (12 - d) / 2, 0}, {d, 30}}},  // below the diagonal, centred on its column
    };
    for (const Case& c : cases) {
        const graphics::Rect r = keyframeCellFrame(c.frame, c.row, c.width, c.continuous);
        // The x and the width may carry the irrational diagonal, so they are compared with a
        // tolerance; y and height are whole multiples of the row height 30 and must match exactly.
        EXPECT_NEAR(r.origin.x, c.cell.origin.x, 1e-9) << c.frame << " at " << c.width;
        EXPECT_EQ(r.origin.y, c.cell.origin.y);
        EXPECT_NEAR(r.size.width, c.cell.size.width, 1e-9);
        EXPECT_EQ(r.size.height, 30);
    }
    // Ties the diagonal to a number: a column of 10 is narrower than the diamond, so the cell
    // takes 12 times the square root of 2, about 16.97.
    EXPECT_NEAR(keyframeCellWidth(10), 12 * std::sqrt(2.0), 1e-12);
}

// Discrete display takes the column that holds x: 39.9 / 20 is 1.995, so column 1 and frame 2, and
// exactly 40 starts frame 3. Continuous display rounds to the nearest edge: 14.9 / 10 rounds to 1,
// giving frame 2, and 15 rounds up to give frame 3.
TEST(KeyframeRowsGeometry, DragsHoverTheColumnUnderTheFingerOrTheNearestEdge) {
    struct Case {
        double x, width;
        bool continuous;
        std::optional<int64_t> frame;
    };
    // The x is held between 0 and the view's width before it becomes a frame, so -15 gives frame 1
    // and 5000 counts as 1000, which gives 1000 / 20 + 1 = 51. A NaN must also end at frame 1,
    // because it can't be converted to an integer.
    const Case cases[] = {
        {0, 20, false, 1},    {39.9, 20, false, 2}, {40, 20, false, 3}, {-15, 20, false, 1},
        {5000, 20, false, 51},  // beyond the view: its width (1000)
        {14.9, 10, true, 2},  {15, 10, true, 3},    {4.9, 10, true, 1}, {std::nan(""), 10, true, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(keyframeHoverFrame(c.x, 1000, c.width, c.continuous), c.frame) << c.x;
}

// Each visible track becomes a section and each of its keyframes an item. Sections follow the
// order of visiblePropertiesOrGroups, not that of the keyframes map, so a track missing from the
// map still holds its row.
TEST(KeyframeRowsGeometry, RowsLayOutTheirKeyframesAndRowsWithoutAnEntryStayEmpty) {
    KeyframeUIState::KeyframesInLayer rows;
    const KeyframeTrack a{GUID("L"), plainChannel("pos")}, b{GUID("L"), plainChannel("rot")}, c{GUID("L"), plainChannel("op")};
    // Track b is visible but gets no entry below, which makes it the empty middle row.
    rows.visiblePropertiesOrGroups = {a, b, c};
    rows.keyframes[a] = {{GUID("L"), 0, 1}, {GUID("L"), 6, 7}};
    rows.keyframes[c] = {{GUID("L"), 9, 10}};
    const KeyframeRowsLayout l = layoutKeyframeRows(rows, 20, false);
    ASSERT_EQ(l.items.size(), 3u);
    // An index path is written item first, then section: {1, 0} is the second keyframe of the
    // first row and {0, 2} the first keyframe of the third row.
    EXPECT_EQ(l.items[1].indexPath, (PMIndexPath{1, 0}));
    // The keyframe at frame 7 starts at (7 - 1) * 20 = 120.
    EXPECT_EQ(l.items[1].frame, (graphics::Rect{{120, 0}, {20, 30}}));
    EXPECT_EQ(l.items[2].indexPath, (PMIndexPath{0, 2}));
    EXPECT_EQ(l.itemsPerSection, (std::vector<int64_t>{2, 0, 1}));
    // A section reaches from 0 to the right edge of its last keyframe, here 120 + 20 = 140.
    EXPECT_EQ(l.sectionFrames[0], (graphics::Rect{{0, 0}, {140, 30}}));
    EXPECT_EQ(l.sectionFrames[1], (graphics::Rect{{0, 30}, {0, 30}})) << "a row without an entry is zero wide";
    // The width comes from the furthest keyframe of all rows, frame 10 ending at 9 * 20 + 20 =
    // 200, and the height from three rows of 30, the empty one included.
    EXPECT_EQ(l.contentSize, (graphics::Size{200, 90}));
    EXPECT_TRUE(layoutKeyframeRows({}, 20, false).items.empty());

    // A y outside the rows is held to the nearest row, so a gesture that leaves them still names
    // one. Only a layer without rows gives -1, which callers must not use as an index.
    EXPECT_EQ(propertyRowAtY(-40, 3), 0) << "above the first row";
    EXPECT_EQ(propertyRowAtY(45, 3), 1);
    EXPECT_EQ(propertyRowAtY(400, 3), 2) << "below the last row";
    EXPECT_EQ(propertyRowAtY(10, 0), -1) << "no rows";
    // Both ends of the frame range count: x is (5 - 1) * 20 = 80 and the width (8 - 5 + 1) * 20 =
    // 80, in row 1 at y 30.
    EXPECT_EQ(propertyHighlightFrame({5, 8}, 1, 20), (graphics::Rect{{80, 30}, {80, 30}})) << "frames 5 to 8";
    // The id joins the layer, the channel with its index, and the item's position. It holds no
    // frame, so a keyframe moved without changing its position keeps its id.
    EXPECT_EQ(keyframeItemId(KeyframeTrack{GUID("L"), KeyframeChannel::indexChannel("cp", 2)}, 7), GUID("Lcp.27"));
    EXPECT_EQ(keyframeCount(rows), 3);
}

// Runs the rows inside a real timeline panel. The tests call the view's delegate methods directly,
// in place of touches, and read the results from the edit state.
class KeyframeRowsTest : public test::TimelinePanelFixture {
protected:
    // This show hides the fixture's own, so the base call has to be qualified. The frame width
    // decides the display: the tests get discrete columns at 20 and continuous display at 10.
    TimelineViewController& show(double frameWidth) {
        TimelineViewController& t = TimelinePanelFixture::show({1280, 424});
        setTimelineState(TimelineMode::keyframes, frameWidth);
        return t;
    }
    // Searches the timeline's supplementary cells for the rows of one layer and returns null when
    // there are none, so tests assert the result. The timeline must have been shown first, because
    // the locked pointer is used unchecked.
    std::shared_ptr<LayerKeyframesView> rowsOf(const std::string& layer) {
        for (const auto& [id, v] : timeline.lock()->rows()->supplementaryCells())
            if (auto k = std::dynamic_pointer_cast<LayerKeyframesView>(v); k && k->layerId == GUID(layer)) return k;
        return nullptr;
    }
    // The item is the keyframe's position within its channel, counted from 0, not its frame. The
    // result can be null and belongs to the moment: the tests fetch the cell again after a
    // refresh.
    std::shared_ptr<CollectionViewProCell> cellAt(LayerKeyframesView& v, const KeyframeTrack& track, int64_t item) {
        return v.collectionView()->cell(keyframeItemId(track, item));
    }

};

TEST_F(KeyframeRowsTest, TheSelectedLayersRowsShowTheirKeyframesHighlightsAndKeepTheSelection) {
    open();
    auto a = addGroup("A");
    // These frames are local to the layer and count from 0, while the timeline counts from 1, so
    // 0, 4 and 9 show at frames 1, 5 and 10.
    setKeyframes(*a, "pos", {0, 4, 9});
    setKeyframes(*a, "rot", {2});
    auto b = addGroup("B");
    setKeyframes(*b, "op", {1});
    // A reference to the live state: later writes through it reach the editor at once, and reads
    // see what the views changed.
    ProjectEditState& state = editor().mutableEditState();
    state.selectedAnimationLayer = GUID("A");
    // B's rows are shown because it is a secondary selection, which lets the test compare them
    // with those of the selected layer.
    state.secondarySelectedAnimationLayers = {GUID("B")};
    const KeyframeTrack pos{GUID("A"), plainChannel("pos")}, rot{GUID("A"), plainChannel("rot")};
    state.selectedChannelsOrGroups = {pos};
    TimelineViewController& t = show(20);
    const auto va = rowsOf("A"), vb = rowsOf("B");
    ASSERT_TRUE(va && vb);
    ASSERT_TRUE(va->collectionView());
    // Three keyframes of pos and one of rot; B's keyframe sits in its own view.
    EXPECT_EQ(va->collectionView()->layoutState().attributes.size(), 4u);
    const auto f = va->collectionView()->cellAttributesFrame(keyframeItemId(pos, 1));
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, (graphics::Rect{{80, 0}, {20, 30}})) << "frame 5's column";
    ASSERT_EQ(va->selectedPropertyHighlights().size(), 1u) << "one band behind the selected row";
    EXPECT_EQ(va->selectedPropertyHighlights()[0]->frame().origin.y, 0);
    EXPECT_TRUE(vb->selectedPropertyHighlights().empty()) << "only the selected layer shows bands";
    // B does hold a keyframe, but its view records no count here, whereas A's is checked to be 4
    // further down.
    EXPECT_EQ(vb->numberOfKeyframesDuringPreviousRefresh(), 0);

    // A tap on an unselected keyframe selects it alone, keeps only its row, offers nothing.
    auto cell = cellAt(*va, pos, 1);
    ASSERT_TRUE(cell);
    va->collectionViewProDidTap(*va->collectionView(), *cell);
    EXPECT_EQ(editor().currentFrame(), 5);
    // The selection stores positions within the track, so 1 stands for the second keyframe, not
    // for a frame.
    EXPECT_EQ(state.selectedKeyframeIndices.at(pos), (std::unordered_set<int64_t>{1}));
    // Longer than the 0.15 seconds that let the actions appear further down, so a request still on
    // its way would have shown by now.
    wait(0.2);
    EXPECT_FALSE(t.frameActions().lastKeyframeActionsRequest());
    settle();
    EXPECT_EQ(state.selectedKeyframeIndices.at(pos), (std::unordered_set<int64_t>{1})) << "kept by the refresh";
    EXPECT_TRUE(std::dynamic_pointer_cast<KeyframeCell>(cellAt(*va, pos, 1))->isSelected());

    // The same keyframe again: after the tap delay, the keyframe actions for its frame.
    cell = cellAt(*va, pos, 1);
    va->collectionViewProDidTap(*va->collectionView(), *cell);
    EXPECT_FALSE(t.frameActions().lastKeyframeActionsRequest()) << "not before the delay";
    wait(0.15);
    ASSERT_TRUE(t.frameActions().lastKeyframeActionsRequest());
    EXPECT_EQ(t.frameActions().lastKeyframeActionsRequest()->tracks, std::vector<KeyframeTrack>{pos});
    // The range includes both ends, so a single keyframe has the same frame twice.
    EXPECT_EQ(t.frameActions().lastKeyframeActionsRequest()->absoluteFrames, (std::pair<int64_t, int64_t>{5, 5}));
    EXPECT_TRUE(t.frameActions().lastKeyframeActionsRequest()->onKeyframe);
    EXPECT_FALSE(t.frameActions().lastKeyframeActionsRequest()->useCurrentFrame);

    // A row no longer selected drops its keyframes at the next refresh.
    state.selectedChannelsOrGroups = {rot};
    settle();
    EXPECT_TRUE(state.selectedKeyframeIndices.empty());
    EXPECT_EQ(va->numberOfKeyframesDuringPreviousRefresh(), 4);

    // A changed keyframe count drops the selection even in unchanged rows.
    state.selectedChannelsOrGroups = {pos, rot};
    cell = cellAt(*va, rot, 0);
    ASSERT_TRUE(cell);
    // The cell is marked in the collection view and the delegate is then told by hand; the
    // delegate call is what the state check after settle() relies on.
    va->collectionView()->selectCell(cell->id, true);
    va->collectionViewProDidSelect(*va->collectionView(), *cell, true);
    settle();
    EXPECT_EQ(state.selectedKeyframeIndices.count(rot), 1u);
    // The total goes from 4 to 5 through pos alone. The selected keyframe of rot hasn't moved, yet
    // it is dropped too, since positions can't be trusted to name the same keyframes once the
    // count differs.
    setKeyframes(*a, "pos", {0, 4, 9, 12});
    settle();
    EXPECT_TRUE(state.selectedKeyframeIndices.empty()) << "items follow positions";
}

// The band works on two levels: its vertical span picks the rows, and the cells it touches become
// the collection view's secondary selection.
TEST_F(KeyframeRowsTest, TheRubberBandSelectsKeyframesAndTheRowsItSpans) {
    open();
    auto a = addGroup("A");
    setKeyframes(*a, "pos", {0, 4, 9});
    setKeyframes(*a, "rot", {2, 4});
    setKeyframes(*a, "op", {8});
    ProjectEditState& state = editor().mutableEditState();
    state.selectedAnimationLayer = GUID("A");
    show(20);
    const auto va = rowsOf("A");
    ASSERT_TRUE(va);
    // Starts from no selected row, so the set checked below comes from the band alone.
    state.selectedChannelsOrGroups.clear();
    // The band covers x 70 to 110 and y 10 to 50. Local frame 4 shows as frame 5 at x 80 to 100,
    // which is item 1 in both rows; rot's other keyframe ends at x 60, and op's row starts at y
    // 60.
    va->selectKeyframesIn({{70, 10}, {40, 40}});  // frames 4 to 6 of rows pos and rot
    const KeyframeTrack pos{GUID("A"), plainChannel("pos")}, rot{GUID("A"), plainChannel("rot")};
    EXPECT_EQ(state.selectedChannelsOrGroups, (ProjectEditState::TrackSet{pos, rot}));
    const auto& selected = va->collectionView()->secondarySelection();
    EXPECT_EQ(selected, (std::unordered_set<GUID>{keyframeItemId(pos, 1), keyframeItemId(rot, 1)}));
    // This band lies wholly above the rows, from y -50 to -40, and both ends are held to row 0.
    va->selectKeyframesIn({{0, -50}, {10, 10}});
    EXPECT_TRUE(state.selectedChannelsOrGroups.contains(pos)) << "above the rows: the first";
    // The view acts only while its own layer is the selected one. The band that follows covers all
    // three rows, so an empty result can't come from missing them.
    state.selectedAnimationLayer = GUID("none");
    state.selectedChannelsOrGroups.clear();
    va->selectKeyframesIn({{0, 0}, {400, 90}});
    EXPECT_TRUE(state.selectedChannelsOrGroups.empty()) << "another layer selected: nothing";
}

// The keyframes show at frames 1 and 10, so both taps, in the columns of frames 4 and 8, land on
// empty parts of the row.
TEST_F(KeyframeRowsTest, ATapOnTheEmptyRowAtTheCurrentFrameOffersTheRowsActions) {
    open();
    auto a = addGroup("A");
    setKeyframes(*a, "pos", {0, 9});
    ProjectEditState& state = editor().mutableEditState();
    state.selectedAnimationLayer = GUID("A");
    const KeyframeTrack pos{GUID("A"), plainChannel("pos")};
    state.selectedChannelsOrGroups = {pos};
    editor().setCurrentFrame(4);
    TimelineViewController& t = show(20);
    const auto va = rowsOf("A");
    ASSERT_TRUE(va);
    // With columns of 20, frame 4 covers x 60 to 80 and the tap falls at 65.
    va->collectionViewProDidTapScrollView(*va->collectionView(), {20 * 3 + 5, 10});
    wait(0.15);
    ASSERT_TRUE(t.frameActions().lastKeyframeActionsRequest());
    EXPECT_EQ(t.frameActions().lastKeyframeActionsRequest()->absoluteFrames, (std::pair<int64_t, int64_t>{4, 4}));
    EXPECT_FALSE(t.frameActions().lastKeyframeActionsRequest()->onKeyframe);
    // The source is a point, not the place of the tap: the middle of frame 4's column is 3.5 * 20
    // = 70, and the middle of the first row is 15.
    EXPECT_EQ(t.frameActions().lastKeyframeActionsRequest()->sourceRect, (graphics::Rect{{70, 15}, {0, 0}})) << "the current frame's middle";
    // The last request stays until it is cleared, and the check after the second tap would
    // otherwise see the first one.
    t.frameActions().clearLastKeyframeActionsRequest();
    va->collectionViewProDidTapScrollView(*va->collectionView(), {20 * 7 + 5, 10});
    wait(0.15);
    EXPECT_EQ(editor().currentFrame(), 8);
    EXPECT_FALSE(t.frameActions().lastKeyframeActionsRequest()) << "another frame: the frame moves, nothing opens";
}

// A selected row of the drawing's layer (its band, Add and Delete Keyframe on the toolbar), then a
// tap on the selected layer's drawing under the playhead, which asks for its actions and selects nothing: the rows
// are emptied and the next refresh shows it, with no other reason to refresh.
TEST_F(KeyframeRowsTest, ATapOnTheSelectedDrawingShowsTheSelectedRowsEmptied) {
    open();
    auto walk = addTimelineLayer(clip(), "walk", {{1, 4}});
    const auto drawing = clip().drawings[GUID("walk.1")];
    ASSERT_TRUE(drawing);
    const auto ink = addSquare(clip(), *drawing, "ink", Rect(Float2{0, 0}, Float2{10, 10}));
    setKeyframes(*ink, "pos", {0});
    ProjectEditState& state = editor().mutableEditState();
    state.selectedAnimationLayer = walk->id();
    state.selectedDrawingLayer = GUID("ink");
    // The track belongs to the ink layer inside the drawing, while its row appears under the
    // timeline layer walk, so rowsOf is asked for walk.
    state.selectedChannelsOrGroups = {KeyframeTrack{ink->id(), plainChannel("pos")}};
    editor().setCurrentFrame(1);
    TimelineViewController& t = show(20);
    const auto rows = rowsOf("walk");
    ASSERT_TRUE(rows);
    // An item that isn't found counts as not shown, just like a hidden one.
    const auto shown = [&](const char* item) {
        const ui::View* view = find(item);
        return view && !view->isHidden();
    };
    ASSERT_EQ(rows->selectedPropertyHighlights().size(), 1u);
    ASSERT_TRUE(shown("timeline.addKeyframe") && shown("timeline.deleteKeyframe"));

    const auto cell = t.rows()->cell(GUID("walk.1"));
    ASSERT_TRUE(cell);
    // The drawing is a cell of the timeline's own rows, so the tap goes to their delegate and not
    // to the keyframe rows view.
    t.rows()->delegate.lock()->collectionViewProDidTap(*t.rows(), *cell);
    wait(0.15);
    EXPECT_TRUE(t.taps().lastPopoverRequest()) << "the drawing's actions";
    EXPECT_TRUE(state.selectedChannelsOrGroups.empty());
    // What the window's loop runs next: the refreshes asked for, nothing more.
    editor().editor()->refresh();
    dispatch::drainMainQueue();
    window->update();
    EXPECT_TRUE(rowsOf("walk")->selectedPropertyHighlights().empty()) << "no band";
    EXPECT_FALSE(shown("timeline.addKeyframe"));
    EXPECT_FALSE(shown("timeline.deleteKeyframe")) << "nothing left for it to delete";
}

// At width 10 the first diamond is centred on x 0 and reaches about 8.49 to the left of the rows.
// The view must accept touches out there, or that half of the diamond couldn't be touched.
TEST_F(KeyframeRowsTest, InContinuousDisplayTouchesReachTheFirstFramesKeyframeLeftOfTheRows) {
    open();
    auto a = addGroup("A");
    setKeyframes(*a, "pos", {0, 3});
    editor().mutableEditState().selectedAnimationLayer = GUID("A");
    show(10);
    const auto va = rowsOf("A");
    ASSERT_TRUE(va);
    EXPECT_TRUE(va->continuous());
    // The view's touch area ends somewhere between 11 and 13 left of the rows, wider than the
    // diamond itself.
    EXPECT_TRUE(va->pointInside({-11, 10}));
    EXPECT_FALSE(va->pointInside({-13, 10}));
    const auto hit = va->hitTest({-8, 10});
    ASSERT_TRUE(hit);
    EXPECT_EQ(std::dynamic_pointer_cast<KeyframeCell>(hit), std::dynamic_pointer_cast<KeyframeCell>(
                                                             cellAt(*va, {GUID("A"), plainChannel("pos")}, 0)));
    // The point -9 is inside the view's touch area but just past the diamond's cell, so no
    // keyframe may answer.
    EXPECT_FALSE(std::dynamic_pointer_cast<KeyframeCell>(va->hitTest({-9, 10})));
}

TEST_F(KeyframeRowsTest, PictureOfKeyframeRowsWithASelection) {
    open();
    auto a = addGroup("bounce");
    setKeyframes(*a, "pos", {0, 6, 12, 18});
    setKeyframes(*a, "rot", {3, 12});
    setKeyframes(*a, "sX", {0, 10});
    setKeyframes(*a, "sY", {10, 20});
    auto b = addGroup("fade");
    setKeyframes(*b, "op", {2, 9});
    ProjectEditState& state = editor().mutableEditState();
    state.selectedAnimationLayer = GUID("bounce");
    const KeyframeTrack pos{GUID("bounce"), plainChannel("pos")};
    state.selectedChannelsOrGroups = {pos};
    // Frame 7 is also where the first of the two selected keyframes sits, local frame 6, so the
    // picture has the playhead over a selected diamond.
    editor().setCurrentFrame(7);
    show(20);
    const auto va = rowsOf("bounce");
    ASSERT_TRUE(va);
    for (const int64_t item : {1, 2}) {
        const auto cell = cellAt(*va, pos, item);
        ASSERT_TRUE(cell);
        va->collectionView()->selectCell(cell->id, true);
        va->collectionViewProDidSelect(*va->collectionView(), *cell, true);
    }
    settle();
    picture("timeline-keyframe-rows-light", Theme::light);
}

// A drag as the collection view runs it: lift with the items, hovers, then drop or cancel, inside
// the edit group the drag's gesture keeps open.
struct KeyframeDrag {
    LayerKeyframesView& view;
    HistoryManager& history;
    std::unique_ptr<CollectionDragSession> session;

    // Expects cells that aren't null and a main below their number; the main item is the one whose
    // frame the others follow. The edit group is opened before the view hears of the drag, so that
    // whatever the drag records falls inside it.
    KeyframeDrag(LayerKeyframesView& v, HistoryManager& h, const std::vector<std::shared_ptr<CollectionViewProCell>>& cells,
                 size_t main)
        : view(v), history(h) {
        std::vector<std::shared_ptr<CollectionDragItem>> items;
        for (size_t i = 0; i < cells.size(); ++i)
            items.push_back(std::make_shared<CollectionDragItem>(
                cells[i]->id, cells[i]->indexPath, cells[i]->bounds().size, i == main,
                view.collectionViewProDragDataFor(*view.collectionView(), *cells[i], {5, 5})));
        session = std::make_unique<CollectionDragSession>(std::move(items), CollectionFadeAnimation{}, std::weak_ptr<DragSession>{});
        history.editHistory()->beginEdits();
        view.collectionViewProWillBeginDragWith(*view.collectionView(), *session);
    }
    // The y stays at 10, in the first row, because keyframes move only along their own rows; x
    // alone decides the target frame.
    std::optional<CollectionViewDropProposalIntent> hover(double x) {
        return view.collectionViewProDropIntentForHoverAt(*view.collectionView(), {x, 10}, *session);
    }
    // The view finishes first and the group closes after it, so edits made while the drag ends
    // still join the same undo step.
    void cancel() {
        view.collectionViewProDidCancelDragWith(*view.collectionView(), session.get());
        history.editHistory()->endEdits();
    }
};

TEST_F(KeyframeRowsTest, ADragMovesKeyframesAlongTheirRowsAsOneStep) {
    open();
    auto a = addGroup("A");
    setKeyframes(*a, "pos", {0, 4, 9});
    setKeyframes(*a, "rot", {4});
    editor().mutableEditState().selectedAnimationLayer = GUID("A");
    TimelineViewController& t = show(20);
    const auto va = rowsOf("A");
    ASSERT_TRUE(va);
    const KeyframeTrack pos{GUID("A"), plainChannel("pos")}, rot{GUID("A"), plainChannel("rot")};
    // The stored records, not just the model in memory, are the yardstick for the undo at the end.
    const auto before = test::storedClipRecords(clip());
    const size_t steps = history().undoStack().size();
    {
        // Both keyframes start at frame 5, and item 0 of the list, the one from pos, leads.
        KeyframeDrag drag(*va, history(), {cellAt(*va, pos, 1), cellAt(*va, rot, 0)}, 0);
        EXPECT_FALSE(t.rows()->scrollView()->isScrollEnabled()) << "the rows hold still during the drag";
        // An x of 123 lies in the seventh column. The lead goes from frame 5 to 7, and the same
        // shift of 2 takes both local frames from 4 to 6. The model changes during the hover,
        // before any drop.
        EXPECT_EQ(drag.hover(20 * 6 + 3), CollectionViewDropProposalIntent::insertAt);  // frame 7: two frames on
        EXPECT_EQ(a->keyframes->data.at(plainChannel("pos")).localFrames, (std::vector<int64_t>{0, 6, 9}));
        EXPECT_EQ(a->keyframes->data.at(plainChannel("rot")).localFrames, (std::vector<int64_t>{6})) << "both move together";
        // An x of 129 is still in that column, so the answer is the same and the keyframes stay
        // where they are.
        EXPECT_EQ(drag.hover(20 * 6 + 9), CollectionViewDropProposalIntent::insertAt) << "the same frame again";
        drag.cancel();
        EXPECT_TRUE(t.rows()->scrollView()->isScrollEnabled());
    }
    EXPECT_EQ(a->keyframes->data.at(plainChannel("pos")).localFrames, (std::vector<int64_t>{0, 6, 9}))
        << "a cancelled drag keeps its moves";
    ASSERT_EQ(history().undoStack().size(), steps + 1) << "one step for the drag";
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.move_keyframes");
    history().undo();
    EXPECT_EQ(test::storedClipRecords(clip()), before);

    // No drag while the timeline zooms.
    t.taps().setPinchZoom(t.singleFrameWidth());
    EXPECT_FALSE(va->collectionViewProDragDataFor(*va->collectionView(), *cellAt(*va, pos, 0), {5, 5}));
    t.taps().setPinchZoom(std::nullopt);
}

// Random drags of random keyframes over random frames: each channel keeps ascending, distinct
// frames (a keyframe dropped on another takes its place) and one undo restores the stored keyframes.
TEST_F(KeyframeRowsTest, RandomDragsKeepEachChannelInOrderAndUndoRestoresIt) {
    open();
    auto a = addGroup("A");
    const std::vector<std::string> channels = {"pos", "rot", "op"};
    // The fixed seed and plain remainders, with no library distribution, give the same sequence on
    // each run.
    std::mt19937 random(105);
    for (const auto& c : channels) {
        // The set supplies four distinct frames in ascending order, the very property the drags
        // must keep.
        std::set<int64_t> frames;
        while (frames.size() < 4) frames.insert(int64_t(random() % 24));
        setKeyframes(*a, c, {frames.begin(), frames.end()});
    }
    editor().mutableEditState().selectedAnimationLayer = GUID("A");
    show(20);
    // The rounds build on one another, each starting from the keyframes the last one left, which
    // are the original ones wherever the undo ran.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        settle();
        const auto va = rowsOf("A");
        ASSERT_TRUE(va);
        std::vector<std::shared_ptr<CollectionViewProCell>> cells;
        for (size_t r = 0; r < channels.size(); ++r)
            for (int64_t item = 0; item < 4; ++item)
                if (random() % 3 == 0)
                    if (auto cell = cellAt(*va, {GUID("A"), plainChannel(channels[r])}, item)) cells.push_back(cell);
        // A round may pick no keyframe; there is then nothing to drag, and the remainder by the
        // number of cells would divide by zero.
        if (cells.empty()) continue;
        const auto before = test::storedClipRecords(clip());
        const size_t steps = history().undoStack().size();
        KeyframeDrag drag(*va, history(), cells, random() % cells.size());
        // An x from 0 to 799 reaches frames 1 to 40, well past the 24 frames used at the start, so
        // keyframes are dragged over others and beyond them.
        for (int k = 0; k < 5; ++k) drag.hover(double(random() % 800));
        drag.cancel();
        for (const auto& c : channels) {
            const auto& frames = a->keyframes->data.at(plainChannel(c)).localFrames;
            EXPECT_TRUE(std::is_sorted(frames.begin(), frames.end())) << c;
            // Sorting alone would let equal neighbours pass, so this second check makes the order
            // strictly ascending.
            EXPECT_EQ(std::adjacent_find(frames.begin(), frames.end()), frames.end()) << c << " keeps distinct frames";
        }
        // A drag that moved nothing adds no step, and undoing then would take back something older
        // than the drag.
        if (history().undoStack().size() == steps + 1) {
            history().undo();
            EXPECT_EQ(test::storedClipRecords(clip()), before) << "one undo restores the keyframes";
        }
    }
}

// The saved clip, read by sqlite3 and python3's json: a keyframe dragged two frames in "pos" (no
// "x" or "y" written) and a marker added from the cursor popover.
TEST_F(KeyframeRowsTest, TheSavedClipHoldsTheDraggedKeyframesAndTheMarkers) {
    if (test::runShell("command -v sqlite3 && command -v python3") != 0) PEMLARK_MISSING() << "needs sqlite3 and python3";
    open();
    auto a = addGroup("A");
    setKeyframes(*a, "pos", {0, 4, 9});
    editor().mutableEditState().selectedAnimationLayer = GUID("A");
    editor().setCurrentFrame(3);
    TimelineViewController& t = show(20);
    const auto va = rowsOf("A");
    ASSERT_TRUE(va);
    {
        KeyframeDrag drag(*va, history(), {cellAt(*va, {GUID("A"), plainChannel("pos")}, 1)}, 0);
        // Column 7 again, so the second keyframe goes from local frame 4 to 6, which the saved
        // file must show.
        drag.hover(20 * 6 + 3);
        drag.cancel();
    }
    const auto ruler = t.views().ruler.lock();
    ASSERT_TRUE(ruler);
    auto popover = ruler->makeLoopPopover();
    // The source view is set before presenting, so the popover already has its anchor.
    popover->sourceView = ruler->playCursor();
    pemlark::present(t, popover, false);
    // One pass of the window before the search, so that the popover's button can be found by its
    // path.
    window->update();
    auto* marker = dynamic_cast<Button*>(find("timeline/playCursor/marker"));
    ASSERT_TRUE(marker);
    marker->onPress();
    // The files are read by other programs, so the changes must be on disk before the shell
    // commands run.
    ASSERT_TRUE(editor().saveUnsavedChanges());
    const std::filesystem::path clipFile =
        ProjectPaths::projectFolderPath(project->id()) / "Animations" / (clip().id().text() + ".fmanim");
    std::string out;
    // The marker was added with the playhead at frame 3, so its first and last frame are both 3.
    // SQL joins them with a dash, and sqlite3 ends the row with a line break.
    ASSERT_EQ(test::runShell("sqlite3 " + test::shellQuoted(clipFile.string()) +
                                 " \"SELECT json_extract(data, '$.ma[0].s') || '-' || json_extract(data, '$.ma[0].e') FROM animationClip;\"",
                             &out),
              0);
    EXPECT_EQ(out, "3-3\n");
    // The layer keeps its channels as one flat list, name then value in turn, so the even places
    // are zipped with the odd ones to form a dictionary. A missing row raises an error in python3,
    // and the nonzero exit fails the assertion below.
    const std::string script =
        "import json, sqlite3, sys\n"
        "db = sqlite3.connect(sys.argv[1])\n"
        "layer = json.loads(db.execute(\"SELECT data FROM layers WHERE id = 'A'\").fetchone()[0])\n"
        "k = layer['K']\n"
        "channels = dict(zip(k[0::2], k[1::2]))\n"
        "print(channels['pos']['f'], 'x' in channels, 'y' in channels)\n";
    // Emptied so that the next comparison, and the text shown on failure, hold only the script's
    // output.
    out.clear();
    ASSERT_EQ(test::runShell("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted(clipFile.string()), &out), 0)
        << out;
    EXPECT_EQ(out, "[0, 6, 9] False False\n");
}

}  // namespace
}  // namespace pemlark
