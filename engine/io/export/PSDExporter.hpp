#pragma once
// Layered image documents: one document of the range (a frame, a frame timeline or a video
// timeline), or one single-frame document per frame zipped into one archive. A document is
// written under a temporary name in "Exports/" and renamed when complete, so a failed, cancelled
// or refused run leaves nothing under the final name. Main thread; the writer awaits the renderer.
#include "engine/io/export/Exporter.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pemlark {

class PSDExporter final : public Exporter<PSDExportSettings> {
public:
    using Exporter::Exporter;

    [[nodiscard]] dispatch::MainTask export_(ExportContext context, std::shared_ptr<ExportResult> result) const override;
    // The project's resolution on a clear background, standard resampling.
    RenderedExportContentInfo renderPreview(const ExportPreviewContext& context, RenderQueue& queue) const override;

    // The file of the sequence member at frame: the sanitised name, "_", its number from 1 with
    // one digit more than the frame count has, ".psd"; the name cut so that the whole takes at
    // most limit bytes (FileIO::fittedFileName).
    [[nodiscard]] static std::string sequenceMemberName(std::string_view name, int64_t frame, int64_t firstFrame,
                                                        int64_t lastFrame, size_t limit);
};

}  // namespace pemlark
