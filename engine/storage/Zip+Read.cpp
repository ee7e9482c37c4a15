#include "engine/storage/Zip.hpp"
#include "engine/storage/Zip+Private.hpp"

#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/storage/StreamReader.hpp"
#include "platform/compression/Compression.hpp"
#include "platform/foundation/FileCoordination.hpp"
#include "platform/foundation/FileHandle.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <algorithm>
#include <set>
#include <system_error>

namespace pemlark::Zip {
namespace {

// The errors of an unpack that come with no reason of the system's, named for their case.
Error malformedArchive() { return Error::invalid("invalidFormat"); }
Error unpackRefusal(ErrorCode code) { return Error(code, std::string(toString(code))); }

using namespace detail;

// The archive is read in blocks into buffers kept for the whole unpack: the local headers in small
// ones (the data between them is not needed yet), the entries' bytes in large ones that take in
// many small entries at once and a large entry in pieces.
constexpr size_t HEADER_BLOCK = size_t(64) << 10;
constexpr size_t DATA_BLOCK = size_t(4) << 20;

// Offsets and sizes a signed 64-bit position holds.
constexpr uint64_t MAX_POSITION = uint64_t(INT64_MAX);

// An entry as extracted: its record and the values in force once a Zip64 field is applied.
struct Entry {
    CentralDirectoryEntry record;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;
    uint64_t dataAt = 0;  // where the stored bytes begin, from the local header
    CompressionMethod method = CompressionMethod::store;
};

struct Directory {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t count = 0;
    uint64_t end = 0;  // where the records after the directory begin: nothing of it lies past here
};

// The end records: where the central directory lies and how many entries it holds.
std::optional<Error> findDirectory(StreamReader& file, int64_t fileSize, Directory& out) {
    if (fileSize < int64_t(END_OF_CENTRAL_DIRECTORY_SIZE)) return malformedArchive();
    const int64_t endAt = fileSize - int64_t(END_OF_CENTRAL_DIRECTORY_SIZE);
    file.seek(endAt);
    const std::optional<std::vector<std::byte>> endBytes = file.readData(int64_t(END_OF_CENTRAL_DIRECTORY_SIZE));
    if (!endBytes || endBytes->size() != END_OF_CENTRAL_DIRECTORY_SIZE) return malformedArchive();
    StreamReader end{LittleEndianDataStream(*endBytes)};
    if (end.readUI32() != END_OF_CENTRAL_DIRECTORY_SIGNATURE) return malformedArchive();
    end.skip(4);  // disk numbers
    end.skip(2);  // entries on this disk
    const uint16_t totalEntries = end.readUI16();
    const uint32_t directorySize = end.readUI32();
    const uint32_t directoryOffset = end.readUI32();
    if (end.readUI16() != 0) return malformedArchive();  // archives with a comment are not read

    const int64_t locatorAt = endAt - int64_t(ZIP64_LOCATOR_SIZE);
    bool zip64 = false;
    if (locatorAt >= 0) {
        file.seek(locatorAt);
        zip64 = file.readUI32() == ZIP64_LOCATOR_SIGNATURE;
    }
    if (!zip64) {
        out = {directoryOffset, directorySize, totalEntries, uint64_t(endAt)};
    } else {
        file.skip(4);  // disk with the Zip64 end record
        const uint64_t recordOffset = file.readUI64();
        // The record must lie whole before its locator.
        if (recordOffset > MAX_POSITION || recordOffset + ZIP64_END_OF_CENTRAL_DIRECTORY_SIZE > uint64_t(locatorAt))
            return malformedArchive();
        file.seek(int64_t(recordOffset));
        if (file.readUI32() != ZIP64_END_OF_CENTRAL_DIRECTORY_SIGNATURE) return malformedArchive();
        file.skip(8 + 2 + 2 + 4 + 4 + 8);  // record size, versions, disks, entries on this disk
        const uint64_t count = file.readUI64();
        const uint64_t size = file.readUI64();
        const uint64_t offset = file.readUI64();
        if (count > MAX_POSITION || size > MAX_POSITION || offset > MAX_POSITION) return malformedArchive();
        out = {offset, size, count, recordOffset};
    }
    // The directory lies within the file, before the end records, and can hold its entries.
    if (out.offset > out.end || out.size > out.end - out.offset) return malformedArchive();
    if (out.count > out.size / CENTRAL_DIRECTORY_HEADER_SIZE) return malformedArchive();
    return std::nullopt;
}

// The Zip64 field among the extra fields: only the values whose 32-bit fields are all ones, in
// their order. A field too short for them makes the archive invalid.
std::optional<Error> readZip64Field(const std::vector<uint8_t>& extra, Entry& entry) {
    size_t at = 0;
    const auto ui = [&](size_t pos, int width) {
        uint64_t v = 0;
        for (int i = width - 1; i >= 0; --i) v = v << 8 | extra[pos + size_t(i)];
        return v;
    };
    while (at + 4 <= extra.size()) {
        const auto id = uint16_t(ui(at, 2));
        const auto size = uint16_t(ui(at + 2, 2));
        const size_t data = at + 4;
        if (data + size > extra.size()) return std::nullopt;  // a damaged tail of other fields is ignored
        if (id == ZIP64_EXTRA_ID) {
            Zip64ExtendedInformationField field;
            field.headerId = id;
            field.extraFieldChunkSize = size;
            size_t p = data;
            const size_t fieldEnd = data + size;
            const auto take = [&](uint64_t& value, int width) {
                if (p + size_t(width) > fieldEnd) return false;
                value = ui(p, width);
                p += size_t(width);
                return true;
            };
            CentralDirectoryEntry& r = entry.record;
            if (r.uncompressedSize == MAX32) {
                if (!take(field.uncompressedFileSize, 8)) return malformedArchive();
                entry.uncompressedSize = field.uncompressedFileSize;
            }
            if (r.compressedSize == MAX32) {
                if (!take(field.compressedDataSize, 8)) return malformedArchive();
                entry.compressedSize = field.compressedDataSize;
            }
            if (r.relativeLocalFileHeaderOffset == MAX32) {
                if (!take(field.localHeaderRecordOffset, 8)) return malformedArchive();
                entry.localHeaderOffset = field.localHeaderRecordOffset;
            }
            if (r.fileStartDiskNumber == MAX16) {
                uint64_t disk = 0;
                if (!take(disk, 4)) return malformedArchive();
                field.fileStartDiskNumber = uint32_t(disk);
            }
            r.zip64Info = field;
            return std::nullopt;
        }
        at = data + size;
    }
    return std::nullopt;
}

std::optional<Error> readDirectory(StreamReader& file, const Directory& directory, std::vector<Entry>& entries) {
    file.seek(int64_t(directory.offset));
    const std::optional<std::vector<std::byte>> bytes = file.readData(int64_t(directory.size));
    if (!bytes || bytes->size() != directory.size) return malformedArchive();
    StreamReader cd{LittleEndianDataStream(std::move(*bytes))};
    const int64_t cdSize = int64_t(directory.size);
    entries.reserve(size_t(directory.count));
    for (uint64_t i = 0; i < directory.count; ++i) {
        if (cdSize - cd.nextByte < int64_t(CENTRAL_DIRECTORY_HEADER_SIZE)) return malformedArchive();
        Entry entry;
        CentralDirectoryEntry& r = entry.record;
        r.signature = cd.readUI32();
        if (r.signature != CENTRAL_DIRECTORY_SIGNATURE) return malformedArchive();
        r.versionMadeBy = cd.readUI16();
        r.version = cd.readUI16();
        r.flag = cd.readUI16();
        const uint16_t method = cd.readUI16();
        if (method != uint16_t(CompressionMethod::store) && method != uint16_t(CompressionMethod::deflate))
            return Error(ErrorCode::unsupportedCompression, "unsupportedCompressionFormat");
        r.compressionMethod = CompressionMethod(method);
        r.lastModificationTime = cd.readUI16();
        r.lastModificationDate = cd.readUI16();
        r.crc32 = cd.readUI32();
        r.compressedSize = cd.readUI32();
        r.uncompressedSize = cd.readUI32();
        r.fileNameLength = cd.readUI16();
        r.extraFieldLength = cd.readUI16();
        r.fileCommentLength = cd.readUI16();
        r.fileStartDiskNumber = cd.readUI16();
        r.internalFileAttributes = cd.readUI16();
        r.externalFileAttributes = cd.readUI32();
        r.relativeLocalFileHeaderOffset = cd.readUI32();
        const int64_t variable = int64_t(r.fileNameLength) + r.extraFieldLength + r.fileCommentLength;
        if (cdSize - cd.nextByte < variable) return malformedArchive();
        r.filename = cd.readString(r.fileNameLength);
        entry.compressedSize = r.compressedSize;
        entry.uncompressedSize = r.uncompressedSize;
        entry.localHeaderOffset = r.relativeLocalFileHeaderOffset;
        if (r.extraFieldLength > 0) {
            if (std::optional<Error> error = readZip64Field(cd.read(r.extraFieldLength), entry)) return error;
        }
        cd.skip(r.fileCommentLength);
        if (entry.compressedSize > MAX_POSITION || entry.uncompressedSize > MAX_POSITION ||
            entry.localHeaderOffset > MAX_POSITION)
            return malformedArchive();
        entries.push_back(std::move(entry));
    }
    return std::nullopt;
}

// Whether path lies inside folder (or is folder itself); both lexically normal and absolute.
bool liesInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end()) break;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

// An entry whose Unix mode, kept by a Unix host in the high half of the external attributes, is
// that of a symbolic link.
bool isLinkEntry(const CentralDirectoryEntry& record) {
    constexpr uint16_t UNIX_HOST = 3;
    constexpr uint32_t TYPE_MASK = 0170000, LINK_TYPE = 0120000;
    return (record.versionMadeBy >> 8) == UNIX_HOST && ((record.externalFileAttributes >> 16) & TYPE_MASK) == LINK_TYPE;
}

// Bytes of the archive read in blocks of a fixed size into one buffer, kept while the reads move
// forward through the file: a read inside the block read last costs no system call.
class ArchiveWindow {
public:
    ArchiveWindow(const FileHandle& file, size_t block) : mFile(file), mBuffer(block) {}

