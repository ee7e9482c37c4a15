// Brush packages checked from outside: python3 reads the archive with zipfile and every document
// in it with json.
#include "engine/brush/BrushManager.hpp"
#include "engine/core/FileIO.hpp"
#include "engine/io/export/BrushExport.hpp"
#include "engine/io/export/ExportFiles.hpp"
#include "tests/io/ExportTestSupport.hpp"

#include <gtest/gtest.h>

#include <future>

namespace pemlark::exporttest {
namespace {

class BrushExportTest : public ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        ::testing::internal::CaptureStdout();
        BrushManager::copyDefaultBrushResourcesToDisk();
        engine->brushManager()->load();
        (void)::testing::internal::GetCapturedStdout();
    }

    // The completion's result; it runs once, on the export queue (or at once).
    template <class Start>
    ExportResult awaitCompletion(Start&& start) {
        auto promise = std::make_shared<std::promise<ExportResult>>();
        std::future<ExportResult> done = promise->get_future();
        start([promise](ExportResult result) { promise->set_value(std::move(result)); });
        return done.get();
    }

    // python3 over the archive: the collection folder's documents as json, the texture list of
    // "lib" against the images present; prints "<brush ids> | <texture ids> | <all textures there>".
    std::string summary(const std::filesystem::path& archive, const std::string& collection) {
        const std::string script =
            "import sys,json,zipfile\n"
            "z=zipfile.ZipFile(sys.argv[1]); r=sys.argv[2]+'/'\n"
            "assert z.testzip() is None\n"
            "names=z.namelist(); assert all(n.startswith(r) for n in names)\n"
            "d=json.loads(z.read(r+'data')); l=json.loads(z.read(r+'lib'))\n"
            "b=[json.loads(z.read(r+'Brushes/'+i))['id'] for i in d['brushes']]\n"
            "t=[e['id'] for e in l['textures']]\n"
            "print(len(b), len(set(t))==len(t), all((r+'Textures/'+i) in names for i in t), len(t)>0)\n";
        const Shell run = shell("python3 -c " + quoted(std::filesystem::path(script)) + " " + quoted(archive) + " " +
                                quoted(std::filesystem::path(collection)));
        EXPECT_EQ(run.status, 0) << run.output;
        return run.output;
    }
};

TEST_F(BrushExportTest, ACollectionPackagesEveryBrushWithEachTextureOnce) {
    const GUID collection("pemlark.brushes.painting");
    const ExportResult result = awaitCompletion([&](BrushExportCompletion done) {
        exportBrushCollection(collection, std::nullopt, engine->brushManager(), engine->resourceManager(), std::move(done));
    });
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->extension(), ".fmbrushes");
    // Named after the collection's shown name, not its localisation key.
    EXPECT_EQ(result->string().find("resources.brush_collection"), std::string::npos) << *result;
    const std::string printed = summary(*result, collection.text());
    EXPECT_NE(printed.find(" True True True"), std::string::npos) << printed;
    EXPECT_NE(printed.substr(0, printed.find(' ')), "0") << printed;
}

TEST_F(BrushExportTest, OneBrushPackagesItAloneInItsCollection) {
    const GUID brush("pemlark.brush.basic_round");
    const ExportResult result = awaitCompletion([&](BrushExportCompletion done) {
        exportBrush(brush, engine->brushManager(), engine->resourceManager(), std::move(done));
    });
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result->extension(), ".fmbrush");
    const std::optional<BrushCollectionHandle> holder =
        engine->brushManager()->findCollectionOfBrush(BrushSettingsHandle(brush), *engine->resourceManager());
    ASSERT_TRUE(holder);
    EXPECT_EQ(summary(*result, holder->id().text()), "1 True True True\n");
}

// Names past what a file name holds: the package is named by the name's start, cut at a whole
// character, its extension kept, within what the exports folder takes.
TEST_F(BrushExportTest, ALongNameIsCutToFitWithItsExtension) {
    std::string threeBytes;
    for (int i = 0; i < 90; ++i) threeBytes += "\xE3\x81\x82";
    const GUID collection("pemlark.brushes.painting");
    const GUID brush("pemlark.brush.basic_round");
    const size_t limit = FileIO::fileNameLimit(exportsDirectory());
    ASSERT_TRUE(engine->brushManager()->renameCollection(collection, std::string(300, 'c'), *engine->resourceManager()));
    ASSERT_TRUE(engine->brushManager()->renameBrush(brush, threeBytes, *engine->resourceManager()));
    const ExportResult whole = awaitCompletion([&](BrushExportCompletion done) {
        exportBrushCollection(collection, std::nullopt, engine->brushManager(), engine->resourceManager(), std::move(done));
    });
    ASSERT_TRUE(whole) << whole.error().message;
    EXPECT_EQ(whole->filename().string(), std::string(limit - 10, 'c') + ".fmbrushes");
    const ExportResult one = awaitCompletion([&](BrushExportCompletion done) {
        exportBrush(brush, engine->brushManager(), engine->resourceManager(), std::move(done));
    });
    ASSERT_TRUE(one) << one.error().message;
    const size_t characters = (limit - std::string(".fmbrush").size()) / 3;
    EXPECT_EQ(one->filename().string(), threeBytes.substr(0, characters * 3) + ".fmbrush");
    EXPECT_EQ(summary(*one, collection.text()), "1 True True True\n");
}

TEST_F(BrushExportTest, ABrushInNoCollectionIsAnUnknownErrorAtOnce) {
    bool called = false;
    ExportResult got{std::filesystem::path()};
    exportBrush(GUID("no.such.brush"), engine->brushManager(), engine->resourceManager(), [&](ExportResult result) {
        called = true;
        got = std::move(result);
    });
    ASSERT_TRUE(called) << "on the caller's thread, before returning";
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().code, ErrorCode::general);
    // A collection that cannot be loaded: unknown as well, from the export queue, with no archive.
    const ExportResult missing = awaitCompletion([&](BrushExportCompletion done) {
        exportBrushCollection(GUID("no.such.collection"), std::nullopt, engine->brushManager(), engine->resourceManager(),
                              std::move(done));
    });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ErrorCode::general);
}

}  // namespace
}  // namespace pemlark::exporttest
