/*
 * Unpacks archives written by python's zipfile, by the zip command and by Zip::zip, then archives
 * with single header fields changed, and compares the folder on disk with the expected tree. The
 * le functions encode header numbers, and the tests splice them in at fixed offsets from a
 * record's signature or from the end of the file. zipFailureOf reduces each result to an error
 * code or none. Tests of a failing unpack also check the destination, which must keep what it held
 * and gain nothing. Python 3 and the zip and unzip commands are needed to run them.
 */
#include "engine/storage/Zip.hpp"

#include "tests/storage/StorageTestSupport.hpp"
#include "engine/foundation/Progress.hpp"

#include <gtest/gtest.h>

namespace pemlark {
namespace {

using namespace storagetest;
using testing::TempDirectory;

// Writes an archive of the entries given as name=text arguments with python's zipfile.
// argv: archive, compression (stored|deflated|bzip2), force_zip64 (0|1), entries...
constexpr const char* PYTHON_WRITE = R"(
import sys, zipfile
methods = {'stored': zipfile.ZIP_STORED, 'deflated': zipfile.ZIP_DEFLATED, 'bzip2': zipfile.ZIP_BZIP2}
archive, method, force = sys.argv[1], methods[sys.argv[2]], sys.argv[3] == '1'
with zipfile.ZipFile(archive, 'w', method) as z:
    for entry in sys.argv[4:]:
        name, _, text = entry.partition('=')
        info = zipfile.ZipInfo(name)
        info.compress_type = method
        if name.endswith('/'):
            z.writestr(info, b'')
        else:
            with z.open(info, 'w', force_zip64=force) as f:
                f.write(text.encode() * 1000 if text.startswith('*') else text.encode())
)";

// Entries are written in the order given. Tests rely on it when they take the last central record
// for the last entry, or put a good entry ahead of a bad one. A failing script is reported with
// its output, but the path is returned all the same.
std::filesystem::path pythonArchive(const TempDirectory& dir, const std::string& name, const std::string& method,
                                    bool force, const std::vector<std::string>& entries) {
    const auto archive = dir.path() / name;
    std::vector<std::string> args{archive.string(), method, force ? "1" : "0"};
    args.insert(args.end(), entries.begin(), entries.end());
    std::string out;
    EXPECT_EQ(python(PYTHON_WRITE, args, &out), 0) << out;
    return archive;
}

// Replaces bytes of a file at offset.
void patch(const std::filesystem::path& file, size_t offset, const std::string& bytes) {
    // As many bytes are replaced as are given, so the length and the offsets stored in the archive
    // stay right. The range must lie inside the file: past its end, replace would throw or
    // lengthen the string.
    std::string b = readText(file);
    b.replace(offset, bytes.size(), bytes);
    writeBytes(file, b);
}

// ZIP stores numbers low byte first, and the shifts give that order on any host: 0x02014b50
// becomes 50 4B 01 02. The braces build the string from a list of characters, so zero bytes are
// kept.
std::string le32(uint32_t v) {
    return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}
std::string le16(uint16_t v) { return {char(v), char(v >> 8)}; }
// The low half goes first, to match the byte order within each half.
std::string le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }

TEST(ZipReader, UnpacksPythonArchivesStoredDeflatedAndZip64) {
    struct Case {
        const char* method;
        // Makes python use Zip64 size fields even for entries of a few bytes.
        bool force;
    };
    for (const Case c : {Case{"stored", false}, Case{"deflated", false}, Case{"stored", true}, Case{"deflated", true}}) {
        SCOPED_TRACE(std::string(c.method) + (c.force ? " zip64" : ""));
        TempDirectory dir;
        const auto archive = pythonArchive(dir, "p.zip", c.method, c.force,
                                           {"a.txt=hello", "big.bin=*0123456789abcdef", "dir/sub/x=deep", "empty=",
                                            "folder/", "\xC3\xA9t\xC3\xA9=utf8"});
        const auto out = dir.path() / "out";
        Progress progress;
        ASSERT_EQ(zipFailureOf(Zip::unzip(archive, out, &progress)), std::nullopt);
        EXPECT_EQ(progress.value(), 1.0f);
        // The star is part of the repeated text, so big.bin holds 17 * 1000 = 17000 bytes. Names
        // without a folder entry of their own, such as dir/sub/x, need their parent folders made
        // during unpacking.
        EXPECT_EQ(readTree(out), (Tree{{"a.txt", "hello"},
                                       {"big.bin", [] {
                                            std::string s;
                                            for (int i = 0; i < 1000; ++i) s += "*0123456789abcdef";
                                            return s;
                                        }()},
                                       {"dir/sub/x", "deep"},
                                       {"empty", ""},
                                       {"folder/", ""},
                                       {"\xC3\xA9t\xC3\xA9", "utf8"}}));
    }
}

