// ProjectResources in the project database: the save of its rows, its "oR" document and its
// folders inside the project's write, and the rebuilding of a registry from them.
#include "engine/model/project/ProjectResources.hpp"

#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/project/MetaTables.hpp"
#include "engine/model/project/ProjectResources+Private.hpp"
#include "engine/model/project/ProjectResources+Records.hpp"
#include "platform/db/Database.hpp"
#include "platform/db/Record.hpp"

#include <algorithm>

namespace pemlark {

namespace {

// Written as "v" and passed to checkVersion on reading; it has to grow along with a change of the
// document's form.
constexpr int64_t OTHER_RESOURCES_VERSION = 1;
// The save and the fetch both find the document's meta row by this key, so they have to agree on
// it.
constexpr std::string_view OTHER_RESOURCES_KEY = "oR";

// The registry's deletion state as the "oR" document: "v", "dRI", "txD", "tSD", "anD", "viD", "auD".
struct OtherResourcesData {
    // encode fills this struct by position, so the order of the fields matters: the two texture
    // sets have the same type, and swapping them would still compile while storing each under the
    // other's key.
    std::unordered_set<GUID> deletedResourceIds;
    std::unordered_set<TextureHandle> texturesToDelete;
    std::unordered_set<TextureHandle> texturesSafeToDelete;
    std::unordered_set<AnimationClipHandle> animationsToDelete;
    std::unordered_set<VideoClipHandle> videosToDelete;
    std::unordered_set<AudioClipHandle> audioClipsToDelete;

    // The keys have to match those read by fromJson.
    [[nodiscard]] json::Value toJson() const {
        json::Value o = json::Value::object();
        o.set("v", OTHER_RESOURCES_VERSION);
        o.set("dRI", project_resources::listJson(deletedResourceIds));
        o.set("txD", project_resources::listJson(texturesToDelete));
        o.set("tSD", project_resources::listJson(texturesSafeToDelete));
        o.set("anD", project_resources::listJson(animationsToDelete));
        o.set("viD", project_resources::listJson(videosToDelete));
        o.set("auD", project_resources::listJson(audioClipsToDelete));
        return o;
    }

