/*
 * Reads the records of linked files, which embed a file or describe an external one, and the
 * records of placed layers, which refer to content by id. An embedded layered document goes
 * through the full document reader, which can lead back here for its own linked files; a counter
 * for each thread limits that recursion. Other embedded content is copied out of the source bytes.
 * After its length is accepted, a linked file record leaves the reader at its end on success and
 * failure alike, while a placed layer leaves it where reading stopped.
 */
#include "engine/io/psd/PSDReader.hpp"

#include "engine/io/psd/PSDStrings.hpp"
#include "engine/storage/StreamReader.hpp"

#include <algorithm>

namespace pemlark::psd {
namespace {

constexpr uint32_t LINKED_DESCRIPTOR_VERSION_LIMIT = 16;
constexpr uint64_t LARGEST_BYTE_COUNT = uint64_t(1) << 63;

// How many embedded documents the running read is inside, on this thread.
thread_local int nestedDocumentDepth = 0;

// Raises the depth for as long as it lives, so early returns also lower it again. A copy would
// lower the count without having raised it, so copying is disabled.
struct NestedDocumentScope {
    NestedDocumentScope() { ++nestedDocumentDepth; }
    ~NestedDocumentScope() { --nestedDocumentDepth; }
    NestedDocumentScope(const NestedDocumentScope&) = delete;
    NestedDocumentScope& operator=(const NestedDocumentScope&) = delete;
};

// Accepts versions from 0 to 16; a later version or a missing one gives none.
std::optional<Descriptor> versionedLinkedDescriptor(StreamReader& reader) {
    if (!hasBytes(reader, 4) || reader.readUI32() > LINKED_DESCRIPTOR_VERSION_LIMIT) return std::nullopt;
    return readDescriptor(reader);
}

// Does no range check: the caller must have made sure that count bytes exist from at.
std::vector<uint8_t> copiedBytes(const uint8_t* bytes, int64_t at, int64_t count) {
    return std::vector<uint8_t>(bytes + at, bytes + at + count);
}

}  // namespace

ResultOrError<LinkedLayer> readLinkedFiles(StreamReader& reader, const uint8_t* bytes, const PSDImportOptions& options,
                                           Progress& progress) {
    const auto malformed = [] {
        return Error(ErrorCode::unsupportedFileType, "a linked file record of the layered document is malformed");
    };
    // The length takes eight bytes, the type and the version four each.
    if (!hasBytes(reader, 16)) return malformed();
    const uint64_t length = reader.readUI64();
    if (length >= LARGEST_BYTE_COUNT) return malformed();
    // The record's end: its length rounded up to four bytes, past any field read short of it;
    // an end past the document is the document's end, where every further read stops.
    const uint64_t end = uint64_t(reader.nextByte) + (length + 3) / 4 * 4;
    const int64_t recordEnd = int64_t(std::min<uint64_t>(end, uint64_t(reader.getByteCount())));
    // Its destructor moves the reader to the record's end on every return below, including the
    // failures.
    struct EndScope {
        StreamReader& reader;
        int64_t end;
        ~EndScope() { reader.seek(end); }
    } leaveAtEnd{reader, recordEnd};

    const uint32_t type = reader.readUI32();
    const uint32_t version = reader.readUI32();
    LinkedLayer out;
    std::optional<std::string> id = readPascalString(reader);
    if (!id) return malformed();
    out.uniqueId = std::move(*id);
    std::optional<std::string> name = readUnicodeString(reader);
    if (!name) return malformed();
    out.originalFilename = std::move(*name);

    // File type, creator, data length and the flag for open parameters: 4, 4, 8 and 1 bytes.
    if (!hasBytes(reader, 17)) return malformed();
    const uint32_t fileType = reader.readUI32();
    out.fileType = fourCCText(fileType);
    reader.skip(4);  // the creator
    const uint64_t dataLength = reader.readUI64();
    // Checked before the casts to a signed number below, which would turn it negative.
    if (dataLength >= LARGEST_BYTE_COUNT) return malformed();
    // A nonzero flag means a descriptor follows, and it must be read for the later fields to be
    // found.
    if (reader.readByte() != 0) {
        std::optional<Descriptor> open = versionedLinkedDescriptor(reader);
        if (!open) return malformed();
        out.openParametersDescriptor = std::move(*open);
    }

    uint64_t fileSize = 0;
    switch (type) {
        case fourCC("liFE"): {
            std::optional<Descriptor> parameters = versionedLinkedDescriptor(reader);
            if (!parameters) return malformed();
            out.linkedFileParametersDescriptor = std::move(*parameters);
            if (version > 3) {
                if (!hasBytes(reader, 16)) return malformed();
                reader.skip(16);  // the file date
            }
            // The external file's size is stored after the descriptor and, from version 4, after
            // the date. It is needed again at the end of the record, where version 2 keeps the
            // file's bytes.
            if (!hasBytes(reader, 8)) return malformed();
            fileSize = reader.readUI64();
            if (fileSize >= LARGEST_BYTE_COUNT) return malformed();
            break;
        }
        case fourCC("liFA"):
            reader.skip(8);
            break;
        case fourCC("liFD"): {
            if (!hasBytes(reader, int64_t(dataLength))) return malformed();
            const int64_t at = reader.nextByte;
            if (fileType == fourCC("8BPS") || fileType == fourCC("8BPB")) {
                // The outermost document reads at depth 0, so the limit is the number of embedded
                // levels that may be open at once.
                if (nestedDocumentDepth >= MAX_NESTED_DOCUMENTS) return malformed();
                const NestedDocumentScope deeper;
                ResultOrError<PSDInfo> nested =
                    readPSDInfo(bytes + at, int64_t(dataLength), out.originalFilename, options, progress);
                // An error in the embedded document ends the outer read too and is passed on
                // unchanged.
                if (!nested) return nested.error();
                out.nestedPSD = std::make_shared<const PSDInfo>(std::move(nested.value()));
            } else {
                out.rawFileBytes = copiedBytes(bytes, at, int64_t(dataLength));
            }
            // The embedded data was taken straight from the bytes, without moving this reader, so
            // it is stepped over here to reach the trailing fields.
            reader.seek(at + int64_t(dataLength));
            break;
        }
        default:
            break;
    }

    // The trailing fields build up with the version: 5 adds the child id, 6 the modification time,
    // 7 the lock state. They are optional, so one that cannot be read does not fail the record.
    if (version >= 5) {
        const int64_t at = reader.nextByte;
        out.childDocumentID = readUnicodeString(reader);
        // Goes back after a failed string, so that the next field is read from where the string
        // began.
        if (!out.childDocumentID) reader.seek(at);
    }
    if (version >= 6 && hasBytes(reader, 8)) out.assetModTime = reader.readDouble();
    if (version >= 7 && hasBytes(reader, 1)) out.assetLockedState = reader.readByte();

    // These bytes come after all other fields, so they can be copied only here.
    if (type == fourCC("liFE") && version == 2) {
        if (!hasBytes(reader, int64_t(fileSize))) return malformed();
        out.rawFileBytes = copiedBytes(bytes, reader.nextByte, int64_t(fileSize));
    }
    return out;
}

std::optional<PlacedLayer> readPlacedLayer(StreamReader& reader) {
    PlacedLayer out;
    if (!hasBytes(reader, 8)) return std::nullopt;
    out.type = reader.readUI32();
    // Only version 3 of the record is read.
    if (reader.readUI32() != 3) return std::nullopt;
    std::optional<std::string> id = readPascalString(reader);
    if (!id || !hasBytes(reader, 16)) return std::nullopt;
    out.uniqueID = std::move(*id);
    out.pageNumber = reader.readUI32();
    out.totalPages = reader.readUI32();
    out.antiAliasPolicy = reader.readUI32();
    const uint32_t placedType = reader.readUI32();
    // The type is limited before its cast to an enumeration. The byte count covers the
    // transformation, 64 bytes, and the warp version, so the reads down to the descriptor need no
    // further check.
    if (placedType > 3 || !hasBytes(reader, 64 + 4)) return std::nullopt;
    out.placedLayerType = PlacedLayerType(placedType);
    for (double& value : out.transformation) value = reader.readDouble();
    reader.skip(4);  // the warp version
    std::optional<Descriptor> warp = versionedLinkedDescriptor(reader);
    if (!warp) return std::nullopt;
    out.warpDescriptor = std::move(*warp);
    return out;
}

}  // namespace pemlark::psd
