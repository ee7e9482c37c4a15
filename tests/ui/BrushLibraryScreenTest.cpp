// The brush library popover on the editor screen of a real project: opened from the tool's
// button, its panes against the brush manager, taps, badges, thumbnails, menus and their actions,
// drops, import completions, damaged documents, a seeded run of edits, and the files the library
// leaves as python3 reads them.
#include "tests/testkit/TestShell.hpp"
#include "tests/ui/BrushLibraryTestSupport.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/brushes/BrushEditorViewController.hpp"
#include "engine/ui/brushes/BrushLibraryActions.hpp"
#include "engine/ui/brushes/BrushLibraryDragAndDrop.hpp"
#include "engine/ui/brushes/BrushLibraryPanes.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "platform/ui/window/FileChooser.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

namespace pemlark::brushlibraryscreentest {
namespace {

using BrushLibraryScreen = BrushLibraryScreenFixture;

std::string run(const std::string& command) { return test::standardOutput(command); }

std::shared_ptr<const image::SharedImage> solidImage(int64_t width, int64_t height) {
    image::Image pixels;
    pixels.width = width;
    pixels.height = height;
    // Four bytes a pixel, so 50 by 16 takes 3200 bytes. With each byte at 0xff the image is white
    // and opaque in whatever order the channels come. The tests look at whether an image is shown
    // and which one, not at its content.
    pixels.pixels.assign(size_t(width * height * 4), std::byte{0xff});
    return image::SharedImage::make(std::move(pixels));
}

// Builds a drag session without any touches, so drops can be tested directly. The type inside each
// std::any says what is dragged, a collection or a brush handle. items.empty() is read before the
// push, so it is true for the first item and false for later ones, and the empty weak pointer
// means no live drag stands behind the session.
std::shared_ptr<CollectionDragSession> sessionWith(std::vector<std::any> payloads) {
    std::vector<std::shared_ptr<CollectionDragItem>> items;
    for (auto& p : payloads)
        items.push_back(std::make_shared<CollectionDragItem>(GUID(), PMIndexPath{0, 0}, graphics::Size{10, 10}, items.empty(),
                                                             std::make_shared<DragData>(std::move(p))));
    return std::make_shared<CollectionDragSession>(std::move(items), CollectionFadeAnimation(), std::weak_ptr<DragSession>());
}

TEST_F(BrushLibraryScreen, TheToolItemPressedTwiceOpensTheLibraryOfThatTool) {
    for (const ToolType type : {ToolType::brush, ToolType::eraser, ToolType::smudge}) {
        SCOPED_TRACE(int(type));
        BrushLibraryViewController& shown = openFromToolbar(type);
        ASSERT_TRUE(library);
        EXPECT_EQ(shown.brushToolType, type);
        // The popover is 405 wide and 140 shorter than the editor's view, so the expected height
        // is worked out from the view rather than written down.
        const double editorHeight = view().view()->bounds().size.height;
        EXPECT_EQ(shown.preferredContentSize(), (graphics::Size{405, editorHeight - 140}));
        EXPECT_EQ(collections().primarySelection(), state(type).selectedBrushCollection.id());
        EXPECT_EQ(brushPane().primarySelection(), state(type).selectedBrush.id());
        EXPECT_TRUE(find("brush_library/add"));
        EXPECT_TRUE(find("brush_library/brush/" + state(type).selectedBrush.id().text()));
        dismissPopover(shown, false);
        settle(2);
        // The fixture's handle is dropped before the next tool's turn, so the ASSERT on library in
        // the next round can be met just by a popover opened in that round.
        library.reset();
        EXPECT_FALSE(presentedLibrary());
    }
    // The window changes size: the popover follows the editor's height.
    BrushLibraryViewController& shown = openFromToolbar();
    graphics::Rect frame = view().view()->frame();
    frame.size.height = 700;
    view().view()->setFrame(frame);
    // The frame is changed by hand, so the notification is posted by hand too. With a height of
    // 700 the popover should come to 700 - 140 = 560.
    ed().notifications().post(BrushLibraryViewController::WINDOW_SIZE_CHANGED_NOTIFICATION);
    EXPECT_EQ(shown.preferredContentSize(), (graphics::Size{405, 560}));
}

TEST_F(BrushLibraryScreen, PanesListTheLibraryAndTheSelectedCollection) {
    openFromToolbar();
    EXPECT_EQ(paneIds(collections()), libraryOrder());
    EXPECT_EQ(paneIds(brushPane()), brushesOf(state().selectedBrushCollection.id()));
    const auto painting = collectionCell(PAINTING);
    ASSERT_TRUE(painting);
    EXPECT_EQ(painting->label()->text(), "Painting") << "a built-in name is translated";
    EXPECT_TRUE(painting->isSelected());
    const auto basic = brushCell(BASIC_ROUND);
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->label()->text(), "Basic Round");
    ASSERT_TRUE(basic->thumbHandle);
    EXPECT_EQ(basic->thumbHandle->brushId, BASIC_ROUND);
    // The thumbnail's id is the brush's id with "-thumb" added, which ties a picture to one brush.
    EXPECT_EQ(basic->thumbHandle->id(), GUID(BASIC_ROUND.text() + "-thumb"));

    // A user collection named like any text shows it unchanged.
    brushes().addBrushCollection(GUID("MINE"), "resources.brush_collection", resources());
    // The collection was added through the brush manager and not through a library action, so the
    // panes are reloaded by hand. Its name has the form of a translation key, which would show up
    // here if user names were translated.
    library->reload(false);
    settle(2);
    ASSERT_TRUE(collectionCell(GUID("MINE")));
    EXPECT_EQ(collectionCell(GUID("MINE"))->label()->text(), "resources.brush_collection");

