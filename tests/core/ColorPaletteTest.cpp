/*
 * Checks how a palette's slots shift, empty and compare, and how palettes and the palette library
 * are read from and written to JSON. The slot tests start from paletteOf, whose fixed modification
 * date reveals whether an edit took effect. Damaged palette files go through the loader twice:
 * decode gives the error, then create must return null and log that same error. Two tests run
 * python3 through the shell and exchange files with it in the temporary directory, so they need it
 * on the path.
 */
#include "engine/core/ColorPalette.hpp"
#include "engine/core/ColorPaletteLibrary.hpp"
#include "engine/foundation/Serialization.hpp"
#include "platform/json/Json.hpp"
#include "tests/testkit/LoggedLines.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pemlark {
namespace {

ColorPaletteColor solidOf(float r, float g, float b, float a = 1) { return ColorPaletteColor(RGBAColor(r, g, b, a)); }
// These differ by whole 8-bit steps, so comparing slots shows which colour went where; X is the
// one the insert cases add.
const ColorPaletteColor A = solidOf(1, 0, 0), B = solidOf(0, 1, 0), C = solidOf(0, 0, 1), D = solidOf(1, 1, 0),
                        X = solidOf(0.5f, 0.5f, 0.5f);
using Slots = ColorPalette::Slots;
// Not the same as a slot holding ColorPaletteColor(), which is a colour with neither a solid nor a
// gradient part.
const std::optional<ColorPaletteColor> E;  // an empty slot

// The date is set after construction, so a later value other than Date(1000) means that an edit
// stamped the palette. More slots than capacity are accepted and kept, which the last insert case
// relies on.
std::shared_ptr<ColorPalette> paletteOf(Slots slots, int64_t capacity) {
    auto palette = std::make_shared<ColorPalette>(GUID("p"), "P", std::move(slots), capacity);
    palette->setLastModifiedDate(Date(1000));
    return palette;
}

struct InsertCase {
    const char* label;
    Slots before;
    int64_t capacity;
    int64_t index;
    Slots after;
    bool changes;
};

TEST(ColorPalette, InsertShiftsUpToTheFirstEmptySlot) {
    // An insert shifts colours up until an empty slot takes the last of them: in {A, B, E, C} at
    // 0, A and B move up, B fills the gap and C stays. With no gap, a full palette loses its last
    // colour. An index past the end is padded with empty slots, but one equal to the capacity does
    // nothing. With three slots and a capacity of 2 the count stays three: C drops out and the
    // palette is not cut down to two.
    const InsertCase cases[] = {
        {"empty palette, past the end", {}, 10, 3, {E, E, E, X}, true},
        {"at capacity", {A}, 10, 10, {A}, false},
        {"full without empty slots drops the last", {A, B, C, D}, 4, 0, {X, A, B, C}, true},
        {"an empty slot absorbs the shift", {A, B, E, C}, 4, 0, {X, A, B, C}, true},
        {"on an empty slot", {A, E, B}, 4, 1, {A, X, B}, true},
        {"appended at the end", {A, B}, 4, 2, {A, B, X}, true},
        {"a palette past capacity keeps its extra slot count", {A, B, C}, 2, 1, {A, X, B}, true},
    };
    for (const InsertCase& c : cases) {
        SCOPED_TRACE(c.label);
        auto palette = paletteOf(c.before, c.capacity);
        palette->insert(X, c.index);
        EXPECT_EQ(palette->colors(), c.after);
        // An insert that does nothing must leave the date alone too.
        EXPECT_EQ(palette->lastModifiedDate() != Date(1000), c.changes);
    }
}

TEST(ColorPalette, ClearAndRemove) {
    auto palette = paletteOf({A, B, E, C}, 10);
    // Index 4 is within the capacity of 10 but past the four slots held, so there is nothing to
    // clear and the date stays.
    EXPECT_EQ(palette->clearSlot(4), std::nullopt);
    EXPECT_EQ(palette->remove(9), std::nullopt);
    EXPECT_EQ(palette->lastModifiedDate(), Date(1000));
    EXPECT_EQ(palette->colors(), (Slots{A, B, E, C}));

    EXPECT_EQ(palette->clearSlot(1), B);
    EXPECT_EQ(palette->colors(), (Slots{A, E, E, C}));
    EXPECT_NE(palette->lastModifiedDate(), Date(1000));
    // An empty result from remove has two meanings: index 9 above changed nothing, while here the
    // slot itself goes, leaving {A, E, C}.
    EXPECT_EQ(palette->remove(1), std::nullopt);  // an empty slot gives nothing but goes
    EXPECT_EQ(palette->remove(0), A);
    EXPECT_EQ(palette->colors(), (Slots{E, C}));
}

TEST(ColorPalette, InsertAtFrontMovesAnEqualColour) {
    auto palette = paletteOf({A, B, E, C}, 4);
    // 0.001 is about a quarter of an 8-bit step, so this equals B. The old B goes first, leaving
    // {A, E, C}; the insert at 0 then moves A into the gap and C stays.
    palette->insertAtFront(solidOf(0, 1.0f, 0.001f));  // B by 8-bit channels
    EXPECT_EQ(palette->colors(), (Slots{B, A, C}));
    palette->insertAtFront(D);
    palette->insertAtFront(X);
    EXPECT_EQ(palette->colors(), (Slots{X, D, B, A}));  // the last colour left the full palette
    // Removing before inserting matters in a full palette: the other way round, the shift would
    // push A out before the old X was taken away.
    palette->insertAtFront(X);
    EXPECT_EQ(palette->colors(), (Slots{X, D, B, A}));
}

TEST(ColorPalette, ColourEquality) {
    Gradient g{{{RGBAColor(1, 0, 0, 1), 0}, {RGBAColor(0, 0, 1, 1), 1}}};
    // Solids compare by 8-bit channel: 0.5 and 0.501 give 127.5 and 127.755, which land on the
    // same step. A solid part decides alone, so a gradient beside it is ignored. A colour with no
    // parts is not black, although a file's empty object is read as black.
    const struct {
        const char* label;
        ColorPaletteColor a, b;
        bool equal;
    } cases[] = {
        {"same 8-bit step", solidOf(0.5f, 0, 0), solidOf(0.501f, 0, 0), true},
        {"above 1 counts as 255", ColorPaletteColor(RGBAColor(RGBColor(Float3(1.2f, 0, 0)), 1)), solidOf(1, 0, 0), true},
        {"alpha differs", solidOf(1, 0, 0, 0.5f), solidOf(1, 0, 0), false},
        {"gradient against solid", ColorPaletteColor(g), solidOf(1, 0, 0), false},
        {"gradients", ColorPaletteColor(g), ColorPaletteColor(g), true},
        {"empty colours", ColorPaletteColor(), ColorPaletteColor(), true},
        {"solid with a gradient part is solid", ColorPaletteColor(RGBAColor(1, 0, 0, 1), g), solidOf(1, 0, 0), true},
        {"empty against solid", ColorPaletteColor(), solidOf(0, 0, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.a == c.b, c.equal);
    }
}

Result<std::shared_ptr<ColorPalette>> decodeText(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
    return ColorPaletteLoader::decode({bytes, text.size()});
}

// Files as another program writes them: the text read and written again by python3's json module.
std::string pythonJson(const std::string& text) {
    const std::filesystem::path out = std::filesystem::temp_directory_path() / "palette-from-python.json";
    // The script and both arguments stand in single quotes for the shell, so text must not contain
    // one. The output file is complete when it is read below, since std::system waits for python3
    // to exit.
    const std::string command = "python3 -c 'import json,sys; json.dump(json.loads(sys.argv[2]), open(sys.argv[1], \"w\"))' '" +
                                out.string() + "' '" + text + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(out);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(ColorPalette, ReadsFilesOfOtherWriters) {
    // The object is left open here; each case adds its colours and the closing brace.
    const std::string head = "{\"v\": 1, \"id\": \"p\", \"name\": \"P\", \"capacity\": 30, \"colors\": ";
    const std::string grad = R"({"v": 1, "c": [{"v": 1, "c": {"r": 1, "g": 0, "b": 0, "a": 1}, "l": 0}]})";
    // Hex is read with or without the # and in the three-digit form. A colour that cannot be read
    // becomes opaque black instead of failing the file, and null slots keep their places, even at
    // the end.
    const struct {
        const char* label;
        std::string colors;
        Slots expected;
    } cases[] = {
        {"hex", "[{\"hex\": \"#ff8000\"}]", {ColorPaletteColor(RGBAColor(1, 128 / 255.0f, 0, 1))}},
        {"hex wins over rgba", "[{\"hex\": \"fff\", \"rgba\": {\"r\": 0, \"g\": 0, \"b\": 0, \"a\": 0}}]",
         {ColorPaletteColor(RGBAColor(1, 1, 1, 1))}},
        {"bad hex", "[{\"hex\": \"zz\"}]", {solidOf(0, 0, 0)}},
        {"empty object", "[{}]", {solidOf(0, 0, 0)}},
        {"malformed rgba", "[{\"rgba\": {\"r\": 1}}]", {solidOf(0, 0, 0)}},
        {"gradient only", "[{\"rgba\": null, \"gradient\": " + grad + "}]",
         {ColorPaletteColor(Gradient{{{RGBAColor(1, 0, 0, 1), 0}}})}},
        {"null slots in place", "[null, {\"rgba\": {\"r\": 0, \"g\": 1, \"b\": 0, \"a\": 1}}, null]", {E, B, E}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto palette = decodeText(pythonJson(head + c.colors + "}"));
        ASSERT_TRUE(palette) << palette.error().message;
        EXPECT_EQ((*palette)->colors(), c.expected);
    }
    // Equality ignores a gradient beside a solid part, so the table above could not show that both
    // are kept; the parts are checked one by one instead.
    auto both = decodeText(head + "[{\"rgba\": {\"r\": 0, \"g\": 0, \"b\": 1, \"a\": 1}, \"gradient\": " + grad + "}]}");
    ASSERT_TRUE(both);
    const auto color = (*both)->colorAt(0);
    ASSERT_TRUE(color && color->rgba && color->gradient);
    EXPECT_TRUE(color->isSolid());
}

TEST(ColorPalette, RefusesDamagedFiles) {
    const struct {
        const char* label;
        std::string text;
        ErrorCode code;
    } cases[] = {
        {"newer version", R"({"v": 2, "id": "p", "name": "P", "capacity": 30, "colors": []})",
         ErrorCode::unsupportedVersion},
        {"no capacity", R"({"v": 1, "id": "p", "name": "P", "colors": []})", ErrorCode::notFound},
        {"a slot is a number", R"({"v": 1, "id": "p", "name": "P", "capacity": 3, "colors": [1]})", ErrorCode::invalid},
        {"colours not an array", R"({"v": 1, "id": "p", "name": "P", "capacity": 3, "colors": {}})", ErrorCode::invalid},
        {"cut short", R"({"v": 1, "id": "p", "na)", ErrorCode::invalid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // GoogleTest allows one stdout capture at a time. It is ended before the assertion below,
        // which could otherwise leave the test with the capture still open.
        testing::internal::CaptureStdout();
        auto palette = decodeText(c.text);
        (void)testing::internal::GetCapturedStdout();
        ASSERT_FALSE(palette);
        // Rows marked invalid need only fail; the more specific codes must match exactly.
        if (c.code != ErrorCode::invalid) {
            EXPECT_EQ(palette.error().code, c.code);
        }
        std::vector<std::byte> bytes(reinterpret_cast<const std::byte*>(c.text.data()),
                                     reinterpret_cast<const std::byte*>(c.text.data()) + c.text.size());
        ColorPaletteLoader loader;
        // Started after the direct decode, so the single line counted comes from create.
        const test::LoggedLines log;
        EXPECT_EQ(loader.create(bytes, ColorPaletteHandle(GUID("p")), nullptr, std::nullopt), nullptr);
        EXPECT_EQ(log.count("Failed to read palette p: " + palette.error().message), 1);
    }
}

TEST(ColorPalette, WritesEveryKeyAndNullSlots) {
    Gradient g{{{RGBAColor(1, 0, 0, 1), 0}, {RGBAColor(0, 0, 1, 0.5f), 1}}};
    ColorPalette palette(GUID("pemlark.palette.x"), "Name", Slots{A, E, ColorPaletteColor(g)}, 12);
    ColorPaletteLoader loader;
    const auto bytes = loader.serialize(palette);
    ASSERT_TRUE(bytes);
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "written.palette";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before python3 opens it.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    // The script goes to the shell in double quotes, so its own strings use single ones. Python
    // dicts keep the order read, so comparing list(d) checks the order of the keys too. A failed
    // assert makes the exit status nonzero.
    const std::string check =
        "import json,sys; d=json.load(open(sys.argv[1])); "
        "assert list(d)==['v','id','name','capacity','colors'], list(d); "
        "assert d['v']==1 and d['id']=='pemlark.palette.x' and d['capacity']==12; "
        "c=d['colors']; assert c[1] is None; "
        "assert all(list(x)==['rgba','gradient'] for x in c if x), c; "
        "assert c[0]['gradient'] is None and c[2]['rgba'] is None; "
        "assert list(c[0]['rgba'])==['r','g','b','a']; assert c[2]['gradient']['c'][1]['c']['a']==0.5";
    EXPECT_EQ(std::system(("python3 -c \"" + check + "\" '" + file.string() + "'").c_str()), 0);

    std::vector<std::byte> copy = *bytes;
    auto read = std::dynamic_pointer_cast<ColorPalette>(loader.create(copy, ColorPaletteHandle(GUID("x")), nullptr, {}));
    // The cast gives null both when create fails and when it returns another kind of resource, so
    // this covers both.
    ASSERT_TRUE(read);
    EXPECT_EQ(read->colors(), palette.colors());
    EXPECT_EQ(read->name(), "Name");
    EXPECT_EQ(read->lastPersistedDate(), std::nullopt);
}

TEST(ColorPalette, PlaceholderIsAnEmptyCorruptedPalette) {
    ColorPaletteLoader loader;
    auto placeholder = std::dynamic_pointer_cast<ColorPalette>(
        loader.createPlaceholder(ColorPaletteHandle(GUID("gone")), std::nullopt));
    ASSERT_TRUE(placeholder);
    EXPECT_EQ(placeholder->id(), GUID("gone"));
    EXPECT_EQ(placeholder->name(), "Corrupted Palette");
    EXPECT_EQ(placeholder->capacity(), 30);
    EXPECT_TRUE(placeholder->colors().empty());
    EXPECT_EQ(placeholder->lastPersistedDate(), std::nullopt);
    EXPECT_EQ(placeholder->releasePolicy(), ResourceReleasePolicy::unload);
}

TEST(ColorPaletteDeathTest, NegativeSlotIndexStops) {
    auto palette = paletteOf({A}, 4);
    // A negative index ends the process, unlike one at the capacity, which is ignored.
    // EXPECT_DEATH runs the insert in a child process and matches the message on its stderr.
    EXPECT_DEATH(palette->insert(X, -1), "negative slot index");
}

TEST(ColorPaletteLibrary, StoredForm) {
    ColorPaletteLibrary library{{ColorPaletteHandle(GUID("a")), ColorPaletteHandle(GUID("b"))},
                                ColorPaletteHandle(GUID("b"))};
    // This fixes the stored text exactly: the key order, no spaces, and handles written as bare id
    // strings.
    EXPECT_EQ(library.toJson().dump(), R"({"v":1,"palettes":["a","b"],"currentPalette":"b"})");
    const std::string text = library.toJson().dump();
    auto read = ColorPaletteLibrary::decode({reinterpret_cast<const std::byte*>(text.data()), text.size()});
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, library);
    EXPECT_EQ(ColorPaletteLibrary().currentPalette.id(), GUID("pemlark.palette.autumn"));

    // A newer version, a missing current palette and an id that is not a string each refuse the
    // whole library; the bad entry is not skipped.
    const char* damaged[] = {R"({"v": 2, "palettes": [], "currentPalette": "a"})", R"({"v": 1, "palettes": []})",
                             R"({"v": 1, "palettes": [3], "currentPalette": "a"})"};
    for (const char* t : damaged) {
        SCOPED_TRACE(t);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(ColorPaletteLibrary::decode({reinterpret_cast<const std::byte*>(t), std::strlen(t)}));
        (void)testing::internal::GetCapturedStdout();
    }
}

}  // namespace
}  // namespace pemlark
