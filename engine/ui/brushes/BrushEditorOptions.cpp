/*
 * Maps the brush mode, grain rendering mode and chosen dual brush to localisation keys, turns
 * those keys into display text, and builds the mode dropdown's items from the same text.
 */
#include "engine/ui/brushes/BrushEditorOptions.hpp"

#include "engine/brush/BrushSettings.hpp"
#include "engine/foundation/Localization.hpp"

#include <any>
#include <utility>

namespace pemlark {

std::string_view localizationKey(BrushMode mode) {
    switch (mode) {
        case BrushMode::vectorShape: return "brush.mode.vector_shape";
        case BrushMode::vectorStroke: return "brush.mode.vector_stroke";
        case BrushMode::pixel: break;
    }
    // Pixel leaves the switch by its break, and so would a value outside the enumerators, which
    // makes pixel the fallback name.
    return "brush.mode.pixel";
}

std::string_view localizationKey(GrainRenderingMode mode) {
    return mode == GrainRenderingMode::perStroke ? "brush.grain_rendering_mode.per_stroke"
                                                 : "brush.grain_rendering_mode.per_stamp";
}

std::string_view localizationKey(SelectedDualBrush brush) {
    return brush == SelectedDualBrush::secondary ? "brush.dual_brush.secondary" : "brush.dual_brush.primary";
}

std::string description(BrushMode mode) { return localized(localizationKey(mode)); }
std::string description(GrainRenderingMode mode) { return localized(localizationKey(mode)); }
std::string description(SelectedDualBrush brush) { return localized(localizationKey(brush)); }

const std::vector<DropdownControl::Group>& brushModeDropdownOptions() {
    // The initialiser runs on the first call only, so the item titles keep the language in use at
    // that moment. Callers share this one vector by reference.
    static const std::vector<DropdownControl::Group> options = [] {
        DropdownControl::Group group;
        for (const BrushMode mode : {BrushMode::pixel, BrushMode::vectorShape, BrushMode::vectorStroke})
            group.items.push_back(DropdownControl::Item{description(mode), nullptr, nullptr, std::any(mode)});
        return std::vector<DropdownControl::Group>{std::move(group)};
    }();
    return options;
}

}  // namespace pemlark
