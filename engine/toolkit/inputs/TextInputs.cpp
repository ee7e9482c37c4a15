#include "engine/toolkit/inputs/TextInputs.hpp"

#include "engine/foundation/NotificationManager.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/inputs/KeyboardOffsetViews.hpp"
#include "engine/toolkit/views/HittestViews.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/ui/controls/MenuBarView.hpp"
#include "platform/ui/window/Window.hpp"

namespace pemlark {
namespace {

// The shield over the window while a field is edited: a lift anywhere on it ends the editing.
// The window's menu bar stays in reach, as a system's menu bar outside the window would: its Edit
// menu acts on the field being edited.
class EditingShield final : public HittestBlockingView {
public:
    using HittestBlockingView::HittestBlockingView;
    std::function<void()> onTap;
    void touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) override {
        (void)touches, (void)event;
        if (onTap) onTap();
    }
    [[nodiscard]] std::shared_ptr<ui::View> hitTest(graphics::Point p, const ui::Event* event = nullptr) override {
        return overMenuBar(p, event) ? nullptr : HittestBlockingView::hitTest(p, event);
    }
    [[nodiscard]] bool pointInside(graphics::Point p, const ui::Event* event = nullptr) const override {
        return !overMenuBar(p, event) && HittestBlockingView::pointInside(p, event);
    }

private:
    [[nodiscard]] bool overMenuBar(graphics::Point p, const ui::Event* event) const {
        const auto w = window();
        const ui::MenuBarView* bar = w ? w->menuBar().get() : nullptr;
        return bar && !bar->isHidden() && bar->pointInside(convertToView(p, bar), event);
    }
};

// Keeps the input above the keyboard when it shows while the input is first responder.
std::function<void()> observeKeyboard(ui::View& input) {
    return Alert::notifications().on<std::optional<KeyboardInfo>>(
        std::string(KEYBOARD_WILL_SHOW_NOTIFICATION), [&input](std::optional<KeyboardInfo> info) {
            if (info && input.isFirstResponder()) keepVisibleWithKeyboard(input, *info);
        });
}

}  // namespace

std::shared_ptr<TextField> TextField::make(graphics::Rect frame) {
    auto field = std::make_shared<TextField>(frame);
    field->addAction(ui::CONTROL_EVENT_EDITING_DID_BEGIN, [](ui::Control& c) { static_cast<TextField&>(c).editingDidBegin(); });
    field->addAction(ui::CONTROL_EVENT_EDITING_DID_END, [](ui::Control& c) { static_cast<TextField&>(c).editingDidEnd(); });
    return field;
}

TextField::TextField(graphics::Rect frame) : ui::TextField(frame), mRemoveKeyboardObserver(observeKeyboard(*this)) {}

TextField::~TextField() {
    mRemoveKeyboardObserver();
    if (const auto shield = mShield.lock()) shield->removeFromSuperview();
}

void TextField::editingDidBegin() {
    // A turn later, once the platform has finished beginning the edit.
    const std::weak_ptr<TextField> weak = std::static_pointer_cast<TextField>(shared_from_this());
    dispatch::Queue::main().async([weak] {
        const auto self = weak.lock();
        // An edit that has ended in the meantime gets no shield: nothing would remove it.
        if (!self || !self->isEditing()) return;
        self->selectAll();
        const auto w = self->window();
        if (!w) return;
        auto shield = std::make_shared<EditingShield>(w->bounds());
        shield->passthroughView = self;
        shield->setAccessibilityIdentifier("textField.shield");
        shield->onTap = [weak] {
            if (const auto field = weak.lock()) field->resignFirstResponder();
        };
        w->addSubview(shield);
        self->mShield = shield;
    });
}

void TextField::editingDidEnd() {
    if (const auto shield = mShield.lock()) shield->removeFromSuperview();
    mShield.reset();
}

TextView::TextView(graphics::Rect frame) : ui::TextView(frame), mRemoveKeyboardObserver(observeKeyboard(*this)) {}

TextView::~TextView() { mRemoveKeyboardObserver(); }

}  // namespace pemlark
