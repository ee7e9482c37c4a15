/*
 * Shows the onion skin settings of the timeline's animation editor in a fixed-size panel and
 * writes changes back. The panel keeps no copy of the settings: a handler copies them out of the
 * editor's edit state, changes the copy, stores it with setOnionSkin and, unless just the slider
 * link changed, calls onSettingsChanged to refresh, render and save the preferences. The store has
 * to come first, because onSettingsChanged and the redraws read the edit state again. Controls are
 * built once in viewDidLoad; refresh, refreshRangeLabels and paintSwatches then bring them in line
 * with what is stored. Offsets run from -OnionSkin::max to OnionSkin::max without 0, negative ones
 * laid out on the left.
 */
#include "engine/ui/timeline/OnionSkinViewController.hpp"

#include "engine/model/project/ProjectEditState.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/ToolType.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/toolhost/ColorPickerProxy.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/ThemeStyles.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/icons/Pattern.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/views/HittestViews.hpp"
#include "engine/tools/transform/TransformToolForPanels.hpp"
#include "engine/ui/color/ColorPickerViewController.hpp"
#include "engine/ui/color/GradientSlider.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Layer.hpp"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace pemlark {

namespace onion_skin {

// Turns a typed or dragged number into a count to store, or nullopt when there is nothing to
// store. With 3 stored, 3.9 truncates to 3 and gives nullopt, while -2 is clamped and gives 0.
std::optional<int64_t> countChange(double value, int64_t stored) {
    // NaN passes through clamp unchanged and has no defined conversion to an integer, so it must
    // be refused before the cast below.
    if (!std::isfinite(value)) return std::nullopt;
    // Above the maximum the renderer would size that many copy slots per layer.
    const double limited = std::clamp(std::trunc(value), 0.0, double(OnionSkin::max));
    // The clamp has to precede this cast, since a double outside the int64_t range cannot be
    // converted with a defined result.
    const auto count = static_cast<int64_t>(limited);
    if (count == stored) return std::nullopt;
    return count;
}

void applyOpacity(OnionSkin& settings, int64_t offset, float x) {
    // The linked values are computed from this copy. Reading from settings instead would find the
    // dragged offset already changed and add the change to it twice.
    const OnionSkin before = settings;
    settings.setOpacity(offset, x);
    if (!before.linkOpacitySliders) return;
    const float change = x - before.getOpacity(offset);
    for (int64_t d = -OnionSkin::max; d <= OnionSkin::max; ++d) {
        if (d == 0) continue;
        // Distance is measured between absolute offsets, so the mirrored offset on the other side
        // has 0 steps and takes the full change. At 4 steps the factor is 0 and the slider stays
        // where it is.
        const auto steps = static_cast<float>(std::llabs(std::llabs(d) - std::llabs(offset)));
        float value = before.getOpacity(d) + change * (1 - 0.25f * steps);
        // Clamps to 0...1. Written as a test for greater than 0, it also turns NaN into 0, as a
        // comparison with NaN is false. A slider that hits a limit loses its former spacing to the
        // others, because the next drag starts from the clamped values.
        value = value > 0 ? std::min(value, 1.0f) : 0.0f;
        settings.setOpacity(d, value);
    }
}

}  // namespace onion_skin

namespace {

// The colour panel's client for one tint colour: solid colours only.
class TintColorClient final : public ColorPickerDelegate {
public:
    // Asked whenever the panel wants the current colour, so it should read the stored settings and
    // not a captured value. When unset, a default RGBColor is reported.
    std::function<RGBColor()> getColor;
    std::function<void(RGBColor)> onChange;

