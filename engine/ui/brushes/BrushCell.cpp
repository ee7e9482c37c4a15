/*
 * Builds a brush tile from a press-animated container that holds a template-rendered thumbnail, a
 * name field and a badge created on first use. setUp makes the views and has to run before the
 * first layout. After that, a refresh or a scroll asks the thumbnail manager for the picture,
 * which comes back through applyThumbnailUpdate, while a refresh also reads the name again.
 * Callbacks hold the cell weakly, so a late answer or the end of an edit does not keep it alive.
 * Pooling clears the picture and the rename callback before the cell shows another brush.
 */
#include "engine/ui/brushes/BrushCell.hpp"

#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "engine/toolkit/animation/AnimatedPressView.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/brushes/BrushLibraryItems.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace pemlark {

// The name is placed from the bottom edge and the badge from the right one, so both follow the
// tile's size. For a 120 × 80 tile the name starts at (9, 80 - 6 - 15 = 59) and is 120 - 18 = 102
// wide, and the badge starts at (120 - 4 - 24 = 92, 4). A tile narrower than 18 points gets a name
// of width 0, not a negative one.
BrushCell::Layout BrushCell::layoutFor(graphics::Size size) {
    Layout layout;
    layout.image = {{0, 0}, size};
    layout.name = {{NAME_SIDE_INSET, size.height - NAME_BOTTOM_INSET - NAME_HEIGHT},
                   {std::max(0.0, size.width - 2 * NAME_SIDE_INSET), NAME_HEIGHT}};
    layout.badge = {{size.width - BADGE_INSET - BADGE_SIZE, BADGE_INSET}, {BADGE_SIZE, BADGE_SIZE}};
    return layout;
}

BrushCell::BrushCell(graphics::Rect frame) : CollectionViewProCell(frame) {}

BrushCell::~BrushCell() = default;

// Kept apart from the constructor because shared_from_this needs a cell that a shared_ptr already
// owns.
void BrushCell::setUp() {
    CollectionViewProCell::setUp();
    layer().setCornerRadius(CORNER_RADIUS);
    setClipsToBounds(true);
    mContainer = std::make_shared<ui::View>();
    mContainer->layer().setCornerRadius(CORNER_RADIUS);
    mContainer->setClipsToBounds(true);
    mContainer->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto [container, wrapper] = AnimatedPressView::wrap(mContainer);
    mPressWrapper = wrapper;
    addSubview(mPressWrapper);
    // Pinning the wrapper to all four edges lets the press animation's view follow the cell's
    // size, while the views inside the container get their frames in layoutSubviews.
    ui::LayoutConstraint::activate({mPressWrapper->leftAnchor().constraint(leftAnchor()),
                                    mPressWrapper->rightAnchor().constraint(rightAnchor()),
                                    mPressWrapper->topAnchor().constraint(topAnchor()),
                                    mPressWrapper->bottomAnchor().constraint(bottomAnchor())});

    mImageView = std::make_shared<ui::ImageView>();
    mImageView->setContentMode(ui::ContentMode::scaleAspectFit);
    mImageView->layer().setCornerRadius(CORNER_RADIUS);
    mImageView->setClipsToBounds(true);
    mContainer->addSubview(mImageView);

    mLabel = TextField::make();
    // The field ignores touches until someone enables it for a rename; onNameChanged and pooling
    // both switch it off again.
    mLabel->setUserInteractionEnabled(false);
    mLabel->setFont(theme::sized(theme::fontPrimaryMedium(), NAME_FONT_SIZE));
    mLabel->setAdjustsFontSizeToFitWidth(true);
    mLabel->setMinimumFontSize(NAME_MINIMUM_FONT_SIZE);
    mLabel->setTextAlignment(ui::TextAlignment::left);
    const std::weak_ptr<BrushCell> weak = std::static_pointer_cast<BrushCell>(shared_from_this());
    mLabel->addAction(ui::CONTROL_EVENT_EDITING_DID_END, [weak](ui::Control&) {
        if (const auto self = weak.lock()) self->onNameChanged();
    });
    mContainer->addSubview(mLabel);
    // Runs last because it colours the container, the label and the image view, which all have to
    // exist by now.
    applySelectionLook();
}

// The badge view is made on the first call and then kept, so a reused cell only swaps its image or
// hides it.
void BrushCell::setBrushMode(BrushMode mode) {
    if (!mVectorModeImageView) {
        mVectorModeImageView = std::make_shared<ui::ImageView>();
        mVectorModeImageView->setContentMode(ui::ContentMode::scaleAspectFit);
        mVectorModeImageView->setTintColor(theme::colors().foreground.withAlphaComponent(BADGE_ALPHA));
        mVectorModeImageView->setImage(Icon::layers_vector.image());
        mContainer->addSubview(mVectorModeImageView);
        // A badge added after the cell was laid out has no frame yet; the next layout pass gives
        // it one.
        setNeedsLayout();
    }
    switch (mode) {
    case BrushMode::pixel:
        mVectorModeImageView->setImage(nullptr);
        mVectorModeImageView->setHidden(true);
        break;
    case BrushMode::vectorShape:
        mVectorModeImageView->setImage(Icon::brush_types_vector_shape.image());
        mVectorModeImageView->setHidden(false);
        break;
    case BrushMode::vectorStroke:
        mVectorModeImageView->setImage(Icon::brush_types_vector_stroke.image());
        mVectorModeImageView->setHidden(false);
        break;
    }
}

