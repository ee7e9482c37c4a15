/*
 * Builds, fills and redraws three kinds of inspector row. A row keeps its control in mControl when
 * configured, and the later handlers read that stored copy, so a row given another control needs
 * no new callbacks. The page row works from raw touches, which highlight it and then push a page,
 * while the shortcut row uses a tap recognizer that toggles first responder status. The shortcut
 * row's label, delete button and spacing are drawn together by updateShortcutDisplay, which has to
 * follow a change of that status. The separator has no build step here and makes its views in
 * configure.
 */
#include "engine/ui/inspector/SubInspectorControlCells.hpp"

#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/UniversalGestureRecognizerDelegate.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inspector/Refreshable.hpp"
#include "engine/ui/inspector/InspectorViewController.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

namespace pemlark {

namespace {

// A shortcut row's label and delete button; a section's title below its separator.
constexpr double SHORTCUT_LABEL_MIN_WIDTH = 80;
constexpr double SHORTCUT_LABEL_MAX_WIDTH = 200;
constexpr double SHORTCUT_DELETE_SIZE = 20;
constexpr double SUBINSPECTOR_TITLE_TOP = 8;
}  // namespace

// --- Sub-inspector ------------------------------------------------------------------------------

void SubInspectorControlCell::build() {
    InspectorControlCell::build();
    mDisclosureArrow = addDisclosureArrow(*stackView());
}

void SubInspectorControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<SubInspectorControl>(any);
    if (const auto l = label()) l->setText(mControl->label);
}

void SubInspectorControlCell::refresh() {
    InspectorControlCell::refresh();
    // A row that has not been configured has no control yet, so its text is left alone.
    if (mControl)
        if (const auto l = label()) l->setText(mControl->label);
}

// Asks the control for a page, hands it this row's inspector if it can take one, and pushes it. A
// missing control, a missing factory or a null page ends the call with nothing pushed.
void SubInspectorControlCell::openSubInspector() {
    // Done before the early returns, so that a row with nothing to open does not stay highlighted
    // after the touch.
    setHighlighted(false);
    if (!mControl || !mControl->createSubInspector) return;
    const auto page = mControl->createSubInspector();
    if (!page) return;
    // Set before the push, so the page already knows its inspector when it goes on the stack. A
    // page of another type fails the cast and is pushed as it is.
    if (auto* aware = dynamic_cast<InspectorAwareViewController*>(page.get())) aware->inspector = inspectorView();
    if (const auto owner = inspector.lock()) owner->pushSubInspector(page);
}

// The highlight set here is cleared by both other handlers: by touchesCancelled directly, by
// touchesEnded through openSubInspector.
void SubInspectorControlCell::touchesBegan(const ui::TouchSet&, const ui::TouchEvent&) { setHighlighted(true); }
void SubInspectorControlCell::touchesEnded(const ui::TouchSet&, const ui::TouchEvent&) { openSubInspector(); }
void SubInspectorControlCell::touchesCancelled(const ui::TouchSet&, const ui::TouchEvent&) { setHighlighted(false); }

// --- Keyboard shortcut --------------------------------------------------------------------------

