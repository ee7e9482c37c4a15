/*
 * Builds, for each export tab, the list of inspector groups with which the user sets up an export.
 * The controls keep no values of their own: their closures read the screen's exportSettings or the
 * stored preferences each time they are asked, and edits write back there and add refresh flags to
 * the screen. Closures hold the screen weakly and fall back to a neutral value once it is gone.
 * Which groups and rows exist is decided while building, so a change of such a condition, like the
 * PSD mode, needs the panel rebuilt.
 */
#include "engine/ui/export/ExportControlGroups.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Colors.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/foundation/Atomic.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/io/export/GifExporter.hpp"
#include "engine/io/export/VideoExporter.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/toolkit/controls/DropdownControl.hpp"
#include "engine/toolkit/controls/SegmentedControl.hpp"
#include "engine/toolkit/controls/Slider.hpp"
#include "engine/toolkit/inputs/LabelledInputStyle.hpp"
#include "engine/toolkit/inputs/ValueFormat.hpp"
#include "engine/toolkit/inspector/InspectorControlGroup.hpp"
#include "engine/toolkit/inspector/InspectorControls.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <any>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace pemlark {

namespace {

using Screen = ExportViewController;
using enum ExportViewController::RefreshFlag;

// Built once, on first use, and then shared by the frame rate slider and the project's frame rate
// row. Three decimals leave room for a rate such as 23.976.
const std::shared_ptr<const ValueFormat<float>>& fpsValueFormat() {
    static const std::shared_ptr<const ValueFormat<float>> format = [] {
        AbsoluteFloatFormatOptions options;
        options.decimals = 3;
        return std::make_shared<AbsoluteFloatFormat>(options);
    }();
    return format;
}

// Gives a new format on each call. The values are declared normalized because both sliders that
// use it run from 0 to 1, not from 0 to 100.
std::shared_ptr<const ValueFormat<float>> percentFormat() {
    auto format = std::make_shared<PercentageFloatFormat>(0);
    format->setValueIsNormalized(true);
    return format;
}

// Makes the identifier from a fixed key, so a control built again by a later rebuild is given the
// same one. Keys must therefore stay distinct among the controls shown together.
GUID controlId(const char* key) { return GUID(std::string(key)); }

// The stored choices, reached through the choices' screen; none without it. The editor outlives
// the screen.
Preferences* preferencesOf(const Screen& screen) {
    // A missing choices' screen is an ordinary case and gives null, which the callers turn into
    // their fallbacks. A living one whose editor is gone breaks the ownership rule and stops the
    // program. The raw pointer belongs to the engine's side: callers use it at once and don't keep
    // it.
    const auto vC = screen.exportSettings.vC.lock();
    if (!vC) return nullptr;
    const auto editor = vC->animationEditor.lock();
    if (!editor) fatalError("The export screen outlived its editor");
    const auto engine = vC->screensEngine();
    return engine ? engine->preferences().get() : nullptr;
}

// The stored choices as the screen sees them: gone without a screen or without its choices' screen.
std::optional<PersistentExportSettings> storedOf(const std::weak_ptr<Screen>& weak) {
    // Returns a copy of the settings, so changing the result stores nothing; changes go through
    // editStored.
    const auto s = weak.lock();
    Preferences* p = s ? preferencesOf(*s) : nullptr;
    return p ? std::optional(p->exportSettings()) : std::nullopt;
}

// Changes the stored choices (nothing without them) and adds the flags while the screen exists.
void editStored(const std::weak_ptr<Screen>& weak, const std::function<void(PersistentExportSettings&)>& change,
                uint64_t flags) {
    // Reads the whole settings, lets the callback change the copy and writes the whole back, so
    // fields the callback leaves alone keep their values. The callback runs before this returns.
    // The flags are added even when there are no preferences to change; only a missing screen
    // skips them.
    const auto s = weak.lock();
    if (!s) return;
    if (Preferences* p = preferencesOf(*s)) {
        PersistentExportSettings stored = p->exportSettings();
        change(stored);
        p->setExportSettings(stored);
    }
    s->refreshFlags |= flags;
}

// The read-only row of the size the movie is written at: where H.264's even sides make it one
// pixel larger than asked, the row says so before the export.
InputControl<std::string> movieSizeRow(const std::weak_ptr<Screen>& weak) {
    // The row gets no change handler, which is what makes it read-only. Its text is worked out
    // from the current choices on each read, so it follows edits of the resolution, the
    // transparency and the codec without being rebuilt.
    InputControl<std::string> row;
    row.id = controlId("movie_size");
    row.label = localized("export.movie_size");
    row.style = LabelledInputStyle::singleLinePlain();
    row.value = [weak] {
        const auto s = weak.lock();
        if (!s) return std::string();
        // The choices' codec reads H.264 for an MP4 whatever is stored, so as a MOV they give
        // the encoder of either file type.
        VideoExportSettings video;
        video.fileType = ExportVideoFileType::mov;
        video.resolution = s->exportSettings.resolution();
        video.includeAlpha = s->exportSettings.includeTransparency();
        video.codec = s->exportSettings.videoCodec();
        // The size comes from the exporter's own rule instead of being repeated here, so the row
        // and the file can't disagree. With H.264, a request of 641 by 480 reads 642 × 480, and
        // because one side differs from the request the text is wrapped in the even-sides wording.
        const Int2 written = VideoExporter::writtenSize(video);
        const std::string size = std::to_string(written.x) + " × " + std::to_string(written.y);
        const bool grown = written.x != video.resolution.width || written.y != video.resolution.height;
        return grown ? formatted(localized("export.movie_size.even_sides"), size) : size;
    };
    return row;
}

// A value clamped into lo...hi; one that is not above lo (NaN too) gives lo.
float clampedUnit(float value) { return value > 0 ? std::min(value, 1.0f) : 0.0f; }

// A dropdown over every case of an enumeration, its one option group titled with its label.
template <class T>
DropdownControl enumDropdown(const char* id, const char* labelKey, const std::vector<T>& cases,
                             std::string_view (*key)(T), std::function<T()> current,
                             std::function<void(T)> onChange) {
    // Callers have to spell out T: it can't be deduced from lambdas passed for the std::function
    // parameters, and a localizationKey overloaded for several enumerations is resolved by it.
    DropdownControl d;
    d.id = controlId(id);
    d.label = localized(labelKey);
    DropdownControl::Group group;
    group.title = d.label;
    for (const T c : cases) group.items.push_back({localized(key(c)), nullptr, nullptr, std::any(c)});
    d.options = std::vector<DropdownControl::Group>{std::move(group)};
    // The current choice is given as localized text, made by the same key function as the item
    // titles, so the two strings match.
    d.current = [current = std::move(current), key] { return localized(key(current())); };
    // The item carries its case in a std::any. The pointer form of any_cast needs exactly the type
    // T and gives null for anything else, so an item with other data is ignored instead of
    // throwing.
    d.onChange = [onChange = std::move(onChange)](const DropdownControl::Item& item, const DropdownControl::DropdownContext&) {
        if (const T* value = std::any_cast<T>(&item.data)) onChange(*value);
    };
    d.disabledIf = [] { return false; };
    return d;
}

// The toggle starts out permanently enabled; a caller that needs a condition replaces disabledIf
// afterwards, as makeTransparencyGroup does.
ToggleControl toggle(const char* id, const char* labelKey, std::function<bool()> current, std::function<void(bool)> onChange) {
    ToggleControl t;
    t.id = controlId(id);
    t.label = localized(labelKey);
    t.current = std::move(current);
    t.onChange = std::move(onChange);
    t.disabledIf = [] { return false; };
    return t;
}

InspectorControlGroup titled(const char* titleKey, std::vector<AnyInspectorControl> controls) {
    InspectorControlGroup group(std::move(controls));
    group.title = localized(titleKey);
    return group;
}

// Only allScenes has its own wording; any other value reads as the current clip.
std::string_view rangeKey(ExportClipRange range) {
    return range == ExportClipRange::allScenes ? "export.range.all_scenes" : "export.range.current_clip";
}

// The live resources of a kind: those not marked deleted.
template <class Handle>
size_t liveCount(const Atomic<std::unordered_set<Handle>>& set, const std::unordered_set<GUID>& deleted) {
    // Counts while the set is held for reading, so it can't change midway. The requires test picks
    // the handle's id() method where there is one and its id field otherwise, so one template
    // serves both kinds of handle. With five handles, two of whose ids are in deleted, the result
    // is 3; a deleted id that matches no handle changes nothing.
    return set.read([&](const std::unordered_set<Handle>& handles) {
        return size_t(std::count_if(handles.begin(), handles.end(), [&](const Handle& h) {
            if constexpr (requires { h.id(); }) return !deleted.contains(h.id());
            else return !deleted.contains(h.id);
        }));
    });
}

}  // namespace