    // Opacity is fixed at 1 here, matching the refusal of transparency below; the fade seen in the
    // swatches is added by paintSwatches.
    ColorInfo getPrimaryColor() override { return ColorInfo{RGBAColor(getColor ? getColor() : RGBColor{}, 1), {}}; }
    std::optional<ColorInfo> getSecondaryColor() override { return std::nullopt; }
    void colorPickerDidSelectPrimaryColor(const ContinuousValue<ColorInfo>& color) override {
        // A selection without an rgba value, such as one that is not a solid colour, is dropped
        // and the stored tint stays.
        if (color.currentValue.rgba && onChange) onChange(color.currentValue.rgba->rgb);
    }
    void colorPickerDidSelectSecondaryColor(const ContinuousValue<ColorInfo>&) override {}
    bool colorPickerCanSelectTransparency() override { return false; }
    bool colorPickerCanSelectGradient() override { return false; }
    bool colorPickerShouldSelectInitialColorSlotBasedOnTransparency() override { return false; }
};

// Null both when the timeline is gone and when it has no editor, so callers need a single check.
// The returned pointer keeps the editor alive for the length of the handler.
std::shared_ptr<AnimationEditor> editorOf(const std::weak_ptr<TimelineViewController>& timeline) {
    const auto t = timeline.lock();
    return t ? t->editor() : nullptr;
}

// Rotation about the origin with no translation, the angle in radians. For -pi/2 it sends (1, 0)
// to (0, -1), which is upwards where y grows downwards; that is what makes the opacity sliders
// grow towards the top.
graphics::AffineTransform rotation(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, s, -s, c, 0, 0};
}

// Left edge of an offset's 40 point wide column, with 2 points between neighbours. Offsets -5 and
// -1 give 0 and 168, offsets 1 and 5 give 247 and 415, leaving a gap of 39 in the middle (208 to
// 247) for the link and out of pegs buttons.
double sliderX(int64_t offset) { return offset < 0 ? 42.0 * double(offset + 5) : 247.0 + 42.0 * double(offset - 1); }

}  // namespace

// The size must be set before the view loads, as viewDidLoad computes its frames from
// preferredContentSize.
OnionSkinViewController::OnionSkinViewController() { setPreferredContentSize({WIDTH, HEIGHT}); }

// A fresh copy of the stored settings; changing it has no effect until it goes through
// setOnionSkin. Without an editor it gives one skin on each side in black, so that the getters and
// redraws still have values to show.
OnionSkin OnionSkinViewController::settings() const {
    const auto e = editorOf(timeline);
    if (!e) {
        OnionSkin defaults;
        defaults.before = defaults.after = 1;
        defaults.beforeColor = defaults.afterColor = RGBColor::black;
        return defaults;
    }
    return e->editState().onionSkin;
}

