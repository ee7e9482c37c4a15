/*
 * Writes one PSD document into an already open file, front to back: header, image resources, layer
 * section, merged image. Planning fixes the list of records; a first pass writes their heads and a
 * second one renders or encodes their planes and goes back to correct the heads, so lengths and
 * counts start as placeholders and are patched once known. PSDWriteRun carries the shared buffer,
 * file offsets and record lists between the steps, and its planned and encoded lists are read with
 * the same index. A symbol's clip is written as a complete document inside the layer section by
 * running writePSDDocument again on the same file. Failures travel through a shared Status, and
 * leaving early also has to close the progress ranges opened so far.
 */
#include "engine/io/export/PSDDocumentExport.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/core/TexturePixelFormat.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/io/psd/PSDExportPlanning.hpp"
#include "engine/io/psd/PSDExportRecords.hpp"
#include "engine/io/psd/PSDExportResources.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/io/psd/PSDTextExport.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/renderdata/RenderDataSetManager.hpp"
#include "engine/storage/StreamReader.hpp"
#include "platform/foundation/FileHandle.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace pemlark {
namespace {

// A failed read or write of the document's file: writeFailed, what was written in front.
Error psdWriteFailure(const std::string& what, const Error& cause) {
    return Error(ErrorCode::writeFailed, what + ": " + cause.message);
}

// A failure of the writer with what it was writing in front, its code kept.
Error psdFailureIn(const std::string& what, const Error& cause) { return Error(cause.code, what + ": " + cause.message); }

// For error messages: the index counts from 0, so the first record, if named Ink, reads as: the
// layer record 0 "Ink".
std::string psdRecordName(size_t index, const psd::LayerRecord& record) {
    return "the layer record " + std::to_string(index) + " \"" + record.name + "\"";
}

// The render data of a clip at a frame, brought up to date: with effects as the options render
// them, so that what a record says of a layer (its bounds, placement, outline, properties) is what
// its pixels and the merged image show. Effects ignored, bones and modifiers move nothing.
std::shared_ptr<RenderDataSet> psdRenderData(const ExportContext& context, AnimationClip& clip, int64_t frame,
                                             const PSDExportOptions& options) {
    RenderDataSetManager& sets = *context.engine->renderDataSets();
    // The choice of effects is part of the handle, so the same clip frame is asked for separately
    // with effects and without. encodePSDRecordChannels, the planner's callbacks and the record
    // pass come through here, which keeps them on the same choice.
    std::shared_ptr<RenderDataSet> set =
        sets.get(RenderDataSetHandle{clip.id(), frame, false, std::nullopt, psdRendersEffects(options)});
    // Pending changes of the clip have to reach the set before needsUpdate is read below, or stale
    // data would be returned. Dropping the cached data also makes psdClipLength ask the clip for
    // its last frames again instead of using the cached ones.
    if (clip.refreshFlags.holdsAnything()) {
        sets.setNeedsUpdate(*set, &clip.refreshFlags);
        clip.cachedData.reset();
    }
    if (set->needsUpdate) {
        const RenderDataServices services = editorRenderDataServices(*context.engine, context.project->resources());
        set->updateIfNecessary(services, context.project->id(), {}, std::nullopt);
    }
    return set;
}

// Straight-alpha BGRA bytes of premultiplied ones, in place.
void unpremultiplyPSDPixels(std::vector<std::byte>& pixels) {
    // Testing i + 3 against the size, rather than i against size - 3, keeps an empty vector from
    // wrapping round to a huge bound, and leaves a trailing partial pixel alone. Alpha is not
    // written back because it stays the same: a blue of 64 under an alpha of 128 becomes about
    // 128, still under 128.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        BGRAPixel p{uint8_t(pixels[i]), uint8_t(pixels[i + 1]), uint8_t(pixels[i + 2]), uint8_t(pixels[i + 3])};
        p = p.unpremultiplied();
        pixels[i] = std::byte(p.b), pixels[i + 1] = std::byte(p.g), pixels[i + 2] = std::byte(p.r);
    }
}

std::span<const uint8_t> bytesOf(const std::vector<std::byte>& pixels) {
    // A view, not a copy: the vector must outlive the span and must not be resized while it is in
    // use.
    return {reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size()};
}

// A symbol's clip at the frame it shows, written as a linked document.
struct PSDLinkedClip {
    // Clip and frame together identify a linked document: one clip shown at frames 3 and 7 makes
    // two entries.
    std::shared_ptr<AnimationClip> clip;
    int64_t frame = 1;
};

// What one call keeps until it returns.
struct PSDWriteRun {
    std::shared_ptr<FileHandle> file;
    PSDDocumentRequest request;
    ExportContext context;
    // Bytes gather here until they are flushed to the end of the file. Patches in place write the
    // whole of buffer.data, so it has to be empty before a patch is put together; otherwise
    // unrelated bytes would land at the patched offset.
    BigEndianDataStream buffer;
    psd::DocumentSize size;
    // The channel pass looks up planned[i] for encoded[i]. A planned record therefore has to add
    // exactly one encoded entry in the record pass, or planes would be made for the wrong layer or
    // frame.
    std::vector<psd::LayerRecordToExport> planned;
    std::vector<psd::LayerRecordToEncode> encoded;
    std::vector<bool> rendered;  // per encoded record: its planes come from a render
    std::vector<PSDLinkedClip> linkedClips;  // in first use, each clip state once
    psd::LinkedFileIds linkedIds;
    // Offsets of the three placeholders at the front of the layer section. They are meaningful
    // from the moment writePSDDocument has written those placeholders; patching earlier would
    // overwrite the header at offset 0.
    uint64_t sectionStart = 0, layerInfoStart = 0, layerCountAt = 0;

