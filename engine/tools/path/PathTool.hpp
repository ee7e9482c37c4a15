#pragma once
// The path tool: taps and drags draw bezier paths into path layers, point by point (freehand)
// or as an ellipse, rectangle or rounded rectangle stretched from a preset, each gesture one undo
// step "action.layer_path", in a new path layer, a replaced placeholder or a new vector group as
// the options say. While a path layer is selected it shows the path gizmo over it and answers
// the gizmo's edits (insertion on a segment, moving, deleting, opening and closing), and it
// redirects the colour picker to the layer's stroke and fill.
//
//   PathTool.cpp          life, refresh, controls, colour redirection
//   PathTool+Gesture.cpp  taps and drags: the layer data of a touch, the target layer, drawing
//   PathTool+Edit.cpp     insertion of points, the gizmo's answers, whole-path keyframes
//
// Owned by the editor's tool table; main thread only.
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/editor/toolhost/BaseTool.hpp"
#include "engine/tools/path/PathGizmo.hpp"
#include "engine/tools/path/PathToolForPanels.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class ColorPickerProxy;
class LongPressGestureRecognizer;
class PanGestureRecognizer;
class SnappingContext;
class TapGestureRecognizer;
class UniversalGestureRecognizerDelegate;

// Per gesture: where the first touch landed in the target layer's parent space.
struct ControlPointInsertionContext {
    // What one touch event sees of the selected path layer; made afresh for every event.
    struct LayerData {
        std::shared_ptr<PathLayer> pathLayer;
        Float2 touchInScreenSpace;
        Float2 touchInParentSpace;
        Float2 touchInLayerSpace;
        AffineTransform screenToLayer;
        AffineTransform layerToScreen;
        Path path;  // as evaluated for the current frame
    };
    std::optional<Float2> dragStartPointInParentSpace;
};

class PathTool final : public BaseTool, public PathToolForPanels, public PathGizmoDelegate, public std::enable_shared_from_this<PathTool> {
public:
    using LayerData = ControlPointInsertionContext::LayerData;

    PathTool(std::weak_ptr<Editor> editor, PathToolState state);
    ~PathTool() override;

    [[nodiscard]] ToolType type() const override { return ToolType::path; }
    [[nodiscard]] const PathToolState& state() const override { return mState; }
    // Stores the state and asks the editor to refresh with changeToolState.
    void setState(PathToolState state) override;
    void saveState(EditorState& state) const override { state.pathToolState = mState; }
    void restoreState(const EditorState& state) override { setState(state.pathToolState); }
    [[nodiscard]] bool supportsEffects() const override { return false; }

    void startEditing(Canvas& canvas) override;
    void endEditing(Canvas& canvas) override;
    // Shows the gizmo over an editable selected path layer and redirects the colours.
    void refresh(RefreshFlags flags) override;
    void selectedLayerWillChange() override;
    [[nodiscard]] bool isPipetteCurrentlyAllowed() const override;
    // The snapping toggle and the draw-mode dropdown.
    [[nodiscard]] std::vector<ToolControls> createControls() override;

    // The selected layer when it is exactly a path layer.
    [[nodiscard]] std::shared_ptr<PathLayer> selectedPathLayer() const;
    // A path layer, or the only child of a group when that is a path layer; else none.
    [[nodiscard]] static std::shared_ptr<PathLayer> editablePathLayer(const std::shared_ptr<BaseLayer>& layer,
                                                                      const Editor& editor);
    // The colour picker's client for the layer's stroke (primary) and fill (secondary).
    [[nodiscard]] static std::shared_ptr<ColorPickerProxy> makeColorSelectionProxy(const GUID& layerId,
                                                                                   const std::weak_ptr<Editor>& editor);

    // --- Gestures (PathTool+Gesture.cpp) ---------------------------------------------------------
    void handleDrag(PanGestureRecognizer& recognizer);
    void handleTap(Float2 location);
    // The gesture body shared by taps and drags, at a point of the canvas view.
    void handleTouch(ContinuousInputState state, bool secondTouchActive, Float2 location);
    [[nodiscard]] std::optional<LayerData> makeLayerData(bool secondTouchActive, Float2 location);
    // Writes the selected path layer's path as one merged edit.
    void setLayerPath(const Path& path);

