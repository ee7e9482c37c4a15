// SVG drawing against rsvg-convert: icons of the desktop's theme and of the bundle, and documents
// of each paint, spread, stroke and clip, drawn at several sizes by both and compared with
// ImageMagick (pixels that differ by more than the fuzz, as a share of all).
#include "engine/support/SvgDraw.hpp"

#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "platform/system/Bundle.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using pemlark::test::runShell;
using pemlark::test::shellQuoted;

// A file that can't be opened gives an empty string, not an error. Binary mode keeps the bytes as
// they are on disk.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The span points into text and copies nothing, so the string has to outlive it. A temporary made
// in the call's argument lasts until the end of the whole expression, which is long enough for the
// calls below.
std::span<const std::byte> bytes(const std::string& text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

class SvgDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both programs are needed, since differingShare draws with the first and compares with
        // the second; the && makes the check fail if either is absent.
        if (runShell("command -v rsvg-convert && command -v compare") != 0) PEMLARK_MISSING() << "rsvg-convert or ImageMagick missing";
        std::string pattern = (std::filesystem::temp_directory_path() / "pemlark-svgdraw-XXXXXX").string();
        // mkdtemp replaces the six X characters in place and creates the folder, so the string
        // must be writable and mDir can take the name only afterwards. A folder of its own keeps
        // concurrent runs apart.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        mDir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // GoogleTest calls TearDown even when SetUp stopped early, and then mDir is still empty.
        // The error_code overload reports a failed removal without throwing.
        if (!mDir.empty()) std::filesystem::remove_all(mDir, ec);
    }

    // The share (0 to 1) of pixels that differ by more than the fuzz between our drawing of the
    // document at size × size and rsvg-convert's.
    double differingShare(const std::string& name, const std::string& svg, int size, int fuzzPercent = 10) {
        // The name becomes part of three file names directly under mDir, so it must not contain a
        // slash. Using a name again overwrites the earlier files.
        const auto source = mDir / (name + ".svg");
        // The temporary stream closes at the end of this statement, so the document is fully
        // written before rsvg-convert opens it.
        std::ofstream(source, std::ios::binary) << svg;
        auto ours = pemlark::svg::rasterize(bytes(svg), size, size);
        EXPECT_TRUE(ours.ok()) << name;
        // EXPECT_TRUE lets the function run on, so this return keeps the missing image from being
        // used. A share of 1 means that every pixel differs, which also fails the caller's limit.
        if (!ours.ok()) return 1;
        auto png = pemlark::image::encodePNG(*ours);
        EXPECT_TRUE(png.ok());
        const auto oursFile = mDir / (name + "-ours.png");
        std::ofstream(oursFile, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        const auto theirs = mDir / (name + "-rsvg.png");
        std::string out;
        EXPECT_EQ(runShell("rsvg-convert -w " + std::to_string(size) + " -h " + std::to_string(size) + " " +
                               shellQuoted(source.string()) + " -o " + shellQuoted(theirs.string()),
                           &out),
                  0)
            << out;
        // AE prints the count of differing pixels on standard error; exit 1 means "they differ".
        const int status = runShell("compare -metric AE -fuzz " + std::to_string(fuzzPercent) + "% png32:" +
                                        shellQuoted(oursFile.string()) + " png32:" + shellQuoted(theirs.string()) + " null:",
                                    &out);
        // A status above 1 means that the comparison itself failed. Without this check an error
        // text with no leading number would be read as 0 below and pass for a perfect match.
        EXPECT_LE(status, 1) << out;
        // strtod reads the leading number and ignores whatever follows it.
        const double differing = std::strtod(out.c_str(), nullptr);
        // At size 24 there are 576 pixels: 5 differing ones give 0.0087 and pass a limit of 0.01,
        // while 6 give 0.0104 and fail.
        return differing / double(size * size);
    }

    // Empty until SetUp has created the folder; TearDown relies on that.
    std::filesystem::path mDir;
};

constexpr const char* ADWAITA = "/usr/share/icons/Adwaita/scalable";

TEST_F(SvgDrawTest, ThemeIconsMatchRsvgAtEverySize) {
    const char* icons[] = {"actions/list-add-symbolic.svg",     "actions/edit-find-symbolic.svg",
                           "emblems/emblem-system-symbolic.svg", "actions/view-dual-symbolic.svg",
                           "places/user-trash-symbolic.svg",     "actions/media-playback-start-symbolic.svg",
                           "actions/edit-undo-symbolic.svg",     "places/folder-symbolic.svg"};
    int checked = 0;
    for (const char* icon : icons) {
        const auto path = std::filesystem::path(ADWAITA) / icon;
        // The set of installed icons can vary, so an absent one is passed over and doesn't count
        // as checked.
        if (!std::filesystem::exists(path)) continue;
        ++checked;
        const std::string svg = readText(path);
        for (int size : {16, 32, 48, 96}) {
            // The stem drops folder and extension, so the name has no slash:
            // actions/list-add-symbolic.svg at 16 becomes list-add-symbolic-16.
            const double share = differingShare(path.stem().string() + "-" + std::to_string(size), svg, size);
            // The limit is a share, so the pixels allowed grow with the area: 2 of 256 at size 16,
            // but 92 of 9216 at size 96.
            EXPECT_LE(share, 0.01) << icon << " at " << size;
        }
    }
    // Without this the test would pass without having compared anything.
    if (checked == 0) PEMLARK_MISSING() << "Adwaita is not installed";
}