    // The frame of the range's timeline that shows a clip frame.
    [[nodiscard]] int64_t absoluteFrame(int64_t clipIndex, int64_t frame) const {
        const auto& ranges = context.clips.absoluteFrameRangesOfAllScenes;
        // A clip whose range starts at 25 shows its frame 3 at 25 + 3 - 1 = 27. For an export of
        // the current clip, or an index without a range, the clip frame is returned as it is.
        if (request.exportAllScenes && clipIndex >= 0 && size_t(clipIndex) < ranges.size())
            return ranges[size_t(clipIndex)].first + frame - 1;
        return frame;
    }

    // The record count, negative: the merged image's fourth channel is its transparency, which
    // other readers take from the sign alone.
    Status patchCount() {
        const int64_t records = int64_t(encoded.size());
        if (records > PSD_LAYER_RECORD_LIMIT) return {};
        // Two's complement in 16 bits, high byte first: 3 records give -3, that is 0xFFFD, written
        // as FF FD. No records give a plain 0.
        const uint16_t value = uint16_t(int16_t(-records));
        const std::byte bytes[2] = {std::byte(value >> 8), std::byte(value & 0xFF)};
        // The code needs writeAt to leave the append position where it was, since later writes
        // carry on at the end of the file.
        if (const Status patched = file->writeAt(layerCountAt, bytes); !patched)
            return psdWriteFailure("patching the layer count at offset " + std::to_string(layerCountAt), patched.error());
        return {};
    }

    // Patches what is pending after a cancel or a failure in the layer section.
    Status patchPending() {
        // Works from the inside out: the count, then the layer info length, then the length of the
        // section that encloses it. The file then has consistent framing up to where the writing
        // stopped, though the document is incomplete.
        PEMLARK_TRY(patchCount());
        PEMLARK_TRY(psd::patchLength32(layerInfoStart, 2, buffer, *file));
        return psd::patchLength32(sectionStart, 1, buffer, *file);
    }
};

ImageExportSettings psdRenderSettings(const PSDWriteRun& run, int64_t frame, ExportImageFileType type) {
    ImageExportSettings settings;
    settings.fileType = type;
    // The range decides how the frame number is read: with all scenes it counts along the whole
    // timeline, so callers convert clip frames with absoluteFrame first.
    settings.range = run.request.exportAllScenes ? ExportClipRange::allScenes : ExportClipRange::currentClip;
    settings.frame = frame;
    // Rendering at the document's own size means that a rectangle found in the texture is already
    // in document coordinates and can become a record's bounds without scaling.
    settings.resolution = {run.size.width, run.size.height};
    settings.resampling = ExportResamplingBehaviour::standard;
    settings.jpegQuality = 1;
    settings.aaQuality = run.request.aaQuality;
    return settings;
}

// Encodes straight-alpha BGRA pixels of the rectangle as the record's planes and bounds.
void encodePSDPixels(PSDWriteRun& run, psd::LayerRecord& record, std::vector<std::byte>& pixels, const IntRect& area) {
    // The caller hands in premultiplied bytes, which are converted in place here, so the same
    // buffer must not go through twice. It has to hold the rectangle's rows without gaps, four
    // bytes to a pixel.
    unpremultiplyPSDPixels(pixels);
    psd::writeLayerChannelsRLE(bytesOf(pixels), run.buffer, record, area.size.x, area.size.y);
    // Bottom and right lie just past the last pixel: an origin of (10, 20) with a size of 30 by 40
    // gives top 20, left 10, bottom 60 and right 40.
    record.top = area.origin.y;
    record.left = area.origin.x;
    record.bottom = area.origin.y + area.size.y;
    record.right = area.origin.x + area.size.x;
}

// How a record's planes are made: the layer or drawing rendered alone, a background's colour, a
// pixel layer's stored pixels, or nothing (one transparent pixel).
enum class PSDPlanes { render, background, stored, empty };

PSDPlanes psdPlanesOf(const BaseLayer& layer, const PSDExportOptions& options, RenderDataSet& set,
                      const AffineTransform& camera) {
    const LayerType type = layer.type();
    // The need for rendering is tested before the layer's own kind. A pixel layer that its
    // transform, the camera or an effect changes must not reach the stored case below, where its
    // texture would be written as if untouched.
    if (type == LayerType::text || type == LayerType::path || type == LayerType::symbol ||
        psd::layerNeedsRasterization(layer, options.effectsBehaviour, options.rasterizeVectorShapes,
                                     options.rasterizeTextLayers, psd::layerWorldTransform(layer, set), camera))
        return PSDPlanes::render;
    if (type == LayerType::background) return PSDPlanes::background;
    if (type == LayerType::pixel) return PSDPlanes::stored;
    // Whatever remains has no planes of its own to offer; the caller drops the layer and writes
    // the transparent pixel.
    return PSDPlanes::empty;
}

// The pixels of a pixel layer that stands at its place as stored: its texture read whole, its
// content area the bounds. None when it holds no pixels; the texture's own state when it is not
// the 8-bit BGRA the document takes (then the layer is rendered instead).
enum class StoredPixels { encoded, none, unreadable };
StoredPixels encodeStoredPixels(PSDWriteRun& run, const PixelLayer& layer, psd::LayerRecord& record) {
    const std::optional<SharedTexture> shared = layer.getTexture(*run.context.project->resources());
    // An empty content area counts as no pixels, so the caller writes the placeholder pixel and
    // does not spend a render on a layer that would come out blank.
    if (!shared || shared->contentArea.size.x <= 0 || shared->contentArea.size.y <= 0) return StoredPixels::none;
    ResourceManager& resources = *run.context.engine->resourceManager();
    // The texture is captured for the reading, so the paths that leave after this point have to
    // release it once; the early returns for a missing texture have nothing to release.
    const std::shared_ptr<Texture> texture =
        resources.tryGetAndCapture(std::make_shared<TextureHandle>(shared->texture), false);
    if (!texture) return StoredPixels::none;
    // The whole texture is encoded with the content area's width and height. If the two sizes
    // differed, the rows would be cut at the wrong places, and another pixel format would not have
    // the four bytes per pixel that the encoder steps over.
    if (texture->descriptor().pixelFormat != TexturePixelFormat::bgra8 || texture->size() != shared->contentArea.size) {
        resources.release(*texture);
        return StoredPixels::unreadable;
    }
    // The bytes are copied out before the release, after which the texture's contents can no
    // longer be relied on.
    std::vector<std::byte> pixels = Texture::getPixelData(*texture, std::nullopt, 0);
    resources.release(*texture);
    encodePSDPixels(run, record, pixels, shared->contentArea);
    return StoredPixels::encoded;
}

