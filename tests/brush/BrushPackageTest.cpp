/*
 * Writes brush packages from a small library and reads them back with outside tools: unzip tests
 * the archive, and python3 opens its entries and JSON. PackageLibrary keeps brushes and textures
 * in maps and image files in a temporary folder, and its source method turns them into the lookups
 * that BrushPackage::write is given. The tests then compare what pythonOver prints with the
 * expected names, ids and order. The failing cases check that no output is left behind. Both tools
 * must be installed where the tests run.
 */
#include "engine/brush/BrushPackage.hpp"

#include "platform/json/Json.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestJson.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <map>

namespace pemlark::brush_package_test {
namespace {

namespace fs = std::filesystem;

// A small library: brushes and texture entries by id, PNG files in a folder.
struct PackageLibrary {
    testing::TempDirectory dir;
    // Keyed by the id's text, which source looks up through GUID::text(), so a GUID has to give
    // its string back unchanged, even one such as ../../B.
    std::map<std::string, std::shared_ptr<BrushSettingsContainer>> brushes;
    std::map<std::string, BrushTexture> textures;

    fs::path texturesDir() const { return dir.path() / "Textures"; }
    fs::path staging() const { return dir.path() / "Exports"; }

    void addTexture(const std::string& id, BrushTextureType type) {
        // The image text contains the id, so a package holding the wrong texture's bytes would not
        // compare equal. The bytes after the first are plain text: the tests compare them and
        // decode no picture.
        textures[id] = BrushTexture{GUID(id), id + " image", type, Resolution{8, 8}};
        dir.write("Textures/" + id + ".png", "\x89PNG image of " + id);
    }
    std::shared_ptr<BrushSettingsContainer> addBrush(const std::string& id, const std::string& shape,
                                                     const std::string& grain) {
        auto brush = std::make_shared<BrushSettingsContainer>(GUID(id), GUID(shape), GUID(grain));
        brush->settings()->update([&](BrushSettings& s) { s.name = "Brush " + id; });
        brushes[id] = brush;
        return brush;
    }

