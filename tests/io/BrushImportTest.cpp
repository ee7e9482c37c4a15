// Files that join a real brush library on disk through the import's entry point: brush and
// collection packages (built here, hostile ones by python3's zipfile), brush packs and pictures
// as brush textures; written brushes read back by python3's json, stored textures by identify.
#include "engine/brush/BrushManager.hpp"
#include "engine/brush/BrushPackage.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/Serialization.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/storage/Zip.hpp"
#include "platform/image/GreyImage.hpp"
#include "platform/image/Image.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/DefaultBrushes.hpp"
#include "tests/io/ABRTestPacks.hpp"
#include "tests/testkit/EngineTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"

#include <gtest/gtest.h>

#include <set>

namespace pemlark {
namespace {

namespace fs = std::filesystem;

// Builds brush packages, brush packs and pictures in a scratch work folder, imports them into a
// library loaded with the default brushes and compares the library's lists and files before and
// after. Good input must show up both in the library and as documents that python3 or identify can
// read; refused, failed or cancelled input must leave both exactly as they were. Packages are
// staged as a folder, zipped, then imported, and the refused variants are derived from that same
// staged folder. Most tests use the import's entry point; those that replace the target folders or
// check error messages call the package reader directly.
void writeBytes(const fs::path& path, std::span<const std::byte> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
void writeJson(const fs::path& path, const json::Value& value) { writeBytes(path, *Serialization::toBytes(value)); }

// A uniform picture of one byte per pixel, so its size and value are fully set by the arguments.
std::vector<std::byte> greyPNG(int64_t width, int64_t height, uint8_t value) {
    return *image::encodeGreyPNG(image::GreyImage{width, height, std::vector<uint8_t>(size_t(width * height), value)});
}

// Every file below the folder, relative, with its size.
std::set<std::string> filesBelow(const fs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    // A folder not made yet gives an empty set, so a listing can be taken before anything was
    // written there.
    if (!fs::exists(root, ec)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec))
        if (entry.is_regular_file())
            out.insert(entry.path().lexically_relative(root).string() + " " + std::to_string(entry.file_size()));
    // Each entry ends in the file's size, so comparing two listings also shows a file whose length
    // changed.
    return out;
}

// The flag says that the completion ran. It is kept apart from the other two, since waiting on the
// result or the error alone would miss a completion that set neither.
struct Outcome {
    bool reported = false;
    std::optional<ImportResult> result;
    std::optional<Error> error;
};

class BrushImportTest : public test::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The default brushes supply the built-in tip and grain that the staged package refers to.
        test::loadDefaultBrushes(*engine->brushManager());
        fs::create_directories(work());
    }
    fs::path work() const { return test::engineTestRoot() / "work"; }

    Outcome importFile(const fs::path& url, ImportOptions options = {}, std::shared_ptr<Progress> progress = nullptr) {
        // A caller passes its own progress only to cancel; all other imports get a fresh one.
        if (!progress) progress = std::make_shared<Progress>();
        Outcome outcome;
        ::testing::internal::CaptureStdout();
        // The callback writes to a local by reference, so the queue is drained before this method
        // returns.
        Import::importFile(url, engine, nullptr, nullptr, options, progress,
                           [&](std::optional<ImportResult> result, std::optional<Error> error) {
                               outcome.reported = true;
                               outcome.result = std::move(result);
                               outcome.error = error;
                           });
        EXPECT_TRUE(testkit::drainUntil([&] { return outcome.reported; }));
        (void)::testing::internal::GetCapturedStdout();
        return outcome;
    }

