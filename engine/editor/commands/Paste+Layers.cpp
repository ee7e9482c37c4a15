// Pasting the clipboard's content layers, or the pasteboard's images as pixel
// layers, into one drawing; and what every paste does with a duplicate of a clipboard entry.
#include "engine/editor/AnimationEditorPlayback.hpp"
#include "engine/editor/commands/Paste.hpp"

#include "engine/canvas/Canvas.hpp"
#include "engine/core/ImageDecoding.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/FlattenedHierarchy.hpp"
#include "engine/editor/HierarchyResolvers.hpp"
#include "engine/editor/ProjectEditContext.hpp"
#include "engine/editor/VisualLayerHierarchyResolver.hpp"
#include "engine/editor/clipboard/Clipboard.hpp"
#include "engine/editor/commands/Commands+Private.hpp"
#include "engine/editor/commands/LayerRecords.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/commands/Permissions.hpp"
#include "engine/editor/commands/Stash.hpp"
#include "engine/editor/commands/StashRecords.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/EditorEditPermissions.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/editor/toolhost/EditorScreen.hpp"
#include "engine/editor/toolhost/Tool.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/media/AudioClip.hpp"
#include "engine/media/VideoClip.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/Duplication.hpp"
#include "engine/model/layers/audio/AudioClipLayer.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/video/VideoLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/foundation/Fatal.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/input/Pasteboard.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemlark {

namespace {

// Stands for the end of whichever list is inserted into. The index is clamped to that list's size
// at each insertion, so one value serves a group and a drawing alike.
constexpr int64_t APPEND = std::numeric_limits<int64_t>::max();

// The pasteboard image as upright BGRA pixels, fitted (keeping its shape) into the canvas when it
// does not fit; none when it holds no usable pixels.
std::optional<image::Image> pastedImagePixels(const image::Image& source, Resolution canvas) {
    // The upright size is what the canvas is compared with, because a stored orientation can swap
    // width and height. The byte check on the next line uses the stored size instead, at 4 bytes
    // per pixel: a 200 by 100 source must hold exactly 80000 bytes.
    const int64_t width = source.uprightWidth(), height = source.uprightHeight();
    if (width <= 0 || height <= 0 || source.pixels.size() != size_t(source.width * source.height * 4))
        return std::nullopt;
    BGRADecodeSizes sizes;
    // One side past the canvas is enough: a 3000 by 500 picture on a 1920 by 1080 canvas gets the
    // fit box, while an 800 by 600 one is decoded at its own size. The floor of 1 keeps a canvas
    // side of zero from giving an empty box.
    if (width > canvas.width || height > canvas.height)
        sizes.scaleToFitSize = Int2{std::max<int64_t>(canvas.width, 1), std::max<int64_t>(canvas.height, 1)};
    std::optional<PixelPointer<BGRAPixel>> decoded = decodeBGRAPixelsFromImage(source, sizes, nullptr);
    if (!decoded) return std::nullopt;
    image::Image pixels;
    pixels.width = decoded->width;
    pixels.height = decoded->height;
    const auto* bytes = reinterpret_cast<const std::byte*>(decoded->ptr);
    // The decoded buffer is freed by hand, so its bytes are copied into the returned image first.
    // Swapping this with the deallocate call would read freed memory.
    pixels.pixels.assign(bytes, bytes + decoded->byteCount());
    decoded->deallocate();
    return pixels;
}

// The pixels of the images' layers, in order, leaving out those that hold none.
std::vector<image::Image> pastedPictures(const std::vector<image::Image>& images, Resolution canvas) {
    std::vector<image::Image> out;
    // A picture that gives no pixels is dropped without a gap, so positions in the result need not
    // match positions in the input.
    for (const image::Image& source : images)
        if (std::optional<image::Image> pixels = pastedImagePixels(source, canvas)) out.push_back(std::move(*pixels));
    return out;
}

// The alert of a paste whose pictures give no layer: a picture past the decoder's limits says
// them as its import would; anything else says that the picture cannot be read.
void refusePastedPictures(AnimationEditor& editor, const Error& refusal) {
    // The log takes the refusal's raw message, while the user sees a localized text.
    logWrite(LogHandle::defaultLog(), LogType::error, "The paste failed: " + refusal.message);
    const std::string message = refusal.code == ErrorCode::pastLimit
                                    ? picturePastLimits("the clipboard's picture does not decode: ", refusal).userMessage
                                    : localized("alert.error.pasted_picture.unreadable");
    (void)Alert::info(localized("alert.error.pasted_picture.title"), message, std::nullopt,
                      editor.editor()->viewController().get());
}

// The desktop's pictures are pasted only while the editor's clipboard holds no copy of its own:
// the pasteboard watch empties it when another program copies pictures, so a copy made in the
// editor since (keyframes, effects, an easing) is the newer one, and a paste gives it alone.
bool pastesPasteboardPictures(const Clipboard& clipboard) {
    // A content layer copy whose list is empty counts as no copy. The other kinds count as soon as
    // they are set.
    return (!clipboard.copiedContentLayers || clipboard.copiedContentLayers->layers.empty()) &&
           !clipboard.copiedKeyframes && !clipboard.copiedDrawings && !clipboard.copiedAnimationLayers &&
           !clipboard.copiedEffects && !clipboard.copiedEasing;
}

}  // namespace

