/*
 * Passes the edits that a layer copied at a drawing split asks for on to the namespace's free edit
 * functions, run on the editor's own Editor, and answers its questions about clip, render services
 * and project from the same editor.
 */
#include "engine/editor/commands/DrawingSplitEditing.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/EditAction+Kinds.hpp"
#include "engine/editor/toolhost/EditorKeyframes.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"

namespace pemlark {

// The channel given in except keeps its keyframes as they are; nullopt lets all channels be split.
void DrawingSplitEditing::splitKeyframes(BaseLayer& layer, int64_t offset,
                                         const std::optional<KeyframeChannel>& except) {
    // The qualified name is needed: inside the class a plain splitKeyframes finds this member
    // first and hides the free function. The same goes for the other edits below.
    pemlark::splitKeyframes(*mEditor.editor(), layer, offset, except);
}

void DrawingSplitEditing::editInteger(std::string_view name, BaseLayer& layer, const PropertyPath& path,
                                      std::function<int64_t(const BaseLayer&)> get,
                                      std::function<void(BaseLayer&, const int64_t&)> set, int64_t newValue) {
    // Merged by the path's text, as an edit through the property itself is.
    (void)pemlark::edit<int64_t>(*mEditor.editor(), name, layer, get, std::move(set), PropertyId(path.text()),
                                 newValue);
}

void DrawingSplitEditing::editKeyframe(std::string_view name, BaseLayer& layer, int64_t frame, bool autoAddKeyframe,
                                       const std::shared_ptr<const KeyframePropertyRef>& property,
                                       const KeyframeSingleValue& newValue) {
    pemlark::editKeyframe(*mEditor.editor(), name, layer, frame, autoAddKeyframe, property, newValue);
}

void DrawingSplitEditing::removeKeyframeChannel(BaseLayer& layer, const KeyframeChannel& channel) {
    pemlark::removeKeyframeChannel(*mEditor.editor(), layer, channel);
}

// Looked up at each call and dereferenced directly, so a current clip must exist for as long as
// the split runs.
const AnimationClip& DrawingSplitEditing::currentClip() const { return *mEditor.currentClip(); }

const RenderDataServices& DrawingSplitEditing::renderDataServices() const { return mEditor.renderDataServices(); }

GUID DrawingSplitEditing::projectId() const { return mEditor.project()->id(); }

}  // namespace pemlark
