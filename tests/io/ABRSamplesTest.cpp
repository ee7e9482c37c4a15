// Brush-pack tip and pattern records: raw and run-length pixels of 8 and 16 bits, grey and RGB
// patterns, the refusals by version, mode, compression and size, records claiming more than
// they hold, and records cut at every offset.
#include "engine/io/import/ABRSamples.hpp"
#include "engine/storage/StreamReader.hpp"
#include "tests/io/ABRTestPacks.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace pemlark::abr {
namespace {

using Bytes = std::vector<uint8_t>;

using abrtest::put;
using abrtest::readerOf;
// Writes tip and pattern records byte by byte, feeds them to readSample and readPattern, and
// checks the pixels or the error code that come back. The record builders lay out the fields and
// close with framed, while packBits compresses samples whose decoded form is therefore known. Most
// cases are structs of defaults with a few fields changed, run through one loop per test. Several
// tests also check where the reader stands afterwards, since a pack holds records back to back and
// a wrong position would spoil the next one.
void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// A record: its length, the body, and padding to a multiple of 4.
Bytes framed(const Bytes& body) {
    Bytes out;
    // The length counts the body without its padding. A raw 1 x 1 tip named "tip" has a body of 34
    // bytes, so the field says 34, two padding bytes follow, and the record takes 40 bytes in all.
    put(out, body.size(), 4);
    append(out, body);
    while ((out.size() - 4) % 4 != 0)
        out.push_back(0xEE);
    return out;
}

// PackBits rows as a pack writes them: repeats of 3 or more as runs, the rest as literals.
struct RunLength {
    Bytes counts;  // UInt16 per row
    Bytes rows;
};
// rowBytes counts bytes and not pixels, so 129 samples of 16 bits need 258. It must be positive
// and divide the size of samples exactly, because a short last row would be read past its end.
// Runs start afresh on each row, so equal bytes across a row boundary are not joined.
RunLength packBits(const Bytes& samples, int64_t rowBytes) {
    RunLength out;
    for (size_t start = 0; start < samples.size(); start += size_t(rowBytes)) {
        Bytes row;
        const size_t end = start + size_t(rowBytes);
        size_t i = start;
        while (i < end) {
            size_t run = 1;
            // With runs capped at 128, the smallest repeat header written is 257 - 128 = 0x81. The
            // header 0x80 is therefore not produced here, and the "longest repeat" case below
            // spells it out by hand.
            while (i + run < end && run < 128 && samples[i + run] == samples[i])
                ++run;
            if (run >= 3) {
                // A repeat header is 257 minus the run, so three equal bytes give 254, or 0xFE.
                row.push_back(uint8_t(257 - run));
                row.push_back(samples[i]);
                i += run;
                continue;
            }
            size_t literal = 0;
            // A literal stretch ends where three equal bytes begin, at 128 bytes or at the row's
            // end. For 1, 2, 3, 3, 3 it takes 1 and 2, and the next turn writes the run. It takes
            // at least one byte, since three equal bytes at i would already have gone out as a
            // run; that keeps literal - 1 from wrapping and the outer loop moving.
            while (i + literal < end && literal < 128 &&
                   !(i + literal + 2 < end && samples[i + literal] == samples[i + literal + 1] &&
                     samples[i + literal] == samples[i + literal + 2]))
                ++literal;
            row.push_back(uint8_t(literal - 1));
            row.insert(row.end(), samples.begin() + std::ptrdiff_t(i), samples.begin() + std::ptrdiff_t(i + literal));
            i += literal;
        }
        // The count covers headers as well as samples: the row 1, 2, 3, 3, 3 packs into 5 bytes,
        // three for the literals and two for the run.
        put(out.counts, row.size(), 2);
        append(out.rows, row);
    }
    return out;
}

// The defaults describe a raw 8-bit 1 x 1 tip that lacks only its data, so a case names just the
// fields it is about. Nothing ties data to the size or compression, which lets cases contradict
// themselves on purpose.
struct Tip {
    std::string id = "tip";
    uint16_t subVersion = 1;
    int32_t width = 1, height = 1;
    uint16_t depth = 8;
    uint8_t compression = 0;
    Bytes data;  // raw samples (big-endian for 16 bits), or counts and rows for run-length
};
Bytes tipRecord(const Tip& tip) {
    Bytes body;
    body.push_back(uint8_t(tip.id.size()));
    body.insert(body.end(), tip.id.begin(), tip.id.end());
    // The two layouts count differently. Sub-version 2 fills the body up to byte 301 measured from
    // its start, id included, while the other adds 10 bytes after the id, so there the rectangle's
    // place moves with the id's length.
    if (tip.subVersion == 2)
        body.resize(301, 0);
    else
        body.resize(body.size() + 10, 0);
    // The rectangle is top, left, bottom, right. Its origin is off zero, so a 1 x 1 tip is stored
    // as 10, 20, 11, 21, and a reader that took bottom and right for the size would be caught.
    put(body, 10, 4);
    put(body, 20, 4);
    put(body, uint32_t(10 + tip.height), 4);
    put(body, uint32_t(20 + tip.width), 4);
    put(body, tip.depth, 2);
    body.push_back(tip.compression);
    append(body, tip.data);
    return framed(body);
}

// All row counts come first and the packed rows follow; the counts are not interleaved with their
// rows.
Bytes runLengthData(const Bytes& samples, int64_t rowBytes) {
    const RunLength rle = packBits(samples, rowBytes);
    Bytes out = rle.counts;
    append(out, rle.rows);
    return out;
}

// Besides the pixels, each case checks that the reader ends behind the padding, ready for the next
// record.
TEST(ABRSamples, TipsDecodeByDepthAndCompression) {
    // At 129 samples without a run, the ramp needs two literal stretches, 128 and 1. The last
    // value, 128 * 2 = 256, wraps to 0.
    Bytes ramp(129);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i * 2);
    Bytes wideRamp;  // the same ramp as 16-bit samples
    // Multiplying by 257 repeats the byte, so 0x02 becomes 0x0202 and scales back to exactly 2. A
    // packed row of these takes 261 bytes, so its count needs both bytes of the field.
    for (const uint8_t v : ramp)
        put(wideRamp, uint32_t(v) * 257, 2);
    struct Case {
        const char* what;
        Tip tip;
        Bytes pixels;
    };
    // The raw 16-bit row pins the rounding: 0x8000 scales to about 127.5 and is expected as 127,
    // whereas dropping the low byte would give 128. In the two-row case the counts 4 and 2 lead,
    // then 0x02 announces three literals and 0xFE three repeats.
    const std::vector<Case> cases = {
        {"a raw 1 x 1 tip", {.data = {42}}, {42}},
        {"raw 16-bit samples", {.width = 3, .depth = 16, .data = {0x80, 0x00, 0xFF, 0xFF, 0x00, 0x00}}, {127, 255, 0}},
        {"a repeat of three", {.width = 3, .compression = 1, .data = {0, 2, 0xFE, 7}}, {7, 7, 7}},
        {"the longest repeat", {.width = 129, .compression = 1, .data = {0, 2, 0x80, 5}}, Bytes(129, 5)},
        {"literals then a repeat over two rows",
         {.width = 3, .height = 2, .compression = 1, .data = {0, 4, 0, 2, 0x02, 1, 2, 3, 0xFE, 9}},
         {1, 2, 3, 9, 9, 9}},
        {"run-length 8-bit", {.width = 129, .compression = 1, .data = runLengthData(ramp, 129)}, ramp},
        {"run-length 16-bit", {.width = 129, .depth = 16, .compression = 1, .data = runLengthData(wideRamp, 258)},
         ramp},
        {"raw 16-bit as run-length's twin", {.width = 129, .depth = 16, .data = wideRamp}, ramp},
        {"sub-version 2's header", {.subVersion = 2, .data = {200}}, {200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = tipRecord(c.tip);
        StreamReader reader = readerOf(bytes);
        // The sub-version is not part of the record, so the caller has to pass the one the record
        // was laid out with.
        const auto read = readSample(reader, c.tip.subVersion);
        ASSERT_TRUE(read.value) << read.error->message;
        EXPECT_EQ(read.value->id, "tip");
        EXPECT_EQ(read.value->pixels, (DecodedPixels{c.tip.width, c.tip.height, 1, c.pixels}));
        EXPECT_EQ(reader.nextByte, int64_t(bytes.size()));
    }
}

// Tips of one pack as GIMP reads them (scripts/make-gimp-goldens writes each as an ASCII PGM under
// tests/fixtures/abr/gimp/): raw and run-length 8-bit tips decode to GIMP's masks (a raw 16-bit
// one, which GIMP does not read, to its 8-bit samples).
// With PEMLARK_GIMP_INPUTS set the pack is written there for the script instead.
TEST(ABRSamples, TipsDecodeToTheMasksGimpReads) {
    // Each shape suits its encoding. The first is a squared distance from (24, 20), capped at 255
    // from 16 pixels out. The second has stripes 8 pixels wide, which give the run-length tip real
    // runs. The third is a slanted ramp that wraps at 256. The casts on the returns matter, as a
    // lambda without a stated return type must return one type throughout.
    const auto sample = [](int32_t x, int32_t y, int pattern) {
        if (pattern == 0) return uint8_t(std::min(255, (x - 24) * (x - 24) + (y - 20) * (y - 20)));
        if (pattern == 1) return uint8_t((x / 8) % 2 ? 255 : y * 8);
        return uint8_t((x * 6 + y * 3) % 256);
    };
    std::vector<Tip> tips;
    std::vector<Bytes> samples;
    for (int pattern = 0; pattern < 3; ++pattern) {
        Tip tip;
        // Thirty-six characters, as packs name their tips (other readers skip them as such).
        tip.id = "$00000000-0000-0000-0000-0000000000" + std::to_string(pattern);
        tip.width = pattern == 1 ? 64 : 48, tip.height = pattern == 1 ? 32 : 40;
        Bytes eight;
        for (int32_t y = 0; y < tip.height; ++y)
            for (int32_t x = 0; x < tip.width; ++x) eight.push_back(sample(x, y, pattern));
        if (pattern == 1) {
            tip.compression = 1;
            tip.data = runLengthData(eight, tip.width);
        } else if (pattern == 2) {
            tip.depth = 16;
            for (const uint8_t v : eight) put(tip.data, uint32_t(v) * 257, 2);
        } else {
            tip.data = eight;
        }
        tips.push_back(tip);
        // samples runs parallel to tips and keeps the 8-bit values, which are also what the 16-bit
        // tip must decode to.
        samples.push_back(eight);
    }
    Bytes records;
    for (const Tip& tip : tips) append(records, tipRecord(tip));
    // The sub-version 1 given here must agree with the layout of the tips and with the 1 passed to
    // readSample below.
    const Bytes packed = abrtest::pack({abrtest::block("samp", records)}, 6, 1);
    if (const char* inputs = std::getenv("PEMLARK_GIMP_INPUTS"); inputs && *inputs) {
        std::filesystem::create_directories(inputs);
        abrtest::writeFile(std::filesystem::path(inputs) / "tips.abr", packed);
        // In this mode the test stops after writing the pack and compares nothing. An empty
        // variable counts as unset.
        return;
    }
    const char* fixtures = std::getenv("PEMLARK_FIXTURES");
    // The fallback path is relative, so without PEMLARK_FIXTURES the masks are found only from a
    // working directory that holds tests/fixtures.
    const std::filesystem::path goldens = std::filesystem::path(fixtures ? fixtures : "tests/fixtures") / "abr" / "gimp";
    for (size_t i = 0; i < tips.size(); ++i) {
        SCOPED_TRACE(tips[i].id);
        const Bytes bytes = tipRecord(tips[i]);
        StreamReader reader = readerOf(bytes);
        const auto read = readSample(reader, 1);
        ASSERT_TRUE(read.value) << read.error->message;
        EXPECT_EQ(read.value->pixels, (DecodedPixels{tips[i].width, tips[i].height, 1, samples[i]}));
        // GIMP reads 8-bit tips only, naming the brushes of a pack after the file and their place.
        if (tips[i].depth != 8) continue;
        // File numbers start at 1, so tips[0] is checked against tips.abr-001.pgm. The fixed "00"
        // fits places 1 to 9.
        std::ifstream pgm(goldens / ("tips.abr-00" + std::to_string(i + 1) + ".pgm"));
        ASSERT_TRUE(pgm) << "scripts/make-gimp-goldens writes the masks";
        std::string magic;
        int64_t width = 0, height = 0, maximum = 0;
        // Stream extraction skips whitespace but not PGM comment lines, so a golden with a comment
        // in its header would fail the size checks.
        pgm >> magic >> width >> height >> maximum;
        ASSERT_EQ(magic, "P2");
        ASSERT_EQ(width, tips[i].width);
        ASSERT_EQ(height, tips[i].height);
        Bytes gimp;
        // Values are read as int because extracting into a uint8_t would take single characters. A
        // file that ends early leaves gimp short, and the comparison then fails on the size.
        for (int v = 0; gimp.size() < size_t(width * height) && pgm >> v;) gimp.push_back(uint8_t(v));
        EXPECT_EQ(read.value->pixels.bytes, gimp);
    }
}

TEST(ABRSamples, TipsRefusedEndAtTheRecordsPaddedEnd) {
    struct Case {
        const char* what;
        Tip tip;
        uint16_t readAs;  // the pack's sub-version
        ErrorCode error;
    };
    // Most rows break one thing. In "a row count of 0" the run 0xFF 7 would fill the two pixels
    // correctly, so the count alone is wrong. The run-length 5000 x 5000 row supplies exactly its
    // 5000 two-byte counts, each 257, and none of the rows they promise.
    const std::vector<Case> cases = {
        {"sub-version 3", {.data = {1}}, 3, ErrorCode::unsupportedVersion},
        {"compression 2", {.compression = 2, .data = {1}}, 1, ErrorCode::unsupportedCompression},
        {"width 0", {.width = 0, .data = {1}}, 1, ErrorCode::invalid},
        {"width 5001", {.width = 5001, .data = {1}}, 1, ErrorCode::invalid},
        {"depth 24", {.depth = 24, .data = {1, 2, 3}}, 1, ErrorCode::invalid},
        {"raw data short of the size", {.width = 4, .data = {1, 2, 3}}, 1, ErrorCode::invalid},
        {"a run past the tip", {.width = 2, .compression = 1, .data = {0, 2, 0xFE, 7}}, 1, ErrorCode::invalid},
        {"a row count of 0", {.width = 2, .compression = 1, .data = {0, 0, 0xFF, 7}}, 1, ErrorCode::invalid},
        {"a literal past the record", {.width = 17, .compression = 1, .data = {0, 18, 0x10, 1}}, 1,
         ErrorCode::invalid},
        {"5000 x 5000 raw in a few bytes", {.width = 5000, .height = 5000, .data = {1, 2}}, 1,
         ErrorCode::invalid},
        {"5000 x 5000 run-length in a few bytes",
         {.width = 5000, .height = 5000, .compression = 1, .data = Bytes(10000, 1)}, 1, ErrorCode::invalid},
        {"a sub-version 2 header past the record", {.data = {1}}, 2, ErrorCode::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = tipRecord(c.tip);
        const size_t recordEnd = bytes.size();
        // With bytes to spare behind the record, the end of the stream cannot cause the refusal;
        // the record's own length has to. A sub-version 2 header of 301 bytes, for instance, would
        // fit in the stream but not in the 34-byte body.
        append(bytes, Bytes(400, 0));  // bytes of the next record
        StreamReader reader = readerOf(bytes);
        const auto read = readSample(reader, c.readAs);
        EXPECT_FALSE(read.value);
        EXPECT_EQ(codeOf(read.error), c.error);
        // Even a refused tip must leave the reader at the next record, so that one bad tip does
        // not cost the ones after it.
        EXPECT_EQ(reader.nextByte, int64_t(recordEnd));
    }
    // A record length of 0 stays after the length field.
    StreamReader empty = readerOf(Bytes(8, 0));
    EXPECT_EQ(codeOf(readSample(empty, 1).error), ErrorCode::invalid);
    EXPECT_EQ(empty.nextByte, 4);
}

struct Channel {
    // With 0 the channel is this four-byte field and nothing more.
    uint32_t written = 1;
    uint32_t pixelDepth = 8;
    uint8_t compression = 0;
    Bytes data;
    // Writes a length of 0 and no body, so the channel takes 8 bytes, the flag and the length.
    bool zeroLength = false;
    // Makes the channel's rectangle one row taller than the pattern's.
    bool otherRectangle = false;
};
// The defaults give RGB by both mode and format. The format decides how many colour channels are
// expected, one for 8 and three for 24, and two masks follow in either case.
struct Pattern {
    uint32_t version = 1, mode = 3, dataVersion = 3, format = 24;
    uint32_t width = 2, height = 1;
    std::vector<Channel> channels;  // the colour channels, then the two masks
};
Bytes channelRecord(const Pattern& pattern, const Channel& channel) {
    Bytes out;
    put(out, channel.written, 4);
    if (!channel.written)
        return out;
    Bytes rest;
    put(rest, channel.pixelDepth, 4);
    put(rest, 0, 4);
    put(rest, 0, 4);
    put(rest, pattern.height + (channel.otherRectangle ? 1 : 0), 4);
    put(rest, pattern.width, 4);
    // This second depth field stays 8 even when pixelDepth is 16, so the case of a deeper channel
    // varies just the first one.
    put(rest, 8, 2);
    rest.push_back(channel.compression);
    append(rest, channel.data);
    // The length covers everything after itself: 23 bytes of header plus the data, so 25 for two
    // raw samples. Channels are not padded; only the whole pattern record is.
    put(out, channel.zeroLength ? 0 : rest.size(), 4);
    if (!channel.zeroLength)
        append(out, rest);
    return out;
}
Bytes patternRecord(const Pattern& pattern) {
    Bytes body;
    put(body, pattern.version, 4);
    put(body, pattern.mode, 4);
    put(body, 0, 4);
    // The count is in UTF-16 units and includes the terminator, so 3 stands before six bytes. The
    // id after it has a one-byte length and no terminator.
    put(body, 3, 4);  // the name "Pa" in UTF-16 with its terminator
    append(body, {0, 'P', 0, 'a', 0, 0});
    append(body, {2, 'i', 'd'});
    put(body, pattern.dataVersion, 4);
    put(body, 0, 4);
    put(body, 0, 4);
    put(body, 0, 4);
    // Height goes before width, as the rectangle ends with bottom and right; its top and left are
    // the zeros just before.
    put(body, pattern.height, 4);
    put(body, pattern.width, 4);
    put(body, pattern.format, 4);
    for (const Channel& channel : pattern.channels)
        append(body, channelRecord(pattern, channel));
    return framed(body);
}
const Channel NO_MASK{.written = 0};

TEST(ABRSamples, PatternsDecodeGreyAndRGBRawOrRunLength) {
    // Channels are stored as separate planes and decoded interleaved with an alpha of 255, so the
    // first pixel is 200, 1, 9, 255. At width 2 the three 10s in reds fall into two rows and are
    // packed as literals.
    const Bytes reds = {200, 10, 10, 10}, greens = {1, 2, 3, 4}, blues = {9, 9, 9, 9};
    const Bytes rgb = {200, 1, 9, 255, 10, 2, 9, 255, 10, 3, 9, 255, 10, 4, 9, 255};
    struct Case {
        const char* what;
        Pattern pattern;
        DecodedPixels pixels;
    };
    // The format outranks the mode: grayscale mode with format 24 gives four bytes per pixel. A
    // channel of 16 bits is skipped by its length without failing the pattern, so its pixels stay
    // 0.
    const std::vector<Case> cases = {
        {"grey raw", {.mode = 1, .format = 8, .channels = {{.data = {5, 6}}, NO_MASK, NO_MASK}}, {2, 1, 1, {5, 6}}},
        {"RGB raw",
         {.width = 4, .channels = {{.data = reds}, {.data = greens}, {.data = blues}, NO_MASK, NO_MASK}},
         {4, 1, 4, rgb}},
        {"RGB run-length",
         {.width = 2,
          .height = 2,
          .channels = {{.compression = 1, .data = runLengthData(reds, 2)},
                       {.compression = 1, .data = runLengthData(greens, 2)},
                       {.compression = 1, .data = runLengthData(blues, 2)},
                       NO_MASK,
                       NO_MASK}},
         {2, 2, 4, rgb}},
        {"masks skipped by their length, a zero length taking 8 bytes",
         {.mode = 1, .format = 8, .channels = {{.data = {5, 6}}, {.data = {1, 1}}, {.zeroLength = true}}},
         {2, 1, 1, {5, 6}}},
        {"a deeper channel passed over, left black",
         {.mode = 1, .format = 8, .channels = {{.pixelDepth = 16, .data = {5, 6, 7, 8}}, NO_MASK, NO_MASK}},
         {2, 1, 1, {0, 0}}},
        {"grayscale mode read as RGB by its format",
         {.mode = 1, .width = 1, .channels = {{.data = {1}}, {.data = {2}}, {.data = {3}}, NO_MASK, NO_MASK}},
         {1, 1, 4, {1, 2, 3, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = patternRecord(c.pattern);
        StreamReader reader = readerOf(bytes);
        const auto read = readPattern(reader);
        ASSERT_TRUE(read.value) << read.error->message;
        EXPECT_EQ(read.value->id, "id");
        EXPECT_EQ(read.value->name, "Pa");
        EXPECT_EQ(read.value->pixels, c.pixels);
        // This also proves that the masks were walked, though they leave no trace in the pixels.
        EXPECT_EQ(reader.nextByte, int64_t(bytes.size()));
    }
}

TEST(ABRSamples, PatternsRefused) {
    // A complete set of channels for a 2 x 1 grey pattern, so rows about a header field fail for
    // that field and not for missing data.
    const std::vector<Channel> grey = {{.data = {5, 6}}, NO_MASK, NO_MASK};
    struct Case {
        const char* what;
        Pattern pattern;
        ErrorCode error;
    };
    // The error codes separate known but unhandled values from meaningless ones: modes 0 and 4 are
    // unsupported, mode 5 is invalid. Mode 65537 would turn into 1, a valid grey mode, if it were
    // cut to 16 bits before the check. The 10000 x 10000 row claims four bytes per pixel, 400 MB,
    // with two bytes of data.
    const std::vector<Case> cases = {
        {"version 2", {.version = 2, .format = 8, .channels = grey}, ErrorCode::unsupportedVersion},
        {"data version 2", {.dataVersion = 2, .format = 8, .channels = grey}, ErrorCode::unsupportedVersion},
        {"CMYK", {.mode = 4, .format = 8, .channels = grey}, ErrorCode::unsupportedColorMode},
        {"bitmap", {.mode = 0, .format = 8, .channels = grey}, ErrorCode::unsupportedColorMode},
        {"mode 5", {.mode = 5, .format = 8, .channels = grey}, ErrorCode::invalid},
        {"mode 65537", {.mode = 65537, .format = 8, .channels = grey}, ErrorCode::invalid},
        {"format 16", {.format = 16, .channels = grey}, ErrorCode::unsupportedColorMode},
        {"width 10001", {.format = 8, .width = 10001, .channels = grey}, ErrorCode::invalid},
        {"a 400 MB pattern claimed in a small record",
         {.width = 10000, .height = 10000, .channels = grey}, ErrorCode::invalid},
        {"channel compression 2", {.format = 8, .channels = {{.compression = 2, .data = {1}}}},
         ErrorCode::unsupportedCompression},
        {"channel compression 4", {.format = 8, .channels = {{.compression = 4, .data = {1}}}},
         ErrorCode::invalid},
        {"another rectangle", {.format = 8, .channels = {{.data = {5, 6}, .otherRectangle = true}}},
         ErrorCode::invalid},
        {"raw bytes missing", {.format = 8, .channels = {{.data = {5}}, NO_MASK, NO_MASK}}, ErrorCode::invalid},
        {"channel records missing", {.format = 8, .channels = {{.data = {5, 6}}}}, ErrorCode::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = patternRecord(c.pattern);
        const size_t recordEnd = bytes.size();
        append(bytes, Bytes(64, 0));
        StreamReader reader = readerOf(bytes);
        const auto read = readPattern(reader);
        EXPECT_FALSE(read.value);
        EXPECT_EQ(codeOf(read.error), c.error);
        EXPECT_EQ(reader.nextByte, int64_t(recordEnd));
    }
}

TEST(ABRSamples, PackBitsRoundTripsAndCutRecordsFailCleanly) {
    // A fixed seed makes each run draw the same samples, so a reported round can be repeated.
    std::mt19937 rng(80125);
    for (int round = 0; round < 50; ++round) {
        const int32_t width = 1 + int32_t(rng() % 300), height = 1 + int32_t(rng() % 4);
        Bytes samples(size_t(width * height));
        for (auto& s : samples)
            s = uint8_t(rng() % 3 == 0 ? rng() : 7);  // runs and literals mixed
        const Bytes bytes = tipRecord({.width = width, .height = height, .compression = 1,
                                       .data = runLengthData(samples, width)});
        StreamReader reader = readerOf(bytes);
        const auto read = readSample(reader, 1);
        ASSERT_TRUE(read.value) << "round " << round;
        EXPECT_EQ(read.value->pixels.bytes, samples) << "round " << round;
        // One round in ten goes on to the cuts, since reading a record again at each offset costs
        // far more than one round trip.
        if (round % 10 != 0)
            continue;
        // Padding is at most 3 bytes, so stopping at size - 4 makes each cut remove part of the
        // body. A cut that lost padding alone is left out, as all the data would still be there.
        for (size_t cut = 4; cut < bytes.size() - 3; ++cut) {
            StreamReader cutReader = readerOf(Bytes(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut)));
            EXPECT_FALSE(readSample(cutReader, 1).value) << "cut at " << cut;
        }
    }
    // Mixes the kinds of channel: a run-length one with a literal row and a repeat row, raw ones,
    // a mask with too little data for its size, and an unwritten mask, so that cuts fall inside
    // each.
    const Bytes pattern = patternRecord({.width = 3, .height = 2,
                                         .channels = {{.compression = 1, .data = runLengthData({1, 2, 3, 4, 4, 4}, 3)},
                                                      {.data = {1, 2, 3, 4, 5, 6}},
                                                      {.data = {1, 2, 3, 4, 5, 6}},
                                                      {.data = {0, 0}},
                                                      NO_MASK}});
    // Unlike the tip loop this starts at 0, so cuts inside the length field are covered as well.
    for (size_t cut = 0; cut < pattern.size() - 3; ++cut) {
        StreamReader cutReader = readerOf(Bytes(pattern.begin(), pattern.begin() + std::ptrdiff_t(cut)));
        EXPECT_FALSE(readPattern(cutReader).value) << "cut at " << cut;
    }
}

}  // namespace
}  // namespace pemlark::abr