// shared_from_this gives a pointer to a base class, hence the cast down; it holds because mScreen
// is an ExportViewController. It needs the screen to be owned by a shared pointer already, so
// groups can't be built from the screen's constructor. The builders store the result in a weak
// pointer, so that the controls don't keep their own screen alive.
std::shared_ptr<ExportViewController> ExportControlGroups::screenPointer() const {
    return std::static_pointer_cast<ExportViewController>(mScreen.shared_from_this());
}

// Whole units, rounded down: 1,572,864 bytes give 1 MB, 1,048,575 bytes give 1023 KB and anything
// under 1024 bytes gives 0 KB. There is no larger unit than MB.
std::string ExportControlGroups::projectSizeText(uint64_t bytes) {
    constexpr uint64_t MB = uint64_t(1) << 20, KB = uint64_t(1) << 10;
    return bytes >= MB ? std::to_string(bytes / MB) + " MB" : std::to_string(bytes / KB) + " KB";
}

// Formats the rate the exporter says the file will play at, with one decimal, and not the rate
// that was asked for.
std::string ExportControlGroups::effectiveGifRateText(float fps) {
    AbsoluteFloatFormatOptions options;
    options.decimals = 1;
    return AbsoluteFloatFormat(options).format(GifExporter::playbackRate(fps));
}

// Picks the groups for a tab, in the order they are returned. Each call builds new controls, with
// their conditions read at that moment. A value outside the enumeration falls through the switch
// and gives an empty list.
std::vector<InspectorControlGroup> ExportControlGroups::makeControlGroups(ExportTab tab) {
    switch (tab) {
    case ExportTab::video:
        // The project's need for audio and the two encoder capabilities are asked here and passed
        // in, so makeVideoControlGroups depends on its arguments for which groups it includes.
        return makeVideoControlGroups(mScreen.projectNeedsAudio(), VideoExporter::isHEVCWithAlphaExportSupported(),
                                      VideoExporter::isProRes4444ExportSupported());
    case ExportTab::gif: {
        std::vector<InspectorControlGroup> groups{makeNameGroup(), makeRangeGroup(false, true), makeResolutionGroup(),
                                                  makeFpsGroup(true)};
        // The GIF tab alone has the bit depth, dithering and alpha threshold controls; they share
        // the quality group with the antialiasing choice.
        groups.push_back(titled("export.quality", {makeGifBitDepthSlider(), makeDitheringToggle(),
                                                   makeGifAlphaThresholdSlider(), makeAntialiasingDropdown()}));
        groups.push_back(makeResetGroup());
        return groups;
    }
    case ExportTab::image:
        // The image tab exports one frame, so the first true asks the range group for a single
        // frame field instead of a first and last pair.
        return {makeNameGroup(), makeRangeGroup(true, true), makeResolutionGroup(),
                titled("export.quality", {makeJPEGQualitySlider(), makeAntialiasingDropdown()}), makeResetGroup()};
    case ExportTab::imageSequence: return makeImageSequenceControlGroups();
    case ExportTab::project: return makeProjectInfoGroups();
    case ExportTab::psd: return makePSDControlGroups();
    }
    return {};
}

