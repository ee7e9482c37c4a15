#pragma once
// Copies of layers and drawings under new ids. A copy keeps every setting of its original; the
// references inside the copied material (effects and their targets, group children, the drawings
// of an animation layer and their layers, transform-hierarchy parents) point to the copies where
// the referenced item was copied along, and to the originals otherwise. Nothing is put into a
// clip: the copies are collected in a DuplicationResult, which reads like a clip, so that the
// source of a copy may be a clip or an earlier result.
//
// A layer is copied through its record: a kind's fields that its record does not hold yet are
// left at the kind's defaults. Caller's thread; takes no lock.
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/IdSet.hpp"
#include "engine/model/AnimationDrawing.hpp"
#include "engine/model/ClipDataProvider.hpp"
#include "engine/model/LayerStorage.hpp"
#include "engine/model/TransformHierarchy.hpp"

#include <memory>
#include <unordered_map>
#include <vector>

namespace pemlark {

class BaseLayer;

struct DuplicateOptions {
    // Copying an animation layer copies its drawings too (with their layers).
    bool duplicateDrawingsInAnimationLayer = false;
};

// The new layers and drawings of one duplication, with the ids they were copied from.
struct DuplicationResult final : ClipDataProvider {
    // A copied pixel layer that is to share the texture of its original.
    struct DuplicatedSharedTexture {
        GUID originalOwnerId;
        GUID newOwnerId;
        bool operator==(const DuplicatedSharedTexture&) const = default;
    };

    GUID id;  // the copy the result was made for
    IdSet<AnimationDrawing> drawings;
    LayerStorage layers;
    std::vector<DuplicatedSharedTexture> textures;
    TransformHierarchy transformHierarchy;             // children entries of the copies
    std::unordered_map<GUID, GUID> originalLayerIds;    // new id to the id it copies
    std::unordered_map<GUID, GUID> originalDrawingIds;  // new id to the id it copies
    std::vector<GUID> duplicatedBoneEffectsIds;

    // The result of one copied layer, or of one copied drawing.
    DuplicationResult(const BaseLayer& original, std::shared_ptr<BaseLayer> copy);
    DuplicationResult(const AnimationDrawing& original, std::shared_ptr<AnimationDrawing> copy);

    // Folds other in: its drawings and layers replace those of equal ids, its lists follow ours,
    // its id maps win on equal keys. id and the hierarchy's roots stay.
    void merge(const DuplicationResult& other);

    [[nodiscard]] std::shared_ptr<BaseLayer> getLayer(const GUID& layerId) const override { return layers[layerId]; }
    [[nodiscard]] const IdSet<AnimationDrawing>& getDrawings() const override { return drawings; }
    [[nodiscard]] const LayerStorage& getLayers() const override { return layers; }
    [[nodiscard]] const TransformHierarchy& getTransformHierarchy() const override { return transformHierarchy; }
};

// The copy of a layer of any kind with everything copied along: its effect layers, a group's
// children, an animation layer's drawings (with the option), and the hierarchy entries of the
// copies. Ids the source does not hold are skipped.
[[nodiscard]] DuplicationResult duplicateLayer(const BaseLayer& layer, const ClipDataProvider& clip,
                                               DuplicateOptions options);
// The copy of a drawing with its layers: no animation layer (the caller assigns one), the
// original's frames, and the time of the copy as its date (1970 when it has no layers).
[[nodiscard]] DuplicationResult duplicateDrawing(const AnimationDrawing& drawing, const ClipDataProvider& clip);

}  // namespace pemlark
