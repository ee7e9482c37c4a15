/*
 * Encodes document sections big-endian into a memory buffer and moves them to the file. Lengths
 * unknown at first are reserved and filled in later: the end functions do it inside the buffer,
 * the patch functions in the file. Offsets taken from the buffer hold only until it is emptied,
 * while patching in the file needs the section's bytes to have left the buffer. A layer record
 * carries the channel lengths that the pixel encoders store in it. Failures come back as write
 * errors.
 */
#include "engine/io/psd/PSDWriter.hpp"

#include "engine/io/psd/PSDStrings.hpp"
#include "engine/storage/StreamReader.hpp"
#include "platform/foundation/FileHandle.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace pemlark::psd {
namespace {

// Kept as a signed 64-bit value so that comparisons with signed lengths stay signed and a negative
// length is not taken for a huge one.
constexpr int64_t UINT32_LIMIT = std::numeric_limits<uint32_t>::max();

// The write that failed and the file's reason.
Error writeFailed(const std::string& what, const Error& cause) {
    return Error(ErrorCode::writeFailed, what + ": " + cause.message);
}

Error tooLong(const std::string& what) {
    return Error(ErrorCode::writeFailed, what + ": a length does not fit its field");
}

// Sends everything waiting in the buffer, not just the last value, and empties it even when the
// write fails. The size is noted first, for the message.
Status writeAndEmpty(BigEndianDataStream& buffer, FileHandle& file) {
    const size_t count = buffer.data.size();
    const Status written = file.write(buffer.data);
    buffer.clear();
    if (!written) return writeFailed("writing " + std::to_string(count) + " bytes", written.error());
    return {};
}

// The first byte is the most significant: the 16-bit value 0x0102 gives 01 02. Needed for patches,
// which go straight to the file and so bypass the stream's own byte order.
template <class T>
std::array<std::byte, sizeof(T)> bigEndian(T value) {
    std::array<std::byte, sizeof(T)> bytes{};
    for (size_t i = 0; i < sizeof(T); ++i) bytes[i] = std::byte(uint64_t(value) >> (8 * (sizeof(T) - 1 - i)) & 0xFF);
    return bytes;
}

// Measures from the end of the length field to the file's current offset, so the section must be
// flushed and the file positioned at its end. The stored length includes the padding: a 32-bit
// field at 100 with the end at 117 and an alignment of 4 holds 13 bytes, is padded by 3 and stores
// 16.
template <class T>
Status patchLength(uint64_t start, int64_t alignment, BigEndianDataStream& buffer, FileHandle& file,
                   uint64_t maximum) {
    (void)buffer;
    const std::string what = "patching the section length at offset " + std::to_string(start);
    const Result<uint64_t> end = file.offset();
    if (!end) return writeFailed(what, end.error());
    const uint64_t width = sizeof(T);
    // The subtraction below is unsigned and would wrap if the end lay before the field's own end.
    if (*end < start + width) return tooLong(what);
    const uint64_t length = *end - start - width;
    // An alignment of zero or less counts as 1, which means no padding and avoids a remainder by
    // zero.
    const uint64_t align = uint64_t(std::max<int64_t>(alignment, 1));
    const uint64_t pad = (align - length % align) % align;
    // Written as a subtraction because length + pad could itself overflow with the 64-bit maximum.
    if (length > maximum - pad) return tooLong(what);
    const auto bytes = bigEndian<T>(T(length + pad));
    if (const Status patched = file.writeAt(start, bytes); !patched) return writeFailed(what, patched.error());
    if (pad != 0) {
        // These zeros belong at the section's end, so this relies on writeAt leaving the file's
        // write position where it was.
        const std::vector<std::byte> zeros(pad, std::byte{0});
        if (const Status padded = file.write(zeros); !padded) return writeFailed(what, padded.error());
    }
    return {};
}

int16_t channelIdValue(LayerRecord::ChannelId id) { return int16_t(id); }

}  // namespace

// Takes a wider signed value so that it can refuse what does not fit instead of cutting it off. A
// refusal also empties the buffer, including bytes that were waiting before the call.
Status writeUInt32ToFile(int64_t value, BigEndianDataStream& buffer, FileHandle& file) {
    if (value < 0 || value > UINT32_LIMIT) {
        buffer.clear();
        return tooLong("writing the UInt32 " + std::to_string(value));
    }
    buffer.write(uint32_t(value));
    return writeAndEmpty(buffer, file);
}

