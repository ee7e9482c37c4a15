/*
 * Finds installed fonts by name, family, weight and slant, and pairs the opened face with a size.
 * One process-wide Catalog holds the faces fontconfig lists, the aliases and system family, and
 * the faces already opened. Lookups lock it, call readIfNeeded and then search; pointers and views
 * into it are used only while the lock is held. Invalidation merely marks the list stale, so the
 * next lookup reads it again. A finished PlatformFont keeps its own reference to its face and
 * scales the face's design metrics to its size.
 */
#include "platform/text/PlatformFont.hpp"

#include "platform/json/Json.hpp"
#include "platform/system/Bundle.hpp"

#include <fontconfig/fontconfig.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <tuple>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace pemlark::text {

namespace {

// Folds only A to Z. Other bytes must be equal, so accented letters that differ in case do not
// match.
bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// One installed face as fontconfig lists it.
struct InstalledFace {
    std::filesystem::path file;
    int64_t index = 0;
    // A listed face has at least one family, since listInstalledFaces drops the others; callers
    // use families.front() unchecked. Styles and full names may be empty.
    std::vector<std::string> families, styles, fullNames;
    std::string postscriptName;
    double weight = 0;  // weight trait
    bool italic = false;
    bool type1 = false;  // a Type 1 file: no OpenType tables, so no kerning or ligatures
};

std::vector<std::string> stringsOf(FcPattern* pattern, const char* object) {
    std::vector<std::string> values;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
        values.emplace_back(reinterpret_cast<const char*>(value));
    return values;
}

std::vector<InstalledFace> listInstalledFaces() {
    std::vector<InstalledFace> faces;
    FcPattern* all = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME,
                                            FC_WEIGHT, FC_SLANT, FC_VARIABLE, FC_FONTFORMAT, nullptr);
    // The empty pattern matches every font, and the null configuration is the current one,
    // including fonts registered for this process. A failed allocation gives an empty list.
    FcFontSet* set = all && objects ? FcFontList(nullptr, all, objects) : nullptr;
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* p = set->fonts[i];
        FcBool variable = FcFalse;
        // The entry for a variable font's whole range stands for no single weight. Its named
        // instances are entries of their own and stay.
        if (FcPatternGetBool(p, FC_VARIABLE, 0, &variable) == FcResultMatch && variable) continue;
        FcChar8* file = nullptr;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
        InstalledFace face;
        face.file = reinterpret_cast<const char*>(file);
        int index = 0;
        // For a named instance fontconfig puts the instance number above the low 16 bits, the form
        // FreeType also takes: 131072 (2 * 65536) is the second instance of face 0.
        if (FcPatternGetInteger(p, FC_INDEX, 0, &index) == FcResultMatch) face.index = index;
        face.families = stringsOf(p, FC_FAMILY);
        face.styles = stringsOf(p, FC_STYLE);
        face.fullNames = stringsOf(p, FC_FULLNAME);
        const std::vector<std::string> ps = stringsOf(p, FC_POSTSCRIPT_NAME);
        if (!ps.empty()) face.postscriptName = ps.front();
        double weight = FC_WEIGHT_REGULAR;
        FcPatternGetDouble(p, FC_WEIGHT, 0, &weight);
        // Goes from fontconfig's weight scale to the OpenType class to the trait: FC_WEIGHT_BOLD
        // becomes 700, then FontWeightTrait::bold. A face without a weight keeps the regular value
        // set above.
        face.weight = weightTraitOfWeightClass(int(std::lround(FcWeightToOpenTypeDouble(weight))));
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        face.italic = slant != FC_SLANT_ROMAN;
        const std::vector<std::string> format = stringsOf(p, FC_FONTFORMAT);
        face.type1 = !format.empty() && format.front() == "Type 1";
        if (!face.families.empty()) faces.push_back(std::move(face));
    }
    // The set owns the patterns and their strings, so it may go only now that every string has
    // been copied.
    if (set) FcFontSetDestroy(set);
    if (objects) FcObjectSetDestroy(objects);
    if (all) FcPatternDestroy(all);
    // A stable order whatever fontconfig's: the same request always finds the same face. Of a face
    // installed twice (the Type 1 and OpenType files of one font), the OpenType one comes first.
    std::sort(faces.begin(), faces.end(), [](const InstalledFace& a, const InstalledFace& b) {
        return std::tuple(a.type1, a.file, a.index) < std::tuple(b.type1, b.file, b.index);
    });
    return faces;
}

