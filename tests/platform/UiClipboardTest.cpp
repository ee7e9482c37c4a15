// The desktop's clipboard under a virtual X server, with xclip as the other program: our text
// and PNG (large enough for incremental transfers) read by xclip, what xclip copies read by us,
// its copies counted as changes, and data past the limit refused.
#include "platform/image/Image.hpp"
#include "platform/ui/input/DesktopClipboard.hpp"
#include "platform/ui/input/Pasteboard.hpp"
#include "tests/testkit/ImageTestFiles.hpp"
#include "tests/testkit/Prerequisite.hpp"
#include "tests/testkit/TempDirectory.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/ui/VirtualDisplay.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace pemlark::ui {
namespace {

// A picture of noise, so that its PNG is far larger than one X request.
image::Image noisePicture(int64_t side) {
    image::Image img;
    img.width = img.height = side;
    img.pixels.resize(size_t(side * side * 4));
    uint32_t x = 12345;
    for (size_t i = 0; i < img.pixels.size(); i += 4) {
        x = x * 1103515245 + 12345;
        img.pixels[i] = std::byte(x >> 24), img.pixels[i + 1] = std::byte(x >> 16), img.pixels[i + 2] = std::byte(x >> 8);
        img.pixels[i + 3] = std::byte{255};
    }
    return img;
}

class UiClipboard : public ::testing::Test {
public:
    void SetUp() override {
        if (display.name().empty()) PEMLARK_MISSING() << "no X server: Xvfb is needed (scripts/install-deps)";
        if (pemlark::test::runShell("command -v xclip") != 0) PEMLARK_MISSING() << "no xclip (scripts/install-deps)";
        ASSERT_TRUE(Pasteboard::connectToDesktop(display.name()).ok());
    }
    void TearDown() override { Pasteboard::disconnectFromDesktop(); }
    // xclip against the virtual display; its status, its output in out.
    int xclip(const std::string& arguments, std::string* out = nullptr) {
        return pemlark::test::runShell("DISPLAY=" + display.name() + " timeout 20 xclip -selection clipboard " + arguments, out);
    }
    // xclip owning the clipboard with a file: it stays behind, serving, until another owner
    // comes or the display goes.
    int xclipCopy(const std::string& arguments) {
        return pemlark::test::runShell("DISPLAY=" + display.name() + " xclip -selection clipboard -i " + arguments +
                                       " > /dev/null 2>&1");
    }
    // Waits for another program's copy to reach us (the owner change comes on the clipboard's
    // thread): a guard of seconds, never a measure.
    bool changedSince(int64_t count) {
        for (int i = 0; i < 2000; ++i) {
            if (Pasteboard::general().changeCount() != count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    test::VirtualDisplay display;
    pemlark::testing::TempDirectory dir;
};

TEST_F(UiClipboard, OurTextAndPngArePastedByAnotherProgram) {
    Pasteboard& p = Pasteboard::general();
    p.setString("clipboard text — ünïcode ✓");
    std::string out;
    ASSERT_EQ(xclip("-o -target UTF8_STRING", &out), 0) << out;
    EXPECT_EQ(out, "clipboard text — ünïcode ✓");
    ASSERT_EQ(xclip("-o -target TARGETS", &out), 0);
    EXPECT_NE(out.find("UTF8_STRING"), std::string::npos);
    EXPECT_EQ(out.find("image/png"), std::string::npos);

    const image::Image picture = noisePicture(600);  // ~1.4 MB of PNG: an incremental transfer
    p.setImages({picture});
    const auto file = dir.path() / "pasted.png";
    ASSERT_EQ(xclip("-o -target image/png > " + pemlark::test::shellQuoted(file.string())), 0);
    if (pemlark::test::runShell("command -v pngcheck") == 0)
        EXPECT_EQ(pemlark::test::runShell("pngcheck -q " + pemlark::test::shellQuoted(file.string()), &out), 0) << out;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const auto decoded = image::decodePNG(std::as_bytes(std::span(bytes)));
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    ASSERT_EQ(decoded->width, 600);
    EXPECT_TRUE(decoded->pixels == picture.pixels) << "the same pixels";
    EXPECT_TRUE(p.hasImages());
}

TEST_F(UiClipboard, AnotherProgramsCopyIsReadAndCountedAsAChange) {
    Pasteboard& p = Pasteboard::general();
    p.setString("ours");
    int64_t count = p.changeCount();
    const auto text = dir.path() / "text.txt";
    std::ofstream(text) << "from xclip\nsecond line";
    ASSERT_EQ(xclipCopy(pemlark::test::shellQuoted(text.string())), 0);
    ASSERT_TRUE(changedSince(count)) << "another owner bumps the change count";
    EXPECT_EQ(p.string(), "from xclip\nsecond line");
    EXPECT_FALSE(p.hasImages());

    // A large PNG comes incrementally and through the decoder.
    const auto png = dir.path() / "big.png";
    const auto encoded = image::encodePNG(noisePicture(700));
    ASSERT_TRUE(encoded.ok());
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(encoded->data()), std::streamsize(encoded->size()));
    count = p.changeCount();
    ASSERT_EQ(xclipCopy("-target image/png " + pemlark::test::shellQuoted(png.string())), 0);
    ASSERT_TRUE(changedSince(count));
    EXPECT_TRUE(p.hasImages());
    const auto images = p.images();
    ASSERT_TRUE(images.ok()) << images.error().message;
    ASSERT_EQ(images->size(), 1u);
    EXPECT_EQ(images->front().width, 700);

    // A damaged PNG, and one whose header claims more pixels than the decoder takes, are the
    // decoder's errors, not an empty pasteboard; text alone holds no image.
    struct Case {
        const char* label;
        std::vector<std::byte> png;
        std::optional<ErrorCode> code;  // none: no image, no error
    };
    const Case cases[] = {
        {"cut off", std::vector<std::byte>(encoded->begin(), encoded->begin() + 200), ErrorCode::invalid},
        {"claiming 60,000 x 60,000", pemlark::test::pngClaiming(60'000, 60'000), ErrorCode::pastLimit},
        {"text", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto file = dir.path() / "other.png";
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(c.png.data()), std::streamsize(c.png.size()));
        if (!c.code) std::ofstream(file) << "only text";
        count = p.changeCount();
        ASSERT_EQ(xclipCopy((c.code ? "-target image/png " : "") + pemlark::test::shellQuoted(file.string())), 0);
        ASSERT_TRUE(changedSince(count));
        const auto read = p.images();
        if (c.code) {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().code, *c.code) << read.error().message;
        } else {
            ASSERT_TRUE(read.ok()) << read.error().message;
            EXPECT_TRUE(read->empty());
        }
    }
}

TEST_F(UiClipboard, DataPastTheLimitIsRefusedWholeOrInIncrements) {
    // A clipboard of its own with a small limit; the other owner's data of each size.
    auto small = DesktopClipboard::connect(display.name(), 100000);
    ASSERT_TRUE(small.ok()) << small.error().message;
    struct Case {
        size_t bytes;
        bool refused;
    };
    for (const Case c : {Case{50000, false}, Case{100001, true}, Case{3000000, true}, Case{99999, false}}) {  // the last after a refusal
        SCOPED_TRACE(c.bytes);
        const auto file = dir.path() / ("data" + std::to_string(c.bytes));
        std::ofstream(file, std::ios::binary) << std::string(c.bytes, 'x');
        const int64_t count = Pasteboard::general().changeCount();
        ASSERT_EQ(xclipCopy("-target UTF8_STRING " + pemlark::test::shellQuoted(file.string())), 0);
        ASSERT_TRUE(changedSince(count));
        const auto read = (*small)->read("UTF8_STRING");
        EXPECT_EQ(!read.ok(), c.refused);
        if (read.ok()) EXPECT_EQ(read->size(), c.bytes);
    }
}

}  // namespace
}  // namespace pemlark::ui
