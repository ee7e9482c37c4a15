// The scenes list over a real animation editor, in a headless window on the stepped clock: its
// height follows the count, the shown scene is selected and, in its popover, in view without a
// short list scrolled past its first row, rows are reordered by real drags with the shown scene
// still marked (and a drag whose source row changed under it moves nothing), renames refuse
// blank names, swipes, taps, additions and deletions reach the editor; sqlite3 reads the saved
// order.
#include "platform/ui/core/Compositor.hpp"
#include "engine/ui/library/ScenesViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/collection/SwipeController.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/ui/TouchDrag.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pemlark {
namespace {

class ScenesListTest : public test::AnimationEditorFixture {
protected:
    void TearDown() override {
        if (listWindow) listWindow->setRootViewController(nullptr);
        list.reset();
        host.reset();
        listWindow.reset();
        testkit::drainAll();
        AnimationEditorFixture::TearDown();
    }
    // Scenes named as given (the project's first scene is renamed to the first name).
    void makeScenes(const std::vector<std::string>& names) {
        open();
        while (project->scenes().size() < names.size())
            ASSERT_TRUE(addClip(editor(), std::make_shared<AddAnimationClipAction>(std::nullopt, std::nullopt)));
        for (size_t i = 0; i < names.size(); ++i) sceneClip(i).setName(names[i]);
    }
    AnimationClip& sceneClip(size_t i) { return *clips().get(project->scenes()[i], project->id()); }
    std::string order() {
        std::string text;
        for (size_t i = 0; i < project->scenes().size(); ++i) text += sceneClip(i).name();
        return text;
    }
    // The list presented over a host filling a 320 × 500 window.
    ScenesViewController& show() {
        listWindow = std::make_shared<ui::Window>(graphics::Size{320, 500}, 1);
        host = std::make_shared<ui::ViewController>();
        listWindow->setRootViewController(host);
        list = std::make_shared<ScenesViewController>();
        list->editor = screen->editor;
        list->modalPresentationStyle = ui::ModalPresentationStyle::fullScreen;
        host->present(list, false);
        settle();
        return *list;
    }
    void settle() {
        for (int i = 0; i < 5; ++i) {
            testkit::advanceAndDrainSeconds(clock, 0.1);
            listWindow->update();
        }
    }
    graphics::Point rowCenter(size_t i) {
        const auto grid = list->collectionView();
        const auto cell = grid->cell(project->scenes()[i].id);
        EXPECT_TRUE(cell) << i;
        return cell ? cell->convertToView(graphics::Point{160, 25}, nullptr) : graphics::Point{};
    }
    [[nodiscard]] bool listShown() const { return host->presentedViewController() == list; }

