#pragma once
// Views stacked one below the other like a vertical stack view, but in a collection view: the
// list scrolls, only the rows near the visible area hold their views, and a refresh fades the
// changes in and out. Each view has a fixed height, an optional fixed width (else the list's) and
// an optional gap above it; hidden views take no room. The stack owns its entries and through
// them its views; cells only host them. Made with make(). Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/collection/CollectionLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class FlowStackView;

// One row per visible entry from x = 0 (narrower rows left-aligned), no wrapping.
class FlowStackLayout final : public CollectionLayout {
public:
    std::weak_ptr<FlowStackView> stackView;

    graphics::Size sizeForItem(PMIndexPath indexPath) override;
    void performLayout(Layout& layout) override;
};

class FlowStackView final : public ui::View, public CollectionViewProDataSource {
    struct Passkey {};

public:
    struct ArrangedSubview {
        std::shared_ptr<ui::View> view;
        GUID id;                             // drawn when added: the row's identity
        std::optional<double> width;         // none: the list's width
        double height = 0;
        std::optional<double> spacingBefore;  // none: spacing (nothing above the first row)
    };
    static constexpr const char* CELL = "cell";

    static std::shared_ptr<FlowStackView> make(graphics::Rect frame = {});
    FlowStackView(Passkey, graphics::Rect frame);

    // Points between rows, unless a row sets its own.
    double spacing = 0;

    [[nodiscard]] bool alwaysBounce() const;
    void setAlwaysBounce(bool bounce);

    // Appends an entry (the view is not put in the hierarchy here), refreshing when asked.
    void addArrangedSubview(const std::shared_ptr<ui::View>& view, double height, std::optional<double> width = {},
                            std::optional<double> spacingBefore = {}, bool refresh = false);
    // Forgets the first entry of the view, if any; no refresh, the view stays where it is.
    void removeArrangedSubview(const ui::View& view);
    // The entries whose views are not hidden become the rows.
    void refresh(bool animated);

    [[nodiscard]] const std::vector<ArrangedSubview>& arrangedViews() const { return mArrangedViews; }
    [[nodiscard]] const std::vector<ArrangedSubview>& visibleArrangedViews() const { return mVisibleArrangedViews; }
    [[nodiscard]] const std::shared_ptr<CollectionViewPro>& collectionView() const { return mCollectionView; }

    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                         PMIndexPath indexPath) override;

private:
    std::vector<ArrangedSubview> mArrangedViews;
    std::vector<ArrangedSubview> mVisibleArrangedViews;
    std::shared_ptr<CollectionViewPro> mCollectionView;
};

}  // namespace pemlark