    // A package folder of the layout under work()/name/<folder>: a collection of two brushes (the
    // second with a dual brush) naming a new texture and the built-in round tip.
    fs::path stagePackage(const std::string& name, const std::string& folder = "pkg.collection") {
        const fs::path root = work() / name / folder;
        // Clears what an earlier call staged under the same name, so that no old file is zipped
        // along.
        fs::remove_all(work() / name);
        // The first id is the shape texture and the second the grain. The shape is new to the
        // library while the grain is built in and has no copy in the package.
        BrushSettings settings{GUID("pkg.texture"), GUID(std::string(BrushManager::fallbackGrainTexture))};
        settings.name = "Packaged";
        settings.spacing = 0.3f;
        // Both textures are built in, so the dual brush adds nothing to the texture list.
        BrushSettings dual{GUID(std::string(BrushManager::fallbackShapeTexture)),
                           GUID(std::string(BrushManager::fallbackGrainTexture))};
        BrushSettingsContainer one(GUID("pkg.brush.one"), settings, std::nullopt);
        // Changing the name after the first container was built gives two brushes with equal
        // textures and spacing but different names.
        settings.name = "Dual";
        BrushSettingsContainer two(GUID("pkg.brush.two"), settings, dual);
        writeJson(root / "Brushes" / "pkg.brush.one", one.toJson());
        writeJson(root / "Brushes" / "pkg.brush.two", two.toJson());
        // The id is pkg.collection whatever the folder is called, so a caller can stage a folder
        // whose name differs from the collection's id.
        BrushCollection collection(GUID(folder == "pkg.collection" ? folder : "pkg.collection"), "Packaged set",
                                   {one.handle(), two.handle()});
        writeJson(root / "data", collection.toJson());
        BrushLibrary library;
        library.textures.push_back(BrushTexture{GUID("pkg.texture"), "Dots", BrushTextureType::shape, Resolution{4, 2}});
        // Uses the id of the built-in round tip with another name and size. An import that
        // overwrote the library's own entry would be noticed by both.
        library.textures.push_back(BrushTexture{GUID(std::string(BrushManager::fallbackShapeTexture)), "Not ours",
                                                BrushTextureType::shape, Resolution{3, 3}});
        writeJson(root / "lib", library.toJson());
        // The picture's 4 x 2 must agree with the resolution listed for it; the "wrong size" case
        // breaks just this match.
        writeBytes(root / "Textures" / "pkg.texture", greyPNG(4, 2, 128));
        // A 3 x 3 picture under the built-in tip's id, to show whether the import replaces the
        // library's file.
        writeBytes(root / "Textures" / BrushManager::fallbackShapeTexture, greyPNG(3, 3, 9));
        return root;
    }
    fs::path zipped(const fs::path& folder, const std::string& file) {
        const fs::path out = work() / file;
        EXPECT_TRUE(Zip::zip(folder, out, true, nullptr).ok());
        return out;
    }
    // python3 over every written brush document of the collection: "<name> <has dual> <id>" each.
    std::string brushesAsPython(const GUID& collection) {
        // The arguments are the library root, the collection id and the reset folder. A fourth
        // column, after the id check, tells whether a reset copy of the brush exists. A document
        // that is missing or not valid json makes python3 fail, and with it the status check.
        const std::string script =
            "import sys,json,os\n"
            "d=json.load(open(os.path.join(sys.argv[1],'Collections',sys.argv[2])))\n"
            "for i in d['brushes']:\n"
            "  b=json.load(open(os.path.join(sys.argv[1],'Brushes',i)))\n"
            "  print(b['name'], 'dualBrushSettings' in b, b['id']==i, os.path.exists(os.path.join(sys.argv[3],i)))\n";
        std::string out;
        const fs::path root = BrushManager::rootBrushesDir();
        EXPECT_EQ(test::runShell("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted(root.string()) + " " +
                                     test::shellQuoted(collection.text()) + " " +
                                     test::shellQuoted(BrushManager::resetDir().string()),
                                 &out),
                  0)
            << out;
        return out;
    }
    std::set<std::string> libraryFiles() const {
        std::set<std::string> out = filesBelow(BrushManager::rootBrushesDir());
        // The prefix keeps a reset copy apart from a library file with the same relative path and
        // size, which would otherwise merge into one set entry.
        for (const std::string& f : filesBelow(BrushManager::resetDir())) out.insert("reset/" + f);
        return out;
    }
    // Nothing of a read is left in the scratch folder, which may stay, empty.
    static bool scratchIsEmpty() {
        std::error_code error;
        // The overloads with an error code report a missing folder as a value instead of throwing.
        return !fs::exists(BrushManager::tempImportDir(), error) || fs::is_empty(BrushManager::tempImportDir(), error);
    }
};

