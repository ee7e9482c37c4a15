#pragma once
// The bone tool as the screens' panels reach it (bone hierarchy, bindings, inspector, toolbar):
// its state, its selected bone and its binding context. BoneTool implements it; the editor's tool
// table hands it out. Main thread only.
#include "engine/core/EditorState.hpp"
#include "engine/foundation/GUID.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

class Editor;

class BoneToolForPanels {
public:
    // The bone whose layers the tool binds, and how the canvas shows them.
    struct BoneLayerBindingContext {
        GUID boneEffectId;
        int64_t boneIndex = -1;
        std::optional<GUID> selectedLayer;
        bool onlyDrawSelectedLayer = false;
        bool selectBindingsOnCanvas = false;
        bool operator==(const BoneLayerBindingContext&) const = default;
    };

    virtual ~BoneToolForPanels() = default;
    [[nodiscard]] virtual const BoneToolState& state() const = 0;
    virtual void setState(BoneToolState state) = 0;
    // -1: no bone.
    [[nodiscard]] virtual int64_t selectedBoneIndex() const = 0;
    virtual void setSelectedBoneIndex(int64_t index) = 0;
    [[nodiscard]] virtual const std::optional<BoneLayerBindingContext>& boneLayerBindingContext() const = 0;
    virtual void setBoneLayerBindingContext(std::optional<BoneLayerBindingContext> context) = 0;
};

// The bone tool of the editor's table; none when the table has none.
[[nodiscard]] std::shared_ptr<BoneToolForPanels> boneToolOf(const Editor& editor);

}  // namespace pemlark
