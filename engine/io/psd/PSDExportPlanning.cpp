/*
 * Turns a list of clips into one flat list of layer records, choosing a walk by export mode. The
 * still and frame-timeline walks hand one clip frame at a time to prepareFrameForExport, which
 * resolves an animation layer to the drawing held there; the video walk instead gives a layer's
 * drawings records with spans of their own. Both unfold groups and vector layers through
 * makeLayerRecordOrder. Since the list runs bottom to top, a group's closing divider precedes its
 * content and its opening record follows it, so the order of the pushes is part of the result.
 */
#include "engine/io/psd/PSDExportPlanning.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/layers/LayerProtocols.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"

#include <cmath>
#include <limits>
#include <unordered_set>

namespace pemlark::psd {
namespace {

// An effects list that is present but empty counts as having none.
bool hasEffects(const BaseLayer& layer) { return layer.effects && !layer.effects->empty(); }

// A pending step of makeLayerRecordOrder's explicit stack. A group is pushed a second time with
// the flag set, beneath its children, so that it surfaces again once they have been written.
struct OrderWork {
    GUID id;
    bool isAlreadyProcessedGroup = false;
};

// The drawing the layer shows at the frame: the first held drawing ending at or after it, unless
// a held drawing starting after the frame comes first.
std::shared_ptr<AnimationDrawing> currentDrawing(const StandardAnimationLayer& layer, const AnimationClip& clip,
                                                 int64_t frame) {
    // Right only while the drawings are listed by rising start. With drawings held over 1 to 4 and
    // 7 to 9, frame 5 passes the first (4 < 5) and stops at the second (7 > 5), giving none; frame
    // 8 gives the second.
    for (const GUID& id : layer.getDrawings()) {
        std::shared_ptr<AnimationDrawing> drawing = clip.getDrawing(id);
        // An id the clip cannot resolve is passed over, so a later drawing can still be found.
        if (!drawing) continue;
        if (drawing->start > frame) return nullptr;
        if (drawing->end >= frame) return drawing;
    }
    return nullptr;
}

// Whether the layers composite to the same picture on their own, then laid over what is beneath,
// as straight over it: none of them, nor a child of a pass-through group among them, blends in a
// mode other than normal. Walked without recursion; a group met twice (damaged data) once.
bool blendsAsOneImage(const std::vector<GUID>& layers, const AnimationClip& clip) {
    std::vector<GUID> pending(layers.begin(), layers.end());
    std::unordered_set<GUID> seen;
    while (!pending.empty()) {
        const GUID id = std::move(pending.back());
        pending.pop_back();
        if (!seen.insert(id).second) continue;
        const std::shared_ptr<BaseLayer> layer = clip.getLayer(id);
        const auto* blending = dynamic_cast<const LayerWithBlendMode*>(layer.get());
        // A group in normal mode is not entered: it composites its children by itself, so a
        // multiply layer inside it cannot reach what lies beneath. The same layer inside a
        // pass-through group does, hence the descent below. Ids that resolve to nothing also end
        // here, as the cast of a null pointer is null.
        if (!blending || blending->getBlendMode() == BlendMode::normal) continue;
        if (blending->getBlendMode() != BlendMode::passthrough) return false;
        if (const auto* group = layerAs<GroupLayer>(layer.get()))
            pending.insert(pending.end(), group->children.begin(), group->children.end());
    }
    return true;
}

// Four integers of one type follow each other here: clip index, clip frame, first and last
// document frame. A swap would compile unnoticed. The scene group flag and the drawing to
// rasterise keep their defaults, for the caller to set afterwards.
LayerRecordToExport plannedRecord(LayerRecordOrderEntry entry, int64_t clipIndex, int64_t frame, int64_t psdFrame,
                                  int64_t psdEndFrame, std::string name) {
    LayerRecordToExport record;
    record.recordOrderEntry = std::move(entry);
    record.clipIndex = clipIndex;
    record.frame = frame;
    record.psdFrame = psdFrame;
    record.psdEndFrame = psdEndFrame;
    record.name = std::move(name);
    return record;
}

// Under other behaviours, rasterising included, effects count, and a group or vector layer that
// has some stays a single entry.
bool effectsIgnoredBy(const PSDExportOptions& options) {
    return options.effectsBehaviour == PSDExportEffectsBehaviour::ignore;
}

void planSingleFrame(const PlanningInput& input, PlanningResult& result) {
    result.lastFrame = input.frameForStaticExport;
    const int64_t frame = input.frameForStaticExport;
    // The first clip whose inclusive range holds the document frame is planned, and the walk ends
    // there. With ranges 1 to 10 and 11 to 30, document frame 15 is frame 15 - 11 + 1 = 5 of the
    // second clip. When no range matches, the record list stays empty.
    for (size_t i = 0; i < input.clips.size() && i < input.frameRanges.size(); ++i) {
        const auto [lower, upper] = input.frameRanges[i];
        if (frame < lower || frame > upper || !input.clips[i]) continue;
        const int64_t clipFrame = frame - lower + 1;
        if (input.prepareRenderData) input.prepareRenderData(int64_t(i), clipFrame);
        prepareFrameForExport(clipFrame, frame, int64_t(i), *input.clips[i], result.records, input.options);
        return;
    }
}

bool planFrameTimeline(const PlanningInput& input, PlanningResult& result) {
    PSDExportOptions options = input.options;
    // This mode is what makes prepareFrameForExport enclose a frame's records in a group.
    options.mode = PSDExportMode::frameTimeline;
    const int64_t first = input.firstFrame.value_or(1);
    // k is the number of the next frame counted from the requested first one, and runs on across
    // clips, while f restarts at 1 in each clip after the first.
    int64_t k = first;
    float fps = 24;
    bool done = false;
    for (size_t i = 0; i < input.clips.size() && !done; ++i) {
        if (!input.clips[i]) continue;
        const AnimationClip& clip = *input.clips[i];
        fps = clip.data.fps;
        const int64_t length = i < input.clipLengths.size() ? input.clipLengths[i] : 0;
        for (int64_t f = i == 0 ? first : 1; f <= length; ++f) {
            if (input.prepareRenderData) input.prepareRenderData(int64_t(i), f);
            prepareFrameForExport(f, k - first + 1, int64_t(i), clip, result.records, options);
            ++k;
            // Tested after the increment, so the requested last frame is itself included. The flag
            // is needed to leave the outer loop too.
            if (input.lastFrame && k > *input.lastFrame) {
                done = true;
                break;
            }
        }
    }
    // k now stands one past the last planned frame. For a first frame of 5 and a last of 7, k ends
    // at 8, giving a last frame of 7 and a count of 3, while the records were numbered 1 to 3.
    result.lastFrame = std::max<int64_t>(k - 1, 1);
    result.frameCount = result.lastFrame - first + 1;
    // Hundredths of a second, rounded to whole ones: 24 frames per second give 4.17, stored as 4.
    // The rate is that of the last clip the loop reached.
    const double delay = std::round(100.0 / double(fps));
    // Written as a negated range test so that a NaN delay fails as well. A rate of zero gives
    // infinity and fails too, which ends the whole planning without a result.
    if (!(delay >= std::numeric_limits<int32_t>::min() && delay <= std::numeric_limits<int32_t>::max())) return false;
    result.frameDelay = int64_t(delay);
    return true;
}

void planVideoTimeline(const PlanningInput& input, PlanningResult& result) {
    const PSDExportOptions& options = input.options;
    const bool effectsIgnored = effectsIgnoredBy(options);
    int64_t total = 0;
    if (!input.clips.empty() && input.clips[0]) result.frameRate = input.clips[0]->data.fps;
    for (size_t i = 0; i < input.clips.size(); ++i) {
        if (!input.clips[i]) continue;
        const AnimationClip& clip = *input.clips[i];
        const int64_t clipIndex = int64_t(i);
        const int64_t length = i < input.clipLengths.size() ? input.clipLengths[i] : 0;
        // The clip's span in the document, inclusive. After a clip of 10 frames, one of 20 gets s
        // = 11 and e = 30. A missing clip was skipped above and takes up no time.
        const int64_t s = total + 1;
        const int64_t e = s + length - 1;
        // Must come before the camera and layer transforms are asked for, since those are read
        // from the render data.
        if (input.prepareRenderData) input.prepareRenderData(clipIndex, 1);
        const AffineTransform camera =
            input.cameraInverseTransform ? input.cameraInverseTransform(clipIndex) : AffineTransform::identity;
        const std::vector<LayerRecordOrderEntry> order =
            makeLayerRecordOrder(clip.data.animationLayerOrder, clip, effectsIgnored, options.rasterizeVectorShapes,
                                 options.rasterizeTextLayers);
        for (const LayerRecordOrderEntry& entry : order) {
            if (!entry.id) continue;
            const std::shared_ptr<BaseLayer> layer = clip.getLayer(*entry.id);
            if (!layer) continue;
            const LayerType type = layer->type();
            // Groups arrive here twice when unfolded, once as the divider and once as the opening
            // record; both pass through with the entry's own flag and span the whole clip.
            if (type == LayerType::group || type == LayerType::background) {
                result.records.push_back(plannedRecord(entry, clipIndex, 1, s, e, layer->name));
                continue;
            }
            const auto* animation = layerAs<StandardAnimationLayer>(layer.get());
            if (animation == nullptr) continue;
            const AffineTransform transform =
                input.layerTransform ? input.layerTransform(clipIndex, *entry.id) : AffineTransform::identity;
            if (layerNeedsRasterization(*layer, options.effectsBehaviour, options.rasterizeVectorShapes,
                                        options.rasterizeTextLayers, transform, camera)) {
                // The layer becomes one record showing clip frame 1 for the clip's whole length,
                // so its drawings get no records of their own.
                result.records.push_back(plannedRecord(entry, clipIndex, 1, s, e, layer->name));
                continue;
            }
            // The divider of the scene group, pushed before the drawings because it lies beneath
            // them. It has no id; the opening record after the loop carries the layer's id and
            // name.
            result.records.push_back(plannedRecord({std::nullopt, std::nullopt, true}, clipIndex, 1, s, e, ""));
            for (const GUID& drawingId : animation->getDrawings()) {
                const std::shared_ptr<AnimationDrawing> drawing = clip.getDrawing(drawingId);
                if (!drawing) continue;
                // Clip frames to document frames: in a clip with s = 11, a drawing held over 3 to
                // 5 spans 13 to 15.
                const int64_t from = drawing->start + s - 1;
                const int64_t to = drawing->end + s - 1;
                // A drawing of one layer keeps that layer's records, unfolded if it is a group or
                // vector. One of several layers becomes a single flattened record, known by
                // drawingToRasterize as its entry has no id. An empty drawing adds nothing.
                if (drawing->layers.size() < 2) {
                    if (input.prepareRenderData) input.prepareRenderData(clipIndex, drawing->start);
                    for (const LayerRecordOrderEntry& inner :
                         makeLayerRecordOrder(drawing->layers, clip, effectsIgnored, options.rasterizeVectorShapes,
                                              options.rasterizeTextLayers)) {
                        const std::shared_ptr<BaseLayer> innerLayer = inner.id ? clip.getLayer(*inner.id) : nullptr;
                        if (!innerLayer) continue;
                        result.records.push_back(
                            plannedRecord(inner, clipIndex, drawing->start, from, to, innerLayer->name));
                    }
                } else {
                    LayerRecordToExport flattened = plannedRecord({}, clipIndex, drawing->start, from, to, "");
                    flattened.drawingToRasterize = drawing->id();
                    result.records.push_back(std::move(flattened));
                }
            }
            LayerRecordToExport opening = plannedRecord({entry.id, std::nullopt, false}, clipIndex, 1, s, e, layer->name);
            opening.isSceneGroup = true;
            result.records.push_back(std::move(opening));
        }
        total += length;
    }
    result.lastFrame = total;
    result.frameCount = total;
}

}  // namespace

// Walks depth first with an explicit stack. For ids A, G where G holds B and C, the order is A, G
// closing, B, C, G. The text option has no influence, since a text layer is one entry either way.
std::vector<LayerRecordOrderEntry> makeLayerRecordOrder(std::span<const GUID> ids, const AnimationClip& clip,
                                                        bool effectsIgnored, bool rasterizeVectorShapes,
                                                        bool rasterizeTextLayers) {
    (void)rasterizeTextLayers;
    std::vector<LayerRecordOrderEntry> order;
    std::vector<OrderWork> stack;
    // Pushed in reverse so that the first id, the lowest layer, is popped first.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) stack.push_back({*it, false});
    // A damaged hierarchy may list a group inside itself: each group unfolds once.
    std::unordered_set<GUID> unfolded;
    while (!stack.empty()) {
        // Copied before the pop, because the pushes further down may reallocate the stack.
        const OrderWork work = stack.back();
        stack.pop_back();
        const LayerRecordOrderEntry own{work.id, std::nullopt, false};
        if (work.isAlreadyProcessedGroup) {
            order.push_back(own);
            continue;
        }
        const std::shared_ptr<BaseLayer> layer = clip.getLayer(work.id);
        if (!layer) continue;
        // True when the layer's effects count; a group or vector layer is then kept whole instead
        // of being split into its parts.
        const bool effective = hasEffects(*layer) && !effectsIgnored;
        switch (layer->type()) {
            case LayerType::pixel:
            case LayerType::text:
            case LayerType::path:
            case LayerType::symbol:
            case LayerType::placeholder:
            case LayerType::audioClip:
            case LayerType::background:
            case LayerType::video: order.push_back(own); break;
            case LayerType::standard: {
                const auto* animation = layerAs<StandardAnimationLayer>(layer.get());
                // Audio layers have nothing to draw and get no entry.
                if (animation == nullptr || !animation->isAudioLayer) order.push_back(own);
                break;
            }
            case LayerType::vector: {
                const auto* vector = layerAs<VectorLayer>(layer.get());
                if (rasterizeVectorShapes || effective || vector == nullptr) {
                    order.push_back(own);
                    break;
                }
                // A vector layer with two shapes gives four entries: the divider, shape 0, shape 1
                // and the opening one. They share the layer's id, so only the sub-index and the
                // closing flag tell them apart.
                order.push_back({work.id, std::nullopt, true});
                for (size_t i = 0; i < vector->shapes.size(); ++i) order.push_back({work.id, int64_t(i), false});
                order.push_back(own);
                break;
            }
            case LayerType::group: {
                const auto* group = layerAs<GroupLayer>(layer.get());
                // The insertion comes last in the test, so a group is marked only when it really
                // unfolds. A group kept whole, or met again, gives one entry with no divider, so
                // an opening entry does not prove that a divider came before it.
                if (effective || group == nullptr || !unfolded.insert(work.id).second) {
                    order.push_back(own);
                    break;
                }
                order.push_back({work.id, std::nullopt, true});
                // Pushed before the children, hence popped after them and everything they unfold
                // into.
                stack.push_back({work.id, true});
                const std::vector<GUID>& children = group->children;
                for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, false});
                break;
            }
            default: break;  // cameras, transform layers and effects have no record
        }
    }
    return order;
}

