// The temporary folder of one process: two owners get two private folders, a folder is removed by
// its owner only, and a sweep takes the folders of ended processes (killed, so nothing of theirs
// ran at the end) while it leaves live owners' folders, links, other users' folders and other names.
// The program's own folders, in runs of this program as child processes: a run that ends leaves
// nothing, a killed one's folder goes at the next run, and so does the parent of its own a run
// makes where the shared ones are refused; where the system's temporary folder cannot be used a run
// takes the runtime folder, then the cache folder. Its work folder, in the parent it names, goes the
// same ways, and is its temporary folder where it has none of its own.
#include "platform/foundation/ProcessTemporaryFolder.hpp"

#include "tests/platform/ChildRunTestSupport.hpp"
#include "tests/testkit/PrivateMounts.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pemlark {
namespace {

// A process that makes its folder in parent, says where, and waits to be killed.
struct FolderOwnerProcess {
    pid_t pid = -1;
    std::filesystem::path folder;

    explicit FolderOwnerProcess(const std::filesystem::path& parent) {
        int channel[2];
        if (::pipe(channel) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(channel[0]);
            Result<std::unique_ptr<ProcessTemporaryFolder>> made = ProcessTemporaryFolder::make(parent);
            const std::string said = made ? (*made)->path().string() : std::string();
            (void)!::write(channel[1], said.data(), said.size());
            ::close(channel[1]);
            for (;;) ::pause();
        }
        ::close(channel[1]);
        std::string said;
        char buffer[512];
        for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
        ::close(channel[0]);
        folder = said;
    }
    void kill() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~FolderOwnerProcess() { kill(); }
};

// The type and permission bits.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? unsigned(info.st_mode) : 0u;
}

