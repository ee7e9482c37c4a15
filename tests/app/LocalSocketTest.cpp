// UNIX sockets at paths of any length: a path that fits an address and ones past it are bound at
// the path itself and reached there; past it, only in a folder of this user's, and a name too
// long for the address through its folder is refused. The single instance records
// such a path whole and a later launch hands its files over on it.
#include "app/LocalSocket.hpp"
#include "app/SingleInstance.hpp"

#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pemlark {
namespace {

// A path of exactly length bytes ending in a socket's name, its folders made on the way (each of
// this user's alone, as the program's private folders are).
std::filesystem::path localSocketPathOfLength(const std::filesystem::path& base, size_t length) {
    std::filesystem::create_directories(base);
    std::filesystem::permissions(base, std::filesystem::perms::owner_all);
    std::filesystem::path folder = base;
    // Folders of up to 200 bytes, until 30 to 60 bytes are left for the name.
    while (length - folder.string().size() - 1 > 60) {
        const size_t left = length - folder.string().size() - 1;
        folder /= std::string(std::min<size_t>(200, left - 31), 'd');
        std::filesystem::create_directory(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    const size_t left = length - folder.string().size() - 1;
    return folder / (std::string(left - 5, 's') + ".sock");
}

// What one connection sends, read by the listener.
std::string acceptedMessage(int listener) {
    const int connection = ::accept(listener, nullptr, nullptr);
    if (connection < 0) return "accept failed";
    std::string message;
    char buffer[64];
    for (ssize_t n; (n = ::read(connection, buffer, sizeof buffer)) > 0;) message.append(buffer, size_t(n));
    ::close(connection);
    return message;
}

TEST(LocalSocket, APathOfAnyLengthIsBoundThereAndReachedThere) {
    // Under /tmp: the shortest lengths need a short folder to start from, whatever TMPDIR holds.
    pemlark::testing::TempDirectory dir("/tmp");
    for (const size_t length : {size_t(107), size_t(108), size_t(200), size_t(4000)}) {
        SCOPED_TRACE(length);
        const std::filesystem::path path = localSocketPathOfLength(dir.path() / std::to_string(length), length);
        ASSERT_EQ(path.string().size(), length);
        const Result<int> listener = listenOnLocalSocket(path, 4);
        ASSERT_TRUE(listener) << listener.error().message;
        struct stat made {};
        ASSERT_EQ(::lstat(path.c_str(), &made), 0) << "the socket's file is at the path itself";
        EXPECT_TRUE(S_ISSOCK(made.st_mode));

        const Result<int> sender = connectToLocalSocket(path);
        ASSERT_TRUE(sender) << sender.error().message;
        ASSERT_EQ(::send(*sender, "hello", 5, MSG_NOSIGNAL), 5);
        ::close(*sender);
        EXPECT_EQ(acceptedMessage(*listener), "hello");

        // Nothing listens: refused while the file stays, not found once it is gone, as a later
        // launch tells a holder that has not yet listened.
        ::close(*listener);
        const Result<int> refused = connectToLocalSocket(path);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().libraryCode, ECONNREFUSED) << refused.error().message;
        ASSERT_EQ(::unlink(path.c_str()), 0);
        const Result<int> missing = connectToLocalSocket(path);
        ASSERT_FALSE(missing);
        EXPECT_EQ(missing.error().libraryCode, ENOENT) << missing.error().message;
    }
}

// Past an address, the folder reached must be this user's, on either end; a name that even its
// folder's short path cannot hold is refused. Nothing is made either way.
TEST(LocalSocket, PastAnAddressOnlyAFolderOfThisUsersIsReached) {
    pemlark::testing::TempDirectory dir("/tmp");
    const std::filesystem::path longName = dir.path() / std::string(120, 'n');
    const Result<int> tooLong = listenOnLocalSocket(longName, 1);
    ASSERT_FALSE(tooLong);
    EXPECT_EQ(tooLong.error().message, "its name is too long for a socket's address");
    EXPECT_FALSE(std::filesystem::exists(longName));

    if (::geteuid() != 0) {
        std::printf("skipped: needs root, who can give a folder away\n");
        return;
    }
    const std::filesystem::path path = localSocketPathOfLength(dir.path() / "given-away", 200);
    const std::filesystem::path folder = path.parent_path();
    const auto giveAway = [&](bool away) {
        ASSERT_EQ(::chown(folder.c_str(), away ? 65534 : ::geteuid(), away ? 65534 : ::getegid()), 0);
    };
    giveAway(true);
    const Result<int> listener = listenOnLocalSocket(path, 1);
    ASSERT_FALSE(listener);
    EXPECT_EQ(listener.error().message, "its folder " + folder.string() + " is another user's");
    EXPECT_FALSE(std::filesystem::exists(path));

    // A socket made there while the folder was this user's is not connected to once it is not.
    giveAway(false);
    const Result<int> made = listenOnLocalSocket(path, 1);
    ASSERT_TRUE(made) << made.error().message;
    giveAway(true);
    const Result<int> sender = connectToLocalSocket(path);
    ::close(*made);
    ASSERT_FALSE(sender);
    EXPECT_EQ(sender.error().message, "its folder " + folder.string() + " is another user's");
    giveAway(false);
    const Result<int> again = connectToLocalSocket(path);
    ASSERT_FALSE(again) << "nothing listens";
    EXPECT_EQ(again.error().libraryCode, ECONNREFUSED) << "reached once the folder is this user's again";
}

// The single instance on a socket of 4000 bytes: the lock file records the path whole, and a later
// launch that finds it there hands its files over on it.
TEST(SingleInstanceLongPaths, TheRecordHoldsTheWholePathAndTheFilesArriveOnIt) {
    pemlark::testing::TempDirectory dir;
    const std::filesystem::path lock = dir.path() / "lock";
    const std::filesystem::path socket = localSocketPathOfLength(dir.path(), std::max<size_t>(4000, dir.path().string().size() + 100));
    Result<std::unique_ptr<SingleInstance>> holder = SingleInstance::claim(lock);
    ASSERT_TRUE(holder && *holder);
    ASSERT_TRUE((*holder)->openHandOver(socket));
    EXPECT_EQ(SingleInstance::recordedSocket(lock), socket);

    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::filesystem::path> received;
    (*holder)->listen([&](std::vector<std::filesystem::path> files) {
        std::lock_guard guard(mutex);
        received = std::move(files);
        arrived.notify_all();
    });
    const Status sent = SingleInstance::handOverToHolder(
        lock, [] { return Result<std::filesystem::path>(Error::notFound("no fallback")); }, {"/a.png", "/b c.gif"});
    ASSERT_TRUE(sent) << sent.error().message;
    {
        std::unique_lock guard(mutex);
        ASSERT_TRUE(arrived.wait_for(guard, std::chrono::seconds(60), [&] { return !received.empty(); }));
        EXPECT_EQ(received, (std::vector<std::filesystem::path>{"/a.png", "/b c.gif"}));
    }
    holder->reset();
    EXPECT_FALSE(std::filesystem::exists(socket)) << "the socket goes with the instance";
}

}  // namespace
}  // namespace pemlark