    // Past the end: an identifier matching nothing, new on every call.
    const auto source = collections().dataSource.lock();
    // With n collections, index n + 3 lies past the end and -1 lies before the start. Neither may
    // give the id of a real item, and two calls may not agree, or the pane could take an empty
    // place for a known cell.
    const int64_t n = int64_t(libraryOrder().size());
    const GUID past = source->collectionViewProIdForItemAt(collections(), {n + 3, 0});
    const auto ids = libraryOrder();
    EXPECT_EQ(std::find(ids.begin(), ids.end(), past), ids.end());
    EXPECT_NE(past, source->collectionViewProIdForItemAt(collections(), {n + 3, 0}));
    EXPECT_NE(past, source->collectionViewProIdForItemAt(brushPane(), {-1, 0}));
}

TEST_F(BrushLibraryScreen, TapsSelectThroughTheToolAndTheSelectedItemOpensItsMenu) {
    openFromToolbar();
    struct Tap {
        const char* label;
        bool collection;
        GUID id;
        GUID expectedCollection, expectedBrush;
        const char* menu;  // none: no menu opens
    };
    const GUID firstSketching = brushesOf(SKETCHING).front();
    // The rows run in order on one popover, each starting from the selection the last one left.
    // Tapping SKETCHING first selects it, and the same tap again opens its menu. A collection tap
    // leaves the tool's brush alone, so DYNAMIC_ROUND stays until the third row picks another
    // brush.
    const Tap taps[] = {
        {"another collection", true, SKETCHING, SKETCHING, DYNAMIC_ROUND, nullptr},
        {"the selected collection", true, SKETCHING, SKETCHING, DYNAMIC_ROUND, "brush_library/collection_menu"},
        {"a brush of it", false, firstSketching, SKETCHING, firstSketching, nullptr},
        {"the selected brush", false, firstSketching, SKETCHING, firstSketching, "brush_library/brush_menu"},
    };
    for (const Tap& t : taps) {
        SCOPED_TRACE(t.label);
        if (t.collection)
            tapCollection(t.id);
        else
            tapBrush(t.id);
        EXPECT_EQ(state().selectedBrushCollection.id(), t.expectedCollection);
        EXPECT_EQ(state().selectedBrush.id(), t.expectedBrush);
        EXPECT_EQ(collections().primarySelection(), t.expectedCollection);
        const auto shown = paneIds(brushPane());
        // The tool can hold a brush from a collection other than the one shown. The pane then has
        // no cell for it and must report no selection, rather than keep an old one.
        if (std::find(shown.begin(), shown.end(), t.expectedBrush) != shown.end())
            EXPECT_EQ(brushPane().primarySelection(), t.expectedBrush);
        else
            EXPECT_FALSE(brushPane().primarySelection()) << "the tool's brush is not in the shown collection";
        const auto menu = presentedMenu();
        if (t.menu) {
            ASSERT_TRUE(menu);
            EXPECT_EQ(menu->options.accessibilityId, t.menu);
        } else {
            EXPECT_FALSE(menu);
        }
        // An open menu would still be found by presentedMenu in the next row, and a row that
        // expects none would fail.
        dismissMenus();
    }
    EXPECT_EQ(paneIds(brushPane()), brushesOf(SKETCHING)) << "the brushes of the tapped collection";
}

TEST_F(BrushLibraryScreen, VectorBrushesShowTheirBadgeAndAPixelModeHidesIt) {
    openFromToolbar();
    tapCollection(VECTOR);
    struct Badge {
        const char* id;
        bool shown;
    };
    for (const Badge& b : {Badge{"pemlark.brush.vector_pen", true}, Badge{"pemlark.brush.vector_shape", true}}) {
        SCOPED_TRACE(b.id);
        const auto cell = brushCell(GUID(b.id));
        ASSERT_TRUE(cell && cell->vectorModeImageView());
        // The table says whether the badge is shown, while the view tells whether it is hidden,
        // hence the negation.
        EXPECT_EQ(!cell->vectorModeImageView()->isHidden(), b.shown);
        EXPECT_TRUE(cell->vectorModeImageView()->image());
    }

    // The selected vector brush switched to pixel mode: the badge goes on the next refresh.
    const GUID pen("pemlark.brush.vector_pen");
    tapBrush(pen);
    const auto brush = resources().tryGetAndCapture(std::make_shared<BrushSettingsHandle>(pen), false);
    ASSERT_TRUE(brush);
    // settingsValue gives a value that is changed here and written back with set. Changing the
    // local alone would not reach the brush. The captured resource is released once the write is
    // done.
    BrushSettings settings = brush->settingsValue();
    settings.brushMode = BrushMode::pixel;
    brush->settings()->set(settings);
    resources().release(*brush);
    // The mode was changed behind the library's back, so the cell shows it after this reload and
    // not before.
    library->reload(false);
    settle(2);
    ASSERT_TRUE(brushCell(pen));
    EXPECT_TRUE(brushCell(pen)->vectorModeImageView()->isHidden());
    // Hiding the badge is not enough: its image has to go as well, so that a cell which is shown
    // again for another brush has no old badge to reveal.
    EXPECT_FALSE(brushCell(pen)->vectorModeImageView()->image());
}

TEST_F(BrushLibraryScreen, CellsLayOutEditAndDropLateThumbnails) {
    struct CollectionLayoutCase {
        graphics::Size size;
        BrushCollectionCell::Layout expected;
    };
    // The 40 point icon starts at x 8 and the name at x 48, both centred in the height: at 60 high
    // the icon's y is (60 - 40) / 2 = 10 and the name's is (60 - 16) / 2 = 22. The name's width is
    // the cell's less 62, so 149 gives 87, and 40 gives 0 instead of a negative width.
    for (const CollectionLayoutCase& c : {CollectionLayoutCase{{149, 40}, {{{8, 0}, {40, 40}}, {{48, 12}, {87, 16}}}},
                                          CollectionLayoutCase{{40, 60}, {{{8, 10}, {40, 40}}, {{48, 22}, {0, 16}}}}})
        EXPECT_EQ(BrushCollectionCell::layoutFor(c.size), c.expected);
    // The stroke fills the tile. The name keeps 9 points on either side, so 250 - 18 = 232, and
    // the 24 point badge sits 4 points from the top and right edges, at x 250 - 24 - 4 = 222.
    EXPECT_EQ(BrushCell::layoutFor({250, 80}),
              (BrushCell::Layout{{{0, 0}, {250, 80}}, {{9, 59}, {232, 15}}, {{222, 4}, {24, 24}}}));

    openFromToolbar();
    const auto cell = brushCell(DYNAMIC_ROUND);
    ASSERT_TRUE(cell);
    // An edit ended on an empty field reports the empty name.
    std::vector<std::string> reported;
    // Replacing the callback keeps the edit from the library and records it instead. The brush is
    // therefore not renamed, and the label has to go back to the brush's own name.
    cell->onNameEdited = [&](const std::string& name) { reported.push_back(name); };
    cell->label()->setText("");
    cell->onNameChanged();
    EXPECT_EQ(reported, std::vector<std::string>{""});
    EXPECT_FALSE(cell->label()->isUserInteractionEnabled());
    EXPECT_EQ(cell->label()->text(), localized("resources.brush.dynamic_size_round")) << "read back from the brush, which was not renamed";

    // A late thumbnail of the brush a reused cell showed before is dropped; its own is shown.
    const auto reused = std::make_shared<BrushCell>(graphics::Rect{{0, 0}, {250, 80}});
    reused->setUp();
    reused->thumbHandle = BrushThumbnail::handle(BrushSettingsHandle(BASIC_ROUND));
    auto late = std::make_shared<BrushThumbnail>(BrushThumbnail::handle(BrushSettingsHandle(DYNAMIC_ROUND)));
    late->setImage(solidImage(50, 16));
    reused->applyThumbnailUpdate({BrushThumbnail::handle(BrushSettingsHandle(DYNAMIC_ROUND)), late, OnUpdateState::refreshThumbnailRendered});
    EXPECT_FALSE(reused->imageView()->image());
    auto own = std::make_shared<BrushThumbnail>(*reused->thumbHandle);
    own->setImage(solidImage(50, 16));
    // The picture is the right one, but the state says it was captured before, and the cell leaves
    // its view as it is. The same picture under immediateCallback is put in, so the state decides
    // here and not the handle.
    reused->applyThumbnailUpdate({*reused->thumbHandle, own, OnUpdateState::refreshThumbnailAlreadyCaptured});
    EXPECT_FALSE(reused->imageView()->image()) << "already shown";
    reused->applyThumbnailUpdate({*reused->thumbHandle, own, OnUpdateState::immediateCallback});
    EXPECT_TRUE(reused->imageView()->image());
    // Pooled: the image goes and no rename reaches the brush it showed.
    reused->onNameEdited = [&](const std::string& name) { reported.push_back(name); };
    reused->cellWillBePooledForReuse();
    EXPECT_FALSE(reused->imageView()->image());
    EXPECT_FALSE(reused->onNameEdited);
}

// Every pass of the panes (each step of a drag reloads them) hands the held thumbnails over
// again and selects the selected cells again: the tiles keep the pictures they show, and the
// passes draw nothing of the popover again.
TEST_F(BrushLibraryScreen, PassesOverSettledThumbnailsDrawNothingAgain) {
    openFromToolbar();
    ASSERT_TRUE(settleThumbnails()) << "the pane's strokes are drawn";
    // The image pointers are kept and compared later. The same pointer shows that a tile kept its
    // picture, where an equal looking copy would not.
    std::map<GUID, std::shared_ptr<const ui::Image>> shown;
    for (const auto& [id, cell] : brushPane().cells())
        if (const auto tile = std::dynamic_pointer_cast<BrushCell>(cell); tile && tile->imageView()->image())
            shown[id] = tile->imageView()->image();
    // Two pictured tiles are needed because the end of the test selects a brush other than the
    // current one from this map.
    ASSERT_GE(shown.size(), 2u);
    settle(10);  // the editor's own animations end
    // The first update draws what is still pending, and its result is dropped. The updates after
    // each pass then report just what that pass caused.
    window->update();

    // A null target view converts to window coordinates, the space that the damage rectangles are
    // compared in.
    const graphics::Rect popover = library->view()->convertToView(library->view()->bounds(), nullptr);
    const auto overPopover = [&](const ui::DamageRect& d) {
        // Rectangles that just touch do not count as overlapping. For a popover from x 100 to 505,
        // damage starting at 505 is outside and damage starting at 504 is inside.
        return d.x0 < popover.origin.x + popover.size.width && popover.origin.x < d.x1 &&
               d.y0 < popover.origin.y + popover.size.height && popover.origin.y < d.y1;
    };
    for (const std::function<void()>& pass : std::vector<std::function<void()>>{
             [&] { brushPane().reloadData(false); }, [&] { brushPane().reloadData(true); }, [&] { library->reload(false); }}) {
        pass();
        for (const ui::DamageRect& d : window->update())
            EXPECT_FALSE(overPopover(d)) << "a pass drew [" << d.x0 << " " << d.y0 << " " << d.x1 << " " << d.y1 << "]";
    }
    for (const auto& [id, image] : shown) {
        const auto tile = brushCell(id);
        ASSERT_TRUE(tile) << id.text();
        EXPECT_EQ(tile->imageView()->image(), image) << id.text() << " keeps its picture";
    }

    // A tile given a new picture of its brush shows it; another brush selected changes the look
    // of both tiles.
    const auto [id, image] = *shown.begin();
    const auto tile = brushCell(id);
    auto redrawn = std::make_shared<BrushThumbnail>(*tile->thumbHandle);
    redrawn->setImage(solidImage(50, 16));
    // The handle is the tile's own but the image is a new object, so the check for unchanged
    // pictures must not hold this one back.
    tile->applyThumbnailUpdate({*tile->thumbHandle, redrawn, OnUpdateState::refreshThumbnailRendered});
    EXPECT_NE(tile->imageView()->image(), image);
    const GUID before = state().selectedBrush.id();
    // The brush comes from the pictured tiles, so it has a cell to tap, and it must differ from
    // the selected one, since a tap on that opens its menu.
    const auto other = std::find_if(shown.begin(), shown.end(), [&](const auto& e) { return e.first != before; });
    ASSERT_NE(other, shown.end());
    tapBrush(other->first);
    EXPECT_TRUE(brushCell(other->first)->isSelected());
    EXPECT_EQ(brushCell(other->first)->label()->textColor(),
              theme::colors().selectedForeground.withAlphaComponent(BrushCell::SELECTED_NAME_ALPHA));
    // The brush selected before may have no cell in the pane, so its look is checked just when
    // there is one.
    if (const auto previous = brushCell(before)) {
        EXPECT_FALSE(previous->isSelected());
        EXPECT_EQ(previous->label()->textColor(), theme::colors().foreground.withAlphaComponent(BrushCell::UNSELECTED_NAME_ALPHA));
    }
}

TEST_F(BrushLibraryScreen, MenusOfferDeleteOnlyForUserItems) {
    openFromToolbar();
    const auto has = [](const std::vector<std::string>& titles, const std::string& key) {
        return std::find(titles.begin(), titles.end(), localized(key)) != titles.end();
    };
    auto collectionMenu = brushes::makeCollectionMenu(*library);
    auto brushMenu = brushes::makeBrushMenu(*library);
    // The titles are compared as whole lists, which checks their order and also that nothing else,
    // such as delete, is offered while a built-in item is selected.
    EXPECT_EQ(titles(*brushes::makeAddMenu(*library)),
              (std::vector<std::string>{localized("brush.new_brush"), localized("brush.new_collection"), localized("import")}));
    EXPECT_EQ(titles(*collectionMenu), (std::vector<std::string>{localized("editor.rename"), localized("share"),
                                                                 localized("editor.duplicate")}));
    EXPECT_EQ(titles(*brushMenu), (std::vector<std::string>{localized("editor.edit"), localized("editor.rename"),
                                                            localized("share"), localized("editor.duplicate"),
                                                            localized("editor.reset")}));
    brushes::createCollection(*library);
    settle(2);
    brushes::createBrush(*library);
    settle(2);
    // Both creations select what they make, so menus built now are for user items. They are built
    // anew here, and the two made earlier are kept for the checks of their size.
    EXPECT_TRUE(has(titles(*brushes::makeCollectionMenu(*library)), "editor.delete"));
    EXPECT_TRUE(has(titles(*brushes::makeBrushMenu(*library)), "editor.delete"));
    EXPECT_EQ(collectionMenu->options.width, 220);
    EXPECT_EQ(collectionMenu->options.actionHeight, 38);
}

TEST_F(BrushLibraryScreen, NewBrushesAndCollectionsComeFirstAndRenamesNameTheItemTheyBeganOn) {
    openFromToolbar();
    const GUID collection = state().selectedBrushCollection.id();
    const size_t before = brushesOf(collection).size();
    brushes::createBrush(*library);
    settle(2);
    const GUID made = state().selectedBrush.id();
    // An ASSERT, because front() on the next line needs a list with something in it.
    ASSERT_EQ(brushesOf(collection).size(), before + 1);
    EXPECT_EQ(brushesOf(collection).front(), made) << "first, and selected";
    EXPECT_EQ(brushPane().primarySelection(), made);
    ASSERT_TRUE(brushCell(made));
    EXPECT_FALSE(brushCell(made)->label()->isUserInteractionEnabled()) << "not put into editing";
    EXPECT_TRUE(std::filesystem::exists(BrushManager::resetDir() / made.text())) << "with its reset copy";

    brushes::createCollection(*library);
    settle(2);
    const GUID mine = state().selectedBrushCollection.id();
    EXPECT_EQ(libraryOrder().front(), mine);
    const auto row = collectionCell(mine);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->label()->text(), "Unnamed");
    EXPECT_TRUE(row->label()->isUserInteractionEnabled());
    EXPECT_TRUE(row->label()->isEditing()) << "the name is typed at once";
    // Giving up first responder ends the edit as leaving the field would. The empty name then goes
    // through the normal path into the stored collection, which is read back below rather than
    // trusted from the label.
    row->label()->setText("");
    (void)row->label()->resignFirstResponder();
    settle(2);
    const auto stored = resources().tryGetAndCapture(std::make_shared<BrushCollectionHandle>(mine), false);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name().value(), "") << "an empty name is stored as typed";
    resources().release(*stored);

    // A rename begun on one brush names that brush even after the selection moved on.
    tapCollection(collection);
    // The collection made above is the selected one, so the first one is tapped to bring the new
    // brush's cell back, and the brush is selected again before its rename begins.
    tapBrush(made);
    brushes::beginRenamingSelectedBrush(*library);
    const auto cell = brushCell(made);
    ASSERT_TRUE(cell && cell->label()->isUserInteractionEnabled());
    // The selection is moved through the tool's state and not by a tap, so the field stays in
    // editing. When it ends, the name must go to the brush the edit began on, spaces included, and
    // BASIC_ROUND keeps its own.
    BrushToolState moved = state();
    moved.selectedBrush = BrushSettingsHandle(BASIC_ROUND);
    tool()->setState(moved);
    cell->label()->setText("  Mine ");
    (void)cell->label()->resignFirstResponder();
    settle(2);
    EXPECT_EQ(brushCell(made)->label()->text(), "  Mine ");
    EXPECT_EQ(brushCell(BASIC_ROUND)->label()->text(), "Basic Round");
}

