/*
 * Turns a project's editing state, and the timeline state of each clip in it, into JSON under
 * short keys and back, and answers which items are selected. Both readers check the outer object,
 * then the version, then fill a fresh value key by key, stopping at the first failure, so a caller
 * gets a whole state or an error and no half-read one. The project's reader and writer call the
 * per-clip ones for the entries of "pCS". Each selection is a primary id plus a set of secondary
 * ids, and the queries combine the two.
 */
#include "engine/model/ProjectEditState.hpp"

#include "engine/core/StoredForm.hpp"
#include "platform/json/Codec.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

// Written as "v" and handed to readVersion on reading. A change to the required keys needs a
// higher number here and a branch in fromJson for the older documents.
constexpr int64_t EDIT_STATE_VERSION = 6;
// Counted apart from the project's version, since every clip state inside "pCS" carries a "v" of
// its own.
constexpr int64_t PER_CLIP_VERSION = 2;

// The ids come out in the set's iteration order, which is unspecified, so equal sets can give
// differently ordered arrays.
json::Value editStateIdSet(const std::unordered_set<GUID>& ids) {
    json::Value out = json::Value::array();
    for (const GUID& id : ids) out.push(id.toJson());
    return out;
}

// Without a list the target keeps what it held, which for fromJson is the empty default. A list
// replaces the target, and an id listed twice ends up in it once.
Status editStateReadIdSet(const json::Value& object, std::string_view key, std::unordered_set<GUID>& target) {
    auto list = json::optionalField<std::vector<GUID>>(object, key);
    if (!list) return list.error();
    if (*list) target = std::unordered_set<GUID>((*list)->begin(), (*list)->end());
    return {};
}

// A collection kept in its stored form: an array (of even length for a map) when present.
Status editStateReadKept(const json::Value& object, std::string_view key, bool isMap, json::Value& target) {
    const json::Value* v = object.find(key);
    // Absent and null both mean none, and the target stays as it was.
    if (!v || v->isNull()) return {};
    if (!v->isArray()) return Error::invalid("ProjectEditState: expected an array (key \"" + std::string(key) + "\")");
    // A map is stored flat as key, value, key, value, so 4 elements are two entries while 3 would
    // leave a key without its value.
    if (isMap && v->size() % 2 != 0)
        return Error::invalid("ProjectEditState: a map array of odd length (key \"" + std::string(key) + "\")");
    target = *v;
    return {};
}

// Null and an empty array count alike, so an empty array that was read is left out on saving and
// is null after the next reading.
bool editStateKeptIsEmpty(const json::Value& v) { return v.isNull() || (v.isArray() && v.size() == 0); }

// Unlike editStateReadIdSet, this assigns the target even when there is no id, which clears it.
Status editStateReadOptionalId(const json::Value& object, std::string_view key, std::optional<GUID>& target) {
    auto id = json::optionalField<GUID>(object, key);
    if (!id) return id.error();
    target = std::move(*id);
    return {};
}

// Has the shape of raw number in, optional value out that readRawRequired is given for "dWf", as
// contiguousFromRaw has for the other enums.
std::optional<SmartSetupWorkflow> editStateWorkflowFromRaw(int64_t raw) { return smartSetupWorkflowFromRaw(raw); }

}  // namespace

// Every key is written on each call, because fromJson requires all of them at the current version.
json::Value PerClipEditState::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(PER_CLIP_VERSION));
    o.set("dWf", stored::raw(defaultWorkflow));
    o.set("dDD", json::Value(defaultDrawingDuration));
    o.set("nDS", stored::raw(newDrawingStartLocation));
    o.set("oSE", json::Value(onionSkinEnabled));
    o.set("lo", loop.toJson());
    o.set("tM", stored::raw(timelineMode));
    o.set("sFW", json::Value(singleFrameWidth));
    o.set("cTH", json::encode(customTimelineHeight));
    return o;
}

