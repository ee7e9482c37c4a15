// Video frames drawn through the composite: frames of a generated H.264 clip whose frames have
// numbered colours, and frames made by hand for the export wait (a test clock stands in for the
// wait's sleep) and for the placement arithmetic.
#include "tests/testkit/RendererTestSupport.hpp"

#include "engine/core/ExternalSettings.hpp"
#include "engine/core/SettingsAppStore.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/media/VideoClipLoader.hpp"
#include "engine/media/VideoFrame.hpp"
#include "engine/media/VideoFrameLoader.hpp"
#include "engine/render/VideoOperation.hpp"
#include "platform/media/Asset.hpp"
#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/MediaTestSupport.hpp"

#include <fstream>
#include <functional>
#include <set>

namespace pemlark {
namespace {

using test::Bgra;
using test::RendererFixture;

AffineTransform videoPixelsToClip(Int2 size) { return {2 / float(size.x), 0, 0, -2 / float(size.y), -1, 1}; }

// Sleeps by moving its own time; the hook sees each new time on the rendering queue.
class VideoTestClock final : public VideoOperation::WaitClock {
public:
    [[nodiscard]] double now() const override { return mNow; }
    void sleep(double seconds) override {
        mNow += seconds;
        ++sleeps;
        if (onSleep) onSleep(mNow);
    }
    std::function<void(double)> onSleep;
    int64_t sleeps = 0;

private:
    double mNow = 1000;
};

// A resource manager with the texture, clip and frame loaders over a folder of clips, and the
// video operation's wait running by a test clock.
struct VideoFixture : RendererFixture {
    testmedia::TemporaryFolder folder;
    std::shared_ptr<VideoClipLoader> clipLoader = VideoClipLoader::make(8'000'000'000ull);
    std::shared_ptr<VideoFrameLoader> frameLoader;
    VideoTestClock clock;
    double savedTimeout = VideoOperation::EXPORT_TIMEOUT.load();

    VideoFixture() {
        ExternalSettings::setStore(std::make_shared<SettingsAppStore>(folder / "settings.json"));
        auto textures = std::make_shared<TextureLoader>(GraphicsDevice::shared());
        manager->registerLoader(textures);
        manager->registerLoader(clipLoader);
        frameLoader = std::make_shared<VideoFrameLoader>(textures, clipLoader);
        manager->registerLoader(frameLoader);
        manager->addResolver(std::make_shared<testmedia::FolderResolver>(folder.path()));
        VideoOperation::setWaitClock(&clock);
    }
    ~VideoFixture() {
        Threads::sync(Threads::rendering(), [] {});
        renderer->waitForLastCommandBuffer();
        VideoOperation::setWaitClock(nullptr);
        VideoOperation::EXPORT_TIMEOUT.store(savedTimeout);
        ExternalSettings::setStore(nullptr);
    }

    // A stored clip of the generated movie: the record at <folder>/<id>, the movie beside it.
    std::shared_ptr<VideoClip> storeClip(const std::string& id, const testmedia::VideoSpec& spec) {
        EXPECT_TRUE(testmedia::writeVideo(folder / (id + ".mov"), spec));
        const auto asset = media::Asset::make(folder / (id + ".mov"));
        const auto clip = *VideoClip::fromAsset(GUID(id), id, {spec.width, spec.height}, *asset);
        const auto bytes = clipLoader->serialize(*clip);
        std::ofstream(folder / id, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
        return clip;
    }
    // A clip record in memory only, for frames made by hand.
    std::shared_ptr<VideoClip> memoryClip(const std::string& id, Resolution resolution) {
        auto clip = std::make_shared<VideoClip>(GUID(id), id, 30.0f, 10.0, resolution);
        ResourceManager::MapLock lock(*manager);
        manager->insertAndCaptureAssumingLock(lock, clip);
        return clip;
    }
    // Frame n decoded and kept captured.
    std::shared_ptr<VideoFrame> decoded(const VideoClip& clip, int64_t n) {
        const auto handle = std::make_shared<VideoFrameHandle>(clip.getHandle(n, GUID("P")));
        auto frame = std::dynamic_pointer_cast<VideoFrame>(manager->getAndCapture(handle, true));
        EXPECT_TRUE(testmedia::waitForLoading(*manager, handle->id()));
        EXPECT_TRUE(frame && frame->texture()) << "frame " << n;
        return frame;
    }
    // Frame n in memory without a picture and without a decoding task: pending until a test
    // gives it one. A render asks for it to be decoded, which the decoder of a stored clip may
    // finish before the render looks: renderKeepingPending prevents that.
    std::shared_ptr<VideoFrame> pending(const VideoClip& clip, int64_t n) {
        auto frame = std::make_shared<VideoFrame>(VideoFrameHandle::frameId(clip.id(), n), clip.id(), n,
                                                  clip.resolution(), nullptr);
        ResourceManager::MapLock lock(*manager);
        manager->insertAndCaptureAssumingLock(lock, frame);
        return frame;
    }
    // A bgra8 texture of one colour.
    std::shared_ptr<Texture> solid(Int2 size, Bgra color) {
        auto t = texture(size);
        std::vector<std::byte> bytes(size_t(size.x * size.y) * 4);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::byte(color[i % 4]);
        Texture::write(bytes, *t, std::nullopt, 0);
        return t;
    }

    struct Result {
        std::vector<Bgra> pixels;
        Int2 size;
        bool skipped = false;
        [[nodiscard]] Bgra at(int64_t x, int64_t y) const { return pixels[size_t(y * size.x + x)]; }
        // The numbered frame shown at the pixel, 0 for none.
        [[nodiscard]] int64_t frameAt(int64_t x, int64_t y) const {
            const Bgra p = at(x, y);
            return p[3] == 0 ? 0 : testmedia::identifyFrame({p[2], p[1], p[0]});
        }
    };
    Result render(const VideoNode& node, Int2 size, RenderMode mode) {
        const auto target = texture(size);
        RenderQueue queue;
        queue.push({AnyRenderNode(node)});
        std::promise<bool> skipped;
        renderer->render(queue.graph(), RenderTarget(target, gpu::LoadAction::clear), mode, false,
                         [&](const Renderer::RenderCompletionInfo& info) { skipped.set_value(info.skippedPendingVideoFrames); });
        renderer->waitForLastCommandBuffer();
        Result r;
        r.skipped = skipped.get_future().get();
        r.pixels = test::bgraPixels(*target);
        r.size = size;
        return r;
    }
    // Renders while playback P's decoder of the stored clip is held and the frame loader plays
    // back: the decoding task the render starts for the node's frame then gives up at once, so the
    // frame stays pending however the threads are scheduled. The decoder goes back once that task
    // has ended.
    Result renderKeepingPending(const VideoClip& clip, const VideoNode& node, Int2 size, RenderMode mode) {
        const auto [decoder, limited] = clipLoader->acquirePlaybackItem(
            GUID("P"), clip.id(), folder / (clip.id().text() + ".mov"), clip.resolution());
        EXPECT_TRUE(decoder) << "limited: " << limited;
        frameLoader->duringPlayback().set(true);
        Result r = render(node, size, mode);
        EXPECT_TRUE(testmedia::waitForLoading(*manager, node.videoFrame.id()));
        frameLoader->duringPlayback().set(false);
        if (decoder) clipLoader->returnPlaybackItem(decoder, GUID("P"), clip.id());
        return r;
    }
};

const Int2 CLIP_SIZE{64, 48};

VideoNode clipNode(const VideoClip& clip, int64_t n) {
    return VideoNode(clip.getHandle(n, GUID("P")), videoPixelsToClip({clip.resolution().width, clip.resolution().height}));
}

TEST(VideoOperation, ADecodedFrameIsDrawnAtOnceInEitherMode) {
    VideoFixture f;
    const auto clip = f.storeClip("V", {});
    const auto frame = f.decoded(*clip, 5);
    for (const RenderMode mode : {RenderMode::editing, RenderMode::export_}) {
        SCOPED_TRACE(int(mode));
        VideoNode node = clipNode(*clip, 5);
        node.requestedForFirstFrameOfSomeDrawing = true;
        const auto got = f.render(node, CLIP_SIZE, mode);
        EXPECT_EQ(got.frameAt(32, 24), 5);
        EXPECT_EQ(got.frameAt(1, 1), 5);
        EXPECT_FALSE(got.skipped);
        EXPECT_TRUE(frame->isRequestedForStartOfDrawing());
    }
    EXPECT_EQ(f.clock.sleeps, 0);
}

// A pending frame while editing: the nearby frames in memory, earlier first at each distance,
// then the nearest decoded frame of the clip; the skip is reported whatever stands in.
TEST(VideoOperation, EditingDrawsTheNearestFrameInMemoryForAPendingOne) {
    const struct {
        const char* label;
        int64_t requested;
        std::set<int64_t> decoded;
        bool ahead;
        int64_t shown;
    } cases[] = {
        {"at distance 2 the earlier frame comes first", 10, {8, 12}, true, 8},
        {"a later frame nearby, frames ahead allowed", 10, {12, 20}, true, 12},
        {"without frames ahead the nearest decoded frame still serves", 10, {12}, false, 12},
        {"an earlier frame at any distance comes before a nearer later one", 10, {2, 13}, false, 2},
        {"frame 1 tries no nearby frames, the nearest serves", 1, {3}, true, 3},
        {"nothing decoded, no thumbnail: nothing drawn", 10, {}, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VideoFixture f;
        const auto clip = f.storeClip("V", {});
        std::vector<std::shared_ptr<VideoFrame>> kept;
        for (const int64_t n : c.decoded) kept.push_back(f.decoded(*clip, n));
        kept.push_back(f.pending(*clip, c.requested));
        VideoNode node = clipNode(*clip, c.requested);
        node.useFramesAheadAsFallback = c.ahead;
        const auto got = f.renderKeepingPending(*clip, node, CLIP_SIZE, RenderMode::editing);
        EXPECT_EQ(got.frameAt(32, 24), c.shown);
        EXPECT_TRUE(got.skipped);
    }
}

// The wait for a frame the decoder is still working on: each poll waits for the decoding task
// itself, so the export takes the decoded picture unflagged.
TEST(VideoOperation, ExportWaitsForTheDecoder) {
    VideoFixture f;
    const auto clip = f.storeClip("V", {});
    const GUID id = VideoFrameHandle::frameId(clip->id(), 20);
    f.clock.onSleep = [&](double) { EXPECT_TRUE(testmedia::waitForLoading(*f.manager, id)); };
    const auto got = f.render(clipNode(*clip, 20), CLIP_SIZE, RenderMode::export_);
    EXPECT_EQ(got.frameAt(32, 24), 20);
    EXPECT_FALSE(got.skipped);
}

TEST(VideoOperation, ThumbnailStandsInScaledToTheClipsWidthWhenAllowed) {
    for (const bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        VideoFixture f;
        const auto clip = f.memoryClip("T", {1280, 720});
        const TextureHandle thumbnailHandle = clip->getVideoThumbnailTextureHandle();
        ASSERT_EQ(thumbnailHandle.size(), Int2(640, 360));
        const auto thumbnail = f.manager->getAndCapture(std::make_shared<TextureHandle>(thumbnailHandle), false);
        std::vector<std::byte> green(640 * 360 * 4);
        for (size_t i = 0; i < green.size(); ++i) green[i] = std::byte(test::GREEN[i % 4]);
        Texture::write(green, *thumbnail, std::nullopt, 0);
        const auto frame = f.pending(*clip, 10);
        // The clip's 1280 × 720 pixels onto a 32 × 18 target.
        VideoNode node(clip->getHandle(10, GUID("P")), videoPixelsToClip({32, 18}) * AffineTransform(0.025f, 0, 0, 0.025f, 0, 0));
        node.useThumbnailAsFallbackDuringEditing = allowed;
        const auto got = f.render(node, {32, 18}, RenderMode::editing);
        EXPECT_TRUE(got.skipped);
        for (const auto& [x, y] : {std::pair{1, 1}, {16, 9}, {30, 16}})
            EXPECT_EQ(got.at(x, y), allowed ? test::GREEN : test::CLEAR) << x << ", " << y;
        f.manager->release(*thumbnail);
    }
}

// Frames made by hand: the decoder's answer arrives at a chosen time of the test clock.
TEST(VideoOperation, ExportWaitEndsWithTheDecodersAnswerOrTheTimeout) {
    const struct {
        const char* label;
        double timeout;
        double deliverAt;  // seconds after the wait began; negative: never
        VideoFrameTextureStatus delivered;
        bool drawn, skipped;
    } cases[] = {
        {"delivered after 0.1 s", 8, 0.1, VideoFrameTextureStatus::loaded, true, false},
        {"never delivered: nothing after the timeout", 0.1, -1, VideoFrameTextureStatus::loaded, false, true},
        {"delivered as the wait runs out: drawn and flagged", 0.1, 0.11, VideoFrameTextureStatus::loaded, true, true},
        {"no picture buffer: nothing, unflagged", 8, 0.05, VideoFrameTextureStatus::noBuffer, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        VideoFixture f;
        VideoOperation::EXPORT_TIMEOUT.store(c.timeout);
        const auto clip = f.memoryClip("E", {16, 12});
        const auto frame = f.pending(*clip, 3);
        const auto picture = f.solid({16, 12}, test::RED);
        const double start = f.clock.now();
        double last = start;
        f.clock.onSleep = [&](double now) {
            last = now;
            if (c.deliverAt < 0 || now - start < c.deliverAt - 1e-9 || frame->textureStatus() != VideoFrameTextureStatus::decoding)
                return;
            if (c.delivered == VideoFrameTextureStatus::noBuffer) frame->setTextureStatus(c.delivered);
            else frame->setTexture(picture, c.delivered);
        };
        const auto got = f.render(clipNode(*clip, 3), {16, 12}, RenderMode::export_);
        EXPECT_EQ(got.at(8, 6), c.drawn ? test::RED : test::CLEAR);
        EXPECT_EQ(got.skipped, c.skipped);
        if (c.deliverAt < 0) {
            EXPECT_GT(last - start, c.timeout);
            EXPECT_LT(last - start, c.timeout + 0.05);
        }
    }
}

TEST(VideoOperation, ExportedFramesAreUnloadedUnderLowDecoderMemory) {
    using Usage = ExternalSettings::Resources::VideoDecoderMemoryUsage;
    for (const Usage usage : {Usage::low, Usage::medium}) {
        SCOPED_TRACE(int(usage));
        VideoFixture f;
        ExternalSettings::Resources::setVideoDecodingMemoryPressure(usage);
        const auto clip = f.memoryClip("L", {16, 12});
        const auto frame = f.pending(*clip, 2);
        frame->setReleasePolicy(ResourceReleasePolicy::cache);
        const auto picture = f.solid({16, 12}, test::BLUE);
        f.clock.onSleep = [&](double) { frame->setTexture(picture, VideoFrameTextureStatus::loaded); };
        const auto got = f.render(clipNode(*clip, 2), {16, 12}, RenderMode::export_);
        EXPECT_EQ(got.at(8, 6), test::BLUE);
        EXPECT_EQ(frame->releasePolicy(), usage == Usage::low ? ResourceReleasePolicy::unload : ResourceReleasePolicy::cache);
    }
}

TEST(VideoOperation, NoPictureBufferDrawsNothingUnflagged) {
    VideoFixture f;
    const auto clip = f.memoryClip("N", {16, 12});
    const auto frame = f.pending(*clip, 4);
    frame->setTextureStatus(VideoFrameTextureStatus::noBuffer);
    f.pending(*clip, 3)->setTexture(f.solid({16, 12}, test::RED), VideoFrameTextureStatus::loaded);
    VideoNode node = clipNode(*clip, 4);
    node.useThumbnailAsFallbackDuringEditing = true;
    for (const RenderMode mode : {RenderMode::editing, RenderMode::export_}) {
        const auto got = f.render(node, {16, 12}, mode);
        EXPECT_EQ(got.at(8, 6), test::CLEAR);
        EXPECT_FALSE(got.skipped);
    }
    EXPECT_EQ(f.clock.sleeps, 0);
}

// The clip's 16 × 12 pixels onto the top left of a 32 × 24 target.
TEST(VideoOperation, PicturesOfAnotherSizeAreStretchedToTheClip) {
    VideoFixture f;
    const auto clip = f.memoryClip("S", {16, 12});
    const VideoNode node(clip->getHandle(1, GUID("P")), videoPixelsToClip({32, 24}));
    {
        const auto frame = f.pending(*clip, 1);
        frame->setTexture(f.solid({32, 24}, test::RED), VideoFrameTextureStatus::loaded);
        const auto got = f.render(node, {32, 24}, RenderMode::editing);
        EXPECT_EQ(got.at(2, 2), test::RED);
        EXPECT_EQ(got.at(14, 10), test::RED);
        EXPECT_EQ(got.at(20, 5), test::CLEAR);
        EXPECT_EQ(got.at(5, 16), test::CLEAR);
        EXPECT_FALSE(got.skipped);
    }
    {
        // A 12 × 16 picture turned a quarter: its oriented size is the clip's, drawn as it is.
        auto turned = std::make_shared<VideoFrame>(VideoFrameHandle::frameId(clip->id(), 2), clip->id(), 2,
                                                   clip->resolution(), nullptr);
        {
            ResourceManager::MapLock lock(*f.manager);
            f.manager->insertAndCaptureAssumingLock(lock, turned);
        }
        turned->setTransform(AffineTransform(0, 1, -1, 0, 0, 12));
        turned->setTexture(f.solid({12, 16}, test::BLUE), VideoFrameTextureStatus::loaded);
        const VideoNode second(clip->getHandle(2, GUID("P")), videoPixelsToClip({32, 24}));
        const auto got = f.render(second, {32, 24}, RenderMode::editing);
        EXPECT_EQ(got.at(14, 5), test::BLUE);
        EXPECT_EQ(got.at(2, 10), test::BLUE);
        EXPECT_EQ(got.at(5, 14), test::CLEAR);
    }
}

}  // namespace
}  // namespace pemlark
