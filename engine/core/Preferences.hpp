#pragma once
// Every user setting that belongs to no project, kept in one JSON file ("preferences" in the
// app-support folder). The Engine owns one instance for the life of the app. Screens, tools and
// commands read and change it on the main thread; a project save encodes it on the saving thread,
// so every field sits behind the object's mutex: accessors copy values in and out under it, and
// encoding takes one snapshot under it. Nothing here saves or notifies on a change.
#include "engine/core/BrushSmoothingSettings.hpp"
#include "engine/core/CubicSplineControlCurve.hpp"
#include "engine/core/EasingCurve.hpp"
#include "engine/core/EditorState.hpp"
#include "engine/core/EffectRenderQuality.hpp"
#include "engine/core/KeyboardShortcut.hpp"
#include "engine/core/OnionSkin.hpp"
#include "engine/core/PSDOptions.hpp"
#include "engine/core/PageFlipOptions.hpp"
#include "engine/core/PersistentExportSettings.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/Theme.hpp"
#include "engine/foundation/Color.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/json/Forward.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace pemlark {

class Preferences {
public:
    // Raw values are the case positions, except SettingsTab's fixed numbers.
    enum class ColorPickerTab : int64_t { classic, wheel, values, palettes };
    enum class LibraryTab : int64_t { animationClips, videos, audioClips, shapeTextures, grainTextures };
    enum class LibrarySortOption : int64_t { nameAscending, lastModified, createdDate, kind };
    // Declared in the order the settings screen shows its tabs.
    enum class SettingsTab : int64_t {
        general = 0, tools = 6, import = 7, appearance = 4, gestures = 1, keyboard = 2, backup = 5, info = 3,
    };
    enum class BrushEditorTab : int64_t {
        stroke, shape, grain, scatter, size, opacity, rotation, dualBrush, wetMix, colorDynamics, general,
    };
    using ExportTab = pemlark::ExportTab;
    enum class QuickDeleteBehaviour : int64_t { drawingLayer, animationLayer };
    enum class TimelineKeyframeVisibility : int64_t { onlySelectedLayer, allLayers };
    enum class AnimationLayerMergeBehaviour : int64_t {
        keepDrawingLayersSeparateIfPossible, keepOnlyAnimatedLayersSeparateIfPossible, alwaysRasterize,
    };
    enum class VectorWorkflowPreference : int64_t { vectorLayer, vectorGroup };
    enum class ForwardsBackwardsButtonBehaviour : int64_t { frame, drawing };

    // Every case in declaration order, for the segmented controls and tabs that show them.
    static constexpr std::array<SettingsTab, 8> settingsTabAllCases{
        SettingsTab::general, SettingsTab::tools, SettingsTab::import, SettingsTab::appearance,
        SettingsTab::gestures, SettingsTab::keyboard, SettingsTab::backup, SettingsTab::info};
    static constexpr std::array<ExportTab, 6> exportTabAllCases{ExportTab::video, ExportTab::gif, ExportTab::image,
                                                                 ExportTab::imageSequence, ExportTab::psd,
                                                                 ExportTab::project};
    static constexpr std::array<QuickDeleteBehaviour, 2> quickDeleteBehaviourAllCases{
        QuickDeleteBehaviour::drawingLayer, QuickDeleteBehaviour::animationLayer};
    static constexpr std::array<TimelineKeyframeVisibility, 2> timelineKeyframeVisibilityAllCases{
        TimelineKeyframeVisibility::onlySelectedLayer, TimelineKeyframeVisibility::allLayers};
    static constexpr std::array<AnimationLayerMergeBehaviour, 3> animationLayerMergeBehaviourAllCases{
        AnimationLayerMergeBehaviour::keepDrawingLayersSeparateIfPossible,
        AnimationLayerMergeBehaviour::keepOnlyAnimatedLayersSeparateIfPossible,
        AnimationLayerMergeBehaviour::alwaysRasterize};
    static constexpr std::array<VectorWorkflowPreference, 2> vectorWorkflowPreferenceAllCases{
        VectorWorkflowPreference::vectorLayer, VectorWorkflowPreference::vectorGroup};
    static constexpr std::array<ForwardsBackwardsButtonBehaviour, 2> forwardsBackwardsButtonBehaviourAllCases{
        ForwardsBackwardsButtonBehaviour::frame, ForwardsBackwardsButtonBehaviour::drawing};

