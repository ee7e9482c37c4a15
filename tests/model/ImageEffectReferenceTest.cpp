// The image effects drawn by the Renderer beside independent implementations: the drop shadow
// beside ImageMagick (the coverage tinted, blurred twice at the effect's sigma, moved, the content
// over it), the stroke's band beside scipy's Euclidean distance transform of the content, each
// alignment on both sides of the jump-flooding switch, and the blur beside libvips' gaussblur.
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/render/RenderQueue.hpp"
#include "engine/render/TargetNodes.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/RendererTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace pemlark::image_effect_reference_test {
namespace {

using test::runShell;
using test::shellQuoted;

// Premultiplied 8-bit RGBA, row by row.
struct Picture {
    Int2 size;
    std::vector<std::array<uint8_t, 4>> pixels;
    // Every pixel starts as clear black, so pixels a caller leaves unpainted have no coverage; the
    // default size gives an empty picture.
    explicit Picture(Int2 s = {}) : size(s), pixels(size_t(s.x * s.y), {0, 0, 0, 0}) {}
    // Rows are stored top to bottom without padding: in a picture 64 wide, (3, 2) is pixel 2 * 64
    // + 3 = 131. Nothing checks the range, so callers must keep x and y inside the size.
    std::array<uint8_t, 4>& at(int64_t x, int64_t y) { return pixels[size_t(y * size.x + x)]; }
    const std::array<uint8_t, 4>& at(int64_t x, int64_t y) const { return pixels[size_t(y * size.x + x)]; }
};

// The effect's render over the picture at scale 1 in the 8-bit format; its output, whatever size
// the effect made it.
Picture rendered(const RenderEffect& effect, RenderDataSet& set, const Picture& picture) {
    test::RendererFixture f;
    std::vector<std::byte> bytes;
    // The texture takes BGRA while Picture holds RGBA, so the channels are written in the order 2,
    // 1, 0, 3: {200, 40, 30, 255} goes out as 30, 40, 200, 255. The loop that fills the result
    // swaps them back.
    for (const auto& p : picture.pixels)
        for (int c : {2, 1, 0, 3}) bytes.push_back(std::byte(p[size_t(c)]));
    auto source = f.texture(picture.size);
    Texture::write(bytes, *source, std::nullopt, 0);

    // The effect's nodes are recorded into a queue of their own first. The main target must be as
    // large as the effect's output, and that size is not known until render() has returned its
    // handle.
    RenderQueue effectNodes;
    auto input = std::make_shared<SizedFutureTextureHandle>(picture.size, TexturePixelFormat::bgra8);
    BeginDisplaySegmentNode begin(std::make_shared<FutureRenderTarget>(input, gpu::LoadAction::clear), picture.size,
                                  TexturePixelFormat::bgra8, input);
    begin.futureTargetNeedsInitialization = true;
    effectNodes.push(std::move(begin));
    effectNodes.push(CompositeBlitNode(AnyTextureHandle(source->handle()), IntRect({0, 0}, picture.size)));
    effectNodes.push(EndDisplaySegmentNode());
    EffectRenderContext context;
    // The logical size equals the pixel size, so one layer unit is one pixel here and radii,
    // widths and offsets can be compared with the references in pixels.
    context.logicalInputSize = {float(picture.size.x), float(picture.size.y)};
    context.outputTargetSize = picture.size;
    context.renderData = &set;
    const auto output = effect.render(input, effectNodes, context);
    const Int2 size = output->size();

    const RenderTarget main = f.target(size);
    RenderQueue queue;
    queue.push(BeginDisplaySegmentNode(std::make_shared<RenderTarget>(main)));
    // The effect's nodes go inside the main segment and ahead of the blit that reads their output;
    // the other way round the blit would sample a texture nothing has drawn yet.
    queue.push(std::span<const AnyRenderNode>(effectNodes.nodes));
    queue.push(CompositeBlitNode(AnyTextureHandle(output), IntRect({0, 0}, size)));
    // An effect may hand its input back as its output. The test keeps that one handle from being
    // released twice, and both releases come after the last blit that reads them.
    if (output != input) queue.push(ReleaseTempTargetNode(output));
    queue.push(ReleaseTempTargetNode(input));
    queue.push(EndDisplaySegmentNode());
    f.renderer->render(queue.graph(), main, RenderMode::editing, false);
    // The pixels are read back on the CPU, so the GPU work has to be finished first.
    f.renderer->waitForLastCommandBuffer();
    Picture out(size);
    const auto bgra = test::bgraPixels(*main.texture);
    for (size_t i = 0; i < bgra.size(); ++i) out.pixels[i] = {bgra[i][2], bgra[i][1], bgra[i][0], bgra[i][3]};
    return out;
}

// A disc, a square and a half-transparent bar on clear.
Picture shapes(Int2 size) {
    Picture p(size);
    for (int64_t y = 0; y < size.y; ++y)
        for (int64_t x = 0; x < size.x; ++x) {
            // Later shapes overwrite earlier ones where they meet. At 64 × 48 the disc has its
            // centre at (22.4, 19.2) and radius 12, the square covers columns 39 to 54 and rows 10
            // to 28, and the bar covers rows 37 to 40 from column 10 on.
            if (std::hypot(double(x) - size.x * 0.35, double(y) - size.y * 0.4) < size.y * 0.25) p.at(x, y) = {200, 40, 30, 255};
            if (x > size.x * 0.6 && x < size.x * 0.85 && y > size.y * 0.2 && y < size.y * 0.6) p.at(x, y) = {20, 160, 60, 255};
            // The bar runs to the right edge of the picture, so a blur that repeats edge pixels
            // differs there from one that fades into clear. Its colour is already premultiplied:
            // 64 of 128.
            if (y > size.y * 0.75 && y < size.y * 0.85 && x > size.x * 0.15) p.at(x, y) = {64, 0, 64, 128};
        }
    return p;
}

// PAM carries straight colour, so each channel is divided by alpha, rounded to nearest: the bar's
// 64 at alpha 128 becomes (64 * 255 + 64) / 128 = 128. Clear pixels are written as black to avoid
// dividing by zero, and the minimum holds a channel larger than its alpha at 255.
void writePam(const std::filesystem::path& file, const Picture& p) {
    std::ofstream out(file, std::ios::binary);
    out << "P7\nWIDTH " << p.size.x << "\nHEIGHT " << p.size.y << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    for (const auto& px : p.pixels) {
        const int a = px[3];
        for (int c = 0; c < 3; ++c) out.put(char(a == 0 ? 0 : std::min(255, (px[size_t(c)] * 255 + a / 2) / a)));
        out.put(char(a));
    }
}

// An RGBA PAM of straight colour, premultiplied.
std::optional<Picture> readPam(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line, magic;
    int64_t w = 0, h = 0, depth = 0;
    std::getline(in, magic);
    if (magic != "P7") return std::nullopt;
    // Header lines may come in any order, and keys other than these three are skipped. A header
    // without a DEPTH line leaves depth at 0 and is refused below.
    while (std::getline(in, line) && line != "ENDHDR") {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "WIDTH") words >> w;
        if (key == "HEIGHT") words >> h;
        if (key == "DEPTH") words >> depth;
    }
    if (depth != 4) return std::nullopt;
    Picture p({w, h});
    for (auto& px : p.pixels) {
        uint8_t v[4];
        in.read(reinterpret_cast<char*>(v), 4);
        // Multiplies by alpha with rounding, undoing what writePam did: 128 at alpha 128 gives
        // (16384 + 127) / 255 = 64, the bar's value again.
        for (int c = 0; c < 3; ++c) px[size_t(c)] = uint8_t((v[c] * v[3] + 127) / 255);
        px[3] = v[3];
    }
    // A file with fewer pixels than its header promises leaves the stream failed, so a truncated
    // picture is never compared.
    if (!in) return std::nullopt;
    return p;
}

