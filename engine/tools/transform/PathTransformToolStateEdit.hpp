#pragma once
// The undo record of the path-edit sub-tool's own bookkeeping in an edit group whose layer edits
// have their own records: the picked-up strokes (inside and outside the selection, per entry),
// the layers made to hold moved strokes, the box and the temporary transform, perspective and
// warp. Undo and redo hand the old or the new state to the transform tool's current sub-tool (the
// tool's callbacks of type 7), so the gizmo shows the state that belongs to the restored strokes.
// Applications on one layer in one group merge. Owns nothing.
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/model/values/Path.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"
#include "engine/render/WarpTransformOffsets.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

// One entry per path layer of the target (or per shape of a vector layer); an absent entry has
// no part on that side.
struct PathTransformToolState {
    std::optional<std::vector<std::optional<Path>>> selectedRegionStrokes;
    std::optional<std::vector<std::optional<Path>>> nonSelectedRegionStrokes;
    std::map<int64_t, GUID> newLayerIdsForSelectionStrokes;
    std::vector<GUID> originalPathLayerIds;
    std::optional<Selection> selection;
    Rect contentBounds;
    Transform layerTransform = Transform::identity;
    Transform temporaryTransform = Transform::identity;
    std::optional<PerspectiveTransformOffsets> perspectiveOffsets;
    std::optional<WarpTransformOffsets> warpOffsets;
};

class PathTransformToolStateEdit final : public UndoableAction, public RedoableAction {
public:
    using State = PathTransformToolState;
    static constexpr std::string_view LOCALIZATION_KEY = "action.layer_transform";

    PathTransformToolStateEdit(GUID layer, State oldState, State newState);

    // The custom key of (layer, 7).
    [[nodiscard]] static MergeId mergeIdFor(const GUID& layer);

    [[nodiscard]] int64_t type() const override { return int64_t(EditorActionType::temporaryPathLayerTransformEdit); }
    [[nodiscard]] MergeId mergeId() const override { return mMergeId; }
    [[nodiscard]] std::string localizationKey() const override { return std::string(LOCALIZATION_KEY); }
    // A later application on the same layer: its new state becomes this record's.
    bool merge(UndoableAction& next) override;

    GUID layer;
    State oldState;
    State newState;

private:
    MergeId mMergeId;
};

}  // namespace pemlark
