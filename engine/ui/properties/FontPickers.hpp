#pragma once
// A text layer's typeface and font-style dropdowns and the import of font files. The typeface
// list is every installed family once with "System Font", sorted by code points of the names'
// canonical forms, each shown in its own first face at 20 points, read afresh at every call; the
// style list is the faces of the layer's family (the 18 labels for the system font). A choice
// writes the face's font name and re-fits the pivot to the new text bounds, one named undo step.
// Picked font files are imported one after another; a batch shows at most one notes alert run and
// one error alert. Callbacks hold the host weakly (LayerPropertiesHost.hpp). Main thread only.
#include "engine/foundation/GUID.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/ui/properties/LayerPropertiesHost.hpp"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

namespace ui {
class ViewController;
}
struct AssetImportResult;

inline constexpr std::string_view TYPEFACE_EDIT_NAME = "action.layer_typeface";
inline constexpr std::string_view FONT_WEIGHT_EDIT_NAME = "action.layer_font_weight";
// The face a family item is shown in when the family lists none.
inline constexpr std::string_view TYPEFACE_ITEM_FALLBACK_FACE = "Inter";
inline constexpr double TYPEFACE_ITEM_FONT_SIZE = 20;

// One untitled group; title and data of each item are the family name.
[[nodiscard]] std::vector<DropdownControl::Group> typefaceOptions();
// "System Font" for the system font, else the family of the layer's font (also when it fell
// back); empty without a text layer.
[[nodiscard]] std::string typefaceText(const WeakLayerPropertiesHost& host, const GUID& layerId);
// "System Font" writes "System Font Regular"; a family writes its default face's font name. The
// item always carries the family (an item without it ends the program).
void applyTypeface(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId);

// The style label of the layer's font; empty without one.
[[nodiscard]] std::string fontWeightText(const WeakLayerPropertiesHost& host, const GUID& layerId);
// One untitled group of the faces of the layer's family: title the face's style, data its font
// name (both empty for a face that cannot be made); no group without a text layer.
[[nodiscard]] std::vector<DropdownControl::Group> fontWeightOptions(const WeakLayerPropertiesHost& host,
                                                                    const GUID& layerId);
// Writes the item's font name unchanged; an item without a text is ignored.
void applyFontWeight(const WeakLayerPropertiesHost& host, const DropdownControl::Item& item, const GUID& layerId);

// One pick of font files: the outcome of each, told together once the last has come.
struct FontImportBatch {
    size_t files = 0;
    std::vector<AssetImportResult> records;
};
// The file chooser for several font files, over the editor's screen; picked files are imported.
void presentFontImportPicker(const WeakLayerPropertiesHost& host);
// Each file through the import, in the order picked; nothing without an editor and its animation
// editor. The alerts go over the editor's screen.
void importPickedFonts(const WeakLayerPropertiesHost& host, const std::vector<std::filesystem::path>& urls);
// Records the file's outcome; once every file of the batch has one, they are told in one alert
// (Import::handleImportResults: a single file's error naming it, several files' failures in one
// account).
void handleFontImportCompletion(FontImportBatch& batch, const AssetImportResult& result, ui::ViewController* over);

}  // namespace pemlark
