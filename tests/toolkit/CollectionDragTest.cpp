// Drags within and between collection views through touch sequences on the stepped clock:
// what a press drags, drop intents over cells and empty areas, the placeholder and the hidden
// dragged rows, forbidden drops, drops to the placeholder that reorder the owner's rows, and a
// drag handed over to another list and back.
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/toolkit/CollectionTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace pemlark {
namespace {

using collectiontest::Item;
using collectiontest::Model;
using collectiontest::TestCell;

// The owner of one list: drags any row it is not told to refuse, proposes insertion above or
// below the hovered row, and moves the dragged rows where the drop says.
class ListOwner : public collectiontest::InsertingOwner {
public:
    explicit ListOwner(std::shared_ptr<Model> model) : model(std::move(model)) {}
    std::shared_ptr<Model> model;
    std::shared_ptr<Model> source;  // the other list's rows, for drops handed over
    std::unordered_set<GUID> refuse;
    bool forbidAll = false;
    // Weak, so the owner doesn't keep the other list alive. While it is unset, no list is offered
    // for a hand-over.
    std::weak_ptr<CollectionViewPro> other;  // takes drops right of x = 300 in the window
    std::string log;

    std::shared_ptr<DragData> collectionViewProDragDataFor(CollectionViewPro& view, CollectionViewProCell& cell,
                                                           graphics::Point p) override {
        // Returning null takes this one row out of the drag. When it happens for all the rows
        // concerned, no drag starts.
        if (refuse.contains(cell.id)) return nullptr;
        return InsertingOwner::collectionViewProDragDataFor(view, cell, p);
    }
    void collectionViewProDidCancelDragWith(CollectionViewPro&, CollectionDragSession*) override { log += "cancel;"; }
    void collectionViewProDidFinishDragSession(CollectionViewPro&) override { log += "finish;"; }
    std::shared_ptr<CollectionViewPro> collectionViewProOtherDropDelegateForDragLocation(CollectionViewPro& view,
                                                                                       graphics::Point location,
                                                                                       ui::View&) override {
        auto o = other.lock();
        if (!o) return nullptr;
        if (location.x > 300) return o;
        // Left of the boundary the view names itself. That explicit answer is what brings a drag
        // back after it has been handed over.
        return std::static_pointer_cast<CollectionViewPro>(view.shared_from_this());
    }
    std::shared_ptr<CollectionViewDropProposal> collectionViewProDropProposalFor(CollectionViewPro& view,
                                                                                CollectionViewProCell& cell,
                                                                                CollectionDragSession& s) override {
        // For a forbidden drop, and over a row that is itself being dragged, the default proposal
        // of the base class applies instead of an insertion above or below.
        if (forbidAll || view.isDraggedOrAssociated(cell.id))
            return CollectionViewProDropDelegate::collectionViewProDropProposalFor(view, cell, s);
        return InsertingOwner::collectionViewProDropProposalFor(view, cell, s);
    }
    void collectionViewProPerformDropWith(CollectionViewPro&, CollectionViewProDropCoordinator& c) override {
        // The intent is logged as its number, the target as its identifier or a dash when the drop
        // hits no cell. An insertion after r3 in the first section reads "drop 1 r3 s0;".
        log += "drop " + std::to_string(int(c.dropIntent)) + " " + (c.destinationCellId ? c.destinationCellId->text() : "-") +
               " s" + std::to_string(c.destinationSection) + ";";
        // With a source set, dragged rows may come from either model. Both are passed so that a
        // row handed over also leaves the list it came from.
        if (source)
            collectiontest::moveDraggedRows(c, *model, {model.get(), source.get()});
        else
            collectiontest::moveDraggedRows(c, *model, {model.get()});
        c.dropAutomatic();
        // The second call is deliberate: a repeated drop must not move the rows or report the end
        // again.
        c.dropAutomatic();
    }
};

std::string order(const Model& m, size_t section = 0) {
    std::string s;
    for (const Item& i : m.sections[section]) s += i.title + " ";
    return s;
}

struct ListDrags : ::testing::Test, collectiontest::Fixture {
    ListDrags() : Fixture({600, 400}) {
        // The list fills the left half of the 600-point window. The right half stays free for the
        // second list of the hand-over test.
        view->setFrame({{0, 0}, {300, 400}});
        view->scrollView()->setFrame(view->bounds());
        // Six rows of 40 points end at y 240. The empty second section below them gives a drop
        // target without any cell.
        model->addSection(6, {300, 40}, "r");
        model->addSection(0, {300, 40}, "e");
        view->dragDelegate = owner;
        view->dropDelegate = owner;
        view->dragController().random.seed(3);
        // In this mode dragged rows leave the layout, so the rows below close up. The placeholder
        // frames expected in the tests depend on that.
        flow().hiddenCellMode = CollectionFlowLayout::Hide{};
        view->reloadData(false);
    }
    graphics::Point rowPoint(const std::string& id, double y = 20) {
        // The point comes from where the cell stands now, in window coordinates, so it must be
        // asked for again after rows have shifted. The row has to be live, because its cell is
        // dereferenced.
        return cell(id)->convertToView(graphics::Point{150, y}, nullptr);
    }
    void press(graphics::Point p) {
        finger = p;
        // A new touch number for each press; moveTo() and lift() go on with the same one.
        ui::test::sendTouch(*window, ++touch, ui::TouchPhase::began, p, ui::mediaTime());
        // The finger rests for 0.6 s, long enough for the press to become a drag session.
        wait(0.6);
    }
    void moveTo(graphics::Point p) {
        // in steps of at most 20 points, as a finger moves
        while (std::hypot(p.x - finger.x, p.y - finger.y) > 20) {
            // k shortens the step to 20 points along the straight line. A way of 70 points becomes
            // three steps of 20 and a last one of 10, each 16 ms apart.
            const double k = 20 / std::hypot(p.x - finger.x, p.y - finger.y);
            finger = {finger.x + (p.x - finger.x) * k, finger.y + (p.y - finger.y) * k};
            wait(0.016);
            ui::test::sendTouch(*window, touch, ui::TouchPhase::moved, finger, ui::mediaTime());
        }
        finger = p;
        wait(0.016);
        ui::test::sendTouch(*window, touch, ui::TouchPhase::moved, finger, ui::mediaTime());
    }
    void lift() {
        wait(0.016);
        ui::test::sendTouch(*window, touch, ui::TouchPhase::ended, finger, ui::mediaTime());
        // A second for the drop or cancel animation, so the tests see the final state.
        wait(1.0);
    }
    // Valid only while a drag is on, so tests check dragSession() first.
    CollectionDragSession& session() { return *view->dragSession(); }

    // Built from the model of the fixture base, which exists by then, and ready before the
    // constructor body sets it as delegate.
    std::shared_ptr<ListOwner> owner = std::make_shared<ListOwner>(model);
    graphics::Point finger;
    uint64_t touch = 0;
};

TEST_F(ListDrags, APressDragsItsCellOrTheWholeSelectionFarthestFirst) {
    view->selectCell(GUID("r0"), false);
    view->selectCell(GUID("r4"), true);
    view->selectCell(GUID("r2"), true);
    // r1 isn't part of the selection, so the three selected rows must stay out of this drag.
    press(rowPoint("r1"));
    ASSERT_TRUE(view->dragSession());
    EXPECT_EQ(session().draggedIds, (std::unordered_set<GUID>{GUID("r1")})) << "an unselected row drags alone";
    lift();

    press(rowPoint("r2"));
    ASSERT_TRUE(view->dragSession());
    std::string items;
    for (const auto& i : session().dragItems) items += i->id.text() + (i->isMainDragItem ? "* " : " ");
    // r0 and r4 are both two rows away from r2, so the distance alone doesn't separate them; r2,
    // at distance 0, comes last and is the main item.
    EXPECT_EQ(items, "r0 r4 r2* ") << "farthest first, the pressed row last";
    lift();

    owner->refuse = {GUID("r0"), GUID("r2"), GUID("r4")};
    press(rowPoint("r2"));
    EXPECT_FALSE(view->dragSession()) << "no drag data for any: no drag";
    EXPECT_EQ(view->dragController().state(), DragState::idle);
}

TEST_F(ListDrags, HoverIntentsPlaceholderAndHiddenRows) {
    const graphics::Size before = view->scrollView()->contentSize();
    press(rowPoint("r1"));
    // A move of 15 points within the row, enough to turn the lifted session into a running drag.
    moveTo(rowPoint("r1", 35));
    wait(0.5);
    ASSERT_TRUE(view->hasDragSessionAndDragHasBegun());
    moveTo(rowPoint("r3", 10));
    EXPECT_FALSE(view->layoutState().find(GUID("r1"))) << "the dragged row is left out";
    EXPECT_EQ(session().currentDropIntent, CollectionViewDropProposalIntent::insertAt) << "upper half";
    EXPECT_EQ(session().currentDropTarget->id, GUID("r3"));
    ASSERT_TRUE(view->layoutState().dropPlaceholderFrame);
    // With r1 gone, r0 takes 0 to 40 and r2 takes 40 to 80, so the space in front of r3 starts at
    // 80. Below r3 it starts at 120, as checked further down.
    EXPECT_EQ(*view->layoutState().dropPlaceholderFrame, (graphics::Rect{{0, 80}, {300, 40}}))
        << "in front of r3, where r3 stood once r1 left";
    EXPECT_EQ(view->scrollView()->contentSize(), before) << "the content keeps its size during the drag";

    wait(0.5);
    moveTo(rowPoint("r3", 30));
    EXPECT_EQ(session().currentDropIntent, CollectionViewDropProposalIntent::insertAfter) << "lower half";
    EXPECT_EQ(*view->layoutState().dropPlaceholderFrame, (graphics::Rect{{0, 120}, {300, 40}}));

    // Switched during the drag, so the next move has to replace an accepted proposal by a
    // forbidden one, hide the placeholder and fade the preview.
    owner->forbidAll = true;
    view->options.dragItemAlphaForForbiddenDrop = 0.4;
    wait(0.5);
    moveTo(rowPoint("r4"));
    EXPECT_EQ(session().currentDropIntent, CollectionViewDropProposalIntent::forbidden);
    EXPECT_FALSE(session().showDropPlaceholder);
    EXPECT_EQ(view->dragController().dragSession()->dragPreviews.front().view->alpha(), 0.4);

    wait(0.5);
    moveTo(view->convertToView(graphics::Point{150, 330}, nullptr));  // below every row: section 1, empty
    EXPECT_FALSE(session().currentDropTarget);
    EXPECT_EQ(session().currentDropSection, 1);
    EXPECT_EQ(session().currentDropIntent, CollectionViewDropProposalIntent::insertAt) << "no live cell in it";

    wait(0.5);
    moveTo(graphics::Point{150, 395});
    owner->forbidAll = false;
    lift();
}

TEST_F(ListDrags, ADropToThePlaceholderMovesTheRowOnce) {
    press(rowPoint("r1"));
    moveTo(rowPoint("r3", 30));
    ASSERT_EQ(session().currentDropIntent, CollectionViewDropProposalIntent::insertAfter);
    lift();
    // One drop and one finish are logged although the owner completes the drop twice.
    EXPECT_EQ(owner->log, "drop 1 r3 s0;finish;");
    EXPECT_EQ(order(*model), "r0 r2 r3 r1 r4 r5 ");
    EXPECT_FALSE(view->dragSession());
    EXPECT_TRUE(view->idsOfDroppedCellsWithInsertAtAnimation().empty());
    // Cells must end on their layout frames and fully opaque, with nothing left over from the
    // hiding or the drop animation.
    for (const auto& [id, c] : view->cells()) {
        EXPECT_EQ(c->frame(), *view->cellAttributesFrame(id)) << id.text();
        EXPECT_EQ(c->alpha(), 1);
    }
    EXPECT_TRUE(view->scrollView()->panGestureRecognizer()->isEnabled());
}

TEST_F(ListDrags, AForbiddenDropCancelsAndRestoresTheCells) {
    owner->forbidAll = true;
    press(rowPoint("r1"));
    moveTo(rowPoint("r3"));
    lift();
    // A forbidden drop never reaches the drop handler. The cancel is reported first and the end of
    // the session after it.
    EXPECT_EQ(owner->log, "cancel;finish;");
    EXPECT_EQ(order(*model), "r0 r1 r2 r3 r4 r5 ");
    ASSERT_TRUE(cell("r1"));
    EXPECT_EQ(cell("r1")->alpha(), 1);
    // r1 is back in the layout in its old place, the second row, from y 40.
    EXPECT_EQ(cell("r1")->frame(), (graphics::Rect{{0, 40}, {300, 40}}));
}

TEST_F(ListDrags, AHandOverToAnotherListAndBack) {
    auto otherModel = std::make_shared<Model>();
    otherModel->addSection(3, {300, 40}, "o");
    auto other = CollectionViewPro::make({{300, 0}, {300, 400}});
    window->addSubview(other);
    other->registerCell<TestCell>("cell");
    auto otherOwner = std::make_shared<ListOwner>(otherModel);
    // Lets the receiving owner take the dropped row out of the first list's model.
    otherOwner->source = model;
    other->dataSource = otherModel;
    other->dragDelegate = otherOwner;
    other->dropDelegate = otherOwner;
    static_cast<CollectionFlowLayout&>(other->layout()).delegate = otherModel;
    other->reloadData(false);
    // Set on the first owner alone: the list where the drag began is the one that decides who gets
    // it.
    owner->other = other;

    press(rowPoint("r1"));
    moveTo(rowPoint("r2"));
    // Right of x = 300, so the owner now names the other list, which must take over the session,
    // the placeholder and the auto-scrolling.
    moveTo(other->cell(GUID("o1"))->convertToView(graphics::Point{150, 10}, nullptr));
    EXPECT_TRUE(other->hasDragSession()) << "forwarded";
    EXPECT_TRUE(other->isDraggedOrAssociated(GUID("r1")));
    EXPECT_TRUE(other->isAutoScrolling());
    EXPECT_FALSE(view->isAutoScrolling()) << "auto-scroll moves with the drag";
    ASSERT_TRUE(other->forwardedSession());
    ASSERT_TRUE(other->layoutState().dropPlaceholderFrame) << "the other list shows the placeholder";
    EXPECT_EQ(other->forwardedSession()->dropPlaceholderFrame, *other->layoutState().dropPlaceholderFrame)
        << "the session knows where it stands there";

    // Back left of the boundary, before any drop: the other list has to let go of the session
    // completely.
    moveTo(rowPoint("r3"));
    EXPECT_FALSE(other->hasDragSession()) << "handed back";
    EXPECT_TRUE(view->isAutoScrolling());

    // The lower half of o1, so the row goes in after it, and the hand-over has to work a second
    // time within the same drag.
    moveTo(other->cell(GUID("o1"))->convertToView(graphics::Point{150, 30}, nullptr));
    lift();
    EXPECT_EQ(otherOwner->log, "drop 1 o1 s0;");
    EXPECT_EQ(order(*otherModel), "o0 o1 r1 o2 ");
    // The row has left its old model as well, so the hand-over moves it and doesn't copy it.
    EXPECT_EQ(order(*model), "r0 r2 r3 r4 r5 ");
    EXPECT_FALSE(other->hasDragSession());
    EXPECT_FALSE(view->hasDragSession());
    EXPECT_TRUE(other->cell(GUID("r1"))) << "the dropped row shows in the other list";
}

}  // namespace
}  // namespace pemlark
