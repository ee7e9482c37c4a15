#pragma once
// A view that shows an image in its layer's contents: placed by the content mode, stretched
// between its cap insets, a template filled with the view's tint, magnified smoothly or to the
// nearest pixel; drawn again for the window's scale when the image has a vector source. Its
// intrinsic size is the image's. It takes no touches unless told. Main thread only.
#include "platform/ui/core/Image.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>

namespace pemlark::ui {

class ImageView : public View {
public:
    // Framed to the image's size.
    explicit ImageView(std::shared_ptr<const Image> image = nullptr);
    explicit ImageView(graphics::Rect frame);

    [[nodiscard]] const std::shared_ptr<const Image>& image() const { return mImage; }
    void setImage(std::shared_ptr<const Image> image);
    [[nodiscard]] const std::shared_ptr<const Image>& highlightedImage() const { return mHighlightedImage; }
    void setHighlightedImage(std::shared_ptr<const Image> image);
    [[nodiscard]] bool isHighlighted() const { return mHighlighted; }
    void setHighlighted(bool highlighted);
    [[nodiscard]] ContentsFilter magnificationFilter() const { return layer().magnificationFilter(); }
    void setMagnificationFilter(ContentsFilter filter) { layer().setMagnificationFilter(filter); }

    // The image shown now (highlighted or not) at the view's scale.
    [[nodiscard]] std::shared_ptr<const Image> displayedImage() const { return mShown; }

    [[nodiscard]] graphics::Size intrinsicContentSize() const override;

protected:
    void didMoveToWindow() override;
    void tintColorDidChange() override;
    void traitCollectionDidChange(const TraitCollection& previous) override;
    void geometryDidChange() override;

private:
    // Pixels per point to draw the image at: the screen's, times the stretch of the content mode.
    [[nodiscard]] double drawingScale(const Image& image) const;
    void updateContents();

    std::shared_ptr<const Image> mImage, mHighlightedImage, mShown;
    // The image mShown was drawn from: the same image at the same scale is not drawn again (a
    // vector image would be rasterised at every move to a window or tint change).
    std::shared_ptr<const Image> mShownSource;
    double mShownScale = 0;
    bool mHighlighted = false;
};

}  // namespace pemlark::ui
