#pragma once
// Two undo records of the Editor that edit no property: the replacement of a placeholder layer
// by the real layer made under its id, and a switch of the Editor's active state recorded
// inside a longer group. Neither merges nor owns anything. Main thread.
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {

class ReplacePlaceholderAction final : public UndoableAction, public RedoableAction {
public:
    // Snapshots of both layers; the layer carries the placeholder's id. An encoding failure ends
    // the program.
    ReplacePlaceholderAction(const PlaceholderLayer& placeholder, const std::shared_ptr<BaseLayer>& layer);

    [[nodiscard]] int64_t type() const override { return static_cast<int64_t>(EditorActionType::replacePlaceholder); }
    [[nodiscard]] MergeId mergeId() const override { return MergeId::none(); }
    [[nodiscard]] std::string localizationKey() const override { return {}; }

    [[nodiscard]] const GUID& id() const { return mId; }
    // Fresh objects decoded from the snapshots; a decoding failure ends the program.
    [[nodiscard]] std::shared_ptr<BaseLayer> decodeLayer() const;
    [[nodiscard]] std::shared_ptr<PlaceholderLayer> decodePlaceholder() const;

private:
    GUID mId;
    std::vector<std::byte> mLayerData;             // the layer wrapped as AnyLayer
    std::vector<std::byte> mPlaceholderLayerData;  // the placeholder's own record
};

class ChangeEditorActiveStateAction final : public UndoableAction, public RedoableAction {
public:
    explicit ChangeEditorActiveStateAction(bool active) : mActive(active) {}

    [[nodiscard]] int64_t type() const override {
        return static_cast<int64_t>(EditorActionType::changeEditorActiveStateAction);
    }
    [[nodiscard]] MergeId mergeId() const override { return MergeId::none(); }
    [[nodiscard]] std::string localizationKey() const override { return {}; }
    // The state the Editor was switched to.
    [[nodiscard]] bool active() const { return mActive; }

private:
    bool mActive;
};

}  // namespace pemlark
