#pragma once
// A helper program a test runs beside it (a private bus, a fake desktop service), talked to
// through its standard input and output, ended with the test.
#include "platform/system/Environment.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>
#include <sys/wait.h>

namespace pemlark::ui::test {

// A child process with a pipe to its standard input and one from its output.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        mPid = ::fork();
        if (mPid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        mIn = in[1];
        mOut = out[0];
    }
    ~ChildProcess() {
        if (mIn >= 0) ::close(mIn);
        if (mOut >= 0) ::close(mOut);
        if (mPid > 0) {
            ::kill(mPid, SIGTERM);
            ::waitpid(mPid, nullptr, 0);
        }
    }
    // A line of its output, without the newline; empty at its end.
    std::string readLine() {
        std::string line;
        char c;
        while (mOut >= 0) {
            const ssize_t n = ::read(mOut, &c, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || c == '\n') break;
            line.push_back(c);
        }
        return line;
    }
    void writeLine(const std::string& line) {
        const std::string text = line + "\n";
        if (::write(mIn, text.data(), text.size()) < 0) ADD_FAILURE() << "write";
    }
    [[nodiscard]] bool started() const { return mPid > 0; }

private:
    pid_t mPid = -1;
    int mIn = -1, mOut = -1;
};

// A session bus of the test's own (dbus-daemon), named in DBUS_SESSION_BUS_ADDRESS for its life;
// the address the process had before comes back after.
class PrivateSessionBus {
public:
    PrivateSessionBus() : mDaemon({"dbus-daemon", "--session", "--nofork", "--print-address=1"}) {
        if (const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS")) mPrevious = saved;
        if (mDaemon.started()) mAddress = mDaemon.readLine();
        if (!mAddress.empty()) system::setProcessEnvironmentValue("DBUS_SESSION_BUS_ADDRESS", mAddress.c_str());
    }
    ~PrivateSessionBus() {
        if (mPrevious) system::setProcessEnvironmentValue("DBUS_SESSION_BUS_ADDRESS", mPrevious->c_str());
        else system::setProcessEnvironmentValue("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
    }
    // Empty when the daemon did not start.
    [[nodiscard]] const std::string& address() const { return mAddress; }

private:
    ChildProcess mDaemon;
    std::string mAddress;
    std::optional<std::string> mPrevious;
};

}  // namespace pemlark::ui::test
