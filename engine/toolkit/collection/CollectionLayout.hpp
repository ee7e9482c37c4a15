#pragma once
// The layout of a collection view: turns the data source's sections and items into frames. The
// collection view owns it and calls it in every reload; it keeps nothing between passes but its
// settings. Layouts of other screens derive from it. Main thread only.
#include "engine/toolkit/collection/CollectionLayoutState.hpp"
#include "platform/graphics/Geometry.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class CollectionDragSession;
class CollectionViewPro;
class CollectionViewProSupplementaryCell;

class CollectionLayout {
public:
    // What one pass produces; the collection view resets it before each pass.
    struct Layout {
        std::vector<ItemAttributes> itemAttributes;          // in placing order
        std::vector<SupplementaryAttributesPtr> supplementaryAttributes;
        std::vector<graphics::Rect> sectionFrames;           // one per section
        std::optional<std::vector<int64_t>> itemsPerSection;
        graphics::Size contentSize;
        std::optional<graphics::Rect> dropPlaceholderFrame;
        void reset();
    };

    CollectionLayout() = default;
    CollectionLayout(const CollectionLayout&) = delete;
    CollectionLayout& operator=(const CollectionLayout&) = delete;
    virtual ~CollectionLayout() = default;

    // The collection view's own drag session, if any. The collection view must exist.
    [[nodiscard]] virtual CollectionDragSession* dragSession() const;
    [[nodiscard]] std::shared_ptr<CollectionViewPro> collectionView() const { return mCollectionView.lock(); }
    virtual void setCollectionView(const std::weak_ptr<CollectionViewPro>& view) { mCollectionView = view; }

    [[nodiscard]] virtual graphics::Size sizeForItem(PMIndexPath indexPath);
    // Once, when the collection view is made with the layout.
    virtual void registerSupplementaryCells();
    // The view that shows the attributes; the base has none and stops the program.
    [[nodiscard]] virtual std::shared_ptr<CollectionViewProSupplementaryCell> supplementaryCell(
        const SupplementaryAttributesPtr& attributes);
    // Whether a view showing a needs no update for b.
    [[nodiscard]] virtual bool areEqual(const SupplementaryItemLayoutAttributes& a,
                                        const SupplementaryItemLayoutAttributes& b);
    virtual void performLayout(Layout& layout);

private:
    std::weak_ptr<CollectionViewPro> mCollectionView;
};

}  // namespace pemlark
