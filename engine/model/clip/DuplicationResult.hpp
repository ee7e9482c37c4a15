#pragma once
// What a duplication builds before anything enters a clip: the new layers and drawings with the
// ids of their originals, the shared textures the copies are to co-own, and the transform
// hierarchy entries of the copies. Results merge (a group with its children, a drawing with its
// layers), can be kept (the clipboard) and read like a clip; apply inserts one into a clip.
#include "engine/foundation/IdSet.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/layers/ClipDataProvider.hpp"
#include "engine/model/layers/LayerStorage.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/values/SharedTexture.hpp"
#include "engine/model/values/TransformHierarchy.hpp"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pemlark {

struct DuplicateOptions {
    // With an animation layer, also its drawings and the layers inside them.
    bool duplicateDrawingsInAnimationLayer = false;
};

class DuplicationResult final : public ClipDataProvider {
public:
    struct DuplicatedSharedTexture {
        GUID originalOwnerId;  // the owner the original's texture is registered under
        GUID newOwnerId;       // the copy that is to share it
        bool operator==(const DuplicatedSharedTexture&) const = default;
    };

    // The result of one copied layer: the copy alone, mapped to its original.
    DuplicationResult(const BaseLayer& original, std::shared_ptr<BaseLayer> copy);
    // The result of one copied drawing, without layers.
    DuplicationResult(const AnimationDrawing& original, std::shared_ptr<AnimationDrawing> copy);
    // Nothing yet, for what is copied along with the layer or drawing of this id (which the
    // result does not hold).
    explicit DuplicationResult(GUID id) : id(std::move(id)) {}

    // Folds other in: its drawings and layers replace those of equal ids, its textures, bone
    // effects and children lists follow ours, its id maps win. Our id and roots stay.
    void merge(const DuplicationResult& other);

    // Inserts the new layers (skipping ids the clip holds) and drawings (replacing equal ids),
    // makes the copies co-owners of their originals' shared textures, and grafts the children
    // lists onto the clip's transform hierarchy (parents remapped first; parents the clip lacks
    // dropped), adding new roots; with a history, records all of it in a nested group. The
    // originals' textures are looked up in textureMap when it holds them, else in the project's
    // registry under clipboard owners (originalIsInClipboard) or layer owners. The clip's layer
    // order is left to the caller.
    void apply(ClipEditHistory* history, AnimationClip& clip, Project& project, bool originalIsInClipboard,
               const std::optional<std::unordered_map<GUID, SharedTexture>>& originalOwnerToSharedTexture,
               const std::optional<std::unordered_map<GUID, GUID>>& hierarchyIdRemapping) const;

    // The new layer of this id; none when the result has none.
    [[nodiscard]] std::shared_ptr<BaseLayer> getLayer(const GUID& id) const override;
    [[nodiscard]] const IdSet<AnimationDrawing>& getDrawings() const override { return drawings; }
    [[nodiscard]] const LayerStorage& getLayers() const override { return layers; }
    [[nodiscard]] const TransformHierarchy& getTransformHierarchy() const override { return transformHierarchy; }

    GUID id;  // the copy of the layer or drawing the result was made for
    IdSet<AnimationDrawing> drawings;
    LayerStorage layers;
    std::vector<DuplicatedSharedTexture> textures;
    TransformHierarchy transformHierarchy;  // children of parents; roots are never read
    std::unordered_map<GUID, GUID> originalLayerIds;    // new id to the original's
    std::unordered_map<GUID, GUID> originalDrawingIds;  // new id to the original's
    std::vector<GUID> duplicatedBoneEffectsIds;         // in the order they were made
};

}  // namespace pemlark
