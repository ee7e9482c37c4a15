/*
 * Reads a project from its SQLite file and writes it back, and converts the older single-document
 * JSON form into such a file. load goes through readDatabase to decodeProjectDatabase, and turns
 * to the JSON form just when the file is no database; save, that conversion and the recovery of a
 * damaged file all end in writeDatabase, which hands the rows to encodeProjectDatabase. The
 * decoder and the encoder have to agree on the row keys, the table names and the two version
 * numbers. The queue is closed before a file is moved, replaced or reported as saved.
 */
#include "engine/model/project/Project.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/foundation/Logger.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/model/project/Folders.hpp"
#include "engine/model/project/ProjectResources+Records.hpp"
#include "platform/db/DatabaseQueue.hpp"
#include "platform/db/Record.hpp"

#include <algorithm>

namespace pemlark {
namespace {

// "v" decides whether a file is read at all: a value that checkVersion does not accept against 1
// ends the read. "sv" refuses nothing; it tells the decoder whether the shared texture owners must
// be rebuilt, and a save sets it to 2.
constexpr int64_t DATABASE_VERSION = 1;
constexpr int64_t DATABASE_SUB_VERSION = 2;

using ProjectReadResult = DBDecodeResult<std::shared_ptr<Project>>;

constexpr std::string_view SAVE_COMMIT_KEY = "sC";

const db::TableDefinition& scenesTable() {
    static const db::TableDefinition definition{
        "scenes", {{"id", db::ColumnType::text, true, true}, {"index", db::ColumnType::integer, false, true}}};
    return definition;
}

template <class T>
Result<T> projectDecodeBlob(const db::Blob& bytes) {
    auto value = Serialization::parseJson(bytes);
    if (!value) return value.error();
    return json::decode<T>(*value);
}

Result<db::Blob> projectEncode(const json::Value& value) { return Serialization::toBytes(value); }

// A null progress is allowed (loadFromOutside passes one), so callers need no check of their own.
// The marks rise through a load: 0.1 before the open, 0.5 after the metadata, then for a JSON
// document 0.95 once it is decoded and 1 at the end.
void progressUntil(Progress* progress, float value) {
    if (progress) progress->setNextLocalRange(std::nullopt, std::nullopt, Progress::Until{value});
}

void progressPop(Progress* progress) {
    if (progress) progress->popLocalRange();
}

// The project's name in the metadata of a database of a later version, where it is kept as this
// version keeps it: a text under "na" of a "me" document that parses. None otherwise.
std::optional<std::string> nameInLaterMetadata(db::Database& database) {
    // Each failure here ends in nullopt instead of an error, so the version error of
    // decodeProjectDatabase stays the one that is reported.
    auto row = fetchMetaBlob(database, "me");
    if (!row || !*row) return std::nullopt;
    auto value = Serialization::parseJson((*row)->value);
    if (!value || !value->isObject()) return std::nullopt;
    const json::Value* found = value->find("na");
    if (!found) return std::nullopt;
    Result<std::string> name = found->toString();
    if (!name || name->empty()) return std::nullopt;
    return std::move(*name);
}

// The read inside one read-only access: an error for what classifyReadError sorts, a decodeError
// outcome for a missing "me" or "eS" row. A database of a later version fills later, when given.
Result<ProjectReadResult> decodeProjectDatabase(db::Database& database, Progress* progress,
                                                const ProjectRegistryFactory& registries,
                                                std::optional<Project::LaterVersion>* later) {
    // Read before the other rows, so nothing whose layout may differ in a later version is decoded
    // as if it were this one's.
    auto version = fetchMetaInt(database, "v");
    if (!version) return version.error();
    // No version record is damage; only one that reads can say a later program wrote the file.
    if (!*version) return Error::notFound("project database: there is no version record");
    if (Status readable = Serialization::checkVersion((*version)->value, DATABASE_VERSION); !readable) {
        if (later) *later = Project::LaterVersion{(*version)->value, DATABASE_VERSION, nameInLaterMetadata(database)};
        return readable.error();
    }

    auto subVersion = fetchMetaInt(database, "sv");
    if (!subVersion) return subVersion.error();
    // No "sv" row counts like sub-version 1: the owners are then worked out again from the shared
    // textures. With a stored 2 they are taken as the registry read them.
    const bool rebuildOwners = !*subVersion || (*subVersion)->value == 1;

    auto metaRow = fetchMetaBlob(database, "me");
    if (!metaRow) return metaRow.error();
    // This outcome carries no error object; load recognises that and reports a missing metadata
    // record.
    if (!*metaRow) return ProjectReadResult::decodeError();
    auto metadata = projectDecodeBlob<Project::Metadata>((*metaRow)->value);
    if (!metadata) return metadata.error();

    progressUntil(progress, 0.5f);

    auto sceneRows = db::fetchAll<Project::SceneRecord>(database);
    if (!sceneRows) return sceneRows.error();
    // The fetch asks for no order, so the scene order comes from the index column: rows read as 2,
    // 0, 1 become 0, 1, 2. Rows with equal indexes keep the order they were fetched in.
    std::stable_sort(sceneRows->begin(), sceneRows->end(),
                     [](const Project::SceneRecord& a, const Project::SceneRecord& b) { return a.index < b.index; });
    std::vector<AnimationClipHandle> scenes;
    scenes.reserve(sceneRows->size());
    for (const auto& row : *sceneRows) scenes.push_back(AnimationClipHandle{row.id});

    auto editRow = fetchMetaBlob(database, "eS");
    if (!editRow) return editRow.error();
    if (!*editRow) return ProjectReadResult::decodeError();
    // A damaged editor state or guide state never locks the user out of the project: it opens
    // with the default one, and says so.
    std::vector<std::string> damage;
    ProjectEditState editState;
    if (auto decoded = projectDecodeBlob<ProjectEditState>((*editRow)->value); decoded) {
        editState = std::move(*decoded);
    } else {
        damage.push_back("the editor state (selections, export settings) does not read: " + decoded.error().message +
                         "; the project opens with the default one");
    }

    std::optional<GuidesAndRulerState> guides;
    // No row is normal for a project without guides, since the encoder writes "gS" just when there
    // is a guide state.
    if (auto guideRow = fetchMetaBlob(database, "gS"); guideRow && *guideRow) {
        if (auto decoded = projectDecodeBlob<std::optional<GuidesAndRulerState>>((*guideRow)->value); decoded)
            guides = std::move(*decoded);
        else
            damage.push_back("the drawing guides do not read: " + decoded.error().message +
                             "; the project opens without them");
    }

    // The save that wrote the database: a row that does not decode is a damaged project.
    Project::SaveCommit commit;
    auto commitRow = fetchMetaBlob(database, SAVE_COMMIT_KEY);
    if (!commitRow) return commitRow.error();
    if (*commitRow) {
        auto decoded = projectDecodeBlob<Project::SaveCommit>((*commitRow)->value);
        if (!decoded) return decoded.error();
        commit = std::move(*decoded);
    }

    // Checked before the call, since the factory may come without a reader. The pixel format
    // passed on is the one from the metadata, which is why "me" has to be decoded first.
    if (!registries.fetch) return Error::unsupported("Project: no registry reader");
    auto resources = registries.fetch(database, metadata->pixelFormat);
    if (!resources) return resources.error();
    // Has to run while the registry is still held here: the Project constructor below takes it by
    // move. The registry itself may be null even when the fetch succeeded.
    if (rebuildOwners && *resources) (*resources)->resetSharedTextureOwnersFromSharedTexturesAfterProjectLoad();

    if (*resources)
        for (const std::string& what : (*resources)->damageFoundOnLoad()) damage.push_back(what);
    auto project = std::make_shared<Project>(*metadata, std::move(scenes), std::move(*resources), std::move(editState),
                                             std::move(guides));
    project->setSaveCommit(std::move(commit));
    // The notes are gathered in a list first because the project that keeps them does not exist
    // until all parts are read.
    for (std::string& what : damage) project->noteDamageFoundOnLoad(std::move(what));
    return ProjectReadResult::success(std::move(project));
}

// Writes the whole project through one write access; the first failing step ends it and its error
// goes to the caller. dbAlreadyExists means that the project tables are there, not merely that
// there is a file: false creates the tables and inserts the fixed rows, true updates them in
// place.
Status encodeProjectDatabase(db::Database& database, bool dbAlreadyExists, const Project& project,
                             const Project::CommitRow& commitRow) {
    if (!dbAlreadyExists) {
        PEMLARK_TRY(database.create(MetaIRecord::table()));
        PEMLARK_TRY(database.create(MetaDRecord::table()));
        PEMLARK_TRY(database.create(scenesTable()));
        if (project.registry()) PEMLARK_TRY(project.registry()->initializeTables(database));
        PEMLARK_TRY(db::insert(database, MetaIRecord{"v", DATABASE_VERSION}));
    }
    // Replaced on each save, unlike "v". A file read with sub-version 1 had its owners rebuilt in
    // memory, and the 2 written along with the registry's rows keeps the next load from rebuilding
    // them again.
    PEMLARK_TRY(db::insert(database, MetaIRecord{"sv", DATABASE_SUB_VERSION}, db::Conflict::replace));

    auto metadata = projectEncode(Project::Metadata(project).toJson());
    if (!metadata) return metadata.error();
    auto editState = projectEncode(project.editState().toJson());
    if (!editState) return editState.error();
    if (dbAlreadyExists) {
        // An update, not an insert: an existing database that lacks its "me" or "eS" row makes the
        // save fail instead of gaining the row.
        PEMLARK_TRY(updateMetaDRecord(database, "me", std::move(*metadata)));
        PEMLARK_TRY(updateMetaDRecord(database, "eS", std::move(*editState)));
    } else {
        PEMLARK_TRY(db::insert(database, MetaDRecord{"me", std::move(*metadata)}, db::Conflict::replace));
        PEMLARK_TRY(db::insert(database, MetaDRecord{"eS", std::move(*editState)}, db::Conflict::replace));
    }

    if (project.drawingGuidesState()) {
        auto guides = projectEncode(project.drawingGuidesState()->toJson());
        if (!guides) return guides.error();
        PEMLARK_TRY(db::insert(database, MetaDRecord{"gS", std::move(*guides)}, db::Conflict::replace));
    }

    // The scene rows are written anew, so removals and moves need no comparison with the old ones.
    // Three scenes get the indexes 0, 1 and 2; after the middle one is removed, the next save
    // writes 0 and 1.
    PEMLARK_TRY(db::deleteAll<Project::SceneRecord>(database));
    int64_t index = 0;
    for (const AnimationClipHandle& scene : project.scenes())
        PEMLARK_TRY(db::insert(database, Project::SceneRecord{scene.id, index++}));

    if (project.registry()) PEMLARK_TRY(project.registry()->encodeRows(database, dbAlreadyExists));

    // The save's commit last: it may wait for the save's other files.
    auto commit = commitRow ? commitRow() : Result<Project::SaveCommit>(project.saveCommit());
    // A commit that cannot be made fails the write as any row would, so writeDatabase does not go
    // on to saveCommitted(). Without a commitRow the project's own commit is written again.
    if (!commit) return commit.error();
    // A project no transaction saved yet (generation 0) has no such row.
    if (commit->generation > 0) {
        auto row = projectEncode(commit->toJson());
        if (!row) return row.error();
        PEMLARK_TRY(
            db::insert(database, MetaDRecord{std::string(SAVE_COMMIT_KEY), std::move(*row)}, db::Conflict::replace));
    }
    return {};
}

}  // namespace

json::Value Project::SaveCommit::toJson() const {
    json::Value o = json::Value::object();
    o.set("g", generation);
    o.set("mv", json::encode(moved));
    o.set("rm", json::encode(removed));
    return o;
}

// Strict, unlike the editor state: an error here makes decodeProjectDatabase fail. Generation 0 is
// accepted, although the encoder stores no row for it.
Result<Project::SaveCommit> Project::SaveCommit::fromJson(const json::Value& value) {
    if (!value.isObject()) return Error::invalid("SaveCommit: expected an object");
    SaveCommit commit;
    auto generation = json::field<int64_t>(value, "g");
    if (!generation) return generation.error();
    if (*generation < 0) return Error::invalid("SaveCommit: a negative generation");
    commit.generation = *generation;
    auto moved = json::field<std::vector<std::string>>(value, "mv");
    if (!moved) return moved.error();
    commit.moved = std::move(*moved);
    auto removed = json::field<std::vector<std::string>>(value, "rm");
    if (!removed) return removed.error();
    commit.removed = std::move(*removed);
    return commit;
}

ProjectReadResult Project::classifyReadError(const Error& error) { return ProjectReadResult::fromReadError(error); }

// Opening and reading report their errors through the same classification, so the caller sees one
// kind of result: a project, no database, or a failed decode. The recovery at the end may replace
// the file at location, so the caller should hold write access, as load does.
ProjectReadResult Project::readDatabase(const std::filesystem::path& location, Progress* progress,
                                        const ProjectRegistryFactory& registries, std::optional<LaterVersion>* later) {
    progressUntil(progress, 0.1f);
    auto queue = db::DatabaseQueue::open(location);
    if (!queue) return classifyReadError(queue.error());
    auto outcome = (*queue)->read(
        [&](db::Database& database) { return decodeProjectDatabase(database, progress, registries, later); });
    // The check needs the open connection, so it runs before the close. It is asked just for a
    // project that was read; for other outcomes whole stays an ok Status.
    const Status whole = outcome && outcome->kind == ProjectReadResult::Kind::success
                             ? SQLiteUtils::checkOnOpen(**queue)
                             : Status();
    // Closed on success and failure alike, and before the recovery below works on the same path.
    closeDatabaseConnection(**queue);
    if (!outcome) return classifyReadError(outcome.error());
    // Failed decodes leave here too, since whole is ok for them. Past this line outcome->value
    // holds a project.
    if (whole) return std::move(*outcome);

    // A database that reads but cannot be trusted with a save is replaced, before any edit, by a
    // fresh one holding what was read; one that cannot be replaced is not opened.
    const Project& project = **outcome->value;
    // No commit is passed, so the fresh file gets the save commit that was just read from the
    // damaged one. With false the tables are created from nothing.
    const Result<std::filesystem::path> recovered = SQLiteUtils::recoverIntoFreshFile(
        location, [&](const std::filesystem::path& fresh) { return writeDatabase(fresh, false, project); });
    if (!recovered)
        return ProjectReadResult::decodeError(Error(whole.error().code, "Project database " + location.string() + ": " +
                                                    whole.error().message + "; it is not opened, since it could not be recovered: " +
                                                    recovered.error().message));
    Logger::shared().error("Project database " + location.string() + ": " + whole.error().message +
                           "; recovered into a fresh file, the damaged one kept as " + recovered->string());
    (*outcome->value)->noteDamageFoundOnLoad("The project database was damaged; what could be read of it was "
                                             "recovered, and the damaged file kept as " + recovered->string());
    return std::move(*outcome);
}

// Tries the file as a database first and as a JSON document second. A null result comes with its
// reason in notLoaded, when the caller gave one; a damaged but recovered project is returned with
// notes instead. beginLocalRanges is matched by one progressPop on each way out, so a new return
// has to pop as well.
std::shared_ptr<Project> Project::load(const std::filesystem::path& location, Progress* progress,
                                       const ProjectRegistryFactory& registries, NotLoaded* notLoaded) {
    // No project, why for the caller to tell: a file of a later version is left alone, with no
    // copy, any other kept aside as it is.
    std::optional<LaterVersion> later;
    // later is captured by reference because readDatabase fills it after this point. The JSON path
    // does not fill it, so a document of a later version is reported as such but without version
    // details.
    const auto none = [&](std::string why, bool ofALaterVersion) {
        if (!ofALaterVersion) SQLiteUtils::preserveDatabaseForRecovery(location);
        if (notLoaded) *notLoaded = NotLoaded{std::move(why), ofALaterVersion, ofALaterVersion ? later : std::nullopt};
        progressPop(progress);
        return std::shared_ptr<Project>();
    };
    if (progress) progress->beginLocalRanges(std::nullopt);
    // Does not go through none: with no file there is nothing to keep aside.
    if (!FileIO::fileExists(location)) {
        if (notLoaded) *notLoaded = NotLoaded{"there is no project database", false};
        progressPop(progress);
        return nullptr;
    }
    // Write access for a read, because readDatabase may replace a damaged file. An empty outcome
    // means that the access itself was not given.
    std::optional<ProjectReadResult> outcome = FileIO::coordinatedFileWriteAccess(
        location, [&](const std::filesystem::path& url) { return readDatabase(url, progress, registries, &later); });

    if (outcome && outcome->kind == ProjectReadResult::Kind::success) {
        progressPop(progress);
        return std::move(*outcome->value);
    }
    // noDB is the one failure that leads on to the JSON form. The three others are told apart in
    // order: no access, no error object (a missing "me" or "eS" row), and an error whose code
    // shows whether a later version wrote the file.
    if (!outcome || outcome->kind != ProjectReadResult::Kind::noDB) {
        if (!outcome) return none("the project database cannot be accessed", false);
        if (!outcome->error) return none("the project database lacks a record of its metadata", false);
        return none(outcome->error->message, outcome->error->code == ErrorCode::unsupportedVersion);
    }

    // The older single-document form: read it, then convert the package into a database.
    auto bytes = FileIO::readFileWithError(location);
    if (!bytes) return none("the project file does not read: " + bytes.error().message, false);
    auto value = Serialization::parseJson(*bytes);
    if (!value || value->isNull())
        return none("the project file is neither a database nor a project document", false);
    auto decoded = Project::fromJson(*value, registries);
    if (!decoded)
        return none("the project document does not read: " + decoded.error().message,
                    decoded.error().code == ErrorCode::unsupportedVersion);
    std::shared_ptr<Project> project = std::move(*decoded);
    progressUntil(progress, 0.95f);
    // Must come before the conversion below. The new database is stored with sub-version 2, so a
    // later load would not rebuild the owners.
    if (project->mRegistry) project->mRegistry->resetSharedTextureOwnersFromSharedTexturesAfterProjectLoad();

    // A neighbour of the project file, "data" giving "data.tmp", so the old document stays
    // untouched while the database is built. A leftover from an interrupted conversion is deleted
    // first.
    std::filesystem::path temporary = location;
    temporary += ".tmp";
    if (FileIO::fileExists(temporary)) FileIO::printIfFailed(FileIO::deleteFile(temporary));
    // The conversion is not a condition for opening: where a path is not writable or the write
    // fails, the project read from the document is still returned, and the file stays a document
    // that the next load converts.
    if (FileIO::isWritable(temporary) && FileIO::isWritable(location)) {
        // False after a successful delete. If the leftover could not be deleted this is true, and
        // writeDatabase looks inside it for the project tables.
        const bool temporaryExists = FileIO::fileExists(temporary);
        (void)FileIO::createAllIntermediateDirectories(temporary);
        auto written = FileIO::coordinatedFileWriteAccess(temporary, [&](const std::filesystem::path& url) {
            return writeDatabase(url, temporaryExists, *project);
        });
        // The old file is replaced only by a complete new database.
        if (written && written->ok()) {
            FileIO::printIfFailed(FileIO::safeMoveAndReplace(temporary, location));
        } else {
            Logger::shared().error("Failed to convert the project at " + location.string() + ": " +
                      (written ? written->error().message : std::string("no file access")));
            // A partly written database is not left beside the project.
            if (FileIO::fileExists(temporary)) FileIO::printIfFailed(FileIO::deleteFile(temporary));
        }
    }
    progressUntil(progress, 1.0f);
    progressPop(progress);
    return project;
}

// Reads a project without changing its file: no conversion, no recovery and no copy kept aside,
// unlike load. A failure is returned as an error, and later is filled when the database names a
// version this program does not read.
Result<std::shared_ptr<Project>> Project::loadFromOutside(const std::filesystem::path& location,
                                                         const ProjectRegistryFactory& registries,
                                                         std::optional<LaterVersion>* later) {
    // Puts the file and the failing stage in front of the message but keeps the code, library code
    // and statement, so a caller can still tell the cases apart by code.
    const auto refused = [&](const Error& error, std::string_view why) {
        return Error(error.code, "Imported project database " + location.string() + " " + std::string(why) + ": " +
                                     error.message, error.libraryCode, error.statement);
    };
    db::Configuration configuration;
    // The names come from the records' own TABLE constants, so a renamed table follows by itself,
    // while a new kind of record has to be added here by hand.
    configuration.untrusted = db::UntrustedFile{
        {std::string(MetaIRecord::TABLE), std::string(MetaDRecord::TABLE), std::string(SceneRecord::TABLE),
         std::string(FolderRecord::TABLE), std::string(AnimationClipHandleRecord::TABLE),
         std::string(VideoClipHandleRecord::TABLE), std::string(AudioClipHandleRecord::TABLE),
         std::string(SharedTextureRecord::TABLE), std::string(SharedTextureOwnersRecord::TABLE)},
        {}};
    auto queue = db::DatabaseQueue::open(location, configuration);
    if (!queue) {
        // An open that fails for another reason than "not a database" is refused at once; trying
        // such a file as JSON would hide the real error.
        if (dbDecodeKindOfReadError(queue.error()) != DBDecodeKind::noDB) return refused(queue.error(), "refused");
        // The older single-document form.
        auto bytes = FileIO::readFileWithError(location);
        if (!bytes) return refused(bytes.error(), "cannot be read");
        auto value = Serialization::parseJson(*bytes);
        if (!value) return refused(value.error(), "is neither a database nor a project document");
        if (value->isNull())
            return refused(Error::invalid("the document is null"), "is neither a database nor a project document");
        auto decoded = Project::fromJson(*value, registries);
        if (!decoded) return refused(decoded.error(), "does not read as a project");
        // The same rebuild as in load, since the document form goes through it before use.
        if ((*decoded)->mRegistry) (*decoded)->mRegistry->resetSharedTextureOwnersFromSharedTexturesAfterProjectLoad();
        return std::move(*decoded);
    }
    auto outcome = (*queue)->read(
        [&](db::Database& database) { return decodeProjectDatabase(database, nullptr, registries, later); });
    closeDatabaseConnection(**queue);
    if (!outcome) return refused(outcome.error(), "does not read as a project");
    // A missing "me" or "eS" row brings no error of its own, so one is made here for the message.
    if (outcome->kind != ProjectReadResult::Kind::success)
        return refused(outcome->error ? *outcome->error : Error(ErrorCode::record, "a row of its metadata is missing"),
                       "does not read as a project");
    return std::move(*outcome->value);
}

Status Project::save(const std::filesystem::path& location) const { return save(location, nullptr); }

Status Project::save(const std::filesystem::path& location, const CommitRow& commit) const {
    // Asked before the write, because opening the queue creates a file that is not there.
    const bool dbAlreadyExists = FileIO::fileExists(location);
    (void)FileIO::createAllIntermediateDirectories(location);
    auto written = FileIO::coordinatedFileWriteAccess(location, [&](const std::filesystem::path& url) {
        return writeDatabase(url, dbAlreadyExists, *this, commit);
    });
    // Two layers of failure: an empty optional is access not given, while the Status inside it is
    // the result of the write itself.
    if (!written) return Error::io("Project: no write access to " + location.string());
    return *written;
}

// dbAlreadyExists is a hint from the caller and is corrected twice below: to false when the file
// has to be replaced, and to false when it holds no project tables.
Status Project::writeDatabase(const std::filesystem::path& location, bool dbAlreadyExists, const Project& project,
                              const CommitRow& commit) {
    db::Configuration configuration;
    configuration.prepareDatabase = [](db::Database& database) { return database.execute("PRAGMA secure_delete;"); };

    auto queue = db::DatabaseQueue::open(location, configuration);
    // The commit of a file that is replaced, known before it is.
    std::optional<SaveCommit> known;
    if (!queue) {
        // A file SQLite cannot open is replaced by a new database: the project is written whole,
        // once the rest of the save is ready for its commit.
        if (commit) {
            // Called before the delete: if the rest of the save is not ready, the error returns
            // with the old file still in place.
            auto ready = commit();
            if (!ready) return ready.error();
            known = std::move(*ready);
        }
        // The uncoordinated form, because save and load already hold the coordinated access around
        // this call.
        FileIO::printIfFailed(FileIO::deleteFileUncoordinated(location));
        dbAlreadyExists = false;
        queue = db::DatabaseQueue::open(location, configuration);
        if (!queue) return queue.error();
    }
    // A commit fetched above is handed on as it is, so the caller's function is not run a second
    // time. The lambda refers to known, which outlives the write below. With neither, commitRow
    // stays empty and the encoder uses project.saveCommit().
    const CommitRow commitRow = known ? CommitRow([&] { return Result<SaveCommit>(*known); }) : commit;
    const Status status = (*queue)->write([&](db::Database& database) -> Status {
        // A file with no project tables (an empty file) is written as a new database.
        bool exists = dbAlreadyExists;
        if (exists) {
            auto hasTables = database.tableExists(MetaIRecord::TABLE);
            if (!hasTables) return hasTables.error();
            exists = *hasTables;
        }
        return encodeProjectDatabase(database, exists, project, commitRow);
    });
    // Closed before the status is looked at, so a failed write leaves no open connection either.
    closeDatabaseConnection(**queue);
    if (!status) return status;
    // Told after the write has succeeded and the file is closed; after a failed save the registry
    // does not hear of a commit.
    if (project.mRegistry) project.mRegistry->saveCommitted();
    return {};
}

// Compacts the database file "data" in the project folder. Nothing is returned: failures go to the
// log, and a failed vacuum does not keep the connection from being closed.
void Project::cleanupDatabase(const std::filesystem::path& projectFolder) {
    const std::filesystem::path location = projectFolder / "data";
    // Without this check the open below would create an empty database in a folder that has none.
    if (!FileIO::fileExists(location)) {
        Logger::shared().error("No project database at " + location.string());
        return;
    }
    auto queue = db::DatabaseQueue::open(location);
    if (!queue) {
        Logger::shared().error(queue.error().message);
        return;
    }
    if (Status status = (*queue)->vacuum(); !status) Logger::shared().error(status.error().message);
    if (Status status = (*queue)->close(); !status) Logger::shared().error(status.error().message);
}

}  // namespace pemlark