std::vector<InspectorControlGroup> ExportControlGroups::makeVideoControlGroups(bool includeAudioGroup,
                                                                               bool supportsHEVCWithAlpha,
                                                                               bool supportsProRes4444) {
    const std::weak_ptr<Screen> weak = screenPointer();
    InspectorControlGroup resolution = makeResolutionGroup();
    // The written size is added here and not in makeResolutionGroup, because the other tabs use
    // that group too and only movies have a size fixed up by the video encoder.
    resolution.controls.emplace_back(movieSizeRow(weak));
    std::vector<InspectorControlGroup> groups{makeNameGroup(), makeRangeGroup(false, true), std::move(resolution),
                                              makeFpsGroup(false)};
    if (includeAudioGroup)
        groups.push_back(titled("property_group.audio",
                                {toggle(
                                    "include_audio", "export.include_audio",
                                    [weak] {
                                        // A missing screen reads as off, since the test of the
                                        // pointer comes before the setting is read.
                                        const auto s = weak.lock();
                                        return s && s->exportSettings.includeAudio();
                                    },
                                    [weak](bool on) {
                                        const auto s = weak.lock();
                                        if (!s) return;
                                        s->exportSettings.setIncludeAudio(on);
                                        s->refreshFlags |= REFRESH_SETTINGS_CHANGED;
                                    })}));
    // One capability is enough for the group to appear, as transparency can then be offered. The
    // dropdown of codecs inside it needs both, which makeTransparencyGroup decides. With neither,
    // the whole group is left out.
    if (supportsHEVCWithAlpha || supportsProRes4444) {
        InspectorControlGroup transparency = makeTransparencyGroup(supportsHEVCWithAlpha, supportsProRes4444);
        // makeTransparencyGroup returns its group untitled, so the title is set here.
        transparency.title = localized("property_group.codec");
        groups.push_back(std::move(transparency));
    }
    groups.push_back(titled("export.quality", {makeAntialiasingDropdown()}));
    groups.push_back(makeResetGroup());
    return groups;
}

std::vector<InspectorControlGroup> ExportControlGroups::makeImageSequenceControlGroups() {
    const std::weak_ptr<Screen> weak = screenPointer();
    // The range group is asked for a first and last frame, as a sequence covers a span. The JPEG
    // slider is present whatever the image type and is disabled unless the stored type is JPEG.
    return {makeNameGroup(), makeRangeGroup(false, true), makeResolutionGroup(),
            titled("export.quality", {makeJPEGQualitySlider(), makeAntialiasingDropdown()}),
            InspectorControlGroup({toggle(
                "drawing_sequence_export", "export.export_drawing_sequences",
                [weak] {
                    const auto stored = storedOf(weak);
                    return stored && stored->exportDrawingSequences;
                },
                [weak](bool on) {
                    editStored(weak, [on](PersistentExportSettings& s) { s.exportDrawingSequences = on; },
                               REFRESH_SETTINGS_CHANGED);
                })}),
            makeResetGroup()};
}

std::vector<InspectorControlGroup> ExportControlGroups::makePSDControlGroups() {
    const std::weak_ptr<Screen> weak = screenPointer();
    // A snapshot that only decides which groups to build; the controls read the stored settings
    // afresh. Without stored settings the mode counts as singleFrame.
    const std::optional<PersistentExportSettings> stored = storedOf(weak);
    const PSDExportMode mode = stored ? stored->psdExportOptions.mode : PSDExportMode::singleFrame;
    // The two booleans shape the range group. In singleFrame mode it gets one frame field, in
    // videoTimeline mode none, and in any other mode a first and last frame.
    const bool singleFrame = !stored || mode == PSDExportMode::singleFrame;
    const bool showsFrames = !stored || mode != PSDExportMode::videoTimeline;
    DropdownControl modes = enumDropdown<PSDExportMode>(
        "psd_export_mode", "export.psd_export.mode", allPSDExportModes(), &localizationKey,
        [weak] {
            const auto s = storedOf(weak);
            return s ? s->psdExportOptions.mode : PSDExportMode::singleFrame;
        },
        [weak](PSDExportMode chosen) {
            // The mode is stored before the rebuild, because makePSDControlGroups reads it from
            // the stored settings to choose the range fields. Rebuilding first would lay the panel
            // out for the previous mode.
            editStored(weak, [chosen](PersistentExportSettings& s) { s.psdExportOptions.mode = chosen; },
                       REFRESH_SETTINGS_CHANGED);
            // The range group depends on the mode.
            if (const auto s = weak.lock()) s->rebuildPanelControls();
        });
    return {makeNameGroup(),
            InspectorControlGroup({std::move(modes)}),
            makeRangeGroup(singleFrame, showsFrames),
            makePSDOptionsGroup(),
            titled("export.quality", {makeAntialiasingDropdown()}),
            makeResetGroup()};
}

