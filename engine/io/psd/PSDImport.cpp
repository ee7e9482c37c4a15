/*
 * Turns a read layered document into animation layers, drawings and content layers of a clip.
 * frameAnimationStructure, videoTimelineStructure or staticStructure first reduces the document to
 * a plan that names records by index, without touching the project. convertDocument picks the
 * plan, finds or makes the target project and clip, and hands both to makeLayers, which calls
 * makeContentLayer for the planned records. One Conversion carries the shared state: textures by
 * record, clips by linked file, history and scale. Linked files become clips before the layers
 * that place them, and pivots are centred last, when groups have their children. Documents
 * embedded in the document come back in through importIntoProject with the same context.
 */
#include "engine/io/psd/PSDImport.hpp"

#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/editor/AnimationEditor.hpp"
#include "engine/editor/AnimationEditorSelection.hpp"
#include "engine/editor/EditorEngine.hpp"
#include "engine/editor/commands/Layers.hpp"
#include "engine/editor/history/HistoryManager.hpp"
#include "engine/editor/toolhost/EditArrayAction.hpp"
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorEffects.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "platform/foundation/AvailableMemory.hpp"
#include "platform/foundation/Date.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/foundation/GeometryHelpers.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/gpu/TextureDescriptor.hpp"
#include "engine/gpu/TextureLoader.hpp"
#include "engine/core/ImageDecoding.hpp"
#include "engine/editor/commands/ClipRecords.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/io/psd/PSDChannelPixels.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/model/layers/effects/GaussianBlurEffect.hpp"
#include "engine/model/layers/path/PathLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/layers/text/TextLayer.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/effects/DropShadowEffect.hpp"
#include "engine/model/layers/group/GroupLayer+Properties.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer+Properties.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "engine/model/values/GroupDepth.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/image/Image.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <unordered_map>

