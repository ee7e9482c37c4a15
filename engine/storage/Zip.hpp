#pragma once
// ZIP archives: a folder packed into one archive (every file stored, Zip64 records when asked) and
// an archive unpacked into a folder (stored and deflated entries, Zip64). Both run to completion on
// the calling thread and report to an optional Progress, whose cancellation they honour.
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pemlark {
class Progress;

namespace Zip {

// A pack or unpack that fails returns an Error whose code says why: invalid (the input is not a
// folder, or the archive is malformed), unsupportedCompression (an entry neither stored nor
// deflated), io (the archive or an extracted file cannot be opened or written), unreadableSource
// (a file below the packed folder cannot be read), decompressionFailed (an entry does not inflate
// to its declared size), cancelled, and the refusals of an unpack, before anything is written:
// overlappingEntries (an entry's bytes run into the next entry's), tooManyEntries (more than the
// caller allows), beyondSizeLimit (the entries' sizes together pass the caller's limit),
// notEnoughSpace (they pass the destination volume's free space), underSymbolicLink (an entry
// would be written at or through a symbolic link in the destination).

enum class CompressionMethod : uint16_t { store = 0, deflate = 8 };

// A Zip64 extended-information extra field as read; values it does not hold are 0.
struct Zip64ExtendedInformationField {
    uint16_t headerId = 1;
    uint16_t extraFieldChunkSize = 0;
    uint64_t uncompressedFileSize = 0;
    uint64_t compressedDataSize = 0;
    uint64_t localHeaderRecordOffset = 0;
    uint32_t fileStartDiskNumber = 0;
    bool operator==(const Zip64ExtendedInformationField&) const = default;
};

// One central-directory record.
struct CentralDirectoryEntry {
    uint32_t signature = 0x02014b50;
    uint16_t versionMadeBy = 0;
    uint16_t version = 0;
    uint16_t flag = 0;
    CompressionMethod compressionMethod = CompressionMethod::store;
    uint16_t lastModificationTime = 0;
    uint16_t lastModificationDate = 0;
    uint32_t crc32 = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t fileNameLength = 0;
    uint16_t extraFieldLength = 0;
    uint16_t fileCommentLength = 0;
    uint16_t fileStartDiskNumber = 0;
    uint16_t internalFileAttributes = 0;
    uint32_t externalFileAttributes = 0;
    uint32_t relativeLocalFileHeaderOffset = 0;
    std::string filename;
    std::optional<Zip64ExtendedInformationField> zip64Info;  // filled by the reader
    std::optional<std::vector<std::byte>> extraFieldData;    // filled by the writer
};

// Packs the folder url and everything below it into the archive outURL (created or replaced).
// Entry names begin with the folder's own name; files are stored, empty folders get entries of
// their own. Values or names beyond the fields' widths, and a url that is no folder, give
// invalid. The archive is written under a hidden name of its own beside it
// (createPartialFileBeside) and renamed onto outURL, synced, once complete; any failure or a cancellation removes what was
// written and leaves outURL as it was. The progress's cancellation is read before each entry.
Status zip(const std::filesystem::path& url, const std::filesystem::path& outURL, bool zip64, Progress* progress);

// What an unpack may hold at most; none: no limit of the caller's.
struct UnpackLimits {
    std::optional<uint64_t> maxBytes;    // the entries' uncompressed sizes together
    std::optional<uint64_t> maxEntries;  // the central directory's entries
    bool refuseLinks = false;            // an entry a Unix host marked a symbolic link: invalid
};

// Unpacks the archive url into the folder outURL. Refused before anything is written (see
// above): overlapping entries, more entries or more bytes than the limits allow, more bytes
// than the volume holds free, an entry at or below a symbolic link that stands in outURL. The
// entries are unpacked into a staging folder beside outURL, each checked against its CRC-32 and
// declared sizes and required to land inside; once all are written they are flushed together,
// then the folders that name them (never the whole volume), and only then does the staging folder
// become outURL, or, when outURL exists, are the entries merged into it (a file of the archive
// replaces the file standing at its name, a folder is merged). A failure or a cancellation
// removes the staging folder and leaves outURL byte for byte as it was.
Status unzip(const std::filesystem::path& url, const std::filesystem::path& outURL, Progress* progress,
             const UnpackLimits& limits = {});

}  // namespace Zip
}  // namespace pemlark
