// The crop: three scenes of 200 layers each, half of them pixel layers whose textures the scenes
// share, cut to a smaller canvas as one undo step (ms), beside libvips' extract_area of the same
// textures and a memcpy of the kept rows; and one drag event of the crop gizmo with snapping (µs).
#include "EditorBenchSetup.hpp"
#include "Rounds.hpp"

#include "engine/canvas/GizmoHandle.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/values/SharedTexture.hpp"
#include "engine/tools/crop/CropGizmo.hpp"
#include "engine/tools/crop/CropTool.hpp"
#include "platform/dispatch/MainTask.hpp"

#include <benchmark/benchmark.h>
#include <vips/vips.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::bench {
namespace {

// 2048² textures for 100 layers would hold 1.6 GB; the shared machine runs them at 1024².
constexpr int64_t SIDE = 1024;
constexpr int SCENES = 3;
constexpr int LAYERS_PER_SCENE = 200;
// Keeps x from 256 to 1536 and y from 128 to 848, so the crop cuts all four sides of the canvas.
const IntRect CROP(256, 128, 1280, 720);  // of the 1920 × 1080 canvas

// The benchmark editor's screen that opens another clip when the crop switches to it.
class CropBenchScreen final : public HistoryManagerDelegate, public AnimationEditorDelegate,
                              public std::enable_shared_from_this<CropBenchScreen> {
public:
    // Collects what undo steps need to dispose of their resources. It reads project and engine, so
    // both must be set before the history asks for it.
    UndoDisposeContext createDisposeContext() override {
        return {project->resources(), engine->resourceManager(), engine->animationClips(), project->id()};
    }
    ProjectEditState getCurrentEditState() override { return project->editState(); }
    std::shared_ptr<Canvas> getCurrentCanvas() override { return canvas; }
    void switchToClipBeforeUndoRedo(const GUID& clipId) override {
        // Undo and redo may name the clip that is already open. Returning early then avoids ending
        // a live editor and building the same one again.
        if (editor && editor->currentClip()->id() == clipId) return;
        open(AnimationClipHandle{clipId});
    }
    void setEditStateAfterUndoRedo(const ProjectEditState&) override {}
    void didAddUndoableAction() override {}
    void didUndoCurrentEdits() override {}
    void edit(const AnimationClipHandle&, bool, std::optional<int64_t>, const Transform&,
              const std::optional<EditStackParentContext>&) override {}

    // Replaces the open editor: the old one ends its clip and its views leave the host before the
    // new one is made on the same host and canvas. The fields engine, project, canvas and
    // editContext must be set before the first call.
    void open(const AnimationClipHandle& clip) {
        if (editor) {
            editor->endEditingCurrentClipAndDispose();
            // The editor's view leaves the host, as on the editor screen.
            for (const auto& child : std::vector(host->children())) child->removeFromParent();
            // Keeps the replaced editor alive as long as the screen, so references to it held
            // during a crop or an undo stay valid after the switch.
            left.push_back(editor);
        }
        AnimationEditorOptions options = AnimationEditorOptions::create();
        // No playback thread, so playback does not compete with the work being timed.
        options.playbackThread = false;
        options.clipHandle = clip;
        editor = AnimationEditor::make(project, host, canvas, engine, editContext, std::move(options));
        // weak_from_this gives a usable pointer only when a shared_ptr owns the screen, which is
        // why CropBenchProject creates it with make_shared.
        editor->setDelegate(weak_from_this());
        // The edit context has to follow each switch, or it would go on pointing at the editor
        // that has just ended.
        editContext->currentEditor = editor;
    }

    std::shared_ptr<Engine> engine;
    std::shared_ptr<Project> project;
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<ProjectEditContext> editContext;
    std::shared_ptr<ui::ViewController> host = std::make_shared<ui::ViewController>();
    std::shared_ptr<AnimationEditor> editor;
    std::vector<std::shared_ptr<AnimationEditor>> left;
};

struct CropBenchProject {
    RefreshBenchEditor base{0};
    std::shared_ptr<CropBenchScreen> screen = std::make_shared<CropBenchScreen>();
    std::shared_ptr<HistoryManager> history;
    std::vector<TextureHandle> textures;
    // Entry i holds the same bytes as textures[i], so the peers work on the same data as the crop.
    std::vector<std::vector<uint8_t>> pixels;  // the textures' bytes, for the peers

