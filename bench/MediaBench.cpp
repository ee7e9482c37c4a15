// Media: decoding a 1080p frame into a texture after a seek and during sequential playback,
// decoding audio chunks, and drawing waveform pictures. The media is encoded at start-up.
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/media/AudioChunk.hpp"
#include "engine/media/WaveformRenderer.hpp"
#include "platform/gpu/TextureCache.hpp"
#include "platform/media/Asset.hpp"
#include "platform/media/VideoPlayerItem.hpp"
#include "tests/media/MediaFixtures.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>

namespace pemlark {
namespace {

constexpr int FRAMES = 120;
constexpr int64_t CHUNK = AudioChunkHandle::FRAMES_PER_CHUNK;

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

Media& media() {
    static Media m;
    return m;
}

media::MediaTime frameTime(int64_t frame) { return media::MediaTime::make((frame - 1) * 1000, 30000); }

// Seek, copy out as BGRA, wrap as a video texture: what a frame's decoding task does.
bool decodeToTexture(media::VideoPlayerItem& item, media::VideoOutput& output, TextureLoader& textures, int64_t frame) {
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

void frameAfterSeek1080p(benchmark::State& state) {
    const auto item = media::VideoPlayerItem::make(media::Asset::make(media().movie));
    const auto output = item->addVideoOutput();
    TextureLoader textures(GraphicsDevice::shared());
    std::mt19937 random(1);
    for (auto _ : state) {
        // Far jumps, so every one seeks to a keyframe and decodes up to the frame.
        const int64_t frame = 1 + static_cast<int64_t>(random() % FRAMES);
        if (!decodeToTexture(*item, *output, textures, frame)) state.SkipWithError("decoding failed");
        state.PauseTiming();
        (void)item->seek(frameTime(frame > FRAMES / 2 ? 1 : FRAMES));  // move away again
        state.ResumeTiming();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(frameAfterSeek1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

void sequentialPlayback1080p(benchmark::State& state) {
    const auto item = media::VideoPlayerItem::make(media::Asset::make(media().movie));
    const auto output = item->addVideoOutput();
    TextureLoader textures(GraphicsDevice::shared());
    int64_t frame = 1;
    for (auto _ : state) {
        if (!decodeToTexture(*item, *output, textures, frame)) state.SkipWithError("decoding failed");
        frame = frame % FRAMES + 1;
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(sequentialPlayback1080p)->Unit(benchmark::kMillisecond)->UseRealTime();

class Provider final : public AudioChunkProvider {
public:
    explicit Provider(std::filesystem::path url) : mUrl(std::move(url)) {}
    double duration() const override { return 20; }
    std::optional<std::filesystem::path> getAudioDataURL() const override { return mUrl; }

private:
    std::filesystem::path mUrl;
};

AudioChunkHandle chunkHandle(const std::filesystem::path& url, AudioChunkParentClipType type) {
    return Provider(url).getChunkHandles({type, GUID("B"), {0, 0}, {}}).front();
}

void audioChunkFromWav(benchmark::State& state) {
    const AudioChunkHandle handle = chunkHandle(media().wav, AudioChunkParentClipType::audio);
    for (auto _ : state) {
        AudioChunk chunk(handle);
        AudioChunkLoader::readAudioFile(media().wav, chunk);
        benchmark::DoNotOptimize(chunk.audioBuffer().samples());
    }
    state.counters["audio s/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 10.0, benchmark::Counter::kIsRate);
}
BENCHMARK(audioChunkFromWav)->Unit(benchmark::kMillisecond)->UseRealTime();

void audioChunkFromMovieAac(benchmark::State& state) {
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

void waveform500x50(benchmark::State& state) {
    const AudioChunkHandle handle = chunkHandle(media().wav, AudioChunkParentClipType::audio);
    const auto chunk = std::make_shared<AudioChunk>(handle);
    AudioChunkLoader::readAudioFile(media().wav, *chunk);
    WaveformRenderer::Options options;
    options.lastFrame = CHUNK - 1;
    for (auto _ : state) {
        auto image = WaveformRenderer::render(
            options, {handle}, [&](const AudioChunkHandle&) { return chunk; }, [](const std::shared_ptr<AudioChunk>&) {});
        benchmark::DoNotOptimize(image);
    }
    state.counters["images/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(waveform500x50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pemlark

BENCHMARK_MAIN();
