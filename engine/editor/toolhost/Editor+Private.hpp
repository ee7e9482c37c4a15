#pragma once
// What the Editor's + files share: the selection with its mask and the guide editing state.
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/Selection.hpp"
#include "engine/editor/toolhost/VectorFillOpenRegionVisualization.hpp"
#include "engine/gpu/SelectionMask.hpp"
#include "engine/gpu/TextureHandle.hpp"
#include "engine/model/project/GuidesAndRulerState.hpp"

#include <optional>

namespace pemlark {

struct Editor::SelectionOverlay {
    std::optional<Selection> selection;
    std::optional<TextureHandle> mask;  // captured once by the Editor
    std::optional<OverlayRenderContext> lastMaskRenderContext;
    std::optional<VectorFillOpenRegionVisualization> vectorFillRegionVisualization;
};

struct Editor::GuideEditing {
    std::optional<GuidesAndRulerState> stateForCancel;
};

}  // namespace pemlark