    struct GeneralImportSettings {
        bool importImageAsSymbol = true;               // "iIS"
        bool insertImagesIntoExistingDrawing = false;  // "iIED"

        bool operator==(const GeneralImportSettings&) const = default;
    };

    struct Appearance {
        bool backgroundGrid = false;
        Theme theme = Theme::dark;
        float selectionMaskVisibility = 1.0f;
        bool leftHandMode = false;
        bool thumbnailCheckerPattern = true;
        bool showSymbolContextInBackground = true;
        float symbolContextBackgroundOpacity = 0.5f;
        RGBColor boneColor{0.89f, 0.73f, 0.16f};
        RGBColor boneSelectedColor{77.0f / 255.0f, 157.0f / 255.0f, 191.0f / 255.0f};

        static const Appearance defaultValue;

        // Colours compare by their 8-bit components.
        bool operator==(const Appearance&) const = default;
    };

    struct Gestures {
        enum class TextLayerDragBehaviour : int64_t { moveTextLayer, createSelection };
        static constexpr std::array<TextLayerDragBehaviour, 2> textLayerDragBehaviourAllCases{
            TextLayerDragBehaviour::moveTextLayer, TextLayerDragBehaviour::createSelection};

        bool twoFingerTapToUndoEnabled = true;
        bool threeFingerTapToRedoEnabled = true;
        bool quickPinchToFocusCanvasEnabled = true;
        bool longPressTouchForPipetteEnabled = true;
        bool longPressPencilForPipetteEnabled = false;
        bool longPressForPipetteInFillToolEnabled = false;
        bool pageFlipEnabled = true;
        PageFlipOptions pageFlipOptions;
        TextLayerDragBehaviour textLayerDragBehaviour = TextLayerDragBehaviour::moveTextLayer;
        bool fingerDrawingEnabled = true;
        bool rotateWithPinchZoom = true;
        bool doubleTapAndDragMultiselectionEnabled = true;
        bool selectLayersOnCanvas = true;
        bool autoShapeEnabled = true;
        double autoShapeHoldDuration = 0.6;  // seconds
        float touchSensitivity = 1.0f;

        static const Gestures defaultValue;

        bool operator==(const Gestures&) const = default;
    };

    // The quick guides already shown once; an option set stored as its raw integer.
    struct QuickGuideOptions {
        int64_t rawValue = 0;

        static const QuickGuideOptions editorInterface;
        static const QuickGuideOptions effects;
        static const QuickGuideOptions pixelLayerTransform;
        static const QuickGuideOptions parallax;

        bool operator==(const QuickGuideOptions&) const = default;
        [[nodiscard]] constexpr bool isEmpty() const { return rawValue == 0; }
        [[nodiscard]] constexpr bool contains(QuickGuideOptions o) const { return (rawValue & o.rawValue) == o.rawValue; }
        void insert(QuickGuideOptions o) { rawValue |= o.rawValue; }
        void remove(QuickGuideOptions o) { rawValue &= ~o.rawValue; }
    };

    // The backup reminder and the backups kept; the backup logic reads the numbers.
    struct BackupSettings {
        bool notificationEnabled = true;
        int64_t shortBackupInterval = 20;        // minutes open between reminders
        int64_t longBackupInterval = 1440;       // interval of the long-term backup
        int64_t numberOfShortBackupsToKeep = 2;  // regular backups kept per project

        static const BackupSettings defaultValue;

