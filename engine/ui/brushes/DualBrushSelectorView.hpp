#pragma once
// The primary brush and its dual brush side by side (stacked when taller than wide) as
// thumbnails of their shape textures, each on a plate that marks the brush being edited. It sits
// under the brush editor's dual-brush tab; the editor drives it. Main thread only.
#include "engine/foundation/GUID.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

namespace ui {
class Image;
class ImageView;
class LayoutConstraint;
class StackView;
}  // namespace ui

class DualBrushSelectorView final : public ui::View {
public:
    static constexpr double THUMBNAIL_SPACING = 24;
    static constexpr double INSET_TOP = 18;
    static constexpr double INSET_SIDE = 12;  // left, right and bottom
    static constexpr double PLATE_MARGIN = 12;  // around each thumbnail
    static constexpr double PLATE_CORNER_RADIUS = 10;
    static constexpr double CORNER_RADIUS = 10;  // outside the dual-brush tab

    static std::shared_ptr<DualBrushSelectorView> make(graphics::Rect frame);
    explicit DualBrushSelectorView(graphics::Rect frame);
    ~DualBrushSelectorView() override;

    [[nodiscard]] std::shared_ptr<ui::StackView> stackView() const { return mStackView.lock(); }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& primaryImageView() const { return mPrimaryImageView; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& secondaryImageView() const { return mSecondaryImageView; }
    [[nodiscard]] const std::shared_ptr<ui::View>& primarySelectionHighlight() const { return mPrimaryHighlight; }
    [[nodiscard]] const std::shared_ptr<ui::View>& secondarySelectionHighlight() const { return mSecondaryHighlight; }
    // The shape textures whose thumbnails the image views should show.
    std::optional<GUID> primaryTextureId;
    std::optional<GUID> secondaryTextureId;

    // The thumbnail goes to each image view whose texture it is; a stale one changes nothing.
    void showThumbnail(const GUID& textureId, std::shared_ptr<const ui::Image> image);
    // Whether a tap at the point means the dual brush: the lower half of a tall selector's
    // stack area, else the right half.
    [[nodiscard]] bool tapSelectsSecondary(graphics::Point location) const;
    // side = min(max(w, h − 6) × 0.5, min(h − 6, w)) − 24, at least 0; vertical when h ≥ w.
    [[nodiscard]] static double thumbnailSide(graphics::Size size);

    void layoutSubviews() override;

private:
    void build();
    std::shared_ptr<ui::View> makeSelectionHighlight(const std::shared_ptr<ui::ImageView>& imageView);

    std::weak_ptr<ui::StackView> mStackView;
    std::shared_ptr<ui::ImageView> mPrimaryImageView;
    std::shared_ptr<ui::ImageView> mSecondaryImageView;
    std::shared_ptr<ui::View> mPrimaryHighlight;
    std::shared_ptr<ui::View> mSecondaryHighlight;
    // Width and height of both thumbnails: the side of the last layout.
    std::vector<std::shared_ptr<ui::LayoutConstraint>> mSideConstraints;
};

}  // namespace pemlark