// Makes a second duplicate from a clipboard entry, which is a duplicate itself. The entry's id
// names its root, looked up among the drawings first and then among the layers, and the whole
// entry goes along as the source of what the root refers to. An entry whose root is in neither
// ends the program.
DuplicationResult duplicateClipboardEntry(const DuplicationResult& entry) {
    if (const auto drawing = entry.drawings[entry.id]) return duplicateDrawingForPaste(*drawing, entry);
    if (const auto layer = entry.getLayer(entry.id))
        return duplicateLayerForPaste(*layer, entry, DuplicateOptions{true});
    fatalError("Invalid Duplication Result. Missing root element!");
}

// Rewrites the clip, audio and video handles of a duplicate in place. The new ids must be in the
// layers before the duplicate is applied to a clip, as insertContentLayers does.
void repointImportedResources(DuplicationResult& result,
                              const std::unordered_map<GUID, GUID>& resourceIds) {
    // An id that was not imported maps to itself, so an empty map leaves every handle pointing
    // where it did.
    const auto imported = [&](const GUID& id) {
        const auto found = resourceIds.find(id);
        return found == resourceIds.end() ? id : found->second;
    };
    for (const auto& [_, layer] : result.layers) {
        if (auto* symbol = layerAs<SymbolLayer>(layer.get())) {
            symbol->clip = AnimationClipHandle{imported(symbol->clip.id)};
        } else if (auto* audio = layerAs<AudioClipLayer>(layer.get())) {
            // The two handles are tested separately since either can be absent. The audio handle
            // is rebuilt with its old file type, because the map carries ids alone.
            if (audio->audioClip)
                audio->audioClip = AudioClipHandle(imported(audio->audioClip->id()), audio->audioClip->fileType());
            if (audio->videoClip) audio->videoClip = VideoClipHandle(imported(audio->videoClip->id()));
        } else if (auto* video = layerAs<VideoLayer>(layer.get())) {
            video->clip = VideoClipHandle(imported(video->clip.id()));
        }
    }
}

bool canPasteContentLayers(const AnimationEditor& editor) {
    const auto context = editor.editContext();
    if (!context) return false;
    const Clipboard& clipboard = context->clipboard;
    const bool hasLayers = clipboard.copiedContentLayers && !clipboard.copiedContentLayers->layers.empty();
    // The system pasteboard is asked last, and not at all when the clipboard has layers or another
    // copy of its own.
    if (!hasLayers && !(pastesPasteboardPictures(clipboard) && ui::Pasteboard::general().hasImages())) return false;
    // Still needed when content layers are present: the test above then passes without looking at
    // the other kinds, and copied drawings or animation layers have their own paste.
    if (clipboard.copiedDrawings || clipboard.copiedAnimationLayers) return false;
    return canInsertContentLayers(editor);
}

