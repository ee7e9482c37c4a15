// Hostile files through the import the app runs, each made by the benchmark: a WAV of 200 KB
// declaring 1 Hz; a WAV, an AIFF and a WAVE_FORMAT_EXTENSIBLE file of 100,000 samples declaring
// 3 Hz and a FLAC of 1,600 s of silence in 26 KB (by ffmpeg), whose copies at 44.1 kHz would take
// 2.9 GB and 282 MB; a movie of one second whose sound is those 100,000 samples at 3 Hz; a GIF of
// 2,000 one-pixel frames on an 8,000² screen and one of 100,000 one-pixel frames; an SVG of <use>
// nested twelve deep, one of a million gradient stops and one of two million path commands; a
// project file of 2,000 nested groups; palettes of one colour claiming a capacity of 10^18, of a
// million colours and of one gradient of a million stops. Each is imported by Import::importFile
// into a project open in an editor, in a child process of its own with the program's resource
// budget, the editor's autosave asked ten times a second meanwhile: the row tells the outcome (imported
// with its notes, or the error's code and message), the import's time, the main thread's longest
// stretch without a break while it imports (a batch of its queue, or an autosave asked), the time
// of the save the library makes after it (on the main thread), the child's peak resident set
// (ru_maxrss from wait4) and its ratio to the peak of a child that only holds the project open at
// rest. Beside it the program a user would otherwise open the file with reads the
// same file (ffmpeg converting the sound to 44.1 kHz or coding the movie again, ImageMagick
// coalescing the GIF's frames, rsvg-convert drawing the SVG; the project file and the palettes are
// ours alone). Either side still running after 60 s is ended there and its row says so.
#include "ChildProcess.hpp"
#include "EditorBenchSetup.hpp"
#include "UserFolders.hpp"

