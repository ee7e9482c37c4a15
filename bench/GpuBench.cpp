// Software GPU throughput: a full-target textured quad with source-over blending (fixed-function
// and programmable), the same quad turned by 10 degrees or magnified 1.25 times and sampled
// bilinearly, and the Gaussian
// blur, on bgra8 and rgba16Float targets, in megapixels per second beside a memcpy of the same
// bytes (the bandwidth bound) and pixman's OVER composite of the same images (for the turned
// and the magnified quads, transformed the same way and filtered bilinearly); and a frame of many full-target source-over layers in one render pass beside
// one lone composite per layer and pixman's composites of the same layers banded over the pool;
// and the alpha mask of a feathered cut as a pass over bytes, beside its draw and pixman's
// OUT_REVERSE; and the FXAA pass of a drawing and of noise beside the plain blit of the same
// source.
// Each round times the work and its peers one after another, so that all see the same load of a
// shared machine, and the ratios are medians of the rounds' ratios.
#include "platform/dispatch/Dispatch.hpp"
#include "platform/gpu/Buffer.hpp"
#include "platform/gpu/CommandBuffer.hpp"
#include "platform/gpu/Device.hpp"
#include "platform/gpu/GaussianBlur.hpp"
#include "platform/gpu/Half.hpp"
#include "platform/gpu/Library.hpp"
#include "platform/gpu/MaskMultiply.hpp"
#include "platform/gpu/Pipeline.hpp"
#include "platform/gpu/RenderCommandEncoder.hpp"
#include "platform/gpu/Sampler.hpp"
#include "platform/gpu/ShaderTypes.hpp"
#include "platform/gpu/Texture.hpp"

#include "bench/Rounds.hpp"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <vector>

using namespace pemlark;
using namespace pemlark::gpu;

namespace {

// One corner of a quad: position in clip space (-1 to 1) and the texture coordinate there. The
// arrays are uploaded as raw bytes with sizeof, and quadVertex reads them back as this struct.
struct QuadVertex {
    float x, y, u, v;
};

// Takes vertex `id` from buffer 0, the slot that the draws bind with setVertexBuffer(vertices, 0,
// 0). With w at 1 the positions pass through undivided, and u and v go out as varyings 0 and 1,
// which the fragment functions sample by.
void quadVertex(const Bindings& b, uint32_t id, uint32_t, VertexOutput& out) {
    const QuadVertex& q = b.array<QuadVertex>(0)[id];
    out.position[0] = q.x, out.position[1] = q.y, out.position[2] = 0, out.position[3] = 1;
    out.varyings[0] = q.u, out.varyings[1] = q.v;
}

// Writes the sampled texels straight into colour attachment 0 and does no blending itself, so a
// pipeline that uses it for source-over must enable the fixed-function blend.
void texturedFragment(FragmentSpan& s) { s.sampleTexture(0, 0, 0, 1, s.color(0)); }

// Source-over done in the shader: the attachment's colour planes hold the destination on entry and
// the result on return. The pipeline must leave fixed-function blending off, or the destination
// would be weighted by 1 - alpha twice.
void programmableOverFragment(FragmentSpan& s) {
    // The source needs planes of its own, since sampling into s.color(0) would overwrite the
    // destination before it is read. They live on the stack and are sized for the longest span, so
    // s.count must not exceed MAX_SPAN_LENGTH.
    alignas(64) float src[4][MAX_SPAN_LENGTH];
    s.sampleTexture(0, 0, 0, 1, {src[0], src[1], src[2], src[3]});
    const ColorPlanes d = s.color(0);
    // Alpha comes from the source planes, which the loop doesn't write, so it is still intact when
    // the destination's own alpha plane is updated last.
    const float* a = src[3];
    for (int c = 0; c < 4; ++c) {
        float* dc = d.planes()[c];
        const float* sc = src[c];
        // Premultiplied colour, so the source is added unscaled: source 0.25 with alpha 0.5 over
        // 0.8 gives 0.25 + 0.8 * 0.5 = 0.65. The alpha plane follows the same formula.
        for (uint32_t i = 0; i < s.count; ++i)
            dc[i] = sc[i] + dc[i] * (1.0f - a[i]);
    }
}

std::shared_ptr<Library> benchLibrary() {
    // Built by the first caller and then shared by the benchmarks that draw with these functions.
    // A function name passed to makeFunction has to match one registered here.
    static auto library = [] {
        auto l = std::make_shared<Library>();
        l->addVertexFunction("quad_vertex", VertexFunction{&quadVertex, 2});
        l->addFragmentFunction("textured_fragment", FragmentFunction{&texturedFragment});
        // The same, saying so: source-over may blend whole 8-bit texels in without calling it.
        l->addFragmentFunction("texture_copy_fragment", FragmentFunction{&texturedFragment, false, TextureCopy{0, 0, 0, 1}});
        l->addFragmentFunction("programmable_over_fragment", FragmentFunction{&programmableOverFragment});
        return l;
    }();
    return library;
}

// Premultiplied random pixels with a spread of alpha values.
std::vector<float> randomImage(uint32_t n, uint32_t seed) {
    // The seed fixes the whole image, so the same size and seed give the same pixels in each run.
    // `n` counts pixels, not a side length.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    std::vector<float> rgba(size_t(n) * 4);
    for (size_t i = 0; i < n; ++i) {
        // Colours are scaled by alpha, so none exceeds it: at alpha 0.5 they lie between 0 and
        // 0.5. Source-over of such pixels stays within 0 to 1, which unscaled colours would not
        // guarantee.
        const float a = unit(random);
        for (int c = 0; c < 3; ++c)
            rgba[i * 4 + size_t(c)] = unit(random) * a;
        rgba[i * 4 + 3] = a;
    }
    return rgba;
}

// Encodes float RGBA into the texture's own format, texel by texel, and uploads it as tightly
// packed rows. `rgba` must hold at least width * height * 4 floats.
void fill(Texture& t, const std::vector<float>& rgba) {
    const size_t n = size_t(t.width()) * t.height();
    std::vector<std::byte> bytes(n * bytesPerPixel(t.pixelFormat()));
    for (size_t i = 0; i < n; ++i)
        writeTexel(t.pixelFormat(), {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]},
                   bytes.data() + i * bytesPerPixel(t.pixelFormat()));
    t.replaceRegion(Region::make2D(0, 0, t.width(), t.height()), 0, bytes.data(),
                    t.width() * bytesPerPixel(t.pixelFormat()));
}

