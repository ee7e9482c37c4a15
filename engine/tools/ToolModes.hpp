#pragma once
// The icons and labels of the small option enumerations that tool dropdowns show: the path tool's
// draw modes and the selection tool's area shapes. A label whose key has no text in the current
// language is the English text, else the key.
#include "engine/core/EditorState.hpp"

#include <memory>
#include <string>

namespace pemlark {

namespace ui {
class Image;
}

[[nodiscard]] std::shared_ptr<const ui::Image> toolbarButtonIcon(PathToolState::DrawMode mode);
[[nodiscard]] std::string toolbarButtonLabel(PathToolState::DrawMode mode);
[[nodiscard]] std::shared_ptr<const ui::Image> toolbarButtonIcon(SelectionToolState::SelectionMode mode);
[[nodiscard]] std::string toolbarButtonLabel(SelectionToolState::SelectionMode mode);
// The key's text, the English text when the current language has none, else the key.
[[nodiscard]] std::string localizedWithEnglishFallback(std::string_view key);

}  // namespace pemlark
