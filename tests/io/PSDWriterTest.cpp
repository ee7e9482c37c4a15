// The layered image document writer: PackBits rows and planes, solid-colour channels, tagged
// blocks and records byte for byte, block ends and file patches, failed writes, and documents
// assembled from the primitives read back by our reader and by ImageMagick.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/io/psd/PSDWriter.hpp"
#include "engine/storage/StreamReader.hpp"
#include "platform/foundation/FileHandle.hpp"
#include "platform/foundation/Log.hpp"
#include "tests/io/PSDTestDocument.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pemlark::psd {
namespace {

using Bytes = std::vector<uint8_t>;
using psdtest::bytesOf;
using psdtest::concat;
using psdtest::text;
using psdtest::zeros;
using psdtest::u32;


// The stream opens the path on its own, so it sees only bytes that have reached the file. A path
// that cannot be opened gives an empty vector, the same result as an empty file.
Bytes fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes{std::istreambuf_iterator<char>(file), {}};
}


Bytes rle(const Bytes& row) {
    BigEndianDataStream s;
    encodeRLERow(s, row.data(), int64_t(row.size()), 1);
    return bytesOf(s);
}

// Decodes PackBits packets, for checks that do not restate the encoder.
Bytes unpack(const Bytes& packed) {
    // The input must consist of whole packets, because a header is followed without checking that
    // its bytes are there.
    Bytes out;
    for (size_t i = 0; i < packed.size();) {
        const int8_t header = int8_t(packed[i++]);
        // A header n from 0 to 127 is followed by n + 1 bytes to copy as they are: 0x01 copies
        // two.
        if (header >= 0) {
            out.insert(out.end(), packed.begin() + long(i), packed.begin() + long(i) + header + 1);
            i += size_t(header) + 1;
        } else if (header != -128) {
            // A negative header n repeats the one byte after it 1 - n times: 0xFE is -2, so three
            // copies, and 0x81 is -127, so 128. The value -128 matches neither branch and is
            // skipped without consuming a data byte.
            out.insert(out.end(), size_t(1 - header), packed[i++]);
        }
    }
    return out;
}

