#include "engine/tools/selection/SelectionTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Selection.hpp"

namespace pemlark {

SelectionTool::SelectionTool(std::weak_ptr<Editor> editor, SelectionToolState state)
    : BaseTool(std::move(editor)), mState(state) {}

void SelectionTool::setState(SelectionToolState state) { storeState(mState, std::move(state)); }

void SelectionTool::clearSelection() {
    Editor& ed = editor();
    if (!ed.selection()) return;
    ed.setSelection(std::nullopt);
    ed.canvas()->setNeedsRender(std::nullopt, true, true);
}

void SelectionTool::selectAll() {
    Editor& ed = editor();
    const Int2 size = ed.options().pixelLayerSize;
    Selection selection;
    selection.areas.push_back(SelectionRect{true, Rect(0, 0, float(size.x), float(size.y))});
    ed.setSelection(std::move(selection));
    ed.canvas()->setNeedsRender(std::nullopt, true, true);
}

}  // namespace pemlark
