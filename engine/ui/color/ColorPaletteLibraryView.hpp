#pragma once
// The palettes page of the colour panel: every palette of the library as a swatch strip with its
// title and more button, one cell per palette; a tap makes a palette current, and the current
// one's cell wears an accent border. The cells answer their strips from the library and its
// manager; picked colours go to the panel. Main thread only.
#include "engine/core/ColorPalette.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/toolkit/collection/CollectionFlowLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/ui/color/ColorPaletteView.hpp"
#include "engine/ui/color/ColorPickerViewDelegate.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class ColorPaletteLibraryView;
class ScreensEngine;

class ColorPaletteCell final : public CollectionViewProCell, public ColorPaletteViewDelegate, public ThemeRefreshing {
public:
    static constexpr double HEIGHT = 148, BORDER_HEIGHT = 122;
    static std::shared_ptr<ColorPaletteCell> make();
    ColorPaletteCell();

    std::weak_ptr<ColorPaletteLibraryView> paletteLibraryView;
    std::optional<ColorPaletteHandle> paletteHandle;
    [[nodiscard]] const std::shared_ptr<ColorPaletteView>& paletteView() const { return mPaletteView; }
    [[nodiscard]] const std::shared_ptr<ui::View>& borderView() const { return mBorder; }

    void refresh() override;
    void refreshTheme() override;
    [[nodiscard]] bool supportsSwipeActions() const override { return false; }

    // ColorPaletteViewDelegate
    [[nodiscard]] std::shared_ptr<ui::ViewController> getViewController() override;
    [[nodiscard]] std::shared_ptr<ColorPalette> getPalette(ColorPaletteView& view) override;
    [[nodiscard]] std::optional<ColorPaletteColor> getColorForInsertion(ColorPaletteView& view) override;
    [[nodiscard]] bool colorPaletteViewCanDelete(ColorPaletteView& view, const ColorPaletteHandle& palette) override;
    [[nodiscard]] bool isCurrentPalette(ColorPaletteView& view) override;
    void colorPaletteViewSetAsCurrent(ColorPaletteView& view) override;
    void colorPaletteViewDidSelect(ColorPaletteView& view, const ColorPaletteColor& color) override;
    void colorPaletteViewDelete(ColorPaletteView& view, const ColorPaletteHandle& palette) override;
    void colorPaletteViewShare(ColorPaletteView& view, const ColorPaletteHandle& palette) override;
    void colorPaletteViewImportNewPalette(ColorPaletteView& view) override;
    void colorPaletteViewWillBeginDrag(ColorPaletteView& view) override;
    void colorPaletteViewDidEndDrag(ColorPaletteView&) override {}

private:
    [[nodiscard]] bool isCurrent() const;

    std::shared_ptr<ColorPaletteView> mPaletteView;
    std::shared_ptr<ui::View> mBorder;
};

class ColorPaletteLibraryView final : public ui::View,
                                      public CollectionViewProDataSource,
                                      public CollectionViewProDelegate,
                                      public CollectionFlowLayoutDelegate,
                                      public IColorPickerView {
public:
    static constexpr double MAX_CELL_WIDTH = 380;
    static std::shared_ptr<ColorPaletteLibraryView> make(graphics::Rect frame);
    explicit ColorPaletteLibraryView(graphics::Rect frame);
    ~ColorPaletteLibraryView() override;

    std::weak_ptr<ColorPickerViewDelegate> delegate;
    std::weak_ptr<ui::ViewController> viewController;
    // The panel whose working colour a strip's add button inserts.
    std::weak_ptr<ColorPaletteViewDelegate> insertionColorSource;
    std::weak_ptr<ScreensEngine> engine;
    [[nodiscard]] const std::shared_ptr<CollectionViewPro>& collectionView() const { return mCollection; }

    // Animated when the list shows cells.
    void reloadData();

    // CollectionViewProDataSource
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                          PMIndexPath indexPath) override;
    // CollectionViewProDelegate
    void collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    // CollectionFlowLayoutDelegate
    graphics::Size sizeForItem(PMIndexPath indexPath) override;

private:
    std::shared_ptr<CollectionViewPro> mCollection;
};

}  // namespace pemlark
