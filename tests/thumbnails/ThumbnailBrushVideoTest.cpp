// Brush thumbnails drawn from the built-in brushes of a launched library, and video clip thumbnail
// textures drawn from ffmpeg-made movies of a project, with frame decoding held back by the
// loader's hook.
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/media/VideoFrame.hpp"
#include "engine/media/VideoFrameLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/video/VideoLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/VideoOperation.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailRendering.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/image/Image.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/DefaultBrushes.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/thumbnails/ThumbnailTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

namespace pemlark {
namespace {

using namespace std::chrono_literals;
using thumbnailtest::drainManagerUntil;
using thumbnailtest::Heard;
using thumbnailtest::listener;

// Shared end of the brush and video tests. The order matters: the cancel lets a running refresh
// finish, the drain waits for its task, and the renderer finishes its last command buffer before
// the manager is destroyed. The base teardown comes last because the steps before it still use the
// engine.
struct BrushVideoFixture : thumbnailtest::ManagerFixtureBase {
    void TearDown() override {
        manager->cancelAndReleaseAll();
        drainManagerUntil([&] { return manager->activeThumbnailRefreshTask.isDone(); });
        engine->renderer()->waitForLastCommandBuffer();
        manager.reset();
        ThumbnailsFixture::TearDown();
    }
    // A resource without a count reads as 0, so a result of 0 does not tell a resource that is
    // loaded but not held from one that is not there.
    [[nodiscard]] int64_t captures(const GUID& id) const { return resources().captureCount(id).value_or(0); }
    // Turns the queue without moving a manual clock, so a task that waits on such a clock needs
    // runWithClock instead. False means the task was not done when the draining gave up.
    bool run(const dispatch::MainTask& task) const { return drainManagerUntil([&] { return task.isDone(); }); }
};

// --- Brushes ----------------------------------------------------------------------------------

struct BrushThumbnails : BrushVideoFixture {
    void SetUp() override {
        BrushVideoFixture::SetUp();
        test::loadDefaultBrushes(*engine->brushManager());
    }
    // Captures the brush and gives the capture back at once: the shared pointer keeps the object
    // alive while the capture count is as before, which the test that expects 0 captures after a
    // refresh relies on. Gives null when the brush cannot be had.
    std::shared_ptr<Resource> brush(const char* id) const {
        auto b = resources().tryGetAndCapture(ResourceHandlePtr(std::make_shared<BrushSettingsHandle>(GUID(id))), false);
        if (b) resources().release(*b);
        return b;
    }
    // Shows the brush's key and runs one refresh of it.
    void refresh(const BrushThumbnailHandle& key, const std::shared_ptr<Heard>& heard) {
        auto& brushes = manager->brushThumbnails;
        // The key is defined on the first call and kept afterwards. A later call with the same key
        // therefore keeps the first listener, and its heard argument has no effect; callers pass
        // the same one again.
        if (!brushes.entry(key)) {
            brushes.beginDefiningActiveThumbnails();
            brushes.defineActiveThumbnail(key, listener<ThumbnailManager::BrushThumbnails>(heard));
            manager->endDefiningActiveBrushThumbnails();
        }
        // Emptied after the definition pass, so that a key found in the list after the refresh was
        // put there by the refresh itself.
        brushes.thumbnailsToCheckForRefresh.clear();
        // A failed assertion leaves this helper but not the test that called it; the test runs on
        // to its own checks.
        ASSERT_TRUE(run(manager->updateBrushThumbnail(key)));
        EXPECT_FALSE(manager->thumbnailIdBeingRefreshed);
    }
    // Gives null when the key has no entry. An entry whose refresh failed still has a thumbnail,
    // but one without an image, so callers check both.
    std::shared_ptr<BrushThumbnail> shown(const BrushThumbnailHandle& key) {
        const auto* entry = manager->brushThumbnails.entry(key);
        return entry ? entry->thumbnail : nullptr;
    }
};

// Expects four bytes to a pixel with alpha last and rows without padding, and a point inside the
// image. In a picture 500 wide, the point (250, 80) is read at byte (80 * 500 + 250) * 4 + 3 =
// 161003.
int alphaAt(const image::SharedImage& image, int64_t x, int64_t y) {
    return std::to_integer<int>(image.pixels().pixels[size_t((y * image.width() + x) * 4 + 3)]);
}

TEST_F(BrushThumbnails, ABrushIsDrawnAlongThePreviewStrokeKeptWhileCurrentAndRedrawnAfterAnEdit) {
    const auto round = std::static_pointer_cast<BrushSettingsContainer>(brush("pemlark.brush.basic_round"));
    ASSERT_TRUE(round);
    const BrushThumbnailHandle key = BrushThumbnail::handle(round->id());
    auto heard = std::make_shared<Heard>();
    refresh(key, heard);
    ASSERT_EQ(heard->states, std::vector{OnUpdateState::refreshThumbnailRendered});
    // Later refreshes put their image into this same thumbnail object, so the pointer taken here
    // serves the checks to the end of the test.
    const std::shared_ptr<BrushThumbnail> thumbnail = shown(key);
    ASSERT_TRUE(thumbnail && thumbnail->image());
    // Kept for comparing by identity: the same pointer later means nothing was drawn, another
    // pointer with equal pixels means the picture was drawn again.
    const ThumbnailImage first = thumbnail->image();
    EXPECT_EQ(first->width(), 500);
    EXPECT_EQ(first->height(), 160);
    // Full pressure in the middle of the sine, none at the ends and far from the line.
    EXPECT_GT(alphaAt(*first, 250, 80), 200);
    EXPECT_EQ(alphaAt(*first, 250, 10), 0);
    EXPECT_EQ(alphaAt(*first, 5, 80), 0);
    EXPECT_EQ(captures(thumbnail->id()), 1);  // the entry's, the refresh gave its own back

    // Equal dates count as current: nothing is drawn.
    round->setLastModifiedDate(thumbnail->lastModifiedDate());
    refresh(key, heard);
    EXPECT_EQ(heard->states.back(), OnUpdateState::refreshThumbnailAlreadyCaptured);
    EXPECT_EQ(thumbnail->image(), first);

    // The picture is written where the library keeps it, and outside tools read it.
    resources().saveLoadedResources();
    // The save may still be under way when the call before returns; the file is looked at once the
    // writes are over.
    waitForWrites();
    const std::filesystem::path stored = BrushManager::brushThumbnailsDir() / "pemlark.brush.basic_round.png";
    std::string size;
    EXPECT_TRUE(thumbnailtest::isValidPNG(stored, &size));
    EXPECT_EQ(size, "500x160");

    // An edit after the picture: drawn again although a picture and a stored file exist, and the
    // seed makes it the same picture.
    round->setLastModifiedDate(Date{thumbnail->lastModifiedDate().timeIntervalSince1970 + 1});
    refresh(key, heard);
    EXPECT_EQ(heard->states.back(), OnUpdateState::refreshThumbnailRendered);
    ASSERT_NE(thumbnail->image(), first);
    EXPECT_EQ(thumbnail->image()->pixels().pixels, first->pixels().pixels);
    EXPECT_EQ(captures(round->id()), 0);  // the brush is held only during the refresh
}

TEST_F(BrushThumbnails, AStoredPictureIsTakenOnlyWhenItIsNotOlderThanTheBrushAndReadable) {
    // A picture of one colour, which no brush stroke gives, so equal pixels prove that the file
    // was taken and unequal ones that the brush was drawn.
    const ThumbnailImage marker = thumbnailtest::solidImage(500, 160, 0, 0, 255);
    const auto png = marker->encodePNG();
    ASSERT_TRUE(png);
    struct Case {
        const char* label;
        const char* brushId;
        bool decodable;
        double brushLater;  // seconds the brush's date lies after the file's
        bool taken;
    };
    // A brush of its own for each case keeps one case's file and entry out of the next. In the
    // last case the brush is dated 10 seconds before the file, so the date alone would let the
    // file be taken and the unreadable bytes are what rules it out.
    const Case cases[] = {
        {"same date", "pemlark.brush.basic_round", true, 0, true},
        {"file older than the brush", "pemlark.brush.pencil", true, 1, false},
        {"undecodable bytes", "pemlark.brush.vector_pen", false, -10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto b = brush(c.brushId);
        ASSERT_TRUE(b);
        const std::filesystem::path file = BrushManager::brushThumbnailsDir() / (std::string(c.brushId) + ".png");
        std::filesystem::create_directories(file.parent_path());
        {
            // The stream lives in a block of its own, so it is flushed and closed before the
            // file's date is read; a later flush could change that date.
            std::ofstream out(file, std::ios::binary);
            if (c.decodable) out.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
            else out << "not a picture";
        }
        // The brush's date is set from the date the file system reports, not from a clock, so a
        // difference of 0 is exactly equal and 1 is exactly one second later.
        const std::optional<Date> written = FileIO::lastModifiedDate(file);
        ASSERT_TRUE(written);
        std::static_pointer_cast<BrushSettingsContainer>(b)->setLastModifiedDate(
            Date{written->timeIntervalSince1970 + c.brushLater});
        const BrushThumbnailHandle key = BrushThumbnail::handle(b->id());
        auto heard = std::make_shared<Heard>();
        refresh(key, heard);
        // A picture taken from the file is reported with the same state as a drawn one, so the
        // state cannot tell the cases apart; the pixels below do.
        EXPECT_EQ(heard->states, std::vector{OnUpdateState::refreshThumbnailRendered});
        const auto thumbnail = shown(key);
        ASSERT_TRUE(thumbnail && thumbnail->image());
        EXPECT_EQ(thumbnail->image()->pixels().pixels == marker->pixels().pixels, c.taken);
        // A taken file needs no writing back; a drawn picture does.
        EXPECT_EQ(thumbnail->hasChangedSincePersisted(), !c.taken);
    }
}

TEST_F(BrushThumbnails, ABrushNotToBeHadPublishesNothingAndDropsTheKey) {
    const BrushThumbnailHandle key = BrushThumbnail::handle(GUID("deleted-brush"));
    auto heard = std::make_shared<Heard>();
    refresh(key, heard);
    EXPECT_TRUE(heard->states.empty());
    EXPECT_TRUE(manager->brushThumbnails.thumbnailsToCheckForRefresh.empty());
    const auto thumbnail = shown(key);
    ASSERT_TRUE(thumbnail);  // the empty thumbnail the refresh made stays with the entry
    EXPECT_FALSE(thumbnail->image());
    // The one capture is the entry's own; the failed refresh has left none behind.
    EXPECT_EQ(captures(thumbnail->id()), 1);
    // A definition pass that names no key drops the entries shown before, and with the entry goes
    // its capture: the count falls from 1 to 0.
    manager->brushThumbnails.beginDefiningActiveThumbnails();
    manager->endDefiningActiveBrushThumbnails();
    EXPECT_EQ(captures(thumbnail->id()), 0);
}

// --- Video clips --------------------------------------------------------------------------------

// Holds every frame decode until opened.
struct DecodeGate {
    // Guards open and held, which the decoding side and the test both touch.
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // Counts the decodes that have reached the gate; it is not lowered when they go on.
    int64_t held = 0;
    // Blocks the calling thread until the gate is open. The wait checks the flag first, so a
    // decode that comes after the opening passes straight through.
    void pass() {
        std::unique_lock lock(mutex);
        ++held;
        changed.wait(lock, [&] { return open; });
    }
    // The flag is set under the lock, so a decode that has just seen the gate shut cannot miss the
    // wake-up. The gate stays open from then on, and a second call, as in the teardown after a
    // test that has opened it, changes nothing.
    void letGo() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

// The video operation, counting its renders and the clock time of each.
class CountingVideoOperation final : public RenderOperation {
public:
    explicit CountingVideoOperation(std::shared_ptr<RenderOperation> real) : mReal(std::move(real)) {}
    void render(const AnyRenderNode& node, RenderContext& context) override {
        {
            std::lock_guard lock(mutex);
            // Taken before the real render, so the gap between two entries runs from start to
            // start. The time is the dispatch clock's, which stands still under a ManualClock
            // until the test advances it.
            times.push_back(dispatch::now());
        }
        // Rendered outside the lock, so that reading the times does not wait for a render.
        mReal->render(node, context);
    }
    // Gives a copy, since renders may add times while the test looks at the earlier ones.
    std::vector<std::chrono::nanoseconds> rendersAt() {
        std::lock_guard lock(mutex);
        return times;
    }

private:
    std::shared_ptr<RenderOperation> mReal;
    std::mutex mutex;
    std::vector<std::chrono::nanoseconds> times;
};

struct VideoThumbnails : BrushVideoFixture {
    std::shared_ptr<Project> project;
    std::shared_ptr<ProjectResources> registry;
    std::shared_ptr<thumbnailtest::StandInEditor> editor;
    // Shared because the hook keeps a copy of the pointer: a decode still inside the gate keeps it
    // alive even if the fixture has gone.
    std::shared_ptr<DecodeGate> gate = std::make_shared<DecodeGate>();
    std::shared_ptr<CountingVideoOperation> counting;
    std::shared_ptr<RenderOperation> realVideo;

    void SetUp() override {
        BrushVideoFixture::SetUp();
        project = makeProject();
        registry = project->resources();
        editor = std::make_shared<thumbnailtest::StandInEditor>(*engine, project, nullptr);
        manager->setAnimationEditor(editor);
        // A reference into the renderer's table, so assigning to it below changes which operation
        // the renderer uses. The real one is kept for the wrapper to call and for the teardown to
        // put back.
        auto& slot = engine->renderer()->operations()[size_t(RenderNodeType::video)];
        realVideo = slot;
        counting = std::make_shared<CountingVideoOperation>(realVideo);
        slot = counting;
    }
    void TearDown() override {
        // Opened before anything is waited for, since a decode stopped at the gate could hold up
        // the waits below.
        gate->letGo();
        // The hook belongs to the loader, not to this fixture, and would otherwise hold back
        // decodes in later tests.
        VideoFrameLoader::setBeforeDecodingHook(nullptr);
        manager->cancelAndReleaseAll();
        drainManagerUntil([&] { return manager->activeThumbnailRefreshTask.isDone(); });
        engine->renderer()->waitForLastCommandBuffer();
        // Put back once the renderer has finished, so that no render under way has its operation
        // exchanged, and before the base teardown.
        engine->renderer()->operations()[size_t(RenderNodeType::video)] = realVideo;
        BrushVideoFixture::TearDown();
    }
    // A movie made by ffmpeg (testsrc, two frames) listed in the project, with its record.
    VideoClipHandle addVideo(const char* id, Resolution resolution) {
        const GUID clipId(id);
        const std::filesystem::path record = ProjectPaths::pathForVideo(clipId, project->id());
        const std::filesystem::path movie = ProjectPaths::pathForVideoData(clipId, project->id());
        std::filesystem::create_directories(record.parent_path());
        const std::string size = std::to_string(resolution.width) + "x" + std::to_string(resolution.height);
        // 0.2 seconds at 10 frames a second make the two frames, and the record below names the
        // same rate and length. The finest mpeg4 quality keeps coding loss small for the pixel
        // comparison. The result is checked with EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_EQ(test::runShell("ffmpeg -v error -y -f lavfi -i testsrc=duration=0.2:size=" + size +
                                 ":rate=10 -c:v mpeg4 -q:v 1 -f mov " + test::shellQuoted(movie.string())),
                  0);
        // The temporary stream closes at the end of the statement, so the record is complete on
        // disk before the clip is added to the project.
        std::ofstream(record) << VideoClip(clipId, id, 10, 0.2, resolution).toJson().dump();
        registry->add(VideoClipHandle(clipId));
        return VideoClipHandle(clipId);
    }
    bool holdsThumbnailTexture(const VideoClipHandle& clip) const {
        // The size is a filler. The set finds a texture registered at 640 by 360 with this 1 by 1
        // handle, so its comparison must go without the size.
        const TextureHandle handle(GUID(clip.id().text() + "-videothumb"), {1, 1}, TexturePixelFormat::bgra8);
        return registry->textures.read([&](const auto& set) { return set.contains(handle); });
    }
    // Runs the task, stepping the clock 16 ms whenever nothing is left to do but wait.
    bool runWithClock(const dispatch::MainTask& task, dispatch::ManualClock& clock) const {
        // Measured on the steady clock, because the manual one moves only when this loop advances
        // it and could not end a hung run.
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (!task.isDone()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            // Time moves only when the queue ran nothing and no command buffer is in flight.
            // Advancing during work would stretch the recorded gaps and let waits end before the
            // work they follow.
            if (dispatch::drainMainQueue() == 0 && engine->renderer()->inFlightCommandBufferCount() == 0) {
                clock.advance(16ms);
                std::this_thread::yield();
            }
        }
        return true;
    }
    // The gaps between renders and from the last render to the end are all waits of 16 ms.
    static void expectAWaitAfterEveryRender(const std::vector<std::chrono::nanoseconds>& at, std::chrono::nanoseconds end,
                                            size_t incomplete) {
        // Written as i + 1 < size because size() - 1 would wrap round to a huge number for an
        // empty list.
        for (size_t i = 0; i + 1 < at.size(); ++i) EXPECT_GE(at[i + 1] - at[i], 16ms) << "render " << i;
        // incomplete is the number of renders that did not find their frame. If that is all of
        // them, the last one must be followed by a wait too: 16 renders then give 15 gaps and one
        // wait at the end, at least 256 ms together. If the last render succeeded, the task may
        // end without waiting.
        if (incomplete == at.size() && !at.empty()) {
            EXPECT_GE(end - at.back(), 16ms);
        }
    }
};

TEST_F(VideoThumbnails, FrameOneFillsATextureOfAtMost640AsFfmpegDecodesItAndTheProjectKeepsIt) {
    dispatch::ManualClock clock;
    const VideoClipHandle clip = addVideo("film", Resolution{1920, 1080});
    VideoFrameLoader::setBeforeDecodingHook([gate = gate] { gate->pass(); });

    manager->findVideoClipsWithMissingThumbnails();
    ASSERT_EQ(manager->videoClipsWithMissingThumbnails, std::vector{clip});
    const dispatch::MainTask task = manager->updateVideoClipThumbnailTexture(clip);
    // Renders that find the frame still decoding wait 16 ms and render again.
    const auto limit = std::chrono::steady_clock::now() + 20s;
    // Stepped by hand instead of with runWithClock, which would go on until the task ended with
    // the gate still shut. Stopping at three renders leaves attempts over for finding the frame.
    while (counting->rendersAt().size() < 3 && std::chrono::steady_clock::now() < limit) {
        if (dispatch::drainMainQueue() == 0 && engine->renderer()->inFlightCommandBufferCount() == 0) clock.advance(16ms);
        std::this_thread::yield();
    }
    ASSERT_GE(counting->rendersAt().size(), 3u);
    // Three renders in, the refresh is still under way and nothing has been registered with the
    // project.
    EXPECT_EQ(manager->thumbnailIdBeingRefreshed, clip.id());
    EXPECT_FALSE(holdsThumbnailTexture(clip));
    // The decode ends before the clock moves on, so a later attempt finds the frame.
    gate->letGo();
    // Names the frame the thumbnail needs, so the test can look for it among the loaded resources
    // without asking for a decode of its own.
    const VideoFrameHandle frame(clip.id(), 1, Resolution{1920, 1080}, clip.id());
    EXPECT_TRUE(drainManagerUntil([&] {
        const auto held = std::dynamic_pointer_cast<VideoFrame>(resources().tryGetAndCaptureLoadedResource(frame));
        const bool ready = held && held->picture().texture;
        // Released on each poll, ready or not; a capture left here would keep the frame held after
        // the test has looked.
        if (held) resources().release(*held);
        return ready;
    }));
    ASSERT_TRUE(runWithClock(task, clock));
    const auto renders = counting->rendersAt();
    EXPECT_LE(renders.size(), size_t(ThumbnailManager::VIDEO_THUMBNAIL_MAX_ITERATIONS));
    // The last render found the frame, so one fewer than all were incomplete and no wait is
    // expected after it.
    expectAWaitAfterEveryRender(renders, dispatch::now(), renders.size() - 1);
    EXPECT_FALSE(manager->thumbnailIdBeingRefreshed);

    // Registered with the project, owned by the clip, cached.
    ASSERT_TRUE(holdsThumbnailTexture(clip));
    const SharedTexture::Owner owner{SharedTexture::Owner::OwnerType::video, clip.id()};
    const auto shared = registry->sharedTextures.read([&](const auto& map) { return map.at(owner); });
    // 1920 by 1080 is brought down by a factor of 3 so that the longer side is 640, which gives
    // 640 by 360.
    EXPECT_EQ(shared.contentArea, IntRect(0, 0, 640, 360));
    const TextureHandle handle(GUID("film-videothumb"), {640, 360}, TexturePixelFormat::bgra8);
    const auto texture = std::dynamic_pointer_cast<Texture>(resources().tryGetAndCaptureLoadedResource(handle));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->releasePolicy(), ResourceReleasePolicy::cache);
    EXPECT_EQ(texture->descriptor().size, Int2(640, 360));
    // The pixels are copied out while the capture taken above still holds the texture; it is
    // released straight after.
    const ThumbnailImage picture = thumbnailrender::imageFromTexture(*texture);
    resources().release(*texture);
    ASSERT_TRUE(picture);