void KeyboardShortcutControlCell::build() {
    InspectorControlCell::build();
    const auto& c = theme::colors();
    // The button and the recognizer belong to this row, so their callbacks hold it weakly; a
    // strong pointer would form a cycle and keep the row alive. Because of shared_from_this, build
    // must run on a row that a shared_ptr already owns, not from its constructor.
    const std::weak_ptr<KeyboardShortcutControlCell> weak =
        std::static_pointer_cast<KeyboardShortcutControlCell>(shared_from_this());

    mShortcutLabel = std::make_shared<ui::Label>(graphics::Rect{{0, 0}, {SHORTCUT_LABEL_MAX_WIDTH, 47}});
    mShortcutLabel->widthAnchor().constraintGreaterThanOrEqualToConstant(SHORTCUT_LABEL_MIN_WIDTH)->setActive(true);
    mShortcutLabel->setFont(theme::sized(theme::fontPrimary(), LABEL_FONT_SIZE));
    mShortcutLabel->setTextColor(c.formLabelColor);
    mShortcutLabel->setNumberOfLines(2);
    mShortcutLabel->setTextAlignment(ui::TextAlignment::right);
    // The shortcut keeps to its text, measured on one line, and the row's label takes the rest of
    // the row: with equal hugging the room went to either, and a two-line label laid out narrow
    // once measured itself at that width after ("Next Fra…").
    mShortcutLabel->setPreferredMaxLayoutWidth(SHORTCUT_LABEL_MAX_WIDTH);
    mShortcutLabel->setContentHuggingPriority(ui::LayoutPriority::defaultHigh, ui::LayoutAxis::horizontal);
    mShortcutLabel->setAccessibilityIdentifier("inspector.shortcut.label");
    stackView()->addArrangedSubview(mShortcutLabel);

    mDeleteButton = Button::make(ui::ButtonType::system, {{0, 0}, {20, 20}});
    mDeleteButton->widthAnchor().constraintEqualToConstant(SHORTCUT_DELETE_SIZE)->setActive(true);
    mDeleteButton->setImage(Icon::system_circle_x.image());
    mDeleteButton->setTintColor(c.foreground_30);
    mDeleteButton->onPress = [weak] {
        if (const auto self = weak.lock()) self->deleteShortcut();
    };
    mDeleteButton->setAccessibilityIdentifier("inspector.shortcut.delete");
    stackView()->addArrangedSubview(mDeleteButton);

    // A tap on the delete button is the button's alone, as a control's touch is on the platform.
    auto tap = std::make_shared<TapGestureRecognizer>([weak](TapGestureRecognizer& rec) {
        const auto self = weak.lock();
        if (!self) return;
        const auto& remove = *self->mDeleteButton;
        // A hidden button claims no area: while recording, a tap where it would be counts as a tap
        // on the row and ends the recording.
        if (!remove.isHidden() && remove.pointInside(rec.location(&remove))) return;
        self->toggleRecording();
    });
    setUniversalDelegate(*tap, std::make_shared<UniversalGestureRecognizerDelegate>(
                                   UniversalGestureRecognizerDelegate::Options::simultaneous));
    addGestureRecognizer(tap);
}

void KeyboardShortcutControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<KeyboardShortcutControl>(any);
    if (const auto l = label()) l->setText(mControl->label);
}

void KeyboardShortcutControlCell::refresh() {
    InspectorControlCell::refresh();
    updateShortcutDisplay();
}

// Chooses among three states: recording shows the waiting text, a control with a value getter
// shows its shortcut, and otherwise an empty shortcut's description appears. The label and button
// are used without a null check, so build must have run.
void KeyboardShortcutControlCell::updateShortcutDisplay() {
    const auto& c = theme::colors();
    const bool recording = isRecording();
    if (recording) {
        mShortcutLabel->setText(localized("settings.key.waiting_for_input"));
        mShortcutLabel->setTextColor(c.formLabelColor);
    } else if (mControl && mControl->value) {
        const KeyboardShortcutControl::Value value = mControl->value();
        mShortcutLabel->setText(value.shortcut.description());
        // The accent colour marks a custom shortcut. The other branches set the plain colour
        // explicitly, because the label would otherwise keep the accent from an earlier state.
        mShortcutLabel->setTextColor(value.isCustomShortcut ? c.accent : c.formLabelColor);
    } else {
        mShortcutLabel->setText(KeyboardShortcut{}.description());
        mShortcutLabel->setTextColor(c.formLabelColor);
    }
    if (mDeleteButton->isHidden() != recording) mDeleteButton->setHidden(recording);
    // Changed only when it differs: a new spacing rebuilds the stack.
    const double spacing = recording ? 0 : 10;
    // The gap is 10 beside the visible button and 0 while it is hidden. The stored value starts at
    // -1, which matches neither, so the first call sets the spacing whatever the state.
    if (spacing != mSpacingAfterShortcutLabel) {
        mSpacingAfterShortcutLabel = spacing;
        stackView()->setCustomSpacing(spacing, *mShortcutLabel);
    }
}

void KeyboardShortcutControlCell::toggleRecording() {
    if (isFirstResponder()) resignFirstResponder();
    else becomeFirstResponder();
    // Needed after becomeFirstResponder, which is not overridden to redraw. After resigning, it
    // repeats an update that resignFirstResponder has already made.
    updateShortcutDisplay();
}

