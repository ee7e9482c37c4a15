/*
 * Fills a scrolling list with one cell per palette of the library and makes each cell the delegate
 * of the swatch strip inside it. The list asks this view for counts, ids, cells and sizes; a strip
 * asks its cell, which climbs through weak links to the list view, the engine and its managers.
 * Those links can be gone at any call, so the answers have fallbacks. A cell keeps just a palette
 * handle and looks the palette up again on request. Changing the current palette means writing it
 * to the shared library first, then calling reloadData so that the list catches up.
 */
#include "engine/ui/color/ColorPaletteLibraryView.hpp"

#include "engine/brush/BrushLibrary.hpp"
#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/toolkit/alerts/ViewControllerPresenter.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ColorPaletteSharing.hpp"
#include "platform/ui/controls/ScrollView.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// Registration in make and the dequeue in collectionViewProCellForItemAt have to use the same id.
constexpr const char* PALETTE_CELL_ID = "cell";
// How far a cell's selection border reaches past the cell's sides and bottom.
constexpr double PALETTE_BORDER_OUTSET = 4;

std::shared_ptr<ColorPalette> unlistedPalette() {
    return std::make_shared<ColorPalette>(GUID(), "Unnamed", std::vector<ColorPaletteColor>{}, 30);
}

}  // namespace

// MARK: ColorPaletteCell

std::shared_ptr<ColorPaletteCell> ColorPaletteCell::make() {
    // Cells come from here rather than from the constructor, which leaves the strip without a
    // delegate, subviews and constraints.
    auto cell = std::make_shared<ColorPaletteCell>();
    cell->setUp();  // its tap recogniser: a tap makes the palette current
    // Subviews are added once the view is shared: a constructor has no weak self to give them.
    cell->addSubview(cell->mBorder);
    // Added after the border, so the strip lies above it and the border shows where it reaches
    // past the strip.
    cell->addSubview(cell->mPaletteView);
    auto& border = *cell->mBorder;
    auto& strip = *cell->mPaletteView;
    // The border hangs from the bottom of the cell and has a fixed height, so it does not enclose
    // the top of the strip. In a cell 148 high its bottom is at 148 + 4 = 152 and its top at 152 -
    // 122 = 30.
    ui::LayoutConstraint::activate({border.bottomAnchor().constraint(cell->bottomAnchor(), PALETTE_BORDER_OUTSET),
                                    border.leftAnchor().constraint(cell->leftAnchor(), -PALETTE_BORDER_OUTSET),
                                    border.rightAnchor().constraint(cell->rightAnchor(), PALETTE_BORDER_OUTSET),
                                    border.heightAnchor().constraintEqualToConstant(BORDER_HEIGHT),
                                    strip.topAnchor().constraint(cell->topAnchor()),
                                    strip.leftAnchor().constraint(cell->leftAnchor()),
                                    strip.rightAnchor().constraint(cell->rightAnchor()),
                                    strip.bottomAnchor().constraint(cell->bottomAnchor())});
    // The cell owns the strip and the strip refers back weakly, so the two do not keep each other
    // alive.
    strip.delegate = cell;
    return cell;
}

// The strip starts at the size of the cell's bounds, which the base class has already set when the
// members are built.
ColorPaletteCell::ColorPaletteCell()
    : CollectionViewProCell(graphics::Rect{{0, 0}, {ColorPaletteLibraryView::MAX_CELL_WIDTH, HEIGHT}}),
      mPaletteView(ColorPaletteView::make(bounds())), mBorder(std::make_shared<ui::View>()) {
    mBorder->layer().setBorderWidth(2);
    mBorder->layer().setCornerRadius(6);
    // The border is decoration and must not take touches meant for the cell.
    mBorder->setUserInteractionEnabled(false);
    mPaletteView->showMoreButton = true;
    // The strip is sized by the constraints of make; constraints derived from its starting frame
    // would compete with them.
    mPaletteView->setTranslatesAutoresizingMaskIntoConstraints(false);
    refreshTheme();
}

// The layer holds a plain colour taken from the theme at this moment, so it has to be set again
// after a theme change. The constructor calls this too, for the first colour.
void ColorPaletteCell::refreshTheme() { mBorder->layer().setBorderColor(themeCGColor(theme::colors().accent)); }

// Compares the cell's handle with the library's current one. With a manager, a cell without a
// handle is not current; without a manager there is no current palette either, so just a cell
// without a handle counts as matching.
bool ColorPaletteCell::isCurrent() const {
    const auto view = paletteLibraryView.lock();
    const auto engine = view ? view->engine.lock() : nullptr;
    const auto manager = engine ? engine->colorPaletteManager() : nullptr;
    if (!manager) return !paletteHandle;
    return paletteHandle && manager->colorPaletteLibrary().currentPalette == *paletteHandle;
}

// The strip reads its palette through getPalette and the border depends on isCurrent, so
// paletteHandle and paletteLibraryView must be set before this runs.
void ColorPaletteCell::refresh() {
    CollectionViewProCell::refresh();
    mPaletteView->refresh();
    mBorder->setHidden(!isCurrent());
}

