/*
 * Holds a stretch of a clip's sound as a cached resource and supplies the work that fills it.
 * createPartial returns a silent chunk together with a task, and both share ownership of that
 * chunk. When the task runs, load picks the audio file or the movie track by clip type and writes
 * into the chunk's buffer. Failures while loading are not passed to the resource manager: the task
 * reports completion either way.
 */
#include "engine/media/AudioChunk.hpp"

#include "engine/foundation/Logger.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/core/ResourceStreamingTask.hpp"
#include "engine/media/VideoClipLoader.hpp"
#include "platform/foundation/Fatal.hpp"

#include <cstdio>
#include <limits>

namespace pemlark {

namespace {
// Used for both the allocation and the memory estimate, which keeps the two in agreement. Every
// configuration other than stereo counts as one channel.
int64_t channelsOf(const AudioOutputSettings& settings) {
    return settings.channelConfig == AudioChannelConfig::stereo ? 2 : 1;
}
}  // namespace

// mHandle must stay declared before mAudioBuffer: frameCount() and the settings are read from the
// member, as the parameter has already been moved from.
AudioChunk::AudioChunk(AudioChunkHandle handle)
    : BasicResource(ResourceReleasePolicy::cache, Persistence::never),
      mHandle(std::move(handle)),
      mAudioBuffer(AudioBuffer::withFrameCapacity(frameCount(), channelsOf(mHandle.descriptor().outputSettings),
                                                  mHandle.descriptor().outputSettings.samplingRate)) {}

// Two bytes a sample: 441,000 stereo frames take 1,764,000 bytes.
int64_t AudioChunk::sizeInBytes() const { return mAudioBuffer->frameCapacity() * mAudioBuffer->channelCount() * 2; }

std::shared_ptr<const ResourceHandle> AudioChunk::getHandle() const { return std::make_shared<AudioChunkHandle>(mHandle); }

AudioChunkLoader::AudioChunkLoader(std::shared_ptr<VideoClipLoader> videoClipLoader)
    : TypedResourceLoader("AudioChunkLoader: the handle is not an AudioChunkHandle"),
      mVideoClipLoader(std::move(videoClipLoader)) {}

int64_t AudioChunkLoader::getRequiredMemory(const AudioChunkHandle& handle) const {
    const AudioRangeDescriptor& d = handle.descriptor();
    const int64_t frames = d.frameRange.upperBound - d.frameRange.lowerBound + 1;
    // A quarter of the range is the limit because two channels of two bytes multiply the frame
    // count by up to 4.
    precondition(frames >= 1 && frames <= std::numeric_limits<int64_t>::max() / 4,
                 "AudioChunkLoader: a chunk handle covers fewer than one frame or too many to count in bytes");
    return frames * channelsOf(d.outputSettings) * 2;
}

std::optional<PartialResource> AudioChunkLoader::createPartial(const std::shared_ptr<const AudioChunkHandle>& handle,
                                                               std::optional<int64_t> reusedMemory) {
    (void)reusedMemory;
    const std::shared_ptr<ResourceManager> manager = resourceManager();
    if (!manager) fatalError("AudioChunkLoader::createPartial: no resource manager");
    auto chunk = std::make_shared<AudioChunk>(*handle);
    // Copied to a local so that the lambda captures the shared pointer and not this; the task can
    // then outlive the loader.
    const std::shared_ptr<VideoClipLoader> videoClipLoader = mVideoClipLoader;
    auto task = std::make_shared<ResourceLoadingTask>(
        handle, manager, [chunk, videoClipLoader](const ResourceLoadingTask::Context& context) {
            load(*chunk, videoClipLoader);
            // Failures leave the chunk silent; the load still counts as done.
            ResourceManager::completeLoadingTask(context, true, true);
        });
    return PartialResource{chunk, task};
}

void AudioChunkLoader::load(AudioChunk& chunk, const std::shared_ptr<VideoClipLoader>& videoClipLoader) {
    AudioBuffer& buffer = chunk.audioBuffer();
    const std::optional<std::filesystem::path>& url = chunk.handle().url();
    if (chunk.clipType() == AudioChunkParentClipType::audio) {
        if (!url) {
            buffer.reset();
            Logger::shared().error("Unknown audio file");
        } else {
            readAudioFile(*url, chunk);
        }
        // Set whatever the outcome, as readAudioFile returns no status. The video path below sets
        // it only after a successful read.
        chunk.setLastModifiedDate(Date::now());
        return;
    }
    if (!url) {
        Logger::shared().error("Unknown video file");
        buffer.reset();
        return;
    }
    if (!videoClipLoader) {
        buffer.reset();
        return;
    }
    const std::shared_ptr<media::Asset> asset = videoClipLoader->getAsset(chunk.clipId(), *url);
    if (!asset) return;
    // readAudioTrack returns its set-up errors instead of logging them, so they are logged here
    // with the file's path.
    if (Status read = readAudioTrack(*asset, chunk); !read)
        Logger::shared().error("The sound of video " + url->string() + " is not read: " + read.error().message);
    else
        chunk.setLastModifiedDate(Date::now());
}

}  // namespace pemlark
