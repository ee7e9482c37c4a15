#pragma once
// What the tests of screens share: the look the program runs with (Adwaita's icons, the engine's
// SVG rasteriser) and headless pictures written where they can be looked at
// ($PEMLARK_UI_SCREEN_DIR when set), checked by pngcheck and compared with golden pictures.
#include "engine/root/EngineSvgRasterizer.hpp"
#include "platform/ui/core/Compositor.hpp"
#include "platform/ui/core/IconTheme.hpp"
#include "platform/ui/core/Image.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/window/Window.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/GoldenPicture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace pemlark::test {

// Once per program: named images come from Adwaita and SVGs are drawn by the engine's reader.
inline bool useProgramLook() {
    static const bool ready = [] {
        ui::IconTheme::setCurrent(std::make_shared<ui::IconTheme>("Adwaita", ui::IconTheme::standardBaseDirectories()));
        ui::installSvgRasterizer(std::make_shared<EngineSvgRasterizer>());
        ui::reloadNamedImages();
        return ui::IconTheme::current()->lookup("list-add-symbolic", 16).has_value();
    }();
    return ready;
}

// The folder pictures are kept in: $PEMLARK_UI_SCREEN_DIR, else the temporary folder given.
inline std::filesystem::path pictureFolder(const std::filesystem::path& temporary) {
    const char* keep = std::getenv("PEMLARK_UI_SCREEN_DIR");
    const std::filesystem::path dir = keep && *keep ? std::filesystem::path(keep) : temporary;
    std::filesystem::create_directories(dir);
    return dir;
}

// The window's picture as a PNG file named name in dir, checked by pngcheck where it is installed;
// its bytes also in written when asked.
inline void writeWindowPicture(ui::Window& window, const std::filesystem::path& dir, const std::string& name,
                               std::vector<std::byte>* written = nullptr) {
    window.update();
    auto png = window.snapshotPNG();
    ASSERT_TRUE(png.ok());
    const auto file = dir / (name + ".png");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    if (written) *written = *png;
    if (runShell("command -v pngcheck") == 0) {
        std::string out;
        EXPECT_EQ(runShell("pngcheck -q " + shellQuoted(file.string()), &out), 0) << out;
    }
}

// The window's pixels inside the union of the views' frames grown by the margin (points at scale
// 1), kept within the window, as a PNG; views that are null are left out, and none gives nothing.
inline std::vector<std::byte> windowPartPNG(ui::Window& window, const std::vector<const ui::View*>& views,
                                            double margin) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool any = false;
    for (const ui::View* v : views) {
        if (!v) continue;
        const graphics::Rect r = v->convertToView(v->bounds(), nullptr);
        x0 = any ? std::min(x0, r.minX()) : r.minX();
        y0 = any ? std::min(y0, r.minY()) : r.minY();
        x1 = any ? std::max(x1, r.maxX()) : r.maxX();
        y1 = any ? std::max(y1, r.maxY()) : r.maxY();
        any = true;
    }
    if (!any) return {};
    window.update();
    const image::Image whole = window.snapshot();
    const int64_t left = std::clamp<int64_t>(int64_t(x0 - margin), 0, whole.width);
    const int64_t top = std::clamp<int64_t>(int64_t(y0 - margin), 0, whole.height);
    const int64_t right = std::clamp<int64_t>(int64_t(x1 + margin), left, whole.width);
    const int64_t bottom = std::clamp<int64_t>(int64_t(y1 + margin), top, whole.height);
    image::Image part;
    part.width = right - left;
    part.height = bottom - top;
    part.pixelOrder = whole.pixelOrder;
    part.pixels.resize(size_t(part.width * part.height * 4));
    for (int64_t y = 0; y < part.height; ++y)
        std::copy_n(whole.pixels.begin() + std::ptrdiff_t(((top + y) * whole.width + left) * 4), part.width * 4,
                    part.pixels.begin() + std::ptrdiff_t(y * part.width * 4));
    auto png = image::encodePNG(part);
    EXPECT_TRUE(png.ok());
    return png.ok() ? *png : std::vector<std::byte>{};
}

// Writes the window's picture as writeWindowPicture does and compares it with its golden picture
// tests/fixtures/golden/<folder>/<name>.png, within that check's tolerance.
inline void expectWindowGolden(ui::Window& window, const std::filesystem::path& dir, const std::string& folder,
                               const std::string& name) {
    writeWindowPicture(window, dir, name);
    std::ifstream in(dir / (name + ".png"), std::ios::binary);
    const std::vector<char> chars((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::byte> png(chars.size());
    std::transform(chars.begin(), chars.end(), png.begin(), [](char c) { return std::byte(static_cast<unsigned char>(c)); });
    ASSERT_FALSE(png.empty()) << name;
    testkit::expectGoldenPicture(folder, name, png);
}

}  // namespace pemlark::test
