#pragma once
// A toolbar item that is one button: an icon above its title, the whole item the touch target,
// shrinking while pressed. Also made as a dropdown that lists modes or actions in a menu, and as
// a button that presents a popover of its own. Main thread only.
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/toolbar/ExpandingToolbarItem.hpp"
#include "engine/toolkit/toolbar/ToolbarButtonRepresentable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {

class Button;
struct Icon;

namespace ui {
class Animator;
class Image;
class ImageView;
class ViewController;
}  // namespace ui

class SingleToolbarButton final : public ExpandingToolbarItem {
public:
    static constexpr double DROPDOWN_WIDTH = 100;
    static constexpr double HEIGHT = 40;
    static constexpr double PRESSED_ALPHA = 0.6, PRESSED_SCALE = 0.9;
    // The menu of a dropdown without options of its own.
    static constexpr double DROPDOWN_ACTION_HEIGHT = 44, DROPDOWN_WIDTH_IN_MENU = 150;

    // What a popover button presents: a controller and its popover's options (none: the defaults).
    using PopoverContent = std::pair<std::shared_ptr<ui::ViewController>, std::optional<Popover::Options>>;

    // width by 40 points, with the hover scale effect.
    static std::shared_ptr<SingleToolbarButton> create(std::shared_ptr<const ui::Image> image, std::string title,
                                                       double width);
    static std::shared_ptr<SingleToolbarButton> create(const Icon& image, std::string title, double width);

    // 100 by 40, showing the current mode; a press lists the modes, in order, and a choice sets
    // it and shows what getCurrentMode gives then. Every bar refresh shows the current mode.
    template <ToolbarButtonRepresentable Mode>
    static std::shared_ptr<SingleToolbarButton> createDropdown(std::vector<Mode> modes,
                                                               std::function<Mode()> getCurrentMode,
                                                               std::function<void(const Mode&)> setCurrentMode,
                                                               const std::shared_ptr<ui::ViewController>& presenter,
                                                               std::optional<ActionsPopover::Options> popoverOptions = {});
    // 100 by 40; a press lists the groups actions gives at that moment.
    static std::shared_ptr<SingleToolbarButton> createDropdown(std::shared_ptr<const ui::Image> image,
                                                               std::string title,
                                                               std::function<std::vector<ActionsPopover::Group>()> actions,
                                                               const std::shared_ptr<ui::ViewController>& presenter,
                                                               std::optional<ActionsPopover::Options> popoverOptions = {});
    // 100 by 40; a press presents what content gives, if anything.
    static std::shared_ptr<SingleToolbarButton> createWithPopover(std::shared_ptr<const ui::Image> image,
                                                                  std::string title,
                                                                  const std::shared_ptr<ui::ViewController>& presenter,
                                                                  std::function<std::optional<PopoverContent>()> content);

    explicit SingleToolbarButton(graphics::Rect frame);
    ~SingleToolbarButton() override;

    [[nodiscard]] const std::shared_ptr<Button>& button() const { return mButton; }
    [[nodiscard]] const std::shared_ptr<ui::ImageView>& imageView() const { return mImageView; }
    [[nodiscard]] std::shared_ptr<ui::ViewController> presenter() const { return mPresenter.lock(); }

    // The press closure; the item itself, for chaining.
    SingleToolbarButton& set(std::function<void()> onPress);
    SingleToolbarButton& setImage(std::shared_ptr<const ui::Image> image);
    // The mode's icon and label.
    template <ToolbarButtonRepresentable Mode>
    SingleToolbarButton& refresh(const Mode& mode) {
        setImage(toolbarButtonIcon(mode));
        setTitle(toolbarButtonLabel(mode));
        return *this;
    }
    // What a tap on the button does.
    void press() const;
    // Also the icon in the selected foreground.
    SingleToolbarButton& setTinted(bool tinted) override;

    // The press animations (while the item is in a bar).
    void setTintToPressed();
    void setTintToNormal();

    // The menu of the groups from the presenter, anchored below the item; nothing when the item
    // or the presenter is gone or no group has an action.
    void showDropdown(std::vector<ActionsPopover::Group> groups, const std::optional<ActionsPopover::Options>& options);

protected:
    void setUpContents() override;

private:
    std::shared_ptr<Button> mButton;
    std::shared_ptr<ui::ImageView> mImageView;
    std::shared_ptr<ui::Animator> mPressAnimator;
    std::weak_ptr<ui::ViewController> mPresenter;
};

template <ToolbarButtonRepresentable Mode>
std::shared_ptr<SingleToolbarButton> SingleToolbarButton::createDropdown(
    std::vector<Mode> modes, std::function<Mode()> getCurrentMode, std::function<void(const Mode&)> setCurrentMode,
    const std::shared_ptr<ui::ViewController>& presenter, std::optional<ActionsPopover::Options> popoverOptions) {
    const Mode current = getCurrentMode();
    auto item = create(toolbarButtonIcon(current), toolbarButtonLabel(current), DROPDOWN_WIDTH);
    item->mPresenter = presenter;
    const std::weak_ptr<SingleToolbarButton> weak = item;
    item->set([weak, modes = std::move(modes), getCurrentMode, setCurrentMode, popoverOptions] {
        const auto self = weak.lock();
        if (!self) return;
        ActionsPopover::Group group;
        for (const Mode& mode : modes) {
            group.actions.push_back({toolbarButtonLabel(mode), toolbarButtonIcon(mode),
                                     [weak, mode, getCurrentMode, setCurrentMode] {
                                         setCurrentMode(mode);
                                         if (const auto button = weak.lock()) button->refresh(getCurrentMode());
                                     }});
        }
        self->showDropdown({std::move(group)}, popoverOptions);
    });
    item->onRefreshContents = [weak, getCurrentMode] {
        if (const auto self = weak.lock()) self->refresh(getCurrentMode());
    };
    return item;
}

}  // namespace pemlark