    // ffmpeg's own decode and scale of frame 1: the same picture up to the scalers' rounding.
    const std::filesystem::path raw = test::engineTestRoot() / "frame1.rgba";
    // Asks for the thumbnail's size and byte order, so both buffers can be compared at the same
    // index.
    ASSERT_EQ(test::runShell("ffmpeg -v error -y -i " +
                             test::shellQuoted(ProjectPaths::pathForVideoData(clip.id(), project->id()).string()) +
                             " -frames:v 1 -vf scale=640:360 -f rawvideo -pix_fmt bgra " + test::shellQuoted(raw.string())),
              0);
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // 640 * 360 * 4 = 921,600 bytes. This has to hold before the loop, which uses one index for
    // both buffers.
    ASSERT_EQ(expected.size(), size_t(640 * 360 * 4));
    const auto& got = picture->pixels().pixels;
    double total = 0;
    int64_t far = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (i % 4 == 3) continue;
        // The file's bytes are read as char, which may be signed: a value of 200 would become -56
        // without the cast to uint8_t and give a false difference.
        const int d = std::abs(std::to_integer<int>(got[i]) - int(uint8_t(expected[i])));
        total += d;
        far += d > 48;
    }
    // The mean over 691,200 colour values, alpha left out, must stay under 4 levels; the next
    // check lets fewer than 6,912 of them, one in a hundred, differ by more than 48. Together they
    // allow for rounding at edges but not for a wrong frame or swapped channels.
    EXPECT_LT(total / (640.0 * 360 * 3), 4.0);
    EXPECT_LT(far, 640 * 360 * 3 / 100);

