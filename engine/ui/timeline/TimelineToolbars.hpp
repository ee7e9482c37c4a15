#pragma once
// The timeline's two toolbars: the playback toolbar along the top edge (frames, effects, onion
// skin, loop, play, clip, rate, expand) and the contents toolbar under the rows (magnetic
// timeline, transform hierarchy, mode, easing, drawing and keyframe commands), with the popovers
// they open. Every closure holds the timeline weakly. Owned by its timeline, which outlives it;
// main thread only.
#include <memory>

namespace pemlark {

namespace ui {
class View;
class ViewController;
}  // namespace ui
class Toolbar;
class ToolbarItem;
class ToolbarItemGroup;
class TimelineViewController;

class TimelineToolbars final {
public:
    explicit TimelineToolbars(TimelineViewController& screen) : mScreen(screen) {}

    // Makes both toolbars; once, as the view loads.
    void build();
    [[nodiscard]] const std::shared_ptr<Toolbar>& playbackToolbar() const { return mPlayback; }
    [[nodiscard]] const std::shared_ptr<Toolbar>& contentsToolbar() const { return mContents; }
    [[nodiscard]] std::shared_ptr<ToolbarItem> transformHierarchyItem() const { return mTransformHierarchyItem.lock(); }
    // The frame steps on the right and the expand buttons on the left in left-hand mode.
    void arrangePlaybackToolbarGroups();

    void openEasingCurvePopover(const std::shared_ptr<ui::View>& from);
    [[nodiscard]] std::shared_ptr<ui::ViewController> makeFrameRatePopover();
    // The clip's scenes, over the editor screen.
    void openScenesPopover();
    [[nodiscard]] std::shared_ptr<ui::ViewController> makeTransformHierarchyPopover();
    // The loop's start and end fields and its mode; without the editor an empty controller of
    // the same size.
    [[nodiscard]] std::shared_ptr<ui::ViewController> makeLoopSettingsPopover();

private:
    void buildPlaybackToolbar();
    void buildContentsToolbar();

    TimelineViewController& mScreen;
    std::shared_ptr<Toolbar> mPlayback;
    std::shared_ptr<ToolbarItemGroup> mPrevNextFrameGroup;
    std::shared_ptr<ToolbarItemGroup> mExpandGroup;
    std::shared_ptr<ToolbarItemGroup> mCollapseGroup;
    std::shared_ptr<Toolbar> mContents;
    std::weak_ptr<ToolbarItem> mTransformHierarchyItem;
};

}  // namespace pemlark