InspectorControlGroup ExportControlGroups::makePSDOptionsGroup() {
    const std::weak_ptr<Screen> weak = screenPointer();
    std::vector<SegmentedControl<PSDExportEffectsBehaviour>::Segment> cases;
    // The segments follow the order of the list of behaviours, each pairing its localized title
    // with the value that the callbacks receive.
    for (const PSDExportEffectsBehaviour b : allPSDExportEffectsBehaviours()) cases.push_back({localized(localizationKey(b)), b});
    auto segments = SegmentedControl<PSDExportEffectsBehaviour>::create(cases);
    segments->setCallbacks(
        [weak]() -> std::optional<PSDExportEffectsBehaviour> {
            const auto s = storedOf(weak);
            return s ? s->psdExportOptions.effectsBehaviour : PSDExportEffectsBehaviour::rasterize;
        },
        [weak](const PSDExportEffectsBehaviour& chosen) {
            // The effects flag goes with this choice alone; the three toggles below add only the
            // general settings flag.
            editStored(weak, [chosen](PersistentExportSettings& s) { s.psdExportOptions.effectsBehaviour = chosen; },
                       REFRESH_SETTINGS_CHANGED | REFRESH_EFFECTS_CHANGED);
        });
    SegmentControl effects;
    effects.id = controlId("psd_export_effects_behaviour");
    effects.label = localized("export.psd_export.effects_behaviour");
    effects.control = std::move(segments);
    // Builds a toggle for one boolean of the PSD options, named by a pointer to member. The read
    // and the write go through the same pointer, so they can't end up on different fields.
    const auto option = [weak](const char* id, const char* labelKey, bool PSDExportOptions::*field) {
        return toggle(
            id, labelKey,
            [weak, field] {
                const auto s = storedOf(weak);
                return s && s->psdExportOptions.*field;
            },
            [weak, field](bool on) {
                editStored(weak, [field, on](PersistentExportSettings& s) { s.psdExportOptions.*field = on; },
                           REFRESH_SETTINGS_CHANGED);
            });
    };
    return InspectorControlGroup({std::move(effects),
                                  option("psd_export_rasterize_vector", "export.psd_export.rasterize_vector_shapes",
                                         &PSDExportOptions::rasterizeVectorShapes),
                                  option("psd_export_rasterize_text", "export.psd_export.rasterize_text",
                                         &PSDExportOptions::rasterizeTextLayers),
                                  option("psd_export_export_animation_layers_as_groups",
                                         "export.psd_export.always_export_animation_layers_as_groups",
                                         &PSDExportOptions::alwaysExportAnimationLayersAsGroups)});
}

// The group's title serves as the caption, so the control's own label is empty. The text goes into
// the screen's settings exactly as typed, with no trimming or check here, so it can be empty.
InspectorControlGroup ExportControlGroups::makeNameGroup() {
    const std::weak_ptr<Screen> weak = screenPointer();
    InputControl<std::string> name;
    name.id = controlId("name");
    name.label = "";
    name.style = LabelledInputStyle::singleLineNoLabel();
    name.value = [weak] {
        const auto s = weak.lock();
        return s ? s->exportSettings.name : std::string();
    };
    name.onValueChange = [weak](const std::string& text) {
        const auto s = weak.lock();
        if (!s) return;
        s->exportSettings.name = text;
        s->refreshFlags |= REFRESH_SETTINGS_CHANGED;
    };
    return titled("name", {std::move(name)});
}

// Switches the range and resets the last frame to the end of the new one. A current clip of 48
// frames gives 48; for all scenes it is the second number of the last scene's pair, so scenes
// ending at 24 and 60 give 60. An empty list of scenes leaves 1.
void ExportControlGroups::changeRange(ExportClipRange range) {
    mScreen.exportSettings.setRange(range);
    mScreen.refreshFlags |= REFRESH_SETTINGS_CHANGED;
    // Without the clips' context the new lengths are unknown, so the range changes but the frames
    // are left alone and the frames flag is not added.
    if (!mScreen.exportClipsContext) return;
    int64_t last = 1;
    if (range == ExportClipRange::currentClip) last = mScreen.exportClipsContext->lengthOfCurrentClip;
    else if (!mScreen.exportClipsContext->absoluteFrameRangesOfAllScenes.empty())
        last = mScreen.exportClipsContext->absoluteFrameRangesOfAllScenes.back().second;
    mScreen.exportSettings.lastFrame = last;
    // Clamping follows the assignment so that it works on the new last frame and not on the one of
    // the previous range.
    mScreen.exportSettings.clampFrames();
    mScreen.refreshFlags |= REFRESH_SETTINGS_CHANGED;
    // The chosen first frame is kept where it still fits. If it lies beyond the new end, it goes
    // back to 1, so the range can't run backwards: with a new end of 24, a first frame still at 50
    // becomes 1.
    if (last < mScreen.exportSettings.firstFrame) {
        mScreen.exportSettings.firstFrame = 1;
        mScreen.exportSettings.clampFrames();
        mScreen.refreshFlags |= REFRESH_SETTINGS_CHANGED;
    }
    mScreen.refreshFlags |= REFRESH_FRAMES_CHANGED;
}

