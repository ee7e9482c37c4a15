// Pictures of collection views, light and dark, written where they can be looked at: a
// two-section list halfway through an animated insertion, a grid with a lifted drag over its
// placeholder, and a row with its swipe actions revealed.
#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "platform/text/PlatformFont.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"
#include "tests/toolkit/CollectionTestSupport.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using collectiontest::Fixture;
using collectiontest::Model;

// Titles, separators and rounded section grounds.
class SectionedModel : public Model {
public:
    // The insets leave the title text 32 - 8 - 4 = 20 points in height.
    std::optional<SectionTitleConfig> collectionFlowLayoutTitleForSection(int64_t s) override {
        SectionTitleConfig c;
        c.title = s == 0 ? "Layers" : "Effects";
        c.height = 32;
        c.inset = {8, 12, 4, 12};
        c.font = text::PlatformFont::systemFont(13, text::FontWeightTrait::semibold);
        c.color = themeForeground();
        return c;
    }
    std::optional<SectionBackgroundConfig> collectionFlowLayoutSectionBackgroundForSection(int64_t) override {
        SectionBackgroundConfig c;
        c.color = themeForeground_5();
        c.cornerRadius = 8;
        c.inset = {2, 6, 2, 6};
        return c;
    }
    // Line height and colour are not overridden here, so the separators use the delegate's
    // defaults with 6 points of padding on either side.
    bool collectionFlowLayoutShouldShowSeparatorAfterSection(int64_t) override { return true; }
    double collectionFlowLayoutSeparatorPaddingAfterSection(int64_t) override { return 6; }
};

// One object fills three roles: the grid uses it as drag and drop delegate, the swiped row as the
// view's delegate. Drag data and drop proposals come from the base.
class PictureOwner : public collectiontest::InsertingOwner, public CollectionViewProDelegate {
public:
    // Grid neighbours stand side by side, so the insertion point is judged from left to right
    // instead of from top to bottom.
    PictureOwner() { axis = CollectionViewInsertAtProposal::Axis::horizontal; }
    void collectionViewProPerformDropWith(CollectionViewPro&, CollectionViewProDropCoordinator& c) override {
        c.dropAutomatic();
    }
    // Any row and either direction gets the same two actions. Each handler calls done at once and
    // leaves the model alone.
    std::shared_ptr<SwipeActionsConfiguration> collectionViewProSwipeActionsFor(CollectionViewPro&, SwipeDirection,
                                                                                PMIndexPath) override {
        auto del = std::make_shared<SwipeAction>("Delete", [](SwipeAction&, std::function<void()> done) { done(); });
        del->backgroundColor = themeAssetColor("Destructive");
        auto dup = std::make_shared<SwipeAction>("Duplicate", [](SwipeAction&, std::function<void()> done) { done(); });
        dup->backgroundColor = themeAssetColor("Accent 1");
        return std::make_shared<SwipeActionsConfiguration>(std::vector{dup, del});
    }
};

struct Picture : Fixture {
    // Draws at scale 2. The style is set before a test adds items and reloads, so cells are made
    // with the wanted look already in force.
    Picture(graphics::Size size, bool dark) : Fixture(size, 2) {
        window->setOverrideUserInterfaceStyle(dark ? ui::UserInterfaceStyle::dark : ui::UserInterfaceStyle::light);
        window->setBackgroundColor(themeBackground_2());
    }
    // Points are in window coordinates. One touch id serves the whole gesture, and the time is
    // read at each call, so the waits between calls set the pace of the movement.
    void touch(ui::TouchPhase phase, graphics::Point p) { ui::test::sendTouch(*window, 1, phase, p, ui::mediaTime()); }
};

