// The layered image document reader: the header's refusals, image resources, layer records with
// their groups, flags, masks and tagged blocks, channel planes in every compression, documents
// written by ImageMagick, and cut or oversized documents.
#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/storage/StreamReader.hpp"
#include "tests/io/PSDTestDocument.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace pemlark::psd {
namespace {

using namespace psdtest;

// Wraps one buffer as a whole document. The default name matters in image mode, where the layer
// made from the merged image takes it. Every test goes through here, so the byte count passed is
// exactly the size of the vector.
ResultOrError<PSDInfo> read(const Bytes& bytes, PSDImportOptions options = {}, const std::string& name = "doc.psd") {
    Progress progress;
    return readPSDInfo(bytes.data(), int64_t(bytes.size()), name, options, progress);
}

// A read that succeeds comes back as ErrorCode::general. No case in these tests expects that code,
// so an accepted document fails the comparison instead of passing unnoticed.
Failure errorOf(const Bytes& bytes) {
    ResultOrError<PSDInfo> r = read(bytes);
    return r ? Failure(ErrorCode::general) : Failure(r.error());
}

// Appends one image resource block: signature, id, length-prefixed name, data size, data. The size
// field holds the unpadded length, so a reader has to step over the pad byte itself. The name
// field counts its length byte: "ab" takes 1 + 2 = 3 bytes and gets one pad, and an empty name
// takes 1 byte and also gets one.
void resource(BigEndianDataStream& s, uint16_t id, std::string_view name, const Bytes& data) {
    // Parity is measured from the start of this block, not of the stream, so the last padding test
    // holds wherever the block lands. Everything ahead of the data comes to an even count, so that
    // test adds a byte for odd data alone.
    const size_t start = s.data.size();
    append(s, "8BIM");
    s.write(id);
    s.write(uint8_t(name.size()));
    append(s, name);
    if ((1 + name.size()) % 2 == 1) s.write(uint8_t(0));
    s.write(uint32_t(data.size()));
    append(s, data);
    if ((s.data.size() - start) % 2 == 1) s.write(uint8_t(0));
}

// The version precedes the descriptor as four big-endian bytes. Callers pass 16 for a form the
// reader accepts and 17 for one it must refuse.
Bytes versionedDescriptor(uint32_t version, const Descriptor& d) {
    BigEndianDataStream s;
    s.write(version);
    d.write(s);
    return bytesOf(s);
}

TEST(PSDReader, TheHeaderRefusesWhatItCannotRead) {
    const Bytes good = TestDocument{}.bytes();
    // The unmodified document must be accepted first. Otherwise each refusal below could come from
    // some other flaw in the bytes rather than from the field it changes.
    ASSERT_TRUE(read(good));
    // Overwrites bytes in a copy and leaves the good document alone. std::copy does not grow the
    // vector, so the offset plus the length of the replacement must stay within it.
    const auto changed = [&](size_t at, Bytes with) {
        Bytes b = good;
        std::copy(with.begin(), with.end(), b.begin() + std::ptrdiff_t(at));
        return b;
    };
    struct Case {
        const char* what;
        Bytes bytes;
        Failure error;
    };
    // The offsets follow the fixed header: version at 4, reserved bytes from 6, channel count at
    // 12, colour mode at 24, and the colour data length at 26. That length ends at byte 30, which
    // is why 29 bytes cut into it and 30 bytes leave nothing for the resources. The unsupported
    // channel count also carries the count found, 5, while mode 6 is refused as a file type and
    // not as a colour mode.
    const std::vector<Case> cases = {
        {"29 bytes", Bytes(good.begin(), good.begin() + 29), ErrorCode::unsupportedFileType},
        {"a header and no resources", Bytes(good.begin(), good.begin() + 30), ErrorCode::unsupportedFileType},
        {"another signature", changed(0, {'8', 'B', 'P', 'T'}), ErrorCode::unsupportedFileType},
        {"version 3", changed(4, {0, 3}), ErrorCode::unsupportedFileType},
        {"a reserved byte", changed(9, {1}), ErrorCode::unsupportedFileType},
        {"5 channels", changed(12, {0, 5}), Failure(ErrorCode::unsupportedChannelCount, 5)},
        {"CMYK", changed(24, {0, 4}), Failure(ErrorCode::unsupportedColorMode)},
        {"grayscale", changed(24, {0, 1}), Failure(ErrorCode::unsupportedColorMode)},
        {"mode 6", changed(24, {0, 6}), ErrorCode::unsupportedFileType},
        {"colour data past the end", changed(26, {0x7F, 0, 0, 0}), ErrorCode::unsupportedFileType},
    };
    for (const Case& c : cases) EXPECT_EQ(errorOf(c.bytes), c.error) << c.what;
}

TEST(PSDReader, ImageResourcesSetTheirFieldsAndUnknownOnesAreSkipped) {
    // Without resources the defaults hold.
    TestDocument plain;
    // Twelve bytes are three planes of four one-byte samples. With no layer records in the
    // document, these planes become its single layer.
    plain.merged = Bytes(12, 0x80);
    ResultOrError<PSDInfo> defaults = read(plain.bytes());
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults.value().pixelPerInch, 72.0f);
    // The default is 30 degrees in radians: 30 * 3.14159 / 180 = 0.5236.
    EXPECT_FLOAT_EQ(defaults.value().globalLightingAngle, 0.52359873f);
    EXPECT_FALSE(defaults.value().timelineInfo || defaults.value().onionSkinInfo || defaults.value().frameByFrameAnimationData);
    ASSERT_EQ(defaults.value().layers.size(), 1u) << "the merged image as one layer";
    EXPECT_EQ(defaults.value().layers[0].name, "Background");

