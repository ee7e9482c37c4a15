/*
 * Decodes two kinds of layer data from the stream: the list of layer effects and the path of a
 * vector mask. Both readers take their records in file order and seek to a computed position for
 * the next one, so a record that is only partly decoded does not shift those after it. An unknown
 * effect key or path selector gives none for the whole block instead of a partial result. A drop
 * shadow keeps its values and a common state its version and visibility, while the other effects
 * keep just their kind.
 */
#include "engine/io/psd/PSDReader.hpp"

#include "engine/io/psd/PSDStrings.hpp"
#include "engine/storage/StreamReader.hpp"

#include <algorithm>

namespace pemlark::psd {
namespace {

// A two-byte selector and 24 bytes of payload, which a knot fills with six four-byte numbers.
constexpr int64_t PATH_RECORD_SIZE = 26;
// Path numbers are signed with 24 fraction bits: a raw 8388608 becomes 0.5 and -16777216 becomes
// -1.
constexpr double FIXED_POINT_UNIT = 1.0 / double(1 << 24);

// Takes ten bytes and keeps the components raw, whatever the colour space. These ten bytes are the
// difference between the two sizes of a drop shadow record.
ColorSpaceColor readColorSpaceColor(StreamReader& reader) {
    ColorSpaceColor out;
    out.colorSpace = reader.readUI16();
    out.color.r = reader.readUI16();
    out.color.g = reader.readUI16();
    out.color.b = reader.readUI16();
    out.color.a = reader.readUI16();
    return out;
}

// A drop shadow record of size bytes (41 or 51), all of them in the stream.
std::optional<EffectsLayerItem::DropShadow> readDropShadow(StreamReader& reader, int64_t size) {
    EffectsLayerItem::DropShadow out;
    reader.skip(4);  // the version
    out.blurValueInPixels = reader.readUI16();
    out.intensityPercent = float(reader.readUI32()) / 100;
    out.angleInDegrees = float(reader.readUI32());
    out.distanceInPixels = reader.readUI32();
    reader.skip(2);
    out.color = readColorSpaceColor(reader);
    reader.skip(4);  // the blend signature
    const std::optional<PSDBlendMode> blend = psdBlendModeFromRaw(reader.readUI32());
    if (!blend) return std::nullopt;
    out.blendMode = *blend;
    out.enabled = reader.readByte() != 0;
    out.useThisAngleInAllLayerEffects = reader.readByte() != 0;
    // A fraction from 0 to 1: the byte 51 gives 0.2 and 255 gives 1.
    out.opacityAsPercent = float(reader.readByte()) / 255;
    if (size == 51) out.nativeColor = readColorSpaceColor(reader);
    return out;
}

float fixedPoint(StreamReader& reader) { return float(double(reader.readI32()) * FIXED_POINT_UNIT); }

}  // namespace

std::optional<EffectsLayer> readLayerEffects(StreamReader& reader, int64_t end) {
    if (!hasBytes(reader, 4) || reader.readUI16() != 0) return std::nullopt;
    const uint16_t count = reader.readUI16();
    EffectsLayer out;
    using Kind = EffectsLayerItem::Kind;
    for (uint16_t i = 0; i < count; ++i) {
        if (!readSignedBlock(reader, end) || !hasBytes(reader, 12)) return std::nullopt;
        reader.skip(4);
        const uint32_t key = reader.readUI32();
        const int64_t size = reader.readUI32();
        if (size > remainingBytes(reader)) return std::nullopt;
        // Taken before the item is decoded, so that the seek at the end of the loop reaches the
        // next item even when nothing of this one was read.
        const int64_t dataEnd = reader.nextByte + size;
        EffectsLayerItem item;
        switch (key) {
            case fourCC("cmnS"):
                item.kind = Kind::commonState;
                // A size of 4 has the version alone, and a larger one the visibility byte too. A
                // shorter item is still added, with its default state.
                if (size > 3) {
                    item.commonState.version = reader.readUI32();
                    if (size != 4) item.commonState.visible = reader.readByte() != 0;
                }
                break;
            case fourCC("dsdw"): {
                // The shadow reader does not check for bytes itself. This test, with the one
                // against the remaining bytes above, keeps its fixed run of fields inside the
                // stream.
                if (size != 41 && size != 51) return std::nullopt;
                std::optional<EffectsLayerItem::DropShadow> shadow = readDropShadow(reader, size);
                if (!shadow) return std::nullopt;
                item.kind = Kind::dropShadow;
                item.dropShadow = *shadow;
                break;
            }
            case fourCC("isdw"): item.kind = Kind::innerShadow; break;
            case fourCC("oglw"): item.kind = Kind::outerGlow; break;
            case fourCC("iglw"): item.kind = Kind::innerGlow; break;
            case fourCC("bevl"): item.kind = Kind::bevel; break;
            case fourCC("sofi"): item.kind = Kind::solidFill; break;
            default: return std::nullopt;
        }
        out.effects.push_back(item);
        reader.seek(dataEnd);
    }
    return out;
}

std::optional<VectorMaskSetting> readVectorMask(StreamReader& reader, int64_t length) {
    const int64_t end = std::min(reader.nextByte + length, reader.getByteCount());
    if (!hasBytes(reader, 8) || reader.readUI32() != 3) return std::nullopt;
    reader.skip(4);  // the flags
    VectorMaskSetting out;
    std::optional<VectorMaskSetting::Subpath> current;
    // A tail shorter than a record is ignored: a length of 70 leaves 62 bytes after the header,
    // which is two records and 10 unused bytes.
    for (int64_t at = reader.nextByte; at + PATH_RECORD_SIZE <= end; at += PATH_RECORD_SIZE) {
        reader.seek(at);
        const uint16_t selector = reader.readUI16();
        switch (selector) {
            case 0:
            case 3: {
                reader.skip(2);  // the knot count, a capacity only
                const uint16_t operation = reader.readUI16();
                // A subpath has no end mark, so it is stored when the next one starts.
                if (current) out.subpaths.push_back(std::move(*current));
                current = VectorMaskSetting::Subpath{selector == 0, std::nullopt, {}};
                // A value above 3 leaves the combine mode absent.
                if (operation <= 3) current->combineMode = VectorMaskSetting::CombineMode(operation);
                break;
            }
            case 1:
            case 2:
            case 4:
            case 5: {
                VectorMaskSetting::Knot knot;
                // The file stores the second coordinate of each point before the first, so the
                // order of these reads matters.
                knot.inControl.second = fixedPoint(reader);
                knot.inControl.first = fixedPoint(reader);
                knot.knotControl.second = fixedPoint(reader);
                knot.knotControl.first = fixedPoint(reader);
                knot.outControl.second = fixedPoint(reader);
                knot.outControl.first = fixedPoint(reader);
                // A knot that comes before any subpath record is dropped.
                if (current) current->knots.push_back(knot);
                break;
            }
            case 6:
            case 7:
            case 8:
                break;
            default:
                return std::nullopt;
        }
    }
    // The last subpath has no successor to store it.
    if (current) out.subpaths.push_back(std::move(*current));
    return out;
}

}  // namespace pemlark::psd
