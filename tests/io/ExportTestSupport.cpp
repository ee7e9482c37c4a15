/*
 * Builds a small opened project, runs exporters on it and turns their output into bytes and
 * samples that can be compared with known input. SetUp opens the project; the add helpers then
 * fill its clips, and clipsContext and context describe them to an exporter. An export is driven
 * by draining the main queue on the calling thread, while preview and reference render into a
 * captured texture that is released once the pixels are read. Runs within one test share a single
 * Progress and one list of published values, so the range check covers them together.
 */
#include "tests/io/ExportTestSupport.hpp"

#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/effects/DropShadowEffect.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/Renderer.hpp"
#include "engine/render/TargetNodes.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "tests/testkit/ExportFrameSupport.hpp"
#include "tests/testkit/TestShell.hpp"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

namespace pemlark::exporttest {

Shell shell(const std::string& command) {
    Shell out;
    out.status = test::runShell(command + " 2>&1", &out.output);
    return out;
}

std::string quoted(const std::filesystem::path& path) { return test::shellQuoted(path.string()); }

// The error code overload turns a missing exports folder into an empty list instead of an
// exception.
std::vector<std::string> hiddenExportFiles() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(exportsDirectory(), error))
        if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path().filename().string());
    return names;
}

// A file that cannot be opened leaves the stream failed and both iterators equal, so the result is
// empty and no error is raised.
std::vector<std::byte> readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {reinterpret_cast<const std::byte*>(bytes.data()), reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size()};
}

// The raw file in scratch is overwritten by the next call, which is harmless because its bytes are
// in memory by then. A failed decode is recorded without ending the test.
std::vector<std::byte> decodedPictures(const std::filesystem::path& file, const std::filesystem::path& scratch) {
    const std::filesystem::path raw = scratch / "pictures.bgra";
    const Shell decoded = shell("ffmpeg -v error -y -i " + quoted(file) + " -f rawvideo -pix_fmt bgra " + quoted(raw));
    EXPECT_EQ(decoded.status, 0) << decoded.output;
    return readAll(raw);
}

std::vector<int16_t> decodedSound(const std::filesystem::path& file, const std::filesystem::path& scratch) {
    const std::filesystem::path raw = scratch / "sound.pcm";
    const Shell decoded = shell("ffmpeg -v error -y -i " + quoted(file) + " -f s16le -ac 2 " + quoted(raw));
    EXPECT_EQ(decoded.status, 0) << decoded.output;
    const std::vector<std::byte> bytes = readAll(raw);
    // Two bytes make one sample and an odd last byte is dropped; the plain copy needs a
    // little-endian host to match s16le.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Relates the mean squared byte difference to the peak of 255: if every compared byte is off by 1,
// the mean is 1 and the result is 10 · log10(65025), about 48.1 dB. Empty input gives 0, which
// also keeps count above zero.
double psnr(std::span<const std::byte> a, std::span<const std::byte> b, bool withAlpha) {
    if (a.size() != b.size() || a.empty()) return 0;
    double sum = 0;
    size_t count = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!withAlpha && i % 4 == 3) continue;
        const double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        sum += d * d;
        ++count;
    }
    if (sum == 0) return std::numeric_limits<double>::infinity();
    return 10 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

// Adding 127 before the division rounds to the nearest value: 200 at alpha 128 gives (25600 + 127)
// / 255 = 100. Alpha 255 leaves a colour unchanged and alpha 0 clears it. The bound i + 3 skips an
// incomplete last pixel.
void premultiply(std::vector<std::byte>& pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const unsigned alpha = unsigned(pixels[i + 3]);
        for (size_t c = 0; c < 3; ++c) pixels[i + c] = std::byte((unsigned(pixels[i + c]) * alpha + 127) / 255);
    }
}

// The remainder runs from 0 to 20010, so values stay between -30000 and 30030 and fit 16 bits.
// Frame 0 is -30000 on channel 0 and -15000 on channel 1, which makes swapped channels visible.
int16_t soundSample(int64_t frame, int64_t channel) {
    return int16_t(((frame + channel * 5000) % 20011) * 3 - 30000);
}