using bench::median;
using bench::Rounds;
using bench::secondsOnce;

// 8-bit premultiplied texels of a8r8g8b8 (bgra8 bytes) from float RGBA.
std::vector<uint32_t> pixmanBits(const std::vector<float>& rgba) {
    std::vector<uint32_t> out(rgba.size() / 4);
    // Expects values from 0 to 1; anything outside would spill into the neighbouring channels when
    // shifted.
    auto u8 = [](float v) { return uint32_t(std::lround(v * 255)); };
    // Alpha goes in the top byte and blue in the lowest, which on a little-endian host lies in
    // memory as B, G, R, A. RGBA {1, 0.5, 0, 1} becomes 0xFFFF8000, as 127.5 rounds up to 128.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = u8(rgba[i * 4 + 3]) << 24 | u8(rgba[i * 4]) << 16 | u8(rgba[i * 4 + 1]) << 8 | u8(rgba[i * 4 + 2]);
    return out;
}

// memcpy and pixman OVER of the images of one size and format.
class Baselines {
public:
    // Both sides start from the same float images as the GPU textures. The memcpy buffers are
    // filled here, so their pages are already touched before a copy is timed.
    Baselines(PixelFormat format, uint32_t size, const std::vector<float>& src, const std::vector<float>& dst)
        : mSize(size), mBytes(size_t(size) * size * bytesPerPixel(format)), mA(mBytes, std::byte(1)),
          mC(mBytes, std::byte(2)) {
        // pixman has no half-float format: rgba16Float is compared with its float format.
        const bool eight = format == PixelFormat::bgra8Unorm;
        const pixman_format_code_t pf = eight ? PIXMAN_a8r8g8b8 : PIXMAN_rgba_float;
        // Bytes per pixel on pixman's side: four floats make 16. mBytes follows the GPU format
        // instead, so memcpy moves the bytes of the texture and not those of pixman's image.
        const size_t pixelBytes = eight ? 4 : 16;
        if (eight) {
            mSrc = pixmanBits(src), mDst = pixmanBits(dst);
        } else {
            // The uint32_t vectors serve here as plain 4-byte storage, one element per float, and
            // memcpy carries the bit patterns over unchanged.
            mSrc.resize(src.size()), mDst.resize(dst.size());
            std::memcpy(mSrc.data(), src.data(), src.size() * 4);
            std::memcpy(mDst.data(), dst.data(), dst.size() * 4);
        }
        // pixman uses the caller's memory in place, so mSrc and mDst must not be resized or freed
        // while these images exist. The last argument is the row stride in bytes: 2048 * 4 = 8192
        // for the 8-bit format and 2048 * 16 = 32768 for floats.
        mS = pixman_image_create_bits(pf, int(size), int(size), mSrc.data(), int(size * pixelBytes));
        mD = pixman_image_create_bits(pf, int(size), int(size), mDst.data(), int(size * pixelBytes));
    }
    // The body runs before the members are destroyed, so the images are released while the vectors
    // they point into are still alive. The turned and scaled images exist only if their composites
    // have run.
    ~Baselines() {
        pixman_image_unref(mS);
        pixman_image_unref(mD);
        if (mTurned)
            pixman_image_unref(mTurned);
        if (mScaled)
            pixman_image_unref(mScaled);
    }
    // A copy would release the same pixman images a second time and leave them pointing into the
    // other object's vectors.
    Baselines(const Baselines&) = delete;
    Baselines& operator=(const Baselines&) = delete;

