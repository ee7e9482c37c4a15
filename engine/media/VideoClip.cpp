/*
 * Keeps the small record of a video and derives from it what others ask for: frame handles, the
 * thumbnail texture's handle, the path of the sound and the JSON form. A clip is made from a movie
 * by fromAsset or from a stored record by fromJson, and both refuse a resolution without a byte
 * count before they construct anything. The handles are built from the clip's id at the time of
 * the call, so those handed out before setId keep the former id.
 */
#include "engine/media/VideoClip.hpp"

#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/media/VideoFrame.hpp"
#include "platform/json/Codec.hpp"
#include "platform/media/Asset.hpp"

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace pemlark {

size_t VideoClipHandle::hash() const {
    size_t h = std::hash<int64_t>{}(static_cast<int64_t>(ResourceType::videoClip));
    // Equal handles hash alike, because equality compares the ids and the type mixed in is the
    // same for all video clip handles.
    h ^= mId.hash() + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

json::Value VideoClipHandle::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::encode(CURRENT_VERSION));
    o.set("id", json::encode(mId));
    return o;
}

Result<VideoClipHandle> VideoClipHandle::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("VideoClipHandle: expected an object");
    Result<int64_t> version = json::field<int64_t>(value, "v");
    if (!version) return version.error();
    // The version is tested before the id is read, so a record of a version that is not accepted
    // fails for that reason and not for its fields.
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    Result<GUID> id = json::field<GUID>(value, "id");
    if (!id) return id.error();
    return VideoClipHandle(std::move(*id));
}

VideoClip::VideoClip(GUID id, std::string name, float fps, double duration, Resolution resolution)
    : NamedResource(std::move(name)), mId(std::move(id)), mResolution(resolution), mFps(fps), mDuration(duration) {}

namespace {

// Expects a resolution that frameByteCount has refused: if neither side is negative, the area must
// have been too large.
Error frameSizeError(Resolution resolution) {
    const bool negative = resolution.width < 0 || resolution.height < 0;
    return Error::invalid("VideoClip: resolution " + std::to_string(resolution.width) + " x " +
                          std::to_string(resolution.height) +
                          (negative ? " is not a frame size" : " is too large for a frame"));
}

}  // namespace

std::optional<int64_t> VideoClip::frameByteCount(Resolution r) {
    if (r.width < 0 || r.height < 0) return std::nullopt;
    // Dividing the limit, not multiplying the sides, keeps this test itself from overflowing, and
    // a zero width never reaches the division. 1920 × 1080 passes and gives 1920 · 4 · 1080 =
    // 8,294,400 bytes.
    if (r.width > 0 && r.height > std::numeric_limits<int64_t>::max() / 4 / r.width) return std::nullopt;
    return r.width * 4 * r.height;
}

Result<std::shared_ptr<VideoClip>> VideoClip::fromAsset(GUID id, std::string name, Resolution resolution,
                                                        const media::Asset& asset) {
    if (!frameByteCount(resolution)) return frameSizeError(resolution);
    const auto tracks = asset.tracks(media::MediaType::video);
    const float fps = tracks.empty() ? 30.0f : tracks.front().nominalFrameRate;
    return std::make_shared<VideoClip>(std::move(id), std::move(name), fps, asset.duration().seconds(), resolution);
}

VideoFrameHandle VideoClip::getHandle(int64_t frame, const GUID& playbackId) const {
    return VideoFrameHandle(mId, frame, mResolution, playbackId);
}

TextureHandle VideoClip::getVideoThumbnailTextureHandle() const {
    Int2 size(mResolution.width, mResolution.height);
    if (size.x > THUMBNAIL_SIDE || size.y > THUMBNAIL_SIDE)
        size = MathUtils::sizeThatFits(size, Int2(THUMBNAIL_SIDE, THUMBNAIL_SIDE));
    // One zero side replaces both: 0 × 500 becomes 1 × 1, not 1 × 500.
    if (size.x == 0 || size.y == 0) size = Int2(1, 1);
    return TextureHandle(GUID(mId.text() + "-videothumb"), size, TexturePixelFormat::bgra8);
}

Resolution VideoClip::getRealResolution(Resolution naturalResolution, const AffineTransform& t) {
    const float w = static_cast<float>(naturalResolution.width);
    const float h = static_cast<float>(naturalResolution.height);
    // The absolute value drops the sign that a rotation brings in. A 1920 × 1080 track with a = 0,
    // b = 1, c = -1, d = 0 gives |1080| × |-1920|, so 1080 × 1920.
    const float width = std::fabs(w * t.a + h * t.b);
    const float height = std::fabs(w * t.c + h * t.d);
    // Sizes of real tracks fit easily; anything else is not a size.
    const auto whole = [](float v) { return std::isfinite(v) && v < 9.0e15f ? static_cast<int64_t>(v) : int64_t{0}; };
    return {whole(width), whole(height)};
}

std::shared_ptr<const ResourceHandle> VideoClip::getHandle() const { return std::make_shared<VideoClipHandle>(mId); }

std::optional<std::filesystem::path> VideoClip::getAudioDataURL() const {
    const std::optional<std::filesystem::path> loadedFrom = loadedFromURL();
    if (!loadedFrom) return std::nullopt;
    // The suffix is added to the whole path and replaces no extension: "clip.x" becomes
    // "clip.x.mov".
    return std::filesystem::path(loadedFrom->string() + ".mov");
}

json::Value VideoClip::toJson() const {
    json::Value o = json::Value::object();
    writeRecordHeader(o, CURRENT_VERSION);
    o.set("re", json::encode(mResolution));
    o.set("fr", json::encode(mFps));
    o.set("du", json::encode(mDuration));
    return o;
}

Result<std::shared_ptr<VideoClip>> VideoClip::fromJson(const json::Value& value) {
    Result<RecordHeader> header = readRecordHeader(value, CURRENT_VERSION, "VideoClip");
    if (!header) return header.error();
    Result<Resolution> resolution = json::field<Resolution>(value, "re");
    if (!resolution) return resolution.error();
    // A frame of the clip is a BGRA picture of this size: its byte count must be a number.
    if (!frameByteCount(*resolution)) return frameSizeError(*resolution);
    Result<float> fps = json::field<float>(value, "fr");
    if (!fps) return fps.error();
    Result<double> duration = json::field<double>(value, "du");
    if (!duration) return duration.error();
    // Only the id and the name are moved out of the header, so its date can still be read below.
    auto clip =
        std::make_shared<VideoClip>(std::move(header->id), std::move(header->name), *fps, *duration, *resolution);
    // The constructor takes no date, so the stored one is put in afterwards.
    clip->setLastModifiedDate(header->lastModifiedDate);
    return clip;
}

}  // namespace pemlark
