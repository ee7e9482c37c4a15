/*
 * Exports a range of clips as a movie, rendering on the main thread and encoding on the export
 * queue. An attempt creates a writer, records frames into a few slots, reads each rendered texture
 * back and appends it with its sound, then finishes or discards the file. The writer and the first
 * error travel between the queue jobs in one shared box, which the main task reads only after
 * awaiting a job. A failed attempt may be repeated once the memory setting for video decoding has
 * been lowered. The encoder is chosen from file type, codec, alpha and what the platform can
 * write, and that choice also fixes the size of the written picture.
 */
#include "engine/io/export/VideoExporter.hpp"

#include "engine/core/ExternalSettings.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/io/export/ExportFramesInFlight.hpp"
#include "engine/io/export/ExportQueue.hpp"
#include "engine/io/export/ExportRange.hpp"
#include "engine/media/AudioBuffer.hpp"
#include "engine/media/AudioManager.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "platform/foundation/Fatal.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace pemlark {

namespace {

// A probe's answer: 0 not yet known, 1 no, 2 yes.
bool probed(std::atomic<uint8_t>& answer, bool (*ask)()) {
    // Asks at most once per answer in the usual case and remembers it. Two threads that both read
    // 0 may both ask; each then stores its answer, with no lock needed.
    uint8_t known = answer.load(std::memory_order_acquire);
    if (known == 0) {
        known = ask() ? 2 : 1;
        answer.store(known, std::memory_order_release);
    }
    return known == 2;
}

// The writer of one attempt and what the export queue shares with it. Export queue only.
struct WriterBox {
    std::unique_ptr<media::VideoWriter> writer;
    Int2 writtenSize;  // the movie's picture, as large as the frames or one pixel larger
    // Kept between frames as the read-back buffer; it holds the enlarged picture when the sizes
    // differ.
    std::vector<std::byte> pixels;
    std::optional<Error> error;  // the first failure
};

// On failure the box keeps no writer but does keep the error, which the caller reads after the
// wait.
struct CreateWriter {
    std::shared_ptr<WriterBox> box;
    std::filesystem::path url;
    media::VideoWriterSettings settings;
    bool operator()() const {
        Result<std::unique_ptr<media::VideoWriter>> made = media::VideoWriter::create(url, settings);
        if (!made) {
            box->error = made.error();
            return false;
        }
        box->writer = std::move(made).value();
        box->writtenSize = {int64_t(settings.width), int64_t(settings.height)};
        return true;
    }
};

// One frame read back from its texture and written, with the sound the render mixed for it.
struct EncodeFrame {
    std::shared_ptr<WriterBox> box;
    std::shared_ptr<Texture> texture;
    int64_t time = 0;
    std::vector<int16_t> samples;
    int64_t audioFrames = 0;
    int64_t audioStart = 0;
    bool operator()() const {
        // Once one frame has failed, jobs already waiting behind it do nothing, so the box keeps
        // the first error and the file gets no frames after the gap.
        if (!box->writer || box->error) return false;
        const Int2 size = texture->size();
        // Four bytes per pixel without row padding: 1920 by 1080 takes 8294400 bytes.
        box->pixels.resize(size_t(size.x) * size_t(size.y) * 4);
        Texture::getPixelData(*texture, std::nullopt, 0, box->pixels);
        // A picture of odd sides grows to the even sides the encoder takes.
        const Int2 written = box->writtenSize;
        if (written != size) box->pixels = VideoExporter::extendedPicture(box->pixels, size, written);
        // The row stride follows the written width, not the texture's, because the buffer may just
        // have been enlarged.
        if (Status appended = box->writer->appendVideoFrame(box->pixels, written.x * 4, time); !appended) {
            box->error = appended.error();
            return false;
        }
        // Sound follows its own picture in the same job, so both reach the writer in frame order.
        // A frame with no valid sound appends none.
        if (audioFrames > 0) {
            if (Status written = box->writer->appendAudio(samples, audioFrames, audioStart); !written) {
                box->error = written.error();
                return false;
            }
        }
        return true;
    }
};

// Finishes the file, or removes it when the run was cancelled or a frame failed.
struct FinishWriter {
    std::shared_ptr<WriterBox> box;
    bool discard = false;
    bool operator()() const {
        if (!box->writer) return false;
        // Discard covers what the box cannot know, a cancelled run or a render that failed without
        // a writer error; the box's error covers the rest.
        if (discard || box->error) {
            box->writer->cancel();
            return false;
        }
        if (Status finished = box->writer->finish(); !finished) {
            box->error = finished.error();
            return false;
        }
        return true;
    }
};

// Starts out as a failure, so an attempt that ends without setting a result does not read as a
// success.
struct Attempt {
    ExportResult result{Error(ErrorCode::general, "video export: failed")};
    bool retry = false;
};

// A failed run's result: the movie writer's reason (the encoder's or the file's), which the
// screen shows, when it gave one.
Error encoderRefusal(const std::optional<Error>& writer) {
    if (!writer || writer->message.empty()) return Error(ErrorCode::general, "video export: failed");
    // The writer's message is kept but its code is replaced, so code that must tell the failures
    // apart has to look at the box's error instead.
    return Error(ErrorCode::encodeFailed, writer->message);
}

// Infinity and NaN give 0, because converting them to an integer is undefined.
int64_t floorToInt(double value) { return std::isfinite(value) ? int64_t(std::floor(value)) : 0; }

// The frames of one attempt: each visit of a clip frame recorded with its sound into the buffer of
// its slot, and encoded with that sound once rendered. Main thread.
class VideoFrames final : public ExportFrameWork {
public:
    // The clips must not be empty: the constructor takes the clip rate from the first one.
    struct Plan {
        VideoExportSettings settings;
        ExportContext context;
        std::vector<std::shared_ptr<AnimationClip>> clips;
        std::vector<VideoFrameVisit> visits;
        ExportFrameRanges ranges;
        std::shared_ptr<WriterBox> box;
        double rate = 0;
        int64_t channels = 0;
        bool withAudio = false;
    };