// The largest gap in any single channel of any pixel, alpha included. It walks a's pixels and
// indexes b alike, so both must have the same size; the tests assert that before they call it.
int64_t largestDifference(const Picture& a, const Picture& b) {
    int64_t most = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        for (size_t c = 0; c < 4; ++c) most = std::max<int64_t>(most, std::abs(int(a.pixels[i][c]) - int(b.pixels[i][c])));
    return most;
}

bool haveImageMagick() { return runShell("command -v convert >/dev/null") == 0; }

TEST(ImageEffectReferences, TheDropShadowMatchesImageMagicksShadowOfTheCoverage) {
    if (!haveImageMagick()) PEMLARK_MISSING() << "ImageMagick is not installed (scripts/install-deps)";
    pemlark::testing::TempDirectory dir;
    const Picture input = shapes({64, 48});
    writePam(dir.path() / "in.pam", input);
    struct Case {
        float radius;
        Float2 offset;
        float opacity;
    };
    // The offsets differ in sign, so the shadow leaves the content on different sides and the
    // output's origin moves differently in each case.
    for (const Case c : {Case{20, {20, 20}, 0.6f}, Case{8, {-6, 11}, 1}, Case{12, {9, -14}, 0.35f}}) {
        SCOPED_TRACE(::testing::Message() << "radius " << c.radius << " offset " << c.offset.description());
        RenderDataSet set(GUID("clip"), 1, false, std::nullopt, true);
        DropShadowEffect shadow(GUID("d"));
        const RGBColor tint(0.2f, 0.4f, 0.8f);
        set.withRenderData<DropShadowEffect::RenderData>(shadow.id(), [&](auto& d) {
            d.radius = c.radius;
            d.offset = c.offset;
            d.opacity = c.opacity;
            d.color = tint;
        });
        const Picture got = rendered(shadow, set, input);
        // Where the shadow and the content land in the output.
        const Rect u = shadow.outputBounds(Rect(0, 0, 64, 48), {AffineTransform::identity, 1, &set});
        // The output begins at the floor of the bounds, which can be negative; cx and cy are the
        // place of the content's corner in it. Bounds starting at -14.5, for instance, floor to
        // -15 and put the content at column 15.
        const int64_t cx = -int64_t(std::floor(u.origin.x)), cy = -int64_t(std::floor(u.origin.y));
        ASSERT_EQ(got.size, (Int2{int64_t(std::ceil(u.origin.x + u.size.x)) + cx, int64_t(std::ceil(u.origin.y + u.size.y)) + cy}));
        // The offsets in the cases are whole numbers, so the cast loses nothing and the shadow
        // lands on whole pixels as ImageMagick places it.
        const int64_t sx = cx + int64_t(c.offset.x), sy = cy + int64_t(c.offset.y);
        // Radius 20 gives a sigma of 5.4. Two passes in a row act as one gaussian of 5.4 * √2,
        // about 7.6.
        const float sigma = c.radius * 0.27f;
        // ImageMagick's geometry needs an explicit sign on both numbers: (-3, 12) becomes "-3+12".
        const auto at = [](int64_t x, int64_t y) { return (x < 0 ? "-" : "+") + std::to_string(std::abs(x)) + (y < 0 ? "-" : "+") + std::to_string(std::abs(y)); };
        const std::string in = shellQuoted((dir.path() / "in.pam").string());
        const std::string canvas = "-size " + std::to_string(got.size.x) + "x" + std::to_string(got.size.y) + " xc:none ";
        std::ostringstream command;
        // The content is laid on a clear canvas where the shadow falls, its colour is replaced by
        // the tint while alpha keeps the coverage, alpha is scaled by the opacity, and the result
        // is blurred twice. The bracketed part places the untouched content on a second canvas of
        // the same size, which is then composited over the shadow. The depth of 8 matters because
        // readPam takes one byte per channel.
        command << "convert " << canvas << in << " -geometry " << at(sx, sy) << " -composite"
                << " -fill 'rgb(" << int(tint.rI()) << "," << int(tint.gI()) << "," << int(tint.bI()) << ")' -colorize 100"
                << " -channel A -evaluate multiply " << c.opacity << " +channel"
                << " -virtual-pixel edge -channel RGBA -gaussian-blur 0x" << sigma << " -gaussian-blur 0x" << sigma
                << " +channel \\( " << canvas << in << " -geometry " << at(cx, cy) << " -composite \\) -geometry +0+0 -composite -depth 8 "
                << shellQuoted((dir.path() / "magick.pam").string());
        std::string output;
        ASSERT_EQ(runShell(command.str(), &output), 0) << output;
        const std::optional<Picture> expected = readPam(dir.path() / "magick.pam");
        ASSERT_TRUE(expected);
        ASSERT_EQ(expected->size, got.size);
        EXPECT_LE(largestDifference(got, *expected), 2);
    }
}

