/*
 * Loads the open project with layers, text, strokes, symbols and effects by calling the editor's
 * command functions, and hands its textures to a consistency check. The stress tests keep no list
 * of what they made: the project's edit state, with its selected layer, selected drawing and
 * current frame, carries the result of one command to the next. So the order of calls matters, and
 * the selection is read again after a command that may have moved it. The two resource functions
 * share one routine and differ only in its repair flag. Every public function that takes an editor
 * returns without effect when no project is open.
 */
#include "engine/ui/debug/DebugProjectActions.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Copy.hpp"
#include "engine/editor/commands/Effects.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Paste.hpp"
#include "engine/editor/commands/SymbolRecords.hpp"
#include "engine/editor/commands/Symbols.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/ui/debug/DebugContentActions.hpp"
#include "engine/ui/debug/DebugPanel.hpp"

#include <limits>
#include <unordered_set>

namespace pemlark::debugactions {
namespace {

// The symbol test runs its step 10 x 20 = 200 times, moving on by one frame after every 20.
constexpr int SYMBOL_STRESS_LAYERS = 10;
constexpr int SYMBOL_STRESS_STEPS = 20;
constexpr int MANY_SYMBOLS_FRAMES = 1000;

// Needs an open project, which the caller has checked; without a selected layer the step does
// nothing. Otherwise it duplicates that layer, adds either a text layer or a brush stroke at even
// odds, and turns whichever layer is then selected into a symbol.
void symbolStep(AnimationEditor& editor, PencilInputGestureRecognizer* recognizer) {
    const std::optional<GUID> selected = editor.project()->editState().selectedAnimationLayer;
    if (!selected) return;
    duplicateLayer(editor, DuplicateLayerAction{{*selected}});
    if (randomInt(0, 1) == 1) {
        printLine("DBG: Text");
        AddLayerInDrawingAction text;
        text.layerType = LayerType::text;
        // Writing the layer's own id into the text makes each text layer's content different.
        text.configureNewLayer = [](BaseLayer& layer) {
            if (auto* t = layerAs<TextLayer>(&layer)) t->text = "Flickmoth: " + layer.id().text();
        };
        text.insertionIndex = std::numeric_limits<int64_t>::max();
        text.selectNewLayer = true;
        (void)addLayer(editor, text);
    } else {
        printLine("DBG: Brush");
        if (const std::shared_ptr<Editor>& ed = editor.editor()) {
            ed->setSelectedTool(ToolType::brush);
            drawRandomStroke(*ed, recognizer);
        }
    }
    if (editor.editor()) editor.editor()->refresh();
    // Read afresh, since the id taken at the top may no longer be the selected one: the text
    // branch asks for its new layer to be selected.
    if (const std::optional<GUID> layer = editor.project()->editState().selectedAnimationLayer)
        (void)createSymbolFromLayers(editor, std::make_shared<CreateSymbolFromLayersAction>(std::unordered_set<GUID>{*layer}));
}

void checkTextures(AnimationEditor& editor, bool repair) {
    const std::shared_ptr<Project>& project = editor.project();
    if (!project || !project->resources() || !editor.engine() || !editor.engine()->animationClips()) return;
    // The pixel layers an undo or a redo brings back own their textures still.
    std::unordered_set<GUID> heldByHistory;
    const std::shared_ptr<HistoryManager> history = editor.history();
    if (history) history->deletedPixelLayerIds(heldByHistory);
    // Without a history the check gets null, not an empty set, which keeps "no history" distinct
    // from "a history that holds no deleted pixel layers".
    project->resources()->checkSharedTextureConsistency(*editor.engine()->animationClips(), project->id(),
                                                        ProjectPaths::projectFolderPath(project->id()),
                                                        history ? &heldByHistory : nullptr, repair);
}

}  // namespace

std::string effectTypeTitle(LayerType type) { return localized(localizationKey(type)); }

void addEffectToAllDrawingLayers(AnimationEditor& editor, LayerType type) {
    const std::shared_ptr<AnimationClip>& clip = editor.currentClip();
    const std::optional<GUID> selected = editor.project() ? editor.project()->editState().selectedDrawing : std::nullopt;
    if (!clip || !selected) return;
    const std::shared_ptr<AnimationDrawing> drawing = clip->drawings[*selected];
    if (!drawing) return;
    // The ids are gathered once, before the first effect is added, while each layer is looked up
    // in the current clip at its turn; an id that yields no layer is skipped.
    for (const GUID& id : flatten(drawing->layers, *clip, false))
        if (const std::shared_ptr<BaseLayer> layer = editor.currentClip()->layers[id]) (void)addEffect(editor, type, *layer);
}

void symbolHeavyStressTest(AnimationEditor& editor) {
    if (!editor.project()) return;
    const std::shared_ptr<Editor>& ed = editor.editor();
    // Held here for the whole run because the steps receive only a raw pointer. It is null when
    // there is no editor or canvas, and the test still runs.
    const std::shared_ptr<PencilInputGestureRecognizer> recognizer =
        ed && ed->canvas() ? ed->canvas()->pencilInputRecognizer() : nullptr;
    // Each round starts from a new standard layer, selected so that the first step has it to work
    // on.
    for (int n = 0; n < SYMBOL_STRESS_LAYERS; ++n) {
        AddLayerAction add;
        add.layerType = LayerType::standard;
        add.insertionIndex = std::numeric_limits<int64_t>::max();
        add.selectNewLayer = true;
        (void)addLayer(editor, add);
        for (int k = 0; k < SYMBOL_STRESS_STEPS; ++k) symbolStep(editor, recognizer.get());
        editor.setCurrentFrame(editor.project()->editState().currentFrame + 1);
    }
}

// Copies the selected drawing once, then pastes it 1000 times. The frame moves on before each
// paste, so the source's frame is not the first target: from frame 3 the loop asks for 4, 5 and so
// on. The selection is read after the paste to pick the drawing that becomes a symbol.
void manySymbolsAndFrames(AnimationEditor& editor) {
    if (!editor.project()) return;
    const std::optional<GUID> drawing = editor.project()->editState().selectedDrawing;
    if (!drawing) return;
    copyDrawings(editor, {*drawing});
    for (int n = 0; n < MANY_SYMBOLS_FRAMES; ++n) {
        editor.setCurrentFrame(editor.project()->editState().currentFrame + 1);
        pasteDrawings(editor);
        if (editor.editor()) editor.editor()->refresh();
        if (const std::optional<GUID> now = editor.project()->editState().selectedDrawing)
            (void)createSymbolFromDrawing(editor, std::make_shared<CreateSymbolFromDrawingAction>(*now));
    }
}

void scanProjectResources(AnimationEditor& editor) { checkTextures(editor, false); }

void fixProjectResourceWarnings(AnimationEditor& editor) { checkTextures(editor, true); }

void printProjectFolderURL(AnimationEditor& editor) {
    if (!editor.project()) return;
    const std::filesystem::path folder = ProjectPaths::rootProjectsDir() / (editor.project()->id().text() + "/");
    printLine("file://" + folder.string());
}

}  // namespace pemlark::debugactions
