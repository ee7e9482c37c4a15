// Linked files and placed layers of layered image documents: the linked-file records by type and
// version, placement blocks, embedded documents read in place and their nesting bound, and the
// import of placed and linked layers as symbols of clips made from those files.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/psd/PSDImport.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/effects/GaussianBlurEffect.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/layers/symbol/SymbolLayer.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "platform/image/Image.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/io/PSDTestDocument.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/FrameCompareSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace pemlark::psd {
namespace {

using namespace psdtest;

// One linked-file record as the test writes it.
struct LinkedRecord {
    // The defaults give an embedded picture at version 7, the version at which body() writes both
    // trailer fields, so a test sets just the fields it is about.
    std::string type = "liFD";
    uint32_t version = 7;
    std::string id = "link-1";
    std::string name = "pic.png";
    std::string fileType = "png ";
    Bytes data;
    // Having a value sets the record's flag byte and writes a descriptor after it. The tests
    // expect 16 to be read and 17 to fail with unsupportedFileType.
    std::optional<uint32_t> openDescriptorVersion;
    Bytes fileBytes;  // an external record's file, version 2
    // Takes effect from version 5 on, since body() writes no child id below that.
    bool badChildId = false;
    bool dropTrailer = false;  // leave out the modification time and the locked state
    // Set to store a length that disagrees with the body; the body itself is still written whole.
    std::optional<uint64_t> length;  // the stored record length, else the true one

    // Writes the fields in file order: type, version, id behind a one-byte length, name, file
    // type, "8BIM", data length, descriptor flag. What follows depends on the type first and on
    // the version after that. Because the id length is a single byte, an id longer than 255 bytes
    // would give a broken record.
    [[nodiscard]] Bytes body() const {
        BigEndianDataStream s;
        append(s, type);
        s.write(version);
        s.write(uint8_t(id.size()));
        append(s, id);
        writeUnicodeString(s, name, false);
        append(s, fileType);
        append(s, "8BIM");
        // The data length is written for every type, but the data itself follows for "liFD" alone.
        // A record of another type with data set would therefore announce bytes that are not
        // there.
        s.write(uint64_t(data.size()));
        s.write(uint8_t(openDescriptorVersion ? 1 : 0));
        if (openDescriptorVersion) {
            s.write(*openDescriptorVersion);
            Descriptor{"", "null", {{"compInfo", {int32_t(1)}}}}.write(s);
        }
        // An external record stores a descriptor of the link and the size of the file. The size is
        // written at every version, while the file's own bytes come at the very end of the record
        // and for version 2 alone.
        if (type == "liFE") {
            s.write(uint32_t(16));
            Descriptor{"", "ExternalFileLink", {{"relPath", {std::string("a.png")}}}}.write(s);
            if (version > 3) s.writePadding(16);
            s.write(uint64_t(fileBytes.size()));
        } else if (type == "liFA") {
            s.writePadding(8);
        } else if (type == "liFD") {
            append(s, data);
        }
        // The tail grows with the version: a child id from 5, the modification time from 6, the
        // locked state from 7. A version 5 record thus ends after the child id, and a version 6
        // record after the time.
        if (version >= 5) {
            if (badChildId) {
                // A string of one UTF-16 unit that forms no character by itself. The string's
                // length is right, so the reader can step over it and still find what comes next.
                s.write(uint32_t(1));
                s.write(uint16_t(0xDC00));  // a lone low surrogate
            } else {
                writeUnicodeString(s, "child", false);
            }
        }
        if (!dropTrailer) {
            if (version >= 6) s.write(2.5);
            if (version >= 7) s.write(uint8_t(1));
        }
        if (type == "liFE" && version == 2) append(s, fileBytes);
        return bytesOf(s);
    }
    [[nodiscard]] Bytes bytes() const {
        const Bytes b = body();
        BigEndianDataStream s;
        // The stored length is that of the body without its padding. The zeros after it bring the
        // total to a multiple of 4; the 8 bytes of the length don't change that sum, so a body of
        // 77 bytes stores 77 and is followed by 3 zeros.
        s.write(length.value_or(uint64_t(b.size())));
        append(s, b);
        while (s.data.size() % 4 != 0) s.write(uint8_t(0));
        return bytesOf(s);
    }
};

// Reads a single record from a stream over the bytes. The start of the bytes goes in as well as
// the stream, so they must outlive the call. The position is handed out through end even when the
// read fails, which lets a test check where the reader stopped.
ResultOrError<LinkedLayer> readRecord(const Bytes& bytes, int64_t* end = nullptr) {
    StreamReader reader(BigEndianPointerStream(bytes.data(), int64_t(bytes.size())));
    Progress progress;
    ResultOrError<LinkedLayer> out = readLinkedFiles(reader, bytes.data(), PSDImportOptions{}, progress);
    if (end) *end = reader.nextByte;
    return out;
}

// Parses a whole document with default options; the name becomes the file name that the import
// tests later find on the clips' folder.
ResultOrError<PSDInfo> readBytes(const Bytes& bytes, const std::string& name = "Art.psd") {
    Progress progress;
    return readPSDInfo(bytes.data(), int64_t(bytes.size()), name, {}, progress);
}

// Encodes an opaque picture of one colour. Pixels are four bytes with blue first and alpha last;
// resize leaves green and red at zero. The encoder's result is taken without a check, so a failure
// to encode surfaces here and not as a failed expectation.
Bytes pngOf(int64_t width, int64_t height, uint8_t blue) {
    image::Image picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.resize(size_t(width * height * 4));
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i] = std::byte{blue};
        picture.pixels[i + 3] = std::byte{255};
    }
    const auto encoded = image::encodePNG(picture);
    Bytes out;
    for (const std::byte b : encoded.value()) out.push_back(uint8_t(b));
    return out;
}

