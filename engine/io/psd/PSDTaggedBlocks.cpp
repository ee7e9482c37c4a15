/*
 * Reads one tagged block: a signature, a four-character key, a length and data whose form the key
 * chooses. readAdditionalLayerInfo finds the signature, works out where the block ends, hands the
 * data to the reader for its key and then seeks to the block's end, however much that reader
 * consumed. A known key whose data does not read refuses the block, while an unknown key is kept
 * by its key alone. Layer info blocks lead back into readLayerInfo, so a per-thread depth counter
 * bounds the recursion.
 */
#include "engine/io/psd/PSDReader.hpp"

#include "engine/io/psd/PSDStrings.hpp"
#include "engine/storage/StreamReader.hpp"

#include <array>

namespace pemlark::psd {
namespace {

constexpr uint32_t TAGGED_DESCRIPTOR_VERSION_LIMIT = 16;

// Keys whose length is 8 bytes in a large document.
constexpr std::array<uint32_t, 14> LONG_LENGTH_KEYS{
    fourCC("LMsk"), fourCC("Lr16"), fourCC("Lr32"), fourCC("Layr"), fourCC("Mt16"), fourCC("Mt32"), fourCC("Mtrn"),
    fourCC("Alph"), fourCC("FMsk"), fourCC("lnk2"), fourCC("FEid"), fourCC("FXid"), fourCC("PxSD"), fourCC("cinf"),
};

bool hasLongLength(uint32_t key) {
    for (const uint32_t k : LONG_LENGTH_KEYS)
        if (k == key) return true;
    return false;
}

// How many layer info blocks the running read is inside, on this thread.
thread_local int nestedLayerInfoDepth = 0;

// Counts one level for as long as it lives, so the early return on an error lowers the depth too.
// Copying is deleted because a copy would lower the count without having raised it.
struct NestedLayerInfoScope {
    NestedLayerInfoScope() { ++nestedLayerInfoDepth; }
    ~NestedLayerInfoScope() { --nestedLayerInfoDepth; }
    NestedLayerInfoScope(const NestedLayerInfoScope&) = delete;
    NestedLayerInfoScope& operator=(const NestedLayerInfoScope&) = delete;
};

// A descriptor version no later than 16, then the descriptor.
std::optional<Descriptor> taggedDescriptor(StreamReader& reader) {
    // The version is consumed even when it is refused; callers give up on the block then and do
    // not read on from here.
    if (!hasBytes(reader, 4) || reader.readUI32() > TAGGED_DESCRIPTOR_VERSION_LIMIT) return std::nullopt;
    return readDescriptor(reader);
}

}  // namespace

// Tries byte after byte, so padding before a signature does no harm. On success the reader stands
// on the signature itself, which the caller still has to skip.
bool nextTaggedBlockOffset(StreamReader& reader, int64_t end) {
    const int64_t count = reader.getByteCount();
    // Four bytes must fit both before end and in the source: from 100 with end 110 the last place
    // tried is 106.
    for (int64_t p = std::max<int64_t>(reader.nextByte, 0); p < end - 3 && p + 4 <= count; ++p) {
        reader.seek(p);
        const uint32_t signature = reader.peekUI32();
        if (signature == fourCC("8BIM") || signature == fourCC("8B64")) return true;
    }
    reader.seek(std::max<int64_t>(end - 3, reader.nextByte));
    return false;
}

bool readSignedBlock(StreamReader& reader, int64_t end) {
    const int64_t count = reader.getByteCount();
    const int64_t start = std::max<int64_t>(reader.nextByte, 0);
    int64_t p = start;
    for (; p < end - 3 && p + 4 <= count; ++p) {
        reader.seek(p);
        if (reader.peekUI32() == fourCC("8BIM")) return true;
    }
    // Without a match the reader moves to the first place not tried, 107 for a start of 100 and an
    // end of 110. When there was no room to try even one place, it stays where it was.
    if (p > start) reader.seek(p);
    return false;
}

// The fixed numbers are checked as they come, and a mismatch refuses the whole block. The length
// serves only as a lower bound; the two descriptors find their own ends, which is why the source
// is checked again after each of them.
std::optional<TypeToolInfo> readTypeToolInfo(StreamReader& reader, int64_t length) {
    // The 52 bytes are a 16-bit number, six doubles and another 16-bit number.
    if (length < 95 || !hasBytes(reader, 2 + 48 + 2)) return std::nullopt;
    TypeToolInfo info;
    if (reader.readUI16() != 1) return std::nullopt;
    info.xx = float(reader.readDouble());
    info.xy = float(reader.readDouble());
    info.yx = float(reader.readDouble());
    info.yy = float(reader.readDouble());
    info.tx = float(reader.readDouble());
    info.ty = float(reader.readDouble());
    if (reader.readUI16() != 50) return std::nullopt;
    if (!hasBytes(reader, 4) || reader.readUI32() != 16) return std::nullopt;
    std::optional<Descriptor> text = readDescriptor(reader);
    if (!text || !hasBytes(reader, 6)) return std::nullopt;
    if (reader.readUI16() != 1 || reader.readUI32() != 16) return std::nullopt;
    std::optional<Descriptor> warp = readDescriptor(reader);
    if (!warp || !hasBytes(reader, 16)) return std::nullopt;
    info.textData = std::move(*text);
    info.warpData = std::move(*warp);
    info.left = reader.readFloat();
    info.top = reader.readFloat();
    info.right = reader.readFloat();
    info.bottom = reader.readFloat();
    return info;
}

std::optional<HueSaturation> readHueSaturation(StreamReader& reader) {
    // Ten bytes cover the version, two skipped bytes and the three 16-bit values kept. What
    // follows them in the block is left to the caller's seek.
    if (!hasBytes(reader, 10) || reader.readUI16() != 2) return std::nullopt;
    reader.skip(2);
    HueSaturation out;
    out.hue = reader.readI16();
    out.saturation = reader.readI16();
    out.lightness = reader.readI16();
    return out;
}

// Items are found by their signature, not by the count alone. Running out of signatures ends the
// list early and keeps what was read, whereas a short item header or a descriptor that does not
// read refuses the whole list.
std::optional<Metadata> readTimelineMetadata(StreamReader& reader, int64_t blockEnd) {
    if (!hasBytes(reader, 4)) return std::nullopt;
    const uint32_t count = reader.readUI32();
    Metadata out;
    for (uint32_t i = 0; i < count; ++i) {
        // This also stops a count far larger than the block can hold at the first missing
        // signature.
        if (!readSignedBlock(reader, blockEnd)) break;
        const int64_t start = reader.nextByte;
        if (!hasBytes(reader, 16)) return std::nullopt;
        reader.skip(4);
        const uint32_t key = reader.readUI32();
        reader.skip(4);
        const int64_t length = reader.readUI32();
        // The item header is 16 bytes: signature, key, four skipped bytes and the length.
        const int64_t dataStart = start + 16;
        if (key == fourCC("tmln") || key == fourCC("mlst")) {
            if (!hasBytes(reader, 4)) return std::nullopt;
            std::optional<Descriptor> descriptor = taggedDescriptor(reader);
            if (!descriptor) return std::nullopt;
            out.items.push_back({MetadataItem::TimelineLayerData{key, std::move(*descriptor)}});
        } else {
            // An item with another key still takes a place in the list, though its key and data
            // are not kept.
            out.items.push_back({MetadataItem::Other{}});
        }
        // The next search starts from the declared length, not from where the descriptor's reader
        // stopped.
        reader.seek(dataStart + length);
    }
    return out;
}

ResultOrError<AdditionalLayerInfo> readAdditionalLayerInfo(StreamReader& reader, PSDInfo& info, const uint8_t* bytes,
                                                           bool isPSB, const PSDImportOptions& options, int64_t end,
                                                           Progress& progress) {
    const auto malformed = [] {
        return Error(ErrorCode::unsupportedFileType, "a tagged block of the layered document is malformed");
    };
    if (!nextTaggedBlockOffset(reader, end)) return malformed();
    reader.skip(4);
    if (!hasBytes(reader, 4)) return malformed();
    const uint32_t key = reader.readUI32();
    // Remembered because a nested layer info block is read again from its length on.
    const int64_t lengthField = reader.nextByte;
    const bool longLength = isPSB && hasLongLength(key);
    if (!hasBytes(reader, longLength ? 8 : 4)) return malformed();
    uint64_t length = longLength ? reader.readUI64() : reader.readUI32();
    if (length >= uint64_t(1) << 63) return malformed();
    // An odd length is followed by a pad byte that it does not count: 5 becomes 6, so blockEnd
    // lies after the pad.
    if (length % 2 == 1) ++length;
    const int64_t dataStart = reader.nextByte;
    // The one byte of slack lets an odd block end the source without its pad: length 5 has become
    // 6, and with 5 bytes left 6 > 5 + 1 is false.
    if (int64_t(length) > remainingBytes(reader) + 1) return malformed();
    const int64_t blockEnd = dataStart + int64_t(length);

    AdditionalLayerInfo block;
    using Kind = AdditionalLayerInfo::Kind;
    // Sets the kind only once the descriptor has been read. Cases with fields ahead of the
    // descriptor must consume them before calling it.
    const auto descriptorBlock = [&](Kind kind) -> bool {
        std::optional<Descriptor> d = taggedDescriptor(reader);
        if (!d) return false;
        block.kind = kind;
        block.descriptor = std::move(*d);
        return true;
    };
    // Cases clear this when their data does not read, which ends in one refusal after the switch.
    // Linked files and layer info return the error of their own reader instead.
    bool read = true;
    switch (key) {
        case fourCC("iOpa"):
            read = hasBytes(reader, 1);
            // The byte becomes a fraction: 255 gives 1 and 51 gives 0.2.
            if (read) block = {Kind::fillOpacity, double(float(reader.readByte()) / 255.0f)};
            break;
        case fourCC("lspf"):
            read = hasBytes(reader, 4);
            if (read) block = {Kind::protectedSettings, double(reader.readUI32())};
            break;
        case fourCC("luni"): {
            std::optional<std::string> name = readUnicodeString(reader);
            read = name.has_value();
            // The comma joins both assignments into the one statement under the if; split in two,
            // the second would run without a name.
            if (read) block.kind = Kind::unicodeName, block.text = std::move(*name);
            break;
        }
        case fourCC("lsct"): {
            std::optional<SectionDivider> divider = readSectionDivider(reader, int64_t(length));
            read = divider.has_value();
            if (read) block.kind = Kind::sectionDivider, block.sectionDivider = *divider;
            break;
        }
        case fourCC("TySh"): {
            std::optional<TypeToolInfo> type = readTypeToolInfo(reader, int64_t(length));
            read = type.has_value();
            if (read) block.kind = Kind::typeTool, block.typeTool = std::move(*type);
            break;
        }
        case fourCC("SoCo"): read = descriptorBlock(Kind::solidColor); break;
        case fourCC("GdFl"): read = descriptorBlock(Kind::gradientFill); break;
        case fourCC("CgEd"): read = descriptorBlock(Kind::contentGeneratorExtraData); break;
        case fourCC("anFX"): read = descriptorBlock(Kind::animationEffects); break;
        case fourCC("vstk"): read = descriptorBlock(Kind::vectorStroke); break;
        case fourCC("hue "):
        case fourCC("hue2"): {
            std::optional<HueSaturation> hue = readHueSaturation(reader);
            read = hue.has_value();
            if (read) block.kind = Kind::hueSaturation, block.hueSaturation = *hue;
            break;
        }
        case fourCC("vogk"):
            // The eight bytes are the leading number, which must be 1, and the descriptor version
            // that taggedDescriptor reads next.
            read = hasBytes(reader, 8) && reader.readUI32() == 1 && descriptorBlock(Kind::vectorOriginationData);
            break;
        case fourCC("lyid"):
            read = hasBytes(reader, 4);
            if (read) block = {Kind::layerId, double(reader.readUI32())};
            break;
        case fourCC("shmd"): {
            std::optional<Metadata> metadata = readTimelineMetadata(reader, blockEnd);
            read = metadata.has_value();
            if (read) block.kind = Kind::metadata, block.metadata = std::move(*metadata);
            break;
        }
        case fourCC("vscg"): {
            read = hasBytes(reader, 4);
            if (!read) break;
            const uint32_t contentKey = reader.readUI32();
            read = descriptorBlock(Kind::vectorStrokeContentData);
            // Holds the key found inside the data, not the block's own. The default case stores
            // the block's key in the same field, so the kind has to be looked at first.
            block.key = contentKey;
            break;
        }
        case fourCC("lfx2"):
        case fourCC("lmfx"):
            read = hasBytes(reader, 4) && reader.readUI32() == 0 && descriptorBlock(Kind::objectBasedEffect);
            break;
        case fourCC("SoLd"):
            read = hasBytes(reader, 8);
            if (read) reader.skip(8), read = descriptorBlock(Kind::placedLayerNew);
            break;
        case fourCC("SoLE"): {
            read = hasBytes(reader, 8);
            if (!read) break;
            reader.skip(4);
            const uint32_t version = reader.readUI32();
            read = (version == 4 || version == 5) && descriptorBlock(Kind::smartObjectLayer);
            break;
        }
        case fourCC("lrFX"): {
            std::optional<EffectsLayer> effects = readLayerEffects(reader, blockEnd);
            read = effects.has_value();
            if (read) block.kind = Kind::effectsLayer, block.effectsLayer = std::move(*effects);
            break;
        }
        case fourCC("vmsk"):
        case fourCC("vsms"): {
            std::optional<VectorMaskSetting> mask = readVectorMask(reader, int64_t(length));
            read = mask.has_value();
            if (read) block.kind = Kind::vectorMask, block.vectorMask = std::move(*mask);
            break;
        }
        case fourCC("PlLd"): {
            std::optional<PlacedLayer> placed = readPlacedLayer(reader);
            read = placed.has_value();
            if (read) block.kind = Kind::placedLayer, block.placedLayer = std::move(*placed);
            break;
        }
        case fourCC("lnk2"):
        case fourCC("lnk3"):
        case fourCC("lnkD"):
            block.kind = Kind::linkedLayer;
            // A rest of 8 bytes or fewer is not taken for a record: with blockEnd 1000 the loop
            // runs at 991 and stops at 992. It advances because readLinkedFiles leaves the
            // position at the record's end.
            while (reader.nextByte + 8 < blockEnd) {
                ResultOrError<LinkedLayer> linked = readLinkedFiles(reader, bytes, options, progress);
                if (!linked) return linked.error();
                block.linkedLayers.push_back(std::move(linked.value()));
            }
            break;
        case fourCC("Layr"):
        case fourCC("Lr16"):
        case fourCC("Lr32"): {
            // With eight layer info blocks already open on this thread, a ninth is refused before
            // anything of it is read.
            if (nestedLayerInfoDepth >= MAX_NESTED_LAYER_INFO) return malformed();
            const NestedLayerInfoScope deeper;
            // readLayerInfo reads the section's length itself, so it has to start at the length
            // field and not at the data.
            reader.seek(lengthField);
            if (std::optional<Error> error = readLayerInfo(reader, info, bytes, isPSB, options, progress))
                return *error;
            // The block carries only its kind, since the layers have been appended to info.layers.
            block.kind = Kind::layerInfo;
            break;
        }
        default:
            block.kind = Kind::other;
            block.key = key;
            break;
    }
    if (!read) return malformed();
    // Bytes that the key's reader left unread are passed over here, so the next block is looked
    // for at the right place.
    reader.seek(blockEnd);
    return block;
}

}  // namespace pemlark::psd
