// The named icons and pattern tiles: every one resolves, each is made once, asset names follow
// their folders, a missing bundle icon ends the program, tinted tiles keep the image's way up,
// our own SVGs drawn as rsvg-convert draws them, and a contact sheet of all of them in light and
// dark at scales 1 and 2.
#include "engine/toolkit/icons/Icon.hpp"
#include "engine/toolkit/icons/Pattern.hpp"

#include "engine/root/EngineSvgRasterizer.hpp"
#include "platform/dispatch/Dispatch.hpp"
#include "platform/image/Image.hpp"
#include "platform/system/Bundle.hpp"
#include "platform/ui/controls/ImageView.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/toolkit/ToolkitTestSupport.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Fixture for the tests of both image sources, Icon's named images and Pattern's tiles. Its setup
// runs again before each test body, so every test starts from the program's look. The tests lean
// on shared images: the same read must return the same object, which is why they compare pointers
// and addresses and not pixels.
class Icons : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::useProgramLook()) PEMLARK_MISSING() << "Adwaita is not installed";
    }
};

TEST_F(Icons, EveryIconAndTileResolvesAndIsMadeOnce) {
    // insert reports false in its second member for a name already in the set, so two icons that
    // share an asset fail here.
    std::set<std::string_view> assets;
    int64_t bundle = 0, symbols = 0;
    for (const Icon& icon : Icon::all()) {
        SCOPED_TRACE(std::string(icon.asset));
        EXPECT_TRUE(assets.insert(icon.asset).second) << "each asset once";
        const auto image = icon.image();
        ASSERT_NE(image, nullptr);
        EXPECT_GT(image->size().width, 0);
        // Comparing shared pointers compares the objects they point to, so an equal picture loaded
        // a second time would fail.
        EXPECT_EQ(image, icon.image()) << "the same object at every read";
        if (icon.systemSymbol) {
            ++symbols;
            EXPECT_TRUE(image->isSymbolImage());
        } else {
            ++bundle;
            EXPECT_TRUE(image->isTemplate()) << "icons are shown in their tint";
        }
    }
    // Exact counts, so an icon added to or taken from Icon::all() has to change them. Together
    // they make 219 icons.
    EXPECT_EQ(bundle, 207);
    EXPECT_EQ(symbols, 12);
    using Tile = const std::shared_ptr<const ui::Image>& (*)();
    // The accessors return a reference to a shared pointer. Keeping them as function pointers lets
    // the loop call each one twice.
    const Tile tiles[] = {&Pattern::checker_pattern_image,       &Pattern::light_checker_pattern_image,
                          &Pattern::video_layer_pattern_image,   &Pattern::camera_layer_pattern_image,
                          &Pattern::group_layer_pattern_image,   &Pattern::transform_layer_pattern_image,
                          &Pattern::checker_pattern_2_2_14_image};
    for (const Tile tile : tiles) {
        // This must stay a reference: a copied pointer would have its own address and the address
        // check below could never hold.
        const auto& image = tile();
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->isTemplate()) << "tiles keep their colours";
        EXPECT_EQ(&image, &tile());
    }
    EXPECT_EQ(Pattern::light_checker_pattern_image()->capInsets(), ui::EdgeInsets{});
}

TEST_F(Icons, AssetNamesFollowTheirFolders) {
    // The folder need not repeat the prefix of the member's name: brush_types_vector_stroke lives
    // in brush_type/, and brush_editor_tab_wet_mix has no folder at all.
    const std::pair<Icon, std::string_view> cases[] = {
        {Icon::tools_add_bone, "tools/add_bone"},
        {Icon::layer_controls_folder_38, "layer_controls/folder_38"},
        {Icon::layer_properties_dropdown_disclosure_arrow, "layer_properties/dropdown_disclosure_arrow"},
        {Icon::brush_types_vector_stroke, "brush_type/vector_stroke"},
        {Icon::brush_types_vector_shape, "brush_type/vector_shape"},
        {Icon::brush_editor_tab_wet_mix, "paintbrush"},
    };
    for (const auto& [icon, asset] : cases) EXPECT_EQ(icon.asset, asset);
    // The one tile whose asset is not its property's name.
    EXPECT_EQ(Pattern::checker_pattern_2_2_14_image(), Icon{"patterns/checker_2_2_14"}.image());
    // An Icon built on the spot from the asset name gives the same object as the named member, so
    // sharing goes by what the icon names and not by which Icon object is asked.
    EXPECT_EQ(Icon::brush_types_vector_shape.image(), Icon{"brush_type/vector_shape"}.image());
}

TEST_F(Icons, APatternColourIsMadeFromItsOwnTile) {
    // Read first: the colour makes the tile, which the tile's own read then returns.
    const ui::Color& colour = Pattern::group_layer_pattern();
    EXPECT_EQ(colour.patternImage(), Pattern::group_layer_pattern_image());
    // The colour is returned by reference and kept too, so both reads give one address.
    EXPECT_EQ(&colour, &Pattern::group_layer_pattern());
    EXPECT_EQ(Pattern::checker_pattern().patternImage(), Pattern::checker_pattern_image());
}

