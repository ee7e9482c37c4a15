#pragma once
// One entry of the library's grid or list: a project (or a damaged one), a clip, a video or audio
// clip, a frame marker, an effect, a folder or effects group header, a brush texture. It shows a
// thumbnail or icon, an editable name, an information line and, in selection mode, a check mark;
// the name edited in place is reported to the delegate, as are long presses. Thumbnails are
// registered with the thumbnail manager only while the library defines its active set, and an
// update for a handle the cell no longer shows is dropped. Grid and list layouts are two
// constraint sets. Its own long press outlives the lift of a drag it starts. Main thread only.
#include "engine/core/ThumbnailHandles.hpp"
#include "engine/model/project/Folders.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/toolkit/collection/DragAndDropController.hpp"
#include "engine/ui/library/AssetLibrary.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

namespace ui {
class ImageView;
class Label;
class LayoutConstraint;
}  // namespace ui
class AnimationClip;
class AudioClip;
class LibraryCell;
class LongPressGestureRecognizer;
class TextField;
class VideoClip;
struct BrushTexture;
struct FrameMarker;

class LibraryCellDelegate {
public:
    virtual ~LibraryCellDelegate() = default;
    [[nodiscard]] virtual bool inSelectionMode() const = 0;
    virtual void didLongPress(LibraryCell& cell) = 0;
    // folders pass no handle.
    virtual void didRename(const GUID& itemId, const std::optional<LibraryResourceHandle>& resourceHandle,
                           const std::string& newName) = 0;
};

// What a cell's image shows beyond its pixels: the thumbnail it waits for (a clip's or a brush
// texture's; none for an icon) and the aspect ratio the image's width follows.
struct LibraryCellImage {
    std::optional<ClipThumbnailHandle> clipThumbnail;
    std::optional<BrushTextureThumbnailHandle> brushTextureThumbnail;
    double aspectRatio = 1;

    void dropThumbnails() {
        clipThumbnail.reset();
        brushTextureThumbnail.reset();
    }
};

// A package the listing could not open, as its cell shows it: a damaged one, or one of a later
// version with the project's name where its database still tells it.
struct UnopenedProjectEntry {
    GUID id;
    bool ofALaterVersion = false;
    std::optional<std::string> name;
};

class LibraryCell final : public CollectionViewProCell,
                          public DraggableWithSimultaneousGestureRecognizersDuringDragAndDrop {
public:
    enum class CellLayoutMode : uint8_t { grid, list };
    // The image's share of a grid cell's height (191 of 253).
    static constexpr double IMAGE_HEIGHT_RATIO = 191.0 / 253.0;

    explicit LibraryCell(graphics::Rect frame = {});
    ~LibraryCell() override;
    // Builds the views, constraints and the long press once the cell is owned.
    void setUp();

    CellLayoutMode cellLayoutMode = CellLayoutMode::grid;
    std::weak_ptr<LibraryCellDelegate> delegate;
    std::optional<LibraryResourceHandle> resourceHandle;
    std::weak_ptr<ScreensEngine> engine;
    bool disableNameEditing = false;
    LibraryCellImage imageState;
    std::optional<Folder> folder;
    [[nodiscard]] bool isSelected() const { return mIsSelected; }

    [[nodiscard]] const std::shared_ptr<ui::ImageView>& imageView() const { return mImageView; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& checkmarkImageView() const { return mCheckmark; }
    [[nodiscard]] const std::shared_ptr<TextField>& nameInput() const { return mNameInput; }
    // None once a frame marker took it away.
    [[nodiscard]] const std::shared_ptr<ui::Label>& infoLabel() const { return mInfoLabel; }
    [[nodiscard]] const std::shared_ptr<LongPressGestureRecognizer>& longPressRec() const { return mLongPress; }
    [[nodiscard]] std::optional<CellLayoutMode> currentLayoutModeForConstraints() const { return mLayoutForConstraints; }

    void configure(const Project& project);
    // A damaged one reads "Damaged Project" over its id; one of a later version shows its name
    // (else its id) over "Made by a later version".
    void configureCorruptedProject(const UnopenedProjectEntry& entry);
    void configure(const AnimationClip& clip, const GUID& projectId);
    void configure(const VideoClip& videoClip);
    void configure(const AudioClip& audioClip);
    void configure(const FrameMarker& marker, const GUID& clipId, const GUID& projectId);
    void configure(LayerType effect);
    void configure(const Folder& folder);
    void applyEffectsGroupHeaderStyle();
    void configure(const BrushTexture& brushTexture);
    // Activates the constraint set of cellLayoutMode when another one is active.
    void applyCellLayoutMode();

    void updateSizeConstraints();
    void resetContent();
    void registerThumbnails();
    void refreshBorderColor();
    void updateSelectionAppearance();
    // The placement hook: selection look, thumbnails, the image's corner radius.
    void layoutCell();

    void setSelected(bool selected, bool secondary) override;
    // The collection view placed or refreshed the cell: the placement hook.
    void refresh() override;
    void onCollectionViewDidScroll() override;
    void cellWillBePooledForReuse() override;
    void layoutSubviews() override;
    void traitCollectionDidChange(const ui::TraitCollection& previous) override;
    // Every recogniser but the cell's own long press.
    bool shouldCancelGestureRecognizerOnLift(ui::GestureRecognizer& recognizer) override;

private:
    void onNameChanged();
    void showIcon(const std::shared_ptr<const ui::Image>& image, const ui::Color& tint, const ui::Color& background);
    void showImage(const std::shared_ptr<const ui::Image>& image, bool asTemplate);

    std::shared_ptr<ui::ImageView> mImageView;
    std::shared_ptr<ui::View> mTextArea;
    std::shared_ptr<TextField> mNameInput;
    std::shared_ptr<ui::Label> mInfoLabel;
    std::shared_ptr<ui::ImageView> mCheckmark;
    std::shared_ptr<LongPressGestureRecognizer> mLongPress;
    std::shared_ptr<ui::LayoutConstraint> mImageWidth, mListImageWidth, mNameTop, mTextAreaWidth;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> mGridConstraints, mListConstraints;
    std::optional<CellLayoutMode> mLayoutForConstraints;
    graphics::Size mOldBoundsSize;
    bool mIsSelected = false;
};

}  // namespace pemlark
