/*
 * Shows a titled grid of shape icons and passes a tapped item's number to the delegate. Loading
 * the view builds the label and the collection view, with this controller as both data source and
 * delegate, so cells and taps come back to the methods below. The item number is the one key
 * throughout: it picks the icon, forms the identifiers and names the preset to insert, so the icon
 * table must keep the order of the shape kinds.
 */
#include "engine/toolkit/popovers/ShapePresetPopover.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/collection/CollectionAnimation.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <array>
#include <string>

namespace pemlark {
namespace {

constexpr double SHAPE_TITLE_INSET = 10;
constexpr double SHAPE_TITLE_HEIGHT = 30;
constexpr double SHAPE_TITLE_FONT_SIZE = 20;
constexpr double SHAPE_ICON_INSET = 10;

// In the order of the shape kinds.
const std::array<const Icon*, ShapePresetPopover::SHAPE_COUNT> SHAPE_ICONS{
    &Icon::shapes_rect,    &Icon::shapes_ellipse,  &Icon::shapes_rounded_rect,
    &Icon::shapes_triangle, &Icon::shapes_diamond, &Icon::shapes_pentagon,
    &Icon::shapes_hexagon, &Icon::shapes_star,     &Icon::shapes_heart,
};

class ShapePresetCell final : public CollectionViewProCell {
public:
    explicit ShapePresetCell(graphics::Rect frame = {}) : CollectionViewProCell(frame) {}
    // Cells come from here, not straight from the constructor, which leaves imageView null; the
    // icon is assigned to it without a null check when a cell is filled.
    static std::shared_ptr<ShapePresetCell> make() {
        auto cell = std::make_shared<ShapePresetCell>();
        cell->setUp();
        cell->imageView = std::make_shared<ui::ImageView>();
        cell->imageView->setContentMode(ui::ContentMode::scaleAspectFit);
        cell->imageView->setTintColor(theme::colors().foreground_90);
        cell->addSubview(cell->imageView);
        // An inset of 10 on each side leaves a 60-point square for the icon in an 80-point item.
        ui::fill(cell, cell->imageView, {SHAPE_ICON_INSET, SHAPE_ICON_INSET, SHAPE_ICON_INSET, SHAPE_ICON_INSET});
        return cell;
    }
    std::shared_ptr<ui::ImageView> imageView;
};

}  // namespace

// Works before and after loading: without a label the text is only stored and viewDidLoad reads it
// later. No title shows as empty text.
void ShapePresetPopover::setTitle(std::optional<std::string> text) {
    title = std::move(text);
    if (const auto l = mLabel.lock()) l->setText(title.value_or(""));
}

void ShapePresetPopover::viewDidLoad() {
    const auto self = std::static_pointer_cast<ShapePresetPopover>(shared_from_this());
    const std::shared_ptr<ui::View>& root = view();
    modalPresentationStyle = ui::ModalPresentationStyle::popover;
    // Three columns and three rows give 240 × 280 points. The counts are read only here, so they
    // must be set before the view loads.
    const graphics::Size size{double(columnCount) * ITEM_SIDE, double(rowCount) * ITEM_SIDE + HEADER_HEIGHT};
    setPreferredContentSize(size);

    auto label = std::make_shared<ui::Label>(graphics::Rect{{SHAPE_TITLE_INSET, SHAPE_TITLE_INSET}, {size.width, SHAPE_TITLE_HEIGHT}});
    label->setText(title.value_or(""));
    label->setFont(theme::sized(theme::fontPrimarySemibold(), SHAPE_TITLE_FONT_SIZE));
    label->setTextAlignment(ui::TextAlignment::left);
    label->setTextColor(theme::colors().foreground);
    root->addSubview(label);
    // The member is weak because the root view holds the label as its subview.
    mLabel = label;

    auto layout = std::make_unique<CollectionFlowLayout>();
    layout->itemSize = graphics::Size{ITEM_SIDE, ITEM_SIDE};
    layout->contentWidth = size.width;
    mCollectionView = CollectionViewPro::make(root->bounds(), std::move(layout), std::make_unique<CollectionFadeAnimation>());
    mCollectionView->setAccessibilityIdentifier("shapePresets");
    root->addSubview(mCollectionView);
    // The label ends at 10 + 30 = 40 points, exactly where the grid begins.
    ui::fill(root, mCollectionView, {HEADER_HEIGHT, 0, 0, 0});
    mCollectionView->dataSource = self;
    mCollectionView->delegate = self;
    // The cell kind is registered before the reload, since filling the grid dequeues cells by this
    // name.
    mCollectionView->registerCell(CELL, [] { return ShapePresetCell::make(); });
    mCollectionView->reloadData(false);
}

// The tool changes only after a successful insertion; with no delegate, or when the preset is
// refused, nothing more happens.
void ShapePresetPopover::choose(int64_t index) {
    const auto d = delegate.lock();
    if (!d || !d->shapePresetPopoverInsertPreset(index)) return;
    d->shapePresetPopoverSelectTransformTool();
}

int64_t ShapePresetPopover::collectionViewProNumberOfItemsInSection(CollectionViewPro&, int64_t) { return SHAPE_COUNT; }

GUID ShapePresetPopover::collectionViewProIdForItemAt(CollectionViewPro&, PMIndexPath indexPath) {
    // The id depends on the item number alone, so an item keeps it across reloads.
    return GUID(std::to_string(indexPath.item));
}

std::shared_ptr<CollectionViewProCell> ShapePresetPopover::collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                                         PMIndexPath indexPath) {
    auto cell = collectionView.dequeueReusableCell(CELL, indexPath);
    if (auto* shape = dynamic_cast<ShapePresetCell*>(cell.get())) {
        // The range check guards the table lookup. An unknown item gets a null image, so that a
        // reused cell doesn't go on showing its former icon.
        const bool known = indexPath.item >= 0 && indexPath.item < SHAPE_COUNT;
        shape->imageView->setImage(known ? SHAPE_ICONS[size_t(indexPath.item)]->image() : nullptr);
        shape->setAccessibilityIdentifier("shapePresets." + std::to_string(indexPath.item));
    }
    return cell;
}

void ShapePresetPopover::collectionViewProDidTap(CollectionViewPro&, CollectionViewProCell& cell) {
    choose(cell.indexPath.item);
}

}  // namespace pemlark
