/*
 * Lists the kinds of easing curve beside a plot, a moving dot and the settings of the current
 * kind, and edits the curve through propertyWrapper. The wrapper's value is the one source:
 * handlers read it, change a copy, set it back and call refresh(), which redraws everything from
 * it. Where the kind may have changed, refreshInspector() has to run as well, and before
 * refresh(), because the popover's width depends on the controls it leaves in mInspectorControls.
 * The functions in namespace timeline hold the arithmetic and touch no view.
 */
#include "engine/ui/timeline/EasingCurvePopover.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/render/RenderTimer.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/toolkit/popovers/ActionsPopover.hpp"
#include "engine/toolkit/popovers/Popover.hpp"
#include "engine/toolkit/views/CurveView.hpp"
#include "engine/toolkit/views/PickerListView.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/timeline/TimelineEasingCurveChannelWrapper.hpp"
#include "platform/ui/controls/Control.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/core/Layer.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>
#include <utility>

namespace pemlark {

template <>
struct PickerItemTraits<EasingCurveUIOption> {
    static std::span<const EasingCurveUIOption> allCases() {
        // Values 0 to 13 in order, so the enumerators have to be numbered from 0 without gaps. The
        // array is static because the returned span only points at it.
        static constexpr auto ALL = [] {
            std::array<EasingCurveUIOption, 14> all{};
            for (size_t i = 0; i < all.size(); ++i) all[i] = EasingCurveUIOption(int64_t(i));
            return all;
        }();
        return ALL;
    }
    // The qualification is needed: a bare description() would find this member first and call
    // itself without end.
    static std::string description(EasingCurveUIOption option) { return pemlark::description(option); }
};

template <>
struct StringConversion<EasingCurveUIOption> {
    // Compares with the localised labels, letter for letter, so a text made in another language is
    // not recognised and gives none.
    static std::optional<EasingCurveUIOption> parseFromString(std::string_view text) {
        for (const EasingCurveUIOption option : PickerItemTraits<EasingCurveUIOption>::allCases())
            if (description(option) == text) return option;
        return std::nullopt;
    }
    static std::optional<EasingCurveUIOption> fromString(std::string_view text) { return parseFromString(text); }
};

// The labels are made once, in the language of the first call, and the returned reference stays
// valid. Label i comes from raw type i, so options and raw types must keep the same numbering. A
// value out of range, such as 20 or a negative one, gets label 0.
const std::string& description(EasingCurveUIOption option) {
    static const std::array<std::string, 14> labels = [] {
        std::array<std::string, 14> all;
        for (size_t i = 0; i < all.size(); ++i) all[i] = localized(localizationKey(EasingCurveRawType(int64_t(i))));
        return all;
    }();
    const auto i = size_t(option);
    return i < labels.size() ? labels[i] : labels[0];
}

namespace {

using OptionPicker = PickerListView<EasingCurveUIOption>;

constexpr double WIDTH = 483, HEIGHT = 321;
constexpr double HANDLE_SIZE = 16;
// The settings beside the curve.
constexpr double EASING_INSPECTOR_WIDTH = 206;
constexpr double EASING_INSPECTOR_BOTTOM = 14;

// Has to agree with the kinds that get an intensity slider in makeInspectorControls(): for a kind
// missing here easingWithSetting() gives none and the slider changes nothing.
bool hasIntensity(EasingCurve::Kind k) {
    using K = EasingCurve::Kind;
    return k == K::quadratic || k == K::cubic || k == K::quartic || k == K::quintic || k == K::elastic || k == K::back;
}

}  // namespace

namespace timeline {

// Curve values grow upwards and view coordinates downwards, hence 1 - y. In a square at (10, 20)
// with sides of 200, the control point (0.25, 0.75) lies at (60, 70); a y of 1.5 lies above the
// square, at -80.
graphics::Point easingControlPointLocation(Float2 control, const graphics::Rect& square) {
    return {double(control.x) * square.width() + square.minX(), (1 - double(control.y)) * square.height() + square.minY()};
}

// The inverse of easingControlPointLocation(), with limits. x stays within 0 to 1 in any case, y
// within -0.5 to 1.5 when overshoot is allowed and 0 to 1 otherwise. In the square at (10, 20)
// with sides of 200, the location (60, -130) has ry = -0.75, so y would be 1.75 and becomes 1.5 or
// 1.
std::optional<Float2> easingControlPointAt(graphics::Point location, const graphics::Rect& square, bool overshoot) {
    if (!(square.width() != 0 && square.height() != 0)) return std::nullopt;
    const double rx = (location.x - square.minX()) / square.width();
    const double ry = (location.y - square.minY()) / square.height();
    // Tested before the clamping, which would let a NaN through into the curve.
    if (!std::isfinite(rx) || !std::isfinite(ry)) return std::nullopt;
    const double low = overshoot ? -0.5 : 0, high = overshoot ? 1.5 : 1;
    return Float2{float(std::clamp(rx, 0.0, 1.0)), float(std::clamp(1 - ry, low, high))};
}

// Gives a copy with one setting replaced, or none when the value is not finite or the kind does
// not have that setting. Apart from the number of keyframes the value is not limited here; the
// sliders' ranges do that.
std::optional<EasingCurve> easingWithSetting(const EasingCurve& curve, EasingSetting setting, double value) {
    if (!std::isfinite(value)) return std::nullopt;
    EasingCurve next = curve;
    switch (setting) {
    case EasingSetting::intensity:
        if (!hasIntensity(curve.kind)) return std::nullopt;
        next.intensity = float(value);
        break;
    case EasingSetting::bounciness:
        if (curve.kind != EasingCurve::Kind::bounce) return std::nullopt;
        next.bounciness = float(value);
        break;
    case EasingSetting::firstBounceRatio:
        if (curve.kind != EasingCurve::Kind::bounce) return std::nullopt;
        next.firstBounceRatio = float(value);
        break;
    case EasingSetting::previousKeyframes: {
        if (curve.kind != EasingCurve::Kind::loop) return std::nullopt;
        // Truncated towards zero; beyond the integers it stops at the largest.
        constexpr double largest = double(std::numeric_limits<int64_t>::max());
        // 3.9 becomes 3; 0.4 and -2 become 1, the smallest count.
        const double whole = std::max(std::trunc(value), 1.0);
        // As a double the largest int64_t rounds up to 2^63, one more than the type holds. The
        // test is therefore >= and not >, since converting 2^63 itself would be undefined.
        next.previousKeyframes = whole >= largest ? std::numeric_limits<int64_t>::max() : int64_t(whole);
        break;
    }
    }
    return next;
}

EasingCurve easingWithoutOvershoot(const EasingCurve& curve) {
    if (curve.kind != EasingCurve::Kind::custom) return curve;
    EasingCurve next = curve;
    next.outControl.y = std::clamp(next.outControl.y, 0.0f, 1.0f);
    next.inControl.y = std::clamp(next.inControl.y, 0.0f, 1.0f);
    return next;
}

// Advances the preview by one tick and gives the dot's offset from the top. After TICKS the count
// returns to 0 and the direction turns; as the way back is height * (1 - p) with p starting over,
// the dot goes on from where it was if the curve runs from 0 to 1. With height 200 and p = 0.25 it
// stands at 50 on the way out and at 150 on the way back. A curve that overshoots takes the offset
// below 0 or beyond height.
double easingPreviewTick(EasingPreviewState& state, const EasingCurve& easing, double height) {
    state.currentFrame += 1;
    if (state.currentFrame > EasingPreviewState::TICKS) {
        state.currentFrame = 0;
        state.reversed = !state.reversed;
    }
    const double p = easing.ease(double(state.currentFrame / EasingPreviewState::TICKS));
    return state.reversed ? height * (1 - p) : height * p;
}

EasingCurve customEasing(CustomEasingPreset preset) {
    switch (preset) {
    // Control points at the thirds of the diagonal give a straight line run through at an even
    // pace; the same pair serves below for a value that no case names.
    case CustomEasingPreset::linear: return EasingCurve::custom({1.0f / 3, 1.0f / 3}, {2.0f / 3, 2.0f / 3});
    case CustomEasingPreset::easeIn: return EasingCurve::custom({1, 0}, {1, 1});
    case CustomEasingPreset::easeInOut: return EasingCurve::custom({2.0f / 3, 0}, {1.0f / 3, 1});
    case CustomEasingPreset::easeOut: return EasingCurve::custom({0, 0}, {0, 1});
    }
    return EasingCurve::custom({1.0f / 3, 1.0f / 3}, {2.0f / 3, 2.0f / 3});
}

}  // namespace timeline

// A dot rising and falling with the curve's timing, a sweep each 1.2 s, on its own display timer.
class EasingCurveMotionVisualization final : public ui::View {
public:
    static constexpr double SIZE = 20;

