// The theme's symbolic icons imported as SVG drawings and rendered as an export renders them,
// beside rsvg-convert's drawing of the same files at the same size on white. The theme's scalable
// icons are filled outlines: none holds a gradient or a visible stroke.
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/Resolution.hpp"
#include "engine/gpu/Texture.hpp"
#include "engine/io/export/ExportFrameRendering.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/io/ExportTestSupport.hpp"
#include "tests/testkit/ExportFrameSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace pemlark {
namespace {

const std::filesystem::path iconThemeFolder = "/usr/share/icons/Adwaita/scalable";

// The canvas (128 × 96) rendered six times larger: a 16-unit icon, centred and not scaled by the
// import, covers the middle 96 × 96 pixels.
constexpr int64_t iconZoom = 6;
constexpr int64_t iconSide = 16 * iconZoom;

class SVGIcons : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
    }

    // The drawing at frame 1 over white at the zoomed size, high-quality anti-aliasing: BGRA bytes.
    std::vector<std::byte> renderedFrame() {
        const Resolution size{128 * iconZoom, 96 * iconZoom};
        const std::shared_ptr<Texture> texture = captureExportTexture(*engine->resourceManager(), size);
        ExportFrameRender render;
        render.clip = screen->editor->currentClip();
        render.frame = 1;
        render.resolution = size;
        render.background = RGBAColor(1, 1, 1, 1);
        render.target = texture;
        render.aaQuality = ExportAntialiasingQuality::high;
        std::vector<std::byte> pixels = testing::renderedExportFrame(std::move(render), engine, *project);
        engine->resourceManager()->release(*texture);
        return pixels;
    }

    // The middle iconSide² pixels of a frame rendered by renderedFrame().
    static std::vector<std::byte> middle(const std::vector<std::byte>& frame) {
        const int64_t width = 128 * iconZoom, height = 96 * iconZoom;
        const int64_t left = (width - iconSide) / 2, top = (height - iconSide) / 2;
        std::vector<std::byte> out;
        out.reserve(size_t(iconSide * iconSide * 4));
        for (int64_t y = top; y < top + iconSide; ++y) {
            const auto row = frame.begin() + std::ptrdiff_t((y * width + left) * 4);
            out.insert(out.end(), row, row + std::ptrdiff_t(iconSide * 4));
        }
        return out;
    }

    testing::TempDirectory temp;
};

// The bytes of a raw file, empty when it cannot be read.
std::vector<std::byte> bytesOfFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto* first = reinterpret_cast<const std::byte*>(text.data());
    return {first, first + text.size()};
}

TEST_F(SVGIcons, ImportedIconsLookAsRsvgConvertDrawsThem) {
    if (test::runShell("command -v rsvg-convert && command -v convert") != 0) {
        PEMLARK_MISSING() << "rsvg-convert or ImageMagick's convert is not installed";
    }
    if (!std::filesystem::is_directory(iconThemeFolder)) {
        PEMLARK_MISSING() << "the adwaita-icon-theme package is not installed";
    }
    // Anti-aliasing differs: ours averages supersampled renders, rsvg-convert computes coverage,
    // so edge pixels differ by a few levels; these icons come out at 34 to 51 dB. Two of them
    // moved by under a unit (left centred by their content) came out at 13 and 16 dB.
    constexpr double minimumPSNR = 30;
    struct Case {
        const char* file;
        const char* shows;
    };
    const Case cases[] = {
        {"mimetypes/package-x-generic-symbolic.svg", "a viewBox, paints in style attributes, rgb() in per cent"},
        {"legacy/preferences-system-network-proxy-symbolic.svg", "a fill inherited from the group"},
        {"legacy/preferences-system-parental-controls-symbolic.svg", "groups translated by transforms, arcs"},
        {"ui/checkbox-symbolic.svg", "a fill opacity, relative commands"},
        {"apps/help-contents-symbolic.svg", "compact arcs and numbers without separators"},
        {"actions/selection-mode-symbolic.svg", "two compound paths with holes"},
        // Masks, filters and embedded images are not imported (the parser reads none of them);
        // here they touch only content outside the icon's box, and the clip paths are masks.
        {"legacy/preferences-desktop-appearance-symbolic.svg", "masks, filters and images, clip paths"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.shows);
        const std::filesystem::path source = iconThemeFolder / c.file;
        ASSERT_TRUE(std::filesystem::is_regular_file(source));

        std::optional<std::optional<Error>> outcome;
        (void)Import::importSVG(source, source.stem().string(), screen->editor, std::make_shared<Progress>(),
                                [&](std::optional<Error> error) { outcome = error; });
        ASSERT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
        ASSERT_FALSE(*outcome);
        // The import centres the drawing's content; moved so that the document's box covers the
        // middle of the frame, as rsvg-convert draws the whole box.
        const std::optional<GUID>& selected = screen->editor->editor()->selectedLayer();
        const auto group = selected ? layerAs<GroupLayer>(clip().layers[*selected]) : nullptr;
        ASSERT_TRUE(group && group->transform.pivot);
        ASSERT_EQ(group->transform.scale, (Float2{1, 1}));
        group->transform.position = *group->transform.pivot + Float2{64 - 8, 48 - 8};
        clip().markLayerAsUpdated(group->id());
        const std::vector<std::byte> ours = middle(renderedFrame());

        const std::filesystem::path theirsPNG = temp.path() / (source.stem().string() + ".rsvg.png");
        const std::filesystem::path theirsRaw = temp.path() / (source.stem().string() + ".rsvg.bgra");
        std::string output;
        ASSERT_EQ(test::runShell("rsvg-convert -b white -w " + std::to_string(iconSide) + " -h " +
                                     std::to_string(iconSide) + " -o " + test::shellQuoted(theirsPNG) + " " +
                                     test::shellQuoted(source) + " && convert " + test::shellQuoted(theirsPNG) +
                                     " -alpha on -depth 8 BGRA:" + test::shellQuoted(theirsRaw),
                                 &output),
                  0)
            << output;
        const std::vector<std::byte> theirs = bytesOfFile(theirsRaw);
        ASSERT_EQ(theirs.size(), ours.size());
        EXPECT_GE(exporttest::psnr(ours, theirs), minimumPSNR);

        screen->history->undo();  // the next icon alone on the canvas
    }
}

}  // namespace
}  // namespace pemlark
