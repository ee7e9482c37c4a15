#include "platform/media/AudioUnit.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/media/AudioSession.hpp"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace pemlark::media {

namespace {

// SDL's audio calls are made under this lock; the device callbacks do not take it.
std::mutex& sdlMutex() {
    static std::mutex mutex;
    return mutex;
}

int gOpenDevices = 0;  // guarded by sdlMutex()
std::vector<SDL_AudioDeviceID> gOpenOutputs;  // guarded by sdlMutex()
bool gStarted = false;  // guarded by sdlMutex()

bool startDummyLocked() {
    SDL_AudioQuit();
    return SDL_AudioInit("dummy") == 0;
}

// The sound system's text for its last failure on this thread.
std::string sdlError() {
    const char* text = SDL_GetError();
    return text && *text ? text : "no reason given";
}

// The sound system, started once: the configured driver when it has devices, else the silent
// stand-in.
Status ensureAudioLocked() {
    if (gStarted) return {};
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        gStarted = SDL_GetNumAudioDevices(0) != 0 || startDummyLocked();
    } else {
        gStarted = startDummyLocked();
    }
    if (!gStarted) return Error::unsupported("cannot start the sound system: " + sdlError());
    return {};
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
    if (id != 0 && !capture) gOpenOutputs.push_back(id);
    return id;
}

