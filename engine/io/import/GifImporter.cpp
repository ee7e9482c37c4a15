// The GIF import's chain of frame batches. Its state lives on the main thread; the export queue
// only composites and decodes the batch in flight, one batch at a time, while the main thread
// places the batch before it.
#include "engine/io/import/GifImporter.hpp"

#include "engine/core/ImageDecoding.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/ResourceRecords.hpp"
#include "engine/editor/commands/Resources.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/QuantityText.hpp"
#include "engine/io/import/Import+Private.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/image/GifSource.hpp"

#include <cmath>
#include <utility>

namespace pemlark {
namespace {

inline constexpr float GIF_CLIP_FPS = 100;
// A batch holds at most this many frames, and past its first frame no more pixels than
// BATCH_BYTES: a hop between the queues per frame would cost more than the frame (two thread
// wake-ups and a turn of the run loop), and the main thread places 128 small frames in a few
// milliseconds.
inline constexpr size_t FRAMES_PER_BATCH = 128;
inline constexpr int64_t BATCH_BYTES = int64_t(32) << 20;

// One frame as the export queue made it: its pixels, or none for a frame that repeats the one
// before or does not decode, and its delay in clip frames (read there: the source is the export
// queue's while a batch is in flight).
struct DecodedFrame {
    std::optional<PixelPointer<BGRAPixel>> pixels;
    bool repeats = false;
    int64_t duration = 1;
};
using DecodedBatch = std::vector<DecodedFrame>;

struct GifImport {
    // Touched by the export queue's job only while that job runs.
    image::GifSource source;
    int64_t frameCount = 0;
    std::shared_ptr<AnimationClip> clip;
    std::shared_ptr<StandardAnimationLayer> layer;
    int64_t nextStartFrame = 1;
    int64_t framesWithoutPixels = 0;
    std::vector<GUID> drawingIds;
    std::vector<SharedTexture::Owner> addedOwners;
    // The pixel layer of frame 0, made before its pixels come.
    std::shared_ptr<PixelLayer> firstLayer;
    // The layer of the last frame that came in with pixels: a frame that repeats it shares its
    // texture.
    std::shared_ptr<PixelLayer> lastWithPixels;
    bool lastHadPixels = false;
    std::shared_ptr<AnimationEditor> editor;
    std::shared_ptr<Project> project;
    std::shared_ptr<Progress> progress;
    bool addToClip = false;
    GifImporter::Completion onCompletion;

    explicit GifImport(image::GifSource s) : source(std::move(s)) {}
};

void finishImport(const std::shared_ptr<GifImport>& state) {
    GifImport& s = *state;
    GifImporter::Completion done = std::move(s.onCompletion);
    if (s.progress->isCancelled()) {
        const AnimationClipHandle handle = s.clip->getHandle();
        s.project->resources()->remove(handle);
        for (const SharedTexture::Owner& owner : s.addedOwners) s.project->resources()->removeSharedOwner(owner);
        // The clip cache would otherwise keep (and a later save write) the clip no project lists.
        (void)s.editor->engine()->animationClips()->removeCached(handle);
        if (done) done(std::nullopt, Error::cancelled("the GIF import was cancelled"), {});
        return;
    }
    s.layer->drawings = s.drawingIds;
    s.progress->setValue(1.0f);
    if (s.addToClip) insertResource(*s.editor, {"action.insert_symbol", s.clip->getHandle()});
    std::vector<ImportNote> notes;
    if (s.source.endsEarly() || s.framesWithoutPixels > 0)
        notes.push_back({formatted(localized("alert.info.import.note.damaged_gif"),
                                   std::to_string(s.frameCount - s.framesWithoutPixels))});
    if (done) done(s.clip->id(), std::nullopt, std::move(notes));
}

// The frame's pixels into a texture of the pixel layer; a frame larger than the decoder's bound
// is centred and scaled to cover the clip (at the clip's size this is the layer's own centre).
void attachFrame(const std::shared_ptr<GifImport>& state, const std::shared_ptr<PixelLayer>& pixelLayer,
                 PixelPointer<BGRAPixel> pixels) {
    GifImport& s = *state;
    const Float2 textureSize{float(pixels.width), float(pixels.height)};
    importimage::storePixelsForLayer(pixels, *s.editor->engine()->resourceManager(), *s.project->resources(),
                                     s.project->pixelFormat(), *pixelLayer, Int2{0, 0});
    s.addedOwners.push_back(pixelLayer->owner());
    const Float2 clipSize{float(s.clip->resolution.width), float(s.clip->resolution.height)};
    pixelLayer->transform.position = clipSize * 0.5f;
    pixelLayer->transform.pivot = textureSize * 0.5f;
    pixelLayer->transform.scale = Float2{clipSize.x / textureSize.x, clipSize.y / textureSize.y};
}

// A frame with the pixels of the one before shares that frame's texture instead of a copy of it.
bool shareLastFrame(const std::shared_ptr<GifImport>& state, PixelLayer& pixelLayer) {
    GifImport& s = *state;
    const std::optional<SharedTexture> texture = s.lastWithPixels->getTexture(*s.project->resources());
    if (!texture) return false;
    s.project->resources()->addSharedOwner(*texture, s.lastWithPixels->owner(), pixelLayer.owner());
    s.addedOwners.push_back(pixelLayer.owner());
    pixelLayer.transform = s.lastWithPixels->transform;
    return true;
}

// The next frame's drawing, lasting duration clip frames, with its one pixel layer.
std::shared_ptr<PixelLayer> addDrawing(GifImport& s, int64_t duration) {
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), s.layer->id(), s.nextStartFrame,
                                                      s.nextStartFrame + duration - 1);
    s.nextStartFrame += duration;
    s.clip->drawings.add(drawing);
    s.drawingIds.push_back(drawing->id());

