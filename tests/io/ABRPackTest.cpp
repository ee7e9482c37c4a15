// Brush packs as a whole: the header, the blocks and their look-ahead, and tips and patterns
// read into library textures, taken out again after an error or a cancel; packs cut at every
// offset fail without a crash and leave nothing behind.
#include "engine/io/import/ABRPack.hpp"
#include "engine/storage/StreamReader.hpp"

#include "tests/io/ABRTestPacks.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark::abr {
namespace {

using Bytes = std::vector<uint8_t>;
using abrtest::block;
using abrtest::concat;
using abrtest::pack;
using abrtest::put;
using abrtest::readerOf;
using abrtest::record;
using abrtest::text;
using abrtest::tip;

// A grey raw pattern of 1 x 1.
Bytes pattern(const std::string& id) {
    Bytes body;
    put(body, 1, 4);
    put(body, 1, 4);
    put(body, 0, 4);
    put(body, 1, 4);
    put(body, 0, 2);  // an empty name: the terminator alone
    // The id follows a one-byte length, so it can have at most 255 characters.
    body.push_back(uint8_t(id.size()));
    text(body, id);
    put(body, 3, 4);
    put(body, 0, 4);
    for (const int64_t v : {0, 0, 1, 1, 8})
        put(body, uint64_t(v), 4);
    put(body, 1, 4);  // the grey channel: written, its length, depth, rectangle, depth, raw, a byte
    // The length counts what follows it in the channel: 4 bytes of depth, 16 of rectangle, 3 for
    // the second depth and the raw mark, and 1 pixel, 24 in all. A larger pattern has to raise it.
    put(body, 4 + 16 + 3 + 1, 4);
    put(body, 8, 4);
    for (const int64_t v : {0, 0, 1, 1})
        put(body, uint64_t(v), 4);
    put(body, 8, 2);
    body.push_back(0);
    body.push_back(200);
    put(body, 0, 4);  // no masks
    put(body, 0, 4);
    return record(body);
}

// The bytes are written by hand in nested order: a descriptor with one entry, a list of one
// object, and in it one text. Another firstKey gives a pack whose presets cannot be found.
Bytes presets(const char* firstKey = "Brsh") {
    Bytes d;
    put(d, 16, 4);  // the descriptor's version, name, class and count: passed over
    put(d, 1, 4);
    put(d, 0, 2);
    put(d, 0, 4);
    text(d, "null");
    put(d, 1, 4);
    put(d, 0, 4);
    // The length before it is 0, the mark of a four-letter key, so firstKey must have exactly four
    // characters.
    text(d, firstKey);
    text(d, "VlLs");
    put(d, 1, 4);
    text(d, "Objc");
    put(d, 1, 4);  // an empty name
    put(d, 0, 2);
    put(d, 11, 4);
    text(d, "brushPreset");
    put(d, 1, 4);
    put(d, 0, 4);
    text(d, "Nm  ");
    text(d, "TEXT");
    // Two letters and the terminator make 3 units, two bytes each.
    put(d, 3, 4);
    for (const char c : std::string("So"))
        put(d, uint8_t(c), 2);
    put(d, 0, 2);
    return d;
}

TEST(ABRPack, Headers) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::optional<ErrorCode> error;
    };
    // 20 bytes are refused for their size, before the version matters, whereas 21 are enough to
    // get the version error.
    Bytes shortFile(20, 0);
    Bytes version5(21, 0);
    // The version takes the first two bytes with the high one first, so index 1 holds its low
    // byte.
    version5[1] = 5;
    const std::vector<Case> cases = {
        {"20 bytes", shortFile, ErrorCode::invalid},
        {"version 5", version5, ErrorCode::unsupportedVersion},
        {"version 10, sub-version 2", pack({Bytes(20, 0)}, 10, 2), std::nullopt},
        {"version 6, sub-version 1", pack({Bytes(20, 0)}, 6, 1), std::nullopt},
        {"sub-version 3", pack({Bytes(20, 0)}, 7, 3), ErrorCode::unsupportedVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamReader reader = readerOf(c.bytes);
        EXPECT_EQ(codeOf(readPackHeader(reader).error), c.error);
    }
}

