/*
 * Checks how video clips and frames describe themselves and how a clip is read from and written to
 * its JSON record. Clips come from the constructor, from a record passed to
 * VideoClipLoader::create or VideoClip::fromJson, or from a movie passed to VideoClip::fromAsset.
 * The two static factories give a Result with an error, while create answers null for a bad
 * record. The VideoFrame test takes its handles from a clip and shows what a frame reports before
 * a picture is loaded.
 */
#include "engine/media/VideoClip.hpp"

#include "engine/gpu/TextureHandle.hpp"
#include "engine/media/VideoClipLoader.hpp"
#include "engine/media/VideoFrame.hpp"
#include "platform/json/Json.hpp"
#include "platform/media/Asset.hpp"
#include "tests/testkit/LoggedLines.hpp"
#include "tests/testkit/MediaFixtures.hpp"

#include "tests/testkit/MediaTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

namespace pemlark {
namespace {

// Key order and number text are just what serialize writes, since the round trip is compared byte
// by byte. Tests also find and replace parts of this text, so a change here must keep those parts.
const char* const RECORD =
    R"({"v":1,"lMD":"2024-03-05T14:07:09Z","id":"V1","na":"Beach","re":{"w":1920,"h":1080},"fr":29.97,"du":12.5})";

using testmedia::bytesOf;

// The longer side is brought down to 640 and the other follows: 1920 x 1080 gives 1080 * 640 /
// 1920 = 360, and 320 x 200 stays as it is. A width of 0 has no usable ratio, and the expected
// size is then a square that is not empty.
TEST(VideoClip, ThumbnailHandleFitsInto640) {
    struct Case {
        const char* label;
        Resolution resolution;
        Int2 expected;
    };
    const Case cases[] = {
        {"0 x 100", {0, 100}, {1, 1}},         {"0 x 1080", {0, 1080}, {640, 640}},
        {"640 x 640", {640, 640}, {640, 640}}, {"1280 x 100", {1280, 100}, {640, 50}},
        {"1920 x 1080", {1920, 1080}, {640, 360}}, {"small", {320, 200}, {320, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const VideoClip clip(GUID("V"), "v", 30, 1, c.resolution);
        const TextureHandle h = clip.getVideoThumbnailTextureHandle();
        EXPECT_EQ(h.size(), c.expected);
        EXPECT_EQ(h.id().text(), "V-videothumb");
        EXPECT_EQ(h.pixelFormat(), TexturePixelFormat::bgra8);
        EXPECT_FALSE(h.mimapped());
    }
}

TEST(VideoClip, RecordRoundTripAndVersions) {
    const auto loader = VideoClipLoader::make(8'000'000'000ull);
    std::vector<std::byte> data = bytesOf(RECORD);
    const auto clip = std::dynamic_pointer_cast<VideoClip>(loader->create(data, VideoClipHandle(GUID("V1")), nullptr, {}));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->type(), ResourceType::videoClip);
    EXPECT_EQ(clip->name(), "Beach");
    EXPECT_EQ(clip->resolution(), (Resolution{1920, 1080}));
    EXPECT_FLOAT_EQ(clip->fps(), 29.97f);
    EXPECT_EQ(clip->duration(), 12.5);
    EXPECT_EQ(clip->releasePolicy(), ResourceReleasePolicy::cache);
    EXPECT_FALSE(clip->lastPersistedDate());
    EXPECT_FALSE(clip->getAudioDataURL());
    const auto written = loader->serialize(*clip);
    ASSERT_TRUE(written);
    // The date must come back unchanged, so decoding may not count as a modification, and the
    // float 29.97 must print in its short form.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written->data()), written->size()), RECORD);

    std::string v2 = RECORD, noDuration = RECORD, extra = RECORD;
    v2.replace(v2.find("\"v\":1"), 5, "\"v\":2");
    noDuration.erase(noDuration.find(",\"du\":12.5"), 10);
    extra.insert(extra.size() - 1, ",\"zz\":true");
    const test::LoggedLines log;
    std::vector<std::byte> b2 = bytesOf(v2);
    EXPECT_FALSE(loader->create(b2, VideoClipHandle(GUID("V1")), nullptr, {}));
    EXPECT_EQ(log.count("Unsupported version: 2 > 1"), 1);
    std::vector<std::byte> b3 = bytesOf(noDuration);
    EXPECT_FALSE(loader->create(b3, VideoClipHandle(GUID("V1")), nullptr, {}));
    std::vector<std::byte> b4 = bytesOf(extra);
    // A key the decoder does not know is no reason to refuse a record of a known version; a
    // missing duration, as above, is.
    EXPECT_TRUE(loader->create(b4, VideoClipHandle(GUID("V1")), nullptr, {}));

    const auto handle = VideoClipHandle::fromJson(*json::parse(R"({"v":1,"id":"V1"})"));
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->type(), ResourceType::videoClip);
    EXPECT_FALSE(VideoClipHandle::fromJson(*json::parse(R"({"v":2,"id":"V1"})")));

    const auto placeholder = std::dynamic_pointer_cast<VideoClip>(loader->createPlaceholder(*handle, {}));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->name(), "Corrupted Video");
    EXPECT_EQ(placeholder->resolution(), (Resolution{256, 256}));
    EXPECT_FLOAT_EQ(placeholder->fps(), 24);
    EXPECT_EQ(placeholder->duration(), 1.0);
}

TEST(VideoClip, RecordsWithImpossibleSizesAreRejected) {
    const auto loader = VideoClipLoader::make(8'000'000'000ull);
    struct Case {
        const char* resolution;
        const char* message;
    };
    // 4294967296 is 2^32: both sides fit into 64 bits, but their product 2^64 does not and would
    // wrap to 0, so a check can't rely on the multiplied value.
    const Case cases[] = {
        {R"({"w":-1920,"h":1080})", "negative size -1920 x 1080"},
        {R"({"w":1920,"h":-1})", "negative size 1920 x -1"},
        {R"({"w":4294967296,"h":4294967296})", "resolution 4294967296 x 4294967296 is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        std::string record = RECORD;
        const std::string stored = R"({"w":1920,"h":1080})";
        record.replace(record.find(stored), stored.size(), c.resolution);
        const Result<std::shared_ptr<VideoClip>> decoded = VideoClip::fromJson(*json::parse(record));
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().code, ErrorCode::invalid);
        EXPECT_NE(decoded.error().message.find(c.message), std::string::npos) << decoded.error().message;
        std::vector<std::byte> data = bytesOf(record);
        EXPECT_FALSE(loader->create(data, VideoClipHandle(GUID("V1")), nullptr, {}));
    }
}

TEST(VideoClip, RenameDataUrlAndRealResolution) {
    VideoClip clip(GUID("V"), "Clip", 24, 2, {64, 48});
    const Date old = *Date::fromISO8601("2020-01-01T00:00:00Z");
    // A date far in the past makes the change visible however quickly the test runs.
    clip.setLastModifiedDate(old);
    clip.setName("Clip");
    EXPECT_EQ(clip.lastModifiedDate(), old);
    clip.setName("Other");
    EXPECT_GT(clip.lastModifiedDate(), old);
    EXPECT_FALSE(clip.getAudioDataURL());
    clip.setLoadedFrom("/p/videos/V");
    // The movie's path is the record's path with .mov added; before a loaded path is set there is
    // none, as checked above.
    EXPECT_EQ(clip.getAudioDataURL(), std::filesystem::path("/p/videos/V.mov"));

    // The quarter turn swaps the sides: the width becomes |0 * 1920 + 1 * 1080| = 1080 and the
    // height |-1 * 1920 + 0 * 1080| = 1920. The half turn below gives -100 and -50, so the signs
    // must be dropped.
    EXPECT_EQ(VideoClip::getRealResolution({1920, 1080}, AffineTransform(0, -1, 1, 0, 0, 0)), (Resolution{1080, 1920}));
    EXPECT_EQ(VideoClip::getRealResolution({1920, 1080}, AffineTransform::identity), (Resolution{1920, 1080}));
    EXPECT_EQ(VideoClip::getRealResolution({100, 50}, AffineTransform(-1, 0, 0, -1, 100, 50)), (Resolution{100, 50}));
}

TEST(VideoClip, ReadsFpsAndDurationFromTheMovie) {
    testmedia::TemporaryFolder folder;
    testmedia::VideoSpec spec;
    spec.fpsNum = 24;
    spec.frames = 36;
    ASSERT_TRUE(testmedia::writeVideo(folder / "m.mov", spec));
    const auto clip = *VideoClip::fromAsset(GUID("V"), "m", {64, 48}, *media::Asset::make(folder / "m.mov"));
    EXPECT_FLOAT_EQ(clip->fps(), 24);
    EXPECT_NEAR(clip->duration(), 1.5, 1e-6);
    // A missing movie is no error here: the clip gets 30 fps and a duration of 0.
    const auto none = *VideoClip::fromAsset(GUID("W"), "w", {1, 1}, *media::Asset::make(folder / "missing.mov"));
    EXPECT_FLOAT_EQ(none->fps(), 30);
    EXPECT_EQ(none->duration(), 0.0);
}

// A movie's size reaches the frame loader's memory count only when its frames have a byte count.
TEST(VideoClip, MoviesOfSizesWithoutAFrameByteCountAreRefused) {
    struct Case {
        const char* label;
        Resolution resolution;
        std::optional<int64_t> bytes;
        const char* message = "";
    };
    // With 4 bytes a pixel the area may be at most max / 4. The row just over has 2 * (max / 8 +
    // 1) = 2^61 pixels, thus 2^63 bytes, one more than int64_t holds.
    const Case cases[] = {
        {"ordinary", {64, 48}, 64 * 48 * 4},
        {"empty", {0, 0}, 0},
        {"largest area", {1, std::numeric_limits<int64_t>::max() / 4}, std::numeric_limits<int64_t>::max() / 4 * 4},
        {"area overflows", {4294967296, 4294967296}, std::nullopt, "4294967296 x 4294967296 is too large for a frame"},
        {"just over", {2, std::numeric_limits<int64_t>::max() / 8 + 1}, std::nullopt, "is too large for a frame"},
        {"negative side", {-2, 3}, std::nullopt, "-2 x 3 is not a frame size"},
    };
    testmedia::TemporaryFolder folder;
    ASSERT_TRUE(testmedia::writeVideo(folder / "m.mov", testmedia::VideoSpec{}));
    const auto asset = media::Asset::make(folder / "m.mov");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(VideoClip::frameByteCount(c.resolution), c.bytes);
        const Result<std::shared_ptr<VideoClip>> clip = VideoClip::fromAsset(GUID("V"), "m", c.resolution, *asset);
        // fromAsset must accept exactly the sizes that have a byte count; a count of 0 is a valid
        // one and differs from no count.
        ASSERT_EQ(clip.ok(), c.bytes.has_value());
        if (!clip) {
            EXPECT_EQ(clip.error().code, ErrorCode::invalid);
            EXPECT_NE(clip.error().message.find(c.message), std::string::npos) << clip.error().message;
        } else {
            EXPECT_EQ((*clip)->resolution(), c.resolution);
        }
    }
}

TEST(VideoFrame, HandlesAndResourceAnswers) {
    const VideoClip clip(GUID("C"), "c", 30, 1, {1920, 1080});
    const VideoFrameHandle a = clip.getHandle(7, GUID("P1"));
    const VideoFrameHandle b = clip.getHandle(7, GUID("P2"));
    // The id is built from clip and frame number alone, so two playbacks name the same frame; the
    // playback travels beside it in the handle.
    EXPECT_EQ(a.id(), b.id());
    EXPECT_EQ(a.id().text(), "C-frame:7");
    EXPECT_EQ(a.type(), ResourceType::videoFrame);
    EXPECT_EQ(a.playbackId().text(), "P1");
    EXPECT_EQ(clip.getHandle(-1, GUID("P")).id().text(), "C-frame:-1");

    VideoFrame frame(a.id(), GUID("C"), 7, {1920, 1080}, nullptr);
    EXPECT_EQ(frame.textureStatus(), VideoFrameTextureStatus::decoding);
    EXPECT_EQ(frame.transform(), AffineTransform::identity);
    EXPECT_EQ(frame.flags(), 0);
    // 1920 * 1080 * 4 bytes, counted from the resolution although no picture is loaded.
    EXPECT_EQ(frame.sizeInBytes(), 8'294'400);
    EXPECT_FALSE(frame.getCapturedResources());
    frame.setTextureStatus(VideoFrameTextureStatus::loaded);
    frame.didReleaseCapturedResources();
    EXPECT_EQ(frame.textureStatus(), VideoFrameTextureStatus::unknown);
    const auto self = std::dynamic_pointer_cast<const VideoFrameHandle>(frame.getHandle());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->id(), a.id());
    // The frame is built without a playback id, so the handle it makes of itself carries a fixed
    // one and can't tell who asked for the frame.
    EXPECT_EQ(self->playbackId().text(), "VideoFrame::dummyPlaybackId");
    frame.setFlags(VideoFrame::FLAG_IS_REQUESTED_FOR_START_OF_DRAWING);
    EXPECT_TRUE(frame.isRequestedForStartOfDrawing());
}

}  // namespace
}  // namespace pemlark
