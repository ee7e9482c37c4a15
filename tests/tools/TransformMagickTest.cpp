// Pixel commits of the transform tool against ImageMagick on the same pictures: a nearest 90°
// turn equals -rotate 90 and a whole move equals -roll (no pixel differs), and a perspective
// commit matches -distort Perspective inside the quad within two levels.
#include "engine/editor/toolhost/Editor.hpp"
#include "engine/editor/toolhost/EditorLayerEdits.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/tools/transform/PixelLayerTransformSubTool.hpp"
#include "engine/tools/transform/TransformTool.hpp"
#include "tests/editor/PixelTextureTestSupport.hpp"
#include "tests/tools/TransformToolTestSupport.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace pemlark::test {
namespace {

// An RGBA PAM as BGRA words; empty when the file is not one.
std::vector<uint32_t> readMagickPam(const std::filesystem::path& path, Int2 size) {
    // The header is read line by line until ENDHDR, so the stream then stands on the first pixel
    // byte. A file that can't be opened, or a key that is absent, leaves its number at 0 and fails
    // the size check below.
    std::ifstream in(path, std::ios::binary);
    std::string line;
    int64_t width = 0, height = 0, depth = 0;
    while (std::getline(in, line) && line != "ENDHDR") {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "WIDTH") fields >> width;
        if (key == "HEIGHT") fields >> height;
        if (key == "DEPTH") fields >> depth;
    }
    // Three channels are accepted as well as four; a pixel without alpha then keeps the 255 preset
    // in px.
    if (width != size.x || height != size.y || (depth != 4 && depth != 3)) return {};
    std::vector<uint32_t> out;
    for (int64_t i = 0; i < width * height; ++i) {
        unsigned char px[4] = {0, 0, 0, 255};
        // A short file gives an empty result rather than a partial picture, so callers can tell
        // failure by size alone.
        if (!in.read(reinterpret_cast<char*>(px), depth)) return {};
        // The file's order is R, G, B, A, while the word holds blue in its lowest byte and alpha
        // in its highest: bytes 255, 0, 0, 255 become 0xFFFF0000.
        out.push_back(uint32_t(px[2]) | uint32_t(px[1]) << 8 | uint32_t(px[0]) << 16 | uint32_t(px[3]) << 24);
    }
    return out;
}

// Carries pictures both ways between the editor and ImageMagick. Every picture that goes through
// write, magick or differing has the full pixel layer size, so equal indices mean equal canvas
// positions.
class TransformMagickFixture : public TransformFixture {
protected:
    void SetUp() override {
        TransformFixture::SetUp();
        if (runShell("command -v convert >/dev/null && command -v compare >/dev/null") != 0)
            PEMLARK_MISSING() << "ImageMagick is not installed";
    }
    // The filter goes into the tool's state before the tool is chosen on the layer, so it is
    // already set when the transform begins.
    TransformTool& use(const GUID& layer, TransformToolState::ResizingFilter filter) {
        ed().toolOf<TransformTool>(ToolType::transform).setState({.resizingFilter = filter});
        chooseTool(ToolType::transform, layer);
        return ed().toolOf<TransformTool>(ToolType::transform);
    }
    // Ends the pending transform through the hook for a coming selection change, without changing
    // the selection. The refresh has to follow before a test reads the layer's image.
    void commit(TransformTool& tool) {
        tool.selectedLayerWillChange();
        ed().refresh();
    }
    // The layer's pixels on the whole layer canvas.
    std::vector<uint32_t> onCanvas(const LayerImage& image) const {
        // A layer image covers only its own area, which a transform moves and resizes; cropping to
        // the canvas brings before and after to one size and origin.
        return image.crop(IntRect({0, 0}, ed().options().pixelLayerSize));
    }
    std::filesystem::path write(const std::string& name, const std::vector<uint32_t>& pixels) const {
        const std::filesystem::path p = dir.path() / name;
        writeFramePam(p, std::as_bytes(std::span(pixels)), ed().options().pixelLayerSize);
        return p;
    }
    std::vector<uint32_t> magick(const std::string& arguments, const std::filesystem::path& source) const {
        // Each call overwrites the same output file, which does no harm because the pixels are
        // read into memory before returning.
        const std::filesystem::path out = dir.path() / "magick.pam";
        // The arguments go in unquoted because they hold several options, so a caller has to quote
        // any single value with spaces in it. A failed run is recorded but does not stop the test
        // here.
        EXPECT_EQ(runShell("convert " + shellQuoted(source.string()) + " " + arguments + " " + shellQuoted(out.string())), 0);
        return readMagickPam(out, ed().options().pixelLayerSize);
    }
    int64_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) const {
        // When no count can be had the answer is -1, so a comparison with 0 fails instead of
        // passing for want of a result.
        const std::optional<int64_t> n = imageMagickDifferingPixels(a, b, ed().options().pixelLayerSize);
        return n.value_or(-1);
    }

    pemlark::testing::TempDirectory dir;
};