Status writeInt32ToFile(int32_t value, BigEndianDataStream& buffer, FileHandle& file) {
    buffer.write(value);
    return writeAndEmpty(buffer, file);
}

Status writeUInt64ToFile(uint64_t value, BigEndianDataStream& buffer, FileHandle& file) {
    buffer.write(value);
    return writeAndEmpty(buffer, file);
}

Status writeUInt16ToFile(uint16_t value, BigEndianDataStream& buffer, FileHandle& file) {
    buffer.write(value);
    return writeAndEmpty(buffer, file);
}

Status writeBoolToFile(bool value, BigEndianDataStream& buffer, FileHandle& file) {
    buffer.write(value);
    return writeAndEmpty(buffer, file);
}

// Unlike the single-value writers, this keeps the buffer when the write fails. An empty buffer
// does not touch the file.
Status flush(BigEndianDataStream& buffer, FileHandle& file) {
    if (buffer.data.empty()) return {};
    if (const Status written = file.write(buffer.data); !written)
        return writeFailed("writing " + std::to_string(buffer.data.size()) + " bytes", written.error());
    buffer.clear();
    return {};
}

Status patchLength32(uint64_t start, int64_t alignment, BigEndianDataStream& buffer, FileHandle& file) {
    return patchLength<uint32_t>(start, alignment, buffer, file, uint64_t(UINT32_LIMIT));
}

Status patchLength64(uint64_t start, int64_t alignment, BigEndianDataStream& buffer, FileHandle& file) {
    return patchLength<uint64_t>(start, alignment, buffer, file, std::numeric_limits<uint64_t>::max());
}

// A count outside 0 to 32766 leaves the field in the file as it was and still reports success.
Status patchLayerCount(FileHandle& file, uint64_t offset, int64_t records, BigEndianDataStream& buffer) {
    (void)buffer;
    if (records < 0 || records > 32766) return {};
    const auto bytes = bigEndian<uint16_t>(uint16_t(records));
    if (const Status patched = file.writeAt(offset, bytes); !patched)
        return writeFailed("patching the layer count at offset " + std::to_string(offset), patched.error());
    return {};
}

// The stored length leaves out the pad byte, and evenness is judged from dataStart, not from the
// length field. With the field at 10, the data at 14 and the end at 19, it stores 5 and adds one
// zero byte.
Status endImageResourceBlock(BigEndianDataStream& buffer, int64_t lengthOffset, int64_t dataStart) {
    const int64_t count = buffer.getByteCount();
    const int64_t length = count - lengthOffset - 4;
    if (length < 0 || length > UINT32_LIMIT) return tooLong("ending an image resource");
    buffer.write(uint32_t(length), lengthOffset);
    if ((count - dataStart) % 2 != 0) buffer.write(uint8_t(0));
    return {};
}

// Here the stored length does include the padding, and a payload already a multiple of four gets
// none.
Status endPaddedBlock(BigEndianDataStream& buffer, int64_t lengthOffset) {
    const int64_t count = buffer.getByteCount();
    // The difference is negative, and so is its remainder in C++, hence the added 4. With the
    // field at 12 and the end at 29, -17 leaves -1, the pad is 3 and the stored length is 16.
    const int64_t pad = ((lengthOffset - count) % 4 + 4) % 4;
    const int64_t length = count - lengthOffset - 4 + pad;
    if (length < 0 || length > UINT32_LIMIT) return tooLong("ending a padded block");
    buffer.write(uint32_t(length), lengthOffset);
    buffer.writePadding(pad);
    return {};
}

// The pad is 1 to 4 bytes and counts in the length: a payload of 5 is stored as 8, one of 8 as 12,
// and an empty one as 4.
Status endAdditionalInfoBlock(BigEndianDataStream& buffer, int64_t lengthOffset) {
    const int64_t length = buffer.getByteCount() - lengthOffset - 4;
    const int64_t pad = 4 - length % 4;
    if (length < 0 || length + pad > UINT32_LIMIT) return tooLong("ending a tagged block");
    buffer.write(uint32_t(length + pad), lengthOffset);
    buffer.writePadding(pad);
    return {};
}

