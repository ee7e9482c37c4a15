/*
 * Reads action descriptors from a StreamReader and writes them to a BigEndianDataStream in the
 * matching layout. A DescriptorReading carries the stream position and nesting depth through the
 * recursion: descriptor() reads a key and asks item() for the value, item() reads the four-byte
 * type code, and payload() picks the reader for that code, which may lead back to descriptor() or
 * list(). A failure travels up as an empty optional and leaves the position where reading stopped.
 * Writing mirrors this: DescriptorItem::write() derives the type code from the variant's current
 * alternative and calls Descriptor::write() again for nested values.
 */
#include "engine/io/psd/Descriptor.hpp"

#include "engine/io/psd/PSDStrings.hpp"
#include "engine/storage/StreamReader.hpp"

#include <algorithm>
#include <span>

namespace pemlark {

// Checks a raw unit code against the known enumerators. The enum has a fixed underlying type, so
// casting an unknown number is well defined and simply matches no case. There is no default, which
// lets the compiler warn when a new enumerator is missing here.
std::optional<PSDUnitType> psdUnitTypeFromRaw(uint32_t raw) {
    switch (PSDUnitType(raw)) {
        case PSDUnitType::angle:
        case PSDUnitType::density:
        case PSDUnitType::distance:
        case PSDUnitType::none:
        case PSDUnitType::percent:
        case PSDUnitType::pixel:
        case PSDUnitType::points:
        case PSDUnitType::millimeters:
            return PSDUnitType(raw);
    }
    return std::nullopt;
}

namespace psd {
namespace {

// The readers of one nesting level; depth counts the descriptors, lists and references above.
struct DescriptorReading {
    // A reference, so that nested reads move one shared position.
    StreamReader& reader;
    int depth = 0;

