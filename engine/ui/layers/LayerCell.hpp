#pragma once
// One row of a layer list: a rounded body indented by the row's depth, holding in one line a
// clipping arrow, a disclosure arrow for groups, up to two thumbnails, the name, up to two
// columns of quick-look icons and one quick-action button, with the layer's property rows
// below it. It shows what its list's cell configuration tells it, its property rows from the
// list's rows, and sends every user action through its list to the host's actions. Pooled and
// reused by the list's collection view.
// Main thread only.
#include "engine/core/ThumbnailHandles.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/ui/layers/LayerPropertyListView.hpp"
#include "platform/ui/core/Color.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {

namespace ui {
class Image;
class ImageView;
}  // namespace ui
class Button;
class DisclosureTriangleView;
class LayerCell;
struct LayerPropertyRow;
struct LayerRows;
class LayersView;
class TextField;
class LayerThumbnail;
template <class Key, class Thumb>
struct OnUpdateData;

class LayerCell final : public CollectionViewProCell, public LayerPropertyListViewDelegate {
public:
    // One thumbnail place of the row: 0 the primary, 1 the secondary.
    class Thumbnail {
    public:
        enum class Style : uint8_t { image, icon, typeIndicator };
        Thumbnail(LayerCell& cell, int64_t id);
        std::function<void()> onPress;
        [[nodiscard]] int64_t id() const { return mId; }
        [[nodiscard]] const std::optional<Style>& style() const { return mStyle; }
        [[nodiscard]] const std::shared_ptr<Button>& button() const { return mButton; }
        [[nodiscard]] double buttonWidth() const { return mWidth; }
        [[nodiscard]] double buttonHeight() const { return mHeight; }
        void set(Style style);
        void set(std::shared_ptr<const ui::Image> image);
        [[nodiscard]] bool isHidden() const;
        void setHidden(bool hidden);
        void setUserInteractionEnabled(bool enabled);
        bool operator==(const Thumbnail& other) const { return mId == other.mId; }

    private:
        friend class LayerCell;
        void didPress();
        LayerCell* mCell;  // owned by the cell
        int64_t mId;
        std::shared_ptr<Button> mButton;
        double mWidth = 40, mHeight = 40;
        std::optional<Style> mStyle;
    };

    struct QuickActionToggle {
        std::shared_ptr<const ui::Image> enabledIcon, disabledIcon;
        std::function<void(bool)> onValueChanged;
        std::function<bool()> value;
    };
    struct QuickLookIcon {
        std::shared_ptr<const ui::Image> image;
        bool stateEnabled = true;
    };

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
    static constexpr double DEFAULT_ROW_HEIGHT = 50;

    explicit LayerCell(graphics::Rect frame = {});
    ~LayerCell() override;
    // Builds the row once the cell is shared (its views hold it as their superview).
    void setUp();

    // Configuration.
    void setName(const std::string& name);
    [[nodiscard]] std::string name() const;
    [[nodiscard]] bool autoAdjustFontSizeToFitName() const { return mAutoAdjustFontSize; }
    void setAutoAdjustFontSizeToFitName(bool adjust);
    void set(bool clipping, bool disclosure, bool primaryThumbnail, bool secondaryThumbnail);
    [[nodiscard]] Thumbnail& primaryThumbnail() { return *mPrimary; }
    [[nodiscard]] Thumbnail& secondaryThumbnail() { return *mSecondary; }
    void setQuickLookIcons(const std::optional<std::vector<QuickLookIcon>>& icons);
    [[nodiscard]] const std::optional<QuickActionToggle>& quickAction() const { return mQuickAction; }
    void setQuickAction(std::optional<QuickActionToggle> toggle);
    void updateQuickActionVisibility();
    // Whether a point of the cell lies on the shown quick-action button: a tap there is the
    // button's alone.
    [[nodiscard]] bool isOnQuickAction(graphics::Point p) const;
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
    [[nodiscard]] const std::shared_ptr<TextField>& nameLabel() const { return mNameLabel; }
    [[nodiscard]] const std::shared_ptr<ui::View>& clippingArrow() const { return mClippingArrow; }
    [[nodiscard]] const std::shared_ptr<Button>& quickActionButton() const { return mQuickActionButton; }
    [[nodiscard]] const std::shared_ptr<ui::View>& quickActionWrapper() const { return mQuickActionWrapper; }
    [[nodiscard]] const std::vector<std::shared_ptr<ui::ImageView>>& quickLookIcons(int column) const {
        return column == 0 ? mQuickLook : mQuickLook2;
    }
    [[nodiscard]] bool hasSecondQuickLookColumn() const { return mHasSecondColumn; }
    [[nodiscard]] size_t cachedQuickLookImageViewCount() const { return mCachedImageViews.size(); }
    [[nodiscard]] const std::shared_ptr<LayerPropertyListView>& propertiesList() const { return mPropertiesList; }
    [[nodiscard]] const std::optional<LayerThumbnailHandle>& currentRequestedThumbHandle() const {
        return mRequestedThumb;
    }
    [[nodiscard]] RowParts rowParts() const;

