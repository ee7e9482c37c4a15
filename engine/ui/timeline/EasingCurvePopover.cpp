#include "engine/ui/timeline/EasingCurvePopover.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/toolkit/controls/Button.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/views/CurveView.hpp"
#include "engine/ui/timeline/TimelineEasingCurveChannelWrapper.hpp"
#include "platform/ui/Label.hpp"
#include "platform/ui/Layer.hpp"
#include "platform/ui/LayoutConstraint.hpp"

namespace pemlark {
namespace {

constexpr double WIDTH = 483, HEIGHT = 321;
constexpr double KIND_ROW = 18;  // the kind list's rows: 14 in the list's 256 points

}  // namespace

bool EasingCurvePopover::isShowing = false;

EasingCurvePopover::EasingCurvePopover() { setPreferredContentSize({WIDTH, HEIGHT}); }
EasingCurvePopover::~EasingCurvePopover() = default;

std::shared_ptr<ui::View> EasingCurvePopover::loadView() {
    auto view = std::make_shared<ui::View>(graphics::Rect{{0, 0}, {WIDTH, HEIGHT}});
    view->setAccessibilityIdentifier("timeline/easingCurvePopover");
    return view;
}

void EasingCurvePopover::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    isShowing = true;
    const auto& c = theme::colors();
    mTitle = std::make_shared<ui::Label>(graphics::Rect{{26, 14}, {140, 25}});
    mTitle->setText(localized("easing_curve"));
    mTitle->setFont(theme::sized(theme::fontPrimarySemibold(), 20));
    mTitle->setTextColor(c.foreground);
    view()->addSubview(mTitle);
    const std::weak_ptr<EasingCurvePopover> weak = std::static_pointer_cast<EasingCurvePopover>(shared_from_this());
    for (int64_t raw = 0; raw <= int64_t(EasingCurveRawType::custom); ++raw) {
        const auto type = EasingCurveRawType(raw);
        auto button = Button::make(ui::ButtonType::system, {{14, 52 + KIND_ROW * double(raw)}, {120, KIND_ROW}});
        button->setTitleText(localized(localizationKey(type)));
        button->setAccessibilityIdentifier("timeline/easing/kind/" + std::string(localizationKey(type)));
        button->setOnPress([weak, type] {
            if (const auto p = weak.lock()) p->onOptionTapped(type);
        });
        view()->addSubview(button);
        mKindButtons.push_back(button);
    }
    mCurveView = std::make_shared<CurveView>(graphics::Rect{{204, 0}, {224, HEIGHT - 50}});
    mCurveView->setLeftInset(6);
    mCurveView->setTopInset(34);
    mCurveView->setAccessibilityIdentifier("timeline/easing/curve");
    view()->addSubview(mCurveView);
    mModeSelector = SegmentedControl<EasingMode>::create({{localized("easing_curve.mode.ease_in"), EasingMode::easeIn},
                                                          {localized("easing_curve.mode.ease_in_out"), EasingMode::easeInOut},
                                                          {localized("easing_curve.mode.ease_out"), EasingMode::easeOut}});
    mModeSelector->setTranslatesAutoresizingMaskIntoConstraints(true);
    mModeSelector->setFrame({{162, 274}, {307, 32}});
    mModeSelector->onValueChanged = [weak](const EasingMode& mode) {
        if (const auto p = weak.lock()) p->onModeChanged(mode);
    };
    view()->addSubview(mModeSelector);
    refresh();
}

void EasingCurvePopover::viewDidDisappear(bool animated) {
    ui::ViewController::viewDidDisappear(animated);
    isShowing = false;
}

void EasingCurvePopover::onOptionTapped(EasingCurveRawType type) {
    if (!propertyWrapper) return;
    const std::optional<EasingCurve> current = propertyWrapper->get();
    if (!current || current->rawType() == type) return;
    EasingCurve next = createInstance(type);
    if (const auto mode = current->easingMode(); mode && next.easingMode()) next.setMode(*mode);
    propertyWrapper->set(next);
    refresh();
}

void EasingCurvePopover::onModeChanged(EasingMode mode) {
    if (!propertyWrapper) return;
    std::optional<EasingCurve> current = propertyWrapper->get();
    if (!current) return;
    current->setMode(mode);
    propertyWrapper->set(*current);
    refresh();
}

void EasingCurvePopover::refresh() {
    const EasingCurve current = propertyWrapper ? propertyWrapper->get().value_or(EasingCurve::linear()) : EasingCurve::linear();
    if (mModeSelector) {
        const std::optional<EasingMode> mode = current.easingMode();
        mModeSelector->setHidden(!mode);
        if (mode) mModeSelector->select(*mode);
    }
    const auto& c = theme::colors();
    for (size_t i = 0; i < mKindButtons.size(); ++i) {
        const bool selected = int64_t(i) == int64_t(current.rawType());
        mKindButtons[i]->setBackgroundColor(selected ? std::optional<ui::Color>(c.accent.withAlphaComponent(0.3)) : std::nullopt);
    }
    const bool loop = current.rawType() == EasingCurveRawType::loop;
    if (mCurveView) {
        mCurveView->setHidden(loop);
        if (!loop) mCurveView->setCurve(CurveDataSource::easing(current));
    }
}

}  // namespace pemlark
