// Brush stamps beside Cairo: an asymmetric shape stamped at random sizes, turns and places into
// bgra8 and rgba16 targets matches Cairo masking the same colour through the shape image placed
// the same way, but for pixels near the shape's edges (the stamp resamples the shape twice:
// into its atlas segment, then onto the target).
#include "tests/render/BrushTestSupport.hpp"

#include <cairo.h>

#include <random>

namespace pemlark {
namespace {

using test::Rgba;
using test::RgbaImage;

// Both renderings read this size: the atlas shape is made at it, and the Cairo mask is allocated,
// scaled and centred by it.
constexpr Int2 STAMP_SHAPE_SIZE{64, 64};

// An F: a stem on the left, a long top arm and a shorter middle one.
float stampingShapeCoverage(int64_t x, int64_t y) {
    // The ranges are half-open, so the stem covers columns 8 to 21. The F has no mirror or turn
    // symmetry, so a flipped axis or a wrong turn changes the picture, and at least 6 empty pixels
    // remain on each side.
    const bool stem = x >= 8 && x < 22 && y >= 6 && y < 58;
    const bool top = x >= 8 && x < 56 && y >= 6 && y < 18;
    const bool middle = x >= 8 && x < 42 && y >= 28 && y < 38;
    return stem || top || middle ? 1.0f : 0.0f;
}

struct CairoStamp {
    // The position is where the middle of the shape image lands, in target pixels, and the size is
    // that of the whole 64 × 64 image, empty margin included.
    Float2 position, size;
    float rotation;
    // Straight colour, not premultiplied, as both Cairo's source and brushMark take it.
    Rgba color;
};

// Cairo's rendering of the stamps, in order, over the background (premultiplied RGBA floats).
RgbaImage cairoStamps(Int2 size, Rgba background, const std::vector<CairoStamp>& stamps) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(size.x), int(size.y));
    cairo_t* cr = cairo_create(target);
    // Cairo takes straight colour while the background is premultiplied: red 0.1 at alpha 0.5 is
    // passed as 0.2. The lower bound turns a transparent background into 0 / 1e-6 instead of 0 /
    // 0.
    cairo_set_source_rgba(cr, background[0] / std::max(background[3], 1e-6f), background[1] / std::max(background[3], 1e-6f),
                          background[2] / std::max(background[3], 1e-6f), background[3]);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    // Stamps must blend: with SOURCE still set, a translucent stamp would replace what lies below
    // it.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    cairo_surface_t* shape = cairo_image_surface_create(CAIRO_FORMAT_A8, int(STAMP_SHAPE_SIZE.x), int(STAMP_SHAPE_SIZE.y));
    // Cairo requires a flush before its pixels are touched directly and mark_dirty after they are
    // written.
    cairo_surface_flush(shape);
    unsigned char* data = cairo_image_surface_get_data(shape);
    const int stride = cairo_image_surface_get_stride(shape);
    for (int64_t y = 0; y < STAMP_SHAPE_SIZE.y; ++y)
        for (int64_t x = 0; x < STAMP_SHAPE_SIZE.x; ++x)
            data[y * stride + x] = uint8_t(std::lround(stampingShapeCoverage(x, y) * 255));
    cairo_surface_mark_dirty(shape);

    for (const CairoStamp& s : stamps) {
        // Without the save and restore each stamp would inherit the transforms of the ones before
        // it.
        cairo_save(cr);
        cairo_set_source_rgba(cr, s.color[0], s.color[1], s.color[2], s.color[3]);
        // The last transform set is the first applied to a shape point: centre, scale, turn, then
        // move. For a 96 × 48 stamp at (100, 80) without rotation, shape point (64, 32) becomes
        // (32, 0), then (48, 0), and lands at (148, 80).
        cairo_translate(cr, s.position.x, s.position.y);
        cairo_rotate(cr, s.rotation);
        cairo_scale(cr, s.size.x / float(STAMP_SHAPE_SIZE.x), s.size.y / float(STAMP_SHAPE_SIZE.y));
        cairo_translate(cr, -float(STAMP_SHAPE_SIZE.x) / 2, -float(STAMP_SHAPE_SIZE.y) / 2);
        cairo_pattern_t* mask = cairo_pattern_create_for_surface(shape);
        cairo_pattern_set_filter(mask, CAIRO_FILTER_GOOD);
        // The mask's alpha multiplies the colour's own, and beyond the shape image the mask is
        // empty by default, so nothing is painted there.
        cairo_mask(cr, mask);
        cairo_pattern_destroy(mask);
        cairo_restore(cr);
    }
    cairo_surface_flush(target);
    RgbaImage image(size);
    const unsigned char* pixels = cairo_image_surface_get_data(target);
    const int rowBytes = cairo_image_surface_get_stride(target);
    for (int64_t y = 0; y < size.y; ++y)
        for (int64_t x = 0; x < size.x; ++x) {
            uint32_t p;
            // Cairo stores a pixel as a native-endian 32-bit number with alpha on top, so reading
            // it whole lets the shifts work on either byte order.
            std::memcpy(&p, pixels + y * rowBytes + x * 4, 4);
            image.at(x, y) = {float((p >> 16) & 255) / 255, float((p >> 8) & 255) / 255, float(p & 255) / 255,
                              float(p >> 24) / 255};
        }
    cairo_destroy(cr);
    cairo_surface_destroy(shape);
    cairo_surface_destroy(target);
    return image;
}

