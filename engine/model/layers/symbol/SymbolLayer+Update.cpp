// The symbol layer at a frame: which clip frame it shows (time channel, free play, loops), the
// clip's own render data set at that frame, bones, modifiers, and the earliest equivalent frame.
#include "engine/model/layers/symbol/SymbolLayer.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/keyframes/KeyframeLookup.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/effects/BoneEffect.hpp"
#include "engine/model/layers/symbol/SymbolLayer+Private.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/SkinningData.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

using SymbolRD = SymbolLayer::RenderData;

}  // namespace

const KeyframeChannelData* symbol_layer::timeChannel(const std::optional<KeyframeData>& keyframes) {
    if (!keyframes) return nullptr;
    const KeyframeChannelData* d = keyframes->get(KeyframeChannel::channel("ti"));
    if (!d || d->count() == 0 || !d->values.as<int64_t>()) return nullptr;
    return d;
}

int64_t symbol_layer::loopLength(AnimationClip& clip, ResourceManager* resources) {
    const int64_t last = clip.cachedData && clip.cachedData->lastFrames ? clip.cachedData->lastFrames->lastGloballyVisibleFrame
                                                                        : clip.getLastFrames(resources).lastGloballyVisibleFrame;
    return std::max<int64_t>(last, 1);
}

bool symbol_layer::isOdd(double wholeNumber) { return std::fmod(wholeNumber, 2.0) != 0; }

void SymbolLayer::update(LayerUpdateContext& context) {
    const int64_t frame = context.localFrame;
    float evaluatedOpacity = opacity;
    if (keyframes) keyframes->getTweenedKeyframe(KeyframeChannel::channel("op"), frame, evaluatedOpacity);
    const Transform evaluatedTransform = getTweened(transform, keyframes, frame);
    const RenderDataServices* services = context.services;
    const std::shared_ptr<AnimationClip> embedded =
        services && services->animationClips ? services->animationClips->get(clip, context.projectId) : nullptr;
    const std::shared_ptr<AnimationClip> parent = context.clip.lock();

    context.renderData.withRenderData<SymbolRD>(id(), [&](SymbolRD& d) {
        d.opacity = evaluatedOpacity;
        d.transform = evaluatedTransform;
        d.skinnedTransform.reset();
        d.loop = Loop{std::nullopt, std::nullopt, loop.enabled, loop.mode};
        d.startFrameLocalFrame = 0;
        d.localFrame = frame;
        d.useOwnFrameRate = useOwnFrameRate;
        d.frameWasOverwrittenByModifier = false;
        int64_t l = frame;
        int64_t startValue = time;
        int64_t start = 0;
        bool fixed = false;

        // The time channel fixes the frame between keyframes and on them, and restarts free play
        // after the last one.
        if (const KeyframeChannelData* ti = symbol_layer::timeChannel(keyframes)) {
            const std::vector<int64_t>& values = *ti->values.as<int64_t>();
            const auto found = findKeyframeIndicesForTweeningWithPotentialLooping(ti->localFrames, ti->easingCurves, l);
            if (found && found->kind == KeyframeIndicesForTweening::Kind::pair) {
                const auto i = static_cast<size_t>(found->start), j = static_cast<size_t>(found->end);
                const int64_t span = ti->localFrames[j] - ti->localFrames[i];
                const float p = span < 1 ? 0.0f : float(found->localFrame - ti->localFrames[i]) / float(span);
                const float e = ti->easingCurves[i].ease(p);
                const float x = (1 - e) * float(values[i]) + e * float(values[j]);
                d.clipFrame = std::max<double>(std::trunc(double(x)), 1);
                d.clipTimescale = 0;
                d.localFrame = l = found->localFrame;
                fixed = true;
            } else if (found) {
                const auto i = static_cast<size_t>(found->index());
                const int64_t keyFrame = ti->localFrames[i];
                d.localFrame = l = found->localFrame;
                startValue = values[i];
                if (keyFrame < l) {
                    d.startFrameLocalFrame = start = keyFrame;
                    if (ti->easingCurves[i].rawType() == EasingCurveRawType::hold) {
                        d.clipFrame = double(std::max<int64_t>(values[i], 1));
                        d.clipTimescale = 0;
                        fixed = true;
                    }
                } else {
                    d.clipFrame = double(values[i]);
                    d.clipTimescale = 0;
                    fixed = true;
                }
            }
        }
        d.startFrameValue = std::max<int64_t>(startValue, 1);

        // Free play from the start value, looped over the clip's length.
        if (embedded && parent && !fixed) {
            const double parentFps = parent->data.fps;
            const double clipFps = embedded->data.fps;
            if (l < start) {
                d.clipFrame = double(d.startFrameValue);
                d.clipTimescale = 0;
            } else {
                const double elapsed = double(l - start);
                double n = useOwnFrameRate ? elapsed * (clipFps / parentFps) + double(d.startFrameValue)
                                           : elapsed + double(d.startFrameValue);
                const double k = useOwnFrameRate ? 1 : parentFps / clipFps;
                double timescale = k;
                if (loop.enabled) {
                    const int64_t length = symbol_layer::loopLength(*embedded, services ? services->resources : nullptr);
                    const double len = double(length);
                    const double x = n - 1;
                    if (loop.mode == LoopMode::normal) {
                        n = std::fmod(x, len) + 1;
                    } else if (length > 1) {
                        const double r = std::fmod(x, len - 1);
                        const bool backwards = symbol_layer::isOdd(std::trunc(x / (len - 1)));
                        n = backwards ? len - r : r + 1;
                        timescale = backwards ? -k : k;
                    } else {
                        n = 1;
                        timescale = symbol_layer::isOdd(std::round(x)) ? -k : k;
                    }
                    d.loop.start = 1;
                    d.loop.end = length;
                }
                d.clipFrame = n;
                d.clipTimescale = timescale;
            }
        }
        d.clipFrame = std::max(d.clipFrame, 1.0);
        updateClipRenderData(context, d);
    });
}

