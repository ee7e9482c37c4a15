/*
 * Maps audio file types to their stored names and turns clips and clip handles into JSON and back.
 * One table feeds all the type lookups, so the string stored under "fT" is also the extension of
 * the sound file beside the document. Reading goes field by field and returns the first error, so
 * a half-filled clip or handle never leaves fromJson. The loader passes records on to the clip's
 * own reader and can make a silent clip under a handle's id.
 */
#include "engine/media/AudioClip.hpp"

#include "engine/foundation/Serialization.hpp"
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
// Indexed by the numeric value of AudioFileType, so the rows must stay in the enum's order: mp3 is
// 1 and must be the second row. The raw strings stand in saved documents and in file names;
// changing one makes documents that hold the old string unreadable.
constexpr std::array<FileTypeInfo, 5> FILE_TYPES{{
    {AudioFileType::wav, "wav", false},
    {AudioFileType::mp3, "mp3", true},
    {AudioFileType::m4a, "m4a", true},
    {AudioFileType::flac, "flac", true},
    {AudioFileType::aiff, "aiff", false},
}};

// A missing or mistyped field returns the error of json::field; a string outside the table gives
// an error that quotes it and names the owner.
Result<AudioFileType> fileTypeField(const json::Value& object, std::string_view key, std::string_view owner) {
    Result<std::string> raw = json::field<std::string>(object, key);
    if (!raw) return raw.error();
    const std::optional<AudioFileType> type = audioFileTypeFromRaw(*raw);
    if (!type) return Error::invalid(std::string(owner) + ": unknown audio file type \"" + *raw + "\" (key \"fT\")");
    return *type;
}

// Appends instead of replacing, unlike path::replace_extension: "a.clip" with "wav" gives
// "a.clip.wav", so the document's own extension stays in the name.
std::filesystem::path withExtension(const std::filesystem::path& path, std::string_view extension) {
    return std::filesystem::path(path.string() + "." + std::string(extension));
}

}  // namespace

std::string_view toString(AudioFileType type) { return FILE_TYPES[static_cast<size_t>(type)].raw; }

// The match is exact and case-sensitive: "wav" is found, "WAV" gives none.
std::optional<AudioFileType> audioFileTypeFromRaw(std::string_view raw) {
    for (const FileTypeInfo& info : FILE_TYPES)
        if (info.raw == raw) return info.type;
    return std::nullopt;
}

bool isCompressed(AudioFileType type) { return FILE_TYPES[static_cast<size_t>(type)].compressed; }

size_t AudioClipHandle::hash() const {
    size_t h = std::hash<int64_t>{}(static_cast<int64_t>(ResourceType::audioClip));
    const auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(mId.hash());
    // The hash covers the same two fields as operator==, so equal handles hash alike. A field
    // added to one has to be considered for the other.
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
    // Checked before the other fields are read, so a refused version is reported as such and not
    // as a missing key.
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    Result<GUID> id = json::field<GUID>(value, "id");
    if (!id) return id.error();
    Result<AudioFileType> fileType = fileTypeField(value, "fT", "AudioClipHandle");
    if (!fileType) return fileType.error();
    return AudioClipHandle(std::move(*id), *fileType);
}

AudioClip::AudioClip(GUID id, std::string name, AudioFileType fileType, int64_t channelCount, double samplingRate,
                     double duration)
    : NamedResource(std::move(name)),
      mId(std::move(id)),
      mFileType(fileType),
      mChannelCount(channelCount),
      mSamplingRate(samplingRate),
      mDuration(duration) {}

// Each call allocates a new handle from the current id, so compare handles by value, not by
// pointer.
std::shared_ptr<const ResourceHandle> AudioClip::getHandle() const { return std::make_shared<AudioClipHandle>(handle()); }

std::optional<std::filesystem::path> AudioClip::getAudioDataURL() const {
    const std::optional<std::filesystem::path> loadedFrom = loadedFromURL();
    if (!loadedFrom) return std::nullopt;
    return withExtension(*loadedFrom, toString(mFileType));
}

json::Value AudioClip::toJson() const {
    json::Value o = json::Value::object();
    // Writes the keys shared by named resources; only the four that describe the sound are added
    // here.
    writeRecordHeader(o, CURRENT_VERSION);
    o.set("fT", json::Value(toString(mFileType)));
    o.set("cC", json::encode(mChannelCount));
    o.set("sR", json::encode(mSamplingRate));
    o.set("du", json::encode(mDuration));
    return o;
}

Result<std::shared_ptr<AudioClip>> AudioClip::fromJson(const json::Value& value) {
    Result<RecordHeader> header = readRecordHeader(value, CURRENT_VERSION, "AudioClip");
    if (!header) return header.error();
    Result<AudioFileType> fileType = fileTypeField(value, "fT", "AudioClip");
    if (!fileType) return fileType.error();
    Result<int64_t> channels = json::field<int64_t>(value, "cC");
    if (!channels) return channels.error();
    Result<double> rate = json::field<double>(value, "sR");
    if (!rate) return rate.error();
    Result<double> duration = json::field<double>(value, "du");
    if (!duration) return duration.error();
    auto clip = std::make_shared<AudioClip>(std::move(header->id), std::move(header->name), *fileType, *channels,
                                            *rate, *duration);
    // The constructor takes no date, so the stored one is put in afterwards.
    clip->setLastModifiedDate(header->lastModifiedDate);
    return clip;
}

std::shared_ptr<Resource> AudioClipLoader::createPlaceholder(const ResourceHandle& handle,
                                                             std::optional<int64_t> reusedMemory) {
    (void)reusedMemory;
    // Keeps the id of the handle, so the substitute can still be matched to the resource asked
    // for. With no samples to hold, it has no use for reusedMemory.
    return std::make_shared<AudioClip>(handle.id(), std::string(PLACEHOLDER_NAME), AudioFileType::wav, 1, 1.0, 0.0);
}

Result<std::shared_ptr<Resource>> AudioClipLoader::decodeRecord(const json::Value& record) const {
    Result<std::shared_ptr<AudioClip>> clip = AudioClip::fromJson(record);
    if (!clip) return clip.error();
    return std::shared_ptr<Resource>(std::move(*clip));
}

}  // namespace pemlark
