#pragma once
// The text tool in its least form: it hides effects. Its editing of text layers builds on this
// class. Main thread only.
#include "engine/editor/toolhost/BaseTool.hpp"

#include <utility>

namespace pemlark {

class TextTool final : public BaseTool {
public:
    explicit TextTool(std::weak_ptr<Editor> editor) : BaseTool(std::move(editor)) {}
    [[nodiscard]] ToolType type() const override { return ToolType::text; }
    [[nodiscard]] bool supportsEffects() const override { return false; }
};

}  // namespace pemlark
