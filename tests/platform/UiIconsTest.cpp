// Icon themes on a fixture theme (fixed, scalable and threshold folders, scaled folders,
// inheritance with a cycle, hicolor, unthemed icons, GTK's symbolic bitmaps) and on Adwaita; the
// desktop's theme name from GTK's settings; named and symbol images from the icon table, drawn by
// an installed SVG rasteriser, decoded from a theme's bitmaps, cached, and tinted as templates.
#include "tests/testkit/TempDirectory.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/core/IconTheme.hpp"
#include "platform/ui/core/Image.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace pemlark;
using pemlark::testing::TempDirectory;
using ui::IconFiles;
using ui::IconTheme;

std::string pngOf(int side) {
    image::Image px;
    px.width = px.height = side;
    px.pixels.assign(size_t(side * side * 4), std::byte{0xff});
    const auto png = image::encodePNG(px);
    EXPECT_TRUE(png.ok());
    return std::string(reinterpret_cast<const char*>(png->data()), png->size());
}

// A theme "Fixture" inheriting "Parent" (which inherits it back), a hicolor and an unthemed icon.
struct FixtureThemes {
    TempDirectory dir;
    std::filesystem::path base = dir.path() / "icons";
    FixtureThemes() {
        dir.write("icons/Fixture/index.theme",
                  "[Icon Theme]\nName=Fixture\nInherits=Parent\n"
                  "Directories=16x16/apps,32x32/apps,scalable/apps,24x24/status\nScaledDirectories=16x16@2/apps\n\n"
                  "[16x16/apps]\nSize=16\nType=Fixed\n\n"
                  "[16x16@2/apps]\nSize=16\nScale=2\nType=Fixed\n\n"
                  "[32x32/apps]\nSize=32\nType=Fixed\n\n"
                  "[scalable/apps]\nSize=16\nMinSize=8\nMaxSize=64\nType=Scalable\n\n"
                  "[24x24/status]\nSize=24\nThreshold=4\n");
        const std::string p16 = pngOf(16), p32 = pngOf(32), p24 = pngOf(24);
        dir.write("icons/Fixture/16x16/apps/brush.png", p16);
        dir.write("icons/Fixture/16x16@2/apps/brush.png", p32);
        dir.write("icons/Fixture/32x32/apps/brush.png", p32);
        dir.write("icons/Fixture/scalable/apps/pen.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'/>");
        dir.write("icons/Fixture/24x24/status/busy.png", p24);
        dir.write("icons/Fixture/16x16/apps/done-symbolic.symbolic.png", p16);
        dir.write("icons/Parent/index.theme",
                  "[Icon Theme]\nName=Parent\nInherits=Fixture\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
        dir.write("icons/Parent/16x16/apps/eraser.png", p16);
        dir.write("icons/Parent/16x16/apps/brush.png", p16);  // hidden by the child's
        dir.write("icons/hicolor/index.theme",
                  "[Icon Theme]\nName=Hicolor\nDirectories=48x48/apps\n\n[48x48/apps]\nSize=48\nType=Threshold\n");
        dir.write("icons/hicolor/48x48/apps/flickmoth.png", pngOf(48));
        dir.write("icons/loose.png", p16);
        // A folder without index.theme is no theme.
        dir.write("icons/NotATheme/16x16/apps/brush.png", p16);
    }
    [[nodiscard]] std::string relative(const std::optional<std::filesystem::path>& file) const {
        return file ? file->lexically_relative(base).string() : std::string("(none)");
    }
};

TEST(UiIconTheme, LooksUpByExactSizeThenNearestThroughTheInheritance) {
    FixtureThemes f;
    const IconTheme theme("Fixture", {f.base});
    EXPECT_EQ(theme.inheritance(), (std::vector<std::string>{"Fixture", "Parent", "hicolor"}));
    struct Row {
        const char* icon;
        int size, scale;
        const char* expected;
        IconFiles files = IconFiles::any;
    };
    const Row rows[] = {
        {"brush", 16, 1, "Fixture/16x16/apps/brush.png"},
        {"brush", 32, 1, "Fixture/32x32/apps/brush.png"},
        {"brush", 16, 2, "Fixture/16x16@2/apps/brush.png"},   // the scaled folder
        {"brush", 20, 1, "Fixture/16x16/apps/brush.png"},     // nearest: 16 is 4 away, 32 is 12
        {"brush", 30, 1, "Fixture/32x32/apps/brush.png"},
        {"pen", 48, 1, "Fixture/scalable/apps/pen.svg"},      // within 8 to 64
        {"pen", 100, 1, "Fixture/scalable/apps/pen.svg"},     // nearest
        {"brush", 16, 1, "(none)", IconFiles::svgOnly},        // no SVG of it
        {"pen", 48, 1, "(none)", IconFiles::bitmapsOnly},      // no bitmap of it
        {"busy", 27, 1, "Fixture/24x24/status/busy.png"},     // within the threshold
        {"busy", 40, 1, "Fixture/24x24/status/busy.png"},
        {"done-symbolic", 16, 1, "Fixture/16x16/apps/done-symbolic.symbolic.png"},
        {"eraser", 16, 1, "Parent/16x16/apps/eraser.png"},    // inherited
        {"flickmoth", 16, 1, "hicolor/48x48/apps/flickmoth.png"},
        {"loose", 16, 1, "loose.png"},                        // unthemed
        {"missing", 16, 1, "(none)"},
        {"../Fixture/16x16/apps/brush", 16, 1, "(none)"},
    };
    for (const Row& r : rows) EXPECT_EQ(f.relative(theme.lookup(r.icon, r.size, r.scale, r.files)), r.expected) << r.icon << " " << r.size << "@" << r.scale;

    // The parent's own icons come before hicolor's, after the theme's.
    const IconTheme parent("Parent", {f.base});
    EXPECT_EQ(parent.inheritance(), (std::vector<std::string>{"Parent", "Fixture", "hicolor"}));
    EXPECT_EQ(f.relative(parent.lookup("brush", 16)), "Parent/16x16/apps/brush.png");
    // A name that is no theme falls back on hicolor and the unthemed icons.
    const IconTheme none("NotATheme", {f.base});
    EXPECT_EQ(none.inheritance(), (std::vector<std::string>{"hicolor"}));
    EXPECT_EQ(f.relative(none.lookup("brush", 16)), "(none)");
    EXPECT_EQ(f.relative(none.lookup("flickmoth", 48)), "hicolor/48x48/apps/flickmoth.png");
}

TEST(UiIconTheme, AdwaitaHasTheSymbolicActions) {
    const IconTheme adwaita("Adwaita", IconTheme::standardBaseDirectories());
    const auto add = adwaita.lookup("list-add-symbolic", 16);
    if (!add) PEMLARK_MISSING() << "Adwaita is not installed";
    // The exact size first: GTK's bitmap of the symbol.
    EXPECT_EQ(add->parent_path().parent_path().filename(), "16x16");
    EXPECT_EQ(add->filename(), "list-add-symbolic.symbolic.png");
    const auto vector = adwaita.lookup("list-add-symbolic", 16, 1, IconFiles::svgOnly);
    ASSERT_TRUE(vector);
    EXPECT_EQ(vector->parent_path().parent_path().filename(), "scalable");
    EXPECT_EQ(vector->filename(), "list-add-symbolic.svg");
    const auto large = adwaita.lookup("list-add-symbolic", 48);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->parent_path().parent_path().filename(), "48x48");
    EXPECT_EQ(large->filename(), "list-add-symbolic.symbolic.png");
    // At scale 2, with no scaled folders, the folder of twice the size is as near.
    const auto doubled = adwaita.lookup("edit-undo-symbolic", 16, 2);
    ASSERT_TRUE(doubled);
    EXPECT_EQ(doubled->parent_path().parent_path().filename(), "32x32");
    EXPECT_EQ(adwaita.inheritance().back(), "hicolor");
    EXPECT_FALSE(adwaita.lookup("no-such-icon-anywhere", 16));
}

