// The test kit's fonts: a test program and the processes it starts read the kit's fontconfig
// configuration, which lists only the faces of the font packages the project installs and binds
// the generic names to them, so that neither another font package nor a user's fonts.conf moves
// a picture or a width.
#include "platform/text/PlatformFont.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pemlark::text::test_fonts {
namespace {

const std::vector<std::filesystem::path> KIT_FOLDERS = {
    "/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/liberation2", "/usr/share/fonts/opentype/inter",
    "/usr/share/fonts/truetype/wqy"};

std::vector<std::string> lines(const std::string& command) {
    std::string output;
    EXPECT_EQ(test::runShell(command, &output), 0) << command << "\n" << output;
    std::vector<std::string> out;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

std::string matchedFamily(const std::string& name, const std::string& environment = {}) {
    const std::vector<std::string> matched =
        lines(environment + " fc-match -f '%{family[0]}\\n' " + test::shellQuoted(name));
    return matched.empty() ? std::string() : matched.front();
}

TEST(TestFonts, TheProgramAndItsChildrenReadTheKitsConfiguration) {
    const char* file = std::getenv("FONTCONFIG_FILE");
    ASSERT_NE(file, nullptr);
    const std::filesystem::path kit(file);
    EXPECT_EQ(kit.filename(), "fonts.conf");
    EXPECT_EQ(kit.parent_path().filename(), "testkit");
    EXPECT_TRUE(std::filesystem::is_regular_file(kit)) << kit;
    EXPECT_EQ(lines("printf '%s\\n' \"$FONTCONFIG_FILE\""), std::vector<std::string>{kit.string()});
}

TEST(TestFonts, OnlyTheInstalledPackagesFacesAreListed) {
    std::set<std::filesystem::path> folders;
    for (const std::string& file : lines("fc-list -f '%{file}\\n'")) {
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        EXPECT_TRUE(std::count(KIT_FOLDERS.begin(), KIT_FOLDERS.end(), folder)) << file << " is not a test font";
        folders.insert(folder);
    }
    EXPECT_EQ(folders, std::set<std::filesystem::path>(KIT_FOLDERS.begin(), KIT_FOLDERS.end()))
        << "every folder the kit names holds faces";
}

TEST(TestFonts, NamesResolveToTheChosenFamilies) {
    struct Case {
        const char* name;
        const char* family;
    };
    const Case cases[] = {
        {"monospace", "DejaVu Sans Mono"}, {"sans-serif", "DejaVu Sans"},     {"serif", "DejaVu Serif"},
        {"mono", "DejaVu Sans Mono"},      {"Helvetica", "Liberation Sans"},  {"Courier New", "Liberation Mono"},
        {"Times", "Liberation Serif"},     {"Inter", "Inter"},                {"WenQuanYi Micro Hei", "WenQuanYi Micro Hei"},
        // Families the kit does not list, installed or not: sans-serif's.
        {"Noto Sans Mono", "DejaVu Sans"}, {"cursive", "DejaVu Sans"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchedFamily(c.name), c.family) << c.name;
    const auto mono = PlatformFont::monospacedSystemFont(12);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->familyName(), "DejaVu Sans Mono");
}

// A user's fonts.conf binding the generic names to other faces and adding a folder of its own is
// read by the machine's configuration, never by the kit's.
TEST(TestFonts, AUsersFontsConfChangesNoName) {
    pemlark::testing::TempDirectory home;
    const std::filesystem::path extra = home.path() / "extra-fonts";
    std::filesystem::create_directories(extra);
    std::filesystem::copy_file("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
                               extra / "Shadow-Mono.ttf");
    std::filesystem::create_directories(home.path() / "fontconfig");
    std::ofstream(home.path() / "fontconfig" / "fonts.conf")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n"
        << "  <dir>" << extra.string() << "</dir>\n"
        << "  <alias binding=\"strong\"><family>monospace</family><prefer><family>Liberation Mono</family></prefer></alias>\n"
        << "  <alias binding=\"strong\"><family>sans-serif</family><prefer><family>Liberation Mono</family></prefer></alias>\n"
        << "</fontconfig>\n";
    const std::string user = "XDG_CONFIG_HOME=" + test::shellQuoted(home.path().string());
    EXPECT_EQ(matchedFamily("monospace", user), "DejaVu Sans Mono");
    EXPECT_EQ(matchedFamily("sans-serif", user), "DejaVu Sans");
    EXPECT_TRUE(lines(user + " fc-list -f '%{file}\\n' | grep -F " + test::shellQuoted(extra.string()) + " || true").empty());
    // The machine's own configuration does read it: the file would shadow both names.
    const std::string machine = user + " FONTCONFIG_FILE=/etc/fonts/fonts.conf";
    EXPECT_EQ(matchedFamily("monospace", machine), "Liberation Mono");
    EXPECT_EQ(matchedFamily("sans-serif", machine), "Liberation Mono");
}

}  // namespace
}  // namespace pemlark::text::test_fonts
