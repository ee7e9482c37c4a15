// Hostile files of a few bytes to some tens of megabytes, each read by its reader and imported
// through the import's entry point into an open project: a layered document of thousands of
// nested groups, documents whose headers claim planes their data cannot fill, a GIF and a BMP
// claiming huge pictures, GIFs of thousands of one-pixel frames (one on a screen so large that
// its frames pass the resource budget), a WAV declaring 1 Hz, a movie and an MP3 whose MPEG sound
// turns from stereo to mono, palettes claiming a capacity of 10^18, a million colours or a
// gradient of a million stops. Each is refused with a clear error or read cleanly, never a crash,
// its reader taking less than 50 MB; what is refused is refused before its memory is taken, and
// the project's other layers stay. Every refusal of a limit tells its reason in the import's
// alert. (Sounds whose copy would balloon: HostileSoundImportTest.cpp.)
#include "tests/io/HostileFileImportTestSupport.hpp"

#include "engine/core/ColorPalette.hpp"
#include "engine/core/PSDOptions.hpp"
#include "engine/core/ResourceManager.hpp"
#include "engine/foundation/Localization.hpp"
#include "engine/foundation/NotificationManager.hpp"
#include "engine/foundation/Progress.hpp"
#include "engine/foundation/QuantityText.hpp"
#include "engine/io/import/GifImporter.hpp"
#include "engine/io/import/Import+Private.hpp"
#include "engine/io/import/Import.hpp"
#include "engine/io/psd/PSDReader.hpp"
#include "engine/media/AudioConverter.hpp"
#include "engine/model/layers/group/GroupLayer.hpp"
#include "engine/model/values/GroupDepth.hpp"
#include "engine/storage/Zip.hpp"
#include "engine/toolkit/alerts/Alert.hpp"
#include "platform/image/GifSource.hpp"
#include "platform/image/Image.hpp"
#include "platform/media/AudioExport.hpp"
#include "platform/media/MovieExport.hpp"
#include "platform/ui/window/AlertController.hpp"
#include "tests/io/PSDTestDocument.hpp"
#include "tests/testkit/BlobResource.hpp"
#include "tests/testkit/ErrorTestSupport.hpp"
#include "tests/testkit/ImageTestFiles.hpp"
#include "tests/testkit/LibraryTestSupport.hpp"
#include "tests/testkit/MediaFixtures.hpp"
#include "tests/testkit/PaletteFiles.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/RendererTestSupport.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unordered_set>
#include <vector>

