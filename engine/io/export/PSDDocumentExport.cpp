#include "engine/io/export/PSDDocumentExport.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/EditorRendering.hpp"
#include "engine/foundation/BGRAPixel.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/io/psd/PSDExportPlanning.hpp"
#include "engine/io/psd/PSDExportRecords.hpp"
#include "engine/io/psd/PSDExportResources.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/io/psd/PSDTextExport.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/background/BackgroundLayer.hpp"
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

namespace pemlark {
namespace {

using psd::WriteOutcome;

// The render data of a clip at a frame, brought up to date.
std::shared_ptr<RenderDataSet> psdRenderData(const ExportContext& context, AnimationClip& clip, int64_t frame) {
    RenderDataSetManager& sets = *context.engine->renderDataSets();
    std::shared_ptr<RenderDataSet> set = sets.get(RenderDataSetHandle{clip.id(), frame, false, std::nullopt, true});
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
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        BGRAPixel p{uint8_t(pixels[i]), uint8_t(pixels[i + 1]), uint8_t(pixels[i + 2]), uint8_t(pixels[i + 3])};
        p = p.unpremultiplied();
        pixels[i] = std::byte(p.b), pixels[i + 1] = std::byte(p.g), pixels[i + 2] = std::byte(p.r);
    }
}

std::span<const uint8_t> bytesOf(const std::vector<std::byte>& pixels) {
    return {reinterpret_cast<const uint8_t*>(pixels.data()), pixels.size()};
}

// What one call keeps until it returns.
struct PSDWriteRun {
    std::shared_ptr<FileHandle> file;
    PSDDocumentRequest request;
    ExportContext context;
    BigEndianDataStream buffer;
    psd::DocumentSize size;
    std::vector<psd::LayerRecordToExport> planned;
    std::vector<psd::LayerRecordToEncode> encoded;
    std::vector<bool> rendered;  // per encoded record: its planes come from a render
    uint64_t sectionStart = 0, layerInfoStart = 0, layerCountAt = 0;

    // The frame of the range's timeline that shows a clip frame.
    [[nodiscard]] int64_t absoluteFrame(int64_t clipIndex, int64_t frame) const {
        const auto& ranges = context.clips.absoluteFrameRangesOfAllScenes;
        if (request.exportAllScenes && clipIndex >= 0 && size_t(clipIndex) < ranges.size())
            return ranges[size_t(clipIndex)].first + frame - 1;
        return frame;
    }

    // The record count, negative: the merged image's fourth channel is its transparency, which
    // other readers take from the sign alone.
    WriteOutcome patchCount() {
        const int64_t records = int64_t(encoded.size());
        if (records > PSD_LAYER_RECORD_LIMIT) return {};
        const uint16_t value = uint16_t(int16_t(-records));
        const std::byte bytes[2] = {std::byte(value >> 8), std::byte(value & 0xFF)};
        return file->writeAt(layerCountAt, bytes) ? WriteOutcome{} : WriteOutcome{PSDExportError::failedToAccessFile};
    }