// Edit presents the brush editor on the selected brush; Done and Cancel close it through the
// library, whose panes show the brush as it is now while the dismissal is still under way.
TEST_F(BrushLibraryScreen, TheBrushEditorClosesThroughTheLibraryWhichReloadsItsPanesFirst) {
    openFromToolbar();
    brushes::createBrush(*library);
    settle(2);
    const GUID made = state().selectedBrush.id();
    struct CloseCase {
        bool done;
        const char* typed;
        BrushMode mode;
        const char* shown;
        bool badge;
    };
    // The second case builds on the first. Done keeps "Inked" and the vector mode. Cancel then has
    // to throw away "Scratch" and the pixel mode, so the cell still reads "Inked" and still has
    // its badge.
    for (const CloseCase& c : {CloseCase{true, "Inked", BrushMode::vectorStroke, "Inked", true},
                               CloseCase{false, "Scratch", BrushMode::pixel, "Inked", true}}) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(library->editButton());
        library->editButton()->sendActions(ui::CONTROL_EVENT_TOUCH_UP_INSIDE);
        settle(40);
        const auto brushEditor = std::dynamic_pointer_cast<BrushEditorViewController>(library->presentedViewController());
        ASSERT_TRUE(brushEditor);
        ASSERT_TRUE(brushEditor->settings());
        EXPECT_EQ(brushEditor->settings()->handle().id(), made);
        BrushSettings edited = brushEditor->settings()->settingsValue();
        edited.name = c.typed;
        edited.brushMode = c.mode;
        // The edit is written straight to the brush's settings and the editor is told afterwards,
        // which stands in for using its controls.
        brushEditor->settings()->settings()->set(edited);
        brushEditor->brushDidChange();
        c.done ? brushEditor->onDone() : brushEditor->onCancel();
        // The dismissal has begun and not ended: the panes were reloaded before it.
        EXPECT_EQ(library->presentedViewController(), brushEditor);
        EXPECT_TRUE(brushEditor->isBeingDismissed());
        ASSERT_TRUE(brushCell(made));
        EXPECT_EQ(brushCell(made)->label()->text(), c.shown);
        ASSERT_TRUE(brushCell(made)->vectorModeImageView());
        EXPECT_EQ(!brushCell(made)->vectorModeImageView()->isHidden(), c.badge);
        settle(40);
        EXPECT_FALSE(library->presentedViewController());
    }
}