namespace pemlark {
namespace {

using hostiletest::Bytes;
using hostiletest::HostileFileImport;
using namespace psd::psdtest;

// A layered document of width x height (2 x 2 unless given) with depth groups nested inside each
// other around one opaque red layer covering it.
Bytes nestedGroupsDocument(int64_t depth, uint32_t width = 2, uint32_t height = 2) {
    const auto divider = [](uint32_t type, const std::string& name) {
        TestLayer l;
        l.name = name;
        l.right = l.bottom = 0;
        l.blocks = [type](BigEndianDataStream& s) { writeBlock(s, "lsct", sectionDivider(type)); };
        return l;
    };
    TestDocument d;
    d.width = width, d.height = height;
    for (int64_t i = 0; i < depth; ++i) d.layers.push_back(divider(3, "</Layer group>"));
    TestLayer red;
    red.name = "Red";
    red.right = int32_t(width), red.bottom = int32_t(height);
    const size_t area = size_t(width) * height;
    red.channels = {{0, 0, Bytes(area, 255)}, {1, 0, Bytes(area, 0)}, {2, 0, Bytes(area, 0)}};
    d.layers.push_back(red);
    for (int64_t i = 0; i < depth; ++i) d.layers.push_back(divider(1, "Group " + std::to_string(i)));
    d.merged = Bytes(area * 3, 0);
    return d.bytes();
}

// A large document of width x height pixels without layers whose merged image, in the
// compression given, is the data: planes its data cannot fill.
Bytes mergedImageClaimingPlanes(uint32_t width, uint32_t height, uint16_t compression, Bytes data) {
    TestDocument d;
    d.version = 2;
    d.width = width, d.height = height;
    d.writeLayerSection = false;
    d.mergedCompression = compression;
    d.merged = std::move(data);
    return d.bytes();
}

// A large document with one layer of width x height pixels whose three channels are each the
// data in the compression given.
Bytes layerClaimingPlanes(int32_t width, int32_t height, uint16_t compression, Bytes data) {
    TestDocument d;
    d.version = 2;
    TestLayer big;
    big.name = "Claims";
    big.right = width, big.bottom = height;
    for (int16_t c = 0; c < 3; ++c) big.channels.push_back({c, compression, data});
    d.layers = {big};
    d.merged = Bytes(12, 0);
    return d.bytes();
}

// A table of PackBits row lengths (large document: 4 bytes each) followed by one run of 128
// bytes: the rows claim a plane their run cannot fill.
Bytes packBitsRows(uint32_t rows) {
    Bytes out;
    for (uint32_t r = 0; r < rows; ++r) {
        const Bytes entry = u32(r == 0 ? 2 : 0);
        out.insert(out.end(), entry.begin(), entry.end());
    }
    out.push_back(0x81);  // 128 copies of the next byte
    out.push_back(7);
    return out;
}

// A GIF whose logical screen and only image claim width x height, with a two-colour table and
// one code of image data.
Bytes gifClaiming(uint16_t width, uint16_t height) {
    Bytes out = psd::psdtest::text("GIF89a");
    const auto le16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    le16(width), le16(height);
    out.insert(out.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    out.push_back(0x2C);
    le16(0), le16(0), le16(width), le16(height);
    out.insert(out.end(), {0, 2, 2, 0x4C, 0x01, 0, 0x3B});
    return out;
}

// A run-length coded 8-bit BMP of 144 bytes claiming width x height: two palette entries and
// codes that end the picture at once.
Bytes bmpClaiming(int32_t width, int32_t height) {
    Bytes out;
    const auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    const auto le16 = [&](uint16_t v) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    };
    out.push_back('B'), out.push_back('M');
    le32(144), le32(0), le32(14 + 40 + 8);
    le32(40), le32(uint32_t(width)), le32(uint32_t(height));
    le16(1), le16(8), le32(1), le32(0), le32(2835), le32(2835), le32(2), le32(0);
    le32(0x00FF0000), le32(0x000000FF);
    while (out.size() < 142) out.insert(out.end(), {0, 0});  // ends of lines
    out.insert(out.end(), {0, 1});                         // the end of the picture
    return out;
}

std::vector<std::byte> asBytes(const Bytes& bytes) {
    const auto* p = reinterpret_cast<const std::byte*>(bytes.data());
    return {p, p + bytes.size()};
}

psd::ResultOrError<psd::PSDInfo> readDocument(const Bytes& bytes) {
    Progress progress;
    return psd::readPSDInfo(bytes.data(), int64_t(bytes.size()), "hostile.psd", {}, progress);
}

// Runs the read in a child process whose address space may grow by 50 MB only: 0 when the read
// returns there, 3 when it throws (a reader taking more fails its allocation), otherwise what
// ended the child.
int readWithinFiftyMegabytes(const std::function<void()>& read) {
    return librarytest::inChild([&] {
        size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = rlim_t(pages * size_t(::sysconf(_SC_PAGESIZE)) + (size_t(50) << 20));
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return 2;
        try {
            read();
        } catch (...) {
            return 3;  // an allocation past the limit, not carried on into the rest of the test
        }
        return 0;
    });
}

// A project file whose end records claim count entries over a central directory of that many
// records' bytes, all zeros and left sparse: refused from the end records alone.
void writeProjectFileClaimingEntries(const std::filesystem::path& path, uint64_t count) {
    const uint64_t directory = count * 46;
    Bytes tail;
    const auto le = [&](uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) tail.push_back(uint8_t(v >> (8 * i)));
    };
    le(0x06064b50, 4), le(44, 8), le(45, 2), le(45, 2), le(0, 4), le(0, 4);  // the Zip64 end record
    le(count, 8), le(count, 8), le(directory, 8), le(0, 8);
    le(0x07064b50, 4), le(0, 4), le(directory, 8), le(1, 4);  // its locator
    le(0x06054b50, 4), le(0, 4), le(0xFFFF, 2), le(0xFFFF, 2), le(0xFFFFFFFF, 4), le(0xFFFFFFFF, 4), le(0, 2);
    std::ofstream(path, std::ios::binary).close();
    std::filesystem::resize_file(path, directory);
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(tail.data()), std::streamsize(tail.size()));
}

