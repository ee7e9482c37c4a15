/*
 * Checks how an audio clip is named, stored and found again: the file type's raw strings, the
 * handle's JSON form, the clip document and the path of the sound beside it. One document text
 * feeds both the loader test and the manager test, so the figures they expect come from it. The
 * loader turns bytes and a handle into a clip and back; the manager test drives the same loader
 * through a resolver and a folder on disk. A document that can't be found ends in a placeholder
 * clip rather than null.
 */
#include "engine/media/AudioClip.hpp"

#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/MediaTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace pemlark {
namespace {

using testmedia::bytesOf;

// The round trip compares serialized text with this string character by character, so key order,
// spacing and the form of 44100.0 matter. The broken variants are made by searching it for exact
// fragments, whose lengths are written out there.
const char* const CLIP_DOCUMENT =
    R"({"v":1,"lMD":"2024-03-05T14:07:09Z","id":"C1","na":"Drums","fT":"wav","cC":2,"sR":44100.0,"du":3.5})";

TEST(AudioFileType, RawValuesAndCompression) {
    struct Case {
        AudioFileType type;
        const char* raw;
        bool compressed;
    };
    const Case cases[] = {{AudioFileType::wav, "wav", false},
                          {AudioFileType::mp3, "mp3", true},
                          {AudioFileType::m4a, "m4a", true},
                          {AudioFileType::flac, "flac", true},
                          {AudioFileType::aiff, "aiff", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(toString(c.type), c.raw);
        EXPECT_EQ(audioFileTypeFromRaw(c.raw), c.type);
        EXPECT_EQ(isCompressed(c.type), c.compressed);
    }
    // Matching is case-sensitive, and an unknown name gives nullopt rather than a default type.
    EXPECT_EQ(audioFileTypeFromRaw("WAV"), std::nullopt);
    EXPECT_EQ(audioFileTypeFromRaw("ogg"), std::nullopt);
}

TEST(AudioClipHandle, StoredFormAndEquality) {
    const auto decoded = json::parse(R"({"v":1,"id":"A","fT":"mp3"})");
    ASSERT_TRUE(decoded);
    const Result<AudioClipHandle> handle = AudioClipHandle::fromJson(*decoded);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->type(), ResourceType::audioClip);
    EXPECT_EQ(handle->fileType(), AudioFileType::mp3);
    EXPECT_EQ(handle->id().text(), "A");
    const auto again = AudioClipHandle::fromJson(handle->toJson());
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *handle);
    // One defect per document: an unknown file type, a newer version, then the version, the id and
    // the file type left out in turn. The texts are well-formed JSON, so the parse result can be
    // dereferenced and the refusal comes from fromJson.
    for (const char* bad : {R"({"v":1,"id":"A","fT":"ogg"})", R"({"v":2,"id":"A","fT":"mp3"})",
                            R"({"id":"A","fT":"mp3"})", R"({"v":1,"fT":"mp3"})", R"({"v":1,"id":"A"})"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(AudioClipHandle::fromJson(*json::parse(bad)));
    }
    const AudioClipHandle wav(GUID("A"), AudioFileType::wav);
    EXPECT_NE(wav, *handle);  // same id, other file type
    // The file type takes part in the hash as well as in equality, so two handles on one id stay
    // separate keys.
    EXPECT_NE(wav.hash(), handle->hash());
}

TEST(AudioClip, DocumentRoundTripAndVersions) {
    AudioClipLoader loader;
    std::vector<std::byte> data = bytesOf(CLIP_DOCUMENT);
    const auto resource = loader.create(data, AudioClipHandle(GUID("C1"), AudioFileType::wav), nullptr, std::nullopt);
    const auto clip = std::dynamic_pointer_cast<AudioClip>(resource);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "Drums");
    EXPECT_EQ(clip->channelCount(), 2);
    EXPECT_EQ(clip->samplingRate(), 44100.0);
    EXPECT_EQ(clip->duration(), 3.5);
    EXPECT_EQ(clip->lastModifiedDate(), *Date::fromISO8601("2024-03-05T14:07:09Z"));
    // The manager test below depends on this policy: a released clip stays loaded.
    EXPECT_EQ(clip->releasePolicy(), ResourceReleasePolicy::cache);
    EXPECT_FALSE(clip->lastPersistedDate());
    EXPECT_EQ(clip->sizeInBytes(), 0);
    EXPECT_FALSE(clip->getCapturedResources());

    const auto written = loader.serialize(*clip);
    ASSERT_TRUE(written);
    const std::string text(reinterpret_cast<const char*>(written->data()), written->size());
    EXPECT_EQ(text, CLIP_DOCUMENT);  // keys in their order