TEST(ABRPack, TheLookAheadCountsRecordsAndFindsPresets) {
    const Bytes tips = block("samp", concat({tip("a", 1), tip("b", 2)}));
    Bytes zeroRecord(8, 0);
    struct Case {
        const char* what;
        Bytes bytes;
        // Tip records and pattern records are counted together: two tips and one pattern give 3.
        int64_t records;
        bool hasPresets;
        std::optional<ErrorCode> error;
    };
    const std::vector<Case> cases = {
        {"tips, patterns and presets", pack({tips, block("patt", pattern("p")), block("desc", presets())}), 3, true, {}},
        {"no pattern block", pack({tips, block("desc", presets())}), 2, true, {}},
        {"another block skipped", pack({tips, block("phry", Bytes(8, 1)), block("desc", presets())}), 2, true, {}},
        {"no preset block", pack({tips, block("patt", pattern("p"))}), 3, false, {}},
        {"patterns before the tips are not looked for", pack({block("patt", pattern("p")), tips}), 2, false, {}},
        {"no tip block", pack({block("desc", presets())}), 0, false, ErrorCode::invalid},
        {"a record length of 0", pack({block("samp", zeroRecord)}), 0, false, ErrorCode::invalid},
        {"presets not under Brsh", pack({tips, block("desc", presets("Brsx"))}), 0, false, ErrorCode::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamReader reader = readerOf(c.bytes);
        reader.seek(4);
        const auto scan = scanSections(reader);
        // The scan puts the reader back where it began, also after an error, so the textures can
        // then be read from the same reader.
        EXPECT_EQ(reader.nextByte, 4);
        EXPECT_EQ(codeOf(scan.error), c.error);
        if (!scan.value)
            continue;
        EXPECT_EQ(scan.value->recordCount, c.records);
        ASSERT_EQ(scan.value->presets.has_value(), c.hasPresets);
        if (c.hasPresets)
            EXPECT_EQ(scan.value->presets->front().as<Dictionary>()->at("Nm  "), Item{std::string("So")});
    }
    // A tip block that runs past the end.
    Bytes longBlock = pack({tips});
    // After the 4 header bytes, byte 11 of the block is the low byte of its length; raising it
    // makes the block claim more than the pack holds.
    longBlock[4 + 11] += 40;
    StreamReader reader = readerOf(longBlock);
    reader.seek(4);
    EXPECT_EQ(codeOf(scanSections(reader).error), ErrorCode::invalid);
}

TEST(ABRPack, TipsAndPatternsBecomeTexturesAndLeaveNoneAfterAnErrorOrACancel) {
    testing::TempDirectory directory;
    const Bytes good = pack({block("samp", concat({tip("a", 1), tip("b", 2)})), block("patt", pattern("p"))});
    {
        Atomic<BrushLibrary> library;
        StreamReader reader = readerOf(good);
        reader.seek(4);
        const auto ids = readPackTextures(reader, 1, library, directory.path(), {});
        ASSERT_TRUE(ids.value) << ids.error->message;
        EXPECT_EQ(ids.value->size(), 3u);
        const auto textures = library.value().textures;
        ASSERT_EQ(textures.size(), 3u);
        EXPECT_EQ(textures[2].type, BrushTextureType::grain);
        // The map leads from an id in the pack to the id in the library, and the pattern is stored
        // after the tips.
        EXPECT_EQ(ids.value->at("p"), textures[2].id);
        removeTextures(*ids.value, library, directory.path());
        EXPECT_TRUE(library.value().textures.empty());
        EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
    }
    {
        // Patterns are looked for after the tips only, as the look-ahead counts them.
        Atomic<BrushLibrary> library;
        StreamReader reader = readerOf(pack({block("patt", pattern("p")), block("samp", tip("a", 1))}));
        reader.seek(4);
        const auto ids = readPackTextures(reader, 1, library, directory.path(), {});
        ASSERT_TRUE(ids.value);
        EXPECT_EQ(ids.value->size(), 1u);
        // The blocks of this test share one folder, and later ones expect it to be empty, so each
        // success has to clean up.
        removeTextures(*ids.value, library, directory.path());
    }
    {
        // The second tip is damaged: the first one's texture goes again.
        Bytes damaged = tip("b", 2);
        // The index counts from the start of the record and holds only for the layout that tip()
        // writes. The test expects unsupportedCompression rather than a general error, so a change
        // of layout shows up here.
        damaged[4 + 2 + 10 + 16 + 2] = 9;  // compression 9
        const Bytes bytes = pack({block("samp", concat({tip("a", 1), damaged}))});
        Atomic<BrushLibrary> library;
        StreamReader reader = readerOf(bytes);
        reader.seek(4);
        EXPECT_EQ(codeOf(readPackTextures(reader, 1, library, directory.path(), {}).error),
                  ErrorCode::unsupportedCompression);
        EXPECT_TRUE(library.value().textures.empty());
        EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
    }
    {
        Atomic<BrushLibrary> library;
        StreamReader reader = readerOf(good);
        reader.seek(4);
        int asked = 0;
        // The function answers no twice and then yes, so the cancel comes at the third question
        // rather than the first.
        const auto cancelled = readPackTextures(reader, 1, library, directory.path(), [&] { return ++asked > 2; });
        EXPECT_FALSE(cancelled.value);
        // Neither a value nor an error is how a cancel is told from a failure.
        EXPECT_FALSE(cancelled.error);
        EXPECT_TRUE(library.value().textures.empty());
        EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
    }
}

TEST(ABRPack, PacksCutAtEveryOffsetFailCleanly) {
    testing::TempDirectory directory;
    const Bytes whole = pack({block("samp", concat({tip("a", 1), tip("b", 2)})), block("patt", pattern("p")),
                              block("desc", presets())});
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        const Bytes bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        StreamReader reader = readerOf(bytes);
        if (readPackHeader(reader).error)
            continue;
        const auto scan = scanSections(reader);
        Atomic<BrushLibrary> library;
        // Textures can still be read when the cut falls in the preset block at the end, so success
        // is allowed and only a failure must leave nothing.
        const auto ids = readPackTextures(reader, 1, library, directory.path(), {});
        if (!ids.value) {
            EXPECT_TRUE(library.value().textures.empty());
            EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
        } else {
            // The folder is shared by all cuts, so leftovers would break the check for an empty
            // folder at a later one.
            removeTextures(*ids.value, library, directory.path());
        }
        // The scan must give a result or an error for each cut, never neither.
        EXPECT_TRUE(scan.error || scan.value);
    }
}

}  // namespace
}  // namespace pemlark::abr
