// Vector content drawn on the CPU: shapes beside rsvg-convert's drawing of the same shapes as SVG
// (fill rules, caps, joins, dashes, gradients, inside and outside strokes), the shape blend modes,
// the bounds and texture frames of the three node kinds, and the operation through the Renderer:
// composite, output targets, the content cache and 16-bit targets.
#include "tests/render/CompositeTestSupport.hpp"

#include "engine/render/VectorNodes.hpp"
#include "engine/render/VectorOperations.hpp"
#include "platform/gpu/Half.hpp"
#include "platform/graphics/BitmapContext.hpp"
#include "platform/image/Image.hpp"
#include "platform/text/Line.hpp"
#include "tests/testkit/WaitableCount.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace pemlark {
namespace {

// Side of the square that both renderers draw on. The pixel comparison also uses it as the row
// length of the decoded reference, so the two sizes must be equal.
constexpr int SVG_SIDE = 96;

// ---- shapes and their SVG ----------------------------------------------------------------

VectorPath vectorPolyline(std::initializer_list<Float2> points, bool closed) {
    // Three points, closed, give moveTo, lineTo, lineTo, closePath. svgPathData writes the same
    // list in the same order; the two must change together, or the reference shows another
    // outline.
    VectorPath p;
    bool first = true;
    for (Float2 q : points) {
        p.commands.push_back(first ? VectorPathCommand::moveTo(q) : VectorPathCommand::lineTo(q));
        first = false;
    }
    if (closed) p.commands.push_back(VectorPathCommand::closePath());
    return p;
}

// {{48, 6}, {73, 84}} with closed set gives "M48 6 L73 84 Z". The stream prints up to six
// significant digits, which is exact for the whole-number points used here.
std::string svgPathData(std::initializer_list<Float2> points, bool closed) {
    std::ostringstream s;
    bool first = true;
    for (Float2 q : points) {
        s << (first ? "M" : " L") << q.x << " " << q.y;
        first = false;
    }
    if (closed) s << " Z";
    return s.str();
}

// Colours of whole 8-bit steps, so both sides start from the same values.
RGBAColor svgColor(int r, int g, int b, float a = 1) { return RGBAColor(r / 255.0f, g / 255.0f, b / 255.0f, a); }
// Carries no alpha, so a case with translucent paint writes the opacity as an attribute of its
// own, such as fill-opacity.
std::string svgPaint(int r, int g, int b) {
    return "rgb(" + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b) + ")";
}

// The colour is the rgb(20,40,200) that the SVG bodies repeat for their solid strokes. The
// gradient case clears it and the translucent case replaces it.
PathStroke svgStroke(float width, LineCapStyle cap, LineJoinStyle join, StrokeAlignment alignment = StrokeAlignment::center) {
    PathStroke s;
    s.color = svgColor(20, 40, 200);
    s.width = width;
    s.lineCap = cap;
    s.lineJoin = join;
    s.alignment = alignment;
    return s;
}

// For a linear gradient start and end are its axis; for a radial one start is the centre and the
// distance to end is the radius. The middle stop is half transparent, so alpha is interpolated as
// well as colour.
GradientFill svgGradientFill(GradientType type, Float2 start, Float2 end) {
    GradientFill g;
    g.type = type;
    g.start = start;
    g.end = end;
    g.gradient.colors = {{svgColor(230, 20, 10), 0}, {svgColor(0, 0, 255, 0.5f), 0.6f}, {svgColor(0, 200, 0), 1}};
    return g;
}

// Must list the same stops as svgGradientFill. The middle stop's alpha goes into stop-opacity
// because rgb() holds none.
std::string svgGradientStops() {
    return R"svg(<stop offset="0" stop-color="rgb(230,20,10)"/><stop offset="0.6" stop-color="rgb(0,0,255)")svg"
           R"svg( stop-opacity="0.5"/><stop offset="1" stop-color="rgb(0,200,0)"/>)svg";
}

// The outline crosses itself and winds twice around its middle, so even-odd leaves a hole there
// and non-zero fills it; that is what tells the two star cases apart.
const std::initializer_list<Float2> SVG_STAR{{48, 6}, {73, 84}, {8, 36}, {88, 36}, {23, 84}};
// Drawn as an open path, so its two ends show the caps and its three turns show the joins.
const std::initializer_list<Float2> SVG_ZIGZAG{{12, 78}, {30, 20}, {50, 78}, {68, 24}, {84, 60}};
const std::initializer_list<Float2> SVG_SQUARE{{18, 18}, {78, 18}, {78, 78}, {18, 78}};
// Counter-clockwise on screen: with the non-zero rule the covering rectangle leaves its inside out.
const std::initializer_list<Float2> SVG_KITE{{48, 16}, {20, 50}, {48, 82}, {76, 50}};

// The shapes, fillRule and mv go into a VectorShapeNode, and svgBody is the same drawing written
// by hand for the reference. Neither is derived from the other, so a change on one side needs its
// twin.
struct SvgCase {
    std::string name;
    std::vector<VectorShape> shapes;
    VectorShapeNode::FillRule fillRule = VectorShapeNode::FillRule::nonZero;
    AffineTransform mv;
    std::string svgBody;
};

