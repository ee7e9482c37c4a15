// The clip's frame markers, the one fill-reference layer of a scope, the
// thumbnail frame, and undoable edits of project fields.
#include "engine/editor/commands/Markers.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/editor/commands/EditProjectAction.hpp"
#include "engine/editor/commands/MarkerRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <algorithm>

namespace pemlark {

// Changes markers, the fill reference and the thumbnail frame of the editor's current clip, each
// as one named undo step when the editor has a history. The functions share no state beyond the
// clip and that history. Each opens the step, registers the clip data or edits layer properties,
// then closes the step at the end, so the early refusals have to come before it is opened. Without
// a history the same changes are still made, just not recorded.
bool editMarker(AnimationEditor& editor, const EditMarkerAction& action) {
    if (action.markerIndex < 0) return false;
    auto& markers = editor.currentClip()->data.markers;
    const auto index = size_t(action.markerIndex);
    if (const auto& marker = action.marker) {
        if (marker->startFrame < 1 || marker->endFrame < marker->startFrame) return false;
        // Both ends of a range belong to it, so touching frames count as an overlap: 5 to 8 is
        // refused beside 8 to 10 but accepted beside 9 to 10. The marker being replaced is
        // skipped, or it would block its own resize.
        for (size_t i = 0; i < markers.size(); ++i)
            if (i != index && marker->endFrame >= markers[i].startFrame && markers[i].endFrame >= marker->startFrame)
                return false;
    }
    const auto history = editor.history();
    if (history) {
        history->beginEdits();
        history->setEditName(EditMarkerAction::LOCALIZATION_KEY);
        history->registerClipDataChange(editor.currentClip()->data);
    }
    if (action.marker) {
        if (index < markers.size()) markers[index] = *action.marker;
        else markers.push_back(*action.marker);
    } else if (index < markers.size()) {
        // An index past the end removes nothing, yet the call still returns true.
        markers.erase(markers.begin() + int64_t(index));
    }
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.editor()->setNeedsRefresh(RefreshFlags::changeUILayout);
    if (history) history->endEdits();
    return true;
}

// Toggles the flag on the given layer and clears it on the others of its scope: its drawing's
// layers, or the timeline's when it has no drawing. With A set, choosing B clears A and sets B;
// choosing B again leaves none set.
void setFillReference(AnimationEditor& editor, const ChangeFillReferenceAction& action) {
    const auto layer = editor.currentClip()->layers[action.layer];
    if (!layer) return;
    const auto history = editor.history();
    if (history) {
        history->beginEdits();
        history->setEditName(ChangeFillReferenceAction::LOCALIZATION_KEY);
    }
    std::vector<GUID> scope;
    bool inClip = true;
    if (layer->drawingId) {
        if (const auto drawing = editor.currentClip()->getDrawing(*layer->drawingId)) scope = drawing->layers;
        else inClip = false;
    } else {
        scope = editor.currentClip()->data.animationLayerOrder;
    }
    if (inClip) {
        const auto& fillReference = baseLayerProperties().fillReference;
        for (const GUID& id : flatten(scope, *editor.currentClip(), false)) {
            if (id == layer->id()) continue;
            if (const auto other = editor.currentClip()->layers[id]; other && other->fillReference)
                edit(*editor.editor(), "", *other, fillReference, false);
        }
        edit(*editor.editor(), "", *layer, fillReference, !layer->fillReference);
        editor.editor()->setNeedsRefresh(RefreshFlags::modifyLayerProperty);
        editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    }
    if (history) history->endEdits();
}

void setThumbnailFrame(AnimationEditor& editor, int64_t frame) {
    const auto history = editor.history();
    if (history) {
        history->beginEdits();
        history->setEditName("action.set_thumb_frame");
        history->registerClipDataChange(editor.currentClip()->data);
    }
    // Frames below 2, zero and negatives included, become frame 1.
    editor.currentClip()->data.thumbFrame = frame < 2 ? 1 : frame;
    editor.currentClip()->setLastModifiedDate(Date::now());
    const auto& scenes = editor.project()->scenes();
    const AnimationClipHandle handle = editor.currentClip()->getHandle();
    // A clip that is one of the project's scenes also becomes the project's thumbnail clip, within
    // the same step.
    if (std::find(scenes.begin(), scenes.end(), handle) != scenes.end())
        editProjectBody(editor, projectThumbClipProperty(), std::optional<AnimationClipHandle>(handle));
    if (history) history->endEdits();
}

}  // namespace pemlark