// Needs the controller to be owned by a shared_ptr already, because of shared_from_this. Handlers
// capture it weakly: the controller holds the controls and they hold the handlers, so a strong
// capture would form a cycle and keep the panel alive.
void OnionSkinViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const auto& root = view();
    root->setAccessibilityIdentifier("timeline/onionSkin");
    const double w = preferredContentSize().width, h = preferredContentSize().height, cx = w / 2;
    const std::weak_ptr<OnionSkinViewController> weak =
        std::static_pointer_cast<OnionSkinViewController>(shared_from_this());
    // Stores the changed settings, then runs what the screen does after.
    const auto edit = [weak](auto&& change, auto&& after) {
        const auto self = weak.lock();
        const auto e = self ? editorOf(self->timeline) : nullptr;
        if (!e) return;
        // Read at the moment of the edit, so a handler overwrites just its own field and keeps
        // what other controls stored since the panel opened.
        OnionSkin s = e->editState().onionSkin;
        change(s);
        setOnionSkin(*e, s);
        after(*self);
    };

    auto title = std::make_shared<ui::Label>(graphics::Rect{{14, 14}, {w, 25}});
    title->setText(localized("onion_skin"));
    title->setFont(theme::sized(theme::fontPrimarySemibold(), 20));
    title->setTextAlignment(ui::TextAlignment::left);
    title->setTextColor(theme::colors().foreground);
    root->addSubview(title);

    mMode = SegmentedControl<OnionSkin::Mode>::create({{localized("onion_skin.mode.drawings"), OnionSkin::Mode::drawings},
                                                       {localized("onion_skin.mode.frames"), OnionSkin::Mode::frames}});
    mMode->setTranslatesAutoresizingMaskIntoConstraints(true);
    mMode->setFrame({{14, 51}, {cx - 7 - 14, 32}});
    mMode->setAccessibilityIdentifier("timeline/onionSkin/mode");
    mMode->onValueChanged = [edit](const OnionSkin::Mode& mode) {
        edit([mode](OnionSkin& s) { s.mode = mode; },
             [](OnionSkinViewController& self) {
                 // The mode decides between the wording for frames and for drawings on both
                 // ranges, so their labels are renewed along with the refresh.
                 self.onSettingsChanged(false);
                 self.refreshRangeLabels();
             });
    };
    mOrder = SegmentedControl<OnionSkin::Order>::create({{localized("onion_skin.order.behind"), OnionSkin::Order::behind},
                                                         {localized("onion_skin.order.front"), OnionSkin::Order::front}});
    mOrder->setTranslatesAutoresizingMaskIntoConstraints(true);
    mOrder->setFrame({{cx + 7, 51}, {w - 14 - cx - 7, 32}});
    mOrder->setAccessibilityIdentifier("timeline/onionSkin/order");
    mOrder->onValueChanged = [edit](const OnionSkin::Order& order) {
        edit([order](OnionSkin& s) { s.order = order; },
             [](OnionSkinViewController& self) { self.onSettingsChanged(false); });
    };
    root->addSubview(mMode);
    root->addSubview(mOrder);

    AbsoluteFloatFormatOptions wholeNumbers;
    wholeNumbers.decimals = -1;
    const auto format = std::make_shared<AbsoluteFloatFormat>(wholeNumbers);
    // Captures by reference and may therefore be used only inside viewDidLoad. The handlers it
    // installs outlive this call and copy weak and previous instead.
    const auto makeRange = [&](bool previous) {
        // The ranges stop 32 points short of the centre on both sides. The 50 point wide loop
        // button between them reaches 25 points each way, which leaves 7 points of space.
        const double left = previous ? 14 : cx + 32;
        const double right = previous ? cx - 32 : w - 14;
        auto range = LabelledSlider::make({{left, 99}, {right - left, 47}});
        range->setAccessibilityIdentifier(previous ? "timeline/onionSkin/previous" : "timeline/onionSkin/next");
        range->slider()->minimumValue = 0;
        range->slider()->maximumValue = float(OnionSkin::max);
        range->slider()->doesNotGenerateHistoryEdits();
        range->label()->setTextColor(theme::colors().foreground.withAlphaComponent(0.7));
        range->valueFormat = format;
        if (previous) {
            range->setSemanticContentAttribute(ui::SemanticContentAttribute::forceRightToLeft);
            // The half turn sends (1, 0) to (-1, 0), so this track runs opposite to that of the
            // next range and the two mirror each other around the loop button.
            range->slider()->setTransform(rotation(std::numbers::pi));
        }
        range->getValue = [weak, previous] {
            const auto self = weak.lock();
            if (!self) return 1.0f;
            const OnionSkin s = self->settings();
            return float(previous ? s.before : s.after);
        };
        range->onValueChanged = [weak, previous](const ContinuousValue<float>& v) {
            // The raw value is passed on; countChanged truncates and limits it and puts the
            // control back to the stored count.
            if (const auto self = weak.lock()) self->countChanged(previous, v.currentValue);
        };
        root->addSubview(range);
        return range;
    };
    mPrevious = makeRange(true);
    mNext = makeRange(false);

    // The button's centre lies at 99 + 23.5 + 8 = 130.5, which is 8 points below the middle of the
    // ranges, so its top is at 105.5.
    mLoopButton = Button::make(ui::ButtonType::system, {{cx - 25, 99 + 47.0 / 2 + 8 - 25}, {50, 50}});
    mLoopButton->setImage(Icon::playback_controls_loop.image());
    mLoopButton->setAccessibilityIdentifier("timeline/onionSkin/loop");
    mLoopButton->onPress = [edit] {
        edit([](OnionSkin& s) { s.loop = !s.loop; },
             [](OnionSkinViewController& self) {
                 self.onSettingsChanged(false);
                 self.refresh();
             });
    };
    root->addSubview(mLoopButton);

    auto separator = std::make_shared<ui::View>(graphics::Rect{{14, 99 + 47 + 11}, {w - 28, 2}});
    separator->setBackgroundColor(theme::colors().separator);
    separator->layer().setCornerRadius(1);
    root->addSubview(separator);

    mTint = SegmentedControl<OnionSkin::TintMode>::create(
        {{localized("onion_skin.tint_mode.tint"), OnionSkin::TintMode::tint},
         {localized("onion_skin.tint_mode.original"), OnionSkin::TintMode::originalColor}});
    mTint->setTranslatesAutoresizingMaskIntoConstraints(true);
    mTint->setFrame({{14, 99 + 47 + 11 + 2 + 17}, {w - 28, 32}});
    mTint->setAccessibilityIdentifier("timeline/onionSkin/tint");
    mTint->onValueChanged = [edit](const OnionSkin::TintMode& mode) {
        edit([mode](OnionSkin& s) { s.tintMode = mode; },
             [](OnionSkinViewController& self) { self.onSettingsChanged(true); });
    };
    root->addSubview(mTint);

    auto strip = std::make_shared<ui::View>(graphics::Rect{{14, h - 245}, {w - 28, 21}});
    // The square swatches get their rounded outer corners from this clipping, and the checker
    // pattern shows through where their gradients fade out.
    strip->setClipsToBounds(true);
    strip->layer().setCornerRadius(4);
    strip->setBackgroundColor(Pattern::checker_pattern_2_2_14().withAlphaComponent(0.2));
    root->addSubview(strip);
    const double half = (w - 28) / 2;
    // Both gradients start in full colour on the side nearest the middle and fade outwards, to the
    // left for before and to the right for after. The layer type chosen here is what paintSwatches
    // relies on in its cast.
    for (const bool before : {true, false}) {
        auto swatch = std::make_shared<CALayerView<ui::GradientLayer>>(
            graphics::Rect{{before ? 0 : half, 0}, {half, 21}});
        swatch->typedLayer().setType(ui::GradientLayer::Type::axial);
        swatch->typedLayer().setStartPoint(before ? graphics::Point{0.85, 0.5} : graphics::Point{0, 0.5});
        swatch->typedLayer().setEndPoint(before ? graphics::Point{0, 0.5} : graphics::Point{0.85, 0.5});
        swatch->setAccessibilityIdentifier(before ? "timeline/onionSkin/beforeColor" : "timeline/onionSkin/afterColor");
        swatch->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak, before](TapGestureRecognizer&) {
            if (const auto self = weak.lock()) self->openColorPanel(before);
        }));
        strip->addSubview(swatch);
        (before ? mBeforeSwatch : mAfterSwatch) = swatch;
    }
    // Has to come after the loop, since paintSwatches skips swatches that do not exist yet.
    paintSwatches();

    auto opacityLabel = std::make_shared<ui::Label>(graphics::Rect{{14, 269}, {200, 20}});
    opacityLabel->setText(localized("property.opacity"));
    opacityLabel->setFont(theme::sized(theme::fontPrimary(), 14));
    opacityLabel->setTextColor(theme::colors().formLabelColor);
    opacityLabel->setNumberOfLines(2);
    root->addSubview(opacityLabel);

    // One column per offset, with a slider on top and its out of pegs button below at the same x.
    // Offset 0 has no column. Both controls are kept in maps keyed by offset, which refresh walks
    // through.
    for (int64_t offset = -OnionSkin::max; offset <= OnionSkin::max; ++offset) {
        if (offset == 0) continue;
        const double x = sliderX(offset);
        auto slider = Slider::make();
        styleSlider(*slider);
        slider->draggedThumbSize = {20, 20};
        slider->doesNotGenerateHistoryEdits();
        // Upright, its value growing upwards, over x...x + 40 and y 300...410: a 110 x 40 slider
        // turned a quarter back about its centre.
        slider->setFrame({{x + 20 - 55, 355 - 20}, {110, 40}});
        slider->setTransform(rotation(-std::numbers::pi / 2));
        slider->setAccessibilityIdentifier("timeline/onionSkin/opacity" + std::to_string(offset));
        slider->onValueChanged = [weak, offset](const ContinuousValue<float>& v) {
            if (const auto self = weak.lock()) self->opacityChanged(offset, v.currentValue);
        };
        root->addSubview(slider);
        mSliders[offset] = slider;

        auto peg = Button::make(ui::ButtonType::custom, {{x, 424}, {40, 40}});
        peg->setTintColor(theme::colors().foreground);
        peg->setAccessibilityIdentifier("timeline/onionSkin/outOfPegs" + std::to_string(offset));
        peg->onPress = [weak, offset] {
            if (const auto self = weak.lock()) self->toggleOutOfPegTransform(offset);
        };
        root->addSubview(peg);
        mOutOfPegButtons[offset] = peg;
    }

    mOpacityLinkButton = Button::make(ui::ButtonType::custom, {{cx - 20, h - 63 - 40}, {40, 40}});
    mOpacityLinkButton->setTintColor(theme::colors().foreground.withAlphaComponent(0.9));
    mOpacityLinkButton->setAccessibilityIdentifier("timeline/onionSkin/link");
    // The link affects how later drags spread, not the opacities already stored, so a change of
    // icon is enough and the canvas is not rendered.
    mOpacityLinkButton->onPress = [edit] {
        edit([](OnionSkin& s) { s.linkOpacitySliders = !s.linkOpacitySliders; },
             [](OnionSkinViewController& self) { self.refresh(); });
    };
    root->addSubview(mOpacityLinkButton);

    mOutOfPegToggle = Button::make(ui::ButtonType::custom, {{w * 0.5 - 20, 424}, {40, 40}});
    mOutOfPegToggle->setTintColor(theme::colors().foreground);
    mOutOfPegToggle->setTransform(rotation(std::numbers::pi / 4));
    mOutOfPegToggle->setAccessibilityIdentifier("timeline/onionSkin/outOfPegs");
    mOutOfPegToggle->onPress = [weak] {
        if (const auto self = weak.lock()) self->toggleOutOfPegs();
    };
    root->addSubview(mOutOfPegToggle);

    // These getters return nullopt once the controller is gone. They are installed ahead of the
    // first refresh of the controls, which follows directly below.
    mMode->getValue = [weak]() -> std::optional<OnionSkin::Mode> {
        const auto self = weak.lock();
        return self ? std::optional(self->settings().mode) : std::nullopt;
    };
    mOrder->getValue = [weak]() -> std::optional<OnionSkin::Order> {
        const auto self = weak.lock();
        return self ? std::optional(self->settings().order) : std::nullopt;
    };
    mTint->getValue = [weak]() -> std::optional<OnionSkin::TintMode> {
        const auto self = weak.lock();
        return self ? std::optional(self->settings().tintMode) : std::nullopt;
    };
    mMode->refresh();
    mOrder->refresh();
    mTint->refresh();
    refreshRangeLabels();
    mPrevious->refresh();
    mNext->refresh();
    refresh();
}