std::vector<SvgCase> svgCases() {
    using FR = VectorShapeNode::FillRule;
    std::vector<SvgCase> cases;
    const auto star = [](FR rule, const char* svgRule) {
        VectorShape s{vectorPolyline(SVG_STAR, true), Fill::color(svgColor(200, 30, 40)), std::nullopt};
        return SvgCase{std::string("star, ") + svgRule, {s}, rule, {},
                       "<path d=\"" + svgPathData(SVG_STAR, true) + "\" fill=\"" + svgPaint(200, 30, 40) +
                           "\" fill-rule=\"" + svgRule + "\"/>"};
    };
    cases.push_back(star(FR::evenOdd, "evenodd"));
    cases.push_back(star(FR::nonZero, "nonzero"));

    struct Style {
        LineCapStyle cap;
        LineJoinStyle join;
        const char *svgCap, *svgJoin;
    };
    for (const Style& st : {Style{LineCapStyle::butt, LineJoinStyle::miter, "butt", "miter"},
                            Style{LineCapStyle::round, LineJoinStyle::round, "round", "round"},
                            Style{LineCapStyle::square, LineJoinStyle::bevel, "square", "bevel"}}) {
        // No fill here and fill="none" in the SVG, which would otherwise fill the path black. The
        // sharpest turn, at (30, 20), is about 36 degrees, a mitre ratio of about 3.2, so the
        // limit of 10 cuts no mitre to a bevel.
        VectorShape s{vectorPolyline(SVG_ZIGZAG, false), std::nullopt, svgStroke(9, st.cap, st.join)};
        cases.push_back({std::string("zigzag, ") + st.svgCap + " caps, " + st.svgJoin + " joins", {s}, FR::nonZero, {},
                         "<path d=\"" + svgPathData(SVG_ZIGZAG, false) + "\" fill=\"none\" stroke=\"" +
                             svgPaint(20, 40, 200) + "\" stroke-width=\"9\" stroke-linecap=\"" + st.svgCap +
                             "\" stroke-linejoin=\"" + st.svgJoin + "\" stroke-miterlimit=\"10\"/>"});
    }
    {
        PathStroke stroke = svgStroke(6, LineCapStyle::butt, LineJoinStyle::miter);
        // Starts 3 into a pattern of 12 drawn and 6 left out, so the first piece along the outline
        // is 9 long, followed by a gap of 6 and then a full dash of 12.
        stroke.dash = PathStroke::Dash{3, {12, 6}};
        cases.push_back({"dashed square", {{vectorPolyline(SVG_SQUARE, true), std::nullopt, stroke}}, FR::nonZero, {},
                         "<path d=\"" + svgPathData(SVG_SQUARE, true) + "\" fill=\"none\" stroke=\"" +
                             svgPaint(20, 40, 200) +
                             "\" stroke-width=\"6\" stroke-dasharray=\"12 6\" stroke-dashoffset=\"3\"/>"});
    }
    // userSpaceOnUse puts x1 to y2 in the path's own coordinates; by default SVG would read them
    // as fractions of the shape's box. The id "g" can recur in other cases because each body
    // becomes a document of its own.
    cases.push_back({"linear gradient fill",
                     {{vectorPolyline(SVG_SQUARE, true), Fill::gradient(svgGradientFill(GradientType::linear, {24, 20}, {70, 64})),
                       std::nullopt}},
                     FR::evenOdd,
                     {},
                     R"(<defs><linearGradient id="g" gradientUnits="userSpaceOnUse" x1="24" y1="20" x2="70" y2="64">)" +
                         svgGradientStops() + "</linearGradient></defs><path d=\"" + svgPathData(SVG_SQUARE, true) +
                         "\" fill=\"url(#g)\"/>"});
    // Centre (48, 48) and end (48, 78) are 30 apart, hence r="30". The star's top tip is 42 from
    // the centre, so the last colour has to carry on beyond the radius.
    cases.push_back({"radial gradient fill",
                     {{vectorPolyline(SVG_STAR, true), Fill::gradient(svgGradientFill(GradientType::radial, {48, 48}, {48, 78})),
                       std::nullopt}},
                     FR::evenOdd,
                     {},
                     R"(<defs><radialGradient id="g" gradientUnits="userSpaceOnUse" cx="48" cy="48" r="30" fx="48" fy="48">)" +
                         svgGradientStops() + "</radialGradient></defs><path d=\"" + svgPathData(SVG_STAR, true) +
                         "\" fill=\"url(#g)\"/>"});
    {
        // Inside: twice the width, clipped to the path.
        VectorShape s{vectorPolyline(SVG_KITE, true), Fill::color(svgColor(250, 220, 0)),
                      svgStroke(6, LineCapStyle::butt, LineJoinStyle::miter, StrokeAlignment::inside)};
        // The SVG stroke of 12 is centred on the outline and reaches 6 to each side; the clip
        // takes away the outer 6 and leaves the wanted inside stroke of 6.
        const std::string d = svgPathData(SVG_KITE, true);
        cases.push_back({"inside stroke", {s}, FR::evenOdd, {},
                         "<clipPath id=\"c\"><path d=\"" + d + "\"/></clipPath><path d=\"" + d + "\" fill=\"" +
                             svgPaint(250, 220, 0) + "\"/><path d=\"" + d + "\" fill=\"none\" stroke=\"" +
                             svgPaint(20, 40, 200) + "\" stroke-width=\"12\" clip-path=\"url(#c)\"/>"});
    }
    // Both rules must keep the kite's inside out of the clip. It lies within two outlines, an even
    // count, and under non-zero the opposite windings cancel, 1 - 1 = 0. A clockwise path would
    // add up to 2 and let the stroke show inside.
    for (const auto& [rule, svgRule] : {std::pair{FR::evenOdd, "evenodd"}, std::pair{FR::nonZero, "nonzero"}}) {
        // Outside: twice the width, clipped to a large rectangle with the path, by the node's rule.
        VectorShape s{vectorPolyline(SVG_KITE, true), Fill::color(svgColor(250, 220, 0)),
                      svgStroke(6, LineCapStyle::butt, LineJoinStyle::round, StrokeAlignment::outside)};
        const std::string d = svgPathData(SVG_KITE, true);
        cases.push_back({std::string("outside stroke, ") + svgRule, {s}, rule, {},
                         "<clipPath id=\"c\"><path d=\"M-1000 -1000 H1000 V1000 H-1000 Z " + d + "\" clip-rule=\"" +
                             svgRule + "\"/></clipPath><path d=\"" + d + "\" fill=\"" + svgPaint(250, 220, 0) +
                             "\" fill-rule=\"" + svgRule + "\"/><path d=\"" + d +
                             "\" fill=\"none\" stroke=\"" + svgPaint(20, 40, 200) +
                             "\" stroke-width=\"12\" stroke-linejoin=\"round\" clip-path=\"url(#c)\"/>"});
    }
    {
        // A solid fill with a gradient stroke over it.
        PathStroke stroke = svgStroke(10, LineCapStyle::round, LineJoinStyle::round);
        // svgStroke has set a solid colour; it is cleared so that the gradient is the stroke's one
        // paint.
        stroke.color.reset();
        stroke.gradient = svgGradientFill(GradientType::linear, {12, 20}, {84, 78});
        cases.push_back({"fill with a gradient stroke",
                         {{vectorPolyline(SVG_ZIGZAG, false), Fill::color(svgColor(250, 220, 0)), stroke}},
                         FR::nonZero,
                         {},
                         R"(<defs><linearGradient id="g" gradientUnits="userSpaceOnUse" x1="12" y1="20" x2="84" y2="78">)" +
                             svgGradientStops() + "</linearGradient></defs><path d=\"" +
                             svgPathData(SVG_ZIGZAG, false) + "\" fill=\"" + svgPaint(250, 220, 0) + "\" stroke=\"url(#g)\"" +
                             " stroke-width=\"10\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>"});
    }
    {
        // Translucent fill and stroke in one drawing, under a transform with shear.
        PathStroke stroke = svgStroke(4, LineCapStyle::butt, LineJoinStyle::bevel);
        stroke.color = svgColor(20, 40, 200, 0.8f);
        // The arguments go row by row: x' = 0.9x + 0.25y + 10 and y' = -0.15x + 0.8y + 6. SVG's
        // matrix() goes column by column, so the second and third values swap places there. The
        // star's tip (48, 6) lands on (54.7, 3.6).
        const AffineTransform mv(0.9f, 0.25f, -0.15f, 0.8f, 10, 6);
        cases.push_back({"translucent fill and stroke, transformed",
                         {{vectorPolyline(SVG_STAR, true), Fill::color(svgColor(200, 30, 40, 0.6f)), stroke}},
                         FR::evenOdd,
                         mv,
                         "<g transform=\"matrix(0.9 -0.15 0.25 0.8 10 6)\"><path d=\"" + svgPathData(SVG_STAR, true) +
                             "\" fill=\"" + svgPaint(200, 30, 40) + "\" fill-opacity=\"0.6\" fill-rule=\"evenodd\"" +
                             " stroke=\"" + svgPaint(20, 40, 200) +
                             "\" stroke-opacity=\"0.8\" stroke-width=\"4\" stroke-linejoin=\"bevel\"/></g>"});
    }
    {
        VectorPath oval;
        // Rect takes an origin and a size, so the centre is 14 + 68 / 2 = 48 by 26 + 44 / 2 = 48
        // and the radii are 34 and 22, the ellipse's numbers below.
        oval.commands = {VectorPathCommand::oval(Rect({14, 26}, {68, 44}))};
        cases.push_back({"oval", {{oval, Fill::color(svgColor(0, 150, 90)), std::nullopt}}, FR::nonZero, {},
                         "<ellipse cx=\"48\" cy=\"48\" rx=\"34\" ry=\"22\" fill=\"" + svgPaint(0, 150, 90) + "\"/>"});
    }
    return cases;
}