void closeLocked(SDL_AudioDeviceID id) {
    SDL_CloseAudioDevice(id);
    --gOpenDevices;
    std::erase(gOpenOutputs, id);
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

void audioDeviceRemoved(uint32_t deviceId, bool capture) {
    if (capture) return;
    {
        std::lock_guard lock(sdlMutex());
        if (std::find(gOpenOutputs.begin(), gOpenOutputs.end(), deviceId) == gOpenOutputs.end()) return;
    }
    AudioSession::shared().postRouteChange({AudioSession::ROUTE_CHANGE_REASON_OLD_DEVICE_UNAVAILABLE, true});
}

std::string audioDriverName() {
    std::lock_guard lock(sdlMutex());
    const char* name = gStarted ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

bool hasCaptureDevice() {
    std::lock_guard lock(sdlMutex());
    if (!ensureAudioLocked()) return false;
    // The silent stand-in records only silence: it is a capture device only where the
    // environment names it as the driver (as the tests do), not where it stands in for a sound
    // system without devices.
    const auto standInUnasked = [] {
        const char* driver = SDL_GetCurrentAudioDriver();
        const char* asked = std::getenv("SDL_AUDIODRIVER");
        return driver && std::strcmp(driver, "dummy") == 0 && !(asked && std::strcmp(asked, "dummy") == 0);
    };
    if (standInUnasked()) return false;
    if (SDL_GetNumAudioDevices(1) > 0) return true;
    // The count is unknown (or the driver lists none but may open a default device): try it.
    SDL_AudioSpec wanted = specFor(AudioStreamDescription::pcm16(44100, 1), nullptr, nullptr);
    wanted.callback = nullptr;
    const SDL_AudioDeviceID id = openLocked(true, wanted);
    if (id == 0) return false;
    closeLocked(id);
    // Opening may have fallen back to the stand-in.
    return !standInUnasked();
}

Result<std::unique_ptr<AudioOutputUnit>> AudioOutputUnit::make() {
    std::lock_guard lock(sdlMutex());
    PEMLARK_TRY(ensureAudioLocked());
    return std::unique_ptr<AudioOutputUnit>(new AudioOutputUnit());
}

AudioOutputUnit::~AudioOutputUnit() { (void)uninitialize(); }

Status AudioOutputUnit::setStreamFormat(const AudioStreamDescription& format) {
    if (mDevice != 0) return Error::invalid("audio output: the stream format is set before initialisation");
    if (!isPcm16(format))
        return Error::unsupported("audio output: only signed 16-bit PCM of 1 or 2 channels at 8 to 192 kHz is played");
    mFormat = format;
    return {};
}

Status AudioOutputUnit::setRenderCallback(RenderCallback callback) {
    if (mDevice != 0) {
        SDL_LockAudioDevice(mDevice);
        mCallback = std::move(callback);
        SDL_UnlockAudioDevice(mDevice);
    } else {
        mCallback = std::move(callback);
    }
    return {};
}

// On SDL's audio thread, which SDL starts: it takes its crash report stack at its first call.
void AudioOutputUnit::pull(void* self, uint8_t* stream, int length) {
    giveThreadCrashStack();
    auto& unit = *static_cast<AudioOutputUnit*>(self);
    const uint32_t channels = unit.mFormat.channelsPerFrame;
    const uint32_t frames = static_cast<uint32_t>(length) / (2 * channels);
    const bool filled = unit.mCallback && unit.mCallback(reinterpret_cast<int16_t*>(stream), frames, channels);
    if (!filled) std::memset(stream, 0, static_cast<size_t>(length));
}

Status AudioOutputUnit::initialize() {
    if (mDevice != 0) return {};
    if (!isPcm16(mFormat)) return Error::invalid("audio output: initialised before a stream format was set");
    std::lock_guard lock(sdlMutex());
    const SDL_AudioSpec wanted = specFor(mFormat, &AudioOutputUnit::pull, this);
    mDevice = openLocked(false, wanted);
    if (mDevice == 0) return Error::unsupported("cannot open a sound output device: " + sdlError());
    return {};
}

// Pausing takes only the device's own lock (which its callback holds), never sdlMutex(): a
// caller may hold a lock that its callback waits for.
Status AudioOutputUnit::start() {
    if (mDevice == 0) return Error::invalid("audio output: started before initialisation");
    SDL_PauseAudioDevice(mDevice, 0);
    mRunning = true;
    return {};
}

Status AudioOutputUnit::stop() {
    if (mDevice == 0) return Error::invalid("audio output: stopped before initialisation");
    SDL_PauseAudioDevice(mDevice, 1);
    mRunning = false;
    return {};
}

Status AudioOutputUnit::uninitialize() {
    if (mDevice == 0) return {};
    std::lock_guard lock(sdlMutex());
    closeLocked(mDevice);  // returns once the callback has stopped
    mDevice = 0;
    mRunning = false;
    return {};
}

Result<std::unique_ptr<AudioCaptureUnit>> AudioCaptureUnit::make(const AudioStreamDescription& format,
                                                                 InputCallback callback) {
    if (!isPcm16(format))
        return Error::unsupported(
            "audio capture: only signed 16-bit PCM of 1 or 2 channels at 8 to 192 kHz is recorded");
    std::unique_ptr<AudioCaptureUnit> made(new AudioCaptureUnit());
    made->mFormat = format;
    made->mCallback = std::move(callback);
    std::lock_guard lock(sdlMutex());
    PEMLARK_TRY(ensureAudioLocked());
    const SDL_AudioSpec wanted = specFor(format, &AudioCaptureUnit::push, made.get());
    made->mDevice = openLocked(true, wanted);
    if (made->mDevice == 0) return Error::unsupported("cannot open a sound capture device: " + sdlError());
    return made;
}

AudioCaptureUnit::~AudioCaptureUnit() {
    if (mDevice == 0) return;
    std::lock_guard lock(sdlMutex());
    closeLocked(mDevice);
}

void AudioCaptureUnit::push(void* self, uint8_t* stream, int length) {
    giveThreadCrashStack();  // as pull does
    auto& unit = *static_cast<AudioCaptureUnit*>(self);
    const uint32_t channels = unit.mFormat.channelsPerFrame;
    if (unit.mCallback)
        unit.mCallback(reinterpret_cast<const int16_t*>(stream), static_cast<uint32_t>(length) / (2 * channels), channels);
}

Status AudioCaptureUnit::start() {
    SDL_PauseAudioDevice(mDevice, 0);
    return {};
}

Status AudioCaptureUnit::stop() {
    SDL_PauseAudioDevice(mDevice, 1);
    return {};
}

}  // namespace pemlark::media
