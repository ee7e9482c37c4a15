/*
 * Follows VideoFrameLoader from frame number to decoded picture, first its plain calculations and
 * then whole requests through a ResourceManager. The fixture stores a record and a movie side by
 * side, and request() captures a frame through the manager, waits for its loading task and hands
 * it over for the test to release. On the way the frame loader needs the clip and a decoder from
 * the clip loader's pool; the tests hold the same clip loader and so can watch or occupy that
 * pool.
 */
#include "engine/media/VideoFrameLoader.hpp"

#include "engine/core/ExternalSettings.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/SettingsAppStore.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/media/VideoClipLoader.hpp"
#include "engine/media/VideoFrame.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/json/Json.hpp"
#include "platform/media/Asset.hpp"
#include "tests/testkit/LoggedLines.hpp"
#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/MediaTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <random>

namespace pemlark {
namespace {

// The frame number shown in the middle of a BGRA texture.
int64_t frameShown(const Texture& texture) {
    const gpu::Texture& t = *texture.mtlTexture();
    const uint32_t x = t.width() / 2, y = t.height() / 2;
    uint8_t p[4] = {};
    // One pixel from the centre, (32, 24) in a 64 x 48 picture. The bytes come as blue, green,
    // red, alpha and are handed on in red, green, blue order.
    t.getBytes(p, 4, gpu::Region::make2D(x, y, 1, 1), 0);
    return testmedia::identifyFrame({p[2], p[1], p[0]});
}

TEST(VideoFrameLoader, FrameTimes) {
    struct Case {
        const char* label;
        float fps;
        int64_t frame;
        media::MediaTime expected;
    };
    // Frames count from 1, so the time is (frame - 1) / fps: frame 31 at 30 fps is 30000 / 30000 =
    // 1 s, and frame 3 at 0.5 fps is 400 / 100 = 4 s.
    const Case cases[] = {
        {"30 fps, frame 1", 30, 1, {0, 30000}},      {"30 fps, frame 31", 30, 31, {30000, 30000}},
        {"29.97 fps, frame 2", 29.97f, 2, {1000, 29970}}, {"0.5 fps, frame 3", 0.5f, 3, {400, 100}},
        {"0 fps", 0, 5, {4'000'000, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(VideoFrameLoader::frameTime(c.frame, c.fps), c.expected);
    }
    // A rate of 0 gives a timescale of 0, and the time then reports itself as invalid.
    EXPECT_FALSE(VideoFrameLoader::frameTime(1, 0).isValid());
}

TEST(VideoFrameLoader, MemoryAnswers) {
    // The answers below come from the arguments, so no texture or clip loader is needed.
    VideoFrameLoader loader(nullptr, nullptr);
    struct Case {
        int64_t total, expected;
    };
    // Half of the total, rounded down: 400,000,001 gives 200,000,000. For 3,000,000,000 the half
    // would be 1,500,000,000, but the expected answer is 1,000,000,000.
    for (const Case c : {Case{400'000'001, 200'000'000}, Case{400'000'002, 200'000'001}, Case{1'000'000'000, 500'000'000},
                         Case{3'000'000'000, 1'000'000'000}}) {
        SCOPED_TRACE(c.total);
        EXPECT_EQ(loader.getSuggestedMemoryLimit(c.total), c.expected);
    }
    const VideoFrameHandle handle(GUID("C"), 1, {1920, 1080}, GUID("P"));
    EXPECT_EQ(loader.getRequiredMemory(handle), 8'294'400);
    const auto dependent = loader.getDependentResource(handle);
    ASSERT_TRUE(dependent);
    EXPECT_EQ(dependent->type(), ResourceType::videoClip);
    EXPECT_EQ(dependent->id().text(), "C");
    EXPECT_FALSE(loader.canSerialize());
}

// A resource manager with the three loaders the frames need, and clips stored in a folder: the
// record at <folder>/<id>, the movie beside it at <folder>/<id>.mov.
class VideoFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ExternalSettings::setStore(std::make_shared<SettingsAppStore>(mFolder / "settings.json"));
        mManager = ResourceManager::make();
        mClipLoader = VideoClipLoader::make(8'000'000'000ull);
        auto textures = std::make_shared<TextureLoader>(GraphicsDevice::shared());
        // The frame loader gets the very loaders that are registered with the manager, so
        // mClipLoader shows the pool its tasks use.
        mFrameLoader = std::make_shared<VideoFrameLoader>(textures, mClipLoader);
        mManager->registerLoader(textures);
        mManager->registerLoader(mClipLoader);
        mManager->registerLoader(mFrameLoader);
        mManager->addResolver(std::make_shared<testmedia::FolderResolver>(mFolder.path()));
    }
    void TearDown() override { ExternalSettings::setStore(nullptr); }

    // Stores a clip record for a movie made from spec.
    std::shared_ptr<VideoClip> storeClip(const std::string& id, const testmedia::VideoSpec& spec) {
        EXPECT_TRUE(testmedia::writeVideo(mFolder / (id + ".mov"), spec));
        // The movie must be on disk first, since fromAsset takes the frame rate and the duration
        // from it.
        const auto asset = media::Asset::make(mFolder / (id + ".mov"));
        const auto clip = *VideoClip::fromAsset(GUID(id), id, {spec.width, spec.height}, *asset);
        const auto bytes = mClipLoader->serialize(*clip);
        // The stream is a temporary and closes at the end of the statement, so the record is
        // complete before a request reads it.
        std::ofstream(mFolder / id, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                                               static_cast<std::streamsize>(bytes->size()));
        return clip;
    }

    // Requests a frame, waits for its task and returns it (captured; released by the caller).
    std::shared_ptr<VideoFrame> request(const VideoClip& clip, int64_t frame, const char* playback = "P") {
        const auto handle = std::make_shared<VideoFrameHandle>(clip.getHandle(frame, GUID(playback)));
        auto resource = std::dynamic_pointer_cast<VideoFrame>(mManager->getAndCapture(handle, true));
        EXPECT_TRUE(resource);
        // The manager gives out the frame while its task may still run, so status and texture are
        // to be read after this wait.
        EXPECT_TRUE(testmedia::waitForLoading(*mManager, handle->id()));
        return resource;
    }

    testmedia::TemporaryFolder mFolder;
    std::shared_ptr<ResourceManager> mManager;
    std::shared_ptr<VideoClipLoader> mClipLoader;
    std::shared_ptr<VideoFrameLoader> mFrameLoader;
};

TEST_F(VideoFrames, DecodedFramesShowTheirOwnPicture) {
    testmedia::VideoSpec spec;
    spec.frames = 36;
    spec.gop = 8;
    const auto clip = storeClip("V", spec);
    // Mixes steps forward, far jumps and steps back such as 12 to 11, within and across the groups
    // of 8 pictures. A decoder that handed out its previous picture would show the wrong number.
    std::vector<int64_t> order = {1, 2, 3, 36, 12, 11, 30, 5};
    std::mt19937 random(3);
    for (int i = 0; i < 10; ++i) order.push_back(1 + static_cast<int64_t>(random() % 36));
    for (const int64_t n : order) {
        SCOPED_TRACE(n);
        const auto frame = request(*clip, n);
        ASSERT_TRUE(frame);
        const VideoFrame::Picture picture = frame->picture();
        ASSERT_EQ(picture.status, VideoFrameTextureStatus::loaded);
        ASSERT_TRUE(picture.texture);
        EXPECT_EQ(picture.texture->size(), Int2(64, 48));
        EXPECT_EQ(picture.texture->descriptor().storageMode, TextureStorageMode::video);
        EXPECT_EQ(picture.texture->releasePolicy(), ResourceReleasePolicy::destroyImmediate);
        EXPECT_EQ(frameShown(*picture.texture), n);
        EXPECT_EQ(picture.transform, AffineTransform::identity);
        const auto captured = frame->getCapturedResources();
        ASSERT_TRUE(captured);
        EXPECT_EQ(captured->at(0)->id(), picture.texture->id());
        mManager->release(*frame);
    }
    // The decoder went back to the pool for the next frames of the playback.
    EXPECT_EQ(mClipLoader->idleDecoderCount(), 1u);
}

TEST_F(VideoFrames, FramesOutsideTheVideoHaveNoBuffer) {
    testmedia::VideoSpec spec;
    spec.frames = 10;
    const auto clip = storeClip("V", spec);
    // Frames run from 1 to 10, so 11 is the first number past the end.
    const auto after = request(*clip, 11);
    EXPECT_EQ(after->textureStatus(), VideoFrameTextureStatus::noBuffer);
    EXPECT_FALSE(after->texture());
    mManager->release(*after);
    // A later request completes at once without decoding.
    const auto again = request(*clip, 11);
    EXPECT_EQ(again->textureStatus(), VideoFrameTextureStatus::noBuffer);
    mManager->release(*again);

    testmedia::VideoSpec soundOnly;
    soundOnly.withVideo = false;
    soundOnly.withAudio = true;
    // The movie is stored under the clip's id with .mov added, so the sound needs this container
    // too.
    soundOnly.audio.container = "mov";
    soundOnly.audio.frames = 4410;
    const auto silent = storeClip("S", soundOnly);
    const auto none = request(*silent, 1);
    EXPECT_EQ(none->textureStatus(), VideoFrameTextureStatus::noBuffer);
    mManager->release(*none);
}

TEST_F(VideoFrames, AFailedSeekCachesNoPictureOfAnotherFrame) {
    testmedia::VideoSpec spec;
    spec.frames = 60;
    spec.textured = true;
    // With the index at the front, cutting the end of the file takes pictures away but not the
    // index.
    spec.indexFirst = true;
    const auto clip = storeClip("V", spec);
    const auto early = request(*clip, 5);
    ASSERT_EQ(early->textureStatus(), VideoFrameTextureStatus::loaded);
    ASSERT_EQ(frameShown(*early->texture()), 5);
    mManager->release(*early);
    // The movie loses its later frames while the playback's decoder still shows frame 5.
    const auto movie = mFolder / "V.mov";
    // Two fifths of 60 evenly spread frames would be 24, so frame 58 lies well in the lost part.
    // Multiplying first keeps the integer division from rounding 2 / 5 to 0.
    std::filesystem::resize_file(movie, std::filesystem::file_size(movie) * 2 / 5);
    const test::LoggedLines log;
    const auto late = request(*clip, 58);
    const std::string printed = log.text();
    EXPECT_NE(printed.find("Cancelled seek to "), std::string::npos);
    // Frame 5's picture stored under the id of frame 58 would be handed out to later requests as
    // the right one.
    EXPECT_FALSE(late->texture());
    EXPECT_NE(late->textureStatus(), VideoFrameTextureStatus::loaded);
    mManager->release(*late);
    // The decoder's seeked time no longer claims frame 5's time.
    const auto [decoder, limited] = mClipLoader->acquirePlaybackItem(GUID("P"), GUID("V"), movie, {64, 48});
    ASSERT_TRUE(decoder);
    EXPECT_FALSE(decoder->seekedTime);
    mClipLoader->returnPlaybackItem(decoder, GUID("P"), GUID("V"));
}

TEST_F(VideoFrames, AStoredClipWithANegativeSizeLoadsAsThePlaceholder) {
    testmedia::VideoSpec spec;
    spec.frames = 5;
    const auto clip = storeClip("N", spec);
    // The record on disk claims a negative width for the clip's frames.
    std::string record = clip->toJson().dump();
    const std::string size = R"({"w":64,"h":48})";
    // replace would throw on npos, so a changed text form must stop the test here.
    ASSERT_NE(record.find(size), std::string::npos);
    record.replace(record.find(size), size.size(), R"({"w":-64,"h":48})");
    std::ofstream(mFolder / "N", std::ios::binary | std::ios::trunc) << record;

    const auto handle = std::make_shared<VideoClipHandle>(GUID("N"));
    const auto stored = std::dynamic_pointer_cast<VideoClip>(mManager->getAndCapture(handle, false));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->name(), "Corrupted Video");
    EXPECT_EQ(stored->resolution(), (Resolution{256, 256}));
    const VideoFrameHandle frame = stored->getHandle(1, GUID("P"));
    // 262,144 bytes for the placeholder. The stored width would have given -64 * 48 * 4 = -12,288,
    // a negative amount in the memory count.
    EXPECT_EQ(mFrameLoader->getRequiredMemory(frame), 256 * 4 * 256);
    mManager->release(*stored);
}

TEST_F(VideoFrames, BusyDecodersDuringPlaybackFailAtOnce) {
    testmedia::VideoSpec spec;
    spec.frames = 5;
    (void)storeClip("V", spec);
    // Loaded through the manager so that its path is known.
    const auto stored = std::dynamic_pointer_cast<VideoClip>(mManager->getAndCapture(std::make_shared<VideoClipHandle>(GUID("V")), false));
    ASSERT_TRUE(stored);
    const auto movie = *stored->getAudioDataURL();
    // Another task holds playback P's decoder for this clip.
    const auto [held, limited] = mClipLoader->acquirePlaybackItem(GUID("P"), GUID("V"), movie, {64, 48});
    ASSERT_TRUE(held);
    // A playback has one decoder per clip, and it is held, so the task can't get one; during
    // playback it gives up at once.
    mFrameLoader->duringPlayback().set(true);
    const auto frame = request(*stored, 2);
    EXPECT_FALSE(frame->texture());
    // Still decoding, not noBuffer: the frame exists and was merely not fetched.
    EXPECT_EQ(frame->textureStatus(), VideoFrameTextureStatus::decoding);
    mManager->release(*frame);
    // Outside playback the task waits for the decoder and gets it once it comes back.
    mFrameLoader->duringPlayback().set(false);
    // Another frame number than before, so the request can't be answered with the frame left from
    // the failed one. request() is not used, because its wait would come before the decoder is
    // returned.
    const auto handle = std::make_shared<VideoFrameHandle>(stored->getHandle(3, GUID("P")));
    std::shared_ptr<VideoFrame> waiting;
    {
        // Time stands still until the decoder is back, so the task's waits cannot run out first.
        dispatch::ManualClock clock;
        waiting = std::dynamic_pointer_cast<VideoFrame>(mManager->getAndCapture(handle, true));
        mClipLoader->returnPlaybackItem(held, GUID("P"), GUID("V"));
    }
    // The manual clock is gone by now, so the task's waits run in real time again; waitForLoading
    // itself sleeps on the real clock.
    ASSERT_TRUE(testmedia::waitForLoading(*mManager, handle->id()));
    EXPECT_EQ(waiting->textureStatus(), VideoFrameTextureStatus::loaded);
    mManager->release(*waiting);
    mManager->release(*stored);
}

}  // namespace
}  // namespace pemlark
