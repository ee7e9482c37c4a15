/*
 * Keeps a layer's contents in step with the view's image, highlight, tint, traits and geometry.
 * Changes to these lead to updateContents, which picks the image to show, asks drawingScale how
 * finely to draw it and hands pixels, scale and stretchable centre to the layer. The drawn image
 * is kept with its source and scale, so a change of tint alone reuses it.
 */
#include "platform/ui/controls/ImageView.hpp"

#include <algorithm>

namespace pemlark::ui {

ImageView::ImageView(std::shared_ptr<const Image> image) : View(graphics::Rect{}) {
    setUserInteractionEnabled(false);
    // The frame comes first so that setImage draws for the final bounds; until then mShown is null
    // and geometryDidChange does nothing.
    if (image) setFrame({{0, 0}, image->size()});
    setImage(std::move(image));
}

ImageView::ImageView(graphics::Rect frame) : View(frame) { setUserInteractionEnabled(false); }

void ImageView::setImage(std::shared_ptr<const Image> image) {
    if (image == mImage) return;
    const bool resized = !image || !mImage || image->size() != mImage->size();
    mImage = std::move(image);
    updateContents();
    if (resized) invalidateIntrinsicContentSize();
}

// The intrinsic size follows mImage alone, so a highlighted image of another size does not
// invalidate it.
void ImageView::setHighlightedImage(std::shared_ptr<const Image> image) {
    mHighlightedImage = std::move(image);
    updateContents();
}

void ImageView::setHighlighted(bool highlighted) {
    if (highlighted == mHighlighted) return;
    mHighlighted = highlighted;
    updateContents();
}

graphics::Size ImageView::intrinsicContentSize() const {
    if (!mImage) return {NO_INTRINSIC_METRIC, NO_INTRINSIC_METRIC};
    return mImage->size();
}

void ImageView::didMoveToWindow() { updateContents(); }
void ImageView::tintColorDidChange() { updateContents(); }
void ImageView::traitCollectionDidChange(const TraitCollection&) { updateContents(); }
void ImageView::geometryDidChange() {
    // A new content scale or a size that scales a vector image differently draws it again.
    const auto& source = mHighlighted && mHighlightedImage ? mHighlightedImage : mImage;
    if (mShown && source && mShown->scale() != drawingScale(*source)) updateContents();
}

double ImageView::drawingScale(const Image& image) const {
    const double screen = contentScaleFactor();
    const graphics::Size s = image.size(), b = bounds().size;
    // Written as !(x > 0) so that NaN is caught along with zero, ahead of the divisions.
    if (!(s.width > 0) || !(s.height > 0) || !(b.width > 0) || !(b.height > 0)) return screen;
    // Stretching content modes show the image larger or smaller than its size: a vector image is
    // drawn for the size it is shown at, so it stays sharp.
    double factor = 1;
    // A 20 by 10 image in 40 by 40 bounds gives min(2, 4) = 2 for aspect fit and max(2, 4) = 4 for
    // both fills.
    switch (contentMode()) {
    case ContentMode::scaleAspectFit: factor = std::min(b.width / s.width, b.height / s.height); break;
    case ContentMode::scaleAspectFill:
    case ContentMode::scaleToFill: factor = std::max(b.width / s.width, b.height / s.height); break;
    default: break;
    }
    return image.capInsets() == EdgeInsets{} ? screen * factor : screen;
}

void ImageView::updateContents() {
    const auto& source = mHighlighted && mHighlightedImage ? mHighlightedImage : mImage;
    if (!source) {
        mShown.reset();
        mShownSource.reset();
        layer().setContents(nullptr);
        return;
    }
    const double scale = drawingScale(*source);
    // Sources are compared by pointer; holding mShownSource keeps its address from being reused by
    // another image.
    if (!(mShown && mShownSource == source && mShownScale == scale)) {
        mShown = source->atScale(scale);
        mShownSource = source;
        mShownScale = scale;
    }
    const std::optional<graphics::Color> tint =
        mShown->isTemplate() ? std::optional(resolvedColor(tintColor())) : std::nullopt;
    layer().setContents(mShown->displayedPixels(tint));
    layer().setContentsScale(mShown->scale());
    // The caps, as a share of the image.
    const graphics::Size s = mShown->size();
    const EdgeInsets caps = mShown->capInsets();
    if (s.width > 0 && s.height > 0 && caps != EdgeInsets{}) {
        // With width 20 and caps of 5 left and right, the centre starts at 0.25 and is 0.5 wide.
        // Caps larger than the image give a centre of 0, not a negative one.
        layer().setContentsCenter({{caps.left / s.width, caps.top / s.height},
                                   {std::max(0.0, s.width - caps.left - caps.right) / s.width,
                                    std::max(0.0, s.height - caps.top - caps.bottom) / s.height}});
    } else {
        // Without this the centre of an earlier image with caps would stay on the layer.
        layer().setContentsCenter({{0, 0}, {1, 1}});
    }
}

}  // namespace pemlark::ui