void ExportFixture::SetUp() {
    LibraryFixture::SetUp();
    dispatch::drainMainQueue();
    project = library().createProject(ProjectConfig{"Film", {W, H}, 24, SmartSetupWorkflow::traditional,
                                                    TexturePixelFormat::bgra8},
                                      std::nullopt, false, services());
    ASSERT_TRUE(project);
    library().openProject(project, services());
    // The scene's background would make every frame opaque.
    AnimationClip& first = *scene(0);
    for (const auto& [id, layer] : first.layers) layer->visible = false;
    progress = std::make_shared<Progress>();
    // The callback holds its own share of the list, so it does not depend on the fixture's member
    // staying alive.
    publishing = progress->subscribeGlobalValue([values = published](const float& value) { values->push_back(value); });
}

void ExportFixture::expectProgressWithinUnitRange() const {
    // NaN fails both comparisons and is reported too; an empty list passes.
    for (const float value : *published) EXPECT_TRUE(value >= 0 && value <= 1) << value;
}

void ExportFixture::TearDown() {
    // Queued work runs while the project is still open; the second drain runs what closing it
    // queued. The null check covers a SetUp that stopped at its assertion, since GoogleTest calls
    // TearDown even then.
    dispatch::drainMainQueue();
    if (project) library().closeProject(*project, services());
    project.reset();
    dispatch::drainMainQueue();
    LibraryFixture::TearDown();
}

std::shared_ptr<AnimationClip> ExportFixture::scene(size_t index) const {
    return engine->animationClips()->get(project->scenes().at(index), project->id());
}

std::shared_ptr<AnimationClip> ExportFixture::addScene(const std::string& name) {
    std::shared_ptr<AnimationClip> clip = project->addScene(name, SmartSetupWorkflow::traditional, false, clips());
    for (const auto& [id, layer] : clip->layers) layer->visible = false;
    return clip;
}

// The layer joins the clip empty and is marked as updated at the end, once its drawing ids are
// known. It stores ids only, so each square and drawing must also be added to the clip itself.
std::shared_ptr<StandardAnimationLayer> ExportFixture::addInk(AnimationClip& clip, const std::string& name,
                                                              const std::vector<std::pair<int64_t, int64_t>>& ranges,
                                                              RGBAColor color, float side, Float2 origin) {
    auto layer = std::make_shared<StandardAnimationLayer>(GUID());
    layer->name = name;
    clip.layers.add(layer);
    clip.data.animationLayerOrder.push_back(layer->id());
    clip.markLayerAsAdded(layer->id());
    for (size_t k = 0; k < ranges.size(); ++k) {
        auto drawing = std::make_shared<AnimationDrawing>(GUID(), layer->id(), ranges[k].first, ranges[k].second);
        auto square = std::make_shared<VectorLayer>(GUID());
        // Neighbouring drawings differ in position, so a wrong frame shows in the pixels: k = 25
        // lies 2 right and 8 down from the origin. Positions repeat after 96 drawings. With the
        // default side and origin, squares reach at most 62 × 40, inside the picture.
        const Float2 o = origin + Float2{2.0f * float(k % 24), 8.0f * float((k / 24) % 4)};
        Path path;
        path.subpaths.push_back({{{o, {}, {}}, {o + Float2{side, 0}, {}, {}}, {o + Float2{side, side}, {}, {}},
                                  {o + Float2{0, side}, {}, {}}},
                                 true});
        VectorLayerShape shape;
        shape.path = std::move(path);
        shape.fill = Fill::color(color);
        square->shapes.push_back(std::move(shape));
        drawing->add(*square);
        clip.layers.add(square);
        clip.markLayerAsAdded(square->id());
        clip.drawings.add(drawing);
        layer->drawings.push_back(drawing->id());
        clip.markDrawingAsAdded(drawing->id());
    }
    clip.markLayerAsUpdated(layer->id());
    return layer;
}