// The workflow has to be read before "nDS", since a document older than version 2 takes its start
// location from it.
Result<PerClipEditState> PerClipEditState::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "PerClipEditState"));
    auto version = stored::readVersion(value, PER_CLIP_VERSION);
    if (!version) return version.error();
    PerClipEditState s;
    PEMLARK_TRY(stored::readRawRequired(value, "dWf", editStateWorkflowFromRaw, "SmartSetupWorkflow", s.defaultWorkflow));
    PEMLARK_TRY(stored::readRequired(value, "dDD", s.defaultDrawingDuration));
    if (*version >= 2) {
        PEMLARK_TRY(stored::readRawRequired(value, "nDS", stored::contiguousFromRaw<NewDrawingStartLocation, 2>,
                                            "NewDrawingStartLocation", s.newDrawingStartLocation));
    } else {
        // Such a document has no "nDS". The choice is the one perClipEditState makes for a new
        // clip: keyframing starts at the first frame, any other workflow at the current one.
        s.newDrawingStartLocation = s.defaultWorkflow == SmartSetupWorkflow::keyframing
                                        ? NewDrawingStartLocation::firstFrame
                                        : NewDrawingStartLocation::currentFrame;
    }
    PEMLARK_TRY(stored::readRequired(value, "oSE", s.onionSkinEnabled));
    PEMLARK_TRY(stored::readRequired(value, "lo", s.loop));
    PEMLARK_TRY(stored::readRawRequired(value, "tM", stored::contiguousFromRaw<TimelineMode, 2>, "TimelineMode",
                                        s.timelineMode));
    PEMLARK_TRY(stored::readRequired(value, "sFW", s.singleFrameWidth));
    // The height itself is optional but its key is not, so a missing key is reported here before
    // the value is read.
    if (!value.contains("cTH")) return Error::notFound("PerClipEditState: missing key \"cTH\"");
    PEMLARK_TRY(stored::readRequired(value, "cTH", s.customTimelineHeight));
    return s;
}

// With keyframing at 24 fps the duration is 24 × 5 = 120 frames and the frame width 960 / 204,
// about 4.71. Other workflows ignore fps and keep the default width and start location. The
// timeline mode stays at its default for all of them.
PerClipEditState perClipEditState(SmartSetupWorkflow workflow, float fps) {
    PerClipEditState s;
    s.defaultWorkflow = workflow;
    s.defaultDrawingDuration = PerClipEditState::DEFAULT_TRADITIONAL_DRAWING_LENGTH_IN_FRAMES;
    if (workflow == SmartSetupWorkflow::keyframing) {
        const float frames = fps * PerClipEditState::DEFAULT_KEYFRAMING_DRAWING_LENGTH_IN_SECONDS;
        // A frame rate read from a file never ends the program: what does not fit gives 1.
        constexpr float LIMIT = 9.2233715e18f;  // below 2^63
        // The range test must come before the cast, because converting a NaN, an infinity or a
        // float too large for int64_t is undefined behaviour in C++.
        const int64_t duration = std::isfinite(frames) && std::fabs(frames) < LIMIT ? static_cast<int64_t>(frames) : 1;
        // At 0.3 fps the product 1.5 truncates to 1, and zero or negative results are raised to 1
        // as well, so a drawing lasts at least one frame.
        s.defaultDrawingDuration = duration < 2 ? 1 : duration;
        s.newDrawingStartLocation = NewDrawingStartLocation::firstFrame;
        // The width shrinks as the rate grows, so that fps × 8.5 frames together span 960.
        s.singleFrameWidth = 960.0 / (static_cast<double>(fps) * 8.5);
    }
    return s;
}

// An empty optional never equals an id, so without a primary selection only the secondary set
// decides.
bool ProjectEditState::isAnimationLayerSelected(const GUID& id) const {
    return selectedAnimationLayer == id || secondarySelectedAnimationLayers.contains(id);
}

bool ProjectEditState::isDrawingLayerSelected(const GUID& id) const {
    return selectedDrawingLayer == id || secondarySelectedDrawingLayers.contains(id);
}

namespace {
// The set is taken by value, so the primary id goes into a copy and the stored secondary set is
// unchanged. A primary that is also secondary appears once.
std::unordered_set<GUID> editStateWith(std::unordered_set<GUID> set, const std::optional<GUID>& primary) {
    if (primary) set.insert(*primary);
    return set;
}
}  // namespace

