/*
 * Builds the toolbar items once, together with the closures that later decide whether an item is
 * hidden, enabled or how it is labelled. The closures stored in the items reach the screen through
 * a weak pointer and read its mode, size class, project and selection when called, so no copy of
 * that state is kept here. A tap goes back through the screen to its importer, exporter, selection
 * actions or new-item code. build() has to run before refresh() has an effect and before item()
 * finds anything. Menus are made on demand, and a chosen sort order goes to the preferences first
 * and into a reload second.
 */
#include "engine/ui/library/LibraryToolbars.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/AppUtilities.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/Toolbar.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/help/HelpPopover.hpp"
#include "platform/ui/window/Window.hpp"

#include <algorithm>

namespace pemlark {
namespace {

using SortOption = Preferences::LibrarySortOption;

// Reads the size class at each call, so the conditions built on it give a new answer once the
// class changes, without a rebuild of the items.
bool libraryIsMobile(const LibraryViewController& screen) {
    return screen.sizeClass() == MobileConstraintsManager::SizeClass::mobile;
}

// The toolbars' menus: the more and sort menus' short rows, the add and import menus' rows with icons.
struct LibraryMenuSize {
    double actionHeight, width;
};
constexpr LibraryMenuSize LIBRARY_TEXT_MENU{40, 200};
constexpr LibraryMenuSize LIBRARY_ICON_MENU{50, 280};

// The id becomes the menu's accessibility identifier, so it should stay unique among the library's
// menus. Rows are added by the caller; the menu returned here has none.
std::shared_ptr<ActionsPopover> makeLibraryMenu(const char* id, LibraryMenuSize size) {
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.actionHeight = size.actionHeight;
    menu->options.width = size.width;
    menu->options.accessibilityId = id;
    return menu;
}

// The add and import menus' import rows: from the photo library and from files.
std::vector<ActionsPopover::Action> importActions(const std::weak_ptr<LibraryViewController>& weak) {
    // The rows hold only the weak pointer, so an open menu does not keep the screen alive, and a
    // row chosen after the screen is gone does nothing.
    return {{localized("library.import_from_photos"), Icon::general_image.image(),
             [weak] {
                 if (const auto s = weak.lock()) s->importer()->presentPhotosPicker(true);
             }},
            {localized("library.import_from_files"), Icon::layer_controls_folder.image(), [weak] {
                 if (const auto s = weak.lock()) s->importer()->presentDocumentPicker();
             }}};
}

}  // namespace

LibraryToolbars::~LibraryToolbars() = default;

void LibraryToolbars::build() {
    using Item = ToolbarItem;
    // The items live as long as the toolbars, which the screen owns. A shared pointer captured in
    // an item's closure would make the screen own itself through its toolbar and never be freed,
    // hence the weak one in the closures below.
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    // Turns a test on the screen into an item condition. The test is a plain function pointer, so
    // the lambdas passed here cannot capture anything and must read all they need from the screen.
    // With the screen gone the condition is false, which as hiddenIf means "not hidden" and as
    // enabledIf means "disabled".
    const auto when = [weak](bool (*test)(LibraryViewController&)) -> Item::Condition {
        return [weak, test] {
            const auto s = weak.lock();
            return s && test(*s);
        };
    };
    // Registers the item under its key for item() and hands it back, so it can be used in place
    // inside a list. Only items that have a button get the accessibility identifier, for example
    // "library/toolbar/editor.rename". Keys are compared whole, so the three add buttons that
    // share one icon need different keys: "general/add", "general/add.clip" and
    // "general/add.import".
    const auto name = [this](const std::string& key, std::shared_ptr<Item> item) {
        if (item->type.button) item->type.button->setAccessibilityIdentifier("library/toolbar/" + key);
        mNamedItems.emplace_back(key, item);
        return item;
    };
    const auto hasProject = [](LibraryViewController& s) { return s.project() != nullptr; };

    // One item object serves both main groups below, so the lookup by key finds the same button
    // whichever group is on show. Its label is worked out from the selection mode, while the fixed
    // width keeps the button the same size for both words.
    auto selectButton = name(
        "library.select",
        Item::title(localized("library.select"),
                    {.dynamicLabel = [weak] {
                         const auto s = weak.lock();
                         return localized(s && s->inSelectionMode() ? "library.done_selecting" : "library.select");
                     },
                     .fixedButtonWidth = 65,
                     .action = [weak](Button&) {
                         if (const auto s = weak.lock()) s->toggleSelectionMode();
                     }}));
    // The order of the tests matters. Project mode hides the close button whatever the size class;
    // a mobile layout in the other modes shows it; elsewhere it shows only under a full-screen
    // presentation. So a clip library shown as something other than full screen on a large layout
    // has no close button, and the same library on a phone has one.
    const auto closeHidden = when([](LibraryViewController& s) {
        if (s.libraryMode() == LibraryMode::project) return true;
        if (libraryIsMobile(s)) return false;
        return s.modalPresentationStyle != ui::ModalPresentationStyle::fullScreen;
    });
    // Takes a pointer to one of the make functions and calls it at each opening, so the menu
    // reflects the mode and sort order of that moment. No content is returned when the screen is
    // gone.
    const auto menuPopover = [weak](std::shared_ptr<ActionsPopover> (LibraryToolbars::*make)()) {
        return [weak, make]() -> std::optional<Item::PopoverContent> {
            const auto s = weak.lock();
            if (!s) return std::nullopt;
            Popover::Options options;
            options.permittedArrowDirections = {PopoverArrowDirection::up};
            return Item::PopoverContent{s, (s->toolbars().*make)(), options};
        };
    };
    std::vector<std::shared_ptr<Item>> management = {
        Item::space(20, closeHidden),
        name("alert.close", Item::title(localized("alert.close"),
                                        {.hiddenIf = closeHidden, .action = [weak](Button&) {
                                             // The qualified name calls the base class's dismiss
                                             // directly, without going through a dismiss that
                                             // LibraryViewController may declare itself.
                                             if (const auto s = weak.lock()) s->ui::ViewController::dismiss(true);
                                         }})),
        Item::flexibleSpace(),
        name("help", Item::title(localized("help"),
                                 {.hiddenIf = when([](LibraryViewController& s) {
                                      // On a phone help is reached from the more menu instead, so
                                      // the two conditions have to be changed together or help
                                      // would appear twice or not at all.
                                      return s.libraryMode() != LibraryMode::project || libraryIsMobile(s);
                                  }),
                                  .action = [weak](Button&) {
                                      if (const auto s = weak.lock()) s->toolbars().showHelp();
                                  }})),
        Item::space(25, when(hasProject)),
        name("editor.more", Item::title(localized("editor.more"),
                                        {.hiddenIf = when([](LibraryViewController& s) { return !libraryIsMobile(s); }),
                                         .if_ = &Item::True,
                                         .popover = menuPopover(&LibraryToolbars::makeMoreMenu)})),
        name("library.sort_by", Item::title(localized("library.sort_by"),
                                            {.hiddenIf = when([](LibraryViewController& s) { return libraryIsMobile(s); }),
                                             .if_ = &Item::True,
                                             .popover = menuPopover(&LibraryToolbars::makeSortMenu)})),
        Item::space(25),
        selectButton,
        Item::space(25, when(hasProject)),
        name("import", Item::title(localized("import"), {.hiddenIf = when(hasProject), .action = [weak](Button&) {
                                                              // Shown only while the screen has no project; with
                                                              // one, the file import is a row of the add menu.
                                                              if (const auto s = weak.lock()) s->importer()->presentDocumentPicker();
                                                          }})),
        Item::space(25, when([](LibraryViewController& s) { return libraryIsMobile(s); })),
        name("general/add_folder",
             Item::image(Icon::general_add_folder.image(),
                         {.hiddenIf = when([](LibraryViewController& s) {
                              // Folders can be created from here in project and clip mode only.
                              // The phone layout hides the button because the more menu has its
                              // own row for it.
                              return (s.libraryMode() != LibraryMode::project && s.libraryMode() != LibraryMode::clip) ||
                                     libraryIsMobile(s);
                          }),
                          .action = [weak](Button&) {
                              if (const auto s = weak.lock()) (void)s->createFolder();
                          }})),
        Item::space(20, when([](LibraryViewController& s) {
            return s.libraryMode() != LibraryMode::project && s.libraryMode() != LibraryMode::clip;
        })),
        name("general/add", Item::image(Icon::general_add.image(),
                                        {.hiddenIf = when([](LibraryViewController& s) {
                                             // Project mode creates a project at once on tap, with
                                             // no menu in between; the next item is its
                                             // counterpart for the editor's library.
                                             return s.libraryMode() != LibraryMode::project;
                                         }),
                                         .action = [weak](Button&) {
                                             if (const auto s = weak.lock()) s->newItems().configureNewProject();
                                         }})),
        name("general/add.clip", Item::image(Icon::general_add.image(),
                                             {.hiddenIf = when([](LibraryViewController& s) {
                                                  // Of the modes that reach this group, clip and
                                                  // effects keep the button. Project mode has the
                                                  // plain add button above, and marker mode has
                                                  // neither of the two.
                                                  return s.libraryMode() == LibraryMode::project ||
                                                         s.libraryMode() == LibraryMode::marker;
                                              }),
                                              .if_ = &Item::True,
                                              .popover = menuPopover(&LibraryToolbars::makeAddMenu)})),
    };
    auto managementGroup = ToolbarItemGroup::make(
        [weak] {
            // This test and the one of the picker group exclude each other through the
            // brush-texture mode, so at most one group shows. Outside that mode, a screen that
            // does not allow editing shows neither.
            const auto s = weak.lock();
            return s && s->libraryMode() != LibraryMode::brushTexture && s->allowsEditing();
        },
        std::move(management));
    auto pickerGroup = ToolbarItemGroup::make(
        [weak] {
            const auto s = weak.lock();
            return s && s->libraryMode() == LibraryMode::brushTexture;
        },
        {Item::flexibleSpace(), selectButton,
         name("general/add.import", Item::image(Icon::general_add.image(),
                                                {.if_ = &Item::True,
                                                 .popover = menuPopover(&LibraryToolbars::makeImportMenu)}))});
    mToolbar = Toolbar::make(Toolbar::Direction::horizontal);
    mToolbar->layoutMargins = {};
    mToolbar->view()->setBackgroundColor(theme::colors().background_2);
    mToolbar->view()->setBackgroundColor(ui::Color::clear());
    // Both groups are handed over at once, and their conditions choose between them later, so a
    // change of mode needs a refresh and not a new toolbar.
    mToolbar->setGroups({managementGroup, pickerGroup});

    // The selection toolbar: its buttons follow the selection.
    const auto one = [weak](bool folderAllowed, bool corruptedAllowed) -> Item::Condition {
        return [weak, folderAllowed, corruptedAllowed] {
            const auto s = weak.lock();
            if (!s) return false;
            const auto selected = s->selectionActions().selectedEntries();
            // This test has to come before front(), which is undefined on an empty vector.
            if (selected.size() != 1) return false;
            if (!folderAllowed && selected.front()->isFolder()) return false;
            // Corruption is asked about only in project mode; in the other modes the flag makes no
            // difference.
            return corruptedAllowed || s->libraryMode() != LibraryMode::project || !s->selectionActions().selectionIncludesCorruptedProject();
        };
    };
    // Insertion needs an editor to insert into, so the button is left out of the modes that list
    // projects or brush textures. The flexible space after it shares the condition, so that no gap
    // is left where the button was.
    const auto hiddenInsert = when([](LibraryViewController& s) {
        return s.libraryMode() == LibraryMode::project || s.libraryMode() == LibraryMode::brushTexture;
    });
    // Serves both edit and duplicate. In clip mode the answer also depends on the library tab kept
    // in the preferences: on the animation clips tab the buttons show, on another tab they are
    // hidden. Without an engine the tab cannot be read and the buttons stay visible.
    const auto hiddenEdit = when([](LibraryViewController& s) {
        if (s.libraryMode() == LibraryMode::brushTexture) return true;
        return s.libraryMode() == LibraryMode::clip && s.engine() &&
               s.engine()->preferences()->libraryTab() != Preferences::LibraryTab::animationClips;
    });
    // Taken by export and by two of the spaces, which leaves rename and delete as the buttons of
    // the brush-texture library.
    const auto hiddenInBrushes = when([](LibraryViewController& s) { return s.libraryMode() == LibraryMode::brushTexture; });
    std::vector<std::shared_ptr<Item>> selection = {
        Item::space(20),
        name("editor.insert", Item::title(localized("editor.insert"), {.enabledIf = one(false, true), .hiddenIf = hiddenInsert, .action = [weak](Button&) {
                                              if (const auto s = weak.lock()) s->selectionActions().insertSelectedResource();
                                          }})),
        Item::flexibleSpace(hiddenInsert),
        name("editor.edit", Item::title(localized("editor.edit"), {.enabledIf = one(false, true), .hiddenIf = hiddenEdit, .action = [weak](Button&) {
                                              if (const auto s = weak.lock()) s->selectionActions().openSelectedItem();
                                          }})),
        Item::flexibleSpace(hiddenEdit),
        name("editor.rename", Item::title(localized("editor.rename"), {.enabledIf = one(true, false), .action = [weak](Button&) {
                                              if (const auto s = weak.lock()) s->selectionActions().renameSelectedItem();
                                          }})),
        Item::flexibleSpace(hiddenInBrushes),
        name("export", Item::title(localized("export"),
                                   {.enabledIf =
                                        [weak, single = one(false, true)] {
                                            const auto s = weak.lock();
                                            if (!s) return false;
                                            // Clip mode may export several entries at once, and
                                            // folders among them. With two clips selected single()
                                            // is false but the second half holds, so the button is
                                            // enabled; with two entries in marker mode both halves
                                            // fail. A single folder passes in clip mode only.
                                            return single() ||
                                                   (s->libraryMode() == LibraryMode::clip && !s->selectionActions().selectedEntries().empty());
                                        },
                                    .hiddenIf = hiddenInBrushes, .action = [weak](Button&) {
                                              if (const auto s = weak.lock()) s->exporter().exportSelectedItems();
                                          }})),
        Item::flexibleSpace(hiddenInBrushes),
        name("editor.duplicate",
             Item::title(localized("editor.duplicate"),
                         {.enabledIf =
                              [weak] {
                                  // One entry: the action duplicates exactly one.
                                  const auto s = weak.lock();
                                  // Unlike the conditions made by one(), this accepts a folder as
                                  // well, since duplicate() has a path for folders. A corrupted
                                  // project is refused.
                                  return s && s->selectionActions().selectedEntries().size() == 1 &&
                                         (s->libraryMode() != LibraryMode::project || !s->selectionActions().selectionIncludesCorruptedProject());
                              },
                          .hiddenIf = hiddenEdit, .action = [weak](Button&) {
                                              if (const auto s = weak.lock()) s->selectionActions().duplicateSelectedItem();
                                          }})),
        Item::flexibleSpace(),
        name("editor.delete", Item::title(localized("editor.delete"),
                                          {.enabledIf = [weak] {
                                              const auto s = weak.lock();
                                              if (!s) return false;
                                              const auto selected = s->selectionActions().selectedEntries();
                                              // Nothing selected has to be ruled out here, because
                                              // none_of is true for an empty range and would
                                              // enable the button in brush-texture mode.
                                              if (selected.empty()) return false;
                                              if (s->libraryMode() != LibraryMode::brushTexture) return true;
                                              // An id that begins with "pemlark." marks a texture
                                              // that cannot be deleted from here. One such texture
                                              // disables the button for the whole selection: with
                                              // "pemlark.a" and a user's texture selected, nothing
                                              // can be deleted until the first is deselected.
                                              return std::none_of(selected.begin(), selected.end(), [](const AssetEntry* e) {
                                                  return e->id().text().starts_with("pemlark.");
                                              });
                                          }, .action = [weak](Button&) {
                                              if (const auto s = weak.lock()) s->selectionActions().deleteSelectedItems();
                                          }})),
        Item::space(20),
    };
    // The single group is always on; whether the bar is seen at all is decided in refresh() by
    // hiding its view. It scrolls, so the buttons stay reachable when the width is too small for
    // them.
    mSelectionToolbar = Toolbar::make(
        Toolbar::Direction::horizontal,
        {.scrollable = true, .groups = {ToolbarItemGroup::make(&Item::True, std::move(selection))}});
    mSelectionToolbar->view()->setAccessibilityIdentifier("library/selection");
    mSelectionExtension = std::make_shared<ui::View>();
    mSelectionExtension->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Read from the toolbar made just above, so the strip below it has the same colour without
    // naming that colour a second time.
    mSelectionExtension->setBackgroundColor(mSelectionToolbar->view()->backgroundColor());
}

void LibraryToolbars::refresh() {
    // Before build() there is nothing to refresh. One test covers the other two members as well,
    // since build() sets them in the same run.
    if (!mToolbar) return;
    const bool selecting = mScreen.inSelectionMode();
    mToolbar->refresh();
    mSelectionToolbar->view()->setHidden(!selecting);
    mSelectionExtension->setHidden(!selecting);
    // While hidden, the selection toolbar is left as it was, and its conditions are not worked
    // out. Entering selection mode must therefore be followed by a call to this method, or its
    // buttons would show an outdated state.
    if (selecting) mSelectionToolbar->refresh();
}

// A linear search by exact key that returns the first match. An unknown key, or a call before
// build(), gives a null pointer, so callers have to test the result.
std::shared_ptr<ToolbarItem> LibraryToolbars::item(const std::string& key) const {
    for (const auto& [name, item] : mNamedItems)
        if (name == key) return item;
    return nullptr;
}

// --- Menus --------------------------------------------------------------------------------------

std::shared_ptr<ActionsPopover> LibraryToolbars::makeMoreMenu() {
    // These three rows stand in for the folder, sort and help buttons that a phone layout hides.
    // The sort row does not nest a menu but has the screen present the sort menu as a popover of
    // its own.
    auto menu = makeLibraryMenu("library/more", LIBRARY_TEXT_MENU);
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    menu->addGroupIfNotEmpty({{localized("editor.add_folder"), nullptr,
                               [weak] {
                                   if (const auto s = weak.lock()) (void)s->createFolder();
                               }},
                              {localized("library.sort_by"), nullptr,
                               [weak] {
                                   if (const auto s = weak.lock()) s->toolbars().showSortMenu();
                               }},
                              {localized("help"), nullptr, [weak] {
                                   if (const auto s = weak.lock()) s->toolbars().showHelp();
                               }}});
    return menu;
}

std::shared_ptr<ActionsPopover> LibraryToolbars::makeSortMenu() {
    auto menu = makeLibraryMenu("library/sort", LIBRARY_TEXT_MENU);
    const LibraryMode mode = mScreen.libraryMode();
    // Without an engine there are no preferences to read, and last modified is taken as the
    // current order.
    const SortOption current = mScreen.engine() ? mScreen.engine()->preferences()->librarySortOption() : SortOption::lastModified;
    struct Offer {
        const char* key;
        SortOption option;
        bool offered;
    };
    // The mode decides which rows appear: project mode has all four, clip mode has name, last
    // modified and kind, and the other modes have the first two. When the saved order is one the
    // mode does not offer, such as the created date in clip mode, no row carries the check mark.
    const Offer offers[] = {
        {"library.sort_by.name", SortOption::nameAscending, true},
        {"library.sort_by.last_modified", SortOption::lastModified, true},
        {"library.sort_by.created_date", SortOption::createdDate, mode == LibraryMode::project},
        {"library.sort_by.kind", SortOption::kind, mode == LibraryMode::project || mode == LibraryMode::clip},
    };
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    std::vector<ActionsPopover::Action> actions;
    for (const Offer& o : offers) {
        if (!o.offered) continue;
        // Both prefixes end in a tab, so the names line up whether or not the row is checked.
        const std::string prefix = o.option == current ? " \u2713 \t" : "   \t";
        // The option is copied into the closure because the offers are local to this function,
        // while the row is chosen after it has returned.
        actions.push_back({prefix + localized(o.key), nullptr, [weak, option = o.option] {
                               if (const auto s = weak.lock()) s->toolbars().setSortOption(option);
                           }});
    }
    menu->addGroupIfNotEmpty(std::move(actions));
    return menu;
}

std::shared_ptr<ActionsPopover> LibraryToolbars::makeAddMenu() {
    // Creating a clip and importing are separate groups. The import rows come from
    // importActions(), which the import menu uses too, so a change there shows in both menus.
    auto menu = makeLibraryMenu("library/add", LIBRARY_ICON_MENU);
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    menu->addGroupIfNotEmpty({{localized("library.create_clip"), Icon::general_add.image(), [weak] {
                                   if (const auto s = weak.lock()) s->newItems().configureNewClip();
                               }}});
    menu->addGroupIfNotEmpty(importActions(weak));
    return menu;
}

std::shared_ptr<ActionsPopover> LibraryToolbars::makeImportMenu() {
    auto menu = makeLibraryMenu("library/import", LIBRARY_ICON_MENU);
    const std::weak_ptr<LibraryViewController> weak = mScreen.self();
    menu->addGroupIfNotEmpty(importActions(weak));
    return menu;
}

void LibraryToolbars::showSortMenu() {
    (void)pemlark::present(mScreen, makeSortMenu(), mScreen.view(), std::nullopt,
                  {PopoverArrowDirection::down, PopoverArrowDirection::up, PopoverArrowDirection::left,
                   PopoverArrowDirection::right, PopoverArrowDirection::none},
                  true);
}

void LibraryToolbars::showHelp() {
    // The help popover is anchored to the window and not to a button, as it may be opened from the
    // toolbar or from the more menu. With the screen outside a window nothing is presented.
    const std::shared_ptr<ui::Window> window = getWindow();
    if (!window) return;
    const auto self = std::static_pointer_cast<ui::ViewController>(mScreen.self());
    (void)pemlark::present(mScreen, createHelpPopover(self), window, std::nullopt, {PopoverArrowDirection::none}, true);
}

void LibraryToolbars::setSortOption(SortOption option) {
    // The order is stored before the reload, so that a reload which reads the preference finds the
    // new one. Without an engine the choice is not kept, but the list is still reloaded.
    if (mScreen.engine()) mScreen.engine()->preferences()->setLibrarySortOption(option);
    mScreen.reload();
}


}  // namespace pemlark
