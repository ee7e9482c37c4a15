/*
 * Reads the layer information in two passes over the stream: all layer records first, then the
 * channel data of the same layers in the same order. A record gathers its additional blocks before
 * it is classified, because some decisions need the whole list. Folders are paired through a
 * stack, as the record that ends a folder comes before the folder itself. Between the passes the
 * memory of all planes is added up and held against a cap. The first error ends the read, and
 * layers already added stay in the document's list.
 */
#include "engine/io/psd/PSDReader.hpp"

#include "engine/core/PSDOptions.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/QuantityText.hpp"
#include "engine/io/psd/PSDStrings.hpp"
#include "engine/io/psd/PSDTextLayer.hpp"
#include "engine/model/values/GroupDepth.hpp"
#include "engine/storage/StreamReader.hpp"

#include <array>
#include <cstdlib>
#include <string>

namespace pemlark::psd {
namespace {

// Keys of blocks that mark an adjustment layer when no reader decodes them.
constexpr std::array<uint32_t, 17> ADJUSTMENT_LAYER_KEYS{
    fourCC("brit"), fourCC("levl"), fourCC("curv"), fourCC("expA"), fourCC("vibA"), fourCC("hue "),
    fourCC("hue2"), fourCC("blnc"), fourCC("blwh"), fourCC("phfl"), fourCC("mixr"), fourCC("clrL"),
    fourCC("nvrt"), fourCC("post"), fourCC("thrs"), fourCC("grdm"), fourCC("selc"),
};

// A placed layer from a "SoLd" descriptor: its "Idnt" text and the eight numbers of "Trnf".
std::optional<PSDPlacedLayerProperties> placedLayerProperties(const Descriptor& descriptor) {
    if (descriptor.data.empty()) return std::nullopt;
    const DescriptorItem* idItem = descriptor.item("Idnt");
    const DescriptorItem* transformItem = descriptor.item("Trnf");
    const std::string* id = idItem ? idItem->as<std::string>() : nullptr;
    const std::vector<DescriptorItem>* numbers = transformItem ? transformItem->as<std::vector<DescriptorItem>>() : nullptr;
    // Numbers past the eighth are ignored, but one of the first eight that is not a double rejects
    // the placed layer.
    if (!id || !numbers || numbers->size() < 8) return std::nullopt;
    std::array<float, 8> values{};
    for (size_t i = 0; i < 8; ++i) {
        const double* value = (*numbers)[i].as<double>();
        if (!value) return std::nullopt;
        values[i] = float(*value);
    }
    PSDPlacedLayerProperties out;
    out.id = *id;
    // The numbers are pairs: 0 and 1 make the first corner, 6 and 7 the last.
    for (size_t corner = 0; corner < 4; ++corner) out.corners[corner] = {values[2 * corner], values[2 * corner + 1]};
    if (const DescriptorItem* filterItem = descriptor.item("filterFX")) {
        if (const Descriptor* filter = filterItem->as<Descriptor>()) {
            const DescriptorItem* enabled = filter->item("enab");
            const DescriptorItem* list = filter->item("filterFXList");
            const bool* on = enabled ? enabled->as<bool>() : nullptr;
            const auto* elements = list ? list->as<std::vector<DescriptorItem>>() : nullptr;
            // Filters are kept only when the effect is switched on and has a list; elements that
            // are not descriptors are left out.
            if (on && *on && elements) {
                std::vector<Descriptor> filters;
                for (const DescriptorItem& element : *elements)
                    if (const Descriptor* d = element.as<Descriptor>()) filters.push_back(*d);
                out.smartFilters = std::move(filters);
            }
        }
    }
    return out;
}

// Whether the record has a fill or stroke of a shape: a vector mask alone, on a pixel layer,
// masks its pixels and must not replace them.
bool hasShapeContent(const LayerRecord& record) {
    using Kind = AdditionalLayerInfo::Kind;
    // Searches all blocks of the record, so a fill or stroke counts even when it comes after the
    // vector mask in the file.
    for (const AdditionalLayerInfo& block : record.additionalLayerInfo)
        if (block.kind == Kind::solidColor || block.kind == Kind::gradientFill ||
            block.kind == Kind::vectorStrokeContentData || block.kind == Kind::vectorStroke)
            return true;
    return false;
}

// The layer type and flags the record's blocks give, in file order.
void classify(LayerRecord& record, const PSDInfo& info, const PSDImportOptions& options) {
    // Later blocks overwrite what earlier ones set, so when two blocks give a type or a name, the
    // last one holds.
    for (const AdditionalLayerInfo& block : record.additionalLayerInfo) {
        using Kind = AdditionalLayerInfo::Kind;
        switch (block.kind) {
            case Kind::fillOpacity:
                record.fillOpacity = float(block.number);
                break;
            case Kind::protectedSettings: {
                const uint32_t flags = block.protectedSettings().rawValue;
                // These bits can only switch a lock on. The alpha lock may already come from the
                // record's own flags, and a clear bit here does not undo it.
                if (flags & 4) record.locked = true;
                if (flags & 1) record.alphaLock = true;
                break;
            }
            case Kind::unicodeName:
                // Replaces the Pascal string name that was read with the record.
                record.name = block.text;
                break;
            case Kind::sectionDivider:
                switch (block.sectionDivider.type) {
                    // Writers keep a folder's pass-through mode in its divider, "norm" in its record.
                    case SectionDivider::DividerType::openFolder:
                        record.type.value = PSDLayerType::Folder{true};
                        // A divider that carries no blend mode leaves the mode from the record in
                        // place.
                        record.blendMode = block.sectionDivider.blendMode.value_or(record.blendMode);
                        break;
                    case SectionDivider::DividerType::closedFolder:
                        record.type.value = PSDLayerType::Folder{false};
                        record.blendMode = block.sectionDivider.blendMode.value_or(record.blendMode);
                        break;
                    case SectionDivider::DividerType::boundingSectionDivider:
                        record.type.value = PSDLayerType::FolderEnd{};
                        break;
                    case SectionDivider::DividerType::anyOtherLayerType: break;
                }
                break;
            case Kind::typeTool:
                // When text is to be imported as pixels the block is passed over, and the layer
                // keeps the type it has.
                if (!options.importTextAsPixelLayer) deriveTextLayerProperties(record, block.typeTool);
                break;
            case Kind::vectorMask:
                if (hasShapeContent(record))
                    assignVectorShape(record, block.vectorMask.subpaths, info.width, info.height, info.pixelPerInch);
                break;
            case Kind::linkedLayer:
                record.type.value = PSDLayerType::Linked{block.linkedLayers};
                break;
            case Kind::hueSaturation:
                record.isAdjustmentLayer = true;
                break;
            case Kind::placedLayerNew:
                // An unusable descriptor leaves the layer's type as it was.
                if (std::optional<PSDPlacedLayerProperties> placed = placedLayerProperties(block.descriptor))
                    record.type.value = PSDLayerType::Placed{std::move(*placed)};
                break;
            case Kind::other:
                for (const uint32_t key : ADJUSTMENT_LAYER_KEYS)
                    if (block.key == key) record.isAdjustmentLayer = true;
                break;
            default:
                break;
        }
    }
}

}  // namespace

// Reads one record from the reader's position and, on success, leaves the reader at the first byte
// after it. The channels get their ids, lengths and empty data holders here; their pixels are read
// later by readLayerInfo, once all records are known.
ResultOrError<LayerRecord> readLayerRecord(StreamReader& reader, PSDInfo& info, const uint8_t* bytes, bool isPSB,
                                           const PSDImportOptions& options, Progress& progress) {
    const auto malformed = [] {
        return Error(ErrorCode::unsupportedFileType, "a layer record of the layered document is malformed");
    };
    LayerRecord record = LayerRecord::makeDefault();
    // Four edges of four bytes and a channel count of two.
    if (!hasBytes(reader, 18)) return malformed();
    record.top = reader.readI32();
    record.left = reader.readI32();
    record.bottom = reader.readI32();
    record.right = reader.readI32();
    // Equal edges pass, so an empty layer is valid. Reversed edges must not: readLayerInfo turns
    // width and height into unsigned numbers, where a negative one would become huge.
    if (record.right < record.left || record.bottom < record.top) return malformed();
    record.channelCount = reader.readUI16();
    // Each channel entry is a two-byte id and a length of four bytes, or of eight in a PSB.
    if (!hasBytes(reader, record.channelCount * (isPSB ? 10 : 6))) return malformed();
    record.channels.reserve(size_t(record.channelCount));
    for (int64_t i = 0; i < record.channelCount; ++i) {
        const int16_t id = reader.readI16();
        // The id is cast to an enumeration below, so it is limited to -3 to 2 first.
        if (id < -3 || id > 2) return malformed();
        const uint64_t length = isPSB ? reader.readUI64() : reader.readUI32();
        // The length is kept as a signed number, and from 2^63 on it would turn negative.
        if (length >= uint64_t(1) << 63) return malformed();
        record.channels.push_back({LayerRecord::ChannelId(id), int64_t(length), std::make_shared<LayerRecord::ChannelData>()});
    }
    // The 16 bytes cover everything up to the extra length: signature, blend key, opacity,
    // clipping, flags, one skipped byte and the length itself.
    if (!hasBytes(reader, 16) || !reader.readSignature("8BIM")) return malformed();
    const std::optional<PSDBlendMode> blend = psdBlendModeFromRaw(reader.readUI32());
    if (!blend) return malformed();
    record.blendMode = *blend;
    record.opacity = float(reader.readByte()) / 255.0f;
    record.clipping = reader.readByte() == 1;
    const uint8_t flags = reader.readByte();
    // The bit means hidden, so a set bit makes the layer invisible.
    record.visible = (flags & 0x02) == 0;
    record.alphaLock = (flags & 0x01) != 0;
    // Both bits are needed: 0x08 says that 0x10 holds information, so 0x10 alone gives false.
    record.pixelDataIsIrrelevantToAppearance = (flags & 0x18) == 0x18;
    reader.skip(1);
    const int64_t extraLength = reader.readUI32();
    if (!lengthWithin(reader, extraLength)) return malformed();
    // The mask, the blending ranges, the name and the blocks all lie before this position, which
    // is also where the next record starts.
    const int64_t extraEnd = reader.nextByte + extraLength;

    readLayerMaskData(reader, record);
    // A mask without area passes; only reversed edges are refused.
    if (record.mask && (record.mask->right < record.mask->left || record.mask->bottom < record.mask->top)) return malformed();
    if (hasBytes(reader, 4)) {
        // The blending ranges are not used, only stepped over to reach the name.
        const int64_t ranges = reader.readUI32();
        if (lengthWithin(reader, ranges)) reader.skip(ranges);
    }
    const int64_t nameStart = reader.nextByte;
    std::optional<std::string> name = readPascalString(reader);
    if (!name) return malformed();
    record.name = std::move(*name);
    const int64_t nameField = reader.nextByte - nameStart;
    // The name field is padded to a multiple of four, counted from its own start: 6 bytes skip 2
    // more. The outer remainder makes a field of 8 skip 0 instead of 4.
    reader.skip((4 - nameField % 4) % 4);

    while (reader.nextByte < extraEnd) {
        ResultOrError<AdditionalLayerInfo> block =
            readAdditionalLayerInfo(reader, info, bytes, isPSB, options, extraEnd, progress);
        if (!block) return block.error();
        record.additionalLayerInfo.push_back(std::move(block.value()));
    }
    // Runs after the last block, since the test for shape content looks through the complete list.
    classify(record, info, options);
    // The blocks may stop at another position than the declared end, and the next record is found
    // only from that end.
    reader.seek(extraEnd);
    return record;
}

// Leaves the record without a mask when the block is empty, too long for the stream or shorter
// than 18 bytes. Once the size is accepted, the reader ends at the block's end, however many
// fields were taken.
void readLayerMaskData(StreamReader& reader, LayerRecord& record) {
    if (!hasBytes(reader, 4)) return;
    const int64_t size = reader.readUI32();
    if (size == 0 || !lengthWithin(reader, size)) return;
    const int64_t start = reader.nextByte;
    const int64_t end = start + size;
    // Fields are checked against the block's own size, not the stream's, so a short block does not
    // take bytes of what follows it.
    const auto within = [&](int64_t n) { return reader.nextByte + n <= end; };
    LayerRecord::Mask mask;
    if (within(18)) {
        mask.top = reader.readI32();
        mask.left = reader.readI32();
        mask.bottom = reader.readI32();
        mask.right = reader.readI32();
        mask.defaultColor = reader.readByte();
        const uint8_t flags = reader.readByte();
        // Each parameter bit adds one field, in this fixed order. With parameters of 5, a user
        // density byte and a vector density byte follow, and no feather.
        if ((flags & 0x10) && within(1)) {
            const uint8_t parameters = reader.readByte();
            if ((parameters & 1) && within(1)) mask.userMaskDensity = reader.readByte();
            if ((parameters & 2) && within(8)) mask.userMaskFeather = reader.readDouble();
            if ((parameters & 4) && within(1)) mask.vectorMaskDensity = reader.readByte();
            if ((parameters & 8) && within(8)) mask.vectorMaskFeather = reader.readDouble();
        }
        // A longer block has a second set of flags, colour and edges, which replaces the first. In
        // a block of 36 bytes without parameters, 18 remain after the first set, just enough for
        // it.
        if (size != 20 && within(18)) {
            reader.skip(1);  // the real flags
            mask.defaultColor = reader.readByte();
            mask.top = reader.readI32();
            mask.left = reader.readI32();
            mask.bottom = reader.readI32();
            mask.right = reader.readI32();
        }
        record.mask = mask;
    }
    reader.seek(end);
}

// The length decides how much is read: from 4 bytes the type, from 12 a signature and blend mode
// as well, from 16 also the subtype. A length of 8 therefore gives the type alone. The reader is
// not moved to the end of the block.
std::optional<SectionDivider> readSectionDivider(StreamReader& reader, int64_t length) {
    if (length < 4 || !hasBytes(reader, 4)) return std::nullopt;
    const uint32_t type = reader.readUI32();
    if (type > 3) return std::nullopt;
    SectionDivider divider{SectionDivider::DividerType(type)};
    // An absent mode tells classify to keep the one from the layer record.
    divider.blendMode.reset();
    if (length < 12) return divider;
    if (!hasBytes(reader, 8) || !reader.readSignature("8BIM")) return std::nullopt;
    const std::optional<PSDBlendMode> blend = psdBlendModeFromRaw(reader.readUI32());
    if (!blend) return std::nullopt;
    divider.blendMode = *blend;
    if (length < 16) return divider;
    if (!hasBytes(reader, 4)) return std::nullopt;
    const uint32_t subType = reader.readUI32();
    if (subType > 1) return std::nullopt;
    divider.subType = SectionDivider::DividerSubType(subType);
    return divider;
}

std::optional<Error> readLayerInfo(StreamReader& reader, PSDInfo& info, const uint8_t* bytes, bool isPSB,
                                         const PSDImportOptions& options, Progress& progress) {
    const auto malformed = [] {
        return Error(ErrorCode::unsupportedFileType, "the layer information of the layered document is malformed");
    };
    if (!hasBytes(reader, isPSB ? 8 : 4)) return malformed();
    uint64_t length = isPSB ? reader.readUI64() : reader.readUI32();
    if (length >= uint64_t(1) << 63) return malformed();
    // The section is padded to an even size, so a stored length of 7 takes 8 bytes.
    if (length % 2 == 1) ++length;
    if (!lengthWithin(reader, int64_t(length))) return malformed();
    const int64_t sectionEnd = reader.nextByte + int64_t(length);
    if (length == 0) return std::nullopt;
    if (!hasBytes(reader, 2)) return malformed();
    // The count may be stored negative, and its magnitude is the number of layers: -3 means three.
    // It is widened first because the magnitude of -32768 does not fit in 16 bits.
    const int64_t count = std::abs(int64_t(reader.readI16()));
    if (count == 0) {
        reader.seek(sectionEnd);
        return std::nullopt;
    }
    // The list may already hold layers, so the later passes start here and touch only those added
    // by this call.
    const size_t first = info.layers.size();
    std::vector<int64_t> folderStack;
    for (int64_t i = 0; i < count; ++i) {
        ResultOrError<LayerRecord> record = readLayerRecord(reader, info, bytes, isPSB, options, progress);
        if (!record) return record.error();
        LayerRecord& r = record.value();
        if (r.type.is<PSDLayerType::FolderEnd>()) {
            // Tested before the push, so exactly MAX_GROUP_DEPTH groups may be open at once and
            // one more is refused.
            if (int64_t(folderStack.size()) >= MAX_GROUP_DEPTH)
                return documentPastLimit(
                    "the layered document nests groups deeper than " + std::to_string(MAX_GROUP_DEPTH),
                    formatted(localized("alert.error.failed_import.psd.groups_too_deep"), countText(MAX_GROUP_DEPTH)));
            folderStack.push_back(int64_t(info.layers.size()));
        } else if (r.type.is<PSDLayerType::Folder>()) {
            // A folder must have had its end record before it. The top of the stack is the
            // innermost open one, which gives the folder the index of its partner.
            if (folderStack.empty()) return malformed();
            r.correspondingFolderCloseDividerLayerIndex = folderStack.back();
            folderStack.pop_back();
        }
        info.layers.push_back(std::move(r));
    }

    // Every plane is decoded into memory of its own: their total must fit before any is. The cap
    // is read once: each reading opens the memory files of /proc and the cgroups.
    const uint64_t cap = planeMemoryCap();
    uint64_t planes = 0;
    // Bytes per sample: depths of 1 and 8 bits count as one byte, 16 as two and 32 as four.
    const uint64_t sample = uint64_t(std::max<int64_t>(info.bitsPerChannel, 8) / 8);
    for (size_t i = first; i < info.layers.size(); ++i) {
        const LayerRecord& r = info.layers[i];
        const uint64_t area = uint64_t(r.right - r.left) * uint64_t(r.bottom - r.top);
        uint64_t maskArea = 0;
        if (r.mask && r.mask->right > r.mask->left && r.mask->bottom > r.mask->top)
            maskArea = uint64_t(r.mask->right - r.mask->left) * uint64_t(r.mask->bottom - r.mask->top);
        for (const LayerRecord::Channel& c : r.channels) {
            // The user mask channel has the size of the mask's rectangle, not the layer's; without
            // a mask it adds nothing.
            const uint64_t plane = (c.id == LayerRecord::ChannelId::userSuppliedMask ? maskArea : area) * sample;
            // Compares by subtraction so that the sum cannot wrap around. With a cap of 100 and 80
            // already counted, a plane of 30 is refused because 80 exceeds 70.
            if (plane > cap || planes > cap - plane)
                return planesPastMemory("the layers' pixels are larger than the import reads", cap);
            planes += plane;
        }
    }

    // Channel data carries on from the last record, one layer after another, so this loop must
    // keep the order in which the records were read.
    for (size_t i = first; i < info.layers.size(); ++i) {
        const std::optional<Error> error = readLayerChannelData(reader, info.layers[i], info, isPSB);
        progress.setValue(float(i - first + 1) / float(count));
        if (error) return error;
        if (progress.isCancelled()) return Error::cancelled("the read of the layered document was cancelled");
    }
    // Puts the reader at the declared end of the section, whatever the channel data used.
    reader.seek(sectionEnd);
    return std::nullopt;
}

}  // namespace pemlark::psd
