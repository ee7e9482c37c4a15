#pragma once
// What the Editor's command families share of its private state: the state each family keeps in
// the Editor, and the Editor's own fields they write. For the family files only.
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/toolhost/VectorFillOpenRegionVisualization.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/gpu/SelectionMask.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"

#include <memory>
#include <optional>

namespace pemlark {

struct EditorInternals {
    // Selection and its overlays (EditorSelection.cpp).
    std::optional<Selection> selection;
    std::optional<TextureHandle> selectionMask;  // captured once by the Editor
    std::optional<OverlayRenderContext> lastMaskRenderContext;
    std::optional<VectorFillOpenRegionVisualization> vectorFillRegionVisualization;
    bool selectionMaskNeedsRender = true;
    std::shared_ptr<RenderTimer> overlayTimer;
    // Guide and ruler editing (EditorGuides.cpp).
    bool isEditingGuideAndRulerSettings = false;
    std::optional<GuidesAndRulerState> guidesStateForCancel;
    // Automatic merge (EditorAutoMerge.cpp).
    std::optional<GUID> layerToBeAutoMerged;
    bool layerAutoMergeEnabled = true;
    // Canvas fit (EditorCanvasFit.cpp).
    Rect visibleCanvasArea;
    Transform transformToFit;
    // Edit permissions (EditorEditPermissions.hpp).
    bool snappingEnabled = true;
    bool allowAllEditsRegardlessOfLayerLockedStateOrVisibility = false;
    // Pixel textures (EditorCopyOnWrite.cpp).
    std::weak_ptr<PixelLayerEditDelegate> pixelLayerEditDelegate;
    // Activation steps (EditorActivation.cpp).
    bool isChangingActiveState = false;
};

struct EditorPrivate {
    static EditorInternals& internals(const Editor& editor) { return *editor.mInternals; }
    static Editor::Options& options(Editor& editor) { return editor.mOptions; }
    static void setActiveFlag(Editor& editor, bool active) { editor.mActive = active; }
};

inline EditorInternals& internalsOf(const Editor& editor) { return EditorPrivate::internals(editor); }

// Registered at construction (EditorLayerEdits.cpp, EditorCopyOnWrite.cpp).
void registerUndoHandlers(Editor& editor);
void registerTextureUndoHandlers(Editor& editor);
// Forgets the captured selection mask (EditorSelection.cpp).
void releaseSelectionMask(Editor& editor);
// The canvas's long press as it begins: opens the pipette for that press, 40 points above it,
// when the running tool allows it and the gesture settings let this touch type do it (in the
// fill tool only with its own setting) (EditorActivation.cpp).
void longPressedForPipette(Editor& editor, const LongPressGestureRecognizer& recognizer);

}  // namespace pemlark
