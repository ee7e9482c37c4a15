// ProjectResources: the rows of the resource tables, their creation and the incremental write
// that the change flags drive.
#include "engine/model/project/ProjectResources+Records.hpp"

#include "engine/model/project/ProjectResources.hpp"
#include "platform/db/Database.hpp"
#include "platform/db/Record.hpp"

namespace pemlark {

namespace {

db::ColumnDefinition keyColumn(const char* name, db::ColumnType type = db::ColumnType::text) {
    return {name, type, true, true};
}
db::ColumnDefinition column(const char* name, db::ColumnType type) { return {name, type, false, true}; }

// Reads the named text or integer columns of a row into fields, stopping at the first failure.
class ResourceRowReader {
public:
    explicit ResourceRowReader(const db::Row& row) : mRow(row) {}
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
    return ResourceRowReader(row).text("id", record.id).text("fileType", record.fileType).finish(record);
}

const db::TableDefinition& AudioClipHandleRecord::table() {
    static const db::TableDefinition definition{
        std::string(TABLE), {keyColumn("id"), column("fileType", db::ColumnType::integer)}};
    return definition;
}

db::Row SharedTextureRecord::row() const {
    db::Row row{std::string(TABLE)};
    row.set("ownerId", ownerId).set("ownerType", ownerType).set("textureId", textureId);
    row.set("width", width).set("height", height).set("x", x).set("y", y).set("w", w).set("h", h);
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
    static const db::TableDefinition definition{
        std::string(TABLE),
        {keyColumn("ownerId"), keyColumn("ownerType", ColumnType::integer), column("textureId", ColumnType::text),
         column("width", ColumnType::integer), column("height", ColumnType::integer), column("x", ColumnType::integer),
         column("y", ColumnType::integer), column("w", ColumnType::integer), column("h", ColumnType::integer)}};
    return definition;
}

db::Row SharedTextureOwnersRecord::row() const {
    db::Row row{std::string(TABLE)};
    row.set("ownerId", ownerId).set("ownerType", ownerType).set("textureId", textureId).set("index", index);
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
    static const db::TableDefinition definition{
        std::string(TABLE),
        {keyColumn("ownerId"), keyColumn("ownerType", ColumnType::integer), column("textureId", ColumnType::text),
         column("index", ColumnType::integer)}};
    return definition;
}

Status ProjectResources::initialize(db::Database& database) {
    for (const db::TableDefinition* table :
         {&AnimationClipHandleRecord::table(), &VideoClipHandleRecord::table(), &AudioClipHandleRecord::table(),
          &SharedTextureRecord::table(), &SharedTextureOwnersRecord::table()})
        PEMLARK_TRY(database.create(*table));
    return {};
}

void ProjectResourcesChangeFlags::markEverythingAsAdded(const ProjectResources& resources) {
    for (const AnimationClipHandle& handle : resources.animations.value())
        animations.markAdded(handle);
    for (const VideoClipHandle& handle : resources.videos.value())
        videos.markAdded(handle);
    for (const AudioClipHandle& handle : resources.audioClips.value())
        audioClips.markAdded(handle);
    for (const auto& [owner, shared] : resources.sharedTextures.value())
        sharedTextures.markAdded(SharedTextureEntry{owner, shared});
    sharedOwnersChanged = true;
}

namespace {

SharedTextureRecord sharedTextureRecordOf(const SharedTextureEntry& entry) {
    const SharedTexture& shared = entry.sharedTexture;
    return SharedTextureRecord{entry.owner.layer.text(),
                               int64_t(entry.owner.type),
                               shared.id().text(),
                               shared.texture.size().x,
                               shared.texture.size().y,
                               shared.contentArea.x(),
                               shared.contentArea.y(),
                               shared.contentArea.width(),
                               shared.contentArea.height()};
}

template <class Record, class Handle, class MakeRecord>
Status applyResourceRows(db::Database& database, const AddOrRemoveChangeFlags<Handle>& flags, MakeRecord makeRecord) {
    for (const Handle& removed : flags.removedSinceLastSerialization) {
        auto deleted = db::deleteRecord(database, Record(makeRecord(removed)));
        if (!deleted)
            return deleted.error();
    }
    for (const Handle& added : flags.addedSinceLastSerialization)
        PEMLARK_TRY(db::insert(database, Record(makeRecord(added)), db::Conflict::replace));
    return {};
}

}  // namespace

Status ProjectResourcesChangeFlags::apply(db::Database& database, const ProjectResources& resources) const {
    PEMLARK_TRY(applyResourceRows<AnimationClipHandleRecord>(
        database, animations, [](const AnimationClipHandle& h) { return AnimationClipHandleRecord{h.id.text()}; }));
    PEMLARK_TRY(applyResourceRows<VideoClipHandleRecord>(
        database, videos, [](const VideoClipHandle& h) { return VideoClipHandleRecord{h.id().text()}; }));
    PEMLARK_TRY(applyResourceRows<AudioClipHandleRecord>(database, audioClips, [](const AudioClipHandle& h) {
        return AudioClipHandleRecord{h.id().text(), std::string(toString(h.fileType()))};
    }));
    PEMLARK_TRY(applyResourceRows<SharedTextureRecord>(database, sharedTextures, sharedTextureRecordOf));
    if (!sharedOwnersChanged)
        return {};
    PEMLARK_TRY(db::deleteAll<SharedTextureOwnersRecord>(database));
    for (const auto& [texture, owners] : resources.sharedTextureOwners)
        for (size_t i = 0; i < owners.size(); ++i)
            PEMLARK_TRY(db::insert(database,
                                   SharedTextureOwnersRecord{owners[i].layer.text(), int64_t(owners[i].type),
                                                             texture.text(), int64_t(i)},
                                   db::Conflict::ignore));
    return {};
}

}  // namespace pemlark
