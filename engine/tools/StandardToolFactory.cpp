/*
 * Builds the full set of tools for one editor, starting those that take a state from the matching
 * part of EditorState. Each call makes new objects, so editors share no tool, while the brush
 * tools of all calls share the factory's one BrushManager.
 */
#include "engine/tools/StandardToolFactory.hpp"

#include "engine/tools/bone/BoneTool.hpp"
#include "engine/tools/brush/BrushTool.hpp"
#include "engine/tools/crop/CropTool.hpp"
#include "engine/tools/fill/FillTool.hpp"
#include "engine/tools/gradient/GradientTool.hpp"
#include "engine/tools/mesh/MeshTool.hpp"
#include "engine/tools/path/PathTool.hpp"
#include "engine/tools/pipette/PipetteTool.hpp"
#include "engine/tools/selection/SelectionTool.hpp"
#include "engine/tools/text/TextTool.hpp"
#include "engine/tools/toolbox/ToolboxTool.hpp"
#include "engine/tools/transform/TransformTool.hpp"

namespace pemlark {

std::vector<std::shared_ptr<Tool>> StandardToolFactory::makeTools(const std::weak_ptr<Editor>& editor,
                                                                  const EditorState& state) const {
    // Brush, eraser and smudge are told apart by the ToolType and the state passed in, which must
    // stay paired or one kind would start with another's settings. The pipette, text, gradient and
    // crop tools take only the editor, which is passed on as a weak_ptr and not locked here.
    return {
        std::make_shared<TransformTool>(editor, state.transformToolState),
        std::make_shared<SelectionTool>(editor, state.selectionToolState),
        std::make_shared<BrushTool>(editor, ToolType::brush, state.brushToolState, mBrushManager),
        std::make_shared<BrushTool>(editor, ToolType::eraser, state.eraserToolState, mBrushManager),
        std::make_shared<BrushTool>(editor, ToolType::smudge, state.smudgeToolState, mBrushManager),
        std::make_shared<FillTool>(editor, state.fillToolState),
        std::make_shared<PipetteTool>(editor),
        std::make_shared<TextTool>(editor),
        std::make_shared<PathTool>(editor, state.pathToolState),
        std::make_shared<GradientTool>(editor),
        std::make_shared<CropTool>(editor),
        std::make_shared<BoneTool>(editor, state.boneToolState),
        std::make_shared<MeshTool>(editor, state.meshToolState),
        std::make_shared<ToolboxTool>(editor, state.toolboxToolState),
    };
}

}  // namespace pemlark
