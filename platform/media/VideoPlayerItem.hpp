#pragma once
// A decoder of one asset's first video track that is moved by exact seeks, and the outputs that
// copy the shown picture out as BGRA image buffers, converted by the colour matrix and range the
// picture is tagged with (untagged: BT.601, limited range). One user at a time (the decoder pool
// hands each to one task); its calls are serialised all the same.
#include "platform/foundation/Result.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/MediaTypes.hpp"

#include <memory>
#include <mutex>
#include <optional>

namespace pemlark::gpu {
class ImageBuffer;
}

namespace pemlark::media {

class VideoOutput;

class VideoPlayerItem : public std::enable_shared_from_this<VideoPlayerItem> {
public:
    enum class Status : uint8_t { unknown, readyToPlay, failed };

    // Opens the asset's file and decoder at once: readyToPlay, or failed when the asset has no
    // decodable video track.
    static std::shared_ptr<VideoPlayerItem> make(std::shared_ptr<Asset> asset);
    ~VideoPlayerItem();
    VideoPlayerItem(const VideoPlayerItem&) = delete;
    VideoPlayerItem& operator=(const VideoPlayerItem&) = delete;

    [[nodiscard]] const std::shared_ptr<Asset>& asset() const { return mAsset; }
    [[nodiscard]] Status status() const;
    // Why the item failed; none unless it did.
    [[nodiscard]] std::optional<Error> error() const;

    // Moves to the picture shown at time (both tolerances zero): the frame whose display
    // interval holds it (the first frame for a time before it). Returns once done: true when the
    // item now shows that picture; false when no decodable frame holds the time (the data ends
    // first, or the frames there are damaged), and the shown picture is then another time's.
    bool seek(MediaTime time);

    // An output of 32-bit BGRA pictures; it lives with the item.
    std::shared_ptr<VideoOutput> addVideoOutput();

private:
    friend class VideoOutput;
    struct State;
    VideoPlayerItem(std::shared_ptr<Asset> asset, std::unique_ptr<State> state);
    // The shown picture as BGRA when it is the one shown at itemTime.
    std::shared_ptr<gpu::ImageBuffer> copyPicture(MediaTime itemTime);

    std::shared_ptr<Asset> mAsset;
    mutable std::mutex mMutex;
    std::unique_ptr<State> mState;  // guarded by mMutex
};

class VideoOutput {
public:
    explicit VideoOutput(std::weak_ptr<VideoPlayerItem> item) : mItem(std::move(item)) {}
    // A new BGRA buffer of the picture the item shows for itemTime; none when the item shows
    // another time (no seek there has completed) or the picture cannot be converted.
    std::shared_ptr<gpu::ImageBuffer> copyPixelBuffer(MediaTime itemTime);

private:
    std::weak_ptr<VideoPlayerItem> mItem;
};

}  // namespace pemlark::media
