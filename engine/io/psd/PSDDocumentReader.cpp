/*
 * Parses a layered document held in memory into a PSDInfo, in file order: header, colour-mode
 * data, image resources, layers with their tagged blocks, then the merged image. One StreamReader
 * carries the position through the whole read, and each sized section ends at an offset computed
 * from its length, whatever its contents consumed. Resources have to come before layers, because
 * the version resource sets the merged-image flag that decides whether image mode reads the layer
 * section at all. Broken lengths and unsupported header values end the read with an Error, while
 * unknown resource ids are passed over.
 */
#include "engine/io/psd/PSDReader.hpp"

#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/storage/StreamReader.hpp"

#include <array>
#include <string>
#include <utility>

namespace pemlark::psd {
namespace {

// The known image resource ids as inclusive runs, in order.
constexpr std::array<std::pair<uint16_t, uint16_t>, 19> KNOWN_RESOURCE_RUNS{{
    {1000, 1003}, {1005, 1030}, {1032, 1047}, {1049, 1054}, {1057, 1062}, {1064, 1067}, {1069, 1078},
    {1080, 1080}, {1082, 1088}, {2000, 2000}, {2999, 2999}, {3000, 3000}, {4000, 4001}, {7000, 7006},
    {8000, 8000}, {10000, 10000}, {0, 0}, {0, 0}, {0, 0},
}};
// One past the highest index mapResourceId gives for a known id: the runs hold 94 ids, numbered 0
// to 93. Adding an id to the runs means raising this too, or the new last id would share its index
// with unknown ones.
constexpr int UNKNOWN_RESOURCE = 94;
// An upper bound in versionedDescriptor, but the exact version required of a plug-in resource.
constexpr uint32_t DESCRIPTOR_VERSION_LIMIT = 16;

ImageResourceBlock unknownBlock() { return {}; }

// A descriptor after its version, which may not pass 16; nothing when either is missing.
std::optional<Descriptor> versionedDescriptor(StreamReader& reader, int64_t end) {
    // Two limits apply before the version is read: the bytes the reader still has, and the end the
    // caller allows.
    if (!hasBytes(reader, 4) || reader.nextByte + 4 > end) return std::nullopt;
    if (reader.readUI32() > DESCRIPTOR_VERSION_LIMIT) return std::nullopt;
    return readDescriptor(reader);
}

// Pops the read's progress range on every way out.
struct ProgressRangeScope {
    explicit ProgressRangeScope(Progress& p) : progress(p) {
        progress.beginLocalRanges(std::nullopt);
        progress.setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{0.1f});
    }
    ~ProgressRangeScope() { progress.popLocalRange(); }
    // Not copyable, since the destructor of a copy would pop a second range that was never begun.
    ProgressRangeScope(const ProgressRangeScope&) = delete;
    ProgressRangeScope& operator=(const ProgressRangeScope&) = delete;
    Progress& progress;
};

// Carries no file name, because readImageResourceBlock is not given one; the errors made in
// readPSDInfo name the document.
Error resourceBlockMalformed() {
    return Error(ErrorCode::unsupportedFileType, "an image resource block of the layered document is malformed");
}

}  // namespace

// Accepts 0 to 4 and 7 to 9. The gap at 5 and 6 gives nothing, which readPSDInfo reports as a
// malformed document.
std::optional<PSDColorMode> psdColorModeFromRaw(uint16_t raw) {
    if (raw <= 4 || (raw >= 7 && raw <= 9)) return PSDColorMode(raw);
    return std::nullopt;
}

// The switch has no default, so a value that matches no listed mode drops out of it and gives
// nothing. A new mode has to be listed here before it can be read.
std::optional<PSDBlendMode> psdBlendModeFromRaw(uint32_t raw) {
    switch (PSDBlendMode(raw)) {
        case PSDBlendMode::passThrough:
        case PSDBlendMode::normal:
        case PSDBlendMode::dissolve:
        case PSDBlendMode::darken:
        case PSDBlendMode::multiply:
        case PSDBlendMode::colorBurn:
        case PSDBlendMode::linearBurn:
        case PSDBlendMode::darkerColor:
        case PSDBlendMode::lighten:
        case PSDBlendMode::screen:
        case PSDBlendMode::colorDodge:
        case PSDBlendMode::linearDodge:
        case PSDBlendMode::lighterColor:
        case PSDBlendMode::overlay:
        case PSDBlendMode::softLight:
        case PSDBlendMode::hardLight:
        case PSDBlendMode::vividLight:
        case PSDBlendMode::linearLight:
        case PSDBlendMode::pinLight:
        case PSDBlendMode::hardMix:
        case PSDBlendMode::difference:
        case PSDBlendMode::exclusion:
        case PSDBlendMode::subtract:
        case PSDBlendMode::divide:
        case PSDBlendMode::hue:
        case PSDBlendMode::saturation:
        case PSDBlendMode::color:
        case PSDBlendMode::luminosity:
            return PSDBlendMode(raw);
    }
    return std::nullopt;
}

