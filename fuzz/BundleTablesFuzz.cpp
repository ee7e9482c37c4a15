// libFuzzer target: a bundle's information table and strings table, the input split between
// the two files. A damaged table reads as empty; look-ups never fail.
#include "fuzz/FuzzSupport.hpp"

#include "platform/system/Bundle.hpp"

#include <algorithm>

using namespace pemlark;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const size_t split = std::min(size_t(in.byte()) * 4, in.rest().size());
    const std::span<const std::byte> rest = in.rest();
    const auto root = fuzz::scratchFolder() / "bundle";
    std::filesystem::remove_all(root);
    fuzz::writeFile(root / "Info.json", rest.first(split));
    fuzz::writeFile(root / "localization" / "de.json", rest.subspan(split));
    const Bundle bundle(root, {"de"});
    (void)bundle.identifier();
    (void)bundle.infoString("CFBundleShortVersionString");
    (void)bundle.hasLocalization("de");
    for (const char* key : {"a", "Cancel", ""})
        (void)bundle.localizedString(key, "de");
    return 0;
}
