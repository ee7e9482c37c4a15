/*
 * Builds layered image documents in memory as big-endian bytes from plain structs that a test
 * fills in. TestDocument::bytes writes the parts in file order and takes the layer part from
 * layerRecordsAndChannels, which writes the records first and their channel data after them. A
 * section with a length in front is built in a stream of its own first, since the length is known
 * once the content is complete. Tests add resources and blocks through callbacks that write
 * straight into the open section. Field values go out as given, so sizes, channel counts and pixel
 * data have to be matched by the test.
 */
#pragma once
// Layered image documents written byte by byte for the tests: a header, resources, layer records
// with their channels and blocks, and the merged image.
#include "engine/storage/StreamReader.hpp"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark::psd::psdtest {

using Bytes = std::vector<uint8_t>;

inline Bytes bytesOf(const BigEndianDataStream& stream) {
    Bytes out(stream.data.size());
    for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(stream.data[i]);
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}
inline Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
inline Bytes zeros(size_t n) { return Bytes(n, 0); }
inline Bytes u32(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

inline void append(BigEndianDataStream& s, const Bytes& bytes) { s.write(std::as_bytes(std::span(bytes))); }
inline void append(BigEndianDataStream& s, std::string_view text) { s.write(std::as_bytes(std::span(text.data(), text.size()))); }

// A channel of a record: its id and its bytes after the compression code.
struct TestChannel {
    int16_t id = 0;
    uint16_t compression = 0;
    Bytes data;
};

// One layer record as the test writes it.
struct TestLayer {
    int32_t top = 0, left = 0, bottom = 1, right = 1;
    std::vector<TestChannel> channels;
    std::string blend = "norm";
    uint8_t opacity = 255, clipping = 0, flags = 0;
    Bytes mask;  // the mask data after its size
    std::string name = "L";
    std::function<void(BigEndianDataStream&)> blocks;
};

// The length counts the data without its pad byte: three bytes of data give a length of 3 followed
// by four bytes.
inline void writeBlock(BigEndianDataStream& s, std::string_view key, const Bytes& data) {
    append(s, "8BIM");
    append(s, key);
    s.write(uint32_t(data.size()));
    append(s, data);
    if (data.size() % 2 == 1) s.write(uint8_t(0));
}

// Gives 12 bytes: the type, then a signature and a blend key of four characters each.
inline Bytes sectionDivider(uint32_t type) {
    BigEndianDataStream s;
    s.write(type);
    append(s, "8BIMnorm");
    return bytesOf(s);
}

// The layer count, the records and their channel data of a layer info, without its length.
inline Bytes layerRecordsAndChannels(const std::vector<TestLayer>& layers, bool psb, int16_t countSign = 1) {
    BigEndianDataStream info;
    // A countSign of -1 stores the count negated, so two layers are written as -2, while the
    // records that follow stay the same.
    info.write(int16_t(countSign * int16_t(layers.size())));
    for (const TestLayer& l : layers) {
        info.write(l.top);
        info.write(l.left);
        info.write(l.bottom);
        info.write(l.right);
        info.write(uint16_t(l.channels.size()));
        for (const TestChannel& c : l.channels) {
            info.write(c.id);
            // The extra 2 is the compression code in front of the data: four bytes of pixels are
            // declared as 6. The length field is eight bytes wide in the large format and four
            // otherwise.
            if (psb) info.write(uint64_t(c.data.size() + 2));
            else info.write(uint32_t(c.data.size() + 2));
        }
        append(info, "8BIM");
        append(info, l.blend);
        info.write(l.opacity);
        info.write(l.clipping);
        info.write(l.flags);
        info.write(uint8_t(0));
        BigEndianDataStream extra;
        extra.write(uint32_t(l.mask.size()));
        append(extra, l.mask);
        extra.write(uint32_t(0));
        // The name's length is one byte, so a name may have at most 255 bytes. With the name "L"
        // and no mask the stream holds 10 bytes after the name, and two zeros bring it to 12.
        extra.write(uint8_t(l.name.size()));
        append(extra, l.name);
        while ((1 + l.name.size()) % 4 != 0 && extra.data.size() % 4 != 0) extra.write(uint8_t(0));
        if (l.blocks) l.blocks(extra);
        info.write(uint32_t(extra.data.size()));
        append(info, bytesOf(extra));
    }
    // Channel data follows the last record, in the same order of layers and channels, because a
    // reader finds each piece by adding up the lengths declared above.
    for (const TestLayer& l : layers)
        for (const TestChannel& c : l.channels) {
            info.write(c.compression);
            append(info, c.data);
        }
    return bytesOf(info);
}

// A document: its header, resources, layer records and merged image.
struct TestDocument {
    uint16_t version = 1;
    uint16_t channels = 3;
    uint32_t width = 2, height = 2;
    uint16_t depth = 8;
    uint16_t mode = 3;
    std::function<void(BigEndianDataStream&)> resources;
    std::vector<TestLayer> layers;
    int16_t layerCountSign = 1;
    bool writeLayerSection = true;
    uint16_t mergedCompression = 0;
    Bytes merged;
    // Blocks of the document itself, after the layer info and an empty global mask.
    std::function<void(BigEndianDataStream&)> documentBlocks;

    [[nodiscard]] Bytes bytes() const {
        const bool psb = version == 2;
        BigEndianDataStream s;
        append(s, "8BPS");
        s.write(version);
        s.writePadding(6);
        s.write(channels);
        s.write(height);
        s.write(width);
        s.write(depth);
        s.write(mode);
        s.write(uint32_t(0));
        BigEndianDataStream res;
        if (resources) resources(res);
        s.write(uint32_t(res.data.size()));
        append(s, bytesOf(res));

        BigEndianDataStream section;
        if (writeLayerSection && !layers.empty()) {
            BigEndianDataStream info;
            append(info, layerRecordsAndChannels(layers, psb, layerCountSign));
            // The pad byte is added before the length is taken, so here the length includes it,
            // unlike in writeBlock.
            if (info.data.size() % 2 == 1) info.write(uint8_t(0));
            if (psb) section.write(uint64_t(info.data.size()));
            else section.write(uint32_t(info.data.size()));
            append(section, bytesOf(info));
        } else if (documentBlocks) {
            // Without layer records an empty layer info still has to be written, or the document's
            // blocks would be read in its place.
            if (psb) section.write(uint64_t(0));
            else section.write(uint32_t(0));
        }
        if (documentBlocks) {
            section.write(uint32_t(0));
            documentBlocks(section);
        }
        if (psb) s.write(uint64_t(section.data.size()));
        else s.write(uint32_t(section.data.size()));
        append(s, bytesOf(section));
        s.write(mergedCompression);
        append(s, merged);
        return bytesOf(s);
    }
};

}  // namespace pemlark::psd::psdtest