        bool operator==(const BackupSettings&) const = default;
    };

    // The top-level keys of the file, in the order they are written.
    enum class CodingKey : uint8_t {
        version, colorPickerTab, libraryTab, librarySortOption, recentProjectConfigs, settingsTab, brushEditorTab,
        exportSettings, playAudioWhileScrubbing, quickDeleteBehaviour, splitDrawingsWhenAddingNewDrawings,
        keyframeVisibility, onlyShowChannelsOfSelectedEffect, autoAddKeyframes, addKeyframeOnFirstFrame,
        defaultEasingCurve, customEasingAllowsOvershoot, animationLayerMergeBehaviour, pivotEditingEnabled,
        showTemporaryPivotsInTransformTool, autoMergeLayerAfterPaste, effectRenderQuality, mergeVectorBrushStrokes,
        vectorWorkflowPreference, showBrushHoverPreview, customBrushPressureCurve, minimumBrushSmoothing,
        brushSmoothingOverrides, importSettings, psdImportSettings, appearance, gestures, customShortcuts,
        editorState, showOnboarding, alreadyShownQuickGuides, followCameraDuringPlayback, resetFrameOnPause,
        forwardsBackwardsButtonBehaviour, onionSkin, backup,
    };
    static constexpr int64_t CODING_KEY_COUNT = 41;
    // The file's version; newer files are not read.
    static constexpr int64_t VERSION = 11;
    // Most recent project configurations kept.
    static constexpr size_t MAX_RECENT_PROJECT_CONFIGS = 4;