TEST_F(BrushLibraryScreen, DuplicatesTakeTheSourcesPlaceAndDeletesFallBack) {
    openFromToolbar();
    const GUID collection = state().selectedBrushCollection.id();
    const std::vector<GUID> before = brushesOf(collection);
    ASSERT_GE(before.size(), 2u);
    tapBrush(before[1]);
    brushes::duplicateSelectedBrush(*library);
    settle(2);
    const std::vector<GUID> after = brushesOf(collection);
    ASSERT_EQ(after.size(), before.size() + 1);
    // With brushes first, second, third, duplicating the second gives first, copy, second, third.
    // The copy takes index 1 and its source moves to index 2.
    EXPECT_EQ(after[1], state().selectedBrush.id()) << "the copy in front of its source, selected";
    EXPECT_EQ(after[2], before[1]);

    brushes::duplicateSelectedCollection(*library);
    settle(2);
    const GUID copy = state().selectedBrushCollection.id();
    EXPECT_EQ(libraryOrder().front(), copy);
    // The collection is copied after the brush was, so it has to match the longer list.
    EXPECT_EQ(brushesOf(copy).size(), after.size());

    // Deleting a brush and the last one of a collection, then the collection, each confirmed.
    Alert::alertsEnabled = true;
    std::vector<GUID> left = brushesOf(copy);
    // The list is read again after each deletion, and the loop ends when the copy is empty. Even
    // after the last one goes, the tool must hold a brush that exists, so it has to fall back on
    // one from elsewhere.
    while (!left.empty()) {
        tapBrush(left.front());
        brushes::deleteSelectedBrush(*library);
        ASSERT_TRUE(pressAlertButton(localized("alert.delete")));
        settle(2);
        left = brushesOf(copy);
        EXPECT_TRUE(brushes().brushExists(state().selectedBrush, resources())) << "the tool keeps a brush";
    }
    tapCollection(copy);
    brushes::deleteSelectedCollection(*library);
    ASSERT_TRUE(pressAlertButton(localized("alert.delete")));
    settle(2);
    // The deleted collection was the selected one, so the selection falls to whichever collection
    // now comes first.
    EXPECT_EQ(state().selectedBrushCollection.id(), libraryOrder().front()) << "the library's first";
    EXPECT_TRUE(brushes().brushExists(state().selectedBrush, resources()));
    EXPECT_EQ(paneIds(collections()), libraryOrder());
    // Cancelled: nothing goes.
    brushes::createCollection(*library);
    settle(2);
    const size_t count = libraryOrder().size();
    brushes::deleteSelectedCollection(*library);
    ASSERT_TRUE(pressAlertButton(localized("alert.cancel")));
    settle(2);
    EXPECT_EQ(libraryOrder().size(), count);
    Alert::alertsEnabled = false;
}

