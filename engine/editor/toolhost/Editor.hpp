#pragma once
// The tool host of the clip being edited: the tool table with the selected and the running tool,
// the selected content layer, the colours and the refresh reasons that accumulate until refresh()
// hands them on. Its command families are free functions taking it first, one header each
// (EditorLayerEdits.hpp, EditorKeyframes.hpp, EditorSelection.hpp…); the canvas's, the colour
// panel's and the shape grid's delegates are adapters it owns. It renders the clip through its
// own delegate (the animation editor). Made by the animation editor of an open project, which
// owns it; the tools it holds are its own, made by the engine's ToolFactory. Main thread only.
#include "engine/canvas/Forward.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/editor/toolhost/EditorDelegate.hpp"
#include "engine/editor/toolhost/RefreshFlags.hpp"
#include "engine/foundation/Color.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/gpu/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/toolkit/Forward.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/Forward.hpp"
#include "platform/graphics/Geometry.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

// The undoable edit primitives' types (EditAction.hpp, EditArrayAction.hpp, EditKeyframeAction.hpp,
// EditSmartActionKeyframeAction.hpp, EditorActiveStateActions.hpp).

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
    // Shown first in the editor screen's top toolbar (the project's navigation).
    std::shared_ptr<ToolbarItemGroup> customToolbarGroup;
    Int2 pixelLayerSize;
    TexturePixelFormat pixelFormat = TexturePixelFormat::bgra8;
};


// Ends the program: the tool table has no tool of the expected class for the kind.
[[noreturn]] void fatalErrorMissingTool(ToolType type);

// The notifications the Editor posts on its notifications().
struct EditorNotifications {
    static constexpr std::string_view DID_CHANGE_COLORS = "com.vantorel.pemlark.editor.didChangeColors";
    static constexpr std::string_view DID_UNDO = "com.vantorel.pemlark.editor.didUndo";
    static constexpr std::string_view DID_REDO = "com.vantorel.pemlark.editor.didRedo";
    // Posted by the brush tool: a stroke was kept, and a stroke fell wholly outside the layer.
    static constexpr std::string_view DID_ADD_BRUSH_STROKE = "com.vantorel.pemlark.editor.didAddBrushStroke";
    static constexpr std::string_view DID_DRAW_OUTSIDE_OF_BOUNDS = "com.vantorel.pemlark.editor.didDrawOutsideOfBounds";
    // Posted by refresh() once every receiver had the reasons, with them (RefreshFlags): screens
    // outside the editor's follow its edits, undo and redo through it.
    static constexpr std::string_view DID_REFRESH = "com.vantorel.pemlark.editor.didRefresh";
};

// The state the command families keep in the Editor (Editor+Private.hpp).
struct EditorInternals;

class Editor final : public std::enable_shared_from_this<Editor> {
    struct Passkey {};

public:
    using Options = EditorOptions;
    using Feature = EditorFeature;
    struct Colors {
        RGBColor primary{Float3{0, 0, 0}};
        RGBColor secondary{Float3{1, 1, 1}};
        bool operator==(const Colors&) const = default;
    };

    // Starts active with the state's tool selected (a saved gradient or crop tool becomes the
    // brush); the canvas gets the project's world bounds and its update timer refreshes the Editor.
    static std::shared_ptr<Editor> make(std::shared_ptr<EditorEngine> engine, std::shared_ptr<Canvas> canvas,
                                        std::shared_ptr<LayerResolver> layerResolver,
                                        std::shared_ptr<ProjectResources> projectResources, Options options,
                                        const EditorState& state);
    Editor(Passkey, std::shared_ptr<EditorEngine> engine, std::shared_ptr<Canvas> canvas,
           std::shared_ptr<LayerResolver> layerResolver, std::shared_ptr<ProjectResources> projectResources,
           Options options, const EditorState& state);
    ~Editor();

