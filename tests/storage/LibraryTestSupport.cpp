/*
 * Gives library tests folders of their own and helpers that look at what was stored there. A
 * global environment, registered during static initialization, makes one temporary root and points
 * the folder variables into it before the first test runs. The fixture then checks resolved paths
 * against that root, empties the folders and makes an engine for each test. The database helpers
 * go through the sqlite3 command-line program, so what they report does not depend on the engine's
 * own reading code.
 */
#include "tests/storage/LibraryTestSupport.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/core/Preferences.hpp"
#include "engine/core/Theme+Current.hpp"
#include "engine/core/UIGlobals.hpp"
#include "engine/model/AnimationClip+Coding.hpp"
#include "engine/model/BaseLayer.hpp"
#include "tests/platform/TempDirectory.hpp"
#include "tests/support/TestShell.hpp"

#include <cstdlib>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace pemlark::librarytest {
namespace {

// Holds a value only between the environment's SetUp and TearDown. testRoot dereferences it
// without a check, so it must not be called outside that span, for instance from a static
// initializer.
std::optional<testing::TempDirectory>& libraryRootDir() {
    static std::optional<testing::TempDirectory> dir;
    return dir;
}

// Works on the path text alone. With root /t/r, /t/r/Documents gives Documents and is inside, /t/x
// gives ../x and is not, and a relative path gives an empty result and is not.
bool libraryIsInside(const std::filesystem::path& path, const std::filesystem::path& root) {
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}

// Points the documents, data, cache, config and temporary folders into the temporary folder.
class LibraryFoldersEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        libraryRootDir().emplace();
        const std::filesystem::path& root = libraryRootDir()->path();
        ::setenv("PEMLARK_DOCUMENTS_DIR", (root / "Documents").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        std::filesystem::create_directories(root / "tmp");
        ::setenv("TMPDIR", (root / "tmp").c_str(), 1);
    }
    void TearDown() override { libraryRootDir().reset(); }
};

// GoogleTest takes ownership of the environment and deletes it. The variable is there only so that
// its initializer registers it before main starts the tests.
[[maybe_unused]] ::testing::Environment* const LIBRARY_FOLDERS_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new LibraryFoldersEnvironment);

}  // namespace

const char* const CLIP_DATABASE_SCHEMA =
    "CREATE TABLE \"meta_i\" (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" INTEGER NOT NULL);\n"
    "CREATE TABLE \"drawings\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"data\" BLOB NOT NULL);\n"
    "CREATE TABLE \"layers\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"type\" INTEGER NOT NULL, \"data\" BLOB NOT NULL);\n"
    "CREATE TABLE \"animationClip\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"data\" BLOB NOT NULL);\n";

const char* const LIBRARY_DATABASE_SCHEMA =
    "CREATE TABLE \"meta_i\" (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" INTEGER NOT NULL);\n"
    "CREATE TABLE \"folders\" (\"id\" TEXT PRIMARY KEY NOT NULL, \"name\" TEXT NOT NULL, \"lMD\" DATETIME NOT NULL, "
    "\"children\" BLOB NOT NULL, \"otherData\" BLOB);\n";

const std::filesystem::path& testRoot() { return libraryRootDir()->path(); }

void emptyFolders() {
    std::error_code ec;
    for (const std::filesystem::path& folder : {FileIO::documentsDir(), FileIO::appSupportDir(), FileIO::cachesDir(),
                                                FileIO::tempDir(), testRoot() / "config"})
        std::filesystem::remove_all(folder, ec);
}

std::string sqlite(const std::filesystem::path& database, const std::string& command) {
    std::string output;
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
    // The erased text is 14 characters long with its leading space, so CREATE TABLE IF NOT EXISTS
    // x becomes CREATE TABLE x.
    for (size_t at; (at = schema.find(" IF NOT EXISTS")) != std::string::npos;) schema.erase(at, 14);
    // Proves that no stored statement held the words itself, which the loop above would have
    // hidden.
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

// Returns the body's exit code, or -1 when the fork or wait fails or a signal ends the child. Only
// the low eight bits come through, so 256 arrives as 0. The child leaves by _exit, which skips
// static destructors, so it does not remove the temporary root that the parent still uses.
int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void LibraryFixture::SetUp() {
    // Never touch the user's own folders.
    ASSERT_TRUE(libraryIsInside(FileIO::documentsDir(), testRoot())) << FileIO::documentsDir();
    ASSERT_TRUE(libraryIsInside(FileIO::cachesDir(), testRoot())) << FileIO::cachesDir();
    ASSERT_TRUE(libraryIsInside(FileIO::tempDir(), testRoot())) << FileIO::tempDir();
    ASSERT_TRUE(libraryIsInside(Preferences::fileURL(), testRoot())) << Preferences::fileURL();
    emptyFolders();
    setCurrentTheme(Theme::dark);
    UIGlobals::setTouchMajorRadiusLimit(std::nullopt);
    engine = Engine::make();
}

void LibraryFixture::TearDown() {
    engine.reset();
    emptyFolders();
}

}  // namespace pemlark::librarytest
