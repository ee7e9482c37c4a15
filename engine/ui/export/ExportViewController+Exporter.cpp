// The exporter of the selected tab, with the visit's choices and the stored settings filled in.
#include "engine/core/Preferences.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/io/export/GifExporter.hpp"
#include "engine/io/export/ImageExporter.hpp"
#include "engine/io/export/ImageSequenceExporter.hpp"
#include "engine/io/export/PSDExporter.hpp"
#include "engine/io/export/ProjectExporter.hpp"
#include "engine/io/export/VideoExporter.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/ui/ScreensEngine.hpp"
#include "engine/ui/export/ExportViewController.hpp"
#include "platform/foundation/Fatal.hpp"

#include <memory>
#include <optional>

namespace pemlark {

// Builds the exporter from a snapshot: each branch fills its own settings object and moves it into
// the exporter, so later changes on the screen do not reach a run already started.
// ExportRun::start relies on this by calling it before the progress screen is presented.
std::shared_ptr<const IExporter> ExportViewController::makeExporter() const {
    const std::shared_ptr<AnimationEditor> editor = animationEditor.lock();
    // The engine is looked up only while the editor lives. Without an editor, engine or
    // preferences, the stored half of the settings falls back to a default
    // PersistentExportSettings.
    const auto engine = editor ? screensEngine() : nullptr;
    const PersistentExportSettings stored =
        engine && engine->preferences() ? engine->preferences()->exportSettings() : PersistentExportSettings{};
    const ExportSettings& choice = exportSettings;
    const std::optional<GUID> tab = tabbedViewController ? tabbedViewController->selectedTabId() : std::nullopt;
    // With no tab selected every test is false, and control falls through to the fatal error at
    // the end.
    const auto is = [&](ExportTab t) { return tab && *tab == tabId(t); };

    if (is(ExportTab::video)) {
        VideoExportSettings s;
        s.name = choice.name;
        s.fileType = stored.videoFileType;
        s.range = choice.range();
        s.firstFrame = choice.firstFrame;
        s.lastFrame = choice.lastFrame;
        s.resolution = choice.resolution();
        s.resampling = stored.renderBehaviour;
        s.fps = choice.fps;
        // Audio, transparency and codec are asked of the visit's choices, while the file type
        // above comes from the stored preferences.
        s.includeAudio = choice.includeAudio();
        s.includeAlpha = choice.includeTransparency();
        s.codec = choice.videoCodec();
        s.aaQuality = stored.aaQuality;
        return std::make_shared<VideoExporter>(std::move(s));
    }
    if (is(ExportTab::gif)) {
        GifExportSettings s;
        s.name = choice.name;
        s.range = choice.range();
        s.firstFrame = choice.firstFrame;
        s.lastFrame = choice.lastFrame;
        s.resolution = choice.resolution();
        s.resampling = stored.renderBehaviour;
        // The rate as chosen on the slider, not the effective one that effectiveGifRateText
        // displays.
        s.fps = choice.fps;
        s.bitDepth = stored.gifBitDepth;
        s.dithering = stored.ditheringEnabled;
        s.alphaThreshold = stored.gifAlphaThreshold;
        s.aaQuality = stored.aaQuality;
        return std::make_shared<GifExporter>(std::move(s));
    }
    if (is(ExportTab::image)) {
        ImageExportSettings s;
        s.name = choice.name;
        s.fileType = stored.imageFileType;
        s.range = choice.range();
        // A still image takes the one chosen frame; first and last frame are not passed.
        s.frame = choice.imageExportFrame;
        s.resolution = choice.resolution();
        s.resampling = stored.renderBehaviour;
        s.jpegQuality = stored.jpegQuality;
        s.aaQuality = stored.aaQuality;
        return std::make_shared<ImageExporter>(std::move(s));
    }
    if (is(ExportTab::imageSequence)) {
        ImageSequenceExportSettings s;
        s.name = choice.name;
        s.fileType = stored.imageFileType;
        s.range = choice.range();
        s.firstFrame = choice.firstFrame;
        s.lastFrame = choice.lastFrame;
        s.resolution = choice.resolution();
        s.resampling = stored.renderBehaviour;
        s.jpegQuality = stored.jpegQuality;
        s.exportDrawingSequences = stored.exportDrawingSequences;
        s.aaQuality = stored.aaQuality;
        return std::make_shared<ImageSequenceExporter>(std::move(s));
    }
    if (is(ExportTab::psd)) {
        PSDExportSettings s;
        s.name = choice.name;
        s.range = choice.range();
        s.firstFrame = choice.firstFrame;
        s.lastFrame = choice.lastFrame;
        // Both the frame range and the still frame are handed over; nothing here decides between
        // them. No resolution or resampling is set for this format.
        s.frameForStaticExport = choice.imageExportFrame;
        s.psdExportOptions = stored.psdExportOptions;
        s.aaQuality = stored.aaQuality;
        return std::make_shared<PSDExporter>(std::move(s));
    }
    if (is(ExportTab::project)) {
        ProjectExportSettings s;
        // If the editor or its project has gone, projectId keeps its default and the exporter is
        // still made.
        if (editor && editor->project()) s.projectId = editor->project()->id();
        s.name = choice.name;
        s.resourceSubset = projectResourcesSubset;
        s.previewResampling = stored.renderBehaviour;
        return std::make_shared<ProjectExporter>(std::move(s));
    }
    // Reached with no selected tab or with an id that none of the branches matches, so a new
    // ExportTab needs a branch above. No return follows: fatalError is relied on not to come back.
    fatalError("Unknown export format!");
}

}  // namespace pemlark
