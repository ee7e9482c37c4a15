// The export screen's choices of a visit: the clip's facts, the scenes laid end to end, the
// frames kept inside the range (and following the project changed under the screen), the
// project's resolution, audio, transparency and codec, the reset and the audio check.
#include "engine/ui/export/ExportViewController.hpp"

#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/EditStateEdits.hpp"
#include "engine/editor/commands/ResourceSubset.hpp"
#include "engine/io/export/VideoExporter.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/ui/ScreensEngine.hpp"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace pemlark {
namespace {

using Screen = ExportViewController;

// Locks the weak links one after another, from the screen to its editor to the editor's project,
// and gives null as soon as one of them is gone. The returned pointer keeps the project alive for
// the caller, so hold it while reading from the project.
std::shared_ptr<Project> projectOf(const std::weak_ptr<Screen>& screen) {
    const auto s = screen.lock();
    const auto editor = s ? s->animationEditor.lock() : nullptr;
    return editor ? editor->project() : nullptr;
}

// Changes the project's choices, made empty first when it has none; nothing without a project.
void changeStored(const std::weak_ptr<Screen>& screen, const std::function<void(PerProjectExportSettings&)>& change) {
    const auto project = projectOf(screen);
    if (!project) return;
    // The change runs on a copy, and the whole record is then handed back through
    // setProjectExportSettings; fields the callback leaves alone keep their stored values.
    PerProjectExportSettings settings = project->editState().exportSettings.value_or(PerProjectExportSettings{});
    change(settings);
    setProjectExportSettings(*project, std::move(settings));
}

// Gives a pointer into the project's edit state, or null when there is no project or nothing is
// stored. The hold on the project ends on return and a later write may replace the record, so read
// it at once and fetch it again after a write.
const PerProjectExportSettings* stored(const std::weak_ptr<Screen>& screen) {
    const auto project = projectOf(screen);
    return project && project->editState().exportSettings ? &*project->editState().exportSettings : nullptr;
}

int64_t lastVisibleFrame(AnimationClip& clip, const ScreensEngine& engine) {
    return clip.getLastFrames(engine.resourceManager().get()).lastGloballyVisibleFrame;
}

// The size an export of the clip starts from: its camera's when it has one, else its own.
Resolution clipExportResolution(AnimationClip& clip) {
    // A camera id that leads to no camera layer falls through to the clip's own size.
    if (const std::optional<GUID>& camera = clip.data.cameraLayer)
        if (const auto layer = layerAs<CameraLayer>(clip.getLayer(*camera))) return layer->resolution;
    return clip.resolution;
}

// Stores the size together with the id of the clip it was taken for, which updateExportContext
// compares when it rebuilds the choices. Without a clips context the id is cleared, so the size
// then matches no clip and is taken afresh.
void storeResolution(const std::weak_ptr<Screen>& screen, Resolution resolution) {
    const auto s = screen.lock();
    changeStored(screen, [&](PerProjectExportSettings& p) {
        p.resolution = resolution;
        if (s && s->exportClipsContext) p.clipIdForResolution = s->exportClipsContext->currentClipHandle.id;
        else p.clipIdForResolution.reset();
    });
}

// The clip's facts and the scenes laid end to end, read from the project now; the clip (none when
// it cannot be had: nothing changed then) and the frame of the editor in the scenes.
std::shared_ptr<AnimationClip> readClipsContext(Screen& screen, std::optional<int64_t>& editorFrame) {
    const std::shared_ptr<AnimationEditor> editor = screen.animationEditor.lock();
    const std::shared_ptr<ScreensEngine> engine = screen.screensEngine();
    const std::optional<GUID>& currentClipId = screen.currentClipId;
    if (!editor || !engine || !currentClipId || !editor->project()) return nullptr;
    Project& project = *editor->project();
    AnimationClipManager& clips = *engine->animationClips();
    const std::shared_ptr<AnimationClip> clip = clips.get(AnimationClipHandle{*currentClipId}, project.id(), nullptr);
    if (!clip) return nullptr;
    const std::vector<AnimationClipHandle>& scenes = project.scenes();
    // Nothing returns early from here on, so the clip's facts and the scene ranges are renewed
    // together.
    screen.currentClipInfo = {
        std::any_of(scenes.begin(), scenes.end(), [&](const AnimationClipHandle& h) { return h.id == *currentClipId; }),
        clip->resolution, clip->data.fps, clipExportResolution(*clip)};

    ExportClipsContext context;
    context.currentClipHandle = AnimationClipHandle{*currentClipId};
    context.lengthOfCurrentClip = lastVisibleFrame(*clip, *engine);
    // The last frame laid so far; frames count from 1. Scenes of 10 and 5 frames give 1 to 10 and
    // 11 to 15, and with the editor at frame 3 of the second, editorFrame is 10 + 3 = 13.
    int64_t end = 0;
    editorFrame.reset();
    for (const AnimationClipHandle& scene : scenes) {
        const std::shared_ptr<AnimationClip> sceneClip = clips.get(scene, project.id(), nullptr);
        // A scene whose clip cannot be had takes up no frames: the next one starts right after the
        // last one found, and the list of ranges is shorter than the list of scenes.
        if (!sceneClip) continue;
        const int64_t length = lastVisibleFrame(*sceneClip, *engine);
        context.absoluteFrameRangesOfAllScenes.emplace_back(end + 1, end + length);
        // Compared by clip, so when one clip stands in the scenes twice the later place wins. When
        // the editor's clip is no scene, editorFrame stays empty.
        if (editor->currentClip() && editor->currentClip()->id() == sceneClip->id())
            editorFrame = end + project.editState().currentFrame;
        end += length;
    }
    screen.exportClipsContext = std::move(context);
    return clip;
}

}  // namespace