    // Turns the rates into whole sample counts. At 48000 Hz, a 24 fps clip exported at 30 fps has
    // 2000 samples per clip frame and 1600 per export frame.
    explicit VideoFrames(Plan plan) : mPlan(std::move(plan)) {
        const float exportFps = clampedExportRate(mPlan.settings.fps);
        const float clipFps = clampedExportRate(mPlan.clips.front()->data.fps);
        mEqualRates = exportFps == clipFps;
        mSamplesPerExportFrame = floorToInt(mPlan.rate / exportFps);
        mSamplesPerClipFrame = floorToInt(mPlan.rate / clipFps);
        // Where the export begins on the sound's time line: from frame 25 at 24 fps and 48000 Hz
        // it is 48000 * 24 / 24 = 48000 samples. Subtracting it later makes the movie's sound
        // start at 0.
        mExportStartSample = floorToInt(mPlan.rate * double(mPlan.settings.firstFrame - 1) / clipFps);
        mFrameCount = mPlan.settings.lastFrame - mPlan.settings.firstFrame + 1;
        mBackground = mPlan.settings.supportsAlpha() ? RGBAColor::clear : RGBAColor::white;
        mProjectResources = mPlan.context.project->resources();
        mSlots.resize(EXPORT_FRAME_SLOTS);
        // One buffer per slot, with room for an export frame and two clip frames: 1600 + 2 * 2000
        // = 5600 sample frames in the example above. Without sound the buffers stay null, and the
        // other methods test for that.
        if (mPlan.withAudio)
            for (Slot& slot : mSlots)
                slot.buffer = AudioBuffer::withFrameCapacity(mSamplesPerExportFrame + 2 * mSamplesPerClipFrame,
                                                             mPlan.channels, mPlan.rate);
    }