// showsFrames decides first: when it is false only the range choice is built and singleFrame has
// no effect. Otherwise singleFrame chooses between one frame field and a first and last pair.
InspectorControlGroup ExportControlGroups::makeRangeGroup(bool singleFrame, bool showsFrames) {
    const std::weak_ptr<Screen> weak = screenPointer();
    auto segments = SegmentedControl<ExportClipRange>::create(
        {{localized(rangeKey(ExportClipRange::currentClip)), ExportClipRange::currentClip},
         {localized(rangeKey(ExportClipRange::allScenes)), ExportClipRange::allScenes}});
    // Selected before the callbacks are installed, so setting the initial segment can't run
    // changeRange and overwrite the frames the user chose.
    segments->select(mScreen.exportSettings.range());
    segments->setNeedsLayout();
    segments->setCallbacks(
        [weak]() -> std::optional<ExportClipRange> {
            const auto s = weak.lock();
            return s ? s->exportSettings.range() : ExportClipRange::allScenes;
        },
        [weak](const ExportClipRange& range) {
            // The builder is reached through the screen instead of a captured this, so the one
            // weak check also covers the object whose method is called.
            if (const auto s = weak.lock()) s->controls().changeRange(range);
        });
    SegmentControl range;
    range.id = controlId("range");
    range.label = "";
    range.control = std::move(segments);
    std::vector<AnyInspectorControl> controls{std::move(range)};
    if (showsFrames && singleFrame) {
        InputControl<int64_t> frame;
        frame.id = controlId("image_export_frame");
        frame.label = localized("frame");
        frame.style = LabelledInputStyle::singleLine();
        frame.value = [weak] {
            const auto s = weak.lock();
            return s ? s->exportSettings.imageExportFrame : int64_t(0);
        };
        frame.onValueChange = [weak](const int64_t& value) {
            const auto s = weak.lock();
            if (!s) return;
            // The number is stored as typed and then brought into range by clampFrames, before the
            // flags ask for a refresh; the field then reads back the clamped value.
            s->exportSettings.imageExportFrame = value;
            s->exportSettings.clampFrames();
            s->refreshFlags |= REFRESH_SETTINGS_CHANGED | REFRESH_FRAMES_CHANGED;
        };
        controls.emplace_back(std::move(frame));
    } else if (showsFrames) {
        DualInputControl<int64_t> frames;
        frames.id = controlId("frame_range");
        frames.leftLabel = localized("export.range.first_frame");
        frames.rightLabel = localized("export.range.last_frame");
        frames.leftValue = [weak] {
            const auto s = weak.lock();
            return s ? s->exportSettings.firstFrame : int64_t(0);
        };
        frames.rightValue = [weak] {
            const auto s = weak.lock();
            return s ? s->exportSettings.lastFrame : int64_t(0);
        };
        // Makes the handler for either field from a pointer to the method that applies the number.
        // The two sides so differ only in that method and add the same flags.
        const auto edit = [weak](void (Screen::ExportSettings::*choose)(int64_t)) {
            return [weak, choose](const int64_t& value) {
                const auto s = weak.lock();
                if (!s) return;
                (s->exportSettings.*choose)(value);
                s->refreshFlags |= REFRESH_SETTINGS_CHANGED | REFRESH_FRAMES_CHANGED;
            };
        };
        frames.onLeftValueChange = edit(&Screen::ExportSettings::chooseFirstFrame);
        frames.onRightValueChange = edit(&Screen::ExportSettings::chooseLastFrame);
        controls.emplace_back(std::move(frames));
    }
    return titled("export.range", std::move(controls));
}

// Applies a typed width or height and, with the ratio kept, works out the other side from the size
// before the edit. From 1000 by 400, a width of 301 gives a ratio of 2.5 and a height of 120.4,
// cut to 120.
void ExportControlGroups::changeResolutionSide(int64_t value, bool width) {
    // Copied before anything is set: the ratio has to come from the previous size, and
    // setResolution would already have replaced one of its sides.
    const Resolution old = mScreen.exportSettings.resolution();
    const int64_t side = std::clamp(value, Resolution::minValue, Resolution::maxValue);
    mScreen.exportSettings.setResolution(width ? Resolution{side, old.height} : Resolution{old.width, side});
    mScreen.refreshFlags |= REFRESH_SETTINGS_CHANGED;
    if (mScreen.exportSettings.keepResolutionAspectRatio) {
        const float ratio = float(old.width) / float(old.height);
        const float derived = width ? float(side) / ratio : ratio * float(side);
        // The fraction is cut off, not rounded, and the derived side is then held between 1 and
        // the maximum. If the maximum cuts it, the typed side stays as it is, so the result no
        // longer has the old ratio.
        const int64_t other = std::clamp(int64_t(std::trunc(derived)), int64_t(1), Resolution::maxValue);
        mScreen.exportSettings.setResolution(width ? Resolution{side, other} : Resolution{other, side});
        mScreen.refreshFlags |= REFRESH_SETTINGS_CHANGED;
    }
    mScreen.refreshFlags |= REFRESH_RESOLUTION_CHANGED;
}

InspectorControlGroup ExportControlGroups::makeResolutionGroup() {
    const std::weak_ptr<Screen> weak = screenPointer();
    DualInputControl<int64_t> size;
    size.id = controlId("resolution");
    size.leftLabel = localized("property.width");
    size.rightLabel = localized("property.height");
    size.leftValue = [weak] {
        const auto s = weak.lock();
        return s ? s->exportSettings.resolution().width : int64_t(0);
    };
    size.rightValue = [weak] {
        const auto s = weak.lock();
        return s ? s->exportSettings.resolution().height : int64_t(0);
    };
    // Both fields call the same method, and the boolean tells it which side was typed. With the
    // ratio kept, an edit of one field also changes what the other reads.
    size.onLeftValueChange = [weak](const int64_t& w) {
        if (const auto s = weak.lock()) s->controls().changeResolutionSide(w, true);
    };
    size.onRightValueChange = [weak](const int64_t& h) {
        if (const auto s = weak.lock()) s->controls().changeResolutionSide(h, false);
    };
    // The fields get the same limits that changeResolutionSide clamps a typed side to; change them
    // together.
    size.leftRange = size.rightRange = {Resolution::minValue, Resolution::maxValue};
    ToggleControl aspect = toggle(
        "fixed_aspect", "export.resolution.keep_aspect_ratio",
        [weak] {
            const auto s = weak.lock();
            return s && s->exportSettings.keepResolutionAspectRatio;
        },
        [weak](bool on) {
            const auto s = weak.lock();
            if (!s) return;
            // Turning this on leaves the size as it is. The ratio is not remembered either: the
            // next edit takes it from the size at that time.
            s->exportSettings.keepResolutionAspectRatio = on;
            s->refreshFlags |= REFRESH_SETTINGS_CHANGED;
        });
    // The resampling choice is written to the stored settings. Its edit also adds the resolution
    // flag, as a change of size does.
    DropdownControl behaviour = enumDropdown<ExportResamplingBehaviour>(
        "upscaling_strategy", "export.resolution.render_behaviour",
        {ExportResamplingBehaviour::standard, ExportResamplingBehaviour::nearest,
         ExportResamplingBehaviour::nearestWithSharpVectors},
        &localizationKey,
        [weak] {
            const auto stored = storedOf(weak);
            return stored ? stored->renderBehaviour : ExportResamplingBehaviour::standard;
        },
        [weak](ExportResamplingBehaviour b) {
            editStored(weak, [b](PersistentExportSettings& s) { s.renderBehaviour = b; },
                       REFRESH_SETTINGS_CHANGED | REFRESH_RESOLUTION_CHANGED);
        });
    return titled("property.resolution", {std::move(size), std::move(aspect), std::move(behaviour)});
}