TEST_F(BrushLibraryScreen, ResetAsksFirstAndWithAlertsOffOnlyNotifies) {
    openFromToolbar();
    // Despite its name this reads the brush's spacing. It looks the selected brush up on each
    // call, so it reports the stored value and not a copy from an earlier call.
    const auto sizeOf = [&] {
        const auto b = resources().tryGetAndCapture(std::make_shared<BrushSettingsHandle>(state().selectedBrush.id()), false);
        const double size = b->settingsValue().spacing;
        resources().release(*b);
        return size;
    };
    const double original = sizeOf();
    const auto grow = [&] {
        const auto b = resources().tryGetAndCapture(std::make_shared<BrushSettingsHandle>(state().selectedBrush.id()), false);
        BrushSettings s = b->settingsValue();
        // Seven more than the original is a value that neither a refused nor a cancelled reset can
        // be mistaken for restoring.
        s.spacing = float(original + 7);
        b->settings()->set(s);
        resources().release(*b);
    };
    grow();
    int64_t notified = 0;
    AutoremovedObservers observers;
    // With alerts off the question is not asked and this notification is posted instead. The
    // observer lasts as long as the observers object, to the end of the test.
    observers.add(Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++notified; }));
    brushes::confirmResetSelectedBrush(*library);
    EXPECT_EQ(notified, 1);
    EXPECT_FLOAT_EQ(sizeOf(), original + 7) << "alerts off: nothing reset";

    Alert::alertsEnabled = true;
    brushes::confirmResetSelectedBrush(*library);
    ASSERT_TRUE(pressAlertButton(localized("alert.cancel")));
    EXPECT_FLOAT_EQ(sizeOf(), original + 7) << "cancelled";
    brushes::confirmResetSelectedBrush(*library);
    // The alert is taken from the library before its button is pressed, so that its title can be
    // checked while it is still up.
    const auto alert = std::dynamic_pointer_cast<ui::AlertController>(library->presentedViewController());
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), localized("alert.brush.reset.title"));
    ASSERT_TRUE(pressAlertButton(localized("alert.brush.reset.confirm")));
    settle(2);
    // The original spacing is back, so the reset undid the change made by grow.
    EXPECT_FLOAT_EQ(sizeOf(), original);
    Alert::alertsEnabled = false;
}

