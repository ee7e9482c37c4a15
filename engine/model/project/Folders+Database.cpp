// Folders: the rows of the "folders" table, their JSON values, saving and loading.
#include "engine/model/project/Folders.hpp"

#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/db/Database.hpp"
#include "platform/db/Record.hpp"
#include "platform/json/Date+Json.hpp"

namespace pemlark {

namespace {

// The span copies nothing, so it is valid just as long as the blob it was made from; the callers
// here hand it straight to the parser.
std::span<const std::byte> folderBytes(const db::Blob& blob) { return {blob.data(), blob.size()}; }

// "otherData": {"cD": created date}. None when it does not decode.
std::optional<std::optional<Date>> folderCreatedDate(const db::Blob& blob) {
    auto value = Serialization::parseJson(folderBytes(blob));
    if (!value || !value->isObject())
        return std::nullopt;
    auto created = json::optionalField<Date>(*value, "cD");
    if (!created)
        return std::nullopt;
    // The outer optional tells whether the blob decoded, the inner one whether it held a date.
    // fromRecord treats the two cases differently, so they must not be flattened into one.
    return *created;
}

}  // namespace

db::Row FolderRecord::row() const {
    db::Row row{std::string(TABLE)};
    row.set("id", id).set("name", name).setDate("lMD", lastModifiedDate).set("children", children);
    // The column is set in both cases, so a record without other data writes an empty value rather
    // than leaving the column out of the row.
    row.set("otherData", otherData ? db::Value(*otherData) : db::Value());
    return row;
}

Result<FolderRecord> FolderRecord::fromRow(const db::Row& row) {
    FolderRecord record;
    auto id = row.text("id");
    if (!id)
        return id.error();
    record.id = std::move(*id);
    auto name = row.text("name");
    if (!name)
        return name.error();
    record.name = std::move(*name);
    auto modified = row.date("lMD");
    if (!modified)
        return modified.error();
    record.lastModifiedDate = *modified;
    // NULL or a number in "children" is left to Folder::fromRecord, which reads it as no children.
    if (auto children = row.blob("children"))
        record.children = std::move(*children);
    // Unlike the columns above, a missing blob here does not fail the row. otherData stays empty,
    // and fromRecord then reports it through lacksOtherData.
    auto other = row.optionalBlob("otherData");
    if (other)
        record.otherData = std::move(*other);
    return record;
}

const db::TableDefinition& FolderRecord::table() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. The column names must match those used in row() and fromRow().
    static const db::TableDefinition definition{
        std::string(TABLE),
        {
            {"id", db::ColumnType::text, true, true},
            {"name", db::ColumnType::text, false, true},
            {"lMD", db::ColumnType::datetime, false, true},
            {"children", db::ColumnType::blob, false, true},
            {"otherData", db::ColumnType::blob, false, false},
        }};
    return definition;
}

// The children come from an unordered set, so the order of the ids in the JSON array is not fixed.
// Two equal folders can give records with different bytes; compare folders, not records.
Result<FolderRecord> Folder::record() const {
    json::Value list = json::Value::array();
    for (const GUID& child : children)
        list.push(child.toJson());
    auto childBytes = Serialization::toBytes(list);
    if (!childBytes)
        return childBytes.error();
    json::Value other = json::Value::object();
    other.set("cD", json::encode(createdDate));
    auto otherBytes = Serialization::toBytes(other);
    return FolderRecord{id.text(), name, lastModifiedDate, std::move(*childBytes),
                        otherBytes ? std::optional<db::Blob>(std::move(*otherBytes)) : std::nullopt};
}

Folder::Decoded Folder::fromRecord(const FolderRecord& record) {
    Decoded decoded;
    Folder& folder = decoded.folder;
    folder.id = GUID(record.id);
    folder.name = record.name;
    folder.lastModifiedDate = record.lastModifiedDate;
    auto list = Serialization::parseJson(folderBytes(record.children));
    if (list && list->isArray()) {
        for (const json::Value& element : list->elements()) {
            auto child = GUID::fromJson(element);
            if (!child) {
                // The list is read as a whole or not at all. With a good id, a bad element and
                // another good id, the first is dropped again and the third is not looked at, so
                // no half-read folder passes for a complete one.
                folder.children.clear();
                decoded.unreadableChildren = true;
                break;
            }
            folder.children.insert(std::move(*child));
        }
    } else {
        decoded.unreadableChildren = true;
    }
    const std::optional<std::optional<Date>> created =
        record.otherData ? folderCreatedDate(*record.otherData) : std::nullopt;
    if (created) {
        // The blob decoded but held no date: the current time stands in, and lacksOtherData stays
        // false.
        folder.createdDate = created->value_or(Date::now());
    } else {
        folder.createdDate = record.lastModifiedDate;
        decoded.lacksOtherData = true;
    }
    return decoded;
}

Status Folders::saveToDatabase(db::Database& database) const {
    auto exists = database.tableExists(FolderRecord::TABLE);
    if (!exists)
        return exists.error();
    // Marking a new table's folders works on a copy: the tree's flags change only at the commit.
    ChangeFlags<GUID> flags = changeFlags;
    if (!*exists) {
        PEMLARK_TRY(database.create(FolderRecord::table()));
        // A new table has no rows, so each folder counts as added, whatever its flags said before.
        // The loops below then write the whole tree.
        for (const auto& [id, folder] : folders)
            flags.markAdded(id);
    }
    for (const GUID& id : flags.removedSinceLastSerialization) {
        auto deleted = database.deleteRow(FolderRecord::TABLE, db::Row().set("id", id.text()));
        if (!deleted)
            return deleted.error();
    }
    for (const GUID& id : flags.addedSinceLastSerialization) {
        const Folder* folder = getFolder(id);
        // A flagged id may have no folder behind it; there is no row to write for it, and the save
        // goes on.
        if (!folder)
            continue;
        auto record = folder->record();
        if (!record)
            return record.error();
        // Folders::add marks a folder as added even when it replaces one with the same id, whose
        // row may already exist. Replacing on conflict lets that insert succeed.
        PEMLARK_TRY(db::insert(database, *record, db::Conflict::replace));
    }
    for (const GUID& id : flags.updatedSinceLastSerialization) {
        const Folder* folder = getFolder(id);
        // This happens, for example, after add(item, toFolder) with a target outside the tree,
        // which marks the target as updated all the same.
        if (!folder)
            continue;
        auto record = folder->record();
        if (!record)
            return record.error();
        PEMLARK_TRY(db::update(database, *record));
    }
    return {};
}

Result<Folders> Folders::loadFromDatabase(db::Database& database) {
    auto records = db::fetchAll<FolderRecord>(database);
    if (!records)
        return records.error();
    Folders tree;
    for (const FolderRecord& record : *records) {
        Folder::Decoded decoded = Folder::fromRecord(record);
        if (decoded.unreadableChildren)
            Logger::shared().warning("folders: the children of folder " + record.id +
                                     " are not a list of ids; the folder is read empty");
        const GUID id = decoded.folder.id;
        // The parent links are not stored; they are rebuilt here from the children lists. If two
        // rows list the same child, the one read later becomes its parent. The loop must run
        // before the folder is moved into the map below.
        for (const GUID& child : decoded.folder.children)
            tree.parentFolders[child] = id;
        tree.folders.insert_or_assign(id, std::move(decoded.folder));
        // Unreadable children alone set no flag, so loading does not by itself cause the stored
        // bytes to be overwritten with an empty list.
        if (decoded.lacksOtherData)
            tree.changeFlags.updatedSinceLastSerialization.insert(id);
    }
    return tree;
}

}  // namespace pemlark
