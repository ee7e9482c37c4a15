#pragma once
// How users of sound name a stretch of a clip's audio and the fixed-size chunks that cover it:
// the range descriptor, the chunk handle and the provider interface of clips that can be cut
// into chunks.
#include "engine/core/ResourceHandle.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/media/AudioOutputSettings.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace pemlark {

// The kind of clip whose sound is meant; raw values are resource types.
enum class AudioChunkParentClipType : int64_t { video = 9, audio = 4 };

[[nodiscard]] std::optional<AudioChunkParentClipType> audioChunkParentClipTypeFromRaw(int64_t raw);

// Sample frames at the output rate from the start of the clip's sound; both ends inclusive, so
// a range covers upperBound − lowerBound + 1 frames.
struct AudioFrameRange {
    int64_t lowerBound = 0;
    int64_t upperBound = 0;
    bool operator==(const AudioFrameRange&) const = default;
};

struct AudioRangeDescriptor {
    AudioChunkParentClipType clipType = AudioChunkParentClipType::audio;
    GUID clipId{std::string()};
    AudioFrameRange frameRange;
    AudioOutputSettings outputSettings;
    bool operator==(const AudioRangeDescriptor&) const = default;
};

// One chunk of a clip's sound: its id is the clip id, "-chunk:" and the chunk index, whatever
// the output settings. No stored form.
class AudioChunk;

class AudioChunkHandle final : public TypedResourceHandle<AudioChunk, ResourceType::audioChunk> {
public:
    static constexpr int64_t FRAMES_PER_CHUNK = 441000;

    AudioChunkHandle(AudioRangeDescriptor descriptor, GUID id, std::optional<std::filesystem::path> url)
        : mDescriptor(std::move(descriptor)), mId(std::move(id)), mUrl(std::move(url)) {}

    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] const AudioRangeDescriptor& descriptor() const { return mDescriptor; }
    // The audio file of an audio clip, the movie of a video clip; none when the clip has none.
    [[nodiscard]] const std::optional<std::filesystem::path>& url() const { return mUrl; }

    bool operator==(const AudioChunkHandle& other) const { return mId == other.mId; }
    [[nodiscard]] size_t hash() const { return mId.hash(); }

    // The id of chunk index of a clip.
    static GUID chunkId(const GUID& clipId, int64_t index);

private:
    AudioRangeDescriptor mDescriptor;
    GUID mId;
    std::optional<std::filesystem::path> mUrl;
};

// What can be cut into chunks: audio clips and video clips.
class AudioChunkProvider {
public:
    virtual ~AudioChunkProvider() = default;
    // Seconds of sound.
    [[nodiscard]] virtual double duration() const = 0;
    [[nodiscard]] virtual std::optional<std::filesystem::path> getAudioDataURL() const = 0;
    // The handles of every chunk the descriptor's range touches, in increasing order; never empty.
    [[nodiscard]] virtual std::vector<AudioChunkHandle> getChunkHandles(const AudioRangeDescriptor& descriptor) const;
};

}  // namespace pemlark
