// Storage: ZIP packing and unpacking of a 200 MiB tree (96 files of 2 MiB and 2048 of 4 KiB, in
// folders of 64) beside libzip and Info-ZIP's `zip -0` / `unzip` (on all cores and on one, and over
// a folder holding the tree beside `unzip -o`), and of a project package of 20,000 entries (on all
// cores and on one), each run in a child process for its wall time and peak RSS; our unpack flushes
// what it writes, so `unzip` is also timed with the `sync -f` of what it wrote after it;
// StreamReader reads from memory beside memcpy; safeWrite of 10,000 small files and of one 256 MiB
// file beside a plain write + fsync + rename; sniffing beside libmagic. Every benchmark prints
// ours over the others as *_vs_* ratios of time (below 1: ours is faster) and of peak RSS.
#include "ChildProcess.hpp"

#include "engine/core/FileIO.hpp"
#include "engine/storage/MimeType.hpp"
#include "engine/storage/StreamReader.hpp"
#include "engine/storage/Zip.hpp"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <magic.h>
#include <sched.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace pemlark;

namespace {

using Bytes = std::vector<std::byte>;
using Clock = std::chrono::steady_clock;

// Generates repeatable noise files in a work folder named after the process, then times our
// storage code and its peers on the same bytes. The archive tests run in child processes and share
// that folder: ours.zip, once packed, is the input of the later unpack tests, which pack it
// themselves if it is not there yet. The reading, writing and sniffing tests run in this process
// and add up clock spans taken back to back in each iteration. In the archive tests the counters
// describe the last iteration, because each iteration overwrites the child results.
constexpr int LARGE_FILES = 96;
constexpr size_t LARGE_SIZE = 2 << 20;
constexpr int SMALL_FILES = 2048;
constexpr size_t SMALL_SIZE = 4096;
// 96 × 2,097,152 + 2,048 × 4,096 = 209,715,200 bytes, which is exactly 200 MiB. The throughput
// counters divide this by the time, so it must follow any change to the tree that workFolder
// builds.
constexpr double TREE_BYTES = double(LARGE_FILES) * LARGE_SIZE + double(SMALL_FILES) * SMALL_SIZE;

// Fills four bytes at a time from a fixed seed, so each run gets the same data. A size that is not
// a multiple of four leaves its last bytes zero: for 10, the loop fills 0 to 7 and stops. The
// sizes used in these benchmarks are all multiples of four.
Bytes noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes out(size);
    for (size_t i = 0; i + 4 <= size; i += 4) {
        const uint32_t v = random();
        std::memcpy(out.data() + i, &v, 4);
    }
    return out;
}

// Makes missing parent folders and replaces an existing file. The stream is a temporary, so the
// file is closed by the end of the statement.
void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::string numbered(const char* prefix, int i) {
    std::string name(prefix);
    name.append(std::to_string(i));
    return name;
}

// The work folder, with the tree to pack made once.
const std::filesystem::path& workFolder() {
    // A static local: the first call builds the tree and later calls just return the path. Callers
    // fetch it before their timed loops, so the building is not measured.
    static const std::filesystem::path folder = [] {
        std::filesystem::path path = std::filesystem::temp_directory_path() / ("pemlark-storage-bench-" + std::to_string(::getpid()));
        const Bytes large = noise(LARGE_SIZE, 1), small = noise(SMALL_SIZE, 2);
        for (int i = 0; i < LARGE_FILES; ++i) writeFile(path / "Tree" / "large" / numbered("f", i), large);
        // Dividing by 64 groups the files into folders d0 to d31: file 130 becomes d2/s130.
        for (int i = 0; i < SMALL_FILES; ++i)
            writeFile(path / "Tree" / numbered("d", i / 64) / numbered("s", i), small);
        // A folder without files, which survives an archive only if folders get entries of their
        // own.
        std::filesystem::create_directories(path / "Tree" / "empty");
        // atexit takes a plain function pointer, so the lambda cannot capture the path and works
        // it out again. The process id is read at exit, so a forked child running this handler
        // would name a different folder and leave the parent's tree alone. The error_code overload
        // keeps a failed removal from throwing during exit.
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                            ("pemlark-storage-bench-" + std::to_string(::getpid())),
                                        ec);
        });
        return path;
    }();
    return folder;
}

