/*
 * Turns the editing state of a project and of its clips into JSON and back, gives a clip its
 * starting state, and answers what is selected. ProjectEditState::toJson writes the newest form
 * and nests one PerClipEditState per clip; fromJson also takes older forms, choosing by the stored
 * version, while each nested state carries a version of its own. Both readers fill a local value
 * and return it only once every read has succeeded, so a failure never hands out a half-filled
 * state. Collapsed-group ids read from a file stay in the state, and are written again, until
 * updateGroupLayerCollapsedStatesFromLegacyCollapsedStates finds their groups in a clip.
 */
#include "engine/model/project/ProjectEditState.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/values/StoredFrame.hpp"
#include "platform/json/Codec.hpp"

#include <algorithm>
#include <cmath>

namespace pemlark {
namespace {

// Written as "v". ProjectEditState::fromJson branches at 2, 3 and 5, so a change to the keys needs
// a higher number here and a branch there that still reads the older form.
constexpr int64_t EDIT_STATE_VERSION = 6;
// Counted apart from EDIT_STATE_VERSION, as each clip's object holds its own "v". Version 1 had no
// "nDS".
constexpr int64_t PER_CLIP_VERSION = 2;

// Keeps the error's code, so callers can still tell the kinds apart, and adds the key to the text:
// "expected an array" under "hC" becomes ProjectEditState: expected an array (key "hC").
Error editStateKeyError(const Error& error, std::string_view key) {
    return Error{error.code, "ProjectEditState: " + error.message + " (key \"" + std::string(key) + "\")"};
}

// The array follows the container's iteration order. For an unordered set that order means
// nothing, so two equal states may give differently ordered arrays.
template <class Set>
json::Value editStateSet(const Set& elements) {
    json::Value out = json::Value::array();
    for (const auto& e : elements) out.push(json::encode(e));
    return out;
}

// A set read from an array; absent or null leaves it empty.
template <class T>
Status editStateReadSet(const json::Value& object, std::string_view key, std::unordered_set<T>& target) {
    const json::Value* v = object.find(key);
    if (!v || v->isNull()) return {};
    auto list = json::decode<std::vector<T>>(*v);
    if (!list) return editStateKeyError(list.error(), key);
    // Replaces the target only after the whole list has decoded; ids repeated in the list collapse
    // into one.
    target = std::unordered_set<T>(std::make_move_iterator(list->begin()), std::make_move_iterator(list->end()));
    return {};
}

// Writes key and set in turn: a map of A to {1, 2} and B to {3} gives [A, [1, 2], B, [3]], pairs
// and elements in any order. A key whose set is empty is still written, followed by [].
template <class Map>
json::Value editStateMap(const Map& map) {
    json::Value out = json::Value::array();
    for (const auto& [key, value] : map) {
        out.push(json::encode(key));
        out.push(editStateSet(value));
    }
    return out;
}

// A map of sets read from a flat array alternating key and set; absent or null leaves it empty.
template <class K, class E>
Status editStateReadMap(const json::Value& object, std::string_view key,
                        std::unordered_map<K, std::unordered_set<E>>& target) {
    const json::Value* v = object.find(key);
    if (!v || v->isNull()) return {};
    if (!v->isArray()) return editStateKeyError(Error::invalid("expected an array"), key);
    // The even length is what keeps elements[i + 1] in range in the loop below.
    if (v->size() % 2 != 0) return editStateKeyError(Error::invalid("a map array of odd length"), key);
    const auto& elements = v->elements();
    for (size_t i = 0; i < elements.size(); i += 2) {
        auto k = json::decode<K>(elements[i]);
        if (!k) return editStateKeyError(k.error(), key);
        auto list = json::decode<std::vector<E>>(elements[i + 1]);
        if (!list) return editStateKeyError(list.error(), key);
        // For a key that occurs twice the later set wins. Pairs are entered as they decode, so an
        // error further on leaves the earlier ones in the target; fromJson then drops the whole
        // state.
        target.insert_or_assign(std::move(*k), std::unordered_set<E>(std::make_move_iterator(list->begin()),
                                                                     std::make_move_iterator(list->end())));
    }
    return {};
}

Status editStateReadOptionalId(const json::Value& object, std::string_view key, std::optional<GUID>& target) {
    auto id = json::optionalField<GUID>(object, key);
    if (!id) return id.error();
    target = std::move(*id);
    return {};
}

// Tests presence alone, not the value, so that a key left out can be told from one that is there
// and says "none".
Status editStateRequireKey(const json::Value& object, std::string_view key) {
    if (!object.contains(key)) return Error::notFound("ProjectEditState: missing key \"" + std::string(key) + "\"");
    return {};
}

// Gives stored::readRawRequired a plain function from the stored integer to an optional workflow.
std::optional<SmartSetupWorkflow> editStateWorkflowFromRaw(int64_t raw) { return smartSetupWorkflowFromRaw(raw); }

}  // namespace

// Writes each key unconditionally, because fromJson asks for all of them at the version written
// here.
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

Result<PerClipEditState> PerClipEditState::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "PerClipEditState"));
    auto version = stored::readVersion(value, PER_CLIP_VERSION);
    if (!version) return version.error();
    PerClipEditState s;
    PEMLARK_TRY(stored::readRawRequired(value, "dWf", editStateWorkflowFromRaw, "SmartSetupWorkflow", s.defaultWorkflow));
    PEMLARK_TRY(stored::readRequired(value, "dDD", s.defaultDrawingDuration));
    s.defaultDrawingDuration = boundedStoredFrame(s.defaultDrawingDuration, 1);
    // Relies on "dWf" having been read above: version 1 stored no start location, so it follows
    // from the workflow, with firstFrame for keyframing as in perClipEditState below, and
    // currentFrame otherwise.
    if (*version >= 2) {
        PEMLARK_TRY(stored::readRawRequired(value, "nDS", stored::contiguousFromRaw<NewDrawingStartLocation, 2>,
                                            "NewDrawingStartLocation", s.newDrawingStartLocation));
    } else {
        s.newDrawingStartLocation = s.defaultWorkflow == SmartSetupWorkflow::keyframing
                                        ? NewDrawingStartLocation::firstFrame
                                        : NewDrawingStartLocation::currentFrame;
    }
    PEMLARK_TRY(stored::readRequired(value, "oSE", s.onionSkinEnabled));
    PEMLARK_TRY(stored::readRequired(value, "lo", s.loop));
    PEMLARK_TRY(stored::readRawRequired(value, "tM", stored::contiguousFromRaw<TimelineMode, 2>, "TimelineMode",
                                        s.timelineMode));
    PEMLARK_TRY(stored::readRequired(value, "sFW", s.singleFrameWidth));
    // A missing key fails here as notFound, apart from whatever the value itself may hold.
    if (!value.contains("cTH")) return Error::notFound("PerClipEditState: missing key \"cTH\"");
    PEMLARK_TRY(stored::readRequired(value, "cTH", s.customTimelineHeight));
    return s;
}

