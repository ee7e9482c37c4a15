#pragma once
// A virtual X server for a test's life, for window tests driven by xdotool, and the guard that
// keeps the X libraries' lasting allocations out of the leak checker.
#include "tests/testkit/TestShell.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>
#include <fcntl.h>
#include <unistd.h>
#include <sys/prctl.h>
#include <sys/wait.h>

namespace pemlark::ui::test {

// A virtual X server for the test's life; none where Xvfb cannot start. A server that does not
// take a client's connection (two servers starting at once can race for one display) is stopped
// and another one started, up to three times. The screen is 640 × 480 unless given ("WxHxD").
class VirtualDisplay {
public:
    explicit VirtualDisplay(std::string screen = "640x480x24") : mScreen(std::move(screen)) {
        if (pemlark::test::runShell("command -v Xvfb && command -v xdotool && command -v xmodmap") != 0) return;
        for (int attempt = 0; attempt < 3 && mName.empty(); ++attempt) {
            start();
            if (mName.empty()) continue;
            if (pemlark::test::runShell("DISPLAY=" + mName + " xdotool getdisplaygeometry") == 0) return;
            stop();
            mName.clear();
        }
    }
    ~VirtualDisplay() { stop(); }
    [[nodiscard]] const std::string& name() const { return mName; }
    // Ends the server under its clients, as its crash would, and starts another: on the same
    // display, else (another test's server took its number meanwhile) on the first one free; false
    // when none starts. name() tells which.
    bool restart() {
        const std::string name = mName;
        stop();
        mName.clear();
        start(name);
        if (mName.empty()) start();
        return !mName.empty();
    }

private:
    // On the display given, else on the first one free.
    void start(const std::string& display = {}) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        const pid_t parent = ::getpid();
        mPid = ::fork();
        if (mPid == 0) {
            // The server ends with the test program, even one that crashes, and holds none of its
            // output: a server left behind would keep the test runner reading its pipe for ever.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            if (const int null = ::open("/dev/null", O_RDWR); null >= 0) {
                ::dup2(null, STDIN_FILENO);
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
                if (null > STDERR_FILENO) ::close(null);
            }
            ::close(ready[0]);
            // Without -noreset the server resets as the readiness probe's client leaves, and a
            // connection made during the reset is refused.
            const std::string fd = std::to_string(ready[1]);
            std::vector<const char*> argv{"Xvfb"};
            if (!display.empty()) argv.push_back(display.c_str());
            for (const char* a : {"-displayfd", fd.c_str(), "-screen", "0", mScreen.c_str(), "-nolisten", "tcp", "-noreset"})
                argv.push_back(a);
            argv.push_back(nullptr);
            ::execvp("Xvfb", const_cast<char* const*>(argv.data()));
            ::_exit(127);
        }
        ::close(ready[1]);
        // Xvfb writes its display number and a newline once it takes connections.
        std::string text;
        char buffer[16];
        while (mPid > 0 && text.find('\n') == std::string::npos) {
            const ssize_t n = ::read(ready[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            text.append(buffer, static_cast<size_t>(n));
        }
        ::close(ready[0]);
        if (const size_t end = text.find('\n'); end != std::string::npos && end > 0) mName = ":" + text.substr(0, end);
    }
    void stop() {
        if (mPid > 0) {
            ::kill(mPid, SIGTERM);
            ::waitpid(mPid, nullptr, 0);
        }
        mPid = -1;
    }

    pid_t mPid = -1;
    std::string mScreen;
    std::string mName;
};

// The X libraries SDL loads and unloads keep allocations for the life of the process, which the
// leak checker can no longer trace once their module is gone; window tests leave them out.
struct SystemLibraryAllocations {
#if defined(__SANITIZE_ADDRESS__)
    __lsan::ScopedDisabler disabler;
#endif
};

}  // namespace pemlark::ui::test