void ExportFixture::addShadowBelow(AnimationClip& clip, const StandardAnimationLayer& ink) {
    ASSERT_FALSE(ink.drawings.empty());
    const std::shared_ptr<AnimationDrawing> drawing = clip.getDrawing(ink.drawings.front());
    ASSERT_TRUE(drawing && !drawing->layers.empty());
    const std::shared_ptr<BaseLayer> square = clip.getLayer(drawing->layers.front());
    ASSERT_TRUE(square);
    auto shadow = std::make_shared<DropShadowEffect>(GUID());
    // Without blur the edges stay hard, and the offset of 24 leaves 8 clear pixels below a square
    // of side 16, so square and shadow can be told apart.
    shadow->radius = 0;
    shadow->offset = {0, 24};
    shadow->opacity = 1;
    // The link is set on both ends, effect to target and target to effect; assigning the list
    // replaces earlier effects.
    shadow->effectTargetId = square->id();
    square->effects = std::vector<GUID>{shadow->id()};
    clip.layers.add(shadow);
    clip.markLayerAsAdded(shadow->id());
    clip.markLayerAsUpdated(square->id());
}

// Writes the WAV data and its JSON record first, then registers the handle and builds the clip
// side: a track with one drawing that holds the audio layer. Their GUIDs are built from id, so
// sounds in one project need different ids.
std::shared_ptr<AudioClipLayer> ExportFixture::addSound(AnimationClip& clip, const std::string& id, int64_t start,
                                                        int64_t end, double seconds) {
    const double rate = AudioManager::shared()->outputSettings().samplingRate;
    // Truncates to whole frames; the record below takes its length from this count, not from
    // seconds, so it agrees with the samples written.
    const int64_t frames = int64_t(seconds * rate);
    const AudioClipHandle handle(GUID(id), AudioFileType::wav);
    const std::filesystem::path data = ProjectPaths::pathForAudioData(handle, project->id());
    std::filesystem::create_directories(data.parent_path());
    {
        std::vector<int16_t> samples(size_t(frames * 2));
        for (int64_t f = 0; f < frames; ++f)
            for (int c = 0; c < 2; ++c) samples[size_t(f * 2 + c)] = soundSample(f, c);
        std::ofstream o(data, std::ios::binary);
        const auto put32 = [&](uint32_t v) { o.write(reinterpret_cast<const char*>(&v), 4); };
        const auto put16 = [&](uint16_t v) { o.write(reinterpret_cast<const char*>(&v), 2); };
        const auto bytes = uint32_t(samples.size() * 2);
        o.write("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes, so 36 of the 44 header bytes count. One
        // second at 48000 Hz has 192000 data bytes and stores 192036.
        put32(36 + bytes);
        o.write("WAVEfmt ", 8);
        put32(16);
        put16(1);
        put16(2);
        put32(uint32_t(rate));
        put32(uint32_t(rate) * 4);
        put16(4);
        put16(16);
        o.write("data", 4);
        put32(bytes);
        o.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(bytes));
    }
    const AudioClip record(GUID(id), id, AudioFileType::wav, 2, rate, double(frames) / rate);
    std::ofstream(ProjectPaths::pathForAudio(GUID(id), project->id())) << record.toJson().dump();
    project->resources()->add(handle);

    auto layer = std::make_shared<AudioClipLayer>(GUID(id + "-layer"));
    layer->audioClip = handle;
    auto track = std::make_shared<StandardAnimationLayer>(GUID(id + "-track"));
    track->isAudioLayer = true;
    auto drawing = std::make_shared<AnimationDrawing>(GUID(id + "-drawing"), track->id(), start, end);
    drawing->layers = {layer->id()};
    layer->drawingId = drawing->id();
    track->drawings = {drawing->id()};
    clip.drawings.add(drawing);
    clip.layers.add(layer);
    clip.layers.add(track);
    clip.data.animationLayerOrder.push_back(track->id());
    clip.markLayerAsAdded(layer->id());
    clip.markLayerAsAdded(track->id());
    clip.markDrawingAsAdded(drawing->id());
    return layer;
}