class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : mName(name) {
        if (const char* old = std::getenv(name)) mOld = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (mOld) ::setenv(mName, mOld->c_str(), 1);
        else ::unsetenv(mName);
    }

private:
    const char* mName;
    std::optional<std::string> mOld;
};

TEST(UiIconTheme, DesktopThemeIsGtksSettingElseAdwaita) {
    TempDirectory config;
    ScopedEnvironment env("XDG_CONFIG_HOME", config.path().c_str());
    EXPECT_EQ(IconTheme::desktopThemeName(), "Adwaita");
    config.write("gtk-3.0/settings.ini", "[Settings]\ngtk-theme-name=Adwaita-dark\ngtk-icon-theme-name = Papirus\n");
    EXPECT_EQ(IconTheme::desktopThemeName(), "Papirus");
    config.write("gtk-4.0/settings.ini", "[Settings]\ngtk-icon-theme-name=Yaru\n");
    EXPECT_EQ(IconTheme::desktopThemeName(), "Yaru");
}

// Fills the whole image with opaque black and counts its calls and last sizes.
class FakeRasterizer final : public ui::SvgRasterizer {
public:
    mutable std::atomic<int> calls{0};
    mutable graphics::Size lastSize;
    mutable double lastScale = 0;
    std::optional<graphics::Size> documentSize(std::span<const std::byte> svg) const override {
        return svg.empty() ? std::nullopt : std::optional(graphics::Size{16, 16});
    }
    Result<image::Image> rasterize(std::span<const std::byte>, graphics::Size size, double scale) const override {
        ++calls;
        lastSize = size;
        lastScale = scale;
        image::Image px;
        px.width = int64_t(std::ceil(size.width * scale));
        px.height = int64_t(std::ceil(size.height * scale));
        px.pixels.assign(size_t(px.width * px.height * 4), std::byte{0});
        for (size_t i = 3; i < px.pixels.size(); i += 4) px.pixels[i] = std::byte{0xff};
        return px;
    }
};