    // Patches what is pending after a cancel or a failure in the layer section.
    WriteOutcome patchPending() {
        if (WriteOutcome o = patchCount()) return o;
        if (WriteOutcome o = psd::patchLength32(layerInfoStart, 2, buffer, *file)) return o;
        return psd::patchLength32(sectionStart, 1, buffer, *file);
    }
};

ImageExportSettings psdRenderSettings(const PSDWriteRun& run, int64_t frame, ExportImageFileType type) {
    ImageExportSettings settings;
    settings.fileType = type;
    settings.range = run.request.exportAllScenes ? ExportClipRange::allScenes : ExportClipRange::currentClip;
    settings.frame = frame;
    settings.resolution = {run.size.width, run.size.height};
    settings.resampling = ExportResamplingBehaviour::standard;
    settings.jpegQuality = 1;
    settings.aaQuality = run.request.aaQuality;
    return settings;
}

// Renders one record's drawing or layer alone and encodes its content; an empty render gives one
// transparent pixel.
dispatch::MainTask encodePSDRecordChannels(PSDWriteRun& run, size_t index, std::shared_ptr<WriteOutcome> outcome) {
    psd::LayerRecordToEncode& entry = run.encoded[index];
    psd::LayerRecord& record = entry.record;
    const psd::LayerRecordToExport& planned = run.planned[index];
    const std::shared_ptr<AnimationClip>& clip = run.request.clips[size_t(entry.clipIndex)];
    std::optional<GUID> drawing = entry.drawingId && clip->getDrawing(*entry.drawingId) ? entry.drawingId : std::nullopt;
    std::optional<GUID> layer = !drawing && entry.layerId && clip->getLayer(*entry.layerId) ? entry.layerId : std::nullopt;
    bool written = false;
    const std::shared_ptr<BaseLayer> subject = layer ? clip->getLayer(*layer) : nullptr;
    if (subject && subject->type() == LayerType::background) {
        // A background that needs no render is its colour over the whole document.
        const std::shared_ptr<RenderDataSet> set = psdRenderData(run.context, *clip, planned.frame);
        const AffineTransform camera = psd::cameraInverseTransform(*clip, *set);
        const PSDExportOptions& options = run.request.options;
        if (!psd::layerNeedsRasterization(*subject, options.effectsBehaviour, options.rasterizeVectorShapes,
                                          options.rasterizeTextLayers, psd::layerWorldTransform(*subject, *set), camera)) {
            const RGBColor color = getBackgroundLayerColor(*set, subject->id());
            const uint32_t argb = 0xFF000000u | uint32_t(color.rI()) << 16 | uint32_t(color.gI()) << 8 | color.bI();
            psd::writeSolidColorChannels(run.buffer, record, argb, run.size.width, run.size.height);
            record.top = record.left = 0;
            record.bottom = run.size.height;
            record.right = run.size.width;
            written = true;
            drawing.reset();
            layer.reset();
        }
    }
    if (drawing || layer) {
        const auto texture = std::make_shared<std::shared_ptr<Texture>>();
        const dispatch::MainTask rendering = exportToTextureOnCurrentThread(
            run.context, psdRenderSettings(run, run.absoluteFrame(entry.clipIndex, planned.frame), ExportImageFileType::png),
            drawing, layer, texture);
        co_await rendering;
        if (*texture) {
            const IntRect content = Texture::calculateContentBounds(**texture, std::nullopt);
            if (content.size.x > 0 && content.size.y > 0) {
                std::vector<std::byte> pixels = Texture::getPixelData(**texture, content, 0);
                run.context.engine->resourceManager()->release(**texture);
                unpremultiplyPSDPixels(pixels);
                psd::writeLayerChannelsRLE(bytesOf(pixels), run.buffer, record, content.size.x, content.size.y);
                record.top = content.origin.y;
                record.left = content.origin.x;
                record.bottom = content.origin.y + content.size.y;
                record.right = content.origin.x + content.size.x;
                written = true;
            } else {
                run.context.engine->resourceManager()->release(**texture);
            }
        }
    }
    if (!written) {
        psd::writeSolidColorChannels(run.buffer, record, 0, 1, 1);
        record.top = record.left = 0;
        record.bottom = record.right = 1;
    }
    if (WriteOutcome o = psd::flush(run.buffer, *run.file)) {
        *outcome = o;
        co_return;
    }
    // The head again, now with the bounds and channel lengths, where the record began.
    psd::writeLayerRecordHead(run.buffer, record);
    const Status rewritten = run.file->writeAt(entry.writtenFileOffset, run.buffer.data);
    run.buffer.clear();
    if (!rewritten) *outcome = PSDExportError::failedToAccessFile;
}

}  // namespace

