/*
 * Lets a header hold pointers, references or smart pointers to these types by name alone, without
 * pulling in their definitions; code that creates one, reads a member or needs its size has to
 * include the defining header.
 */
#pragma once
// Declarations of the editor's types, for headers that only name them.

namespace pemlark {

class AddAnimationClipAction;
class AnimationEditor;
class AnimationEditorDelegate;
class AnimationPlaybackController;
class AnimationPlaybackEngine;
class AnyLayerEditAction;
class AnyProjectEditAction;
class BaseTool;
class ChangeEditorActiveStateAction;
class ChangeFPSAction;
class CopyOnWriteAction;
class CreateSymbolFromDrawingAction;
class CreateSymbolFromLayersAction;
class DeleteAnimationClipAction;
class DeleteAudioVideoClipAction;
class DuplicateAnimationClipAction;
class EditClipAction;
class EditKeyframeAction;
class EditSmartActionKeyframeAction;
class Editor;
class EditorCanvasRendering;
class EditorColorPicker;
class EditorEngine;
class EditorScreen;
class EditorShapePresets;
class FlattenedHierarchy;
class GenericEdit;
class Hierarchy;
class HistoryManager;
class LayersBelowCache;
class PixelLayerEditDelegate;
class PixelLayerTextureEditAction;
class ProjectEditContext;
class RedoableAction;
class ReplacePlaceholderAction;
class ShapePreset;
class SwitchToClip;
class TimelineScreen;
class Tool;
class ToolFactory;
class UndoableAction;
// The keyword has to agree with the one at the definition: the language treats class and struct
// alike here, but Microsoft's ABI encodes the difference in mangled names.
struct AnimationEditorOptions;
struct CanPasteKeyframesResult;
struct Clipboard;
struct CopiedSharedTexture;
struct CopyPasteType;
struct EditStackParentContext;
struct PropertyId;
struct Selection;
struct StashedClipboardImport;
struct TransformUpdateAfterLayerHierarchyChange;
struct VectorFillOpenRegionVisualization;
// Parameter lists must match the definitions' exactly, and a default argument may stand in one
// declaration only.
template <class V>
class EditAction;
template <class E>
class EditArrayAction;
template <class E>
struct EditArrayOperation;

}  // namespace pemlark