// The frame rate matters for keyframing only; any other workflow takes the fixed drawing length
// and keeps the default start location and frame width.
PerClipEditState perClipEditState(SmartSetupWorkflow workflow, float fps) {
    PerClipEditState s;
    s.defaultWorkflow = workflow;
    s.defaultDrawingDuration = PerClipEditState::DEFAULT_TRADITIONAL_DRAWING_LENGTH_IN_FRAMES;
    if (workflow == SmartSetupWorkflow::keyframing) {
        const float frames = fps * PerClipEditState::DEFAULT_KEYFRAMING_DRAWING_LENGTH_IN_SECONDS;
        // A frame rate read from a file never ends the program: what does not fit gives 1.
        constexpr float LIMIT = 9.2233715e18f;  // below 2^63
        // Casting a float that int64_t cannot hold is undefined in C++, so NaN, infinities and
        // values too large are sorted out before the cast. The cast drops the fraction: 11.9
        // frames become 11.
        const int64_t duration = std::isfinite(frames) && std::fabs(frames) < LIMIT ? static_cast<int64_t>(frames) : 1;
        // Keeps the duration at one frame or more: 0.5 frames were cut to 0 above and become 1
        // here, as does a negative count.
        s.defaultDrawingDuration = duration < 2 ? 1 : duration;
        s.newDrawingStartLocation = NewDrawingStartLocation::firstFrame;
        // The width shrinks as the rate grows, so that 8.5 * fps frames together span 960. At 24
        // fps that is 960 / 204, about 4.71 per frame.
        s.singleFrameWidth = 960.0 / (static_cast<double>(fps) * 8.5);
    }
    return s;
}