namespace pemlark::psd {

using Strategy = PSDImportResultSuccess::EmployedResolutionAdjustmentStrategy;
using Structure = PSDImportDrawingStructure;

// Maps the document's blend modes to the project's. Nearly all have a namesake; linearDodge
// becomes add, and dissolve has no counterpart, so it is logged and drawn as normal. The switch
// has no default, which lets a compiler warn when an enumerator is added without a case.
BlendMode blendModeOf(PSDBlendMode mode) {
    switch (mode) {
    case PSDBlendMode::passThrough: return BlendMode::passthrough;
    case PSDBlendMode::normal: return BlendMode::normal;
    case PSDBlendMode::dissolve:
        Logger::shared().info("Unsupported blend mode: dissolve");
        return BlendMode::normal;
    case PSDBlendMode::darken: return BlendMode::darken;
    case PSDBlendMode::multiply: return BlendMode::multiply;
    case PSDBlendMode::colorBurn: return BlendMode::colorBurn;
    case PSDBlendMode::linearBurn: return BlendMode::linearBurn;
    case PSDBlendMode::darkerColor: return BlendMode::darkerColor;
    case PSDBlendMode::lighten: return BlendMode::lighten;
    case PSDBlendMode::screen: return BlendMode::screen;
    case PSDBlendMode::colorDodge: return BlendMode::colorDodge;
    case PSDBlendMode::linearDodge: return BlendMode::add;
    case PSDBlendMode::lighterColor: return BlendMode::lighterColor;
    case PSDBlendMode::overlay: return BlendMode::overlay;
    case PSDBlendMode::softLight: return BlendMode::softLight;
    case PSDBlendMode::hardLight: return BlendMode::hardLight;
    case PSDBlendMode::vividLight: return BlendMode::vividLight;
    case PSDBlendMode::linearLight: return BlendMode::linearLight;
    case PSDBlendMode::pinLight: return BlendMode::pinLight;
    case PSDBlendMode::hardMix: return BlendMode::hardMix;
    case PSDBlendMode::difference: return BlendMode::difference;
    case PSDBlendMode::exclusion: return BlendMode::exclusion;
    case PSDBlendMode::subtract: return BlendMode::subtract;
    case PSDBlendMode::divide: return BlendMode::divide;
    case PSDBlendMode::hue: return BlendMode::hue;
    case PSDBlendMode::saturation: return BlendMode::saturation;
    case PSDBlendMode::color: return BlendMode::color;
    case PSDBlendMode::luminosity: return BlendMode::luminosity;
    }
    // Reached by a value outside the enumerators, which then blends as normal.
    return BlendMode::normal;
}

namespace {

// The frames the document may reach, and the drawing layers it may make, before it is refused.
constexpr int64_t MAX_FRAME = 1'000'000;
// Counted per drawing and not per record: 2,000 records shown in 60 frames make 120,000 and are
// refused.
constexpr int64_t MAX_DRAWING_LAYERS = 100'000;

// Looks a key up and gives its value as T. Null stands both for a missing key and for an item that
// does not hold a T, so callers test one pointer. The pointer leads into the descriptor and must
// not outlive it.
template <class T>
const T* itemAs(const Descriptor& d, const std::string& key) {
    const DescriptorItem* item = d.item(key);
    return item ? item->as<T>() : nullptr;
}

// Halves away from zero; none when the value is not finite or beyond the frames allowed.
std::optional<int64_t> roundedFrame(double value) {
    // The finite test comes first because a NaN compares false with the limit and would slip
    // through. Both tests come before the cast, since converting a double beyond the integer's
    // range is undefined. Negative frames pass: -2.5 gives -3.
    if (!std::isfinite(value) || std::abs(value) > double(MAX_FRAME)) return std::nullopt;
    return int64_t(std::round(value));
}

}  // namespace

std::optional<float> documentFrameRate(const PSDInfo& info) {
    // The value goes out as the document has it. convertDocument replaces a rate that is not
    // finite and clamps the others to the project's limits.
    if (info.timelineInfo)
        if (const double* rate = itemAs<double>(*info.timelineInfo, "frameRate")) return float(*rate);
    if (!info.frameByFrameAnimationData) return std::nullopt;
    const auto* frames = itemAs<std::vector<DescriptorItem>>(*info.frameByFrameAnimationData, "FrIn");
    if (info.frameByFrameAnimationData->data.empty() || !frames) return 15.0f;
    for (const DescriptorItem& frame : *frames)
        if (const auto* d = frame.as<Descriptor>())
            if (const int32_t* delay = itemAs<int32_t>(*d, "FrDl"); delay && *delay != 0) return 50.0f;
    return 15.0f;
}

// Works in two passes. The first lays the animation's frames end to end as drawings from frame 1;
// the second goes through the records and puts each one that has timeline data into the drawings
// where it is visible. The result is a single animation layer. Without a frame list nothing is
// returned, and convertDocument goes on to the video timeline; a list without usable frames still
// gives a structure, with no drawings in it.
std::optional<Structure> frameAnimationStructure(const PSDInfo& info, float fps) {
    if (!info.frameByFrameAnimationData) return std::nullopt;
    const Descriptor& animation = *info.frameByFrameAnimationData;
    const auto* frameItems = itemAs<std::vector<DescriptorItem>>(animation, "FrIn");
    if (!frameItems) return std::nullopt;

    std::vector<Structure::PSDImportDrawing> drawings;
    std::vector<int32_t> frameIds;
    int64_t start = 1;
    for (const DescriptorItem& item : *frameItems) {
        const auto* frame = item.as<Descriptor>();
        const int32_t* id = frame ? itemAs<int32_t>(*frame, "FrID") : nullptr;
        if (!id) continue;
        const int32_t* delayItem = itemAs<int32_t>(*frame, "FrDl");
        // Hundredths of a second become seconds; a missing or negative delay counts as 0, and 0 as
        // a fifteenth of a second. At 50 frames per second a delay of 10 is 0.1 s and 5 frames,
        // and a delay of 0 is 3.33, rounded to 3.
        double delay = delayItem ? double(std::max<int32_t>(*delayItem, 0)) / 100.0 : 0.0;
        if (delay == 0) delay = 0.06666667;
        const double frames = std::round(delay * double(fps));
        // A drawing needs at least one frame, however short its delay. The upper bound keeps the
        // cast in range, and a product that is not finite counts as one frame.
        const int64_t n = std::isfinite(frames) ? int64_t(std::clamp(frames, 1.0, 100000.0)) : 1;
        // Frames past the last one allowed are left out.
        if (start + n - 1 > MAX_FRAME) break;
        // Both ends are inclusive: with start 1 and n 5 the drawing covers 1 to 5 and the next
        // starts at 6. frameIds grows in step with drawings, because the second pass reads both
        // with one index.
        drawings.push_back({start, start + n - 1, {}});
        frameIds.push_back(*id);
        start += n;
    }

    // The frame the document was showing when it was written. It stays empty when the document
    // does not tell or gives a negative number.
    std::optional<size_t> activeFrame;
    if (const auto* states = itemAs<std::vector<DescriptorItem>>(animation, "FSts"); states && !states->empty())
        if (const auto* first = states->front().as<Descriptor>())
            if (const int32_t* active = itemAs<int32_t>(*first, "AFrm"); active && *active >= 0)
                activeFrame = size_t(*active);

    // Records are stored from the bottom up, so a folder's end marker has a lower index than the
    // folder and has been handled when the folder is reached. The test for hidden folders below
    // depends on this order.
    for (size_t index = 0; index < info.layers.size(); ++index) {
        const LayerRecord& record = info.layers[index];
        for (const AdditionalLayerInfo& block : record.additionalLayerInfo) {
            if (block.kind != AdditionalLayerInfo::Kind::metadata) continue;
            for (const MetadataItem& metadata : block.metadata.items) {
                const auto* data = std::get_if<MetadataItem::TimelineLayerData>(&metadata.value);
                if (!data) continue;
                // Keyed by frame id. A missing key means that no state names the frame; a key with
                // an empty value means that a state names it but leaves this property out. When
                // two states name one frame, the later one replaces what the earlier one gave.
                std::map<int32_t, std::optional<bool>> visibility;
                std::map<int32_t, std::optional<float>> opacity;
                std::map<int32_t, std::optional<Float2>> offset;
                if (const auto* states = itemAs<std::vector<DescriptorItem>>(data->descriptor, "LaSt"))
                    for (const DescriptorItem& stateItem : *states) {
                        const auto* state = stateItem.as<Descriptor>();
                        if (!state) continue;
                        std::optional<bool> visible;
                        if (const bool* enabled = itemAs<bool>(*state, "enab")) visible = *enabled;
                        std::optional<float> alpha;
                        if (const auto* blend = itemAs<Descriptor>(*state, "blendOptions"))
                            if (const auto* o = itemAs<UnitDouble>(*blend, "Opct"); o && o->unit == PSDUnitType::percent)
                                alpha = float(std::clamp(o->value / 100.0, 0.0, 1.0));
                        std::optional<Float2> shift;
                        if (const auto* o = itemAs<Descriptor>(*state, "Ofst")) {
                            const int32_t* h = itemAs<int32_t>(*o, "Hrzn");
                            const int32_t* v = itemAs<int32_t>(*o, "Vrtc");
                            // A component the document leaves out counts as no shift in that
                            // direction.
                            shift = Float2{float(h ? *h : 0), float(v ? *v : 0)};
                        }
                        if (const auto* frames = itemAs<std::vector<DescriptorItem>>(*state, "FrLs"))
                            for (const DescriptorItem& frame : *frames)
                                if (const int32_t* id = frame.as<int32_t>()) {
                                    visibility[*id] = visible;
                                    opacity[*id] = alpha;
                                    offset[*id] = shift;
                                }
                    }
                // Visibility carries over from frame to frame until a state sets it again,
                // starting from visible. With four frames, hidden at the second and shown at the
                // fourth, the record is in drawings 1 and 4. Opacity and offset do not carry over:
                // they come from the state that names the very frame.
                bool running = true;
                for (size_t i = 0; i < drawings.size(); ++i) {
                    const int32_t id = frameIds[i];
                    if (const auto v = visibility.find(id); v != visibility.end() && v->second) running = *v->second;
                    const bool isFolder = record.type.is<PSDLayerType::Folder>();
                    bool included = running;
                    // A hidden folder still goes in when its end marker is in the drawing, since
                    // makeContentLayer opens a group at the folder and closes one at the marker. A
                    // marker without its folder would close the group around it.
                    if (isFolder && !included && record.correspondingFolderCloseDividerLayerIndex)
                        included = std::any_of(drawings[i].layers.begin(), drawings[i].layers.end(), [&](const auto& l) {
                            return l.psdLayerIndex == *record.correspondingFolderCloseDividerLayerIndex;
                        });
                    if (!included) continue;
                    Structure::PSDImportDrawingLayer layer;
                    layer.psdLayerIndex = int64_t(index);
                    if (const auto o = opacity.find(id); o != opacity.end()) layer.opacity = o->second;
                    if (const auto o = offset.find(id); o != offset.end()) layer.offset = o->second;
                    // The record's own visible flag describes the active frame, so that frame
                    // keeps it and the others get the visibility worked out here. With no active
                    // frame the empty optional differs from every index, and the override is set
                    // throughout.
                    if (activeFrame != i) layer.visibilityOverride = isFolder ? running : true;
                    drawings[i].layers.push_back(layer);
                }
            }
        }
    }
    Structure structure;
    // The layer refers to no record and to no existing layer, so makeLayers creates it and gives
    // it a numbered name.
    structure.animationLayers.push_back({Structure::PSDImportAnimationLayer::Mode::standard, std::nullopt,
                                         std::nullopt, std::move(drawings)});
    return structure;
}

namespace {

// numerator ÷ denominator seconds; none unless both are 32-bit integers and the denominator is
// above 0.
std::optional<double> rationalTime(const Descriptor& d) {
    const int32_t* numerator = itemAs<int32_t>(d, "numerator");
    const int32_t* denominator = itemAs<int32_t>(d, "denominator");
    if (!numerator || !denominator || *denominator <= 0) return std::nullopt;
    return double(*numerator) / double(*denominator);
}

// The tracks of a timeline item as keyframes of the record's drawing layer.
void readTracks(const Descriptor& item, float fps, float scale, Structure::PSDImportDrawingLayer& layer) {
    const auto* tracks = itemAs<std::vector<DescriptorItem>>(item, "trackList");
    if (!tracks) return;
    // Frames as the keys give them, unsorted: a channel whose frames do not ascend is dropped.
    std::map<std::string, std::vector<int64_t>> framesOf;
    // Tracks that feed the same channel share one frame list: a transform track and a position
    // track both write "pos", so their keys together must ascend. A track without an enabled flag
    // counts as enabled.
    for (const DescriptorItem& trackItem : *tracks) {
        const auto* track = trackItem.as<Descriptor>();
        if (!track || track->classID != "animationTrack") continue;
        const auto* trackId = itemAs<DescriptorEnumerated>(*track, "trackID");
        if (!trackId) continue;
        if (const bool* enabled = itemAs<bool>(*track, "enab"); enabled && !*enabled) continue;
        const auto* keys = itemAs<std::vector<DescriptorItem>>(*track, "keyList");
        if (!keys) continue;
        for (const DescriptorItem& keyItem : *keys) {
            const auto* key = keyItem.as<Descriptor>();
            const auto* time = key ? itemAs<Descriptor>(*key, "time") : nullptr;
            const auto* values = key ? itemAs<Descriptor>(*key, "animKey") : nullptr;
            const std::optional<double> t = time ? rationalTime(*time) : std::nullopt;
            if (!t || !values) continue;
            const std::optional<int64_t> rounded = roundedFrame(*t * double(fps));
            if (!rounded) continue;
            // Keys before the start of the item move to frame 0. Two of them at -2 and -1 both
            // become 0, which no longer ascends, so their channel is dropped.
            const int64_t frame = std::max<int64_t>(*rounded, 0);
            const auto* style = itemAs<DescriptorEnumerated>(*key, "animInterpStyle");
            // Hold is the one style told apart; other styles, and a key without a style, become
            // linear.
            const EasingCurve easing = style && style->value == "hold" ? EasingCurve::hold() : EasingCurve::linear();
            const auto add = [&](const char* name, std::optional<KeyframeChannelData>& channel,
                                 const KeyframeSingleValue& value) {
                // The frame is noted before the order test, so a key that is refused below still
                // shows up in the list that drop examines. Accepted keys go in at the end of the
                // channel.
                framesOf[name].push_back(frame);
                KeyframeChannelData data = channel.value_or(KeyframeChannelData{});
                // A frame out of order drops the whole channel below.
                if (data.count() > 0 && data.localFrames.back() >= frame) return;
                data.insertKeyframe(frame, easing, value, data.count());
                channel = std::move(data);
            };
            if (trackId->value == "sheetTransformTrack") {
                // A position needs both components, as they share one channel. Scale has a channel
                // for each direction, so one may be there without the other.
                if (const auto* move = itemAs<Descriptor>(*values, "translation")) {
                    const double* h = itemAs<double>(*move, "Hrzn");
                    const double* v = itemAs<double>(*move, "Vrtc");
                    if (h && v)
                        add("pos", layer.positionKeyframes,
                            {PathControlPoint{Float2{float(*h * scale), float(*v * scale)}, {}, {}}});
                }
                if (const auto* size = itemAs<Descriptor>(*values, "Scl ")) {
                    if (const double* h = itemAs<double>(*size, "Hrzn"))
                        add("sX", layer.scaleXKeyframes, {float(*h * scale)});
                    if (const double* v = itemAs<double>(*size, "Vrtc"))
                        add("sY", layer.scaleYKeyframes, {float(*v * scale)});
                }
                if (const double* degrees = itemAs<double>(*values, "rotation"))
                    add("rot", layer.rotationKeyframes, {float(*degrees * 3.1415925 / 180)});
            } else if (trackId->value == "sheetPositionTrack") {
                const int32_t* h = itemAs<int32_t>(*values, "Hrzn");
                const int32_t* v = itemAs<int32_t>(*values, "Vrtc");
                if (h && v)
                    add("pos", layer.positionKeyframes,
                        {PathControlPoint{Float2{float(*h) * scale, float(*v) * scale}, {}, {}}});
            } else if (trackId->value == "opacityTrack") {
                if (const auto* o = itemAs<UnitDouble>(*values, "Opct"); o && o->unit == PSDUnitType::percent)
                    add("op", layer.opacityKeyframes, {float(std::clamp(o->value / 100.0, 0.0, 1.0))});
            }
        }
    }
    // Compares neighbouring frames, equal ones included: keys at 0, 12 and 12 clear the whole
    // channel, not just the third key. A channel without keys gets an empty list and is left as it
    // is.
    const auto drop = [&](const char* name, std::optional<KeyframeChannelData>& channel) {
        const auto& frames = framesOf[name];
        for (size_t i = 1; i < frames.size(); ++i)
            if (frames[i] <= frames[i - 1]) channel.reset();
    };
    drop("pos", layer.positionKeyframes);
    drop("sX", layer.scaleXKeyframes);
    drop("sY", layer.scaleYKeyframes);
    drop("rot", layer.rotationKeyframes);
    drop("op", layer.opacityKeyframes);
}

// Orders a layer's drawings, pushes overlapping ones later, and puts the layer below the others.
void finishLayer(Structure::PSDImportAnimationLayer layer, Structure& structure) {
    auto& drawings = layer.drawings;
    // Stable, so drawings with the same start keep the order in which they were found, and the
    // pass below pushes back the later ones.
    std::stable_sort(drawings.begin(), drawings.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    if (!drawings.empty()) {
        if (drawings.front().start < 1) {
            const int64_t shift = 1 - drawings.front().start;
            drawings.front().start += shift;
            drawings.front().end += shift;
        }
        // Each drawing is compared with its predecessor after that one has moved, so a push
        // travels down the row and lengths are kept. 1 to 10, 5 to 8 and 9 to 12 become 1 to 10,
        // 11 to 14 and 15 to 18. Gaps between drawings are not closed.
        for (size_t i = 1; i < drawings.size(); ++i)
            if (drawings[i].start <= drawings[i - 1].end) {
                const int64_t shift = drawings[i - 1].end + 1 - drawings[i].start;
                drawings[i].start += shift;
                drawings[i].end += shift;
            }
    }
    // The caller walks the records from the top down while the structure lists its layers from the
    // bottom up, hence the insertion at the front.
    structure.animationLayers.insert(structure.animationLayers.begin(), std::move(layer));
}

}  // namespace

// Walks the records from the top down, so a folder is met before its contents and its end marker
// after them. Outside a scene group a record becomes an animation layer of its own and a folder a
// pair of group marks; within a scene group the records share the scene's one animation layer, and
// plain folders go into its drawings. A document with timeline information gets a structure even
// when no record has a usable time range.
std::optional<Structure> videoTimelineStructure(const PSDInfo& info, float fps, float scale) {
    if (!info.timelineInfo) return std::nullopt;
    using Mode = Structure::PSDImportAnimationLayer::Mode;
    struct StackEntry {
        bool isSceneGroup = false;
        int64_t psdLayerIndex = 0;
    };
    Structure structure;
    std::vector<StackEntry> stack;
    bool inScene = false;
    std::optional<Structure::PSDImportAnimationLayer> current;
    // Closes the animation layer in progress and opens the next. The last one has no successor, so
    // it is closed after the loop.
    const auto start = [&](Mode mode, int64_t index) {
        if (current) finishLayer(std::move(*current), structure);
        current = Structure::PSDImportAnimationLayer{mode, std::nullopt, index, {}};
    };
    for (int64_t index = int64_t(info.layers.size()) - 1; index >= 0; --index) {
        const LayerRecord& record = info.layers[size_t(index)];
        if (record.type.is<PSDLayerType::Folder>()) {
            const bool scene = std::any_of(record.additionalLayerInfo.begin(), record.additionalLayerInfo.end(),
                                           [](const AdditionalLayerInfo& block) {
                                               return block.kind == AdditionalLayerInfo::Kind::sectionDivider &&
                                                      block.sectionDivider.subType ==
                                                          SectionDivider::DividerSubType::sceneGroup;
                                           });
            stack.push_back({scene, index});
            if (scene) {
                inScene = true;
                start(Mode::standard, index);
            } else if (!inScene) {
                // The folder is met first but stands above its contents, and finished layers go in
                // at the front. The folder therefore gives the groupEnd mark and its end marker
                // the groupStart, which reads start, contents, end in the finished list.
                start(Mode::groupEnd, index);
            }
            continue;
        }
        if (record.type.is<PSDLayerType::FolderEnd>()) {
            // A stray end marker of a damaged document is ignored.
            if (stack.empty()) continue;
            const StackEntry popped = stack.back();
            stack.pop_back();
            if (popped.isSceneGroup) {
                inScene = false;
            } else if (!inScene) {
                // The start mark takes the folder's index rather than the marker's, because
                // makeLayers reads the group's name, opacity and blend mode from that record.
                start(Mode::groupStart, popped.psdLayerIndex);
            } else if (current) {
                // The marker goes below the contents of just those drawings that hold the folder,
                // so that each opened group is closed again when makeContentLayer gets there.
                for (auto& drawing : current->drawings)
                    if (std::any_of(drawing.layers.begin(), drawing.layers.end(),
                                    [&](const auto& l) { return l.psdLayerIndex == popped.psdLayerIndex; }))
                        drawing.layers.insert(drawing.layers.begin(), Structure::PSDImportDrawingLayer{index});
            }
            continue;
        }
        if (!inScene) start(Mode::standard, index);
        for (const AdditionalLayerInfo& block : record.additionalLayerInfo) {
            if (block.kind != AdditionalLayerInfo::Kind::metadata) continue;
            for (const MetadataItem& metadata : block.metadata.items) {
                const auto* data = std::get_if<MetadataItem::TimelineLayerData>(&metadata.value);
                const auto* scope = data ? itemAs<Descriptor>(data->descriptor, "timeScope") : nullptr;
                if (!scope) continue;
                const auto* s = itemAs<Descriptor>(*scope, "Strt");
                const auto* in = itemAs<Descriptor>(*scope, "inTime");
                const auto* out = itemAs<Descriptor>(*scope, "outTime");
                const auto ts = s ? rationalTime(*s) : std::nullopt;
                const auto ti = in ? rationalTime(*in) : std::nullopt;
                const auto to = out ? rationalTime(*out) : std::nullopt;
                if (!ts || !ti || !to) continue;
                // The clip's start shifts its in and out times. At 24 frames per second a start of
                // 1 s, an in time of 0.5 s and an out time of 2 s give 36 and 72, and the drawing
                // covers frames 37 to 72. The 1 is added to the first frame alone, because frames
                // count from 1 and the end is inclusive: 36 frames for 1.5 s.
                const auto first = roundedFrame(double(fps) * (*ts + *ti));
                const auto last = roundedFrame(double(fps) * (*ts + *to));
                if (!first || !last) continue;
                Structure::PSDImportDrawing drawing;
                drawing.start = std::max<int64_t>(*first + 1, 1);
                // An out time at or before the in time still leaves a drawing of one frame.
                drawing.end = std::max(*last, drawing.start);
                // Adds the folders between the scene and the record, outermost first, each at the
                // front. For folder A holding folder B holding the record, the list ends as
                // record, B, A. The end markers come in below it later, so that makeContentLayer,
                // reading from the back, opens A, opens B, makes the record's layer, then closes B
                // and A.
                if (inScene) {
                    bool below = false;
                    for (const StackEntry& entry : stack) {
                        if (below && !entry.isSceneGroup)
                            drawing.layers.insert(drawing.layers.begin(), Structure::PSDImportDrawingLayer{entry.psdLayerIndex});
                        if (entry.isSceneGroup) below = true;
                    }
                }
                Structure::PSDImportDrawingLayer own{index};
                readTracks(data->descriptor, fps, scale, own);
                drawing.layers.insert(drawing.layers.begin(), std::move(own));
                if (current) current->drawings.push_back(std::move(drawing));
            }
        }
    }
    if (current) finishLayer(std::move(*current), structure);
    return structure;
}

namespace {

// One conversion's state.
struct Conversion {
    // The document, project, clip, engine, options and context are held by reference and must
    // outlive the conversion. convertDocument fills the members by position, so their order here
    // matters.
    const PSDInfo& info;
    AnimationEditor* editor = nullptr;
    std::shared_ptr<HistoryManager> history;
    Project& project;
    AnimationClip& clip;
    EditorEngine& engine;
    Progress* progress = nullptr;
    const PSDImportOptions& options;
    // At most 1. makeContentLayer applies it to layers that stand outside a group, since children
    // inherit it from their group.
    float scale = 1;
    Strategy strategy = Strategy::none;
    // What a later drawing of the same record needs to reuse the texture: an owner it already has,
    // the texture with its area, and the layer transform as it was before the record's own
    // transform, offset and scale were applied.
    struct PreviouslyCreatedSharedTexture {
        SharedTexture::Owner currentOwner;
        SharedTexture sharedTexture;
        Transform layerTransform;
    };
    // Keyed by the record's index in the document.
    std::unordered_map<int64_t, PreviouslyCreatedSharedTexture> sharedTextures;
    std::vector<GUID> pivotDrawings;  // drawings whose root layers get their pivot centred
    float progressStep = 0;
    PSDImportContext& context;
    std::shared_ptr<Project> projectHandle;
    std::unordered_map<std::string, GUID> linkedClips;  // a linked file's unique id to its clip
    bool releasesPlanes = false;  // a record's decoded planes go once its texture holds them
};

// The structure of a still document: one drawing of every record.
Structure staticStructure(const PSDInfo& info, AnimationEditor* editor, AnimationClip& clip, Project& project) {
    // Puts every record, folder markers included, into one drawing. In an editor the drawing goes
    // to the current frame, on the selected animation layer if that accepts one there; otherwise
    // existingLayerId stays empty and makeLayers adds a layer for it.
    Structure::PSDImportAnimationLayer layer;
    Structure::PSDImportDrawing drawing;
    for (size_t i = 0; i < info.layers.size(); ++i) drawing.layers.push_back({int64_t(i)});
    if (editor) {
        const int64_t frame = editor->currentFrame();
        drawing.start = drawing.end = frame;
        const auto selected = project.editState().selectedAnimationLayer;
        const auto standard = selected ? layerAs<StandardAnimationLayer>(clip.layers[*selected]) : nullptr;
        if (standard && selectedAnimationLayerAcceptsDrawing(*editor, frame, false)) {
            layer.existingLayerId = standard->id();
            int64_t length = 1;
            if (const auto state = project.editState().perClipState.find(clip.id());
                state != project.editState().perClipState.end())
                length = std::max<int64_t>(1, state->second.defaultDrawingDuration);
            // The drawing gets the clip's default length but stops before the next one on the
            // layer. At frame 10 with a length of 12 it would end at 21; a drawing that starts at
            // 15 cuts it to 14.
            drawing.end = frame + length - 1;
            for (const GUID& id : standard->drawings)
                if (const auto other = clip.drawings[id]; other && other->start > frame)
                    drawing.end = std::min(drawing.end, other->start - 1);
        }
    }
    layer.drawings.push_back(std::move(drawing));
    Structure structure;
    structure.animationLayers.push_back(std::move(layer));
    return structure;
}

// Record matrix × layer matrix, keeping the layer's pivot.
Transform composed(const Transform& record, const Transform& layer) {
    // With an identity on one side the other transform is returned untouched, which spares it the
    // rounding of being taken apart and put together again.
    if (record == Transform::identity) return layer;
    if (layer == Transform::identity) return record;
    const AffineTransform m = record.getAffineTransform() * layer.getAffineTransform();
    Transform out = layer;
    // Rotation and horizontal scale come from the image of the x axis, and the vertical scale from
    // the determinant, so a mirrored matrix gives a negative one: a 2, d -3 and zeros elsewhere
    // give rotation 0 and scale 2, -3. A horizontal scale of 0 makes the vertical one 0 and avoids
    // a division by zero.
    out.rotation = std::atan2(m.b, m.a);
    out.scale.x = std::hypot(m.a, m.b);
    out.scale.y = out.scale.x != 0 ? (m.a * m.d - m.b * m.c) / out.scale.x : 0;
    // A transform's position is where its pivot lands, so the pivot goes through the combined
    // matrix. Without a pivot the matrix's translation serves.
    out.position = layer.pivot ? m * *layer.pivot : Float2{m.tx, m.ty};
    return out;
}

// The channel slots of a record in blue, green, red, alpha order, and its user mask's index.
std::pair<ComponentOrder, int64_t> channelSlots(const LayerRecord& record) {
    // A slot of -1 marks a channel the record lacks. If an id occurs twice, the later channel
    // counts.
    ComponentOrder order{-1, -1, -1, -1};
    int64_t mask = -1;
    for (size_t i = 0; i < record.channels.size(); ++i) switch (record.channels[i].id) {
        case LayerRecord::ChannelId::blue: order[0] = int64_t(i); break;
        case LayerRecord::ChannelId::green: order[1] = int64_t(i); break;
        case LayerRecord::ChannelId::red: order[2] = int64_t(i); break;
        case LayerRecord::ChannelId::transparencyMask: order[3] = int64_t(i); break;
        case LayerRecord::ChannelId::userSuppliedMask: mask = int64_t(i); break;
        default: break;
        }
    return {order, mask};
}

// Whether the colour and transparency planes hold the record's whole rectangle. A layer larger
// than the canvas is downscaled from a buffer of its whole size, which planes their data left
// short (a document cut short, or one claiming far more than it holds) would never fill.
bool planesFillTheRectangle(const LayerRecord& record, const PSDInfo& info, const ComponentOrder& order) {
    // The caller has made sure that width and height are at least 1, so the differences do not
    // wrap. 100 x 50 samples of 16 bits need 10,000 bytes in each plane; depths below 8 bits are
    // reckoned as one byte a sample. Missing channels are passed over.
    const uint64_t samples = uint64_t(record.right - record.left) * uint64_t(record.bottom - record.top);
    const uint64_t sampleBytes = uint64_t(std::max<int64_t>(info.bitsPerChannel / 8, 1));
    for (const int64_t index : order) {
        if (index < 0) continue;
        const LayerRecord::Channel& channel = record.channels[size_t(index)];
        if (!channel.data || !channel.data->bytes || channel.data->bytes->size() < samples * sampleBytes) return false;
    }
    return true;
}

// The record's pixels as the layer's texture, placed so that they stay where the document has
// them; the change of position is returned. Nothing when the record gives no pixels; unsupported
// when it lacks a red, green or blue channel.
Result<std::optional<Float2>> makePixelTexture(Conversion& c, PixelLayer& layer, const LayerRecord& record,
                                               int64_t index) {
    // Works out which part of the record goes into the texture and where that lies, makes the
    // texture with the layer as its first owner, fills it, and remembers it for later drawings. In
    // clip mode pixels beyond the canvas are cut; otherwise a layer that leaves the canvas is
    // shrunk if it is too large and moved inside, and its transform puts it back.
    const auto [order, mask] = channelSlots(record);
    if (order[0] < 0 || order[1] < 0 || order[2] < 0)
        return Error::unsupported("Unsupported channel count: " + std::to_string(record.channelCount));
    const int64_t x = record.left, y = record.top;
    const int64_t width = record.right - record.left, height = record.bottom - record.top;
    if (width < 1 || height < 1) return std::optional<Float2>{};
    const bool clipping = c.options.resolutionLimitStrategy == PSDImportOptions::ResolutionLimitStrategy::clip;
    int64_t canvasW = c.clip.resolution.width, canvasH = c.clip.resolution.height;
    // Pixels are cut where they leave the clip's canvas, which the document's pixels cover
    // shrunk by the scale its layers take: a document larger than the clip keeps all of itself.
    if (clipping && c.scale < 1) {
        // Canvas sides in document pixels: a clip 4000 wide at scale 0.5 covers 8000. The small
        // amount taken off before rounding up keeps an inexact scale, giving say 8000.0004, from
        // adding a pixel.
        const auto covered = [&](int64_t side) { return int64_t(std::ceil(double(side) / double(c.scale) - 1e-3)); };
        canvasW = covered(canvasW);
        canvasH = covered(canvasH);
    }
    // The part of the record's rectangle that lies on the canvas. The record is inside when this
    // part equals the whole rectangle.
    const int64_t ix0 = std::max<int64_t>(x, 0), iy0 = std::max<int64_t>(y, 0);
    const int64_t ix1 = std::min(x + width, canvasW), iy1 = std::min(y + height, canvasH);
    const bool inside = ix0 == x && iy0 == y && ix1 == x + width && iy1 == y + height;
    const bool downscale = !inside && !clipping;

    IntRect area;
    ChannelRegion region;
    Transform transform = Transform::identity;
    Int2 fitted;
    if (downscale) {
        // Fits the layer to the canvas and lets the transform undo it. A 1000 x 3000 layer at x
        // 800 on a 2000 x 1500 canvas becomes 500 x 1500, f 0.5, stored at x 400; a scale of 2
        // puts it back at 800. A 100 x 100 layer at x -50 keeps its size, is stored at x 0 and
        // gets a position of -50.
        fitted = MathUtils::proportionallyDownscaleSizeIfNecessary(Int2{width, height}, Int2{canvasW, canvasH});
        const double f = double(fitted.x) / double(width);
        const int64_t px = std::clamp<int64_t>(x, 0, std::max<int64_t>(canvasW - fitted.x, 0));
        const int64_t py = std::clamp<int64_t>(y, 0, std::max<int64_t>(canvasH - fitted.y, 0));
        area = IntRect{int64_t(double(px) * f), int64_t(double(py) * f), fitted.x, fitted.y};
        transform.position = Float2{float(x - px), float(y - py)};
        transform.scale = Float2{float(1 / f), float(1 / f)};
    } else {
        area = IntRect{ix0, iy0, ix1 - ix0, iy1 - iy0};
        // The last two values are where the kept part begins within the record's planes: a record
        // at x -30 is read from its column 30.
        region = ChannelRegion{ix0, iy0, ix1 - ix0, iy1 - iy0, ix0 - x, iy0 - y};
    }
    // In clip mode a record wholly off the canvas ends here. That is a success without pixels, not
    // an error.
    if (area.size.x < 1 || area.size.y < 1) return std::optional<Float2>{};
    if (downscale && !planesFillTheRectangle(record, c.info, order))
        return Error::invalid("its planes hold less than its " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels");

    ResourceManager& manager = *c.engine.resourceManager();
    const std::shared_ptr<Texture> texture =
        getAndCaptureTexture(manager, TextureDescriptor::create(area.size, c.project.pixelFormat()));
    const SharedTexture shared{texture->handle(), area};
    c.project.resources()->addSharedOwner(shared, std::nullopt, layer.owner());

    // Moves the pivot to the centre of the texture's area while the picture stays put: until now
    // the position was a plain translation, and with a pivot it has to be the place where the
    // pivot lands.
    const Float2 centre{float(area.origin.x) + float(area.size.x) / 2, float(area.origin.y) + float(area.size.y) / 2};
    const Float2 placed = transform.getAffineTransform() * centre;
    // Callers add this to position keys, which were written as shifts of the layer. For an area of
    // 100 x 60 at the origin and no transform it is (50, 30).
    const Float2 moved = placed - transform.position;
    transform.pivot = centre;
    transform.position = placed;
    layer.transform = transform;

    // Scaling needs the whole rectangle at once, four bytes a pixel, which is why the planes were
    // measured before this buffer is made. The other branch reads its region straight into the
    // texture.
    if (downscale) {
        image::Image full;
        full.width = width;
        full.height = height;
        full.pixels.assign(size_t(width * height) * 4, std::byte{0});
        makeLayerPixels(std::span(reinterpret_cast<uint8_t*>(full.pixels.data()), full.pixels.size()), record, 4,
                        c.info, order, mask);
        const image::Image scaled = image::resized(full, fitted.x, fitted.y);
        Texture::write(imagePixelsInTextureFormat(scaled, texture->pixelFormat()), *texture, std::nullopt, 0);
        texture->setLastModifiedDate(Date::now());
        c.strategy = Strategy::downscaled;
    } else {
        readChannelTextures(record, c.info, *texture, order, mask, region);
        if (!inside) c.strategy = Strategy::clipped;
    }
    // The texture holds the record's pixels now (a later drawing of the record shares it): the
    // planes go, and their pages with them, so that planes and textures are never all resident.
    if (c.releasesPlanes) {
        for (const LayerRecord::Channel& channel : record.channels)
            if (channel.data) channel.data->bytes.reset();
        returnFreePages();
    }
    // The transform is stored as it stands here, so each drawing that reuses the texture applies
    // its own record transform, offset and scale to a fresh copy.
    c.sharedTextures.emplace(index, Conversion::PreviouslyCreatedSharedTexture{layer.owner(), shared, transform});
    texture->setReleasePolicy(ResourceReleasePolicy::cache);
    manager.release(texture);
    return std::optional<Float2>(moved);
}

// Puts a layer or effect into the clip and reports it as added: through the history when there is
// one, otherwise directly to the clip.
void markAdded(Conversion& c, const std::shared_ptr<BaseLayer>& layer) {
    c.clip.layers.add(layer);
    if (c.history) c.history->registerAddedLayer(layer, c.clip, false);
    else c.clip.markLayerAsAdded(layer->id());
}

// A length of the document in pixels: points at its resolution, anything else as it is.
double pixelsOf(const UnitDouble& value, const PSDInfo& info) {
    // There are 72 points to an inch: 36 points at 144 pixels per inch are 72 pixels.
    return value.unit == PSDUnitType::points ? value.value * double(info.pixelPerInch) / 72 : value.value;
}

// The record's drop shadows as effects of the layer: only complete ones.
void attachEffects(Conversion& c, BaseLayer& target, const LayerRecord& record) {
    for (const AdditionalLayerInfo& block : record.additionalLayerInfo) {
        if (block.kind != AdditionalLayerInfo::Kind::objectBasedEffect) continue;
        const auto* shadow = itemAs<Descriptor>(block.descriptor, "DrSh");
        if (!shadow) continue;
        const bool* enabled = itemAs<bool>(*shadow, "enab");
        const bool* present = itemAs<bool>(*shadow, "present");
        const auto* blur = itemAs<UnitDouble>(*shadow, "blur");
        const auto* opacity = itemAs<UnitDouble>(*shadow, "Opct");
        const auto* angle = itemAs<UnitDouble>(*shadow, "lagl");
        const bool* global = itemAs<bool>(*shadow, "uglg");
        const auto* distance = itemAs<UnitDouble>(*shadow, "Dstn");
        const auto* colour = itemAs<Descriptor>(*shadow, "Clr ");
        const double* red = colour ? itemAs<double>(*colour, "Rd  ") : nullptr;
        const double* green = colour ? itemAs<double>(*colour, "Grn ") : nullptr;
        const double* blue = colour ? itemAs<double>(*colour, "Bl  ") : nullptr;
        // The shadow must be enabled and present, and all the values read above have to be there,
        // or it is left out whole. The global-light flag may have either value, but it must exist.
        if (!enabled || !*enabled || !present || !*present || !blur || !opacity ||
            opacity->unit != PSDUnitType::percent || !angle || !global || !distance || !red || !green || !blue)
            continue;
        // The document's lengths are world lengths once shrunk as its layers are, whatever the
        // transform of the layer the shadow belongs to, and whichever light gives its angle.
        auto effect = std::make_shared<DropShadowEffect>(GUID());
        // The cap of 1000 applies to document pixels, before the scale.
        effect->radius = float(std::min(pixelsOf(*blur, c.info), 1000.0) * double(c.scale));
        effect->color = RGBColor{float(std::clamp(*red / 255, 0.0, 1.0)), float(std::clamp(*green / 255, 0.0, 1.0)),
                                 float(std::clamp(*blue / 255, 0.0, 1.0))};
        effect->opacity = float(opacity->value / 100);
        // The document's global angle is used as it stands, in radians, whereas a shadow's own
        // angle comes in degrees.
        const double a = *global ? double(c.info.globalLightingAngle) : angle->value * 3.1415925 / 180;
        const double length = pixelsOf(*distance, c.info) * double(c.scale);
        // The shadow falls away from the light, with y pointing down. At a length of 10, light
        // from 90 degrees gives (0, 10), straight below; light from 0 degrees, the right, gives
        // (-10, 0).
        effect->offset = Float2{float(std::cos(3.1415925 - a) * length), float(std::sin(3.1415925 - a) * length)};
        effect->inGlobalSpace = true;
        // In the open editor the effects come on as its switch turns them on: shown at once, a
        // tool that hides them giving way.
        if (c.editor && c.editor->editor()) enableEffects(*c.editor->editor());
        else c.project.mutableEditState().effectsEnabled = true;
        if (!target.effects) target.effects = std::vector<GUID>{};
        target.effects->push_back(effect->id());
        effect->effectTargetId = target.id();
        markAdded(c, effect);
    }
}

// Moves a clip made from a linked file into the folder of the import's nested clips, made on
// first use; one folder edit with the history.
void moveToNestedClipsFolder(Conversion& c, const GUID& clipId) {
    ProjectResources& resources = *c.project.resources();
    if (c.history) (void)c.history->beginEdits();
    // Copied before the folder may be created, so that undoing the edit takes back a new folder as
    // well as the clip's move into it.
    const Folders foldersBefore = resources.folders;
    const FolderStack stackBefore = resources.folderStack;
    if (!c.context.nestedClipsFolderID) c.context.nestedClipsFolderID = resources.folders.createFolder(c.context.psdName);
    resources.folders.add(clipId, *c.context.nestedClipsFolderID);
    if (!c.history) return;
    auto record = std::make_shared<FolderEditAction>();
    record->oldFolders = foldersBefore;
    record->oldFolderStack = stackBefore;
    record->newFolders = resources.folders;
    record->newFolderStack = resources.folderStack;
    c.history->appendAction(record);
    c.history->endEdits();
}

// A linked file as a new clip of the project: an embedded document through its own import, an
// embedded picture as a clip of one image layer. None when neither gives one.
std::optional<GUID> convertLinkedFile(Conversion& c, const LinkedLayer& linked) {
    // The embedded document goes into this project as a clip of its own, without an editor and
    // without saving, as the outer import saves when it is done. If it had to shrink or cut its
    // content, that becomes the strategy reported for the whole import.
    if (linked.nestedPSD) {
        const PSDImportResult nested = importIntoProject(*linked.nestedPSD, nullptr, c.projectHandle, c.engine,
                                                         c.progress, c.options, c.context, false);
        const auto* success = std::get_if<PSDImportResultSuccess>(&nested);
        if (!success) return std::nullopt;
        if (success->employedResolutionAdjustmentStrategy != Strategy::none)
            c.strategy = success->employedResolutionAdjustmentStrategy;
        return success->newClipId;
    }
    if (!linked.rawFileBytes) return std::nullopt;
    const std::span<const std::byte> bytes = std::as_bytes(std::span(*linked.rawFileBytes));
    // A picture whose header asks for more than the plane cap is not decoded.
    if (const Result<image::ImageInfo> header = image::readInfo(bytes)) {
        // Checked from the header, before the pixels take memory: at four bytes a pixel, a quarter
        // of the cap is the largest area allowed. If the header cannot be read, decoding is still
        // tried and may fail by itself.
        const uint64_t area = uint64_t(header.value().width) * uint64_t(header.value().height);
        if (area > planeMemoryCap() / 4) return std::nullopt;
    }
    std::optional<PixelPointer<BGRAPixel>> pixels = decodeBGRAPixelsFromImage(bytes, std::nullopt, std::nullopt, nullptr);
    if (!pixels) return std::nullopt;
    const std::shared_ptr<AnimationClip> made =
        Import::makeImageLayer(*pixels, linked.originalFilename, c.engine, c.project, float(c.clip.data.fps));
    if (!made) {
        // When no clip comes of them, the decoded pixels are still this function's to free.
        pixels->deallocate();
        return std::nullopt;
    }
    moveToNestedClipsFolder(c, made->id());
    return made->id();
}

// The document's own linked files as clips, by their unique ids.
void convertDocumentLinkedFiles(Conversion& c) {
    // Runs before the layers are made, because a placed layer finds its clip in linkedClips. A
    // file that gives no clip gets no entry, and the layers that place it are left out. If two
    // files share an id, the later clip is used.
    for (const AdditionalLayerInfo& block : c.info.additionalLayerInfo) {
        if (block.kind != AdditionalLayerInfo::Kind::linkedLayer) continue;
        for (const LinkedLayer& linked : block.linkedLayers)
            if (const std::optional<GUID> clip = convertLinkedFile(c, linked)) c.linkedClips[linked.uniqueId] = *clip;
    }
}

// A placed symbol's transform from where the content's corners land; false when its clip cannot
// be fetched.
bool placeSymbol(Conversion& c, SymbolLayer& symbol, const PSDPlacedLayerProperties& placed) {
    const std::shared_ptr<AnimationClip> clip = c.engine.animationClips()->get(symbol.clip, c.project.id());
    if (!clip) return false;
    const auto corner = [&](size_t i) { return Float2{placed.corners[i].first, placed.corners[i].second}; };
    const Float2 topLeft = corner(0), topRight = corner(1), bottomRight = corner(2), bottomLeft = corner(3);
    // The corners run clockwise from the top left. The top edge gives the rotation and the
    // horizontal scale, the left edge the vertical scale: a clip 200 wide whose top edge measures
    // 100 is scaled by 0.5. A clip without extent keeps a scale of 1.
    const Float2 top = topRight - topLeft, side = topLeft - bottomLeft;
    Transform t = Transform::identity;
    t.rotation = std::atan2(top.y, top.x);
    const float width = float(clip->resolution.width), height = float(clip->resolution.height);
    if (width >= 1 && height >= 1) t.scale = Float2{std::hypot(top.x, top.y) / width, std::hypot(side.x, side.y) / height};
    t.position = topLeft;
    // Taken while the position is still the top left corner, since the inverse must lead from
    // document points to the clip's own. A 200 x 100 clip placed from (10, 10) to (110, 60) has
    // its centre at (60, 35); the inverse maps that to (100, 50), the pivot.
    const AffineTransform inverse = t.getAffineTransform().inverted();
    const Float2 centre = (topLeft + topRight + bottomRight + bottomLeft) * 0.25f;
    t.position = centre;
    t.pivot = inverse * centre;
    symbol.transform = t;
    return true;
}

// The enabled Gaussian blurs among a placed layer's smart filters, as blur effects of its symbol.
void attachSmartFilters(Conversion& c, BaseLayer& target, const PSDPlacedLayerProperties& placed) {
    if (!placed.smartFilters) return;
    for (const Descriptor& filter : *placed.smartFilters) {
        const int32_t* id = itemAs<int32_t>(filter, "filterID");
        const bool* enabled = itemAs<bool>(filter, "enab");
        const Descriptor* parameters = itemAs<Descriptor>(filter, "Fltr");
        const UnitDouble* radius = parameters ? itemAs<UnitDouble>(*parameters, "Rds ") : nullptr;
        // The id is read as signed, so values below 1 are turned away before it is compared as
        // unsigned. A filter without an enabled flag counts as enabled.
        if (!id || *id < 1 || (enabled && !*enabled) || uint32_t(*id) != fourCC("GsnB") || !radius) continue;
        auto blur = std::make_shared<GaussianBlurEffect>(GUID());
        // The effect takes three times the document's radius: 4 pixels become 12.
        blur->radius = float(3 * pixelsOf(*radius, c.info));
        if (!target.effects) target.effects = std::vector<GUID>{};
        target.effects->push_back(blur->id());
        blur->effectTargetId = target.id();
        markAdded(c, blur);
    }
}

// Values the document leaves out keep the defaults of a new TextLayer.
std::shared_ptr<TextLayer> makeTextLayer(const PSDTextLayerProperties& properties) {
    auto text = std::make_shared<TextLayer>(GUID());
    text->text = properties.text;
    if (properties.font) text->fontName = *properties.font;
    if (properties.fontSize) text->fontSize = *properties.fontSize;
    if (properties.color) text->color = *properties.color;
    if (properties.strokeColor) text->strokeColor = *properties.strokeColor;
    // The stroke width is held relative to the font size, so a stroke of 2 at size 40 becomes
    // 0.05. This has to follow the assignment of the font size; a size of 0 leaves the default
    // width and avoids the division.
    if (text->fontSize > 0) text->strokeWidth = properties.strokeWidth / text->fontSize;
    text->alignment = properties.alignment;
    if (properties.lineBreakWidth) {
        text->lineBreakWidth = *properties.lineBreakWidth;
        text->lineBreakMode = TextLayer::LineBreakMode::autoBreak;
    }
    if (properties.letterSpacing) text->letterSpacing = *properties.letterSpacing;
    if (properties.lineSpacing) text->lineSpacing = *properties.lineSpacing;
    return text;
}

// As with text, what the shape does not give stays at the defaults of a new PathLayer.
std::shared_ptr<PathLayer> makePathLayer(const PSDVectorShapeProperties& properties) {
    auto path = std::make_shared<PathLayer>(GUID());
    if (properties.path) path->path = *properties.path;
    if (properties.fill) path->fill = *properties.fill;
    if (properties.strokeColor) path->strokeColor = *properties.strokeColor;
    if (properties.strokeWidth) path->strokeWidth = *properties.strokeWidth;
    if (properties.joinStyle) path->joinStyle = *properties.joinStyle;
    if (properties.capStyle) path->capStyle = *properties.capStyle;
    if (properties.strokeAlignment) path->strokeAlignment = *properties.strokeAlignment;
    return path;
}

// The record's common fields a content layer kind carries.
struct ContentFields {
    // A null pointer means that the layer's kind lacks the field. The pointers lead into the layer
    // itself, so they are valid as long as it lives.
    float* opacity = nullptr;
    BlendMode* blendMode = nullptr;
    bool* alphaLock = nullptr;
    Transform* transform = nullptr;
    bool takesFillOpacity = false;
};

// Lets makeContentLayer set the common fields without knowing the kind. The alpha lock exists for
// pixel layers alone, and fill opacity is multiplied in for pixel layers and groups; a kind not
// listed gets no fields.
ContentFields contentFieldsOf(BaseLayer& layer) {
    if (auto* p = layerAs<PixelLayer>(&layer)) return {&p->opacity, &p->blendMode, &p->alphaLock, &p->transform, true};
    if (auto* g = layerAs<GroupLayer>(&layer)) return {&g->opacity, &g->blendMode, nullptr, &g->transform, true};
    if (auto* t = layerAs<TextLayer>(&layer)) return {&t->opacity, &t->blendMode, nullptr, &t->transform, false};
    if (auto* p = layerAs<PathLayer>(&layer)) return {&p->opacity, &p->blendMode, nullptr, &p->transform, false};
    if (auto* s = layerAs<SymbolLayer>(&layer)) return {&s->opacity, &s->blendMode, nullptr, &s->transform, false};
    return {};
}

// One drawing layer as a content layer of the drawing, inside the group on top of groups.
void makeContentLayer(Conversion& c, const Structure::PSDImportDrawingLayer& entry, AnimationDrawing& drawing,
                      std::vector<std::shared_ptr<GroupLayer>>& groups) {
    // Entries arrive from the top of the drawing down. A folder opens a group that takes in the
    // entries after it, and an end marker closes it. Adjustment layers and linked files that give
    // no clip return early, before anything has been put into the drawing.
    const LayerRecord& record = c.info.layers[size_t(entry.psdLayerIndex)];
    if (record.isAdjustmentLayer) return;
    if (record.type.is<PSDLayerType::FolderEnd>()) {
        if (!groups.empty()) groups.pop_back();
        return;
    }

    std::shared_ptr<BaseLayer> layer;
    std::shared_ptr<PixelLayer> pixels;
    std::shared_ptr<GroupLayer> group;
    std::shared_ptr<SymbolLayer> placedSymbol;
    const PSDPlacedLayerProperties* placed = nullptr;
    if (const auto* folder = std::get_if<PSDLayerType::Folder>(&record.type.value)) {
        group = std::make_shared<GroupLayer>(GUID());
        group->collapsed = !folder->open;
        layer = group;
    } else if (const auto* text = std::get_if<PSDLayerType::Text>(&record.type.value)) {
        layer = makeTextLayer(text->properties);
    } else if (const auto* vector = std::get_if<PSDLayerType::Vector>(&record.type.value)) {
        layer = makePathLayer(vector->properties);
    } else if (const auto* placement = std::get_if<PSDLayerType::Placed>(&record.type.value)) {
        const auto clip = c.linkedClips.find(placement->properties.id);
        // The linked file gave no clip, so there is nothing to place.
        if (clip == c.linkedClips.end()) return;
        placedSymbol = std::make_shared<SymbolLayer>(AnimationClipHandle{clip->second});
        placed = &placement->properties;
        layer = placedSymbol;
    } else if (const auto* linked = std::get_if<PSDLayerType::Linked>(&record.type.value)) {
        if (linked->layers.empty()) return;
        const std::optional<GUID> clip = convertLinkedFile(c, linked->layers.front());
        if (!clip) return;
        layer = std::make_shared<SymbolLayer>(AnimationClipHandle{*clip});
    } else {
        pixels = std::make_shared<PixelLayer>(GUID());
        pixels->transform = Transform::identity;
        layer = pixels;
    }
    // Read before a new group is pushed at the end, so a folder becomes the child of the folder
    // around it and not of itself. New layers go in at index 0: entries come from the top down and
    // the lists run from the bottom up.
    const std::shared_ptr<GroupLayer> parent = groups.empty() ? nullptr : groups.back();

    // Placement first: the layer must be in the clip before its texture has an owner.
    layer->drawingId = drawing.id();
    if (parent) layer->parentGroupId = parent->id();
    if (parent && c.editor) {
        editArray(*c.editor->editor(), "", *parent, groupLayerProperties().children,
                                      EditArrayOperation<GUID>::insert(0, layer->id()));
    } else if (parent) {
        parent->children.insert(parent->children.begin(), layer->id());
        c.clip.markLayerAsUpdated(parent->id());
    } else {
        // The history is told while the drawing still has its old list; without a history the clip
        // is told after the change.
        if (c.history) c.history->registerModifiedDrawing(drawing, c.clip);
        drawing.layers.insert(drawing.layers.begin(), layer->id());
        if (!c.history) c.clip.markDrawingAsUpdated(drawing.id());
    }

    std::optional<Float2> placement;
    // The first drawing that shows a record makes its texture, and later ones become further
    // owners of it. If making it fails, the layer stays without pixels and the import goes on.
    if (pixels) {
        if (const auto shared = c.sharedTextures.find(entry.psdLayerIndex); shared != c.sharedTextures.end()) {
            c.project.resources()->addSharedOwner(shared->second.sharedTexture, shared->second.currentOwner,
                                                  pixels->owner());
            pixels->transform = shared->second.layerTransform;
        } else {
            Result<std::optional<Float2>> made = makePixelTexture(c, *pixels, record, entry.psdLayerIndex);
            if (made) placement = *made;
            else Logger::shared().info("the layer \"" + record.name + "\" is imported without its pixels: " +
                                       made.error().message);
        }
    }
    // A placed symbol takes its whole transform from the corners, so the record's matrix is not
    // applied to it again. If the clip cannot be fetched, the record's matrix is used after all.
    const bool symbolPlaced = placedSymbol && placeSymbol(c, *placedSymbol, *placed);

    layer->name = record.name;
    layer->visible = entry.visibilityOverride.value_or(record.visible);
    if (c.options.importLayerLockedState) layer->locked = record.locked;
    layer->maskingData.clipping = record.clipping;
    const ContentFields fields = contentFieldsOf(*layer);
    if (fields.opacity) {
        // A frame's opacity replaces the record's, and the fill opacity still multiplies the
        // result: a record at 0.8 with a fill of 0.5 gives 0.4, and with a frame opacity of 0.6 it
        // gives 0.3.
        float opacity = std::clamp(record.opacity, 0.0f, 1.0f);
        if (entry.opacity) opacity = *entry.opacity;
        if (fields.takesFillOpacity) opacity *= record.fillOpacity;
        *fields.opacity = opacity;
    }
    if (fields.blendMode) *fields.blendMode = blendModeOf(record.blendMode);
    if (fields.alphaLock) *fields.alphaLock = record.alphaLock;

    // The order counts: record matrix, then the frame's offset in document pixels, then the scale.
    // At scale 0.5 a position of 200 with an offset of 20 becomes 110. Children are not scaled
    // here, because their outermost group is.
    if (Transform* transform = fields.transform) {
        if (!symbolPlaced) *transform = composed(record.transform, *transform);
        // Just noted here, once per drawing: the bounds of a group are not known until its
        // children exist, so recentrePivots runs after all layers.
        if (transform->autoUpdatePivot &&
            std::find(c.pivotDrawings.begin(), c.pivotDrawings.end(), drawing.id()) == c.pivotDrawings.end())
            c.pivotDrawings.push_back(drawing.id());
        if (entry.offset) transform->position = transform->position + *entry.offset;
        if (!parent) {
            transform->position = transform->position * c.scale;
            transform->scale = transform->scale * c.scale;
        }
    }

    const auto keyframes = [&](const KeyframeChannel& channel, const std::optional<KeyframeChannelData>& data) {
        if (!data) return;
        if (!layer->keyframes) layer->keyframes = KeyframeData{};
        layer->keyframes->set(channel, *data);
    };
    keyframes(KeyframeChannel::channel("op"), entry.opacityKeyframes);
    // A copy is changed, as the plan is const. The keys are shifts while the layer's position is
    // now its centre, so each key gets the same displacement: (10, 0) with a placement of (50, 30)
    // becomes (60, 30).
    std::optional<KeyframeChannelData> positions = entry.positionKeyframes;
    if (positions && placement)
        if (auto* points = positions->values.as<PathControlPoint>())
            for (PathControlPoint& point : *points) point.position = point.position + *placement;
    keyframes(TransformChannels::POSITION(), positions);
    keyframes(TransformChannels::ROTATION(), entry.rotationKeyframes);
    keyframes(TransformChannels::SX(), entry.scaleXKeyframes);
    keyframes(TransformChannels::SY(), entry.scaleYKeyframes);

    // From here on the entries that follow go into this group, until its end marker.
    if (group) groups.push_back(group);
    attachEffects(c, *layer, record);
    if (placed) attachSmartFilters(c, *layer, *placed);
    // The layer joins the clip's layers here, with its fields, keyframes and effects set.
    markAdded(c, layer);
}

// The content of a layer in its own space: a pixel layer's texture area, a path's control
// points, a symbol's canvas, a group's children as their rest transforms place them; none when
// empty or not known without rendering.
std::optional<Rect> contentBounds(const Conversion& c, const BaseLayer& layer, int depth = 0) {
    // Goes by kind and descends into groups. A text layer has no case of its own and gives
    // nothing, because its extent would have to be rendered.
    if (const auto* pixels = layerAs<PixelLayer>(&layer)) {
        const auto texture = pixels->getTexture(*c.project.resources());
        if (!texture || texture->contentArea.size.x <= 0 || texture->contentArea.size.y <= 0) return std::nullopt;
        return Rect(texture->contentArea);
    }
    if (const auto* path = layerAs<PathLayer>(&layer)) {
        if (path->path.subpaths.empty()) return std::nullopt;
        return path->path.calculateControlPointBounds();
    }
    if (const auto* symbol = layerAs<SymbolLayer>(&layer)) {
        const auto clip = c.engine.animationClips()->get(symbol->clip, c.project.id());
        if (!clip) return std::nullopt;
        return Rect{0, 0, float(clip->resolution.width), float(clip->resolution.height)};
    }
    const auto* group = layerAs<GroupLayer>(&layer);
    // The depth limit ends the recursion on groups nested too deeply, or on one that contains
    // itself.
    if (!group || depth >= MAX_GROUP_DEPTH) return std::nullopt;
    std::optional<Rect> out;
    for (const GUID& id : group->children) {
        // A child that is missing or has no bounds is passed over, and the others still count. A
        // turned child adds the upright box around its turned corners, which may be larger than
        // its content.
        const auto child = c.clip.layers[id];
        if (!child) continue;
        const auto inner = contentBounds(c, *child, depth + 1);
        if (!inner) continue;
        const Transform* t = contentFieldsOf(*child).transform;
        const Rect placed = t ? inner->aabbAfterTransform(t->getAffineTransform()) : *inner;
        out = Rect::unionWith(out, placed);
    }
    return out;
}

// Each root layer of the drawings collected gets its pivot at the centre of its content, its
// position moved with it so that nothing moves; layers with transform keys keep theirs.
void recentrePivots(Conversion& c) {
    for (const GUID& id : c.pivotDrawings) {
        const auto drawing = c.clip.drawings[id];
        if (!drawing) continue;
        for (const GUID& layerId : drawing->layers) {
            const auto layer = c.clip.layers[layerId];
            // Keys hold positions of the old pivot, so moving the pivot would shift an animated
            // layer.
            if (!layer || TransformChannels::hasTransformKeyframes(layer->keyframes)) continue;
            Transform* transform = contentFieldsOf(*layer).transform;
            if (!transform || !transform->autoUpdatePivot) continue;
            const auto bounds = contentBounds(c, *layer);
            if (!bounds) continue;
            const Float2 centre = bounds->origin + bounds->size * 0.5f;
            // The position must be worked out before the pivot changes, as the matrix depends on
            // both. For a 200 x 100 content at the origin, with position (10, 10), scale 0.5 and
            // no pivot, the position becomes (60, 35) and the pivot (100, 50), and the picture
            // stays where it was.
            transform->position = transform->getAffineTransform() * centre;
            transform->pivot = centre;
            if (!c.history) c.clip.markLayerAsUpdated(layer->id());
        }
    }
}

void advance(Conversion& c) {
    // Called once per planned drawing layer, also for those that make nothing. A step is 1 /
    // (count + 1), so the steps end just short of 1 and convertDocument sets the rest.
    if (!c.progress) return;
    c.progress->setValue(c.progress->value() + c.progressStep);
}

// The animation layers and drawings of the structure, bottom to top; false when the editor gave
// no new layer.
bool makeLayers(Conversion& c, const Structure& structure, std::optional<GUID>& lastDrawing) {
    // The groups now open, innermost last. The structure runs from the bottom up: a groupStart
    // makes a group and pushes it, the layers after it become its children, and groupEnd pops it.
    // A stray groupEnd is ignored.
    std::vector<std::shared_ptr<GroupLayer>> open;
    std::shared_ptr<BaseLayer> lastTopLayer;  // the last new layer made outside a group
    int64_t lastEnd = std::numeric_limits<int64_t>::min();
    using Mode = Structure::PSDImportAnimationLayer::Mode;
    for (const auto& planned : structure.animationLayers) {
        if (planned.mode == Mode::groupEnd) {
            if (!open.empty()) open.pop_back();
            continue;
        }
        const std::shared_ptr<GroupLayer> parent = open.empty() ? nullptr : open.back();
        std::shared_ptr<BaseLayer> layer;
        // Set by staticStructure alone, for the selected layer. If that layer is not found, a new
        // one is made below.
        if (planned.existingLayerId) layer = c.clip.layers[*planned.existingLayerId];
        const LayerRecord* record =
            planned.psdLayerIndex ? &c.info.layers[size_t(*planned.psdLayerIndex)] : nullptr;
        if (!layer && c.editor) {
            // A layer of the top goes above the one made before it, not into the group that ended
            // below it; the first above the selection.
            const auto id = addAnimationLayerAboveSelection(*c.editor, planned.mode == Mode::groupStart, parent.get(),
                                                            parent ? nullptr : lastTopLayer.get());
            layer = id ? c.clip.layers[*id] : nullptr;
            // Stops the import here; layers made so far stay, and convertDocument reports the
            // error and closes the history's edit group.
            if (!layer) return false;
            if (!parent) lastTopLayer = layer;
            if (record) {
                layer->name = record->name;
                c.clip.markLayerAsUpdated(layer->id());
                if (auto* standard = layerAs<StandardAnimationLayer>(layer.get())) {
                    edit(*c.editor->editor(), "", *standard, standardAnimationLayerProperties().opacity, record->opacity);
                    edit(*c.editor->editor(), "", *standard, standardAnimationLayerProperties().blendMode,
                                             blendModeOf(record->blendMode));
                } else if (auto* group = layerAs<GroupLayer>(layer.get())) {
                    group->opacity = record->opacity;
                    edit(*c.editor->editor(), "", *group, groupLayerProperties().blendMode,
                                             blendModeOf(record->blendMode));
                }
            }
        } else if (!layer) {
            if (planned.mode == Mode::groupStart) layer = std::make_shared<GroupLayer>(GUID());
            else layer = std::make_shared<StandardAnimationLayer>(GUID());
            if (parent) layer->parentGroupId = parent->id();
            if (record) {
                layer->name = record->name;
                if (auto* standard = layerAs<StandardAnimationLayer>(layer.get())) {
                    standard->opacity = record->opacity;
                    standard->blendMode = blendModeOf(record->blendMode);
                } else if (auto* group = layerAs<GroupLayer>(layer.get())) {
                    group->opacity = record->opacity;
                    group->blendMode = blendModeOf(record->blendMode);
                }
            } else {
                // Counted before the layer is added, within its group or at the top level of the
                // clip.
                const size_t count = parent ? parent->children.size() : c.clip.data.animationLayerOrder.size();
                layer->name = localized("layer") + " " + std::to_string(count);
            }
            c.clip.layers.add(layer);
            c.clip.markLayerAsAdded(layer->id());
            // Appended, because the structure already lists its layers from the bottom up. Content
            // layers come from the top down and go in at the front instead.
            if (parent) {
                parent->children.push_back(layer->id());
                c.clip.markLayerAsUpdated(parent->id());
            } else {
                c.clip.data.animationLayerOrder.push_back(layer->id());
            }
        }
        // A group holds animation layers and has no drawings of its own.
        if (const auto group = layerAs<GroupLayer>(layer)) {
            open.push_back(group);
            continue;
        }
        const auto standard = layerAs<StandardAnimationLayer>(layer);
        if (!standard) continue;
        for (const Structure::PSDImportDrawing& planned : planned.drawings) {
            // Within this loop planned is the drawing and hides the animation layer of the same
            // name.
            auto drawing = std::make_shared<AnimationDrawing>(GUID(), standard->id(), planned.start, planned.end);
            c.clip.drawings.add(drawing);
            if (c.editor) {
                if (c.history) c.history->registerAddedDrawing(*drawing, c.clip);
                else c.clip.markDrawingAsAdded(drawing->id());
                // Finds the first drawing that starts later and goes in before it, which keeps the
                // list in order of start: among drawings at 1, 10 and 20 a new one at 12 gets
                // index 2. With none later it goes to the end.
                int64_t at = int64_t(standard->drawings.size());
                for (size_t k = 0; k < standard->drawings.size(); ++k)
                    if (const auto other = c.clip.drawings[standard->drawings[k]]; other && other->start > drawing->start) {
                        at = int64_t(k);
                        break;
                    }
                editArray(*c.editor->editor(), "", *standard, standardAnimationLayerProperties().drawings,
                                              EditArrayOperation<GUID>::insert(at, drawing->id()));
            } else {
                c.clip.markDrawingAsAdded(drawing->id());
                standard->drawings.push_back(drawing->id());
                c.clip.markLayerAsUpdated(standard->id());
            }
            // Over all layers, the drawing that ends last is reported to the caller; among equals
            // the first one made is kept.
            if (drawing->end > lastEnd) {
                lastEnd = drawing->end;
                lastDrawing = drawing->id();
            }
            // New for each drawing, so a folder left open in one does not take in the layers of
            // the next. The entries are read from the back, the top, because a folder has to be
            // made before what it holds.
            std::vector<std::shared_ptr<GroupLayer>> groups;
            for (auto entry = planned.layers.rbegin(); entry != planned.layers.rend(); ++entry) {
                makeContentLayer(c, *entry, *drawing, groups);
                advance(c);
            }
        }
    }
    return true;
}

}  // namespace

namespace {

// Plans first, then finds the target: the editor's current clip, a new clip in the given project,
// or a new project. After that it converts the linked files, makes the layers, centres the pivots
// and saves if asked. A document with too many drawing layers is refused before anything is made.
PSDImportResult convertDocument(const PSDInfo& info, AnimationEditor* editor, const std::shared_ptr<Project>& givenProject,
                                EditorEngine& engine, Progress* progress, const PSDImportOptions& options,
                                PSDImportContext& context, bool saveWhenDone, bool releasesPlanes) {
    // Set by the outermost document. Nested ones find it filled and so share its folder name.
    if (!context.psdName) context.psdName = info.fileName;

    // The target's frame rate and canvas, and the structure, before anything is made: a document
    // of more drawing layers than a project can hold is refused.
    // A new project's rate is whole; a rate beyond what a project may have takes the nearest one.
    float fps = editor ? editor->currentClip()->data.fps : documentFrameRate(info).value_or(24.0f);
    if (!editor) {
        // The finite test goes first, since clamping does not repair a NaN. Rounding is for a new
        // project alone: 29.97 becomes 30 there, while a clip added to a given project keeps
        // 29.97.
        fps = std::isfinite(fps) ? std::clamp(fps, float(ProjectConfig::minFps), float(ProjectConfig::maxFps)) : 24.0f;
        if (!givenProject) fps = std::round(fps);
    }
    Resolution resolution;
    if (editor) {
        resolution = editor->currentClip()->resolution;
    } else {
        const Int2 size = MathUtils::proportionallyDownscaleSizeIfNecessary(
            Int2{info.width, info.height}, Int2{ProjectConfig::maxResolution.width, ProjectConfig::maxResolution.height});
        // Shrinking a very narrow document can bring its short side to 0, and a clip needs at
        // least one pixel each way.
        resolution = Resolution{std::max<int64_t>(size.x, 1), std::max<int64_t>(size.y, 1)};
    }
    float scale = 1;
    // The smaller ratio, so that both sides fit, and at most 1, so that a small document is not
    // enlarged. 4000 x 3000 into a clip of 2000 x 1000 gives the smaller of 0.5 and 0.333.
    // Document sides below 1 count as 1 in the division.
    if (resolution.width != info.width || resolution.height != info.height)
        scale = std::min({float(resolution.width) / float(std::max<int64_t>(info.width, 1)),
                          float(resolution.height) / float(std::max<int64_t>(info.height, 1)), 1.0f});
    // A frame animation goes before a video timeline, and a document with neither is treated as a
    // still below. The timeline takes the scale because its keys are scaled while they are read;
    // the offsets of frames are scaled later, in makeContentLayer.
    const bool framed = bool(frameAnimationStructure(info, fps));
    std::optional<Structure> planned = framed ? frameAnimationStructure(info, fps) : videoTimelineStructure(info, fps, scale);
    if (planned) {
        uint64_t total = 0;
        for (const auto& layer : planned->animationLayers)
            for (const auto& drawing : layer.drawings) total += drawing.layers.size();
        if (total > uint64_t(MAX_DRAWING_LAYERS))
            return Error::general("the layered document " + info.fileName + " makes " + std::to_string(total) +
                                  " drawing layers, more than a clip holds");
    }

    // Needs a matching endLocalRanges on every way out below, the early error returns included.
    if (progress) progress->beginLocalRanges(std::nullopt);
    std::shared_ptr<Project> project;
    std::shared_ptr<AnimationClip> clip;
    std::shared_ptr<HistoryManager> history;
    PSDImportResultSuccess success;
    bool newClip = false;
    // An editor brings its own project, clip and history. The other two cases have no history, so
    // their changes are marked on the clip directly, and the result carries the id of the new clip
    // or project.
    if (editor) {
        project = editor->project();
        clip = editor->currentClip();
        history = editor->history();
    } else {
        if (givenProject) {
            project = givenProject;
            clip = engine.animationClips()->createAnimationClip(GUID(), info.fileName, fps, resolution, true, false);
            project->resources()->add(AnimationClipHandle{clip->id()});
            // Clips of one file's nested documents share a folder named after the file.
            Folders& folders = project->resources()->folders;
            if (!context.nestedClipsFolderID) context.nestedClipsFolderID = folders.createFolder(context.psdName);
            folders.add(clip->id(), *context.nestedClipsFolderID);
            success.newClipId = clip->id();
        } else {
            project = engine.projectManager()->library().createProject(
                ProjectConfig{info.fileName, resolution, float(int64_t(fps)), SmartSetupWorkflow::traditional,
                              TexturePixelFormat::bgra8},
                std::nullopt, false, engine.projectLibraryServices());
            if (!project || project->scenes().empty()) {
                if (progress) progress->endLocalRanges();
                return Error::general("no project could be made for the layered document " + info.fileName);
            }
            clip = engine.animationClips()->get(project->scenes().front(), project->id());
            success.newProjectId = project->id();
        }
        newClip = true;
    }
    if (!clip) {
        if (progress) progress->endLocalRanges();
        return Error::general("no clip to import the layered document " + info.fileName + " into");
    }

    // Filled by position, in the order the members are declared; releasesPlanes comes after that
    // order and is set on its own.
    Conversion c{info, editor, history, *project, *clip, engine, progress, options, scale, Strategy::none, {}, {}, 0,
                 context, project};
    c.releasesPlanes = releasesPlanes;

    // Groups the import into one named edit. The matching endEdits below also runs when the layers
    // could not be made.
    if (history) {
        (void)history->beginEdits();
        history->setEditName("action.import_psd");
    }

    Structure structure;
    if (planned) {
        structure = std::move(*planned);
        // Looping is switched on for a frame animation in a clip made here. A clip open in an
        // editor keeps its own setting.
        if (framed && newClip)
            if (auto state = project->mutableEditState().perClipState.find(clip->id());
                state != project->mutableEditState().perClipState.end())
                state->second.loop.enabled = true;
    } else {
        structure = staticStructure(info, editor, *clip, *project);
    }

    convertDocumentLinkedFiles(c);

    // Counted in the same units as advance: one per drawing layer.
    int64_t count = 0;
    for (const auto& layer : structure.animationLayers)
        for (const auto& drawing : layer.drawings) count += int64_t(drawing.layers.size());
    if (progress) {
        progress->setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.5f});
        // The extra 1 keeps a structure without drawing layers from dividing by zero.
        c.progressStep = 1.0f / float(count + 1);
    }

