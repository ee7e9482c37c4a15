// A 50-row list on a real window under a virtual X server, driven by xdotool: a long press
// drags a row two rows down (the owner prints the new order once), the wheel scrolls the list,
// and a row swiped left shows its actions, whose delete removes it. Rows and actions are found by
// their accessibility identifiers; pictures of the window are written to look at.
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "platform/ui/InteractiveWindow.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"
#include "tests/testkit/ui/WindowOnDisplay.hpp"
#include "tests/toolkit/CollectionTestSupport.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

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
    const auto step = [&] {
        window.turn(0.01);
        dispatch::drainMainQueue();
    };
    for (int i = 0; i < 5; ++i) step();

    const auto xdotool = [&](const std::string& args) {
        std::string output;
        EXPECT_EQ(pemlark::test::runShell("DISPLAY=" + display.name() + " xdotool " + args, &output), 0) << output;
    };
    const auto mouseTo = [&](graphics::Point p) {
        xdotool("mousemove --sync --window " + std::to_string(window.nativeWindowId()) + " " +
                std::to_string(std::lround(p.x)) + " " + std::to_string(std::lround(p.y)));
        for (int t = 0; t < 3; ++t) step();
    };
    const auto turnUntil = [&](const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < end) step();
        return done();
    };
    const auto centreOf = [&](const std::string& id) {
        ui::View* v = ui::test::findViewByAccessibilityIdentifier(*root, id);
        EXPECT_NE(v, nullptr) << id;
        if (!v) return graphics::Point{};
        const graphics::Rect b = v->bounds();
        return v->convertToView(graphics::Point{b.width() / 2, b.height() / 2}, nullptr);
    };

    // A long press on r2, then two rows down: into the lower half of r4, which stands 40 points
    // lower while the placeholder is in front of it.
    const graphics::Point start = centreOf("list.cell.r2");
    mouseTo(start);
    xdotool("mousedown 1");
    ASSERT_TRUE(turnUntil([&] { return view->dragController().state() == DragState::didBeginLift; }, 5));
    for (int i = 1; i <= 9; ++i) mouseTo({start.x, start.y + 10.0 * i});
    ASSERT_TRUE(turnUntil([&] { return view->hasDragSessionAndDragHasBegun(); }, 2));
    for (int t = 0; t < 30; ++t) step();
    test::writeWindowPicture(*root, dir, "collection_window_dragging");
    xdotool("mouseup 1");
    ASSERT_TRUE(turnUntil([&] { return view->dragController().state() == DragState::idle && !view->hasDragSession(); }, 5));
    EXPECT_EQ(owner->events, (std::vector<std::string>{"order r0 r1 r3 r4 r2 r5 "})) << "printed once, moved";

    // The wheel scrolls the list.
    mouseTo({160, 240});
    xdotool("click --repeat 4 5");
    EXPECT_TRUE(turnUntil([&] { return view->scrollView()->contentOffset().y > 0; }, 3));
    for (int t = 0; t < 30; ++t) step();
    view->scrollView()->setContentOffset({0, 0});
    for (int t = 0; t < 10; ++t) step();

    // A swipe left on r6 shows its delete action; a click deletes the row.
    const graphics::Point row = centreOf("list.cell.r6");
    mouseTo({row.x + 120, row.y});
    xdotool("mousedown 1");
    for (int i = 1; i <= 8; ++i) mouseTo({row.x + 120 - 14.0 * i, row.y});
    xdotool("mouseup 1");
    ASSERT_TRUE(turnUntil([&] { return ui::test::findViewByAccessibilityIdentifier(*root, "swipe.action.Delete"); }, 3));
    for (int t = 0; t < 30; ++t) step();
    test::writeWindowPicture(*root, dir, "collection_window_swiped");
    mouseTo(centreOf("swipe.action.Delete"));
    xdotool("click 1");
    ASSERT_TRUE(turnUntil([&] { return owner->events.size() == 2; }, 3));
    EXPECT_EQ(owner->events.back(), "deleted r6");
    for (int t = 0; t < 40; ++t) step();
    EXPECT_FALSE(view->cell(GUID("r6")));
    EXPECT_EQ(owner->order(6), "r0 r1 r3 r4 r2 r5 ");
    EXPECT_EQ(view->cell(GUID("r7"))->frame().origin.y, 6 * 40) << "the rows below close up";
    test::writeWindowPicture(*root, dir, "collection_window_deleted");
}

}  // namespace
}  // namespace pemlark
