// The flood fill at threshold 0 beside OpenCV's floodFill (4-connected, zero tolerance) on line
// art that rsvg-convert draws from the icon theme's symbolic icons: the same pixels fill.
#include "engine/tools/fill/FillUtils.hpp"
#include "platform/image/Image.hpp"
#include "tests/testkit/TestShell.hpp"
#include "tests/testkit/Prerequisite.hpp"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pemlark {
namespace {

// Checks the scanline fill against an independent one, on drawings with antialiased edges. Each
// icon found is rendered to pixels, which are also turned into a map of colour classes; from a
// grid of seeds, scanlineFill paints a copy of the pixels while cv::floodFill marks its area in a
// mask. The two results must agree pixel by pixel and in their bounding box.
constexpr int ICON_SIDE = 160;
const char* const ICONS[] = {
    "/usr/share/icons/Adwaita/scalable/actions/document-open-symbolic.svg",
    "/usr/share/icons/Adwaita/scalable/actions/edit-clear-symbolic.svg",
    "/usr/share/icons/Adwaita/scalable/actions/document-print-symbolic.svg",
    "/usr/share/icons/Adwaita/scalable/actions/color-select-symbolic.svg",
    "/usr/share/icons/Adwaita/scalable/actions/address-book-new-symbolic.svg",
};

struct OpenCvTempDirectory {
    std::filesystem::path path;
    OpenCvTempDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pemlark-fill-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs a writable string, and
        // path is set only when the directory was made.
        if (::mkdtemp(pattern.data())) path = pattern;
    }
    ~OpenCvTempDirectory() {
        // The error_code overload reports a failed removal without throwing, which matters in a
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The icon drawn by rsvg-convert at ICON_SIDE², as premultiplied BGRA pixels.
std::vector<BGRAPixel> drawnIcon(const std::string& svg, const std::filesystem::path& dir) {
    const auto png = dir / "icon.png";
    std::string output;
    const int status = test::runShell("rsvg-convert -w " + std::to_string(ICON_SIDE) + " -h " + std::to_string(ICON_SIDE) +
                                          " -f png -o " + test::shellQuoted(png.string()) + " " + test::shellQuoted(svg),
                                      &output);
    EXPECT_EQ(status, 0) << output;
    std::ifstream in(png, std::ios::binary);
    std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::byte> bytes(chars.size());
    std::memcpy(bytes.data(), chars.data(), chars.size());
    Result<image::Image> decoded = image::decodePNG(bytes);
    EXPECT_TRUE(decoded);
    std::vector<BGRAPixel> pixels(size_t(ICON_SIDE * ICON_SIDE));
    // An empty result tells the caller that drawing failed, since gtest's fatal assertions cannot
    // be used in a function that returns a value. The size check also keeps the copy below from
    // reading past a smaller image.
    if (!decoded || decoded->width != ICON_SIDE || decoded->height != ICON_SIDE) return {};
    std::memcpy(pixels.data(), decoded->pixels.data(), pixels.size() * 4);
    return pixels;
}

// One float per pixel naming its class under the threshold-0 similarity: every transparent
// pixel alike, the rest by their unpremultiplied colour (24 bits, exact in a float).
cv::Mat similarityClasses(const std::vector<BGRAPixel>& pixels) {
    cv::Mat classes(ICON_SIDE, ICON_SIDE, CV_32FC1);
    for (int y = 0; y < ICON_SIDE; ++y)
        for (int x = 0; x < ICON_SIDE; ++x) {
            const BGRAPixel p = pixels[size_t(y * ICON_SIDE + x)];
            const BGRAPixel c = p.unpremultiplied();
            // Packed colours run from 0 to 16777215, so -1 keeps transparent pixels apart from
            // black, which is 0. Red 1, green 2, blue 3 gives 65536 + 512 + 3 = 66051. Alpha is
            // left out, so pixels of one colour but different coverage share a class.
            classes.at<float>(y, x) = p.a == 0 ? -1.0f : float(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
        }
    return classes;
}

TEST(FillBesideOpenCv, ThresholdZeroFillsWhatFloodFillFills) {
    if (test::runShell("command -v rsvg-convert") != 0) PEMLARK_MISSING() << "rsvg-convert is not installed";
    OpenCvTempDirectory dir;
    // A colour no drawn pixel has, so that the fill never stops at its own colour.
    const BGRAPixel fill{1, 2, 3, 255};
    int compared = 0;
    for (const char* icon : ICONS) {
        if (!std::filesystem::exists(icon)) continue;
        SCOPED_TRACE(icon);
        const std::vector<BGRAPixel> pixels = drawnIcon(icon, dir.path);
        ASSERT_FALSE(pixels.empty());
        const cv::Mat classes = similarityClasses(pixels);
        // Rows 5 to 155 and columns 3 to 159 make 6 by 7, or 42 seeds per icon, the last column
        // lying on the image's right edge.
        for (int sy = 5; sy < ICON_SIDE; sy += 30)
            for (int sx = 3; sx < ICON_SIDE; sx += 26) {
                SCOPED_TRACE("seed " + std::to_string(sx) + "," + std::to_string(sy));
                std::vector<BGRAPixel> ours = pixels;
                PixelPointer<BGRAPixel> view;
                view.ptr = ours.data();
                view.width = view.height = ICON_SIDE;
                const IntRect box = FillUtils::scanlineFill(view, {sx, sy}, fill, 0);

                cv::Mat theirs = classes.clone();
                // OpenCV wants a mask one pixel larger on every side, so image pixel x, y is mask
                // pixel x + 1, y + 1. Nonzero mask pixels block the fill, hence a fresh zeroed
                // mask for each seed.
                cv::Mat mask = cv::Mat::zeros(ICON_SIDE + 2, ICON_SIDE + 2, CV_8UC1);
                cv::Rect rect;
                // With zero differences and a fixed range, a pixel joins only if its class equals
                // the seed's. Mask-only mode ignores the -2 and writes the 1 from the flags'
                // second byte into the mask.
                cv::floodFill(theirs, mask, cv::Point(sx, sy), cv::Scalar(-2), &rect, cv::Scalar(0), cv::Scalar(0),
                              4 | cv::FLOODFILL_FIXED_RANGE | cv::FLOODFILL_MASK_ONLY | (1 << 8));
                int differing = 0;
                for (int y = 0; y < ICON_SIDE; ++y)
                    for (int x = 0; x < ICON_SIDE; ++x)
                        differing += (ours[size_t(y * ICON_SIDE + x)] == fill) != (mask.at<uint8_t>(y + 1, x + 1) != 0);
                EXPECT_EQ(differing, 0);
                EXPECT_EQ(box, IntRect(rect.x, rect.y, rect.width, rect.height));
                ++compared;
            }
    }
    // Counts seeds, not icons, so a run that compared nothing is reported as such and does not
    // pass silently.
    if (compared == 0) PEMLARK_MISSING() << "the icon theme's symbolic icons are not installed";
}

}  // namespace
}  // namespace pemlark
