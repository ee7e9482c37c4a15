// The hand-over socket's guards: a connection from another user is refused unread, no files are
// handed to another user's program, and a hand-over longer than the cap keeps only the whole paths
// within it. What earlier versions left in
// the shared temporary folder goes only while no other program listens on a socket there.
#include "app/EarlierTemporaryFiles.hpp"
#include "app/LocalSocket.hpp"
#include "app/SingleInstance.hpp"

#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pemlark {
namespace {

constexpr auto HANDOVER_LIMIT = std::chrono::seconds(60);
constexpr uid_t OTHER_USER = 65534;  // nobody
constexpr gid_t OTHER_GROUP = 65534;

// What the listener heard, one list of files per hand-over.
struct HeardHandOvers {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::vector<std::filesystem::path>> received;

    void listen(SingleInstance& instance) {
        instance.listen([this](std::vector<std::filesystem::path> files) {
            std::lock_guard lock(mutex);
            received.push_back(std::move(files));
            arrived.notify_all();
        });
    }
    [[nodiscard]] bool waitFor(size_t count) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, HANDOVER_LIMIT, [&] { return received.size() >= count; });
    }
};

// In a forked child running as another user: connects to the socket and sends the message.
// The child's exit status: 0 when it was sent, 1 when it could not become the other user, 2
// when it could not connect or send.
int sendAsAnotherUser(const std::filesystem::path& socketPath, const std::string& message) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(OTHER_GROUP) != 0 || ::setuid(OTHER_USER) != 0) ::_exit(1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
        // The program may refuse the peer before its bytes are all sent.
        if (::send(fd, message.data(), message.size(), MSG_NOSIGNAL) != ssize_t(message.size())) ::_exit(3);
        ::close(fd);
        ::_exit(0);
    }
    int status = -1;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstanceGuards, AnotherUsersHandOverIsRefusedAndOursStillArrives) {
    if (::geteuid() != 0) {
        std::printf("skipped: needs root\n");
        return;
    }
    // Under /tmp: the test kit's own temporary folder is private, and the other user must reach
    // the socket for the peer check to be what refuses it.
    pemlark::testing::TempDirectory dir("/tmp");
    // Open to the other user, so that only the peer check stands in its way.
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const auto socket = dir.path() / "s.sock";
    Result<std::unique_ptr<SingleInstance>> instance = SingleInstance::claim(dir.path() / "lock");
    ASSERT_TRUE(instance && *instance);
    ASSERT_TRUE((*instance)->openHandOver(socket));
    ASSERT_EQ(::chmod(socket.c_str(), 0777), 0);
    HeardHandOvers heard;
    heard.listen(**instance);

    const int sent = sendAsAnotherUser(socket, std::string("/elsewhere/evil.fmproj") + '\0');
    ASSERT_TRUE(sent == 0 || sent == 3) << "the other user reached the socket (" << sent << ")";
    // Connections are taken in turn: when ours arrives, the other one has been dealt with.
    ASSERT_TRUE(SingleInstance::handOver(socket, {"/mine.fmproj"}));
    ASSERT_TRUE(heard.waitFor(1));
    instance->reset();  // joins the listener: nothing more can arrive
    ASSERT_EQ(heard.received.size(), 1u) << "only our hand-over reached the program";
    EXPECT_EQ(heard.received[0], (std::vector<std::filesystem::path>{"/mine.fmproj"}));
}

// A socket recorded in the lock file on which another user's program listens (a lock file of a
// shared folder, replaced): the files' names are not sent there.
TEST(SingleInstanceGuards, AHandOverToAnotherUsersProgramIsRefused) {
    if (::geteuid() != 0) {
        std::printf("skipped: needs root\n");
        return;
    }
    // Under /tmp, which the other user can reach.
    pemlark::testing::TempDirectory dir("/tmp");
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    const auto socket = dir.path() / "s.sock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The other user listens, says so, and waits to be killed; it accepts nothing.
        ::close(ready[0]);
        if (::setgid(OTHER_GROUP) != 0 || ::setuid(OTHER_USER) != 0) ::_exit(1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd, 1) != 0 || ::chmod(socket.c_str(), 0777) != 0)
            ::_exit(2);
        (void)!::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char said = 0;
    const bool listening = ::read(ready[0], &said, 1) == 1;
    ::close(ready[0]);
    const Status sent = listening ? SingleInstance::handOver(socket, {"/mine.fmproj"}) : Status();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(listening) << "the other user listens";
    ASSERT_FALSE(sent);
    EXPECT_NE(sent.error().message.find("another user's"), std::string::npos) << sent.error().message;
}