TEST_F(SvgDrawTest, BundleIconsMatchRsvg) {
    const auto folder = pemlark::Bundle::main().resourcePath() / "icons";
    int checked = 0;
    // This constructor throws if the folder doesn't exist, so a missing icon folder fails the test
    // and can't pass as an empty one.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() != ".svg") continue;
        ++checked;
        const std::string svg = readText(entry.path());
        // The path relative to the icon folder is kept, not just the file name, so that icons of
        // the same name in different folders get separate output files.
        const std::string name = std::filesystem::relative(entry.path(), folder).replace_extension().string();
        std::string flat = name;
        // The scratch folder has no subfolders, so a slash would name a folder that isn't there
        // and the files could not be written. A path such as a/b.svg becomes a_b, then a_b16 for
        // size 16.
        std::replace(flat.begin(), flat.end(), '/', '_');
        for (int size : {16, 34, 64})
            EXPECT_LE(differingShare(flat + std::to_string(size), svg, size), 0.01) << entry.path();
    }
    // The loop alone would pass with no icons found; at least 101 must have been compared.
    EXPECT_GT(checked, 100) << "the icons of every folder";
}

// The name goes into the output file names and the failure message, so it should be distinct and
// free of slashes.
struct Case {
    const char* name;
    // Either the content of a document or a whole svg element. The raw strings need their own
    // delimiter because url(#g) followed by a quote would end a plain one.
    const char* body;
};

