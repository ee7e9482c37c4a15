// Whole brush packs into a real brush library on disk: one collection of the presets, tip
// textures, the shared soft round tips of hardness values rendered once each, the fallback to
// the round tip, progress steps, and nothing left after a cancel or a damaged record.
#include "engine/brush/BrushCollection.hpp"
#include "engine/brush/BrushManager.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/ABRHardness.hpp"
#include "engine/io/import/ABRImport.hpp"
#include "engine/storage/StreamReader.hpp"
#include "platform/image/Image.hpp"
#include "tests/testkit/DefaultBrushes.hpp"
#include "tests/io/ABRTestPacks.hpp"
#include "tests/testkit/EngineTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"

#include <gtest/gtest.h>

namespace pemlark::abrtest {
namespace {

class ABRImportTest : public test::EngineFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, as the next line already uses the engine. The default
        // brushes matter to the hardness tests: a hardness tip is rendered only while the library
        // holds its round tip.
        EngineFixture::SetUp();
        test::loadDefaultBrushes(*engine->brushManager());
    }

    abr::PackDestination destination(std::filesystem::path textures = BrushManager::texturesDir()) {
        return {*engine->brushManager(), *engine->resourceManager(), *engine->renderer(), std::move(textures)};
    }
    abr::PackImport import(const Bytes& bytes, const std::string& name, Progress* progress = nullptr,
                           std::optional<abr::PackDestination> to = std::nullopt) {
        StreamReader reader = readerOf(bytes);
        ::testing::internal::CaptureStdout();
        // Standard output is captured around the import and thrown away. Googletest allows one
        // capture at a time, so nothing may return between the start of the capture and its end.
        abr::PackImport result = abr::importBrushPack(reader, name, to ? *to : destination(), progress);
        (void)::testing::internal::GetCapturedStdout();
        return result;
    }
    std::vector<BrushTexture> textures() const { return engine->brushManager()->brushLibrary().textures; }
    std::optional<BrushTexture> texture(const std::string& id) const {
        return engine->brushManager()->getBrushTexture(GUID(id), std::nullopt);
    }
    std::vector<std::shared_ptr<BrushSettingsContainer>> brushesOf(const BrushCollectionHandle& handle) {
        ResourceManager& resources = *engine->resourceManager();
        // What getAndCapture hands out is given back with release, for the collection as for each
        // brush, so a way out added in between must release too.
        const auto collection = resources.getAndCapture(std::make_shared<BrushCollectionHandle>(handle), false);
        EXPECT_TRUE(collection);
        std::vector<std::shared_ptr<BrushSettingsContainer>> out;
        // A fatal assertion cannot be used in a function that returns a value, so a failed lookup
        // is recorded and the function leaves by hand with an empty list.
        if (!collection)
            return out;
        for (const BrushSettingsHandle& brush : collection->brushes().value()) {
            auto held = resources.getAndCapture(std::make_shared<BrushSettingsHandle>(brush), false);
            EXPECT_TRUE(held);
            if (held) {
                // The shared pointer kept in the list holds the object alive after the release, so
                // callers can still read its settings.
                out.push_back(held);
                resources.release(held);
            }
        }
        resources.release(collection);
        return out;
    }
};

const std::string HALF = "pemlark.brush_texture.shape.hardness_0.5";
const std::string NONE = "pemlark.brush_texture.shape.hardness_0.0";

