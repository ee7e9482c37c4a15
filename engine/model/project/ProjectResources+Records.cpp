// ProjectResources: the rows of the resource tables, their creation and the incremental write
// that the change flags drive.
#include "engine/model/project/ProjectResources+Records.hpp"

#include "engine/foundation/TextOrder.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "platform/db/Database.hpp"
#include "platform/db/Record.hpp"

namespace pemlark {

namespace {

// Differs from column() only in the third field, which makes the column part of the table's key.
// Giving it to two columns makes a combined key.
db::ColumnDefinition keyColumn(const char* name, db::ColumnType type = db::ColumnType::text) {
    return {name, type, true, true};
}
db::ColumnDefinition column(const char* name, db::ColumnType type) { return {name, type, false, true}; }

// Reads the named text or integer columns of a row into fields, stopping at the first failure.
class ResourceRowReader {
public:
    // Keeps a reference to the row, so the reader must not outlive it; the fromRow functions use
    // it within a single expression.
    explicit ResourceRowReader(const db::Row& row) : mRow(row) {}
    // After a failure the remaining reads do nothing, so a chain needs no checks in between and
    // finish reports the earliest error.
    ResourceRowReader& text(std::string_view name, std::string& into) {
        if (mError)
            return *this;
        if (auto value = mRow.text(name))
            into = std::move(*value);
        else
            mError = value.error();
        return *this;
    }
    ResourceRowReader& integer(std::string_view name, int64_t& into) {
        if (mError)
            return *this;
        if (auto value = mRow.integer(name))
            into = *value;
        else
            mError = value.error();
        return *this;
    }
    // The record is passed by value at the end of the chain. Since C++17 the calls before finish
    // are evaluated before its argument is copied, so the copy holds the fields just read.
    template <class R>
    Result<R> finish(R record) const {
        if (mError)
            return *mError;
        return record;
    }

private:
    const db::Row& mRow;
    std::optional<Error> mError;
};

}  // namespace

db::Row AnimationClipHandleRecord::row() const { return db::Row(std::string(TABLE)).set("id", id); }

Result<AnimationClipHandleRecord> AnimationClipHandleRecord::fromRow(const db::Row& row) {
    AnimationClipHandleRecord record;
    return ResourceRowReader(row).text("id", record.id).finish(record);
}

const db::TableDefinition& AnimationClipHandleRecord::table() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid and initialize can collect pointers to the definitions.
    static const db::TableDefinition definition{std::string(TABLE), {keyColumn("id")}};
    return definition;
}

db::Row VideoClipHandleRecord::row() const { return db::Row(std::string(TABLE)).set("id", id); }

Result<VideoClipHandleRecord> VideoClipHandleRecord::fromRow(const db::Row& row) {
    VideoClipHandleRecord record;
    return ResourceRowReader(row).text("id", record.id).finish(record);
}

const db::TableDefinition& VideoClipHandleRecord::table() {
    static const db::TableDefinition definition{std::string(TABLE), {keyColumn("id")}};
    return definition;
}

db::Row AudioClipHandleRecord::row() const {
    return db::Row(std::string(TABLE)).set("id", id).set("fileType", fileType);
}

Result<AudioClipHandleRecord> AudioClipHandleRecord::fromRow(const db::Row& row) {
    AudioClipHandleRecord record;
    // The file type is read as text although its column is declared integer. SQLite's integer
    // affinity converts a text only if it looks like a number, so "wav" or "mp3" comes back
    // unchanged.
    return ResourceRowReader(row).text("id", record.id).text("fileType", record.fileType).finish(record);
}

const db::TableDefinition& AudioClipHandleRecord::table() {
    static const db::TableDefinition definition{
        std::string(TABLE), {keyColumn("id"), column("fileType", db::ColumnType::integer)}};
    return definition;
}

// Copies the record and lets the overload below consume the copy, so the column list exists in one
// place.
db::Row SharedTextureRecord::row() const& { return SharedTextureRecord(*this).row(); }