void SymbolLayer::updateClipRenderData(LayerUpdateContext& context, SymbolRD& d) const {
    const RenderDataSetHandle handle{clip.id, symbol_layer::frameToInt(d.clipFrame), context.renderData.realtime(),
                                     std::nullopt, true};
    d.clipRenderDataHandle = handle;
    const RenderDataServices* services = context.services;
    if (context.parentClipIds.contains(clip.id) || !services || !services->renderDataSets) return;
    const std::shared_ptr<RenderDataSet> embedded = context.renderData.getDependent(handle, *services->renderDataSets);
    embedded->updateIfNecessary(*services, context.projectId, context.parentClipIds, std::nullopt);
}

void SymbolLayer::updateSkinning(LayerUpdateContext& context, const SkinningData& skinningData) {
    if (context.clip.expired()) return;
    context.renderData.withAllRenderData<SymbolRD>(id(), [&](AllRenderData<SymbolRD>& all) {
        Transform skinned = all.renderData.transform;
        BoneEffect::updateLayerTransformForSkinning(id(), context, skinningData, all.transforms.parentToWorld, skinned);
        all.renderData.skinnedTransform = skinned;
    });
}

void SymbolLayer::withPropertyModificationContext(LayerUpdateContext& context,
                                                  const std::function<void(const PropertyModifier&)>& body) const {
    RenderDataSet& set = context.renderData;
    const double before = set.withRenderData<SymbolRD>(id(), [](SymbolRD& d) { return d.clipFrame; });
    withLayerPropertyModificationContext(*this, set, body);
    set.withRenderData<SymbolRD>(id(), [&](SymbolRD& d) {
        d.clipFrame = std::max(d.clipFrame, 1.0);
        if (d.clipFrame == before) return;
        d.frameWasOverwrittenByModifier = true;
        updateClipRenderData(context, d);
    });
}

int64_t SymbolLayer::getClipFrame(int64_t frame, int64_t lowerBound, const GUID& projectId, AnimationClipManager& clips,
                                  double parentFps, ResourceManager* resources) const {
    int64_t start = 0;
    int64_t startValue = time;
    if (const KeyframeChannelData* ti = symbol_layer::timeChannel(keyframes)) {
        start = ti->localFrames.back();
        startValue = ti->values.as<int64_t>()->back();
        if (frame < start) return frame;
    } else if (frame < 0) {
        return frame;
    }
    const std::shared_ptr<AnimationClip> embedded = clips.get(clip, projectId);
    if (!embedded) return frame;
    const double clipFps = embedded->data.fps;
    const double length = double(symbol_layer::loopLength(*embedded, resources));
    const double a = loop.start && *loop.start >= 2 ? double(*loop.start) : 1;
    const double last = std::max(length, a);
    const double width = last - a + 1;

    // The clip frame shown at local frame f and the signed step per local frame there.
    const auto clipFrameAt = [&](int64_t f, double& step) {
        const double elapsed = double(f - start);
        double shown = useOwnFrameRate ? elapsed * (clipFps / parentFps) + double(startValue) : elapsed + double(startValue);
        step = useOwnFrameRate ? 1 : parentFps / clipFps;
        if (!loop.enabled) return shown;
        const double u = shown - a;
        if (loop.mode == LoopMode::normal) return std::fmod(u, width) + a;
        if (width > 1) {
            const double r = std::fmod(u, width - 1);
            if (!symbol_layer::isOdd(std::trunc(u / (width - 1)))) return r + a;
            step = -step;
            return last - r;
        }
        if (symbol_layer::isOdd(std::round(u))) step = -step;
        return a;
    };

    double step = 1;
    const double shown = clipFrameAt(frame, step);
    if (!loop.enabled) {
        if (length >= std::trunc(shown)) return frame;
        double n = (length - double(startValue) + 1) / step;
        if (useOwnFrameRate && clipFps > 0) n += std::ceil(parentFps / clipFps);
        return std::max(lowerBound, start + symbol_layer::frameToInt(n));
    }
    const double period = std::max(loop.mode == LoopMode::normal ? length : 2 * length - 2, 1.0);
    const double speed = std::abs(step);
    int64_t n = start + symbol_layer::frameToInt(std::round(std::fmod(shown + period - double(startValue), period) / speed));
    if (n < lowerBound) {
        const double localPeriod = period / speed;
        n += symbol_layer::frameToInt(std::ceil(double(lowerBound - n) / localPeriod) * localPeriod);
    }
    double ignored = 1;
    const double again = n < start ? double(startValue) : clipFrameAt(n, ignored);
    return again == shown ? n : frame;
}

}  // namespace pemlark