TEST(SingleInstanceGuards, AHandOverPastTheCapKeepsTheWholePathsWithinIt) {
    pemlark::testing::TempDirectory dir;
    const auto socket = dir.path() / "s.sock";
    Result<std::unique_ptr<SingleInstance>> instance = SingleInstance::claim(dir.path() / "lock");
    ASSERT_TRUE(instance && *instance);
    ASSERT_TRUE((*instance)->openHandOver(socket));
    HeardHandOvers heard;
    heard.listen(**instance);

    // Two paths of 0.6 MiB: the second crosses the cap and is cut, so it is dropped whole.
    const size_t half = SingleInstance::MAX_HANDOVER_BYTES * 6 / 10;
    const std::filesystem::path first = "/" + std::string(half, 'a');
    const std::filesystem::path second = "/" + std::string(half, 'b');
    // The listener stops reading at the cap, so the sender may be told the rest did not go.
    (void)SingleInstance::handOver(socket, {first, second});
    ASSERT_TRUE(heard.waitFor(1));
    {
        std::lock_guard lock(heard.mutex);
        ASSERT_EQ(heard.received[0].size(), 1u) << "the cut path is not handed on";
        EXPECT_EQ(heard.received[0][0], first);
    }

    // A path exactly filling the cap with its terminator arrives whole, and the listener goes on.
    const std::filesystem::path full = "/" + std::string(SingleInstance::MAX_HANDOVER_BYTES - 2, 'c');
    ASSERT_TRUE(SingleInstance::handOver(socket, {full}));
    ASSERT_TRUE(heard.waitFor(2));
    std::lock_guard lock(heard.mutex);
    ASSERT_EQ(heard.received[1].size(), 1u);
    EXPECT_EQ(heard.received[1][0].string().size(), SingleInstance::MAX_HANDOVER_BYTES - 1);
}

// A later launch that comes while the holder of the lock does not yet listen: it tries again while
// the lock is held, and hands its files over once a socket comes; it gives up, saying why, when the
// holder ends or no socket comes within the wait. The wait's sleep stands in for the time passing,
// so each case runs its steps in order on one thread.
TEST(SingleInstanceWait, ALaterLaunchWaitsForTheHoldersSocketWhileTheLockIsHeld) {
    enum class During { openRecorded, openAtFallback, replaceStaleFallback, holderEnds, nothing };
    struct Case {
        const char* name;
        During during;
        size_t sleeps;  // the steps waited
        bool handedOver;
    };
    for (const Case& c : {Case{"the recorded socket comes", During::openRecorded, 1, true},
                          Case{"an earlier version's socket comes where the launch looks", During::openAtFallback, 1, true},
                          Case{"a dead process's socket file is replaced", During::replaceStaleFallback, 1, true},
                          Case{"the holder ends", During::holderEnds, 1, false},
                          Case{"no socket comes", During::nothing, 5, false}}) {
        SCOPED_TRACE(c.name);
        pemlark::testing::TempDirectory dir;
        const auto lock = dir.path() / "lock";
        const auto recorded = dir.path() / "recorded.sock";
        const auto fallback = dir.path() / "fallback.sock";
        Result<std::unique_ptr<SingleInstance>> holder = SingleInstance::claim(lock);
        ASSERT_TRUE(holder && *holder);
        EXPECT_TRUE(SingleInstance::isHeld(lock));
        if (c.during == During::replaceStaleFallback) {
            // Closed, its file left: connecting to it is refused.
            const Result<int> fd = listenOnLocalSocket(fallback, 1);
            ASSERT_TRUE(fd) << fd.error().message;
            ::close(*fd);
        }
        HeardHandOvers heard;
        size_t sleeps = 0;
        HandOverWait wait;
        wait.limit = std::chrono::milliseconds(50);
        wait.step = std::chrono::milliseconds(10);
        wait.sleep = [&](std::chrono::milliseconds step) {
            EXPECT_EQ(step, wait.step);
            if (sleeps++ > 0) return;
            switch (c.during) {
                case During::openRecorded: ASSERT_TRUE((*holder)->openHandOver(recorded)); break;
                case During::openAtFallback:
                case During::replaceStaleFallback: {
                    // An earlier version listened where the launch would, and recorded nothing.
                    ASSERT_TRUE((*holder)->openHandOver(fallback));
                    std::filesystem::resize_file(lock, 0);
                    break;
                }
                case During::holderEnds: holder->reset(); return;
                case During::nothing: return;
            }
            heard.listen(**holder);
        };
        const Status sent =
            SingleInstance::handOverToHolder(
            lock, [&] { return Result<std::filesystem::path>(fallback); }, {"/a.png", "/b c.gif"}, wait);
        EXPECT_EQ(sleeps, c.sleeps);
        ASSERT_EQ(bool(sent), c.handedOver) << (sent ? "" : sent.error().message);
        if (c.handedOver) {
            ASSERT_TRUE(heard.waitFor(1));
            std::lock_guard guard(heard.mutex);
            EXPECT_EQ(heard.received, (std::vector<std::vector<std::filesystem::path>>{{"/a.png", "/b c.gif"}}));
        } else {
            EXPECT_EQ(sent.error().message, "No socket is recorded in " + lock.string() +
                                                 "; Could not reach the running Flickmoth at " + fallback.string() +
                                                 ": No such file or directory");
        }
    }
}

