/*
 * Checks how a brush collection's JSON document is read, refused and written. Text goes through
 * the loader into a collection and back into JSON, so the tests compare both the loaded fields and
 * the exact text written. The dates matter beside the content: they tell whether a collection has
 * to be written again, above all a placeholder that took the place of an unreadable file.
 */
#include "engine/brush/BrushCollection.hpp"

#include "platform/json/Json.hpp"
#include "tests/testkit/LoggedLines.hpp"
#include "tests/testkit/TestJson.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace pemlark::brush_collection_test {
namespace {

// Gives null both when the loader refuses the text and when it returns another kind of resource.
// The handle's id is C for every document, whatever id the text holds.
std::shared_ptr<BrushCollection> loadedCollection(std::string_view text) {
    BrushCollectionLoader loader;
    std::vector<std::byte> bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    return std::dynamic_pointer_cast<BrushCollection>(
        loader.create(bytes, BrushCollectionHandle(GUID("C")), nullptr, std::nullopt));
}

// A failed EXPECT does not end the test, so a failed write returns an empty value here instead of
// reading bytes that do not exist.
json::Value writtenCollection(const Resource& resource) {
    BrushCollectionLoader loader;
    auto bytes = loader.serialize(resource);
    EXPECT_TRUE(bytes.ok());
    if (!bytes) return {};
    return test::parsed(std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// Keeps the collection's order and its duplicates, so a comparison notices a brush moved or
// merged.
std::vector<std::string> idsOf(const BrushCollection& collection) {
    std::vector<std::string> ids;
    for (const BrushSettingsHandle& brush : collection.brushes().value()) ids.push_back(brush.id().text());
    return ids;
}

TEST(BrushCollectionDocument, EmptyCollectionReads) {
    auto collection = loadedCollection(R"({"v":1,"id":"C","name":"Sketch","brushes":[]})");
    ASSERT_TRUE(collection);
    EXPECT_EQ(collection->id(), GUID("C"));
    EXPECT_EQ(collection->type(), ResourceType::brushCollection);
    EXPECT_EQ(collection->releasePolicy(), ResourceReleasePolicy::cache);
    EXPECT_EQ(collection->name().value(), "Sketch");
    EXPECT_TRUE(collection->brushes().value().empty());
    // A collection just read counts as persisted already, though its document holds no date.
    EXPECT_TRUE(collection->lastPersistedDate());
}

TEST(BrushCollectionDocument, DamagedDocumentsGiveNoCollection) {
    // Each document has one thing wrong: another version or none, a missing field, a value of the
    // wrong type, a root that is no object, or text cut short. One bad entry among the brushes
    // refuses the whole collection rather than dropping that entry.
    const char* documents[] = {
        R"({"v":2,"id":"C","name":"n","brushes":[]})",
        R"({"id":"C","name":"n","brushes":[]})",
        R"({"v":1,"name":"n","brushes":[]})",
        R"({"v":1,"id":"C","brushes":[]})",
        R"({"v":1,"id":"C","name":"n"})",
        R"({"v":1,"id":"C","name":"n","brushes":["B1",2]})",
        R"({"v":1,"id":"C","name":"n","brushes":[null]})",
        R"({"v":1,"id":"C","name":"n","brushes":"B1"})",
        R"({"v":1,"id":"C","name":3,"brushes":[]})",
        R"({"v":1.5,"id":"C","name":"n","brushes":[]})",
        R"("C")",
        R"({"v":1,"id":"C","name":"n","brushes":[)",
    };
    for (const char* document : documents) {
        SCOPED_TRACE(document);
        // Made anew for each document and before the load, so the count of one below belongs to
        // this document alone.
        const test::LoggedLines log;
        EXPECT_EQ(loadedCollection(document), nullptr);
        EXPECT_EQ(log.count("Brush collection C is not read: "), 1);
    }
}

TEST(BrushCollectionDocument, RoundTripKeepsIdNameAndOrder) {
    // The ids are out of order and B1 comes twice, so sorting or removing duplicates would show.
    BrushCollection collection(GUID("C"), "Inks",
                               {BrushSettingsHandle(GUID("B3")), BrushSettingsHandle(GUID("B1")),
                                BrushSettingsHandle(GUID("B2")), BrushSettingsHandle(GUID("B1"))});
    collection.setLastModifiedDate(Date{1000});
    const json::Value written = writtenCollection(collection);
    EXPECT_EQ(written.dump(), R"({"v":1,"id":"C","name":"Inks","brushes":["B3","B1","B2","B1"]})");

    // Taken before the load, so that both dates set by it are no earlier. Had the 1000 set above
    // been stored and read back, the modified date would fall before this.
    const Date before = Date::now();
    auto back = loadedCollection(written.dump());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id(), GUID("C"));
    EXPECT_EQ(back->name().value(), "Inks");
    EXPECT_EQ(idsOf(*back), (std::vector<std::string>{"B3", "B1", "B2", "B1"}));
    EXPECT_EQ(back->brushes().value().front().type(), ResourceType::brush);
    EXPECT_GE(back->lastModifiedDate(), before) << "the date is not stored";
    ASSERT_TRUE(back->lastPersistedDate());
    EXPECT_GE(*back->lastPersistedDate(), before);
}

TEST(BrushCollectionDocument, PlaceholderIsEmptyAndNotWrittenUntilChanged) {
    BrushCollectionLoader loader;
    // The placeholder takes its id from the handle, as there is no document to read one from.
    auto placeholder = loader.createPlaceholder(BrushCollectionHandle(GUID("lost")), std::nullopt);
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(writtenCollection(*placeholder).dump(),
              R"({"v":1,"id":"lost","name":"Corrupted Brush Collection","brushes":[]})");
    EXPECT_TRUE(placeholder->isPlaceholder());
    EXPECT_FALSE(placeholder->hasChangedSincePersisted())
        << "an unreadable file must not become an empty collection";
    // A cast to a reference throws if the placeholder is of another type, which ends the test
    // before the collection is used.
    auto& collection = dynamic_cast<BrushCollection&>(*placeholder);
    collection.brushes().update([](auto& brushes) { brushes.emplace_back(GUID("B")); });
    collection.setLastModifiedDate(Date::now());
    EXPECT_TRUE(placeholder->hasChangedSincePersisted());
}

TEST(BrushCollectionDocument, HandleAndOtherKinds) {
    const BrushCollection collection(GUID("C3"), "c", {});
    EXPECT_EQ(collection.getHandle()->type(), ResourceType::brushCollection);
    EXPECT_EQ(collection.getHandle()->id(), GUID("C3"));
    // A handle is written as its bare id, without its type, the same form the entries of a
    // collection's brushes have.
    EXPECT_EQ(collection.handle().toJson(), json::Value("C3"));
    auto read = BrushCollectionHandle::fromJson(json::Value("C3"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, collection.handle());
    EXPECT_FALSE(BrushCollectionHandle::fromJson(json::Value(false)));

    BrushCollectionLoader loader;
    const BrushSettingsContainer brush(GUID("B"), GUID("s"), GUID("g"));
    // The loader accepts any resource as its argument, so a brush compiles here and has to be
    // refused at run time.
    EXPECT_FALSE(loader.serialize(brush));
}

}  // namespace
}  // namespace pemlark::brush_collection_test