    // Tells a cancelled run from one that has used up its visits, since recordNext returns nothing
    // in both cases.
    [[nodiscard]] bool cancelled() const { return mCancelled; }

    // Records the next visit that falls in a clip and returns true, or returns nothing at the end
    // or on cancel. What takeNext will need is left in the slot, because mNext has moved on by
    // then.
    std::optional<bool> recordNext(RenderQueue& queue, const std::shared_ptr<Texture>& target, size_t slotIndex) override {
        for (; mNext < mPlan.visits.size(); ++mNext) {
            if (mPlan.context.progress->isCancelled()) {
                mCancelled = true;
                return std::nullopt;
            }
            const VideoFrameVisit& visit = mPlan.visits[mNext];
            const std::optional<ClipAtFrame> found = clipForAbsoluteFrame(visit.frame, mPlan.clips, mPlan.ranges);
            // A visit outside the clips is passed over. Later frames keep their times, which come
            // from the visit's index and not from a count of recorded frames.
            if (!found) continue;
            // Advanced here because the return below leaves the loop without its own increment.
            ++mNext;
            Slot& slot = mSlots[slotIndex];
            slot.visit = visit;
            slot.firstFrame = found->firstFrame;
            const int64_t local = found->localFrame(visit.frame);
            int64_t audioFrameCount = 0;
            if (slot.buffer) {
                // Clears what the slot's earlier frame left before this render mixes into the
                // buffer.
                slot.buffer->reset();
                queue.audioBuffer = slot.buffer;
                int64_t count = 0;
                // Taking the difference of two floored positions keeps rounding from adding up. At
                // 44100 Hz and 24 fps a frame lasts 1837.5 samples: frame 1 gets 1837 - 0 = 1837,
                // frame 2 gets 3675 - 1837 = 1838.
                if (mEqualRates) {
                    const double s = mPlan.rate / double(found->clip->data.fps);
                    count = floorToInt(double(local) * s) - floorToInt(double(local - 1) * s);
                } else {
                    // One visit may step over several clip frames, and their sound must come
                    // along. With 2000 samples per clip frame, local frame 1 and a next visit two
                    // frames on, the count is 4000 - 0 = 4000.
                    const double r = mPlan.rate / clampedExportRate(mPlan.clips.front()->data.fps);
                    count = floorToInt(double(local - 1 + visit.nextFrame - visit.frame) * r) -
                            floorToInt(double(local - 1) * r);
                }
                // At least one export frame's worth, which matters when the next visit shows the
                // same clip frame and the difference above is 0.
                audioFrameCount = std::max(mSamplesPerExportFrame, count);
            }
            ExportFrameRender render;
            render.clip = found->clip;
            render.frame = local;
            render.audioFrameCount = audioFrameCount;
            render.resolution = mPlan.settings.resolution;
            render.background = mBackground;
            render.resampling = mPlan.settings.resampling;
            render.target = target;
            render.aaQuality = mPlan.settings.aaQuality;
            render.engine = mPlan.context.engine;
            render.projectResources = mProjectResources;
            render.projectId = mPlan.context.project->id();
            (void)renderExportFrame(render, queue);
            return true;
        }
        return std::nullopt;
    }