    void memcpyOnce() {
        std::memcpy(mC.data(), mA.data(), mBytes);
        // Keeps the compiler from dropping a copy whose result nobody reads.
        benchmark::DoNotOptimize(mC.data());
    }
    // mD isn't restored between calls, so each composite blends over the result of the earlier
    // ones, as the GPU draws do with their target. The turned and scaled composites share this mD.
    void pixmanOnce() {
        pixman_image_composite32(PIXMAN_OP_OVER, mS, nullptr, mD, 0, 0, 0, 0, 0, 0, int(mSize), int(mSize));
    }
    // The source turned by TURN_DEGREES about the target's centre, filtered bilinearly.
    void pixmanTurnedOnce() {
        if (!mTurned) {
            // An image of its own over the same bits: the other composites read mS untransformed.
            const bool eight = pixman_image_get_format(mS) == PIXMAN_a8r8g8b8;
            mTurned = pixman_image_create_bits(pixman_image_get_format(mS), int(mSize), int(mSize), mSrc.data(),
                                               int(mSize * (eight ? 4 : 16)));
            // Each pixman step is applied after those already in the matrix, so a pixel has its
            // centre moved to the origin, is rotated, and is moved back. At size 2048 the centre
            // (1024, 1024) maps to itself; in another order the image would turn about some other
            // point. The null argument skips building the inverse.
            pixman_transform_t t;
            const double c = std::cos(TURN_DEGREES * M_PI / 180), sn = std::sin(TURN_DEGREES * M_PI / 180);
            const double half = mSize / 2.0;
            // Destination to source: rotate about the centre.
            pixman_transform_init_identity(&t);
            pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(-half), pixman_double_to_fixed(-half));
            pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(c), pixman_double_to_fixed(sn));
            pixman_transform_translate(&t, nullptr, pixman_double_to_fixed(half), pixman_double_to_fixed(half));
            pixman_image_set_transform(mTurned, &t);
            pixman_image_set_filter(mTurned, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            // The corners of a turned square reach outside the source. Repeating the edge texels
            // there matches the clamping on the GPU side, where the default would read transparent
            // black.
            pixman_image_set_repeat(mTurned, PIXMAN_REPEAT_PAD);
        }
        pixman_image_composite32(PIXMAN_OP_OVER, mTurned, nullptr, mD, 0, 0, 0, 0, 0, 0, int(mSize), int(mSize));
    }
    // The source scaled by SCALE about the target's centre (SCALE texels a pixel), filtered
    // bilinearly: an axis-aligned magnification.
    void pixmanScaledOnce() {
        if (!mScaled) {
            const bool eight = pixman_image_get_format(mS) == PIXMAN_a8r8g8b8;
            mScaled = pixman_image_create_bits(pixman_image_get_format(mS), int(mSize), int(mSize), mSrc.data(),
                                               int(mSize * (eight ? 4 : 16)));
            // Solves for the shift that keeps the centre fixed: at size 2048 it is 1024 * 0.2 =
            // 204.8, so pixel 0 reads 204.8, 1024 reads 1024 and 2048 reads 1843.2. The middle 80%
            // of the source fills the target, a magnification of 1 / 0.8 = 1.25.
            const double offset = mSize / 2.0 * (1 - SCALE);
            pixman_transform_t t;
            pixman_transform_init_identity(&t);
            t.matrix[0][0] = t.matrix[1][1] = pixman_double_to_fixed(SCALE);
            t.matrix[0][2] = t.matrix[1][2] = pixman_double_to_fixed(offset);
            pixman_image_set_transform(mScaled, &t);
            pixman_image_set_filter(mScaled, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            pixman_image_set_repeat(mScaled, PIXMAN_REPEAT_PAD);
        }
        pixman_image_composite32(PIXMAN_OP_OVER, mScaled, nullptr, mD, 0, 0, 0, 0, 0, 0, int(mSize), int(mSize));
    }
    // gpuBench builds its texture coordinates from this constant and the next, so a change here
    // moves both sides of the comparison together.
    static constexpr double TURN_DEGREES = 10;
    static constexpr double SCALE = 0.8;

private:
    uint32_t mSize;
    // Must stay declared before mA and mC: members are initialised in declaration order, and those
    // two take their length from it.
    size_t mBytes;
    std::vector<std::byte> mA, mC;
    // The pixels behind mS, mD, mTurned and mScaled, which hold pointers into these vectors.
    std::vector<uint32_t> mSrc, mDst;
    pixman_image_t* mS = nullptr;
    pixman_image_t* mD = nullptr;
    pixman_image_t* mTurned = nullptr;
    pixman_image_t* mScaled = nullptr;
};

// Selects what gpuBench times: the fragment function, whether fixed-function blending is on, the
// quad's texture coordinates and filter, or a blur in place of a draw.
enum class Work { fixedFunction, textureCopy, programmable, turned, scaled, blur8, blur64 };

struct Images {
    std::shared_ptr<Texture> src, dst;
    std::shared_ptr<Baselines> base;
};

// Source and target of one format and size, made once for all benchmarks that use them.
const Images& images(Device& device, PixelFormat format, uint32_t size) {
    // Keyed by format and size and kept until the program ends. Map nodes don't move on insertion,
    // so a reference returned earlier stays valid. The textures belong to the device passed in
    // when the entry was made, so callers must keep using that same device.
    static std::map<std::pair<PixelFormat, uint32_t>, Images> cache;
    auto it = cache.find({format, size});
    if (it != cache.end())
        return it->second;
    // Different seeds, so source and target differ. The pixel count is computed in 32 bits, which
    // holds for sides below 65536.
    const auto srcPixels = randomImage(size * size, 1), dstPixels = randomImage(size * size, 2);
    TextureDescriptor td = TextureDescriptor::texture2D(format, size, size, false);
    td.usage = TEXTURE_USAGE_SHADER_READ | TEXTURE_USAGE_RENDER_TARGET;
    Images im{device.makeTexture(td), device.makeTexture(td),
              std::make_shared<Baselines>(format, size, srcPixels, dstPixels)};
    fill(*im.src, srcPixels);
    fill(*im.dst, dstPixels);
    return cache.emplace(std::make_pair(format, size), im).first->second;
}

