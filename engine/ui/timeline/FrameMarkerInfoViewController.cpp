/*
 * Builds the popover's controls and carries edits between them and the marker the owner stores. An
 * edit from a field or button runs through change(), which reads the marker with getMarker, alters
 * a copy, offers it to onChange and then calls refresh(). Colours take a longer way:
 * openColorPanel() shows a picker whose proxy points back here, and the choice arrives in
 * colorPickerDidSelectPrimaryColor(). The controller must be owned by a shared_ptr before its view
 * loads, because viewDidLoad() calls shared_from_this().
 */
#include "engine/ui/timeline/FrameMarkerInfoViewController.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/core/Theme+Refresh.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SmallViews.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/LabelledInput.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <utility>

namespace pemlark {

namespace {

// The frame fields' width and gap; the colour and loop buttons' right inset; the delete button's
// inset from the corner and the text beside it.
constexpr double MARKER_FRAME_FIELD_WIDTH = 108;
constexpr double MARKER_FRAME_FIELD_GAP = 10;
constexpr double MARKER_BUTTONS_RIGHT = 16;
constexpr double MARKER_DELETE_INSET = 4;

}  // namespace

namespace frame_marker {

// Moves both ends by the same distance: a marker on 10...14 moved to 20 becomes 20...24. Signed
// overflow is undefined in C++, so both steps use the checked builtins and either one can refuse
// the move.
std::optional<FrameMarker> movedTo(const FrameMarker& marker, int64_t startFrame) {
    int64_t length = 0, endFrame = 0;
    // The length itself can overflow when the stored start is far below zero and the end is large.
    if (__builtin_sub_overflow(marker.endFrame, marker.startFrame, &length)) return std::nullopt;
    if (__builtin_add_overflow(startFrame, length, &endFrame)) return std::nullopt;
    // Starting from a copy carries the colour, loop and comment over; only the two frames differ.
    FrameMarker moved = marker;
    moved.startFrame = startFrame;
    moved.endFrame = endFrame;
    return moved;
}

}  // namespace frame_marker

// The size is set at construction, so it is known before the view has loaded.
FrameMarkerInfoViewController::FrameMarkerInfoViewController() { setPreferredContentSize({300, 250}); }

void FrameMarkerInfoViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const auto& root = view();
    root->setAccessibilityIdentifier("timeline/markerInfo");
    // The controls are owned by this controller and store the callbacks below. A strong pointer
    // captured there would close an ownership cycle and keep the controller alive, so each
    // callback locks this weak one and does nothing useful once it has expired.
    const std::weak_ptr<FrameMarkerInfoViewController> weak =
        std::static_pointer_cast<FrameMarkerInfoViewController>(shared_from_this());

    // Builds either frame field; start selects which end of the marker it reads and writes. The
    // stored callbacks capture by value because they outlive this function, while the builder
    // itself may capture by reference.
    const auto makeInput = [&](const char* label, const char* id, bool start) {
        auto input = LabelledInput<int64_t>::make(LabelledInputStyle::singleLine());
        input->setLabel(localized(label));
        input->setAccessibilityIdentifier(id);
        // Gives 0 when the controller is gone or there is no marker.
        input->getValue = [weak, start] {
            const auto self = weak.lock();
            const auto marker = self ? self->getMarker() : std::nullopt;
            return marker ? (start ? marker->startFrame : marker->endFrame) : int64_t(0);
        };
        input->onValueChanged = [weak, start](const int64_t& frame) {
            const auto self = weak.lock();
            if (!self) return;
            // The two fields act differently. On a marker 10...14, typing 20 in the first field
            // moves it whole to 20...24, while typing 20 in the last field stretches it to
            // 10...20.
            self->change([start, frame](FrameMarker m) -> std::optional<FrameMarker> {
                // When the move is refused, the empty result makes change() skip onChange, and the
                // typed number is replaced by the stored one.
                if (start) return frame_marker::movedTo(m, frame);
                m.endFrame = frame;
                return m;
            });
        };
        root->addSubview(input);
        return input;
    };
    mFrom = makeInput("frame_marker.from", "timeline/markerInfo/from", true);
    mTo = makeInput("frame_marker.to", "timeline/markerInfo/to", false);

    mColorButtonHost = Button::make(ui::ButtonType::system);
    mColorButtonHost->setTranslatesAutoresizingMaskIntoConstraints(false);
    mColorButtonHost->setAccessibilityIdentifier("timeline/markerInfo/color");
    // The swatch sits in its host with a fixed 30 by 30 frame; the constraints below place only
    // the host.
    mColorButton = std::make_shared<ColorButtonView>(graphics::Rect{{0, 0}, {30, 30}});
    mColorButton->setBackgroundColor(ui::Color::clear());
    // The swatch covers the host button, so it must not take presses itself, or the host's onPress
    // would not run.
    mColorButton->setUserInteractionEnabled(false);
    mColorButtonHost->addSubview(mColorButton);
    mColorButtonHost->onPress = [weak] {
        if (const auto self = weak.lock()) self->openColorPanel();
    };
    root->addSubview(mColorButtonHost);

