// The audio clip layer: its stored form and channel, the update that prepares each frame's
// sample window, chunks and gains, and the mix into the queue's audio buffer.
#include "engine/model/layers/audio/AudioClipLayer.hpp"

#include "engine/core/EasingCurve.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/media/AudioBuffer.hpp"
#include "engine/media/AudioChunk.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/keyframes/KeyframeLookup.hpp"
#include "engine/model/layers/DrawingSplitEditor.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/layers/audio/AudioClipLayer+Properties.hpp"
#include "engine/model/legacy/LegacyLayerDecoding+Audio.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/json/Codec.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace pemlark {
namespace {

using AudioRD = AudioClipLayer::RenderData;

// The keyframes of the Float channel "v", when the layer has a usable one.
struct VolumeKeys {
    // Three parallel views into the layer's own keyframe data: entry k of each belongs to keyframe
    // k. They hold only while that data is neither changed nor freed.
    std::span<const int64_t> frames;
    std::span<const EasingCurve> easings;
    std::span<const float> levels;
};

// An engaged result has at least one keyframe and equal lengths, which lets the callers take
// size() − 1 and levels[0] unchecked. Without one they fall back to the layer's constant volume.
std::optional<VolumeKeys> volumeKeys(const AudioClipLayer& layer) {
    if (!layer.keyframes) return std::nullopt;
    const KeyframeChannelData* d = layer.keyframes->get(KeyframeChannel::channel("v"));
    if (!d || d->localFrames.empty()) return std::nullopt;
    const std::vector<float>* levels = d->values.as<float>();
    // Arrays of different lengths are damaged data: the channel is not used.
    if (!levels || levels->size() != d->localFrames.size() || d->easingCurves.size() != d->localFrames.size())
        return std::nullopt;
    return VolumeKeys{d->localFrames, d->easingCurves, *levels};
}

// The level between keyframes k and k + 1 at eased progress t of the segment.
float segmentLevel(const VolumeKeys& keys, size_t k, double t) {
    // The easing stored with keyframe k shapes the segment that leaves it, and k + 1 must exist.
    // The blend is made in decibels, before gain(): from −20 to 0 at eased progress 0.25 gives
    // −15.
    const float e = keys.easings[k].ease(static_cast<float>(t));
    return keys.levels[k + 1] * e + keys.levels[k] * (1 - e);
}

// The sample frame of the source at a clip frame: rate × (frame + offset − start) ÷ fps,
// truncated; none when it has no Int value or the frame rate is not positive.
std::optional<int64_t> sourceSample(double samplingRate, double frame, int64_t startOffset, int64_t drawingStart,
                                    float fps) {
    // At 48000 samples per second and 25 fps, frame 30 of a drawing that starts at 10, with offset
    // 5, gives 48000 × 25 ÷ 25 = sample 48000.
    const double rate = static_cast<double>(fps);
    // Written as a negation so that a NaN rate is refused along with zero and negative ones.
    if (!(rate > 0)) return std::nullopt;
    const double value =
        std::trunc(samplingRate * (frame + static_cast<double>(startOffset) - static_cast<double>(drawingStart)) / rate);
    // Far inside the Int range, so that first + count − 1 cannot overflow either.
    if (!std::isfinite(value) || std::abs(value) >= 4.0e18) return std::nullopt;
    return static_cast<int64_t>(value);
}

// The chunk handles covering a range of the source: captured and released around the request;
// none when the source cannot be had.
std::vector<AudioChunkHandle> chunksOf(const ResourceHandlePtr& source, const AudioRangeDescriptor& range,
                                       ResourceManager& resources) {
    const std::shared_ptr<Resource> clip = resources.tryGetAndCapture(source, false);
    if (!clip) return {};
    std::vector<AudioChunkHandle> chunks;
    // A resource that provides no chunks yields an empty list, but it was captured all the same
    // and has to reach the release below.
    if (const auto* provider = dynamic_cast<const AudioChunkProvider*>(clip.get()))
        chunks = provider->getChunkHandles(range);
    resources.release(clip);
    return chunks;
}

}  // namespace

float AudioClipLayer::gain(float decibels) {
    // Silence is an exact 0, where the power formula would leave a small remainder. Above that
    // level 0 dB gives 1 and −20 dB gives 0.1.
    if (decibels <= SILENCE_LEVEL) return 0;
    return std::pow(10.0f, decibels / 20.0f);
}

ResourceHandlePtr AudioClipLayer::sourceHandle() const {
    // The video clip wins when both are set. update() tests videoClip first as well when it labels
    // the range, so label and source id agree.
    if (videoClip) return std::make_shared<VideoClipHandle>(*videoClip);
    if (audioClip) return std::make_shared<AudioClipHandle>(*audioClip);
    return nullptr;
}

