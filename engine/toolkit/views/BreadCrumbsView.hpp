#pragma once
// The floating bar of the entered clips: the name one level up and the name being edited. It
// knows nothing of the editor: names, the widest it may become and taps go through its delegate.
// Laid out by frames: the owner places its origin, refresh() sizes it. Made with make(). Main
// thread only.
#include "platform/ui/View.hpp"

#include <memory>
#include <string>

namespace pemlark {

namespace ui {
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
    static std::shared_ptr<BreadCrumbsView> make(graphics::Rect frame = {});
    BreadCrumbsView(Passkey, graphics::Rect frame);

    std::weak_ptr<BreadCrumbsViewDelegate> delegate;
    double height = 38;

    // Names and width from the delegate, then the frames; nothing without a delegate.
    void refresh();

    [[nodiscard]] const std::shared_ptr<Button>& previousButton() const { return mPreviousButton; }
    [[nodiscard]] const std::shared_ptr<Button>& currentButton() const { return mCurrentButton; }

private:
    std::shared_ptr<Button> mPreviousButton, mCurrentButton;
};

}  // namespace pemlark