// Cuts the text at 255 bytes, the most its length byte can express. Returns the bytes written
// including that length byte, which callers need for their own padding: "abc" returns 4.
int64_t writePascalString(BigEndianDataStream& buffer, std::string_view text) {
    const size_t n = std::min<size_t>(text.size(), 255);
    buffer.write(uint8_t(n));
    buffer.write(std::as_bytes(std::span(text.data(), n)));
    return int64_t(n) + 1;
}

// Turns pixels into fractions of the document with 24 fractional bits: 400 in a width of 800 is
// 0.5 and becomes 8388608.
std::pair<int32_t, int32_t> toFixedPoint(std::pair<float, float> point, DocumentSize size) {
    const auto fixed = [](double position, int64_t extent) {
        const double value = std::round(position / double(extent) * 16777216.0);
        // Converting a double outside the int32 range is undefined, so such values stop at the
        // nearest limit. The test is negated so that NaN, as from 0 over an extent of 0, is caught
        // too; it gives the minimum.
        if (!(value >= double(std::numeric_limits<int32_t>::min()) && value <= double(std::numeric_limits<int32_t>::max())))
            return value > 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
        return int32_t(value);
    };
    return {fixed(point.first, size.width), fixed(point.second, size.height)};
}

// The size depends only on the number of channels: 18 bytes plus 6 for each, so 42 for four.
// Counts and lengths are narrowed without a check here; writeLayerRecord tests them before it
// calls this.
void writeLayerRecordHead(BigEndianDataStream& buffer, const LayerRecord& record) {
    buffer.write(int32_t(record.top));
    buffer.write(int32_t(record.left));
    buffer.write(int32_t(record.bottom));
    buffer.write(int32_t(record.right));
    buffer.write(uint16_t(record.channels.size()));
    for (const LayerRecord::Channel& channel : record.channels) {
        buffer.write(channelIdValue(channel.id));
        buffer.write(uint32_t(channel.dataLength));
    }
}

// The index must be valid. The buffer should be empty on entry, because the remembered start is
// the file's offset and does not count waiting bytes.
Status writeLayerRecord(BigEndianDataStream& buffer, std::vector<LayerRecordToEncode>& records, FileHandle& file,
                        size_t index, DocumentSize size) {
    LayerRecordToEncode& entry = records[index];
    const LayerRecord& record = entry.record;
    const std::string what = "writing the layer record " + std::to_string(index) + " \"" + record.name + "\"";
    const Result<uint64_t> start = file.offset();
    if (!start) return writeFailed(what, start.error());
    entry.writtenFileOffset = *start;
    if (record.channels.size() > 65535) return tooLong(what);
    // Tested before anything goes into the buffer, so a refusal here leaves no half record behind.
    for (const LayerRecord::Channel& channel : record.channels)
        if (channel.dataLength < 0 || channel.dataLength > UINT32_LIMIT) return tooLong(what);

    writeLayerRecordHead(buffer, record);
    buffer.write(fourCC("8BIM"));
    buffer.write(uint32_t(record.blendMode));
    // NaN is handled apart since clamp would let it through. The conversion cuts off the fraction:
    // 0.5 gives 127, whereas the fill opacity block rounds the same value to 128.
    const float opacity = std::isnan(record.opacity) ? 0.0f : std::clamp(record.opacity * 255.0f, 0.0f, 255.0f);
    buffer.write(uint8_t(opacity));
    buffer.write(uint8_t(record.clipping ? 1 : 0));
    // Bit 3 is always set and marks bit 4 as meaningful to readers. Bit 1 means hidden, so it is
    // the reverse of visible: a plain visible layer gives 8, a hidden one with locked alpha 11.
    uint8_t flags = 1 << 3;
    if (record.alphaLock) flags |= 1 << 0;
    if (!record.visible) flags |= 1 << 1;
    if (record.pixelDataIsIrrelevantToAppearance) flags |= 1 << 4;
    buffer.write(flags);
    buffer.write(uint8_t(0));

    // Placeholder for the length of all that follows in the record: mask data, blending ranges,
    // name and tagged blocks.
    const int64_t extraOffset = buffer.getByteCount();
    buffer.write(uint32_t(0));
    buffer.write(uint32_t(0));  // no layer mask data
    // One entry more than there are channels, each of two 32-bit words. Four channels make 5
    // entries, 40 bytes and 10 words; the length and the loop must agree on this.
    const int64_t rangePairs = std::max<int64_t>(record.channelCount, 0) + 1;
    buffer.write(uint32_t(rangePairs * 8));
    for (int64_t i = 0; i < rangePairs * 2; ++i) buffer.write(uint32_t(0x0000FFFF));
    const int64_t nameSize = writePascalString(buffer, record.name);
    // The length byte counts towards the alignment: "abc" takes 4 bytes and needs no padding,
    // "abcd" takes 5 and needs 3.
    buffer.writePadding((4 - nameSize % 4) % 4);
    for (const AdditionalLayerInfo& info : record.additionalLayerInfo)
        if (Status written = writeAdditionalLayerInfo(buffer, info, size); !written)
            return Error(ErrorCode::writeFailed, what + ": " + written.error().message);
    // Leaves out the length field's own 4 bytes. It must be filled in before the flush, which
    // empties the buffer and makes extraOffset meaningless.
    const int64_t extraLength = buffer.getByteCount() - extraOffset - 4;
    if (extraLength > UINT32_LIMIT) return tooLong(what);
    buffer.write(uint32_t(extraLength), extraOffset);
    if (Status flushed = flush(buffer, file); !flushed)
        return Error(ErrorCode::writeFailed, what + ": " + flushed.error().message);
    return {};
}

