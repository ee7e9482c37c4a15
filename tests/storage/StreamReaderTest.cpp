/*
 * Holds a StreamReader to one set of expectations over five byte sources, two of them real files,
 * with differences allowed only for byte order and for a file's short reads. Sources keeps a table
 * of factories, and the first four tests loop over it, building a fresh reader from a byte list
 * for each source. The cursor, nextByte, is checked along with the values, because the next read
 * starts from it. The last test covers the writing side and reads its output back through a
 * StreamReader.
 */
#include "engine/storage/StreamReader.hpp"

#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace pemlark {
namespace {

// std::byte has no implicit conversion from int, so a braced list of numbers must be converted
// value by value.
std::vector<std::byte> bytes(std::initializer_list<int> values) {
    std::vector<std::byte> out;
    for (int v : values) out.push_back(std::byte(v));
    return out;
}

// One reader per kind of source over the same bytes; the file sources read a real file.
struct Source {
    const char* label;
    // Picks the expected value wherever a read spans several bytes.
    bool bigEndian;
    // Set where readData gives the bytes it could get; the in-memory sources give nothing when a
    // request runs past the end.
    bool file;
    std::function<StreamReader(const std::vector<std::byte>&)> make;
};

// Three of the factories capture this, so the object must stay in place while they are used: a
// copy's functions would still work on the first object's members.
class Sources {
public:
    Sources() {
        mSources = {
            {"little-endian file", false, true,
             [this](const std::vector<std::byte>& b) { return StreamReader(*LittleEndianFileStream::open(write(b))); }},
            {"little-endian data", false, false, [](const std::vector<std::byte>& b) { return StreamReader(LittleEndianDataStream(b)); }},
            {"big-endian file", true, true,
             [this](const std::vector<std::byte>& b) { return StreamReader(*BigEndianFileStream::open(write(b))); }},
            {"big-endian data", true, false, [](const std::vector<std::byte>& b) { return StreamReader(BigEndianDataStream(b)); }},
            {"big-endian pointer", true, false,
             [this](const std::vector<std::byte>& b) {
                 // The pointer stream receives only an address and a length, so the bytes must be
                 // kept alive here. When mKept grows, its inner vectors are moved and their heap
                 // buffers stay put, so earlier addresses remain valid.
                 mKept.push_back(b);
                 return StreamReader(BigEndianPointerStream(reinterpret_cast<const uint8_t*>(mKept.back().data()),
                                                            int64_t(mKept.back().size())));
             }},
        };
    }
    const std::vector<Source>& all() const { return mSources; }

private:
    std::filesystem::path write(const std::vector<std::byte>& b) {
        // The running number gives each reader a file of its own.
        const auto path = mDir.path() / ("f" + std::to_string(mFiles++));
        // The temporary stream closes at the end of this statement, so the bytes are written out
        // before the caller opens the path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return path;
    }
    testing::TempDirectory mDir;
    int mFiles = 0;
    std::vector<std::vector<std::byte>> mKept;
    std::vector<Source> mSources;
};

TEST(StreamReader, TypedReadsInEachSourcesByteOrder) {
    Sources sources;
    for (const Source& s : sources.all()) {
        SCOPED_TRACE(s.label);
        // Offsets 8 and 9 hold the signed sample FF FE; offsets 10 to 13 hold 3F 80 00 00, which
        // is 1.0f with the high byte first.
        const auto data = bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF, 0xFE, 0x3F, 0x80, 0x00, 0x00});
        StreamReader r = s.make(data);
        EXPECT_EQ(r.peekUI32(), s.bigEndian ? 0x01020304u : 0x04030201u);
        EXPECT_EQ(r.nextByte, 0);
        EXPECT_EQ(r.readUI32(), s.bigEndian ? 0x01020304u : 0x04030201u);
        EXPECT_EQ(r.nextByte, 4);
        r.reset();
        EXPECT_EQ(r.readUI64(), s.bigEndian ? 0x0102030405060708u : 0x0807060504030201u);
        const uint16_t peeked = r.peekUI16();
        EXPECT_EQ(r.readUI16(), peeked);
        EXPECT_EQ(r.nextByte, 10);
        r.seek(8);
        // High byte first, FF FE is -2. Low byte first it is 0xFEFF, and 65279 - 65536 = -257.
        EXPECT_EQ(r.readI16(), s.bigEndian ? int16_t(-2) : int16_t(-257));
        if (s.bigEndian) {
            EXPECT_EQ(r.readFloat(), 1.0f);
        }
        r.seek(0);
        EXPECT_EQ(r.readByte(), 1);
        EXPECT_EQ(r.readUI8(), 2);
        EXPECT_EQ(r.peekByte(), 3);
        // Two bytes were read and the peek did not move the cursor, so it goes from 2 back to 0.
        r.skip(-2);
        EXPECT_EQ(r.readByte(), 1);
        EXPECT_EQ(r.read(3), (std::vector<uint8_t>{2, 3, 4}));
        EXPECT_EQ(r.getByteCount(), 14);
        r.seekToEnd();
        // The end is the last byte, 13 of 14, not the position after it.
        EXPECT_EQ(r.nextByte, 13);
    }
}