    // Every default.
    Preferences();
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // Fields. Each getter returns a copy taken under the mutex; each setter replaces the value.
    [[nodiscard]] ColorPickerTab colorPickerTab() const;
    void setColorPickerTab(ColorPickerTab value);
    [[nodiscard]] LibraryTab libraryTab() const;
    void setLibraryTab(LibraryTab value);
    [[nodiscard]] LibrarySortOption librarySortOption() const;
    void setLibrarySortOption(LibrarySortOption value);
    [[nodiscard]] std::vector<ProjectConfig> recentProjectConfigs() const;
    void setRecentProjectConfigs(std::vector<ProjectConfig> value);
    [[nodiscard]] SettingsTab settingsTab() const;
    void setSettingsTab(SettingsTab value);
    [[nodiscard]] BrushEditorTab brushEditorTab() const;
    void setBrushEditorTab(BrushEditorTab value);
    [[nodiscard]] PersistentExportSettings exportSettings() const;
    void setExportSettings(PersistentExportSettings value);
    [[nodiscard]] bool playAudioWhileScrubbing() const;
    void setPlayAudioWhileScrubbing(bool value);
    [[nodiscard]] QuickDeleteBehaviour quickDeleteBehaviour() const;
    void setQuickDeleteBehaviour(QuickDeleteBehaviour value);
    [[nodiscard]] bool splitDrawingsWhenAddingNewDrawings() const;
    void setSplitDrawingsWhenAddingNewDrawings(bool value);
    [[nodiscard]] TimelineKeyframeVisibility timelineKeyframeVisibility() const;
    void setTimelineKeyframeVisibility(TimelineKeyframeVisibility value);
    [[nodiscard]] bool onlyShowChannelsOfSelectedEffect() const;
    void setOnlyShowChannelsOfSelectedEffect(bool value);
    [[nodiscard]] bool autoAddKeyframes() const;
    void setAutoAddKeyframes(bool value);
    [[nodiscard]] bool addKeyframeOnFirstFrame() const;
    void setAddKeyframeOnFirstFrame(bool value);
    [[nodiscard]] EasingCurve defaultEasingCurve() const;
    void setDefaultEasingCurve(EasingCurve value);
    [[nodiscard]] bool customEasingAllowsOvershoot() const;
    void setCustomEasingAllowsOvershoot(bool value);
    [[nodiscard]] AnimationLayerMergeBehaviour animationLayerMergeBehaviour() const;
    void setAnimationLayerMergeBehaviour(AnimationLayerMergeBehaviour value);
    [[nodiscard]] bool pivotEditingEnabled() const;
    void setPivotEditingEnabled(bool value);
    [[nodiscard]] bool showTemporaryPivotsInTransformTool() const;
    void setShowTemporaryPivotsInTransformTool(bool value);
    [[nodiscard]] bool autoMergeLayerAfterPaste() const;
    void setAutoMergeLayerAfterPaste(bool value);
    // The canvas is shown mirrored; never stored.
    [[nodiscard]] bool flipCanvasX() const;
    void setFlipCanvasX(bool value);
    [[nodiscard]] bool flipCanvasY() const;
    void setFlipCanvasY(bool value);
    [[nodiscard]] EffectRenderQuality effectRenderQuality() const;
    void setEffectRenderQuality(EffectRenderQuality value);
    [[nodiscard]] bool mergeVectorBrushStrokes() const;
    void setMergeVectorBrushStrokes(bool value);
    [[nodiscard]] VectorWorkflowPreference vectorWorkflowPreference() const;
    void setVectorWorkflowPreference(VectorWorkflowPreference value);
    [[nodiscard]] bool showBrushHoverPreview() const;
    void setShowBrushHoverPreview(bool value);
    // None means the default curve. Setting it (to any value, the same one included) drops the
    // cached evaluation data.
    [[nodiscard]] std::optional<CubicSplineControlCurve> customBrushPressureCurve() const;
    void setCustomBrushPressureCurve(std::optional<CubicSplineControlCurve> value);
    // The evaluation data of customBrushPressureCurve, built on first use and cached; never stored.
    [[nodiscard]] std::optional<CubicSplitControlCurveEvaluationData> customBrushPressureCurveEvaluationData() const;
    [[nodiscard]] std::optional<CubicSplitControlCurveEvaluationData> cachedCustomBrushPressureCurveEvaluationData() const;
    [[nodiscard]] float minimumBrushSmoothing() const;
    void setMinimumBrushSmoothing(float value);
    [[nodiscard]] std::optional<BrushSmoothingSettings> brushSmoothingOverrides() const;
    void setBrushSmoothingOverrides(std::optional<BrushSmoothingSettings> value);
    [[nodiscard]] GeneralImportSettings importSettings() const;
    void setImportSettings(GeneralImportSettings value);
    [[nodiscard]] PSDImportOptions psdImportSettings() const;
    void setPsdImportSettings(PSDImportOptions value);
    [[nodiscard]] Appearance appearance() const;
    void setAppearance(Appearance value);
    [[nodiscard]] Gestures gestures() const;
    void setGestures(Gestures value);
    // The user's rebindings only.
    [[nodiscard]] KeyboardShortcutMap customShortcuts() const;
    void setCustomShortcuts(KeyboardShortcutMap value);
    // Setting it sets didUpdateEditorState.
    [[nodiscard]] EditorState editorState() const;
    void setEditorState(EditorState value);
    [[nodiscard]] QuickGuideOptions alreadyShownQuickGuides() const;
    void setAlreadyShownQuickGuides(QuickGuideOptions value);
    [[nodiscard]] bool followCameraDuringPlayback() const;
    void setFollowCameraDuringPlayback(bool value);
    [[nodiscard]] bool resetFrameOnPause() const;
    void setResetFrameOnPause(bool value);
    [[nodiscard]] ForwardsBackwardsButtonBehaviour forwardsBackwardsButtonBehaviour() const;
    void setForwardsBackwardsButtonBehaviour(ForwardsBackwardsButtonBehaviour value);
    [[nodiscard]] std::optional<OnionSkin> onionSkin() const;
    void setOnionSkin(std::optional<OnionSkin> value);
    [[nodiscard]] BackupSettings backup() const;
    void setBackup(BackupSettings value);
    // Set whenever editorState is set; never stored.
    [[nodiscard]] bool didUpdateEditorState() const;
    void setDidUpdateEditorState(bool value);

