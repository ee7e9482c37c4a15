/*
 * Lets headers use the model's classes, structs, LayerType and the LayerProperty template in
 * pointers, references and signatures without pulling in their definitions. Code that needs a
 * size, a member or a base class must include the defining header as well.
 */
#pragma once
// Declarations of the model's types, for headers that only name them.

#include <cstdint>

namespace pemlark {

class AnimationClip;
class AnimationClipManager;
class AnimationDrawing;
class AnimationRenderContext;
class AudioClipLayer;
class BaseLayer;
class BoneEffect;
class CameraLayer;
class ClipDataProvider;
class ClipEditHistory;
class DrawingSplitEditor;
class DuplicationResult;
class GroupLayer;
class KeyframePropertyRef;
class LayerResolver;
class LayerStorage;
class LayerUpdateContext;
class PathLayer;
class PixelLayer;
class PlaceholderLayer;
class Project;
class ProjectResources;
class RenderDataSet;
class RenderDataSetManager;
class StandardAnimationLayer;
class SymbolLayer;
class TextLayer;
class TransformLayer;
class VectorLayer;
struct AnimationClipHandle;
struct AnimationClipLastFrames;
struct AnimationClipRefreshFlags;
struct AnimationRenderOverride;
struct AnyProjectResourceHandle;
struct BoneIndexBindSet;
struct BoundsQueryContext;
struct DrawingOrGroup;
struct DuplicateOptions;
struct EffectOutputBoundsQueryContext;
struct EffectTexturesOfFrame;
struct GuidesAndRulerState;
struct KeyframeChannel;
struct KeyframeChannelData;
struct KeyframeData;
struct KeyframeSingleValue;
struct KeyframeTrack;
struct LayerRenderContext;
struct LayerRenderOverrideContext;
struct Path;
struct PerClipEditState;
struct ProjectEditState;
struct RenderDataServices;
struct SkinningData;
struct SmartActionHandle;
struct SmartBoneActionProgress;
template <class L, class V>
class LayerProperty;
// The fixed underlying type makes LayerType complete here, so it can be stored and passed by
// value, though its enumerators stay unknown. The definition must repeat int64_t, or the two
// declarations conflict.
enum class LayerType : int64_t;

}  // namespace pemlark
