#pragma once
// Three more rows: one that pushes a nested page, one that shows and records the keyboard
// shortcut of an action (a tap starts recording, the next key combination becomes the shortcut,
// the small delete button removes a custom shortcut or unbinds a default), and a section
// separator with an optional bold title and top line. Main thread only.
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/inspector/InspectorControlCell.hpp"

#include <memory>
#include <optional>

namespace pemlark {

namespace ui {
class ImageView;
class Label;
}  // namespace ui
class Button;

class SubInspectorControlCell final : public InspectorControlCell {
public:
    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] const std::optional<SubInspectorControl>& control() const { return mControl; }
    [[nodiscard]] std::shared_ptr<ui::ImageView> disclosureArrow() const { return mDisclosureArrow.lock(); }

    [[nodiscard]] bool hasLabel() const override { return true; }
    [[nodiscard]] bool hasContentBackground() const override { return true; }
    [[nodiscard]] bool handlesTaps() const override { return false; }
    void build() override;
    void configure(const AnyInspectorControl& control) override;
    void refresh() override;

    // A new page from the control, pushed on the inspector's stack; the highlight is cleared always.
    void openSubInspector();

    void touchesBegan(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::TouchEvent& event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::TouchEvent& event) override;

private:
    std::optional<SubInspectorControl> mControl;
    std::weak_ptr<ui::ImageView> mDisclosureArrow;
};

// Recording is being first responder; nothing else is stored.
class KeyboardShortcutControlCell final : public InspectorControlCell {
public:
    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] const std::shared_ptr<ui::Label>& shortcutLabel() const { return mShortcutLabel; }
    [[nodiscard]] const std::shared_ptr<Button>& deleteCustomShortcutButton() const { return mDeleteButton; }
    [[nodiscard]] const std::optional<KeyboardShortcutControl>& control() const { return mControl; }
    [[nodiscard]] bool isRecording() const { return isFirstResponder(); }

    [[nodiscard]] bool hasLabel() const override { return true; }
    [[nodiscard]] bool handlesTaps() const override { return false; }
    void build() override;
    void configure(const AnyInspectorControl& control) override;
    void refresh() override;

    // A tap on the row: starts recording, or ends it without reporting anything.
    void toggleRecording();
    void deleteShortcut();
    // The label and the delete button for the state.
    void updateShortcutDisplay();

    [[nodiscard]] bool canBecomeFirstResponder() const override { return true; }
    bool resignFirstResponder() override;
    [[nodiscard]] std::vector<ui::KeyCommand> keyCommands() override { return {}; }
    void pressesBegan(const ui::PressSet& presses, const ui::PressesEvent& event) override;

private:
    std::shared_ptr<ui::Label> mShortcutLabel;
    std::shared_ptr<Button> mDeleteButton;
    std::optional<KeyboardShortcutControl> mControl;
    double mSpacingAfterShortcutLabel = -1;
};

class SectionSeparatorControlCell final : public InspectorControlCell {
public:
    using InspectorControlCell::InspectorControlCell;

    [[nodiscard]] const std::optional<SectionSeparatorControl>& control() const { return mControl; }
    [[nodiscard]] const std::shared_ptr<ui::View>& separatorLineView() const { return mSeparatorLineView; }
    [[nodiscard]] const std::shared_ptr<ui::Label>& titleLabel() const { return mTitleLabel; }

    // The line is made when a control first asks for it, and hidden (never removed) after.
    void configure(const AnyInspectorControl& control) override;

private:
    std::optional<SectionSeparatorControl> mControl;
    std::shared_ptr<ui::View> mSeparatorLineView;
    std::shared_ptr<ui::Label> mTitleLabel;
};

}  // namespace pemlark