    CropBenchProject() {
        Engine& engine = *base.engine;
        ProjectResources& resources = *base.project->resources();
        std::vector<AnimationClipHandle> scenes = base.project->scenes();
        // The base project's own scene serves as scene 0, so the loop adds two clips to reach
        // three. The new list is handed to the project once it is complete.
        for (int s = 1; s < SCENES; ++s) {
            auto clip = engine.animationClips()->createAnimationClip(GUID("crop bench scene " + std::to_string(s)), "scene",
                                                                    24, {1920, 1080}, false, false);
            resources.add(clip->getHandle());
            scenes.push_back(clip->getHandle());
        }
        base.project->setScenes(scenes);
        for (int i = 0; i < LAYERS_PER_SCENE / 2; ++i) {
            // Each texture has one value throughout. The value wraps at 256 (i = 36 gives 253, i =
            // 37 gives 4), but as 7 is odd, no two of the 100 textures share it.
            std::vector<uint8_t> bytes(size_t(SIDE * SIDE * 4), uint8_t(i * 7 + 1));
            const auto texture = getAndCaptureTexture(*engine.resourceManager(),
                                                      TextureDescriptor::create({SIDE, SIDE}, TexturePixelFormat::bgra8));
            // The policy is set before the release below, so the texture can stay in the cache
            // while the scenes hold only its handle.
            texture->setReleasePolicy(ResourceReleasePolicy::cache);
            Texture::write(std::as_bytes(std::span(bytes)), *texture, std::nullopt, 0);
            textures.push_back(texture->handle());
            engine.resourceManager()->release(*texture);
            // Moved last, because the write above reads these bytes through a span.
            pixels.push_back(std::move(bytes));
        }
        for (int s = 0; s < SCENES; ++s) {
            AnimationClip& clip = *engine.animationClips()->get(scenes[size_t(s)], base.project->id());
            // The tag makes ids unique across scenes: pixel layer 4 is s0.pixel4 in the first
            // scene and s1.pixel4 in the second. The owner lookup below relies on this naming.
            const std::string tag = "s" + std::to_string(s) + ".";
            auto timeline = std::make_shared<StandardAnimationLayer>(GUID(tag + "timeline"));
            clip.layers.add(timeline);
            clip.data.animationLayerOrder.push_back(timeline->id());
            auto drawing = std::make_shared<AnimationDrawing>(GUID(tag + "drawing"), timeline->id(), 1, 24);
            clip.drawings.add(drawing);
            timeline->drawings.push_back(drawing->id());
            // The timeline is the 200th layer, so 199 are added here. Even i from 0 to 198 give
            // 100 pixel layers, one for each texture; odd i give 99 vector layers.
            for (int i = 0; i < LAYERS_PER_SCENE - 1; ++i) {
                std::shared_ptr<BaseLayer> layer;
                if (i % 2 == 0) {
                    auto pixel = std::make_shared<PixelLayer>(GUID(tag + "pixel" + std::to_string(i)));
                    // Texture k lies at (8 k, 4 k) on the canvas, from (0, 0) to (792, 396), so
                    // the crop cuts each layer at a different place.
                    const SharedTexture shared{textures[size_t(i / 2)], IntRect(int64_t(i / 2) * 8, int64_t(i / 2) * 4, SIDE, SIDE)};
                    // The first scene's layer owns the texture; the others share it.
                    resources.addSharedOwner(shared,
                                             s == 0 ? std::nullopt
                                                    : std::optional(SharedTexture::Owner{
                                                          SharedTexture::Owner::OwnerType::layer,
                                                          GUID("s0.pixel" + std::to_string(i))}),
                                             pixel->owner());
                    layer = pixel;
                } else {
                    auto vector = std::make_shared<VectorLayer>(GUID(tag + "vector" + std::to_string(i)));
                    vector->transform.position = {float(i), float(i)};
                    layer = vector;
                }
                // A layer is registered twice: the drawing refers to it, and the clip's collection
                // holds the layer itself.
                drawing->add(*layer);
                clip.layers.add(layer);
            }
            clip.refreshFlags.allAreDirty = true;
        }
        // Ends the base project's editor before the screen opens its own, since both work on the
        // same project and canvas.
        base.editor->endEditingCurrentClipAndDispose();
        screen->engine = base.engine;
        screen->project = base.project;
        screen->canvas = base.canvas;
        // The history gets the screen as its delegate, the edit context gets the history, and open
        // needs the edit context, so these steps cannot change places.
        history = std::make_shared<HistoryManager>(engine.resourceManager(), engine.projectManager(), screen);
        screen->editContext = std::make_shared<ProjectEditContext>(history);
        screen->open(scenes[0]);
    }
    // Ends the open editor first, then clears the history. The base receives the screen's last
    // editor in place of the one that the constructor ended.
    ~CropBenchProject() {
        screen->editor->endEditingCurrentClipAndDispose();
        history->reset();
        base.editor = screen->editor;
    }