TEST_F(TransformMagickFixture, ANearestQuarterTurnAndAWholeMoveEqualRotateAndRoll) {
    const IntRect area(20, 20, 32, 24);
    auto layer = painted(*drawing, "pix", 21, area);
    // Taken before the tool touches the layer; both halves of the test are measured against this
    // state.
    const std::vector<uint32_t> source = onCanvas(imageOf(layer->id()));
    const std::filesystem::path sourceFile = write("source.pam", source);

    // A quarter turn about the content's centre.
    TransformTool& tool = use(layer->id(), TransformToolState::ResizingFilter::nearestNeighbor);
    Transform turned = Transform::identity;
    // With pivot and position on the same point the rotation turns the content in place. The area
    // spans x 20 to 52 and y 20 to 44, so its centre is (36, 32).
    turned.pivot = Float2{36, 32};
    turned.position = {36, 32};
    turned.rotation = 1.5707964f;
    tool.pixelLayerTransformSubTool().setTemporaryTransform(turned, std::nullopt);
    commit(tool);
    const LayerImage after = imageOf(layer->id());
    // Width and height swap about the centre (36, 32): the left edge is 36 - 12 = 24, the top is
    // 32 - 16 = 16, and the size is 24 by 32.
    EXPECT_EQ(after.area, IntRect(24, 16, 24, 32)) << "the measured bounds of the turned pixels";
    // ImageMagick turns the content alone; placed at the same centre.
    const std::filesystem::path content = dir.path() / "content.pam";
    // The canvas pixels are wrapped as an image at the origin first, so that the crop can use the
    // area's canvas coordinates.
    const LayerImage sourceImage{area, LayerImage{IntRect({0, 0}, ed().options().pixelLayerSize), source}.crop(area)};
    writeFramePam(content, std::as_bytes(std::span(sourceImage.pixels)), area.size);
    const std::filesystem::path rotated = dir.path() / "rotated.pam";
    ASSERT_EQ(runShell("convert " + shellQuoted(content.string()) + " -rotate 90 " + shellQuoted(rotated.string())), 0);
    const std::vector<uint32_t> expectedTurn = readMagickPam(rotated, {24, 32});
    // An empty picture means that the file could not be read at the turned size of 24 by 32.
    ASSERT_FALSE(expectedTurn.empty());
    EXPECT_EQ(imageMagickDifferingPixels(after.pixels, expectedTurn, {24, 32}), 0);

    // A whole move is a roll of the canvas when nothing wraps.
    pemlark::undo(ed());
    // The undo has put the source pixels back, so sourceFile is again the right input for
    // ImageMagick, and the tool is chosen afresh for a second transform.
    TransformTool& again = use(layer->id(), TransformToolState::ResizingFilter::nearestNeighbor);
    again.nudge({9, -5});
    commit(again);
    // The offset (9, -5) is 9 to the right and 5 up, written +9-5 for the roll. The content moves
    // to x 29 to 61 and y 15 to 39.
    EXPECT_EQ(differing(onCanvas(imageOf(layer->id())), magick("-roll +9-5", sourceFile)), 0);
}

