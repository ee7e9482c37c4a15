#pragma once
// An animation editor on a real project for the benchmarks: an Engine with a project created and
// opened through the ProjectManager, a canvas of a headless window drawn by the renderer, and a
// screen that owns the history. The user's folders are redirected before the first project.
#include "UserFolders.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/PencilInput.hpp"
#include "engine/canvas/CanvasEngine.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>

namespace pemlark::bench {

// The screen around an animation editor: it owns the history and hands over nothing else.
class RefreshBenchScreen final : public HistoryManagerDelegate, public AnimationEditorDelegate {
public:
    explicit RefreshBenchScreen(std::shared_ptr<Project> p) : project(std::move(p)) {}
    // Records that are disposed (a redo step dropped by a new step) need the engine's services.
    UndoDisposeContext createDisposeContext() override {
        if (!engine) return {};
        return {project->resources(), engine->resourceManager(),
                engine->animationClips(), project->id()};
    }
    ProjectEditState getCurrentEditState() override { return project->editState(); }
    std::shared_ptr<Canvas> getCurrentCanvas() override { return nullptr; }
    void switchToClipBeforeUndoRedo(const GUID&) override {}
    void setEditStateAfterUndoRedo(const ProjectEditState&) override {}
    void didAddUndoableAction() override {}
    void didUndoCurrentEdits() override {}
    void edit(const AnimationClipHandle&, bool, std::optional<int64_t>, const Transform&,
              const std::optional<EditStackParentContext>&) override {}
    std::shared_ptr<Project> project;
    std::shared_ptr<Engine> engine;
};

// A pencil sample straight up at the point, its position on the screen the same.
inline PencilInput pencilSampleAt(Float2 p, double time, float force) {
    PencilInput input;
    input.position = input.screenPosition = p;
    input.force = force;
    input.altitude = 1.5707964f;
    input.type = ui::TouchType::pencil;
    input.timestamp = time;
    return input;
}

// A project opened in an animation editor on a headless canvas, its clip holding `layers`
// timeline layers of one drawing with a square each. The project is made by a new engine, or by
// the given one when a benchmark opens several projects in turn; it is closed on destruction.
struct RefreshBenchEditor {
    std::shared_ptr<Engine> engine;
    std::shared_ptr<Project> project;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::MetalView> view;
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<RefreshBenchScreen> screen;
    std::shared_ptr<HistoryManager> history;
    std::shared_ptr<ProjectEditContext> editContext;
    std::shared_ptr<ui::ViewController> host = std::make_shared<ui::ViewController>();
    std::shared_ptr<AnimationEditor> editor;

    explicit RefreshBenchEditor(int layers, std::shared_ptr<Engine> sharedEngine = nullptr) {
        CanvasEngine::IS_TESTING = true;
        engine = sharedEngine ? std::move(sharedEngine) : Engine::make();
        project = engine->projectManager()->library().createProject(
            ProjectConfig{"Bench", {1920, 1080}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
            std::nullopt, true, engine->projectLibraryServices());
        engine->projectManager()->library().openProject(project, engine->projectLibraryServices());
        AnimationClip& clip = *engine->animationClips()->get(project->scenes().front(), project->id());
        for (int i = 0; i < layers; ++i) {
            auto layer = std::make_shared<StandardAnimationLayer>(GUID("BENCHLAYER" + std::to_string(i)));
            clip.layers.add(layer);
            clip.data.animationLayerOrder.push_back(layer->id());
            auto drawing = std::make_shared<AnimationDrawing>(GUID("BENCHDRAWING" + std::to_string(i)), layer->id(), 1, 24);
            clip.drawings.add(drawing);
            layer->drawings.push_back(drawing->id());
            auto square = std::make_shared<VectorLayer>(GUID("BENCHSQUARE" + std::to_string(i)));
            drawing->add(*square);
            clip.layers.add(square);
        }
        window = std::make_shared<ui::Window>(graphics::Size{480, 270}, 2);
        view = std::make_shared<ui::MetalView>(graphics::Rect{{0, 0}, {480, 270}}, GraphicsDevice::shared().device().value());
        window->addSubview(view);
        canvas = Canvas::make(view, engine, {});
        canvas->debug_disableTimersForBenchmark();
        screen = std::make_shared<RefreshBenchScreen>(project);
        screen->engine = engine;
        history = std::make_shared<HistoryManager>(engine->resourceManager(), engine->projectManager(), screen);
        editContext = std::make_shared<ProjectEditContext>(history);
        AnimationEditorOptions options = AnimationEditorOptions::create();
        options.playbackThread = false;
        editor = AnimationEditor::make(project, host, canvas, engine, editContext, std::move(options));
        editor->setDelegate(screen);
        editContext->currentEditor = editor;
        editor->editor()->refresh();
    }
    ~RefreshBenchEditor() {
        editor->endEditingCurrentClipAndDispose();
        history->reset();
        engine->projectManager()->library().closeProject(*project, engine->projectLibraryServices());
        dispatch::drainMainQueue();
        CanvasEngine::IS_TESTING = false;
    }
};

// One pixel layer, for an Editor without a project.
class BenchLayers final : public LayerResolver {
public:
    std::shared_ptr<BaseLayer> getLayer(const GUID& id) const override { return id == layer->id() ? layer : nullptr; }
    std::shared_ptr<PixelLayer> layer = std::make_shared<PixelLayer>(GUID("bench pixel layer"));
};

// The history's host for an Editor without a project: records are disposed with its resources.
class PixelEditDelegate final : public HistoryManagerDelegate {
public:
    UndoDisposeContext createDisposeContext() override { return {resources, resourceManager, nullptr, GUID("bench")}; }
    ProjectEditState getCurrentEditState() override { return {}; }
    std::shared_ptr<Canvas> getCurrentCanvas() override { return canvas; }
    void switchToClipBeforeUndoRedo(const GUID&) override {}
    void setEditStateAfterUndoRedo(const ProjectEditState&) override {}
    void didAddUndoableAction() override {}
    void didUndoCurrentEdits() override {}
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<ProjectResources> resources;
    std::shared_ptr<ResourceManager> resourceManager;
};

// An Editor of one pixel layer on the software GPU, with a history, over the Engine, without a
// project: its layers edited in the format given, pixel layers of the size given.
struct PixelLayerEditor {
    std::shared_ptr<Engine> engine;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(graphics::Size{8, 8}, 1);
    std::shared_ptr<ui::MetalView> view =
        std::make_shared<ui::MetalView>(graphics::Rect{{0, 0}, {8, 8}}, GraphicsDevice::shared().device().value());
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<BenchLayers> layers = std::make_shared<BenchLayers>();
    std::shared_ptr<ProjectResources> resources = std::make_shared<ProjectResources>();
    std::shared_ptr<PixelEditDelegate> delegate = std::make_shared<PixelEditDelegate>();
    std::shared_ptr<HistoryManager> history;
    std::shared_ptr<Editor> editor;

