#pragma once
// Shared by the tests of the projects library and the clip database. A LibraryFixture test is an
// Engine test (tests/testkit/EngineTestSupport.hpp): the user's folders redirected into one temporary
// folder, empty at its start, and a fresh Engine.
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectBackups.hpp"
#include "engine/storage/ProjectDuplication.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "tests/testkit/EngineTestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace pemlark::librarytest {

// The folder the environment variables point into.
inline const std::filesystem::path& testRoot() { return test::engineTestRoot(); }

// The sqlite3 shell's output of a command on a database file; a failing shell fails the test.
std::string sqlite(const std::filesystem::path& database, const std::string& command);
// "ok" from PRAGMA integrity_check.
bool passesIntegrityCheck(const std::filesystem::path& database);
// The tables as ".schema" prints them.
std::string schemaOf(const std::filesystem::path& database);
// The schema of a clip database and of "libraryData".
extern const char* const CLIP_DATABASE_SCHEMA;
extern const char* const LIBRARY_DATABASE_SCHEMA;

// A clip as its stored documents: the clip document, and each layer's and drawing's by id. Two
// clips that store alike are equal.
struct StoredClip {
    std::string clip;
    std::map<std::string, std::string> layers;
    std::map<std::string, std::string> drawings;
    bool operator==(const StoredClip&) const = default;
};
StoredClip storedFormOf(const AnimationClip& clip);
void PrintTo(const StoredClip& clip, std::ostream* out);

// Lists a project held in memory only (no package) in the library, with those dates: enough for
// the screens' lists. Gives its id.
GUID listInMemoryProject(ProjectLibrary& library, const std::string& name, Date lastOpened = Date(100),
                         Date created = Date(50));

// Runs body in a forked child and gives its exit status (-1 when it did not exit normally).
int inChild(const std::function<int()>& body);

// A test whose forked child starts threads (a save's queues) skips under the thread checker, which
// cannot follow a threaded process into such a child; the other builds run it.
#if defined(__SANITIZE_THREAD__)
#define PEMLARK_SKIP_THREADED_CHILD_UNDER_TSAN() GTEST_SKIP() << "the thread checker cannot follow a threaded fork"
inline constexpr bool THREAD_CHECKED = true;
#else
#define PEMLARK_SKIP_THREADED_CHILD_UNDER_TSAN() static_cast<void>(0)
inline constexpr bool THREAD_CHECKED = false;
#endif

struct LibraryFixture : test::EngineFixture {
    [[nodiscard]] ProjectManager& manager() const { return *engine->projectManager(); }
    [[nodiscard]] ProjectLibrary& library() const { return engine->projectManager()->library(); }
    [[nodiscard]] ProjectBackups& backups() const { return engine->projectManager()->backups(); }
    [[nodiscard]] ProjectDuplication& duplication() const { return engine->projectManager()->duplication(); }
    [[nodiscard]] ProjectLibraryServices& services() const { return engine->projectLibraryServices(); }
    [[nodiscard]] AnimationClipManager& clips() const { return *engine->animationClips(); }
};

}  // namespace pemlark::librarytest