std::unordered_set<GUID> ProjectEditState::getSelectedAnimationLayers() const {
    return editStateWith(secondarySelectedAnimationLayers, selectedAnimationLayer);
}
// Content layers here are the drawing layer selection, the same two fields isDrawingLayerSelected
// tests.
std::unordered_set<GUID> ProjectEditState::getSelectedContentLayers() const {
    return editStateWith(secondarySelectedDrawingLayers, selectedDrawingLayer);
}
std::unordered_set<GUID> ProjectEditState::getSelectedDrawings() const {
    return editStateWith(secondarySelectedAnimationDrawings, selectedDrawing);
}
std::unordered_set<GUID> ProjectEditState::getSelectedEffects() const {
    return editStateWith(secondarySelectedEffects, selectedEffect);
}

json::Value ProjectEditState::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(EDIT_STATE_VERSION));
    o.set("cF", json::Value(currentFrame));
    // These three are written even when unset, as fromJson rejects a document without their keys.
    // The drawing and effect below may be absent.
    o.set("sC", json::encode(selectedClip));
    o.set("sAL", json::encode(selectedAnimationLayer));
    o.set("sCL", json::encode(selectedDrawingLayer));
    json::encodeIfPresent(o, "sD", selectedDrawing);
    json::encodeIfPresent(o, "sE", selectedEffect);
    // An empty set writes no key, and reading then leaves the default empty set.
    auto idSet = [&o](std::string_view key, const std::unordered_set<GUID>& ids) {
        if (!ids.empty()) o.set(key, editStateIdSet(ids));
    };
    auto kept = [&o](std::string_view key, const json::Value& v) {
        if (!editStateKeptIsEmpty(v)) o.set(key, v);
    };
    idSet("ssAL", secondarySelectedAnimationLayers);
    idSet("ssCL", secondarySelectedDrawingLayers);
    idSet("ssAD", secondarySelectedAnimationDrawings);
    idSet("ssEF", secondarySelectedEffects);
    kept("sCG", selectedChannelsOrGroups);
    kept("sKI", selectedKeyframeIndices);
    idSet("cAG", _legacyCollapsedAnimationLayerGroups);
    idSet("cCG", _legacyCollapsedContentLayerGroups);
    kept("hC", hiddenChannelsOrGroupsPerAnimationLayer);
    kept("eC", expandedChannelGroupsPerAnimationLayer);
    kept("sPC", selectedPathControlPoints);
    o.set("oS", onionSkin.toJson());
    // A switch is written only when it is off. Both default to true, so on reading a missing key
    // means on.
    if (!effectsEnabled) o.set("eE", json::Value(false));
    if (!magneticTimeline) o.set("mT", json::Value(false));
    // Ids and states alternate in one flat array, so two clips give four elements. The order of
    // the clips follows the unordered map and carries no meaning.
    json::Value states = json::Value::array();
    for (const auto& [id, state] : perClipState) {
        states.push(id.toJson());
        states.push(state.toJson());
    }
    o.set("pCS", std::move(states));
    // Written even when null, since the key is required from version 3 on.
    o.set("exS", exportSettings);
    return o;
}

