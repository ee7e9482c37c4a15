#pragma once
// The groups of the settings tabs, built anew on every call for the screen given. Main thread
// only.
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/ui/settings/SettingsControls.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace pemlark::settings {

// Canvas and playback, drawings of the current clip, keyframes, merging, pasting, effects.
[[nodiscard]] std::vector<InspectorControlGroup> generalTabGroups(const Screen& screen);
// The reminder with its interval and the backups kept; back up now.
[[nodiscard]] std::vector<InspectorControlGroup> backupTabGroups(const Screen& screen);
// The project's name and facts, storage, counts, thumbnail frame and maintenance actions.
[[nodiscard]] std::vector<InspectorControlGroup> infoTabGroups(const Screen& screen);
// The general import options and those of layered image documents.
[[nodiscard]] std::vector<InspectorControlGroup> importTabGroups(const Screen& screen);
// Theme and display options, the bone colours, and the reset of all of them.
[[nodiscard]] std::vector<InspectorControlGroup> appearanceTabGroups(const Screen& screen);
// Touch and stylus gestures: general, history taps, pipette, auto shape, page flip, text drag.
[[nodiscard]] std::vector<InspectorControlGroup> gesturesTabGroups(const Screen& screen);
// The 58 actions' shortcuts in nine groups, and their reset.
[[nodiscard]] std::vector<InspectorControlGroup> keyboardTabGroups(const Screen& screen);
// The bone colour of the appearance (or the selected bone's): solid colours without alpha, black
// once the screen is gone; a gradient changes nothing; the end of an edit refreshes the sheet.
[[nodiscard]] AnyInspectorControl boneColorControl(const Screen& screen, bool selected);
// The transform, selection, brush, fill, path and bone groups, the empty ones left out.
[[nodiscard]] std::vector<InspectorControlGroup> toolsTabGroups(const Screen& screen);

// The project's resolution: "1920 x 1080px".
[[nodiscard]] std::string resolutionText(int64_t width, int64_t height);
// A frame rate with one decimal at most and no grouping: "24", "12.5".
[[nodiscard]] std::string frameRateText(float fps);

}  // namespace pemlark::settings
