// Support routines: GIF encoding (ms and bytes per frame) beside giflib's encoder writing the
// same quantised frames, and SVG parsing throughput on a large generated document.
#include "engine/support/GifEncoder.h"
#include "engine/support/SvgParser.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Frame = std::vector<uint8_t>;

// An animation-like sequence: a soft static background, a moving disc and a sweeping bar.
std::vector<Frame> makeFrames(int w, int h, int count) {
    std::vector<Frame> frames;
    for (int f = 0; f < count; ++f) {
        // Four bytes per pixel. The size_t cast widens the product before the multiplications, so
        // large canvases do not overflow int.
        Frame px(size_t(w) * h * 4);
        const float cx = w * (0.2f + 0.6f * float(f) / float(count));
        const float cy = h * 0.5f + h * 0.25f * std::sin(float(f) * 0.3f);
        const float r = float(std::min(w, h)) * 0.12f;
        // The bar's left edge moves 7 pixels a frame and wraps at the width: at w = 512, frame 73
        // puts it at 511 with one column visible, and frame 74 at 6.
        const int bar = (f * 7) % w;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &px[(size_t(y) * w + x) * 4];
                // The three ramps stay inside a byte at any canvas size, because each offset is
                // scaled by the dimensions: at w = 512 red runs from 40 to 40 + 511 * 150 / 512 =
                // 189.
                p[0] = uint8_t(40 + x * 150 / w);
                p[1] = uint8_t(60 + y * 120 / h);
                p[2] = uint8_t(180 - (x + y) * 80 / (w + h));
                p[3] = 255;
                const float dx = float(x) - cx, dy = float(y) - cy;
                if (dx * dx + dy * dy < r * r) {
                    p[0] = 230;
                    // The remainder keeps the sign of dy, so green ranges from 51 to 129 and the
                    // disc shows horizontal shading rather than one flat colour.
                    p[1] = uint8_t(90 + int(dy) % 40);
                    p[2] = 40;
                }
                // Drawn after the disc, so the bar covers it where they meet. On a 1-pixel-wide
                // canvas the bar fills everything and all frames are identical.
                if (x >= bar && x < bar + 12) {
                    p[0] = 250;
                    p[1] = 250;
                    p[2] = 250;
                }
            }
        frames.push_back(std::move(px));
    }
    return frames;
}

struct Encoded {
    std::vector<uint8_t> bytes;
};

// Runs one whole file through the encoder: begin, one call per frame in order, then end. The
// result is copied into a vector, so callers have nothing to free; that copy is part of the time
// measured.
Encoded encodeOurs(const std::vector<Frame>& frames, int w, int h) {
    QxfGifState state{};
    qxf_gif_begin(&state, w, h, QXF_GIF_DEFAULT_SETTINGS);
    for (const Frame& f : frames)
        qxf_gif_frame(&state, f.data(), 4, 16, 0);
    QxfGifOutput out = qxf_gif_end(&state);
    // The copy has to be made before qxf_gif_free releases the output.
    Encoded e{std::vector<uint8_t>(out.bytes, out.bytes + out.byteCount)};
    qxf_gif_free(&out);
    return e;
}

void BM_GifEncode(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1)), count = int(state.range(2));
    const std::vector<Frame> frames = makeFrames(w, h, count);
    double seconds = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        Encoded e = encodeOurs(frames, w, h);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Overwritten, not summed: each iteration encodes the same frames, so the last size stands
        // for one file and is divided by count alone below.
        bytes = e.bytes.size();
        benchmark::DoNotOptimize(e.bytes.data());
    }
    // Total time over all frames of all iterations: 2 s for 10 iterations of 100 frames gives 2000
    // / 1000 = 2 ms.
    state.counters["ms_per_frame"] = seconds * 1000.0 / double(state.iterations() * count);
    state.counters["bytes_per_frame"] = double(bytes) / count;
}
BENCHMARK(BM_GifEncode)->Args({512, 512, 100})->Args({1920, 1080, 10})->Unit(benchmark::kMillisecond);