    // The lookups capture this, so the Source must not outlive the library. An unknown id gives
    // null or nullopt instead of an error, and it is up to the write to fail on it, as the failing
    // cases check.
    BrushPackage::Source source(std::shared_ptr<const BrushCollection> collection,
                                std::optional<GUID> only = std::nullopt) const {
        BrushPackage::Source s;
        s.collection = std::move(collection);
        s.onlyBrush = std::move(only);
        s.brush = [this](const BrushSettingsHandle& h) -> std::shared_ptr<const BrushSettingsContainer> {
            auto it = brushes.find(h.id().text());
            return it == brushes.end() ? nullptr : it->second;
        };
        s.texture = [this](const GUID& id) -> std::optional<BrushTexture> {
            auto it = textures.find(id.text());
            return it == textures.end() ? std::nullopt : std::optional(it->second);
        };
        s.texturesDir = texturesDir();
        return s;
    }
};

std::shared_ptr<BrushCollection> collectionOf(const std::string& id, const std::string& name,
                                              std::vector<std::string> brushIds) {
    // The collection holds handles, not brushes, so it can name a brush the library lacks; the
    // unavailable brush case depends on it.
    std::vector<BrushSettingsHandle> handles;
    for (auto& b : brushIds) handles.emplace_back(GUID(b));
    return std::make_shared<BrushCollection>(GUID(id), name, std::move(handles));
}

// Runs a python3 script over the archive, opened as z, with r the collection folder's prefix and
// extra as sys.argv[3]; gives the script's output.
std::string pythonOver(const fs::path& archive, const std::string& prefix, const std::string& body,
                       const std::string& extra = "") {
    std::string output;
    // Under python3 -c, argv[0] is the -c itself, so the archive, the prefix and the extra text
    // are argv 1 to 3. The script holds quotes and newlines, which is why it too goes through
    // shellQuoted.
    const std::string script = "import sys,json,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nr=sys.argv[2]\n" + body;
    const int status = test::runShell("python3 -c " + test::shellQuoted(script) + " " +
                                          test::shellQuoted(archive.string()) + " " + test::shellQuoted(prefix) +
                                          " " + test::shellQuoted(extra),
                                      &output);
    // ASSERT_EQ cannot be used in a function that returns a value, so a failing script is reported
    // here and the caller goes on with its output.
    EXPECT_EQ(status, 0) << output;
    return output;
}

TEST(BrushPackageWriting, CollectionPackagesEachTextureOnceInOrderOfFirstUse) {
    PackageLibrary lib;
    lib.addTexture("shapeA", BrushTextureType::shape);
    lib.addTexture("shapeB", BrushTextureType::shape);
    lib.addTexture("dualShape", BrushTextureType::shape);
    lib.addTexture("paper", BrushTextureType::grain);
    lib.addBrush("B1", "shapeA", "paper");
    // The dual brush shares paper and adds dualShape. First use therefore runs shapeA, paper from
    // B1, then shapeB, dualShape from B2; B3 adds none.
    lib.addBrush("B2", "shapeB", "paper")->setDualBrushSettings(BrushSettings(GUID("dualShape"), GUID("paper")));
    lib.addBrush("B3", "shapeA", "paper");
    const auto collection = collectionOf("C1", "Inks", {"B1", "B2", "B3"});
    const fs::path out = lib.dir.path() / "Inks.fmbrushes";
    const Status written = BrushPackage::write(lib.source(collection), lib.staging(), out);
    ASSERT_TRUE(written) << written.error().message;

    std::string output;
    // unzip -t reads the entries through and compares their checksums, without extracting files.
    ASSERT_EQ(test::runShell("unzip -t " + test::shellQuoted(out.string()), &output), 0) << output;
    // One python3 run: the entries, the documents through json, the images against the library's.
    const std::string checked = pythonOver(
        out, "C1/",
        "print(' '.join(sorted(z.namelist())))\n"
        "d=json.loads(z.read(r+'data'))\n"
        "l=json.loads(z.read(r+'lib'))\n"
        "b=[json.loads(z.read(r+'Brushes/'+i))['name'] for i in d['brushes']]\n"
        "print(d['id'],d['name'],','.join(d['brushes']),l['v'],len(l['collections']),"
        "','.join(t['id'] for t in l['textures']),','.join(b))\n"
        "print(all(z.read(r+'Textures/'+t['id'])==open(sys.argv[3]+'/'+t['id']+'.png','rb').read() for t in l['textures']))\n",
        lib.texturesDir().string());
    // The script sorts the entry names, so the first line says nothing of their order in the
    // archive; the second line keeps the order of the brush and texture lists.
    EXPECT_EQ(checked,
              "C1/Brushes/B1 C1/Brushes/B2 C1/Brushes/B3 C1/Textures/dualShape C1/Textures/paper "
              "C1/Textures/shapeA C1/Textures/shapeB C1/data C1/lib\n"
              "C1 Inks B1,B2,B3 1 0 shapeA,paper,shapeB,dualShape Brush B1,Brush B2,Brush B3\n"
              "True\n");
}

TEST(BrushPackageWriting, OneBrushPackageKeepsItsCollectionsIdAndName) {
    PackageLibrary lib;
    lib.addTexture("round", BrushTextureType::shape);
    lib.addTexture("white", BrushTextureType::grain);
    lib.addTexture("other", BrushTextureType::shape);
    // P1 alone uses the texture other, so a package for P2 must leave out both.
    lib.addBrush("P1", "other", "white");
    lib.addBrush("P2", "round", "white");
    const auto collection = collectionOf("pemlark.brushes.painting", "resources.brush_collection.painting", {"P1", "P2"});
    const fs::path out = lib.dir.path() / "Brush P2.fmbrush";
    ASSERT_TRUE(BrushPackage::write(lib.source(collection, GUID("P2")), lib.staging(), out));
    const std::string data = pythonOver(out, "pemlark.brushes.painting/",
                                        "print(' '.join(sorted(z.namelist())))\n"
                                        "d=json.loads(z.read(r+'data'))\nprint(d['v'],d['id'],d['name'],d['brushes'])\n");
    EXPECT_EQ(data,
              "pemlark.brushes.painting/Brushes/P2 pemlark.brushes.painting/Textures/round "
              "pemlark.brushes.painting/Textures/white pemlark.brushes.painting/data pemlark.brushes.painting/lib\n"
              "1 pemlark.brushes.painting resources.brush_collection.painting ['P2']\n");
    EXPECT_EQ(collection->brushes().value().size(), 2u) << "the library's collection is untouched";
}

TEST(BrushPackageWriting, WritingAgainReplacesThePackage) {
    PackageLibrary lib;
    lib.addTexture("round", BrushTextureType::shape);
    lib.addTexture("white", BrushTextureType::grain);
    lib.addBrush("B1", "round", "white");
    lib.addBrush("B2", "round", "white");
    const fs::path out = lib.dir.path() / "Mine.fmbrushes";
    ASSERT_TRUE(BrushPackage::write(lib.source(collectionOf("C", "Mine", {"B1", "B2"})), lib.staging(), out));
    // B1 is gone from the second collection: adding to the old archive, rather than replacing it,
    // would leave Brushes/B1 in the list.
    ASSERT_TRUE(BrushPackage::write(lib.source(collectionOf("C", "Mine", {"B2"})), lib.staging(), out));
    EXPECT_EQ(pythonOver(out, "C/", "print(' '.join(sorted(z.namelist())))\n"),
              "C/Brushes/B2 C/Textures/round C/Textures/white C/data C/lib\n");
}

TEST(BrushPackageWriting, MissingPartsAndHostileIdsFailTheWrite) {
    struct Case {
        const char* what;
        std::string collectionId;
        std::string brushId;
        std::string shape;
    };
    const Case cases[] = {
        {"unlisted texture", "C", "B", "unlisted"},
        {"unavailable brush", "C", "gone", "round"},
        {"collection id with a separator", "../escape", "B", "round"},
        {"collection id of a parent", "..", "B", "round"},
        {"brush id with a separator", "C", "../../B", "round"},
        {"texture id with a separator", "C", "B", "../round"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PackageLibrary lib;
        lib.addTexture("round", BrushTextureType::shape);
        lib.addTexture("white", BrushTextureType::grain);
        // Listed under its odd key, so the texture separator case fails on the id and not because
        // the lookup finds nothing.
        lib.textures["../round"] = lib.textures["round"];
        if (c.brushId != "gone") lib.addBrush(c.brushId, c.shape, "white");
        const fs::path out = lib.dir.path() / "out.fmbrushes";
        const Status written = BrushPackage::write(lib.source(collectionOf(c.collectionId, "n", {c.brushId})),
                                                   lib.staging(), out);
        EXPECT_FALSE(written);
        // A failed write leaves no archive and nothing at the places the ids point to: joined to
        // Exports, ../escape would land beside it, and ../../B below Exports/C/Brushes would land
        // in Exports itself.
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(lib.dir.path() / "escape"));
        EXPECT_FALSE(fs::exists(lib.dir.path() / "B"));
        EXPECT_FALSE(fs::exists(lib.staging() / "B"));
    }
}

}  // namespace
}  // namespace pemlark::brush_package_test
