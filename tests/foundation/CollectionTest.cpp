#include "engine/foundation/Collection.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace pemlark {
namespace {

TEST(Collection, InsertIntoSetValuedDictionary) {
    std::unordered_map<std::string, std::unordered_set<int>> d;
    insert(d, std::string("a"), 1);
    insert(d, std::string("a"), 2);
    insert(d, std::string("a"), 1);
    insert(d, std::string("b"), 3);
    EXPECT_EQ(d.at("a"), (std::unordered_set<int>{1, 2}));
    EXPECT_EQ(d.at("b"), std::unordered_set<int>{3});
    std::map<int, std::set<std::string>> ordered;
    insert(ordered, 1, std::string("x"));
    EXPECT_EQ(ordered.at(1), std::set<std::string>{"x"});
}

// A control point of a path: (subpath, point).
using Key = std::pair<int64_t, int64_t>;

TEST(Collection, MapKeysReKeysCornerRadii) {
    // The path model re-keys its corner radii after edits of subpath 0 (subpath 1 untouched).
    const std::map<Key, float> radii{{{0, 0}, 1.0f}, {{0, 1}, 2.0f}, {{0, 3}, 4.0f}, {{1, 2}, 9.0f}};
    auto without01 = radii;
    without01.erase({0, 1});  // a removed point's own key goes first
    struct Case {
        const char* label;
        std::map<Key, float> source;
        std::function<Key(const Key&)> transform;
        std::map<Key, float> expected;
    };
    const Case cases[] = {
        {"point inserted at 1", radii,
         [](const Key& k) { return k.first == 0 && k.second >= 1 ? Key{0, k.second + 1} : k; },
         {{{0, 0}, 1.0f}, {{0, 2}, 2.0f}, {{0, 4}, 4.0f}, {{1, 2}, 9.0f}}},
        {"point 1 removed", without01,
         [](const Key& k) { return k.first == 0 && k.second > 1 ? Key{0, k.second - 1} : k; },
         {{{0, 0}, 1.0f}, {{0, 2}, 4.0f}, {{1, 2}, 9.0f}}},
        {"closed subpath of 4 opened at 1", radii,
         [](const Key& k) { return k.first == 0 ? Key{0, (k.second - 1 + 4) % 4} : k; },
         {{{0, 3}, 1.0f}, {{0, 0}, 2.0f}, {{0, 2}, 4.0f}, {{1, 2}, 9.0f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(mapKeys(c.source, c.transform), c.expected);
    }
}

TEST(Collection, MapKeysLaterVisitedKeyWins) {
    const std::map<int, std::string> source{{1, "one"}, {2, "two"}, {3, "three"}};
    const auto out = mapKeys(source, [](int k) { return k >= 2 ? 2 : k; });
    EXPECT_EQ(out, (std::map<int, std::string>{{1, "one"}, {2, "three"}}));
    const std::unordered_map<int, int> hashed{{1, 1}, {2, 2}};
    EXPECT_EQ(mapKeys(hashed, [](int k) { return k * 10; }), (std::unordered_map<int, int>{{10, 1}, {20, 2}}));
}

TEST(Collection, SafeAndWrappingIndices) {
    const std::vector<char> v{'a', 'b', 'c'};
    struct Case {
        int64_t index;
        std::optional<char> safe;
        char wrapping;
    };
    const Case cases[] = {{0, 'a', 'a'}, {2, 'c', 'c'}, {3, std::nullopt, 'a'},
                          {4, std::nullopt, 'b'}, {-1, std::nullopt, 'c'}, {-7, std::nullopt, 'c'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(safeAt(v, c.index), c.safe);
        EXPECT_EQ(wrappingAt(v, c.index), c.wrapping);
    }
    EXPECT_EQ(safeAt(std::vector<int>{}, 0), std::nullopt);

    // A slice [1, 3) of [a, b, c, d] keeps the underlying indices.
    const std::vector<char> base{'a', 'b', 'c', 'd'};
    const std::span<const char> slice(base.data() + 1, 2);
    EXPECT_EQ(safeAt(slice, 1, 0), std::nullopt);
    EXPECT_EQ(safeAt(slice, 1, 1), 'b');
    EXPECT_EQ(safeAt(slice, 1, 2), 'c');
    EXPECT_EQ(safeAt(slice, 1, 3), std::nullopt);
}

TEST(CollectionDeathTest, WrappingAnEmptyArrayIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH((void)wrappingAt(std::vector<int>{}, 0), "empty array");
}

}  // namespace
}  // namespace pemlark
