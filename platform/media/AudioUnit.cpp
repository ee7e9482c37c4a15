#include "platform/media/AudioUnit.hpp"

#include "platform/media/AudioSession.hpp"

#include <SDL2/SDL.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace pemlark::media {

namespace {

// SDL's audio calls are made under this lock; the device callbacks do not take it.
std::mutex& sdlMutex() {
    static std::mutex mutex;
    return mutex;
}

int gOpenDevices = 0;  // guarded by sdlMutex()
bool gStarted = false;  // guarded by sdlMutex()

bool startDummyLocked() {
    SDL_AudioQuit();
    return SDL_AudioInit("dummy") == 0;
}

// The sound system, started once: the configured driver when it has devices, else the silent
// stand-in.
bool ensureAudioLocked() {
    if (gStarted) return true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        gStarted = SDL_GetNumAudioDevices(0) != 0 || startDummyLocked();
    } else {
        gStarted = startDummyLocked();
    }
    return gStarted;
}

// Opens a device; with no device opened yet, a refusal of the real driver falls back to the
// silent stand-in.
SDL_AudioDeviceID openLocked(bool capture, const SDL_AudioSpec& wanted) {
    SDL_AudioSpec obtained{};
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &wanted, &obtained, 0);
    if (id == 0 && gOpenDevices == 0) {
        const char* driver = SDL_GetCurrentAudioDriver();
        if (!driver || std::strcmp(driver, "dummy") != 0) {
            if (startDummyLocked()) id = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &wanted, &obtained, 0);
        }
    }
    if (id != 0) ++gOpenDevices;
    return id;
}

void closeLocked(SDL_AudioDeviceID id) {
    SDL_CloseAudioDevice(id);
    --gOpenDevices;
}

bool isPcm16(const AudioStreamDescription& f) {
    return f.formatID == AUDIO_FORMAT_LINEAR_PCM && f.bitsPerChannel == 16 &&
           (f.formatFlags & AUDIO_FORMAT_FLAG_IS_SIGNED_INTEGER) &&
           !(f.formatFlags & (AUDIO_FORMAT_FLAG_IS_FLOAT | AUDIO_FORMAT_FLAG_IS_BIG_ENDIAN)) &&
           (f.channelsPerFrame == 1 || f.channelsPerFrame == 2) && f.sampleRate >= 8000 && f.sampleRate <= 192000 &&
           f.bytesPerFrame == 2 * f.channelsPerFrame;
}

// Frames per period: the preferred duration rounded to a power of two, 64 to 8192.
uint16_t periodFrames(double rate) {
    const double wanted = AudioSession::shared().preferredIOBufferDuration() * rate;
    uint32_t frames = 64;
    while (frames < 8192 && frames * 1.5 < wanted) frames *= 2;
    return static_cast<uint16_t>(frames);
}

SDL_AudioSpec specFor(const AudioStreamDescription& f, SDL_AudioCallback callback, void* self) {
    SDL_AudioSpec spec{};
    spec.freq = static_cast<int>(f.sampleRate);
    spec.format = AUDIO_S16SYS;
    spec.channels = static_cast<Uint8>(f.channelsPerFrame);
    spec.samples = periodFrames(f.sampleRate);
    spec.callback = callback;
    spec.userdata = self;
    return spec;
}

}  // namespace

std::string statusDescription(StatusCode status) {
    const uint32_t code = static_cast<uint32_t>(status);
    char text[64];
    std::snprintf(text, sizeof text, "media status '%c%c%c%c' (%d)", static_cast<char>(code >> 24),
                  static_cast<char>(code >> 16), static_cast<char>(code >> 8), static_cast<char>(code), status);
    return text;
}