// ---- the stroke beside scipy --------------------------------------------------------------

// Debian's interpreter, where python3-scipy installs.
std::string scipyInterpreter() {
    // The import is really run, so an interpreter that lacks the module does not count.
    return runShell("/usr/bin/python3 -c 'import scipy.ndimage' >/dev/null") == 0 ? "/usr/bin/python3" : "";
}

// The transform measures between pixel centres, so half a pixel is taken off to measure from the
// edge. For a centred width of 10 the band reaches 5 to each side: 4 pixels out gives 3.5 - 5 =
// -1.5, in the band; 6 out gives 0.5, the undecided 128; 7 out gives 1.5, outside. The header is
// split at three newlines at most, since pixel bytes may themselves be newlines.
constexpr const char* BAND_SCRIPT = R"(
import sys
import numpy as np
from scipy.ndimage import distance_transform_edt

# Reads a P5 mask of the content (255 inside), writes a P5 of the band (255 inside it, 128 in the
# pixel on either side of its edges, where smoothing decides) for a width and an alignment.
def read(path):
    data = open(path, 'rb').read()
    parts = data.split(b'\n', 3)
    w, h = map(int, parts[1].split())
    return np.frombuffer(parts[3], dtype=np.uint8).reshape(h, w) > 127

content = read(sys.argv[1])
width, alignment = float(sys.argv[3]), sys.argv[4]
outside = distance_transform_edt(~content) - 0.5  # from the edge, for pixels outside the content
inside = distance_transform_edt(content) - 0.5    # for pixels inside it
reach = {'inside': (width, 0.0), 'center': (width / 2, width / 2), 'outside': (0.0, width)}[alignment]
d = np.where(content, inside - reach[0], outside - reach[1])  # below 0 in the band
band = np.where(d < -1, 255, np.where(d <= 1, 128, 0)).astype(np.uint8)
h, w = band.shape
open(sys.argv[2], 'wb').write(b'P5\n%d %d\n255\n' % (w, h) + band.tobytes())
)";

