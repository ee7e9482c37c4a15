#pragma once
// The animation editor's render family: the editor frame, the enclosing clips drawn behind a
// symbol being edited, and the pixels of the layers below the selected one kept between frames
// (AnimationEditor+Render.cpp).
#include "engine/canvas/Forward.hpp"
#include "engine/editor/Forward.hpp"
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/render/Forward.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace pemlark {

struct CanvasDelegateRenderResultInfo;

[[nodiscard]] AnimationRenderContext makeEditorRenderContext(const AnimationEditor& editor);
// The render data of a clip of the open project at a frame (not realtime, no onion skin), with
// effects or without, brought up to date with the clip's pending changes.
[[nodiscard]] std::shared_ptr<RenderDataSet> updatedRenderDataSet(AnimationEditor& editor, const GUID& clipId,
                                                                  int64_t frame, bool effects);
// The current frame on the canvas (the Editor's delegate asks it).
CanvasDelegateRenderResultInfo editorRender(AnimationEditor& editor, Canvas& canvas, RenderQueue& queue,
                                            const std::optional<AnimationRenderOverride>& layerRenderOverride);
// Draws the clips around a symbol being edited, before the clip itself; may change the context.
void renderSymbolBackgroundContextIfNecessary(AnimationEditor& editor, LayerRenderContext& context,
                                              RenderMode renderMode, RenderQueue& queue);
[[nodiscard]] std::optional<AffineTransform> selectedAnimationLayerParentToWorld(AnimationEditor& editor);
// The selected layer's parent-to-world transform as the last frame drew it.
[[nodiscard]] const std::optional<AffineTransform>& selectedLayerParentToWorldForRendering(const AnimationEditor& editor);
// Whether a frame puts back the pixels that an earlier frame drew for the layers below the
// selected one, where they are the same (LayersBelowCache.hpp); on by default. Off, every
// frame draws every layer, and the kept pixels are neither used nor changed.
void setReusesLayersBelow(AnimationEditor& editor, bool reuse);
// The frames that put the kept pixels back so far.
[[nodiscard]] int64_t framesReusingLayersBelow(const AnimationEditor& editor);

}  // namespace pemlark