TEST(StreamReader, ReadsNeverReachOutsideTheBytes) {
    Sources sources;
    for (const Source& s : sources.all()) {
        SCOPED_TRACE(s.label);
        StreamReader r = s.make(bytes({0xAA, 0xBB, 0xCC}));
        r.seek(4);
        EXPECT_EQ(r.readUI32(), 0u);  // past the end: 0, the cursor moves on
        EXPECT_EQ(r.nextByte, 8);
        r.seek(1);
        // Zeros take the places of the missing bytes: BB CC 00 00 in file order, so little-endian
        // has BB as its lowest byte.
        EXPECT_EQ(r.readUI32(), s.bigEndian ? 0xBBCC0000u : 0x0000CCBBu);  // missing bytes read as 0
        r.seek(-2);
        EXPECT_EQ(r.readUI16(), 0u);
        r.seek(2);
        // read pads to the requested length, unlike readData below.
        EXPECT_EQ(r.read(3), (std::vector<uint8_t>{0xCC, 0, 0}));
        r.seek(1);
        EXPECT_EQ(r.readData(2), bytes({0xBB, 0xCC}));
        r.seek(1);
        const auto longer = r.readData(5);
        EXPECT_EQ(r.nextByte, 6);  // the requested count, always
        if (s.file) {
            EXPECT_EQ(longer, bytes({0xBB, 0xCC}));  // a file gives the shorter run at its end
        } else {
            EXPECT_FALSE(longer);
        }
        r.seek(3);
        EXPECT_FALSE(r.readData(1));
        // Asking for nothing succeeds with an empty run, not an absent one, though no bytes are
        // left.
        EXPECT_EQ(r.readData(0), std::vector<std::byte>());
        r.seek(1);
        // From offset 1 this count would overflow the cursor if simply added, so the sum has to be
        // capped.
        EXPECT_EQ(r.readData(INT64_MAX), s.file ? std::optional(bytes({0xBB, 0xCC})) : std::nullopt);
        EXPECT_EQ(r.nextByte, INT64_MAX);  // the cursor stops at the end of its range
        EXPECT_EQ(r.readUI32(), 0u);
        EXPECT_EQ(r.nextByte, INT64_MAX);
        r.seek(1);
        EXPECT_FALSE(r.readData(-1));
    }
}

TEST(StreamReader, StringsAndSignatures) {
    Sources sources;
    for (const Source& s : sources.all()) {
        SCOPED_TRACE(s.label);
        // Offset 0 is a length byte before "abc", offset 4 a length of zero, offsets 5 and 6 are
        // bytes that cannot occur in UTF-8, offset 7 is a single-byte character, and offsets 8 to
        // 11 spell XBPS.
        StreamReader r = s.make(bytes({3, 'a', 'b', 'c', 0, 0xFF, 0xFE, 0xE9, 'X', 'B', 'P', 'S'}));
        EXPECT_EQ(r.readPascalShortString(), "abc");
        EXPECT_EQ(r.nextByte, 4);
        EXPECT_EQ(r.readPascalShortString(), "");
        EXPECT_EQ(r.nextByte, 5);
        EXPECT_EQ(r.readString(2), "");  // not UTF-8, still consumed
        EXPECT_EQ(r.nextByte, 7);
        // One byte is one character here: E9 becomes U+00E9, though alone it would be incomplete
        // UTF-8.
        EXPECT_EQ(r.peekChar(), U'\u00E9');
        EXPECT_EQ(r.readChar(), U'\u00E9');
        EXPECT_FALSE(r.readSignature("8BPS"));  // differs in its first byte
        EXPECT_EQ(r.nextByte, 12);
        r.seek(9);
        EXPECT_TRUE(r.readSignature("BPS"));
        // The cursor is at 12, the end, and an empty signature still matches there.
        EXPECT_TRUE(r.readSignature(""));
        EXPECT_FALSE(r.readSignature("past"));  // beyond the end
    }
}