#include "engine/editor/ProjectAutosave.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/storage/Zip.hpp"
#include "engine/support/AvailableMemory.hpp"
#include "tests/testkit/ImageTestFiles.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/BlobResource.hpp"
#include "tests/testkit/PaletteFiles.hpp"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace pemlark {
namespace {

constexpr std::chrono::seconds LIMIT{60};

const std::filesystem::path& benchRoot() {
    static const std::filesystem::path root = bench::temporaryRoot("pemlark-hostile-import-bench");
    return root;
}

std::filesystem::path filesFolder() {
    const std::filesystem::path folder = benchRoot() / "files";
    std::filesystem::create_directories(folder);
    return folder;
}

// ---- the files ---------------------------------------------------------------------------------

// 200,000 bytes of mono 16-bit sound whose header declares one frame a second: 100,000 s.
std::filesystem::path wavAtOneHertz() {
    const std::filesystem::path path = filesFolder() / "One hertz.wav";
    testmedia::writeWavClaiming(path, 1, 1, 200'000);
    return path;
}

// 200,000 bytes of mono 16-bit sound declaring three frames a second: 33,333 s, in each of the
// hand-made layouts.
std::filesystem::path atThreeHertz(const std::string& name) {
    const std::filesystem::path path = filesFolder() / name;
    if (name.ends_with(".aiff"))
        testmedia::writeAiffClaiming(path, 3, 1, 200'000);
    else
        testmedia::writeWavClaiming(path, 3, 1, 200'000, name.find("extensible") != std::string::npos);
    return path;
}

// The file of the name that ffmpeg makes from the arguments; none where ffmpeg fails.
std::filesystem::path madeByFfmpeg(const std::string& name, const std::string& arguments) {
    const std::filesystem::path path = filesFolder() / name;
    const std::string command = "ffmpeg -v error -y " + arguments + " '" + path.string() + "'";
    if (std::system(command.c_str()) != 0) std::filesystem::remove(path);
    return path;
}

// 1,600 s of stereo silence at 44.1 kHz in FLAC frames of 65,535 samples: 26 KB.
std::filesystem::path flacOfSilence() {
    return madeByFfmpeg("Silence.flac", "-f lavfi -i anullsrc=r=44100:cl=stereo -t 1600 -c:a flac -frame_size 65535");
}

// One second of red 16 x 16 pictures and the 100,000 samples of a 100 Hz tone declaring 3 Hz, in
// a QuickTime movie of 200 KB.
std::filesystem::path movieAtThreeHertz() {
    return madeByFfmpeg("Three hertz.mov", "-f lavfi -t 1 -i color=red:size=16x16:rate=1 -f lavfi -t 1000 -i sine=r=100 "
                                           "-af asetrate=3 -c:v mjpeg -c:a pcm_s16le");
}

std::filesystem::path onePixelFrames(const std::string& name, uint16_t side, int frames) {
    const std::filesystem::path path = filesFolder() / name;
    const std::vector<std::byte> bytes = test::gifOfOnePixelFrames(side, frames);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// <use> nested twelve deep, each level using the one below ten times: 10¹² squares.
std::filesystem::path nestedUses() {
    const std::filesystem::path path = filesFolder() / "Nested uses.svg";
    std::ofstream out(path);
    out << "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='100' "
           "height='100'><defs><path id='u0' d='M0 0h1v1h-1z'/>";
    for (int level = 1; level <= 12; ++level) {
        out << "<g id='u" << level << "'>";
        for (int i = 0; i < 10; ++i) out << "<use xlink:href='#u" << level - 1 << "'/>";
        out << "</g>";
    }
    out << "</defs><use xlink:href='#u12'/></svg>";
    return path;
}

std::filesystem::path millionGradientStops() {
    const std::filesystem::path path = filesFolder() / "Stops.svg";
    std::ofstream out(path);
    out << "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><defs><linearGradient id='g'>";
    for (int i = 0; i < 1'000'000; ++i)
        out << "<stop offset='" << double(i) / 1e6 << "' stop-color='#" << std::hex << (i & 0xFFFFFF) << std::dec
            << "'/>";
    out << "</linearGradient></defs><rect width='100' height='100' fill='url(#g)'/></svg>";
    return path;
}

std::filesystem::path twoMillionPathCommands() {
    const std::filesystem::path path = filesFolder() / "Commands.svg";
    std::ofstream out(path);
    out << "<svg xmlns='http://www.w3.org/2000/svg' width='1000' height='1000'><path fill='#336' d='M0 0";
    for (int i = 1; i < 2'000'000; ++i) out << (i % 2 ? "l3 1" : "l-2 1");
    out << "z'/></svg>";
    return path;
}

// A project of one clip whose 2,000 groups each hold the next, saved and zipped as a project
// file, made in a child of its own (the engine's threads stay out of the parent, which forks).
std::filesystem::path nestedGroupsProject() {
    const std::filesystem::path path = filesFolder() / ("Nested groups." + std::string(ProjectPaths::projectFileExtension));
    const bench::ChildRun made = bench::inChild([&] {
        bench::RefreshBenchEditor setup(0);
        AnimationClip& clip = *setup.engine->animationClips()->get(setup.project->scenes().front(), setup.project->id());
        std::shared_ptr<GroupLayer> parent;
        for (int i = 0; i < 2000; ++i) {
            auto group = std::make_shared<GroupLayer>(GUID());
            group->name = "Group " + std::to_string(i);
            if (parent) {
                group->parentGroupId = parent->id();
                parent->children.push_back(group->id());
            } else {
                clip.data.animationLayerOrder.push_back(group->id());
            }
            clip.layers.add(group);
            clip.markLayerAsAdded(group->id());
            parent = group;
        }
        if (!ProjectSaves::save(*setup.project, setup.engine->projectLibraryServices())) return false;
        return Zip::zip(ProjectPaths::projectFolderPath(setup.project->id()), path, false, nullptr).ok();
    });
    if (!made.ok) std::filesystem::remove(path);
    return path;
}

std::filesystem::path palette(const std::string& name, const std::string& text) {
    const std::filesystem::path path = filesFolder() / name;
    test::writeText(path, text);
    return path;
}

// ---- one import in a child ----------------------------------------------------------------------

struct Measured {
    std::string outcome;
    double seconds = 0;
    double peakMiB = 0;  // the child's whole peak resident set (ru_maxrss)
    double longestMainMs = 0;  // the longest stretch the main thread ran without a break while it imported
    double saveSeconds = 0;    // the save the library makes once an import has ended, on the main thread
    bool finished = false;
};

std::string describe(const std::optional<ImportResult>& result, const std::optional<Error>& error) {
    if (error) return "refused: " + std::string(toString(error->code)) + ": " + error->message;
    std::string text = "imported";
    if (result)
        for (const ImportNote& note : result->notes) text += "; note: " + note.userMessage;
    return text;
}

// The main thread as the program's run loop drives it: each drain is one batch of the work that
// was due, after which the window system's events are taken; its longest batch, in milliseconds.
struct MainThreadWatch {
    double longestMs = 0;
    void ran(std::chrono::steady_clock::time_point since) {
        const auto took = std::chrono::steady_clock::now() - since;
        longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(took).count());
    }
    // Drains until done() holds, the autosave asked every AUTOSAVE_ASKED meanwhile; false after limit.
    bool drainUntil(const std::function<bool()>& done, ProjectAutosave& autosave) {
        const auto start = std::chrono::steady_clock::now();
        auto asked = start;
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            if (now - start > LIMIT) return false;
            if (now - asked >= AUTOSAVE_ASKED) {
                asked = now;
                autosave.tick();
                ran(now);
            }
            const auto batch = std::chrono::steady_clock::now();
            if (dispatch::drainMainQueue() == 0) std::this_thread::yield();
            else ran(batch);
        }
        return true;
    }
    // The autosave is asked ten times a second, as its 30 s timer may fire at any moment of an
    // import.
    static constexpr std::chrono::milliseconds AUTOSAVE_ASKED{100};
};

// A child opens a project in an editor and, given a file, imports it there as the program does:
// with the program's resource budget, the editor screen's autosave asked meanwhile, and the
// library's save once the import has ended; the parent reads the child's peak from wait4.
// Without a file the child is the program at rest.
Measured importInChild(const std::optional<std::filesystem::path>& file) {
    int fds[2];
    if (::pipe(fds) != 0) return {"no pipe"};
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        bench::RefreshBenchEditor setup(0);
        const auto available = int64_t(std::min<uint64_t>(get_available_memory(), uint64_t(INT64_MAX)));
        setup.engine->resourceManager()->setMemoryLimitInBytes(Engine::calculateResourceBudgetFor(available));
        ProjectAutosave autosave(setup.editContext);
        testkit::drainAll();
        std::optional<std::string> outcome;
        const auto began = std::chrono::steady_clock::now();
        bool finished = true;
        MainThreadWatch watch;
        double saveSeconds = 0;
        if (file) {
            Import::importFile(*file, setup.engine, setup.editor, nullptr, ImportOptions{},
                               std::make_shared<Progress>(),
                               [&](std::optional<ImportResult> result, std::optional<Error> error) {
                                   outcome = describe(result, error);
                               });
            finished = watch.drainUntil([&] { return outcome.has_value(); }, autosave);
        } else {
            outcome = "at rest";
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        if (file && finished) {
            const auto saving = std::chrono::steady_clock::now();
            (void)setup.editor->saveUnsavedChanges();
            saveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - saving).count();
        }
        std::ostringstream line;
        line << finished << ' ' << seconds << ' ' << watch.longestMs << ' ' << saveSeconds << ' '
             << (finished ? *outcome : "still importing after " + std::to_string(LIMIT.count()) + " s") << '\n';
        const std::string text = line.str();
        (void)!::write(fds[1], text.data(), text.size());
        ::_exit(0);  // the engine's threads may still be at work: nothing is torn down
    }
    ::close(fds[1]);
    Measured m{"the child ended without an answer"};
    pollfd waiting{fds[0], POLLIN, 0};
    std::string text;
    const int limitMs = int(std::chrono::milliseconds(LIMIT * 3).count());
    for (char buffer[4096]; ::poll(&waiting, 1, limitMs) > 0;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    if (text.empty()) ::kill(pid, SIGKILL);  // hung past every limit
    const bench::ChildRun run = bench::finishChild(pid, start);
    m.peakMiB = run.peakMiB;
    std::istringstream in(text);
    if (in >> m.finished >> m.seconds >> m.longestMainMs >> m.saveSeconds) {
        in.get();
        std::getline(in, m.outcome);
    }
    return m;
}

// The program at rest with a project open, measured once.
const Measured& idle() {
    static const Measured atRest = importInChild(std::nullopt);
    return atRest;
}

// The peer program on the file, ended after the limit; its own peak.
Measured peerOn(std::vector<std::string> argv) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1), ::dup2(null, 2);
        // A sound file stops at the 4 GiB a WAVE file holds, as ours does.
        const rlimit size{rlim_t(4) << 30, rlim_t(4) << 30};
        ::setrlimit(RLIMIT_FSIZE, &size);
        // Nor may it take the machine: past 8 GiB of address space it fails.
        const rlimit memory{rlim_t(8) << 30, rlim_t(8) << 30};
        ::setrlimit(RLIMIT_AS, &memory);
        ::signal(SIGXFSZ, SIG_IGN);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    Measured m;
    int status = 0;
    rusage usage{};
    bool ended = false;
    while (!ended) {
        const pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() - start > LIMIT) {
            ::kill(-pid, SIGKILL);
            ::wait4(pid, &status, 0, &usage);
            ended = true;
            break;
        }
        ::usleep(20'000);
    }
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakMiB = double(usage.ru_maxrss) / 1024.0;
    m.finished = !ended;
    m.outcome = ended                                        ? "still running after " + std::to_string(LIMIT.count()) + " s"
                : WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "read it"
                                                             : "failed";
    return m;
}

void hostileRow(benchmark::State& state, const std::function<std::filesystem::path()>& make,
                const std::function<std::vector<std::string>(const std::filesystem::path&)>& peer) {
    const std::filesystem::path file = make();
    if (!std::filesystem::exists(file)) return state.SkipWithError("the file could not be made");
    (void)idle();
    Measured ours, theirs;
    for (auto _ : state) {
        ours = importInChild(file);
        if (peer) {
            theirs = peerOn(peer(file));
            for (const char* output : {"peer.wav", "peer.png", "peer.mov"})
                std::filesystem::remove(benchRoot() / output);
        }
        state.SetIterationTime(ours.seconds);
    }
    const double idlePeak = idle().peakMiB;
    state.counters["file_KB"] = double(std::filesystem::file_size(file)) / 1e3;
    state.counters["import_s"] = ours.seconds;
    state.counters["save_after_s"] = ours.saveSeconds;
    state.counters["longest_main_ms"] = ours.longestMainMs;
    state.counters["peak_MiB"] = ours.peakMiB;
    state.counters["idle_peak_MiB"] = idlePeak;
    state.counters["over_idle_MiB"] = ours.peakMiB - idlePeak;
    state.counters["peak_vs_idle"] = idlePeak > 0 ? ours.peakMiB / idlePeak : 0;
    std::string label = ours.outcome;
    if (peer) {
        state.counters["peer_s"] = theirs.seconds;
        state.counters["peer_peak_MiB"] = theirs.peakMiB;
        state.counters["import_vs_peer"] = theirs.seconds > 0 ? ours.seconds / theirs.seconds : 0;
        label += " | peer: " + theirs.outcome;
    }
    state.SetLabel(label);
    std::filesystem::remove(file);
}

std::vector<std::string> ffmpegTo44k(const std::filesystem::path& file) {
    return {"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-ar", "44100", "-c:a", "pcm_s16le",
            (benchRoot() / "peer.wav").string()};
}
std::vector<std::string> ffmpegCopy(const std::filesystem::path& file) {
    return {"ffmpeg", "-v", "error", "-y", "-i", file.string(), "-c:v", "libx264", "-c:a", "aac",
            (benchRoot() / "peer.mov").string()};
}
std::vector<std::string> coalesce(const std::filesystem::path& file) {
    // Bounded as our import is, so that a peer run cannot take the machine.
    return {"convert", "-limit", "memory", "1GiB", "-limit", "map", "2GiB", "-limit", "disk", "4GiB",
            file.string(), "-coalesce", "null:"};
}
std::vector<std::string> rsvg(const std::filesystem::path& file) {
    return {"rsvg-convert", "-o", (benchRoot() / "peer.png").string(), file.string()};
}

void wavDeclaringOneHertz(benchmark::State& state) { hostileRow(state, wavAtOneHertz, ffmpegTo44k); }
void wavDeclaringThreeHertz(benchmark::State& state) {
    hostileRow(state, [] { return atThreeHertz("Three hertz.wav"); }, ffmpegTo44k);
}
void aiffDeclaringThreeHertz(benchmark::State& state) {
    hostileRow(state, [] { return atThreeHertz("Three hertz.aiff"); }, ffmpegTo44k);
}
void extensibleWavDeclaringThreeHertz(benchmark::State& state) {
    hostileRow(state, [] { return atThreeHertz("Three hertz extensible.wav"); }, ffmpegTo44k);
}
void flacOf1600SecondsOfSilence(benchmark::State& state) { hostileRow(state, flacOfSilence, ffmpegTo44k); }
void movieWhoseSoundDeclaresThreeHertz(benchmark::State& state) { hostileRow(state, movieAtThreeHertz, ffmpegCopy); }
void gifOf2000PixelsOn8000Screen(benchmark::State& state) {
    hostileRow(state, [] { return onePixelFrames("Wide screen.gif", 8000, 2000); }, coalesce);
}
void gifOf100000OnePixelFrames(benchmark::State& state) {
    hostileRow(state, [] { return onePixelFrames("Many frames.gif", 100, 100'000); }, coalesce);
}
void svgOfNestedUses(benchmark::State& state) { hostileRow(state, nestedUses, rsvg); }
void projectOf2000NestedGroups(benchmark::State& state) { hostileRow(state, nestedGroupsProject, nullptr); }
void svgOfAMillionGradientStops(benchmark::State& state) { hostileRow(state, millionGradientStops, rsvg); }
void svgOfTwoMillionPathCommands(benchmark::State& state) { hostileRow(state, twoMillionPathCommands, rsvg); }
void paletteClaimingACapacityOf10To18(benchmark::State& state) {
    hostileRow(state, [] { return palette("Capacity.json", test::paletteOfCapacity(1'000'000'000'000'000'000)); }, nullptr);
}
void paletteOfAMillionColours(benchmark::State& state) {
    hostileRow(state, [] { return palette("Colours.json", test::paletteOfColours(1'000'000)); }, nullptr);
}
void paletteOfAGradientOfAMillionStops(benchmark::State& state) {
    hostileRow(state, [] { return palette("Stops.json", test::paletteOfOneGradient(1'000'000)); }, nullptr);
}

BENCHMARK(wavDeclaringOneHertz)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(wavDeclaringThreeHertz)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(aiffDeclaringThreeHertz)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(extensibleWavDeclaringThreeHertz)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(flacOf1600SecondsOfSilence)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(movieWhoseSoundDeclaresThreeHertz)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(gifOf2000PixelsOn8000Screen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(gifOf100000OnePixelFrames)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(svgOfNestedUses)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(projectOf2000NestedGroups)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(svgOfAMillionGradientStops)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(svgOfTwoMillionPathCommands)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(paletteClaimingACapacityOf10To18)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(paletteOfAMillionColours)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(paletteOfAGradientOfAMillionStops)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

int main(int argc, char** argv) {
    return pemlark::bench::runBenchmarksInUserFolders(argc, argv, pemlark::benchRoot());
}
