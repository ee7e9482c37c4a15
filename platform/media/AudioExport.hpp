#pragma once
// A movie's first sound stream written as AAC into an M4A file, at the stream's own rate (the
// nearest rate AAC takes otherwise) with at most two channels. The file appears under its name
// only when the export completed; a cancelled or failed export leaves nothing there. Any thread;
// the progress and cancel callbacks are called on the exporting thread.
#include "platform/foundation/Result.hpp"
#include "platform/media/MovieExport.hpp"

#include <filesystem>
#include <functional>

namespace pemlark::media {

class AudioExport {
public:
    // The most channels the file keeps: more are mixed down.
    static constexpr int MAX_CHANNELS = 2;

    AudioExport() = delete;

    // Whether the export can run on the file: an AAC encoder is built in and the file has a sound
    // stream whose decoder opens. Nothing is written.
    [[nodiscard]] static Status checkCompatible(const std::filesystem::path& source);

    // onProgress gets the fraction of the duration done, isCancelled is asked before each packet.
    static MovieExportOutcome run(const std::filesystem::path& source, const std::filesystem::path& output,
                                  const std::function<void(float)>& onProgress,
                                  const std::function<bool()>& isCancelled);
};

}  // namespace pemlark::media
