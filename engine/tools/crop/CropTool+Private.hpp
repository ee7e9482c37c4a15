#pragma once
// The working state of one crop run and the steps the crop's files share: the layer shifts through
// hierarchies (CropTool+Shift.cpp) and the pixel-layer step (CropTool+Pixels.cpp). Main thread.
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/foundation/AffineTransform.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/IntRect.hpp"
#include "engine/foundation/Simd.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"
#include "engine/tools/crop/CropTool.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class HistoryManager;
class RenderDataSet;

namespace crop {

struct CropRun {
    Int2 cropShift;   // the crop origin negated
    Float2 cropShiftF;
    IntRect cropRect;  // in the old canvas
    IntRect newCanvasRect;
    std::shared_ptr<Canvas> canvas;
    std::shared_ptr<ProjectEditContext> editContext;
    std::shared_ptr<HistoryManager> history;
    // The animation editor of the clip being processed; replaced after every clip switch.
    std::shared_ptr<AnimationEditor> editorBox;
    // Every pixel layer of the cropped clips, with the clip that holds it.
    std::unordered_map<GUID, AnimationClipHandle> pixelLayerClips;
    // Pixel layers whose shared texture was dealt with already (kept across clips).
    std::unordered_set<GUID> handledTextureOwners;
    std::shared_ptr<CropAction> cropAction;

    // Per clip. The shifts keep the order they were stored in, so leftovers move in layer order.
    std::unordered_map<GUID, CropTool::RequiredLayerShift> requiredShifts;
    std::vector<GUID> requiredShiftOrder;
    std::vector<CropTool::HierarchyLayerInfo> hierarchyLayers;
    std::vector<GUID> hierarchyRoots;
    std::unordered_map<GUID, std::vector<GUID>> hierarchyChildren;
    std::unordered_set<GUID> hierarchyMembers;
    std::unordered_map<GUID, GUID> hierarchyParents;

    // A later store for the same layer replaces the earlier one.
    void storeShift(const GUID& id, CropTool::RequiredLayerShift shift);
};

// A layer's transforms in a render data set of its clip.
struct LayerEvaluation {
    int64_t frame = 1;
    std::shared_ptr<RenderDataSet> renderData;
    AffineTransform parentToWorld;
    AffineTransform localToParent;
    AffineTransform localToWorld;
};

// The set of the clip at the frame with effects, brought up to date (marked for update first when
// asked, so that moves already made count).
std::shared_ptr<RenderDataSet> renderDataAt(AnimationEditor& editor, AnimationClip& clip, int64_t frame,
                                            bool markForUpdate);
// At the drawing's start when the layer lies in a drawing the clip has, else at frame 1.
LayerEvaluation evaluateLayer(AnimationEditor& editor, AnimationClip& clip, BaseLayer& layer);

// The bones of a bone effect on a top-level frame-by-frame layer move with the crop.
void shiftBoneEffectOfTopLevelLayer(CropRun& run, AnimationClip& clip, BaseLayer& effect);
// Moves the layers of the clip from the top of their nesting down, then the ones not reached.
void runHierarchyWalk(CropRun& run, AnimationClip& clip);
// The root bones of the rig, their bind poses and "bx"/"by" keys, moved by d; whether any changed.
// Through the editor: the bones, then the keyframes when the effect has any.
void shiftRootBones(BaseLayer& effect, Editor& editor, Float2 d);

// The pixel layer's content moved, cut or dropped, its origin and pivot kept on its pixels, its
// bones and mesh points moved.
void cropPixelLayer(CropRun& run, AnimationClip& clip, PixelLayer& layer, const SharedTexture& texture);

// Saturating integer steps, so that no origin a user types stops the program.
[[nodiscard]] int64_t saturatingNegate(int64_t v);
[[nodiscard]] Int2 saturatingAdd(Int2 a, Int2 b);

}  // namespace crop
}  // namespace pemlark