TEST(ProcessTemporaryFolder, EachOwnerHasAPrivateFolderThatOnlyItsMakerRemoves) {
    testing::TempDirectory parent;
    Result<std::unique_ptr<ProcessTemporaryFolder>> first = ProcessTemporaryFolder::make(parent.path());
    Result<std::unique_ptr<ProcessTemporaryFolder>> second = ProcessTemporaryFolder::make(parent.path());
    ASSERT_TRUE(first) << first.error().message;
    ASSERT_TRUE(second) << second.error().message;
    const std::filesystem::path a = (*first)->path(), b = (*second)->path();
    EXPECT_NE(a, b);
    for (const std::filesystem::path& folder : {a, b}) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(folder.parent_path(), parent.path());
        EXPECT_TRUE(folder.filename().string().starts_with("run-" + std::to_string(::getpid()) + "-"));
        EXPECT_EQ(modeOf(folder), unsigned(S_IFDIR | 0700)) << "a real folder nobody else may enter";
    }
    parent.write(a.filename() / "HistoryData" / "texture", "kept while its owner lives");
    EXPECT_EQ(ProcessTemporaryFolder::removeAbandoned(parent.path()), 0u) << "both owners live";
    EXPECT_TRUE(std::filesystem::exists(a / "HistoryData" / "texture"));

    // A forked child shares the folder: letting go of it there removes nothing.
    const pid_t child = ::fork();
    if (child == 0) {
        first->reset();
        ::_exit(std::filesystem::exists(a / "HistoryData" / "texture") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child removed its parent's folder";
    EXPECT_TRUE(std::filesystem::exists(a / "HistoryData" / "texture"));
    EXPECT_EQ(ProcessTemporaryFolder::removeAbandoned(parent.path()), 0u) << "the lock outlived the child";

    // Its maker lets go of it: gone with its contents, the other stays.
    first->reset();
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_TRUE(std::filesystem::is_directory(b));
}

TEST(ProcessTemporaryFolder, ASweepTakesTheFoldersOfEndedProcessesOnly) {
    testing::TempDirectory parent;
    FolderOwnerProcess live(parent.path()), killed(parent.path());
    ASSERT_FALSE(live.folder.empty());
    ASSERT_FALSE(killed.folder.empty());
    parent.write(killed.folder.filename() / "Exports" / ".Walk.mp4.partial", "left by a killed run");
    parent.write(live.folder.filename() / "HistoryData" / "texture", "still needed");
    killed.kill();

    // What else stands there stays: a link to a folder nobody locks, a file of the name, a folder
    // of another name (an older program's), and, where root can make one, another user's folder.
    std::filesystem::create_directory(parent.path() / "elsewhere");
    std::filesystem::create_directory_symlink(parent.path() / "elsewhere", parent.path() / "run-1-link");
    parent.write("run-2-file", "a file");
    parent.write("HistoryData/texture", "an older program's");
    const std::filesystem::path foreign = parent.path() / "run-3-foreign";
    if (::geteuid() == 0) {
        std::filesystem::create_directory(foreign);
        ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(ProcessTemporaryFolder::removeAbandoned(parent.path()), 1u);
    EXPECT_FALSE(std::filesystem::exists(killed.folder)) << "the killed process's folder went";
    EXPECT_TRUE(std::filesystem::exists(live.folder / "HistoryData" / "texture")) << "the live one's stays";
    EXPECT_TRUE(std::filesystem::is_directory(parent.path() / "elsewhere"));
    EXPECT_TRUE(std::filesystem::is_symlink(parent.path() / "run-1-link"));
    EXPECT_TRUE(std::filesystem::is_regular_file(parent.path() / "run-2-file"));
    EXPECT_TRUE(std::filesystem::exists(parent.path() / "HistoryData" / "texture"));
    if (::geteuid() == 0) {
        EXPECT_TRUE(std::filesystem::is_directory(foreign)) << "another user's";
    }

    // Once its owner has gone too, the second goes at the next sweep.
    live.kill();
    EXPECT_EQ(ProcessTemporaryFolder::removeAbandoned(parent.path()), 1u);
    EXPECT_FALSE(std::filesystem::exists(live.folder));
}

TEST(ProcessTemporaryFolder, AParentThatCannotTakeAFolderGivesTheReason) {
    testing::TempDirectory parent;
    const Result<std::unique_ptr<ProcessTemporaryFolder>> made =
        ProcessTemporaryFolder::make(parent.path() / "missing");
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().message.find(parent.path().string() + "/missing/run-"), std::string::npos)
        << made.error().message;
    EXPECT_NE(made.error().message.find("No such file or directory"), std::string::npos) << made.error().message;
}

// A run of this program in a child process, in the temporary folder it is given: it makes its
// folders, leaves a file in its own, says where they are (or why it has none), and ends or is
// killed.
TEST(ProcessTemporaryFolder, DISABLED_ARunOfTheProgram) {
    const char* mode = std::getenv("FOLDERS_RUN_CHILD");
    if (!mode) GTEST_SKIP() << "run by ARunLeavesNothingBehind";
    if (const Status& made = ProcessTemporaryFolder::status(); !made) {
        std::printf("\n@problem %s\n", made.error().message.c_str());
        EXPECT_FALSE(ProcessTemporaryFolder::newFolderOfProcess("Drops", "text-")) << "no folder below none";
        return;
    }
    const std::filesystem::path& own = ProcessTemporaryFolder::ofProcess();
    std::ofstream(own / "texture") << "kept while the run lives";
    std::printf("\n@shared %s\n@own %s\n", ProcessTemporaryFolder::sharedParent().c_str(), own.c_str());
    std::fflush(stdout);
    if (std::string_view(mode) == "killed") ::kill(::getpid(), SIGKILL);
}

// What a run said of its folders ("shared", "own"; "problem" when it has none), run with TMPDIR
// set to tmp and the assignments (its runtime and cache folders) in its environment.
std::map<std::string, std::filesystem::path> runTheProgram(const std::filesystem::path& tmp, const std::string& mode,
                                                           const std::string& places) {
    std::string output;
    const int status = test::runDisabledTestAlone("ProcessTemporaryFolder.DISABLED_ARunOfTheProgram", tmp,
                                                  "FOLDERS_RUN_CHILD=" + mode + " " + places, output);
    if (mode == "ends") {
        EXPECT_EQ(status, 0) << output;
    }
    std::map<std::string, std::filesystem::path> said = test::saidPaths(output);
    EXPECT_EQ(said.size(), said.contains("problem") ? 1u : 2u) << output;
    return said;
}

// The runtime and cache folders of a run, by assignment; an empty runtime is none.
std::string placesOf(const std::filesystem::path& runtime, const std::filesystem::path& cache) {
    return "XDG_RUNTIME_DIR=" + test::shellQuoted(runtime.string()) + " XDG_CACHE_HOME=" + test::shellQuoted(cache.string());
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ProcessTemporaryFolder, ARunLeavesNothingBehindInTheSharedParentOrInAParentOfItsOwn) {
    const std::string sharedName = "flickmoth-" + std::to_string(::geteuid());
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "the shared parents refused" : "the shared parent");
        testing::TempDirectory tmp, elsewhere;
        // A file where each shared parent belongs: refused, and every run makes a parent of its own.
        if (refused) {
            tmp.write(sharedName, "squatted");
            elsewhere.write("cache/" + sharedName, "squatted");
        }
        const std::string places = placesOf("", elsewhere.path() / "cache");
        const auto leftAlone = [&] {
            EXPECT_EQ(namesIn(tmp.path()), std::vector<std::string>{sharedName});
            if (!refused) {
                EXPECT_TRUE(std::filesystem::is_empty(tmp.path() / sharedName));
            }
        };
        for (const std::string mode : {"ends", "killed", "ends"}) {
            SCOPED_TRACE(mode);
            std::map<std::string, std::filesystem::path> said = runTheProgram(tmp.path(), mode, places);
            const std::filesystem::path shared = said["shared"], own = said["own"];
            EXPECT_EQ(own.parent_path(), shared);
            if (refused) {
                EXPECT_EQ(shared.parent_path(), tmp.path());
                EXPECT_TRUE(shared.filename().string().starts_with(sharedName + "-run-")) << shared;
            } else {
                EXPECT_EQ(shared, tmp.path() / sharedName);
            }
            if (mode == "killed") {
                EXPECT_TRUE(std::filesystem::exists(own / "texture")) << "a killed run's folder stays until the next run";
                continue;
            }
            // The one that ends after a killed one has swept what that left.
            leftAlone();
        }
    }
}