bool layerNeedsRasterization(const BaseLayer& layer, PSDExportEffectsBehaviour effectsBehaviour,
                             bool rasterizeVectorShapes, bool rasterizeTextLayers, const AffineTransform& layerTransform,
                             const AffineTransform& cameraInverseTransform) {
    const LayerType type = layer.type();
    if (type == LayerType::pixel) {
        const AffineTransform product = cameraInverseTransform * layerTransform;
        const Float2 origin = cameraInverseTransform * Float2{layerTransform.tx, layerTransform.ty};
        // Compared exactly, so even a tiny rotation, scale or offset means rendering. A layer
        // moved by 10 under a camera inverse that moves by -10 lands on the origin and keeps its
        // own pixels; under an identity camera it is rendered.
        if (product.a != 1 || product.b != 0 || product.c != 0 || product.d != 1 || origin.x != 0 || origin.y != 0)
            return true;
    }
    if ((type == LayerType::vector || type == LayerType::path) && rasterizeVectorShapes) return true;
    if (type == LayerType::text && rasterizeTextLayers) return true;
    return hasEffects(layer) && effectsBehaviour == PSDExportEffectsBehaviour::rasterize;
}

std::string frameGroupName(int64_t documentFrame) { return localized("frame") + " " + std::to_string(documentFrame); }