// Leaves ownerId and textureId moved from, so anything that needs the record's key has to read it
// before this call.
db::Row SharedTextureRecord::row() && {
    db::Row row{std::string(TABLE)};
    // Nine is the number of columns set below; a new column should raise it too.
    row.reserve(9).set("ownerId", std::move(ownerId)).set("ownerType", ownerType);
    row.set("textureId", std::move(textureId)).set("width", width).set("height", height);
    row.set("x", x).set("y", y).set("w", w).set("h", h);
    return row;
}

Result<SharedTextureRecord> SharedTextureRecord::fromRow(const db::Row& row) {
    SharedTextureRecord r;
    return ResourceRowReader(row)
        .text("ownerId", r.ownerId)
        .integer("ownerType", r.ownerType)
        .text("textureId", r.textureId)
        .integer("width", r.width)
        .integer("height", r.height)
        .integer("x", r.x)
        .integer("y", r.y)
        .integer("w", r.w)
        .integer("h", r.h)
        .finish(r);
}

const db::TableDefinition& SharedTextureRecord::table() {
    using db::ColumnType;
    // The key is the owner, not the texture: one texture may have many rows, but an owner holds at
    // most one. Storing another texture for the same owner therefore replaces its row.
    static const db::TableDefinition definition{
        std::string(TABLE),
        {keyColumn("ownerId"), keyColumn("ownerType", ColumnType::integer), column("textureId", ColumnType::text),
         column("width", ColumnType::integer), column("height", ColumnType::integer), column("x", ColumnType::integer),
         column("y", ColumnType::integer), column("w", ColumnType::integer), column("h", ColumnType::integer)}};
    return definition;
}

db::Row SharedTextureOwnersRecord::row() const& { return SharedTextureOwnersRecord(*this).row(); }

db::Row SharedTextureOwnersRecord::row() && {
    db::Row row{std::string(TABLE)};
    row.reserve(4).set("ownerId", std::move(ownerId)).set("ownerType", ownerType);
    row.set("textureId", std::move(textureId)).set("index", index);
    return row;
}

Result<SharedTextureOwnersRecord> SharedTextureOwnersRecord::fromRow(const db::Row& row) {
    SharedTextureOwnersRecord r;
    return ResourceRowReader(row)
        .text("ownerId", r.ownerId)
        .integer("ownerType", r.ownerType)
        .text("textureId", r.textureId)
        .integer("index", r.index)
        .finish(r);
}

const db::TableDefinition& SharedTextureOwnersRecord::table() {
    using db::ColumnType;
    // Keyed by owner as well, so an owner has one place in one list. The place is not part of the
    // key, which lets a replacing insert move an owner from index 2 to index 1 without a separate
    // delete.
    static const db::TableDefinition definition{
        std::string(TABLE),
        {keyColumn("ownerId"), keyColumn("ownerType", ColumnType::integer), column("textureId", ColumnType::text),
         column("index", ColumnType::integer)}};
    return definition;
}

// Stops at the first table that can't be created and returns that error.
Status ProjectResources::initialize(db::Database& database) {
    for (const db::TableDefinition* table :
         {&AnimationClipHandleRecord::table(), &VideoClipHandleRecord::table(), &AudioClipHandleRecord::table(),
          &SharedTextureRecord::table(), &SharedTextureOwnersRecord::table()})
        PEMLARK_TRY(database.create(*table));
    return {};
}

