// The symbol layer at a frame: which clip frame it shows (time channel, free play, loops), the
// clip's own render data set at that frame, bones, modifiers, and the earliest equivalent frame.
// Differences of frames are taken in double and sums of them saturate, so that no stored time,
// lead-in or keyframe frame overflows.
#include "engine/model/layers/symbol/SymbolLayer.hpp"

#include "engine/foundation/NumericHelpers.hpp"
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
    // An empty channel counts as none, so callers may read its first or last keyframe without a
    // check of their own.
    if (!d || d->count() == 0 || !d->values.as<int64_t>()) return nullptr;
    return d;
}

int64_t symbol_layer::loopLength(AnimationClip& clip, ResourceManager* resources) {
    // The cached value is preferred because this runs for each looping symbol at each frame;
    // without it the clip is measured anew. The minimum of 1 keeps an empty clip from giving a
    // loop of length 0, by which fmod is undefined.
    const int64_t last = clip.cachedData && clip.cachedData->lastFrames ? clip.cachedData->lastFrames->lastGloballyVisibleFrame
                                                                        : clip.getLastFrames(resources).lastGloballyVisibleFrame;
    return std::max<int64_t>(last, 1);
}

// Stays in double, since a count of passes may be too large for an integer; comparing with 0 also
// holds for negative numbers, where fmod gives -1.
bool symbol_layer::isOdd(double wholeNumber) { return std::fmod(wholeNumber, 2.0) != 0; }

double symbol_layer::playedClipFrames(const SymbolLayer& layer, double elapsed, double clipFps, double parentFps) {
    // Ten frames of a 24 fps parent play 5 frames of a 12 fps clip at its own rate, and 10
    // otherwise.
    return layer.useOwnFrameRate ? elapsed * (clipFps / parentFps) : elapsed;
}

symbol_layer::FreePlayStart symbol_layer::freePlayStart(const SymbolLayer& layer, double clipFps, double parentFps) {
    const FreePlayStart plain{0, layer.time};
    if (!layer.useOwnFrameRate || layer.timeLeadIn <= 0) return plain;
    // With time 10, a lead-in of 5 and a 12 fps clip in a 24 fps parent, 5 · 0.5 = 2.5 is cut to
    // 2, so play starts at local frame -5 on clip frame 8 and reaches 10.5 at local frame 0.
    const int64_t whole = frameToInt(std::trunc(playedClipFrames(layer, double(layer.timeLeadIn), clipFps, parentFps)));
    int64_t value = 0;
    // A lead-in that would begin before clip frame 1, or overflow, is dropped as a whole and not
    // shortened.
    if (__builtin_sub_overflow(layer.time, whole, &value) || value < 1) return plain;
    return {-layer.timeLeadIn, value};
}