std::string audioDriverName() {
    std::lock_guard lock(sdlMutex());
    const char* name = gStarted ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

bool hasCaptureDevice() {
    std::lock_guard lock(sdlMutex());
    if (!ensureAudioLocked()) return false;
    if (SDL_GetNumAudioDevices(1) > 0) return true;
    // The count is unknown (or the driver lists none but may open a default device): try it.
    SDL_AudioSpec wanted = specFor(AudioStreamDescription::pcm16(44100, 1), nullptr, nullptr);
    wanted.callback = nullptr;
    const SDL_AudioDeviceID id = openLocked(true, wanted);
    if (id == 0) return false;
    closeLocked(id);
    return true;
}

StatusCode AudioOutputUnit::make(std::unique_ptr<AudioOutputUnit>& unit) {
    unit.reset();
    std::lock_guard lock(sdlMutex());
    if (!ensureAudioLocked()) return STATUS_NO_DEVICE;
    unit.reset(new AudioOutputUnit());
    return STATUS_OK;
}

AudioOutputUnit::~AudioOutputUnit() { (void)uninitialize(); }

StatusCode AudioOutputUnit::setStreamFormat(const AudioStreamDescription& format) {
    if (mDevice != 0) return STATUS_INVALID_PARAMETER;
    if (!isPcm16(format)) return STATUS_UNSUPPORTED_DATA_FORMAT;
    mFormat = format;
    return STATUS_OK;
}

StatusCode AudioOutputUnit::setRenderCallback(RenderCallback callback) {
    if (mDevice != 0) {
        SDL_LockAudioDevice(mDevice);
        mCallback = std::move(callback);
        SDL_UnlockAudioDevice(mDevice);
    } else {
        mCallback = std::move(callback);
    }
    return STATUS_OK;
}

void AudioOutputUnit::pull(void* self, uint8_t* stream, int length) {
    auto& unit = *static_cast<AudioOutputUnit*>(self);
    const uint32_t channels = unit.mFormat.channelsPerFrame;
    const uint32_t frames = static_cast<uint32_t>(length) / (2 * channels);
    StatusCode status = STATUS_NOT_INITIALIZED;
    if (unit.mCallback) status = unit.mCallback(reinterpret_cast<int16_t*>(stream), frames, channels);
    if (status != STATUS_OK) std::memset(stream, 0, static_cast<size_t>(length));
}

StatusCode AudioOutputUnit::initialize() {
    if (mDevice != 0) return STATUS_OK;
    if (!isPcm16(mFormat)) return STATUS_NOT_INITIALIZED;
    std::lock_guard lock(sdlMutex());
    const SDL_AudioSpec wanted = specFor(mFormat, &AudioOutputUnit::pull, this);
    mDevice = openLocked(false, wanted);
    return mDevice != 0 ? STATUS_OK : STATUS_NO_DEVICE;
}

// Pausing takes only the device's own lock (which its callback holds), never sdlMutex(): a
// caller may hold a lock that its callback waits for.
StatusCode AudioOutputUnit::start() {
    if (mDevice == 0) return STATUS_NOT_INITIALIZED;
    SDL_PauseAudioDevice(mDevice, 0);
    mRunning = true;
    return STATUS_OK;
}

StatusCode AudioOutputUnit::stop() {
    if (mDevice == 0) return STATUS_NOT_INITIALIZED;
    SDL_PauseAudioDevice(mDevice, 1);
    mRunning = false;
    return STATUS_OK;
}

StatusCode AudioOutputUnit::uninitialize() {
    if (mDevice == 0) return STATUS_OK;
    std::lock_guard lock(sdlMutex());
    closeLocked(mDevice);  // returns once the callback has stopped
    mDevice = 0;
    mRunning = false;
    return STATUS_OK;
}

StatusCode AudioCaptureUnit::make(const AudioStreamDescription& format, InputCallback callback,
                                  std::unique_ptr<AudioCaptureUnit>& unit) {
    unit.reset();
    if (!isPcm16(format)) return STATUS_UNSUPPORTED_DATA_FORMAT;
    std::unique_ptr<AudioCaptureUnit> made(new AudioCaptureUnit());
    made->mFormat = format;
    made->mCallback = std::move(callback);
    std::lock_guard lock(sdlMutex());
    if (!ensureAudioLocked()) return STATUS_NO_DEVICE;
    const SDL_AudioSpec wanted = specFor(format, &AudioCaptureUnit::push, made.get());
    made->mDevice = openLocked(true, wanted);
    if (made->mDevice == 0) return STATUS_NO_DEVICE;
    unit = std::move(made);
    return STATUS_OK;
}

AudioCaptureUnit::~AudioCaptureUnit() {
    if (mDevice == 0) return;
    std::lock_guard lock(sdlMutex());
    closeLocked(mDevice);
}

void AudioCaptureUnit::push(void* self, uint8_t* stream, int length) {
    auto& unit = *static_cast<AudioCaptureUnit*>(self);
    const uint32_t channels = unit.mFormat.channelsPerFrame;
    if (unit.mCallback)
        unit.mCallback(reinterpret_cast<const int16_t*>(stream), static_cast<uint32_t>(length) / (2 * channels), channels);
}

StatusCode AudioCaptureUnit::start() {
    SDL_PauseAudioDevice(mDevice, 0);
    return STATUS_OK;
}

StatusCode AudioCaptureUnit::stop() {
    SDL_PauseAudioDevice(mDevice, 1);
    return STATUS_OK;
}

}  // namespace pemlark::media