// --- ExportSettings -------------------------------------------------------------------------------

void Screen::ExportSettings::setRange(ExportClipRange range) {
    const ExportClipRange old = mRange;
    mRange = range;
    const auto s = vC.lock();
    // The two ranges of a clip outside the scenes may start from different sizes, so a real change
    // of range drops the stored one and resolution() answers with the new range's own. Setting the
    // same range again keeps it.
    if (s && !s->currentClipInfo.currentClipIsScene && range != old)
        if (const auto project = projectOf(vC); project && project->editState().exportSettings) {
            PerProjectExportSettings settings = *project->editState().exportSettings;
            settings.resolution.reset();
            setProjectExportSettings(*project, std::move(settings));
        }
    const auto [lo, hi] = s ? s->frameBounds(range) : std::pair<int64_t, int64_t>{1, 1};
    firstFrame = lo;
    lastFrame = hi;
    // Both ends now span the range and count as unchosen, so followProject moves them with the
    // project again. The clamp also brings imageExportFrame inside the new bounds.
    firstFrameChosen = lastFrameChosen = false;
    clampFrames();
}

// A stored size wins over everything; without one the answer is read live, from the project for
// all scenes and from the clip for a single clip. With the screen gone it is 1 by 1, so callers
// never get an empty size from the fallback.
Resolution Screen::ExportSettings::resolution() const {
    const auto s = vC.lock();
    if (!s) return {1, 1};
    if (const PerProjectExportSettings* p = stored(vC); p && p->resolution) return *p->resolution;
    if (mRange == ExportClipRange::allScenes) {
        const auto project = projectOf(vC);
        return project ? project->resolution() : Resolution{1, 1};
    }
    return s->currentClipInfo.currentClipResolution;
}

void Screen::ExportSettings::setResolution(Resolution resolution) {
    storeResolution(vC, resolution);
    // Marks the size as picked during this visit, which keeps followProject from replacing it when
    // the clip's size changes. takeResolution stores the same way but leaves the mark alone.
    resolutionChosen = true;
}

void Screen::ExportSettings::takeResolution(Resolution resolution) { storeResolution(vC, resolution); }

bool Screen::ExportSettings::includeAudio() const {
    const PerProjectExportSettings* p = stored(vC);
    // Audio is on until it is turned off: no record and an unset field both count as true.
    // Transparency below has the opposite default.
    return !p || !p->includeAudio || *p->includeAudio;
}

void Screen::ExportSettings::setIncludeAudio(bool include) {
    changeStored(vC, [&](PerProjectExportSettings& p) { p.includeAudio = include; });
}

bool Screen::ExportSettings::includeTransparency() const {
    const PerProjectExportSettings* p = stored(vC);
    return p && p->includeTransparency && *p->includeTransparency;
}

