#pragma once
// The floating bar of the entered clips: the name one level up and the name being edited, an
// arrow between them, on a material plate. It knows nothing of the editor: names, the widest it
// may become and taps go through its delegate. Laid out by frames: the owner places its origin,
// refresh() sizes it. Made with make(). Main thread only.
#include "platform/ui/core/View.hpp"

#include <memory>
#include <string>

namespace pemlark {

namespace ui {
class ImageView;
class Label;
}  // namespace ui
class BreadCrumbsView;
class Button;

class BreadCrumbsViewDelegate {
public:
    virtual ~BreadCrumbsViewDelegate() = default;
    [[nodiscard]] virtual double getMaxWidth(BreadCrumbsView& view) = 0;
    [[nodiscard]] virtual std::string getPreviousName(BreadCrumbsView& view) = 0;
    [[nodiscard]] virtual std::string getCurrentName(BreadCrumbsView& view) = 0;
    virtual void didSelectPreviousName(BreadCrumbsView& view) = 0;
    virtual void didSelectCurrentName(BreadCrumbsView& view) = 0;
};

class BreadCrumbsView final : public ui::View {
    struct Passkey {};

public:
    // The bar's frames for two names of the fitted widths under a maximum bar width: a name is
    // shortened to leave the other whole only while the other takes less than half of the room.
    struct Layout {
        graphics::Rect previous, arrow, current;
        graphics::Size size;
    };
    [[nodiscard]] Layout layout(double previousWidth, double currentWidth, double maximumWidth) const;

    static std::shared_ptr<BreadCrumbsView> make(graphics::Rect frame = {});
    BreadCrumbsView(Passkey, graphics::Rect frame);

    std::weak_ptr<BreadCrumbsViewDelegate> delegate;
    // Points: the margin at each end and the gap on each side of the arrow; the arrow's width;
    // the bar's height.
    double spacing = 12;
    double arrowWidth = 10;
    double height = 38;

    // Names and width from the delegate, then the frames; nothing without a delegate.
    void refresh();

    [[nodiscard]] std::shared_ptr<ui::Label> previousNameLabel() const { return mPreviousNameLabel.lock(); }
    [[nodiscard]] std::shared_ptr<ui::Label> currentNameLabel() const { return mCurrentNameLabel.lock(); }
    [[nodiscard]] std::shared_ptr<ui::ImageView> arrowImageView() const { return mArrowImageView.lock(); }
    [[nodiscard]] const std::shared_ptr<Button>& previousButton() const { return mPreviousButton; }
    [[nodiscard]] const std::shared_ptr<Button>& currentButton() const { return mCurrentButton; }

private:
    void build();

    std::weak_ptr<ui::Label> mPreviousNameLabel;
    std::weak_ptr<ui::Label> mCurrentNameLabel;
    std::weak_ptr<ui::ImageView> mArrowImageView;
    std::shared_ptr<Button> mPreviousButton, mCurrentButton;
};

}  // namespace pemlark