// Gives each known id a dense index by counting the ids in the runs before it. For 1057 the four
// earlier runs hold 4 + 26 + 16 + 6 ids, so the result is 52. Reordering the runs or inserting one
// renumbers everything after it.
int mapResourceId(uint16_t id) {
    int index = 0;
    for (const auto& [first, last] : KNOWN_RESOURCE_RUNS) {
        // The zero entries that fill up the array end the search, so id 0 comes out as unknown
        // instead of matching one of them.
        if (first == 0) break;
        if (id >= first && id <= last) return index + (id - first);
        index += last - first + 1;
    }
    return UNKNOWN_RESOURCE;
}

// Reads one block and leaves the reader at the start of the next. The order is signature, id,
// padded name, size, data. Only ids with a case below have their data interpreted; the others are
// stepped over by their size.
ResultOrError<ImageResourceBlock> readImageResourceBlock(StreamReader& reader, int64_t sectionEnd) {
    const int64_t start = reader.nextByte;
    // Seven bytes cover the signature, the id and the length byte of the name.
    if (!hasBytes(reader, 7) || !reader.readSignature("8BIM")) return resourceBlockMalformed();
    const uint16_t id = reader.readUI16();
    const std::optional<std::string> name = readPascalString(reader);
    if (!name) return resourceBlockMalformed();
    // The name field (length byte and characters) is padded to an even size.
    const int64_t nameField = reader.nextByte - (start + 6);
    if (nameField % 2 == 1) reader.skip(1);
    if (!hasBytes(reader, 4)) return resourceBlockMalformed();
    const int64_t size = reader.readUI32();
    const int64_t dataStart = reader.nextByte;
    const int64_t dataEnd = dataStart + size;
    // The data has to end inside both the buffer and the resource section, so a block cannot claim
    // bytes of the section after it.
    if (!lengthWithin(reader, size) || dataEnd > sectionEnd) return resourceBlockMalformed();

    ImageResourceBlock block = unknownBlock();
    const auto fieldsWithin = [&](int64_t n) { return hasBytes(reader, n); };
    if (id >= 4000 && id <= 4999) {
        // A plug-in resource: a frame animation descriptor after "8BIM" and "AnDs".
        if (readSignedBlock(reader, dataEnd) && reader.nextByte + 16 <= dataEnd) {
            reader.skip(4);
            if (reader.readUI32() == fourCC("AnDs")) {
                reader.skip(4);
                if (reader.readUI32() == DESCRIPTOR_VERSION_LIMIT) {
                    if (std::optional<Descriptor> d = readDescriptor(reader)) {
                        block.kind = ImageResourceBlock::Kind::frameByFrameAnimationData;
                        block.descriptor = std::move(*d);
                    }
                }
            }
        }
    } else {
        switch (id) {
            case 1005:
                if (!fieldsWithin(4)) return resourceBlockMalformed();
                block.kind = ImageResourceBlock::Kind::resolution;
                // Fixed point with 16 fraction bits: a raw 4718592 becomes 72.
                block.value = float(double(reader.readUI32()) / 65536.0);
                break;
            case 1037:
                if (reader.nextByte + 4 > sectionEnd || !fieldsWithin(4)) return resourceBlockMalformed();
                block.kind = ImageResourceBlock::Kind::globalLightingAngle;
                // Degrees become radians, so a stored 90 gives about 1.5708.
                block.value = float(reader.readUI32()) * 3.1415925f / 180.0f;
                break;
            case 1057: {
                if (!fieldsWithin(5)) return resourceBlockMalformed();
                block.kind = ImageResourceBlock::Kind::versionInfo;
                block.versionInfo.version = reader.readUI32();
                block.versionInfo.hasRealMergedImageData = reader.readByte() != 0;
                std::optional<std::string> writer = readUnicodeString(reader);
                // The second string is read only if the first succeeded, so one test of readerName
                // covers both and writer can then be dereferenced.
                std::optional<std::string> readerName = writer ? readUnicodeString(reader) : std::nullopt;
                if (!readerName || !fieldsWithin(4)) return resourceBlockMalformed();
                block.versionInfo.writerName = std::move(*writer);
                block.versionInfo.readerName = std::move(*readerName);
                block.versionInfo.fileVersion = reader.readUI32();
                break;
            }
            case 1075:
            case 1078: {
                std::optional<Descriptor> d = versionedDescriptor(reader, reader.getByteCount());
                if (!d) return resourceBlockMalformed();
                block.kind = id == 1075 ? ImageResourceBlock::Kind::timelineInfo : ImageResourceBlock::Kind::onionSkins;
                block.descriptor = std::move(*d);
                break;
            }
            default:
                break;
        }
    }
    // Seeks from the block's own bounds, so it does not matter how much of the data a case
    // consumed. Everything before the data adds up to an even length, so a padding byte follows
    // exactly when the size is odd: 5 bytes of data are followed by one more.
    reader.seek(dataEnd + ((dataEnd - start) % 2 == 1 ? 1 : 0));
    return block;
}

