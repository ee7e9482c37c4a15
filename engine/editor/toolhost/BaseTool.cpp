/*
 * Looks up what a tool works with through its weakly held editor on every call, so nothing is
 * cached here and a changed selection is seen at once. The animation editor, the selected layer
 * and the refresh request go through editor(), and so stop with a fatal error once the editor is
 * gone.
 */
#include "engine/editor/toolhost/BaseTool.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"
#include "platform/foundation/Fatal.hpp"

namespace pemlark {

Editor& BaseTool::editor() const {
    const auto editor = mEditor.lock();
    if (!editor) fatalError("BaseTool: the tool outlived its editor");
    // The local lock ends with this return, so the reference is good only while another owner
    // holds the editor.
    return *editor;
}

AnimationEditor& BaseTool::animationEditor() const {
    const auto animationEditor = editor().animationEditor();
    if (!animationEditor) fatalError("BaseTool: the editor has no animation editor");
    return *animationEditor;
}

std::shared_ptr<BaseLayer> BaseTool::selectedLayer() const {
    const Editor& e = editor();
    if (!e.selectedLayer()) return nullptr;
    return e.layerResolver()->getLayer(*e.selectedLayer());
}

void BaseTool::renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                                   const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) {
    (void)editor;
    if (layer) layer->render(context, overrides, queue);
}

void BaseTool::toolStateDidChange() { editor().setNeedsRefresh(RefreshFlags::changeToolState); }

}  // namespace pemlark
