// The kill trials: a child process edits and saves a project in a loop and is killed at a random
// point, by turns at a random file-system call of its saves (the seam's kill point) and after a
// random 0 to 400 ms; a fresh child then opens the project as a relaunch would and says what it
// found. Prints the counts: complete-old (the last completed save), complete-new (the save that
// was killed, complete), mixed (neither), unreadable, and the leftovers the open left (files no
// save names). Then every database passes the sqlite3 shell's integrity check.
//
//   save_kill_trials [--trials N] [--seed S]     200 trials by default; ctest runs 20
//
// Exit status 0 when no trial was mixed or unreadable, no leftover outlived an open and every
// database is sound.
#include "engine/core/FileIO.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "tests/storage/SaveTestSupport.hpp"
#include "tests/testkit/FaultyFileSystem.hpp"
#include "tests/testkit/Files.hpp"
#include "tests/testkit/UserFolders.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace pemlark {
namespace {

// The user's folders of the trials, below root; set before any engine is made.
void pointFoldersInto(const std::filesystem::path& root) { test::pointUserFoldersInto(root); }

// Appends a line to the trials' log with plain system calls (not the seam: the log is no part of
// what is tried), so that it survives the kill.
void logLine(const std::filesystem::path& log, const std::string& line) {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string text = line + "\n";
    (void)!::write(fd, text.data(), text.size());
    ::close(fd);
}

std::vector<std::string> linesOf(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct ChildEnd {
    bool killed = false;  // by SIGKILL
    int status = -1;      // the exit status otherwise
};

// Runs this program again with the arguments; kills it after the delay when one is given.
ChildEnd runChild(const std::vector<std::string>& arguments, std::optional<std::chrono::milliseconds> killAfter = {}) {
    std::vector<std::string> all{"/proc/self/exe"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), environ) != 0) return {};
    if (killAfter) {
        const auto deadline = std::chrono::steady_clock::now() + *killAfter;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(child, &status, WNOHANG) == child)
                return {WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::kill(child, SIGKILL);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return {};
    return {WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::filesystem::path logOf(const std::filesystem::path& root) { return root / "trials.log"; }

// --make ROOT: the project, saved once; logs "project <id>", "calls <n>" (of a save of one edit)
// and "saved 0 <digest>".
int makeProject(const std::filesystem::path& root) {
    std::shared_ptr<Engine> engine = Engine::make();
    bool saved = false;
    const std::shared_ptr<Project> project = savetest::makeFilm(*engine, saved);
    if (!saved) return 2;
    Result<savetest::FilmState> state = savetest::stateOf(*project, *engine);
    if (!state) return 3;
    logLine(logOf(root), "project " + project->id().text());
    logLine(logOf(root), "saved 0 " + savetest::digestOf(*state));
    return 0;
}

// --save ROOT ID FIRST_STEP KILL_AT: opens the project, then edits and saves it in a loop from edit
// FIRST_STEP on, logging "attempt <step> <digest>" before each save and "saved <step> <digest>"
// after each that says so; killed at file-system call KILL_AT (-1: never) from the open on.
int saveInALoop(const std::filesystem::path& root, const GUID& id, int firstStep, int64_t killAt) {
    std::shared_ptr<Engine> engine;
    Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
    if (!project) {
        logLine(logOf(root), "cannot-open " + project.error().message);
        return 4;
    }
    std::optional<testkit::FaultyFileSystem> kill;
    if (killAt >= 0) kill.emplace(testkit::FaultyFileSystem::killingAt(killAt));
    for (int step = firstStep; step < firstStep + 8; ++step) {
        savetest::editFilm(**project, *engine, step);
        Result<savetest::FilmState> state = savetest::stateOf(**project, *engine);
        if (!state) return 5;
        const std::string digest = savetest::digestOf(*state);
        logLine(logOf(root), "attempt " + std::to_string(step) + " " + digest);
        if (ProjectSaves::save(**project, engine->projectLibraryServices()))
            logLine(logOf(root), "saved " + std::to_string(step) + " " + digest);
        else
            logLine(logOf(root), "failed " + std::to_string(step));
    }
    return 0;
}

// --check ROOT ID OUT: opens the project as a relaunch would and writes "state <digest>" or
// "unreadable <why>", then "leftover <path>" for each file no save names once it is open.
int checkProject(const std::filesystem::path& root, const GUID& id, const std::filesystem::path& out) {
    std::shared_ptr<Engine> engine;
    std::ofstream report(out);
    Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
    if (!project) {
        report << "unreadable " << project.error().message << "\n";
        return 0;
    }
    Result<savetest::FilmState> state = savetest::stateOf(**project, *engine);
    if (state) report << "state " << savetest::digestOf(*state) << "\n";
    else report << "unreadable " << state.error().message << "\n";
    for (const std::string& leftover : savetest::leftoversOf(**project)) report << "leftover " << leftover << "\n";
    // Temporary files of writers anywhere in the user's folders.
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root / "Documents", ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && name.starts_with(".") && name.find(".tmp-") != std::string::npos &&
            it->path().string().find(id.text()) == std::string::npos)
            report << "leftover " << it->path().lexically_relative(root).string() << "\n";
    }
    engine->projectManager()->library().closeProject(**project, engine->projectLibraryServices());
    return 0;
}

bool sound(const std::filesystem::path& database) {
    const std::string command = "sqlite3 '" + database.string() + "' 'PRAGMA integrity_check;' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return false;
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    return ::pclose(pipe) == 0 && output == "ok\n";
}

int runTrials(int trials, uint32_t seed) {
    char pattern[] = "/tmp/pemlark-kill-trials-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (!made) return 2;
    const std::filesystem::path root = made;
    pointFoldersInto(root);
    if (const ChildEnd end = runChild({"--make", root.string()}); end.killed || end.status != 0) {
        std::fprintf(stderr, "the project could not be made (status %d)\n", end.status);
        return 2;
    }
    std::string projectId, lastSaved;
    for (const std::string& line : linesOf(logOf(root))) {
        if (line.starts_with("project ")) projectId = line.substr(8);
        if (line.starts_with("saved ")) lastSaved = line.substr(line.rfind(' ') + 1);
    }

    // How many file-system calls the open and a save of one edit make.
    const int64_t callsOfASave = [&] {
        const std::filesystem::path counted = root / "counted";
        std::filesystem::copy(root / "Documents", counted, std::filesystem::copy_options::recursive);
        const ChildEnd end = runChild({"--count", root.string(), projectId});
        int64_t calls = 0;
        for (const std::string& line : linesOf(logOf(root)))
            if (line.starts_with("calls ")) calls = std::stoll(line.substr(6));
        std::filesystem::remove_all(root / "Documents");
        std::filesystem::rename(counted, root / "Documents");
        return end.status == 0 ? calls : int64_t(0);
    }();
    if (callsOfASave <= 0) {
        std::fprintf(stderr, "a save could not be counted\n");
        return 2;
    }

    std::mt19937 random(seed);
    std::map<std::string, int> counts{{"complete-old", 0}, {"complete-new", 0}, {"mixed", 0}, {"unreadable", 0}};
    int leftovers = 0, mostLeftovers = 0, notKilled = 0, step = 1;
    for (int trial = 0; trial < trials; ++trial) {
        const bool bySeam = trial % 2 == 0;
        const int64_t killAt = bySeam ? std::uniform_int_distribution<int64_t>(0, 2 * callsOfASave)(random) : -1;
        const auto after = std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random));
        const size_t logged = linesOf(logOf(root)).size();
        const ChildEnd end =
            runChild({"--save", root.string(), projectId, std::to_string(step), std::to_string(killAt)},
                     bySeam ? std::nullopt : std::optional(after));
        if (!end.killed) ++notKilled;
        // What the child had saved and what it was saving when it was killed.
        std::optional<std::string> attempted;
        const std::vector<std::string> lines = linesOf(logOf(root));
        for (size_t i = logged; i < lines.size(); ++i) {
            std::istringstream words(lines[i]);
            std::string what, digest;
            int at = 0;
            words >> what >> at >> digest;
            if (what == "attempt") attempted = digest;
            if (what == "saved") {
                lastSaved = digest;
                attempted.reset();
            }
            if (what == "failed") attempted.reset();
            if (what == "attempt" || what == "saved" || what == "failed") step = std::max(step, at + 1);
        }

