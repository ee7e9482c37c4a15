#pragma once
// The row of one tab in a TabbedViewController's column: a press-animated container with round
// corners holding the tab's icon and name, optionally a view of the tab's own below them, and the
// selection highlight. Rows are pooled: their constraints and highlight view are made on first
// need and later only switched and re-valued. The owner and the views are held weakly (the
// views by the row's hierarchy). Main thread only.
#include "engine/toolkit/collection/CollectionViewProCell.hpp"

#include <memory>

namespace pemlark {

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui
class TabbedViewController;

class TabCell final : public CollectionViewProCell {
public:
    explicit TabCell(graphics::Rect frame = {});
    // Set up and built: the collection view's factory of rows.
    static std::shared_ptr<TabCell> make();

    std::weak_ptr<TabbedViewController> tabbedViewController;
    [[nodiscard]] bool isSelected() const { return mIsSelected; }

    [[nodiscard]] std::shared_ptr<ui::ImageView> imageView() const { return mImageView.lock(); }
    [[nodiscard]] std::shared_ptr<ui::Label> label() const { return mLabel.lock(); }
    [[nodiscard]] std::shared_ptr<ui::View> container() const { return mContainer.lock(); }
    [[nodiscard]] std::shared_ptr<ui::View> supplementaryView() const { return mSupplementaryView.lock(); }
    [[nodiscard]] std::shared_ptr<ui::View> optionalHighlightView() const { return mOptionalHighlightView.lock(); }

    void setSelected(bool selected, bool secondary) override;
    void refresh() override;
    // Colour and opacity of icon and name for the selection.
    void updateAppearance();

    // The controller's row callbacks: the row for its tab, its layout for the mode, a tap.
    void configure(TabbedViewController& owner, int64_t index);
    void refreshLayout(const TabbedViewController& owner, int64_t index);
    // Whether a tap at the row's last tap location selects its tab.
    [[nodiscard]] bool tapSelects(const TabbedViewController& owner) const;

    // Placement constraints, made on first need.
    struct Constraints {
        std::shared_ptr<ui::LayoutConstraint> imageViewCenterX, imageViewCenterY, imageViewLeft;
        std::shared_ptr<ui::LayoutConstraint> labelCenterX, labelLeft, labelTop, labelBottom;
        // labelLeft follows the icon's right edge (else the container's left edge).
        bool labelLeftFollowsIcon = false;
    };
    [[nodiscard]] const Constraints& constraints() const { return mConstraints; }

private:
    void build();

    std::weak_ptr<ui::ImageView> mImageView;
    std::weak_ptr<ui::Label> mLabel;
    std::weak_ptr<ui::View> mSupplementaryView;
    std::weak_ptr<ui::View> mOptionalHighlightView;
    std::weak_ptr<ui::View> mContainer;
    Constraints mConstraints;
    bool mIsSelected = false;
};

}  // namespace pemlark