    // Packs the rendered texture and the slot's sound into a job for the export queue. The samples
    // are copied, so the job does not depend on the buffer, which recordNext resets when the slot
    // is used again.
    dispatch::Continuation<bool> takeNext(std::shared_ptr<Texture> rendered, size_t slotIndex) override {
        const Slot& slot = mSlots[slotIndex];
        // 100 time units per index, matching the writer's frame duration: index 3 at 30 fps is 300
        // of 3000 units per second, or 0.1 s.
        EncodeFrame job{mPlan.box, std::move(rendered), slot.visit.index * 100, {}, 0, 0};
        if (slot.buffer) {
            const int64_t valid = slot.buffer->validFrameCount();
            // A valid frame holds one sample per channel, hence the multiplication.
            job.samples.assign(slot.buffer->samples(), slot.buffer->samples() + valid * mPlan.channels);
            job.audioFrames = valid;
            // Moves the buffer's start from the clip to the movie: samples before the clip, plus
            // the start within it, less the export's start. A clip beginning at frame 25 with 2000
            // samples per frame, start time 0 and an export from frame 25 gives 48000 + 0 - 48000
            // = 0.
            job.audioStart = (slot.firstFrame - 1) * mSamplesPerClipFrame + slot.buffer->startTime() - mExportStartSample;
        }
        // The total counts clip frames. With unequal rates the visit's index counts export frames,
        // so the clip frame's offset stands in: frame 6 of a range 1 to 10 gives 5 of 10.
        mPlan.context.progress->setValue(exportProgressFraction(
            double(mEqualRates ? slot.visit.index : slot.visit.frame - mPlan.settings.firstFrame), double(mFrameCount)));
        return onExportQueue(std::move(job));
    }

private:
    struct Slot {
        std::shared_ptr<AudioBuffer> buffer;  // the sound its frame's render mixes
        VideoFrameVisit visit;
        int64_t firstFrame = 1;  // of the frame's clip in the range
    };
    Plan mPlan;
    std::vector<Slot> mSlots;
    // Index of the next visit to record; it only grows, so a repeated attempt needs a new object.
    size_t mNext = 0;
    bool mEqualRates = true, mCancelled = false;
    int64_t mSamplesPerExportFrame = 0, mSamplesPerClipFrame = 0, mExportStartSample = 0, mFrameCount = 0;
    RGBAColor mBackground = RGBAColor::white;
    std::shared_ptr<ProjectResources> mProjectResources;
};

// One whole attempt, from the file name to the finished or removed file. It reports through out,
// where retry asks the caller to run it again.
dispatch::MainTask runAttempt(VideoExportSettings settings, ExportContext context, std::shared_ptr<Attempt> out) {
    EditorEngine& engine = *context.engine;
    Progress& progress = *context.progress;
    const std::filesystem::path url = makeExportFileURL(settings.name, fileExtension(settings.fileType));
    const std::vector<std::shared_ptr<AnimationClip>> clips =
        clipsToExport(settings.range, engine, *context.project, context.clips);
    if (clips.empty()) {
        out->result = {Error(ErrorCode::nothingToExport, "video export: nothing to export")};
        co_return;
    }
    const GUID projectId = context.project->id();
    const float exportFps = clampedExportRate(settings.fps);
    const AudioOutputSettings output = AudioManager::shared()->outputSettings();
    const double rate = output.samplingRate;
    const int64_t channels = output.channelCount();
    bool withAudio = false;
    // One clip with sound is enough to give the movie an audio track; the search stops there.
    if (settings.includeAudio)
        for (const std::shared_ptr<AnimationClip>& clip : clips)
            if (clip->needsAudio(*engine.animationClips(), projectId, {})) {
                withAudio = true;
                break;
            }

    media::VideoWriterSettings writerSettings;
    writerSettings.container = settings.fileType == ExportVideoFileType::mp4 ? media::VideoContainer::mp4
                                                                            : media::VideoContainer::mov;
    writerSettings.encoder = VideoExporter::encoderFor(settings);
    const Int2 written = VideoExporter::writtenSize(settings);
    writerSettings.width = int32_t(written.x);
    writerSettings.height = int32_t(written.y);
    // With a duration of 100 units per frame, the scale is a hundred times the rate: 30 fps gives
    // 3000, and 100 / 3000 is one thirtieth of a second.
    writerSettings.timeScale = VideoExporter::mediaTimeScale(exportFps);
    writerSettings.frameDuration = 100;
    // Set only when there is sound; otherwise the settings keep their default rate.
    if (withAudio) writerSettings.audioSampleRate = rate;
    writerSettings.audioChannels = int32_t(channels);
    const auto box = std::make_shared<WriterBox>();
    auto creating = onExportQueue(CreateWriter{box, url, writerSettings});
    // A writer that cannot be created ends the run without a retry, since no frame has been
    // decoded yet.
    if (!co_await creating) {
        if (box->error) engine.projectLibraryServices().logError(*box->error);
        out->result = {encoderRefusal(box->error)};
        co_return;
    }

    // Frame k is read back and encoded while the frames after it render.
    VideoFrames::Plan plan{settings,
                           context,
                           clips,
                           videoFrameVisits(settings.firstFrame, settings.lastFrame, settings.fps, clips.front()->data.fps),
                           frameRangesOf(settings.range, context.clips),
                           box,
                           rate,
                           channels,
                           withAudio};
    const auto frames = std::make_shared<VideoFrames>(std::move(plan));
    // Shared with the rendering task, which reports through it; it starts false, so a task that
    // never sets it counts as failed.
    const auto encoded = std::make_shared<bool>(false);
    const dispatch::MainTask rendering = renderExportFramesInFlight(frames, context.engine, settings.resolution, encoded);
    co_await rendering;
    const bool failed = !*encoded;
    // Both are asked: the progress may be cancelled after the last frame was recorded, when
    // recordNext no longer looks at it.
    const bool cancelled = frames->cancelled() || progress.isCancelled();

    // Awaited on the cancelled and failed paths too, so the writer has dealt with its file before
    // a result is given out.
    auto finishing = onExportQueue(FinishWriter{box, cancelled || failed});
    const bool finished = co_await finishing;
    // Comes first, so a cancelled run is reported as cancelled even if a frame also failed.
    if (cancelled) {
        out->result = {Error(ErrorCode::cancelled, "video export: cancelled")};
        co_return;
    }
    if (finished) {
        progress.setValue(1);
        out->result = {url};
        co_return;
    }
    if (box->error) engine.projectLibraryServices().logError(*box->error);
    out->result = {encoderRefusal(box->error)};
    // Fewer decoders may mend a run that failed for memory, never one whose file could not be
    // written, synced or renamed: that failure is the run's, not hidden behind a second attempt.
    if (box->error && box->error->code == ErrorCode::writeFailed) co_return;
    using Usage = ExternalSettings::Resources::VideoDecoderMemoryUsage;
    // The setting is lowered before the retry and not raised again here, so a second failure finds
    // it low and ends the run with its error.
    if (ExternalSettings::Resources::videoDecodingMemoryPressure() != Usage::low) {
        ExternalSettings::Resources::setVideoDecodingMemoryPressure(Usage::low);
        out->retry = true;
    }
}

dispatch::MainTask runVideoExport(VideoExportSettings settings, ExportContext context,
                                  std::shared_ptr<ExportResult> result) {
    // Each round gets a fresh Attempt, so neither the retry flag nor the result of the last one
    // carries over.
    for (;;) {
        const auto attempt = std::make_shared<Attempt>();
        const dispatch::MainTask running = runAttempt(settings, context, attempt);
        co_await running;
        if (!attempt->retry) {
            *result = attempt->result;
            co_return;
        }
    }
}

}  // namespace

