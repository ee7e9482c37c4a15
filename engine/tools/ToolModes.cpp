/*
 * Maps each path draw mode and selection shape to its toolbar icon and its label. A label goes
 * from the enumerator to a localisation key and through localizedWithEnglishFallback, so a missing
 * translation shows the English text where there is one. The functions keep no state and look the
 * text up anew on each call.
 */
#include "engine/tools/ToolModes.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/icons/Icon.hpp"

namespace pemlark {

std::string localizedWithEnglishFallback(std::string_view key) {
    std::string text = localized(key);
    // localized hands back the key itself when it finds no text, so equality is the sign of a
    // missing translation. For tools.path.modes.rect with no text in the current language, the
    // English entry replaces the key; without an English entry the key stays.
    if (text == key)
        if (std::optional<std::string> english = localizedString(key, "en")) text = std::move(*english);
    return text;
}

std::shared_ptr<const ui::Image> toolbarButtonIcon(PathToolState::DrawMode mode) {
    switch (mode) {
        case PathToolState::DrawMode::freehand: return Icon::tool_controls_freehand_path.image();
        case PathToolState::DrawMode::ellipse: return Icon::tool_controls_circle_shape.image();
        case PathToolState::DrawMode::rect: return Icon::tool_controls_rect_shape.image();
        case PathToolState::DrawMode::roundedRect: return Icon::tool_controls_rounded_rect_shape.image();
    }
    // Reached only by a value outside the enumerators, since each case returns. The switch has no
    // default, which lets a compiler warn when a new mode is added without a case.
    return nullptr;
}

std::string toolbarButtonLabel(PathToolState::DrawMode mode) {
    switch (mode) {
        case PathToolState::DrawMode::freehand: return localizedWithEnglishFallback("tools.path.modes.freehand");
        case PathToolState::DrawMode::ellipse: return localizedWithEnglishFallback("tools.path.modes.ellipse");
        case PathToolState::DrawMode::rect: return localizedWithEnglishFallback("tools.path.modes.rect");
        case PathToolState::DrawMode::roundedRect: return localizedWithEnglishFallback("tools.path.modes.rounded_rect");
    }
    return {};
}

std::shared_ptr<const ui::Image> toolbarButtonIcon(SelectionToolState::SelectionMode mode) {
    switch (mode) {
        case SelectionToolState::SelectionMode::freehand: return Icon::tool_controls_freehand_selection_mode.image();
        case SelectionToolState::SelectionMode::rect: return Icon::tool_controls_rect_selection_mode.image();
        case SelectionToolState::SelectionMode::ellipse: return Icon::tool_controls_ellipse_selection_mode.image();
    }
    return nullptr;
}

// The selection shapes share the path tool's labels.
std::string toolbarButtonLabel(SelectionToolState::SelectionMode mode) {
    switch (mode) {
        case SelectionToolState::SelectionMode::freehand: return localizedWithEnglishFallback("tools.path.modes.freehand");
        case SelectionToolState::SelectionMode::rect: return localizedWithEnglishFallback("tools.path.modes.rect");
        case SelectionToolState::SelectionMode::ellipse: return localizedWithEnglishFallback("tools.path.modes.ellipse");
    }
    return {};
}

}  // namespace pemlark