    mLoopButton = Button::make(ui::ButtonType::system);
    mLoopButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    mLoopButton->setImage(Icon::playback_controls_loop.image());
    mLoopButton->setAccessibilityIdentifier("timeline/markerInfo/loop");
    mLoopButton->onPress = [weak] {
        // Flips the flag of the marker as stored at the moment of the press, not a state
        // remembered by the button.
        if (const auto self = weak.lock()) self->change([](FrameMarker m) -> std::optional<FrameMarker> {
            m.looped = !m.looped;
            return m;
        });
    };
    root->addSubview(mLoopButton);

    mTextField = ui::TextView::make({});
    mTextField->setTranslatesAutoresizingMaskIntoConstraints(false);
    mTextField->layer().setCornerRadius(8);
    mTextField->setBackgroundColor(theme::colors().background_1);
    mTextField->setFont(theme::sized(theme::fontPrimary(), 18));
    mTextField->setTextColor(theme::colors().foreground.withAlphaComponent(0.8));
    mTextField->setAccessibilityIdentifier("timeline/markerInfo/comment");
    // The cast goes down to this class first, since the delegate base can only be reached from
    // there. The comment is stored when editing ends, through textViewDidEndEditing().
    mTextField->setDelegate(std::static_pointer_cast<ui::TextViewDelegate>(
        std::static_pointer_cast<FrameMarkerInfoViewController>(shared_from_this())));
    root->addSubview(mTextField);

    mDeleteButton = Button::make(ui::ButtonType::system);
    mDeleteButton->setTranslatesAutoresizingMaskIntoConstraints(false);
    mDeleteButton->setImage(Icon::layer_controls_delete.image());
    mDeleteButton->setTintColor(theme::colors().foreground.withAlphaComponent(0.8));
    mDeleteButton->setAccessibilityIdentifier("timeline/markerInfo/delete");
    mDeleteButton->onPress = [weak] {
        if (const auto self = weak.lock()) self->deleteMarker();
    };
    root->addSubview(mDeleteButton);

    // The comment box ends at the last frame field's right edge, so it is 108 + 10 + 108 = 226
    // points wide. The delete button has no width of its own: it fills what is left and its height
    // follows. At the preferred width of 300 that is 66 points less POPOVER_INSET, so widening the
    // frame fields shrinks the button.
    ui::LayoutConstraint::activate({
        mFrom->leftAnchor().constraint(root->leftAnchor(), theme::POPOVER_INSET),
        mFrom->topAnchor().constraint(root->topAnchor(), theme::POPOVER_INSET),
        mFrom->widthAnchor().constraintEqualToConstant(MARKER_FRAME_FIELD_WIDTH),
        mFrom->heightAnchor().constraintEqualToConstant(theme::TEXT_FIELD_HEIGHT),
        mTo->leftAnchor().constraint(mFrom->rightAnchor(), MARKER_FRAME_FIELD_GAP),
        mTo->topAnchor().constraint(mFrom->topAnchor()),
        mTo->widthAnchor().constraintEqualToConstant(MARKER_FRAME_FIELD_WIDTH),
        mTo->heightAnchor().constraint(mFrom->heightAnchor()),
        mColorButtonHost->topAnchor().constraint(root->topAnchor(), theme::POPOVER_INSET),
        mColorButtonHost->rightAnchor().constraint(root->rightAnchor(), -MARKER_BUTTONS_RIGHT),
        mColorButtonHost->widthAnchor().constraintEqualToConstant(theme::SMALL_BUTTON_SIZE),
        mColorButtonHost->heightAnchor().constraintEqualToConstant(theme::SMALL_BUTTON_SIZE),
        mLoopButton->centerXAnchor().constraint(mColorButtonHost->centerXAnchor()),
        mLoopButton->topAnchor().constraint(mColorButtonHost->bottomAnchor(), theme::SECTION_SPACING),
        mLoopButton->widthAnchor().constraintEqualToConstant(theme::TOOLBAR_BUTTON_SIZE),
        mLoopButton->heightAnchor().constraintEqualToConstant(theme::TOOLBAR_BUTTON_SIZE),
        mTextField->leftAnchor().constraint(root->leftAnchor(), theme::POPOVER_INSET),
        mTextField->topAnchor().constraint(mFrom->bottomAnchor(), theme::POPOVER_INSET),
        mTextField->rightAnchor().constraint(mTo->rightAnchor()),
        mTextField->bottomAnchor().constraint(root->bottomAnchor(), -theme::POPOVER_INSET),
        mDeleteButton->rightAnchor().constraint(root->rightAnchor(), -MARKER_DELETE_INSET),
        mDeleteButton->leftAnchor().constraint(mTextField->rightAnchor(), MARKER_DELETE_INSET),
        mDeleteButton->bottomAnchor().constraint(root->bottomAnchor(), -MARKER_DELETE_INSET),
        mDeleteButton->heightAnchor().constraint(mDeleteButton->widthAnchor()),
    });
    // Must come after all the controls are made: refresh() checks only mFrom and then uses the
    // others unchecked. Focus follows it, so editing begins with the stored comment in place.
    refresh();
    if (focusTextField) mTextField->becomeFirstResponder();
}

