/*
 * Each function locks its weak reference for the length of one call and walks a chain of null
 * checks, so a closed screen ends in zero, an empty result or no action. The pointers
 * resolveAnyLayer returns are strong and keep editor and layer alive while the caller holds them.
 */
#include "engine/ui/properties/LayerPropertiesHost.hpp"

#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerResolver.hpp"

#include <utility>

namespace pemlark {

LocalFrameProvider currentLocalFrameOrZero(std::weak_ptr<Editor> editor) {
    return [editor = std::move(editor)]() -> int64_t {
        const auto e = editor.lock();
        const auto animationEditor = e ? e->animationEditor() : nullptr;
        if (!animationEditor) return 0;
        return animationEditor->currentLocalFrame().value_or(0);
    };
}

void endLayerEditGroup(const WeakLayerPropertiesHost& host) {
    const auto h = host.lock();
    const auto editor = h ? h->getEditor() : nullptr;
    if (const auto history = editor ? editor->history() : nullptr) history->endEdits();
}

ResolvedLayer<BaseLayer> resolveAnyLayer(const WeakLayerPropertiesHost& host, const GUID& layerId) {
    const auto h = host.lock();
    auto editor = h ? h->getEditor() : nullptr;
    // A missing editor, a missing resolver and an unknown id all give the same empty result, so
    // callers test it once.
    if (!editor || !editor->layerResolver()) return {};
    auto layer = editor->layerResolver()->getLayer(layerId);
    if (!layer) return {};
    return {std::move(editor), std::move(layer)};
}

}  // namespace pemlark
