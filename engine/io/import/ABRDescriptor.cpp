/*
 * Decodes the typed, keyed values of a descriptor from a stream, field by field in the order they
 * are stored. readDescriptor takes the name, class id and item count, then each item's key and
 * type code, and leaves the value to readItem, which calls back into readDescriptor or readList
 * for nested ones. The position of the shared reader is the only state between these calls, so
 * each must consume exactly the bytes of its own form. Items carry no common length field by which
 * one could be skipped, so an unknown kind ends the read. An error passes up through the callers
 * and the values gathered so far are dropped.
 */
#include "engine/io/import/ABRDescriptor.hpp"

#include "engine/storage/StreamReader.hpp"

#include <array>
#include <string>

namespace pemlark::abr {

Error packError(ErrorCode code) {
    switch (code) {
        case ErrorCode::invalid: return Error::invalid("brush pack: the structure or a size does not fit");
        case ErrorCode::unsupportedVersion: return Error::unsupportedVersion("brush pack: a version that is not read");
        case ErrorCode::unsupportedCompression:
            return Error(code, "brush pack: a channel neither raw nor run-length");
        case ErrorCode::imageFailed: return Error(code, "brush pack: an image could not be made, scaled or encoded");
        case ErrorCode::unsupportedColorMode: return Error(code, "brush pack: a pattern neither grayscale nor RGB");
        case ErrorCode::writeFailed: return Error(code, "brush pack: a texture file could not be written");
        // A code without a text of its own keeps that code and is named by toString, so the caller
        // can still tell it from invalid.
        default: return Error(code, "brush pack: " + std::string(toString(code)));
    }
}

// Defined here, where Item is complete: the variant holds maps and vectors of Item, so comparing
// two items recurses through nested ones. Both the kind held and its value must match, and a
// double that is NaN makes an item unequal even to itself.
bool Item::operator==(const Item& other) const { return value == other.value; }

namespace {

// Whether count more bytes lie between the position and the end of the source.
bool has(StreamReader& reader, int64_t count) {
    // The bytes left are found by subtraction, so a huge count cannot overflow a sum. At position
    // 90 of 100, a count of 10 passes and 12 fails; a negative count or a position outside the
    // source fails as well.
    return count >= 0 && reader.nextByte >= 0 && reader.nextByte <= reader.getByteCount() &&
           count <= reader.getByteCount() - reader.nextByte;
}

// Big-endian UTF-16 units as UTF-8; none when they are not well-formed.
std::optional<std::string> utf8FromUtf16(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Advances by whole units of two bytes; an odd byte at the end is ignored.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t c = char32_t(bytes[i] << 8 | bytes[i + 1]);
        // A low surrogate is valid only as the second half of a pair, and those are consumed
        // together with their first half below.
        if (c >= 0xDC00 && c <= 0xDFFF)
            return std::nullopt;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 3 >= bytes.size())
                return std::nullopt;
            const char32_t low = char32_t(bytes[i + 2] << 8 | bytes[i + 3]);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // Each half carries ten bits above the base 0x10000: D83D DE00 gives 0x10000 + (0x3D
            // << 10) + 0x200 = 0x1F600. The extra step of i passes over the second half, which
            // would otherwise be met alone and rejected.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        psd::appendUtf8(out, c);
    }
    return out;
}

// A UInt32 unit code and an 8-byte float.
Read<Item> readUnitFloat(StreamReader& reader) {
    // One check covers both fields, 4 bytes of unit code and 8 of value.
    if (!has(reader, 12))
        return failed<Item>(packError(ErrorCode::invalid));
    const auto unit = psdUnitTypeFromRaw(reader.readUI32());
    const double value = reader.readDouble();
    if (!unit)
        return failed<Item>(packError(ErrorCode::invalid));
    return {Item{UnitFloat{value, *unit}}, std::nullopt};
}

// The key and type code of the next item, or the error that ends the read.
struct ItemHead {
    std::string key;
    ItemType type = ItemType::unknown;
};
Read<ItemHead> readItemHead(StreamReader& reader) {
    auto key = readKey(reader);
    if (key.error)
        return failed<ItemHead>(*key.error);
    if (!has(reader, 4))
        return failed<ItemHead>(packError(ErrorCode::invalid));
    const ItemType type = itemType(reader.readUI32());
    if (type == ItemType::unknown)
        return failed<ItemHead>(packError(ErrorCode::invalid));
    return {ItemHead{std::move(*key.value), type}, std::nullopt};
}

// Stores value under key, or drops the key when no value came.
void store(Dictionary& data, std::string key, std::optional<Item> value) {
    // A key that occurs twice keeps its last value, since insert_or_assign overwrites where insert
    // would keep the first.
    if (value)
        data.insert_or_assign(std::move(key), std::move(*value));
    else
        data.erase(key);
}