// Each output pixel is classed as stroke or not by its colour and compared with the script's band,
// away from the band's edges. The content is pure blue and the stroke pure red, so the two cannot
// be confused.
TEST(ImageEffectReferences, TheStrokeBandFollowsTheContentsDistanceTransform) {
    const std::string python = scipyInterpreter();
    if (python.empty()) PEMLARK_MISSING() << "python3 with scipy is not installed (scripts/install-deps)";
    pemlark::testing::TempDirectory dir;
    std::ofstream(dir.path() / "band.py") << BAND_SCRIPT;
    // An opaque disc and square, wide enough inside for a band of 44 and more.
    Picture input({160, 130});
    for (int64_t y = 0; y < input.size.y; ++y)
        for (int64_t x = 0; x < input.size.x; ++x)
            if (std::hypot(double(x) - 60, double(y) - 65) < 55 || (x > 100 && x < 150 && y > 20 && y < 110))
                input.at(x, y) = {0, 0, 255, 255};
    const std::pair<const char*, StrokeAlignment> alignments[] = {
        {"inside", StrokeAlignment::inside}, {"center", StrokeAlignment::center}, {"outside", StrokeAlignment::outside}};
    for (const auto& [name, alignment] : alignments)
        for (const float width : {10.0f, 44.0f, 45.0f, 100.0f}) {
            SCOPED_TRACE(::testing::Message() << name << " width " << width);
            // This drops the width of 100 for the inside alignment; centred, 100 still fits, as it
            // takes 50 on each side of the edge.
            if (alignment == StrokeAlignment::inside && width > 55) continue;  // wider than the content
            RenderDataSet set(GUID("clip"), 1, false, std::nullopt, true);
            StrokeEffect stroke(GUID("s"));
            set.withRenderData<StrokeEffect::RenderData>(stroke.id(), [&](auto& d) {
                d.width = width;
                d.alignment = alignment;
                d.color = RGBAColor(1, 0, 0, 1);
                d.antialias = true;
            });
            const Picture got = rendered(stroke, set, input);
            // Takes the output to have grown equally on all sides; the same margin serves for x
            // and y.
            const int64_t margin = (got.size.x - input.size.x) / 2;
            // The content where the output holds it.
            {
                // The stream lives in this block so that it is closed, and the file fully written,
                // before the script reads it.
                std::ofstream mask(dir.path() / "content.pgm", std::ios::binary);
                mask << "P5\n" << got.size.x << " " << got.size.y << "\n255\n";
                for (int64_t y = 0; y < got.size.y; ++y)
                    for (int64_t x = 0; x < got.size.x; ++x) {
                        const int64_t ix = x - margin, iy = y - margin;
                        // The range tests come first because at() does not check its coordinates.
                        const bool in = ix >= 0 && iy >= 0 && ix < input.size.x && iy < input.size.y &&
                                        input.at(ix, iy)[3] > 127;
                        mask.put(char(in ? 255 : 0));
                    }
            }
            std::string output;
            // The arguments follow the script's order: mask, band file, width, alignment. The
            // alignment's name must be one of the keys of the script's reach table.
            ASSERT_EQ(runShell(python + " " + shellQuoted((dir.path() / "band.py").string()) + " " +
                                   shellQuoted((dir.path() / "content.pgm").string()) + " " +
                                   shellQuoted((dir.path() / "band.pgm").string()) + " " + std::to_string(width) +
                                   " " + name,
                               &output),
                      0)
                << output;
            std::ifstream bandFile(dir.path() / "band.pgm", std::ios::binary);
            std::string header;
            // Skips the three header lines the script writes: the magic, the size and the maximum.
            for (int i = 0; i < 3; ++i) std::getline(bandFile, header);
            std::vector<uint8_t> band(size_t(got.size.x * got.size.y));
            bandFile.read(reinterpret_cast<char*>(band.data()), std::streamsize(band.size()));
            ASSERT_TRUE(bandFile);
            int64_t wrong = 0, inBand = 0, redCount = 0;
            for (int64_t i = 0; i < int64_t(band.size()); ++i) {
                const auto& px = got.pixels[size_t(i)];
                const bool red = px[0] > 127 && px[2] < 128;
                redCount += red;
                if (band[size_t(i)] == 128) continue;  // the smoothed edge
                inBand += band[size_t(i)] == 255;
                // Counts both kinds of error, band pixels that are not red and red pixels outside
                // the band.
                wrong += red != (band[size_t(i)] == 255);
            }
            // With an empty band, an output without any stroke would pass the next check.
            EXPECT_GT(inBand, 0);
            // One pixel in 200 may differ: 5000 band pixels allow 25.
            EXPECT_LE(wrong, inBand / 200) << "of " << inBand << " band pixels, " << redCount << " red";
        }
}

