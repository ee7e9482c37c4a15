// Media: decoding a 1080p frame into a texture after a seek and during sequential playback,
// decoding audio chunks, and drawing waveform pictures. The media is encoded at start-up. Then
// the mix of eight audio layers' sound into a frame's 5,000 stereo frames, as each layer adds its
// chunk's samples, beside SDL_MixAudioFormat on the same buffers and memcpy (the bound).
#include "Rounds.hpp"

#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/media/AudioChunk.hpp"
#include "engine/media/WaveformRenderer.hpp"
#include "platform/gpu/TextureCache.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/VideoPlayerItem.hpp"
#include "tests/testkit/MediaFixtures.hpp"

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <vector>

namespace pemlark {
namespace {

// The encoder's frame count, the random draw and the sequential wrap all use this, so frame
// numbers run from 1 to 120 and changing it keeps the three in step.
constexpr int FRAMES = 120;
constexpr int64_t CHUNK = AudioChunkHandle::FRAMES_PER_CHUNK;

// The constructor writes a silent 1080p movie, a WAV and a small movie with AAC sound, and ends
// the process if one of them fails, as the decoding benchmarks have nothing to read without them.
// The folder is declared before the paths, so it exists when they are built from it.
struct Media {
    testmedia::TemporaryFolder folder;
    std::filesystem::path movie, wav, soundMovie;
    Media() {
        movie = folder / "hd.mov";
        testmedia::VideoSpec hd;
        hd.width = 1920;
        hd.height = 1080;
        hd.frames = FRAMES;
        hd.gop = 30;
        hd.lossless = false;
        hd.textured = true;
        wav = folder / "sound.wav";
        testmedia::AudioSpec sound;
        // Two chunks of sound are written, while the benchmarks read just the first one.
        sound.frames = 2 * CHUNK;
        sound.sample = testmedia::sine(440);
        soundMovie = folder / "sound.mov";
        testmedia::VideoSpec withSound;
        withSound.frames = 10;
        withSound.withAudio = true;
        withSound.audio.container = "mov";
        withSound.audio.codec = "aac";
        withSound.audio.frames = 2 * CHUNK;
        withSound.audio.sample = testmedia::sine(440);
        if (!testmedia::writeVideo(movie, hd) || !testmedia::writeAudio(wav, sound) ||
            !testmedia::writeVideo(soundMovie, withSound)) {
            std::fprintf(stderr, "media bench: cannot encode the media\n");
            std::exit(1);
        }
    }
};

// The media is built on the first call and shared afterwards. The decoding benchmarks make that
// call before their timing loops, so encoding is not part of a measurement.
Media& media() {
    static Media m;
    return m;
}

// Frames count from 1 and last 1000 units of 1/30000 second: frame 1 is at 0 and frame 31 is at
// 30000/30000, one second in.
media::MediaTime frameTime(int64_t frame) { return media::MediaTime::make((frame - 1) * 1000, 30000); }

// Seek, copy out as BGRA, wrap as a video texture: what a frame's decoding task does.
bool decodeToTexture(media::VideoPlayerItem& item, media::VideoOutput& output, TextureLoader& textures, int64_t frame) {
    // The seek and the copy must use the same time, or the output could be asked for a picture
    // other than the one sought.
    const media::MediaTime t = frameTime(frame);
    if (!item.seek(t)) return false;
    const auto image = output.copyPixelBuffer(t);
    if (!image) return false;
    TextureDescriptor d;
    d.size = Int2(image->width(), image->height());
    d.storageMode = TextureStorageMode::video;
    d.cvImageBuffer = image;
    const auto texture = textures.createVideoTexture(d);
    benchmark::DoNotOptimize(texture.get());
    return texture != nullptr;
}

// The item, its output and the loader are made once outside the loop, so the timed part is the
// seek, the decoding, the copy and the wrapping in a texture.
void frameAfterSeek1080p(benchmark::State& state) {
    const auto item = media::VideoPlayerItem::make(media::Asset::make(media().movie));
    const auto output = item->addVideoOutput();
    TextureLoader textures(GraphicsDevice::shared());
    // The fixed seed gives the same series of frames in each run, which keeps runs comparable.
    std::mt19937 random(1);
    for (auto _ : state) {
        // Far jumps, so every one seeks to a keyframe and decodes up to the frame.
        const int64_t frame = 1 + static_cast<int64_t>(random() % FRAMES);
        if (!decodeToTexture(*item, *output, textures, frame)) state.SkipWithError("decoding failed");
        // The untimed seek parks the item at the far end of the movie: after frame 90 it goes to
        // frame 1, after frame 40 to frame 120. Without it, a draw just after the previous frame
        // could be reached by decoding on from there.
        state.PauseTiming();
        (void)item->seek(frameTime(frame > FRAMES / 2 ? 1 : FRAMES));  // move away again
        state.ResumeTiming();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// Real time is used because CPU time of the calling thread would leave out decoding done on other
// threads.
BENCHMARK(frameAfterSeek1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void sequentialPlayback1080p(benchmark::State& state) {
    const auto item = media::VideoPlayerItem::make(media::Asset::make(media().movie));
    const auto output = item->addVideoOutput();
    TextureLoader textures(GraphicsDevice::shared());
    int64_t frame = 1;
    for (auto _ : state) {
        if (!decodeToTexture(*item, *output, textures, frame)) state.SkipWithError("decoding failed");
        // Frame 119 is followed by 120, and 120 % 120 + 1 goes back to 1, so one step in 120 is a
        // jump back to the start.
        frame = frame % FRAMES + 1;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(sequentialPlayback1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

// Just enough of a provider to get chunk handles for a file. The fixed duration of 20 seconds
// stands for two chunks at the ten seconds that the rates below count for each.
class Provider final : public AudioChunkProvider {
public:
    explicit Provider(std::filesystem::path url) : mUrl(std::move(url)) {}
    double duration() const override { return 20; }
    std::optional<std::filesystem::path> getAudioDataURL() const override { return mUrl; }

private:
    std::filesystem::path mUrl;
};

// Gives the handle of the file's first chunk. It is returned by value because the provider and the
// list it comes from end with this statement.
AudioChunkHandle chunkHandle(const std::filesystem::path& url, AudioChunkParentClipType type) {
    return Provider(url).getChunkHandles({type, GUID("B"), {0, 0}, {}}).front();
}

void audioChunkFromWav(benchmark::State& state) {
    const AudioChunkHandle handle = chunkHandle(media().wav, AudioChunkParentClipType::audio);
    for (auto _ : state) {
        // A new chunk in each pass means that no pass finds the samples of the one before.
        AudioChunk chunk(handle);
        AudioChunkLoader::readAudioFile(media().wav, chunk);
        benchmark::DoNotOptimize(chunk.audioBuffer().samples());
    }
    // Each pass counts as ten seconds of sound, so 50 passes in a second show as 500. The factor
    // must follow the chunk length if that changes.
    state.counters["audio s/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10.0, benchmark::Counter::kIsRate);
}
BENCHMARK(audioChunkFromWav)->Unit(benchmark::kMillisecond)->UseRealTime();

void audioChunkFromMovieAac(benchmark::State& state) {
    // The asset is opened once before the loop, so opening the movie is not timed, whereas the WAV
    // benchmark hands the loader a path in each pass.
    const auto asset = media::Asset::make(media().soundMovie);
    const AudioChunkHandle handle = chunkHandle(media().soundMovie, AudioChunkParentClipType::video);
    for (auto _ : state) {
        AudioChunk chunk(handle);
        if (!AudioChunkLoader::readAudioTrack(*asset, chunk)) state.SkipWithError("decoding failed");
        benchmark::DoNotOptimize(chunk.audioBuffer().samples());
    }
    state.counters["audio s/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10.0, benchmark::Counter::kIsRate);
}
BENCHMARK(audioChunkFromMovieAac)->Unit(benchmark::kMillisecond)->UseRealTime();

// The chunk is read beforehand and the lookup callback hands back that same chunk, so the loop
// times drawing without file reading.
void waveform500x50(benchmark::State& state) {
    const AudioChunkHandle handle = chunkHandle(media().wav, AudioChunkParentClipType::audio);
    const auto chunk = std::make_shared<AudioChunk>(handle);
    AudioChunkLoader::readAudioFile(media().wav, *chunk);
    WaveformRenderer::Options options;
    // This is the index of the first chunk's final frame. CHUNK itself would lie in the second
    // chunk, for which no handle is passed.
    options.lastFrame = CHUNK - 1;
    for (auto _ : state) {
        auto image = WaveformRenderer::render(
            options, {handle}, [&](const AudioChunkHandle&) { return chunk; }, [](const std::shared_ptr<AudioChunk>&) {});
        benchmark::DoNotOptimize(image);
    }
    state.counters["images/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(waveform500x50)->Unit(benchmark::kMicrosecond);

constexpr int64_t MIX_LAYERS = 8;
constexpr int64_t MIX_FRAMES = 5000;

// Eight loud stereo sources (so that the sums saturate now and then), with unity gain or a
// keyframed gain per frame.
void mixEightLayers(benchmark::State& state) {
    const bool gains = state.range(0) != 0;
    std::mt19937 random(7);
    // Two samples of 20000 already add up to 40000, beyond the 16-bit limit of 32767, so clamping
    // does occur.
    std::uniform_int_distribution<int> sample(-20000, 20000);
    std::vector<std::shared_ptr<AudioBuffer>> sources;
    for (int64_t l = 0; l < MIX_LAYERS; ++l) {
        auto b = AudioBuffer::withFrameCapacity(MIX_FRAMES, 2, 48000);
        for (int64_t i = 0; i < 2 * MIX_FRAMES; ++i) b->samples()[i] = static_cast<int16_t>(sample(random));
        b->setValidFrameCount(MIX_FRAMES);
        sources.push_back(std::move(b));
    }
    std::vector<float> gain(static_cast<size_t>(MIX_FRAMES));
    // The gain rises from 0.5 at frame 0 through 0.75 at frame 2500 to just under 1 at the last
    // frame, one value per stereo frame.
    for (size_t i = 0; i < gain.size(); ++i) gain[i] = 0.5f + 0.5f * static_cast<float>(i) / float(MIX_FRAMES);
    const auto out = AudioBuffer::withFrameCapacity(MIX_FRAMES, 2, 48000);
    std::vector<int16_t> sdlOut(static_cast<size_t>(2 * MIX_FRAMES)), copyOut(sdlOut.size());
    const auto bytes = static_cast<Uint32>(sdlOut.size() * sizeof(int16_t));
    constexpr int REPEATS = 20;  // mixes per timed stretch, so each stretch is long enough to time

    // Two peers: index 0 is SDL and index 1 is memcpy, in the pushes below and in the ratios at
    // the end.
    bench::Rounds rounds(2);
    for (auto _ : state) {
        rounds.work.push_back(bench::secondsOnce([&] {
            for (int r = 0; r < REPEATS; ++r) {
                out->reset();
                for (const auto& s : sources) {
                    if (gains) out->add(*s, 0, MIX_FRAMES, 0, std::span<const float>(gain));
                    else out->add(*s, 0, MIX_FRAMES, 0);
                }
                benchmark::DoNotOptimize(out->samples());
            }
        }));
        // SDL adds into its destination, so the buffer is cleared before each mix, as reset does
        // for ours. It mixes at full volume in both variants, so with gains on the ratio sets a
        // gained mix against a plain one.
        rounds.peers[0].push_back(bench::secondsOnce([&] {
            for (int r = 0; r < REPEATS; ++r) {
                std::memset(sdlOut.data(), 0, bytes);
                for (const auto& s : sources)
                    SDL_MixAudioFormat(reinterpret_cast<Uint8*>(sdlOut.data()), reinterpret_cast<const Uint8*>(s->samples()),
                                       AUDIO_S16SYS, bytes, SDL_MIX_MAXVOLUME);
                benchmark::DoNotOptimize(sdlOut.data());
            }
        }));
        rounds.peers[1].push_back(bench::secondsOnce([&] {
            for (int r = 0; r < REPEATS; ++r) {
                std::memset(copyOut.data(), 0, bytes);
                for (const auto& s : sources) std::memcpy(copyOut.data(), s->samples(), bytes);
                benchmark::DoNotOptimize(copyOut.data());
            }
        }));
        // The reported time is that of our mix alone, divided by the 20 repeats in the stretch.
        state.SetIterationTime(rounds.work.back() / REPEATS);
    }
    // The outputs can match just without gains. Clamping depends on order: 20000 + 20000 - 20000
    // gives 12767, but 20000 - 20000 + 20000 gives 20000. Both sides must therefore add the
    // sources in the same order.
    if (!gains && std::memcmp(out->samples(), sdlOut.data(), bytes) != 0) state.SkipWithError("the mixes differ");
    state.counters["mix_us"] = rounds.workSeconds() / REPEATS * 1e6;
    state.counters["vs_SDL_MixAudioFormat"] = rounds.ratio(0);
    state.counters["vs_memcpy"] = rounds.ratio(1);
    std::printf("mix of %lld layers into %lld stereo frames%s: %.2fx SDL_MixAudioFormat, %.2fx memcpy\n",
                static_cast<long long>(MIX_LAYERS), static_cast<long long>(MIX_FRAMES), gains ? " with gains" : "",
                rounds.ratio(0), rounds.ratio(1));
}
BENCHMARK(mixEightLayers)->Arg(0)->Arg(1)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