// Documents of 100 × 100 user units, one feature each.
const Case CASES[] = {
    {"solid", R"svg(<rect x="10" y="10" width="80" height="60" rx="12" fill="#3a7bd5"/>)svg"},
    {"evenodd", R"svg(<path fill-rule="evenodd" fill="#222" d="M10 10 H90 V90 H10 Z M30 30 H70 V70 H30 Z"/>)svg"},
    {"nonzero", R"svg(<path fill="#222" d="M10 10 H90 V90 H10 Z M30 30 H70 V70 H30 Z"/>)svg"},
    {"linear-pad", R"svg(<defs><linearGradient id="g" x1="0.2" y1="0" x2="0.8" y2="0"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/></linearGradient></defs><rect width="100" height="100" fill="url(#g)"/>)svg"},
    {"linear-diagonal", R"svg(<defs><linearGradient id="g" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="100" y2="60"><stop offset="0" stop-color="#ff0"/><stop offset="0.5" stop-color="#0a0"/><stop offset="1" stop-color="#008"/></linearGradient></defs><circle cx="50" cy="50" r="45" fill="url(#g)"/>)svg"},
    {"linear-reflect", R"svg(<defs><linearGradient id="g" x1="0.4" y1="0" x2="0.6" y2="0" spreadMethod="reflect"><stop offset="0" stop-color="#f80"/><stop offset="1" stop-color="#08f"/></linearGradient></defs><rect width="100" height="100" fill="url(#g)"/>)svg"},
    {"linear-repeat", R"svg(<defs><linearGradient id="g" x1="0" y1="0.3" x2="0" y2="0.5" spreadMethod="repeat"><stop offset="0" stop-color="#000"/><stop offset="1" stop-color="#fff"/></linearGradient></defs><rect width="100" height="100" fill="url(#g)"/>)svg"},
    {"radial", R"svg(<defs><radialGradient id="g" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#c00"/></radialGradient></defs><rect x="5" y="5" width="90" height="90" fill="url(#g)"/>)svg"},
    {"radial-elliptic", R"svg(<defs><radialGradient id="g" cx="0.5" cy="0.5" r="0.5"><stop offset="0" stop-color="#0f0"/><stop offset="1" stop-color="#004"/></radialGradient></defs><rect x="5" y="25" width="90" height="50" fill="url(#g)"/>)svg"},
    {"linear-box-diagonal", R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#fc0"/><stop offset="1" stop-color="#306"/></linearGradient></defs><rect x="5" y="30" width="90" height="40" fill="url(#g)"/>)svg"},
    {"gradient-transform-in-box", R"svg(<defs><linearGradient id="g" gradientTransform="rotate(45 0.5 0.5)"><stop offset="0" stop-color="#0cf"/><stop offset="1" stop-color="#c03"/></linearGradient></defs><rect x="10" y="20" width="80" height="60" fill="url(#g)"/>)svg"},
    {"radial-repeat", R"svg(<defs><radialGradient id="g" gradientUnits="userSpaceOnUse" cx="50" cy="50" r="15" spreadMethod="repeat"><stop offset="0" stop-color="#fff"/><stop offset="1" stop-color="#06c"/></radialGradient></defs><rect width="100" height="100" fill="url(#g)"/>)svg"},
    {"stroke-caps", R"svg(<g fill="none" stroke="#333" stroke-width="10"><path d="M15 20 H85" stroke-linecap="butt"/><path d="M15 50 H85" stroke-linecap="round"/><path d="M15 80 H85" stroke-linecap="square"/></g>)svg"},
    {"stroke-joins", R"svg(<g fill="none" stroke="#333" stroke-width="8"><path d="M10 40 L30 10 L50 40" stroke-linejoin="miter"/><path d="M55 40 L75 10 L95 40" stroke-linejoin="round"/><path d="M30 90 L50 60 L70 90" stroke-linejoin="bevel"/></g>)svg"},
    {"stroke-dash", R"svg(<circle cx="50" cy="50" r="35" fill="none" stroke="#a0f" stroke-width="6" stroke-dasharray="12 6" stroke-dashoffset="3"/>)svg"},
    {"stroke-gradient", R"svg(<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="0"><stop offset="0" stop-color="#f00"/><stop offset="1" stop-color="#00f"/></linearGradient></defs><rect x="15" y="15" width="70" height="70" fill="none" stroke="url(#g)" stroke-width="10"/>)svg"},
    {"opacity", R"svg(<circle cx="40" cy="50" r="30" fill="#f00" opacity="0.5"/><circle cx="60" cy="50" r="30" fill="#00f" fill-opacity="0.5" stroke="#000" stroke-width="4"/>)svg"},
    {"transform", R"svg(<g transform="translate(50 50) rotate(30) scale(1.5 0.8)"><rect x="-25" y="-25" width="50" height="50" fill="#0a6"/></g>)svg"},
    {"clip", R"svg(<clipPath id="c"><circle cx="50" cy="50" r="30"/></clipPath><rect width="100" height="100" fill="#e60" clip-path="url(#c)"/>)svg"},
    {"viewbox", R"svg(<svg viewBox="-50 -50 200 200" width="100" height="100"><rect x="0" y="0" width="100" height="100" fill="#369"/></svg>)svg"},
};

// Some cases work as pairs. The evenodd and nonzero paths have the same outline, with both squares
// drawn in the same direction: the centre is a hole under the first rule and filled under the
// second, where the winding number is 2.
TEST_F(SvgDrawTest, EachFeatureMatchesRsvg) {
    for (const Case& c : CASES) {
        const std::string body = c.body;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the body begins with its own svg element. The viewbox case does: its first 4 characters
        // are replaced by the same tag with the namespace added, which keeps its own viewBox. At
        // size 100 its square from 0 to 100 then covers pixels 25 to 75. Other bodies are wrapped
        // in a root of 100 × 100 units.
        const std::string svg = body.rfind("<svg", 0) == 0
                                    ? "<svg xmlns=\"http://www.w3.org/2000/svg\"" + body.substr(4)
                                    : "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">" +
                                          body + "</svg>";
        for (int size : {24, 100}) EXPECT_LE(differingShare(std::string(c.name) + std::to_string(size), svg, size), 0.01) << c.name << " at " << size;
    }
}

// A plain TEST without the fixture, so it needs neither rsvg-convert nor ImageMagick.
TEST(SvgDraw, DocumentSizeIsTheDocumentsPixels) {
    const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="12" viewBox="0 0 2 1"/>)";
    const auto size = pemlark::svg::documentSize(bytes(svg));
    ASSERT_TRUE(size);
    // The width and height attributes decide, not the viewBox, which is 2 by 1 here.
    EXPECT_DOUBLE_EQ(size->width, 24);
    EXPECT_DOUBLE_EQ(size->height, 12);
    const std::string inches = R"(<svg xmlns="http://www.w3.org/2000/svg" width="1in" height="0.5in"/>)";
    const auto inch = pemlark::svg::documentSize(bytes(inches));
    ASSERT_TRUE(inch);
    // CSS defines an inch as 96 pixels; the small tolerance leaves room for rounding in the unit
    // conversion.
    EXPECT_NEAR(inch->width, 96, 1e-3);
    EXPECT_FALSE(pemlark::svg::documentSize(bytes("not svg")));
    EXPECT_FALSE(pemlark::svg::rasterize(bytes("not svg"), 8, 8).ok());
    // The document is the valid one from above, so it is the width of 0 that must be refused.
    EXPECT_FALSE(pemlark::svg::rasterize(bytes(svg), 0, 8).ok());
}

}  // namespace