// Whole small files, as the fuzz target makes them: open, a few frames of a tiny canvas, end.
// The fixed cost per file shows here; files per second is the counter to read.
void BM_GifSmallFiles(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1)), count = 4;
    const std::vector<Frame> frames = makeFrames(w, h, count);
    for (auto _ : state) {
        Encoded e = encodeOurs(frames, w, h);
        benchmark::DoNotOptimize(e.bytes.data());
    }
    state.counters["files_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
// With UseRealTime the files_per_s rate is divided by wall-clock time instead of CPU time.
BENCHMARK(BM_GifSmallFiles)->Args({1, 1})->Args({16, 16})->Args({64, 32})->UseRealTime();

// giflib's own encoder over our quantised frames: the indices and colour tables read back from
// our output, so both write the same images.
struct Quantised {
    // The three vectors run in parallel, index i being frame i. Rasters hold one colour index per
    // pixel. A failed read leaves everything empty, which BM_GiflibEncode detects from the raster
    // count.
    int width = 0, height = 0;
    std::vector<std::vector<GifByteType>> rasters;
    std::vector<std::vector<GifColorType>> tables;
    std::vector<GraphicsControlBlock> controls;
};

// giflib's read callback. UserData points to the file's bytes and an offset, which never passes
// the end, so the subtraction cannot wrap. With 10 bytes, offset 8 and a request for 5, it copies
// 2 and returns 2; at the end it returns 0, which giflib takes as a failed read.
int readMemory(GifFileType* gif, GifByteType* out, int length) {
    auto* cursor = static_cast<std::pair<const std::vector<uint8_t>*, size_t>*>(gif->UserData);
    const size_t n = std::min(size_t(length), cursor->first->size() - cursor->second);
    std::memcpy(out, cursor->first->data() + cursor->second, n);
    cursor->second += n;
    return int(n);
}

Quantised quantise(const std::vector<uint8_t>& file) {
    Quantised q;
    // Lives on the stack and is reached through UserData, so it must outlast each giflib call that
    // reads.
    std::pair<const std::vector<uint8_t>*, size_t> cursor{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, readMemory, &error);
    if (!gif || DGifSlurp(gif) != GIF_OK)
        return q;
    q.width = gif->SWidth;
    q.height = gif->SHeight;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& img = gif->SavedImages[i];
        // Pixels and colours are copied out because DGifCloseFile frees the saved images.
        q.rasters.emplace_back(img.RasterBits, img.RasterBits + size_t(img.ImageDesc.Width) * img.ImageDesc.Height);
        const ColorMapObject* map = img.ImageDesc.ColorMap;
        q.tables.emplace_back(map->Colors, map->Colors + map->ColorCount);
        GraphicsControlBlock gcb{};
        DGifSavedExtensionToGCB(gif, i, &gcb);
        // Pushed whether or not the image carried a control extension, so controls keeps the same
        // length as rasters.
        q.controls.push_back(gcb);
    }
    DGifCloseFile(gif, &error);
    return q;
}

// giflib's write callback. It returns the full length because giflib treats a smaller count as a
// write error.
int writeMemory(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

size_t encodeGiflib(const Quantised& q) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeMemory, &error);
    if (!gif)
        return 0;
    // Must come before EGifPutScreenDesc, which writes the signature; the extensions below need
    // the 89a format.
    EGifSetGifVersion(gif, true);
    // The null map means no global colour table, so each image has to bring its own.
    EGifPutScreenDesc(gif, q.width, q.height, 8, 0, nullptr);
    EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    // Sub-block id 1, then a 16-bit little-endian repeat count; 0 loops forever.
    const GifByteType loop[3] = {1, 0, 0};
    EGifPutExtensionBlock(gif, 3, loop);
    EGifPutExtensionTrailer(gif);
    for (size_t i = 0; i < q.rasters.size(); ++i) {
        GifByteType control[4];
        const size_t length = EGifGCBToExtension(&q.controls[i], control);
        // A graphics control extension applies to the image that follows it, so it is written
        // ahead of the image descriptor.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), control);
        // GifMakeMapObject accepts only power-of-two sizes, which tables read from a GIF have.
        // EGifPutImageDesc takes its own copy, so the map can be freed within the loop.
        ColorMapObject* map = GifMakeMapObject(int(q.tables[i].size()), q.tables[i].data());
        EGifPutImageDesc(gif, 0, 0, q.width, q.height, false, map);
        // The whole raster goes in as one run, so each raster must hold width * height indices.
        EGifPutLine(gif, const_cast<GifByteType*>(q.rasters[i].data()), q.width * q.height);
        GifFreeMapObject(map);
    }
    // Closing writes the trailer byte, so the size is read afterwards.
    EGifCloseFile(gif, &error);
    return out.size();
}