InspectorControlGroup ExportControlGroups::makeFpsGroup(bool gif) {
    const std::weak_ptr<Screen> weak = screenPointer();
    SliderControl fps;
    fps.id = controlId("fps");
    fps.label = localized("fps");
    fps.min = 1;
    fps.max = 60;
    fps.format = fpsValueFormat();
    fps.labelFont = theme::sized(theme::fontPrimarySemibold(), 16);
    fps.disabledIf = [] { return false; };
    // The slider rounds to whole frames while it is moved. The change handler below doesn't round
    // by itself, so this remapping is what gives whole rates.
    fps.configure = [](Slider& slider) { slider.valueRemapping = [](float v) { return std::round(v); }; };
    fps.current = [weak] {
        const auto s = weak.lock();
        return s ? s->exportSettings.fps : 0.0f;
    };
    fps.onChange = [weak](const ContinuousValue<float>& value) {
        const auto s = weak.lock();
        if (!s) return;
        // NaN is caught first because std::clamp would hand it back unchanged. Other values are
        // held to the slider's limits: 72 becomes 60 and 0.4 becomes 1.
        s->exportSettings.fps = std::isnan(value.currentValue) ? 1.0f : std::clamp(value.currentValue, 1.0f, 60.0f);
        s->refreshFlags |= REFRESH_SETTINGS_CHANGED;
    };
    std::vector<AnyInspectorControl> controls{std::move(fps)};
    if (gif) {
        // What the GIF really plays at: its delay is stored in whole hundredths, truncated.
        InputControl<std::string> rate;
        rate.id = GUID();
        rate.label = localized("export.gif.effective_fps");
        rate.style = LabelledInputStyle::singleLinePlain();
        // Reads the same field that the slider writes, so the two rows stay in step without a
        // handler between them.
        rate.value = [weak] {
            const auto s = weak.lock();
            return s ? effectiveGifRateText(s->exportSettings.fps) : std::string();
        };
        controls.emplace_back(std::move(rate));
    }
    return InspectorControlGroup(std::move(controls));
}

// Returns an untitled group with the transparency toggle and, when both encoders are there, the
// choice of codec. With only one of them there is no dropdown, just the toggle.
InspectorControlGroup ExportControlGroups::makeTransparencyGroup(bool supportsHEVCWithAlpha, bool supportsProRes4444) {
    const std::weak_ptr<Screen> weak = screenPointer();
    // Whether the stored file type is a MOV; false when gone.
    const auto isMov = [weak] {
        const auto stored = storedOf(weak);
        return stored && stored->videoFileType == ExportVideoFileType::mov;
    };
    // The toggle reads as off for any file type but MOV, whatever was chosen. The choice itself
    // isn't cleared here.
    ToggleControl alpha = toggle(
        "include_alpha", "export.include_transparency",
        [weak, isMov] {
            const auto s = weak.lock();
            return s && isMov() && s->exportSettings.includeTransparency();
        },
        [weak](bool on) {
            const auto s = weak.lock();
            if (!s) return;
            s->exportSettings.setIncludeTransparency(on);
            s->refreshFlags |= REFRESH_SETTINGS_CHANGED | REFRESH_TRANSPARENCY_CHANGED;
        });
    // Replaces the constant from toggle(). The condition is evaluated on each call, so a change of
    // the stored file type takes effect without rebuilding the group.
    alpha.disabledIf = [isMov] { return !isMov(); };
    std::vector<AnyInspectorControl> controls{std::move(alpha)};
    if (supportsHEVCWithAlpha && supportsProRes4444) {
        DropdownControl codec = enumDropdown<ExportVideoCodec>(
            "alpha_codec", "property_group.codec",
            {ExportVideoCodec::h264, ExportVideoCodec::h265, ExportVideoCodec::proRes4444}, &localizationKey,
            [weak] {
                const auto s = weak.lock();
                return s ? s->exportSettings.videoCodec() : ExportVideoCodec::h264;
            },
            [weak](ExportVideoCodec c) {
                const auto s = weak.lock();
                if (!s) return;
                s->exportSettings.setVideoCodec(c);
                s->refreshFlags |= REFRESH_SETTINGS_CHANGED | REFRESH_TRANSPARENCY_CHANGED;
            });
        // The codec can be chosen only while all three hold: the screen exists, transparency is on
        // and the file type is MOV. Turning transparency off therefore disables this control too.
        codec.disabledIf = [weak, isMov] {
            const auto s = weak.lock();
            return !(s && s->exportSettings.includeTransparency() && isMov());
        };
        controls.emplace_back(std::move(codec));
    }
    return InspectorControlGroup(std::move(controls));
}

