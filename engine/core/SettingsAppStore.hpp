#pragma once
// The key-value store of the settings that the user sets outside the app: one JSON object in a
// file, by default "flickmoth/settings.json" in the user's config folder. The parsed object is
// cached and read again only when the file's modification time or size changes, so a hand edit
// takes effect at the next read. Writes keep the keys the app does not know and replace the file
// atomically; a file that is not a JSON object is read as empty and moved aside before the first
// write. A file that exists but cannot be read (no free descriptor, EIO, EACCES) reads as empty,
// is logged, is read again at the next look-up and is never written over until it is read. Any
// thread.
#include "platform/json/Forward.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace pemlark {

class SettingsAppStore {
public:
    explicit SettingsAppStore(std::filesystem::path file);
    ~SettingsAppStore();
    SettingsAppStore(const SettingsAppStore&) = delete;
    SettingsAppStore& operator=(const SettingsAppStore&) = delete;

    // userConfigDirectory() / "flickmoth" / "settings.json".
    static std::filesystem::path defaultFile();
    // The store of defaultFile(), made on first use.
    static const std::shared_ptr<SettingsAppStore>& standard();

    [[nodiscard]] const std::filesystem::path& file() const { return mFile; }

    // true for a JSON true, a non-zero number, or the text "true", "yes" or "1" (any letter case);
    // false for everything else, an unset key included.
    [[nodiscard]] bool boolForKey(std::string_view key) const;
    // The text under key; none when unset or not a text.
    [[nodiscard]] std::optional<std::string> stringForKey(std::string_view key) const;

    void setBool(std::string_view key, bool value);
    void setString(std::string_view key, std::string_view value);

private:
    struct Cache;
    // The value under key from a current cache; null when unset. Called with mMutex held.
    const json::Value* lookUp(std::string_view key) const;
    void refreshIfChanged() const;
    void set(std::string_view key, const json::Value& value);

    std::filesystem::path mFile;
    mutable std::mutex mMutex;
    std::unique_ptr<Cache> mCache;  // guarded by mMutex (refreshed by const reads)
};

}  // namespace pemlark