    explicit EasingCurveMotionVisualization(graphics::Rect frame)
        : ui::View(frame), mMovingPoint(std::make_shared<ui::View>(graphics::Rect{{0, 0}, {SIZE, SIZE}})) {
        mMovingPoint->setBackgroundColor(theme::colors().accent_2);
        mMovingPoint->layer().setCornerRadius(SIZE / 2);
        mMovingPoint->setUserInteractionEnabled(false);
        addSubview(mMovingPoint);
    }
    // Empties the timer's callback, so that a timer which something else still holds has nothing
    // left to call.
    ~EasingCurveMotionVisualization() override {
        if (mTimer) mTimer->setFire({});
    }
    // The timer holds the view weakly.
    void start() {
        // Has to be called on a view that a shared pointer owns; otherwise the weak pointer is
        // empty and the ticks do nothing.
        const std::weak_ptr<ui::View> weak = weak_from_this();
        mTimer = RenderTimer::make(timeline::EasingPreviewState::FPS, nullptr, [weak] {
            if (const auto self = std::static_pointer_cast<EasingCurveMotionVisualization>(weak.lock())) self->tick();
        });
    }
    // The offset is the dot's top edge, so at the full height the dot hangs its own 20 points
    // below the view. A new curve does not reset mState: the sweep goes on at the same progress
    // with the new timing.
    void tick() {
        graphics::Rect f = mMovingPoint->frame();
        f.origin.y = timeline::easingPreviewTick(mState, easing, bounds().height());
        mMovingPoint->setFrame(f);
    }

