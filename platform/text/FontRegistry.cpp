#include "platform/text/FontRegistry.hpp"

#include <fontconfig/fontconfig.h>

namespace pemlark::text {

bool FontRegistry::registerFontsForProcess(const std::filesystem::path& file) {
    // The application font set of the current configuration, which every later match consults.
    return FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
}

}  // namespace pemlark::text
