#pragma once
// A project's record of one audio file: the clip names the sound file beside its document and
// describes it. Stored as a short JSON document; the file import creates clips, the user may
// rename them. The name and the dates are guarded by the clip's own lock (main thread renames,
// the resource manager's streaming threads save).
#include "engine/core/NamedResource.hpp"
#include "engine/media/AudioChunkHandle.hpp"
#include "engine/media/AudioClipHandle.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

class AudioClip final : public NamedResource, public AudioChunkProvider {
public:
    static constexpr ResourceType TYPE = ResourceType::audioClip;

    static constexpr int64_t CURRENT_VERSION = 1;

    AudioClip(GUID id, std::string name, AudioFileType fileType, int64_t channelCount, double samplingRate,
              double duration);
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    void setId(GUID id) { mId = std::move(id); }
    [[nodiscard]] AudioFileType fileType() const { return mFileType; }
    [[nodiscard]] int64_t channelCount() const { return mChannelCount; }
    [[nodiscard]] double samplingRate() const { return mSamplingRate; }
    [[nodiscard]] AudioClipHandle handle() const { return AudioClipHandle(mId, mFileType); }

    // Resource
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    // A clip holds no samples.
    [[nodiscard]] int64_t sizeInBytes() const override { return 0; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override;

    // AudioChunkProvider: the document's path with the file type's extension appended; none
    // until the clip was loaded from a file.
    [[nodiscard]] double duration() const override { return mDuration; }
    [[nodiscard]] std::optional<std::filesystem::path> getAudioDataURL() const override;

    // Keys "v", "lMD", "id", "na", "fT", "cC", "sR", "du", all required when read.
    [[nodiscard]] json::Value toJson() const override;
    static Result<std::shared_ptr<AudioClip>> fromJson(const json::Value& value);

private:
    GUID mId;
    const AudioFileType mFileType;
    const int64_t mChannelCount;
    const double mSamplingRate;
    const double mDuration;
};

// The loader of resource type 4: clips from their documents and back.
class AudioClipLoader final : public NamedResourceLoader {
public:
    static constexpr std::string_view PLACEHOLDER_NAME = "Corrupted Audio";

    AudioClipLoader() : NamedResourceLoader("AudioClipLoader::serialize: the resource is not an AudioClip") {}

    [[nodiscard]] ResourceType type() const override { return ResourceType::audioClip; }
    // "Corrupted Audio": wav, one channel at 1 Hz, no duration.
    std::shared_ptr<Resource> createPlaceholder(const ResourceHandle& handle,
                                                std::optional<int64_t> reusedMemory) override;

private:
    [[nodiscard]] Result<std::shared_ptr<Resource>> decodeRecord(const json::Value& record) const override;
};

}  // namespace pemlark
