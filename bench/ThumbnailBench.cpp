// Thumbnails: a definition pass of 1,000 layer keys (all new, all kept, half replaced) beside
// rebuilding a std::unordered_map of the same keys and callbacks, the bound of any pass; draining
// 200 drawing thumbnails of a 50-layer clip through the display-paced refresh (refreshes taken,
// main-thread time of each); a 1920 × 1080 scene's picture drawn after a save as a quit draws it
// beside the refresh that leaving the project runs; a 256,000-sample waveform segment beside a
// bare min/max scan of the same samples; a 4096 × 4096 brush texture to its thumbnail PNG beside
// vipsthumbnail. Ratios are ours ÷ the peer's, medians of rounds.
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/media/AudioBuffer.hpp"
#include "engine/media/AudioChunk.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/media/WaveformRenderer.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/renderdata/RenderDataServices.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/thumbnails/ClipThumbnailPicture.hpp"
#include "engine/thumbnails/ThumbnailEngine.hpp"
#include "engine/thumbnails/ThumbnailManager.hpp"
#include "engine/thumbnails/ThumbnailResources.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/image/SharedImage.hpp"
#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/RenderingTestSupport.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace pemlark {
namespace {

// Times thumbnail work against a peer doing comparable work and reports both through benchmark
// counters and one printed line. Except for the drain, the cases alternate our work and the peer's
// inside one loop and gather the seconds in a bench::Rounds, so both sides meet the same state of
// the machine. The definition pass, waveform and brush cases need no engine. The drain and quit
// cases build an Engine, fill a clip by hand, and act as the main thread themselves: queued tasks
// advance when the loop drains the main queue. Setup, cache clearing and release stay outside the
// timed lambdas.
constexpr int KEYS = 1000;
// Shared by the definition pass and the waveform; an odd count leaves a single middle round when
// times are sorted for a median.
constexpr int ROUNDS = 31;

// The pass's host: entries here hold no thumbnails, so nothing is released.
class QuietHost final : public ThumbnailsHost {
public:
    void releaseThumbnail(const Resource&) override {}
    void thumbnailLeftActiveSet(const GUID&) override {}
    void armFrameTimer() override {}
};

// The clip and project parts are the same for all keys, so the first GUID alone tells them apart:
// keys("a") gives a0 to a999, and a second call with the same prefix gives equal handles. Two
// prefixes share no key. The prefix must be short enough for the number to fit in the 32-byte
// buffer, or snprintf would cut it and keys would coincide.
std::vector<LayerThumbnailHandle> keys(const char* prefix) {
    std::vector<LayerThumbnailHandle> out;
    out.reserve(KEYS);
    for (int i = 0; i < KEYS; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%d", prefix, i);
        out.push_back(LayerThumbnail::handle(GUID(name), GUID("clip"), GUID("p")));
    }
    return out;
}

// Says how many keys of the timed pass were already defined by the pass before it: none, all
// 1,000, or 500.
enum class PassCase { allNew, allKept, halfReplaced };

// Runs two passes on the same data but times the second, because the cost in question is that of
// moving from one set of active keys to the next.
void definitionPass(benchmark::State& state, PassCase which) {
    using Data = ThumbnailManager::LayerThumbnails;
    const std::vector<LayerThumbnailHandle> first = keys("a"), other = keys("b");
    std::vector<LayerThumbnailHandle> second = which == PassCase::allKept ? first : other;
    // The all-new case keeps the list taken from other. For the half case the first 500 entries
    // are overwritten, giving a0 to a499 and b500 to b999: 500 keys stay, 500 arrive, and a500 to
    // a999 drop out.
    if (which == PassCase::halfReplaced)
        for (int i = 0; i < KEYS / 2; ++i) second[size_t(i)] = first[size_t(i)];
    const Data::Callback callback = [](const Data::Update&) {};
    // Finds no loaded thumbnail for whatever key is asked, so the pass is timed on its bookkeeping
    // of keys and callbacks.
    const Data::Lookup none = [](const LayerThumbnailHandle&) { return std::shared_ptr<LayerThumbnail>(); };
    QuietHost host;
    // The calls must come in this order: begin opens the pass, the definitions name the keys that
    // are to be active, and end settles the difference from the previous set.
    const auto pass = [&](Data& data, const std::vector<LayerThumbnailHandle>& defined) {
        data.beginDefiningActiveThumbnails();
        for (const auto& k : defined) data.defineActiveThumbnail(k, callback);
        data.endDefiningActiveThumbnails(host, {}, none);
    };
    bench::Rounds rounds(1);
    for (auto _ : state) {
        for (int r = 0; r < ROUNDS; ++r) {
            // Fresh data for each round, filled by an untimed first pass; reusing it would carry
            // the previous round's keys over and turn the all-new case into a kept one.
            Data data;
            pass(data, first);
            // Entries left by the first pass are dropped here so that the timed pass starts with
            // an empty list of refresh checks.
            data.thumbnailsToCheckForRefresh.clear();
            rounds.work.push_back(bench::secondsOnce([&] { pass(data, second); }));
            benchmark::DoNotOptimize(data.activeThumbnails.size());

            std::unordered_map<LayerThumbnailHandle, Data::Callback> map;
            for (const auto& k : first) map.insert_or_assign(k, callback);
            // The new map starts without a reserve, so growth and rehashing are part of the peer's
            // time.
            rounds.peers[0].push_back(bench::secondsOnce([&] {
                std::unordered_map<LayerThumbnailHandle, Data::Callback> rebuilt;
                for (const auto& k : second) rebuilt.insert_or_assign(k, callback);
                // After the swap, rebuilt owns the old entries and frees them at the end of the
                // lambda. The peer's time therefore covers building the new set and destroying the
                // old one, as a pass has to replace its old set too.
                map.swap(rebuilt);
            }));
            benchmark::DoNotOptimize(map.size());
        }
    }
    state.counters["pass_us"] = rounds.workSeconds() * 1e6;
    state.counters["map_us"] = rounds.peerSeconds(0) * 1e6;
    state.counters["ratio"] = rounds.ratio(0);
    std::printf("definition pass of %d keys (%s): %.1f us, unordered_map rebuild %.1f us, ratio %.2f\n", KEYS,
                which == PassCase::allNew ? "all new" : which == PassCase::allKept ? "all kept" : "half replaced",
                rounds.workSeconds() * 1e6, rounds.peerSeconds(0) * 1e6, rounds.ratio(0));
}

// One function for each case, as the BENCHMARK macro registers a function under its own name and
// the report then lists the cases apart.
void passAllNew(benchmark::State& s) { definitionPass(s, PassCase::allNew); }
void passAllKept(benchmark::State& s) { definitionPass(s, PassCase::allKept); }
void passHalfReplaced(benchmark::State& s) { definitionPass(s, PassCase::halfReplaced); }
// One iteration is enough because the body repeats its own rounds. The library's own time also
// includes the setup and the peer, so the counters are the figures to read.
BENCHMARK(passAllNew)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(passAllKept)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(passHalfReplaced)->Iterations(1)->Unit(benchmark::kMicrosecond);

// --- Draining drawing thumbnails --------------------------------------------------------------

constexpr int CLIP_LAYERS = 50;
// Must stay a multiple of CLIP_LAYERS: the setup makes 200 / 50 = 4 drawings a layer by integer
// division, and the report prints this constant.
constexpr int DRAWINGS = 200;

// The open project's editor as the manager sees it.
class BenchEditor final : public ThumbnailEditor {
public:
    // Several services are taken with get(), which shares no ownership, so the engine has to
    // outlive this editor.
    BenchEditor(const Engine& engine, std::shared_ptr<Project> project, std::shared_ptr<AnimationClip> clip)
        : mProject(std::move(project)), mClip(std::move(clip)) {
        mServices.animationClips = engine.animationClips().get();
        mServices.renderDataSets = engine.renderDataSets().get();
        mServices.audioOutputSettings = AudioManager::shared()->outputSettings();
        mServices.resources = engine.resourceManager().get();
        // Reads the member, since the project parameter was moved from in the initialiser list and
        // is null by now.
        mServices.projectResources = mProject->resources();
        mServices.gpuVectorBuffers = engine.gpuVectorBuffers();
    }
    [[nodiscard]] std::shared_ptr<Project> project() const override { return mProject; }
    [[nodiscard]] std::shared_ptr<AnimationClip> currentClip() const override { return mClip; }
    [[nodiscard]] std::shared_ptr<RenderDataSet> currentRenderData() const override { return nullptr; }
    [[nodiscard]] const RenderDataServices& renderDataServices() const override { return mServices; }
    [[nodiscard]] bool isPlaying() const override { return false; }

private:
    std::shared_ptr<Project> mProject;
    std::shared_ptr<AnimationClip> mClip;
    RenderDataServices mServices;
};

// 50 box layers, each the content of four drawings of six frames; a pass shows all 200 drawings
// at their first frame, and display refreshes work them off.
void drainDrawingThumbnails(benchmark::State& state) {
    dispatch::drainMainQueue();  // this thread is the main thread
    const std::shared_ptr<Engine> engine = Engine::make();
    const auto project = engine->projectManager()->library().createProject(
        ProjectConfig{"Bench", {640, 360}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8}, std::nullopt,
        false, engine->projectLibraryServices());
    const auto clip = std::make_shared<AnimationClip>(GUID("bench-clip"));
    // The clip is made directly and not by the project, so it is given the project's 640 × 360 by
    // hand.
    clip->resolution = Resolution{640, 360};
    engine->animationClips()->add(clip);
    std::vector<DrawingOrTimelineGroupThumbnailHandle> keys;
    for (int l = 0; l < CLIP_LAYERS; ++l) {
        // Each box is shifted by 10 and 5 from the one before, ending at (490, 245) for layer 49,
        // so the layers differ in position.
        auto box = std::make_shared<test::BoxLayer>(GUID("box" + std::to_string(l)), LayerType::pixel,
                                                    Rect{float(10 * l), float(5 * l), 200, 120});
        box->fillBoundsOnly = true;
        clip->layers.add(box);
        clip->data.animationLayerOrder.push_back(box->id());
        for (int d = 0; d < DRAWINGS / CLIP_LAYERS; ++d) {
            // The frame ranges touch without overlapping: 1 to 6, 7 to 12, 13 to 18 and 19 to 24.
            auto drawing = std::make_shared<AnimationDrawing>(GUID("drawing" + std::to_string(l) + "-" + std::to_string(d)),
                                                              box->id(), 1 + 6 * d, 6 + 6 * d);
            drawing->layers = {box->id()};
            // The box is content of four drawings but has one drawingId, which is set to the first
            // of them.
            if (d == 0) box->drawingId = drawing->id();
            clip->drawings.add(drawing);
            keys.push_back({project->id(), clip->id(), drawing->id(), 0});
        }
    }
    const std::shared_ptr<ThumbnailManager> manager = engine->thumbnailManager();
    // The loop below calls displayCallback by hand, which lets the main-thread time of a single
    // refresh be measured.
    manager->frameTimer()->invalidate();
    manager->frameTimer()->setEnabled(true);
    const auto editor = std::make_shared<BenchEditor>(*engine, project, clip);

    // Holds one entry for each refresh started, over all iterations. The refresh count and wall
    // time also add up over iterations, while told restarts and so reports the last one.
    std::vector<double> mainMs;
    int64_t refreshes = 0, told = 0;
    double wall = 0;
    for (auto _ : state) {
        manager->setAnimationEditor(editor);
        // Without this, later iterations could find the pictures drawn by the first one and would
        // not measure drawing.
        engine->resourceManager()->clearCache(ResourceType::drawingThumbnailImage);
        told = 0;
        manager->drawingThumbnails.beginDefiningActiveThumbnails();
        for (const auto& k : keys)
            manager->drawingThumbnails.defineActiveThumbnail(k, [&told](const ThumbnailManager::DrawingThumbnails::Update& u) {
                // Adds 1 for an update that reports a rendered refresh and 0 for other updates.
                told += u.updateState == OnUpdateState::refreshThumbnailRendered;
            });
        manager->endDefiningActiveDrawingThumbnails();
        // Has to come before the loop, which calls displayCallback just while the timer asks for a
        // render.
        manager->armFrameTimer();
        // Elapsed time, including turns that find nothing ready while a task is still waiting.
        wall += bench::secondsOnce([&] {
            // Both conditions are needed: the queue can be empty while the last refresh is still
            // running, and a finished refresh can leave work queued for the next.
            while (manager->hasQueuedWork() || !manager->activeThumbnailRefreshTask.isDone()) {
                // Read before the callback runs, as the callback changes both values. A turn that
                // starts a refresh opens a new entry in mainMs, and later turns add to it: turns
                // of 2.0, 0.1 and 0.1 ms become one entry of 2.2 ms.
                const bool starts = manager->frameTimer()->forceRender() && manager->activeThumbnailRefreshTask.isDone();
                const double ms = 1e3 * bench::secondsOnce([&] {
                    if (manager->frameTimer()->forceRender()) manager->frameTimer()->displayCallback();
                    dispatch::drainMainQueue();
                });
                if (starts) {
                    ++refreshes;
                    mainMs.push_back(ms);
                } else if (!mainMs.empty()) {
                    mainMs.back() += ms;  // the running task's later steps, as its completions resume it
                }
            }
        });
        manager->cancelAndReleaseAll();
        // Lets submitted GPU work finish, so that it does not run on into the next iteration's
        // timing.
        engine->renderer()->waitForLastCommandBuffer();
    }
    const double perRun = double(refreshes) / double(state.iterations());
    state.counters["refreshes"] = perRun;
    state.counters["main_ms_each"] = bench::median(mainMs);
    std::printf("%d drawing thumbnails of a %d-layer clip: %lld drawn, %.0f display refreshes, median %.2f ms of "
                "main thread each (max %.2f), %.0f ms in all\n",
                DRAWINGS, CLIP_LAYERS, static_cast<long long>(told), perRun, bench::median(mainMs),
                mainMs.empty() ? 0 : *std::max_element(mainMs.begin(), mainMs.end()),
                1e3 * wall / double(state.iterations()));
}
BENCHMARK(drainDrawingThumbnails)->Iterations(3)->Unit(benchmark::kMillisecond);

// --- The project's picture at a quit ----------------------------------------------------------

constexpr int QUIT_LAYERS = 4;
constexpr int QUIT_ROUNDS = 9;

// A 1920 × 1080 scene of four frame-by-frame layers, each a drawing of one full-canvas pixel
// layer of noise, opened: its picture drawn after a save as a quit draws it (rendered and
// written, the write waited for as the quit waits) beside the same picture through the refresh
// that leaving the project runs; and the check alone when the picture is current.
void pictureAtAQuit(benchmark::State& state) {
    dispatch::drainMainQueue();  // this thread is the main thread
    const std::shared_ptr<Engine> engine = Engine::make();
    ProjectLibrary& library = engine->projectManager()->library();
    const auto project = library.createProject(
        ProjectConfig{"Bench", {1920, 1080}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        std::nullopt, true, engine->projectLibraryServices());
    library.openProject(project, engine->projectLibraryServices());
    // Uses the project's own first scene, so createProject must have made at least one; front() on
    // an empty list is undefined.
    const std::shared_ptr<AnimationClip> clip = engine->animationClips()->get(project->scenes().front(), project->id());
    const auto resources = std::dynamic_pointer_cast<ProjectResources>(project->resources());
    ResourceManager& manager = *engine->resourceManager();
    // Keeps the captured textures reachable until the rounds are over, when each is released once.
    std::vector<std::shared_ptr<Texture>> textures;
    for (int l = 0; l < QUIT_LAYERS; ++l) {
        const std::string n = std::to_string(l);
        auto layer = std::make_shared<StandardAnimationLayer>(GUID("quit-layer" + n));
        auto drawing = std::make_shared<AnimationDrawing>(GUID("quit-drawing" + n), layer->id(), 1, 24);
        auto pixels = std::make_shared<PixelLayer>(GUID("quit-pixels" + n));
        drawing->add(*pixels);
        layer->drawings.push_back(drawing->id());
        clip->layers.add(layer);
        clip->layers.add(pixels);
        clip->drawings.add(drawing);
        // The order lists the animation layer alone; the pixel layer is reached through the
        // drawing it was added to.
        clip->data.animationLayerOrder.push_back(layer->id());
        const Int2 size{1920, 1080};
        std::shared_ptr<Texture> texture = getAndCaptureTexture(manager, TextureDescriptor::create(size, TexturePixelFormat::bgra8));
        // Four bytes for each bgra8 pixel: 1920 × 1080 × 4 = 8,294,400 bytes a layer.
        std::vector<std::byte> noise(size_t(size.x * size.y) * 4);
        // A fixed seed for each layer makes the noise differ between layers yet repeat from run to
        // run.
        uint32_t seed = 7u + uint32_t(l);
        for (size_t i = 0; i < noise.size(); i += 4) {
            // Unsigned arithmetic wraps modulo 2^32, as this generator needs. The next line takes
            // its high bits because the low bits of such a generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            const std::byte a{uint8_t(seed >> 24 & 0x7F)};  // premultiplied: colour at most alpha
            // Half of alpha keeps the premultiplied rule: alpha 100 gives colour 50. Alpha stays
            // at 127 or below, so the layers are translucent and the ones beneath still show.
            noise[i] = noise[i + 1] = noise[i + 2] = std::byte{uint8_t(std::to_integer<uint8_t>(a) / 2)};
            noise[i + 3] = a;
        }
        Texture::write(noise, *texture, std::nullopt, 0);
        // Ties the filled texture to the pixel layer's owner over the whole canvas, which gives
        // the layer its content; the handle is read here, before the pointer is moved away below.
        resources->addSharedOwner(SharedTexture{texture->handle(), IntRect(0, 0, size.x, size.y)}, std::nullopt,
                                  pixels->owner());
        textures.push_back(std::move(texture));
    }
    const std::shared_ptr<ThumbnailManager> thumbnails = engine->thumbnailManager();
    thumbnails->frameTimer()->invalidate();
    const auto editor = std::make_shared<BenchEditor>(*engine, project, clip);
    thumbnails->setAnimationEditor(editor);
    const ClipThumbnailHandle key = ClipThumbnail::handle(clip->id(), project->id());

    bench::Rounds rounds(1);
    std::vector<double> checks;
    for (auto _ : state) {
        for (int r = 0; r < QUIT_ROUNDS; ++r) {
            // A new modification date makes the existing picture out of date, so this round has
            // something to draw.
            clip->setLastModifiedDate(Date::now());
            rounds.work.push_back(bench::secondsOnce([&] {
                if (!drawClipThumbnailAfterSave(*thumbnails, key)) state.SkipWithError("the picture was not drawn");
                manager.waitForAllResourceSaveTasks();
            }));
            // No change lies between this call and the draw above, so it times the check that
            // finds the picture current.
            checks.push_back(bench::secondsOnce([&] { (void)drawClipThumbnailAfterSave(*thumbnails, key); }));
            // Stamped again for the peer, which would otherwise meet a picture newer than the
            // clip's last change.
            clip->setLastModifiedDate(Date::now());
            rounds.peers[0].push_back(bench::secondsOnce([&] {
                thumbnails->clipThumbnails.requestThumbnail(
                    key, [](const ThumbnailManager::ClipThumbnails::Update&) {}, *thumbnails);
                // Takes the key off the list of pending checks, as the refresh is started directly
                // on the next line and should not be queued as well.
                std::erase(thumbnails->clipThumbnails.thumbnailsToCheckForRefresh, key);
                const dispatch::MainTask refresh = thumbnails->updateClipThumbnail(key);
                while (!refresh.isDone()) dispatch::drainMainQueue();
                // The refresh alone ends with the picture in memory; saving and waiting here make
                // the peer's time end, like ours, with the picture written.
                manager.saveLoadedResources();
                manager.waitForAllResourceSaveTasks();
            }));
            // Drops the requested thumbnail outside the timing, so the next round's request starts
            // from the same state.
            thumbnails->clipThumbnails.releaseAll(*thumbnails);
        }
    }
    // Gives back the captures taken during setup, before the project that uses the textures is
    // closed.
    for (const std::shared_ptr<Texture>& texture : textures) manager.release(*texture);
    thumbnails->cancelAndReleaseAll();
    library.closeProject(*project, engine->projectLibraryServices());
    bench::countMilliseconds(state, rounds, "quit_ms", "leave_refresh_ms", "ratio");
    state.counters["check_us"] = bench::median(checks) * 1e6;
    std::printf("the picture of a 1920x1080 scene of %d full-canvas pixel layers after a save: drawn and written %.1f ms, "
                "through the leave's refresh %.1f ms, ratio %.2f; checked when current %.1f us\n",
                QUIT_LAYERS, rounds.workSeconds() * 1e3, rounds.peerSeconds(0) * 1e3, rounds.ratio(0),
                bench::median(checks) * 1e6);
}
BENCHMARK(pictureAtAQuit)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- Waveform ---------------------------------------------------------------------------------

constexpr int64_t WAVE_SAMPLES = 256'000;

class WaveProvider final : public AudioChunkProvider {
public:
    explicit WaveProvider(std::filesystem::path url) : mUrl(std::move(url)) {}
    // 256,000 samples at 48,000 a second, about 5.33 s; it has to agree with the rate and length
    // written to the file.
    double duration() const override { return double(WAVE_SAMPLES) / 48000.0; }
    std::optional<std::filesystem::path> getAudioDataURL() const override { return mUrl; }

private:
    std::filesystem::path mUrl;
};

void waveformSegment(benchmark::State& state) {
    testmedia::TemporaryFolder folder;
    const std::filesystem::path wav = folder / "sound.wav";
    testmedia::AudioSpec sound;
    sound.rate = 48000;
    sound.frames = WAVE_SAMPLES;
    sound.sample = testmedia::sine(440);
    if (!testmedia::writeAudio(wav, sound)) {
        state.SkipWithError("cannot write the sound");
        return;
    }
    // The range is inclusive, so its last frame is 255,999, as is lastFrame in the options below.
    const std::vector<AudioChunkHandle> handles = WaveProvider(wav).getChunkHandles(
        {AudioChunkParentClipType::audio, GUID("W"), {0, WAVE_SAMPLES - 1}, AudioManager::shared()->outputSettings()});
    // Chunks are read from disk once, before the rounds, and looked up by the text of their id;
    // file reading is thus in neither side's time.
    std::unordered_map<std::string, std::shared_ptr<AudioChunk>> chunks;
    for (const AudioChunkHandle& h : handles) {
        auto chunk = std::make_shared<AudioChunk>(h);
        AudioChunkLoader::readAudioFile(wav, *chunk);
        chunks[h.id().text()] = chunk;
    }
    WaveformRenderer::Options options;
    options.width = AudioLayerSegmentThumbnail::size.x;
    options.height = AudioLayerSegmentThumbnail::size.y;
    options.lastFrame = WAVE_SAMPLES - 1;
    // The gap and the sampling limit are ThumbnailManager's own constants, so a change to them
    // there is measured here too.
    options.gap = ThumbnailManager::AUDIO_SEGMENT_WAVEFORM_GAP;
    options.maxSamplesPerPixelToSample = ThumbnailManager::AUDIO_SEGMENT_MAX_SAMPLES_PER_PIXEL;
    std::vector<int16_t> low(size_t(options.width)), high(size_t(options.width));
    bench::Rounds rounds(1);
    for (auto _ : state) {
        for (int r = 0; r < ROUNDS; ++r) {
            rounds.work.push_back(bench::secondsOnce([&] {
                // The first callback hands out a preloaded chunk and the second does nothing,
                // because the map keeps ownership through all rounds. A handle missing from the
                // map would make at() throw.
                auto image = WaveformRenderer::render(
                    options, handles, [&](const AudioChunkHandle& h) { return chunks.at(h.id().text()); },
                    [](const std::shared_ptr<AudioChunk>&) {});
                benchmark::DoNotOptimize(image);
            }));
            // Every sample of every column, first channel.
            rounds.peers[0].push_back(bench::secondsOnce([&] {
                // The buffers are reused, so each round resets them to inverted extremes; the
                // first sample in a column then replaces both.
                std::fill(low.begin(), low.end(), INT16_MAX);
                std::fill(high.begin(), high.end(), INT16_MIN);
                // Counts across chunks and is not reset between them, since columns are laid over
                // the whole sound.
                int64_t frame = 0;
                for (const AudioChunkHandle& h : handles) {
                    const AudioBuffer& b = chunks.at(h.id().text())->audioBuffer();
                    const int16_t* samples = b.samples();
                    const int64_t channels = b.channelCount(), n = b.validFrameCount();
                    // Stops at the chunk's valid frames or at the total, whichever comes first;
                    // the second limit keeps the column index below the width.
                    for (int64_t i = 0; i < n && frame < WAVE_SAMPLES; ++i, ++frame) {
                        // Multiplies before dividing to keep precision. With a width of 100,
                        // frames 0 to 2,559 fall in column 0, frame 2,560 starts column 1, and
                        // frame 255,999 lands in column 99.
                        const size_t column = size_t(frame * options.width / WAVE_SAMPLES);
                        // Samples are interleaved by channel, so a stride of the channel count
                        // stays on the first one.
                        const int16_t v = samples[i * channels];
                        low[column] = std::min(low[column], v);
                        high[column] = std::max(high[column], v);
                    }
                }
                benchmark::DoNotOptimize(low.data());
                benchmark::DoNotOptimize(high.data());
            }));
        }
    }
    state.counters["ratio"] = rounds.ratio(0);
    std::printf("waveform of %lld samples into %lld x %lld: %.1f us, bare min/max scan %.1f us, ratio %.2f\n",
                static_cast<long long>(WAVE_SAMPLES), static_cast<long long>(options.width),
                static_cast<long long>(options.height), rounds.workSeconds() * 1e6, rounds.peerSeconds(0) * 1e6,
                rounds.ratio(0));
}
BENCHMARK(waveformSegment)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- Brush texture ----------------------------------------------------------------------------

void brushTextureThumbnail(benchmark::State& state) {
    testmedia::TemporaryFolder folder;
    const std::filesystem::path texture = folder / "texture.png", ours = folder / "ours.png", theirs = folder / "vips.png";
    // A gradient of greys could be stored as a greyscale PNG; TrueColor and the PNG24 prefix ask
    // for three colour channels instead.
    const std::string make = "convert -size 4096x4096 gradient:white-black -colorspace sRGB -type TrueColor PNG24:" +
                             texture.string() + " 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError("cannot make the texture (ImageMagick)");
        return;
    }
    // The size is a box to fit within, and a square source fills it, giving 512 × 512.
    const std::string vips = "vipsthumbnail " + texture.string() + " -s 512x512 -o " + theirs.string() + " 2>/dev/null";
    constexpr int TEXTURE_ROUNDS = 5;
    bench::Rounds rounds(1);
    for (auto _ : state) {
        for (int r = 0; r < TEXTURE_ROUNDS; ++r) {
            rounds.work.push_back(bench::secondsOnce([&] {
                const ThumbnailImage image = ThumbnailManager::renderBrushTextureThumbnailImage(texture);
                if (!image) return;
                const auto png = image->encodePNG();
                // The temporary stream closes at the end of this statement, so flushing the file
                // falls inside the timed lambda.
                if (png) std::ofstream(ours, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                                     std::streamsize(png->size()));
            }));
            // std::system starts a shell and then the tool, so the peer's time includes starting a
            // process, which ours does not.
            rounds.peers[0].push_back(bench::secondsOnce([&] {
                if (std::system(vips.c_str()) != 0) state.SkipWithError("vipsthumbnail failed");
            }));
        }
    }
    state.counters["ratio"] = rounds.ratio(0);
    std::printf("4096x4096 brush texture to its 512x512 thumbnail PNG: %.1f ms, vipsthumbnail %.1f ms, ratio %.2f\n",
                rounds.workSeconds() * 1e3, rounds.peerSeconds(0) * 1e3, rounds.ratio(0));
}
BENCHMARK(brushTextureThumbnail)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

// Takes the place of BENCHMARK_MAIN(), because the drain and quit cases create projects through a
// real engine and the folders must be set up before they run.
int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInTemporaryFolders(argc, argv, "pemlark-thumbnail-bench-root"); }