    // The bytes [offset, offset + size) of the file, size at most the block's; none when the
    // file holds fewer, or cannot be read (why in error).
    std::optional<std::span<const std::byte>> bytes(uint64_t offset, size_t size) {
        if (size > mBuffer.size()) return std::nullopt;
        if (offset < mStart || offset - mStart + size > mLength) {
            const Result<size_t> read = mFile.readAt(offset, mBuffer);
            if (!read) {
                error = read.error();
                mLength = 0;
                return std::nullopt;
            }
            mStart = offset;
            mLength = *read;
            if (size > mLength) return std::nullopt;
        }
        return std::span<const std::byte>(mBuffer.data() + (offset - mStart), size);
    }

    std::optional<Error> error;

private:
    const FileHandle& mFile;
    std::vector<std::byte> mBuffer;
    uint64_t mStart = 0;
    size_t mLength = 0;
};

uint32_t littleEndian(std::span<const std::byte> bytes, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; --i) v = v << 8 | uint32_t(bytes[at + size_t(i)]);
    return v;
}

// Where an entry's stored bytes are, from its local header; the header and the bytes lie before
// the central directory.
std::optional<Error> locateData(ArchiveWindow& file, Entry& entry, const Directory& directory) {
    const uint64_t headerAt = entry.localHeaderOffset;
    if (headerAt > directory.offset || directory.offset - headerAt < LOCAL_FILE_HEADER_SIZE) return malformedArchive();
    const std::optional<std::span<const std::byte>> header = file.bytes(headerAt, LOCAL_FILE_HEADER_SIZE);
    if (!header) return file.error ? Error(ErrorCode::io, file.error->message) : malformedArchive();
    if (littleEndian(*header, 0, 4) != LOCAL_FILE_HEADER_SIGNATURE) return malformedArchive();
    const auto method = uint16_t(littleEndian(*header, 8, 2));  // after the version and flags
    if (method != uint16_t(CompressionMethod::store) && method != uint16_t(CompressionMethod::deflate))
        return Error(ErrorCode::unsupportedCompression, "unsupportedCompressionFormat");
    // After the time, date, CRC-32 and sizes.
    const auto nameLength = uint16_t(littleEndian(*header, 26, 2));
    const auto extraLength = uint16_t(littleEndian(*header, 28, 2));
    const uint64_t dataAt = headerAt + LOCAL_FILE_HEADER_SIZE + nameLength + extraLength;
    if (dataAt > directory.offset || entry.compressedSize > directory.offset - dataAt) return malformedArchive();
    if (method == uint16_t(CompressionMethod::store) && entry.compressedSize != entry.uncompressedSize)
        return malformedArchive();
    entry.dataAt = dataAt;
    entry.method = CompressionMethod(method);
    return std::nullopt;
}