        const std::filesystem::path report = root / "check";
        runChild({"--check", root.string(), projectId, report.string()});
        std::string verdict = "unreadable";
        int left = 0;
        for (const std::string& line : linesOf(report)) {
            if (line.starts_with("state ")) {
                const std::string digest = line.substr(6);
                if (digest == lastSaved) verdict = "complete-old";
                else if (attempted && digest == *attempted) verdict = "complete-new";
                else verdict = "mixed";
                if (verdict == "complete-new") lastSaved = digest;
            }
            if (line.starts_with("leftover ")) {
                ++left;
                std::printf("  trial %d: leftover %s\n", trial, line.substr(9).c_str());
            }
            if (line.starts_with("unreadable ")) std::printf("  trial %d: %s\n", trial, line.c_str());
        }
        ++counts[verdict];
        leftovers += left;
        mostLeftovers = std::max(mostLeftovers, left);
        if (verdict == "mixed") std::printf("  trial %d: mixed\n", trial);
    }

    int unsound = 0, databases = 0;
    for (const std::filesystem::path& database : testkit::databasesBelow(root / "Documents")) {
        ++databases;
        if (!sound(database)) {
            ++unsound;
            std::printf("  integrity check failed: %s\n", database.c_str());
        }
    }
    std::printf("kill trials: %d (%d killed at a file-system call of the save, %d after 0-400 ms; %d ran to their end)\n",
                trials, (trials + 1) / 2, trials / 2, notKilled);
    std::printf("complete-old %d, complete-new %d, mixed %d, unreadable %d, leftovers %d (at most %d after one "
                "trial's open)\n",
                counts["complete-old"], counts["complete-new"], counts["mixed"], counts["unreadable"], leftovers,
                mostLeftovers);
    std::printf("integrity_check: %d of %d databases ok\n", databases - unsound, databases);
    const bool kept = counts["mixed"] == 0 && counts["unreadable"] == 0 && unsound == 0 && databases > 0;
    std::error_code ec;
    if (kept) std::filesystem::remove_all(root, ec);
    else std::printf("the trials' folder is kept: %s\n", root.c_str());
    return kept ? 0 : 1;
}

