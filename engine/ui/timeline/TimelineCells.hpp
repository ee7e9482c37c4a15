/*
 * Holds the state of each kind of row cell between refreshes and pooling. Drawing and group cells
 * track their thumbnails in optional records and reach the clip and the controller through weak
 * pointers, which can expire while a cell still exists. The background, patterned and video cells
 * hold neither; the first gets its colour from a callback and the second its pattern from a
 * setter, and all three also take theme refreshes.
 */
#pragma once
// The cells of the timeline's rows: a drawing of a frame-by-frame row (thumbnails along its
// exposure, or the waveform segments of an audio row, and retiming handles while selected), the
// exposure bar of a group (thumbnails of its content, handles while selected), the background
// band in the layer's colour, the patterned camera and transform bands and the video band. The
// cells never render: they register the thumbnails they show and take the images the thumbnail
// manager delivers. Made and pooled by the rows' collection view. Main thread only.
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/thumbnails/ThumbnailKeys.hpp"
#include "engine/toolkit/collection/CollectionViewProCell.hpp"
#include "engine/ui/timeline/TimelineGeometry.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/ui/core/Color.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pemlark {

namespace ui {
// Forward declarations are enough because the cells hold these types only through smart pointers;
// code that uses their members needs the full headers.
class ImageView;
}
class AnimationClip;
class DrawingRetimingHandles;
class TimelineViewController;

// The thumbnails a drawing or group cell shows.
struct DrawingThumbnailData {
    Date lastDrawingModifiedDateForThumbnailRefresh{0};
    int64_t maxDrawingThumbnailCount = 0;
    std::optional<DrawingOrTimelineGroupThumbnailHandle> firstDrawingThumbnailHandle;
    // Starts at 1, so a fresh record has one thumbnail for each frame.
    int64_t numberOfFramesPerThumbnail = 1;
    std::vector<std::shared_ptr<ui::ImageView>> drawingThumbnailImageViews;
    // Keyed by handle, so inserting the same thumbnail twice leaves one entry. The hash and
    // equality of the handle type decide which thumbnails count as the same.
    std::unordered_map<DrawingOrTimelineGroupThumbnailHandle, int64_t> drawingThumbnailHandles;
    double thumbnailWidth = 180;
};

class AnimationDrawingCell final : public CollectionViewProCell {
public:
    struct AudioThumbnailData {
        struct AudioImageView {
            std::shared_ptr<ui::ImageView> imageView;
            // Empty while no request is assigned. It sits beside its view, so the pairing survives
            // when the vector grows or is reordered.
            std::optional<AudioLayerSegmentThumbnailRequest> assignedThumbHandle;
        };
        // An ordered list that can hold equal requests more than once, whereas
        // audioThumbnailHandles keeps one entry per distinct request.
        std::vector<AudioLayerSegmentThumbnailRequest> allSegmentThumbnailHandles;
        std::vector<AudioImageView> audioThumbnailImageViews;
        std::unordered_map<AudioLayerSegmentThumbnailRequest, int64_t> audioThumbnailHandles;
        std::vector<graphics::Rect> visibleSegmentFrames;
        // A double, so a segment that starts partway through a visual frame keeps its fraction.
        double offsetOfFirstSegmentInVisualFrames = 0;
    };
    // The drawing's start when the current right-edge drag began.
    struct RetimingTempData {
        int64_t intialDrawingStart = 0;
    };

    explicit AnimationDrawingCell(graphics::Rect frame = {});
    ~AnimationDrawingCell() override;

