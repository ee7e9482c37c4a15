#pragma once
// The mesh tool as the screens reach it (its toolbar switches): its state. MeshTool implements it. The screens never cast a tool to its class.
#include "engine/core/EditorState.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace pemlark {

class Editor;

class MeshToolForPanels {
public:
    virtual ~MeshToolForPanels() = default;
    [[nodiscard]] virtual const MeshToolState& state() const = 0;
    virtual void setState(MeshToolState state) = 0;
};

// The mesh tool of the editor's table; none when the table has none.
[[nodiscard]] std::shared_ptr<MeshToolForPanels> meshToolOf(const Editor& editor);

}  // namespace pemlark
