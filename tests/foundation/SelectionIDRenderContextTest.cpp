/*
 * Checks that a layer's number is spread over the channels of the colour it gets, with red as the
 * high byte and blue as the low one, so that a pixel can be turned back into its layer.
 */
#include "engine/foundation/SelectionIDRenderContext.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark {
namespace {

TEST(SelectionIDRenderContext, ColoursNumberTheLayers) {
    SelectionIDRenderContext context;
    std::vector<GUID> layers;
    std::vector<RGBColor> colours;
    // 70000 is more than 65536, so the count carries into the red channel.
    for (int i = 0; i < 70000; ++i) {
        layers.emplace_back("layer " + std::to_string(i));
        colours.push_back(context.nextColor(layers.back()));
    }
    EXPECT_EQ(context.ids(), layers);
    EXPECT_EQ(context.nextId(), 70000u);
    struct Case {
        size_t k;
        float r, g, b;
    };
    // 65537 + 256 is 65536 + 256 + 1, so every channel holds 1.
    const Case cases[] = {{0, 0, 0, 0},       {1, 0, 0, 1.0f / 255}, {255, 0, 0, 1},
                          {256, 0, 1.0f / 255, 0}, {65536, 1.0f / 255, 0, 0}, {65537 + 256, 1.0f / 255, 1.0f / 255, 1.0f / 255}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(colours[c.k].r(), c.r);
        EXPECT_EQ(colours[c.k].g(), c.g);
        EXPECT_EQ(colours[c.k].b(), c.b);
    }
    // Reading a pixel back names its layer: the 8-bit channels give k.
    for (size_t k : {size_t{0}, size_t{300}, size_t{69999}}) {
        const RGBColor c = colours[k];
        EXPECT_EQ((size_t{c.rI()} << 16) | (size_t{c.gI()} << 8) | c.bI(), k);
    }
}

}  // namespace
}  // namespace pemlark
