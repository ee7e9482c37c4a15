/*
 * Checks how a clip's frame range becomes chunk handles and how the loader fills chunks with
 * 16-bit samples from sound files and movies. A provider splits a range into handles, a chunk is
 * built from one handle, and a read call decodes the part of the source that the handle's frame
 * range names. The outcome shows in the valid frame count: a full chunk counts as finished, a
 * source that ends early gives a smaller count, and a source with nothing to offer gives zero.
 * Most cases call the read functions directly; one goes through the resource manager, where
 * loading must be awaited before the samples are looked at.
 */
#include "engine/media/AudioChunk.hpp"

#include "engine/core/ExternalSettings.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/media/VideoClipLoader.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/media/Asset.hpp"
#include "tests/testkit/LoggedLines.hpp"
#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/MediaTestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace pemlark {
namespace {

using testmedia::AudioSpec;
using testmedia::rampSample;
// 441,000 frames, which is ten seconds at 44,100 frames per second.
constexpr int64_t CHUNK = AudioChunkHandle::FRAMES_PER_CHUNK;

// An audio clip whose sound lies at path (its document would be path without the extension).
class ClipAt final : public AudioChunkProvider {
public:
    explicit ClipAt(std::optional<std::filesystem::path> url) : mUrl(std::move(url)) {}
    // The handles are not limited by this length: the tests ask for frames far beyond one second
    // and still get chunks for them.
    double duration() const override { return 1; }
    std::optional<std::filesystem::path> getAudioDataURL() const override { return mUrl; }

private:
    std::optional<std::filesystem::path> mUrl;
};

// Both ends are inclusive, so (0, 0) means one frame and (441000, 881999) exactly one chunk. The
// sample rate is always 44,100.
AudioRangeDescriptor range(int64_t first, int64_t last, AudioChannelConfig config = AudioChannelConfig::stereo,
                           AudioChunkParentClipType type = AudioChunkParentClipType::audio, const char* clip = "X") {
    return {type, GUID(clip), {first, last}, {44100, config}};
}

AudioChunk chunkOf(const std::filesystem::path& url, int64_t index, AudioChannelConfig config = AudioChannelConfig::stereo) {
    // Asking for just the chunk's first frame yields a single handle, the one that covers the
    // whole chunk.
    const auto handles = ClipAt(url).getChunkHandles(range(index * CHUNK, index * CHUNK, config));
    return AudioChunk(handles.at(0));
}

TEST(AudioChunkHandles, CoverTheRangeWithWholeChunks) {
    struct Case {
        const char* label;
        int64_t first, last;
        std::vector<int64_t> chunks;
    };
    const Case cases[] = {{"one frame", 0, 0, {0}},
                          {"across a boundary", 440999, 441000, {0, 1}},
                          {"one whole chunk", 441000, 881999, {1}},
                          {"three chunks", 10, 2 * CHUNK + 5, {0, 1, 2}}};
    const ClipAt clip(std::filesystem::path("/a/X.wav"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A chunk index is the frame number divided by the chunk length, rounded down. For 10 to
        // 882,005 that gives 0 at the first frame and 2 at the last, hence chunks 0, 1 and 2.
        const auto handles = clip.getChunkHandles(range(c.first, c.last));
        ASSERT_EQ(handles.size(), c.chunks.size());
        for (size_t i = 0; i < handles.size(); ++i) {
            const int64_t index = c.chunks[i];
            // A handle spans its whole chunk even when the request touches one frame of it; chunk
            // 1 runs from 441,000 to 881,999.
            EXPECT_EQ(handles[i].descriptor().frameRange, (AudioFrameRange{index * CHUNK, index * CHUNK + CHUNK - 1}));
            EXPECT_EQ(handles[i].id().text(), "X-chunk:" + std::to_string(index));
            EXPECT_EQ(handles[i].type(), ResourceType::audioChunk);
            EXPECT_EQ(handles[i].url(), std::filesystem::path("/a/X.wav"));
        }
    }
    // The id ignores the output settings.
    EXPECT_EQ(clip.getChunkHandles(range(12 * CHUNK, 12 * CHUNK, AudioChannelConfig::mono))[0].id().text(), "X-chunk:12");
    EXPECT_EQ(audioChunkParentClipTypeFromRaw(9), AudioChunkParentClipType::video);
    EXPECT_EQ(audioChunkParentClipTypeFromRaw(5), std::nullopt);
}

TEST(AudioChunkLoader, SizesChunksFromTheirHandles) {
    AudioChunkLoader loader(nullptr);
    const ClipAt clip(std::nullopt);
    // 441,000 frames * 2 channels * 2 bytes = 1,764,000; mono needs half of that.
    EXPECT_EQ(loader.getRequiredMemory(clip.getChunkHandles(range(0, 0))[0]), 1'764'000);
    EXPECT_EQ(loader.getRequiredMemory(clip.getChunkHandles(range(0, 0, AudioChannelConfig::mono))[0]), 882'000);
    AudioChunk chunk(clip.getChunkHandles(range(0, 0))[0]);
    EXPECT_EQ(chunk.sizeInBytes(), 1'764'000);
    EXPECT_EQ(chunk.frameCount(), CHUNK);
    EXPECT_FALSE(chunk.finishedLoading());
    EXPECT_EQ(chunk.releasePolicy(), ResourceReleasePolicy::cache);
    EXPECT_FALSE(loader.canSerialize());
}

TEST(AudioChunkLoader, ReadsWavFilesChunkByChunk) {
    testmedia::TemporaryFolder folder;
    // Mono, 100,000 frames: chunk 0 holds them all, each frame's two samples equal.
    AudioSpec mono;
    mono.channels = 1;
    mono.frames = 100000;
    ASSERT_TRUE(testmedia::writeAudio(folder / "mono.wav", mono));
    AudioChunk first = chunkOf(folder / "mono.wav", 0);
    AudioChunkLoader::readAudioFile(folder / "mono.wav", first);
    ASSERT_EQ(first.audioBuffer().validFrameCount(), 100000);
    for (int64_t f = 0; f < 100000; f += 97) {
        ASSERT_EQ(first.audioBuffer().samples()[2 * f], rampSample(f, 0)) << f;
        ASSERT_EQ(first.audioBuffer().samples()[2 * f + 1], rampSample(f, 0)) << f;
    }
    // 100,000 valid frames are fewer than the chunk's 441,000, so a chunk cut short by the end of
    // its file does not count as finished.
    EXPECT_FALSE(first.finishedLoading());
    // Chunk 1 starts at frame 441,000, past the end of this file, so nothing is read into it.
    AudioChunk second = chunkOf(folder / "mono.wav", 1);
    AudioChunkLoader::readAudioFile(folder / "mono.wav", second);
    EXPECT_EQ(second.audioBuffer().validFrameCount(), 0);

    // Stereo, ending 10 frames into chunk 2: chunk 2 holds those 10, read from their offset.
    AudioSpec stereo;
    stereo.frames = 2 * CHUNK + 10;
    ASSERT_TRUE(testmedia::writeAudio(folder / "stereo.wav", stereo));
    AudioChunk third = chunkOf(folder / "stereo.wav", 2);
    AudioChunkLoader::readAudioFile(folder / "stereo.wav", third);
    ASSERT_EQ(third.audioBuffer().validFrameCount(), 10);
    // Frame f of this chunk is frame 882,000 + f of the file. Channel 1 is compared, so a mix-up
    // of the two channels would show.
    for (int f = 0; f < 10; ++f) EXPECT_EQ(third.audioBuffer().samples()[2 * f + 1], rampSample(2 * CHUNK + f, 1));
    AudioChunk full = chunkOf(folder / "stereo.wav", 1);
    AudioChunkLoader::readAudioFile(folder / "stereo.wav", full);
    EXPECT_TRUE(full.finishedLoading());
    EXPECT_EQ(full.audioBuffer().samples()[0], rampSample(CHUNK, 0));
}

TEST(AudioChunkLoader, OtherLayoutsAreConvertedOrRefused) {
    testmedia::TemporaryFolder folder;
    struct Case {
        const char* label;
        const char* container;
        const char* codec;
        int channels;
        AudioChannelConfig output;
        bool decoded;
    };
    // Wider and narrower sources than the chunk never write past its buffer: a mono source feeds
    // both channels, extra channels are dropped.
    const Case cases[] = {
        {"float stereo", "wav", "pcm_f32le", 2, AudioChannelConfig::stereo, true},
        {"big-endian aiff", "aiff", "pcm_s16be", 2, AudioChannelConfig::stereo, true},
        {"six channels into stereo", "wav", "pcm_s16le", 6, AudioChannelConfig::stereo, true},
        {"stereo into mono", "wav", "pcm_s16le", 2, AudioChannelConfig::mono, true},
        {"mono into mono", "wav", "pcm_s16le", 1, AudioChannelConfig::mono, true},
        {"float six channels", "wav", "pcm_f32le", 6, AudioChannelConfig::stereo, true},
        {"24-bit integers", "wav", "pcm_s24le", 2, AudioChannelConfig::stereo, false},
        {"compressed", "flac", "flac", 2, AudioChannelConfig::stereo, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        AudioSpec spec;
        spec.container = c.container;
        spec.codec = c.codec;
        spec.channels = c.channels;
        spec.frames = 5000;
        // The label doubles as the file name, so labels must be unique and free of path
        // separators.
        const auto path = folder / (std::string(c.label) + "." + c.container);
        ASSERT_TRUE(testmedia::writeAudio(path, spec));
        AudioChunk chunk = chunkOf(path, 0, c.output);
        // Whether a layout was refused is judged by the valid count alone.
        AudioChunkLoader::readAudioFile(path, chunk);
        const AudioBuffer& b = chunk.audioBuffer();
        if (!c.decoded) {
            EXPECT_EQ(b.validFrameCount(), 0);
            continue;
        }
        ASSERT_EQ(b.validFrameCount(), 5000);
        // The stride is the chunk's channel count, not the file's, since the samples have already
        // been converted.
        const int64_t d = b.channelCount();
        for (int64_t f = 0; f < 5000; f += 13) {
            for (int64_t k = 0; k < d; ++k) {
                // Picks the file channel that should feed chunk channel k. Mono into stereo:
                // min(1, 0) = 0, so both sides expect channel 0. Six channels into stereo: min(1,
                // 5) = 1, so channels 2 to 5 are never expected.
                const int source = static_cast<int>(std::min<int64_t>(k, c.channels - 1));
                // Float data scales by 32,767 rather than 32,768: one step of rounding.
                EXPECT_NEAR(b.samples()[f * d + k], rampSample(f, source), 2) << f << " " << k;
            }
        }
    }
}

TEST(AudioChunkLoader, MissingAndUnreadableFilesGiveEmptyChunks) {
    testmedia::TemporaryFolder folder;
    {
        // Both streams are temporaries that close at the end of their statement, so the files are
        // complete before they are read.
        std::ofstream(folder / "noise.wav") << "RIFF? not really";
        std::ofstream(folder / "empty.flac");
    }
    struct Case {
        const char* name;
        bool logged;  // one error line naming the file; a missing file is no error
    };
    for (const Case& c : {Case{"missing.wav", false}, Case{"noise.wav", true}, Case{"empty.flac", true}}) {
        SCOPED_TRACE(c.name);
        const test::LoggedLines log;
        AudioChunk chunk = chunkOf(folder / c.name, 0);
        // A new chunk already has a count of zero, so without this the check below would pass even
        // if the read left the buffer alone.
        chunk.audioBuffer().setValidFrameCount(3);  // a reset clears even what was there
        AudioChunkLoader::readAudioFile(folder / c.name, chunk);
        EXPECT_EQ(chunk.audioBuffer().validFrameCount(), 0);
        const std::vector<std::string> logged = log.lines();
        // This must stop the test on a mismatch, because logged[0] is read next.
        ASSERT_EQ(logged.size(), c.logged ? 1u : 0u);
        if (c.logged) {
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix.
            EXPECT_EQ(logged[0].rfind("    ERROR: ", 0), 0u) << logged[0];
            EXPECT_NE(logged[0].find((folder / c.name).string()), std::string::npos) << logged[0];
        }
    }
}

TEST(AudioChunkLoader, ChunksDecodeOnStreamingThroughTheResourceManager) {
    testmedia::TemporaryFolder folder;
    AudioSpec spec;
    spec.frames = 50000;
    ASSERT_TRUE(testmedia::writeAudio(folder / "C.wav", spec));
    const auto manager = ResourceManager::make();
    // The loader is registered before the first request, which depends on it to produce the chunk.
    manager->registerLoader(std::make_shared<AudioChunkLoader>(nullptr));

    const ClipAt clip(folder / "C.wav");
    const auto handle = std::make_shared<AudioChunkHandle>(clip.getChunkHandles(range(0, 0))[0]);
    const auto chunk = std::dynamic_pointer_cast<AudioChunk>(manager->getAndCapture(handle, true));
    ASSERT_TRUE(chunk);
    // The chunk is handed out before its samples are sure to be there, so the buffer is looked at
    // only after this wait.
    ASSERT_TRUE(testmedia::waitForLoading(*manager, handle->id()));
    EXPECT_EQ(chunk->audioBuffer().validFrameCount(), 50000);
    EXPECT_EQ(chunk->audioBuffer().samples()[2 * 49999], rampSample(49999, 0));
    // Gives back the hold taken by getAndCapture.
    manager->release(*chunk);

    // Without a sound file: a message, an empty chunk, and the task still succeeds.
    const ClipAt none(std::nullopt);
    // The clip id is changed to "Y" because a chunk's id is made of clip id and index alone. With
    // "X" this would again be X-chunk:0, the resource already loaded above from C.wav.
    const auto silent = std::make_shared<AudioChunkHandle>(
        none.getChunkHandles(range(0, 0, AudioChannelConfig::stereo, AudioChunkParentClipType::audio, "Y"))[0]);
    const test::LoggedLines log;
    const auto empty = std::dynamic_pointer_cast<AudioChunk>(manager->getAndCapture(silent, true));
    ASSERT_TRUE(empty);
    ASSERT_TRUE(testmedia::waitForLoading(*manager, silent->id()));
    EXPECT_NE(log.text().find("Unknown audio file"), std::string::npos);
    EXPECT_EQ(empty->audioBuffer().validFrameCount(), 0);
    // Loaded means that the task succeeded, not that there is sound in the chunk.
    EXPECT_TRUE(manager->isResourceLoaded(*silent));
    manager->release(*empty);
}

TEST(AudioChunkLoader, ReadsTheSoundOfMovies) {
    testmedia::TemporaryFolder folder;
    testmedia::VideoSpec spec;
    spec.frames = 10;
    spec.withAudio = true;
    spec.audio.container = "mov";
    spec.audio.codec = "pcm_s16le";
    // 442,000 frames fill chunk 0 and leave 1,000 for chunk 1.
    spec.audio.frames = CHUNK + 1000;
    ASSERT_TRUE(testmedia::writeVideo(folder / "V.mov", spec));
    const auto asset = media::Asset::make(folder / "V.mov");
    // The last frame is inclusive, so ending at CHUNK rather than CHUNK - 1 brings in the second
    // chunk.
    const auto handles = ClipAt(folder / "V.mov").getChunkHandles(range(0, CHUNK, AudioChannelConfig::stereo,
                                                                         AudioChunkParentClipType::video));
    ASSERT_EQ(handles.size(), 2u);
    AudioChunk first(handles[0]);
    ASSERT_TRUE(AudioChunkLoader::readAudioTrack(*asset, first));
    EXPECT_TRUE(first.finishedLoading());
    AudioChunk second(handles[1]);
    ASSERT_TRUE(AudioChunkLoader::readAudioTrack(*asset, second));
    ASSERT_EQ(second.audioBuffer().validFrameCount(), 1000);
    for (int f = 0; f < 1000; f += 7) EXPECT_EQ(second.audioBuffer().samples()[2 * f], rampSample(CHUNK + f, 0));

    // A mono AAC track feeds both channels of the chunk.
    testmedia::VideoSpec aac = spec;
    aac.audio.codec = "aac";
    aac.audio.channels = 1;
    aac.audio.frames = 44100;
    aac.audio.sample = testmedia::sine(441);
    ASSERT_TRUE(testmedia::writeVideo(folder / "A.mov", aac));
    // This handle still carries the path of V.mov, but the sound comes from the asset passed in;
    // the handle supplies the frame range and output format.
    AudioChunk lossy(handles[0]);
    ASSERT_TRUE(AudioChunkLoader::readAudioTrack(*media::Asset::make(folder / "A.mov"), lossy));
    // AAC is coded in packets of 1,024 frames, so padding can move the length a little; the
    // tolerance is two packets.
    EXPECT_NEAR(static_cast<double>(lossy.audioBuffer().validFrameCount()), 44100, 2048);
    double energy = 0;
    // Measures frames 5,000 to 14,999, away from the track's start and end, where a lossy codec is
    // least exact.
    for (int f = 5000; f < 15000; ++f) {
        // Exact equality holds despite the lossy codec, because both samples come from the same
        // decoded channel.
        EXPECT_EQ(lossy.audioBuffer().samples()[2 * f], lossy.audioBuffer().samples()[2 * f + 1]);
        energy += std::pow(lossy.audioBuffer().samples()[2 * f] / 32768.0, 2);
    }
    // The root mean square of a sine is its amplitude divided by the square root of 2, so an
    // amplitude of 0.5 gives 0.354.
    EXPECT_NEAR(std::sqrt(energy / 10000), 0.354, 0.05);

    // A movie without sound leaves the chunk empty and succeeds; an unreadable one too.
    testmedia::VideoSpec silent;
    silent.frames = 5;
    ASSERT_TRUE(testmedia::writeVideo(folder / "S.mov", silent));
    AudioChunk quiet(handles[0]);
    EXPECT_TRUE(AudioChunkLoader::readAudioTrack(*media::Asset::make(folder / "S.mov"), quiet));
    EXPECT_EQ(quiet.audioBuffer().validFrameCount(), 0);
    // The return value is true here as well, so a caller cannot tell an unreadable movie from a
    // silent one by it.
    EXPECT_TRUE(AudioChunkLoader::readAudioTrack(*media::Asset::make(folder / "missing.mov"), quiet));
}

}  // namespace
}  // namespace pemlark
