/*
 * Checks the file operations the program builds on: making names fit for the disk, writing and
 * replacing files without leaving half a result, listing and measuring folders, and decoding text.
 * Most tests work in a temporary folder of their own and compare what is on disk before and after
 * a call. Failures come back as a status carrying the path and the reason, and several tests
 * capture standard output to prove that nothing is printed. Some force errors through a substitute
 * file system or by placing a plain file where a folder is needed. The last group covers
 * coordinated access: nested use on one thread, many writers of one path, and moves in opposite
 * directions.
 */
#include "engine/core/FileIO.hpp"

#include "tests/testkit/BlobResource.hpp"
#include "engine/foundation/Logger.hpp"

#include "platform/foundation/FileHandle.hpp"
#include "platform/foundation/FileSystem.hpp"
#include "platform/system/Bundle.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/LoggedLines.hpp"
#include "tests/testkit/TreeSnapshot.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <atomic>
#include <thread>

namespace pemlark::test {
namespace {

// A run of forbidden characters becomes one underscore, and runs at either end vanish: //a::b**
// loses both ends and gives a_b. If nothing remains, a single underscore stands in, so the result
// is never empty.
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
    // 253 letters and one two-byte character make 255 bytes, so the first of the two characters is
    // kept whole and the second is dropped.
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
    // The length is given because a string built from the literal alone would end at the NUL.
    check("NUL dropped", std::string("a\0b", 3), "ab");
    // Dropping the NUL turns this into two dots, so the check for folder names has to look at the
    // text after the removal.
    check("NUL around dots", std::string(".\0.", 3), "_");
    check("capped at 255 bytes", longName, std::string(255, 'a'));
    std::string cutUnicode(253, 'b');
    cutUnicode += "\xC3\xA4";
    check("cut at a character boundary", longUnicode, cutUnicode);
}

// A name cut to fit a limit with its suffix kept: at a whole UTF-8 character, the suffix alone
// keeping its end, sanitised with the suffix as one text, never a folder.
TEST(FileIO, FittedNamesKeepTheirSuffixAndWholeCharacters) {
    // Ten bytes of ASCII put the cut at a known place inside the character that follows.
    const std::string a10(10, 'a');
    std::string kana90;  // 90 characters of 3 bytes
    for (int i = 0; i < 90; ++i) kana90 += "\xE3\x81\x82";
    struct Case {
        const char* label;
        // The limit is in bytes and covers name and suffix together.
        std::string name, suffix;
        size_t limit;
        std::string out;
    };
    // With limit 217 and .png, 213 bytes remain for the name; for the three-byte characters that
    // is exactly 71 of them. With limit 15, 11 bytes remain: ten letters and half of a two-byte
    // character, which is dropped. When the suffix alone is too long its end survives, so
    // _0001.png at limit 5 becomes 1.png. A name cut down to two dots turns into an underscore.
    const Case cases[] = {
        {"short name kept whole", "Walk", ".png", 217, "Walk.png"},
        {"ASCII cut before the suffix", std::string(300, 'a'), ".png", 217, std::string(213, 'a') + ".png"},
        {"2-byte character across the cut", a10 + "\xC3\xA4\xC3\xA4", ".gif", 15, a10 + ".gif"},
        {"2-byte character ending at the cut", a10 + "\xC3\xA4\xC3\xA4", ".gif", 16, a10 + "\xC3\xA4.gif"},
        {"3-byte character, one byte in", a10 + "\xE2\x82\xAC", ".mov", 15, a10 + ".mov"},
        {"3-byte character, two bytes in", a10 + "\xE2\x82\xAC", ".mov", 16, a10 + ".mov"},
        {"4-byte character, three bytes in", a10 + "\xF0\x9F\x98\x80!", ".psd", 17, a10 + ".psd"},
        {"4-byte character whole", a10 + "\xF0\x9F\x98\x80!", ".psd", 18, a10 + "\xF0\x9F\x98\x80.psd"},
        {"90 characters of 3 bytes", kana90, ".gif", 217, kana90.substr(0, 71 * 3) + ".gif"},
        {"a frame number and extension kept", std::string(300, 'w'), "_0001.png", 217, std::string(208, 'w') + "_0001.png"},
        {"suffix exactly the limit", "name", ".png", 4, ".png"},
        {"suffix alone longer: its end", "name", "_0001.png", 5, "1.png"},
        {"suffix alone longer: its end from a whole character", "name", "_\xC3\xA9.png", 5, ".png"},
        {"empty name", "", ".png", 217, ".png"},
        {"empty name and suffix", "", "", 217, "_"},
        {"separators sanitised with the suffix", "a/b:", ".zip", 217, "a_b_.zip"},
        {"separators only", "<>", ".png", 217, ".png"},
        {"a cut never leaves a folder's name", "..x", "", 2, "_"},
        {"a stray continuation byte counts as one", "ab\x80\x80\x80\x80", "", 4, "ab\x80\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string fitted = FileIO::fittedFileName(c.name, c.suffix, c.limit);
        EXPECT_EQ(fitted, c.out);
        // Checked apart from the expected text, so a wrong entry in the table cannot let an
        // overlong name pass.
        EXPECT_LE(fitted.size(), c.limit);
    }
}

// The limit leaves room for the hidden names written beside a file: a name of the limit is
// written atomically and gets a partial file beside it, where one of 255 bytes cannot be.
TEST(FileIO, ANameOfTheLimitIsWrittenWithItsHiddenNamesBesideIt) {
    TempDir dir;
    // Asks the file system of this folder for its longest name. The call returns -1 on failure,
    // which the next line rules out before the value is used in arithmetic.
    const long component = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(component, 0);
    const size_t limit = FileIO::fileNameLimit(dir.path());
    // Names are capped at 255 bytes even where the file system allows more, and the bytes added to
    // hidden names come off that.
    EXPECT_EQ(limit, size_t(std::min(component, 255L)) - fs::HIDDEN_NAME_EXTRA_BYTES);
    EXPECT_EQ(FileIO::fileNameLimit(dir / "not made" / "yet"), limit) << "a folder to be made: its nearest parent's";

    const std::filesystem::path fits = dir / FileIO::fittedFileName(std::string(400, 'n'), ".png", limit);
    EXPECT_EQ(fits.filename().string().size(), limit);
    // An atomic write goes through a hidden name beside the target, so this passes only if the
    // longer name fits as well.
    ASSERT_TRUE(FileIO::safeWrite(bytesOf("image"), fits));
    EXPECT_EQ(fileText(fits), "image");
    Result<PartialFile> partial = createPartialFileBeside(fits);
    ASSERT_TRUE(partial) << partial.error().message;
    EXPECT_TRUE(std::filesystem::exists(partial->path));

    // The 404 bytes are cut to 255, which leaves no room for the longer hidden name. The write
    // must therefore fail, and say that the name is too long.
    const Status tooLong = FileIO::safeWrite(bytesOf("image"), dir / FileIO::sanitized(std::string(400, 'n') + ".png"));
    ASSERT_FALSE(tooLong);
    EXPECT_NE(tooLong.error().message.find(std::strerror(ENAMETOOLONG)), std::string::npos) << tooLong.error().message;
}

// Ids are refused rather than rewritten. Replacing characters, as sanitized does, could map two
// ids to one file, so an accepted id comes back unchanged. 255 bytes is the last accepted length.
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

// The identifier becomes a folder name, so one that could lead elsewhere or is too long is
// replaced as a whole by the default name; it is not repaired. Dots are fine between parts, but
// two in a row are not.
TEST(FileIO, OnlyPlainBundleIdentifiersNameTheAppSupportFolder) {
    const std::string fallback(Logger::DEFAULT_SUBSYSTEM);
    struct Case {
        const char* label;
        // Empty when there is no identifier at all, which is treated like an empty text.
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
    // Neither project nor Textures exists yet, so the write has to make both; the second write
    // then meets an existing file and must replace it.
    ASSERT_TRUE(FileIO::safeWrite(bytesOf("first"), path));
    ASSERT_TRUE(FileIO::safeWrite(bytesOf("second"), path));
    EXPECT_EQ(fileText(path), "second");
}

TEST(FileIO, SafeWriteReportsAFailureAndKeepsNothingHalfWritten) {
    TempDir dir;
    // A plain file in the place of a folder makes the write fail whoever runs the test, whereas
    // missing permissions would not stop root.
    writeText(dir / "file", "a file");
    testing::internal::CaptureStdout();
    Status status = FileIO::safeWrite(bytesOf("x"), dir / "file" / "inside");
    // The failure is the caller's to report: it names the path and the reason, and nothing is printed.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().code, ErrorCode::io);
    EXPECT_NE(status.error().message.find((dir / "file" / "inside").string()), std::string::npos);
    EXPECT_NE(status.error().message.find("Not a directory"), std::string::npos);
    EXPECT_EQ(fileText(dir / "file"), "a file");
}

// GoogleTest runs suites whose names end in DeathTest before the others, ahead of tests that start
// threads.
TEST(FileIODeathTest, AFailedWriteThatMustNotFailEndsTheProgram) {
    TempDir dir;
    writeText(dir / "file", "a file");
    FileIO::safeWriteOrCrashOnFailure(bytesOf("ok"), dir / "written");
    EXPECT_EQ(fileText(dir / "written"), "ok");
    // The statement runs in a child process, so the test itself survives; the text is matched
    // against what the child writes to standard error.
    EXPECT_DEATH(FileIO::safeWriteOrCrashOnFailure(bytesOf("x"), dir / "file" / "inside"), "cannot write");
}

// The last part of the path is taken as a file name and not made, unless the path ends in a
// separator, in which case all its parts are folders.
TEST(FileIO, IntermediateDirectories) {
    TempDir dir;
    EXPECT_TRUE(FileIO::createAllIntermediateDirectories(dir / "a" / "b" / "file.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a" / "b"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a" / "b" / "file.txt"));
    // Appending an empty part adds the trailing separator, so d is made as well.
    EXPECT_TRUE(FileIO::createAllIntermediateDirectories(dir.path() / "c" / "d" / ""));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "c" / "d"));
    writeText(dir / "plain", "x");
    EXPECT_TRUE(FileIO::createAllIntermediateDirectories(dir / "plain"));  // exists: true at once
    // Here the plain file stands in the middle of the path, where a folder would be needed.
    EXPECT_FALSE(FileIO::createAllIntermediateDirectories(dir / "plain" / "x" / "y"));
}

TEST(FileIO, DirectoriesListedAndDeleted) {
    TempDir dir;
    writeText(dir / "Fonts" / "a.ttf", "a");
    writeText(dir / "Fonts" / "sub" / "b.otf", "b");
    // An empty folder has no file that would reveal it, which matters for the listings below.
    std::filesystem::create_directories(dir / "Fonts" / "empty");
    const auto root = dir / "Fonts";
    // Without folders, sub is left out because its content speaks for it, but the empty folder is
    // still listed. With folders, sub appears too.
    EXPECT_EQ(FileIO::getURLsRecursive(root, false),
              (std::vector<std::filesystem::path>{root / "a.ttf", root / "empty", root / "sub" / "b.otf"}));
    EXPECT_EQ(FileIO::getURLsRecursive(root, true),
              (std::vector<std::filesystem::path>{root / "a.ttf", root / "empty", root / "sub", root / "sub" / "b.otf"}));
    EXPECT_TRUE(FileIO::getURLsRecursive(dir / "missing", true).empty());

    EXPECT_TRUE(FileIO::createDirectory(dir / "one"));
    EXPECT_TRUE(FileIO::createDirectory(dir / "one"));  // already there
    EXPECT_TRUE(FileIO::createDirectory(dir / "no" / "parent"));  // with its missing parents
    EXPECT_TRUE(std::filesystem::is_directory(dir / "no" / "parent"));
    // Relies on a.ttf still being a file, so it has to come before the deletion below.
    EXPECT_FALSE(FileIO::createDirectory(root / "a.ttf" / "below"));
    testing::internal::CaptureStdout();
    // A missing file is reported as a failure, not as already deleted.
    EXPECT_FALSE(FileIO::deleteFile(dir / "missing"));
    (void)testing::internal::GetCapturedStdout();
    EXPECT_TRUE(FileIO::deleteFile(root / "a.ttf"));
    EXPECT_FALSE(std::filesystem::exists(root / "a.ttf"));
    EXPECT_TRUE(FileIO::deleteDirectory(root));
    EXPECT_FALSE(std::filesystem::exists(root));
}

// The folders differ by user and by process, so two running instances do not share their temporary
// files.
TEST(FileIO, FoldersOfTheApp) {
    EXPECT_FALSE(FileIO::documentsDir().empty());
    EXPECT_FALSE(FileIO::appSupportDir().empty());
    // Per user: "flickmoth-<uid>" in the system's temporary folder (the tests point TMPDIR there),
    // and in it a folder of this process's own.
    EXPECT_EQ(FileIO::temporaryRootDir().filename(), "flickmoth-" + std::to_string(::geteuid()));
    EXPECT_EQ(FileIO::tempDir().parent_path(), FileIO::temporaryRootDir());
    // Just the start of the name is checked, since the part after the process id is not known
    // here.
    EXPECT_TRUE(FileIO::tempDir().filename().string().starts_with("run-" + std::to_string(::getpid()) + "-"))
        << FileIO::tempDir();
    // Equal addresses show that both calls return a reference to one object, so the folder name
    // cannot change during a run.
    EXPECT_EQ(&FileIO::tempDir(), &FileIO::tempDir());  // built once
    // The large work files on the library's disk, in a folder of this process's own there.
    EXPECT_EQ(FileIO::workDir().parent_path(), FileIO::documentsDir() / ".work");
    EXPECT_TRUE(FileIO::workDir().filename().string().starts_with("run-" + std::to_string(::getpid()) + "-"))
        << FileIO::workDir();
}


// The listing finishes one level before it goes down to the next: b/y comes before b/deep/x
// although deep sorts before y, because x lies one level lower. Names starting with a dot are
// included.
TEST(FileIO, RecursiveListingGoesLevelByLevelInNameOrder) {
    TempDir dir;
    const auto root = dir / "tree";
    writeText(root / "b" / "deep" / "x", "x");
    writeText(root / "b" / "y", "y");
    writeText(root / "a", "a");
    writeText(root / ".hidden", "h");
    std::filesystem::create_directories(root / "c");
    EXPECT_EQ(FileIO::getURLsRecursive(root, false),
              (std::vector<std::filesystem::path>{root / ".hidden", root / "a", root / "c", root / "b" / "y",
                                                  root / "b" / "deep" / "x"}));
    // With folders included, b and c stand among the files of their level, and b/deep precedes b/y
    // by name.
    EXPECT_EQ(FileIO::getURLsRecursive(root, true),
              (std::vector<std::filesystem::path>{root / ".hidden", root / "a", root / "b", root / "c",
                                                  root / "b" / "deep", root / "b" / "y", root / "b" / "deep" / "x"}));
    // The plain listing covers one level and includes folders without being asked.
    EXPECT_EQ(FileIO::getURLs(root), (std::vector<std::filesystem::path>{root / ".hidden", root / "a", root / "b", root / "c"}));
    testing::internal::CaptureStdout();
    // A missing folder gives an empty list, without a message.
    EXPECT_TRUE(FileIO::getURLs(dir / "missing").empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(FileIO, QueriesOfFilesAndFolders) {
    TempDir dir;
    writeText(dir / "f", std::string(10000, 'x'));
    writeText(dir / "sub" / "g", std::string(5000, 'y'));
    EXPECT_TRUE(FileIO::fileExists(dir / "f"));
    EXPECT_TRUE(FileIO::fileExists(dir / "sub"));
    EXPECT_FALSE(FileIO::fileExists(dir / "nothing"));
    // A file still to be written counts as writable if its folder is; with that folder missing, as
    // two lines below, it does not.
    EXPECT_TRUE(FileIO::isWritable(dir / "not yet there"));  // the folder counts, not the file
    EXPECT_TRUE(FileIO::isWritable(dir.path() / "sub" / ""));
    EXPECT_FALSE(FileIO::isWritable(dir / "missing" / "file"));
    // Allocated sizes come in whole blocks.
    const int64_t f = FileIO::getFileSize(dir / "f");
    EXPECT_GE(f, 10000);
    // 10000 bytes do not divide into blocks of 512, so the smallest size that passes both checks
    // is 20 blocks, or 10240 bytes.
    EXPECT_EQ(f % 512, 0);
    // A folder counts as zero, as does a missing path, so the total of a directory is the sum of
    // its files alone.
    EXPECT_EQ(FileIO::getFileSize(dir / "sub"), 0);
    EXPECT_EQ(FileIO::getFileSize(dir / "nothing"), 0);
    // Covers the file one level down as well, so the sum is taken recursively.
    EXPECT_EQ(FileIO::getSizeOfDirectory(dir.path()), uint64_t(f + FileIO::getFileSize(dir / "sub" / "g")));
    EXPECT_EQ(FileIO::getSizeOfDirectory(dir / "missing"), 0u);
    EXPECT_FALSE(FileIO::lastModifiedDate(dir / "nothing"));
    // The first entry is the access time, which is left alone; the second sets the modification
    // time to 1000 s after the epoch, far enough back that the update to now is certain to show.
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f").c_str(), std::array<timespec, 2>{timespec{0, UTIME_OMIT}, timespec{1000, 0}}.data(), 0), 0);
    EXPECT_EQ(FileIO::lastModifiedDate(dir / "f"), Date{1000});
    FileIO::setLastModifiedDateToNow(dir / "f");
    EXPECT_GT(FileIO::lastModifiedDate(dir / "f")->timeIntervalSince1970, 1000);
    // Starts collecting just before the failing call, so exactly one error is expected.
    const test::LoggedLines log;
    FileIO::setLastModifiedDateToNow(dir / "nothing");
    const std::vector<std::string> logged = log.messages("ERROR");
    // The function returns no status, so the log is the one place where its failure can be seen.
    ASSERT_EQ(logged.size(), 1u);
    // Searching backwards from position 0 can match at the start alone, which makes this a test
    // for a prefix.
    EXPECT_EQ(logged[0].rfind("Error updating last modified date of file: ", 0), 0u) << logged[0];
}

TEST(FileIO, ReadsWholeFilesAndDecodesText) {
    TempDir dir;
    writeText(dir / "data", std::string("a\0b", 3));
    // The NUL in the middle must survive, so the content is handled by length and not as a C
    // string.
    EXPECT_EQ(FileIO::readFile(dir / "data"), bytesOf(std::string("a\0b", 3)));
    EXPECT_FALSE(FileIO::readFile(dir / "missing"));
    // A folder can exist and still have no content to read, so it gives no result, just like a
    // missing file.
    EXPECT_FALSE(FileIO::readFile(dir.path()));
    const Result<std::vector<std::byte>> missing = FileIO::readFileWithError(dir / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ErrorCode::notFound);
    struct Case {
        const char* label;
        // Held as a string with a length, since the UTF-16 and UTF-32 samples contain NUL bytes.
        std::string bytes;
        std::string text;
    };
    // A byte order mark picks the encoding and is dropped. The UTF-32 LE mark begins with the
    // bytes of the UTF-16 LE mark, so the longer one has to be tried first. The pair D83D DE00
    // combines to U+1F600. Text without a mark is read as UTF-8 if valid, else as Latin-1, where
    // E9 becomes C3 A9. Half a UTF-16 unit at the end gives the replacement character. Some
    // literals are split so that a hex escape does not swallow the letters after it.
    const Case cases[] = {
        {"plain UTF-8", "gr\xC3\xBC\xC3\x9F", "gr\xC3\xBC\xC3\x9F"},
        {"UTF-8 mark dropped", "\xEF\xBB\xBF" "abc", "abc"},
        {"UTF-16 LE", std::string("\xFF\xFE" "a\0\xFC\0", 6), "a\xC3\xBC"},
        {"UTF-16 BE with a pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},
        {"UTF-32 LE", std::string("\xFF\xFE\0\0" "a\0\0\0", 8), "a"},
        {"UTF-32 BE", std::string("\0\0\xFE\xFF\0\0\0b", 8), "b"},
        {"not UTF-8: Latin-1", "caf\xE9", "caf\xC3\xA9"},
        {"overlong form is Latin-1", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"odd UTF-16 byte", std::string("\xFF\xFE" "a\0b", 5), "a\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeText(dir / "text", c.bytes);
        EXPECT_EQ(FileIO::readTextFile(dir / "text"), c.text);
    }
    EXPECT_FALSE(FileIO::readTextFile(dir / "missing"));
}

TEST(FileIO, CopiesAndMovesNeverReplace) {
    TempDir dir;
    writeText(dir / "a", "A");
    writeText(dir / "b", "B");
    writeText(dir / "folder" / "inner" / "x", "X");
    testing::internal::CaptureStdout();
    // The destination exists, so both this copy and the move after it must be refused and leave b
    // as it is.
    const Status copied = FileIO::copy(dir / "a", dir / "b");
    const Status moved = FileIO::move(dir / "a", dir / "b");
    const Status missingMoved = FileIO::move(dir / "missing", dir / "c");
    const Status missingDeleted = FileIO::deleteFileUncoordinated(dir / "missing");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Copies and moves name the destination in their message, and the deletion names the file it
    // was asked to delete.
    for (const auto& [status, path] : {std::pair{copied, dir / "b"}, {moved, dir / "b"}, {missingMoved, dir / "c"},
                                       {missingDeleted, dir / "missing"}}) {
        ASSERT_FALSE(status);
        EXPECT_NE(status.error().message.find(path.string()), std::string::npos) << status.error().message;
    }
    EXPECT_EQ(missingDeleted.error().code, ErrorCode::notFound);
    EXPECT_EQ(fileText(dir / "b"), "B");
    // A folder is copied with everything below it, as the nested file shows.
    EXPECT_TRUE(FileIO::copy(dir / "folder", dir / "copy"));
    EXPECT_EQ(fileText(dir / "copy" / "inner" / "x"), "X");
    // Works because the refused move above left its source in place.
    EXPECT_TRUE(FileIO::move(dir / "a", dir / "moved"));
    EXPECT_EQ(fileText(dir / "moved"), "A");
    EXPECT_FALSE(FileIO::fileExists(dir / "a"));
    EXPECT_TRUE(FileIO::deleteFileUncoordinated(dir / "moved"));
    // The trailing separator must not keep the folder from being found.
    EXPECT_TRUE(FileIO::deleteDirectory(dir.path() / "copy" / ""));
    EXPECT_FALSE(FileIO::fileExists(dir / "copy"));
}

TEST(FileIO, SafeReplaceSetsTheOldItemAsideAndRestoresItOnFailure) {
    TempDir dir;
    // Onto nothing: a plain transfer, no temporary.
    writeText(dir / "new.fmanim", "new");
    EXPECT_TRUE(FileIO::safeMoveAndReplace(dir / "new.fmanim", dir / "clip.fmanim"));
    EXPECT_EQ(fileText(dir / "clip.fmanim"), "new");
    // The set-aside name is the destination with its extension replaced: clip.fmanim becomes
    // clip.mvtmp for a move and clip.cptmp for a copy.
    EXPECT_FALSE(FileIO::fileExists(dir / "clip.mvtmp"));

    // Onto an existing file: replaced, the set-aside copy gone.
    writeText(dir / "newer", "newer");
    EXPECT_TRUE(FileIO::safeMoveAndReplace(dir / "newer", dir / "clip.fmanim"));
    EXPECT_EQ(fileText(dir / "clip.fmanim"), "newer");
    EXPECT_FALSE(FileIO::fileExists(dir / "clip.mvtmp"));
    EXPECT_FALSE(FileIO::fileExists(dir / "newer"));
    writeText(dir / "copied", "copied");
    EXPECT_TRUE(FileIO::safeCopyAndReplace(dir / "copied", dir / "clip.fmanim"));
    EXPECT_EQ(fileText(dir / "clip.fmanim"), "copied");
    // The copying form must keep its source, whereas the moving form above consumed it.
    EXPECT_EQ(fileText(dir / "copied"), "copied");
    EXPECT_FALSE(FileIO::fileExists(dir / "clip.cptmp"));

    testing::internal::CaptureStdout();
    // A failed transfer after the set-aside restores the destination.
    EXPECT_FALSE(FileIO::safeMoveAndReplace(dir / "missing", dir / "clip.fmanim"));
    // The missing source is noticed after the old file was set aside, so the old content is here
    // because it was put back.
    EXPECT_EQ(fileText(dir / "clip.fmanim"), "copied");
    EXPECT_FALSE(FileIO::fileExists(dir / "clip.mvtmp"));
    EXPECT_FALSE(FileIO::safeCopyAndReplace(dir / "missing", dir / "clip.fmanim"));
    EXPECT_EQ(fileText(dir / "clip.fmanim"), "copied");
    // A file standing at the temporary name: the set-aside fails and nothing changes.
    writeText(dir / "clip.mvtmp", "in the way");
    writeText(dir / "src", "src");
    // The set-aside move does not replace either, so a file left at the temporary name blocks the
    // operation before the destination is touched.
    EXPECT_FALSE(FileIO::safeMoveAndReplace(dir / "src", dir / "clip.fmanim"));
    (void)testing::internal::GetCapturedStdout();
    EXPECT_EQ(fileText(dir / "clip.fmanim"), "copied");
    EXPECT_EQ(fileText(dir / "clip.mvtmp"), "in the way");
    EXPECT_EQ(fileText(dir / "src"), "src");
}

// Every change of FileIO fails through the seam with the system's reason and the path, prints
// nothing, and leaves the folder as it was; a safe replace whose transfer fails puts the old item
// back.
TEST(FileIO, ChangesFailWithTheReasonAndLeaveTheFolderAsItWas) {
    using testkit::FaultyFileSystem;
    struct Case {
        const char* label;
        // A plain function pointer is enough because the lambdas capture nothing; the folder is
        // passed in since each round makes a new one.
        Status (*change)(const std::filesystem::path& folder);
    };
    const Case cases[] = {
        {"safe write", [](const std::filesystem::path& f) { return FileIO::safeWrite(bytesOf("new"), f / "file"); }},
        {"create folders", [](const std::filesystem::path& f) { return FileIO::createDirectory(f / "a" / "b"); }},
        {"intermediate folders",
         [](const std::filesystem::path& f) { return FileIO::createAllIntermediateDirectories(f / "a" / "b" / "file"); }},
        {"copy", [](const std::filesystem::path& f) { return FileIO::copy(f / "folder", f / "copy"); }},
        {"move", [](const std::filesystem::path& f) { return FileIO::move(f / "file", f / "moved"); }},
        {"delete file", [](const std::filesystem::path& f) { return FileIO::deleteFile(f / "file"); }},
        {"delete folder", [](const std::filesystem::path& f) { return FileIO::deleteDirectory(f / "folder"); }},
        {"delete uncoordinated", [](const std::filesystem::path& f) { return FileIO::deleteFileUncoordinated(f / "file"); }},
        {"safe copy and replace", [](const std::filesystem::path& f) { return FileIO::safeCopyAndReplace(f / "other", f / "file"); }},
        {"safe move and replace", [](const std::filesystem::path& f) { return FileIO::safeMoveAndReplace(f / "other", f / "file"); }},
    };
    // Each operation meets a read-only disk, a full disk and a device error, and must pass on the
    // very reason it was given.
    for (const int error : {EROFS, ENOSPC, EIO}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.label << ", " << std::strerror(error));
            // New for each round, so what one operation leaves behind cannot affect the next.
            TempDir dir;
            writeText(dir / "file", "old");
            writeText(dir / "other", "other");
            writeText(dir / "folder" / "inner", "inner");
            // Taken after the setup and before the faults, as the state that must be found again.
            const testkit::TreeSnapshot before = testkit::snapshotTree(dir.path());
            Status status;
            testing::internal::CaptureStdout();
            {
                // Lives in an inner block so that the real file system is back before the tree is
                // compared and the folder removed.
                FaultyFileSystem refusing(FaultyFileSystem::failingUnder(dir.path(), error));
                status = c.change(dir.path());
            }
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
            ASSERT_FALSE(status);
            EXPECT_NE(status.error().message.find(std::strerror(error)), std::string::npos) << status.error().message;
            EXPECT_NE(status.error().message.find(dir.path().string()), std::string::npos) << status.error().message;
            // Compares the whole tree, so a leftover temporary file or a half-made folder would
            // show up as well.
            EXPECT_EQ(testkit::snapshotTree(dir.path()), before);
        }
    }
    // The set-aside move succeeds and the transfer fails: the old file returns to its place.
    TempDir dir;
    writeText(dir / "file", "old");
    writeText(dir / "other", "other");
    {
        // Calls are counted from zero: call 0 sets the old file aside, call 1 is the transfer that
        // fails, and the move back after it has to succeed.
        FaultyFileSystem second(FaultyFileSystem::failingCall(1, EIO));
        EXPECT_FALSE(FileIO::safeMoveAndReplace(dir / "other", dir / "file"));
    }
    EXPECT_EQ(fileText(dir / "file"), "old");
    EXPECT_EQ(fileText(dir / "other"), "other");
    EXPECT_FALSE(FileIO::fileExists(dir / "file.mvtmp"));
}

// The outer call already holds the path when the inner ones ask for it again. Without support for
// nesting on one thread, the test would hang.
TEST(FileIO, CoordinatedAccessIsReentrantOnItsThread) {
    TempDir dir;
    writeText(dir / "held", "old");
    writeText(dir / "incoming", "new");
    // A holder of a path moves a file onto it, writes it and reads it back.
    const std::optional<std::string> seen = FileIO::coordinatedFileWriteAccess(dir / "held", [&](const std::filesystem::path& url) {
        // Takes two paths at once, one of them already held by this thread.
        EXPECT_TRUE(FileIO::safeMoveAndReplace(dir / "incoming", url));
        EXPECT_TRUE(FileIO::safeWrite(bytesOf("written"), url));
        // The access returns an optional, so a refused read turns into an empty text and fails the
        // comparison below.
        return FileIO::coordinatedFileReadAccess(url, [](const std::filesystem::path& u) { return fileText(u); }).value_or("");
    });
    EXPECT_EQ(seen, "written");
}

// Written so that a mixed result gives itself away: the first letter of the content determines
// both its length and all its other letters.
TEST(FileIO, EightWritersOfOnePathNeverInterleave) {
    TempDir dir;
    const auto path = dir / "shared";
    constexpr int WRITERS = 8, ROUNDS = 8;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int w = 0; w < WRITERS; ++w) {
        threads.emplace_back([&, w] {
            // Writer 2, for example, writes the letter c 73728 times, that is 65536 + 2 * 4096.
            // Different lengths also expose a short text written over a longer one.
            const std::string payload(64 * 1024 + size_t(w) * 4096, char('a' + w));
            for (int r = 0; r < ROUNDS; ++r) {
                EXPECT_TRUE(FileIO::safeWrite(bytesOf(payload), path));
                // Another writer may have replaced the file since, so the content need not be this
                // thread's own; it just has to be whole.
                const std::string back = FileIO::coordinatedFileReadAccess(path, [](const std::filesystem::path& u) {
                                             return fileText(u);
                                         }).value_or("");
                // The check for empty content comes first because the others read the first
                // letter.
                const bool whole = !back.empty() && back.size() == 64 * 1024 + size_t(back[0] - 'a') * 4096 &&
                                   back.find_first_not_of(back[0]) == std::string::npos;
                // Threads share this flag, hence the atomic; it is set but not cleared, so a
                // single torn read is remembered until the end.
                if (!whole) torn = true;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(torn);
    EXPECT_EQ(FileIO::getURLs(dir.path()), (std::vector<std::filesystem::path>{path}));  // no temporary left
}

// Two threads move one file back and forth in opposite directions. If each locked its source
// first, they could wait for each other for ever, and the joins below would not return.
TEST(FileIO, CrossingMovesNeverDeadlock) {
    TempDir dir;
    const auto a = dir / "a", b = dir / "b";
    writeText(a, "x");
    constexpr int ROUNDS = 2000;
    std::atomic<int> moves{0};
    auto mover = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
        for (int i = 0; i < ROUNDS; ++i) {
            // Each move holds both paths; the pair is taken in one order whatever the direction.
            if (FileIO::move(from, to)) ++moves;
        }
    };
    testing::internal::CaptureStdout();
    std::thread one(mover, a, b), two(mover, b, a);
    one.join();
    two.join();
    (void)testing::internal::GetCapturedStdout();
    // Makes sure the file really moved, as a run in which all moves were refused would prove
    // nothing.
    EXPECT_GT(moves.load(), 0);
    // Exactly one of the two names must exist: with none the file is lost, with both it is
    // doubled.
    EXPECT_NE(FileIO::fileExists(a), FileIO::fileExists(b));  // one file, never lost or doubled
}

TEST(FileIO, ResourceUrlsAndFolderUrls) {
    // A bundle with an empty path has no resources, so the look-ups give no result instead of a
    // path relative to the working folder.
    const Bundle none{std::filesystem::path()};
    EXPECT_FALSE(FileIO::resourceURL("x.png", none));
    EXPECT_FALSE(FileIO::resourceDirectoryURL("Brushes", none));
    const Bundle bundle{std::filesystem::path("/res")};
    EXPECT_EQ(FileIO::resourceURL("x.png", bundle), std::filesystem::path("/res/x.png"));
    // Path comparison takes the trailing separator into account, so the folder form must end in
    // one.
    EXPECT_EQ(FileIO::resourceDirectoryURL("Brushes", bundle), std::filesystem::path("/res/Brushes/"));
    // The flag marks the path as a folder, which again shows in the trailing separator.
    EXPECT_EQ(FileIO::documentURL("Projects", true), FileIO::documentsDir() / "Projects" / "");
    EXPECT_EQ(FileIO::documentURL("a/b.json", false), FileIO::documentsDir() / "a" / "b.json");
    // Caches and support files lie below different roots but share one folder name for the app.
    EXPECT_EQ(FileIO::cachesDir().filename(), FileIO::appSupportDir().filename());
}

TEST(FileIO, DebugPrintOfATree) {
    TempDir dir;
    writeText(dir / "res" / "a.txt", "a");
    writeText(dir / "res" / "sub" / "b.txt", "b");
    testing::internal::CaptureStdout();
    // The flag asks for the levels below. Each level is indented by four more spaces, and folders
    // are marked with a slash.
    FileIO::debug_print_bundle_resources(dir.path() / "res" / "", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "res/\n    a.txt\n    sub/\n        b.txt\n");
    testing::internal::CaptureStdout();
    FileIO::debug_print_bundle_resources(dir.path() / "res" / "", false);
    // Without the flag the folder sub is missing from the output altogether, not just its content.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "res/\n    a.txt\n");
}

}  // namespace
}  // namespace pemlark::test
