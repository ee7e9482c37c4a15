// Stills checked from outside: pngcheck and ImageMagick's identify read each format back, the
// TGA header is compared byte for byte, and the pixels are decoded against the rendered frame.
#include "engine/io/export/ImageExporter.hpp"
#include "engine/model/layers/effects/DropShadowEffect.hpp"
#include "engine/model/layers/standard/StandardAnimationLayer.hpp"
#include "engine/model/layers/vector/VectorLayer.hpp"
#include "engine/model/values/AnimationDrawing.hpp"
#include "platform/image/Image.hpp"
#include "tests/io/ExportTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace pemlark::exporttest {
namespace {

std::vector<std::byte> fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return {reinterpret_cast<const std::byte*>(bytes.data()), reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size()};
}

class ImageExportTest : public ExportFixture {
protected:
    void SetUp() override {
        ExportFixture::SetUp();
        addInk(*scene(0), "Ink", {{1, 4}, {5, 8}});
        // Half-transparent pure red over the whole canvas, under the squares.
        addInk(*scene(0), "Veil", {{1, 8}}, RGBAColor{1, 0, 0, 0.5f}, float(W));
    }
    ImageExportSettings settings(ExportImageFileType type, int64_t frame = 5) const {
        ImageExportSettings s;
        s.name = "Still";
        s.fileType = type;
        s.frame = frame;
        s.resolution = {W, H};
        s.jpegQuality = 0.9f;
        return s;
    }
};

// Supersampling spends its jittered steps only on frames that a jitter changes: squares on whole
// pixels draw as one unjittered step does, a square whose edges fall between pixel centres is
// still smoothed by the steps.
TEST_F(ImageExportTest, SupersamplingStepsOnlyWhereAJitterChangesThePixels) {
    using Q = ExportAntialiasingQuality;
    for (const Q quality : {Q::high, Q::best}) {
        SCOPED_TRACE(int(quality));
        EXPECT_EQ(reference(scene(0), 5, RGBAColor::clear, true, quality),
                  reference(scene(0), 5, RGBAColor::clear, true, Q::none));
        const std::shared_ptr<AnimationClip> between = addScene("Between");
        addInk(*between, "Ink", {{1, 8}}, RGBAColor{0, 0, 1, 1}, 16.5f);
        const std::vector<std::byte> smoothed = reference(between, 5, RGBAColor::clear, true, quality);
        const std::vector<std::byte> sharp = reference(between, 5, RGBAColor::clear, true, Q::none);
        ASSERT_EQ(smoothed.size(), sharp.size());
        // The column whose centres lie on the right edge (left out by one sample) takes part of
        // the colour under the steps.
        const auto alphaAt = [&](const std::vector<std::byte>& p, int x, int y) { return int(p[size_t(y * W + x) * 4 + 3]); };
        EXPECT_EQ(alphaAt(sharp, 16, 4), 0);
        EXPECT_EQ(alphaAt(sharp, 15, 4), 255);
        EXPECT_GT(alphaAt(smoothed, 16, 4), 40);
        EXPECT_LT(alphaAt(smoothed, 16, 4), 215);
        EXPECT_EQ(alphaAt(smoothed, 4, 4), 255);
    }
}

// A layer drawn through its effects into a target of its own takes each step's jitter once, as
// every other layer does, and that target's pixels land on the frame's: a square with edges
// between pixel centres comes out as the same square without effects, away from its shadow.
TEST_F(ImageExportTest, AnEffectLayersEdgesAreSmoothedAsAPlainLayers) {
    using Q = ExportAntialiasingQuality;
    struct Case {
        Float2 origin;
        float side;
    };
    const Case cases[] = {{{0, 0}, 16.3f}, {{3.4f, 2.7f}, 12.35f}, {{20.55f, 0.2f}, 9.9f}};
    for (const Case& c : cases) {
        const std::shared_ptr<AnimationClip> plain = addScene("Plain");
        addInk(*plain, "Plain", {{1, 8}}, RGBAColor{0, 0, 1, 1}, c.side, c.origin);
        const std::shared_ptr<AnimationClip> shadowed = addScene("Shadowed");
        const std::shared_ptr<StandardAnimationLayer> ink =
            addInk(*shadowed, "Shadowed", {{1, 8}}, RGBAColor{0, 0, 1, 1}, c.side, c.origin);
        auto shadow = std::make_shared<DropShadowEffect>(GUID());
        shadow->radius = 0;
        shadow->offset = {0, 28};
        shadow->opacity = 1;
        shadow->effectTargetId = ink->id();
        ink->effects = std::vector<GUID>{shadow->id()};
        shadowed->layers.add(shadow);
        shadowed->markLayerAsAdded(shadow->id());
        shadowed->markLayerAsUpdated(ink->id());
        for (const Q quality : {Q::high, Q::best, Q::medium, Q::none}) {
            SCOPED_TRACE(::testing::Message() << c.origin.x << ", " << c.origin.y << " quality " << int(quality));
            const std::vector<std::byte> a = reference(plain, 5, RGBAColor::clear, true, quality);
            const std::vector<std::byte> b = reference(shadowed, 5, RGBAColor::clear, true, quality);
            ASSERT_EQ(a.size(), b.size());
            // The rows above the shadow, which begins 28 pixels down.
            int worst = 0, smoothed = 0;
            for (size_t i = 0; i < size_t(26 * W) * 4; ++i) {
                worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
                if (i % 4 == 3 && int(a[i]) > 0 && int(a[i]) < 255) ++smoothed;
            }
            EXPECT_LE(worst, 1);
            EXPECT_EQ(smoothed > 0, quality != Q::none);
        }
    }
}