    // The crop as the tool runs it, to its end.
    double crop() {
        AnimationEditor& editor = *screen->editor;
        // Read before the crop starts, since the crop changes it. Each call must begin with the
        // uncropped scenes, which the benchmark restores by an undo after each round.
        const Resolution old = editor.currentClip()->resolution;
        screen->editContext->savingEnabled = false;
        return secondsOnce([&] {
            // The crop is an asynchronous task that continues on the main queue. This thread must
            // drain that queue until the task is done, or the wait would not end. The flush is
            // inside the timed part, so it counts towards the crop.
            dispatch::MainTask task = CropTool::performCrop(screen->editor, base.canvas, screen->editContext, old,
                                                            Resolution{CROP.size.x, CROP.size.y}, CROP,
                                                            IntRect(Int2{0, 0}, CROP.size), std::make_shared<Progress>());
            while (!task.isDone()) dispatch::drainMainQueue();
            base.canvas->flush();
        });
    }
};

// The kept part of every texture cut by libvips, evaluated into memory.
double vipsCuts(const CropBenchProject& p) {
    // A static initialiser runs once, on the first call, and stands outside the timed lambda, so
    // starting libvips is not measured.
    static const bool started = vips_init("crop_bench") == 0;
    (void)started;
    return secondsOnce([&] {
        for (size_t i = 0; i < p.pixels.size(); ++i) {
            // The layer's area starts at (8 i, 4 i).
            const int left = int(std::max<int64_t>(CROP.origin.x - int64_t(i) * 8, 0));
            // Turns the crop's origin into texture coordinates: for i = 10 the layer starts at
            // (80, 40), so left is 256 - 80 = 176 and top is 128 - 40 = 88. A layer that starts
            // inside the crop would give a negative value, which is raised to 0.
            const int top = int(std::max<int64_t>(CROP.origin.y - int64_t(i) * 4, 0));
            const int width = int(std::min<int64_t>(SIDE - left, CROP.size.x));
            const int height = int(std::min<int64_t>(SIDE - top, CROP.size.y));
            // libvips uses the caller's memory without copying it, so the vector must outlive the
            // image.
            VipsImage* image = vips_image_new_from_memory(p.pixels[i].data(), p.pixels[i].size(), int(SIDE), int(SIDE),
                                                          4, VIPS_FORMAT_UCHAR);
            VipsImage* cut = nullptr;
            if (image && width > 0 && height > 0 && vips_extract_area(image, &cut, left, top, width, height, nullptr) == 0) {
                size_t size = 0;
                // libvips only sets up the extraction above; this call computes the pixels, so
                // without it almost no work would be timed. The buffer it returns belongs to the
                // caller and is freed with g_free.
                void* bytes = vips_image_write_to_memory(cut, &size);
                benchmark::DoNotOptimize(bytes);
                g_free(bytes);
                g_object_unref(cut);
            }
            if (image) g_object_unref(image);
        }
    });
}

// The kept rows of every texture copied with memcpy.
double memcpyCuts(const CropBenchProject& p) {
    // Room for the whole crop, 1280 x 720 x 4 = 3,686,400 bytes. Width and height are capped at
    // the crop's size, so the packed rows fit. It is allocated before the timing starts.
    std::vector<uint8_t> out(size_t(CROP.size.x * CROP.size.y * 4));
    return secondsOnce([&] {
        for (size_t i = 0; i < p.pixels.size(); ++i) {
            const int64_t left = std::max<int64_t>(CROP.origin.x - int64_t(i) * 8, 0);
            const int64_t top = std::max<int64_t>(CROP.origin.y - int64_t(i) * 4, 0);
            const int64_t width = std::min<int64_t>(SIDE - left, CROP.size.x);
            const int64_t height = std::min<int64_t>(SIDE - top, CROP.size.y);
            // Rows are copied one at a time because the strides differ: 4096 bytes in the texture,
            // width * 4 in the output. For i = 0 the first row starts at (128 * 1024 + 256) * 4 =
            // 525,312.
            for (int64_t y = 0; y < height; ++y)
                std::memcpy(out.data() + y * width * 4, p.pixels[i].data() + ((top + y) * SIDE + left) * 4, size_t(width * 4));
            benchmark::DoNotOptimize(out.data());
        }
    });
}

void cropOfThreeScenes(benchmark::State& state) {
    CropBenchProject project;
    Rounds rounds(2);
    for (auto _ : state) {
        const double seconds = project.crop();
        // Only the crop's seconds are reported as the iteration's time. The peers and the undo run
        // in the same iteration but stay out of it.
        state.SetIterationTime(seconds);
        rounds.work.push_back(seconds);
        rounds.peers[0].push_back(vipsCuts(project));
        rounds.peers[1].push_back(memcpyCuts(project));
        // Restores the scenes so that the next round crops the same content. It goes through the
        // screen's current editor, which may not be the one that was open when the crop began.
        pemlark::undo(*project.screen->editor->editor());
        project.base.canvas->flush();
    }
    state.counters["libvips_ms"] = rounds.peerSeconds(0) * 1000;
    state.counters["memcpy_ms"] = rounds.peerSeconds(1) * 1000;
    state.counters["ratio_vs_libvips"] = rounds.ratio(0);
    state.counters["ratio_vs_memcpy"] = rounds.ratio(1);
}

// One change event of a corner drag, snapping to the canvas's edges.
void gizmoDragEvent(benchmark::State& state) {
    RefreshBenchEditor bench(10);
    Editor& editor = *bench.editor->editor();
    setSnappingEnabled(editor, true);
    // The crop tool is selected and the editor refreshed before the gizmo is fetched, so the tool
    // has handled the change before its handles are used.
    editor.setSelectedTool(ToolType::crop);
    editor.setNeedsRefresh(RefreshFlags::changeToolState);
    editor.refresh();
    CropTool& tool = editor.toolOf<CropTool>(ToolType::crop);
    CropGizmo& gizmo = *tool.cropGizmo();
    GizmoHandle& corner = *gizmo.resizeHandles()[2];
    // A copy of the corner's centre, taken before the drag. The handle moves with the gizmo, so
    // offsets measured from its current centre would add up from event to event.
    const Float2 from(corner.center());
    gizmo.dragHandle(corner, ContinuousInputState::began, from);
    int i = 0;
    for (auto _ : state) {
        // The offset cycles from 0 to 39 pixels across and half that down, ending at (-39, -19.5)
        // before it starts again. The drag stays near its start however many iterations run.
        const float d = float(i++ % 40);
        gizmo.dragHandle(corner, ContinuousInputState::changed, from - Float2{d, d * 0.5f});
    }
    // The drag that began before the loop is closed at its starting point, outside the timing.
    gizmo.dragHandle(corner, ContinuousInputState::ended, from);
}

// UseManualTime makes the benchmark take the seconds given to SetIterationTime. The count is fixed
// at 3 because each round also runs both peers and an undo that the reported time does not show.
BENCHMARK(cropOfThreeScenes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(gizmoDragEvent)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pemlark::bench

BENCHMARK_MAIN();