// Times one kind of work against memcpy and pixman. The library may call this several times while
// it settles on an iteration count, so the device and the images are kept across calls, while the
// pipeline, buffers and sampler are made anew.
void gpuBench(benchmark::State& state, PixelFormat format, uint32_t size, Work work) {
    // GPU_BENCH_THREADS limits the workers (for comparing against one thread).
    static auto device = Device::create({std::getenv("GPU_BENCH_THREADS") ? size_t(std::atoi(std::getenv("GPU_BENCH_THREADS"))) : 0});
    auto queue = device->makeCommandQueue();
    const Images& im = images(*device, format, size);
    const auto& src = im.src;
    const auto& dst = im.dst;
    Baselines& base = *im.base;

    RenderPipelineDescriptor pd;
    pd.vertexFunction = benchLibrary()->makeFunction("quad_vertex");
    pd.fragmentFunction = benchLibrary()->makeFunction(work == Work::programmable  ? "programmable_over_fragment"
                                                       : work == Work::textureCopy ? "texture_copy_fragment"
                                                                                   : "textured_fragment");
    pd.colorAttachments[0].pixelFormat = format;
    // The programmable function is left out because it blends in the shader, and the blurs because
    // they don't draw with this pipeline. Their pipeline is still created but goes unused.
    if (work == Work::fixedFunction || work == Work::textureCopy || work == Work::turned || work == Work::scaled) {
        auto& a = pd.colorAttachments[0];
        a.blendingEnabled = true;
        a.destinationRGBBlendFactor = a.destinationAlphaBlendFactor = BlendFactor::oneMinusSourceAlpha;
    }
    auto pipeline = *device->makeRenderPipelineState(pd);
    // Triangle-strip order: top left, top right, bottom left, bottom right. v is 0 at y = 1, so
    // the texture's first row lands at the top of the target.
    QuadVertex quad[4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
    SamplerDescriptor sd;
    if (work == Work::turned) {
        // The target's corners read the source turned about its centre (texture coordinates
        // beyond it clamp to the edge), as pixman's transform does.
        const double a = Baselines::TURN_DEGREES * M_PI / 180;
        for (QuadVertex& q : quad) {
            // Both offsets are saved first, since q.u is overwritten before q.v is computed from
            // them. The corner (0, 0) becomes about (0.094, -0.079): its v lies beyond the edge,
            // which is where the clamping comes in.
            const double x = q.u - 0.5, y = q.v - 0.5;
            q.u = float(std::cos(a) * x - std::sin(a) * y + 0.5);
            q.v = float(std::sin(a) * x + std::cos(a) * y + 0.5);
        }
        sd.minFilter = sd.magFilter = SamplerMinMagFilter::linear;
    }
    if (work == Work::scaled) {
        // The target's pixels read the source scaled about its centre, as pixman's transform does.
        for (QuadVertex& q : quad) {
            // Coordinates 0 and 1 become 0.1 and 0.9, the same window as pixman's offset of 204.8
            // in 2048 texels.
            q.u = float((q.u - 0.5) * Baselines::SCALE + 0.5);
            q.v = float((q.v - 0.5) * Baselines::SCALE + 0.5);
        }
        sd.minFilter = sd.magFilter = SamplerMinMagFilter::linear;
    }
    auto vertices = device->makeBuffer(quad, sizeof quad, 0);
    auto sampler = device->makeSamplerState(sd);
    // Constructed for each kind of work, but encoded only for the two blurs. The argument is 2.16
    // for blur8 and 17.28 otherwise.
    const GaussianBlur blur(work == Work::blur8 ? 8 * 0.27f : 64 * 0.27f);

    // One complete submission. Waiting for completion puts the rendering itself inside the
    // measured time, not just the encoding and the commit.
    auto once = [&] {
        auto cb = queue->makeCommandBuffer();
        if (work == Work::blur8 || work == Work::blur64) {
            blur.encode(*cb, src, dst);
        } else {
            RenderPassDescriptor pass;
            pass.colorAttachments[0].texture = dst;
            // Blending reads what the target already holds, so its contents must be loaded.
            // Nothing resets them: each run composites over the result of the last.
            pass.colorAttachments[0].loadAction = LoadAction::load;
            pass.colorAttachments[0].storeAction = StoreAction::store;
            auto e = cb->makeRenderCommandEncoder(pass);
            e->setRenderPipelineState(pipeline);
            e->setVertexBuffer(vertices, 0, 0);
            e->setFragmentTexture(src, 0);
            e->setFragmentSamplerState(sampler, 0);
            e->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
            e->endEncoding();
        }
        cb->commit();
        cb->waitUntilCompleted();
    };
    // An untimed first run, so that one-time costs of the first submission stay out of the rounds.
    once();
    // Two peers: index 0 is memcpy and index 1 is pixman. The counters below rely on these
    // positions.
    Rounds rounds(2);
    for (auto _ : state) {
        // The three timings of a round run back to back. The library's own time per iteration
        // covers all three together, so the separate results are found in the counters.
        rounds.work.push_back(secondsOnce(once));
        rounds.peers[0].push_back(secondsOnce([&] { base.memcpyOnce(); }));
        rounds.peers[1].push_back(secondsOnce([&] {
            work == Work::turned ? base.pixmanTurnedOnce() : work == Work::scaled ? base.pixmanScaledOnce() : base.pixmanOnce();
        }));
    }
    // A 2048 x 2048 target has about 4.19 million pixels; at 4 ms that comes to roughly 1049 MP/s.
    const double pixels = double(size) * size;
    state.counters["MP/s"] = pixels / rounds.workSeconds() / 1e6;
    state.counters["memcpy_MP/s"] = pixels / rounds.peerSeconds(0) / 1e6;
    state.counters["pixman_MP/s"] = pixels / rounds.peerSeconds(1) / 1e6;
    state.counters["x_memcpy_time"] = rounds.ratio(0);         // goal for the composite: at most 2
    // The ratio is work time over peer time, so it is inverted to read as a speed: 4 ms against
    // pixman's 6 ms gives 1.5, and above 1 the GPU path is the faster.
    state.counters["x_pixman_speed"] = 1.0 / rounds.ratio(1);  // goal: at least 1
    state.counters["workers"] = double(device->parallelism());
    state.counters["cores"] = double(dispatch::allowedCpuCount());
}

// A frame of LAYERS full-target source-over draws of different textures in one render pass.
constexpr uint32_t LAYERS = 20;
// One frame at 24 frames per second, about 41.7 ms.
constexpr double FRAME_BUDGET_SECONDS = 1.0 / 24;

// pixman's OVER of every layer onto the target, in bands of rows spread over the dispatch pool
// (each band composites its rows of every layer in order), or on the calling thread.
class PixmanLayers {
public:
    // Each image points into the pixel buffer of its own inner vector. When mBits grows, the inner
    // vectors are moved and their buffers stay where they are, so images made earlier remain
    // valid.
    PixmanLayers(uint32_t size, const std::vector<std::vector<float>>& layers, const std::vector<float>& dst)
        : mSize(size), mDst(pixmanBits(dst)) {
        for (const auto& l : layers) {
            mBits.push_back(pixmanBits(l));
            mSources.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, int(size), int(size), mBits.back().data(),
                                                        int(size * 4)));
        }
        mD = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(size), int(size), mDst.data(), int(size * 4));
    }
    // Releases the images before the member vectors that hold their pixels are destroyed.
    ~PixmanLayers() {
        for (pixman_image_t* s : mSources)
            pixman_image_unref(s);
        pixman_image_unref(mD);
    }
    PixmanLayers(const PixmanLayers&) = delete;
    PixmanLayers& operator=(const PixmanLayers&) = delete;

    // Composites the whole stack once. Bands cover separate rows of the target, so they can run in
    // any order, while the layers within a band must keep theirs because source-over depends on
    // it. `workers` only chooses between the calling thread and the pool; it doesn't set how many
    // threads the pool uses.
    void once(size_t workers) {
        constexpr uint32_t BAND = 32;
        // Rounds up so that leftover rows get a band: 2048 rows make 64 bands, and 100 rows make
        // 4, the last one only 4 rows high.
        const uint32_t bands = (mSize + BAND - 1) / BAND;
        auto band = [&](size_t b) {
            const int y = int(b * BAND), h = int(std::min<uint32_t>(BAND, mSize - uint32_t(y)));
            for (pixman_image_t* s : mSources)
                pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, mD, 0, y, 0, 0, 0, y, int(mSize), h);
        };
        if (workers <= 1) {
            for (size_t b = 0; b < bands; ++b)
                band(b);
        } else {
            dispatch::concurrentPerform(bands, band);
        }
    }

