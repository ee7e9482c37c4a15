// ProjectLibrary: the library database "libraryData" with the folder tree of the library, and the
// changes of that tree.
#include "engine/storage/ProjectLibrary.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/project/DatabaseRecovery.hpp"
#include "engine/model/project/MetaTables.hpp"
#include "engine/storage/ProjectLibraryServices.hpp"
#include "platform/db/DatabaseQueue.hpp"
#include "platform/db/Record.hpp"

namespace pemlark {
namespace {

constexpr int64_t LIBRARY_DATABASE_VERSION = 1;

void logLibraryError(ProjectLibraryServices* engine, const Error& error) {
    if (engine) engine->logError(error);
}

// Brings a new or table-less file to the current layout before the folders go in, so readLibrary
// later finds the version row it insists on.
Status writeLibrary(db::Database& database, const Folders& folders, bool fileExisted) {
    bool isNew = !fileExisted;
    if (!isNew) {
        // A file whose creation was cut short holds no tables: it is written as new.
        auto hasTables = database.tableExists(MetaIRecord::TABLE);
        if (!hasTables) return hasTables.error();
        isNew = !*hasTables;
    }
    if (isNew) {
        PEMLARK_TRY(database.create(MetaIRecord::table()));
        PEMLARK_TRY(db::insert(database, MetaIRecord{"v", LIBRARY_DATABASE_VERSION}));
    }
    return folders.saveToDatabase(database);
}

// A failed query and a missing version row are separate errors: the first passes on the database's
// reason, the second means the file opened but was never completed.
Result<Folders> readLibrary(db::Database& database) {
    auto version = fetchMetaInt(database, "v");
    if (!version) return version.error();
    if (!*version) return Error::unsupportedVersion("library database: no version row");
    PEMLARK_TRY(Serialization::checkVersion((*version)->value, LIBRARY_DATABASE_VERSION));
    return Folders::loadFromDatabase(database);
}

}  // namespace

// The write runs inside the update because a successful one also changes the tree, through
// didCommitSave.
bool ProjectLibrary::saveProjectsLibraryMetadata() {
    const std::shared_ptr<ProjectLibraryServices> services = engine();
    return folders.update(
        [&](Folders& tree) { return writeLibraryDatabase(tree, ProjectPaths::projectsLibraryMetadataURL(), services.get()); });
}

bool ProjectLibrary::writeLibraryDatabase(Folders& folders, const std::filesystem::path& url,
                                          ProjectLibraryServices* engine) {
    bool fileExisted = FileIO::fileExists(url);
    (void)FileIO::createAllIntermediateDirectories(url);
    auto queue = db::DatabaseQueue::open(url);
    if (!queue) {
        // A file that cannot be opened is deleted and opened once more as a new one. Clearing
        // fileExisted makes writeLibrary create the tables without looking for them. When the
        // second attempt fails too, the save is given up.
        FileIO::printIfFailed(FileIO::deleteFile(url));
        fileExisted = false;
        queue = db::DatabaseQueue::open(url);
        if (!queue) {
            logLibraryError(engine, queue.error());
            return false;
        }
    }
    Status status = (*queue)->inDatabase([](db::Database& database) { return database.execute("PRAGMA secure_delete;"); });
    if (status)
        status = (*queue)->write([&](db::Database& database) { return writeLibrary(database, folders, fileExisted); });
    // Closed before the status is looked at, so that success and failure both leave no connection
    // open.
    closeDatabaseConnection(**queue);
    if (!status) {
        logLibraryError(engine, status.error());
        return false;
    }
    // Reached only after a successful write: a failed one returns earlier and leaves the tree
    // without this notice.
    folders.didCommitSave();
    return true;
}

// Gives none both for a missing file and for an unreadable one, but only the unreadable one is
// logged and preserved. loadProjects keeps the tree it has in memory in either case.
std::optional<Folders> ProjectLibrary::readLibraryDatabase(const std::filesystem::path& url,
                                                           ProjectLibraryServices* engine) {
    if (!FileIO::fileExists(url)) return std::nullopt;
    auto queue = db::DatabaseQueue::open(url);
    // A failed open is turned into the same result type as a failed read, so the one branch below
    // handles both.
    Result<Folders> tree = queue ? (*queue)->read([](db::Database& database) { return readLibrary(database); })
                                 : Result<Folders>(queue.error());
    if (queue) closeDatabaseConnection(**queue);
    if (!tree) {
        // Kept aside before a later save can make the file anew.
        SQLiteUtils::preserveDatabaseForRecovery(url);
        logLibraryError(engine, tree.error());
        return std::nullopt;
    }
    return std::move(*tree);
}

// The save follows the update instead of running inside it, as it makes an update of its own.
void ProjectLibrary::renameFolder(const GUID& id, std::string name) {
    folders.update([&](Folders& tree) {
        if (auto it = tree.folders.find(id); it != tree.folders.end()) it->second.name = std::move(name);
        tree.changeFlags.markUpdated(id);
    });
    (void)saveProjectsLibraryMetadata();
}

// Pairs the two lists by index. With copies {A, none, C} and parent folders {F, F, none}, only A
// is placed, into F: the second copy failed and the third belongs to no folder. The tree is
// changed in memory only; saving it is left to the caller.
void ProjectLibrary::placeCopiesInFolders(const std::vector<std::optional<GUID>>& copyIds,
                                          const std::vector<DuplicatedItem>& items) {
    folders.update([&](Folders& tree) {
        for (size_t i = 0; i < copyIds.size(); ++i) {
            if (!copyIds[i] || i >= items.size() || !items[i].parentFolder) continue;
            const GUID& copy = *copyIds[i];
            const GUID& target = *items[i].parentFolder;
            // A copy that already lies in a folder is taken out of it first, otherwise two folders
            // would list it as a child.
            if (auto parent = tree.parentFolders.find(copy); parent != tree.parentFolders.end()) {
                if (auto previous = tree.folders.find(parent->second); previous != tree.folders.end()) {
                    previous->second.children.erase(copy);
                    previous->second.lastModifiedDate = Date::now();
                    tree.changeFlags.markUpdated(previous->first);
                }
                tree.parentFolders.erase(parent);
            }
            if (auto folder = tree.folders.find(target); folder != tree.folders.end()) {
                folder->second.children.insert(copy);
                folder->second.lastModifiedDate = Date::now();
            }
            tree.parentFolders[copy] = target;
            tree.changeFlags.markUpdated(target);
        }
    });
}

}  // namespace pemlark
