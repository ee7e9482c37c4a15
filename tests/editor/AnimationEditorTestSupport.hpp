#pragma once
// The animation editor on a real project: the projects library's fixture (an Engine over
// redirected folders, empty at each test's start), a project created and opened through the
// ProjectManager, a canvas of a headless window drawn by the real renderer, a stepped clock, and a
// headless editor screen that owns the history and the edit context and shows one clip at a time
// through an AnimationEditor. A test opens clips, edits them through the editor and the history,
// undoes, saves, and reopens the project in a fresh Engine.
#include "engine/canvas/Canvas.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/history/HistoryCutShort.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/TimelineScreen.hpp"
#include "engine/gpu/GraphicsDevice.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/MetalView.hpp"
#include "platform/ui/window/ViewController.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/CanvasView.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/SquareShape.hpp"
#include "platform/system/Environment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::test {

// A stored record without its modification date ("LD" of a layer, "lMD" of a drawing), which
// undo and redo set anew.
inline std::string recordWithoutDate(const json::Value& record, std::string_view dateKey) {
    json::Value out = json::Value::object();
    for (const auto& [key, value] : record.members())
        if (key != dateKey) out.set(key, value);
    return out.dump();
}

// A layer's record without its modification date and, for pixel layers, its content date (a redo
// that draws the content again stamps it anew).
inline std::string layerRecordWithoutDates(const json::Value& record) {
    json::Value out = json::Value::object();
    for (const auto& [key, value] : record.members())
        if (key != "LD" && key != "lMD") out.set(key, value);
    return out.dump();
}

// What the clip stores, without modification dates: its data ("data"), every layer ("layer <id>")
// and every drawing ("drawing <id>").
inline std::map<std::string, std::string> storedClipRecords(const AnimationClip& clip) {
    std::map<std::string, std::string> out;
    out["data"] = AnimationClipCoding::encodeData(clip.data).dump();
    for (const auto& [id, layer] : clip.layers) out["layer " + id.text()] = layerRecordWithoutDates(layer->toJson());
    for (const auto& [id, drawing] : clip.drawings)
        out["drawing " + id.text()] = recordWithoutDate(drawing->toJson(), "lMD");
    return out;
}

// A timeline panel that writes down the reasons of each refresh.
class RecordingTimeline final : public TimelineScreen {
public:
    void refresh(RefreshFlags flags) override { refreshes.push_back(flags); }
    std::vector<RefreshFlags> refreshes;
};