    std::optional<Descriptor> descriptor();
    std::optional<DescriptorItem> item();
    std::optional<DescriptorItem> payload(uint32_t type);
    std::optional<std::vector<DescriptorItem>> list();
    std::optional<std::vector<DescriptorReferenceItem>> reference();
};

// Increases the depth for the life of a nested read.
struct Deeper {
    // Holds the caller's counter by reference and restores it in the destructor, so that the many
    // early returns of a failed read need no code of their own. Without the decrement, siblings
    // would count as nested and a long flat list would run into the limit.
    explicit Deeper(int& d) : depth(d) { ++depth; }
    ~Deeper() { --depth; }
    // A copy would decrease the counter a second time when it is destroyed.
    Deeper(const Deeper&) = delete;
    Deeper& operator=(const Deeper&) = delete;
    int& depth;
};

// Reads the name, the class id, a 32-bit item count and then that many pairs of key and item. One
// bad item fails the whole descriptor, since the start of the next key is known only once the item
// before it has been read to its end.
std::optional<Descriptor> DescriptorReading::descriptor() {
    // Tested before the level is entered: the outermost descriptor runs at depth 0 and the last
    // one allowed at depth 31, which makes 32 levels. Lists draw on the same budget, so a
    // descriptor in a list in a descriptor uses three. This bounds the call stack on deeply nested
    // input.
    if (depth >= MAX_DESCRIPTOR_DEPTH) return std::nullopt;
    const Deeper deeper(depth);
    Descriptor out;
    std::optional<std::string> name = readUnicodeString(reader);
    if (!name) return std::nullopt;
    std::optional<std::string> classID = readKeyString(reader);
    if (!classID) return std::nullopt;
    out.name = std::move(*name);
    out.classID = std::move(*classID);
    if (!hasBytes(reader, 4)) return std::nullopt;
    const uint32_t count = reader.readUI32();
    // The count is not used to set memory aside; a count larger than the data ends at the first
    // key or item that cannot be read.
    for (uint32_t i = 0; i < count; ++i) {
        std::optional<std::string> key = readKeyString(reader);
        if (!key) return std::nullopt;
        std::optional<DescriptorItem> value = item();
        if (!value) return std::nullopt;
        // When a key occurs twice the later item replaces the earlier one, so data can hold fewer
        // entries than the count said. The map sorts by key, so the order in the stream is not
        // kept.
        out.data.insert_or_assign(std::move(*key), std::move(*value));
    }
    return out;
}

// Reads the type code that stands before a value. A descriptor has read the key by then; list
// elements have none and start here directly.
std::optional<DescriptorItem> DescriptorReading::item() {
    if (!hasBytes(reader, 4)) return std::nullopt;
    return payload(reader.readUI32());
}

// Reads the value that follows a type code already consumed. The C++ type handed to DescriptorItem
// selects the variant alternative, and that alternative later decides which code is written, so a
// value has to keep its exact type here.
std::optional<DescriptorItem> DescriptorReading::payload(uint32_t type) {
    // Turns the optional result of a reader into an optional item: empty stays empty, and a value
    // is moved into the alternative of its own type.
    const auto wrap = [](auto&& value) -> std::optional<DescriptorItem> {
        if (!value) return std::nullopt;
        return DescriptorItem{std::move(*value)};
    };
    switch (type) {
        case fourCC("TEXT"):
            return wrap(readUnicodeString(reader));
        // Eight bytes: a four-byte unit code and a four-byte float. The double form below needs
        // twelve, four for the unit and eight for the number. An unknown unit fails the item.
        case fourCC("UnFl"): {
            if (!hasBytes(reader, 8)) return std::nullopt;
            const std::optional<PSDUnitType> unit = psdUnitTypeFromRaw(reader.readUI32());
            if (!unit) return std::nullopt;
            return DescriptorItem{UnitFloat{reader.readFloat(), *unit}};
        }
        case fourCC("UntF"): {
            if (!hasBytes(reader, 12)) return std::nullopt;
            const std::optional<PSDUnitType> unit = psdUnitTypeFromRaw(reader.readUI32());
            if (!unit) return std::nullopt;
            return DescriptorItem{UnitDouble{reader.readDouble(), *unit}};
        }
        case fourCC("VlLs"):
            return wrap(list());
        case fourCC("ObAr"):
            return wrap(readDescriptorObjectArray(reader));
        // Both codes carry the same payload and give a Descriptor, so the distinction is lost: an
        // item read as GlbO is written as Objc. In the same way the two class codes below both
        // come back as GlbC.
        case fourCC("Objc"):
        case fourCC("GlbO"):
            return wrap(descriptor());
        case fourCC("GlbC"):
        case fourCC("type"): {
            std::optional<std::string> name = readUnicodeString(reader);
            if (!name) return std::nullopt;
            std::optional<std::string> classId = readKeyString(reader);
            if (!classId) return std::nullopt;
            return DescriptorItem{DescriptorClass{std::move(*name), std::move(*classId)}};
        }
        case fourCC("alis"):
            return wrap(readDescriptorAlias(reader));
        case fourCC("bool"):
            // Any byte other than zero counts as true and is written back as 1.
            if (!hasBytes(reader, 1)) return std::nullopt;
            return DescriptorItem{reader.readByte() != 0};
        case fourCC("comp"):
            if (!hasBytes(reader, 8)) return std::nullopt;
            return DescriptorItem{reader.readI64()};
        case fourCC("doub"):
            if (!hasBytes(reader, 8)) return std::nullopt;
            return DescriptorItem{reader.readDouble()};
        case fourCC("enum"):
            return wrap(readDescriptorEnumerated(reader));
        case fourCC("long"):
            if (!hasBytes(reader, 4)) return std::nullopt;
            return DescriptorItem{reader.readI32()};
        case fourCC("obj "):
            return wrap(reference());
        case fourCC("tdta"): {
            if (!hasBytes(reader, 4)) return std::nullopt;
            // The length is peeked and widened to 64 bits first, so that adding the four bytes of
            // the length field cannot wrap: 4294967295 gives 4294967299, which is then compared
            // with what is left. The field is skipped only once the field and its bytes are known
            // to be there.
            const int64_t count = reader.peekUI32();
            if (!hasBytes(reader, 4 + count)) return std::nullopt;
            reader.skip(4);
            return DescriptorItem{DescriptorRawData{reader.read(count)}};
        }
        // The code is followed by no general length field, so an unknown payload cannot be stepped
        // over and reading has to end.
        default:
            return std::nullopt;
    }
}

// Reads a 32-bit count and that many items without keys. It takes a nesting level just as a
// descriptor does, because elements may be lists again.
std::optional<std::vector<DescriptorItem>> DescriptorReading::list() {
    if (depth >= MAX_DESCRIPTOR_DEPTH || !hasBytes(reader, 4)) return std::nullopt;
    const Deeper deeper(depth);
    // The count is only a claim. With 100 bytes left after it, a count of 4000000000 reserves room
    // for 100 / 5 + 1 = 21 elements, and the loop then fails when the bytes run out. Five bytes is
    // the size of a bool: its code and one byte.
    const uint32_t count = reader.readUI32();
    std::vector<DescriptorItem> out;
    // Each element takes at least five bytes: no count can reserve more than the bytes allow.
    out.reserve(size_t(std::min<int64_t>(count, remainingBytes(reader) / 5 + 1)));
    for (uint32_t i = 0; i < count; ++i) {
        std::optional<DescriptorItem> element = item();
        if (!element) return std::nullopt;
        out.push_back(std::move(*element));
    }
    return out;
}

// Reads a count and that many entries, each a form code with its own fields. Entries hold strings
// and numbers but no items, so this does not recurse and leaves the depth unchanged.
std::optional<std::vector<DescriptorReferenceItem>> DescriptorReading::reference() {
    if (!hasBytes(reader, 4)) return std::nullopt;
    const uint32_t count = reader.readUI32();
    std::vector<DescriptorReferenceItem> out;
    for (uint32_t i = 0; i < count; ++i) {
        if (!hasBytes(reader, 4)) return std::nullopt;
        const uint32_t code = reader.readUI32();
        const auto unicode = [&] { return readUnicodeString(reader); };
        const auto key = [&] { return readKeyString(reader); };
        switch (code) {
            case fourCC("prop"): {
                // The strings are chained: once one is missing, those after it become empty
                // without touching the reader. Testing the last one therefore covers them all, and
                // the fields are read in stream order. The other forms with several strings work
                // the same way.
                auto name = unicode();
                auto classId = name ? key() : std::nullopt;
                auto property = classId ? key() : std::nullopt;
                if (!property) return std::nullopt;
                out.push_back({DescriptorProperty{std::move(*name), std::move(*classId), std::move(*property)}});
                break;
            }
            case fourCC("Clss"): {
                auto name = unicode();
                auto classId = name ? key() : std::nullopt;
                if (!classId) return std::nullopt;
                out.push_back({DescriptorClass{std::move(*name), std::move(*classId)}});
                break;
            }
            case fourCC("Enmr"): {
                auto name = unicode();
                auto classId = name ? key() : std::nullopt;
                auto typeId = classId ? key() : std::nullopt;
                auto value = typeId ? key() : std::nullopt;
                if (!value) return std::nullopt;
                out.push_back({DescriptorEnumReference{std::move(*name), std::move(*classId), std::move(*typeId),
                                                       std::move(*value)}});
                break;
            }
            case fourCC("rele"): {
                auto name = unicode();
                auto classId = name ? key() : std::nullopt;
                // The four bytes are checked here because the number is read while the entry is
                // being built, where a failure could no longer be reported.
                if (!classId || !hasBytes(reader, 4)) return std::nullopt;
                out.push_back({DescriptorOffset{std::move(*name), std::move(*classId), reader.readI32()}});
                break;
            }
            case fourCC("Idnt"):
                if (!hasBytes(reader, 4)) return std::nullopt;
                // The stream holds a signed 32-bit number, which is widened to the 64-bit field;
                // the writer narrows it again with clampedToInt32().
                out.push_back({DescriptorIdentifier{reader.readI32()}});
                break;
            case fourCC("indx"):
                if (!hasBytes(reader, 4)) return std::nullopt;
                out.push_back({DescriptorIndex{reader.readI32()}});
                break;
            case fourCC("name"): {
                auto name = unicode();
                if (!name) return std::nullopt;
                out.push_back({DescriptorName{std::move(*name)}});
                break;
            }
            // As with item codes, an unknown form has no known length, so the whole reference is
            // given up.
            default:
                return std::nullopt;
        }
    }
    return out;
}

// Uses the same fourCC() as the case labels of the readers, so both directions agree on the number
// behind a code.
void writeFourCC(BigEndianDataStream& stream, std::string_view code) { stream.write(fourCC(code)); }

// A value that travels as a signed 32-bit number, clamped into its range.
int32_t clampedToInt32(int64_t value) {
    // 3000000000 becomes 2147483647, where a plain cast would turn it into a negative number.
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// The key order takes part in the comparison. Two descriptors with equal items but a different
// fixedKeyOrder are unequal, and since reading sets no order, one written with an order does not
// equal its copy read back.
bool Descriptor::operator==(const Descriptor& other) const {
    return name == other.name && classID == other.classID && data == other.data && fixedKeyOrder == other.fixedKeyOrder;
}

// The pointer leads into data and stays valid while that entry remains there; adding other keys
// does not move it.
const DescriptorItem* Descriptor::item(const std::string& key) const {
    const auto it = data.find(key);
    return it == data.end() ? nullptr : &it->second;
}

// The depth starts at 0 in this and the next three functions. Nested reads therefore have to go
// through the methods of one DescriptorReading; calling these from inside a read would start the
// depth limit afresh.
std::optional<Descriptor> readDescriptor(StreamReader& reader) { return DescriptorReading{reader}.descriptor(); }

std::optional<DescriptorItem> readDescriptorItem(StreamReader& reader) { return DescriptorReading{reader}.item(); }

std::optional<std::vector<DescriptorItem>> readDescriptorList(StreamReader& reader) {
    return DescriptorReading{reader}.list();
}

std::optional<std::vector<DescriptorReferenceItem>> readDescriptorReference(StreamReader& reader) {
    return DescriptorReading{reader}.reference();
}

// Two key strings in a row, the type first and then the value. The type code has already been
// consumed by the caller.
std::optional<DescriptorEnumerated> readDescriptorEnumerated(StreamReader& reader) {
    std::optional<std::string> typeId = readKeyString(reader);
    if (!typeId) return std::nullopt;
    std::optional<std::string> value = readKeyString(reader);
    if (!value) return std::nullopt;
    return DescriptorEnumerated{std::move(*typeId), std::move(*value)};
}

// A 32-bit length and that many bytes, kept as they are in a string. As for raw data, the length
// is peeked and checked in 64 bits before anything is consumed.
std::optional<DescriptorAlias> readDescriptorAlias(StreamReader& reader) {
    if (!hasBytes(reader, 4)) return std::nullopt;
    const int64_t count = reader.peekUI32();
    if (!hasBytes(reader, 4 + count)) return std::nullopt;
    reader.skip(4);
    return DescriptorAlias{reader.readString(count)};
}

// Reads one column of an object array: key, number type, unit, count and values. The type is kept
// in the result so that the writer can put the same code back.
std::optional<DescriptorObjectArrayItem> readDescriptorObjectArrayItem(StreamReader& reader) {
    DescriptorObjectArrayItem out;
    std::optional<std::string> id = readKeyString(reader);
    if (!id || !hasBytes(reader, 4)) return std::nullopt;
    out.id = std::move(*id);
    out.type = reader.readUI32();
    if (out.type != fourCC("UntF") && out.type != fourCC("UnFl")) return std::nullopt;
    // Covers the unit and the count together, four bytes each.
    if (!hasBytes(reader, 8)) return std::nullopt;
    const std::optional<PSDUnitType> unit = psdUnitTypeFromRaw(reader.readUI32());
    if (!unit) return std::nullopt;
    out.unit = *unit;
    const int64_t count = reader.readUI32();
    // The count is held in 64 bits, so the product cannot wrap: the largest count, 4294967295,
    // asks for 34359738360 bytes. Passing this check before the resize keeps the vector within
    // what the stream can fill. Values take eight bytes for both number types.
    if (!hasBytes(reader, count * 8)) return std::nullopt;
    out.values.resize(size_t(count));
    for (double& value : out.values) value = reader.readDouble();
    return out;
}

// Reads the version, name, class id, a count and the columns. Columns hold numbers only and cannot
// nest, so no depth is needed and this can stand outside DescriptorReading.
std::optional<DescriptorObjectArray> readDescriptorObjectArray(StreamReader& reader) {
    DescriptorObjectArray out;
    if (!hasBytes(reader, 4)) return std::nullopt;
    out.version = reader.readUI32();
    std::optional<std::string> name = readUnicodeString(reader);
    if (!name) return std::nullopt;
    std::optional<std::string> classId = readKeyString(reader);
    if (!classId || !hasBytes(reader, 4)) return std::nullopt;
    out.name = std::move(*name);
    out.classId = std::move(*classId);
    const uint32_t count = reader.readUI32();
    for (uint32_t i = 0; i < count; ++i) {
        std::optional<DescriptorObjectArrayItem> item = readDescriptorObjectArrayItem(reader);
        if (!item) return std::nullopt;
        out.items.push_back(std::move(*item));
    }
    return out;
}

// Writes what descriptor() reads, in the same order. The count goes out before the items and comes
// from data, so exactly that many items have to follow; a fixedKeyOrder must therefore name each
// key of data once.
void Descriptor::write(BigEndianDataStream& stream) const {
    writeUnicodeString(stream, name, true);
    writeKeyString(stream, classID);
    stream.write(uint32_t(data.size()));
    const auto writeItem = [&](const std::string& key, const DescriptorItem& item) {
        writeKeyString(stream, key);
        item.write(stream);
    };
    // An order shorter than data would lose items, so it is ignored: two keys for three items give
    // the sorted order of the map. Names in a longer order that data does not have are passed
    // over.
    if (fixedKeyOrder && fixedKeyOrder->size() >= data.size()) {
        for (const std::string& key : *fixedKeyOrder)
            if (const DescriptorItem* found = item(key)) writeItem(key, *found);
    } else {
        for (const auto& [key, item] : data) writeItem(key, item);
    }
}

// The counterpart of payload(): the alternative held decides the code, and the fields follow in
// the order they are read. A new alternative needs a branch here, a case in payload() and an entry
// in Kind at the same index.
void DescriptorItem::write(BigEndianDataStream& stream) const {
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::vector<DescriptorReferenceItem>>) {
                writeFourCC(stream, "obj ");
                writeDescriptorReference(stream, v);
            } else if constexpr (std::is_same_v<V, Descriptor>) {
                writeFourCC(stream, "Objc");
                v.write(stream);
            } else if constexpr (std::is_same_v<V, std::vector<DescriptorItem>>) {
                writeFourCC(stream, "VlLs");
                writeDescriptorList(v, stream);
            } else if constexpr (std::is_same_v<V, double>) {
                writeFourCC(stream, "doub");
                stream.write(v);
            } else if constexpr (std::is_same_v<V, UnitDouble>) {
                writeFourCC(stream, "UntF");
                // The enumerators are the unit codes themselves, so the cast gives the number that
                // psdUnitTypeFromRaw() accepts.
                stream.write(uint32_t(v.unit));
                stream.write(v.value);
            } else if constexpr (std::is_same_v<V, UnitFloat>) {
                writeFourCC(stream, "UnFl");
                stream.write(uint32_t(v.unit));
                stream.write(v.value);
            } else if constexpr (std::is_same_v<V, std::string>) {
                writeFourCC(stream, "TEXT");
                writeUnicodeString(stream, v, true);
            } else if constexpr (std::is_same_v<V, DescriptorEnumerated>) {
                writeFourCC(stream, "enum");
                writeKeyString(stream, v.typeId);
                writeKeyString(stream, v.value);
            } else if constexpr (std::is_same_v<V, int32_t>) {
                // Chosen by type and not by size: a small int64_t still goes out as comp with
                // eight bytes, so the width survives a round trip.
                writeFourCC(stream, "long");
                stream.write(v);
            } else if constexpr (std::is_same_v<V, int64_t>) {
                writeFourCC(stream, "comp");
                stream.write(v);
            } else if constexpr (std::is_same_v<V, bool>) {
                writeFourCC(stream, "bool");
                stream.write(uint8_t(v ? 1 : 0));
            } else if constexpr (std::is_same_v<V, DescriptorClass>) {
                writeFourCC(stream, "GlbC");
                writeUnicodeString(stream, v.name, true);
                writeKeyString(stream, v.classId);
            } else if constexpr (std::is_same_v<V, DescriptorAlias>) {
                writeFourCC(stream, "alis");
                writeDescriptorAlias(stream, v);
            } else if constexpr (std::is_same_v<V, DescriptorObjectArray>) {
                writeFourCC(stream, "ObAr");
                writeDescriptorObjectArray(stream, v);
            } else {
                // The one alternative left is DescriptorRawData. Another type falling through to
                // here would not compile unless writeRawData() accepted it.
                writeFourCC(stream, "tdta");
                writeRawData(stream, v);
            }
        },
        value);
}

// The count and then full items with their codes, as list() expects. The caller writes the VlLs
// code.
void writeDescriptorList(const std::vector<DescriptorItem>& list, BigEndianDataStream& stream) {
    stream.write(uint32_t(list.size()));
    for (const DescriptorItem& item : list) item.write(stream);
}

// The count and then one form code with its fields per entry, matching the switch in
// DescriptorReading::reference(). The order of the strings matters, since nothing in the stream
// labels them.
void writeDescriptorReference(BigEndianDataStream& stream, const std::vector<DescriptorReferenceItem>& reference) {
    stream.write(uint32_t(reference.size()));
    for (const DescriptorReferenceItem& entry : reference) {
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, DescriptorProperty>) {
                    writeFourCC(stream, "prop");
                    writeUnicodeString(stream, v.name, true);
                    writeKeyString(stream, v.classId);
                    writeKeyString(stream, v.key);
                } else if constexpr (std::is_same_v<V, DescriptorClass>) {
                    writeFourCC(stream, "Clss");
                    writeUnicodeString(stream, v.name, true);
                    writeKeyString(stream, v.classId);
                } else if constexpr (std::is_same_v<V, DescriptorEnumReference>) {
                    writeFourCC(stream, "Enmr");
                    writeUnicodeString(stream, v.name, true);
                    writeKeyString(stream, v.classId);
                    writeKeyString(stream, v.typeId);
                    writeKeyString(stream, v.enumValue);
                } else if constexpr (std::is_same_v<V, DescriptorOffset>) {
                    writeFourCC(stream, "rele");
                    writeUnicodeString(stream, v.name, true);
                    writeKeyString(stream, v.classId);
                    stream.write(v.offset);
                } else if constexpr (std::is_same_v<V, DescriptorIdentifier>) {
                    writeFourCC(stream, "Idnt");
                    // The field is wider in memory than in the stream, so a number beyond 32 bits
                    // comes back as the nearest limit.
                    stream.write(clampedToInt32(v.value));
                } else if constexpr (std::is_same_v<V, DescriptorIndex>) {
                    writeFourCC(stream, "indx");
                    stream.write(clampedToInt32(v.value));
                } else {
                    writeFourCC(stream, "name");
                    writeUnicodeString(stream, v.text, true);
                }
            },
            entry.value);
    }
}