TEST_F(BrushLibraryScreen, DropsMoveCollectionsAndBrushes) {
    openFromToolbar();
    brushes().addBrushCollection(GUID("MINE"), "Mine", resources());
    library->reload(false);
    settle(2);
    const std::vector<GUID> order = libraryOrder();
    auto& dnd = *library->dragAndDrop();
    const auto collection = [](const GUID& id) { return std::any(BrushCollectionHandle(id)); };
    const auto brush = [](const GUID& id) { return std::any(BrushSettingsHandle(id)); };
    const GUID second = order[1];
    struct Drop {
        const char* label;
        std::vector<std::any> payloads;
        // No destination means that the pointer was over no item.
        std::optional<GUID> destination;
        CollectionViewDropIntent intent;
        bool moves;
    };
    // The rows run in order on one library. The first three are refused and change nothing. Then,
    // from first, second, third: the second goes in front, giving second, first, third; then to
    // the end, giving first, third, second; then after the first, giving first, second, third
    // again.
    const Drop collectionDrops[] = {
        {"onto itself", {collection(second)}, second, CollectionViewDropIntent::insertAt, false},
        {"two items", {collection(second), collection(order[2])}, order[0], CollectionViewDropIntent::insertAt, false},
        {"nothing dragged", {}, order[0], CollectionViewDropIntent::insertAt, false},
        {"before the first", {collection(second)}, order[0], CollectionViewDropIntent::insertAt, true},
        {"past the last", {collection(second)}, std::nullopt, CollectionViewDropIntent::insertAt, true},
        {"after another", {collection(second)}, order[0], CollectionViewDropIntent::insertAfter, true},
    };
    for (const Drop& d : collectionDrops) {
        SCOPED_TRACE(d.label);
        const std::vector<GUID> was = libraryOrder();
        // The result says whether anything moved. For a refused drop the order is compared as
        // well, so a false result cannot hide a change.
        EXPECT_EQ(dnd.applyDrop(collections(), *sessionWith(d.payloads), d.destination, d.intent), d.moves);
        if (!d.moves) {
            EXPECT_EQ(libraryOrder(), was);
        }
    }
    // The last three: first, then last, then after the (new) first.
    const std::vector<GUID> now = libraryOrder();
    // After the last row the collection stands at index 1, where it began, and the count shows
    // that the moves lost and doubled nothing.
    EXPECT_EQ(now[1], second);
    EXPECT_EQ(now.size(), order.size());

    // A brush onto a collection goes last there, out of the shown one; one within the pane after another.
    const GUID shown = state().selectedBrushCollection.id();
    const std::vector<GUID> brushesBefore = brushesOf(shown);
    ASSERT_GE(brushesBefore.size(), 3u);
    // insertInto moves the brush and does not copy it: MINE gains it and the shown collection has
    // one fewer.
    EXPECT_TRUE(dnd.applyDrop(collections(), *sessionWith({brush(brushesBefore[0])}), GUID("MINE"),
                              CollectionViewDropIntent::insertInto));
    EXPECT_EQ(brushesOf(GUID("MINE")), std::vector<GUID>{brushesBefore[0]});
    EXPECT_EQ(brushesOf(shown).size(), brushesBefore.size() - 1);
    EXPECT_FALSE(dnd.applyDrop(collections(), *sessionWith({brush(brushesBefore[1])}), std::nullopt,
                               CollectionViewDropIntent::insertInto))
        << "no collection under it";
    // The first brush has already left, so the pane begins with the second and the third. Dropping
    // the second after the third swaps them, which is the order checked below.
    EXPECT_TRUE(dnd.applyDrop(brushPane(), *sessionWith({brush(brushesBefore[1])}), brushesBefore[2],
                              CollectionViewDropIntent::insertAfter));
    const std::vector<GUID> reordered = brushesOf(shown);
    EXPECT_EQ(reordered[0], brushesBefore[2]);
    EXPECT_EQ(reordered[1], brushesBefore[1]) << "after its destination";
    EXPECT_FALSE(dnd.applyDrop(brushPane(), *sessionWith({collection(GUID("MINE"))}), brushesBefore[2],
                               CollectionViewDropIntent::insertAt))
        << "a collection over the brushes changes nothing";

    // Proposals: a brush over collections goes into one; anything else between items.
    const auto cell = collections().cell(GUID("MINE"));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(std::dynamic_pointer_cast<CollectionViewInsertIntoProposal>(
        dnd.collectionViewProDropProposalFor(collections(), *cell, *sessionWith({brush(BASIC_ROUND)}))));
    EXPECT_TRUE(std::dynamic_pointer_cast<CollectionViewInsertAtProposal>(
        dnd.collectionViewProDropProposalFor(collections(), *cell, *sessionWith({collection(PAINTING)}))));
    EXPECT_TRUE(std::dynamic_pointer_cast<CollectionViewInsertAtProposal>(
        dnd.collectionViewProDropProposalFor(collections(), *cell, *sessionWith({}))));
    EXPECT_TRUE(collections().dragAndDropOptions().doesNotGenerateHistoryEdits);
    EXPECT_TRUE(brushPane().dragAndDropOptions().doesNotGenerateHistoryEdits);
}

TEST_F(BrushLibraryScreen, ImportCompletionsSelectANamedCollectionOnly) {
    openFromToolbar();
    brushes().addBrushCollection(GUID("IMPORTED"), "Imported", resources());
    struct Completion {
        const char* label;
        std::optional<ImportResult> result;
        std::optional<Error> error;
        GUID expected;
    };
    const GUID before = state().selectedBrushCollection.id();
    // The first three completions must leave the selection alone, so one value of before serves
    // them all. The completion naming a real collection comes last because it moves the selection.
    const Completion completions[] = {
        {"no id", ImportResult{std::nullopt, {}}, std::nullopt, before},
        {"an id naming no collection", ImportResult{GUID("NOWHERE"), {}}, std::nullopt, before},
        {"an error", std::nullopt, Error(ErrorCode::unsupportedFileType, ""), before},
        {"a collection of the library", ImportResult{GUID("IMPORTED"), {}}, std::nullopt, GUID("IMPORTED")},
    };
    for (const Completion& c : completions) {
        SCOPED_TRACE(c.label);
        // The completion is called directly with made results, so no file is read here.
        library->onImportCompleted(c.result, c.error);
        settle(2);
        EXPECT_EQ(state().selectedBrushCollection.id(), c.expected);
    }
    EXPECT_EQ(collections().primarySelection(), GUID("IMPORTED"));
    EXPECT_EQ(BrushLibraryViewController::importTypeIdentifiers(),
              (std::vector<std::string>{"com.vantorel.pemlark.brush", "com.vantorel.pemlark.brush-collection",
                                        "com.adobe.photoshopbrushes"}));
    // An empty pick imports nothing.
    library->importPickedFiles({});
    settle(2);
    EXPECT_EQ(state().selectedBrushCollection.id(), GUID("IMPORTED"));
}

