// Files that come in partly: a sound cut off or damaged, an SVG drawing cut off. What came in is
// kept, and the import's result carries the note that says it was damaged and how much came in;
// an intact file has no note. Refused kinds say which kinds are taken.
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import+Private.hpp"
#include "engine/io/import/Import.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// The span only borrows the text's memory. A temporary string may be passed when the span is used
// up within the same full expression, as the calls below do; a span kept longer would dangle.
std::span<const std::byte> damagedBytesOf(const std::string& text) {
    return {reinterpret_cast<const std::byte*>(text.data()), text.size()};
}

// A 16-bit mono WAVE file at 8 kHz whose header declares declaredBytes of sound while it holds
// heldBytes of a tone.
std::string damagedWave(uint32_t declaredBytes, uint32_t heldBytes) {
    // Writes the low n bytes of v, lowest first, as RIFF stores its numbers: le(8000, 4) gives 40
    // 1F 00 00 in hex.
    const auto le = [](uint32_t v, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += char((v >> (8 * i)) & 0xff);
        return out;
    };
    // The RIFF size leaves out its own first 8 bytes, so the 44-byte header adds 36 to the sound.
    // At 8000 samples of 2 bytes a second the byte rate is 16000, which turns declared bytes into
    // seconds: 32000 bytes are 2 s.
    std::string wave = "RIFF" + le(36 + declaredBytes, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) +
                       le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(declaredBytes, 4);
    // A square wave, eight samples up and eight down. With heldBytes 0 the file is the header
    // alone, and an odd last byte is dropped because samples are written whole.
    for (uint32_t i = 0; i + 1 < heldBytes; i += 2) wave += le(uint32_t(int16_t((i / 2) % 16 < 8 ? 8000 : -8000)) & 0xffff, 2);
    return wave;
}