// The settings are copied into the task, which therefore does not refer back to this exporter
// while it runs.
dispatch::MainTask VideoExporter::export_(ExportContext context, std::shared_ptr<ExportResult> result) const {
    return runVideoExport(settings(), std::move(context), std::move(result));
}

RenderedExportContentInfo VideoExporter::renderPreview(const ExportPreviewContext& context, RenderQueue& queue) const {
    const RGBAColor background = settings().supportsAlpha() ? RGBAColor::clear : RGBAColor::white;
    return renderExportPreview(context, ExportPreviewComposition::of(settings(), background), queue);
}

bool VideoExporter::canWriteVideo(media::VideoEncoder encoder) { return media::VideoWriter::canEncode(encoder); }

// Only the H.264 path needs even sides. Adding the lowest bit rounds an odd side up: 1081 becomes
// 1082, 1080 stays.
Int2 VideoExporter::writtenSize(const VideoExportSettings& settings) {
    const Int2 size{settings.resolution.width, settings.resolution.height};
    if (encoderFor(settings) != media::VideoEncoder::h264) return size;
    return {size.x + (size.x & 1), size.y + (size.y & 1)};
}

// Repeats the last column and the last row into the added space, so the border shows the picture's
// own colours. Growing 3 by 3 to 4 by 4 fills column 3 from column 2 and row 3 from row 2, counted
// from 0.
std::vector<std::byte> VideoExporter::extendedPicture(std::span<const std::byte> pixels, Int2 from, Int2 to) {
    // The sides must be at least 1, as the copy reads a last pixel and a last row; shrinking is
    // refused because whole source rows are copied.
    if (from.x < 1 || from.y < 1 || to.x < from.x || to.y < from.y || pixels.size() < size_t(from.x * from.y * 4))
        fatalError("VideoExporter::extendedPicture: the picture does not fit the size it grows to");
    std::vector<std::byte> out(size_t(to.x * to.y * 4));
    const size_t inRow = size_t(from.x) * 4, outRow = size_t(to.x) * 4;
    for (int64_t y = 0; y < to.y; ++y) {
        // Rows past the picture's end read its last row again.
        const std::byte* source = pixels.data() + size_t(std::min(y, from.y - 1)) * inRow;
        std::byte* target = out.data() + size_t(y) * outRow;
        std::copy(source, source + inRow, target);
        // The last four bytes of the source row are its rightmost pixel.
        for (int64_t x = from.x; x < to.x; ++x) std::copy(source + inRow - 4, source + inRow, target + size_t(x) * 4);
    }
    return out;
}

