// The video and audio clip layers checked against outside tools on the same files: sounds made
// by sox, the volume filter and the prober of ffmpeg, and SDL's mixer.
#include "engine/media/VideoClip.hpp"
#include "platform/media/Asset.hpp"
#include "tests/testkit/MediaLayerTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace pemlark::media_layer_reference_test {
namespace {

using test::g;
using test::runShell;
using test::shellQuoted;

// The shell's own lookup exits with 0 only when it finds the tool; the path it prints is
// discarded.
bool toolAvailable(const char* tool) { return runShell(std::string("command -v ") + tool + " >/dev/null") == 0; }

// A file that can't be opened gives an empty vector, so callers notice it by the size or by a
// missing chunk.
std::vector<char> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Copies the bytes in the machine's own order, which fits the little-endian samples of the files
// here on a little-endian host. An odd last byte is dropped.
std::vector<int16_t> samplesOf(const char* bytes, size_t size) {
    std::vector<int16_t> samples(size / 2);
    std::memcpy(samples.data(), bytes, samples.size() * 2);
    return samples;
}

std::vector<int16_t> readRaw(const std::filesystem::path& path) {
    const std::vector<char> bytes = readBytes(path);
    return samplesOf(bytes.data(), bytes.size());
}

// The samples of a WAV file's data chunk.
std::vector<int16_t> readWavSamples(const std::filesystem::path& path) {
    const std::vector<char> bytes = readBytes(path);
    // Chunks begin after the 12-byte RIFF header, each with a 4-byte name and a 4-byte size.
    // Walking them finds the samples even when other chunks come before the data.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = 0;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::string(bytes.data() + at, 4) == "data")
            return samplesOf(bytes.data() + at + 8, std::min<size_t>(size, bytes.size() - at - 8));
        // Chunks are padded to an even length that the size field leaves out. A 16-byte chunk at
        // 12 puts the next header at 12 + 8 + 16 = 36.
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk in " << path;
    return {};
}

// A 48 kHz stereo sound of two loud tones, one a channel, made by sox into the stage's folder.
AudioClipHandle soxTones(test::MediaStage& s, const char* id, double amplitude) {
    const std::string command = "sox -n -r 48000 -c 2 -b 16 " + shellQuoted(s.soundPath(id).string()) +
                                " synth 1 sine 440 sine 650 vol " + std::to_string(amplitude);
    std::string output;
    // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
    // returns a value.
    EXPECT_EQ(runShell(command, &output), 0) << output;
    // One second at 48 kHz is 48000 frames in 2 channels, so these figures have to change together
    // with the sox command.
    return s.addSoundRecord(id, 48000, 2, 48000);
}

class MediaLayerReference : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so a missing tool is reported by name before any
    // command depends on it.
    void SetUp() override {
        for (const char* tool : {"sox", "ffmpeg", "ffprobe"})
            if (!toolAvailable(tool)) PEMLARK_MISSING() << tool << " is not installed";
    }
};

TEST_F(MediaLayerReference, MinusSixDecibelsMatchesTheVolumeFilterWithinOneStep) {
    test::MediaStage s;
    auto layer = s.addAudioTrack(std::make_shared<AudioClipLayer>(g("A-layer")));
    layer->audioClip = soxTones(s, "A", 0.9);
    layer->volume = -6;
    const auto raw = s.folder.path() / "reference.raw";
    std::string output;
    ASSERT_EQ(runShell("ffmpeg -v error -y -i " + shellQuoted(s.soundPath("A").string()) +
                           " -af volume=-6dB -f s16le -acodec pcm_s16le " + shellQuoted(raw.string()),
                       &output),
              0)
        << output;
    // The filter's output is headerless 16-bit PCM, so the whole file is samples and the count is
    // frames times 2 channels.
    const std::vector<int16_t> reference = readRaw(raw);
    ASSERT_EQ(reference.size(), 2u * 48000);

    // At 24 frames per second a frame covers 48000 / 24 = 2000 sample frames. Frame 20 ends at
    // sample frame 40000, still inside the one second of sound.
    for (int64_t frame : {1, 7, 20}) {
        SCOPED_TRACE(frame);
        auto set = s.request(frame);
        auto r = s.audioContext(*set, double(frame), 2000);
        RenderQueue queue;
        queue.audioBuffer = AudioBuffer::withFrameCapacity(2000, 2, 48000);
        s.clip->render(queue, r.context);
        ASSERT_EQ(queue.audioBuffer->validFrameCount(), 2000);
        // Frames count from 1, so frame 7 starts at sample frame 12000. The index is doubled below
        // because left and right samples alternate.
        const int64_t first = (frame - 1) * 2000;
        int64_t worst = 0;
        for (int64_t i = 0; i < 2 * 2000; ++i)
            worst = std::max<int64_t>(worst, std::abs(queue.audioBuffer->samples()[i] - reference[size_t(2 * first + i)]));
        // One step leaves room for the two sides to round the scaled samples differently, and for
        // nothing more.
        EXPECT_LE(worst, 1);
    }
}

