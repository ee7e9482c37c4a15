/*
 * Checks how an audio clip layer turns decibel levels and keyframes into gains, picks the source
 * samples and chunks for a frame, and adds them to a queue's buffer. AudioStage supplies a clip
 * with one such layer: a request updates the set of a frame, and mix then renders the layer from
 * that set into a new buffer. Expected output is computed sample by sample from codeSample, scaled
 * as the mix would scale it. At 24 fps and 48,000 Hz a frame is 2,000 samples, the unit behind the
 * sample positions below.
 */
#include "engine/model/project/ProjectResources.hpp"
#include "tests/testkit/MediaLayerTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace pemlark::audio_clip_layer_test {
namespace {

using test::codeSample;
using test::g;
using KC = KeyframeChannel;
using RD = AudioClipLayer::RenderData;
// The tests with start offset 219 need the first chunk to end inside samples 440,000 to 441,999,
// after 440,500; with another chunk length their offsets have to move too.
constexpr int64_t CHUNK = AudioChunkHandle::FRAMES_PER_CHUNK;

// A sample scaled by a gain as the mix does: clamped to 16 bits, then truncated.
int16_t scaled(int16_t sample, float gain) {
    // Clamping must come before the cast, since converting a float outside the 16-bit range is
    // undefined. A sample of 30000 at 6 dB would be about 59858 and becomes 32767; 1000 at -6 dB
    // is 501.187 and becomes 501.
    return static_cast<int16_t>(std::clamp(static_cast<float>(sample) * gain, -32768.0f, 32767.0f));
}

// Takes the values in their general form, so a case can also store integers in the volume channel.
KeyframeData volumeKeys(std::vector<int64_t> frames, KeyframeValues levels) {
    KeyframeData keys;
    keys.set(KC::channel("v"), test::linearChannel(std::move(frames), std::move(levels)));
    return keys;
}
// Float levels come through here and are wrapped explicitly, which selects the overload above
// instead of calling this one again.
KeyframeData volumeKeys(std::vector<int64_t> frames, std::vector<float> levels) {
    return volumeKeys(std::move(frames), KeyframeValues{std::move(levels)});
}

struct AudioStage : test::MediaStage {
    std::shared_ptr<AudioClipLayer> layer = addAudioTrack(std::make_shared<AudioClipLayer>(g("A-layer")));

