// The preferences document: the writer of version 11 and the reader of versions 1 to 11.
#include "engine/core/Preferences.hpp"

#include "engine/core/StoredForm.hpp"

#include <algorithm>
#include <unordered_set>

namespace pemlark {
namespace {

using P = Preferences;
using K = Preferences::CodingKey;
using stored::raw;
using stored::readIfPresent;
using stored::readRawIfPresent;
using stored::readRawRequired;
using stored::readRequired;

// Writer and reader both take the top-level key texts from here, so the two cannot drift apart in
// spelling.
std::string_view key(K k) { return toString(k); }

// A value equal to its default is left out, and the reader then keeps the default it started with.
// A changed default thus reaches users whose files lack the key, even if they had picked the old
// value on purpose.
template <class T>
void setIfNot(json::Value& o, K k, const T& value, const T& defaultValue) {
    json::encodeIfNotDefault(o, key(k), value, defaultValue);
}

// The same rule for enumerations, which are stored as raw numbers; renumbering the cases would
// change the meaning of existing files.
template <class E>
void setRawIfNot(json::Value& o, K k, E value, E defaultValue) {
    if (value != defaultValue) o.set(key(k), raw(value));
}

// A Boolean of older files that stands for a two-case enumeration: true gives whenTrue.
template <class E>
Status readBoolAsCase(const json::Value& o, std::string_view k, E whenTrue, E whenFalse, E& target) {
    // On an error target keeps its value. The caller chooses this reader by the document's
    // version, since newer documents hold a number under the same key.
    auto flag = json::field<bool>(o, k);
    if (!flag) return flag.error();
    target = *flag ? whenTrue : whenFalse;
    return {};
}

// Import settings: no version key.

json::Value encodeImportSettings(const P::GeneralImportSettings& s) {
    json::Value o = json::Value::object();
    // The tests compare with plain true and false, not with the struct's own defaults. They are
    // right only while a new GeneralImportSettings starts with importImageAsSymbol true and
    // insertImagesIntoExistingDrawing false, because the reader falls back to those for a missing
    // key.
    if (!s.importImageAsSymbol) o.set("iIS", json::Value(false));
    if (s.insertImagesIntoExistingDrawing) o.set("iIED", json::Value(true));
    return o;
}

Result<P::GeneralImportSettings> decodeImportSettings(const json::Value& v) {
    PEMLARK_TRY(stored::requireObject(v, "GeneralImportSettings"));
    P::GeneralImportSettings s;
    PEMLARK_TRY(readIfPresent(v, "iIS", s.importImageAsSymbol));
    PEMLARK_TRY(readIfPresent(v, "iIED", s.insertImagesIntoExistingDrawing));
    return s;
}

// Appearance, version 2.

json::Value encodeAppearance(const P::Appearance& a) {
    // Fields left out here are restored by decodeAppearance from a default-constructed Appearance,
    // so defaultValue has to agree with the member initializers.
    const P::Appearance& d = P::Appearance::defaultValue;
    json::Value o = json::Value::object();
    o.set("v", json::Value(2));
    o.set("th", raw(a.theme));
    if (a.leftHandMode) o.set("lH", json::Value(true));
    o.set("bG", json::Value(a.backgroundGrid));
    // Full visibility is the value a missing "sMV" stands for: 0.5 is written, 1.0 is not.
    if (a.selectionMaskVisibility != 1.0f) o.set("sMV", json::Value(a.selectionMaskVisibility));
    if (!a.thumbnailCheckerPattern) o.set("tCP", json::Value(false));
    json::encodeIfNotDefault(o, "sCB", a.showSymbolContextInBackground, d.showSymbolContextInBackground);
    json::encodeIfNotDefault(o, "sCO", a.symbolContextBackgroundOpacity, d.symbolContextBackgroundOpacity);
    // RGBColor compares its 8-bit components.
    json::encodeIfNotDefault(o, "bC", a.boneColor, d.boneColor);
    json::encodeIfNotDefault(o, "bSC", a.boneSelectedColor, d.boneSelectedColor);
    return o;
}

Result<P::Appearance> decodeAppearance(const json::Value& v) {
    PEMLARK_TRY(stored::requireObject(v, "Appearance"));
    auto version = stored::readVersion(v, 2);
    if (!version) return version.error();
    P::Appearance a;
    // The theme key is required from version 2 on. A version 1 document is not asked for it and
    // keeps the default theme.
    if (*version >= 2) PEMLARK_TRY(readRawRequired(v, "th", themeFromRaw, "Theme", a.theme));
    PEMLARK_TRY(readIfPresent(v, "lH", a.leftHandMode));
    PEMLARK_TRY(readRequired(v, "bG", a.backgroundGrid));
    PEMLARK_TRY(readIfPresent(v, "sMV", a.selectionMaskVisibility));
    PEMLARK_TRY(readIfPresent(v, "tCP", a.thumbnailCheckerPattern));
    PEMLARK_TRY(readIfPresent(v, "sCB", a.showSymbolContextInBackground));
    PEMLARK_TRY(readIfPresent(v, "sCO", a.symbolContextBackgroundOpacity));
    PEMLARK_TRY(readIfPresent(v, "bC", a.boneColor));
    PEMLARK_TRY(readIfPresent(v, "bSC", a.boneSelectedColor));
    return a;
}

// Gestures, version 3.

json::Value encodeGestures(const P::Gestures& g) {
    // Keys set without a condition are the ones decodeGestures requires; those compared with d are
    // optional there. Moving a key from one group to the other needs the same change in the
    // reader, or new files will fail to load.
    const P::Gestures& d = P::Gestures::defaultValue;
    json::Value o = json::Value::object();
    o.set("v", json::Value(3));
    o.set("2FTU", json::Value(g.twoFingerTapToUndoEnabled));
    o.set("3FTR", json::Value(g.threeFingerTapToRedoEnabled));
    o.set("lPTPE", json::Value(g.longPressTouchForPipetteEnabled));
    o.set("lPPPE", json::Value(g.longPressPencilForPipetteEnabled));
    json::encodeIfNotDefault(o, "lPPFTE", g.longPressForPipetteInFillToolEnabled, d.longPressForPipetteInFillToolEnabled);
    o.set("pFE", json::Value(g.pageFlipEnabled));
    // The nested options carry a version number of their own, apart from the 3 above.
    o.set("pFO", g.pageFlipOptions.toJson());
    o.set("mTxL", raw(g.textLayerDragBehaviour));
    o.set("fDE", json::Value(g.fingerDrawingEnabled));
    json::encodeIfNotDefault(o, "rPZ", g.rotateWithPinchZoom, d.rotateWithPinchZoom);
    json::encodeIfNotDefault(o, "qPFC", g.quickPinchToFocusCanvasEnabled, d.quickPinchToFocusCanvasEnabled);
    json::encodeIfNotDefault(o, "dTDM", g.doubleTapAndDragMultiselectionEnabled,
                             d.doubleTapAndDragMultiselectionEnabled);
    json::encodeIfNotDefault(o, "sLOC", g.selectLayersOnCanvas, d.selectLayersOnCanvas);
    json::encodeIfNotDefault(o, "aSE", g.autoShapeEnabled, d.autoShapeEnabled);
    json::encodeIfNotDefault(o, "aSHD", g.autoShapeHoldDuration, d.autoShapeHoldDuration);
    json::encodeIfNotDefault(o, "tS", g.touchSensitivity, d.touchSensitivity);
    return o;
}

Result<P::Gestures> decodeGestures(const json::Value& v) {
    using Drag = P::Gestures::TextLayerDragBehaviour;
    PEMLARK_TRY(stored::requireObject(v, "Gestures"));
    auto version = stored::readVersion(v, 3);
    if (!version) return version.error();
    P::Gestures g;
    PEMLARK_TRY(readRequired(v, "2FTU", g.twoFingerTapToUndoEnabled));
    PEMLARK_TRY(readRequired(v, "3FTR", g.threeFingerTapToRedoEnabled));
    PEMLARK_TRY(readRequired(v, "lPTPE", g.longPressTouchForPipetteEnabled));
    PEMLARK_TRY(readRequired(v, "lPPPE", g.longPressPencilForPipetteEnabled));
    PEMLARK_TRY(readIfPresent(v, "lPPFTE", g.longPressForPipetteInFillToolEnabled));
    PEMLARK_TRY(readRequired(v, "pFE", g.pageFlipEnabled));
    PEMLARK_TRY(readRequired(v, "pFO", g.pageFlipOptions));
    // Version 1 kept a Boolean under "mTxL", later versions a raw number under the same key. A
    // version 1 true becomes moveTextLayer and false becomes createSelection; from version 2 on
    // the number is looked up among the cases, and an unknown one fails the read.
    if (*version <= 1)
        PEMLARK_TRY(readBoolAsCase(v, "mTxL", Drag::moveTextLayer, Drag::createSelection, g.textLayerDragBehaviour));
    else
        PEMLARK_TRY(readRawRequired(v, "mTxL", textLayerDragBehaviourFromRaw, "TextLayerDragBehaviour",
                                    g.textLayerDragBehaviour));
    // Finger drawing has a required key from version 3; versions 1 and 2 keep the default, even if
    // the key is there.
    if (*version >= 3) PEMLARK_TRY(readRequired(v, "fDE", g.fingerDrawingEnabled));
    PEMLARK_TRY(readIfPresent(v, "rPZ", g.rotateWithPinchZoom));
    PEMLARK_TRY(readIfPresent(v, "qPFC", g.quickPinchToFocusCanvasEnabled));
    PEMLARK_TRY(readIfPresent(v, "dTDM", g.doubleTapAndDragMultiselectionEnabled));
    PEMLARK_TRY(readIfPresent(v, "sLOC", g.selectLayersOnCanvas));
    PEMLARK_TRY(readIfPresent(v, "aSE", g.autoShapeEnabled));
    PEMLARK_TRY(readIfPresent(v, "aSHD", g.autoShapeHoldDuration));
    PEMLARK_TRY(readIfPresent(v, "tS", g.touchSensitivity));
    return g;
}

// Backup settings, version 1. Each field falls back to its default on its own.

json::Value encodeBackup(const P::BackupSettings& b) {
    const P::BackupSettings& d = P::BackupSettings::defaultValue;
    json::Value o = json::Value::object();
    o.set("v", json::Value(1));
    json::encodeIfNotDefault(o, "e", b.notificationEnabled, d.notificationEnabled);
    json::encodeIfNotDefault(o, "sI", b.shortBackupInterval, d.shortBackupInterval);
    json::encodeIfNotDefault(o, "lI", b.longBackupInterval, d.longBackupInterval);
    json::encodeIfNotDefault(o, "nK", b.numberOfShortBackupsToKeep, d.numberOfShortBackupsToKeep);
    return o;
}

// A missing key and a value that does not decode both give the fallback, without an error. The
// other section readers in this file report a bad value instead.
template <class T>
T fieldOrDefault(const json::Value& o, std::string_view k, T fallback) {
    const json::Value* v = o.find(k);
    if (!v) return fallback;
    auto d = json::decode<T>(*v);
    return d ? *d : fallback;
}

// Only a value that is no object or a version that cannot be read makes this fail. A bad "sI"
// costs just that interval, and "lI" beside it is still taken over.
Result<P::BackupSettings> decodeBackup(const json::Value& v) {
    PEMLARK_TRY(stored::requireObject(v, "BackupSettings"));
    PEMLARK_TRY(stored::readVersion(v, 1));
    const P::BackupSettings& d = P::BackupSettings::defaultValue;
    P::BackupSettings b;
    b.notificationEnabled = fieldOrDefault(v, "e", d.notificationEnabled);
    b.shortBackupInterval = fieldOrDefault(v, "sI", d.shortBackupInterval);
    b.longBackupInterval = fieldOrDefault(v, "lI", d.longBackupInterval);
    b.numberOfShortBackupsToKeep = fieldOrDefault(v, "nK", d.numberOfShortBackupsToKeep);
    return b;
}

// Shortcuts: a flat array of action number, shortcut object, action number, ...

json::Value encodeShortcuts(const KeyboardShortcutMap& map) {
    // The actions are sorted so that the output does not depend on the map's iteration order:
    // equal maps give equal arrays. Actions with raw values 7 and 2 are written as 2, its
    // shortcut, 7, its shortcut.
    std::vector<KeyboardShortcutEditorAction> actions;
    for (const auto& entry : map) actions.push_back(entry.first);
    std::sort(actions.begin(), actions.end());
    json::Value flat = json::Value::array();
    for (KeyboardShortcutEditorAction action : actions) {
        flat.push(raw(action));
        flat.push(map.at(action).toJson());
    }
    return flat;
}

Result<KeyboardShortcutMap> decodeShortcuts(const json::Value& v) {
    if (!v.isArray()) return Error::invalid("keyboard shortcuts: expected an array");
    const json::Array& items = v.elements();
    // The loop reads items i and i + 1 together, so an even size has to be ensured first: with
    // three entries the second round would reach for items[3], past the end. An empty array is
    // valid and gives an empty map.
    if (items.size() % 2 != 0) return Error::invalid("keyboard shortcuts: an odd number of entries");
    KeyboardShortcutMap map;
    for (size_t i = 0; i < items.size(); i += 2) {
        // One unknown action number or one bad shortcut rejects the whole list, and through decode
        // the whole preferences document.
        auto action = stored::decodeRaw<KeyboardShortcutEditorAction>(items[i], keyboardShortcutEditorActionFromRaw,
                                                                       "KeyboardShortcutEditorAction");
        if (!action) return action.error();
        auto shortcut = KeyboardShortcut::fromJson(items[i + 1]);
        if (!shortcut) return shortcut.error();
        // If an action appears twice, the later pair replaces the earlier one.
        map[*action] = std::move(*shortcut);
    }
    return map;
}

// A default that the user's rebindings have taken leaves its own action: that action gets an
// empty entry unless the user rebound it too.
void releaseTakenDefaults(KeyboardShortcutMap& map) {
    // Without rebindings no default can have been taken.
    if (map.empty()) return;
    // Collected before the loop, so the empty entries added below never count as taken.
    std::unordered_set<KeyboardShortcut> taken;
    for (const auto& entry : map) taken.insert(entry.second);
    for (const auto& [action, shortcut] : KeyboardShortcut::defaultShortcuts()) {
        // Suppose one action has a default shortcut that the user gave to a second action. The
        // first has no entry of its own, so it gets an empty one and the keys no longer trigger
        // both. Invalid defaults are skipped, as are actions already in the map, which keep what
        // the user chose.
        if (!shortcut.isValid() || !taken.contains(shortcut) || map.contains(action)) continue;
        map.emplace(action, KeyboardShortcut{});
    }
}

}  // namespace

// Writes one flat object in a fixed order of keys. Simple values are left out when they equal
// those of a fresh Fields, while the parts that decode requires in the current version are written
// even at their defaults.
json::Value Preferences::encode(const Fields& f) {
    const Fields d;
    json::Value o = json::Value::object();
    // The current version is stamped whatever version was loaded, so every section below has to be
    // in its newest form; saving is what upgrades an older file.
    o.set(key(K::version), json::Value(VERSION));
    setRawIfNot(o, K::colorPickerTab, f.colorPickerTab, d.colorPickerTab);
    setRawIfNot(o, K::libraryTab, f.libraryTab, d.libraryTab);
    setRawIfNot(o, K::librarySortOption, f.librarySortOption, d.librarySortOption);
    // Written even when empty, because the reader requires this key in all versions.
    o.set(key(K::recentProjectConfigs), json::encode(f.recentProjectConfigs));
    setRawIfNot(o, K::settingsTab, f.settingsTab, d.settingsTab);
    setRawIfNot(o, K::brushEditorTab, f.brushEditorTab, d.brushEditorTab);
    o.set(key(K::exportSettings), f.exportSettings.toJson());
    setIfNot(o, K::playAudioWhileScrubbing, f.playAudioWhileScrubbing, d.playAudioWhileScrubbing);
    setRawIfNot(o, K::quickDeleteBehaviour, f.quickDeleteBehaviour, d.quickDeleteBehaviour);
    setIfNot(o, K::splitDrawingsWhenAddingNewDrawings, f.splitDrawingsWhenAddingNewDrawings,
             d.splitDrawingsWhenAddingNewDrawings);
    setRawIfNot(o, K::keyframeVisibility, f.timelineKeyframeVisibility, d.timelineKeyframeVisibility);
    setIfNot(o, K::onlyShowChannelsOfSelectedEffect, f.onlyShowChannelsOfSelectedEffect,
             d.onlyShowChannelsOfSelectedEffect);
    setIfNot(o, K::autoAddKeyframes, f.autoAddKeyframes, d.autoAddKeyframes);
    setIfNot(o, K::addKeyframeOnFirstFrame, f.addKeyframeOnFirstFrame, d.addKeyframeOnFirstFrame);
    setIfNot(o, K::defaultEasingCurve, f.defaultEasingCurve, d.defaultEasingCurve);
    setIfNot(o, K::customEasingAllowsOvershoot, f.customEasingAllowsOvershoot, d.customEasingAllowsOvershoot);
    setRawIfNot(o, K::animationLayerMergeBehaviour, f.animationLayerMergeBehaviour, d.animationLayerMergeBehaviour);
    setIfNot(o, K::pivotEditingEnabled, f.pivotEditingEnabled, d.pivotEditingEnabled);
    setIfNot(o, K::showTemporaryPivotsInTransformTool, f.showTemporaryPivotsInTransformTool,
             d.showTemporaryPivotsInTransformTool);
    setIfNot(o, K::autoMergeLayerAfterPaste, f.autoMergeLayerAfterPaste, d.autoMergeLayerAfterPaste);
    setRawIfNot(o, K::effectRenderQuality, f.effectRenderQuality, d.effectRenderQuality);
    setIfNot(o, K::mergeVectorBrushStrokes, f.mergeVectorBrushStrokes, d.mergeVectorBrushStrokes);
    setRawIfNot(o, K::vectorWorkflowPreference, f.vectorWorkflowPreference, d.vectorWorkflowPreference);
    setIfNot(o, K::showBrushHoverPreview, f.showBrushHoverPreview, d.showBrushHoverPreview);
    // Written only when there is a value. The reader tests for the key before decoding, so a
    // missing curve stays unset.
    json::encodeIfPresent(o, key(K::customBrushPressureCurve), f.customBrushPressureCurve);
    setIfNot(o, K::minimumBrushSmoothing, f.minimumBrushSmoothing, d.minimumBrushSmoothing);
    json::encodeIfPresent(o, key(K::brushSmoothingOverrides), f.brushSmoothingOverrides);
    // Compared as a whole: the key appears if any field differs, and the nested object then holds
    // just the fields that do.
    if (!(f.importSettings == d.importSettings))
        o.set(key(K::importSettings), encodeImportSettings(f.importSettings));
    setIfNot(o, K::psdImportSettings, f.psdImportSettings, d.psdImportSettings);
    o.set(key(K::appearance), encodeAppearance(f.appearance));
    o.set(key(K::gestures), encodeGestures(f.gestures));
    // The map includes the empty entries added by releaseTakenDefaults. They are saved like the
    // user's own rebindings and are left alone on the next load, since their actions are already
    // in the map.
    if (!f.customShortcuts.empty()) o.set(key(K::customShortcuts), encodeShortcuts(f.customShortcuts));
    o.set(key(K::editorState), f.editorState.toJson());
    if (!f.alreadyShownQuickGuides.isEmpty())
        o.set(key(K::alreadyShownQuickGuides), json::Value(f.alreadyShownQuickGuides.rawValue));
    setIfNot(o, K::followCameraDuringPlayback, f.followCameraDuringPlayback, d.followCameraDuringPlayback);
    setIfNot(o, K::resetFrameOnPause, f.resetFrameOnPause, d.resetFrameOnPause);
    setRawIfNot(o, K::forwardsBackwardsButtonBehaviour, f.forwardsBackwardsButtonBehaviour,
                d.forwardsBackwardsButtonBehaviour);
    o.set(key(K::onionSkin), json::encode(f.onionSkin));
    // Left out when equal to the defaults; decode then keeps the backup settings of a new Fields.
    if (!(f.backup == d.backup)) o.set(key(K::backup), encodeBackup(f.backup));
    return o;
}

// Reads every supported version straight into the current fields, without converting the document
// first. The version decides which keys are required and which form a value has. The first error
// ends the read, so the caller gets either a complete set or none.
Result<Preferences::Fields> Preferences::decode(const json::Value& v) {
    PEMLARK_TRY(stored::requireObject(v, "Preferences"));
    auto versionResult = stored::readVersion(v, VERSION);
    if (!versionResult) return versionResult.error();
    // A version of 0 or below reads like version 1.
    const int64_t version = std::max<int64_t>(*versionResult, 1);

    // Every field starts at its default, which is what remains for missing optional keys and for
    // sections newer than the document.
    Fields f;
    PEMLARK_TRY(readRawIfPresent(v, key(K::colorPickerTab), colorPickerTabFromRaw, "ColorPickerTab", f.colorPickerTab));
    PEMLARK_TRY(readRawIfPresent(v, key(K::libraryTab), libraryTabFromRaw, "LibraryTab", f.libraryTab));
    PEMLARK_TRY(readRawIfPresent(v, key(K::librarySortOption), librarySortOptionFromRaw, "LibrarySortOption",
                                 f.librarySortOption));
    PEMLARK_TRY(readRequired(v, key(K::recentProjectConfigs), f.recentProjectConfigs));
    PEMLARK_TRY(readRawIfPresent(v, key(K::settingsTab), settingsTabFromRaw, "SettingsTab", f.settingsTab));
    PEMLARK_TRY(readRawIfPresent(v, key(K::brushEditorTab), brushEditorTabFromRaw, "BrushEditorTab", f.brushEditorTab));
    // Version 1 documents are not asked for export settings and keep the defaults.
    if (version >= 2) PEMLARK_TRY(readRequired(v, key(K::exportSettings), f.exportSettings));
    PEMLARK_TRY(readIfPresent(v, key(K::playAudioWhileScrubbing), f.playAudioWhileScrubbing));
    // Up to version 3 this key held a Boolean: true becomes animationLayer and false drawingLayer.
    // From version 4 on it is an optional raw number. Reading an old document with the newer
    // branch would meet a Boolean where a number belongs.
    if (version <= 3)
        PEMLARK_TRY(readBoolAsCase(v, key(K::quickDeleteBehaviour), QuickDeleteBehaviour::animationLayer,
                                   QuickDeleteBehaviour::drawingLayer, f.quickDeleteBehaviour));
    else
        PEMLARK_TRY(readRawIfPresent(v, key(K::quickDeleteBehaviour), quickDeleteBehaviourFromRaw,
                                     "QuickDeleteBehaviour", f.quickDeleteBehaviour));
    PEMLARK_TRY(readIfPresent(v, key(K::splitDrawingsWhenAddingNewDrawings), f.splitDrawingsWhenAddingNewDrawings));
    // Changed form at the same version: true in a version 3 document becomes onlySelectedLayer,
    // false allLayers.
    if (version <= 3)
        PEMLARK_TRY(readBoolAsCase(v, key(K::keyframeVisibility), TimelineKeyframeVisibility::onlySelectedLayer,
                                   TimelineKeyframeVisibility::allLayers, f.timelineKeyframeVisibility));
    else
        PEMLARK_TRY(readRawIfPresent(v, key(K::keyframeVisibility), timelineKeyframeVisibilityFromRaw,
                                     "TimelineKeyframeVisibility", f.timelineKeyframeVisibility));
    PEMLARK_TRY(readIfPresent(v, key(K::onlyShowChannelsOfSelectedEffect), f.onlyShowChannelsOfSelectedEffect));
    PEMLARK_TRY(readIfPresent(v, key(K::autoAddKeyframes), f.autoAddKeyframes));
    PEMLARK_TRY(readIfPresent(v, key(K::addKeyframeOnFirstFrame), f.addKeyframeOnFirstFrame));
    PEMLARK_TRY(readIfPresent(v, key(K::defaultEasingCurve), f.defaultEasingCurve));
    PEMLARK_TRY(readIfPresent(v, key(K::customEasingAllowsOvershoot), f.customEasingAllowsOvershoot));
    PEMLARK_TRY(readRawIfPresent(v, key(K::animationLayerMergeBehaviour), animationLayerMergeBehaviourFromRaw,
                                 "AnimationLayerMergeBehaviour", f.animationLayerMergeBehaviour));
    PEMLARK_TRY(readIfPresent(v, key(K::pivotEditingEnabled), f.pivotEditingEnabled));
    PEMLARK_TRY(readIfPresent(v, key(K::showTemporaryPivotsInTransformTool), f.showTemporaryPivotsInTransformTool));
    PEMLARK_TRY(readIfPresent(v, key(K::autoMergeLayerAfterPaste), f.autoMergeLayerAfterPaste));
    PEMLARK_TRY(readRawIfPresent(v, key(K::effectRenderQuality), effectRenderQualityFromRaw, "EffectRenderQuality",
                                 f.effectRenderQuality));
    PEMLARK_TRY(readIfPresent(v, key(K::mergeVectorBrushStrokes), f.mergeVectorBrushStrokes));
    PEMLARK_TRY(readRawIfPresent(v, key(K::vectorWorkflowPreference), vectorWorkflowPreferenceFromRaw,
                                 "VectorWorkflowPreference", f.vectorWorkflowPreference));
    PEMLARK_TRY(readIfPresent(v, key(K::showBrushHoverPreview), f.showBrushHoverPreview));
    // Matches the writer, which leaves the key out when no curve is set. Once the key is there its
    // value has to decode, or the read fails.
    if (v.contains(key(K::customBrushPressureCurve)))
        PEMLARK_TRY(readRequired(v, key(K::customBrushPressureCurve), f.customBrushPressureCurve));
    PEMLARK_TRY(readIfPresent(v, key(K::minimumBrushSmoothing), f.minimumBrushSmoothing));
    if (v.contains(key(K::brushSmoothingOverrides)))
        PEMLARK_TRY(readRequired(v, key(K::brushSmoothingOverrides), f.brushSmoothingOverrides));
    // Missing and null both keep the default import settings. An error inside the object is passed
    // on with the key of this section, so the message shows where it arose.
    if (const json::Value* imp = v.find(key(K::importSettings)); imp && !imp->isNull()) {
        auto s = decodeImportSettings(*imp);
        if (!s) return stored::withKey(s.error(), key(K::importSettings));
        f.importSettings = *s;
    }
    PEMLARK_TRY(readIfPresent(v, key(K::psdImportSettings), f.psdImportSettings));
    // Required from version 8. In versions 1 to 7 the section is not looked at, even if present,
    // and the default appearance stays.
    if (version >= 8) {
        auto ap = v.require(key(K::appearance));
        if (!ap) return ap.error();
        auto a = decodeAppearance(**ap);
        if (!a) return stored::withKey(a.error(), key(K::appearance));
        f.appearance = *a;
    }
    {
        // Required in every version, unlike the appearance. The section has its own version
        // number, so the changes inside it are handled by decodeGestures and not by the version
        // read here.
        auto ge = v.require(key(K::gestures));
        if (!ge) return ge.error();
        auto g = decodeGestures(**ge);
        if (!g) return stored::withKey(g.error(), key(K::gestures));
        f.gestures = *g;
    }
    if (const json::Value* cs = v.find(key(K::customShortcuts)); cs && !cs->isNull()) {
        auto map = decodeShortcuts(*cs);
        if (!map) return stored::withKey(map.error(), key(K::customShortcuts));
        f.customShortcuts = std::move(*map);
        // Runs after the whole list is decoded, because a default counts as taken whichever entry
        // holds it. Doing this on each load also covers files saved without the empty entries.
        releaseTakenDefaults(f.customShortcuts);
    }
    PEMLARK_TRY(readRequired(v, key(K::editorState), f.editorState));
    // Versions 5 to 10 stored a single flag instead of the set of guides. A version 10 document
    // with false has finished onboarding, so the editor interface guide is marked as shown; with
    // true the set stays empty. Versions 1 to 4 have neither form read and also end with an empty
    // set.
    if (version >= 5 && version <= 10) {
        bool showOnboarding = true;
        PEMLARK_TRY(readRequired(v, key(K::showOnboarding), showOnboarding));
        if (!showOnboarding) f.alreadyShownQuickGuides.insert(QuickGuideOptions::editorInterface);
    } else if (version >= 11) {
        // From version 11 the whole set is stored as one number, and a missing key means that no
        // guide was shown, as the writer omits an empty set.
        PEMLARK_TRY(readIfPresent(v, key(K::alreadyShownQuickGuides), f.alreadyShownQuickGuides.rawValue));
    }
    PEMLARK_TRY(readIfPresent(v, key(K::followCameraDuringPlayback), f.followCameraDuringPlayback));
    PEMLARK_TRY(readIfPresent(v, key(K::resetFrameOnPause), f.resetFrameOnPause));
    PEMLARK_TRY(readRawIfPresent(v, key(K::forwardsBackwardsButtonBehaviour), forwardsBackwardsButtonBehaviourFromRaw,
                                 "ForwardsBackwardsButtonBehaviour", f.forwardsBackwardsButtonBehaviour));
    // Documents before version 9 keep the default onion skin; from then on a missing or faulty
    // section fails the read.
    if (version >= 9) PEMLARK_TRY(readRequired(v, key(K::onionSkin), f.onionSkin));
    // Nothing about the backup settings can fail the read.
    if (const json::Value* bu = v.find(key(K::backup)); bu && !bu->isNull()) {
        // The error is dropped on purpose of the rule above: a section that is not an object gives
        // the default backup settings, and the rest of the preferences still loads.
        auto b = decodeBackup(*bu);
        f.backup = b ? *b : BackupSettings::defaultValue;
    }
    return f;
}

}  // namespace pemlark
