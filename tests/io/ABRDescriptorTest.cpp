// Brush-pack descriptors: the key and string forms, every item kind, the brush tip keys of fixed
// form, hostile counts, lengths and nesting, packs cut at every offset, and random trees written
// by the test and read back.
#include "engine/io/import/ABRDescriptor.hpp"
#include "engine/storage/StreamReader.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace pemlark::abr {
namespace {

// Writes the descriptor grammar the way a pack does.
class PackWriter {
public:
    PackWriter& u8(uint8_t v) { return put(v, 1); }
    PackWriter& u32(uint32_t v) { return put(v, 4); }
    PackWriter& code(const char* four) { return raw(std::string(four, 4)); }
    PackWriter& raw(const std::string& bytes) {
        for (const char c : bytes)
            out.data.push_back(std::byte(uint8_t(c)));
        return *this;
    }
    PackWriter& key(const std::string& text) {
        // A four-letter key goes out with length 0 and its four bytes, other keys with their real
        // length: "Brsh" takes 4 + 4 bytes, "sampledData" 4 + 11. An empty key would write length
        // 0 with nothing after it, the mark of a four-letter key, so callers must not pass one.
        u32(text.size() == 4 ? 0 : uint32_t(text.size()));
        return raw(text);
    }
    // ASCII text as UTF-16 with its terminating zero unit.
    PackWriter& unicode(const std::string& text) {
        // The count includes the terminator: "ok" writes 3 and then three two-byte units, and an
        // empty text writes 1 and a single zero unit.
        u32(uint32_t(text.size() + 1));
        for (const char c : text)
            put(uint8_t(c), 2);
        return put(0, 2);
    }
    PackWriter& dbl(double v) {
        out.write(v);
        return *this;
    }
    PackWriter& item(const Item& item) {
        std::visit([&](const auto& v) { body(v); }, item.value);
        return *this;
    }
    PackWriter& typed(const Item& value) {
        code(typeCode(value));
        return item(value);
    }
    PackWriter& descriptor(const std::string& classID, const Dictionary& data) {
        // The count comes from the dictionary itself, so it matches the entries that follow, each
        // as key, type code and value. The name is empty here; tests that need a name write the
        // fields by hand.
        unicode("").key(classID).u32(uint32_t(data.size()));
        for (const auto& [k, v] : data)
            key(k).typed(v);
        return *this;
    }
    StreamReader reader() const { return StreamReader(BigEndianDataStream(out.data)); }