TEST_F(ABRImportTest, PresetsBecomeOneCollectionAndHardnessTipsOneSharedTextureEach) {
    // Each preset gives a name, a tip id and a hardness in percent: 50 leads to the texture for
    // 0.5 and 0 to the one for 0.0. Two presets share 50, so four presets need three textures.
    const Bytes bytes = pack({block("samp", tip("tipA", 200)),
                              block("desc", presets({{"Sampled", "tipA", std::nullopt},
                                                     {"Soft", std::nullopt, 50},
                                                     {"Also soft", std::nullopt, 50},
                                                     {"Softest", std::nullopt, 0}}))});
    const size_t before = textures().size();
    const abr::PackImport imported = import(bytes, "Inks.abr.abr");
    ASSERT_FALSE(imported.error);
    ASSERT_TRUE(imported.collection);
    EXPECT_EQ(engine->brushManager()->brushLibrary().collections.front(), *imported.collection) << "first in the library";
    // One tip texture and two hardness textures.
    EXPECT_EQ(textures().size(), before + 3);

    const auto brushes = brushesOf(*imported.collection);
    ASSERT_EQ(brushes.size(), 4u);
    EXPECT_EQ(brushes[0]->settingsValue().name, "Sampled");
    // The shared ids contain no hyphen, so finding one tells the tip's own id from a hardness id.
    EXPECT_NE(brushes[0]->settingsValue().shapeTexture.text().find('-'), std::string::npos) << "the tip's own texture";
    EXPECT_EQ(brushes[1]->settingsValue().shapeTexture.text(), HALF);
    EXPECT_EQ(brushes[2]->settingsValue().shapeTexture.text(), HALF);
    EXPECT_EQ(brushes[3]->settingsValue().shapeTexture.text(), NONE);

    const auto half = texture(HALF);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->name, "Hardness 0.5");
    EXPECT_EQ(half->type, BrushTextureType::shape);
    EXPECT_EQ(half->resolution, (Resolution{512, 512}));
    ASSERT_TRUE(texture(NONE));

    // The stored pictures as another reader sees them: 512 x 512 8-bit grey, bright in the middle
    // and black in the corner, the softest tip smaller and dimmer at a fixed distance.
    for (const std::string& id : {HALF, NONE}) {
        SCOPED_TRACE(id);
        const auto file = BrushManager::texturesDir() / (id + ".png");
        std::string out;
        // The check runs ImageMagick's identify through the shell, so the PNG is read by code
        // other than the engine's and the tool has to be installed. The format has no line break,
        // which lets the output be compared whole.
        ASSERT_EQ(test::runShell("identify -format '%wx%h %[channels] %z' " + test::shellQuoted(file.string()), &out), 0)
            << out;
        EXPECT_EQ(out, "512x512 gray 8");
    }
    const auto pixel = [](const std::string& id, int x, int y) {
        std::string out;
        const auto file = BrushManager::texturesDir() / (id + ".png");
        // ImageMagick gives channel values from 0 to 1; times 255, plus 0.5 and cut to an integer,
        // they become rounded grey levels, so 0.5 gives 128.
        EXPECT_EQ(test::runShell("convert " + test::shellQuoted(file.string()) + " -format '%[fx:int(255*p{" +
                                     std::to_string(x) + "," + std::to_string(y) + "}.r+0.5)]' info:",
                                 &out),
                  0)
            << out;
        return std::stoi(out);
    };
    EXPECT_GT(pixel(HALF, 256, 256), 200);
    EXPECT_EQ(pixel(HALF, 2, 2), 0);
    EXPECT_GT(pixel(HALF, 256 + 140, 256), pixel(NONE, 256 + 140, 256));
}

TEST_F(ABRImportTest, AnExistingHardnessTextureIsReusedAndTheNameLosesEveryAbr) {
    const Bytes bytes = pack({block("samp", {}), block("desc", presets({{"Soft", std::nullopt, 50}}))});
    const abr::PackImport first = import(bytes, "Soft.abr");
    ASSERT_TRUE(first.collection);
    const auto file = BrushManager::texturesDir() / (HALF + ".png");
    // An unchanged write time shows that the second import did not write the file again; the
    // texture count alone would miss an overwrite.
    const auto written = std::filesystem::last_write_time(file);
    const size_t count = textures().size();
    // The suffix match is case-sensitive: this pack's collection keeps the name Soft.ABR, while
    // the first one becomes Soft.
    const abr::PackImport second = import(bytes, "Soft.ABR");
    ASSERT_TRUE(second.collection);
    EXPECT_NE(*first.collection, *second.collection);
    EXPECT_EQ(textures().size(), count) << "nothing rendered again";
    EXPECT_EQ(std::filesystem::last_write_time(file), written);
    EXPECT_EQ(brushesOf(*second.collection).front()->settingsValue().shapeTexture.text(), HALF);

    ResourceManager& resources = *engine->resourceManager();
    // std::pair turns both literals into const char pointers, so the two elements have one type
    // and can stand in a braced list; the arrays themselves differ in length.
    for (const auto& [handle, name] : {std::pair{*first.collection, "Soft"}, std::pair{*second.collection, "Soft.ABR"}}) {
        const auto collection = resources.getAndCapture(std::make_shared<BrushCollectionHandle>(handle), false);
        ASSERT_TRUE(collection);
        EXPECT_EQ(collection->name().value(), name);
        resources.release(collection);
    }
    // Every .abr goes, not just the last: a.abrb.abr loses two and leaves ab.
    EXPECT_EQ(abr::collectionName("a.abrb.abr"), "ab");
}

