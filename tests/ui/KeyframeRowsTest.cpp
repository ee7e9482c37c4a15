// The keyframe rows of keyframe mode: where the diamond cells sit in discrete and continuous
// display, the highlight bands of selected rows, the property row under a y, and over a real editor
// the selection kept in step with the project (taps, second taps that ask for the keyframe actions,
// the rubber band, a changed keyframe count) and the touch area left of the rows.
#include "engine/ui/timeline/LayerKeyframesView.hpp"

#include "engine/core/Theme+Current.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/toolkit/panels/SlidingPanelView.hpp"
#include "engine/ui/timeline/KeyframeRowsGeometry.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/LayoutConstraint.hpp"
#include "platform/ui/MediaTime.hpp"
#include "tests/ui/TimelinePanelFixture.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace pemlark {
namespace {

using namespace timeline;

KeyframeChannel plainChannel(const std::string& name) { return KeyframeChannel::channel(name); }

TEST(KeyframeRowsGeometry, CellsFillTheirColumnOrCentreOnItsLeftEdge) {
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
        EXPECT_NEAR(r.origin.x, c.cell.origin.x, 1e-9) << c.frame << " at " << c.width;
        EXPECT_EQ(r.origin.y, c.cell.origin.y);
        EXPECT_NEAR(r.size.width, c.cell.size.width, 1e-9);
        EXPECT_EQ(r.size.height, 30);
    }
    EXPECT_NEAR(keyframeCellWidth(10), 12 * std::sqrt(2.0), 1e-12);
}

TEST(KeyframeRowsGeometry, RowsLayOutTheirKeyframesAndRowsWithoutAnEntryStayEmpty) {
    KeyframeUIState::KeyframesInLayer rows;
    const KeyframeTrack a{GUID("L"), plainChannel("pos")}, b{GUID("L"), plainChannel("rot")}, c{GUID("L"), plainChannel("op")};
    rows.visiblePropertiesOrGroups = {a, b, c};
    rows.keyframes[a] = {{GUID("L"), 0, 1}, {GUID("L"), 6, 7}};
    rows.keyframes[c] = {{GUID("L"), 9, 10}};
    const KeyframeRowsLayout l = layoutKeyframeRows(rows, 20, false);
    ASSERT_EQ(l.items.size(), 3u);
    EXPECT_EQ(l.items[1].indexPath, (PMIndexPath{1, 0}));
    EXPECT_EQ(l.items[1].frame, (graphics::Rect{{120, 0}, {20, 30}}));
    EXPECT_EQ(l.items[2].indexPath, (PMIndexPath{0, 2}));
    EXPECT_EQ(l.itemsPerSection, (std::vector<int64_t>{2, 0, 1}));
    EXPECT_EQ(l.sectionFrames[0], (graphics::Rect{{0, 0}, {140, 30}}));
    EXPECT_EQ(l.sectionFrames[1], (graphics::Rect{{0, 30}, {0, 30}})) << "a row without an entry is zero wide";
    EXPECT_EQ(l.contentSize, (graphics::Size{200, 90}));
    EXPECT_TRUE(layoutKeyframeRows({}, 20, false).items.empty());

    EXPECT_EQ(propertyRowAtY(-40, 3), 0) << "above the first row";
    EXPECT_EQ(propertyRowAtY(45, 3), 1);
    EXPECT_EQ(propertyRowAtY(400, 3), 2) << "below the last row";
    EXPECT_EQ(propertyRowAtY(10, 0), -1) << "no rows";
    EXPECT_EQ(propertyHighlightFrame({5, 8}, 1, 20), (graphics::Rect{{80, 30}, {80, 30}})) << "frames 5 to 8";
    EXPECT_EQ(keyframeItemId(KeyframeTrack{GUID("L"), KeyframeChannel::indexChannel("cp", 2)}, 7), GUID("Lcp.27"));
    EXPECT_EQ(keyframeCount(rows), 3);
}

class KeyframeRowsTest : public test::TimelinePanelFixture {
protected:
    TimelineViewController& show(double frameWidth) {
        TimelineViewController& t = TimelinePanelFixture::show({1280, 424});
        setTimelineState(TimelineMode::keyframes, frameWidth);
        return t;
    }
    std::shared_ptr<LayerKeyframesView> rowsOf(const std::string& layer) {
        for (const auto& [id, v] : timeline.lock()->rows()->supplementaryCells())
            if (auto k = std::dynamic_pointer_cast<LayerKeyframesView>(v); k && k->layerId == GUID(layer)) return k;
        return nullptr;
    }
    std::shared_ptr<CollectionViewProCell> cellAt(LayerKeyframesView& v, const KeyframeTrack& track, int64_t item) {
        return v.collectionView()->cell(keyframeItemId(track, item));
    }

};