// A small document of one opaque red layer.
Bytes smallDocument(uint32_t width = 8, uint32_t height = 4, uint16_t mode = 3) {
    TestDocument d;
    // Mode 3 is RGB. The refusal test passes 1, greyscale, to get a document whose header is well
    // formed but whose colour mode the reader does not take.
    d.width = width, d.height = height, d.mode = mode;
    TestLayer l;
    l.name = "Inner";
    l.right = int32_t(width), l.bottom = int32_t(height);
    // Channel 0 is red and is filled with 255, green and blue with 0. There is no transparency
    // channel, so the layer is opaque over its whole rectangle.
    for (int16_t c = 0; c < 3; ++c) l.channels.push_back({c, 0, Bytes(size_t(width * height), c == 0 ? 255 : 0)});
    d.layers = {l};
    d.merged = Bytes(size_t(width * height * 3), 0);
    return d.bytes();
}

// Runs one table of records through the reader. Each row states which optional fields must be
// present afterwards, and the loop checks both presence and absence, so a field read at the wrong
// version fails as well as one that is lost.
TEST(PSDLinkedFiles, RecordsKeepTheirFieldsByTypeAndVersion) {
    const Bytes png = pngOf(4, 2, 200);
    struct Case {
        const char* what;
        LinkedRecord record;
        // Expected results in the order of the checks below: file bytes kept, embedded document
        // parsed, link descriptor present, then child id, modification time and locked state.
        bool raw, nested, parameters, childId, modTime, locked;
    };
    LinkedRecord embeddedPicture;
    embeddedPicture.data = png;
    embeddedPicture.openDescriptorVersion = 16;
    LinkedRecord embeddedDocument;
    embeddedDocument.fileType = "8BPS";
    embeddedDocument.data = smallDocument();
    LinkedRecord external2;
    external2.type = "liFE", external2.version = 2, external2.fileBytes = png;
    // Copies the file bytes along with the rest, but at version 4 body() leaves them out. Their
    // size is still in the record, so the row shows that the size alone must not produce file
    // bytes.
    LinkedRecord external4 = external2;
    external4.version = 4;
    LinkedRecord alias;
    alias.type = "liFA", alias.version = 5;
    LinkedRecord other;
    other.type = "liFX", other.version = 6;
    LinkedRecord badChild;
    // Version 5 ends with the child id, so the unreadable string is the last field. The record
    // must still be read, with its picture kept and the child id empty.
    badChild.version = 5, badChild.badChildId = true, badChild.data = png;
    LinkedRecord shortTrailer;
    // Version 6 calls for a modification time, yet the record ends before it. The reader has to
    // leave the time empty and keep the rest of the record.
    shortTrailer.version = 6, shortTrailer.dropTrailer = true, shortTrailer.data = png;
    for (const Case& k : {Case{"embedded picture", embeddedPicture, true, false, false, true, true, true},
                          Case{"embedded document", embeddedDocument, false, true, false, true, true, true},
                          Case{"external, version 2", external2, true, false, true, false, false, false},
                          Case{"external, version 4", external4, false, false, true, false, false, false},
                          Case{"alias", alias, false, false, false, true, false, false},
                          Case{"another type", other, false, false, false, true, true, false},
                          Case{"unreadable child id", badChild, true, false, false, false, false, false},
                          Case{"missing time", shortTrailer, true, false, false, true, false, false}}) {
        SCOPED_TRACE(k.what);
        const Bytes bytes = k.record.bytes();
        int64_t end = 0;
        const ResultOrError<LinkedLayer> read = readRecord(bytes, &end);
        ASSERT_TRUE(read.ok());
        const LinkedLayer& l = read.value();
        // The reader must have stepped over the padding too, or a second record in the same block
        // would be read from the wrong place.
        EXPECT_EQ(end, int64_t(bytes.size()));
        EXPECT_EQ(l.uniqueId, "link-1");
        EXPECT_EQ(l.originalFilename, "pic.png");
        EXPECT_EQ(l.fileType, k.record.fileType);
        EXPECT_EQ(l.openParametersDescriptor.has_value(), k.record.openDescriptorVersion.has_value());
        EXPECT_EQ(l.rawFileBytes.has_value(), k.raw);
        // The comparison with the one picture holds because every row that expects file bytes was
        // given that picture, as data or as the external file.
        if (k.raw) EXPECT_EQ(*l.rawFileBytes, png);
        EXPECT_EQ(l.nestedPSD != nullptr, k.nested);
        if (k.nested) {
            EXPECT_EQ(l.nestedPSD->width, 8);
            // The embedded document takes its file name from the record that carries it, since its
            // own bytes hold none.
            EXPECT_EQ(l.nestedPSD->fileName, "pic.png");
            ASSERT_EQ(l.nestedPSD->layers.size(), 1u);
            EXPECT_EQ(l.nestedPSD->layers[0].name, "Inner");
        }
        EXPECT_EQ(l.linkedFileParametersDescriptor.has_value(), k.parameters);
        EXPECT_EQ(l.childDocumentID, k.childId ? std::optional<std::string>("child") : std::nullopt);
        EXPECT_EQ(l.assetModTime, k.modTime ? std::optional<double>(2.5) : std::nullopt);
        EXPECT_EQ(l.assetLockedState, k.locked ? std::optional<uint8_t>(1) : std::nullopt);
    }
}

