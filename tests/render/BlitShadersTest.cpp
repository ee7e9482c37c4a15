// The full-target passes on the software GPU: copies, weighted mixes, the eight-source resolve,
// FXAA (bit for bit the plain kernel kept here) and clears.
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/PixelConversion.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/Shader.hpp"
#include "platform/gpu/ShaderTypes.hpp"
#include "platform/gpu/Texture.hpp"
#include "platform/image/Image.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <functional>
#include <random>
#include <vector>

namespace pemlark::gpu {
namespace {

using namespace shader;

// Width and height differ, so swapped axes would show.
constexpr uint32_t W = 12, H = 10;

// The full-target quad: clip-space corners, uv (0, 0) at the top left.
const CompositeVertex FULL_TARGET_QUAD[4] = {{{-1, -1}, {0, 1}}, {{-1, 1}, {0, 0}}, {{1, -1}, {1, 1}}, {{1, 1}, {1, 0}}};

// Makes textures, draws one full-target quad into them and reads them back. A test gives the
// functions' names and a callback that binds their inputs.
struct BlitFixture {
    std::shared_ptr<Device> device = Device::create();
    // Both texture helpers read these, so a test that wants another size must set them before it
    // makes a texture.
    uint32_t width = W, height = H;

    // The bytes must hold width * height * 4 values in rows without padding; the count isn't
    // checked here.
    std::shared_ptr<Texture> texture(const std::vector<uint8_t>& bytes) {
        TextureDescriptor d = TextureDescriptor::texture2D(PixelFormat::rgba8Unorm, width, height, false);
        d.usage = TEXTURE_USAGE_RENDER_TARGET | TEXTURE_USAGE_SHADER_READ;
        auto t = device->makeTexture(d);
        t->replaceRegion(Region::make2D(0, 0, width, height), 0, bytes.data(), width * 4);
        return t;
    }

    // Asks the function for each pixel, row by row from the top, then hands the bytes to the
    // overload above.
    std::shared_ptr<Texture> texture(const std::function<std::array<uint8_t, 4>(uint32_t, uint32_t)>& pixel) {
        std::vector<uint8_t> bytes(size_t(width) * height * 4);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                const auto p = pixel(x, y);
                std::copy(p.begin(), p.end(), bytes.begin() + (size_t(y) * width + x) * 4);
            }
        return texture(bytes);
    }

    // Looks both functions up by name in the default library, for rgba8 targets whose old content
    // is loaded.
    void pass(const std::shared_ptr<Texture>& target, const char* vertex, const char* fragment,
              const std::function<void(RenderCommandEncoder&)>& bind, bool mix = false) {
        auto library = Library::defaultLibrary();
        auto v = library->makeFunction(vertex), f = library->makeFunction(fragment);
        // A failed assertion leaves this helper but not the test that called it, which goes on
        // with an undrawn target.
        ASSERT_TRUE(v && f);
        pass(target, PixelFormat::rgba8Unorm, v, f, bind, mix, LoadAction::load);
    }

    // One full-target quad drawn by the functions into target, in a pipeline of the given format.
    void pass(const std::shared_ptr<Texture>& target, PixelFormat format, const std::shared_ptr<Function>& vertex,
              const std::shared_ptr<Function>& fragment, const std::function<void(RenderCommandEncoder&)>& bind,
              bool mix, LoadAction load) {
        RenderPipelineDescriptor d;
        d.vertexFunction = vertex;
        d.fragmentFunction = fragment;
        d.colorAttachments[0].pixelFormat = format;
        // Gives source * c + target * (1 - c) for colour and alpha alike, where c is the constant
        // blend colour. The callback must set that colour on the encoder.
        if (mix) {
            auto& a = d.colorAttachments[0];
            a.blendingEnabled = true;
            a.sourceRGBBlendFactor = a.sourceAlphaBlendFactor = BlendFactor::blendColor;
            a.destinationRGBBlendFactor = a.destinationAlphaBlendFactor = BlendFactor::oneMinusBlendColor;
        }
        auto state = device->makeRenderPipelineState(d);
        ASSERT_TRUE(state.ok());
        auto queue = device->makeCommandQueue();
        auto commandBuffer = queue->makeCommandBuffer();
        RenderPassDescriptor p;
        p.colorAttachments[0].texture = target;
        p.colorAttachments[0].loadAction = load;
        p.colorAttachments[0].storeAction = StoreAction::store;
        auto encoder = commandBuffer->makeRenderCommandEncoder(p);
        encoder->setRenderPipelineState(*state);
        encoder->setVertexBytes(FULL_TARGET_QUAD, sizeof FULL_TARGET_QUAD, 0);
        // Runs after the pipeline and the quad are set and before the draw, so what it binds is in
        // place for this one draw. Vertex buffer 0 is taken by the quad.
        bind(*encoder);
        // Four corners as a strip make the two triangles that cover the target.
        encoder->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        encoder->endEncoding();
        commandBuffer->commit();
        // The callers read the target's bytes right after this, so the work must have finished.
        commandBuffer->waitUntilCompleted();
    }