    // The project now holds it: a second refresh costs one clip capture and renders nothing, and
    // the search finds nothing missing.
    const size_t before = counting->rendersAt().size();
    ASSERT_TRUE(run(manager->updateVideoClipThumbnailTexture(clip)));
    EXPECT_EQ(counting->rendersAt().size(), before);
    manager->findVideoClipsWithMissingThumbnails();
    EXPECT_TRUE(manager->videoClipsWithMissingThumbnails.empty());
}

TEST_F(VideoThumbnails, AFrameNeverReadyRenders16TimesWaitsAfterEachAndLeavesNoTexture) {
    dispatch::ManualClock clock;
    // Neither side is over 640, so the texture keeps the clip's size, as the handle looked up
    // below expects.
    const VideoClipHandle clip = addVideo("slow", Resolution{480, 640});
    VideoFrameLoader::setBeforeDecodingHook([gate = gate] { gate->pass(); });
    const dispatch::MainTask task = manager->updateVideoClipThumbnailTexture(clip);
    // The gate stays shut throughout, so the task ends by using up its attempts, not by finding
    // the frame.
    ASSERT_TRUE(runWithClock(task, clock));
    const auto renders = counting->rendersAt();
    EXPECT_EQ(renders.size(), size_t(ThumbnailManager::VIDEO_THUMBNAIL_MAX_ITERATIONS));
    expectAWaitAfterEveryRender(renders, dispatch::now(), renders.size());
    EXPECT_FALSE(holdsThumbnailTexture(clip));
    const TextureHandle handle(GUID("slow-videothumb"), {480, 640}, TexturePixelFormat::bgra8);
    EXPECT_FALSE(resources().isResourceLoaded(handle));  // discarded with its last release
    gate->letGo();  // the held decode gives the clip back as it ends
    EXPECT_TRUE(drainManagerUntil([&] { return captures(clip.id()) == 0; }));
    // Still missing: the next editor refresh lists it again.
    manager->findVideoClipsWithMissingThumbnails();
    EXPECT_EQ(manager->videoClipsWithMissingThumbnails, std::vector{clip});
}

