/*
 * Builds the image resource blocks of an export from its settings and writes such blocks to a
 * big-endian stream. makeExportResources picks the blocks by export mode and checks that counts
 * and times fit their fields, giving none if they do not. encodeImageResources then frames each
 * block with signature, id and length around its payload. Lengths are first written as zero and
 * completed when the block is closed, so nested blocks must be closed from the inside out.
 */
#include "engine/io/psd/PSDExportResources.hpp"

#include "engine/io/psd/PSDExportDescriptors.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/storage/StreamReader.hpp"

#include <cmath>
#include <limits>
#include <string>

namespace pemlark::psd {
namespace {

constexpr int64_t INT32_LIMIT = std::numeric_limits<int32_t>::max();
constexpr uint32_t DESCRIPTOR_VERSION = 16;
// The resolution is stored as 16.16 fixed point, so 72 becomes 72 * 65536 = 4718592.
constexpr uint32_t RESOLUTION_72 = 72u * 65536u;

// The cast narrows without a check, so callers must have limited the value to 32 bits before.
DescriptorItem item32(int64_t value) { return {int32_t(value)}; }

// Times are fractions of a second. With a denominator of 100 times the frame rate one frame is 100
// units: at 24 frames per second, 100/2400 is 1/24 s.
Descriptor timelineTime(int64_t numerator, int32_t denominator) {
    return makeOrderedDescriptor("null", {{"numerator", item32(numerator)}, {"denominator", item32(denominator)}});
}

// The unknown kind gives 0, which encodeImageResources does not write because it skips that kind
// first. Without a default label, a compiler can warn when a new kind has no id.
uint16_t resourceId(ImageResourceBlock::Kind kind) {
    using Kind = ImageResourceBlock::Kind;
    switch (kind) {
        case Kind::resolution: return 1005;
        case Kind::globalLightingAngle: return 1037;
        case Kind::versionInfo: return 1057;
        case Kind::timelineInfo: return 1075;
        case Kind::frameByFrameAnimationData: return 4000;
        case Kind::onionSkins: return 1078;
        case Kind::layerIdSeed: return 1044;
        case Kind::unknownResourceBlock: break;
    }
    return 0;
}

// The work area spans the whole duration. For 48 frames at 24 per second both ends are 4800/2400,
// which is 2 s. frames * 100 must fit 32 bits, which makeExportResources checks before the call.
Descriptor timelineDescriptor(int64_t frames, float rate, int32_t denominator) {
    const auto time = [&](int64_t n) { return DescriptorItem{timelineTime(n, denominator)}; };
    Descriptor group = makeOrderedDescriptor("null", {{"groupID", DescriptorItem{std::string("00000000-0000-0000-0000-000000000000")}},
                                                      {"muted", DescriptorItem{false}},
                                                      {"audioClipList", DescriptorItem{std::vector<DescriptorItem>{}}}});
    // The audio group list is wrapped in a descriptor of its own and holds one unmuted group
    // without clips.
    Descriptor groups = makeOrderedDescriptor(
        "null", {{"audioClipGroupList", DescriptorItem{std::vector<DescriptorItem>{DescriptorItem{std::move(group)}}}}});
    return makeOrderedDescriptor("null", {{"Vrsn", item32(1)},
                                          {"enab", DescriptorItem{true}},
                                          {"frameStep", time(100)},
                                          {"frameRate", DescriptorItem{double(rate)}},
                                          {"time", time(100)},
                                          {"duration", time(frames * 100)},
                                          {"workInTime", time(0)},
                                          {"workOutTime", time(frames * 100)},
                                          {"LCnt", item32(0)},
                                          {"globalTrackList", DescriptorItem{std::vector<DescriptorItem>{}}},
                                          {"audioClipGroupList", DescriptorItem{std::move(groups)}},
                                          {"hasMotion", DescriptorItem{false}}});
}

// All values are constants, so no export setting reaches this block, and it is written as
// disabled.
Descriptor onionSkinDescriptor() {
    return makeOrderedDescriptor("null", {{"Vrsn", item32(1)},
                                          {"enab", DescriptorItem{false}},
                                          {"numBefore", item32(5)},
                                          {"numAfter", item32(5)},
                                          {"Spcn", item32(1)},
                                          {"minOpacity", item32(25)},
                                          {"maxOpacity", item32(50)},
                                          {"BlnM", item32(7)}});
}

// For 12 frames the two lists are requested for frames 1 to 12, while AFrm holds 11. If either
// list cannot be made there is no descriptor, and the whole resource list fails with it.
std::optional<Descriptor> frameAnimationDescriptor(int64_t frames, int64_t delay) {
    std::optional<std::vector<DescriptorItem>> info = makeFrameInfoList(1, frames, 1, delay);
    std::optional<std::vector<DescriptorItem>> ids = makeFrameIdList(1, frames, 1);
    if (!info || !ids || frames < 0 || frames > INT32_LIMIT) return std::nullopt;
    Descriptor state = makeOrderedDescriptor("null", {{"FsID", item32(0)},
                                                      {"AFrm", item32(frames - 1)},
                                                      {"FsFr", DescriptorItem{std::move(*ids)}},
                                                      {"LCnt", item32(0)}});
    return makeOrderedDescriptor("null", {{"AFSt", item32(0)},
                                          {"FrIn", DescriptorItem{std::move(*info)}},
                                          {"FSts", DescriptorItem{std::vector<DescriptorItem>{DescriptorItem{std::move(state)}}}}});
}

// Two equal groups of 8 bytes, for the horizontal and the vertical resolution. The bytes come from
// the constant and not from the block's value, so changing that value alone does not change the
// document.
void writeResolution(BigEndianDataStream& buffer) {
    for (int i = 0; i < 2; ++i) {
        buffer.write(RESOLUTION_72);
        buffer.write(uint16_t(1));
        buffer.write(uint16_t(1));
    }
}

}  // namespace

// The product is formed in float before widening, and that matters for the truncation: 29.97 as a
// float lies just under 29.97, yet its float product rounds to 2997, where a double product would
// be cut to 2996.
std::optional<int32_t> timelineDenominator(float frameRate) {
    const double value = std::trunc(double(frameRate * 100.0f));
    // Written as negated comparisons so that NaN, which fails every comparison, is refused too.
    // Infinity fails the upper bound.
    if (!(frameRate > 0) || !(value >= 0 && value <= double(INT32_LIMIT))) return std::nullopt;
    return int32_t(value);
}

// The version, the resolution and the seed are made in each mode; the two timeline modes add their
// blocks before the seed. Any failure discards the blocks made so far.
std::optional<std::vector<ImageResourceBlock>> makeExportResources(const ExportResourceSettings& settings) {
    using Kind = ImageResourceBlock::Kind;
    std::vector<ImageResourceBlock> blocks;
    ImageResourceBlock version;
    version.kind = Kind::versionInfo;
    version.versionInfo = {1, settings.hasRealMergedImageData, "Flickmoth", "Flickmoth", 1};
    blocks.push_back(std::move(version));
    ImageResourceBlock resolution;
    resolution.kind = Kind::resolution;
    resolution.value = 72;
    blocks.push_back(std::move(resolution));
    if (settings.mode == PSDExportMode::frameTimeline) {
        std::optional<Descriptor> descriptor = frameAnimationDescriptor(settings.frameCount, settings.frameDelay);
        if (!descriptor) return std::nullopt;
        ImageResourceBlock animation;
        animation.kind = Kind::frameByFrameAnimationData;
        animation.descriptor = std::move(*descriptor);
        blocks.push_back(std::move(animation));
    } else if (settings.mode == PSDExportMode::videoTimeline) {
        const std::optional<int32_t> denominator = timelineDenominator(settings.frameRate);
        // Times are stored as frames times 100, hence the divided limit: 21474836 frames give
        // 2147483600, which still fits, and one more frame would not.
        if (!denominator || settings.frameCount < 0 || settings.frameCount > INT32_LIMIT / 100) return std::nullopt;
        ImageResourceBlock timeline;
        timeline.kind = Kind::timelineInfo;
        timeline.descriptor = timelineDescriptor(settings.frameCount, settings.frameRate, *denominator);
        blocks.push_back(std::move(timeline));
        ImageResourceBlock onion;
        onion.kind = Kind::onionSkins;
        onion.descriptor = onionSkinDescriptor();
        blocks.push_back(std::move(onion));
    }
    // The seed is one more than the count, so 4294967294 is the highest count that fits.
    if (settings.plannedRecordCount < 0 || settings.plannedRecordCount + 1 > int64_t(UINT32_MAX)) return std::nullopt;
    ImageResourceBlock seed;
    seed.kind = Kind::layerIdSeed;
    // Layer ids start at 1 by default and each planned record uses at most one, so 10 records take
    // ids up to 10 and the seed is 11.
    seed.layerIdSeed = uint32_t(settings.plannedRecordCount + 1);
    blocks.push_back(std::move(seed));
    return blocks;
}

// Two blocks lie inside an outer one. The inner length is completed before the second signature is
// written, so that it covers only the version and the descriptor; the outer one is closed last,
// after both blocks.
Status writeFrameAnimationData(BigEndianDataStream& buffer, const Descriptor& descriptor) {
    buffer.write(fourCC("mani"));
    buffer.write(fourCC("IRFR"));
    const int64_t outer = buffer.getByteCount();
    buffer.write(uint32_t(0));
    buffer.write(fourCC("8BIM"));
    buffer.write(fourCC("AnDs"));
    const int64_t inner = buffer.getByteCount();
    buffer.write(uint32_t(0));
    buffer.write(DESCRIPTOR_VERSION);
    descriptor.write(buffer);
    PEMLARK_TRY(endPaddedBlock(buffer, inner));
    // The length says 8 although 20 bytes follow, as other writers store it.
    buffer.write(fourCC("8BIM"));
    buffer.write(fourCC("Roll"));
    buffer.write(uint32_t(8));
    buffer.writePadding(20);
    return endPaddedBlock(buffer, outer);
}

// On failure the buffer keeps what was already written, including the header of the block that
// failed, so the caller must not use it as a finished section.
Status encodeImageResources(BigEndianDataStream& buffer, const std::vector<ImageResourceBlock>& blocks) {
    using Kind = ImageResourceBlock::Kind;
    for (const ImageResourceBlock& block : blocks) {
        if (block.kind == Kind::unknownResourceBlock) continue;
        const int64_t start = buffer.getByteCount();
        buffer.write(fourCC("8BIM"));
        buffer.write(resourceId(block.kind));
        // An empty name: a zero length byte and one byte to make the field even.
        buffer.write(uint16_t(0));
        // Both offsets are needed to close the block: this one locates the length field, and start
        // marks where the whole block begins.
        const int64_t sizeOffset = buffer.getByteCount();
        buffer.write(uint32_t(0));
        switch (block.kind) {
            case Kind::versionInfo: {
                const PSDVersionInfo& info = block.versionInfo;
                // The range is tested while the numbers are still 64-bit, since the casts below
                // would silently drop the high bits.
                if (info.version < 0 || info.version > int64_t(UINT32_MAX) || info.fileVersion < 0 ||
                    info.fileVersion > int64_t(UINT32_MAX))
                    return Error(ErrorCode::writeFailed, "the version resource: the version " +
                                                             std::to_string(info.version) + " or the file version " +
                                                             std::to_string(info.fileVersion) + " does not fit its field");
                buffer.write(uint32_t(info.version));
                buffer.write(uint8_t(info.hasRealMergedImageData ? 1 : 0));
                writeUnicodeString(buffer, info.writerName, true);
                writeUnicodeString(buffer, info.readerName, true);
                buffer.write(uint32_t(info.fileVersion));
                break;
            }
            case Kind::resolution: writeResolution(buffer); break;
            // This descriptor needs its own nested wrapping, while the timeline and onion skin
            // blocks hold just the version number and the descriptor.
            case Kind::frameByFrameAnimationData: PEMLARK_TRY(writeFrameAnimationData(buffer, block.descriptor)); break;
            case Kind::timelineInfo:
            case Kind::onionSkins:
                buffer.write(DESCRIPTOR_VERSION);
                block.descriptor.write(buffer);
                break;
            case Kind::layerIdSeed: buffer.write(block.layerIdSeed); break;
            case Kind::globalLightingAngle:
            case Kind::unknownResourceBlock: break;
        }
        PEMLARK_TRY(endImageResourceBlock(buffer, sizeOffset, start));
    }
    return {};
}

}  // namespace pemlark::psd
