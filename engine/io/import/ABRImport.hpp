#pragma once
// A whole brush pack into the brush library: its tips and patterns as textures, the shared soft
// round tips its presets' hardness values need, and one brush per preset in one new collection
// (first in the library) named after the file. A pack without presets stores its textures and
// makes no collection. An error or a cancel while the tips and patterns are read leaves none of
// them behind. Runs on the caller's thread; renders through the renderer, never on its queue.
#include "engine/brush/Forward.hpp"
#include "engine/core/BrushHandles.hpp"
#include "engine/io/import/ABRError.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

class Progress;
class Renderer;
class ResourceManager;
class StreamReader;

namespace abr {

// What the pack is read into.
struct PackDestination {
    BrushManager& brushes;
    ResourceManager& resources;
    Renderer& renderer;
    std::filesystem::path texturesDir;
};

struct PackImport {
    std::optional<BrushCollectionHandle> collection;  // only with presets
    std::optional<Error> error;
    bool cancelled = false;
};

// The collection's name: the file name with every ".abr" taken out (case as written).
[[nodiscard]] std::string collectionName(std::string_view filename);

// Reads the pack from the start of the reader. The progress, when given, runs through one step
// per tip, pattern and preset inside a local range of its own; its cancel is read before each
// tip and pattern.
[[nodiscard]] PackImport importBrushPack(StreamReader& reader, std::string_view filename,
                                         const PackDestination& destination, Progress* progress);

}  // namespace abr
}  // namespace pemlark