TEST_F(VideoThumbnails, ADrawingOfAVideoNeverDecodedRenders16TimesWaitsAfterEachAndIsQueuedAgain) {
    dispatch::ManualClock clock;
    const VideoClipHandle video = addVideo("shown", Resolution{64, 48});
    VideoFrameLoader::setBeforeDecodingHook([gate = gate] { gate->pass(); });
    const auto clip = std::make_shared<AnimationClip>(GUID("clip"));
    clip->resolution = Resolution{64, 48};
    engine->animationClips()->add(clip);
    const auto layer = std::make_shared<VideoLayer>(video, GUID("video-layer"));
    clip->layers.add(layer);
    // The layer is added to the clip and also named in the order; the drawing below refers to it
    // by the same id.
    clip->data.animationLayerOrder = {layer->id()};
    const auto drawing = std::make_shared<AnimationDrawing>(GUID("video-drawing"), layer->id(), 1, 2);
    drawing->layers = {layer->id()};
    clip->drawings.add(drawing);
    // The clip is made known through the editor before the drawing's key, which carries the clip's
    // id, is defined and refreshed.
    editor->clip = clip;
    const DrawingOrTimelineGroupThumbnailHandle key{project->id(), clip->id(), drawing->id(), 0};
    auto heard = std::make_shared<Heard>();
    manager->drawingThumbnails.beginDefiningActiveThumbnails();
    manager->drawingThumbnails.defineActiveThumbnail(key, listener<ThumbnailManager::DrawingThumbnails>(heard));
    manager->endDefiningActiveDrawingThumbnails();
    // Emptied so that the key found there at the end was queued again by the refresh, not left
    // over from the definition.
    manager->drawingThumbnails.thumbnailsToCheckForRefresh.clear();

    const dispatch::MainTask task = manager->updateDrawingThumbnail(key);
    ASSERT_TRUE(runWithClock(task, clock));
    const auto renders = counting->rendersAt();
    EXPECT_EQ(renders.size(), 16u);
    expectAWaitAfterEveryRender(renders, dispatch::now(), renders.size());
    EXPECT_EQ(manager->drawingThumbnails.thumbnailsToCheckForRefresh,
              std::vector<DrawingOrTimelineGroupThumbnailHandle>{key});
    EXPECT_FALSE(manager->thumbnailIdBeingRefreshed);
    // Told of the unchanged thumbnail: still no picture.
    ASSERT_EQ(heard->states, std::vector{OnUpdateState::refreshThumbnailRendered});
    // The state alone would suggest a picture, since it is the rendered one; the missing image
    // shows that the 16 attempts brought none.
    EXPECT_FALSE(std::dynamic_pointer_cast<DrawingThumbnailImage>(heard->thumbnails.back())->image());
}

