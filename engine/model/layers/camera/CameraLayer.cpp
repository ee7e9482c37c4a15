/*
 * Evaluates the camera's keyframed transform into the render data, then answers placement, bounds
 * and drawing from that stored value and not from the layer's rest transform. Update therefore has
 * to run for a frame before render or the world-space queries give that frame's result. Drawing
 * and world bounds share one helper that joins the parent's matrix with the evaluated one. Records
 * are written in the current version, while those of version 1 branch off to their own reader.
 */
#include "engine/model/layers/camera/CameraLayer.hpp"

#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Rect.hpp"
#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/layers/KeyframePropertyRef.hpp"
#include "engine/model/renderdata/LayerRenderContext.hpp"
#include "engine/model/keyframes/Transform+Keyframes.hpp"
#include "engine/model/renderdata/UpdateContexts.hpp"
#include "engine/render/ColorEffectNodes.hpp"
#include "engine/render/OverlayNodes.hpp"
#include "engine/render/RenderQueue.hpp"
#include "platform/json/Codec.hpp"

namespace pemlark {
namespace {

using CameraRD = CameraLayer::RenderData;

// Has to equal the initial value of outsideDarkening in the class: encode leaves the key out at
// this value and decode then keeps the initial one, so changing just one of the two would alter
// stored cameras.
constexpr float DEFAULT_OUTSIDE_DARKENING = 0.5f;

// Parent-to-world · the evaluated transform, from the layer's entry.
AffineTransform cameraToWorld(const CameraLayer& camera, RenderDataSet& set) {
    // Both matrices come from a single access to the entry. The product applies the camera's own
    // transform first and the parent's second.
    return set.withAllRenderData<CameraRD>(camera.id(), [](AllRenderData<CameraRD>& all) {
        return all.transforms.parentToWorld * all.renderData.transform.getAffineTransform();
    });
}

}  // namespace

CameraLayer::CameraLayer(GUID id) : KindLayer(std::move(id)) {
    transform.pivot = Float2{0, 0};
    name = localized("layer.camera.short");
}

void CameraLayer::update(LayerUpdateContext& context) {
    const Transform t = getTweened(transform, keyframes, context.localFrame);
    context.renderData.withRenderData<CameraRD>(id(), [&](CameraRD& d) { d.transform = t; });
}

void CameraLayer::render(const LayerRenderContext& context, const LayerRenderOverrideContext*,
                         RenderQueue& queue) const {
    if (!context.ignoreVisibilityState && !visible) return;
    const AnimationRenderContext* animation = context.animationRenderContext;
    if (!animation || animation->inSymbol || animation->renderMode != RenderMode::editing ||
        !animation->renderVisualizationOverlays || !context.renderData)
        return;
    const float w = static_cast<float>(resolution.width);
    const float h = static_cast<float>(resolution.height);
    // Takes camera pixels to view space; the outline is given in those pixels and relies on it.
    const AffineTransform m = context.viewMat * cameraToWorld(*this, *context.renderData);
    // Queued before the outline, so that the lines come after the black. The inverse leads from
    // view space back to camera space, where the rectangle is simply 0 to w by 0 to h however the
    // camera is rotated.
    if (alwaysDarkenOutside || context.realtimePlayback)
        queue.push(CameraDarkenNode(m.inverted(), w, h, RGBAColor{0, 0, 0, outsideDarkening}));
    // As thick in view space whatever the camera's scale.
    const float width = 2 / m.transformedLength(2);
    // The four edges run round the rectangle, each starting where the last one ended. Their width
    // is in camera units: if m doubles lengths, transformedLength(2) is 4 and the width 0.5, which
    // m brings back to 1 in view space.
    std::vector<LineNode::Line> lines{{{0, 0}, {w, 0}, width}, {{w, 0}, {w, h}, width},
                                      {{w, h}, {0, h}, width}, {{0, h}, {0, 0}, width}};
    LineNode outline(m, context.projMat, std::move(lines), RGBColor::black, 1);
    outline.aaWeight = 1;
    outline.invertColorWeight = 0;
    queue.push(std::move(outline));
}

Rect CameraLayer::rect() const {
    return Rect(0, 0, static_cast<float>(resolution.width), static_cast<float>(resolution.height));
}

AffineTransform CameraLayer::getLocalToParent(RenderDataSet& renderData) const {
    return renderData.withRenderData<CameraRD>(id(), [](CameraRD& d) { return d.transform.getAffineTransform(); });
}

Rect CameraLayer::calculateBounds(BoundsQueryContext&) const { return rect(); }

std::optional<Rect> CameraLayer::calculateBoundsInWorldSpace(BoundsQueryContext& context,
                                                             const std::optional<AffineTransform>& concatenatedWith) const {
    // The passed transform is applied last, after camera to world. The result is an axis-aligned
    // box, so a rotated camera gets one larger than itself: 100 × 100 turned by 45 degrees gives
    // about 141 × 141.
    return rect().aabbAfterTransform(concatenatedWith * cameraToWorld(*this, *context.renderData));
}

std::vector<KeyframeChannel> CameraLayer::getChannelsForTimeline() const {
    // The darkening and the resolution have no channel, and update does not evaluate them, so they
    // hold one value for all frames.
    return {KeyframeChannel::channel("pos"), KeyframeChannel::channel("rot"), KeyframeChannel::channel("s")};
}

KeyframePropertyRefPtr CameraLayer::getKeyframePropertyRef(const KeyframeChannel& channel) const {
    return transformPropertyRef<CameraLayer>(channel);
}

void CameraLayer::withPropertyModificationContext(LayerUpdateContext& context,
                                                  const std::function<void(const PropertyModifier&)>& body) const {
    withLayerPropertyModificationContext(*this, context.renderData, body);
}

Transform CameraLayer::getCurrentTransform(RenderDataSet& s) const {
    return s.withRenderData<CameraRD>(id(), [](CameraRD& d) { return d.transform; });
}

void CameraLayer::encode(json::Value& o) const {
    BaseLayer::encode(o);
    o.set("v", json::Value(CURRENT_VERSION));
    // The transform and the resolution are written even at their defaults, because decode fails
    // without them; the three keys after them are optional.
    o.set("tf", transform.toJson());
    o.set("re", resolution.toJson());
    if (outsideDarkening != DEFAULT_OUTSIDE_DARKENING) o.set("oD", json::Value(outsideDarkening));
    if (alwaysDarkenOutside) o.set("aD", json::Value(true));
    if (!(baseParallaxOffset.x == 0 && baseParallaxOffset.y == 0)) o.set("pO", baseParallaxOffset.toJson());
}

Status CameraLayer::decode(const json::Value& o) {
    PEMLARK_TRY(BaseLayer::decode(o));
    auto version = json::field<int64_t>(o, "v");
    if (!version) return version.error();
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    // Leaves before "tf" and "re" are demanded, but after the version check, so an unsupported
    // version never reaches either reader.
    if (*version == 1) return decodeLegacy(o);
    // Fields are assigned as they are read and an error returns at once, so the layer is complete
    // only when the status is a success.
    auto t = json::field<Transform>(o, "tf");
    if (!t) return t.error();
    transform = *t;
    auto r = json::field<Resolution>(o, "re");
    if (!r) return r.error();
    resolution = *r;
    PEMLARK_TRY(stored::readIfPresent(o, "oD", outsideDarkening));
    PEMLARK_TRY(stored::readIfPresent(o, "aD", alwaysDarkenOutside));
    PEMLARK_TRY(stored::readIfPresent(o, "pO", baseParallaxOffset));
    return {};
}

}  // namespace pemlark
