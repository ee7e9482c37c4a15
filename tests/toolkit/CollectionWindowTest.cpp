// A 50-row list on a real window under a virtual X server, driven by xdotool through a window
// session: a long press drags a row two rows down (the owner prints the new order once), the wheel scrolls the list,
// and a row swiped left shows its actions, whose delete removes it. Rows and actions are found by
// their accessibility identifiers; pictures of the window are written to look at.
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/window/InteractiveWindow.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"
#include "tests/testkit/ui/WindowSession.hpp"
#include "tests/toolkit/CollectionTestSupport.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

using collectiontest::Item;
using collectiontest::Model;

// Moves dragged rows to the drop, deletes swiped rows, and prints what it did.
class WindowListOwner : public collectiontest::InsertingOwner, public CollectionViewProDelegate {
public:
    explicit WindowListOwner(std::shared_ptr<Model> model) : model(std::move(model)) {}
    std::shared_ptr<Model> model;
    std::vector<std::string> events;

    std::string order(size_t n) const {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += model->sections[0][i].title + " ";
        return s;
    }
    void collectionViewProPerformDropWith(CollectionViewPro&, CollectionViewProDropCoordinator& c) override {
        collectiontest::moveDraggedRows(c, *model, {model.get()});
        events.push_back("order " + order(6));
        c.dropAutomatic();
    }
    std::shared_ptr<SwipeActionsConfiguration> collectionViewProSwipeActionsFor(CollectionViewPro& view, SwipeDirection,
                                                                                PMIndexPath p) override {
        std::weak_ptr<CollectionViewPro> weak = std::static_pointer_cast<CollectionViewPro>(view.shared_from_this());
        const GUID id = model->at(p).id;
        auto del = std::make_shared<SwipeAction>("Delete", [this, weak, id](SwipeAction&, std::function<void()> done) {
            std::erase_if(model->sections[0], [&](const Item& i) { return i.id == id; });
            events.push_back("deleted " + id.text());
            done();
            if (auto v = weak.lock()) v->reloadData(true);
        });
        del->backgroundColor = themeAssetColor("Destructive");
        return std::make_shared<SwipeActionsConfiguration>(std::vector{del});
    }
};

TEST(CollectionWindow, XdotoolDragsARowScrollsAndDeletesBySwipe) {
    [[maybe_unused]] const ui::test::SystemLibraryAllocations untracked;
    ui::test::VirtualDisplay display;
    if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb and xdotool are needed (scripts/install-deps)";
    test::useProgramLook();
    testing::TempDirectory temporary;
    const auto dir = test::pictureFolder(temporary.path());
    auto opened = ui::test::openWindowOn(display, {"collection", {320, 480}, false});
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    ui::InteractiveWindow& window = **opened;
    const auto& root = window.window();
    root->setBackgroundColor(themeBackground_2());

    auto model = std::make_shared<Model>();
    model->reuseIdentifier = "swipe";
    model->rowSpacingValue = 0;
    model->addSection(50, {320, 40}, "r");
    auto owner = std::make_shared<WindowListOwner>(model);
    auto view = CollectionViewPro::make({{0, 0}, {320, 480}});
    view->registerCell<collectiontest::SwipeCell>("swipe");
    view->dataSource = model;
    static_cast<CollectionFlowLayout&>(view->layout()).delegate = model;
    view->delegate = owner;
    view->dragDelegate = owner;
    view->dropDelegate = owner;
    root->addSubview(view);
    view->reloadData(false);
    // One turn of the event loop, then the main queue's due work (timers, animations).
    const ui::test::WindowSession session(display.name(), window, [&] {
        window.turn(0.01);
        dispatch::drainMainQueue();
    });
    ASSERT_TRUE(session.waitForSettledMap());
    const auto centreOf = [&](const std::string& id) {
        const auto frame = session.waitForFrame(id, [](const auto&) { return true; });
        EXPECT_TRUE(frame) << id;
        return frame ? ui::test::WindowSession::centreOf(*frame) : graphics::Point{};
    };

    // A long press on r2, then two rows down: into the lower half of r4, which stands 40 points
    // lower while the placeholder is in front of it.
    const graphics::Point start = centreOf("list.cell.r2");
    ASSERT_TRUE(session.hold(start, [&] { return view->dragController().state() == DragState::didBeginLift; }));
    for (int i = 1; i <= 9; ++i) ASSERT_TRUE(session.moveTo({start.x, start.y + 10.0 * i}));
    ASSERT_TRUE(session.waitUntil([&] { return view->hasDragSessionAndDragHasBegun(); }));
    EXPECT_TRUE(session.waitForSettledMap());
    test::writeWindowPicture(*root, dir, "collection_window_dragging");
    ASSERT_TRUE(session.release());
    ASSERT_TRUE(session.waitUntil([&] { return view->dragController().state() == DragState::idle && !view->hasDragSession(); }));
    EXPECT_EQ(owner->events, (std::vector<std::string>{"order r0 r1 r3 r4 r2 r5 "})) << "printed once, moved";

    // The wheel scrolls the list.
    ASSERT_TRUE(session.scroll({160, 240}, 4));
    EXPECT_TRUE(session.waitUntil([&] { return view->scrollView()->contentOffset().y > 0; }));
    EXPECT_TRUE(session.waitForSettledMap());
    view->scrollView()->setContentOffset({0, 0});
    EXPECT_TRUE(session.waitForSettledMap());

    // A swipe left on r6 shows its delete action; a click deletes the row.
    const graphics::Point row = centreOf("list.cell.r6");
    ASSERT_TRUE(session.drag({row.x + 120, row.y}, {row.x + 120 - 14.0 * 8, row.y}, 8));
    ASSERT_TRUE(session.waitForView("swipe.action.Delete"));
    EXPECT_TRUE(session.waitForSettledMap());
    test::writeWindowPicture(*root, dir, "collection_window_swiped");
    ASSERT_TRUE(session.clickView("swipe.action.Delete"));
    ASSERT_TRUE(session.waitUntil([&] { return owner->events.size() == 2; }));
    EXPECT_EQ(owner->events.back(), "deleted r6");
    // The rows below close up.
    const auto closedUp = [&] {
        const auto below = view->cell(GUID("r7"));
        return !view->cell(GUID("r6")) && below && below->frame().origin.y == 6 * 40;
    };
    EXPECT_TRUE(session.waitUntil(closedUp));
    EXPECT_TRUE(session.waitForSettledMap());
    EXPECT_FALSE(view->cell(GUID("r6")));
    EXPECT_EQ(owner->order(6), "r0 r1 r3 r4 r2 r5 ");
    ASSERT_TRUE(view->cell(GUID("r7")));
    EXPECT_EQ(view->cell(GUID("r7"))->frame().origin.y, 6 * 40) << "the rows below close up";
    test::writeWindowPicture(*root, dir, "collection_window_deleted");
}

}  // namespace
}  // namespace pemlark
