/*
 * Implements the in-memory side of the settings object: locked access to its fields, conversion of
 * stored numbers and key strings to enum cases, and the entry points to and from JSON. The fields
 * live in one struct behind one mutex, together with a lazily built cache derived from the
 * pressure curve. Most accessors only copy or replace a field; the few written out by hand also
 * keep the cache, the editor state flag or the recent list in step. The mutex is not recursive, so
 * code that holds it works on the fields directly and does not call the public accessors.
 */
#include "engine/core/Preferences.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/core/UIGlobals.hpp"

#include <algorithm>

namespace pemlark {
namespace {

using P = Preferences;
using stored::contiguousFromRaw;

// Indexed by the numeric value of CodingKey, so the order must match the enum exactly: index 1 is
// "cPT" for colorPickerTab, index 40 is "bU" for backup. A missing string at the end would still
// compile and leave an empty view there.
constexpr std::string_view CODING_KEY_STRINGS[P::CODING_KEY_COUNT] = {
    "v", "cPT", "lT", "lSO", "rPC", "sT", "bET", "exS", "pAS", "qDAL", "sDWA", "oSKSL", "oSCSE", "aAKF",
    "aKFF", "dEC", "cEAO", "aLMB", "pEE", "sTP", "aMLAP", "eRQ", "mVBS", "vWP", "sBHP", "cBPC", "mBS",
    "bSO", "imp", "psd", "ap", "ge", "cS", "eS", "sO", "qG", "fC", "rFP", "fBB", "oS", "bU",
};

}  // namespace

// The number passed in this and the similar conversions below equals the count of cases in the
// enum, whose values run from 0 without gaps. It has to change whenever a case is added.
std::optional<P::ColorPickerTab> colorPickerTabFromRaw(int64_t raw) {
    return contiguousFromRaw<P::ColorPickerTab, 4>(raw);
}
std::optional<P::LibraryTab> libraryTabFromRaw(int64_t raw) { return contiguousFromRaw<P::LibraryTab, 5>(raw); }
std::optional<P::LibrarySortOption> librarySortOptionFromRaw(int64_t raw) {
    return contiguousFromRaw<P::LibrarySortOption, 4>(raw);
}
// The cases are declared out of numeric order, so the raw value is looked up in
// settingsTabAllCases instead of being used as a position. Raw 4 gives appearance and raw 8 gives
// nothing. A new tab missing from that array would not be recognised here.
std::optional<P::SettingsTab> settingsTabFromRaw(int64_t raw) {
    for (P::SettingsTab tab : P::settingsTabAllCases)
        if (static_cast<int64_t>(tab) == raw) return tab;
    return std::nullopt;
}
std::optional<P::BrushEditorTab> brushEditorTabFromRaw(int64_t raw) {
    return contiguousFromRaw<P::BrushEditorTab, 11>(raw);
}
std::optional<P::QuickDeleteBehaviour> quickDeleteBehaviourFromRaw(int64_t raw) {
    return contiguousFromRaw<P::QuickDeleteBehaviour, 2>(raw);
}
std::optional<P::TimelineKeyframeVisibility> timelineKeyframeVisibilityFromRaw(int64_t raw) {
    return contiguousFromRaw<P::TimelineKeyframeVisibility, 2>(raw);
}
std::optional<P::AnimationLayerMergeBehaviour> animationLayerMergeBehaviourFromRaw(int64_t raw) {
    return contiguousFromRaw<P::AnimationLayerMergeBehaviour, 3>(raw);
}
std::optional<P::VectorWorkflowPreference> vectorWorkflowPreferenceFromRaw(int64_t raw) {
    return contiguousFromRaw<P::VectorWorkflowPreference, 2>(raw);
}
std::optional<P::Gestures::TextLayerDragBehaviour> textLayerDragBehaviourFromRaw(int64_t raw) {
    return contiguousFromRaw<P::Gestures::TextLayerDragBehaviour, 2>(raw);
}
std::optional<P::ForwardsBackwardsButtonBehaviour> forwardsBackwardsButtonBehaviourFromRaw(int64_t raw) {
    return contiguousFromRaw<P::ForwardsBackwardsButtonBehaviour, 2>(raw);
}

// The key indexes the table without a range check, so it must be a declared case. The returned
// view points at a string literal and stays valid for the whole run.
std::string_view toString(Preferences::CodingKey key) { return CODING_KEY_STRINGS[static_cast<size_t>(key)]; }

// Compares whole strings, case included, so "sT" and "sTP" stay distinct. "ge" matches at index 31
// and becomes gestures; an unknown key gives nullopt.
std::optional<Preferences::CodingKey> preferencesCodingKeyFromString(std::string_view key) {
    for (int64_t i = 0; i < P::CODING_KEY_COUNT; ++i)
        if (CODING_KEY_STRINGS[i] == key) return static_cast<P::CodingKey>(i);
    return std::nullopt;
}

Preferences::Preferences() = default;

// Plain fields: a copy out and a replacement in, each under the mutex.
#define PEMLARK_PREFERENCE(Type, getter, setter)             \
    Type Preferences::getter() const {                      \
        std::lock_guard lock(mMutex);                       \
        return mFields.getter;                              \
    }                                                       \
    void Preferences::setter(Type value) {                  \
        std::lock_guard lock(mMutex);                       \
        mFields.getter = std::move(value);                  \
    }

// The getter name doubles as the name of the member in Fields, so the two must be spelled alike.
// The lock covers one call only: changing a single member of a struct such as gestures takes a
// get, an edit and a set, and a write by another thread in between would be overwritten.
PEMLARK_PREFERENCE(P::ColorPickerTab, colorPickerTab, setColorPickerTab)
PEMLARK_PREFERENCE(P::LibraryTab, libraryTab, setLibraryTab)
PEMLARK_PREFERENCE(P::LibrarySortOption, librarySortOption, setLibrarySortOption)
PEMLARK_PREFERENCE(std::vector<ProjectConfig>, recentProjectConfigs, setRecentProjectConfigs)
PEMLARK_PREFERENCE(P::SettingsTab, settingsTab, setSettingsTab)
PEMLARK_PREFERENCE(P::BrushEditorTab, brushEditorTab, setBrushEditorTab)
PEMLARK_PREFERENCE(PersistentExportSettings, exportSettings, setExportSettings)
PEMLARK_PREFERENCE(bool, playAudioWhileScrubbing, setPlayAudioWhileScrubbing)
PEMLARK_PREFERENCE(P::QuickDeleteBehaviour, quickDeleteBehaviour, setQuickDeleteBehaviour)
PEMLARK_PREFERENCE(bool, splitDrawingsWhenAddingNewDrawings, setSplitDrawingsWhenAddingNewDrawings)
PEMLARK_PREFERENCE(P::TimelineKeyframeVisibility, timelineKeyframeVisibility, setTimelineKeyframeVisibility)
PEMLARK_PREFERENCE(bool, onlyShowChannelsOfSelectedEffect, setOnlyShowChannelsOfSelectedEffect)
PEMLARK_PREFERENCE(bool, autoAddKeyframes, setAutoAddKeyframes)
PEMLARK_PREFERENCE(bool, addKeyframeOnFirstFrame, setAddKeyframeOnFirstFrame)
PEMLARK_PREFERENCE(EasingCurve, defaultEasingCurve, setDefaultEasingCurve)
PEMLARK_PREFERENCE(bool, customEasingAllowsOvershoot, setCustomEasingAllowsOvershoot)
PEMLARK_PREFERENCE(P::AnimationLayerMergeBehaviour, animationLayerMergeBehaviour, setAnimationLayerMergeBehaviour)
PEMLARK_PREFERENCE(bool, pivotEditingEnabled, setPivotEditingEnabled)
PEMLARK_PREFERENCE(bool, showTemporaryPivotsInTransformTool, setShowTemporaryPivotsInTransformTool)
PEMLARK_PREFERENCE(bool, autoMergeLayerAfterPaste, setAutoMergeLayerAfterPaste)
PEMLARK_PREFERENCE(bool, flipCanvasX, setFlipCanvasX)
PEMLARK_PREFERENCE(bool, flipCanvasY, setFlipCanvasY)
PEMLARK_PREFERENCE(EffectRenderQuality, effectRenderQuality, setEffectRenderQuality)
PEMLARK_PREFERENCE(bool, mergeVectorBrushStrokes, setMergeVectorBrushStrokes)
PEMLARK_PREFERENCE(P::VectorWorkflowPreference, vectorWorkflowPreference, setVectorWorkflowPreference)
PEMLARK_PREFERENCE(bool, showBrushHoverPreview, setShowBrushHoverPreview)
PEMLARK_PREFERENCE(float, minimumBrushSmoothing, setMinimumBrushSmoothing)
PEMLARK_PREFERENCE(std::optional<BrushSmoothingSettings>, brushSmoothingOverrides, setBrushSmoothingOverrides)
PEMLARK_PREFERENCE(P::GeneralImportSettings, importSettings, setImportSettings)
PEMLARK_PREFERENCE(PSDImportOptions, psdImportSettings, setPsdImportSettings)
PEMLARK_PREFERENCE(P::Appearance, appearance, setAppearance)
PEMLARK_PREFERENCE(P::Gestures, gestures, setGestures)
PEMLARK_PREFERENCE(KeyboardShortcutMap, customShortcuts, setCustomShortcuts)
PEMLARK_PREFERENCE(P::QuickGuideOptions, alreadyShownQuickGuides, setAlreadyShownQuickGuides)
PEMLARK_PREFERENCE(bool, followCameraDuringPlayback, setFollowCameraDuringPlayback)
PEMLARK_PREFERENCE(bool, resetFrameOnPause, setResetFrameOnPause)
PEMLARK_PREFERENCE(P::ForwardsBackwardsButtonBehaviour, forwardsBackwardsButtonBehaviour,
                   setForwardsBackwardsButtonBehaviour)
PEMLARK_PREFERENCE(std::optional<OnionSkin>, onionSkin, setOnionSkin)
PEMLARK_PREFERENCE(P::BackupSettings, backup, setBackup)
PEMLARK_PREFERENCE(bool, didUpdateEditorState, setDidUpdateEditorState)

#undef PEMLARK_PREFERENCE

std::optional<CubicSplineControlCurve> Preferences::customBrushPressureCurve() const {
    std::lock_guard lock(mMutex);
    return mFields.customBrushPressureCurve;
}

void Preferences::setCustomBrushPressureCurve(std::optional<CubicSplineControlCurve> value) {
    std::lock_guard lock(mMutex);
    mFields.customBrushPressureCurve = std::move(value);
    // Dropped under the same lock as the new curve, so no reader can pair the new curve with data
    // built from the old one.
    mCachedCustomBrushPressureCurveEvaluationData.reset();
}

std::optional<CubicSplitControlCurveEvaluationData> Preferences::customBrushPressureCurveEvaluationData() const {
    std::lock_guard lock(mMutex);
    auto& cache = mCachedCustomBrushPressureCurveEvaluationData;
    if (cache) return cache;
    // Nothing is cached when there is no custom curve, so each call comes back here until one is
    // set.
    if (!mFields.customBrushPressureCurve) return std::nullopt;
    const CubicSplineControlCurve& curve = *mFields.customBrushPressureCurve;
    CubicSplitControlCurveEvaluationData data;
    // ks gets two more entries than there are control points, all zero, before the curve fills in
    // the data: 5 points give 7 entries.
    data.ks.assign(curve.controlPoints.size() + 2, 0.0f);
    curve.makeEvaluationData(data);
    // data is moved from here on, so the return value is copied from the cache.
    cache = std::move(data);
    return cache;
}

// Only looks at the cache and never builds it. An empty result can mean that no curve is set, or
// that its data has not been requested since it was last set.
std::optional<CubicSplitControlCurveEvaluationData> Preferences::cachedCustomBrushPressureCurveEvaluationData() const {
    std::lock_guard lock(mMutex);
    return mCachedCustomBrushPressureCurveEvaluationData;
}

EditorState Preferences::editorState() const {
    std::lock_guard lock(mMutex);
    return mFields.editorState;
}

void Preferences::setEditorState(EditorState value) {
    std::lock_guard lock(mMutex);
    mFields.editorState = std::move(value);
    // Raised in the same locked step as the new state, even if that state equals the old one. It
    // stays up until setDidUpdateEditorState lowers it.
    mFields.didUpdateEditorState = true;
}

void Preferences::remember(const ProjectConfig& config) {
    std::lock_guard lock(mMutex);
    auto& recent = mFields.recentProjectConfigs;
    // Removing matches before inserting makes a repeated config move to the front instead of
    // appearing twice. With A, B, C, D stored, remembering C gives C, A, B, D, while a new E gives
    // E, A, B, C.
    std::erase_if(recent, [&](const ProjectConfig& c) {
        return c.resolution.width == config.resolution.width && c.resolution.height == config.resolution.height &&
               c.fps == config.fps;
    });
    recent.insert(recent.begin(), config);
    // A full list of four has just grown to five, so dropping the last, oldest entry brings it
    // back to the limit.
    if (recent.size() > MAX_RECENT_PROJECT_CONFIGS) recent.pop_back();
}

void Preferences::refreshTouchMajorRadiusLimit() const {
    // gestures() takes and releases the lock itself, so UIGlobals is called without it.
    // setGestures does not call this method, so a new sensitivity reaches UIGlobals only once this
    // runs.
    const float s = gestures().touchSensitivity;
    if (s >= 0.999f) {
        UIGlobals::setTouchMajorRadiusLimit(std::nullopt);
        return;
    }
    // Zero, negative and NaN sensitivities all fail the s > 0 test and end up at 0, which gives
    // the lowest limit, 40.
    const double t = s > 0 ? std::min(static_cast<double>(s), 1.0) : 0.0;
    // Linear blend between the two ends: a sensitivity of 0.5 gives 45 + 20 = 65.
    UIGlobals::setTouchMajorRadiusLimit(t * 90.0 + (1.0 - t) * 40.0);
}

void Preferences::resetAllQuickGuides() {
    std::lock_guard lock(mMutex);
    mFields.alreadyShownQuickGuides = {};
}

json::Value Preferences::toJson() const {
    Fields snapshot;
    {
        // One lock for the whole struct keeps the fields consistent with each other. It ends with
        // this block, so setters on other threads wait for the copy but not for the encoding.
        std::lock_guard lock(mMutex);
        snapshot = mFields;
    }
    return encode(snapshot);
}

Result<std::unique_ptr<Preferences>> Preferences::fromJson(const json::Value& value) {
    auto fields = decode(value);
    if (!fields) return fields.error();
    auto preferences = std::make_unique<Preferences>();
    // No lock is needed, since no other thread can know the new object yet. Its curve cache is
    // still empty, so replacing the fields directly leaves nothing stale.
    preferences->mFields = std::move(*fields);
    return preferences;
}

}  // namespace pemlark