    // For formats of four bytes a pixel; the test with half-float targets has its own reader.
    static std::vector<uint8_t> bytes(const Texture& t) {
        std::vector<uint8_t> out(size_t(t.width()) * t.height() * 4);
        t.getBytes(out.data(), t.width() * 4, Region::make2D(0, 0, t.width(), t.height()), 0);
        return out;
    }
};

// Sized by W and H and not by the fixture's fields, so it doesn't fit a fixture whose size was
// changed.
std::vector<uint8_t> noise(uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(W * H * 4);
    for (auto& b : bytes) b = uint8_t(random());
    return bytes;
}

TEST(BlitShaders, BlitCopiesExactly) {
    BlitFixture f;
    const auto pixels = noise(1);
    auto source = f.texture(pixels);
    // The target starts with other noise, so a pixel the quad missed would differ from the source.
    auto target = f.texture(noise(2));
    f.pass(target, "blit_vertex", "blit_fragment", [&](RenderCommandEncoder& e) { e.setFragmentTexture(source, 0); });
    EXPECT_EQ(BlitFixture::bytes(*target), pixels);
}

// Weights 1, 1/2, 1/3 … leave the mean of the images in the target.
TEST(BlitShaders, MixBlitsAccumulateTheMean) {
    BlitFixture f;
    std::vector<std::vector<uint8_t>> images;
    for (uint32_t i = 0; i < 5; ++i) images.push_back(noise(10 + i));
    // This first content must not matter: the first weight is 1 and replaces it.
    auto target = f.texture(noise(99));
    for (size_t i = 0; i < images.size(); ++i) {
        auto source = f.texture(images[i]);
        // With weight 1 / (i + 1) the target keeps i / (i + 1) of the mean so far. For three
        // images: 1, then 1/2 and 1/2, then 2/3 of that mean and 1/3 of the new image.
        const float weight = 1.0f / static_cast<float>(i + 1);
        f.pass(target, "blit_vertex", "blit_fragment", [&](RenderCommandEncoder& e) {
            e.setFragmentTexture(source, 0);
            // The four components are set alike, so alpha is averaged in the same way as colour.
            e.setBlendColor(weight, weight, weight, weight);
        }, true);
    }
    const auto got = BlitFixture::bytes(*target);
    // The rounding of five steps adds up to at most (5 + 1) / 4 = 1.5 levels, within the 2.5
    // allowed.
    for (size_t b = 0; b < got.size(); ++b) {
        float mean = 0;
        for (const auto& image : images) mean += image[b];
        mean /= static_cast<float>(images.size());
        // Each step rounds to 8 bits.
        ASSERT_NEAR(got[b], mean, 2.5f) << "byte " << b;
    }
}

TEST(BlitShaders, Ssaa8ResolvesTheMeanOfEightSources) {
    BlitFixture f;
    std::vector<std::shared_ptr<Texture>> sources;
    for (uint8_t i = 0; i < 8; ++i)
        sources.push_back(f.texture([i](uint32_t x, uint32_t) {
            // Red and blue change with the source and green with the column, so the resolve must
            // both average the sources and keep the position. The largest values, 210 and 220,
            // still fit a byte.
            return std::array<uint8_t, 4>{uint8_t(i * 30), uint8_t(x * 20), uint8_t(255 - i * 30), 255};
        }));
    auto target = f.texture(noise(3));
    f.pass(target, "blit_vertex", "ssaa8_fragment", [&](RenderCommandEncoder& e) {
        for (int i = 0; i < 8; ++i) e.setFragmentTexture(sources[size_t(i)], i);
    });
    const auto got = BlitFixture::bytes(*target);
    EXPECT_NEAR(got[0], 105, 1);  // mean of 0, 30, … 210
    // Green at column 3 of row 5 is 3 * 20 = 60 in all eight sources, so their mean is 60 too.
    EXPECT_NEAR(got[(5 * W + 3) * 4 + 1], 60, 1);
    // The mean of 255, 225, … 45 is 255 - 105 = 150.
    EXPECT_NEAR(got[2], 150, 1);
    EXPECT_EQ(got[3], 255);
}

TEST(BlitShaders, FxaaSmoothsOnlyStaircases) {
    BlitFixture f;
    const auto flat = [](uint32_t, uint32_t) { return std::array<uint8_t, 4>{90, 120, 30, 255}; };
    // A straight edge has strong contrast but must stay sharp: the filter blends along the edge,
    // where the texels of a column are all alike.
    const auto vertical = [](uint32_t x, uint32_t) {
        return x < 6 ? std::array<uint8_t, 4>{0, 0, 0, 255} : std::array<uint8_t, 4>{255, 255, 255, 255};
    };
    // The edge steps by one pixel a row, so blending along it mixes black and white texels.
    const auto diagonal = [](uint32_t x, uint32_t y) {
        return x < y ? std::array<uint8_t, 4>{0, 0, 0, 255} : std::array<uint8_t, 4>{255, 255, 255, 255};
    };
    for (const auto& [label, pixels, changes] :
         {std::tuple{"flat", std::function(flat), false}, std::tuple{"vertical edge", std::function(vertical), false},
          std::tuple{"diagonal staircase", std::function(diagonal), true}}) {
        SCOPED_TRACE(label);
        auto source = f.texture(pixels);
        auto target = f.texture(noise(4));
        f.pass(target, "blit_vertex", "fxaa_fragment", [&](RenderCommandEncoder& e) { e.setFragmentTexture(source, 0); });
        const auto got = BlitFixture::bytes(*target);
        const auto original = BlitFixture::bytes(*source);
        int between = 0;
        // Counts pixels whose red is neither near black nor near white. The staircase source has
        // none, so any found come from the filter. The flat image's 90 would count too, which is
        // why the other cases compare with the source instead.
        for (size_t i = 0; i < got.size(); i += 4) between += got[i] > 10 && got[i] < 245;
        if (changes) {
            EXPECT_GT(between, 4) << "edge pixels take intermediate values";
        } else {
            for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], original[i], 1) << "byte " << i;
        }
    }
}

