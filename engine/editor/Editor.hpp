#pragma once
// The tool host of the clip being edited: the tool table with the selected and the running tool,
// the selected content layer, the colours, snapping and the refresh reasons that accumulate until
// refresh() hands them on. It is the canvas's delegate and renders the clip through its own
// delegate (the animation editor). Made by the animation editor of an open project, which owns
// it; the tools it holds are its own. Main thread only.
#include "engine/canvas/CanvasDelegate.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/editor/RefreshFlags.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/model/LayerType.hpp"
#include "engine/model/UpdateContexts.hpp"
#include "platform/graphics/Geometry.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class AnimationDrawing;
class AnimationEditor;
class Canvas;
class Editor;
class EditorEngine;
class EditorViewController;
class HistoryManager;
class LayerResolver;
class PlaceholderLayer;
class ProjectResources;
class Tool;
struct ProjectEditState;

// What the Editor's owner provides: the drawing the tools work in, the render of the clip and a
// drawing for a tool that starts where there is none.
class EditorDelegate {
public:
    virtual ~EditorDelegate() = default;
    [[nodiscard]] virtual std::shared_ptr<AnimationDrawing> getDrawing(Editor& editor) = 0;
    virtual CanvasDelegateRenderResultInfo editorRender(
        Canvas& canvas, RenderQueue& queue, const std::optional<AnimationRenderContext::RenderOverride>& layerRenderOverride) = 0;
    virtual void tryEditorCreateDrawing(const std::shared_ptr<PlaceholderLayer>& placeholder) = 0;
};

// Optional features of the editor screen; the project's Editor has the four lowest bits.
struct EditorFeature {
    uint8_t rawValue = 0;
    bool operator==(const EditorFeature&) const = default;
};

// Editor.Options.
struct EditorOptions {
    std::vector<ToolType> tools{ToolType::brush,    ToolType::eraser, ToolType::selection, ToolType::transform,
                                ToolType::fill,     ToolType::pipette, ToolType::text,      ToolType::path,
                                ToolType::gradient, ToolType::smudge, ToolType::crop,      ToolType::bone,
                                ToolType::mesh,     ToolType::toolbox};
    EditorFeature features;
    std::optional<graphics::Rect> initialViewControllerFrame;
    bool autoFitCanvas = false;
    bool showRightToolbar = false;
    bool topToolbarIsExpandable = false;
    std::optional<double> topToolbarCompactWidthThreshold;
    bool showColorButtonInTopCorner = false;
    bool consumeTapForColorPickerDismissal = false;
    bool forcedFullscreenModeAllowed = false;
    std::function<void(LayerType)> tryToSelectLayerForBrushWithType;
    std::optional<std::unordered_set<ToolType>> availableTools;
    bool ownedByAnimationEditor = false;
    std::weak_ptr<HistoryManager> history;
    Int2 pixelLayerSize;
    TexturePixelFormat pixelFormat = TexturePixelFormat::bgra8;
};

class Editor final : public CanvasDelegate, public std::enable_shared_from_this<Editor> {
    struct Passkey {};

public:
    using Options = EditorOptions;
    using Feature = EditorFeature;
    struct Colors {
        RGBColor primary{Float3{0, 0, 0}};
        RGBColor secondary{Float3{1, 1, 1}};
        bool operator==(const Colors&) const = default;
    };

    static constexpr std::string_view DID_CHANGE_COLORS = "com.vantorel.pemlark.editor.didChangeColors";
    static constexpr std::string_view DID_UNDO = "com.vantorel.pemlark.editor.didUndo";
    static constexpr std::string_view DID_REDO = "com.vantorel.pemlark.editor.didRedo";

    // Starts active with the state's tool selected (a saved gradient or crop tool becomes the
    // brush); the canvas gets the project's world bounds and its update timer refreshes the Editor.
    static std::shared_ptr<Editor> make(std::shared_ptr<EditorEngine> engine, std::shared_ptr<Canvas> canvas,
                                        std::shared_ptr<LayerResolver> layerResolver,
                                        std::shared_ptr<ProjectResources> projectResources, Options options,
                                        const EditorState& state);
    Editor(Passkey, std::shared_ptr<EditorEngine> engine, std::shared_ptr<Canvas> canvas,
           std::shared_ptr<LayerResolver> layerResolver, std::shared_ptr<ProjectResources> projectResources,
           Options options, const EditorState& state);
    ~Editor() override;

