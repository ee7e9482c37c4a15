/*
 * Turns the import and export choices for layered images into JSON and back, and supplies the
 * export screen with its lists of cases and text keys. The writers compare each field with a
 * default-constructed object and leave out what is equal; the readers start from the same defaults
 * and overwrite the fields whose keys are there, so an empty object stands for all defaults.
 * Enumerations are stored as raw numbers and pass through the FromRaw functions on the way in.
 * Changing a default therefore changes what already stored documents mean.
 */
#include "engine/core/PSDOptions.hpp"

#include "engine/core/StoredForm.hpp"

namespace pemlark {
namespace {

using Mode = PSDImportOptions::ContentImportMode;
using Strategy = PSDImportOptions::ResolutionLimitStrategy;

// The number is the count of cases, whose raw values run from 0 without a gap: with 2, raw 0 gives
// layers, 1 gives image and 2 gives none. A new case needs a higher count here, or its stored
// value is refused.
std::optional<Mode> contentImportModeFromRaw(int64_t raw) { return stored::contiguousFromRaw<Mode, 2>(raw); }
std::optional<Strategy> resolutionLimitStrategyFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<Strategy, 2>(raw);
}

}  // namespace

std::optional<PSDExportMode> psdExportModeFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<PSDExportMode, 4>(raw);
}
std::optional<PSDExportEffectsBehaviour> psdExportEffectsBehaviourFromRaw(int64_t raw) {
    return stored::contiguousFromRaw<PSDExportEffectsBehaviour, 2>(raw);
}

const std::vector<PSDExportMode>& allPSDExportModes() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference. A new case has to be added here by hand as well.
    static const std::vector<PSDExportMode> modes{PSDExportMode::singleFrame, PSDExportMode::frameTimeline,
                                                  PSDExportMode::videoTimeline, PSDExportMode::psdSequence};
    return modes;
}

const std::vector<PSDExportEffectsBehaviour>& allPSDExportEffectsBehaviours() {
    static const std::vector<PSDExportEffectsBehaviour> behaviours{PSDExportEffectsBehaviour::rasterize,
                                                                   PSDExportEffectsBehaviour::ignore};
    return behaviours;
}

std::string_view localizationKey(PSDExportMode mode) {
    switch (mode) {
        case PSDExportMode::singleFrame: return "export.psd_export.mode.single_frame";
        case PSDExportMode::frameTimeline: return "export.psd_export.mode.frame_timeline";
        case PSDExportMode::videoTimeline: return "export.psd_export.mode.video_timeline";
        case PSDExportMode::psdSequence: return "export.psd_export.mode.psd_sequence";
    }
    // Reached only by a value outside the four cases, such as one made by a cast; it gets the text
    // of a single frame.
    return "export.psd_export.mode.single_frame";
}

std::string_view localizationKey(PSDExportEffectsBehaviour behaviour) {
    // Every value but ignore gets the rasterize text, so a third case would need its own branch.
    return behaviour == PSDExportEffectsBehaviour::ignore ? "export.psd_export.effects_behaviour.ignore"
                                                          : "export.psd_export.effects_behaviour.rasterize";
}

json::Value PSDImportOptions::toJson() const {
    const PSDImportOptions d;
    json::Value o = json::Value::object();
    if (contentImportMode != d.contentImportMode) o.set("cI", stored::raw(contentImportMode));
    if (resolutionLimitStrategy != d.resolutionLimitStrategy) o.set("rL", stored::raw(resolutionLimitStrategy));
    json::encodeIfNotDefault(o, "iL", importLayerLockedState, d.importLayerLockedState);
    json::encodeIfNotDefault(o, "iTaP", importTextAsPixelLayer, d.importTextAsPixelLayer);
    return o;
}

Result<PSDImportOptions> PSDImportOptions::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "PSDImportOptions"));
    PSDImportOptions o;
    // A missing key leaves the default from the line above, while a number that belongs to no case
    // ends the whole read with an error.
    PEMLARK_TRY(stored::readRawIfPresent(value, "cI", contentImportModeFromRaw, "ContentImportMode",
                                         o.contentImportMode));
    PEMLARK_TRY(stored::readRawIfPresent(value, "rL", resolutionLimitStrategyFromRaw, "ResolutionLimitStrategy",
                                         o.resolutionLimitStrategy));
    PEMLARK_TRY(stored::readIfPresent(value, "iL", o.importLayerLockedState));
    PEMLARK_TRY(stored::readIfPresent(value, "iTaP", o.importTextAsPixelLayer));
    return o;
}

json::Value PSDExportOptions::toJson() const {
    const PSDExportOptions d;
    json::Value o = json::Value::object();
    // With only the mode changed to videoTimeline the result is {"m": 2}.
    if (mode != d.mode) o.set("m", stored::raw(mode));
    if (effectsBehaviour != d.effectsBehaviour) o.set("eB", stored::raw(effectsBehaviour));
    json::encodeIfNotDefault(o, "rV", rasterizeVectorShapes, d.rasterizeVectorShapes);
    json::encodeIfNotDefault(o, "rT", rasterizeTextLayers, d.rasterizeTextLayers);
    json::encodeIfNotDefault(o, "aLG", alwaysExportAnimationLayersAsGroups, d.alwaysExportAnimationLayersAsGroups);
    return o;
}

Result<PSDExportOptions> PSDExportOptions::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "PSDExportOptions"));
    PSDExportOptions o;
    PEMLARK_TRY(stored::readRawIfPresent(value, "m", psdExportModeFromRaw, "PSDExportMode", o.mode));
    PEMLARK_TRY(stored::readRawIfPresent(value, "eB", psdExportEffectsBehaviourFromRaw, "PSDExportEffectsBehaviour",
                                         o.effectsBehaviour));
    PEMLARK_TRY(stored::readIfPresent(value, "rV", o.rasterizeVectorShapes));
    PEMLARK_TRY(stored::readIfPresent(value, "rT", o.rasterizeTextLayers));
    PEMLARK_TRY(stored::readIfPresent(value, "aLG", o.alwaysExportAnimationLayersAsGroups));
    return o;
}

}  // namespace pemlark