    // Weak, so a pooled cell does not keep the clip alive. Lock it and test the result at each
    // use.
    std::weak_ptr<AnimationClip> clip;
    // A plain field: assigning it only stores the pointer and hands nothing to the retiming
    // handles, unlike GroupTimelineLayerCell::setTimeline.
    std::weak_ptr<TimelineViewController> timeline;
    bool isAudioClip = false;
    [[nodiscard]] const std::shared_ptr<DrawingRetimingHandles>& retimingHandles() const { return mRetimingHandles; }
    // Returns a reference to the member itself, so test the optional before reading it and do not
    // hold the reference across calls that can reset or replace the record.
    [[nodiscard]] const std::optional<DrawingThumbnailData>& drawingThumbnailData() const { return mThumbnails; }
    [[nodiscard]] const std::optional<AudioThumbnailData>& audioThumbnailData() const { return mAudio; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& thumbnailContainerBackgroundImageView() const {
        return mBackdrop;
    }

    void setUpRetimingHandles();
    void refreshAudioThumbnails();
    [[nodiscard]] graphics::Rect frameRect(int64_t frame) const;
    [[nodiscard]] graphics::Rect visibleRect() const;
    void removeAudioThumbnails();
    void removeDrawingThumbnails();
    void refreshVisibleDrawingThumbnails();

    void setSelected(bool selected, bool secondary) override;
    void refresh() override;
    void onCollectionViewDidScroll() override;
    void cellWillBePooledForReuse() override;
    // Replaces the inherited hit test, so a change here alters which touches reach the cell. The
    // event is optional and null by default.
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override;

private:
    void refreshAudioContent();
    void applyThumbnailUpdate(const DrawingOrTimelineGroupThumbnailHandle& handle,
                              const std::shared_ptr<const ui::Image>& image, bool alreadyCaptured);
    void applyAudioThumbnailUpdate(const AudioLayerSegmentThumbnailRequest& request, bool alreadyCaptured,
                                   bool hasImage, const std::shared_ptr<const ui::Image>& image, float fps,
                                   double widthPerVisualFrame);
    [[nodiscard]] std::shared_ptr<AnimationDrawingCell> self();

    std::shared_ptr<ui::ImageView> mBackdrop;
    std::shared_ptr<ui::View> mContainer;
    std::shared_ptr<DrawingRetimingHandles> mRetimingHandles;
    std::optional<DrawingThumbnailData> mThumbnails;
    std::optional<AudioThumbnailData> mAudio;
    // Allocated together with the cell, so it starts non-null. A copy of the pointer shares the
    // same start value and can outlive the cell.
    std::shared_ptr<RetimingTempData> mRetimingTempData = std::make_shared<RetimingTempData>();
};

// Uses the same thumbnail record as a drawing cell but has no audio state, and its controller can
// be set only through setTimeline.
class GroupTimelineLayerCell final : public CollectionViewProCell {
public:
    explicit GroupTimelineLayerCell(graphics::Rect frame = {});

    std::weak_ptr<AnimationClip> clip;
    // Null once the controller is gone; otherwise the returned pointer keeps it alive for as long
    // as the caller holds it.
    [[nodiscard]] std::shared_ptr<TimelineViewController> timeline() const { return mTimeline.lock(); }
    // Also hands the controller to the retiming handles.
    void setTimeline(std::weak_ptr<TimelineViewController> timeline);
    [[nodiscard]] const std::shared_ptr<DrawingRetimingHandles>& retimingHandles() const { return mRetimingHandles; }
    [[nodiscard]] bool isSelected() const { return mIsSelected; }
    [[nodiscard]] const std::optional<DrawingThumbnailData>& drawingThumbnailData() const { return mThumbnails; }

    void refreshVisibleGroupThumbnails();

    void setSelected(bool selected, bool secondary) override;
    void refresh() override;
    void onCollectionViewDidScroll() override;

private:
    std::weak_ptr<TimelineViewController> mTimeline;
    std::shared_ptr<ui::View> mContainer;
    std::shared_ptr<DrawingRetimingHandles> mRetimingHandles;
    std::optional<DrawingThumbnailData> mThumbnails;
    bool mIsSelected = false;
};

class AnimationBackgroundCell final : public CollectionViewProCell, public ThemeRefreshing {
public:
    explicit AnimationBackgroundCell(graphics::Rect frame = {});

    // Can be empty, and calling an empty std::function throws, so test it first. A callback that
    // is set can still return no colour, which is a separate case to handle.
    std::function<std::optional<RGBColor>()> getColor;
    AutoremovedObservers observations;

    void setSelected(bool selected, bool secondary) override;
    void refresh() override;
    void refreshTheme() override;

private:
    bool mIsSelected = false;
    bool mObserving = false;
};

class PatternedTimelineLayerCell final : public CollectionViewProCell, public ThemeRefreshing {
public:
    explicit PatternedTimelineLayerCell(graphics::Rect frame = {});

    [[nodiscard]] const std::optional<ui::Color>& pattern() const { return mPattern; }
    // Paints the pattern view at 20 % when the pattern changes.
    void setPattern(const ui::Color& pattern, const void* identity);
    [[nodiscard]] const std::shared_ptr<ui::View>& patternLayer() const { return mPatternLayer; }
    AutoremovedObservers observations;

    void setSelected(bool selected, bool secondary) override;
    void refresh() override;
    void refreshTheme() override;

private:
    // Empty until a pattern is set, which keeps that state apart from any real colour.
    std::optional<ui::Color> mPattern;
    // An address used as a token; the cell does not own it. Two patterns with the same address
    // look identical, so the address must stay unique while it is held here.
    const void* mPatternIdentity = nullptr;
    std::shared_ptr<ui::View> mPatternLayer;
    bool mIsSelected = false;
    bool mObserving = false;
};

class VideoLayerCell final : public CollectionViewProCell, public ThemeRefreshing {
public:
    explicit VideoLayerCell(graphics::Rect frame = {});
    AutoremovedObservers observations;

    // Fixed to false, whatever state the cell is in.
    [[nodiscard]] bool supportsSwipeActions() const override { return false; }
    void refresh() override;
    void refreshTheme() override;

private:
    bool mObserving = false;
};

}  // namespace pemlark
