#pragma once
// The grid of the nine ready-made shapes (rectangle, ellipse, rounded rectangle, triangle,
// diamond, pentagon, hexagon, star, heart) under a title; a tap inserts the shape through the
// delegate and switches to the transform tool. It stays open. Presented in a Popover by the
// editor screen, which sizes it by its columns and rows. Main thread only.
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/popovers/ShapePresetPopoverDelegate.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

namespace ui {
class Label;
}

class ShapePresetPopover final : public ui::ViewController,
                                 public CollectionViewProDataSource,
                                 public CollectionViewProDelegate {
public:
    static constexpr int64_t SHAPE_COUNT = 9;
    static constexpr double ITEM_SIDE = 80;      // points
    static constexpr double HEADER_HEIGHT = 40;  // above the grid
    static constexpr const char* CELL = "cell";

    std::weak_ptr<ShapePresetPopoverDelegate> delegate;
    // Size the popover: columnCount × 80 by rowCount × 80 + 40 points.
    int64_t columnCount = 3;
    int64_t rowCount = 3;

    // The title, shown by the label.
    void setTitle(std::optional<std::string> text);
    [[nodiscard]] std::shared_ptr<ui::Label> label() const { return mLabel.lock(); }
    [[nodiscard]] const std::shared_ptr<CollectionViewPro>& collectionView() const { return mCollectionView; }

    // A tap on item index: the preset inserted and the transform tool chosen.
    void choose(int64_t index);

    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                         PMIndexPath indexPath) override;
    void collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;

protected:
    void viewDidLoad() override;

private:
    std::weak_ptr<ui::Label> mLabel;
    std::shared_ptr<CollectionViewPro> mCollectionView;
};

}  // namespace pemlark