TEST(PSDWriter, RunLengthRowsEncodeAsPackets) {
    struct Case {
        const char* what;
        Bytes row;
        Bytes encoded;
    };
    // In these rows only three or more equal bytes become a run. The 130-byte row shows both
    // limits at once: one packet repeats at most 128 bytes, and the two left over are too few for
    // a run, so they follow as a literal with header 0x01.
    const std::vector<Case> cases = {
        {"one byte", {7}, {0x00, 7}},
        {"two equal bytes stay literal", {7, 7}, {0x01, 7, 7}},
        {"a run then a literal", {7, 7, 7, 8}, {0xFE, 7, 0x00, 8}},
        {"literal, run, literal", {5, 7, 7, 7, 8}, {0x00, 5, 0xFE, 7, 0x00, 8}},
        {"a pair before a run", {5, 5, 7, 7, 7}, {0x01, 5, 5, 0xFE, 7}},
        {"a run split at the window", Bytes(130, 7), {0x81, 7, 0x01, 7, 7}},
        {"an empty row", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(rle(c.row), c.encoded) << c.what;

    // Alternating bytes never repeat: literals of at most 128 bytes that decode to the row.
    Bytes alternating(300);
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = uint8_t(i % 2 ? 0xAA : 0x55);
    const Bytes packed = rle(alternating);
    // 300 bytes split into literals of 128, 128 and 44, each with one header byte. The headers
    // therefore stand at 0, 129 and 258, and the last one holds 44 - 1 = 43.
    EXPECT_EQ(packed.size(), 300u + 3u);
    EXPECT_EQ(packed[0], 127);
    EXPECT_EQ(packed[129], 127);
    EXPECT_EQ(packed[258], 43);
    EXPECT_EQ(unpack(packed), alternating);
}

// Builds a record whose channels come in the order red, green, blue, alpha, with no data and a
// length of 0. The plane writers fill in the lengths later, and the tests index channels by this
// order. The argument may be at most 4, the size of the id table.
LayerRecord fourChannelRecord(int channels = 4) {
    LayerRecord record;
    const LayerRecord::ChannelId ids[] = {LayerRecord::ChannelId::red, LayerRecord::ChannelId::green,
                                          LayerRecord::ChannelId::blue, LayerRecord::ChannelId::transparencyMask};
    for (int i = 0; i < channels; ++i) record.channels.push_back({ids[i], 0, nullptr});
    // channelCount is a separate field from the vector's size and has to be kept in step with it
    // by hand.
    record.channelCount = channels;
    return record;
}

TEST(PSDWriter, SolidColourChannelsAreWrittenInClosedForm) {
    {
        // One pixel gives the smallest non-empty channel: the compression code 1, one row length
        // of 2, and a literal packet for a single zero. That is six bytes, and dataLength counts
        // all of them, the code and the row length included.
        BigEndianDataStream s;
        LayerRecord record = fourChannelRecord();
        writeSolidColorChannels(s, record, 0, 1, 1);
        const Bytes channel = {0x00, 0x01, 0x00, 0x02, 0x00, 0x00};
        EXPECT_EQ(bytesOf(s), concat({channel, channel, channel, channel}));
        for (const LayerRecord::Channel& c : record.channels) EXPECT_EQ(c.dataLength, 6);
    }
    struct Row {
        int64_t width;
        Bytes row;  // for the value 0x33
    };
    // Unlike the general row encoder, the solid writer stores a remainder of two as a run: 130 =
    // 128 + 2 ends in 0xFF 0x33, not in a literal pair. A remainder of one is a literal, and a
    // width of 0 leaves rows of no bytes.
    for (const Row& r : std::vector<Row>{{128, {0x81, 0x33}}, {129, {0x81, 0x33, 0x00, 0x33}},
                                         {130, {0x81, 0x33, 0xFF, 0x33}}, {0, {}}}) {
        BigEndianDataStream s;
        LayerRecord record = fourChannelRecord();
        // Red 0x33, green 0x44, blue 0x55, alpha 0x66.
        writeSolidColorChannels(s, record, 0x66334455, r.width, 2);
        const Bytes bytes = bytesOf(s);
        // With a height of 2 each channel is the compression code, two equal row lengths and two
        // equal rows. For width 128 that is 2 + 4 + 4 = 10 bytes.
        const uint16_t count = uint16_t(r.row.size());
        const Bytes red = concat({{0, 1, uint8_t(count >> 8), uint8_t(count), uint8_t(count >> 8), uint8_t(count)},
                                  r.row, r.row});
        // Stops here on a wrong size, because the slices below are taken at offsets that assume
        // four channels of equal length.
        ASSERT_EQ(bytes.size(), red.size() * 4) << r.width;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + long(red.size())), red) << r.width;
        EXPECT_EQ(record.channels[3].dataLength, int64_t(red.size())) << r.width;
        // The fourth plane carries alpha, and decodes to a full row of it.
        const Bytes alpha(bytes.end() - long(2 * count), bytes.end() - long(count));
        // The slice is the first of the alpha plane's two rows, found by counting back from the
        // end. At width 0 it is empty and decodes to an empty row.
        EXPECT_EQ(unpack(alpha), Bytes(size_t(r.width), 0x66)) << r.width;
    }
    BigEndianDataStream s;
    // A record with three channels gets no planes at all: the stream stays empty and the lengths
    // stay 0.
    LayerRecord three = fourChannelRecord(3);
    writeSolidColorChannels(s, three, 0xFFFFFFFF, 4, 4);
    EXPECT_TRUE(s.data.empty());
    EXPECT_EQ(three.channels[0].dataLength, 0);
}

TEST(PSDWriter, BufferBlockEndsPadAsEachSectionNeeds) {
    {
        BigEndianDataStream s;
        // The zero written first holds the place of the 32-bit length, which ending the block
        // fills in at offset 0 once the data is known.
        s.write(uint32_t(0));
        s.write(uint8_t(9));
        s.write(uint8_t(9));
        s.write(uint8_t(9));
        EXPECT_TRUE(endImageResourceBlock(s, 0, 4).ok());
        EXPECT_EQ(bytesOf(s), (Bytes{0, 0, 0, 3, 9, 9, 9, 0})) << "odd data: one uncounted zero";
    }
    {
        // Here the padding is part of the stored length: five bytes are filled up to 8 and the
        // field says 8, whereas the image resource block above stores 3 and leaves its zero
        // uncounted.
        BigEndianDataStream s;
        s.write(uint32_t(0));
        for (int i = 0; i < 5; ++i) s.write(uint8_t(1));
        EXPECT_TRUE(endPaddedBlock(s, 0).ok());
        EXPECT_EQ(bytesOf(s), concat({u32(8), Bytes(5, 1), zeros(3)}));
    }
    struct Case {
        int payload;
        uint32_t stored;
    };
    // The stored length is the next multiple of 4 strictly above the payload, so at least one zero
    // follows the data. A payload of 4 grows to 8 and an empty one to 4.
    for (const Case& c : std::vector<Case>{{0, 4}, {1, 4}, {3, 4}, {4, 8}, {5, 8}}) {
        BigEndianDataStream s;
        s.write(uint32_t(0));
        for (int i = 0; i < c.payload; ++i) s.write(uint8_t(1));
        EXPECT_TRUE(endAdditionalInfoBlock(s, 0).ok());
        EXPECT_EQ(bytesOf(s), concat({u32(c.stored), Bytes(size_t(c.payload), 1), zeros(c.stored - c.payload)}))
            << c.payload;
    }
}

