#pragma once
// The class every layer and effect layer of a clip derives from: identity, membership, name,
// flags, masking, modification date, attached effects and keyframes, and the first half of every
// layer record. A layer refers to other layers only by id.
//
// Base record keys (capitals; the kinds add lower-case keys to the same object): "V" 3, "Id",
// "DI", "PI", "LI", "Na", "Vi", "Lo", "Fr", "MD", "LD", "Ef", "K". Effect layers ignore "DI", "PI",
// "Fr", "MD" and "Ef"; layers ignore "LI".
//
// Runs on the thread of its owner (the main thread for edits); takes no lock.
#include "engine/foundation/Forward.hpp"
#include "engine/foundation/GUID.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/keyframes/KeyframeData.hpp"
#include "engine/model/keyframes/PropertyModification.hpp"
#include "engine/model/values/LayerMaskingData.hpp"
#include "engine/model/values/LayerType.hpp"
#include "engine/render/Forward.hpp"
#include "platform/foundation/Date.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace pemlark {

class BaseLayer {
public:
    static constexpr int64_t BASE_VERSION = 3;

    explicit BaseLayer(GUID id);
    virtual ~BaseLayer() = default;
    BaseLayer(const BaseLayer&) = delete;
    BaseLayer& operator=(const BaseLayer&) = delete;

    // Each kind answers its own; the base answers placeholder.
    [[nodiscard]] virtual LayerType type() const { return LayerType::placeholder; }
    [[nodiscard]] const GUID& id() const { return mId; }

    std::optional<GUID> drawingId;
    std::optional<GUID> parentGroupId;
    std::optional<GUID> effectTargetId;
    std::string name;
    bool visible = true;
    bool locked = false;
    bool fillReference = false;
    LayerMaskingData maskingData;
    Date lastModifiedDate;
    std::optional<std::vector<GUID>> effects;
    std::optional<KeyframeData> keyframes;

    // Layers are equal when their ids are.
    bool operator==(const BaseLayer& other) const { return mId == other.mId; }
    [[nodiscard]] bool equals(const BaseLayer& other) const { return mId == other.mId; }

    // The parent-to-world transform recorded in the set; none without an entry or one computed.
    [[nodiscard]] std::optional<AffineTransform> getParentToWorld(RenderDataSet& renderData) const;
    // Parent-to-world · local-to-parent, or local-to-parent alone without a parent-to-world.
    [[nodiscard]] AffineTransform getLocalToWorld(RenderDataSet& renderData) const;