// Amplitudes 0.8 and 0.7 add up to 1.5 of full scale where peaks meet, so the sum has to clip. The
// result must equal SDL's sample for sample.
TEST_F(MediaLayerReference, TwoLoudLayersSaturateLikeSdlsMixer) {
    test::MediaStage s;
    auto low = s.addAudioTrack(std::make_shared<AudioClipLayer>(g("L-layer")));
    low->audioClip = soxTones(s, "L", 0.8);
    auto high = s.addAudioTrack(std::make_shared<AudioClipLayer>(g("H-layer")));
    high->audioClip = soxTones(s, "H", 0.7);
    high->startOffset = 3;  // the tones meet in other phases

    auto set = s.request(5);
    auto r = s.audioContext(*set, 5, 2000);
    RenderQueue queue;
    queue.audioBuffer = AudioBuffer::withFrameCapacity(2000, 2, 48000);
    s.clip->render(queue, r.context);

    // The same sources through SDL: each layer's window added at full volume.
    const auto windowOf = [&](const char* id, int64_t firstFrame) {
        const std::vector<int16_t> all = readWavSamples(s.soundPath(id));
        return std::vector<int16_t>(all.begin() + 2 * firstFrame, all.begin() + 2 * (firstFrame + 2000));
    };
    std::vector<int16_t> sdl(2 * 2000, 0);
    // Frame 5 starts at (5 - 1) * 2000 = 8000 in L; the offset of 3 frames moves H to (4 + 3) *
    // 2000 = 14000.
    for (auto [id, first] : {std::pair{"L", int64_t{8000}}, std::pair{"H", int64_t{14000}}}) {
        const std::vector<int16_t> source = windowOf(id, first);
        // SDL adds the source into the destination and saturates, so the buffer starts as silence
        // and takes the layers one after the other. The length is in bytes, two per sample.
        SDL_MixAudioFormat(reinterpret_cast<Uint8*>(sdl.data()), reinterpret_cast<const Uint8*>(source.data()), AUDIO_S16SYS,
                           static_cast<Uint32>(source.size() * 2), SDL_MIX_MAXVOLUME);
    }
    const std::vector<int16_t> ours(queue.audioBuffer->samples(), queue.audioBuffer->samples() + 2 * 2000);
    EXPECT_EQ(ours, sdl);
    // Without clipped samples at both limits, the equality above would say nothing about
    // saturation.
    EXPECT_GT(std::count(ours.begin(), ours.end(), int16_t{32767}), 0) << "the loud peaks saturate";
    EXPECT_GT(std::count(ours.begin(), ours.end(), int16_t{-32768}), 0);
}

TEST_F(MediaLayerReference, VideoFramesLastUntilTheProbedDurationAtTheClipsRate) {
    test::MediaStage s;
    const auto movie = s.folder.path() / "V.mov";
    std::string output;
    ASSERT_EQ(runShell("ffmpeg -v error -y -f lavfi -i testsrc=duration=2.3:size=64x48:rate=30 -c:v mpeg4 " +
                           shellQuoted(movie.string()),
                       &output),
              0)
        << output;
    // The csv form without a section name prints the bare number, which std::stod can parse.
    ASSERT_EQ(runShell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + shellQuoted(movie.string()), &output), 0);
    const double probed = std::stod(output);
    const auto asset = media::Asset::make(movie);
    ASSERT_TRUE(asset);
    // The record is stored under the same id the layer's handle names, which ties the layer to the
    // movie.
    s.folder.write("V", (*VideoClip::fromAsset(g("V"), "V", Resolution{64, 48}, *asset))->toJson().dump());
    auto layer = s.addTop(std::make_shared<VideoLayer>(VideoClipHandle(g("V")), g("L")));

    // A duration of 2.3 s gives 2.3 * 24 = 55.2, so 55 is the last frame with a picture and 56 has
    // none, although the movie itself runs at 30 frames per second.
    const auto last = static_cast<int64_t>(std::trunc(probed * 24));
    ASSERT_GT(last, 50);
    // The handle is returned by value, since the render data set lives only until the end of this
    // statement.
    const auto handleAt = [&](int64_t frame) {
        return s.request(frame)->withRenderData<VideoLayer::RenderData>(layer->id(), [](auto& d) { return d.frameHandle; });
    };
    ASSERT_TRUE(handleAt(last));
    EXPECT_EQ(handleAt(last)->frame(), last);
    EXPECT_FALSE(handleAt(last + 1));
}

}  // namespace
}  // namespace pemlark::media_layer_reference_test
