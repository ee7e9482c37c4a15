#pragma once
// Cut and copy of what the selection covers: the layer cut out into a temporary layer of the
// fitting kind (pixels, a vector layer, a path layer or a group of path layers), put on the
// clipboard when asked.
#include "engine/editor/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/gpu/Forward.hpp"
#include "engine/model/Forward.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

// Posted when a cut or copy found nothing inside the selection (its step rolled back).
inline constexpr std::string_view EMPTY_SELECTION_AREA_EDIT = "com.vantorel.pemlark.editor.emptySelectionAreaEdit";

// How the layer (none: the Editor's selected layer) is cut or copied with the current
// selection: a soft-edged selection always works on pixels; a vector or path layer as
// itself; a group whose members are only path layers (placeholders and missing ids passed
// over) as those path layers; anything else as pixels. None for no layer or an unknown id.
// (CopyPasteType.hpp)
[[nodiscard]] std::optional<CopyPasteType> selectionTarget(AnimationEditor& editor,
                                                           const std::optional<GUID>& layerId = std::nullopt);
// Cuts or copies what lies inside the selection into a temporary layer of the fitting kind,
// puts that layer on the clipboard when asked and deletes it again, all in one edit group
// (named by localizationKey, else "action.cut_selection" or "action.selection"). Without a
// selection the selected layer is copied whole (and deleted when cutting). When nothing lay
// inside the selection the group is rolled back and EMPTY_SELECTION_AREA_EDIT is posted.
// paste is always false: pasting a cut is an ordinary content-layer paste.
struct SelectionCopyOptions {
    bool cut = false;
    bool paste = false;
    bool addToClipboard = false;
    std::optional<std::string> localizationKey;
};
void copyPasteSelection(AnimationEditor& editor, const SelectionCopyOptions& options);
// The Copy of every door (the menu, the key, the selection tool's actions, the key's duplicate):
// with a selection area what lies inside it (copyPasteSelection), else what copy() takes.
void copyWhatIsSelected(AnimationEditor& editor);
// The Cut of every door: with a selection area the area cut (copyPasteSelection), else what
// copy() takes, copied and then deleted, as one step "action.cut_selection".
void cutWhatIsSelected(AnimationEditor& editor);
// The transform tool while it shows the layer's selected pixels moved and has not put them down
// yet; none otherwise. What the selection holds is then those pixels where they show.
[[nodiscard]] std::shared_ptr<Tool> toolMovingSelectionOf(AnimationEditor& editor, const GUID& layerId);
// The cut that clearing a layer runs: nothing reaches the clipboard.
void cutSelectionWithoutClipboard(AnimationEditor& editor, std::string_view localizationKey);
// Renders the source (any kind) as the canvas shows it, through the selection's mask, into
// the pixel layer newLayerId, cropped to its visible pixels; with cut, a pixel source loses
// the selected pixels. Every texture change is a recorded pixel edit. True when the new layer
// received pixels; false, changing nothing, without a selection or a pixel layer of that id.
// With moved, the new layer gets those pixels (the layer canvas in world pixels) in place of the
// source's inside, and no selection is needed unless cutting.
bool extractSelectionIntoPixelLayer(AnimationEditor& editor, const std::shared_ptr<BaseLayer>& source,
                                    const GUID& newLayerId, bool cut,
                                    const std::shared_ptr<Texture>& moved = nullptr);

// Each fills the temporary layer newLayerId with a copy of the source (transform frozen at
// the current frame, no keyframes) holding only what lies inside the selection and, with
// cut, leaves the source with what lies outside; every change is an undoable edit of the
// open group. True only when something lay inside the selection: with nothing inside the
// caller rolls the step back (an empty selection never takes the whole layer).
//
// The path layer.
bool extractSelectionIntoPathLayer(AnimationEditor& editor, const std::shared_ptr<PathLayer>& source,
                                   const GUID& newLayerId, bool cut);
// The vector layer: the new layer gets the inside part of every shape, styles kept.
bool extractSelectionIntoVectorLayer(AnimationEditor& editor, const std::shared_ptr<VectorLayer>& source,
                                     const GUID& newLayerId, bool cut);
// The path layers of a group into the group newGroupId, one new path layer per source that
// reaches inside; with cut a source keeps its outside part or, with none left, is deleted.
bool extractSelectionIntoVectorGroup(AnimationEditor& editor,
                                     const std::vector<std::shared_ptr<PathLayer>>& sourceLayers,
                                     const GUID& newGroupId, bool cut);

}  // namespace pemlark