// Each item takes at least 4 bytes: a count the bytes left cannot hold is damage.
bool countFits(StreamReader& reader, uint32_t count) { return has(reader, int64_t(count) * 4); }

}  // namespace

// Maps a raw code to its enumerator only when it is listed in KNOWN, so a cast never yields a
// value without a name. Every other code, 0 included, gives unknown, which callers treat as
// damage.
ItemType itemType(uint32_t code) {
    static constexpr std::array KNOWN = {ItemType::alias,      ItemType::boolean,   ItemType::text,
                                         ItemType::class_,     ItemType::descriptor, ItemType::enumerated,
                                         ItemType::double_,    ItemType::integer,   ItemType::list,
                                         ItemType::null,       ItemType::reference, ItemType::pattern,
                                         ItemType::unitFloat,  ItemType::rawData};
    for (const ItemType type : KNOWN)
        if (uint32_t(type) == code)
            return type;
    return ItemType::unknown;
}

Read<std::string> readKey(StreamReader& reader) {
    if (!has(reader, 4))
        return failed<std::string>(packError(ErrorCode::invalid));
    uint32_t length = reader.readUI32();
    // A stored length of 0 stands for a key of exactly four characters: 0 then "Dmtr" reads 4
    // bytes, while 11 then "sampledData" reads 11. The length is settled before the check below,
    // so that the short form is checked too.
    if (length == 0)
        length = 4;
    if (!has(reader, length))
        return failed<std::string>(packError(ErrorCode::invalid));
    return {reader.readString(length), std::nullopt};
}

Read<std::string> readUnicodeString(StreamReader& reader) {
    if (!has(reader, 4))
        return failed<std::string>(packError(ErrorCode::invalid));
    const uint32_t count = reader.readUI32();
    if (count == 0)
        return {std::string(), std::nullopt};
    // The units and the terminating zero unit, which is skipped unread.
    if (!has(reader, int64_t(count) * 2))
        return failed<std::string>(packError(ErrorCode::invalid));
    // The count includes the terminating unit: a count of 3 means 6 bytes, of which 4 are decoded
    // and the last 2 skipped. The count is at least 1 here, so count - 1 cannot wrap around.
    const auto text = utf8FromUtf16(reader.read(int64_t(count - 1) * 2));
    reader.skip(2);
    // Text that is not well-formed becomes an empty string, not an error: its bytes are already
    // consumed, so the reader stands at the next field and the rest can still be read.
    return {text.value_or(std::string()), std::nullopt};
}

// Reads the value that follows a type code already taken from the stream. The depth is that of the
// enclosing descriptor or list; it grows by one only for the two kinds that nest, and those test
// it against MAX_DEPTH themselves.
Read<Item> readItem(StreamReader& reader, ItemType type, int depth) {
    switch (type) {
    case ItemType::boolean:
        if (!has(reader, 1))
            return failed<Item>(packError(ErrorCode::invalid));
        return {Item{reader.readByte() != 0}, std::nullopt};
    case ItemType::text: {
        auto text = readUnicodeString(reader);
        if (text.error)
            return failed<Item>(*text.error);
        return {Item{std::move(*text.value)}, std::nullopt};
    }
    case ItemType::descriptor: {
        auto descriptor = readDescriptor(reader, depth + 1);
        if (descriptor.error)
            return failed<Item>(*descriptor.error);
        if (!descriptor.value)
            return {};
        // Only the items of a nested descriptor are kept; its name and class id were needed to get
        // past them and are dropped here.
        return {Item{std::move(descriptor.value->data)}, std::nullopt};
    }
    case ItemType::enumerated: {
        auto enumType = readKey(reader);
        if (enumType.error)
            return failed<Item>(*enumType.error);
        auto value = readKey(reader);
        if (value.error)
            return failed<Item>(*value.error);
        return {Item{EnumValue{std::move(*enumType.value), std::move(*value.value)}}, std::nullopt};
    }
    case ItemType::double_:
        if (!has(reader, 8))
            return failed<Item>(packError(ErrorCode::invalid));
        return {Item{reader.readDouble()}, std::nullopt};
    case ItemType::integer:
        if (!has(reader, 4))
            return failed<Item>(packError(ErrorCode::invalid));
        return {Item{reader.readI32()}, std::nullopt};
    case ItemType::list: {
        auto list = readList(reader, depth + 1);
        if (list.error)
            return failed<Item>(*list.error);
        return {Item{std::move(*list.value)}, std::nullopt};
    }
    case ItemType::unitFloat: return readUnitFloat(reader);
    case ItemType::rawData: {
        if (!has(reader, 4))
            return failed<Item>(packError(ErrorCode::invalid));
        const uint32_t length = reader.readUI32();
        // The length comes from the source itself, so it is checked before readData is asked for
        // that many bytes.
        if (!has(reader, length))
            return failed<Item>(packError(ErrorCode::invalid));
        auto bytes = reader.readData(length);
        return {Item{bytes ? std::move(*bytes) : RawData()}, std::nullopt};
    }
    // These codes are recognised but their values have no reader here. Since the size of such a
    // value is not known, the reader could not find the next item, and the read ends.
    case ItemType::alias:
    case ItemType::class_:
    case ItemType::null:
    case ItemType::reference:
    case ItemType::pattern:
    case ItemType::unknown: return failed<Item>(packError(ErrorCode::invalid));
    }
    return failed<Item>(packError(ErrorCode::invalid));
}

