#pragma once
// A collection of the user's for the brush benchmarks, written to the library's folders: `count`
// brushes, each a copy of a built-in brush document (in turn) under its own id, so that they use
// the built-in textures. The library's next load lists it.
#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/json/Json.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace pemlark::bench {

// False when a document cannot be read or written.
inline bool writeBrushCollection(const GUID& collectionId, const std::string& brushIdPrefix, int count) {
    std::vector<json::Value> builtIns;
    for (const std::filesystem::path& file : FileIO::getURLs(BrushManager::defaultBrushesDir())) {
        auto document = Serialization::readJsonFile(file);
        if (!document) return false;
        builtIns.push_back(std::move(*document));
    }
    if (builtIns.empty()) return false;
    std::vector<BrushSettingsHandle> handles;
    for (int i = 0; i < count; ++i) {
        json::Value brush = builtIns[size_t(i) % builtIns.size()];
        const std::string id = brushIdPrefix + std::to_string(i);
        brush.set("id", json::Value(id));
        auto bytes = Serialization::toBytes(brush);
        if (!bytes || !FileIO::safeWrite(*bytes, BrushManager::brushesDir() / id)) return false;
        handles.emplace_back(GUID(id));
    }
    const BrushCollection collection(collectionId, "Bench Brushes", std::move(handles));
    auto bytes = Serialization::toBytes(collection.toJson());
    return bytes && FileIO::safeWrite(*bytes, BrushManager::collectionsDir() / collectionId.text());
}

}  // namespace pemlark::bench
