// Imports of packages and brush packs beside the tools a user would otherwise turn to, on the same
// files: a project file of 200 MiB into the library, under its own id and as a copy, and one of
// 200 MiB of layers' textures merged into the open project, each beside `unzip -q` of the same
// archive then `cp -r` of what it unpacked; a brush package of a 100-brush
// collection read into a library beside `unzip -q`; a brush pack of 100 run-length 2500² tips with
// 100 presets into the brush library beside the run-length decoding of its tips alone, and that
// decoding beside a memcpy of its output. The documents, data, cache and temporary folders are
// redirected into a temporary folder first; times are taken in turn in each round, ratios are
// medians of the rounds' ratios.
#include "BigPackage.hpp"
#include "BrushCollections.hpp"
#include "ChildProcess.hpp"
#include "Rounds.hpp"
#include "UserFolders.hpp"

#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushPackage.hpp"
#include "engine/brush/BrushSettingsContainer.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ProjectConfig.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/io/import/ABRImport.hpp"
#include "engine/io/import/ABRSamples.hpp"
#include "engine/io/import/ProjectFileImport.hpp"
#include "engine/io/psd/PSDWriter.hpp"
#include "engine/model/clip/AnimationClip.hpp"
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/pixel/PixelLayer.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/root/Engine.hpp"
#include "engine/storage/ProjectLibrary.hpp"
#include "engine/storage/ProjectManager.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/storage/StreamReader.hpp"
#include "engine/storage/Zip.hpp"
#include "platform/json/Json.hpp"
#include "tests/io/ABRTestPacks.hpp"
#include "tests/testkit/TestShell.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

// The folder is made on the first call and shared by every later one, which main makes before a
// benchmark runs. The benchmarks put files of fixed names in it, such as "unzipped" and "copied",
// so each round has to remove what it unpacked.
const std::filesystem::path& benchRoot() {
    static const std::filesystem::path root = bench::temporaryRoot("pemlark-import-packages-bench");
    return root;
}

// Paths go into a shell command line below, so a space or quote in the temporary folder's path
// must not split the command.
std::string quoted(const std::filesystem::path& path) { return test::shellQuoted(path.string()); }

// A shell is needed for commands joined by &&: the two run as one child, so the single time of the
// run covers both, and cp is not started when unzip fails.
bench::ChildRun shell(const std::string& command) { return bench::command(benchRoot(), {"sh", "-c", command}); }

// ---- a 200 MiB project file into the library --------------------------------------------------

constexpr int PACKAGE_TEXTURES = 50;
// 4 << 20 is 4,194,304 bytes; fifty of them make 209,715,200, so the file_MB counter, which
// divides by 1e6, shows about 210 and not 200.
constexpr size_t PACKAGE_TEXTURE_BYTES = 4 << 20;  // 50 × 4 MiB

// A saved library project whose package holds 200 MiB of texture files of random bytes, zipped
// as the app zips a project file; the project is then deleted from the library. The file and the
// project's id.
std::optional<std::pair<std::filesystem::path, GUID>> bigProjectFile(ProjectManager& library,
                                                                     ProjectLibraryServices& services) {
    // The order of the steps matters: the save puts the project's own files beside the textures,
    // the zip then reads the finished folder, and only after that may the project be deleted, as
    // its folder is the source of the archive.
    const std::shared_ptr<Project> project =
        bench::createBigPackageProject(library.library(), services, PACKAGE_TEXTURES, PACKAGE_TEXTURE_BYTES);
    const std::filesystem::path package = ProjectPaths::projectFolderPath(project->id());
    if (!ProjectSaves::save(*project, services)) return std::nullopt;
    const std::filesystem::path file = benchRoot() / "Big.fmproj";
    if (!Zip::zip(package, file, false, nullptr).ok()) return std::nullopt;
    // With the project gone, its id is free in the library again, so the first import of the file
    // can keep that id. Its id is still read from the project object, which outlives the deletion
    // here.
    library.library().deleteProject(project->id());
    return std::pair{file, project->id()};
}