// Does nothing until both ranges exist, so it may be called before the view is loaded.
void OnionSkinViewController::refreshRangeLabels() {
    if (!mPrevious || !mNext) return;
    const bool frames = settings().mode == OnionSkin::Mode::frames;
    mPrevious->label()->setText(localized(frames ? "onion_skin.previous_frames" : "onion_skin.previous_drawings"));
    mNext->label()->setText(localized(frames ? "onion_skin.next_frames" : "onion_skin.next_drawings"));
}

void OnionSkinViewController::paintSwatches() {
    const OnionSkin s = settings();
    for (const auto& [swatch, color] : {std::pair{mBeforeSwatch, s.beforeColor}, std::pair{mAfterSwatch, s.afterColor}}) {
        if (!swatch) continue;
        // The cast is unchecked and holds because viewDidLoad creates both swatches with a
        // GradientLayer as their layer. A swatch of another kind would make it undefined
        // behaviour.
        auto& gradient = static_cast<ui::GradientLayer&>(swatch->layer());
        // Both stops use the same colour, so only the alpha changes along the gradient, from 1 to
        // 0.
        gradient.setColors({graphicsColor(color, 1), graphicsColor(color, 0)});
    }
}

// Brings buttons and opacity sliders in line with the stored settings; the segmented controls,
// ranges and swatches are refreshed elsewhere. The loop button stands in for a loaded view, and
// the later buttons are used unchecked, so within viewDidLoad this has to be the last step.
void OnionSkinViewController::refresh() {
    if (!mLoopButton) return;
    const OnionSkin s = settings();
    const auto foreground = theme::colors().foreground;
    mLoopButton->setTintColor(s.loop ? foreground : foreground.withAlphaComponent(0.5));
    for (const auto& [offset, slider] : mSliders) {
        slider->setValue(s.getOpacity(offset));
        slider->setNeedsLayout();
    }
    for (const auto& [offset, button] : mOutOfPegButtons) {
        // An offset is lit only when the common switch is on and it has a transform of its own.
        // With the switch off all of them look disabled, though their transforms may still be
        // stored.
        const bool on = s.outOfPegsEnabled && s.getOutOfPegTransform(offset).has_value();
        button->setImage((on ? Icon::general_out_of_pegs_enabled : Icon::general_out_of_pegs_disabled).image());
    }
    mOutOfPegToggle->setImage(
        (s.outOfPegsEnabled ? Icon::general_out_of_pegs_enabled : Icon::general_out_of_pegs_disabled).image());
    mOpacityLinkButton->setImage((s.linkOpacitySliders ? Icon::general_link_closed : Icon::general_link_open).image());
}

