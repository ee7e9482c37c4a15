#pragma once
// A one-line text field with a label that edits one typed value it does not own: the owner's
// closures read the value and take a new one, a value format shows it and reads typed text back
// (LabelledInputValue). A style places label and field, sets fonts, colours, corner radius and
// outline; the background shifts to the style's editing colour while the field is edited. A tap
// anywhere on the control starts the editing. The editing's end commits the text, unless it is
// the text the editing began with, and the field then shows the owner's value again. Where label
// and value share a row (the single-line layouts) the value's text keeps right of the label's:
// wider text ends in an ellipsis, or scrolls while edited. Made with make(); main thread only.
#include "engine/toolkit/inputs/LabelledInputStyle.hpp"
#include "engine/toolkit/inputs/LabelledInputValue.hpp"
#include "platform/ui/controls/TextField.hpp"
#include "platform/ui/core/View.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace pemlark {

namespace ui {
class Animator;
class LayoutConstraint;
}  // namespace ui
class TextField;

// The views, layouts and editing colours of a labelled input, whatever its value type.
class LabelledInputView : public ui::View, public ui::TextFieldDelegate {
public:
    // Seconds of the background's shift between its idle and editing colours.
    static constexpr double EDITING_COLOR_DURATION = 0.2;

    ~LabelledInputView() override;

    // Whether the style's label font is applied to the label.
    bool styleLabel = true;

    [[nodiscard]] const std::shared_ptr<ui::Label>& labelView() const { return mLabel; }
    [[nodiscard]] const std::shared_ptr<TextField>& input() const { return mInput; }
    // The label's text; in the material style a new text re-applies the style (the outline's gap
    // follows the label's width).
    [[nodiscard]] std::string label() const;
    void setLabel(std::string text);

    [[nodiscard]] const LabelledInputStyle& style() const { return mStyle; }
    // Applied at once only when the type differs from the current style's; otherwise the new
    // values show at the next application (a size change, or a label change in material).
    void setStyle(LabelledInputStyle style);

    // Shows the owner's current value (dimmed while the control takes no touches).
    void refresh();
    // The style onto the views: colours, fonts, radius, outline and the layout's constraints.
    // A custom style without typeForConstraints ends the program.
    void applyStyle();

    // The material style's gapped outline while it is applied, none for a plain border.
    [[nodiscard]] const std::optional<graphics::Path>& outlinePath() const;
    // The constraints of a layout (none for custom).
    [[nodiscard]] const std::vector<std::shared_ptr<ui::LayoutConstraint>>& constraints(LabelledInputStyle::Id id) const;
    // The points at the field's left kept free of the value's text in a control width points
    // wide whose label starts labelLeft in and is labelTextWidth wide (0: no text): the label's
    // text and a spacing in the single-line layouts, none in the others.
    [[nodiscard]] static double valueTextInset(LabelledInputStyle::Id layout, double width, double labelLeft,
                                               double labelTextWidth);

    void layoutSubviews() override;
    void textFieldDidBeginEditing(ui::TextField& field) override;
    void textFieldDidEndEditing(ui::TextField& field) override;

protected:
    explicit LabelledInputView(graphics::Rect frame);
    // Builds the views once the control is owned (their actions point back to it).
    void setUp(ui::KeyboardType keyboardType, std::optional<LabelledInputStyle> deferredStyle);

    // What the value side shows, and what it does with the text at the editing's ends.
    [[nodiscard]] virtual std::string shownValueText() const = 0;
    virtual void editingBeganWithText(std::string text) = 0;
    virtual void commitText(const std::string& text) = 0;

private:
    class OutlineView;
    void onInputChanged();
    void animateBackground(bool editing);
    void keepTextBesideLabel();

    LabelledInputStyle mStyle = LabelledInputStyle::singleLine();
    std::shared_ptr<ui::Label> mLabel;
    std::shared_ptr<TextField> mInput;
    std::shared_ptr<OutlineView> mOutline;
    std::map<LabelledInputStyle::Id, std::vector<std::shared_ptr<ui::LayoutConstraint>>> mStyleConstraints;
    std::optional<graphics::Rect> mLastBounds;
    std::shared_ptr<ui::Animator> mAnimator;
};

// The keyboard a value type asks for.
template <class T>
[[nodiscard]] constexpr ui::KeyboardType keyboardInputType() {
    if constexpr (std::is_floating_point_v<T>) return ui::KeyboardType::numbersAndPunctuation;
    else if constexpr (std::is_integral_v<T>) return ui::KeyboardType::numberPad;
    else return ui::KeyboardType::default_;
}

template <LabelledInputValueType T>
class LabelledInput final : public LabelledInputView, public LabelledInputValue<T> {
    struct Passkey {};

public:
    // With the single-line style applied at once.
    static std::shared_ptr<LabelledInput> make(graphics::Rect frame = {}) {
        auto input = std::make_shared<LabelledInput>(Passkey{}, frame);
        input->setUp(keyboardInputType<T>(), std::nullopt);
        return input;
    }
    // With a zero frame, for constraints; the style takes effect at the first layout pass.
    static std::shared_ptr<LabelledInput> make(LabelledInputStyle style) {
        auto input = std::make_shared<LabelledInput>(Passkey{}, graphics::Rect{});
        input->setTranslatesAutoresizingMaskIntoConstraints(false);
        input->setUp(keyboardInputType<T>(), std::move(style));
        return input;
    }
    LabelledInput(Passkey, graphics::Rect frame) : LabelledInputView(frame) {}

    using LabelledInputView::refresh;

protected:
    [[nodiscard]] std::string shownValueText() const override { return this->shownText(); }
    void editingBeganWithText(std::string text) override { this->editingBegan(std::move(text)); }
    void commitText(const std::string& text) override { (void)this->commit(text); }
};

}  // namespace pemlark
