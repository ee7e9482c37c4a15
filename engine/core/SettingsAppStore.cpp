/*
 * Serves settings from a cached JSON object and compares the file's stamp with the cached one
 * before each look-up or store. The key reads and set() take mMutex and then call
 * refreshIfChanged(), which parses the file again when the stamp differs or the last read failed.
 * A store changes one key of the refreshed object and writes the whole object back, so hand edits
 * made since the last read are kept. The damaged and unreadable flags left by the refresh decide
 * what a store must do before it may write.
 */
#include "engine/core/SettingsAppStore.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/UnreadableFile.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/foundation/FileCoordination.hpp"
#include "platform/foundation/UserDirectories.hpp"
#include "platform/json/Json.hpp"

#include <cctype>
#include <string>
#include <system_error>

namespace pemlark {

// What identifies one version of the file; an atomic replace changes the modification time.
// Outside the anonymous namespace: the cache, a member type of the store, holds one.
struct SettingsFileStamp {
    bool exists = false;
    int error = 0;  // the system's reason when the file could not be looked at (not a missing file)
    std::filesystem::file_time_type modified{};
    // Tells two versions with the same modification time apart when their lengths differ, say 40
    // and 52 bytes.
    uintmax_t size = 0;

    bool operator==(const SettingsFileStamp&) const = default;
};

namespace {

using FileStamp = SettingsFileStamp;

FileStamp stampOf(const std::filesystem::path& file) {
    std::error_code ec;
    FileStamp stamp;
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    // Tested before ec, because a missing file may set ec too and must count as absent, not as an
    // error.
    if (status.type() == std::filesystem::file_type::not_found) return {};
    if (ec) return {.error = ec.value()};
    stamp.exists = true;
    stamp.modified = std::filesystem::last_write_time(file, ec);
    // file_size is meant for regular files, so anything else, such as a directory, gets size 0.
    if (!ec) stamp.size = std::filesystem::is_regular_file(status) ? std::filesystem::file_size(file, ec) : 0;
    if (ec) return {.error = ec.value()};
    return stamp;
}

// Compares byte by byte. The casts matter: std::tolower is undefined for a negative char, which
// bytes above 127 can be.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

// With loaded false the stamp is ignored and the next refresh reads the file. While damaged or
// unreadable is set, values is an empty object.
struct SettingsAppStore::Cache {
    bool loaded = false;
    FileStamp stamp;
    json::Value values = json::Value::object();
    bool damaged = false;     // the file exists but holds no JSON object
    bool unreadable = false;  // the file exists but the last read of it failed
};

// Does not touch the file; the first look-up or store reads it.
SettingsAppStore::SettingsAppStore(std::filesystem::path file)
    : mFile(std::move(file)), mCache(std::make_unique<Cache>()) {}

// Defined here because unique_ptr needs the complete Cache to delete it.
SettingsAppStore::~SettingsAppStore() = default;

std::filesystem::path SettingsAppStore::defaultFile() {
    return userConfigDirectory() / "flickmoth" / "settings.json";
}

const std::shared_ptr<SettingsAppStore>& SettingsAppStore::standard() {
    static const std::shared_ptr<SettingsAppStore> store = std::make_shared<SettingsAppStore>(defaultFile());
    return store;
}

void SettingsAppStore::refreshIfChanged() const {
    Cache& cache = *mCache;
    // Taken before the read: if the file is replaced in between, the cache holds new contents
    // under the old stamp and the next look-up reads again. The other order could keep old
    // contents under the new stamp.
    const FileStamp stamp = stampOf(mFile);
    if (cache.loaded && stamp == cache.stamp) return;
    cache.loaded = true;
    cache.stamp = stamp;
    // Cleared first, so each early return below leaves every key unset instead of showing values
    // of an earlier version.
    cache.values = json::Value::object();
    cache.damaged = false;
    // Kept from the previous refresh so that a run of failed reads logs one error, not one per
    // look-up.
    const bool failedBefore = cache.unreadable;
    cache.unreadable = false;
    // A failed read is not cached: the next look-up reads again.
    auto readFailed = [&](const std::string& reason) {
        cache.loaded = false;
        cache.unreadable = true;
        if (!failedBefore)
            Logger::shared().error("The settings file " + mFile.string() + " could not be read (" + reason +
                                   "); every setting reads as unset and none is stored until it is read");
    };
    if (stamp.error != 0) return readFailed(std::generic_category().message(stamp.error));
    if (!stamp.exists) return;
    auto bytes = readFileCoordinated(mFile);
    if (!bytes) {
        // The file vanished after the stamp was taken; that counts as missing, not as a failed
        // read.
        if (bytes.error().code == ErrorCode::notFound) return;
        return readFailed(bytes.error().message);
    }
    auto document = Serialization::parseJson(*bytes);
    if (document && document->isObject()) {
        cache.values = std::move(*document);
        return;
    }
    // loaded stays true here, so the same damaged version is neither parsed nor logged again until
    // its stamp changes.
    cache.damaged = true;
    Logger::shared().error("The settings file " + mFile.string() +
                           " does not hold a JSON object; every setting reads as unset");
}

// The pointer leads into the cache and a later refresh or store may invalidate it, so callers copy
// what they need before they release mMutex. A JSON null counts as unset.
const json::Value* SettingsAppStore::lookUp(std::string_view key) const {
    refreshIfChanged();
    const json::Value* value = mCache->values.find(key);
    return value && !value->isNull() ? value : nullptr;
}

bool SettingsAppStore::boolForKey(std::string_view key) const {
    std::lock_guard lock(mMutex);
    const json::Value* value = lookUp(key);
    if (!value) return false;
    if (value->isBool()) return *value->toBool();
    if (value->isNumber()) {
        auto d = value->toDouble();
        return d && *d != 0;
    }
    if (value->isString()) {
        const std::string text = *value->toString();
        // The text "YES" gives true, while "on" and "1.0" give false, although the number 1.0
        // gives true above.
        return equalsIgnoringCase(text, "true") || equalsIgnoringCase(text, "yes") || text == "1";
    }
    return false;
}

std::optional<std::string> SettingsAppStore::stringForKey(std::string_view key) const {
    std::lock_guard lock(mMutex);
    const json::Value* value = lookUp(key);
    if (!value || !value->isString()) return std::nullopt;
    return *value->toString();
}

void SettingsAppStore::setBool(std::string_view key, bool value) { set(key, json::Value(value)); }

void SettingsAppStore::setString(std::string_view key, std::string_view value) { set(key, json::Value(value)); }

// Refreshes first, so the new value joins the file's current contents and the flags tested below
// describe the file as it is now.
void SettingsAppStore::set(std::string_view key, const json::Value& value) {
    std::lock_guard lock(mMutex);
    refreshIfChanged();
    Cache& cache = *mCache;
    if (cache.unreadable) {
        // Writing now would replace the user's file with this one key.
        Logger::shared().error("The setting " + std::string(key) + " was not stored: the settings file " +
                               mFile.string() + " could not be read");
        return;
    }
    if (cache.damaged) {
        // The user's text stays readable under another name instead of being replaced.
        auto moved = moveUnreadableFileAside(mFile);
        // If the move fails nothing is written, and damaged stays set so that the next store tries
        // the move again.
        if (!moved) {
            Logger::shared().error(moved.error().message + "; the setting " + std::string(key) + " was not stored");
            return;
        }
        Logger::shared().error("The unreadable settings file was moved to " + moved->string());
        cache.damaged = false;
    }
    // After a damaged file was moved aside, values is empty and the new file starts with just this
    // key.
    cache.values.set(key, value);
    auto bytes = Serialization::toBytes(cache.values);
    if (!bytes) return;
    const Status written = FileIO::safeWrite(*bytes, mFile);
    FileIO::printIfFailed(written);
    // The stamp of the file just written spares the next look-up from parsing the store's own
    // output.
    if (written) cache.stamp = stampOf(mFile);
}

}  // namespace pemlark