AnyInspectorControl ExportControlGroups::makeJPEGQualitySlider() {
    const std::weak_ptr<Screen> weak = screenPointer();
    SliderControl quality;
    quality.id = controlId("jpeg_quality");
    quality.label = localized("export.quality");
    quality.min = 0;
    quality.max = 1;
    quality.format = percentFormat();
    quality.labelFont = theme::sized(theme::fontPrimarySemibold(), 16);
    // Missing stored settings disable the slider as well, since there would be nowhere to keep its
    // value.
    quality.disabledIf = [weak] {
        const auto stored = storedOf(weak);
        return !stored || stored->imageFileType != ExportImageFileType::jpeg;
    };
    // For an image type other than JPEG the slider shows 100%, but the stored quality is not
    // touched and shows again once JPEG is chosen.
    quality.current = [weak] {
        const auto stored = storedOf(weak);
        return stored && stored->imageFileType == ExportImageFileType::jpeg ? stored->jpegQuality : 1.0f;
    };
    quality.onChange = [weak](const ContinuousValue<float>& value) {
        // Limited before it is stored: 1.3 becomes 1, while -0.2 and NaN become 0.
        const float q = clampedUnit(value.currentValue);
        editStored(weak, [q](PersistentExportSettings& s) { s.jpegQuality = q; },
                   REFRESH_SETTINGS_CHANGED | REFRESH_JPEG_QUALITY_CHANGED);
    };
    return quality;
}

AnyInspectorControl ExportControlGroups::makeAntialiasingDropdown() {
    const std::weak_ptr<Screen> weak = screenPointer();
    // The cases are listed from best to none, and that is the order of the items. High is shown
    // when there are no stored settings; it is a display fallback and isn't written anywhere.
    return enumDropdown<ExportAntialiasingQuality>(
        "aa_quality", "export.aa_quality",
        {ExportAntialiasingQuality::best, ExportAntialiasingQuality::high, ExportAntialiasingQuality::medium,
         ExportAntialiasingQuality::low, ExportAntialiasingQuality::none},
        &localizationKey,
        [weak] {
            const auto stored = storedOf(weak);
            return stored ? stored->aaQuality : ExportAntialiasingQuality::high;
        },
        [weak](ExportAntialiasingQuality q) {
            editStored(weak, [q](PersistentExportSettings& s) { s.aaQuality = q; },
                       REFRESH_SETTINGS_CHANGED | REFRESH_ANTIALIASING_CHANGED);
        });
}

AnyInspectorControl ExportControlGroups::makeGifBitDepthSlider() {
    const std::weak_ptr<Screen> weak = screenPointer();
    SliderControl depth;
    depth.id = controlId("gif_bit_depth");
    depth.label = localized("export.bit_depth");
    depth.min = 1;
    depth.max = 16;
    AbsoluteFloatFormatOptions options;
    options.decimals = 0;
    depth.format = std::make_shared<AbsoluteFloatFormat>(options);
    depth.disabledIf = [] { return false; };
    // Two different fallbacks: 1 when the screen is gone, and 16, the top of the slider, when the
    // screen is there without stored settings.
    depth.current = [weak] {
        const auto s = weak.lock();
        if (!s) return 1.0f;
        const auto stored = storedOf(weak);
        return stored ? float(stored->gifBitDepth) : 16.0f;
    };
    depth.onChange = [weak](const ContinuousValue<float>& value) {
        // Truncated toward zero; NaN is below every depth.
        const float v = value.currentValue;
        // The limits are tested before the conversion, so the cast sees only values from 1 up to
        // 16. A 7.9 gives 7, 16.5 gives 16 and 0.3 gives 1; NaN fails both comparisons and also
        // gives 1.
        const int64_t bits = v >= 16 ? 16 : v >= 1 ? int64_t(std::trunc(v)) : 1;
        editStored(weak, [bits](PersistentExportSettings& s) { s.gifBitDepth = bits; },
                   REFRESH_SETTINGS_CHANGED | REFRESH_GIF_QUALITY_CHANGED);
    };
    return depth;
}

AnyInspectorControl ExportControlGroups::makeDitheringToggle() {
    const std::weak_ptr<Screen> weak = screenPointer();
    // Adds the same quality flag as the bit depth, since either one changes how the GIF's colours
    // come out.
    return toggle(
        "dithering_enabled", "export.dithering",
        [weak] {
            const auto stored = storedOf(weak);
            return stored && stored->ditheringEnabled;
        },
        [weak](bool on) {
            editStored(weak, [on](PersistentExportSettings& s) { s.ditheringEnabled = on; },
                       REFRESH_SETTINGS_CHANGED | REFRESH_GIF_QUALITY_CHANGED);
        });
}

AnyInspectorControl ExportControlGroups::makeGifAlphaThresholdSlider() {
    const std::weak_ptr<Screen> weak = screenPointer();
    SliderControl threshold;
    threshold.id = controlId("gif_transparency_threshold");
    threshold.label = localized("export.gif_alpha_threshold");
    threshold.min = 0;
    threshold.max = 1;
    threshold.format = percentFormat();
    threshold.disabledIf = [] { return false; };
    threshold.current = [weak] {
        const auto stored = storedOf(weak);
        return stored ? stored->gifAlphaThreshold : 0.0f;
    };
    threshold.onChange = [weak](const ContinuousValue<float>& value) {
        const float t = clampedUnit(value.currentValue);
        // The preview renders once, at the end of a drag (a cancelled drag is not an end).
        const bool ended = value.state == ContinuousInputState::ended;
        // Each step of a drag is stored, so the row keeps up with the finger, but the quality flag
        // is added only for the ended state. The bit depth slider differs: it adds that flag on
        // every change.
        editStored(weak, [t](PersistentExportSettings& s) { s.gifAlphaThreshold = t; },
                   REFRESH_SETTINGS_CHANGED | (ended ? REFRESH_GIF_QUALITY_CHANGED : 0));
    };
    return threshold;
}

