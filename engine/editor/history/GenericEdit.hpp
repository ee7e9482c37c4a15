#pragma once
// The snapshot record of a structural change of a clip: the JSON of the layers and drawings it
// added, modified or removed and of the clip data before the change, with the property edits
// made in the same edit group nested in it. The history makes one per open group when a change
// needs it; commands record into it before they change or remove an item and after they made
// one. Main thread.
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/clip/AnimationClip.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {

class GenericEdit final : public UndoableAction, public RedoableAction, public ClipNamingRecord {
public:
    // A snapshot: the JSON of an item before the edit (oldData) or after it (newData).
    class EditData {
    public:
        // oldData: the value's JSON (a layer wrapped as AnyLayer, a drawing, clip data). An
        // encoding failure ends the program.
        static std::shared_ptr<EditData> encoding(const json::Value& value);
        // newData: the value's JSON.
        static std::shared_ptr<EditData> encodeSnapshot(const json::Value& value);

        std::optional<std::vector<std::byte>> oldData;
        std::optional<std::vector<std::byte>> newData;
        // The layer moves to or from elsewhere in the project rather than being made or destroyed.
        bool isTransfer = false;
    };
    using Snapshots = std::optional<std::unordered_map<GUID, std::shared_ptr<EditData>>>;

    GenericEdit(std::string localizationKey, MergeId mergeId, std::optional<GUID> clipId);

    [[nodiscard]] int64_t type() const override { return static_cast<int64_t>(EditorActionType::genericEdit); }
    [[nodiscard]] MergeId mergeId() const override { return mMergeId; }
    [[nodiscard]] std::string localizationKey() const override { return mLocalizationKey; }
    void appendNamedClips(std::vector<GUID>& clips) const override {
        if (clipId) clips.push_back(*clipId);
    }

    // Each first marks the change in the clip's flags. Added and removed items replace an earlier
    // snapshot of the same id; modified ones keep the first.
    void recordAddedLayer(const std::shared_ptr<BaseLayer>& layer, AnimationClip& clip, bool isTransfer);
    void recordAddedDrawing(const AnimationDrawing& drawing, AnimationClip& clip);
    // The first record also stamps the layer modified now.
    void recordModifiedLayer(const std::shared_ptr<BaseLayer>& layer, AnimationClip& clip);
    void recordModifiedDrawing(const AnimationDrawing& drawing, AnimationClip& clip);
    void recordRemovedLayer(const std::shared_ptr<BaseLayer>& layer, AnimationClip& clip, bool isTransfer);
    void recordRemovedDrawing(const AnimationDrawing& drawing, AnimationClip& clip);
    // The clip data before its first change in this edit; later calls keep it.
    void recordClipDataChange(const AnimationClip::Data& data);

    // The pixel layers whose only copy is this edit: the added ones while it stands undone, else
    // the removed ones; transfers and the layers another edit of the group holds skipped. A
    // snapshot that does not decode ends the program.
    void getDeletedPixelLayerIds(std::unordered_set<GUID>& ids) const;
    // The same layers give up their shared-texture ownership in the project's registry.
    void dispose(const UndoDisposeContext& context) override;

    std::optional<GUID> clipId;  // none: the clip current at undo or redo
    Snapshots addedLayers;
    Snapshots addedDrawings;
    Snapshots modifiedDrawings;
    Snapshots modifiedLayers;
    Snapshots removedDrawings;
    Snapshots removedLayers;
    std::shared_ptr<EditData> modifiedClipData;
    // The layers a later edit of the same group adds again after this one removed them, and those
    // an earlier edit of the group removed before this one added them: the state the group left,
    // or the one before it, holds them still, so their textures are not this edit's to let go.
    std::unordered_set<GUID> layersAddedAgainLater;
    std::unordered_set<GUID> layersRemovedEarlier;
    std::vector<std::shared_ptr<AnyLayerEditAction>> layerEdits;
    bool requiresEditorFlush = false;  // undo and redo first commit the active tool's pending work
    bool isUndone = false;

private:
    std::string mLocalizationKey;
    MergeId mMergeId;
};

}  // namespace pemlark
