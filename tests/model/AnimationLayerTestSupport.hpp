#pragma once
// A clip with one animation layer "S" whose drawings each hold a content probe: the probe counts
// its updates and records the local frame and set it was evaluated in, and what it was rendered
// with, so the layer's update, placing and render can be checked. The clip sits in a clip cache
// beside the engine's sets, as the engine holds them.
#include "engine/foundation/Rect.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RenderQueue.hpp"
#include "tests/testkit/RecordCheck.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::test {

inline const GUID ANIMATION_PROJECT = GUID("project");

// What a content probe was rendered with.
struct ContentRender {
    int64_t setFrame = 0;
    AffineTransform viewMat;
    AffineTransform viewProjection;
    const AudioBuffer* audioBuffer = nullptr;
    bool ignoreVisibilityState = false;
};

class ContentProbe final : public BaseLayer {
public:
    ContentProbe(GUID id, Rect b) : BaseLayer(std::move(id)), bounds(b) {}
    [[nodiscard]] LayerType type() const override { return LayerType::pixel; }
    void update(LayerUpdateContext& context) override {
        ++updates;
        localFrames.push_back(context.localFrame);
        setFrames.push_back(context.renderData.frame());
        context.renderData.withRenderData<PixelLayer::RenderData>(id(), [](PixelLayer::RenderData&) {});
    }
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext*,
                RenderQueue& queue) const override {
        renders.push_back({context.renderData->frame(), context.viewMat, context.viewProjection,
                           queue.audioBuffer.get(), context.ignoreVisibilityState});
        queue.push(NamedNode(id().text()));
    }
    [[nodiscard]] AffineTransform getLocalToParent(RenderDataSet&) const override { return local; }
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext&) const override { return bounds; }
    [[nodiscard]] std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const override {
        return bounds.aabbAfterTransform(concatenatedWith * getLocalToWorld(*context.renderData));
    }
    [[nodiscard]] bool isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const override {
        return bounds.contains(getLocalToWorld(*context.renderData).inverted() * pointInWorldSpace);
    }

    Rect bounds;
    AffineTransform local = AffineTransform::identity;
    int updates = 0;
    std::vector<int64_t> localFrames;
    std::vector<int64_t> setFrames;
    mutable std::vector<ContentRender> renders;
};

struct AnimationScene {
    AnimationClipManager clips;
    RenderDataSetManager sets;
    RenderDataServices services{&clips, &sets, AudioOutputSettings{48000, AudioChannelConfig::stereo}};
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(g("clip"), "clip", 24, Resolution{64, 48});
    std::shared_ptr<StandardAnimationLayer> layer;

    AnimationScene() {
        clips.add(clip);
        layer = add<StandardAnimationLayer>("S");
        clip->data.animationLayerOrder.push_back(layer->id());
    }

    template <class L, class... A>
    std::shared_ptr<L> add(const char* id, A&&... args) {
        auto l = std::make_shared<L>(g(id), std::forward<A>(args)...);
        clip->layers.add(l);
        return l;
    }
    // A drawing of S over start...end holding the probe "<id>.c" with the given bounds.
    std::shared_ptr<ContentProbe> addDrawing(const std::string& id, int64_t start, int64_t end,
                                             Rect bounds = Rect(0, 0, 10, 10)) {
        auto d = std::make_shared<AnimationDrawing>(GUID(id), layer->id(), start, end);
        clip->drawings.add(d);
        layer->drawings.push_back(d->id());
        auto probe = std::make_shared<ContentProbe>(GUID(id + ".c"), bounds);
        clip->layers.add(probe);
        d->add(*probe);
        return probe;
    }
    [[nodiscard]] std::shared_ptr<ContentProbe> probe(const std::string& drawing) const {
        return std::dynamic_pointer_cast<ContentProbe>(clip->layers[GUID(drawing + ".c")]);
    }
    // The engine's set of the frame, evaluated afresh.
    std::shared_ptr<RenderDataSet> update(int64_t frame, std::optional<OnionSkin> onionSkin = std::nullopt,
                                          std::optional<GUID> selected = std::nullopt) {
        auto set = sets.get(RenderDataSetHandle{clip->id(), frame, false, std::move(onionSkin), true});
        sets.setNeedsUpdate(*set, nullptr);
        set->updateIfNecessary(services, ANIMATION_PROJECT, {}, selected);
        return set;
    }
    [[nodiscard]] StandardAnimationLayer::RenderData renderData(RenderDataSet& set) const {
        return set.withRenderData<StandardAnimationLayer::RenderData>(layer->id(), [](auto& d) { return d; });
    }
};

// Onion-skin settings with the counts, mode and order given and nothing else changed.
inline OnionSkin onionSkinOf(int64_t before, int64_t after, OnionSkin::Mode mode = OnionSkin::Mode::drawings,
                             OnionSkin::Order order = OnionSkin::Order::behind) {
    OnionSkin s;
    s.before = before;
    s.after = after;
    s.mode = mode;
    s.order = order;
    return s;
}

}  // namespace pemlark::test
