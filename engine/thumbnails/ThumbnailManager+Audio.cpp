/*
 * Refreshes the waveform picture of one audio segment. The segment number, frame rate and zoom are
 * turned into a range of samples, the clip's chunks for that range are drawn on a background
 * queue, and the result is stored with the fps and zoom it was drawn for. The clip is captured
 * before drawing, and every exit after that has to release it and finish the refresh.
 */
#include "engine/media/AudioChunk.hpp"
#include "engine/media/AudioChunkHandle.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/media/WaveformRenderer.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager+Publish.hpp"
#include "platform/image/SharedImage.hpp"

#include <cmath>
#include <limits>

namespace pemlark {

namespace {

// A double that converts to int64_t without overflow (truncated).
bool fitsInt64(double v) { return std::isfinite(v) && v >= -0x1p63 && v < 0x1p63; }

bool positiveAndFinite(double v) { return std::isfinite(v) && v > 0; }

// The clip, captured, viewed as the provider of its sound; null (nothing captured) when it is
// not to be had.
struct HeldSoundClip {
    // Keeps the object alive that provider points into; a holder with a provider owes the resource
    // manager one release.
    std::shared_ptr<Resource> resource;
    const AudioChunkProvider* provider = nullptr;
};

HeldSoundClip holdSoundClip(ResourceManager& resources, const ResourceHandlePtr& clipHandle) {
    std::shared_ptr<Resource> resource = resources.tryGetAndCapture(clipHandle, false);
    if (!resource) return {};
    const auto* provider = dynamic_cast<const AudioChunkProvider*>(resource.get());
    // A resource that provides no sound is released here, so callers release only when provider is
    // set.
    if (!provider) {
        resources.release(*resource);
        return {};
    }
    return {std::move(resource), provider};
}

}  // namespace

// Example: 48000 Hz at 24 fps is 2000 samples per frame. If the picture spans 10 frames, a segment
// has 20000 samples and segment 3 covers 60000 to 79999. A clip of one second ends at 48000,
// before that segment starts, which the caller takes as nothing to draw.
std::optional<ThumbnailManager::AudioSegmentRange> ThumbnailManager::audioSegmentRange(double samplingRate, float fps,
                                                                                       double widthPerVisualFrame,
                                                                                       int64_t segment,
                                                                                       double duration) {
    if (!positiveAndFinite(samplingRate) || !positiveAndFinite(fps) || !positiveAndFinite(widthPerVisualFrame) ||
        segment < 0)
        return std::nullopt;
    const double samplesPerSegment =
        (samplingRate / static_cast<double>(fps)) *
        (static_cast<double>(AudioLayerSegmentThumbnail::size.x) / widthPerVisualFrame);
    // Multiplying the unrounded length keeps rounding errors from adding up over segments, and
    // rounding the count up leaves no gaps. With 2.5 samples per segment the ranges are 0–2, 2–4
    // and 5–7: neighbours may share a sample.
    const double first = samplesPerSegment * static_cast<double>(segment);
    const double count = std::ceil(samplesPerSegment);
    if (!fitsInt64(first) || !fitsInt64(count)) return std::nullopt;
    AudioSegmentRange range;
    range.firstSample = static_cast<int64_t>(first);
    int64_t end = 0;
    // Start and count each fit, but their sum may not, and signed overflow is undefined.
    if (__builtin_add_overflow(range.firstSample, static_cast<int64_t>(count), &end)) return std::nullopt;
    range.lastSample = end - 1;
    const double total = std::round(duration * samplingRate);
    // A duration that is not finite, or too long to count, sets no limit: the whole segment then
    // counts as having sound.
    const int64_t totalSamples = fitsInt64(total) ? static_cast<int64_t>(total) : range.lastSample;
    // The lower bound of 1 keeps segment 0 drawable even for a clip of zero length.
    range.lastSampleWithSound = std::max<int64_t>(1, std::min(range.lastSample, totalSamples));
    return range;
}

namespace {

// The refresh of one audio segment (a coroutine of internal linkage, so its frame may hold
// lambdas).
dispatch::MainTask refreshAudioSegment(std::shared_ptr<ThumbnailManager> self, AudioLayerSegmentThumbnailRequest key) {
    using Manager = ThumbnailManager;
    const auto refresh = thumbnailpublish::startRefresh(self, &ThumbnailManager::audioThumbnails, key);
    if (!refresh) co_return;
    const std::shared_ptr<ResourceManager>& resources = refresh->resources;
    const AudioLayerSegmentThumbnailHandle handle =
        AudioLayerSegmentThumbnail::handleForThumbnail(key.clipHandle, key.segment);
    const dispatch::MainTask acquiring = thumbnailpublish::acquireThumbnailForRefresh(refresh, handle);
    co_await acquiring;
    const std::shared_ptr<AudioLayerSegmentThumbnail> thumbnail = refresh->thumbnail;
    if (!thumbnail) co_return;

    // Stores fps and zoom together with the picture, since the check below relies on them to tell
    // whether it still fits.
    const auto store = [&](AudioLayerSegmentThumbnail::Image image) {
        thumbnail->setImage(std::move(image));
        thumbnail->setLastModifiedDate(Date::now());
    };

    // Only fps and zoom are compared, not dates. A record with a null picture matches too, so a
    // segment past the end of the sound is not worked out again.
    if (const std::optional<AudioLayerSegmentThumbnail::Image> image = thumbnail->image();
        image && image->fps == key.fps && image->widthPerVisualFrame == key.widthPerVisualFrame) {
        refresh->finish();
        co_return;
    }

    // Drawing the segment. A clip not to be had, or a request whose samples cannot be counted,
    // leaves the image as it is.
    auto holding = dispatch::inBackground(
        Manager::thumbnailTaskPriority, [resources, clipHandle = key.clipHandle] { return holdSoundClip(*resources, clipHandle); });
    const HeldSoundClip clip = co_await holding;
    if (!clip.provider) {
        refresh->finish();
        co_return;
    }
    // One copy of the settings serves both the range and the descriptor, so sample numbers and
    // chunks refer to the same sampling rate.
    const AudioOutputSettings output = AudioManager::shared()->outputSettings();
    const std::optional<Manager::AudioSegmentRange> range =
        Manager::audioSegmentRange(output.samplingRate, key.fps, key.widthPerVisualFrame, key.segment, clip.provider->duration());
    if (!range) {
        resources->release(*clip.resource);
        refresh->finish();
        co_return;
    }
    // The segment starts after the sound ends. An empty picture is stored as a valid result,
    // replacing one drawn for another zoom.
    if (range->lastSampleWithSound < range->firstSample) {
        store({nullptr, key.fps, key.widthPerVisualFrame});
        resources->release(*clip.resource);
        refresh->finish(OnUpdateState::refreshThumbnailRendered);
        co_return;
    }

    AudioRangeDescriptor descriptor;
    descriptor.clipType = key.clipHandle->type() == ResourceType::audioClip ? AudioChunkParentClipType::audio
                                                                             : AudioChunkParentClipType::video;
    descriptor.clipId = key.clipHandle->id();
    // Chunks are requested only as far as there is sound, while the renderer below gets the full
    // segment up to lastSample. A clip ending midway thus keeps its horizontal scale.
    descriptor.frameRange = {range->firstSample, range->lastSampleWithSound};
    descriptor.outputSettings = output;
    std::vector<AudioChunkHandle> chunks = clip.provider->getChunkHandles(descriptor);

    WaveformRenderer::Options options;
    options.width = AudioLayerSegmentThumbnail::size.x;
    options.height = AudioLayerSegmentThumbnail::size.y;
    options.firstFrame = range->firstSample;
    options.lastFrame = range->lastSample;
    options.gap = Manager::AUDIO_SEGMENT_WAVEFORM_GAP;
    options.maxSamplesPerPixelToSample = Manager::AUDIO_SEGMENT_MAX_SAMPLES_PER_PIXEL;
    struct Drawn {
        bool allChunksHad = true;
        ThumbnailImage image;
    };
    auto drawing = dispatch::inBackground(
        Manager::thumbnailTaskPriority, [resources, options, chunks = std::move(chunks)]() mutable {
            Drawn result;
            const std::optional<image::Image> picture = WaveformRenderer::render(
                options, std::move(chunks),
                [&](const AudioChunkHandle& chunk) -> std::shared_ptr<AudioChunk> {
                    std::shared_ptr<AudioChunk> held =
                        resources->tryGetAndCapture(std::make_shared<AudioChunkHandle>(chunk), false);
                    // A missing chunk does not stop the renderer, but it marks the picture as
                    // incomplete.
                    if (!held) result.allChunksHad = false;
                    return held;
                },
                [&](const std::shared_ptr<AudioChunk>& chunk) { resources->release(*chunk); });
            if (picture) result.image = image::SharedImage::make(*picture, 1, true);
            return result;
        });
    const Drawn drawn = co_await drawing;
    // Released only after the drawing has ended, so the clip stays captured while its chunks are
    // being read.
    resources->release(*clip.resource);
    // An incomplete picture is dropped. The old record stays, and as its fps or zoom does not
    // match, a later refresh of this key tries again.
    if (!drawn.allChunksHad) {
        refresh->finish();
        co_return;
    }
    store({drawn.image, key.fps, key.widthPerVisualFrame});
    refresh->finish(OnUpdateState::refreshThumbnailRendered);
}

}  // namespace

// The shared pointer and the key are passed by value into the coroutine's frame, so both outlive
// its suspensions; the manager must therefore be owned by a shared_ptr.
dispatch::MainTask ThumbnailManager::updateAudioSegmentThumbnail(AudioLayerSegmentThumbnailRequest key) {
    return refreshAudioSegment(shared_from_this(), std::move(key));
}

}  // namespace pemlark