// Where the system's temporary folder cannot be used, a run takes the runtime folder, else the
// cache folder (made when missing); where none can be used it has no folder and says why. A
// refused folder keeps what it holds, and an ended run's folder in a later place goes.
TEST(ProcessTemporaryFolder, ARunFallsBackToTheRuntimeFolderThenTheCacheFolder) {
    const std::string own = "flickmoth-" + std::to_string(::geteuid());
    enum class Taken { runtime, cache, tmp, none };
    struct Case {
        const char* name;
        const char* tmp;
        const char* runtime;  // empty: unset
        const char* cache;
        Taken taken;
    };
    const Case cases[] = {
        {"TMPDIR missing", "missing", "runtime", "cache", Taken::runtime},
        {"TMPDIR a plain file", "file", "runtime", "cache", Taken::runtime},
        {"TMPDIR's folder open to others", "open", "runtime", "cache", Taken::runtime},
        {"no runtime folder", "missing", "", "new/cache", Taken::cache},
        {"the runtime folder a plain file", "file", "file", "cache", Taken::cache},
        {"an ended run's folder in the cache folder", "tmp", "runtime", "cache", Taken::tmp},
        {"every place unusable", "missing", "file", "file/cache", Taken::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDirectory root;
        const std::filesystem::path tmp = root.path() / c.tmp, cache = root.path() / c.cache;
        const std::filesystem::path runtime = *c.runtime ? root.path() / c.runtime : std::filesystem::path();
        root.write("file", "a plain file");
        std::filesystem::create_directories(root.path() / "tmp");
        std::filesystem::create_directory(root.path() / "runtime");
        ::chmod((root.path() / "runtime").c_str(), 0700);
        // What earlier runs left: a folder open to others in the system's folder, an ended run's
        // folder in the cache's.
        const std::filesystem::path refused = root.write("open/" + own + "/run-1-dead/texture", "kept").parent_path();
        ::chmod((root.path() / "open" / own).c_str(), 0755);
        const std::filesystem::path ended = root.write("cache/" + own + "/run-2-dead/texture", "left").parent_path();
        ::chmod((root.path() / "cache" / own).c_str(), 0700);

        std::map<std::string, std::filesystem::path> said = runTheProgram(tmp, "ends", placesOf(runtime, cache));
        EXPECT_TRUE(std::filesystem::exists(refused / "texture")) << "a refused folder is never emptied";
        if (c.taken == Taken::none) {
            const std::string problem = said["problem"].string();
            for (const std::filesystem::path& place : {tmp, runtime, cache})
                EXPECT_NE(problem.find((place / own).string()), std::string::npos) << "names " << place << ": " << problem;
            EXPECT_FALSE(std::filesystem::exists(root.path() / "missing")) << "the system's folder is not made";
            continue;
        }
        const std::filesystem::path expected =
            c.taken == Taken::runtime ? runtime / own : c.taken == Taken::cache ? cache / own : tmp / own;
        EXPECT_EQ(said["shared"], expected);
        EXPECT_EQ(said["own"].parent_path(), expected);
        EXPECT_EQ(modeOf(expected), unsigned(S_IFDIR | 0700)) << "a real folder nobody else may enter";
        EXPECT_TRUE(std::filesystem::is_empty(expected)) << "the run's folder went as it ended";
        if (cache == root.path() / "cache") {
            EXPECT_FALSE(std::filesystem::exists(ended)) << "an ended run's folder went, in the place taken or a later one";
        }
    }
}

// A read-only system folder, empty or holding the program's folder from an earlier run: the run
// takes the runtime folder. As root, whom mode bits do not stop, the folder is bound read-only in
// a mount namespace of the test's own; otherwise its mode forbids writes.
TEST(ProcessTemporaryFolder, AReadOnlySystemFolderFallsBackToTheRuntimeFolder) {
    if (testkit::runsAsRoot() && !testkit::runsHereInPrivateMounts()) return;
    const std::string own = "flickmoth-" + std::to_string(::geteuid());
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "holding the program's folder" : "empty");
        testing::TempDirectory root;
        const std::filesystem::path tmp = root.path() / "tmp", runtime = root.path() / "runtime";
        std::filesystem::create_directories(tmp);
        std::filesystem::create_directory(runtime);
        ::chmod(runtime.c_str(), 0700);
        if (earlier) {
            std::filesystem::create_directory(tmp / own);
            ::chmod((tmp / own).c_str(), 0700);
        }
        if (testkit::runsAsRoot()) {
            testkit::bindReadOnly(tmp);
        } else {
            if (earlier) {
                ::chmod((tmp / own).c_str(), 0500);
            }
            ::chmod(tmp.c_str(), 0555);
        }
        std::map<std::string, std::filesystem::path> said = runTheProgram(tmp, "ends", placesOf(runtime, root.path() / "cache"));
        EXPECT_EQ(said["shared"], runtime / own);
        EXPECT_EQ(said["own"].parent_path(), runtime / own);
        if (testkit::runsAsRoot()) {
            testkit::unmount(tmp);
        } else {
            ::chmod(tmp.c_str(), 0700);
            if (earlier) {
                ::chmod((tmp / own).c_str(), 0700);
            }
        }
    }
}