// Fills one record's planes: a drawing or a layer that needs it rendered alone (whatever its own
// eye: its record keeps its flag), a background as its colour over the whole document, a pixel
// layer at its place from its stored texture; what renders nothing gives one transparent pixel.
dispatch::MainTask encodePSDRecordChannels(PSDWriteRun& run, size_t index, std::shared_ptr<Status> outcome) {
    // These references into run are held across a co_await. The caller must keep run alive until
    // this task ends, and neither encoded nor planned may grow meanwhile, since a reallocation
    // would leave them dangling.
    psd::LayerRecordToEncode& entry = run.encoded[index];
    psd::LayerRecord& record = entry.record;
    const psd::LayerRecordToExport& planned = run.planned[index];
    const std::shared_ptr<AnimationClip>& clip = run.request.clips[size_t(entry.clipIndex)];
    // A drawing wins over the layer it belongs to, and an id that the clip no longer holds is
    // dropped. With neither left, the record falls through to the single transparent pixel at the
    // end.
    std::optional<GUID> drawing = entry.drawingId && clip->getDrawing(*entry.drawingId) ? entry.drawingId : std::nullopt;
    std::optional<GUID> layer = !drawing && entry.layerId && clip->getLayer(*entry.layerId) ? entry.layerId : std::nullopt;
    bool written = false;
    if (const std::shared_ptr<BaseLayer> subject = layer ? clip->getLayer(*layer) : nullptr) {
        const PSDExportOptions& options = run.request.options;
        const std::shared_ptr<RenderDataSet> set = psdRenderData(run.context, *clip, planned.frame, options);
        const AffineTransform camera = psd::cameraInverseTransform(*clip, *set);
        // From here on, layer decides whether something is rendered: the cases that have dealt
        // with the layer, or found nothing in it, reset it, and the ones that need a render leave
        // it set.
        switch (psdPlanesOf(*subject, options, *set, camera)) {
            case PSDPlanes::render: break;
            case PSDPlanes::background: {
                const RGBColor color = getBackgroundLayerColor(*set, subject->id());
                // Packs an opaque colour as alpha, red, green, blue from the top byte down: 0x12,
                // 0x34 and 0x56 give 0xFF123456. The components must lie between 0 and 255, or
                // they would spill into their neighbours.
                const uint32_t argb = 0xFF000000u | uint32_t(color.rI()) << 16 | uint32_t(color.gI()) << 8 | color.bI();
                psd::writeSolidColorChannels(run.buffer, record, argb, run.size.width, run.size.height);
                record.top = record.left = 0;
                record.bottom = run.size.height;
                record.right = run.size.width;
                written = true;
                layer.reset();
                break;
            }
            case PSDPlanes::stored: {
                const StoredPixels stored = encodeStoredPixels(run, *layerAs<PixelLayer>(subject.get()), record);
                written = stored == StoredPixels::encoded;
                // An unreadable texture keeps the layer set so that the render below takes over;
                // an encoded or an empty one is finished here.
                if (stored != StoredPixels::unreadable) layer.reset();
                break;
            }
            case PSDPlanes::empty: layer.reset(); break;
        }
    }
    if (drawing || layer) {
        const auto texture = std::make_shared<std::shared_ptr<Texture>>();
        // The render data above was looked up by clip frame, but the renderer works on the
        // timeline of the range, hence absoluteFrame. In an export of all scenes, passing the clip
        // frame would show a frame of the wrong clip.
        const dispatch::MainTask rendering = exportToTextureOnCurrentThread(
            run.context, psdRenderSettings(run, run.absoluteFrame(entry.clipIndex, planned.frame), ExportImageFileType::png),
            drawing, layer, texture, psdRendersEffects(run.request.options));
        co_await rendering;
        if (*texture) {
            // Trimming to the visible content keeps a small drawing from storing planes as large
            // as the document, and the trimmed rectangle becomes the record's bounds. A render
            // with no content at all leaves written false.
            const IntRect content = Texture::calculateContentBounds(**texture, std::nullopt);
            if (content.size.x > 0 && content.size.y > 0) {
                std::vector<std::byte> pixels = Texture::getPixelData(**texture, content, 0);
                run.context.engine->resourceManager()->release(**texture);
                encodePSDPixels(run, record, pixels, content);
                written = true;
            } else {
                run.context.engine->resourceManager()->release(**texture);
            }
        }
    }
    // Covers a missing id, an empty layer, a failed render and a blank one alike, so the record
    // still gets the four planes that its head announces.
    if (!written) {
        psd::writeSolidColorChannels(run.buffer, record, 0, 1, 1);
        record.top = record.left = 0;
        record.bottom = record.right = 1;
    }
    // The planes have to leave the shared buffer before the head is built in it, because the head
    // goes back to an earlier offset while the planes belong at the end of the file.
    if (const Status flushed = psd::flush(run.buffer, *run.file); !flushed) {
        *outcome = psdFailureIn("writing the channels of " + psdRecordName(index, record), flushed.error());
        co_return;
    }
    // The head again, now with the bounds and channel lengths, where the record began.
    psd::writeLayerRecordHead(run.buffer, record);
    // The new head replaces the one from the record pass byte for byte, so it must have the same
    // length. That holds while the number of channels stays the same; a longer one would run over
    // the record's following fields.
    const Status rewritten = run.file->writeAt(entry.writtenFileOffset, run.buffer.data);
    // Cleared before the result is looked at, so that a failed write does not leave head bytes
    // behind for the patches that follow.
    run.buffer.clear();
    if (!rewritten) *outcome = psdWriteFailure("rewriting the head of " + psdRecordName(index, record), rewritten.error());
}