TEST(PSDLinkedFiles, ARecordEndsAtItsRoundedLengthWhateverItsFieldsTook) {
    LinkedRecord record;
    record.type = "liFA", record.version = 1, record.id = "", record.name = "";
    // 13 is less than the fields take: even with empty strings, the fixed ones up to the
    // descriptor flag come to 4 + 4 + 1 + 4 + 4 + 4 + 8 + 1 = 30 bytes. The reader therefore
    // passes the stated end and has to go back to it.
    record.length = 13;
    Bytes bytes = record.bytes();
    bytes.resize(std::max<size_t>(bytes.size(), 40), 0);
    int64_t end = 0;
    ASSERT_TRUE(readRecord(bytes, &end).ok());
    // 8 bytes of stored length, then 13 rounded up to the next multiple of 4, which is 16. The
    // next record would begin at 24, wherever the fields ended.
    EXPECT_EQ(end, 8 + 16);
}

TEST(PSDLinkedFiles, BadRecordsFailWithTheirErrorNeverACrash) {
    LinkedRecord badDescriptor;
    badDescriptor.openDescriptorVersion = 17;
    badDescriptor.data = pngOf(1, 1, 0);
    EXPECT_EQ(readRecord(badDescriptor.bytes()).error().code, ErrorCode::unsupportedFileType);

    LinkedRecord huge;
    // One more than a signed 64-bit position can hold, so taken as signed it would turn negative.
    // It has to be refused before any arithmetic is done with it.
    huge.length = uint64_t(1) << 63;
    EXPECT_EQ(readRecord(huge.bytes()).error().code, ErrorCode::unsupportedFileType);
    // The largest length ends the record at the end of the bytes, and the block with it.
    huge.length = (uint64_t(1) << 63) - 1;
    // This length fits a signed 64-bit number, but rounding it up to 4 or adding it to a position
    // would overflow. The end is expected to be held to the size of the bytes.
    int64_t end = 0;
    const Bytes largest = huge.bytes();
    EXPECT_TRUE(readRecord(largest, &end).ok());
    EXPECT_EQ(end, int64_t(largest.size()));

    // A data length of 2^63 and one past the bytes there are.
    LinkedRecord data;
    data.data = {1, 2, 3, 4};
    Bytes bytes = data.bytes();
    // Offset of the 8-byte data length: record length 8, type 4, version 4, id length 1 and id 6,
    // name count 4 and two bytes for each of 7 characters, then 8 for file type and "8BIM". That
    // makes 49. A field added to body() before the data length has to be added here too.
    const size_t lengthAt = 8 + 4 + 4 + 1 + data.id.size() + 4 + 2 * data.name.size() + 8;
    Bytes past = bytes;
    // The length is big-endian, so its last byte is the lowest: 4 becomes 200, more than is left
    // in a record of 88 bytes.
    past[lengthAt + 7] = 200;
    EXPECT_EQ(readRecord(past).error().code, ErrorCode::unsupportedFileType);
    // Setting the top bit of the first byte gives 2^63 + 4, which is negative when taken as
    // signed. A check that compared it only with an upper limit would let it through.
    bytes[lengthAt] = 0x80;
    EXPECT_EQ(readRecord(bytes).error().code, ErrorCode::unsupportedFileType);

    // An embedded document that cannot be read hands on its own error.
    LinkedRecord grey;
    grey.fileType = "8BPB";
    grey.data = smallDocument(8, 4, 1);
    const ResultOrError<LinkedLayer> refused = readRecord(grey.bytes());
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().code, ErrorCode::unsupportedColorMode);

    LinkedRecord document;
    document.fileType = "8BPS";
    document.openDescriptorVersion = 16;
    document.data = smallDocument();
    const Bytes whole = document.bytes();
    // Cuts the record after each of its bytes in turn, so the end falls inside every field, the
    // descriptor and the embedded document included. The result is ignored, as some cuts may still
    // give a readable record. Each piece is a copy of its own length, so nothing of the record
    // lies behind its end.
    for (size_t cut = 0; cut < whole.size(); ++cut)
        (void)readRecord(Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
}

// A document whose one document-level block is a linked-file block of the records.
Bytes documentLinking(const std::vector<LinkedRecord>& records, const std::string& key = "lnk2", uint16_t version = 1) {
    TestDocument d;
    d.version = version;
    d.layers = {};
    TestLayer l;
    l.right = l.bottom = 2;
    for (int16_t c = 0; c < 3; ++c) l.channels.push_back({c, 0, Bytes(4, 9)});
    d.layers = {l};
    d.merged = Bytes(12, 0);
    // Writes the block by hand because the width of its length depends on the document: in a
    // version 2 document "lnk2" has an 8-byte length, while "lnk3" keeps 4 bytes. The records
    // follow one another without separators, relying on the padding that bytes() gave them.
    d.documentBlocks = [records, key, version](BigEndianDataStream& s) {
        Bytes data;
        for (const LinkedRecord& r : records) {
            const Bytes b = r.bytes();
            data.insert(data.end(), b.begin(), b.end());
        }
        append(s, "8BIM");
        append(s, key);
        if (version == 2 && key == "lnk2") s.write(uint64_t(data.size()));
        else s.write(uint32_t(data.size()));
        append(s, data);
    };
    return d.bytes();
}

