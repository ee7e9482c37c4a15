// Action descriptors: the wire forms of their strings and items, what reading gives back for
// forms it accepts but never writes, round trips of every item kind, and hostile input.
#include "engine/io/psd/Descriptor.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/storage/StreamReader.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pemlark::psd {
namespace {

std::vector<uint8_t> descriptorTestBytes(const BigEndianDataStream& stream) {
    std::vector<uint8_t> out(stream.data.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(stream.data[i]);
    return out;
}

StreamReader descriptorTestReader(const std::vector<uint8_t>& bytes) {
    return StreamReader(BigEndianPointerStream(bytes.data(), int64_t(bytes.size())));
}

std::vector<uint8_t> keyStringBytes(std::string_view text) {
    BigEndianDataStream stream;
    writeKeyString(stream, text);
    return descriptorTestBytes(stream);
}

TEST(PSDDescriptor, KeyAndUnicodeStringsTakeTheirShortForms) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"Trnf", {0, 0, 0, 0, 'T', 'r', 'n', 'f'}},
        {"null", {0, 0, 0, 0, 'n', 'u', 'l', 'l'}},
        {"", {0, 0, 0, 0, 0, 0, 0, 0}},
        {"abc", {0, 0, 0, 3, 'a', 'b', 'c'}},
    };
    for (const Case& c : cases) EXPECT_EQ(keyStringBytes(c.text), c.bytes) << c.text;
    const std::vector<uint8_t> gridding = keyStringBytes("textGridding");
    ASSERT_EQ(gridding.size(), 16u);
    EXPECT_EQ(gridding[3], 12);

    // The empty key reads back as four U+0000 characters; ill-formed UTF-8 becomes U+FFFD.
    std::vector<uint8_t> empty = keyStringBytes("");
    StreamReader reader = descriptorTestReader(empty);
    EXPECT_EQ(readKeyString(reader), std::string(4, '\0'));
    const std::vector<uint8_t> bad = {0, 0, 0, 2, 0xC3, 'x'};
    StreamReader badReader = descriptorTestReader(bad);
    EXPECT_EQ(readKeyString(badReader), "\xEF\xBF\xBDx");

    // Unicode strings: a trailing zero unit is dropped unless it is the only unit; a lone low
    // surrogate is no string; characters beyond the basic plane travel as surrogate pairs.
    BigEndianDataStream unicode;
    writeUnicodeString(unicode, "A\xF0\x9F\x99\x82", true);
    const std::vector<uint8_t> written = descriptorTestBytes(unicode);
    EXPECT_EQ(written[3], 4) << "A, a surrogate pair and the terminator";
    StreamReader back = descriptorTestReader(written);
    EXPECT_EQ(readUnicodeString(back), "A\xF0\x9F\x99\x82");
    const std::vector<uint8_t> onlyZero = {0, 0, 0, 1, 0, 0};
    StreamReader zero = descriptorTestReader(onlyZero);
    EXPECT_EQ(readUnicodeString(zero), std::string(1, '\0'));
    const std::vector<uint8_t> lone = {0, 0, 0, 1, 0xDC, 0x00};
    StreamReader loneReader = descriptorTestReader(lone);
    EXPECT_FALSE(readUnicodeString(loneReader));
    const std::vector<uint8_t> shortString = {0, 0, 0, 3, 0, 'A'};
    StreamReader shortReader = descriptorTestReader(shortString);
    EXPECT_FALSE(readUnicodeString(shortReader));
}

Descriptor everyKind() {
    Descriptor nested{"Inner", "Nstd", {{"Vrsn", {int32_t(7)}}}};
    Descriptor d;
    d.name = "Name";
    d.classID = "textGridding";
    d.data["refr"] = {std::vector<DescriptorReferenceItem>{
        {DescriptorProperty{"p", "Lyr ", "Ordn"}},
        {DescriptorClass{"c", "Clss"}},
        {DescriptorEnumReference{"e", "Lyr ", "Ordn", "Trgt"}},
        {DescriptorOffset{"o", "Lyr ", -3}},
        {DescriptorIdentifier{-5}},
        {DescriptorIndex{9}},
        {DescriptorName{"layer"}},
    }};
    d.data["objc"] = {nested};
    d.data["list"] = {std::vector<DescriptorItem>{{1.5}, {std::string("two")}, {nested}, {std::vector<DescriptorItem>{}}}};
    d.data["doub"] = {0.25};
    d.data["untf"] = {UnitDouble{12.5, PSDUnitType::pixel}};
    d.data["unfl"] = {UnitFloat{0.5f, PSDUnitType::percent}};
    d.data["text"] = {std::string("t\xC3\xA9xt")};
    d.data["enum"] = {DescriptorEnumerated{"BlnM", "Nrml"}};
    d.data["long"] = {int32_t(-42)};
    d.data["comp"] = {int64_t(1) << 40};
    d.data["bool"] = {true};
    d.data["type"] = {DescriptorClass{"cls", "Rctn"}};
    d.data["alis"] = {DescriptorAlias{"/tmp/a.png"}};
    d.data["obar"] = {DescriptorObjectArray{16, "arr", "Pnt ", {{"Hrzn", fourCC("UntF"), PSDUnitType::pixel, {1, 2, 3}}}}};
    d.data["tdta"] = {DescriptorRawData{{0, 1, 2, 255}}};
    return d;
}