TEST_F(KeyframeRowsTest, TheSelectedLayersRowsShowTheirKeyframesHighlightsAndKeepTheSelection) {
    open();
    auto a = addGroup("A");
    setKeyframes(*a, "pos", {0, 4, 9});
    setKeyframes(*a, "rot", {2});
    auto b = addGroup("B");
    setKeyframes(*b, "op", {1});
    ProjectEditState& state = editor().editState();
    state.selectedAnimationLayer = GUID("A");
    state.secondarySelectedAnimationLayers = {GUID("B")};
    const KeyframeTrack pos{GUID("A"), plainChannel("pos")}, rot{GUID("A"), plainChannel("rot")};
    state.selectedChannelsOrGroups = {pos};
    TimelineViewController& t = show(20);
    const auto va = rowsOf("A"), vb = rowsOf("B");
    ASSERT_TRUE(va && vb);
    ASSERT_TRUE(va->collectionView());
    EXPECT_EQ(va->collectionView()->layoutState().attributes.size(), 4u);
    const auto f = va->collectionView()->cellAttributesFrame(keyframeItemId(pos, 1));
    ASSERT_TRUE(f);
    EXPECT_EQ(*f, (graphics::Rect{{80, 0}, {20, 30}})) << "frame 5's column";
    ASSERT_EQ(va->selectedPropertyHighlights().size(), 1u) << "one band behind the selected row";
    EXPECT_EQ(va->selectedPropertyHighlights()[0]->frame().origin.y, 0);
    EXPECT_TRUE(vb->selectedPropertyHighlights().empty()) << "only the selected layer shows bands";
    EXPECT_EQ(vb->numberOfKeyframesDuringPreviousRefresh(), 0);

    // A tap on an unselected keyframe selects it alone, keeps only its row, offers nothing.
    auto cell = cellAt(*va, pos, 1);
    ASSERT_TRUE(cell);
    va->collectionViewProDidTap(*va->collectionView(), *cell);
    EXPECT_EQ(editor().currentFrame(), 5);
    EXPECT_EQ(state.selectedKeyframeIndices.at(pos), (std::unordered_set<int64_t>{1}));
    wait(0.2);
    EXPECT_FALSE(t.lastKeyframeActionsRequest);
    settle();
    EXPECT_EQ(state.selectedKeyframeIndices.at(pos), (std::unordered_set<int64_t>{1})) << "kept by the refresh";
    EXPECT_TRUE(std::dynamic_pointer_cast<KeyframeCell>(cellAt(*va, pos, 1))->isSelected());

    // The same keyframe again: after the tap delay, the keyframe actions for its frame.
    cell = cellAt(*va, pos, 1);
    va->collectionViewProDidTap(*va->collectionView(), *cell);
    EXPECT_FALSE(t.lastKeyframeActionsRequest) << "not before the delay";
    wait(0.15);
    ASSERT_TRUE(t.lastKeyframeActionsRequest);
    EXPECT_EQ(t.lastKeyframeActionsRequest->tracks, std::vector<KeyframeTrack>{pos});
    EXPECT_EQ(t.lastKeyframeActionsRequest->absoluteFrames, (std::pair<int64_t, int64_t>{5, 5}));
    EXPECT_TRUE(t.lastKeyframeActionsRequest->onKeyframe);
    EXPECT_FALSE(t.lastKeyframeActionsRequest->useCurrentFrame);

    // A row no longer selected drops its keyframes at the next refresh.
    state.selectedChannelsOrGroups = {rot};
    settle();
    EXPECT_TRUE(state.selectedKeyframeIndices.empty());
    EXPECT_EQ(va->numberOfKeyframesDuringPreviousRefresh(), 4);

    // A changed keyframe count drops the selection even in unchanged rows.
    state.selectedChannelsOrGroups = {pos, rot};
    cell = cellAt(*va, rot, 0);
    ASSERT_TRUE(cell);
    va->collectionView()->selectCell(cell->id, true);
    va->collectionViewProDidSelect(*va->collectionView(), *cell, true);
    settle();
    EXPECT_EQ(state.selectedKeyframeIndices.count(rot), 1u);
    setKeyframes(*a, "pos", {0, 4, 9, 12});
    settle();
    EXPECT_TRUE(state.selectedKeyframeIndices.empty()) << "items follow positions";
}

