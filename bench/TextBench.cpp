// Text layout of a 1,000-character paragraph at a wrapping width, beside Pango laying out the
// same text in the same font at the same width; the cached-layout test (descriptor equality);
// and the text editor's caret and selection geometry over a laid-out 2,000-character text of
// many lines per refresh (µs), beside HarfBuzz shaping the same text alone. Each round of the
// last times both one after another; x_harfbuzz_time is the median of our time over HarfBuzz's.
#include "bench/Rounds.hpp"
#include "engine/core/Font.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/render/TextLayout.hpp"
#include "engine/tools/text/TextGizmo.hpp"
#include "platform/text/PlatformFont.hpp"

#include <benchmark/benchmark.h>
#include <harfbuzz/hb.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <string>

namespace {

using namespace pemlark;

std::string paragraph() {
    const std::string words = "The quick brown fox jumps over the lazy dog and keeps on running. ";
    std::string text;
    while (text.size() < 1000) text += words;
    text.resize(1000);
    return text;
}

TextDescriptor benchDescriptor() {
    TextDescriptor d;
    d.text = paragraph();
    d.font = {FontHandle("Helvetica"), 24};
    d.style = {RGBAColor(0, 0, 0, 1), RGBAColor(0, 0, 0, 0), 0};
    d.layout = {TextAlignment::left, 0, 1, 400.0f};
    return d;
}

void BM_TextLayoutParagraph(benchmark::State& state) {
    std::shared_ptr<ResourceManager> manager = ResourceManager::make();
    manager->registerLoader(std::make_shared<FontLoader>());
    const TextDescriptor d = benchDescriptor();
    for (auto _ : state) benchmark::DoNotOptimize(TextLayout::calculateLayoutData(d, *manager));
}
BENCHMARK(BM_TextLayoutParagraph);

void BM_PangoLayoutParagraph(benchmark::State& state) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    const std::string text = paragraph();
    PangoFontDescription* font = pango_font_description_from_string("Liberation Sans 24px");
    for (auto _ : state) {
        PangoLayout* layout = pango_layout_new(context);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, 400 * PANGO_SCALE);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
        pango_layout_set_text(layout, text.c_str(), int(text.size()));
        benchmark::DoNotOptimize(pango_layout_get_line_count(layout));
        g_object_unref(layout);
    }
    pango_font_description_free(font);
    g_object_unref(context);
}
BENCHMARK(BM_PangoLayoutParagraph);

// What a text layer's update costs when its descriptor is unchanged: the equality test.
void BM_TextLayoutCacheHit(benchmark::State& state) {
    const TextDescriptor cached = benchDescriptor();
    const TextDescriptor current = benchDescriptor();
    for (auto _ : state) benchmark::DoNotOptimize(cached == current);
}
BENCHMARK(BM_TextLayoutCacheHit);

// What one refresh of the text editor derives from the layout while a range is selected: the
// caret's location, the range's highlight rectangles and points, and a hit test.
void textEditorGeometry(benchmark::State& state) {
    std::shared_ptr<ResourceManager> manager = ResourceManager::make();
    manager->registerLoader(std::make_shared<FontLoader>());
    TextDescriptor d = benchDescriptor();
    d.font = {FontHandle("DejaVu Sans"), 24};
    std::string text;
    while (text.size() < 2000) text += "The quick brown fox jumps over the lazy dog.\nAnd keeps on running ";
    text.resize(2000);
    d.text = text;
    const TextLayoutData layout = TextLayout::calculateLayoutData(d, *manager);
    const auto length = int64_t(text.size());
    const auto font = text::PlatformFont::named("DejaVu Sans", 24);
    hb_blob_t* blob = hb_blob_create_from_file(font->face()->file().c_str());
    hb_face_t* face = hb_face_create(blob, 0);
    hb_font_t* hbFont = hb_font_create(face);
    constexpr int REFRESHES = 200;
    bench::Rounds rounds(1);
    for (auto _ : state) {
        rounds.work.push_back(bench::secondsOnce([&] {
            for (int r = 0; r < REFRESHES; ++r) {
                const int64_t a = (r * 37) % (length / 2), b = length / 2 + (r * 53) % (length / 2);
                benchmark::DoNotOptimize(TextGizmo::caretLocation(layout, b, std::nullopt));
                benchmark::DoNotOptimize(TextGizmo::selectionGeometry(a, b, layout, length));
                benchmark::DoNotOptimize(TextGizmo::closestIndexInLayer(layout, {float(r), float(r * 7)}));
            }
        }) / REFRESHES);
        rounds.peers[0].push_back(bench::secondsOnce([&] {
            for (int r = 0; r < REFRESHES; ++r) {
                hb_buffer_t* buffer = hb_buffer_create();
                hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
                hb_buffer_guess_segment_properties(buffer);
                hb_shape(hbFont, buffer, nullptr, 0);
                benchmark::DoNotOptimize(hb_buffer_get_length(buffer));
                hb_buffer_destroy(buffer);
            }
        }) / REFRESHES);
        state.SetIterationTime(rounds.work.back());
    }
    hb_font_destroy(hbFont);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    state.counters["lines"] = double(layout.lines.size());
    state.counters["us"] = rounds.workSeconds() * 1e6;
    state.counters["harfbuzz_us"] = rounds.peerSeconds(0) * 1e6;
    state.counters["x_harfbuzz_time"] = rounds.ratio(0);
}
BENCHMARK(textEditorGeometry)->Iterations(7)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