    std::optional<GUID> lastDrawing;
    const bool made = makeLayers(c, structure, lastDrawing);
    PSDImportResult result = Error::general("the layers of " + info.fileName + " were not made");
    if (made) {
        // Must follow makeLayers, as the bounds of a group come from its finished children.
        recentrePivots(c);
        if (editor)
            if (const auto selected = project->editState().selectedAnimationLayer)
                selectLayer(*editor, *selected, true);
        success.lastDrawingId = lastDrawing;
        success.employedResolutionAdjustmentStrategy = c.strategy;
        // Reported when the caller wanted the merged picture and the document has none; the layers
        // are imported all the same.
        success.fileWasMissingRequestedImageData =
            options.contentImportMode == PSDImportOptions::ContentImportMode::image && !info.hasMergedImageData;
        result = success;
    }
    if (history) history->endEdits();

    clip->setLastModifiedDate(Date::now());
    // An editor saves its own changes. Without one the project is saved here, and the library's
    // cache and the loaded clips are then emptied; the local shared pointers keep this project and
    // clip alive until the function returns.
    if (saveWhenDone) {
        if (editor) {
            (void)editor->saveUnsavedChanges();
        } else {
            (void)ProjectSaves::save(*project, engine.projectLibraryServices());
            engine.projectLibraryServices().clearCache();
            engine.animationClips()->removeAll();
        }
    }
    if (progress) {
        // The conversion's step done, then the rest of the import's range up to its end.
        progress->setValue(1);
        progress->setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{1.0f});
        progress->setValue(1);
        progress->endLocalRanges();
    }
    return result;
}

}  // namespace

