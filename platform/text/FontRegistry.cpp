#include "platform/text/FontRegistry.hpp"
#include "platform/text/PlatformFont.hpp"

#include <fontconfig/fontconfig.h>

namespace pemlark::text {

bool FontRegistry::registerFontsForProcess(const std::filesystem::path& file) {
    // The application font set of the current configuration, which every later match consults.
    const bool added = FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
    if (added) PlatformFont::invalidateInstalledFonts();
    return added;
}

}  // namespace pemlark::text
