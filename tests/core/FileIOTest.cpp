#include "engine/core/FileIO.hpp"

#include "BlobResource.hpp"
#include "engine/foundation/Logger.hpp"

#include <gtest/gtest.h>

namespace pemlark::test {
namespace {

TEST(FileIO, SanitizedFileNames) {
    struct Case {
        const char* label;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain", "Drawing 1", "Drawing 1"},
        {"each separator", "a\\b/c<d>e:f\"g|h?i*j", "a_b_c_d_e_f_g_h_i_j"},
        {"runs and ends", "//a::b**", "a_b"},
        {"nothing left", "/:*?", "_"},
        {"empty", "", "_"},
        {"unicode kept", "Zeichnung \xC3\xA4/2", "Zeichnung \xC3\xA4_2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FileIO::sanitized(c.in), c.out);
    }
}

TEST(FileIO, SanitizedNamesAreNeverFoldersNorTooLong) {
    const std::string longName(300, 'a');
    std::string longUnicode(253, 'b');
    longUnicode += "\xC3\xA4\xC3\xA4";  // the second character would end at byte 257
    const auto check = [](const char* label, const std::string& in, const std::string& out) {
        SCOPED_TRACE(label);
        EXPECT_EQ(FileIO::sanitized(in), out);
    };
    check("dot", ".", "_");
    check("dot dot", "..", "_");
    check("dot dot between separators", "/../", "_");
    check("dots inside a name kept", "a..b", "a..b");
    check("hidden name kept", ".hidden", ".hidden");
    check("NUL dropped", std::string("a\0b", 3), "ab");
    check("NUL around dots", std::string(".\0.", 3), "_");
    check("capped at 255 bytes", longName, std::string(255, 'a'));
    std::string cutUnicode(253, 'b');
    cutUnicode += "\xC3\xA4";
    check("cut at a character boundary", longUnicode, cutUnicode);
}

TEST(FileIO, OnlyPlainIdsNameFiles) {
    struct Case {
        const char* label;
        std::string id;
        bool accepted;
    };
    const Case cases[] = {
        {"uuid", "0D5E6C3A-8F51-4E0B-9B7A-2C1D3E4F5A6B", true},
        {"name with dots and spaces", "my brush v1.2", true},
        {"255 bytes", std::string(255, 'x'), true},
        {"empty", "", false},
        {"dot", ".", false},
        {"dot dot", "..", false},
        {"a path", "../preferences", false},
        {"an absolute path", "/etc", false},
        {"NUL", std::string("a\0b", 3), false},
        {"256 bytes", std::string(256, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<std::string> name = FileIO::fileNameForId(c.id);
        EXPECT_EQ(bool(name), c.accepted);
        if (name) {
            EXPECT_EQ(*name, c.id);
        } else {
            EXPECT_EQ(name.error().code, ErrorCode::invalid);
        }
    }
}

TEST(FileIO, OnlyPlainBundleIdentifiersNameTheAppSupportFolder) {
    const std::string fallback(Logger::DEFAULT_SUBSYSTEM);
    struct Case {
        const char* label;
        std::optional<std::string> identifier;
        std::string folder;
    };
    const Case cases[] = {
        {"reverse domain", "com.example.app-2_b", "com.example.app-2_b"},
        {"none", std::nullopt, fallback},
        {"empty", "", fallback},
        {"an absolute path", "/etc", fallback},
        {"dot dot", "..", fallback},
        {"dot", ".", fallback},
        {"dot dot inside", "com..app", fallback},
        {"a separator", "com/app", fallback},
        {"a space", "com app", fallback},
        {"too long", std::string(256, 'a'), fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FileIO::appSupportFolderName(c.identifier), c.folder);
    }
}

TEST(FileIO, SafeWriteCreatesFoldersAndReplacesTheFile) {
    TempDir dir;
    const auto path = dir / "project" / "Textures" / "id";
    ASSERT_TRUE(FileIO::safeWrite(bytesOf("first"), path));
    ASSERT_TRUE(FileIO::safeWrite(bytesOf("second"), path));
    EXPECT_EQ(fileText(path), "second");
}

TEST(FileIO, SafeWriteReportsAFailureAndKeepsNothingHalfWritten) {
    TempDir dir;
    writeText(dir / "file", "a file");
    testing::internal::CaptureStdout();
    Status status = FileIO::safeWrite(bytesOf("x"), dir / "file" / "inside");
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, ErrorCode::io);
    EXPECT_NE(out.find(status.error().message), std::string::npos);
    EXPECT_EQ(fileText(dir / "file"), "a file");
}

TEST(FileIO, IntermediateDirectories) {
    TempDir dir;
    EXPECT_TRUE(FileIO::createAllIntermediateDirectories(dir / "a" / "b" / "file.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a" / "b" / "file.txt"));
    EXPECT_TRUE(FileIO::createAllIntermediateDirectories(dir.path() / "c" / "d" / ""));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "c" / "d"));
    writeText(dir / "plain", "x");
    EXPECT_TRUE(FileIO::createAllIntermediateDirectories(dir / "plain"));  // exists: true at once
    EXPECT_FALSE(FileIO::createAllIntermediateDirectories(dir / "plain" / "x" / "y"));
}

TEST(FileIO, DirectoriesListedAndDeleted) {
    TempDir dir;
    writeText(dir / "Fonts" / "a.ttf", "a");
    writeText(dir / "Fonts" / "sub" / "b.otf", "b");
    std::filesystem::create_directories(dir / "Fonts" / "empty");
    const auto root = dir / "Fonts";
    EXPECT_EQ(FileIO::getURLsRecursive(root, false),
              (std::vector<std::filesystem::path>{root / "a.ttf", root / "empty", root / "sub" / "b.otf"}));
    EXPECT_EQ(FileIO::getURLsRecursive(root, true),
              (std::vector<std::filesystem::path>{root / "a.ttf", root / "empty", root / "sub", root / "sub" / "b.otf"}));
    EXPECT_TRUE(FileIO::getURLsRecursive(dir / "missing", true).empty());

    EXPECT_TRUE(FileIO::createDirectory(dir / "one"));
    EXPECT_TRUE(FileIO::createDirectory(dir / "one"));  // already there
    testing::internal::CaptureStdout();
    EXPECT_FALSE(FileIO::createDirectory(dir / "no" / "parent"));
    EXPECT_FALSE(FileIO::deleteFile(dir / "missing"));
    (void)testing::internal::GetCapturedStdout();
    EXPECT_TRUE(FileIO::deleteFile(root / "a.ttf"));
    EXPECT_FALSE(std::filesystem::exists(root / "a.ttf"));
    EXPECT_TRUE(FileIO::deleteDirectory(root));
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(FileIO, FoldersOfTheApp) {
    EXPECT_FALSE(FileIO::documentsDir().empty());
    EXPECT_FALSE(FileIO::appSupportDir().empty());
    EXPECT_EQ(FileIO::tempDir().filename(), "flickmoth");
    EXPECT_EQ(&FileIO::tempDir(), &FileIO::tempDir());  // built once
}

}  // namespace
}  // namespace pemlark::test
