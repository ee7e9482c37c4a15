#pragma once
// The program's bundle: what an application package carries, read from one folder. The main
// bundle's folder is the repository's resources/ (PEMLARK_RESOURCES overrides it). It holds the
// information table "Info.json" (an object of entries) and one strings table per language,
// "localization/<language>.json" (an object from key to text). Tables are read on first use and
// kept; a missing or damaged table reads as empty. Any thread.
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {

class Bundle {
public:
    // preferredLanguages: most wanted first; the default reads LANGUAGE, LC_ALL, LC_MESSAGES and
    // LANG ("de_DE.UTF-8" gives "de_DE" then "de").
    explicit Bundle(std::filesystem::path root);
    Bundle(std::filesystem::path root, std::vector<std::string> preferredLanguages);
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    static const Bundle& main();

    [[nodiscard]] const std::filesystem::path& resourcePath() const { return mRoot; }

    // The information entry "CFBundleIdentifier"; this build's bundle has none, and callers fall
    // back to their own default.
    [[nodiscard]] std::optional<std::string> identifier() const;
    // An information entry when it is a text.
    [[nodiscard]] std::optional<std::string> infoString(std::string_view key) const;

    // The file "<name>.<type>" (no dot when type is empty) in the bundle, or in subdirectory of
    // it; nullopt when there is no such file or a part would leave the bundle ("..", absolute).
    [[nodiscard]] std::optional<std::filesystem::path> path(std::string_view name, std::string_view type,
                                                            std::string_view subdirectory = {}) const;

    // The language of the default strings table: the first preferred language that has a table,
    // else "en".
    [[nodiscard]] const std::string& preferredLocalization() const { return mPreferred; }
    [[nodiscard]] bool hasLocalization(std::string_view language) const;
    // The text under key in that language's table; nullopt when the table or the key is missing.
    [[nodiscard]] std::optional<std::string> localizedString(std::string_view key,
                                                             std::string_view language) const;

private:
    using Table = std::map<std::string, std::string, std::less<>>;
    const Table& stringsTable(std::string_view language) const;

    std::filesystem::path mRoot;
    std::string mPreferred;
    mutable std::once_flag mInfoOnce;
    mutable Table mInfo;  // text entries only; written once under mInfoOnce
    mutable std::mutex mTablesMutex;
    mutable std::map<std::string, std::unique_ptr<Table>, std::less<>> mTables;  // never erased
};

// The default root of the main bundle.
[[nodiscard]] std::filesystem::path mainBundleRoot();

}  // namespace pemlark
