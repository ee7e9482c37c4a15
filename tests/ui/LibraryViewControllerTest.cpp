// The library screen in a headless window on a real engine: which toolbar items each mode and
// size class shows (659 and 660 points wide), the sort menu, the grid's insets and metrics, taps
// and selection mode, the cells' content and layout, cells handed out again while scrolling, and,
// seeded, that cells at random widths fit their rows and never overlap; the pictures of the tabbed
// libraries and of an alert over the start screen.
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/ui/library/LibraryCell.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/io/import/ProjectFileImport.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/FrameMarker.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/Zip.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/image/Image.hpp"
#include "platform/text/PlatformFont.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/LibraryClient.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/ProgramLook.hpp"
#include "tests/testkit/ui/UiTestSupport.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>
#include <random>

namespace pemlark {
namespace {

using Sort = Preferences::LibrarySortOption;
using Mode = LibraryMode;

// Builds the library screen in a window without a display and lets the tests drive it through its
// own parts: toolbars, header, data source and cells. The fixture owns window and screen, and
// show() replaces both, so a pointer taken from an earlier screen says nothing about the new one.
class LibraryScreenTest : public librarytest::LibraryFixture {
protected:
    // Screen and window go first, then the work they left in the queues runs, and only then does
    // the base fixture take its library and engine away.
    void TearDown() override {
        shown.reset();
        window.reset();
        testkit::drainAll();
        LibraryFixture::TearDown();
    }
    // The last-opened date gives a test control over the order by date; tests that do not care
    // share the default.
    GUID listProject(const std::string& name, Date lastOpened = Date(100)) {
        return librarytest::listInMemoryProject(library(), name, lastOpened);
    }
    // A library of the client's kind filling a window of that width, laid out and settled.
    LibraryViewController& show(double width, std::shared_ptr<Project> project = nullptr,
                                ui::ModalPresentationStyle style = ui::ModalPresentationStyle::automatic,
                                LibraryCell::CellLayoutMode cells = LibraryCell::CellLayoutMode::grid) {
        // A test may call show() many times. The fixture drops the earlier screen here, and the
        // next line replaces the window that still holds it as its root, before a new library is
        // made.
        shown.reset();
        window = std::make_shared<ui::Window>(graphics::Size{width, 800}, 1);
        shown = std::make_shared<LibraryViewController>();
        // The client is shared with the test, which sets the type it wants before calling show().
        // Without a type and with a project the library opens in clip mode.
        shown->inject(std::move(project), engine, std::nullopt, std::nullopt, std::nullopt, false,
                      graphics::Rect{{0, 0}, {width, 800}}, client);
        // Options and presentation style are set before the window takes the controller, so the
        // first layout already uses them. The options not named here keep their defaults.
        shown->setOptions({.cellLayoutMode = cells});
        shown->modalPresentationStyle = style;
        window->setRootViewController(shown);
        settle();
        return *shown;
    }
    // Half a second of the test's clock in five steps, each followed by a layout, so that delayed
    // work and animations reach the screen before anything is measured.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            testkit::advanceAndDrainSeconds(clock, 0.1);
            window->update();
        }
    }
    // The named items the main toolbar shows now.
    std::vector<std::string> shownItems() const {
        // The names come out in the order of the list below, not in the order on the screen, so
        // the expected lists have to follow it too.
        std::vector<std::string> names;
        for (const char* name : {"alert.close", "help", "editor.more", "library.sort_by", "library.select", "import",
                                 "general/add_folder", "general/add", "general/add.clip", "general/add.import"}) {
            const auto item = shown->toolbars().item(name);
            // An item counts as shown only if it exists, has a button, and that button is both in
            // a view and not hidden.
            if (item && item->type.button && item->type.button->superview() && !item->type.button->isHidden())
                names.push_back(name);
        }
        return names;
    }
    // Goes through the library's createProject(), unlike the in-memory entries of listProject().
    // Used where a test needs a project with clips or with a thumbnail of its own.
    std::shared_ptr<Project> newProject() {
        return library().createProject(
            ProjectConfig{"Clips", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
            std::nullopt, true, services());
    }

    // Time for the screen passes only when a test advances this clock, which keeps delays and
    // animations repeatable.
    dispatch::ManualClock clock;
    // A new client for every test, since the test framework builds the fixture anew each time;
    // changes to its type or editing flag do not leak into the next test.
    std::shared_ptr<test::LibraryClient> client = std::make_shared<test::LibraryClient>();
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<LibraryViewController> shown;
};

using Names = std::vector<std::string>;

TEST_F(LibraryScreenTest, TheToolbarShowsWhatEachModeAndSizeClassOffers) {
    // 660 points is the narrowest width of the default class and 659 the widest of the mobile one,
    // so the two calls stand on either side of the limit.
    show(660);
    EXPECT_EQ(shown->sizeClass(), MobileConstraintsManager::SizeClass::default_);
    EXPECT_EQ(shownItems(), (Names{"help", "library.sort_by", "library.select", "import", "general/add_folder", "general/add"}))
        << "the start screen";
    show(659);
    EXPECT_EQ(shown->sizeClass(), MobileConstraintsManager::SizeClass::mobile);
    EXPECT_EQ(shownItems(), (Names{"editor.more", "library.select", "import", "general/add"})) << "the start screen, narrow";

    const std::shared_ptr<Project> project = newProject();
    client->type = std::nullopt;  // the editor's library
    // The same project is shown twice: as a sheet, and then full screen and narrow. Only the
    // full-screen one has a close button, and there the sort and folder buttons give way to the
    // more menu.
    show(800, project, ui::ModalPresentationStyle::formSheet);
    EXPECT_EQ(shown->libraryMode(), Mode::clip);
    EXPECT_EQ(shownItems(), (Names{"library.sort_by", "library.select", "general/add_folder", "general/add.clip"}));
    EXPECT_TRUE(shown->header().tabSelectorVisible());
    show(400, project, ui::ModalPresentationStyle::fullScreen);
    EXPECT_EQ(shownItems(), (Names{"alert.close", "editor.more", "library.select", "general/add.clip"})) << "on a phone";

    // The client's type decides the mode here, and no project is given. Textures have neither a
    // sort button nor a folder button in the toolbar.
    client->type = LibraryItemType::brushTexture;
    show(800);
    EXPECT_EQ(shown->libraryMode(), Mode::brushTexture);
    EXPECT_EQ(shownItems(), (Names{"library.select", "general/add.import"}));

    client->type = LibraryItemType::project;
    // With editing off the items for selecting, importing and adding all go, and a client that
    // wants one type has no tabs to choose from.
    client->editing = false;
    show(800);
    EXPECT_TRUE(shownItems().empty()) << "no editing: no management group";
    EXPECT_FALSE(shown->header().tabSelectorVisible());
}

TEST_F(LibraryScreenTest, TheSortMenuOffersTheModesOptionsWithOneCheckMark) {
    // A known starting value, so that the place of the check mark can be predicted.
    engine->preferences()->setLibrarySortOption(Sort::createdDate);
    // Counts the actions of the first group whose title starts with the check mark. The others
    // start with three spaces and the same tab, which keeps the names in line.
    const auto checks = [](const ActionsPopover& menu) {
        return std::count_if(menu.actions[0].actions.begin(), menu.actions[0].actions.end(),
                             [](const ActionsPopover::Action& a) { return a.title.starts_with(" \u2713 \t"); });
    };
    show(1000);
    auto menu = shown->toolbars().makeSortMenu();
    ASSERT_EQ(menu->actions.size(), 1u);
    ASSERT_EQ(menu->actions[0].actions.size(), 4u);
    // The order of the menu matters to this test: index 0 is the name, 2 the created date and 3
    // the kind.
    EXPECT_EQ(menu->actions[0].actions[2].title, " \u2713 \t" + localized("library.sort_by.created_date"));
    EXPECT_EQ(menu->actions[0].actions[0].title, "   \t" + localized("library.sort_by.name"));
    EXPECT_EQ(checks(*menu), 1);
    // Runs the action as a press on the last entry would. The choice is stored in the engine's
    // preferences, and the rest of this test builds on it.
    menu->actions[0].actions[3].onPress();
    EXPECT_EQ(engine->preferences()->librarySortOption(), Sort::kind) << "one preference for every library";
    // The toolbar's button opens the menu in a popover; in the narrow class the more menu does.
    shown->toolbars().item("library.sort_by")->pressed();
    // The popover is presented over time, so its view can be found in the window only after
    // settling.
    settle();
    EXPECT_TRUE(ui::test::findViewByAccessibilityIdentifier(*window, "library/sort"));
    show(600);
    shown->toolbars().item("editor.more")->pressed();
    settle();
    EXPECT_TRUE(ui::test::findViewByAccessibilityIdentifier(*window, "library/more"));

    client->type = std::nullopt;
    show(1000, newProject());
    // The option is still kind from the press above. Clips offer it, so one of the three entries
    // carries the mark.
    menu = shown->toolbars().makeSortMenu();
    EXPECT_EQ(menu->actions[0].actions.size(), 3u) << "clips have no created date";
    EXPECT_EQ(checks(*menu), 1);
    client->type = LibraryItemType::brushTexture;
    show(1000);
    EXPECT_EQ(shown->toolbars().makeSortMenu()->actions[0].actions.size(), 2u);
    // The stored option stays kind although textures do not offer it, so no entry is marked; the
    // menu does not fall back to another one.
    EXPECT_EQ(checks(*shown->toolbars().makeSortMenu()), 0) << "kind is not offered there";
}

TEST_F(LibraryScreenTest, TheGridsInsetsAndItemMetrics) {
    show(1000);
    const auto grid = shown->collectionView();
    EXPECT_EQ(grid->contentInset, (ui::EdgeInsets{20, 30, 50, 30}));
    // The insets take 30 points on each side of the 1000, leaving 940. Three cards of 300 need
    // 900, and the remaining 40 make two gaps of 20.
    EXPECT_EQ(shown->dataSource().sizeForItem({0, 0}), (graphics::Size{300, 253})) << "3 columns in 940 points";
    show(1000, nullptr, ui::ModalPresentationStyle::automatic, LibraryCell::CellLayoutMode::list);
    EXPECT_EQ(shown->collectionView()->contentInset, (ui::EdgeInsets{}));
    // Rows of a list have no insets, so each takes the whole 1000 points.
    EXPECT_EQ(shown->dataSource().sizeForItem({0, 0}), (graphics::Size{1000, 50}));
    EXPECT_EQ(shown->dataSource().rowSpacing(static_cast<CollectionFlowLayout&>(shown->collectionView()->layout())), 0);

    // Both the width between the insets and the width of the whole view go in; they differ by 60
    // in every row, twice the inset of 30. The last two fields are the expected results.
    struct Case {
        Mode mode;
        double available, view;
        double width, spacing;
    };
    // The spacing is what the cards leave over, shared among the gaps: 4 cards of 220 leave 60 of
    // 940 for 3 gaps, and 4 of 285 leave 60 of 1200, so 20 each. A single column has no gap and
    // gets 0, and a width of zero or less must still give a usable card.
    const Case cases[] = {
        {Mode::clip, 940, 1000, 220, 20},     // floor(940 / 220) = 4 columns
        {Mode::project, 940, 1000, 300, 20},  // M 250: 3 columns
        {Mode::project, 1200, 1260, 285, 20}, // M 280: 4 columns with 26.7 to spare
        {Mode::project, 240, 300, 240, 0},    // narrower than M: one column of the whole width
        {Mode::project, 0, 60, 308, 0},       // no room yet: one nominal column
        {Mode::project, -40, 20, 308, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << c.available);
        // Both functions are static and take plain numbers, so the table needs no window for its
        // widths.
        const double width = LibraryDataSource::gridItemWidth(c.mode, c.available, c.view);
        EXPECT_EQ(width, c.width);
        EXPECT_NEAR(LibraryDataSource::gridItemSpacing(width, c.available), c.spacing, 1e-9);
    }
    // Brush textures are 170 wide: when the spacing of floor(W / 170) columns is below 20 it is
    // worked out for one column fewer.
    EXPECT_NEAR(LibraryDataSource::gridItemSpacing(170, 520), 180, 1e-9);  // 3 leave 5: 2 leave 180
    EXPECT_NEAR(LibraryDataSource::gridItemSpacing(170, 700), 95, 1e-9);   // 4 leave 6.7: 3 leave 95
    // Two columns take 340 of the 350 points and leave 10 for the one gap, less than 20, and the
    // result is 0.
    EXPECT_EQ(LibraryDataSource::gridItemSpacing(170, 350), 0) << "two columns or fewer and too little room";
}

TEST_F(LibraryScreenTest, SelectionModeTogglesCleanlyAndTapsPickOrMark) {
    const GUID a = listProject("A", Date(3)), b = listProject("B", Date(2));
    show(1000);
    const auto grid = shown->collectionView();
    ASSERT_TRUE(grid->cell(a) && grid->cell(b));
    EXPECT_TRUE(shown->toolbars().selectionToolbar()->view()->isHidden());

    // An ordinary selection made before the mode starts. Leaving the mode further down has to
    // clear this one as well as the marks.
    grid->selectCell(a, false);
    shown->toggleSelectionMode();
    EXPECT_TRUE(shown->inSelectionMode());
    EXPECT_FALSE(shown->toolbars().selectionToolbar()->view()->isHidden());
    EXPECT_EQ(shown->toolbars().item("library.select")->type.button->title(), localized("library.done_selecting"));
    // In selection mode a tap marks the cell or takes the mark away. A was already the primary
    // selection, and its first tap still marks it.
    shown->dataSource().collectionViewProDidTap(*grid, *grid->cell(b));
    shown->dataSource().collectionViewProDidTap(*grid, *grid->cell(a));
    EXPECT_EQ(grid->secondarySelection(), (std::unordered_set<GUID>{a, b}));
    // Renaming needs a single entry, so the item is disabled with two marked and comes back when
    // the second tap on B removes one.
    EXPECT_FALSE(shown->toolbars().item("editor.rename")->type.button->isEnabled()) << "two selected";
    shown->dataSource().collectionViewProDidTap(*grid, *grid->cell(b));
    EXPECT_TRUE(shown->toolbars().item("editor.rename")->type.button->isEnabled()) << "exactly one";
    EXPECT_TRUE(client->picks.empty()) << "taps in selection mode pick nothing";
    // The pointer is kept until after the mode ends: the same cell object has to lose its check
    // mark and get its editable name back without being made again.
    const auto check = std::static_pointer_cast<LibraryCell>(grid->cell(a));
    EXPECT_FALSE(check->checkmarkImageView()->isHidden());
    // Besides the check mark, the picture of a marked cell has a border 4 points wide.
    EXPECT_EQ(check->imageView()->layer().borderWidth(), 4);

    shown->toggleSelectionMode();
    EXPECT_FALSE(shown->inSelectionMode());
    EXPECT_FALSE(grid->primarySelection());
    EXPECT_TRUE(grid->secondarySelection().empty());
    EXPECT_TRUE(shown->toolbars().selectionToolbar()->view()->isHidden());
    EXPECT_TRUE(check->checkmarkImageView()->isHidden());
    EXPECT_TRUE(check->nameInput()->isUserInteractionEnabled()) << "names editable again";

    // The same call that marked a cell before now reaches the client as a pick, because the mode
    // has ended.
    shown->dataSource().collectionViewProDidTap(*grid, *grid->cell(b));
    ASSERT_EQ(client->picks.size(), 1u);
    EXPECT_EQ(client->picks[0].id, b);
    EXPECT_TRUE(client->picks[0].isProject());

    // A long press enters selection mode with the cell marked, when editing is allowed.
    shown->cellActions()->didLongPress(*std::static_pointer_cast<LibraryCell>(grid->cell(a)));
    EXPECT_TRUE(shown->inSelectionMode());
    EXPECT_EQ(grid->secondarySelection(), (std::unordered_set<GUID>{a}));
    shown->toggleSelectionMode();
    // Changed without building the screen again: the flag is asked at the moment of the long
    // press.
    client->editing = false;
    shown->cellActions()->didLongPress(*std::static_pointer_cast<LibraryCell>(grid->cell(a)));
    EXPECT_FALSE(shown->inSelectionMode());
}

TEST_F(LibraryScreenTest, FoldersOpenCloseAndCountTheirItems) {
    const GUID a = listProject("A"), b = listProject("B");
    show(1000);
    const std::optional<GUID> folder = shown->createFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(shown->library().names.at(*folder), localized("default_name.unnamed"));
    // The new folder is selected at once and its name field opened for typing, which the next
    // lines rely on.
    EXPECT_EQ(shown->collectionView()->primarySelection(), folder);
    const auto folderCell = std::static_pointer_cast<LibraryCell>(shown->collectionView()->cell(*folder));
    ASSERT_TRUE(folderCell);
    EXPECT_TRUE(folderCell->nameInput()->isEditing()) << "the name is typed at once";
    // Ends the typing without a change, so the folder keeps its default name for the checks on the
    // back button below.
    folderCell->nameInput()->resignFirstResponder();
    // The text for an empty folder, copied now because the same label is rewritten after each
    // move.
    const std::string none = folderCell->infoLabel()->text();
    const auto countText = [&] { return folderCell->infoLabel()->text(); };
    shown->moveItems({AssetEntry::item(LibraryResourceHandle::resource(LibraryItemType::project, a))}, folder);
    // The folder's cell is already on screen, so it is asked to refresh before its label is read
    // again.
    shown->dataSource().collectionViewProRefreshCell(*shown->collectionView(), *folderCell);
    const std::string one = countText();
    shown->moveItems({AssetEntry::item(LibraryResourceHandle::resource(LibraryItemType::project, b))}, folder);
    shown->dataSource().collectionViewProRefreshCell(*shown->collectionView(), *folderCell);
    const std::string two = countText();
    EXPECT_NE(one, two);
    // The wording is localized, so the test looks for the digits 0, 1 and 2 instead of the whole
    // text.
    EXPECT_NE(none.find('0'), std::string::npos) << "the plural text for none: " << none;
    EXPECT_NE(one.find('1'), std::string::npos) << one;
    EXPECT_NE(two.find('2'), std::string::npos) << two;
    EXPECT_EQ(shown->library().assets.size(), 1u) << "the top level holds the folder alone";

    shown->openFolder(*folder);
    EXPECT_EQ(shown->library().assets.size(), 2u);
    // Inside a folder the plain title makes way for a button that carries the folder's name behind
    // a back arrow.
    EXPECT_TRUE(shown->header().titleLabel()->isHidden());
    EXPECT_FALSE(shown->header().titleLabelButton()->isHidden());
    EXPECT_EQ(shown->header().titleLabelButton()->title(), "\u2039 " + localized("default_name.unnamed"));
    const auto& backFont = shown->header().titleLabelButton()->titleLabel()->font();
    EXPECT_EQ(backFont->pointSize(), 34) << "the folder's name shows as large as the title it replaces";
    EXPECT_EQ(backFont->fontName(), theme::fontPrimaryBold()->fontName());
    // The open path is also kept in the project library, outside this screen, so it outlives the
    // controller.
    EXPECT_EQ(library().folderStack.openFolders, std::vector<GUID>{*folder}) << "the next library opens here";
    shown->openFolder(*folder);
    EXPECT_EQ(shown->library().openFolders.openFolders.size(), 1u) << "a folder on the path is not added twice";
    // The folder was opened twice but is on the path once, so a single close leads back to the top
    // level and empties the stored path.
    shown->closeCurrentFolder();
    EXPECT_EQ(shown->library().assets.size(), 1u);
    EXPECT_FALSE(shown->header().titleLabel()->isHidden());
    EXPECT_EQ(shown->header().titleLabel()->text(), "Projects");
    EXPECT_TRUE(library().folderStack.openFolders.empty());
}

TEST_F(LibraryScreenTest, CellsShowTheirEntries) {
    show(1000);
    const auto grid = shown->collectionView();
    // A cell straight from the grid's pool, configured by hand. The projects below are not listed
    // in the library; only the cell is under test.
    auto cell = std::static_pointer_cast<LibraryCell>(grid->dequeueReusableCell("cell", {0, 0}));
    cell->setFrame({{0, 0}, {300, 253}});
    Project wide(GUID(), "Wide", 24, {1920, 1080}, TexturePixelFormat::bgra8, nullptr);
    cell->configure(wide);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->nameInput()->text(), "Wide");
    EXPECT_EQ(cell->infoLabel()->text(), "1920 x 1080px 24fps");
    // At a height of 191 a picture of 16:9 would need about 340 points, so the width stops at the
    // cell's 300. The square one further down fits whole, at 191 by 191.
    EXPECT_EQ(cell->imageView()->frame().size, (graphics::Size{300, 191})) << "16:9 in a 300-wide cell";
    Project square(GUID(), "Square", 12.5f, {500, 500}, TexturePixelFormat::bgra8, nullptr);
    cell->configure(square);
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->imageView()->frame().size, (graphics::Size{191, 191}));
    // The frame rate keeps its fraction, 12.5, while a whole one such as 24 is written without a
    // decimal point.
    EXPECT_EQ(cell->infoLabel()->text(), "500 x 500px 12.5fps");
    EXPECT_EQ(cell->nameInput()->frame().size.width, 300) << "the text keeps the cell's width";

    // A package that does not open: a damaged one reads so over its id; one of a later version
    // shows the name its database tells (else its id) over its mark. Neither name can be edited.
    const GUID broken;
    // One row of the table: the entry for a package that did not open, and the two texts its cell
    // has to show.
    struct Unopened {
        const char* label;
        UnopenedProjectEntry entry;
        std::string name, info;
    };
    // The first entry gives only an id, which makes it a damaged one. The flag in the other two
    // marks a later version, and without a stored name the id takes the name's place.
    const Unopened unopened[] = {
        {"damaged", {broken}, localized("library.cell.corrupted_project_title"), broken.text()},
        {"of a later version", {broken, true, "Walk cycle"}, "Walk cycle", localized("library.cell.later_version_project_info")},
        {"of a later version, unnamed", {broken, true, std::nullopt}, broken.text(),
         localized("library.cell.later_version_project_info")},
    };
    for (const Unopened& u : unopened) {
        SCOPED_TRACE(u.label);
        // The same cell serves all three rows, so what the row before left behind is cleared
        // first.
        cell->resetContent();
        cell->configureCorruptedProject(u.entry);
        EXPECT_EQ(cell->nameInput()->text(), u.name);
        EXPECT_EQ(cell->infoLabel()->text(), u.info);
        EXPECT_TRUE(cell->disableNameEditing);
        // The flag alone does not lock the field; the layout carries it over to the name input,
        // which is why the check comes after this call.
        cell->layoutCell();
        EXPECT_FALSE(cell->nameInput()->isUserInteractionEnabled()) << "its name cannot be edited";
    }

    // A marker takes the information line away for good: a reused cell shows none.
    cell->configure(FrameMarker{.startFrame = 12, .comment = "Jump"}, GUID(), GUID());
    EXPECT_EQ(cell->nameInput()->text(), "Jump");
    // The label is not hidden but gone: the accessor returns null, so code that writes the
    // information line has to expect that on a reused cell.
    EXPECT_FALSE(cell->infoLabel());
    ASSERT_TRUE(cell->imageState.clipThumbnail);
    // The thumbnail of a marker is taken at the frame where the marker starts, here 12.
    EXPECT_EQ(cell->imageState.clipThumbnail->frameForMarker, 12);
    // Going back to the pool drops the thumbnail description, so the cell's next user does not
    // inherit the marker's picture.
    cell->cellWillBePooledForReuse();
    EXPECT_FALSE(cell->imageState.clipThumbnail);
    cell->configure(wide);
    EXPECT_FALSE(cell->infoLabel());

    // A list row 50 high: a square image 30 points in, corner radius 8; a 30-high row: radius 0.
    auto row = std::static_pointer_cast<LibraryCell>(grid->dequeueReusableCell("cell", {0, 1}));
    // This is a second cell, taken from the pool on its own, as the first has lost its label. The
    // mode has to be applied before the frame is set and the row laid out.
    row->cellLayoutMode = LibraryCell::CellLayoutMode::list;
    row->applyCellLayoutMode();
    row->setFrame({{0, 0}, {400, 50}});
    row->configure(square);
    row->layoutIfNeeded();
    row->layoutCell();
    // The image is as wide as the row is high. It starts at 5, which puts its centre at 5 + 25 =
    // 30 points.
    EXPECT_EQ(row->imageView()->frame(), (graphics::Rect{{5, 0}, {50, 50}}));
    EXPECT_EQ(row->imageView()->layer().cornerRadius(), 8);
    // The same row made lower: the corner radius has to be worked out again at the next layout,
    // not only once for each cell.
    row->setFrame({{0, 0}, {400, 30}});
    row->layoutIfNeeded();
    row->layoutCell();
    EXPECT_EQ(row->imageView()->layer().cornerRadius(), 0);
}