Read<List> readList(StreamReader& reader, int depth) {
    // The limit itself is still allowed: depth 32 is read and 33 fails, which bounds the recursion
    // whatever the source nests.
    if (depth > MAX_DEPTH || !has(reader, 4))
        return failed<List>(packError(ErrorCode::invalid));
    const uint32_t count = reader.readUI32();
    // Refuses a damaged count before the loop starts: a count of 1000 needs at least 4000 bytes
    // left.
    if (!countFits(reader, count))
        return failed<List>(packError(ErrorCode::invalid));
    List list;
    for (uint32_t i = 0; i < count; ++i) {
        if (!has(reader, 4))
            return failed<List>(packError(ErrorCode::invalid));
        const ItemType type = itemType(reader.readUI32());
        if (type == ItemType::unknown)
            return failed<List>(packError(ErrorCode::invalid));
        // The list's own depth is passed on unchanged, because readItem adds the one for a nested
        // value. List items have a type code but no key, unlike those of a descriptor.
        auto item = readItem(reader, type, depth);
        if (item.error)
            return failed<List>(*item.error);
        if (item.value)
            list.push_back(std::move(*item.value));
    }
    return {std::move(list), std::nullopt};
}

Read<Descriptor> readDescriptor(StreamReader& reader, int depth) {
    if (depth > MAX_DEPTH)
        return failed<Descriptor>(packError(ErrorCode::invalid));
    auto name = readUnicodeString(reader);
    if (name.error)
        return failed<Descriptor>(*name.error);
    auto classID = readKey(reader);
    if (classID.error)
        return failed<Descriptor>(*classID.error);
    if (!has(reader, 4))
        return failed<Descriptor>(packError(ErrorCode::invalid));
    const uint32_t count = reader.readUI32();
    if (!countFits(reader, count))
        return failed<Descriptor>(packError(ErrorCode::invalid));
    Descriptor descriptor{std::move(*name.value), std::move(*classID.value), {}};
    // The class id decides how the items are read, so it has to be known before the first of them.
    // Brush tips hold some keys whose form does not follow the type code; the depth stays the same
    // because these are still this descriptor's own items.
    if (descriptor.classID == "sampledBrush" || descriptor.classID == "computedBrush") {
        auto data = readBrushTipDescriptor(reader, count, depth);
        if (data.error)
            return failed<Descriptor>(*data.error);
        descriptor.data = std::move(*data.value);
        return {std::move(descriptor), std::nullopt};
    }
    for (uint32_t i = 0; i < count; ++i) {
        auto head = readItemHead(reader);
        if (head.error)
            return failed<Descriptor>(*head.error);
        auto item = readItem(reader, head.value->type, depth);
        if (item.error)
            return failed<Descriptor>(*item.error);
        store(descriptor.data, std::move(head.value->key), std::move(item.value));
    }
    return {std::move(descriptor), std::nullopt};
}

Read<Dictionary> readBrushTipDescriptor(StreamReader& reader, uint32_t itemCount, int depth) {
    // readDescriptor has checked this count already, but the function can also be called directly
    // with a count from elsewhere.
    if (!countFits(reader, itemCount))
        return failed<Dictionary>(packError(ErrorCode::invalid));
    Dictionary data;
    for (uint32_t i = 0; i < itemCount; ++i) {
        auto head = readItemHead(reader);
        if (head.error)
            return failed<Dictionary>(*head.error);
        std::string& key = head.value->key;
        // These keys have a fixed form whatever type code they carry.
        Read<Item> item;
        // The key outranks the type code here: a "Dmtr" marked as a plain double still takes 12
        // bytes, unit and value, not 8. Going by the code would leave the reader 4 bytes short and
        // misread everything after it.
        if (key == "Dmtr" || key == "Spcn") {
            item = readUnitFloat(reader);
        } else if (key == "sampledData") {
            auto text = readUnicodeString(reader);
            item = text.error ? failed<Item>(*text.error) : Read<Item>{Item{std::move(*text.value)}, std::nullopt};
        } else {
            item = readItem(reader, head.value->type, depth);
        }
        if (item.error)
            return failed<Dictionary>(*item.error);
        store(data, std::move(key), std::move(item.value));
    }
    return {std::move(data), std::nullopt};
}

}  // namespace pemlark::abr