    EasingCurve easing = EasingCurve::linear();

private:
    timeline::EasingPreviewState mState;
    std::shared_ptr<ui::View> mMovingPoint;
    std::shared_ptr<RenderTimer> mTimer;
};

// One flag for all popovers of this class, set when a view loads and cleared when one disappears.
bool EasingCurvePopover::isShowing = false;

EasingCurvePopover::EasingCurvePopover() { setPreferredContentSize({WIDTH, HEIGHT}); }
EasingCurvePopover::~EasingCurvePopover() = default;

std::shared_ptr<ui::View> EasingCurvePopover::loadView() {
    auto view = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {WIDTH, HEIGHT}});
    view->setAccessibilityIdentifier("timeline/easingCurvePopover");
    return view;
}

// Works without a propertyWrapper too: the linear curve is then shown, with no settings, and
// tapping a kind or a mode changes nothing. A wrapper set after loading shows up once
// refreshInspector() and refresh() have run.
void EasingCurvePopover::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    isShowing = true;
    const auto& c = theme::colors();
    mTitle = std::make_shared<ui::Label>(graphics::Rect{{26, 14}, {140, 25}});
    mTitle->setText(localized("easing_curve"));
    mTitle->setFont(theme::sized(theme::fontPrimarySemibold(), 20));
    mTitle->setTextColor(c.foreground);
    view()->addSubview(mTitle);
    // The callbacks are stored in views that the popover owns, so a strong pointer in them would
    // form a cycle and keep it alive.
    const std::weak_ptr<EasingCurvePopover> weak = std::static_pointer_cast<EasingCurvePopover>(shared_from_this());
    auto list = OptionPicker::make({{14, 52}, {120, 256}});
    list->options.width = 120;
    list->options.cellWidth = 120;
    list->options.cellHeight = 30;
    list->options.scrollToSelectedAfterFirstLayout = true;
    list->setAccessibilityIdentifier("timeline/easing/kinds");
    list->onCellTapped = [weak](EasingCurveUIOption option, ui::View* cell) {
        const auto p = weak.lock();
        if (!p) return;
        p->onOptionTapped(option, cell ? std::static_pointer_cast<ui::View>(cell->shared_from_this()) : nullptr);
    };
    view()->addSubview(list);
    mSelectionList = list;
    mCurveView = std::make_shared<CurveView>(graphics::Rect{{204, 0}, {224, HEIGHT - 50}});
    mCurveView->setLeftInset(6);
    mCurveView->setTopInset(34);
    mCurveView->setAccessibilityIdentifier("timeline/easing/curve");
    view()->addSubview(mCurveView);
    mVisualization = std::make_shared<EasingCurveMotionVisualization>(graphics::Rect{{448, 29}, {10, 206}});
    mVisualization->setAccessibilityIdentifier("timeline/easing/preview");
    view()->addSubview(mVisualization);
    mVisualization->start();
    mModeSelector = SegmentedControl<EasingMode>::create({{localized("easing_curve.mode.ease_in"), EasingMode::easeIn},
                                                          {localized("easing_curve.mode.ease_in_out"), EasingMode::easeInOut},
                                                          {localized("easing_curve.mode.ease_out"), EasingMode::easeOut}});
    // This control is placed by its frame, so the autoresizing mask has to stand in for
    // constraints.
    mModeSelector->setTranslatesAutoresizingMaskIntoConstraints(true);
    mModeSelector->setFrame({{162, 274}, {307, 32}});
    mModeSelector->onValueChanged = [weak](const EasingMode& mode) {
        if (const auto p = weak.lock()) p->onModeChanged(mode);
    };
    view()->addSubview(mModeSelector);

    PropertyInspectorView::Options o;
    o.showToolbar = false;
    o.topContentInset = 0;
    o.alwaysBounce = false;
    mInspector = PropertyInspectorView::create(std::move(o), shared_from_this());
    mInspector->setAccessibilityIdentifier("timeline/easing/settings");
    mInspector->delegate = std::static_pointer_cast<EasingCurvePopover>(shared_from_this());
    view()->addSubview(mInspector);
    const auto& root = view();
    // Kept in a member because refresh() changes its constant: the settings move left when a loop
    // hides the plot.
    mInspectorLeft = mInspector->leftAnchor().constraint(root->leftAnchor(), VISIBLE_CURVE_VIEW_INSPECTOR_LEFT_OFFSET);
    auto top = mInspector->topAnchor().constraint(root->topAnchor(), mCurveView->topInset());
    auto width = mInspector->widthAnchor().constraintEqualToConstant(EASING_INSPECTOR_WIDTH);
    auto bottom = mInspector->bottomAnchor().constraint(root->bottomAnchor(), -EASING_INSPECTOR_BOTTOM);
    ui::LayoutConstraint::activate({mInspectorLeft, top, width, bottom});
    refreshInspector();
    refresh();
}

