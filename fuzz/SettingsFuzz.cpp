// libFuzzer target: the settings file of the settings store, read on the store's first look-up
// and again after a change of the file. Reads never fail, and a value set is read back.
#include "fuzz/FuzzSupport.hpp"

#include "engine/core/SettingsAppStore.hpp"

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* NAME = "settings";
    const auto file = fuzz::scratchFolder() / "settings" / "settings.json";
    std::filesystem::remove_all(file.parent_path());
    fuzz::writeFile(file, fuzz::bytesOf(data, size));
    SettingsAppStore store(file);
    for (const char* key : {"a", "enabled", "name", ""}) {
        (void)store.boolForKey(key);
        (void)store.stringForKey(key);
    }
    store.setString("name", "value");
    fuzz::require(store.stringForKey("name") == "value", NAME, "a value set is not read back");
    return 0;
}