// Serialises one tagged block by itself. The document size matters to vector masks, whose knots
// are stored as fractions of it.
Bytes block(const AdditionalLayerInfo& info, DocumentSize size = {100, 50}) {
    BigEndianDataStream s;
    EXPECT_TRUE(writeAdditionalLayerInfo(s, info, size).ok());
    return bytesOf(s);
}

TEST(PSDWriter, TaggedBlocksHaveTheirKeysPayloadsAndPadding) {
    AdditionalLayerInfo id;
    id.kind = AdditionalLayerInfo::Kind::layerId;
    id.number = 0x01020304;
    // The four bytes of the number already fill a multiple of 4, so the block still gains four
    // zeros and stores 8.
    EXPECT_EQ(block(id), concat({text("8BIMlyid"), u32(8), u32(0x01020304), zeros(4)}));

    AdditionalLayerInfo folder;
    folder.kind = AdditionalLayerInfo::Kind::sectionDivider;
    folder.sectionDivider = {SectionDivider::DividerType::openFolder, SectionDivider::DividerSubType::normal,
                             PSDBlendMode::passThrough};
    // Type, signature and blend key make 12 bytes, padded to 16. The normal subtype writes no
    // field of its own, while the scene group below adds four bytes and so stores 20.
    EXPECT_EQ(block(folder), concat({text("8BIMlsct"), u32(16), u32(1), text("8BIMpass"), zeros(4)}));
    folder.sectionDivider.subType = SectionDivider::DividerSubType::sceneGroup;
    EXPECT_EQ(block(folder), concat({text("8BIMlsct"), u32(20), u32(1), text("8BIMpass"), u32(1), zeros(4)}));

    AdditionalLayerInfo name;
    name.kind = AdditionalLayerInfo::Kind::unicodeName;
    name.text = "小";
    // The text is preceded by its count of UTF-16 units, not bytes: one character here, U+5C0F.
    // Count and unit make 6 bytes, padded to 8.
    EXPECT_EQ(block(name), concat({text("8BIMluni"), u32(8), u32(1), {0x5C, 0x0F}, zeros(2)}));

    AdditionalLayerInfo emptyMask;
    emptyMask.kind = AdditionalLayerInfo::Kind::vectorMask;
    // Eight bytes of head are followed by two path records of 26 bytes each, which are written
    // even when the mask has no subpaths. That makes 60, and the padding rule brings the stored
    // length to 64.
    const Bytes maskHead = concat({u32(3), u32(0), {0, 6}, zeros(24), {0, 8, 0, 0}, zeros(22)});
    EXPECT_EQ(block(emptyMask), concat({text("8BIMvmsk"), u32(64), maskHead, zeros(4)}));

    // An open path of one knot at the right edge, half way down a 100 x 50 document.
    AdditionalLayerInfo mask = emptyMask;
    mask.vectorMask.subpaths.push_back(
        {false, VectorMaskSetting::CombineMode::subtract, {{{100, 25}, {100, 25}, {0, 0}}}});
    // The knot is given as x, y but stored y first. 25 of 50 is one half, 0x00800000, and 100 of
    // 100 is one, 0x01000000.
    const Bytes edge = concat({u32(0x00800000), u32(0x01000000)});  // vertical first
    const Bytes knot = concat({{0, 5}, edge, edge, zeros(8)});
    const Bytes lengthRecord = concat({{0, 3, 0, 1, 0, 2, 0, 1}, zeros(18)});
    // The subpath adds a length record and one knot record, 52 bytes together. 60 + 52 = 112 is
    // already a multiple of 4, so four zeros follow and the length is 116.
    EXPECT_EQ(block(mask), concat({text("8BIMvmsk"), u32(60 + 52 + 4), maskHead, lengthRecord, knot, zeros(4)}));

    AdditionalLayerInfo other;
    // A block of this kind is written under its own key with no payload, which still takes four
    // bytes of padding.
    other.kind = AdditionalLayerInfo::Kind::other;
    other.key = fourCC("abcd");
    EXPECT_EQ(block(other), concat({text("8BIMabcd"), u32(4), zeros(4)}));
}

TEST(PSDWriter, FixedPointCoordinatesAreFractionsOfTheDocument) {
    // One whole document side is 2^24 = 16777216 units, and the pair comes back horizontal first.
    // For the rounding cases, 2^24 / 3 is 5592405.33, which gives 5592405, and -1 / 33554432 of
    // 2^24 is -0.5, which gives -1.
    EXPECT_EQ(toFixedPoint({100, 50}, {100, 50}), std::make_pair(16777216, 16777216));
    EXPECT_EQ(toFixedPoint({0, 25}, {100, 50}), std::make_pair(0, 8388608));
    // 1/3 of the width rounds to the nearest unit; a negative half rounds away from zero.
    EXPECT_EQ(toFixedPoint({1, -1}, {3, 33554432}), std::make_pair(5592405, -1));
}

