#pragma once
// What snapping reaches of the animation editor, for the tools that snap to layer and canvas
// edges: its canvas and the bounds of its current clip and frame. Borrows the editor for its
// scope; main thread only.
#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/Snapping.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"

namespace pemlark {

class AnimationEditorSnapping final : public SnappingEditor {
public:
    explicit AnimationEditorSnapping(AnimationEditor& editor) : mEditor(editor) {}
    [[nodiscard]] std::shared_ptr<Canvas> canvas() const override {
        return mEditor.editor() ? mEditor.editor()->canvas() : nullptr;
    }
    [[nodiscard]] std::optional<BoundsQueryContext> boundsQueryContext() override {
        if (!mEditor.currentClip()) return std::nullopt;
        BoundsQueryContext context(*mEditor.currentClip(), mEditor.currentRenderData(), mEditor.project()->id());
        context.parentClipIds = {mEditor.currentClip()->id()};
        context.projectResources = mEditor.projectResources().get();
        context.services = &mEditor.renderDataServices();
        return context;
    }

private:
    AnimationEditor& mEditor;
};

}  // namespace pemlark