    // The buffer after mixing the layer's window of count samples at the frame.
    std::shared_ptr<AudioBuffer> mix(double frame, int64_t count, int64_t capacity,
                                     const std::function<void(Render&)>& adjust = {}) {
        // A frame between two uses the set of the frame before it: 2.5 requests frame 2, while the
        // render context still gets 2.5.
        auto set = request(static_cast<int64_t>(std::floor(frame)));
        Render r = audioContext(*set, frame, count);
        // Runs after the set is updated, so an adjustment changes the conditions of the mix but
        // not the prepared render data. An empty function means no adjustment.
        if (adjust) adjust(r);
        RenderQueue queue;
        // The capacity is separate from the window's length, so a buffer shorter than the window
        // can be tested.
        queue.audioBuffer = AudioBuffer::withFrameCapacity(capacity, 2, 48000);
        layer->render(r.context, nullptr, queue);
        return queue.audioBuffer;
    }
    RD renderData(int64_t frame) {
        // The lambda returns a copy, so the result stays valid after the set's pointer is released
        // at the end of the statement.
        return request(frame)->withRenderData<RD>(layer->id(), [](RD& d) { return d; });
    }
};

TEST(AudioClipLayer, GainOfALevel) {
    struct Case {
        float decibels;
        double gain;
    };
    // The gain is 10 to the power of dB / 20, but -30 dB and below is full silence and not 0.0316.
    // The cut has a small tolerance: -29.9999 still counts as -30, -29.99 doesn't.
    for (const Case& k : {Case{0, 1}, Case{-6, 0.501187}, Case{6, 1.995262}, Case{-30, 0}, Case{-29.9999f, 0},
                          Case{-29.99f, 0.0316592}, Case{-200, 0}}) {
        SCOPED_TRACE(k.decibels);
        EXPECT_NEAR(AudioClipLayer::gain(k.decibels), k.gain, 1e-6);
    }
}

TEST(AudioClipLayer, GainsMoveThroughTheFramesSamplesBetweenKeyframes) {
    constexpr int64_t N = 2000;
    const float g15 = AudioClipLayer::gain(-15);
    struct Case {
        const char* label;
        float volume;
        std::optional<KeyframeData> keys;
        int64_t localFrame;
        // Unity is reported as no list, so nothing has to be multiplied. Silence is different: it
        // is a list of zeros, as in the case before the first keyframe.
        std::optional<float> firstGain;  // none: no gain list (unity)
        std::optional<float> lastGainBelow;  // the gains rise towards it, when set
    };
    // The ramp climbs 3 dB a frame, so frame 5 runs from -15 dB towards the -12 dB of frame 6.
    // Outside the keyframes the nearest one's level holds, and a channel of integers is passed
    // over in favour of the layer's volume.
    const Case cases[] = {
        {"0 dB without keyframes", 0, std::nullopt, 3, std::nullopt, std::nullopt},
        {"-6 dB without keyframes", -6, std::nullopt, 3, AudioClipLayer::gain(-6), std::nullopt},
        {"halfway up the ramp", 0, volumeKeys({0, 10}, {-30, 0}), 5, g15, AudioClipLayer::gain(-12)},
        {"before the first keyframe", 0, volumeKeys({0, 10}, {-30, 0}), -3, 0.0f, std::nullopt},
        {"on the last keyframe at 0 dB", 0, volumeKeys({0, 10}, {-30, 0}), 10, std::nullopt, std::nullopt},
        {"after the last keyframe at 0 dB", 0, volumeKeys({0, 10}, {-30, 0}), 20, std::nullopt, std::nullopt},
        {"after the last keyframe", 0, volumeKeys({0, 10}, {-6, -12}), 15, AudioClipLayer::gain(-12), std::nullopt},
        {"an integer channel is not a volume", -6, volumeKeys({0}, KeyframeValues{std::vector<int64_t>{3}}), 3,
         AudioClipLayer::gain(-6), std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        AudioClipLayer layer(g("a"));
        layer.volume = k.volume;
        layer.keyframes = k.keys;
        const auto gains = layer.gainsOfFrame(k.localFrame, N);
        // Both sides must agree on whether a list exists before either optional is read below.
        ASSERT_EQ(gains.has_value(), k.firstGain.has_value());
        if (!gains) continue;
        ASSERT_EQ(gains->size(), size_t(N));
        EXPECT_FLOAT_EQ(gains->front(), *k.firstGain);
        if (k.lastGainBelow) {
            EXPECT_TRUE(std::is_sorted(gains->begin(), gains->end()));
            EXPECT_LT(gains->back(), *k.lastGainBelow);
            // The last sample lies 1999/2000 of the way to the next frame, 0.0015 dB short of its
            // level. That is a factor of about 0.9998: below the next gain, yet well above 0.999
            // of it.
            EXPECT_GT(gains->back(), *k.lastGainBelow * 0.999f);
        } else {
            EXPECT_EQ(std::count(gains->begin(), gains->end(), gains->front()), N) << "one level for the frame";
        }
    }
}

// The mix works the gains out again, frame by frame, for a window longer than the update's: the
// list always holds one gain per sample.
TEST(AudioClipLayer, WindowGainsHoldOneGainPerSample) {
    constexpr int64_t N = 5000;
    // The window of 5,000 samples covers two and a half frames, so a change of level can fall at
    // sample 2000 or 4000.
    constexpr double PER_FRAME = 2000;
    const float g6 = AudioClipLayer::gain(-6);
    struct Case {
        const char* label;
        float volume;
        std::optional<KeyframeData> keys;
        int64_t localFrame;
        std::vector<std::pair<size_t, float>> gainsAt;  // empty with an empty list
    };
    // From frame 3, sample 4000 is frame 5, the first keyframe, still at -6 dB. From frame 19 the
    // level starts at -6/15 = -0.4 dB and is 0 dB from sample 2000 on; those ones must be written
    // out, as the list can't stop early.
    const Case cases[] = {
        {"all before the first keyframe", 0, volumeKeys({5, 20}, {-6, 0}), 2, {{0, g6}, {4999, g6}}},
        {"into the first segment", 0, volumeKeys({5, 20}, {-6, 0}), 3, {{0, g6}, {3999, g6}, {4000, g6}}},
        {"onto the last keyframe", 0, volumeKeys({5, 20}, {-6, 0}), 19,
         {{0, AudioClipLayer::gain(-6.0f / 15)}, {2000, 1}, {4999, 1}}},
        {"without keyframes", -6, std::nullopt, 7, {{0, g6}, {4999, g6}}},
        {"unity", 0, std::nullopt, 7, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        AudioClipLayer layer(g("a"));
        layer.volume = k.volume;
        layer.keyframes = k.keys;
        const std::vector<float> gains = layer.gainsOfWindow(k.localFrame, N, PER_FRAME);
        // Here unity is an empty vector, where gainsOfFrame gives an empty optional.
        if (k.gainsAt.empty()) {
            EXPECT_TRUE(gains.empty());
            continue;
        }
        ASSERT_EQ(gains.size(), size_t(N));
        for (const auto& [at, gain] : k.gainsAt) EXPECT_NEAR(gains[at], gain, 1e-5) << "at " << at;
    }
    // Within a segment the gains rise without a jump between frames.
    AudioClipLayer ramp(g("a"));
    ramp.keyframes = volumeKeys({0, 10}, {-30, 0});
    // Frame 4 is at -18 dB and the window ends halfway through frame 6, still inside the segment,
    // so the gains may only rise.
    const std::vector<float> gains = ramp.gainsOfWindow(4, N, PER_FRAME);
    EXPECT_TRUE(std::is_sorted(gains.begin(), gains.end()));
    EXPECT_FLOAT_EQ(gains[0], AudioClipLayer::gain(-18));
    // Samples 1999 and 2000 belong to different frames. One step of 0.0015 dB near -15 dB is about
    // 0.00003, so a jump at the boundary would stand out against the limit.
    EXPECT_LT(gains[2000] - gains[1999], 0.001f);
}

TEST(AudioClipLayer, UpdatePreparesTheFramesWindowAndItsChunks) {
    AudioStage s;
    s.layer->audioClip = s.addSound("A", 10);
    s.layer->startOffset = 48;
    // 48 frames into the source at 24 fps and 48,000 Hz: the drawing's first frame starts at
    // sample 96,000.
    const RD first = s.renderData(1);
    ASSERT_TRUE(first.audioRange && first.clipHandle);
    // The range includes both ends: 96000 to 97999 is 2,000 samples.
    EXPECT_EQ(first.audioRange->frameRange, (AudioFrameRange{96000, 97999}));
    EXPECT_EQ(first.audioRange->clipType, AudioChunkParentClipType::audio);
    EXPECT_EQ(first.audioRange->clipId, g("A"));
    EXPECT_EQ(first.audioRange->outputSettings, s.services.audioOutputSettings);
    EXPECT_EQ(first.clipHandle->type(), ResourceType::audioClip);
    ASSERT_EQ(first.chunks.size(), 1u);
    EXPECT_EQ(first.chunks[0].id().text(), "A-chunk:0");
    // At 0 dB no volume change is stored, which the mix takes as unity.
    EXPECT_FALSE(first.volumeChange);
    // Three frames after the first: (48 + 3) x 2,000 = 102,000.
    EXPECT_EQ(s.renderData(4).audioRange->frameRange.lowerBound, 102000);

    // The video's sound wins over the audio file; a window across a boundary takes both chunks.
    s.layer->videoClip = s.addVideo("V", 20, Resolution{64, 48});
    // Frame 2 is the drawing's second, so its window starts at (219 + 1) x 2,000 = 440,000 and
    // runs over the end of the first chunk.
    s.layer->startOffset = 219;
    s.layer->volume = -6;
    // The layer's fields were assigned directly, so the clip has to be told of the change before
    // the sets are refreshed and requested again.
    s.clip->markLayerAsUpdated(s.layer->id());
    s.refresh();
    const RD video = s.renderData(2);
    // The audio clip is still set on the layer, so this shows precedence and not just the one
    // source left.
    EXPECT_EQ(video.audioRange->clipType, AudioChunkParentClipType::video);
    EXPECT_EQ(video.clipHandle->id(), g("V"));
    EXPECT_EQ(video.audioRange->frameRange, (AudioFrameRange{440000, 441999}));
    ASSERT_EQ(video.chunks.size(), 2u);
    EXPECT_EQ(video.chunks[1].id().text(), "V-chunk:1");
    ASSERT_TRUE(video.volumeChange);
    EXPECT_EQ(video.volumeChange->volumeFactors.size(), 2000u);
}

// Without a source, a drawing of the clip or a sample to play, the render data stays as it was.
TEST(AudioClipLayer, UpdateWithoutSomethingToPlayLeavesTheRenderDataAlone) {
    struct Case {
        const char* label;
        std::function<void(AudioStage&)> change;
        int64_t audioFrameCount;
    };
    const Case cases[] = {
        {"no sample to play", [](AudioStage&) {}, 0},
        {"no source", [](AudioStage& s) { s.layer->audioClip.reset(); }, 2000},
        {"no drawing", [](AudioStage& s) { s.layer->drawingId.reset(); }, 2000},
        {"a drawing the clip does not hold", [](AudioStage& s) { s.layer->drawingId = g("gone"); }, 2000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        AudioStage s;
        s.layer->audioClip = s.addSound("A", 10);
        // A normal update runs first, so the set holds a known window before the case takes
        // something away.
        auto set = s.request(1);
        k.change(s);
        // The update is called by hand for frame 5 on the set of frame 1. If it wrote a window in
        // spite of the missing part, the range would no longer be 0 to 1999.
        LayerUpdateContext context(5, std::nullopt, s.services.audioOutputSettings, k.audioFrameCount, *set, {}, {},
                                   true, test::KINDS_PROJECT, s.clip);
        context.services = &s.services;
        s.layer->update(context);
        const RD d = set->withRenderData<RD>(s.layer->id(), [](RD& x) { return x; });
        ASSERT_TRUE(d.audioRange);
        EXPECT_EQ(d.audioRange->frameRange, (AudioFrameRange{0, 1999})) << "frame 1's window";
    }
}

TEST(AudioClipLayer, MixesItsWindowIntoTheQueuesBuffer) {
    constexpr int64_t N = 2000;
    struct Case {
        const char* label;
        float volume;
        int channels;
        std::function<void(test::MediaStage::Render&)> adjust;
        // When false, the buffer must keep a valid frame count of 0: the layer adds nothing at
        // all, not even a stretch of silence.
        bool mixes;
    };
    // Declared outside the cases because the render context receives only a raw pointer to it,
    // which must stay valid through the mix.
    const auto deleted = std::make_shared<ProjectResources>();
    deleted->deletedResourceIds.set({g("A")});
    const Case cases[] = {
        {"0 dB plays the source unchanged", 0, 2, {}, true},
        {"-6 dB", -6, 2, {}, true},
        {"a mono source feeds both channels", 0, 1, {}, true},
        {"half speed is silent", 0, 2, [](auto& r) { r.animation->timeScale = 0.5; }, false},
        {"no animation render context", 0, 2, [](auto& r) { r.context.animationRenderContext = nullptr; }, false},
        {"a deleted source is silent", 0, 2, [&](auto& r) { r.context.projectResources = deleted.get(); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        AudioStage s;
        s.layer->audioClip = s.addSound("A", 20000, k.channels);
        s.layer->volume = k.volume;
        const auto out = s.mix(3, N, N, k.adjust);
        ASSERT_EQ(out->validFrameCount(), k.mixes ? N : 0);
        if (!k.mixes) continue;
        const float gain = AudioClipLayer::gain(k.volume);
        for (int64_t c = 0; c < 2; ++c) {
            std::vector<int16_t> expected;
            // Frame 3 starts at sample (3 - 1) x 2,000 = 4,000. The minimum picks the source
            // channel: with a mono source both outputs read channel 0, with stereo each reads its
            // own.
            for (int64_t f = 4000; f < 4000 + N; ++f) expected.push_back(scaled(codeSample(f, std::min<int64_t>(c, k.channels - 1)), gain));
            EXPECT_EQ(test::channelSamples(*out, 0, N, c), expected) << "channel " << c;
        }
    }
}

// Past the end of the first chunk the second one's samples follow at the next output frames,
// with the gains of those frames.
TEST(AudioClipLayer, AWindowAcrossAChunkBoundaryContinuesInTheNextChunk) {
    AudioStage s;
    // The source goes 3,000 samples past the first chunk, enough for the rest of the window in the
    // second one.
    s.layer->audioClip = s.addSound("A", CHUNK + 3000);
    s.layer->startOffset = 219;  // frame 2 starts at sample 440,000
    s.layer->keyframes = volumeKeys({0, 10}, {-12, 0});
    const auto out = s.mix(2, 2000, 2000);
    ASSERT_EQ(out->validFrameCount(), 2000);
    int64_t off = 0;
    for (int64_t j = 0; j < 2000; ++j) {
        // Frame 2 is local frame 1, so the ramp is at (1 + j / 2000) / 10: the window starts at
        // -10.8 dB and moves towards -9.6 dB. The position runs on across the chunk boundary;
        // starting it again there would break the expected gains.
        const float e = EasingCurve::linear().ease(static_cast<float>((1.0 + double(j) / 2000) / 10));
        const float gain = AudioClipLayer::gain(-12 * (1 - e));
        const int16_t expected = scaled(codeSample(440000 + j, 1), gain);
        // Samples are interleaved, so 2j + 1 is the second channel. A difference of one is
        // allowed, as truncation can turn a tiny float difference into a whole step, and counting
        // gives one failure instead of up to 2,000.
        if (std::abs(out->samples()[2 * j + 1] - expected) > 1) ++off;
    }
    EXPECT_EQ(off, 0);
}

// A chunk still decoding, or holding fewer samples than its part of the window, leaves silence
// in its part: the next chunk keeps its place and nothing lands past the buffer.
TEST(AudioClipLayer, ChunksShortOfTheirRangeLeaveSilenceInTheirPart) {
    struct Case {
        const char* label;
        // How many samples of the first chunk are valid. With 440,500 the window gets 500 of them
        // and then silence up to the boundary; with 1,000 the decoded part ends before the window
        // starts.
        int64_t decodedInFirst;
        int64_t capacity;
    };
    const Case cases[] = {
        {"decoded into the window", 440500, 2000},
        {"decoded only before the window", 1000, 2000},
        {"nothing decoded", 0, 2000},
        {"a buffer shorter than the window", 440500, 1500},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        AudioStage s;
        s.layer->audioClip = s.addSound("A", 10);
        s.layer->startOffset = 219;
        // A record with the layer's clip id and output settings yields the handles under which the
        // mix will look for its chunks.
        const AudioClip record(g("A"), "A", AudioFileType::wav, 2, 48000, 20);
        std::vector<std::shared_ptr<AudioChunk>> chunks;
        for (const AudioChunkHandle& h : record.getChunkHandles({AudioChunkParentClipType::audio, g("A"),
                                                                 {440000, 441999}, s.services.audioOutputSettings})) {
            auto chunk = std::make_shared<AudioChunk>(h);
            // The list is empty only while the first chunk is being built, so that one gets the
            // short count and the second is full.
            const int64_t valid = chunks.empty() ? k.decodedInFirst : CHUNK;
            const int64_t base = chunks.empty() ? 0 : CHUNK;
            for (int64_t f = 0; f < valid; ++f)
                for (int64_t c = 0; c < 2; ++c) chunk->audioBuffer().samples()[2 * f + c] = codeSample(base + f, c);
            // Marks how much of the chunk may be read; samples beyond this count must come out as
            // silence.
            chunk->audioBuffer().setValidFrameCount(valid);
            // The insert expects the map's lock to be held by the caller. Its scope is one pass of
            // the loop, so it is released before the mix runs.
            const ResourceManager::MapLock lock(*s.manager);
            s.manager->insertAndCaptureAssumingLock(lock, chunk);
            chunks.push_back(chunk);
        }
        const auto out = s.mix(2, 2000, k.capacity);
        // The count reaches the full capacity even when nothing was decoded, because missing
        // samples are mixed as silence and keep their place in time.
        EXPECT_EQ(out->validFrameCount(), k.capacity);
        std::vector<int16_t> expected;
        for (int64_t j = 0; j < k.capacity; ++j) {
            const int64_t source = 440000 + j;
            const bool decoded = source >= CHUNK || source < k.decodedInFirst;
            expected.push_back(decoded ? codeSample(source, 0) : 0);
        }
        EXPECT_EQ(test::channelSamples(*out, 0, k.capacity, 0), expected);
        // Balances the capture made at insertion, once the mix no longer needs the chunks.
        for (const auto& chunk : chunks) s.manager->release(*chunk);
    }
}

// A window longer than the update's, or a frame between two, is worked out again for the mix.
TEST(AudioClipLayer, MixesLongerOrInBetweenWindowsOfItsOwn) {
    const float g6 = AudioClipLayer::gain(-6);
    struct Case {
        const char* label;
        double frame;
        int64_t count;
        std::optional<KeyframeData> keys;
        int64_t firstSample;
        float gain;
    };
    // Frame 2.5 starts at (2.5 - 1) x 2,000 = 3,000, while the prepared window of frame 2 starts
    // at 2,000 and can't be used. The keyframes are chosen level over the whole window, so a
    // single gain describes it; frames 3 to 5.5 stay before the keyframe at local frame 5.
    const Case cases[] = {
        {"a real-time window", 3, 5000, std::nullopt, 4000, 1},
        {"level keyframes", 3, 5000, volumeKeys({0, 100}, {-6, -6}), 4000, g6},
        {"frames before the first keyframe", 3, 5000, volumeKeys({5, 100}, {-6, -6}), 4000, g6},
        {"a frame between two", 2.5, 2000, std::nullopt, 3000, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        AudioStage s;
        s.layer->audioClip = s.addSound("A", 20000);
        s.layer->keyframes = k.keys;
        const auto out = s.mix(k.frame, k.count, k.count);
        ASSERT_EQ(out->validFrameCount(), k.count);
        std::vector<int16_t> expected;
        for (int64_t f = 0; f < k.count; ++f) expected.push_back(scaled(codeSample(k.firstSample + f, 0), k.gain));
        EXPECT_EQ(test::channelSamples(*out, 0, k.count, 0), expected);
    }
}

TEST(AudioClipLayer, ChannelAndStoredForm) {
    AudioClipLayer fresh(g("a"));
    EXPECT_EQ(fresh.volume, 0);
    EXPECT_EQ(fresh.startOffset, 0);
    EXPECT_EQ(fresh.getChannelsForTimeline(), std::vector<KC>{KC::channel("v")});
    EXPECT_EQ(fresh.getChannelName(KC::channel("v")), "Volume");
    // Channels other than the volume give an empty result, for the name as well as the property.
    EXPECT_FALSE(fresh.getChannelName(KC::channel("op")));
    EXPECT_FALSE(fresh.getKeyframePropertyRef(KC::channel("op")));

    fresh.audioClip = AudioClipHandle(g("A"), AudioFileType::wav);
    // Volume and start offset are left out while they have their default of 0, as is a source that
    // isn't set. The "v" here is the version of the stored form, not the volume channel of the
    // same name.
    EXPECT_EQ(test::ownKeysOf(fresh), R"("v":2,"aC":{"v":1,"id":"A","fT":"wav"})");
    fresh.videoClip = VideoClipHandle(g("V"));
    fresh.volume = -6.5f;
    fresh.startOffset = 12;
    EXPECT_EQ(test::ownKeysOf(fresh), R"("v":2,"vC":{"v":1,"id":"V"},"aC":{"v":1,"id":"A","fT":"wav"},"vo":-6.5,"sO":12)");
    // Decoding goes through the class registered for the layer type, and comparing both JSON dumps
    // covers the stored fields in one step.
    auto back = getLayerClass(LayerType::audioClip).decode(fresh.toJson());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ((*back)->toJson().dump(), fresh.toJson().dump());

    struct Case {
        const char* label;
        std::string keys;
        std::optional<ErrorCode> error;
    };
    // A null source reads like a missing one. Version 1 with only an audio clip fails for missing
    // keys, while a newer version is refused outright; a wrong type is an error and doesn't fall
    // back to the default.
    const Case cases[] = {
        {"defaults", R"("v":2)", std::nullopt},
        {"null sources", R"("v":2,"vC":null,"aC":null)", std::nullopt},
        {"version 1 without its keys", R"("v":1,"aC":{"v":1,"id":"A","fT":"wav"})", ErrorCode::notFound},
        {"version 3", R"("v":3)", ErrorCode::unsupportedVersion},
        {"no version", R"("vo":-3)", ErrorCode::notFound},
        {"a volume that is no number", R"("v":2,"vo":"loud")", ErrorCode::invalid},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const auto layer = test::decodeKindExpecting<AudioClipLayer>(LayerType::audioClip, k.keys, k.error);
        // The layer is checked as well, so a failed decode doesn't lead to a null pointer being
        // read. Both cases without an error must end in the defaults.
        if (!k.error && layer) {
            EXPECT_FALSE(layer->audioClip);
            EXPECT_FALSE(layer->videoClip);
            EXPECT_EQ(layer->volume, 0);
        }
    }
}

}  // namespace
}  // namespace pemlark::audio_clip_layer_test
