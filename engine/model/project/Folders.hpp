#pragma once
// Folders group items (projects in the library, clips, audio and video clips in a project) into a
// tree of named folders. A tree is a plain value: copying it copies the folders. It remembers which
// folders changed since it was last saved, so a save writes only their rows of the "folders"
// table. Callers serialise every use of one tree.
#include "engine/foundation/GUID.hpp"
#include "engine/media/Forward.hpp"
#include "engine/model/Forward.hpp"
#include "engine/model/values/ChangeFlags.hpp"
#include "platform/db/Forward.hpp"
#include "platform/db/Value.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/foundation/Result.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace pemlark {

// One row of "folders": "id", "name", "lMD", "children" (a JSON array of ids) and "otherData"
// (a JSON object holding "cD", the created date, or NULL).
struct FolderRecord {
    static constexpr std::string_view TABLE = "folders";
    std::string id;
    std::string name;
    Date lastModifiedDate;
    db::Blob children;
    std::optional<db::Blob> otherData;

    [[nodiscard]] db::Row row() const;
    static Result<FolderRecord> fromRow(const db::Row& row);
    static const db::TableDefinition& table();
    bool operator==(const FolderRecord&) const = default;
};

struct Folder {
    GUID id;
    std::string name;
    Date lastModifiedDate;
    Date createdDate;
    std::unordered_set<GUID> children;  // items and sub-folders directly inside, unordered

    bool operator==(const Folder&) const = default;

    // Fails when "children" cannot be encoded; "otherData" that cannot be encoded is left NULL.
    [[nodiscard]] Result<FolderRecord> record() const;

    struct Decoded;
    // "children" that is not an array of id texts reads as no children; "otherData" that is NULL
    // or does not decode gives createdDate = lastModifiedDate and counts as lacking.
    static Decoded fromRecord(const FolderRecord& record);
};

struct Folder::Decoded {
    Folder folder;
    bool lacksOtherData = false;
    bool unreadableChildren = false;
};

struct Folders {
    std::unordered_map<GUID, Folder> folders;
    // Item or folder id to the folder holding it; an id without an entry lies at the top level.
    std::unordered_map<GUID, GUID> parentFolders;
    ChangeFlags<GUID> changeFlags;

    bool operator==(const Folders&) const = default;

    [[nodiscard]] const Folder* getFolder(const GUID& id) const;
    // A folder named name (the localised "default_name.unnamed" without one), put into the parent
    // when one is given; returns its id.
    GUID createFolder(std::optional<std::string> name = std::nullopt, const std::optional<GUID>& parent = std::nullopt);
    // Inserts or replaces a whole folder; its children point to it, but stay in folders that held
    // them before.
    void add(Folder folder);
    // Puts an item or folder into a folder; the target is recorded as the parent even when it is
    // not a folder of the tree.
    void add(const GUID& item, const GUID& toFolder);
    // Into the target (none: the top level), in order; an item equal to the target is skipped.
    // Moving a folder into its own descendant is not guarded against.
    void move(const std::vector<GUID>& items, const std::optional<GUID>& toFolder);
    void removeFromParentFolder(const GUID& item);
    // Takes an id out of the tree; a folder goes with every folder nested in it, items inside lie
    // at the top level afterwards.
    void remove(const GUID& id);
    // Takes the other tree's folders and parents; the difference goes into the change flags.
    void replaceContents(const Folders& other);
    // Drops every child that is neither kept nor a folder of the tree.
    void removeUnknownItems(const std::unordered_set<GUID>& keeping);
    // removeUnknownItems keeping the ids of the project's clips, audio and video clips; nothing
    // when the tree has no folders.
    void removeUnknownResources(const std::unordered_set<AnimationClipHandle>& animations,
                                const std::unordered_set<AudioClipHandle>& audioClips,
                                const std::unordered_set<VideoClipHandle>& videos);
    // The folders no folder holds, and every id some folder holds.
    [[nodiscard]] std::pair<std::unordered_set<GUID>, std::unordered_set<GUID>> rootFoldersAndContainedItems() const;

    // Writes the changed folders' rows into an open database inside a write, creating "folders"
    // (and writing every folder) when it is missing. Stops at the first failure. The change flags
    // stay as they are: the owner calls didCommitSave() once the write has committed.
    [[nodiscard]] Status saveToDatabase(db::Database& database) const;
    void didCommitSave() { changeFlags.clear(); }
    // Every row of "folders". Folders whose "otherData" is missing or unreadable are marked
    // updated, so the next save writes it; unreadable "children" load as none, logged.
    static Result<Folders> loadFromDatabase(db::Database& database);
};

struct FolderStack {
    std::vector<GUID> openFolders;  // from the top level; the last one is shown

    bool operator==(const FolderStack&) const = default;

    [[nodiscard]] const Folder* currentFolder(const Folders& folders) const;
    // Going back to a folder on the path drops what follows it; another folder is appended.
    void open(const GUID& folder);
};

}  // namespace pemlark
