#include "engine/model/Path.hpp"
#include "tests/model/RecordCheck.hpp"

#include "platform/json/Codec.hpp"

#include <gtest/gtest.h>

namespace pemlark::path_test {
namespace {

template <class T>
Result<T> parse(const char* text) {
    auto v = json::parse(text);
    if (!v) return v.error();
    return T::fromJson(*v);
}

TEST(PathStoredForm, DefaultsAreLeftOut) {
    Path p;
    p.subpaths = {{{{{1, 2}, {0, 0}, {3, 4}}, {{5, 6}, {-1, 0}, {0, 0}}}, true},
                  {{{{7, 8}, {0, 0}, {0, 0}}}, false}};
    p.cornerRadius[{1, 0}] = 2.5f;
    p.cornerRadius[{0, 1}] = 1;
    const std::string text = p.toJson().dump();
    EXPECT_EQ(text,
              R"({"s":[{"p":[{"p":[1.0,2.0],"o":[3.0,4.0]},{"p":[5.0,6.0],"i":[-1.0,0.0]}]},)"
              R"({"p":[{"p":[7.0,8.0]}],"c":false}],"r":[{"s":0,"p":1},1.0,{"s":1,"p":0},2.5]})");
    writeRecordForCheck("path", p.toJson());
    auto back = parse<Path>(text.c_str());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, p);
    EXPECT_EQ(Path{}.toJson().dump(), R"({"s":[]})");
}

TEST(PathStoredForm, Failures) {
    struct Case {
        const char* name;
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"empty path", R"({"s":[]})", true},
        {"no subpaths", R"({})", false},
        {"subpath without points", R"({"s":[{"c":true}]})", false},
        {"point without position", R"({"s":[{"p":[{"i":[0,0]}]}]})", false},
        {"control of the wrong type", R"({"s":[{"p":[{"p":[0,0],"o":"x"}]}]})", false},
        {"odd radii", R"({"s":[],"r":[{"s":0,"p":0}]})", false},
        {"radius not a number", R"({"s":[],"r":[{"s":0,"p":0},"x"]})", false},
        {"index without p", R"({"s":[],"r":[{"s":0},1]})", false},
        {"closed not a bool", R"({"s":[{"p":[],"c":3}]})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parse<Path>(c.text).ok(), c.ok);
    }
    auto closed = parse<Path>(R"({"s":[{"p":[]}]})");
    ASSERT_TRUE(closed);
    EXPECT_TRUE(closed->subpaths[0].closed);
}

}  // namespace
}  // namespace pemlark::path_test
