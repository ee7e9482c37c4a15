// Four-character codes: both ways, short, long and non-ASCII text, and the signature of a PSD file
// that ImageMagick writes.
#include "engine/editor/FourCC.hpp"

#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace pemlark {
namespace {

// Checks that fourCC packs characters into a 32-bit code with the first byte highest, and that
// fourCCToString turns a code back into text. A literal of the wrong length yields no value, while
// run-time text is padded with zero bytes or cut, and invalid UTF-8 gives 0. The last test
// compares the code with the first four bytes of a file made by another program.
TEST(FourCC, CodesOfConstantsAndOfText) {
    static_assert(fourCC("8BIM") == 0x3842494Du);
    static_assert(!fourCC("8BI").has_value());
    static_assert(!fourCC("8BIMX").has_value());
    struct Case {
        const char* name;
        std::string text;
        uint32_t code;
    };
    const Case cases[] = {
        {"four bytes", "8BIM", 0x3842494Du},
        {"three bytes fill the three high bytes", "8BI", 0x38424900u},
        {"two ASCII characters fill the two high bytes", "ab", 0x61620000u},
        {"longer text is cut after four bytes", "8BIMxyz", 0x3842494Du},
        {"the empty string", "", 0},
        {"a two-byte first character gives both bytes", "\xC3\xA9" "ab", 0xC3A96162u},
        {"invalid UTF-8 gives 0", "\xFF" "BIM", 0},
        {"a cut multi-byte character is invalid", "ab\xC3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fourCC(std::string_view(c.text)), c.code);
    }
}

TEST(FourCC, TextOfCodes) {
    EXPECT_EQ(fourCCToString(*fourCC("8BIM")), "8BIM");
    // Zero bytes stay in the result as characters, so code 0 gives a string of length 4, not an
    // empty one.
    EXPECT_EQ(fourCCToString(0), std::string(4, '\0'));
    // Bytes 128 to 255 are the characters U+0080 to U+00FF.
    EXPECT_EQ(fourCCToString(0xE9FF8061u), "\xC3\xA9\xC3\xBF\xC2\x80" "a");
    for (const char* text : {"lyr ", "8BPS", "Lr16"}) EXPECT_EQ(fourCCToString(fourCC(std::string_view(text))), text);
}

TEST(FourCC, MatchesTheSignatureOfAPsdWrittenByImageMagick) {
    if (test::runShell("command -v convert") != 0) PEMLARK_MISSING() << "ImageMagick is not installed";
    std::string pattern = (std::filesystem::temp_directory_path() / "pemlark-fourcc-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so the path must be a mutable string and
    // names the directory only after this call.
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const std::filesystem::path dir = pattern;
    const auto psd = dir / "probe.psd";
    std::string output;
    ASSERT_EQ(test::runShell("convert -size 4x3 xc:red " + test::shellQuoted(psd.string()), &output), 0) << output;
    std::ifstream in(psd, std::ios::binary);
    unsigned char bytes[4] = {};
    in.read(reinterpret_cast<char*>(bytes), 4);
    ASSERT_TRUE(in);
    // The first byte of the file goes to the top whatever the byte order of the host: 8BPS gives
    // 0x38425053.
    const uint32_t signature = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    EXPECT_EQ(*fourCC("8BPS"), signature);
    EXPECT_EQ(fourCC(std::string_view("8BPS")), signature);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace pemlark