TEST(PSDLinkedFiles, LinkedFileBlocksListTheirRecordsInLargeDocumentsToo) {
    LinkedRecord first;
    first.data = pngOf(2, 2, 1);
    LinkedRecord second = first;
    second.id = "link-2";
    // Pairs of block key and document version. The version 2 rows cover both widths of the block
    // length; reading the wrong width would shift everything after it.
    for (const auto& [key, version] : {std::pair<std::string, uint16_t>{"lnk2", 1}, {"lnk3", 1}, {"lnkD", 1},
                                       {"lnk2", 2}, {"lnk3", 2}}) {
        SCOPED_TRACE(key + " " + std::to_string(version));
        const ResultOrError<PSDInfo> info = readBytes(documentLinking({first, second}, key, version));
        ASSERT_TRUE(info.ok());
        ASSERT_EQ(info.value().additionalLayerInfo.size(), 1u);
        const AdditionalLayerInfo& block = info.value().additionalLayerInfo[0];
        EXPECT_EQ(block.kind, AdditionalLayerInfo::Kind::linkedLayer);
        ASSERT_EQ(block.linkedLayers.size(), 2u);
        EXPECT_EQ(block.linkedLayers[1].uniqueId, "link-2");
    }
    // A record that fails stops the document with its error.
    LinkedRecord bad = first;
    bad.openDescriptorVersion = 17;
    // The good record comes first, so this also shows that a failure in a later record is not
    // swallowed once something has been read.
    EXPECT_EQ(readBytes(documentLinking({first, bad})).error().code, ErrorCode::unsupportedFileType);
}

TEST(PSDLinkedFiles, EmbeddedDocumentsNestOnlySoDeep) {
    // Each level embeds the one below: a hundred levels are refused, a few read.
    const auto nested = [](int levels) {
        // Starts from a plain document and wraps it from the inside out, so levels counts the
        // links to follow before the layer "Inner" is reached.
        Bytes document = smallDocument();
        for (int i = 0; i < levels; ++i) {
            LinkedRecord record;
            record.fileType = "8BPS";
            record.data = document;
            document = documentLinking({record});
        }
        return document;
    };
    const ResultOrError<PSDInfo> tooDeep = readBytes(nested(100));
    ASSERT_FALSE(tooDeep.ok());
    EXPECT_EQ(tooDeep.error().code, ErrorCode::unsupportedFileType);
    const ResultOrError<PSDInfo> three = readBytes(nested(3));
    ASSERT_TRUE(three.ok());
    // Follows the three links by hand: the outer document's record holds the second level, that
    // one's record the third, and the third's record the plain document.
    const LinkedLayer& top = three.value().additionalLayerInfo.at(0).linkedLayers.at(0);
    ASSERT_TRUE(top.nestedPSD);
    const LinkedLayer& middle = top.nestedPSD->additionalLayerInfo.at(0).linkedLayers.at(0);
    ASSERT_TRUE(middle.nestedPSD);
    EXPECT_EQ(middle.nestedPSD->additionalLayerInfo.at(0).linkedLayers.at(0).nestedPSD->layers.at(0).name, "Inner");

    // Layer info blocks inside records nest as boundedly.
    const auto outerOf = [](const TestLayer& inside) {
        TestLayer outer;
        outer.name = "Level";
        // The inner layer is turned into bytes here and captured by copy, because the callback
        // runs when the document is written, long after this lambda has returned.
        const Bytes inner = layerRecordsAndChannels({inside}, false);
        // The block's own length is the layer info's.
        outer.blocks = [inner](BigEndianDataStream& s) { writeBlock(s, "Layr", inner); };
        return outer;
    };
    TestLayer leaf;
    leaf.name = "Leaf";
    for (int depth = 0; depth < 100; ++depth) leaf = outerOf(leaf);
    TestDocument deep;
    deep.layers = {leaf};
    TestDocument shallow;
    // Two wrappers around a plain layer. The expected 3 layers below show that layers found in
    // such blocks join the document's own list instead of staying nested.
    shallow.layers = {outerOf(outerOf(TestLayer{}))};
    shallow.merged = Bytes(12, 0);
    const ResultOrError<PSDInfo> twice = readBytes(shallow.bytes());
    ASSERT_TRUE(twice.ok());
    EXPECT_EQ(twice.value().layers.size(), 3u);
    deep.merged = Bytes(12, 0);
    const ResultOrError<PSDInfo> deepRead = readBytes(deep.bytes());
    ASSERT_FALSE(deepRead.ok());
    EXPECT_EQ(deepRead.error().code, ErrorCode::unsupportedFileType);
}