// The primary selection and the secondary set are separate fields, so both must be asked; with no
// primary the first comparison is simply false.
bool ProjectEditState::isAnimationLayerSelected(const GUID& id) const {
    return selectedAnimationLayer == id || secondarySelectedAnimationLayers.contains(id);
}

bool ProjectEditState::isDrawingLayerSelected(const GUID& id) const {
    return selectedDrawingLayer == id || secondarySelectedDrawingLayers.contains(id);
}

namespace {
// Takes the set by value, so the primary id is added to a copy and the state's own secondary set
// stays as it is. A primary that is also in the set is not doubled; without one the result is the
// secondaries alone.
std::unordered_set<GUID> editStateWith(std::unordered_set<GUID> set, const std::optional<GUID>& primary) {
    if (primary) set.insert(*primary);
    return set;
}
}  // namespace

// Builds a new set on each call; to ask about a single id, isAnimationLayerSelected does without
// the copy.
std::unordered_set<GUID> ProjectEditState::getSelectedAnimationLayers() const {
    return editStateWith(secondarySelectedAnimationLayers, selectedAnimationLayer);
}
// Content layers here are the drawing-layer fields, the same ones stored under "sCL" and "ssCL".
std::unordered_set<GUID> ProjectEditState::getSelectedContentLayers() const {
    return editStateWith(secondarySelectedDrawingLayers, selectedDrawingLayer);
}
std::unordered_set<GUID> ProjectEditState::getSelectedDrawings() const {
    return editStateWith(secondarySelectedAnimationDrawings, selectedDrawing);
}
std::unordered_set<GUID> ProjectEditState::getSelectedEffects() const {
    return editStateWith(secondarySelectedEffects, selectedEffect);
}

