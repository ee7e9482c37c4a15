#pragma once
// Installed fonts found by name, by family with weight and slant, or as the system font at a
// weight, each at a point size, with their names and metrics. Faces come from fontconfig and are
// read by FreeType. The fonts list "Fonts.json" of the main bundle names aliases (a requested
// name that stands for an installed family) and the system font's family. Any thread.
#include "platform/text/Line.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::text {

// The weight trait's scale: −1 (lightest) to 1 (heaviest), regular 0. Nine named points.
namespace FontWeightTrait {
inline constexpr double ultraLight = -0.8;
inline constexpr double thin = -0.6;
inline constexpr double light = -0.4;
inline constexpr double regular = 0;
inline constexpr double medium = 0.23;
inline constexpr double semibold = 0.3;
inline constexpr double bold = 0.4;
inline constexpr double heavy = 0.56;
inline constexpr double black = 0.62;
}  // namespace FontWeightTrait

// Symbolic traits, combinable as bits.
enum FontSymbolicTrait : uint32_t { fontTraitItalic = 1, fontTraitBold = 2 };

class PlatformFont {
public:
    // The upright face of fontconfig's monospace family nearest to the weight trait; the system
    // font when no monospaced family is installed.
    static std::shared_ptr<const PlatformFont> monospacedSystemFont(double size, double weight = FontWeightTrait::regular);
    // The installed face whose PostScript or full name is name, or the regular upright face of
    // the family of that name (aliases applied); none when no installed font has it.
    static std::shared_ptr<const PlatformFont> named(std::string_view name, double size);
    // The system font's upright face nearest to the weight trait; none only when no font at all
    // is installed.
    static std::shared_ptr<const PlatformFont> systemFont(double size, double weight = FontWeightTrait::regular);
    // The face of the family (aliases applied) nearest to the weight trait, italic when asked and
    // the family has one; none when no installed family has that name.
    static std::shared_ptr<const PlatformFont> matching(std::string_view family, double weight, bool italic,
                                                        double size);

    // The installed families, each once (its first name), sorted.
    [[nodiscard]] static std::vector<std::string> familyNames();
    // The PostScript names of the family's faces (aliases applied), lightest first and each
    // upright face before its italic; empty when no installed family has that name.
    [[nodiscard]] static std::vector<std::string> fontNames(std::string_view family);
    // The PostScript name of every installed face, each once, sorted; names of hidden faces
    // (a leading ".") are listed like any other.
    [[nodiscard]] static std::vector<std::string> postScriptNames();
    // The family (its first name) of the installed face with that PostScript name; none when no
    // installed face has it. Reads the list only: no face is opened.
    [[nodiscard]] static std::optional<std::string> familyNameOfFont(std::string_view postScriptName);

    // The same face at another size; sizes that are not positive and finite become 0.01.
    [[nodiscard]] std::shared_ptr<const PlatformFont> withSize(double size) const;
    // The face of this family with the symbolic traits added (italic: the italic face; bold: at
    // least bold weight), at this size; none when the family has no such face.
    [[nodiscard]] std::shared_ptr<const PlatformFont> withSymbolicTraits(uint32_t traits) const;

    [[nodiscard]] const std::string& familyName() const { return mFamily; }
    [[nodiscard]] const std::string& faceName() const { return mStyle; }  // "Bold Italic"
    [[nodiscard]] const std::string& fontName() const { return mFontName; }  // the PostScript name
    [[nodiscard]] double pointSize() const { return mSize; }
    // The face's weight class on the weight trait's scale, between the named points linearly.
    [[nodiscard]] double weightTrait() const;
    [[nodiscard]] bool isItalic() const { return mFace->metrics().italic; }

    // Metrics at the point size: ascender positive, descender negative.
    [[nodiscard]] double ascender() const;
    [[nodiscard]] double descender() const;
    [[nodiscard]] double capHeight() const;
    [[nodiscard]] double leading() const;

    [[nodiscard]] const std::shared_ptr<const FontFace>& face() const { return mFace; }
    // Whether the face has a glyph for every character of the UTF-8 text other than white space
    // and controls: a name drawn in a face without them shows boxes or nothing.
    [[nodiscard]] bool hasGlyphsFor(std::string_view text) const;

    PlatformFont(std::shared_ptr<const FontFace> face, std::string family, std::string style, std::string fontName,
                 double size);

    // Forgets the installed fonts read so far (after fonts are registered for the process).
    static void invalidateInstalledFonts();
    // The family the system font comes from (the fonts list's, else fontconfig's "sans-serif").
    static std::string systemFontFamily();

private:
    std::shared_ptr<const FontFace> mFace;
    std::string mFamily, mStyle, mFontName;
    double mSize;
};

// The weight trait of an OpenType weight class (100 thin … 900 black).
[[nodiscard]] double weightTraitOfWeightClass(int weightClass);

}  // namespace pemlark::text
