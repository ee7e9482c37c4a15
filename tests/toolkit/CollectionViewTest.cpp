// The collection view on a headless window: the window of live cells and the pools, lookups,
// taps, reload categories, selection, scrolling to items, the offset clamp and auto-scroll.
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "platform/ui/core/Animator.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/toolkit/CollectionTestSupport.hpp"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace pemlark {
namespace {

using collectiontest::Fixture;
using collectiontest::TestCell;

// A delegate that writes what it hears.
class ListRecorder : public CollectionViewProDelegate {
public:
    // Each entry ends in a semicolon, so a comparison with the whole log checks order and count as
    // well as content.
    std::string log;
    void collectionViewProDidTap(CollectionViewPro&, CollectionViewProCell& c) override { log += "tap " + c.id.text() + ";"; }
    void collectionViewProDidSelect(CollectionViewPro&, CollectionViewProCell& c, bool secondary) override {
        log += (secondary ? "select2 " : "select ") + c.id.text() + ";";
    }
    void collectionViewProDidDeselect(CollectionViewPro&, CollectionViewProCell& c) override {
        log += "deselect " + c.id.text() + ";";
    }
    void collectionViewProWillReloadData(CollectionViewPro&) override { log += "will;"; }
    void collectionViewProDidReloadData(CollectionViewPro&) override { log += "did;"; }
};

// Row n covers y 40n to 40n + 40, so the content is 4000 points high and the largest offset is
// 3600. Most numbers in the tests below follow from this.
struct Lists : ::testing::Test, Fixture {
    Lists() {
        model->addSection(100, {300, 40}, "r");  // a 300 x 400 view shows 10 rows
        // The recorder member is declared further down but is initialised before this body runs.
        // Because it is set ahead of the first reload, the log already holds that reload's
        // entries, and tests that compare the whole log clear it first.
        view->delegate = recorder;
        view->reloadData(false);
    }
    std::set<std::string> live() const {
        std::set<std::string> ids;
        for (const auto& [id, c] : view->cells()) ids.insert(id.text());
        return ids;
    }
    std::shared_ptr<ListRecorder> recorder = std::make_shared<ListRecorder>();
};

TEST_F(Lists, LiveCellsAreTheVisibleAreaGrownByThePaddingPlusTheSelection) {
    // The 400-point view plus 100 points of padding ends at 500. Row 12 covers 480 to 520 and
    // meets it; row 13 starts at 520 and does not.
    EXPECT_EQ(live().size(), 13u) << "rows 0-12 meet 0...500";
    EXPECT_TRUE(live().contains("r12"));
    EXPECT_FALSE(live().contains("r13"));
    view->selectCell(GUID("r0"), false);
    // r90 starts at y 3600, far outside the padded area, so only its secondary selection can give
    // it a cell.
    view->selectCell(GUID("r90"), true);
    EXPECT_TRUE(live().contains("r90")) << "a far-away selection gets its cell at once";
    EXPECT_TRUE(cell("r90")->selected);
    // The padded area is now 1900 to 2500. Row 47 covers 1880 to 1920 and just reaches into it,
    // while row 5 ended at 240.
    view->scrollView()->setContentOffset({0, 2000});
    EXPECT_TRUE(live().contains("r0")) << "the primary keeps its cell far out of view";
    EXPECT_TRUE(live().contains("r47"));
    EXPECT_FALSE(live().contains("r5"));
    // The count depends on the order of work: new cells are made first and the old ones are pooled
    // afterwards. If pooling came first, the new rows would have taken those 12 cells out again.
    // r0 is missing from the pool because it is the primary selection.
    EXPECT_EQ(view->cellPool("cell")->pooledElements().size(), 12u) << "rows 1-12 left after the new cells were made";
}

TEST_F(Lists, APoolKeepsAtMostItsCapacityFixedAtRegistration) {
    // The limit is 3 only while the type is registered again. Raising it to 100 straight
    // afterwards shows that the existing pool does not read the option later.
    view->options.maxPooledCellsPerType = 3;
    view->registerCell<TestCell>("cell");
    view->options.maxPooledCellsPerType = 100;
    // This jump takes all 13 live rows out of the area with nothing selected, so far more cells
    // leave than the pool may hold.
    view->scrollView()->setContentOffset({0, 3000});
    EXPECT_EQ(view->cellPool("cell")->capacity(), 3);
    EXPECT_LE(view->cellPool("cell")->pooledElements().size(), 3u);
}

TEST_F(Lists, FindCellTakesTheCellDrawnOnTopAndLeavesRightAndBottomEdgesOut) {
    // Points are given in the scroll view's coordinates, so they match row positions directly
    // while the offset is zero.
    const auto hit = [&](graphics::Point p) {
        auto c = view->findCell(p, *view->scrollView());
        return c ? c->cell->id.text() : std::string("none");
    };
    EXPECT_EQ(hit({10, 45}), "r1");
    EXPECT_EQ(hit({10, 40}), "r1") << "the bottom edge of r0 is r1's top";
    EXPECT_EQ(hit({300, 10}), "none") << "the right edge is outside";
    auto r1 = cell("r1"), r2 = cell("r2");
    // r2 moves from 80 up to 60 and now covers 60 to 100, while r1 still covers 40 to 80. The
    // point at y 70 is inside both, so the result depends on drawing order alone.
    r2->setFrame({{0, 60}, {300, 40}});  // overlaps r1 below 60
    EXPECT_EQ(hit({10, 70}), "r2") << "the later subview";
    // The subview order is unchanged here, which shows that the z position outranks it.
    r1->layer().setZPosition(1);
    EXPECT_EQ(hit({10, 70}), "r1") << "the higher z position";
}

TEST_F(Lists, TapsReachTheDelegateUnlessSwipeActionsAreOut) {
    auto c = cell("r2");
    // The touch is sent to the window, so the point inside the cell has to be converted first.
    const graphics::Point p = c->convertToView(graphics::Point{20, 20}, nullptr);
    ui::test::sendTouch(*window, 1, ui::TouchPhase::began, p, ui::mediaTime());
    wait(0.05);
    ui::test::sendTouch(*window, 1, ui::TouchPhase::ended, p, ui::mediaTime());
    wait(0.5);
    // The log is searched instead of compared because it still holds the entries of the fixture's
    // first reload.
    EXPECT_NE(recorder->log.find("tap r2;"), std::string::npos) << recorder->log;
}

TEST_F(Lists, ReloadCategories) {
    recorder->log.clear();
    view->reloadData(true);
    EXPECT_EQ(recorder->log, "will;did;");
    EXPECT_EQ(view->runningAnimationCount(), 0u) << "nothing changed, nothing animates";
    // The fixture's reload accounts for two, one for placing the cell and one for the reload
    // itself; the reload above adds the third.
    EXPECT_EQ(cell("r0")->refreshes, 3) << "when placed and on every reload";

    struct Case {
        const char* label;
        std::function<void(collectiontest::Model&)> change;
        size_t insertions, deletions, moves;
    };
    // The cases build on each other, since all change the same model. Making r3 taller counts rows
    // 3 to 99, which is 97 moves: r3 keeps its origin, but a changed size is a move too. A new
    // identifier leaves every frame as it was, so nothing moves. The row added on top pushes the
    // 100 existing rows down.
    const Case cases[] = {
        {"a taller item moves itself and every item below", [](auto& m) { m.sections[0][3].size = {300, 50}; }, 0, 0, 97},
        {"a new identifier is a deletion and an insertion", [](auto& m) { m.sections[0][3].id = GUID("new"); }, 1, 1, 0},
        {"an insertion at the top moves everything below",
         [](auto& m) { m.sections[0].insert(m.sections[0].begin(), {GUID("top"), {300, 40}, "top"}); }, 1, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.change(*model);
        view->reloadData(true);
        EXPECT_EQ(view->lastUpdates().insertions.size(), c.insertions);
        EXPECT_EQ(view->lastUpdates().deletions.size(), c.deletions);
        EXPECT_EQ(view->lastUpdates().moves.size(), c.moves);
        // Gives the animations of this case time to run before the next one changes the model.
        wait(0.5);
    }
    model->identified = false;
    // The first reload goes from identified items to unidentified ones. Only the second compares
    // two sets without identifiers, which is the case being checked. The 101 items are the 100
    // rows and the one inserted on top.
    view->reloadData(false);
    view->reloadData(false);
    EXPECT_EQ(view->lastUpdates().insertions.size(), 101u) << "no identifiers: every reload replaces every item";
}

// A cell whose mark is placed by constraints, 5 points in from its edges.
class PinnedCell : public TestCell {
public:
    // The mark joins the cell before the constraints are activated, because they tie it to the
    // anchors of its superview. The right and bottom constants are negative since they count from
    // the cell's far edges: in a cell 300 wide the mark ends at 295.
    static std::shared_ptr<CollectionViewProCell> make() {
        auto cell = std::make_shared<PinnedCell>();
        // Otherwise the mark's own empty frame would become constraints that compete with the four
        // below.
        cell->mark->setTranslatesAutoresizingMaskIntoConstraints(false);
        cell->addSubview(cell->mark);
        ui::LayoutConstraint::activate({cell->mark->leftAnchor().constraint(cell->leftAnchor(), 5),
                                        cell->mark->rightAnchor().constraint(cell->rightAnchor(), -5),
                                        cell->mark->topAnchor().constraint(cell->topAnchor(), 5),
                                        cell->mark->bottomAnchor().constraint(cell->bottomAnchor(), -5)});
        return cell;
    }
    std::shared_ptr<ui::View> mark = std::make_shared<ui::View>();
};

// Reloads its collection view from its own layout, as a screen that fills a list when it is
// first laid out.
class ReloadingHost : public ui::View {
public:
    using ui::View::View;
    // The flag is cleared before the reload starts, so a further layout of the host caused by the
    // reload cannot start another one. It is cleared even when no list is set.
    void layoutSubviews() override {
        ui::View::layoutSubviews();
        if (std::exchange(reloadNext, false) && list) list->reloadData(false);
    }
    std::shared_ptr<CollectionViewPro> list;
    // Good for one layout; it has to be set again for each reload.
    bool reloadNext = false;
};

// Cells a reload makes are laid out when it returns, or, inside the window's layout pass, by the
// time that pass ends, in or out of an animation.
TEST(CollectionLayoutPass, CellsMadeInsideALayoutPassAreLaidOutWhenItEnds) {
    enum class Reload { outsidePass, insidePass, insideAnimatedPass };
    for (const Reload reload : {Reload::outsidePass, Reload::insidePass, Reload::insideAnimatedPass}) {
        SCOPED_TRACE(int(reload));
        dispatch::drainMainQueue();
        auto window = std::make_shared<ui::Window>(graphics::Size{300, 400}, 1);
        auto host = std::make_shared<ReloadingHost>(graphics::Rect{{0, 0}, {300, 400}});
        window->addSubview(host);
        auto list = CollectionViewPro::make({{0, 0}, {300, 400}});
        host->addSubview(list);
        host->list = list;
        list->registerCell("cell", &PinnedCell::make);
        auto model = std::make_shared<collectiontest::Model>();
        model->addSection(20, {300, 40}, "r");
        list->dataSource = model;
        static_cast<CollectionFlowLayout&>(list->layout()).delegate = model;
        // Gets the window's first layout done while reloadNext is still false, so the reload under
        // test happens where the case below puts it.
        window->layoutIfNeeded();
        // The host must be marked as needing layout, or layoutIfNeeded could pass it by and the
        // reload would never run.
        const auto pass = [&] {
            host->reloadNext = true;
            host->setNeedsLayout();
            window->layoutIfNeeded();
        };
        // The animated case runs the same pass as the animation block of a 0.3 second animator.
        // The checks follow at once without waiting, so the frames must already be final when the
        // pass ends.
        if (reload == Reload::outsidePass) list->reloadData(false);
        else if (reload == Reload::insidePass) pass();
        else ui::Animator::make(0.3, ui::AnimationCurve::linear, pass)->startAnimation();
        EXPECT_EQ(list->cells().size(), 13u) << "rows 0-12 meet 0...500";
        for (const auto& [id, c] : list->cells()) {
            const auto& cell = dynamic_cast<PinnedCell&>(*c);
            EXPECT_EQ(cell.frame().size, (graphics::Size{300, 40})) << id.text();
            // Five points off each side of a 300 x 40 cell leave 290 x 30. A cell that was sized
            // but not laid out would still have its mark at the old frame.
            EXPECT_EQ(cell.mark->frame(), (graphics::Rect{{5, 5}, {290, 30}})) << id.text();
        }
    }
}

TEST_F(Lists, NonAnimatedReloadsStopRunningAnimationsAtTheirEnd) {
    model->sections[0].erase(model->sections[0].begin());
    view->reloadData(true);
    ASSERT_GT(view->runningAnimationCount(), 0u);
    // The second row goes while the cells are still animating from the first deletion, so the
    // plain reload has running animations to end.
    model->sections[0].erase(model->sections[0].begin());
    view->reloadData(false);
    for (const auto& [id, c] : view->cells()) {
        EXPECT_FALSE(view->hasRunningAnimation(id));
        // Ending an animation is not enough: the cell must stand where the newest layout puts it,
        // not where the interrupted animation was heading.
        EXPECT_EQ(c->frame(), *view->cellAttributesFrame(id));
        // A z position left over from an animation would also change which cell findCell returns.
        EXPECT_EQ(c->layer().zPosition(), 0);
    }
}

TEST_F(Lists, Selection) {
    recorder->log.clear();
    view->selectCell(GUID("r1"), false);
    view->selectCell(GUID("r1"), false);
    EXPECT_EQ(recorder->log, "select r1;") << "selecting the primary again tells nobody";
    view->selectCell(GUID("gone"), false);
    EXPECT_EQ(recorder->log, "select r1;deselect r1;") << "an item not laid out clears the primary";
    EXPECT_FALSE(view->primarySelection());

    recorder->log.clear();
    view->deselectCell(GUID("r4"));
    EXPECT_EQ(recorder->log, "deselect r4;") << "a live cell hears it, selected or not";
    recorder->log.clear();
    // The primary was cleared above and nothing is selected as secondary, so there is nobody to
    // tell, although 13 cells are live.
    view->deselectAllCells();
    EXPECT_EQ(recorder->log, "");

    view->selectCell(GUID("r0"), false);
    // The rectangle covers y 40 to 80. It contains r1 and only touches r0, which ends at 40, and
    // r2, which starts at 80. r0 would count too if it were not the primary.
    view->secondarySelectCells({{0, 40}, {10, 40}}, false);  // touches r0's bottom and r2's top
    EXPECT_EQ(view->secondarySelection(), (std::unordered_set<GUID>{GUID("r1"), GUID("r2")}))
        << "touching edges count; the primary never joins";
    // This covers 205 to 215, inside r5 alone, so r5 joins r1 and r2.
    view->secondarySelectCells({{0, 205}, {10, 10}}, false);
    EXPECT_EQ(view->secondarySelection().size(), 3u) << "without deselectOther a rectangle only adds";
    view->secondarySelectCells({{0, 205}, {10, 10}}, true);
    EXPECT_EQ(view->secondarySelection(), (std::unordered_set<GUID>{GUID("r5")}));

    recorder->log.clear();
    view->setSecondarySelection(view->secondarySelection());
    EXPECT_EQ(recorder->log, "") << "the same set changes nothing";
    view->setSecondarySelection({GUID("r6"), GUID("nowhere")});
    EXPECT_EQ(view->secondarySelection(), (std::unordered_set<GUID>{GUID("r6")})) << "items not laid out are ignored";

    // Nothing was erased earlier in this test, so index 6 is still r6. The selection is kept by
    // identifier: an unknown item cannot enter it, but one that is already in stays when its row
    // goes.
    model->sections[0].erase(model->sections[0].begin() + 6);
    view->reloadData(false);
    EXPECT_TRUE(view->secondarySelection().contains(GUID("r6"))) << "a deleted item stays selected";
    EXPECT_TRUE(cell("r0")->selected && !cell("r0")->secondary) << "reloads show the selection again";
}

TEST_F(Lists, ScrollToAlignmentsAndTheOffsetClamp) {
    view->scrollTo(GUID("nowhere"), false, CollectionViewPro::ScrollAlignment::auto_, false);
    EXPECT_EQ(view->scrollView()->contentOffset().y, 0);
    // r10 covers 400 to 440 and the visible area ends at 400, so they share only an edge. With
    // true as the second argument that is enough to stay put.
    view->scrollTo(GUID("r10"), true, CollectionViewPro::ScrollAlignment::auto_, false);
    EXPECT_EQ(view->scrollView()->contentOffset().y, 0) << "r10's top touches the visible area";
    // r30 covers 1200 to 1240. Bringing its bottom to the bottom of the 400-point view takes an
    // offset of 840, whereas showing it at the top would take 1200.
    view->scrollTo(GUID("r30"), false, CollectionViewPro::ScrollAlignment::auto_, false);
    EXPECT_EQ(view->scrollView()->contentOffset().y, 1240 - 400) << "the least move: r30's bottom at the bottom";

    // r50 grows by 760 points, which makes the content 4760 high. Its top stays at 50 * 40 = 2000.
    model->sections[0][50].size = {300, 800};
    view->reloadData(false);
    view->scrollTo(GUID("r50"), false, CollectionViewPro::ScrollAlignment::topEdge, false);
    EXPECT_EQ(view->scrollView()->contentOffset().y, 2000) << "an item twice the view's height shows its top";

    struct Case {
        graphics::Point offset, expected;
    };
    auto& scroll = *view->scrollView();
    // The largest y offset is 4760 - 400 = 4360. The content is as wide as the view, so every x
    // offset is clamped to 0, while the y of 100 in the last case is in range and stays.
    for (const Case c : {Case{{-5, -10}, {0, 0}}, Case{{0, 999999}, {0, 4760 - 400}}, Case{{50, 100}, {0, 100}}}) {
        scroll.setContentOffset(c.offset);
        clampContentOffsetToContentSize(scroll);
        EXPECT_EQ(scroll.contentOffset(), c.expected);
    }

    view->options.resetsScrollOffsetAfterContentSizeChange = true;
    scroll.setContentOffset({0, 3000});
    // 59 rows of 40 and the one of 800 make 3160, so the largest offset drops to 2760 and the old
    // 3000 no longer fits.
    model->sections[0].resize(60);
    view->reloadData(false);
    EXPECT_EQ(scroll.contentOffset().y, 60 * 40 + 760 - 400) << "the old offset clamped into the shrunk content";
}

TEST_F(Lists, AutoScrollVelocityAndTicks) {
    struct Case {
        graphics::Point at, velocity;
    };
    // The expected values fit 0.04 for each point of depth into a zone 80 points deep along each
    // edge. At y 40 the depth is 40, giving -1.6; on the bottom edge it is 80, giving 3.2; 100
    // points beyond that edge it is 180, giving 7.2. The centre is outside every zone.
    for (const Case c : {Case{{150, 40}, {0, -1.6}}, Case{{150, 200}, {0, 0}}, Case{{150, 400}, {0, 3.2}},
                         Case{{0, 200}, {-3.2, 0}}, Case{{150, 500}, {0, 7.2}}}) {
        const auto v = view->autoScrollVelocity(c.at);
        EXPECT_NEAR(v.x, c.velocity.x, 1e-12);
        EXPECT_NEAR(v.y, c.velocity.y, 1e-12);
    }
    // With the scroll view's own pan off, only auto-scroll can move the offset when the touch
    // below is dragged.
    view->scrollView()->panGestureRecognizer()->setEnabled(false);
    auto pan = std::make_shared<PanGestureRecognizer>();
    window->addGestureRecognizer(pan);
    view->trackForAutoScroll(*pan, true);
    ASSERT_TRUE(view->isAutoScrolling());
    wait(0.1);
    EXPECT_EQ(view->scrollView()->contentOffset().y, 0) << "no velocity before the recogniser reports";

    ui::test::sendTouch(*window, 7, ui::TouchPhase::began, {150, 200}, ui::mediaTime());
    // Seven moves, from 210 to 390, bring the finger into the zone at the bottom edge.
    for (double y = 210; y <= 390; y += 30) {
        wait(0.016);
        ui::test::sendTouch(*window, 7, ui::TouchPhase::moved, {150, y}, ui::mediaTime());
    }
    // No touch events are sent during these waits, so the scrolling has to go on by its own ticks.
    for (int i = 0; i < 30; ++i) wait(0.016);
    EXPECT_GT(view->scrollView()->contentOffset().y, 20) << "a finger resting in the edge zone keeps moving it";
    // Ten points short of the limit of 3600, so a few ticks reach it and an unclamped step would
    // show as a larger offset.
    view->scrollView()->setContentOffset({0, 3590});
    for (int i = 0; i < 10; ++i) wait(0.016);
    EXPECT_EQ(view->scrollView()->contentOffset().y, 3600) << "never beyond the content";
    ui::test::sendTouch(*window, 7, ui::TouchPhase::ended, {150, 390}, ui::mediaTime());
    wait(0.05);
    EXPECT_FALSE(view->isAutoScrolling()) << "the recogniser ending ends it";

    // Ending the tracking twice, and ending an auto-scroll that has already stopped, must both do
    // no harm.
    view->trackForAutoScroll(*pan, false);
    view->trackForAutoScroll(*pan, false);
    view->endAutoScroll();
    EXPECT_FALSE(view->isAutoScrolling());
}

class UntappableCell final : public CollectionViewProCell {
public:
    using CollectionViewProCell::CollectionViewProCell;
    // Turning taps down is what keeps the tap recogniser from being installed, as the test below
    // checks.
    [[nodiscard]] bool handlesTaps() const override { return false; }
};

TEST_F(Lists, CellsWithoutTapsOrSwipesInstallNothing) {
    view->registerCell<UntappableCell>("plain");
    // The index path is that of the first row, so the new cell is named r0 even though a live cell
    // of another type already shows that row.
    auto plain = view->dequeueReusableCell("plain", {0, 0});
    EXPECT_FALSE(plain->tapRec());
    EXPECT_FALSE(plain->getTapLocation());
    EXPECT_FALSE(plain->swipeController());
    EXPECT_TRUE(cell("r0")->tapRec());
    EXPECT_EQ(plain->id, GUID("r0")) << "dequeueing gives the cell its identity";
}

TEST(CollectionViewDeathTest, ProgrammingErrorsStopTheProgram) {
    // In this style the child process starts the test program afresh and runs up to the statement,
    // instead of only forking, which matters once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The fixture is built inside the statement, so it exists only in the child process that is
    // expected to die.
    EXPECT_DEATH(
        {
            Fixture f;
            f.view->dequeueReusableCell("unknown", {0, 0});
        },
        "No cell type is registered for the identifier unknown!");
    EXPECT_DEATH(
        {
            CollectionLayout base;
            (void)base.supplementaryCell(nullptr);
        },
        "Abstract function");
}

}  // namespace
}  // namespace pemlark