// The fonts list of the main bundle.
struct FontsList {
    std::vector<std::pair<std::string, std::string>> aliases;  // requested name, installed family
    std::string systemFamily;                                   // empty: fontconfig's sans-serif
};

// A missing or unparsable file gives an empty list. An alias whose value does not convert to a
// string is skipped and the others stay.
FontsList readFontsList() {
    FontsList list;
    const std::optional<std::filesystem::path> path = Bundle::main().path("Fonts", "json");
    if (!path) return list;
    std::ifstream in(*path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    Result<json::Value> document = json::parse(text.str());
    if (!document) return list;
    if (const json::Value* aliases = document->find("aliases"))
        for (const json::Member& m : aliases->members())
            if (Result<std::string> family = m.second.toString()) list.aliases.emplace_back(m.first, *family);
    if (const json::Value* system = document->find("systemFont"))
        if (Result<std::string> family = system->toString()) list.systemFamily = *family;
    return list;
}

// The family fontconfig substitutes for a generic name ("sans-serif", "monospace").
std::string fontconfigFamily(const char* generic) {
    std::string family;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(generic));
    if (!pattern) return family;
    // Both substitutions must come before the match: the configuration's rules turn the generic
    // name into real families, and the defaults fill in what the pattern leaves unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
        FcChar8* value = nullptr;
        if (FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
            family = reinterpret_cast<const char*>(value);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return family;
}

struct Catalog {
    std::mutex mutex;
    bool read = false;
    std::vector<InstalledFace> faces;
    FontsList list;
    std::string systemFamily;
    std::string monospacedFamily;  // empty: fontconfig knows none
    // Keyed by file and index, without the size, so all sizes of a font share one FontFace.
    // Reading the list again does not clear it.
    std::map<std::pair<std::filesystem::path, int64_t>, std::shared_ptr<const FontFace>> opened;

    // The caller holds the mutex. The Fonts list comes before systemFamily, which depends on it,
    // and read is set last, so an exception on the way leaves the next call to start over.
    void readIfNeeded() {
        if (read) return;
        faces = listInstalledFaces();
        list = readFontsList();
        systemFamily = list.systemFamily.empty() ? fontconfigFamily("sans-serif") : list.systemFamily;
        monospacedFamily = fontconfigFamily("monospace");
        read = true;
    }

    // Follows one step only: an alias that names another alias is not resolved further. The view
    // points into the list or at the caller's own text, so it must not outlive either.
    std::string_view resolveAlias(std::string_view name) const {
        for (const auto& [alias, family] : list.aliases)
            if (sameNameIgnoringCase(alias, name)) return family;
        return name;
    }

    static bool hasFamily(const InstalledFace& face, std::string_view family) {
        return std::any_of(face.families.begin(), face.families.end(),
                           [&](const std::string& f) { return sameNameIgnoringCase(f, family); });
    }

    // The face of the family nearest to the weight; a face of the other slant only when allowed.
    const InstalledFace* nearest(std::string_view family, double weight, bool italic, bool slantRequired) const {
        const InstalledFace* best = nullptr;
        double bestScore = 0;
        for (const InstalledFace& face : faces) {
            if (!hasFamily(face, family)) continue;
            if (slantRequired && face.italic != italic) continue;
            // The wrong slant costs 10 on top of the weight gap: a face of the right slant 0.3
            // away scores 0.3, one of the exact weight but the other slant scores 10.
            const double score = (face.italic != italic ? 10.0 : 0.0) + std::abs(face.weight - weight);
            // Strictly less, so on a tie the face earlier in the sorted list wins, an OpenType
            // file before a Type 1 one.
            if (!best || score < bestScore) best = &face, bestScore = score;
        }
        return best;
    }

    std::shared_ptr<const PlatformFont> make(const InstalledFace& installed, double size) {
        // Creates an empty slot on first use, and the reference fills it in place. When opening
        // fails the slot stays null, so a later request tries the file again.
        std::shared_ptr<const FontFace>& face = opened[{installed.file, installed.index}];
        if (!face) {
            Result<std::shared_ptr<const FontFace>> r = FontFace::open(installed.file, installed.index);
            if (!r) return nullptr;
            face = *r;
        }
        return std::make_shared<const PlatformFont>(face, installed.families.front(),
                                                    installed.styles.empty() ? "Regular" : installed.styles.front(),
                                                    installed.postscriptName, size);
    }
};

Catalog& catalog() {
    static Catalog* shared = new Catalog;
    return *shared;
}

// Infinity, NaN, zero and negative sizes all become 0.01, while a finite 50000 becomes 16384.
double usableSize(double size) {
    // FreeType takes sizes in 26.6 fixed point of at most 16 bits of whole pixels.
    if (!std::isfinite(size) || size < 0.01) return 0.01;
    return std::min(size, 16384.0);
}

}  // namespace