// The editor screen as the animation editor and the history see it. It shows one clip at a time;
// an editor it leaves is disposed and kept until the screen goes, since the undo that made it
// switch clips still runs in that editor's Editor.
class EditorScreen final : public HistoryManagerDelegate,
                           public AnimationEditorDelegate,
                           public std::enable_shared_from_this<EditorScreen> {
public:
    EditorScreen(std::shared_ptr<Engine> engine, std::shared_ptr<Project> project, std::shared_ptr<Canvas> canvas)
        : engine(std::move(engine)), project(std::move(project)), canvas(std::move(canvas)) {
        options.playbackThread = false;
    }

    // The history with the screen as its delegate, and the edit context around it.
    void makeHistory() {
        history = std::make_shared<HistoryManager>(engine->resourceManager(), engine->projectManager(),
                                                   weak_from_this());
        editContext = std::make_shared<ProjectEditContext>(history);
    }

    // Opens the clip (none: the edit state's selected clip), leaving the one shown.
    void open(std::optional<AnimationClipHandle> clip = std::nullopt) {
        leave();
        AnimationEditorOptions o = options;
        o.clipHandle = std::move(clip);
        editor = AnimationEditor::make(project, host, canvas, engine, editContext, std::move(o));
        editor->setDelegate(weak_from_this());
        editContext->currentEditor = editor;
        EditStackItem item;
        item.clipHandle = AnimationClipHandle{editor->currentClip()->id()};
        item.lastOpenedFrame = editor->currentFrame();
        if (editContext->editingClips.empty() || editContext->editingClips.back().clipHandle.id != item.clipHandle.id)
            enterClip(editContext->editingClips, std::move(item), false);
        ++opened;
    }
    // Disposes the editor shown.
    void leave() {
        if (!editor) return;
        editor->endEditingCurrentClipAndDispose();
        // The Editor's view leaves the host.
        for (const auto& child : std::vector(host->children())) child->removeFromParent();
        left.push_back(std::move(editor));
    }

    // HistoryManagerDelegate
    UndoDisposeContext createDisposeContext() override {
        return {project->resources(), engine->resourceManager(),
                engine->animationClips(), project->id()};
    }
    ProjectEditState getCurrentEditState() override { return project->editState(); }
    std::shared_ptr<Canvas> getCurrentCanvas() override { return canvas; }
    void switchToClipBeforeUndoRedo(const GUID& clipId) override {
        if (editor && editor->currentClip()->id() == clipId) return;
        switches.push_back(clipId);
        project->mutableEditState().selectedClip = clipId;
        open(AnimationClipHandle{clipId});
    }
    // As the editor's view controller does: the frame first (its change resets the secondary
    // selection), then the stored state.
    void setEditStateAfterUndoRedo(const ProjectEditState& state) override {
        if (editor) editor->setCurrentFrame(state.currentFrame);
        ProjectEditState applied = state;
        applied.currentFrame = project->editState().currentFrame;
        project->setEditState(std::move(applied));
        if (!editor) return;
        updateEditorSelectedLayer(*editor);
    }
    void didAddUndoableAction() override {
        if (editor) editor->onDidAddUndoableAction();
    }
    void didUndoCurrentEdits() override {
        if (editor) editor->editor()->setNeedsRefresh(RefreshFlags::undoOrRedo);
    }
    void didEndContinuousEdits() override {
        if (editor) editor->editor()->setNeedsRefresh(RefreshFlags::endContinuousInteraction);
    }

    // AnimationEditorDelegate
    void edit(const AnimationClipHandle& clip, bool pushOnStack, std::optional<int64_t> newFrame, const Transform&,
              const std::optional<EditStackParentContext>& parentContext) override {
        EditStackItem item;
        item.clipHandle = clip;
        item.lastOpenedFrame = newFrame.value_or(1);
        if (parentContext) item.parentContext = *parentContext;
        enterClip(editContext->editingClips, std::move(item), pushOnStack);
        if (newFrame) project->mutableEditState().currentFrame = *newFrame;
        open(clip);
    }
    void historyWasCutShort(const HistoryCut& cut) override { cuts.push_back(cut); }

    std::shared_ptr<Engine> engine;
    std::shared_ptr<Project> project;
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<ui::ViewController> host = std::make_shared<ui::ViewController>();
    std::shared_ptr<HistoryManager> history;
    std::shared_ptr<ProjectEditContext> editContext;
    AnimationEditorOptions options = AnimationEditorOptions::create();
    std::shared_ptr<AnimationEditor> editor;
    std::vector<std::shared_ptr<AnimationEditor>> left;
    std::vector<GUID> switches;
    // What the editor told of its history cut short, in order.
    std::vector<HistoryCut> cuts;
    int opened = 0;
};

class AnimationEditorFixture : public librarytest::LibraryFixture {
protected:
    // The window in points; the canvas has twice as many pixels each way.
    static constexpr double POINTS_W = 64, POINTS_H = 48, SCALE = 2;

