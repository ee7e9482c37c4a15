#pragma once
// The undo record of giving a pixel layer a texture of its own where it shared one: undo makes
// the layer share the texture of the owner it shared with before, redo copies anew (each time a
// new texture) and chooses that owner again. Main thread.
#include "engine/editor/history/UndoableAction.hpp"
#include "engine/model/values/SharedTexture.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

class CopyOnWriteAction final : public UndoableAction, public RedoableAction {
public:
    static constexpr std::string_view LOCALIZATION_KEY = "copy_on_write";

    explicit CopyOnWriteAction(GUID layer) : layer(std::move(layer)) {}

    [[nodiscard]] int64_t type() const override { return static_cast<int64_t>(EditorActionType::copyOnWrite); }
    [[nodiscard]] MergeId mergeId() const override { return MergeId::none(); }
    [[nodiscard]] std::string localizationKey() const override { return std::string(LOCALIZATION_KEY); }

    GUID layer;  // the pixel layer that received its own copy
    // An owner that kept the texture the layer shared; none until the copy is made, and none when
    // no other owner was found.
    std::optional<SharedTexture::Owner> previousSharedOwner;
};

}  // namespace pemlark
