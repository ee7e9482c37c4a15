// The import's entry point: files known by their extension and then their bytes, the early
// failures, the two run modes around an importer, the loop over several files, and the alerts of
// an outcome (with alerts off, read from the notifications that replace them).
#include "engine/brush/ColorPaletteManager.hpp"
#include "engine/core/ColorPaletteLibrary.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/io/import/Import+Private.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/model/project/Project.hpp"
#include "engine/model/project/ProjectResources.hpp"
#include "engine/storage/ProjectPaths.hpp"
#include "engine/storage/ProjectSaves.hpp"
#include "engine/storage/Zip.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/image/Image.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/editor/AnimationEditorTestSupport.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/LoggedLines.hpp"
#include "tests/testkit/MainQueue.hpp"
#include "tests/testkit/BlobResource.hpp"
#include "tests/testkit/PaletteFiles.hpp"
#include "tests/testkit/TempDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace pemlark {
namespace {

// Builds a picture of four bytes per pixel, all 0xFF, so 3 x 2 takes 24 bytes before encoding. A
// failed encoding marks the test as failed and gives an empty string, because ASSERT_TRUE cannot
// be used in a function that returns a value.
std::string pngBytes(int64_t width, int64_t height) {
    image::Image picture;
    picture.width = width;
    picture.height = height;
    picture.pixels.assign(size_t(width * height * 4), std::byte{0xFF});
    const Result<std::vector<std::byte>> png = image::encodePNG(picture);
    EXPECT_TRUE(png);
    return png ? std::string(reinterpret_cast<const char*>(png->data()), png->size()) : std::string();
}

// A RIFF WAVE header over a little silence: enough for the sniffer.
std::string wavBytes() {
    std::string bytes = "RIFF";
    // The length is given because the literal holds zero bytes, and a std::string made from a
    // plain literal ends at the first of them. The same holds for the other literals with zero
    // bytes that name a length in these tests.
    bytes += std::string("\x24\x00\x00\x00", 4) + "WAVEfmt ";
    bytes += std::string(200, '\0');
    return bytes;
}

// The spaces stand inside the empty colors array, where JSON ignores them, so the padding changes
// the file's size and not its meaning. 100,000 of them take a palette past the head that is
// sniffed and past a cap of 100 bytes.
std::string paletteText(size_t padding) {
    return R"({"v": 1, "id": "imported.palette.one", "name": "Imported", "capacity": 30, "colors": [])" +
           std::string(padding, ' ') + "}";
}

class ImportDispatch : public test::AnimationEditorFixture {
protected:
    std::filesystem::path written(const std::string& name, const std::string& bytes) {
        const std::filesystem::path to = files.path() / name;
        std::ofstream(to, std::ios::binary) << bytes;
        return to;
    }
    pemlark::testing::TempDirectory files;
};

// Each row sets either kind or error, not both: a file that ends in an error has no kind.
// hasEditor decides rows such as pic.png, which is an image with an editor and ends in
// missingEditor without one.
struct RecogniseCase {
    const char* label;
    std::string name;
    std::string bytes;
    ImportOptions options;
    bool hasEditor;
    std::optional<ImportKind> kind;
    std::optional<ErrorCode> error;
    // Whether the whole file travels with the kind.
    bool withBytes;
};

TEST_F(ImportDispatch, FilesAreKnownByExtensionThenByBytes) {
    const std::string png = pngBytes(3, 2);
    // OpusHead starts at byte 28, the place of the first packet after an Ogg page header of 27
    // bytes and a segment table of one entry. The fields in between are left zero.
    const std::string opus = "OggS" + std::string(24, '\0') + "OpusHead" + std::string(40, '\0');
    const ImportOptions defaults;
    ImportOptions asTexture;
    // This option turns the same PNG bytes from image into brushTexture and takes away the need
    // for an editor. soundOfMovies does the like for the kind of the MP4, which goes from video to
    // audioFromVideo.
    asTexture.importImageAsBrushTexture = true;
    ImportOptions soundOfMovies;
    soundOfMovies.importVideosAsAudioFiles = true;
    const std::string mp4 = std::string("\0\0\0\x18", 4) + "ftypisom" + std::string(100, '\0');
    // Rows with a kind but no bytes are known by their extension alone. Capitals are accepted for
    // TTF and ABR but not for fmproj: p.FMPROJ goes on to the sniffer, and its zip signature leads
    // to no kind that is imported. The order of the checks shows in missing.svg, which reports the
    // lack of an editor and not the lack of a file.
    const RecogniseCase cases[] = {
        {"a project", "p.fmproj", "PK", defaults, false, ImportKind::project, std::nullopt, false},
        {"FMPROJ in capitals is sniffed, not a project", "p.FMPROJ", "PK\x03\x04", defaults, true, std::nullopt,
         ErrorCode::unsupportedFileType, false},
        {"a brush", "b.fmbrush", "", defaults, false, ImportKind::brush, std::nullopt, false},
        {"a brush collection", "b.fmbrushes", "", defaults, false, ImportKind::brushCollection, std::nullopt, false},
        {"TTF in capitals", "F.TTF", "", defaults, false, ImportKind::font, std::nullopt, false},
        {"ABR in capitals", "pack.ABR", "", defaults, false, ImportKind::abrBrushPack, std::nullopt, false},
        {"an SVG without an editor, before any read", "missing.svg", "", defaults, false, std::nullopt,
         ErrorCode::missingEditor, false},
        {"an SVG", "d.svg", "<svg/>", defaults, true, ImportKind::svg, std::nullopt, false},
        {"a PNG", "pic.png", png, defaults, true, ImportKind::image, std::nullopt, true},
        {"a PNG named otherwise", "pic.dat", png, defaults, true, ImportKind::image, std::nullopt, true},
        {"a PNG without an editor", "pic.png", png, defaults, false, std::nullopt, ErrorCode::missingEditor, false},
        {"a PNG as a brush texture needs no editor", "pic.png", png, asTexture, false, ImportKind::brushTexture,
         std::nullopt, true},
        {"a GIF", "a.gif", "GIF89a" + std::string(20, '\0'), defaults, true, ImportKind::gif, std::nullopt, true},
        {"a WAV", "s.wav", wavBytes(), defaults, true, ImportKind::audio, std::nullopt, false},
        {"a WAV without an editor", "s.wav", wavBytes(), defaults, false, std::nullopt, ErrorCode::missingEditor,
         false},
        {"an MP4", "m.mp4", mp4, defaults, true, ImportKind::video, std::nullopt, false},
        {"an MP4 for its sound", "m.mp4", mp4, soundOfMovies, true, ImportKind::audioFromVideo, std::nullopt, false},
        {"a PSD without an editor", "d.psd", "8BPS" + std::string(30, '\0'), defaults, false, ImportKind::psd,
         std::nullopt, true},
        {"a palette", "p.json", paletteText(0), defaults, false, ImportKind::palette, std::nullopt, true},
        {"a palette longer than the sniffed head", "p.palette", paletteText(100'000), defaults, false,
         ImportKind::palette, std::nullopt, true},
        // Kinds recognised but not taken are named as refused, so the refusal can say which are.
        {"Opus", "s.opus", opus, defaults, true, std::nullopt, ErrorCode::refusedFileKind, false},
        {"AVI", "m.avi", "RIFF\x10\0\0\0AVI LIST" + std::string(40, '\0'), defaults, true, std::nullopt,
         ErrorCode::refusedFileKind, false},
        {"MPEG", "m.mpg", std::string("\0\0\x01\xBA", 4) + std::string(40, '\0'), defaults, true, std::nullopt,
         ErrorCode::refusedFileKind, false},
        {"WMV", "m.wmv", "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9" + std::string(40, '\0'), defaults, true,
         std::nullopt, ErrorCode::refusedFileKind, false},
        {"PDF", "d.pdf", "%PDF-1.4\n", defaults, true, std::nullopt, ErrorCode::refusedFileKind, false},
        {"text of no kind", "notes.txt", "hello", defaults, true, std::nullopt, ErrorCode::unsupportedFileType,
         false},
        {"an empty file", "empty", "", defaults, true, std::nullopt, ErrorCode::unsupportedFileType, false},
    };
    for (const RecogniseCase& c : cases) {
        SCOPED_TRACE(c.label);
        // A name starting with missing is not written to disk, so its row can tell a check made
        // before the file is opened from one made after.
        const std::filesystem::path url =
            c.name.starts_with("missing") ? files.path() / c.name : written(c.name, c.bytes);
        // The cap of 1 << 20 is 1,048,576 bytes, well above the longest row of about 100,000, so
        // no row here is refused for its size.
        const ImportSource source = importdispatch::recognise(url, c.options, c.hasEditor, 1 << 20);
        EXPECT_EQ(source.kind, c.kind);
        EXPECT_EQ(codeOf(source.error), c.error);
        // Sound, movies and SVG come back without bytes, while pictures, PSD documents and
        // palettes bring the whole file. The size check below proves that for the palette of more
        // than 100,000 bytes, where the sniffed head would be too short.
        EXPECT_EQ(!source.bytes.empty(), c.withBytes);
        if (c.withBytes) {
            EXPECT_EQ(source.bytes.size(), c.bytes.size()) << "the whole file";
        }
    }
}

TEST_F(ImportDispatch, OnlyKindsTakingBytesAreHeldToTheByteCap) {
    const std::filesystem::path missing = files.path() / "missing.png";
    EXPECT_EQ(codeOf(importdispatch::recognise(missing, {}, true, 1 << 20).error), ErrorCode::io);
    // 100 bytes of cap: a picture is refused unread, sound goes on to its converter, which reads
    // the file itself.
    const std::filesystem::path png = written("big.png", pngBytes(64, 64));
    const std::filesystem::path wav = written("long.wav", wavBytes() + std::string(100'000, '\0'));
    const std::filesystem::path palette = written("long.json", paletteText(100'000));
    EXPECT_EQ(codeOf(importdispatch::recognise(png, {}, true, 100).error), ErrorCode::pastLimit);
    EXPECT_EQ(codeOf(importdispatch::recognise(palette, {}, true, 100).error), ErrorCode::pastLimit);
    const ImportSource sound = importdispatch::recognise(wav, {}, true, 100);
    EXPECT_EQ(sound.kind, ImportKind::audio);
    EXPECT_TRUE(sound.bytes.empty());
    // The cap in force may be lower than the fixed limit but not above it. It must not be 0
    // either, which would leave no room for the kinds that travel with their bytes.
    EXPECT_LE(importdispatch::wholeFileByteCap(), importdispatch::WHOLE_FILE_BYTE_LIMIT);
    EXPECT_GT(importdispatch::wholeFileByteCap(), 0u);
}

// What a completion received, and whether it came before importFile returned.
struct Reported {
    // A count and not a flag, so a completion called twice shows as 2. The later call also
    // overwrites result and error.
    int calls = 0;
    bool beforeReturn = false;
    std::optional<ImportResult> result;
    std::optional<Error> error;

    // A completion that records here; returned, when given, is set once importFile has returned.
    auto recorder(const bool* returned = nullptr) {
        // The closure keeps a pointer to this object and reads *returned when the completion runs,
        // not when the recorder is made, so both have to outlive the import. Without a pointer
        // beforeReturn stays false, which then says nothing about the order.
        return [this, returned](std::optional<ImportResult> r, std::optional<Error> e) {
            ++calls;
            beforeReturn = returned && !*returned;
            result = std::move(r);
            error = std::move(e);
        };
    }
};

TEST_F(ImportDispatch, EarlyFailuresAndPalettesReportAtOnceWithTheProgressComplete) {
    open();
    const std::filesystem::path png = written("pic.png", pngBytes(4, 4));
    const std::filesystem::path palette = written("mine.json", paletteText(0));
    const std::filesystem::path avi = written("m.avi", "RIFF\x10\0\0\0AVI LIST" + std::string(40, '\0'));
    struct Case {
        const char* label;
        std::filesystem::path url;
        bool withEditor;
        std::optional<ErrorCode> error;
    };
    // The first three fail in recognition, before an importer starts, and the palette is taken in
    // during the call. These are the cases that report without a wait for the main queue.
    const Case cases[] = {
        {"a picture without an editor", png, false, ErrorCode::missingEditor},
        {"a refused movie", avi, true, ErrorCode::refusedFileKind},
        {"a missing file", files.path() / "gone.png", true, ErrorCode::io},
        {"a palette", palette, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh Progress for each row: one left at 1.0 by the row before would satisfy the last
        // check whatever this import did.
        auto progress = std::make_shared<Progress>();
        Reported seen;
        bool returned = false;
        Import::importFile(c.url, engine, c.withEditor ? screen->editor : nullptr, nullptr, ImportOptions{}, progress,
                           seen.recorder(&returned));
        // Set after the call, so a completion that runs inside importFile still reads false and
        // records beforeReturn as true. drainAll then runs what is queued, so a second, late
        // completion would raise calls to 2.
        returned = true;
        testkit::drainAll();
        EXPECT_EQ(seen.calls, 1);
        EXPECT_TRUE(seen.beforeReturn);
        EXPECT_EQ(codeOf(seen.error), c.error);
        // There is no result for the palette either: it goes to the palette library and not into a
        // project, so success here means neither error nor result.
        EXPECT_FALSE(seen.result);
        EXPECT_FLOAT_EQ(progress->globalValue(), 1.0f);
    }
    const ColorPaletteLibrary library = engine->colorPaletteManager()->colorPaletteLibrary();
    EXPECT_EQ(library.currentPalette.id().text(), "imported.palette.one") << "the palette is current";
    EXPECT_TRUE(library.contains(library.currentPalette));
}

// A refused file's error carries its code and a message naming the file and the reason; the
// handler of the outcome writes it to the log once, and only the error reaches the log.
TEST_F(ImportDispatch, RefusedFilesReturnTheirCodeAndReasonAndTheHandlerLogsThemOnce) {
    open();
    struct Case {
        const char* label;
        std::filesystem::path url;
        ErrorCode code;
        const char* reason;
    };
    // The first two files pass recognition, one by its extension and one by its RIFF WAVE opening,
    // and fail in their importers. The other two are turned down by recognition itself. The reason
    // is the part of the message that tells these ways apart.
    const Case cases[] = {
        {"a font file that holds no font", written("broken.ttf", "no font here"), ErrorCode::io, "holds no readable font"},
        {"a sound that does not convert",
         written("broken.wav", std::string("RIFF\x24\x00\x00\x00WAVEjunk", 16) + std::string(200, '\x07')),
         ErrorCode::unsupportedFileType, "was not converted: "},
        {"a file of a kind not taken", written("d.pdf", "%PDF-1.4\n"), ErrorCode::refusedFileKind, "a kind the import does not take"},
        {"a file of no kind", written("notes.txt", "hello"), ErrorCode::unsupportedFileType, "no kind"},
    };
    const bool wasEnabled = Alert::alertsEnabled.exchange(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const test::LoggedLines log;
        // The outer optional tells whether the completion ran, the inner one whether it brought an
        // error. Both live behind a shared_ptr that the completion copies, so a call that comes
        // after a failed wait still writes to a live object.
        auto outcome = std::make_shared<std::optional<std::optional<Error>>>();
        Import::importFile(c.url, engine, screen->editor, nullptr, ImportOptions{}, std::make_shared<Progress>(),
                           [outcome](std::optional<ImportResult>, std::optional<Error> error) { *outcome = error; });
        ASSERT_TRUE(testkit::drainUntil([&] { return outcome->has_value(); }));
        ASSERT_TRUE(**outcome);
        const Error error = ***outcome;
        EXPECT_EQ(error.code, c.code);
        EXPECT_NE(error.message.find(c.url.string()), std::string::npos) << error.message;
        EXPECT_NE(error.message.find(c.reason), std::string::npos) << error.message;
        // This has to be checked before the handler runs: the import returns its error and
        // handleImportError writes the line, so an import that logged as well would tell one
        // failure twice.
        EXPECT_TRUE(log.lines().empty()) << "the import itself logs nothing: " << log.text();
        Import::handleImportError(error, nullptr);
        ASSERT_EQ(log.lines().size(), 1u) << log.text();
        EXPECT_NE(log.lines().front().find(error.message), std::string::npos) << log.text();
    }
    Alert::alertsEnabled = wasEnabled;
}

// Palettes claiming more than a palette has are refused, by the file's size before its bytes are
// read or by the capacity before a slot is made (the hostile files of millions in
// HostileFileImportTest); the alert gives the reason, the log names the file, and the library
// keeps its palettes as they were.
TEST_F(ImportDispatch, HostilePalettesAreRefusedWithTheirReasonAndTheLibraryKeepsItsPalettes) {
    open();
    const std::filesystem::path capacity = files.path() / "capacity.json";
    const std::filesystem::path colours = files.path() / "colours.json";
    const std::filesystem::path stops = files.path() / "stops.palette";
    // This file is refused for the capacity it claims, 10^18, and not for its size, so that claim
    // has to be checked by itself. The other two hold 20,000 entries and are refused for their
    // size.
    test::writeText(capacity, test::paletteOfCapacity(1'000'000'000'000'000'000));
    // Past the size a palette file may have, as the hostile files of millions are.
    test::writeText(colours, test::paletteOfColours(20'000));
    test::writeText(stops, test::paletteOfOneGradient(20'000));
    // The limits are written out as 1000 and 1 and not read from the importer, so a changed limit
    // shows up as an alert text that no longer matches.
    const std::string slotsReason = formatted(localized("alert.error.failed_import.palette.too_many_slots"), "1000");
    const std::string sizeReason = formatted(localized("alert.error.failed_import.palette.file_too_large"), "1");
    struct Case {
        const char* label;
        std::filesystem::path url;
        ErrorCode code;
        std::string alert;
    };
    const Case cases[] = {
        {"a capacity of 10^18", capacity, ErrorCode::pastLimit, slotsReason},
        {"20,000 colours", colours, ErrorCode::pastLimit, sizeReason},
        {"a gradient of 20,000 stops", stops, ErrorCode::pastLimit, sizeReason},
    };
    const ColorPaletteLibrary before = engine->colorPaletteManager()->colorPaletteLibrary();
    const bool wasEnabled = Alert::alertsEnabled.exchange(false);
    std::vector<std::pair<std::string, std::string>> shown;
    // Declared after shown and so destroyed before it, which keeps the vector that the callback
    // refers to alive for as long as the observers are.
    AutoremovedObservers observers;
    observers.add(Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
        std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&](const std::shared_ptr<ui::AlertController>& a) {
            shown.emplace_back(a->title().value_or(""), a->message().value_or(""));
        }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        shown.clear();
        const test::LoggedLines log;
        Reported seen;
        Import::importFile(c.url, engine, nullptr, nullptr, ImportOptions{}, std::make_shared<Progress>(), seen.recorder());
        testkit::drainAll();
        ASSERT_EQ(seen.calls, 1);
        ASSERT_TRUE(seen.error);
        EXPECT_EQ(seen.error->code, c.code) << seen.error->message;
        EXPECT_EQ(seen.error->message.rfind(c.url.string() + ": ", 0), 0u) << seen.error->message;
        Import::handleImportError(*seen.error, nullptr);
        EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                             {localized("alert.error.failed_import.title"), c.alert}}));
        ASSERT_EQ(log.lines().size(), 1u) << log.text();
        EXPECT_NE(log.lines().front().find(c.url.string()), std::string::npos) << log.text();
    }
    Alert::alertsEnabled = wasEnabled;
    const ColorPaletteLibrary after = engine->colorPaletteManager()->colorPaletteLibrary();
    EXPECT_EQ(after.palettes, before.palettes);
    EXPECT_EQ(after.currentPalette, before.currentPalette);

    // Told from the size alone: a terabyte of holes is refused as a palette, not read up to the cap.
    const std::filesystem::path holes = written("holes.json", "{\"colors\": [");
    // The 1 is widened to 64 bits first, as a 32-bit one cannot be shifted by 40. The size becomes
    // 2^40 bytes without that much being written, which needs a file system that takes sparse
    // files of this length.
    std::filesystem::resize_file(holes, uint64_t(1) << 40);
    EXPECT_EQ(codeOf(importdispatch::recognise(holes, {}, true, 100).error), ErrorCode::pastLimit);
}

// A greyscale layered document, refused by its channel count or by its colour mode, is told
// which documents are taken, and never that greyscale ones are.
TEST_F(ImportDispatch, AGreyscaleDocumentIsToldWhichDocumentsAreTaken) {
    open();
    // A document of 1 x 1 pixel, 8 bits deep, without resources or layers, its merged image raw.
    const auto document = [](char channels, char mode) {
        std::string b = "8BPS";
        // The version, 1 in two bytes, and six reserved zero bytes. Numbers in this format have
        // their high byte first, so the channel count below is a zero byte followed by the count.
        b += std::string("\0\1", 2) + std::string(6, '\0');
        b += std::string("\0", 1) + channels;
        // Height 1 and width 1 in four bytes each, depth 8 in two, then the high byte of the
        // colour mode: 4 + 4 + 2 + 1 = 11. The argument mode supplies the low byte.
        b += std::string("\0\0\0\1\0\0\0\1\0\x08\0", 11) + mode;
        // Twelve zero bytes are the lengths of three empty sections, colour mode data, resources
        // and layers, of four bytes each. Two more zeros mark the merged image as raw, and its one
        // pixel needs one byte per channel.
        b += std::string(12, '\0') + std::string(2, '\0') + std::string(size_t(channels), '\x80');
        return b;
    };
    struct Case {
        const char* label;
        char channels;
        std::string count;  // in the message, when the channels refuse it
    };
    // The first two have too few channels and are stopped by the count. The third has the three
    // channels of an RGB document, so it gets as far as the check of its colour mode.
    const Case cases[] = {{"grey", 1, "1"}, {"grey and transparency", 2, "2"}, {"grey in three channels", 3, ""}};
    const bool wasEnabled = Alert::alertsEnabled.exchange(false);
    std::vector<std::string> messages;
    AutoremovedObservers observers;
    observers.add(Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
        std::string(Alert::ALERTS_DISABLED_NOTIFICATION),
        [&](const std::shared_ptr<ui::AlertController>& a) { messages.push_back(a->message().value_or("")); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        messages.clear();
        // The same file name serves all rows: written replaces the contents, and the wait below
        // ends before the next row starts. The mode is 1 in all three rows, which is greyscale in
        // this format.
        const std::filesystem::path url = written("grey.psd", document(c.channels, 1));
        auto outcome = std::make_shared<std::optional<std::optional<Error>>>();
        Import::importFile(url, engine, screen->editor, nullptr, ImportOptions{}, std::make_shared<Progress>(),
                           [outcome](std::optional<ImportResult>, std::optional<Error> error) { *outcome = error; });
        ASSERT_TRUE(testkit::drainUntil([&] { return outcome->has_value(); }));
        ASSERT_TRUE(**outcome) << "refused";
        Import::handleImportError(***outcome, nullptr);
        ASSERT_EQ(messages.size(), 1u);
        const std::string& message = messages.front();
        EXPECT_EQ(message.rfind("Only RGB documents can be imported", 0), 0u) << message;
        EXPECT_EQ(message.find("greyscale"), std::string::npos) << message;
        // The full stop after the number is part of the search, so a count of 1 is not found in a
        // longer number such as 10.
        if (!c.count.empty()) EXPECT_NE(message.find("this one has " + c.count + "."), std::string::npos) << message;
    }
    Alert::alertsEnabled = wasEnabled;
}

TEST_F(ImportDispatch, AnImporterReportsThroughTheMainQueueWithItsRangePopped) {
    open();
    // Not an archive of a project: the project importer runs and fails.
    const std::filesystem::path project = written("broken.fmproj", "not a zip archive");
    auto progress = std::make_shared<Progress>();
    Reported seen;
    bool returned = false;
    // This completion does more than record: it looks at the range stack while it runs, since the
    // range pushed for the importer must be gone by the time the caller is told, not some time
    // later.
    Import::importFile(project, engine, nullptr, nullptr, ImportOptions{}, progress,
                       [&](std::optional<ImportResult> result, std::optional<Error> error) {
                           ++seen.calls;
                           seen.beforeReturn = !returned;
                           seen.result = std::move(result);
                           seen.error = error;
                           EXPECT_TRUE(progress->localRangeStack().empty()) << "the titled range is popped";
                       });
    returned = true;
    // The main queue has not been drained yet at this point, so a count above 0 would mean that
    // the completion was called without going through it.
    EXPECT_EQ(seen.calls, 0) << "not before importFile returned";
    ASSERT_TRUE(testkit::drainUntil([&] { return seen.calls > 0; }));
    testkit::drainAll();
    EXPECT_EQ(seen.calls, 1);
    EXPECT_FALSE(seen.beforeReturn);
    EXPECT_TRUE(seen.error);
    EXPECT_FALSE(seen.result);
    EXPECT_FLOAT_EQ(progress->globalValue(), 1.0f);
}

// A project file whose database is refused as of a newer version is reported so, with the
// versions for the user, in the editor and in the library, and its refusal is logged once with the
// file's name and the reason.
TEST_F(ImportDispatch, ARefusedProjectFileIsLoggedOnceWithItsReason) {
    open();
    // The save puts the open project on disk, where its folder can be copied and zipped. The
    // version is changed in the copy, so the project that is open keeps its own.
    ASSERT_TRUE(ProjectSaves::save(*project, services()));
    const std::filesystem::path copy = files.path() / "newer" / project->id().text();
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy(ProjectPaths::projectFolderPath(project->id()), copy, std::filesystem::copy_options::recursive);
    (void)librarytest::sqlite(copy / "data", "UPDATE meta_i SET value = 99 WHERE key = 'v';");
    const std::filesystem::path archive = files.path() / "Newer.fmproj";
    ASSERT_TRUE(Zip::zip(copy, archive, false, nullptr).ok());
    const bool wasEnabled = Alert::alertsEnabled.exchange(false);
    // With an editor a project file merges into the open project, without one it joins the
    // library. Both ways have to refuse the version with the same code, the same text for the user
    // and the same log line.
    for (const bool inEditor : {true, false}) {
        SCOPED_TRACE(inEditor);
        const test::LoggedLines log;
        Reported seen;
        Import::importFile(archive, engine, inEditor ? screen->editor : nullptr, nullptr, ImportOptions{},
                           std::make_shared<Progress>(), seen.recorder());
        ASSERT_TRUE(testkit::drainUntil([&] { return seen.calls > 0; }));
        testkit::drainAll();
        ASSERT_TRUE(seen.error);
        EXPECT_EQ(seen.error->code, ErrorCode::unsupportedVersion);
        // The two numbers are filled in one after the other: 99, the version found in the file,
        // then 1, the highest version taken. The text for the user and the log line below are
        // separate texts for the same refusal.
        EXPECT_EQ(seen.error->userMessage,
                  formatted(formatted(localized("alert.error.failed_import.project_later_version"), "99"), "1"));
        EXPECT_EQ(log.count(archive.string()), 0) << "the import itself logs nothing: " << log.text();
        Import::handleImportError(*seen.error, nullptr);
        std::vector<std::string> logged;
        for (const std::string& message : log.messages("ERROR"))
            if (message.find(archive.string()) != std::string::npos) logged.push_back(message);
        ASSERT_EQ(logged.size(), 1u) << log.text();
        EXPECT_NE(logged[0].find("is of a later version"), std::string::npos) << logged[0];
        EXPECT_NE(logged[0].find("Unsupported version: 99 > 1"), std::string::npos) << logged[0];
    }
    Alert::alertsEnabled = wasEnabled;
}

// A project file picked in the editor merges into the open project: neither result nor error, the
// library unchanged; picked in the library, the same file becomes a project of its own.
TEST_F(ImportDispatch, AProjectFileMergesIntoTheOpenProjectElseJoinsTheLibrary) {
    open();
    ASSERT_TRUE(ProjectSaves::save(*project, services()));
    const std::filesystem::path archive = files.path() / "Self.fmproj";
    ASSERT_TRUE(Zip::zip(ProjectPaths::projectFolderPath(project->id()), archive, false, nullptr).ok());
    // Counted before either pass. The pass in the editor comes first and doubles clips and scenes
    // by merging the project into itself; the pass in the library adds nothing to the open
    // project, so 2 * clips and 2 * scenes hold after both. Swapping the passes would break these
    // checks.
    const size_t clips = project->resources()->animations.value().size();
    const size_t scenes = project->scenes().size();
    const size_t listed = library().projects.value().projectsById.size();
    for (const bool inEditor : {true, false}) {
        SCOPED_TRACE(inEditor);
        auto progress = std::make_shared<Progress>();
        Reported seen;
        ImportOptions options;
        if (!inEditor) options.folderId = library().folders.update([](Folders& f) { return f.createFolder("In"); });
        const Date before = library().now();
        Import::importFile(archive, engine, inEditor ? screen->editor : nullptr, nullptr, options, progress,
                           seen.recorder());
        ASSERT_TRUE(testkit::drainUntil([&] { return seen.calls > 0; }));
        testkit::drainAll();
        EXPECT_FALSE(seen.error);
        EXPECT_EQ(project->resources()->animations.value().size(), 2 * clips);
        EXPECT_EQ(project->scenes().size(), 2 * scenes);
        if (inEditor) {
            EXPECT_FALSE(seen.result);
            EXPECT_EQ(library().projects.value().projectsById.size(), listed);
            // The merge is saved: a fresh read of the database holds the merged scenes and clips.
            const auto saved = Project::load(ProjectPaths::projectFolderPath(project->id()) / "data", nullptr,
                                             ProjectResources::registryFactory());
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->scenes(), project->scenes());
            EXPECT_EQ(saved->resources()->animations.value().size(), 2 * clips);
        } else {
            // Both the result and the id in it are optional and are dereferenced next, hence
            // ASSERT and not EXPECT.
            ASSERT_TRUE(seen.result && seen.result->id);
            EXPECT_NE(*seen.result->id, project->id()) << "the open project's id is taken: a copy";
            EXPECT_EQ(library().projects.value().projectsById.size(), listed + 1);
            // Filed into the folder asked for, and the one opened last.
            EXPECT_EQ(library().folders.value().parentFolders.at(*seen.result->id), *options.folderId);
            EXPECT_GE(library().projects.value().projectsById.at(*seen.result->id)->lastOpenedDate(), before);
        }
    }
}

TEST_F(ImportDispatch, SeveralFilesGiveOneRecordEachInOrder) {
    open();
    const std::vector<std::filesystem::path> urls = {written("first.json", paletteText(0)),
                                                     written("second.pdf", "%PDF-1.4\n"),
                                                     written("third.json", paletteText(10))};
    auto progress = std::make_shared<Progress>();
    std::optional<std::vector<AssetImportResult>> results;
    bool returned = false;
    bool beforeReturn = false;
    // The files imported; the records come from the main queue after the call returned.
    const auto importAll = [&](const std::vector<std::filesystem::path>& files) {
        // Both flags belong to the enclosing test and are set again for each batch. results has to
        // be reset by the caller beforehand, or the wait would end at once with the records of the
        // batch before.
        returned = false;
        Import::importFiles(files, engine, screen->editor, nullptr, progress, ImportOptions{},
                            [&](std::vector<AssetImportResult> r) {
                                beforeReturn = !returned;
                                results = std::move(r);
                            });
        returned = true;
        EXPECT_TRUE(testkit::drainUntil([&] { return results.has_value(); }));
        EXPECT_FALSE(beforeReturn);
    };
    importAll(urls);
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 3u);
    for (size_t i = 0; i < urls.size(); ++i) EXPECT_EQ((*results)[i].url, urls[i]);
    // The refused PDF in the middle does not end the batch: the palette after it is still
    // imported.
    EXPECT_FALSE((*results)[0].error);
    EXPECT_EQ(codeOf((*results)[1].error), ErrorCode::refusedFileKind);
    EXPECT_FALSE((*results)[1].notes) << "a failed file has no notes";
    EXPECT_FALSE((*results)[2].error);
    EXPECT_TRUE(progress->localRangeStack().empty());

    // Nothing: an empty list, still from the main queue.
    results.reset();
    importAll({});
    ASSERT_TRUE(results);
    EXPECT_TRUE(results->empty());
    EXPECT_TRUE(progress->localRangeStack().empty());

    // Cancelled before the list starts: no file is started.
    results.reset();
    progress->cancel();
    // progress was cancelled just before, yet each file still gets a record, with cancelled as its
    // code, so the caller can match records to files.
    Import::importFiles(urls, engine, screen->editor, nullptr, progress, ImportOptions{},
                        [&](std::vector<AssetImportResult> r) { results = std::move(r); });
    ASSERT_TRUE(testkit::drainUntil([&] { return results.has_value(); }));
    ASSERT_EQ(results->size(), 3u);
    for (const AssetImportResult& r : *results) EXPECT_EQ(codeOf(r.error), ErrorCode::cancelled);
}

// The title and message of every alert shown while alerts are off.
class ImportAlerts : public ::testing::Test {
protected:
    void SetUp() override {
        wasEnabled = Alert::alertsEnabled.exchange(false);
        // Title and message are copied out as text, with an empty string for one that is absent,
        // so the tests can compare whole lists of pairs.
        remove = Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
            std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [this](const std::shared_ptr<ui::AlertController>& a) {
                shown.emplace_back(a->title().value_or(""), a->message().value_or(""));
            });
    }
    void TearDown() override {
        remove();
        Alert::alertsEnabled = wasEnabled;
    }
    bool wasEnabled = true;
    NotificationManager::Remover remove;
    std::vector<std::pair<std::string, std::string>> shown;
};

TEST_F(ImportAlerts, EachErrorShowsItsOneAlert) {
    const std::string generic = localized("alert.error.failed_import.title");
    const std::string psd = localized("alert.error.failed_import.psd.title");
    // A Failure is made here from a code alone or from a code and a number. The number ends up in
    // the text: 7 channels, 32 bits, or a MimeType cast to int32_t, from which the alert gives the
    // name of the kind, such as Ogg. An empty alert means that nothing may be shown.
    struct Case {
        const char* label;
        Failure error;
        std::optional<std::pair<std::string, std::string>> alert;
    };
    const Case cases[] = {
        {"seven channels", Failure(ErrorCode::unsupportedChannelCount, 7),
         std::pair{psd, formatted(localized("alert.error.failed_import.psd.unsupported_channel_count"), "7")}},
        {"a bit depth", Failure(ErrorCode::unsupportedBitDepth, 32),
         std::pair{psd, formatted(localized("alert.error.failed_import.psd.unsupported_bit_depth"), "32")}},
        {"a colour mode", Failure(ErrorCode::unsupportedColorMode),
         std::pair{psd, localized("alert.error.failed_import.psd.unsupported_color_mode")}},
        {"unsupported type", ErrorCode::unsupportedFileType,
         std::pair{generic, localized("alert.error.failed_import.unsupported_or_corrupted")}},
        {"pixels undecodable, the same text", ErrorCode::imageFailed,
         std::pair{generic, localized("alert.error.failed_import.unsupported_or_corrupted")}},
        {"video too large", ErrorCode::unsupportedVideoResolution,
         std::pair{generic, localized("alert.error.failed_import.unsupported_video_resolution")}},
        {"read failed", ErrorCode::io, std::pair{generic, localized("alert.error.failed_import.read_failed")}},
        {"no sound track", ErrorCode::videoHasNoAudio,
         std::pair{generic, localized("alert.error.failed_import.video_no_audio_track")}},
        {"anything else, by the name of its code when it has no message", ErrorCode::general,
         std::pair{generic, formatted(localized("alert.error.failed_import.unknown"), "general")}},
        {"no permission", ErrorCode::missingPermission,
         std::pair{generic, localized("alert.info.missing_permission_for_selection.message")}},
        {"an Ogg sound, with the kinds taken", Failure(ErrorCode::refusedFileKind, int32_t(MimeType::ogg)),
         std::pair{generic, formatted(localized("alert.error.failed_import.refused_kind"), "Ogg")}},
        {"an AVI movie", Failure(ErrorCode::refusedFileKind, int32_t(MimeType::avi)),
         std::pair{generic, formatted(localized("alert.error.failed_import.refused_kind"), "AVI")}},
        {"no project open: where such files go", ErrorCode::missingEditor,
         std::pair{generic, localized("alert.error.failed_import.needs_project")}},
        {"past a limit, its reason not told", ErrorCode::pastLimit,
         std::pair{generic, localized("alert.error.failed_import.past_limit")}},
        {"cancelled", ErrorCode::cancelled, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        shown.clear();
        Import::handleImportError(c.error.error(), nullptr);
        // The cancelled row ends here, because shown is empty and front() below needs an element.
        if (!c.alert) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.front(), *c.alert);
        EXPECT_EQ(shown.front().second.find("%@"), std::string::npos);
    }
    // The expected texts above are formatted from the same localized texts as the alerts, so one
    // without a place for the number would still match itself. This line proves that the 7 really
    // gets in.
    EXPECT_NE(formatted(localized("alert.error.failed_import.psd.unsupported_channel_count"), "7").find('7'),
              std::string::npos);
}

// A failure without a sentence of its own is told by the system's reason, else by its message:
// never by a pointer to the log.
TEST_F(ImportAlerts, AFailureWithoutItsOwnSentenceGivesItsReason) {
    const std::string format = localized("alert.error.failed_import.unknown");
    EXPECT_EQ(format.find("log"), std::string::npos) << format;
    struct Case {
        const char* label;
        Error error;
        std::string reason;
    };
    // In the first two rows the wanted reason is what follows the last colon, the part from the
    // system; the file's path before it is left out. The third message has no colon and is given
    // whole.
    const Case cases[] = {
        {"the system's words", Error::general("image import: cannot open /in/a.png: File name too long"), "File name too long"},
        {"a denied read", Error::general("SVG import: cannot read /in/b.svg: Permission denied"), "Permission denied"},
        {"the program's own words", Error::general("the movie holds no frames"), "the movie holds no frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        shown.clear();
        Import::handleImportError(c.error, nullptr);
        ASSERT_EQ(shown.size(), 1u);
        // The opening words are spelled out and not taken from format, so this check holds for the
        // English texts.
        EXPECT_EQ(shown.front().second, "The file could not be imported: " + c.reason);
    }
}

TEST_F(ImportAlerts, NotesShowOneAlertEachInOrder) {
    Import::handleImportNotes(std::nullopt, nullptr);
    Import::handleImportNotes(std::vector<ImportNote>{}, nullptr);
    EXPECT_TRUE(shown.empty());
    Import::handleImportNotes(std::vector<ImportNote>{{"one"}, {"two"}, {"three"}}, nullptr);
    const std::string title = localized("alert.info.import.note");
    // The vector is compared whole, so a missing, extra or reordered alert fails. The three share
    // one title, and the text of the note is the message.
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{{title, "one"}, {title, "two"}, {title, "three"}}));
}

}  // namespace
}  // namespace pemlark