TEST(CollectionPictures, ListMidInsertionGridWithADragAndARowWithActions) {
    test::useProgramLook();
    // Stays alive for the whole test, because the picture folder is derived from its path.
    testing::TempDirectory temporary;
    const auto dir = test::pictureFolder(temporary.path());
    // Each picture builds its own fixture in its own block, so no model, selection or clock
    // carries over. The look goes into the file name to keep light and dark apart.
    for (const bool dark : {false, true}) {
        const std::string look = dark ? "dark" : "light";
        {
            Picture p({280, 360}, dark);
            auto model = std::make_shared<SectionedModel>();
            p.model = model;
            p.view->dataSource = model;
            p.flow().delegate = model;
            p.view->contentInset = {4, 0, 4, 0};
            model->rowSpacingValue = 2;
            model->addSection(4, {260, 36}, "Layer ");
            model->addSection(2, {260, 36}, "Effect ");
            for (auto& s : model->sections)
                for (auto& i : s) i.size = {280, 36};
            p.view->reloadData(false);
            p.view->selectCell(GUID("Layer 1"), false);
            // Index 2 puts the new row right after the selected "Layer 1". Both sections are
            // changed before the single animated reload, so the two insertions run together.
            model->sections[0].insert(model->sections[0].begin() + 2, {GUID("new"), {280, 36}, "New layer"});
            model->sections[1].insert(model->sections[1].begin(), {GUID("blur"), {280, 36}, "Blur"});
            p.view->reloadData(true);
            // At 0.1 s the rows are still under way; after 0.2 s more the inserted cell must stand
            // exactly where the layout puts it.
            p.wait(0.1);
            test::writeWindowPicture(*p.window, dir, "collection_list_inserting_" + look);
            p.wait(0.2);
            EXPECT_EQ(p.cell("new")->frame(), *p.view->cellAttributesFrame(GUID("new")));
        }
        {
            Picture p({280, 220}, dark);
            auto owner = std::make_shared<PictureOwner>();
            p.view->dragDelegate = owner;
            p.view->dropDelegate = owner;
            p.model->itemSpacingValue = 8;
            p.model->rowSpacingValue = 8;
            p.view->contentInset = {8, 8, 8, 8};
            // Three items fit a row: 3 x 80 + 2 x 8 = 256 of the 264 points between the insets.
            // Three rows with their spacing take 204, and with the insets 220, the height of the
            // view, so nothing has to scroll.
            p.model->addSection(9, {80, 60}, "Item ");
            p.flow().hiddenCellMode = CollectionFlowLayout::ReduceOpacity{0.5};
            p.view->reloadData(false);
            auto pressed = p.cell("Item 1");
            graphics::Point f = pressed->convertToView(graphics::Point{40, 30}, nullptr);
            p.touch(ui::TouchPhase::began, f);
            // The finger rests before it moves, so that the press can turn into a drag.
            p.wait(0.6);
            // Taken before the first move, while "Item 5" is still in its original place. 15 of 80
            // points is in the left half, which asks for insertion in front of it.
            const graphics::Point to = p.cell("Item 5")->convertToView(graphics::Point{15, 30}, nullptr);
            // Eight equal steps lead from (136, 38) to (199, 106), about 8 points each way per
            // step, so the drag passes over the ground between instead of jumping.
            for (int i = 1; i <= 8; ++i) {
                p.wait(0.016);
                p.touch(ui::TouchPhase::moved, {f.x + (to.x - f.x) * i / 8, f.y + (to.y - f.y) * i / 8});
            }
            p.wait(0.5);
            // Without a placeholder the picture would not show what it is meant to, so the test
            // stops here.
            ASSERT_TRUE(p.view->layoutState().dropPlaceholderFrame);
            test::writeWindowPicture(*p.window, dir, "collection_grid_dragging_" + look);
            p.touch(ui::TouchPhase::ended, to);
            // Lets the drop and its animation run out before the fixture is destroyed.
            p.wait(1);
        }
        {
            Picture p({280, 160}, dark);
            auto owner = std::make_shared<PictureOwner>();
            p.view->delegate = owner;
            // Selects SwipeCell, which supports swipe actions; it has to be set before the reload
            // that makes the cells.
            p.model->reuseIdentifier = "swipe";
            p.model->rowSpacingValue = 1;
            p.model->addSection(3, {280, 44}, "Scene ");
            p.view->reloadData(false);
            auto row = p.cell("Scene 1");
            const graphics::Point s = row->convertToView(graphics::Point{250, 22}, nullptr);
            p.touch(ui::TouchPhase::began, s);
            // The finger goes left in five steps of 20, from x 250 to 150, and is released where
            // the last move left it.
            for (double dx = 20; dx <= 100; dx += 20) {
                p.wait(0.016);
                p.touch(ui::TouchPhase::moved, {s.x - dx, s.y});
            }
            p.wait(0.016);
            p.touch(ui::TouchPhase::ended, {s.x - 100, s.y});
            // Gives the row time to settle; it must then rest with its actions open rather than
            // spring back.
            p.wait(0.3);
            ASSERT_EQ(row->swipeController()->state(), SwipeController::State::actions);
            test::writeWindowPicture(*p.window, dir, "collection_row_actions_" + look);
        }
    }
}

}  // namespace
}  // namespace pemlark
