// The installed fonts listed as fontconfig's own tools list them, the faces a font file holds (as
// fc-query reads them, and nothing for files that hold no font), the monospaced system font as
// fc-match finds it, and the canonical composition that names are sorted in.
#include "platform/text/FontRegistry.hpp"
#include "platform/text/Normalization.hpp"
#include "platform/text/PlatformFont.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pemlark::text {
namespace {

// Has to be installed at this path: its faces are compared with literal names, and its bytes
// supply the truncated font. The path goes into a shell command unquoted, so it must stay free of
// spaces.
const std::filesystem::path DEJAVU_MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// Runs a shell command and returns its output without the empty lines. A failing command marks the
// test as failed but does not stop it, so callers still get whatever was printed.
std::vector<std::string> lines(const std::string& command) {
    std::string output;
    EXPECT_EQ(test::runShell(command, &output), 0) << command;
    std::vector<std::string> out;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// The first of the comma-separated values fc-list prints for one face.
std::string firstValue(const std::string& line) { return line.substr(0, line.find(',')); }

// Both lists are compared as sets because fc-list can print a name several times, for instance one
// family for each of its styles. The order is checked separately, and for the PostScript names
// only.
TEST(TextFontList, FamiliesAndPostScriptNamesAreFontconfigs) {
    std::set<std::string> families;
    for (const std::string& line : lines("fc-list : family")) families.insert(firstValue(line));
    const std::vector<std::string> listed = PlatformFont::familyNames();
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), families);

    std::set<std::string> postScript;
    for (const std::string& line : lines("fc-list : postscriptname")) {
        // fc-list prints this property as ":postscriptname=DejaVuSans", so the name starts after
        // the equals sign. Faces without a PostScript name leave nothing there and are dropped.
        const std::string name = line.substr(line.find('=') + 1);
        if (!name.empty()) postScript.insert(name);
    }
    const std::vector<std::string> names = PlatformFont::postScriptNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), postScript);
}

TEST(TextFontList, APostScriptNameGivesItsFamilyWithoutOpeningIt) {
    struct Case {
        const char* postScriptName;
        std::optional<std::string> family;
    };
    // The lookup is exact: the lower-case spelling of a listed name finds nothing, as do an empty
    // and an unknown name. The found cases need the DejaVu, Inter and Liberation fonts installed.
    const Case cases[] = {{"DejaVuSansMono-Bold", "DejaVu Sans Mono"}, {"Inter-ThinItalic", "Inter"},
                          {"LiberationSans", "Liberation Sans"},        {"dejavusansmono-bold", std::nullopt},
                          {"", std::nullopt},                           {"No-Such-Face", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(PlatformFont::familyNameOfFont(c.postScriptName), c.family) << c.postScriptName;
}

TEST(TextFontList, FacesOfAFamilyAreFcListsStyles) {
    for (const std::string family : {"Inter", "DejaVu Sans Mono"}) {
        // A multiset, so that two faces with the same style name must be matched by two faces on
        // the other side; a set would hide a missing or doubled one.
        std::multiset<std::string> styles;
        // The quotes keep a family with spaces, such as DejaVu Sans Mono, one argument. A line
        // like ":style=Bold,Negreta" is cut to "Bold,Negreta" and then to "Bold".
        for (const std::string& line : lines("fc-list " + test::shellQuoted(family) + " style"))
            styles.insert(firstValue(line.substr(line.find('=') + 1)));
        std::multiset<std::string> faces;
        for (const std::string& name : PlatformFont::fontNames(family)) {
            // Faces are opened by the names fontNames gives, so this also checks that those names
            // can be looked up. The size plays no part in what is compared.
            const auto font = PlatformFont::named(name, 16);
            ASSERT_TRUE(font) << name;
            EXPECT_EQ(font->familyName(), family);
            faces.insert(font->faceName());
        }
        EXPECT_EQ(faces, styles) << family;
    }
}

TEST(TextFontList, AFontFilesFacesAreWhatFcQueryReads) {
    // The index [0] takes the first of a property's values, and the doubled backslash leaves \n
    // for fc-query to turn into a line break. The faces are compared as vectors, so their order
    // counts too.
    const std::vector<std::string> queried =
        lines("fc-query --format '%{family[0]}|%{style[0]}|%{postscriptname}\\n' " + DEJAVU_MONO.string());
    std::vector<std::string> read;
    for (const FontFileFace& f : FontRegistry::facesInFile(DEJAVU_MONO))
        read.push_back(f.family + "|" + f.style + "|" + f.postScriptName);
    EXPECT_EQ(read, queried);
    // The literal also rules out both sides agreeing on an empty or wrong list.
    EXPECT_EQ(read, std::vector<std::string>{"DejaVu Sans Mono|Book|DejaVuSansMono"});
}

TEST(TextFontList, TheMonospacedSystemFontIsFcMatchsMonospaceFamily) {
    const std::vector<std::string> matched = lines("fc-match -f '%{family}\\n' monospace");
    // Stops here when nothing was printed, since front() of an empty vector is undefined.
    ASSERT_FALSE(matched.empty());
    const auto font = PlatformFont::monospacedSystemFont(20);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->familyName(), firstValue(matched.front()));
    EXPECT_EQ(font->pointSize(), 20);
    // Catches a fallback to the ordinary system font, which would still give a usable font.
    EXPECT_NE(font->familyName(), PlatformFont::systemFontFamily());
}

TEST(TextFontList, FilesWithoutAReadableFontHoldNoFaces) {
    pemlark::testing::TempDirectory dir;
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir.path() / name, std::ios::binary) << bytes;
        return dir.path() / name;
    };
    std::ifstream font(DEJAVU_MONO, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string whole((std::istreambuf_iterator<char>(font)), std::istreambuf_iterator<char>());
    const std::filesystem::path files[] = {
        write("notes.ttf", "not a font at all\n"),
        write("empty.otf", ""),
        write("truncated.ttf", whole.substr(0, 2000)),  // the tables' directory without the tables
        dir.path() / "missing.ttf",
        dir.path(),  // a folder
    };
    // Reading and registering must agree: a file that yields no faces is not registered either.
    for (const auto& file : files) {
        EXPECT_TRUE(FontRegistry::facesInFile(file).empty()) << file;
        EXPECT_FALSE(FontRegistry::registerFontsForProcess(file)) << file;
    }
}

TEST(TextFontList, CanonicalCompositionJoinsAccentsSoNamesSortAlike) {
    struct Case {
        std::string in, out;
    };
    // Lengths are in UTF-8 bytes: the first input shrinks from 6 to 5 and the last from 4 to 3.
    // Text already composed, plain ASCII and the empty string come back unchanged, so composing
    // twice does no harm.
    const Case cases[] = {{"Cafe\xCC\x81", "Caf\xC3\xA9"},  // e + combining acute → é
                          {"Caf\xC3\xA9", "Caf\xC3\xA9"},
                          {"Inter", "Inter"},
                          {"", ""},
                          {"A\xE2\x84\xAB", "A\xC3\x85"}};  // the angstrom sign is Å canonically
    for (const Case& c : cases) EXPECT_EQ(canonicallyComposed(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace pemlark::text