// Builds a placement block whose values can be told apart when read: page 1 of 2, and corner
// numbers 0 to 7, so that entry 7 of the transformation must be 7.0. A field read at the wrong
// offset shows up as a wrong number.
Bytes placedBlock(uint32_t placedType, uint32_t version = 3) {
    BigEndianDataStream s;
    append(s, "plcL");
    s.write(version);
    s.write(uint8_t(6));
    append(s, "uuid-1");
    s.write(uint32_t(1));
    s.write(uint32_t(2));
    s.write(uint32_t(16));
    // The reading test expects 2 to come back as raster and 4 to be refused.
    s.write(placedType);
    for (int i = 0; i < 8; ++i) s.write(double(i));
    s.write(uint32_t(0));
    s.write(uint32_t(16));
    Descriptor{"", "warp", {{"warpStyle", {DescriptorEnumerated{"warpStyle", "warpNone"}}}}}.write(s);
    return bytesOf(s);
}

TEST(PSDLinkedFiles, PlacementBlocksReadWholeOrFailTheRecord) {
    TestDocument d;
    TestLayer l;
    l.blocks = [](BigEndianDataStream& s) { writeBlock(s, "PlLd", placedBlock(2)); };
    d.layers = {l};
    d.merged = Bytes(12, 0);
    const ResultOrError<PSDInfo> info = readBytes(d.bytes());
    ASSERT_TRUE(info.ok());
    const AdditionalLayerInfo& block = info.value().layers.at(0).additionalLayerInfo.at(0);
    ASSERT_EQ(block.kind, AdditionalLayerInfo::Kind::placedLayer);
    EXPECT_EQ(block.placedLayer.type, fourCC("plcL"));
    EXPECT_EQ(block.placedLayer.uniqueID, "uuid-1");
    EXPECT_EQ(block.placedLayer.totalPages, 2);
    EXPECT_EQ(block.placedLayer.placedLayerType, PlacedLayerType::raster);
    EXPECT_EQ(block.placedLayer.transformation[7], 7.0);
    EXPECT_TRUE(block.placedLayer.warpDescriptor.item("warpStyle"));

    // One block with an unknown placed type and one with version 4 instead of 3. In both cases the
    // whole document must fail, not just lose the block.
    for (const Bytes& bad : {placedBlock(4), placedBlock(2, 4)}) {
        l.blocks = [bad](BigEndianDataStream& s) { writeBlock(s, "PlLd", bad); };
        // The document holds copies of its layers, so the changed layer has to be put in again;
        // without this the earlier block would be written once more.
        d.layers = {l};
        EXPECT_EQ(readBytes(d.bytes()).error().code, ErrorCode::unsupportedFileType);
    }
}

// A "SoLd" block placing the content of id with its corners, and smart filters.
Bytes smartObjectBlock(const std::string& id, const std::array<double, 8>& corners, std::vector<DescriptorItem> filters = {},
                       bool filtersOn = true) {
    Descriptor d{"", "null", {}};
    d.data["Idnt"] = {id};
    // The corners are written as one flat list x, y, x, y and so on. With 1 to 8 as input, the
    // third corner is the pair (5, 6).
    std::vector<DescriptorItem> numbers;
    for (const double v : corners) numbers.push_back({v});
    d.data["Trnf"] = {numbers};
    // Without filters the descriptor has no filter entry at all. The switch written here covers
    // the whole list, apart from the switch each filter has of its own.
    if (!filters.empty()) {
        Descriptor fx{"", "filterFXStyle", {}};
        fx.data["enab"] = {filtersOn};
        fx.data["filterFXList"] = {filters};
        d.data["filterFX"] = {fx};
    }
    BigEndianDataStream s;
    append(s, "soLD");
    s.write(uint32_t(4));
    s.write(uint32_t(16));
    d.write(s);
    return bytesOf(s);
}

// Describes one Gaussian blur. The radius is stored with its unit, which matters on import: points
// are converted by the document's resolution.
DescriptorItem blurFilter(double radius, PSDUnitType unit, bool enabled = true) {
    Descriptor parameters{"", "GsnB", {{"Rds ", {UnitDouble{radius, unit}}}}};
    Descriptor filter{"", "filterFX", {}};
    filter.data["filterID"] = {int32_t(fourCC("GsnB"))};
    filter.data["enab"] = {enabled};
    filter.data["Fltr"] = {parameters};
    return {filter};
}

TEST(PSDLinkedFiles, SmartObjectDescriptorsPlaceALayerOnlyWithDoublesAndEnabledFilters) {
    const std::array<double, 8> corners{1, 2, 3, 4, 5, 6, 7, 8};
    Descriptor integers{"", "null", {{"Idnt", {std::string("pic")}}}};
    // Eight numbers as the corners need, but stored as integers. The block stays readable and the
    // document loads, yet the layer must not count as placed.
    integers.data["Trnf"] = {std::vector<DescriptorItem>(8, {int32_t(1)})};
    BigEndianDataStream integerBlock;
    append(integerBlock, "soLD");
    integerBlock.write(uint32_t(4));
    integerBlock.write(uint32_t(16));
    integers.write(integerBlock);
    struct Case {
        const char* what;
        Bytes block;
        bool placed;
        size_t filters;
    };
    for (const Case& k : {Case{"doubles", smartObjectBlock("pic", corners), true, 0},
                          Case{"integers", bytesOf(integerBlock), false, 0},
                          Case{"filters on", smartObjectBlock("pic", corners, {blurFilter(1, PSDUnitType::pixel)}), true, 1},
                          Case{"filters off", smartObjectBlock("pic", corners, {blurFilter(1, PSDUnitType::pixel)}, false),
                               true, 0}}) {
        SCOPED_TRACE(k.what);
        TestDocument d;
        TestLayer l;
        l.blocks = [block = k.block](BigEndianDataStream& s) { writeBlock(s, "SoLd", block); };
        d.layers = {l};
        d.merged = Bytes(12, 0);
        const ResultOrError<PSDInfo> info = readBytes(d.bytes());
        ASSERT_TRUE(info.ok());
        const auto* placed = std::get_if<PSDLayerType::Placed>(&info.value().layers.at(0).type.value);
        ASSERT_EQ(placed != nullptr, k.placed);
        if (!placed) continue;
        EXPECT_EQ(placed->properties.id, "pic");
        EXPECT_EQ(placed->properties.corners[2], (std::pair<float, float>{5, 6}));
        EXPECT_EQ(placed->properties.smartFilters.value_or(std::vector<Descriptor>{}).size(), k.filters);
    }
}

