// The picture formats read beyond PNG and JPEG: TIFF, BMP and HEIF files made by ImageMagick and
// heif-enc decode to the pixels ImageMagick reads from them (premultiplied here); damaged and
// oversized files are errors, never crashes.
#include "platform/image/Image.hpp"

#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/ImageTestFiles.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace pemlark::image {
namespace {

// Reads the whole file in binary mode and copies it into bytes. A file that cannot be opened gives
// an empty vector rather than an error, so a tool that wrote nothing shows up in the caller's next
// check.
std::vector<std::byte> readerFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto* p = reinterpret_cast<const std::byte*>(text.data());
    return {p, p + text.size()};
}

// Takes tool names separated by spaces and lets the shell look for each, stopping at the first one
// missing. With CI set in the environment a missing tool also fails the running test; elsewhere
// the caller just gets false and decides what to leave out.
bool readerToolsPresent(const char* tools) {
    if (test::runShell(std::string("for t in ") + tools + "; do command -v $t >/dev/null || exit 1; done") == 0)
        return true;
    if (std::getenv("CI")) ADD_FAILURE() << "missing one of: " << tools;
    return false;
}

struct ReaderCase {
    const char* label;
    const char* made;  // the ImageMagick options that write the file from the source
    // May begin with an ImageMagick format prefix such as BMP3:, which selects the writer and is
    // not part of the file's name on disk.
    const char* name;
    FileFormat format;
    double tolerance;  // mean absolute difference per channel
};

TEST(ImageReaders, FilesOfImageMagickDecodeAsItReadsThem) {
    if (!readerToolsPresent("convert")) PEMLARK_MISSING() << "no ImageMagick";
    pemlark::testing::TempDirectory temp;
    const std::filesystem::path source = temp.path() / "source.png";
    // A gradient with a soft alpha edge and a hard colour edge.
    ASSERT_EQ(test::runShell("convert -size 37x23 gradient:'#ff2040-#2080ff' \\( -size 37x23 gradient:white-'rgba(0,0,0,0.3)' "
                             "-rotate 90 -resize 37x23! \\) -alpha off -compose CopyOpacity -composite " +
                             test::shellQuoted(source.string())),
              0);
    // The reference is read back from the same written file, so what the writer loses does not
    // count, only how the two readers differ. The 16-bit case has the widest room: channels of 5
    // or 6 bits can be widened to 8 by different rules, 31 becoming 248 or 255.
    const ReaderCase cases[] = {
        {"TIFF, straight alpha, LZW", "-compress lzw", "a.tiff", FileFormat::tiff, 1.0},
        {"TIFF, no alpha", "-alpha off", "b.tif", FileFormat::tiff, 0.5},
        {"TIFF, big-endian", "-endian MSB -compress zip", "c.tiff", FileFormat::tiff, 1.0},
        {"BMP, 24-bit", "-alpha off", "BMP3:d.bmp", FileFormat::bmp, 0.5},
        {"BMP, 32-bit with alpha", "-define bmp:format=bmp4", "e.bmp", FileFormat::bmp, 1.0},
        {"BMP, 8-bit palette", "-alpha off -colors 200 -type Palette", "BMP3:f.bmp", FileFormat::bmp, 0.5},
        {"BMP, 1-bit", "-alpha off -monochrome", "BMP3:g.bmp", FileFormat::bmp, 0.5},
        {"BMP, 16-bit", "-alpha off -define bmp:subtype=RGB565", "h.bmp", FileFormat::bmp, 5.0},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::string name = c.name;
        const size_t colon = name.find(':');
        // For BMP3:d.bmp the colon is at 4, so the file is d.bmp in the temporary directory, and
        // the target handed to ImageMagick is BMP3: followed by that full path.
        const std::filesystem::path file = temp.path() / (colon == std::string::npos ? name : name.substr(colon + 1));
        const std::string target = colon == std::string::npos ? file.string() : name.substr(0, colon + 1) + file.string();
        // The options stay unquoted so that the shell splits them into separate arguments; the
        // paths are quoted.
        ASSERT_EQ(test::runShell("convert " + test::shellQuoted(source.string()) + " " + c.made + " " + test::shellQuoted(target)), 0);
        const std::filesystem::path raw = temp.path() / "reference.rgba";
        // Raw RGBA has no header, so the file is the bare samples. Each case overwrites the same
        // reference file.
        ASSERT_EQ(test::runShell("convert " + test::shellQuoted(file.string()) + " -depth 8 rgba:" + test::shellQuoted(raw.string())), 0);
        const std::vector<std::byte> reference = readerFileBytes(raw);
        const std::vector<std::byte> bytes = readerFileBytes(file);
        ASSERT_EQ(sniff(bytes), c.format);
        Result<Image> decoded = decode(bytes);
        ASSERT_TRUE(decoded) << decoded.error().message;
        ASSERT_EQ(decoded->width, 37);
        ASSERT_EQ(decoded->height, 23);
        // Both should hold 37 * 23 * 4 = 3404 bytes. The loop below indexes both by the
        // reference's size, so a difference has to stop the test here.
        ASSERT_EQ(reference.size(), decoded->pixels.size());
        double total = 0;
        for (size_t i = 0; i < reference.size(); i += 4) {
            // Premultiplying by hand: a red of 200 under an alpha of 77 is wanted as 200 * 77 /
            // 255 = 60. The integer division cuts off the fraction, so a decoder that rounds can
            // differ by one, which the tolerance absorbs.
            const int a = int(reference[i + 3]);
            // The reference is straight R, G, B, A; ours premultiplied B, G, R, A.
            const int want[4] = {int(reference[i + 2]) * a / 255, int(reference[i + 1]) * a / 255, int(reference[i]) * a / 255, a};
            for (int k = 0; k < 4; ++k) total += std::abs(int(decoded->pixels[i + size_t(k)]) - want[k]);
        }
        // The mean runs over all four channels, alpha included. With 3404 bytes, a tolerance of
        // 1.0 means that the differences must add up to less than 3404.
        EXPECT_LT(total / double(reference.size()), c.tolerance);
    }
}

