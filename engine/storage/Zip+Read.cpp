#include "engine/storage/Zip.hpp"
#include "engine/storage/Zip+Private.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/PrintLine.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/storage/StreamReader.hpp"
#include "platform/compression/Compression.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <algorithm>
#include <system_error>

namespace pemlark::Zip {
namespace {

using namespace detail;

// The most of an entry's stored bytes read at once.
constexpr uint64_t READ_CHUNK = 1 << 20;

// Offsets and sizes a signed 64-bit position holds.
constexpr uint64_t MAX_POSITION = uint64_t(INT64_MAX);

// An entry as extracted: its record and the values in force once a Zip64 field is applied.
struct Entry {
    CentralDirectoryEntry record;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    uint64_t localHeaderOffset = 0;
};

struct Directory {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t count = 0;
    uint64_t end = 0;  // where the records after the directory begin: nothing of it lies past here
};

// The end records: where the central directory lies and how many entries it holds.
std::optional<ZipError> findDirectory(StreamReader& file, int64_t fileSize, Directory& out) {
    if (fileSize < int64_t(END_OF_CENTRAL_DIRECTORY_SIZE)) return ZipError::invalidFormat;
    const int64_t endAt = fileSize - int64_t(END_OF_CENTRAL_DIRECTORY_SIZE);
    file.seek(endAt);
    const std::optional<std::vector<std::byte>> endBytes = file.readData(int64_t(END_OF_CENTRAL_DIRECTORY_SIZE));
    if (!endBytes || endBytes->size() != END_OF_CENTRAL_DIRECTORY_SIZE) return ZipError::invalidFormat;
    StreamReader end{LittleEndianDataStream(*endBytes)};
    if (end.readUI32() != END_OF_CENTRAL_DIRECTORY_SIGNATURE) return ZipError::invalidFormat;
    end.skip(4);  // disk numbers
    end.skip(2);  // entries on this disk
    const uint16_t totalEntries = end.readUI16();
    const uint32_t directorySize = end.readUI32();
    const uint32_t directoryOffset = end.readUI32();
    if (end.readUI16() != 0) return ZipError::invalidFormat;  // archives with a comment are not read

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
            return ZipError::invalidFormat;
        file.seek(int64_t(recordOffset));
        if (file.readUI32() != ZIP64_END_OF_CENTRAL_DIRECTORY_SIGNATURE) return ZipError::invalidFormat;
        file.skip(8 + 2 + 2 + 4 + 4 + 8);  // record size, versions, disks, entries on this disk
        const uint64_t count = file.readUI64();
        const uint64_t size = file.readUI64();
        const uint64_t offset = file.readUI64();
        if (count > MAX_POSITION || size > MAX_POSITION || offset > MAX_POSITION) return ZipError::invalidFormat;
        out = {offset, size, count, recordOffset};
    }
    // The directory lies within the file, before the end records, and can hold its entries.
    if (out.offset > out.end || out.size > out.end - out.offset) return ZipError::invalidFormat;
    if (out.count > out.size / CENTRAL_DIRECTORY_HEADER_SIZE) return ZipError::invalidFormat;
    return std::nullopt;
}

// The Zip64 field among the extra fields: only the values whose 32-bit fields are all ones, in
// their order. A field too short for them makes the archive invalid.
std::optional<ZipError> readZip64Field(const std::vector<uint8_t>& extra, Entry& entry) {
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
                if (!take(field.uncompressedFileSize, 8)) return ZipError::invalidFormat;
                entry.uncompressedSize = field.uncompressedFileSize;
            }
            if (r.compressedSize == MAX32) {
                if (!take(field.compressedDataSize, 8)) return ZipError::invalidFormat;
                entry.compressedSize = field.compressedDataSize;
            }
            if (r.relativeLocalFileHeaderOffset == MAX32) {
                if (!take(field.localHeaderRecordOffset, 8)) return ZipError::invalidFormat;
                entry.localHeaderOffset = field.localHeaderRecordOffset;
            }
            if (r.fileStartDiskNumber == MAX16) {
                uint64_t disk = 0;
                if (!take(disk, 4)) return ZipError::invalidFormat;
                field.fileStartDiskNumber = uint32_t(disk);
            }
            r.zip64Info = field;
            return std::nullopt;
        }
        at = data + size;
    }
    return std::nullopt;
}