// The marker is read anew for every edit, so an edit builds on the latest stored values and leaves
// the other fields as they are. An edit returns nothing to refuse. Without a marker the call ends
// early, with no refresh either.
void FrameMarkerInfoViewController::change(const std::function<std::optional<FrameMarker>(FrameMarker)>& edit) {
    const std::optional<FrameMarker> marker = getMarker ? getMarker() : std::nullopt;
    if (!marker) return;
    // The owner has to store the new marker before onChange returns, because the refresh that
    // follows reads it back through getMarker and would otherwise show the old values.
    if (const std::optional<FrameMarker> changed = edit(*marker); changed && onChange) onChange(*changed);
    // Also after a refused change: the fields show the stored marker again.
    refresh();
}

// May be called before the view has loaded: mFrom is the first control made, and while it is null
// nothing is touched. With no marker the controls keep what they last showed.
void FrameMarkerInfoViewController::refresh() {
    const std::optional<FrameMarker> marker = getMarker ? getMarker() : std::nullopt;
    if (!marker || !mFrom) return;
    mFrom->refresh();
    mTo->refresh();
    // A marker without a colour of its own shows the theme's accent; getPrimaryColor() falls back
    // to the same one, so the picker opens on the colour seen here.
    const graphics::Color shown =
        marker->color ? graphicsColor(*marker->color, 1) : themeCGColor(theme::colors().accent_2);
    mColorButton->colorView()->setBackgroundColor(graphics::Color{shown.red, shown.green, shown.blue, 1});
    // The swatch stands for one plain colour, so gradient colours are cleared.
    if (const auto gradient = mColorButton->gradientLayer()) gradient->setColors({});
    // This also runs after frame, colour and loop edits; comparing first leaves the text view
    // alone when its comment has not changed.
    if (mTextField->text() != marker->comment) mTextField->setText(marker->comment);
    // A marker on a single frame, such as 10...10, offers no loop button. Its looped flag is only
    // hidden, not cleared.
    mLoopButton->setHidden(marker->startFrame == marker->endFrame);
    const auto foreground = theme::colors().foreground;
    mLoopButton->setTintColor(marker->looped ? foreground : foreground.withAlphaComponent(0.5));
}

// Stores the comment once per editing session rather than per key. The text is copied first
// because change() ends in refresh(), which may set the text of this same view. onChange is called
// even if the comment is the same as before.
void FrameMarkerInfoViewController::textViewDidEndEditing(ui::TextView& view) {
    const std::string text = view.text();
    change([&text](FrameMarker m) -> std::optional<FrameMarker> {
        m.comment = text;
        return m;
    });
}

// The picker's starting colour: black without a marker, otherwise the marker's own colour or the
// accent, opaque in each case.
ColorInfo FrameMarkerInfoViewController::getPrimaryColor() {
    const std::optional<FrameMarker> marker = getMarker ? getMarker() : std::nullopt;
    if (!marker) return ColorInfo{RGBAColor::black, {}};
    if (marker->color) return ColorInfo{RGBAColor(*marker->color, 1), {}};
    const graphics::Color accent = themeCGColor(theme::colors().accent_2);
    return ColorInfo{RGBAColor(float(accent.red), float(accent.green), float(accent.blue), 1), {}};
}

// A value without rgba is ignored. Only the rgb part is kept, in line with
// colorPickerCanSelectTransparency() returning false. Each call that brings a colour becomes one
// change().
void FrameMarkerInfoViewController::colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) {
    if (!color.currentValue.rgba) return;
    const RGBColor chosen = color.currentValue.rgba->rgb;
    change([chosen](FrameMarker m) -> std::optional<FrameMarker> {
        m.color = chosen;
        return m;
    });
}

void FrameMarkerInfoViewController::openColorPanel() {
    const auto e = engine.lock();
    if (!e) return;
    // The proxy is handed a weak pointer, so it does not keep this controller alive by that
    // pointer.
    auto proxy = std::make_shared<ColorPickerProxy>(std::weak_ptr<ColorPickerDelegate>(
        std::static_pointer_cast<FrameMarkerInfoViewController>(shared_from_this())));
    auto picker = std::make_shared<ColorPickerViewController>(proxy, editContext.lock(), e);
    picker->pipetteTabEnabled = true;
    auto popover = std::make_shared<Popover>(picker);
    popover->sourceView = mColorButton;
    pemlark::present(*this, popover, true);
}

// The owner removes the marker first and the popover closes after, even when onDelete is not set.
// If getMarker gives nothing from then on, a late edit, such as a comment whose editing ends
// during dismissal, is dropped by change().
void FrameMarkerInfoViewController::deleteMarker() {
    if (onDelete) onDelete();
    dismissPopover(*this, true);
}

}  // namespace pemlark