// The destination half of the check, shared by the clipboard paste and insertImages, which has no
// clipboard to look at. It needs a selected animation layer that is still in the current clip.
bool canInsertContentLayers(const AnimationEditor& editor) {
    const auto& selected = editor.project()->editState().selectedAnimationLayer;
    if (!selected) return false;
    const auto layer = editor.currentClip()->layers[*selected];
    if (!layer || layer->type() != LayerType::standard) return false;
    if (const auto* standard = layerAs<StandardAnimationLayer>(layer.get()); standard && standard->isAudioLayer)
        return false;
    // The override is tested first; when it is on, the lock state of the layer is not consulted.
    return allowAllEditsRegardlessOfLayerLockedStateOrVisibility(*editor.editor()) ||
           !disallowedEditInfo(editor, *selected, std::nullopt, false);
}

namespace {

// The clipboard's content layers, then the pictures (pastedPictures) as centred pixel layers, into
// the selected drawing as one undo step of the name.
void insertContentLayers(AnimationEditor& editor, const Clipboard& clipboard, const std::vector<image::Image>& pictures,
                         std::string_view editName) {
    const auto history = editor.history();
    if (!history) return;
    AnimationClip& clip = *editor.currentClip();
    // The editor stays inactive while the clip is half changed. From here on, each way out has to
    // go through finish, which closes the edit and makes the editor active again; a plain return
    // would leave both open.
    editor.setEditorActive(false);
    (void)history->beginEdits();
    history->setEditName(std::string(editName));
    const auto finish = [&] {
        history->endEdits();
        editor.setEditorActive(true);
    };

    ProjectEditState& state = editor.project()->mutableEditState();
    std::optional<GUID> targetId;
    // With neither a content layer nor a drawing selected, a drawing is created first. The state
    // is a reference, so the tests after the call see whatever selection the creation left behind,
    // including a newly selected layer.
    if (!state.selectedDrawingLayer) {
        if (!state.selectedDrawing) tryEditorCreateDrawing(editor, nullptr);
        if (!state.selectedDrawingLayer) targetId = state.selectedDrawing;
    }
    if (state.selectedDrawingLayer) {
        const auto layer = clip.layers[*state.selectedDrawingLayer];
        // The selected layer decides the target through its own drawing, even if another drawing
        // is selected. If its id is no longer in the clip, the selected drawing is used.
        targetId = layer ? layer->drawingId : state.selectedDrawing;
    }
    const auto drawing = targetId ? clip.getDrawing(*targetId) : nullptr;
    if (!drawing) return finish();

    StashedClipboardImport imported;
    // Done after the target drawing is known, so a paste with nowhere to go imports nothing. The
    // result has to outlive the loop below, which reads its id map and texture owners for each
    // entry.
    if (clipboard.isStashed) imported = importStashedClipboardResources(editor);
    if (imported.failed) return finish();

    int64_t insertionIndex = APPEND;
    std::shared_ptr<GroupLayer> group;
    if (state.selectedDrawingLayer) {
        // Siblings are counted from the bottom up, so the index after the selected layer is the
        // place just above it. A selected layer at sibling index 2 gives insertion index 3.
        FlattenedHierarchy hierarchy(
            std::make_shared<VisualLayerHierarchyResolver>(std::weak_ptr<Editor>(editor.editor())), nullptr,
            FlattenedHierarchy::Order::bottomToTop, true);
        if (const auto description = hierarchy.getIndexDescription(*state.selectedDrawingLayer)) {
            insertionIndex = description->siblingIndex + 1;
            if (description->parent)
                if (auto parent = layerAs<GroupLayer>(clip.layers[*description->parent]);
                    parent && parent->type() == LayerType::group)
                    group = std::move(parent);
        }
    }
    // Registered before the layer list below changes, so that the history gets the drawing as it
    // was before the paste.
    if (!history->duringUndoRedo()) history->registerModifiedDrawing(*drawing, clip);

    // The size is read anew at each insertion. In a list of 4, APPEND becomes 4 and then 5 for the
    // next entry, while an index of 3 stays 3.
    const auto clamped = [&](size_t count) { return std::clamp<int64_t>(insertionIndex, 0, int64_t(count)); };
    std::optional<GUID> lastPasted;
    std::vector<DuplicationResult> applied;
    if (clipboard.copiedContentLayers) {
        for (const CopiedContentLayers::LayerData& entry : clipboard.copiedContentLayers->layers) {
            DuplicationResult result = duplicateClipboardEntry(entry.duplicationData);
            const auto root = result.getLayer(result.id);
            // These kinds are skipped before any list is touched, as is an entry whose root is a
            // drawing, for which getLayer finds no layer. A skipped entry does not advance the
            // insertion index.
            if (!root || root->type() == LayerType::camera || root->type() == LayerType::audioClip ||
                root->type() == LayerType::background)
                continue;
            if (group) {
                // Inside a group the root is listed among the group's children and not in the
                // drawing's own list, which holds top-level layers. The parent id set afterwards
                // must agree with that list.
                editArray(*editor.editor(),
                    std::string_view{}, *group, groupLayerProperties().children,
                    EditArrayOperation<GUID>::insert(clamped(group->children.size()), root->id()));
                root->parentGroupId = group->id();
            } else {
                // A copy taken out of a group must not point at a parent here, since it becomes a
                // top-level layer of the drawing.
                root->parentGroupId.reset();
                drawing->layers.insert(drawing->layers.begin() + clamped(drawing->layers.size()), root->id());
                drawing->lastModifiedDate = Date::now();
            }
            // Keeps clipboard order: entries inserted from index 3 land at 3, 4 and 5. APPEND is
            // left alone because adding one to the largest value would overflow.
            if (insertionIndex != APPEND) ++insertionIndex;
            for (const auto& [_, layer] : result.layers) layer->fillReference = false;
            // Layers nested under the root need the drawing's id as much as the root does. Layers
            // attached to a target as effects are left without this one.
            for (const auto& [_, layer] : result.layers)
                if (!layer->effectTargetId) layer->drawingId = drawing->id();
            if (clipboard.isStashed) repointImportedResources(result, imported.resourceIds);
            // The root's id is already in its group or drawing; this call brings the duplicate
            // itself into the clip, so its ids and handles must be final by now.
            result.apply(history.get(), clip, *editor.project(), true, imported.textureOwners, std::nullopt);
            lastPasted = root->id();
            applied.push_back(std::move(result));
        }
    }
    // Runs once all entries are in the clip, because wrapping looks each layer up there and ends
    // the program if its id is missing from the drawing or group that should list it.
    for (const DuplicationResult& result : applied) wrapOversizedPixelLayersInSymbols(editor, result.layers);

    if (!pictures.empty()) {
        const Resolution canvas = editor.project()->resolution();
        const auto resources = editor.projectResources();
        ResourceManager& manager = *editor.engine()->resourceManager();
        for (const image::Image& picture : pictures) {
            if (!resources) continue;
            std::optional<GUID> made;
            AddLayerAction add;
            add.layerType = LayerType::pixel;
            // The callback is how the new layer's id gets out, as the result of addLayer is
            // dropped. If no layer was made, the id stays unset and the picture is skipped before
            // a texture is captured.
            add.configureNewLayer = [&](BaseLayer& layer) { made = layer.id(); };
            add.drawingId = drawing->id();
            if (group) add.groupId = group->id();
            add.insertionIndex = insertionIndex;
            add.selectNewLayer = true;
            (void)addLayer(editor, add);
            const auto layer = made ? layerAs<PixelLayer>(clip.layers[*made]) : nullptr;
            if (!layer) continue;
            layer->didModifySurface(Date::now(), &clip);
            const Int2 size{picture.width, picture.height};
            // The capture taken here is matched by the release below. The layer is registered as
            // an owner in between, so the texture has an owner before the capture is given up.
            const std::shared_ptr<Texture> texture =
                getAndCaptureTexture(manager, TextureDescriptor::create(size, editor.project()->pixelFormat()));
            // Texels of the texture's own format: a 16-bit project takes converted pixels.
            Texture::write(imagePixelsInTextureFormat(picture, texture->mtlTexture()->pixelFormat()), *texture,
                           std::nullopt, 0);
            texture->setReleasePolicy(ResourceReleasePolicy::cache);
            // Centres the picture: 800 by 600 on a 1920 by 1080 canvas starts at 560, 240. Both
            // callers have already fitted the pictures to this canvas, so the origin does not go
            // negative.
            const IntRect area{(canvas.width - size.x) / 2, (canvas.height - size.y) / 2, size.x, size.y};
            resources->addSharedOwner(SharedTexture{texture->handle(), area}, std::nullopt, layer->owner());
            manager.release(texture);
            lastPasted = layer->id();
        }
    }

    // When several layers were pasted, the last one ends up selected; when none was, the selection
    // is left as it is.
    if (lastPasted) editor.editor()->setSelectedLayer(*lastPasted);
    editor.editor()->setSelectedTool(ToolType::transform);
    // Merging after the edit applies to a clipboard with exactly one copied entry. Pictures do not
    // qualify, as the clipboard then holds no content layers.
    if (editor.engine()->preferences()->autoMergeLayerAfterPaste() && clipboard.copiedContentLayers &&
        clipboard.copiedContentLayers->layers.size() == 1)
        if (const auto tool = editor.editor()->getTool(ToolType::transform))
            tool->setAutoMergeLayerAfterEdit(lastPasted);
    editor.editor()->setNeedsRefresh(RefreshFlags::modifyAnimation);
    editor.editor()->setNeedsRefresh(RefreshFlags::addLayer);
    renderWholeCanvas(editor);
    finish();
}

}  // namespace