TEST_F(Icons, ASymbolFallsBackToItsSecondNameAndOtherwiseIsNone) {
    EXPECT_EQ(Icon::system_circle_x.fallback, "x.circle");
    // The three values are the first name, the mark for a system symbol and the second name to
    // try. The first name resolves to nothing, so the image has to come from x.circle.
    const Icon onlySecond{"no.such.symbol", true, "x.circle"};
    EXPECT_EQ(onlySecond.image(), (Icon{"x.circle", true}).image());
    // A symbol found under neither name gives null and the program goes on, unlike a missing
    // bundle icon, which ends it.
    EXPECT_EQ((Icon{"neither.symbol", true, "nor.this.one"}).image(), nullptr);
}

TEST_F(Icons, AMissingBundleIconEndsTheProgramAtItsFirstRead) {
    // In this style the death test runs the test binary afresh in a child process, so threads
    // already running here cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text is a pattern looked for in the child's error output, so dying for some other reason
    // does not pass.
    EXPECT_DEATH((void)Icon{"tools/no_such_tool"}.image(), "no image \"tools/no_such_tool\"");
}

// An image 4 × 2 points at scale 1 whose only opaque pixel is the top-left one.
std::shared_ptr<const ui::Image> topLeftDot() {
    image::Image px;
    px.width = 4;
    px.height = 2;
    // Four bytes a pixel make 32 bytes, all zero, so every pixel starts out fully clear.
    px.pixels.assign(4 * 2 * 4, std::byte{0});
    // Bytes 0 to 3 are the first pixel of the first row, which becomes opaque white.
    for (int c = 0; c < 4; ++c) px.pixels[size_t(c)] = std::byte{0xff};
    return ui::Image::make(std::move(px));
}

TEST_F(Icons, ATintedTileIsTheShapeInTheTintTheWayUpTheImageIsShown) {
    const ui::Color tinted = Pattern::tinted(topLeftDot(), ui::Color(0, 0, 1, 1));
    const auto& tile = tinted.patternImage();
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->size(), (graphics::Size{4, 2}));
    // Rows follow each other without padding, so pixel (x, y) starts at byte (y * 4 + x) * 4.
    const auto* p = reinterpret_cast<const uint8_t*>(tile->pixels()->pixels.data());
    // Top left: blue, opaque (BGRA). Bottom left (where a mirrored mask would put it): clear.
    EXPECT_EQ(p[0], 255);
    // The source dot is white, so red at 0 shows that the tile takes only the shape from the image
    // and the colour from the tint.
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 255);
    // Byte 19, the alpha of the first pixel in the second row.
    EXPECT_EQ(p[(1 * 4 + 0) * 4 + 3], 0);
    // The first tile is still held here, so the second cannot be given its address by chance.
    EXPECT_NE(Pattern::tinted(topLeftDot(), ui::Color(0, 0, 1, 1)).patternImage(), tile) << "a new tile each call";

    // An image without pixels gives a clear tile of its size.
    const auto clear = Pattern::tinted(ui::Image::make(image::Image{}), ui::Color(1, 0, 0, 1)).patternImage();
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->size(), (graphics::Size{0, 0}));
    EXPECT_TRUE(clear->pixels()->pixels.empty());
}