symbol_layer::Playhead symbol_layer::playhead(const SymbolLayer& layer, int64_t localFrame, AnimationClip* embedded,
                                              const AnimationClip* parent, ResourceManager* resources) {
    Playhead at;
    int64_t l = localFrame;
    at.localFrame = l;
    at.start = {0, layer.time};

    // The time channel fixes the frame between keyframes and on them, and restarts free play
    // after the last one.
    const KeyframeChannelData* ti = timeChannel(layer.keyframes);
    if (ti) {
        const std::vector<int64_t>& values = *ti->values.as<int64_t>();
        const auto found = findKeyframeIndicesForTweeningWithPotentialLooping(ti->localFrames, ti->easingCurves, l);
        if (found && found->kind == KeyframeIndicesForTweening::Kind::pair) {
            const auto i = static_cast<size_t>(found->start), j = static_cast<size_t>(found->end);
            // Two keyframes on the same frame give a span of 0; the progress is then 0 and the
            // first one's value is used, with no division by zero.
            const double span = double(ti->localFrames[j]) - double(ti->localFrames[i]);
            const float p =
                span < 1 ? 0.0f : float(double(found->localFrame) - double(ti->localFrames[i])) / float(span);
            const float e = ti->easingCurves[i].ease(p);
            // With values 1 and 6 at frames 0 and 4 and a linear curve, local frame 1 gives 0.75 ·
            // 1 + 0.25 · 6 = 2.25, cut to clip frame 2. The timescale stays 0 because the channel,
            // not playback, sets the frame.
            const float x = (1 - e) * float(values[i]) + e * float(values[j]);
            at.clipFrame = std::max<double>(std::trunc(double(x)), 1);
            at.localFrame = l = found->localFrame;
            at.fixed = true;
        } else if (found) {
            const auto i = static_cast<size_t>(found->index());
            const int64_t keyFrame = ti->localFrames[i];
            // From here on l is the frame after the channel's own looping, so the comparison with
            // the keyframe and the free play below both count from it.
            at.localFrame = l = found->localFrame;
            at.start.value = values[i];
            // Past the keyframe, free play starts again from its frame and value, unless its curve
            // is hold, which freezes the value. On or before the keyframe its value is shown as it
            // is.
            if (keyFrame < l) {
                at.start.localFrame = keyFrame;
                if (ti->easingCurves[i].rawType() == EasingCurveRawType::hold) {
                    at.clipFrame = double(std::max<int64_t>(values[i], 1));
                    at.fixed = true;
                }
            } else {
                at.clipFrame = double(values[i]);
                at.fixed = true;
            }
        }
    }
    // Without both clips there are no frame rates to play by. A frame fixed by the time channel is
    // still returned, otherwise clipFrame stays none.
    if (!embedded || !parent) {
        at.start.value = std::max<int64_t>(at.start.value, 1);
        return at;
    }
    const double parentFps = parent->data.fps;
    const double clipFps = embedded->data.fps;
    // The lead-in applies only without a time channel; with one, the keyframe has already set the
    // start.
    if (!ti) at.start = freePlayStart(layer, clipFps, parentFps);
    at.start.value = std::max<int64_t>(at.start.value, 1);
    if (at.fixed) return at;

    // Free play from the start value, looped over the clip's length.
    if (l < at.start.localFrame) {
        at.clipFrame = double(at.start.value);
        return at;
    }
    double n =
        playedClipFrames(layer, double(l) - double(at.start.localFrame), clipFps, parentFps) + double(at.start.value);
    // How fast the clip runs against its own rate: a 12 fps clip that advances one frame per frame
    // of a 24 fps parent plays at 24 / 12 = 2 times its speed.
    const double k = layer.useOwnFrameRate ? 1 : parentFps / clipFps;
    at.timescale = k;
    if (layer.loop.enabled) {
        const int64_t length = loopLength(*embedded, resources);
        const double len = double(length);
        // Counted from 0 for the modulo and moved back to 1-based frames afterwards: in a loop of
        // 8, n = 9 gives x = 8, remainder 0 and frame 1.
        const double x = n - 1;
        if (layer.loop.mode == LoopMode::normal) {
            n = std::fmod(x, len) + 1;
        } else if (length > 1) {
            // With 4 frames the order is 1 2 3 4 3 2 and then 1 again. At x = 4 the remainder is 1
            // in pass 1, which is odd, so the frame is 4 - 1 = 3 and the timescale is negative.
            const double r = std::fmod(x, len - 1);
            const bool backwards = isOdd(std::trunc(x / (len - 1)));
            n = backwards ? len - r : r + 1;
            at.timescale = backwards ? -k : k;
        } else {
            // A clip of one frame has no steps to divide by, so the frame stays 1 and only the
            // direction alternates with each frame played.
            n = 1;
            at.timescale = isOdd(std::round(x)) ? -k : k;
        }
        at.loopLength = length;
    }
    at.clipFrame = n;
    return at;
}

