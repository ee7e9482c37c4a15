#include "engine/geometry/Fill.hpp"

#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

Result<Fill> parseFill(const char* text) {
    auto v = json::parse(text);
    if (!v) return v.error();
    return Fill::fromJson(*v);
}

constexpr const char* GRADIENT =
    R"({"v":1,"t":1,"g":{"v":1,"c":[{"v":1,"c":{"r":1.0,"g":0.0,"b":0.0,"a":1.0},"l":0.25}]},"s":[1.0,2.0],"e":[3.0,4.0]})";

TEST(FillStoredForm, RoundTripAndDefaults) {
    GradientFill g;
    g.type = GradientType::radial;
    g.gradient.colors = {{RGBAColor{1, 0, 0, 1}, 0.25f}};
    g.start = {1, 2};
    g.end = {3, 4};
    EXPECT_EQ(g.toJson().dump(), GRADIENT);
    EXPECT_EQ(Fill::gradient(g).toJson().dump(), std::string(R"({"g":)") + GRADIENT + "}");
    EXPECT_EQ(*parseFill((std::string(R"({"g":)") + GRADIENT + "}").c_str()), Fill::gradient(g));
    EXPECT_EQ(*parseFill(R"({"c":{"r":0.5,"g":0.5,"b":0.5,"a":1.0}})"), Fill::color(RGBAColor{0.5f, 0.5f, 0.5f, 1}));

    struct Case {
        const char* name;
        std::string text;
        std::optional<Fill> expected;
    };
    const std::string gradientText = GRADIENT;
    const Case cases[] = {
        {"empty reads as black", "{}", Fill::color(RGBAColor::black)},
        {"null colour falls to the gradient", R"({"c":null,"g":)" + gradientText + "}", Fill::gradient(g)},
        {"both: the colour", R"({"c":{"r":0,"g":0,"b":1,"a":1},"g":)" + gradientText + "}",
         Fill::color(RGBAColor{0, 0, 1, 1})},
        {"malformed colour", R"({"c":3})", std::nullopt},
        {"gradient version 2", R"({"g":{"v":2,"t":0,"g":{"v":1,"c":[]},"s":[0,0],"e":[0,0]}})", std::nullopt},
        {"gradient type 2", R"({"g":{"v":1,"t":2,"g":{"v":1,"c":[]},"s":[0,0],"e":[0,0]}})", std::nullopt},
        {"gradient without end", R"({"g":{"v":1,"t":0,"g":{"v":1,"c":[]},"s":[0,0]}})", std::nullopt},
        {"not an object", "[]", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = parseFill(c.text.c_str());
        if (c.expected) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_EQ(*r, *c.expected);
        } else {
            EXPECT_FALSE(r);
        }
    }
}

}  // namespace
}  // namespace pemlark