TEST_F(LibraryScreenTest, RenamingPassesTheHandleOrNoneForAFolder) {
    const GUID a = listProject("Old");
    show(1000);
    const auto cell = std::static_pointer_cast<LibraryCell>(shown->collectionView()->cell(a));
    // A project's cell carries its resource handle, and the rename passes it on; the folder's cell
    // below has none.
    ASSERT_TRUE(cell && cell->resourceHandle);
    // The name is changed the way a user does it: focus, new text, focus given up. Giving up the
    // focus is what commits the text.
    cell->nameInput()->becomeFirstResponder();
    cell->nameInput()->setText("New");
    cell->nameInput()->resignFirstResponder();
    EXPECT_EQ(library().getProject(a)->name(), "New");
    const std::optional<GUID> folder = shown->createFolder();
    const auto folderCell = std::static_pointer_cast<LibraryCell>(shown->collectionView()->cell(*folder));
    EXPECT_FALSE(folderCell->resourceHandle);
    // No call to take the focus first, because createFolder() has already started the typing.
    folderCell->nameInput()->setText("Shots");
    folderCell->nameInput()->resignFirstResponder();
    ASSERT_TRUE(library().folders.value().getFolder(*folder));
    EXPECT_EQ(library().folders.value().getFolder(*folder)->name, "Shots");
}

