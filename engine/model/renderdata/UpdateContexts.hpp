#pragma once
// The per-frame state carried through the layer tree: the update context of one evaluation of a
// clip into a render data set, and the render context of one render of a clip at one frame.
// Each is made and used by one thread for one update or render; no lock.
#include "engine/core/OnionSkin.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/media/AudioOutputSettings.hpp"
#include "engine/model/Forward.hpp"
#include "engine/render/Forward.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class LayerUpdateContext {
public:
    struct ParallaxEntry {
        float amount = 0;  // the layer moves by the clip's parallax offset times this
    };
    struct BoneLayerMapEntry {
        GUID rootLayer;                  // the layer the bone effect is attached to
        std::vector<GUID> boundLayers;   // the layers the rig deforms
    };

    LayerUpdateContext(int64_t currentFrame, std::optional<OnionSkin> onionSkin, AudioOutputSettings audioOutputSettings,
                       int64_t audioFrameCount, RenderDataSet& renderData, std::unordered_set<GUID> parentClipIds,
                       std::optional<std::unordered_set<GUID>> dirtyIds, bool allGroupsAreDirty, GUID projectId,
                       std::weak_ptr<AnimationClip> clip);
    LayerUpdateContext(const LayerUpdateContext&) = delete;
    LayerUpdateContext& operator=(const LayerUpdateContext&) = delete;

    int64_t currentFrame;  // counted from 1
    std::optional<OnionSkin> onionSkin;
    AudioOutputSettings audioOutputSettings;
    int64_t audioFrameCount;
    RenderDataSet& renderData;  // the set the layers write into; outlives the context
    int64_t localFrame;         // currentFrame - 1
    std::unordered_set<GUID> parentClipIds;
    std::optional<std::unordered_map<GUID, BoneLayerMapEntry>> boneLayerMap;
    bool effectsEnabled = true;
    std::vector<GUID> groups;
    std::unordered_map<GUID, ParallaxEntry> parallaxEntries;
    std::optional<GUID> selectedAnimationLayer;
    std::optional<std::unordered_set<GUID>> dirtyIds;  // none: every layer
    bool allGroupsAreDirty;
    GUID projectId;
    std::weak_ptr<AnimationClip> clip;
    // The open project's registry (pixel layers skin their textures' content areas); alive for
    // the update when set.
    std::weak_ptr<ProjectResources> resources;
    // The clip cache, the engine's sets and the audio format; set by the update of a set, null
    // in a preview without an engine.
    const RenderDataServices* services = nullptr;
    // The sets of other frames (onion skins) brought up to date during this update: each takes
    // the clip's pending changes once, however many layers show it.
    std::unordered_set<const RenderDataSet*> updatedDependentSets;

    // Every layer without dirty ids; every group when all groups are; else the listed ones.
    [[nodiscard]] bool isDirty(const BaseLayer& layer) const;
};

// What a render draws in place of some layers (AnimationRenderContext.RenderOverride); top-level so
// that interfaces taking one need not include this header.
struct AnimationRenderOverride {
    std::optional<GUID> contentLayerToReplace;
    std::optional<std::unordered_set<GUID>> contentLayersToReplace;
    std::optional<GUID> animationLayer;
    std::function<void(const BaseLayer*, RenderQueue&, LayerRenderContext&, const LayerRenderOverrideContext*)> render;
};

class AnimationRenderContext {
public:
    using RenderOverride = AnimationRenderOverride;

    // currentFrame is the floor of frame and at least 1; the audio start frame is
    // (frame - 1) × samplingRate ÷ the clip's frames per second, truncated.
    AnimationRenderContext(double frame, int64_t audioFrameCount, RenderMode renderMode,
                           std::unordered_set<GUID> parentClipIds, std::weak_ptr<AnimationClip> clip,
                           double outputSamplingRate);
    // The same clip at another frame, from an enclosing render: the parent's clip joins the
    // parent clip ids; the render override and the parent-drawing flag are not taken over.
    static std::unique_ptr<AnimationRenderContext> withParent(const AnimationRenderContext& parent, double frame,
                                                              double outputSamplingRate);
    // The same at the parent's output sampling rate.
    static std::unique_ptr<AnimationRenderContext> withParent(const AnimationRenderContext& parent, double frame) {
        return withParent(parent, frame, parent.outputSamplingRate);
    }

    int64_t currentFrame;
    double frame;
    int64_t audioStartFrame;
    double outputSamplingRate;  // what the audio start frame is counted in
    double timeScale = 1;
    int64_t audioFrameCount;
    std::optional<OnionSkin> onionSkin;
    std::optional<RenderOverride> renderOverride;
    bool renderVisualizationOverlays = false;
    bool inSymbol = false;
    RenderMode renderMode;
    std::unordered_set<GUID> parentClipIds;
    std::vector<GUID> symbolPath;
    bool localFrameOfAnyParentDrawingIsZero = false;
    std::weak_ptr<AnimationClip> clip;
    // The engine's clip cache, render data sets and audio format; null in a render without an
    // engine (what needs them then draws nothing).
    const RenderDataServices* services = nullptr;

    // Whether the render override replaces the layer's own rendering.
    [[nodiscard]] bool replaces(const BaseLayer& layer) const;
};

// After a layer's own update: updates its attached effects that need it (parallax always, active
// modifiers of non-drawing layers, dirty ones), records the rigs of its visible bone effects,
// and lets its visible property-modifier effects modify its render data, in order.
void updateEffectsAfterLayerUpdate(const BaseLayer& layer, LayerUpdateContext& context);

}  // namespace pemlark