    BigEndianDataStream out;

private:
    PackWriter& put(uint64_t v, int width) {
        // The most significant byte goes first, so put(0x0102, 2) appends 01 and then 02. Bits
        // above the given width are dropped.
        for (int i = width - 1; i >= 0; --i)
            out.data.push_back(std::byte(uint8_t(v >> (8 * i))));
        return *this;
    }
    static const char* typeCode(const Item& item) {
        // The table is indexed by the position of the alternative held in the variant, so its
        // order must follow the order of Item's alternatives. One added there needs a code here
        // and a body below.
        static const char* const CODES[] = {"bool", "long", "doub", "TEXT", "enum", "UntF", "Objc", "VlLs", "tdta"};
        return CODES[item.value.index()];
    }
    void body(bool v) { put(v ? 1 : 0, 1); }
    void body(int32_t v) { u32(uint32_t(v)); }
    void body(double v) { dbl(v); }
    void body(const std::string& v) { unicode(v); }
    void body(const EnumValue& v) { key(v.type).key(v.value); }
    // The enumerator's own number is written as the unit code, so the enum's values have to be the
    // 32-bit codes found in packs.
    void body(const UnitFloat& v) { u32(uint32_t(v.unit)).dbl(v.value); }
    // A Dictionary holds no name or class, so a nested one gets an empty name and the class
    // "null", and a comparison after reading sees its entries only.
    void body(const Dictionary& v) { descriptor("null", v); }
    void body(const List& v) {
        u32(uint32_t(v.size()));
        for (const Item& element : v)
            typed(element);
    }
    void body(const RawData& v) {
        u32(uint32_t(v.size()));
        out.write(std::span<const std::byte>(v));
    }
};

TEST(ABRDescriptor, KeysAndUnicodeStrings) {
    {
        PackWriter w;
        w.u32(0).raw("Brsh").u32(11).raw("sampledData");
        StreamReader r = w.reader();
        EXPECT_EQ(readKey(r).value, "Brsh");
        EXPECT_EQ(readKey(r).value, "sampledData");
        // 8 bytes for the first key and 15 for the second; a key that took too many or too few
        // would shift this.
        EXPECT_EQ(r.nextByte, 23);
    }
    {
        // Count 1 is the terminator alone: empty, and 6 bytes read.
        PackWriter w;
        w.u32(1).u32(0);
        StreamReader r = w.reader();
        const auto text = readUnicodeString(r);
        EXPECT_EQ(text.value, "");
        EXPECT_FALSE(text.error);
        EXPECT_EQ(r.nextByte, 6);
    }
    {
        // A lone low surrogate does not decode: empty, no error, read past all the same.
        PackWriter w;
        // The explicit length keeps the zero bytes, at which a plain literal would end. The second
        // string shows that the reader moved past all four bytes of the first even though it gave
        // no text.
        w.u32(2).raw(std::string("\xDC\x00\x00\x00", 4)).unicode("ok");
        StreamReader r = w.reader();
        EXPECT_EQ(readUnicodeString(r).value, "");
        EXPECT_EQ(readUnicodeString(r).value, "ok");
    }
    {
        // A surrogate pair becomes one four-byte character.
        PackWriter w;
        // The count is in units, not characters: D83D and DE00 together make U+1F600, and the
        // third unit is the terminator.
        w.u32(3).raw(std::string("\xD8\x3D\xDE\x00\x00\x00", 6));
        StreamReader r = w.reader();
        EXPECT_EQ(readUnicodeString(r).value, "\xF0\x9F\x98\x80");
    }
}

TEST(ABRDescriptor, ItemsByKind) {
    struct Case {
        const char* what;
        PackWriter bytes;  // a type code and its value
        std::optional<Item> expected;
        // Each row sets either a value or an error, and both are compared, so a failed read that
        // still hands out a value is caught.
        std::optional<ErrorCode> error;
    };
    auto bytes = [](auto build) {
        PackWriter w;
        build(w);
        return w;
    };
    // The boolean row stores 2, not 1, and still expects true. Known kinds that are not supported,
    // such as a reference or an alias, give the same error as the made-up zzzz.
    const std::vector<Case> cases = {
        {"a boolean", bytes([](PackWriter& w) { w.code("bool").raw("\x02"); }), Item{true}, {}},
        {"an integer", bytes([](PackWriter& w) { w.code("long").u32(uint32_t(-7)); }), Item{int32_t(-7)}, {}},
        {"a double", bytes([](PackWriter& w) { w.code("doub").dbl(0.5); }), Item{0.5}, {}},
        {"a unit float in percent", bytes([](PackWriter& w) { w.code("UntF").raw("#Prc").dbl(25); }),
         Item{UnitFloat{25, PSDUnitType::percent}}, {}},
        {"an unknown unit", bytes([](PackWriter& w) { w.code("UntF").raw("#Foo").dbl(25); }), {},
         ErrorCode::invalid},
        {"an enumeration", bytes([](PackWriter& w) { w.code("enum").key("BlnM").key("Mltp"); }),
         Item{EnumValue{"BlnM", "Mltp"}}, {}},
        {"raw data", bytes([](PackWriter& w) { w.code("tdta").u32(3).raw("abc"); }),
         Item{RawData{std::byte('a'), std::byte('b'), std::byte('c')}}, {}},
        {"a reference", bytes([](PackWriter& w) { w.code("obj ").u32(0); }), {}, ErrorCode::invalid},
        {"an alias", bytes([](PackWriter& w) { w.code("alis").u32(0); }), {}, ErrorCode::invalid},
        {"a class", bytes([](PackWriter& w) { w.code("type").u32(0); }), {}, ErrorCode::invalid},
        {"a null", bytes([](PackWriter& w) { w.code("null"); }), {}, ErrorCode::invalid},
        {"a pattern", bytes([](PackWriter& w) { w.code("Pat ").u32(0); }), {}, ErrorCode::invalid},
        {"an unknown kind", bytes([](PackWriter& w) { w.code("zzzz").u32(0); }), {}, ErrorCode::invalid},
        {"a list", bytes([](PackWriter& w) { w.code("VlLs").u32(2).code("long").u32(1).code("bool").u8(0); }),
         Item{List{Item{int32_t(1)}, Item{false}}}, {}},
        // Damage: lengths and counts past the bytes that are there.
        {"raw data past the end", bytes([](PackWriter& w) { w.code("tdta").u32(100).raw("abc"); }), {},
         ErrorCode::invalid},
        {"a list claiming four billion elements", bytes([](PackWriter& w) { w.code("VlLs").u32(0xFFFFFFFF); }), {},
         ErrorCode::invalid},
        {"a string claiming more units than there are", bytes([](PackWriter& w) { w.code("TEXT").u32(0x7FFFFFFF); }),
         {}, ErrorCode::invalid},
        {"an enumeration whose key runs past the end",
         bytes([](PackWriter& w) { w.code("enum").key("BlnM").u32(40).raw("Mltp"); }), {}, ErrorCode::invalid},
        {"an integer cut short", bytes([](PackWriter& w) { w.code("long").raw("\0\0"); }), {},
         ErrorCode::invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamReader r = c.bytes.reader();
        const ItemType type = itemType(r.readUI32());
        const auto read = readItem(r, type);
        EXPECT_EQ(codeOf(read.error), c.error);
        EXPECT_EQ(read.value, c.expected);
    }
}

TEST(ABRDescriptor, ALaterItemUnderTheSameKeyReplacesTheEarlier) {
    PackWriter w;
    w.unicode("preset").key("brushPreset").u32(3);
    w.key("Nm  ").code("TEXT").unicode("first");
    w.key("Dmtr").code("UntF").raw("#Pxl").dbl(12);
    w.key("Nm  ").code("TEXT").unicode("second");
    StreamReader r = w.reader();
    const auto read = readDescriptor(r);
    ASSERT_TRUE(read.value);
    EXPECT_EQ(read.value->name, "preset");
    EXPECT_EQ(read.value->classID, "brushPreset");
    EXPECT_EQ(read.value->data.size(), 2u);
    EXPECT_EQ(read.value->data.at("Nm  "), Item{std::string("second")});
}

TEST(ABRDescriptor, BrushTipKeysHaveAFixedFormWhateverTheirTypeCode) {
    PackWriter w;
    w.unicode("").key("computedBrush").u32(3);
    // This value is a unit and a double although its code says double. A reader that followed the
    // code would take #Pxl and half of the number as the value and lose its place for what
    // follows.
    w.key("Dmtr").code("doub").raw("#Pxl").dbl(30);
    w.key("sampledData").code("long").unicode("tip-1");
    w.key("Hrdn").code("UntF").raw("#Prc").dbl(80);
    StreamReader r = w.reader();
    const auto read = readDescriptor(r);
    ASSERT_TRUE(read.value) << read.error->message;
    const Dictionary expected = {{"Dmtr", Item{UnitFloat{30, PSDUnitType::pixel}}},
                                 {"sampledData", Item{std::string("tip-1")}},
                                 {"Hrdn", Item{UnitFloat{80, PSDUnitType::percent}}}};
    EXPECT_EQ(read.value->data, expected);

    // The type code must still be a known one.
    PackWriter bad;
    bad.unicode("").key("sampledBrush").u32(1).key("Dmtr").code("zzzz").raw("#Pxl").dbl(30);
    StreamReader badReader = bad.reader();
    EXPECT_EQ(codeOf(readDescriptor(badReader).error), ErrorCode::invalid);
}

TEST(ABRDescriptor, NestingEndsAtTheLimit) {
    auto nested = [](int depth) {
        Item item{int32_t(1)};
        // Each turn wraps the item in one more list, so depth 2 gives a list in a list around the
        // integer 1.
        for (int i = 0; i < depth; ++i)
            item = Item{List{item}};
        PackWriter w;
        w.typed(item);
        return w;
    };
    for (const auto& [depth, fits] : std::vector<std::pair<int, bool>>{{MAX_DEPTH, true}, {MAX_DEPTH + 1, false}}) {
        SCOPED_TRACE(depth);
        StreamReader r = nested(depth).reader();
        const ItemType type = itemType(r.readUI32());
        const auto read = readItem(r, type);
        EXPECT_EQ(read.value.has_value(), fits);
        EXPECT_EQ(read.error.has_value(), !fits);
    }
}

// Random trees of every kind the reader gives back.
Item randomItem(std::mt19937& rng, int depth) {
    // At depth 4 the kinds stop at 5, which leaves out dictionaries, lists and raw data, so the
    // recursion ends.
    std::uniform_int_distribution<int> kind(0, depth < 4 ? 8 : 5);
    std::uniform_int_distribution<int> small(0, 4);
    auto text = [&] {
        std::string s;
        for (int n = small(rng); n > 0; --n)
            s += char('a' + rng() % 26);
        return s;
    };
    switch (kind(rng)) {
    case 0: return Item{bool(rng() & 1)};
    case 1: return Item{int32_t(rng())};
    // Dividing a 32-bit integer by 64 is exact in a double and cannot give a NaN, which would not
    // compare equal to itself after reading.
    case 2: return Item{double(int32_t(rng())) / 64};
    case 3: return Item{text()};
    case 4: return Item{EnumValue{"t" + text(), "v" + text()}};  // a key is never empty
    case 5: return Item{UnitFloat{double(rng() % 1000), PSDUnitType::distance}};
    case 6: {
        Dictionary d;
        // Texts can repeat, so the dictionary may end up with fewer than n entries. The suffix
        // keeps a key from being empty, and lower-case keys of at most five letters never meet
        // Dmtr, Hrdn or sampledData, whose values have a fixed form.
        for (int n = small(rng); n > 0; --n)
            d.insert_or_assign(text() + "k", randomItem(rng, depth + 1));
        return Item{d};
    }
    case 7: {
        List l;
        for (int n = small(rng); n > 0; --n)
            l.push_back(randomItem(rng, depth + 1));
        return Item{l};
    }
    default: {
        RawData raw(size_t(small(rng)));
        for (auto& b : raw)
            b = std::byte(rng());
        return Item{raw};
    }
    }
}

TEST(ABRDescriptor, RandomTreesReadBackEqualAndCutTreesFailCleanly) {
    std::mt19937 rng(80124);
    for (int round = 0; round < 200; ++round) {
        Dictionary data;
        // There are one to five entries with distinct keys, key1 to key5, each four characters
        // long and so stored with length 0.
        for (int n = 1 + int(rng() % 5); n > 0; --n)
            data.insert_or_assign("key" + std::to_string(n), randomItem(rng, 0));
        PackWriter w;
        w.descriptor("brushPreset", data);
        StreamReader r = w.reader();
        const auto read = readDescriptor(r);
        ASSERT_TRUE(read.value) << "round " << round << " error " << (read.error ? read.error->message : "");
        EXPECT_EQ(read.value->data, data) << "round " << round;
        EXPECT_EQ(r.nextByte, int64_t(w.out.data.size()));
        // Cutting repeats the read once per byte, so the cost grows with the square of the size;
        // rounds 0, 20, 40 and so on, ten in all, go through it.
        if (round % 20 != 0)
            continue;
        // Every cut of the bytes is an error, never a crash or a partial tree.
        for (size_t cut = 0; cut < w.out.data.size(); ++cut) {
            // The reader gets the first cut bytes. The full length is left out of the loop because
            // that read would succeed.
            StreamReader cutReader(BigEndianDataStream(
                std::vector<std::byte>(w.out.data.begin(), w.out.data.begin() + std::ptrdiff_t(cut))));
            const auto partial = readDescriptor(cutReader);
            EXPECT_FALSE(partial.value) << "cut at " << cut;
            EXPECT_EQ(codeOf(partial.error), ErrorCode::invalid) << "cut at " << cut;
        }
    }
}

}  // namespace
}  // namespace pemlark::abr