class UiNamedImages : public ::testing::Test {
protected:
    void SetUp() override {
        IconTheme::setCurrent(std::make_shared<IconTheme>("Adwaita", IconTheme::standardBaseDirectories()));
        if (!IconTheme::current()->lookup("list-add-symbolic", 16)) PEMLARK_MISSING() << "Adwaita is not installed";
        ui::reloadNamedImages();
    }
    void TearDown() override {
        ui::installSvgRasterizer(nullptr);
        IconTheme::setCurrent(nullptr);
        ui::reloadNamedImages();
    }
};

TEST_F(UiNamedImages, SymbolsAreTemplatesDrawnAtTheirScaleAndCached) {
    EXPECT_FALSE(ui::namedImageNames().empty());
    // Without a rasteriser the nearest bitmap stands in (32 pixels for 34), until one comes.
    ui::installSvgRasterizer(nullptr);
    const auto bitmap = ui::Image::systemNamed("plus", 17, 2);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->pixels()->width, 32);
    EXPECT_DOUBLE_EQ(bitmap->size().width, 17);
    auto fake = std::make_shared<FakeRasterizer>();
    ui::installSvgRasterizer(fake);
    const auto plus = ui::Image::systemNamed("plus", 17, 2);
    ASSERT_NE(plus, nullptr);
    EXPECT_TRUE(plus->isSymbolImage());
    EXPECT_TRUE(plus->isTemplate());
    EXPECT_DOUBLE_EQ(plus->size().width, 17);
    EXPECT_DOUBLE_EQ(plus->scale(), 2);
    EXPECT_EQ(plus->pixels()->width, 34);
    EXPECT_EQ(fake->calls.load(), 1);
    // The same name, size and scale is the same image; another scale is drawn again.
    EXPECT_EQ(ui::Image::systemNamed("plus", 17, 2), plus);
    EXPECT_EQ(fake->calls.load(), 1);
    const auto plus3 = ui::Image::systemNamed("plus", 17, 3);
    ASSERT_NE(plus3, nullptr);
    EXPECT_EQ(plus3->pixels()->width, 51);
    // atScale draws the vector again, once a scale: every view showing it at that scale shares it.
    const int before = fake->calls.load();
    const auto again = plus->atScale(1);
    EXPECT_EQ(again->pixels()->width, 17);
    EXPECT_DOUBLE_EQ(fake->lastScale, 1);
    EXPECT_EQ(plus->atScale(1), again);
    EXPECT_EQ(fake->calls.load(), before + 1);
    // A named image (not a symbol) has the table's size and is drawn as it is.
    const auto gear = ui::Image::named("gearshape", 2);
    ASSERT_NE(gear, nullptr);
    EXPECT_FALSE(gear->isTemplate());
    EXPECT_DOUBLE_EQ(gear->size().width, 16);
    EXPECT_EQ(ui::Image::named("no such name"), nullptr);
    EXPECT_EQ(ui::Image::systemNamed("plus", 0), nullptr);
}