    // Puts config first in recentProjectConfigs after removing every entry with its width,
    // height and fps; keeps at most MAX_RECENT_PROJECT_CONFIGS.
    void remember(const ProjectConfig& lastSelectedProjectConfig);
    // Applies gestures.touchSensitivity to UIGlobals' touch major radius limit: none from 0.999
    // up, else 40 to 90 points.
    void refreshTouchMajorRadiusLimit() const;
    // Every quick guide shows again.
    void resetAllQuickGuides();

    // The file: "v" 11 first, then the keys of CodingKey under their write rules.
    [[nodiscard]] json::Value toJson() const;
    // Reads any version up to 11, starting from the defaults. Fails on a newer version, a missing
    // required key, a value of the wrong type or a number that names no case.
    static Result<std::unique_ptr<Preferences>> fromJson(const json::Value& value);

    // FileIO::appSupportDir() / "preferences", built once.
    static const std::filesystem::path& fileURL();
    // Reads the file and hands the decoded object to onSuccessfulLoad, or calls nothing (no file,
    // a read error, a JSON null). A file that exists but cannot be decoded is first renamed aside
    // to a name no save writes ("preferences.unreadable", then ".1", ".2", ...), and that is
    // logged, so the next save cannot destroy it. A read error other than a missing file (no free
    // descriptor, EIO, EACCES) is logged and the file is read again at the next load; until a load
    // reads it, save refuses to write over it.
    using LoadHandler = std::function<void(std::unique_ptr<Preferences>)>;
    static void load(const LoadHandler& onSuccessfulLoad);
    static void load(const std::filesystem::path& url, const LoadHandler& onSuccessfulLoad);
    // Encodes preferences and writes the file atomically, creating its folders; failures are
    // printed ("Preferences failed to save" for encoding) and returned; the old file stays. A
    // file that could not be read in this run is not replaced: the failure is logged and returned.
    static Status save(const Preferences& preferences);
    static Status save(const Preferences& preferences, const std::filesystem::path& url);

private:
    struct Fields {
        ColorPickerTab colorPickerTab = ColorPickerTab::classic;
        LibraryTab libraryTab = LibraryTab::animationClips;
        LibrarySortOption librarySortOption = LibrarySortOption::lastModified;
        std::vector<ProjectConfig> recentProjectConfigs;
        SettingsTab settingsTab = SettingsTab::general;
        BrushEditorTab brushEditorTab = BrushEditorTab::stroke;
        PersistentExportSettings exportSettings;
        bool playAudioWhileScrubbing = true;
        QuickDeleteBehaviour quickDeleteBehaviour = QuickDeleteBehaviour::drawingLayer;
        bool splitDrawingsWhenAddingNewDrawings = true;
        TimelineKeyframeVisibility timelineKeyframeVisibility = TimelineKeyframeVisibility::onlySelectedLayer;
        bool onlyShowChannelsOfSelectedEffect = false;
        bool autoAddKeyframes = true;
        bool addKeyframeOnFirstFrame = true;
        EasingCurve defaultEasingCurve = EasingCurve::linear();
        bool customEasingAllowsOvershoot = false;
        AnimationLayerMergeBehaviour animationLayerMergeBehaviour =
            AnimationLayerMergeBehaviour::keepOnlyAnimatedLayersSeparateIfPossible;
        bool pivotEditingEnabled = false;
        bool showTemporaryPivotsInTransformTool = false;
        bool autoMergeLayerAfterPaste = false;
        bool flipCanvasX = false;
        bool flipCanvasY = false;
        EffectRenderQuality effectRenderQuality = EffectRenderQuality::high;
        bool mergeVectorBrushStrokes = true;
        VectorWorkflowPreference vectorWorkflowPreference = VectorWorkflowPreference::vectorLayer;
        bool showBrushHoverPreview = false;
        std::optional<CubicSplineControlCurve> customBrushPressureCurve;
        float minimumBrushSmoothing = 0;
        std::optional<BrushSmoothingSettings> brushSmoothingOverrides;
        GeneralImportSettings importSettings;
        PSDImportOptions psdImportSettings;
        Appearance appearance = Appearance::defaultValue;
        Gestures gestures = Gestures::defaultValue;
        KeyboardShortcutMap customShortcuts;
        EditorState editorState = EditorState::defaultState();
        QuickGuideOptions alreadyShownQuickGuides;
        bool followCameraDuringPlayback = true;
        bool resetFrameOnPause = false;
        ForwardsBackwardsButtonBehaviour forwardsBackwardsButtonBehaviour = ForwardsBackwardsButtonBehaviour::frame;
        std::optional<OnionSkin> onionSkin;
        BackupSettings backup = BackupSettings::defaultValue;
        bool didUpdateEditorState = false;
    };

