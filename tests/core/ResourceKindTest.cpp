// A resource kind built as the engine's kinds are: a BasicResource class with its TYPE and a
// typed handle, got and captured through the manager without casts.
#include "tests/testkit/BlobResource.hpp"

#include "engine/core/BasicResource.hpp"

#include <gtest/gtest.h>

#include <type_traits>

namespace pemlark::test {
namespace {

// Declared ahead because the two classes need each other: the handle names Note as a template
// argument, and Note::getHandle creates a NoteHandle.
class Note;

// The template arguments bind the handle to one class and one resource type. They supply type()
// and let the manager return a shared_ptr to Note, so this class adds only the id.
class NoteHandle final : public TypedResourceHandle<Note, ResourceType::brushThumbnail> {
public:
    explicit NoteHandle(GUID id) : mId(std::move(id)) {}
    [[nodiscard]] const GUID& id() const override { return mId; }

private:
    GUID mId;
};

class Note final : public BasicResource {
public:
    // Must equal the type in NoteHandle's template arguments, since a handle and the resource it
    // leads to have to agree.
    static constexpr ResourceType TYPE = ResourceType::brushThumbnail;

    Note(GUID id, Persistence persistence)
        : BasicResource(ResourceReleasePolicy::cache, persistence), mId(std::move(id)) {}
    [[nodiscard]] const GUID& id() const override { return mId; }
    [[nodiscard]] ResourceType type() const override { return TYPE; }
    [[nodiscard]] int64_t sizeInBytes() const override { return 10; }
    [[nodiscard]] std::shared_ptr<const ResourceHandle> getHandle() const override {
        // The handle holds its own copy of the id, so it stays valid after the Note is gone.
        return std::make_shared<NoteHandle>(mId);
    }
    using BasicResource::setLastModifiedDate;

private:
    GUID mId;
};

TEST(ResourceKind, TypedHandlesGiveTheirResourceClass) {
    ManagerFixture f;
    ResourceManager& m = *f.manager;
    const auto note = std::make_shared<Note>(GUID("note"), BasicResource::Persistence::stored);
    {
        ResourceManager::MapLock lock(m);
        m.insertAndCaptureAssumingLock(lock, note);
    }
    const NoteHandle handle(GUID("note"));
    EXPECT_EQ(handle.type(), ResourceType::brushThumbnail);
    const auto found = m.getAndCaptureLoadedResource(handle);
    // The outer const comes from the declaration of found; what counts is that the pointer is to
    // Note, not to Resource.
    static_assert(std::is_same_v<decltype(found), const std::shared_ptr<Note>>);
    EXPECT_EQ(found, note);
    // This lookup adds no capture: the count below is 2, one from the insertion and one from
    // getAndCaptureLoadedResource, and the two releases pay them back.
    EXPECT_EQ(m.getCapturedResource(handle), note);
    EXPECT_EQ(m.captureCount(note->id()), 2u);
    m.release(*found);
    m.release(*note);
    // Missing: null, nothing captured.
    EXPECT_EQ(m.getAndCaptureLoadedResource(NoteHandle(GUID("none"))), nullptr);
    EXPECT_EQ(m.captureCount(GUID("none")), std::nullopt);
}

struct KindPersistenceCase {
    const char* label;
    BasicResource::Persistence persistence;
    // Whether setLastPersistedDate has an effect; a kind that is never stored ignores it.
    bool keepsPersistedDate;
};
const KindPersistenceCase KIND_PERSISTENCE_CASES[] = {
    {"stored kind", BasicResource::Persistence::stored, true},
    {"never-stored kind", BasicResource::Persistence::never, false},
};

TEST(ResourceKind, BookkeepingFollowsThePersistence) {
    for (const auto& c : KIND_PERSISTENCE_CASES) {
        SCOPED_TRACE(c.label);
        Note note(GUID("n"), c.persistence);
        EXPECT_EQ(note.releasePolicy(), ResourceReleasePolicy::cache);
        EXPECT_TRUE(note.hasChangedSincePersisted());  // never written
        note.setReleasePolicy(ResourceReleasePolicy::destroyImmediate);
        EXPECT_EQ(note.releasePolicy(), ResourceReleasePolicy::destroyImmediate);

        note.setLastModifiedDate(Date{10.0});
        note.setLastPersistedDate(Date{10.0});
        EXPECT_EQ(note.lastModifiedDate(), Date{10.0});
        EXPECT_EQ(note.lastPersistedDate().has_value(), c.keepsPersistedDate);
        // Both dates are 10, so a stored kind counts as unchanged. The never-stored kind has no
        // persisted date to compare with and stays changed.
        EXPECT_EQ(note.hasChangedSincePersisted(), !c.keepsPersistedDate);
        // A placeholder is recognised by this special persisted date, so a kind that keeps no such
        // date cannot become one.
        note.setLastPersistedDate(RESOURCE_PLACEHOLDER_DATE);
        EXPECT_EQ(note.isPlaceholder(), c.keepsPersistedDate);
    }
}

TEST(ResourceKindDeathTest, AResourceOfAnotherTypeUnderATypedHandleEndsTheProgram) {
    // In this style the child process runs the test binary afresh instead of going on from a fork,
    // which matters once threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ManagerFixture f;
    ResourceManager& m = *f.manager;
    {
        ResourceManager::MapLock lock(m);
        // The entry is found by its id alone, so the NoteHandle below reaches this blob. The
        // manager must then stop instead of returning it as a Note.
        m.insertAndCaptureAssumingLock(lock, std::make_shared<BlobResource>(GUID("shared"), BLOB_TYPE, 1, bytesOf("x")));
    }
    EXPECT_DEATH((void)m.getAndCaptureLoadedResource(NoteHandle(GUID("shared"))), "not of the handle's type");
}

}  // namespace
}  // namespace pemlark::test
