/*
 * Joins ScrollView, which moves the content, with EditableText, whose hooks for lines, permission
 * and change notices are answered in the protected overrides. Create views with make, as the
 * constructor adds no content view. The laid-out lines are cached, and setters that affect them
 * end in editableNeedsDisplay. The delegate is held weakly and may go away at any time, so it is
 * fetched anew for each call.
 */
#pragma once
// A multi-line text view: its text wrapped at its width less the container inset, scrolled
// when taller than the view; editable (and selectable) while first responder. Return inserts a
// line break. Main thread only.
#include "platform/ui/controls/EditableText.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/controls/ScrollView.hpp"

#include <memory>

namespace pemlark::ui {

class TextView;

// Every method has a default, so a delegate overrides just what it needs; the questions answer
// true by default. The begin and end calls are skipped while the view is not editable.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(TextView& view) { return (void)view, true; }
    virtual void textViewDidBeginEditing(TextView& view) { (void)view; }
    virtual bool textViewShouldEndEditing(TextView& view) { return (void)view, true; }
    virtual void textViewDidEndEditing(TextView& view) { (void)view; }
    virtual bool shouldChangeText(TextView& view, Utf16Range range, std::string_view replacement) {
        return (void)view, (void)range, (void)replacement, true;
    }
    virtual void textViewDidChange(TextView& view) { (void)view; }
    virtual void textViewDidChangeSelection(TextView& view) { (void)view; }
};

class TextView : public ScrollView, public EditableText {
public:
    static constexpr double DEFAULT_FONT_SIZE = 17;
    static constexpr EdgeInsets DEFAULT_CONTAINER_INSET{8, 5, 8, 5};

    explicit TextView(graphics::Rect frame = {});
    ~TextView() override;
    // A new text view, its pieces in place.
    static std::shared_ptr<TextView> make(graphics::Rect frame);

    [[nodiscard]] const std::shared_ptr<const text::PlatformFont>& font() const { return mFont; }
    // Null is ignored and the font in use stays.
    void setFont(std::shared_ptr<const text::PlatformFont> font);
    [[nodiscard]] const Color& textColor() const { return mTextColor; }
    void setTextColor(Color color);
    [[nodiscard]] TextAlignment textAlignment() const { return mAlignment; }
    void setTextAlignment(TextAlignment alignment);
    [[nodiscard]] EdgeInsets textContainerInset() const { return mInset; }
    void setTextContainerInset(EdgeInsets inset);
    [[nodiscard]] bool isSelectable() const { return mSelectable; }
    void setSelectable(bool selectable) { mSelectable = selectable; }
    [[nodiscard]] std::shared_ptr<TextViewDelegate> delegate() const { return mDelegate.lock(); }
    void setDelegate(std::weak_ptr<TextViewDelegate> delegate) { mDelegate = std::move(delegate); }

    // Either flag is enough: a read-only view can still take focus so that its text can be
    // selected.
    [[nodiscard]] bool canBecomeFirstResponder() const override { return mSelectable || isEditable(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void pressesBegan(const PressSet& presses, const PressesEvent& event) override;
    [[nodiscard]] ActionHandler handlerForAction(std::string_view action) override;
    // The view the text is drawn in (it scrolls with the content).
    [[nodiscard]] View* textInputView() override;

    [[nodiscard]] graphics::Size sizeThatFits(graphics::Size size) const override;
    void layoutSubviews() override;

protected:
    [[nodiscard]] std::vector<Line> editableLines() override;
    [[nodiscard]] bool isMultiline() const override { return true; }
    [[nodiscard]] bool shouldChangeText(Utf16Range range, std::string_view replacement) override;
    void textDidChangeByEditing() override;
    void selectionDidChangeByEditing() override;
    void editableNeedsDisplay() override;
    void traitCollectionDidChange(const TraitCollection& previous) override;

private:
    // The content view reads mTextColor and calls editableLines, neither of which is public.
    friend class TextViewContent;
    void scrollCaretVisible();
    // Null until make has added it; the methods that use it check for that.
    std::shared_ptr<View> mContent;
    std::shared_ptr<const text::PlatformFont> mFont;
    // Kept unresolved; the lines hold the resolved colour and are rebuilt when the traits change.
    Color mTextColor;
    TextAlignment mAlignment = TextAlignment::natural;
    EdgeInsets mInset = DEFAULT_CONTAINER_INSET;
    bool mSelectable = true;
    std::weak_ptr<TextViewDelegate> mDelegate;
    // Valid only while mLinesValid is set and mLinesWidth equals the view's width.
    std::vector<Line> mLines;
    bool mLinesValid = false;
    double mLinesWidth = -1;
};

}  // namespace pemlark::ui
