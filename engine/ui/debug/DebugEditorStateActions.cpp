/*
 * Reads and changes editor state for the debug buttons: it turns the current selection into texts,
 * makes the backup reminder due, resets quick guides, trims undo history and swaps placeholder
 * layers for squares. Both placeholder runs are coroutines that find their layers through
 * placeholderIn and replace them through replacePlaceholderWithSquare, yielding to the main queue
 * after a replacement. The entry points taking a panel start such a run and dismiss the panel,
 * while the run itself keeps hold of the editor and not of the panel.
 */
#include "engine/ui/debug/DebugEditorStateActions.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorActiveStateActions.hpp"
#include "engine/editor/toolhost/EditorPlaceholders.hpp"
#include "engine/foundation/AssertionSwitches.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/placeholder/PlaceholderLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/ui/debug/DebugPanel.hpp"
#include "platform/dispatch/MainTask.hpp"

#include <algorithm>
#include <vector>

namespace pemlark::debugactions {
namespace {

constexpr int64_t DEBUG_HISTORY_KEPT = 10;
constexpr float DEBUG_SQUARE_SIDE = 100;

// An unset id becomes an empty text, so the callers can join or show the result without testing
// it.
std::string idText(const std::optional<GUID>& id) { return id ? id->text() : std::string(); }

// The placeholder of the clip under that id, or none.
std::shared_ptr<PlaceholderLayer> placeholderIn(const AnimationClip& clip, const GUID& id) {
    // The result is tested for null first, because typeid on a dereferenced null pointer throws.
    std::shared_ptr<BaseLayer> layer = clip.layers[id];
    // An exact type match: a class derived from PlaceholderLayer is refused too, and after this
    // test the static cast cannot meet another type.
    if (!layer || typeid(*layer) != typeid(PlaceholderLayer)) return nullptr;
    return std::static_pointer_cast<PlaceholderLayer>(layer);
}

// Both runs begin on the main queue after the action returns, as a task started by the button.
dispatch::MainTask replaceInDrawing(std::shared_ptr<AnimationDrawing> drawing, std::weak_ptr<AnimationEditor> weak) {
    // Drawing and weak pointer are taken by value, so they live in the coroutine frame and stay
    // valid across each suspension.
    co_await dispatch::yield();
    for (const GUID& id : drawing->layers) {
        // Locked and checked again for each id, since the clip or the editor can change while the
        // run is suspended. A failed check skips that id and the loop goes on without yielding.
        const std::shared_ptr<AnimationEditor> ae = weak.lock();
        if (!ae || !ae->currentClip() || !ae->editor()) continue;
        const std::shared_ptr<PlaceholderLayer> placeholder = placeholderIn(*ae->currentClip(), id);
        if (!placeholder) continue;
        replacePlaceholderWithSquare(*placeholder, *ae->editor());
        // Reached after a replacement only: a drawing of five layers with two placeholders gives
        // up the queue twice here, not five times.
        co_await dispatch::yield();
    }
}

// The lock is taken once, after the first yield, and then held until the run ends, so the
// animation editor stays alive through all the drawings.
dispatch::MainTask replaceInAllDrawings(std::weak_ptr<AnimationEditor> weak) {
    co_await dispatch::yield();
    const std::shared_ptr<AnimationEditor> ae = weak.lock();
    if (!ae || !ae->currentClip()) co_return;
    // A copied list, because the replacements and the yields between them may change the clip's
    // map while the run is still walking it.
    std::vector<std::shared_ptr<AnimationDrawing>> drawings;
    for (const auto& [id, drawing] : ae->currentClip()->drawings) drawings.push_back(drawing);
    // Sorted so the playhead moves forward through the clip; drawings with the same start keep
    // their map order. Starts 12, 0, 12 are visited as 0, 12, 12.
    std::stable_sort(drawings.begin(), drawings.end(), [](const auto& a, const auto& b) { return a->start < b->start; });
    for (const std::shared_ptr<AnimationDrawing>& drawing : drawings) {
        // The playhead moves before the layers are looked at, so it also lands on drawings that
        // hold no placeholder.
        ae->setCurrentFrame(drawing->start);
        for (const GUID& id : drawing->layers) {
            if (!ae->currentClip() || !ae->editor()) continue;
            const std::shared_ptr<PlaceholderLayer> placeholder = placeholderIn(*ae->currentClip(), id);
            if (!placeholder) continue;
            replacePlaceholderWithSquare(*placeholder, *ae->editor());
            co_await dispatch::yield();
        }
    }
}

}  // namespace

// Two sources feed the result: the project's edit state gives drawing, animation layer and effect,
// the tool host gives the drawing layer. A missing clip or tool host blanks just its own text.
DebugIds debugIds(const AnimationEditor* editor) {
    if (!editor || !editor->project()) return {};
    const ProjectEditState& state = editor->project()->editState();
    DebugIds ids;
    ids.project = editor->project()->id().text();
    ids.clip = editor->currentClip() ? editor->currentClip()->id().text() : std::string();
    ids.drawingLayer = editor->editor() ? idText(editor->editor()->selectedLayer()) : std::string();
    ids.drawing = idText(state.selectedDrawing);
    ids.animationLayer = idText(state.selectedAnimationLayer);
    ids.effect = idText(state.selectedEffect);
    return ids;
}

void printIds(AnimationEditor& editor) {
    if (!editor.project()) return;
    const DebugIds ids = debugIds(&editor);
    printLine("project: " + ids.project);
    printLine("drawing layer: " + ids.drawingLayer);
    printLine("drawing: " + ids.drawing);
    printLine("animation layer : " + ids.animationLayer);
    printLine("effect : " + ids.effect);
}

void showBackupReminder(AnimationEditor& editor) {
    const std::shared_ptr<EditorEngine>& engine = editor.engine();
    if (!engine || !editor.project()) return;
    const std::shared_ptr<Preferences> preferences = engine->preferences();
    if (!preferences) return;
    // One past the interval, so the reminder is due whether the check asks for reaching or for
    // exceeding it: an interval of 15 stores 16. This must come before the call below, which
    // decides on the stored value.
    editor.project()->setMinutesOpenSinceLastBackupNotification(preferences->backup().shortBackupInterval + 1);
    showBackupNotificationIfNeeded(editor);
}

void resetAllOnboardings(AnimationEditor& editor) {
    const std::shared_ptr<EditorEngine>& engine = editor.engine();
    if (const std::shared_ptr<Preferences> preferences = engine ? engine->preferences() : nullptr)
        preferences->setAlreadyShownQuickGuides(Preferences::QuickGuideOptions{});
}

void releaseHistoryMemory(AnimationEditor& editor) {
    const std::shared_ptr<HistoryManager> history = editor.editor() ? editor.editor()->history() : nullptr;
    if (history) history->trimHistory(DEBUG_HISTORY_KEPT);
}

// The id is the caller's choice: given the placeholder's own id, the square can stand wherever
// that id is referred to.
std::shared_ptr<PathLayer> squareReplacement(const GUID& id) {
    auto square = std::make_shared<PathLayer>(id);
    square->fill = Fill::color(RGBAColor::black);
    Path::Subpath subpath;
    // Closing supplies the fourth edge, from (0, 100) back to (0, 0), so four points are enough.
    // Their control offsets are zero, which keeps the edges straight.
    subpath.closed = true;
    for (const Float2 p : {Float2{0, 0}, Float2{DEBUG_SQUARE_SIDE, 0}, Float2{DEBUG_SQUARE_SIDE, DEBUG_SQUARE_SIDE},
                           Float2{0, DEBUG_SQUARE_SIDE}})
        subpath.controlPoints.push_back(PathControlPoint{p, {0, 0}, {0, 0}});
    square->path.subpaths = {std::move(subpath)};
    return square;
}

void replacePlaceholderWithSquare(const PlaceholderLayer& placeholder, Editor& editor) {
    const std::shared_ptr<PathLayer> square = squareReplacement(placeholder.id());
    // Must be cleared before the replacement. It is a global switch and is not set back here, so
    // it stays false for later undo groups too.
    ASSERT_UNDO_GROUP_HAS_NAME = false;
    (void)replacePlaceholder(editor, std::make_shared<ReplacePlaceholderAction>(placeholder, square));
}

void replacePlaceholdersInCurrentDrawing(DebugViewController& panel) {
    const std::shared_ptr<AnimationEditor> ae = panel.editor.lock();
    if (!ae || !ae->editor() || !ae->currentClip()) return;
    const std::optional<GUID>& selected = ae->editor()->selectedLayer();
    const std::shared_ptr<BaseLayer> layer = selected ? ae->currentClip()->layers[*selected] : nullptr;
    // A selected layer that belongs to no drawing ends the action here, with the panel still open.
    if (!layer || !layer->drawingId) return;
    std::shared_ptr<AnimationDrawing> drawing = ae->currentClip()->drawings[*layer->drawingId];
    if (!drawing) return;
    (void)replaceInDrawing(std::move(drawing), ae);
    panel.dismiss(true);
}

// Checks nothing itself: the run tests editor and clip after its first yield, by which time the
// panel has already been dismissed.
void replacePlaceholdersInAllDrawings(DebugViewController& panel) {
    (void)replaceInAllDrawings(panel.editor);
    panel.dismiss(true);
}

}  // namespace pemlark::debugactions
