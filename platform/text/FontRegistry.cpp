#include "platform/text/FontRegistry.hpp"
#include "platform/text/PlatformFont.hpp"

#include <fontconfig/fontconfig.h>
#include <fontconfig/fcfreetype.h>

#include <memory>

namespace pemlark::text {

namespace {

std::string firstString(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};

}  // namespace

std::vector<FontFileFace> FontRegistry::facesInFile(const std::filesystem::path& file) {
    std::vector<FontFileFace> faces;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return faces;
    const std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontSetCreate());
    if (!set) return faces;
    int count = 0;
    // Index -1 with a set: every face and named instance of the file, read by FreeType.
    FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(file.c_str()), static_cast<unsigned>(-1), nullptr, &count, set.get());
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcBool variable = FcFalse;
        if (FcPatternGetBool(p, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) continue;
        FontFileFace face{firstString(p, FC_FAMILY), firstString(p, FC_STYLE), firstString(p, FC_POSTSCRIPT_NAME)};
        if (!face.family.empty()) faces.push_back(std::move(face));
    }
    return faces;
}

bool FontRegistry::registerFontsForProcess(const std::filesystem::path& file) {
    // fontconfig takes a folder as well and reports it added, fonts or not.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    // The application font set of the current configuration, which every later match consults.
    const bool added = FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8*>(file.c_str())) == FcTrue;
    if (added) PlatformFont::invalidateInstalledFonts();
    return added;
}

}  // namespace pemlark::text