// One gain for each of the n samples of a single clip frame, or none when the level is a constant
// 0 dB. render() then mixes the samples without gains.
std::optional<std::vector<float>> AudioClipLayer::gainsOfFrame(int64_t localFrame, int64_t n) const {
    const size_t count = static_cast<size_t>(std::max<int64_t>(n, 0));
    const auto constant = [count](float level) -> std::optional<std::vector<float>> {
        if (level == 0) return std::nullopt;
        return std::vector<float>(count, gain(level));
    };
    const std::optional<VolumeKeys> keys = volumeKeys(*this);
    if (!keys) return constant(volume);
    const auto r = findKeyframeIndicesForTweeningWithPotentialLooping(keys->frames, keys->easings, localFrame);
    if (!r) return constant(volume);
    const size_t k = static_cast<size_t>(r->start);
    const size_t last = keys->frames.size() - 1;
    const bool single = r->kind == KeyframeIndicesForTweening::Kind::single;
    // Past the last keyframe or before the first the level is held. The first test also guarantees
    // that keyframe k + 1 exists for the code below.
    if (k >= last || (single && r->localFrame < keys->frames[k])) return constant(keys->levels[std::min(k, last)]);
    // A single elsewhere stands for the segment from its keyframe, taken at the keyframe's frame.
    const double f = single ? static_cast<double>(keys->frames[k]) : static_cast<double>(r->localFrame);
    const double fk = static_cast<double>(keys->frames[k]);
    const double span = static_cast<double>(keys->frames[k + 1]) - fk;
    // One sample's share of a clip frame. With keyframes at 10 and 20, frame 15 and n = 4, t runs
    // 0.5, 0.525, 0.55, 0.575; frame 16 then starts at 0.6, so the ramp has no step between
    // frames.
    const double step = 1.0 / static_cast<double>(std::max<int64_t>(n, 1));
    std::vector<float> gains(count);
    for (size_t i = 0; i < count; ++i) {
        // Frames that do not ascend leave no segment: the later keyframe's level holds.
        const double t = span > 0 ? (f - fk + static_cast<double>(i) * step) / span : 1.0;
        gains[i] = gain(segmentLevel(*keys, k, t));
    }
    return gains;
}

// Gains for a window that may span several clip frames. It walks the frames from localFrame on and
// appends each one's samples until count is reached. An empty result for a constant 0 dB means no
// change to render().
std::vector<float> AudioClipLayer::gainsOfWindow(int64_t localFrame, int64_t n, double samplesPerFrame) const {
    const size_t count = static_cast<size_t>(std::max<int64_t>(n, 0));
    const std::optional<VolumeKeys> keys = volumeKeys(*this);
    if (!keys) return volume == 0 ? std::vector<float>{} : std::vector<float>(count, gain(volume));
    std::vector<float> gains;
    gains.reserve(count);
    // A rate that is zero, negative or not finite, as a frame rate of 0 would give, counts as one
    // sample per frame, which keeps the divisions below defined.
    const double v = samplesPerFrame > 0 && std::isfinite(samplesPerFrame) ? samplesPerFrame : 1.0;
    const double perFrame = std::ceil(v);
    // Clip frames needed to cover the window, rounded up: 1000 samples at 800 per frame need 2.
    // The cap keeps the conversion to an integer within range.
    const int64_t frames = static_cast<int64_t>(std::min(std::ceil(static_cast<double>(count) / v), 4.0e18));
    const size_t last = keys->frames.size() - 1;
    constexpr size_t NO_SEGMENT = SIZE_MAX;
    size_t previousSegment = NO_SEGMENT;  // the segment of the previous frame
    double previousEnd = 0;
    for (int64_t i = 0; i <= frames && gains.size() < count; ++i) {
        const auto r = findKeyframeIndicesForTweeningWithPotentialLooping(keys->frames, keys->easings, localFrame + i);
        if (!r) break;
        const size_t k = static_cast<size_t>(r->start);
        const bool single = r->kind == KeyframeIndicesForTweening::Kind::single;
        if (k >= last) {
            // Nothing changes after the last keyframe, so its level fills the whole rest of the
            // window at once.
            gains.resize(count, gain(keys->levels[last]));
            break;
        }
        if (single && r->localFrame < keys->frames[k]) {
            // Before the first keyframe: its level, for one frame's samples.
            const size_t add = std::min(count - gains.size(), static_cast<size_t>(perFrame));
            gains.insert(gains.end(), add, gain(keys->levels[k]));
            // The next frame has to work out its position in its segment afresh, as no segment
            // samples precede it.
            previousSegment = NO_SEGMENT;
            continue;
        }
        const double fk = static_cast<double>(keys->frames[k]);
        const double at = single ? fk : static_cast<double>(r->localFrame);
        // The segment's length in samples; o below is the position in it where this frame begins.
        const double segment = v * (static_cast<double>(keys->frames[k + 1]) - fk);
        // Within the previous frame's segment, counting goes on where that frame stopped, so
        // rounding leaves no gap or overlap. With 1837.5 samples per frame and keyframes at 0 and
        // 10, the segment has 18375 samples: frames 0 to 8 add 1838 each, 16542 together, and
        // frame 9 adds the remaining 1833.
        const double o = previousSegment == k ? previousEnd : (fk < at ? v * (at - fk) : 0.0);
        const double frameCount = std::trunc(std::min(segment - o, perFrame));
        previousSegment = k;
        previousEnd = o;
        // A segment shorter than one frame adds nothing for this frame.
        if (!(segment > 0) || frameCount < 1) continue;
        for (int64_t j = 0; j < static_cast<int64_t>(frameCount); ++j)
            gains.push_back(gain(segmentLevel(*keys, k, (o + static_cast<double>(j)) / segment)));
        previousEnd = o + frameCount;
    }
    // The list always holds one gain per sample: what is still missing holds the last level.
    const float hold = gains.empty() ? gain(keys->levels[0]) : gains.back();
    // This also trims, since the last frame is appended whole: at 800 samples per frame, a window
    // of 1000 has collected 1600 by now.
    gains.resize(count, hold);
    return gains;
}

