/*
 * Writes captured frames to a WAVE file and sums their squares for the level meters. Frames enter
 * through consume on the sound system's thread, while updateMeters turns the sums into decibels on
 * the caller's thread; mMutex guards the writer's use and the sums between them. A recorder makes
 * one file: after stop the writer is gone and record fails.
 */
#include "platform/media/AudioRecorder.hpp"

#include "platform/media/AudioUnit.hpp"
#include "platform/media/WavWriter.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace pemlark::media {

Result<std::unique_ptr<AudioRecorder>> AudioRecorder::make(const std::filesystem::path& url, const AudioStreamDescription& format) {
    // Comparing with a freshly built pcm16 description checks the remaining fields at once. The
    // limit of two channels also keeps consume inside the two-element mSquares.
    if (format.channelsPerFrame < 1 || format.channelsPerFrame > 2 || format != AudioStreamDescription::pcm16(format.sampleRate, format.channelsPerFrame))
        return Error(ErrorCode::unsupported, "recordings are 16-bit PCM of one or two channels");
    auto writer = WavWriter::create(url, format);
    if (!writer) return writer.error();
    return std::unique_ptr<AudioRecorder>(new AudioRecorder(url, format, std::move(*writer)));
}

AudioRecorder::AudioRecorder(std::filesystem::path url, const AudioStreamDescription& format, std::unique_ptr<WavWriter> writer)
    : mUrl(std::move(url)), mFormat(format), mWriter(std::move(writer)) {}

AudioRecorder::~AudioRecorder() { AudioRecorder::stop(); }

Status AudioRecorder::record() {
    if (mRecording) return {};
    if (!mWriter) return Error(ErrorCode::general, "the recording is complete");
    auto unit = AudioCaptureUnit::make(mFormat, [this](const int16_t* samples, uint32_t frames, uint32_t) { consume(samples, frames); });
    if (!unit) return unit.error();
    // The unit is stored after it has started, so a failure leaves the recorder as it was, with
    // its writer open, and record can be called again.
    if (Status started = (*unit)->start(); !started) return started;
    mUnit = std::move(*unit);
    mRecording = true;
    return {};
}

// The unit goes first and without the lock held, so a consume call in progress can still take the
// mutex and finish. Closing the writer comes last, when no more frames can arrive from the device.
void AudioRecorder::stop() {
    if (mUnit) {
        (void)mUnit->stop();
        mUnit.reset();  // no frame arrives after this
    }
    mRecording = false;
    std::lock_guard lock(mMutex);
    if (mWriter) (void)mWriter->close();
    mWriter.reset();
}

void AudioRecorder::consume(const int16_t* samples, uint32_t frames) {
    std::lock_guard lock(mMutex);
    if (!mWriter || !samples || frames == 0) return;
    (void)mWriter->write(frames, samples);
    const uint32_t channels = mFormat.channelsPerFrame;
    for (uint32_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c) {
            // Scales to full scale: a sample of -16384 becomes -0.5 and adds 0.25.
            const double v = double(samples[size_t(f) * channels + c]) / 32768.0;
            mSquares[c] += v * v;
        }
    mFrames += frames;
}

// Ten times the logarithm of the mean square equals twenty times that of the root mean square: a
// mean of 0.25 gives about -6 dB. A sum of 0 is kept from the logarithm, which would give minus
// infinity. The sums then restart, so each update covers its own stretch of frames.
void AudioRecorder::updateMeters() {
    std::lock_guard lock(mMutex);
    for (uint32_t c = 0; c < 2; ++c) {
        float power = SILENCE;
        if (mFrames > 0 && c < mFormat.channelsPerFrame && mSquares[c] > 0)
            power = std::max(SILENCE, float(10 * std::log10(mSquares[c] / double(mFrames))));
        mPower[c] = power;
        mSquares[c] = 0;
    }
    mFrames = 0;
}

float AudioRecorder::averagePower(uint32_t channel) const {
    std::lock_guard lock(mMutex);
    // Metering off just hides the values; consume goes on summing, so the first update after
    // switching it on can cover earlier frames.
    if (!meteringEnabled || channel >= mFormat.channelsPerFrame || channel >= 2) return SILENCE;
    return mPower[channel];
}

}  // namespace pemlark::media