// Makes the folders of the staging tree, each once: the folders made, to be flushed.
class StagingFolders {
public:
    [[nodiscard]] Status make(const std::filesystem::path& folder) {
        if (mMade.contains(folder)) return {};
        PEMLARK_TRY(fs::makeFolders(folder));
        for (std::filesystem::path at = folder; !at.empty() && mMade.insert(at).second; at = at.parent_path())
            if (at == at.parent_path()) break;
        return {};
    }
    // Deepest first, so that each folder is flushed after the folders it names.
    [[nodiscard]] std::vector<std::filesystem::path> deepestFirst(const std::filesystem::path& root) const {
        std::vector<std::filesystem::path> folders;
        for (const std::filesystem::path& folder : mMade)
            if (liesInside(folder, root)) folders.push_back(folder);
        std::sort(folders.begin(), folders.end(), [](const std::filesystem::path& a, const std::filesystem::path& b) {
            const auto depth = [](const std::filesystem::path& p) { return std::distance(p.begin(), p.end()); };
            return depth(a) > depth(b);
        });
        return folders;
    }

private:
    std::set<std::filesystem::path> mMade;
};

// Writes an entry's checked bytes to a new file of the staging folder, in pieces, never whole in
// memory, and starts its writing to the disk: the files are flushed together once all are written.
std::optional<Error> extract(ArchiveWindow& file, const Entry& entry, const std::filesystem::path& destination,
                             StagingFolders& folders) {
    if (entry.uncompressedSize == 0 && entry.record.crc32 != 0) return malformedArchive();
    if (Status made = folders.make(destination.parent_path()); !made) {
        return Error(ErrorCode::io, made.error().message);
    }
    Result<FileHandle> out = FileHandle::creatingForWriting(destination);
    if (!out) {
        return Error(ErrorCode::io, out.error().message);
    }
    uint32_t crc = 0;
    uint64_t produced = 0;
    std::optional<Error> writeFailed;
    const auto deliver = [&](std::span<const std::byte> chunk) {
        crc = compression::crc32(chunk, crc);
        produced += chunk.size();
        if (writeFailed) return;
        if (Status written = out->write(chunk); !written) writeFailed = written.error();
    };
    std::optional<compression::RawInflater> inflater;
    if (entry.method == CompressionMethod::deflate) {
        Result<compression::RawInflater> made = compression::RawInflater::create();
        if (!made) return Error(ErrorCode::decompressionFailed, "failedToDecompress");
        inflater.emplace(std::move(*made));
    }
    bool tooLong = false;
    uint64_t left = entry.compressedSize;
    uint64_t at = entry.dataAt;
    while (left > 0) {
        const size_t take = size_t(std::min<uint64_t>(left, DATA_BLOCK));
        const std::optional<std::span<const std::byte>> piece = file.bytes(at, take);
        if (!piece) return file.error ? Error(ErrorCode::io, file.error->message) : malformedArchive();
        left -= take;
        at += take;
        if (!inflater) {
            deliver(*piece);
        } else {
            const Status inflated = inflater->write(*piece, [&](std::span<const std::byte> chunk) {
                // No further than the declared size.
                if (chunk.size() > entry.uncompressedSize - produced) {
                    tooLong = true;
                    return false;
                }
                deliver(chunk);
                return true;
            });
            if (!inflated) return Error(ErrorCode::decompressionFailed, "failedToDecompress");
        }
        if (writeFailed) return Error(ErrorCode::io, writeFailed->message);
    }
    if (tooLong || (inflater && !inflater->finished()) || produced != entry.uncompressedSize)
        return Error(ErrorCode::decompressionFailed, "failedToDecompress");
    if (crc != entry.record.crc32) return malformedArchive();
    // Only a head start for the flush of every file at the end; its failure is that flush's to tell.
    (void)out->startWriteback();
    if (Status closed = out->close(); !closed) {
        return Error(ErrorCode::io, closed.error().message);
    }
    return std::nullopt;
}

