/*
 * Walks a brush pack block by block and turns its tip and pattern records into library textures.
 * The stream's read position is the state the readers share: readPackHeader leaves it at the first
 * block, scanSections looks ahead and puts it back, and readPackTextures then goes over the same
 * blocks from there. findSection only searches forward, so patterns are found only behind the
 * tips, and presets only behind what was counted before them. readSample and readPattern decode
 * the records, and storeTexture takes the result.
 */
#include "engine/io/import/ABRPack.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/io/import/ABRSamples.hpp"
#include "engine/io/import/ABRTextures.hpp"
#include "engine/storage/StreamReader.hpp"

namespace pemlark::abr {

namespace {

constexpr uint32_t SIGNATURE = psd::fourCC("8BIM");
constexpr uint32_t TIPS = psd::fourCC("samp");
constexpr uint32_t PATTERNS = psd::fourCC("patt");
constexpr uint32_t PRESETS = psd::fourCC("desc");

// The block's length after findSection, and its end; none when it runs past the stream.
std::optional<int64_t> blockEnd(StreamReader& reader) {
    // The four bytes of the length field have to be in the stream before they are read.
    if (reader.nextByte + 4 > reader.getByteCount())
        return std::nullopt;
    const int64_t end = reader.nextByte + 4 + reader.readUI32();
    if (end > reader.getByteCount())
        return std::nullopt;
    return end;
}

// Counts the records of a block whose length field is next; none when it is damaged.
std::optional<int64_t> countRecords(StreamReader& reader) {
    // Moves the reader past the length field, so the loop below starts at the first record.
    const auto end = blockEnd(reader);
    if (!end)
        return std::nullopt;
    int64_t count = 0;
    while (reader.nextByte < *end) {
        if (reader.nextByte + 4 > reader.getByteCount())
            return std::nullopt;
        const uint32_t length = reader.readUI32();
        // readSample and readPattern refuse a zero length too, so the look-ahead and the real read
        // agree on what is damaged.
        if (length == 0)
            return std::nullopt;
        // The length leaves out the padding to four bytes: a record of length 5 moves the reader
        // on by 8, one of length 8 by 8. RecordBounds rounds the same way.
        reader.skip((int64_t(length) + 3) & ~int64_t(3));
        ++count;
    }
    return count;
}

// Seeks back when the scope ends, so every return of scanSections, errors included, leaves the
// reader where the caller had it.
struct RestorePosition {
    StreamReader& reader;
    int64_t at;
    ~RestorePosition() { reader.seek(at); }
};

}  // namespace

Read<PackHeader> readPackHeader(StreamReader& reader) {
    reader.seek(0);
    if (reader.getByteCount() < 21)
        return failed<PackHeader>(packError(ErrorCode::invalid));
    PackHeader header{reader.readUI16(), 0};
    if (header.version != 6 && header.version != 7 && header.version != 10)
        return failed<PackHeader>(packError(ErrorCode::unsupportedVersion));
    header.subVersion = reader.readUI16();
    if (header.subVersion != 1 && header.subVersion != 2)
        return failed<PackHeader>(packError(ErrorCode::unsupportedVersion));
    return {header, std::nullopt};
}

bool findSection(StreamReader& reader, uint32_t key) {
    const int64_t start = reader.nextByte;
    const int64_t count = reader.getByteCount();
    // Signature, key and length take 12 bytes and at least one more must follow; a block header
    // that ends exactly at the stream's end is not looked at.
    while (reader.nextByte + 12 < count) {
        // Without the signature this is no block start and there is no length to follow, so the
        // key counts as not found.
        if (reader.readUI32() != SIGNATURE)
            break;
        if (reader.readUI32() == key)
            return true;
        const int64_t next = reader.nextByte + 4 + reader.readUI32();
        if (next >= count)
            break;
        reader.seek(next);
    }
    // Back to the start, so the caller can try another key from the same place, as scanSections
    // does for the presets when a pack has no patterns.
    reader.seek(start);
    return false;
}

// Tips are required, while a pack without patterns or presets still gives a result. A block that
// is there but damaged is an error in each case.
Read<PackScan> scanSections(StreamReader& reader) {
    const RestorePosition restore{reader, reader.nextByte};
    PackScan scan;
    if (!findSection(reader, TIPS))
        return failed<PackScan>(packError(ErrorCode::invalid));
    auto tips = countRecords(reader);
    if (!tips)
        return failed<PackScan>(packError(ErrorCode::invalid));
    scan.recordCount = *tips;
    // countRecords has left the reader behind the last tip, which is where this search begins.
    if (findSection(reader, PATTERNS)) {
        auto patterns = countRecords(reader);
        if (!patterns)
            return failed<PackScan>(packError(ErrorCode::invalid));
        scan.recordCount += *patterns;
    }
    if (!findSection(reader, PRESETS))
        return {scan, std::nullopt};
    if (!blockEnd(reader))
        return failed<PackScan>(packError(ErrorCode::invalid));
    // The descriptor's version, name, class and count, which the reader passes over.
    reader.skip(22);
    auto key = readKey(reader);
    if (key.error)
        return failed<PackScan>(*key.error);
    if (*key.value != "Brsh" || reader.nextByte + 4 > reader.getByteCount())
        return failed<PackScan>(packError(ErrorCode::invalid));
    const ItemType type = itemType(reader.readUI32());
    if (type == ItemType::unknown)
        return failed<PackScan>(packError(ErrorCode::invalid));
    auto item = readItem(reader, type);
    if (item.error)
        return failed<PackScan>(*item.error);
    const List* list = item.value ? item.value->as<List>() : nullptr;
    if (!list || list->empty())
        return {scan, std::nullopt};
    // One entry that is not a dictionary drops the whole list; the record count is still returned
    // without an error.
    for (const Item& preset : *list)
        if (!preset.as<Dictionary>())
            return {scan, std::nullopt};
    scan.presets = *list;
    return {scan, std::nullopt};
}

Read<TextureIds> readPackTextures(StreamReader& reader, uint16_t subVersion, Atomic<BrushLibrary>& library,
                                  const std::filesystem::path& texturesDir, const std::function<bool()>& isCancelled,
                                  const std::function<void()>& afterRecord) {
    TextureIds ids;
    // Kept apart from ids: two records with the same id leave only the later texture in the map,
    // but undo has to reach both.
    std::vector<GUID> stored;
    // On an error or a cancel: no texture of the pack is left behind.
    const auto undo = [&](std::optional<Error> error) {
        // removeTextures uses only the mapped values, so the texture id's own text serves as a key
        // that keeps the entries apart.
        TextureIds all;
        for (const GUID& id : stored)
            all.emplace(id.text(), id);
        removeTextures(all, library, texturesDir);
        return Read<TextureIds>{std::nullopt, error};
    };
    // The patterns are looked for after the tips, as the look-ahead does.
    for (const uint32_t key : {TIPS, PATTERNS}) {
        if (!findSection(reader, key)) {
            if (key == TIPS)
                return undo(packError(ErrorCode::invalid));
            continue;
        }
        const auto end = blockEnd(reader);
        if (!end)
            return undo(packError(ErrorCode::invalid));
        while (reader.nextByte < *end) {
            // Asked before the record is decoded, so a cancel does not wait for one more texture.
            // An empty function means the read cannot be cancelled.
            if (isCancelled && isCancelled())
                return undo(std::nullopt);
            auto record = key == TIPS ? readSample(reader, subVersion) : readPattern(reader);
            if (record.error)
                return undo(record.error);
            auto texture = storeTexture(*record.value, key == TIPS ? BrushTextureType::shape : BrushTextureType::grain,
                                        library, texturesDir);
            if (texture.error)
                return undo(texture.error);
            stored.push_back(texture.value->id);
            ids.insert_or_assign(record.value->id, texture.value->id);
            if (afterRecord)
                afterRecord();
        }
    }
    return {std::move(ids), std::nullopt};
}

void removeTextures(const TextureIds& textures, Atomic<BrushLibrary>& library,
                    const std::filesystem::path& texturesDir) {
    for (const auto& [recordId, id] : textures) {
        // The entry goes first, and the file only when an entry was found: an id the library does
        // not hold deletes nothing. A failed file deletion is ignored.
        const bool known = library.update([&](BrushLibrary& value) {
            const auto found = std::find_if(value.textures.begin(), value.textures.end(),
                                            [&](const BrushTexture& texture) { return texture.id == id; });
            if (found == value.textures.end())
                return false;
            value.textures.erase(found);
            return true;
        });
        if (known)
            (void)FileIO::deleteFile(texturesDir / (id.text() + ".png"));
    }
}

}  // namespace pemlark::abr
