#pragma once
// The brush, eraser and smudge tools: three objects of one class, each with its own kind and
// state. While active, the tool's strokes are the delegate of the canvas's pencil recogniser:
// every stroke opens an undo group named by the sub-tool in use, finds or makes a layer to draw
// on, feeds the samples to its Brush and leaves everything that depends on the target layer's
// kind to a sub-tool (pixel or vector). The tool keeps its brush, sub-tools, refresh and the
// hooks the editor calls; its roles are parts it owns: BrushToolControls (the state, the size and
// strength remembered per brush, the mode, the toolbar controls and what the screens reach),
// BrushToolStrokes (the pencil's strokes and their target layer), BrushToolShapeEditing (a stroke
// held still recognised as a shape, redrawn and edited) and BrushToolHover (the hover preview of
// the tip). Made with std::make_shared. Main thread only.
#include "engine/brush/Brush.hpp"
#include "engine/brush/BrushInputPath.hpp"
#include "engine/brush/Forward.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/canvas/PencilInputGestureRecognizer.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/tools/brush/AutoShape.hpp"
#include "engine/tools/brush/BrushSubTool.hpp"
#include "engine/tools/brush/BrushToolControls.hpp"
#include "engine/tools/brush/BrushToolHover.hpp"
#include "engine/tools/brush/BrushToolShapeEditing.hpp"
#include "engine/tools/brush/BrushToolStrokes.hpp"
#include "engine/tools/brush/BrushToolForScreens.hpp"
#include "engine/tools/brush/BrushToolForBrushEditor.hpp"
#include "engine/tools/path/PathGizmo.hpp"
#include "platform/foundation/Date.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace pemlark {

class PixelLayerBrushSubTool;
class VectorLayerBrushSubTool;

class BrushTool final : public BaseTool, public BrushToolForBrushEditor, public std::enable_shared_from_this<BrushTool> {
public:
    // Both sub-tools and the parts are made here; no canvas, no brush, no sub-tool in use.
    BrushTool(std::weak_ptr<Editor> editor, ToolType type, BrushToolState state,
              std::shared_ptr<BrushManager> brushManager);
    ~BrushTool() override;

    // --- Tool ---------------------------------------------------------------------------------
    [[nodiscard]] ToolType type() const override { return mType; }
    [[nodiscard]] std::vector<ToolControls> createControls() override;
    // Everything but the last two steps only for a change of tool state, drawing layer or layer
    // replacement, which needs the canvas (a fatal error without it).
    void refresh(RefreshFlags flags) override;
    void startEditing(Canvas& canvas) override;
    void endEditing(Canvas& canvas) override;
    void flushTemporaryEdits() override;
    void selectedLayerWillChange() override;
    void preDisplayRender(RenderQueue& queue) override;
    void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                             const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) override;
    [[nodiscard]] std::optional<std::unordered_set<GUID>> getLayersForRenderOverride() const override;
    [[nodiscard]] bool isUndoRedoCurrentlyAllowed() const override;
    void prepareForUndoRedo() override { cancelCurrentStroke(); }
    [[nodiscard]] bool isPipetteCurrentlyAllowed() const override;
    [[nodiscard]] bool shouldEditorFlushBeforeLayerDeletion() const override;
    [[nodiscard]] bool supportsEffects() const override { return false; }
    // The field of the tool's kind: brush, eraser or smudge.
    void saveState(EditorState& state) const override;
    void restoreState(const EditorState& state) override;
    // The controls part, which the screens reach.
    [[nodiscard]] BrushToolForScreens* brushToolForScreens() override;

    // --- The parts ------------------------------------------------------------------------------
    [[nodiscard]] BrushToolControls& controls() const { return *mControls; }
    [[nodiscard]] BrushToolStrokes& strokes() const { return *mStrokes; }
    [[nodiscard]] BrushToolShapeEditing& shapeEditing() const { return *mShapeEditing; }
    [[nodiscard]] BrushToolHover& hover() const { return *mHover; }

    // --- What the parts, the sub-tools and the tests read ----------------------------------------
    [[nodiscard]] const std::shared_ptr<Brush>& brush() const { return mBrush; }
    [[nodiscard]] const std::shared_ptr<BrushManager>& brushManager() const { return mBrushManager; }
    [[nodiscard]] PencilInputGestureRecognizer* pencilInputRecognizer() const { return mPencilInputRecognizer.get(); }
    [[nodiscard]] BrushSubTool* currentSubTool() const { return mCurrentSubTool; }
    [[nodiscard]] PixelLayerBrushSubTool& pixelSubTool() const { return *mPixelSubTool; }
    [[nodiscard]] VectorLayerBrushSubTool& vectorSubTool() const { return *mVectorSubTool; }
    // Whether the vector sub-tool is the one in use.
    [[nodiscard]] bool drawsVectors() const;
    // Drawing samples into screen points: the recogniser's input-to-surface transform, inverted.
    [[nodiscard]] AffineTransform inputToScreen() const;
    // Ends the sub-tool in use, which none is then.
    void endEditingCurrentSubtool();
    // A stroke's commit is done: the choice of sub-tool that refreshes nested in it held back is
    // made now, on the selected layer, and the sub-tool refreshed with their flags.
    void strokeDidCommit();

    // --- The brush editor's pad (BrushToolForBrushEditor) ---------------------------------------
    [[nodiscard]] BrushToolForBrushEditor* brushToolForBrushEditor() override { return this; }
    [[nodiscard]] const BrushInputPath& lastStrokeInputs() const override;
    [[nodiscard]] std::optional<StrokeBrush> strokeBrush() const override;
    [[nodiscard]] const std::shared_ptr<SeededRandom>& brushRNG() const override { return mBrushRNG; }
    void setBrushRNG(std::shared_ptr<SeededRandom> rng) override;
    void setAllowVectorLayerCreation(bool allow) override;
    // Abandons the open stroke at the recogniser, or commits a recognised shape.
    void cancelCurrentStroke() override;
    [[nodiscard]] bool drawsPixels() const override;

private:
    // The refreshes' choice of sub-tool that a stroke's commit held back: their flags, and
    // whether the brush's mode changed in one of them.
    struct HeldSubToolChoice {
        RefreshFlags flags;
        bool modeChanged = false;
    };

    void useSubTool(BrushSubTool* subTool) { mCurrentSubTool = subTool; }
    // The sub-tool in use follows the selected layer (and the brush's mode when it changed); a
    // stroke open when the layer changes is cancelled at the recogniser.
    void chooseSubTool(bool modeChanged);

    ToolType mType;
    std::shared_ptr<BrushManager> mBrushManager;
    std::shared_ptr<PencilInputGestureRecognizer> mPencilInputRecognizer;
    std::shared_ptr<PixelLayerBrushSubTool> mPixelSubTool;
    std::shared_ptr<VectorLayerBrushSubTool> mVectorSubTool;
    BrushSubTool* mCurrentSubTool = nullptr;
    std::shared_ptr<Brush> mBrush;
    std::shared_ptr<SeededRandom> mBrushRNG;
    std::unique_ptr<BrushToolControls> mControls;
    std::unique_ptr<BrushToolStrokes> mStrokes;
    std::unique_ptr<BrushToolShapeEditing> mShapeEditing;
    std::unique_ptr<BrushToolHover> mHover;
    std::optional<HeldSubToolChoice> mHeldSubToolChoice;
};

}  // namespace pemlark
