#pragma once
// The handle of an audio clip of the project (resource type 4): its id and the file type of its
// sound file, stored as {"v": 1, "id": …, "fT": …}.
#include "engine/core/ResourceHandle.hpp"
#include "engine/foundation/GUID.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace pemlark {

enum class AudioFileType : uint8_t { wav, mp3, m4a, flac, aiff };

[[nodiscard]] std::string_view toString(AudioFileType type);  // the raw value, also the extension
[[nodiscard]] std::optional<AudioFileType> audioFileTypeFromRaw(std::string_view raw);
[[nodiscard]] bool isCompressed(AudioFileType type);

class AudioClip;

class AudioClipHandle final : public TypedResourceHandle<AudioClip, ResourceType::audioClip> {
public:
    static constexpr int64_t CURRENT_VERSION = 1;

    AudioClipHandle(GUID id, AudioFileType fileType) : mId(std::move(id)), mFileType(fileType) {}

    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] AudioFileType fileType() const { return mFileType; }

    bool operator==(const AudioClipHandle& other) const { return mId == other.mId && mFileType == other.mFileType; }
    // Feeds the type, the id and the file type's raw value.
    [[nodiscard]] size_t hash() const;

    // {"v": 1, "id": …, "fT": …}; every key required.
    [[nodiscard]] json::Value toJson() const;
    static Result<AudioClipHandle> fromJson(const json::Value& value);

private:
    GUID mId;
    AudioFileType mFileType;
};

}  // namespace pemlark

template <>
struct std::hash<pemlark::AudioClipHandle> {
    size_t operator()(const pemlark::AudioClipHandle& h) const { return h.hash(); }
};