// Lines at several slopes, a disc, thin lines, a gradient and a noisy patch, opaque (the PNG keeps
// colours unpremultiplied): every kind of edge FXAA looks at. Its result is kept in tests/fixtures/gpu/fxaa-pattern.png
// (PEMLARK_UPDATE_GOLDEN=1 rewrites it).
std::array<uint8_t, 4> fxaaPattern(uint32_t x, uint32_t y) {
    // Distances are taken from pixel centres.
    const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
    const float dx = fx - 70, dy = fy - 40;
    // The first match wins, so the disc hides the lines that pass behind it.
    if (dx * dx + dy * dy < 15 * 15) return {230, 40, 60, 255};
    if (x > 100 && y > 8 && y < 56) {
        // A hash of the position gives noise that is the same in each run, as the kept result
        // needs. The unsigned products wrap, which is well defined.
        const uint32_t h = (x * 73856093u) ^ (y * 19349663u);
        return {uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16), 255};
    }
    if (y == 3 || x == 50) return {255, 255, 255, 255};
    // A dark band six pixels high that falls by 0.3 pixels a column; the next one is eight pixels
    // wide and much steeper.
    if (fy > fx * 0.3f + 20 && fy < fx * 0.3f + 26) return {20, 20, 20, 255};
    if (fx > fy * 2.5f - 60 && fx < fy * 2.5f - 52) return {250, 200, 0, 255};
    // Fits bytes only up to 128 columns and 85 rows; the test draws 128 by 64.
    return {uint8_t(x * 2), uint8_t(y * 3), 120, 255};
}