TEST_F(BrushImportTest, ACollectionImportedTwiceGivesTwoCollectionsWithTheirOwnBrushes) {
    const fs::path file = zipped(stagePackage("set"), "Set.fmbrushes");
    const fs::path roundFile = BrushManager::texturesDir() / (std::string(BrushManager::fallbackShapeTexture) + ".png");
    // The round tip's bytes and entry are taken first, because the package brings its own texture
    // under the same id.
    const auto roundBytes = FileIO::readFile(roundFile);
    const BrushLibrary before = engine->brushManager()->brushLibrary();
    const GUID round{std::string(BrushManager::fallbackShapeTexture)};
    const std::optional<BrushTexture> roundEntry = engine->brushManager()->getBrushTexture(round, std::nullopt);
    ASSERT_TRUE(roundEntry);

    const Outcome first = importFile(file);
    ASSERT_FALSE(first.error);
    ASSERT_TRUE(first.result && first.result->id);
    // The id is still free at the first import, so the package's own is kept; the second import
    // finds it taken and gets another.
    EXPECT_EQ(first.result->id->text(), "pkg.collection");
    const Outcome second = importFile(file);
    ASSERT_FALSE(second.error);
    ASSERT_TRUE(second.result && second.result->id);
    EXPECT_NE(*second.result->id, *first.result->id);

    const BrushLibrary after = engine->brushManager()->brushLibrary();
    ASSERT_EQ(after.collections.size(), before.collections.size() + 2);
    // Two imports add two collections at the end, so the first of them is second to last.
    EXPECT_EQ(after.collections[after.collections.size() - 2].id(), *first.result->id) << "packages go last";
    EXPECT_EQ(after.collections.back().id(), *second.result->id);
    // The new texture once; the library's own round tip kept, file and entry.
    EXPECT_EQ(after.textures.size(), before.textures.size() + 1);
    EXPECT_EQ(after.textures.back().id.text(), "pkg.texture");
    EXPECT_EQ(after.textures.back().resolution, (Resolution{4, 2}));
    EXPECT_EQ(FileIO::readFile(roundFile), roundBytes);
    EXPECT_EQ(engine->brushManager()->getBrushTexture(round, std::nullopt), roundEntry);

    // The columns are name, dual brush, id equal to the file name, and reset copy present. Only
    // the second brush has a dual one.
    EXPECT_EQ(brushesAsPython(*first.result->id), "Packaged False True True\nDual True True True\n");
    EXPECT_EQ(brushesAsPython(*second.result->id), "Packaged False True True\nDual True True True\n");

    // The second copy's brushes have fresh ids and the same settings, dual brush included.
    ResourceManager& resources = *engine->resourceManager();
    std::vector<std::vector<BrushSettingsHandle>> lists;
    for (const GUID& id : {*first.result->id, *second.result->id}) {
        const auto collection = resources.getAndCapture(std::make_shared<BrushCollectionHandle>(id), false);
        ASSERT_TRUE(collection);
        EXPECT_EQ(collection->name().value(), "Packaged set");
        // The handles are copied out before the release, so the list does not depend on the
        // collection staying captured.
        lists.push_back(collection->brushes().value());
        resources.release(collection);
    }
    ASSERT_EQ(lists[0].size(), 2u);
    ASSERT_EQ(lists[1].size(), 2u);
    // The first import also keeps the brush ids and their order, which lets the loop below pair
    // the two lists by index.
    EXPECT_EQ(lists[0][1].id().text(), "pkg.brush.two");
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(lists[0][i], lists[1][i]);
        const auto a = resources.getAndCapture(std::make_shared<BrushSettingsHandle>(lists[0][i]), false);
        const auto b = resources.getAndCapture(std::make_shared<BrushSettingsHandle>(lists[1][i]), false);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->settingsValue(), b->settingsValue());
        EXPECT_EQ(a->dualBrushSettingsValue(), b->dualBrushSettingsValue());
        resources.release(a);
        resources.release(b);
    }
    EXPECT_TRUE(scratchIsEmpty()) << "the read's scratch folder is gone";

    // One brush's package: a collection of its own, named as the one inside.
    const Outcome single = importFile(zipped(stagePackage("one", "any folder name"), "One.fmbrush"));
    ASSERT_FALSE(single.error);
    ASSERT_TRUE(single.result && single.result->id);
    EXPECT_EQ(engine->brushManager()->brushLibrary().collections.back().id(), *single.result->id);
}

