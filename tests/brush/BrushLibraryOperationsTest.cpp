/*
 * Drives edits of brushes, collections and textures against a launched library and checks the
 * outcome in the loaded resources, in the library's order and in the files on disk.
 * OperationsFixture launches before each of its tests and builds collections through addBrush with
 * predictable brush names, which names() and libraryOrder() read back as plain strings. Renames
 * change the loaded resource and reach its file at saveResources, whereas a confirmed deletion
 * removes files at once. Deleting a brush or a collection goes through a presenter that keeps the
 * confirm callback, so a test can look at the untouched state before it answers. The presentation
 * tests at the end need no launched library.
 */
#include "tests/brush/BrushLibraryTestSupport.hpp"

#include <algorithm>

namespace pemlark::brushlibrarytest {
namespace {

using BrushLibraryOperations = BrushLibraryFixture;

const std::string PAINTING = "pemlark.brushes.painting";
const std::string SKETCHING = "pemlark.brushes.sketching";

std::vector<std::string> ids(const std::vector<BrushCollectionHandle>& handles) {
    std::vector<std::string> out;
    for (const auto& h : handles) out.push_back(h.id().text());
    return out;
}

struct OperationsFixture : BrushLibraryFixture {
    void SetUp() override {
        BrushLibraryFixture::SetUp();
        launch();
    }
    // A collection of brushes named "<prefix>0" ..., made through addBrush.
    BrushCollectionHandle collectionOf(const std::string& id, int count, std::string prefix = {}) {
        // Ids must differ between collections, but brush names may repeat. A separate prefix lets
        // the collections T1 and T2 both hold brushes T0 to T4, so that one expected list fits
        // either.
        if (prefix.empty()) prefix = id;
        const BrushCollectionHandle handle = brushes().addBrushCollection(GUID(id), id, resources());
        // Counts down because each brush goes in at index 0: for a count of 3 the order of adding
        // is 2, 1, 0 and the list reads 0, 1, 2.
        for (int i = count - 1; i >= 0; --i) {
            BrushSettings settings{GUID(std::string(BrushManager::fallbackShapeTexture)),
                                   GUID(std::string(BrushManager::fallbackGrainTexture))};
            settings.name = prefix + std::to_string(i);
            (void)brushes().addBrush(resources(), handle, settings, std::nullopt, 0, false);
        }
        return handle;
    }
    std::vector<std::string> names(const BrushCollectionHandle& handle) {
        std::vector<std::string> out;
        for (const BrushSettingsHandle& b : collection(handle.id().text())->brushes().value())
            out.push_back(brush(b.id().text())->settingsValue().name);
        return out;
    }
    std::vector<std::string> libraryOrder() const { return ids(brushes().brushLibrary().collections); }
};

using BrushLibraryEdits = OperationsFixture;

TEST_F(BrushLibraryEdits, QueriesAnswerFromTheLibraryAndItsFiles) {
    EXPECT_TRUE(brushes().brushCollectionExists(BrushCollectionHandle(GUID(PAINTING))));
    EXPECT_FALSE(brushes().brushCollectionExists(BrushCollectionHandle(GUID("NONE"))));
    EXPECT_TRUE(brushes().brushExists(BrushSettingsHandle(GUID(PENCIL)), resources()));
    EXPECT_FALSE(brushes().brushExists(BrushSettingsHandle(GUID("NONE")), resources()));
    EXPECT_EQ(brushes().findCollectionOfBrush(BrushSettingsHandle(GUID(PENCIL)), resources()),
              BrushCollectionHandle(GUID(SKETCHING)));
    EXPECT_EQ(brushes().findCollectionOfBrush(BrushSettingsHandle(GUID("NONE")), resources()), std::nullopt);

    const std::vector<BrushTexture> textures = brushes().brushLibrary().textures;
    const BrushTexture& third = textures[2];
    // The index is only a hint. Texture 2 has to be found with a wrong index 0, with 99 and -1
    // outside the list, and with none.
    const std::pair<const char*, std::optional<int64_t>> hints[] = {
        {"right index", 2}, {"wrong index", 0}, {"past the end", 99}, {"negative", -1}, {"no hint", std::nullopt}};
    for (const auto& [label, hint] : hints) {
        SCOPED_TRACE(label);
        EXPECT_EQ(brushes().getBrushTexture(third.id, hint), third);
    }
    // Index 0 is a valid position, but its texture has another id, so the hint alone gives no
    // result.
    EXPECT_EQ(brushes().getBrushTexture(GUID("NONE"), 0), std::nullopt);

    // Both functions are static and get just an id: USER counts as deletable although no such
    // collection is made here.
    EXPECT_FALSE(BrushManager::canDeleteBrush(GUID(PENCIL)));
    EXPECT_FALSE(BrushManager::canDeleteCollection(GUID(PAINTING)));
    EXPECT_TRUE(BrushManager::canDeleteCollection(GUID("USER")));
    // A built-in brush moved into a collection of the user's stays undeletable.
    const BrushCollectionHandle mine = collectionOf("MINE", 1);
    ASSERT_TRUE(brushes().moveBrush(BrushSettingsHandle(GUID(PENCIL)), mine, std::nullopt, 0, resources()));
    EXPECT_FALSE(BrushManager::canDeleteBrush(GUID(PENCIL)));
    const BrushSettingsHandle own = collection("MINE")->brushes().value().front();
    ASSERT_NE(own.id().text(), PENCIL);
    EXPECT_TRUE(BrushManager::canDeleteBrush(own.id()));
}

TEST_F(BrushLibraryEdits, AddedCollectionsComeFirstAndAddedBrushesLandAtTheirClampedIndex) {
    const BrushCollectionHandle added = brushes().addBrushCollection(GUID("NEW"), "New", resources());
    EXPECT_EQ(libraryOrder().front(), "NEW");
    EXPECT_EQ(added, BrushCollectionHandle(GUID("NEW")));

    struct Case {
        const char* label;
        std::optional<int64_t> index;
        size_t expected;
    };
    // Three brushes are there already, so the valid places are 0 to 3: 7 is clamped to 3, -2 to 0,
    // and no index means the front.
    for (const Case& c : {Case{"past the end", 7, 3}, Case{"negative", -2, 0}, Case{"none", std::nullopt, 0},
                          Case{"inside", 1, 1}, Case{"at the end", 3, 3}}) {
        SCOPED_TRACE(c.label);
        const BrushCollectionHandle three = collectionOf("THREE" + std::string(c.label), 3);
        BrushSettings settings(GUID("SHAPE"), GUID("GRAIN"));
        settings.name = "Added";
        // The last argument asks for a reset copy. It is true just for index 1, so the check of
        // the reset directory below covers both answers; a missing index compares unequal to 1.
        const auto brush = brushes().addBrush(resources(), three, settings, std::nullopt, c.index, c.index == 1);
        ASSERT_TRUE(brush);
        const std::vector<BrushSettingsHandle> list = collection(three.id().text())->brushes().value();
        ASSERT_EQ(list.size(), 4u);
        EXPECT_EQ(list[c.expected], *brush);
        // this-> is needed because the local brush hides the fixture's method of that name.
        EXPECT_EQ(this->brush(brush->id().text())->settingsValue(), settings);
        EXPECT_EQ(std::filesystem::exists(BrushManager::resetDir() / brush->id().text()), c.index == 1);
    }
    // Without settings a new brush has the built-in round shape and white grain.
    const auto plain = brushes().addBrush(resources(), added, std::nullopt, std::nullopt, std::nullopt, false);
    ASSERT_TRUE(plain);
    const BrushSettings settings = brush(plain->id().text())->settingsValue();
    EXPECT_EQ(settings.shapeTexture.text(), BrushManager::fallbackShapeTexture);
    EXPECT_EQ(settings.grainTexture.text(), BrushManager::fallbackGrainTexture);
    EXPECT_EQ(brushes().addBrush(resources(), BrushCollectionHandle(GUID("NONE")), std::nullopt, std::nullopt, 0, true),
              std::nullopt);
}

TEST_F(BrushLibraryEdits, DuplicatesCopyEverySettingAndKeepTheirOwnResetCopies) {
    BrushSettings dual = brush(PENCIL)->settingsValue();
    dual.name = "Dual";
    brush(PENCIL)->dualBrushSettings()->set(dual);
    const auto copyId = brushes().duplicateBrush(GUID(PENCIL), BrushCollectionHandle(GUID(SKETCHING)), 99, resources());
    ASSERT_TRUE(copyId);
    const auto copy = brush(copyId->text());
    EXPECT_NE(*copyId, GUID(PENCIL));
    EXPECT_EQ(copy->settingsValue(), brush(PENCIL)->settingsValue());
    EXPECT_EQ(copy->dualBrushSettingsValue(), std::optional<BrushSettings>(dual));
    EXPECT_EQ(collection(SKETCHING)->brushes().value().back(), BrushSettingsHandle(*copyId));
    // Resetting the copy returns it to the state it was made in.
    BrushSettings edited = copy->settingsValue();
    // Only the copy is edited. The untouched pencil then stands for the state the copy was made
    // in.
    edited.flow = 0.1f;
    copy->settings()->set(edited);
    brushes().resetBrush(*copyId, resources());
    EXPECT_EQ(copy->settingsValue(), brush(PENCIL)->settingsValue());

    const BrushCollectionHandle source = collectionOf("SRC", 3);
    // The name is a resource key. The duplicate has to keep the key itself, which getDisplayName
    // turns into Inking, and not the translated text.
    collection("SRC")->name().set("resources.brush_collection.inking");
    const auto duplicated = brushes().duplicateBrushCollection(GUID("SRC"), resources());
    ASSERT_TRUE(duplicated);
    EXPECT_EQ(libraryOrder().front(), duplicated->text());
    const auto copied = collection(duplicated->text());
    EXPECT_EQ(copied->name().value(), "resources.brush_collection.inking");
    EXPECT_EQ(BrushManager::getDisplayName(*copied), "Inking");
    EXPECT_EQ(names(copied->handle()), names(source));
    // Equal names but no shared id: the duplicate holds new brushes, so deleting a brush of one
    // collection does not take it from the other.
    const auto sourceIds = collection("SRC")->brushes().value();
    for (const BrushSettingsHandle& b : copied->brushes().value())
        EXPECT_EQ(std::find(sourceIds.begin(), sourceIds.end(), b), sourceIds.end());
}

// The new place is the anchor's index plus the offset, or the list's end plus the offset without
// an anchor, clamped to the list. The expected lists fit a count made with the moved brush taken
// out: without T3 four brushes are left, so no anchor and -1 gives index 3, where T3 already was,
// and the call still reports a move.
TEST_F(BrushLibraryEdits, MovingABrushPlacesItByAnchorAndOffset) {
    struct Case {
        const char* label;
        int anchor;  // index into the target's brushes; -1: none; 9: a brush the target lacks
        int64_t offset;
        bool fromOtherCollection;
        std::vector<std::string> expected;
        bool moves;
    };
    // In the first row T1 has index 1, and adding 1 puts T3 at index 2. An anchor that is the
    // moved brush itself, or that the target does not hold, is refused and leaves the list as it
    // was.
    const Case cases[] = {
        {"right after the anchor", 1, 1, false, {"T0", "T1", "T3", "T2", "T4"}, true},
        {"right before the anchor", 1, 0, false, {"T0", "T3", "T1", "T2", "T4"}, true},
        {"no anchor appends", -1, 0, false, {"T0", "T1", "T2", "T4", "T3"}, true},
        {"no anchor, one before the last", -1, -1, false, {"T0", "T1", "T2", "T3", "T4"}, true},
        {"clamped to the front", 0, -9, false, {"T3", "T0", "T1", "T2", "T4"}, true},
        {"the anchor is the brush", 3, 1, false, {"T0", "T1", "T2", "T3", "T4"}, false},
        {"the anchor is elsewhere", 9, 0, false, {"T0", "T1", "T2", "T3", "T4"}, false},
        {"from another collection", 1, 1, true, {"T0", "T1", "S1", "T2", "T3", "T4"}, true},
    };
    // The counter makes fresh ids for each case, so no case sees the order left by an earlier one.
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ++k;
        const BrushCollectionHandle target = collectionOf("T" + std::to_string(k), 5, "T");
        const BrushCollectionHandle other = collectionOf("S" + std::to_string(k), 3, "S");
        const auto targetList = collection(target.id().text())->brushes().value();
        const auto otherList = collection(other.id().text())->brushes().value();
        const BrushSettingsHandle moved = c.fromOtherCollection ? otherList[1] : targetList[3];
        std::optional<GUID> anchor;
        if (c.anchor == 9) anchor = otherList[0].id();
        else if (c.anchor >= 0) anchor = targetList[static_cast<size_t>(c.anchor)].id();

        EXPECT_EQ(brushes().moveBrush(moved, target, anchor, c.offset, resources()), c.moves);
        EXPECT_EQ(names(target), c.expected);
        EXPECT_EQ(names(other).size(), c.fromOtherCollection ? 2u : 3u);
    }
    // A brush that no collection holds is not moved.
    const BrushCollectionHandle target = collectionOf("LAST", 1);
    EXPECT_FALSE(brushes().moveBrush(BrushSettingsHandle(GUID("LOOSE")), target, std::nullopt, 0, resources()));
    EXPECT_EQ(collection("LAST")->brushes().value().size(), 1u);
}

TEST_F(BrushLibraryEdits, MovingACollectionReordersOnlyTheLibrary) {
    const std::vector<std::string> before = libraryOrder();
    const BrushCollectionHandle moved{GUID(before[2])};
    // An anchor that is the moved collection itself, or that is not in the library, is refused and
    // leaves the order as it was.
    EXPECT_FALSE(brushes().moveCollection(moved, moved.id(), 1));
    EXPECT_FALSE(brushes().moveCollection(moved, GUID("NONE"), 0));
    EXPECT_EQ(libraryOrder(), before);

    ASSERT_TRUE(brushes().moveCollection(moved, GUID(before[0]), 0));
    std::vector<std::string> expected = before;
    // Turns positions 0, 1, 2 into 2, 0, 1: the third entry goes to the front, and the two before
    // it move back by one.
    std::rotate(expected.begin(), expected.begin() + 2, expected.begin() + 3);
    EXPECT_EQ(libraryOrder(), expected);
    ASSERT_TRUE(brushes().moveCollection(moved, std::nullopt, 0));
    EXPECT_EQ(libraryOrder().back(), before[2]);
}

TEST_F(BrushLibraryEdits, RenamesReachTheFilesAtTheNextSave) {
    ASSERT_TRUE(brushes().renameBrush(GUID(PENCIL), "My Pencil", resources()));
    ASSERT_TRUE(brushes().renameCollection(GUID(SKETCHING), "Mine", resources()));
    EXPECT_FALSE(brushes().renameBrush(GUID("NONE"), "x", resources()));
    const std::vector<std::string> order = libraryOrder();
    // A rename changes the loaded resource; the file follows with this save. The order was taken
    // just before, so the last check shows that saving does not reorder the library.
    saveResources();
    EXPECT_EQ(collectionOnDisk(SKETCHING)->name().value(), "Mine");
    auto stored = BrushSettingsContainer::fromJson(*Serialization::readJsonFile(BrushManager::brushesDir() / PENCIL));
    ASSERT_TRUE(stored);
    EXPECT_EQ((*stored)->settingsValue().name, "My Pencil");
    EXPECT_EQ(libraryOrder(), order);
}

TEST_F(BrushLibraryEdits, DeletingABrushAsksFirstAndRemovesItsFiles) {
    const BrushCollectionHandle mine = collectionOf("MINE", 2);
    const BrushSettingsHandle doomed = collection("MINE")->brushes().value()[0];
    const std::string id = doomed.id().text();
    // collectionOf asks for no reset copy, so one is stored here; without it the check for its
    // removal would prove nothing. The thumbnail below only has to exist, so its content is
    // arbitrary.
    ASSERT_TRUE(BrushManager::storeResetState(*brush(id)));
    writeAll(BrushManager::brushThumbnailsDir() / (id + ".png"), "png");
    saveResources();
    ASSERT_TRUE(std::filesystem::exists(BrushManager::brushesDir() / id));
    // A change not yet saved when the brush goes.
    ASSERT_TRUE(brushes().renameBrush(doomed.id(), "Renamed", resources()));

    RecordingPresenter presenter;
    int deleted = 0;
    // The call only hands over a question. The deletion itself happens in presenter.confirm, and
    // the callback has run once when that returns.
    brushes().deleteBrush(doomed.id(), mine, presenter, engine->resourceManager(), [&] { ++deleted; });
    EXPECT_EQ(presenter.elementName, "Renamed");
    EXPECT_EQ(presenter.itemText, "Renamed");
    // Unanswered (or cancelled), nothing changes.
    EXPECT_TRUE(brushes().brushExists(doomed, resources()));
    EXPECT_EQ(collection("MINE")->brushes().value().size(), 2u);

    presenter.confirm();
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(brushes().brushExists(doomed, resources()));
    EXPECT_EQ(collection("MINE")->brushes().value().size(), 1u);
    for (const std::filesystem::path& file : {BrushManager::brushesDir() / id, BrushManager::resetDir() / id,
                                              BrushManager::brushThumbnailsDir() / (id + ".png")})
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    // The deleted brush is never written back, though it changed before its deletion.
    saveResources();
    EXPECT_FALSE(std::filesystem::exists(BrushManager::brushesDir() / id));
    EXPECT_EQ(collectionOnDisk("MINE")->brushes().value().size(), 1u);
}

TEST_F(BrushLibraryEdits, AConfirmationAfterTheManagerIsGoneDoesNothing) {
    // A second manager on the same shared library, so it can be destroyed while brushes() stays
    // usable for the checks at the end.
    auto manager = std::make_shared<BrushManager>(engine->sharedLibrary());
    const BrushCollectionHandle mine = collectionOf("MINE", 1);
    const BrushSettingsHandle kept = collection("MINE")->brushes().value()[0];
    RecordingPresenter presenter;
    bool called = false;
    manager->deleteBrush(kept.id(), mine, presenter, engine->resourceManager(), [&] { called = true; });
    manager->deleteBrushCollection(mine.id(), presenter, engine->resourceManager(), [&] { called = true; });
    ASSERT_EQ(presenter.shown, 2);
    // From here the stored callback outlives its manager, as happens when a prompt is still open
    // while the manager goes away. It may neither delete anything nor report a deletion.
    manager.reset();
    presenter.confirm();
    EXPECT_FALSE(called);
    EXPECT_TRUE(brushes().brushExists(kept, resources()));
    EXPECT_TRUE(brushes().brushCollectionExists(mine));
}

TEST_F(BrushLibraryEdits, DeletingACollectionDeletesItsBrushesAndItsEntry) {
    const BrushCollectionHandle mine = collectionOf("MINE", 3);
    // Sets the name apart from the id MINE, so the prompt's text shows which of the two it uses.
    collection("MINE")->name().set("Inks");
    saveResources();
    const std::vector<BrushSettingsHandle> list = collection("MINE")->brushes().value();
    for (const auto& b : list) ASSERT_TRUE(BrushManager::storeResetState(*brush(b.id().text())));

    RecordingPresenter presenter;
    int deleted = 0;
    brushes().deleteBrushCollection(mine.id(), presenter, engine->resourceManager(), [&] { ++deleted; });
    EXPECT_EQ(presenter.elementName, "Inks");
    EXPECT_EQ(presenter.itemText, "the brush collection \u201cInks\u201d and all of its brushes");
    presenter.confirm();

    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(brushes().brushCollectionExists(mine));
    EXPECT_FALSE(std::filesystem::exists(BrushManager::collectionsDir() / "MINE"));
    for (const BrushSettingsHandle& b : list) {
        EXPECT_FALSE(brushes().brushExists(b, resources()));
        EXPECT_FALSE(std::filesystem::exists(BrushManager::brushesDir() / b.id().text()));
        EXPECT_FALSE(std::filesystem::exists(BrushManager::resetDir() / b.id().text()));
    }
    // Emptied while it was deleted, the collection is not written back.
    saveResources();
    EXPECT_FALSE(std::filesystem::exists(BrushManager::collectionsDir() / "MINE"));
}

TEST_F(BrushLibraryEdits, DeletingATextureUnlistsItAndRemovesItsImage) {
    const BrushTexture paper = *brushes().getBrushTexture(GUID("pemlark.brush_texture.grain.paper"), std::nullopt);
    const std::filesystem::path image = BrushManager::texturesDir() / (paper.id.text() + ".png");
    ASSERT_TRUE(std::filesystem::exists(image));
    const size_t count = brushes().brushLibrary().textures.size();
    brushes().deleteBrushTexture(GUID("NONE"));
    EXPECT_EQ(brushes().brushLibrary().textures.size(), count);

    // No presenter is involved: the texture leaves the list and its image is removed within the
    // call.
    brushes().deleteBrushTexture(paper.id);
    EXPECT_EQ(brushes().getBrushTexture(paper.id, std::nullopt), std::nullopt);
    EXPECT_EQ(brushes().brushLibrary().textures.size(), count - 1);
    EXPECT_FALSE(std::filesystem::exists(image));
    // Brushes that use the texture are not rewritten: the pencil keeps the id of a texture that is
    // gone.
    EXPECT_EQ(brush(PENCIL)->settingsValue().grainTexture, paper.id);
}

TEST(BrushLibraryPresentation, NamesIconsAndNamesCarriedInHandles) {
    const BrushSettingsContainer builtIn(GUID("B"), BrushSettings(GUID("S"), GUID("G")), std::nullopt);
    // A brush's name is translated from a brush key, not from a collection key: pencil_6b becomes
    // Pencil 6B, while the inking key set below comes back as it is.
    builtIn.settings()->update([](BrushSettings& s) { s.name = "resources.brush.pencil_6b"; });
    EXPECT_EQ(BrushManager::getDisplayName(builtIn), "Pencil 6B");
    builtIn.settings()->update([](BrushSettings& s) { s.name = "resources.brush_collection.inking"; });
    EXPECT_EQ(BrushManager::getDisplayName(builtIn), "resources.brush_collection.inking");
    EXPECT_EQ(BrushManager::getDisplayName(BrushCollection(GUID("C"), "resources.brush_collection.fill", {})), "Fill");
    EXPECT_EQ(BrushManager::getDisplayName(BrushCollection(GUID("C"), "Plain name", {})), "Plain name");

    const std::pair<const char*, const char*> icons[] = {
        {"pemlark.brushes.sketching", "brush_collection/sketching"}, {"pemlark.brushes.inking", "tools/path"},
        {"pemlark.brushes.painting", "tools/brush"},                 {"pemlark.brushes.vector", "brush_collection/vector"},
        {"pemlark.brushes.pixel", "layers/pixel"},                   {"pemlark.brushes.airbrush", "brush_collection/airbrush"},
        {"pemlark.brushes.watercolor", "brush_collection/watercolor"}, {"pemlark.brushes.fill", "tools/fill"},
        {"USER", "layers/group"},
    };
    for (const auto& [id, icon] : icons) EXPECT_EQ(BrushManager::getIcon(BrushCollection(GUID(id), "x", {})), icon) << id;

    // The name travels inside the handle's id after the marker #?name=, so the encoded id no
    // longer equals C1 until it is decoded.
    const BrushCollectionHandle encoded =
        BrushManager::encodeCollectionNameInHandle(BrushCollection(GUID("C1"), "My Brushes", {}));
    EXPECT_EQ(encoded.id().text(), "C1#?name=My Brushes");
    const auto decoded = BrushManager::decodeCollectionNameFromHandle(encoded);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->first, BrushCollectionHandle(GUID("C1")));
    EXPECT_EQ(decoded->second, "My Brushes");
    EXPECT_EQ(BrushManager::decodeCollectionNameFromHandle(BrushCollectionHandle(GUID("C1"))), std::nullopt);
    // The name runs from the first marker to the second, so C#?name=a#?name=b gives a.
    const auto twice = BrushManager::decodeCollectionNameFromHandle(BrushCollectionHandle(GUID("C#?name=a#?name=b")));
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->second, "a");
    // A marker with nothing after it still counts as a name, unlike an id without the marker,
    // which gives no result.
    const auto empty = BrushManager::decodeCollectionNameFromHandle(BrushCollectionHandle(GUID("C#?name=")));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->second, "");
}