namespace {

// The owner type is stored as its enum number, so renumbering the enum would change the meaning of
// rows already saved. Width and height are those of the whole texture; x, y, w and h describe the
// content area.
SharedTextureRecord sharedTextureRecordOf(const SharedTexture::Owner& owner, const SharedTexture& shared) {
    return SharedTextureRecord{owner.layer.text(),
                               int64_t(owner.type),
                               shared.id().text(),
                               shared.texture.size().x,
                               shared.texture.size().y,
                               shared.contentArea.x(),
                               shared.contentArea.y(),
                               shared.contentArea.width(),
                               shared.contentArea.height()};
}

SharedTextureOwnersRecord ownerRecordOf(const SharedTexture::Owner& owner, const GUID& texture, size_t index) {
    return SharedTextureOwnersRecord{owner.layer.text(), int64_t(owner.type), texture.text(), int64_t(index)};
}

// The text a record's row is keyed by (its first key column).
std::string_view registryRowKey(const AnimationClipHandleRecord& record) { return record.id; }
std::string_view registryRowKey(const VideoClipHandleRecord& record) { return record.id; }
std::string_view registryRowKey(const AudioClipHandleRecord& record) { return record.id; }
// Only the id takes part in the ordering; rows of one id with different owner types count as equal
// here, although their full keys differ.
std::string_view registryRowKey(const SharedTextureRecord& record) { return record.ownerId; }
std::string_view registryRowKey(const SharedTextureOwnersRecord& record) { return record.ownerId; }

// Inserts records (moved into their rows) in the order of their keys' text, which keeps each key
// index growing at its end.
template <class Record>
Status insertInKeyOrder(db::Database& database, std::vector<Record>& records, db::Conflict conflict) {
    // Has to come before the loop: the inserts move the key texts out of the shared texture and
    // owner records, and sorting afterwards would compare emptied strings. The caller's records
    // are spent once this returns.
    sortByText(records.begin(), records.end(), [](const Record& record) { return registryRowKey(record); });
    for (Record& record : records)
        PEMLARK_TRY(database.insert(Record::TABLE, std::move(record).row(), conflict));
    return {};
}

template <class Record, class Handle, class MakeRecord>
Status applyResourceRows(db::Database& database, const AddOrRemoveChangeFlags<Handle>& flags, MakeRecord makeRecord) {
    // Deletes come first because a removed and an added entry can share a row key. When an owner
    // changes from texture A to texture B, both entries are keyed by that owner; deleting last
    // would remove the row just written for B.
    for (const Handle& removed : flags.removedSinceLastSerialization) {
        auto deleted = db::deleteRecord(database, Record(makeRecord(removed)));
        if (!deleted)
            return deleted.error();
    }
    std::vector<Record> added;
    added.reserve(flags.addedSinceLastSerialization.size());
    for (const Handle& handle : flags.addedSinceLastSerialization)
        added.push_back(makeRecord(handle));
    // Replacing keeps the write from failing on a key that already has a row.
    return insertInKeyOrder(database, added, db::Conflict::replace);
}

// Writes a whole set without consulting any flags. It deletes nothing, so rows of handles outside
// the set stay in the table.
template <class Record, class Handle, class MakeRecord>
Status insertResourceRows(db::Database& database, const std::unordered_set<Handle>& handles, MakeRecord makeRecord) {
    std::vector<Record> records;
    records.reserve(handles.size());
    for (const Handle& handle : handles)
        records.push_back(makeRecord(handle));
    return insertInKeyOrder(database, records, db::Conflict::replace);
}

AnimationClipHandleRecord clipRecordOf(const AnimationClipHandle& h) { return AnimationClipHandleRecord{h.id.text()}; }
VideoClipHandleRecord videoRecordOf(const VideoClipHandle& h) { return VideoClipHandleRecord{h.id().text()}; }
AudioClipHandleRecord audioRecordOf(const AudioClipHandle& h) {
    return AudioClipHandleRecord{h.id().text(), std::string(toString(h.fileType()))};
}
// Lets the shared textures go through applyResourceRows like the plain handles, with an owner and
// its texture as one entry.
SharedTextureRecord entryRecordOf(const SharedTextureEntry& entry) {
    return sharedTextureRecordOf(entry.owner, entry.sharedTexture);
}

// Every owner row of the lists, the first owner of each list at index 0.
Status insertEveryOwnerRow(db::Database& database, const ProjectResources::OwnerLists& lists) {
    std::vector<SharedTextureOwnersRecord> records;
    for (const auto& [texture, owners] : lists)
        for (size_t i = 0; i < owners.size(); ++i)
            records.push_back(ownerRecordOf(owners[i], texture, i));
    // An owner listed twice keeps one row (a state the consistency scan reports).
    return insertInKeyOrder(database, records, db::Conflict::ignore);
}

}  // namespace

