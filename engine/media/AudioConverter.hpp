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

    AudioConverter() = delete;

    // An existing destination is replaced; its folders are made. expectedDuration (seconds) scales
    // the progress. A cancelled progress ends the conversion with success, the destination
    // holding what was written so far. A failure's code is unsupported when the source declares a
    // sound the program does not take (a sample rate or channel count past the media layer's
    // limits, or a length that at 44.1 kHz passes what a WAVE file holds, refused from its header),
    // invalid when it has no channels, general otherwise.
    static Status convert(const std::filesystem::path& from, const std::filesystem::path& to,
                          const std::shared_ptr<Progress>& progress, double expectedDuration);
};

}  // namespace pemlark