    const Descriptor timeline{"Timeline", "null", {{"frameRate", {24.0}}}};
    TestDocument doc;
    doc.merged = Bytes(12, 0x80);
    // The callback runs inside bytes() and captures by reference, so the timeline descriptor has
    // to outlive each call that writes the document.
    doc.resources = [&](BigEndianDataStream& s) {
        // The resolution is fixed point with 16 fraction bits: 0x012C is 300 and the two bytes
        // after it are a zero fraction.
        resource(s, 1005, "ab", {0x01, 0x2C, 0x00, 0x00, 0, 1, 0, 0});  // 300 ppi; an odd name field
        // The angle is stored in whole degrees and reported in radians, so 90 is expected back as
        // about 1.5708.
        resource(s, 1037, "", {0, 0, 0, 90});
        // If the reader missed the pad byte after these three, it would look for the next
        // signature one byte early and lose the resources that follow.
        resource(s, 1234, "", {1, 2, 3});  // odd data, padded
        resource(s, 1075, "", versionedDescriptor(16, timeline));
        resource(s, 4000, "", {'8', 'B', 'I', 'M', 'n', 'o', 'p', 'e'});  // no "AnDs": ignored
        // This payload has the same "8BIM" start as the one in resource 4000 but the key "AnDs",
        // and it is the key that makes the reader take it. The second number, 16, is the
        // descriptor's version, as in versionedDescriptor.
        BigEndianDataStream plugin;
        append(plugin, "8BIMAnDs");
        plugin.write(uint32_t(0));
        plugin.write(uint32_t(16));
        timeline.write(plugin);
        resource(s, 4001, "", bytesOf(plugin));
    };
    ResultOrError<PSDInfo> r = read(doc.bytes());
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r.value().pixelPerInch, 300.0f);
    EXPECT_FLOAT_EQ(r.value().globalLightingAngle, 90.0f * 3.1415925f / 180.0f);
    EXPECT_EQ(r.value().timelineInfo, timeline);
    EXPECT_EQ(r.value().frameByFrameAnimationData, timeline);
    // The index is not the id minus 1000: 1005 gives 4, not 5. Id 1004 gives 94, one above the
    // index of 10000, so it does not share an index with the ids checked beside it.
    EXPECT_EQ(mapResourceId(1000), 0);
    EXPECT_EQ(mapResourceId(1005), 4);
    EXPECT_EQ(mapResourceId(10000), 93);
    EXPECT_EQ(mapResourceId(1004), 94);

    // A timeline descriptor of version 17 fails the whole read.
    TestDocument bad = doc;
    // The copy gets its own callback, so the good document keeps its resources. An unknown id is
    // skipped, but a known id with a version it cannot read ends the read.
    bad.resources = [&](BigEndianDataStream& s) { resource(s, 1075, "", versionedDescriptor(17, timeline)); };
    EXPECT_EQ(errorOf(bad.bytes()), ErrorCode::unsupportedFileType);

    // Version info without real merged data: the merged image is never read.
    TestDocument flat = plain;
    flat.resources = [&](BigEndianDataStream& s) {
        BigEndianDataStream v;
        v.write(uint32_t(1));
        // This zero byte is the flag that says no real merged data is present. The twelve merged
        // bytes are still in the document, so the empty layer list below comes from the flag and
        // not from missing pixels.
        v.write(uint8_t(0));
        writeUnicodeString(v, "w", false);
        writeUnicodeString(v, "r", false);
        v.write(uint32_t(1));
        resource(s, 1057, "", bytesOf(v));
    };
    ResultOrError<PSDInfo> noMerged = read(flat.bytes());
    ASSERT_TRUE(noMerged);
    EXPECT_FALSE(noMerged.value().hasMergedImageData);
    EXPECT_FALSE(noMerged.value().imageData);
    EXPECT_TRUE(noMerged.value().layers.empty());

    // A merged compression of 4 leaves the image data absent.
    TestDocument unknown = plain;
    // The read still succeeds here, whereas the same code on a layer's channel ends it with
    // unsupportedCompression.
    unknown.mergedCompression = 4;
    ResultOrError<PSDInfo> four = read(unknown.bytes());
    ASSERT_TRUE(four);
    EXPECT_FALSE(four.value().imageData);
}

