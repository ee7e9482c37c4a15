#pragma once
// The library grid's drag and drop: entries dragged into folders and out of them. Hovering over a
// folder opens it, over the title button leaves the open folder; the target blinks before the
// hover fires. A drop on a folder moves the entries in, a drop of items on an item makes a folder
// of them, any other drop moves them into the folder shown. Owned by its screen, which outlives
// it; main thread only.
#include "engine/toolkit/collection/CollectionDragSession.hpp"
#include "engine/toolkit/collection/CollectionViewPro.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class LibraryViewController;
class RenderTimer;

class LibraryDragAndDrop final : public CollectionViewProDragDelegate, public CollectionViewProDropDelegate {
public:
    // The long press that lifts an entry, the hover that opens a folder or leaves the open one,
    // the blink in its last 0.8 s (phases of 0.15 s at 30 frames per second), and the band along
    // a folder cell's edges where a drop goes beside it.
    static constexpr double LONG_PRESS_DURATION = 0.4;
    static constexpr double HOVER_DURATION = 1.8;
    static constexpr double FLICKER_WINDOW = 0.8, FLICKER_PHASE = 0.15, FLICKER_FPS = 30;
    static constexpr double FOLDER_EDGE_BAND = 0.2;

    explicit LibraryDragAndDrop(LibraryViewController& screen) : mScreen(screen) {}

    // The grid takes drags and drops in the editable project and clip modes only.
    void update();
    // The alpha of a blinking target with timeLeft seconds before its hover fires; none before
    // the blink starts.
    [[nodiscard]] static std::optional<double> flickerAlpha(double timeLeft);
    [[nodiscard]] std::optional<double> hoverTimeLeft() const;
    [[nodiscard]] std::shared_ptr<ui::View> flickerView() const { return mFlickerView.lock(); }
    [[nodiscard]] const std::shared_ptr<RenderTimer>& flickerTimer() const { return mFlickerTimer; }
    void cancelHover();
    void startFlicker(const std::shared_ptr<ui::View>& view);

    // CollectionViewProDragDelegate
    std::shared_ptr<DragData> collectionViewProDragDataFor(CollectionViewPro& collectionView, CollectionViewProCell& cell,
                                                           graphics::Point locationInCell) override;
    void collectionViewProWillBeginDragWith(CollectionViewPro& collectionView, CollectionDragSession& session) override;
    void collectionViewProDidCancelDragWith(CollectionViewPro& collectionView, CollectionDragSession* session) override;
    // CollectionViewProDropDelegate
    std::optional<CollectionViewDropProposalIntent> collectionViewProDropIntentForHoverAt(
        CollectionViewPro& collectionView, graphics::Point location, CollectionDragSession& session) override;
    std::shared_ptr<CollectionViewDropProposal> collectionViewProDropProposalFor(CollectionViewPro& collectionView,
                                                                                 CollectionViewProCell& cell,
                                                                                 CollectionDragSession& session) override;
    void collectionViewProPerformDropWith(CollectionViewPro& collectionView,
                                          CollectionViewProDropCoordinator& coordinator) override;

private:
    [[nodiscard]] bool canDragAndDrop() const;
    void scheduleHover(std::function<void(LibraryViewController&)> fire);

    LibraryViewController& mScreen;
    // The pending hover: its fire time on the dispatch clock (seconds), the generation that a
    // cancel moves on, the blinking view and its timer.
    std::optional<double> mHoverFireTime;
    uint64_t mHoverGeneration = 0;
    std::weak_ptr<ui::View> mFlickerView;
    std::shared_ptr<RenderTimer> mFlickerTimer;
};

}  // namespace pemlark
