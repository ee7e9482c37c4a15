/*
 * Renders one frame to a texture, encodes it in the chosen format and writes it to disk; for JPEG
 * it can also show the compressed result on screen. An export waits for the render, then hands the
 * texture to the export queue, and releases it once the write has finished. The JPEG preview
 * instead copies the canvas on the calling thread and does the rest in the background, where a
 * request counter decides which result is still wanted. Both paths read pixels through imageOf.
 */
#include "engine/io/export/ImageExporter.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/RenderTarget.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/io/export/ExportQueue.hpp"
#include "platform/image/Image.hpp"
#include "platform/image/SharedImage.hpp"

#include <atomic>

namespace pemlark {

namespace {

// The result owns a copy of the pixels, so the texture may be drawn to or released afterwards. The
// pixel order is set explicitly because the encoders take it from the picture.
image::Image imageOf(const Texture& texture) {
    const Int2 size = texture.size();
    image::Image picture;
    picture.width = size.x;
    picture.height = size.y;
    picture.pixelOrder = image::PixelOrder::bgra;
    picture.pixels = Texture::getPixelData(texture, std::nullopt, 0);
    return picture;
}

// The quality matters to JPEG only.
Result<std::vector<std::byte>> encoded(const image::Image& picture, ExportImageFileType type, float jpegQuality) {
    switch (type) {
    case ExportImageFileType::png: return image::encodePNG(picture);
    case ExportImageFileType::jpeg: return image::encodeJPEG(picture, double(jpegQuality));
    case ExportImageFileType::tiff: return image::encodeTIFF(picture);
    case ExportImageFileType::bmp: return image::encodeBMP(picture);
    case ExportImageFileType::tga: return image::encodeTGA(picture);
    }
    // Reached only by a value that matches no enumerator, which is then written as PNG.
    return image::encodePNG(picture);
}

struct WriteImage {
    // Shared ownership keeps the texture alive while the job waits on the export queue.
    std::shared_ptr<Texture> texture;
    ExportImageFileType type = ExportImageFileType::png;
    float jpegQuality = 1;
    std::filesystem::path url;
    ExportResult operator()() const { return ImageExporter::writeImage(imageOf(*texture), type, jpegQuality, url); }
};

// Numbers the jpeg preview requests; a completion of an older one is dropped.
std::atomic<uint64_t> jpegPreviewRequests{0};

}  // namespace

ExportResult ImageExporter::writeImage(const image::Image& picture, ExportImageFileType type, float jpegQuality,
                                       const std::filesystem::path& url) {
    // Encoding comes first, so a picture that cannot be encoded never touches the file at url. The
    // two failures carry different codes: general for encoding, writeFailed for the file.
    const Result<std::vector<std::byte>> bytes = encoded(picture, type, jpegQuality);
    if (!bytes) return Error(ErrorCode::general, "image export: " + url.string() + ": " + bytes.error().message);
    if (const Status written = FileIO::safeWrite(*bytes, url); !written)
        return Error(ErrorCode::writeFailed, "image export: " + written.error().message);
    return url;
}

image::Image ImageExporter::readBack(const Texture& texture) { return imageOf(texture); }

dispatch::MainTask ImageExporter::exportImage(ExportContext context, ImageExportSettings settings,
                                              std::optional<GUID> onlyRenderDrawing, std::filesystem::path url,
                                              std::shared_ptr<ExportResult> result) {
    // A shared slot that the render task fills in. It outlives both coroutines' use of it, and a
    // null texture inside after the wait means nothing was rendered.
    const auto texture = std::make_shared<std::shared_ptr<Texture>>();
    const dispatch::MainTask rendering =
        exportToTextureOnCurrentThread(context, settings, std::move(onlyRenderDrawing), std::nullopt, texture);
    co_await rendering;
    if (!*texture) {
        *result = Error(ErrorCode::general, "image export: the image was not rendered");
        co_return;
    }
    // Rendering counts as the first half and writing as the second; 1 is set only when the file
    // was written, so a failed run stays at one half.
    context.progress->setValue(0.5f);
    auto writing = onExportQueue(WriteImage{*texture, settings.fileType, settings.jpegQuality, url});
    *result = co_await writing;
    // Must follow the wait above, as the queued job reads the texture's pixels. It runs whether or
    // not the write succeeded.
    context.engine->resourceManager()->release(**texture);
    if (result->ok()) context.progress->setValue(1);
}

// The name and extension are settled here, before the task is made; exportImage itself writes to
// whatever url it is given.
dispatch::MainTask ImageExporter::export_(ExportContext context, std::shared_ptr<ExportResult> result) const {
    std::filesystem::path url = makeExportFileURL(settings().name, fileExtension(settings().fileType));
    return exportImage(std::move(context), settings(), std::nullopt, std::move(url), std::move(result));
}

RenderedExportContentInfo ImageExporter::renderImagePreview(const ExportPreviewContext& context,
                                                            const ImageExportSettings& settings, RenderQueue& queue) {
    // Transparent areas need a solid colour in formats without alpha, so white is put behind the
    // drawing before it is flattened.
    const RGBAColor background = settings.supportsAlpha() ? RGBAColor::clear : RGBAColor::white;
    return renderExportPreview(context, ExportPreviewComposition::of(settings, background), queue);
}

RenderedExportContentInfo ImageExporter::renderPreview(const ExportPreviewContext& context, RenderQueue& queue) const {
    return renderImagePreview(context, settings(), queue);
}

void ImageExporter::renderPreviewImage(const ExportPreviewContext& context, Canvas& canvas,
                                       std::function<void(ExportPreviewImage)> onCompletion) const {
    (void)context;
    renderJPEGPreviewImage(settings(), canvas, std::move(onCompletion));
}

void ImageExporter::renderJPEGPreviewImage(const ImageExportSettings& settings, Canvas& canvas,
                                           std::function<void(ExportPreviewImage)> onCompletion) {
    const std::shared_ptr<Texture>& texture = canvas.renderTarget().texture;
    if (settings.fileType != ExportImageFileType::jpeg || !texture) {
        onCompletion(nullptr);
        return;
    }
    // Read here, on the main thread, once the frames submitted have been drawn: the renderer may
    // write the target again as soon as this returns.
    canvas.waitForSubmittedFrames();
    // Held by pointer so that copying the closure does not copy the pixels.
    auto picture = std::make_shared<image::Image>(imageOf(*texture));
    // fetch_add returns the old value, so adding 1 makes the counter equal to the newest request's
    // number, which is what the check at the end compares with.
    const uint64_t request = jpegPreviewRequests.fetch_add(1) + 1;
    // Copied out because settings is a reference that may be gone when the closure runs.
    const float quality = settings.jpegQuality;
    Threads::async(Threads::userInitiated(), [picture, quality, request, onCompletion = std::move(onCompletion)] {
        const std::filesystem::path& file = jpegPreviewFileURL();
        (void)FileIO::createAllIntermediateDirectories(file);
        (void)FileIO::deleteFile(file);
        // Stays null if encoding, writing, reading back or decoding fails, and null is then what
        // the caller receives. Decoding the stored file instead of the bytes in memory shows what
        // was really saved.
        ExportPreviewImage shown;
        if (const Result<std::vector<std::byte>> bytes = image::encodeJPEG(*picture, double(quality)))
            if (FileIO::safeWrite(*bytes, file))
                if (const std::optional<std::vector<std::byte>> stored = FileIO::readFile(file))
                    if (Result<image::Image> decoded = image::decodeJPEG(*stored))
                        shown = image::SharedImage::make(std::move(decoded).value());
        // If request 1 finishes after request 2 was made, the counter is 2 and the result of 1 is
        // dropped. Its onCompletion is then never called, so callers must not count on one call
        // per request.
        if (request != jpegPreviewRequests.load()) return;
        onCompletion(std::move(shown));
    });
}

const std::filesystem::path& ImageExporter::jpegPreviewFileURL() {
    static const std::filesystem::path url = exportPreviewDirectory() / "jpeg_preview.jpeg";
    return url;
}

}  // namespace pemlark
