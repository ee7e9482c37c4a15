#pragma once
// The loader of video clips (type 9) and the pool of video decoders. A decoder is a player item
// over the clip's movie that the frame loader seeks to each frame it decodes; every playback has
// at most one decoder per clip, so playbacks never disturb each other's seeks. Decoders are
// bounded by weight (a clip over 2000 pixels a side may count twice on a device with little
// memory) within the limit the user sets outside the app; idle ones go after two seconds, and a
// reset of the sound and video system throws every one away.
//
// Threads: every pool operation holds playbackDataLock for its run (decoders themselves are
// opened outside it); acquisitions and returns come from streaming threads, the timer from the
// main queue, unload() from the resource manager (its locks first, this one second).
#include "engine/core/NamedResource.hpp"
#include "engine/foundation/Resolution.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/media/MediaTypes.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace pemlark {

namespace media {
class Asset;
class VideoOutput;
class VideoPlayerItem;
}  // namespace media

class VideoClipLoader final : public NamedResourceLoader, public std::enable_shared_from_this<VideoClipLoader> {
    struct Passkey {};

public:
    static constexpr int64_t MAX_DECODER_COUNT_HIGH = 8;
    static constexpr int64_t MAX_DECODER_COUNT_NORMAL = 5;
    static constexpr int64_t MAX_DECODER_COUNT_LOW = 2;
    static constexpr double OLD_DECODER_RELEASE_INTERVAL = 2.0;
    static constexpr uint64_t LOW_MEMORY_BYTES = 1'999'999'999;
    static constexpr int64_t HIGH_RES_SIDE = 2000;

    // One decoder. Used by one task between its acquisition and its return.
    class PlaybackItem {
    public:
        std::shared_ptr<media::VideoPlayerItem> playerItem;
        // Attached by the frame loader on first use; stays with the decoder.
        std::shared_ptr<media::VideoOutput> videoOutput;
        // The time of the last completed seek; none once a seek did not complete.
        std::optional<media::MediaTime> seekedTime = media::MediaTime::zero();
        int64_t generation = 0;
        Date lastUsed;  // guarded by the loader's playbackDataLock once returned
    };

    // Observes the audio session's reset notice, starts the two-second idle pass on the main
    // queue, and weighs high-resolution decoders by the available memory (the system's figure
    // unless given).
    static std::shared_ptr<VideoClipLoader> make(std::optional<uint64_t> availableMemory = std::nullopt);
    explicit VideoClipLoader(Passkey);
    ~VideoClipLoader() override;
    VideoClipLoader(const VideoClipLoader&) = delete;
    VideoClipLoader& operator=(const VideoClipLoader&) = delete;

    [[nodiscard]] int64_t highResDecoderWeight() const { return mHighResDecoderWeight; }
    // The limit in force now, from the settings set outside the app.
    [[nodiscard]] static int64_t decoderLimit();

    // The clip's movie, opened once and shared by its decoders and its audio readers.
    std::shared_ptr<media::Asset> getAsset(const GUID& clipId, const std::filesystem::path& url);
    // The playback's decoder for the clip, or none; the flag tells that the limit stopped it.
    std::pair<std::shared_ptr<PlaybackItem>, bool> acquirePlaybackItem(const GUID& playbackId, const GUID& clipId,
                                                                       const std::filesystem::path& url,
                                                                       Resolution resolution);
    void returnPlaybackItem(const std::shared_ptr<PlaybackItem>& item, const GUID& playbackId, const GUID& clipId);
    // Drops idle decoders idle for at least olderThan seconds.
    void releaseOldPlaybackItems(double olderThan);
    // Forgets every record and decoder; decoders in use are dropped when returned.
    void onMediaServicesResetBySystem();

    // For inspection.
    [[nodiscard]] int64_t totalWeight();
    [[nodiscard]] size_t idleDecoderCount();
    [[nodiscard]] bool hasPlaybackData(const GUID& clipId);
    [[nodiscard]] int64_t currentGeneration();

    // ResourceLoader
    [[nodiscard]] ResourceType type() const override { return ResourceType::videoClip; }
    // "Corrupted Video", 256 × 256, 24 fps, 1 s.
    std::shared_ptr<Resource> createPlaceholder(const ResourceHandle& handle,
                                                std::optional<int64_t> reusedMemory) override;
    // Drops the clip's record, with its idle decoders and its asset.
    bool unload(Resource& resource) override;

private:
    [[nodiscard]] Result<std::shared_ptr<Resource>> decodeRecord(const json::Value& record) const override;

    struct ClipPlaybackData {
        int64_t generation = 0;
        std::shared_ptr<media::Asset> avAsset;
        std::unordered_map<GUID, std::shared_ptr<PlaybackItem>> playbackItemsPool;
        std::unordered_map<GUID, int64_t> playbackItemWeights;
        GUID clipId;
    };

    // playbackDataLock held.
    ClipPlaybackData& ensurePlaybackData(const GUID& clipId, const std::filesystem::path& url);
    bool releaseLeastRecentlyUsedItem(int64_t& remainingWeight);
    // The release timer's next run, from the main queue; playbackDataLock held or not yet shared.
    void scheduleTimer();

    std::unordered_map<GUID, ClipPlaybackData> mPlaybackData;  // guarded by mPlaybackDataLock
    int64_t mCurrentGeneration = 1;                              // guarded by mPlaybackDataLock
    bool mReleaseTimerScheduled = false;                         // guarded by mPlaybackDataLock
    std::mutex mPlaybackDataLock;
    int64_t mHighResDecoderWeight = 1;
    uint64_t mSessionObserver = 0;
};

}  // namespace pemlark
