#include "engine/io/export/ImageSequenceExporter.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/io/export/ExportFramesInFlight.hpp"
#include "engine/io/export/ExportQueue.hpp"
#include "engine/io/export/ExportRange.hpp"
#include "engine/io/export/ImageExporter.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/storage/Zip.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/image/Image.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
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

// The name itself when free, else the name, a blank and the first number from 2 that is free;
// each cut so that it and the suffix that follows it take at most limit bytes. The names are
// compared as cut: two long names alike in their first bytes are numbered apart.
std::string uniqueName(const std::string& name, std::string_view suffix, size_t limit, std::set<std::string>& taken) {
    // The number goes with the suffix: the cut falls in the name before it.
    const auto cut = [&](const std::string& number) {
        std::string file = FileIO::fittedFileName(name, number + std::string(suffix), limit);
        if (file.ends_with(suffix)) file.resize(file.size() - suffix.size());
        return file;
    };
    std::string candidate = cut({});
    // Numbers that fit give names of their own, so one of the first taken.size() + 1 is free; a
    // folder too short to hold one keeps the last tried.
    const auto tries = int64_t(taken.size()) + 2;
    for (int64_t number = 2; taken.contains(candidate) && number <= tries; ++number)
        candidate = cut(" " + std::to_string(number));
    taken.insert(candidate);
    return candidate;
}

struct DrawingPlan {
    std::vector<std::string> clipFolders;
    std::vector<DrawingExportItem> items;
};

