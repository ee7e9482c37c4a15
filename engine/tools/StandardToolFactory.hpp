#pragma once
// The tool factory of the application: the fourteen tools of every Editor's table, one per kind
// (brush, eraser and smudge three objects of one class). The Engine owns it. Main thread only.
#include "engine/editor/toolhost/ToolFactory.hpp"

namespace pemlark {

class StandardToolFactory final : public ToolFactory {
public:
    [[nodiscard]] std::vector<std::shared_ptr<Tool>> makeTools(const std::weak_ptr<Editor>& editor,
                                                               const EditorState& state) const override;
};

}  // namespace pemlark