// The block's key follows from its kind alone, except for the kind other, which keeps the key
// stored with it, so an unrecognised block goes out under its own key.
uint32_t additionalLayerInfoKey(const AdditionalLayerInfo& info) {
    using Kind = AdditionalLayerInfo::Kind;
    switch (info.kind) {
        case Kind::fillOpacity: return fourCC("iOpa");
        case Kind::protectedSettings: return fourCC("lspf");
        case Kind::unicodeName: return fourCC("luni");
        case Kind::sectionDivider: return fourCC("lsct");
        case Kind::typeTool: return fourCC("TySh");
        case Kind::solidColor: return fourCC("SoCo");
        case Kind::gradientFill: return fourCC("GdFl");
        case Kind::hueSaturation: return fourCC("hue2");
        case Kind::contentGeneratorExtraData: return fourCC("CgEd");
        case Kind::vectorMask: return fourCC("vmsk");
        case Kind::vectorOriginationData: return fourCC("vogk");
        case Kind::layerId: return fourCC("lyid");
        case Kind::metadata: return fourCC("shmd");
        case Kind::vectorStroke: return fourCC("vstk");
        case Kind::vectorStrokeContentData: return fourCC("vscg");
        case Kind::objectBasedEffect: return fourCC("lfx2");
        case Kind::effectsLayer: return fourCC("lrFX");
        case Kind::placedLayer: return fourCC("PlLd");
        case Kind::placedLayerNew: return fourCC("SoLd");
        case Kind::smartObjectLayer: return fourCC("SoLE");
        case Kind::linkedLayer: return fourCC("lnk3");
        case Kind::animationEffects: return fourCC("anFX");
        case Kind::referencePoint: return fourCC("fxrp");
        case Kind::textEngineData: return fourCC("Txt2");
        case Kind::other: return info.key;
        case Kind::layerInfo: return fourCC("Layr");
    }
    return info.key;
}

