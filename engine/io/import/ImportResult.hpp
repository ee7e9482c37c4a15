#pragma once
// What an import reports: the created item's id with remarks for the user, or an error.
#include "engine/foundation/GUID.hpp"
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {

// A finished, localised sentence shown to the user as it is.
struct ImportNote {
    std::string userMessage;
    bool operator==(const ImportNote&) const = default;
};

struct ImportResult {
    std::optional<GUID> id;
    std::vector<ImportNote> notes;
    bool operator==(const ImportResult&) const = default;
};

// The outcome of one file of several: notes only when the file was imported.
struct AssetImportResult {
    std::filesystem::path url;
    std::optional<GUID> id;
    std::optional<std::vector<ImportNote>> notes;
    std::optional<Error> error;
};

}  // namespace pemlark
