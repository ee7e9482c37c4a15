#pragma once
// Declarations of the tools area's types, for headers that only name them.

namespace pemlark {

class BoneGizmo;
class BoneTool;
class BoneToolForPanels;
class BrushTool;
class ColorPickerPanel;
class MeshGizmo;
class PathGizmo;
class SelectionTool;
class StandardToolFactory;
class TransformGizmo;
class TransformTool;
class TransformToolForPanels;

}  // namespace pemlark
