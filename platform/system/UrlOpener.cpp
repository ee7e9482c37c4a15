#include "platform/system/UrlOpener.hpp"

#include "platform/foundation/ThreadStart.hpp"
#include "platform/system/Environment.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <thread>

namespace pemlark::system {
namespace {

// Starts the program with its arguments (no shell); its pid, or -1 when it could not start.
// stdoutPipe, when given, receives the read end of the child's standard output.
pid_t spawnOpenerProgram(const std::vector<std::string>& arguments, int* stdoutPipe) {
    // The program's own copy of the environment, searched for the program: the C library's is
    // not read while another thread may be changing it.
    const EnvironmentBlock environment = environmentBlock();
    const std::optional<std::string> program = arguments.empty() ? std::nullopt : environment.findProgram(arguments[0]);
    if (!program) return -1;
    int out[2] = {-1, -1};
    if (stdoutPipe && ::pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutPipe) posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program->c_str(), &actions, nullptr, argv.data(), environment.entries());
    posix_spawn_file_actions_destroy(&actions);
    if (stdoutPipe) {
        ::close(out[1]);
        if (spawned != 0) ::close(out[0]);
        else *stdoutPipe = out[0];
    }
    return spawned == 0 ? pid : -1;
}

// The default handler's desktop file that xdg-mime names; empty when none.
std::string defaultMailHandler() {
    int out = -1;
    const pid_t pid = spawnOpenerProgram({"xdg-mime", "query", "default", "x-scheme-handler/mailto"}, &out);
    if (pid < 0) return {};
    std::string text;
    char buffer[512];
    while (true) {
        const ssize_t n = ::read(out, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (text.size() < 4096) text.append(buffer, size_t(n));  // a desktop file's name is short
    }
    ::close(out);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

std::shared_ptr<UrlOpener>& installedOpener() {
    static std::shared_ptr<UrlOpener> opener;
    return opener;
}

}  // namespace

std::string urlScheme(std::string_view url) {
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        const bool allowed = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
        if (!allowed) return {};
        scheme.push_back(char(std::tolower(c)));
    }
    return scheme;
}

bool XdgUrlOpener::canOpen(std::string_view url) const {
    const std::string scheme = urlScheme(url);
    if (scheme.empty()) return false;
    if (scheme == "mailto") return !defaultMailHandler().empty();
    return true;
}

bool XdgUrlOpener::open(std::string_view url) {
    const pid_t pid = spawnOpenerProgram({"xdg-open", std::string(url)}, nullptr);
    if (pid < 0) return false;
    // xdg-open hands over and ends; its exit is collected away from the main thread.
    startThread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool RecordingUrlOpener::canOpen(std::string_view url) const { return openableSchemes.contains(urlScheme(url)); }

bool RecordingUrlOpener::open(std::string_view url) {
    opened.emplace_back(url);
    return true;
}

std::shared_ptr<UrlOpener> urlOpener() {
    std::shared_ptr<UrlOpener>& opener = installedOpener();
    if (!opener) opener = std::make_shared<XdgUrlOpener>();
    return opener;
}

void setUrlOpener(std::shared_ptr<UrlOpener> opener) { installedOpener() = std::move(opener); }

}  // namespace pemlark::system
