/*
 * Shows an image, or its highlighted variant, as the contents of the view's layer. Each change of
 * image, highlight, window, tint or traits leads to updateContents(), which picks the source,
 * draws it at the view's scale and sets the layer's pixels, scale and stretchable centre.
 */
#include "platform/ui/ImageView.hpp"

namespace pemlark::ui {

ImageView::ImageView(std::shared_ptr<const Image> image) : View(graphics::Rect{}) {
    setUserInteractionEnabled(false);
    if (image) setFrame({{0, 0}, image->size()});
    setImage(std::move(image));
}

ImageView::ImageView(graphics::Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void ImageView::setImage(std::shared_ptr<const Image> image) {
    if (image == mImage) return;
    // Worked out before the move below replaces the old image. Going to or from no image counts as
    // a size change, since the intrinsic size then appears or disappears.
    const bool resized = !image || !mImage || image->size() != mImage->size();
    mImage = std::move(image);
    updateContents();
    if (resized) invalidateIntrinsicContentSize();
}

void ImageView::setHighlightedImage(std::shared_ptr<const Image> image) {
    mHighlightedImage = std::move(image);
    updateContents();
}

void ImageView::setHighlighted(bool highlighted) {
    if (highlighted == mHighlighted) return;
    mHighlighted = highlighted;
    updateContents();
}

// Follows the normal image even while the highlighted one is shown, so highlighting does not
// change the layout.
graphics::Size ImageView::intrinsicContentSize() const {
    if (!mImage) return {NO_INTRINSIC_METRIC, NO_INTRINSIC_METRIC};
    return mImage->size();
}

void ImageView::didMoveToWindow() { updateContents(); }
void ImageView::tintColorDidChange() { updateContents(); }
void ImageView::traitCollectionDidChange(const TraitCollection&) { updateContents(); }
void ImageView::geometryDidChange() {
    // A new content scale draws vector images again.
    if (mShown && mShown->scale() != contentScaleFactor()) updateContents();
}

void ImageView::updateContents() {
    const auto& source = mHighlighted && mHighlightedImage ? mHighlightedImage : mImage;
    if (!source) {
        // With nothing shown, geometryDidChange() has no scale to compare and leaves the layer
        // alone.
        mShown.reset();
        layer().setContents(nullptr);
        return;
    }
    mShown = source->atScale(contentScaleFactor());
    const std::optional<graphics::Color> tint =
        mShown->isTemplate() ? std::optional(resolvedColor(tintColor())) : std::nullopt;
    layer().setContents(mShown->displayedPixels(tint));
    layer().setContentsScale(mShown->scale());
    // The caps, as a share of the image.
    const graphics::Size s = mShown->size();
    const EdgeInsets caps = mShown->capInsets();
    if (s.width > 0 && s.height > 0 && caps != EdgeInsets{}) {
        // A 40 by 20 image with caps of 10 at the sides and 5 above and below gives origin (0.25,
        // 0.25) and size (0.5, 0.5). Caps wider than the image give a centre of width 0, not a
        // negative one.
        layer().setContentsCenter({{caps.left / s.width, caps.top / s.height},
                                   {std::max(0.0, s.width - caps.left - caps.right) / s.width,
                                    std::max(0.0, s.height - caps.top - caps.bottom) / s.height}});
    } else {
        // The layer keeps its last centre, so an image without caps has to set the full one again.
        layer().setContentsCenter({{0, 0}, {1, 1}});
    }
}

}  // namespace pemlark::ui
