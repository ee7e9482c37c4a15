#pragma once
// The row of a resource chosen from the asset library: the label, the current choice's name and
// the disclosure arrow, or the brush texture's thumbnail in the arrow's place. A tap opens the
// library, pushed on the inspector's stack or as a form sheet; the row is the library's client
// and hands the picked resource to its control. Main thread only.
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"
#include "engine/ui/library/LibraryViewController.hpp"

#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class ImageView;
class Label;
}  // namespace ui
class BrushTextureThumbnail;

class LibraryControlCell final : public InspectorControlCell, public LibraryViewControllerDelegate {
public:
    static constexpr graphics::Size SHEET_SIZE{800, 700};
    static constexpr double SHEET_CORNER_RADIUS = 10;

    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] std::shared_ptr<ui::Label> valueLabel() const { return mValueLabel.lock(); }
    [[nodiscard]] std::shared_ptr<ui::ImageView> thumbImageView() const { return mThumbImageView.lock(); }
    [[nodiscard]] std::shared_ptr<ui::ImageView> disclosureArrow() const { return mDisclosureArrow.lock(); }
    [[nodiscard]] const std::optional<LibraryControl>& control() const { return mControl; }
    [[nodiscard]] const std::optional<BrushTextureThumbnailHandle>& brushTextureThumbnailHandle() const {
        return mBrushTextureThumbnailHandle;
    }

    [[nodiscard]] bool hasLabel() const override { return true; }
    [[nodiscard]] bool hasContentBackground() const override { return true; }
    [[nodiscard]] bool handlesTaps() const override { return false; }
    void build() override;
    void configure(const AnyInspectorControl& control) override;
    void refresh() override;
    // Clears the thumbnail.
    void cellWillBePooledForReuse() override;

    // Asks the engine's thumbnail manager for the row's thumbnail; nothing without engine or handle.
    void requestThumbnail();
    // A loaded thumbnail (null: the load failed) shows only while the row still wants its handle.
    void applyLoadedThumbnail(const BrushTextureThumbnailHandle& handle, const std::shared_ptr<BrushTextureThumbnail>& thumbnail);
    // Nothing without the inspector, its view, the delegate or the delegate's editor.
    void openLibrary();

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::TouchEvent& event) override;

    // LibraryViewControllerDelegate
    std::optional<std::string> getTitle(LibraryViewController& library) override;
    std::shared_ptr<AnimationEditor> getEditor(LibraryViewController& library) override;
    std::shared_ptr<ui::ViewController> getViewController() override;
    bool allowsEditing(LibraryViewController& library) override;
    std::optional<int64_t> getResourceTypeForSelection(LibraryViewController& library) override;
    void exportItems(LibraryViewController& library, const std::vector<LibraryResourceHandle>& resources,
                     const std::vector<GUID>& folders) override;
    void didSelect(LibraryViewController& library, const LibraryResourceHandle& resource) override;
    void libraryDidDisappear(LibraryViewController& library) override;

private:
    void apply();

    std::weak_ptr<ui::Label> mValueLabel;
    std::optional<LibraryControl> mControl;
    std::weak_ptr<ui::ImageView> mThumbImageView;
    std::weak_ptr<ui::ImageView> mDisclosureArrow;
    std::optional<BrushTextureThumbnailHandle> mBrushTextureThumbnailHandle;
};

}  // namespace pemlark
