#pragma once
// The app's text inputs: a single-line field that selects all its text when editing begins and,
// while edited, puts a shield over the window so that a tap anywhere else ends the editing
// instead of reaching what lies under it; and a multi-line view. Both keep themselves above the
// keyboard when it shows while they are first responder. Return ends a field's editing. Main
// thread only.
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/controls/TextView.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace pemlark {

class HittestBlockingView;
struct KeyboardInfo;

class TextField : public ui::TextField {
public:
    // Made with its editing handlers; use through std::make_shared.
    static std::shared_ptr<TextField> make(graphics::Rect frame = {});
    explicit TextField(graphics::Rect frame = {});
    ~TextField() override;

    // Stored for owners; every field selects all when editing begins.
    bool selectAllWhenEditingBegins = false;
    [[nodiscard]] std::shared_ptr<HittestBlockingView> hittestBlockView() const { return mShield.lock(); }

private:
    void editingDidBegin();
    void editingDidEnd();
    std::weak_ptr<HittestBlockingView> mShield;
    std::function<void()> mRemoveKeyboardObserver;
};

class TextView : public ui::TextView {
public:
    explicit TextView(graphics::Rect frame = {});
    ~TextView() override;

private:
    std::function<void()> mRemoveKeyboardObserver;
};

}  // namespace pemlark