// The answer is static, so the platform is asked once and later calls only read it, however often
// encoderFor runs.
bool VideoExporter::isHEVCWithAlphaExportSupported() {
    static std::atomic<uint8_t> answer{0};
    return probed(answer, [] { return canWriteVideo(media::VideoEncoder::hevcWithAlpha); });
}

bool VideoExporter::isProRes4444ExportSupported() {
    static std::atomic<uint8_t> answer{0};
    return probed(answer, [] { return canWriteVideo(media::VideoEncoder::proRes4444); });
}

// Alpha needs a mov file, the alpha setting and a codec other than H.264; otherwise the result is
// H.264. Among the alpha encoders the one asked for gives way to the one available: ProRes 4444
// becomes HEVC with alpha when only that can be written, and the reverse holds too.
media::VideoEncoder VideoExporter::encoderFor(const VideoExportSettings& settings) {
    using media::VideoEncoder;
    if (settings.fileType != ExportVideoFileType::mov || !settings.includeAlpha ||
        settings.codec == ExportVideoCodec::h264)
        return VideoEncoder::h264;
    if (isHEVCWithAlphaExportSupported()) {
        if (settings.codec == ExportVideoCodec::proRes4444 && isProRes4444ExportSupported())
            return VideoEncoder::proRes4444;
        return VideoEncoder::hevcWithAlpha;
    }
    // Without either alpha encoder the movie falls back to H.264, and writtenSize then rounds its
    // sides to even.
    return isProRes4444ExportSupported() ? VideoEncoder::proRes4444 : VideoEncoder::h264;
}

int32_t VideoExporter::mediaTimeScale(float exportFps) {
    // The single-precision rate, scaled exactly: 59.94 is stored as 59.93999…, hence 5993.
    return int32_t(double(clampedExportRate(exportFps)) * 100.0);
}

}  // namespace pemlark