    // --- Edits (PathTool+Edit.cpp) ---------------------------------------------------------------
    // The path with a point inserted on the segment within 14 screen points of the touch (outside
    // rounded corners and the first and last 1 % of each segment), and where it went; none when
    // no segment is that close.
    struct Insertion {
        Path path;
        int64_t subpathIndex = 0;
        int64_t pointIndex = 0;
    };
    [[nodiscard]] std::optional<Insertion> insertControlPoint(const Path& path, const AffineTransform& screenToLayer,
                                                              const AffineTransform& layerToScreen,
                                                              Float2 touchInLayerSpace) const;
    // The selected layer's whole path as a keyframe of "lcp"; nothing without a path layer.
    void setPathKeyframeOfSelectedLayer(const Path& path);

    // PathGizmoDelegate.
    [[nodiscard]] std::shared_ptr<ui::ViewController> getViewController() override;
    [[nodiscard]] std::optional<Path> getPath() override;
    [[nodiscard]] PathControlPointIndexSet getSelectedControlPointIndices() override;
    [[nodiscard]] AffineTransform getLayerToWorldTransform() override;
    [[nodiscard]] std::shared_ptr<SnappingContext> createSnappingContext() override;
    [[nodiscard]] std::shared_ptr<SnappingContext> getSnappingContext() override { return mSnappingContext; }
    [[nodiscard]] bool canDeleteControlPoint(int64_t, int64_t) override { return true; }
    [[nodiscard]] bool canOpenPath(int64_t subpathIndex, int64_t pointIndex) override;
    [[nodiscard]] bool canClosePath(int64_t subpathIndex, int64_t pointIndex) override;
    void updateControlPoint(ContinuousInputState state, int64_t subpathIndex, int64_t pointIndex, Float2 position,
                            Float2 inControl, Float2 outControl) override;
    void deleteControlPoint(int64_t subpathIndex, int64_t pointIndex) override;
    void openPath(int64_t subpathIndex, int64_t pointIndex) override;
    void closePath(int64_t subpathIndex) override;
    bool didTapControlPoint(GizmoHandle& handle) override;
    [[nodiscard]] std::optional<GUID> getPathLayerId() override;

    [[nodiscard]] const std::shared_ptr<PathGizmo>& pathGizmo() const { return mPathGizmo; }
    [[nodiscard]] const std::shared_ptr<TapGestureRecognizer>& tapRec() const { return mTapRec; }
    [[nodiscard]] const std::shared_ptr<PanGestureRecognizer>& dragRec() const { return mDragRec; }
    [[nodiscard]] const std::shared_ptr<LongPressGestureRecognizer>& secondTouchRec() const { return mSecondTouchRec; }
    [[nodiscard]] bool isDuringTouchAndDrag() const { return mIsDuringTouchAndDrag; }

private:
    // Makes the target path layer (a new one, a replaced placeholder or one in a new vector group)
    // and the layer data on it.
    [[nodiscard]] std::optional<LayerData> ensureTargetLayer(bool secondTouchActive, Float2 location);
    static void configureNewPathLayer(PathLayer& layer, PathToolState::DrawMode mode, const PathToolState::PathStyle& style,
                                      RGBAColor strokeColor, RGBAColor fillColor);
    void endGesture(ContinuousInputState state);
    void hideGizmo();
    [[nodiscard]] const PathControlPointIndexSet& selectedPoints() const;

    PathToolState mState;
    std::shared_ptr<PathGizmo> mPathGizmo;
    std::shared_ptr<TapGestureRecognizer> mTapRec;
    std::shared_ptr<PanGestureRecognizer> mDragRec;
    std::shared_ptr<LongPressGestureRecognizer> mSecondTouchRec;
    std::shared_ptr<UniversalGestureRecognizerDelegate> mTapDelegate, mDragDelegate, mSecondTouchDelegate;
    std::shared_ptr<SnappingContext> mSnappingContext;
    bool mIsDuringTouchAndDrag = false;
    std::optional<ControlPointInsertionContext> mControlPointInsertionContext;
};

}  // namespace pemlark
