#include "platform/ui/window/FileChooser.hpp"

#include "platform/dispatch/Dispatch.hpp"
#include "platform/system/Environment.hpp"
#include "platform/system/UniformType.hpp"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pemlark::ui {

namespace {

std::mutex& currentMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<FileChooser>& currentSlot() {
    static std::shared_ptr<FileChooser> chooser;
    return chooser;
}

// The chooser program running now (the chooser queue runs one at a time); 0 for none. The
// program's end ends it, or its window would outlive the program.
std::atomic<pid_t>& runningChooser() {
    static std::atomic<pid_t> pid{0};
    return pid;
}

void endRunningChooser() {
    if (const pid_t pid = runningChooser().load(); pid > 0) ::kill(pid, SIGTERM);
}

dispatch::Queue& chooserQueue() {
    static const std::shared_ptr<dispatch::Queue> queue = dispatch::Queue::serial("ui.file-chooser", dispatch::QoS::userInitiated);
    return *queue;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool onPath(std::string_view program) { return system::environmentBlock().findProgram(program).has_value(); }

// Runs a program with its arguments (no shell), its standard output read whole; the exit status
// beside it, or -1 when it could not run.
std::pair<int, std::string> runProgram(const std::vector<std::string>& arguments) {
    // The program's own copy of the environment, and its file found in that copy's PATH: nothing
    // here reads the C library's environment, which another thread may be changing.
    const system::EnvironmentBlock environment = system::environmentBlock();
    const std::optional<std::string> program = arguments.empty() ? std::nullopt : environment.findProgram(arguments[0]);
    if (!program) return {-1, {}};
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {-1, {}};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The program blocks the signals that end it in every thread (a thread of its own takes them);
    // the chooser starts with none blocked, so that it can be ended.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program->c_str(), &actions, &attributes, argv.data(), environment.entries());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned == 0) {
        // Also at a quick exit: a program whose workers outlive it ends that way.
        static const bool endedAtExit = std::atexit(endRunningChooser) == 0 && std::at_quick_exit(endRunningChooser) == 0;
        (void)endedAtExit;
        runningChooser().store(pid);
    }
    std::string text;
    if (spawned == 0) {
        char buffer[4096];
        while (true) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            // A chooser's answer is a few paths: more than a megabyte is no answer.
            if (text.size() < (size_t(1) << 20)) text.append(buffer, size_t(n));
        }
    }
    ::close(out[0]);
    if (spawned != 0) return {-1, {}};
    // Forgotten before it is reaped: its id cannot name another process yet.
    runningChooser().store(0);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// zenity's file filter of the request's types; none for any file.
std::optional<std::string> zenityFilter(const std::vector<std::string>& types) {
    const std::vector<std::string> patterns = filePatterns(types);
    if (patterns.empty()) return std::nullopt;
    std::string filter = "--file-filter=";
    for (size_t i = 0; i < patterns.size(); ++i) filter += (i ? " " : "") + patterns[i];
    return filter;
}

class ZenityChooser final : public FileChooser {
public:
    void choose(const FileChooserRequest& request, FileChooserCompletion completion) override {
        std::vector<std::string> args{"zenity", "--file-selection"};
        if (!request.title.empty()) args.push_back("--title=" + request.title);
        switch (request.mode) {
        case FileChooserMode::open:
            if (request.multiple) args.insert(args.end(), {"--multiple", "--separator=\n"});
            if (const auto filter = zenityFilter(request.types)) args.push_back(*filter);
            if (request.folder) args.push_back("--filename=" + (*request.folder / "").string());
            break;
        case FileChooserMode::save: {
            args.insert(args.end(), {"--save", "--confirm-overwrite"});
            const std::filesystem::path start = request.folder.value_or(std::filesystem::path());
            if (request.folder || !request.suggestedName.empty())
                args.push_back("--filename=" + (start / request.suggestedName).string());
            break;
        }
        case FileChooserMode::folder: args.push_back("--directory"); break;
        }
        const FileChooserMode mode = request.mode;
        chooserQueue().async([args = std::move(args), mode, completion = std::move(completion)] {
                const auto [status, out] = runProgram(args);
                Result<std::vector<std::filesystem::path>> answer = std::vector<std::filesystem::path>{};
                if (status == 0) answer = pathsFromZenityAnswer(out, mode);
                else if (status != 1) answer = Error::unsupported("The file chooser (zenity) failed");
                dispatch::Queue::main().async([completion, answer = std::move(answer)] { completion(answer); });
            });
    }
};

}  // namespace

std::shared_ptr<FileChooser> FileChooser::current() {
    {
        std::lock_guard lock(currentMutex());
        if (currentSlot()) return currentSlot();
    }
    if (auto p = portal()) return p;
    return zenity();
}

void FileChooser::setCurrent(std::shared_ptr<FileChooser> chooser) {
    std::lock_guard lock(currentMutex());
    currentSlot() = std::move(chooser);
}