// Whether the entry's path, or a folder on the way to it, is a symbolic link that stands in the
// destination.
bool reachesALink(const std::filesystem::path& root, const std::filesystem::path& relative) {
    std::filesystem::path at = root;
    for (const std::filesystem::path& part : relative) {
        if (part.empty()) continue;
        at /= part;
        const Result<fs::FileInfo> info = fs::fileInfo(at);
        if (!info) return false;  // nothing stands there: nor below
        if (info->kind == fs::FileKind::symlink) return true;
    }
    return false;
}

// The staged tree merged into an existing destination, each step undone in reverse when one fails:
// a file of the archive replaces the file at its name (set aside into the staging folder until
// the merge is done), a folder is moved in whole or merged.
class Merge {
public:
    Merge(std::filesystem::path staging, std::filesystem::path aside) : mStaging(std::move(staging)), mAside(std::move(aside)) {}

    // What would stand in the way, checked before anything moves: a file where a folder goes, or
    // the other way round.
    [[nodiscard]] Status fits(const std::filesystem::path& from, const std::filesystem::path& to) const {
        Result<std::vector<std::string>> names = fs::listFolder(from);
        if (!names) return names.error();
        for (const std::string& name : *names) {
            if (from / name == mAside) continue;
            const Result<fs::FileInfo> staged = fs::fileInfo(from / name);
            const Result<fs::FileInfo> there = fs::fileInfo(to / name);
            if (!staged) return staged.error();
            if (!there) continue;
            const bool folder = staged->kind == fs::FileKind::directory;
            if (folder != (there->kind == fs::FileKind::directory) || there->kind == fs::FileKind::symlink)
                return Error::io("cannot unpack " + (to / name).string() + ": a " + (folder ? "file" : "folder") +
                                 " stands where the archive has a " + (folder ? "folder" : "file"));
            if (folder) PEMLARK_TRY(fits(from / name, to / name));
        }
        return {};
    }