// ---- the blur beside libvips --------------------------------------------------------------

// libvips' gaussblur of the premultiplied picture (float, the kernel to 0.001 of its peak) with
// its edges copied outward, applied twice: the device blur's clamped gaussian, twice.
Picture vipsBlurredTwice(const Picture& p, double sigma) {
    // The library is started once, on the first call, and later calls reuse the result. If that or
    // a later step fails, the function returns a clear picture or one that was never filled,
    // rather than stopping the test.
    static const bool started = vips_init("model_tests") == 0;
    Picture out(p.size);
    if (!started) return out;
    // The margin is wider than the kernel, which falls to 0.001 of its peak at about 3.7 sigma.
    // For sigma 5.4 that is some 20 pixels against a margin of 44, so the cropped result depends
    // on the copied edges and not on how the blur treats its own border.
    const int w = int(p.size.x), h = int(p.size.y), margin = int(std::ceil(sigma * 8));
    std::vector<uint8_t> bytes;
    for (const auto& px : p.pixels) bytes.insert(bytes.end(), px.begin(), px.end());
    // The image refers to these bytes without copying them, so the vector has to outlive every use
    // of it.
    VipsImage* current = vips_image_new_from_memory(bytes.data(), bytes.size(), w, h, 4, VIPS_FORMAT_UCHAR);
    VipsImage* asFloat = nullptr;
    // Working in float keeps the first pass from being rounded to bytes before the second.
    EXPECT_EQ(vips_cast(current, &asFloat, VIPS_FORMAT_FLOAT, nullptr), 0) << vips_error_buffer();
    g_object_unref(current);
    current = asFloat;
    for (int pass = 0; pass < 2; ++pass) {
        VipsImage *embedded = nullptr, *blurred = nullptr, *cropped = nullptr;
        const bool ok = vips_embed(current, &embedded, margin, margin, w + 2 * margin, h + 2 * margin, "extend",
                                   VIPS_EXTEND_COPY, nullptr) == 0 &&
                        vips_gaussblur(embedded, &blurred, sigma, "min_ampl", 0.001, "precision", VIPS_PRECISION_FLOAT,
                                       nullptr) == 0 &&
                        vips_crop(blurred, &cropped, margin, margin, w, h, nullptr) == 0;
        EXPECT_TRUE(ok) << vips_error_buffer();
        // libvips computes lazily; the copy in memory forces the pixels out now, so the second
        // pass starts from finished data and this pass's images can be let go.
        VipsImage* kept = cropped ? vips_image_copy_memory(cropped) : nullptr;
        // A failed step leaves the images after it null, hence the test before each release.
        for (VipsImage* i : {current, embedded, blurred, cropped})
            if (i) g_object_unref(i);
        current = kept;
        if (!current) return out;
    }
    size_t length = 0;
    auto* floats = static_cast<float*>(vips_image_write_to_memory(current, &length));
    // Rounds to nearest and holds the value in byte range before narrowing; a plain cast would cut
    // the fraction off.
    for (size_t i = 0; i < out.pixels.size(); ++i)
        for (size_t c = 0; c < 4; ++c) out.pixels[i][c] = uint8_t(std::clamp(std::lround(floats[i * 4 + c]), 0L, 255L));
    g_free(floats);
    g_object_unref(current);
    return out;
}