// The length counts the bytes of the string, with no terminator added, which is what
// readDescriptorAlias() takes back.
void writeDescriptorAlias(BigEndianDataStream& stream, const DescriptorAlias& alias) {
    stream.write(uint32_t(alias.text.size()));
    stream.write(std::as_bytes(std::span(alias.text.data(), alias.text.size())));
}

// Keeps the version and the column types as they were read. The values go out as doubles whatever
// the type says, in step with the eight bytes per value that the reader takes.
void writeDescriptorObjectArray(BigEndianDataStream& stream, const DescriptorObjectArray& array) {
    stream.write(array.version);
    writeUnicodeString(stream, array.name, true);
    writeKeyString(stream, array.classId);
    stream.write(uint32_t(array.items.size()));
    for (const DescriptorObjectArrayItem& item : array.items) {
        writeKeyString(stream, item.id);
        stream.write(item.type);
        stream.write(uint32_t(item.unit));
        stream.write(uint32_t(item.values.size()));
        for (const double value : item.values) stream.write(value);
    }
}

// The length field and the bytes, without padding; the tdta case of payload() reads them back.
void writeRawData(BigEndianDataStream& stream, const DescriptorRawData& data) {
    stream.write(uint32_t(data.bytes.size()));
    stream.write(std::as_bytes(std::span(data.bytes)));
}

}  // namespace psd
}  // namespace pemlark