void Screen::ExportSettings::setIncludeTransparency(bool include) {
    changeStored(vC, [&](PerProjectExportSettings& p) {
        p.includeTransparency = include;
        if (!include) return;
        // Transparency cannot stay with h264, so an unset codec or h264 becomes h265, and so does
        // proRes4444 where its export is not supported. Turning transparency off leaves the codec
        // stored; videoCodec() answers h264 then anyway.
        if (!p.videoCodec || *p.videoCodec == ExportVideoCodec::h264) p.videoCodec = ExportVideoCodec::h265;
        else if (*p.videoCodec == ExportVideoCodec::proRes4444 && !VideoExporter::isProRes4444ExportSupported())
            p.videoCodec = ExportVideoCodec::h265;
    });
}

ExportVideoCodec Screen::ExportSettings::videoCodec() const {
    const PerProjectExportSettings* p = stored(vC);
    const auto s = vC.lock();
    const auto engine = s ? s->screensEngine() : nullptr;
    const bool mov = engine && engine->preferences() &&
                     engine->preferences()->exportSettings().videoFileType == ExportVideoFileType::mov;
    // The stored codec counts only with transparency on and a mov file. A stored h265 with another
    // file type gives h264 here, yet stays stored and counts again once the type is mov.
    if (p && p->includeTransparency && *p->includeTransparency && mov && p->videoCodec) return *p->videoCodec;
    return ExportVideoCodec::h264;
}

void Screen::ExportSettings::setVideoCodec(ExportVideoCodec codec) {
    changeStored(vC, [&](PerProjectExportSettings& p) { p.videoCodec = codec; });
    // Fetched after the write above, which creates the record if there was none; null here means
    // there is no project.
    const PerProjectExportSettings* p = stored(vC);
    if (!p) return;
    const bool alpha = codec == ExportVideoCodec::h265 || codec == ExportVideoCodec::proRes4444;
    // Keeps transparency in step with the codec: h265 and proRes4444 turn it on, the others turn
    // it off. An unset choice stays unset for a codec without alpha, since unset already reads as
    // off.
    if (!p->includeTransparency) {
        if (alpha) setIncludeTransparency(true);
    } else if (*p->includeTransparency != alpha) {
        setIncludeTransparency(alpha);
    }
}

void Screen::ExportSettings::clampFrames() {
    const auto s = vC.lock();
    const auto [lo, hi] = s ? s->frameBounds(mRange) : std::pair<int64_t, int64_t>{1, 1};
    // The upper bound is raised to lo because std::clamp needs ordered bounds and an empty range
    // comes as 1 to 0. The first frame is settled before the last, which gives way to it: in 1 to
    // 20, a first frame of 15 and a last of 10 end as 15 and 15.
    firstFrame = std::clamp(firstFrame, lo, std::max(lo, hi));
    lastFrame = std::max(std::clamp(lastFrame, lo, std::max(lo, hi)), firstFrame);
    imageExportFrame = std::clamp(imageExportFrame, lo, std::max(lo, hi));
}

void Screen::ExportSettings::chooseFirstFrame(int64_t frame) {
    firstFrame = frame;
    // Set so that followProject leaves this end where it is, apart from clamping it, when the
    // project's length changes.
    firstFrameChosen = true;
    clampFrames();
}

void Screen::ExportSettings::chooseLastFrame(int64_t frame) {
    lastFrame = frame;
    lastFrameChosen = true;
    clampFrames();
}

// --- The screen -----------------------------------------------------------------------------------

std::pair<int64_t, int64_t> Screen::frameBounds(ExportClipRange range) const {
    if (!exportClipsContext) return {1, 1};
    if (range == ExportClipRange::allScenes) {
        // The ranges follow one another without gaps, so the first start and the last end bound
        // them all: 1 to 10 and 11 to 15 give 1 to 15.
        const auto& ranges = exportClipsContext->absoluteFrameRangesOfAllScenes;
        if (ranges.empty()) return {1, 1};
        return {ranges.front().first, ranges.back().second};
    }
    return {1, exportClipsContext->lengthOfCurrentClip};
}

