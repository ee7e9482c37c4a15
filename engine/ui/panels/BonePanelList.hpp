#pragma once
// The layer list of a bone panel, hosted by the panel's page: its rows, row actions and cells come
// from the page, which the list holds weakly; drags are undone through the editor's history.
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/ui/layers/LayersView.hpp"

#include <memory>
#include <string>

namespace pemlark {

class ScreensEngine;

template <class Page>
void hostBonePanelList(LayersView& list, const std::shared_ptr<Page>& page, const std::weak_ptr<AnimationEditor>& editor,
                       const std::weak_ptr<ScreensEngine>& engine, const std::string& accessibilityIdentifier) {
    const auto e = editor.lock();
    const auto history = e ? e->history() : nullptr;
    list.setDragAndDropHistory(history ? history->editHistory() : nullptr);
    LayersView::Host host = LayersView::Host::ofEditor(editor, engine, page);
    const std::weak_ptr<Page> weak = page;
    host.rows = [weak] {
        const auto p = weak.lock();
        return p ? p->rows() : LayerRows{};
    };
    host.actions = page;
    host.cells = page;
    list.setHost(std::move(host));
    list.collectionView()->setAccessibilityLabel("hierarchy");
    list.collectionView()->setAccessibilityIdentifier(accessibilityIdentifier);
}

}  // namespace pemlark