// Works out the source window, its chunk handles and the gains for the current frame, and stores
// them in the render data under the layer's id, where render() picks them up. The samples
// themselves are fetched only there.
void AudioClipLayer::update(LayerUpdateContext& context) {
    const int64_t n = context.audioFrameCount;
    const ResourceHandlePtr source = sourceHandle();
    const std::shared_ptr<AnimationClip> owner = context.clip.lock();
    // No sample to play: the range first…first − 1 would be empty.
    if (n <= 0 || !source || !drawingId || !owner) return;
    const std::shared_ptr<AnimationDrawing> drawing = owner->drawings[*drawingId];
    if (!drawing) return;
    // The source position is taken from the clip frame, from which sourceSample subtracts the
    // drawing's start; the gains below take the local frame, in which the keyframes are given.
    const std::optional<int64_t> first =
        sourceSample(context.audioOutputSettings.samplingRate, static_cast<double>(context.currentFrame), startOffset,
                     drawing->start, owner->data.fps);
    if (!first) return;
    // Both ends of the range are inclusive: first = 48000 and n = 1024 give 48000 to 49023.
    const AudioRangeDescriptor range{videoClip ? AudioChunkParentClipType::video : AudioChunkParentClipType::audio,
                                     source->id(), AudioFrameRange{*first, *first + n - 1},
                                     context.audioOutputSettings};
    ResourceManager* resources = context.services ? context.services->resources : nullptr;
    // Without a resource manager the list stays empty, but the range and the gains are still
    // stored.
    std::vector<AudioChunkHandle> chunks = resources ? chunksOf(source, range, *resources) : std::vector<AudioChunkHandle>{};
    std::optional<std::vector<float>> gains = gainsOfFrame(context.localFrame, n);
    context.renderData.withRenderData<AudioRD>(id(), [&](AudioRD& d) {
        d.clipHandle = source;
        d.audioRange = range;
        d.chunks = std::move(chunks);
        // The reset matters: without it, a frame that needs no gains would be mixed with those of
        // an earlier one.
        if (gains) d.volumeChange = AudioRD::VolumeChange{std::move(*gains)};
        else d.volumeChange.reset();
    });
}