void EasingCurvePopover::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    isShowing = false;
}

// A tap on another kind switches to it, while a tap on the current kind opens the menu for it,
// pointing at the tapped cell. Without a cell the menu does not open, but switching still works.
void EasingCurvePopover::onOptionTapped(EasingCurveUIOption option, const std::shared_ptr<ui::View>& cell) {
    const EasingCurveRawType type = rawType(option);
    if (!propertyWrapper) return;
    const std::optional<EasingCurve> current = propertyWrapper->get();
    if (!current) return;
    if (current->rawType() == type) {
        if (!cell) return;
        if (const auto menu = makeCurrentCurveActions())
            (void)pemlark::present(*this, menu, cell, std::nullopt,
                          {PopoverArrowDirection::down, PopoverArrowDirection::up, PopoverArrowDirection::left,
                           PopoverArrowDirection::right, PopoverArrowDirection::none},
                          true);
        return;
    }
    EasingCurve next = createInstance(type);
    // The mode carries over when both kinds have one: an ease-out quadratic becomes an ease-out
    // cubic. The other settings start as createInstance() gives them.
    if (const auto mode = current->easingMode(); mode && next.easingMode()) next.setMode(*mode);
    propertyWrapper->set(next);
    refreshInspector();
    refresh();
}

// Set default and copy use the curve as it was when the menu was made, since the actions hold a
// copy; paste reads the clipboard when pressed. Gives none if the editor is gone or the wrapper
// has no value. Setting the default is offered only when the curve differs from it.
std::shared_ptr<ActionsPopover> EasingCurvePopover::makeCurrentCurveActions() {
    const auto e = editor.lock();
    if (!e || !propertyWrapper) return nullptr;
    const std::optional<EasingCurve> current = propertyWrapper->get();
    if (!current) return nullptr;
    auto menu = std::make_shared<ActionsPopover>();
    menu->options.width = 200;
    menu->options.tintColor = theme::colors().foreground.withAlphaComponent(0.8);
    const std::weak_ptr<AnimationEditor> weakEditor = e;
    const std::weak_ptr<EasingCurvePopover> weak = std::static_pointer_cast<EasingCurvePopover>(shared_from_this());
    const EasingCurve curve = *current;
    std::vector<ActionsPopover::Action> group;
    const auto prefs = e->engine()->preferences();
    if (prefs && !(prefs->defaultEasingCurve() == curve))
        group.push_back({"easing_curve.set_default", nullptr, [weakEditor, curve] {
                             if (const auto ed = weakEditor.lock())
                                 if (const auto p = ed->engine()->preferences()) p->setDefaultEasingCurve(curve);
                         }});
    group.push_back({"editor.copy", nullptr, [weakEditor, curve] {
                         const auto ed = weakEditor.lock();
                         if (!ed) return;
                         clearClipboard(*ed);
                         if (const auto context = ed->editContext()) {
                             // Starts from a default Clipboard, so that the copied easing does not
                             // stand beside something copied earlier.
                             context->clipboard = Clipboard{};
                             context->clipboard.copiedEasing = std::make_shared<const CopiedEasing>(CopiedEasing{curve});
                         }
                     }});
    const auto context = e->editContext();
    if (context && context->clipboard.copiedEasing)
        group.push_back({"editor.paste", nullptr, [weak, weakEditor] {
                             const auto p = weak.lock();
                             const auto ed = weakEditor.lock();
                             const auto ctx = ed ? ed->editContext() : nullptr;
                             // Tested again although the action was offered, because the clipboard
                             // and the popover can change while the menu is open.
                             if (!p || !p->propertyWrapper || !ctx || !ctx->clipboard.copiedEasing) return;
                             p->propertyWrapper->set(ctx->clipboard.copiedEasing->easingCurve);
                             // The pasted curve may be of another kind, so its settings are
                             // rebuilt too.
                             p->refreshInspector();
                             p->refresh();
                         }});
    menu->addGroupIfNotEmpty(std::move(group));
    return menu;
}