TEST(ImageReaders, AHeicOfHeifEncDecodesUprightAsItsSource) {
    if (!readerToolsPresent("convert heif-enc")) PEMLARK_MISSING() << "no ImageMagick or heif-enc";
    pemlark::testing::TempDirectory temp;
    const std::filesystem::path source = temp.path() / "source.png";
    ASSERT_EQ(test::runShell("convert -size 64x40 gradient:'#e03020-#20c0f0' " + test::shellQuoted(source.string())), 0);
    const std::filesystem::path heic = temp.path() / "picture.heic";
    ASSERT_EQ(test::runShell("heif-enc -q 95 -o " + test::shellQuoted(heic.string()) + " " +
                             test::shellQuoted(source.string()) + " >/dev/null"),
              0);
    const std::vector<std::byte> bytes = readerFileBytes(heic);
    ASSERT_EQ(sniff(bytes), FileFormat::heif);
    Result<Image> decoded = decode(bytes);
    ASSERT_TRUE(decoded) << decoded.error().message;
    // The lossless PNG goes through the same decoder, so both sides have the same byte layout and
    // can be compared without converting anything.
    Result<Image> original = decode(readerFileBytes(source));
    ASSERT_TRUE(original);
    ASSERT_EQ(decoded->width, 64);
    ASSERT_EQ(decoded->height, 40);
    double total = 0;
    for (size_t i = 0; i < original->pixels.size(); ++i)
        total += std::abs(int(decoded->pixels[i]) - int(original->pixels[i]));
    // The sum covers 64 * 40 * 4 = 10240 bytes. Opaque alpha adds nothing to it but still counts
    // in the divisor.
    EXPECT_LT(total / double(original->pixels.size()), 4.0) << "lossy, but the same picture";
}

// Writes a 14-byte file header and a 40-byte info header, then pixelBytes bytes of 0x7F. The size,
// depth and data length are not checked against each other, which lets the tests claim more than
// the file holds. A negative height keeps its two's complement bits through the cast.
std::vector<std::byte> bmpHeader(int32_t width, int32_t height, uint16_t bits, uint32_t pixelBytes) {
    std::vector<std::byte> out;
    // BMP numbers are little-endian: the low byte goes first here, and u32 below writes its low
    // half first, so 54 becomes 36 00 00 00 in hex.
    const auto u16 = [&](uint32_t v) {
        out.push_back(std::byte(v & 0xFF));
        out.push_back(std::byte((v >> 8) & 0xFF));
    };
    const auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    out.push_back(std::byte{'B'}), out.push_back(std::byte{'M'});
    // The pixels begin at 54, right after the two headers, and the info header gives its own
    // length as 40.
    u32(54 + pixelBytes), u32(0), u32(54), u32(40), u32(uint32_t(width)), u32(uint32_t(height));
    u16(1), u16(bits), u32(0), u32(pixelBytes), u32(2835), u32(2835), u32(0), u32(0);
    out.resize(out.size() + pixelBytes, std::byte{0x7F});
    return out;
}

