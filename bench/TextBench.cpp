// Text layout of a 1,000-character paragraph at a wrapping width, beside Pango laying out the
// same text in the same font at the same width; and the cached-layout test (descriptor equality).
#include "engine/core/Font.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/render/TextLayout.hpp"

#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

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

}  // namespace

BENCHMARK_MAIN();