// The settings need no rebuilding here: the kind stays the same, and its controls read their
// values from the wrapper.
void EasingCurvePopover::onModeChanged(EasingMode mode) {
    if (!propertyWrapper) return;
    std::optional<EasingCurve> current = propertyWrapper->get();
    if (!current) return;
    current->setMode(mode);
    propertyWrapper->set(*current);
    refresh();
}

// Brings every view in line with the stored curve, and treats a missing wrapper or value as
// linear. The views are tested for null because they exist only after loading. A loop has neither
// plot nor dot, and the settings take their place.
void EasingCurvePopover::refresh() {
    const EasingCurve current = propertyWrapper ? propertyWrapper->get().value_or(EasingCurve::linear()) : EasingCurve::linear();
    if (mModeSelector) {
        const std::optional<EasingMode> mode = current.easingMode();
        mModeSelector->setHidden(!mode);
        if (mode) mModeSelector->select(*mode);
    }
    if (const auto list = std::static_pointer_cast<OptionPicker>(mSelectionList)) {
        list->selectedItem = uiOption(current.rawType());
        list->refresh();
    }
    const bool loop = current.rawType() == EasingCurveRawType::loop;
    const bool custom = current.kind == EasingCurve::Kind::custom;
    if (mVisualization) {
        mVisualization->easing = current;
        mVisualization->setHidden(loop);
    }
    if (mInspectorLeft)
        mInspectorLeft->setConstant(loop ? HIDDEN_CURVE_VIEW_INSPECTOR_LEFT_OFFSET : VISIBLE_CURVE_VIEW_INSPECTOR_LEFT_OFFSET);
    if (mCurveView) {
        mCurveView->setHidden(loop);
        if (!loop) mCurveView->setCurve(CurveDataSource::easing(current));
        // Creates the handles the first time a custom curve is shown, so this has to come before
        // the loop below, which hides or shows them. Until then both are null.
        if (custom) placeCustomHandles(current);
    }
    for (const auto& handle : {mOutHandle, mInHandle})
        if (handle) handle->setHidden(!custom);
    // The list, the curve beside it unless it is a loop, and the settings when the kind has some.
    const graphics::Size size{BASE_CONTENT_WIDTH + (loop ? 0 : CURVE_VIEW_CONTENT_WIDTH_INCREASE) +
                                  (mInspectorControls ? INSPECTOR_CONTENT_WIDTH_INCREASE : 0),
                              HEIGHT};
    // A drag runs refresh() at every move, mostly with the same size, so the size is set only when
    // it differs.
    if (preferredContentSize() != size) setPreferredContentSize(size);
}