// The block is written later, when the document is serialised, so the callback keeps its own
// string and bytes. Capturing the string_view itself could leave it pointing at text that is
// already gone.
TestLayer layerWithBlock(std::string_view key, const Bytes& data, const std::string& name = "L") {
    TestLayer l;
    l.name = name;
    l.blocks = [key = std::string(key), data](BigEndianDataStream& s) { writeBlock(s, key, data); };
    return l;
}

TEST(PSDReader, RecordsKeepTheirFlagsNamesAndGroups) {
    TestDocument doc;
    TestLayer hidden;
    // Bit 1 of the flags hides the layer.
    hidden.flags = 0x02;
    hidden.opacity = 128;
    hidden.clipping = 2;
    // With its length byte this name fills four bytes exactly, while "abcd" needs five and is
    // padded to eight. Using both checks that the reader finds what follows the name in either
    // case.
    hidden.name = "abc";
    TestLayer irrelevant;
    // Bits 3 and 4 together. Bit 3 says that bit 4 is meaningful, so bit 4 counts only with it;
    // 0x11 below sets bit 4 without bit 3, plus bit 0, which locks transparency.
    irrelevant.flags = 0x18;
    irrelevant.name = "abcd";
    irrelevant.clipping = 1;
    TestLayer onlyBit4;
    onlyBit4.flags = 0x11;
    // Records run from the bottom of the stack upwards, so a group's end marker (type 3) comes
    // before its folder (type 1 open, type 2 closed). The ends at 0 and 1 are both waiting when
    // the closed folder at 3 arrives: it takes the latest, 1, and the open folder at 6 is left
    // with 0.
    doc.layers = {
        layerWithBlock("lsct", sectionDivider(3), "</end>"),
        layerWithBlock("lsct", sectionDivider(3), "</inner end>"),
        hidden,
        layerWithBlock("lsct", sectionDivider(2), "inner"),
        irrelevant,
        onlyBit4,
        layerWithBlock("lsct", sectionDivider(1), "outer"),
        layerWithBlock("levl", {0, 0}),
        layerWithBlock("lspf", {0x80, 0, 0, 0}),
        layerWithBlock("lspf", {0, 0, 0, 5}),
        layerWithBlock("iOpa", {0}),
        layerWithBlock("luni", {0, 0, 0, 2, 0, 'U', 0, 'n'}),
    };
    doc.layerCountSign = -1;  // a negative count reads as many records
    ResultOrError<PSDInfo> r = read(doc.bytes());
    ASSERT_TRUE(r) << r.error().message;
    const std::vector<LayerRecord>& layers = r.value().layers;
    ASSERT_EQ(layers.size(), 12u);
    EXPECT_TRUE(layers[0].type.is<PSDLayerType::FolderEnd>());
    ASSERT_TRUE(layers[3].type.is<PSDLayerType::Folder>());
    EXPECT_FALSE(std::get<PSDLayerType::Folder>(layers[3].type.value).open);
    EXPECT_EQ(layers[3].correspondingFolderCloseDividerLayerIndex, 1) << "the innermost pair first";
    EXPECT_TRUE(std::get<PSDLayerType::Folder>(layers[6].type.value).open);
    EXPECT_EQ(layers[6].correspondingFolderCloseDividerLayerIndex, 0);

    EXPECT_FALSE(layers[2].visible);
    // The opacity byte is scaled by 255: 128 / 255 = 0.50196.
    EXPECT_NEAR(layers[2].opacity, 0.50196f, 1e-5f);
    EXPECT_FALSE(layers[2].clipping) << "only the byte 1 clips";
    EXPECT_EQ(layers[2].name, "abc");
    EXPECT_TRUE(layers[4].pixelDataIsIrrelevantToAppearance);
    EXPECT_TRUE(layers[4].clipping);
    EXPECT_EQ(layers[4].name, "abcd");
    EXPECT_FALSE(layers[5].pixelDataIsIrrelevantToAppearance);
    EXPECT_TRUE(layers[5].alphaLock);
    EXPECT_TRUE(layers[7].isAdjustmentLayer);
    // An adjustment block sets the flag on the layer and is also kept in the list of additional
    // blocks, under the kind for unparsed ones.
    ASSERT_EQ(layers[7].additionalLayerInfo.size(), 1u);
    EXPECT_EQ(layers[7].additionalLayerInfo[0].kind, AdditionalLayerInfo::Kind::other);
    EXPECT_FALSE(layers[8].locked || layers[8].alphaLock) << "bit 31 alone";
    // The value 5 sets bits 0 and 2, and both locks must follow from it.
    EXPECT_TRUE(layers[9].locked && layers[9].alphaLock);
    EXPECT_EQ(layers[10].fillOpacity, 0.0f);
    // The Unicode name in the block, a count of 2 and then two 16-bit units, replaces the "L" of
    // the record.
    EXPECT_EQ(layers[11].name, "Un");
}

