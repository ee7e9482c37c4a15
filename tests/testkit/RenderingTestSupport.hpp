#pragma once
// Layers and effects that stand in for kinds whose own render passes are recorded elsewhere:
// they report fixed bounds, draw one node and remember what they were asked, so the layer
// renderer's nodes and contexts can be checked. A scene holds them in a clip with a render
// data set and a render context.
#include "engine/gpu/FutureTextureHandle.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/CompositeNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::test {

// A node that names what pushed it.
struct NamedNode final : RenderNodeOf<NamedNode, RenderNodeType::callback> {
    std::string name;
    explicit NamedNode(std::string n) : name(std::move(n)) {}
};

inline std::vector<RenderNodeType> nodeTypes(const RenderQueue& queue) {
    std::vector<RenderNodeType> out;
    for (const AnyRenderNode& n : queue.nodes) out.push_back(n.type());
    return out;
}

// A layer of a chosen kind with fixed bounds that fills its target with its colour.
class BoxLayer : public BaseLayer, public LayerWithOpacity, public LayerWithBlendMode {
public:
    BoxLayer(GUID id, LayerType kind, Rect b) : BaseLayer(std::move(id)), bounds(b), mKind(kind) {}
    [[nodiscard]] LayerType type() const override { return mKind; }
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext&) const override { return bounds; }
    void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                RenderQueue& queue) const override {
        drawnWith.push_back(context);
        overridesSeen.push_back(overrides ? *overrides : LayerRenderOverrideContext{});
        if (!fillBoundsOnly) {
            queue.push(ClearColorNode(color));
            return;
        }
        ClearCompositeNode fill;
        fill.mvp = context.viewProjection * AffineTransform{bounds.size.x, 0, 0, bounds.size.y, bounds.origin.x,
                                                            bounds.origin.y};
        fill.color = color.rgb;
        fill.alpha = color.a;
        queue.push(std::move(fill));
    }
    [[nodiscard]] float getCurrentOpacity(RenderDataSet&) const override { return opacity; }
    [[nodiscard]] BlendMode getBlendMode() const override { return blendMode; }

    Rect bounds;
    float opacity = 0.8f;
    BlendMode blendMode = BlendMode::multiply;
    RGBAColor color{1, 0, 0, 1};
    bool fillBoundsOnly = false;  // lay the colour over the bounds instead of clearing the target
    mutable std::vector<LayerRenderContext> drawnWith;
    mutable std::vector<LayerRenderOverrideContext> overridesSeen;

private:
    LayerType mKind;
};

// A pixel-kind layer without opacity or blend mode of its own.
class PlainBoxLayer final : public BaseLayer {
public:
    PlainBoxLayer(GUID id, Rect b) : BaseLayer(std::move(id)), bounds(b) {}
    [[nodiscard]] LayerType type() const override { return LayerType::pixel; }
    [[nodiscard]] Rect calculateBounds(BoundsQueryContext&) const override { return bounds; }
    void render(const LayerRenderContext&, const LayerRenderOverrideContext*, RenderQueue& queue) const override {
        queue.push(ClearColorNode(RGBAColor::white));
    }
    Rect bounds;
};

// A render effect that grows its bounds by `grow` layer units, may draw into a new texture, and
// records the contexts it was rendered with.
class ProbeEffect final : public BaseLayer, public RenderEffect {
public:
    explicit ProbeEffect(GUID id) : BaseLayer(std::move(id)) {}
    [[nodiscard]] LayerType type() const override { return LayerType::gaussianBlurEffect; }
    [[nodiscard]] Rect outputBounds(const Rect& input, const EffectOutputBoundsQueryContext& c) const override {
        if (empty) return Rect(input.origin, {0, input.size.y});
        return input.inset(-grow * c.scale);
    }
    [[nodiscard]] std::shared_ptr<SizedFutureTextureHandle> render(const std::shared_ptr<SizedFutureTextureHandle>& input,
                                                                   RenderQueue& queue,
                                                                   const EffectRenderContext& context) const override {
        contexts.push_back(context);
        if ((!newTexture && grow == 0) || handBack) return input;
        auto out = std::make_shared<SizedFutureTextureHandle>(context.outputTargetSize, context.pixelFormat);
        BeginDisplaySegmentNode begin(std::make_shared<FutureRenderTarget>(out, gpu::LoadAction::clear),
                                      context.outputTargetSize, context.pixelFormat, out);
        begin.futureTargetNeedsInitialization = true;
        queue.push(std::move(begin));
        queue.push(CompositeNode(nullptr, AffineTransform::identity, AnyTextureHandle(input)));
        queue.push(EndDisplaySegmentNode());
        return out;
    }
    [[nodiscard]] bool renderDirectly(const BaseLayer&, RenderQueue& queue, const LayerRenderContext&,
                                      const LayerRenderOverrideContext*) const override {
        if (direct) queue.push(ClearCompositeNode());
        return direct;
    }
    [[nodiscard]] bool isNoOp(RenderDataSet&) const override { return noOp; }

    float grow = 0;
    bool newTexture = false;
    bool handBack = false;  // the input back even with grown bounds, as an effect not yet drawn
    bool noOp = false;
    bool direct = false;
    bool empty = false;
    mutable std::vector<EffectRenderContext> contexts;
};

struct RenderingScene {
    std::shared_ptr<AnimationClip> clip = std::make_shared<AnimationClip>(GUID("clip"));
    std::shared_ptr<RenderDataSet> set = std::make_shared<RenderDataSet>(clip->id(), 1, false, std::nullopt, true);
    std::unique_ptr<AnimationRenderContext> animation =
        std::make_unique<AnimationRenderContext>(1, 0, RenderMode::editing, std::unordered_set<GUID>{}, clip, 48000);
    AnimationClipManager cache;  // holds the clip
    LayerRenderContext context;
    std::vector<const ProbeEffect*> probes;

    RenderingScene() {
        cache.add(clip);
        context.layerResolver = clip.get();
        context.renderData = set.get();
        context.animationRenderContext = animation.get();
    }
    void useSet(bool effects) {
        set = std::make_shared<RenderDataSet>(clip->id(), 1, false, std::nullopt, effects);
        context.renderData = set.get();
    }
    template <class L, class... A>
    std::shared_ptr<L> add(const char* name, A&&... args) {
        auto layer = std::make_shared<L>(GUID(name), std::forward<A>(args)...);
        clip->layers.add(layer);
        return layer;
    }
    template <class E>
    std::shared_ptr<E> addEffect(BaseLayer& target, const char* name) {
        auto effect = add<E>(name);
        if (!target.effects) target.effects.emplace();
        target.effects->push_back(effect->id());
        if constexpr (std::is_same_v<E, ProbeEffect>) probes.push_back(effect.get());
        return effect;
    }
};

}  // namespace pemlark::test