    static json::Value encode(const Fields& fields);
    static Result<Fields> decode(const json::Value& value);

    mutable std::mutex mMutex;
    Fields mFields;  // guarded by mMutex
    // Filled by const reads; guarded by mMutex.
    mutable std::optional<CubicSplitControlCurveEvaluationData> mCachedCustomBrushPressureCurveEvaluationData;
};

inline constexpr Preferences::QuickGuideOptions Preferences::QuickGuideOptions::editorInterface{1};
inline constexpr Preferences::QuickGuideOptions Preferences::QuickGuideOptions::effects{2};
inline constexpr Preferences::QuickGuideOptions Preferences::QuickGuideOptions::pixelLayerTransform{4};
inline constexpr Preferences::QuickGuideOptions Preferences::QuickGuideOptions::parallax{8};
inline const Preferences::Appearance Preferences::Appearance::defaultValue{};
inline const Preferences::Gestures Preferences::Gestures::defaultValue{};
inline constexpr Preferences::BackupSettings Preferences::BackupSettings::defaultValue{};

[[nodiscard]] std::optional<Preferences::ColorPickerTab> colorPickerTabFromRaw(int64_t raw);
[[nodiscard]] std::optional<Preferences::LibraryTab> libraryTabFromRaw(int64_t raw);
[[nodiscard]] std::optional<Preferences::LibrarySortOption> librarySortOptionFromRaw(int64_t raw);
[[nodiscard]] std::optional<Preferences::SettingsTab> settingsTabFromRaw(int64_t raw);
[[nodiscard]] std::optional<Preferences::BrushEditorTab> brushEditorTabFromRaw(int64_t raw);
[[nodiscard]] std::optional<Preferences::QuickDeleteBehaviour> quickDeleteBehaviourFromRaw(int64_t raw);
[[nodiscard]] std::optional<Preferences::TimelineKeyframeVisibility> timelineKeyframeVisibilityFromRaw(int64_t raw);
[[nodiscard]] std::optional<Preferences::AnimationLayerMergeBehaviour> animationLayerMergeBehaviourFromRaw(int64_t raw);
[[nodiscard]] std::optional<Preferences::VectorWorkflowPreference> vectorWorkflowPreferenceFromRaw(int64_t raw);
[[nodiscard]] std::optional<Preferences::Gestures::TextLayerDragBehaviour> textLayerDragBehaviourFromRaw(int64_t raw);
[[nodiscard]] std::optional<Preferences::ForwardsBackwardsButtonBehaviour> forwardsBackwardsButtonBehaviourFromRaw(
    int64_t raw);

// The key strings of the file ("v", "cPT", ...); a key case from exactly those 41 strings.
[[nodiscard]] std::string_view toString(Preferences::CodingKey key);
[[nodiscard]] std::optional<Preferences::CodingKey> preferencesCodingKeyFromString(std::string_view key);

}  // namespace pemlark
