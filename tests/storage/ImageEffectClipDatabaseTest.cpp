// The image effects through a clip database: each stored row holds the layer's own keys only
// where they differ from the defaults (read back by python3's sqlite3 and json), and the clip
// loads back with every value as saved.
#include "engine/model/clip/AnimationClipManager.hpp"
#include "engine/model/layers/LayerKinds.hpp"
#include "engine/storage/AnimationClipLoader.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace pemlark {
namespace {

using librarytest::storedFormOf;

// What the script prints of each effect row: its type and own keys, sorted.
constexpr const char* ROWS_SCRIPT = R"(
import json, sqlite3, sys
base = {"V", "Id", "DI", "PI", "LI", "Na", "Vi", "Lo", "Fr", "MD", "LD", "Ef", "K"}
db = sqlite3.connect(sys.argv[1])
for id, type, data in db.execute('SELECT id, type, data FROM layers WHERE type >= 100 ORDER BY type'):
    record = json.loads(bytes(data).decode('utf-8'))
    own = sorted(k for k in record if k not in base)
    print('%d %s' % (type, ','.join(own)))
)";

// The eight effects hang on one vector layer; seven have fields changed and one is left as made,
// so the rows show both filled key lists and an empty one. The raw rows are checked before the
// load, so a wrong row is seen even when saving and loading agree with each other.
TEST(ImageEffectClipDatabase, EffectsStoreTheirChangedKeysAndLoadBackAsSaved) {
    pemlark::testing::TempDirectory dir;
    const std::filesystem::path file = dir.path() / "Animations" / "CLIP.fmanim";
    auto clip = AnimationClipManager::makeClip(GUID("CLIP"), std::string("Effects"), 24, {64, 64}, false, true);
    auto target = std::make_shared<VectorLayer>(GUID("T"));
    clip->layers.add(target);
    clip->data.animationLayerOrder.push_back(target->id());
    std::vector<GUID> effects;
    // Sets the link from effect to target and collects the id for the link back, which target gets
    // once all are attached. The id has to be read before the move, since e is empty afterwards.
    const auto attach = [&](std::shared_ptr<BaseLayer> e) {
        e->effectTargetId = target->id();
        effects.push_back(e->id());
        clip->layers.add(std::move(e));
    };
    auto blur = std::make_shared<GaussianBlurEffect>(GUID("blur"));
    blur->clipToBounds = true;
    attach(blur);
    auto shadow = std::make_shared<DropShadowEffect>(GUID("shadow"));
    shadow->offset = {3, -4};
    shadow->inGlobalSpace = false;
    attach(shadow);
    auto pixelate = std::make_shared<PixelateEffect>(GUID("pixelate"));
    pixelate->cellSize = 300;  // beyond the control's range: stored as it is
    attach(pixelate);
    auto key = std::make_shared<ChromaKeyEffect>(GUID("key"));
    key->keyColor = RGBColor(0, 0.75f, 0.251f);
    attach(key);
    auto adjustments = std::make_shared<AdjustmentsEffect>(GUID("adjust"));
    adjustments->saturation = -0.5f;
    adjustments->contrast = 0.25f;
    attach(adjustments);
    attach(std::make_shared<SharpnessEffect>(GUID("sharp")));  // at its defaults
    auto halftone = std::make_shared<HalftoneEffect>(GUID("dots"));
    // A tiny change still counts: the row for type 106 must hold ro, so a comparison with the
    // default that rounded this value away would fail here.
    halftone->rotation = 0.0001f;
    attach(halftone);
    auto stroke = std::make_shared<StrokeEffect>(GUID("stroke"));
    stroke->alignment = StrokeAlignment::inside;
    stroke->antialias = false;
    attach(stroke);
    target->effects = effects;
    ASSERT_TRUE(AnimationClipLoader::save(*clip, file));

    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // script before python3 opens it.
    std::ofstream(dir.path() / "rows.py") << ROWS_SCRIPT;
    std::string rows;
    ASSERT_EQ(test::runShell("python3 " + test::shellQuoted((dir.path() / "rows.py").string()) + " " +
                                 test::shellQuoted(file.string()),
                             &rows),
              0)
        << rows;
    // Rows come in order of type, not of attaching. The shadow changed two fields and gives 101
    // gs,os; the untouched sharpness effect has no own keys, so its line is 105 and a bare space.
    EXPECT_EQ(rows,
              "100 cB\n"
              "101 gs,os\n"
              "102 cs\n"
              "103 co\n"
              "104 c,s\n"
              "105 \n"
              "106 ro\n"
              "128 a,aA\n");

    const std::shared_ptr<AnimationClip> loaded = AnimationClipLoader::load(file);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(storedFormOf(*loaded), storedFormOf(*clip));
    // The comparison above sets encoded text against encoded text, so a value that encoding itself
    // altered, such as 300 cut to the control's range, would look equal on both sides. These
    // checks read the loaded fields directly.
    const auto loadedPixelate = layerAs<PixelateEffect>(loaded->layers[GUID("pixelate")]);
    ASSERT_TRUE(loadedPixelate);
    EXPECT_EQ(loadedPixelate->cellSize, 300);
    const auto loadedStroke = layerAs<StrokeEffect>(loaded->layers[GUID("stroke")]);
    ASSERT_TRUE(loadedStroke);
    EXPECT_EQ(loadedStroke->alignment, StrokeAlignment::inside);
    EXPECT_FALSE(loadedStroke->antialias);
}

}  // namespace
}  // namespace pemlark