// Without a folder for a socket of its own, a launch waits on the lock file's record alone, and
// the reason it has no folder joins the sentence it gives up with.
TEST(SingleInstanceWait, WithoutAFolderOfItsOwnItWaitsOnTheRecordAlone) {
    pemlark::testing::TempDirectory dir;
    const auto lock = dir.path() / "lock";
    Result<std::unique_ptr<SingleInstance>> holder = SingleInstance::claim(lock);
    ASSERT_TRUE(holder && *holder);
    size_t sleeps = 0;
    HandOverWait wait;
    wait.sleep = [&](std::chrono::milliseconds) { ++sleeps; };
    const Status sent = SingleInstance::handOverToHolder(
        lock, [] { return Result<std::filesystem::path>(Error(ErrorCode::io, "No private temporary folder")); },
        {"/a.png"}, wait);
    ASSERT_FALSE(sent);
    EXPECT_EQ(sent.error().message, "No socket is recorded in " + lock.string() + "; No private temporary folder");
    EXPECT_EQ(sleeps, size_t(wait.limit / wait.step));
    holder->reset();
    EXPECT_FALSE(SingleInstance::isHeld(lock));
}

TEST(EarlierTemporaryFiles, GoOnlyWhileNoOtherProgramListensInTheSharedFolder) {
    // Under /tmp: an earlier version listened only where the socket's path fits an address.
    pemlark::testing::TempDirectory dir("/tmp");
    const std::filesystem::path shared = dir.path() / "flickmoth-shared";
    const std::vector<std::string> earlier{"HistoryData/0/texture", "Exports/.Walk.mp4.partial", "ClipboardData/copy",
                                           "Import/1/0/a.png"};
    for (const std::string& file : earlier)
        dir.write("flickmoth-shared" / std::filesystem::path(file), "an earlier version's");
    // What stays whatever happens: a run's own folder and something of another name.
    dir.write("flickmoth-shared/run-1-abcd/HistoryData/texture", "a run's own");
    dir.write("flickmoth-shared/notes", "another name");
    const auto claim = [&](const std::string& name, const std::filesystem::path& socket) {
        Result<std::unique_ptr<SingleInstance>> claimed = SingleInstance::claim(dir.path() / (name + ".lock"));
        EXPECT_TRUE(claimed && *claimed && (*claimed)->openHandOver(socket)) << name;
        return claimed ? std::move(*claimed) : nullptr;
    };
    const std::filesystem::path ownSocket = shared / "instance-own.sock";
    const std::unique_ptr<SingleInstance> own = claim("own", ownSocket);
    // A program listening elsewhere is none of the folder's.
    const std::unique_ptr<SingleInstance> elsewhere = claim("elsewhere", dir.path() / "instance-elsewhere.sock");
    const auto allThere = [&] {
        for (const std::string& file : earlier) EXPECT_TRUE(std::filesystem::exists(shared / file)) << file;
    };

    // Another program on another library: all stay, also once its socket file was removed under it.
    std::unique_ptr<SingleInstance> other = claim("other", shared / "instance-other.sock");
    EXPECT_EQ(removeEarlierSharedTemporaryFiles(shared, ownSocket), 0u);
    allThere();
    std::filesystem::remove(shared / "instance-other.sock");
    EXPECT_EQ(removeEarlierSharedTemporaryFiles(shared, ownSocket), 0u);
    allThere();

    // It quit, and a killed program's socket file is left with nobody listening: they go.
    other.reset();
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (shared / "instance-dead.sock").c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(dead, 1), 0);
    ::close(dead);
    EXPECT_EQ(removeEarlierSharedTemporaryFiles(shared, ownSocket), earlier.size());
    for (const std::string& file : earlier)
        EXPECT_FALSE(std::filesystem::exists(shared / std::filesystem::path(file).begin()->string())) << file;
    EXPECT_TRUE(std::filesystem::exists(shared / "run-1-abcd" / "HistoryData" / "texture"));
    EXPECT_TRUE(std::filesystem::exists(shared / "notes"));
    EXPECT_TRUE(std::filesystem::exists(ownSocket));
    EXPECT_EQ(removeEarlierSharedTemporaryFiles(shared, ownSocket), 0u) << "nothing left of them";
}

}  // namespace
}  // namespace pemlark