class PSDLinkedImportFixture : public test::AnimationEditorFixture {
protected:
    // Imports into the clip open in the editor if one is given, else as a new clip of the given
    // project. A failure is noted with EXPECT, since ASSERT can't be used in a function that
    // returns a value; the caller then gets an empty result and stops at its own check.
    PSDImportResultSuccess import(const PSDInfo& info, AnimationEditor* editor, std::shared_ptr<Project> into) {
        PSDImportContext context;
        const PSDImportResult result = importIntoProject(info, editor, into, *engine, nullptr, {}, context, false);
        EXPECT_TRUE(std::holds_alternative<PSDImportResultSuccess>(result));
        // Kept on the fixture so that a test can look up the folder afterwards; another import
        // replaces it.
        folder = context.nestedClipsFolderID;
        const auto* success = std::get_if<PSDImportResultSuccess>(&result);
        return success ? *success : PSDImportResultSuccess{};
    }
    template <class T>
    std::vector<std::shared_ptr<T>> layersOf(const AnimationClip& c) {
        // The layers come in the order of the clip's container, which is keyed by id, so tests
        // with more than one match pick theirs by name.
        std::vector<std::shared_ptr<T>> out;
        for (const auto& [id, layer] : c.layers)
            if (const auto typed = layerAs<T>(layer)) out.push_back(typed);
        return out;
    }
    std::shared_ptr<AnimationClip> clipOf(const AnimationClipHandle& handle) {
        return engine->animationClips()->get(handle, project->id());
    }
    std::optional<GUID> folder;
};

// A document of 100 x 60: its picture placed over (10, 20)-(50, 40), a placed layer of a file it
// does not have, and a record carrying its own embedded document.
Bytes placingDocument(std::vector<DescriptorItem> filters = {}) {
    TestDocument d;
    d.width = 100, d.height = 60;
    LinkedRecord picture;
    picture.id = "pic";
    picture.data = pngOf(20, 10, 255);
    TestLayer placed;
    placed.name = "Placed";
    placed.blocks = [filters](BigEndianDataStream& s) {
        // Corners run from the top left clockwise. A picture of 20 x 10 over this rectangle of 40
        // x 20 gives a scale of 2 both ways.
        writeBlock(s, "SoLd", smartObjectBlock("pic", {10, 20, 50, 20, 50, 40, 10, 40}, filters));
    };
    TestLayer orphan;
    orphan.name = "Orphan";
    orphan.blocks = [](BigEndianDataStream& s) {
        writeBlock(s, "SoLd", smartObjectBlock("missing", {0, 0, 1, 0, 1, 1, 0, 1}));
    };
    LinkedRecord document;
    document.id = "doc";
    document.name = "Inner.psd";
    document.fileType = "8BPS";
    document.data = smallDocument();
    TestLayer carrier;
    carrier.name = "Carrier";
    // This record sits in a block of the layer itself, while the picture's record sits in a block
    // of the document. The two ways of carrying a file are thus covered by one document.
    carrier.blocks = [document](BigEndianDataStream& s) { writeBlock(s, "lnk2", document.bytes()); };
    d.layers = {placed, orphan, carrier};
    d.merged = Bytes(100 * 60 * 3, 0);
    d.documentBlocks = [picture](BigEndianDataStream& s) { writeBlock(s, "lnk2", picture.bytes()); };
    return d.bytes();
}

TEST(PSDLinkedFiles, ACutDocumentOfLinkedFilesIsAnErrorOrADocument) {
    const Bytes whole = placingDocument({blurFilter(1, PSDUnitType::pixel)});
    ASSERT_TRUE(readBytes(whole).ok());
    // Passes a shorter length over the same bytes, in steps of 3 to keep the run short. Either
    // outcome is accepted; the test is that the call returns.
    for (size_t cut = 0; cut < whole.size(); cut += 3) {
        Progress progress;
        (void)readPSDInfo(whole.data(), int64_t(cut), "Cut.psd", {}, progress);
    }
}

