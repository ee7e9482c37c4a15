/*
 * Turns a library into its JSON document and back. Reading runs from bytes to document to library
 * and stops at the first error, so a caller gets a whole library or none. The collections and
 * textures read and write their own entries; this code keeps the version, the two lists and their
 * order.
 */
#include "engine/brush/BrushLibrary.hpp"

#include "engine/core/StoredForm.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/json/Json.hpp"

namespace pemlark {

json::Value BrushLibrary::toJson() const {
    json::Value document = json::Value::object();
    document.set("v", json::Value(CURRENT_VERSION));
    json::Value ids = json::Value::array();
    for (const BrushCollectionHandle& collection : collections) ids.push(collection.toJson());
    document.set("collections", std::move(ids));
    json::Value entries = json::Value::array();
    for (const BrushTexture& texture : textures) entries.push(texture.toJson());
    document.set("textures", std::move(entries));
    return document;
}

Result<BrushLibrary> BrushLibrary::fromJson(const json::Value& document) {
    PEMLARK_TRY(stored::requireObject(document, "BrushLibrary"));
    // Checked before the lists, so a document of a newer version fails for its version and not for
    // a list whose shape has changed.
    auto version = stored::readVersion(document, CURRENT_VERSION);
    if (!version) return version.error();
    auto ids = document.require("collections");
    if (!ids) return ids.error();
    if (!(*ids)->isArray()) return Error::invalid("BrushLibrary: \"collections\" is not an array");
    auto entries = document.require("textures");
    if (!entries) return entries.error();
    if (!(*entries)->isArray()) return Error::invalid("BrushLibrary: \"textures\" is not an array");

    BrushLibrary library;
    library.collections.reserve((*ids)->size());
    for (const json::Value& id : (*ids)->elements()) {
        auto handle = BrushCollectionHandle::fromJson(id);
        // One bad entry fails the whole library; the key tells which list it was in.
        if (!handle) return stored::withKey(handle.error(), "collections");
        library.collections.push_back(std::move(*handle));
    }
    library.textures.reserve((*entries)->size());
    for (const json::Value& entry : (*entries)->elements()) {
        auto texture = BrushTexture::fromJson(entry);
        if (!texture) return stored::withKey(texture.error(), "textures");
        library.textures.push_back(std::move(*texture));
    }
    return library;
}

Result<std::optional<BrushLibrary>> BrushLibrary::decode(std::span<const std::byte> data) {
    auto document = Serialization::parseJson(data);
    if (!document) return document.error();
    // JSON null is a success without a library. Callers test the Result first and the optional
    // inside it second.
    if (document->isNull()) return std::optional<BrushLibrary>();
    auto library = fromJson(*document);
    if (!library) return library.error();
    return std::optional<BrushLibrary>(std::move(*library));
}

}  // namespace pemlark
