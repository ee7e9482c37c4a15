#pragma once
// A stage for the vector, camera and symbol layer tests: the engine's clip cache, render data
// sets and GPU vector buffers, a 24 fps clip whose top-level layers are added in order, its sets
// brought up to date by frame, and render contexts over them.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/GPUVectorBufferManager.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/RecordCheck.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pemlark::test {

inline const GUID KINDS_PROJECT = GUID("project");

// A closed path round the rectangle, from its origin along its top.
inline Path rectanglePath(const Rect& r) {
    Path p;
    p.subpaths.push_back({{{r.origin, {}, {}},
                           {r.origin + Float2{r.size.x, 0}, {}, {}},
                           {r.origin + r.size, {}, {}},
                           {r.origin + Float2{0, r.size.y}, {}, {}}},
                          true});
    return p;
}

// A square path of side `side` at `origin`, closed.
inline Path squarePath(Float2 origin, float side) { return rectanglePath(Rect(origin, Float2{side, side})); }

// A filled square shape.
inline VectorLayerShape squareShape(Float2 origin, float side, RGBAColor fill = {1, 0, 0, 1}) {
    VectorLayerShape s;
    s.path = squarePath(origin, side);
    s.fill = Fill::color(fill);
    return s;
}

// The layer's scale x keyed 1 at local frame 0 and -1 at local frame 10, linear: a flip whose
// middle frame, local frame 5, squashes it to a scale x of 0.
inline void keyFlipAcross(BaseLayer& layer) {
    KeyframeChannelData scaleX;
    scaleX.insertKeyframe(0, EasingCurve::linear(), KeyframeSingleValue{1.0f}, 0);
    scaleX.insertKeyframe(10, EasingCurve::linear(), KeyframeSingleValue{-1.0f}, 1);
    if (!layer.keyframes) layer.keyframes = KeyframeData{};
    layer.keyframes->set(TransformChannels::SX(), std::move(scaleX));
}

// A layer of the kind decoded from a base record followed by the kind's own keys.
inline Result<std::shared_ptr<BaseLayer>> decodeKind(LayerType type, const std::string& ownKeys) {
    auto parsed = json::parse(R"({"V":3,"Id":"K","Na":"","LD":"2026-01-02T03:04:05Z",)" + ownKeys + "}");
    if (!parsed) return parsed.error();
    return getLayerClass(type).decode(*parsed);
}

// A record of the kind's keys decoded: the layer, or null after checking the expected error.
template <class L>
std::shared_ptr<const L> decodeKindExpecting(LayerType type, const std::string& ownKeys,
                                             std::optional<ErrorCode> error) {
    auto r = decodeKind(type, ownKeys);
    EXPECT_EQ(r.ok(), !error);
    if (!r) {
        if (error) {
            EXPECT_EQ(r.error().code, *error) << r.error().message;
        }
        return nullptr;
    }
    if (error) return nullptr;
    return std::static_pointer_cast<const L>(*r);
}

// The keys a layer writes after its base record ("v" comes first), without the closing brace.
inline std::string ownKeysOf(const BaseLayer& layer) {
    const std::string text = layer.toJson().dump();
    const size_t at = text.find("\"v\":");
    return text.substr(at, text.size() - at - 1);
}

inline KeyframeChannelData linearChannel(std::vector<int64_t> frames, KeyframeValues values) {
    return {frames, std::vector<EasingCurve>(frames.size(), EasingCurve::linear()), std::move(values)};
}

struct KindsStage {
    AnimationClipManager clips;
    RenderDataSetManager sets;
    std::shared_ptr<GPUVectorBufferManager> buffers = std::make_shared<GPUVectorBufferManager>();
    RenderDataServices services{.animationClips = &clips,
                                .renderDataSets = &sets,
                                .audioOutputSettings = AudioOutputSettings{48000, AudioChannelConfig::stereo},
                                .gpuVectorBuffers = buffers};
    std::shared_ptr<AnimationClip> clip = makeClip("clip", 24);

    KindsStage() = default;

    // A clip of that frame rate in the clip cache.
    std::shared_ptr<AnimationClip> makeClip(const char* id, float fps) {
        auto c = std::make_shared<AnimationClip>(g(id), id, fps, Resolution{64, 64});
        clips.add(c);
        return c;
    }
    // The layer at the top of the clip's order.
    template <class L>
    std::shared_ptr<L> addTop(std::shared_ptr<L> layer, AnimationClip* into = nullptr) {
        AnimationClip& c = into ? *into : *clip;
        c.layers.add(layer);
        c.data.animationLayerOrder.push_back(layer->id());
        return layer;
    }
    // The clip's set at a frame, brought up to date.
    std::shared_ptr<RenderDataSet> request(int64_t frame, AnimationClip* of = nullptr, bool realtime = false) {
        const AnimationClip& c = of ? *of : *clip;
        auto set = sets.get(RenderDataSetHandle{c.id(), frame, realtime, std::nullopt, true});
        set->updateIfNecessary(services, KINDS_PROJECT, {}, std::nullopt);
        return set;
    }
    // The refresh after an edit of the clip: every set of it is marked dirty, the flags cleared.
    void refresh(AnimationClip* of = nullptr) {
        AnimationClip& c = of ? *of : *clip;
        sets.setAllNeedUpdate(&c.refreshFlags);
        c.refreshFlags.reset();
    }
    // An editing render of the clip at the frame over the set, screen = world.
    struct Render {
        std::unique_ptr<AnimationRenderContext> animation;
        LayerRenderContext context;
    };
    Render renderContext(RenderDataSet& set, double frame, RenderMode mode = RenderMode::editing) {
        Render r;
        r.animation = std::make_unique<AnimationRenderContext>(frame, 0, mode, std::unordered_set<GUID>{}, clip, 48000);
        r.animation->services = &services;
        r.context.renderData = &set;
        r.context.layerResolver = clip.get();
        r.context.animationRenderContext = r.animation.get();
        r.context.projectId = KINDS_PROJECT;
        return r;
    }
    BoundsQueryContext boundsContext(RenderDataSet& set) {
        BoundsQueryContext b(*clip, set, KINDS_PROJECT);
        b.services = &services;
        return b;
    }
};

// The node kinds of a list, groups opened as "(" children ")".
inline std::string nodeShape(const std::vector<AnyRenderNode>& nodes) {
    std::string out;
    for (const AnyRenderNode& n : nodes) {
        if (!out.empty()) out += ' ';
        if (const auto* group = n.tryAs<CompositeGroupNode>()) {
            out += "group(" + nodeShape(group->children) + ")";
            continue;
        }
        out += std::string(toString(n.type()));
    }
    return out;
}

}  // namespace pemlark::test