    [[nodiscard]] const Options& options() const { return mOptions; }
    [[nodiscard]] const std::shared_ptr<Canvas>& canvas() const { return mCanvas; }
    [[nodiscard]] const std::shared_ptr<EditorEngine>& engine() const { return mEngine; }
    [[nodiscard]] const std::shared_ptr<LayerResolver>& layerResolver() const { return mLayerResolver; }
    [[nodiscard]] const std::shared_ptr<ProjectResources>& projectResources() const { return mProjectResources; }
    [[nodiscard]] std::shared_ptr<HistoryManager> history() const { return mHistory.lock(); }
    [[nodiscard]] NotificationManager& notifications() { return mNotifications; }
    [[nodiscard]] std::shared_ptr<AnimationEditor> animationEditor() const { return mAnimationEditor.lock(); }
    void setAnimationEditor(std::weak_ptr<AnimationEditor> editor) { mAnimationEditor = std::move(editor); }
    [[nodiscard]] std::shared_ptr<EditorDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<EditorDelegate> delegate) { mDelegate = std::move(delegate); }
    // Made on first use.
    const std::shared_ptr<EditorViewController>& viewController();

    // Tools. The table holds the tools the tool kinds have installed; a selected kind without a
    // tool leaves the Editor active without an active tool.
    [[nodiscard]] std::shared_ptr<Tool> getTool(ToolType type) const;
    // Installs a tool under its kind, replacing any (the running one is ended first).
    void setTool(const std::shared_ptr<Tool>& tool);
    [[nodiscard]] const std::shared_ptr<Tool>& activeTool() const { return mActiveTool; }
    [[nodiscard]] std::optional<ToolType> selectedTool() const { return mSelectedTool; }
    void setSelectedTool(std::optional<ToolType> tool);
    [[nodiscard]] std::optional<ToolType> previouslySelectedTool() const { return mPreviouslySelectedTool; }
    [[nodiscard]] bool active() const { return mActive; }
    void setActive(bool active);
    // The raw state of the activation, for owners that run the steps of setActive themselves.
    void setActiveFlag(bool active) { mActive = active; }
    [[nodiscard]] bool isChangingActiveState() const { return mIsChangingActiveState; }
    void setChangingActiveState(bool changing) { mIsChangingActiveState = changing; }
    void activateSelectedTool();
    void deactivateActiveTool();
    // Merges the layer waiting for an automatic merge into the layer below; nothing waits yet.
    void performPendingAutoMerge();
    // Ends the running tool, waits for the GPU and starts it again.
    void flush();

    // The selected content layer; setting it updates the edit state's selection.
    [[nodiscard]] const std::optional<GUID>& selectedLayer() const { return mSelectedLayer; }
    void setSelectedLayer(std::optional<GUID> id);

    [[nodiscard]] const Colors& colors() const { return mColors; }
    void setColors(Colors colors);
    bool snappingEnabled = true;
    bool allowAllEditsRegardlessOfLayerLockedStateOrVisibility = false;
    // The canvas area the panels leave free, in canvas pixels.
    Rect visibleCanvasArea;
    // The world-to-canvas transform that fits the project into the visible area.
    [[nodiscard]] const Transform& transformToFit() const { return mTransformToFit; }
    // Fits the pixel layer size into the visible area inset by 100 on every side.
    void updateTransformToFit();
    // Moves the canvas so the world rectangle's centre sits at the visible area's centre; with
    // zoomToFit also scales so that it fills the visible area inset by 100 on every side.
    void bringIntoView(const Rect& worldRect, bool zoomToFit);

    // False while the running tool hides effects, else the edit state's switch.
    [[nodiscard]] bool effectsEnabled() const;
    [[nodiscard]] EditorState getState() const;
    void setState(const EditorState& state);
    // A copy of the project's edit state; the default state without an animation editor.
    [[nodiscard]] ProjectEditState currentEditState() const;

    // Refresh (Editor+Refresh.cpp).
    [[nodiscard]] RefreshFlags needsRefreshFlags() const { return mNeedsRefreshFlags; }
    // Adds the reasons and invalidates as much cached render data as they make stale.
    void setNeedsRefresh(RefreshFlags flags);
    // Hands the accumulated reasons to the animation editor, the running tool, the animation
    // editor again and the view controller, then forgets them; nothing when there are none.
    void refresh();
    void setNeedsRender(std::optional<IntRect> canvasRect = std::nullopt);

    // Undo and redo of the history: after a step came back, the canvas is flushed and drawn
    // anew, the refresh runs and DID_UNDO / DID_REDO is posted with the step's name.
    void undo();
    void redo();

    // CanvasDelegate
    void renderPreDisplay(RenderQueue& queue) override;
    CanvasDelegateRenderResultInfo render(RenderQueue& queue) override;
    void fitCanvasToVisibleArea(Canvas& canvas) override;
    bool tssaEnabled() override;
    std::shared_ptr<EditHistory> editHistory() override;

private:
    void setUp();

    std::shared_ptr<EditorEngine> mEngine;
    std::shared_ptr<Canvas> mCanvas;
    std::shared_ptr<LayerResolver> mLayerResolver;
    std::shared_ptr<ProjectResources> mProjectResources;
    Options mOptions;
    EditorState mToolStates;  // the tools' parts of the state given at construction
    std::weak_ptr<HistoryManager> mHistory;
    std::weak_ptr<AnimationEditor> mAnimationEditor;
    std::weak_ptr<EditorDelegate> mDelegate;
    std::shared_ptr<EditorViewController> mViewController;
    NotificationManager mNotifications;
    Transform mTransformToFit;
    Colors mColors;
    std::optional<ToolType> mSelectedTool;
    std::optional<ToolType> mPreviouslySelectedTool = ToolType::eraser;
    bool mActive = true;
    bool mIsChangingActiveState = false;
    std::shared_ptr<Tool> mActiveTool;
    std::unordered_map<ToolType, std::shared_ptr<Tool>> mTools;
    std::optional<GUID> mSelectedLayer;
    std::optional<GUID> mLayerToBeAutoMerged;
    RefreshFlags mNeedsRefreshFlags;
};

}  // namespace pemlark
