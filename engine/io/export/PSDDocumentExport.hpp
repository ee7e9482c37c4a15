#pragma once
// Writing one layered image document from clips of the open project: header, image resources,
// the planned layer records, their channel data rendered record by record, the tail of the layer
// section with the symbols' clips as linked documents, and the merged image. A main-queue task
// that awaits the renderer between records and reads the progress's cancellation before each
// record of both passes.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/io/export/Exporter.hpp"
#include "engine/io/psd/PSDWriter.hpp"
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemlark {
class AnimationClip;
class FileHandle;
class ResourceManager;

struct PSDDocumentRequest {
    std::vector<std::shared_ptr<AnimationClip>> clips;
    bool exportAllScenes = false;
    std::optional<int64_t> firstFrame;
    std::optional<int64_t> lastFrame;
    int64_t frameForStaticExport = 1;  // across all scenes when exportAllScenes
    bool hasRealMergedImageData = true;
    PSDExportOptions options;
    ExportAntialiasingQuality aaQuality = ExportAntialiasingQuality::high;
    // The clips of the documents this one is embedded in, outermost first: a symbol of one of
    // them, or of its record's own clip, is rendered rather than linked, so nesting ends.
    std::vector<GUID> embeddingClips;
};

// The most layer records a document may hold.
inline constexpr int64_t PSD_LAYER_RECORD_LIMIT = 32766;

// Writes the document through the file, open for writing at its start; outcome ends ok, else why
// the run stopped: nothingToExport, writeFailed, exceededLayerLimit or cancelled, the message saying
// what failed (the file then keeps what was written, framed as far as it got when cancelled).
dispatch::MainTask writePSDDocument(std::shared_ptr<FileHandle> file, PSDDocumentRequest request, ExportContext context,
                                    std::shared_ptr<Status> outcome);

// Whether the layers are rendered with their effects: effects left out of the document are left
// out of every picture of it, the layers' and the merged image alike, and out of its preview.
[[nodiscard]] bool psdRendersEffects(const PSDExportOptions& options);

// The length of a clip: its cached last visible frame, else the one computed.
[[nodiscard]] int64_t psdClipLength(AnimationClip& clip, ResourceManager* resources);

}  // namespace pemlark
