#pragma once
// The brush editor's dual-brush selector: the view its dual-brush tab carries while the brush has
// a dual brush, kept in step with the brush (the two shapes' thumbnails, the plate on the edited
// brush, square corners while its tab is selected), and its taps, which choose the brush the rows
// edit. Owned by its screen, which outlives it; main thread only.
#include "platform/graphics/Geometry.hpp"

#include <memory>

namespace pemlark {

class BrushEditorViewController;
class DualBrushSelectorView;

class BrushEditorDualBrushSelector {
public:
    // The view's side until the tab column lays it out.
    static constexpr double INITIAL_SIDE = 100;

    explicit BrushEditorDualBrushSelector(BrushEditorViewController& screen);

    [[nodiscard]] const std::shared_ptr<DualBrushSelectorView>& view() const { return mView; }

    // Its identifier and its tap recogniser.
    void install();
    // The thumbnails asked for, the plates, the corners; nothing without a dual brush.
    void refresh();
    void updateCorners();
    // Selects the brush the tap meant, then the screen rebuilds its tabs and refreshes.
    void onTap(graphics::Point location);

private:
    BrushEditorViewController& mScreen;
    std::shared_ptr<DualBrushSelectorView> mView;
};

}  // namespace pemlark