    [[nodiscard]] const Options& options() const { return mOptions; }
    [[nodiscard]] const std::shared_ptr<Canvas>& canvas() const { return mCanvas; }
    [[nodiscard]] const std::shared_ptr<EditorEngine>& engine() const { return mEngine; }
    [[nodiscard]] const std::shared_ptr<LayerResolver>& layerResolver() const { return mLayerResolver; }
    [[nodiscard]] const std::shared_ptr<ProjectResources>& projectResources() const { return mProjectResources; }
    [[nodiscard]] std::shared_ptr<HistoryManager> history() const { return mOptions.history.lock(); }
    [[nodiscard]] NotificationManager& notifications() { return mNotifications; }
    [[nodiscard]] std::shared_ptr<AnimationEditor> animationEditor() const { return mAnimationEditor.lock(); }
    void setAnimationEditor(std::weak_ptr<AnimationEditor> editor) { mAnimationEditor = std::move(editor); }
    [[nodiscard]] std::shared_ptr<EditorDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<EditorDelegate> delegate) { mDelegate = std::move(delegate); }
    // Made on first use.
    const std::shared_ptr<EditorScreen>& viewController();

    // The delegates the Editor hands out: the canvas's (its frame and overlays), the colour
    // panel's client of the brush colours, and the shape preset grid's.
    [[nodiscard]] const std::shared_ptr<EditorCanvasRendering>& canvasDelegate() const { return mCanvasDelegate; }
    [[nodiscard]] const std::shared_ptr<EditorColorPicker>& colorPicker() const { return mColorPicker; }
    [[nodiscard]] const std::shared_ptr<EditorShapePresets>& shapePresetPopoverDelegate() const {
        return mShapePresets;
    }

    // Tools. The table holds the tools the tool kinds have installed; a selected kind without a
    // tool leaves the Editor active without an active tool.
    [[nodiscard]] std::shared_ptr<Tool> getTool(ToolType type) const;
    // Installs a tool under its kind, replacing any (the running one is ended first).
    void setTool(const std::shared_ptr<Tool>& tool);
    // The tool of a kind as its class; a missing tool or one of another class is an invariant break.
    template <class T>
    [[nodiscard]] T& toolOf(ToolType type) const;
    [[nodiscard]] const std::shared_ptr<Tool>& activeTool() const { return mActiveTool; }
    [[nodiscard]] std::optional<ToolType> selectedTool() const { return mSelectedTool; }
    void setSelectedTool(std::optional<ToolType> tool);
    [[nodiscard]] std::optional<ToolType> previouslySelectedTool() const { return mPreviouslySelectedTool; }
    // The activation; owners that run its steps themselves use EditorActivation.hpp.
    [[nodiscard]] bool active() const { return mActive; }
    void setActive(bool active);
    void activateSelectedTool();
    void deactivateActiveTool();

    // The selected content layer; setting it updates the edit state's selection.
    [[nodiscard]] const std::optional<GUID>& selectedLayer() const { return mSelectedLayer; }
    void setSelectedLayer(std::optional<GUID> id);

    // The brush colours; setting them posts DID_CHANGE_COLORS.
    [[nodiscard]] const Colors& colors() const { return mColors; }
    void setColors(Colors colors);

    [[nodiscard]] EditorState getState() const;
    void setState(const EditorState& state);

    // Refresh.
    [[nodiscard]] RefreshFlags needsRefreshFlags() const { return mNeedsRefreshFlags; }
    // Adds the reasons and invalidates as much cached render data as they make stale.
    void setNeedsRefresh(RefreshFlags flags);
    // Hands the accumulated reasons to the animation editor, the running tool, the animation
    // editor again and the view controller, forgets them and posts DID_REFRESH with them; nothing
    // when there are none.
    void refresh();
    void setNeedsRender(std::optional<IntRect> canvasRect = std::nullopt);

private:
    friend struct EditorPrivate;

    std::shared_ptr<EditorEngine> mEngine;
    std::shared_ptr<Canvas> mCanvas;
    std::shared_ptr<LayerResolver> mLayerResolver;
    std::shared_ptr<ProjectResources> mProjectResources;
    Options mOptions;
    std::weak_ptr<AnimationEditor> mAnimationEditor;
    std::weak_ptr<EditorDelegate> mDelegate;
    std::shared_ptr<EditorScreen> mViewController;
    NotificationManager mNotifications;
    Colors mColors;
    std::optional<ToolType> mSelectedTool;
    std::optional<ToolType> mPreviouslySelectedTool = ToolType::eraser;
    bool mActive = true;
    std::shared_ptr<Tool> mActiveTool;
    std::unordered_map<ToolType, std::shared_ptr<Tool>> mTools;
    std::optional<GUID> mSelectedLayer;
    RefreshFlags mNeedsRefreshFlags;
    std::shared_ptr<EditorCanvasRendering> mCanvasDelegate;
    std::shared_ptr<EditorColorPicker> mColorPicker;
    std::shared_ptr<EditorShapePresets> mShapePresets;
    std::unique_ptr<EditorInternals> mInternals;
};

template <class T>
T& Editor::toolOf(ToolType type) const {
    const auto it = mTools.find(type);
    T* tool = it == mTools.end() ? nullptr : dynamic_cast<T*>(it->second.get());
    if (!tool) fatalErrorMissingTool(type);
    return *tool;
}

}  // namespace pemlark