// Drops the merged image data of a document and, by recursion, of the documents embedded in it,
// both in its own blocks and in those of its layers. An embedded document is copied, changed and
// put in place of the old one, so other holders of it see no change. The raw bytes of linked files
// stay, because convertLinkedFile decodes pictures from them.
void forgetFileBytes(PSDInfo& info) {
    info.imageData.reset();
    const auto forgetIn = [](std::vector<AdditionalLayerInfo>& blocks) {
        for (AdditionalLayerInfo& block : blocks)
            for (LinkedLayer& linked : block.linkedLayers) {
                if (!linked.nestedPSD) continue;
                auto nested = std::make_shared<PSDInfo>(*linked.nestedPSD);
                forgetFileBytes(*nested);
                linked.nestedPSD = std::move(nested);
            }
    };
    forgetIn(info.additionalLayerInfo);
    for (LayerRecord& record : info.layers) forgetIn(record.additionalLayerInfo);
}

// For a document the caller goes on using: its planes stay in memory beside the textures made from
// them. Embedded documents are imported this way too.
PSDImportResult importIntoProject(const PSDInfo& info, AnimationEditor* editor, const std::shared_ptr<Project>& project,
                                  EditorEngine& engine, Progress* progress, const PSDImportOptions& options,
                                  PSDImportContext& context, bool saveWhenDone) {
    return convertDocument(info, editor, project, engine, progress, options, context, saveWhenDone, false);
}

// For a document the caller gives up: each record's planes are freed as soon as its texture is
// filled, which lowers the peak memory of a large import. Later drawings of the record share the
// texture and need no planes.
PSDImportResult importIntoProject(PSDInfo&& info, AnimationEditor* editor, const std::shared_ptr<Project>& project,
                                  EditorEngine& engine, Progress* progress, const PSDImportOptions& options,
                                  PSDImportContext& context, bool saveWhenDone) {
    // Moved into a local, so the rest of the document is freed when the import returns and not
    // when the caller's object goes.
    const PSDInfo taken = std::move(info);
    return convertDocument(taken, editor, project, engine, progress, options, context, saveWhenDone, true);
}

}  // namespace pemlark::psd