void SymbolLayer::update(LayerUpdateContext& context) {
    const int64_t frame = context.localFrame;
    float evaluatedOpacity = opacity;
    if (keyframes) keyframes->getTweenedKeyframe(KeyframeChannel::channel("op"), frame, evaluatedOpacity);
    const Transform evaluatedTransform = getTweened(transform, keyframes, frame);
    const RenderDataServices* services = context.services;
    const std::shared_ptr<AnimationClip> embedded =
        services && services->animationClips ? services->animationClips->get(clip, context.projectId) : nullptr;
    const std::shared_ptr<AnimationClip> parent = context.clip.lock();
    // The playhead is worked out before the layer's render data is opened, so the callback below
    // only stores results and then brings the clip's set up to date.
    const symbol_layer::Playhead at =
        symbol_layer::playhead(*this, frame, embedded.get(), parent.get(), services ? services->resources : nullptr);

    context.renderData.withRenderData<SymbolRD>(id(), [&](SymbolRD& d) {
        d.opacity = evaluatedOpacity;
        d.transform = evaluatedTransform;
        // Skinning is cleared at each update and set again by updateSkinning, which must therefore
        // run later; a layer that bones no longer move falls back to its plain transform.
        d.skinnedTransform.reset();
        d.skinningAtPivot = AffineTransform::identity;
        d.skinnedByOwnBones = false;
        d.loop = Loop{std::nullopt, std::nullopt, loop.enabled, loop.mode};
        // The length used here is stored with the loop, so that rendering between frames wraps at
        // the same place.
        if (at.loopLength) {
            d.loop.start = 1;
            d.loop.end = *at.loopLength;
        }
        d.startFrameLocalFrame = at.start.localFrame;
        d.startFrameValue = at.start.value;
        d.localFrame = at.localFrame;
        d.useOwnFrameRate = useOwnFrameRate;
        // Cleared here and set by withPropertyModificationContext, so modifiers have to run after
        // the update or their frame is lost.
        d.frameWasOverwrittenByModifier = false;
        // A frame left from an earlier evaluation stays when nothing sets one.
        if (at.clipFrame) {
            d.clipFrame = *at.clipFrame;
            d.clipTimescale = at.timescale;
        }
        d.clipFrame = std::max(d.clipFrame, 1.0);
        updateClipRenderData(context, d);
    });
}

void SymbolLayer::updateClipRenderData(LayerUpdateContext& context, SymbolRD& d) const {
    // The set is keyed by the whole frame, so 6.25 and 6.75 share the set of frame 6; the fraction
    // stays in clipFrame.
    const RenderDataSetHandle handle{clip.id, symbol_layer::frameToInt(d.clipFrame), context.renderData.realtime(),
                                     std::nullopt, true};
    d.clipRenderDataHandle = handle;
    const RenderDataServices* services = context.services;
    // The handle is stored even when nothing can be updated. The check of the enclosing clips
    // keeps a clip that contains itself from updating without end.
    if (context.parentClipIds.contains(clip.id) || !services || !services->renderDataSets) return;
    const std::shared_ptr<RenderDataSet> embedded = context.renderData.getDependent(handle, *services->renderDataSets);
    embedded->updateIfNecessary(*services, context.projectId, context.parentClipIds, std::nullopt);
}

void SymbolLayer::updateSkinning(LayerUpdateContext& context, const SkinningData& skinningData) {
    if (context.clip.expired()) return;
    context.renderData.withAllRenderData<SymbolRD>(id(), [&](AllRenderData<SymbolRD>& all) {
        // Bones start from the transform evaluated for this frame, not from the stored one, so
        // keyframes and bones add up.
        Transform skinned = all.renderData.transform;
        const std::optional<AffineTransform> map =
            BoneEffect::updateLayerTransformForSkinning(id(), context, skinningData, all.transforms.parentToWorld, skinned);
        all.renderData.skinnedTransform = skinned;
        all.renderData.skinningAtPivot = map.value_or(AffineTransform::identity);
        all.renderData.skinnedByOwnBones = skinningData.rootLayer == id();
    });
}

void SymbolLayer::withPropertyModificationContext(LayerUpdateContext& context,
                                                  const std::function<void(const PropertyModifier&)>& body) const {
    RenderDataSet& set = context.renderData;
    // The frame is remembered so that a modifier of the clip frame can be told from one of another
    // property. The new value is raised to 1 before the comparison, so setting 0 on a layer
    // already at 1 counts as no change.
    const double before = set.withRenderData<SymbolRD>(id(), [](SymbolRD& d) { return d.clipFrame; });
    withLayerPropertyModificationContext(*this, set, body);
    set.withRenderData<SymbolRD>(id(), [&](SymbolRD& d) {
        d.clipFrame = std::max(d.clipFrame, 1.0);
        if (d.clipFrame == before) return;
        // The flag makes renderFrame take this frame as it is, without free play or loop, and the
        // clip's set has to follow because its handle names the old frame.
        d.frameWasOverwrittenByModifier = true;
        updateClipRenderData(context, d);
    });
}