TEST(BrushLibraryPresentation, TheThumbnailStrokeSwellsAlongOneSinePeriod) {
    const BrushInputPath& path = BrushManager::thumbnailInputPath();
    // Both calls give the same object, so the path is shared between callers and not built anew
    // for each.
    EXPECT_EQ(&path, &BrushManager::thumbnailInputPath());
    EXPECT_FALSE(path.hasEnded);
    ASSERT_EQ(path.inputs.size(), 50u);
    EXPECT_EQ(path.inputs[0].force, 0.0f);
    EXPECT_FLOAT_EQ(path.inputs[25].force, 1.0f);
    for (size_t j = 0; j < 50; ++j) {
        SCOPED_TRACE(j);
        const PencilInput& input = path.inputs[j];
        // Runs from 0 to 0.98, since 50 inputs divide the period and the start of the next one is
        // left out.
        const float t = float(j) / 50;
        EXPECT_FLOAT_EQ(input.position.x, 8.6f * float(j) + 35);
        EXPECT_NEAR(input.position.y, 80 - 20 * std::sin(2 * 3.1415925f * t), 1e-4);
        EXPECT_EQ(input.screenPosition, input.position);
        EXPECT_EQ(input.type, ui::TouchType::pencil);
        EXPECT_FLOAT_EQ(input.altitude, 1.5707963f);
        // The product is computed in float and widened only afterwards. The comparison allows just
        // a few units in the last place of a double, so the same formula worked out in double
        // would differ too much.
        EXPECT_DOUBLE_EQ(input.timestamp, double(2 * 3.1415925f * t));
        // Neighbours may be equal, so this checks the direction of the swell, up to input 25 and
        // down after it, and not its formula.
        if (j > 0 && j <= 25) {
            EXPECT_GE(input.force, path.inputs[j - 1].force);
        } else if (j > 25) {
            EXPECT_LE(input.force, path.inputs[j - 1].force);
        }
    }
    // Inside the 500 × 160 thumbnail.
    EXPECT_LT(path.inputs.back().position.x, 500);
}

}  // namespace
}  // namespace pemlark::brushlibrarytest
