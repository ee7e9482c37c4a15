// A line laid out by hand in DejaVu Sans, drawn by the text layer, beside Cairo's own glyph
// drawing of the same glyphs through a face that fontconfig chooses.
#include "platform/text/Line.hpp"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace pemlark::text {
namespace {

// Draws lines of glyphs whose positions are computed here from the face's advances, so that
// drawing is tested without shaping or line breaking. FontFace::open gives the face, handLaidLine
// places the glyphs, drawLine paints them into a bitmap context, and textAlphaAt reads the result
// back. The picture is compared with Cairo's, with itself when drawn from several threads, and
// with an empty one for input that must draw nothing. The font is opened by path, so the tests
// need that file in place.
constexpr const char* DEJAVU_SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int TEXT_W = 120, TEXT_H = 48;
constexpr double TEXT_SIZE = 24, TEXT_X = 6, TEXT_BASELINE = 32;

struct HandLaidLine {
    Line line;
    std::u32string text;
};

// Sets one glyph per character with the pen starting at 0 and moving on by each glyph's advance,
// so the second glyph stands at the first one's advance. There is no kerning and there are no
// ligatures. The positions hold for TEXT_SIZE only, the size stored in the line.
HandLaidLine handLaidLine(const std::shared_ptr<const FontFace>& face, std::u32string text) {
    HandLaidLine l{{face, TEXT_SIZE, {0, 0, 0, 1}, {}}, text};
    double x = 0;
    for (char32_t c : text) {
        const uint32_t glyph = face->glyphIndex(c);
        l.line.glyphs.push_back({glyph, {x, 0}});
        x += face->advance(glyph, TEXT_SIZE);
    }
    return l;
}

// Pixels take four bytes with alpha last, and rows are bytesPerRow apart: pixel (2, 1) has its
// alpha at bytesPerRow + 11. Nothing checks the range, so x and y must lie inside the bitmap.
int textAlphaAt(graphics::BitmapContext& c, int x, int y) {
    return int(c.pixels()[y * c.bytesPerRow() + x * 4 + 3]);
}

TEST(TextLine, GlyphsOfAHandLaidLineMatchCairosOwnDrawing) {
    auto opened = FontFace::open(DEJAVU_SANS);
    ASSERT_TRUE(opened) << opened.error().message;
    const std::shared_ptr<const FontFace> face = *opened;
    EXPECT_NE(face->glyphIndex(U'H'), 0u);
    EXPECT_EQ(face->glyphIndex(U'\U000F0000'), 0u);  // private use: no glyph
    EXPECT_GT(face->advance(face->glyphIndex(U'W'), TEXT_SIZE), face->advance(face->glyphIndex(U'i'), TEXT_SIZE));

    const HandLaidLine laid = handLaidLine(face, U"Hilly");
    auto context = std::move(*graphics::BitmapContext::make(TEXT_W, TEXT_H));
    // A y-up space as lines expect: baseline at pixel row TEXT_BASELINE.
    context->concatCTM({1, 0, 0, -1, 0, 0});
    // The flip negates y, so the point (6, -32) lands on pixel column 6, row 32, the same baseline
    // the reference uses.
    drawLine(laid.line, *context, {TEXT_X, -TEXT_BASELINE});

    // The reference: Cairo's toy face of the same family, glyphs at the same places, y down.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, TEXT_W, TEXT_H);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, TEXT_SIZE);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting would fit the outlines to the pixel grid and shift the edges away from the unhinted
    // shapes being compared.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    // cairo_set_font_options copies the options, so they can be freed before drawing.
    cairo_font_options_destroy(options);
    std::vector<cairo_glyph_t> glyphs;
    // Cairo takes absolute positions, so the line's origin is added to each glyph. The y is the
    // baseline alone because handLaidLine leaves every glyph at height 0.
    for (const Glyph& g : laid.line.glyphs) glyphs.push_back({g.index, TEXT_X + g.position.x, TEXT_BASELINE});
    cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    // Cairo requires a flush before the surface's memory is read directly.
    cairo_surface_flush(surface);
    const unsigned char* reference = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);