void BrushCell::requestThumbnail() {
    const auto screens = engine.lock();
    // Both the scroll and the refresh path come through here, so a cell that has no handle yet, or
    // whose engine is gone, simply asks for nothing.
    if (!thumbHandle || !screens) return;
    const std::shared_ptr<ThumbnailManager>& manager = screens->thumbnailManager();
    if (!manager || manager->brushThumbnails.beginDefiningActiveThumbnailCalls < 1) return;
    const std::weak_ptr<BrushCell> weak = std::static_pointer_cast<BrushCell>(shared_from_this());
    manager->brushThumbnails.requestThumbnail(
        *thumbHandle,
        [weak](const ThumbnailManager::BrushThumbnails::Update& update) {
            if (const auto self = weak.lock()) self->applyThumbnailUpdate(update);
        },
        *manager);
}

void BrushCell::applyThumbnailUpdate(const OnUpdateData<BrushThumbnailHandle, BrushThumbnail>& update) {
    // This state brings no new picture to show, so the cell stays as it is.
    if (update.updateState == OnUpdateState::refreshThumbnailAlreadyCaptured) return;
    // A cell reused for another brush meanwhile keeps what it shows.
    if (!thumbHandle || !(*thumbHandle == update.thumbHandle)) return;
    const ThumbnailImage image = update.thumbnail->image();
    // Compares the picture's identity, not its pixels. mShownThumbnail shares ownership of the
    // picture, so its address cannot pass to a different one while the comparison relies on it.
    // The image view is checked too, so an emptied view is filled again even by the same picture.
    if (image && image == mShownThumbnail && mImageView->image()) return;
    mShownThumbnail = image;
    // The stroke is drawn in the name's colour.
    mImageView->setImage(image ? ui::Image::make(image->pixels(), image->scale())->withRenderingMode(ui::ImageRenderingMode::alwaysTemplate)
                               : nullptr);
}

// Without a handle or an engine the label keeps its text; a handle whose brush cannot be held
// gives an empty name.
void BrushCell::rereadName() {
    const auto screens = engine.lock();
    if (!brushHandle || !screens) return;
    const auto brush = brushes::holdBrush(*screens->resourceManager(), brushHandle->id());
    // The same text set again would draw the name again at every pass.
    std::string name = brush ? brush->localizedName() : std::string();
    if (mLabel->text() != name) mLabel->setText(std::move(name));
}

void BrushCell::setSelected(bool selected, bool secondary) {
    // The base class hears of every call, even one that changes nothing here, since the early
    // return below concerns this cell's colours alone.
    CollectionViewProCell::setSelected(selected, secondary);
    // Every reload selects the cell again: the same look is not drawn again.
    if (selected == mSelected) return;
    mSelected = selected;
    applySelectionLook();
}

// Reads the theme's colours afresh on each call, so it serves a change of theme as well as one of
// selection. The thumbnail is a template image, so a new tint recolours the stroke without another
// picture being requested.
void BrushCell::applySelectionLook() {
    // A selection that arrives before setUp is only remembered in mSelected; setUp then applies
    // it.
    if (!mContainer) return;
    mContainer->setBackgroundColor(mSelected ? theme::colors().accent_2 : theme::colors().background_3);
    mLabel->setTextColor(mSelected ? theme::colors().selectedForeground.withAlphaComponent(SELECTED_NAME_ALPHA)
                                   : theme::colors().foreground.withAlphaComponent(UNSELECTED_NAME_ALPHA));
    mImageView->setTintColor(mSelected ? theme::colors().selectedForeground : theme::colors().foreground);
    // The badge has the same tint selected or not; it is set here so that it follows a theme
    // change.
    if (mVectorModeImageView)
        mVectorModeImageView->setTintColor(theme::colors().foreground.withAlphaComponent(BADGE_ALPHA));
}

void BrushCell::refresh() {
    CollectionViewProCell::refresh();
    requestThumbnail();
    rereadName();
}

void BrushCell::onCollectionViewDidScroll() {
    CollectionViewProCell::onCollectionViewDidScroll();
    requestThumbnail();
}

void BrushCell::cellWillBePooledForReuse() {
    CollectionViewProCell::cellWillBePooledForReuse();
    mImageView->setImage(nullptr);
    // Forgotten together with the image, so the next update is drawn even if it brings the same
    // picture.
    mShownThumbnail.reset();
    // A pooled cell never renames the brush it showed before.
    onNameEdited = nullptr;
    // Ending the edit can fire the editing-did-end action and so onNameChanged, which is why the
    // callback has to be cleared first.
    if (mLabel->isEditing()) (void)mLabel->resignFirstResponder();
    mLabel->setUserInteractionEnabled(false);
}

void BrushCell::layoutSubviews() {
    CollectionViewProCell::layoutSubviews();
    const Layout layout = layoutFor(bounds().size);
    mImageView->setFrame(layout.image);
    mLabel->setFrame(layout.name);
    if (mVectorModeImageView) mVectorModeImageView->setFrame(layout.badge);
}

void BrushCell::traitCollectionDidChange(const ui::TraitCollection& previous) {
    CollectionViewProCell::traitCollectionDidChange(previous);
    // Called directly, since setSelected would return early when the selection is unchanged and
    // leave the old theme's colours.
    applySelectionLook();
}

void BrushCell::onNameChanged() {
    mLabel->setUserInteractionEnabled(false);
    if (onNameEdited) onNameEdited(mLabel->text());
    // The refresh has to follow the report: it reads the name from the brush again, so the label
    // shows what the brush is now called, whether or not the typed text was taken.
    refresh();
}

}  // namespace pemlark