void OnionSkinViewController::countChanged(bool previous, double value) {
    if (const auto e = editorOf(timeline)) {
        OnionSkin s = e->editState().onionSkin;
        // A reference into the local copy, so assigning to it below changes s, which is then
        // stored as a whole.
        int64_t& stored = previous ? s.before : s.after;
        if (const auto count = onion_skin::countChange(value, stored)) {
            stored = *count;
            setOnionSkin(*e, s);
            onSettingsChanged(false);
        }
    }
    // The field and slider show what was stored, also after a refused or clamped entry.
    if (const auto& range = previous ? mPrevious : mNext) range->refresh();
}

// Runs for each change during a drag. All sliders are refreshed afterwards, because with the link
// on applyOpacity may have moved the others too.
void OnionSkinViewController::opacityChanged(int64_t offset, float value) {
    const auto e = editorOf(timeline);
    if (!e) return;
    OnionSkin s = e->editState().onionSkin;
    onion_skin::applyOpacity(s, offset, value);
    setOnionSkin(*e, s);
    onSettingsChanged(true);
    refresh();
}

// Gives an offset an out of peg transform and opens it in the transform tool, or takes the
// transform away again. Without an editor or a transform tool it returns before anything is
// stored.
void OnionSkinViewController::toggleOutOfPegTransform(int64_t offset) {
    const auto e = editorOf(timeline);
    const auto editor = e ? e->editor() : nullptr;
    if (!editor) return;
    const auto tool = transformToolOf(*editor);
    if (!tool) return;
    OnionSkin s = e->editState().onionSkin;
    // Pressing an offset while the common switch is off starts afresh: transforms left from
    // earlier are cleared, so the pressed offset has none and is set below. If -2 and 3 were
    // stored and -2 is pressed, only -2 ends up with one, the identity.
    if (!s.outOfPegsEnabled) {
        s.outOfPegsEnabled = true;
        for (auto& t : s.beforeOutOfPegTransforms) t.reset();
        for (auto& t : s.afterOutOfPegTransforms) t.reset();
    }
    const bool set = !s.getOutOfPegTransform(offset).has_value();
    s.setOutOfPegTransform(offset, set ? std::optional(AffineTransform::identity) : std::nullopt);
    setOnionSkin(*e, s);
    if (set) {
        // Whether onion skins show is kept per clip, apart from the settings, so it is switched on
        // as well; otherwise the user would be transforming skins that are hidden.
        if (!e->perClipEditState().onionSkinEnabled) {
            PerClipEditState state = e->perClipEditState();
            state.onionSkinEnabled = true;
            e->setPerClipEditState(state);
        }
        // The tool learns which offset to edit before it is selected, so that it does not become
        // active with the previous index.
        tool->setEditOutOfPegTransformAtIndex(offset);
        editor->setNeedsRefresh({RefreshFlags::changeToolState});
        editor->setSelectedTool(ToolType::transform);
    } else {
        // Ends out of peg editing in the tool, whichever offset it was on. The selected tool stays
        // as it is.
        tool->setEditOutOfPegTransformAtIndex(std::nullopt);
        editor->setNeedsRefresh({RefreshFlags::changeToolState});
    }
    onSettingsChanged(false);
    refresh();
}

