#pragma once
// A toolbar item that is one button: an icon above its title. Main thread only.
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbarItem.hpp"

#include <functional>
#include <memory>
#include <string>

namespace pemlark {

class SingleToolbarButton final : public ExpandingToolbarItem {
public:
    // width by 40 points.
    static std::shared_ptr<SingleToolbarButton> create(const Icon& image, std::string title, double width);
    SingleToolbarButton(const Icon& image, std::string title, double width);

    [[nodiscard]] const Icon& image() const { return mImage; }
    // The press closure; the item itself, for chaining.
    SingleToolbarButton& set(std::function<void()> onPress);
    // What a tap on the button does.
    void press() const;

private:
    Icon mImage;
    std::function<void()> mOnPress;
};

}  // namespace pemlark