    std::shared_ptr<ui::Window> listWindow;
    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<ScenesViewController> list;
};

TEST_F(ScenesListTest, TheHeightFollowsTheCountAndTheShownSceneIsSelected) {
    makeScenes({"A", "B"});
    show();
    EXPECT_EQ(list->preferredContentSize(), (graphics::Size{320, 162}));
    EXPECT_EQ(list->collectionView()->primarySelection(), project->scenes()[0].id) << "the scene the editor shows";
    list.reset();
    makeScenes({"A", "B", "C", "D", "E", "F", "G", "H", "I"});
    show();
    EXPECT_EQ(list->preferredContentSize(), (graphics::Size{320, 500})) << "9 × 50 + 62 is capped";
    const auto label = std::static_pointer_cast<SceneCell>(list->collectionView()->cell(project->scenes()[8].id))->label();
    EXPECT_EQ(label->text(), "I");
}

// In its popover, as the timeline opens it, while the editor shows the last scene: its row is
// selected and in view; with three scenes every row is, the list not scrolled past its first.
TEST_F(ScenesListTest, InItsPopoverTheShownLastSceneIsInViewAndAShortListIsNotScrolled) {
    for (const size_t count : {size_t(3), size_t(12)}) {
        SCOPED_TRACE(count);
        std::vector<std::string> names;
        for (size_t i = 0; i < count; ++i) names.push_back(std::string(1, char('A' + i)));
        makeScenes(names);
        const GUID last = project->scenes().back().id;
        ASSERT_TRUE(editor().delegate());
        editor().delegate()->edit(AnimationClipHandle{last}, false, 1, Transform(), std::nullopt);
        ASSERT_EQ(editor().currentClip()->id(), last);
        listWindow = std::make_shared<ui::Window>(graphics::Size{800, 700}, 1);
        host = std::make_shared<ui::ViewController>();
        listWindow->setRootViewController(host);
        auto content = std::make_shared<ScenesViewController>();
        content->editor = screen->editor;
        auto popover = std::make_shared<Popover>(content);
        popover->options.cornerRadius = 8;
        popover->options.showOutline = false;
        popover->sourceView = host->view();
        pemlark::present(*host, popover, false);
        settle();
        const auto grid = content->collectionView();
        ASSERT_TRUE(grid && grid->scrollView());
        EXPECT_EQ(grid->primarySelection(), last);
        const graphics::Rect shown = grid->bounds();
        ASSERT_GT(shown.height(), 0);
        const auto inView = [&](const GUID& scene) {
            const auto cell = grid->cell(scene);
            if (!cell) return false;
            const graphics::Rect at = cell->convertToView(cell->bounds(), grid.get());
            return at.minY() >= shown.minY() && at.maxY() <= shown.maxY();
        };
        EXPECT_TRUE(inView(last));
        if (count == 3) {
            EXPECT_EQ(grid->scrollView()->contentOffset().y, 0);
            for (const AnimationClipHandle& scene : project->scenes()) EXPECT_TRUE(inView(scene.id));
        }
        popover->dismiss(false);
        settle();
    }
}

TEST_F(ScenesListTest, DraggingARowReordersTheScenes) {
    makeScenes({"A", "B", "C", "D"});
    show();
    const std::vector<AnimationClipHandle> start = project->scenes();
    struct Case {
        size_t from, onto;
        const char* expected;
    };
    for (const Case& c : {Case{0, 2, "BCAD"}, Case{3, 1, "ADBC"}, Case{1, 0, "BACD"}}) {
        project->setScenes(start);
        list->reloadScenes();
        settle();
        test::TouchDrag finger{*listWindow, clock};
        finger.press(rowCenter(c.from));
        finger.moveTo(rowCenter(c.onto));
        EXPECT_TRUE(list->isModalInPresentation) << "while dragging";
        finger.lift();
        EXPECT_EQ(order(), c.expected) << c.from << " onto " << c.onto;
        EXPECT_FALSE(list->isModalInPresentation);
        // The shown scene stays marked, whether it was the row dragged or another.
        settle();
        const GUID shown = editor().currentClip()->id();
        EXPECT_EQ(list->collectionView()->primarySelection(), shown) << c.from << " onto " << c.onto;
        const auto row = list->collectionView()->cell(shown);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->backgroundColor(), theme::colors().accent_2);
    }

    // The saved project keeps the last order.
    ASSERT_TRUE(editor().saveUnsavedChanges());
    const std::string rows = librarytest::sqlite(ProjectPaths::projectFolderPath(project->id()) / "data",
                                                 "SELECT id FROM scenes ORDER BY \"index\";");
    std::string expected;
    for (const AnimationClipHandle& scene : project->scenes()) expected += scene.id.text() + "\n";
    EXPECT_EQ(rows, expected);
}

TEST_F(ScenesListTest, ADropWhoseSourceRowNoLongerHoldsTheSceneMovesNothing) {
    makeScenes({"A", "B", "C", "D"});
    show();
    test::TouchDrag finger{*listWindow, clock};
    finger.press(rowCenter(0));
    finger.moveTo(rowCenter(2));
    // The list changes under the drag: row 0 now holds D.
    std::vector<AnimationClipHandle> reversed(project->scenes().rbegin(), project->scenes().rend());
    project->setScenes(reversed);
    finger.lift();
    EXPECT_EQ(order(), "DCBA") << "no scene removed, none duplicated";
}