void BM_GiflibEncode(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1)), count = int(state.range(2));
    // Encoding with our encoder and reading back happen before the timed loop. The giflib figure
    // therefore covers compression and writing of ready indices, while BM_GifEncode starts from
    // four-byte pixels.
    const Quantised q = quantise(encodeOurs(makeFrames(w, h, count), w, h).bytes);
    if (int(q.rasters.size()) != count) {
        state.SkipWithError("could not read the frames back");
        return;
    }
    double seconds = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bytes = encodeGiflib(q);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ms_per_frame"] = seconds * 1000.0 / double(state.iterations() * count);
    state.counters["bytes_per_frame"] = double(bytes) / count;
}
BENCHMARK(BM_GiflibEncode)->Args({512, 512, 100})->Args({1920, 1080, 10})->Unit(benchmark::kMillisecond);

// About 8 MB of typical exported artwork: styled paths with curves and arcs, basic shapes,
// nested groups with transforms, gradients and use references.
std::string largeDocument() {
    // The ids g and leaf are referred to by class b and by each use element in the loop, so they
    // must be kept in step.
    std::string s = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"1000\" viewBox=\"0 0 1000 1000\">"
                    "<style>.a{fill:#336699;stroke:#000;stroke-width:1.5}.b{fill:url(#g)}</style>"
                    "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/>"
                    "<stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
                    "<path id=\"leaf\" d=\"M0 0 C5 -10 15 -10 20 0 C15 10 5 10 0 0 Z\"/></defs>";
    // One group takes under 400 characters. If the format grows past 511, snprintf cuts the group
    // short and the markup is no longer well formed.
    char buf[512];
    // Stops at the first size of 8 MiB (8,388,608 bytes) or more, so the MB counter, which divides
    // by 1e6, shows about 8.39.
    for (int i = 0; s.size() < (size_t(8) << 20); ++i) {
        // Places groups on a 100 by 100 grid, 10 units apart: i = 1234 gives x = 340, y = 120.
        // Positions repeat after 10,000 groups.
        const float x = float(i % 100) * 10.0f, y = float((i / 100) % 100) * 10.0f;
        std::snprintf(buf, sizeof(buf),
                      "<g transform=\"translate(%.2f %.2f) rotate(%d)\"><path class=\"a\" d=\"M%.3f %.3f "
                      "C%.3f %.3f %.3f %.3f %.3f %.3f S%.3f %.3f %.3f %.3f L%.3f %.3f A4 3 15 0 1 %.3f %.3f Z\"/>"
                      "<rect class=\"b\" x=\"1\" y=\"2\" width=\"6.5\" height=\"4.25\" rx=\"1\"/>"
                      "<circle cx=\"3\" cy=\"3\" r=\"2.5\" style=\"fill:rgb(%d,%d,%d);opacity:0.8\"/>"
                      "<use href=\"#leaf\" transform=\"scale(0.3)\"/></g>\n",
                      x, y, i % 360, 0.5, 0.25, 1.125, 2.5, 3.75, 4.5, 5.0, 1.0, 6.25, 1.5, 7.0, 0.5, 8.5, 3.0,
                      2.0, 4.0, i % 256, (i * 3) % 256, (i * 7) % 256);
        s += buf;
    }
    s += "</svg>";
    return s;
}

void BM_SvgParse(benchmark::State& state) {
    const std::string text = largeDocument();
    std::vector<char> buffer(text.size() + 1);
    size_t shapes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // nsvgParse modifies its input in place, so each iteration needs a fresh copy, terminator
        // included. The copy is made with the timer paused.
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
        state.ResumeTiming();
        NSVGdocument* doc = nsvgParse(buffer.data(), "px", 96.0f);
        // Counting the shapes and freeing the document stay outside the measured time, leaving the
        // parse alone.
        state.PauseTiming();
        shapes = 0;
        for (NSVGshape* s = doc->shapes; s; s = s->next)
            ++shapes;
        nsvgDelete(doc);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["MB"] = double(text.size()) / 1e6;
    state.counters["shapes"] = double(shapes);
}
BENCHMARK(BM_SvgParse)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