TEST_F(BrushImportTest, HostilePackagesAreRefusedWithNothingWrittenOrListed) {
    const fs::path base = stagePackage("base");
    // python3 zipfile: argv[1] the package folder, argv[2] the archive, argv[3] the case.
    const std::string script = R"PY(
import sys, os, zipfile, json
src, out, case = sys.argv[1], sys.argv[2], sys.argv[3]
z = zipfile.ZipFile(out, 'w')
def add(name, data):
    z.writestr(name, data)
def tree(top):
    for dirpath, _, files in os.walk(src):
        for f in files:
            p = os.path.join(dirpath, f)
            add(top + '/' + os.path.relpath(p, src), open(p, 'rb').read())
if case == 'dotdot':
    tree('pkg'); add('../escaped', b'x')
elif case == 'absolute':
    tree('pkg'); add(os.path.join(os.path.dirname(out), 'absolute-escaped'), b'x')
elif case == 'two folders':
    tree('pkg'); tree('other')
elif case == 'link':
    for dirpath, _, files in os.walk(src):
        for f in files:
            p = os.path.join(dirpath, f)
            if f != 'lib': add('pkg/' + os.path.relpath(p, src), open(p, 'rb').read())
    info = zipfile.ZipInfo('pkg/Textures/link'); info.external_attr = (0o120777 << 16)
    z.writestr(info, os.path.join(src, 'Textures', 'pkg.texture'))
    lib = json.load(open(os.path.join(src, 'lib')))
    entry = dict(lib['textures'][0]); entry['id'] = 'link'; lib['textures'].append(entry)
    add('pkg/lib', json.dumps(lib))
elif case == 'wrong size':
    lib = json.load(open(os.path.join(src, 'lib'))); lib['textures'][0]['rs']['w'] = 3
    for dirpath, _, files in os.walk(src):
        for f in files:
            p = os.path.join(dirpath, f)
            if f != 'lib': add('pkg/' + os.path.relpath(p, src), open(p, 'rb').read())
    add('pkg/lib', json.dumps(lib))
elif case in ('brush id', 'texture id', 'collection id'):
    for dirpath, _, files in os.walk(src):
        for f in files:
            p = os.path.join(dirpath, f)
            if f not in ('data', 'lib'): add('pkg/' + os.path.relpath(p, src), open(p, 'rb').read())
    data = json.load(open(os.path.join(src, 'data'))); lib = json.load(open(os.path.join(src, 'lib')))
    if case == 'brush id': data['brushes'][0] = '../../../outside'
    if case == 'texture id': lib['textures'][0]['id'] = 'Textures/../../pkg.texture'
    if case == 'collection id': data['id'] = '..'
    add('pkg/data', json.dumps(data)); add('pkg/lib', json.dumps(lib))
elif case == 'no brushes folder':
    for dirpath, _, files in os.walk(src):
        for f in files:
            p = os.path.join(dirpath, f)
            if 'Brushes' not in p: add('pkg/' + os.path.relpath(p, src), open(p, 'rb').read())
elif case == 'bomb':
    tree('pkg')
    z.writestr(zipfile.ZipInfo('pkg/bomb'), b'\0' * (64 << 20), compress_type=zipfile.ZIP_DEFLATED)
elif case == 'not json':
    tree('pkg'); add('pkg/data', b'{"v": 1, "id": ')
z.close()
if case == 'bomb':
    # The central directory claims 16 GiB for the entry.
    b = bytearray(open(out, 'rb').read()); i = b.rfind(b'PK\x01\x02')
    b[i + 24:i + 28] = (0xFFFFFFFF).to_bytes(4, 'little'); open(out, 'wb').write(bytes(b))
)PY";
    struct Case {
        // Serves both as the trace label and as the script's third argument, so it must match a
        // case name there exactly.
        const char* what;
        ErrorCode error;
    };
    // Entries that point outside the folder fail as io, an excessive size as pastLimit, and
    // archives that unpack but hold wrong contents as unsupportedFileType.
    const Case cases[] = {
        {"dotdot", ErrorCode::io},
        {"absolute", ErrorCode::io},
        {"two folders", ErrorCode::unsupportedFileType},
        {"link", ErrorCode::unsupportedFileType},
        {"wrong size", ErrorCode::unsupportedFileType},
        {"brush id", ErrorCode::unsupportedFileType},
        {"texture id", ErrorCode::unsupportedFileType},
        {"collection id", ErrorCode::unsupportedFileType},
        {"no brushes folder", ErrorCode::unsupportedFileType},
        {"bomb", ErrorCode::pastLimit},
        {"not json", ErrorCode::unsupportedFileType},
    };
    const BrushLibrary before = engine->brushManager()->brushLibrary();
    // Taken once before the loop, so a leftover from any case also fails the cases after it.
    const std::set<std::string> filesBefore = libraryFiles();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = work() / "hostile.fmbrushes";
        // Makes sure that a case never imports the archive of the one before.
        fs::remove(archive);
        std::string out;
        ASSERT_EQ(test::runShell("python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted(base.string()) + " " +
                                     test::shellQuoted(archive.string()) + " " + test::shellQuoted(c.what),
                                 &out),
                  0)
            << out;
        const Outcome outcome = importFile(archive);
        EXPECT_FALSE(outcome.result);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code, c.error);
        EXPECT_EQ(engine->brushManager()->brushLibrary(), before);
        EXPECT_EQ(libraryFiles(), filesBefore);
        EXPECT_FALSE(fs::exists(work() / "escaped"));
        // The script builds this absolute name from the archive's own folder, so an entry written
        // as named would land here.
        EXPECT_FALSE(fs::exists(work() / "absolute-escaped"));
        EXPECT_TRUE(scratchIsEmpty());
    }
    // Not an archive at all, and a missing file.
    abrtest::writeFile(work() / "text.fmbrush", {'h', 'i'});
    // Two plain letters under a package extension fail as io, the same code as a file that is
    // missing.
    EXPECT_EQ(codeOf(importFile(work() / "text.fmbrush").error), ErrorCode::io);
    EXPECT_EQ(codeOf(importFile(work() / "gone.fmbrushes").error), ErrorCode::io);
    EXPECT_EQ(libraryFiles(), filesBefore);
}

