/*
 * Packs a folder tree into one archive of stored, uncompressed entries. zip checks the source,
 * opens a partial file beside the destination, lists the tree and hands each path to a Writer.
 * addEntry writes header and bytes and keeps a directory record; finish must follow the last
 * entry, because it writes those records out, then syncs and closes. Only then is the partial file
 * renamed onto the destination. The shared state is the Writer's running offset, from which every
 * recorded position derives.
 */
#include "engine/storage/Zip.hpp"
#include "engine/storage/Zip+Private.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Progress.hpp"
#include "platform/compression/Compression.hpp"
#include "platform/foundation/FileHandle.hpp"
#include "platform/foundation/FileSystem.hpp"

#include <algorithm>
#include <ctime>
#include <system_error>

namespace pemlark::Zip {
namespace {

using namespace detail;

// A packed local time with two-second steps. The all-zero default is no valid date, since month
// and day count from 1.
struct DosTime {
    uint16_t time = 0;
    uint16_t date = 0;
};

// The moment now in the local time zone; years outside 1980...2107 are clamped to them.
DosTime dosTimeNow() {
    // 13:45:30 packs to 13 * 2048 + 45 * 32 + 15 = 28079, and 15 March 2024 to 44 * 512 + 3 * 32 +
    // 15 = 22639.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The fallback date is 1 January 1980: year offset 0, month 1 in bit 5, day 1.
    if (!localtime_r(&now, &local)) return {0, 1 << 5 | 1};
    // The year offset has seven bits, so 2107 (offset 127) is the last that fits; clamping also
    // keeps the subtraction below from going negative.
    const int year = std::clamp(local.tm_year + 1900, 1980, 2107);
    DosTime t;
    t.time = uint16_t(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
    t.date = uint16_t((year - 1980) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
    return t;
}

// The most of a file copied into the archive at once.
constexpr uint64_t COPY_CHUNK = 1 << 20;

void setProgress(Progress* progress, float value) {
    // Progress never moves backwards: a value below the one already shown is ignored. A null
    // progress is allowed.
    if (progress) progress->setValue(std::max(progress->value(), value));
}

// One packing run: the open archive, its write offset and the records kept for the directory.
class Writer {
public:
    // Offsets are counted from 0, so the handle must stand at the start of an empty file.
    Writer(FileHandle handle, bool zip64) : mHandle(std::move(handle)), mZip64(zip64) {}

    // Writes bytes at the end of the archive; the failure when the write fails.
    std::optional<Error> write(std::span<const std::byte> bytes) {
        if (Status status = mHandle.write(bytes); !status)
            return Error(ErrorCode::io, status.error().message);
        // Advances only after a successful write, so mOffset equals the bytes appended so far and
        // can serve as the position of the next record.
        mOffset += bytes.size();
        return std::nullopt;
    }

    // A local header, its extra field and the bytes of one entry (a folder's when source is none);
    // the central record kept. The file is copied in pieces and its CRC-32 put in its header after.
    std::optional<Error> addEntry(const std::string& name, const std::filesystem::path* source) {
        const bool folder = source == nullptr;
        std::optional<FileHandle> input;
        uint64_t size = 0;
        if (source) {
            Result<FileHandle> opened = FileHandle::forReading(*source);
            // A failed open is carried into length, so the single test below covers both failures.
            // The size comes from the opened handle, not from a second look at the path.
            Result<uint64_t> length = opened ? opened->size() : Result<uint64_t>(opened.error());
            if (!length) {
                return Error(ErrorCode::unreadableSource, length.error().message);
            }
            input.emplace(std::move(*opened));
            size = *length;
        }
        // Taken before the header is written: this is where the entry starts, both for the
        // directory record and for the later CRC patch.
        const uint64_t offset = mOffset;
        // Without Zip64 a value equal to the field's maximum is refused too, because the format
        // reads that maximum as "see the Zip64 record". The test comes before any byte of this
        // entry is written.
        if (!mZip64 && (size >= MAX32 || offset >= MAX32 || mEntries.size() >= MAX16)) return Error::invalid("invalidFormat");
        uint32_t crc = 0;
        const DosTime when = dosTimeNow();
        const auto nameLength = uint16_t(name.size());
        // With Zip64 the 32-bit size holds the marker and the true size goes into the extra field.
        const uint32_t size32 = mZip64 ? MAX32 : uint32_t(size);

        std::vector<std::byte> header;
        header.reserve(LOCAL_FILE_HEADER_SIZE + name.size());
        appendUI32(header, LOCAL_FILE_HEADER_SIGNATURE);
        appendUI16(header, VERSION_NEEDED);
        appendUI16(header, UTF8_NAME_FLAG);
        appendUI16(header, uint16_t(CompressionMethod::store));
        appendUI16(header, when.time);
        appendUI16(header, when.date);
        // Still 0 here, as the file has not been read; the real value is patched in after the
        // copy.
        appendUI32(header, crc);
        // Compressed and uncompressed size are the same number because entries are stored as they
        // are.
        appendUI32(header, size32);
        appendUI32(header, size32);
        appendUI16(header, nameLength);
        appendUI16(header, mZip64 ? uint16_t(ZIP64_EXTRA_SIZE) : 0);
        header.insert(header.end(), reinterpret_cast<const std::byte*>(name.data()),
                      reinterpret_cast<const std::byte*>(name.data()) + name.size());
        if (std::optional<Error> failed = write(header)) return failed;

        // The directory record must repeat the values of the local header, so both are filled from
        // the same variables.
        CentralDirectoryEntry entry;
        entry.versionMadeBy = VERSION_MADE_BY;
        entry.version = VERSION_NEEDED;
        entry.flag = UTF8_NAME_FLAG;
        entry.compressionMethod = CompressionMethod::store;
        entry.lastModificationTime = when.time;
        entry.lastModificationDate = when.date;
        entry.crc32 = crc;
        entry.compressedSize = size32;
        entry.uncompressedSize = size32;
        entry.fileNameLength = nameLength;
        // Has to match the length of the extra bytes appended below, since a reader finds the
        // file's data by skipping name and extra field.
        entry.extraFieldLength = mZip64 ? uint16_t(ZIP64_EXTRA_SIZE) : 0;
        entry.externalFileAttributes = folder ? FOLDER_ATTRIBUTES : 0;
        entry.relativeLocalFileHeaderOffset = mZip64 ? MAX32 : uint32_t(offset);
        entry.filename = name;
        if (mZip64) {
            std::vector<std::byte> extra;
            extra.reserve(ZIP64_EXTRA_SIZE);
            appendUI16(extra, ZIP64_EXTRA_ID);
            // The length of what follows: three 64-bit values of 8 bytes each. The id and this
            // length are not counted in it.
            appendUI16(extra, 24);
            appendUI64(extra, size);
            appendUI64(extra, size);
            appendUI64(extra, offset);
            if (std::optional<Error> failed = write(extra)) return failed;
            // The same bytes are kept for finish, which repeats them after the name in the
            // directory record.
            entry.extraFieldData = std::move(extra);
        }
        // Folders and empty files skip the copy: the CRC-32 of no bytes is 0, which the header
        // already holds.
        if (input && size > 0) {
            std::vector<std::byte> chunk(size_t(std::min<uint64_t>(size, COPY_CHUNK)));
            // A file of 2,621,440 bytes is copied as two pieces of 1,048,576 and one of 524,288.
            // Exactly the size measured at opening is copied, so bytes appended to the file
            // meanwhile are left out and the header's size stays true.
            for (uint64_t done = 0; done < size;) {
                const size_t want = size_t(std::min<uint64_t>(size - done, chunk.size()));
                const Result<size_t> got = input->readAt(done, std::span(chunk).first(want));
                if (!got || *got != want) {
                    // A file that shrank while it was read is no longer the file listed.
                    return Error(ErrorCode::unreadableSource, got ? "cannot read " + source->string() + ": it changed while it was packed"
                                  : got.error().message);
                }
                const std::span<const std::byte> piece = std::span(chunk).first(want);
                // The previous result seeds the next call, so the pieces together give the
                // checksum of the whole file.
                crc = compression::crc32(piece, crc);
                if (std::optional<Error> failed = write(piece)) return failed;
                done += want;
            }
            std::vector<std::byte> crcBytes;
            appendUI32(crcBytes, crc);
            // The CRC field follows the signature (4 bytes) and five 16-bit fields (10 bytes),
            // hence 14. The patch overwrites bytes already counted, so mOffset does not change.
            if (Status patched = mHandle.writeAt(offset + 14, crcBytes); !patched) {
                return Error(ErrorCode::io, patched.error().message);
            }
            entry.crc32 = crc;
        }
        // Recorded only once header, data and CRC are all written; an entry that fails never
        // reaches the directory.
        mEntries.push_back(std::move(entry));
        return std::nullopt;
    }

    // The central directory and the end records.
    std::optional<Error> finish() {
        // The directory begins right after the last entry's data.
        const uint64_t directoryOffset = mOffset;
        for (const CentralDirectoryEntry& e : mEntries) {
            std::vector<std::byte> header;
            header.reserve(CENTRAL_DIRECTORY_HEADER_SIZE + e.filename.size());
            appendUI32(header, e.signature);
            appendUI16(header, e.versionMadeBy);
            appendUI16(header, e.version);
            appendUI16(header, e.flag);
            appendUI16(header, uint16_t(e.compressionMethod));
            appendUI16(header, e.lastModificationTime);
            appendUI16(header, e.lastModificationDate);
            appendUI32(header, e.crc32);
            appendUI32(header, e.compressedSize);
            appendUI32(header, e.uncompressedSize);
            appendUI16(header, e.fileNameLength);
            appendUI16(header, e.extraFieldLength);
            appendUI16(header, e.fileCommentLength);
            appendUI16(header, e.fileStartDiskNumber);
            appendUI16(header, e.internalFileAttributes);
            appendUI32(header, e.externalFileAttributes);
            appendUI32(header, e.relativeLocalFileHeaderOffset);
            header.insert(header.end(), reinterpret_cast<const std::byte*>(e.filename.data()),
                          reinterpret_cast<const std::byte*>(e.filename.data()) + e.filename.size());
            if (std::optional<Error> failed = write(header)) return failed;
            // The extra field comes directly after the name, in the order the header's lengths
            // announce.
            if (e.extraFieldData)
                if (std::optional<Error> failed = write(*e.extraFieldData)) return failed;
        }
        // Measured before the end records are written, so it covers the directory headers alone.
        const uint64_t directorySize = mOffset - directoryOffset;
        const uint64_t count = mEntries.size();
        // Checked again here because the directory's own position and size are known only now:
        // every entry may have started below the limit while the last one's data pushed the
        // directory past it.
        if (!mZip64 && (directoryOffset >= MAX32 || directorySize >= MAX32 || count >= MAX16))
            return Error::invalid("invalidFormat");
        if (mZip64) {
            // Kept for the locator, which must point at the start of the Zip64 record.
            const uint64_t recordOffset = mOffset;
            std::vector<std::byte> record;
            record.reserve(ZIP64_END_OF_CENTRAL_DIRECTORY_SIZE);
            appendUI32(record, ZIP64_END_OF_CENTRAL_DIRECTORY_SIGNATURE);
            // The record's size without its signature and this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
            appendUI64(record, 44);
            appendUI16(record, VERSION_MADE_BY);
            appendUI16(record, VERSION_NEEDED);
            appendUI32(record, 0);
            appendUI32(record, 0);
            // Written twice: entries on this disk and entries in total, equal in an archive of one
            // part.
            appendUI64(record, count);
            appendUI64(record, count);
            appendUI64(record, directorySize);
            appendUI64(record, directoryOffset);
            if (std::optional<Error> failed = write(record)) return failed;
            std::vector<std::byte> locator;
            locator.reserve(ZIP64_LOCATOR_SIZE);
            appendUI32(locator, ZIP64_LOCATOR_SIGNATURE);
            appendUI32(locator, 0);
            appendUI64(locator, recordOffset);
            // The total number of disks, which is 1.
            appendUI32(locator, 1);
            if (std::optional<Error> failed = write(locator)) return failed;
        }
        std::vector<std::byte> end;
        end.reserve(END_OF_CENTRAL_DIRECTORY_SIZE);
        appendUI32(end, END_OF_CENTRAL_DIRECTORY_SIGNATURE);
        appendUI16(end, 0);
        appendUI16(end, 0);
        // In Zip64 mode the maxima send a reader to the Zip64 record for the real count, size and
        // offset.
        appendUI16(end, mZip64 ? MAX16 : uint16_t(count));
        appendUI16(end, mZip64 ? MAX16 : uint16_t(count));
        appendUI32(end, mZip64 ? MAX32 : uint32_t(directorySize));
        appendUI32(end, mZip64 ? MAX32 : uint32_t(directoryOffset));
        appendUI16(end, 0);
        if (std::optional<Error> failed = write(end)) return failed;
        // Synced before the caller renames, so the final name does not come to stand for data that
        // has not reached the disk.
        if (Status synced = mHandle.sync(); !synced) {
            return Error(ErrorCode::io, synced.error().message);
        }
        if (Status closed = mHandle.close(); !closed) {
            return Error(ErrorCode::io, closed.error().message);
        }
        return std::nullopt;
    }

    // For the failure path, where the file is about to be deleted and a close error no longer
    // matters.
    void close() { (void)mHandle.close(); }

private:
    FileHandle mHandle;
    bool mZip64;
    // Bytes appended so far, which is also the position of the next write.
    uint64_t mOffset = 0;
    // In the order written; finish emits the directory in the same order.
    std::vector<CentralDirectoryEntry> mEntries;
};


}  // namespace

Status zip(const std::filesystem::path& url, const std::filesystem::path& outURL, bool zip64, Progress* progress) {
    // Sets progress to 1 on success and failure alike, so an observer sees every run end.
    const auto finishWith = [&](std::optional<Error> result) -> Status {
        if (progress) progress->setValue(1.0f);
        if (result) return std::move(*result);
        return {};
    };
    std::error_code ec;
    // The error_code overload does not throw; a missing or unreadable path also counts as no
    // folder.
    if (!std::filesystem::is_directory(url, ec))
        return finishWith(Error(ErrorCode::invalid, "cannot pack " + url.string() + ": it is no folder"));
    // Both paths are standardized so that they can be compared with the listed ones below.
    const std::filesystem::path folder = standardizedPath(url);
    const std::filesystem::path archive = standardizedPath(outURL);

    // Nothing stands under the archive's name until it is complete: it is written under a
    // temporary name, synced, and renamed onto the name.
    // The name is the writer's own: another archive written onto the same name at the same time
    // writes its own file.
    Result<PartialFile> created = createPartialFileBeside(outURL);
    if (!created) {
        return finishWith(Error(ErrorCode::io, created.error().message));
    }
    const std::filesystem::path partial = created->path;
    Writer writer(std::move(created->handle), zip64);
    // Every failure takes the archive written so far with it, as a cancellation does.
    const auto fail = [&](Error error, float reached) {
        writer.close();
        FileIO::printIfFailed(FileIO::deleteFileUncoordinated(partial));
        setProgress(progress, reached);
        return finishWith(std::move(error));
    };

    // Listed after the partial file was created, so an archive written inside the folder can turn
    // up in the list, which is why it is filtered next.
    std::vector<std::filesystem::path> urls = FileIO::getURLsRecursive(folder, false);
    // The archive itself, when written inside the folder, is no entry of its own.
    const std::filesystem::path partialArchive = standardizedPath(partial);
    // Also drops an older archive that already stands under the destination's name.
    std::erase_if(urls, [&](const std::filesystem::path& p) {
        const std::filesystem::path entry = standardizedPath(p);
        return entry == archive || entry == partialArchive;
    });
    // Names are cut at the parent, so they keep the folder's own name: for /a/photos the base is
    // /a, and /a/photos/x.jpg becomes photos/x.jpg.
    const std::string base = folder.parent_path().string();
    const size_t n = urls.size();
    for (size_t i = 0; i < n; ++i) {
        // The loop body runs only when n is at least 1, so there is no division by zero; with four
        // paths the first gives 0.25.
        const float reached = float(i + 1) / float(n);
        if (progress && progress->isCancelled()) return fail(Error::cancelled("cancelled"), reached);
        const std::filesystem::path& entryURL = urls[i];
        std::string name = standardizedPath(entryURL).string();
        // The base path goes only as the name's prefix.
        if (name.compare(0, base.size(), base) == 0) name.erase(0, base.size());
        if (!name.empty() && name.front() == '/') name.erase(0, 1);
        // When the lookup fails, the path is treated as a file and addEntry reports the failure to
        // open it.
        const Result<fs::FileInfo> info = fs::fileInfo(entryURL);
        const bool isFolder = info && info->kind == fs::FileKind::directory;
        // A trailing slash is how the format marks a folder entry.
        if (isFolder && (name.empty() || name.back() != '/')) name.push_back('/');
        // Tested after the slash is added, so that the final length fits the 16-bit field addEntry
        // casts it to.
        if (name.size() > MAX16) return fail(Error::invalid("invalidFormat"), reached);
        // A pipe, socket or device holds no file to pack (and opening a pipe would wait on a writer).
        if (info && info->kind == fs::FileKind::other)
            return fail(Error(ErrorCode::unreadableSource, "cannot pack " + entryURL.string() + ": not a file"),
                        reached);

        if (std::optional<Error> error = writer.addEntry(name, isFolder ? nullptr : &entryURL))
            return fail(*error, reached);
        setProgress(progress, reached);
    }
    // On success the file is synced and closed, so the rename below works on a finished archive.
    if (std::optional<Error> error = writer.finish()) return fail(*error, 1.0f);
    {
        // Held for this block only, around the replacement of the destination.
        FileCoordination coordination(outURL);
        std::error_code renamed;
        std::filesystem::rename(partial, outURL, renamed);
        // The writer is already closed, so the partial file is deleted directly instead of through
        // fail.
        if (renamed) {
            (void)FileIO::deleteFileUncoordinated(partial);
            return finishWith(Error(ErrorCode::io,
                                         "cannot rename " + partial.string() + " to " + outURL.string() + ": " + renamed.message()));
        }
    }
    return finishWith(std::nullopt);
}

}  // namespace pemlark::Zip