TEST_F(Icons, AContactSheetOfEveryIconAndTileInLightAndDark) {
    dispatch::drainMainQueue();
    pemlark::testing::TempDirectory temp;
    const auto dir = test::pictureFolder(temp.path());
    constexpr double CELL = 32;
    constexpr int COLUMNS = 15;
    const auto icons = Icon::all();
    // Rounds up to whole rows: 219 icons and 7 tiles are 226 cells, and (226 + 14) / 15 gives 16
    // rows. The 7 must match the list of tiles below, or the last cells could fall outside the
    // window.
    const int rows = int((icons.size() + 7 + COLUMNS - 1) / COLUMNS);
    for (const bool dark : {false, true})
        for (const int scale : {1, 2}) {
            const std::string name = std::string("icons-") + (dark ? "dark" : "light") + "@" + std::to_string(scale) + "x";
            SCOPED_TRACE(name);
            auto window = std::make_shared<ui::Window>(graphics::Size{COLUMNS * CELL, rows * CELL}, scale);
            window->setOverrideUserInterfaceStyle(dark ? ui::UserInterfaceStyle::dark : ui::UserInterfaceStyle::light);
            window->setBackgroundColor(ui::Color::named("Background 1"));
            // No view below sets a tint, so this is the only place here that gives the template
            // icons their colour.
            window->setTintColor(ui::Color::named("Foreground"));
            // Shared by the icons and the tiles, so the tiles carry on in the cell after the last
            // icon. At the end it is the number of cells to check.
            int i = 0;
            auto place = [&](std::shared_ptr<const ui::Image> image) {
                // Each view is 24 points square, 4 in from its cell's edges. Cell 16 is column 1
                // of row 1, so its view starts at (36, 36).
                auto view = std::make_shared<ui::ImageView>(graphics::Rect{
                    {(i % COLUMNS) * CELL + 4, (i / COLUMNS) * CELL + 4}, {CELL - 8, CELL - 8}});
                view->setContentMode(ui::ContentMode::scaleAspectFit);
                view->setImage(std::move(image));
                window->addSubview(view);
                ++i;
            };
            for (const Icon& icon : icons) place(icon.image());
            // Tiles are tested as pattern colours filling a plain view's background, the way a
            // tile repeats, and not as images in an image view.
            for (const auto& tile : {Pattern::checker_pattern(), Pattern::light_checker_pattern(),
                                     Pattern::video_layer_pattern(), Pattern::camera_layer_pattern(),
                                     Pattern::group_layer_pattern(), Pattern::transform_layer_pattern(),
                                     Pattern::checker_pattern_2_2_14()}) {
                auto view = std::make_shared<ui::View>(graphics::Rect{
                    {(i % COLUMNS) * CELL + 4, (i / COLUMNS) * CELL + 4}, {CELL - 8, CELL - 8}});
                view->setBackgroundColor(tile);
                window->addSubview(view);
                ++i;
            }
            // Written before the check, so the picture is there to look at when a cell turns out
            // blank.
            test::writeWindowPicture(*window, dir, name);
            // Every cell shows something: its middle differs from the ground.
            const image::Image shot = window->snapshot();
            // Returns the three colour bytes of a pixel and leaves out alpha. The coordinates are
            // pixels, not points, and must lie inside the snapshot.
            const auto ground = [&](int64_t x, int64_t y) {
                const auto* p = reinterpret_cast<const uint8_t*>(shot.pixels.data()) + (y * shot.width + x) * 4;
                return std::array<uint8_t, 3>{p[0], p[1], p[2]};
            };
            // Two pixels from the bottom right corner lies in the 4-point margin of the last cell,
            // which no view covers even when the last row is full.
            const auto empty = ground(shot.width - 2, shot.height - 2);
            int64_t blank = 0;
            for (int c = 0; c < i; ++c) {
                bool drawn = false;
                // Samples points 6 to 25 of the cell, 2 points inside the view, and stops at the
                // first that differs. At scale 2 the point (38, 38) is read at pixel (76, 76).
                for (int dy = 6; dy < CELL - 6 && !drawn; ++dy)
                    for (int dx = 6; dx < CELL - 6 && !drawn; ++dx)
                        drawn = ground(int64_t(((c % COLUMNS) * CELL + dx) * scale),
                                       int64_t(((c / COLUMNS) * CELL + dy) * scale)) != empty;
                if (!drawn) ++blank;
            }
            EXPECT_EQ(blank, 0);
        }
}

// Each of our SVGs at 48 × 48 pixels beside rsvg-convert's drawing: pixels that differ by more
// than a fifth of the range stay few (edges antialias a little differently).
TEST_F(Icons, OurSvgsDrawAsRsvgConvertDrawsThem) {
    if (test::runShell("command -v rsvg-convert && command -v compare") != 0)
        PEMLARK_MISSING() << "rsvg-convert and ImageMagick are needed";
    testing::TempDirectory temp;
    const EngineSvgRasterizer rasterizer;
    const auto root = Bundle::main().resourcePath() / "icons";
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.path().extension() == ".svg") files.push_back(entry.path());
    // Without this an empty folder would let the loop below pass having compared nothing.
    ASSERT_GT(files.size(), 100u);
    for (const auto& file : files) {
        SCOPED_TRACE(file.lexically_relative(root).string());
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto ours = rasterizer.rasterize(std::as_bytes(std::span(text)), {48, 48}, 1);
        ASSERT_TRUE(ours.ok()) << ours.error().message;
        auto png = image::encodePNG(*ours);
        ASSERT_TRUE(png.ok());
        const auto oursFile = temp.path() / "ours.png", theirsFile = temp.path() / "theirs.png";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before compare reads it.
        std::ofstream(oursFile, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        // Both file names are used again for each SVG. Stopping on a failure keeps the drawing of
        // the SVG before from being compared in place of this one.
        ASSERT_EQ(test::runShell("rsvg-convert -w 48 -h 48 -o " + test::shellQuoted(theirsFile.string()) + " " +
                                 test::shellQuoted(file.string())),
                  0);
        std::string out;
        // compare prints the count of differing pixels on its error stream and exits 1 when any differ.
        test::runShell("compare -metric AE -fuzz 20% " + test::shellQuoted(oursFile.string()) + " " +
                           test::shellQuoted(theirsFile.string()) + " null: 2>&1",
                       &out);
        // Reads the number at the start of the output and ignores whatever follows it.
        const double differing = std::strtod(out.c_str(), nullptr);
        // 3% of 2304 pixels is 69.12, so 69 differing pixels pass and 70 fail.
        EXPECT_LE(differing, 48 * 48 * 0.03) << out;
    }
}

}  // namespace
}  // namespace pemlark