// Both cases run the same rounds and differ only in whether the library holds the file's id when
// the import starts. Making the file and the holder is setup and is not timed.
void projectFileIntoLibrary(benchmark::State& state, bool asCopy) {
    const std::shared_ptr<Engine> engine = Engine::make();
    ProjectManager& library = *engine->projectManager();
    const auto made = bigProjectFile(library, engine->projectLibraryServices());
    if (!made) return state.SkipWithError("cannot make the project file");
    // A pointer into the optional, valid as long as made lives, which is to the end of the
    // function.
    const std::filesystem::path* file = &made->first;
    // The copy case: the library already holds a project of the file's id.
    std::optional<GUID> holder;
    if (asCopy) {
        // The id is free at this point, so this untimed import takes it and stays in the library
        // through all the rounds. Each timed import then finds the id in use and has to make a
        // copy under another one.
        const auto first = importProjectFile(library, *file, nullptr);
        if (!first) return state.SkipWithError(first.error().message.c_str());
        holder = *first;
    }
    const std::filesystem::path unpacked = benchRoot() / "unzipped";
    const std::filesystem::path copied = benchRoot() / "copied";
    bench::Rounds rounds(1);
    for (auto _ : state) {
        // The result and the message leave the timed lambda through these two, because the
        // benchmark can be skipped only from the function itself. An empty imported means that
        // failure holds the reason.
        std::optional<GUID> imported;
        std::string failure;
        rounds.work.push_back(bench::secondsOnce([&] {
            auto id = importProjectFile(library, *file, nullptr);
            if (id) imported = *id;
            else failure = id.error().message;
        }));
        if (!imported) return state.SkipWithError(failure.c_str());
        // Equal truth values mean the wrong case was timed. Keeping the id: asCopy is false and
        // the ids are equal, so false == true lets the round pass. As a copy: asCopy is true and
        // the ids differ, so true == false passes too.
        if (asCopy == (*imported == made->second)) return state.SkipWithError("the import took the wrong branch");
        // Puts the library back as the round found it: the file's id is free again in the first
        // case, and in the copy case only the holder remains. Without this the second round of the
        // first case would time a copy.
        library.library().deleteProject(*imported);
        // The peer runs after the import in the same round, so that a slow spell of the disk tends
        // to touch both sides of the ratio.
        const bench::ChildRun peer = shell("unzip -q " + quoted(*file) + " -d " + quoted(unpacked) + " && cp -r " +
                                           quoted(unpacked) + " " + quoted(copied));
        std::error_code ec;
        // Both folders must be gone before the next round: unzip would ask about files that exist,
        // and cp -r into an existing folder would put the tree inside it. The removal is outside
        // both times, comes before the check so that a failed peer leaves nothing behind, and does
        // not throw, as it is given an error code.
        std::filesystem::remove_all(unpacked, ec);
        std::filesystem::remove_all(copied, ec);
        if (!peer.ok) return state.SkipWithError("unzip -q and cp -r failed");
        rounds.peers[0].push_back(peer.seconds);
        // Manual time makes this the benchmark's reported time, so it is the import alone, without
        // the deletion or the peer.
        state.SetIterationTime(rounds.work.back());
    }
    // The holder was needed by every round, so it is deleted only after the last.
    if (holder) library.library().deleteProject(*holder);
    state.counters["file_MB"] = double(std::filesystem::file_size(*file)) / 1e6;
    bench::countMilliseconds(state, rounds, "import_ms", "unzip_cp_ms", "import_vs_unzip_cp");
}