TEST_F(TransformMagickFixture, APerspectiveCommitMatchesDistortInsideTheQuad) {
    const IntRect area(16, 16, 48, 48);
    // Red climbs 5 levels a pixel to the right and green 5 a pixel downwards, reaching 47 * 5 =
    // 235, so neither spills into the next channel. A result shifted by a whole pixel would
    // therefore show as more than the two levels allowed.
    auto layer = pixelLayer("grad", filled(area, [](Int2 p) {
                                return 0xFF000000u | uint32_t((p.x - 16) * 5) << 16 | uint32_t((p.y - 16) * 5) << 8 | 0x80u;
                            }));
    const std::vector<uint32_t> source = onCanvas(imageOf(layer->id()));
    const std::filesystem::path sourceFile = write("gradient.pam", source);

    TransformTool& tool = use(layer->id(), TransformToolState::ResizingFilter::bilinear);
    tool.scalingMode = ScalingMode::perspective;
    PerspectiveTransformOffsets offsets;
    offsets.p1 = {0.2f, 0.1f};
    offsets.p3 = {0.1f, 0.25f};
    offsets.p2 = {-0.1f, 0.05f};
    // Both phases in one call make a complete gesture, so nothing is left in progress when the
    // commit follows.
    tool.pixelLayerTransformSubTool().applyPerspectiveOffsets({offsets, ContinuousInputState::began | ContinuousInputState::ended});
    commit(tool);
    const std::vector<uint32_t> ours = onCanvas(imageOf(layer->id()));

    // Offsets are fractions of the area's size added to a unit corner. For p1 the x is 16 + 48 *
    // (1 + 0.2) = 73.6 and the y is 16 + 48 * 0.1 = 20.8.
    const auto corner = [&](Float2 unit, Float2 offset) {
        const Float2 p = Float2(area.origin) + Float2(area.size) * (unit + offset);
        return std::to_string(p.x) + "," + std::to_string(p.y);
    };
    // Each source corner is followed by the place it moves to, in the order top left, top right,
    // bottom left, bottom right. A corner paired with another corner's offset would describe a
    // different quad.
    const std::string points = std::to_string(area.origin.x) + "," + std::to_string(area.origin.y) + " " +
                               corner({0, 0}, offsets.p0) + "  " + std::to_string(area.origin.x + area.size.x) + "," +
                               std::to_string(area.origin.y) + " " + corner({1, 0}, offsets.p1) + "  " +
                               std::to_string(area.origin.x) + "," + std::to_string(area.origin.y + area.size.y) + " " +
                               corner({0, 1}, offsets.p2) + "  " + std::to_string(area.origin.x + area.size.x) + "," +
                               std::to_string(area.origin.y + area.size.y) + " " + corner({1, 1}, offsets.p3);
    // Transparent virtual pixels leave everything outside the quad without alpha, which the
    // opacity test below relies on to find the inside.
    const std::vector<uint32_t> expected =
        magick("-virtual-pixel transparent -distort Perspective " + shellQuoted(points), sourceFile);
    // The loops index both pictures with the same offset, so an empty result from a failed run has
    // to stop the test here.
    ASSERT_EQ(expected.size(), ours.size());

    // Inside the quad: pixels opaque in both, with opaque neighbours (the edges are anti-aliased
    // differently), agree within two levels on every channel.
    const Int2 size = ed().options().pixelLayerSize;
    // The bounds are checked before the pixel is read. A neighbour beyond the canvas counts as not
    // opaque, which also leaves out the canvas's outermost pixels.
    const auto opaque = [&](const std::vector<uint32_t>& img, int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < size.x && y < size.y && (img[size_t(y * size.x + x)] >> 24) == 255;
    };
    int64_t inside = 0, off = 0;
    for (int64_t y = 0; y < size.y; ++y)
        for (int64_t x = 0; x < size.x; ++x) {
            bool interior = true;
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dx = -1; dx <= 1; ++dx)
                    interior = interior && opaque(ours, x + dx, y + dy) && opaque(expected, x + dx, y + dy);
            if (!interior) continue;
            ++inside;
            const uint32_t a = ours[size_t(y * size.x + x)], b = expected[size_t(y * size.x + x)];
            // Only blue, green and red are compared, since alpha is already known to be 255 in
            // both. The break counts a pixel once however many of its channels differ.
            for (int shift : {0, 8, 16})
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) {
                    ++off;
                    break;
                }
        }
    // Without a minimum, a commit that left nothing opaque would compare no pixels and still
    // satisfy the check on off.
    EXPECT_GT(inside, 1500) << "most of the quad is compared";
    EXPECT_EQ(off, 0) << "of " << inside << " pixels inside the quad";
}

}  // namespace
}  // namespace pemlark::test
