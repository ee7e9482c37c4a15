#pragma once
// Brush packs written by the tests: big-endian fields, raw 8-bit tips, a grey 1 x 1 pattern, and
// presets as descriptors (a name and a tip: sampled by id, or computed with a hardness), and a
// reader over such bytes.
#include "engine/storage/StreamReader.hpp"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace pemlark::abrtest {

using Bytes = std::vector<uint8_t>;

inline void put(Bytes& out, uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}
inline void text(Bytes& out, const std::string& s) { out.insert(out.end(), s.begin(), s.end()); }
inline Bytes concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A record framed by its length and padded to 4.
inline Bytes record(const Bytes& body) {
    Bytes out;
    put(out, body.size(), 4);
    out.insert(out.end(), body.begin(), body.end());
    while ((out.size() - 4) % 4)
        out.push_back(0);
    return out;
}

// A raw 8-bit tip of sub-version 1, width x 1 of value.
inline Bytes tip(const std::string& id, uint8_t value, int width = 2) {
    Bytes body;
    body.push_back(uint8_t(id.size()));
    text(body, id);
    body.resize(body.size() + 10, 0);
    for (const int64_t v : {0, 0, 1, width})
        put(body, uint64_t(v), 4);
    put(body, 8, 2);
    body.push_back(0);
    body.resize(body.size() + size_t(width), value);
    return record(body);
}

inline Bytes block(const char* key, const Bytes& data) {
    Bytes out;
    text(out, "8BIM");
    text(out, key);
    put(out, data.size(), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Descriptor pieces: keys of four characters, UTF-16 strings ending in a zero unit.
inline void key(Bytes& d, const std::string& k) {
    if (k.size() == 4) {
        put(d, 0, 4);
    } else {
        put(d, k.size(), 4);
    }
    text(d, k);
}
inline void unicode(Bytes& d, const std::string& s) {
    put(d, s.size() + 1, 4);
    for (const char c : s)
        put(d, uint8_t(c), 2);
    put(d, 0, 2);
}
inline void percent(Bytes& d, const std::string& k, double v) {
    key(d, k);
    text(d, "UntF");
    text(d, "#Prc");
    uint64_t bits = 0;
    static_assert(sizeof bits == sizeof v);
    __builtin_memcpy(&bits, &v, sizeof v);
    put(d, bits, 8);
}

struct Preset {
    std::string name;
    std::optional<std::string> sampled;  // the tip's id
    std::optional<double> hardness;      // percent, for a computed tip
};

// One preset as a descriptor (after its "Objc" type code).
inline Bytes presetDescriptor(const Preset& p) {
    Bytes d;
    unicode(d, "");
    key(d, "brushPreset");
    put(d, 2, 4);
    key(d, "Nm  ");
    text(d, "TEXT");
    unicode(d, p.name);
    key(d, "Brsh");
    text(d, "Objc");
    unicode(d, "");
    key(d, p.sampled ? "sampledBrush" : "computedBrush");
    put(d, (p.sampled ? 1 : 0) + (p.hardness ? 1 : 0), 4);
    if (p.sampled) {
        key(d, "sampledData");
        text(d, "TEXT");
        unicode(d, *p.sampled);
    }
    if (p.hardness)
        percent(d, "Hrdn", *p.hardness);
    return d;
}

// The "desc" block's data: the passed-over head, then "Brsh" as a list of the presets.
inline Bytes presets(const std::vector<Preset>& list) {
    Bytes d;
    put(d, 16, 4);
    put(d, 1, 4);
    put(d, 0, 2);
    put(d, 0, 4);
    text(d, "null");
    put(d, 1, 4);
    key(d, "Brsh");
    text(d, "VlLs");
    put(d, list.size(), 4);
    for (const Preset& p : list) {
        text(d, "Objc");
        const Bytes one = presetDescriptor(p);
        d.insert(d.end(), one.begin(), one.end());
    }
    return d;
}

inline Bytes pack(const std::vector<Bytes>& blocks, uint16_t version = 10, uint16_t subVersion = 1) {
    Bytes out;
    put(out, version, 2);
    put(out, subVersion, 2);
    for (const Bytes& b : blocks)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

inline void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A big-endian reader over the bytes.
inline StreamReader readerOf(const Bytes& bytes) {
    std::vector<std::byte> data(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        data[i] = std::byte(bytes[i]);
    return StreamReader(BigEndianDataStream(std::move(data)));
}

}  // namespace pemlark::abrtest