    auto pixelLayer = std::make_shared<PixelLayer>(GUID());
    drawing->layers = {pixelLayer->id()};
    pixelLayer->drawingId = drawing->id();
    s.clip->layers.add(pixelLayer);
    return pixelLayer;
}

void placeBatch(const std::shared_ptr<GifImport>& state, int64_t first, DecodedBatch batch);

// Decodes the frames from first on the export queue, as many as a batch takes, and hands them to
// the main thread. The first is always decoded; a cancel ends the batch early.
void decodeBatch(const std::shared_ptr<GifImport>& state, int64_t first) {
    Threads::async(Threads::export_(), [state, first] {
        DecodedBatch batch;
        int64_t bytes = 0;
        for (int64_t index = first; index < state->frameCount && batch.size() < FRAMES_PER_BATCH; ++index) {
            if (index > first && (bytes >= BATCH_BYTES || state->progress->isCancelled())) break;
            Result<image::Image> frame = state->source.frame(index);
            DecodedFrame decoded;
            decoded.duration = GifImporter::getFrameDuration(index, state->source);
            decoded.repeats = frame && index > 0 && state->source.lastFrameRepeats();
            if (frame && !decoded.repeats) decoded.pixels = decodeBGRAPixelsFromImage(*frame, BGRADecodeSizes{}, nullptr);
            if (decoded.pixels) bytes += decoded.pixels->byteCount();
            batch.push_back(std::move(decoded));
        }
        dispatch::Queue::main().async(
            [state, first, batch = std::move(batch)]() mutable { placeBatch(state, first, std::move(batch)); });
    });
}

// On the main thread: the next batch is decoded while this one's frames become drawings. A cancel
// seen as a batch comes finishes there, dropping the batch; the end finishes in a step of its own
// after the last batch, so that a cancel meanwhile still takes everything back.
void placeBatch(const std::shared_ptr<GifImport>& state, int64_t first, DecodedBatch batch) {
    GifImport& s = *state;
    const int64_t next = first + int64_t(batch.size());
    if (s.progress->isCancelled()) {
        for (DecodedFrame& frame : batch)
            if (frame.pixels) frame.pixels->deallocate();
        return finishImport(state);
    }
    if (next < s.frameCount) decodeBatch(state, next);
    for (size_t k = 0; k < batch.size(); ++k) {
        DecodedFrame& frame = batch[k];
        const std::shared_ptr<PixelLayer> pixelLayer =
            first + int64_t(k) == 0 ? s.firstLayer : addDrawing(s, frame.duration);
        if (frame.repeats ? s.lastHadPixels && shareLastFrame(state, *pixelLayer) : frame.pixels.has_value()) {
            if (!frame.repeats) attachFrame(state, pixelLayer, *frame.pixels);
            s.lastWithPixels = pixelLayer;
            s.lastHadPixels = true;
        } else {
            ++s.framesWithoutPixels;
            s.lastHadPixels = false;
        }
    }
    s.firstLayer.reset();
    s.progress->setValue(float(next) / float(s.frameCount));
    if (next >= s.frameCount) dispatch::Queue::main().async([state] { finishImport(state); });
}

}  // namespace

std::optional<Error> GifImporter::checkFramesFitBudget(const image::GifSource& source, int64_t budgetBytes,
                                                      TexturePixelFormat format) {
    const Int2 fitted = decodedTargetSize(Float2{float(source.width()), float(source.height())}, BGRADecodeSizes{});
    const int64_t frameBytes = int64_t(fitted.x) * int64_t(fitted.y) * bytesPerPixel(format);
    if (frameBytes <= 0 || source.frameCount() <= budgetBytes / frameBytes) return std::nullopt;
    // A frame takes at most 4096² × 8 bytes and the count is below the file's size: no overflow.
    const int64_t needed = source.frameCount() * frameBytes;
    return Error::pastLimit(
        "the GIF's " + std::to_string(source.frameCount()) + " frames of " + std::to_string(fitted.x) + " x " +
            std::to_string(fitted.y) + " take " + std::to_string(needed / 1'000'000) +
            " MB, past the resource budget of " + std::to_string(budgetBytes / 1'000'000) + " MB",
        formatted(formatted(formatted(localized("alert.error.failed_import.gif_past_budget"), countText(source.frameCount())),
                            byteCountText(uint64_t(needed))),
                  byteCountText(uint64_t(budgetBytes))));
}