// The placed-layer blocks of a symbol layer, its clip state joining the linked ones. A symbol of
// a clip written up the chain of embedding documents, or past the depth readers follow, gets
// none: its record holds its rendering alone.
void psdPlaceSymbol(PSDWriteRun& run, const AnimationClip& clip, const RenderDataServices& services,
                    const BaseLayer& layer, RenderDataSet& set, const AffineTransform& cameraInverse,
                    psd::LayerRecord& record) {
    const auto* symbol = layerAs<SymbolLayer>(&layer);
    const std::vector<GUID>& embedding = run.request.embeddingClips;
    if (symbol == nullptr || embedding.size() + 1 > size_t(psd::MAX_NESTED_DOCUMENTS)) return;
    const GUID& shown = symbol->clip.id;
    // Ends the recursion. If clip A shows B and B shows A, the nested run for B has A among its
    // embedding clips, so the symbol of A inside B is refused here and no further document is
    // started.
    if (shown == clip.id() || std::ranges::find(embedding, shown) != embedding.end()) return;
    const ExportContext& context = run.context;
    const std::shared_ptr<AnimationClip> linked =
        context.engine->animationClips()->get(symbol->clip, context.project->id(), context.progress.get());
    if (!linked) return;
    using SymbolData = KindRenderData<LayerType::symbol>;
    const double clipFrame = set.withRenderData<SymbolData>(layer.id(), [](const SymbolData& d) { return d.clipFrame; });
    // Clamping before rounding keeps the value within int64_t and at frame 1 or later: 0.2 becomes
    // 1 and 3.5 becomes 4. A NaN or an infinity would pass through or distort the clamp, so it is
    // replaced by frame 1 first.
    const int64_t frame = std::isfinite(clipFrame) ? int64_t(std::llround(std::clamp(clipFrame, 1.0, 1e15))) : 1;

    BoundsQueryContext bounds(clip, set, context.project->id());
    bounds.parentClipIds = {clip.id()};
    bounds.projectResources = context.project->resources().get();
    bounds.services = &services;
    // The linked document shows the clip's camera view, else its whole canvas: that rectangle is
    // what the placement maps, not just the content drawn on the canvas.
    const bool viewedByCamera = linked->data.cameraLayer &&
                                layerAs<CameraLayer>(linked->getLayer(*linked->data.cameraLayer).get()) != nullptr;
    // Where bones carry the symbol, the matrix it is drawn with places that rectangle, not the
    // box round its turned shape.
    const psd::DrawnPlacement drawn = psd::layerDrawnPlacement(layer, bounds);
    // Without a camera, a linked canvas of 1920 by 1080 is placed as (0, 0, 1920, 1080) even if
    // its drawing covers a corner of it. Using the drawn content's box instead would stretch the
    // linked document over that corner.
    const Rect local = !viewedByCamera ? Rect(0, 0, float(linked->resolution.width), float(linked->resolution.height))
                       : drawn.bounds  ? *drawn.bounds
                                       : layer.calculateBounds(bounds);
    // The matrix takes the local rectangle into the world and from there into the document as the
    // camera frames it.
    const psd::PlacedLayerGeometry geometry{local, cameraInverse * drawn.toWorld};
    // writePSDLinkedFiles asks for the id with the same clip and frame. That shared id is what
    // ties the placed layer to its embedded document, so both places must use the same pair.
    psd::addPlacedLayerInfo(run.linkedIds.uniqueId(shown, frame), layer.id().text(), geometry, record);
    const bool known = std::ranges::any_of(
        run.linkedClips, [&](const PSDLinkedClip& c) { return c.clip->id() == shown && c.frame == frame; });
    if (!known) run.linkedClips.push_back({linked, frame});
}

