#pragma once
// Action descriptors: a class id and keyed items (numbers, units, text, enumerations, classes,
// references, nested descriptors, lists, object arrays, raw bytes), with their wire form read
// and written. Every reader of a layered image document goes through these types.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pemlark {
class StreamReader;
class BigEndianDataStream;

enum class PSDUnitType : uint32_t {
    angle = 0x23416E67,        // "#Ang"
    density = 0x2352736C,      // "#Rsl"
    distance = 0x23526C74,     // "#Rlt"
    none = 0x234E6E65,         // "#Nne"
    percent = 0x23507263,      // "#Prc"
    pixel = 0x2350786C,        // "#Pxl"
    points = 0x23506E74,       // "#Pnt"
    millimeters = 0x234D6C6D,  // "#Mlm"
};
[[nodiscard]] std::optional<PSDUnitType> psdUnitTypeFromRaw(uint32_t raw);

namespace psd {

struct DescriptorItem;

struct Descriptor {
    std::string name;
    std::string classID;
    std::map<std::string, DescriptorItem> data;
    // The order the writer emits the items in; every key of data once. Never set by the reader.
    std::optional<std::vector<std::string>> fixedKeyOrder;

    bool operator==(const Descriptor& other) const;
    // The item under key, or nothing.
    [[nodiscard]] const DescriptorItem* item(const std::string& key) const;
    // Without the version, which belongs to the enclosing block.
    void write(BigEndianDataStream& stream) const;
};

struct UnitDouble {
    double value = 0;
    PSDUnitType unit = PSDUnitType::none;
    bool operator==(const UnitDouble&) const = default;
};
struct UnitFloat {
    float value = 0;
    PSDUnitType unit = PSDUnitType::none;
    bool operator==(const UnitFloat&) const = default;
};
struct DescriptorEnumerated {
    std::string typeId;
    std::string value;
    bool operator==(const DescriptorEnumerated&) const = default;
};
struct DescriptorClass {
    std::string name;
    std::string classId;
    bool operator==(const DescriptorClass&) const = default;
};
struct DescriptorAlias {
    std::string text;
    bool operator==(const DescriptorAlias&) const = default;
};
struct DescriptorRawData {
    std::vector<uint8_t> bytes;
    bool operator==(const DescriptorRawData&) const = default;
};
struct DescriptorObjectArrayItem {
    std::string id;
    uint32_t type = 0;  // "UntF" or "UnFl" as a big-endian number
    PSDUnitType unit = PSDUnitType::none;
    std::vector<double> values;
    bool operator==(const DescriptorObjectArrayItem&) const = default;
};
struct DescriptorObjectArray {
    uint32_t version = 0;
    std::string name;
    std::string classId;
    std::vector<DescriptorObjectArrayItem> items;
    bool operator==(const DescriptorObjectArray&) const = default;
};

struct DescriptorProperty {
    std::string name, classId, key;
    bool operator==(const DescriptorProperty&) const = default;
};
struct DescriptorEnumReference {
    std::string name, classId, typeId, enumValue;
    bool operator==(const DescriptorEnumReference&) const = default;
};
struct DescriptorOffset {
    std::string name, classId;
    int32_t offset = 0;
    bool operator==(const DescriptorOffset&) const = default;
};
struct DescriptorIdentifier {
    int64_t value = 0;
    bool operator==(const DescriptorIdentifier&) const = default;
};
struct DescriptorIndex {
    int64_t value = 0;
    bool operator==(const DescriptorIndex&) const = default;
};
struct DescriptorName {
    std::string text;
    bool operator==(const DescriptorName&) const = default;
};

struct DescriptorReferenceItem {
    enum class Kind : uint8_t { property, class_, enumRef, offset, identifier, index, name };
    std::variant<DescriptorProperty, DescriptorClass, DescriptorEnumReference, DescriptorOffset, DescriptorIdentifier,
                 DescriptorIndex, DescriptorName>
        value;
    [[nodiscard]] Kind kind() const { return Kind(value.index()); }
    bool operator==(const DescriptorReferenceItem&) const = default;
};

struct DescriptorItem {
    enum class Kind : uint8_t {
        reference,
        descriptor,
        list,
        double_,
        unitDouble,
        unitFloat,
        text,
        enum_,
        int32,
        int64,
        bool_,
        class_,
        alias,
        objectArray,
        rawData,
    };
    std::variant<std::vector<DescriptorReferenceItem>, Descriptor, std::vector<DescriptorItem>, double, UnitDouble,
                 UnitFloat, std::string, DescriptorEnumerated, int32_t, int64_t, bool, DescriptorClass, DescriptorAlias,
                 DescriptorObjectArray, DescriptorRawData>
        value;

    [[nodiscard]] Kind kind() const { return Kind(value.index()); }
    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&value);
    }
    bool operator==(const DescriptorItem&) const = default;
    // The type code and the payload.
    void write(BigEndianDataStream& stream) const;
};

// How deep descriptors, lists and references may nest in a document read.
inline constexpr int MAX_DESCRIPTOR_DEPTH = 32;

// Each reader starts at its element, advances past what it read and returns nothing, never a
// part, when the bytes do not form the element.
[[nodiscard]] std::optional<Descriptor> readDescriptor(StreamReader& reader);
[[nodiscard]] std::optional<DescriptorItem> readDescriptorItem(StreamReader& reader);
[[nodiscard]] std::optional<std::vector<DescriptorItem>> readDescriptorList(StreamReader& reader);
[[nodiscard]] std::optional<std::vector<DescriptorReferenceItem>> readDescriptorReference(StreamReader& reader);
[[nodiscard]] std::optional<DescriptorEnumerated> readDescriptorEnumerated(StreamReader& reader);
[[nodiscard]] std::optional<DescriptorAlias> readDescriptorAlias(StreamReader& reader);
[[nodiscard]] std::optional<DescriptorObjectArray> readDescriptorObjectArray(StreamReader& reader);
[[nodiscard]] std::optional<DescriptorObjectArrayItem> readDescriptorObjectArrayItem(StreamReader& reader);

void writeDescriptorList(const std::vector<DescriptorItem>& list, BigEndianDataStream& stream);
void writeDescriptorReference(BigEndianDataStream& stream, const std::vector<DescriptorReferenceItem>& reference);
void writeDescriptorAlias(BigEndianDataStream& stream, const DescriptorAlias& alias);
void writeDescriptorObjectArray(BigEndianDataStream& stream, const DescriptorObjectArray& array);
void writeRawData(BigEndianDataStream& stream, const DescriptorRawData& data);

}  // namespace psd
}  // namespace pemlark
