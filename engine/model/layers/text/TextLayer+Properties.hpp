/*
 * Declares a table of typed handles to TextLayer members, reached through one accessor that
 * returns a shared constant instance.
 */
#pragma once
// The editable properties of text layers, for the editor's undoable edits.
#include "engine/model/layers/LayerProperty.hpp"
#include "engine/model/layers/text/TextLayer.hpp"

namespace pemlark {

// Each handle repeats the type of its TextLayer member, so changing a member's type means changing
// it here too.
struct TextLayerProperties {
    LayerProperty<TextLayer, float> opacity;
    LayerProperty<TextLayer, BlendMode> blendMode;
    LayerProperty<TextLayer, Transform> transform;
    LayerProperty<TextLayer, std::string> text;
    LayerProperty<TextLayer, RGBAColor> color;
    LayerProperty<TextLayer, RGBAColor> strokeColor;
    LayerProperty<TextLayer, float> strokeWidth;
    LayerProperty<TextLayer, TextAlignment> alignment;
    LayerProperty<TextLayer, std::string> fontName;
    LayerProperty<TextLayer, float> fontSize;
    LayerProperty<TextLayer, float> lineSpacing;
    LayerProperty<TextLayer, float> letterSpacing;
    // The value as edited; TextLayer::update limits it to 0 to 1 when it evaluates a frame.
    LayerProperty<TextLayer, float> endTrim;
    LayerProperty<TextLayer, TextLayer::LineBreakMode> lineBreakMode;
    LayerProperty<TextLayer, float> lineBreakWidth;
};

// Registered on first use.
[[nodiscard]] const TextLayerProperties& textLayerProperties();

}  // namespace pemlark