class DamagedImport : public test::AnimationEditorFixture {
protected:
    void SetUp() override {
        AnimationEditorFixture::SetUp();
        open();
    }
    // The temporary stream is closed at the end of its statement, so the bytes are on file before
    // the path is handed to an importer. Binary mode keeps them unchanged.
    std::filesystem::path written(const std::string& name, const std::string& bytes) {
        const std::filesystem::path file = temp.path() / name;
        std::ofstream(file, std::ios::binary) << bytes;
        return file;
    }
    // The file imported into the open clip: its result or error.
    std::pair<std::optional<ImportResult>, std::optional<Error>> imported(const std::filesystem::path& file) {
        // The outer optional tells "not called back yet" from a callback that brought neither a
        // result nor an error.
        std::optional<std::pair<std::optional<ImportResult>, std::optional<Error>>> outcome;
        Import::importFile(file, engine, screen->editor, nullptr, ImportOptions{}, std::make_shared<Progress>(),
                           [&](std::optional<ImportResult> result, std::optional<Error> error) {
                               outcome.emplace(std::move(result), error);
                           });
        // The callback writes into a local of this method, so the queue is drained here until it
        // has come. If it never does, the error returned below makes the callers' checks fail too.
        EXPECT_TRUE(testkit::drainUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(std::pair{std::nullopt, Error::general("no outcome")});
    }
    // The file of the bytes imported without an error, with no note or with the one note given;
    // the import's result.
    std::optional<ImportResult> expectImportNote(const std::string& name, const std::string& bytes,
                                                 const std::optional<std::string>& note) {
        const auto [result, error] = imported(written(name, bytes));
        EXPECT_FALSE(error) << error->message;
        if (!note) {
            // Without an expected note, a missing result passes as well; only a result that
            // carries notes fails.
            EXPECT_FALSE(result && !result->notes.empty());
            return result;
        }
        EXPECT_TRUE(result);
        if (result) {
            EXPECT_EQ(result->notes.size(), 1u);
            // EXPECT_EQ does not stop the test, so the list is checked again before its front is
            // read.
            if (!result->notes.empty()) EXPECT_EQ(result->notes.front().userMessage, *note);
        }
        return result;
    }
    testing::TempDirectory temp;
};

TEST(DamagedImportRules, WaveHeadersAndTheShareOfSoundMissing) {
    // No sound follows the header, so the 2.0 can only come from the declared size.
    EXPECT_EQ(importmedia::declaredWaveSeconds(damagedBytesOf(damagedWave(32000, 0))), 2.0);
    EXPECT_EQ(importmedia::declaredWaveSeconds(damagedBytesOf(damagedWave(UINT32_MAX, 0))), std::nullopt)
        << "a streamed file leaves its size open";
    EXPECT_EQ(importmedia::declaredWaveSeconds(damagedBytesOf("RIFF\x24\0\0\0WAVE")), std::nullopt);
    EXPECT_EQ(importmedia::declaredWaveSeconds(damagedBytesOf("ID3 an mp3")), std::nullopt);
    struct Case {
        double declared, stored;
        bool partly;
    };
    // What counts is not the missing seconds alone: 1 s lost of 2 is partly, 1 s lost of 60 is
    // not, while 2 s of 60 is. A sound of 0.05 s may be missing altogether without counting as
    // damaged.
    for (const Case c : {Case{2.0, 1.0, true}, Case{3.03, 3.0, false}, Case{60, 59, false}, Case{60, 58, true},
                         Case{0.05, 0, false}}) {
        SCOPED_TRACE(std::to_string(c.declared) + " declared, " + std::to_string(c.stored) + " came in");
        EXPECT_EQ(importmedia::soundCameInPartly(c.declared, c.stored), c.partly);
    }
    // Rounded to one decimal, with a zero kept: 12.96 becomes 13.0, not 13.
    EXPECT_EQ(importmedia::secondsText(1.04), "1.0");
    EXPECT_EQ(importmedia::secondsText(12.96), "13.0");
}

TEST(DamagedImportRules, AnSVGTextEndsItsDocumentAtTheRootsEnd) {
    struct Case {
        const char* text;
        bool whole;
    };
    // Space and comments may follow the root's end, and the root may close itself or carry a
    // prefix. A closing tag at the very end is not enough: "</g>" does not close the svg root, and
    // a name cut to "</sv" does not either.
    for (const Case c : {Case{"<svg><rect/></svg>", true}, Case{"<svg><rect/></svg>\n  <!-- made by hand -->\n", true},
                         Case{"<svg width='4'/>", true}, Case{"<svg:svg xmlns:svg='x'><svg:rect/></svg:svg >", true},
                         Case{"<svg><rect/>", false}, Case{"<svg><rect/><path d='M 1 2 L", false},
                         Case{"<svg><rect/></sv", false}, Case{"<svg><rect/></g>", false}, Case{"", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Import::svgTextEndsItsDocument(damagedBytesOf(c.text)), c.whole);
    }
}

TEST_F(DamagedImport, ACutOffSoundKeepsWhatCameInAndSaysHowMuch) {
    struct Case {
        const char* label;
        std::string bytes;
        std::optional<std::string> note;
    };
    // Two values go in one after the other: the inner call fills in what came in, 16000 / 16000 =
    // 1.0 s, and the outer one the declared 2.0 s. The half case below holds exactly these sizes.
    const std::string note = formatted(formatted(localized("alert.info.import.note.damaged_sound"), "1.0"), "2.0");
    const Case cases[] = {
        {"intact", damagedWave(32000, 32000), std::nullopt},
        {"half of it", damagedWave(32000, 16000), note},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto result = expectImportNote(std::string(c.label) + ".wav", c.bytes, c.note);
        if (c.note && result) EXPECT_TRUE(result->id) << "the clip that came in";
    }
}

TEST_F(DamagedImport, ACutOffMP3SaysHowMuchCameIn) {
    if (test::runShell("command -v ffmpeg") != 0) PEMLARK_MISSING() << "skipped: needs ffmpeg to encode an MP3";
    const std::filesystem::path whole = temp.path() / "tone.mp3";
    ASSERT_EQ(test::runShell("ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:duration=3 -c:a libmp3lame " +
                             test::shellQuoted(whole.string())),
              0);
    std::ifstream in(whole, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The whole file goes first: if the encoder's own padding were enough to raise a note, the
    // note on the cut file would prove nothing.
    const auto [intact, intactError] = imported(whole);
    ASSERT_FALSE(intactError) << intactError->message;
    EXPECT_FALSE(intact && !intact->notes.empty()) << "an intact MP3 has no note";
    const auto [cut, error] = imported(written("cut.mp3", bytes.substr(0, bytes.size() / 2)));
    ASSERT_FALSE(error) << error->message;
    ASSERT_TRUE(cut);
    ASSERT_EQ(cut->notes.size(), 1u);
    // How many seconds half the bytes decode to is not fixed, so only the note's first 10 bytes
    // are compared. The localized text must not have a placeholder that early.
    const std::string prefix = localized("alert.info.import.note.damaged_sound").substr(0, 10);
    EXPECT_EQ(cut->notes.front().userMessage.rfind(prefix, 0), 0u) << cut->notes.front().userMessage;
    // Any decimal is accepted after the 3, as MP3 sound is stored in whole frames and its length
    // need not be exactly 3.0 s.
    EXPECT_NE(cut->notes.front().userMessage.find(" 3."), std::string::npos)
        << "of its 3 seconds: " << cut->notes.front().userMessage;
}

TEST_F(DamagedImport, ACutOffSVGKeepsTheShapesBeforeTheCutAndSaysSo) {
    // The root is left open and both shapes are complete, so each case decides how the document
    // ends.
    const std::string start = "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
                              "<rect x='10' y='10' width='40' height='40' fill='red'/>"
                              "<circle cx='70' cy='70' r='20' fill='blue'/>";
    struct Case {
        const char* label;
        std::string text;
        std::optional<std::string> note;
    };
    // The cut falls inside the path's data, so the unfinished path is not counted and the note
    // says 2, for the rectangle and the circle.
    const Case cases[] = {
        {"whole", start + "</svg>", std::nullopt},
        {"cut inside a path", start + "<path d='M 10 90 L 50 ",
         formatted(localized("alert.info.import.note.damaged_svg"), "2")},
    };
    // The import's result is dropped: the shapes kept are checked only through the number in the
    // note.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        (void)expectImportNote(std::string(c.label) + ".svg", c.text, c.note);
    }
}

}  // namespace
}  // namespace pemlark
