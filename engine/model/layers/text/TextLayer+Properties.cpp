/*
 * Builds the text layer's table of property handles on the first call, each tying a TextLayer
 * member to a registered name, and returns that same table on later calls.
 */
#include "engine/model/layers/text/TextLayer+Properties.hpp"

namespace pemlark {

const TextLayerProperties& textLayerProperties() {
    // A function-local static is initialised once even when several threads make the first call
    // together, so the registrar runs a single time. It is gone when the lambda returns; the
    // handles stay.
    static const TextLayerProperties properties = [] {
        const LayerPropertyRegistrar<TextLayer> r("TextLayer", LayerType::text);
        // Designated initialisers must follow the declaration order of TextLayerProperties, so a
        // new handle goes at the same place in both.
        return TextLayerProperties{
            .opacity = r.field<&TextLayer::opacity>("opacity"),
            .blendMode = r.field<&TextLayer::blendMode>("blendMode"),
            .transform = r.field<&TextLayer::transform>("transform"),
            .text = r.field<&TextLayer::text>("text"),
            .color = r.field<&TextLayer::color>("color"),
            .strokeColor = r.field<&TextLayer::strokeColor>("strokeColor"),
            .strokeWidth = r.field<&TextLayer::strokeWidth>("strokeWidth"),
            .alignment = r.field<&TextLayer::alignment>("alignment"),
            .fontName = r.field<&TextLayer::fontName>("fontName"),
            .fontSize = r.field<&TextLayer::fontSize>("fontSize"),
            .lineSpacing = r.field<&TextLayer::lineSpacing>("lineSpacing"),
            .letterSpacing = r.field<&TextLayer::letterSpacing>("letterSpacing"),
            .endTrim = r.field<&TextLayer::endTrim>("endTrim"),
            .lineBreakMode = r.field<&TextLayer::lineBreakMode>("lineBreakMode"),
            .lineBreakWidth = r.field<&TextLayer::lineBreakWidth>("lineBreakWidth"),
        };
    }();
    return properties;
}

}  // namespace pemlark