// The shell looks the program up on its path; exit status 0 means it was found, and the printed
// location is thrown away.
bool rsvgConvertAvailable() { return std::system("command -v rsvg-convert > /dev/null 2>&1") == 0; }

// rsvg-convert's drawing of the SVG body on a SVG_SIDE square, decoded to premultiplied BGRA.
image::Image rsvgDrawing(const std::string& body, const std::filesystem::path& directory) {
    const std::filesystem::path svg = directory / "shape.svg", png = directory / "shape.png";
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // rsvg-convert reads it.
    std::ofstream(svg) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << SVG_SIDE << "\" height=\""
                       << SVG_SIDE << "\">" << body << "</svg>";
    // The single quotes keep a directory name with spaces together as one argument.
    const std::string command = "rsvg-convert -f png -o '" + png.string() + "' '" + svg.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(png, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    Result<image::Image> decoded = image::decodePNG(bytes);
    EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error().message);
    // A failed decoding is reported and gives an empty image, so the caller has to check width and
    // height before it indexes the pixels.
    return decoded ? *decoded : image::Image{};
}

// Owns the directory while the test runs and removes it with its contents at the end. The path
// stays empty if mkdtemp fails, which the test asserts against before drawing.
struct SvgTempDirectory {
    std::filesystem::path path;
    SvgTempDirectory() {
        // mkdtemp writes the final name over the six X characters, so the pattern must end with
        // them and be a writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "pemlark-svg-XXXXXX").string();
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~SvgTempDirectory() {
        // With an error code a failed removal is ignored; the overload without one could throw out
        // of the destructor and end the program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

std::unique_ptr<graphics::BitmapContext> vectorCanvas(int64_t w, int64_t h) {
    return std::move(*graphics::BitmapContext::make(w, h));
}

std::array<int, 4> vectorPixel(graphics::BitmapContext& c, int64_t x, int64_t y) {
    // Steps by bytesPerRow because a row may be longer than its pixels. The bytes come in memory
    // order, blue, green, red, alpha: opaque blue reads {255, 0, 0, 255} and opaque red {0, 0,
    // 255, 255}.
    const std::byte* p = c.pixels() + y * c.bytesPerRow() + x * 4;
    return {int(p[0]), int(p[1]), int(p[2]), int(p[3])};
}

TEST(VectorShapeOperation, DrawsShapesAsRsvgConvertDrawsTheSameSvg) {
    if (!rsvgConvertAvailable()) PEMLARK_MISSING() << "rsvg-convert is not installed";
    SvgTempDirectory directory;
    ASSERT_FALSE(directory.path.empty());
    for (const SvgCase& c : svgCases()) {
        SCOPED_TRACE(c.name);
        VectorShapeNode node;
        node.shapes = c.shapes;
        node.fillRule = c.fillRule;
        node.mv = c.mv;
        auto canvas = vectorCanvas(SVG_SIDE, SVG_SIDE);
        // Draws straight onto the CPU canvas without a Renderer. The clear background matches the
        // SVG page, which is transparent where nothing is drawn.
        VectorOperation::rasterize(node, *canvas, Int2::zero, {SVG_SIDE, SVG_SIDE}, RGBAColor::clear);
        const image::Image reference = rsvgDrawing(c.svgBody, directory.path);
        ASSERT_EQ(reference.width, SVG_SIDE);
        ASSERT_EQ(reference.height, SVG_SIDE);

        // The inked count keeps two blank drawings from passing as equal. The difference is the
        // worst single channel of the worst pixel, so one wrong pixel is enough to fail a case.
        int inked = 0, maxDifference = 0;
        for (int y = 0; y < SVG_SIDE; ++y)
            for (int x = 0; x < SVG_SIDE; ++x) {
                const std::array<int, 4> ours = vectorPixel(*canvas, x, y);
                int d = 0;
                for (int ch = 0; ch < 4; ++ch)
                    d = std::max(d, std::abs(ours[ch] - int(reference.pixels[size_t((y * SVG_SIDE + x) * 4 + ch)])));
                if (ours[3] > 0) ++inked;
                maxDifference = std::max(maxDifference, d);
            }
        EXPECT_GT(inked, 300);
        // Rounding of the decoded PNG's straight colours, a little edge coverage.
        EXPECT_LE(maxDifference, 6);
    }
}

// ---- blend modes and the drawing's edge cases -------------------------------------------

VectorShape vectorRect(float x, float y, float w, float h, RGBAColor color) {
    // With whole-number arguments the edges fall on pixel borders, so a sampled pixel is fully
    // covered or untouched and exact colours can be expected.
    return {vectorPolyline({{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true), Fill::color(color), std::nullopt};
}

TEST(VectorShapeOperation, ShapeBlendModesAndTheVisibilityOfFaintColours) {
    VectorShapeNode node;
    node.clearColor = RGBAColor(0, 0, 1, 1);
    // Alpha 0.001 is 0.26 on the scale of 0 to 255. Under normal drawing that rounds to nothing,
    // but under subtract it is what the blue gets scaled by, so skipping the shape for its
    // faintness would leave the first ten columns blue.
    node.shapes = {vectorRect(0, 0, 10, 10, RGBAColor(1, 0, 0, 0.001f)),   // subtract: drawn, keeps 0.1 %
                   vectorRect(10, 0, 10, 10, RGBAColor(0, 0, 0, 0.5f)),    // erase: half the destination out
                   vectorRect(20, 0, 10, 10, RGBAColor(1, 0, 0, 0.001f)),  // normal: rounds to 0, not drawn
                   vectorRect(30, 0, 10, 10, RGBAColor(1, 0, 0, 1))};      // past the list: normal
    node.shapeBlendModes = std::vector{VectorShapeBlendMode::subtract, VectorShapeBlendMode::erase,
                                       VectorShapeBlendMode::normal};
    auto canvas = vectorCanvas(40, 10);
    VectorOperation::rasterize(node, *canvas, Int2::zero, {40, 10}, node.clearColor);
    using P = std::array<int, 4>;
    EXPECT_EQ(vectorPixel(*canvas, 5, 5), (P{0, 0, 0, 0}));
    // 255 * (1 - 0.5) = 127.5 may be rounded either way, hence the tolerance of 1.
    EXPECT_NEAR(vectorPixel(*canvas, 15, 5)[3], 128, 1);
    EXPECT_EQ(vectorPixel(*canvas, 25, 5), (P{255, 0, 0, 255}));
    EXPECT_EQ(vectorPixel(*canvas, 35, 5), (P{0, 0, 255, 255}));
}

TEST(VectorShapeOperation, AnUndrawnShapeLeavesNoPathAndAGradientWithoutColoursNothing) {
    VectorShapeNode node;
    GradientFill empty = svgGradientFill(GradientType::linear, {0, 0}, {10, 0});
    // Keeps the gradient's axis but no colours: the fill must draw nothing and must not stop the
    // same shape's stroke.
    empty.gradient.colors.clear();
    VectorShape stroked = vectorRect(24, 2, 10, 10, RGBAColor::clear);
    stroked.fill = Fill::gradient(empty);
    stroked.stroke = svgStroke(2, LineCapStyle::butt, LineJoinStyle::miter);
    node.shapes = {vectorRect(2, 2, 10, 10, RGBAColor(1, 0, 0, 0)),  // invisible: its path must not linger
                   vectorRect(14, 2, 8, 10, RGBAColor(0, 1, 0, 1)), stroked};
    auto canvas = vectorCanvas(40, 14);
    VectorOperation::rasterize(node, *canvas, Int2::zero, {40, 14}, RGBAColor::clear);
    using P = std::array<int, 4>;
    // If the invisible rectangle's path were still pending when the next shape is filled, this
    // pixel would come out green.
    EXPECT_EQ(vectorPixel(*canvas, 6, 6), (P{0, 0, 0, 0}));
    EXPECT_EQ(vectorPixel(*canvas, 18, 6), (P{0, 255, 0, 255}));
    EXPECT_EQ(vectorPixel(*canvas, 29, 7), (P{0, 0, 0, 0}));    // the empty gradient
    // The stroke of width 2 is centred on the edge x = 24 and covers 23 to 25, so this pixel lies
    // within it.
    EXPECT_GT(vectorPixel(*canvas, 24, 7)[3], 200);              // its stroke still drawn
}

TEST(VectorOperation, RasterizeMapsTargetPixelsOntoTheTextureAndCombinedElementsByTheirMv) {
    // The texture's origin at target (20, 10): a square at target (22, 12) lands at texture (2, 2).
    VectorShapeNode shape;
    shape.shapes = {vectorRect(0, 0, 4, 4, RGBAColor(1, 0, 0, 1))};
    shape.mv = AffineTransform(1, 0, 0, 1, 22, 12);
    auto canvas = vectorCanvas(16, 16);
    // The square covers x 22 to 26 and y 12 to 16 of the target. Less the origin (20, 10) that is
    // 2 to 6 both ways on the canvas, so (3, 3) is inside and (7, 3) is not.
    VectorOperation::rasterize(shape, *canvas, {20, 10}, {16, 16}, RGBAColor::clear);
    EXPECT_EQ(vectorPixel(*canvas, 3, 3)[3], 255);
    EXPECT_EQ(vectorPixel(*canvas, 7, 3)[3], 0);

    // Elements of other kinds (a nested combined node) are skipped; each element's mv applies
    // inside the combined node.
    CombinedVectorNode nested;
    nested.nodes = {std::make_shared<VectorShapeNode>(shape)};
    CombinedVectorNode combined;
    VectorShapeNode moved = shape;
    // Doubles the 4 x 4 square and shifts it by 8, so it covers x 8 to 16 and y 0 to 8: (15, 7) is
    // its last pixel and (7, 7) lies just to its left.
    moved.mv = AffineTransform(2, 0, 0, 2, 8, 0);
    combined.nodes = {std::make_shared<VectorShapeNode>(moved), std::make_shared<TextNode>(),
                      std::make_shared<CombinedVectorNode>(nested)};
    auto second = vectorCanvas(16, 16);
    VectorOperation::rasterize(combined, *second, Int2::zero, {16, 16}, RGBAColor::clear);
    EXPECT_EQ(vectorPixel(*second, 15, 7)[3], 255);
    EXPECT_EQ(vectorPixel(*second, 7, 7)[3], 0);
}

// ---- bounds and texture frames -----------------------------------------------------------

TextNode vectorTextWithBounds(Rect visual) {
    TextNode node;
    // A text node without layout data has no bounds, and the next line needs the data to exist.
    // The lines stay empty because the bounds and frame tests draw no text.
    node.textLayoutData = TextLayoutData{};
    node.textLayoutData->visualTextBounds = visual;
    return node;
}

TEST(VectorNodeBounds, ShapesTextAndCombinedNodes) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<VectorShape> shapes;
        AffineTransform mv;
        std::optional<IntRect> expected;
    };
    // Has no paint, so the points alone decide. The box from the origin to (20.5, 30) is padded by
    // 10 to x -10 to 30.5 and y -10 to 40; 30.5 is rounded outwards to 31, giving 41 x 50.
    VectorShape line{vectorPolyline({{10, 10}, {20.5f, 30}}, false), std::nullopt, std::nullopt};
    VectorShape oval{{}, std::nullopt, std::nullopt};
    oval.path.commands = {VectorPathCommand::oval(Rect({10, 10}, {20, 20}))};
    // The circle spans 55 to 65. Because a point comes first the origin stays in the box, and 0 to
    // 65 padded is -10 to 75, 85 wide. The oval on its own drops the origin: 10 to 30 padded is 0
    // to 40.
    VectorShape circleAfterPoint{{}, std::nullopt, std::nullopt};
    circleAfterPoint.path.commands = {VectorPathCommand::moveTo({50, 50}),
                                      VectorPathCommand::circleArc({60, 60}, 5, 0, 1, false)};
    VectorShape curve{{}, std::nullopt, std::nullopt};
    // The control at x = -4 counts in full even if the curve does not reach it: -4 to 40 padded is
    // -14 to 50, 64 wide.
    curve.path.commands = {VectorPathCommand::moveTo({5, 5}), VectorPathCommand::curveTo({6, 6}, {-4, 3}, {40, 2})};
    VectorShape mitered = line, rounded = line;
    // For width 2 a mitre join adds 10 * 2 = 20 to the padding of 10, so the box starts at -30.
    // The round join below adds 2 and starts at -12.
    mitered.stroke = svgStroke(2, LineCapStyle::butt, LineJoinStyle::miter);
    rounded.stroke = svgStroke(2, LineCapStyle::butt, LineJoinStyle::round);
    for (const Case& c : std::vector<Case>{
             {"points keep the origin", {line}, {}, IntRect(-10, -10, 41, 50)},
             {"an oval replaces the empty start", {oval}, {}, IntRect(0, 0, 40, 40)},
             {"a circle after a point extends", {circleAfterPoint}, {}, IntRect(-10, -10, 85, 85)},
             {"curves count their controls", {curve}, {}, IntRect(-14, -10, 64, 26)},
             {"miter joins grow ten widths", {mitered}, {}, IntRect(-30, -30, 81, 90)},
             {"other joins one width", {rounded}, {}, IntRect(-12, -12, 45, 54)},
             {"through mv", {oval}, AffineTransform(2, 0, 0, 1, 100, 0), IntRect(110, 0, 60, 40)},
             {"not finite: the zero rectangle", {oval}, AffineTransform(inf, 0, 0, 1, 0, 0), IntRect::zero},
             {"no shapes: the origin padded", {}, {}, IntRect(-10, -10, 20, 20)},
         }) {
        VectorShapeNode node;
        node.shapes = c.shapes;
        // The padding comes after mv: the oval's x range 10 to 30 becomes 120 to 160 and then 110
        // to 170. Padding first would stretch the margin too and give 100 to 180.
        node.mv = c.mv;
        EXPECT_EQ(node.getSafeAABB(), c.expected) << c.name;
        // The rectangle passed in makes no difference to a shape node's bounds.
        EXPECT_EQ(node.getSafeAABB(IntRect(0, 0, 1, 1)), c.expected) << c.name;
    }

    EXPECT_EQ(TextNode{}.getSafeAABB(), std::nullopt);
    EXPECT_EQ(vectorTextWithBounds(Rect({100, 50}, {30, 20})).getSafeAABB(), IntRect(90, 40, 50, 40));
    // Infinite text bounds give no value, whereas a shape node with a non-finite mv gives the zero
    // rectangle, so the two results cannot be handled alike.
    EXPECT_EQ(vectorTextWithBounds(Rect({0, 0}, {inf, 20})).getSafeAABB(), std::nullopt);
    // Huge but finite bounds stay representable.
    EXPECT_TRUE(vectorTextWithBounds(Rect({-3e30f, 0}, {6e30f, 1})).getSafeAABB().has_value());

    CombinedVectorNode combined;
    EXPECT_EQ(combined.getSafeAABB(), IntRect::zero);
    EXPECT_EQ(combined.getSafeAABB(IntRect(0, 0, 5, 5)), std::nullopt);  // the protocol's default
    combined.nodes = {std::make_shared<TextNode>(vectorTextWithBounds(Rect({100, 50}, {30, 20}))),
                      std::make_shared<TextNode>(vectorTextWithBounds(Rect({300, 10}, {10, 10})))};
    // The padded boxes are (90, 40, 50, 40) and (290, 0, 30, 30); their union runs from x 90 to
    // 320 and y 0 to 80.
    EXPECT_EQ(combined.getSafeAABB(), IntRect(90, 0, 230, 80));
    // This text has no layout and so no known bounds; one such element leaves the whole combined
    // node without bounds, since a union of the rest could be too small.
    combined.nodes.push_back(std::make_shared<TextNode>());
    EXPECT_EQ(combined.getSafeAABB(), std::nullopt);
}

TEST(VectorOperation, TextureFramesFollowTheBoundsTheTargetAndTheMainSize) {
    // Halving in whole numbers gives 500 x 400, 250 x 200, 125 x 100 and 62 x 50. The first case's
    // padded bounds of 50 x 40 fit there, but would not fit the next step, 31 x 25.
    const Int2 target{1000, 800};
    struct Case {
        const char* name;
        Rect visual;
        Int2 target, main;
        VectorOperation::TextureFrame expected;
    };
    for (const Case& c : std::vector<Case>{
             {"halved down to 62 x 50", Rect({100, 50}, {30, 20}), target, target, {{90, 40}, {62, 50}}},
             {"outside the target: nothing", Rect({2000, 50}, {30, 20}), target, target, {Int2::zero, Int2::zero}},
             {"clipped at the target's edge", Rect({980, 790}, {100, 100}), target, target, {{970, 780}, {62, 50}}},
             {"beyond the main size: a power of two", Rect({10, 10}, {1000, 600}), {3000, 3000}, {256, 256},
              {{0, 0}, {1024, 1024}}},
             {"beyond 4096: the target's size", Rect({10, 10}, {4500, 100}), {5000, 5000}, {256, 256},
              {{0, 0}, {5000, 5000}}},
         }) {
        // In the fourth case the padded bounds are 1020 x 620, more than the main size of 256 x
        // 256, so the frame is a 1024 square. In the fifth they are 4520 wide, past 4096, and the
        // frame takes the target's own size.
        EXPECT_EQ(VectorOperation::textureFrame(vectorTextWithBounds(c.visual), RGBAColor::clear, c.target, c.main),
                  c.expected)
            << c.name;
    }
    VectorShapeNode opaque;
    opaque.shapes = {vectorRect(0, 0, 4, 4, RGBAColor(1, 0, 0, 1))};
    // The shape itself is small, but a visible clear colour has to fill the background as well, so
    // the frame is the whole target.
    EXPECT_EQ(VectorOperation::textureFrame(opaque, RGBAColor(0, 0, 0, 0.5f), target, target),
              (VectorOperation::TextureFrame{Int2::zero, target}));
    EXPECT_EQ(VectorOperation::textureFrame(TextNode{}, RGBAColor::clear, target, target),
              (VectorOperation::TextureFrame{Int2::zero, target}));
    TextNode bound = vectorTextWithBounds(Rect({100, 50}, {30, 20}));
    // An out target settles the frame: its own size from origin zero, although the text's padded
    // bounds start at (90, 40).
    bound.outTarget = std::make_shared<SizedFutureTextureHandle>(Int2{40, 30}, TexturePixelFormat::bgra8);
    EXPECT_EQ(VectorOperation::textureFrame(bound, RGBAColor::clear, target, target),
              (VectorOperation::TextureFrame{Int2::zero, {40, 30}}));
}

// ---- through the Renderer ----------------------------------------------------------------

struct VectorRenderFixture : test::CompositeFixture {
    // Renders the node into the target and reports how many drawings it queued.
    int64_t renderCounting(const RenderTarget& target, AnyRenderNode node) {
        // Stays -1 if the probe never runs, which no expected count matches.
        int64_t queued = -1;
        // The probe follows the node in the same queue, so the tasks it counts include those the
        // node has just added.
        render(target, {std::move(node), test::ProbeNode([&](RenderContext& c) {
                            queued = int64_t(c.vectorRenderTasks.size());
                        })});
        // The released drawing goes back to the texture pool by an unloading task; the next
        // render may reuse it only once that task has run.
        renderer->resourceManager()->waitForAllResourceSaveTasks();
        return queued;
    }
};

// Covers x 20 to 28 and y 12 to 20 of the target. The tests sample (23, 15) inside it, (30, 15) to
// its right and (23, 10) above it, as y * 64 + x.
VectorShapeNode vectorSquareNode() {
    VectorShapeNode node;
    node.shapes = {vectorRect(0, 0, 8, 8, RGBAColor(1, 0, 0, 1))};
    node.mv = AffineTransform(1, 0, 0, 1, 20, 12);
    return node;
}

TEST(VectorOperation, CompositesTheDrawingAndReusesAPooledTextureOfTheSameContent) {
    VectorRenderFixture f;
    const RenderTarget target = f.target({64, 48});
    EXPECT_EQ(f.renderCounting(target, vectorSquareNode()), 1);
    const auto pixels = test::bgraPixels(*target.texture);
    EXPECT_EQ(pixels[size_t(15 * 64 + 23)], test::RED);
    EXPECT_EQ(pixels[size_t(15 * 64 + 30)], test::CLEAR);
    EXPECT_EQ(pixels[size_t(10 * 64 + 23)], test::CLEAR);

    // Same content after the first command buffer completed: the pooled drawing is composited.
    const RenderTarget second = f.target({64, 48});
    EXPECT_EQ(f.renderCounting(second, vectorSquareNode()), 0);
    // Equal pixels show that the reused drawing is also placed correctly in a different target.
    EXPECT_EQ(test::bgraPixels(*second.texture), pixels);

    // Other content draws again.
    VectorShapeNode moved = vectorSquareNode();
    // The clear colour is part of the compared content, so the pooled texture does not match. It
    // also widens the frame to the whole target, which is why the corner pixel turns green.
    moved.clearColor = RGBAColor(0, 1, 0, 1);
    const RenderTarget third = f.target({64, 48});
    EXPECT_EQ(f.renderCounting(third, moved), 1);
    EXPECT_EQ(test::bgraPixels(*third.texture)[0], test::GREEN);
}

TEST(VectorOperation, CombinedNodesDrawTheirElementsIntoOneTexture) {
    VectorRenderFixture f;
    const RenderTarget target = f.target({64, 48});
    VectorShapeNode blue = vectorSquareNode();
    blue.shapes[0].fill = Fill::color(RGBAColor(0, 0, 1, 1));
    // Covers x 40 to 48 and y 30 to 38, clear of the red square, so (33, 25) between the two must
    // stay empty.
    blue.mv = AffineTransform(1, 0, 0, 1, 40, 30);
    CombinedVectorNode combined;
    combined.nodes = {std::make_shared<VectorShapeNode>(vectorSquareNode()), std::make_shared<VectorShapeNode>(blue)};
    // The squares are red and blue, so green in both can come from the tint alone.
    combined.tint = RGBColor(0, 1, 0);
    EXPECT_EQ(f.renderCounting(target, combined), 1);
    const auto pixels = test::bgraPixels(*target.texture);
    // Both squares, in the tint's colour.
    EXPECT_EQ(pixels[size_t(15 * 64 + 23)], test::GREEN);
    EXPECT_EQ(pixels[size_t(33 * 64 + 43)], test::GREEN);
    EXPECT_EQ(pixels[size_t(25 * 64 + 33)], test::CLEAR);
}

TEST(VectorOperation, ATextureStillInFlightIsNotReusedForTheSameContent) {
    VectorRenderFixture f;
    const RenderTarget target = f.target({64, 48});
    std::promise<void> release;
    // Holds the GPU work until the promise is set, which keeps the first render's texture in use
    // while the second render encodes.
    test::holdGpuUntil(release.get_future().share());
    std::vector<int64_t> queued(2, -1);
    waiting::WaitableCount encoded;
    for (size_t i = 0; i < 2; ++i) {
        RenderQueue queue;
        // The index is captured by value because the probe may run after the loop has moved on;
        // the vector and the counter are captured by reference so the test can read them.
        queue.nodes = {vectorSquareNode(), test::ProbeNode([&queued, &encoded, i](RenderContext& c) {
                           queued[i] = int64_t(c.vectorRenderTasks.size());
                           encoded.add();
                       })};
        f.renderer->render(queue.graph(), target, RenderMode::editing, true);
    }
    // The second render encodes while the first is still in flight.
    ASSERT_TRUE(encoded.waitForAtLeast(2));
    // The order matters: first let the GPU go on, then let the rendering thread finish its queued
    // work, then wait for the last command buffer. The counts and pixels are read after that.
    release.set_value();
    Threads::sync(Threads::rendering(), [] {});
    f.renderer->waitForLastCommandBuffer();
    // The second render queued a drawing of its own although the content is the same, because the
    // first texture was still in use.
    EXPECT_EQ(queued, (std::vector<int64_t>{1, 1}));
    EXPECT_EQ(test::bgraPixels(*target.texture)[size_t(15 * 64 + 23)], test::RED);
}

TEST(VectorOperation, BindsTheOutputTargetWithoutCompositingAndSkipsEmptyFrames) {
    VectorRenderFixture f;
    const RenderTarget target = f.target({64, 48});
    VectorShapeNode node = vectorSquareNode();
    node.composite = false;
    node.outTarget = std::make_shared<SizedFutureTextureHandle>(Int2{32, 32}, TexturePixelFormat::bgra8);
    EXPECT_EQ(f.renderCounting(target, node), 1);
    // The out target gets its texture during the render, so the handle can be read back only now.
    const std::optional<TextureHandle> bound = node.outTarget->resolvedHandle();
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->size(), (Int2{32, 32}));
    // With composite off nothing may reach the target; ASSERT stops at the first wrong pixel and
    // spares up to 3072 reports.
    for (const auto& p : test::bgraPixels(*target.texture)) ASSERT_EQ(p, test::CLEAR);

    VectorShapeNode outside = vectorSquareNode();
    // Moves the square wholly off the target, so its frame is empty and no drawing is queued.
    outside.mv = AffineTransform(1, 0, 0, 1, -500, -500);
    EXPECT_EQ(f.renderCounting(target, outside), 0);
}

TEST(VectorOperation, ASixteenBitTargetGetsTheDrawingConverted) {
    VectorRenderFixture f;
    const RenderTarget target = f.target({64, 48}, TexturePixelFormat::rgba16);
    EXPECT_EQ(f.renderCounting(target, vectorSquareNode()), 1);
    // Reads the one pixel at (23, 15), inside the square: four channels of two bytes each make the
    // 8 bytes checked next.
    const std::vector<std::byte> bytes = Texture::getPixelData(*target.texture, IntRect(23, 15, 1, 1), 0);
    ASSERT_EQ(bytes.size(), 8u);
    // Each channel is put together low byte first: a half float of 1.0 is 0x3C00, stored as 00 3C.
    // Red comes first here, unlike in the 8-bit targets.
    std::array<float, 4> rgba{};
    for (size_t c = 0; c < 4; ++c)
        rgba[c] = gpu::floatFromHalf(uint16_t(uint16_t(bytes[c * 2]) | uint16_t(bytes[c * 2 + 1]) << 8));
    EXPECT_EQ(rgba, (std::array<float, 4>{1, 0, 0, 1}));
}

TEST(TextOperation, DrawsTheLaidOutLinesWhereTheirBaselinesAre) {
    auto face = text::FontFace::open("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    ASSERT_TRUE(face);
    auto line = std::make_shared<text::Line>();
    line->face = *face;
    line->size = 20;
    line->color = {0, 0, 0, 1};
    line->glyphs = {{(*face)->glyphIndex(U'H'), {0, 0}}};
    TextNode node;
    node.textLayoutData = TextLayoutData{};
    node.textLayoutData->visualTextBounds = Rect({0, 0}, {16, 20});
    TextLine laid;
    // Together with the mv below, the baseline lands at target y = 10 + 18 = 28 and the glyph
    // starts at x = 30 + 2 = 32, which are the limits the pixel loop checks.
    laid.baselineOrigin = {2, -18};  // y up: the baseline 18 below the top
    laid.ctLine = line;
    node.textLayoutData->lines = {laid, TextLine{}};  // a line without platform line draws nothing
    node.mv = AffineTransform(1, 0, 0, 1, 30, 10);

    VectorRenderFixture f;
    const RenderTarget target = f.target({64, 48});
    EXPECT_EQ(f.renderCounting(target, node), 1);
    const auto pixels = test::bgraPixels(*target.texture);
    int inkAbove = 0, inkBelow = 0;
    for (int64_t y = 0; y < 48; ++y)
        for (int64_t x = 0; x < 64; ++x) {
            // Leaves out pixels of less than half alpha, so soft glyph edges do not count as ink.
            if (pixels[size_t(y * 64 + x)][3] < 128) continue;
            EXPECT_TRUE(x >= 32 && x < 48) << x << ", " << y;
            (y < 28 ? inkAbove : inkBelow) += 1;
        }
    EXPECT_GT(inkAbove, 60);
    // An "H" stands on its baseline with nothing beneath it, so ink from row 28 down would mean a
    // shifted baseline or a flipped y axis.
    EXPECT_EQ(inkBelow, 0);
}

}  // namespace
}  // namespace pemlark
