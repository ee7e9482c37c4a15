/*
 * Checks how GUID values are made, compared, hashed and turned into JSON. A default-constructed id
 * draws fresh random text, while one built from a string keeps that string, and equality, order,
 * hash and JSON form are all measured against the text. One test forks the process and sends the
 * child's id back through a pipe, so that it can be compared with the id the parent draws next.
 */
#include "engine/foundation/GUID.hpp"

#include "platform/json/Codec.hpp"

#include <gtest/gtest.h>

#include <set>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>

namespace pemlark {
namespace {

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

TEST(GUID, NewIdentifiersAreDistinctUpperCaseRandomUUIDs) {
    std::unordered_set<GUID> seen;
    for (int i = 0; i < 1000; ++i) {
        const GUID id;
        const std::string& t = id.text();
        ASSERT_EQ(t.size(), 36u) << t;
        for (size_t k = 0; k < t.size(); ++k) {
            // The dashes split the 36 characters into groups of 8, 4, 4, 4 and 12.
            if (k == 8 || k == 13 || k == 18 || k == 23) ASSERT_EQ(t[k], '-') << t;
            else ASSERT_TRUE(isUpperHex(t[k])) << t;
        }
        EXPECT_EQ(t[14], '4') << "version 4 (random): " << t;
        // The top two bits of this digit are fixed at binary 10, which leaves 8, 9, A and B.
        EXPECT_TRUE(t[19] == '8' || t[19] == '9' || t[19] == 'A' || t[19] == 'B') << t;
        EXPECT_TRUE(seen.insert(id).second) << "repeated " << t;
    }
}

// Ids come from a per-thread block of random bytes: a forked child must not hand out the ones its
// parent hands out next.
TEST(GUID, AForkedChildDrawsOtherIdentifiersThanItsParent) {
    (void)GUID();  // the block is filled
    // The pipe must exist before the fork so that both processes hold its ends.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::string t = GUID().text();
        // A short write is reported through the exit status, and _exit keeps the child from
        // running the test runner's exit handlers a second time.
        const bool written = ::write(fds[1], t.data(), t.size()) == ssize_t(t.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    const std::string mine = GUID().text();
    // Holds no terminator, so the comparison below passes the length explicitly.
    char theirs[36] = {};
    // The parent has closed its own write end, so a child that dies before writing makes this read
    // return 0 instead of blocking.
    ASSERT_EQ(::read(fds[0], theirs, sizeof theirs), ssize_t(sizeof theirs));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_NE(mine, std::string(theirs, sizeof theirs));
}

TEST(GUID, TextIsKeptAsGivenAndComparesByText) {
    const GUID empty{std::string()};
    EXPECT_EQ(empty.text(), "");
    const GUID lower{"abc"};
    EXPECT_EQ(lower.description(), "abc");
    // No case folding takes place: "abc" and "ABC" are different ids.
    EXPECT_NE(lower, GUID{"ABC"});
    EXPECT_EQ(lower, GUID{"abc"});
    EXPECT_EQ(lower.hash(), GUID{"abc"}.hash());
    EXPECT_LT(GUID{"A"}, GUID{"B"});
    const std::set<GUID> ordered{GUID{"b"}, GUID{"a"}, GUID{"a"}};
    EXPECT_EQ(ordered.size(), 2u);
    EXPECT_EQ(ordered.begin()->text(), "a");
}

TEST(GUID, JsonIsTheText) {
    const GUID id;
    const json::Value v = json::encode(id);
    EXPECT_EQ(v.dump(), "\"" + id.text() + "\"");
    auto back = json::decode<GUID>(v);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, id);

    auto wrong = json::decode<GUID>(json::Value(7));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(wrong.error().code, ErrorCode::invalid);
}

TEST(GUID, HashFollowsTheTextThroughCopiesAndMoves) {
    GUID a{"some id"};
    const GUID copy = a;
    EXPECT_EQ(copy.hash(), std::hash<std::string>{}("some id"));
    GUID moved = std::move(a);
    EXPECT_EQ(moved, copy);
    // The text left behind by a move is unspecified, so the check ties the hash to whatever text
    // remains rather than to a fixed value.
    EXPECT_EQ(a.hash(), std::hash<std::string>{}(a.text())) << "the moved-from id stays consistent";
    a = GUID{"other"};
    EXPECT_EQ(a.hash(), std::hash<std::string>{}("other"));
    moved = copy;
    EXPECT_EQ(moved.hash(), copy.hash());
}

}  // namespace
}  // namespace pemlark
