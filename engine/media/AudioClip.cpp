#include "engine/media/AudioClip.hpp"

#include "engine/foundation/Serialization.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/json/Codec.hpp"

#include <array>
#include <functional>

namespace pemlark {

namespace {

struct FileTypeInfo {
    AudioFileType type;
    std::string_view raw;
    bool compressed;
};
constexpr std::array<FileTypeInfo, 5> FILE_TYPES{{
    {AudioFileType::wav, "wav", false},
    {AudioFileType::mp3, "mp3", true},
    {AudioFileType::m4a, "m4a", true},
    {AudioFileType::flac, "flac", true},
    {AudioFileType::aiff, "aiff", false},
}};

Result<AudioFileType> fileTypeField(const json::Value& object, std::string_view key, std::string_view owner) {
    Result<std::string> raw = json::field<std::string>(object, key);
    if (!raw) return raw.error();
    const std::optional<AudioFileType> type = audioFileTypeFromRaw(*raw);
    if (!type) return Error::invalid(std::string(owner) + ": unknown audio file type \"" + *raw + "\" (key \"fT\")");
    return *type;
}

std::filesystem::path withExtension(const std::filesystem::path& path, std::string_view extension) {
    return std::filesystem::path(path.string() + "." + std::string(extension));
}

}  // namespace

std::string_view toString(AudioFileType type) { return FILE_TYPES[static_cast<size_t>(type)].raw; }

std::optional<AudioFileType> audioFileTypeFromRaw(std::string_view raw) {
    for (const FileTypeInfo& info : FILE_TYPES)
        if (info.raw == raw) return info.type;
    return std::nullopt;
}

bool isCompressed(AudioFileType type) { return FILE_TYPES[static_cast<size_t>(type)].compressed; }

size_t AudioClipHandle::hash() const {
    size_t h = std::hash<int64_t>{}(ResourceTypeAudioClip);
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(mId.hash());
    mix(std::hash<std::string_view>{}(toString(mFileType)));
    return h;
}

json::Value AudioClipHandle::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::encode(CURRENT_VERSION));
    o.set("id", json::encode(mId));
    o.set("fT", json::Value(toString(mFileType)));
    return o;
}

Result<AudioClipHandle> AudioClipHandle::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("AudioClipHandle: expected an object");
    Result<int64_t> version = json::field<int64_t>(value, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    Result<GUID> id = json::field<GUID>(value, "id");
    if (!id) return id.error();
    Result<AudioFileType> fileType = fileTypeField(value, "fT", "AudioClipHandle");
    if (!fileType) return fileType.error();
    return AudioClipHandle(std::move(*id), *fileType);
}

AudioClip::AudioClip(GUID id, std::string name, AudioFileType fileType, int64_t channelCount, double samplingRate,
                     double duration)
    : mId(std::move(id)),
      mFileType(fileType),
      mChannelCount(channelCount),
      mSamplingRate(samplingRate),
      mDuration(duration),
      mLastModifiedDate(Date::now()),
      mName(std::move(name)) {}

std::string AudioClip::name() const {
    std::lock_guard lock(mMutex);
    return mName;
}

void AudioClip::setName(std::string name) {
    std::lock_guard lock(mMutex);
    if (name == mName) return;
    mName = std::move(name);
    mLastModifiedDate = Date::now();
}

void AudioClip::setLastModifiedDate(Date date) {
    std::lock_guard lock(mMutex);
    mLastModifiedDate = date;
}

ResourceReleasePolicy AudioClip::releasePolicy() const {
    std::lock_guard lock(mMutex);
    return mReleasePolicy;
}

void AudioClip::setReleasePolicy(ResourceReleasePolicy policy) {
    std::lock_guard lock(mMutex);
    mReleasePolicy = policy;
}

Date AudioClip::lastModifiedDate() const {
    std::lock_guard lock(mMutex);
    return mLastModifiedDate;
}

std::optional<Date> AudioClip::lastPersistedDate() const {
    std::lock_guard lock(mMutex);
    return mLastPersistedDate;
}

void AudioClip::setLastPersistedDate(std::optional<Date> date) {
    std::lock_guard lock(mMutex);
    mLastPersistedDate = date;
}

void AudioClip::setLoadedFrom(const std::filesystem::path& persistentPath) {
    std::lock_guard lock(mMutex);
    mLoadedFromURL = persistentPath;
}

std::shared_ptr<const ResourceHandle> AudioClip::getHandle() const { return std::make_shared<AudioClipHandle>(handle()); }

std::optional<std::filesystem::path> AudioClip::getAudioDataURL() const {
    std::lock_guard lock(mMutex);
    if (!mLoadedFromURL) return std::nullopt;
    return withExtension(*mLoadedFromURL, toString(mFileType));
}

json::Value AudioClip::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::encode(CURRENT_VERSION));
    o.set("lMD", json::encode(lastModifiedDate()));
    o.set("id", json::encode(mId));
    o.set("na", json::Value(name()));
    o.set("fT", json::Value(toString(mFileType)));
    o.set("cC", json::encode(mChannelCount));
    o.set("sR", json::encode(mSamplingRate));
    o.set("du", json::encode(mDuration));
    return o;
}

Result<std::shared_ptr<AudioClip>> AudioClip::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("AudioClip: expected an object");
    Result<int64_t> version = json::field<int64_t>(value, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    Result<Date> modified = json::field<Date>(value, "lMD");
    if (!modified) return modified.error();
    Result<GUID> id = json::field<GUID>(value, "id");
    if (!id) return id.error();
    Result<std::string> name = json::field<std::string>(value, "na");
    if (!name) return name.error();
    Result<AudioFileType> fileType = fileTypeField(value, "fT", "AudioClip");
    if (!fileType) return fileType.error();
    Result<int64_t> channels = json::field<int64_t>(value, "cC");
    if (!channels) return channels.error();
    Result<double> rate = json::field<double>(value, "sR");
    if (!rate) return rate.error();
    Result<double> duration = json::field<double>(value, "du");
    if (!duration) return duration.error();
    auto clip = std::make_shared<AudioClip>(std::move(*id), std::move(*name), *fileType, *channels, *rate, *duration);
    clip->mLastModifiedDate = *modified;
    return clip;
}

std::shared_ptr<Resource> AudioClipLoader::create(std::vector<std::byte>& data, const ResourceHandle& handle,
                                                  std::shared_ptr<Resource> existing,
                                                  std::optional<int64_t> reusedMemory) {
    (void)handle;
    (void)existing;
    (void)reusedMemory;
    Result<json::Value> document = Serialization::parseJson(data);
    if (!document) return nullptr;
    Result<std::shared_ptr<AudioClip>> clip = AudioClip::fromJson(*document);
    return clip ? std::shared_ptr<Resource>(std::move(*clip)) : nullptr;
}

std::shared_ptr<Resource> AudioClipLoader::createPlaceholder(const ResourceHandle& handle,
                                                             std::optional<int64_t> reusedMemory) {
    (void)reusedMemory;
    return std::make_shared<AudioClip>(handle.id(), std::string(PLACEHOLDER_NAME), AudioFileType::wav, 1, 1.0, 0.0);
}

std::optional<std::vector<std::byte>> AudioClipLoader::serialize(const Resource& resource) {
    const auto* clip = dynamic_cast<const AudioClip*>(&resource);
    if (!clip) fatalError("AudioClipLoader::serialize: the resource is not an AudioClip");
    Result<std::vector<std::byte>> bytes = Serialization::toBytes(clip->toJson());
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

}  // namespace pemlark