TEST_F(ABRImportTest, AHardnessTextureThatCannotBeMadeFallsBackToTheRoundTip) {
    const Bytes bytes = pack({block("samp", {}), block("desc", presets({{"Soft", std::nullopt, 50}}))});
    // A folder that cannot be made: a file stands where its parent should be.
    const auto blocked = test::engineTestRoot() / "blocked";
    writeFile(blocked, {1});
    const abr::PackImport failed = import(bytes, "Soft.abr", nullptr, destination(blocked / "Textures"));
    ASSERT_TRUE(failed.collection);
    EXPECT_FALSE(texture(HALF)) << "no entry without its file";
    EXPECT_EQ(brushesOf(*failed.collection).front()->settingsValue().shapeTexture.text(),
              BrushManager::fallbackShapeTexture);
    std::filesystem::remove(blocked);

    // Without the library's round tip nothing is rendered and the hardness id stays.
    engine->brushManager()->sharedLibrary()->brushLibrary.update([](BrushLibrary& library) {
        // The first import left no entry for this hardness, so the next one cannot reuse a texture
        // and has to deal with the missing round tip.
        std::erase_if(library.textures, [](const BrushTexture& t) { return t.id.text() == BrushManager::fallbackShapeTexture; });
    });
    const abr::PackImport noRound = import(bytes, "Soft.abr");
    ASSERT_TRUE(noRound.collection);
    EXPECT_FALSE(texture(HALF));
    EXPECT_EQ(brushesOf(*noRound.collection).front()->settingsValue().shapeTexture.text(), HALF);
}

TEST_F(ABRImportTest, ProgressCancelAndDamageLeaveNothingBehind) {
    // Three tips and two presets make five steps, each worth 0.2 of the progress.
    const Bytes tips = block("samp", concat({tip("a", 1), tip("b", 2), tip("c", 3)}));
    const Bytes twoPresets = block("desc", presets({{"One", "a", std::nullopt}, {"Two", "b", std::nullopt}}));
    {
        Progress progress;
        // Declared before the subscription and so destroyed after it, since the callback writes
        // into this vector.
        std::vector<float> seen;
        const auto subscription = progress.subscribeGlobalValue([&](const float& v) { seen.push_back(v); });
        const abr::PackImport imported = import(pack({tips, twoPresets}), "Steps.abr", &progress);
        ASSERT_TRUE(imported.collection);
        // Zeros and neighbouring repeats are dropped, so what is left is the distinct steps 0.2,
        // 0.4, 0.6, 0.8 and 1.
        std::erase_if(seen, [](float v) { return v == 0; });
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        ASSERT_EQ(seen.size(), 5u);
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_NEAR(seen[i], 0.2f * float(i + 1), 1e-5f);
    }
    // The snapshot is taken after a successful import, so the failing ones must leave a library
    // that already has imported textures and a collection, not an empty one.
    const BrushLibrary before = engine->brushManager()->brushLibrary();
    const auto filesBefore = std::distance(std::filesystem::directory_iterator(BrushManager::texturesDir()),
                                           std::filesystem::directory_iterator());
    Bytes damaged = concat({tip("a", 1), tip("b", 2)});
    // These four bytes announce a record of 9 bytes, and none follow. The two tips before it are
    // intact, so their textures have to be taken back when the third fails.
    damaged.push_back(0), damaged.push_back(0), damaged.push_back(0), damaged.push_back(9);  // a record cut short
    Progress cancelled;
    cancelled.cancel();
    struct Case {
        const char* what;
        Bytes bytes;
        Progress* progress;
        // A cancel is not an error: it leaves this empty and sets the cancelled flag instead.
        std::optional<ErrorCode> error;
        bool wasCancelled;
    };
    const std::vector<Case> cases = {
        {"cancelled", pack({tips, twoPresets}), &cancelled, std::nullopt, true},
        {"a damaged third tip", pack({block("samp", damaged), twoPresets}), nullptr, ErrorCode::invalid, false},
        {"nothing at all", pack({block("samp", {})}), nullptr, ErrorCode::invalid, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const abr::PackImport imported = import(c.bytes, "Gone.abr", c.progress);
        EXPECT_FALSE(imported.collection);
        EXPECT_EQ(codeOf(imported.error), c.error);
        EXPECT_EQ(imported.cancelled, c.wasCancelled);
        EXPECT_EQ(engine->brushManager()->brushLibrary(), before);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(BrushManager::texturesDir()),
                                std::filesystem::directory_iterator()),
                  filesBefore);
    }
    // Tips without presets: stored, no collection, no error.
    const abr::PackImport tipsOnly = import(pack({tips}), "Tips.abr");
    EXPECT_FALSE(tipsOnly.collection);
    EXPECT_FALSE(tipsOnly.error);
    // The same three tips were already in the library from the first pack and still add three
    // entries; unlike hardness tips, they are not shared between imports.
    EXPECT_EQ(textures().size(), before.textures.size() + 3);
}

}  // namespace
}  // namespace pemlark::abrtest
