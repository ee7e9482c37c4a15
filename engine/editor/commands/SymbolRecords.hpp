#pragma once
// The undo records of the symbol commands: a symbol made from layers and one made from a
// drawing. Each is filled by the first run of its command, undone by the animation editor's
// handler of its type and redone by running the command again with the record, which then
// replays what it recorded. The new clip stays registered, marked deleted, while the record is
// undone; a record dropped in that state takes the clip with it. Main thread.
#include "engine/editor/Forward.hpp"
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/values/AnimationClipHandle.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pemlark {

class CreateSymbolFromLayersAction final : public UndoableAction, public RedoableAction, public ClipNamingRecord {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "action.createSymbol";

    explicit CreateSymbolFromLayersAction(std::unordered_set<GUID> layers) : layers(std::move(layers)) {}

    [[nodiscard]] int64_t type() const override {
        return static_cast<int64_t>(EditorActionType::createSymbolFromLayers);
    }
    [[nodiscard]] MergeId mergeId() const override { return MergeId::none(); }
    [[nodiscard]] std::string localizationKey() const override { return std::string(LOCALIZATION_KEY); }
    void appendNamedClips(std::vector<GUID>& clips) const override {
        if (newClipHandle) clips.push_back(newClipHandle->id);
    }
    // The source clip's snapshot record, and the new clip when it is marked deleted.
    void dispose(const UndoDisposeContext& context) override;

    std::unordered_set<GUID> layers;              // the selected animation layers
    std::shared_ptr<GenericEdit> originalClipEdit;  // what the command changed in the source clip
    std::shared_ptr<GenericEdit> newClipEdit;       // the new clip's data before the move
    std::optional<AnimationClipHandle> newClipHandle;
    std::optional<GUID> symbolLayerId;  // the frame-by-frame layer that hosts the symbol
    bool movedBackgroundLayer = false;
    std::optional<GUID> movedCameraLayerId;
};

class CreateSymbolFromDrawingAction final : public UndoableAction, public RedoableAction, public ClipNamingRecord {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "action.createSymbol";

    explicit CreateSymbolFromDrawingAction(GUID drawing) : drawing(std::move(drawing)) {}

    [[nodiscard]] int64_t type() const override {
        return static_cast<int64_t>(EditorActionType::createSymbolFromDrawing);
    }
    [[nodiscard]] MergeId mergeId() const override { return MergeId::none(); }
    [[nodiscard]] std::string localizationKey() const override { return std::string(LOCALIZATION_KEY); }
    void appendNamedClips(std::vector<GUID>& clips) const override {
        if (newClipHandle) clips.push_back(newClipHandle->id);
    }
    void dispose(const UndoDisposeContext& context) override;

    GUID drawing;
    std::shared_ptr<GenericEdit> originalClipEdit;
    std::optional<AnimationClipHandle> newClipHandle;
};

// The parameters of pointing a symbol layer at another clip.
struct ReplaceSymbolClipAction {
    static constexpr std::string_view LOCALIZATION_KEY = "action.layer_clip";

    GUID layer;
    AnimationClipHandle newClipHandle;
};

}  // namespace pemlark
