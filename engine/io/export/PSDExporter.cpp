/*
 * Exports clips either as a single layered document or as a ZIP archive holding one document per
 * frame of a range. The entry point copies the settings into a coroutine, which picks the clips,
 * chooses between the two forms and hands each document to one shared writing step. Outcomes
 * travel through shared status objects that the awaiting coroutine reads once the awaited task is
 * done. The progress object carries cancellation as well as the completed fraction, so its nested
 * ranges have to be popped on each way out of the sequence.
 */
#include "engine/io/export/PSDExporter.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/io/export/ExportQueue.hpp"
#include "engine/io/export/ExportRange.hpp"
#include "engine/io/export/ImageSequenceExporter.hpp"
#include "engine/io/export/PSDDocumentExport.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/storage/Zip.hpp"
#include "platform/foundation/FileHandle.hpp"

#include <string>

namespace pemlark {
namespace {

// Holds its own copies of the paths and a share of the relay, so the work on the export queue
// refers to nothing in the coroutine that started it.
struct ZipPSDFolder {
    std::filesystem::path folder, archive;
    std::shared_ptr<ExportProgressRelay> relay;
    Status operator()() const { return Zip::zip(folder, archive, true, relay->progress()); }
};

// One document at url, written under its partial name and renamed when complete; nothing is left
// under either name when it fails. The failure names the file and what failed; the caller logs it.
dispatch::MainTask writePSDFile(std::filesystem::path url, PSDDocumentRequest request, ExportContext context,
                                std::shared_ptr<Status> outcome) {
    *outcome = Status{};
    // Capturing url by reference holds across the awaits because a by-value parameter lives in the
    // coroutine frame. The error code is passed through, so a cancelled document is still reported
    // as cancelled.
    const auto failure = [&url](ErrorCode code, const std::string& message) {
        return Error(code, "PSD export: " + url.string() + ": " + message);
    };
    // Beside the final file, hidden, under a name of this writer's own.
    (void)FileIO::createAllIntermediateDirectories(url);
    Result<PartialFile> opened = createPartialFileBeside(url);
    if (!opened) {
        *outcome = failure(ErrorCode::writeFailed, "opening: " + opened.error().message);
        co_return;
    }
    // The path is copied out before the handle is moved into shared ownership, which the document
    // writer shares while it runs.
    const std::filesystem::path partial = opened->path;
    const auto file = std::make_shared<FileHandle>(std::move(opened->handle));
    const dispatch::MainTask writing = writePSDDocument(file, std::move(request), context, outcome);
    co_await writing;
    // The order is sync, close, then rename, so the final name appears only after the content was
    // synced without error. The close happens on failure too, ahead of the deletion below.
    if (outcome->ok())
        if (const Status synced = file->sync(); !synced) *outcome = Error(ErrorCode::writeFailed, synced.error().message);
    (void)file->close();
    if (outcome->ok())
        if (const Status moved = FileIO::move(partial, url); !moved)
            *outcome = Error(ErrorCode::writeFailed, "renaming it when complete: " + moved.error().message);
    if (!outcome->ok()) {
        *outcome = failure(outcome->error().code, outcome->error().message);
        (void)FileIO::deleteFile(partial);
        if (FileIO::fileExists(url)) (void)FileIO::deleteFile(url);
    }
}

// Takes the frames as arguments rather than from the settings: a sequence passes the same frame
// three times, a single document the whole range. embeddingClips stays empty, since a document
// started here is embedded in no other.
PSDDocumentRequest requestOf(const PSDExportSettings& settings, std::vector<std::shared_ptr<AnimationClip>> clips,
                             std::optional<int64_t> first, std::optional<int64_t> last, int64_t staticFrame) {
    PSDDocumentRequest request;
    request.clips = std::move(clips);
    request.exportAllScenes = settings.range == ExportClipRange::allScenes;
    request.firstFrame = first;
    request.lastFrame = last;
    request.frameForStaticExport = staticFrame;
    request.hasRealMergedImageData = true;
    request.options = settings.psdExportOptions;
    request.aaQuality = settings.aaQuality;
    return request;
}

dispatch::MainTask exportPSDSequence(PSDExportSettings settings, ExportContext context,
                                     std::vector<std::shared_ptr<AnimationClip>> clips,
                                     std::shared_ptr<ExportResult> result) {
    Progress& progress = *context.progress;
    const std::filesystem::path folder = makeExportFolderURL(settings.name, "zip");
    const std::filesystem::path archive = makeExportFileURL(settings.name, "zip");
    const size_t nameLimit = FileIO::fileNameLimit(folder);
    // Two levels are opened: the outer one gives the documents the run up to 0.8 and leaves the
    // rest to zipping, the inner one divides that share among the frames. An exit from the loop
    // must therefore pop twice.
    progress.beginLocalRanges(std::nullopt);
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.8f});
    progress.beginLocalRanges(std::nullopt);
    // Both ends are included: frames 10 to 13 make 4 documents.
    const int64_t count = settings.lastFrame - settings.firstFrame + 1;
    const auto outcome = std::make_shared<Status>();
    for (int64_t frame = settings.firstFrame; frame <= settings.lastFrame; ++frame) {
        // Catches a cancel between documents; one that arrives while a document is being written
        // comes back through outcome instead.
        if (progress.isCancelled()) {
            progress.popLocalRange();
            progress.popLocalRange();
            *result = {Error(ErrorCode::cancelled, "PSD export: cancelled")};
            co_return;
        }
        const std::filesystem::path url =
            folder / PSDExporter::sequenceMemberName(settings.name, frame, settings.firstFrame, settings.lastFrame, nameLimit);
        // For frames 10 to 13, frame 12 is the third of four, so its range ends at the fraction
        // for 3 of 4.
        progress.setNextLocalRange(std::nullopt, std::nullopt,
                                   Progress::Until{exportProgressFraction(double(frame - settings.firstFrame + 1),
                                                                          double(count))});
        // The clips are copied for each frame because the next one needs them again. Sharing one
        // outcome works since writePSDFile resets it at its start.
        const dispatch::MainTask writing =
            writePSDFile(url, requestOf(settings, clips, frame, frame, frame), context, outcome);
        co_await writing;
        if (!outcome->ok()) {
            // One failed document discards the finished ones as well: no archive is made from part
            // of the range.
            FileIO::printIfFailed(FileIO::deleteFile(folder));
            progress.popLocalRange();
            progress.popLocalRange();
            *result = {outcome->error()};
            co_return;
        }
    }
    // Closes only the per-frame level, so the range set next belongs to the outer level and runs
    // from 0.8 to 1.
    progress.popLocalRange();
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{1.0f});
    const auto relay = std::make_shared<ExportProgressRelay>(context.progress);
    auto zipping = onExportQueue(ZipPSDFolder{folder, archive, relay});
    const Status zipped = co_await zipping;
    progress.popLocalRange();
    if (!zipped) {
        // A cancel that stopped the ZIP writer is the run's cancel.
        const ErrorCode code = zipped.error().code == ErrorCode::cancelled ? ErrorCode::cancelled : ErrorCode::writeFailed;
        *result = {Error(code, "PSD export: " + archive.string() + ": " + zipped.error().message)};
        co_return;
    }
    progress.setValue(1);
    *result = {archive};
}