    explicit PixelLayerEditor(TexturePixelFormat format, Int2 pixelLayerSize = {},
                              std::shared_ptr<Engine> withEngine = Engine::make())
        : engine(std::move(withEngine)) {
        CanvasEngine::IS_TESTING = true;  // the canvas's queue runs before flush() returns
        window->addSubview(view);
        canvas = Canvas::make(view, engine, {});
        canvas->debug_disableTimersForBenchmark();
        history = std::make_shared<HistoryManager>(engine->resourceManager(), engine->projectManager(), delegate);
        delegate->canvas = canvas;
        delegate->resources = resources;
        delegate->resourceManager = engine->resourceManager();
        EditorOptions options;
        options.history = history;
        options.pixelFormat = format;
        options.pixelLayerSize = pixelLayerSize;
        editor = Editor::make(engine, canvas, layers, resources, std::move(options), EditorState{});
    }
    ~PixelLayerEditor() {
        history->reset();
        canvas->flush();
        engine->resourceManager()->waitForAllResourceSaveTasks();
        dispatch::drainMainQueue();
    }
    PixelLayerEditor(const PixelLayerEditor&) = delete;
    PixelLayerEditor& operator=(const PixelLayerEditor&) = delete;
};

// A top-level group of `timelineLayers` frame-by-frame layers, each with one drawing holding
// `contentPerDrawing` vector layers: 1 + timelineLayers * (1 + contentPerDrawing) layers.
// onContent sees each content layer with its index in its drawing, once it is in the clip.
inline GUID addGroupTree(AnimationClip& clip, const std::string& name, int timelineLayers, int contentPerDrawing,
                         const std::function<void(VectorLayer&, int)>& onContent = {}) {
    auto group = std::make_shared<GroupLayer>(GUID(name));
    group->name = name;
    clip.layers.add(group);
    clip.data.animationLayerOrder.push_back(group->id());
    clip.markLayerAsAdded(group->id());
    for (int i = 0; i < timelineLayers; ++i) {
        const std::string id = name + ".t" + std::to_string(i);
        auto layer = std::make_shared<StandardAnimationLayer>(GUID(id));
        layer->name = id;
        layer->parentGroupId = group->id();
        group->children.push_back(layer->id());
        clip.layers.add(layer);
        clip.markLayerAsAdded(layer->id());
        auto drawing = std::make_shared<AnimationDrawing>(GUID(id + ".d"), layer->id(), 1, 24);
        clip.drawings.add(drawing);
        layer->drawings.push_back(drawing->id());
        clip.markDrawingAsAdded(drawing->id());
        for (int c = 0; c < contentPerDrawing; ++c) {
            auto content = std::make_shared<VectorLayer>(GUID(id + ".v" + std::to_string(c)));
            drawing->add(*content);
            clip.layers.add(content);
            clip.markLayerAsAdded(content->id());
            if (onContent) onContent(*content, c);
        }
    }
    return group->id();
}

inline const std::filesystem::path& editorBenchRoot() {
    static const std::filesystem::path root = [] {
        auto r = std::filesystem::temp_directory_path() / ("pemlark-editor-refresh-bench-" + std::to_string(::getpid()));
        redirectUserFolders(r);
        return r;
    }();
    return root;
}

}  // namespace pemlark::bench
