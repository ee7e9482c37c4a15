#pragma once
// A movie or sound file as a set of timed tracks. Made from a path without touching the file;
// the file is read once, on the first question, and a missing or unreadable file is an asset
// without tracks. Shared by every reader and decoder of the file. Any thread.
#include "platform/graphics/Geometry.hpp"
#include "platform/media/MediaTypes.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pemlark::media {

enum class MediaType : uint8_t { video, audio };

struct AssetTrack {
    int32_t trackID = 0;  // the stream's index in the file
    MediaType mediaType = MediaType::video;
    MediaTimeRange timeRange;
    // Video: frames per second (0 when unknown), encoded size and the transform that shows the
    // picture upright, in the drawing layer's column layout.
    float nominalFrameRate = 0;
    graphics::Size naturalSize;
    graphics::AffineTransform preferredTransform;
    // Audio: the stored format; none when the file does not say its rate or channels.
    std::optional<AudioStreamDescription> streamDescription;
};

class Asset {
public:
    static std::shared_ptr<Asset> make(std::filesystem::path url);
    explicit Asset(std::filesystem::path url) : mUrl(std::move(url)) {}
    Asset(const Asset&) = delete;
    Asset& operator=(const Asset&) = delete;

    [[nodiscard]] const std::filesystem::path& url() const { return mUrl; }
    [[nodiscard]] std::vector<AssetTrack> tracks(MediaType type) const;
    // The longest track's end; zero for an asset without tracks.
    [[nodiscard]] MediaTime duration() const;

private:
    struct Info {
        std::vector<AssetTrack> tracks;
        MediaTime duration = MediaTime::zero();
    };
    const Info& info() const;

    std::filesystem::path mUrl;
    mutable std::once_flag mLoaded;
    mutable Info mInfo;  // written once, under mLoaded
};

}  // namespace pemlark::media