// Maps classes 100 to 900 onto positions 0 to 8 and interpolates between the named weights: 650
// gives position 5.5, halfway from semibold to bold. Classes below 100 count as 100, those above
// 900 as 900.
double weightTraitOfWeightClass(int weightClass) {
    static constexpr std::array<double, 9> POINTS{FontWeightTrait::ultraLight, FontWeightTrait::thin,
                                                  FontWeightTrait::light,      FontWeightTrait::regular,
                                                  FontWeightTrait::medium,     FontWeightTrait::semibold,
                                                  FontWeightTrait::bold,       FontWeightTrait::heavy,
                                                  FontWeightTrait::black};
    const double position = std::clamp(weightClass / 100.0 - 1.0, 0.0, 8.0);
    const auto below = size_t(std::floor(position));
    if (below >= 8) return POINTS[8];
    const double t = position - double(below);
    return POINTS[below] + (POINTS[below + 1] - POINTS[below]) * t;
}

PlatformFont::PlatformFont(std::shared_ptr<const FontFace> face, std::string family, std::string style,
                           std::string fontName, double size)
    : mFace(std::move(face)),
      mFamily(std::move(family)),
      mStyle(std::move(style)),
      mFontName(std::move(fontName)),
      mSize(usableSize(size)) {}

// Looks for a face by PostScript or full name through the whole list before it takes the name as a
// family. The first face with the name decides: if its file cannot be opened the result is null,
// without a try at the family.
std::shared_ptr<const PlatformFont> PlatformFont::named(std::string_view name, double size) {
    Catalog& c = catalog();
    std::lock_guard lock(c.mutex);
    c.readIfNeeded();
    const std::string_view requested = c.resolveAlias(name);
    for (const InstalledFace& face : c.faces) {
        const bool byName = sameNameIgnoringCase(face.postscriptName, requested) ||
                            std::any_of(face.fullNames.begin(), face.fullNames.end(),
                                        [&](const std::string& n) { return sameNameIgnoringCase(n, requested); });
        if (byName) return c.make(face, size);
    }
    // The slant is only preferred here, so a family with nothing but italic faces still gives one.
    if (const InstalledFace* face = c.nearest(requested, FontWeightTrait::regular, false, false))
        return c.make(*face, size);
    return nullptr;
}

