#pragma once
// A scroll view that may restrict its own scrolling to one axis and mirrors its offset, axis by
// axis, into the views that follow it, one level deep (two views may follow each other without a
// loop). Main thread only.
#include "platform/ui/controls/ScrollView.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pemlark {

class SynchronizedScrollView : public ui::ScrollView {
public:
    enum class ScrollDirection : uint8_t { vertical = 0, horizontal = 1, all = 2, none = 3 };

    // Content size 5 × the frame's width by its height.
    explicit SynchronizedScrollView(graphics::Rect frame = {});
    static std::shared_ptr<SynchronizedScrollView> make(graphics::Rect frame);

    // After each effective change of the offset.
    std::function<void()> onDidScroll;
    // The axes along which the view may move itself.
    ScrollDirection inputScrollDirection = ScrollDirection::all;
    // Set while a synchronisation sets this view's offset.
    bool syncedScrolling = false;
    // The offset before the latest write.
    graphics::Point oldContentOffset;

    // Held weakly; never removed, skipped once gone.
    void addSyncTarget(const std::shared_ptr<SynchronizedScrollView>& scrollView, ScrollDirection direction);
    void syncScroll();

    using ui::ScrollView::setContentOffset;
    void setContentOffset(graphics::Point offset) override;

private:
    struct SyncTarget {
        std::weak_ptr<SynchronizedScrollView> scrollView;
        ScrollDirection direction = ScrollDirection::all;
    };
    std::vector<SyncTarget> mTargetScrollViews;
};

}  // namespace pemlark