InspectorControlGroup ExportControlGroups::makeResetGroup() {
    const std::weak_ptr<Screen> weak = screenPointer();
    ButtonControl reset;
    reset.id = GUID();
    reset.label = localized("editor.reset");
    reset.backgroundColor = theme::colors().foreground.withAlphaComponent(0.05);
    reset.tintColor = theme::colors().foreground.withAlphaComponent(0.9);
    reset.iconTitleSpacing = 0;
    // Resetting is left to the screen, which owns the settings; this closure neither changes a
    // value nor adds a flag.
    reset.onPress = [weak] {
        if (const auto s = weak.lock()) s->resetExportSettings();
    };
    return InspectorControlGroup({std::move(reset)});
}

std::vector<InspectorControlGroup> ExportControlGroups::makeProjectInfoGroups() {
    const std::weak_ptr<Screen> weak = screenPointer();
    // Follows the screen to its editor and the editor to its project, and gives null as soon as
    // one link is missing. It returns a shared pointer, so the project stays alive while a row's
    // text is made.
    const auto projectOf = [weak]() -> std::shared_ptr<Project> {
        const auto s = weak.lock();
        const auto editor = s ? s->animationEditor.lock() : nullptr;
        return editor ? editor->project() : nullptr;
    };
    // A read-only row whose text comes from the project; empty when the screen or editor is gone.
    const auto row = [&](const char* labelKey, std::function<std::string(Screen&, Project&)> text) {
        // The text functions take plain references. That holds because the value closure keeps
        // strong pointers to both the screen and the project until the call returns.
        InputControl<std::string> r;
        r.id = GUID();
        r.label = localized(labelKey);
        r.style = LabelledInputStyle::singleLinePlain();
        r.value = [weak, projectOf, text = std::move(text)] {
            const auto s = weak.lock();
            const auto project = projectOf();
            return s && project ? text(*s, *project) : std::string();
        };
        return r;
    };
    // Read once, while building: it decides whether the name can be edited and whether the size
    // row exists. The texts of the name and count rows test the subset again on each read.
    const bool withSubset = mScreen.projectResourcesSubset != nullptr;

    InputControl<std::string> name = row("project_info.name", [](Screen& s, Project& project) {
        return s.projectResourcesSubset ? s.exportSettings.name : project.name();
    });
    // Only a subset's name can be edited, and it goes to the export settings. For a whole project
    // the row shows the project's own name and has no handler, so nothing here renames the
    // project.
    if (withSubset)
        name.onValueChange = [weak](const std::string& text) {
            const auto s = weak.lock();
            if (!s) return;
            s->exportSettings.name = text;
            s->refreshFlags |= REFRESH_SETTINGS_CHANGED;
        };
    std::vector<AnyInspectorControl> info{std::move(name)};
    info.emplace_back(row("property.resolution", [](Screen&, Project& project) {
        return std::to_string(project.resolution().width) + " x " + std::to_string(project.resolution().height) + "px";
    }));
    info.emplace_back(row("project_info.fps", [](Screen&, Project& project) { return fpsValueFormat()->format(project.fps()); }));
    // The size is that of the whole project folder, which would be wrong for a subset, so the row
    // is left out there. The folder is measured on every read of the row; nothing is cached here.
    if (!withSubset)
        info.emplace_back(row("project_info.size", [](Screen&, Project& project) {
            return projectSizeText(FileIO::getSizeOfDirectory(ProjectPaths::projectFolderPath(project.id())));
        }));

    // Counts: the subset's, else the project's live resources (its scenes are not counted as animations).
    const auto deletedOf = [](Project& project) {
        // Gives an empty set for a project without resources, so that callers needn't treat that
        // case apart.
        return project.resources() ? project.resources()->deletedResourceIds.value() : std::unordered_set<GUID>{};
    };
    std::vector<AnyInspectorControl> counts;
    // A subset always reads 0 scenes, whatever the project holds.
    counts.emplace_back(row("project_info.scene_count", [](Screen& s, Project& project) {
        return s.projectResourcesSubset ? std::string("0") : std::to_string(project.scenes().size());
    }));
    counts.emplace_back(row("project_info.animation_count", [deletedOf](Screen& s, Project& project) {
        if (s.projectResourcesSubset) return std::to_string(s.projectResourcesSubset->animations.value().size());
        if (!project.resources()) return std::string("0");
        // Scenes are in the animation set too, so they are taken off: 12 live animations with 3
        // scenes give 9. Both counts are made signed first, because an unsigned subtraction would
        // wrap round if it went below zero.
        const int64_t n = int64_t(liveCount(project.resources()->animations, deletedOf(project))) - int64_t(project.scenes().size());
        return std::to_string(n);
    }));
    // A subset is counted in full, without looking at the deleted ids; those are applied only to
    // the project's own resources. The audio row follows the same rule.
    counts.emplace_back(row("project_info.video_count", [deletedOf](Screen& s, Project& project) {
        if (s.projectResourcesSubset) return std::to_string(s.projectResourcesSubset->videos.value().size());
        return project.resources() ? std::to_string(liveCount(project.resources()->videos, deletedOf(project))) : std::string("0");
    }));
    counts.emplace_back(row("project_info.audio_count", [deletedOf](Screen& s, Project& project) {
        if (s.projectResourcesSubset) return std::to_string(s.projectResourcesSubset->audioClips.value().size());
        return project.resources() ? std::to_string(liveCount(project.resources()->audioClips, deletedOf(project)))
                                   : std::string("0");
    }));
    // The counts go in a second group without a title, so they follow the project's details under
    // the one heading.
    return {titled("project_info", std::move(info)), InspectorControlGroup(std::move(counts))};
}

}  // namespace pemlark
