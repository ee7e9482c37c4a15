#pragma once
// What a layer receives when it is drawn or measured, besides itself.
#include "engine/core/EffectRenderQuality.hpp"
#include "engine/core/Forward.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/render/BlendMode.hpp"
#include "engine/render/Forward.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_set>

namespace pemlark {

// Options of one render, one bit each.
struct LayerRenderFlags {
    uint8_t rawValue = 0;
    // Set on the render of a symbol being edited over its surrounding clip.
    static constexpr uint8_t renderingSymbolBackground = 1 << 0;
    [[nodiscard]] bool contains(uint8_t flag) const { return (rawValue & flag) != 0; }
    bool operator==(const LayerRenderFlags&) const = default;
};

// Replaces a layer's own opacity and blend mode for one render.
struct LayerRenderOverrideContext {
    std::optional<float> opacity;
    std::optional<BlendMode> blendMode;
};

// Made for each render of a clip; layers that render nested content copy and change it. The
// pointers are borrowed from the renderer for the duration of the render.
struct LayerRenderContext {
    AffineTransform viewMat;
    AffineTransform projMat;
    AffineTransform viewProjection;  // projMat · viewMat, kept in step by whoever changes either
    TexturePixelFormat pixelFormat = TexturePixelFormat::bgra8;
    const LayerResolver* layerResolver = nullptr;
    RenderDataSet* renderData = nullptr;
    GUID projectId;
    AnimationRenderContext* animationRenderContext = nullptr;
    SelectionIDRenderContext* selectionRenderContext = nullptr;
    bool ignoreVisibilityState = false;
    bool realtimePlayback = false;
    bool capturePixelLayerTexturesInQueue = false;
    const TSSAContext* aaContext = nullptr;  // read only: its jitter of the current step
    // Set where every anti-aliasing step of a frame is recorded into one queue: layers drawn
    // through their effects are finished once, in the first step, and composited again by the
    // later ones (EffectTexturesOfFrame.hpp).
    EffectTexturesOfFrame* effectTexturesOfFrame = nullptr;
    std::shared_ptr<Shared<bool>> needsScreenSpaceAA;
    bool preferNearestNeighborSampling = false;
    std::optional<GUID> symbolToExclude;
    LayerRenderFlags flags;
    // The engine's preference in force for this render.
    EffectRenderQuality effectRenderQuality = EffectRenderQuality::high;
    // The engine's clip cache: where the clip of the render data comes from when there is no
    // animation render context.
    AnimationClipManager* animationClips = nullptr;
    // The open project's registry, where pixel layers find their textures; the engine's resource
    // manager, which captures them for the queue.
    ProjectResources* projectResources = nullptr;
    ResourceManager* resourceManager = nullptr;
};

// What bounds queries and hit tests need. The clip and set are borrowed for the query.
struct BoundsQueryContext {
    struct GroupHierarchy {
        std::unordered_set<GUID> allLayersInHierarchy;
    };

    BoundsQueryContext(const AnimationClip& clip_, RenderDataSet& renderData_, GUID projectId_);

    const AnimationClip* clip;
    RenderDataSet* renderData;
    GUID projectId;
    bool useVisualBounds = false;
    bool usePathControlPolygonBounds = false;
    std::optional<GroupHierarchy> onlyIncludeGroupTransformChildrenInHierarchy;
    std::unordered_set<GUID> parentClipIds;  // the clip's own id to start with
    ProjectResources* projectResources = nullptr;  // where pixel layers find their textures
    // The engine's clip cache and sets, where symbols measure their clips; null without an
    // engine (symbols then measure as the zero rectangle).
    const RenderDataServices* services = nullptr;
};

// What a render effect receives when it works out how far its output reaches.
struct EffectOutputBoundsQueryContext {
    AffineTransform layerToWorld;
    float scale = 1;
    RenderDataSet* renderData = nullptr;
};

// Whether a kind is a render effect: the image effects (100 to 106), mesh, perspective, warp and
// stroke.
[[nodiscard]] bool isRenderEffect(LayerType type);

// The layer's bounds grown by its visible render effects, each snapped outwards to whole units;
// in world space (through concatenatedWith · local-to-world) when asked. Without effects, or in
// a set without effects, the layer's own bounds.
[[nodiscard]] Rect calculateWorldBoundsWithEffects(BoundsQueryContext& context, const BaseLayer& layer, bool worldSpace,
                                                   const std::optional<AffineTransform>& concatenatedWith);

// Whether a world point falls on the layer where it is drawn: taken back through its visible
// render effects, the last first (each on the bounds the effects before it give, as the bounds
// above), to the point of the layer they draw there, which the layer's own hit test judges; a
// point where an effect draws none of the layer is off it. Without effects, or in a set
// without effects, the layer's own hit test.
[[nodiscard]] bool isPointInsideWithEffects(BoundsQueryContext& context, const BaseLayer& layer, Float2 pointInWorldSpace);

}  // namespace pemlark
