#pragma once
// JSON helpers the tests of several areas use; one definition, so test files can share a
// translation unit.
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

namespace pemlark::test {

// The parsed text; a failed test and null when it is not JSON.
inline json::Value parsed(std::string_view text) {
    auto v = json::parse(text);
    EXPECT_TRUE(v.ok()) << text;
    return v.ok() ? *v : json::Value();
}

inline std::set<std::string> keysOf(const json::Value& object) {
    std::set<std::string> keys;
    for (const auto& [k, v] : object.members()) keys.insert(k);
    return keys;
}

}  // namespace pemlark::test