dispatch::MainTask runPSDExport(PSDExportSettings settings, ExportContext context, std::shared_ptr<ExportResult> result) {
    co_await dispatch::yield();
    std::vector<std::shared_ptr<AnimationClip>> clips =
        clipsToExport(settings.range, *context.engine, *context.project, context.clips);
    // Null clips go before the emptiness check, so a list of nothing but nulls ends as
    // nothingToExport.
    std::erase(clips, nullptr);
    if (clips.empty()) {
        *result = {Error(ErrorCode::nothingToExport, "PSD export: nothing to export")};
        co_return;
    }
    if (settings.psdExportOptions.mode == PSDExportMode::psdSequence) {
        // settings, clips and result are given away or shared here, and the return below keeps the
        // single-document path from using the moved values.
        const dispatch::MainTask sequence = exportPSDSequence(std::move(settings), context, std::move(clips), result);
        co_await sequence;
        co_return;
    }
    const std::filesystem::path url = makeExportFileURL(settings.name, "psd");
    const auto outcome = std::make_shared<Status>();
    const dispatch::MainTask writing = writePSDFile(
        url, requestOf(settings, std::move(clips), settings.firstFrame, settings.lastFrame, settings.frameForStaticExport),
        context, outcome);
    co_await writing;
    *result = outcome->ok() ? ExportResult{url} : ExportResult{outcome->error()};
}

}  // namespace

// The settings are passed by value into a free coroutine, so the running export doesn't depend on
// this exporter staying alive.
dispatch::MainTask PSDExporter::export_(ExportContext context, std::shared_ptr<ExportResult> result) const {
    return runPSDExport(settings(), std::move(context), std::move(result));
}

RenderedExportContentInfo PSDExporter::renderPreview(const ExportPreviewContext& context, RenderQueue& queue) const {
    ExportPreviewComposition composition;
    composition.range = settings().range;
    composition.resolution = context.project ? context.project->resolution() : Resolution{};
    composition.background = RGBAColor::clear;
    composition.resampling = ExportResamplingBehaviour::standard;
    // Uses the same rule as the document, so the preview shows effects exactly when the export
    // renders them.
    composition.effects = psdRendersEffects(settings().psdExportOptions);
    return renderExportPreview(context, composition, queue);
}

std::string PSDExporter::sequenceMemberName(std::string_view name, int64_t frame, int64_t firstFrame, int64_t lastFrame,
                                            size_t limit) {
    // Numbers count from 1 within the range, not from the clip's start: frame 12 of 10 to 13 is
    // numbered 3, padded with regard to the total of 4.
    const std::string suffix =
        "_" + ImageSequenceExporter::paddedNumber(frame - firstFrame + 1, lastFrame - firstFrame + 1) + ".psd";
    return FileIO::fittedFileName(FileIO::sanitized(name), suffix, limit);
}

}  // namespace pemlark
