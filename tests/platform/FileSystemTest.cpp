// Folders made and removed through their text: a tree as deep as the system can name is made and
// removed whole, and a folder it cannot name is refused from its text as making it is refused.
#include "platform/foundation/FileSystem.hpp"

#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

namespace pemlark {
namespace {

TEST(FileSystem, DeepTreesAreMadeAndRemovedAndUnnameableFoldersRefusedAsTheSystemRefuses) {
    testing::TempDirectory temp;
    const std::string base = temp.path().string();
    // Parts of 200 bytes, so that few folders make a name of PATH_MAX bytes.
    std::string longest = base;
    while (longest.size() < PATH_MAX) longest += "/" + std::string(200, 'p');
    struct Case {
        const char* label;
        std::string folder;
    };
    const Case cases[] = {
        {"a name of PATH_MAX bytes or more", longest},
        {"a name past it", longest + "/d/e"},
        {"a part longer than NAME_MAX", base + "/a/" + std::string(NAME_MAX + 1, 'n') + "/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Status checked = fs::checkFolderName(c.folder);
        const Status made = fs::makeFolders(c.folder);
        ASSERT_FALSE(checked);
        ASSERT_FALSE(made);
        EXPECT_EQ(checked.error().message, made.error().message);
        EXPECT_NE(made.error().message.find(std::strerror(ENAMETOOLONG)), std::string::npos) << made.error().message;
    }
    std::string deep = base + "/d";
    for (int i = 0; i < 64; ++i) deep += "/d";
    EXPECT_TRUE(fs::checkFolderName(deep));
    ASSERT_TRUE(fs::makeFolders(deep));
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    // Made again, the tree is there already.
    EXPECT_TRUE(fs::makeFolders(deep + "/"));
    temp.write(std::filesystem::path(deep).lexically_relative(temp.path()) / "file", "x");
    temp.write("d/d/d/file", "x");
    for (const std::string& top : {base + "/d", base + "/a", longest.substr(0, base.size() + 201)})
        EXPECT_TRUE(fs::removeItem(top)) << top;
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

}  // namespace
}  // namespace pemlark
