#pragma once
// What a project keeps of its editing besides the artwork: the current frame, the selections, the
// onion skin, the effect and magnetic-timeline switches and a PerClipEditState per clip. One value,
// held by the project and stored with it as one JSON document (version 6). The keyframe-track
// selections, the path-point selection and the export choices are kept in their stored form, as
// read (checked only for their outer shape), until the editor that uses them gives them types.
#include "engine/core/OnionSkin.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Loop.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Json.hpp"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace pemlark {

enum class NewDrawingStartLocation : int64_t { firstFrame = 0, currentFrame = 1 };
enum class TimelineMode : int64_t { frameByFrame = 0, keyframes = 1 };

// The timeline state of one clip (version 2).
struct PerClipEditState {
    // The workflow defaults of a new clip.
    static constexpr int64_t DEFAULT_TRADITIONAL_DRAWING_LENGTH_IN_FRAMES = 1;
    static constexpr float DEFAULT_KEYFRAMING_DRAWING_LENGTH_IN_SECONDS = 5;
    static constexpr double DEFAULT_TRADITIONAL_SINGLE_FRAME_WIDTH = 80;

    SmartSetupWorkflow defaultWorkflow = SmartSetupWorkflow::traditional;             // "dWf"
    int64_t defaultDrawingDuration = 1;                                              // "dDD"
    NewDrawingStartLocation newDrawingStartLocation = NewDrawingStartLocation::currentFrame;  // "nDS"
    bool onionSkinEnabled = false;                                                   // "oSE"
    Loop loop;                                                                       // "lo"
    TimelineMode timelineMode = TimelineMode::frameByFrame;                          // "tM"
    double singleFrameWidth = DEFAULT_TRADITIONAL_SINGLE_FRAME_WIDTH;                // "sFW"
    std::optional<double> customTimelineHeight;                                      // "cTH"

    bool operator==(const PerClipEditState&) const = default;
    [[nodiscard]] json::Value toJson() const;
    static Result<PerClipEditState> fromJson(const json::Value& value);
};

// The state a new clip of the workflow starts with at fps frames a second. Keyframing draws for
// fps × 5 frames (in float, truncated; below 2, or not a number that fits, gives 1) at a frame
// width of 960 / (fps × 8.5).
[[nodiscard]] PerClipEditState perClipEditState(SmartSetupWorkflow workflow, float fps);

struct ProjectEditState {
    int64_t currentFrame = 1;                                  // "cF"
    std::optional<GUID> selectedClip;                          // "sC"
    std::optional<GUID> selectedAnimationLayer;                // "sAL"
    std::optional<GUID> selectedDrawingLayer;                  // "sCL"
    std::optional<GUID> selectedDrawing;                       // "sD"
    std::optional<GUID> selectedEffect;                        // "sE"
    std::unordered_set<GUID> secondarySelectedAnimationLayers;    // "ssAL"
    std::unordered_set<GUID> secondarySelectedDrawingLayers;      // "ssCL"
    std::unordered_set<GUID> secondarySelectedAnimationDrawings;  // "ssAD"
    std::unordered_set<GUID> secondarySelectedEffects;            // "ssEF"
    json::Value selectedChannelsOrGroups;                      // "sCG", an array or null for none
    json::Value selectedKeyframeIndices;                       // "sKI", a flat key/value array or null
    std::unordered_set<GUID> _legacyCollapsedAnimationLayerGroups;  // "cAG"
    std::unordered_set<GUID> _legacyCollapsedContentLayerGroups;    // "cCG"
    json::Value hiddenChannelsOrGroupsPerAnimationLayer;       // "hC", a flat key/value array or null
    json::Value expandedChannelGroupsPerAnimationLayer;        // "eC", a flat key/value array or null
    json::Value selectedPathControlPoints;                     // "sPC", an array or null
    OnionSkin onionSkin;                                       // "oS"
    bool effectsEnabled = true;                                // "eE"
    bool magneticTimeline = true;                              // "mT"
    json::Value exportSettings;                                // "exS", an object or null for none
    std::unordered_map<GUID, PerClipEditState> perClipState;   // "pCS"

    [[nodiscard]] bool isAnimationLayerSelected(const GUID& id) const;
    [[nodiscard]] bool isDrawingLayerSelected(const GUID& id) const;
    [[nodiscard]] std::unordered_set<GUID> getSelectedAnimationLayers() const;
    [[nodiscard]] std::unordered_set<GUID> getSelectedContentLayers() const;
    [[nodiscard]] std::unordered_set<GUID> getSelectedDrawings() const;
    [[nodiscard]] std::unordered_set<GUID> getSelectedEffects() const;

    bool operator==(const ProjectEditState&) const = default;
    // Version 6; empty collections, a false switch and unset "sD"/"sE" are left out.
    [[nodiscard]] json::Value toJson() const;
    // Versions 4 and below keep one clip's timeline values at the top level (under the selected
    // clip); below 3 there are no export settings.
    static Result<ProjectEditState> fromJson(const json::Value& value);
};

}  // namespace pemlark