void projectFileKeepingItsId(benchmark::State& state) { projectFileIntoLibrary(state, false); }
// A fixed count keeps the library from calling the function again with growing counts to fill its
// minimum time, which would make the 200 MiB file anew on each call.
BENCHMARK(projectFileKeepingItsId)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void projectFileAsACopy(benchmark::State& state) { projectFileIntoLibrary(state, true); }
BENCHMARK(projectFileAsACopy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- a 200 MiB project file merged into the open project ------------------------------------

constexpr int64_t MERGED_TEXTURE_SIDE = 1024;  // 4 MiB of BGRA each

// A saved library project whose first scene holds PACKAGE_TEXTURES pixel layers, each on a texture
// file of 4 MiB of random bytes (a merge copies the textures that layers own), zipped as the app
// zips a project file; the project is then closed and deleted from the library.
std::optional<std::filesystem::path> bigMergedProjectFile(Engine& engine, ProjectManager& library,
                                                          ProjectLibraryServices& services) {
    // The open project is filled in memory and on disk side by side: each layer is added to the
    // scene, its texture to the resources, and the texture's bytes to the file that the resources'
    // id leads to. The save must come after all of them.
    const std::shared_ptr<Project> project = library.library().createProject(
        ProjectConfig{"Layers", {1920, 1080}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
        std::nullopt, true, services);
    library.library().openProject(project, services);
    // The layers go into the clip object that the engine's manager gives for the project's first
    // scene. A project without scenes would make at(0) throw.
    const std::shared_ptr<AnimationClip> scene = engine.animationClips()->get(project->scenes().at(0), project->id());
    if (!scene) return std::nullopt;
    // A fixed seed gives the same bytes on every run, so the archives of two runs can be compared;
    // random bytes also leave the zip nearly nothing to compress.
    std::mt19937_64 random(11);
    // 4,194,304 / 8 = 524,288 words, one buffer refilled for each texture.
    std::vector<uint64_t> bytes(PACKAGE_TEXTURE_BYTES / sizeof(uint64_t));
    for (int i = 0; i < PACKAGE_TEXTURES; ++i) {
        auto layer = std::make_shared<PixelLayer>(GUID());
        // A layer is entered in three places: the scene's layers, the order kept in the scene's
        // data, and the marks of added layers. All three use the same id.
        scene->layers.add(layer);
        scene->data.animationLayerOrder.push_back(layer->id());
        scene->markLayerAsAdded(layer->id());
        // The handle's size and format must agree with the file written below: 1024 × 1024 pixels
        // of 4 bytes are 4,194,304 bytes, just PACKAGE_TEXTURE_BYTES. A change of the side needs a
        // change of that constant.
        const SharedTexture shared{
            TextureHandle(GUID(), {MERGED_TEXTURE_SIDE, MERGED_TEXTURE_SIDE}, TexturePixelFormat::bgra8),
            IntRect{0, 0, MERGED_TEXTURE_SIDE, MERGED_TEXTURE_SIDE}};
        // Registers the layer as the texture's owner. The merge takes textures by their owners, so
        // a file without this entry would not be among the fifty that the benchmark counts.
        project->resources()->addSharedOwner(shared, std::nullopt, layer->owner());
        const std::filesystem::path file = ProjectPaths::pathForTexture(shared.id(), project->id());
        std::filesystem::create_directories(file.parent_path());
        // New words for each texture, as the generator runs on, so no two of the files are alike.
        for (uint64_t& word : bytes) word = random();
        // The stream is a temporary that is closed at the end of the statement, so the bytes have
        // left its buffer before the project is saved and zipped.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(PACKAGE_TEXTURE_BYTES));
    }
    if (!ProjectSaves::save(*project, services)) return std::nullopt;
    const std::filesystem::path file = benchRoot() / "Layers.fmproj";
    if (!Zip::zip(ProjectPaths::projectFolderPath(project->id()), file, false, nullptr).ok()) return std::nullopt;
    // The project was opened above, so it is closed before its files are deleted; the archive in
    // benchRoot is all that stays.
    library.library().closeProject(*project, services);
    library.library().deleteProject(project->id());
    return file;
}

// The merge as the import does it: unpacked into its scratch folder, merged, the scratch removed.
void projectFileMergedIntoTheOpenProject(benchmark::State& state) {
    // One engine serves the making of the file and all rounds. Only the project that receives the
    // merge is new in each round.
    const std::shared_ptr<Engine> engine = Engine::make();
    ProjectManager& library = *engine->projectManager();
    ProjectLibraryServices& services = engine->projectLibraryServices();
    const auto file = bigMergedProjectFile(*engine, library, services);
    if (!file) return state.SkipWithError("cannot make the project file");
    const std::filesystem::path unpacked = benchRoot() / "unzipped";
    const std::filesystem::path copied = benchRoot() / "copied";
    bench::Rounds rounds(1);
    for (auto _ : state) {
        // A fresh open project each round, so that every merge writes into the same state.
        const std::shared_ptr<Project> open = library.library().createProject(
            ProjectConfig{"Open", {1920, 1080}, 24, SmartSetupWorkflow::traditional, TexturePixelFormat::bgra8},
            std::nullopt, true, services);
        library.library().openProject(open, services);
        // The count is taken as a difference, so textures that a new project may already have do
        // not spoil the check below.
        const size_t texturesBefore = open->resources()->textures.value().size();
        std::string failure;
        // The unpacked package is local to the lambda, so its destruction falls inside the time,
        // as the cost of an import includes clearing its scratch folder.
        rounds.work.push_back(bench::secondsOnce([&] {
            auto package = ProjectPackage::unpack(*file, nullptr);
            if (!package) {
                failure = package.error().message;
                return;
            }
            // There are three outcomes: an error, a success that carries a message, and a success
            // without one. The first two both fill failure, so only a merge with nothing to report
            // counts.
            const auto merged = mergeProjectPackage(**package, *open, std::nullopt);
            if (!merged) failure = merged.error().message;
            else if (*merged) failure = **merged;
        }));
        // Read before the project is closed and deleted, as the count comes from the open
        // project's resources.
        const size_t texturesAdded = open->resources()->textures.value().size() - texturesBefore;
        // Closing and deleting come before the checks, so that a failed round leaves no project
        // behind either.
        library.library().closeProject(*open, services);
        library.library().deleteProject(open->id());
        if (!failure.empty()) return state.SkipWithError(failure.c_str());
        // A merge that skipped textures would look fast, so all 50 have to arrive for the time to
        // count.
        if (texturesAdded != size_t(PACKAGE_TEXTURES)) return state.SkipWithError("the merge left textures out");
        const bench::ChildRun peer = shell("unzip -q " + quoted(*file) + " -d " + quoted(unpacked) + " && cp -r " +
                                           quoted(unpacked) + " " + quoted(copied));
        std::error_code ec;
        std::filesystem::remove_all(unpacked, ec);
        std::filesystem::remove_all(copied, ec);
        if (!peer.ok) return state.SkipWithError("unzip -q and cp -r failed");
        rounds.peers[0].push_back(peer.seconds);
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["file_MB"] = double(std::filesystem::file_size(*file)) / 1e6;
    bench::countMilliseconds(state, rounds, "merge_ms", "unzip_cp_ms", "merge_vs_unzip_cp");
}
BENCHMARK(projectFileMergedIntoTheOpenProject)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- a brush package of 100 brushes ----------------------------------------------------------

constexpr int PACKAGED_BRUSHES = 100;
const GUID PACKAGED_COLLECTION("BENCH-IMPORTED-COLLECTION");


// The collection of writeCollectionToPackage exported as a brush package; none on a failure.
std::optional<std::filesystem::path> collectionPackage() {
    // The default resources and the collection must be on disk before the engine below loads its
    // brushes, as load is what brings the collection within reach of the resource manager.
    BrushManager::copyDefaultBrushResourcesToDisk();
    if (!bench::writeBrushCollection(PACKAGED_COLLECTION, "BENCH-IMPORTED-BRUSH-", PACKAGED_BRUSHES)) return std::nullopt;
    const std::shared_ptr<Engine> engine = Engine::make();
    engine->brushManager()->load();
    const std::shared_ptr<ResourceManager> resources = engine->resourceManager();
    // The capture is held until the package is written and is given back by the release near the
    // end, since the source refers to the collection all that time.
    const auto collection =
        resources->getAndCapture(std::make_shared<BrushCollectionHandle>(PACKAGED_COLLECTION), false);
    if (!collection || collection->isPlaceholder()) return std::nullopt;
    BrushPackage::Source source;
    source.collection = collection;
    // The package writer asks for brushes one at a time through this. Null stands for a brush that
    // is not there, and a placeholder counts as such, but it has been captured and so is released
    // first.
    source.brush = [resources](const BrushSettingsHandle& handle) -> std::shared_ptr<const BrushSettingsContainer> {
        const auto brush = resources->getAndCapture(std::make_shared<BrushSettingsHandle>(handle), false);
        if (!brush) return nullptr;
        if (brush->isPlaceholder()) {
            resources->release(*brush);
            return nullptr;
        }
        // A second shared pointer to the same brush whose deleter gives the capture back. The
        // brush stays captured for as long as the writer keeps the pointer, and the deleter's own
        // copies of brush and resources keep both alive until it runs.
        return {brush.get(), [resources, brush](const BrushSettingsContainer*) { resources->release(*brush); }};
    };
    const std::shared_ptr<BrushManager> brushes = engine->brushManager();
    // The lambda holds the manager by a shared pointer of its own, so the source does not depend
    // on the local variable.
    source.texture = [brushes](const GUID& id) { return brushes->getBrushTexture(id, std::nullopt); };
    source.texturesDir = BrushManager::texturesDir();
    const std::filesystem::path exports = benchRoot() / "exports";
    std::filesystem::create_directories(exports);
    const std::filesystem::path package =
        exports / ("Bench Brushes." + std::string(BrushPackage::brushCollectionPackageExtension));
    const Status written = BrushPackage::write(source, exports, package);
    // Released before the status is looked at, so that the failed and the successful export both
    // give the capture back.
    resources->release(*collection);
    if (!written) return std::nullopt;
    return package;
}

void brushPackageBesideUnzip(benchmark::State& state) {
    const std::optional<std::filesystem::path> package = collectionPackage();
    if (!package) return state.SkipWithError("cannot export the collection");
    // The package is read into folders of its own, apart from those the engine loaded from, so the
    // brushes being imported are not already there.
    const std::filesystem::path into = benchRoot() / "brush-library";
    const BrushPackage::Folders folders{into / "Brushes", into / "Collections", into / "Textures", into / "Reset",
                                        into / "BrushImport"};
    const std::filesystem::path unpacked = benchRoot() / "brushes-unzipped";
    bench::Rounds rounds(1);
    for (auto _ : state) {
        std::error_code ec;
        // Each round starts from an absent folder and an empty library object. Otherwise later
        // rounds would meet the brushes of the round before and time a different case.
        std::filesystem::remove_all(into, ec);
        Atomic<BrushLibrary> library;
        bool ok = false;
        rounds.work.push_back(bench::secondsOnce([&] {
            ok = BrushPackage::read(*package, library, {}, folders, nullptr).ok();
        }));
        // Success alone is not enough: the package holds one collection, so exactly one must have
        // reached the library.
        if (!ok || library.value().collections.size() != 1) return state.SkipWithError("the package was refused");
        // A single command needs no shell, so the peer's time has no shell start in it and the
        // paths need no quoting.
        const bench::ChildRun peer = bench::command(benchRoot(), {"unzip", "-q", package->string(), "-d", unpacked.string()});
        std::filesystem::remove_all(unpacked, ec);
        if (!peer.ok) return state.SkipWithError("unzip -q failed");
        rounds.peers[0].push_back(peer.seconds);
        state.SetIterationTime(rounds.work.back());
    }
    state.counters["brushes"] = PACKAGED_BRUSHES;
    state.counters["package_kib"] = double(std::filesystem::file_size(*package)) / 1024;
    bench::countMilliseconds(state, rounds, "read_ms", "unzip_ms", "read_vs_unzip");
}
BENCHMARK(brushPackageBesideUnzip)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- a brush pack of 100 run-length tips -----------------------------------------------------

constexpr int PACK_TIPS = 100;
// One tip is 2500 × 2500 = 6,250,000 samples of one byte, so the 100 tips decode to 625 MB.
constexpr int64_t TIP_SIDE = 2500;

using abrtest::Bytes;

// A soft disc of grey, as a pack's round tips look: long runs with a ramp at the rim.
Bytes discSamples() {
    Bytes samples(size_t(TIP_SIDE * TIP_SIDE));
    // The centre is 1250 and the radius 1125, so the disc leaves a border of zeros of 125 pixels
    // at its nearest to each side, and the corners are long zero runs.
    const double centre = double(TIP_SIDE) / 2, radius = double(TIP_SIDE) * 0.45;
    for (int64_t y = 0; y < TIP_SIDE; ++y)
        for (int64_t x = 0; x < TIP_SIDE; ++x) {
            // The half added to x and y measures from the middle of a pixel, which makes the disc
            // symmetric about the centre.
            const double d = std::hypot(double(x) + 0.5 - centre, double(y) + 0.5 - centre);
            // The ramp is the outer 40 pixels of the radius. At d = 1085 or less v is 1 and the
            // sample 255; at d = 1105 it is 20 / 40 = 0.5, and 127.5 rounds to 128; from d = 1125
            // on it is 0.
            const double v = std::clamp((radius - d) / 40.0, 0.0, 1.0);
            samples[size_t(y * TIP_SIDE + x)] = uint8_t(std::lround(v * 255));
        }
    return samples;
}

// PackBits rows as packs write them: the row byte counts (UInt16 each), then the rows.
Bytes packBitsRows(const Bytes& samples) {
    // Counts and rows are gathered apart because every count comes before the first row, while a
    // row's count is known only once it is encoded.
    Bytes counts, rows;
    for (int64_t y = 0; y < TIP_SIDE; ++y) {
        BigEndianDataStream row;
        psd::encodeRLERow(row, samples.data() + y * TIP_SIDE, TIP_SIDE, 1);
        // Two bytes are enough: even a row without runs grows by about one byte in 128, so 2500
        // samples stay near 2,520 bytes, far below 65,535.
        abrtest::put(counts, row.data.size(), 2);
        for (const std::byte b : row.data) rows.push_back(uint8_t(b));
    }
    // The result is 2 × 2500 = 5,000 bytes of counts and then the rows. The decoding benchmark
    // splits it again at that offset.
    counts.insert(counts.end(), rows.begin(), rows.end());
    return counts;
}

// A run-length 8-bit tip record of sub-version 1.
Bytes runLengthTip(const std::string& id, const Bytes& encoded) {
    Bytes body;
    // The id is led by its length in one byte, so it may have at most 255 characters;
    // "bench-tip-99" has 12.
    body.push_back(uint8_t(id.size()));
    abrtest::text(body, id);
    body.resize(body.size() + 10, 0);
    // The bounds as four values of four bytes, 0, 0, 2500, 2500. The encoded rows must be of just
    // this width and height.
    for (const int64_t v : {int64_t(0), int64_t(0), TIP_SIDE, TIP_SIDE}) abrtest::put(body, uint64_t(v), 4);
    // The depth, 8 bits a sample, in two bytes; the byte after it marks the rows as run-length
    // encoded.
    abrtest::put(body, 8, 2);
    body.push_back(1);
    body.insert(body.end(), encoded.begin(), encoded.end());
    return abrtest::record(body);
}

// Each reader gets its own copy of the bytes, so one pack can be read again in every round from
// its start.
StreamReader readerOfPack(const Bytes& bytes) {
    std::vector<std::byte> data(bytes.size());
    std::memcpy(data.data(), bytes.data(), bytes.size());
    return StreamReader(BigEndianDataStream(std::move(data)));
}

void brushPackBesideDecoding(benchmark::State& state) {
    BrushManager::copyDefaultBrushResourcesToDisk();
    const std::shared_ptr<Engine> engine = Engine::make();
    engine->brushManager()->load();
    const Bytes samples = discSamples();
    // The disc is encoded once and all tips share the result; they differ in their ids alone. The
    // samples are kept to check the decoding against.
    const Bytes encoded = packBitsRows(samples);
    std::vector<Bytes> tips;
    std::vector<abrtest::Preset> presets;
    for (int i = 0; i < PACK_TIPS; ++i) {
        // The tip and its preset carry the same id, which is how the preset finds its tip in the
        // pack.
        const std::string id = "bench-tip-" + std::to_string(i);
        tips.push_back(runLengthTip(id, encoded));
        presets.push_back({"Tip " + std::to_string(i), id, std::nullopt});
    }
    const Bytes pack =
        abrtest::pack({abrtest::block("samp", abrtest::concat(tips)), abrtest::block("desc", abrtest::presets(presets))});
    // The decoding alone reads the same rows of each tip: the counts, then the runs.
    std::vector<uint16_t> rowCounts(static_cast<size_t>(TIP_SIDE));
    // The counts are big-endian: the bytes 1 and 4 give 1 << 8 | 4 = 260.
    for (size_t y = 0; y < rowCounts.size(); ++y) rowCounts[y] = uint16_t(encoded[2 * y] << 8 | encoded[2 * y + 1]);
    // Skips the 5,000 bytes of counts, so this holds the runs alone and its size is the length
    // that the decoder is given.
    const Bytes rows(encoded.begin() + long(2 * TIP_SIDE), encoded.end());
    std::vector<uint8_t> decoded(samples.size()), copied(samples.size());

    bench::Rounds rounds(1);
    std::vector<double> decodeSeconds, memcpySeconds;
    for (auto _ : state) {
        // The pack is copied into its reader before the clock starts, so the import's time has
        // only the reading of it.
        StreamReader reader = readerOfPack(pack);
        abr::PackImport result;
        rounds.work.push_back(bench::secondsOnce([&] {
            result = abr::importBrushPack(reader, "Bench.abr",
                                          {*engine->brushManager(), *engine->resourceManager(), *engine->renderer(),
                                           BrushManager::texturesDir()},
                                          nullptr);
        }));
        if (result.error || !result.collection) return state.SkipWithError("the pack was refused");
        bool ok = true;
        decodeSeconds.push_back(bench::secondsOnce([&] {
            for (int i = 0; i < PACK_TIPS && ok; ++i) {
                // This copy is inside the time, unlike the one for the import, so the decoding's
                // time includes copying the compressed rows once for each tip.
                StreamReader rowReader = readerOfPack(rows);
                abr::PackBitsOutput output{decoded, 0, 1, 1};
                // The decoder returns something that tests true on an error, so the negation means
                // success, and the loop stops at the first failure.
                ok = !abr::decodePackBitsRows(rowReader, int64_t(rows.size()), rowCounts, output);
            }
        }));
        // All tips decode into one buffer, so the comparison sees the last tip's output; as the
        // tips' rows are the same, it stands for the others.
        if (!ok || decoded != samples) return state.SkipWithError("the decoding failed");
        memcpySeconds.push_back(bench::secondsOnce([&] {
            for (int i = 0; i < PACK_TIPS; ++i) {
                // The same amount of output as the decoding, 100 times 6,250,000 bytes, with no
                // decoding work.
                std::memcpy(copied.data(), decoded.data(), decoded.size());
                // Nothing reads the copies, so without this the compiler could drop them and the
                // memcpy time would mean nothing.
                benchmark::DoNotOptimize(copied.data());
            }
        }));
        // The decoding is peer 0, so ratio(0) below is the import against the decoding. The memcpy
        // is compared with the decoding only and is kept in its own list.
        rounds.peers[0].push_back(decodeSeconds.back());
        state.SetIterationTime(rounds.work.back());
    }
    std::vector<double> decodeVsMemcpy;
    // Each ratio is taken within a round and the median after that. Both lists have one entry for
    // each finished round, so the index fits both.
    for (size_t i = 0; i < decodeSeconds.size(); ++i) decodeVsMemcpy.push_back(decodeSeconds[i] / memcpySeconds[i]);
    state.counters["pack_MB"] = double(pack.size()) / 1e6;
    state.counters["import_ms"] = rounds.workSeconds() * 1e3;
    state.counters["decode_ms"] = rounds.peerSeconds(0) * 1e3;
    state.counters["memcpy_ms"] = bench::median(memcpySeconds) * 1e3;
    state.counters["import_vs_decode"] = rounds.ratio(0);
    state.counters["decode_vs_memcpy"] = bench::median(decodeVsMemcpy);
}
BENCHMARK(brushPackBesideDecoding)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pemlark

// The root is created here, as an argument, before the runner starts; its folders must be
// redirected before an engine is made, or the benchmarks would work on the user's own library.
int main(int argc, char** argv) { return pemlark::bench::runBenchmarksInUserFolders(argc, argv, pemlark::benchRoot()); }
