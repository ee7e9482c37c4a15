#pragma once
// One thumbnail place of a layer row (0 the primary, 1 the secondary): a button styled as an
// image, an icon or a small round type indicator. The primary shows the layer's rendered
// thumbnail, asked for in an open definition pass of the list; an update for another handle
// than the one last asked for is dropped. A press runs onPress and, on a group's row, turns the
// disclosure arrow. Owned by its cell. Main thread only.
#include "engine/core/ThumbnailHandles.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class Image;
}
class Button;
class LayerCell;
class LayerThumbnail;
template <class Key, class Thumb>
struct OnUpdateData;

class LayerCellThumbnail {
public:
    enum class Style : uint8_t { image, icon, typeIndicator };
    LayerCellThumbnail(LayerCell& cell, int64_t id);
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
    bool operator==(const LayerCellThumbnail& other) const { return mId == other.mId; }

    // The rendered thumbnail of the cell's row, defined as active; none asked for outside a
    // definition pass, when hidden or when the list renders none.
    void requestRenderedThumbnail();
    void onRenderedThumbnailUpdate(const OnUpdateData<LayerThumbnailHandle, LayerThumbnail>& update);
    [[nodiscard]] const std::optional<LayerThumbnailHandle>& requestedRenderedThumbnail() const {
        return mRequestedThumb;
    }

private:
    void didPress();

    LayerCell& mCell;
    int64_t mId;
    std::shared_ptr<Button> mButton;
    double mWidth = 40, mHeight = 40;
    std::optional<Style> mStyle;
    std::optional<LayerThumbnailHandle> mRequestedThumb;
};

}  // namespace pemlark