TEST_F(VideoThumbnails, ClipsNotToBeHadOrWithoutAnEditorGetNoTexture) {
    dispatch::ManualClock clock;
    // A clip listed in the project without its record, and one whose record names no area.
    const VideoClipHandle missing(GUID("gone"));
    registry->add(missing);
    const GUID flatId("flat");
    std::filesystem::create_directories(ProjectPaths::pathForVideo(flatId, project->id()).parent_path());
    std::ofstream(ProjectPaths::pathForVideo(flatId, project->id()))
        << VideoClip(flatId, "flat", 10, 0.2, Resolution{0, 360}).toJson().dump();
    registry->add(VideoClipHandle(flatId));
    // Both clips fail before anything is rendered, so run is enough: no wait on the manual clock
    // comes up. The second has a height of 360 but a width of 0 and so no area.
    for (const VideoClipHandle& clip : {missing, VideoClipHandle(flatId)}) {
        SCOPED_TRACE(clip.id().text());
        ASSERT_TRUE(run(manager->updateVideoClipThumbnailTexture(clip)));
        EXPECT_FALSE(holdsThumbnailTexture(clip));
        EXPECT_FALSE(manager->thumbnailIdBeingRefreshed);
        // A refresh that gives up must also give back the clip it captured.
        EXPECT_EQ(captures(clip.id()), 0);
    }
    EXPECT_TRUE(counting->rendersAt().empty());

    // The editor leaves: the texture is made and then discarded, nothing is registered.
    const VideoClipHandle clip = addVideo("orphan", Resolution{64, 48});
    // The manager is told there is no editor and the fixture lets its own go. The clip itself is
    // sound, so the missing editor is what keeps the texture from being registered.
    manager->setAnimationEditor({});
    editor.reset();
    ASSERT_TRUE(runWithClock(manager->updateVideoClipThumbnailTexture(clip), clock));
    EXPECT_TRUE(counting->rendersAt().empty());
    EXPECT_FALSE(holdsThumbnailTexture(clip));
    EXPECT_FALSE(resources().isResourceLoaded(TextureHandle(GUID("orphan-videothumb"), {64, 48}, TexturePixelFormat::bgra8)));
    manager->findVideoClipsWithMissingThumbnails();
    EXPECT_TRUE(manager->videoClipsWithMissingThumbnails.empty());  // no editor, no list
}

TEST_F(VideoThumbnails, TheRefreshTaskWorksOffTheVideoClipsAfterEveryKind) {
    dispatch::ManualClock clock;
    const VideoClipHandle clip = addVideo("queued", Resolution{64, 48});
    // Filled by hand, so the test covers working off the list apart from the search that normally
    // fills it.
    manager->videoClipsWithMissingThumbnails = {clip};
    EXPECT_TRUE(manager->hasQueuedWork());
    // The timer's call starts the refresh task because work is queued; the task is then copied so
    // that the test can follow it to its end.
    manager->onFrameTimer();
    const dispatch::MainTask task = manager->activeThumbnailRefreshTask;
    ASSERT_TRUE(task);
    ASSERT_TRUE(runWithClock(task, clock));
    // The clip has left the list and its texture is with the project, so the queued refresh did
    // its work and was not merely dropped.
    EXPECT_TRUE(manager->videoClipsWithMissingThumbnails.empty());
    EXPECT_TRUE(holdsThumbnailTexture(clip));
}

}  // namespace
}  // namespace pemlark