// Overridden so that recording ended from elsewhere, as when another view takes first responder
// status, also restores the label and the button. The base call comes first because the redraw
// reads the status it changes.
bool KeyboardShortcutControlCell::resignFirstResponder() {
    const bool resigned = InspectorControlCell::resignFirstResponder();
    updateShortcutDisplay();
    return resigned;
}

void KeyboardShortcutControlCell::pressesBegan(const ui::PressSet& presses, const ui::PressesEvent& event) {
    if (!isRecording()) {
        InspectorControlCell::pressesBegan(presses, event);
        return;
    }
    // While recording the presses are the shortcut's, never passed on.
    KeyboardShortcut shortcut;
    // Presses in one event are combined: modifiers add up, and the last key that has characters
    // wins. A press with the Shift flag and the characters "k" gives Shift plus "k".
    for (const ui::Press& press : presses) {
        if (!press.key) continue;
        shortcut.modifiers.insert(KeyModifierFlags{press.key->modifierFlags});
        if (!press.key->charactersIgnoringModifiers.empty())
            shortcut.charactersIgnoringModifiers = press.key->charactersIgnoringModifiers;
    }
    // Recording goes on here, so a modifier can go down before the key. Nothing is remembered in
    // between: shortcut is local, and the modifiers are read again from the flags of the later
    // press.
    if (shortcut.charactersIgnoringModifiers.empty()) return;  // only modifiers are down
    // Reported before recording ends, so the redraw in resignFirstResponder asks the control for
    // its value after the callback has run.
    if (mControl && mControl->onValueChange) mControl->onValueChange(shortcut);
    resignFirstResponder();
    updateShortcutDisplay();
}

void KeyboardShortcutControlCell::deleteShortcut() {
    if (!mControl || !mControl->value || !mControl->onValueChange) return;
    // The two reports differ: std::nullopt takes the custom shortcut away, while an empty
    // KeyboardShortcut is itself a value and leaves the action without a key.
    if (mControl->value().isCustomShortcut) mControl->onValueChange(std::nullopt);
    else mControl->onValueChange(KeyboardShortcut{});
}

// --- Section separator --------------------------------------------------------------------------

void SectionSeparatorControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<SectionSeparatorControl>(any);
    const auto stack = stackView();
    if (mControl->showSeparatorLine && !mSeparatorLineView) {
        mSeparatorLineView = std::make_shared<ui::View>();
        mSeparatorLineView->setBackgroundColor(theme::colors().separator);
        mSeparatorLineView->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(mSeparatorLineView);
        // The line is a plain subview, not an arranged one. Its top follows the row's edge, and
        // its sides follow the stack's margins so that it lines up with the title.
        ui::LayoutConstraint::activate({
            mSeparatorLineView->topAnchor().constraint(topAnchor()),
            mSeparatorLineView->leftAnchor().constraint(stack->layoutMarginsGuide()->leftAnchor()),
            mSeparatorLineView->rightAnchor().constraint(stack->layoutMarginsGuide()->rightAnchor()),
            mSeparatorLineView->heightAnchor().constraintEqualToConstant(theme::DIVIDER_THICKNESS),
        });
    }
    if (mSeparatorLineView) mSeparatorLineView->setHidden(!mControl->showSeparatorLine);
    if (!mTitleLabel) {
        mTitleLabel = std::make_shared<ui::Label>();
        mTitleLabel->setFont(theme::sized(theme::fontPrimarySemibold(), 16));
        mTitleLabel->setTextColor(theme::colors().formLabelColor);
        mTitleLabel->setNumberOfLines(2);
        mTitleLabel->setTranslatesAutoresizingMaskIntoConstraints(false);
        addSubview(mTitleLabel);
        // Pinned at top and bottom, the title ties the row's height to its own: a title 20 high
        // makes a row of 28.
        ui::LayoutConstraint::activate({
            mTitleLabel->leftAnchor().constraint(stack->layoutMarginsGuide()->leftAnchor()),
            mTitleLabel->rightAnchor().constraint(stack->layoutMarginsGuide()->rightAnchor()),
            mTitleLabel->topAnchor().constraint(topAnchor(), SUBINSPECTOR_TITLE_TOP),
            mTitleLabel->bottomAnchor().constraint(bottomAnchor()),
        });
    }
    // The label outlives a change of control, so a control without a title must write an empty
    // string or the former title would stay.
    mTitleLabel->setText(mControl->titleLabel.value_or(std::string()));
}

}  // namespace pemlark