using bench::ChildRun;
using bench::command;
using bench::inChild;

// The first CPU this process may run on.
int firstAllowedCpu() {
    // Asks for the affinity mask instead of assuming CPU 0, which a container or taskset may have
    // excluded: with CPUs 4 to 7 allowed this gives 4. If the mask cannot be read, the answer is
    // 0.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) return cpu;
    return 0;
}

// Pins the calling process to one CPU; false when it cannot.
bool pinTo(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    // A pid of 0 means the calling thread. Threads it starts later inherit the mask but those
    // already running do not, so the pin has to come before the work that starts threads.
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}

// The program's argument vector, run on one CPU through taskset when cpu is given.
std::vector<std::string> onCpu(std::optional<int> cpu, std::vector<std::string> argv) {
    // With cpu 3, unzip -q becomes taskset -c 3 unzip -q. taskset replaces itself with the
    // program, so the child being measured is still the program itself.
    if (cpu) argv.insert(argv.begin(), {"taskset", "-c", std::to_string(*cpu)});
    return argv;
}

bool libzipPack(const std::filesystem::path& folder, const std::filesystem::path& archive) {
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!z) return false;
    // Names are taken relative to the parent, so entries begin with the folder's own name, as in
    // Tree/large/f0. This matches what zip -r writes when run from the work folder.
    const std::filesystem::path base = folder.parent_path();
    for (const std::filesystem::path& url : FileIO::getURLsRecursive(folder, false)) {
        const std::string name = std::filesystem::relative(url, base).string();
        if (std::filesystem::is_directory(url)) {
            if (zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) return false;
            continue;
        }
        // Start 0 and length -1 mean the whole file. The source just describes the file at this
        // point; libzip reads the data when the archive is closed.
        zip_source_t* source = zip_source_file(z, url.c_str(), 0, -1);
        // Once added, the source belongs to the archive and must not be freed here. The returned
        // index is needed to switch the entry to plain storing, so that libzip does the same work
        // as zip -0 rather than compressing.
        const zip_int64_t index = source ? zip_file_add(z, name.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 || zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0) return false;
    }
    // The archive is written here, so this call carries most of the cost and reports write errors.
    return zip_close(z) == 0;
}

bool libzipUnpack(const std::filesystem::path& archive, const std::filesystem::path& out) {
    int error = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_RDONLY, &error);
    if (!z) return false;
    std::vector<char> buffer(1 << 16);
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const std::string name = zip_get_name(z, zip_uint64_t(i), 0);
        const std::filesystem::path path = out / name;
        // A ZIP archive marks a folder by a trailing slash in its name. Such an entry has no data
        // to read, so making the folder is enough.
        if (name.back() == '/') {
            std::filesystem::create_directories(path);
            continue;
        }
        // Entries may come in any order, so a file cannot count on its folder having been made by
        // an earlier entry.
        std::filesystem::create_directories(path.parent_path());
        zip_file_t* file = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!file) return false;
        std::ofstream stream(path, std::ios::binary);
        zip_int64_t n;
        while ((n = zip_fread(file, buffer.data(), buffer.size())) > 0) stream.write(buffer.data(), n);
        zip_fclose(file);
    }
    // Closes the archive without writing anything back, which suits one opened for reading.
    zip_discard(z);
    return true;
}