TEST_F(ScenesListTest, RenamesRefuseBlankNamesAndKeepTypedSpaces) {
    makeScenes({"A", "B"});
    const size_t steps = history().undoStack().size();
    show();
    const auto grid = list->collectionView();
    EXPECT_FALSE(list->collectionViewProSwipeActionsFor(*grid, SwipeDirection::right, {0, 0})) << "no right swipe";
    EXPECT_FALSE(list->collectionViewProSwipeActionsFor(*grid, SwipeDirection::left, {5, 0})) << "outside the scenes";
    const auto actions = list->collectionViewProSwipeActionsFor(*grid, SwipeDirection::left, {1, 0});
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->actions.size(), 3u);
    EXPECT_EQ(actions->cornerRadius, 4);
    const auto cell = std::static_pointer_cast<SceneCell>(grid->cell(project->scenes()[1].id));

    struct Case {
        const char* typed;
        const char* stored;
    };
    for (const Case& c : {Case{"   ", "B"}, Case{"", "B"}, Case{"Night  ", "Night  "}}) {
        int completions = 0;
        actions->actions[0]->handler(*actions->actions[0], [&] { ++completions; });
        EXPECT_EQ(completions, 1);
        ASSERT_TRUE(cell->label()->isFirstResponder()) << "the rename begins";
        ASSERT_TRUE(cell->onNameChanged);
        cell->label()->setText(c.typed);
        cell->label()->resignFirstResponder();
        testkit::drainAll();
        EXPECT_EQ(sceneClip(1).name(), c.stored) << '"' << c.typed << '"';
        EXPECT_EQ(cell->label()->text(), c.stored) << "the label shows the name in effect";
        EXPECT_FALSE(cell->onNameChanged) << "the rename has ended";
        EXPECT_FALSE(cell->label()->isUserInteractionEnabled());
    }
    EXPECT_EQ(history().undoStack().size(), steps) << "renames are no undo steps";
}

TEST_F(ScenesListTest, TapsAdditionsDuplicatesAndDeletionsReachTheEditor) {
    makeScenes({"A", "B", "C"});
    const size_t steps = history().undoStack().size();
    show();
    const auto grid = list->collectionView();
    const auto actions = [&](size_t row) {
        return list->collectionViewProSwipeActionsFor(*grid, SwipeDirection::left, {int64_t(row), 0});
    };
    // Duplicate: one more scene, one undo step, the list reloaded.
    auto duplicate = actions(1);
    duplicate->actions[1]->handler(*duplicate->actions[1], [] {});
    EXPECT_EQ(project->scenes().size(), 4u);
    EXPECT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(list->collectionViewProNumberOfItemsInSection(*grid, 0), 4);
    // Deleting a scene the editor does not show keeps the list open.
    const GUID shown = editor().currentClip()->id();
    auto remove = actions(2);
    remove->actions[2]->handler(*remove->actions[2], [] {});
    EXPECT_EQ(project->scenes().size(), 3u);
    EXPECT_TRUE(listShown());
    // Tapping a scene shows it at frame 1 and closes the list.
    state().currentFrame = 7;
    const GUID target = project->scenes()[1].id;
    list->collectionViewProDidTap(*grid, *grid->cell(target));
    settle();
    EXPECT_EQ(editor().currentClip()->id(), target);
    EXPECT_EQ(state().currentFrame, 1);
    EXPECT_FALSE(listShown());

    // Adding switches to the new scene and closes the list.
    show();
    list->addScene();
    settle();
    EXPECT_EQ(project->scenes().size(), 4u);
    EXPECT_EQ(editor().currentClip()->id(), project->scenes().back().id);
    EXPECT_FALSE(listShown());

    // Deleting the scene the editor shows closes the list.
    show();
    const GUID current = editor().currentClip()->id();
    const auto it = std::find_if(project->scenes().begin(), project->scenes().end(),
                                 [&](const AnimationClipHandle& h) { return h.id == current; });
    auto removeShown = actions(size_t(it - project->scenes().begin()));
    removeShown->actions[2]->handler(*removeShown->actions[2], [] {});
    settle();
    EXPECT_FALSE(listShown());
    EXPECT_NE(shown, GUID());
}

