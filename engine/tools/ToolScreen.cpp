/*
 * Climbs from the editor's view controller through its parents; the pointer returned is borrowed
 * and does not keep the screen alive.
 */
#include "engine/tools/ToolScreen.hpp"

#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"

namespace pemlark {

ToolScreen* toolScreenOf(Editor& editor) {
    for (std::shared_ptr<ui::ViewController> c = editor.viewController(); c; c = c->parent())
        if (auto* screen = dynamic_cast<ToolScreen*>(c.get())) return screen;
    return nullptr;
}

}  // namespace pemlark
