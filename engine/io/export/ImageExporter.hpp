#pragma once
// Still images: one frame of the range as PNG, JPEG, TIFF, BMP or TGA. The frame renders on the
// main thread; read-back, encoding and the atomic write of the file run on the export queue. The
// image sequence export encodes and writes each of its files the same way, on encoders of its
// own. For JPEG the preview image shows the file's compression at the chosen quality.
#include "engine/io/export/Exporter.hpp"

#include <filesystem>
#include <optional>

namespace pemlark {

namespace image {
struct Image;
}
class GUID;
class Texture;

class ImageExporter final : public Exporter<ImageExportSettings> {
public:
    using Exporter::Exporter;

    [[nodiscard]] dispatch::MainTask export_(ExportContext context, std::shared_ptr<ExportResult> result) const override;
    // White behind jpeg and bmp, clear otherwise.
    RenderedExportContentInfo renderPreview(const ExportPreviewContext& context, RenderQueue& queue) const override;
    // For jpeg: the canvas's picture as the file would hold it, handed later on the user-initiated
    // queue; none at once otherwise.
    void renderPreviewImage(const ExportPreviewContext& context, Canvas& canvas,
                            std::function<void(ExportPreviewImage)> onCompletion) const override;

    // Renders the settings' frame (only the drawing, when given) and writes it to url: unknown for
    // a frame in no clip or a picture that cannot be encoded, failedToWriteFile when the file
    // cannot be written (the file at url then stays as it was).
    [[nodiscard]] static dispatch::MainTask exportImage(ExportContext context, ImageExportSettings settings,
                                                        std::optional<GUID> onlyRenderDrawing, std::filesystem::path url,
                                                        std::shared_ptr<ExportResult> result);
    // The picture (read back from an export texture) encoded as the type and written to url,
    // with the errors of exportImage. Any thread.
    [[nodiscard]] static ExportResult writeImage(const image::Image& picture, ExportImageFileType type, float jpegQuality,
                                                 const std::filesystem::path& url);
    // The picture of an export texture, read back. Any thread but the GPU's, once its render has
    // completed.
    [[nodiscard]] static image::Image readBack(const Texture& texture);

    // The jpeg preview of the settings: the canvas's target read now (call after its render),
    // encoded, written to "jpeg_preview.jpeg" and decoded on the user-initiated queue, which calls
    // onCompletion unless a newer request came meanwhile. Other types: none at once.
    static void renderJPEGPreviewImage(const ImageExportSettings& settings, Canvas& canvas,
                                       std::function<void(ExportPreviewImage)> onCompletion);
    [[nodiscard]] static const std::filesystem::path& jpegPreviewFileURL();
    // The background of a file type: white where alpha is not kept.
    [[nodiscard]] static RenderedExportContentInfo renderImagePreview(const ExportPreviewContext& context,
                                                                      const ImageExportSettings& settings,
                                                                      RenderQueue& queue);
};

}  // namespace pemlark