// A folder's blend mode is the key of its section divider when the divider carries one (other
// writers keep a pass-through folder's mode there and "norm" in its record), else its record's.
TEST(PSDReader, AFoldersDividerKeyIsItsBlendMode) {
    // Writes a divider of 4 bytes, or of 12 when a key is given: the type, the signature and the
    // blend key. The reader has to tell the two forms apart by the length of the block.
    const auto divider = [](uint32_t type, const char* key) {
        BigEndianDataStream s;
        s.write(type);
        if (key) {
            append(s, "8BIM");
            append(s, key);
        }
        return bytesOf(s);
    };
    struct Case {
        const char* label;
        const char* recordKey;
        const char* dividerKey;  // null: a divider of its type only
        uint32_t type;
        PSDBlendMode expected;
    };
    // The first three rows give the record and the divider different keys, so they show which one
    // wins. The row with "mul " in both would pass with either source.
    const Case cases[] = {
        {"a pass-through divider over a normal record", "norm", "pass", 1, PSDBlendMode::passThrough},
        {"a closed folder alike", "norm", "pass", 2, PSDBlendMode::passThrough},
        {"the divider's normal over a pass-through record", "pass", "norm", 1, PSDBlendMode::normal},
        {"both multiply", "mul ", "mul ", 1, PSDBlendMode::multiply},
        {"no key in the divider: the record's multiply", "mul ", nullptr, 1, PSDBlendMode::multiply},
        {"no key in the divider: the record's pass-through", "pass", nullptr, 2, PSDBlendMode::passThrough},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestDocument doc;
        // The end marker's divider carries "lite", a mode found nowhere else in the document. If
        // the reader applied that key to the marker or to the folder, one of the checks below
        // would show it.
        TestLayer end = layerWithBlock("lsct", divider(3, "lite"), "</end>");
        TestLayer inside;
        inside.blend = "scrn";
        TestLayer folder = layerWithBlock("lsct", divider(c.type, c.dividerKey), "G");
        folder.blend = c.recordKey;
        doc.layers = {end, inside, folder};
        ResultOrError<PSDInfo> r = read(doc.bytes());
        ASSERT_TRUE(r) << r.error().message;
        const std::vector<LayerRecord>& layers = r.value().layers;
        ASSERT_EQ(layers.size(), 3u);
        ASSERT_TRUE(layers[2].type.is<PSDLayerType::Folder>());
        EXPECT_EQ(layers[2].blendMode, c.expected);
        EXPECT_EQ(layers[1].blendMode, PSDBlendMode::screen) << "a layer keeps its record's key";
        EXPECT_EQ(layers[0].blendMode, PSDBlendMode::normal) << "the closing divider's key is not the folder's";
    }
}

TEST(PSDReader, MalformedRecordsAndBlocksFailTheRead) {
    struct Case {
        const char* what;
        std::vector<TestLayer> layers;
    };
    TestLayer badBlend;
    badBlend.blend = "mron";
    TestLayer inverted;
    // The read must refuse the record itself, since a negative width would otherwise go into the
    // size of each plane.
    inverted.right = -1;
    TestLayer badChannel;
    // A channel is given as its id, its compression and its payload.
    badChannel.channels = {{3, 0, {}}};
    // Each list holds one layer, so the refusal can only come from the flaw named beside it.
    const std::vector<Case> cases = {
        {"a group with no end before it", {layerWithBlock("lsct", sectionDivider(1))}},
        {"a divider type of 4", {layerWithBlock("lsct", sectionDivider(4))}},
        {"a blend key with no mode", {badBlend}},
        {"right before left", {inverted}},
        {"channel id 3", {badChannel}},
        {"hue version 1", {layerWithBlock("hue2", {0, 1, 0, 0, 0, 0, 0, 0, 0, 0})}},
        {"type tool of 94 bytes", {layerWithBlock("TySh", Bytes(94, 0))}},
        {"a solid colour of version 17", {layerWithBlock("SoCo", versionedDescriptor(17, Descriptor{}))}},
    };
    for (const Case& c : cases) {
        TestDocument doc;
        doc.layers = c.layers;
        EXPECT_EQ(errorOf(doc.bytes()), ErrorCode::unsupportedFileType) << c.what;
    }
    // A group end never closed is accepted; a "Patt" block is other; a placed layer whose
    // transform holds 7 numbers stays a pixel layer.
    Descriptor placed{"", "null", {{"Idnt", {std::string("id")}}, {"Trnf", {std::vector<DescriptorItem>(7, {1.0})}}}};
    BigEndianDataStream soLd;
    // The block's key is "SoLd", but its payload opens with "soLD" in different case. After that
    // come 4, the version 16 and the descriptor.
    append(soLd, "soLD");
    soLd.write(uint32_t(4));
    soLd.write(uint32_t(16));
    placed.write(soLd);
    TestDocument fine;
    fine.layers = {layerWithBlock("lsct", sectionDivider(3)), layerWithBlock("Patt", {1, 2, 3}),
                   layerWithBlock("SoLd", bytesOf(soLd))};
    ResultOrError<PSDInfo> r = read(fine.bytes());
    ASSERT_TRUE(r);
    EXPECT_EQ(r.value().layers[1].additionalLayerInfo[0].key, fourCC("Patt"));
    EXPECT_TRUE(r.value().layers[2].type.is<PSDLayerType::Raster>());
    // Eight numbers are four corners of x and y, and with them the layer becomes a placed one. The
    // block has to be written to a new stream, because the first already holds the bytes of the
    // seven-number descriptor.
    placed.data["Trnf"] = {std::vector<DescriptorItem>(8, {2.0})};
    BigEndianDataStream soLd8;
    append(soLd8, "soLD");
    soLd8.write(uint32_t(4));
    soLd8.write(uint32_t(16));
    placed.write(soLd8);
    fine.layers = {layerWithBlock("SoLd", bytesOf(soLd8))};
    ResultOrError<PSDInfo> eight = read(fine.bytes());
    ASSERT_TRUE(eight);
    ASSERT_TRUE(eight.value().layers[0].type.is<PSDLayerType::Placed>());
    EXPECT_EQ(std::get<PSDLayerType::Placed>(eight.value().layers[0].type.value).properties.id, "id");
}

