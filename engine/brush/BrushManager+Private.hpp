#pragma once
// Shared by the BrushManager+ files only.
#include "engine/brush/BrushLibrary.hpp"
#include "engine/brush/Forward.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace pemlark {

class GUID;

namespace brushstore {

// dir + the id (+ "." + extension): none for an id that is not one plain file-name component.
[[nodiscard]] std::optional<std::filesystem::path> fileFor(const std::filesystem::path& dir, const GUID& id,
                                                           std::string_view extension = {});
// Copies a damaged user file to damagedDir()/<kind>/<its name>, replacing an earlier copy, and
// logs the damage; a failed copy is printed.
void keepDamagedCopy(const std::filesystem::path& file, std::string_view kind, std::string_view reason);
// The built-in library file; a missing or undecodable one ends the program.
[[nodiscard]] BrushLibrary defaultLibrary();
// The user's collection file as a collection; none when it is missing or cannot be decoded.
[[nodiscard]] std::shared_ptr<BrushCollection> readCollection(const std::filesystem::path& file);
// Appends the collections whose files lie in collectionsDir() and which the library does not
// list, in file-name order: what a lost library file listed beyond the defaults.
void appendCollectionsOnDisk(BrushLibrary& library);

}  // namespace brushstore
}  // namespace pemlark