void pasteContentLayers(AnimationEditor& editor) {
    const auto context = editor.editContext();
    if (!editor.history() || !context || !canPasteContentLayers(editor)) return;
    // The clipboard may change under a paste (the pasteboard watch); this paste reads its value.
    const Clipboard clipboard = context->clipboard;
    const ui::Pasteboard& pasteboard = ui::Pasteboard::general();
    std::vector<image::Image> pictures;
    // Asked again on the copied value, since the answer decides which source this paste uses. With
    // content layers on the clipboard the pictures stay empty, so one paste does not mix the two.
    if (pastesPasteboardPictures(clipboard) && pasteboard.hasImages()) {
        const Result<std::vector<image::Image>> images = pasteboard.images();
        // Gone since it was asked (another program's copy): nothing to paste.
        if (images && images->empty()) return;
        // A failed read leaves the list empty and reaches the same refusal as pictures without
        // pixels, with its own error. If at least one picture is usable, the paste goes on with
        // those that are.
        if (images) pictures = pastedPictures(*images, editor.project()->resolution());
        // Pictures that give no layer are refused before anything changes, the tool included.
        if (pictures.empty())
            return refusePastedPictures(editor, images ? Error::invalid("the clipboard's pictures hold no pixels")
                                                       : images.error());
    }
    insertContentLayers(editor, clipboard, pictures, "action.paste_layer");
}

bool insertImages(AnimationEditor& editor, const std::vector<image::Image>& images) {
    if (images.empty() || !editor.history() || !canInsertContentLayers(editor)) return false;
    // An empty clipboard is handed over, which leaves the pictures as the sole thing to insert.
    insertContentLayers(editor, Clipboard{}, pastedPictures(images, editor.project()->resolution()), "action.import");
    return true;
}

}  // namespace pemlark
