#pragma once
// A control of the declarative inspector that shows its current value and, when tapped, pushes a
// list of grouped options on the inspector's stack; a choice is handed back with the context of
// the open list.
// A record of closures: whoever builds it (a tabbed screen, a picker list) describes it, the
// inspector draws it. Main thread only.
#include "engine/foundation/GUID.hpp"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

namespace text {
class PlatformFont;
}
namespace ui {
class Image;
enum class LineBreakMode : uint8_t;
}  // namespace ui
class Button;

struct DropdownControl {
    static constexpr std::string_view cellId = "dropdown";
    static constexpr double cellHeight = 47;

    struct Item {
        std::string title;
        std::shared_ptr<const ui::Image> icon;
        std::shared_ptr<const text::PlatformFont> font;
        // Handed back on choice; empty when the item carries nothing.
        std::any data;
    };
    struct Group {
        std::optional<std::string> title;
        std::vector<Item> items;
    };
    // What the open list offers the choice handler.
    struct DropdownContext {
        // Shows a further list of groups in place.
        std::function<void(std::vector<Group>)> pushSuboptions;
        // Closes the list.
        std::function<void()> dismiss;
    };

    GUID id;
    std::function<std::optional<GUID>()> dynamicId;
    std::string label;
    std::function<std::string()> current;
    std::function<void(const Item&, const DropdownContext&)> onChange;
    std::optional<std::vector<Group>> options;
    // Used only without options; called at every configuration.
    std::function<std::vector<Group>()> dynamicOptions;
    std::optional<ui::LineBreakMode> lineBreakMode;
    // None: never disabled.
    std::function<bool()> disabledIf;
    // An action shown at the top of the list.
    std::shared_ptr<Button> button;
};

}  // namespace pemlark
