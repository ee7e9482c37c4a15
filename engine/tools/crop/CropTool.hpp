#pragma once
// The crop tool: while it runs the user chooses a new canvas rectangle for the edited clip on the
// crop gizmo or in its inspector. Every change of the rectangle is an undo step of its own (merged
// per drag), internal to the tool: they leave the history again when the tool stops. Before the
// document renders the tool lays a light veil over the chosen rectangle. Applying the crop runs as
// a main-queue task behind a progress screen that resizes the edited clip (or every scene and the
// project), moves every layer so its content stays where it was drawn and cuts pixel content to
// the new canvas, as one undo step (CropTool+Apply.cpp, +Shift.cpp, +Pixels.cpp). Main thread only.
#include "engine/editor/commands/Crop.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/tools/crop/CropGizmo.hpp"
#include "engine/tools/crop/CropToolForPanels.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pemlark::dispatch {
class MainTask;
}

namespace pemlark {

class Progress;
class ProjectEditContext;
struct InspectorControlGroup;

class CropTool final : public BaseTool, public CropToolForPanels, public CropGizmoDelegate, public std::enable_shared_from_this<CropTool> {
public:
    static constexpr int64_t MAX_SIDE = 4096;  // pixels, for a width or height the tool sets

    // The pending move of one layer during a crop: evaluated at frame, its origin (the point
    // (0, 0) of its local space) must land on the target in the new world space; a layer the
    // hierarchy walk does not reach moves by shiftInParentSpace instead.
    struct RequiredLayerShift {
        std::shared_ptr<BaseLayer> layer;
        int64_t frame = 1;
        Float2 shiftInParentSpace;
        Float2 targetPositionInNewWorldSpace;
    };
    // A group outside the clip's transform hierarchy, an extra start of the hierarchy walk.
    struct HierarchyLayerInfo {
        GUID layerId;
    };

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
    // The inspector: "crop_origin", "crop_size" and "crop_reset" in the crop group, then
    // "crop_apply" alone.
    [[nodiscard]] const std::vector<InspectorControlGroup>& inspectorControls() override;

    // Applies the chosen rectangle: nothing while a crop runs, without an animation editor,
    // canvas, edit context or screen, for a size that is not positive or for the whole canvas.
    // Otherwise takes the tool's steps out of the history, saves, turns saving off, and runs the
    // crop behind the progress screen; done calls back once the screen is gone (never when
    // nothing was started).
    void applyCrop(std::function<void()> done = {});
    // The running crop, from the screen's presentation until it is dismissed again.
    [[nodiscard]] const std::shared_ptr<dispatch::MainTask>& currentCropTask() const { return mCurrentCropTask; }
    // The crop itself, one undo step "action.crop", saving on again at its end however it ends.
    // Before any change every cropped clip is loaded; when one cannot be read nothing changes and
    // the user is told.
    static dispatch::MainTask performCrop(std::shared_ptr<AnimationEditor> animationEditor, std::shared_ptr<Canvas> canvas,
                                          std::shared_ptr<ProjectEditContext> editContext, Resolution oldResolution,
                                          Resolution newResolution, IntRect cropRect, IntRect newCanvasRect,
                                          std::shared_ptr<Progress> progress);
    // After the progress screen has gone: the task is cleared, the canvas renders anew, done runs.
    void finishCropTask(const std::function<void()>& done);
    // Moves the layer's position (and its position keyframes) by d in its parent space, through
    // the editor of the clip holding it: two undoable edits, also for a move of (0, 0).
    static void shiftLayer(BaseLayer& layer, AnimationEditor& editor, Float2 d);

private:
    // The rectangle without an undo record, re-rendered.
    void showCrop(const Crop& crop);
    // Takes the tool's crop-region records out of both stacks.
    void removeTempCropEdits();
    [[nodiscard]] Crop wholeCanvas() const;
    void makeInspectorControls();

    std::shared_ptr<CropGizmo> mCropGizmo;
    Crop mCrop;
    std::shared_ptr<dispatch::MainTask> mCurrentCropTask;
    std::vector<InspectorControlGroup> mInspectorControls;
    bool mAddedTempCropEdits = false;
};

}  // namespace pemlark