// A right click on a row opens its three swipe actions as a menu over the list (the row's scene
// is not shown); the menu's rows act as the swipe actions do. A left click opens no menu.
TEST_F(ScenesListTest, ARightClickOnARowOffersItsSwipeActions) {
    makeScenes({"A", "B", "C"});
    show();
    const GUID shown = editor().currentClip()->id();
    const auto menu = [&] { return list->sceneMenu(); };
    double t = 20;
    const auto click = [&](size_t row, uint8_t buttons) {
        ui::test::sendClick(*listWindow, 1, rowCenter(row), t, buttons);
        t += 1;
        settle();
    };
    click(1, ui::EVENT_BUTTON_MASK_SECONDARY);
    ASSERT_TRUE(menu()) << "the menu is shown";
    EXPECT_TRUE(listShown()) << "the list stays";
    EXPECT_EQ(editor().currentClip()->id(), shown) << "the clicked scene is not shown";
    ASSERT_EQ(menu()->actions.size(), 1u);
    std::vector<std::string> titles;
    for (const ActionsPopover::Action& a : menu()->actions[0].actions) titles.push_back(a.title);
    EXPECT_EQ(titles, (std::vector<std::string>{localized("editor.rename"), localized("editor.duplicate"),
                                                localized("editor.delete")}));
    ASSERT_TRUE(ui::test::findViewByAccessibilityIdentifier(*listWindow, "scenes/row_menu")) << "found by its identifier";

    // Its duplicate duplicates row 1 ("B"), and the menu closes.
    menu()->tap(0, 1);
    settle();
    EXPECT_EQ(order(), "ABBC");
    EXPECT_FALSE(ui::test::findViewByAccessibilityIdentifier(*listWindow, "scenes/row_menu")) << "the menu has closed";

    // Rename from the menu starts the row's rename.
    click(2, ui::EVENT_BUTTON_MASK_SECONDARY);
    ASSERT_TRUE(menu());
    menu()->tap(0, 0);
    settle();
    const auto cell = std::static_pointer_cast<SceneCell>(list->collectionView()->cell(project->scenes()[2].id));
    EXPECT_TRUE(cell->label()->isFirstResponder());
    cell->label()->resignFirstResponder();
    settle();

    // Delete removes the row's scene.
    click(3, ui::EVENT_BUTTON_MASK_SECONDARY);
    ASSERT_TRUE(menu());
    menu()->tap(0, 2);
    settle();
    EXPECT_EQ(order(), "ABB");

    // A left click shows the scene and closes the list, with no menu.
    click(1, ui::EVENT_BUTTON_MASK_PRIMARY);
    EXPECT_FALSE(ui::test::findViewByAccessibilityIdentifier(*listWindow, "scenes/row_menu"));
    EXPECT_FALSE(listShown());
}

// The list, then its row menu after a right click, in light and dark, as PNGs.
TEST_F(ScenesListTest, PicturesOfTheListAndARowsMenu) {
    const char* keep = std::getenv("PEMLARK_UI_SCREEN_DIR");
    const std::filesystem::path dir = keep && *keep ? std::filesystem::path(keep) : test::engineTestRoot() / "shots";
    std::filesystem::create_directories(dir);
    makeScenes({"Opening", "Chase", "Finale"});
    for (const Theme theme : THEME_ALL_CASES) {
        setCurrentTheme(theme);
        show();
        listWindow->setOverrideUserInterfaceStyle(uiStyle(theme));
        applyThemeForTraitCollection(*list);
        settle();
        const std::string suffix = theme == Theme::dark ? "dark" : "light";
        const auto picture = [&](const std::string& name) {
            const auto png = listWindow->snapshotPNG();
            ASSERT_TRUE(png.ok());
            const auto file = dir / (name + "-" + suffix + ".png");
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
            EXPECT_EQ(test::runShell("pngcheck -q " + test::shellQuoted(file.string())), 0) << name;
        };
        picture("scenes-list");
        ui::test::sendClick(*listWindow, 1, rowCenter(1), 30, ui::EVENT_BUTTON_MASK_SECONDARY);
        settle();
        ASSERT_TRUE(list->sceneMenu());
        picture("scenes-row-menu");
        list->dismiss(false);
        settle();
    }
    setCurrentTheme(Theme::dark);
}

TEST_F(ScenesListTest, WithoutAnEditorNothingHappens) {
    makeScenes({"A", "B"});
    show();
    list->editor.reset();
    const auto grid = list->collectionView();
    EXPECT_EQ(list->collectionViewProNumberOfItemsInSection(*grid, 0), 0);
    EXPECT_NE(list->collectionViewProIdForItemAt(*grid, {0, 0}), list->collectionViewProIdForItemAt(*grid, {0, 0}))
        << "fresh ids";
    EXPECT_FALSE(list->collectionViewProSwipeActionsFor(*grid, SwipeDirection::left, {0, 0}));
    list->addScene();
    EXPECT_EQ(project->scenes().size(), 2u);
}

}  // namespace
}  // namespace pemlark