    // Evaluates the layer at the context's frame into its render data; nothing by default.
    virtual void update(LayerUpdateContext& context);
    // Deforms the layer's evaluated render data by a bone rig's skinning; nothing by default.
    virtual void updateSkinning(LayerUpdateContext&, const SkinningData&) {}
    // Adds the corrections one smart bone action keys for this layer, at its progress, to the
    // skinned render data; nothing by default.
    virtual void updateFromBoneActions(LayerUpdateContext&, const SkinningData&, const KeyframeData&,
                                       const SmartBoneActionProgress&) {}
    // Pushes the layer's own nodes for the context into the queue, the overrides replacing its
    // opacity and blend mode; nothing by default.
    virtual void render(const LayerRenderContext& context, const LayerRenderOverrideContext* overrides,
                        RenderQueue& queue) const;
    // The layer's evaluated local-to-parent matrix in a set; the identity by default.
    [[nodiscard]] virtual AffineTransform getLocalToParent(RenderDataSet& renderData) const;
    // Appends the ids of the visible content to the set's visible content layers.
    virtual void addVisibleLayers(RenderDataSet& renderData, const AnimationClip& clip) const;
    // Retimes a layer copied into the second part of a drawing split offset frames after the
    // start of the part it was copied from (originalLayer), so that its content continues there;
    // by default its keyframes are re-based at the offset in every channel.
    virtual void updateLayerAfterDrawingSplit(int64_t offset, const BaseLayer& originalLayer,
                                              DrawingSplitEditor& editor);
    // The zero rectangle, none, and false by default.
    [[nodiscard]] virtual Rect calculateBounds(BoundsQueryContext& context) const;
    [[nodiscard]] virtual std::optional<Rect> calculateBoundsInWorldSpace(
        BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const;
    [[nodiscard]] virtual bool isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const;
    // The channels the timeline lists for the layer; none by default.
    [[nodiscard]] virtual std::vector<KeyframeChannel> getChannelsForTimeline() const { return {}; }
    // The channels a timeline row stands for: the channel alone by default.
    [[nodiscard]] virtual std::vector<KeyframeChannel> getChannelsOrGroupsIn(const KeyframeChannel& channel) const {
        return {channel};
    }
    [[nodiscard]] virtual std::optional<std::string> getChannelName(const KeyframeChannel&) const { return std::nullopt; }
    // Hands body a modifier of the layer's render data for the context's frame; by default one
    // that ignores every call.
    virtual void withPropertyModificationContext(
        LayerUpdateContext& context,
        const std::function<void(const PropertyModifier&)>& body) const;

    // A render effect's output bounds for input bounds b (how far its output reaches); b by default.
    [[nodiscard]] virtual Rect effectOutputBounds(const Rect& b, const EffectOutputBoundsQueryContext& context) const;
    // The point of its input (bounds b) that a render effect draws at a point p of its output,
    // both in the target's own space: none where it draws none of its input; p by default.
    [[nodiscard]] virtual std::optional<Float2> effectInputPoint(Float2 p, const Rect& b,
                                                                 const EffectOutputBoundsQueryContext& context) const;

    // A property-modifier effect writes its modifications of the layer it is attached to through
    // the modifier; nothing by default.
    virtual void applyModifications(const PropertyModifier& modifier, LayerUpdateContext& context) const;

    // The reference of one of the kind's keyframable properties; none by default.
    [[nodiscard]] virtual std::shared_ptr<const KeyframePropertyRef> getKeyframePropertyRef(
        const KeyframeChannel& channel) const;

    [[nodiscard]] virtual Date getLastModifiedDateForThumbnail(const LayerResolver& resolver) const;
    // The latest of the layer's own thumbnail date and those of its attached effects that resolve.
    [[nodiscard]] Date getLastModifiedDateForThumbnailWithEffects(const LayerResolver& resolver) const;

    // Copies the properties every kind has (not the id) into copy, and duplicates this layer's
    // effect layers from clip into result, the copies targeting copy.
    void copyBaseProperties(BaseLayer& copy, const ClipDataProvider& clip, DuplicationResult& result) const;
    // The same with the effect layers looked up in a layer storage (no drawings, no hierarchy).
    void copyBaseProperties(BaseLayer& copy, const LayerStorage& storage, DuplicationResult& result) const;

    // Last keyframe frames: none without keyframe data. Position channels are the plain "pos",
    // "x" and "y"; "pos" with keyframes wins over "x" and "y".
    [[nodiscard]] std::optional<int64_t> getLocalFrameOfLastKeyframe() const;
    [[nodiscard]] std::optional<int64_t> getLocalFrameOfLastNonPositionKeyframe() const;
    [[nodiscard]] std::optional<int64_t> getLocalFrameOfLastPositionKeyframe() const;
    [[nodiscard]] bool hasAnyPropertyWithMultipleKeyframes() const;
    // The layer itself or any attached effect the resolver finds (a clip: its layer storage).
    [[nodiscard]] bool layerOrAnyEffectHasAnyPropertyWithMultipleKeyframes(const LayerResolver& clipLayers) const;

    // The whole record: the base keys, then the kind's.
    [[nodiscard]] json::Value toJson() const;
    // Writes the base keys into object; a kind writes them first, then its own.
    virtual void encode(json::Value& object) const;
    // Reads the base keys (which ones by this object's own type); a kind reads its own keys,
    // then calls this. A failure leaves a partly read layer that the caller discards.
    virtual Status decode(const json::Value& object);

private:
    GUID mId;
};

// `Layer` is the interface through which code holds a layer of any kind; BaseLayer is its one
// conformer.
using Layer = BaseLayer;

// What LayerType.getLayerClass() answers: creation and decoding of a kind.
struct LayerClass {
    LayerType type;
    std::shared_ptr<BaseLayer> (*create)(GUID id);
    // The layer a record is read into, for kinds that are not made by id alone; none: create
    // with an empty id.
    std::shared_ptr<BaseLayer> (*makeForDecoding)() = nullptr;

    // A new layer of the kind reading the record; fails with the record's error.
    [[nodiscard]] Result<std::shared_ptr<BaseLayer>> decode(const json::Value& record) const;
};

[[nodiscard]] const LayerClass& getLayerClass(LayerType type);

// The layer as the class T of one kind (a final class declaring TYPE_VALUE), or null for no layer
// or one of another kind. The kind is compared first; the class too, so that a stand-in claiming
// the kind is not taken for it.
template <class T, class L>
[[nodiscard]] std::conditional_t<std::is_const_v<L>, const T*, T*> layerAs(L* layer) {
    static_assert(std::is_final_v<T> && std::is_base_of_v<BaseLayer, T>, "layerAs names a layer kind's class");
    static_assert(std::is_base_of_v<BaseLayer, std::remove_const_t<L>>, "layerAs takes a layer");
    if (!layer || layer->type() != T::TYPE_VALUE || typeid(*layer) != typeid(T)) return nullptr;
    return static_cast<std::conditional_t<std::is_const_v<L>, const T*, T*>>(layer);
}

template <class T, class L>
[[nodiscard]] std::shared_ptr<std::conditional_t<std::is_const_v<L>, const T, T>> layerAs(
    const std::shared_ptr<L>& layer) {
    if (!layerAs<T>(layer.get())) return nullptr;
    return std::static_pointer_cast<std::conditional_t<std::is_const_v<L>, const T, T>>(layer);
}

// The self-describing record of a layer of any kind: {"v": 1, "t": type, "l": layer record}.
// Holds the layer object itself: changing the layer changes what is written.
class AnyLayer {
public:
    static constexpr int64_t CURRENT_VERSION = 1;

    explicit AnyLayer(std::shared_ptr<BaseLayer> layer);

    [[nodiscard]] const std::shared_ptr<BaseLayer>& layer() const { return mLayer; }
    [[nodiscard]] const GUID& id() const { return mLayer->id(); }

    [[nodiscard]] json::Value toJson() const;
    static Result<AnyLayer> fromJson(const json::Value& value);

private:
    std::shared_ptr<BaseLayer> mLayer;
};

}  // namespace pemlark