// Pixels whose neighbourhood of the radius in the reference holds one colour: away from edges.
bool stampingInterior(const RgbaImage& reference, int64_t x, int64_t y, int64_t radius) {
    const Rgba& c = reference.at(x, y);
    for (int64_t dy = -radius; dy <= radius; ++dy)
        for (int64_t dx = -radius; dx <= radius; ++dx) {
            // Past the border the nearest edge pixel is repeated, so border pixels can count as
            // interior too.
            const int64_t px = std::clamp<int64_t>(x + dx, 0, reference.size.x - 1);
            const int64_t py = std::clamp<int64_t>(y + dy, 0, reference.size.y - 1);
            // The reference has 8-bit steps: a difference of 1 from the centre pixel passes, 2
            // does not.
            for (size_t ch = 0; ch < 4; ++ch)
                if (std::fabs(reference.at(px, py)[ch] - c[ch]) > 1.5f / 255) return false;
        }
    return true;
}

TEST(BrushStamping, RandomStampsOfAnAsymmetricShapeMatchCairo) {
    test::RendererFixture f;
    const test::BrushShape shape = test::renderBrushShape(f, STAMP_SHAPE_SIZE, stampingShapeCoverage);
    // Uniform white grain, since Cairo's side has no grain to match.
    const auto grain = test::greyTexture(f, {4, 4}, 1);
    const Int2 size{200, 160};
    // One seeded generator runs through all the rounds, so an added or reordered draw changes
    // every later stamp.
    std::mt19937 random(11);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
    for (const TexturePixelFormat format : {TexturePixelFormat::bgra8, TexturePixelFormat::rgba16}) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(testing::Message() << (format == TexturePixelFormat::bgra8 ? "bgra8" : "rgba16") << " round "
                                            << round);
            const Rgba background = round % 2 ? Rgba{0.1f, 0.2f, 0.3f, 0.5f} : Rgba{0, 0, 0, 0};
            std::vector<CairoStamp> stamps;
            std::vector<BrushMark> marks;
            for (int k = 0; k < 3; ++k) {
                // Width and height vary apart, so the stamps are rarely square and scaling after
                // the turn instead of before it would show.
                const float side = uniform(24, 90);
                const Float2 markSize{side * uniform(0.85f, 1.15f), side * uniform(0.85f, 1.15f)};
                const Float2 position{uniform(50, 150), uniform(45, 115)};
                const float rotation = uniform(0, 6.283185f);
                const Rgba color{uniform(0, 1), uniform(0, 1), uniform(0, 1), uniform(0.4f, 1)};
                stamps.push_back({position, markSize, rotation, color});
                marks.push_back(test::brushMark(position, markSize, color, rotation));
            }
            const auto target = f.texture(size, format);
            RgbaImage fill(size, {background[0], background[1], background[2], background[3]});
            if (format == TexturePixelFormat::rgba16) {
                test::writeRgba(*target, fill);
            } else {
                std::vector<std::byte> bytes(size_t(size.x * size.y * 4));
                // The bytes go blue, green, red, alpha, hence 2 - c: the half-transparent
                // background becomes 77, 51, 26, 128.
                for (size_t i = 0; i < bytes.size(); i += 4)
                    for (size_t c = 0; c < 4; ++c)
                        bytes[i + c] = std::byte(uint8_t(std::lround(background[c == 3 ? 3 : 2 - c] * 255)));
                Texture::write(bytes, *target, std::nullopt, 0);
            }
            BrushNode node = test::brushNode(shape, *grain, size, marks);
            node.grainRenderinMode = GrainRenderingMode::perStroke;
            // The target is loaded, not cleared, so the stamps blend over the background just
            // written.
            test::renderInto(f, target, {node});

            const RgbaImage got = test::readPixels(*target);
            const RgbaImage expected = cairoStamps(size, background, stamps);
            int64_t interior = 0, painted = 0, edge = 0;
            for (int64_t y = 0; y < size.y; ++y)
                for (int64_t x = 0; x < size.x; ++x) {
                    const Rgba& e = expected.at(x, y);
                    const Rgba& g = got.at(x, y);
                    if (!stampingInterior(expected, x, y, 3)) {
                        ++edge;
                        // Near edges the two resample differently, but the stamp is in place.
                        for (size_t c = 0; c < 4; ++c) ASSERT_NEAR(g[c], e[c], 0.5f) << x << ", " << y;
                        continue;
                    }
                    ++interior;
                    // Opacity is at least 0.4, so full coverage lifts alpha well past this margin:
                    // over 0.5 it reaches at least 0.7.
                    if (e[3] > background[3] + 0.05f) ++painted;
                    for (size_t c = 0; c < 4; ++c) ASSERT_NEAR(g[c], e[c], 2.5f / 255) << x << ", " << y << " channel " << c;
                }
            // Without these counts, stamps that left no interior to compare closely could still
            // pass on the loose edge tolerance.
            EXPECT_GT(painted, 150);  // the interiors of the stamps were compared
            EXPECT_GT(interior, edge);
        }
    }
}

}  // namespace
}  // namespace pemlark
