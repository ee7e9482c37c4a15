// The shape grid: the size it asks for by columns and rows, the title label, the nine cells with
// their icons (the heart last), and a tap on a cell reaching the delegate as an insertion, then
// the tool switch, and nothing when the delegate has no preset of that number or is gone.
#include "engine/toolkit/popovers/ShapePresetPopover.hpp"

#include "engine/toolkit/icons/Icon.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/MediaTime.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pemlark {
namespace {

// Delegate double that keeps every call in one string, so a test can check the order of calls as
// well as their number. It accepts indices 0 to 8 and refuses all others.
class ShapeEditor final : public ShapePresetPopoverDelegate {
public:
    bool shapePresetPopoverInsertPreset(int64_t index) override {
        log += "insert " + std::to_string(index) + ";";
        // The entry is written before the answer is given, so a refused index still shows up: 9
        // logs "insert 9;" and returns false.
        return index >= 0 && index < 9;
    }
    void shapePresetPopoverSelectTransformTool() override { log += "transform;"; }
    std::string log;
};

// Looks only at the direct subviews and returns the first image view, or null when there is none.
// The pointer is borrowed from the cell, so the cell has to outlive it.
const ui::ImageView* iconOf(const ui::View& cell) {
    for (const auto& v : cell.subviews())
        if (const auto* image = dynamic_cast<const ui::ImageView*>(v.get())) return image;
    return nullptr;
}

TEST(ShapePresetPopover, AsksForColumnsTimesRowsOfEightyPointsUnderItsTitle) {
    test::useProgramLook();
    struct Case {
        const char* label;
        int64_t columns, rows;
        graphics::Size size;
    };
    // Each cell is 80 points square and the title takes 40 points above the grid: 2 × 80 by 5 × 80
    // + 40 gives 160 × 440, and 3 × 80 by 3 × 80 + 40 gives 240 × 280.
    for (const Case& c : {Case{"the editor's 2 × 5", 2, 5, {160, 440}}, Case{"the default 3 × 3", 0, 0, {240, 280}}}) {
        SCOPED_TRACE(c.label);
        auto popover = std::make_shared<ShapePresetPopover>();
        // Zero columns marks the case that leaves both counts at the popover's own defaults.
        if (c.columns) {
            popover->columnCount = c.columns;
            popover->rowCount = c.rows;
        }
        popover->setTitle("Add shape");
        (void)popover->view();
        EXPECT_EQ(popover->preferredContentSize(), c.size);
        EXPECT_EQ(popover->modalPresentationStyle, ui::ModalPresentationStyle::popover);
        ASSERT_TRUE(popover->label());
        EXPECT_EQ(popover->label()->text(), "Add shape");
        EXPECT_EQ(popover->label()->frame(), (graphics::Rect{{10, 10}, {c.size.width, 30}}));
        popover->setTitle("Shapes");
        EXPECT_EQ(popover->label()->text(), "Shapes") << "the label follows the title";
    }
}

class ShapeGrid : public ::testing::Test {
protected:
    // The queue is drained first so that work left by an earlier test cannot run inside this one.
    // The counts are set before view() is first called, and the second layout pass follows the
    // reload so that the tests find the cells in place.
    void SetUp() override {
        dispatch::drainMainQueue();
        test::useProgramLook();
        window = std::make_shared<ui::Window>(graphics::Size{400, 500}, 1);
        popover->columnCount = 2;
        popover->rowCount = 5;
        popover->delegate = shapes;
        popover->view()->setFrame({{0, 0}, {160, 440}});
        window->addSubview(popover->view());
        window->layoutIfNeeded();
        popover->collectionView()->reloadData(false);
        window->layoutIfNeeded();
    }
    // Takes window coordinates, which equal the popover view's own because that view sits at the
    // window's origin. The clock moves 0.05 s between touch down and lift, then 0.5 s so that work
    // the tap has queued is done before the test looks at the log.
    void tap(graphics::Point p) {
        ui::test::sendTouch(*window, 1, ui::TouchPhase::began, p, ui::mediaTime());
        testkit::advanceAndDrainSeconds(clock, 0.05);
        ui::test::sendTouch(*window, 1, ui::TouchPhase::ended, p, ui::mediaTime());
        testkit::advanceAndDrainSeconds(clock, 0.5);
    }

    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ShapePresetPopover> popover = std::make_shared<ShapePresetPopover>();
    // The fixture holds the owning reference; resetting it is how a test makes the delegate
    // disappear.
    std::shared_ptr<ShapeEditor> shapes = std::make_shared<ShapeEditor>();
};

TEST_F(ShapeGrid, NineCellsTwoToARowWithTheHeartLast) {
    const auto& grid = *popover->collectionView();
    EXPECT_EQ(grid.frame(), (graphics::Rect{{0, 40}, {160, 400}})) << "below the title";
    EXPECT_EQ(grid.layoutState().attributes.size(), 9u);
    // Frames are in the grid's coordinates, without the 40 points of title. With two columns, cell
    // 8 is row 4, column 0, hence (0, 320), and cell 3 is row 1, column 1, hence (80, 80).
    EXPECT_EQ(*grid.cellAttributesFrame(GUID("8")), (graphics::Rect{{0, 320}, {80, 80}}));
    EXPECT_EQ(*grid.cellAttributesFrame(GUID("3")), (graphics::Rect{{80, 80}, {80, 80}}));
    const auto heart = grid.cell(GUID("8"));
    ASSERT_TRUE(heart);
    const ui::ImageView* icon = iconOf(*heart);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->image(), Icon::shapes_heart.image());
    EXPECT_EQ(icon->frame(), (graphics::Rect{{10, 10}, {60, 60}}));
    EXPECT_EQ(iconOf(*grid.cell(GUID("0")))->image(), Icon::shapes_rect.image());
}

TEST_F(ShapeGrid, ATapInsertsThenSwitchesTheToolAndTheGridStaysOpen) {
    // The point is (120, 320): x falls in column 1 and y, less the 40 points of title, in row 3,
    // so the index is 3 × 2 + 1 = 7.
    tap({120, 40 + 80 * 3 + 40});  // the eighth cell, the star
    EXPECT_EQ(shapes->log, "insert 7;transform;");
    EXPECT_TRUE(popover->view()->superview()) << "it does not close itself";
    shapes->log.clear();
    // Called directly because no cell on the grid stands for index 9.
    popover->choose(9);
    EXPECT_EQ(shapes->log, "insert 9;") << "no preset, no tool switch";
    shapes.reset();
    popover->choose(0);  // the delegate is gone: nothing to call
}

}  // namespace
}  // namespace pemlark
