#pragma once
// The transform tool's canvas-wide drag: the selection moves from anywhere on the canvas, and
// with the gesture preference selectLayersOnCanvas the layer under the first touch is selected
// when the pan begins. The whole drag, selection included, is one edit group; onDrag sees the
// last state before the group closes, so its receiver can roll a cancelled drag back. Lives on
// the canvas view while the transform tool runs; main thread only.
#include "engine/canvas/ContinuousGesture.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/input/GestureRecognizers.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class SelectionDragInputGestureRecognizer final : public ContinuousGesture<ui::PanRecognizer> {
public:
    using OnDrag = std::function<void(SelectionDragInputGestureRecognizer&)>;

    explicit SelectionDragInputGestureRecognizer(OnDrag onDrag = {});

    std::weak_ptr<Editor> editor;
    OnDrag onDrag;
    // In the recogniser's view, where the first touch of the gesture came down.
    graphics::Point firstTouchLocation;
    // The layer found under the first touch, valid until the next first touch.
    [[nodiscard]] const std::optional<GUID>& potentialLayerToSelect() const { return mPotentialLayerToSelect; }

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;

private:
    void onChange();

    std::optional<GUID> mPotentialLayerToSelect;
};

}  // namespace pemlark