TEST(PSDDescriptor, EveryItemKindRoundTrips) {
    const Descriptor d = everyKind();
    ASSERT_EQ(d.data.size(), 15u);
    BigEndianDataStream stream;
    d.write(stream);
    const std::vector<uint8_t> bytes = descriptorTestBytes(stream);
    StreamReader reader = descriptorTestReader(bytes);
    const std::optional<Descriptor> back = readDescriptor(reader);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, d);
    EXPECT_EQ(reader.nextByte, int64_t(bytes.size()));

    // Every cut of the bytes is no descriptor, never a part of one.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        const std::vector<uint8_t> shorter(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        StreamReader r = descriptorTestReader(shorter);
        EXPECT_FALSE(readDescriptor(r)) << "cut at " << cut;
    }
}

TEST(PSDDescriptor, ReadFormsAreWrittenInTheirOneForm) {
    // A descriptor named by the empty text is written as one zero unit and reads back as U+0000.
    BigEndianDataStream empty;
    Descriptor{}.write(empty);
    const std::vector<uint8_t> emptyBytes = descriptorTestBytes(empty);
    EXPECT_EQ(std::vector<uint8_t>(emptyBytes.begin(), emptyBytes.begin() + 6), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0}));
    StreamReader emptyReader = descriptorTestReader(emptyBytes);
    EXPECT_EQ(readDescriptor(emptyReader)->name, std::string(1, '\0'));

    // "GlbO", "type" and a bool byte of 2 come back as "Objc", "GlbC" and 1; a repeated key keeps
    // the later item; "UnFl" takes 8 bytes after its code.
    BigEndianDataStream in;
    writeUnicodeString(in, "", false);
    writeKeyString(in, "null");
    in.write(uint32_t(5));
    writeKeyString(in, "glbo");
    in.write(fourCC("GlbO"));
    Descriptor{"", "Inner", {}}.write(in);
    writeKeyString(in, "type");
    in.write(fourCC("type"));
    writeUnicodeString(in, "", false);
    writeKeyString(in, "Clss");
    writeKeyString(in, "bool");
    in.write(fourCC("bool"));
    in.write(uint8_t(2));
    writeKeyString(in, "bool");
    in.write(fourCC("bool"));
    in.write(uint8_t(0));
    writeKeyString(in, "unfl");
    in.write(fourCC("UnFl"));
    in.write(uint32_t(PSDUnitType::angle));
    in.write(1.5f);
    const std::vector<uint8_t> inBytes = descriptorTestBytes(in);
    StreamReader reader = descriptorTestReader(inBytes);
    const std::optional<Descriptor> read = readDescriptor(reader);
    ASSERT_TRUE(read);
    EXPECT_EQ(reader.nextByte, int64_t(inBytes.size()));
    EXPECT_EQ(read->data.size(), 4u);
    EXPECT_EQ(*read->item("bool")->as<bool>(), false);
    EXPECT_EQ(*read->item("unfl")->as<UnitFloat>(), (UnitFloat{1.5f, PSDUnitType::angle}));
    BigEndianDataStream out;
    read->item("glbo")->write(out);
    read->item("type")->write(out);
    DescriptorItem{true}.write(out);
    const std::vector<uint8_t> outBytes = descriptorTestBytes(out);
    EXPECT_EQ(fourCCText(uint32_t(outBytes[0]) << 24 | uint32_t(outBytes[1]) << 16 | uint32_t(outBytes[2]) << 8 | outBytes[3]), "Objc");
    EXPECT_EQ(outBytes.back(), 1);

    // The writer's count is the map's; with a fixed order the items follow it exactly.
    Descriptor ordered{"", "Ordr", {{"b", {int32_t(2)}}, {"a", {int32_t(1)}}}, std::vector<std::string>{"b", "a"}};
    BigEndianDataStream orderedStream;
    ordered.write(orderedStream);
    const std::vector<uint8_t> o = descriptorTestBytes(orderedStream);
    const std::vector<uint8_t> firstKey(o.begin() + 6 + 8 + 4, o.begin() + 6 + 8 + 4 + 5);
    EXPECT_EQ(firstKey, (std::vector<uint8_t>{0, 0, 0, 1, 'b'}));
}

TEST(PSDDescriptor, BadOrHostileBytesAreNoDescriptor) {
    // An unknown type code deep in a list fails the outermost descriptor.
    Descriptor d{"", "null", {{"list", {std::vector<DescriptorItem>{{int32_t(1)}, {int32_t(2)}}}}}};
    BigEndianDataStream stream;
    d.write(stream);
    std::vector<uint8_t> bytes = descriptorTestBytes(stream);
    bytes[bytes.size() - 8] = 'X';  // the second element's "long"
    StreamReader reader = descriptorTestReader(bytes);
    EXPECT_FALSE(readDescriptor(reader));

    // 100,000 nested descriptors: refused past the nesting limit, the stack untouched.
    BigEndianDataStream deep;
    for (int i = 0; i < 100000; ++i) {
        writeUnicodeString(deep, "", false);
        writeKeyString(deep, "null");
        deep.write(uint32_t(1));
        writeKeyString(deep, "next");
        deep.write(fourCC("Objc"));
    }
    const std::vector<uint8_t> deepBytes = descriptorTestBytes(deep);
    StreamReader deepReader = descriptorTestReader(deepBytes);
    EXPECT_FALSE(readDescriptor(deepReader));

    // Counts far beyond the bytes: a list, an object array, raw data.
    for (const char* code : {"VlLs", "tdta", "obj "}) {
        BigEndianDataStream huge;
        writeUnicodeString(huge, "", false);
        writeKeyString(huge, "null");
        huge.write(uint32_t(1));
        writeKeyString(huge, "many");
        huge.write(fourCC(code));
        huge.write(uint32_t(0xFFFFFFFF));
        const std::vector<uint8_t> hugeBytes = descriptorTestBytes(huge);
        StreamReader hugeReader = descriptorTestReader(hugeBytes);
        EXPECT_FALSE(readDescriptor(hugeReader)) << code;
    }
}

}  // namespace
}  // namespace pemlark::psd
