/*
 * Reads a bundle's name and version from its information keys; the second name key is consulted
 * only when the first yields no value.
 */
#include "engine/foundation/BundleInfo.hpp"

#include "platform/system/Bundle.hpp"

namespace pemlark {

std::optional<std::string> displayName(const Bundle& bundle) {
    if (auto name = bundle.infoString("CFBundleDisplayName")) return name;
    return bundle.infoString("CFBundleName");
}

std::optional<std::string> shortVersion(const Bundle& bundle) { return bundle.infoString("CFBundleShortVersionString"); }

}  // namespace pemlark