std::optional<ZipError> readDirectory(StreamReader& file, const Directory& directory, std::vector<Entry>& entries) {
    file.seek(int64_t(directory.offset));
    const std::optional<std::vector<std::byte>> bytes = file.readData(int64_t(directory.size));
    if (!bytes || bytes->size() != directory.size) return ZipError::invalidFormat;
    StreamReader cd{LittleEndianDataStream(std::move(*bytes))};
    const int64_t cdSize = int64_t(directory.size);
    entries.reserve(size_t(directory.count));
    for (uint64_t i = 0; i < directory.count; ++i) {
        if (cdSize - cd.nextByte < int64_t(CENTRAL_DIRECTORY_HEADER_SIZE)) return ZipError::invalidFormat;
        Entry entry;
        CentralDirectoryEntry& r = entry.record;
        r.signature = cd.readUI32();
        if (r.signature != CENTRAL_DIRECTORY_SIGNATURE) return ZipError::invalidFormat;
        r.versionMadeBy = cd.readUI16();
        r.version = cd.readUI16();
        r.flag = cd.readUI16();
        const uint16_t method = cd.readUI16();
        if (method != uint16_t(CompressionMethod::store) && method != uint16_t(CompressionMethod::deflate))
            return ZipError::unsupportedCompressionFormat;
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
        if (cdSize - cd.nextByte < variable) return ZipError::invalidFormat;
        r.filename = cd.readString(r.fileNameLength);
        entry.compressedSize = r.compressedSize;
        entry.uncompressedSize = r.uncompressedSize;
        entry.localHeaderOffset = r.relativeLocalFileHeaderOffset;
        if (r.extraFieldLength > 0) {
            if (std::optional<ZipError> error = readZip64Field(cd.read(r.extraFieldLength), entry)) return error;
        }
        cd.skip(r.fileCommentLength);
        if (entry.compressedSize > MAX_POSITION || entry.uncompressedSize > MAX_POSITION ||
            entry.localHeaderOffset > MAX_POSITION)
            return ZipError::invalidFormat;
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

std::filesystem::path normalFolder(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    absolute = absolute.lexically_normal();
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    return absolute;
}

// Extracts one entry; its destination is already in the clean-up list.
std::optional<ZipError> extract(StreamReader& file, const Entry& entry, const Directory& directory,
                                const std::filesystem::path& destination, bool isFolder, bool isOutURL) {
    // The local header, whose method decides how the bytes are stored.
    const uint64_t headerAt = entry.localHeaderOffset;
    if (headerAt > directory.offset || directory.offset - headerAt < LOCAL_FILE_HEADER_SIZE) return ZipError::invalidFormat;
    file.seek(int64_t(headerAt));
    if (file.readUI32() != LOCAL_FILE_HEADER_SIGNATURE) return ZipError::invalidFormat;
    file.skip(4);  // version, flags
    const uint16_t method = file.readUI16();
    if (method != uint16_t(CompressionMethod::store) && method != uint16_t(CompressionMethod::deflate))
        return ZipError::unsupportedCompressionFormat;
    file.skip(2 + 2 + 4 + 4 + 4);  // time, date, CRC-32, sizes
    const uint16_t nameLength = file.readUI16();
    const uint16_t extraLength = file.readUI16();
    const uint64_t dataAt = headerAt + LOCAL_FILE_HEADER_SIZE + nameLength + extraLength;
    // The bytes lie before the central directory.
    if (dataAt > directory.offset || entry.compressedSize > directory.offset - dataAt) return ZipError::invalidFormat;
    if (method == uint16_t(CompressionMethod::store) && entry.compressedSize != entry.uncompressedSize)
        return ZipError::invalidFormat;

    if (entry.uncompressedSize == 0) {
        if (entry.record.crc32 != 0) return ZipError::invalidFormat;
        if (isOutURL) return std::nullopt;
        if (isFolder) {
            (void)FileIO::createDirectory(destination);
            return std::nullopt;
        }
        if (Status written = FileIO::safeWrite({}, destination); !written) {
            printLine(written.error().message);
            return ZipError::failedToAccessFile;
        }
        return std::nullopt;
    }
    // The bytes go to the destination in pieces, never whole in memory; the file is replaced only
    // once every byte has been checked against the declared size and the CRC-32.
    std::optional<AtomicFileWriter> writer;
    bool writeFailed = false;
    if (!isOutURL && !isFolder) {
        (void)FileIO::createAllIntermediateDirectories(destination);
        Result<AtomicFileWriter> begun = FileIO::beginSafeWrite(destination);
        if (!begun) {
            printLine(begun.error().message);
            return ZipError::failedToAccessFile;
        }
        writer.emplace(std::move(*begun));
    }
    uint32_t crc = 0;
    uint64_t produced = 0;
    const auto deliver = [&](std::span<const std::byte> chunk) {
        crc = compression::crc32(chunk, crc);
        produced += chunk.size();
        if (writer && !writeFailed) {
            if (Status written = writer->append(chunk); !written) {
                printLine(written.error().message);
                writeFailed = true;
            }
        }
    };
    std::optional<compression::RawInflater> inflater;
    if (method == uint16_t(CompressionMethod::deflate)) {
        Result<compression::RawInflater> made = compression::RawInflater::create();
        if (!made) return ZipError::failedToDecompress;
        inflater.emplace(std::move(*made));
    }
    bool tooLong = false;
    uint64_t left = entry.compressedSize;
    file.seek(int64_t(dataAt));
    while (left > 0) {
        const int64_t take = int64_t(std::min<uint64_t>(left, READ_CHUNK));
        const std::optional<std::vector<std::byte>> piece = file.readData(take);
        if (!piece || int64_t(piece->size()) != take) return ZipError::invalidFormat;
        left -= uint64_t(take);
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
            if (!inflated) return ZipError::failedToDecompress;
        }
        if (writeFailed) return ZipError::failedToAccessFile;
    }
    if (tooLong || (inflater && !inflater->finished()) || produced != entry.uncompressedSize)
        return ZipError::failedToDecompress;
    if (crc != entry.record.crc32) return ZipError::invalidFormat;
    if (writer) {
        if (Status committed = writer->commit(); !committed) {
            printLine(committed.error().message);
            return ZipError::failedToAccessFile;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<ZipError> unzip(const std::filesystem::path& url, const std::filesystem::path& outURL, Progress* progress) {
    const auto finishWith = [&](std::optional<ZipError> result) {
        if (progress) progress->setValue(1.0f);
        return result;
    };
    Result<LittleEndianFileStream> opened = LittleEndianFileStream::open(url);
    if (!opened) return finishWith(ZipError::failedToAccessFile);
    LittleEndianFileStream stream = std::move(*opened);
    StreamReader file{stream};
    const auto finishClosed = [&](std::optional<ZipError> result) {
        stream.close();
        return finishWith(result);
    };

    Directory directory;
    if (std::optional<ZipError> error = findDirectory(file, file.getByteCount(), directory)) return finishClosed(error);
    std::vector<Entry> entries;
    if (std::optional<ZipError> error = readDirectory(file, directory, entries)) return finishClosed(error);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.localHeaderOffset < b.localHeaderOffset; });

    const std::filesystem::path root = normalFolder(outURL);
    std::vector<std::filesystem::path> extracted;
    const auto cleanUp = [&] {
        for (const std::filesystem::path& destination : extracted)
            if (destination != root && fs::itemExists(destination)) FileIO::printIfFailed(FileIO::deleteFile(destination));
    };
    const size_t n = entries.size();
    const auto advance = [&](size_t i) {
        if (progress) progress->setValue(std::max(progress->value(), float(i + 1) / float(n)));
    };
    for (size_t i = 0; i < n; ++i) {
        if (progress && progress->isCancelled()) {
            FileIO::printIfFailed(FileIO::deleteDirectory(outURL));
            advance(i);
            cleanUp();
            return finishClosed(ZipError::cancelled);
        }
        const std::string& name = entries[i].record.filename;
        const bool isFolder = !name.empty() && name.back() == '/';
        const std::filesystem::path destination = normalFolder(root / std::filesystem::path(name));
        std::optional<ZipError> error;
        if (name.find('\0') != std::string::npos || !liesInside(destination, root)) {
            error = ZipError::invalidFormat;
        } else {
            extracted.push_back(destination);
            error = extract(file, entries[i], directory, destination, isFolder, destination == root);
        }
        advance(i);
        if (error) {
            cleanUp();
            return finishClosed(error);
        }
    }
    return finishClosed(std::nullopt);
}

}  // namespace pemlark::Zip
