#pragma once
// Records the capture device into a WAVE file of interleaved signed 16-bit PCM, measuring the
// average power of each channel for level meters. The device delivers its frames on the sound
// system's thread; the meters are read on the caller's. Made, started and stopped from one
// thread.
#include "platform/foundation/Result.hpp"
#include "platform/media/MediaTypes.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

namespace pemlark::media {

class AudioCaptureUnit;
class WavWriter;

class AudioRecorder {
public:
    // The quietest power reported, in decibels: silence and no frames.
    static constexpr float SILENCE = -160;

    // The file is replaced. Only 16-bit signed packed PCM of 1 or 2 channels (unsupported
    // otherwise); fails with the reason when the file cannot be made.
    static Result<std::unique_ptr<AudioRecorder>> make(const std::filesystem::path& url, const AudioStreamDescription& format);
    virtual ~AudioRecorder();
    AudioRecorder(const AudioRecorder&) = delete;
    AudioRecorder& operator=(const AudioRecorder&) = delete;

    // Opens the capture device and starts writing; fails when no device opens.
    virtual Status record();
    // Stops the device and completes the file; again does nothing.
    virtual void stop();
    [[nodiscard]] bool isRecording() const { return mRecording; }
    [[nodiscard]] const std::filesystem::path& url() const { return mUrl; }

    bool meteringEnabled = false;
    // The powers of the frames since the last update become the ones averagePower answers.
    void updateMeters();
    // dB relative to full scale of the root mean square of the last update's frames, at least
    // SILENCE; SILENCE for a channel the format lacks or with metering off.
    [[nodiscard]] float averagePower(uint32_t channel) const;

    // Frames as the device delivers them: written to the file and measured. Any thread, one at a
    // time.
    void consume(const int16_t* samples, uint32_t frames);

protected:
    AudioRecorder(std::filesystem::path url, const AudioStreamDescription& format, std::unique_ptr<WavWriter> writer);
    bool mRecording = false;

private:
    std::filesystem::path mUrl;
    AudioStreamDescription mFormat;
    std::unique_ptr<WavWriter> mWriter;
    std::unique_ptr<AudioCaptureUnit> mUnit;
    mutable std::mutex mMutex;
    std::array<double, 2> mSquares{};  // since the last update
    uint64_t mFrames = 0;
    std::array<float, 2> mPower{SILENCE, SILENCE};
};

}  // namespace pemlark::media
