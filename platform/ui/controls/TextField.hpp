#pragma once
// A single-line text field: its text in a font, colour and alignment, a placeholder while empty,
// an optional rounded border; it is edited while first responder (a press on it makes it so and
// places the caret), through its delegate's consent, telling its editing events (did begin,
// changed, did end, did end on exit) to its actions. Return asks the delegate and then ends the
// editing. Text never leaves its rectangle: wider text scrolls to keep the caret in sight while
// edited, and ends in an ellipsis otherwise. Main thread only.
#include "platform/ui/controls/Control.hpp"
#include "platform/ui/controls/EditableText.hpp"
#include "platform/ui/controls/Label.hpp"

#include <memory>
#include <optional>
#include <string>

namespace pemlark::ui {

class TextField;

class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& field) { return (void)field, true; }
    virtual void textFieldDidBeginEditing(TextField& field) { (void)field; }
    virtual bool textFieldShouldEndEditing(TextField& field) { return (void)field, true; }
    virtual void textFieldDidEndEditing(TextField& field) { (void)field; }
    // range in code units of the text.
    virtual bool shouldChangeCharacters(TextField& field, Utf16Range range, std::string_view replacement) {
        return (void)field, (void)range, (void)replacement, true;
    }
    virtual void textFieldDidChangeSelection(TextField& field) { (void)field; }
    virtual bool textFieldShouldReturn(TextField& field) { return (void)field, true; }
};

enum class TextBorderStyle : uint8_t { none, line, bezel, roundedRect };

class TextField : public Control, public EditableText {
public:
    static constexpr double DEFAULT_FONT_SIZE = 17;
    // Space between the border and the text.
    static constexpr double TEXT_INSET = 7;

    explicit TextField(graphics::Rect frame = {});
    ~TextField() override;

    [[nodiscard]] const std::optional<std::string>& placeholder() const { return mPlaceholder; }
    void setPlaceholder(std::optional<std::string> placeholder);
    [[nodiscard]] const std::shared_ptr<const text::PlatformFont>& font() const { return mFont; }
    void setFont(std::shared_ptr<const text::PlatformFont> font);
    [[nodiscard]] const Color& textColor() const { return mTextColor; }
    void setTextColor(Color color);
    [[nodiscard]] TextAlignment textAlignment() const { return mAlignment; }
    void setTextAlignment(TextAlignment alignment);
    [[nodiscard]] TextBorderStyle borderStyle() const { return mBorderStyle; }
    void setBorderStyle(TextBorderStyle style);
    [[nodiscard]] KeyboardType keyboardType() const override { return mKeyboardType; }
    void setKeyboardType(KeyboardType type) { mKeyboardType = type; }
    // The delegate, held weakly.
    [[nodiscard]] std::shared_ptr<TextFieldDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<TextFieldDelegate> delegate) { mDelegate = std::move(delegate); }
    [[nodiscard]] bool isEditing() const { return isEditingText(); }
    // Off by default. On: while not edited, text wider than the field is drawn smaller, down to
    // the minimum size, to fit.
    [[nodiscard]] bool adjustsFontSizeToFitWidth() const { return mAdjustsFontSize; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    [[nodiscard]] double minimumFontSize() const { return mMinimumFontSize; }
    void setMinimumFontSize(double size);
    // Points at the left of the field kept free of text, for what is drawn there beside it (a
    // label); 0 by default.
    [[nodiscard]] double leadingTextInset() const { return mLeadingTextInset; }
    void setLeadingTextInset(double inset);

    // Responder: a field that is enabled becomes first responder to be edited.
    [[nodiscard]] bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void pressesBegan(const PressSet& presses, const PressesEvent& event) override;
    [[nodiscard]] ActionHandler handlerForAction(std::string_view action) override;
    [[nodiscard]] View* textInputView() override { return this; }

    // The rectangle the text is laid out in.
    [[nodiscard]] graphics::Rect textRect() const;
    [[nodiscard]] graphics::Size intrinsicContentSize() const override;
    [[nodiscard]] graphics::Size sizeThatFits(graphics::Size size) const override;
    void draw(graphics::BitmapContext& context) override;
    void layoutSubviews() override;

    bool beginTracking(const Touch& touch, const TouchEvent& event) override;
    bool continueTracking(const Touch& touch, const TouchEvent& event) override;

protected:
    [[nodiscard]] std::vector<Line> editableLines() override;
    [[nodiscard]] bool isMultiline() const override { return false; }
    [[nodiscard]] bool shouldChangeText(Utf16Range range, std::string_view replacement) override;
    void textDidChangeByEditing() override;
    void selectionDidChangeByEditing() override;
    void editableNeedsDisplay() override;
    void returnPressed() override;
    void traitCollectionDidChange(const TraitCollection& previous) override;

private:
    void keepCaretVisible(std::vector<Line>& lines);
    void applyBorder();
    std::optional<std::string> mPlaceholder;
    std::shared_ptr<const text::PlatformFont> mFont;
    Color mTextColor;
    TextAlignment mAlignment = TextAlignment::natural;
    TextBorderStyle mBorderStyle = TextBorderStyle::none;
    KeyboardType mKeyboardType = KeyboardType::default_;
    std::weak_ptr<TextFieldDelegate> mDelegate;
    double mScrollX = 0;  // how far wide text is scrolled left
    bool mAdjustsFontSize = false;
    double mMinimumFontSize = 0;
    double mLeadingTextInset = 0;
    bool mEnding = false;
};

}  // namespace pemlark::ui