Result<ProjectEditState> ProjectEditState::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "ProjectEditState"));
    auto version = stored::readVersion(value, EDIT_STATE_VERSION);
    if (!version) return version.error();
    ProjectEditState s;
    PEMLARK_TRY(stored::readRequired(value, "cF", s.currentFrame));
    // Checked apart from the values, because an unset selection is accepted but a document lacking
    // the key is not.
    for (const char* key : {"sC", "sAL", "sCL"})
        if (!value.contains(key)) return Error::notFound("ProjectEditState: missing key \"" + std::string(key) + "\"");
    PEMLARK_TRY(editStateReadOptionalId(value, "sC", s.selectedClip));
    PEMLARK_TRY(editStateReadOptionalId(value, "sAL", s.selectedAnimationLayer));
    PEMLARK_TRY(editStateReadOptionalId(value, "sCL", s.selectedDrawingLayer));
    PEMLARK_TRY(editStateReadOptionalId(value, "sD", s.selectedDrawing));
    PEMLARK_TRY(editStateReadOptionalId(value, "sE", s.selectedEffect));
    PEMLARK_TRY(editStateReadIdSet(value, "ssAL", s.secondarySelectedAnimationLayers));
    PEMLARK_TRY(editStateReadIdSet(value, "ssCL", s.secondarySelectedDrawingLayers));
    PEMLARK_TRY(editStateReadIdSet(value, "ssAD", s.secondarySelectedAnimationDrawings));
    PEMLARK_TRY(editStateReadIdSet(value, "ssEF", s.secondarySelectedEffects));
    PEMLARK_TRY(editStateReadKept(value, "sCG", false, s.selectedChannelsOrGroups));
    PEMLARK_TRY(editStateReadKept(value, "sKI", true, s.selectedKeyframeIndices));
    PEMLARK_TRY(editStateReadIdSet(value, "cAG", s._legacyCollapsedAnimationLayerGroups));
    PEMLARK_TRY(editStateReadIdSet(value, "cCG", s._legacyCollapsedContentLayerGroups));
    PEMLARK_TRY(editStateReadKept(value, "hC", true, s.hiddenChannelsOrGroupsPerAnimationLayer));
    PEMLARK_TRY(editStateReadKept(value, "eC", true, s.expandedChannelGroupsPerAnimationLayer));
    PEMLARK_TRY(editStateReadKept(value, "sPC", false, s.selectedPathControlPoints));
    PEMLARK_TRY(stored::readIfPresent(value, "oS", s.onionSkin));
    PEMLARK_TRY(stored::readIfPresent(value, "eE", s.effectsEnabled));
    PEMLARK_TRY(stored::readIfPresent(value, "mT", s.magneticTimeline));
    if (*version >= 5) {
        auto states = value.require("pCS");
        if (!states) return states.error();
        const json::Value& list = **states;
        // The even length is what lets the loop below read element i + 1 without a bounds check of
        // its own.
        if (!list.isArray() || list.size() % 2 != 0)
            return Error::invalid("ProjectEditState: \"pCS\" is not a flat array of clip ids and states");
        for (size_t i = 0; i < list.size(); i += 2) {
            auto id = GUID::fromJson(list.elements()[i]);
            if (!id) return id.error();
            auto state = PerClipEditState::fromJson(list.elements()[i + 1]);
            if (!state) return state.error();
            // If a clip id occurs twice, the later state wins.
            s.perClipState.insert_or_assign(std::move(*id), std::move(*state));
        }
    } else {
        // The workflow, drawing duration and start location have no top-level keys here, so they
        // keep the defaults of PerClipEditState.
        PerClipEditState legacy;
        PEMLARK_TRY(stored::readRequired(value, "oSE", legacy.onionSkinEnabled));
        PEMLARK_TRY(stored::readRequired(value, "lo", legacy.loop));
        PEMLARK_TRY(stored::readRawRequired(value, "tM", stored::contiguousFromRaw<TimelineMode, 2>, "TimelineMode",
                                            legacy.timelineMode));
        PEMLARK_TRY(stored::readRequired(value, "sFW", legacy.singleFrameWidth));
        // A version 1 document has no custom height, and the field stays unset.
        if (*version >= 2) {
            if (!value.contains("cTH")) return Error::notFound("ProjectEditState: missing key \"cTH\"");
            PEMLARK_TRY(stored::readRequired(value, "cTH", legacy.customTimelineHeight));
        }
        // This relies on "sC" having been read above. With no selected clip the timeline values
        // are still checked, then dropped, as there is no id to keep them under.
        if (s.selectedClip) s.perClipState.insert_or_assign(*s.selectedClip, std::move(legacy));
        // Leaves before the "exS" check, which would fail on these versions, and the export
        // settings stay null.
        if (*version < 3) return s;
    }
    if (!value.contains("exS")) return Error::notFound("ProjectEditState: missing key \"exS\"");
    const json::Value& exportSettings = *value.find("exS");
    // Null is accepted because toJson writes it when there are no settings.
    if (!exportSettings.isNull() && !exportSettings.isObject())
        return Error::invalid("ProjectEditState: the export settings are not an object (key \"exS\")");
    s.exportSettings = exportSettings;
    return s;
}

}  // namespace pemlark