// Seeded: at random widths and counts the laid-out cells lie within the grid and apart.
TEST_F(LibraryScreenTest, AtRandomWidthsCellsFitAndNeverOverlap) {
    // The fixed seed keeps the draws the same from run to run, and the width is put into the
    // trace, so a failing layout can be built again.
    std::mt19937_64 random(20261219);
    // 37 is a prime, so whatever the number of columns, from two to 36, the last row is not full.
    // The dates run from 0 to 36 and give a clear order.
    for (int i = 0; i < 37; ++i) listProject("P" + std::to_string(i), Date(double(i)));
    for (int trial = 0; trial < 12; ++trial) {
        // The range includes the limit between the two size classes, so both may come up.
        const double width = std::uniform_real_distribution<double>(320, 2200)(random);
        SCOPED_TRACE(width);
        // The window gets whole points; the layout then has to share out whatever the cards leave
        // over.
        show(std::round(width));
        const auto grid = shown->collectionView();
        const LayoutState& state = grid->layoutState();
        // The layout state describes all 37 items, also those scrolled out of view, which have no
        // cell.
        ASSERT_EQ(state.attributes.size(), 37u);
        std::vector<graphics::Rect> frames;
        for (const auto& [id, item] : state.attributes) frames.push_back(item.frame);
        for (size_t a = 0; a < frames.size(); ++a) {
            // The tiny tolerance only absorbs rounding in the division of the spacing.
            EXPECT_GE(frames[a].minX(), grid->contentInset.left - 1e-9);
            EXPECT_LE(frames[a].maxX(), grid->bounds().size.width - grid->contentInset.right + 1e-9);
            // Two frames are apart if one ends before the other begins, across or down; touching
            // edges count as apart. Each pair is looked at once, 37 × 36 / 2 = 666 for each width.
            for (size_t b = a + 1; b < frames.size(); ++b)
                EXPECT_TRUE(frames[a].maxX() <= frames[b].minX() || frames[b].maxX() <= frames[a].minX() ||
                            frames[a].maxY() <= frames[b].minY() || frames[b].maxY() <= frames[a].minY());
        }
    }
}

