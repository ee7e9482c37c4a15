/*
 * Checks which thumbnails the manager holds, whom it tells and when it refreshes them. A begin,
 * define, end pass or a single request sets a kind's active entries, queues keys and arms the
 * frame timer. Firing the timer, done here by hand, starts one task that takes keys from the back
 * of the queue within a time budget. Publishing hands a resource to an entry, which captures it
 * and may call its callback. The fixtures build on each other: passes use empty resources, audio
 * tests a real WAV file, and scheduling tests use segments that have nothing to draw.
 */
#include "engine/core/ResourceManager.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/image/SharedImage.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/thumbnails/ThumbnailTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pemlark {
namespace {

using namespace std::chrono_literals;

using thumbnailtest::drainManagerUntil;
using thumbnailtest::Heard;
using thumbnailtest::listener;

LayerThumbnailHandle layerKey(const char* layer) { return LayerThumbnail::handle(GUID(layer), GUID("clip"), GUID("project")); }

struct ManagerFixture : thumbnailtest::ManagerFixtureBase {
    void SetUp() override {
        ManagerFixtureBase::SetUp();
        // The tests play the display: the timer fires only at displayRefresh().
        manager->frameTimer()->setEnabled(true);
    }
    void TearDown() override {
        // The order matters: entries are released first, then the main queue runs until the
        // refresh task is over, because a task in progress still works on the manager that is
        // destroyed next.
        manager->cancelAndReleaseAll();
        drainManagerUntil([&] { return manager->activeThumbnailRefreshTask.isDone(); });
        manager.reset();
        ThumbnailsFixture::TearDown();
    }
    // A resource the manager no longer knows counts as 0, so a check for 0 holds whether the
    // resource stayed cached or was unloaded.
    [[nodiscard]] int64_t captures(const Resource& r) const { return resources().captureCount(r.id()).value_or(0); }
    // A new empty thumbnail for the key, captured once for the caller.
    template <class Thumb, class Handle>
    std::shared_ptr<Thumb> made(const Handle& handle) {
        auto thumbnail = ThumbnailManager::createThumbnailResource<Thumb>(resources(), handle);
        EXPECT_TRUE(thumbnail);
        return thumbnail;
    }
    // Fires the frame timer as a display refresh would when it is armed.
    void displayRefresh() const { manager->frameTimer()->displayCallback(); }
};

using ThumbnailPasses = ManagerFixture;

TEST_F(ThumbnailPasses, KeptKeysKeepTheirCaptureWhileDroppedOnesAreReleasedSilently) {
    auto& layers = manager->layerThumbnails;
    const auto first = std::make_shared<Heard>(), second = std::make_shared<Heard>();
    layers.beginDefiningActiveThumbnails();
    layers.defineActiveThumbnail(layerKey("a"), listener<ThumbnailManager::LayerThumbnails>(first));
    layers.defineActiveThumbnail(layerKey("b"), listener<ThumbnailManager::LayerThumbnails>(first));
    manager->endDefiningActiveLayerThumbnails();
    // New keys are queued even though there is nothing to show for them yet, and the armed timer
    // is what will bring their refresh.
    EXPECT_EQ(layers.thumbnailsToCheckForRefresh.size(), 2u);
    EXPECT_TRUE(manager->frameTimer()->forceRender());
    EXPECT_TRUE(first->states.empty());  // nothing loaded yet

    // A refresh gives "a" its picture: the entry takes a capture of its own.
    const auto a = made<LayerThumbnail>(layerKey("a"));
    manager->publishThumbnail(layers, a, layerKey("a"), true, OnUpdateState::refreshThumbnailRendered);
    // Gives back the capture made() took, so the count of 1 below is the entry's own.
    resources().release(*a);
    EXPECT_EQ(captures(*a), 1);
    EXPECT_EQ(first->states, std::vector{OnUpdateState::refreshThumbnailRendered});

    // "a" stays (its new callback hears at once, it is not queued again), "c" is new.
    layers.thumbnailsToCheckForRefresh.clear();
    layers.beginDefiningActiveThumbnails();
    layers.defineActiveThumbnail(layerKey("a"), listener<ThumbnailManager::LayerThumbnails>(second));
    layers.defineActiveThumbnail(layerKey("c"), listener<ThumbnailManager::LayerThumbnails>(second));
    manager->endDefiningActiveLayerThumbnails();
    EXPECT_EQ(layers.thumbnailsToCheckForRefresh, std::vector{layerKey("c")});
    EXPECT_EQ(second->states, std::vector{OnUpdateState::immediateCallback});
    EXPECT_EQ(second->thumbnails, std::vector<std::shared_ptr<Resource>>{a});
    // Still 1: a kept entry neither captures its thumbnail a second time nor loses it when its
    // callback is replaced.
    EXPECT_EQ(captures(*a), 1);
    EXPECT_FALSE(layers.entry(layerKey("b")));

    // A pass that defines nothing lets everything go and tells nobody.
    layers.beginDefiningActiveThumbnails();
    manager->endDefiningActiveLayerThumbnails();
    EXPECT_TRUE(layers.activeThumbnails.empty());
    EXPECT_EQ(captures(*a), 0);
    EXPECT_EQ(first->states.size(), 1u);
    EXPECT_EQ(second->states.size(), 1u);
}

TEST_F(ThumbnailPasses, OnlyTheOutermostEndActsAndTheLastDefinitionOfAKeyWins) {
    auto& layers = manager->layerThumbnails;
    const auto early = std::make_shared<Heard>(), late = std::make_shared<Heard>();
    layers.beginDefiningActiveThumbnails();
    // The count goes to 2, the first end takes it to 1 and changes nothing, and the second takes
    // it to 0 and acts. Both definitions of "a" go into the same buffer, where the later callback
    // replaces the earlier.
    layers.beginDefiningActiveThumbnails();
    layers.defineActiveThumbnail(layerKey("a"), listener<ThumbnailManager::LayerThumbnails>(early));
    manager->endDefiningActiveLayerThumbnails();
    EXPECT_TRUE(layers.activeThumbnails.empty());
    layers.defineActiveThumbnail(layerKey("a"), listener<ThumbnailManager::LayerThumbnails>(late));
    manager->endDefiningActiveLayerThumbnails();
    ASSERT_TRUE(layers.entry(layerKey("a")));
    // The count has to be back at 0, or the next pass would be taken for an inner one and its end
    // would not act.
    EXPECT_EQ(layers.beginDefiningActiveThumbnailCalls, 0);

    const auto a = made<LayerThumbnail>(layerKey("a"));
    manager->publishThumbnail(layers, a, layerKey("a"), true, OnUpdateState::refreshThumbnailRendered);
    resources().release(*a);
    EXPECT_TRUE(early->states.empty());
    EXPECT_EQ(late->states.size(), 1u);

    // An end without a begin acts on an empty buffer: the kind is released.
    manager->endDefiningActiveLayerThumbnails();
    EXPECT_TRUE(layers.activeThumbnails.empty());
    EXPECT_EQ(captures(*a), 0);
    EXPECT_EQ(layers.beginDefiningActiveThumbnailCalls, 0);
}

TEST_F(ThumbnailPasses, AnInnerClipEndQueuesEveryActiveClipAndArmsTheTimer) {
    auto& clips = manager->clipThumbnails;
    const auto key = ClipThumbnail::handle(GUID("clip"), GUID("project"));
    clips.beginDefiningActiveThumbnails();
    clips.defineActiveThumbnail(key, {});
    manager->endDefiningActiveClipThumbnails();
    // Clearing the queue and disarming the timer makes what the inner end does visible: the key
    // found in the queue below comes from the active entries of the earlier pass, not from this
    // unfinished one.
    clips.thumbnailsToCheckForRefresh.clear();
    manager->frameTimer()->setForceRender(false);

    clips.beginDefiningActiveThumbnails();
    clips.beginDefiningActiveThumbnails();
    clips.defineActiveThumbnail(key, {});
    manager->endDefiningActiveClipThumbnails();  // inner
    EXPECT_EQ(clips.thumbnailsToCheckForRefresh, std::vector{key});
    EXPECT_TRUE(manager->frameTimer()->forceRender());
    manager->endDefiningActiveClipThumbnails();
    EXPECT_EQ(clips.thumbnailsToCheckForRefresh, std::vector{key});  // kept keys are not queued twice
}

TEST_F(ThumbnailPasses, ANewKeyWhoseThumbnailIsStillCachedShowsItAtOnceAndIsQueued) {
    const auto key = BrushThumbnail::handle(GUID("brush"));
    const auto cached = made<BrushThumbnail>(key);
    resources().release(*cached);  // cache policy: stays loaded
    ASSERT_TRUE(resources().isResourceLoaded(key));

    const auto heard = std::make_shared<Heard>();
    manager->brushThumbnails.beginDefiningActiveThumbnails();
    manager->brushThumbnails.defineActiveThumbnail(key, listener<ThumbnailManager::BrushThumbnails>(heard));
    manager->endDefiningActiveBrushThumbnails();
    EXPECT_EQ(heard->states, std::vector{OnUpdateState::immediateCallback});
    EXPECT_EQ(heard->thumbnails, std::vector<std::shared_ptr<Resource>>{cached});
    // The count fell to 0 with the release above, so this 1 was taken by the new entry from the
    // cached resource.
    EXPECT_EQ(captures(*cached), 1);
    // Being cached does not show that the picture is up to date, so the key is queued although its
    // callback has already been served.
    EXPECT_EQ(manager->brushThumbnails.thumbnailsToCheckForRefresh, std::vector{key});

    // A resource of another class under the id is not taken.
    const auto texture = BrushTextureThumbnail::handle(GUID("brush"));  // the same "-thumb" id
    manager->brushTextureThumbnails.beginDefiningActiveThumbnails();
    manager->brushTextureThumbnails.defineActiveThumbnail(texture, {});
    manager->endDefiningActiveBrushTextureThumbnails();
    // The entry exists but stays empty. The lookup finds the brush thumbnail under the shared id,
    // and the unchanged count below shows that it was not captured on the way.
    EXPECT_FALSE(manager->brushTextureThumbnails.entry(texture)->thumbnail);
    EXPECT_EQ(captures(*cached), 1);
}

TEST_F(ThumbnailPasses, ADrawingKeyThatComesBackGetsItsLastImageUntilItIsForgotten) {
    auto& drawings = manager->drawingThumbnails;
    const auto key = [](int64_t frame, const char* drawing = "d") {
        return DrawingOrTimelineGroupThumbnailHandle{GUID("project"), GUID("clip"), GUID(drawing), frame};
    };
    // Runs a whole pass with exactly these keys, so an empty list releases every active drawing.
    const auto define = [&](std::vector<DrawingOrTimelineGroupThumbnailHandle> keys) {
        drawings.beginDefiningActiveThumbnails();
        for (const auto& k : keys) drawings.defineActiveThumbnail(k, {});
        manager->endDefiningActiveDrawingThumbnails();
    };
    define({key(5)});
    // The entry's key and the image's resource handle are different types. The manager has to
    // remember which image a key showed last, because the entry holding it is gone once the key
    // leaves.
    const auto image = made<DrawingThumbnailImage>(DrawingThumbnailImage::handle(GUID("d"), 5, GUID("clip"), GUID("project")));
    manager->publishThumbnail(drawings, image, key(5), false, OnUpdateState::refreshThumbnailRendered);
    resources().release(*image);

    define({});
    EXPECT_EQ(captures(*image), 0);
    define({key(5)});
    // Nothing was published since the key left: the image comes from the remembered handle, and
    // the entry captures it anew.
    EXPECT_EQ(drawings.entry(key(5))->thumbnail, image);
    EXPECT_EQ(captures(*image), 1);

    // Leaving again, then 1,000 other keys leaving after it: it is the one forgotten.
    define({});
    // Each round brings in one new key, gives it an image and lets it leave, so one more is
    // remembered. With the first key that makes 1,001 for 1,000 places, and the oldest has to go.
    for (int64_t i = 0; i < ThumbnailManager::MAX_REMEMBERED_DRAWING_IMAGES; ++i) {
        const auto other = key(i, "other");
        define({other});
        const auto otherImage =
            made<DrawingThumbnailImage>(DrawingThumbnailImage::handle(GUID("other"), i, GUID("clip"), GUID("project")));
        manager->publishThumbnail(drawings, otherImage, other, false, OnUpdateState::refreshThumbnailRendered);
        resources().release(*otherImage);
        define({});
    }
    EXPECT_EQ(manager->lastKnownImageHandlesForOldDrawingThumbnails.count(), ThumbnailManager::MAX_REMEMBERED_DRAWING_IMAGES);
    define({key(5)});
    EXPECT_FALSE(drawings.entry(key(5))->thumbnail);
}

TEST_F(ThumbnailPasses, DrawingsAreCheckedSmallestFirstAndAudioSegmentsHighestFirst) {
    auto& drawings = manager->drawingThumbnails;
    drawings.beginDefiningActiveThumbnails();
    for (const auto& [id, frame] : std::vector<std::pair<const char*, int64_t>>{{"b", 0}, {"a", 12}, {"a", 3}, {"c", -1}})
        drawings.defineActiveThumbnail({GUID("p"), GUID("c"), GUID(id), frame}, {});
    manager->endDefiningActiveDrawingThumbnails();
    std::vector<std::string> order;
    // Read from the back, where the scheduler takes its next key. The id decides first and the
    // frame second, as a number: a3 comes before a12, which text order would turn round, and c-1
    // comes last despite its negative frame.
    for (auto it = drawings.thumbnailsToCheckForRefresh.rbegin(); it != drawings.thumbnailsToCheckForRefresh.rend(); ++it)
        order.push_back(it->drawingOrGroupId.text() + std::to_string(it->localFrame));
    EXPECT_EQ(order, (std::vector<std::string>{"a3", "a12", "b0", "c-1"}));

    auto& audio = manager->audioThumbnails;
    const ResourceHandlePtr sound = std::make_shared<AudioClipHandle>(GUID("s"), AudioFileType::wav);
    audio.beginDefiningActiveThumbnails();
    // Asked for out of order, so that the ends of the queue show sorting and not the order of the
    // definitions.
    for (const int64_t segment : {2, 0, 7, 1}) audio.defineActiveThumbnail({sound, segment, 24, 10}, {});
    manager->endDefiningActiveAudioThumbnails();
    EXPECT_EQ(audio.thumbnailsToCheckForRefresh.back().segment, 7);
    EXPECT_EQ(audio.thumbnailsToCheckForRefresh.front().segment, 0);
}

TEST_F(ThumbnailPasses, AudioRequestsDifferingInRateOrZoomAreKeysOfOneResource) {
    const ResourceHandlePtr sound = std::make_shared<AudioClipHandle>(GUID("s"), AudioFileType::wav);
    const AudioLayerSegmentThumbnailRequest at24{sound, 3, 24, 10}, at30{sound, 3, 30, 10}, wider{sound, 3, 24, 20};
    // The resource is named by sound and segment alone; frame rate and zoom belong to the request.
    // That is why one resource serves three keys.
    const auto cached = made<AudioLayerSegmentThumbnail>(AudioLayerSegmentThumbnail::handleForThumbnail(sound, 3));
    resources().release(*cached);
    auto& audio = manager->audioThumbnails;
    audio.beginDefiningActiveThumbnails();
    for (const auto& request : {at24, at30, wider}) audio.defineActiveThumbnail(request, {});
    manager->endDefiningActiveAudioThumbnails();
    EXPECT_EQ(audio.activeThumbnails.size(), 3u);
    for (const auto& request : {at24, at30, wider}) EXPECT_EQ(audio.entry(request)->thumbnail, cached);
    // Each of the three entries holds a capture of its own, so dropping one key leaves the
    // resource captured for the other two.
    EXPECT_EQ(captures(*cached), 3);
}

TEST_F(ThumbnailPasses, ARequestOutsideAPassReplacesTheCallbacksAndHearsAtOnce) {
    auto& textures = manager->brushTextureThumbnails;
    const auto key = BrushTextureThumbnail::handle(GUID("grain"));
    const auto old = std::make_shared<Heard>(), fresh = std::make_shared<Heard>();
    textures.requestThumbnail(key, listener<ThumbnailManager::BrushTextureThumbnails>(old), *manager);
    EXPECT_TRUE(old->states.empty());
    const auto thumbnail = made<BrushTextureThumbnail>(key);
    thumbnail->setImage(thumbnailtest::solidImage(4, 4, 0, 0, 0, 255));
    // The fourth argument says whether callbacks are told. With false the entry takes the
    // thumbnail silently, and the check below finds that the old listener never heard of it.
    manager->publishThumbnail(textures, thumbnail, key, false, OnUpdateState::refreshThumbnailRendered);
    resources().release(*thumbnail);
    // Disarmed so that the check below can credit the arming to the second request.
    manager->frameTimer()->setForceRender(false);

    textures.requestThumbnail(key, listener<ThumbnailManager::BrushTextureThumbnails>(fresh), *manager);
    EXPECT_EQ(fresh->states, std::vector{OnUpdateState::immediateCallback});
    // A request adds its key without looking for one already waiting, so two requests leave it in
    // the queue twice.
    EXPECT_EQ(textures.thumbnailsToCheckForRefresh, (std::vector{key, key}));
    EXPECT_TRUE(manager->frameTimer()->forceRender());
    manager->publishThumbnail(textures, thumbnail, key, true, OnUpdateState::refreshThumbnailRendered);
    EXPECT_TRUE(old->states.empty());
    // One update came from the request and one from publishing. Publishing the thumbnail the entry
    // already holds takes no second capture, as the next line checks.
    EXPECT_EQ(fresh->states.size(), 2u);
    EXPECT_EQ(captures(*thumbnail), 1);
}

TEST_F(ThumbnailPasses, CancelAndReleaseAllEmptiesEveryKindAndKeepsTheTimer) {
    const auto layer = made<LayerThumbnail>(layerKey("a"));
    const auto brush = made<BrushThumbnail>(BrushThumbnail::handle(GUID("b")));
    // The requests make the entries that publishing then fills. After the two releases the
    // entries' captures are the last ones, so counts of 0 at the end show that cancelling gave
    // them back.
    manager->layerThumbnails.requestThumbnail(layerKey("a"), {}, *manager);
    manager->brushThumbnails.requestThumbnail(BrushThumbnail::handle(GUID("b")), {}, *manager);
    manager->publishThumbnail(manager->layerThumbnails, layer, layerKey("a"), false, OnUpdateState::refreshThumbnailRendered);
    manager->publishThumbnail(manager->brushThumbnails, brush, BrushThumbnail::handle(GUID("b")), false,
                              OnUpdateState::refreshThumbnailRendered);
    resources().release(*layer);
    resources().release(*brush);
    // Left open on purpose, to show that the release empties entries and queue but does not close
    // a pass someone has begun.
    manager->brushThumbnails.beginDefiningActiveThumbnails();

    manager->cancelAndReleaseAll();
    EXPECT_EQ(captures(*layer), 0);
    EXPECT_EQ(captures(*brush), 0);
    EXPECT_TRUE(manager->layerThumbnails.activeThumbnails.empty());
    EXPECT_TRUE(manager->brushThumbnails.thumbnailsToCheckForRefresh.empty());
    EXPECT_EQ(manager->brushThumbnails.beginDefiningActiveThumbnailCalls, 1);  // the pass count stays
    EXPECT_TRUE(manager->frameTimer()->forceRender());
    EXPECT_TRUE(manager->frameTimer()->fire());
}

// --- Audio segments ---------------------------------------------------------------------------

struct RangeCase {
    const char* name;
    double rate;
    float fps;
    double width;
    int64_t segment;
    double duration;
    // First sample, last sample, and the last sample held to the sound's length. The third is at
    // least 1: 11 s at 48 kHz gives 528,000, inside the segment; 60 s is cut to the segment's end,
    // 767,999; and a silent clip gives 1.
    std::optional<ThumbnailManager::AudioSegmentRange> expected;
};

TEST(AudioSegmentRange, SamplesOfASegment) {
    // NaN fails every ordered comparison, so a plain test for zero or less would let it through;
    // the NaN rows guard against that.
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // A segment is 1,280 points wide, so 10 points a frame make 128 frames, or 256,000 samples,
    // and segment 2 starts at 512,000. In the fractional row a frame has 1,837.5 samples and a
    // segment 142.2 frames, so segment 1 runs from 261,333.3 to 522,666.7. The row beyond 64 bits
    // has a valid segment number, but its product with 256,000 no longer fits.
    const RangeCase cases[] = {
        // 2,000 samples a frame, 128 frames a segment.
        {"48 kHz segment 2", 48'000, 24, 10, 2, 60, ThumbnailManager::AudioSegmentRange{512'000, 767'999, 767'999}},
        {"ends inside the sound", 48'000, 24, 10, 2, 11, ThumbnailManager::AudioSegmentRange{512'000, 767'999, 528'000}},
        {"past the sound", 48'000, 24, 10, 2, 1, ThumbnailManager::AudioSegmentRange{512'000, 767'999, 48'000}},
        {"silent clip, segment 0", 48'000, 24, 10, 0, 0, ThumbnailManager::AudioSegmentRange{0, 255'999, 1}},
        {"fractional samples", 44'100, 24, 9, 1, 1'000, ThumbnailManager::AudioSegmentRange{261'333, 522'666, 522'666}},
        {"fps 0", 48'000, 0, 10, 0, 1, std::nullopt},
        {"fps negative", 48'000, -24, 10, 0, 1, std::nullopt},
        {"fps NaN", 48'000, std::numeric_limits<float>::quiet_NaN(), 10, 0, 1, std::nullopt},
        {"width 0", 48'000, 24, 0, 0, 1, std::nullopt},
        {"width -0", 48'000, 24, -0.0, 0, 1, std::nullopt},
        {"width infinite", 48'000, 24, inf, 0, 1, std::nullopt},
        {"rate NaN", nan, 24, 10, 0, 1, std::nullopt},
        {"segment negative", 48'000, 24, 10, -1, 1, std::nullopt},
        {"first sample beyond 64 bits", 48'000, 24, 10, std::numeric_limits<int64_t>::max() / 1000, 1, std::nullopt},
        {"infinite duration counts to the segment's end", 48'000, 24, 10, 0, inf,
         ThumbnailManager::AudioSegmentRange{0, 255'999, 255'999}},
    };
    for (const RangeCase& c : cases)
        EXPECT_EQ(ThumbnailManager::audioSegmentRange(c.rate, c.fps, c.width, c.segment, c.duration), c.expected) << c.name;
}

// A one-second sox-made mono WAV beside a clip document of the same id, the clip entered in the
// resource manager as if loaded from there.
struct AudioSegmentThumbnails : ManagerFixture {
    std::filesystem::path folder;
    std::shared_ptr<AudioClipHandle> clipHandle;

    void SetUp() override {
        ManagerFixture::SetUp();
        folder = test::engineTestRoot() / "sounds";
        std::filesystem::create_directories(folder);
        const std::string wav = (folder / "tone.wav").string();
        // Needs sox on the machine; the assertion stops the setup without it. The tone fades out
        // over its second half, so the bars differ in height along the picture and a constant
        // waveform could not pass.
        ASSERT_EQ(test::runShell("sox -n -r 44100 -c 1 -b 16 " + test::shellQuoted(wav) +
                                 " synth 1 sine 220 fade t 0 1 0.5 vol 0.45"),
                  0);
        clipHandle = std::make_shared<AudioClipHandle>(GUID("tone"), AudioFileType::wav);
        auto clip = std::make_shared<AudioClip>(GUID("tone"), "Tone", AudioFileType::wav, 1, 44'100, 1.0);
        // The place the clip is said to come from is the WAV's path without its extension. No
        // document is written there.
        clip->setLoadedFrom(folder / "tone");
        {
            // The insert expects its caller to hold the map lock. The block ends before the
            // release below, so that call does not run with the lock held.
            ResourceManager::MapLock lock(resources());
            resources().insertAndCaptureAssumingLock(lock, clip);
        }
        resources().release(*clip);  // cached, as a clip the timeline has loaded
    }

    // Refreshes one request as the scheduler would, returning what its callback heard.
    std::shared_ptr<Heard> refresh(const AudioLayerSegmentThumbnailRequest& request) {
        const auto heard = std::make_shared<Heard>();
        // The request has to come first: an update for a key without an entry does nothing. What
        // it reports at once is cleared, so the result holds the update's own callback.
        manager->audioThumbnails.requestThumbnail(request, listener<ThumbnailManager::AudioThumbnails>(heard), *manager);
        heard->states.clear();
        heard->thumbnails.clear();
        // Called directly, past the timer and the time budget, so a test gets exactly one refresh.
        const dispatch::MainTask task = manager->updateAudioSegmentThumbnail(request);
        EXPECT_TRUE(drainManagerUntil([&] { return task.isDone(); }));
        EXPECT_FALSE(manager->thumbnailIdBeingRefreshed);
        return heard;
    }
};

TEST_F(AudioSegmentThumbnails, TheWaveformMatchesTheSamplesAnotherReaderSees) {
    // 40 points a frame at 24 fps: 58,800 samples in the segment, 45.9 a column, every one read.
    const AudioLayerSegmentThumbnailRequest request{clipHandle, 0, 24, 40};
    const auto heard = refresh(request);
    ASSERT_EQ(heard->states, std::vector{OnUpdateState::refreshThumbnailRendered});
    const auto thumbnail = std::dynamic_pointer_cast<AudioLayerSegmentThumbnail>(heard->thumbnails[0]);
    const auto stored = thumbnail->image();
    ASSERT_TRUE(stored && stored->image);
    EXPECT_EQ(stored->fps, 24);
    EXPECT_EQ(stored->widthPerVisualFrame, 40);
    const image::SharedImage& picture = *stored->image;
    // 1,280 columns at 40 points a frame are 32 frames of 1,837.5 samples. The sound's 44,100
    // samples end at column 960, and the columns after that have to stay empty.
    ASSERT_EQ(picture.width(), 1280);
    ASSERT_EQ(picture.height(), 100);
    EXPECT_TRUE(picture.isTemplate());

    // The bar heights python's wave module gives for the same columns (stereo output: each mono
    // sample twice, 91.875 interleaved samples a column, 91 read).
    const std::string script =
        "import wave, struct, math\n"
        "w = wave.open('" + (folder / "tone.wav").string() + "')\n"
        "n = w.getnframes(); s = struct.unpack('<%dh' % n, w.readframes(n))\n"
        "st = [v for v in s for _ in (0, 1)]\n"
        "per = 58800 * 2 / 1280\n"
        "out = []\n"
        "for x in range(1280):\n"
        "    p = int(per * x); q = p + int(per)\n"
        "    seg = st[p:min(q, len(st))]\n"
        "    out.append(int((max(seg) - min(seg)) * 100 * 0.9 / 32767) if seg else -1)\n"
        "print(' '.join(map(str, out)))\n";
    std::string output;
    // The script gives one height a column, or -1 where there is no sound. A column whose samples
    // run from -10,000 to 10,000 gives 20,000 * 90 / 32,767 = 54.9, cut to 54 of the 100 rows. Its
    // output is shown if python3 fails.
    ASSERT_EQ(test::runShell("python3 -c " + test::shellQuoted(script), &output), 0) << output;
    std::istringstream heights(output);
    int64_t mismatches = 0, columnsWithSound = 0;
    for (int64_t x = 0; x < 1280; ++x) {
        int64_t expected = 0;
        heights >> expected;
        // The bar's height is counted as the column's pixels that are more than half opaque. Alpha
        // is enough, since a template picture carries its shape there.
        int64_t lit = 0;
        for (int64_t y = 0; y < 100; ++y)
            if (std::to_integer<int>(picture.pixels().pixels[size_t((y * 1280 + x) * 4 + 3)]) > 127) ++lit;
        if (expected < 0) {
            EXPECT_EQ(lit, 0) << "column " << x;
            continue;
        }
        ++columnsWithSound;
        // One row of difference is allowed for rounding at the bar's ends. Larger ones are all
        // counted, but just the first seven are printed, so a wrong waveform does not flood the
        // log.
        if (std::abs(lit - expected) > 1 && ++mismatches < 8) ADD_FAILURE() << x << ": " << lit << " vs " << expected;
    }
    EXPECT_GT(columnsWithSound, 400);
    EXPECT_EQ(mismatches, 0);

    // The same request again publishes without drawing; another zoom redraws the shared resource.
    const auto again = refresh(request);
    EXPECT_EQ(again->states, std::vector{OnUpdateState::refreshThumbnailAlreadyCaptured});
    EXPECT_EQ(thumbnail->image()->image, stored->image);
    const auto zoomed = refresh({clipHandle, 0, 24, 80});
    EXPECT_EQ(zoomed->states, std::vector{OnUpdateState::refreshThumbnailRendered});
    // The zoom is no part of the resource's id, so the new picture replaces the old one in the
    // same thumbnail. The test still holds the old picture through stored.
    EXPECT_EQ(zoomed->thumbnails[0], thumbnail);
    EXPECT_EQ(thumbnail->image()->widthPerVisualFrame, 80);
    EXPECT_NE(thumbnail->image()->image, stored->image);
}

TEST_F(AudioSegmentThumbnails, SegmentsPastTheSoundAndClipsNotToBeHadDrawNothing) {
    // 10 points a frame: 235,200 samples a segment, so segment 1 starts after the one second.
    const auto past = refresh({clipHandle, 1, 24, 10});
    ASSERT_EQ(past->states, std::vector{OnUpdateState::refreshThumbnailRendered});
    const auto stored = std::dynamic_pointer_cast<AudioLayerSegmentThumbnail>(past->thumbnails[0])->image();
    // Something is stored even though there is nothing to draw: the zoom it was made for, with an
    // empty picture.
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->image);
    EXPECT_EQ(stored->widthPerVisualFrame, 10);

    // A clip that cannot be had, and a zoom of 0: published as they are, nothing stored.
    const ResourceHandlePtr missing = std::make_shared<AudioClipHandle>(GUID("gone"), AudioFileType::wav);
    for (const AudioLayerSegmentThumbnailRequest& request :
         {AudioLayerSegmentThumbnailRequest{missing, 0, 24, 10}, AudioLayerSegmentThumbnailRequest{clipHandle, 0, 24, 0}}) {
        const auto heard = refresh(request);
        // The callback is still called once, so a row waiting for its thumbnail gets an answer
        // even when there is none to be had.
        ASSERT_EQ(heard->states.size(), 1u);
        EXPECT_FALSE(std::dynamic_pointer_cast<AudioLayerSegmentThumbnail>(heard->thumbnails[0])->image());
    }
}

TEST_F(AudioSegmentThumbnails, ARequestThatLeftBeforeItsTurnDoesNothing) {
    const AudioLayerSegmentThumbnailRequest request{clipHandle, 0, 24, 40};
    // No request was made, so the key has no entry, just as if its row had scrolled away while it
    // was queued. The task has to end without making a resource.
    const dispatch::MainTask task = manager->updateAudioSegmentThumbnail(request);
    ASSERT_TRUE(drainManagerUntil([&] { return task.isDone(); }));
    EXPECT_FALSE(resources().isResourceLoaded(AudioLayerSegmentThumbnail::handleForThumbnail(clipHandle, 0)));
}

// --- Scheduling -------------------------------------------------------------------------------

struct ThumbnailScheduling : AudioSegmentThumbnails {
    // Requests of segments past the sound: each refresh is quick and draws nothing.
    void queuePastTheSound(std::vector<int64_t> segments, std::shared_ptr<Heard> heard) {
        // At this zoom segment 1 already starts at sample 235,200, past the 44,100 there are. The
        // last segment asked for ends up at the back of the queue and is refreshed first.
        for (const int64_t s : segments)
            manager->audioThumbnails.requestThumbnail({clipHandle, s, 24, 10},
                                                      listener<ThumbnailManager::AudioThumbnails>(heard), *manager);
    }
    bool taskEnded() { return drainManagerUntil([&] { return manager->activeThumbnailRefreshTask.isDone(); }); }
    // The task that runs now refreshes one of three queued keys and leaves the timer armed; the
    // next display refresh works off the other two and leaves it quiet.
    void expectOneRefreshedThenTheRestAtTheNextDisplayRefresh(const Heard& heard) {
        ASSERT_TRUE(taskEnded());
        EXPECT_EQ(heard.states.size(), 1u);
        // The refreshed key is gone from the queue and the other two wait, which is why the timer
        // has to be armed.
        EXPECT_EQ(manager->audioThumbnails.thumbnailsToCheckForRefresh.size(), 2u);
        EXPECT_TRUE(manager->frameTimer()->forceRender());
        displayRefresh();
        ASSERT_TRUE(taskEnded());
        // Time stands still in this second task, so the budget cannot run out and both remaining
        // keys are done in one go.
        EXPECT_EQ(heard.states.size(), 3u);
        EXPECT_TRUE(manager->audioThumbnails.thumbnailsToCheckForRefresh.empty());
        EXPECT_FALSE(manager->frameTimer()->forceRender());
    }
};

TEST_F(ThumbnailScheduling, ARefreshOverrunningTheBudgetEndsTheTaskAndLeftWorkReArmsTheTimer) {
    // Time moves when the test advances it, so how many refreshes fit in the budget does not
    // depend on the machine's speed.
    dispatch::ManualClock clock;
    auto heard = std::make_shared<Heard>();
    queuePastTheSound({1, 2, 3}, heard);
    // The first refresh takes 50 ms.
    manager->audioThumbnails.entry({clipHandle, 3, 24, 10})->firstOnUpdateCallback =
        [&clock, heard](const ThumbnailManager::AudioThumbnails::Update& u) {
            clock.advance(50ms);
            (*heard)(u);
        };
    ASSERT_TRUE(manager->frameTimer()->forceRender());
    displayRefresh();
    // The task has started but waits for the main queue, which is not drained before the helper
    // below. That leaves room to fire the timer a second time while it is active.
    ASSERT_FALSE(manager->activeThumbnailRefreshTask.isDone());
    EXPECT_FALSE(manager->frameTimer()->forceRender());
    // Stands for a request arriving in the middle of a task. The refresh that follows must not use
    // up the arming, or the new work would wait for some other event.
    manager->armFrameTimer();
    displayRefresh();  // fired while a task runs: armed again, no second task
    EXPECT_TRUE(manager->frameTimer()->forceRender());
    expectOneRefreshedThenTheRestAtTheNextDisplayRefresh(*heard);
    // With the queue empty and the timer disarmed, a further display refresh starts no task.
    displayRefresh();
    EXPECT_TRUE(manager->activeThumbnailRefreshTask.isDone());
}

TEST_F(ThumbnailScheduling, NothingStartsDuringPlaybackAndQueuedKeysThatLeftAreDropped) {
    dispatch::ManualClock clock;
    const auto editor = std::make_shared<thumbnailtest::StandInEditor>();
    manager->setAnimationEditor(editor);
    editor->playing = true;
    auto heard = std::make_shared<Heard>();
    queuePastTheSound({1, 2}, heard);
    displayRefresh();
    EXPECT_TRUE(manager->activeThumbnailRefreshTask.isDone());
    // The timer stays armed, so the display refresh after playback picks up the queued keys
    // without a new request.
    EXPECT_TRUE(manager->frameTimer()->forceRender());

    // Segment 2 leaves the screen before its turn.
    manager->audioThumbnails.activeThumbnails.erase({clipHandle, 2, 24, 10});
    editor->playing = false;
    displayRefresh();
    ASSERT_TRUE(taskEnded());
    // One update for two queued keys: segment 2 was dropped without a callback and, as the next
    // line shows, without making its resource.
    EXPECT_EQ(heard->states.size(), 1u);
    EXPECT_FALSE(resources().isResourceLoaded(AudioLayerSegmentThumbnail::handleForThumbnail(clipHandle, 2)));
    EXPECT_FALSE(manager->frameTimer()->forceRender());
}

TEST_F(ThumbnailScheduling, ACancelledTaskEndsAfterTheRefreshInProgressAndReArms) {
    dispatch::ManualClock clock;
    auto heard = std::make_shared<Heard>();
    queuePastTheSound({1, 2, 3}, heard);
    // The first refresh's callback drops segment 3 from the screen: the task working on it is
    // cancelled, and publishing in it stops.
    manager->audioThumbnails.entry({clipHandle, 3, 24, 10})->firstOnUpdateCallback =
        [this, heard](const ThumbnailManager::AudioThumbnails::Update& u) {
            (*heard)(u);
            // Names the published resource as the one being refreshed, so that the pass below
            // drops the very key the task is working on.
            manager->thumbnailIdBeingRefreshed = u.thumbnail->id();
            manager->audioThumbnails.beginDefiningActiveThumbnails();
            // Segments 1 and 2 are defined again so that they stay queued for the next task. They
            // have no thumbnail yet, so their new callbacks are not called at once and the count
            // stays at 1.
            manager->audioThumbnails.defineActiveThumbnail({clipHandle, 1, 24, 10}, listener<ThumbnailManager::AudioThumbnails>(heard));
            manager->audioThumbnails.defineActiveThumbnail({clipHandle, 2, 24, 10}, listener<ThumbnailManager::AudioThumbnails>(heard));
            manager->endDefiningActiveAudioThumbnails();
        };
    displayRefresh();
    // A copy of the task's handle, so the checks below ask about this task even if the manager
    // starts another.
    const dispatch::MainTask task = manager->activeThumbnailRefreshTask;
    ASSERT_TRUE(task);
    EXPECT_TRUE(drainManagerUntil([&] { return task.isDone(); }));
    EXPECT_TRUE(task.isCancelled());
    expectOneRefreshedThenTheRestAtTheNextDisplayRefresh(*heard);
}

}  // namespace
}  // namespace pemlark