TEST_F(BrushImportTest, AFailedWriteOrACancelLeavesNoFileAndListsNothing) {
    const fs::path file = zipped(stagePackage("set"), "Set.fmbrushes");
    const fs::path blocked = work() / "blocked";
    // A regular file, so no folder can be created beneath it, whichever of the four targets is
    // moved there.
    abrtest::writeFile(blocked, {1});
    const BrushLibrary before = engine->brushManager()->brushLibrary();
    const std::set<std::string> filesBefore = libraryFiles();
    for (const char* which : {"brushes", "collections", "textures", "reset"}) {
        SCOPED_TRACE(which);
        // Starts from the real folders on each pass, so exactly one target fails and the other
        // three can be written. Files that reached those three must be gone again for the listing
        // to match.
        BrushPackage::Folders folders = BrushPackage::Folders::ofLibrary();
        if (std::string(which) == "brushes") folders.brushes = blocked / "Brushes";
        if (std::string(which) == "collections") folders.collections = blocked / "Collections";
        if (std::string(which) == "textures") folders.textures = blocked / "Textures";
        if (std::string(which) == "reset") folders.reset = blocked / "Reset";
        ::testing::internal::CaptureStdout();
        // The reader is called directly because the folders are a parameter of it and not of the
        // import.
        const auto read = BrushPackage::read(file, engine->brushManager()->sharedLibrary()->brushLibrary, {}, folders,
                                             nullptr);
        (void)::testing::internal::GetCapturedStdout();
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, ErrorCode::writeFailed);
        EXPECT_EQ(engine->brushManager()->brushLibrary(), before);
        EXPECT_EQ(libraryFiles(), filesBefore);
    }
    // A cancel while unpacking is reported as one, with nothing changed.
    auto cancelled = std::make_shared<Progress>();
    // Cancelled before the import begins, so the outcome does not depend on timing.
    cancelled->cancel();
    EXPECT_EQ(codeOf(importFile(file, {}, cancelled).error), ErrorCode::cancelled);
    EXPECT_EQ(engine->brushManager()->brushLibrary(), before);
    EXPECT_EQ(libraryFiles(), filesBefore);
}

