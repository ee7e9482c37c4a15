/*
 * Implements a layer that has a transform and a content rectangle but pushes no drawing here.
 * update evaluates the keyframed transform into the render data, and the matrix, bounds and
 * hit-test methods build on that value. The rectangle is not animated and is read straight from
 * the layer, so update must have run for the frame before world-space queries are meaningful.
 */
#include "engine/model/layers/transform/TransformLayer.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/PointPreimage.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "platform/json/Codec.hpp"

namespace pemlark {

TransformLayer::TransformLayer(GUID id) : KindLayer(std::move(id)) { name = localized("layer.transform.short"); }

void TransformLayer::update(LayerUpdateContext& context) {
    const Transform evaluated = getTweened(transform, keyframes, context.localFrame);
    context.renderData.withRenderData<RenderData>(id(), [&](RenderData& d) { d.transform = evaluated; });
}

// Reads the frame's evaluated transform, including changes made by modifiers, and not the
// transform field.
AffineTransform TransformLayer::getLocalToParent(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform.getAffineTransform(); });
}

Rect TransformLayer::calculateBounds(BoundsQueryContext&) const { return contentBounds; }

std::optional<Rect> TransformLayer::calculateBoundsInWorldSpace(
    BoundsQueryContext& context, const std::optional<AffineTransform>& concatenatedWith) const {
    // The right-hand matrix acts first: the rectangle goes to world space, then through
    // concatenatedWith.
    return contentBounds.aabbAfterTransform(concatenatedWith * getLocalToWorld(*context.renderData));
}

// The rectangle itself, turned with the layer, not the box round it.
bool TransformLayer::isPointInside(Float2 pointInWorldSpace, BoundsQueryContext& context) const {
    // For bounds from -50 to 50 turned by 45 degrees about their centre at the world origin, the
    // surrounding box reaches about 70.7. The point (60, 60) lies in that box, but taken back it
    // is about 84.9 along one axis, so it is outside.
    const std::optional<PointPreimage> p = PointPreimage::of(getLocalToWorld(*context.renderData), pointInWorldSpace);
    return p && p->meets(contentBounds);
}

std::vector<KeyframeChannel> TransformLayer::getChannelsForTimeline() const {
    return {KeyframeChannel::channel("pos"), KeyframeChannel::channel("rot"), KeyframeChannel::channel("s")};
}

KeyframePropertyRefPtr TransformLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    return transformPropertyRef<TransformLayer>(channel);
}

void TransformLayer::withPropertyModificationContext(LayerUpdateContext& context,
                                                     const std::function<void(const PropertyModifier&)>& body) const {
    // Nothing stored is derived from the transform, so unlike a text layer there is nothing to
    // refresh afterwards.
    withLayerPropertyModificationContext(*this, context.renderData, body);
}

Transform TransformLayer::getCurrentTransform(RenderDataSet& renderData) const {
    return renderData.withRenderData<RenderData>(id(), [](RenderData& d) { return d.transform; });
}

void TransformLayer::encode(json::Value& object) const {
    BaseLayer::encode(object);
    object.set("v", json::Value(CURRENT_VERSION));
    object.set("tf", transform.toJson());
    object.set("bo", contentBounds.toJson());
}

Status TransformLayer::decode(const json::Value& object) {
    // Sets both defaults before anything can fail, so decodeLegacy starts from them and not from
    // the layer's earlier values.
    transform = Transform::newLayer;
    contentBounds = DEFAULT_CONTENT_BOUNDS;
    PEMLARK_TRY(BaseLayer::decode(object));
    auto version = json::field<int64_t>(object, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    if (*version == 1) return decodeLegacy(object);
    // Both values are read into locals and assigned together: a bad rectangle leaves the defaults
    // in place, not a new transform with an old rectangle.
    auto storedTransform = json::field<Transform>(object, "tf");
    if (!storedTransform) return storedTransform.error();
    auto bounds = json::field<Rect>(object, "bo");
    if (!bounds) return bounds.error();
    transform = *storedTransform;
    contentBounds = *bounds;
    return {};
}

}  // namespace pemlark
