// Files that join the brush library: brush and brush-collection packages, brush packs and
// pictures as brush textures. Each starts on the export queue and reports from the main queue.
#include "engine/io/import/Import.hpp"

#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushPackage.hpp"
#include "engine/core/ImageDecoding.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/ABRImport.hpp"
#include "engine/io/import/BrushTextureImport.hpp"
#include "engine/io/import/Import+Private.hpp"
#include "engine/io/import/ImportEngine.hpp"
#include "engine/storage/StreamReader.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/image/Image.hpp"

#include <utility>

namespace pemlark {
namespace {

// Brings brushes and brush textures into the library and hands each outcome to the main queue. The
// package and pack routes do their reading on the calling thread and end through reportOnMain,
// which posts a single call. The texture route is split in two: the picture is decoded on the
// calling thread, then turned grey and stored on the main queue, where its completion is called
// directly. Each route rewords a failure from the layer below and settles its code before passing
// it on. An empty completion is tolerated on all three routes.
void reportOnMain(Import::Completion onCompletion, std::optional<ImportResult> result, std::optional<Error> error) {
    dispatch::Queue::main().async([onCompletion = std::move(onCompletion), result = std::move(result), error] {
        if (onCompletion) onCompletion(result, error);
    });
}

// The package reader's failure under the codes the import's alerts tell apart, its reason kept.
Error packageError(const std::filesystem::path& url, const Error& error) {
    // A code not listed below, such as writeFailed, ends up as general. Cancelled has to stay
    // itself, because handleImportResults keeps errors with that code out of the log.
    ErrorCode code = ErrorCode::general;
    switch (error.code) {
        case ErrorCode::io:
        case ErrorCode::unsupportedFileType:
        case ErrorCode::pastLimit:
        case ErrorCode::cancelled: code = error.code; break;
        default: break;
    }
    return error.reworded(code, "the brush package " + url.string() + " was not imported: " + error.message);
}

}  // namespace

void Import::importBrushPackage(const std::filesystem::path& url, const std::shared_ptr<ImportEngine>& engine,
                                const std::shared_ptr<Progress>& progress, Completion onCompletion) {
    const std::shared_ptr<BrushManager>& brushes = engine->brushManager();
    const std::shared_ptr<ResourceManager>& resources = engine->resourceManager();
    // The lambda borrows resources by reference, so it must not be kept beyond this call.
    const auto read = BrushPackage::read(
        url, brushes->sharedLibrary()->brushLibrary,
        [&](const GUID& id) { return resources->isResourceLoaded(BrushCollectionHandle(id)); },
        BrushPackage::Folders::ofLibrary(), progress.get());
    if (!read) return reportOnMain(std::move(onCompletion), std::nullopt, packageError(url, read.error()));
    // Reached only after a successful read; a failed one leaves the progress wherever the reader
    // left it.
    if (progress) progress->setValue(1);
    reportOnMain(std::move(onCompletion), ImportResult{*read, {}}, std::nullopt);
}

void Import::importABRFile(const std::filesystem::path& url, const std::shared_ptr<ImportEngine>& engine,
                           const std::shared_ptr<Progress>& progress, Completion onCompletion) {
    auto stream = BigEndianFileStream::open(url);
    if (!stream)
        return reportOnMain(std::move(onCompletion), std::nullopt,
                            Error(ErrorCode::io, "the brush pack " + url.string() + " cannot be opened"));
    StreamReader reader(std::move(*stream));
    // All three engine parts are dereferenced here, so each must exist before a pack is imported.
    // The package route does without the renderer.
    const abr::PackDestination destination{*engine->brushManager(), *engine->resourceManager(), *engine->renderer(),
                                           BrushManager::texturesDir()};
    const abr::PackImport imported =
        abr::importBrushPack(reader, url.filename().string(), destination, progress.get());
    ImportResult result;
    // The id is set whenever there is a collection, even if an error is reported below. The result
    // handed on is also never nullopt from here on, unlike a failed package read, so a receiver
    // must judge success by the error.
    if (imported.collection) result.id = imported.collection->id();
    std::optional<Error> error;
    // Cancellation is tested first and wins over an error reported with it. Of the other failures
    // only writeFailed becomes general, since it says nothing against the file; the rest become
    // unsupportedFileType.
    if (imported.cancelled)
        error = Error::cancelled("the import of the brush pack " + url.string() + " was cancelled");
    else if (imported.error)
        error = Error(imported.error->code == ErrorCode::writeFailed ? ErrorCode::general
                                                                     : ErrorCode::unsupportedFileType,
                      "the brush pack " + url.string() + " was not imported: " + imported.error->message);
    reportOnMain(std::move(onCompletion), std::move(result), error);
}

void Import::runBrushTextureImport(std::vector<std::byte> data, std::optional<std::string> name,
                                   const std::shared_ptr<ImportEngine>& engine,
                                   const std::shared_ptr<Progress>& progress, const ImportOptions& options,
                                   Completion onCompletion) {
    // The only look at the progress on this route: a cancel that arrives once decoding has begun
    // no longer stops the import.
    if (progress && progress->isCancelled())
        return reportOnMain(std::move(onCompletion), std::nullopt,
                            Error::cancelled("the brush texture import was cancelled"));
    // Held by shared_ptr so that the closure posted below shares one decoded picture, and copying
    // that closure does not copy the pixels.
    auto decoded = std::make_shared<Result<image::Image>>(image::decode(data));
    data.clear();
    const BrushTextureType type = options.brushTextureType.value_or(BrushTextureType::shape);
    dispatch::Queue::main().async([decoded, name = std::move(name), engine, type,
                                   onCompletion = std::move(onCompletion)] {
        // Captures by reference, which holds because it is only called before this block returns.
        const auto finish = [&](std::optional<ImportResult> result, std::optional<Error> error) {
            if (onCompletion) onCompletion(std::move(result), error);
        };
        // A picture beyond the decode limits gets its own error from picturePastLimits; any other
        // decoding failure means the bytes are not a usable picture.
        if (!*decoded)
            return finish(std::nullopt,
                          decoded->error().code == ErrorCode::pastLimit
                              ? picturePastLimits("the brush texture's bytes hold no picture: ", decoded->error())
                              : Error(ErrorCode::unsupportedFileType,
                                      "the brush texture's bytes hold no picture: " + decoded->error().message));
        const std::optional<image::GreyImage> picture = makeBrushTextureImage(**decoded);
        if (!picture)
            return finish(std::nullopt, Error(ErrorCode::unsupportedFileType, "the picture makes no brush texture"));
        const Result<BrushTexture> stored = storeBrushTexture(engine->brushManager()->sharedLibrary()->brushLibrary,
                                                              BrushManager::texturesDir(), *picture, name.value_or(""),
                                                              type);
        // A picture that cannot be encoded is blamed on the file (unsupportedFileType); any other
        // storing failure, such as a failed write, is reported as general.
        if (!stored)
            return finish(std::nullopt,
                          Error(stored.error().code == ErrorCode::encodeFailed ? ErrorCode::unsupportedFileType
                                                                               : ErrorCode::general,
                                "the brush texture was not stored: " + stored.error().message));
        finish(ImportResult{stored->id, {}}, std::nullopt);
    });
}

}  // namespace pemlark
