/*
 * Finds the resource folder, picks a language for it and answers lookups from JSON tables and
 * files inside it. The language is settled once, at construction, by testing which table files
 * exist; the tables' contents are loaded by the first lookup that needs them and then kept, so
 * later edits on disk go unseen. Names given by callers are checked as text before they are joined
 * to the root. A lookup that finds nothing gives an empty result, and damaged tables are also
 * logged.
 */
#include "platform/system/Bundle.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/json/Json.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#ifndef PEMLARK_RESOURCES_DIR
// Used when the build defines no folder; being relative, it depends on the working directory.
#define PEMLARK_RESOURCES_DIR "resources"
#endif

namespace pemlark {
namespace {

namespace fs = std::filesystem;

constexpr size_t MAX_TABLE_BYTES = 16u << 20;

// A language code as a file name: letters, digits, '_' and '-' only.
bool isLanguageCode(std::string_view s) {
    // With '.' and '/' excluded, a code can only name a file directly in the localization folder.
    if (s.empty() || s.size() > 32) return false;
    for (char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return false;
    return true;
}

// A relative path that stays inside the bundle.
bool staysInside(std::string_view part) {
    const fs::path p(part);
    if (p.is_absolute() || p.has_root_name()) return false;
    // Compared element by element: "a..b" passes, while "a/../b" is refused although it would
    // resolve inside.
    for (const auto& element : p)
        if (element == "..") return false;
    return true;
}

// An object table of texts; entries of other kinds are skipped. Missing file: empty. Damaged
// file: empty, reported once on the log.
std::map<std::string, std::string, std::less<>> readTable(const fs::path& file) {
    std::map<std::string, std::string, std::less<>> table;
    std::error_code ec;
    // The error_code overloads report failure without throwing, so an unreachable path reads as a
    // missing table.
    if (!fs::is_regular_file(file, ec)) return table;
    const auto size = fs::file_size(file, ec);
    // Checked before the whole file is read into memory; above 16 MiB it counts as unreadable.
    if (ec || size > MAX_TABLE_BYTES) {
        logWrite(LogHandle::defaultLog(), LogType::error, "Bundle: cannot read " + file.string());
        return table;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto value = json::parse(text.str());
    // Valid JSON of another kind, such as an array, is refused too; the parser's message is added
    // only when parsing failed.
    if (!value || !value->isObject()) {
        logWrite(LogHandle::defaultLog(), LogType::error,
                 "Bundle: " + file.string() + " is not a JSON object" +
                     (value ? std::string() : ": " + value.error().message));
        return table;
    }
    for (const auto& [key, entry] : value->members())
        if (entry.isString()) table.emplace(key, *entry.toString());
    return table;
}

// Most wanted first: LANGUAGE "sv:de_AT" with LANG "en_US.UTF-8" gives sv, de_AT, de, en_US, en.
// Duplicates may occur and do no harm, as the first language with a table wins.
std::vector<std::string> environmentLanguages() {
    std::vector<std::string> out;
    const auto add = [&](std::string code) {
        // Drops encoding and modifier before the checks below, so "C.UTF-8" is recognised as "C"
        // and skipped.
        const size_t cut = code.find_first_of(".@");
        if (cut != std::string::npos) code.resize(cut);
        if (code.empty() || code == "C" || code == "POSIX" || !isLanguageCode(code)) return;
        out.push_back(code);
        const size_t underscore = code.find_first_of("_-");
        if (underscore != std::string::npos) out.push_back(code.substr(0, underscore));
    };
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view rest(list);
        while (!rest.empty()) {
            const size_t colon = rest.find(':');
            // Without a colon, substr takes all that remains. Empty pieces, as in "de::fr", are
            // dropped by add.
            add(std::string(rest.substr(0, colon)));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        // An empty variable counts as unset, and the first one with a value hides the others, even
        // if add rejects that value.
        if (const char* value = std::getenv(name); value && *value) {
            add(value);
            break;
        }
    }
    return out;
}

}  // namespace

fs::path mainBundleRoot() {
    if (const char* root = std::getenv("PEMLARK_RESOURCES"); root && *root) return root;
    // An installed program reads the resources installed beside it.
    std::error_code ec;
    // The link names the running program: /opt/x/bin/tool leads to a folder under /opt/x/share.
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = executable.parent_path().parent_path() / "share" / "flickmoth";
        // Info.json serves as the marker of an installed bundle; without it the folder set at
        // build time is used.
        if (fs::is_regular_file(installed / "Info.json", ec)) return installed;
    }
    return PEMLARK_RESOURCES_DIR;
}

Bundle::Bundle(fs::path root) : Bundle(std::move(root), environmentLanguages()) {}

Bundle::Bundle(fs::path root, std::vector<std::string> preferredLanguages) : mRoot(std::move(root)) {
    for (const auto& language : preferredLanguages) {
        // Only the file's presence counts here; its contents are not parsed until a text is looked
        // up.
        if (hasLocalization(language)) {
            mPreferred = language;
            break;
        }
    }
    // Set even when no English table exists, so the preferred language is never empty.
    if (mPreferred.empty()) mPreferred = "en";
}

Bundle::~Bundle() = default;

const Bundle& Bundle::main() {
    // Built on the first call, safely across threads; environment changes after that have no
    // effect on it.
    static const Bundle bundle(mainBundleRoot());
    return bundle;
}

std::optional<std::string> Bundle::identifier() const { return infoString("CFBundleIdentifier"); }

std::optional<std::string> Bundle::infoString(std::string_view key) const {
    // Once this returns, mInfo no longer changes, so the lookup below needs no lock.
    std::call_once(mInfoOnce, [this] { mInfo = readTable(mRoot / "Info.json"); });
    const auto it = mInfo.find(key);
    if (it == mInfo.end()) return std::nullopt;
    return it->second;
}

std::optional<fs::path> Bundle::path(std::string_view name, std::string_view type,
                                     std::string_view subdirectory) const {
    // name may contain folders, but type may not: '/' in it would turn "<name>.<type>" into a path
    // through another folder. An empty type or subdirectory passes.
    if (name.empty() || !staysInside(name) || !staysInside(type) || type.find('/') != std::string_view::npos ||
        !staysInside(subdirectory))
        return std::nullopt;
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    const fs::path full = subdirectory.empty() ? mRoot / file : mRoot / fs::path(subdirectory) / file;
    std::error_code ec;
    if (!fs::is_regular_file(full, ec)) return std::nullopt;
    return full;
}

bool Bundle::hasLocalization(std::string_view language) const {
    if (!isLanguageCode(language)) return false;
    std::error_code ec;
    return fs::is_regular_file(mRoot / "localization" / (std::string(language) + ".json"), ec);
}

// The reference stays valid as long as the bundle: tables are held by pointer, never erased and
// not changed once stored.
const Bundle::Table& Bundle::stringsTable(std::string_view language) const {
    static const Table EMPTY;
    // Malformed codes are not stored, whereas a well-formed code without a file is kept as an
    // empty table and not looked for again.
    if (!isLanguageCode(language)) return EMPTY;
    {
        std::lock_guard lock(mTablesMutex);
        if (auto it = mTables.find(language); it != mTables.end()) return *it->second;
    }
    // Read outside the lock (reading may log); the first table stored for a language wins.
    auto table = std::make_unique<Table>(readTable(mRoot / "localization" / (std::string(language) + ".json")));
    std::lock_guard lock(mTablesMutex);
    // When another thread stored this language meanwhile, try_emplace leaves its table in place
    // and the copy read here is freed, so both callers get the same one.
    return *mTables.try_emplace(std::string(language), std::move(table)).first->second;
}

// Looks in the given language alone, with no fallback to the preferred one; that choice is left to
// the caller.
std::optional<std::string> Bundle::localizedString(std::string_view key, std::string_view language) const {
    const Table& table = stringsTable(language);
    const auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

}  // namespace pemlark