TEST_F(BrushLibraryScreen, DamagedAndMissingDocumentsShowAnUnnamedCellThatDoesNothing) {
    // A user collection whose document is damaged, and one listing a brush without a document.
    openFromToolbar();
    // The JSON stops after a key, so it cannot be parsed. The file is closed at the end of the
    // statement, before anything reads it.
    std::ofstream(BrushManager::collectionsDir() / "BROKEN") << "{\"v\":1,\"id\":";
    SharedLibrary& shared = *brushes().sharedLibrary();
    // The handle is put straight into the library's list, because adding a collection through the
    // manager is for a sound one with a name.
    shared.brushLibrary.update([](BrushLibrary& l) { l.collections.insert(l.collections.begin(), BrushCollectionHandle(GUID("BROKEN"))); });
    brushes().addBrushCollection(GUID("HOLDER"), "Holder", resources());
    // One real brush is added first, and a handle with no document is then put in front of it.
    // HOLDER lists two brushes, and that count is checked again further down.
    ASSERT_TRUE(brushes().addBrush(resources(), BrushCollectionHandle(GUID("HOLDER")), std::nullopt, std::nullopt, 0, false));
    {
        const auto holder = resources().tryGetAndCapture(std::make_shared<BrushCollectionHandle>(GUID("HOLDER")), false);
        holder->brushes().update([](std::vector<BrushSettingsHandle>& list) { list.insert(list.begin(), BrushSettingsHandle(GUID("GONE"))); });
        resources().release(*holder);
    }
    library->reload(false);
    settle(2);
    // Unreadable items keep their place in the pane. Leaving them out would shift the later cells,
    // and an index in the pane would no longer name the same item in the library.
    EXPECT_EQ(paneIds(collections()), libraryOrder()) << "the indices stay the list's";
    const auto broken = collectionCell(GUID("BROKEN"));
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->label()->text(), "");
    EXPECT_FALSE(broken->icon()->image());
    const BrushToolState was = state();
    tapCollection(GUID("BROKEN"));
    EXPECT_EQ(state(), was) << "a tap on it does nothing";
    // With no readable collection behind the cell there is no drag data, so a drag cannot begin on
    // it.
    EXPECT_FALSE(library->dragAndDrop()->collectionViewProDragDataFor(collections(), *broken, {1, 1}));

    tapCollection(GUID("HOLDER"));
    ASSERT_EQ(paneIds(brushPane()).size(), 2u);
    const auto gone = brushCell(GUID("GONE"));
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->label()->text(), "");
    EXPECT_FALSE(gone->thumbHandle) << "no thumbnail";
    const BrushToolState holderState = state();
    tapBrush(GUID("GONE"));
    EXPECT_EQ(state(), holderState);
    EXPECT_FALSE(library->dragAndDrop()->collectionViewProDragDataFor(brushPane(), *gone, {1, 1}));
    // The menus of an unavailable selection are empty and not shown.
    BrushToolState onGone = state();
    onGone.selectedBrush = BrushSettingsHandle(GUID("GONE"));
    // The tool is pointed at the missing brush through its state, since the tap above was shown to
    // do nothing.
    tool()->setState(onGone);
    EXPECT_TRUE(titles(*brushes::makeBrushMenu(*library)).empty());
    brushes::beginRenamingSelectedBrush(*library);
    brushes::duplicateSelectedBrush(*library);
    // Still two brushes, so duplicating the missing one added nothing.
    EXPECT_EQ(brushesOf(GUID("HOLDER")).size(), 2u);

    // The editor gone: the panes list nothing, actions do nothing.
    const size_t collectionCount = libraryOrder().size();
    // The library loses its way to the editor while the popover is still up. The panes must come
    // up empty, and the two actions must leave the library's count unchanged.
    library->editor.reset();
    library->reload(false);
    settle(2);
    EXPECT_TRUE(paneIds(collections()).empty());
    EXPECT_TRUE(paneIds(brushPane()).empty());
    brushes::createCollection(*library);
    brushes::createBrush(*library);
    EXPECT_EQ(libraryOrder().size(), collectionCount);
}

TEST_F(BrushLibraryScreen, SeededEditsKeepThePanesEqualToTheLibrary) {
    openFromToolbar();
    // The three runs share one library and are not reset in between, so later seeds start from the
    // collections and brushes the earlier ones left.
    for (const unsigned seed : {1u, 7u, 42u}) {
        SCOPED_TRACE(seed);
        // A generator started from the same seed gives the same numbers. The trace names the seed
        // and the messages name the step, which is enough to find a failing edit again.
        std::mt19937 random(seed);
        for (int step = 0; step < 40; ++step) {
            // The remainder by the list's size needs a list that is not empty. The brush cases
            // check for that first, because drops can move the last brush out of a collection.
            const auto pick = [&](const std::vector<GUID>& ids) { return ids[random() % ids.size()]; };
            // Values 0 to 6 have their own case, and the 7 that is left goes to the rename in
            // default.
            switch (random() % 8) {
            case 0: brushes::createBrush(*library); break;
            case 1: brushes::createCollection(*library); break;
            case 2: brushes::duplicateSelectedBrush(*library); break;
            case 3: {
                const auto ids = paneIds(collections());
                tapCollection(pick(ids));
                dismissMenus();
                break;
            }
            case 4: {
                const auto ids = paneIds(brushPane());
                if (!ids.empty()) tapBrush(pick(ids));
                dismissMenus();
                break;
            }
            case 5: {
                // The brush and its destination are picked separately, so a brush can be dropped
                // onto itself. The result is ignored, since a refused drop is as good a step as
                // any. The remainder by 2 gives the intents with the values 0 and 1.
                const auto ids = paneIds(brushPane());
                if (!ids.empty())
                    (void)library->dragAndDrop()->applyDrop(brushPane(), *sessionWith({std::any(BrushSettingsHandle(pick(ids)))}),
                                                            pick(ids), CollectionViewDropIntent(random() % 2));
                break;
            }
            case 6: {
                // The target can be the collection that already holds the brush, which must not
                // leave it listed twice. The count after the steps checks for that.
                const auto ids = paneIds(brushPane());
                if (!ids.empty())
                    (void)library->dragAndDrop()->applyDrop(collections(), *sessionWith({std::any(BrushSettingsHandle(pick(ids)))}),
                                                            pick(paneIds(collections())), CollectionViewDropIntent::insertInto);
                break;
            }
            default: {
                brushes::beginRenamingSelectedBrush(*library);
                // A rename starts just when the selected brush has a cell in the pane, so the step
                // does nothing when it has none. The name carries the step's number.
                if (const auto cell = brushCell(state().selectedBrush.id()); cell && cell->label()->isUserInteractionEnabled()) {
                    cell->label()->setText("step " + std::to_string(step));
                    cell->onNameChanged();
                }
                break;
            }
            }
            settle(1);
            // Menus are closed and the panes reloaded before the comparison, so it tests what a
            // full pass lists against the library and not how far a running update has got.
            dismissMenus();
            library->reload(false);
            settle(1);
            ASSERT_EQ(paneIds(collections()), libraryOrder()) << "step " << step;
            ASSERT_EQ(paneIds(brushPane()), brushesOf(state().selectedBrushCollection.id())) << "step " << step;
            // The selected brush may be missing just when the selected collection is empty.
            ASSERT_TRUE(brushes().brushExists(state().selectedBrush, resources()) ||
                        brushesOf(state().selectedBrushCollection.id()).empty())
                << "step " << step;
        }
        // Each brush in exactly one collection.
        std::map<GUID, int> holders;
        // Counts, for each brush, the collections that list it. A move that adds without removing
        // gives 2, and so does a collection that lists a brush twice.
        for (const GUID& c : libraryOrder())
            for (const GUID& b : brushesOf(c)) ++holders[b];
        for (const auto& [brush, count] : holders) EXPECT_EQ(count, 1) << brush.text();
    }
}

