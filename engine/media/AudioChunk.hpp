#pragma once
// A chunk of 441,000 frames of a clip's sound, decoded on demand as a resource of its own
// (type 12), and the loader that hands chunks out at once, empty, and fills them on the resource
// manager's streaming threads. Chunks are cached and evicted like other resources and never
// saved. A chunk's buffer is read by other threads up to its published validFrameCount.
#include "engine/core/BasicResource.hpp"
#include "engine/core/ResourceLoader.hpp"
#include "engine/media/AudioBuffer.hpp"
#include "engine/media/AudioChunkHandle.hpp"

#include <filesystem>
#include <memory>

namespace pemlark {

namespace media {
class Asset;
}
class VideoClipLoader;

class AudioChunk final : public BasicResource {
public:
    using AudioChunkParentClipType = pemlark::AudioChunkParentClipType;
    static constexpr ResourceType TYPE = ResourceType::audioChunk;

    // An empty buffer of frameCount frames: two channels for stereo output, one for mono.
    explicit AudioChunk(AudioChunkHandle handle);
    AudioChunk(const AudioChunk&) = delete;
    AudioChunk& operator=(const AudioChunk&) = delete;

    [[nodiscard]] const AudioChunkHandle& handle() const { return mHandle; }
    [[nodiscard]] AudioBuffer& audioBuffer() { return *mAudioBuffer; }
    [[nodiscard]] const AudioBuffer& audioBuffer() const { return *mAudioBuffer; }
    [[nodiscard]] AudioChunkParentClipType clipType() const { return mHandle.descriptor().clipType; }
    [[nodiscard]] const GUID& clipId() const { return mHandle.descriptor().clipId; }
    [[nodiscard]] int64_t startFrame() const { return mHandle.descriptor().frameRange.lowerBound; }
    [[nodiscard]] int64_t endFrame() const { return mHandle.descriptor().frameRange.upperBound; }
    [[nodiscard]] int64_t frameCount() const { return endFrame() - startFrame() + 1; }
    [[nodiscard]] bool finishedLoading() const { return mAudioBuffer->validFrameCount() == frameCount(); }
    using BasicResource::setLastModifiedDate;

    // Resource
    [[nodiscard]] const GUID& id() const override { return mHandle.id(); }
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    // frameCapacity × channelCount × 2.
    [[nodiscard]] int64_t sizeInBytes() const override;
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

private:
    AudioChunkHandle mHandle;
    std::shared_ptr<AudioBuffer> mAudioBuffer;
};

class AudioChunkLoader final : public TypedResourceLoader<AudioChunkHandle> {
public:
    // The same video clip loader that the engine registers for type 9.
    explicit AudioChunkLoader(std::shared_ptr<VideoClipLoader> videoClipLoader);

    [[nodiscard]] const std::shared_ptr<VideoClipLoader>& videoClipLoader() const { return mVideoClipLoader; }

    // Decodes the chunk's stretch of an audio file into its buffer; an empty (reset) buffer when
    // the file is missing, unreadable or of a layout other than 16-bit integer or 32-bit float
    // PCM. Statuses go to the logger.
    static void readAudioFile(const std::filesystem::path& url, AudioChunk& chunk);
    // Decodes the chunk's stretch of the asset's first audio track; the error (buffer reset) when
    // the track cannot be read. An asset without sound leaves the buffer empty and succeeds. A read
    // that breaks off keeps the sound read so far and is logged.
    static Status readAudioTrack(const media::Asset& asset, AudioChunk& chunk);

    // ResourceLoader
    // (last − first + 1) frames × channels × 2 bytes, from the handle alone.
    [[nodiscard]] int64_t getRequiredMemory(const AudioChunkHandle& handle) const override;
    // The empty chunk and its decoding task.
    std::optional<PartialResource> createPartial(const std::shared_ptr<const AudioChunkHandle>& handle,
                                                 std::optional<int64_t> reusedMemory) override;

private:
    // The loading work of a chunk, on a streaming thread.
    static void load(AudioChunk& chunk, const std::shared_ptr<VideoClipLoader>& videoClipLoader);

    std::shared_ptr<VideoClipLoader> mVideoClipLoader;
};

}  // namespace pemlark