    void SetUp() override {
        LibraryFixture::SetUp();
        CanvasEngine::IS_TESTING = true;
        Alert::alertsEnabled = false;
        // No quick guide over the fresh editor screen: it would take the touches.
        system::setEnvironmentValue("FMH_SKIP_ONBOARDING", "1");
        dispatch::drainMainQueue();
        window = std::make_shared<ui::Window>(graphics::Size{POINTS_W, POINTS_H}, SCALE);
        project = library().createProject(
            ProjectConfig{"Film", {128, 96}, 12, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
            std::nullopt, true, services());
        ASSERT_TRUE(project);
        library().openProject(project, services());
        makeScreen();
    }
    void TearDown() override {
        closeScreen();
        if (project) library().closeProject(*project, services());
        project.reset();
        window.reset();
        dispatch::drainMainQueue();
        Alert::alertsEnabled = true;
        CanvasEngine::IS_TESTING = false;
        system::setEnvironmentValue("FMH_SKIP_ONBOARDING", std::nullopt);
        LibraryFixture::TearDown();
    }

    // A canvas in the window, a screen with its history, its host view in the window; the
    // editor is not opened yet.
    void makeScreen() {
        // Frames are drawn at once: the window is not being resized.
        engine->setLastWindowSizeChangeDate(Date(0));
        view = test::addCanvasView(*window, {POINTS_W, POINTS_H});
        canvas = Canvas::make(view, engine, {});
        screen = std::make_shared<EditorScreen>(engine, project, canvas);
        screen->makeHistory();
        screen->host->view()->setFrame(graphics::Rect{{0, 0}, {POINTS_W, POINTS_H}});
        window->addSubview(screen->host->view());
    }
    void closeScreen() {
        if (!screen) return;
        screen->leave();
        screen->history->reset();
        screen->editContext->currentEditor.reset();
        screen.reset();
        canvas.reset();
        if (view) view->removeFromSuperview();
        view.reset();
        dispatch::drainMainQueue();
    }

    // The editor of the edit state's clip (or of the given one).
    AnimationEditor& open(std::optional<AnimationClipHandle> clip = std::nullopt) {
        screen->open(std::move(clip));
        return *screen->editor;
    }
    [[nodiscard]] AnimationEditor& editor() const { return *screen->editor; }
    [[nodiscard]] AnimationClip& clip() const { return *screen->editor->currentClip(); }
    [[nodiscard]] ProjectEditState& state() const { return project->mutableEditState(); }
    [[nodiscard]] HistoryManager& history() const { return *screen->history; }

    // Saves as the app does on leaving, closes the project and opens it again from disk in a
    // fresh Engine, with a new screen (the editor not opened).
    void reopen() {
        ASSERT_TRUE(editor().saveUnsavedChanges());
        closeScreen();
        const GUID id = project->id();
        library().closeProject(*project, services());
        project.reset();
        EXPECT_TRUE(finishThumbnailRefresh(*engine));
        engine.reset();
        engine = Engine::make();
        library().loadProjects();
        project = library().getProject(id);
        ASSERT_TRUE(project);
        library().openProject(project, services());
        makeScreen();
    }

    // Steps the clock and runs what became due on the main queue.
    void wait(double seconds) {
        testkit::advanceAndDrainSeconds(clock, seconds);
    }
    // Steps the clock a display frame at a time until done() holds, at most `frames` frames;
    // whether it came to hold.
    bool waitUntil(const std::function<bool()>& done, int frames = 30) {
        for (int i = 0; i < frames && !done(); ++i) wait(1.0 / 60);
        return done();
    }

    // --- Content, stored as an edit would store it -----------------------------------------
    // A frame-by-frame layer on top of the timeline, with drawings over the frame ranges.
    std::shared_ptr<StandardAnimationLayer> addTimelineLayer(AnimationClip& c, const std::string& name,
                                                             std::vector<std::pair<int64_t, int64_t>> ranges = {}) {
        auto layer = std::make_shared<StandardAnimationLayer>(GUID(name));
        layer->name = name;
        c.layers.add(layer);
        c.data.animationLayerOrder.push_back(layer->id());
        c.markLayerAsAdded(layer->id());
        for (const auto& [start, end] : ranges) addDrawing(c, *layer, name + "." + std::to_string(start), start, end);
        return layer;
    }
    // A group layer on top of the open clip's timeline, outside any drawing.
    std::shared_ptr<GroupLayer> addGroup(const std::string& id) {
        auto layer = std::make_shared<GroupLayer>(GUID(id));
        layer->name = id;
        clip().layers.add(layer);
        clip().data.animationLayerOrder.push_back(layer->id());
        clip().markLayerAsAdded(layer->id());
        return layer;
    }
    std::shared_ptr<AnimationDrawing> addDrawing(AnimationClip& c, StandardAnimationLayer& layer, const std::string& id,
                                                 int64_t start, int64_t end) {
        auto drawing = std::make_shared<AnimationDrawing>(GUID(id), layer.id(), start, end);
        c.drawings.add(drawing);
        layer.drawings.push_back(drawing->id());
        c.markDrawingAsAdded(drawing->id());
        c.markLayerAsUpdated(layer.id());
        return drawing;
    }
    // A vector layer on top of the drawing holding a filled square (world units), or none.
    std::shared_ptr<VectorLayer> addSquare(AnimationClip& c, AnimationDrawing& drawing, const std::string& id,
                                           std::optional<Rect> square = std::nullopt) {
        auto layer = std::make_shared<VectorLayer>(GUID(id));
        if (square) layer->shapes.push_back(squareShape(*square));
        drawing.add(*layer);
        c.layers.add(layer);
        c.markLayerAsAdded(layer->id());
        c.markDrawingAsUpdated(drawing.id());
        return layer;
    }
    static VectorLayerShape squareShape(const Rect& r) { return test::squareShape(r, Fill::color({1, 0, 0, 1})); }

    // The screen point of a world point on the canvas.
    [[nodiscard]] Float2 screenPointOf(Float2 world) const {
        return canvas->canvasToScreen() * (canvas->worldToCanvas() * world);
    }
    // World units are canvas pixels, at once.
    void showWorldAsCanvasPixels() {
        Transform t;
        canvas->setWorldFlipToCanvas(t, false, 0);
    }

    dispatch::ManualClock clock;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::MetalView> view;
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<Project> project;
    std::shared_ptr<EditorScreen> screen;
};

}  // namespace pemlark::test