// Each refusal of a package says why by its code, and names the package it could not read.
TEST_F(BrushImportTest, ARefusedPackageCarriesItsCodeAndItsFile) {
    const fs::path good = zipped(stagePackage("set"), "Set.fmbrushes");
    // A valid archive whose only content is a readme, so unpacking succeeds and the layout check
    // has to refuse it.
    const fs::path noLayout = work() / "plain";
    fs::create_directories(noLayout);
    abrtest::writeFile(noLayout / "readme", {'h', 'i'});
    const fs::path notAPackage = zipped(noLayout, "Plain.fmbrushes");
    const fs::path text = work() / "text.fmbrush";
    abrtest::writeFile(text, {'h', 'i'});
    auto cancelled = std::make_shared<Progress>();
    cancelled->cancel();
    struct Case {
        const char* label;
        fs::path file;
        // Not owned: the shared pointer above keeps the cancelled progress alive through the loop,
        // and null means that none is passed.
        Progress* progress;
        ErrorCode code;
    };
    const Case cases[] = {
        {"a missing file", work() / "gone.fmbrushes", nullptr, ErrorCode::io},
        {"not an archive", text, nullptr, ErrorCode::io},
        {"an archive of another layout", notAPackage, nullptr, ErrorCode::unsupportedFileType},
        {"a cancel while unpacking", good, cancelled.get(), ErrorCode::cancelled},
    };
    const BrushLibrary before = engine->brushManager()->brushLibrary();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<GUID> read = BrushPackage::read(c.file, engine->brushManager()->sharedLibrary()->brushLibrary, {},
                                                     BrushPackage::Folders::ofLibrary(), c.progress);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code, c.code);
        // A cancel says nothing about the file, so only the other errors must name it.
        if (c.code != ErrorCode::cancelled) {
            EXPECT_NE(read.error().message.find(c.file.string()), std::string::npos) << read.error().message;
        }
        EXPECT_EQ(engine->brushManager()->brushLibrary(), before);
    }
}

// The brush-package fuzz target's kept inputs reach the accepting path: written by python3's
// zipfile, with folder entries of their own.
TEST_F(BrushImportTest, TheFuzzSeedsAreAcceptedPackages) {
    // Two steps up from this source file's folder entry lead to the tests folder, so the seeds are
    // read from the source tree and not from the build.
    const fs::path seeds = fs::path(__FILE__).parent_path().parent_path() / "fixtures" / "fuzz" / "brush_package";
    for (const char* seed : {"seed-empty.fmbrushes", "seed-texture.fmbrushes"}) {
        SCOPED_TRACE(seed);
        const Outcome outcome = importFile(seeds / seed);
        EXPECT_FALSE(outcome.error);
        ASSERT_TRUE(outcome.result && outcome.result->id);
    }
    // Accepting the archive is not enough: the texture listed in the second seed must have reached
    // the library.
    EXPECT_TRUE(engine->brushManager()->getBrushTexture(GUID("seed.texture"), std::nullopt));
}