TEST_F(UiNamedImages, TemplatesTakeTheTint) {
    ui::installSvgRasterizer(std::make_shared<FakeRasterizer>());
    const auto trash = ui::Image::systemNamed("trash", 16, 1);
    ASSERT_NE(trash, nullptr);
    const auto red = trash->displayedPixels(graphics::Color{1, 0, 0, 1});
    ASSERT_NE(red, nullptr);
    const auto* p = reinterpret_cast<const uint8_t*>(red->pixels.data());
    EXPECT_EQ(p[0], 0);    // blue
    EXPECT_EQ(p[2], 255);  // red
    EXPECT_EQ(p[3], 255);
    // The same tint gives the same pixels; an image's own tint wins.
    EXPECT_EQ(trash->displayedPixels(graphics::Color{1, 0, 0, 1}), red);
    const auto green = trash->withTintColor(ui::Color(graphics::Color{0, 1, 0, 1}))->displayedPixels(graphics::Color{1, 0, 0, 1});
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(green->pixels.data())[1], 255);
}

TEST_F(UiNamedImages, ThemeBitmapsAreDecodedAtTheirOwnScale) {
    ui::installSvgRasterizer(nullptr);
    // Adwaita has bitmaps of its symbolic icons at 16 to 96 pixels: without a rasteriser they
    // stand in, at the scale of the nearest.
    const auto plus = ui::Image::systemNamed("plus", 48, 1);
    ASSERT_NE(plus, nullptr);
    EXPECT_DOUBLE_EQ(plus->size().width, 48);
    EXPECT_EQ(plus->pixels()->width, 48);
    EXPECT_TRUE(plus->isTemplate());
    const auto small = ui::Image::systemNamed("plus", 22, 2);
    ASSERT_NE(small, nullptr);
    EXPECT_DOUBLE_EQ(small->size().width, 22);
    EXPECT_EQ(small->pixels()->width, 48);
    EXPECT_NEAR(small->scale(), 48.0 / 22, 1e-12);
}

TEST_F(UiNamedImages, BundleSvgsStandInForMissingThemeIcons) {
    // "paintbrush" names only an SVG of the bundle.
    auto fake = std::make_shared<FakeRasterizer>();
    ui::installSvgRasterizer(fake);
    TempDirectory empty;
    IconTheme::setCurrent(std::make_shared<IconTheme>("Nothing", std::vector<std::filesystem::path>{empty.path()}));
    const auto brush = ui::Image::systemNamed("paintbrush", 20, 2);
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->pixels()->width, 40);
    // An icon of the theme only is missing under a theme that lacks it.
    EXPECT_EQ(ui::Image::systemNamed("plus", 20, 2), nullptr);
}

}  // namespace