void prepareFrameForExport(int64_t frame, int64_t documentFrame, int64_t clipIndex, const AnimationClip& clip,
                           std::vector<LayerRecordToExport>& records, const PSDExportOptions& options) {
    const bool frameGroups = options.mode == PSDExportMode::frameTimeline;
    const bool effectsIgnored = effectsIgnoredBy(options);
    const auto add = [&](LayerRecordOrderEntry entry, std::string name) {
        // The document frame serves as both first and last, so these records last a single frame.
        records.push_back(plannedRecord(std::move(entry), clipIndex, frame, documentFrame, documentFrame, std::move(name)));
    };
    // Opens the frame's list with its divider; the matching named record is added at the very end,
    // above all its content.
    if (frameGroups) add({std::nullopt, std::nullopt, true}, "");
    for (const LayerRecordOrderEntry& entry : makeLayerRecordOrder(clip.data.animationLayerOrder, clip, effectsIgnored,
                                                                   options.rasterizeVectorShapes,
                                                                   options.rasterizeTextLayers)) {
        const std::shared_ptr<BaseLayer> layer = entry.id ? clip.getLayer(*entry.id) : nullptr;
        if (!layer) continue;
        const auto* animation = layerAs<StandardAnimationLayer>(layer.get());
        // A layer that is no animation layer, or whose effects count, stands as its own record;
        // the drawing of such an animation layer is not looked up.
        if (animation == nullptr || (hasEffects(*layer) && !effectsIgnored)) {
            add(entry, layer->name);
            continue;
        }
        const BlendMode blend = animation->blendMode;
        const std::shared_ptr<AnimationDrawing> drawing = currentDrawing(*animation, clip, frame);
        // A layer of blend mode normal composites its drawing as one image, as a group does. Its
        // alpha lock and clipping mask hold for its drawing as a whole: its group carries them.
        const bool grouped = options.alwaysExportAnimationLayersAsGroups ||
                             (blend != BlendMode::normal && blend != BlendMode::passthrough) ||
                             (blend == BlendMode::normal && drawing && !blendsAsOneImage(drawing->layers, clip)) ||
                             animation->opacity < 1 || !animation->visible || animation->alphaLock ||
                             animation->maskingData.clipping;
        if (grouped) add({entry.id, std::nullopt, true}, "");
        // With no drawing at this frame, a grouped layer still leaves an empty group, and an
        // ungrouped one leaves no record.
        if (drawing) {
            // Without a group record the animation layer's name would be lost, so a drawing's lone
            // layer takes it over.
            const bool takesOuterName = drawing->layers.size() == 1 && !grouped;
            for (const LayerRecordOrderEntry& inner : makeLayerRecordOrder(drawing->layers, clip, effectsIgnored,
                                                                           options.rasterizeVectorShapes,
                                                                           options.rasterizeTextLayers)) {
                const std::shared_ptr<BaseLayer> innerLayer = inner.id ? clip.getLayer(*inner.id) : nullptr;
                if (!innerLayer) continue;
                add(inner, takesOuterName ? layer->name : innerLayer->name);
            }
        }
        if (grouped) add({entry.id, std::nullopt, false}, layer->name);
    }
    if (frameGroups) add({std::nullopt, std::nullopt, false}, frameGroupName(documentFrame));
}

std::optional<PlanningResult> planRecords(const PlanningInput& input) {
    PlanningResult result;
    // The sequence mode plans one still frame per call, like the single-frame mode. Only the frame
    // timeline can fail, through its delay.
    switch (input.options.mode) {
        case PSDExportMode::singleFrame:
        case PSDExportMode::psdSequence: planSingleFrame(input, result); break;
        case PSDExportMode::frameTimeline:
            if (!planFrameTimeline(input, result)) return std::nullopt;
            break;
        case PSDExportMode::videoTimeline: planVideoTimeline(input, result); break;
    }
    return result;
}

}  // namespace pemlark::psd