    int ink = 0, maxDifference = 0, lowestInkRow = 0, descenderInk = 0;
    for (int y = 0; y < TEXT_H; ++y)
        for (int x = 0; x < TEXT_W; ++x) {
            const int a = textAlphaAt(*context, x, y);
            maxDifference = std::max(maxDifference, std::abs(a - int(reference[y * stride + x * 4 + 3])));
            // Only pixels more than half covered count as ink, which keeps faint antialiased edges
            // out of the row and descender checks.
            if (a > 128) {
                ++ink;
                lowestInkRow = std::max(lowestInkRow, y);
                // Only the y descends below the baseline; it is the last of five glyphs.
                if (y > TEXT_BASELINE + 2 && x < TEXT_X + laid.line.glyphs[4].position.x) ++descenderInk;
            }
        }
    // The reference pointer refers to the surface's own memory, so the surface may go only after
    // the loop has read it.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // Two blank pictures would also agree, so a minimum of ink shows that something was drawn.
    EXPECT_GT(ink, 150);
    EXPECT_LE(maxDifference, 2);
    EXPECT_EQ(descenderInk, 0);
    EXPECT_GT(lowestInkRow, TEXT_BASELINE + 3);  // the y's descender, so the glyphs stand upright
}

// Lines sharing one face draw in parallel as they draw one after another.
TEST(TextLine, LinesSharingAFaceDrawInParallel) {
    auto face = FontFace::open(DEJAVU_SANS);
    ASSERT_TRUE(face);
    const HandLaidLine laid = handLaidLine(*face, U"Parallel");
    // Each call makes a context of its own, so the face and the read-only line are all that the
    // threads share.
    const auto drawn = [&] {
        auto context = std::move(*graphics::BitmapContext::make(TEXT_W, TEXT_H));
        context->concatCTM({1, 0, 0, -1, 0, 0});
        drawLine(laid.line, *context, {TEXT_X, -TEXT_BASELINE});
        const image::Image image = context->makeImage();
        return image.pixels;
    };
    const std::vector<std::byte> serial = drawn();
    // The vector has its full size before the threads start and never grows, so each thread's
    // reference to its own element stays valid.
    std::vector<std::vector<std::byte>> results(6);
    std::vector<std::thread> threads;
    // Each thread first asks for an advance at size 17, not TEXT_SIZE, so a size kept in the
    // shared face and left unguarded could spoil another thread's drawing.
    for (auto& r : results)
        threads.emplace_back([&] {
            (void)(*face)->advance((*face)->glyphIndex(U'q'), 17);
            r = drawn();
        });
    // The results may be read only once their threads have ended.
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, serial);
}

TEST(TextLine, NothingToDrawLeavesThePixelsAndBadFilesAreErrors) {
    auto face = FontFace::open(DEJAVU_SANS);
    ASSERT_TRUE(face);
    auto context = std::move(*graphics::BitmapContext::make(16, 16));
    Line line{*face, TEXT_SIZE, {0, 0, 0, 1}, {{(*face)->glyphIndex(U'H'), {0, 0}}}};
    for (double size : {0.0, -3.0, std::nan("")}) {
        line.size = size;
        drawLine(line, *context, {2, -14});
    }
    // The size is valid again, which leaves the NaN position as the only bad value in the next
    // call.
    line.size = TEXT_SIZE;
    drawLine(line, *context, {std::nan(""), -14});
    drawLine(Line{}, *context, {2, -14});
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(textAlphaAt(*context, x, y), 0);

    EXPECT_FALSE(FontFace::open("/nonexistent/font.ttf"));
    // The same file opened above without a second argument, so it is the 7 that must make this
    // fail.
    EXPECT_FALSE(FontFace::open(DEJAVU_SANS, 7));
}

}  // namespace
}  // namespace pemlark::text