TEST(ZipReader, UnpacksInfoZipArchives) {
    // Data descriptors, forced Zip64 records, stored entries.
    for (const char* flags : {"-fd", "-fz", "-0"}) {
        SCOPED_TRACE(flags);
        TempDirectory dir;
        writeTree(dir.path() / "src" / "Pack", {{"a", "alpha"}, {"b/c.txt", std::string(100000, 'c')}, {"e/", ""}});
        const auto archive = dir.path() / "i.zip";
        std::string out;
        // Run from inside src, so the stored names begin with Pack/ and not with the temporary
        // folder's path. That lets the unpacked tree be compared with src directly.
        ASSERT_EQ(run("cd " + quoted((dir.path() / "src").string()) + " && zip -q -r " + flags + " " +
                          quoted(archive.string()) + " Pack",
                      &out),
                  0)
            << out;
        ASSERT_EQ(zipFailureOf(Zip::unzip(archive, dir.path() / "out", nullptr)), std::nullopt);
        EXPECT_EQ(readTree(dir.path() / "out"), readTree(dir.path() / "src"));
    }
}

TEST(ZipReader, RoundTripsSeededRandomTrees) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempDirectory dir;
        const Tree tree = randomTree(seed, 25);
        writeTree(dir.path() / "src" / "Root", tree);
        const auto archive = dir.path() / "r.zip";
        // Even seeds write Zip64 archives and odd seeds plain ones, six of each.
        const bool zip64 = seed % 2 == 0;
        ASSERT_EQ(zipFailureOf(Zip::zip(dir.path() / "src" / "Root", archive, zip64, nullptr)), std::nullopt);
        std::string out;
        // A separate program tests the archive first, so a mistake that Zip::zip and Zip::unzip
        // share, and that would cancel out in the round trip, can still show.
        EXPECT_EQ(run("unzip -tq " + quoted(archive.string()), &out), 0) << out;
        ASSERT_EQ(zipFailureOf(Zip::unzip(archive, dir.path() / "out", nullptr)), std::nullopt);
        // The packed folder's own name is the top level of the archive, hence Root below out.
        EXPECT_EQ(readTree(dir.path() / "out" / "Root"), readTree(dir.path() / "src" / "Root"));
    }
}

TEST(ZipReader, TheLocalHeadersMethodWins) {
    TempDirectory dir;
    // Central record says stored, local header deflated: inflated.
    const auto deflated = pythonArchive(dir, "d.zip", "deflated", false, {"x=*abc"});
    const std::string d = readText(deflated);
    // Searching from the back finds the central record, which follows the entry data, without
    // stopping at a chance match in the compressed bytes.
    const size_t directory = d.rfind(le32(0x02014b50));
    // The method is the two-byte field at offset 10 of a central record: 0 is stored, 8 is
    // deflated.
    patch(deflated, directory + 10, le16(0));
    ASSERT_EQ(zipFailureOf(Zip::unzip(deflated, dir.path() / "o1", nullptr)), std::nullopt);
    // Four characters times 1000. Copying the deflated bytes as they are would give a much shorter
    // file.
    EXPECT_EQ(readText(dir.path() / "o1" / "x").size(), 4000u);
    // Central record says deflated, local header stored: copied.
    const auto stored = pythonArchive(dir, "s.zip", "stored", false, {"y=plain"});
    const size_t sd = readText(stored).rfind(le32(0x02014b50));
    patch(stored, sd + 10, le16(8));
    ASSERT_EQ(zipFailureOf(Zip::unzip(stored, dir.path() / "o2", nullptr)), std::nullopt);
    EXPECT_EQ(readText(dir.path() / "o2" / "y"), "plain");
}

