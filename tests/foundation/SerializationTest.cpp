/*
 * Drives Serialization through save to bytes, load from bytes or from a path, and loadLayer. Note
 * supplies the toJson and fromJson pair for the document tests, and its fromJson calls back into
 * Serialization::checkVersion before it reads the other fields. Failures come back as values, so
 * the tests compare error codes and messages. Three small layer types then show what loadLayer
 * does with each shape of fromJson result.
 */
#include "engine/foundation/Serialization.hpp"

#include "engine/foundation/GUID.hpp"
#include "platform/foundation/Date.hpp"
#include "platform/json/Date+Json.hpp"
#include "tests/testkit/LoggedLines.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pemlark {
namespace {

using testing::TempDirectory;

// A small versioned document: "v" first, then its fields.
struct Note {
    static constexpr int64_t VERSION = 2;
    GUID id;
    Date created;
    double weight = 0;
    std::string text;

    // Members are written in the order of the set calls, and the round trip test expects "v" at
    // the very start of the saved text, so it has to be set first.
    json::Value toJson() const {
        json::Value v = json::Value::object();
        v.set("v", VERSION);
        v.set("id", json::encode(id));
        v.set("created", json::encode(created));
        v.set("weight", weight);
        v.set("text", text);
        return v;
    }
    // Returns at the first field that fails and hands its error on unchanged, so the order of the
    // reads decides which error a document with several faults reports.
    static Result<Note> fromJson(const json::Value& v) {
        auto version = json::field<int64_t>(v, "v");
        if (!version) return version.error();
        // A version 3 document stops here with unsupportedVersion, before a field that the newer
        // format may have dropped or retyped can report something else.
        PEMLARK_TRY(Serialization::checkVersion(*version, VERSION));
        Note n;
        auto id = json::field<GUID>(v, "id");
        if (!id) return id.error();
        n.id = *id;
        auto created = json::field<Date>(v, "created");
        if (!created) return created.error();
        n.created = *created;
        auto weight = json::field<double>(v, "weight");
        if (!weight) return weight.error();
        n.weight = *weight;
        auto text = json::field<std::string>(v, "text");
        if (!text) return text.error();
        n.text = *text;
        return n;
    }
};

// Views the text without copying it, so the characters must outlive the span. The callers pass
// string literals, which last for the whole program.
std::span<const std::byte> bytes(std::string_view s) {
    return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

TEST(Serialization, CheckVersion) {
    EXPECT_TRUE(Serialization::checkVersion(3, 3).ok());
    // Only a version above the supported one is refused; a lower one passes, even when negative.
    EXPECT_TRUE(Serialization::checkVersion(-1, 0).ok());

    // The failure is returned, not logged: the caller that handles it logs it.
    const test::LoggedLines log;
    const Status newer = Serialization::checkVersion(5, 3);
    ASSERT_FALSE(newer.ok());
    EXPECT_EQ(newer.error().message, "Unsupported version: 5 > 3");
    EXPECT_EQ(newer.error().code, ErrorCode::unsupportedVersion);

    const Status older = Serialization::checkVersion(4, 3);
    EXPECT_FALSE(older.ok());
    EXPECT_EQ(older.error().message, "Unsupported version: 4 > 3");
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
}

TEST(Serialization, SaveThenLoadRoundTripsADocumentWithADate) {
    Note note;
    // The .6 tells cutting off from rounding: rounding would give 1709596800, while the loaded
    // date is expected to be 1709596799.
    note.created = Date{1709596799.6};
    note.weight = 0.1;
    note.text = "ünïcode \"quoted\"";
    auto saved = Serialization::save(note);
    ASSERT_TRUE(saved.ok()) << saved.error().message;
    const std::string text(reinterpret_cast<const char*>(saved->data()), saved->size());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(text.rfind("{\"v\":2,", 0), 0u) << text;

    auto loaded = Serialization::load<Note>(std::span<const std::byte>(*saved));
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(loaded->id, note.id);
    EXPECT_EQ(loaded->created.timeIntervalSince1970, 1709596799.0);  // to the second
    EXPECT_EQ(loaded->weight, 0.1);
    EXPECT_EQ(loaded->text, note.text);
}

TEST(Serialization, LoadsFromFilesAndReportsMissingOnesAsGeneral) {
    TempDirectory dir;
    Note note;
    note.text = "on disk";
    auto saved = Serialization::save(note);
    ASSERT_TRUE(saved.ok());
    const auto path = dir.write("note.json", std::string(reinterpret_cast<const char*>(saved->data()), saved->size()));

    auto loaded = Serialization::load<Note>(path);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    EXPECT_EQ(loaded->text, "on disk");

    // The directory exists but can't be read as a file, and it has to give the same error as the
    // missing path.
    for (const auto& bad : {dir.path() / "missing.json", dir.path()}) {
        SCOPED_TRACE(bad.string());
        auto failed = Serialization::load<Note>(bad);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error(), SerializationError::general("Failed to load file!"));
    }
}

TEST(Serialization, DecodingErrorsPassThrough) {
    struct Case {
        const char* label;
        const char* text;
        ErrorCode code;
    };
    // After the cut-off text, each case breaks one thing in an otherwise complete Note, so the
    // expected code can come only from that fault.
    const Case cases[] = {
        {"malformed JSON", "{\"v\":2,", ErrorCode::invalid},
        {"newer version", R"({"v":3,"id":"A","created":"1970-01-01T00:00:00Z","weight":1,"text":""})",
         ErrorCode::unsupportedVersion},
        {"missing key", R"({"v":2,"id":"A","created":"1970-01-01T00:00:00Z","weight":1})", ErrorCode::notFound},
        {"wrong type", R"({"v":2,"id":"A","created":"1970-01-01T00:00:00Z","weight":"x","text":""})",
         ErrorCode::invalid},
        {"bad date", R"({"v":2,"id":"A","created":"yesterday","weight":1,"text":""})", ErrorCode::invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ::testing::internal::CaptureStdout();
        // Output printed during the load is captured and thrown away. The capture ends before the
        // assertions, because a failing ASSERT returns from the test and would leave it active.
        auto r = Serialization::load<Note>(bytes(c.text));
        ::testing::internal::GetCapturedStdout();
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().code, c.code) << r.error().message;
    }
}

// JSON has no notation for NaN or the infinities, so save has to fail instead of writing text that
// could not be read back.
TEST(Serialization, SaveRefusesNumbersJsonCannotHold) {
    Note note;
    note.weight = std::numeric_limits<double>::quiet_NaN();
    auto saved = Serialization::save(note);
    ASSERT_FALSE(saved.ok());
    EXPECT_EQ(saved.error().code, ErrorCode::invalid);

    note.weight = -std::numeric_limits<double>::infinity();
    EXPECT_FALSE(Serialization::save(note).ok());
}

// Layer classes decode themselves in one of three shapes.
struct SharedLayer {
    std::string name;
    static Result<std::shared_ptr<SharedLayer>> fromJson(const json::Value& v) {
        // A missing name is an error here, while the other two layer types fall back to an empty
        // one. The failure checks at the end of the test below depend on this.
        auto name = json::field<std::string>(v, "name");
        if (!name) return name.error();
        auto layer = std::make_shared<SharedLayer>();
        layer->name = *name;
        return layer;
    }
};
struct UniqueLayer {
    std::string name;
    static Result<std::unique_ptr<UniqueLayer>> fromJson(const json::Value& v) {
        auto layer = std::make_unique<UniqueLayer>();
        layer->name = v.find("name") ? *v.find("name")->toString() : "";
        return layer;
    }
};
struct ValueLayer {
    std::string name;
    static Result<ValueLayer> fromJson(const json::Value& v) {
        return ValueLayer{v.find("name") ? *v.find("name")->toString() : ""};
    }
};

// Whether fromJson returns a shared pointer, a unique pointer or a plain value, the result is used
// in the same way, as a pointer to the layer.
TEST(Serialization, LoadLayerHandsBackASharedInstance) {
    const auto data = bytes(R"({"v":1,"name":"Ink"})");
    auto shared = Serialization::loadLayer<SharedLayer>(data);
    auto unique = Serialization::loadLayer<UniqueLayer>(data);
    auto value = Serialization::loadLayer<ValueLayer>(data);
    ASSERT_TRUE(shared.ok() && unique.ok() && value.ok());
    EXPECT_EQ((*shared)->name, "Ink");
    EXPECT_EQ((*unique)->name, "Ink");
    EXPECT_EQ((*value)->name, "Ink");

    // The first text is valid JSON and fails on the missing name; the second already fails as
    // JSON.
    EXPECT_FALSE(Serialization::loadLayer<SharedLayer>(bytes(R"({"v":1})")).ok());
    EXPECT_FALSE(Serialization::loadLayer<SharedLayer>(bytes("not json")).ok());
}

}  // namespace
}  // namespace pemlark