TEST(ImageEffectReferences, TheBlurMatchesLibvipsGaussblurAtItsSigma) {
    const Picture input = shapes({60, 44});
    for (const float radius : {6.0f, 20.0f}) {
        SCOPED_TRACE(radius);
        RenderDataSet set(GUID("clip"), 1, false, std::nullopt, true);
        GaussianBlurEffect blur(GUID("b"));
        set.withRenderData<GaussianBlurEffect::RenderData>(blur.id(), [&](auto& d) { d.radius = radius; });
        const Picture got = rendered(blur, set, input);
        // The input in the middle of a clear margin of ⌈r⌉, blurred.
        const int64_t e = int64_t(std::ceil(radius));
        // Radius 6 turns 60 × 44 into 72 × 56, radius 20 into 100 × 84.
        ASSERT_EQ(got.size, (Int2{input.size.x + 2 * e, input.size.y + 2 * e}));
        Picture padded(got.size);
        for (int64_t y = 0; y < input.size.y; ++y)
            for (int64_t x = 0; x < input.size.x; ++x) padded.at(x + e, y + e) = input.at(x, y);
        EXPECT_LE(largestDifference(got, vipsBlurredTwice(padded, radius * 0.27)), 2);

        // Clipped, the output keeps the input's size and the reference blurs the unpadded picture.
        // The bar touching the right edge is then repeated outward instead of fading into the
        // margin, so this case checks the edge handling that the padded one hardly touches.
        blur.clipToBounds = true;
        const Picture clipped = rendered(blur, set, input);
        ASSERT_EQ(clipped.size, input.size);
        EXPECT_LE(largestDifference(clipped, vipsBlurredTwice(input, radius * 0.27)), 2);
    }
}

}  // namespace
}  // namespace pemlark::image_effect_reference_test