// A stored archive written byte by byte: one entry "n" with a Zip64 field holding only the
// local header's offset, as other tools write it for small entries.
TEST(ZipReader, AZip64FieldHoldsOnlyTheValuesWhoseFieldsAreFull) {
    TempDirectory dir;
    const std::string name = "n", data = "payload";
    std::string local = le32(0x04034b50) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0) + le32(0x422C6A15) +
                        le32(uint32_t(data.size())) + le32(uint32_t(data.size())) + le16(1) + le16(0) + name + data;
    // Both sizes are given in their ordinary fields; only the offset is 0xFFFFFFFF, so the Zip64
    // field's single value is the offset. Read as a size, its 0 would contradict the seven bytes
    // of data. The extra length of 12 is two bytes of id, two of length and eight of value.
    std::string central = le32(0x02014b50) + le16(20) + le16(20) + le16(0) + le16(0) + le16(0) + le16(0) +
                          le32(0x422C6A15) + le32(uint32_t(data.size())) + le32(uint32_t(data.size())) + le16(1) +
                          le16(12) + le16(0) + le16(0) + le16(0) + le32(0) + le32(0xFFFFFFFF) + name + le16(1) +
                          le16(8) + le64(0);
    // The directory starts right after the local entry, so its offset equals local.size().
    std::string end = le32(0x06054b50) + le16(0) + le16(0) + le16(1) + le16(1) + le32(uint32_t(central.size())) +
                      le32(uint32_t(local.size())) + le16(0);
    const auto archive = dir.path() / "z.zip";
    writeBytes(archive, local + central + end);
    std::string crc;
    // Checks the CRC-32 constant written into both headers against zlib, so the unpack below
    // starts from a correct value.
    ASSERT_EQ(python("import zlib; print(hex(zlib.crc32(b'payload')))", {}, &crc), 0);
    ASSERT_EQ(crc, "0x422c6a15\n");
    ASSERT_EQ(zipFailureOf(Zip::unzip(archive, dir.path() / "out", nullptr)), std::nullopt);
    EXPECT_EQ(readText(dir.path() / "out" / "n"), "payload");
    // The same field too short for a value it must hold.
    writeBytes(archive, local + central.substr(0, central.size() - 12) + le16(1) + le16(4) + le32(0) + "\0\0\0\0" + end);
    EXPECT_EQ(zipFailureOf(Zip::unzip(archive, dir.path() / "out2", nullptr)), ErrorCode::invalid);
}

