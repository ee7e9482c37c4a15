#pragma once
// One row of a layer list: a rounded body indented by the row's depth, holding in one line a
// clipping arrow, a disclosure arrow for groups, up to two thumbnails, the name, up to two
// columns of quick-look badges and one quick-action button, with the layer's property rows
// below it. It shows what its list's cell configuration tells it, its property rows from the
// list's rows, and sends every user action through its list to the host's actions. The
// thumbnails, the name, the badges, the quick action and the property rows are parts it owns.
// Pooled and reused by the list's collection view.
// Main thread only.
#include "engine/core/Theme+Metrics.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/ui/layers/LayerCellBadges.hpp"
#include "engine/ui/layers/LayerCellName.hpp"
#include "engine/ui/layers/LayerCellPropertyRows.hpp"
#include "engine/ui/layers/LayerCellQuickAction.hpp"
#include "engine/ui/layers/LayerCellThumbnail.hpp"
#include "engine/ui/layers/LayerPropertyListView.hpp"
#include "platform/ui/core/Color.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

class DisclosureTriangleView;
class LayersView;
class TextField;

class LayerCell final : public CollectionViewProCell {
public:
    using Thumbnail = LayerCellThumbnail;
    using QuickActionToggle = LayerCellQuickAction::Toggle;
    using QuickLookIcon = LayerCellBadges::Icon;

    // Where the parts of the line sit, from the row's flags; a value the cell applies.
    struct RowLayout {
        double leftMargin = 14, rightMargin = 14;
        graphics::Rect clippingArrow, disclosureArrow, primaryThumbnail, secondaryThumbnail, name, quickLook,
            quickLook2, quickAction;
    };
    struct RowParts {
        bool clipping = false, disclosure = false, primary = true, secondary = false;
        std::optional<Thumbnail::Style> primaryStyle, secondaryStyle;
        double primarySize = 40, secondarySize = 40;
        int64_t quickLookColumns = 0;
        bool quickAction = false;
        double spacingAfterDisclosure = -4, spacingAfterPrimary = 14, spacingAfterSecondary = 14;
    };
    [[nodiscard]] static RowLayout rowLayout(const RowParts& parts, graphics::Size container);

    static constexpr double DEFAULT_GROUP_INSET = 12;      // points per depth level
    static constexpr double PROPERTIES_LEFT_INSET = 16;    // of the property rows
    static constexpr double DEFAULT_ROW_HEIGHT = theme::LAYER_ROW_HEIGHT;

    explicit LayerCell(graphics::Rect frame = {});
    ~LayerCell() override;
    // Builds the row once the cell is shared (its views hold it as their superview).
    void setUp();

    // Configuration.
    void setName(const std::string& name);
    [[nodiscard]] std::string name() const;
    void set(bool clipping, bool disclosure, bool primaryThumbnail, bool secondaryThumbnail);
    [[nodiscard]] Thumbnail& primaryThumbnail() { return *mPrimary; }
    [[nodiscard]] Thumbnail& secondaryThumbnail() { return *mSecondary; }
    void setQuickLookIcons(const std::optional<std::vector<QuickLookIcon>>& icons);
    void setQuickAction(std::optional<QuickActionToggle> toggle);
    void updateQuickActionVisibility();
    void setCornerRadius(double radius);
    ui::Color defaultCellColor;
    [[nodiscard]] const std::shared_ptr<DisclosureTriangleView>& disclosureArrow() const { return mDisclosure; }
    [[nodiscard]] int64_t hierarchyDepth() const { return mDepth; }
    void setHierarchyDepth(int64_t depth);
    int64_t groupInset = 12;
    void setContainerHeight(double height);
    [[nodiscard]] double containerHeight() const { return mContainerHeight; }

    std::weak_ptr<LayersView> layersView;
    [[nodiscard]] bool isSelected() const { return mSelected; }
    [[nodiscard]] const std::shared_ptr<ui::View>& container() const { return mContainer; }
    [[nodiscard]] const std::shared_ptr<ui::View>& clippingArrow() const { return mClippingArrow; }
    [[nodiscard]] const std::shared_ptr<LayerPropertyListView>& propertiesList() const { return mPropertiesList; }
    [[nodiscard]] RowParts rowParts() const;

    // The parts.
    [[nodiscard]] LayerCellName& nameField() const { return *mName; }
    [[nodiscard]] const std::shared_ptr<TextField>& nameLabel() const { return mName->label(); }
    [[nodiscard]] const LayerCellBadges& badges() const { return mBadges; }
    [[nodiscard]] LayerCellQuickAction& quickAction() const { return *mQuickAction; }

    // Names.
    void editName();
    void refreshViaLayersView();

    // CollectionViewProCell
    [[nodiscard]] bool supportsSwipeActions() const override { return true; }
    void setSelected(bool selected, bool secondary) override;
    void refresh() override;
    void onCollectionViewDidScroll() override;
    void cellWillBePooledForReuse() override;
    void layoutSubviews() override;

    void toggleCollapsed(bool open);

private:
    void build();

    int64_t mDepth = 0;
    double mContainerHeight = DEFAULT_ROW_HEIGHT;
    std::shared_ptr<ui::View> mWrapper, mContainer;
    std::shared_ptr<ui::View> mClippingArrow;
    std::shared_ptr<DisclosureTriangleView> mDisclosure;
    std::unique_ptr<Thumbnail> mPrimary, mSecondary;
    std::unique_ptr<LayerCellName> mName;
    LayerCellBadges mBadges;
    std::unique_ptr<LayerCellQuickAction> mQuickAction;
    std::shared_ptr<LayerPropertyListView> mPropertiesList;
    std::shared_ptr<LayerCellPropertyRows> mPropertyRows;
    bool mSelected = false;
};

}  // namespace pemlark