// Builds the controls for the kind the curve has now. Their callback stores the curve and calls
// refresh() but not this method, since that would replace the slider under the finger while it is
// being dragged; this works because no control here changes the kind.
void EasingCurvePopover::refreshInspector() {
    if (propertyWrapper) {
        const std::weak_ptr<EasingCurvePopover> weak = std::static_pointer_cast<EasingCurvePopover>(shared_from_this());
        mInspectorControls = makeInspectorControls(propertyWrapper, editor, [weak](const EasingCurve& curve) {
            const auto p = weak.lock();
            if (!p || !p->propertyWrapper) return;
            p->propertyWrapper->set(curve);
            p->refresh();
        });
    } else {
        mInspectorControls.reset();
    }
    // Before the view has loaded the controls are kept in mInspectorControls without being shown.
    if (!mInspector) return;
    std::vector<InspectorControlGroup> groups;
    if (mInspectorControls) groups.push_back(*mInspectorControls);
    mInspector->setControlGroups(std::move(groups));
    mInspector->refresh();
}

namespace {

// A slider of one setting of the kind: the value read afresh (1 once the curve is another kind),
// each change written at once with only that setting replaced.
SliderControl settingSlider(const std::shared_ptr<EasingCurveValueWrapper>& wrapper,
                            const std::function<void(const EasingCurve&)>& onChange, EasingCurve::Kind kind,
                            timeline::EasingSetting setting, const char* id, const char* labelKey, float min, float max) {
    const std::weak_ptr<EasingCurveValueWrapper> weak = wrapper;
    std::shared_ptr<const ValueFormat<float>> format;
    // The number of keyframes is shown as a whole number, the other settings as percentages.
    if (setting == timeline::EasingSetting::previousKeyframes) format = std::make_shared<IntFloatFormat>();
    else format = std::make_shared<PercentageFloatFormat>(1);
    return labelledSlider(
        GUID(id), labelKey, min, max, std::move(format),
        [weak, kind, setting]() -> float {
            const auto w = weak.lock();
            const std::optional<EasingCurve> curve = w ? w->get() : std::nullopt;
            if (!curve || curve->kind != kind) return 1;
            switch (setting) {
            case timeline::EasingSetting::intensity: return curve->intensity;
            case timeline::EasingSetting::bounciness: return curve->bounciness;
            case timeline::EasingSetting::firstBounceRatio: return curve->firstBounceRatio;
            case timeline::EasingSetting::previousKeyframes: return float(curve->previousKeyframes);
            }
            return 1;
        },
        [weak, kind, setting, onChange](const ContinuousValue<float>& value) {
            const auto w = weak.lock();
            const std::optional<EasingCurve> curve = w ? w->get() : std::nullopt;
            // A slider made for one kind may still report after the curve has changed to another;
            // its value is then dropped instead of being written into the wrong kind.
            if (!curve || curve->kind != kind) return;
            // The curve is read anew for each change, so settings altered elsewhere in the
            // meantime survive. A position of 7.8 keyframes is stored as 7.
            if (const auto next = timeline::easingWithSetting(*curve, setting, double(value.currentValue))) onChange(*next);
        });
}

// Pressing replaces the whole curve by the preset, whatever the control points were, and does not
// look at the current kind. The button is therefore offered for custom curves only.
ButtonControl presetButton(const std::function<void(const EasingCurve&)>& onChange, const char* id, const char* labelKey,
                           const Icon& icon, timeline::CustomEasingPreset preset) {
    ButtonControl b;
    b.id = GUID(id);
    b.label = localized(labelKey);
    b.onPress = [onChange, preset] { onChange(timeline::customEasing(preset)); };
    b.backgroundColor = ui::Color::clear();
    b.tintColor = theme::colors().formLabelColor;
    b.font = theme::sized(theme::fontPrimary(), 15);
    b.icon = icon.image();
    b.iconTitleSpacing = 12;
    b.alignment = ui::ControlContentHorizontalAlignment::left;
    return b;
}

}  // namespace