TEST(ZipReader, HostileArchivesFailCleanly) {
    TempDirectory dir;
    const auto out = dir.path() / "out";
    std::filesystem::create_directories(out);
    // Stands for content that was there before; check expects it unchanged after each failure.
    writeBytes(out / "kept", "mine");
    // The calls share one destination, so each depends on the previous one having left it as it
    // was. Progress must reach 1 on failure too.
    const auto check = [&](const char* label, const std::filesystem::path& archive, std::optional<ErrorCode> expected) {
        SCOPED_TRACE(label);
        Progress progress;
        EXPECT_EQ(zipFailureOf(Zip::unzip(archive, out, &progress)), expected);
        EXPECT_EQ(progress.value(), 1.0f);
        // Nothing extracted stays; nothing outside out was written; what was there stays.
        EXPECT_EQ(readTree(out), (Tree{{"kept", "mine"}}));
        // This is where "../evil" would land when joined to out.
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "evil"));
    };
    check("missing archive", dir.path() / "none.zip", ErrorCode::io);
    // Four bytes, only the signature; an end record takes at least 22.
    writeBytes(dir.path() / "short.zip", "PK\x05\x06");
    check("shorter than an end record", dir.path() / "short.zip", ErrorCode::invalid);
    // A good entry comes first, so extracting entry by entry without taking them back would leave
    // "first" behind.
    check("a name leaving the folder",
          pythonArchive(dir, "up.zip", "stored", false, {"first=1", "../evil=x"}), ErrorCode::invalid);
    // Joining an absolute path to a folder with std::filesystem discards the folder, so such a
    // name must be refused before it is joined.
    check("an absolute name", pythonArchive(dir, "abs.zip", "stored", false, {"ok=1", "/tmp/evil=x"}),
          ErrorCode::invalid);
    check("an unsupported method", pythonArchive(dir, "bz.zip", "bzip2", false, {"b=bz"}),
          ErrorCode::unsupportedCompression);

    // A comment is not accepted.
    const auto commented = pythonArchive(dir, "c.zip", "stored", false, {"c=1"});
    {
        std::string b = readText(commented);
        // An end record without a comment finishes with its two-byte comment length. Setting it to
        // 3 matches the three bytes appended, so the record is consistent and the comment itself
        // is what gets refused.
        b.replace(b.size() - 2, 2, le16(3));
        writeBytes(commented, b + "abc");
    }
    check("a comment", commented, ErrorCode::invalid);

    // A damaged byte in a stored entry's data.
    const auto crc = pythonArchive(dir, "crc.zip", "stored", false, {"good=fine", "bad=hello"});
    {
        std::string b = readText(crc);
        // The length stays the same, so only the checksum can tell.
        b[b.find("hello")] = 'j';
        writeBytes(crc, b);
    }
    check("a CRC-32 that does not match", crc, ErrorCode::invalid);

    // Deflated bytes that inflate to more, or less, than the declared size.
    for (uint32_t declared : {100u, 100000u}) {
        const auto bomb = pythonArchive(dir, "bomb.zip", "deflated", false, {"first=1", "bomb=*0000000000000000"});
        std::string b = readText(bomb);
        const size_t record = b.rfind(le32(0x02014b50));
        // Offset 24 of a central record is the uncompressed size. The last record belongs to
        // "bomb", and its local header is left alone.
        b.replace(record + 24, 4, le32(declared));
        writeBytes(bomb, b);
        check(declared == 100 ? "a deflate bomb" : "a declared size too large", bomb, ErrorCode::decompressionFailed);
    }

    // Stored bytes said to run into the central directory.
    const auto past = pythonArchive(dir, "past.zip", "stored", false, {"a=1", "b=22"});
    {
        std::string b = readText(past);
        const size_t record = b.rfind(le32(0x02014b50));
        // Offsets 20 and 24 are the compressed and uncompressed sizes. They are set alike, as a
        // stored entry needs, and 5000 is longer than the whole archive.
        b.replace(record + 20, 8, le32(5000) + le32(5000));
        writeBytes(past, b);
    }
    check("bytes past the end", past, ErrorCode::invalid);

    // Entry counts the directory cannot hold.
    const auto counts = pythonArchive(dir, "n.zip", "stored", false, {"a=1"});
    {
        std::string b = readText(counts);
        // Twelve bytes before the end is offset 10 of the 22-byte end record, the total entry
        // count. The count for this disk, at offset 8, keeps its 1.
        b.replace(b.size() - 12, 2, le16(65535));
        writeBytes(counts, b);
    }
    check("a huge entry count", counts, ErrorCode::invalid);

    // A central directory outside the file.
    const auto outside = pythonArchive(dir, "o.zip", "stored", false, {"a=1"});
    {
        std::string b = readText(outside);
        // Six bytes before the end is the directory's offset. The value is close to 2 GiB and
        // still positive as a signed 32-bit number.
        b.replace(b.size() - 6, 4, le32(0x7FFFFFF0));
        writeBytes(outside, b);
    }
    check("a directory past the end", outside, ErrorCode::invalid);

    // Zip64 values of 2^63 and more.
    TempDirectory src;
    writeTree(src.path() / "P", {{"f", "data"}});
    const auto huge = dir.path() / "huge.zip";
    // Zip64 is requested so that the record has an eight-byte size to overwrite.
    ASSERT_EQ(zipFailureOf(Zip::zip(src.path() / "P", huge, true, nullptr)), std::nullopt);
    {
        std::string b = readText(huge);
        const size_t record = b.rfind(le32(0x02014b50));
        // Skips the 46 fixed bytes of the record, the three of the name "P/f" and the four of the
        // extra field's id and length. 2^63 is one more than an int64_t can hold and would turn
        // negative in a signed conversion.
        b.replace(record + 46 + 3 + 4, 8, le64(uint64_t(1) << 63));  // the uncompressed size
        writeBytes(huge, b);
    }
    check("a size of 2^63", huge, ErrorCode::invalid);

    // Every cut of an archive fails without leaving anything behind.
    const auto whole = pythonArchive(dir, "w.zip", "deflated", true, {"a=*xyz", "d/", "b=bee"});
    const std::string bytes = readText(whole);
    // Starts with an empty file and never reaches the full length, so each cut loses at least the
    // last byte of the end record. Only the presence of an error is asked for, not a particular
    // code.
    for (size_t cut = 0; cut < bytes.size(); cut += 7) {
        writeBytes(dir.path() / "cut.zip", bytes.substr(0, cut));
        Progress progress;
        EXPECT_TRUE(zipFailureOf(Zip::unzip(dir.path() / "cut.zip", out, &progress)).has_value()) << cut;
        EXPECT_EQ(readTree(out), (Tree{{"kept", "mine"}})) << cut;
    }
}