TEST(BlitShaders, FxaaKeepsItsResultOnAPatternOfEdges) {
    BlitFixture f;
    // Set before the first texture is made, since the helpers size textures by these fields.
    f.width = 128;
    f.height = 64;
    auto source = f.texture(fxaaPattern);
    auto target = f.texture(std::vector<uint8_t>(size_t(f.width) * f.height * 4, 0));
    f.pass(target, "blit_vertex", "fxaa_fragment", [&](RenderCommandEncoder& e) { e.setFragmentTexture(source, 0); });
    const auto got = BlitFixture::bytes(*target);
    int changed = 0;
    const auto original = BlitFixture::bytes(*source);
    // Counts bytes and not pixels, and leaves out small changes. It guards against a pass that
    // merely copies, even when the kept result is being rewritten.
    for (size_t i = 0; i < got.size(); ++i) changed += std::abs(int(got[i]) - int(original[i])) > 8;
    EXPECT_GT(changed, 100) << "edges smoothed";

    // A directory named in the environment comes first. Otherwise the path is found from this
    // source file: up from render to tests, then down to fixtures.
    const char* env = std::getenv("PEMLARK_FIXTURES");
    const std::filesystem::path fixture =
        (env && *env ? std::filesystem::path(env) : std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures") /
        "gpu/fxaa-pattern.png";
    image::Image picture{.width = f.width, .height = f.height, .pixelOrder = image::PixelOrder::rgba};
    picture.pixels.resize(got.size());
    std::transform(got.begin(), got.end(), picture.pixels.begin(), [](uint8_t b) { return std::byte(b); });
    if (const char* update = std::getenv("PEMLARK_UPDATE_GOLDEN"); update && *update) {
        const auto png = image::encodePNG(picture);
        ASSERT_TRUE(png.ok());
        std::filesystem::create_directories(fixture.parent_path());
        std::ofstream(fixture, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
        // The new image isn't compared with anything, as it would only be compared with itself.
        return;
    }
    std::ifstream in(fixture, std::ios::binary);
    ASSERT_TRUE(in) << fixture;
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), {});
    const auto expected = image::decodePNG(std::as_bytes(std::span(file)));
    ASSERT_TRUE(expected.ok());
    // The loop below indexes both buffers by the same count, so a picture of another size must
    // stop the test here.
    ASSERT_EQ(expected->pixels.size(), got.size());
    const bool swapped = expected->pixelOrder == image::PixelOrder::bgra;
    int worst = 0, off = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        // If the decoder gives bgra, red and blue change places: byte 4 is compared with byte 6
        // and byte 6 with byte 4, while green and alpha stay.
        const size_t c = i % 4, at = swapped && c != 3 ? i - c + (2 - c) : i;
        const int d = std::abs(int(got[i]) - std::to_integer<int>(expected->pixels[at]));
        worst = std::max(worst, d);
        // One level of difference is let through, for rounding.
        off += d > 1;
    }
    EXPECT_EQ(off, 0) << "bytes more than one level from the kept result; the worst " << worst;
}