TEST_F(BrushImportTest, BrushPacksReportTheirCollectionOrTheirError) {
    using namespace abrtest;
    // Twenty zero bytes under the pack extension: readable as a file, but refused as a type.
    writeFile(work() / "short.abr", Bytes(20, 0));
    // The preset names its tip by the sample's id "t", so the two blocks together give one
    // complete brush.
    const Bytes good = pack({block("samp", tip("t", 9)), block("desc", presets({{"Inked", "t", std::nullopt}}))});
    // The capital extension and the space in the name are part of the test, as the type must still
    // be recognised.
    writeFile(work() / "Good Pack.ABR", good);
    writeFile(work() / "tips.abr", pack({block("samp", tip("t", 9))}));

    const Outcome shortFile = importFile(work() / "short.abr");
    EXPECT_FALSE(shortFile.result) << "the error drops the result";
    EXPECT_EQ(codeOf(shortFile.error), ErrorCode::unsupportedFileType);

    const Outcome imported = importFile(work() / "Good Pack.ABR");
    ASSERT_FALSE(imported.error);
    ASSERT_TRUE(imported.result && imported.result->id);
    // Packs go to the front of the list, while packages are added at its end.
    EXPECT_EQ(engine->brushManager()->brushLibrary().collections.front().id(), *imported.result->id);

    const Outcome tipsOnly = importFile(work() / "tips.abr");
    EXPECT_FALSE(tipsOnly.error);
    ASSERT_TRUE(tipsOnly.result);
    // Tips without presets make no brush and so no collection; the import succeeds with a result
    // that has no id.
    EXPECT_FALSE(tipsOnly.result->id);

    const BrushLibrary before = engine->brushManager()->brushLibrary();
    auto cancelled = std::make_shared<Progress>();
    cancelled->cancel();
    // The same pack was accepted above, so the cancel is the only reason for this error.
    EXPECT_EQ(codeOf(importFile(work() / "Good Pack.ABR", {}, cancelled).error), ErrorCode::cancelled);
    EXPECT_EQ(engine->brushManager()->brushLibrary(), before);
    EXPECT_EQ(codeOf(importFile(work() / "missing.abr").error), ErrorCode::io);
}

TEST_F(BrushImportTest, PicturesBecomeGreyBrushTexturesOfTheKindAsked) {
    image::Image photo;
    photo.width = 2048;
    photo.height = 1024;
    // Four bytes per pixel, all at 255, make an opaque white picture.
    photo.pixels.assign(size_t(2048 * 1024 * 4), std::byte{0xFF});
    writeBytes(work() / "photo.png", *image::encodePNG(photo));
    // The eight signature bytes are genuine and the rest is filler, so the file looks like a PNG
    // by its start but cannot be decoded.
    std::string broken = "\x89PNG\r\n\x1a\n";
    broken += std::string(64, '\x01');
    abrtest::writeFile(work() / "broken.png", abrtest::Bytes(broken.begin(), broken.end()));

    ImportOptions options;
    options.importImageAsBrushTexture = true;
    // Imported before a kind is set in the options, so the shape expected below is the default.
    const Outcome shape = importFile(work() / "photo.png", options);
    options.brushTextureType = BrushTextureType::grain;
    const Outcome grain = importFile(work() / "photo.png", options);
    ASSERT_FALSE(shape.error);
    ASSERT_FALSE(grain.error);
    ASSERT_TRUE(shape.result && shape.result->id && grain.result && grain.result->id);
    // Importing the same picture twice gives two textures with ids of their own, not one shared
    // entry.
    EXPECT_NE(*shape.result->id, *grain.result->id);
    const auto first = engine->brushManager()->getBrushTexture(*shape.result->id, std::nullopt);
    const auto second = engine->brushManager()->getBrushTexture(*grain.result->id, std::nullopt);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->type, BrushTextureType::shape);
    EXPECT_EQ(second->type, BrushTextureType::grain);
    EXPECT_EQ(first->name, "photo");
    // The longer side comes down from 2048 to 1024, and the other is halved with it from 1024 to
    // 512.
    EXPECT_EQ(first->resolution, (Resolution{1024, 512}));
    std::string out;
    const fs::path stored = BrushManager::texturesDir() / (shape.result->id->text() + ".png");
    ASSERT_EQ(test::runShell("identify -format '%wx%h %[channels] %z' " + test::shellQuoted(stored.string()), &out), 0)
        << out;
    // The RGBA source must be stored with a single grey channel of 8 bits.
    EXPECT_EQ(out, "1024x512 gray 8");

    const BrushLibrary before = engine->brushManager()->brushLibrary();
    EXPECT_EQ(codeOf(importFile(work() / "broken.png", options).error), ErrorCode::unsupportedFileType);
    // The failed picture must not leave an entry behind, even though the options asked for a
    // texture.
    EXPECT_EQ(engine->brushManager()->brushLibrary(), before);
}

}  // namespace
}  // namespace pemlark