// Writes the signature, the key and a zero length, then the payload by kind, and lets
// endAdditionalInfoBlock fill in the length and pad. An early error return leaves the started
// block in the buffer.
Status writeAdditionalLayerInfo(BigEndianDataStream& buffer, const AdditionalLayerInfo& info, DocumentSize size) {
    using Kind = AdditionalLayerInfo::Kind;
    buffer.write(fourCC("8BIM"));
    buffer.write(additionalLayerInfoKey(info));
    const int64_t lengthOffset = buffer.getByteCount();
    buffer.write(uint32_t(0));
    switch (info.kind) {
        case Kind::unicodeName: writeUnicodeString(buffer, info.text, false); break;
        case Kind::sectionDivider:
            buffer.write(uint32_t(info.sectionDivider.type));
            buffer.write(fourCC("8BIM"));
            buffer.write(uint32_t(info.sectionDivider.blendMode.value_or(PSDBlendMode::normal)));
            // The sub type is written only for a scene group, so the payload is 16 bytes then and
            // 12 otherwise. Without a blend mode, normal is written.
            if (info.sectionDivider.subType == SectionDivider::DividerSubType::sceneGroup) buffer.write(uint32_t(1));
            break;
        case Kind::typeTool: writeTypeToolInfo(buffer, info.typeTool); break;
        case Kind::solidColor:
        case Kind::gradientFill:
        case Kind::vectorStroke:
            buffer.write(uint32_t(16));
            info.descriptor.write(buffer);
            break;
        case Kind::vectorMask: writeVectorMaskPayload(buffer, info.vectorMask, size); break;
        case Kind::fillOpacity:
            // Rounds to the nearest step after the clamp, with NaN taken as 0 beforehand because
            // clamp does not catch it.
            buffer.write(uint8_t(std::lround(std::clamp(std::isnan(info.number) ? 0.0 : info.number, 0.0, 1.0) * 255.0)));
            break;
        case Kind::placedLayerNew:
            buffer.write(fourCC("soLD"));
            buffer.write(uint32_t(4));
            buffer.write(uint32_t(16));
            info.descriptor.write(buffer);
            break;
        case Kind::placedLayer: {
            const PlacedLayer& placed = info.placedLayer;
            constexpr int64_t most = std::numeric_limits<uint32_t>::max();
            // The page numbers are wider than their 32-bit fields, so they are tested here rather
            // than silently cut.
            if (placed.pageNumber < 0 || placed.pageNumber > most || placed.totalPages < 0 || placed.totalPages > most)
                return Error(ErrorCode::writeFailed, "writing the placed layer \"" + placed.uniqueID +
                                                         "\": its page numbers do not fit their fields");
            buffer.write(placed.type);
            buffer.write(uint32_t(3));
            (void)writePascalString(buffer, placed.uniqueID);
            buffer.write(uint32_t(placed.pageNumber));
            buffer.write(uint32_t(placed.totalPages));
            buffer.write(placed.antiAliasPolicy);
            buffer.write(uint32_t(placed.placedLayerType));
            for (const double value : placed.transformation) buffer.write(value);
            buffer.write(uint32_t(0));
            buffer.write(uint32_t(16));
            placed.warpDescriptor.write(buffer);
            break;
        }
        case Kind::layerId: buffer.write(uint32_t(info.number)); break;
        case Kind::metadata: PEMLARK_TRY(writeMetadataPayload(buffer, info.metadata)); break;
        case Kind::vectorStrokeContentData:
            // The payload opens with the stored key, which for this kind is separate from the
            // block's own key "vscg" written above.
            buffer.write(info.key);
            buffer.write(uint32_t(16));
            info.descriptor.write(buffer);
            break;
        case Kind::referencePoint:
            // The pair goes out in reverse: second, then first.
            buffer.write(info.referencePoint.second);
            buffer.write(info.referencePoint.first);
            break;
        case Kind::textEngineData: {
            // Written apart: the layout looks at the last byte written.
            BigEndianDataStream engineData;
            writeTextEngineDictionary(info.textEngineData.rootDict, engineData, 0, false, true);
            buffer.write(engineData.data);
            break;
        }
        default: break;  // the export never creates the other kinds: an empty payload
    }
    return endAdditionalInfoBlock(buffer, lengthOffset);
}

// After 8 leading bytes come records of exactly 26 bytes; the paddings of 24, 22 and 18 fill them
// up to that size. Readers step by it, so a changed field needs its padding changed too. One
// closed subpath of 4 knots takes 8 + 2 * 26 + 5 * 26 = 190 bytes.
void writeVectorMaskPayload(BigEndianDataStream& buffer, const VectorMaskSetting& mask, DocumentSize size) {
    buffer.write(uint32_t(3));
    buffer.write(uint32_t(0));
    buffer.write(uint16_t(6));
    buffer.writePadding(24);
    buffer.write(uint16_t(8));
    buffer.write(uint16_t(0));
    buffer.writePadding(22);
    const auto writePoint = [&](std::pair<float, float> point) {
        const auto [x, y] = toFixedPoint(point, size);
        // The vertical coordinate goes first in each point.
        buffer.write(y);
        buffer.write(x);
    };
    for (const VectorMaskSetting::Subpath& subpath : mask.subpaths) {
        // The count field has 16 bits. The loop below uses the same capped number, so the header
        // and the knots that follow agree.
        const size_t knots = std::min<size_t>(subpath.knots.size(), 65535);
        // The header's selector and those of its knots go together: 0 with 2 for a closed subpath,
        // 3 with 5 for an open one.
        buffer.write(uint16_t(subpath.closed ? 0 : 3));
        buffer.write(uint16_t(knots));
        buffer.write(uint8_t(0));
        buffer.write(uint8_t(subpath.combineMode ? uint8_t(*subpath.combineMode) : 0));
        buffer.write(uint8_t(0));
        buffer.write(uint8_t(1));
        buffer.writePadding(18);
        for (size_t i = 0; i < knots; ++i) {
            const VectorMaskSetting::Knot& knot = subpath.knots[i];
            buffer.write(uint16_t(subpath.closed ? 2 : 5));
            writePoint(knot.inControl);
            writePoint(knot.knotControl);
            writePoint(knot.outControl);
        }
    }
}