// Names of at most limit bytes: a folder per clip, in it a file per drawing of each visible layer.
DrawingPlan planDrawings(const ImageSequenceExportSettings& settings, const std::vector<std::shared_ptr<AnimationClip>>& clips,
                         const ExportFrameRanges& ranges, size_t limit) {
    DrawingPlan plan;
    std::set<std::string> folders;
    const std::string_view extension = fileExtension(settings.fileType);
    for (size_t i = 0; i < clips.size(); ++i) {
        const AnimationClip& clip = *clips[i];
        plan.clipFolders.push_back(uniqueName(FileIO::sanitized(clip.name()), {}, limit, folders));
        if (i >= ranges.size()) continue;
        const int64_t lower = ranges[i].first;
        std::set<std::string> layerNames;
        for (const GUID& id : flatten(clip.data.animationLayerOrder, clip, false)) {
            const std::shared_ptr<BaseLayer> layer = clip.layers[id];
            if (!layer || typeid(*layer) != typeid(StandardAnimationLayer)) continue;
            const auto& animation = static_cast<const StandardAnimationLayer&>(*layer);
            if (!animation.visible || animation.isAudioLayer) continue;
            const int64_t count = int64_t(animation.drawings.size());
            // Every file of the layer ends so: its number has the same width for each drawing.
            const std::string suffix = "_" + ImageSequenceExporter::paddedNumber(count, count) + "." + std::string(extension);
            const std::string layerName = uniqueName(FileIO::sanitized(animation.name), suffix, limit, layerNames);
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
    Status operator()() const { return Zip::zip(folder, archive, true, relay->progress()); }
};

// One image of the sequence: a frame (or one drawing alone) and its file.
struct SequenceImage {
    ImageExportSettings settings;
    std::optional<GUID> onlyRenderDrawing;
    std::filesystem::path url;
};

// What the encoders of a run share: the first failure in the order of the images, and a place for
// each image being encoded, at most one per encoder. Any thread.
struct SequenceWriters {
    explicit SequenceWriters(size_t count) : places(int64_t(count)) {
        for (size_t i = 0; i < count; ++i)
            queues.push_back(dispatch::Queue::serial("com.vantorel.pemlark.queue.export_image_" + std::to_string(i),
                                                     dispatch::QoS::userInitiated));
    }
    std::vector<std::shared_ptr<dispatch::Queue>> queues;
    dispatch::Semaphore places;
    std::mutex mutex;
    std::optional<std::pair<size_t, ExportResult>> firstFailure;  // by image index

    void fail(size_t index, ExportResult result) {
        std::lock_guard lock(mutex);
        if (!firstFailure || index < firstFailure->first) firstFailure.emplace(index, std::move(result));
    }
    [[nodiscard]] bool failed() {
        std::lock_guard lock(mutex);
        return firstFailure.has_value();
    }
};

// Reads the rendered image back on the export queue once an encoder is free, and hands it to that
// encoder, which writes it while the next images render: one image per core at once.
struct HandImageOn {
    std::shared_ptr<SequenceWriters> writers;
    std::shared_ptr<Texture> texture;
    SequenceImage image;
    size_t index = 0;
    bool operator()() const {
        if (writers->failed()) return false;
        writers->places.wait();
        auto picture = std::make_shared<image::Image>(ImageExporter::readBack(*texture));
        dispatch::Queue& encoder = *writers->queues[index % writers->queues.size()];
        encoder.async([writers = writers, picture, image = image, index = index] {
            ExportResult written = ImageExporter::writeImage(*picture, image.settings.fileType,
                                                             image.settings.jpegQuality, image.url);
            if (!written) writers->fail(index, std::move(written));
            writers->places.signal();
        });
        return true;
    }
};

// Waits on the export queue until every image handed on is written.
struct AwaitImages {
    std::shared_ptr<SequenceWriters> writers;
    bool operator()() const {
        for (size_t i = 0; i < writers->queues.size(); ++i) writers->places.wait();
        for (size_t i = 0; i < writers->queues.size(); ++i) writers->places.signal();
        return !writers->failed();
    }
};

// The images of a run, rendered ahead and written by the encoders in parallel. Main thread.
class SequenceImages final : public ExportFrameWork {
public:
    SequenceImages(ExportContext context, std::vector<SequenceImage> images, std::shared_ptr<SequenceWriters> writers)
        : mContext(std::move(context)), mImages(std::move(images)), mWriters(std::move(writers)) {}

    [[nodiscard]] bool cancelled() const { return mCancelled; }
    [[nodiscard]] bool missing() const { return mMissing; }

    std::optional<bool> recordNext(RenderQueue& queue, const std::shared_ptr<Texture>& target, size_t) override {
        if (mNext >= mImages.size()) return std::nullopt;
        if (mContext.progress->isCancelled()) {
            mCancelled = true;
            return std::nullopt;
        }
        const SequenceImage& image = mImages[mNext];
        if (!recordImageExport(mContext, image.settings, image.onlyRenderDrawing, std::nullopt, target, queue)) {
            mMissing = true;
            return std::nullopt;
        }
        ++mNext;
        return true;
    }

    dispatch::Continuation<bool> takeNext(std::shared_ptr<Texture> rendered, size_t) override {
        const size_t index = mTaken++;
        // The progress's local range of the image, at its end once the image is handed on.
        Progress& progress = *mContext.progress;
        progress.setNextLocalRange(std::nullopt, std::nullopt,
                                   Progress::Until{exportProgressFraction(double(index + 1), double(mImages.size()))});
        progress.setValue(1);
        return onExportQueue(HandImageOn{mWriters, std::move(rendered), mImages[index], index});
    }

private:
    ExportContext mContext;
    std::vector<SequenceImage> mImages;
    std::shared_ptr<SequenceWriters> mWriters;
    size_t mNext = 0, mTaken = 0;
    bool mCancelled = false, mMissing = false;
};

// The images, then the archive. The progress's local ranges it opens are closed by the caller.
dispatch::MainTask writeSequence(ImageSequenceExportSettings settings, ExportContext context,
                                 std::shared_ptr<ExportResult> result, std::shared_ptr<int> openRanges) {
    Progress& progress = *context.progress;
    const std::string base = FileIO::sanitized(settings.name);
    const std::filesystem::path folder = makeExportFolderURL(settings.name, "zip");
    const std::filesystem::path archive = makeExportFileURL(settings.name, "zip");
    const size_t nameLimit = FileIO::fileNameLimit(folder);
    progress.beginLocalRanges(std::nullopt);
    ++*openRanges;
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.8f});
    progress.beginLocalRanges(std::nullopt);
    ++*openRanges;

    const std::string_view extension = fileExtension(settings.fileType);
    std::vector<SequenceImage> images;
    if (!settings.exportDrawingSequences) {
        const int64_t count = settings.lastFrame - settings.firstFrame + 1;
        for (int64_t frame = settings.firstFrame; frame <= settings.lastFrame; ++frame) {
            std::string suffix = "_" + ImageSequenceExporter::paddedNumber(frame - settings.firstFrame + 1, count) + ".";
            suffix.append(extension);
            images.push_back({ImageSequenceExporter::imageSettings(settings, frame), std::nullopt,
                              folder / FileIO::fittedFileName(base, suffix, nameLimit)});
        }
    } else {
        const std::vector<std::shared_ptr<AnimationClip>> clips =
            clipsToExport(settings.range, *context.engine, *context.project, context.clips);
        const DrawingPlan plan = planDrawings(settings, clips, frameRangesOf(settings.range, context.clips), nameLimit);
        for (const DrawingExportItem& item : plan.items) {
            const std::filesystem::path url = folder / plan.clipFolders[item.clipIndex] / item.exportFileName;
            if (!FileIO::fileExists(url)) (void)FileIO::createDirectory(url.parent_path());
            images.push_back({ImageSequenceExporter::imageSettings(settings, item.absoluteFrameInExportRange),
                              item.drawingId, url});
        }
    }
    if (progress.isCancelled()) {
        *result = {Error(ErrorCode::cancelled, "image sequence export: cancelled")};
        co_return;
    }
    // One encoder a core, each image read back as soon as one is free.
    const auto writers = std::make_shared<SequenceWriters>(std::clamp<size_t>(dispatch::allowedCpuCount(), 1, 16));
    const auto work = std::make_shared<SequenceImages>(context, std::move(images), writers);
    const auto handedOn = std::make_shared<bool>(false);
    const dispatch::MainTask rendering =
        renderExportFramesInFlight(work, context.engine, settings.resolution, handedOn);
    co_await rendering;
    auto writing = onExportQueue(AwaitImages{writers});
    (void)co_await writing;
    if (work->cancelled()) {
        *result = {Error(ErrorCode::cancelled, "image sequence export: cancelled")};
        co_return;
    }
    if (writers->firstFailure) {
        *result = writers->firstFailure->second;
        co_return;
    }
    if (work->missing()) {
        *result = Error(ErrorCode::general, "image export: the image was not rendered");
        co_return;
    }
    progress.popLocalRange();
    --*openRanges;
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{1.0f});
    // A cancellation from here on stops the ZIP writer: the archive is not made, and the run is
    // cancelled.
    const auto relay = std::make_shared<ExportProgressRelay>(context.progress);
    auto zipping = onExportQueue(ZipFolder{folder, archive, relay});
    if (const Status zipped = co_await zipping; !zipped) {
        const ErrorCode code = zipped.error().code == ErrorCode::cancelled ? ErrorCode::cancelled : ErrorCode::writeFailed;
        *result = {Error(code, "image sequence export: " + archive.string() + ": " + zipped.error().message)};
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