TEST_F(PSDLinkedImportFixture, PlacedAndLinkedLayersBecomeSymbolsOfClipsMadeFromTheirFiles) {
    // One enabled filter in points and one disabled in pixels, so that a single import checks both
    // the conversion and the leaving out.
    PSDInfo info = readBytes(placingDocument({blurFilter(2, PSDUnitType::points), blurFilter(5, PSDUnitType::pixel, false)}),
                             "Sheet.psd")
                       .value();
    ASSERT_TRUE(info.layers[0].type.is<PSDLayerType::Placed>());
    ASSERT_TRUE(info.layers[2].type.is<PSDLayerType::Linked>());
    // Set after reading so that the points have a known size, whatever resolution the document was
    // read with.
    info.pixelPerInch = 144;
    const PSDImportResultSuccess result = import(info, nullptr, project);
    ASSERT_TRUE(result.newClipId);
    const auto made = clipOf(AnimationClipHandle{*result.newClipId});
    ASSERT_TRUE(made);

    // The placed picture and the carried document; the orphan makes nothing.
    const auto symbols = layersOf<SymbolLayer>(*made);
    ASSERT_EQ(symbols.size(), 2u);
    const auto placed = symbols[0]->name == "Placed" ? symbols[0] : symbols[1];
    const auto carrier = symbols[0]->name == "Placed" ? symbols[1] : symbols[0];
    EXPECT_EQ(carrier->name, "Carrier");
    const auto picture = clipOf(placed->clip);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->name(), "pic.png");
    EXPECT_EQ(picture->resolution, (Resolution{20, 10}));
    EXPECT_EQ(layersOf<PixelLayer>(*picture).size(), 1u);

    // A 20 x 10 picture over 40 x 20 pixels: twice its size, centred, pivot at its middle.
    EXPECT_NEAR(placed->transform.rotation, 0, 1e-6);
    EXPECT_NEAR(placed->transform.scale.x, 2, 1e-5);
    EXPECT_NEAR(placed->transform.scale.y, 2, 1e-5);
    // The middle of the rectangle: (10 + 50) / 2 and (20 + 40) / 2. The position is where the
    // pivot lands, so it goes together with the pivot of (10, 5), half the picture's own size.
    EXPECT_NEAR(placed->transform.position.x, 30, 1e-4);
    EXPECT_NEAR(placed->transform.position.y, 30, 1e-4);
    ASSERT_TRUE(placed->transform.pivot);
    EXPECT_NEAR(placed->transform.pivot->x, 10, 1e-4);
    EXPECT_NEAR(placed->transform.pivot->y, 5, 1e-4);

    // The enabled blur of 2 points at 144 pixels per inch; the disabled one is left out.
    ASSERT_TRUE(placed->effects);
    ASSERT_EQ(placed->effects->size(), 1u);
    const auto blur = layerAs<GaussianBlurEffect>(made->layers[placed->effects->front()]);
    ASSERT_TRUE(blur);
    // 2 points at 144 pixels per inch are 2 * 144 / 72 = 4 pixels, and the layer's radius is three
    // times that.
    EXPECT_FLOAT_EQ(blur->radius, 12);
    // The effect is a layer of the clip too and refers back to the symbol, so both directions of
    // the link must agree.
    EXPECT_EQ(blur->effectTargetId, placed->id());

    const auto inner = clipOf(carrier->clip);
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->name(), "Inner.psd");
    ASSERT_EQ(layersOf<PixelLayer>(*inner).size(), 1u);
    EXPECT_EQ(layersOf<PixelLayer>(*inner)[0]->name, "Inner");

    // Every clip of the file in one folder named after it.
    ASSERT_TRUE(folder);
    const auto* shelf = project->resources()->folders.getFolder(*folder);
    ASSERT_TRUE(shelf);
    EXPECT_EQ(shelf->name, "Sheet.psd");
    for (const GUID& id : {*result.newClipId, picture->id(), inner->id()})
        EXPECT_TRUE(std::find(shelf->children.begin(), shelf->children.end(), id) != shelf->children.end());
}

TEST_F(PSDLinkedImportFixture, UndoingTheImportRemovesItsSymbolsAndTheirFolderMoves) {
    open();
    // Taken before the import, so that undo can be compared with the stored records as a whole and
    // not just by the number of layers.
    const auto before = test::storedClipRecords(clip());
    const size_t steps = history().undoStack().size();
    const PSDInfo info = readBytes(placingDocument(), "Sheet.psd").value();
    (void)import(info, &editor(), nullptr);
    // The whole import must be a single step, or one undo would leave part of it behind.
    ASSERT_EQ(history().undoStack().size(), steps + 1);
    EXPECT_EQ(history().undoStack().back().localizationKey, "action.import_psd");
    EXPECT_EQ(layersOf<SymbolLayer>(clip()).size(), 2u);
    ASSERT_TRUE(folder);
    ASSERT_TRUE(history().undo());
    EXPECT_EQ(test::storedClipRecords(clip()), before);
    EXPECT_TRUE(layersOf<SymbolLayer>(clip()).empty());
    ASSERT_TRUE(history().redo());
    EXPECT_EQ(layersOf<SymbolLayer>(clip()).size(), 2u);
}