// The linked-files block: for each linked clip state an embedded item holding a complete
// single-frame document of it, written by a nested run into the same file. A failed nested run
// leaves the item and the block framed and hands its error on.
dispatch::MainTask writePSDLinkedFiles(PSDWriteRun& run, std::shared_ptr<Status> outcome) {
    BigEndianDataStream& buffer = run.buffer;
    FileHandle& file = *run.file;
    const auto fail = [&](const Status& why) { *outcome = psdFailureIn("the linked files", why.error()); };
    const auto failIn = [&](const AnimationClip& clip, const Status& why) {
        fail(psdFailureIn("the linked document \"" + clip.name() + "\"", why.error()));
    };
    const auto offsetFailure = [](const Error& cause) { return psdWriteFailure("finding the file's offset", cause); };
    if (Status o = psd::writeUInt32ToFile(psd::fourCC("8BIM"), buffer, file); !o) co_return fail(o);
    if (Status o = psd::writeUInt32ToFile(psd::fourCC("lnk2"), buffer, file); !o) co_return fail(o);
    // Offset of the block's length field, whose zero is written next and patched after the last
    // item.
    const Result<uint64_t> blockStart = file.offset();
    if (!blockStart) co_return fail(offsetFailure(blockStart.error()));
    if (Status o = psd::writeUInt32ToFile(0, buffer, file); !o) co_return fail(o);

    // Symbols found inside a nested document are collected in that run's own list and written
    // within it, so this list does not grow while it is being walked.
    for (const PSDLinkedClip& linked : run.linkedClips) {
        AnimationClip& clip = *linked.clip;
        const std::string& uniqueId = run.linkedIds.uniqueId(clip.id(), linked.frame);
        const Result<uint64_t> itemStart = file.offset();
        if (!itemStart) co_return failIn(clip, offsetFailure(itemStart.error()));
        // Placeholder for the item's length, 64 bits wide where the block's own is 32. Patching it
        // with the other width would damage the bytes that follow.
        if (Status o = psd::writeUInt64ToFile(0, buffer, file); !o) co_return failIn(clip, o);
        buffer.write(psd::fourCC("liFD"));
        buffer.write(uint32_t(7));
        (void)psd::writePascalString(buffer, uniqueId);
        psd::writeUnicodeString(buffer, clip.name() + ".psd", true);
        buffer.write(psd::fourCC("8BPB"));
        buffer.write(psd::fourCC("8BIM"));
        if (Status o = psd::flush(buffer, file); !o) co_return failIn(clip, o);
        const Result<uint64_t> dataLengthAt = file.offset();
        if (!dataLengthAt) co_return failIn(clip, offsetFailure(dataLengthAt.error()));
        if (Status o = psd::writeUInt64ToFile(0, buffer, file); !o) co_return failIn(clip, o);
        if (Status o = psd::writeBoolToFile(false, buffer, file); !o) co_return failIn(clip, o);
        // The length takes 8 bytes and the flag after it 1: with the length at 1000, the flag is
        // at 1008 and the document starts at 1009.
        const uint64_t dataStart = *dataLengthAt + 9;

        PSDDocumentRequest request;
        request.clips = {linked.clip};
        request.frameForStaticExport = linked.frame;
        // The nested document's merged image consists of its compression word and a zeroed row
        // table, which spares a full render for each linked clip state.
        request.hasRealMergedImageData = false;
        request.options = run.request.options;
        request.options.mode = PSDExportMode::singleFrame;
        request.aaQuality = run.request.aaQuality;
        request.embeddingClips = run.request.embeddingClips;
        // The chain grows by this run's own clips at each level; psdPlaceSymbol in the nested run
        // checks against it.
        for (const auto& own : run.request.clips) request.embeddingClips.push_back(own->id());
        ExportContext context{run.context.engine, run.context.project, {}, run.context.progress};
        context.clips.currentClipHandle = AnimationClipHandle{clip.id()};
        // The length has to be set before the range below, which reads it. The range starts at 1
        // because the clip stands alone in its document.
        context.clips.lengthOfCurrentClip = psdClipLength(clip, run.context.engine->resourceManager().get());
        context.clips.absoluteFrameRangesOfAllScenes = {{1, context.clips.lengthOfCurrentClip}};
        const auto nestedOutcome = std::make_shared<Status>();
        // The nested run appends to the same file but has a buffer of its own. What this run had
        // to say before the document must therefore be in the file already, as the direct writes
        // above see to.
        const dispatch::MainTask nested = writePSDDocument(run.file, std::move(request), std::move(context), nestedOutcome);
        co_await nested;
        // The item, the block and the section are closed round what was written. The results of
        // these patches are ignored so that the nested failure, the actual cause, is the one
        // reported.
        if (!nestedOutcome->ok()) {
            (void)psd::patchLength64(*itemStart, 4, buffer, file);
            (void)psd::patchLength32(*blockStart, 4, buffer, file);
            (void)psd::patchLength32(run.sectionStart, 1, buffer, file);
            co_return failIn(clip, *nestedOutcome);
        }

        const Result<uint64_t> dataEnd = file.offset();
        if (!dataEnd) co_return failIn(clip, offsetFailure(dataEnd.error()));
        // Both offsets are unsigned: without this test, an end before the start would wrap round
        // to an enormous length.
        if (*dataEnd < dataStart)
            co_return failIn(clip, Error(ErrorCode::writeFailed, "the file ends before the document's data"));
        buffer.write(uint64_t(*dataEnd - dataStart));
        const Status patched = file.writeAt(*dataLengthAt, buffer.data);
        buffer.clear();
        if (!patched) co_return failIn(clip, psdWriteFailure("patching the document's length", patched.error()));
        psd::writeUnicodeString(buffer, "", true);  // no child document id
        buffer.write(uint64_t(0));                    // asset modification time
        buffer.write(uint8_t(0));                     // not locked
        if (Status o = psd::flush(buffer, file); !o) co_return failIn(clip, o);
        // Closed after the trailing fields because the item's length covers them as well as the
        // document.
        if (Status o = psd::patchLength64(*itemStart, 4, buffer, file); !o) co_return failIn(clip, o);
    }
    if (Status o = psd::patchLength32(*blockStart, 4, buffer, file); !o) co_return fail(o);
}

}  // namespace

bool psdRendersEffects(const PSDExportOptions& options) {
    // The same answer goes to the render data and to the renderer. If they differed, a record's
    // bounds and properties would describe something other than its pixels.
    return options.effectsBehaviour != PSDExportEffectsBehaviour::ignore;
}

int64_t psdClipLength(AnimationClip& clip, ResourceManager* resources) {
    // The cached last frames are preferred; without them the clip works them out, which is where
    // the resources are needed.
    if (clip.cachedData && clip.cachedData->lastFrames) return clip.cachedData->lastFrames->lastGloballyVisibleFrame;
    return clip.getLastFrames(resources).lastGloballyVisibleFrame;
}