// Writes only what the flags name and doesn't reset them; clear() is a separate step. An error
// returns at once without undoing the earlier writes, so a caller that needs all or nothing has to
// wrap the call in a transaction.
Status ProjectResourcesChangeFlags::apply(db::Database& database, const ProjectResources& resources) const {
    PEMLARK_TRY(applyResourceRows<AnimationClipHandleRecord>(database, animations, clipRecordOf));
    PEMLARK_TRY(applyResourceRows<VideoClipHandleRecord>(database, videos, videoRecordOf));
    PEMLARK_TRY(applyResourceRows<AudioClipHandleRecord>(database, audioClips, audioRecordOf));
    PEMLARK_TRY(applyResourceRows<SharedTextureRecord>(database, sharedTextures, entryRecordOf));
    // Set when the lists were rebuilt from the unordered map of shared textures, after which any
    // owner may have a new place. The table is emptied and written anew, which covers the finer
    // flags below, so they aren't looked at.
    if (sharedOwnersChanged) {
        PEMLARK_TRY(db::deleteAll<SharedTextureOwnersRecord>(database));
        return insertEveryOwnerRow(database, resources.sharedTextureOwners);
    }
    // The rows of the owners that left go; each changed list is written from its first changed
    // place on, which gives every owner from there its new place (and one that left and joined a
    // list again its row back).
    for (const SharedTexture::Owner& owner : sharedOwnersLeft) {
        // Only the two key columns matter for finding the row; texture and index are placeholders.
        const SharedTextureOwnersRecord key{owner.layer.text(), int64_t(owner.type), {}, 0};
        if (auto deleted = db::deleteRecord(database, key); !deleted)
            return deleted.error();
    }
    std::vector<SharedTextureOwnersRecord> records;
    // Example: B leaves the list A, B, C, D. The recorded place is 1, so C is written with index 1
    // and D with index 2, while A's row is left alone. B's own row went in the loop above.
    for (const auto& [texture, from] : sharedOwnerListsChangedFrom) {
        const auto list = resources.sharedTextureOwners.find(texture);
        // A list that shrinks to one owner is erased from the map, and removeSharedOwner records
        // both of its owners as left, so their rows are already deleted and nothing remains to
        // write.
        if (list == resources.sharedTextureOwners.end())
            continue;
        // The recorded place may equal the size: if the last of three owners leaves, the place is
        // 2, two owners remain and the loop adds nothing.
        for (size_t i = from; i < list->second.size(); ++i)
            records.push_back(ownerRecordOf(list->second[i], texture, i));
    }
    // The owners that moved up usually still have rows with their old index under the same key, so
    // these inserts must replace.
    return insertInKeyOrder(database, records, db::Conflict::replace);
}

// Writes the complete registry, whatever the change flags say. Rows already in the tables but
// absent from the registry are not removed, so it suits tables that hold no earlier state.
Status ProjectResourcesChangeFlags::applyEverything(db::Database& database, const ProjectResources& resources) {
    PEMLARK_TRY(insertResourceRows<AnimationClipHandleRecord>(database, resources.animations.value(), clipRecordOf));
    PEMLARK_TRY(insertResourceRows<VideoClipHandleRecord>(database, resources.videos.value(), videoRecordOf));
    PEMLARK_TRY(insertResourceRows<AudioClipHandleRecord>(database, resources.audioClips.value(), audioRecordOf));
    // The records are built inside read and returned by value, so nothing refers to the map after
    // the call.
    std::vector<SharedTextureRecord> textures = resources.sharedTextures.read([](const auto& map) {
        std::vector<SharedTextureRecord> records;
        records.reserve(map.size());
        for (const auto& [owner, shared] : map)
            records.push_back(sharedTextureRecordOf(owner, shared));
        return records;
    });
    PEMLARK_TRY(insertInKeyOrder(database, textures, db::Conflict::replace));
    // Unlike the inserts above, owner rows don't replace existing ones: an owner that already had
    // a row would keep its old texture and index. Here, unlike in apply, the table isn't emptied
    // first.
    return insertEveryOwnerRow(database, resources.sharedTextureOwners);
}

}  // namespace pemlark