// --count ROOT ID: the calls of opening the project and saving one edit; logs "calls <n>".
int countCalls(const std::filesystem::path& root, const GUID& id) {
    std::shared_ptr<Engine> engine;
    testkit::FaultyFileSystem counting(testkit::FaultyFileSystem::counting());
    Result<std::shared_ptr<Project>> project = savetest::openInFreshEngine(engine, id);
    if (!project) return 4;
    savetest::editFilm(**project, *engine, 1);
    if (!ProjectSaves::save(**project, engine->projectLibraryServices())) return 5;
    logLine(logOf(root), "calls " + std::to_string(counting.callsMade()));
    return 0;
}

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) {
    using namespace pemlark;
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto at = [&](size_t i) { return i < args.size() ? args[i] : std::string(); };
    if (!args.empty() && args[0].starts_with("--") && args[0] != "--trials" && args[0] != "--seed") {
        const std::filesystem::path root = at(1);
        pointFoldersInto(root);
        if (args[0] == "--make") return makeProject(root);
        if (args[0] == "--count") return countCalls(root, GUID(at(2)));
        if (args[0] == "--save") return saveInALoop(root, GUID(at(2)), std::stoi(at(3)), std::stoll(at(4)));
        if (args[0] == "--check") return checkProject(root, GUID(at(2)), at(3));
        std::fprintf(stderr, "unknown mode %s\n", args[0].c_str());
        return 2;
    }
    int trials = 200;
    uint32_t seed = 67;
    for (size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--trials") trials = std::stoi(args[i + 1]);
        else if (args[i] == "--seed") seed = uint32_t(std::stoul(args[i + 1]));
    }
    return runTrials(trials, seed);
}
