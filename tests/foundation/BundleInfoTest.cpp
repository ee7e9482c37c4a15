#include "engine/foundation/BundleInfo.hpp"

#include "platform/system/Bundle.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using testing::TempDirectory;

TEST(BundleInfo, DisplayNameFallsBackToTheBundleName) {
    struct Case {
        const char* label;
        const char* info;
        std::optional<std::string> displayName;
        std::optional<std::string> shortVersion;
    };
    const Case cases[] = {
        {"both names", R"({"CFBundleDisplayName":"Shown","CFBundleName":"Name","CFBundleShortVersionString":"2.1"})",
         "Shown", "2.1"},
        {"bundle name only", R"({"CFBundleName":"Name"})", "Name", std::nullopt},
        {"display name not a text", R"({"CFBundleDisplayName":5,"CFBundleName":"Name"})", "Name", std::nullopt},
        {"version not a text", R"({"CFBundleShortVersionString":2.1})", std::nullopt, std::nullopt},
        {"empty table", "{}", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TempDirectory dir;
        dir.write("Info.json", c.info);
        const Bundle bundle(dir.path(), {});
        EXPECT_EQ(displayName(bundle), c.displayName);
        EXPECT_EQ(shortVersion(bundle), c.shortVersion);
    }
}

TEST(BundleInfo, MainBundle) {
    EXPECT_EQ(displayName(Bundle::main()), "Flickmoth");
    EXPECT_TRUE(shortVersion(Bundle::main()).has_value());
}

}  // namespace
}  // namespace pemlark