// Works from its arguments alone. Gives none for a missing curve or a kind without settings, and
// refresh() then leaves the popover narrower. The controls are tied to the kind found here and
// must be made anew when it changes. onChange receives a complete curve, not the single setting.
std::optional<InspectorControlGroup> EasingCurvePopover::makeInspectorControls(
    const std::shared_ptr<EasingCurveValueWrapper>& wrapper, const std::weak_ptr<AnimationEditor>& editor,
    std::function<void(const EasingCurve&)> onChange) {
    const std::optional<EasingCurve> curve = wrapper ? wrapper->get() : std::nullopt;
    if (!curve) return std::nullopt;
    using K = EasingCurve::Kind;
    using S = timeline::EasingSetting;
    std::vector<AnyInspectorControl> controls;
    switch (curve->kind) {
    case K::quadratic:
        controls.emplace_back(settingSlider(wrapper, onChange, K::quadratic, S::intensity, "quadratic intensity",
                                            "easing_curve.setting.intensity", 0, 1));
        break;
    case K::cubic:
        controls.emplace_back(settingSlider(wrapper, onChange, K::cubic, S::intensity, "cubic intensity",
                                            "easing_curve.setting.intensity", 0, 1));
        break;
    case K::quartic:
        controls.emplace_back(settingSlider(wrapper, onChange, K::quartic, S::intensity, "quartic intensity",
                                            "easing_curve.setting.intensity", 0, 1));
        break;
    case K::quintic:
        controls.emplace_back(settingSlider(wrapper, onChange, K::quintic, S::intensity, "quintic intensity",
                                            "easing_curve.setting.intensity", 0, 1));
        break;
    case K::bounce:
        controls.emplace_back(settingSlider(wrapper, onChange, K::bounce, S::bounciness, "bounciness",
                                            "easing_curve.setting.bounciness", 0, 1));
        controls.emplace_back(settingSlider(wrapper, onChange, K::bounce, S::firstBounceRatio, "firstBounceRatio",
                                            "easing_curve.setting.first_bounce", 0, 1));
        break;
    case K::elastic:
        // Elastic and back go up to 1.5 where the power curves stop at 1. Nothing further on
        // limits the intensity, so this range decides what can be stored.
        controls.emplace_back(settingSlider(wrapper, onChange, K::elastic, S::intensity, "elastic intensity",
                                            "easing_curve.setting.intensity", 0, 1.5f));
        break;
    case K::back:
        controls.emplace_back(settingSlider(wrapper, onChange, K::back, S::intensity, "back intensity",
                                            "easing_curve.setting.intensity", 0, 1.5f));
        break;
    case K::loop:
        // The lower end matches easingWithSetting(), which stores no count below 1.
        controls.emplace_back(settingSlider(wrapper, onChange, K::loop, S::previousKeyframes, "loop keyframes",
                                            "easing_curve.setting.prev_keyframes", 1, 20));
        break;
    case K::custom: {
        const std::weak_ptr<EasingCurveValueWrapper> weak = wrapper;
        ToggleControl t;
        t.id = GUID("overshoot custom handles");
        t.label = localized("easing_curve.setting.overshoot_allowed");
        // Overshoot is a preference and not part of the curve; without an editor the toggle reads
        // as off.
        t.current = [editor] {
            const auto e = editor.lock();
            const auto prefs = e ? e->engine()->preferences() : nullptr;
            return prefs && prefs->customEasingAllowsOvershoot();
        };
        t.onChange = [editor, weak, onChange](bool on) {
            const auto e = editor.lock();
            if (const auto prefs = e ? e->engine()->preferences() : nullptr) prefs->setCustomEasingAllowsOvershoot(on);
            // Switching on leaves the curve alone. Switching off must also pull the shown curve
            // back into range, or its handles would stay outside the square that dragging now
            // keeps them in.
            if (on) return;
            const auto w = weak.lock();
            const std::optional<EasingCurve> current = w ? w->get() : std::nullopt;
            if (current && current->kind == K::custom) onChange(timeline::easingWithoutOvershoot(*current));
        };
        t.disabledIf = [] { return false; };
        controls.emplace_back(std::move(t));
        using P = timeline::CustomEasingPreset;
        controls.emplace_back(presetButton(onChange, "set linear", "easing_curve.linear", Icon::easing_curve_ease_linear, P::linear));
        controls.emplace_back(presetButton(onChange, "set ease in", "easing_curve.mode.ease_in", Icon::easing_curve_ease_in, P::easeIn));
        controls.emplace_back(presetButton(onChange, "set ease in out", "easing_curve.mode.ease_in_out",
                                           Icon::easing_curve_ease_in_out, P::easeInOut));
        controls.emplace_back(presetButton(onChange, "set ease out", "easing_curve.mode.ease_out", Icon::easing_curve_ease_out, P::easeOut));
        break;
    }
    // The remaining kinds have nothing to set.
    default: return std::nullopt;
    }
    InspectorControlGroup group(std::move(controls));
    group.titleButtonPadding = 0;
    group.visibleBackground = true;
    return group;
}