TEST(PSDReader, MasksKeepTheirRectangleOrTheRealOne) {
    // The short mask is 16 bytes of rectangle, one of default colour, one of flags and two of
    // padding, 20 in all.
    BigEndianDataStream short20;
    for (int32_t v : {1, 2, 3, 4}) short20.write(v);
    short20.write(uint8_t(255));
    short20.write(uint8_t(0));
    short20.writePadding(2);
    BigEndianDataStream long36 = short20;
    // Cutting back to 18 drops the two padding bytes, because in the long form the real flags
    // start there. Flags, background and the second rectangle add 1 + 1 + 16 bytes, which makes
    // 36. Left at 20, the later fields would sit two bytes too far on.
    long36.data.resize(18);
    long36.write(uint8_t(0));        // real flags
    long36.write(uint8_t(0));        // real background
    for (int32_t v : {5, 6, 7, 8}) long36.write(v);
    long36.writePadding(36 - int64_t(long36.data.size()));
    TestDocument doc;
    TestLayer a, b;
    a.mask = bytesOf(short20);
    b.mask = bytesOf(long36);
    doc.layers = {a, b};
    ResultOrError<PSDInfo> r = read(doc.bytes());
    ASSERT_TRUE(r);
    ASSERT_TRUE(r.value().layers[0].mask && r.value().layers[1].mask);
    const LayerRecord::Mask& m20 = *r.value().layers[0].mask;
    EXPECT_EQ((std::array<int64_t, 4>{m20.top, m20.left, m20.bottom, m20.right}), (std::array<int64_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(m20.defaultColor, 255);
    const LayerRecord::Mask& m36 = *r.value().layers[1].mask;
    EXPECT_EQ((std::array<int64_t, 4>{m36.top, m36.left, m36.bottom, m36.right}), (std::array<int64_t, 4>{5, 6, 7, 8}));
    // The real background replaces the default colour along with the rectangle: 0 here, not the
    // 255 of the first part.
    EXPECT_EQ(m36.defaultColor, 0);
}

// The plane of the first channel of the only layer of a document with that channel.
std::optional<Bytes> planeOf(TestChannel channel, int32_t width, int32_t height, uint16_t depth = 8, uint16_t version = 1) {
    TestDocument doc;
    doc.version = version;
    doc.depth = depth;
    TestLayer l;
    l.right = width;
    l.bottom = height;
    l.channels = {channel};
    doc.layers = {l};
    ResultOrError<PSDInfo> r = read(doc.bytes());
    // ASSERT_TRUE returns without a value and would not compile in this function, so a failed read
    // is recorded here and handled on the next line.
    EXPECT_TRUE(r);
    if (!r) return std::nullopt;
    // An empty optional here means that the read succeeded and the channel has no data. A failed
    // read also returns nullopt, but with a test failure already recorded.
    return r.value().layers[0].channels[0].data->bytes;
}

// Compresses through files in a temporary directory, which is removed when the function returns,
// after the result has been copied into the vector.
Bytes zlib(const Bytes& raw) {
    const testing::TempDirectory dir;
    const auto in = dir.path() / "raw";
    const auto out = dir.path() / "z";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // python3 opens the file.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(raw.data()), std::streamsize(raw.size()));
    EXPECT_EQ(test::runShell("python3 -c 'import sys,zlib; open(sys.argv[2],\"wb\").write(zlib.compress(open(sys.argv[1],\"rb\").read()))' " +
                             test::shellQuoted(in.string()) + " " + test::shellQuoted(out.string())),
              0);
    std::ifstream file(out, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

TEST(PSDReader, ChannelPlanesDecodeInEveryCompression) {
    // Raw, and PackBits with the three kinds of header: -128 emits nothing, 1 copies two bytes,
    // -2 repeats one byte three times; a run crossing its row's count is completed.
    EXPECT_EQ(planeOf({0, 0, {1, 2, 3, 4}}, 2, 2), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(planeOf({0, 0, {1, 2, 3, 4, 5}}, 2, 2), (Bytes{1, 2, 3, 4})) << "never more than the plane";
    // The row counts are 3 and 2. The first row's three bytes are 0x80, 0x01 and 7, so the 8 lies
    // past its count but is still copied. Then 0xFE repeats 9 three times. The result is five
    // bytes for a plane of six, and it is not padded.
    EXPECT_EQ(planeOf({0, 1, {0, 3, 0, 2, 0x80, 0x01, 7, 8, 0xFE, 9}}, 3, 2), (Bytes{7, 8, 9, 9, 9}));
    // The counts are 1 and 2, four bytes each. 0xFF is -1 and repeats 5 twice, although its value
    // lies past the first row's count of 1; 0x00 then copies the single byte 6.
    EXPECT_EQ(planeOf({0, 1, {0, 0, 0, 1, 0, 0, 0, 2, 0xFF, 5, 0x00, 6}}, 2, 2, 8, 2), (Bytes{5, 5, 6}))
        << "four-byte row counts in a large document";
    // The longest literal run: header 127 copies 128 bytes, so the row count is 129 with the
    // header.
    Bytes copy128 = {0, 129, 127};
    for (int i = 0; i < 128; ++i) copy128.push_back(uint8_t(i));
    EXPECT_EQ(planeOf({0, 1, copy128}, 128, 1)->size(), 128u);
    // The longest repeat: 0x81 is -127 and gives 1 + 127 = 128 copies.
    EXPECT_EQ(planeOf({0, 1, {0, 2, 0x81, 4}}, 128, 1), Bytes(128, 4));

    // The raw and PackBits checks come first because they need no outside program; those below are
    // skipped when python3 is absent.
    if (test::runShell("command -v python3 >/dev/null") != 0) {
        PEMLARK_MISSING() << "python3 makes the zlib streams";
        return;
    }
    // Zip without and with prediction at 8, 16 and 32 bits (differences wrap).
    EXPECT_EQ(planeOf({0, 2, zlib({1, 2, 3, 4})}, 2, 2), (Bytes{1, 2, 3, 4}));
    // Each row starts afresh. The first gives 10, then 10 + 255 = 265, which wraps to 9; the
    // second gives 1, then 1 + 1 = 2.
    EXPECT_EQ(planeOf({0, 3, zlib({10, 0xFF, 1, 1})}, 2, 2), (Bytes{10, 9, 1, 2}));
    // Differences at 16 bits are added as whole big-endian samples: 0xFFFF + 0x0002 wraps to
    // 0x0001. Adding byte by byte would give 0xFF, 0x01 for the second sample.
    EXPECT_EQ(planeOf({0, 3, zlib({0xFF, 0xFF, 0x00, 0x02})}, 2, 1, 16), (Bytes{0xFF, 0xFF, 0x00, 0x01}));
    // At 32 bits the differences run over single bytes: 0x3F, then + 0x41 = 0x80, then + 0x80
    // wraps to 0x00, then + 0x00 stays 0x00.
    EXPECT_EQ(planeOf({0, 3, zlib({0x3F, 0x41, 0x80, 0x00})}, 1, 1, 32), (Bytes{0x3F, 0x80, 0x00, 0x00})) << "1.0f";
    // Two samples: the row's four byte planes interleave into big-endian floats.
    EXPECT_EQ(planeOf({0, 3, zlib({0x3F, 0x01, 0x40, 0x80, 0x00, 0x00, 0x00, 0x00})}, 2, 1, 32),
              (Bytes{0x3F, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}));
    // A broken stream leaves the channel without data and the read goes on.
    EXPECT_EQ(planeOf({0, 2, {1, 2, 3}}, 2, 2), std::nullopt);

    // An unknown compression and prediction at 24 bits end the read with their errors.
    TestDocument doc;
    TestLayer l;
    l.right = l.bottom = 2;
    l.channels = {{0, 4, {1, 2, 3, 4}}};
    doc.layers = {l};
    EXPECT_EQ(errorOf(doc.bytes()), Failure(ErrorCode::unsupportedCompression));
    doc.depth = 24;
    // Twelve bytes are four samples of three bytes and the stream itself is valid, so the depth is
    // what gets refused. The error carries it as 24.
    doc.layers[0].channels = {{0, 3, zlib(Bytes(12, 1))}};
    EXPECT_EQ(errorOf(doc.bytes()), Failure(ErrorCode::unsupportedBitDepth, 24));
}

TEST(PSDReader, AZeroAreaRecordSkipsItsChannelsAndAUserMaskNeedsMaskData) {
    TestDocument doc;
    TestLayer empty;
    empty.right = 0;
    // The record has no width but its channels still hold bytes in the document. The reader must
    // step over their stated lengths, or the next layer's channel would be read from the wrong
    // place.
    empty.channels = {{0, 0, {1, 2, 3}}, {1, 0, {4}}};
    TestLayer after;
    after.channels = {{0, 0, {9}}};
    doc.layers = {empty, after};
    ResultOrError<PSDInfo> r = read(doc.bytes());
    ASSERT_TRUE(r);
    EXPECT_FALSE(r.value().layers[0].channels[0].data->bytes) << "skipped";
    EXPECT_EQ(r.value().layers[1].channels[0].data->bytes, Bytes{9}) << "the next record's channel is found";

    TestLayer maskless;
    // Id -2 is the user mask, whose plane is sized by the mask's own rectangle. This record has no
    // mask data, so there is no size to decode with.
    maskless.channels = {{-2, 0, {1}}};
    doc.layers = {maskless};
    EXPECT_EQ(errorOf(doc.bytes()), ErrorCode::unsupportedFileType);
}

TEST(PSDReader, ImageModeReadsOnlyTheMergedImageNamedAfterTheFile) {
    TestDocument doc;
    doc.channels = 4;
    doc.merged = Bytes(16, 0);
    // Each byte holds its own index, so a plane shows where it was read from: the second of four
    // planes must be 4 to 7.
    for (size_t i = 0; i < 16; ++i) doc.merged[i] = uint8_t(i);
    // Two records are present, yet image mode must return one layer, so these must not reach the
    // result.
    doc.layers = {TestLayer{}, TestLayer{}};
    PSDImportOptions image;
    image.contentImportMode = PSDImportOptions::ContentImportMode::image;
    ResultOrError<PSDInfo> r = read(doc.bytes(), image, "Poster.psd");
    ASSERT_TRUE(r);
    ASSERT_EQ(r.value().layers.size(), 1u);
    EXPECT_EQ(r.value().layers[0].name, "Poster.psd");
    ASSERT_EQ(r.value().layers[0].channels.size(), 4u);
    EXPECT_EQ(r.value().layers[0].channels[3].id, LayerRecord::ChannelId::transparencyMask);
    EXPECT_EQ(r.value().layers[0].channels[1].data->bytes, (Bytes{4, 5, 6, 7}));

    // In layers mode the records are read and the merged image only referenced.
    ResultOrError<PSDInfo> layered = read(doc.bytes());
    ASSERT_TRUE(layered);
    EXPECT_EQ(layered.value().layers.size(), 2u);
    ASSERT_TRUE(layered.value().imageData);
    // The length covers the 16 sample bytes and not the compression code in front of them.
    EXPECT_EQ(layered.value().imageData->length, 16);

    // Raw merged data one byte short gives no merged channels.
    doc.layers.clear();
    doc.merged.pop_back();
    ResultOrError<PSDInfo> shortMerged = read(doc.bytes());
    ASSERT_TRUE(shortMerged);
    EXPECT_TRUE(shortMerged.value().layers[0].channels.empty());
}

TEST(PSDReader, CutAndOversizedDocumentsAreRefusedNeverRead) {
    TestDocument doc;
    TestLayer l;
    l.right = l.bottom = 2;
    // 0xFD is -3 and repeats its value four times, while a row here holds two samples. The decoder
    // therefore meets more output than the plane has room for, as well as the cuts made below.
    l.channels = {{0, 1, {0, 2, 0, 2, 0xFD, 1, 0xFD, 2}}, {-1, 0, {255, 255, 255, 255}}};
    l.blocks = [](BigEndianDataStream& s) {
        writeBlock(s, "luni", {0, 0, 0, 1, 0, 'x'});
        writeBlock(s, "lfx2", versionedDescriptor(0, Descriptor{}));
    };
    doc.layers = {layerWithBlock("lsct", sectionDivider(3)), l, layerWithBlock("lsct", sectionDivider(1))};
    doc.merged = Bytes(12, 1);
    const Bytes whole = doc.bytes();
    ASSERT_TRUE(read(whole));
    // Every length from zero up to one byte short is tried, so a cut falls inside each field,
    // count and payload. At zero the vector's data() may be null.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        // Each part is a separate allocation, so a read past its end leaves the buffer instead of
        // landing unnoticed in the rest of the whole document.
        const Bytes part(whole.begin(), whole.begin() + std::ptrdiff_t(cut));
        (void)read(part);  // an error or a document; the sanitizers watch the reads
    }

    // A layer of 300,000 x 300,000 is refused before a plane is made.
    TestDocument huge;
    TestLayer big;
    // At one byte a sample the plane would need 90,000,000,000 bytes, though the document supplies
    // one. The limit has to be checked on the dimensions before anything is allocated.
    big.right = big.bottom = 300000;
    big.channels = {{0, 0, {1}}};
    huge.layers = {big};
    EXPECT_EQ(errorOf(huge.bytes()), ErrorCode::pastLimit);
    // A large document's lengths of 2^62 lie past its end.
    TestDocument psb;
    psb.version = 2;
    Bytes psbBytes = psb.bytes();
    // With no layers and no merged bytes the document ends in an eight-byte section length and a
    // two-byte compression code. Stepping back ten bytes reaches the top byte of that length, and
    // 0x40 there makes it 2^62. The offset holds only while the document has nothing after the
    // code.
    const size_t sectionAt = psbBytes.size() - 2 - 8;
    psbBytes[sectionAt] = 0x40;
    EXPECT_EQ(errorOf(psbBytes), ErrorCode::unsupportedFileType);
}

TEST(PSDReader, FlatDocumentsWrittenByImageMagickReadBackTheirPixels) {
    if (test::runShell("command -v convert >/dev/null") != 0) {
        PEMLARK_MISSING() << "ImageMagick's convert writes the documents";
        return;
    }
    const testing::TempDirectory dir;
    struct Case {
        const char* what;
        const char* options;
        const char* file;
        int depth;
    };
    const std::vector<Case> cases = {
        {"8 bits, RLE", "-depth 8", "a.psd", 8},
        {"16 bits, RLE", "-depth 16", "b.psd", 16},
        {"8 bits, raw", "-depth 8 -compress none", "c.psd", 8},
        {"a large document", "-depth 8", "d.psb", 8},
    };
    for (const Case& c : cases) {
        const std::string path = (dir.path() / c.file).string();
        // The second conversion writes the pixels as bare interleaved RGB, with no header, for
        // comparison.
        const std::string rgba = (dir.path() / (std::string(c.file) + ".rgb")).string();
        // Ten by six opaque pixels of a gradient (a merged image with transparency is stored
        // matted, which ImageMagick undoes as it reads).
        ASSERT_EQ(test::runShell("convert -size 10x6 gradient:red-blue -alpha off " +
                                 std::string(c.options) + " " + test::shellQuoted(path) + " && convert " +
                                 test::shellQuoted(path + "[0]") + " -depth " + std::to_string(c.depth) + " rgb:" +
                                 test::shellQuoted(rgba)),
                  0)
            << c.what;
        std::ifstream file(path, std::ios::binary);
        const Bytes bytes{std::istreambuf_iterator<char>(file), {}};
        std::ifstream expectedFile(rgba, std::ios::binary);
        const Bytes expected{std::istreambuf_iterator<char>(expectedFile), {}};
        // The default name "doc.psd" is passed for the .psb file too, so the large format has to
        // be recognised from the header and not from the extension.
        ResultOrError<PSDInfo> r = read(bytes);
        ASSERT_TRUE(r) << c.what << ": " << r.error().message;
        const PSDInfo& info = r.value();
        EXPECT_EQ(info.width, 10);
        EXPECT_EQ(info.height, 6);
        EXPECT_EQ(info.bitsPerChannel, c.depth);
        ASSERT_TRUE(info.imageData) << c.what;
        // The merged image, planar, against ImageMagick's interleaved samples.
        const std::vector<LayerRecord::Channel> merged =
            readMergedImageData(info, info.imageData->compression, info.imageData->offset, info.imageData->length,
                                std::string(c.file).ends_with(".psb"));
        ASSERT_EQ(merged.size(), size_t(info.channelCount)) << c.what;
        const size_t sample = size_t(c.depth / 8);
        const size_t pixels = 60;
        ASSERT_EQ(merged.size(), 3u) << c.what;
        // Ten by six pixels of three samples make 180 bytes at 8 bits and 360 at 16. Checking both
        // sizes first keeps the loops below within their buffers.
        ASSERT_EQ(expected.size(), pixels * 3 * sample) << c.what;
        // Differences are counted so that a bad decode gives one failure with a total, not one for
        // each byte.
        int differing = 0;
        // The planar side steps by pixel within a channel, the reference by pixel and then
        // channel. At 16 bits, the low byte of green in pixel 2 is at 2 * 2 + 1 = 5 in its plane
        // and at (2 * 3 + 1) * 2 + 1 = 15 in the reference.
        for (size_t p = 0; p < pixels; ++p)
            for (size_t ch = 0; ch < merged.size(); ++ch)
                for (size_t b = 0; b < sample; ++b)
                    if ((*merged[ch].data->bytes)[p * sample + b] != expected[(p * 3 + ch) * sample + b]) ++differing;
        EXPECT_EQ(differing, 0) << c.what;
    }
}

}  // namespace
}  // namespace pemlark::psd
