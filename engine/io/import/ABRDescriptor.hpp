#pragma once
// The action descriptors of brush packs: typed, keyed trees of values read into plain values. A
// descriptor's items become a dictionary, a list an array. Every read checks its lengths and counts
// against the bytes left before it reads or allocates; a read past the end, a kind we do not read
// or nesting deeper than MAX_DEPTH is `corrupted`, and an error ends the whole read.
#include "engine/io/import/ABRError.hpp"
#include "engine/io/psd/Descriptor.hpp"
#include "engine/io/psd/PSDStrings.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pemlark {
class StreamReader;

namespace abr {

struct EnumValue {
    std::string type;   // the enumeration's type id
    std::string value;  // the enumerator
    bool operator==(const EnumValue&) const = default;
};

struct UnitFloat {
    double value = 0;
    PSDUnitType unit = PSDUnitType::none;
    bool operator==(const UnitFloat&) const = default;
};

struct Item;
using Dictionary = std::map<std::string, Item>;
using List = std::vector<Item>;
using RawData = std::vector<std::byte>;

struct Item {
    std::variant<bool, int32_t, double, std::string, EnumValue, UnitFloat, Dictionary, List, RawData> value;

    template <class T>
    [[nodiscard]] const T* as() const {
        return std::get_if<T>(&value);
    }
    bool operator==(const Item&) const;
};

struct Descriptor {
    std::string name;
    std::string classID;
    Dictionary data;
    bool operator==(const Descriptor&) const = default;
};

// The item kinds by their four-character type codes.
enum class ItemType : uint32_t {
    alias = psd::fourCC("alis"),
    boolean = psd::fourCC("bool"),
    text = psd::fourCC("TEXT"),
    class_ = psd::fourCC("type"),
    descriptor = psd::fourCC("Objc"),
    enumerated = psd::fourCC("enum"),
    double_ = psd::fourCC("doub"),
    integer = psd::fourCC("long"),
    list = psd::fourCC("VlLs"),
    null = psd::fourCC("null"),
    reference = psd::fourCC("obj "),
    pattern = psd::fourCC("Pat "),
    unitFloat = psd::fourCC("UntF"),
    rawData = psd::fourCC("tdta"),
    unknown = 0,
};

// How deep descriptors and lists may nest inside one another.
inline constexpr int MAX_DEPTH = 32;

// A value, or none, and the error that ended the read.
template <class T>
struct Read {
    std::optional<T> value;
    std::optional<Error> error;
};
template <class T>
[[nodiscard]] Read<T> failed(Error error) {
    return Read<T>{std::nullopt, error};
}

[[nodiscard]] ItemType itemType(uint32_t code);
[[nodiscard]] Read<std::string> readKey(StreamReader& reader);
[[nodiscard]] Read<std::string> readUnicodeString(StreamReader& reader);
[[nodiscard]] Read<Item> readItem(StreamReader& reader, ItemType type, int depth = 0);
[[nodiscard]] Read<List> readList(StreamReader& reader, int depth = 0);
[[nodiscard]] Read<Descriptor> readDescriptor(StreamReader& reader, int depth = 0);
// The items of a brush tip descriptor, its count already read.
[[nodiscard]] Read<Dictionary> readBrushTipDescriptor(StreamReader& reader, uint32_t itemCount, int depth = 0);

}  // namespace abr
}  // namespace pemlark