    struct Case {
        const char* label;
        std::string document;
        bool decodes;
    };
    std::string v0 = CLIP_DOCUMENT, v2 = CLIP_DOCUMENT;
    v0.replace(v0.find("\"v\":1"), 5, "\"v\":0");
    v2.replace(v2.find("\"v\":1"), 5, "\"v\":2");
    std::string noDuration = CLIP_DOCUMENT;
    // Nine characters, the leading comma included, so what remains is still valid JSON and only
    // the missing key can cause the refusal.
    noDuration.erase(noDuration.find(",\"du\":3.5"), 9);
    std::string badType = CLIP_DOCUMENT;
    badType.replace(badType.find("\"wav\""), 5, "\"ogg\"");
    // Version 0 is still read while version 2 is refused. The last two fail for different reasons:
    // one text breaks off, the other parses but is not an object.
    const Case cases[] = {{"version 0", v0, true},          {"version 2", v2, false},
                          {"no duration", noDuration, false}, {"unknown file type", badType, false},
                          {"not JSON", "{\"v\":1,", false},  {"an array", "[1,2]", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<std::byte> bytes = bytesOf(c.document);
        EXPECT_EQ(loader.create(bytes, AudioClipHandle(GUID("C1"), AudioFileType::wav), nullptr, std::nullopt) != nullptr,
                  c.decodes);
    }
}

TEST(AudioClip, RenamingMovesTheModificationDateOnlyForANewName) {
    AudioClip clip(GUID("C"), "Voice", AudioFileType::wav, 1, 44100, 1.0);
    // A date years back lets the last check see the clock's new value without waiting between the
    // calls.
    const Date old = *Date::fromISO8601("2020-01-01T00:00:00Z");
    clip.setLastModifiedDate(old);
    clip.setName("Voice");
    EXPECT_EQ(clip.lastModifiedDate(), old);
    clip.setName("Voice 2");
    EXPECT_EQ(clip.name(), "Voice 2");
    EXPECT_GT(clip.lastModifiedDate(), old);
}

TEST(AudioClip, AudioDataSitsBesideTheDocument) {
    AudioClip wav(GUID("C"), "a", AudioFileType::wav, 2, 44100, 1.0);
    EXPECT_FALSE(wav.getAudioDataURL());
    // The path given here is the document's; the file type supplies the extension that is
    // appended, so C becomes C.wav.
    wav.setLoadedFrom("/project/audio/C");
    EXPECT_EQ(wav.getAudioDataURL(), std::filesystem::path("/project/audio/C.wav"));
    AudioClip flac(GUID("D"), "b", AudioFileType::flac, 2, 44100, 1.0);
    flac.setLoadedFrom("/project/audio/D");
    EXPECT_EQ(flac.getAudioDataURL(), std::filesystem::path("/project/audio/D.flac"));

    AudioClipLoader loader;
    // The placeholder keeps the handle's id but not its file type: an mp3 is asked for and a wav
    // clip comes back.
    const auto placeholder =
        std::dynamic_pointer_cast<AudioClip>(loader.createPlaceholder(AudioClipHandle(GUID("P"), AudioFileType::mp3), {}));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->id().text(), "P");
    EXPECT_EQ(placeholder->name(), "Corrupted Audio");
    EXPECT_EQ(placeholder->fileType(), AudioFileType::wav);
    EXPECT_EQ(placeholder->channelCount(), 1);
    EXPECT_EQ(placeholder->samplingRate(), 1.0);
    EXPECT_EQ(placeholder->duration(), 0.0);
    EXPECT_TRUE(loader.canSerialize());
}

TEST(AudioClipLoader, ClipsLoadThroughTheResourceManager) {
    testmedia::TemporaryFolder folder;
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the manager reads it.
        std::ofstream(folder / "C1") << CLIP_DOCUMENT;
    }
    const auto manager = ResourceManager::make();
    manager->registerLoader(std::make_shared<AudioClipLoader>());
    manager->addResolver(std::make_shared<testmedia::FolderResolver>(folder.path()));
    const auto handle = std::make_shared<AudioClipHandle>(GUID("C1"), AudioFileType::wav);
    const auto clip = std::dynamic_pointer_cast<AudioClip>(manager->getAndCapture(handle, false));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->name(), "Drums");
    EXPECT_EQ(clip->getAudioDataURL(), folder / "C1.wav");
    manager->release(*clip);
    EXPECT_TRUE(manager->isResourceLoaded(*handle));  // cached

    // A missing document gives the placeholder, whose sound file is beside the same path.
    const auto missing = std::make_shared<AudioClipHandle>(GUID("C9"), AudioFileType::mp3);
    const auto placeholder = std::dynamic_pointer_cast<AudioClip>(manager->getAndCapture(missing, false));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->name(), "Corrupted Audio");
    // The handle says mp3, but the path takes its extension from the placeholder's own type, hence
    // C9.wav.
    EXPECT_EQ(placeholder->getAudioDataURL(), folder / "C9.wav");
    manager->release(*placeholder);
}

}  // namespace
}  // namespace pemlark
