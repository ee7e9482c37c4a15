#pragma once
// Sound devices: the output unit, which pulls interleaved 16-bit frames from a render callback
// on the sound system's real-time thread, and the capture unit, which pushes recorded frames to
// a callback on that thread. When the machine has no sound device, the units run on a silent
// stand-in device that keeps the callbacks going in real time. Set-up calls from one thread at
// a time; the callbacks never run concurrently with themselves.
#include "platform/foundation/Result.hpp"
#include "platform/media/MediaTypes.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pemlark::media {

// The name of the sound driver in use once a unit was made ("dummy" for the silent stand-in).
[[nodiscard]] std::string audioDriverName();
// The sound system reported a device gone: the removal of an open output device is posted as
// a route change of the shared session.
void audioDeviceRemoved(uint32_t deviceId, bool capture);
// Whether the sound system offers a capture device (one in use by this process counts). The
// silent stand-in counts only when SDL_AUDIODRIVER names it: standing in for a sound system
// without devices, it is no input device.
[[nodiscard]] bool hasCaptureDevice();

class AudioOutputUnit {
public:
    // Fills samples (frameCount × channels interleaved values); false plays silence.
    using RenderCallback = std::function<bool(int16_t* samples, uint32_t frameCount, uint32_t channels)>;

    // Fails when the sound system cannot be started at all.
    static Result<std::unique_ptr<AudioOutputUnit>> make();
    ~AudioOutputUnit();
    AudioOutputUnit(const AudioOutputUnit&) = delete;
    AudioOutputUnit& operator=(const AudioOutputUnit&) = delete;

    // Before initialize(): 16-bit signed packed PCM, 1 or 2 channels.
    Status setStreamFormat(const AudioStreamDescription& format);
    Status setRenderCallback(RenderCallback callback);
    // Opens the device, stopped; the period follows AudioSession's preferred duration.
    Status initialize();
    Status start();
    Status stop();
    Status uninitialize();
    [[nodiscard]] bool isRunning() const { return mRunning; }

private:
    AudioOutputUnit() = default;
    static void pull(void* self, uint8_t* stream, int length);

    AudioStreamDescription mFormat;
    RenderCallback mCallback;
    uint32_t mDevice = 0;  // 0: not initialised
    bool mRunning = false;
};

class AudioCaptureUnit {
public:
    using InputCallback = std::function<void(const int16_t* samples, uint32_t frameCount, uint32_t channels)>;

    // Opens a capture device, stopped; fails when there is none.
    static Result<std::unique_ptr<AudioCaptureUnit>> make(const AudioStreamDescription& format,
                                                          InputCallback callback);
    ~AudioCaptureUnit();
    AudioCaptureUnit(const AudioCaptureUnit&) = delete;
    AudioCaptureUnit& operator=(const AudioCaptureUnit&) = delete;

    Status start();
    Status stop();

private:
    AudioCaptureUnit() = default;
    static void push(void* self, uint8_t* stream, int length);

    AudioStreamDescription mFormat;
    InputCallback mCallback;
    uint32_t mDevice = 0;
};

}  // namespace pemlark::media