std::shared_ptr<ui::ViewController> ColorPaletteCell::getViewController() {
    const auto view = paletteLibraryView.lock();
    return view ? view->viewController.lock() : nullptr;
}

std::shared_ptr<ColorPalette> ColorPaletteCell::getPalette(ColorPaletteView&) {
    const auto view = paletteLibraryView.lock();
    const auto engine = view ? view->engine.lock() : nullptr;
    const auto resources = engine ? engine->resourceManager() : nullptr;
    if (!resources || !paletteHandle) return unlistedPalette();
    const auto palette = std::dynamic_pointer_cast<ColorPalette>(resources->findCapturedResource(paletteHandle->id()));
    return palette ? palette : unlistedPalette();
}

// The working colour belongs to the panel, so the question is passed on. Without a panel the
// answer is empty, and a tap on an empty slot then inserts nothing.
std::optional<ColorPaletteColor> ColorPaletteCell::getColorForInsertion(ColorPaletteView& strip) {
    const auto view = paletteLibraryView.lock();
    const auto panel = view ? view->insertionColorSource.lock() : nullptr;
    return panel ? panel->getColorForInsertion(strip) : std::nullopt;
}

// The more menu offers its delete row on this answer; without a manager the row is left out.
bool ColorPaletteCell::colorPaletteViewCanDelete(ColorPaletteView&, const ColorPaletteHandle& palette) {
    const auto view = paletteLibraryView.lock();
    const auto engine = view ? view->engine.lock() : nullptr;
    const auto manager = engine ? engine->colorPaletteManager() : nullptr;
    return manager && manager->canBeDeleted(palette);
}

bool ColorPaletteCell::isCurrentPalette(ColorPaletteView&) { return isCurrent(); }

// The library is written before the reload, since the cells work out their borders from it.
void ColorPaletteCell::colorPaletteViewSetAsCurrent(ColorPaletteView&) {
    const auto view = paletteLibraryView.lock();
    if (!view || !paletteHandle) return;
    const auto engine = view->engine.lock();
    const auto manager = engine ? engine->colorPaletteManager() : nullptr;
    if (manager) manager->sharedLibrary()->colorPaletteLibrary.currentPalette = *paletteHandle;
    view->reloadData();
}

void ColorPaletteCell::colorPaletteViewDidSelect(ColorPaletteView&, const ColorPaletteColor& color) {
    const auto view = paletteLibraryView.lock();
    if (const auto panel = view ? view->delegate.lock() : nullptr) panel->colorPickerViewDidSelect(color);
}

// Manager, resources and controller are all needed: the warning has to be shown from somewhere
// before anything is removed. The callback holds the list weakly, so a warning left open does not
// keep the page alive.
void ColorPaletteCell::colorPaletteViewDelete(ColorPaletteView&, const ColorPaletteHandle& palette) {
    const auto view = paletteLibraryView.lock();
    const auto engine = view ? view->engine.lock() : nullptr;
    const auto manager = engine ? engine->colorPaletteManager() : nullptr;
    const auto resources = engine ? engine->resourceManager() : nullptr;
    const auto controller = view ? view->viewController.lock() : nullptr;
    if (!manager || !resources || !controller) return;
    ViewControllerPresenter presenter(controller);
    std::weak_ptr<ColorPaletteLibraryView> weak = view;
    manager->deletePaletteWithUserWarning(resources, palette, presenter, [weak] {
        if (const auto v = weak.lock()) v->reloadData();
    });
}

// The result can be dropped because sharePalette itself alerts the user when the file cannot be
// written.
void ColorPaletteCell::colorPaletteViewShare(ColorPaletteView&, const ColorPaletteHandle& palette) {
    const auto view = paletteLibraryView.lock();
    const auto engine = view ? view->engine.lock() : nullptr;
    const auto controller = view ? view->viewController.lock() : nullptr;
    if (engine && controller) (void)colorpalettes::sharePalette(*engine, palette, *controller);
}

// The callback runs once per palette added, so choosing three good files reloads the list three
// times. It holds the list weakly because the chooser may outlast the page.
void ColorPaletteCell::colorPaletteViewImportNewPalette(ColorPaletteView&) {
    const auto view = paletteLibraryView.lock();
    const auto engine = view ? view->engine.lock() : nullptr;
    const auto controller = view ? view->viewController.lock() : nullptr;
    if (!engine || !controller) return;
    std::weak_ptr<ColorPaletteLibraryView> weak = view;
    colorpalettes::importPalette(engine, *controller, [weak] {
        if (const auto v = weak.lock()) v->reloadData();
    });
}

// The scroll view here is the one of the surrounding list; the strip's own scrolling is already
// off.
void ColorPaletteCell::colorPaletteViewWillBeginDrag(ColorPaletteView&) {
    const auto view = paletteLibraryView.lock();
    const auto scroll = view ? view->collectionView()->scrollView() : nullptr;
    if (!scroll) return;
    // Turning scrolling off and on stops a scroll under way, so the swatch drag owns the touch.
    scroll->setScrollEnabled(false);
    scroll->setScrollEnabled(true);
}