// The type tool block of a text layer kept as text; its engine data record joins the list. None
// without a layout.
std::optional<psd::AdditionalLayerInfo> psdTypeToolBlock(const BaseLayer& layer, const AnimationClip& clip,
                                                         RenderDataSet& set, const AffineTransform& cameraInverse,
                                                         int64_t layerId, int64_t textIndex, const GUID& projectId,
                                                         std::vector<psd::PerLayerGlobalTextEngineData>& records) {
    using TextData = KindRenderData<LayerType::text>;
    // Descriptor and layout are copied out together, so that the rest can use them after the
    // access to the render data has ended.
    const auto [descriptor, layout] = set.withRenderData<TextData>(
        layer.id(), [](TextData& d) { return std::pair{d.descriptor, d.layoutData}; });
    // Leaving before anything is added keeps the list of engine data records free of entries that
    // no type tool block refers to.
    if (!layout) return std::nullopt;
    // The layout's rectangles in the frame the text is drawn in, and that frame's matrix: where
    // bones turn the text, its own rectangles under the turned matrix, as its pixels show them.
    BoundsQueryContext bounds(clip, set, projectId);
    bounds.parentClipIds = {clip.id()};
    const psd::DrawnPlacement drawn = psd::layerDrawnPlacement(layer, bounds);
    const Rect layoutBounds = drawn.bounds ? *drawn.bounds : layer.calculateBounds(bounds);
    // The context is reused for a second query, so the layout rectangle has to be taken before
    // this flag is set; after it, the same calls answer with the visual bounds.
    bounds.useVisualBounds = true;
    const std::optional<Rect> drawnVisual = psd::layerDrawnPlacement(layer, bounds).bounds;
    const Rect visualBounds = drawnVisual ? *drawnVisual : layer.calculateBounds(bounds);

    psd::TypeToolInput input;
    if (!layout->lines.empty()) {
        // The anchor moves left by the alignment's share of the width: a factor of 0.5 on a layout
        // 200 wide gives -100. Vertically it sits on the first line's baseline, so text without
        // lines keeps the default offset.
        const double factor = alignmentFactor(descriptor.layout.alignment);
        input.anchorOffset = {float(-factor * layoutBounds.size.x), float(layout->lines.front().baselineOrigin.y)};
    }
    input.preparedText = psd::prepareTypeToolText(descriptor.text);
    input.layoutBounds = layoutBounds;
    input.visualBounds = visualBounds;
    input.transform = cameraInverse * drawn.toWorld;
    // At 72 units to the inch, one point is one pixel, so font sizes need no conversion.
    input.resolution = 72;
    input.textIndex = int32_t(textIndex);
    auto [engineData, record] =
        psd::makeTextEngineData(uint32_t(layerId), input.preparedText, descriptor, *layout, input.resolution);
    input.engineData = std::move(engineData);
    records.push_back(std::move(record));

    psd::AdditionalLayerInfo block;
    block.kind = psd::AdditionalLayerInfo::Kind::typeTool;
    block.typeTool = psd::makeTypeToolInfo(input);
    return block;
}