Status writeMetadataPayload(BigEndianDataStream& buffer, const Metadata& metadata) {
    if (metadata.items.size() > size_t(UINT32_LIMIT)) return tooLong("writing the metadata items");
    buffer.write(uint32_t(metadata.items.size()));
    for (const MetadataItem& item : metadata.items) {
        const auto* timeline = std::get_if<MetadataItem::TimelineLayerData>(&item.value);
        if (timeline == nullptr) continue;
        buffer.write(fourCC("8BIM"));
        buffer.write(timeline->key);
        buffer.writePadding(4);
        // Each item has its own length and padding inside the enclosing block, whose length is
        // filled in later by the caller.
        const int64_t lengthOffset = buffer.getByteCount();
        buffer.write(uint32_t(0));
        buffer.write(uint32_t(16));
        timeline->descriptor.write(buffer);
        PEMLARK_TRY(endPaddedBlock(buffer, lengthOffset));
    }
    return {};
}

void writeTypeToolInfo(BigEndianDataStream& buffer, const TypeToolInfo& info) {
    buffer.write(uint16_t(1));
    // The six transform values are widened to 8 bytes each, while the four edges at the end stay
    // 4-byte floats.
    for (float value : {info.xx, info.xy, info.yx, info.yy, info.tx, info.ty}) buffer.write(double(value));
    buffer.write(uint16_t(50));
    buffer.write(uint32_t(16));
    info.textData.write(buffer);
    buffer.write(uint16_t(1));
    buffer.write(uint32_t(16));
    info.warpData.write(buffer);
    for (float value : {info.left, info.top, info.right, info.bottom}) buffer.write(value);
}

// Packs one row in the PackBits scheme: a header of 0 to 127 precedes that many plus one literal
// bytes, and 129 to 255 repeats the next byte 257 minus header times. The stride picks one channel
// out of interleaved pixels. The row 7 7 8 9 9 9 9 becomes 2 7 7 8 253 9. A count of zero writes
// nothing.
void encodeRLERow(BigEndianDataStream& buffer, const uint8_t* first, int64_t count, int64_t stride) {
    const auto at = [&](int64_t i) { return first[i * stride]; };
    int64_t position = 0;
    while (position < count) {
        // A packet covers at most 128 pixels, so a longer run is split and goes on in the next
        // round.
        const int64_t window = std::min<int64_t>(count - position, 128);
        int64_t runStart = 0, runLength = 1, runEnd = -1;
        // Looks for the first run of at least three equal bytes, since a pair gains nothing as a
        // packet of its own. A shorter run is dropped as a candidate and joins the literals.
        for (int64_t i = 1; i < window; ++i) {
            if (at(position + i) == at(position + i - 1)) {
                ++runLength;
            } else if (runLength >= 3) {
                runEnd = i;
                break;
            } else {
                runStart = i;
                runLength = 1;
            }
        }
        // A run that reaches the end of the window meets no differing byte to close it, so it is
        // closed here.
        if (runEnd < 0 && runLength >= 3) runEnd = window;
        const auto literal = [&](int64_t from, int64_t length) {
            buffer.write(uint8_t(length - 1));
            for (int64_t i = 0; i < length; ++i) buffer.write(at(from + i));
        };
        if (runEnd < 0) {
            literal(position, window);
            position += window;
            continue;
        }
        if (runStart > 0) literal(position, runStart);
        // Runs of 3 to 128 give headers 254 down to 129, so 128, which PackBits treats as no
        // operation, does not occur.
        buffer.write(uint8_t(257 - (runEnd - runStart)));
        buffer.write(at(position + runStart));
        // runEnd counts from the window's start, so this skips the literals and the run together.
        position += runEnd;
    }
}

