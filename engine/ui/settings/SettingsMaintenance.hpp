#pragma once
// The maintenance actions of the project information tab: storage clean-up, clearing the cache,
// the two vector repairs and the reset of the quick guides. Each takes what it needs from the
// screen at the press and does nothing when something is missing. Main thread only.
#include "engine/foundation/GUID.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace pemlark {
class SettingsViewController;
}

namespace pemlark::settings {

// Saves, cleans the storage up behind a progress screen and reports the bytes freed (0 when the
// folder grew) in an alert that closes after 2 seconds.
void cleanUpProjectStorage(SettingsViewController& screen);
// Deletes the project's cache folder and refreshes the sheet.
void clearProjectCache(SettingsViewController& screen);
// After a confirmation, the project library's pass, then a notice.
void removePartialVectorOverlaps(SettingsViewController& screen);
void convertVectorGroupsToLayers(SettingsViewController& screen);
// Every quick guide shows again.
void resetQuickGuides(SettingsViewController& screen);

// The project's cache folder, only for an id that is one plain file-name component: an empty id
// would name the whole cache and "..", or one with a separator, a folder outside it.
[[nodiscard]] std::optional<std::filesystem::path> projectCacheFolder(const GUID& projectId);
// Before minus after; 0 when the folder grew.
[[nodiscard]] uint64_t freedBytes(uint64_t before, uint64_t after);

}  // namespace pemlark::settings