std::shared_ptr<FileChooser> FileChooser::zenity() {
    if (!onPath("zenity")) return nullptr;
    return std::make_shared<ZenityChooser>();
}

void ScriptedFileChooser::choose(const FileChooserRequest& request, FileChooserCompletion completion) {
    requests.push_back(request);
    Result<std::vector<std::filesystem::path>> answer = std::vector<std::filesystem::path>{};
    if (!answers.empty()) {
        answer = answers.front();
        answers.erase(answers.begin());
    }
    dispatch::Queue::main().async([completion = std::move(completion), answer = std::move(answer)] { completion(answer); });
}

std::vector<std::string> filePatterns(const std::vector<std::string>& types) {
    std::vector<std::string> patterns;
    for (const std::string& id : types) {
        const auto t = UniformType::withIdentifier(id);
        if (!t || t->filenameExtensions().empty()) return {};
        for (const std::string& e : t->filenameExtensions()) patterns.push_back("*." + e);
    }
    return patterns;
}

bool takesPath(const std::filesystem::path& path, FileChooserMode mode) {
    if (!path.is_absolute()) return false;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // A folder to save into may end in a separator; any other path names its last part.
    if (mode == FileChooserMode::save && std::filesystem::is_directory(status)) return true;
    if (path.filename().empty()) return false;
    switch (mode) {
    case FileChooserMode::open: return std::filesystem::is_regular_file(status);
    case FileChooserMode::folder: return std::filesystem::is_directory(status);
    case FileChooserMode::save: return std::filesystem::is_directory(path.parent_path(), ec);
    }
    return false;
}

Result<std::vector<std::filesystem::path>> pathsFromFileUris(const std::vector<std::string>& uris) {
    std::vector<std::filesystem::path> out;
    for (const std::string& uri : uris) {
        constexpr std::string_view SCHEME = "file://";
        if (uri.size() < SCHEME.size() || uri.compare(0, SCHEME.size(), SCHEME) != 0)
            return Error::invalid("The file chooser answered with no local file: " + uri);
        std::string_view rest = std::string_view(uri).substr(SCHEME.size());
        // "file:///path" or "file://localhost/path"; no other host.
        if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
        if (rest.empty() || rest[0] != '/') return Error::invalid("The file chooser answered with another host's file: " + uri);
        std::string path;
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] != '%') {
                path += rest[i];
                continue;
            }
            const int hi = i + 2 < rest.size() ? hexDigit(rest[i + 1]) : -1, lo = i + 2 < rest.size() ? hexDigit(rest[i + 2]) : -1;
            if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) return Error::invalid("The file chooser answered with a malformed URI: " + uri);
            path += char(hi * 16 + lo);
            i += 2;
        }
        out.push_back(std::filesystem::path(path).lexically_normal());
    }
    return out;
}

Result<std::vector<std::filesystem::path>> pathsFromZenityAnswer(std::string_view answer, FileChooserMode mode) {
    // The answer ends with one newline.
    if (!answer.empty() && answer.back() == '\n') answer.remove_suffix(1);
    if (answer.empty()) return Error::invalid("The file chooser (zenity) answered with no path");
    if (answer.find('\0') != std::string_view::npos) return Error::invalid("The file chooser (zenity) answered with a NUL");
    // Pieces between newlines; a path is a run of pieces joined by newlines. The first split into
    // paths the mode takes, the longest paths first.
    std::vector<std::string_view> pieces;
    for (size_t start = 0;;) {
        const size_t end = answer.find('\n', start);
        pieces.push_back(answer.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // The one answer of a save or a folder is the whole text.
    if (mode != FileChooserMode::open) {
        const std::filesystem::path p{std::string(answer)};
        if (takesPath(p, mode)) return std::vector<std::filesystem::path>{p.lexically_normal()};
        return Error::invalid("The file chooser (zenity) answered with a path that cannot be used: " + std::string(answer));
    }
    const size_t n = pieces.size();
    // from[i]: the length of the first path of a good split of pieces[i...], 0 when none.
    std::vector<size_t> from(n + 1, 0);
    std::vector<bool> good(n + 1, false);
    good[n] = true;
    const auto joined = [&](size_t i, size_t k) {
        const char* begin = pieces[i].data();
        const char* end = pieces[i + k - 1].data() + pieces[i + k - 1].size();
        return std::filesystem::path(std::string(begin, end));
    };
    for (size_t i = n; i-- > 0;)
        for (size_t k = n - i; k >= 1; --k)
            if (good[i + k] && takesPath(joined(i, k), mode)) {
                good[i] = true;
                from[i] = k;
                break;
            }
    if (!good[0]) return Error::invalid("The file chooser (zenity) answered with paths that are not files: " + std::string(answer));
    std::vector<std::filesystem::path> out;
    for (size_t i = 0; i < n; i += from[i]) out.push_back(joined(i, from[i]).lexically_normal());
    return out;
}

}  // namespace pemlark::ui