std::shared_ptr<Editor> EasingCurvePopover::getEditor() {
    const auto e = editor.lock();
    return e ? e->editor() : nullptr;
}

std::shared_ptr<ScreensEngine> EasingCurvePopover::getEngine() { return engine.lock(); }

// Places the two handles on the curve's control points, after making them on the first call. The
// undo history is attached at that moment, so the editor has to be set before a custom curve is
// first shown. The touch passthrough is set at every call, because on an early one the view may
// not yet lie in a Popover.
void EasingCurvePopover::placeCustomHandles(const EasingCurve& curve) {
    const std::optional<graphics::Rect> square = mCurveView->square();
    if (!mOutHandle) {
        const auto e = editor.lock();
        const auto history = e && e->history() ? e->history()->editHistory() : nullptr;
        // Id 0 is the out control and 1 the in control; gizmoHandleDragged() relies on this.
        for (const int64_t id : {0, 1}) {
            auto handle = GizmoHandle::make({.id = id,
                                             .idX = float(id),
                                             .idY = 0.5f,
                                             .size = HANDLE_SIZE,
                                             .parent = mCurveView,
                                             .history = history,
                                             .tappable = false,
                                             .defaultAppearance = true});
            handle->setDelegate(std::static_pointer_cast<EasingCurvePopover>(shared_from_this()));
            handle->setAccessibilityIdentifier(id == 0 ? "timeline/easing/handle/out" : "timeline/easing/handle/in");
            (id == 0 ? mOutHandle : mInHandle) = std::move(handle);
        }
    }
    // Touches on the handles reach them even where they stand out of the popover.
    if (const auto popover = std::dynamic_pointer_cast<Popover>(view()->superview()))
        popover->options.hittestPassthroughViews =
            std::vector<PopoverHittestPassthroughView>{{mOutHandle, true}, {mInHandle, true}};
    // Without a square the handles exist but keep their position until a later refresh().
    if (!square) return;
    mOutHandle->setCenter(timeline::easingControlPointLocation(curve.outControl, *square));
    mInHandle->setCenter(timeline::easingControlPointLocation(curve.inControl, *square));
}

// Drag locations are measured against mCurveView->square(), so they have to be in that view's
// coordinates.
std::shared_ptr<ui::View> EasingCurvePopover::getDragSpaceView(GizmoHandle&) { return mCurveView; }

std::shared_ptr<ui::View> EasingCurvePopover::visualization() const { return mVisualization; }

// Each move is turned into a control point, stored, and drawn by refresh(), which also sets the
// handle's centre from the stored value. A handle pulled beyond the limit thus stays on it:
// without overshoot, a touch above the square gives y = 1 and leaves the handle on the top side.
// The overshoot preference is read at each move.
void EasingCurvePopover::gizmoHandleDragged(GizmoHandle& handle) {
    if (!propertyWrapper || !mCurveView) return;
    std::optional<EasingCurve> current = propertyWrapper->get();
    if (!current || current->kind != EasingCurve::Kind::custom) return;
    const std::optional<graphics::Rect> square = mCurveView->square();
    if (!square) return;
    const auto e = editor.lock();
    const auto prefs = e ? e->engine()->preferences() : nullptr;
    const Float2 at = handle.dragLocation();
    const std::optional<Float2> point =
        timeline::easingControlPointAt({double(at.x), double(at.y)}, *square, prefs && prefs->customEasingAllowsOvershoot());
    // The location gave no usable point, so the curve keeps its last one.
    if (!point) return;
    (handle.id == 0 ? current->outControl : current->inControl) = *point;
    propertyWrapper->set(*current);
    refresh();
}

}  // namespace pemlark
