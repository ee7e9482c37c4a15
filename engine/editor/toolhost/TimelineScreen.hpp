#pragma once
// What the animation editor asks of its timeline panel: a refresh for the reasons of an editor
// refresh. The timeline screen implements it; the editor screen makes it (EditorScreen::
// addTimeline). Main thread only.
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "platform/ui/window/ViewController.hpp"

#include <memory>

namespace pemlark {

class SlidingPanelView;

class TimelineScreen : public ui::ViewController {
public:
    // Rows, cells, ruler and toolbars for what changed.
    virtual void refresh(RefreshFlags flags) = 0;
    // How far the panel's top edge is above the bottom of the editor screen (0 without a panel).
    [[nodiscard]] virtual double timelineTop() const { return 0; }
    // Expands a collapsed panel, collapses otherwise.
    virtual void toggleTimeline() {}
    // The sliding panel that holds the view; set by the editor screen as it installs the timeline.
    virtual void setPanel(const std::shared_ptr<SlidingPanelView>& panel) { (void)panel; }
};

}  // namespace pemlark