namespace {

// Offsets of red, green, blue and alpha within a BGRA pixel.
constexpr std::array<int64_t, 4> CHANNEL_OFFSETS = {2, 1, 0, 3};

}  // namespace

// Writes four planes in the order red, green, blue, alpha, and record.channels must be listed the
// same way to get the right lengths. The pixels are tightly packed, 4 bytes each. A record head
// written before this call carries the earlier lengths.
void writeLayerChannelsRLE(std::span<const uint8_t> pixels, BigEndianDataStream& buffer, LayerRecord& record,
                           int64_t width, int64_t height) {
    for (size_t channel = 0; channel < 4; ++channel) {
        const int64_t start = buffer.getByteCount();
        buffer.write(uint16_t(1));
        const int64_t rowCounts = buffer.getByteCount();
        // Room for one 16-bit size per row; each is filled in once its row is encoded, as the
        // packed size is not known before.
        buffer.writePadding(2 * height);
        for (int64_t y = 0; y < height; ++y) {
            const int64_t rowStart = buffer.getByteCount();
            encodeRLERow(buffer, pixels.data() + y * width * 4 + CHANNEL_OFFSETS[channel], width, 4);
            buffer.write(uint16_t(buffer.getByteCount() - rowStart), rowCounts + 2 * y);
        }
        // The length covers the compression code and the table of row sizes as well as the rows.
        if (channel < record.channels.size()) record.channels[channel].dataLength = buffer.getByteCount() - start;
    }
}

// Height comes before width here, the other way round from writeLayerChannelsRLE. The caller must
// already have reserved the table of row sizes at rowCountPosition: 2 bytes for each row of all
// four channels, so 800 for a height of 100. It has to stay in the buffer until this returns.
void writeMergedImageRLE(std::span<const uint8_t> pixels, int64_t height, int64_t width, BigEndianDataStream& buffer,
                         int64_t rowCountPosition) {
    // Runs on across the channels, because one table serves them all and stands ahead of all the
    // rows.
    int64_t position = rowCountPosition;
    for (size_t channel = 0; channel < 4; ++channel) {
        for (int64_t y = 0; y < height; ++y) {
            const int64_t rowStart = buffer.getByteCount();
            encodeRLERow(buffer, pixels.data() + y * width * 4 + CHANNEL_OFFSETS[channel], width, 4);
            buffer.write(uint16_t(buffer.getByteCount() - rowStart), position);
            position += 2;
        }
    }
}

// Gives the rows encodeRLERow would give for one colour, without needing any pixels. With other
// than four channels nothing is written and the lengths stay as they were.
void writeSolidColorChannels(BigEndianDataStream& buffer, LayerRecord& record, uint32_t color, int64_t width,
                             int64_t height) {
    if (record.channels.size() != 4) return;
    const int64_t fullPackets = width / 128;
    const int64_t rest = width % 128;
    // Two bytes for every started group of 128 pixels: a width of 300 takes two full packets and
    // one for the remaining 44, so 6 bytes.
    const int64_t rowSize = 2 * ((width + 127) / 128);
    // The compression code, then for each row its table entry and its packets: 10 rows of 6 bytes
    // make 2 + 10 * 8 = 82.
    for (LayerRecord::Channel& channel : record.channels) channel.dataLength = 2 + height * (2 + rowSize);
    // The colour holds alpha in its top byte, then red, green and blue; the planes go out as red,
    // green, blue, alpha.
    const std::array<uint8_t, 4> values = {uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color),
                                           uint8_t(color >> 24)};
    for (uint8_t value : values) {
        buffer.write(uint16_t(1));
        for (int64_t y = 0; y < height; ++y) buffer.write(uint16_t(rowSize));
        for (int64_t y = 0; y < height; ++y) {
            for (int64_t p = 0; p < fullPackets; ++p) {
                // 257 minus 128, the header for a full run of 128.
                buffer.write(uint8_t(0x81));
                buffer.write(value);
            }
            // A single left-over pixel is a literal of one byte, header 0. Larger remainders are
            // runs, so 44 gives 213, and a remainder of 0 adds nothing.
            if (rest == 1) {
                buffer.write(uint8_t(0));
                buffer.write(value);
            } else if (rest > 1) {
                buffer.write(uint8_t(257 - rest));
                buffer.write(value);
            }
        }
    }
}

}  // namespace pemlark::psd