// Cells a reload keeps stay in the active thumbnails; a library that goes lets them go.
TEST_F(LibraryScreenTest, ShownCellsHoldTheirThumbnailsUntilTheLibraryGoes) {
    const auto project = newProject();
    show(1000);
    // Two reloads in a row with no settling between them: the cells stay, and their thumbnails
    // must still be active after both.
    shown->reload();
    shown->reload();
    settle();
    const auto cell = std::static_pointer_cast<LibraryCell>(shown->collectionView()->cell(project->id()));
    ASSERT_TRUE(cell && cell->imageState.clipThumbnail);
    // A reference to the manager's live set, so the check sees what is active at that moment and
    // not a copy from earlier.
    const auto& active = engine->thumbnailManager()->clipThumbnails.activeThumbnails;
    EXPECT_TRUE(active.contains(*cell->imageState.clipThumbnail)) << "defined again at every reload";
    // The id is made from the id of the project's thumbnail clip with a fixed ending, so it is the
    // same at every reload.
    EXPECT_EQ(cell->imageState.clipThumbnail->id(), GUID(project->getThumbClip()->id.text() + "-thumb"));
    EXPECT_TRUE(cell->imageState.clipThumbnail->renderIfNecessary)
        << "a project without a current picture (imported, quit from its editor) is drawn";
    // Both holders let go, first the window and then the fixture, so the controller and its cells
    // can be destroyed. The engine lives on, and its set shows whether the cells gave their
    // thumbnails up.
    window->setRootViewController(nullptr);
    shown.reset();
    testkit::drainAll();
    EXPECT_TRUE(engine->thumbnailManager()->clipThumbnails.activeThumbnails.empty());
}

