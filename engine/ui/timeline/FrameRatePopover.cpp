/*
 * Builds the popover's title and slider when the view loads, then passes slider input on as
 * frame-rate changes. The callbacks hold the timeline weakly and look up the editor and its
 * current clip on each use, so once the timeline is gone a new value does nothing. The clip handed
 * in decides only whether the popover opens and whether it warns; rates are read from and written
 * to the editor's current clip.
 */
#include "engine/ui/timeline/FrameRatePopover.hpp"

#include "engine/canvas/ContinuousInputState.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorLifecycle.hpp"
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/commands/ChangeFPSAction.hpp"
#include "engine/editor/commands/Clips.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "engine/toolkit/controls/LabelledSlider.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/ui/timeline/TimelineGeometry.hpp"
#include "engine/ui/timeline/TimelineViewController.hpp"
#include "platform/ui/controls/Label.hpp"
#include "platform/ui/window/AlertController.hpp"

#include <cmath>

namespace pemlark {

FrameRatePopover::FrameRatePopover(std::weak_ptr<TimelineViewController> timeline, std::weak_ptr<AnimationClip> clip)
    : mTimeline(std::move(timeline)), mClip(std::move(clip)) {
    setPreferredContentSize({300, 80});
}

void FrameRatePopover::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    const auto t = mTimeline.lock();
    const auto editor = t ? t->editor() : nullptr;
    const auto clip = mClip.lock();
    // Without an editor or clip the popover closes before any control is made, so slider() stays
    // null.
    if (!editor || !clip) {
        dismiss(false);
        return;
    }
    // The flag follows the alert, not the clip: with alerts disabled it stays false even for a
    // clip with sound. The controls are built either way, without waiting for an answer.
    if (hasVideoOrAudio(*editor, *clip, {}) && Alert::alertsEnabled) {
        mShowedWarning = true;
        auto alert = ui::AlertController::make(localized("alert.general_warning.title"),
                                               localized("alert.fps_change_warning.message"),
                                               ui::AlertControllerStyle::alert);
        alert->addAction({localized("alert.continue"), ui::AlertActionStyle::default_, {}});
        Alert::present(alert, *this, true);
    }
    const double w = preferredContentSize().width;
    auto title = std::make_shared<ui::Label>(graphics::Rect{{14, 14}, {w, 25}});
    title->setText(localized("fps"));
    title->setFont(theme::sized(theme::fontPrimarySemibold(), 20));
    title->setTextColor(theme::colors().foreground);
    view()->addSubview(title);

    mSlider = LabelledSlider::make({{14, 31}, {w - 28, 35}});
    mSlider->setAccessibilityIdentifier("timeline.fps.slider");
    mSlider->slider()->minimumValue = 1;
    mSlider->slider()->maximumValue = 60;
    // Maps raw slider values to whole rates, 23.6 to 24.
    mSlider->slider()->valueRemapping = [](float v) { return std::round(v); };
    AbsoluteFloatFormatOptions format;
    format.decimals = 3;
    mSlider->valueFormat = std::make_shared<AbsoluteFloatFormat>(format);
    if (const auto history = editor->history()) mSlider->slider()->connect(history->editHistory());
    const std::weak_ptr<TimelineViewController> weakTimeline = mTimeline;
    mSlider->getValue = [weakTimeline] {
        const auto tl = weakTimeline.lock();
        const auto ed = tl ? tl->editor() : nullptr;
        return ed ? ed->currentClip()->data.fps : 1.0f;
    };
    // The popover owns the slider, so the callback keeps a plain pointer; a shared one would form
    // a cycle that keeps both alive.
    FrameRatePopover* self = this;
    mSlider->onValueChanged = [self](const ContinuousValue<float>& v) { self->valueChanged(v.currentValue, v.state); };
    view()->addSubview(mSlider);
    mSlider->refresh();
}

void FrameRatePopover::valueChanged(double value, ContinuousInputState state) {
    const auto t = mTimeline.lock();
    const auto editor = t ? t->editor() : nullptr;
    if (!editor) return;
    const std::optional<float> fps = timeline::clampedFPS(value);
    if (!fps) return;
    const AnimationClip& clip = *editor->currentClip();
    // The old rate is read from the clip on each call, not remembered from the start of a drag.
    changeFPS(*editor, std::make_shared<ChangeFPSAction>(AnimationClipHandle{clip.id()}, *fps, clip.data.fps));
    // Playback restarts when the input ends, not at every value of a drag.
    if (state.isEnded() && isPlaying(*editor)) {
        stopPlayback(*editor);
        startPlayback(*editor);
    }
}

}  // namespace pemlark