TEST(StreamReader, EmptySourcesAndTheCachedCount) {
    Sources sources;
    for (const Source& s : sources.all()) {
        SCOPED_TRACE(s.label);
        StreamReader r = s.make({});
        // Count minus one would be -1 without bytes; the cursor stays at 0 instead.
        r.seekToEnd();
        EXPECT_EQ(r.nextByte, 0);
        EXPECT_EQ(r.readUI64(), 0u);
        EXPECT_EQ(r.getByteCount(), 0);
    }
    testing::TempDirectory dir;
    const auto path = dir.write("grows", "1234");
    StreamReader r(*LittleEndianFileStream::open(path));
    EXPECT_EQ(r.getByteCount(), 4);
    std::ofstream(path, std::ios::app) << "5678";
    EXPECT_EQ(r.getByteCount(), 4);  // the first answer stays
    StreamReader copy = r;  // copies share the handle, each with its own cursor
    copy.seek(4);
    // The cached count of 4 does not limit reads: offset 4 is found in the grown file.
    EXPECT_EQ(copy.readByte(), '5');
    EXPECT_EQ(r.readByte(), '1');
    std::get<LittleEndianFileStream>(r.stream).close();
    // The cursor is on '2', so the 0 comes from the closed handle.
    EXPECT_EQ(r.readByte(), 0);
    EXPECT_FALSE(LittleEndianFileStream::open(dir.path() / "missing"));
}

TEST(StreamReader, ByteCombiners) {
    // The first argument is the most significant byte.
    EXPECT_EQ(StreamReader::toUI16(0x01, 0x02), 0x0102);
    EXPECT_EQ(StreamReader::toI16(0xFF, 0xFE), -2);
    EXPECT_EQ(StreamReader::toUI32(0x01, 0x02, 0x03, 0x04), 0x01020304u);
    EXPECT_EQ(StreamReader::toI32(0xFF, 0xFF, 0xFF, 0xFE), -2);
}

TEST(BigEndianDataStream, WritesAppendAndOverwrite) {
    BigEndianDataStream out;
    out.write(uint16_t(258));
    // The argument's type sets the width: two bytes for uint16_t, one for bool, four for float.
    out.write(true);
    out.write(1.0f);
    EXPECT_EQ(out.data, bytes({0x01, 0x02, 0x01, 0x3F, 0x80, 0x00, 0x00}));
    // The second argument is an offset. 772 is 0x0304, which replaces the first two bytes and
    // leaves the length alone.
    out.write(uint16_t(772), 0);
    EXPECT_EQ(out.data, bytes({0x03, 0x04, 0x01, 0x3F, 0x80, 0x00, 0x00}));
    // 5 + 4 = 9 exceeds the 7 bytes held, and not even the part that would fit is written.
    out.write(uint32_t(0xDEADBEEF), 5);  // reaches past the end: ignored
    EXPECT_EQ(out.data.size(), 7u);
    out.writePadding(0);
    EXPECT_EQ(out.data.size(), 7u);
    out.writePadding(3);
    EXPECT_EQ(out.data, bytes({0x03, 0x04, 0x01, 0x3F, 0x80, 0x00, 0x00, 0, 0, 0}));
    out.clear();
    out.write(int8_t(-1));
    out.write(int64_t(-2));
    out.write(2.0);
    out.write(bytes({9, 8}));
    // One FF for -1, then seven FF and FE for the 64-bit -2, then 40 and seven zeros for 2.0, then
    // the raw bytes.
    EXPECT_EQ(out.data, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0x40, 0, 0, 0, 0, 0, 0, 0, 9, 8}));
    StreamReader back(out);
    EXPECT_EQ(back.readByte(), 0xFF);
    EXPECT_EQ(back.readI64(), -2);
    EXPECT_EQ(back.readDouble(), 2.0);
}

}  // namespace
}  // namespace pemlark
