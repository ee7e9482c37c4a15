// Still pictures into the open project: a pixel layer centred on the current clip, or a symbol
// clip of the picture's own size. Decoding runs on the export queue; the project changes on the
// main thread.
#include "engine/io/import/Import.hpp"

#include "engine/core/ImageDecoding.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/core/Threads.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/commands/ResourceRecords.hpp"
#include "engine/editor/commands/Resources.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/io/import/Import+Private.hpp"
#include "engine/io/import/ImportEngine.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/toolkit/alerts/ProgressViewController.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/image/Image.hpp"

#include <cstring>
#include <utility>

namespace pemlark {
namespace importimage {

// Consumes the pixels: they are copied into a byte image and deallocated here, so a caller must
// not touch them afterwards. The copy goes into a texture, and the texture's handle is recorded in
// the project's resources with the layer as its owner.
void storePixelsForLayer(PixelPointer<BGRAPixel>& pixels, ResourceManager& manager, ProjectResources& resources,
                         TexturePixelFormat format, const PixelLayer& layer, Int2 origin,
                         ResourceReleasePolicy releasePolicy) {
    image::Image bgra;
    bgra.width = pixels.width;
    bgra.height = pixels.height;
    const auto* bytes = reinterpret_cast<const std::byte*>(pixels.ptr);
    bgra.pixels.assign(bytes, bytes + pixels.byteCount());
    // The size is taken before deallocate, because both the texture and the rectangle recorded
    // below still need it.
    const Int2 size{pixels.width, pixels.height};
    pixels.deallocate();
    // Captured here and released in the last line, so the import holds the texture while it is
    // filled and given its owner.
    const std::shared_ptr<Texture> texture = getAndCaptureTexture(manager, TextureDescriptor::create(size, format));
    // The bytes are converted to the format the texture really has, read back from it, rather than
    // assumed to be BGRA.
    Texture::write(imagePixelsInTextureFormat(bgra, texture->mtlTexture()->pixelFormat()), *texture, std::nullopt, 0);
    texture->setReleasePolicy(releasePolicy);
    // The rectangle says where in the clip the texture lies: a 400 x 300 picture with origin (760,
    // 390) is recorded as {760, 390, 400, 300}.
    resources.addSharedOwner(SharedTexture{texture->handle(), IntRect{origin.x, origin.y, size.x, size.y}}, std::nullopt,
                             layer.owner());
    manager.release(texture);
}

}  // namespace importimage

// Builds a clip of exactly the picture's size: a hidden background, one standard layer with one
// drawing, and in that drawing the pixel layer that owns the texture. The clip joins the engine's
// clips and the project's resources, but is not placed in any other clip; the caller does that.
// The pixels are consumed.
std::shared_ptr<AnimationClip> Import::makeImageLayer(PixelPointer<BGRAPixel>& pixels, std::optional<std::string> name,
                                                      EditorEngine& engine, Project& project, float fps) {
    const Resolution resolution{pixels.width, pixels.height};
    auto clip = std::make_shared<AnimationClip>(GUID(), name.value_or("Unnamed"), fps, resolution);
    auto background = std::make_shared<BackgroundLayer>(GUID());
    background->visible = false;
    clip->layers.add(background);
    // A layer of the timeline needs both entries: the object in layers and its id in the order
    // list.
    clip->data.animationLayerOrder.push_back(background->id());
    engine.animationClips()->add(clip);

    auto imageLayer = std::make_shared<StandardAnimationLayer>(GUID());
    imageLayer->name = localized("layer.semantic_name.image");
    clip->layers.add(imageLayer);
    clip->data.animationLayerOrder.push_back(imageLayer->id());
    auto drawing = std::make_shared<AnimationDrawing>(GUID(), imageLayer->id(), 1, 1);
    // A fixed date, so the drawing does not carry the time of the import.
    drawing->lastModifiedDate = Date{0};
    clip->drawings.add(drawing);
    imageLayer->drawings.push_back(drawing->id());
    auto pixelLayer = std::make_shared<PixelLayer>(GUID());
    drawing->add(*pixelLayer);
    // The pixel layer joins the clip's layers but not animationLayerOrder, since it is reached
    // through its drawing.
    clip->layers.add(pixelLayer);
    // Runs after the last add, so the background, the image layer and the pixel layer are all
    // marked; marked earlier, a later layer would be missed. The drawing is not in this map and is
    // marked separately.
    for (const auto& [id, layer] : clip->layers) clip->markLayerAsAdded(id);
    clip->markDrawingAsAdded(drawing->id());

    const std::shared_ptr<ProjectResources>& resources = project.resources();
    // The origin is zero because the clip has the picture's own size, so nothing needs centring.
    importimage::storePixelsForLayer(pixels, *engine.resourceManager(), *resources, project.pixelFormat(), *pixelLayer, Int2{0, 0});
    resources->add(clip->getHandle());
    return clip;
}

// Centres the picture on the current clip and hands the finished layer to importAssetAsDrawing,
// which receives the same origin and size as the stored texture. The pixels are consumed.
std::shared_ptr<PixelLayer> Import::addImageAsPixelLayer(PixelPointer<BGRAPixel>& pixels, std::optional<std::string> name,
                                                         AnimationEditor& editor) {
    auto layer = std::make_shared<PixelLayer>(GUID());
    if (name) layer->name = *name;
    const Resolution clip = editor.currentClip()->resolution;
    const Int2 size{pixels.width, pixels.height};
    // Whole pixels only: a picture 101 wide in a clip 200 wide starts at 99 / 2 = 49. A picture
    // wider than the clip gets a negative origin, 300 in 200 giving -50.
    const Int2 origin{(clip.width - size.x) / 2, (clip.height - size.y) / 2};
    importimage::storePixelsForLayer(pixels, *editor.engine()->resourceManager(), *editor.projectResources(),
                        editor.project()->pixelFormat(), *layer, origin);
    importAssetAsDrawing(editor, layer, name, editor.perClipEditState().defaultDrawingDuration,
                         Float2(float(origin.x), float(origin.y)), Float2(float(size.x), float(size.y)));
    return layer;
}

// Settings and clip size are read on the calling thread, the bytes are decoded on the export
// queue, and the result is applied on the main queue. Each path there ends in one call of
// onCompletion, if there is one.
void Import::runImageImport(std::vector<std::byte> data, std::optional<std::string> name, bool addToClip,
                            const std::shared_ptr<AnimationEditor>& editor, const std::shared_ptr<Progress>& progress,
                            const ImportOptions& options, ImageCompletion onCompletion) {
    // Read once and carried along, so a preference changed during decoding cannot pair one mode's
    // size limit with the other mode's import.
    const bool asSymbol = editor->engine()->preferences()->importSettings().importImageAsSymbol;
    std::optional<Int2> maxSize;
    // Only a layer is limited to the clip's size; a symbol gets a clip made to fit it, so its
    // limit stays empty.
    if (!asSymbol) maxSize = Int2{editor->currentClip()->resolution.width, editor->currentClip()->resolution.height};
    auto shared = std::make_shared<std::vector<std::byte>>(std::move(data));
    // The queued work holds the editor weakly and must lock it again before use, as it may be gone
    // once decoding ends.
    const std::weak_ptr<AnimationEditor> weakEditor = editor;
    Threads::async(Threads::export_(), [shared, name, addToClip, weakEditor, progress, options, asSymbol, maxSize,
                                        onCompletion = std::move(onCompletion)] {
        // A picture past the decoder's limits is told as such; any other failure is damage.
        std::optional<Error> refused;
        // Shared by both queued blocks; still empty after decoding means that no pixels were
        // produced.
        auto decoded = std::make_shared<std::optional<PixelPointer<BGRAPixel>>>();
        {
            // The decoded picture lives only inside this block and is freed before the hand-over;
            // just the BGRA pixels travel on.
            Result<image::Image> picture = image::decode(*shared);
            shared->clear();
            if (picture)
                *decoded = decodeBGRAPixelsFromImage(*picture, {.maxSize = maxSize}, progress.get());
            else if (picture.error().code == ErrorCode::pastLimit)
                refused = picturePastLimits("the picture does not decode: ", picture.error());
        }
        dispatch::Queue::main().async([decoded, refused, name, addToClip, weakEditor, progress, options, asSymbol,
                                       onCompletion] {
            const auto complete = [&](std::optional<ImportedImageSuccessResult> result, std::optional<Error> error) {
                if (onCompletion) onCompletion(std::move(result), error);
            };
            // refused is set only for a picture past the limits, so damaged bytes and a failed
            // conversion both fall back to imageFailed.
            if (!*decoded)
                return complete(std::nullopt,
                                refused.value_or(Error(ErrorCode::imageFailed, "the picture's bytes do not decode")));
            // From here on every exit must either deallocate the pixels or pass them to a function
            // that consumes them.
            PixelPointer<BGRAPixel> pixels = **decoded;
            const auto editor = weakEditor.lock();
            // Checked before the first change to the project, since a cancel or a closed project
            // may have come while the picture was decoding.
            if ((progress && progress->isCancelled()) || !editor || !editor->project()) {
                pixels.deallocate();
                return complete(std::nullopt, editor ? Error::cancelled("the picture import was cancelled")
                                                     : Error(ErrorCode::missingEditor, "no project is open for the picture"));
            }
            // The layer always goes into the current clip: addToClip and the folder option matter
            // only to symbols.
            if (!asSymbol) {
                const std::shared_ptr<PixelLayer> layer = addImageAsPixelLayer(pixels, name, *editor);
                return complete(ImportedImageSuccessResult{.pixelLayer = layer->id()}, std::nullopt);
            }
            // makeImageLayer needs an ImportEngine, so an editor with another kind of engine is
            // refused before anything is built.
            const auto engine = std::dynamic_pointer_cast<ImportEngine>(editor->engine());
            if (!engine) {
                pixels.deallocate();
                return complete(std::nullopt, Error::general("the editor has no engine that imports pictures"));
            }
            // The new clip takes the current clip's frame rate, while its size comes from the
            // picture.
            const std::shared_ptr<AnimationClip> clip =
                makeImageLayer(pixels, name, *engine, *editor->project(), editor->currentClip()->data.fps);
            // Comes after makeImageLayer, which has already put the clip into the project's
            // resources, so the inserted handle refers to a known clip.
            if (addToClip) insertResource(*editor, {"action.insert_symbol", clip->getHandle()});
            if (options.folderId) editor->projectResources()->folders.add(clip->id(), *options.folderId);
            complete(ImportedImageSuccessResult{.animationClip = clip->getHandle()}, std::nullopt);
        });
    });
}

// Takes one of two routes into runImageImport: without a screen when the caller brings a progress
// or there is no view controller, otherwise behind a progress screen of its own.
void Import::importImage(std::vector<std::byte> data, std::optional<std::string> name, bool addToClip,
                         const std::shared_ptr<AnimationEditor>& editor,
                         const std::shared_ptr<ui::ViewController>& viewController,
                         const std::shared_ptr<Progress>& progress, const ImportOptions& options,
                         ImageCompletion onCompletion) {
    const std::string title = localized("progress.import.image");
    if (progress || !viewController) {
        std::shared_ptr<Progress> used = progress ? progress : std::make_shared<Progress>();
        // Paired with the pop in the completion below, which runs before the caller's own
        // completion, so the caller gets its progress back with its ranges restored.
        used->pushLocalRange(title, std::nullopt, {0.0f, 1.0f});
        runImageImport(std::move(data), std::move(name), addToClip, editor, used, options,
                       [used, onCompletion = std::move(onCompletion)](std::optional<ImportedImageSuccessResult> result,
                                                                      std::optional<Error> error) {
                           used->popLocalRange();
                           if (onCompletion) onCompletion(std::move(result), error);
                       });
        return;
    }
    // No cancel action: only a caller's progress can cancel. The screen dismissed is this one only.
    auto own = std::make_shared<Progress>();
    const std::shared_ptr<ProgressViewController> screen = ProgressViewController::create(title, own, {});
    // The screen stays up until the completion below dismisses it, so that the caller's completion
    // can follow the dismissal.
    screen->autoDismiss = false;
    // A shared holder lets the callback, whose captures are const, still move the bytes out
    // instead of copying them. That works once: a second run would find the vector empty.
    auto shared = std::make_shared<std::vector<std::byte>>(std::move(data));
    // The import starts only from the callback given to present, so the screen exists before any
    // result tries to dismiss it.
    viewController->present(screen, true, [shared, name, addToClip, editor, own, options,
                                           weakScreen = std::weak_ptr<ProgressViewController>(screen),
                                           onCompletion = std::move(onCompletion)] {
        runImageImport(std::move(*shared), name, addToClip, editor, own, options,
                       [weakScreen, onCompletion](std::optional<ImportedImageSuccessResult> result,
                                                  std::optional<Error> error) {
                           auto finish = [onCompletion, result, error] {
                               if (onCompletion) onCompletion(result, error);
                           };
                           // The outcome is reported after the dismissal, or directly when the
                           // screen is already gone, so the caller is still answered.
                           if (const auto s = weakScreen.lock()) s->dismiss(true, std::move(finish));
                           else finish();
                       });
    });
}

}  // namespace pemlark
