#pragma once
// One tile of the brush library's brushes pane: the brush's stroke thumbnail, its name over the
// thumbnail's lower edge, and a badge for vector brushes. The thumbnail is registered with the
// thumbnail manager only while the screen defines its active brush thumbnails; an update for a
// brush the cell no longer shows is dropped. The name can be edited in place like a collection's.
// Main thread only.
#include "engine/brush/BrushSettings.hpp"
#include "engine/core/BrushHandles.hpp"
#include "engine/core/ThumbnailHandles.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/thumbnails/ThumbnailsData.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pemlark {

namespace image {
class SharedImage;
}
namespace ui {
class ImageView;
}
class BrushLibraryViewController;
class BrushThumbnail;
class ScreensEngine;
class TextField;

class BrushCell final : public CollectionViewProCell {
public:
    static constexpr double CORNER_RADIUS = 8;
    // The name along the tile's bottom (points) and its font size.
    static constexpr double NAME_SIDE_INSET = 9, NAME_BOTTOM_INSET = 6, NAME_HEIGHT = 15;
    static constexpr double NAME_FONT_SIZE = 13, NAME_MINIMUM_FONT_SIZE = 9;
    // The vector badge in the top right corner.
    static constexpr double BADGE_INSET = 4, BADGE_SIZE = 24;
    static constexpr double BADGE_ALPHA = 0.9;
    static constexpr double SELECTED_NAME_ALPHA = 0.8, UNSELECTED_NAME_ALPHA = 0.6;

    struct Layout {
        graphics::Rect image, name, badge;
        bool operator==(const Layout&) const = default;
    };
    [[nodiscard]] static Layout layoutFor(graphics::Size size);

    explicit BrushCell(graphics::Rect frame = {});
    ~BrushCell() override;
    void setUp();

    std::weak_ptr<BrushLibraryViewController> selectionViewController;
    std::weak_ptr<ScreensEngine> engine;
    std::optional<BrushSettingsHandle> brushHandle;
    std::optional<BrushThumbnailHandle> thumbHandle;
    std::function<void(const std::string&)> onNameEdited;

    [[nodiscard]] const std::shared_ptr<ui::ImageView>& imageView() const { return mImageView; }
    // None until a brush mode was first set.
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& vectorModeImageView() const { return mVectorModeImageView; }
    [[nodiscard]] const std::shared_ptr<TextField>& label() const { return mLabel; }
    [[nodiscard]] const std::shared_ptr<ui::View>& container() const { return mContainer; }
    [[nodiscard]] bool isSelected() const { return mSelected; }

    void setBrushMode(BrushMode mode);
    // Registers the thumbnail while the manager defines the active brush thumbnails.
    void requestThumbnail();
    // Shows the thumbnail's picture; a picture shown already is kept as it is (every pass of the
    // pane hands the held thumbnails over again).
    void applyThumbnailUpdate(const OnUpdateData<BrushThumbnailHandle, BrushThumbnail>& update);
    // The brush's name as it is now (nothing without a brush or an engine).
    void rereadName();

    void setSelected(bool selected, bool secondary) override;
    // After the data source refreshed the cell: the thumbnail, then the name read again.
    void refresh() override;
    void onCollectionViewDidScroll() override;
    void cellWillBePooledForReuse() override;
    void layoutSubviews() override;
    void traitCollectionDidChange(const ui::TraitCollection& previous) override;
    void onNameChanged();

private:
    void applySelectionLook();

    std::shared_ptr<ui::View> mContainer;
    std::shared_ptr<ui::View> mPressWrapper;
    std::shared_ptr<ui::ImageView> mImageView;
    std::shared_ptr<ui::ImageView> mVectorModeImageView;
    std::shared_ptr<TextField> mLabel;
    // The picture the image view shows, while it shows one.
    std::shared_ptr<const image::SharedImage> mShownThumbnail;
    bool mSelected = false;
};

}  // namespace pemlark
