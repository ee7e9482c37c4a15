#pragma once
// What the Editor's owner provides: the drawing the tools work in, the render of the clip and a
// drawing for a tool that starts where there is none. A header of its own, so that the owner
// (AnimationEditor) need not include the Editor.
#include "engine/canvas/CanvasDelegate.hpp"
#include "engine/canvas/Forward.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/render/Forward.hpp"

#include <memory>
#include <optional>

namespace pemlark {

class EditorDelegate {
public:
    virtual ~EditorDelegate() = default;
    [[nodiscard]] virtual std::shared_ptr<AnimationDrawing> getDrawing(Editor& editor) = 0;
    virtual CanvasDelegateRenderResultInfo editorRender(
        Canvas& canvas, RenderQueue& queue, const std::optional<AnimationRenderOverride>& layerRenderOverride) = 0;
    virtual void tryEditorCreateDrawing(const std::shared_ptr<PlaceholderLayer>& placeholder) = 0;
};

}  // namespace pemlark
