#pragma once
// What the animation editor's families and the command families (editor/commands/) need of its
// private state: the state each family keeps in the editor, the delegates the Editor and the
// playback controller reach it through, the asynchronous edit slot, the active-state steps, the
// undo of snapshot edits, and the registration of the families' undo handlers. Included by the
// editor's own files and the command families only.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationPlaybackController.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/EditorDelegate.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/model/Forward.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pemlark {

class AnimationEditorThumbnailSource;

// The playback controller's delegate: the editor's side of playing (AnimationEditor+Playback.cpp).
// Holds the editor weakly, as the controller holds it, so nothing reaches an editor being
// destroyed.
class AnimationEditorPlaybackDelegate final : public AnimationPlaybackControllerDelegate {
public:
    explicit AnimationEditorPlaybackDelegate(std::weak_ptr<AnimationEditor> editor) : mEditor(std::move(editor)) {}
    void playbackControllerDidBeginPlaying() override;
    void playbackControllerDidStop() override;
    void playbackControllerDidChange(int64_t currentFrame) override;
    void fitCanvasToVisibleArea(Canvas& canvas) override;
    void renderSymbolBackgroundContextIfNecessary(LayerRenderContext& context, RenderMode renderMode,
                                                  RenderQueue& queue) override;

private:
    std::weak_ptr<AnimationEditor> mEditor;
};

// The Editor's delegate: the drawing the tools work in, the editor frame and a drawing for a tool
// that starts where there is none (AnimationEditor+Render.cpp). Holds the editor weakly.
class AnimationEditorRenderDelegate final : public EditorDelegate {
public:
    explicit AnimationEditorRenderDelegate(std::weak_ptr<AnimationEditor> editor) : mEditor(std::move(editor)) {}
    [[nodiscard]] std::shared_ptr<AnimationDrawing> getDrawing(Editor& editor) override;
    CanvasDelegateRenderResultInfo editorRender(
        Canvas& canvas, RenderQueue& queue, const std::optional<AnimationRenderOverride>& layerRenderOverride) override;
    void tryEditorCreateDrawing(const std::shared_ptr<PlaceholderLayer>& placeholder) override;

private:
    std::weak_ptr<AnimationEditor> mEditor;
};

struct AnimationEditorInternals {
    // Selection (AnimationEditor.cpp): the drawing layer last selected in each drawing.
    std::unordered_map<GUID, GUID> selectedDrawingLayersPerDrawing;
    std::vector<GUID> selectedDrawingLayerOrder;  // the map's keys, oldest entry first
    // Playback (AnimationEditor+Playback.cpp).
    std::optional<int64_t> previousFrameBeforePlay;
    std::shared_ptr<AnimationEditorPlaybackDelegate> playbackDelegate;
    // Render (AnimationEditor+Render.cpp).
    std::shared_ptr<AnimationEditorRenderDelegate> renderDelegate;
    std::optional<AffineTransform> selectedLayerParentToWorldForRendering;
    std::unique_ptr<LayersBelowCache> layersBelow;
    bool reusesLayersBelow = true;
    // Life cycle (AnimationEditor+Lifecycle.cpp): the backup timer, the observed notifications, and
    // the editor as the thumbnail manager sees it, which the manager holds weakly from
    // construction until the clip is left.
    std::shared_ptr<ui::Timer> backupTimer;
    AutoremovedObservers observations;
    std::shared_ptr<AnimationEditorThumbnailSource> thumbnailSource;
    // The commands' asynchronous edit (a merge or rasterizing behind a progress screen).
    std::shared_ptr<dispatch::MainTask> currentAsyncEditTask;

    AnimationEditorInternals();
    ~AnimationEditorInternals();
};

struct AnimationEditorAccess {
    [[nodiscard]] static AnimationEditorInternals& internals(const AnimationEditor& editor) { return *editor.mInternals; }
    [[nodiscard]] static std::shared_ptr<dispatch::MainTask>& currentAsyncEditTask(AnimationEditor& editor) {
        return editor.mInternals->currentAsyncEditTask;
    }
    // The render data set of the current frame as held, not brought up to date.
    [[nodiscard]] static const std::shared_ptr<RenderDataSet>& renderDataHandle(const AnimationEditor& editor) {
        return editor.mRenderData;
    }
    // The steps of setEditorActive without its early return.
    static void applyEditorActive(AnimationEditor& editor, bool active) { editor.applyEditorActive(active); }
};

inline AnimationEditorInternals& internalsOf(const AnimationEditor& editor) { return AnimationEditorAccess::internals(editor); }

// The clip's modified date set (and the clip of a history step) (AnimationEditor+Undo.cpp).
void markClipModified(AnimationEditor& editor, AnimationClip& clip);
// Registers the undo and redo of the snapshot edits and of the command families' records
// (AnimationEditor+Undo.cpp).
void registerUndoRedoCallbacks(AnimationEditor& editor);
// The onion skin the render data of a frame are made with: the edit state's while the clip's
// switch is on (AnimationEditor+Render.cpp).
[[nodiscard]] std::optional<OnionSkin> onionSkinForRenderData(const AnimationEditor& editor);
// Registers the editor with the engine's thumbnail manager, whose refreshes then read its clip
// (AnimationEditor+Lifecycle.cpp).
void registerWithThumbnails(AnimationEditor& editor);

// The handlers of snapshot records (AnimationEditor+Undo.cpp): the body on the edit's clip (none:
// the current one); the clips a step names are loaded before it runs, so one that cannot be
// loaded here ends the program.
void undoGenericEdit(AnimationEditor& editor, GenericEdit& edit);
void redoGenericEdit(AnimationEditor& editor, GenericEdit& edit);
// One direction of a snapshot record on the given clip, then the whole canvas re-rendered and
// the animation refreshed.
void undoGenericEditBody(AnimationEditor& editor, GenericEdit& edit, AnimationClip& clip);
void redoGenericEditBody(AnimationEditor& editor, GenericEdit& edit, AnimationClip& clip);
// The clip a snapshot record applies to.
[[nodiscard]] std::shared_ptr<AnimationClip> clipOfGenericEdit(AnimationEditor& editor, const GenericEdit& edit);
void finishGenericEdit(AnimationEditor& editor, AnimationClip& clip);

// Registers the undo and redo of the command families' records with the editor's history; called
// by the editor whenever it registers its callbacks (commands/UndoHandlers.cpp).
void registerCommandHandlers(AnimationEditor& editor);

}  // namespace pemlark
