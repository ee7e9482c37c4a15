#include "platform/json/Codec.hpp"

#include <gtest/gtest.h>

namespace pemlark::json {
namespace {

TEST(Json, KeepsInsertionOrderAndShortestNumbers) {
    Value v = Value::object();
    v.set("z", 1);
    v.set("a", 1.0f);
    v.set("m", 0.1f);
    v.set("d", 0.1);
    v.set("s", "q\"\n");
    v.set("l", Value(Array{Value(true), Value()}));
    EXPECT_EQ(v.dump(), R"({"z":1,"a":1.0,"m":0.1,"d":0.1,"s":"q\"\n","l":[true,null]})");
}

TEST(Json, ParseRoundTrip) {
    const std::string text = R"({"b":[1,-2,3.5,1e+20],"a":{"x":"y"},"u":18446744073709551615,"t":false})";
    auto parsed = parse(text);
    ASSERT_TRUE(parsed.ok()) << parsed.error().message;
    EXPECT_EQ(parsed->dump(), text);
    EXPECT_EQ(*parsed->find("u")->toUInt(), 18446744073709551615ull);
    EXPECT_FALSE(parsed->find("u")->toInt().ok());
}

TEST(Json, Errors) {
    EXPECT_FALSE(parse("{").ok());
    EXPECT_FALSE(parse("").ok());
    EXPECT_FALSE(parse(std::string(2000, '[') + std::string(2000, ']')).ok());
    auto v = parse(R"({"i":2.5,"n":300})");
    ASSERT_TRUE(v.ok());
    EXPECT_FALSE(field<int64_t>(*v, "i").ok());
    EXPECT_FALSE(field<uint8_t>(*v, "n").ok());
    EXPECT_EQ(field<int64_t>(*v, "missing").error().code, ErrorCode::notFound);
    EXPECT_EQ(*field<double>(*v, "i"), 2.5);
}

}  // namespace
}  // namespace pemlark::json
