#pragma once
// Shared by the import's files: how a file is recognised and routed, and the steps of the sound
// and movie importers.
#include "engine/core/ResourceType.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/foundation/Int2.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/PixelPointer.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/storage/MimeType.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

class PixelLayer;
class Progress;
class ProgressViewController;
class ProjectResources;
class ResourceManager;

enum class ImportKind : uint8_t {
    project,
    brush,
    brushCollection,
    abrBrushPack,
    font,
    svg,
    audio,
    brushTexture,
    image,
    gif,
    audioFromVideo,
    video,
    psd,
    palette,
};

// A file recognised: its kind, the type its bytes showed, and the whole bytes for the kinds that
// take them; or the early failure that ends the import.
struct ImportSource {
    std::optional<ImportKind> kind;
    std::optional<MimeType> type;
    std::vector<std::byte> bytes;
    std::optional<Error> error;
};

namespace importdispatch {

inline constexpr std::string_view BRUSH_EXTENSION = "fmbrush";
inline constexpr std::string_view BRUSH_COLLECTION_EXTENSION = "fmbrushes";
// Enough of the head for every signature the sniffer reads (Matroska's needs 4101 bytes).
inline constexpr size_t SNIFF_HEAD_BYTES = 64 * 1024;
inline constexpr uint64_t WHOLE_FILE_BYTE_LIMIT = uint64_t(1) << 30;

// The largest whole file read into memory: min(1 GiB, a quarter of the memory the process may
// still allocate).
[[nodiscard]] uint64_t wholeFileByteCap();
// The refusal of a file of size bytes that the import would read whole past byteCap: pastLimit,
// told to the user.
[[nodiscard]] Error fileTooLarge(const std::filesystem::path& url, uint64_t size, uint64_t byteCap);
[[nodiscard]] bool needsEditor(ImportKind kind);
// The kinds whose importer works on the file's bytes; the others read the file themselves.
[[nodiscard]] bool takesBytes(ImportKind kind);
// Extension first (the project and brush files exactly as written, the rest lower-cased), then
// the bytes: missingEditor for a kind that needs the editor when hasEditor is false, io
// for a file that cannot be read, pastLimit for one whose needed bytes exceed byteCap,
// unsupportedFileType for every type no importer takes.
[[nodiscard]] ImportSource recognise(const std::filesystem::path& url, const ImportOptions& options, bool hasEditor,
                                     uint64_t byteCap);
// The localisation key of a kind's progress title.
[[nodiscard]] std::string_view progressTitleKey(ImportKind kind);
// Whether the progress screen of the kind offers a cancel action.
[[nodiscard]] bool offersCancel(ImportKind kind);
// The modal progress screen of an import run under a progress of its own: with `cancellable`,
// its cancel cancels that progress. It stays until the import dismisses it.
[[nodiscard]] std::shared_ptr<ProgressViewController> makeProgressScreen(const std::string& title,
                                                                        const std::shared_ptr<Progress>& progress,
                                                                        bool cancellable = true);

}  // namespace importdispatch

namespace importimage {

// A texture of the pixels' size in the project's pixel format holding them (converted from BGRA),
// released with the policy, shared by the layer with its content area at origin; the pixels are
// freed. Main thread.
void storePixelsForLayer(PixelPointer<BGRAPixel>& pixels, ResourceManager& manager, ProjectResources& resources,
                         TexturePixelFormat format, const PixelLayer& layer, Int2 origin,
                         ResourceReleasePolicy releasePolicy = ResourceReleasePolicy::cache);

}  // namespace importimage

namespace importmedia {

struct MediaJob {
    enum class Kind : uint8_t { audio, video, audioOfVideo };
    Kind kind = Kind::audio;
    MimeType type = MimeType::wav;
    std::filesystem::path source;
    // The display name: the file's name without its extension.
    std::string name;
    GUID clipId;
    // Where the project keeps the sound or movie.
    std::filesystem::path stored;
    Resolution resolution;
    // The sound of a movie: the M4A file its sound track is exported into first.
    std::filesystem::path exported;
    std::optional<Error> error;
    // Seconds of sound the file declares, and that came in: less came in from a damaged file.
    double declaredSeconds = 0, storedSeconds = 0;
    // A movie's sound left out of its copy, and why (pastLimit, told to the user).
    std::optional<Error> soundLeftOut;
};

// The notes of a media job that came in: how much of a damaged sound, or why a movie came in
// without its sound.
[[nodiscard]] std::vector<ImportNote> notesOf(const MediaJob& job);

// A sound came in partly when its conversion gave more than a tenth of a second, and more than
// 2 %, less than the file declares.
[[nodiscard]] bool soundCameInPartly(double declaredSeconds, double storedSeconds);
// The seconds a WAVE file's header declares (its data chunk over its byte rate); none for bytes
// that are no WAVE file or a header without those fields.
[[nodiscard]] std::optional<double> declaredWaveSeconds(std::span<const std::byte> head);
// Seconds with one decimal ("1.1").
[[nodiscard]] std::string secondsText(double seconds);

// The file the import of a movie's sound as the clip exports into: FileIO::workDir() /
// "AudioImport" / "<clip id>.m4a", the job's own, so that two imports at once never meet. Removed
// once the conversion has read it, whatever its outcome.
[[nodiscard]] std::filesystem::path audioFromVideoExportPath(const GUID& clipId);

// A job for a recognised sound or movie of the editor's project: the stored location, and for a
// movie its measured size. The failures a movie reports before any progress (no picture track,
// no sound track when only its sound is asked, a size that is not one) land in error. For a
// movie's sound the export is checked (unsupportedFileType when it cannot run) and its folder
// made.
[[nodiscard]] MediaJob prepareMedia(const std::filesystem::path& url, ImportKind kind, MimeType type,
                                    const GUID& projectId);
// Writes the stored file: sound converted to WAV, a movie re-encoded into a QuickTime movie (H.264,
// or ProRes 4444 for pictures with alpha; cancelled when the progress was cancelled,
// unsupportedFileType when it fails, nothing left either way) without the sound its header shows
// the import would not store (soundLeftOut says why). A movie's sound is first exported
// as AAC into the M4A file (progress 0 to 0.1), which is then converted like any sound file (0.1
// to 1); general when the exported file cannot be read. Off the main thread; the progress
// is reported the converter's way (updates on the main queue).
void convertMedia(MediaJob& job, const std::shared_ptr<Progress>& progress);
// Registers the clip of a converted file with the project and inserts it when addToClip; on every
// failure the stored file is removed again. Main thread.
[[nodiscard]] std::optional<Error> registerMedia(const MediaJob& job, AnimationEditor& editor, bool addToClip,
                                                       const ImportOptions& options, Progress* progress);

}  // namespace importmedia
}  // namespace pemlark