    // The version is checked before any set is read, so a document of a form this code does not
    // accept is refused as a whole. The first field that fails ends the read with its own error,
    // and no partly filled value is returned.
    static Result<OtherResourcesData> fromJson(const json::Value& value) {
        if (!value.isObject())
            return Error::invalid("OtherResourcesData: expected an object");
        auto version = json::field<int64_t>(value, "v");
        if (!version)
            return version.error();
        PEMLARK_TRY(Serialization::checkVersion(*version, OTHER_RESOURCES_VERSION));
        OtherResourcesData data;
        auto ids = project_resources::setField<GUID>(value, "dRI");
        if (!ids)
            return ids.error();
        data.deletedResourceIds = std::move(*ids);
        auto pending = project_resources::setField<TextureHandle>(value, "txD");
        if (!pending)
            return pending.error();
        data.texturesToDelete = std::move(*pending);
        auto safe = project_resources::setField<TextureHandle>(value, "tSD");
        if (!safe)
            return safe.error();
        data.texturesSafeToDelete = std::move(*safe);
        auto clips = project_resources::setField<AnimationClipHandle>(value, "anD");
        if (!clips)
            return clips.error();
        data.animationsToDelete = std::move(*clips);
        auto videos = project_resources::setField<VideoClipHandle>(value, "viD");
        if (!videos)
            return videos.error();
        data.videosToDelete = std::move(*videos);
        auto audio = project_resources::setField<AudioClipHandle>(value, "auD");
        if (!audio)
            return audio.error();
        data.audioClipsToDelete = std::move(*audio);
        return data;
    }
};

// The rows of a record's table that decode; each one that does not is named in damaged. A table
// that cannot be read at all is an error.
template <db::Record R>
Result<std::vector<R>> decodableRows(db::Database& database, std::vector<std::string>& damaged) {
    // The rows are fetched undecoded and turned into records one at a time below, which is what
    // lets a single bad row be skipped without losing the others.
    auto rows = database.fetchAll(R::TABLE);
    if (!rows)
        return rows.error();
    std::vector<R> records;
    records.reserve(rows->size());
    for (const db::Row& row : *rows) {
        auto record = R::fromRow(row);
        // The failure goes to damaged along with the table's name, and the remaining rows keep
        // their stored order, which the owner lists rely on for rows of one place.
        if (!record) {
            damaged.push_back("table \"" + std::string(R::TABLE) + "\": " + record.error().message);
            continue;
        }
        records.push_back(std::move(*record));
    }
    return records;
}

// fetch gives this same error for an "oR" document that is absent and for one that does not
// decode.
Error invalidProjectFile() { return SerializationError::general("Invalid Project file"); }

// Both texture tables store an owner as an id and a type number; the table name only serves the
// error message.
Result<SharedTexture::Owner> ownerOfRow(const std::string& ownerId, int64_t ownerType, std::string_view table) {
    // The sign is tested before the cast: as an unsigned value, -1 would become
    // 18446744073709551615 rather than be recognised as negative.
    const std::optional<SharedTexture::Owner::OwnerType> type =
        ownerType < 0 ? std::nullopt : ownerTypeFromRaw(uint64_t(ownerType));
    if (!type)
        return Error(ErrorCode::record, "table \"" + std::string(table) + "\": unknown owner type " +
                                            std::to_string(ownerType) + " of owner " + ownerId);
    return SharedTexture::Owner{*type, GUID(ownerId)};
}

}  // namespace

// Writes the resource rows, then the "oR" document, then the folders, and stops at the first
// failure. Being const, it leaves the change flags as they are, so after a rollback the next
// attempt still knows which rows to write. didCommitEncode has to follow a successful commit.
Status ProjectResources::encode(db::Database& database, bool dbAlreadyExists) const {
    // A new file takes every row; an existing one the rows the change flags name, which are emptied
    // only once the save commits.
    if (dbAlreadyExists)
        PEMLARK_TRY(changeFlags.read(
            [&](const ProjectResourcesChangeFlags& flags) { return flags.apply(database, *this); }));
    else
        PEMLARK_TRY(ProjectResourcesChangeFlags::applyEverything(database, *this));

    // The deletion sets have no change flags here: the whole document is built and written again
    // on every save.
    const OtherResourcesData other{deletedResourceIds.value(), texturesToDelete,   texturesSafeToDelete,
                                   animationsToDelete,         videosToDelete,     audioClipsToDelete};
    auto bytes = Serialization::save(other);
    if (!bytes)
        return bytes.error();
    // An existing file gets its document updated, while a new one gets it inserted, replacing a
    // row that already has the key.
    if (dbAlreadyExists)
        PEMLARK_TRY(updateMetaDRecord(database, OTHER_RESOURCES_KEY, std::move(*bytes)));
    else
        PEMLARK_TRY(db::insert(database, MetaDRecord{std::string(OTHER_RESOURCES_KEY), std::move(*bytes)},
                               db::Conflict::replace));
    return folders.saveToDatabase(database);
}

// To be called only once the save has committed. Clearing the flags earlier would lose track of
// changed rows if the transaction were then rolled back, and the next save of the existing file
// would leave them out.
void ProjectResources::didCommitEncode() {
    changeFlags.update([](ProjectResourcesChangeFlags& flags) { flags.clear(); });
    folders.didCommitSave();
}

// Reads the tables first, then builds the registry from them. Clip, video and audio rows and the
// "oR" document have to be readable, or the whole load fails; texture and owner rows may be
// damaged one by one and are reported through damagedRecordsOnLoad. The pixel format comes from
// the caller because the texture rows do not supply it.
Result<std::shared_ptr<ProjectResources>> ProjectResources::fetch(db::Database& database,
                                                                  TexturePixelFormat pixelFormat) {
    auto clipRows = db::fetchAll<AnimationClipHandleRecord>(database);
    if (!clipRows)
        return clipRows.error();
    auto videoRows = db::fetchAll<VideoClipHandleRecord>(database);
    if (!videoRows)
        return videoRows.error();
    auto audioRows = db::fetchAll<AudioClipHandleRecord>(database);
    if (!audioRows)
        return audioRows.error();
    // One texture record that does not decode hides one layer's pixels, not the project: it is
    // skipped and reported, and stays in the file as it is.
    std::vector<std::string> damaged;
    auto textureRows = decodableRows<SharedTextureRecord>(database, damaged);
    if (!textureRows)
        return textureRows.error();
    auto ownerRows = decodableRows<SharedTextureOwnersRecord>(database, damaged);
    if (!ownerRows)
        return ownerRows.error();

    auto otherRow = fetchMetaBlob(database, OTHER_RESOURCES_KEY);
    // There are two levels here: a failed query passes on its own error, while a query that works
    // but finds no row means the file is not a valid project.
    if (!otherRow)
        return otherRow.error();
    if (!*otherRow)
        return invalidProjectFile();
    auto other = Serialization::load<OtherResourcesData>((*otherRow)->value);
    if (!other)
        return invalidProjectFile();

    auto resources = std::make_shared<ProjectResources>();
    std::unordered_set<AnimationClipHandle> clips;
    for (const AnimationClipHandleRecord& row : *clipRows)
        clips.insert(AnimationClipHandle{GUID(row.id)});
    std::unordered_set<VideoClipHandle> videos;
    for (const VideoClipHandleRecord& row : *videoRows)
        videos.insert(VideoClipHandle(GUID(row.id)));
    std::unordered_set<AudioClipHandle> audio;
    for (const AudioClipHandleRecord& row : *audioRows) {
        // Unlike a damaged texture row, an unknown type ends the load: the audio handle cannot be
        // made without a type, and cleanup later takes the file's extension from it.
        const std::optional<AudioFileType> type = audioFileTypeFromRaw(row.fileType);
        if (!type)
            return Error(ErrorCode::record, "table \"res_audio_clips\": unknown file type \"" + row.fileType +
                                                "\" of audio clip " + row.id);
        audio.insert(AudioClipHandle(GUID(row.id), *type));
    }

    std::unordered_map<Owner, SharedTexture> shared;
    shared.reserve(textureRows->size());
    std::unordered_set<TextureHandle> textures;
    for (const SharedTextureRecord& row : *textureRows) {
        auto owner = ownerOfRow(row.ownerId, row.ownerType, SharedTextureRecord::TABLE);
        if (!owner) {
            damaged.push_back(owner.error().message);
            continue;
        }
        // A texture is made at this size on load: a size no texture file has is refused here.
        if (row.width < 1 || row.height < 1 || row.width > TextureHandle::MAX_STORED_SIDE ||
            row.height > TextureHandle::MAX_STORED_SIDE) {
            damaged.push_back("table \"res_shared_textures\": texture " + row.textureId + " of size " +
                              std::to_string(row.width) + " x " + std::to_string(row.height) + " outside 1..." +
                              std::to_string(TextureHandle::MAX_STORED_SIDE));
            continue;
        }
        // width and height are the size of the whole texture; x, y, w and h are the owner's
        // rectangle, stored beside the handle.
        const TextureHandle texture(GUID(row.textureId), Int2(row.width, row.height), pixelFormat, false);
        // An owner has one texture, so when two rows name the same owner the later one wins.
        shared.insert_or_assign(std::move(*owner), SharedTexture{texture, IntRect(row.x, row.y, row.w, row.h)});
        textures.insert(texture);
    }

    // Each texture's owners in the order of their places ("index"; rows of one place in stored
    // order). The next save writes an owner's row again where it does not hold the owner's place (a
    // row skipped as damaged, a gap), and drops the rows of lists too short to be lists.
    std::unordered_map<GUID, std::vector<std::pair<int64_t, Owner>>> placed;
    placed.reserve(ownerRows->size());
    for (const SharedTextureOwnersRecord& row : *ownerRows) {
        auto owner = ownerOfRow(row.ownerId, row.ownerType, SharedTextureOwnersRecord::TABLE);
        if (!owner) {
            damaged.push_back(owner.error().message);
            continue;
        }
        // The stored place travels with the owner until the sort, since the rows of one texture
        // need not arrive in order.
        placed[GUID(row.textureId)].emplace_back(row.index, std::move(*owner));
    }
    // Collects the rows the next save has to put right; it becomes the registry's change flags
    // once all the lists are built.
    ProjectResourcesChangeFlags ownerRepairs;
    for (auto& [texture, owners] : placed) {
        // The sort has to be stable so that rows sharing a place keep their stored order and the
        // same file gives the same list each time.
        std::stable_sort(owners.begin(), owners.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Owner>& list = resources->sharedTextureOwners[texture];
        list.reserve(owners.size());
        for (auto& [index, owner] : owners) {
            // The list's size is the place this owner is about to take, so the test has to come
            // before the push. With stored places 0 and 2, the second owner lands at 1, and place
            // 1 is marked for rewriting. With 0, 0 and 1, places 1 and 2 are marked.
            if (index != int64_t(list.size())) ownerRepairs.markOwnerListChanged(texture, list.size());
            list.push_back(std::move(owner));
        }
    }
    // Runs after all the lists are complete, because only then is their length final: a list of
    // two with one damaged row falls to one owner and goes. The predicate notes the owner as
    // having left before it lets the entry be erased.
    std::erase_if(resources->sharedTextureOwners, [&](const auto& entry) {
        if (entry.second.size() >= 2) return false;
        ownerRepairs.sharedOwnersLeft.insert(entry.second.begin(), entry.second.end());
        return true;
    });
    // The registry therefore opens with these repairs as its only pending changes, and with none
    // when every list was in order.
    resources->changeFlags.set(std::move(ownerRepairs));

    // Restores the marks of the last save, which removeResourcesMarkedAsDeletedWhenAppWasQuit
    // walks to finish those deletions.
    resources->deletedResourceIds.set(std::move(other->deletedResourceIds));
    resources->texturesToDelete = std::move(other->texturesToDelete);
    resources->animationsToDelete = std::move(other->animationsToDelete);
    resources->videosToDelete = std::move(other->videosToDelete);
    resources->audioClipsToDelete = std::move(other->audioClipsToDelete);

    // Three outcomes are kept apart: no table leaves the folders empty, a failed check is logged
    // and does the same, but a table that exists and cannot be read fails the load.
    auto hasFolders = database.tableExists(FolderRecord::TABLE);
    if (!hasFolders)
        Logger::shared().warning("project resources: cannot tell whether the folders table exists (" +
                                 hasFolders.error().message + "); opened without folders");
    if (hasFolders && *hasFolders) {
        auto tree = Folders::loadFromDatabase(database);
        if (!tree)
            return tree.error();
        resources->folders = std::move(*tree);
        // Has to run before the sets are moved into the registry below; after the moves they could
        // no longer be relied on to hold the known resources, and valid folder entries might be
        // dropped.
        resources->folders.removeUnknownResources(clips, audio, videos);
    }

    // The sets are built as locals and handed over whole at the end, so a load that fails earlier
    // never publishes a partly filled registry.
    resources->animations.set(std::move(clips));
    resources->videos.set(std::move(videos));
    resources->audioClips.set(std::move(audio));
    resources->sharedTextures.set(std::move(shared));
    resources->textures.set(std::move(textures));
    // Logged before the list is moved into the registry. It covers rows of both texture tables:
    // those that did not decode, those with an unknown owner type and those with a refused size.
    for (const std::string& what : damaged)
        Logger::shared().error("project resources: a texture record is skipped: " + what);
    resources->damagedRecordsOnLoad = std::move(damaged);
    return resources;
}

}  // namespace pemlark
