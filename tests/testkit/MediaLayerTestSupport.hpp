#pragma once
// A stage for the video and audio clip layer tests: the kinds' stage with a resource manager
// that loads video clips, audio clips and their chunks from records and sound files in a
// temporary folder, a WAV writer for sounds of known samples, and contexts that mix into an
// audio buffer.
#include "engine/core/ResourceManager.hpp"
#include "engine/media/AudioBuffer.hpp"
#include "engine/media/AudioChunk.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/media/VideoClipLoader.hpp"
#include "tests/testkit/MediaTestSupport.hpp"
#include "tests/testkit/KindsTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace pemlark::test {

// A 16-bit PCM WAV file of interleaved samples.
inline void writeWav(const std::filesystem::path& path, int channels, int rate, const std::vector<int16_t>& samples) {
    const auto put32 = [](std::ofstream& o, uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [](std::ofstream& o, uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
    std::ofstream o(path, std::ios::binary);
    const auto bytes = static_cast<uint32_t>(samples.size() * 2);
    o.write("RIFF", 4);
    put32(o, 36 + bytes);
    o.write("WAVEfmt ", 8);
    put32(o, 16);
    put16(o, 1);
    put16(o, static_cast<uint16_t>(channels));
    put32(o, static_cast<uint32_t>(rate));
    put32(o, static_cast<uint32_t>(rate * channels * 2));
    put16(o, static_cast<uint16_t>(channels * 2));
    put16(o, 16);
    o.write("data", 4);
    put32(o, bytes);
    o.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(bytes));
}

// A sample that tells its frame and channel apart: (frame × 7 + channel × 1000) mod 20011, signed.
inline int16_t codeSample(int64_t frame, int64_t channel) {
    return static_cast<int16_t>((frame * 7 + channel * 1000) % 20011 - 10005);
}

// Where the sound of the audio clip record id lies in a folder.
inline std::filesystem::path soundPathIn(const pemlark::testing::TempDirectory& folder, const char* id) {
    return folder.path() / (std::string(id) + ".wav");
}

// The record of an audio clip whose WAV is at soundPathIn(folder, id).
inline AudioClipHandle writeSoundRecord(pemlark::testing::TempDirectory& folder, const char* id, int64_t frames,
                                        int channels, int rate) {
    folder.write(id, AudioClip(g(id), id, AudioFileType::wav, channels, rate, double(frames) / rate).toJson().dump());
    return AudioClipHandle(g(id), AudioFileType::wav);
}

// A WAV of frames frames at the rate and its clip record in a folder; sample(frame, channel).
inline AudioClipHandle writeSoundClip(pemlark::testing::TempDirectory& folder, const char* id, int64_t frames,
                                      int channels, int rate, const std::function<int16_t(int64_t, int64_t)>& sample) {
    std::vector<int16_t> samples(static_cast<size_t>(frames * channels));
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(f * channels + c)] = sample(f, c);
    writeWav(soundPathIn(folder, id), channels, rate, samples);
    return writeSoundRecord(folder, id, frames, channels, rate);
}

// An audio track animation layer at the top of the clip with one drawing from frame start to end
// holding the layer.
inline std::shared_ptr<AudioClipLayer> addAudioTrackTo(AnimationClip& c, std::shared_ptr<AudioClipLayer> layer,
                                                       int64_t start, int64_t end) {
    const std::string track = layer->id().text() + "-track";
    auto animation = std::make_shared<StandardAnimationLayer>(g(track.c_str()));
    animation->isAudioLayer = true;
    auto drawing = std::make_shared<AnimationDrawing>(g((track + "-drawing").c_str()), animation->id(), start, end);
    drawing->layers = {layer->id()};
    layer->drawingId = drawing->id();
    animation->drawings = {drawing->id()};
    c.drawings.add(drawing);
    c.layers.add(layer);
    c.layers.add(animation);
    c.data.animationLayerOrder.push_back(animation->id());
    return layer;
}

struct MediaStage : KindsStage {
    pemlark::testing::TempDirectory folder;
    std::shared_ptr<ResourceManager> manager = ResourceManager::make();
    std::shared_ptr<VideoClipLoader> videoLoader = VideoClipLoader::make();

    MediaStage() {
        manager->registerLoader(std::make_shared<AudioClipLoader>());
        manager->registerLoader(videoLoader);
        manager->registerLoader(std::make_shared<AudioChunkLoader>(videoLoader));
        manager->addResolver(std::make_shared<testmedia::FolderResolver>(folder.path()));
        services.resources = manager.get();
    }
    ~MediaStage() {
        // Chunks decode on the streaming threads; nothing may still write into the folder.
        manager->unloadResources(std::nullopt);
    }

    // The record of a video clip (its movie would sit beside it with ".mov" appended).
    VideoClipHandle addVideo(const char* id, double duration, Resolution resolution, float fps = 30) {
        folder.write(id, VideoClip(g(id), id, fps, duration, resolution).toJson().dump());
        return VideoClipHandle(g(id));
    }
    // A WAV of frames frames at the rate and its clip record; sample(frame, channel).
    AudioClipHandle addSound(const char* id, int64_t frames, int channels = 2, int rate = 48000,
                             const std::function<int16_t(int64_t, int64_t)>& sample = codeSample) {
        return writeSoundClip(folder, id, frames, channels, rate, sample);
    }
    // Where the sound of an audio clip record lies.
    [[nodiscard]] std::filesystem::path soundPath(const char* id) const { return soundPathIn(folder, id); }
    // The record of an audio clip whose WAV is at soundPath(id).
    AudioClipHandle addSoundRecord(const char* id, int64_t frames, int channels, int rate) {
        return writeSoundRecord(folder, id, frames, channels, rate);
    }

    // An audio track animation layer at the top of the clip with one drawing from frame start to
    // end holding the layer.
    std::shared_ptr<AudioClipLayer> addAudioTrack(std::shared_ptr<AudioClipLayer> layer, int64_t start = 1,
                                                  int64_t end = 100, AnimationClip* into = nullptr) {
        return addAudioTrackTo(into ? *into : *clip, std::move(layer), start, end);
    }

    // A render of the clip at the frame mixing into buffer, count samples a frame.
    Render audioContext(RenderDataSet& set, double frame, int64_t count, bool realtime = false) {
        Render r = renderContext(set, frame);
        r.animation = std::make_unique<AnimationRenderContext>(frame, count, RenderMode::editing,
                                                               std::unordered_set<GUID>{clip->id()}, clip, 48000);
        r.animation->services = &services;
        r.context.animationRenderContext = r.animation.get();
        r.context.resourceManager = manager.get();
        r.context.realtimePlayback = realtime;
        return r;
    }
};

// The samples of a buffer's frames first…first + count − 1 in one channel.
inline std::vector<int16_t> channelSamples(const AudioBuffer& b, int64_t first, int64_t count, int64_t channel) {
    std::vector<int16_t> out;
    for (int64_t f = first; f < first + count; ++f)
        out.push_back(b.samples()[f * b.channelCount() + channel]);
    return out;
}

}  // namespace pemlark::test
