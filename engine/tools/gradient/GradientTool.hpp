#pragma once
// The gradient tool: while the colour panel edits a gradient it links itself here, and the tool
// shows the gradient's gizmo over the canvas in the selected layer's space. The gizmo's changes
// go to the panel as colour changes (its client applies and records them); without a panel the
// gizmo stays off the canvas and its reports are dropped. Main thread only.
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/tools/Forward.hpp"
#include "engine/tools/gradient/GradientGizmo.hpp"
#include "engine/tools/gradient/GradientToolForPanels.hpp"

#include <memory>
#include <utility>

namespace pemlark {

class GradientTool final : public BaseTool, public GradientToolForPanels,
                           public GradientGizmoDelegate,
                           public std::enable_shared_from_this<GradientTool> {
public:
    // Linear, black at 0 to white at 1, from (0, 0) to (1, 1).
    [[nodiscard]] static const GradientFill& defaultGradientFill();

    explicit GradientTool(std::weak_ptr<Editor> editor);
    ~GradientTool() override;
    [[nodiscard]] ToolType type() const override { return ToolType::gradient; }
    // The open colour panel whose gradient the tool edits on the canvas.
    std::weak_ptr<ColorPickerPanel> colorPicker;

    void startEditing(Canvas& canvas) override;
    // Unlinks the panel and takes the gizmo off the canvas.
    void endEditing(Canvas& canvas) override;
    // With a linked panel the gizmo is on the canvas and re-reads the gradient; without one it is
    // taken off and the canvas is drawn anew.
    void refresh(RefreshFlags flags) override;
    [[nodiscard]] std::vector<ToolControls> createControls() override { return {ToolControls{}}; }

    [[nodiscard]] const std::shared_ptr<GradientGizmo>& gradientGizmo() const { return mGradientGizmo; }
    // GradientToolForPanels
    void setColorPicker(std::weak_ptr<ColorPickerPanel> panel) override { colorPicker = std::move(panel); }
    [[nodiscard]] std::shared_ptr<ui::View> gizmoView() const override;

    // GradientGizmoDelegate
    [[nodiscard]] AffineTransform getLayerToWorld() override;
    [[nodiscard]] GradientFill getGradient() override;
    [[nodiscard]] int64_t getSelectedColorIndex() override;
    [[nodiscard]] std::shared_ptr<ui::ViewController> getViewController() override;
    void gradientGizmoDidChange(const ContinuousValue<GradientFill>& value) override;
    void gradientGizmoDidSelect(int64_t index) override;
    // The selected layer, in whose space the gizmo stands.
    [[nodiscard]] std::optional<GUID> getGradientLayerId() override;

private:
    std::shared_ptr<GradientGizmo> mGradientGizmo;
};

}  // namespace pemlark