// Mixes in the index so that handles of one boneEffect with different actionIndex values spread
// out. The arithmetic is unsigned, so overflow wraps and is well defined.
size_t SmartActionHandle::hash() const {
    const size_t h = boneEffect.hash();
    return h ^ (std::hash<int64_t>{}(actionIndex) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

// A selected effect takes precedence over the drawing layer; the result is none only when neither
// is selected.
std::optional<GUID> ProjectEditState::selectedEffectOrDrawingLayerId() const {
    return selectedEffect ? selectedEffect : selectedDrawingLayer;
}

// Settings that already exist are kept, so repeated calls change nothing.
void ProjectEditState::createPerProjectExportSettingsIfNecessary() {
    if (!exportSettings) exportSettings = PerProjectExportSettings{};
}

// Moves the collapsed flag from the id sets of the state onto the group layers of the clip, and so
// changes both the state and the clip's layers.
void ProjectEditState::updateGroupLayerCollapsedStatesFromLegacyCollapsedStates(AnimationClip& clip) {
    for (auto* ids : {&_legacyCollapsedContentLayerGroups, &_legacyCollapsedAnimationLayerGroups}) {
        if (ids->empty()) continue;
        for (auto it = ids->begin(); it != ids->end();) {
            // The cast gives null for a missing layer and for one that is not a group. Such an id
            // stays in its set, so a later call with another clip can still resolve it.
            const auto group = std::dynamic_pointer_cast<GroupLayer>(clip.layers[*it]);
            if (!group) {
                ++it;
                continue;
            }
            group->collapsed = true;
            group->lastModifiedDate = Date::now();
            // erase gives the next element, which is why this path has no ++it. With the id gone,
            // a later call does not collapse a group again that has been opened since.
            it = ids->erase(it);
        }
    }
}

json::Value ProjectEditState::toJson() const {
    json::Value o = json::Value::object();
    o.set("v", json::Value(EDIT_STATE_VERSION));
    o.set("cF", json::Value(currentFrame));
    // These three selection keys are written even when nothing is selected, because fromJson fails
    // when one is absent; "sD" and "sE" may be left out.
    o.set("sC", json::encode(selectedClip));
    o.set("sAL", json::encode(selectedAnimationLayer));
    o.set("sCL", json::encode(selectedDrawingLayer));
    json::encodeIfPresent(o, "sD", selectedDrawing);
    json::encodeIfPresent(o, "sE", selectedEffect);
    // Empty sets and maps are left out, which the readers take as empty.
    auto set = [&o](std::string_view key, const auto& elements) {
        if (!elements.empty()) o.set(key, editStateSet(elements));
    };
    auto map = [&o](std::string_view key, const auto& m) {
        if (!m.empty()) o.set(key, editStateMap(m));
    };
    set("ssAL", secondarySelectedAnimationLayers);
    set("ssCL", secondarySelectedDrawingLayers);
    set("ssAD", secondarySelectedAnimationDrawings);
    set("ssEF", secondarySelectedEffects);
    set("sCG", selectedChannelsOrGroups);
    map("sKI", selectedKeyframeIndices);
    set("cAG", _legacyCollapsedAnimationLayerGroups);
    set("cCG", _legacyCollapsedContentLayerGroups);
    map("hC", hiddenChannelsOrGroupsPerAnimationLayer);
    map("eC", expandedChannelGroupsPerAnimationLayer);
    set("sPC", selectedPathControlPoints);
    o.set("oS", onionSkin.toJson());
    // Written only when false, like "mT" below. An absent key leaves the field as a new
    // ProjectEditState has it, so both fields must start out true for this to read back correctly.
    if (!effectsEnabled) o.set("eE", json::Value(false));
    if (!magneticTimeline) o.set("mT", json::Value(false));
    // A flat array alternating clip id and state, as in [id1, state1, id2, state2]. It is written
    // even when empty, since the reader requires "pCS" from version 5 on.
    json::Value states = json::Value::array();
    for (const auto& [id, state] : perClipState) {
        states.push(id.toJson());
        states.push(state.toJson());
    }
    o.set("pCS", std::move(states));
    o.set("exS", json::encode(exportSettings));
    return o;
}

Result<ProjectEditState> ProjectEditState::fromJson(const json::Value& value) {
    PEMLARK_TRY(stored::requireObject(value, "ProjectEditState"));
    auto version = stored::readVersion(value, EDIT_STATE_VERSION);
    if (!version) return version.error();
    ProjectEditState s;
    PEMLARK_TRY(stored::readRequired(value, "cF", s.currentFrame));
    s.currentFrame = boundedStoredFrame(s.currentFrame, 1);
    for (const char* key : {"sC", "sAL", "sCL"}) PEMLARK_TRY(editStateRequireKey(value, key));
    PEMLARK_TRY(editStateReadOptionalId(value, "sC", s.selectedClip));
    PEMLARK_TRY(editStateReadOptionalId(value, "sAL", s.selectedAnimationLayer));
    PEMLARK_TRY(editStateReadOptionalId(value, "sCL", s.selectedDrawingLayer));
    PEMLARK_TRY(editStateReadOptionalId(value, "sD", s.selectedDrawing));
    PEMLARK_TRY(editStateReadOptionalId(value, "sE", s.selectedEffect));
    PEMLARK_TRY(editStateReadSet(value, "ssAL", s.secondarySelectedAnimationLayers));
    PEMLARK_TRY(editStateReadSet(value, "ssCL", s.secondarySelectedDrawingLayers));
    PEMLARK_TRY(editStateReadSet(value, "ssAD", s.secondarySelectedAnimationDrawings));
    PEMLARK_TRY(editStateReadSet(value, "ssEF", s.secondarySelectedEffects));
    PEMLARK_TRY(editStateReadSet(value, "sCG", s.selectedChannelsOrGroups));
    PEMLARK_TRY(editStateReadMap(value, "sKI", s.selectedKeyframeIndices));
    // Read at every version, not just old ones: toJson writes these ids for as long as some remain
    // unresolved.
    PEMLARK_TRY(editStateReadSet(value, "cAG", s._legacyCollapsedAnimationLayerGroups));
    PEMLARK_TRY(editStateReadSet(value, "cCG", s._legacyCollapsedContentLayerGroups));
    PEMLARK_TRY(editStateReadMap(value, "hC", s.hiddenChannelsOrGroupsPerAnimationLayer));
    PEMLARK_TRY(editStateReadMap(value, "eC", s.expandedChannelGroupsPerAnimationLayer));
    PEMLARK_TRY(editStateReadSet(value, "sPC", s.selectedPathControlPoints));
    PEMLARK_TRY(stored::readIfPresent(value, "oS", s.onionSkin));
    PEMLARK_TRY(stored::readIfPresent(value, "eE", s.effectsEnabled));
    PEMLARK_TRY(stored::readIfPresent(value, "mT", s.magneticTimeline));
    if (*version >= 5) {
        auto states = value.require("pCS");
        if (!states) return states.error();
        const json::Value& list = **states;
        // The even length also guards the access to i + 1 in the loop.
        if (!list.isArray() || list.size() % 2 != 0)
            return Error::invalid("ProjectEditState: \"pCS\" is not a flat array of clip ids and states");
        for (size_t i = 0; i < list.size(); i += 2) {
            auto id = GUID::fromJson(list.elements()[i]);
            if (!id) return editStateKeyError(id.error(), "pCS");
            auto state = PerClipEditState::fromJson(list.elements()[i + 1]);
            if (!state) return editStateKeyError(state.error(), "pCS");
            // If a clip id occurs twice, the later state wins.
            s.perClipState.insert_or_assign(std::move(*id), std::move(*state));
        }
    } else {
        // Before version 5 one set of timeline fields stood at the top level in place of "pCS".
        // Only those are read; the workflow, drawing duration and start location keep their
        // defaults.
        PerClipEditState legacy;
        PEMLARK_TRY(stored::readRequired(value, "oSE", legacy.onionSkinEnabled));
        PEMLARK_TRY(stored::readRequired(value, "lo", legacy.loop));
        PEMLARK_TRY(stored::readRawRequired(value, "tM", stored::contiguousFromRaw<TimelineMode, 2>, "TimelineMode",
                                            legacy.timelineMode));
        PEMLARK_TRY(stored::readRequired(value, "sFW", legacy.singleFrameWidth));
        if (*version >= 2) {
            PEMLARK_TRY(editStateRequireKey(value, "cTH"));
            PEMLARK_TRY(stored::readRequired(value, "cTH", legacy.customTimelineHeight));
        }
        // The single old state goes to the selected clip, so "sC" has to be read before this
        // point. With no clip selected the values just read are dropped, and other clips get no
        // entry.
        if (s.selectedClip) s.perClipState.insert_or_assign(*s.selectedClip, std::move(legacy));
        // Versions 1 and 2 end here, as "exS" is required only from 3 on: a version 2 state reads
        // "cTH" above and returns, while a version 4 state goes on to the export settings.
        if (*version < 3) return s;
    }
    PEMLARK_TRY(editStateRequireKey(value, "exS"));
    PEMLARK_TRY(stored::readRequired(value, "exS", s.exportSettings));
    return s;
}

}  // namespace pemlark