// MARK: ColorPaletteLibraryView

std::shared_ptr<ColorPaletteLibraryView> ColorPaletteLibraryView::make(graphics::Rect frame) {
    // Data source, delegate and layout need a weak reference to the view, which exists only once a
    // shared pointer owns it. Code that uses mCollection, such as reloadData, therefore relies on
    // the view having come from here.
    auto view = std::make_shared<ColorPaletteLibraryView>(frame);
    std::weak_ptr<ColorPaletteLibraryView> weak = view;
    auto layout = std::make_unique<CollectionFlowLayout>();
    layout->delegate = weak;
    // The list is 4 wider than the view on each side, and contentInset moves the cells back by the
    // same 4. That leaves room inside the list for the selection border, which reaches 4 past a
    // cell. For a cell of 380 the list is 388 wide.
    view->mCollection = CollectionViewPro::make(graphics::Rect{{-4, 0}, {MAX_CELL_WIDTH + 8, frame.height()}}, std::move(layout),
                                                std::make_unique<CollectionFadeAnimation>());
    CollectionViewPro& c = *view->mCollection;
    c.setAccessibilityIdentifier("colorPicker/paletteLibrary/list");
    c.dataSource = weak;
    c.delegate = weak;
    c.contentInset = ui::EdgeInsets{0, 4, 0, 4};
    c.registerCell(PALETTE_CELL_ID, [] { return std::static_pointer_cast<CollectionViewProCell>(ColorPaletteCell::make()); });
    view->addSubview(view->mCollection);
    // Negative side insets keep the 4 of overhang when the view changes its size.
    ui::fill(view, view->mCollection, ui::EdgeInsets{0, -4, 0, -4});
    return view;
}

ColorPaletteLibraryView::ColorPaletteLibraryView(graphics::Rect frame) : ui::View(frame) {}

ColorPaletteLibraryView::~ColorPaletteLibraryView() = default;

void ColorPaletteLibraryView::reloadData() { mCollection->reloadData(!mCollection->cells().empty()); }

int64_t ColorPaletteLibraryView::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) {
    const auto e = engine.lock();
    const auto manager = e ? e->colorPaletteManager() : nullptr;
    return manager ? int64_t(manager->colorPaletteLibrary().palettes.size()) : 0;
}

// The id is the palette's own, not its position, so a palette keeps its identity when the order of
// the list changes. An index outside the library, or a missing manager, gives an empty id.
GUID ColorPaletteLibraryView::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    const auto e = engine.lock();
    const auto manager = e ? e->colorPaletteManager() : nullptr;
    if (!manager) return GUID();
    const auto palettes = manager->colorPaletteLibrary().palettes;
    if (indexPath.item < 0 || indexPath.item >= int64_t(palettes.size())) return GUID();
    return palettes[size_t(indexPath.item)].id();
}

std::shared_ptr<CollectionViewProCell> ColorPaletteLibraryView::collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                                               PMIndexPath indexPath) {
    auto cell = std::static_pointer_cast<ColorPaletteCell>(collectionView.dequeueReusableCell(PALETTE_CELL_ID, indexPath));
    cell->paletteLibraryView = std::static_pointer_cast<ColorPaletteLibraryView>(shared_from_this());
    // A reused cell still carries the handle of its former palette. Clearing it first means that a
    // missing manager or an index out of range leaves the cell without a palette instead of with
    // the wrong one.
    cell->paletteHandle.reset();
    const auto e = engine.lock();
    if (const auto manager = e ? e->colorPaletteManager() : nullptr) {
        const auto palettes = manager->colorPaletteLibrary().palettes;
        if (indexPath.item >= 0 && indexPath.item < int64_t(palettes.size()))
            cell->paletteHandle = palettes[size_t(indexPath.item)];
    }
    cell->setAccessibilityIdentifier("colorPicker/paletteLibrary/cell/" + std::to_string(indexPath.item));
    return cell;
}

// The index comes from a cell laid out earlier, so it is checked against the library as it is now.
// The reference to the shared library matters: assigning to a copy would change nothing.
void ColorPaletteLibraryView::collectionViewProDidTap(CollectionViewPro&, CollectionViewProCell& cell) {
    const auto e = engine.lock();
    const auto manager = e ? e->colorPaletteManager() : nullptr;
    if (!manager) return;
    ColorPaletteLibrary& library = manager->sharedLibrary()->colorPaletteLibrary;
    if (cell.indexPath.item < 0 || cell.indexPath.item >= int64_t(library.palettes.size())) return;
    library.currentPalette = library.palettes[size_t(cell.indexPath.item)];
    reloadData();
}

// Cells fill the view up to the maximum: a view 320 wide gives 320 by 148, one 500 wide gives 380
// by 148. Before the view has a width the maximum is used, so no cell gets a width of zero.
graphics::Size ColorPaletteLibraryView::sizeForItem(PMIndexPath) {
    const double w = bounds().width();
    return {w <= 0 ? MAX_CELL_WIDTH : std::min(w, MAX_CELL_WIDTH), ColorPaletteCell::HEIGHT};
}

}  // namespace pemlark
