#pragma once
// The steps of importing one sound or movie file, shared by the file import and its asynchronous
// driver: recognise and measure (main thread), convert or copy (any thread), register (main).
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/io/Import.hpp"
#include "engine/storage/MimeType.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pemlark::importmedia {

struct MediaJob {
    // refused: a sound the stored form does not take (ogg, opus).
    enum class Kind : uint8_t { audio, video, audioOfVideo, refused };
    Kind kind = Kind::refused;
    MimeType type = MimeType::wav;
    std::filesystem::path source;
    // The display name: the file's name (a movie's loses its extension when registered).
    std::string name;
    GUID clipId;
    // Where the project keeps the sound or movie.
    std::filesystem::path stored;
    Resolution resolution;
    std::optional<ImportError> error;
};

// A job for a sound or movie file by its content (its extension only where the content says
// nothing); none for every other kind.
[[nodiscard]] std::optional<MediaJob> mediaJob(const std::filesystem::path& url, const ImportOptions& options);
// The stored location in the project, and a movie's measured size (or the error refusing it).
void prepareMedia(MediaJob& job, const GUID& projectId);
// Writes the stored file: sound converted to WAV, a movie copied. Any thread; the progress is
// reported the converter's way (updates on the main queue).
void convertMedia(MediaJob& job, const std::shared_ptr<Progress>& progress);
// Registers the clip of a converted file with the project and inserts it when the options ask;
// on every failure the stored file is removed again. Main thread.
[[nodiscard]] std::optional<ImportError> registerMedia(const MediaJob& job, AnimationEditor& editor,
                                                       const ImportOptions& options, Progress* progress);

}  // namespace pemlark::importmedia
