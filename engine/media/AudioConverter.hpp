#pragma once
// Turns any audio file the media layer can read into the one stored form of sound: a WAVE file
// of signed 16-bit samples at 44.1 kHz with the source's channel count. Stateless; runs on the
// caller's thread and returns when the conversion ends. Progress updates go to the main queue.
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace pemlark {

class Progress;

class AudioConverter {
public:
    static constexpr double OUTPUT_SAMPLE_RATE = 44100.0;
    static constexpr int64_t BUFFER_BYTES = 32768;
    // A copy of up to 256 MiB (25 min of stereo) is made whatever its source. Past it the source
    // must have a rate of at least 1 kHz, a fourth of the lowest recorded sound uses (telephones
    // record at 8 kHz, old formats at 4 to 5.5 kHz), and a file of at least 1/4096 of the copy:
    // real sound, silence coded at the lowest rates included, grows by some hundreds at most
    // (AAC or ALAC silence about 450, FLAC silence about 1,100, 2,000 in eight channels), where
    // 100,000 samples declaring 3 Hz grow by 14,700.
    static constexpr uint64_t FREE_COPY_BYTES = uint64_t(256) << 20;
    static constexpr double MIN_RECORDED_RATE = 1000.0;
    static constexpr double MAX_GROWTH = 4096.0;

    // What holds the copy: the stored sound's WAVE file, which holds 4 GiB, or a movie's sound
    // track, which has no such bound. Either is measured as its size at 44.1 kHz.
    enum class Copy : uint8_t { wave, movieTrack };

    // What a source's header declares, and the size of its file.
    struct DeclaredSound {
        double seconds = 0;
        double sampleRate = 0;
        uint32_t channels = 0;  // of the copy
        uint64_t fileBytes = 0;
    };

    AudioConverter() = delete;

    // An existing destination is replaced; its folders are made. expectedDuration (seconds) scales
    // the progress. A cancelled progress ends the conversion with success, the destination
    // holding what was written so far. A failure's code is pastLimit when the source declares a
    // sound the program does not take (a sample rate or channel count past the media layer's
    // limits, or a copy refusedCopy refuses), refused from its header before anything is written
    // and told to the user in its userMessage; unsupported when the media layer has no decoder
    // for it, invalid when it has no channels, writeFailed when the destination cannot be
    // written (the system's reason last), general otherwise.
    static Status convert(const std::filesystem::path& from, const std::filesystem::path& to,
                          const std::shared_ptr<Progress>& progress, double expectedDuration);

    // The refusal convert gives from the header of from alone, for a copy of at most maxChannels
    // channels: for sound the import exports before converting it (a movie's), so that the
    // export is not made either, and for the sound track of a movie's copy. Fails with pastLimit
    // only; a source the media layer cannot read otherwise passes, its conversion tells why.
    static Status checkDeclaredSound(const std::filesystem::path& from, uint32_t maxChannels, Copy into = Copy::wave);

    // Why a copy of the sound is not made, the first that applies: past the 4 GiB a WAVE file
    // holds (a WAVE copy only), past FREE_COPY_BYTES from a rate below MIN_RECORDED_RATE, or past
    // it and more than MAX_GROWTH times the file. None when it is made; from names the file in
    // the message.
    [[nodiscard]] static std::optional<Error> refusedCopy(const DeclaredSound& sound, const std::filesystem::path& from,
                                                          Copy into = Copy::wave);
};

}  // namespace pemlark