int64_t psdClipLength(AnimationClip& clip, ResourceManager* resources) {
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
    const auto [descriptor, layout] = set.withRenderData<TextData>(
        layer.id(), [](TextData& d) { return std::pair{d.descriptor, d.layoutData}; });
    if (!layout) return std::nullopt;
    BoundsQueryContext bounds(clip, set, projectId);
    bounds.parentClipIds = {clip.id()};
    const Rect layoutBounds = layer.calculateBounds(bounds);
    bounds.useVisualBounds = true;
    const Rect visualBounds = layer.calculateBounds(bounds);

    psd::TypeToolInput input;
    if (!layout->lines.empty()) {
        const double factor = alignmentFactor(descriptor.layout.alignment);
        input.anchorOffset = {float(-factor * layoutBounds.size.x), float(layout->lines.front().baselineOrigin.y)};
    }
    input.preparedText = psd::prepareTypeToolText(descriptor.text);
    input.layoutBounds = layoutBounds;
    input.visualBounds = visualBounds;
    input.transform = cameraInverse * psd::layerWorldTransform(layer, set);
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
                                    std::shared_ptr<WriteOutcome> outcome) {
    *outcome = std::nullopt;
    const std::vector<std::shared_ptr<AnimationClip>>& clips = request.clips;
    if (clips.empty() || std::ranges::any_of(clips, [](const auto& c) { return !c; }) ||
        std::ranges::any_of(clips, [&](const auto& c) {
            return c->resolution.width != clips[0]->resolution.width || c->resolution.height != clips[0]->resolution.height;
        })) {
        *outcome = PSDExportError::nothingToExport;
        co_return;
    }
    Progress& progress = *context.progress;
    progress.beginLocalRanges(std::nullopt);
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.1f});

    PSDWriteRun run{file, request, context};
    run.buffer.reserveCapacity(1'000'000);
    const Resolution native = nativeResolution(*clips[0]);
    run.size = {native.width, native.height};
    const auto stop = [&](WriteOutcome why) {
        *outcome = why;
        progress.popLocalRange();
    };
    if (run.size.width < 0 || run.size.height < 0 || run.size.width > int64_t(UINT32_MAX) ||
        run.size.height > int64_t(UINT32_MAX)) {
        stop(PSDExportError::failedToAccessFile);
        co_return;
    }

    // Header.
    BigEndianDataStream& buffer = run.buffer;
    buffer.write(psd::fourCC("8BPS"));
    buffer.write(uint16_t(1));
    buffer.writePadding(6);
    buffer.write(uint16_t(4));
    buffer.write(uint32_t(run.size.height));
    buffer.write(uint32_t(run.size.width));
    buffer.write(uint16_t(8));
    buffer.write(uint16_t(3));
    buffer.write(uint32_t(0));
    if (WriteOutcome o = psd::flush(buffer, *file)) co_return stop(o);

    // Planning, then the resources it decides.
    const float fps = clips[0]->data.fps;
    const std::optional<int32_t> denominator = psd::timelineDenominator(fps);
    if (!denominator) co_return stop(PSDExportError::failedToAccessFile);
    psd::PlanningInput input;
    input.clips = clips;
    ResourceManager* resources = context.engine->resourceManager().get();
    for (const auto& clip : clips) input.clipLengths.push_back(psdClipLength(*clip, resources));
    if (request.exportAllScenes) input.frameRanges = context.clips.absoluteFrameRangesOfAllScenes;
    else input.frameRanges = {{1, std::max<int64_t>(context.clips.lengthOfCurrentClip, 1)}};
    input.firstFrame = request.firstFrame;
    input.lastFrame = request.lastFrame;
    input.frameForStaticExport = request.frameForStaticExport;
    input.options = request.options;
    input.prepareRenderData = [&](int64_t clipIndex, int64_t frame) {
        (void)psdRenderData(context, *clips[size_t(clipIndex)], frame);
    };
    input.layerTransform = [&](int64_t clipIndex, const GUID& id) {
        const std::shared_ptr<BaseLayer> layer = clips[size_t(clipIndex)]->getLayer(id);
        if (!layer) return AffineTransform::identity;
        return psd::layerWorldTransform(*layer, *psdRenderData(context, *clips[size_t(clipIndex)], 1));
    };
    input.cameraInverseTransform = [&](int64_t clipIndex) {
        AnimationClip& clip = *clips[size_t(clipIndex)];
        return psd::cameraInverseTransform(clip, *psdRenderData(context, clip, 1));
    };
    std::optional<psd::PlanningResult> plan = psd::planRecords(input);
    if (!plan) co_return stop(PSDExportError::failedToAccessFile);
    run.planned = std::move(plan->records);
    const std::optional<std::vector<psd::ImageResourceBlock>> blocks = psd::makeExportResources(
        {request.options.mode, request.hasRealMergedImageData, int64_t(run.planned.size()), plan->frameCount,
         plan->frameDelay, plan->frameRate});
    if (!blocks) co_return stop(PSDExportError::failedToAccessFile);
    BigEndianDataStream resourceBytes;
    if (WriteOutcome o = psd::encodeImageResources(resourceBytes, *blocks)) co_return stop(o);
    if (WriteOutcome o = psd::writeUInt32ToFile(resourceBytes.getByteCount(), buffer, *file)) co_return stop(o);
    if (WriteOutcome o = psd::flush(resourceBytes, *file)) co_return stop(o);

    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.9f});
    if (int64_t(run.planned.size()) > PSD_LAYER_RECORD_LIMIT) co_return stop(PSDExportError::exceededPSDLayerLimit);

    // Layer and mask information: the two lengths and the count are patched when known.
    const auto position = [&]() -> std::optional<uint64_t> {
        const Result<uint64_t> at = file->offset();
        return at ? std::optional<uint64_t>(*at) : std::nullopt;
    };
    std::optional<uint64_t> at = position();
    if (!at) co_return stop(PSDExportError::failedToAccessFile);
    run.sectionStart = *at;
    if (WriteOutcome o = psd::writeUInt32ToFile(0, buffer, *file)) co_return stop(o);
    run.layerInfoStart = *at + 4;
    if (WriteOutcome o = psd::writeUInt32ToFile(0, buffer, *file)) co_return stop(o);
    run.layerCountAt = *at + 8;
    if (WriteOutcome o = psd::writeUInt16ToFile(0, buffer, *file)) co_return stop(o);
    progress.beginLocalRanges(std::nullopt);
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.2f});

    const auto cancel = [&](int openRanges) {
        for (int i = 0; i < openRanges; ++i) progress.popLocalRange();
        WriteOutcome patched = run.patchPending();
        *outcome = patched ? patched : WriteOutcome{PSDExportError::cancelled};
        progress.popLocalRange();
    };

    // Record pass.
    psd::RecordBuildState state;
    state.options = request.options;
    state.firstFrame = request.firstFrame;
    state.lastFrame = plan->lastFrame;
    state.frameRateDenominator = *denominator;
    std::vector<psd::PerLayerGlobalTextEngineData> textRecords;
    AnimationClip* recordClip = nullptr;
    state.typeToolBlock = [&](const BaseLayer& layer, RenderDataSet& set, const AffineTransform& cameraInverse,
                              int64_t layerId) {
        return psdTypeToolBlock(layer, *recordClip, set, cameraInverse, layerId, state.textCounter,
                                context.project->id(), textRecords);
    };
    // Symbol layers placed as linked documents: the clip states they show, in first-use order.
    struct LinkedClip {
        std::shared_ptr<AnimationClip> clip;
        int64_t frame = 1;
    };
    std::vector<LinkedClip> linkedClips;
    psd::LinkedFileIds linkedIds;
    std::vector<GUID> chain = request.clipsBeingWritten;
    for (const auto& clip : clips) chain.push_back(clip->id());
    state.placedLayerBlocks = [&](const BaseLayer& layer, RenderDataSet& set, const AffineTransform& cameraInverse,
                                  psd::LayerRecord& record) {
        const auto* symbol = dynamic_cast<const SymbolLayer*>(&layer);
        if (!symbol) return;
        std::shared_ptr<AnimationClip> linked = context.engine->animationClips()->get(symbol->clip, context.project->id());
        if (!linked || std::ranges::find(chain, linked->id()) != chain.end()) return;
        const double clipFrame = set.withRenderData<KindRenderData<LayerType::symbol>>(
            layer.id(), [](const KindRenderData<LayerType::symbol>& d) { return d.clipFrame; });
        // Rounded to the nearest frame; a value no frame can hold shows frame 1.
        const int64_t frame = std::isfinite(clipFrame) && std::abs(clipFrame) < 1e15 ? int64_t(std::llround(clipFrame)) : 1;
        BoundsQueryContext bounds(*recordClip, set, context.project->id());
        bounds.parentClipIds = {recordClip->id()};
        const psd::PlacedLayerGeometry geometry{layer.calculateBounds(bounds),
                                                cameraInverse * psd::layerWorldTransform(layer, set)};
        psd::addPlacedLayerInfo(linkedIds.uniqueId(linked->id(), frame), layer.id().text(), geometry, record);
        if (std::ranges::none_of(linkedClips, [&](const LinkedClip& c) { return c.clip->id() == linked->id() && c.frame == frame; }))
            linkedClips.push_back({std::move(linked), frame});
    };
    const int64_t count = int64_t(run.planned.size());
    progress.beginLocalRanges(std::nullopt);
    for (size_t i = 0; i < run.planned.size(); ++i) {
        progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Increment{1.0f / float(count)});
        if (progress.isCancelled()) co_return cancel(2);
        const psd::LayerRecordToExport& planned = run.planned[i];
        AnimationClip& clip = *clips[size_t(planned.clipIndex)];
        recordClip = &clip;
        const std::shared_ptr<RenderDataSet> set = psdRenderData(context, clip, planned.frame);
        const AffineTransform camera = psd::cameraInverseTransform(clip, *set);
        const std::shared_ptr<BaseLayer> layer =
            planned.recordOrderEntry.id ? clip.getLayer(*planned.recordOrderEntry.id) : nullptr;
        WriteOutcome built;
        if (planned.recordOrderEntry.isGroupClosing) {
            built = psd::makeGroupClosingRecord(planned, layer.get(), state, run.encoded);
        } else {
            const std::shared_ptr<AnimationDrawing> drawing =
                planned.drawingToRasterize ? clip.getDrawing(*planned.drawingToRasterize) : nullptr;
            built = psd::makeLayerRecordToEncode({layer.get(), drawing.get()}, planned, *set, camera, state, run.encoded);
        }
        if (!built) {
            // A record without planes (folders, their ends, vector shapes) gets four empty ones:
            // other readers refuse records of no channels.
            psd::LayerRecord& record = run.encoded.back().record;
            run.rendered.push_back(!record.channels.empty());
            if (record.channels.empty()) {
                using Id = psd::LayerRecord::ChannelId;
                for (const Id id : {Id::red, Id::green, Id::blue, Id::transparencyMask})
                    record.channels.push_back({id, 2, nullptr});  // the compression word alone
                record.channelCount = 4;
            }
            built = psd::writeLayerRecord(buffer, run.encoded, *file, run.encoded.size() - 1, run.size);
        }
        if (built) {
            progress.popLocalRange();
            (void)run.patchPending();
            stop(built);
            progress.popLocalRange();
            co_return;
        }
        co_await dispatch::yield();
    }
    progress.popLocalRange();

    // Channel pass.
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{1.0f});
    progress.beginLocalRanges(std::nullopt);
    for (size_t i = 0; i < run.encoded.size(); ++i) {
        progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Increment{1.0f / float(run.encoded.size())});
        if (progress.isCancelled()) co_return cancel(2);
        if (run.encoded[i].record.channels.size() != 4) continue;
        if (!run.rendered[i]) {
            psd::writeSolidColorChannels(buffer, run.encoded[i].record, 0, 0, 0);
            if (WriteOutcome o = psd::flush(buffer, *file)) {
                progress.popLocalRange();
                (void)run.patchPending();
                stop(o);
                progress.popLocalRange();
                co_return;
            }
            continue;
        }
        const auto channelOutcome = std::make_shared<WriteOutcome>();
        const dispatch::MainTask encoding = encodePSDRecordChannels(run, i, channelOutcome);
        co_await encoding;
        if (*channelOutcome) {
            progress.popLocalRange();
            (void)run.patchPending();
            stop(*channelOutcome);
            progress.popLocalRange();
            co_return;
        }
        co_await dispatch::yield();
    }
    progress.popLocalRange();
    progress.popLocalRange();

    // The tail of the layer section.
    if (WriteOutcome o = run.patchCount()) co_return stop(o);
    if (WriteOutcome o = psd::patchLength32(run.layerInfoStart, 2, buffer, *file)) co_return stop(o);
    if (WriteOutcome o = psd::writeUInt32ToFile(0, buffer, *file)) co_return stop(o);
    if (!textRecords.empty()) {
        psd::AdditionalLayerInfo engine;
        engine.kind = psd::AdditionalLayerInfo::Kind::textEngineData;
        engine.textEngineData.rootDict = psd::makeGlobalTextEngineData(textRecords);
        if (WriteOutcome o = psd::writeAdditionalLayerInfo(buffer, engine, run.size)) co_return stop(o);
        if (WriteOutcome o = psd::flush(buffer, *file)) co_return stop(o);
    }
    // Linked files: one embedded single-frame document per clip state the symbols show, written by
    // a nested run into the same file.
    if (!linkedClips.empty()) {
        const auto fail = [&](WriteOutcome why, std::optional<uint64_t> item, uint64_t block) {
            if (item) (void)psd::patchLength64(*item, 4, buffer, *file);
            (void)psd::patchLength32(block, 4, buffer, *file);
            (void)psd::patchLength32(run.sectionStart, 1, buffer, *file);
            stop(why);
        };
        if (WriteOutcome o = psd::writeUInt32ToFile(psd::fourCC("8BIM"), buffer, *file)) co_return stop(o);
        if (WriteOutcome o = psd::writeUInt32ToFile(psd::fourCC("lnk2"), buffer, *file)) co_return stop(o);
        const std::optional<uint64_t> blockStart = position();
        if (!blockStart) co_return stop(PSDExportError::failedToAccessFile);
        if (WriteOutcome o = psd::writeUInt32ToFile(0, buffer, *file)) co_return stop(o);
        for (const LinkedClip& linked : linkedClips) {
            const std::optional<uint64_t> itemStart = position();
            if (!itemStart) co_return fail(PSDExportError::failedToAccessFile, std::nullopt, *blockStart);
            if (WriteOutcome o = psd::writeUInt64ToFile(0, buffer, *file)) co_return fail(o, std::nullopt, *blockStart);
            buffer.write(psd::fourCC("liFD"));
            buffer.write(uint32_t(7));
            (void)psd::writePascalString(buffer, linkedIds.uniqueId(linked.clip->id(), linked.frame));
            psd::writeUnicodeString(buffer, linked.clip->name() + ".psd", true);
            buffer.write(psd::fourCC("8BPB"));
            buffer.write(psd::fourCC("8BIM"));
            if (WriteOutcome o = psd::flush(buffer, *file)) co_return fail(o, itemStart, *blockStart);
            const std::optional<uint64_t> dataLengthAt = position();
            if (!dataLengthAt) co_return fail(PSDExportError::failedToAccessFile, itemStart, *blockStart);
            if (WriteOutcome o = psd::writeUInt64ToFile(0, buffer, *file)) co_return fail(o, itemStart, *blockStart);
            if (WriteOutcome o = psd::writeBoolToFile(false, buffer, *file)) co_return fail(o, itemStart, *blockStart);
            const uint64_t dataStart = *dataLengthAt + 9;

            PSDDocumentRequest nested;
            nested.clips = {linked.clip};
            nested.frameForStaticExport = linked.frame;
            nested.hasRealMergedImageData = false;
            nested.options = request.options;
            nested.options.mode = PSDExportMode::singleFrame;
            nested.aaQuality = request.aaQuality;
            nested.clipsBeingWritten = chain;
            ExportContext nestedContext = context;
            const int64_t length = psdClipLength(*linked.clip, resources);
            nestedContext.clips = {AnimationClipHandle{linked.clip->id()}, length, {{1, std::max<int64_t>(length, 1)}}};
            const auto nestedOutcome = std::make_shared<WriteOutcome>();
            const dispatch::MainTask writing = writePSDDocument(file, std::move(nested), nestedContext, nestedOutcome);
            co_await writing;
            if (*nestedOutcome) co_return fail(*nestedOutcome, itemStart, *blockStart);

            const std::optional<uint64_t> dataEnd = position();
            if (!dataEnd) co_return fail(PSDExportError::failedToAccessFile, itemStart, *blockStart);
            std::byte length64[8];
            for (int b = 0; b < 8; ++b) length64[b] = std::byte((*dataEnd - dataStart) >> (56 - 8 * b));
            if (!file->writeAt(*dataLengthAt, length64)) co_return fail(PSDExportError::failedToAccessFile, itemStart, *blockStart);
            psd::writeUnicodeString(buffer, "", true);  // no child document id
            buffer.writePadding(8);                     // asset modification time 0
            buffer.write(uint8_t(0));                   // not locked
            if (WriteOutcome o = psd::flush(buffer, *file)) co_return fail(o, itemStart, *blockStart);
            if (WriteOutcome o = psd::patchLength64(*itemStart, 4, buffer, *file)) co_return fail(o, std::nullopt, *blockStart);
        }
        if (WriteOutcome o = psd::patchLength32(*blockStart, 4, buffer, *file)) co_return fail(o, std::nullopt, *blockStart);
    }
    if (WriteOutcome o = psd::patchLength32(run.sectionStart, 1, buffer, *file)) co_return stop(o);

    // Merged image: RLE planes after a table of row byte counts at offset 2.
    progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{1.0f});
    buffer.write(uint16_t(1));
    buffer.writePadding(int64_t(4) * run.size.height * 2);
    if (request.hasRealMergedImageData) {
        std::vector<std::byte> pixels;
        const auto texture = std::make_shared<std::shared_ptr<Texture>>();
        const dispatch::MainTask rendering = exportToTextureOnCurrentThread(
            context, psdRenderSettings(run, request.frameForStaticExport, ExportImageFileType::tga), std::nullopt,
            std::nullopt, texture);
        co_await rendering;
        if (*texture) {
            pixels = Texture::getPixelData(**texture, std::nullopt, 0);
            context.engine->resourceManager()->release(**texture);
        }
        const size_t expected = size_t(run.size.width * run.size.height * 4);
        if (pixels.size() != expected) pixels.assign(expected, std::byte{0});
        psd::writeMergedImageRLE(bytesOf(pixels), run.size.height, run.size.width, buffer, 2);
    }
    if (WriteOutcome o = psd::flush(buffer, *file)) co_return stop(o);
    progress.setValue(1);
    progress.popLocalRange();
}

}  // namespace pemlark