// A run of this program with the work folder's parent WORK_PARENT names (none when it is empty):
// it leaves a file in its work folder, says where its folders are, and ends or is killed.
TEST(ProcessTemporaryFolder, DISABLED_ARunWithAWorkFolder) {
    const char* mode = std::getenv("WORK_RUN_CHILD");
    if (!mode) GTEST_SKIP() << "run by ARunsWorkFolderLiesInItsParentAndGoesAsItsTemporaryFolderDoes";
    if (const char* parent = std::getenv("WORK_PARENT"); parent && *parent) {
        ProcessTemporaryFolder::setWorkParent(parent);
        ProcessTemporaryFolder::setWorkParent(std::filesystem::path(parent) / "named later");  // the first counts
    }
    const std::filesystem::path& work = ProcessTemporaryFolder::workOfProcess();
    std::ofstream(work / "render.mov") << "a large work file";
    std::printf("\n@own %s\n@work %s\n", ProcessTemporaryFolder::ofProcess().c_str(), work.c_str());
    std::fflush(stdout);
    if (std::string_view(mode) == "killed") ::kill(::getpid(), SIGKILL);
}

TEST(ProcessTemporaryFolder, ARunsWorkFolderLiesInItsParentAndGoesAsItsTemporaryFolderDoes) {
    testing::TempDirectory tmp, library;
    const std::filesystem::path parent = library.path() / "work";
    const auto run = [&](const std::string& mode, const std::filesystem::path& named) {
        std::string output;
        const int status = test::runDisabledTestAlone("ProcessTemporaryFolder.DISABLED_ARunWithAWorkFolder", tmp.path(),
                                                      "WORK_RUN_CHILD=" + mode + " WORK_PARENT=" + test::shellQuoted(named.string()),
                                                      output);
        if (mode == "ends") {
            EXPECT_EQ(status, 0) << output;
        }
        std::map<std::string, std::filesystem::path> said = test::saidPaths(output);
        EXPECT_EQ(said.size(), 2u) << output;
        return said;
    };
    for (const std::string mode : {"ends", "killed", "ends"}) {
        SCOPED_TRACE(mode);
        std::map<std::string, std::filesystem::path> said = run(mode, parent);
        const std::filesystem::path work = said["work"];
        EXPECT_EQ(work.parent_path(), parent) << "made in the parent named first, which was made for it";
        EXPECT_TRUE(work.filename().string().starts_with("run-")) << work;
        if (mode == "killed") {
            EXPECT_EQ(modeOf(work), unsigned(S_IFDIR | 0700)) << "a real folder nobody else may enter";
            EXPECT_TRUE(std::filesystem::exists(work / "render.mov")) << "a killed run's work stays until the next run";
            continue;
        }
        EXPECT_FALSE(std::filesystem::exists(work));
        EXPECT_TRUE(std::filesystem::is_empty(parent)) << "the run that ends after a killed one swept what it left";
    }
    // No parent named, or one where no folder can be made: the large files go to the run's own
    // temporary folder.
    library.write("taken", "a file where the parent should be");
    for (const std::filesystem::path& named : {std::filesystem::path(), library.path() / "taken" / "work"}) {
        SCOPED_TRACE(named);
        std::map<std::string, std::filesystem::path> said = run("ends", named);
        EXPECT_EQ(said["work"], said["own"]);
    }
}

}  // namespace
}  // namespace pemlark
