#include "engine/io/export/ImageSequenceExporter.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/ExportQueue.hpp"
#include "engine/io/export/ExportRange.hpp"
#include "engine/io/export/ImageExporter.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/storage/Zip.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <set>
#include <typeinfo>
#include <vector>

namespace pemlark {

namespace {

// One planned image of a per-drawing export.
struct DrawingExportItem {
    size_t clipIndex = 0;
    GUID drawingId;
    int64_t absoluteFrameInExportRange = 1;
    std::string exportFileName;
};

// The name itself when free, else the name, a blank and the first number from 2 that is free.
std::string uniqueName(const std::string& name, std::set<std::string>& taken) {
    std::string candidate = name;
    for (int64_t number = 2; taken.contains(candidate); ++number) candidate = name + " " + std::to_string(number);
    taken.insert(candidate);
    return candidate;
}

struct DrawingPlan {
    std::vector<std::string> clipFolders;
    std::vector<DrawingExportItem> items;
};

DrawingPlan planDrawings(const ImageSequenceExportSettings& settings, const std::vector<std::shared_ptr<AnimationClip>>& clips,
                         const ExportFrameRanges& ranges) {
    DrawingPlan plan;
    std::set<std::string> folders;
    const std::string_view extension = fileExtension(settings.fileType);
    for (size_t i = 0; i < clips.size(); ++i) {
        const AnimationClip& clip = *clips[i];
        plan.clipFolders.push_back(uniqueName(FileIO::sanitized(clip.name()), folders));
        if (i >= ranges.size()) continue;
        const int64_t lower = ranges[i].first;
        std::set<std::string> layerNames;
        for (const GUID& id : flatten(clip.data.animationLayerOrder, clip, false)) {
            const std::shared_ptr<BaseLayer> layer = clip.layers[id];
            if (!layer || typeid(*layer) != typeid(StandardAnimationLayer)) continue;
            const auto& animation = static_cast<const StandardAnimationLayer&>(*layer);
            if (!animation.visible || animation.isAudioLayer) continue;
            const std::string layerName = uniqueName(FileIO::sanitized(animation.name), layerNames);
            const int64_t count = int64_t(animation.drawings.size());
            for (int64_t k = 1; k <= count; ++k) {
                const std::shared_ptr<AnimationDrawing> drawing = clip.drawings[animation.drawings[size_t(k - 1)]];
                if (!drawing) continue;
                const int64_t first = drawing->start + lower - 1, last = drawing->end + lower - 1;
                if (first > settings.lastFrame || last < settings.firstFrame) continue;
                std::string file = layerName + "_" + ImageSequenceExporter::paddedNumber(k, count) + ".";
                file.append(extension);
                plan.items.push_back({i, drawing->id(), first, std::move(file)});
            }
        }
    }
    return plan;
}

struct ZipFolder {
    std::filesystem::path folder, archive;
    std::shared_ptr<ExportProgressRelay> relay;
    bool operator()() const { return Zip::zip(folder, archive, true, relay->progress()).ok(); }
};

// The images, then the archive. The progress's local ranges it opens are closed by the caller.
dispatch::MainTask writeSequence(ImageSequenceExportSettings settings, ExportContext context,
                                 std::shared_ptr<ExportResult> result, std::shared_ptr<int> openRanges) {
    Progress& progress = *context.progress;
    const std::string base = FileIO::sanitized(settings.name);
    const std::filesystem::path folder = exportsDirectory() / base;
    if (FileIO::fileExists(folder)) FileIO::printIfFailed(FileIO::deleteFile(folder));
    (void)FileIO::createAllIntermediateDirectories(folder / "");
    const std::filesystem::path archive = makeExportFileURL(settings.name, "zip");
    progress.beginLocalRanges(std::nullopt);
    ++*openRanges;
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.8f});
    progress.beginLocalRanges(std::nullopt);
    ++*openRanges;