// Frames count from 1 and ends are inclusive: lengths {24, 10} give 1–24 and 25–34. A length of 0
// gives 1–0, an empty range; no lengths give no ranges and a current length of 0.
ExportClipsContext ExportFixture::clipsContext(std::vector<int64_t> lengths) const {
    ExportClipsContext out;
    out.currentClipHandle = project->scenes().at(0);
    out.lengthOfCurrentClip = lengths.empty() ? 0 : lengths.front();
    int64_t next = 1;
    for (const int64_t length : lengths) {
        out.absoluteFrameRangesOfAllScenes.emplace_back(next, next + length - 1);
        next += length;
    }
    return out;
}

ExportContext ExportFixture::context(ExportClipsContext clips) {
    return ExportContext{engine, project, std::move(clips), progress};
}

std::optional<std::vector<std::byte>> ExportFixture::preview(const IExporter& exporter, int64_t frame,
                                                             std::vector<int64_t> lengths) {
    const std::shared_ptr<Texture> texture = captureExportTexture(*engine->resourceManager(), {W, H});
    const auto target = std::make_shared<const RenderTarget>(texture, gpu::LoadAction::clear);
    RenderQueue queue;
    queue.push({BeginDisplaySegmentNode(target), ClearNode()});
    // Counted after the opening nodes, so growth means that the exporter drew. Without growth
    // nothing is rendered, and the exporter must not ask for antialiasing either.
    const size_t opened = queue.nodes.size();
    const RenderedExportContentInfo info =
        exporter.renderPreview(ExportPreviewContext{engine, project, clipsContext(std::move(lengths)), frame, target, std::nullopt}, queue);
    std::optional<std::vector<std::byte>> out;
    if (queue.nodes.size() == opened) {
        EXPECT_FALSE(info.needsScreenSpaceAA);
    } else {
        queue.push(EndDisplaySegmentNode());
        engine->renderer()->render(queue.graph(), RenderTarget(texture, gpu::LoadAction::clear), RenderMode::editing, false);
        out = Texture::getPixelData(*texture, std::nullopt, 0);
    }
    engine->resourceManager()->release(*texture);
    return out;
}

ExportResult ExportFixture::run(const IExporter& exporter, ExportContext context, const std::function<void()>& between) {
    // Starts as an error, so a run that hits the time limit returns a failure unless the export
    // has stored a result by then.
    const auto result = std::make_shared<ExportResult>(ExportResult{Error::general("the export did not finish")});
    const dispatch::MainTask task = exporter.export_(std::move(context), result);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!task.isDone()) {
        if (std::chrono::steady_clock::now() > limit) {
            ADD_FAILURE() << "the export did not end";
            break;
        }
        if (between) between();
        // The export's main-queue work runs on this thread, so waiting without draining could
        // stall it. An empty queue yields to other threads.
        if (dispatch::drainMainQueue() == 0) std::this_thread::yield();
    }
    return *result;
}

std::vector<std::byte> ExportFixture::reference(const std::shared_ptr<AnimationClip>& clip, int64_t frame,
                                                RGBAColor background, bool keepPremultiplied,
                                                ExportAntialiasingQuality quality, Resolution size,
                                                ExportResamplingBehaviour resampling) {
    const std::shared_ptr<Texture> texture = captureExportTexture(*engine->resourceManager(), size);
    ExportFrameRender render;
    render.clip = clip;
    render.frame = frame;
    render.resolution = size;
    render.background = background;
    render.resampling = resampling;
    render.target = texture;
    render.aaQuality = quality;
    render.keepPremultiplied = keepPremultiplied;
    std::vector<std::byte> pixels = testing::renderedExportFrame(std::move(render), engine, *project);
    engine->resourceManager()->release(*texture);
    return pixels;
}

}  // namespace pemlark::exporttest
