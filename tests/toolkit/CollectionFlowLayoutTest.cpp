// The flow layout as a value: rows that wrap at the content width, titles, empty sections,
// separators and backgrounds; index paths; the update animations' start and end frames.
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "tests/toolkit/CollectionTestSupport.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

#include <utility>

#include <array>
#include <optional>

namespace pemlark {
namespace {

using collectiontest::Fixture;
using collectiontest::Model;

// A model whose delegate answers can be set per case.
class FlowModel : public Model {
public:
    // Height given to a section that has no items. The row spacing comes on top of it, so 30 with
    // a spacing of 4 makes a section 34 high.
    double emptyHeight = 0;
    // These answers ignore the section argument, so each section gets the same title, ground and
    // separator. Left unset, a title or background yields no supplementary.
    std::optional<SectionTitleConfig> title;
    std::optional<SectionBackgroundConfig> background;
    bool separator = false;
    // A separator takes its line height plus the padding on both sides: a line of 1 with padding 2
    // occupies 1 + 2 + 2 = 5 points.
    double separatorLine = 1, separatorPadding = 0;
    ui::Color separatorColour = ui::Color(1, 0, 0);
    double heightForEmptySection(CollectionFlowLayout&) override { return emptyHeight; }
    std::optional<SectionTitleConfig> collectionFlowLayoutTitleForSection(int64_t) override { return title; }
    std::optional<SectionBackgroundConfig> collectionFlowLayoutSectionBackgroundForSection(int64_t) override {
        return background;
    }
    bool collectionFlowLayoutShouldShowSeparatorAfterSection(int64_t) override { return separator; }
    double collectionFlowLayoutSeparatorLineHeightAfterSection(int64_t) override { return separatorLine; }
    double collectionFlowLayoutSeparatorPaddingAfterSection(int64_t) override { return separatorPadding; }
    ui::Color collectionFlowLayoutSeparatorColorAfterSection(int64_t) override { return separatorColour; }
};

// The base fixture has already wired up a plain Model, so the constructor body swaps in the
// settable one. Leaving the old data source or delegate behind would have the layout take counts
// from one model and sizes or spacing from another.
struct FlowFixture : Fixture {
    FlowFixture() {
        model = flowModel;
        view->dataSource = flowModel;
        flow().delegate = flowModel;
    }
    // Calls the layout directly rather than through reloadData, so the caller has to set
    // contentWidth first. Each pass fills a new Layout from the model and insets as they stand at
    // that moment.
    CollectionLayout::Layout pass() {
        CollectionLayout::Layout l;
        flow().performLayout(l);
        return l;
    }
    std::shared_ptr<FlowModel> flowModel = std::make_shared<FlowModel>();
};

TEST(CollectionFlowLayout, RowsWrapWhenAnItemWouldPassTheRightEdge) {
    struct Case {
        const char* label;
        double width;
        graphics::Rect second;
    };
    // The first item covers 0 to 60 and the spacing is 10, so the second would span 70 to 130. At
    // 125 it drops to x 0, y 40 (the row spacing is 0); at 130 it stays, because the limit is
    // inclusive.
    for (const Case c : {Case{"125 wide: the second item would end at 130", 125, {{0, 40}, {60, 40}}},
                         Case{"130 wide: an item may end at the edge", 130, {{70, 0}, {60, 40}}}}) {
        SCOPED_TRACE(c.label);
        FlowFixture f;
        f.flowModel->itemSpacingValue = 10;
        f.flowModel->addSection(2, {60, 40}, "a");
        f.flow().contentWidth = c.width;
        const auto l = f.pass();
        ASSERT_EQ(l.itemAttributes.size(), 2u);
        EXPECT_EQ(l.itemAttributes[0].frame, (graphics::Rect{{0, 0}, {60, 40}}));
        EXPECT_EQ(l.itemAttributes[1].frame, c.second);
    }
}

TEST(CollectionFlowLayout, SectionsTitlesSeparatorsAndBackgrounds) {
    FlowFixture f;
    // The order is top, left, bottom, right. contentWidth includes the left and right insets,
    // which leaves 290 - 7 - 3 = 280 for items; a third 100-point item would need 300 and wraps.
    f.view->contentInset = {5, 7, 11, 3};
    f.flowModel->rowSpacingValue = 4;
    f.flowModel->emptyHeight = 30;
    f.flowModel->addSection(3, {100, 40}, "a");  // 290 wide: A = 280, two per row
    f.flowModel->sections.emplace_back();         // empty
    f.flow().contentWidth = 290;

    auto l = f.pass();
    ASSERT_EQ(l.itemsPerSection, (std::vector<int64_t>{3, 0}));
    // Without a title the first row starts right at the top inset. The row spacing follows each
    // row, the last one included: the second row is at 5 + 40 + 4 = 49 and the section is 2 x (40
    // + 4) = 88 high.
    EXPECT_EQ(l.itemAttributes[1].frame, (graphics::Rect{{107, 5}, {100, 40}}));
    EXPECT_EQ(l.itemAttributes[2].frame, (graphics::Rect{{7, 49}, {100, 40}})) << "RS between rows";
    EXPECT_EQ(l.sectionFrames[0], (graphics::Rect{{7, 5}, {290, 88}})) << "two rows, two RS";
    EXPECT_EQ(l.sectionFrames[1], (graphics::Rect{{7, 93}, {290, 34}})) << "RS plus the empty height";
    EXPECT_EQ(l.contentSize, (graphics::Size{290, 93 + 34 + 11}));

    SectionTitleConfig title;
    title.title = "Title";
    title.height = 40;
    title.inset = {10, 10, 10, 10};
    f.flowModel->title = title;
    f.flowModel->separator = true;
    f.flowModel->separatorPadding = 2;
    SectionBackgroundConfig bg;
    bg.inset = {1, 2, 3, 4};
    f.flowModel->background = bg;
    l = f.pass();
    // The order within a section is fixed, so indices 0 to 2 belong to section 0 and index 3 opens
    // section 1, which gets its title although it has no items.
    ASSERT_EQ(l.supplementaryAttributes.size(), 6u) << "title, separator, background per section";
    EXPECT_EQ(l.supplementaryAttributes[0]->id, GUID("col-sec-tit-0"));
    // The title's insets come off its own box: x 7 + 10, y 5 + 10, width 280 - 20, height 40 - 20.
    EXPECT_EQ(l.supplementaryAttributes[0]->frame, (graphics::Rect{{17, 15}, {260, 20}}));
    EXPECT_EQ(l.itemAttributes[0].frame.origin.y, 45) << "items start below the title's whole height";
    EXPECT_EQ(l.supplementaryAttributes[1]->id, GUID("col-sec-sep-0"));
    // The items start at 45 and their rows take 88, which puts the separator at 133.
    EXPECT_EQ(l.supplementaryAttributes[1]->frame, (graphics::Rect{{0, 133}, {290, 5}})) << "full width W at x 0";
    EXPECT_EQ(l.supplementaryAttributes[2]->id, GUID("col-sec-bg-0"));
    // The background covers title, rows and separator: 40 + 88 + 5 = 133 high, less 1 and 3 gives
    // 129. Its width is taken from 290, not from the 280 left for items: 290 - 2 - 4 = 284.
    EXPECT_EQ(l.supplementaryAttributes[2]->frame, (graphics::Rect{{9, 6}, {284, 129}})) << "W less its own insets";
    EXPECT_EQ(l.supplementaryAttributes[3]->id, GUID("col-sec-tit-1"));

    // Both ways of hiding the line drop the supplementary but keep its room: the section is 88 + 0
    // + 4 = 92 high with no line and 88 + 1 + 4 = 93 with a clear one.
    for (const auto& [label, line, colour] : {std::tuple{"line height 0", 0.0, ui::Color(1, 0, 0)},
                                              std::tuple{"clear colour", 1.0, ui::Color::clear()}}) {
        SCOPED_TRACE(label);
        // Title and background go first, so that an empty supplementary list can be put down to
        // the separator alone.
        f.flowModel->title.reset();
        f.flowModel->background.reset();
        f.flowModel->separatorLine = line;
        f.flowModel->separatorColour = colour;
        l = f.pass();
        EXPECT_TRUE(l.supplementaryAttributes.empty());
        EXPECT_EQ(l.sectionFrames[0].size.height, 88 + line + 4) << "the space stays";
    }
}

TEST(CollectionFlowLayout, WithoutItemsOrDataSource) {
    FlowFixture f;
    f.view->contentInset = {5, 0, 11, 0};
    f.view->dataSource.reset();
    f.flow().contentWidth = 200;
    auto l = f.pass();
    // Only the top and bottom insets remain, 5 + 11 = 16, while the width is still the content
    // width.
    EXPECT_EQ(l.contentSize, (graphics::Size{200, 16}));
    EXPECT_TRUE(l.sectionFrames.empty());
}

TEST(CollectionFlowLayout, AnItemWiderThanTheRowIsLaidOutOnItsOwnRowWithALine) {
    FlowFixture f;
    f.flowModel->rowSpacingValue = 6;
    f.flowModel->addSection(1, {500, 40}, "wide");
    f.flow().contentWidth = 300;
    // Has to be in place before the pass whose lines it is asked for.
    const test::LoggedLines log;
    const auto l = f.pass();
    const std::string out = log.text();
    EXPECT_NE(out.find("The cell at index path"), std::string::npos) << out;
    EXPECT_NE(out.find("than the layout width 300"), std::string::npos) << out;
    // The item does not fit even at the start of a row, so it is placed as if it had wrapped once,
    // which adds the spacing of 6. Its width stays 500 and is not cut to 300.
    EXPECT_EQ(l.itemAttributes[0].frame, (graphics::Rect{{0, 6}, {500, 40}})) << "starts RS below the top";
}

TEST(CollectionIndexPath, PreviousAndOrder) {
    // Item counts by section. A path is written {item, section}, so {0, 2} is the first item of
    // the third section.
    const std::array<int64_t, 3> lengths{2, 0, 3};
    EXPECT_EQ((PMIndexPath{0, 0}.previous(lengths)), PMIndexPath::invalid);
    // The step back lands on length - 1 of the section before without looking further, so a
    // section of length 0 gives item -1. Such a path names no item, and a caller has to allow for
    // it.
    EXPECT_EQ((PMIndexPath{0, 2}.previous(lengths)), (PMIndexPath{-1, 1})) << "empty section before";
    EXPECT_EQ((PMIndexPath{0, 1}.previous(lengths)), (PMIndexPath{1, 0}));
    EXPECT_EQ((PMIndexPath{2, 2}.previous(lengths)), (PMIndexPath{1, 2}));
    // The section decides first; items are compared only within the same section.
    EXPECT_LT((PMIndexPath{5, 0}), (PMIndexPath{0, 1}));
    EXPECT_GT((PMIndexPath{1, 1}), (PMIndexPath{0, 1}));
}

// Layout states built by hand: ids "s<section>i<item>" at 40-point rows.
LayoutState stateOf(std::vector<std::vector<std::string>> sections) {
    // The strings passed in become the ids, so one string used in two states is the same item in
    // two places. y runs on across sections: the third item stands at 80 whichever section it is
    // in.
    LayoutState s;
    double y = 0;
    for (size_t sec = 0; sec < sections.size(); ++sec) {
        s.sectionLengths.push_back(int64_t(sections[sec].size()));
        for (size_t i = 0; i < sections[sec].size(); ++i) {
            const PMIndexPath p{int64_t(i), int64_t(sec)};
            s.attributes.insert_or_assign(GUID(sections[sec][i]), ItemAttributes{p, {{0, y}, {100, 40}}, 1});
            s.indexToId.insert_or_assign(p, GUID(sections[sec][i]));
            y += 40;
        }
    }
    return s;
}

TEST(CollectionAnimations, MoveToPreviousAndFade) {
    const CollectionMoveToPreviousAnimation move;
    {
        SCOPED_TRACE("the very first item comes from above itself");
        const LayoutState before = stateOf({{"b"}}), after = stateOf({{"a", "b"}});
        const InsertionUpdate ins{GUID("a"), *after.find(GUID("a"))};
        // There is no item before path {0, 0}, so the start is the item's own frame moved up by
        // its height, 0 - 40.
        EXPECT_EQ(move.initialAttributesFor(ins, before, after), (LayoutAttribs{{{0, -40}, {100, 40}}, 1}));
    }
    {
        SCOPED_TRACE("the first of section 2 after an empty section 1 comes from section 0's last item");
        const LayoutState before = stateOf({{"a", "b"}, {}, {}}), after = stateOf({{"a", "b"}, {}, {"c"}});
        const InsertionUpdate ins{GUID("c"), *after.find(GUID("c"))};
        // From {0, 2} the search passes {-1, 1} and reaches {1, 0}, which is "b" at y 40.
        EXPECT_EQ(move.initialAttributesFor(ins, before, after), (LayoutAttribs{before.find(GUID("b"))->frame, 1}));
    }
    {
        SCOPED_TRACE("an item that did not exist before is passed over");
        const LayoutState before = stateOf({{"a"}}), after = stateOf({{"a", "x", "c"}});
        const InsertionUpdate ins{GUID("c"), *after.find(GUID("c"))};
        // The start must be a place that was on show before. "x" precedes "c" but has no frame in
        // the old state, so the search goes on to "a" at y 0.
        EXPECT_EQ(move.initialAttributesFor(ins, before, after).frame, before.find(GUID("a"))->frame);
    }
    {
        SCOPED_TRACE("a deleted item ends where the item before it now stands");
        const LayoutState before = stateOf({{"z", "a", "b"}}), after = stateOf({{"a"}});
        const DeletionUpdate del{GUID("b"), *before.find(GUID("b"))};
        // The neighbour comes from the old order, where "a" precedes "b", but its frame from the
        // new state, where "a" has moved from y 40 to 0.
        EXPECT_EQ(move.finalAttributesFor(del, before, after), (LayoutAttribs{after.find(GUID("a"))->frame, 1}));
    }
    const LayoutState before = stateOf({{"b"}}), after = stateOf({{"a", "b"}});
    const InsertionUpdate ins{GUID("a"), *after.find(GUID("a"))};
    // With no source animation the item fades in at its own final frame.
    EXPECT_EQ(CollectionFadeAnimation().initialAttributesFor(ins, before, after),
              (LayoutAttribs{after.find(GUID("a"))->frame, 0}));
    EXPECT_EQ(CollectionFadeAnimation(move.copy()).initialAttributesFor(ins, before, after),
              (LayoutAttribs{{{0, -40}, {100, 40}}, 0}))
        << "the source's place at alpha 0";
}

// A model that reloads its view while a cell is made for it, as a screen whose layout pass
// refreshes its list does.
class ReloadingModel : public FlowModel {
public:
    bool reloadInside = false;
    int64_t nestedReloads = 0;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& view, PMIndexPath p) override {
        // The flag is cleared before the nested reload starts; otherwise a cell made during that
        // reload would start another one, without end.
        if (std::exchange(reloadInside, false)) {
            ++nestedReloads;
            view.reloadData(false);
        }
        return FlowModel::collectionViewProCellForItemAt(view, p);
    }
};

TEST(CollectionFlowLayout, AReloadFromInsideAReloadRunsAfterItSoTheBackgroundsFollowTheWidth) {
    Fixture f;
    auto model = std::make_shared<ReloadingModel>();
    f.model = model;
    f.view->dataSource = model;
    f.flow().delegate = model;
    SectionBackgroundConfig bg;
    bg.inset = {0, 5, 0, 5};
    model->background = bg;
    model->addSection(1, {100, 40}, "a");
    f.view->setFrame({{0, 0}, {100, 400}});
    f.view->reloadData(false);
    const auto background = f.view->supplementaryCell(GUID("col-sec-bg-0"));
    ASSERT_TRUE(background);
    EXPECT_EQ(background->frame().size.width, 90);

    // Wider, with a new row whose cell reloads the view while the first reload is applied.
    f.view->setFrame({{0, 0}, {300, 400}});
    model->sections[0].push_back({GUID("a1"), {100, 40}, "a1"});
    model->reloadInside = true;
    f.view->reloadData(false);
    EXPECT_EQ(model->nestedReloads, 1);
    // The same object is expected, so the existing background was moved rather than replaced.
    EXPECT_EQ(f.view->supplementaryCell(GUID("col-sec-bg-0")), background);
    // The width is 300 - 5 - 5 = 290. Both 100-point items now share one row, hence a height of
    // 40.
    EXPECT_EQ(background->frame(), (graphics::Rect{{5, 0}, {290, 40}})) << "the outer reload's move was applied";
    EXPECT_TRUE(f.cell("a1"));
}

}  // namespace
}  // namespace pemlark