    const std::string_view extension = fileExtension(settings.fileType);
    const auto image = std::make_shared<ExportResult>(Error::general("image sequence export: no image was written"));
    if (!settings.exportDrawingSequences) {
        const int64_t count = settings.lastFrame - settings.firstFrame + 1;
        for (int64_t frame = settings.firstFrame; frame <= settings.lastFrame; ++frame) {
            if (progress.isCancelled()) {
                *result = {Error(ErrorCode::cancelled, "image sequence export: cancelled")};
                co_return;
            }
            std::string file = base + "_" + ImageSequenceExporter::paddedNumber(frame - settings.firstFrame + 1, count) + ".";
            file.append(extension);
            progress.setNextLocalRange(std::nullopt, std::nullopt,
                                       Progress::Until{exportProgressFraction(double(frame - settings.firstFrame + 1),
                                                                              double(count))});
            const dispatch::MainTask writing = ImageExporter::exportImage(
                context, ImageSequenceExporter::imageSettings(settings, frame), std::nullopt, folder / file, image);
            co_await writing;
            if (!image->ok()) {
                *result = *image;
                co_return;
            }
        }
    } else {
        const std::vector<std::shared_ptr<AnimationClip>> clips =
            clipsToExport(settings.range, *context.engine, *context.project, context.clips);
        const DrawingPlan plan = planDrawings(settings, clips, frameRangesOf(settings.range, context.clips));
        const size_t n = plan.items.size();
        for (size_t j = 0; j < n; ++j) {
            if (progress.isCancelled()) {
                *result = {Error(ErrorCode::cancelled, "image sequence export: cancelled")};
                co_return;
            }
            const DrawingExportItem& item = plan.items[j];
            const std::filesystem::path url = folder / plan.clipFolders[item.clipIndex] / item.exportFileName;
            if (!FileIO::fileExists(url)) (void)FileIO::createDirectory(url.parent_path());
            progress.setNextLocalRange(std::nullopt, std::nullopt,
                                       Progress::Until{exportProgressFraction(double(j + 1), double(n))});
            const dispatch::MainTask writing = ImageExporter::exportImage(
                context, ImageSequenceExporter::imageSettings(settings, item.absoluteFrameInExportRange), item.drawingId,
                url, image);
            co_await writing;
            if (!image->ok()) {
                *result = *image;
                co_return;
            }
        }
    }
    progress.popLocalRange();
    --*openRanges;
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{1.0f});
    // A cancellation from here on stops the ZIP writer, which counts as a failed archive.
    const auto relay = std::make_shared<ExportProgressRelay>(context.progress);
    auto zipping = onExportQueue(ZipFolder{folder, archive, relay});
    if (!co_await zipping) {
        *result = {Error(ErrorCode::writeFailed, "image sequence export: the file could not be written")};
        co_return;
    }
    progress.setValue(1);
    *result = {archive};
}

dispatch::MainTask runSequenceExport(ImageSequenceExportSettings settings, ExportContext context,
                                     std::shared_ptr<ExportResult> result) {
    const auto openRanges = std::make_shared<int>(0);
    const dispatch::MainTask writing = writeSequence(std::move(settings), context, result, openRanges);
    co_await writing;
    for (; *openRanges > 0; --*openRanges) context.progress->popLocalRange();
}

}  // namespace

dispatch::MainTask ImageSequenceExporter::export_(ExportContext context, std::shared_ptr<ExportResult> result) const {
    return runSequenceExport(settings(), std::move(context), std::move(result));
}

RenderedExportContentInfo ImageSequenceExporter::renderPreview(const ExportPreviewContext& context,
                                                               RenderQueue& queue) const {
    return ImageExporter::renderImagePreview(context, imageSettings(settings(), context.frame), queue);
}

void ImageSequenceExporter::renderPreviewImage(const ExportPreviewContext& context, Canvas& canvas,
                                               std::function<void(ExportPreviewImage)> onCompletion) const {
    ImageExporter::renderJPEGPreviewImage(imageSettings(settings(), context.frame), canvas, std::move(onCompletion));
}

ImageExportSettings ImageSequenceExporter::imageSettings(const ImageSequenceExportSettings& settings, int64_t frame) {
    ImageExportSettings image;
    image.name = settings.name;
    image.fileType = settings.fileType;
    image.range = settings.range;
    image.frame = frame;
    image.resolution = settings.resolution;
    image.resampling = settings.resampling;
    image.jpegQuality = settings.jpegQuality;
    image.aaQuality = settings.aaQuality;
    return image;
}

std::string ImageSequenceExporter::paddedNumber(int64_t number, int64_t count) {
    const int width = int(std::to_string(count).size()) + 1;
    char text[64];
    std::snprintf(text, sizeof text, "%0*" PRId64, width, number);
    return text;
}

}  // namespace pemlark