// Fills the PSDInfo as it goes, and returns it only if no step fails. With neither layers nor
// image mode the merged image becomes a single layer; in image mode it replaces the layers.
ResultOrError<PSDInfo> readPSDInfo(const uint8_t* bytes, int64_t count, const std::string& fileName,
                                   const PSDImportOptions& options, Progress& progress) {
    // Declared first so that its destructor runs on each of the many early returns below.
    const ProgressRangeScope range(progress);
    PSDInfo info;
    info.fileName = fileName;
    StreamReader reader(BigEndianPointerStream(bytes, count));
    const auto malformed = [&] {
        return Error(ErrorCode::unsupportedFileType, "the layered document " + fileName + " is malformed");
    };

    // The fixed header takes 26 bytes and the colour-mode length 4 more, so this one test covers
    // every read up to and including that length.
    if (count < 30) return malformed();
    if (!reader.readSignature("8BPS")) return malformed();
    const uint16_t version = reader.readUI16();
    if (version != 1 && version != 2) return malformed();
    // Version 2 widens the length of the layer section to 8 bytes, and the flag is also handed to
    // the layer and merged-image readers.
    const bool isPSB = version == 2;
    for (int i = 0; i < 6; ++i)
        if (reader.readByte() != 0) return malformed();
    info.channelCount = reader.readUI16();
    // Besides limiting what is supported, this keeps the count nonzero for the division in the
    // merged-image size check.
    if (info.channelCount != 3 && info.channelCount != 4)
        return Error(ErrorCode::unsupportedChannelCount,
                     "the layered document " + fileName + " has " + std::to_string(info.channelCount) + " channels",
                     int32_t(info.channelCount), {});
    info.height = reader.readUI32();
    info.width = reader.readUI32();
    info.bitsPerChannel = reader.readUI16();
    const std::optional<PSDColorMode> mode = psdColorModeFromRaw(reader.readUI16());
    if (!mode) return malformed();
    // A known mode other than RGB gets its own error, apart from a value that is no mode at all.
    if (*mode != PSDColorMode::rgb)
        return Error(ErrorCode::unsupportedColorMode, "the layered document " + fileName + " is not in RGB colour");
    info.colorMode = *mode;

    // Colour-mode data, skipped.
    const int64_t colorData = reader.readUI32();
    if (!lengthWithin(reader, colorData)) return malformed();
    reader.skip(colorData);

    // Image resources.
    if (!hasBytes(reader, 4)) return malformed();
    const int64_t resourcesLength = reader.readUI32();
    if (!lengthWithin(reader, resourcesLength)) return malformed();
    const int64_t resourcesEnd = reader.nextByte + resourcesLength;
    while (reader.nextByte < resourcesEnd) {
        ResultOrError<ImageResourceBlock> block = readImageResourceBlock(reader, resourcesEnd);
        if (!block) return block.error();
        ImageResourceBlock& b = block.value();
        // If a kind occurs twice, the later block replaces the value of the earlier one.
        switch (b.kind) {
            case ImageResourceBlock::Kind::resolution: info.pixelPerInch = b.value; break;
            case ImageResourceBlock::Kind::globalLightingAngle: info.globalLightingAngle = b.value; break;
            case ImageResourceBlock::Kind::versionInfo:
                info.hasMergedImageData = b.versionInfo.hasRealMergedImageData;
                break;
            case ImageResourceBlock::Kind::timelineInfo: info.timelineInfo = std::move(b.descriptor); break;
            case ImageResourceBlock::Kind::onionSkins: info.onionSkinInfo = std::move(b.descriptor); break;
            case ImageResourceBlock::Kind::frameByFrameAnimationData:
                info.frameByFrameAnimationData = std::move(b.descriptor);
                break;
            default: break;
        }
    }
    // Padding after an odd-sized last block can leave the reader one byte past the section, so the
    // position is set again from the length.
    reader.seek(resourcesEnd);

    // Layer and mask information.
    const int64_t lengthWidth = isPSB ? 8 : 4;
    if (!hasBytes(reader, lengthWidth)) return malformed();
    const uint64_t sectionLength = isPSB ? reader.readUI64() : reader.readUI32();
    // An 8-byte length can exceed INT64_MAX and would turn negative in the cast, so it is compared
    // while still unsigned.
    if (sectionLength > uint64_t(INT64_MAX) || !lengthWithin(reader, int64_t(sectionLength))) return malformed();
    const int64_t sectionEnd = reader.nextByte + int64_t(sectionLength);
    const bool imageMode = options.contentImportMode == PSDImportOptions::ContentImportMode::image;
    // Image mode skips the layers only when a merged image is flagged; without one they are read
    // as in the other modes.
    if (sectionLength != 0 && !(imageMode && info.hasMergedImageData)) {
        if (std::optional<Error> error = readLayerInfo(reader, info, bytes, isPSB, options, progress)) return *error;
        // The mask information may be absent, so its length is read only if 4 bytes remain in the
        // section.
        if (reader.nextByte + 4 <= sectionEnd) {
            const int64_t maskLength = reader.readUI32();
            if (!lengthWithin(reader, maskLength)) return malformed();
            reader.skip(maskLength);
        }
        while (reader.nextByte < sectionEnd) {
            const int64_t at = reader.nextByte;
            const bool found = nextTaggedBlockOffset(reader, sectionEnd);
            // The search serves only to tell whether another tagged block exists. Restoring the
            // position lets readAdditionalLayerInfo start from where this turn of the loop began.
            reader.seek(at);
            if (!found) break;
            ResultOrError<AdditionalLayerInfo> block =
                readAdditionalLayerInfo(reader, info, bytes, isPSB, options, sectionEnd, progress);
            if (!block) return block.error();
            info.additionalLayerInfo.push_back(std::move(block.value()));
        }
    }

    // The merged image.
    reader.seek(sectionEnd);
    // Needs the 2-byte compression field and at least one byte of data after it; otherwise the
    // document is returned without a merged image.
    if (sectionEnd + 2 < count && info.hasMergedImageData) {
        const uint16_t compression = reader.readUI16();
        const int64_t remaining = count - (sectionEnd + 2);
        // An unknown compression value is not an error either; the merged image is just left out.
        if (compression < 4 && remaining >= 1) {
            const uint8_t* data = bytes + sectionEnd + 2;
            info.imageData = PSDInfo::ImageData{PSDCompression(compression), data, remaining};
            // With layers present and image mode off, the data is only recorded in imageData and
            // not decoded here.
            if (info.layers.empty() || imageMode) {
                const uint64_t plane = uint64_t(info.width) * uint64_t(info.height) * uint64_t(info.bitsPerChannel) / 8;
                // Dividing the cap by the channel count holds all planes together to it. An image
                // of 4000 x 3000 pixels at 8 bits needs 12,000,000 bytes a plane, so 48,000,000
                // for four channels.
                if (const uint64_t cap = planeMemoryCap(); plane > cap / uint64_t(info.channelCount))
                    return planesPastMemory("the merged image of " + fileName + " is larger than the import reads", cap);
                // Raw data too short gives no planes; compressed data claiming more than it can
                // give is refused before anything is made.
                if (compression != uint16_t(PSDCompression::raw) &&
                    !mergedPlanesFitTheirData(info, PSDCompression(compression), remaining, isPSB))
                    return Error(ErrorCode::unsupportedFileType, "the merged image of " + fileName + " claims " +
                                                                     std::to_string(info.width) + " x " +
                                                                     std::to_string(info.height) +
                                                                     " pixels, more than its data holds");
                std::vector<LayerRecord::Channel> channels =
                    readMergedImageData(info, PSDCompression(compression), data, remaining, isPSB);
                if (imageMode) info.layers.clear();
                // The layer is added even if no planes came back, so the document still gets a
                // record with the full image size.
                LayerRecord record = LayerRecord::makeDefault();
                record.bottom = info.height;
                record.right = info.width;
                record.channelCount = info.channelCount;
                record.channels = std::move(channels);
                record.name = imageMode ? fileName : "Background";
                info.layers.push_back(std::move(record));
            }
        }
    }
    return info;
}

}  // namespace pemlark::psd
