/*
 * Builds a layer row out of its parts and keeps their frames in step with what is shown. setUp has
 * to run before the row is configured or laid out, because it creates the views that those methods
 * dereference. Changes of visibility, depth or height only ask for a layout; layoutSubviews then
 * reads the visibility back through rowParts, has rowLayout work out the frames and applies them.
 * The list is held weakly, so collapsing a group or refreshing through the list does nothing once
 * the list is gone.
 */
#include "engine/ui/layers/LayerCell.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/toolkit/animation/AnimatedPressView.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "platform/ui/controls/ImageView.hpp"

#include <algorithm>
#include <numbers>

namespace pemlark {

// --- Row layout ------------------------------------------------------------------------------

//  |m| clip 14 |6| arrow 24 |s| thumb |s| thumb |14| name ... |14| look 22 | look 22 | action 38 |14|
// m: 5 with the clipping arrow, 4 with the disclosure arrow alone, else 14. Hidden parts take no
// room and no spacing.
LayerCell::RowLayout LayerCell::rowLayout(const RowParts& p, graphics::Size container) {
    // A part that is left out keeps its default, empty frame, and the cell applies that frame like
    // the others.
    RowLayout l;
    l.leftMargin = p.clipping ? 5 : p.disclosure ? 4 : 14;
    // One item of the line. The frame points into l, so the parts serve only until l is returned.
    struct Part {
        graphics::Rect* frame;
        double width, height, spacingAfter;
        bool flexible = false;
    };
    std::vector<Part> parts;
    if (p.clipping) parts.push_back({&l.clippingArrow, 14, 38, 6});
    if (p.disclosure) parts.push_back({&l.disclosureArrow, 24, 38, p.spacingAfterDisclosure});
    if (p.primary) parts.push_back({&l.primaryThumbnail, p.primarySize, p.primarySize, p.spacingAfterPrimary});
    if (p.secondary) parts.push_back({&l.secondaryThumbnail, p.secondarySize, p.secondarySize, p.spacingAfterSecondary});
    // The name is in the line whatever the flags say. Its width of 0 adds nothing to the fixed
    // sum, and it takes the room that remains.
    parts.push_back({&l.name, 0, 24, 14, true});
    if (p.quickLookColumns >= 1) parts.push_back({&l.quickLook, 22, 44, 0});
    if (p.quickLookColumns >= 2) parts.push_back({&l.quickLook2, 22, 44, 0});
    if (p.quickAction) parts.push_back({&l.quickAction, 38, 38, 0});
    // Sums everything but the name's width; the last part's spacing is dropped because the right
    // margin follows it. With the default parts in a width of 300: 14 + 14 margins + 40 thumbnail
    // + 14 spacing = 82, so the name gets 218 and runs from 68 to 286. One badge column adds the
    // name's spacing of 14 and a width of 22, leaving 182.
    double fixed = l.leftMargin + l.rightMargin;
    for (size_t i = 0; i < parts.size(); ++i) fixed += parts[i].width + (i + 1 < parts.size() ? parts[i].spacingAfter : 0);
    double x = l.leftMargin;
    for (size_t i = 0; i < parts.size(); ++i) {
        Part& part = parts[i];
        // In a container narrower than the fixed sum the name shrinks to 0 rather than to a
        // negative width, and the parts after it keep their sizes.
        const double width = part.flexible ? std::max(0.0, container.width - fixed) : part.width;
        *part.frame = {{x, (container.height - part.height) / 2}, {width, part.height}};
        x += width + (i + 1 < parts.size() ? part.spacingAfter : 0);
    }
    return l;
}

// The views' hidden flags are the only record of what the row shows, so whatever hides or shows a
// part must also ask for a layout.
LayerCell::RowParts LayerCell::rowParts() const {
    RowParts p;
    p.clipping = !mClippingArrow->isHidden();
    p.disclosure = !mDisclosure->isHidden();
    p.primary = !mPrimary->isHidden();
    p.secondary = !mSecondary->isHidden();
    p.primaryStyle = mPrimary->style();
    p.secondaryStyle = mSecondary->style();
    p.primarySize = mPrimary->buttonWidth();
    p.secondarySize = mSecondary->buttonWidth();
    p.quickLookColumns = mBadges.shownColumns();
    p.quickAction = !mQuickAction->wrapper()->isHidden();
    // The arrow sits closer to an image than to an icon; the thumbnails closer to a type
    // indicator after them.
    p.spacingAfterDisclosure = p.primaryStyle && *p.primaryStyle != Thumbnail::Style::icon ? 2 : -4;
    // A secondary thumbnail without a style compares unequal here and gives the wide spacing.
    const double spacing = p.secondaryStyle == Thumbnail::Style::typeIndicator ? 6 : 14;
    p.spacingAfterPrimary = spacing;
    p.spacingAfterSecondary = spacing;
    return p;
}

// --- Construction ----------------------------------------------------------------------------

LayerCell::LayerCell(graphics::Rect frame)
    : CollectionViewProCell(frame), defaultCellColor(theme::colors().defaultLayerCell) {}

void LayerCell::setUp() {
    CollectionViewProCell::setUp();
    build();
}

LayerCell::~LayerCell() = default;

// Order matters: the call to set below dereferences both arrows and both thumbnails, so it comes
// after they are made. Of the thumbnails, the row starts with the primary one alone.
void LayerCell::build() {
    const auto& c = theme::colors();
    mContainer = std::make_shared<ui::View>();
    // The row places the wrapper and what it wraps by frame.
    mWrapper = AnimatedPressView::wrap(mContainer).second;
    mWrapper->setTranslatesAutoresizingMaskIntoConstraints(true);
    addSubview(mWrapper);
    mContainer->layer().setCornerRadius(4);
    mContainer->setClipsToBounds(true);

    auto clipping = std::make_shared<ui::ImageView>(Icon::layer_controls_clipping_mask.image());
    clipping->setContentMode(ui::ContentMode::scaleAspectFill);
    clipping->setClipsToBounds(true);
    clipping->setTintColor(c.foreground_70);
    mClippingArrow = clipping;
    mContainer->addSubview(mClippingArrow);

    mDisclosure = DisclosureTriangleView::make();
    mDisclosure->valueDidChange = [this](bool open) { toggleCollapsed(open); };  // the cell owns the arrow
    mContainer->addSubview(mDisclosure);

    mPrimary = std::make_unique<Thumbnail>(*this, 0);
    mSecondary = std::make_unique<Thumbnail>(*this, 1);
    mContainer->addSubview(mPrimary->button());
    mContainer->addSubview(mSecondary->button());

    mName = std::make_unique<LayerCellName>(*this);
    mContainer->addSubview(mName->label());

    mQuickAction = std::make_unique<LayerCellQuickAction>(*this);
    mContainer->addSubview(mQuickAction->wrapper());

    set(false, false, true, false);

    mPropertiesList = LayerPropertyListView::make();
    mPropertyRows = std::make_shared<LayerCellPropertyRows>(*this);
    addSubview(mPropertiesList);

    setMultipleTouchEnabled(false);
    setBackgroundColor(c.defaultLayerCellBackground);
    setClipsToBounds(true);
    mContainer->setBackgroundColor(defaultCellColor);
}

void LayerCell::layoutSubviews() {
    CollectionViewProCell::layoutSubviews();
    // The property list holds its delegate weakly. The first layout connects it, and later ones
    // find it alive and leave it.
    if (mPropertiesList->delegate.expired())
        mPropertiesList->delegate = mPropertyRows;
    const graphics::Size size = bounds().size;
    // Each depth level moves the body right by groupInset: depth 2 with an inset of 12 starts at
    // 24 and is 24 narrower.
    const double left = double(mDepth * groupInset);
    mWrapper->setFrame({{left, 0}, {std::max(0.0, size.width - left), mContainerHeight}});
    mContainer->setFrame(mWrapper->bounds());
    // The property rows take the height below the body and keep one fixed inset, whatever the
    // depth. In a cell 110 high with a body of 50 they get 60.
    mPropertiesList->setFrame({{PROPERTIES_LEFT_INSET, mContainerHeight},
                               {std::max(0.0, size.width - PROPERTIES_LEFT_INSET),
                                std::max(0.0, size.height - mContainerHeight)}});
    // Needs the wrapper's new frame from above, since the parts are placed within the indented
    // body and not the whole cell.
    const RowLayout l = rowLayout(rowParts(), mWrapper->bounds().size);
    mClippingArrow->setFrame(l.clippingArrow);
    mDisclosure->setFrame(l.disclosureArrow);
    mPrimary->button()->setFrame(l.primaryThumbnail);
    mSecondary->button()->setFrame(l.secondaryThumbnail);
    mName->label()->setFrame(l.name);
    mBadges.layout(l.quickLook, l.quickLook2);
    mQuickAction->wrapper()->setFrame(l.quickAction);
    // The button lies inside the wrapper, so it takes the wrapper's size but starts at the origin.
    mQuickAction->button()->setFrame({{0, 0}, l.quickAction.size});
}

// --- Configuration ---------------------------------------------------------------------------

void LayerCell::setName(const std::string& name) { mName->setText(name); }

std::string LayerCell::name() const { return mName->text(); }

// The four flags replace the whole state, so a reused cell keeps no arrow or thumbnail from its
// earlier row.
void LayerCell::set(bool clipping, bool disclosure, bool primaryThumbnail, bool secondaryThumbnail) {
    mDisclosure->setHidden(!disclosure);
    mDisclosure->setAlpha(disclosure ? 1 : 0);
    // The primary thumbnail takes touches only in a row with a disclosure arrow.
    mPrimary->setUserInteractionEnabled(disclosure);
    mClippingArrow->setHidden(!clipping);
    mClippingArrow->setAlpha(clipping ? 1 : 0);
    mPrimary->setHidden(!primaryThumbnail);
    mSecondary->setHidden(!secondaryThumbnail);
    setNeedsLayout();
}

void LayerCell::setQuickLookIcons(const std::optional<std::vector<QuickLookIcon>>& icons) {
    mBadges.set(icons, *mContainer, mSelected);
    // The number of badge columns may have changed, and with it the room left for the name.
    setNeedsLayout();
}

void LayerCell::setQuickAction(std::optional<QuickActionToggle> toggle) { mQuickAction->set(std::move(toggle)); }

void LayerCell::updateQuickActionVisibility() { mQuickAction->updateVisibility(); }

void LayerCell::setCornerRadius(double radius) { mContainer->layer().setCornerRadius(radius); }

void LayerCell::setHierarchyDepth(int64_t depth) {
    if (mDepth == depth) return;
    mDepth = depth;
    setNeedsLayout();
}

void LayerCell::setContainerHeight(double height) {
    if (mContainerHeight == height) return;
    mContainerHeight = height;
    setNeedsLayout();
}

// mSelected is stored first because the quick action's refresh reads it back through isSelected.
// The secondary flag only chooses between the two accent colours and has no effect on a row that
// is not selected.
void LayerCell::setSelected(bool selected, bool secondary) {
    mSelected = selected;
    const auto& c = theme::colors();
    mContainer->setBackgroundColor(!selected ? defaultCellColor : secondary ? c.accent_4 : c.accent_3);
    mName->label()->setTextColor(selected ? c.selectedForeground : c.foreground);
    // Applies the thumbnail's current style once more under the new selection state; without a
    // style there is nothing to apply.
    if (mSecondary->style()) mSecondary->set(*mSecondary->style());
    mBadges.setSelected(mSelected);
    mQuickAction->refresh();
}

// --- Names -----------------------------------------------------------------------------------

void LayerCell::editName() { mName->edit(); }

void LayerCell::refreshViaLayersView() {
    if (const auto list = layersView.lock()) list->refreshCell(*this);
}

// The arrow reports open while the action takes collapsed, hence the negation: opening a group
// sends false.
void LayerCell::toggleCollapsed(bool open) {
    if (const auto list = layersView.lock())
        if (const auto a = list->actions()) a->setCollapsed(id, !open);
}

// --- Reuse and refresh -----------------------------------------------------------------------

void LayerCell::cellWillBePooledForReuse() {
    CollectionViewProCell::cellWillBePooledForReuse();
    // The null image is given its full type because set also accepts a style, and a bare nullptr
    // would not say which is meant.
    mPrimary->set(std::shared_ptr<const ui::Image>());
}

void LayerCell::refresh() {
    const auto list = layersView.lock();
    if (!list) return;
    mPrimary->requestRenderedThumbnail();
    // Asks mPropertyRows directly and not through the list's delegate, so the answer does not
    // depend on a layout having connected the two.
    if (!mPropertyRows->getVisiblePropertyIds(*mPropertiesList).empty()) mPropertiesList->refresh(true);
}

// Repeats the request as the list scrolls, for the primary thumbnail alone.
void LayerCell::onCollectionViewDidScroll() { mPrimary->requestRenderedThumbnail(); }

}  // namespace pemlark
