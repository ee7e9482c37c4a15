/*
 * Encodes a clip range as an animated GIF, and turns the preview canvas into a one-frame GIF
 * picture. A run opens the file with BeginGif, records frames through GifFrames, sends each one as
 * TakeFrame or LengthenFrame to the export queue, and closes with EndGif. These steps share one
 * GifBox, which holds the encoder state, the file and the frame not yet encoded, so they must run
 * one at a time and in the order queued. Write errors collect in the box and become the run's
 * result at the end. The preview uses its own encoder state and touches no box.
 */
#include "engine/io/export/GifExporter.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/io/export/ExportFramesInFlight.hpp"
#include "engine/io/export/ExportQueue.hpp"
#include "engine/io/export/ExportRange.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/support/GifEncoder.h"
#include "platform/image/Image.hpp"
#include "platform/image/SharedImage.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace pemlark {

namespace {

// Alpha below alphaThreshold × 255 (truncated) becomes transparent; pixels come as B, G, R, A.
QxfGifSettings encoderSettings(const GifExportSettings& settings) {
    // A threshold of 0.5 gives 127.5 and is passed on as 127. The clamp to -1..256 keeps the cast
    // in range while still allowing one value below and one above every byte; a threshold that is
    // not finite becomes 0.
    const double threshold = double(settings.alphaThreshold) * 255.0;
    return QxfGifSettings{std::isfinite(threshold) ? int32_t(std::clamp(threshold, -1.0, 256.0)) : 0, 1,
                          settings.dithering ? 1 : 0};
}

// Saturates instead of wrapping, so a huge 64-bit depth cannot turn into a small or negative
// 32-bit one.
int32_t bitDepthOf(const GifExportSettings& settings) {
    return int32_t(std::clamp<int64_t>(settings.bitDepth, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// One run's file and encoder, and the frame held back until the next differs. Export queue only.
struct GifBox {
    GifExportSettings settings;
    std::filesystem::path url;
    std::optional<AtomicFileWriter> file;
    // The encoder is given this box's address as its stream, so the box must not move while a GIF
    // is open; the run keeps it behind one shared pointer.
    QxfGifState state{};
    std::optional<Error> failure;  // the first write of the file that failed
    std::vector<std::byte> pending;
    int64_t width = 0, height = 0;
    // Kept in seconds and truncated only when the frame is written, so merged frames lose less
    // time. Seven equal frames at 24 fps sum to about 0.2917 s and give 29 hundredths, where seven
    // separate delays of 4 would give 28.
    double pendingDuration = 0;
    bool hasPending = false;
    // Read-back buffer, swapped with pending when a frame is accepted, so the two allocations are
    // reused through the run.
    std::vector<std::byte> incoming;

    // Covers runs that end without EndGif. It also runs after EndGif has freed the state, so the
    // free function has to accept a state already released.
    ~GifBox() { qxf_free_gif_state(&state); }

    // Follows the fwrite contract: the number of items written, or 0 on failure. Only the first
    // error is kept, and after it nothing more is appended, so the reported reason is the original
    // one.
    static size_t write(const void* bytes, size_t size, size_t count, void* stream) {
        auto* box = static_cast<GifBox*>(stream);
        if (box->failure || !box->file) return 0;
        if (Status appended = box->file->append(std::span(static_cast<const std::byte*>(bytes), size * count)); !appended) {
            box->failure = appended.error();
            return 0;
        }
        return count;
    }

    // Needs a held frame, with width still describing pending, since the row pitch is width × 4
    // bytes. A failed write shows up in failure, not in a return value.
    void writePending() {
        (void)qxf_gif_frame_to_file(&state, pending.data(), GifExporter::delayInCentiseconds(pendingDuration),
                                    bitDepthOf(settings), int32_t(width * 4));
        hasPending = false;
    }
};

// Must finish before any frame is taken: it creates the file that write appends to and starts the
// encoder. When the file cannot be opened, the reason is left in failure for notWritten.
struct BeginGif {
    std::shared_ptr<GifBox> box;
    bool operator()() const {
        Result<AtomicFileWriter> file = FileIO::beginSafeWrite(box->url);
        if (!file) {
            box->failure = file.error();
            return false;
        }
        box->file.emplace(std::move(file).value());
        (void)qxf_gif_begin_to_file(&box->state, int32_t(box->settings.resolution.width),
                                    int32_t(box->settings.resolution.height), encoderSettings(box->settings),
                                    &GifBox::write, box.get());
        return true;
    }
};

// A rendered frame read back and merged into the held frame, or the held frame encoded and this
// one held.
struct TakeFrame {
    std::shared_ptr<GifBox> box;
    std::shared_ptr<Texture> texture;
    double duration = 0;
    bool operator()() const {
        GifBox& b = *box;
        const Int2 size = texture->size();
        b.incoming.resize(size_t(size.x) * size_t(size.y) * 4);
        Texture::getPixelData(*texture, std::nullopt, 0, b.incoming);
        // The comparison is with the held frame alone, so a picture that returns after a different
        // one becomes a frame of its own. On a match the pixels just read are left to be
        // overwritten by the next read-back.
        if (b.hasPending && GifExporter::pixelsEqual(b.pending, b.width, b.height, b.incoming, size.x, size.y)) {
            b.pendingDuration += duration;
            return true;
        }
        // The held frame goes out before the swap and the new size, because writePending reads
        // pending, width and pendingDuration together.
        if (b.hasPending) b.writePending();
        std::swap(b.pending, b.incoming);
        b.width = size.x;
        b.height = size.y;
        b.pendingDuration = duration;
        b.hasPending = true;
        // False once any write has failed, including one made by an earlier frame.
        return !b.failure;
    }
};

// A repeat of the source frame shown last lengthens the held frame.
struct LengthenFrame {
    std::shared_ptr<GifBox> box;
    double duration = 0;
    bool operator()() const {
        // With nothing held there is no frame to lengthen, and the duration is dropped.
        if (box->hasPending) box->pendingDuration += duration;
        return true;
    }
};

// The held frame and the trailer written and the file put in place; or, cancelled, everything
// dropped and the name left alone.
struct EndGif {
    std::shared_ptr<GifBox> box;
    bool discard = false;
    bool operator()() const {
        GifBox& b = *box;
        if (discard) {
            qxf_free_gif_state(&b.state);
            // Letting go of the writer without a commit is what leaves the name untouched; the
            // failure branch below relies on the same.
            b.file.reset();
            return false;
        }
        // The last picture is always still held here, as frames are written only when a different
        // one arrives. It has to precede the trailer.
        if (b.hasPending) b.writePending();
        const bool ended = qxf_gif_end_to_file(&b.state) != 0;
        if (!ended || b.failure || !b.file) {
            b.file.reset();
            return false;
        }
        Status committed = b.file->commit();
        b.file.reset();
        // Recorded so that notWritten can give the reason for a failed commit as well as for a
        // failed append.
        if (!committed) b.failure = committed.error();
        return committed.ok();
    }
};

// The frames of a run: each visit of a clip frame rendered and taken into the file, a repeat of
// the frame visited last (a lower clip rate) lengthening it instead. Main thread.
class GifFrames final : public ExportFrameWork {
public:
    GifFrames(GifExportSettings settings, ExportContext context, std::vector<std::shared_ptr<AnimationClip>> clips,
              std::shared_ptr<GifBox> box)
        : mSettings(std::move(settings)), mContext(std::move(context)), mClips(std::move(clips)), mBox(std::move(box)) {
        // Needs at least one clip, which runGifExport checks beforehand. The first clip's rate is
        // the source rate for the whole range, even when later scenes have other rates.
        mFrames = gifFrameVisits(mSettings.firstFrame, mSettings.lastFrame, mSettings.fps, mClips.front()->data.fps);
        mRanges = frameRangesOf(mSettings.range, mContext.clips);
        const float gifFps = clampedExportRate(mSettings.fps), clipFps = clampedExportRate(mClips.front()->data.fps);
        mDuration = 1.0 / double(gifFps);
        // Both rates pass through the same clamp first, so two settings that clamp to one rate
        // count as equal.
        mResampled = gifFps != clipFps;
        mProjectResources = mContext.project->resources();
        mSlots.resize(EXPORT_FRAME_SLOTS);
    }

    [[nodiscard]] bool cancelled() const { return mCancelled; }

    // Returns true when a frame was recorded into target, false when the slot only repeats the
    // previous frame, and nothing when the visits are used up or the run is cancelled.
    std::optional<bool> recordNext(RenderQueue& queue, const std::shared_ptr<Texture>& target, size_t slot) override {
        for (; mNext < mFrames.size(); ++mNext) {
            if (mContext.progress->isCancelled()) {
                mCancelled = true;
                return std::nullopt;
            }
            const int64_t frame = mFrames[mNext];
            const std::optional<ClipAtFrame> found = clipForAbsoluteFrame(frame, mClips, mRanges);
            // A frame in no clip is skipped without a slot and adds no time to the GIF.
            if (!found) continue;
            // Advanced by hand because the returns below bypass the loop's own increment; without
            // it the next call would visit the same frame again.
            ++mNext;
            mSlots[slot] = frame;
            // Only neighbouring visits are compared. With visits 1, 1, 2 the second returns false
            // and lengthens the first; at equal rates the test is skipped and every visit that
            // falls in a clip is rendered.
            if (mResampled && mRenderedLast == frame) return false;
            ExportFrameRender render;
            render.clip = found->clip;
            render.frame = found->localFrame(frame);
            render.resolution = mSettings.resolution;
            render.background = RGBAColor::clear;
            render.resampling = mSettings.resampling;
            render.target = target;
            render.aaQuality = mSettings.aaQuality;
            render.keepPremultiplied = false;
            render.engine = mContext.engine;
            render.projectResources = mProjectResources;
            render.projectId = mContext.project->id();
            (void)renderExportFrame(render, queue);
            mRenderedLast = frame;
            return true;
        }
        return std::nullopt;
    }

    dispatch::Continuation<bool> takeNext(std::shared_ptr<Texture> rendered, size_t slot) override {
        // Progress follows the source frame, not the count of visits: in a range of 11 to 20, a
        // slot holding frame 15 reports 4 of 10.
        const int64_t frameCount = mSettings.lastFrame - mSettings.firstFrame + 1;
        mContext.progress->setValue(exportProgressFraction(double(mSlots[slot] - mSettings.firstFrame), double(frameCount)));
        // Queued after the frame it lengthens.
        if (!rendered) return onExportQueue(LengthenFrame{mBox, mDuration});
        // Each visit carries the same duration, one frame at the GIF's rate; longer delays come
        // only from merging in the box.
        return onExportQueue(TakeFrame{mBox, std::move(rendered), mDuration});
    }

private:
    GifExportSettings mSettings;
    ExportContext mContext;
    std::vector<std::shared_ptr<AnimationClip>> mClips;
    std::shared_ptr<GifBox> mBox;
    std::vector<int64_t> mFrames;
    ExportFrameRanges mRanges;
    std::vector<int64_t> mSlots;  // the frame each slot's item visits
    std::shared_ptr<ProjectResources> mProjectResources;
    double mDuration = 0;
    bool mResampled = false, mCancelled = false;
    std::optional<int64_t> mRenderedLast;
    size_t mNext = 0;
};

// The run's write failure, with the system's reason when a write of the file failed.
Error notWritten(const GifBox& box) {
    if (box.failure) return Error(ErrorCode::writeFailed, "GIF export: " + box.failure->message);
    return Error(ErrorCode::writeFailed, "GIF export: " + box.url.string() + " could not be encoded");
}

// Settings and context are taken by value so that they live in the coroutine across its
// suspensions; the two references below point to objects that context keeps alive.
dispatch::MainTask runGifExport(GifExportSettings settings, ExportContext context, std::shared_ptr<ExportResult> result) {
    EditorEngine& engine = *context.engine;
    Progress& progress = *context.progress;
    const std::filesystem::path url = makeExportFileURL(settings.name, "gif");
    std::vector<std::shared_ptr<AnimationClip>> clips = clipsToExport(settings.range, engine, *context.project, context.clips);
    // Tested before the box exists, so an empty range creates no file, and GifFrames can rely on a
    // first clip.
    if (clips.empty()) {
        *result = {Error(ErrorCode::nothingToExport, "GIF export: nothing to export")};
        co_return;
    }
    const auto box = std::make_shared<GifBox>();
    box->settings = settings;
    box->url = url;
    auto beginning = onExportQueue(BeginGif{box});
    if (!co_await beginning) {
        *result = {notWritten(*box)};
        co_return;
    }

    // A frame is read back and encoded while the frames after it render.
    const auto frames = std::make_shared<GifFrames>(settings, context, std::move(clips), box);
    const auto taken = std::make_shared<bool>(false);
    const dispatch::MainTask rendering = renderExportFramesInFlight(frames, context.engine, settings.resolution, taken);
    co_await rendering;
    // Decided once, after all frames, so the progress, EndGif and the result agree. It also
    // catches a cancellation that came after the last frame was recorded; one that comes later no
    // longer stops the file.
    const bool cancelled = frames->cancelled() || progress.isCancelled();
    if (!cancelled) progress.setValue(1);
    auto ending = onExportQueue(EndGif{box, cancelled});
    const bool written = co_await ending;
    if (cancelled) *result = {Error(ErrorCode::cancelled, "GIF export: cancelled")};
    else if (written) *result = {url};
    else *result = {notWritten(*box)};
}

}  // namespace

dispatch::MainTask GifExporter::export_(ExportContext context, std::shared_ptr<ExportResult> result) const {
    return runGifExport(settings(), std::move(context), std::move(result));
}

RenderedExportContentInfo GifExporter::renderPreview(const ExportPreviewContext& context, RenderQueue& queue) const {
    ExportPreviewComposition composition = ExportPreviewComposition::of(settings(), RGBAColor::clear);
    composition.unpremultiply = true;
    return renderExportPreview(context, composition, queue);
}

void GifExporter::renderPreviewImage(const ExportPreviewContext& context, Canvas& canvas,
                                     std::function<void(ExportPreviewImage)> onCompletion) const {
    (void)context;
    const std::filesystem::path& file = previewFileURL();
    (void)FileIO::createAllIntermediateDirectories(file);
    (void)FileIO::deleteFile(file);
    // The picture comes from the canvas alone, so the preview must have been rendered into it
    // before this call.
    const std::shared_ptr<Texture>& texture = canvas.renderTarget().texture;
    if (!texture || texture->size().x < 1 || texture->size().y < 1) {
        onCompletion(nullptr);
        return;
    }
    // The whole frame: the renderer may still be drawing the one submitted last.
    canvas.waitForSubmittedFrames();
    const Int2 size = texture->size();
    const std::vector<std::byte> pixels = Texture::getPixelData(*texture, std::nullopt, 0);
    // Output stays empty when beginning or adding the frame fails, and the empty span below then
    // leads to a null image.
    QxfGifState state{};
    QxfGifOutput output{};
    if (qxf_gif_begin(&state, size.x, size.y, encoderSettings(settings())) &&
        qxf_gif_frame(&state, pixels.data(), 1, bitDepthOf(settings()), size.x * 4))
        output = qxf_gif_end(&state);
    qxf_free_gif_state(&state);
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(output.bytes), output.byteCount);
    ExportPreviewImage image;
    if (!bytes.empty() && FileIO::safeWrite(bytes, file))
        if (Result<image::Image> decoded = image::decodeGIF(bytes)) image = image::SharedImage::make(std::move(decoded).value());
    // Freed only after the write and the decoding, since bytes is a view into this memory.
    qxf_gif_free(&output);
    onCompletion(std::move(image));
}

const std::filesystem::path& GifExporter::previewFileURL() {
    static const std::filesystem::path url = exportPreviewDirectory() / "gif_preview.gif";
    return url;
}

bool GifExporter::pixelsEqual(std::span<const std::byte> a, int64_t aWidth, int64_t aHeight, std::span<const std::byte> b,
                              int64_t bWidth, int64_t bHeight) {
    if (aWidth != bWidth || aHeight != bHeight) return false;
    // Negative sizes count as 0, and two pictures of the same empty size are equal. A buffer
    // shorter than its size claims makes the pictures unequal, so memcmp does not read past its
    // end.
    const size_t bytes = size_t(std::max<int64_t>(aWidth, 0)) * size_t(std::max<int64_t>(aHeight, 0)) * 4;
    if (bytes == 0) return true;
    if (a.size() < bytes || b.size() < bytes) return false;
    return std::memcmp(a.data(), b.data(), bytes) == 0;
}

float GifExporter::playbackRate(float fps) {
    const int32_t delay = delayInCentiseconds(1.0 / double(clampedExportRate(fps)));
    // 30 fps gives a delay of 3 and plays at about 33.3. A frame shorter than a hundredth of a
    // second has delay 0, and the rate returned is then 0 instead of a division by zero.
    return delay > 0 ? 1.0f / (float(delay) / 100.0f) : 0.0f;
}

int32_t GifExporter::delayInCentiseconds(double seconds) {
    const double centiseconds = seconds / 0.01;
    // Infinite and NaN durations become 0, and the clamp bounds the rest, because casting a double
    // outside the int32 range is undefined. The cast drops the fraction: 1/15 s is 6.67 and
    // becomes 6.
    if (!std::isfinite(centiseconds)) return 0;
    return int32_t(std::clamp(centiseconds, double(std::numeric_limits<int32_t>::min()),
                              double(std::numeric_limits<int32_t>::max())));
}

}  // namespace pemlark
