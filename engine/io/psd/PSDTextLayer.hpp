#pragma once
// Text layers of a read document: the layer text, one style from the per-layer text engine data
// (the default sheets overlaid with the first runs), the stroke effect and the text's placement.
#include "engine/io/psd/PSDDocument.hpp"

#include <optional>

namespace pemlark::psd {

// Makes the record a text record with the derived properties and the placement as its transform.
// Never fails: missing or mistyped data leaves the properties' defaults.
void deriveTextLayerProperties(LayerRecord& record, const TypeToolInfo& typeTool);

// The root of the text descriptor's "EngineData": nothing without raw data there, an empty map
// for a document that does not read.
[[nodiscard]] std::optional<TextEngineDictionary> parseTextEngineData(const TypeToolInfo& typeTool);

// A colour dictionary's Values: alpha, red, green, blue, each clamped to 0 to 1.
[[nodiscard]] RGBAColor textEngineColor(const TextEngineDictionary& color);

}  // namespace pemlark::psd