    [[nodiscard]] Status into(const std::filesystem::path& from, const std::filesystem::path& to) {
        Result<std::vector<std::string>> names = fs::listFolder(from);
        if (!names) return names.error();
        for (const std::string& name : *names) {
            const std::filesystem::path staged = from / name, there = to / name;
            if (staged == mAside) continue;
            Result<fs::FileInfo> info = fs::fileInfo(staged);
            if (!info) return info.error();
            mTouched.insert(to);
            if (!fs::itemExists(there)) {
                PEMLARK_TRY(fs::moveItem(staged, there));
                mSteps.push_back({staged, there, {}});
            } else if (info->kind == fs::FileKind::directory) {
                PEMLARK_TRY(into(staged, there));
            } else {
                const std::filesystem::path aside = mAside / std::to_string(mSteps.size());
                PEMLARK_TRY(fs::moveItem(there, aside));
                mSteps.push_back({{}, there, aside});
                PEMLARK_TRY(fs::renameReplacing(staged, there));
                mSteps.push_back({staged, there, {}});
            }
        }
        return {};
    }

    // Flushes the destination's folders whose entries the merge changed.
    [[nodiscard]] Status syncTouchedFolders() const {
        for (const std::filesystem::path& folder : mTouched) PEMLARK_TRY(fs::syncFolder(folder));
        return {};
    }

