/*
 * Checks how a media type is told from a file's leading bytes and its extension. One test fixes
 * the mapping between types and extensions, one runs short hand-made byte strings through the
 * sniffer, and one writes real files with codec libraries and image tools. In the last, libmagic
 * judges each file beside the sniffer, so a sample written in the wrong format can be told from a
 * wrong sniff.
 */
#include "engine/storage/MimeType.hpp"

#include "tests/storage/StorageTestSupport.hpp"
#include "tests/testkit/MediaFixtures.hpp"

#include <gtest/gtest.h>
#include <magic.h>

namespace pemlark {
namespace {

using namespace storagetest;

std::span<const std::byte> asBytes(const std::string& s) { return std::as_bytes(std::span(s.data(), s.size())); }

std::optional<MimeType> sniff(const std::string& data, std::optional<std::string_view> extension = std::nullopt) {
    return mime::sniff(asBytes(data), extension);
}

TEST(MimeType, CasesAndExtensions) {
    // Pins the number of types and both ends of their order; adding a type means raising this
    // count.
    ASSERT_EQ(mime::allCases().size(), 23u);
    EXPECT_EQ(mime::allCases().front(), MimeType::aiff);
    EXPECT_EQ(mime::allCases().back(), MimeType::json);
    // Each type's own extension must lead back to that type, so no two types may share one.
    for (MimeType type : mime::allCases()) EXPECT_EQ(mime::fromFileExtension(mime::fileExtension(type)), type);
    EXPECT_EQ(mime::fromFileExtension("tif"), MimeType::tiff);
    EXPECT_EQ(mime::fromFileExtension("heic"), MimeType::heif);
    EXPECT_EQ(mime::fromFileExtension("jpg"), MimeType::jpeg);
    // Lookup is exact: the long spellings, upper case, a leading dot and the empty string find
    // nothing.
    for (const char* none : {"jpeg", "tiff", "heif", "PNG", ".png", ""}) EXPECT_FALSE(mime::fromFileExtension(none)) << none;
}

TEST(MimeType, SignaturesInTheirOrder) {
    const std::string zeros4101(4101, '\0');
    // 4 signature bytes and 4097 zeros make 4101, the shortest length at which a Matroska file is
    // recognized; the cases cut to 4100 bytes show the limit.
    std::string mkv = "\x1A\x45\xDF\xA3" + std::string(4097, '\0');
    // Swaps 11 zeros for 3 element bytes and the 8 letters of matroska, so the length stays 4101
    // and the name starts at offset 13.
    mkv.replace(10, 11, std::string("\x42\x82\x88", 3) + "matroska");
    // 4 letters and 24 zeros put what follows at offset 28, where the first packet begins after an
    // Ogg page header of 27 bytes and one segment entry. That packet tells opus from ogg.
    std::string ogg = "OggS" + std::string(24, '\0');
    struct Case {
        const char* label;
        std::string data;
        std::optional<std::string> extension;
        std::optional<MimeType> type;
    };
    // The length is given because the literal starts with zero bytes: without it this part would
    // be empty. The isom brand fits both audio and video, so the cases with it let the extension
    // choose.
    const std::string ftyp18 = std::string("\0\0\0\x18", 4) + "ftypisom";
    // Content wins over the extension, as in the png named jpg. The extension decides where the
    // bytes leave the type open, as in the broken json, and empty data has no type even with a
    // known extension.
    const Case cases[] = {
        {"empty with an extension", "", "png", std::nullopt},
        {"png named jpg", "\x89PNG\r\n\x1A\n", "jpg", MimeType::png},
        {"isom brand as m4a", ftyp18, "m4a", MimeType::m4a},
        {"isom brand as mp4", ftyp18, "mp4", MimeType::mp4},
        {"isom brand without extension", ftyp18, std::nullopt, MimeType::mp4},
        {"box size 0x20 and ftyp", std::string("\0\0\0\x20", 4) + "ftypzzzz", std::nullopt, MimeType::mp4},
        {"3gp5", "3gp5", std::nullopt, MimeType::mp4},
        {"heic before mp4", std::string("\0\0\0\x18", 4) + "ftypheic", "mp4", MimeType::heif},
        {"M4A brand whatever the extension", std::string("\0\0\0\x18", 4) + "ftypM4A ", "mp4", MimeType::m4a},
        {"m4v", std::string("\0\0\0\x1C", 4) + "ftypM4V ", std::nullopt, MimeType::m4v},
        {"mov", std::string("\0\0\0\x14", 4) + "ftypqt  ", std::nullopt, MimeType::mov},
        {"opus", ogg + "OpusHead", std::nullopt, MimeType::opus},
        {"ogg", ogg + "\x01vorbis", std::nullopt, MimeType::ogg},
        {"mp3 after zeros", std::string(5, '\0') + "ID3", std::nullopt, MimeType::mp3},
        {"mp3 frame after zeros", std::string(3, '\0') + "\xFF\xFB", std::nullopt, MimeType::mp3},
        {"FF as the last byte after zeros", std::string(3, '\0') + "\xFF", std::nullopt, std::nullopt},
        {"all zeros", zeros4101, std::nullopt, std::nullopt},
        {"mp3 frame", "\xFF\xF3\x00", std::nullopt, MimeType::mp3},
        {"jpeg", "\xFF\xD8\xFF\xE0", std::nullopt, MimeType::jpeg},
        {"avi", std::string("RIFF\0\0\0\0AVI ", 12), std::nullopt, MimeType::avi},
        {"wav", std::string("RIFF\0\0\0\0WAVE", 12), std::nullopt, MimeType::wav},
        {"aiff", std::string("FORM\0\0\0\0AIFF", 12), std::nullopt, MimeType::aiff},
        {"mpeg", std::string("\0\0\x01\xBA", 4), std::nullopt, MimeType::mpg},
        {"mpeg start code outside B0-BF", std::string("\0\0\x01\xC0", 4), std::nullopt, std::nullopt},
        {"three bytes of a start code", std::string("\0\0\x01", 3), "mpg", MimeType::mpg},
        {"tiff little-endian", std::string("II*\0", 4), std::nullopt, MimeType::tiff},
        {"tiff big-endian", std::string("MM\0*", 4), std::nullopt, MimeType::tiff},
        {"wmv", "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9", std::nullopt, MimeType::wmv},
        {"psd", "8BPS", std::nullopt, MimeType::psd},
        {"pdf", "%PDF-1.4", std::nullopt, MimeType::pdf},
        {"bmp", "BM", std::nullopt, MimeType::bmp},
        {"gif", "GIF89a", std::nullopt, MimeType::gif},
        {"flac", "fLaC", std::nullopt, MimeType::flac},
        {"matroska", mkv, std::nullopt, MimeType::mkv},
        {"matroska one byte short", mkv.substr(0, 4100), std::nullopt, std::nullopt},
        {"matroska one byte short named mkv", mkv.substr(0, 4100), "mkv", MimeType::mkv},
        {"json object", " {\"a\": [1, 2]}\n", "txt", MimeType::json},
        {"json array", "[]", std::nullopt, MimeType::json},
        {"json scalar is not a document", "42", std::nullopt, std::nullopt},
        {"broken json named json", "{\"a\":", "json", MimeType::json},
        {"unknown extension", "hello", "xyz", std::nullopt},
        {"no extension", "hello", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::optional<std::string_view> extension = c.extension ? std::optional<std::string_view>(*c.extension) : std::nullopt;
        EXPECT_EQ(sniff(c.data, extension), c.type);
    }
}

// libmagic's name for what a file is.
std::string libmagicType(const std::string& data) {
    // A failure to open or load comes back as a sentence that matches no expected name, so the
    // test fails with that text in its message. The null path loads the default database.
    magic_t cookie = ::magic_open(MAGIC_MIME_TYPE);
    if (!cookie || ::magic_load(cookie, nullptr) != 0) {
        if (cookie) ::magic_close(cookie);
        return "no libmagic database";
    }
    // The returned text belongs to the cookie, so it is copied before the cookie is closed.
    const char* type = ::magic_buffer(cookie, data.data(), data.size());
    std::string out = type ? type : "";
    ::magic_close(cookie);
    return out;
}

// Files made by the codec libraries and image tools, each checked with libmagic first.
TEST(MimeType, RealFilesAgreeWithLibmagic) {
    testing::TempDirectory dir;
    struct Sample {
        std::string file;
        MimeType type;
        std::vector<std::string> libmagic;  // the names libmagic may give it
    };
    std::vector<Sample> samples;
    // The ASSERT leaves only the lambda, so a format that cannot be written fails the test while
    // the others are still tried; its sample is never added. 4800 frames at 48000 a second make a
    // tenth of a second of sound.
    const auto audio = [&](const std::string& file, const std::string& container, const std::string& codec, MimeType type,
                           std::vector<std::string> names) {
        testmedia::AudioSpec spec;
        spec.container = container;
        spec.codec = codec;
        spec.rate = 48000;
        spec.frames = 4800;
        const Status written = testmedia::writeAudio(dir.path() / file, spec);
        ASSERT_TRUE(written) << file << ": " << written.error().message;
        samples.push_back({file, type, std::move(names)});
    };
    audio("a.wav", "wav", "pcm_s16le", MimeType::wav, {"audio/x-wav", "audio/wav"});
    audio("a.aiff", "aiff", "pcm_s16be", MimeType::aiff, {"audio/x-aiff"});
    audio("a.flac", "flac", "flac", MimeType::flac, {"audio/flac", "audio/x-flac"});
    audio("a.mp3", "mp3", "libmp3lame", MimeType::mp3, {"audio/mpeg"});
    audio("a.ogg", "ogg", "libvorbis", MimeType::ogg, {"audio/ogg"});
    // libmagic is expected to give both Ogg files the same name; only the sniffer tells Opus from
    // Vorbis here.
    audio("a.opus", "ogg", "libopus", MimeType::opus, {"audio/ogg"});
    audio("a.m4a", "ipod", "aac", MimeType::m4a, {"audio/x-m4a", "video/mp4", "audio/mp4"});
    const auto video = [&](const std::string& file, const std::string& container, const std::string& codec, MimeType type,
                           std::vector<std::string> names) {
        testmedia::VideoSpec spec;
        spec.container = container;
        spec.codec = codec;
        spec.frames = 12;
        spec.textured = true;  // a Matroska file is sniffed from 4101 bytes on
        spec.lossless = codec == "libx264";
        const Status written = testmedia::writeVideo(dir.path() / file, spec);
        ASSERT_TRUE(written) << file << ": " << written.error().message;
        samples.push_back({file, type, std::move(names)});
    };
    video("v.mov", "mov", "libx264", MimeType::mov, {"video/quicktime"});
    video("v.mp4", "mp4", "libx264", MimeType::mp4, {"video/mp4"});
    video("v.mkv", "matroska", "libx264", MimeType::mkv, {"video/x-matroska"});
    video("v.avi", "avi", "mpeg4", MimeType::avi, {"video/x-msvideo"});
    video("v.mpg", "mpeg", "mpeg1video", MimeType::mpg, {"video/mpeg"});
    // Pictures by ImageMagick, where it is installed.
    if (run("convert -version") == 0) {
        // convert picks the format from the file's extension, so the same 8x8 gradient gives all
        // six samples.
        for (const auto& [file, type, name] : std::vector<std::tuple<std::string, MimeType, std::string>>{
                 {"i.png", MimeType::png, "image/png"},
                 {"i.jpg", MimeType::jpeg, "image/jpeg"},
                 {"i.gif", MimeType::gif, "image/gif"},
                 {"i.bmp", MimeType::bmp, "image/bmp"},
                 {"i.tif", MimeType::tiff, "image/tiff"},
                 {"i.psd", MimeType::psd, "image/vnd.adobe.photoshop"},
             }) {
            std::string out;
            ASSERT_EQ(run("convert -size 8x8 gradient:red-blue " + quoted((dir.path() / file).string()), &out), 0) << out;
            // A BMP may get either of two names from libmagic. For the other formats the second
            // entry repeats the first, which makes no difference to the search below.
            samples.push_back({file, type, {name, name == "image/bmp" ? "image/x-ms-bmp" : name}});
        }
    }
    writeBytes(dir.path() / "d.json", "{\"frames\": [1, 2, 3]}");
    samples.push_back({"d.json", MimeType::json, {"application/json"}});

    for (const Sample& s : samples) {
        SCOPED_TRACE(s.file);
        const std::string data = readText(dir.path() / s.file);
        const std::string magic = libmagicType(data);
        EXPECT_NE(std::find(s.libmagic.begin(), s.libmagic.end(), magic), s.libmagic.end()) << "libmagic: " << magic;
        EXPECT_EQ(sniff(data), s.type);  // by content alone
        // An unknown extension must change nothing, so both calls have to find the type from the
        // bytes. That includes the m4a file, whose content must be enough without a hint.
        EXPECT_EQ(sniff(data, "xyz"), s.type);
    }
}

}  // namespace
}  // namespace pemlark
