#pragma once
// Image sequences: every frame of the range as a numbered still, or every drawing of the visible
// frame-by-frame layers exposed in the range rendered alone into a folder per clip, written into a
// working folder in "Exports/" and zipped (Zip64) into one archive holding that folder. The images
// are recorded on the main thread and render several at once; each is read back on the export
// queue and encoded and written on one of the encoders, one a CPU, while the next ones render.
// The first failure in the order of the images ends the run. The archive is written on the export
// queue. The progress climbs to 0.8 over the images and to 1 while zipping.
#include "engine/io/export/Exporter.hpp"

#include <string>
#include <string_view>

namespace pemlark {

class ImageSequenceExporter final : public Exporter<ImageSequenceExportSettings> {
public:
    using Exporter::Exporter;

    [[nodiscard]] dispatch::MainTask export_(ExportContext context, std::shared_ptr<ExportResult> result) const override;
    // The still image exporter's.
    RenderedExportContentInfo renderPreview(const ExportPreviewContext& context, RenderQueue& queue) const override;
    void renderPreviewImage(const ExportPreviewContext& context, Canvas& canvas,
                            std::function<void(ExportPreviewImage)> onCompletion) const override;

    // The still settings of the image at frame.
    [[nodiscard]] static ImageExportSettings imageSettings(const ImageSequenceExportSettings& settings, int64_t frame);
    // number with leading zeros to one digit more than count has ("%0*d").
    [[nodiscard]] static std::string paddedNumber(int64_t number, int64_t count);
};

}  // namespace pemlark
