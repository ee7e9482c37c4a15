/*
 * Lets tests inspect what the library stored through the sqlite3 shell and through JSON text,
 * independent of the storage code under test. Database questions go through one shell call, whose
 * failure is recorded against the running test, and the schema and integrity helpers compare its
 * printed output as plain strings. The rest turns a clip into comparable text, runs code in a
 * child process and lists a project that has no package.
 */
#include "tests/testkit/LibraryTestSupport.hpp"

#include "engine/model/clip/AnimationClip+Coding.hpp"
#include "engine/model/layers/BaseLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectEditState.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "tests/testkit/TestShell.hpp"

#include <sys/wait.h>
#include <unistd.h>

namespace pemlark::librarytest {

// Laid out as the shell prints it, one statement a line ending in ";", so that it can be compared
// as a string with what schemaOf returns.
const char* const CLIP_DATABASE_SCHEMA =
    "CREATE TABLE \"meta_i\" (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" INTEGER NOT NULL);\n"
    "CREATE TABLE \"drawings\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"data\" BLOB NOT NULL);\n"
    "CREATE TABLE \"layers\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"type\" INTEGER NOT NULL, \"data\" BLOB NOT NULL);\n"
    "CREATE TABLE \"animationClip\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"data\" BLOB NOT NULL);\n";

const char* const LIBRARY_DATABASE_SCHEMA =
    "CREATE TABLE \"meta_i\" (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" INTEGER NOT NULL);\n"
    "CREATE TABLE \"folders\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"name\" TEXT NOT NULL, \"lMD\" DATETIME NOT NULL, "
    "\"children\" BLOB NOT NULL, \"otherData\" BLOB);\n";

std::string sqlite(const std::filesystem::path& database, const std::string& command) {
    std::string output;
    // EXPECT rather than ASSERT: the test is marked failed but goes on, and the caller still
    // receives whatever the shell printed.
    EXPECT_EQ(test::runShell("sqlite3 " + test::shellQuoted(database.string()) + " " + test::shellQuoted(command), &output),
              0)
        << output;
    return output;
}

bool passesIntegrityCheck(const std::filesystem::path& database) {
    return sqlite(database, "PRAGMA integrity_check;") == "ok\n";
}

std::string schemaOf(const std::filesystem::path& database) {
    // The shell prints stored tables with "IF NOT EXISTS"; the stored statements have none.
    std::string schema = sqlite(database, ".schema");
    // 14 is the length of " IF NOT EXISTS" with its leading space, so "TABLE IF NOT EXISTS "a""
    // becomes "TABLE "a"".
    for (size_t at; (at = schema.find(" IF NOT EXISTS")) != std::string::npos;) schema.erase(at, 14);
    // The erasing above would also hide the clause in a stored statement, so the stored text is
    // checked separately.
    EXPECT_EQ(sqlite(database, "SELECT count(*) FROM sqlite_master WHERE sql LIKE '%IF NOT EXISTS%';"), "0\n");
    return schema;
}

StoredClip storedFormOf(const AnimationClip& clip) {
    StoredClip stored;
    stored.clip = AnimationClipCoding::encode(clip).dump();
    for (const auto& [id, layer] : clip.layers) stored.layers[id.text()] = layer->toJson().dump();
    for (const auto& [id, drawing] : clip.drawings) stored.drawings[id.text()] = drawing->toJson().dump();
    return stored;
}

void PrintTo(const StoredClip& clip, std::ostream* out) {
    *out << clip.clip << "\n" << clip.layers.size() << " layers, " << clip.drawings.size() << " drawings";
}

int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    // _exit skips the exit handlers and static destructors inherited from the test process. Just
    // the low 8 bits of the result reach the parent, so body should return 0 to 255.
    if (child == 0) ::_exit(body());
    int status = 0;
    // A failed fork gives -1 without waiting; a child ended by a signal gives -1 below.
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

GUID listInMemoryProject(ProjectLibrary& library, const std::string& name, Date lastOpened, Date created) {
    // The draft is there to fill in the metadata, whose dates are then replaced; the listed
    // project is built from that metadata with no clips.
    const Project draft(GUID(), name, 12.0f, Resolution{64, 48}, TexturePixelFormat::bgra8,
                        ProjectResources::registryFactory().makeEmpty());
    Project::Metadata metadata(draft);
    metadata.lastOpenedDate = lastOpened;
    metadata.createdDate = created;
    auto project = std::make_shared<Project>(metadata, std::vector<AnimationClipHandle>{},
                                             ProjectResources::registryFactory().makeEmpty(), ProjectEditState{},
                                             std::nullopt);
    library.projects.update([&](ProjectLibrary::ProjectsCollection& c) { c.append(project); });
    return project->id();
}

}  // namespace pemlark::librarytest