private:
    uint32_t mSize;
    std::vector<std::vector<uint32_t>> mBits;
    std::vector<uint32_t> mDst;
    std::vector<pixman_image_t*> mSources;
    pixman_image_t* mD = nullptr;
};

// `fragment` names a function in benchLibrary, either the plain textured one or its twin marked as
// a texture copy. The layers are generated again on each call, outside the timed loop.
void layersBench(benchmark::State& state, uint32_t size, const char* fragment) {
    static auto device = Device::create({std::getenv("GPU_BENCH_THREADS") ? size_t(std::atoi(std::getenv("GPU_BENCH_THREADS"))) : 0});
    auto queue = device->makeCommandQueue();
    const PixelFormat format = PixelFormat::bgra8Unorm;
    TextureDescriptor td = TextureDescriptor::texture2D(format, size, size, false);
    td.usage = TEXTURE_USAGE_SHADER_READ | TEXTURE_USAGE_RENDER_TARGET;
    std::vector<std::vector<float>> layerPixels;
    std::vector<std::shared_ptr<Texture>> layers;
    for (uint32_t i = 0; i < LAYERS; ++i) {
        // Seeds 10 to 29 give each layer its own pixels, different from the target's seed 2. The
        // float images are kept because PixmanLayers is built from them further down.
        layerPixels.push_back(randomImage(size * size, 10 + i));
        layers.push_back(device->makeTexture(td));
        fill(*layers.back(), layerPixels.back());
    }
    const auto dstPixels = randomImage(size * size, 2);
    auto dst = device->makeTexture(td);
    fill(*dst, dstPixels);

    RenderPipelineDescriptor pd;
    pd.vertexFunction = benchLibrary()->makeFunction("quad_vertex");
    pd.fragmentFunction = benchLibrary()->makeFunction(fragment);
    pd.colorAttachments[0].pixelFormat = format;
    auto& a = pd.colorAttachments[0];
    a.blendingEnabled = true;
    a.destinationRGBBlendFactor = a.destinationAlphaBlendFactor = BlendFactor::oneMinusSourceAlpha;
    auto pipeline = *device->makeRenderPipelineState(pd);
    const QuadVertex quad[4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {-1, -1, 0, 1}, {1, -1, 1, 1}};
    auto vertices = device->makeBuffer(quad, sizeof quad, 0);
    auto sampler = device->makeSamplerState(SamplerDescriptor{});

    // Draws the first `count` layers in one pass, so count must not exceed LAYERS. Pipeline,
    // vertices and sampler are set once and only the texture changes between draws, which blend
    // onto the target in order.
    auto frame = [&](uint32_t count) {
        auto cb = queue->makeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = dst;
        pass.colorAttachments[0].loadAction = LoadAction::load;
        pass.colorAttachments[0].storeAction = StoreAction::store;
        auto e = cb->makeRenderCommandEncoder(pass);
        e->setRenderPipelineState(pipeline);
        e->setVertexBuffer(vertices, 0, 0);
        e->setFragmentSamplerState(sampler, 0);
        for (uint32_t i = 0; i < count; ++i) {
            e->setFragmentTexture(layers[i], 0);
            e->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        }
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
    };
    // In each round: the frame, one lone composite (a pass with one draw) and pixman's layers on
    // as many threads.
    PixmanLayers pixman(size, layerPixels, dstPixels);
    frame(LAYERS);
    Rounds rounds(2);
    for (auto _ : state) {
        rounds.work.push_back(secondsOnce([&] { frame(LAYERS); }));
        // A single one-layer pass is timed and scaled up to the whole stack, so the ratio compares
        // the frame with 20 separate passes: a 30 ms frame against 2 ms alone is 30 / 40 = 0.75.
        rounds.peers[0].push_back(double(LAYERS) * secondsOnce([&] { frame(1); }));
        rounds.peers[1].push_back(secondsOnce([&] { pixman.once(device->parallelism()); }));
    }
    const double seconds = rounds.workSeconds();
    state.counters["frame_ms"] = seconds * 1e3;
    // Divides the scaling out again to show the time of one pass.
    state.counters["lone_ms"] = rounds.peerSeconds(0) / LAYERS * 1e3;
    state.counters["pixman_ms"] = rounds.peerSeconds(1) * 1e3;
    state.counters["x_lone_per_layer"] = rounds.ratio(0);  // goal: at most 1
    state.counters["x_pixman"] = rounds.ratio(1);          // goal: at most 1.2
    state.counters["x_budget"] = seconds / FRAME_BUDGET_SECONDS;  // goal: well under 1
    state.counters["workers"] = double(device->parallelism());
    state.counters["cores"] = double(dispatch::allowedCpuCount());
}