// Flips the common switch and leaves the transforms alone, so switching off and on here brings
// them back, unlike pressing a single offset's button while the switch is off.
void OnionSkinViewController::toggleOutOfPegs() {
    const auto e = editorOf(timeline);
    if (!e) return;
    OnionSkin s = e->editState().onionSkin;
    s.outOfPegsEnabled = !s.outOfPegsEnabled;
    setOnionSkin(*e, s);
    onSettingsChanged(false);
    refresh();
}

// Follow-up to a stored change; call it after setOnionSkin, as it reads the edit state again. Pass
// true when only opacity or colour differs, which renders the canvas without the two refresh
// requests, and false when the skins shown, their order or their transforms change.
void OnionSkinViewController::onSettingsChanged(bool appearanceOnly) {
    const auto e = editorOf(timeline);
    const auto editor = e ? e->editor() : nullptr;
    if (!editor) return;
    if (!appearanceOnly) {
        editor->setNeedsRefresh({RefreshFlags::modifyLayerProperty});
        editor->setNeedsRefresh({RefreshFlags::onionSkinChanged});
    }
    if (editor->canvas()) editor->canvas()->setNeedsRender(std::nullopt, true, true);
    if (const auto& engine = e->engine()) {
        // Saves the complete settings for both kinds of change, so a slider drag writes to the
        // preferences at each step.
        if (const auto preferences = engine->preferences()) preferences->setOnionSkin(e->editState().onionSkin);
    }
}