std::vector<std::string> PlatformFont::familyNames() {
    Catalog& c = catalog();
    std::lock_guard lock(c.mutex);
    c.readIfNeeded();
    std::vector<std::string> names;
    // Only the first name of each family is listed; lookups also accept its other names.
    for (const InstalledFace& face : c.faces) names.push_back(face.families.front());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

std::vector<std::string> PlatformFont::fontNames(std::string_view family) {
    Catalog& c = catalog();
    std::lock_guard lock(c.mutex);
    c.readIfNeeded();
    const std::string_view requested = c.resolveAlias(family);
    std::vector<const InstalledFace*> faces;
    for (const InstalledFace& face : c.faces)
        if (!face.postscriptName.empty() &&
            std::any_of(face.families.begin(), face.families.end(),
                        [&](const std::string& f) { return sameNameIgnoringCase(f, requested); }))
            faces.push_back(&face);
    std::stable_sort(faces.begin(), faces.end(), [](const InstalledFace* a, const InstalledFace* b) {
        return std::tuple(a->weight, a->italic, a->postscriptName) < std::tuple(b->weight, b->italic, b->postscriptName);
    });
    std::vector<std::string> names;
    // Faces that share a PostScript name may differ in weight and so lie apart after the sort.
    // Searching the result removes them and keeps the light-to-heavy order.
    for (const InstalledFace* f : faces)
        if (std::find(names.begin(), names.end(), f->postscriptName) == names.end()) names.push_back(f->postscriptName);
    return names;
}

std::vector<std::string> PlatformFont::postScriptNames() {
    Catalog& c = catalog();
    std::lock_guard lock(c.mutex);
    c.readIfNeeded();
    std::vector<std::string> names;
    for (const InstalledFace& face : c.faces)
        if (!face.postscriptName.empty()) names.push_back(face.postscriptName);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// Compares exactly, case included, unlike named().
std::optional<std::string> PlatformFont::familyNameOfFont(std::string_view postScriptName) {
    Catalog& c = catalog();
    std::lock_guard lock(c.mutex);
    c.readIfNeeded();
    for (const InstalledFace& face : c.faces)
        if (face.postscriptName == postScriptName) return face.families.front();
    return std::nullopt;
}

std::shared_ptr<const PlatformFont> PlatformFont::matching(std::string_view family, double weight, bool italic,
                                                           double size) {
    Catalog& c = catalog();
    std::lock_guard lock(c.mutex);
    c.readIfNeeded();
    const InstalledFace* face = c.nearest(c.resolveAlias(family), weight, italic, false);
    return face ? c.make(*face, size) : nullptr;
}

std::shared_ptr<const PlatformFont> PlatformFont::systemFont(double size, double weight) {
    Catalog& c = catalog();
    std::lock_guard lock(c.mutex);
    c.readIfNeeded();
    const InstalledFace* face = c.nearest(c.systemFamily, weight, false, false);
    // The system family may not be installed, as when the Fonts list names one this machine lacks;
    // the first listed face then stands in.
    if (!face && !c.faces.empty()) face = &c.faces.front();
    return face ? c.make(*face, size) : nullptr;
}

std::shared_ptr<const PlatformFont> PlatformFont::monospacedSystemFont(double size, double weight) {
    {
        Catalog& c = catalog();
        std::lock_guard lock(c.mutex);
        c.readIfNeeded();
        if (const InstalledFace* face = c.monospacedFamily.empty() ? nullptr : c.nearest(c.monospacedFamily, weight, false, false))
            return c.make(*face, size);
    }
    // Reached only after the block above has released the mutex, which systemFont() locks again;
    // calling it inside would deadlock.
    return systemFont(size, weight);
}

std::shared_ptr<const PlatformFont> PlatformFont::withSize(double size) const {
    return std::make_shared<const PlatformFont>(mFace, mFamily, mStyle, mFontName, size);
}

// Traits are only added: an italic font stays italic and a heavier one is not made lighter by
// bold. mFamily is already an installed name, so it needs no alias lookup.
std::shared_ptr<const PlatformFont> PlatformFont::withSymbolicTraits(uint32_t traits) const {
    const bool italic = (traits & fontTraitItalic) != 0 || isItalic();
    double weight = weightTrait();
    if (traits & fontTraitBold) weight = std::max(weight, FontWeightTrait::bold);
    Catalog& c = catalog();
    std::lock_guard lock(c.mutex);
    c.readIfNeeded();
    const InstalledFace* face = c.nearest(mFamily, weight, italic, true);
    // The slant is required but the weight is merely nearest, so bold is checked again: a family
    // with only regular and semibold offers semibold, which is refused. The margin of 0.005 admits
    // a face just under bold.
    if (!face || ((traits & fontTraitBold) && face->weight < FontWeightTrait::bold - 0.005)) return nullptr;
    return c.make(*face, mSize);
}

// True for empty text. U8_NEXT moves i past each code point and gives a negative value for invalid
// UTF-8, which counts as not covered. White space and control characters need no glyph.
bool PlatformFont::hasGlyphsFor(std::string_view text) const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = int32_t(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
        if (u_isUWhiteSpace(c) || u_iscntrl(c)) continue;
        if (mFace->glyphIndex(char32_t(c)) == 0) return false;
    }
    return true;
}

double PlatformFont::weightTrait() const { return weightTraitOfWeightClass(mFace->metrics().weightClass); }

// An ascender of 900 in 1000 units per em is 18 at size 20. unitsPerEm is not 0, because metricsOf
// keeps 1000 when the face gives no positive value.
double PlatformFont::ascender() const { return mFace->metrics().ascender * mSize / mFace->metrics().unitsPerEm; }
double PlatformFont::descender() const { return mFace->metrics().descender * mSize / mFace->metrics().unitsPerEm; }
double PlatformFont::capHeight() const { return mFace->metrics().capHeight * mSize / mFace->metrics().unitsPerEm; }
double PlatformFont::leading() const { return mFace->metrics().lineGap * mSize / mFace->metrics().unitsPerEm; }

// Fonts already handed out are unaffected, as they hold their own face.
void PlatformFont::invalidateInstalledFonts() {
    Catalog& c = catalog();
    std::lock_guard lock(c.mutex);
    c.read = false;
}

// May name a family that is not installed, in which case systemFont() uses a face of another one.
std::string PlatformFont::systemFontFamily() {
    Catalog& c = catalog();
    std::lock_guard lock(c.mutex);
    c.readIfNeeded();
    return c.systemFamily;
}

}  // namespace pemlark::text
