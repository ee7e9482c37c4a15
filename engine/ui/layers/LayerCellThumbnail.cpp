/*
 * Keeps one button in step with the style, image and visibility that a layer row asks for, and
 * fetches the row's rendered picture. A style call resets the button's look and records the size
 * the cell can read when laying out; an image call only swaps the picture. The rendered path runs
 * from a request, which remembers a handle, to an update callback, which checks that handle before
 * it replaces the image.
 */
#include "engine/ui/layers/LayerCellThumbnail.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/icons/Pattern.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/layers/LayerCell.hpp"
#include "engine/ui/layers/LayersView.hpp"
#include "platform/image/SharedImage.hpp"
#include "platform/ui/core/Image.hpp"

#include <utility>

namespace pemlark {

// Touches are off until setUserInteractionEnabled turns them on. The handler keeps a bare this, so
// the object must stay at its address for as long as the button can be pressed.
LayerCellThumbnail::LayerCellThumbnail(LayerCell& cell, int64_t id) : mCell(cell), mId(id) {
    mButton = Button::make(ui::ButtonType::custom);
    mButton->setUserInteractionEnabled(false);
    mButton->onPress = [this] { didPress(); };
}

// Everything a style may alter is reset before the switch, since the same button is restyled:
// going from typeIndicator to icon takes the radius from 11 back to 4 and the size from 22 back to
// 40.
void LayerCellThumbnail::set(Style style) {
    mStyle = style;
    const auto& c = theme::colors();
    Button& b = *mButton;
    b.setBackgroundColor(ui::Color::clear());
    b.setClipsToBounds(true);
    b.layer().setCornerRadius(4);
    b.layer().setBorderWidth(1);
    b.setContentMode(ui::ContentMode::scaleAspectFit);
    b.imageView()->setContentMode(ui::ContentMode::scaleAspectFit);
    // A picture of the layer is fitted into the box; an icon keeps its own size.
    const bool fitted = style == Style::image;
    b.setContentHorizontalAlignment(fitted ? ui::ControlContentHorizontalAlignment::fill
                                           : ui::ControlContentHorizontalAlignment::center);
    b.setContentVerticalAlignment(fitted ? ui::ControlContentVerticalAlignment::fill
                                         : ui::ControlContentVerticalAlignment::center);
    b.setTintColor(c.foreground);
    mWidth = mHeight = 40;
    switch (style) {
    case Style::image: {
        std::shared_ptr<ScreensEngine> engine;
        if (const auto list = mCell.layersView.lock()) engine = list->engine();
        const auto preferences = engine ? engine->preferences() : nullptr;
        // The plain dark ground needs preferences that turn the pattern off; with no list, engine
        // or preferences the checker is used.
        if (preferences && !preferences->appearance().thumbnailCheckerPattern) b.setBackgroundColor(c.foregroundDark);
        else b.setBackgroundColor(Pattern::light_checker_pattern());
        b.setTintColor(ui::Color::white(1));
        b.layer().setBorderWidth(0);
        break;
    }
    case Style::icon: b.layer().setBorderColor(graphics::Color{0, 0, 0, 0}); break;
    // Radius 11 is half of 22, which makes the square a circle. The tint reads the selection now,
    // so a later change of selection needs another call.
    case Style::typeIndicator:
        mWidth = mHeight = 22;
        b.layer().setCornerRadius(11);
        b.layer().setBorderWidth(0);
        b.setBackgroundColor(c.foreground_10);
        b.setTintColor(mCell.isSelected() ? c.selectedForeground_80 : c.foreground_80);
        break;
    }
    mCell.setNeedsLayout();
}

void LayerCellThumbnail::set(std::shared_ptr<const ui::Image> image) { mButton->setImage(std::move(image)); }

bool LayerCellThumbnail::isHidden() const { return mButton->isHidden(); }

void LayerCellThumbnail::setHidden(bool hidden) {
    mButton->setHidden(hidden);
    mButton->setAlpha(hidden ? 0 : 1);
    mCell.setNeedsLayout();
}

void LayerCellThumbnail::setUserInteractionEnabled(bool enabled) { mButton->setUserInteractionEnabled(enabled); }

void LayerCellThumbnail::didPress() {
    // The callback runs before the arrow is read, so the turn starts from whatever state the
    // callback left.
    if (onPress) onPress();
    const std::shared_ptr<DisclosureTriangleView>& arrow = mCell.disclosureArrow();
    if (!arrow->isHidden()) arrow->set(!arrow->isOpen(), true, true);
}

void LayerCellThumbnail::requestRenderedThumbnail() {
    const auto list = mCell.layersView.lock();
    // These exits forget the handle, so a late update is dropped; the later exits keep the earlier
    // handle, and its updates still apply.
    if (!list || !list->options().needsRenderedLayerThumbnail || isHidden() || !list->host().rows) {
        mRequestedThumb.reset();
        return;
    }
    const auto engine = list->animationEditor() ? list->engine() : nullptr;
    if (!engine || !engine->thumbnailManager()) return;
    ThumbnailManager& thumbnails = *engine->thumbnailManager();
    if (thumbnails.layerThumbnails.beginDefiningActiveThumbnailCalls <= 0) return;
    const auto rows = list->loadedRows();
    const LayerRow* row = rows->row(mCell.id);
    if (!row || !row->thumbnail) return;
    // Stored before the call, so an update delivered from within it would already match.
    mRequestedThumb = *row->thumbnail;
    // The callback holds the cell weakly and finds the thumbnail through its place, as the
    // thumbnail lives only as long as its cell.
    std::weak_ptr<LayerCell> weakCell = std::static_pointer_cast<LayerCell>(mCell.shared_from_this());
    const int64_t place = mId;
    thumbnails.layerThumbnails.defineActiveThumbnail(*mRequestedThumb, [weakCell, place](const auto& update) {
        const auto cell = weakCell.lock();
        if (!cell) return;
        (place == 0 ? cell->primaryThumbnail() : cell->secondaryThumbnail()).onRenderedThumbnailUpdate(update);
    });
}

void LayerCellThumbnail::onRenderedThumbnailUpdate(const OnUpdateData<LayerThumbnailHandle, LayerThumbnail>& update) {
    if (update.updateState == OnUpdateState::refreshThumbnailAlreadyCaptured) return;
    // A row given another layer since the request has another handle, and the old layer's picture
    // must not land on it.
    if (!mRequestedThumb || !(update.thumbHandle == *mRequestedThumb)) return;
    if (isHidden()) return;
    const auto picture = update.thumbnail->image();
    set(picture ? ui::Image::make(picture->pixels(), picture->scale()) : nullptr);
}

}  // namespace pemlark
