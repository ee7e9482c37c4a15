#pragma once
// The program's popover: a content controller shown next to a source view, with the arrow
// directions it may point in. Presented like any controller; dismissing it takes it away from
// its presenter. Main thread only.
#include "platform/graphics/Geometry.hpp"
#include "platform/ui/ViewController.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {

class Popover : public ui::ViewController {
public:
    enum class ArrowDirection : uint8_t { down = 0, up = 1, left = 2, right = 3, none = 4 };
    struct Options {
        std::vector<ArrowDirection> permittedArrowDirections{ArrowDirection::up, ArrowDirection::down,
                                                             ArrowDirection::left, ArrowDirection::right};
    };

    explicit Popover(std::shared_ptr<ui::ViewController> content);

    [[nodiscard]] const std::shared_ptr<ui::ViewController>& viewController() const { return mContent; }
    std::weak_ptr<ui::View> sourceView;
    std::optional<graphics::Rect> sourceRect;
    Options options;

    // Away from its presenter; nothing when it is not presented.
    void dismiss(bool animated);

protected:
    // The content's view inside the popover's.
    std::shared_ptr<ui::View> loadView() override;

private:
    std::shared_ptr<ui::ViewController> mContent;
};

}  // namespace pemlark