// Looks for an equivalent local frame, not below lowerBound, at which the layer shows the same
// clip frame, and gives back frame itself when it finds none. At equal frame rates, with time 1
// and a normal loop of 8, frame 19 shows clip frame 4, as frame 3 does, so the result is 3.
int64_t SymbolLayer::getClipFrame(int64_t frame, int64_t lowerBound, const GUID& projectId, AnimationClipManager& clips,
                                  double parentFps, ResourceManager* resources) const {
    int64_t start = 0;
    int64_t startValue = time;
    if (const KeyframeChannelData* ti = symbol_layer::timeChannel(keyframes)) {
        start = ti->localFrames.back();
        startValue = ti->values.as<int64_t>()->back();
        // Before the last keyframe the channel decides the frame, so no repetition can be assumed.
        if (frame < start) return frame;
    } else if (frame < 0) {
        return frame;
    }
    const std::shared_ptr<AnimationClip> embedded = clips.get(clip, projectId);
    if (!embedded) return frame;
    const double clipFps = embedded->data.fps;
    if (!symbol_layer::timeChannel(keyframes)) {
        const symbol_layer::FreePlayStart played = symbol_layer::freePlayStart(*this, clipFps, parentFps);
        start = played.localFrame;
        startValue = played.value;
    }
    const double length = double(symbol_layer::loopLength(*embedded, resources));
    const double a = loop.start && *loop.start >= 2 ? double(*loop.start) : 1;
    // last is at least a, which keeps width at 1 or more and the modulo defined.
    const double last = std::max(length, a);
    const double width = last - a + 1;

    // The clip frame shown at local frame f and the signed step per local frame there.
    const auto clipFrameAt = [&](int64_t f, double& step) {
        double shown =
            symbol_layer::playedClipFrames(*this, double(f) - double(start), clipFps, parentFps) + double(startValue);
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
        // Without a loop, a frame whose clip frame lies within the clip's length stands for
        // itself.
        if (length >= std::trunc(shown)) return frame;
        double n = (length - double(startValue) + 1) / step;
        if (useOwnFrameRate && clipFps > 0) n += std::ceil(parentFps / clipFps);
        return std::max(lowerBound, saturatingAdd(start, symbol_layer::frameToInt(n)));
    }
    // The clip frames in one round: a clip of 4 gives 4 in the normal mode and 2 · 4 - 2 = 6 back
    // and forth. The minimum of 1 covers a clip of one frame, where the second formula gives 0.
    const double period = std::max(loop.mode == LoopMode::normal ? length : 2 * length - 2, 1.0);
    const double speed = std::abs(step);
    // Adding one period before the modulo covers a loop that has wrapped below its start value:
    // from 6 in a loop of 8, clip frame 2 gives 2 + 8 - 6 = 4 frames after the start.
    int64_t n = saturatingAdd(
        start, symbol_layer::frameToInt(std::round(std::fmod(shown + period - double(startValue), period) / speed)));
    if (n < lowerBound) {
        const double localPeriod = period / speed;
        // Moves the candidate on by whole periods until it reaches the bound: with n = 3, a period
        // of 8 and a bound of 5, one period gives 11, which shows the same clip frame.
        const double periods = std::ceil((double(lowerBound) - double(n)) / localPeriod);
        n = saturatingAdd(n, symbol_layer::frameToInt(periods * localPeriod));
        // Frames too far apart for a double to tell whole periods.
        if (n < lowerBound) return frame;
    }
    double ignored = 1;
    // The candidate is a rounded estimate, so the frame it shows is worked out again and must
    // match exactly. Only the clip frame is compared, not the direction of play; below the start
    // the start value is shown.
    const double again = n < start ? double(startValue) : clipFrameAt(n, ignored);
    return again == shown ? n : frame;
}

}  // namespace pemlark
