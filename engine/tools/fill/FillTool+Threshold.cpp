// The threshold drag (a long press, then a sideways drag whose speed scales the change, with a
// live preview at the pressed point refreshed at an adaptive interval) and the toolbar controls.
#include "engine/tools/fill/FillTool.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/canvas/ContinuousGestureRecognizers.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorCanvasRendering.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/toolbar/ExpandingSliderToolbarItem.hpp"
#include "engine/toolkit/toolbar/SingleToolbarButton.hpp"
#include "platform/dispatch/Clock.hpp"
#include "platform/ui/core/View.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

double clockSeconds() { return std::chrono::duration<double>(dispatch::now()).count(); }

// The key's text; the English table's when the current language gives back the key.
std::string fillTitle(std::string_view key) {
    std::string text = localized(key);
    // With no English entry either, the key itself stays as the text.
    if (text == key)
        if (std::optional<std::string> english = localizedString(key, "en")) text = std::move(*english);
    return text;
}

}  // namespace

// Scales the step by the drag's speed: at 400 units per second the factor is 1, and 70% of the
// view width then spans the whole 0 to 255 range. From 100, with dx 20 in 0.05 s on a width of
// 1000, the step is 20 / 700 * 255, giving about 107.3; the same dx in 0.1 s gives about 103.6.
// The sign of dx sets the direction.
double FillTool::thresholdAfterDrag(double threshold, double dx, double dt, double viewWidth) {
    double next = threshold;
    // Equal or reversed timestamps give no speed: the threshold stays.
    if (dt > 0 && viewWidth > 0 && std::isfinite(dx)) next = threshold + dx * (std::abs(dx) / dt / 400) / (0.7 * viewWidth) * 255;
    if (!std::isfinite(next)) next = threshold;
    return std::clamp(next, 0.0, 255.0);
}

// Backs off when a preview fill takes longer than the interval, to twice the fill's time within
// 0.1 to 1 s: a 0.3 s fill turns 0.1 into 0.6, a 0.7 s fill gives 1. Quicker fills leave the
// interval as it is, so it doesn't shrink again during a drag.
double FillTool::nextRefreshInterval(double interval, double fillSeconds) {
    if (!(fillSeconds > interval)) return interval;
    return std::clamp(2 * fillSeconds, 0.1, 1.0);
}

void FillTool::handleThresholdDrag(LongPressGestureRecognizer& recognizer) {
    using State = ui::GestureRecognizer::State;
    const State state = recognizer.state();
    Canvas* c = canvas();
    const std::shared_ptr<ui::View> view = recognizer.view();
    if (!c || !view) return;
    const graphics::Point location = recognizer.location(view.get());

    if (state == State::began) {
        dynamicFillRefreshInterval = 0.1;
        const double now = clockSeconds();
        TempData data;
        data.threshold = mState.threshold;
        data.lastDragX = location.x;
        data.lastDragTime = now;
        data.lastFillTime = now;
        data.fillPoint = Float2{float(location.x), float(location.y)};
        data.lastFillThreshold = mState.threshold;
        recognizer.tempData = data;
        fill(data.fillPoint, false);
        // The tap recognizer is cancelled so that the same touch doesn't also count as a tap.
        if (mTapRec) cancel(*mTapRec);
    }
    // A press on vector content was filled at once; the drag ends there.
    const bool previewing = layerAs<PixelLayer>(selectedLayer()) && isPreviewing();
    if (!previewing || !recognizer.tempData.has_value()) {
        // Cancelling is for a gesture still under way; one that has already finished just has its
        // preview state reset.
        if (state == State::began || state == State::changed) cancel(recognizer);
        if (state != State::began && state != State::changed) resetDynamicFill();
        c->setNeedsRender(std::nullopt, true, true);
        return;
    }
    auto* data = std::any_cast<TempData>(&recognizer.tempData);
    if (!data) return;

    if (state == State::changed) {
        const double now = clockSeconds();
        const double width = view->bounds().size.width;
        const double threshold = thresholdAfterDrag(data->threshold, location.x - data->lastDragX, now - data->lastDragTime, width);
        const uint8_t before = mState.threshold;
        FillToolState next = mState;
        // The state holds whole steps while TempData keeps the fraction, so slow drags still add
        // up: three steps of 0.4 from 100 reach 101.2 and show 101, where adding to the byte would
        // stay at 100.
        next.threshold = uint8_t(threshold);
        setState(next);
        const bool due = now - data->lastFillTime > dynamicFillRefreshInterval && data->lastFillThreshold != before;
        data->threshold = threshold;
        data->lastDragX = location.x;
        data->lastDragTime = now;
        if (due) {
            // The time is the one read before the fill, so the interval runs from the fill's start
            // and includes its duration.
            data->lastFillTime = now;
            data->lastFillThreshold = mState.threshold;
            const Float2 point = data->fillPoint;
            const double start = clockSeconds();
            fill(point, false);
            dynamicFillRefreshInterval = nextRefreshInterval(dynamicFillRefreshInterval, clockSeconds() - start);
        }
    } else if (state != State::began) {
        // The point is copied out before the reset, and the final fill comes after it. A cancelled
        // or failed gesture gets the reset without a fill.
        const Float2 point = data->fillPoint;
        resetDynamicFill();
        if (state == State::ended || state == State::possible) fill(point, true);
    }
    c->setNeedsRender(std::nullopt, true, true);
}

std::vector<ToolControls> FillTool::createControls() {
    // The callbacks hold the tool weakly, so the controls don't keep it alive, and a call after it
    // is gone does nothing.
    const std::weak_ptr<FillTool> weak = weak_from_this();
    mThresholdSlider = ExpandingSliderToolbarItem::create(fillTitle("tools.fill.threshold"));
    mThresholdSlider->set([weak](const ContinuousValue<float>& value) {
        const auto self = weak.lock();
        if (!self) return;
        FillToolState next = self->mState;
        // The slider's 0 to 1 is cut down to a whole step: 0.5 gives 127.
        next.threshold = uint8_t(std::clamp(value.currentValue, 0.0f, 1.0f) * 255.0f);
        self->setState(next);
    });
    if (const std::shared_ptr<EditHistory> history = editor().canvasDelegate()->editHistory()) mThresholdSlider->connect(history);
    mThresholdSlider->slider()->setValue(float(mState.threshold) / 255.0f);

    const auto more = SingleToolbarButton::create(Icon::tool_controls_more, fillTitle("editor.more"), 100);
    more->set([weak] {
        const auto self = weak.lock();
        if (!self) return;
        Editor& ed = self->editor();
        if (ed.engine())
            if (const std::shared_ptr<Preferences> preferences = ed.engine()->preferences())
                preferences->setSettingsTab(Preferences::SettingsTab::tools);
        if (const std::shared_ptr<AnimationEditor> ae = ed.animationEditor())
            if (const std::shared_ptr<AnimationEditorDelegate> delegate = ae->delegate())
                delegate->openSettings(fillToolSectionTitle());
    });
    ToolControls controls;
    controls.expandingToolbarButtons = std::vector<std::shared_ptr<ExpandingToolbarItem>>{mThresholdSlider, more};
    return {controls};
}

}  // namespace pemlark