TEST(ImageReaders, DamagedAndOversizedFilesAreErrors) {
    // Top-down rows: a negative height reads the first row first.
    std::vector<std::byte> topDown = bmpHeader(1, -2, 24, 8);
    // A 24-bit row one pixel wide is 3 bytes padded to 4, so two rows take 8. Only the first
    // stored row gets the 1; the second keeps 0x7F, so reading the rows bottom-up would put 0x7F
    // in the first pixel.
    topDown[54] = std::byte{1}, topDown[55] = std::byte{2}, topDown[56] = std::byte{3};
    Result<Image> rows = decode(topDown);
    ASSERT_TRUE(rows) << rows.error().message;
    EXPECT_EQ(rows->pixels[0], std::byte{1}) << "blue of the top row";

    struct Damaged {
        const char* label;
        std::vector<std::byte> bytes;
    };
    // Each entry breaks one thing. A 100 x 100 picture needs 300 * 100 = 30000 bytes but has 400.
    // The TIFF header puts its directory at offset 8, exactly where the file ends, and the HEIF
    // file is a single 16-byte brand box with nothing after it.
    std::vector<Damaged> cases = {
        {"BMP claiming 70000 columns", bmpHeader(70000, 1, 24, 16)},
        {"BMP claiming 30000 x 30000", bmpHeader(30000, 30000, 24, 16)},
        {"BMP rows beyond the file", bmpHeader(100, 100, 24, 400)},
        {"BMP of 7 bits a pixel", bmpHeader(2, 2, 7, 16)},
        {"BMP of no size", bmpHeader(0, 5, 24, 16)},
        {"a file header alone", [] {
             std::vector<std::byte> cut = bmpHeader(2, 2, 24, 16);
             // Keeps the 14 bytes of the file header and drops the info header, so no width or
             // height can be read.
             cut.resize(14);
             return cut;
         }()},
        {"TIFF header alone", {std::byte{'I'}, std::byte{'I'}, std::byte{42}, std::byte{0}, std::byte{8}, std::byte{0},
                               std::byte{0}, std::byte{0}}},
        {"HEIF brand alone", {std::byte{0}, std::byte{0}, std::byte{0}, std::byte{16}, std::byte{'f'}, std::byte{'t'},
                              std::byte{'y'}, std::byte{'p'}, std::byte{'h'}, std::byte{'e'}, std::byte{'i'}, std::byte{'c'},
                              std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}}},
    };
    // Real files cut short.
    if (readerToolsPresent("convert heif-enc")) {
        // These cases need the tools; without them the hand-made files above are still tried.
        pemlark::testing::TempDirectory temp;
        const std::filesystem::path source = temp.path() / "s.png";
        ASSERT_EQ(test::runShell("convert -size 40x30 plasma:fractal -seed 3 " + test::shellQuoted(source.string())), 0);
        for (const char* name : {"cut.tiff", "cut.bmp"}) {
            ASSERT_EQ(test::runShell("convert " + test::shellQuoted(source.string()) + " " + test::shellQuoted((temp.path() / name).string())), 0);
            std::vector<std::byte> bytes = readerFileBytes(temp.path() / name);
            // The first half of the BMP still has its headers, so they describe a full picture
            // with too few rows behind it.
            bytes.resize(bytes.size() / 2);
            cases.push_back({name, bytes});
        }
        ASSERT_EQ(test::runShell("heif-enc -o " + test::shellQuoted((temp.path() / "cut.heic").string()) + " " +
                                 test::shellQuoted(source.string()) + " >/dev/null"),
                  0);
        std::vector<std::byte> heic = readerFileBytes(temp.path() / "cut.heic");
        heic.resize(heic.size() / 2);
        cases.push_back({"cut.heic", heic});
    }
    for (const Damaged& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(decode(c.bytes));
    }
}