TEST(ZipReader, AFailedWriteFailsTheCallAndCleansUp) {
    TempDirectory dir;
    // "first" can be written without trouble; the failure comes only with the second entry, which
    // needs Pack to be a folder.
    const auto archive = pythonArchive(dir, "w.zip", "stored", false, {"first=1", "Pack/a=x"});
    const auto out = dir.path() / "out";
    writeBytes(out / "Pack", "a file where a folder must go");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(zipFailureOf(Zip::unzip(archive, out, nullptr)), ErrorCode::io);
    (void)::testing::internal::GetCapturedStdout();
    // The entry ahead of the failing one must not remain either.
    EXPECT_FALSE(std::filesystem::exists(out / "first"));
    EXPECT_EQ(readText(out / "Pack"), "a file where a folder must go");
}

TEST(ZipReader, ANameThatIsNotUtf8IsTheFolderItself) {
    TempDirectory dir;
    const auto archive = pythonArchive(dir, "u.zip", "stored", false, {"XX=data", "ok=1"});
    {
        std::string b = readText(archive);
        // The name stands in the local header and again in the central record, and both are
        // changed. The new name is also two bytes long, so lengths and offsets still hold, and it
        // has no X, so the search moves on.
        for (size_t at = b.find("XX"); at != std::string::npos; at = b.find("XX", at)) b.replace(at, 2, "\xFF\xFE");
        writeBytes(archive, b);
    }
    ASSERT_EQ(zipFailureOf(Zip::unzip(archive, dir.path() / "out", nullptr)), std::nullopt);
    // The entry with the undecodable name leaves no file, yet the call succeeds and the other
    // entry is unpacked.
    EXPECT_EQ(readTree(dir.path() / "out"), (Tree{{"ok", "1"}}));
}

TEST(ZipReader, CancellingLeavesTheFolderAsItWas) {
    TempDirectory dir;
    const auto archive = pythonArchive(dir, "c.zip", "stored", false, {"a=1"});
    writeBytes(dir.path() / "out" / "old", "x");
    Progress progress;
    // Cancelled before the call starts, so the outcome does not depend on timing.
    progress.cancel();
    EXPECT_EQ(zipFailureOf(Zip::unzip(archive, dir.path() / "out", &progress)), ErrorCode::cancelled);
    EXPECT_EQ(progress.value(), 1.0f);
    EXPECT_EQ(readTree(dir.path() / "out"), (Tree{{"old", "x"}}));
    // A staging folder left beside the destination would be counted as a third item.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2)
        << "the archive and the folder, no staging folder";
    // No entries: nothing to do.
    TempDirectory src;
    std::filesystem::create_directories(src.path() / "E");
    ASSERT_EQ(zipFailureOf(Zip::zip(src.path() / "E", dir.path() / "e.zip", true, nullptr)), std::nullopt);
    // An archive without entries counts as success, even when the destination does not exist.
    EXPECT_EQ(zipFailureOf(Zip::unzip(dir.path() / "e.zip", dir.path() / "none", nullptr)), std::nullopt);
}

}  // namespace
}  // namespace pemlark
