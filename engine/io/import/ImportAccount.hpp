#pragma once
// What the user is told of an import's outcome, as values: the title and sentence of one file's
// error, and the account of a batch of files (one launch, drop or pick) once it has ended. Any
// thread.
#include "engine/io/import/ImportResult.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pemlark {

struct ImportErrorText {
    std::string title;
    std::string message;
    bool operator==(const ImportErrorText&) const = default;
};

// The alert's title and sentence for the error; none for a cancel, which the user asked for.
[[nodiscard]] std::optional<ImportErrorText> importErrorText(const Error& error);

// The file's name as shown to the user: outside input, so a control character (a line break in
// a name) shows as U+FFFD and cannot break the lines it stands in.
[[nodiscard]] std::string shownFileName(const std::filesystem::path& file);

// One reason and the names of the files it concerns, in the batch's order.
struct ImportAccountGroup {
    std::string reason;
    std::vector<std::string> files;
    bool operator==(const ImportAccountGroup&) const = default;
};

// The end of a batch told once: how many of its files came in, and the files that did not, or
// came in with a note, grouped by reason in the order of their first file. Successes are only
// counted.
struct ImportAccount {
    // The most file names the message lists; the rest are counted in its last line (the log
    // names every failure). Keeps the alert's text a size a label draws.
    static constexpr size_t MAX_NAMED_FILES = 400;

    size_t files = 0;
    size_t imported = 0;
    // The batch was cancelled before its end: some files were not started or were stopped.
    bool cancelled = false;
    std::vector<ImportAccountGroup> notImported;
    std::vector<ImportAccountGroup> noted;
    bool operator==(const ImportAccount&) const = default;

    [[nodiscard]] static ImportAccount of(std::span<const AssetImportResult> results);
    // Every file came in without a note: nothing to tell but the word of success.
    [[nodiscard]] bool allCameIn() const { return notImported.empty() && noted.empty(); }
    [[nodiscard]] std::string title() const;
    // The count, then "Not imported:" and "Imported with a note:", each reason followed by its
    // files, one a line; past maxNamedFiles names a last line counts the files left out.
    [[nodiscard]] std::string message(size_t maxNamedFiles = MAX_NAMED_FILES) const;
};

}  // namespace pemlark
