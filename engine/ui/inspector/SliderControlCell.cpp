/*
 * Binds a labelled slider to a SliderControl: the slider reads its value through the control's
 * current and reports changes through onChange. configure wires up the closures, range and undo
 * history, and refresh then rereads the value and the disabling condition. Since cells are reused,
 * configure has to set values even where the control leaves them out.
 */
#include "engine/ui/inspector/SliderControlCell.hpp"

#include "engine/core/Theme+Colors.hpp"
#include "engine/core/Theme+Metrics.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/inputs/TextInputs.hpp"
#include "engine/ui/inspector/PropertyInspectorView.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/layout/LayoutConstraint.hpp"
#include "platform/ui/layout/StackView.hpp"

namespace pemlark {

namespace {

// The slider's gap to the top of its row.
constexpr double SLIDER_CELL_TOP_INSET = 4;
}  // namespace

void SliderControlCell::build() {
    InspectorControlCell::build();
    auto container = std::make_shared<ui::View>();
    container->setTranslatesAutoresizingMaskIntoConstraints(false);
    stackView()->addArrangedSubview(container);
    container->heightAnchor().constraintEqualToConstant(SLIDER_HEIGHT)->setActive(true);

    auto slider = LabelledSlider::make({});
    slider->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(slider);
    ui::LayoutConstraint::activate({
        slider->topAnchor().constraint(container->topAnchor(), SLIDER_CELL_TOP_INSET),
        slider->leftAnchor().constraint(container->leftAnchor()),
        slider->rightAnchor().constraint(container->rightAnchor()),
        slider->heightAnchor().constraintEqualToConstant(SLIDER_HEIGHT),
    });
    slider->label()->setFont(theme::sized(theme::fontPrimary(), LABEL_FONT_SIZE));
    slider->label()->setTextColor(theme::colors().formLabelColor);
    slider->label()->setNumberOfLines(2);
    slider->input()->setTextColor(theme::colors().foreground_70);
    // Held weakly, as the container owns the slider; the methods below check for null.
    mSlider = slider;
}

void SliderControlCell::configure(const AnyInspectorControl& any) {
    mControl = expect<SliderControl>(any);
    const SliderControl& c = *mControl;
    const auto labelled = slider();
    if (!labelled) return;
    Slider& s = *labelled->slider();
    // The track by its control, for automation (the cell itself is "inspector.<id>").
    s.setAccessibilityIdentifier("inspector.slider." + c.id.text());
    const auto e = editor();
    const auto history = e && e->history() ? e->history()->editHistory() : nullptr;
    // Both branches act, because a reused slider may still have the other setting. Without an
    // editor or its history, the slider is told to produce no undo edits.
    if (history) s.connect(history);
    else s.doesNotGenerateHistoryEdits();
    s.minimumValue = c.min;
    s.maximumValue = c.max;
    labelled->label()->setText(c.label);
    labelled->valueFormat = c.format;
    labelled->getValue = c.current;
    labelled->onValueChanged = c.onChange;
    if (c.labelFont) labelled->label()->setFont(c.labelFont);
    // Nothing of an earlier control's settings survives on a reused cell.
    s.snapping = {};
    s.precision = {};
    // The identity mapping: 0.25 stays 0.25 unless the control's own configure replaces it.
    s.valueRemapping = [](float v) { return v; };
    // Comes after the resets, which would otherwise wipe out what the control sets here. The
    // refresh follows last, so the value is drawn with the final range, format and mapping.
    if (c.configure) c.configure(s);
    labelled->refresh();
}

void SliderControlCell::refresh() {
    InspectorControlCell::refresh();
    const auto labelled = slider();
    // Once the inspector is gone, the control's closures are no longer called from here.
    if (!labelled || !mControl || inspector.expired()) return;
    const bool disabled = mControl->disabledIf && mControl->disabledIf();
    // Alpha and interaction are set in both cases, so a slider recovers when its condition lifts.
    // A control without disabledIf counts as enabled.
    labelled->setAlpha(disabled ? disabledAlpha() : 1.0);
    labelled->setUserInteractionEnabled(!disabled);
    labelled->refresh();
}

void SliderControlCell::applyLabelStyle() {
    const auto labelled = slider();
    const auto view = inspectorView();
    // The text sits in the slider's own label, so the screen's style is applied there. An empty
    // styleLabel must be skipped, as calling an empty std::function throws.
    if (labelled && view && view->options().styleLabel) view->options().styleLabel(*labelled->label());
}

}  // namespace pemlark