TEST_F(ImageExportTest, EachFormatReadsBackWithItsSizeAndAlpha) {
    struct Case {
        ExportImageFileType type;
        const char* extension;
        const char* magickFormat;
        bool alpha;
    };
    const Case cases[] = {{ExportImageFileType::png, "png", "PNG", true},
                          {ExportImageFileType::jpeg, "jpeg", "JPEG", false},
                          {ExportImageFileType::tiff, "tiff", "TIFF", true},
                          {ExportImageFileType::bmp, "bmp", "BMP", false},
                          {ExportImageFileType::tga, "tga", "TGA", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const ExportResult result = run(ImageExporter(settings(c.type)), context(clipsContext({8})));
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result->filename(), std::string("Still.") + c.extension);
        const Shell identified = shell("/usr/bin/identify -format '%m %wx%h %A\\n' " + quoted(*result));
        ASSERT_EQ(identified.status, 0) << identified.output;
        const std::string alpha = identified.output.substr(identified.output.rfind(' ') + 1);
        // ImageMagick names the BMP version it read ("BMP3").
        EXPECT_TRUE(identified.output.starts_with(c.magickFormat)) << identified.output;
        EXPECT_NE(identified.output.find(" 64x48 "), std::string::npos) << identified.output;
        EXPECT_EQ(alpha.starts_with("True") || alpha.starts_with("Blend"), c.alpha) << identified.output;
        EXPECT_FLOAT_EQ(progress->value(), 1);
    }
    const Shell checked = shell("pngcheck " + quoted(exportsDirectory() / "Still.png"));
    EXPECT_EQ(checked.status, 0) << checked.output;
    const Shell tiff = shell("tiffinfo " + quoted(exportsDirectory() / "Still.tiff"));
    EXPECT_NE(tiff.output.find("assoc-alpha"), std::string::npos) << tiff.output;
}

TEST_F(ImageExportTest, PngKeepsTheRenderedPixelsAndJpegPaintsOnWhite) {
    const ExportResult png = run(ImageExporter(settings(ExportImageFileType::png)), context(clipsContext({8})));
    ASSERT_TRUE(png.ok());
    const Result<image::Image> decoded = image::decode(fileBytes(*png));
    ASSERT_TRUE(decoded);
    EXPECT_GE(psnr(decoded->pixels, reference(scene(0), 5, RGBAColor::clear), true), 45);

    const ExportResult jpeg = run(ImageExporter(settings(ExportImageFileType::jpeg)), context(clipsContext({8})));
    ASSERT_TRUE(jpeg.ok());
    const Result<image::Image> photo = image::decode(fileBytes(*jpeg));
    ASSERT_TRUE(photo);
    EXPECT_GE(psnr(photo->pixels, reference(scene(0), 5, RGBAColor::white)), 30);
    // The half-transparent red lies on white: pink, opaque.
    const size_t corner = (size_t(H - 1) * W + (W - 1)) * 4;
    EXPECT_EQ(uint8_t(photo->pixels[corner + 3]), 255);
    EXPECT_GT(uint8_t(photo->pixels[corner + 0]), 100);
    EXPECT_GT(uint8_t(photo->pixels[corner + 2]), 240);
}

TEST_F(ImageExportTest, TgaHoldsItsHeaderAndStraightAlpha) {
    const ExportResult result = run(ImageExporter(settings(ExportImageFileType::tga)), context(clipsContext({8})));
    ASSERT_TRUE(result.ok());
    const std::vector<std::byte> bytes = fileBytes(*result);
    ASSERT_EQ(bytes.size(), 18u + size_t(W) * H * 4);
    const uint8_t header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 48, 0, 32, 0x28};
    for (size_t i = 0; i < 18; ++i) EXPECT_EQ(uint8_t(bytes[i]), header[i]) << i;
    // The last pixel shows only the veil: full red with half alpha, straight.
    const size_t last = bytes.size() - 4;
    EXPECT_EQ(uint8_t(bytes[last + 0]), 0);
    EXPECT_EQ(uint8_t(bytes[last + 1]), 0);
    EXPECT_GE(uint8_t(bytes[last + 2]), 253);
    EXPECT_NEAR(int(uint8_t(bytes[last + 3])), 128, 2);
}

TEST_F(ImageExportTest, AFrameInNoClipIsAnUnknownErrorAndTheNextExportReplacesTheFile) {
    const ExportResult missing = run(ImageExporter(settings(ExportImageFileType::png, 9)), context(clipsContext({8})));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ErrorCode::general);
    EXPECT_FALSE(std::filesystem::exists(exportsDirectory() / "Still.png"));
    const ExportResult first = run(ImageExporter(settings(ExportImageFileType::png, 1)), context(clipsContext({8})));
    const ExportResult second = run(ImageExporter(settings(ExportImageFileType::png, 5)), context(clipsContext({8})));
    ASSERT_TRUE(first.ok() && second.ok());
    const Result<image::Image> decoded = image::decode(fileBytes(*second));
    ASSERT_TRUE(decoded);
    EXPECT_GE(psnr(decoded->pixels, reference(scene(0), 5, RGBAColor::clear), true), 45);
}

}  // namespace
}  // namespace pemlark::exporttest