// The feathered cut's alpha mask: an 8-bit image times the complement of a soft ellipse's
// coverage, by the pass over bytes, beside the full-target draw of "mask_fragment" it stands in
// for (the same bytes) and pixman's OUT_REVERSE of the same mask onto the same image.
void alphaMaskBench(benchmark::State& state, uint32_t size) {
    // A device for this call alone, with default settings, so GPU_BENCH_THREADS has no effect
    // here.
    auto device = Device::create();
    auto queue = device->makeCommandQueue();
    const size_t pixels = size_t(size) * size;
    std::vector<uint32_t> image(pixels), coverage(pixels);
    std::mt19937 random(3);
    // Forcing alpha to 255 makes any random colour a valid premultiplied pixel.
    for (uint32_t& p : image) p = random() | 0xFF000000u;
    // At size 4096 the centre is 2048, the radius 1792 and the soft edge 16 pixels wide.
    const double c = size / 2.0, r = c - size / 16.0, soft = size / 256.0;
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            // Distance from the edge in units of the soft width, negative inside, measured at the
            // pixel's centre. With a 16-pixel edge, coverage is 255 from 8 pixels inside, 128 on
            // the edge itself and 0 from 8 pixels outside. It is stored in the alpha byte, with
            // the colour bytes left at 0.
            const double d = (std::hypot(x + 0.5 - c, y + 0.5 - c) - r) / soft;
            coverage[size_t(y) * size + x] = uint32_t(std::lround(255 * std::clamp(0.5 - d, 0.0, 1.0))) << 24;
        }
    auto texture = [&](const std::vector<uint32_t>& bytes) {
        TextureDescriptor d = TextureDescriptor::texture2D(PixelFormat::bgra8Unorm, size, size, false);
        d.usage = TEXTURE_USAGE_RENDER_TARGET | TEXTURE_USAGE_SHADER_READ;
        d.storageMode = StorageMode::shared;
        auto t = device->makeTexture(d);
        t->replaceRegion(Region::make2D(0, 0, size, size), 0, bytes.data(), size_t(size) * 4);
        return t;
    };
    auto target = texture(image), mask = texture(coverage);
    // Selects the variant of mask_fragment that multiplies by the complement, matching the `true`
    // passed to MaskMultiply::encode.
    FunctionConstantValues inverted;
    inverted.setBool(0, true);
    RenderPipelineDescriptor pd;
    pd.vertexFunction = Library::defaultLibrary()->makeFunction("blit_vertex");
    auto fragment = Library::defaultLibrary()->makeFunction("mask_fragment", inverted);
    if (!fragment.ok()) return state.SkipWithError("no mask_fragment");
    pd.fragmentFunction = *fragment;
    pd.colorAttachments[0].pixelFormat = PixelFormat::bgra8Unorm;
    auto pipeline = device->makeRenderPipelineState(pd);
    if (!pipeline.ok()) return state.SkipWithError("no mask pipeline");
    // Strip order here is bottom left, top left, bottom right, top right, with v at 0 along the
    // top edge.
    const shader::CompositeVertex quad[4] = {{{-1, -1}, {0, 1}}, {{-1, 1}, {0, 0}}, {{1, -1}, {1, 1}}, {{1, 1}, {1, 0}}};
    auto vertices = device->makeBuffer(quad, sizeof quad, 0);
    // pixman's copy of the image. `dst` works directly in this memory and `msk` in `coverage`, so
    // neither vector may be resized while the images exist.
    std::vector<uint32_t> peer(pixels);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(size), int(size), peer.data(), int(size * 4));
    pixman_image_t* msk = pixman_image_create_bits(PIXMAN_a8r8g8b8, int(size), int(size), coverage.data(), int(size * 4));
    // The pass and the draw both change the target in place. Without a fresh upload before each,
    // the second would mask an image that is already masked.
    auto reset = [&] { target->replaceRegion(Region::make2D(0, 0, size, size), 0, image.data(), size_t(size) * 4); };
    Rounds rounds(2);
    for (auto _ : state) {
        reset();
        rounds.work.push_back(secondsOnce([&] {
            auto cb = queue->makeCommandBuffer();
            MaskMultiply::encode(*cb, target, mask, true);
            cb->commit();
            cb->waitUntilCompleted();
        }));
        // Read back before the next reset overwrites it, and outside the timed part.
        const std::vector<uint32_t> passed = [&] {
            std::vector<uint32_t> out(pixels);
            target->getBytes(out.data(), size_t(size) * 4, Region::make2D(0, 0, size, size), 0);
            return out;
        }();
        reset();
        rounds.peers[0].push_back(secondsOnce([&] {
            auto cb = queue->makeCommandBuffer();
            RenderPassDescriptor pass;
            pass.colorAttachments[0].texture = target;
            pass.colorAttachments[0].loadAction = LoadAction::load;
            pass.colorAttachments[0].storeAction = StoreAction::store;
            auto e = cb->makeRenderCommandEncoder(pass);
            e->setRenderPipelineState(*pipeline);
            e->setVertexBuffer(vertices, 0, 0);
            e->setFragmentTexture(mask, 0);
            e->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
            e->endEncoding();
            cb->commit();
            cb->waitUntilCompleted();
        }));
        std::vector<uint32_t> drawn(pixels);
        target->getBytes(drawn.data(), size_t(size) * 4, Region::make2D(0, 0, size, size), 0);
        // The two GPU routes have to agree byte for byte; otherwise their times would not describe
        // the same work, and the benchmark is reported as an error.
        if (drawn != passed) return state.SkipWithError("the pass over bytes and the draw differ");
        // OUT_REVERSE also works in place, multiplying by 1 - mask alpha, so its target is
        // restored each round. A channel of 200 under mask alpha 64 becomes about 150.
        std::memcpy(peer.data(), image.data(), pixels * 4);
        rounds.peers[1].push_back(secondsOnce([&] {
            pixman_image_composite32(PIXMAN_OP_OUT_REVERSE, msk, nullptr, dst, 0, 0, 0, 0, 0, 0, int(size), int(size));
            benchmark::DoNotOptimize(peer.data());
        }));
        // Reports the byte pass alone as the iteration's time, leaving out the uploads, read-backs
        // and peers. It takes effect through UseManualTime in registerAll.
        state.SetIterationTime(rounds.work.back());
    }
    pixman_image_unref(dst);
    pixman_image_unref(msk);
    state.counters["MP/s"] = double(pixels) / rounds.workSeconds() / 1e6;
    state.counters["draw_MP/s"] = double(pixels) / rounds.peerSeconds(0) / 1e6;
    state.counters["pixman_MP/s"] = double(pixels) / rounds.peerSeconds(1) / 1e6;
    state.counters["x_draw_time"] = rounds.ratio(0);
    state.counters["x_pixman_time"] = rounds.ratio(1);  // goal: at most 1
    state.counters["workers"] = double(device->parallelism());
}