dispatch::MainTask writePSDDocument(std::shared_ptr<FileHandle> file, PSDDocumentRequest request, ExportContext context,
                                    std::shared_ptr<Status> outcome) {
    *outcome = Status{};
    const std::vector<std::shared_ptr<AnimationClip>>& clips = request.clips;
    // The order of the tests matters: the list must hold something and no clip may be null before
    // the sizes are compared with the first clip's. No progress range is open yet, so this exit
    // returns without going through stop.
    if (clips.empty() || std::ranges::any_of(clips, [](const auto& c) { return !c; }) ||
        std::ranges::any_of(clips, [&](const auto& c) {
            return c->resolution.width != clips[0]->resolution.width || c->resolution.height != clips[0]->resolution.height;
        })) {
        *outcome = Error(ErrorCode::nothingToExport, "nothing to export: a clip is missing or of another size");
        co_return;
    }
    Progress& progress = *context.progress;
    progress.beginLocalRanges(std::nullopt);
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.1f});

    // The run holds its own copies of the request and the context, while clips above refers to the
    // parameter; both last until this coroutine ends.
    PSDWriteRun run{file, request, context};
    run.buffer.reserveCapacity(1'000'000);
    const Resolution native = nativeResolution(*clips[0]);
    run.size = {native.width, native.height};
    // Closes one progress range, the outermost when nothing deeper is open. An exit from within
    // the record or channel loop has to close the other two itself.
    const auto stop = [&](const Status& why) {
        *outcome = why;
        progress.popLocalRange();
    };
    // Width and height are signed 64-bit values here but unsigned 32-bit fields in the header,
    // where a negative or larger value would be silently cut.
    if (run.size.width < 0 || run.size.height < 0 || run.size.width > int64_t(UINT32_MAX) ||
        run.size.height > int64_t(UINT32_MAX)) {
        stop(Error(ErrorCode::writeFailed, "the document size " + std::to_string(run.size.width) + "x" +
                                               std::to_string(run.size.height) + " does not fit the header"));
        co_return;
    }

    // Header.
    BigEndianDataStream& buffer = run.buffer;
    buffer.write(psd::fourCC("8BPS"));
    buffer.write(uint16_t(1));
    buffer.writePadding(6);
    buffer.write(uint16_t(4));
    // Height comes before width in the header; swapping them would go unnoticed on square
    // documents.
    buffer.write(uint32_t(run.size.height));
    buffer.write(uint32_t(run.size.width));
    buffer.write(uint16_t(8));
    buffer.write(uint16_t(3));
    buffer.write(uint32_t(0));
    if (Status o = psd::flush(buffer, *file); !o) co_return stop(psdFailureIn("writing the header", o.error()));

    // Planning, then the resources it decides.
    const float fps = clips[0]->data.fps;
    // Checked before planning, because the records' timing is expressed in these units and could
    // not be written without them.
    const std::optional<int32_t> denominator = psd::timelineDenominator(fps);
    if (!denominator)
        co_return stop(Error(ErrorCode::writeFailed, "the frame rate " + std::to_string(fps) + " has no timeline units"));
    psd::PlanningInput input;
    input.clips = clips;
    ResourceManager* resources = context.engine->resourceManager().get();
    for (const auto& clip : clips) input.clipLengths.push_back(psdClipLength(*clip, resources));
    // An empty current clip still counts as one frame: a length of 0 gives the range 1 to 1.
    if (request.exportAllScenes) input.frameRanges = context.clips.absoluteFrameRangesOfAllScenes;
    else input.frameRanges = {{1, std::max<int64_t>(context.clips.lengthOfCurrentClip, 1)}};
    input.firstFrame = request.firstFrame;
    input.lastFrame = request.lastFrame;
    input.frameForStaticExport = request.frameForStaticExport;
    input.options = request.options;
    input.prepareRenderData = [&](int64_t clipIndex, int64_t frame) {
        (void)psdRenderData(context, *clips[size_t(clipIndex)], frame, request.options);
    };
    // Layer and camera transforms are handed to the planner as they stand at frame 1 of the clip,
    // whatever frame a record shows. The record pass looks both up again at the record's own
    // frame.
    input.layerTransform = [&](int64_t clipIndex, const GUID& id) {
        const std::shared_ptr<BaseLayer> layer = clips[size_t(clipIndex)]->getLayer(id);
        if (!layer) return AffineTransform::identity;
        return psd::layerWorldTransform(*layer, *psdRenderData(context, *clips[size_t(clipIndex)], 1, request.options));
    };
    input.cameraInverseTransform = [&](int64_t clipIndex) {
        AnimationClip& clip = *clips[size_t(clipIndex)];
        return psd::cameraInverseTransform(clip, *psdRenderData(context, clip, 1, request.options));
    };
    std::optional<psd::PlanningResult> plan = psd::planRecords(input);
    if (!plan) co_return stop(Error(ErrorCode::writeFailed, "the layer records could not be planned"));
    run.planned = std::move(plan->records);
    // The resources depend on the number of records and on the frame timing, yet stand before the
    // layers in the file, which is why planning has to be finished by now.
    const std::optional<std::vector<psd::ImageResourceBlock>> blocks = psd::makeExportResources(
        {request.options.mode, request.hasRealMergedImageData, int64_t(run.planned.size()), plan->frameCount,
         plan->frameDelay, plan->frameRate});
    if (!blocks) co_return stop(Error(ErrorCode::writeFailed, "the image resources: a value does not fit its field"));
    // A separate stream, because the length is written in front of bytes that must first be
    // encoded to be measured.
    BigEndianDataStream resourceBytes;
    const auto inResources = [](const Status& why) { return psdFailureIn("the image resources", why.error()); };
    if (Status o = psd::encodeImageResources(resourceBytes, *blocks); !o) co_return stop(inResources(o));
    if (Status o = psd::writeUInt32ToFile(resourceBytes.getByteCount(), buffer, *file); !o) co_return stop(inResources(o));
    if (Status o = psd::flush(resourceBytes, *file); !o) co_return stop(inResources(o));

    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.9f});
    // Turned away before the layer section begins, so there are no placeholders to patch on this
    // exit.
    if (int64_t(run.planned.size()) > PSD_LAYER_RECORD_LIMIT)
        co_return stop(Error(ErrorCode::exceededLayerLimit, std::to_string(run.planned.size()) +
                                                                " layer records, more than the " +
                                                                std::to_string(PSD_LAYER_RECORD_LIMIT) + " a document holds"));

    // Layer and mask information: the two lengths and the count are patched when known.
    const auto inSection = [](const Status& why) { return psdFailureIn("the layer section", why.error()); };
    const Result<uint64_t> at = file->offset();
    if (!at) co_return stop(psdWriteFailure("finding the layer section's offset", at.error()));
    // With the section at offset 100, its length is at 100, the layer info length at 104, the
    // record count at 108 and the first record at 110.
    run.sectionStart = *at;
    if (Status o = psd::writeUInt32ToFile(0, buffer, *file); !o) co_return stop(inSection(o));
    run.layerInfoStart = *at + 4;
    if (Status o = psd::writeUInt32ToFile(0, buffer, *file); !o) co_return stop(inSection(o));
    run.layerCountAt = *at + 8;
    if (Status o = psd::writeUInt16ToFile(0, buffer, *file); !o) co_return stop(inSection(o));
    progress.beginLocalRanges(std::nullopt);
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.2f});

    // The argument counts the ranges open inside the outermost one: the layer section's and the
    // current loop's. The file is patched even though the export is given up, and a failure to
    // patch replaces the cancelled status.
    const auto cancel = [&](int openRanges) {
        for (int i = 0; i < openRanges; ++i) progress.popLocalRange();
        const Status patched = run.patchPending();
        *outcome = patched.ok() ? Status(Error::cancelled("cancelled")) : patched;
        progress.popLocalRange();
    };

    // Record pass.
    psd::RecordBuildState state;
    state.options = request.options;
    state.firstFrame = request.firstFrame;
    state.lastFrame = plan->lastFrame;
    state.frameRateDenominator = *denominator;
    std::vector<psd::PerLayerGlobalTextEngineData> textRecords;
    // The two callbacks below are not told which clip a layer belongs to. They read it from this
    // pointer, so it has to be set before a record is built.
    AnimationClip* recordClip = nullptr;
    state.typeToolBlock = [&](const BaseLayer& layer, RenderDataSet& set, const AffineTransform& cameraInverse,
                              int64_t layerId) {
        return psdTypeToolBlock(layer, *recordClip, set, cameraInverse, layerId, state.textCounter,
                                context.project->id(), textRecords);
    };
    const RenderDataServices services = editorRenderDataServices(*context.engine, context.project->resources());
    state.placedLayerBlocks = [&](const BaseLayer& layer, RenderDataSet& set, const AffineTransform& cameraInverse,
                                  psd::LayerRecord& record) {
        psdPlaceSymbol(run, *recordClip, services, layer, set, cameraInverse, record);
    };
    const int64_t count = int64_t(run.planned.size());
    progress.beginLocalRanges(std::nullopt);
    for (size_t i = 0; i < run.planned.size(); ++i) {
        progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Increment{1.0f / float(count)});
        if (progress.isCancelled()) co_return cancel(2);
        const psd::LayerRecordToExport& planned = run.planned[i];
        AnimationClip& clip = *clips[size_t(planned.clipIndex)];
        recordClip = &clip;
        const std::shared_ptr<RenderDataSet> set = psdRenderData(context, clip, planned.frame, request.options);
        const AffineTransform camera = psd::cameraInverseTransform(clip, *set);
        const std::shared_ptr<BaseLayer> layer =
            planned.recordOrderEntry.id ? clip.getLayer(*planned.recordOrderEntry.id) : nullptr;
        Status built;
        if (planned.recordOrderEntry.isGroupClosing) {
            built = psd::makeGroupClosingRecord(planned, layer.get(), state, run.encoded);
        } else {
            const std::shared_ptr<AnimationDrawing> drawing =
                planned.drawingToRasterize ? clip.getDrawing(*planned.drawingToRasterize) : nullptr;
            built = psd::makeLayerRecordToEncode({layer.get(), drawing.get()}, planned, *set, camera, state, run.encoded);
        }
        if (built.ok()) {
            // A record without planes (folders, their ends, vector shapes) gets four empty ones:
            // other readers refuse records of no channels.
            psd::LayerRecord& record = run.encoded.back().record;
            // Noted before the empty channels are added below; afterwards a folder could not be
            // told from a layer that needs a render.
            run.rendered.push_back(!record.channels.empty());
            if (record.channels.empty()) {
                using Id = psd::LayerRecord::ChannelId;
                for (const Id id : {Id::red, Id::green, Id::blue, Id::transparencyMask})
                    record.channels.push_back({id, 2, nullptr});  // the compression word alone
                record.channelCount = 4;
            }
            built = psd::writeLayerRecord(buffer, run.encoded, *file, run.encoded.size() - 1, run.size);
        }
        if (!built.ok()) {
            // Three ranges are open here: the record loop's, the layer section's and the
            // document's. One is closed now, one by stop and the last after it.
            progress.popLocalRange();
            (void)run.patchPending();
            stop(built);
            progress.popLocalRange();
            co_return;
        }
        // Lets other work on the main thread run between records, so that a long export does not
        // block it and a cancellation can come through.
        co_await dispatch::yield();
    }
    progress.popLocalRange();

    // Channel pass.
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{1.0f});
    progress.beginLocalRanges(std::nullopt);
    // Planes follow the heads in the same order as the records, since a reader matches them by
    // position.
    for (size_t i = 0; i < run.encoded.size(); ++i) {
        progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Increment{1.0f / float(run.encoded.size())});
        if (progress.isCancelled()) co_return cancel(2);
        if (run.encoded[i].record.channels.size() != 4) continue;
        if (!run.rendered[i]) {
            // An area of 0 by 0 leaves the compression word of each channel. These bytes must
            // match the length of 2 announced in the record pass, because this head is not
            // rewritten.
            psd::writeSolidColorChannels(buffer, run.encoded[i].record, 0, 0, 0);
            if (Status o = psd::flush(buffer, *file); !o) {
                progress.popLocalRange();
                (void)run.patchPending();
                stop(psdFailureIn("writing the channels of " + psdRecordName(i, run.encoded[i].record), o.error()));
                progress.popLocalRange();
                co_return;
            }
            continue;
        }
        const auto channelOutcome = std::make_shared<Status>();
        const dispatch::MainTask encoding = encodePSDRecordChannels(run, i, channelOutcome);
        co_await encoding;
        if (!channelOutcome->ok()) {
            progress.popLocalRange();
            (void)run.patchPending();
            stop(*channelOutcome);
            progress.popLocalRange();
            co_return;
        }
        co_await dispatch::yield();
    }
    progress.popLocalRange();
    // After the loop's range, the layer section's is closed too. The exits below therefore have
    // just the document's range left, which stop closes.
    progress.popLocalRange();

    // The tail of the layer section.
    if (Status o = run.patchCount(); !o) co_return stop(o);
    if (Status o = psd::patchLength32(run.layerInfoStart, 2, buffer, *file); !o) co_return stop(inSection(o));
    // An empty global layer mask: its zero length must be present for a reader to find the blocks
    // that follow.
    if (Status o = psd::writeUInt32ToFile(0, buffer, *file); !o) co_return stop(inSection(o));
    if (!textRecords.empty()) {
        psd::AdditionalLayerInfo engine;
        engine.kind = psd::AdditionalLayerInfo::Kind::textEngineData;
        engine.textEngineData.rootDict = psd::makeGlobalTextEngineData(textRecords);
        const auto inTexts = [](const Status& why) { return psdFailureIn("the text engine data", why.error()); };
        if (Status o = psd::writeAdditionalLayerInfo(buffer, engine, run.size); !o) co_return stop(inTexts(o));
        if (Status o = psd::flush(buffer, *file); !o) co_return stop(inTexts(o));
    }
    if (!run.linkedClips.empty()) {
        const auto linking = std::make_shared<Status>();
        const dispatch::MainTask writing = writePSDLinkedFiles(run, linking);
        co_await writing;
        if (!linking->ok()) co_return stop(*linking);
    }
    // Patched last, since the section's length also covers the mask, the text engine data and the
    // linked documents.
    if (Status o = psd::patchLength32(run.sectionStart, 1, buffer, *file); !o) co_return stop(inSection(o));

    // Merged image: RLE planes after a table of row byte counts at offset 2.
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{1.0f});
    // The row table is addressed by its position in the buffer, so the buffer has to be empty
    // before this word; the table then starts at 2.
    buffer.write(uint16_t(1));
    // Two bytes for each row of four planes: a height of 1080 takes 4 * 1080 * 2 = 8640 bytes.
    // They stay zero when no merged image is asked for.
    buffer.writePadding(int64_t(4) * run.size.height * 2);
    if (request.hasRealMergedImageData) {
        std::vector<std::byte> pixels;
        const auto texture = std::make_shared<std::shared_ptr<Texture>>();
        const dispatch::MainTask rendering = exportToTextureOnCurrentThread(
            context, psdRenderSettings(run, request.frameForStaticExport, ExportImageFileType::tga), std::nullopt,
            std::nullopt, texture, psdRendersEffects(request.options));
        co_await rendering;
        if (*texture) {
            pixels = Texture::getPixelData(**texture, std::nullopt, 0);
            context.engine->resourceManager()->release(**texture);
        }
        // A missing render, or one of another size, is replaced by transparent pixels, because the
        // encoder reads exactly this many bytes: 100 by 50 needs 20000.
        const size_t expected = size_t(run.size.width * run.size.height * 4);
        if (pixels.size() != expected) pixels.assign(expected, std::byte{0});
        psd::writeMergedImageRLE(bytesOf(pixels), run.size.height, run.size.width, buffer, 2);
    }
    if (Status o = psd::flush(buffer, *file); !o) co_return stop(psdFailureIn("writing the merged image", o.error()));
    progress.setValue(1);
    progress.popLocalRange();
}

}  // namespace pemlark
