#include "engine/media/AudioConverter.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Threads.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/QuantityText.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/media/AudioReader.hpp"
#include "platform/media/WavWriter.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace pemlark {

namespace {

// A failure of the media layer, its reason carried by the error.
Error mediaFailure(const Error& cause) { return Error::general("cannot convert the sound: " + cause.message); }
// A failure of the converted file itself: its reason is the disk's, not the sound's.
Error copyFailure(const Error& cause) { return Error(ErrorCode::writeFailed, "cannot write the converted sound: " + cause.message); }

// The media layer's refusal of a header past its limits, told to the user.
Error pastFormatLimits(const Error& refusal) {
    return Error::pastLimit(refusal.message,
                            formatted(formatted(localized("alert.error.failed_import.sound_past_format_limits"),
                                                countText(media::MAX_DECLARED_SAMPLE_RATE)),
                                      countText(media::MAX_DECLARED_CHANNELS)));
}

// What the header of the opened source declares; none without a length.
std::optional<AudioConverter::DeclaredSound> declared(const media::AudioReader& source, const std::filesystem::path& from,
                                                      uint32_t channels) {
    const std::optional<double> seconds = source.declaredSeconds();
    if (!seconds) return std::nullopt;
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(from, ec);
    return AudioConverter::DeclaredSound{*seconds, source.fileDataFormat().sampleRate, channels, ec ? 0 : uint64_t(size)};
}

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

std::optional<Error> AudioConverter::refusedCopy(const DeclaredSound& sound, const std::filesystem::path& from,
                                                 Copy into) {
    const double copyBytes = sound.seconds * OUTPUT_SAMPLE_RATE * 2.0 * double(sound.channels);
    if (!(copyBytes > double(FREE_COPY_BYTES))) return std::nullopt;
    const double growth = sound.fileBytes > 0 ? copyBytes / double(sound.fileBytes) : 0.0;
    // Bounded for the integer conversions: a header may declare any length.
    const int64_t copy = std::llround(std::min(copyBytes, 1e18)), times = std::llround(std::min(growth, 1e15));
    const int64_t rate = std::llround(sound.sampleRate);
    const std::string seconds = std::to_string(std::llround(std::min(sound.seconds, 1e15)));
    const std::string what = " s at " + std::to_string(rate) + " Hz would take " + std::to_string(copy) +
                             " bytes stored at 44100 Hz, " + std::to_string(times) + " times the file";
    if (into == Copy::wave && copyBytes > double(media::WavWriter::MAX_DATA_BYTES))
        return Error::pastLimit("Unsupported length " + seconds + " s at " + std::to_string(rate) + " Hz in " +
                                    from.string() + ": at 44100 Hz it passes the 4 GiB a WAVE file holds",
                                localized("alert.error.failed_import.sound_too_long"));
    if (sound.sampleRate < MIN_RECORDED_RATE)
        return Error::pastLimit("Unsupported sample rate " + std::to_string(rate) + " Hz in " + from.string() +
                                    ": no recorded sound has it, and its " + seconds + what,
                                formatted(formatted(formatted(localized("alert.error.failed_import.sound_rate_too_low"),
                                                              countText(rate)),
                                                    byteCountText(uint64_t(copy))),
                                          countText(times)));
    if (sound.fileBytes > 0 && growth > MAX_GROWTH)
        return Error::pastLimit("Unsupported growth of " + from.string() + ": its " + seconds + what,
                                formatted(formatted(localized("alert.error.failed_import.sound_grows_too_large"),
                                                    byteCountText(uint64_t(copy))),
                                          countText(times)));
    return std::nullopt;
}

Status AudioConverter::checkDeclaredSound(const std::filesystem::path& from, uint32_t maxChannels, Copy into) {
    Result<std::unique_ptr<media::AudioReader>> opened = media::AudioReader::open(from);
    if (!opened) {
        if (opened.error().code == ErrorCode::pastLimit) return pastFormatLimits(opened.error());
        return {};
    }
    const uint32_t channels = std::min((*opened)->fileDataFormat().channelsPerFrame, maxChannels);
    if (const std::optional<DeclaredSound> sound = declared(**opened, from, channels))
        if (std::optional<Error> refused = refusedCopy(*sound, from, into)) return *refused;
    return {};
}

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
        if (opened.error().code == ErrorCode::pastLimit) return fail(pastFormatLimits(opened.error()));
        if (opened.error().code == ErrorCode::unsupported)
            return fail(Error::unsupported(opened.error().message));
        return fail(mediaFailure(opened.error()));
    }
    media::AudioReader& source = **opened;
    const uint32_t channels = source.fileDataFormat().channelsPerFrame;
    if (channels == 0) return fail(Error::invalid(from.string() + " has no channels"));
    // The copy the header declares is refused before anything is written: a few bytes declaring
    // a rate of 3 Hz would otherwise be resampled into gigabytes.
    if (const std::optional<DeclaredSound> sound = declared(source, from, channels))
        if (std::optional<Error> refused = refusedCopy(*sound, from)) return fail(std::move(*refused));

    const media::AudioStreamDescription output = media::AudioStreamDescription::pcm16(OUTPUT_SAMPLE_RATE, channels);
    (void)FileIO::createAllIntermediateDirectories(to);
    Result<std::unique_ptr<media::WavWriter>> created = media::WavWriter::create(to, output);
    if (!created) return fail(copyFailure(created.error()));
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
        if (Status s = destination.write(frames, buffer.data()); !s) return fail(copyFailure(s.error()));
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
    if (Status s = destination.close(); !s) return fail(copyFailure(s.error()));
    finish(state);
    return {};
}

}  // namespace pemlark
