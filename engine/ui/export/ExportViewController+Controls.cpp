// The export screen's control groups, per export kind.
#include "engine/core/Theme+Colors.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/io/export/GifExporter.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/inputs/LabelledInputStyle.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/export/ExportViewController.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace pemlark {

namespace {

// The formatter is built on the first call only; later calls get a reference to the same static,
// so it can be shared between controls without being rebuilt.
const std::shared_ptr<const ValueFormat<float>>& fpsValueFormat() {
    static const std::shared_ptr<const ValueFormat<float>> format = [] {
        AbsoluteFloatFormatOptions options;
        options.decimals = 3;
        return std::make_shared<AbsoluteFloatFormat>(options);
    }();
    return format;
}

}  // namespace

std::string ExportViewController::effectiveGifRateText(float fps) {
    AbsoluteFloatFormatOptions options;
    options.decimals = 1;
    // The rate shown comes from the exporter's own calculation, not from the slider. With the
    // delay cut to whole hundredths, 30 fps gives 3 hundredths a frame, shown as 33.3.
    return AbsoluteFloatFormat(options).format(GifExporter::playbackRate(fps));
}

InspectorControlGroup ExportViewController::makeFpsGroup(bool gif) {
    // The closures below outlive this call, so they hold the screen weakly and fall back to 0 or
    // an empty text once it has gone.
    const std::weak_ptr<ExportViewController> weak = self();
    SliderControl fps;
    fps.id = GUID(std::string("fps"));
    fps.label = localized("fps");
    fps.min = 1;
    fps.max = 60;
    fps.format = fpsValueFormat();
    fps.labelFont = theme::sized(theme::fontPrimarySemibold(), 16);
    fps.disabledIf = [] { return false; };
    // Slider positions snap to whole rates, so 23.6 becomes 24. The rounding is only here:
    // onChange keeps a fraction that reaches it, which the three decimals of the format can show.
    fps.configure = [](Slider& slider) { slider.valueRemapping = [](float v) { return std::round(v); }; };
    fps.current = [weak] {
        const auto s = weak.lock();
        return s ? s->exportSettings.fps : 0.0f;
    };
    fps.onChange = [weak](const ContinuousValue<float>& value) {
        const auto s = weak.lock();
        if (!s) return;
        // NaN is tested first because std::clamp would pass it through: each comparison with it is
        // false. Otherwise 0 becomes 1 and 75 becomes 60.
        s->exportSettings.fps = std::isnan(value.currentValue) ? 1.0f : std::clamp(value.currentValue, 1.0f, 60.0f);
        // Added with or, so that refreshes already pending are kept.
        s->refreshFlags |= REFRESH_SETTINGS_CHANGED;
    };
    std::vector<AnyInspectorControl> controls{std::move(fps)};
    if (gif) {
        // What the GIF really plays at: its delay is stored in whole hundredths, truncated.
        InputControl<std::string> rate;
        rate.id = GUID();
        rate.label = localized("export.gif.effective_fps");
        rate.style = LabelledInputStyle::singleLinePlain();
        // Read through a closure rather than stored as text, so a later read follows the slider's
        // current rate.
        rate.value = [weak] {
            const auto s = weak.lock();
            return s ? effectiveGifRateText(s->exportSettings.fps) : std::string();
        };
        controls.emplace_back(std::move(rate));
    }
    return InspectorControlGroup(std::move(controls));
}

}  // namespace pemlark
