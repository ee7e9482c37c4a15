#pragma once
// Brush packages: a brush or a whole collection as one ZIP archive (stored entries, Zip64) of one
// folder named by the collection id:
//     <collection id>/data                 the collection document (only the packaged brush for a
//                                          one-brush package)
//     <collection id>/lib                  {"v": 1, "collections": [], "textures": [entries]}
//     <collection id>/Brushes/<brush id>   each brush document
//     <collection id>/Textures/<tex id>    each texture's PNG, copied byte for byte
// Textures are listed once each, in order of first use. read() takes any folder name.
#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushLibrary.hpp"
#include "engine/brush/BrushSettings.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "platform/foundation/Result.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace pemlark {
class Progress;
}  // namespace pemlark

namespace pemlark::BrushPackage {

inline constexpr std::string_view brushPackageExtension = "fmbrush";
inline constexpr std::string_view brushPackageFileUTI = "com.vantorel.pemlark.brush";
inline constexpr std::string_view brushCollectionPackageExtension = "fmbrushes";
inline constexpr std::string_view brushCollectionPackageFileUTI = "com.vantorel.pemlark.brush-collection";

// The textures a brush uses: its shape and grain, then its dual brush's shape and grain.
[[nodiscard]] std::vector<GUID> texturesOf(const BrushSettingsContainer& brush);

// What a package is written from: the library as the writer reaches it.
struct Source {
    // The collection to package.
    std::shared_ptr<const BrushCollection> collection;
    // With an id, only that brush is packaged; the collection's id and name stay.
    std::optional<GUID> onlyBrush;
    // A listed brush, captured for the caller's use; null when it cannot be had.
    std::function<std::shared_ptr<const BrushSettingsContainer>(const BrushSettingsHandle&)> brush;
    // The library's entry of a texture; none when the library does not list it.
    std::function<std::optional<BrushTexture>(const GUID&)> texture;
    // The library's folder of texture images, "<id>.png" each.
    std::filesystem::path texturesDir;
};

// Assembles the package in stagingRoot/<collection id>/ (replacing an earlier staging folder;
// left in place afterwards) and zips it to outputPath. Fails when a brush cannot be had, a
// texture is unlisted or its image missing, an id is not one plain file-name component (nothing
// is joined into a path then), or a write fails.
Status write(const Source& source, const std::filesystem::path& stagingRoot, const std::filesystem::path& outputPath);

// Where a package is read into: the library's folders and its scratch folder.
struct Folders {
    std::filesystem::path brushes, collections, textures, reset, scratch;
    // The user's library (BrushManager's folders).
    [[nodiscard]] static Folders ofLibrary();
};

// Unpacks into a new folder of its own in the scratch folder (removed at the end), checks every
// document, texture image and id before anything is written, then writes every brush (under a fresh
// id when its file exists) with its reset copy, the collection (under a fresh id when the library,
// the collections folder or collectionInUse has its id) and every texture the library lacks, and
// only then lists the collection last in the library and the new textures. A failed write takes
// back every file written; nothing is listed. The new collection's id, else an error whose code is
// io (the file cannot be copied or unpacked), pastLimit (more entries or bytes than a package may
// hold, told to the user), unsupportedFileType (not one folder of the layout, or a document,
// texture or id that does not fit), writeFailed (a brush, collection or texture could not be
// written; what was written is gone) or cancelled (while unpacking).
[[nodiscard]] Result<GUID> read(const std::filesystem::path& file, Atomic<BrushLibrary>& library,
                                const std::function<bool(const GUID&)>& collectionInUse, const Folders& folders,
                                Progress* progress);

}  // namespace pemlark::BrushPackage
