#pragma once
// The tool factory of the application: the fourteen tools of every Editor's table, one per kind
// (brush, eraser and smudge three objects of one class). The Engine owns it. Main thread only.
#include "engine/brush/Forward.hpp"
#include "engine/editor/toolhost/ToolFactory.hpp"

namespace pemlark {

class StandardToolFactory final : public ToolFactory {
public:
    // The brush tools choose their brushes from the manager's library.
    explicit StandardToolFactory(std::shared_ptr<BrushManager> brushManager) : mBrushManager(std::move(brushManager)) {}
    [[nodiscard]] std::vector<std::shared_ptr<Tool>> makeTools(const std::weak_ptr<Editor>& editor,
                                                               const EditorState& state) const override;

private:
    std::shared_ptr<BrushManager> mBrushManager;
};

}  // namespace pemlark
