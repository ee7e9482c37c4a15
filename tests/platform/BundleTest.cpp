/*
 * Checks how a bundle reads its information table, finds resource files and picks localized
 * strings, all from a folder on disk. Each test but the one for the main bundle writes files into
 * a temporary folder and then builds a bundle from that folder and a list of preferred languages.
 * Whatever is absent, damaged, of the wrong type or outside the folder must come back as an empty
 * optional or false.
 */
#include "platform/system/Bundle.hpp"

#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using testing::TempDirectory;

TEST(Bundle, InformationEntriesAreTextsOnly) {
    TempDirectory dir;
    dir.write("Info.json", R"({"CFBundleIdentifier":"com.example.app","CFBundleName":"App","Count":3})");
    const Bundle bundle(dir.path(), {});
    EXPECT_EQ(bundle.identifier(), "com.example.app");
    EXPECT_EQ(bundle.infoString("CFBundleName"), "App");
    // Count is there but is a number; it is not turned into text and reads just like a missing
    // key.
    EXPECT_EQ(bundle.infoString("Count"), std::nullopt);
    EXPECT_EQ(bundle.infoString("Missing"), std::nullopt);
}

TEST(Bundle, MissingOrDamagedTablesReadAsEmpty) {
    TempDirectory dir;
    const Bundle none(dir.path(), {});
    EXPECT_EQ(none.identifier(), std::nullopt);

    dir.write("Info.json", R"({"CFBundleName": "App")");  // cut short
    // Well-formed JSON, but a list where a table of keys is expected, so it counts as damaged too.
    dir.write("localization/en.json", "[1, 2]");
    const Bundle damaged(dir.path(), {});
    EXPECT_EQ(damaged.infoString("CFBundleName"), std::nullopt);
    EXPECT_EQ(damaged.localizedString("key", "en"), std::nullopt);
}

TEST(Bundle, MainBundleIsTheRepositoryResourcesWithoutIdentifier) {
    const Bundle& main = Bundle::main();
    // On failure the resource folder is printed, which shows where the bundle looked.
    EXPECT_TRUE(main.path("en", "json", "localization").has_value()) << main.resourcePath();
    EXPECT_EQ(main.identifier(), std::nullopt);
}

TEST(Bundle, ResourcePathsStayInsideTheBundle) {
    TempDirectory outside;
    TempDirectory dir;
    dir.write("brushes/round.json", "{}");
    dir.write("README", "x");
    outside.write("secret.json", "{}");
    const Bundle bundle(dir.path(), {});

    EXPECT_EQ(bundle.path("round", "json", "brushes"), dir.path() / "brushes/round.json");
    EXPECT_EQ(bundle.path("README", ""), dir.path() / "README");
    EXPECT_EQ(bundle.path("square", "json", "brushes"), std::nullopt);
    EXPECT_EQ(bundle.path("brushes", ""), std::nullopt);  // a folder is not a resource

    // With both temporary folders in the same parent, this path leads to a file that exists, so
    // the empty result comes from refusing the path and not from a missing file.
    const std::string escape = "../" + outside.path().filename().string() + "/secret";
    EXPECT_EQ(bundle.path(escape, "json"), std::nullopt);
    EXPECT_EQ(bundle.path("secret", "json", "../" + outside.path().filename().string()), std::nullopt);
    // Appending an absolute path with std::filesystem replaces the base folder altogether, so this
    // form needs its own check.
    EXPECT_EQ(bundle.path((outside.path() / "secret").string(), "json"), std::nullopt);
    EXPECT_EQ(bundle.path("x", "/json"), std::nullopt);
}

TEST(Bundle, PreferredLocalizationIsTheFirstLanguageWithATable) {
    TempDirectory dir;
    dir.write("localization/en.json", R"({"k":"English"})");
    dir.write("localization/fr.json", R"({"k":"Français"})");
    struct Case {
        const char* label;
        std::vector<std::string> preferred;
        const char* expected;
    };
    // A code that walks through the folder tree must not be returned even when it would reach a
    // table: fr/../en leads to en.json, yet the answer has to be plain en.
    const Case cases[] = {
        {"no preference", {}, "en"},
        {"first available", {"de", "fr", "en"}, "fr"},
        {"none available", {"de", "ja"}, "en"},
        {"path-like codes are not languages", {"../fr", "fr/../en"}, "en"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Bundle bundle(dir.path(), c.preferred);
        EXPECT_EQ(bundle.preferredLocalization(), c.expected);
    }
}

TEST(Bundle, LocalizedStringsByLanguage) {
    TempDirectory outside;
    outside.write("xx.json", R"({"k":"outside"})");
    TempDirectory dir;
    dir.write("localization/en.json", R"({"k":"English","n":7})");
    const Bundle bundle(dir.path(), {});
    EXPECT_EQ(bundle.localizedString("k", "en"), "English");
    EXPECT_EQ(bundle.localizedString("n", "en"), std::nullopt);  // not a text
    EXPECT_EQ(bundle.localizedString("k", "de"), std::nullopt);
    EXPECT_FALSE(bundle.hasLocalization("de"));
    // Two steps up, since tables lie one folder deeper than the bundle's root.
    const std::string escape = "../../" + outside.path().filename().string() + "/xx";
    EXPECT_FALSE(bundle.hasLocalization(escape));
    EXPECT_EQ(bundle.localizedString("k", escape), std::nullopt);
}

}  // namespace
}  // namespace pemlark
