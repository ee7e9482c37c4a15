/*
 * Looks up palettes in the library and turns the library into JSON and back. decode goes from
 * bytes to a JSON document to fromJson, which builds a library only once each field has been read,
 * so a failure returns an error and no half-filled value. toJson writes the same three keys that
 * fromJson requires.
 */
#include "engine/core/ColorPaletteLibrary.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/json/Codec.hpp"

#include <algorithm>

namespace pemlark {

bool ColorPaletteLibrary::contains(const ColorPaletteHandle& palette) const {
    return std::find(palettes.begin(), palettes.end(), palette) != palettes.end();
}

json::Value ColorPaletteLibrary::toJson() const {
    json::Value document = json::Value::object();
    document.set("v", json::Value(CURRENT_VERSION));
    json::Value ids = json::Value::array();
    for (const ColorPaletteHandle& palette : palettes) ids.push(palette.toJson());
    document.set("palettes", std::move(ids));
    document.set("currentPalette", currentPalette.toJson());
    return document;
}

Result<ColorPaletteLibrary> ColorPaletteLibrary::fromJson(const json::Value& document) {
    PEMLARK_TRY(stored::requireObject(document, "ColorPaletteLibrary"));
    auto version = json::field<int64_t>(document, "v");
    if (!version) return version.error();
    // The version is checked before the other keys are read, so a document with a higher version
    // fails as unsupported rather than over a changed or missing field.
    PEMLARK_TRY(Serialization::checkVersion(*version, CURRENT_VERSION));
    auto palettes = json::field<std::vector<ColorPaletteHandle>>(document, "palettes");
    if (!palettes) return palettes.error();
    auto current = json::field<ColorPaletteHandle>(document, "currentPalette");
    if (!current) return current.error();
    return ColorPaletteLibrary{std::move(*palettes), std::move(*current)};
}

Result<ColorPaletteLibrary> ColorPaletteLibrary::decode(std::span<const std::byte> data) {
    auto document = Serialization::parseJson(data);
    if (!document) return document.error();
    return fromJson(*document);
}

}  // namespace pemlark