// A brush package of one file whose Zip64 field declares 2^60 bytes for it.
void writeBrushPackageClaimingBytes(const std::filesystem::path& path, const std::filesystem::path& scratch) {
    std::filesystem::create_directories(scratch / "P");
    std::ofstream(scratch / "P" / "f") << "data";
    ASSERT_TRUE(Zip::zip(scratch / "P", path, true, nullptr));
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    in.close();
    const size_t record = bytes.rfind(std::string("PK\x01\x02", 4));  // "P/f"'s, its Zip64 field after its name
    ASSERT_NE(record, std::string::npos);
    const uint64_t declared = uint64_t(1) << 60;
    bytes.replace(record + 46 + 3 + 4, 8, std::string(reinterpret_cast<const char*>(&declared), 8));
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Sound that turns from stereo to mono midway, in the folder: two MPEG audio streams of the codec,
// one after the other, muxed into the file after the picture input and with the output options.
std::filesystem::path stereoThenMono(const std::filesystem::path& folder, const std::string& name, const std::string& codec,
                                     const std::string& picture, const std::string& options) {
    const std::filesystem::path stereo = folder / (name + ".stereo"), mono = folder / (name + ".mono");
    const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=32000 -t 0.3 -c:a " + codec + " -b:a 32k ";
    EXPECT_EQ(test::runShell("ffmpeg -v error -y " + tone + "-ac 2 -f " + (codec == "mp2" ? "mp2 " : "mp3 ") +
                             test::shellQuoted(stereo.string())),
              0);
    EXPECT_EQ(test::runShell("ffmpeg -v error -y " + tone + "-ac 1 -f " + (codec == "mp2" ? "mp2 " : "mp3 ") +
                             test::shellQuoted(mono.string())),
              0);
    const std::filesystem::path out = folder / name;
    EXPECT_EQ(test::runShell("ffmpeg -v error -y " + picture + " -i " +
                             test::shellQuoted("concat:" + stereo.string() + "|" + mono.string()) + " -map 0:v -map 1:a " +
                             options + " -c:a copy " + test::shellQuoted(out.string())),
              0);
    return out;
}

// Each file is refused by its reader with a clear error, or read cleanly; imported into the open
// clip it is refused the same way or comes in, and every layer the clip had stays.
TEST_F(HostileFileImport, EachFileIsRefusedOrReadAndTheProjectKeepsItsLayers) {
    struct Row {
        const char* label;
        std::function<std::filesystem::path()> make;
        // The reader's verdict: an error whose message holds the text, or none for a clean read.
        std::function<std::optional<Error>(const std::filesystem::path&)> read;
        std::optional<ErrorCode> code;  // the reader's and the import's code; none: both succeed
        const char* says;
        bool needsFfmpeg = false;
    };
    const auto fileBytes = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    };
    const auto document = [&](const std::filesystem::path& path) -> std::optional<Error> {
        const psd::ResultOrError<psd::PSDInfo> read = readDocument(fileBytes(path));
        if (!read) return read.error();
        // Planes are never larger than their data can fill, however large their rectangles.
        for (const psd::LayerRecord& record : read.value().layers)
            for (const psd::LayerRecord::Channel& channel : record.channels)
                if (channel.data && channel.data->bytes) {
                    EXPECT_LE(channel.data->bytes->capacity(), size_t(std::max<int64_t>(channel.dataLength, 0)) * 1032);
                }
        return std::nullopt;
    };
    const auto picture = [&](const std::filesystem::path& path) -> std::optional<Error> {
        const Result<image::Image> decoded = image::decode(asBytes(fileBytes(path)));
        if (!decoded) return decoded.error();
        return std::nullopt;
    };
    // Opened, held against the resource budget and every frame composited, as the import takes them.
    const auto gif = [&](const std::filesystem::path& path) -> std::optional<Error> {
        Result<image::GifSource> source = image::GifSource::open(asBytes(fileBytes(path)));
        if (!source) return source.error();
        if (std::optional<Error> refused = GifImporter::checkFramesFitBudget(
                *source, screen->editor->engine()->resourceManager()->memoryLimitInBytes(),
                screen->editor->project()->pixelFormat()))
            return refused;
        for (int64_t i = 0; i < source->frameCount(); ++i)
            if (Result<image::Image> frame = source->frame(i); !frame) return frame.error();
        return std::nullopt;
    };
    // Converted into the stored form of sound, as the import converts it.
    const auto sound = [&](const std::filesystem::path& path) -> std::optional<Error> {
        if (const Status converted = AudioConverter::convert(path, temp.path() / "converted.wav", nullptr, 0); !converted)
            return converted.error();
        return std::nullopt;
    };
    // The movie exports of the import and of the media probe: re-encoded, and its sound alone.
    const auto movie = [&](const std::filesystem::path& path) -> std::optional<Error> {
        const std::filesystem::path out = temp.path() / "exported.mov", sound = temp.path() / "exported.m4a";
        const media::MovieExportOutcome pictures =
            media::MovieExport::run(path, out, media::MoviePreset::highestQuality, nullptr, nullptr);
        if (pictures.status != media::MovieExportStatus::completed) return pictures.error.value_or(Error::general("?"));
        const media::MovieExportOutcome alone = media::AudioExport::run(path, sound, nullptr, nullptr);
        if (alone.status != media::MovieExportStatus::completed) return alone.error.value_or(Error::general("?"));
        return std::nullopt;
    };
    // Read from its file as the palette library's import reads it.
    const auto palette = [](const std::filesystem::path& path) -> std::optional<Error> {
        const auto read = ColorPaletteLoader::read(path);
        if (!read) return read.error();
        return std::nullopt;
    };
    const auto paletteFile = [&](const std::string& name, const std::string& text) {
        test::writeText(temp.path() / name, text);
        return temp.path() / name;
    };
    const std::string depth = std::to_string(MAX_GROUP_DEPTH);
    const Row rows[] = {
        {"3,000 nested groups", [&] { return write("Deep.psd", nestedGroupsDocument(3000)); }, document,
         ErrorCode::pastLimit, "nests groups deeper than"},
        {"groups nested as deep as the bound", [&] { return write("Bound.psd", nestedGroupsDocument(MAX_GROUP_DEPTH)); },
         document, std::nullopt, ""},
        {"a large document whose merged PackBits rows are cut", [&] {
             return write("Cut rows.psb", mergedImageClaimingPlanes(10000, 10000, 1, Bytes(16, 0)));
         }, document, ErrorCode::unsupportedFileType, "than its data holds"},
        {"a large document whose merged PackBits rows claim 300,000 x 100", [&] {
             return write("Rows.psb", mergedImageClaimingPlanes(300000, 100, 1, concat({packBitsRows(300), Bytes(64, 0)})));
         }, document, ErrorCode::unsupportedFileType, "than its data holds"},
        {"a large document whose merged deflate stream is a few bytes", [&] {
             return write("Zip.psb", mergedImageClaimingPlanes(10000, 10000, 2, {0x78, 0x9C, 0x03, 0x00, 0, 0, 0, 1}));
         }, document, ErrorCode::unsupportedFileType, "than its data holds"},
        {"a large document whose layer's PackBits channels claim 100,000 x 1,000",
         [&] { return write("Layer rows.psb", layerClaimingPlanes(100000, 1000, 1, packBitsRows(1000))); }, document, std::nullopt, ""},
        {"a large document whose layer's deflate channels claim 10,000 x 10,000",
         [&] { return write("Layer zip.psb", layerClaimingPlanes(10000, 10000, 2, {0x78, 0x9C, 0x03, 0x00, 0, 0, 0, 1})); }, document,
         std::nullopt, ""},
        {"a large document whose layer's raw channels are a byte", [&] {
             return write("Layer raw.psb", layerClaimingPlanes(10000, 10000, 0, {9}));
         }, document, std::nullopt, ""},
        {"a GIF of 20,545 x 12,869", [&] { return write("Huge.gif", gifClaiming(20545, 12869)); }, gif,
         ErrorCode::pastLimit, "needs more memory than"},
        // Few enough that the sanitizers' kept freed blocks stay within the bound too.
        {"a GIF of 2,000 one-pixel frames on a 10 x 10 screen",
         [&] { return write("Many frames.gif", test::gifOfOnePixelFrames(10, 2'000)); }, gif, std::nullopt, ""},
        {"a GIF of 2,000 one-pixel frames on an 8,000 x 8,000 screen",
         [&] { return write("Wide screen.gif", test::gifOfOnePixelFrames(8000, 2000)); }, gif, ErrorCode::pastLimit,
         "past the resource budget"},
        {"a WAV of 200 KB declaring 1 Hz", wavClaiming("One hertz.wav", 1, 1, 200'000), sound, ErrorCode::pastLimit,
         "Unsupported length 100000 s at 1 Hz"},
        {"a BMP of 9,484 x 4,105 in 144 bytes", [&] { return write("Huge.bmp", bmpClaiming(9484, 4105)); }, picture,
         ErrorCode::imageFailed, "cannot paint"},
        {"a QuickTime movie whose MPEG-1 sound turns from stereo to mono",
         [&] { return stereoThenMono(temp.path(), "Sound.mov", "mp2", "-f lavfi -i testsrc=size=16x16:rate=4", "-t 0.6 -c:v mjpeg"); },
         movie, std::nullopt, "", true},
        {"an MP3 with a cover whose sound turns from stereo to mono",
         [&] {
             const std::filesystem::path cover = temp.path() / "cover.png";
             EXPECT_EQ(test::runShell("ffmpeg -v error -y -f lavfi -i color=red:size=8x8 -frames:v 1 " +
                                      test::shellQuoted(cover.string())),
                       0);
             return stereoThenMono(temp.path(), "Cover.mp3", "libmp3lame", "-i " + test::shellQuoted(cover.string()),
                                   "-c:v copy -disposition:v attached_pic -id3v2_version 3");
         },
         movie, std::nullopt, "", true},
        {"a palette of one colour claiming a capacity of 10^18",
         [&] { return paletteFile("Capacity.json", test::paletteOfCapacity(1'000'000'000'000'000'000)); }, palette,
         ErrorCode::pastLimit, "claims a capacity of 1000000000000000000 slots, more than the 1000"},
        {"a palette of a million colours", [&] { return paletteFile("Colours.json", test::paletteOfColours(1'000'000)); },
         palette, ErrorCode::pastLimit, "bytes, more than the 1048576 a palette file may hold"},
        {"a palette of one gradient of a million stops",
         [&] { return paletteFile("Stops.json", test::paletteOfOneGradient(1'000'000)); }, palette,
         ErrorCode::pastLimit, "bytes, more than the 1048576 a palette file may hold"},
        {"a palette of one gradient of 10,000 stops, reduced",
         [&] { return paletteFile("Long gradient.json", test::paletteOfOneGradient(10'000)); }, palette, std::nullopt, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        if (row.needsFfmpeg && !hostiletest::ffmpegPresent()) PEMLARK_MISSING() << "ffmpeg makes the movies";
        const std::filesystem::path file = row.make();
        // A movie's decoder starts threads, which the thread checker cannot follow into the forked
        // child that bounds the memory; the other builds bound it.
        if (!(librarytest::THREAD_CHECKED && row.needsFfmpeg)) {
            EXPECT_EQ(readWithinFiftyMegabytes([&] { (void)row.read(file); }), 0) << "read within 50 MB";
        }
        const std::optional<Error> read = row.read(file);
        EXPECT_EQ(read.has_value(), row.code.has_value()) << (read ? read->message : "the reader reads it");
        if (read && row.code) {
            EXPECT_NE(read->message.find(row.says), std::string::npos) << read->message;
        }

        const std::unordered_set<GUID> before = layerIds();
        const std::optional<Error> importError = imported(file);
        EXPECT_EQ(importError.has_value(), row.code.has_value())
            << (importError ? importError->message : "the import takes it");
        if (importError && row.code) {
            EXPECT_EQ(importError->code, *row.code) << importError->message;
        }
        const std::unordered_set<GUID> after = layerIds();
        for (const GUID& id : before) EXPECT_TRUE(after.contains(id)) << "a layer of the clip went: " << id.text();
        if (row.code) {
            EXPECT_EQ(after.size(), before.size()) << "a refused file adds nothing";
        }
    }
}

// The groups of a document nested as deep as the bound come in nested as deep, and the clip that
// holds them renders through them all: no walk of the tree outgrows the stack.
TEST_F(HostileFileImport, GroupsAsDeepAsTheBoundImportAndRender) {
    const Resolution size = clip().resolution;
    EXPECT_FALSE(imported(write("Bound.psd", nestedGroupsDocument(MAX_GROUP_DEPTH, uint32_t(size.width), uint32_t(size.height)))));
    int64_t deepest = 0;
    for (const auto& [id, layer] : clip().layers) {
        if (!layerAs<GroupLayer>(layer.get())) continue;
        int64_t level = 1;
        for (std::optional<GUID> parent = layer->parentGroupId; parent; parent = clip().layers[*parent]->parentGroupId)
            ++level;
        deepest = std::max(deepest, level);
    }
    EXPECT_EQ(deepest, MAX_GROUP_DEPTH);
    canvas->setNeedsRender(std::nullopt, true, true);
    canvas->tryRenderImmediately(nullptr);
    canvas->flush();
    const std::vector<test::Bgra> pixels = test::bgraPixels(*canvas->renderTarget().texture);
    const Int2 shown = canvas->size();
    ASSERT_EQ(pixels.size(), size_t(shown.x * shown.y));
    const test::Bgra middle = pixels[size_t(shown.y / 2 * shown.x + shown.x / 2)];
    EXPECT_GE(middle[2], 250) << "the red layer inside every group is drawn";
    EXPECT_LE(middle[1], 5);
    EXPECT_LE(middle[0], 5);
}

// Each refusal of a limit, through the import and its alert (a layered document's under the title
// of its other refusals), tells the user its reason in one sentence, cause first, with the figures
// of the file and of the limit; none says "unsupported or damaged". A movie that comes in without
// the sound refused tells it in its note.
TEST_F(HostileFileImport, EachLimitRefusalTellsItsReasonInTheAlert) {
    std::vector<std::pair<std::string, std::string>> shown;
    AutoremovedObservers observers;
    observers.add(Alert::notifications().on<std::shared_ptr<ui::AlertController>>(
        std::string(Alert::ALERTS_DISABLED_NOTIFICATION), [&](const std::shared_ptr<ui::AlertController>& a) {
            shown.emplace_back(a->title().value_or(""), a->message().value_or(""));
        }));
    const auto says = [](std::string_view key, std::initializer_list<std::string> figures) {
        std::string text = localized(key);
        for (const std::string& figure : figures) text = formatted(text, figure);
        return text;
    };
    struct Row {
        const char* label;
        std::function<std::filesystem::path()> make;
        std::function<std::string(const std::filesystem::path&)> alert;  // the message shown
        bool causeOnly = false;  // figures the test cannot know: the message up to its colon
        bool needsFfmpeg = false;
        const char* title = "alert.error.failed_import.title";
        bool inNote = false;  // imported, the reason told in its one note
    };
    std::string many;
    for (int i = 0; i < 50'001; ++i) many += "<rect width='1' height='1'/>";
    const int64_t budget = screen->editor->engine()->resourceManager()->memoryLimitInBytes();
    const Row rows[] = {
        {"a WAV whose length at 44.1 kHz passes 4 GiB", wavClaiming("One hertz.wav", 1, 1, 200'000),
         [&](const auto&) { return localized("alert.error.failed_import.sound_too_long"); }},
        {"a WAV of 100,000 samples at 3 Hz", wavClaiming("Three.wav", 3, 1, 200'000),
         [&](const auto&) {
             return says("alert.error.failed_import.sound_rate_too_low",
                         {countText(3), byteCountText(2'940'000'000), countText(14'697)});
         }},
        {"a FLAC of silence 10,000 times its file at 44.1 kHz", madeByFfmpeg("Silence.flac", hostiletest::FLAC_OF_SILENCE),
         [&](const std::filesystem::path& file) {
             const double copy = 1600.0 * 44100 * 4;
             return says("alert.error.failed_import.sound_grows_too_large",
                         {byteCountText(uint64_t(copy)),
                          countText(std::llround(copy / double(std::filesystem::file_size(file))))});
         },
         false, true},
        {"a WAV declaring 768,001 Hz", wavClaiming("Fast.wav", 768'001, 1),
         [&](const auto&) { return says("alert.error.failed_import.sound_past_format_limits", {countText(768'000), countText(64)}); }},
        {"a GIF of 2,000 frames of 8,000 x 8,000 past the resource budget",
         [&] { return write("Wide screen.gif", test::gifOfOnePixelFrames(8000, 2000)); },
         [&](const auto&) {
             return says("alert.error.failed_import.gif_past_budget",
                         {countText(2000), byteCountText(uint64_t(2000) * 4096 * 4096 * 4), byteCountText(uint64_t(budget))});
         }},
        {"a GIF whose screen needs more memory than a picture may take",
         [&] { return write("Huge.gif", gifClaiming(20545, 12869)); },
         [&](const auto&) { return says("alert.error.failed_import.picture_past_limits", {countText(65'535), countText(268)}); }},
        {"a BMP 70,000 pixels wide", [&] { return write("Wide.bmp", bmpClaiming(70000, 1)); },
         [&](const auto&) { return says("alert.error.failed_import.picture_past_limits", {countText(65'535), countText(268)}); }},
        {"a picture larger than the import reads whole",
         [&] {
             const std::filesystem::path path = write("Big.png", psd::psdtest::text("\x89PNG\r\n\x1a\n"));
             std::filesystem::resize_file(path, uint64_t(3) << 29);  // 1.5 GiB, left sparse
             return path;
         },
         [&](const auto&) {
             return says("alert.error.failed_import.file_too_large",
                         {byteCountText(uint64_t(3) << 29), byteCountText(importdispatch::wholeFileByteCap())});
         },
         true},
        {"an SVG drawing of 50,001 shapes",
         [&] {
             std::ofstream(temp.path() / "Many.svg") << "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                                                     << many << "</svg>";
             return temp.path() / "Many.svg";
         },
         [&](const auto&) { return says("alert.error.failed_import.svg_past_limits", {countText(50'000), countText(4'000'000)}); }},
        {"a movie whose sound declares 3 Hz", madeByFfmpeg("Three.mov", hostiletest::MOVIE_SOUND_AT_THREE_HERTZ),
         [&](const std::filesystem::path& file) {
             const double copy = 100'000.0 / 3 * 44100 * 2;
             return formatted(localized("alert.info.import.note.movie_without_sound"),
                              says("alert.error.failed_import.sound_rate_too_low",
                                   {countText(3), byteCountText(uint64_t(std::llround(copy))),
                                    countText(std::llround(copy / double(std::filesystem::file_size(file))))}));
         },
         false, true, "alert.info.import.note", true},
        {"a document of 3,000 nested groups", [&] { return write("Deep.psd", nestedGroupsDocument(3000)); },
         [&](const auto&) { return says("alert.error.failed_import.psd.groups_too_deep", {countText(MAX_GROUP_DEPTH)}); },
         false, false, "alert.error.failed_import.psd.title"},
        {"a document whose layer claims 300,000 x 300,000 pixels",
         [&] { return write("Huge.psb", layerClaimingPlanes(300000, 300000, 0, {9})); },
         [&](const auto&) { return says("alert.error.failed_import.psd.too_large", {"?"}); }, true, false,
         "alert.error.failed_import.psd.title"},
        {"a brush package declaring 2^60 bytes",
         [&] {
             const std::filesystem::path path = temp.path() / "Brushes.fmbrushes";
             writeBrushPackageClaimingBytes(path, temp.path() / "package");
             return path;
         },
         [&](const auto&) {
             return says("alert.error.failed_import.brush_package_too_large",
                         {countText(100'000), byteCountText(uint64_t(4) << 30)});
         }},
        {"a project file claiming 1,000,001 entries",
         [&] {
             const std::filesystem::path path = temp.path() / "Many.fmproj";
             writeProjectFileClaimingEntries(path, 1'000'001);
             return path;
         },
         [&](const auto&) { return says("alert.error.failed_import.project_too_many_files", {countText(1'000'000)}); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        if (row.needsFfmpeg && !hostiletest::ffmpegPresent()) PEMLARK_MISSING() << "ffmpeg makes the file";
        const std::filesystem::path file = row.make();
        std::vector<ImportNote> notes;
        const std::optional<Error> error = imported(file, {}, &notes);
        shown.clear();
        if (row.inNote) {
            ASSERT_FALSE(error) << error->message;
            Import::handleImportNotes(notes, nullptr);
        } else {
            ASSERT_TRUE(error) << "imported";
            EXPECT_EQ(error->code, ErrorCode::pastLimit) << error->message;
            Import::handleImportError(*error, nullptr);
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown.front().first, localized(row.title));
        const std::string& message = shown.front().second;
        const std::string expected = row.alert(file);
        if (row.causeOnly) {
            EXPECT_EQ(message.substr(0, message.find(':')), expected.substr(0, expected.find(':'))) << message;
        } else {
            EXPECT_EQ(message, expected);
        }
        EXPECT_EQ(message.find("%@"), std::string::npos) << message;
        EXPECT_NE(message, localized("alert.error.failed_import.unsupported_or_corrupted"));
        std::filesystem::remove(file);
    }
}

}  // namespace
}  // namespace pemlark