// Mixes this layer's sound into the queue's audio buffer and draws nothing. Whatever is missing,
// be it the buffer, the animation context, prepared data or the drawing, ends the call with the
// buffer untouched.
void AudioClipLayer::render(const LayerRenderContext& context, const LayerRenderOverrideContext*,
                            RenderQueue& queue) const {
    AudioBuffer* out = queue.audioBuffer.get();
    const AnimationRenderContext* animation = context.animationRenderContext;
    if (!out || !animation || !context.renderData) return;
    const int64_t n = animation->audioFrameCount;
    // Sound is mixed only at normal speed.
    if (n <= 0 || std::abs(animation->timeScale - 1) >= 0.0001) return;
    // The spelled-out return type makes the lambda return a reference; a deduced one would copy
    // the render data with its chunk list and gains.
    const AudioRD& d = context.renderData->withRenderData<AudioRD>(id(), [](AudioRD& x) -> const AudioRD& { return x; });
    if (!d.audioRange || !d.clipHandle) return;
    const GUID& sourceId = d.clipHandle->id();
    // A source marked as deleted falls silent at once, even if its chunk handles were already
    // prepared.
    if (context.projectResources &&
        context.projectResources->deletedResourceIds.update([&](const std::unordered_set<GUID>& ids) { return ids.contains(sourceId); }))
        return;
    const std::shared_ptr<AnimationClip> owner = animation->clip.lock();
    if (!drawingId || !owner) return;
    const std::shared_ptr<AnimationDrawing> drawing = owner->drawings[*drawingId];
    ResourceManager* resources =
        context.resourceManager ? context.resourceManager : animation->services ? animation->services->resources : nullptr;
    if (!drawing || !resources) return;

    // The window: the update's, unless it is shorter than asked or the frame lies between two.
    const AudioFrameRange& prepared = d.audioRange->frameRange;
    int64_t first = prepared.lowerBound;
    int64_t rangeEnd = prepared.upperBound;
    const std::vector<AudioChunkHandle>* chunks = &d.chunks;
    std::vector<AudioChunkHandle> ownChunks;
    // update() works from whole frames and its own sample count. If it prepared 800 samples and
    // 1024 are asked for, or the frame is 12.5, the window is computed again from the exact frame
    // and the output buffer's rate.
    if (prepared.upperBound - prepared.lowerBound + 1 < n || animation->frame != std::floor(animation->frame)) {
        const std::optional<int64_t> start =
            sourceSample(out->samplingRate(), animation->frame, startOffset, drawing->start, owner->data.fps);
        if (!start) return;
        first = *start;
        rangeEnd = first + n - 1;
        // The copy keeps the clip type, source id and output settings; only the sample range
        // changes.
        AudioRangeDescriptor range = *d.audioRange;
        range.frameRange = {first, rangeEnd};
        ownChunks = chunksOf(d.clipHandle, range, *resources);
        chunks = &ownChunks;
    }
    // A prepared window longer than asked is cut to n samples: 48000 to 49023 with n = 800 ends at
    // 48799.
    const int64_t lastWanted = std::min(first + n - 1, rangeEnd);

    // The gains: the update's when they cover the window, else worked out again for it.
    std::vector<float> ownGains;
    // Views either the render data or ownGains, which is declared outside the branches so that it
    // outlives the view. It stays empty when update() stored no gains, and the samples are then
    // added unscaled.
    std::span<const float> gains;
    if (d.volumeChange && static_cast<int64_t>(d.volumeChange->volumeFactors.size()) >= n) {
        gains = d.volumeChange->volumeFactors;
    } else if (d.volumeChange) {
        const double samplesPerFrame = out->samplingRate() / static_cast<double>(owner->data.fps);
        // Keyframes count from the drawing's start, so the clip frame is made local before the
        // lookup.
        ownGains = gainsOfWindow(animation->currentFrame - drawing->start, n, samplesPerFrame);
        gains = ownGains;
    }

    // Each chunk fills its own part of the window, whatever the chunks before it held.
    const bool async = context.realtimePlayback;  // playback never waits for a decoder
    for (const AudioChunkHandle& handle : *chunks) {
        const AudioFrameRange& r = handle.descriptor().frameRange;
        if (r.upperBound < first || r.lowerBound > lastWanted) continue;
        const int64_t spanStart = std::max(first, r.lowerBound);
        const int64_t spanEnd = std::min(lastWanted, r.upperBound);
        // Two offsets for the same sample: at counts from the start of the window, from below
        // counts from the start of the chunk. For the window 48000 to 49023 and a chunk starting
        // at 48500 and reaching past the end, at is 500, from is 0 and 524 samples are wanted.
        const int64_t at = spanStart - first;
        const std::shared_ptr<AudioChunk> chunk = resources->tryGetAndCapture(std::make_shared<AudioChunkHandle>(handle), async);
        // A chunk that cannot be had leaves its stretch of the buffer as it was, and the later
        // chunks still land in their places.
        if (!chunk) continue;
        const AudioBuffer& samples = chunk->audioBuffer();
        const int64_t from = spanStart - r.lowerBound;
        // The chunk may hold fewer valid samples than its range names, and the output buffer may
        // end early, so the count can drop to zero or below.
        const int64_t count = std::min({spanEnd - spanStart + 1, samples.validFrameCount() - from, out->frameCapacity() - at});
        if (count > 0) {
            std::optional<std::span<const float>> frameGains;
            // Gains are indexed by window position, not chunk position. There are at least n of
            // them and at is below n, so the view never starts past their end.
            if (!gains.empty()) frameGains = gains.subspan(static_cast<size_t>(at));
            out->add(samples, from, count, at, frameGains);
        }
        // Stands outside the count test because a captured chunk has to be released even when
        // nothing of it was mixed.
        resources->release(*chunk);
    }
}

