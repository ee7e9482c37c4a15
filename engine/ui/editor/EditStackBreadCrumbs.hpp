#pragma once
// The breadcrumbs of the editor screen's stack of entered clips: the name of the clip beneath the
// top (the first scene for a root clip that is no scene) and of the clip shown; the previous one
// goes back a clip. Owned by its screen, which outlives it; the breadcrumbs view holds it weakly.
// Main thread only.
#include "engine/toolkit/views/BreadCrumbsView.hpp"

#include <string>

namespace pemlark {

class AnimationEditorViewController;

class EditStackBreadCrumbs final : public BreadCrumbsViewDelegate {
public:
    // Points: the breadcrumbs' widest.
    static constexpr double MAX_WIDTH = 200;

    explicit EditStackBreadCrumbs(AnimationEditorViewController& screen) : mScreen(screen) {}

    [[nodiscard]] double getMaxWidth(BreadCrumbsView& view) override;
    [[nodiscard]] std::string getPreviousName(BreadCrumbsView& view) override;
    [[nodiscard]] std::string getCurrentName(BreadCrumbsView& view) override;
    // Back one clip: the clip beneath the top of the stack, at the frame and canvas it had.
    void didSelectPreviousName(BreadCrumbsView& view) override;
    void didSelectCurrentName(BreadCrumbsView& view) override { (void)view; }

private:
    AnimationEditorViewController& mScreen;
};

}  // namespace pemlark
