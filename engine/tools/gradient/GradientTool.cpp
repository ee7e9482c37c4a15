/*
 * Connects the colour panel to the on-canvas gradient gizmo. The tool keeps no gradient of its
 * own: the gizmo's questions are answered from the linked panel and the selected layer, and its
 * edits are sent to the panel, where the next getGradient() reads them. refresh() decides whether
 * the gizmo is on the canvas, so linking a panel takes effect only at the next refresh.
 */
#include "engine/tools/gradient/GradientTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/tools/ColorPickerPanel.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {

const GradientFill& GradientTool::defaultGradientFill() {
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid.
    static const GradientFill fill = [] {
        GradientFill f;
        f.type = GradientType::linear;
        f.gradient.colors = {{RGBAColor::black, 0}, {RGBAColor::white, 1}};
        f.start = {0, 0};
        f.end = {1, 1};
        return f;
    }();
    return fill;
}

// The gizmo's delegate cannot be set here, because weak_from_this() is still empty during
// construction; refresh() sets it.
GradientTool::GradientTool(std::weak_ptr<Editor> editor) : BaseTool(editor) {
    const std::shared_ptr<Editor> e = editor.lock();
    mGradientGizmo = GradientGizmo::make(e ? e->history() : nullptr, graphics::Rect{{0, 0}, {0, 0}});
}

GradientTool::~GradientTool() = default;

std::shared_ptr<ui::View> GradientTool::gizmoView() const { return mGradientGizmo; }

void GradientTool::startEditing(Canvas& canvas) {
    BaseTool::startEditing(canvas);
    refresh(RefreshFlags::changeToolState);
}

void GradientTool::endEditing(Canvas& canvas) {
    // Unlinking first makes refresh() take its removal path. That refresh is fatal without a
    // canvas, so it runs before the base class ends the editing.
    colorPicker.reset();
    refresh(RefreshFlags::changeToolState);
    BaseTool::endEditing(canvas);
}

void GradientTool::refresh(RefreshFlags flags) {
    if (!flags.contains(RefreshFlags::changeFrame | RefreshFlags::undoOrRedo | RefreshFlags::modifyLayerProperty |
                        RefreshFlags::changeToolState | RefreshFlags::changeDrawingLayer))
        return;
    Canvas* c = canvas();
    if (!c) fatalError("GradientTool: refreshed without a canvas");
    if (colorPicker.lock()) {
        // Set up only when the gizmo is off the canvas; later refreshes just re-read the gradient.
        // Both canvas and delegate have to be in place before the gizmo's refresh(), which does
        // nothing without a delegate and is fatal without a canvas.
        if (!mGradientGizmo->superview()) {
            mGradientGizmo->canvas = c->weak_from_this();
            c->addGizmo(mGradientGizmo, false);
            mGradientGizmo->delegate = weak_from_this();
        }
        mGradientGizmo->refresh();
        return;
    }
    // Also reached when the gizmo was not on the canvas, as when editing starts with no panel
    // linked.
    c->removeGizmo(*mGradientGizmo);
    mGradientGizmo->removeFromSuperview();
    c->setNeedsRender(std::nullopt, true, true);
}

AffineTransform GradientTool::getLayerToWorld() {
    Editor& e = editor();
    const std::optional<GUID> selected = e.selectedLayer();
    if (!selected || !e.layerResolver()) return AffineTransform::identity;
    const std::shared_ptr<BaseLayer> layer = e.layerResolver()->getLayer(*selected);
    if (!layer) return AffineTransform::identity;
    RenderDataSet& set = animationEditor().currentRenderData();
    // Right to left: layer to parent, then parent to world. With no selection, resolver or layer
    // the identity is used, so layer space equals world space.
    return layer->getParentToWorld(set) * layer->getLocalToParent(set);
}

GradientFill GradientTool::getGradient() {
    // The default also covers a linked panel whose current colour holds no gradient.
    if (const std::shared_ptr<ColorPickerPanel> picker = colorPicker.lock())
        if (const std::optional<GradientFill> gradient = picker->getCurrentColorInfo().gradient) return *gradient;
    return defaultGradientFill();
}

int64_t GradientTool::getSelectedColorIndex() {
    const std::shared_ptr<ColorPickerPanel> picker = colorPicker.lock();
    return picker ? picker->selectedGradientColorIndex() : 0;
}

std::optional<GUID> GradientTool::getGradientLayerId() { return editor().selectedLayer(); }

std::shared_ptr<ui::ViewController> GradientTool::getViewController() { return editor().viewController(); }

void GradientTool::gradientGizmoDidChange(const ContinuousValue<GradientFill>& value) {
    // The state travels with the value, so the panel can tell the steps of a drag from its end.
    if (const std::shared_ptr<ColorPickerPanel> picker = colorPicker.lock())
        picker->sendColor({ColorInfo{std::nullopt, value.currentValue}, value.state});
}

void GradientTool::gradientGizmoDidSelect(int64_t index) {
    if (const std::shared_ptr<ColorPickerPanel> picker = colorPicker.lock()) {
        // The index is set before the panel's views refresh.
        picker->setSelectedGradientColorIndex(index);
        picker->currentColorEditData().reset();
        picker->refreshViews(true);
    }
    // The gizmo reads the selected index while rendering, so the highlighted handle changes only
    // with a redraw.
    if (const std::shared_ptr<Canvas>& c = editor().canvas()) c->setNeedsRender(std::nullopt, true, true);
}

}  // namespace pemlark