// Shifts the source offset so that the later part goes on where the earlier one stops. For a
// drawing at 10 with offset 0 and a part that starts 15 frames later, clip frame 25 was at source
// frame 25 + 0 − 10 = 15, and with the new offset is at 25 + 15 − 25 = 15.
void AudioClipLayer::updateLayerAfterDrawingSplit(int64_t offset, const BaseLayer& originalLayer,
                                                  DrawingSplitEditor& editor) {
    BaseLayer::updateLayerAfterDrawingSplit(offset, originalLayer, editor);
    // A damaged record's offset near the ends of the Int range stops there.
    int64_t moved = 0;
    if (__builtin_add_overflow(startOffset, offset, &moved))
        moved = offset > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    // The change goes through the editor with the registered property, not straight into the
    // field, so that it takes part in undo.
    editor.edit("action.layer_content_retime", *this, audioClipLayerProperties().startOffset, moved);
}

std::vector<KeyframeChannel> AudioClipLayer::getChannelsForTimeline() const { return {KeyframeChannel::channel("v")}; }

KeyframePropertyRefPtr AudioClipLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    if (channel.kind != KeyframeChannel::Kind::channel || channel.name != "v") return nullptr;
    // One reference serves all layers, since its accessors receive the layer they work on. The
    // render data accessors are stubs: the volume reaches the mix as gains computed from the
    // keyframes, not as a value kept there.
    static const KeyframePropertyRefPtr volumeRef = std::make_shared<KeyframePropertyFloatRef<AudioClipLayer>>(
        KeyframeChannel::channel("v"), [](const AudioClipLayer& l) { return l.volume; },
        [](AudioClipLayer& l, float v) { l.volume = v; }, [](AudioRD&) { return 0.0f; }, [](AudioRD&, float) {});
    return volumeRef;
}

std::optional<std::string> AudioClipLayer::getChannelName(const KeyframeChannel& channel) const {
    if (channel.kind != KeyframeChannel::Kind::channel || channel.name != "v") return std::nullopt;
    return localized("property.volume");
}

void AudioClipLayer::withPropertyModificationContext(LayerUpdateContext& context,
                                                     const std::function<void(const PropertyModifier&)>& body) const {
    withLayerPropertyModificationContext(*this, context.renderData, body);
}

void AudioClipLayer::encode(json::Value& o) const {
    BaseLayer::encode(o);
    // Here the key v holds the format version; the volume goes under vo, although its keyframe
    // channel is also named v.
    o.set("v", json::Value(CURRENT_VERSION));
    if (videoClip) o.set("vC", json::encode(*videoClip));
    if (audioClip) o.set("aC", json::encode(*audioClip));
    // Volume and offset are left out when 0, so a reader has to take a missing key as 0.
    if (volume != 0) o.set("vo", json::Value(volume));
    if (startOffset != 0) o.set("sO", json::Value(startOffset));
}

Status AudioClipLayer::decode(const json::Value& o) {
    if (!o.isObject()) return Error::invalid("AudioClipLayer: expected an object");
    auto version = json::field<int64_t>(o, "v");
    if (!version) return version.error();
    // The version is checked before any field is read, since it decides which layout the rest is
    // in.
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    if (*version == 1) {
        // In version 1 the base fields are decoded first, because the legacy reader is handed this
        // layer along with the object.
        PEMLARK_TRY(BaseLayer::decode(o));
        auto fields = decodeLegacyAudioClipLayer(*this, o);
        if (!fields) return fields.error();
        videoClip = std::move(fields->videoClip);
        audioClip = std::move(fields->audioClip);
        startOffset = fields->startOffset;
        return {};
    }
    auto video = json::optionalField<VideoClipHandle>(o, "vC");
    if (!video) return video.error();
    auto audio = json::optionalField<AudioClipHandle>(o, "aC");
    if (!audio) return audio.error();
    // Both handles are parsed before either is assigned, so an error in one leaves both as they
    // were.
    videoClip = std::move(*video);
    audioClip = std::move(*audio);
    PEMLARK_TRY(stored::readIfPresent(o, "vo", volume));
    PEMLARK_TRY(stored::readIfPresent(o, "sO", startOffset));
    return BaseLayer::decode(o);
}

}  // namespace pemlark