TEST_F(BrushLibraryScreen, SavedLibraryAndDocumentsReadInPython) {
    openFromToolbar();
    brushes::createCollection(*library);
    settle(2);
    const GUID mine = state().selectedBrushCollection.id();
    if (const auto row = collectionCell(mine)) {
        // The new collection's name is already in editing, so setting the text and giving up first
        // responder renames it as typing would.
        row->label()->setText("Inks");
        (void)row->label()->resignFirstResponder();
    }
    brushes::createBrush(*library);
    brushes::createBrush(*library);
    settle(2);
    const std::vector<GUID> made = brushesOf(mine);
    ASSERT_EQ(made.size(), 2u);
    // The library's file is written first, then the loaded documents, and the waiting call holds
    // the test until those writes are done. Python would otherwise read files that are missing or
    // half written.
    ASSERT_TRUE(brushes().save().ok());
    resources().saveLoadedResources();
    resources().waitForAllResourceSaveTasks();
    const std::string script = "import json,sys\n"
                               "lib=json.load(open(sys.argv[1]))\n"
                               "col=json.load(open(sys.argv[2]))\n"
                               "print(lib['collections'][0]); print(col['name']); print(','.join(col['brushes']))\n";
    std::ofstream(librarytest::testRoot() / "read.py") << script;
    const std::string out = run("python3 " + (librarytest::testRoot() / "read.py").string() + " '" + BrushManager::libraryFile().string() +
                                "' '" + (BrushManager::collectionsDir() / mine.text()).string() + "'");
    // The three lines are the first collection's id, its name and its brushes in stored order. The
    // collection comes first because new ones go to the front, and the brush ids must stand in the
    // order of the list.
    EXPECT_EQ(out, mine.text() + "\nInks\n" + made[0].text() + "," + made[1].text() + "\n");

    // A deleted brush leaves no document, reset copy or thumbnail.
    Alert::alertsEnabled = true;
    tapBrush(made[0]);
    brushes::deleteSelectedBrush(*library);
    ASSERT_TRUE(pressAlertButton(localized("alert.delete")));
    settle(2);
    // Save work is started and waited for before the files are looked for, so a save still running
    // cannot bring the deleted brush's document back after the check.
    resources().saveLoadedResources();
    resources().waitForAllResourceSaveTasks();
    Alert::alertsEnabled = false;
    EXPECT_FALSE(std::filesystem::exists(BrushManager::brushesDir() / made[0].text()));
    EXPECT_FALSE(std::filesystem::exists(BrushManager::resetDir() / made[0].text()));
    EXPECT_FALSE(std::filesystem::exists(BrushManager::brushThumbnailsDir() / (made[0].text() + ".png")));
    // The other brush keeps its document, which shows that the deletion did not clear the whole
    // folder.
    EXPECT_TRUE(std::filesystem::exists(BrushManager::brushesDir() / made[1].text()));
}


TEST_F(BrushLibraryScreen, ASharedCollectionIsAPackageThatUnzipAndPythonReadAndThatImportsBackSelected) {
    const auto chooser = std::make_shared<ui::ScriptedFileChooser>();
    ui::FileChooser::setCurrent(chooser);
    const std::filesystem::path saved = librarytest::testRoot() / "chosen" / "Inks.fmbrushes";
    // The chosen folder is made beforehand so that the copy has somewhere to go, while the file
    // itself must not exist yet because its appearance ends the wait.
    std::filesystem::create_directories(saved.parent_path());
    chooser->answers = {std::vector<std::filesystem::path>{saved}};
    openFromToolbar();
    brushes::createCollection(*library);
    settle(2);
    brushes::createBrush(*library);
    brushes::createBrush(*library);
    settle(2);
    const std::vector<GUID> made = brushesOf(state().selectedBrushCollection.id());
    brushes::shareSelectedCollection(*library);
    // The export and the import run on other threads: waited for on the wall clock.
    const auto until = [&](const std::function<bool()>& done) {
        // The wait gives up after 60 seconds without failing, so what it waited for is checked
        // again below.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) settle(1);
    };
    until([&] { return std::filesystem::exists(saved); });
    settle(40);  // the share sheet has gone
    // Cleared before the ASSERT that follows, so that a failed export does not leave the scripted
    // chooser in place for the next test.
    ui::FileChooser::setCurrent(nullptr);
    ASSERT_TRUE(std::filesystem::exists(saved)) << "saved through the share sheet's copy";
    EXPECT_NE(run("unzip -t '" + saved.string() + "'").find("No errors detected"), std::string::npos);
    // For each id given, the script counts the entries whose last path part begins with it. Two
    // brushes with one document each print 1 twice, while a document left out would print 0.
    std::ofstream(librarytest::testRoot() / "list.py")
        << "import zipfile,sys\nnames=zipfile.ZipFile(sys.argv[1]).namelist()\n"
           "for b in sys.argv[2:]: print(sum(1 for n in names if n.split('/')[-1].startswith(b)))\n";
    const std::string counts = run("python3 '" + (librarytest::testRoot() / "list.py").string() + "' '" + saved.string() +
                                   "' " + made[0].text() + " " + made[1].text());
    EXPECT_EQ(counts, "1\n1\n") << "one document per brush";

    // The copy picked for "+" > Import comes back as a new collection, which is selected.
    const GUID shared = state().selectedBrushCollection.id();
    const size_t collectionsBefore = libraryOrder().size();
    int64_t alerts = 0;
    AutoremovedObservers observers;
    // With alerts off, an error is posted as this notification. Counting it lets the wait below
    // end at once on a failed import instead of running to its limit.
    observers.add(Alert::notifications().on(std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&] { ++alerts; }));
    library->importPickedFiles({saved});
    until([&] { return state().selectedBrushCollection.id() != shared || alerts > 0; });
    EXPECT_EQ(alerts, 0) << "no error";
    const GUID imported = state().selectedBrushCollection.id();
    // The import gets a new id even though the shared collection is still in the library. The
    // library therefore grows by one, and the new collection has as many brushes as were shared.
    EXPECT_NE(imported, shared);
    EXPECT_EQ(libraryOrder().size(), collectionsBefore + 1);
    EXPECT_EQ(brushesOf(imported).size(), made.size());
    EXPECT_EQ(collections().primarySelection(), imported);
    // What the import left on the main queue runs before the next test.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < settled) settle(1);
}

}  // namespace
}  // namespace pemlark::brushlibraryscreentest
