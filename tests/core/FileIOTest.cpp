#include "engine/core/FileIO.hpp"

#include "BlobResource.hpp"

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