// A drawing as the canvas shows one: a flat page with anti-aliased discs and lines over it, a
// few per cent of its pixels on an edge.
std::vector<float> drawingImage(uint32_t size) {
    // Starts as opaque white. `paint` changes the three colour channels and leaves alpha alone, so
    // the drawing stays opaque throughout.
    std::vector<float> rgba(size_t(size) * size * 4, 1.0f);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> unit(0, 1);
    // Moves a pixel towards the shape's colour by its coverage: from 1.0 towards 0.2 at coverage
    // 0.25 gives 0.8. Later shapes cover earlier ones.
    auto paint = [&](size_t i, const float c[3], float coverage) {
        for (int k = 0; k < 3; ++k) rgba[i * 4 + size_t(k)] += (c[k] - rgba[i * 4 + size_t(k)]) * coverage;
    };
    for (int shape = 0; shape < 60; ++shape) {
        const float cx = unit(random) * float(size), cy = unit(random) * float(size);
        const float radius = 8 + unit(random) * float(size) / 16;
        const float c[3] = {unit(random), unit(random), unit(random)};
        const bool disc = shape % 2 == 0;
        const float angle = unit(random) * 3.14159f, nx = std::cos(angle), ny = std::sin(angle);
        // Two extra pixels make up for the truncated centre and radius and leave room for the soft
        // edge. The loop bounds below are clipped to the image, and signed arithmetic lets a shape
        // near the border start below 0.
        const int64_t reach = int64_t(radius) + 2;
        for (int64_t y = std::max<int64_t>(0, int64_t(cy) - reach); y < std::min<int64_t>(size, int64_t(cy) + reach); ++y)
            for (int64_t x = std::max<int64_t>(0, int64_t(cx) - reach); x < std::min<int64_t>(size, int64_t(cx) + reach); ++x) {
                // Offset from the pixel's centre to the shape's. For a line, dx * ny - dy * nx is
                // the distance across it, and taking the larger of that and the radial distance
                // ends the line at the radius.
                const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
                // A disc, or a line 3 pixels wide through the centre.
                const float d = disc ? std::sqrt(dx * dx + dy * dy) - radius
                                     : std::max(std::fabs(dx * ny - dy * nx) - 1.5f, std::sqrt(dx * dx + dy * dy) - radius);
                // A ramp one pixel wide across the outline: signed distance -0.5 gives full
                // coverage, 0 gives 0.5, 0.25 gives 0.25, and 0.5 or more leaves the pixel
                // untouched.
                const float coverage = std::clamp(0.5f - d, 0.0f, 1.0f);
                if (coverage > 0) paint(size_t(y) * size + size_t(x), c, coverage);
            }
    }
    return rgba;
}