// Opens the colour picker in a popover at the tapped swatch. Client callbacks hold the controller
// weakly and look up the editor anew, so a panel that outlives either of them stores nothing.
void OnionSkinViewController::openColorPanel(bool before) {
    const auto t = timeline.lock();
    const auto e = editorOf(timeline);
    if (!e || !e->editor()) return;
    const std::weak_ptr<OnionSkinViewController> weak =
        std::static_pointer_cast<OnionSkinViewController>(shared_from_this());
    auto client = std::make_shared<TintColorClient>();
    client->getColor = [weak, before] {
        const auto self = weak.lock();
        if (!self) return RGBColor::black;
        const OnionSkin s = self->settings();
        return before ? s.beforeColor : s.afterColor;
    };
    client->onChange = [weak, before](RGBColor color) {
        const auto self = weak.lock();
        const auto ed = self ? editorOf(self->timeline) : nullptr;
        if (!ed) return;
        OnionSkin s = ed->editState().onionSkin;
        (before ? s.beforeColor : s.afterColor) = color;
        setOnionSkin(*ed, s);
        // A tint changes how the skins are coloured and not which ones are shown, so rendering is
        // enough. The swatch is repainted at once, which lets it follow the picker while it is
        // open.
        self->onSettingsChanged(true);
        self->paintSwatches();
    };
    auto picker = std::make_shared<ColorPickerViewController>(std::make_shared<ColorPickerProxy>(std::shared_ptr<ColorPickerDelegate>(client)),
                                                              e->editContext(), t ? t->screensEngine() : nullptr);
    picker->editor = e->editor();
    auto popover = std::make_shared<Popover>(picker);
    popover->sourceView = before ? mBeforeSwatch : mAfterSwatch;
    pemlark::present(*this, popover, true);
}

}  // namespace pemlark
