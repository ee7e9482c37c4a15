#pragma once
// The path tool as the screens reach it (the property pickers of a path layer): its state. PathTool
// implements it. The screens never cast a tool to its class.
#include "engine/core/EditorState.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace pemlark {

class Editor;

class PathToolForPanels {
public:
    virtual ~PathToolForPanels() = default;
    [[nodiscard]] virtual const PathToolState& state() const = 0;
    virtual void setState(PathToolState state) = 0;
};

// The path tool of the editor's table; none when the table has none.
[[nodiscard]] std::shared_ptr<PathToolForPanels> pathToolOf(const Editor& editor);

}  // namespace pemlark
