#pragma once
// The selection tool as the screens reach it (toolbar, key commands): its state, selecting all and
// clearing. SelectionTool implements it. The screens never cast a tool to its class.
#include "engine/core/EditorState.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace pemlark {

class Editor;

class SelectionToolForPanels {
public:
    virtual ~SelectionToolForPanels() = default;
    [[nodiscard]] virtual const SelectionToolState& state() const = 0;
    virtual void selectAll() = 0;
    virtual void clearSelection() = 0;
};

// The selection tool of the editor's table; none when the table has none.
[[nodiscard]] std::shared_ptr<SelectionToolForPanels> selectionToolOf(const Editor& editor);

}  // namespace pemlark
