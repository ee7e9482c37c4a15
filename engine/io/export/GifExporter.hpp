#pragma once
// Animated GIFs: the frames of the range rendered with straight alpha, read back, runs of equal
// pictures merged into one frame of their summed delay, and each frame reduced, dithered and
// compressed by the GIF encoder. The run records and awaits frames on the main thread; read-back,
// comparison and encoding run on the export queue, frame k being encoded while frame k + 1
// renders. The file appears under its name only once complete. The preview image is the preview
// frame as a one-frame GIF, decoded again, so that it shows the real palette and threshold.
#include "engine/io/export/Exporter.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace pemlark {

class GifExporter final : public Exporter<GifExportSettings> {
public:
    using Exporter::Exporter;

    [[nodiscard]] dispatch::MainTask export_(ExportContext context, std::shared_ptr<ExportResult> result) const override;
    // The frame on clear, unpremultiplied in the canvas as the exported frames are.
    RenderedExportContentInfo renderPreview(const ExportPreviewContext& context, RenderQueue& queue) const override;
    // Synchronous: the canvas's target encoded as "gif_preview.gif" in the preview folder and
    // decoded again; none when any step fails.
    void renderPreviewImage(const ExportPreviewContext& context, Canvas& canvas,
                            std::function<void(ExportPreviewImage)> onCompletion) const override;

    // The preview file.
    [[nodiscard]] static const std::filesystem::path& previewFileURL();
    // Whether two pictures of 4-byte pixels are equal: sizes first, then pixel by pixel.
    [[nodiscard]] static bool pixelsEqual(std::span<const std::byte> a, int64_t aWidth, int64_t aHeight,
                                          std::span<const std::byte> b, int64_t bWidth, int64_t bHeight);
    // A frame's delay: seconds ÷ 0.01, truncated (1/24 s gives 4, six of them 24).
    [[nodiscard]] static int32_t delayInCentiseconds(double seconds);
    // The rate a GIF exported at fps plays at: one frame's delay is what the writer stores
    // (truncated hundredths), so 24 plays at 25 and 60 at 100.
    [[nodiscard]] static float playbackRate(float fps);
};

}  // namespace pemlark
