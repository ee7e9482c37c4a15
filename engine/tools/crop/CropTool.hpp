#pragma once
// The crop tool: while it runs the user chooses a new canvas rectangle for the edited clip on the
// crop gizmo. Every change of the rectangle is an undo step of its own (merged per drag), internal
// to the tool: they leave the history again when the tool stops. Before the document renders the
// tool lays a light veil over the chosen rectangle. Main thread only.
#include "engine/editor/commands/Crop.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/tools/crop/CropGizmo.hpp"

#include <memory>

namespace pemlark {

class CropTool final : public BaseTool, public CropGizmoDelegate, public std::enable_shared_from_this<CropTool> {
public:
    static constexpr int64_t MAX_SIDE = 4096;  // pixels, for a width or height the tool sets

    explicit CropTool(std::weak_ptr<Editor> editor);
    ~CropTool() override;

    [[nodiscard]] ToolType type() const override { return ToolType::crop; }
    void startEditing(Canvas& canvas) override;
    void endEditing(Canvas& canvas) override;
    void refresh(RefreshFlags flags) override;
    void registerUndoCallbacks(HistoryManager& history) override;
    // The veil over the chosen rectangle, pushed before the clip renders.
    void renderOverlay(RenderQueue& queue) override;

    // CropGizmoDelegate
    std::shared_ptr<ui::ViewController> getViewController() override;
    std::unique_ptr<SnappingContext> createCropSnappingContext() override;
    Crop getCrop() override { return mCrop; }
    void cropGizmoDidChange(const ContinuousValue<Crop>& change) override;

    // The single edit entry: a side above 4096 becomes 4096; one undo step (one per drag).
    void setCrop(const Crop& crop);
    // The whole canvas of the edited clip, as an undo step; nothing without an animation editor.
    void resetCrop();
    [[nodiscard]] const std::shared_ptr<CropGizmo>& cropGizmo() const { return mCropGizmo; }
    [[nodiscard]] bool addedTempCropEditsSinceLastHistoryReset() const { return mAddedTempCropEdits; }

private:
    // The rectangle without an undo record, re-rendered.
    void applyCrop(const Crop& crop);
    // Takes the tool's crop-region records out of both stacks.
    void removeTempCropEdits();
    [[nodiscard]] Crop wholeCanvas() const;

    std::shared_ptr<CropGizmo> mCropGizmo;
    Crop mCrop;
    bool mAddedTempCropEdits = false;
};

}  // namespace pemlark