int64_t GifImporter::getFrameDuration(int64_t index, const image::GifSource& source) {
    const std::optional<double> delay = source.delay(index);
    if (!delay || !std::isfinite(*delay)) return 1;
    const auto n = int64_t(std::llround(*delay * 100.0));
    return n > 1 ? n : 1;
}

void GifImporter::load(std::optional<std::string> name, std::span<const std::byte> gif, bool addToClip,
                       const std::shared_ptr<AnimationEditor>& editor, const std::shared_ptr<Progress>& progress,
                       Completion onCompletion) {
    if (!editor->project()) {
        if (onCompletion) onCompletion(std::nullopt, Error(ErrorCode::missingEditor, "no project is open for the GIF"), {});
        return;
    }
    Result<image::GifSource> source = image::GifSource::open(gif);
    if (!source) {
        if (onCompletion)
            onCompletion(std::nullopt,
                         source.error().code == ErrorCode::pastLimit
                             ? picturePastLimits("the GIF does not open: ", source.error())
                             : Error(ErrorCode::unsupportedFileType, "the GIF does not open: " + source.error().message),
                         {});
        return;
    }
    if (std::optional<Error> refused = checkFramesFitBudget(*source, editor->engine()->resourceManager()->memoryLimitInBytes(),
                                                              editor->project()->pixelFormat());
        refused) {
        if (onCompletion) onCompletion(std::nullopt, std::move(refused), {});
        return;
    }
    progress->beginLocalRanges(std::nullopt);
    auto state = std::make_shared<GifImport>(std::move(*source));
    GifImport& s = *state;
    s.frameCount = s.source.frameCount();
    s.editor = editor;
    s.project = editor->project();
    s.progress = progress;
    s.addToClip = addToClip;
    s.onCompletion = std::move(onCompletion);
    const Resolution resolution{s.source.width(), s.source.height()};
    s.clip = editor->engine()->animationClips()->createAnimationClip(GUID(), std::move(name), GIF_CLIP_FPS, resolution,
                                                                     /*hideBackgroundLayer*/ true,
                                                                     /*addAnimationLayer*/ true);
    for (const GUID& id : s.clip->data.animationLayerOrder)
        if (auto standard = std::dynamic_pointer_cast<StandardAnimationLayer>(s.clip->layers[id])) {
            s.layer = std::move(standard);
            break;
        }
    s.project->resources()->add(s.clip->getHandle());
    s.drawingIds = s.layer->drawings;
    progress->setValue(0.0f);
    s.firstLayer = addDrawing(s, getFrameDuration(0, s.source));
    decodeBatch(state, 0);
    progress->popLocalRange();
}

void Import::importGif(std::vector<std::byte> data, std::optional<std::string> name, bool addToClip,
                       const std::shared_ptr<AnimationEditor>& editor,
                       const std::shared_ptr<ui::ViewController>& viewController,
                       const std::shared_ptr<Progress>& progress, const ImportOptions& options,
                       ErrorCompletion onCompletion) {
    const std::string title = localized("progress.import.gif");
    const std::weak_ptr<AnimationEditor> weakEditor = editor;
    const auto file = [weakEditor, options](const std::optional<GUID>& clip) {
        const auto editor = weakEditor.lock();
        if (clip && options.folderId && editor) editor->projectResources()->folders.add(*clip, *options.folderId);
    };
    if (progress || !viewController) {
        std::shared_ptr<Progress> used = progress ? progress : std::make_shared<Progress>();
        used->pushLocalRange(title, std::nullopt, {0.0f, 1.0f});
        GifImporter::load(std::move(name), data, addToClip, editor, used,
                          [used, file, onCompletion = std::move(onCompletion)](
                              std::optional<GUID> clip, std::optional<Error> error, std::vector<ImportNote>) {
                              dispatch::Queue::main().async([used, file, onCompletion, clip, error] {
                                  used->popLocalRange();
                                  file(clip);
                                  if (onCompletion) onCompletion(error);
                              });
                          });
        return;
    }
    auto own = std::make_shared<Progress>();
    const std::shared_ptr<ProgressViewController> screen = importdispatch::makeProgressScreen(title, own);
    auto shared = std::make_shared<std::vector<std::byte>>(std::move(data));
    viewController->present(screen, true, [shared, name, addToClip, editor, own, file,
                                           weakScreen = std::weak_ptr<ProgressViewController>(screen),
                                           onCompletion = std::move(onCompletion)] {
        GifImporter::load(name, *shared, addToClip, editor, own,
                          [weakScreen, file, onCompletion](std::optional<GUID> clip, std::optional<Error> error,
                                                           std::vector<ImportNote>) {
                              dispatch::Queue::main().async([weakScreen, file, onCompletion, clip, error] {
                                  auto finish = [file, onCompletion, clip, error] {
                                      file(clip);
                                      if (onCompletion) onCompletion(error);
                                  };
                                  if (const auto s = weakScreen.lock()) s->dismiss(true, std::move(finish));
                                  else finish();
                              });
                          });
        shared->clear();
    });
}

}  // namespace pemlark
