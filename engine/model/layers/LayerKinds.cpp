/*
 * Ties each layer type to the class that implements it and to the functions that create it. A
 * caller passes a type to getLayerClass and gets the table row, whose function pointers build the
 * layer as a shared BaseLayer. The kind-level encode and decode simply forward to BaseLayer, and
 * the instantiations at the end give other sources those template members to link against. A new
 * layer type needs both a table row and an instantiation.
 */
#include "engine/model/layers/LayerKinds.hpp"

#include "platform/foundation/Fatal.hpp"
#include "platform/json/Codec.hpp"

#include <array>

namespace pemlark {

// The qualified name calls BaseLayer's version directly, whatever a derived class overrides.
template <LayerType TYPE>
void KindLayer<TYPE>::encodeKind(json::Value& object) const {
    BaseLayer::encode(object);
}

// The base's status goes back unchanged, so a decoding failure reaches the caller.
template <LayerType TYPE>
Status KindLayer<TYPE>::decodeKind(const json::Value& object) {
    return BaseLayer::decode(object);
}

namespace {

// Gives every class a creator with the same signature, so that all fit one table of function
// pointers.
template <class L>
std::shared_ptr<BaseLayer> make(GUID id) {
    return std::make_shared<L>(std::move(id));
}

// Symbols and videos are made with the clip they show.
std::shared_ptr<BaseLayer> makeWithClipOnly(GUID) { fatalError("Use init(clip:) instead!"); }

// Symbol and video rows carry a third entry, a separate creator for decoding, because their
// ordinary one ends in a fatal error. The size is fixed at 29: one row more fails to compile, so
// raise the count with each row added.
constexpr std::array<LayerClass, 29> CLASSES{{
    {LayerType::pixel, make<PixelLayer>},
    {LayerType::vector, make<VectorLayer>},
    {LayerType::text, make<TextLayer>},
    {LayerType::path, make<PathLayer>},
    {LayerType::symbol, makeWithClipOnly, SymbolLayer::makeForDecoding},
    {LayerType::group, make<GroupLayer>},
    {LayerType::camera, make<CameraLayer>},
    {LayerType::placeholder, make<PlaceholderLayer>},
    {LayerType::transform, make<TransformLayer>},
    {LayerType::audioClip, make<AudioClipLayer>},
    {LayerType::standard, make<StandardAnimationLayer>},
    {LayerType::background, make<BackgroundLayer>},
    {LayerType::video, makeWithClipOnly, VideoLayer::makeForDecoding},
    {LayerType::gaussianBlurEffect, make<GaussianBlurEffect>},
    {LayerType::dropShadowEffect, make<DropShadowEffect>},
    {LayerType::pixelateEffect, make<PixelateEffect>},
    {LayerType::chromaKeyEffect, make<ChromaKeyEffect>},
    {LayerType::adjustmentsEffect, make<AdjustmentsEffect>},
    {LayerType::sharpnessEffect, make<SharpnessEffect>},
    {LayerType::halftoneEffect, make<HalftoneEffect>},
    {LayerType::propertyNoiseEffect, make<PropertyNoiseEffect>},
    {LayerType::perspectiveEffect, make<PerspectiveEffect>},
    {LayerType::boneEffect, make<BoneEffect>},
    {LayerType::meshEffect, make<MeshEffect>},
    {LayerType::warpEffect, make<WarpEffect>},
    {LayerType::orientAlongMotionPathEffect, make<OrientAlongMotionPathEffect>},
    {LayerType::spinEffect, make<SpinEffect>},
    {LayerType::parallaxEffect, make<ParallaxEffect>},
    {LayerType::strokeEffect, make<StrokeEffect>},
}};

}  // namespace

// A linear search by type, so row order doesn't matter to it. The returned reference stays valid
// for the whole run, since the table has static storage.
const LayerClass& getLayerClass(LayerType type) {
    for (const LayerClass& c : CLASSES)
        if (c.type == type) return c;
    // Index 7 is the eighth row, counted from 0. A row inserted or removed before the placeholder
    // shifts it, and this number has to follow.
    return CLASSES[7];  // placeholder; every case is in the table
}

// One line per table row. Each compiles encodeKind and decodeKind for its type, whose bodies exist
// only in this source.
template class KindLayer<LayerType::pixel>;
template class KindLayer<LayerType::vector>;
template class KindLayer<LayerType::text>;
template class KindLayer<LayerType::path>;
template class KindLayer<LayerType::symbol>;
template class KindLayer<LayerType::group>;
template class KindLayer<LayerType::camera>;
template class KindLayer<LayerType::placeholder>;
template class KindLayer<LayerType::transform>;
template class KindLayer<LayerType::audioClip>;
template class KindLayer<LayerType::standard>;
template class KindLayer<LayerType::background>;
template class KindLayer<LayerType::video>;
template class KindLayer<LayerType::gaussianBlurEffect>;
template class KindLayer<LayerType::dropShadowEffect>;
template class KindLayer<LayerType::pixelateEffect>;
template class KindLayer<LayerType::chromaKeyEffect>;
template class KindLayer<LayerType::adjustmentsEffect>;
template class KindLayer<LayerType::sharpnessEffect>;
template class KindLayer<LayerType::halftoneEffect>;
template class KindLayer<LayerType::propertyNoiseEffect>;
template class KindLayer<LayerType::perspectiveEffect>;
template class KindLayer<LayerType::boneEffect>;
template class KindLayer<LayerType::meshEffect>;
template class KindLayer<LayerType::warpEffect>;
template class KindLayer<LayerType::orientAlongMotionPathEffect>;
template class KindLayer<LayerType::spinEffect>;
template class KindLayer<LayerType::parallaxEffect>;
template class KindLayer<LayerType::strokeEffect>;

}  // namespace pemlark
