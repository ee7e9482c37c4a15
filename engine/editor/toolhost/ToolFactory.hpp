#pragma once
// What fills an Editor's tool table: the tools area implements it, the Engine owns the one in
// use and hands it to every Editor through EditorEngine. Main thread only.
#include "engine/core/Forward.hpp"
#include "engine/editor/Forward.hpp"

#include <memory>
#include <vector>

namespace pemlark {

class ToolFactory {
public:
    virtual ~ToolFactory() = default;
    // One tool per kind, each starting from its part of the saved state and held by the editor
    // given (weakly).
    [[nodiscard]] virtual std::vector<std::shared_ptr<Tool>> makeTools(const std::weak_ptr<Editor>& editor,
                                                                       const EditorState& state) const = 0;
};

}  // namespace pemlark