TEST_F(KeyframeRowsTest, TheRubberBandSelectsKeyframesAndTheRowsItSpans) {
    open();
    auto a = addGroup("A");
    setKeyframes(*a, "pos", {0, 4, 9});
    setKeyframes(*a, "rot", {2, 4});
    setKeyframes(*a, "op", {8});
    ProjectEditState& state = editor().editState();
    state.selectedAnimationLayer = GUID("A");
    show(20);
    const auto va = rowsOf("A");
    ASSERT_TRUE(va);
    state.selectedChannelsOrGroups.clear();
    va->selectKeyframesIn({{70, 10}, {40, 40}});  // frames 4 to 6 of rows pos and rot
    const KeyframeTrack pos{GUID("A"), plainChannel("pos")}, rot{GUID("A"), plainChannel("rot")};
    EXPECT_EQ(state.selectedChannelsOrGroups, (ProjectEditState::TrackSet{pos, rot}));
    const auto& selected = va->collectionView()->secondarySelection();
    EXPECT_EQ(selected, (std::unordered_set<GUID>{keyframeItemId(pos, 1), keyframeItemId(rot, 1)}));
    va->selectKeyframesIn({{0, -50}, {10, 10}});
    EXPECT_TRUE(state.selectedChannelsOrGroups.contains(pos)) << "above the rows: the first";
    state.selectedAnimationLayer = GUID("none");
    state.selectedChannelsOrGroups.clear();
    va->selectKeyframesIn({{0, 0}, {400, 90}});
    EXPECT_TRUE(state.selectedChannelsOrGroups.empty()) << "another layer selected: nothing";
}

TEST_F(KeyframeRowsTest, ATapOnTheEmptyRowAtTheCurrentFrameOffersTheRowsActions) {
    open();
    auto a = addGroup("A");
    setKeyframes(*a, "pos", {0, 9});
    ProjectEditState& state = editor().editState();
    state.selectedAnimationLayer = GUID("A");
    const KeyframeTrack pos{GUID("A"), plainChannel("pos")};
    state.selectedChannelsOrGroups = {pos};
    editor().setCurrentFrame(4);
    TimelineViewController& t = show(20);
    const auto va = rowsOf("A");
    ASSERT_TRUE(va);
    va->collectionViewProDidTapScrollView(*va->collectionView(), {20 * 3 + 5, 10});
    wait(0.15);
    ASSERT_TRUE(t.lastKeyframeActionsRequest);
    EXPECT_EQ(t.lastKeyframeActionsRequest->absoluteFrames, (std::pair<int64_t, int64_t>{4, 4}));
    EXPECT_FALSE(t.lastKeyframeActionsRequest->onKeyframe);
    EXPECT_EQ(t.lastKeyframeActionsRequest->sourceRect, (graphics::Rect{{70, 15}, {0, 0}})) << "the current frame's middle";
    t.lastKeyframeActionsRequest.reset();
    va->collectionViewProDidTapScrollView(*va->collectionView(), {20 * 7 + 5, 10});
    wait(0.15);
    EXPECT_EQ(editor().currentFrame(), 8);
    EXPECT_FALSE(t.lastKeyframeActionsRequest) << "another frame: the frame moves, nothing opens";
}

TEST_F(KeyframeRowsTest, InContinuousDisplayTouchesReachTheFirstFramesKeyframeLeftOfTheRows) {
    open();
    auto a = addGroup("A");
    setKeyframes(*a, "pos", {0, 3});
    editor().editState().selectedAnimationLayer = GUID("A");
    show(10);
    const auto va = rowsOf("A");
    ASSERT_TRUE(va);
    EXPECT_TRUE(va->continuous());
    EXPECT_TRUE(va->pointInside({-11, 10}));
    EXPECT_FALSE(va->pointInside({-13, 10}));
    const auto hit = va->hitTest({-8, 10});
    ASSERT_TRUE(hit);
    EXPECT_EQ(std::dynamic_pointer_cast<KeyframeCell>(hit), std::dynamic_pointer_cast<KeyframeCell>(
                                                             cellAt(*va, {GUID("A"), plainChannel("pos")}, 0)));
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
    ProjectEditState& state = editor().editState();
    state.selectedAnimationLayer = GUID("bounce");
    const KeyframeTrack pos{GUID("bounce"), plainChannel("pos")};
    state.selectedChannelsOrGroups = {pos};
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

}  // namespace
}  // namespace pemlark
