#pragma once
// The undo record of one step of a pixel transform while the transform tool runs: the pixel
// sub-tool's temporary transform, perspective and warp before and after the step. Undo and redo
// only move the current sub-tool's temporary state (the tool's callbacks of type 6); the pixels
// change once, at the commit. Steps of one layer in one edit group merge; the tool removes every
// record of the type when it commits. Owns nothing.
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Transform.hpp"
#include "engine/render/PerspectiveTransformOffsets.hpp"
#include "engine/render/WarpTransformOffsets.hpp"

#include <string>

namespace pemlark {

class TemporaryPixelLayerTransformEdit final : public UndoableAction, public RedoableAction {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "action.layer_transform";

    TemporaryPixelLayerTransformEdit(GUID layer, Transform oldTransform, Transform newTransform,
                                     PerspectiveTransformOffsets oldPerspectiveOffsets,
                                     PerspectiveTransformOffsets newPerspectiveOffsets, WarpTransformOffsets oldWarpOffsets,
                                     WarpTransformOffsets newWarpOffsets);

    // The custom key of (layer, 6).
    [[nodiscard]] static MergeId mergeIdFor(const GUID& layer);

    [[nodiscard]] int64_t type() const override { return int64_t(EditorActionType::temporaryPixelLayerTransformEdit); }
    [[nodiscard]] MergeId mergeId() const override { return mMergeId; }
    [[nodiscard]] std::string localizationKey() const override { return std::string(LOCALIZATION_KEY); }
    // A later step of the same layer: its new values become this record's.
    bool merge(UndoableAction& next) override;

    GUID layer;
    Transform oldTransform;
    Transform newTransform;
    PerspectiveTransformOffsets oldPerspectiveOffsets;
    PerspectiveTransformOffsets newPerspectiveOffsets;
    WarpTransformOffsets oldWarpOffsets;
    WarpTransformOffsets newWarpOffsets;

private:
    MergeId mMergeId;
};

}  // namespace pemlark