TEST_F(PSDLinkedImportFixture, ThePlacedPictureShowsWhereItsCornersLand) {
    open();
    const PSDInfo info = readBytes(placingDocument(), "Sheet.psd").value();
    (void)import(info, &editor(), nullptr);
    const std::vector<uint32_t> frame = test::renderClipFrame(*engine, editor(), editor().currentFrame());
    const int64_t width = clip().resolution.width;
    // The points sampled below reach x = 52 and y = 42. A smaller clip would put them outside the
    // frame and the index past its end.
    ASSERT_GE(width, 60);
    ASSERT_GE(clip().resolution.height, 45);
    test::keepFramePicture(frame, width, clip().resolution.height, "placed.png");
    // The blue picture of 20 x 10 covers (10, 20)-(50, 40), twice its size, and nothing beside it.
    const auto at = [&](int64_t x, int64_t y) { return frame[size_t(y * width + x)]; };
    // Two pixels inside opposite corners and one in the middle, clear of any smoothing at the
    // edges.
    for (const auto& [x, y] : {std::pair<int64_t, int64_t>{12, 22}, {30, 30}, {48, 38}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        EXPECT_GE(at(x, y) & 0xFF, 0xF0u);          // blue
        EXPECT_LE((at(x, y) >> 16) & 0xFF, 0x10u);  // no red
    }
    // Around it the clip's white background.
    for (const auto& [x, y] : {std::pair<int64_t, int64_t>{8, 30}, {52, 30}, {30, 18}, {30, 42}}) {
        SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
        EXPECT_GE((at(x, y) >> 16) & 0xFF, 0xF0u);
    }
    // The carried document's red layer of 8 x 4 at the origin.
    EXPECT_GE((at(2, 2) >> 16) & 0xFF, 0xF0u);
    // Red is high in white as well, so the low blue is what shows that the layer is there. At x =
    // 10, past its width of 8, blue is high again.
    EXPECT_LE(at(2, 2) & 0xFF, 0x10u);
    EXPECT_GE(at(10, 2) & 0xFF, 0xF0u);
}

class PSDLinkedLibraryFixture : public librarytest::LibraryFixture {};

TEST_F(PSDLinkedLibraryFixture, ALibraryProjectKeepsTheClipsOfItsLinkedFiles) {
    const PSDInfo info = readBytes(placingDocument(), "Sheet.psd").value();
    PSDImportContext context;
    // With neither an editor nor a project given, the import makes a project of its own, whose id
    // comes back in the result.
    const PSDImportResult outcome = importIntoProject(info, nullptr, nullptr, *engine, nullptr, {}, context, true);
    ASSERT_TRUE(std::holds_alternative<PSDImportResultSuccess>(outcome));
    const auto& result = std::get<PSDImportResultSuccess>(outcome);
    ASSERT_TRUE(result.newProjectId);
    // No clip may be left in memory, so that the lookups below have to load from the saved
    // project.
    EXPECT_TRUE(clips().cachedClips().empty());
    const auto made = library().getProject(*result.newProjectId);
    ASSERT_TRUE(made);
    EXPECT_TRUE(librarytest::passesIntegrityCheck(ProjectPaths::projectFolderPath(made->id()) / "data"));

    // Read back from the saved project: the scene's two symbols show the two saved clips.
    const auto scene = clips().get(made->scenes().front(), made->id());
    ASSERT_TRUE(scene);
    std::vector<std::string> shown;
    for (const auto& [id, layer] : scene->layers)
        if (const auto symbol = layerAs<SymbolLayer>(layer)) {
            const auto target = clips().get(symbol->clip, made->id());
            ASSERT_TRUE(target) << symbol->name;
            shown.push_back(target->name());
        }
    // The layers come in no fixed order, so the names are sorted; capital letters sort before
    // small ones, which puts "Inner.psd" first.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"Inner.psd", "pic.png"}));
    // The scene itself and the two clips made from the linked files; the orphan layer adds none.
    EXPECT_EQ(made->resources()->animationClipIds().size(), 3u);
}

TEST_F(PSDLinkedImportFixture, APictureTooLargeForMemoryIsRefusedFromItsHeader) {
    // A PNG header of 65535 x 65535 pixels and nothing after it.
    Bytes header = pngOf(1, 1, 0);
    // 33 bytes are the 8 of the signature and the 25 of the header chunk. Width and height are
    // big-endian numbers at offsets 16 and 20.
    header.resize(33);
    for (const size_t at : {16u, 20u}) {
        // 65535 x 65535 pixels of 4 bytes would need about 17 GB, so the size has to be turned
        // down before memory is set aside for it.
        header[at] = 0, header[at + 1] = 0, header[at + 2] = 0xFF, header[at + 3] = 0xFF;
    }
    TestDocument d;
    LinkedRecord picture;
    picture.id = "pic";
    picture.data = header;
    TestLayer placed;
    placed.blocks = [](BigEndianDataStream& s) {
        writeBlock(s, "SoLd", smartObjectBlock("pic", {0, 0, 1, 0, 1, 1, 0, 1}));
    };
    d.layers = {placed};
    d.merged = Bytes(12, 0);
    d.documentBlocks = [picture](BigEndianDataStream& s) { writeBlock(s, "lnk2", picture.bytes()); };
    const PSDImportResultSuccess result = import(readBytes(d.bytes()).value(), nullptr, project);
    ASSERT_TRUE(result.newClipId);
    // The import as a whole succeeds and makes its clip; just the symbol for the refused picture
    // is left out.
    EXPECT_TRUE(layersOf<SymbolLayer>(*clipOf(AnimationClipHandle{*result.newClipId})).empty());
}

}  // namespace
}  // namespace pemlark::psd
