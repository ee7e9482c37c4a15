#pragma once
// The reusable layer list: one row per node of its delegate's flattened hierarchy, each a
// LayerCell with the layer's name, its indentation, quick-look icons and a quick-action toggle,
// and a toolbar. What the rows show and what a tap does are its delegates' (the timeline's layer
// column is one). The owner keeps it; it holds its delegates weakly. Main thread only.
//
// This is the least list the timeline's column needs; the layers panel completes it in place
// (property rows, renaming in place, drag and drop of layers).
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "platform/ui/View.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {

namespace ui {
class Button;
class Image;
class Label;
}  // namespace ui
class AnimationEditor;
class BaseLayer;
class CollectionViewPro;
class HistoryManager;
class LayersView;
class Toolbar;

class LayerCell;

// The layer column asks its delegate for the rows and reports what the user does to them.
class LayersViewDelegate {
public:
    virtual ~LayersViewDelegate() = default;
    [[nodiscard]] virtual const FlattenedHierarchy* getLayerHierarchy(LayersView& view) = 0;
    [[nodiscard]] virtual std::shared_ptr<BaseLayer> getLayer(LayersView& view, const GUID& id) = 0;
    [[nodiscard]] virtual std::optional<GUID> getSelectedLayerId(LayersView& view) = 0;
    [[nodiscard]] virtual std::unordered_set<GUID> getSecondarySelection(LayersView& view) = 0;
    // How many property rows the layer shows under its row.
    [[nodiscard]] virtual int64_t numberOfPropertyRows(LayersView& view, const GUID& layerId) = 0;
    virtual void layersViewSelectLayer(LayersView& view, const GUID& id, bool secondary) = 0;
    virtual void layersViewDeselectLayer(LayersView& view, const GUID& id) = 0;
    virtual void layersViewUpdateLayerCollapsed(LayersView& view, const GUID& id, bool collapsed) = 0;
};

// Fills one row's cell for its layer.
class LayerCellConfigurationDelegate {
public:
    virtual ~LayerCellConfigurationDelegate() = default;
    virtual void configure(LayersView& view, LayerCell& cell, const GUID& layerId) = 0;
};

class LayerCell : public CollectionViewProCell {
public:
    struct QuickActionToggle {
        std::shared_ptr<const ui::Image> enabledIcon, disabledIcon;
        std::function<void(bool)> onValueChanged;
        std::function<bool()> value;
    };
    struct QuickLookIcon {
        std::shared_ptr<const ui::Image> image;
        bool enabled = true;
    };
    enum class ThumbnailStyle : uint8_t { image, icon, typeIndicator };
    struct Thumbnail {
        std::shared_ptr<ui::Button> button;
        ThumbnailStyle style = ThumbnailStyle::image;
    };

    explicit LayerCell(graphics::Rect frame = {});

    GUID layerId{std::string()};
    std::weak_ptr<LayersView> layersView;
    std::optional<QuickActionToggle> quickAction;
    int64_t depth = 0;

    void setName(const std::string& name);
    [[nodiscard]] const std::string& name() const { return mName; }
    void set(bool clipping, bool disclosure, bool primaryThumbnail, bool secondaryThumbnail);
    [[nodiscard]] bool clipping() const { return mClipping; }
    [[nodiscard]] bool disclosure() const { return mDisclosure; }
    [[nodiscard]] Thumbnail& primaryThumbnail() { return mPrimaryThumbnail; }
    void setQuickLookIcons(std::optional<std::vector<QuickLookIcon>> icons);
    [[nodiscard]] const std::optional<std::vector<QuickLookIcon>>& quickLookIcons() const { return mQuickLookIcons; }
    // Shows the toggle's icon for its value, or hides the button without a toggle.
    void updateQuickActionVisibility();
    [[nodiscard]] const std::shared_ptr<ui::Button>& quickActionButton() const { return mQuickActionButton; }
    void setSelected(bool selected, bool secondary) override;

    void layoutSubviews() override;

private:
    std::string mName;
    bool mClipping = false, mDisclosure = false, mSelected = false, mSecondary = false;
    Thumbnail mPrimaryThumbnail;
    std::optional<std::vector<QuickLookIcon>> mQuickLookIcons;
    std::shared_ptr<ui::Label> mNameLabel;
    std::shared_ptr<ui::Button> mQuickActionButton;
    std::vector<std::shared_ptr<ui::View>> mQuickLookViews;
};

class LayersView : public ui::View {
    struct Passkey {};

public:
    struct Options {
        double rowHeight = 50;
        double propertyHeight = 30;
        std::optional<std::string> title;
        double toolbarHeight = 44;
        bool showToolbar = true;
        bool showAddButtonOnLeft = false;
        bool addToolbarToView = true;
        bool dragAndDropEnabled = true;
    };

    static std::shared_ptr<LayersView> create(Options options);
    LayersView(Passkey, Options options);
    ~LayersView() override;

    std::weak_ptr<LayersViewDelegate> delegate;
    std::weak_ptr<LayerCellConfigurationDelegate> cellConfigurationDelegate;
    [[nodiscard]] const Options& options() const { return mOptions; }
    [[nodiscard]] const std::shared_ptr<CollectionViewPro>& collectionView() const { return mCollectionView; }
    [[nodiscard]] const std::shared_ptr<Toolbar>& toolbar() const { return mToolbar; }
    // The live row cells by layer id.
    [[nodiscard]] std::map<GUID, std::shared_ptr<LayerCell>> cells() const;

    void reloadData(bool animated);
    void refresh(LayerCell& cell);
    void setDragAndDropHistory(const std::shared_ptr<HistoryManager>& history);

private:
    class Source;
    Options mOptions;
    std::shared_ptr<CollectionViewPro> mCollectionView;
    std::shared_ptr<Toolbar> mToolbar;
    std::shared_ptr<Source> mSource;
};

}  // namespace pemlark
