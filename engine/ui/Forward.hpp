#pragma once
// Declarations of the screens's types, for headers that only name them.

namespace pemlark {

class AnimationEditorViewController;
class ColorPickerViewController;
class DropdownViewController;
class EditorViewController;
class ExportViewController;
class InspectorViewController;
class LayerCell;
class LayerPanelsHost;
class LayerPropertiesHost;
struct LayerRows;
class LayersPanelView;
class LayersView;
class LibraryViewController;
class ProjectConfigurationViewController;
class PropertyInspectorDelegate;
class PropertyInspectorView;
class ScreensEngine;
class TimelineViewController;

}  // namespace pemlark