// Scrolled down step by step, the grid hands cells it took back out again for other projects:
// such a card shows no picture until its own project's arrives, never the one it showed before.
TEST_F(LibraryScreenTest, ACellHandedOutAgainShowsNoPictureUntilItsOwnArrives) {
    // More projects than the window can show at once, so scrolling has to hand cells out again.
    for (int i = 0; i < 40; ++i) newProject();
    show(700);
    ThumbnailManager& thumbnails = *engine->thumbnailManager();
    // One round is a frame of 16.667 ms on the test's clock, then a wait in real time for the
    // thumbnail refresh to finish, then the queue that delivers its results, and last a layout.
    // Without the wait the result would depend on how fast the background work runs.
    const auto frames = [&](int count) {
        for (int frame = 0; frame < count; ++frame) {
            testkit::advanceAndDrain(clock, std::chrono::microseconds(16'667));
            // The limit of 30 seconds only stops a hang; a finished task is noticed at once. The
            // ASSERT leaves this lambda and not the test.
            ASSERT_TRUE(testkit::drainUntil([&] { return thumbnails.activeThumbnailRefreshTask.isDone(); },
                                            std::chrono::seconds(30)));
            dispatch::drainMainQueue();
            window->update();
        }
    };
    frames(30);
    const auto grid = shown->collectionView();
    const auto picture = [](const CollectionViewProCell& c) {
        return static_cast<const LibraryCell&>(c).imageView()->image() != nullptr;
    };
    // Remembers for each cell object which project it showed last. The address is the key because
    // the question is whether the same object comes back under another id.
    std::map<const CollectionViewProCell*, GUID> showed;
    for (const auto& [id, c] : grid->cells()) {
        EXPECT_TRUE(picture(*c)) << "settled, every card shows its picture";
        showed[c.get()] = id;
    }
    std::vector<GUID> handedOutAgain;
    for (double y = 150; y <= 3000; y += 150) {
        grid->scrollView()->setContentOffset({0, y});
        // Looked at right after the layout, before any frame has passed, so a picture seen now can
        // only be left over from the project before.
        window->update();
        std::vector<GUID> now;
        for (const auto& [id, c] : grid->cells()) {
            // A cell not met before, or still on its own project, is no reuse and is only noted
            // down.
            if (const auto it = showed.find(c.get()); it != showed.end() && it->second != id) {
                EXPECT_FALSE(picture(*c)) << "at " << y << " the card of " << id.text() << " shows " << it->second.text() << "'s";
                now.push_back(id);
            }
            showed[c.get()] = id;
        }
        frames(5);
        // The layouts in between may have taken a cell away again, so it is looked up anew and
        // skipped if it is no longer there.
        for (const GUID& id : now)
            if (const auto c = grid->cell(id)) EXPECT_TRUE(picture(*c)) << "then its own arrives";
        handedOutAgain.insert(handedOutAgain.end(), now.begin(), now.end());
    }
    // Without this the test would also pass if no cell had ever been reused, since none of the
    // checks on pictures would have run.
    EXPECT_GT(handedOutAgain.size(), 10u) << "the scroll hands cells out again";
}

// A layout pass that changes the grid's size switches the size class; one without a change
// leaves the class and the toolbar as they are.
TEST_F(LibraryScreenTest, ALayoutPassFollowsTheGridsSize) {
    // The library is placed as a child in another controller, so its view can be resized while the
    // window stays 1000 points wide.
    auto host = std::make_shared<ui::ViewController>();
    window = std::make_shared<ui::Window>(graphics::Size{1000, 800}, 1);
    window->setRootViewController(host);
    shown = std::make_shared<LibraryViewController>();
    shown->inject(nullptr, engine, std::nullopt, std::nullopt, std::nullopt, false, graphics::Rect{{0, 0}, {1000, 800}},
                  client);
    // The usual order for a child controller: add the child, put its view in, then tell it that
    // the move is done.
    host->addChild(shown);
    host->view()->addSubview(shown->view());
    shown->didMoveToParent(host.get());
    settle();
    EXPECT_EQ(shown->sizeClass(), MobileConstraintsManager::SizeClass::default_);
    // Only the child's view narrows. The size class has to follow the grid's own width, as the
    // window's would still give the default class.
    shown->view()->setFrame({{0, 0}, {600, 800}});
    settle();
    EXPECT_EQ(shown->sizeClass(), MobileConstraintsManager::SizeClass::mobile) << "the grid narrowed";
    EXPECT_EQ(shownItems(), (Names{"editor.more", "library.select", "import", "general/add"}));
    // Asks for a layout at an unchanged size, which must not make the class jump back.
    shown->view()->setNeedsLayout();
    settle();
    EXPECT_EQ(shown->sizeClass(), MobileConstraintsManager::SizeClass::mobile);
    // 700 is above the limit of 660 again, so the change works in both directions.
    shown->view()->setFrame({{0, 0}, {700, 800}});
    settle();
    EXPECT_EQ(shown->sizeClass(), MobileConstraintsManager::SizeClass::default_);
}

TEST_F(LibraryScreenTest, BrushTexturesAreListedByTheirNames) {
    // Loads the shared library with its built-in textures; it has to come before show(), which
    // builds the list.
    engine->loadSharedLibrary();
    client->type = LibraryItemType::brushTexture;
    show(800);
    ASSERT_FALSE(shown->library().assets.empty()) << "the built-in grain textures";
    for (const AssetEntry& entry : shown->library().assets) {
        // The name map must hold a real name for every texture, including those whose cells are
        // not on screen, since searching and sorting use it.
        EXPECT_NE(shown->library().names.at(entry.id()), "Unnamed") << entry.id().text();
        // Only items in view have a cell, so a missing one is passed over and not counted as a
        // failure.
        if (const auto cell = std::static_pointer_cast<LibraryCell>(shown->collectionView()->cell(entry.id()))) {
            EXPECT_EQ(cell->nameInput()->text(), shown->library().names.at(entry.id()));
            ASSERT_TRUE(cell->imageState.brushTextureThumbnail);
            EXPECT_EQ(cell->imageState.brushTextureThumbnail->brushTextureId, entry.id());
        }
    }
    EXPECT_EQ(shown->dataSource().sizeForItem({0, 0}), (graphics::Size{170, 200}));
    // Reads the current list at each call and collects the types found, so one kind in the result
    // means that the other has been filtered out completely.
    const auto kinds = [&] {
        std::set<BrushTextureType> seen;
        for (const AssetEntry& entry : shown->library().assets)
            seen.insert(engine->brushManager()->getBrushTexture(entry.id(), std::nullopt)->type);
        return seen;
    };
    EXPECT_EQ(kinds(), std::set<BrushTextureType>{BrushTextureType::grain}) << "no tab set: grains";
    // The options are copied, changed in one place and set as a whole, which keeps the others,
    // such as the cell layout, as they were.
    LibraryViewController::Options options = shown->options();
    options.brushTextureTab = Preferences::LibraryTab::shapeTextures;
    shown->setOptions(options);
    // The list shown was built for grains; reload() builds it again for the new tab.
    shown->reload();
    EXPECT_EQ(kinds(), std::set<BrushTextureType>{BrushTextureType::shape});
    const GUID first = shown->library().assets.front().id();
    shown->cellActions()->didRename(first, shown->library().assets.front().resource, "Pebble");
    // Read back from the brush manager and not from the cell, so the rename is known to have
    // reached the texture itself.
    EXPECT_EQ(engine->brushManager()->getBrushTexture(first, std::nullopt)->name, "Pebble");
}

TEST_F(LibraryScreenTest, TheTabSelectorFollowsTheModeAndTheClientsPick) {
    using Tab = Preferences::LibraryTab;
    show(1000);
    ASSERT_TRUE(shown->header().tabSelector());
    EXPECT_TRUE(shown->header().tabSelector()->isHidden()) << "never on the start screen";
    // On the start screen the selector exists but is empty, so code that asks for its selected
    // segment needs a mode with tabs.
    EXPECT_EQ(shown->header().tabSelector()->segmentCount(), 0u);

    // The editor's library: the three clip tabs, on the stored one; a choice is stored.
    engine->preferences()->setLibraryTab(Tab::audioClips);
    client->type.reset();
    const auto project = newProject();
    show(1000, project);
    // Belongs to the screen just built. After the next show() the header is asked again, as this
    // pointer would still lead to the earlier selector.
    const auto tabs = shown->header().tabSelector();
    ASSERT_EQ(tabs->segmentCount(), 3u);
    EXPECT_FALSE(tabs->isHidden());
    // The audio tab is the third of three, so its index is 2, as stored before the screen was
    // made.
    EXPECT_EQ(tabs->selectedIndex(), 2);
    EXPECT_EQ(tabs->frame().size, (graphics::Size{343, 32}));
    EXPECT_EQ(tabs->frame().minY(), 57);
    EXPECT_NEAR(tabs->frame().minX() + tabs->frame().width() / 2, 500, 0.5) << "centred";
    // Calls the handler as a choice by the user would. It stores the tab and reloads, after which
    // the same selector has to stand on videos.
    tabs->onValueChanged(Tab::videos);
    EXPECT_EQ(engine->preferences()->libraryTab(), Tab::videos);
    EXPECT_EQ(tabs->segments()[size_t(tabs->selectedIndex())].value, Tab::videos) << "the reload shows it";
    show(600, project);
    // In the narrow class the segments are hidden and the selector shrinks to at most 140 points,
    // with its right edge at 600 - 30 = 570.
    EXPECT_TRUE(shown->header().tabSelector()->compactMode());
    EXPECT_TRUE(shown->header().tabSelector()->segmentedControlRoot()->isHidden());
    EXPECT_LE(shown->header().tabSelector()->frame().size.width, 140);
    EXPECT_EQ(shown->header().tabSelector()->frame().maxX(), 600 - 30) << "at the right, the inset in";

    // A client that picks videos: the selector shows videos and hides; the list keeps the stored tab.
    engine->preferences()->setLibraryTab(Tab::animationClips);
    client->type = LibraryItemType::videoClip;
    // The client's wish decides what the selector shows, but it is not written to the preferences,
    // so the user's stored tab survives the visit.
    show(1000, project);
    EXPECT_TRUE(shown->header().tabSelector()->isHidden());
    EXPECT_EQ(shown->header().tabSelector()->segments()[size_t(shown->header().tabSelector()->selectedIndex())].value, Tab::videos);
    EXPECT_EQ(engine->preferences()->libraryTab(), Tab::animationClips);

    // Brush textures: shape and grain; a choice stays on the screen, not in the preferences.
    engine->loadSharedLibrary();
    client->type = LibraryItemType::brushTexture;
    show(1000);
    ASSERT_EQ(shown->header().tabSelector()->segmentCount(), 2u);
    EXPECT_FALSE(shown->header().tabSelector()->isHidden());
    EXPECT_EQ(shown->header().tabSelector()->segments()[size_t(shown->header().tabSelector()->selectedIndex())].value, Tab::grainTextures)
        << "no texture tab: grains are listed, and the selector says so";
    // Remembered to show that a texture choice leaves the clip tab alone; it goes into the
    // screen's options instead.
    const Tab stored = engine->preferences()->libraryTab();
    shown->header().tabSelector()->onValueChanged(Tab::shapeTextures);
    EXPECT_EQ(shown->options().brushTextureTab, Tab::shapeTextures);
    EXPECT_EQ(engine->preferences()->libraryTab(), stored);
    EXPECT_EQ(shown->header().tabSelector()->segments()[size_t(shown->header().tabSelector()->selectedIndex())].value, Tab::shapeTextures);
}

// The editor's library (a new project's clips with the tab selector) and the brush textures,
// wide and narrow, light and dark, each compared with its golden picture in
// tests/fixtures/golden/library (tolerance of the golden check: 0.5 % of the pixels may differ by
// more than 24 of 255); PNGs kept in $PEMLARK_UI_SCREEN_DIR when set, checked by pngcheck.
TEST_F(LibraryScreenTest, PicturesOfTheTabbedLibraries) {
    // Sets the look used for pictures before a screen is built, so that cells and labels are made
    // with it.
    test::useProgramLook();
    const std::filesystem::path dir = test::pictureFolder(test::engineTestRoot() / "shots");
    engine->loadSharedLibrary();
    // One project for all pictures; only theme, width and kind of library change between them.
    const auto project = newProject();
    for (const Theme theme : THEME_ALL_CASES)
        for (const double width : {1000.0, 600.0})
            for (const bool textures : {false, true}) {
                // Set before show(), so the new screen takes its colours from this theme from the
                // start.
                setCurrentTheme(theme);
                // The type is empty for the clips of the project and set for the textures, which
                // are shown without a project.
                client->title.reset();
                client->type = textures ? std::optional<int64_t>(LibraryItemType::brushTexture) : std::nullopt;
                show(width, textures ? nullptr : project);
                // Each show() makes a new window, so its interface style has to be set every time,
                // followed by settling.
                window->setOverrideUserInterfaceStyle(uiStyle(theme));
                settle();
                // Gives names such as "library-clips-light-600". They select the golden picture,
                // so a change here needs the files renamed as well.
                const std::string name = std::string(textures ? "library-textures-" : "library-clips-") +
                                         (theme == Theme::dark ? "dark-" : "light-") + std::to_string(int(width));
                test::expectWindowGolden(*window, dir, "library", name);
            }
    // The current theme is global and would otherwise carry over into tests that run later in the
    // same process.
    setCurrentTheme(Theme::dark);
}

// An alert over the start screen, light and dark: the one the start screen shows when a project
// file of a later version is handed back, the library listing that package by the name its
// database tells, marked so. The card stands out of the dimmed screen by its edge: on each side,
// a channel of its two outermost pixels is at least ALERT_EDGE_CONTRAST away from the pixel just
// outside (the dark card's grey is the dimmed dark screen's). Compared with the golden pictures in
// tests/fixtures/golden/library (tolerance of the golden check: 0.5 % of the pixels may differ by
// more than 24 of 255).
TEST_F(LibraryScreenTest, PicturesOfAnAlertOverTheStartScreenListingAProjectOfALaterVersion) {
    // The smallest difference in one colour channel, of 255, that counts as a visible edge.
    constexpr int ALERT_EDGE_CONTRAST = 16;
    test::useProgramLook();
    const std::filesystem::path dir = test::pictureFolder(test::engineTestRoot() / "shots");
    const std::shared_ptr<Project> made = library().createProject(
        ProjectConfig{"Gamma", {64, 48}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
        true, services());
    ASSERT_TRUE(made);
    const GUID later = made->id();
    const std::filesystem::path package = ProjectPaths::projectFolderPath(later);
    // Taken off the list first, so that loadProjects() below meets the package anew on disk and
    // does not keep the project that is already open.
    library().projects.update([&](ProjectLibrary::ProjectsCollection& list) { list.remove(later); });
    (void)librarytest::sqlite(package / "data", "UPDATE meta_i SET value = 2 WHERE key = 'v';");
    // Reads the packages again after the database was changed. The altered one is now listed as
    // one that cannot be opened, which the next line makes sure of.
    library().loadProjects();
    ASSERT_TRUE(library().isCorruptedProject(later));
    listProject("Alpha");
    listProject("Beta");
    const std::filesystem::path archive = test::engineTestRoot() / "Gamma.fmproj";
    // Packed after the change, so the archive carries the same later version and its import has to
    // fail.
    ASSERT_TRUE(Zip::zip(package, archive, false, nullptr).ok());
    const Result<GUID> refused = importProjectFile(manager(), archive, nullptr);
    // The import must be refused: the error it returns is what the alert below is built from.
    ASSERT_FALSE(refused);

    for (const Theme theme : THEME_ALL_CASES) {
        SCOPED_TRACE(theme == Theme::dark ? "dark" : "light");
        setCurrentTheme(theme);
        show(1000);
        window->setOverrideUserInterfaceStyle(uiStyle(theme));
        settle();
        const auto cell = std::dynamic_pointer_cast<LibraryCell>(shown->collectionView()->cell(later));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->nameInput()->text(), "Gamma");
        EXPECT_EQ(cell->infoLabel()->text(), localized("library.cell.later_version_project_info"));
        ::testing::internal::CaptureStderr();  // the log's line of the refusal
        // The alert is presented on the library by the code that handles failed imports, not put
        // together by the test.
        Import::handleImportError(refused.error(), shown.get());
        (void)::testing::internal::GetCapturedStderr();
        settle();
        const auto alert = std::dynamic_pointer_cast<ui::AlertController>(shown->presentedViewController());
        ASSERT_TRUE(alert);
        // The text has two places to fill: the first call puts in the 2 written to the database
        // above, the second the 1.
        EXPECT_EQ(alert->message(),
                  formatted(formatted(localized("alert.error.failed_import.project_later_version"), "2"), "1"));

        window->update();
        const image::Image shot = window->snapshot();
        const auto channel = [&](int64_t x, int64_t y, size_t c) {
            // Rows follow one another with four bytes to a pixel: in a picture 1000 wide, channel
            // 1 of pixel (3, 2) is at (2 × 1000 + 3) × 4 + 1 = 8013.
            return std::to_integer<int>(shot.pixels[size_t((y * shot.width + x) * 4) + c]);
        };
        // The largest channel difference between a pixel just outside the card and the card's two
        // outermost pixels inward from it.
        const auto contrast = [&](int64_t x, int64_t y, int64_t dx, int64_t dy) {
            // Starts at the pixel outside and steps inward along (dx, dy) for two pixels. Only the
            // first three channels are compared, and the largest difference counts.
            int most = 0;
            for (int64_t step = 1; step <= 2; ++step)
                for (size_t c = 0; c < 3; ++c)
                    most = std::max(most, std::abs(channel(x + step * dx, y + step * dy, c) - channel(x, y, c)));
            return most;
        };
        // Converted to the window's coordinates. The window has a scale of 1, so points can be
        // used as pixels in the picture.
        const graphics::Rect card = alert->card()->convertToView(alert->card()->bounds(), nullptr);
        // For a card from 100 to 300, left is 99 and right is 300, the nearest pixels outside. The
        // steps inward then read 100 and 101 on the left, 299 and 298 on the right.
        const auto left = int64_t(std::floor(card.minX())) - 1, right = int64_t(std::ceil(card.maxX()));
        const auto top = int64_t(std::floor(card.minY())) - 1, bottom = int64_t(std::ceil(card.maxY()));
        // Measured at the middle of each side, away from the corners.
        const auto midX = int64_t(card.minX() + card.width() / 2), midY = int64_t(card.minY() + card.height() / 2);
        // The pixels outside the card must lie within the picture, as channel() does not check its
        // index.
        ASSERT_TRUE(left >= 0 && top >= 0 && right < shot.width && bottom < shot.height);
        EXPECT_GE(contrast(left, midY, 1, 0), ALERT_EDGE_CONTRAST) << "left";
        EXPECT_GE(contrast(right, midY, -1, 0), ALERT_EDGE_CONTRAST) << "right";
        EXPECT_GE(contrast(midX, top, 0, 1), ALERT_EDGE_CONTRAST) << "top";
        EXPECT_GE(contrast(midX, bottom, 0, -1), ALERT_EDGE_CONTRAST) << "bottom";
        test::expectWindowGolden(*window, dir, "library",
                                 std::string("start-screen-alert-") + (theme == Theme::dark ? "dark" : "light"));
        // Taken down without animation before the next theme builds its own screen and alert.
        shown->dismiss(false);
        settle();
    }
    setCurrentTheme(Theme::dark);
}

}  // namespace
}  // namespace pemlark
