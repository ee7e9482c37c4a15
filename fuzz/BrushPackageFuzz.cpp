// libFuzzer target: any bytes as a brush-collection package read into a scratch library. A
// refused package writes and lists nothing; an accepted one lists its one collection, whose
// document is written; nothing is left in the scratch folder either way.
#include "fuzz/FuzzSupport.hpp"

#include "engine/brush/BrushPackage.hpp"

using namespace pemlark;

namespace {

bool emptyOrMissing(const std::filesystem::path& folder) {
    std::error_code ec;
    return !std::filesystem::exists(folder, ec) || std::filesystem::recursive_directory_iterator(folder, ec) ==
                                                       std::filesystem::recursive_directory_iterator();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto root = fuzz::scratchFolder() / "brush_package";
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    const auto file = root / "in" / "Fuzzed.fmbrushes";
    fuzz::writeFile(file, fuzz::bytesOf(data, size));
    const BrushPackage::Folders folders{root / "Brushes", root / "Collections", root / "Textures", root / "Reset",
                                        root / "BrushImport"};
    Atomic<BrushLibrary> library;
    const auto read = BrushPackage::read(file, library, {}, folders, nullptr);
    const BrushLibrary after = library.value();
    if (!read) {
        fuzz::require(after == BrushLibrary{}, "brush_package", "a refused package lists nothing");
        for (const auto& folder : {folders.brushes, folders.collections, folders.textures, folders.reset})
            fuzz::require(emptyOrMissing(folder), "brush_package", "a refused package writes nothing");
    } else {
        const GUID& id = *read;
        fuzz::require(after.collections.size() == 1 && after.collections.front().id() == id, "brush_package",
                      "an accepted package lists its collection");
        fuzz::require(std::filesystem::exists(folders.collections / id.text()), "brush_package",
                      "an accepted package writes its collection");
    }
    fuzz::require(emptyOrMissing(folders.scratch), "brush_package", "nothing is left in the scratch folder");
    return 0;
}