// The members depend on their order: the path needs the directory and the handle needs the path.
// Destruction runs the other way, so the handle goes before the directory that holds its file.
struct WrittenFile {
    testing::TempDirectory dir;
    std::filesystem::path path = dir.path() / "out.psd";
    FileHandle handle = FileHandle::creatingForWriting(path).value();
    BigEndianDataStream buffer;
    // Shows what has reached the file, not what still waits in the buffer.
    Bytes bytes() const { return fileBytes(path); }
};

TEST(PSDWriter, RecordsAreLaidOutWithTheirNamesRangesAndBlocks) {
    WrittenFile out;
    // Two bytes ahead of the records make their file offsets start at 2, so an offset counted from
    // the first record would be noticed.
    ASSERT_TRUE(writeUInt16ToFile(0xABCD, out.buffer, out.handle).ok());
    std::vector<LayerRecordToEncode> records(3);
    LayerRecord& first = records[0].record;
    first = fourChannelRecord();
    // A negative top checks that the edges are written as signed values: -1 appears as 0xFFFFFFFF.
    first.top = -1, first.left = 2, first.bottom = 3, first.right = 4;
    for (int i = 0; i < 4; ++i) first.channels[size_t(i)].dataLength = 10 + i;
    first.blendMode = PSDBlendMode::multiply;
    first.opacity = 0.5f;
    first.clipping = true;
    first.alphaLock = true;
    first.visible = false;
    first.pixelDataIsIrrelevantToAppearance = true;
    first.locked = true;
    first.mask = LayerRecord::Mask{};
    // The name field including its length byte is a multiple of 4: "abc" needs no padding.
    first.name = "abc";
    AdditionalLayerInfo id;
    id.kind = AdditionalLayerInfo::Kind::layerId;
    id.number = 7;
    first.additionalLayerInfo = {id};
    // Opacity becomes one byte. The records cover the edge cases: 0.5 gives 127, not a number
    // gives 0, and 2.0 is held at 255.
    records[1].record.opacity = std::numeric_limits<float>::quiet_NaN();
    records[2].record.name = std::string(300, 'n');
    records[2].record.opacity = 2.0f;
    // The writer takes the whole vector and an index, and it notes in that entry where the record
    // began. The records must be written in order for the offsets checked at the end to hold.
    for (size_t i = 0; i < records.size(); ++i) ASSERT_TRUE(writeLayerRecord(out.buffer, records, out.handle, i, {4, 4}).ok());
    EXPECT_TRUE(out.buffer.data.empty());

    // One blending range pair takes 8 bytes. A record stores one pair more than it has channels,
    // so four channels give five pairs and 40 bytes.
    const Bytes ranges = {0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
    Bytes fiveRanges;
    for (int i = 0; i < 5; ++i) fiveRanges = concat({fiveRanges, ranges});
    // The flags byte 0b00011011 has bit 0 for the alpha lock, bit 1 for hidden and bit 4 for
    // irrelevant pixel data, on top of bit 3, which the plain records below carry too. Setting
    // locked and a mask adds nothing to the expected bytes: the mask data length stays 0.
    const Bytes firstBytes =
        concat({u32(uint32_t(-1)), u32(2), u32(3), u32(4), {0, 4}, {0, 0}, u32(10), {0, 1}, u32(11), {0, 2}, u32(12),
                {0xFF, 0xFF}, u32(13), text("8BIMmul "), {127, 1, 0b00011011, 0},
                u32(4 + 4 + 40 + 4 + 20), u32(0), u32(40), fiveRanges, {3, 'a', 'b', 'c'},
                text("8BIMlyid"), u32(8), u32(7), zeros(4)});
    // An empty name is its length byte and three zeros; channelCount 0 still has one pair.
    const Bytes secondBytes = concat({zeros(16), {0, 0}, text("8BIMnorm"), {0, 0, 8, 0}, u32(4 + 4 + 8 + 4), u32(0),
                                      u32(8), ranges, zeros(4)});
    // The 300-character name is cut to 255, the most its length byte can state. Together they take
    // 256 bytes, already a multiple of 4, so no padding follows.
    const Bytes thirdHead = concat({zeros(16), {0, 0}, text("8BIMnorm"), {255, 0, 8, 0}, u32(4 + 4 + 8 + 256), u32(0),
                                    u32(8), ranges, {255}});
    const Bytes all = out.bytes();
    // The size is checked before any slicing, since the iterators below would otherwise run past
    // the end. The final 255 bytes are the third record's name, which thirdHead leaves out.
    ASSERT_EQ(all.size(), 2 + firstBytes.size() + secondBytes.size() + thirdHead.size() + 255);
    EXPECT_EQ(Bytes(all.begin() + 2, all.begin() + 2 + long(firstBytes.size())), firstBytes);
    const auto second = all.begin() + 2 + long(firstBytes.size());
    EXPECT_EQ(Bytes(second, second + long(secondBytes.size())), secondBytes);
    const auto third = second + long(secondBytes.size());
    EXPECT_EQ(Bytes(third, third + long(thirdHead.size())), thirdHead);
    EXPECT_EQ(records[0].writtenFileOffset, 2u);
    EXPECT_EQ(records[1].writtenFileOffset, 2u + firstBytes.size());
    EXPECT_EQ(records[2].writtenFileOffset, 2u + firstBytes.size() + secondBytes.size());
}

TEST(PSDWriter, LengthsAndCountsArePatchedInTheFile) {
    struct Case {
        int64_t alignment;
        Bytes expected;
    };
    const Bytes section(13, 0x11);
    // The field counts its padding: 13 bytes store 13, 14 or 16 for an alignment of 1, 2 or 4.
    for (const Case& c : std::vector<Case>{{1, concat({u32(13), section})}, {2, concat({u32(14), section, {0}})},
                                           {4, concat({u32(16), section, zeros(3)})}}) {
        WrittenFile out;
        ASSERT_TRUE(writeUInt32ToFile(0, out.buffer, out.handle).ok());
        out.buffer.write(std::as_bytes(std::span(section)));
        // The section has to be in the file before the patch, which is given only the position of
        // the field and must find the length from how far the file goes on after it.
        ASSERT_TRUE(flush(out.buffer, out.handle).ok());
        ASSERT_TRUE(patchLength32(0, c.alignment, out.buffer, out.handle).ok());
        // The file goes on after the padding.
        ASSERT_TRUE(writeBoolToFile(true, out.buffer, out.handle).ok());
        EXPECT_EQ(out.bytes(), concat({c.expected, {1}})) << c.alignment;
    }
    WrittenFile out;
    ASSERT_TRUE(writeInt32ToFile(-2, out.buffer, out.handle).ok());
    ASSERT_TRUE(writeUInt64ToFile(0, out.buffer, out.handle).ok());
    ASSERT_TRUE(writeUInt16ToFile(0, out.buffer, out.handle).ok());
    ASSERT_TRUE(writeUInt16ToFile(0, out.buffer, out.handle).ok());
    // The 64-bit field covers bytes 4 to 11, and the two counts after it end at 16. The length is
    // thus 4, which is even and needs no padding.
    ASSERT_TRUE(patchLength64(4, 2, out.buffer, out.handle).ok());
    ASSERT_TRUE(patchLayerCount(out.handle, 12, 32766, out.buffer).ok());
    // 32766 is stored as 0x7FFE. For 32767 the call still succeeds, but the field reads 0.
    ASSERT_TRUE(patchLayerCount(out.handle, 14, 32767, out.buffer).ok());
    EXPECT_EQ(out.bytes(), concat({{0xFF, 0xFF, 0xFF, 0xFE}, {0, 0, 0, 0, 0, 0, 0, 4}, {0x7F, 0xFE}, {0, 0}}));
}

TEST(PSDWriter, FailedWritesAndOverlongValuesStopTheRun) {
    // The full device refuses every write with "no space left".
    Result<FileHandle> full = FileHandle::forWriting("/dev/full");
    if (!full) {
        PEMLARK_MISSING() << "/dev/full";
        return;
    }
    // The writer returns its failures and logs none: the caller that handles one logs it.
    const test::LoggedLines log;
    BigEndianDataStream buffer;
    EXPECT_EQ(writeUInt32ToFile(5, buffer, *full).error().code, ErrorCode::writeFailed);
    EXPECT_TRUE(buffer.data.empty()) << "a direct write empties the buffer all the same";
    buffer.write(uint32_t(9));
    EXPECT_EQ(flush(buffer, *full).error().code, ErrorCode::writeFailed);
    EXPECT_EQ(buffer.data.size(), 4u) << "a failed flush keeps its bytes";
    // The four bytes kept by the failed flush have to go, or they would be sent ahead of whatever
    // is written next.
    buffer.clear();
    std::vector<LayerRecordToEncode> records(1);
    EXPECT_EQ(writeLayerRecord(buffer, records, *full, 0, {1, 1}).error().code, ErrorCode::writeFailed);
    // The message says which write failed and the device's reason.
    records.push_back({});
    // The message names a record by its index and its name, so the second entry is given both a
    // distinct index and a name to look for.
    records[1].record.name = "Ink";
    buffer.clear();
    const std::string refused = writeLayerRecord(buffer, records, *full, 1, {1, 1}).error().message;
    EXPECT_NE(refused.find("writing the layer record 1 \"Ink\""), std::string::npos) << refused;
    EXPECT_NE(refused.find(std::strerror(ENOSPC)), std::string::npos) << refused;

    // A closed handle fails the patches.
    WrittenFile out;
    ASSERT_TRUE(writeUInt32ToFile(0, out.buffer, out.handle).ok());
    ASSERT_TRUE(out.handle.close());
    EXPECT_EQ(patchLength32(0, 1, out.buffer, out.handle).error().code, ErrorCode::writeFailed);
    EXPECT_EQ(patchLayerCount(out.handle, 0, 1, out.buffer).error().code, ErrorCode::writeFailed);

    // A value past its field fails rather than wrapping.
    EXPECT_EQ(writeUInt32ToFile(int64_t(1) << 32, buffer, *full).error().code, ErrorCode::writeFailed);
    EXPECT_EQ(writeUInt32ToFile(-1, buffer, *full).error().code, ErrorCode::writeFailed);
    EXPECT_TRUE(buffer.data.empty());
    // This file accepts writes, so the failure can come only from the length, which is one more
    // than a 32-bit field can hold.
    WrittenFile second;
    std::vector<LayerRecordToEncode> huge(1);
    huge[0].record = fourChannelRecord();
    // The bad length sits in the third channel, after fields that fit. The file staying empty
    // shows that a record is not sent piece by piece.
    huge[0].record.channels[2].dataLength = int64_t(1) << 32;
    EXPECT_EQ(writeLayerRecord(second.buffer, huge, second.handle, 0, {1, 1}).error().code, ErrorCode::writeFailed);
    EXPECT_TRUE(second.bytes().empty()) << "nothing of the record reaches the file";
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

// A 4-channel document of one group holding two pixel layers, assembled as the export lays it out.
struct AssembledLayer {
    // Where bgra is empty, assemble writes solid planes of no size; otherwise it encodes the
    // pixels.
    LayerRecord record;
    std::vector<uint8_t> bgra;  // empty for the group's records
};

// The sides differ, so swapping width and height anywhere in the document would show.
constexpr int64_t WIDTH = 6, HEIGHT = 4;

// Makes a repeatable image that depends on the seed, with both runs and changing values for the
// encoder. With seed 1, bytes 16 to 18 are 40, 40 and 48, and byte 19 is the alpha 255.
std::vector<uint8_t> pattern(int seed) {
    std::vector<uint8_t> bgra(size_t(WIDTH * HEIGHT * 4));
    for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = uint8_t(i % 4 == 3 ? 255 : (i / 3 * (seed + 7)) % 251);
    // Overwrites the first three pixels, alpha included: seed 1 makes all twelve bytes 40. These
    // are therefore the pixels that are not opaque.
    for (size_t i = 0; i < 12; ++i) bgra[i] = uint8_t(seed * 40);  // a run at the top
    return bgra;
}

// Layers go in bottom to top. An ASSERT that fails in here leaves only this function, and the
// calling test goes on with whatever was written.
void assemble(const std::filesystem::path& path, std::vector<AssembledLayer> layers, const std::vector<uint8_t>& merged) {
    FileHandle file = FileHandle::creatingForWriting(path).value();
    BigEndianDataStream b;
    b.write(fourCC("8BPS"));
    b.write(uint16_t(1));
    b.writePadding(6);
    b.write(uint16_t(4));
    // The height comes before the width in the header.
    b.write(uint32_t(HEIGHT));
    b.write(uint32_t(WIDTH));
    b.write(uint16_t(8));
    b.write(uint16_t(3));
    b.write(uint32_t(0));  // colour mode data
    b.write(uint32_t(0));  // image resources
    // The offsets taken next come from the file and do not count buffered bytes, so the 34 bytes
    // so far must be flushed first. The section length then stands at 34, the layer info length at
    // 38 and the count at 42.
    ASSERT_TRUE(flush(b, file).ok());
    const uint64_t sectionAt = file.offset().value();
    ASSERT_TRUE(writeUInt32ToFile(0, b, file).ok());
    const uint64_t layerInfoAt = file.offset().value();
    ASSERT_TRUE(writeUInt32ToFile(0, b, file).ok());
    const uint64_t countAt = file.offset().value();
    ASSERT_TRUE(writeUInt16ToFile(0, b, file).ok());

    // In the file all records come before all pixel data, yet each record states the encoded
    // lengths of its channels. The planes are therefore encoded into streams of their own first
    // and flushed after the records, in the same order.
    std::vector<BigEndianDataStream> planes(layers.size());
    std::vector<LayerRecordToEncode> records;
    for (size_t i = 0; i < layers.size(); ++i) {
        // A copy, because the plane writers store the channel lengths in the record they are
        // given.
        LayerRecord record = layers[i].record;
        if (layers[i].bgra.empty())
            writeSolidColorChannels(planes[i], record, 0, 0, 0);
        else
            writeLayerChannelsRLE(layers[i].bgra, planes[i], record, WIDTH, HEIGHT);
        records.push_back({record, {}, {}, 0, 0});
    }
    for (size_t i = 0; i < records.size(); ++i) ASSERT_TRUE(writeLayerRecord(b, records, file, i, {WIDTH, HEIGHT}).ok());
    for (BigEndianDataStream& plane : planes) ASSERT_TRUE(flush(plane, file).ok());
    ASSERT_TRUE(patchLayerCount(file, countAt, int64_t(records.size()), b).ok());
    // The inner length is patched first. The section length below must take in the layer info with
    // its padding and the four bytes of the global mask field, so it can be set only after both
    // are written.
    ASSERT_TRUE(patchLength32(layerInfoAt, 2, b, file).ok());
    ASSERT_TRUE(writeUInt32ToFile(0, b, file).ok());  // global mask information
    ASSERT_TRUE(patchLength32(sectionAt, 1, b, file).ok());

    b.write(uint16_t(1));
    const int64_t rowCounts = b.getByteCount();
    // Reserves the table of row lengths for the merged image: four channels of four rows at two
    // bytes each, 32 bytes. The writer fills it in at rowCounts as it encodes the rows behind it.
    b.writePadding(4 * HEIGHT * 2);
    // This call takes the height before the width, the reverse of writeLayerChannelsRLE above.
    writeMergedImageRLE(merged, HEIGHT, WIDTH, b, rowCounts);
    ASSERT_TRUE(flush(b, file).ok());
}

AssembledLayer pixelLayer(const std::string& name, int seed) {
    AssembledLayer layer{fourChannelRecord(), pattern(seed)};
    layer.record.bottom = HEIGHT, layer.record.right = WIDTH;
    layer.record.name = name;
    // The name travels twice, in the record's own name field and as UTF-16 in this block.
    AdditionalLayerInfo unicode;
    unicode.kind = AdditionalLayerInfo::Kind::unicodeName;
    unicode.text = name;
    layer.record.additionalLayerInfo = {unicode};
    return layer;
}

AssembledLayer groupRecord(const std::string& name, SectionDivider::DividerType type) {
    AssembledLayer layer{fourChannelRecord(), {}};
    layer.record.name = name;
    AdditionalLayerInfo divider;
    divider.kind = AdditionalLayerInfo::Kind::sectionDivider;
    divider.sectionDivider.type = type;
    // Only the divider is set to pass through; the record's own blend mode keeps its default. The
    // reading test relies on the two being different.
    divider.sectionDivider.blendMode = PSDBlendMode::passThrough;
    layer.record.additionalLayerInfo = {divider};
    return layer;
}

// Runs bottom to top, so the group's closing divider comes first and its folder record last. The
// tests use these positions: 1 is the back layer and 2 the front one.
std::vector<AssembledLayer> groupOfTwo() {
    AssembledLayer back = pixelLayer("Back", 1);
    AssembledLayer front = pixelLayer("小ĩ", 2);
    front.record.opacity = 0.6f;
    front.record.blendMode = PSDBlendMode::screen;
    front.record.visible = false;
    return {groupRecord("</Group Layer>", SectionDivider::DividerType::boundingSectionDivider), back, front,
            groupRecord("Group", SectionDivider::DividerType::openFolder)};
}

TEST(PSDWriter, AssembledDocumentsReadBackThroughOurReader) {
    const testing::TempDirectory dir;
    const std::filesystem::path path = dir.path() / "doc.psd";
    const std::vector<AssembledLayer> layers = groupOfTwo();
    const std::vector<uint8_t> merged = pattern(3);
    assemble(path, layers, merged);
    const Bytes bytes = fileBytes(path);
    Progress progress;
    ResultOrError<PSDInfo> read = readPSDInfo(bytes.data(), int64_t(bytes.size()), "doc.psd", PSDImportOptions{}, progress);
    ASSERT_TRUE(read) << read.error().message;
    const PSDInfo& info = read.value();
    EXPECT_EQ(info.width, WIDTH);
    EXPECT_EQ(info.height, HEIGHT);
    ASSERT_EQ(info.layers.size(), 4u);
    EXPECT_TRUE(info.layers[0].type.is<PSDLayerType::FolderEnd>());
    EXPECT_TRUE(info.layers[3].type.is<PSDLayerType::Folder>());
    EXPECT_EQ(info.layers[3].blendMode, PSDBlendMode::passThrough) << "the divider's key over the record's";
    for (size_t i = 1; i < 3; ++i) {
        const LayerRecord& got = info.layers[i];
        const LayerRecord& sent = layers[i].record;
        EXPECT_EQ(got.name, sent.name);
        EXPECT_EQ(got.blendMode, sent.blendMode);
        EXPECT_EQ(got.visible, sent.visible);
        // Opacity is stored in one byte, so it can come back up to one step of 1/255 away from
        // what was sent.
        EXPECT_NEAR(got.opacity, sent.opacity, 1.0 / 255);
        EXPECT_EQ(got.bottom, HEIGHT);
        EXPECT_EQ(got.right, WIDTH);
        ASSERT_EQ(got.channels.size(), 4u);
        // Channels come back as red, green, blue, alpha, while the source pixels are laid out
        // blue, green, red, alpha. Channel 0 is therefore compared with byte 2 of each pixel.
        const int offsets[] = {2, 1, 0, 3};
        for (size_t c = 0; c < 4; ++c) {
            ASSERT_TRUE(got.channels[c].data && got.channels[c].data->bytes) << i << "/" << c;
            const std::vector<uint8_t>& plane = *got.channels[c].data->bytes;
            ASSERT_EQ(plane.size(), size_t(WIDTH * HEIGHT));
            for (size_t p = 0; p < plane.size(); ++p)
                ASSERT_EQ(plane[p], layers[i].bgra[p * 4 + size_t(offsets[c])]) << i << "/" << c << "/" << p;
        }
    }
    ASSERT_TRUE(info.imageData);
    EXPECT_EQ(info.imageData->compression, PSDCompression::rle);
    const std::vector<LayerRecord::Channel> planes =
        readMergedImageData(info, info.imageData->compression, info.imageData->offset, info.imageData->length, false);
    ASSERT_EQ(planes.size(), 4u);
    // Byte 2 is the first pixel's red. The next check takes the last pixel's blue, at byte 92 of
    // 96, so the two together reach both ends of the image.
    EXPECT_EQ((*planes[0].data->bytes)[0], merged[2]);
    EXPECT_EQ((*planes[2].data->bytes)[WIDTH * HEIGHT - 1], merged[merged.size() - 4]);
}

TEST(PSDWriter, AssembledDocumentsAreReadByImageMagick) {
    if (test::runShell("command -v identify >/dev/null && command -v convert >/dev/null") != 0) {
        PEMLARK_MISSING() << "ImageMagick's identify and convert read the documents";
        return;
    }
    const testing::TempDirectory dir;
    const std::filesystem::path path = dir.path() / "doc.psd";
    const std::vector<AssembledLayer> layers = groupOfTwo();
    assemble(path, layers, pattern(3));
    std::string listing;
    ASSERT_EQ(test::runShell("identify -format '%[scene] %wx%h %[label]\\n' " + test::shellQuoted(path.string()),
                             &listing),
              0)
        << listing;
    // The merged image first, then the records bottom to top.
    EXPECT_NE(listing.find("0 6x4"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Back"), std::string::npos) << listing;
    EXPECT_NE(listing.find("小ĩ"), std::string::npos) << listing;
    // The back layer's pixels as ImageMagick decodes them.
    const std::string rgba = (dir.path() / "back.rgba").string();
    std::string found;
    // The scene number is looked up by label, so the test does not depend on how ImageMagick
    // numbers the group's records.
    test::runShell("identify -format '%[scene]:%[label]\\n' " + test::shellQuoted(path.string()), &found);
    const size_t at = found.find(":Back");
    ASSERT_NE(at, std::string::npos) << found;
    // Takes the text between the start of the line and the colon: in a listing of "0:" and then
    // "1:Back" the scene is "1". When no newline comes before the match, the line starts at 0.
    const std::string scene = found.substr(found.rfind('\n', at) == std::string::npos ? 0 : found.rfind('\n', at) + 1,
                                           at - (found.rfind('\n', at) == std::string::npos ? 0 : found.rfind('\n', at) + 1));
    // The scene in brackets selects a single image, so the output is one layer of raw pixels
    // without a header, 6 x 4 x 4 = 96 bytes.
    ASSERT_EQ(test::runShell("convert " + test::shellQuoted(path.string() + "[" + scene + "]") + " -depth 8 rgba:" +
                             test::shellQuoted(rgba)),
              0);
    const Bytes decoded = fileBytes(rgba);
    const std::vector<uint8_t>& bgra = layers[1].bgra;
    ASSERT_EQ(decoded.size(), bgra.size());
    // Red and blue trade places between the two layouts. The first three pixels have an alpha of
    // 40, so their equality also shows that colours are stored without being multiplied by alpha.
    for (size_t p = 0; p < bgra.size() / 4; ++p) {
        EXPECT_EQ(decoded[p * 4 + 0], bgra[p * 4 + 2]) << p;
        EXPECT_EQ(decoded[p * 4 + 1], bgra[p * 4 + 1]) << p;
        EXPECT_EQ(decoded[p * 4 + 2], bgra[p * 4 + 0]) << p;
        EXPECT_EQ(decoded[p * 4 + 3], bgra[p * 4 + 3]) << p;
    }
}

}  // namespace
}  // namespace pemlark::psd