// A run-length coded 8-bit BMP of width x height whose codes end the picture at once, padded
// with ends of lines to size bytes.
std::vector<std::byte> bmpRunsClaiming(int32_t width, int32_t height, size_t size) {
    // Starts from a plain 8-bit header without pixels and patches single bytes of it. The other
    // bytes of these little-endian fields are already zero, so one byte is enough for each value.
    std::vector<std::byte> out = bmpHeader(width, height, 8, 0);
    out[30] = std::byte{1};                          // BI_RLE8
    out[46] = std::byte{2};                          // two palette entries
    out[10] = std::byte{54 + 8};                     // the codes follow the palette
    out.resize(out.size() + 8, std::byte{0x40});
    while (out.size() + 2 < size) out.insert(out.end(), {std::byte{0}, std::byte{0}});
    // In this coding 0, 1 ends the picture and 0, 0 ends a line. For a size of 144 the headers and
    // palette take 62 bytes, the padding runs up to 142, and this pair fills the last two. Sizes
    // should be even, since an odd one comes out a byte longer.
    out.insert(out.end(), {std::byte{0}, std::byte{1}});
    return out;
}

// A little-endian TIFF of width x height 8-bit grey samples, uncompressed, in one strip that
// holds stripBytes bytes.
std::vector<std::byte> tiffClaiming(uint32_t width, uint32_t height, uint32_t stripBytes) {
    std::vector<std::byte> out;
    const auto u16 = [&](uint32_t v) {
        out.push_back(std::byte(v & 0xFF));
        out.push_back(std::byte((v >> 8) & 0xFF));
    };
    const auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    out.insert(out.end(), {std::byte{'I'}, std::byte{'I'}, std::byte{42}, std::byte{0}});
    u32(8);
    // The directory at 8 is a 2-byte count, eight entries of 12 bytes and a 4-byte link, so the
    // samples start at 110. The count has to match the entry calls below, or dataAt points to the
    // wrong place.
    const uint32_t entries = 8, dataAt = 8 + 2 + entries * 12 + 4;
    u16(entries);
    // An entry is tag, type, a count of one and a 4-byte value. Type 3 is a 16-bit number, which
    // sits in the first two bytes of that field with two zero bytes after it; type 4 fills all
    // four.
    const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
        u16(tag), u16(type), u32(1);
        if (type == 3) u16(value), u16(0);
        else u32(value);
    };
    // Tags go in ascending order, as TIFF requires: width, height, 8 bits a sample, no
    // compression, and zero as black. Then come the strip's offset, its rows and its byte count;
    // giving all rows to one strip makes it the only one.
    entry(256, 4, width), entry(257, 4, height), entry(258, 3, 8), entry(259, 3, 1), entry(262, 3, 1);
    entry(273, 4, dataAt), entry(278, 4, height), entry(279, 4, stripBytes);
    // A next-directory offset of zero ends the chain of directories.
    u32(0);
    out.resize(out.size() + stripBytes, std::byte{0x80});
    return out;
}

// A few bytes claiming a huge picture are refused from their header, before the picture's
// memory is taken, while files of the same kinds whose data can paint them still read.
TEST(ImageReaders, FilesClaimingMoreThanTheirDataHoldsAreRefusedBeforeTheirPixels) {
    struct Case {
        const char* label;
        std::vector<std::byte> bytes;
        const char* says;  // nothing: the file reads
    };
    // The two 80-byte BMPs mark the limit from both sides: 1024 x 1024 = 1048576 pixels still
    // read, while one column more, 1049600 pixels, is refused. The large TIFF claims 64000000
    // samples against 4 bytes of data, and the small one has exactly the 200 it needs.
    const Case cases[] = {
        {"a 144-byte run-length BMP of 9484 x 4105", bmpRunsClaiming(9484, 4105, 144), "cannot paint"},
        {"a run-length BMP of 1024 x 1024 ended at once", bmpRunsClaiming(1024, 1024, 80), nullptr},
        {"a run-length BMP of 1025 x 1024 ended at once", bmpRunsClaiming(1025, 1024, 80), "cannot paint"},
        {"a TIFF of 8000 x 8000 in a strip of 4 bytes", tiffClaiming(8000, 8000, 4), "cannot hold"},
        {"a TIFF of 20 x 10 in its 200 bytes", tiffClaiming(20, 10, 200), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<Image> image = decode(c.bytes);
        if (!c.says) {
            ASSERT_TRUE(image) << image.error().message;
            continue;
        }
        ASSERT_FALSE(image);
        // Code and wording are both checked, so that a refusal for some other reason, such as a
        // decoder failing later on, does not pass for the size check.
        EXPECT_EQ(image.error().code, ErrorCode::invalid);
        EXPECT_NE(image.error().message.find(c.says), std::string::npos) << image.error().message;
    }
}

}  // namespace
}  // namespace pemlark::image