// The FXAA pass over a whole target of the source's size, beside the plain blit of the same source
// (the pass a canvas frame takes once refinement has begun). `noise`: every pixel on an edge.
void fxaaBench(benchmark::State& state, PixelFormat format, uint32_t size, bool noise) {
    static auto device = Device::create({std::getenv("GPU_BENCH_THREADS") ? size_t(std::atoi(std::getenv("GPU_BENCH_THREADS"))) : 0});
    auto queue = device->makeCommandQueue();
    TextureDescriptor td = TextureDescriptor::texture2D(format, size, size, false);
    td.usage = TEXTURE_USAGE_SHADER_READ | TEXTURE_USAGE_RENDER_TARGET;
    auto src = device->makeTexture(td), dst = device->makeTexture(td);
    fill(*src, noise ? randomImage(size * size, 4) : drawingImage(size));
    auto library = Library::defaultLibrary();
    // The two pipelines differ in the fragment function alone, so the comparison isolates its
    // cost.
    auto pipeline = [&](const char* fragment) {
        RenderPipelineDescriptor pd;
        pd.vertexFunction = library->makeFunction("blit_vertex");
        pd.fragmentFunction = library->makeFunction(fragment);
        pd.colorAttachments[0].pixelFormat = format;
        return *device->makeRenderPipelineState(pd);
    };
    auto fxaa = pipeline("fxaa_fragment"), blit = pipeline("blit_fragment");
    const shader::CompositeVertex quad[4] = {{{-1, -1}, {0, 1}}, {{-1, 1}, {0, 0}}, {{1, -1}, {1, 1}}, {{1, 1}, {1, 0}}};
    auto vertices = device->makeBuffer(quad, sizeof quad, 0);
    // `state` here is the pipeline to draw with and hides the benchmark's state of the same name.
    auto once = [&](const std::shared_ptr<RenderPipelineState>& state) {
        auto cb = queue->makeCommandBuffer();
        RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = dst;
        // The quad covers the whole target without blending, so every pixel is overwritten and the
        // old contents needn't be loaded.
        pass.colorAttachments[0].loadAction = LoadAction::dontCare;
        pass.colorAttachments[0].storeAction = StoreAction::store;
        auto e = cb->makeRenderCommandEncoder(pass);
        e->setRenderPipelineState(state);
        e->setVertexBuffer(vertices, 0, 0);
        e->setFragmentTexture(src, 0);
        e->drawPrimitives(PrimitiveType::triangleStrip, 0, 4);
        e->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
    };
    // Both pipelines run once untimed, so neither carries first-use costs into the rounds.
    once(fxaa);
    once(blit);
    Rounds rounds(1);
    for (auto _ : state) rounds.time([&] { once(fxaa); }, {[&] { once(blit); }});
    const double pixels = double(size) * size;
    state.counters["MP/s"] = pixels / rounds.workSeconds() / 1e6;
    state.counters["blit_MP/s"] = pixels / rounds.peerSeconds(0) / 1e6;
    state.counters["x_blit_time"] = rounds.ratio(0);
    state.counters["workers"] = double(device->parallelism());
}

// Adds the benchmarks with their arguments bound. The names follow work/format/size, for example
// "blur_r8/bgra8/2048", so a filter can pick out a subset.
void registerAll() {
    struct F {
        const char* name;
        PixelFormat format;
    };
    struct W {
        const char* name;
        Work work;
    };
    // Two formats, two sizes and seven kinds of work make 28 benchmarks. Those of one format and
    // size share the cached images, and the blurs, which write their result over the shared
    // target, are registered after the composites.
    for (F f : {F{"bgra8", PixelFormat::bgra8Unorm}, F{"rgba16Float", PixelFormat::rgba16Float}})
        for (uint32_t size : {2048u, 4096u})
            for (W w : {W{"composite_over", Work::fixedFunction}, W{"composite_over_copy", Work::textureCopy},
                        W{"composite_programmable", Work::programmable}, W{"composite_over_turned", Work::turned},
                        W{"composite_over_scaled", Work::scaled},
                        W{"blur_r8", Work::blur8}, W{"blur_r64", Work::blur64}}) {
                const std::string name = std::string(w.name) + "/" + f.name + "/" + std::to_string(size);
                benchmark::RegisterBenchmark(name.c_str(), gpuBench, f.format, size, w.work)
                    ->Unit(benchmark::kMillisecond)
                    ->MinTime(0.5)
                    ->UseRealTime();
            }
    for (F f : {F{"bgra8", PixelFormat::bgra8Unorm}, F{"rgba16Float", PixelFormat::rgba16Float}})
        for (const bool noise : {false, true}) {
            const std::string name = std::string(noise ? "fxaa_noise/" : "fxaa_drawing/") + f.name + "/2048";
            benchmark::RegisterBenchmark(name.c_str(), fxaaBench, f.format, 2048u, noise)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.5)
                ->UseRealTime();
        }
    // Runs exactly five rounds, so the medians come from five samples. Manual time is required
    // because alphaMaskBench sets the iteration time itself.
    benchmark::RegisterBenchmark("alpha_mask_inverted/bgra8/4096", alphaMaskBench, 4096u)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5)
        ->UseManualTime();
    // These pointers are kept until the benchmarks run, long after this loop has ended. That works
    // because string literals last for the whole program.
    for (const char* fragment : {"textured_fragment", "texture_copy_fragment"}) {
        // One side is made a std::string so that the text is compared and not the pointers.
        const std::string name = std::string(fragment == std::string("textured_fragment") ? "layers_over" : "layers_over_copy") +
                                 "/bgra8/2048/" + std::to_string(LAYERS);
        benchmark::RegisterBenchmark(name.c_str(), layersBench, 2048u, fragment)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5)
            ->UseRealTime();
    }
}

// Initialising this constant runs registerAll before main starts, so the benchmarks are known by
// the time the library looks for them. The comma expression discards the void call and yields 0.
const int REGISTERED = (registerAll(), 0);

}  // namespace

// Defines main, so it has to stay outside the unnamed namespace.
BENCHMARK_MAIN();
