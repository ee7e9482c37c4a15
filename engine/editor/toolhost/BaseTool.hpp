#pragma once
// The base of every tool: the editor that owns it (held weakly; tools never outlive it) and the
// canvas while the tool runs. It renders a layer it is asked to draw as the layer renders itself,
// and answers every other request with the Tool defaults. Main thread only.
#include "engine/editor/Forward.hpp"
#include "engine/editor/toolhost/Tool.hpp"

#include <memory>
#include <utility>

namespace pemlark {

class BaseTool : public Tool {
public:
    explicit BaseTool(std::weak_ptr<Editor> editor) : mEditor(std::move(editor)) {}
    BaseTool(const BaseTool&) = delete;
    BaseTool& operator=(const BaseTool&) = delete;

    // The owning editor; its absence is an invariant break.
    [[nodiscard]] Editor& editor() const;
    // The owning editor, or none once it is gone.
    [[nodiscard]] std::shared_ptr<Editor> editorIfAlive() const { return mEditor.lock(); }
    // The editor's animation editor; its absence is an invariant break.
    [[nodiscard]] AnimationEditor& animationEditor() const;
    // The editor's selected content layer, resolved; none without a selected id (the resolver is
    // then not asked) or when the id no longer resolves.
    [[nodiscard]] std::shared_ptr<BaseLayer> selectedLayer() const;
    // The canvas while the tool runs, else none. Owned by the editor.
    [[nodiscard]] Canvas* canvas() const { return mCanvas; }
    void setCanvas(Canvas* canvas) { mCanvas = canvas; }

    void startEditing(Canvas& canvas) override { mCanvas = &canvas; }
    void endEditing(Canvas& canvas) override {
        (void)canvas;
        mCanvas = nullptr;
    }
    void renderSelectedLayer(const BaseLayer* layer, LayerRenderContext& context,
                             const LayerRenderOverrideContext* overrides, RenderQueue& queue, Editor& editor) override;

protected:
    // Stores a tool's new state and asks the editor to refresh with changeToolState.
    template <class S>
    void storeState(S& field, S value) {
        field = std::move(value);
        toolStateDidChange();
    }
    void toolStateDidChange();

private:
    std::weak_ptr<Editor> mEditor;
    Canvas* mCanvas = nullptr;
};

}  // namespace pemlark
