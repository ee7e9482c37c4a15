/*
 * Turns the planned records of an export into LayerRecordToEncode entries appended to the caller's
 * list. For a layer or drawing it settles in turn whether the subject is rasterized, whether it is
 * a folder, which content and timeline blocks it gets and whether it has channels; the end of a
 * group takes a shorter path of its own. Points pass through the layer's transform, its parents'
 * and then the camera inverse, which puts paths in document pixels. RecordBuildState is shared by
 * the records of one run and hands out the layer ids, so ids follow the order of the calls.
 */
#include "engine/io/psd/PSDExportRecords.hpp"

#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/layers/camera/CameraLayer.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/RenderDataSet.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/render/BlendMode.hpp"

#include <limits>
#include <string>

namespace pemlark::psd {
namespace {

// The counter is refused once it reaches this value, so the highest id given out is 4294967294,
// and the counter raised after it still fits 32 bits.
constexpr int64_t LAYER_ID_LIMIT = std::numeric_limits<uint32_t>::max();

AdditionalLayerInfo numberBlock(AdditionalLayerInfo::Kind kind, double number) {
    AdditionalLayerInfo info;
    info.kind = kind;
    info.number = number;
    return info;
}

AdditionalLayerInfo divider(SectionDivider::DividerType type, SectionDivider::DividerSubType subType,
                            PSDBlendMode blend) {
    AdditionalLayerInfo info;
    info.kind = AdditionalLayerInfo::Kind::sectionDivider;
    info.sectionDivider = {type, subType, blend};
    return info;
}

// The entries have length zero and no data: they declare which planes the record has. The count is
// assigned, not added to, so it matches the list only if the record arrives without channels.
void addFourChannels(LayerRecord& record) {
    using Id = LayerRecord::ChannelId;
    for (const Id id : {Id::red, Id::green, Id::blue, Id::transparencyMask}) record.channels.push_back({id, 0, nullptr});
    record.channelCount = 4;
}

}  // namespace

// The default case also catches a mode added to the enum later without a line here. For such a
// mode makeLayerRecordToEncode keeps the record's default blend mode and does not fail.
std::optional<PSDBlendMode> psdBlendMode(BlendMode mode) {
    switch (mode) {
        case BlendMode::normal: return PSDBlendMode::normal;
        case BlendMode::darken: return PSDBlendMode::darken;
        case BlendMode::multiply: return PSDBlendMode::multiply;
        case BlendMode::colorBurn: return PSDBlendMode::colorBurn;
        case BlendMode::linearBurn: return PSDBlendMode::linearBurn;
        case BlendMode::darkerColor: return PSDBlendMode::darkerColor;
        case BlendMode::lighten: return PSDBlendMode::lighten;
        case BlendMode::screen: return PSDBlendMode::screen;
        case BlendMode::colorDodge: return PSDBlendMode::colorDodge;
        // One blend under two names: the engine's add is the document's linear dodge.
        case BlendMode::add: return PSDBlendMode::linearDodge;
        case BlendMode::lighterColor: return PSDBlendMode::lighterColor;
        case BlendMode::overlay: return PSDBlendMode::overlay;
        case BlendMode::softLight: return PSDBlendMode::softLight;
        case BlendMode::hardLight: return PSDBlendMode::hardLight;
        case BlendMode::vividLight: return PSDBlendMode::vividLight;
        case BlendMode::linearLight: return PSDBlendMode::linearLight;
        case BlendMode::pinLight: return PSDBlendMode::pinLight;
        case BlendMode::hardMix: return PSDBlendMode::hardMix;
        case BlendMode::difference: return PSDBlendMode::difference;
        case BlendMode::exclusion: return PSDBlendMode::exclusion;
        case BlendMode::subtract: return PSDBlendMode::subtract;
        case BlendMode::divide: return PSDBlendMode::divide;
        case BlendMode::hue: return PSDBlendMode::hue;
        case BlendMode::saturation: return PSDBlendMode::saturation;
        case BlendMode::color: return PSDBlendMode::color;
        case BlendMode::luminosity: return PSDBlendMode::luminosity;
        case BlendMode::passthrough: return PSDBlendMode::passThrough;
        default: return std::nullopt;
    }
}

AffineTransform cameraInverseTransform(const AnimationClip& clip, RenderDataSet& renderData) {
    if (!clip.data.cameraLayer) return AffineTransform::identity;
    const std::shared_ptr<BaseLayer> layer = clip.getLayer(*clip.data.cameraLayer);
    const auto* camera = layerAs<CameraLayer>(layer.get());
    // A camera with zero width or height has no view to map into, so it is treated like a missing
    // one.
    if (camera == nullptr || camera->resolution.width == 0 || camera->resolution.height == 0)
        return AffineTransform::identity;
    const AffineTransform local = renderData.withRenderData<KindRenderData<LayerType::camera>>(
        camera->id(), [](const KindRenderData<LayerType::camera>& data) { return data.transform.getAffineTransform(); });
    // The right-hand factor applies first: the camera's own transform, then its parents'.
    // Inverting that placement gives the view, so a camera moved 100 units right shifts the scene
    // 100 units left.
    const AffineTransform world = camera->getParentToWorld(renderData).value_or(AffineTransform::identity) * local;
    return world.inverted();
}

AffineTransform layerWorldTransform(const BaseLayer& layer, RenderDataSet& renderData) {
    const AffineTransform local = layer.getLocalToParent(renderData);
    return layer.getParentToWorld(renderData).value_or(AffineTransform::identity) * local;
}

// The context must hold a render data set, since it is dereferenced before anything is tested.
DrawnPlacement layerDrawnPlacement(const BaseLayer& layer, BoundsQueryContext& context) {
    RenderDataSet& renderData = *context.renderData;
    const AffineTransform parent = layer.getParentToWorld(renderData).value_or(AffineTransform::identity);
    const AffineTransform own = layer.getLocalToParent(renderData);
    // The carry of the bones sits between the two other matrices: a point goes through the layer's
    // own transform, then the carry, then the parents'. Swapping the factors would apply the bones
    // in the wrong space.
    if (const auto* transformable = dynamic_cast<const TransformableLayer*>(&layer))
        if (const std::optional<SkinnedFrame> frame = transformable->getSkinnedFrame(context))
            return {parent * frame->carry * own, frame->bounds};
    return {parent * own, std::nullopt};
}

// The frame is part of the key, so two frames of one clip get two ids, while asking again for the
// same pair gives the same text. The returned reference stays valid as more ids are added, because
// a std::map does not move its elements.
const std::string& LinkedFileIds::uniqueId(const GUID& clipId, int64_t frame) {
    auto [it, added] = mIds.try_emplace({clipId.text(), frame});
    // A new entry starts as an empty string, so it is filled here; an existing one must keep the
    // id already handed out.
    if (added) it->second = GUID().text();
    return it->second;
}

// The returned shape points at storage and does not own the path, so storage must outlive every
// use of the shape and must not be reused meanwhile.
VectorShapeToExport makeShapeLayerPath(const BaseLayer& pathLayer, RenderDataSet& renderData,
                                       const AffineTransform& cameraInverse, Path& storage) {
    using Data = KindRenderData<LayerType::path>;
    VectorShapeToExport shape;
    const AffineTransform parent = pathLayer.getParentToWorld(renderData).value_or(AffineTransform::identity);
    renderData.withRenderData<Data>(pathLayer.id(), [&](const Data& data) {
        const AffineTransform transform = cameraInverse * parent * data.transform.getAffineTransform();
        // Trims of 0 and 1 keep the whole path, which can then be copied as it is. A corner radius
        // or a trim, such as a start of 0.25, has no place in the plain path, so the outline is
        // computed with it built in.
        if (data.path.hasAnyCornerRadius() || data.startTrim > 0 || data.endTrim < 1) {
            VectorPath outline;
            if (data.path.hasAnyCornerRadius())
                PathLayer::calculateVectorPathWithCornerRadius(data.path, data.startTrim, data.endTrim, outline);
            else
                PathLayer::calculateVectorPathWithoutCornerRadius(data.path, data.startTrim, data.endTrim, outline);
            storage = PathLayer::makeOutlinePath(outline);
        } else {
            storage = data.path;
        }
        // Transforming comes after the outline is built, because radii and trims are applied to
        // the path in the layer's own coordinates.
        storage.transformInPlace(transform);
        shape.fill = data.fill;
        shape.strokeFill = data.strokeColor;
        // The width has to follow the path into document pixels. Zero or a negative width is
        // passed on unchanged and not measured through the transform.
        shape.strokeWidth = data.strokeWidth > 0 ? transform.transformedLength(data.strokeWidth) : data.strokeWidth;
        shape.join = data.joinStyle;
        shape.cap = data.capStyle;
        shape.alignment = data.strokeAlignment;
    });
    shape.path = &storage;
    return shape;
}

// The record is appended and the id counter raised only at the end, so a failure leaves both as
// they were. By the time the timeline descriptor can fail, though, textCounter may have gone up
// and the placed-layer callback may have run.
Status makeLayerRecordToEncode(RecordSubject subject, const LayerRecordToExport& planned, RenderDataSet& renderData,
                               const AffineTransform& cameraInverse, RecordBuildState& state,
                               std::vector<LayerRecordToEncode>& out) {
    if (state.layerIdCounter < 0 || state.layerIdCounter >= LAYER_ID_LIMIT)
        return Error(ErrorCode::writeFailed,
                     "the layer id " + std::to_string(state.layerIdCounter) + " does not fit its field");
    // A drawing takes precedence: if both are set, the layer is ignored from here on, and the
    // record gets no clipping or lock, is visible and carries no layer id.
    const BaseLayer* layer = subject.drawing ? nullptr : subject.layer;
    const PSDExportOptions& options = state.options;
    const std::optional<int64_t> subIndex = planned.recordOrderEntry.layerSubIndex;
    const LayerType type = layer ? layer->type() : LayerType::placeholder;

    bool rasterize = subject.drawing != nullptr;
    bool content = false;
    if (layer) {
        rasterize = layerNeedsRasterization(*layer, options.effectsBehaviour, options.rasterizeVectorShapes,
                                            options.rasterizeTextLayers, layerWorldTransform(*layer, renderData),
                                            cameraInverse);
        // These types get channels even when they keep their editable form, so the record can hold
        // pixels beside its vector, text or placed data.
        content = type == LayerType::text || type == LayerType::path || type == LayerType::symbol;
    }
    // One shape of a vector layer gets an empty name; the layer's planned name goes to the record
    // without a sub-index.
    const bool shapeRecord = layer && type == LayerType::vector && subIndex.has_value();
    const std::string name = shapeRecord ? std::string() : planned.name;
    const auto layerId = state.layerIdCounter;

    LayerRecord record = LayerRecord::makeDefault();
    record.clipping = layer && layer->maskingData.clipping;
    record.visible = layer ? layer->visible : true;
    record.locked = layer && layer->locked;
    record.pixelDataIsIrrelevantToAppearance = layer && type == LayerType::path;
    record.name = name;
    // Blocks are kept in the order they are pushed, so moving one of these statements changes the
    // written record. The id is below 2^32, which a double holds exactly.
    record.additionalLayerInfo.push_back(numberBlock(AdditionalLayerInfo::Kind::layerId, double(layerId)));
    AdditionalLayerInfo unicodeName;
    unicodeName.kind = AdditionalLayerInfo::Kind::unicodeName;
    unicodeName.text = name;
    record.additionalLayerInfo.push_back(std::move(unicodeName));
    AdditionalLayerInfo reference;
    reference.kind = AdditionalLayerInfo::Kind::referencePoint;
    reference.referencePoint = {0, 0};
    record.additionalLayerInfo.push_back(std::move(reference));

    std::optional<PSDBlendMode> mapped;
    // Sub-records skip the layer's blend mode and opacity, since the record without a sub-index
    // carries them. Set on both a folder and its shapes, an opacity of 50% would come out as 25%.
    if (layer && !subIndex) {
        if (const auto* blended = dynamic_cast<const LayerWithBlendMode*>(layer)) {
            mapped = psdBlendMode(blended->getBlendMode());
            if (mapped) record.blendMode = *mapped;
        }
        if (const auto* translucent = dynamic_cast<const LayerWithOpacity*>(layer))
            record.opacity = translucent->getCurrentOpacity(renderData);
    }
    if (layer) {
        if (const auto* pixel = layerAs<PixelLayer>(layer)) record.alphaLock = pixel->alphaLock;
        if (const auto* animation = layerAs<StandardAnimationLayer>(layer)) record.alphaLock = animation->alphaLock;
    }

    // The kind: folders open or closed, else raster.
    std::optional<bool> folderOpen;
    const auto* vector = layerAs<VectorLayer>(layer);
    // The signed index is tested for being negative before the cast to size_t, which would turn -1
    // into a huge number.
    const bool validShape = vector && subIndex && *subIndex >= 0 && size_t(*subIndex) < vector->shapes.size();
    // The first match wins. A subject with neither layer nor drawing is a closed folder, and a
    // rasterized group can still become an open folder as a scene group. For an unrasterized
    // vector layer with three shapes, indexes 0 to 2 stay shape records, and a record without an
    // index is a closed folder. Whatever matches nothing is raster.
    if (!subject.layer && !subject.drawing) folderOpen = false;
    else if (type == LayerType::group && !rasterize && layer) folderOpen = !layerAs<GroupLayer>(layer) || !layerAs<GroupLayer>(layer)->collapsed;
    else if (planned.isSceneGroup && layer) folderOpen = true;
    else if (type == LayerType::standard && !rasterize && layer) folderOpen = true;
    else if (vector && !rasterize && !validShape) folderOpen = false;
    if (folderOpen) record.type.value = PSDLayerType::Folder{*folderOpen};
    // Pass-through has a meaning only for a folder, so a group flattened to pixels falls back to
    // normal. This must come after the folder decision and before the divider, which repeats the
    // blend mode.
    if (record.blendMode == PSDBlendMode::passThrough && !folderOpen) record.blendMode = PSDBlendMode::normal;

    // Content blocks.
    if (layer && !rasterize && type == LayerType::path) {
        // Declared here so that the path lives until addVectorShapeInfo has read it through the
        // shape's pointer.
        Path storage;
        addVectorShapeInfo(makeShapeLayerPath(*layer, renderData, cameraInverse, storage), record);
    } else if (validShape && !rasterize) {
        const VectorLayerShape& source = vector->shapes[size_t(*subIndex)];
        const AffineTransform transform = cameraInverse * layerWorldTransform(*layer, renderData);
        // A copy, because the transform works in place and the layer's own shape must stay
        // unchanged.
        Path path = source.path;
        path.transformInPlace(transform);
        const float width = source.strokeWidth > 0 ? transform.transformedLength(source.strokeWidth) : source.strokeWidth;
        addVectorShapeInfo({&path, source.fill, source.strokeColor, width, source.joinStyle, source.capStyle,
                            source.strokeAlignment},
                           record);
    } else if (layer && !rasterize && type == LayerType::text && state.typeToolBlock) {
        // The callback may return none; the layer is then written without the block and is not
        // counted as text.
        if (std::optional<AdditionalLayerInfo> typeTool = state.typeToolBlock(*layer, renderData, cameraInverse, layerId)) {
            record.additionalLayerInfo.push_back(std::move(*typeTool));
            ++state.textCounter;
        }
    }
    // There is no test of rasterize here: a symbol gets its placed-layer blocks even when it is
    // also drawn to pixels.
    if (layer && type == LayerType::symbol && state.placedLayerBlocks)
        state.placedLayerBlocks(*layer, renderData, cameraInverse, record);

    PEMLARK_TRY(writeTimelineDescriptor(layer ? layer->visible : true, {planned.psdFrame, planned.psdEndFrame}, record,
                                        options.mode, state.firstFrame, state.lastFrame, layerId,
                                        state.frameRateDenominator));

    // The divider goes in after the content and timeline blocks and takes the blend mode as
    // corrected above.
    if (folderOpen)
        record.additionalLayerInfo.push_back(
            divider(*folderOpen ? SectionDivider::DividerType::openFolder : SectionDivider::DividerType::closedFolder,
                    planned.isSceneGroup ? SectionDivider::DividerSubType::sceneGroup : SectionDivider::DividerSubType::normal,
                    record.blendMode));

    const bool pixelKind = type == LayerType::pixel || type == LayerType::placeholder || type == LayerType::background;
    // The layer test matters because a missing layer has the placeholder type, and without it a
    // frame group's folder would get channels. Folders that are not rasterized and editable vector
    // shapes get none.
    if ((layer && pixelKind) || rasterize || content || subject.drawing) addFourChannels(record);

    LayerRecordToEncode encoded;
    encoded.record = std::move(record);
    if (layer) encoded.layerId = layer->id();
    if (subject.drawing) encoded.drawingId = subject.drawing->id();
    encoded.clipIndex = planned.clipIndex;
    out.push_back(std::move(encoded));
    ++state.layerIdCounter;
    return {};
}

// Closing records use up no layer id: the counter is read for the timeline descriptor but neither
// raised nor checked against the limit. The layer serves only for visibility and may be null, as
// the id comes from the plan.
Status makeGroupClosingRecord(const LayerRecordToExport& planned, const BaseLayer* layer, RecordBuildState& state,
                              std::vector<LayerRecordToEncode>& out) {
    LayerRecord record = LayerRecord::makeDefault();
    record.type.value = PSDLayerType::FolderEnd{};
    record.name = "</Group Layer>";
    record.additionalLayerInfo.push_back(divider(SectionDivider::DividerType::boundingSectionDivider,
                                                 SectionDivider::DividerSubType::normal, PSDBlendMode::normal));
    PEMLARK_TRY(writeTimelineDescriptor(layer ? layer->visible : true, {planned.psdFrame, planned.psdEndFrame}, record,
                                        state.options.mode, state.firstFrame, state.lastFrame, state.layerIdCounter,
                                        state.frameRateDenominator));
    LayerRecordToEncode encoded;
    encoded.record = std::move(record);
    encoded.layerId = planned.recordOrderEntry.id;
    encoded.clipIndex = planned.clipIndex;
    out.push_back(std::move(encoded));
    return {};
}

}  // namespace pemlark::psd