// Starts the choices over from the project, on loading the screen and on a reset, where
// followProject keeps what was chosen. If the clip cannot be had, the earlier exportSettings stay.
void Screen::updateExportContext() {
    const std::shared_ptr<AnimationEditor> editor = animationEditor.lock();
    const std::shared_ptr<ScreensEngine> engine = screensEngine();
    if (!editor || !engine || !currentClipId || !editor->project()) return;
    Project& project = *editor->project();
    AnimationClipManager& clips = *engine->animationClips();
    projectResourcesSubset =
        selectedResources.empty() ? nullptr : exportResourceSubset(selectedResources, selectedFolders, project, clips);
    std::optional<int64_t> editorFrame;
    const std::shared_ptr<AnimationClip> clip = readClipsContext(*this, editorFrame);
    if (!clip) return;

    exportSettings = ExportSettings{};
    // Must come before setRange, which reaches the frame bounds and the project through this
    // pointer; without it the range would collapse to 1 to 1.
    exportSettings.vC = std::static_pointer_cast<ExportViewController>(shared_from_this());
    exportSettings.name = currentClipInfo.currentClipIsScene || !editor->currentClip() ? project.name()
                                                                                        : editor->currentClip()->name();
    // The frames span the range.
    exportSettings.setRange(currentClipInfo.currentClipIsScene ? ExportClipRange::allScenes : ExportClipRange::currentClip);

    const PerProjectExportSettings* p = stored(exportSettings.vC);
    // A stored size is kept only if it was taken for this very clip. One stored for another clip
    // is replaced by this clip's export size, through takeResolution, so that it still counts as
    // unchosen.
    if (!(p && p->resolution && p->clipIdForResolution == currentClipId)) {
        exportSettings.takeResolution(currentClipInfo.currentClipExportResolution);
        refreshFlags |= REFRESH_SETTINGS_CHANGED;
    }
    exportSettings.fps = clip->data.fps;
    exportSettings.imageExportFrame = editorFrame.value_or(project.editState().currentFrame);
    // setRange clamped before imageExportFrame was set, so the editor's frame needs its own pass.
    exportSettings.clampFrames();
}

// Rereads the clip and the scenes after an edit and keeps the choices: an unchosen end moves to
// the new bound, a chosen one is only clamped. With 1 to 20 grown to 1 to 30, an untouched last
// frame goes to 30 and a chosen 12 stays.
void followProject(Screen& screen) {
    // Copied before readClipsContext overwrites it, or the comparison below would find no change.
    const Resolution before = screen.currentClipInfo.currentClipExportResolution;
    std::optional<int64_t> editorFrame;
    if (!readClipsContext(screen, editorFrame)) return;
    Screen::ExportSettings& settings = screen.exportSettings;
    const auto [lo, hi] = screen.frameBounds(settings.range());
    if (!settings.firstFrameChosen) settings.firstFrame = lo;
    if (!settings.lastFrameChosen) settings.lastFrame = hi;
    settings.clampFrames();
    // A stored size the clip gave takes the clip's new one; one read live (none stored) follows anyway.
    const Resolution taken = screen.currentClipInfo.currentClipExportResolution;
    const PerProjectExportSettings* p = stored(settings.vC);
    if (!settings.resolutionChosen && taken != before && p && p->resolution) settings.takeResolution(taken);
    screen.refreshFlags |= Screen::REFRESH_SETTINGS_CHANGED | Screen::REFRESH_FRAMES_CHANGED | Screen::REFRESH_RESOLUTION_CHANGED;
}

void Screen::resetExportSettings() {
    const std::shared_ptr<AnimationEditor> editor = animationEditor.lock();
    if (!editor) return;
    // Cleared before updateExportContext runs, which would otherwise find the old size and keep
    // it.
    if (editor->project()) setProjectExportSettings(*editor->project(), std::nullopt);
    if (const std::shared_ptr<ScreensEngine> engine = screensEngine(); engine && engine->preferences()) {
        PersistentExportSettings fresh;
        // The open tab survives the reset, so that the preference still names the tab on show.
        fresh.exportTab = engine->preferences()->exportSettings().exportTab;
        engine->preferences()->setExportSettings(fresh);
    }
    updateExportContext();
    refreshFlags = REFRESH_ALL;
}

bool Screen::projectNeedsAudio() const {
    const std::shared_ptr<AnimationEditor> editor = animationEditor.lock();
    const std::shared_ptr<ScreensEngine> engine = screensEngine();
    if (!editor || !engine || !editor->project()) return false;
    const Project& project = *editor->project();
    AnimationClipManager& clips = *engine->animationClips();
    for (const AnimationClipHandle& scene : project.scenes())
        if (const auto clip = clips.get(scene, project.id(), nullptr); clip && clip->needsAudio(clips, project.id(), {}))
            return true;
    return false;
}

}  // namespace pemlark