    // Every step taken, undone from the last.
    void undo() {
        for (auto step = mSteps.rbegin(); step != mSteps.rend(); ++step) {
            Status undone = step->setAside.empty() ? fs::moveItem(step->to, step->from) : fs::moveItem(step->setAside, step->to);
            if (!undone) Logger::shared().error(undone.error().message);
        }
        mSteps.clear();
    }

private:
    struct Step {
        std::filesystem::path from;      // moved from the staging folder to `to`
        std::filesystem::path to;
        std::filesystem::path setAside;  // or: what stood at `to`, moved here
    };
    std::filesystem::path mStaging;
    std::filesystem::path mAside;
    std::vector<Step> mSteps;
    std::set<std::filesystem::path> mTouched;
};

// A staging folder's name beside the destination: hidden, and this run's own
// (".<name>.unpacking.tmp-<process>-<counter>").
std::filesystem::path stagingFolderFor(const std::filesystem::path& root) {
    std::filesystem::path named = root;
    named += ".unpacking";
    return temporaryPathBeside(named);
}

}  // namespace

Status unzip(const std::filesystem::path& url, const std::filesystem::path& outURL, Progress* progress,
             const UnpackLimits& limits) {
    const auto finishWith = [&](std::optional<Error> result) -> Status {
        if (progress) progress->setValue(1.0f);
        if (result) return std::move(*result);
        return {};
    };
    Result<LittleEndianFileStream> opened = LittleEndianFileStream::open(url);
    if (!opened) return finishWith(Error(ErrorCode::io, opened.error().message));
    LittleEndianFileStream stream = std::move(*opened);
    StreamReader file{stream};
    const auto finishClosed = [&](std::optional<Error> result) {
        stream.close();
        return finishWith(result);
    };

    // The whole archive is checked before anything is written.
    Directory directory;
    if (std::optional<Error> error = findDirectory(file, file.getByteCount(), directory)) return finishClosed(error);
    if (limits.maxEntries && directory.count > *limits.maxEntries) return finishClosed(unpackRefusal(ErrorCode::tooManyEntries));
    std::vector<Entry> entries;
    if (std::optional<Error> error = readDirectory(file, directory, entries)) return finishClosed(error);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.localHeaderOffset < b.localHeaderOffset; });
    const std::filesystem::path root = standardizedPath(outURL);
    uint64_t total = 0;
    for (const Entry& entry : entries)
        total = entry.uncompressedSize > UINT64_MAX - total ? UINT64_MAX : total + entry.uncompressedSize;
    if (limits.maxBytes && total > *limits.maxBytes) return finishClosed(unpackRefusal(ErrorCode::beyondSizeLimit));
    // The volume the staging folder goes on: the nearest folder that stands on the way to it.
    std::filesystem::path volume = root.parent_path();
    while (!fs::itemExists(volume) && volume.has_relative_path()) volume = volume.parent_path();
    if (const Result<uint64_t> free = fs::freeBytes(volume); free && total > *free)
        return finishClosed(unpackRefusal(ErrorCode::notEnoughSpace));
    ArchiveWindow headers(*stream.fileHandle, HEADER_BLOCK);
    for (size_t i = 0; i < entries.size(); ++i) {
        if (std::optional<Error> error = locateData(headers, entries[i], directory)) return finishClosed(error);
        // Each entry's bytes end where the next entry's header begins, at the latest.
        if (i + 1 < entries.size() && entries[i].dataAt + entries[i].compressedSize > entries[i + 1].localHeaderOffset)
            return finishClosed(unpackRefusal(ErrorCode::overlappingEntries));
    }

    // Unpacked beside the destination, on its volume.
    const std::filesystem::path staging = stagingFolderFor(root);
    std::vector<std::filesystem::path> names(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].record.filename;
        const std::filesystem::path destination = standardizedPath(root / std::filesystem::path(name));
        if (name.find('\0') != std::string::npos || !liesInside(destination, root)) return finishClosed(malformedArchive());
        if (limits.refuseLinks && isLinkEntry(entries[i].record)) return finishClosed(malformedArchive());
        names[i] = destination.lexically_relative(root);
        if (names[i] == ".") names[i].clear();
        if (!names[i].empty() && reachesALink(root, names[i])) return finishClosed(unpackRefusal(ErrorCode::underSymbolicLink));
        // A folder the system cannot name is refused before a folder of the tree is made.
        const std::filesystem::path folder = staging / names[i];
        const bool isFolder = entries[i].record.filename.ends_with('/');
        if (Status named = fs::checkFolderName(isFolder ? folder : folder.parent_path()); !named)
            return finishClosed(Error(ErrorCode::io, named.error().message));
    }
    if (Status made = fs::makeFolders(root.parent_path()); !made) {
        return finishClosed(Error(ErrorCode::io, made.error().message));
    }

    if (fs::itemExists(staging)) (void)fs::removeItem(staging);
    StagingFolders folders;
    if (Status made = folders.make(staging); !made) {
        return finishClosed(Error(ErrorCode::io, made.error().message));
    }
    const auto failWith = [&](Error error) {
        if (Status removed = fs::removeItem(staging); !removed) Logger::shared().error(removed.error().message);
        return finishClosed(std::move(error));
    };
    const size_t n = entries.size();
    ArchiveWindow data(*stream.fileHandle, DATA_BLOCK);
    std::vector<std::filesystem::path> written;
    written.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (progress && progress->isCancelled()) return failWith(unpackRefusal(ErrorCode::cancelled));
        const bool isFolder = entries[i].record.filename.ends_with('/');
        std::optional<Error> error;
        if (names[i].empty()) {
            // The destination itself.
        } else if (isFolder) {
            if (Status made = folders.make(staging / names[i]); !made)
                error = Error(ErrorCode::io, made.error().message);
        } else {
            written.push_back(staging / names[i]);
            error = extract(data, entries[i], written.back(), folders);
        }
        if (error) return failWith(*error);
        // The last hundredth is the flush and the move into place.
        if (progress) progress->setValue(std::max(progress->value(), 0.99f * float(i + 1) / float(n)));
    }
    if (progress && progress->isCancelled()) return failWith(unpackRefusal(ErrorCode::cancelled));
    // One barrier for the whole tree: every file flushed (together, sharing the disk's flushes),
    // then every folder that names them, the deepest first; nothing is reachable before.
    if (Status synced = fs::syncFiles(written); !synced) {
        return failWith(Error(ErrorCode::io, synced.error().message));
    }
    for (const std::filesystem::path& folder : folders.deepestFirst(staging))
        if (Status synced = fs::syncFolder(folder); !synced) return failWith(Error(ErrorCode::io, synced.error().message));

    if (!fs::itemExists(root)) {
        if (Status moved = fs::moveItem(staging, root); !moved) {
            return failWith(Error(ErrorCode::io, moved.error().message));
        }
        if (Status synced = fs::syncFolder(root.parent_path()); !synced) {
            // Not durable: a failure leaves no folder where there was none.
            Error failed = Error(ErrorCode::io, synced.error().message);
            if (Status back = fs::moveItem(root, staging); !back)
                return finishClosed(Error(ErrorCode::io, failed.message + "; " + back.error().message));
            return failWith(std::move(failed));
        }
        return finishClosed(std::nullopt);
    }
    const Result<fs::FileInfo> there = fs::fileInfo(root);
    if (!there || there->kind != fs::FileKind::directory) {
        return failWith(Error(ErrorCode::io, "cannot unpack into " + root.string() + ": it is no folder"));
    }
    const std::filesystem::path aside = staging / ".replaced";
    Merge merge(staging, aside);
    if (Status fit = merge.fits(staging, root); !fit)
        return failWith(Error(ErrorCode::io, fit.error().message));
    if (Status made = fs::makeFolders(aside); !made) {
        return failWith(Error(ErrorCode::io, made.error().message));
    }
    Status merged = merge.into(staging, root);
    if (merged) merged = merge.syncTouchedFolders();
    if (!merged) {
        merge.undo();
        return failWith(Error(ErrorCode::io, merged.error().message));
    }
    if (Status removed = fs::removeItem(staging); !removed) Logger::shared().error(removed.error().message);
    return finishClosed(std::nullopt);
}

}  // namespace pemlark::Zip
