#include "engine/media/AudioConverter.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/Progress.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/media/AudioReader.hpp"
#include "platform/media/WavWriter.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

namespace {

// A failure of the media layer, its reason carried by the error.
Error mediaFailure(const Error& cause) { return Error::general("cannot convert the sound: " + cause.message); }

// What the converting thread and its queued progress updates share.
struct ProgressState {
    std::shared_ptr<Progress> progress;
    std::atomic<int64_t> framesWritten{0};
    std::atomic<bool> finished{false};
    double expectedFrames = 1;
};

// Sets the progress to 1.0 once no queued update can run after it: directly on the main thread
// (the queued updates then find the conversion finished), otherwise behind them on the main
// queue.
void finish(const std::shared_ptr<ProgressState>& state) {
    if (!state->progress) return;
    const auto complete = [state] {
        state->finished.store(true, std::memory_order_release);
        state->progress->setValue(1.0f);
        state->progress->popLocalRange();
    };
    if (dispatch::isMainThread())
        complete();
    else
        Threads::async(Threads::main(), complete);
}

}  // namespace

Status AudioConverter::convert(const std::filesystem::path& from, const std::filesystem::path& to,
                               const std::shared_ptr<Progress>& progress, double expectedDuration) {
    auto state = std::make_shared<ProgressState>();
    state->progress = progress;
    if (progress) progress->beginLocalRanges(std::nullopt);
    // Every way out ends the local range; success and cancellation also complete it.
    const auto fail = [&](Error error) -> Status {
        if (progress) {
            const auto end = [state] {
                state->finished.store(true, std::memory_order_release);
                state->progress->popLocalRange();
            };
            if (dispatch::isMainThread())
                end();
            else
                Threads::async(Threads::main(), end);
        }
        return error;
    };

    Result<std::unique_ptr<media::AudioReader>> opened = media::AudioReader::open(from);
    if (!opened) {
        // A header the media layer refuses is a kind of its own: the file is a sound, but not one
        // the program takes.
        if (opened.error().code == ErrorCode::unsupported)
            return fail(Error::unsupported(opened.error().message));
        return fail(mediaFailure(opened.error()));
    }
    media::AudioReader& source = **opened;
    const uint32_t channels = source.fileDataFormat().channelsPerFrame;
    if (channels == 0) return fail(Error::invalid(from.string() + " has no channels"));
    // The length the header declares, at the output rate, is refused before anything is written
    // when no WAVE file holds it: a few bytes declaring a rate of 1 Hz would otherwise be
    // resampled toward the file's limit first.
    if (const std::optional<double> seconds = source.declaredSeconds()) {
        const double bytes = *seconds * OUTPUT_SAMPLE_RATE * 2.0 * double(channels);
        if (bytes > double(media::WavWriter::MAX_DATA_BYTES))
            return fail(Error::unsupported("Unsupported length " + std::to_string(std::llround(*seconds)) + " s at " +
                                           std::to_string(std::llround(source.fileDataFormat().sampleRate)) +
                                           " Hz in " + from.string() + ": at 44100 Hz it passes the 4 GiB a WAVE file holds"));
    }

    const media::AudioStreamDescription output = media::AudioStreamDescription::pcm16(OUTPUT_SAMPLE_RATE, channels);
    (void)FileIO::createAllIntermediateDirectories(to);
    Result<std::unique_ptr<media::WavWriter>> created = media::WavWriter::create(to, output);
    if (!created) return fail(mediaFailure(created.error()));
    media::WavWriter& destination = **created;
    if (Status s = source.setClientFormat(output); !s) return fail(mediaFailure(s.error()));

    state->expectedFrames = std::max(expectedDuration * OUTPUT_SAMPLE_RATE, 1.0);
    const uint32_t framesPerRead = static_cast<uint32_t>(BUFFER_BYTES / (2 * static_cast<int64_t>(channels)));
    if (framesPerRead == 0) return fail(Error::general("too many channels in " + from.string()));
    std::vector<int16_t> buffer(static_cast<size_t>(BUFFER_BYTES / 2));
    while (true) {
        const Result<uint32_t> read = source.read(framesPerRead, buffer.data());
        if (!read) return fail(mediaFailure(read.error()));
        const uint32_t frames = *read;
        if (frames == 0) break;
        if (Status s = destination.write(frames, buffer.data()); !s) return fail(mediaFailure(s.error()));
        state->framesWritten.fetch_add(frames, std::memory_order_relaxed);
        if (progress) {
            Threads::async(Threads::main(), [state] {
                if (state->finished.load(std::memory_order_acquire)) return;
                state->progress->setValue(static_cast<float>(
                    static_cast<double>(state->framesWritten.load(std::memory_order_relaxed)) / state->expectedFrames));
            });
            if (progress->isCancelled()) break;
        }
    }
    if (Status s = destination.close(); !s) return fail(mediaFailure(s.error()));
    finish(state);
    return {};
}

}  // namespace pemlark