// The FXAA kernel as first written, one texel row and one tap at a time: the pass must give its
// results bit for bit.
void plainFxaaFragment(FragmentSpan& s) {
    constexpr float EDGE_THRESHOLD = 0.125f, EDGE_THRESHOLD_MIN = 0.0312f;
    constexpr float REDUCE_MUL = 1.0f / 8, REDUCE_MIN = 1.0f / 128, SPAN_MAX = 8;
    // Built once and shared by the spans. The filter has to be linear, because the four taps along
    // an edge fall between texels.
    static const SamplerState sampler([] {
        SamplerDescriptor d;
        d.minFilter = d.magFilter = SamplerMinMagFilter::linear;
        return d;
    }());
    const auto luma = [](float r, float g, float b) { return 0.299f * r + 0.587f * g + 0.114f * b; };
    const uint32_t n = s.count;
    const ColorPlanes o = s.color(0);
    const Texture* texture = s.bindings().texture(0);
    const float tx = 1.0f / float(texture->width()), ty = 1.0f / float(texture->height());
    const float* u = s.varying(0);
    const float* v = s.varying(1);
    const bool affine = s.isAffine();
    // In an affine span the coordinates run evenly, so a start and a step a pixel describe them.
    const float u0 = affine ? s.varyingStart(0) : 0, v0 = affine ? s.varyingStart(1) : 0;
    const float du = affine ? s.varyingDx(0) : 0, dv = affine ? s.varyingDx(1) : 0;
    const float w = float(texture->width()), h = float(texture->height());
    constexpr float TEXEL_SNAP = 1.0f / 1024.0f;
    // True when a step of one pixel is one texel across and none down, with the drift over n + 2
    // samples below 1/1024 of a texel. Neighbouring pixels then share their taps. A 130 texel
    // source on 300 pixels steps by 0.43 and takes the other branch.
    const bool rows = affine && std::fabs(du * w - 1.0f) * float(n + 2) < TEXEL_SNAP && std::fabs(dv * h) * float(n + 2) < TEXEL_SNAP;
    // Nine lumas for each pixel, in the order north, south, east, west, north-west, north-east,
    // south-west, south-east, centre. Both branches must fill them in this order, because the loop
    // below picks them by number.
    std::vector<float> centre[4], lumas[9];
    for (auto& c : centre) c.resize(n);
    for (auto& l : lumas) l.resize(n);
    std::vector<float> planes[4];
    // Two longer than the span, as the row branch also reads the texel before the first pixel and
    // the one after the last.
    for (auto& p : planes) p.resize(n + 2);
    float* const out[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
    if (rows) {
        std::vector<float> rowLuma[3];
        for (int r = 0; r < 3; ++r) {
            // Starts one texel to the left, so samples i, i + 1 and i + 2 of a row are the left,
            // middle and right neighbours of pixel i. Three rows replace nine separate taps.
            sampler.sampleLine(*texture, u0 - tx, v0 + float(r - 1) * ty, du, dv, n + 2, out);
            rowLuma[r].resize(n + 2);
            for (uint32_t i = 0; i < n + 2; ++i) rowLuma[r][i] = luma(planes[0][i], planes[1][i], planes[2][i]);
            // The planes are reused by the next row, so the middle row's colours are saved now.
            // The + 1 skips the extra texel on the left.
            if (r == 1)
                for (int c = 0; c < 4; ++c) std::copy_n(planes[c].begin() + 1, n, centre[c].begin());
        }
        // Row and column of each tap in the 3 × 3 block: {0, 1} is the middle of the upper row,
        // which is north.
        const int taps[9][2] = {{0, 1}, {2, 1}, {1, 2}, {1, 0}, {0, 0}, {0, 2}, {2, 0}, {2, 2}, {1, 1}};
        for (int k = 0; k < 9; ++k)
            for (uint32_t i = 0; i < n; ++i) lumas[k][i] = rowLuma[taps[k][0]][i + uint32_t(taps[k][1])];
    } else {
        const float offsets[9][2] = {{0, -1}, {0, 1}, {1, 0}, {-1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {0, 0}};
        std::vector<float> su(n), sv(n);
        for (int k = 0; k < 9; ++k) {
            if (affine) {
                sampler.sampleLine(*texture, u0 + offsets[k][0] * tx, v0 + offsets[k][1] * ty, du, dv, n, out);
            } else {
                // Without even steps each pixel brings its own coordinates, and the tap's offset
                // is added to them one by one.
                for (uint32_t i = 0; i < n; ++i) su[i] = u[i] + offsets[k][0] * tx, sv[i] = v[i] + offsets[k][1] * ty;
                sampler.sample(*texture, su.data(), sv.data(), n, out);
            }
            for (uint32_t i = 0; i < n; ++i) lumas[k][i] = luma(planes[0][i], planes[1][i], planes[2][i]);
            // The last tap has no offset, so the planes hold the pixels' own colours at this
            // moment.
            if (k == 8)
                for (int c = 0; c < 4; ++c) std::copy_n(planes[c].begin(), n, centre[c].begin());
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        const float m = lumas[8][i];
        const float lN = lumas[0][i], lS = lumas[1][i], lE = lumas[2][i], lW = lumas[3][i];
        const float nw = lumas[4][i], ne = lumas[5][i], sw = lumas[6][i], se = lumas[7][i];
        const float mn = std::min({m, lN, lS, lE, lW, nw, ne, sw, se});
        const float mx = std::max({m, lN, lS, lE, lW, nw, ne, sw, se});
        // Written before the contrast test, so a pixel that is skipped keeps its own colour, alpha
        // included.
        for (int c = 0; c < 4; ++c) o.planes()[c][i] = centre[c][i];
        // The contrast needed grows with brightness: 0.125 where the brightest luma is 1, but no
        // less than 0.0312 in the dark. Written as a negated comparison, it also skips a pixel
        // whose contrast is NaN.
        if (!((mx - mn) >= std::max(EDGE_THRESHOLD_MIN, mx * EDGE_THRESHOLD)))
            continue;
        // The direction lies along the edge, across the luma gradient. With black on the left and
        // white on the right, dx is 0 and dy is 0 - 2 = -2, which is straight up the edge.
        const float dx = -((nw + ne) - (sw + se));
        const float dy = (nw + sw) - (ne + se);
        // Keeps the divisor below above zero when one of the components is 0, as on a straight
        // edge.
        const float reduce = std::max((nw + ne + sw + se) * 0.25f * REDUCE_MUL, REDUCE_MIN);
        const float scale = 1.0f / (std::min(std::fabs(dx), std::fabs(dy)) + reduce);
        // Scaled so that the smaller component is at most about one texel, then held to 8 texels
        // either way and turned into texture coordinates. In the example above, reduce is 2 * 0.25
        // / 8 = 0.0625, the scale is 16, and dy goes from -32 to -8 texels.
        const float dirX = std::clamp(dx * scale, -SPAN_MAX, SPAN_MAX) * tx;
        const float dirY = std::clamp(dy * scale, -SPAN_MAX, SPAN_MAX) * ty;
        float a[4] = {0, 0, 0, 0}, b[4] = {0, 0, 0, 0};
        // Positions along the direction: two inner taps at -1/6 and 1/6 and two outer ones at -1/2
        // and 1/2.
        const float along[4] = {1.0f / 3 - 0.5f, 2.0f / 3 - 0.5f, -0.5f, 0.5f};
        for (int k = 0; k < 4; ++k) {
            const float tu = u[i] + dirX * along[k], tv = v[i] + dirY * along[k];
            float tap[4][1];
            float* const tapPlanes[4] = {tap[0], tap[1], tap[2], tap[3]};
            sampler.sample(*texture, &tu, &tv, 1, tapPlanes);
            // The inner pair averages into a and the outer pair into b.
            for (int c = 0; c < 4; ++c) (k < 2 ? a : b)[c] += tap[c][0] * 0.5f;
        }
        float rgbaB[4];
        for (int c = 0; c < 4; ++c) rgbaB[c] = a[c] * 0.5f + b[c] * 0.5f;
        const float lumaB = luma(rgbaB[0], rgbaB[1], rgbaB[2]);
        // A mean of four darker or brighter than the whole 3 × 3 block shows that the outer taps
        // reached something beyond this edge. The inner pair alone is used then.
        const bool outside = lumaB < mn || lumaB > mx;
        for (int c = 0; c < 4; ++c) o.planes()[c][i] = outside ? a[c] : rgbaB[c];
    }
}

// Premultiplied content with every case the kernel tells apart: flat areas, hard and diagonal
// edges, an anti-aliased disc, a translucent one, thin lines, noise, values past 1 and negative
// zeros (in float), up to the texture's borders; below them a band of one value.
::pemlark::gpu::Rgba fxaaContent(uint32_t x, uint32_t y, bool wide) {
    const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
    // The branches are tried in order and the first match gives the colour, so this band covers
    // any line that would run through it.
    if (y >= 64 && x < 280) return {0.8f, 0.7f, 0.6f, 1};
    // Distance from the circle's rim, negative inside. Coverage is 0.5 on the rim and falls from 1
    // to 0 over one pixel, which makes the soft edge; the disc is mixed with white.
    const float d = std::hypot(fx - 60, fy - 30) - 18;
    if (d < 1) {
        const float c = std::clamp(0.5f - d, 0.0f, 1.0f);
        return {0.9f * c + (1 - c), 0.2f * c + (1 - c), 0.3f * c + (1 - c), 1};
    }
    if (const float t = std::hypot(fx - 150, fy - 40) - 22; t < 1) {
        // Alpha is at most 0.5, and the colours are multiplied by it to stay premultiplied.
        const float a = 0.5f * std::clamp(0.5f - t, 0.0f, 1.0f);
        return {0.1f * a, 0.6f * a, 0.9f * a, a};
    }
    if (x > 220 && x < 270 && y > 10 && y < 60) {
        const uint32_t hash = (x * 73856093u) ^ (y * 19349663u);
        // The hash's four bytes give alpha and three colours. Multiplying by alpha keeps each
        // colour no larger than alpha.
        const float a = float((hash >> 24) & 255) / 255;
        return {float(hash & 255) / 255 * a, float((hash >> 8) & 255) / 255 * a, float((hash >> 16) & 255) / 255 * a, a};
    }
    // Only a float format can hold a value past 1 or the sign of a zero, so these two areas are
    // left out for the 8-bit sources.
    if (wide && x > 280 && y < 20) return {1.75f, -0.0f, 0.5f, 1};
    if (wide && x > 280 && y > 50) return {-0.0f, -0.0f, -0.0f, -0.0f};
    if (y == 2 || x == 100 || x == 299) return {0, 0, 0, 1};
    if (fy > fx * 0.4f + 5 && fy < fx * 0.4f + 8) return {0.2f, 0.2f, 0.2f, 1};
    if (fx < 20 && fy > fx * 3) return {0, 0, 0, 0};
    return {1, 1, 1, 1};
}

TEST(BlitShaders, FxaaGivesThePlainKernelsResultsBitForBit) {
    BlitFixture f;
    auto& device = f.device;
    auto library = std::make_shared<Library>();
    // The plain kernel is registered as a fragment function, so it runs through the same pipeline,
    // vertex function and spans as the pass it is compared with.
    library->addFragmentFunction("plain_fxaa_fragment", FragmentFunction{.entry = &plainFxaaFragment});
    constexpr uint32_t WIDTH = 300, HEIGHT = 80;  // spans of 128, 128 and 44 pixels a row
    // Without fill the texture holds zeros. With it, the pattern is scaled to the texture's size,
    // so each source shows the whole picture: column 129 of 130 takes the pattern's column 297.
    auto texture = [&](PixelFormat format, uint32_t width, uint32_t height, bool fill) {
        TextureDescriptor d = TextureDescriptor::texture2D(format, width, height, false);
        d.usage = TEXTURE_USAGE_RENDER_TARGET | TEXTURE_USAGE_SHADER_READ;
        auto t = device->makeTexture(d);
        std::vector<std::byte> bytes(size_t(width) * height * bytesPerPixel(format));
        if (fill)
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x)
                    writeTexel(format, fxaaContent(x * WIDTH / width, y * HEIGHT / height, format == PixelFormat::rgba16Float),
                               bytes.data() + (size_t(y) * width + x) * bytesPerPixel(format));
        t->replaceRegion(Region::make2D(0, 0, width, height), 0, bytes.data(), width * bytesPerPixel(format));
        return t;
    };
    auto pass = [&](const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& target,
                    const std::shared_ptr<Function>& fragment) {
        // The vertex function is the library's own for both kernels, so a difference can only come
        // from the fragment side.
        f.pass(target, target->pixelFormat(), Library::defaultLibrary()->makeFunction("blit_vertex"), fragment,
               [&](RenderCommandEncoder& e) { e.setFragmentTexture(source, 0); }, false, LoadAction::clear);
    };
    auto bytes = [](const Texture& t) {
        std::vector<std::byte> out(size_t(t.width()) * t.height() * bytesPerPixel(t.pixelFormat()));
        t.getBytes(out.data(), t.width() * bytesPerPixel(t.pixelFormat()), Region::make2D(0, 0, t.width(), t.height()), 0);
        return out;
    };
    struct Case {
        const char* label;
        PixelFormat format;
        uint32_t sourceWidth, sourceHeight;  // the target's size: texel for texel, read as rows
    };
    // The first three sources match the target's size and can be read as rows. The last two step
    // by other than one texel a pixel, so each tap is sampled by itself.
    for (const Case& c : {Case{"rgba8, texel for texel", PixelFormat::rgba8Unorm, WIDTH, HEIGHT},
                          Case{"bgra8, texel for texel", PixelFormat::bgra8Unorm, WIDTH, HEIGHT},
                          Case{"rgba16Float, texel for texel", PixelFormat::rgba16Float, WIDTH, HEIGHT},
                          Case{"rgba8, magnified", PixelFormat::rgba8Unorm, 130, 40},
                          Case{"rgba16Float, minified", PixelFormat::rgba16Float, 410, 90}}) {
        SCOPED_TRACE(c.label);
        auto source = texture(c.format, c.sourceWidth, c.sourceHeight, true);
        // Half-float targets for the 8-bit sources too, so that differences smaller than an 8-bit
        // level aren't rounded away.
        auto got = texture(PixelFormat::rgba16Float, WIDTH, HEIGHT, false);
        auto expected = texture(PixelFormat::rgba16Float, WIDTH, HEIGHT, false);
        pass(source, got, Library::defaultLibrary()->makeFunction("fxaa_fragment"));
        pass(source, expected, library->makeFunction("plain_fxaa_fragment"));
        auto plain = texture(PixelFormat::rgba16Float, WIDTH, HEIGHT, false);
        // A plain copy of the same source, to tell which pixels the filter changed.
        pass(source, plain, Library::defaultLibrary()->makeFunction("blit_fragment"));
        const auto g = bytes(*got), e = bytes(*expected), b = bytes(*plain);
        size_t differing = 0, smoothed = 0;
        // Eight bytes are one pixel of four halves.
        for (size_t i = 0; i < g.size(); i += 8) {
            // Compares bits and not values, so 0 and -0 count as different.
            differing += std::memcmp(&g[i], &e[i], 8) != 0;
            smoothed += std::memcmp(&e[i], &b[i], 8) != 0;
        }
        EXPECT_EQ(differing, 0u) << "pixels unlike the plain kernel's";
        // Without this the comparison could pass on content where both kernels merely copy.
        EXPECT_GT(smoothed, 300u) << "pixels the pass changed: the content has edges";
    }
}

TEST(BlitShaders, Clears) {
    BlitFixture f;
    // Noise beforehand, so the zeros below must come from the draw. The old content is loaded, not
    // cleared by the pass.
    auto target = f.texture(noise(5));
    f.pass(target, "clear_vertex", "clear_fragment", [](RenderCommandEncoder&) {});
    for (uint8_t b : BlitFixture::bytes(*target)) ASSERT_EQ(b, 0);
    const ClearColorUniforms colour{{0.2f, 0.4f, 0.6f, 0.8f}};
    f.pass(target, "clear_vertex", "clear_color_fragment",
           [&](RenderCommandEncoder& e) { e.setFragmentBytes(&colour, sizeof colour, 0); });
    const auto got = BlitFixture::bytes(*target);
    // 0.2 * 255 = 51 is the first pixel's red, and 0.8 * 255 = 204 below is the last pixel's
    // alpha, so the quad reached both ends of the target.
    EXPECT_EQ(got[0], 51);
    EXPECT_EQ(got[(W * H - 1) * 4 + 3], 204);
}

}  // namespace
}  // namespace pemlark::gpu
