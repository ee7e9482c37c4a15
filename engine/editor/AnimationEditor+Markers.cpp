// AnimationEditor: the clip's frame markers, the one fill-reference layer of a scope, the
// thumbnail frame, and undoable edits of project fields.
#include "engine/canvas/Canvas.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/ClipRecords.hpp"
#include "engine/editor/EditProjectAction.hpp"
#include "engine/editor/HistoryManager.hpp"
#include "engine/editor/toolhost/EditAction.hpp"
#include "engine/model/layers/BaseLayer+Properties.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <algorithm>

namespace pemlark {

// Changes the current clip's markers, its thumbnail frame and the fill-reference flag of its
// layers, each inside one beginEdits/endEdits pair when a history exists. Where clip data changes,
// it is registered before being overwritten, so the history sees the old state. Without a history
// the changes are still made. A refused marker returns before the pair is opened, so nothing is
// left to close.
bool AnimationEditor::editMarker(const EditMarkerAction& action) {
    if (action.markerIndex < 0) return false;
    auto& markers = mCurrentClip->data.markers;
    const auto index = size_t(action.markerIndex);
    if (const auto& marker = action.marker) {
        if (marker->startFrame < 1 || marker->endFrame < marker->startFrame) return false;
        // Both ends of a marker belong to it, so 1-5 and 5-8 collide while 1-5 and 6-8 may stand
        // side by side. The marker being replaced is left out, or it would block its own move.
        for (size_t i = 0; i < markers.size(); ++i)
            if (i != index && marker->endFrame >= markers[i].startFrame && markers[i].endFrame >= marker->startFrame)
                return false;
    }
    const auto history = this->history();
    if (history) {
        history->beginEdits();
        history->setEditName(EditMarkerAction::LOCALIZATION_KEY);
        history->registerClipDataChange(mCurrentClip->data);
    }
    // A marker with an index inside the list replaces that entry; any larger index appends at the
    // end. No marker means removal, and an index past the end then removes nothing.
    if (action.marker) {
        if (index < markers.size()) markers[index] = *action.marker;
        else markers.push_back(*action.marker);
    } else if (index < markers.size()) {
        markers.erase(markers.begin() + int64_t(index));
    }
    mEditor->setNeedsRefresh(RefreshFlags::modifyAnimation);
    mEditor->setNeedsRefresh(RefreshFlags::changeUILayout);
    if (history) history->endEdits();
    return true;
}

// Toggles the flag on the given layer and switches it off on the others in its scope, so at most
// one flag stays on there.
void AnimationEditor::setFillReference(const ChangeFillReferenceAction& action) {
    const auto layer = mCurrentClip->layers[action.layer];
    if (!layer) return;
    const auto history = this->history();
    if (history) {
        history->beginEdits();
        history->setEditName(ChangeFillReferenceAction::LOCALIZATION_KEY);
    }
    std::vector<GUID> scope;
    bool inClip = true;
    // A layer in a drawing competes only with that drawing's layers, any other with the clip's
    // top-level order. If the drawing id finds nothing, no flag changes, yet the history edit is
    // still closed below.
    if (layer->drawingId) {
        if (const auto drawing = mCurrentClip->getDrawing(*layer->drawingId)) scope = drawing->layers;
        else inClip = false;
    } else {
        scope = mCurrentClip->data.animationLayerOrder;
    }
    if (inClip) {
        const auto& fillReference = baseLayerProperties().fillReference;
        for (const GUID& id : flatten(scope, *mCurrentClip, false)) {
            if (id == layer->id()) continue;
            if (const auto other = mCurrentClip->layers[id]; other && other->fillReference)
                mEditor->edit("", *other, fillReference, false);
        }
        mEditor->edit("", *layer, fillReference, !layer->fillReference);
        mEditor->setNeedsRefresh(RefreshFlags::modifyLayerProperty);
        mEditor->setNeedsRefresh(RefreshFlags::modifyAnimation);
    }
    if (history) history->endEdits();
}

void AnimationEditor::setThumbnailFrame(int64_t frame) {
    const auto history = this->history();
    if (history) {
        history->beginEdits();
        history->setEditName("action.set_thumb_frame");
        history->registerClipDataChange(mCurrentClip->data);
    }
    // Frames count from 1: 0 and -3 both become 1, while 2 stays 2.
    mCurrentClip->data.thumbFrame = frame < 2 ? 1 : frame;
    mCurrentClip->setLastModifiedDate(Date::now());
    const auto& scenes = mProject->scenes();
    const AnimationClipHandle handle = mCurrentClip->getHandle();
    // Only a clip listed among the project's scenes also becomes the project's thumbnail clip.
    // This runs before endEdits, so the project edit falls within the same history edit.
    if (std::find(scenes.begin(), scenes.end(), handle) != scenes.end())
        editProjectBody(projectThumbClipProperty(), std::optional<AnimationClipHandle>(handle));
    if (history) history->endEdits();
}

}  // namespace pemlark