// Ratios are ours over the peer's, so smaller is better for us. Throughput assumes that both runs
// handled the whole tree: 0.4 s gives 200 / 0.4 = 500 MiB/s. Runs over other data, such as the
// project package, must not be reported through this function.
void report(benchmark::State& state, const char* ours, const ChildRun& mine, const char* peer, const ChildRun& theirs) {
    state.counters[std::string(ours) + "_MiB_per_s"] = TREE_BYTES / double(1 << 20) / mine.seconds;
    state.counters[std::string(peer) + "_MiB_per_s"] = TREE_BYTES / double(1 << 20) / theirs.seconds;
    state.counters[std::string("time_vs_") + peer] = mine.seconds / theirs.seconds;
    state.counters[std::string("rss_vs_") + peer] = mine.peakMiB / theirs.peakMiB;
    state.counters[std::string(ours) + "_peak_MiB"] = mine.peakMiB;
    state.counters[std::string(peer) + "_peak_MiB"] = theirs.peakMiB;
}

void zipPack(benchmark::State& state) {
    const std::filesystem::path work = workFolder();
    ChildRun ours, libzip, infozip;
    for (auto _ : state) {
        // Old archives go first so that each packer creates its file from nothing. zip in
        // particular would update an existing archive instead of starting a new one.
        std::filesystem::remove(work / "ours.zip");
        std::filesystem::remove(work / "libzip.zip");
        std::filesystem::remove(work / "infozip.zip");
        ours = inChild([&] { return Zip::zip(work / "Tree", work / "ours.zip", true, nullptr).ok(); });
        libzip = inChild([&] { return libzipPack(work / "Tree", work / "libzip.zip"); });
        // Runs inside the work folder, so the relative names in the arguments resolve there and
        // the entries start with Tree.
        infozip = command(work, {"zip", "-0", "-r", "-q", "infozip.zip", "Tree"});
        if (!ours.ok || !libzip.ok || !infozip.ok) state.SkipWithError("a packer failed");
        // Manual time: the library's own figure is our packer alone, and the peers appear in the
        // counters.
        state.SetIterationTime(ours.seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * TREE_BYTES));
    report(state, "ours", ours, "libzip", libzip);
    state.counters["infozip_MiB_per_s"] = TREE_BYTES / double(1 << 20) / infozip.seconds;
    state.counters["time_vs_zip0"] = ours.seconds / infozip.seconds;
    state.counters["rss_vs_zip0"] = ours.peakMiB / infozip.peakMiB;
}
BENCHMARK(zipPack)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// On one core: every child pinned to the first CPU this process may use.
void zipUnpackOn(benchmark::State& state, bool oneCore) {
    const std::filesystem::path work = workFolder();
    // Normally zipPack has left the archive behind. Packing it here lets this benchmark run when a
    // filter leaves zipPack out.
    if (!std::filesystem::exists(work / "ours.zip") && !Zip::zip(work / "Tree", work / "ours.zip", true, nullptr).ok())
        state.SkipWithError("cannot pack");
    const std::optional<int> cpu = oneCore ? std::optional<int>(firstAllowedCpu()) : std::nullopt;
    ChildRun ours, libzip, infozip, flushed;
    for (auto _ : state) {
        // Outputs of the previous iteration are removed, so each unpacker creates files rather
        // than replacing them, and unzip has nothing to ask about. The sync that follows writes
        // out pending data, so that it is not charged to the first run.
        for (const char* out : {"out-ours", "out-libzip", "out-infozip"}) std::filesystem::remove_all(work / out);
        ::sync();
        // Pinning happens inside the child, so the parent keeps all its CPUs. A pin that fails
        // makes the child report failure, so a run on several cores cannot pass for a one-core
        // result.
        ours = inChild([&] { return (!cpu || pinTo(*cpu)) && Zip::unzip(work / "ours.zip", work / "out-ours", nullptr).ok(); });
        libzip = inChild([&] { return (!cpu || pinTo(*cpu)) && libzipUnpack(work / "ours.zip", work / "out-libzip"); });
        ::sync();
        // All three unpackers read the archive made by our packer, so their input is identical.
        // The sync just before keeps data written by the libzip run out of the time of unzip.
        infozip = command(work, onCpu(cpu, {"unzip", "-q", "ours.zip", "-d", "out-infozip"}));
        flushed = command(work, onCpu(cpu, {"sync", "-f", "out-infozip"}));
        if (!ours.ok || !libzip.ok || !infozip.ok || !flushed.ok) state.SkipWithError("an unpacker failed");
        state.SetIterationTime(ours.seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * TREE_BYTES));
    report(state, "ours", ours, "libzip", libzip);
    state.counters["infozip_MiB_per_s"] = TREE_BYTES / double(1 << 20) / infozip.seconds;
    state.counters["time_vs_unzip"] = ours.seconds / infozip.seconds;
    // Two ratios because our unpack flushes and unzip does not. With ours at 0.6 s, unzip at 0.3 s
    // and its flush at 0.5 s, time_vs_unzip is 2.0 but time_vs_unzip_sync is 0.75.
    state.counters["time_vs_unzip_sync"] = ours.seconds / (infozip.seconds + flushed.seconds);
    state.counters["rss_vs_unzip"] = ours.peakMiB / infozip.peakMiB;
}
void zipUnpack(benchmark::State& state) { zipUnpackOn(state, false); }
void zipUnpackOnOneCore(benchmark::State& state) { zipUnpackOn(state, true); }
BENCHMARK(zipUnpack)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(zipUnpackOnOneCore)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same archive unpacked over a folder that holds the tree already (every file replaced, the
// user's other files kept) beside `unzip -o`.
void zipUnpackOverAFolder(benchmark::State& state) {
    const std::filesystem::path work = workFolder();
    if (!std::filesystem::exists(work / "ours.zip") && !Zip::zip(work / "Tree", work / "ours.zip", true, nullptr).ok())
        state.SkipWithError("cannot pack");
    ChildRun ours, infozip, flushed;
    for (auto _ : state) {
        // Both folders are rebuilt in every iteration, so the second one again replaces a fresh
        // copy and not the result of the first. mine.txt lies beside Tree and is not in the
        // archive: it plays the file that unpacking has no reason to touch.
        for (const char* out : {"over-ours", "over-infozip"}) {
            std::filesystem::remove_all(work / out);
            // The recursive copy creates Tree itself but not a missing parent, so the output
            // folder has to exist first.
            std::filesystem::create_directories(work / out);
            std::filesystem::copy(work / "Tree", work / out / "Tree", std::filesystem::copy_options::recursive);
            writeFile(work / out / "mine.txt", noise(4096, 9));
        }
        ::sync();  // the copies above are no part of what is timed (our unpack flushes the volume)
        ours = inChild([&] { return Zip::unzip(work / "ours.zip", work / "over-ours", nullptr).ok(); });
        ::sync();
        // Without -o, unzip would stop and ask about each file that already exists.
        infozip = command(work, {"unzip", "-o", "-q", "ours.zip", "-d", "over-infozip"});
        flushed = command(work, {"sync", "-f", "over-infozip"});
        if (!ours.ok || !infozip.ok || !flushed.ok) state.SkipWithError("an unpacker failed");
        state.SetIterationTime(ours.seconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * TREE_BYTES));
    // There is no libzip run here, so the counters are set directly instead of through report,
    // which needs a second child result.
    state.counters["ours_MiB_per_s"] = TREE_BYTES / double(1 << 20) / ours.seconds;
    state.counters["infozip_MiB_per_s"] = TREE_BYTES / double(1 << 20) / infozip.seconds;
    state.counters["time_vs_unzip"] = ours.seconds / infozip.seconds;
    state.counters["time_vs_unzip_sync"] = ours.seconds / (infozip.seconds + flushed.seconds);
    state.counters["rss_vs_unzip"] = ours.peakMiB / infozip.peakMiB;
}
BENCHMARK(zipUnpackOverAFolder)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// A project package of 20,000 entries as a library's project holds them: 16,000 textures of 4 to
// 16 KiB, 2,000 clip files of 32 KiB and 2,000 thumbnails of 2 KiB, stored, in four folders.
constexpr int PACKAGE_TEXTURES = 16000;
constexpr int PACKAGE_CLIPS = 2000;
constexpr int PACKAGE_THUMBNAILS = 2000;

const std::filesystem::path& packageArchive() {
    // Built on the first call and kept for the later ones, so both package benchmarks unpack the
    // same archive.
    static const std::filesystem::path archive = [] {
        const std::filesystem::path folder = workFolder() / "Package" / "C0FFEE00-0000-4000-8000-000000000001";
        const Bytes texture = noise(16 << 10, 11), clip = noise(32 << 10, 12), thumbnail = noise(2 << 10, 13);
        for (int i = 0; i < PACKAGE_TEXTURES; ++i) {
            // Sizes cycle through 4 + i % 13 KiB: 4 KiB for i = 0, 16 KiB for i = 12, then 4 KiB
            // again for i = 13. The longest piece is the whole 16 KiB buffer, so raising the
            // modulus without enlarging the buffer would read past its end.
            const Bytes piece(texture.begin(), texture.begin() + std::ptrdiff_t((4 << 10) + (i % 13) * 1024));
            writeFile(folder / "Textures" / numbered("T", i), piece);
        }
        for (int i = 0; i < PACKAGE_CLIPS; ++i) writeFile(folder / "Animations" / (numbered("A", i) + ".fmanim"), clip);
        for (int i = 0; i < PACKAGE_THUMBNAILS; ++i) writeFile(folder / "Thumbnails" / numbered("P", i), thumbnail);
        // One file more, on top of the 16,000 + 2,000 + 2,000 counted above.
        writeFile(folder / "data", clip);
        const std::filesystem::path zipped = workFolder() / "package.zip";
        // A static initialiser has no benchmark state to report an error to, so a failed packing
        // ends the process.
        if (!Zip::zip(folder, zipped, true, nullptr)) std::abort();
        // The source files are no longer needed once packed; later callers use just the archive.
        std::filesystem::remove_all(workFolder() / "Package");
        return zipped;
    }();
    return archive;
}

// Ours beside `unzip -q` then `sync -f` of its folder, both run in children; on one core, the
// children pinned to the first CPU this process may use.
void packageUnpack(benchmark::State& state, bool oneCore) {
    const std::filesystem::path work = workFolder();
    // The first call builds the package, which is slow; doing it here keeps that out of the timed
    // loop.
    const std::filesystem::path archive = packageArchive();
    const std::optional<int> cpu = oneCore ? std::optional<int>(firstAllowedCpu()) : std::nullopt;
    // Runs a command in the work folder, through taskset when a CPU was chosen, so that unzip and
    // its flush are held to the same core as our unpack.
    const auto pinned = [&](std::vector<std::string> argv) { return command(work, onCpu(cpu, std::move(argv))); };
    ChildRun ours, unzip, sync;
    for (auto _ : state) {
        for (const char* out : {"package-ours", "package-unzip"}) std::filesystem::remove_all(work / out);
        ::sync();
        ours = inChild([&] { return (!cpu || pinTo(*cpu)) && Zip::unzip(archive, work / "package-ours", nullptr).ok(); });
        ::sync();
        unzip = pinned({"unzip", "-q", archive.string(), "-d", "package-unzip"});
        sync = pinned({"sync", "-f", "package-unzip"});
        if (!ours.ok || !unzip.ok || !sync.ok) state.SkipWithError("an unpacker failed");
        state.SetIterationTime(ours.seconds);
    }
    // The full cost of the peer: unpacking plus bringing its files to disk, which is the fair
    // comparison for an unpack that flushes.
    const double peer = unzip.seconds + sync.seconds;
    state.counters["ours_s"] = ours.seconds;
    state.counters["unzip_s"] = unzip.seconds;
    state.counters["sync_s"] = sync.seconds;
    state.counters["time_vs_unzip_sync"] = ours.seconds / peer;
    state.counters["time_vs_unzip"] = ours.seconds / unzip.seconds;
    state.counters["rss_vs_unzip"] = ours.peakMiB / unzip.peakMiB;
    // Removes the thousands of unpacked files after the last iteration, so they do not burden the
    // benchmarks that follow.
    for (const char* out : {"package-ours", "package-unzip"}) std::filesystem::remove_all(work / out);
}
void packageUnpack20000Entries(benchmark::State& state) { packageUnpack(state, false); }
void packageUnpack20000EntriesOnOneCore(benchmark::State& state) { packageUnpack(state, true); }
BENCHMARK(packageUnpack20000Entries)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(packageUnpack20000EntriesOnOneCore)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Typed 32-bit reads over 64 MiB in memory, and 64 KiB runs, beside memcpy of the same bytes.
void streamReaderReads(benchmark::State& state) {
    const Bytes source = noise(64 << 20, 3);
    StreamReader reader{LittleEndianDataStream(source)};
    // Allocated and zeroed ahead of the loop, so the memcpy bound does not include page faults for
    // the destination.
    Bytes copy(source.size());
    Clock::duration typed{}, runs{}, bound{};
    for (auto _ : state) {
        auto t0 = Clock::now();
        // The previous iteration left the reader at its end, so it is rewound before each of the
        // two passes.
        reader.reset();
        // Adding up the values makes every read count, so the loop cannot be optimised away. The
        // sum may wrap, which is well defined for unsigned numbers. 64 MiB is a multiple of four,
        // so the loop makes 16,777,216 whole reads.
        uint32_t sum = 0;
        for (size_t i = 0; i < source.size(); i += 4) sum += reader.readUI32();
        benchmark::DoNotOptimize(sum);
        auto t1 = Clock::now();
        reader.reset();
        // The pass ends when readData gives nothing more: 64 MiB in runs of 64 KiB is 1,024 runs.
        // Using the size of each run keeps the calls from being dropped.
        size_t total = 0;
        while (auto run = reader.readData(64 << 10)) total += run->size();
        benchmark::DoNotOptimize(total);
        auto t2 = Clock::now();
        std::memcpy(copy.data(), source.data(), source.size());
        benchmark::DoNotOptimize(copy.data());
        auto t3 = Clock::now();
        typed += t1 - t0;
        runs += t2 - t1;
        bound += t3 - t2;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
    // Both counts are in the clock's own unit, so the ratio needs no conversion.
    state.counters["readUI32_vs_memcpy"] = double(typed.count()) / double(bound.count());
    state.counters["readData64K_vs_memcpy"] = double(runs.count()) / double(bound.count());
}
BENCHMARK(streamReaderReads)->Iterations(3)->Unit(benchmark::kMillisecond);

// Writes a temporary file beside the target, flushes it, then renames it over the target, so the
// final name does not appear before the data has been flushed. The temporary file sits in the same
// folder because rename cannot cross file systems.
bool plainWrite(const std::filesystem::path& path, const Bytes& data) {
    const std::string tmp = path.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // A short write counts as failure, and fsync is then skipped. One call is enough for the 256
    // MiB case, as it stays under the nearly 2 GiB that Linux transfers in a single write.
    const bool ok = ::write(fd, data.data(), data.size()) == ssize_t(data.size()) && ::fsync(fd) == 0;
    ::close(fd);
    return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
}

void safeWrites(benchmark::State& state, int files, size_t size) {
    const std::filesystem::path work = workFolder() / "writes";
    const Bytes data = noise(size, 4);
    Clock::duration ours{}, plain{};
    for (auto _ : state) {
        std::filesystem::remove_all(work);
        // plainWrite opens its path directly and needs the folder to exist. The ours folder is not
        // made here, so safeWrite is handed a path whose parent is missing.
        std::filesystem::create_directories(work / "plain");
        const auto t0 = Clock::now();
        for (int i = 0; i < files; ++i)
            if (!FileIO::safeWrite(data, work / "ours" / std::to_string(i))) state.SkipWithError("safeWrite failed");
        const auto t1 = Clock::now();
        for (int i = 0; i < files; ++i)
            if (!plainWrite(work / "plain" / std::to_string(i), data)) state.SkipWithError("plain write failed");
        const auto t2 = Clock::now();
        ours += t1 - t0;
        plain += t2 - t1;
    }
    std::filesystem::remove_all(work);
    state.SetItemsProcessed(int64_t(state.iterations()) * files);
    // Time per iteration, covering all the files of that iteration and not a single one: for the
    // small files it is the time of 10,000 writes.
    state.counters["ours_ms"] = std::chrono::duration<double, std::milli>(ours).count() / double(state.iterations());
    state.counters["plain_ms"] = std::chrono::duration<double, std::milli>(plain).count() / double(state.iterations());
    state.counters["time_vs_plain"] = double(ours.count()) / double(plain.count());
}
void safeWriteSmallFiles(benchmark::State& state) { safeWrites(state, 10000, 1024); }
void safeWriteLargeFile(benchmark::State& state) { safeWrites(state, 1, size_t(256) << 20); }
BENCHMARK(safeWriteSmallFiles)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(safeWriteLargeFile)->Iterations(2)->Unit(benchmark::kMillisecond);

// 1,000 files of 16 KiB of every kind the sniffer knows, their kinds found by both.
void sniffing(benchmark::State& state) {
    // Heads containing zero bytes are built with an explicit length, because a string made from a
    // bare literal would end at the first zero. The literal before ftypisom is split in two since
    // the f would otherwise be read as another hex digit of the escape.
    const std::vector<std::string> heads = {
        "\x89PNG\r\n\x1A\n", "\xFF\xD8\xFF\xE0", "GIF89a", std::string("\0\0\0\x18" "ftypisom", 12), "ID3\x03",
        "OggS", "%PDF-1.4\n", "8BPS", std::string("RIFF\0\0\0\0WAVE", 12), "fLaC", std::string("II*\0", 4)};
    std::vector<Bytes> files;
    std::mt19937 random(5);
    for (int i = 0; i < 1000; ++i) {
        Bytes f = noise(16 << 10, uint32_t(i));
        // Eleven heads and JSON make a cycle of twelve: i = 0 to 10 take a head and i = 11 is
        // JSON, which gives 83 JSON files among the 1,000.
        if (i % 12 == 11) {
            // The noise is replaced completely here, since JSON has no signature to paste over it.
            // The spaces bring the text to 16,015 bytes, close to the 16,384 of the other files,
            // and put its closing brackets at the far end.
            const std::string json = "{\"frames\": [" + std::string(16000, ' ') + "1]}";
            f.assign(reinterpret_cast<const std::byte*>(json.data()), reinterpret_cast<const std::byte*>(json.data()) + json.size());
        } else {
            const std::string& head = heads[size_t(i % 12) % heads.size()];
            std::memcpy(f.data(), head.data(), head.size());
        }
        files.push_back(std::move(f));
    }
    // Opening the cookie and loading the default database happen before the loop, so libmagic is
    // timed on recognition alone.
    magic_t cookie = magic_open(MAGIC_MIME_TYPE);
    if (!cookie || magic_load(cookie, nullptr) != 0) state.SkipWithError("no libmagic database");
    Clock::duration ours{}, theirs{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const Bytes& f : files) benchmark::DoNotOptimize(mime::sniff(f, std::nullopt));
        const auto t1 = Clock::now();
        // The returned text belongs to the cookie and is replaced by the next call. It is not
        // copied here, so the peer is not charged for a string of its own.
        for (const Bytes& f : files) benchmark::DoNotOptimize(magic_buffer(cookie, f.data(), f.size()));
        const auto t2 = Clock::now();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    if (cookie) magic_close(cookie);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(files.size()));
    state.counters["time_vs_libmagic"] = double(ours.count()) / double(theirs.count());
}
BENCHMARK(sniffing)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