    // Names.
    void editName();
    [[nodiscard]] bool isEditingName() const;
    void refreshViaLayersView();

    // The rendered thumbnail: defined as active in an open definition pass; an update for another
    // handle than the one last asked for is dropped.
    void requestRenderedThumbnail();
    void onThumbnailUpdate(const OnUpdateData<LayerThumbnailHandle, LayerThumbnail>& update);

    // CollectionViewProCell
    [[nodiscard]] bool supportsSwipeActions() const override { return true; }
    void setSelected(bool selected, bool secondary) override;
    void refresh() override;
    void onCollectionViewDidScroll() override;
    void cellWillBePooledForReuse() override;
    void layoutSubviews() override;

    // LayerPropertyListViewDelegate: this row's property rows from the list's rows, the requests
    // through the list's property row actions.
    std::vector<KeyframeTrack> getVisiblePropertyIds(LayerPropertyListView& list) override;
    double getPropertyCellHeight(LayerPropertyListView& list) override;
    std::unordered_set<KeyframeTrack> getSelectedProperties(LayerPropertyListView& list) override;
    std::optional<std::string> getNameForProperty(LayerPropertyListView& list, const KeyframeTrack& property) override;
    void hideProperty(const KeyframeTrack& property, LayerPropertyListView& list) override;
    void selectProperty(const KeyframeTrack& property, bool deselectOthers, LayerPropertyListView& list) override;
    void deselectProperty(const KeyframeTrack& property, LayerPropertyListView& list) override;

    void quickActionPressed();
    void toggleCollapsed(bool open);

private:
    [[nodiscard]] const LayerPropertyRow* propertyRow(const LayerRows& rows, const KeyframeTrack& track) const;
    void build();
    void didEditName();
    void refreshQuickActionButton();
    void applyThumbnailSpacing(const Thumbnail& thumbnail);
    std::shared_ptr<ui::ImageView> takeImageView();

    std::optional<QuickActionToggle> mQuickAction;
    int64_t mDepth = 0;
    double mContainerHeight = DEFAULT_ROW_HEIGHT;
    std::shared_ptr<ui::View> mWrapper, mContainer;
    std::shared_ptr<ui::View> mClippingArrow;
    std::shared_ptr<DisclosureTriangleView> mDisclosure;
    std::unique_ptr<Thumbnail> mPrimary, mSecondary;
    std::shared_ptr<TextField> mNameLabel;
    std::vector<std::shared_ptr<ui::ImageView>> mQuickLook, mQuickLook2;
    bool mHasSecondColumn = false, mShowsFirstColumn = false, mShowsSecondColumn = false;
    std::shared_ptr<ui::View> mQuickActionWrapper;
    std::shared_ptr<Button> mQuickActionButton;
    std::shared_ptr<LayerPropertyListView> mPropertiesList;
    std::vector<std::shared_ptr<ui::ImageView>> mCachedImageViews;
    std::optional<LayerThumbnailHandle> mRequestedThumb;
    std::vector<QuickLookIcon> mQuickLookValues;
    bool mSelected = false;
    bool mAutoAdjustFontSize = false;
    double mSpacingAfterDisclosure = -4;
    double mSpacingAfterPrimary = 14, mSpacingAfterSecondary = 14;
    bool mClippingShown = false, mDisclosureShown = false;
};

}  // namespace pemlark
