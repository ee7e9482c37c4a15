#pragma once
// One palette as a titled strip of swatches, ten to a row, one per slot up to its capacity. It
// owns no data: its owner gives the palette and every decision outside it, and the strip edits
// the palette only through the palette's own operations (outside the undo history). A tap on a
// swatch picks its colour, a tap on an empty slot stores the owner's colour there, a long press
// offers to clear a swatch, swatches are dragged to other slots, and the more button offers the
// palette's actions. Main thread only.
#include "engine/core/ColorPalette.hpp"
#include "engine/toolkit/collection/CollectionLayout.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"
#include "platform/ui/core/View.hpp"

#include <memory>
#include <optional>
#include <string>

namespace pemlark {

class Button;
class ColorPaletteView;
class Popover;
class TextField;

namespace ui {
class ViewController;
}

class ColorPaletteViewDelegate {
public:
    virtual ~ColorPaletteViewDelegate() = default;
    [[nodiscard]] virtual std::shared_ptr<ui::ViewController> getViewController() = 0;
    [[nodiscard]] virtual std::shared_ptr<ColorPalette> getPalette(ColorPaletteView& view) = 0;
    [[nodiscard]] virtual std::optional<ColorPaletteColor> getColorForInsertion(ColorPaletteView& view) = 0;
    [[nodiscard]] virtual bool colorPaletteViewCanDelete(ColorPaletteView& view, const ColorPaletteHandle& palette) = 0;
    [[nodiscard]] virtual bool isCurrentPalette(ColorPaletteView& view) = 0;
    virtual void colorPaletteViewSetAsCurrent(ColorPaletteView& view) = 0;
    virtual void colorPaletteViewDidSelect(ColorPaletteView& view, const ColorPaletteColor& color) = 0;
    virtual void colorPaletteViewDelete(ColorPaletteView& view, const ColorPaletteHandle& palette) = 0;
    virtual void colorPaletteViewShare(ColorPaletteView& view, const ColorPaletteHandle& palette) = 0;
    virtual void colorPaletteViewImportNewPalette(ColorPaletteView& view) = 0;
    virtual void colorPaletteViewWillBeginDrag(ColorPaletteView& view) = 0;
    virtual void colorPaletteViewDidEndDrag(ColorPaletteView& view) = 0;
};

namespace palettestrip {

inline constexpr int64_t COLUMNS = 10;
inline constexpr double ROW_HEIGHT = 38, TITLE_HEIGHT = 34;
inline constexpr std::string_view EMPTY_PREFIX = "color.empty";

// The item id of slot i: empty slots "color.empty#-idx-#i", filled ones
// "<palette id>#-idx-#i#-idx-#<colour text>", the colour text changing with the colour.
[[nodiscard]] GUID swatchId(const std::optional<GUID>& paletteId, int64_t index,
                            const std::optional<ColorPaletteColor>& color);
// The slot index a swatch id carries; none when it carries none.
[[nodiscard]] std::optional<int64_t> slotOfSwatchId(const GUID& id);
// The frame of grid position p in a strip w wide.
[[nodiscard]] graphics::Rect frameAt(int64_t p, double width);

// What a drag shows, for the layout pass: the dragged slots and the placeholder's slot.
struct DragPreview {
    std::vector<bool> dragged;                 // per slot
    std::optional<int64_t> placeholderBefore;  // the slot the placeholder goes before
    bool placeholderHasSize = true;
};
struct SlotPlacement {
    graphics::Rect frame;
    double alpha = 1;
};
// Frames and alphas of every slot (capacity of them) and the placeholder's frame.
struct StripLayout {
    std::vector<SlotPlacement> slots;
    std::optional<graphics::Rect> placeholder;
    graphics::Size contentSize;
};
[[nodiscard]] StripLayout layoutStrip(const ColorPalette::Slots& slots, int64_t capacity, double width,
                                      const std::optional<DragPreview>& drag);

// Moves the swatch of slot source to the destination the drop names (none: past the end); with
// after, behind it. The palette's own operations do it; a source slot without a colour changes
// nothing.
void dropSwatch(ColorPalette& palette, int64_t source, std::optional<int64_t> destination, bool after);

}  // namespace palettestrip

class ColorPaletteLayout final : public CollectionLayout {
public:
    explicit ColorPaletteLayout(std::weak_ptr<ColorPaletteView> paletteView) : paletteView(std::move(paletteView)) {}
    std::weak_ptr<ColorPaletteView> paletteView;
    void performLayout(Layout& layout) override;
};

class ColorPaletteView final : public ui::View,
                               public CollectionViewProDataSource,
                               public CollectionViewProDelegate,
                               public CollectionViewProDragDelegate,
                               public CollectionViewProDropDelegate {
public:
    static std::shared_ptr<ColorPaletteView> make(graphics::Rect frame);
    explicit ColorPaletteView(graphics::Rect frame);
    ~ColorPaletteView() override;

    std::weak_ptr<ColorPaletteViewDelegate> delegate;
    bool showMoreButton = false;
    bool allowUserModification = true;

    void refresh();
    [[nodiscard]] const std::optional<GUID>& paletteId() const { return mPaletteId; }
    [[nodiscard]] const std::shared_ptr<CollectionViewPro>& collectionView() const { return mCollection; }
    [[nodiscard]] const std::shared_ptr<TextField>& titleLabel() const { return mTitle; }
    [[nodiscard]] const std::shared_ptr<Button>& moreButton() const { return mMore; }
    [[nodiscard]] std::shared_ptr<ColorPalette> palette();

    // The actions, as the swatches, the more menu and the title field run them.
    void tapSlot(int64_t index);
    void showMoreMenu();
    void showDeletePopover(int64_t index, const std::shared_ptr<ui::View>& anchor);
    void beginRename();
    void didEditName();
    // The drop of slot source onto the item named destination (none: outside every item).
    void performDrop(int64_t source, const std::optional<GUID>& destination, bool after);

    void layoutSubviews() override;

    // CollectionViewProDataSource
    int64_t collectionViewProNumberOfItemsInSection(CollectionViewPro& collectionView, int64_t section) override;
    GUID collectionViewProIdForItemAt(CollectionViewPro& collectionView, PMIndexPath indexPath) override;
    std::shared_ptr<CollectionViewProCell> collectionViewProCellForItemAt(CollectionViewPro& collectionView,
                                                                          PMIndexPath indexPath) override;
    // CollectionViewProDelegate
    void collectionViewProDidTap(CollectionViewPro& collectionView, CollectionViewProCell& cell) override;
    // CollectionViewProDragDelegate
    std::shared_ptr<DragData> collectionViewProDragDataFor(CollectionViewPro& collectionView, CollectionViewProCell& cell,
                                                           graphics::Point locationInCell) override;
    void collectionViewProWillBeginDragWith(CollectionViewPro& collectionView, CollectionDragSession& session) override;
    void collectionViewProDidCancelDragWith(CollectionViewPro& collectionView, CollectionDragSession* session) override;
    // CollectionViewProDropDelegate
    std::shared_ptr<CollectionViewDropProposal> collectionViewProDropProposalFor(CollectionViewPro& collectionView,
                                                                                CollectionViewProCell& cell,
                                                                                CollectionDragSession& session) override;
    void collectionViewProPerformDropWith(CollectionViewPro& collectionView,
                                          CollectionViewProDropCoordinator& coordinator) override;

private:
    std::shared_ptr<TextField> mTitle;
    std::shared_ptr<Button> mMore;
    std::shared_ptr<CollectionViewPro> mCollection;
    std::optional<GUID> mPaletteId;
    std::weak_ptr<Popover> mDeletePopover;
};

}  // namespace pemlark
